/*
 * Keeps the check state and draws it as one image of a glyph strip beside the caption. Clicks,
 * Space and the accelerator end in Toggle, which goes through SetState; that repaints just the
 * glyph and then raises OnChange. A full paint runs DrawGlyphAndCaption and LayoutAndDraw, which
 * stores the text, glyph and focus rectangles that a later DrawGlyph relies on. BuildGlyph makes
 * the strip, GlyphImageIndex picks the image from state, enabling, press, mouse and focus, and
 * GlyphSourceRect turns that index into pixels.
 */
#include "ui/controls/ELMCheckBox.h"

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMGlyph.h"
#include "ui/foundation/ELMImageList.h"

namespace {

// DrawFrameControl states of the six images of a built block, in strip order.
constexpr uint32_t kBuiltStates[6] = {0,
                                      DFCS_INACTIVE,
                                      DFCS_CHECKED,
                                      DFCS_CHECKED | DFCS_INACTIVE,
                                      DFCS_BUTTON3STATE | DFCS_CHECKED,
                                      DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_INACTIVE};

}  // namespace

// Index is laid out like a strip of three blocks of six. Enabled images give 4 * state plus 2, 1
// or 3 for the first, second or third block, and disabled ones give 4 * state + 4 in every block.
// Index 8 (second block, checked, enabled) gives 5, and index 14 gives 7.
int32_t ELMCheckBoxThemeState(int32_t Index) {
    switch (Index) {
        case 0: return 2;
        case 1:
        case 7:
        case 13: return 4;
        case 2: return 6;
        case 3:
        case 9:
        case 15: return 8;
        case 4: return 10;
        case 5:
        case 11:
        case 17: return 12;
        case 6: return 1;
        case 8: return 5;
        case 10: return 9;
        case 12: return 3;
        case 14: return 7;
        case 16: return 11;
        default: return -1;
    }
}

TELMCustomCheckBox::TELMCustomCheckBox(TComponent* AOwner) : TELMButtonControl(AOwner) {
    // Must stay equal to the default declared for GlyphSize in DeclareProperties.
    FGlyphSize = 13;
    SetColor(clBtnFace);
    SetTabStop(true);
}

// State is not declared at this level; TELMCheckBox adds it in its own table.
void TELMCustomCheckBox::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMCustomCheckBox> d(table);
    d.Bool("AllowGrayed", &TELMCustomCheckBox::GetAllowGrayed, &TELMCustomCheckBox::SetAllowGrayed).Default(false);
    d.Object("Alignment", &TELMCustomCheckBox::GetAlignment, &TELMCustomCheckBox::SetAlignment);
    d.Bool("AutoSize", &TELMCustomCheckBox::GetAutoSize, &TELMCustomCheckBox::SetAutoSize).Default(false);
    d.Integer("FocusColor", &TELMCustomCheckBox::GetFocusColor, &TELMCustomCheckBox::SetFocusColor).Default(clGray);
    d.Enum("FocusStyle", &TELMCustomCheckBox::GetFocusStyle, &TELMCustomCheckBox::SetFocusStyle,
           {"fcControl", "fcText", "fcGlyph", "fcGlyphText", "fcNone"})
        .Default(fcText);
    d.Object("Font3D", &TELMCustomCheckBox::GetFont3D, &TELMCustomCheckBox::SetFont3D);
    d.Bool("GlyphTransparent", &TELMCustomCheckBox::GetGlyphTransparent, &TELMCustomCheckBox::SetGlyphTransparent)
        .Default(false);
    d.Integer("GlyphTransparentColor", &TELMCustomCheckBox::GetGlyphTransparentColor,
              &TELMCustomCheckBox::SetGlyphTransparentColor)
        .Default(clOlive);
    d.Bool("GlyphFlat", &TELMCustomCheckBox::GetGlyphFlat, &TELMCustomCheckBox::SetGlyphFlat).Default(false);
    d.Integer("GlyphNumber", &TELMCustomCheckBox::GetGlyphNumber, &TELMCustomCheckBox::SetGlyphNumber).Default(3);
    d.Integer("GlyphSize", &TELMCustomCheckBox::GetGlyphSize, &TELMCustomCheckBox::SetGlyphSize).Default(13);
    d.Bool("ReadOnly", &TELMCustomCheckBox::GetReadOnly, &TELMCustomCheckBox::SetReadOnly).Default(false);
    d.Bool("UseBitmap", &TELMCustomCheckBox::GetUseBitmap, &TELMCustomCheckBox::SetUseBitmap).Default(false);
    d.Bool("UseFocusColor", &TELMCustomCheckBox::GetUseFocusColor, &TELMCustomCheckBox::SetUseFocusColor)
        .Default(false);
    d.Method("OnChange");
}

