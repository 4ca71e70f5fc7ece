// Window placement for dialogs and the dialog show effect.
#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/Clock.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMGraph.h"

namespace {

TRect ScreenRect() { return GetScreenRect(); }

}  // namespace

// When there is no main form or active form to refer to, the whole screen is used, so callers get
// a usable rectangle even early at start-up.
TRect ELMGetDialogPosRect(TELMDlgPosRel Relative) {
    switch (Relative) {
        case brScreenWorkArea: return GetWorkArea();
        case brMainForm:
            if (Application && Application->GetMainForm()) return Application->GetMainForm()->GetBoundsRect();
            break;
        case brActiveWindow:
            if (Screen && Screen->GetActiveForm()) return Screen->GetActiveForm()->GetBoundsRect();
            break;
        default: break;
    }
    return ScreenRect();
}

void ELMPositionWindow(TWinControl* Window, TELMDlgPosition Position, TELMDlgPosRel Relative) {
    ELMPositionWindowInRect(Window, Position, ELMGetDialogPosRect(Relative));
}

void ELMPositionWindowInRect(TWinControl* Window, TELMDlgPosition Position, const TRect& ref) {
    // bpCustom and values out of range leave the window where it is.
    if (!Window || Position == bpCustom || Position > bpBottomRight) return;
    const int32_t w = Window->GetWidth(), h = Window->GetHeight();
    // Positions count row by row from 1, so 5 becomes column 1, row 1: the centre.
    const int32_t column = (Position - 1) % 3, row = (Position - 1) / 3;
    int32_t x = ref.Left + (column == 0 ? 0 : column == 1 ? (ref.Width() - w) / 2 : ref.Width() - w);
    int32_t y = ref.Top + (row == 0 ? 0 : row == 1 ? (ref.Height() - h) / 2 : ref.Height() - h);
    // Kept inside the desktop; a window larger than it shows its top-left corner.
    const TRect desktop = ScreenRect();
    // The right limit is applied first and the left one last, so the left edge wins. On a desktop
    // from 0 to 800 a window 1000 wide is first pulled to -200 and then put at 0.
    x = std::max(std::min(x, desktop.Right - w), desktop.Left);
    y = std::max(std::min(y, desktop.Bottom - h), desktop.Top);
    Window->SetBounds(x, y, w, h);
}

// Keeps the size and does not clamp: a rectangle larger than the screen overhangs it on both
// sides.
TRect ELMCenterRectOnScreen(const TRect& R) {
    const TRect screen = ScreenRect();
    return Bounds(screen.Left + (screen.Width() - R.Width()) / 2, screen.Top + (screen.Height() - R.Height()) / 2,
                  R.Width(), R.Height());
}

int32_t ELMExplodeRect(TWinControl* Window) {
    const int32_t delay = ELMApplication ? ELMApplication->GetEffectSpeed() : 3;
    // The -1 asks for the cursor as starting point, and 0 steps for the default count.
    return ELMExplodeRectExt(Window, -1, -1, delay, 0);
}

int32_t ELMExplodeRectExt(TWinControl* Window, int32_t X, int32_t Y, int32_t Delay, int32_t Steps) {
    if (!Window) return 0;
    // Too few steps, including 0, are replaced by 40 rather than raised to 4.
    if (Steps < 4) Steps = 40;
    if (Delay < 1) Delay = 1;
    // A negative X alone switches to the cursor, and Y is then replaced too, whatever it holds.
    if (X < 0) {
        TPoint cursor;
        GetCursorPos(cursor);
        X = cursor.X;
        Y = cursor.Y;
    }
    const TRect target = Window->GetBoundsRect();
    // Only a screen device context would show the frames; there is none outside our windows.
    HDC dc = GetDC(0);
    // DrawFocusRect inverts pixels, so the second pass over the same frames erases what the first
    // one drew. Both must compute identical rectangles.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t i = 1; i <= Steps; ++i) {
            // Each edge moves in a straight line from the start point to its target: from 0 to 100
            // in 40 steps, step 10 is at 25, and the last step hits the target exactly.
            const TRect r{X + (target.Left - X) * i / Steps, Y + (target.Top - Y) * i / Steps,
                          X + (target.Right - X) * i / Steps, Y + (target.Bottom - Y) * i / Steps};
            if (dc) dc->DrawFocusRect(r);
            // The caller is blocked for the whole effect, with or without a device context: 40
            // steps at a delay of 3 sleep 2 * 40 * 3 = 240 in total.
            Clock().Sleep(uint32_t(Delay));
        }
    if (dc) ReleaseDC(0, dc);
    return Steps;
}
