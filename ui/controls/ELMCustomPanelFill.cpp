/*
 * Renders a fill object plus bitmap effects into the inherited back buffer, then paints that
 * buffer, the bevel and the caption. The owned font, fill and effects objects report edits to
 * DoChange, which picks what to rebuild and whom to tell by comparing Sender. Objects supplied by
 * an attached face controller take precedence over the panel's own when drawing.
 */
#include "ui/controls/ELMCustomPanelFill.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMBevel.h"
#include "ui/foundation/ELMBitmapEffect.h"
#include "ui/foundation/ELMFill.h"

TELMCustomPanelFill::TELMCustomPanelFill(TComponent* AOwner)
    : TELMCustomParentPanel(AOwner),
      FFont3D(std::make_unique<TELMFxCaption>()),
      FFillObject(std::make_unique<TELMFillObject>()) {
    FControlStyle.Include(csSetCaption);
    FFont3D->SetOnChange([this](TObject* Sender) { DoChange(Sender); });
    FFillObject->SetOnChange([this](TObject* Sender) { DoChange(Sender); });
    GetBackFX()->SetOnChange([this](TObject* Sender) { DoChange(Sender); });
}

// The handlers capture this. The effects object is inherited and outlives this destructor body, so
// its handler must be cleared too.
TELMCustomPanelFill::~TELMCustomPanelFill() {
    FFont3D->SetOnChange(nullptr);
    FFillObject->SetOnChange(nullptr);
    GetBackFX()->SetOnChange(nullptr);
}

void TELMCustomPanelFill::SetAlignment(TELMAlignment Value) {
    if (FAlignment == Value) return;
    FAlignment = Value;
    Invalidate();
}

void TELMCustomPanelFill::SetFont3D(TELMFxCaption* Value) {
    // Copies the settings into the owned object, so the caller keeps Value and the change handler
    // stays attached; null is ignored.
    if (Value) FFont3D->Assign(Value);
}

void TELMCustomPanelFill::SetFillObject(TELMFillObject* Value) {
    if (Value) FFillObject->Assign(Value);
}

void TELMCustomPanelFill::SetTransparentBorder(bool Value) {
    if (FTransparentBorder == Value) return;
    FTransparentBorder = Value;
    Invalidate();
}

TELMFillObject* TELMCustomPanelFill::FaceFill() {
    TELMFillObject* face = GetFaceFillObject();
    return face ? face : FFillObject.get();
}

// A transparent panel or an empty fill keeps no buffer, which lets the inherited background show
// through.
void TELMCustomPanelFill::UpdateBackBuffer(bool Force) {
    if (IsLoading() || IsDestroying()) return;
    TELMFillObject* fill = FaceFill();
    if (GetFaceTransparent() || fill->IsEmptyFill()) {
        DropBackBuffer();
        return;
    }
    // A gradient is laid out over the whole panel, so any size change redraws it.
    if (!Force && fill->GetStyle() != sfGradient && BackBufferCovers()) return;
    TBitmap* buffer = SizedBackBuffer();
    fill->FillRect(buffer->GetCanvas(), TRect{0, 0, GetWidth(), GetHeight()}, GetColor());
    // The format is fixed at 24 bits before the effects run over the pixels.
    buffer->SetPixelFormat(pf24bit);
    GetFaceBackFX()->ChangeBuffer(buffer);
}

void TELMCustomPanelFill::DoChange(TObject* Sender) {
    // Changes made during an update are dropped here, not queued.
    if (IsUpdating()) return;
    // A font change leaves the buffer alone, since the caption is not part of it. This branch
    // comes before the loading check, so the canvas font is also kept current while loading.
    if (Sender && Sender == FFont3D.get()) {
        GetCanvas()->SetFont(*GetFaceFont());
        BackUpdate();
        return;
    }
    if (IsLoading() || IsReading() || IsDestroying()) return;
    UpdateBackBuffer(true);
    // A bevel change moves the inner area, so the panel tells itself and then its children, and
    // skips the general repaint below. A null Sender gets the rebuild and the repaint but no
    // BackUpdate.
    if (Sender && Sender == OwnBevel()) {
        Perform(ELM_BEVELCHANGED);
        NotifyChildren(ELM_PANELBACKCHANGED);
        return;
    }
    Invalidate();
    if (Sender && (Sender == FFillObject.get() || Sender == GetBackFX())) BackUpdate();
}

void TELMCustomPanelFill::DrawCaption(const AnsiString& Text, const TRect& R, TELMAlignment Alignment) {
    if (Text.empty()) return;
    TCanvas* canvas = GetCanvas();
    // A clear brush keeps the text from painting a box over the background.
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->GetBrush()->SetColor(GetColor());
    canvas->SetFont(*GetFaceFont());
    TELM3DCaption* caption = GetFaceFont3D();
    if (!caption) caption = FFont3D.get();
    const uint32_t flags = ELMAlignmentTextFlags(Alignment) | DT_SINGLELINE | DT_NOPREFIX;
    ELMDrawTextFx(canvas, Text, caption, R, flags, GetEnabled() ? ELMTextEnabled : 0, nullptr);
}

void TELMCustomPanelFill::Paint() {
    if (IsLoading()) return;
    const TRect client = GetClientRect();
    // A transparent panel with no background to copy draws just its caption.
    if (!GetFaceTransparent() || HasTransparentBackground()) {
        DrawBackground();
        if (IsDesigning() && ShowDesignFrame()) DrawDesignFrame();
        TRect inner;
        GetBevel()->DrawBevel(GetCanvas(), client, inner, FTransparentBorder);
        if (GetSizeGrip()) DrawSizeGrip();
    }
    DrawCaption(GetCaption(), GetBevel()->GetClientRect(client), FAlignment);
}

void TELMCustomPanelFill::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_SIZE:
            // The inherited handling rebuilds the buffer first; children told earlier would copy
            // the old gradient. Other fills keep their existing pixels when the size changes, so
            // their children need no message.
            TELMCustomParentPanel::WndProc(Message);
            if (FaceFill()->GetStyle() == sfGradient) NotifyChildren(ELM_PANELBACKCHANGED);
            return;
        case CM_TEXTCHANGED:
            TELMCustomParentPanel::WndProc(Message);
            Invalidate();
            return;
        default: break;
    }
    TELMCustomParentPanel::WndProc(Message);
}