void TELMCheckBox::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMCheckBox> d(table);
    d.Enum("State", &TELMCheckBox::GetState, &TELMCheckBox::SetState, {"cbUnchecked", "cbChecked", "cbGrayed"})
        .Default(cbUnchecked);
}

// ---- State -------------------------------------------------------------------------------

void TELMCustomCheckBox::SetState(TCheckBoxState Value) {
    // Setting the same state again neither redraws nor raises OnChange.
    if (FState == Value) return;
    FState = Value;
    // Paints at once instead of invalidating, so the handler below runs with the new glyph already
    // on screen.
    if (HandleAllocated()) DrawGlyph(GetCanvas());
    if (!IsLoading() && FOnChange) FOnChange(this);
}

void TELMCustomCheckBox::SetChecked(bool Value) {
    // A grayed box counts as not checked, so SetChecked(false) returns here and leaves it grayed.
    if (Value == GetChecked()) return;
    SetState(Value ? cbChecked : cbUnchecked);
}

void TELMCustomCheckBox::SetGlyphNumber(uint8_t Value) {
    // BuildGlyph divides the width of an image-list strip by this number, so 0 must not get
    // through.
    if (Value == 0) Value = 1;
    if (FGlyphNumber == Value) return;
    FGlyphNumber = Value;
    DoChange(nullptr);
}

void TELMCustomCheckBox::DoChange(TObject*) {
    // The strip depends on the glyph properties, so it is rebuilt before the repaint is requested.
    RebuildGlyph();
    InvalidateControl();
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked. A box that is grayed while
// AllowGrayed is off still leaves that state, by way of checked.
void TELMCustomCheckBox::Toggle() {
    switch (FState) {
        case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
        case cbChecked: SetState(cbUnchecked); break;
        case cbGrayed: SetState(cbChecked); break;
    }
}

void TELMCustomCheckBox::Click() {
    if (FClicksDisabled) return;
    // The state changes before the inherited Click, so code run from there sees the new one. A
    // read-only box still gets the inherited Click.
    if (!IsReadOnly()) Toggle();
    TELMButtonControl::Click();
}

void TELMCustomCheckBox::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_KEYDOWN:
            if (Message.WParam == VK_SPACE && !IsReadOnly() && Focused()) Toggle();
            break;
        case CM_DIALOGCHAR:
            if (IsAccel(static_cast<uint16_t>(Message.WParam), GetCaption()) && CanFocus()) {
                // Setting the focus can fail or be undone by focus handlers, hence the second look
                // at Focused before toggling.
                SetFocus();
                // A read-only box takes the focus but keeps its state.
                if (Focused() && CanToggle()) Toggle();
                // The key is reported as handled and kept from the inherited code, even when the
                // state did not change.
                Message.Result = 1;
                return;
            }
            break;
        default: break;
    }
    TELMButtonControl::WndProc(Message);
}

void TELMCustomCheckBox::DoEnter() {
    TELMButtonControl::DoEnter();
    // Focus affects both the focus rectangle and the image chosen for a flat box, so the control
    // is painted immediately.
    if (HandleAllocated()) Paint();
}

// ---- Glyph -------------------------------------------------------------------------------

bool TELMCustomCheckBox::HasListGlyph() {
    TELMCustomImageList* list = GetImageList();
    return list && list->IsValidImage(GetListIndex(), GetImageIndex());
}

