// The popup window every drop-down is made of: a top-level window without a caption that never takes the
// activation and stays over every other window (a combo box's list, a date picker's calendar, an open menu, a
// hint). Showing it moves it into the screen's work area; a popup that holds the mouse while it shows sees a
// press anywhere else and closes itself.
//
// TPopupWindow<TBase> adds this to any control class, so a list box or a calendar can drop down as it is.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Windows.h"

// A rectangle moved right and down, then left and up, to lie inside the work area.
inline TRect FitPopupRect(TRect r, const TRect& work) {
    if (r.Right > work.Right) OffsetRect(r, work.Right - r.Right, 0);
    if (r.Bottom > work.Bottom) OffsetRect(r, 0, work.Bottom - r.Bottom);
    if (r.Left < work.Left) OffsetRect(r, work.Left - r.Left, 0);
    if (r.Top < work.Top) OffsetRect(r, 0, work.Top - r.Top);
    return r;
}

template <class TBase>
class TPopupWindow : public TBase {
public:
    explicit TPopupWindow(TComponent* owner, bool border = true) : TBase(owner), FBorder(border) {
        this->FVisible = false;
        this->FTabStop = false;
    }

    // True while the popup shows.
    bool PoppedUp() const { return this->FVisible; }

    // Hides the popup and lets the mouse go; nothing when it is hidden.
    void ClosePopup() {
        if (!this->FVisible) return;
        this->FVisible = false;
        if (this->FHandle && GetCapture() == this->FHandle) ReleaseCapture();
        if (this->FHandle) ShowWindow(this->FHandle, SW_HIDE);
    }

    // Shows the popup at a screen rectangle, moved as little as needed to lie inside the work area (its top
    // left corner wins when it is larger). With holdMouse, the popup captures the mouse.
    void ShowPopup(TRect screen, bool holdMouse) {
        screen = FitPopupRect(screen, GetWorkArea());
        this->FLeft = screen.Left;
        this->FTop = screen.Top;
        this->FWidth = screen.Width();
        this->FHeight = screen.Height();
        this->HandleNeeded();
        this->FVisible = true;
        SetWindowPos(this->FHandle, HWND_TOPMOST, screen.Left, screen.Top, screen.Width(), screen.Height(),
                     SWP_SHOWWINDOW | SWP_NOACTIVATE);
        if (holdMouse) SetCapture(this->FHandle);
        this->Invalidate();
    }

protected:
    void CreateParams(TCreateParams& Params) override {
        TBase::CreateParams(Params);
        Params.Style = WS_POPUP | (FBorder ? WS_BORDER : 0);
        Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
        Params.WndParent = 0;
    }

private:
    bool FBorder;
};
