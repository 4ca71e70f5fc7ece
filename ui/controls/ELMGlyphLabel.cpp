/*
 * Draws a caption with an optional image-list glyph inside a bevel, and sizes the label to fit
 * them when AutoSize is on. Changes in the layout, the 3D font or the bevel arrive in DoChange,
 * which lets the base class react and then recomputes the bounds. AdjustBounds and Paint use the
 * same line and option flags, so what is measured matches what is drawn, and FPainting keeps
 * either from running inside a paint.
 */
#include "ui/controls/ELMGlyphLabel.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/rtl/PropInfo.h"
#include "ui/controls/ELMCustomStatusBar.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMBevel.h"
#include "ui/foundation/ELMGlyph.h"
#include "ui/foundation/ELMImageList.h"

TELMCustomGlyphLabel::TELMCustomGlyphLabel(TComponent* AOwner)
    : TELMBaseLabel(AOwner),
      FLayout(std::make_unique<TELMGlyphTextLayout>()),
      FFont3D(std::make_unique<TELM3DCaption>()),
      FBevel(std::make_unique<TELMBevel>()) {
    SetTransparent(true);
    // One handler serves all three objects, so a change in any of them can also resize the label.
    auto changed = [this](TObject* Sender) { DoChange(Sender); };
    FLayout->SetOnChange(changed);
    FFont3D->SetOnChange(changed);
    FBevel->SetOnChange(changed);
}

TELMCustomGlyphLabel::~TELMCustomGlyphLabel() {
    // Detached before the members are destroyed, so a late change cannot call into a label that is
    // partly gone.
    FLayout->SetOnChange(nullptr);
    FFont3D->SetOnChange(nullptr);
    FBevel->SetOnChange(nullptr);
}

void TELMCustomGlyphLabel::SetLayout(TELMGlyphTextLayout* Value) {
    if (Value) FLayout->Assign(Value);
}
void TELMCustomGlyphLabel::SetFont3D(TELM3DCaption* Value) {
    if (Value) FFont3D->Assign(Value);
}
void TELMCustomGlyphLabel::SetBevel(TELMBevel* Value) {
    if (Value) FBevel->Assign(Value);
}

void TELMCustomGlyphLabel::DoChange(TObject* Sender) {
    TELMBaseLabel::DoChange(Sender);
    AdjustBounds();
}

bool TELMCustomGlyphLabel::HasValidImage() const {
    TELMCustomImageList* list = GetImageList();
    // A missing list or an invalid index gives false. AdjustBounds and Paint both test this before
    // they use the list.
    return list && list->IsValidImage(GetListIndex(), GetImageIndex());
}

void TELMCustomGlyphLabel::AdjustBounds() {
    if (FPainting || !GetAutoSize() || IsLoading()) return;
    const TELMLayoutSettings& layout = FLayout->GetSettings();
    TRect text{0, 0, 0, 0};
    // A multi-line caption keeps its line breaks.
    const uint32_t lines = GetMultiLine() ? 0 : DT_SINGLELINE;
    ELMMeasureText(GetCaption(), FFont3D.get(), text, GetFont(), false, GetShowAccelChar(), layout.Spacing,
                   lines | OptionFlags());
    int32_t width = text.Width(), height = text.Height();
    // On a status bar the label also makes room for the extra width the bar asks for.
    if (auto* bar = dynamic_cast<TELMCustomStatusBar*>(GetParent())) width += bar->GetExtraWidth();
    if (HasValidImage()) {
        TRect glyph;
        GetImageList()->GetImageRect(GetListIndex(), GetImageIndex(), glyph);
        // Alignments up to taRightTop put the glyph beside the text, the rest stack them. With
        // text 60 x 13, a glyph of 16 x 16 and spacing 4, side by side gives 80 x 16 and stacked
        // gives 60 x 33.
        if (layout.AlignText2Glyph <= taRightTop) {
            width += glyph.Width() + layout.Spacing;
            height = std::max(height, glyph.Height());
        } else {
            height += layout.Spacing + glyph.Height();
            width = std::max(width, glyph.Width());
        }
    }
    // Left and top stay put, so the label grows to the right and downwards.
    SetBounds(GetLeft(), GetTop(), width + layout.OffsetX, height + layout.OffsetY);
}