void TELMCustomCheckBox::BuildGlyph() {
    if (!FGlyphBitmap) FGlyphBitmap = std::make_unique<TBitmap>();
    // With themes no strip is drawn: the bitmap object exists but only the glyph's size is set.
    if (ControlUsesThemes()) {
        FGlyphWidth = FGlyphSize;
        FGlyphHeight = FGlyphSize;
        return;
    }
    if (HasListGlyph()) {
        FGlyphCount = FGlyphNumber;
        GetImageList()->GetImage(GetListIndex(), GetImageIndex(), FGlyphBitmap.get());
        // The list image's width is shared by all blocks, each with two images per state. With
        // GlyphNumber 3 and Flat alone, a strip 192 pixels wide gives 192 / 6 / 2 = 16 per image.
        const int32_t blocks = 1 + (GetFlat() ? 1 : 0) + (GetDownGlyph() ? 1 : 0);
        FGlyphWidth = FGlyphBitmap->GetWidth() / (2 * FGlyphCount) / blocks;
        FGlyphHeight = FGlyphBitmap->GetHeight();
        return;
    }
    // A built strip has all three states, whatever GlyphNumber says.
    FGlyphCount = 3;
    const int32_t size = FGlyphSize;
    // GlyphImageIndex adds 6 for a flat box at rest, so the built strip needs a second block for
    // that index to land in. With size 13 it is 156 pixels wide.
    const int32_t images = GetFlat() ? 12 : 6;
    FGlyphBitmap->SetSize(size * images, size);
    TCanvas* canvas = FGlyphBitmap->GetCanvas();
    // Pixels that the frames leave untouched keep the transparent colour, which drawing can then
    // leave out.
    canvas->FillSolid(TRect{0, 0, size * images, size}, GetGlyphTransparentColor());
    canvas->GetBrush()->SetStyle(bsClear);
    const uint32_t flat = GetGlyphFlat() ? DFCS_FLAT : 0;
    for (int32_t i = 0; i < images; ++i)
        ::DrawFrameControl(canvas, Bounds(i * size, 0, size, size), DFC_BUTTON,
                           DFCS_BUTTONCHECK | kBuiltStates[i % 6] | flat);
    FGlyphWidth = FGlyphBitmap->GetWidth() / images;
    FGlyphHeight = size;
}

int32_t TELMCustomCheckBox::GlyphImageIndex() {
    // While a paint copy is made the state comes from the virtual GetState, so a descendant can
    // supply another one than FState; bit 7 is masked off.
    int32_t s = GetControlState().Contains(csPaintCopy) ? (GetState() & 0x7F) : FState;
    // A strip with fewer states shows its last one instead of running past the block: with two
    // states, grayed uses the checked image.
    s = std::min<int32_t>(s, FGlyphCount - 1);
    int32_t i = 2 * s + (GetEnabled() ? 0 : 1);
    const bool themed = ControlUsesThemes();
    const bool listGlyph = HasListGlyph();
    const bool flat = GetFlat();
    const bool above = IsMouseAbove();
    const bool focused = Focused();
    // The pressed block comes after the flat one, so it starts at 6, or at 12 with Flat. An image
    // list takes part only if it has down images.
    if (FPressed && ((!listGlyph && themed) || (listGlyph && GetDownGlyph()))) {
        i += 6;
        if (flat) i += 6;
    }
    // An enabled, checked flat box at rest gets 2 + 6 = 8; under the mouse it gets 2.
    if (flat && !above && !focused) i += 6;
    // Without themes the focus alone keeps a flat box on the first block; with themes only the
    // mouse does.
    if (flat && themed && focused && !above) i += 6;
    return i;
}

TRect TELMCustomCheckBox::GlyphSourceRect() {
    if (ControlUsesThemes() || !FGlyphBitmap) return TRect{0, 0, FGlyphWidth, FGlyphHeight};
    const int32_t index = GlyphImageIndex();
    // With images 13 pixels wide, index 8 covers x from 104 to 117.
    return TRect{index * FGlyphWidth, 0, (index + 1) * FGlyphWidth, FGlyphBitmap->GetHeight()};
}

