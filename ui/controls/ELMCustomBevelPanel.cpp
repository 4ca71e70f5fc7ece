/*
 * Frames a panel with a bevel and keeps its children inside it. GetBevel decides which bevel
 * counts, and alignment, painting, the size grip and the window style all ask it. Changes to the
 * own bevel arrive through its OnChange in BevelChanged, which lays out and repaints or recreates
 * the window.
 */
#include "ui/controls/ELMCustomBevelPanel.h"

#include "platform/gfx/Gdi.h"
#include "platform/gui/Windows.h"
#include "ui/foundation/ELMBevel.h"

namespace {

// The colour message passed to windowed children when the panel's look changes.
constexpr UINT ELM_CHILDCOLORCHANGED = 794;

}  // namespace

TELMCustomBevelPanel::TELMCustomBevelPanel(TComponent* AOwner)
    : TELMCustomPanel(AOwner), FBevel(std::make_unique<TELMBevel>()) {
    FBevel->SetWindowsBorderByOwner(true);
    FBevel->SetOnChange([this](TObject* Sender) { BevelChanged(Sender); });
}

// The bevel outlives this body, so its callback, which holds this, is taken off first.
TELMCustomBevelPanel::~TELMCustomBevelPanel() { FBevel->SetOnChange(nullptr); }

TELMBevel* TELMCustomBevelPanel::GetBevel() {
    TELMBevel* face = GetFaceBevel();
    return face ? face : FBevel.get();
}

void TELMCustomBevelPanel::SetBevel(TELMBevel* Value) {
    if (!Value) return;
    FBevel->Assign(Value);
    // Set again so that the flag holds whatever the copied bevel had.
    FBevel->SetWindowsBorderByOwner(true);
}

void TELMCustomBevelPanel::BevelChanged(TObject*) {
    if (IsLoading() || IsReading() || IsDestroying()) return;
    // The Windows mode border is a window style that CreateParams sets, so an existing window must
    // be recreated to show the change. Without a handle, a new layout and repaint are enough.
    if (FNoHandleUpdate || !HandleAllocated()) {
        Realign();
        Invalidate();
    } else {
        RecreateWnd();
        Realign();
    }
}

void TELMCustomBevelPanel::CreateParams(TCreateParams& Params) {
    TELMCustomPanel::CreateParams(Params);
    if (GetBevel()->GetMode() != bmWindows) return;
    if (GetCtl3D())
        Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
        Params.Style |= WS_BORDER;
}

void TELMCustomBevelPanel::AlignControls(TControl* AControl, TRect& Rect) {
    // Shrinking the rectangle before the inherited call is what keeps aligned children off the
    // bevel.
    Rect = GetBevel()->GetClientRect(Rect);
    TELMCustomPanel::AlignControls(AControl, Rect);
}

TRect TELMCustomBevelPanel::GetSizeGripRect() {
    const TRect inner = GetBevel()->GetClientRect(GetClientRect());
    // With an inner corner at 200, 100 and scroll bars 17 pixels thick, the grip covers 183, 83 to
    // 200, 100.
    return TRect{inner.Right - GetSystemMetrics(SM_CXHSCROLL), inner.Bottom - GetSystemMetrics(SM_CYVSCROLL),
                 inner.Right, inner.Bottom};
}

bool TELMCustomBevelPanel::ShowDesignFrame() {
    TELMBevel* bevel = GetBevel();
    return bevel->GetBevelExtent() == 0 && bevel->GetMode() != bmWindows;
}

void TELMCustomBevelPanel::DrawSizeGrip() {
    const TRect r = GetSizeGripRect();
    DrawFrameControl(GetCanvas()->Handle(), r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

void TELMCustomBevelPanel::Paint() {
    if (IsLoading()) return;
    // A bevel that shows nothing is replaced by the dashed frame at design time; background and
    // grip are then left out.
    if (IsDesigning() && ShowDesignFrame()) {
        DrawDesignFrame();
        return;
    }
    DrawBackground();
    TRect inner;
    GetBevel()->DrawBevel(GetCanvas(), GetClientRect(), inner, GetFaceTransparent());
    if (GetSizeGrip()) DrawSizeGrip();
}

void TELMCustomBevelPanel::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case CM_CTL3DCHANGED:
            TELMCustomPanel::WndProc(Message);
            for (int i = 0; i < GetControlCount(); ++i) {
                if (auto* child = dynamic_cast<TWinControl*>(GetControl(i))) child->Perform(ELM_CHILDCOLORCHANGED);
            }
            // CreateParams picks the border by Ctl3D, so the window is recreated once the children
            // have been told.
            if (HandleAllocated()) RecreateWnd();
            return;
        case ELM_BEVELCHANGED:
            // This message leads to a new layout and repaint only, without recreating the window.
            Realign();
            Invalidate();
            return;
        default: break;
    }
    TELMCustomPanel::WndProc(Message);
}