void TELMCustomGlyphLabel::Paint() {
    if (FPainting || IsLoading()) return;
    FPainting = true;
    // The destructor clears the flag on every way out, including an exception; a flag left set
    // would block all later painting and sizing.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{FPainting};
    PaintBackground();
    TCanvas* canvas = GetCanvas();
    TRect inner;
    // Also fills inner with the area left inside the bevel, where the glyph and text go.
    FBevel->DrawBevel(canvas, GetClientRect(), inner, GetTransparent());
    canvas->SetFont(*GetFont());
    canvas->GetBrush()->SetStyle(bsClear);
    // Image stays null without a valid image, and then a null glyph is passed to the drawing call.
    TELMGlyphImage glyph;
    if (HasValidImage()) {
        TELMCustomImageList* list = GetImageList();
        glyph.Image = list->GetListCanvas(GetListIndex());
        list->GetImageRect(GetListIndex(), GetImageIndex(), glyph.SourceRect);
        glyph.TransparentColor = list->GetTransparentColor(GetListIndex(), GetImageIndex());
    }
    uint32_t textFlags = (GetMultiLine() ? 0 : DT_SINGLELINE) | OptionFlags();
    if (!GetShowAccelChar()) textFlags |= DT_NOPREFIX;
    // In the hidden phase of twinkling the caption is drawn in the twinkle colour, or as an empty
    // string when that is ELMNoColor. The glyph is drawn in both phases.
    const bool shown = GetTwinkleShown() || GetTwinkleColor() != ELMNoColor;
    if (!GetTwinkleShown() && shown) canvas->GetFont()->SetColor(GetTwinkleColor());
    ELMDrawGlyphAndText(canvas, inner, shown ? GetCaption() : AnsiString(), FFont3D.get(), FLayout->GetSettings(),
                        glyph.Image ? &glyph : nullptr, false, GetShowAccelChar(), GetEnabled() ? ELMGTEnabled : 0,
                        textFlags, nullptr);
    if (IsDesigning()) DrawDesignFrame();
}

void TELMGlyphLabel::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMGlyphLabel> d(table);
    // The property called Alignment exposes the whole glyph and text layout object, not a single
    // alignment value.
    d.Object("Alignment", &TELMGlyphLabel::GetLayout, &TELMGlyphLabel::SetLayout);
    d.Bool("AutoSize", &TELMGlyphLabel::GetAutoSize, &TELMGlyphLabel::SetAutoSize).Default(true);
    d.Object("Bevel", &TELMGlyphLabel::GetBevel, &TELMGlyphLabel::SetBevel);
    d.Object("Font3D", &TELMGlyphLabel::GetFont3D, &TELMGlyphLabel::SetFont3D);
    d.Integer("ImageIndex", &TELMGlyphLabel::GetImageIndex, &TELMGlyphLabel::SetImageIndex).Default(0);
    d.Integer("ListIndex", &TELMGlyphLabel::GetListIndex, &TELMGlyphLabel::SetListIndex).Default(0);
    d.Bool("ShowAccelChar", &TELMGlyphLabel::GetShowAccelChar, &TELMGlyphLabel::SetShowAccelChar).Default(true);
    // The default agrees with the SetTransparent(true) call in the base constructor; change both
    // together.
    d.Bool("Transparent", &TELMGlyphLabel::GetTransparent, &TELMGlyphLabel::SetTransparent).Default(true);
    d.Bool("Twinkle", &TELMGlyphLabel::GetTwinkle, &TELMGlyphLabel::SetTwinkle).Default(false);
}