void TELMCustomCheckBox::LayoutAndDraw(TCanvas* Canvas, uint32_t Flags, const TRect& R) {
    TELMGlyphImage image;
    const bool themed = ControlUsesThemes();
    if (!themed && FGlyphBitmap && !FGlyphBitmap->Empty()) {
        image.Image = FGlyphBitmap->GetCanvas();
        image.SourceRect = GlyphSourceRect();
        image.TransparentColor = GetGlyphTransparentColor();
        image.Transparent = GetGlyphTransparent();
    }
    TELMGlyphTextRects rects;
    // The focus rectangle is drawn by the control itself in its own colour.
    ELMDrawGlyphAndText(Canvas, R, GetCaption(), GetFont3D(), GetAlignment()->GetSettings(),
                        image.Image ? &image : nullptr, false, true,
                        Flags & ~(ELMGTFocusText | ELMGTFocusGlyph | ELMGTFocusBoth), DT_SINGLELINE, &rects);
    FTextRect = rects.TextRect;
    FGlyphRect = rects.GlyphRect;
    // Without an image the glyph rectangle becomes empty, so the union below is the text alone.
    if (!image.Image) FGlyphRect = Bounds(FGlyphRect.Left, FGlyphRect.Top, 0, 0);
    FBlockRect = FTextRect;
    UnionRect(FBlockRect, FTextRect, FGlyphRect);
    FFocusRect = TRect{};
    // Text and block rectangles grow by a pixel on each side to clear the letters; the glyph's is
    // used as it is. With no focus flag the rectangle stays empty.
    if (Flags & ELMGTFocusText) {
        FFocusRect = FTextRect;
        InflateRect(FFocusRect, 1, 1);
    } else if (Flags & ELMGTFocusGlyph) {
        FFocusRect = FGlyphRect;
    } else if (Flags & ELMGTFocusBoth) {
        FFocusRect = FBlockRect;
        InflateRect(FFocusRect, 1, 1);
    }
}

void TELMCustomCheckBox::DrawGlyphAndCaption(TCanvas* Canvas, bool Focus) {
    Canvas->GetBrush()->SetColor(GetColor());
    Canvas->GetFont()->Assign(*GetFont());
    const bool themed = ControlUsesThemes();
    if (!FGlyphBitmap && !themed) RebuildGlyph();
    TRect r = GetClientRect();
    // Leaves a pixel column for a focus rectangle that was widened by one.
    r.Left += 1;
    uint32_t flags = GetEnabled() ? 2 : 1;
    if (Focus)
        flags |= 4 | ELMFocusStyleFlags(GetFocusStyle());
    else
        flags |= 0x204;
    if (themed) flags |= 0x400;
    LayoutAndDraw(Canvas, flags, r);
    if (themed) DrawGlyph(Canvas);
    // Focus says whether the caller wants the mark and Focused whether the control really has it;
    // both are needed. The fcControl style frames the whole client area instead of the computed
    // rectangle.
    if (Focus && Focused() && GetFocusStyle() != fcNone)
        DrawFocus(Canvas, GetFocusStyle() == fcControl ? GetClientRect() : FFocusRect);
    FreeGlyphBitmap();
}

void TELMCustomCheckBox::DrawGlyph(TCanvas* Canvas) {
    // The rectangle is empty until a layout has run, so a state change before the first paint
    // draws nothing.
    if (IsRectEmpty(FGlyphRect)) return;
    // The old glyph is wiped first, since a transparent one would let it show through.
    DrawBackgroundRect(Canvas, FGlyphRect);
    const bool themed = ControlUsesThemes();
    if (!themed) {
        if (!FGlyphBitmap) RebuildGlyph();
        if (FGlyphBitmap && !FGlyphBitmap->Empty()) {
            TRect drawn;
            ELMDrawBitmapTransparent(Canvas, FGlyphRect, FGlyphBitmap->GetCanvas(), GlyphSourceRect(),
                                     GetGlyphTransparent() ? ELMDrawTransparent : 0, GetGlyphTransparentColor(),
                                     nullptr, nullptr, nullptr, drawn);
        }
    }
    // Wiping the background also removed the focus mark around the glyph, so it is drawn again.
    if (GetFocusStyle() == fcGlyph && Focused()) DrawFocus(Canvas, FGlyphRect);
    FreeGlyphBitmap();
}
