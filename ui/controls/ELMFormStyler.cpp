/*
 * Overpaints the owner form's caption bar after the system has drawn it. HookWindow takes the real
 * caption away from the form and UnhookWindow gives it back; in between, WndProc answers text
 * requests and calls PaintCaption after the inherited non-client painting. PaintCaption draws the
 * background first and the text second, both steered by the paint mode, the options and FActive.
 * Property setters repaint at once, or ask the window to repaint itself when the mode is pcNone.
 */
#include "ui/controls/ELMFormStyler.h"

#include "platform/gfx/Gdi.h"
#include "platform/gfx/Regions.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMSysInfo.h"

namespace {

// A function-local static, raised by the constructor and lowered by the destructor.
int& InstanceCount() {
    static int count = 0;
    return count;
}

// The caption bar of a window as the styler paints it: a device context on the whole window,
// the caption rectangle (without the system buttons) and whether it is a tool window's.
struct TCaptionState {
    HDC DC = nullptr;
    TRect Rect;
    bool ToolWindow = false;
    bool SystemButtons = false;
};

// On success the caller owns state.DC and must release it with ReleaseDC; on failure there is
// nothing to release.
bool GetCaptionState(HWND wnd, TCaptionState& state) {
    TRect r;
    if (!GetCaptionRect(wnd, r) || IsRectEmpty(r)) return false;
    state.DC = GetWindowDC(wnd);
    if (!state.DC) return false;
    state.Rect = r;
    state.ToolWindow = (GetWindowLong(wnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    state.SystemButtons = (GetWindowLong(wnd, GWL_STYLE) & WS_SYSMENU) != 0;
    return true;
}

uint32_t AlignmentFlag(TAlignment alignment) {
    switch (alignment) {
        case taRightJustify: return DT_RIGHT;
        case taCenter: return DT_CENTER;
        default: return DT_LEFT;
    }
}

}  // namespace

void TELMFormStyler::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMFormStyler> d(table);
    d.String("About", &TELMFormStyler::GetAbout, &TELMFormStyler::SetAbout).Stored(false);
    d.Enum("Alignment", &TELMFormStyler::GetAlignment, &TELMFormStyler::SetAlignment,
           {"taLeftJustify", "taRightJustify", "taCenter"})
        .Default(taLeftJustify);
    d.Integer("Colors", &TELMFormStyler::GetColors, &TELMFormStyler::SetColors).Default(32);
    d.Bool("Enabled", &TELMFormStyler::GetEnabled, &TELMFormStyler::SetEnabled).Default(true);
    d.Object("Font", &TELMFormStyler::GetFont, &TELMFormStyler::SetFont);
    d.Object("Font3D", &TELMFormStyler::GetFont3D, &TELMFormStyler::SetFont3D);
    d.Enum("PaintMode", &TELMFormStyler::GetPaintMode, &TELMFormStyler::SetPaintMode,
           {"pcNone", "pcControl", "pcOwnerDraw"})
        .Default(pcControl);
    // The default 99 is 64 + 32 + 2 + 1, that is bits 6, 5, 1 and 0: fsCheckSystemGradient,
    // fsUseFormCaption, fsUseDefaultFont and fsAdjustRect. It must stay equal to the initial value
    // of FOptions in the header.
    d.Set("Options", &TELMFormStyler::GetOptions, &TELMFormStyler::SetOptions,
          {"fsAdjustRect", "fsUseDefaultFont", "fsUseFontColor", "fsInactiveGradient", "fsDrawCaptionEvent",
           "fsUseFormCaption", "fsCheckSystemGradient"})
        .Default(99);
    d.Method("OnPaint");
    d.Method("OnCaptionPaint");
}

TELMFormStyler::TELMFormStyler(TComponent* AOwner)
    : TELMWndProcComponent(AOwner), FFont(std::make_unique<TFont>()), FFont3D(std::make_unique<TELM3DCaption>()) {
    // The destructor does not run when a constructor throws, so the count is taken back by hand. A
    // second styler raises it to 2, then restores 1 before throwing.
    if (++InstanceCount() > 1) {
        --InstanceCount();
        throw ELMEOneInstError(ClassName(), 1);
    }
    FFont->SetOnChange([this](TObject* sender) { FontChanged(sender); });
    FFont3D->SetOnChange([this](TObject* sender) { Font3DChanged(sender); });
}

TELMFormStyler::~TELMFormStyler() {
    // Unhooked here, while the styler's own state (the kept caption) still exists.
    UnhookWindow();
    --InstanceCount();
}

TCustomForm* TELMFormStyler::OwnerAsForm() const { return dynamic_cast<TCustomForm*>(GetOwner()); }

HWND TELMFormStyler::FormHandle() const {
    TWinControl* owner = dynamic_cast<TWinControl*>(GetOwner());
    // HandleAllocated is asked first so that a mere query does not create the window.
    return owner && owner->HandleAllocated() ? owner->GetHandle() : 0;
}

void TELMFormStyler::HookWindow() {
    // The steps below run only on the change from unhooked to hooked. A repeated call would
    // otherwise save the placeholder " " over the real caption.
    const bool was = IsHooked();
    TELMWndProcComponent::HookWindow();
    if (was || !IsHooked()) return;
    HWND wnd = FormHandle();
    FActive = wnd && GetActiveWindow() == wnd;
    if (TCustomForm* form = OwnerAsForm(); form && !FOptions.Contains(fsUseFormCaption)) {
        FCaption = form->GetCaption();
        // A separate flag is needed because an empty FCaption can be a real saved caption.
        FCaptionSaved = true;
        form->SetCaption(" ");
    }
    if (wnd) SetDrawnCaption(wnd, true);
    if (!IsLoading()) PaintCaption();
}

void TELMFormStyler::UnhookWindow() {
    if (!IsHooked()) return;
    // Unhooked before the caption is restored, so WndProc no longer answers for the window while
    // the text changes.
    TELMWndProcComponent::UnhookWindow();
    TCustomForm* form = OwnerAsForm();
    // A form that is being destroyed gets neither its caption back nor a repaint.
    const bool formAlive = form && !form->IsDestroying();
    if (formAlive && FCaptionSaved) form->SetCaption(FCaption);
    FCaptionSaved = false;
    FCaption.clear();
    if (!formAlive || IsDestroying()) return;
    if (HWND wnd = FormHandle()) {
        SetDrawnCaption(wnd, false);
        ForceNCPaint();
    }
}

void TELMFormStyler::WndProc(TMessage& Message) {
    if (!GetEnabled() || !IsHooked() || IsDesigning()) {
        TELMWndProcComponent::WndProc(Message);
        return;
    }
    switch (Message.Msg) {
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            if (FOptions.Contains(fsUseFormCaption)) break;
            if (Message.Msg == WM_GETTEXTLENGTH) {
                // The length matches the single space that WM_GETTEXT returns.
                Message.Result = 1;
            } else if (Message.WParam >= 2 && Message.LParam) {
                // WParam is the buffer size including the terminator, so " " needs at least 2.
                // With a size of 1 the buffer is left untouched and the result is 0.
                auto* buffer = reinterpret_cast<char*>(Message.LParam);
                buffer[0] = ' ';
                buffer[1] = 0;
                Message.Result = 1;
            } else {
                Message.Result = 0;
            }
            return;
        case WM_NCPAINT:
            // The inherited drawing goes first, since it would cover the styled caption if it came
            // later.
            TELMWndProcComponent::WndProc(Message);
            PaintCaption();
            return;
        case WM_NCACTIVATE:
            // Stored before the inherited call, so any painting triggered inside it already uses
            // the new state.
            FActive = Message.WParam != 0;
            TELMWndProcComponent::WndProc(Message);
            PaintCaption();
            return;
        default: break;
    }
    TELMWndProcComponent::WndProc(Message);
}

void TELMFormStyler::PaintCaption() {
    if (IsDesigning() || !GetEnabled() || !IsHooked()) return;
    HWND wnd = FormHandle();
    if (!wnd || IsIconic(wnd) || !IsWindowVisible(wnd)) return;
    // A system that draws caption gradients itself keeps its own.
    if (FOptions.Contains(fsCheckSystemGradient) && ELMOSNameIndex() > 8) return;
    TCustomForm* form = OwnerAsForm();
    // Without fsUseFormCaption the form itself holds only " ", so the text comes from the saved
    // copy.
    const AnsiString text = FOptions.Contains(fsUseFormCaption) && form ? form->GetCaption() : FCaption;

    TCaptionState state;
    // From here on the window DC is held, so a new early return below would have to release it.
    if (!GetCaptionState(wnd, state)) return;
    HDC dc = state.DC;
    const TRect r = state.Rect;
    // Owner drawing is clipped to its rectangle; the clip of the window is restored after it.
    TRegion windowClip;
    const bool hadClip = dc->GetClipRegion(windowClip);
    auto clippedCall = [&](const TELMPaintEvent& event, const TRect& clip) {
        dc->IntersectClipRect(clip);
        event(this, dc, clip);
        // With no earlier clip, a null region removes the clipping; otherwise the saved region
        // returns, so one handler's clip does not narrow the next drawing.
        dc->SelectClipRgn(hadClip ? &windowClip : nullptr);
    };

    if (FPaintMode == pcControl) {
        // An inactive caption without fsInactiveGradient keeps the background that is already
        // there.
        if (FActive || FOptions.Contains(fsInactiveGradient))
            ELMDrawTwoColorGradient(dc, r, clBlack, FActive ? clActiveCaption : clInactiveCaption, FColors,
                                    gstHorizontal, 0, 0);
    } else if (FPaintMode == pcOwnerDraw && FOnPaint) {
        clippedCall(FOnPaint, r);
    }

    TFont font;
    if (FOptions.Contains(fsUseDefaultFont)) {
        GetCaptionFont(font, state.ToolWindow);
        font.SetColor(FFont->GetColor());
    } else {
        font.Assign(FFont.get());
    }
    TColor textColor;
    if (FActive) {
        // Black caption text would vanish at the gradient's black start, so white replaces it.
        textColor = ColorToRGB(clCaptionText) == 0 ? clWhite : clCaptionText;
        // The styler's own colour wins only on an active caption and only when the default font is
        // off. With the default options fsUseFontColor therefore has no effect even if added.
        if (FOptions.Contains(fsUseFontColor) && !FOptions.Contains(fsUseDefaultFont)) textColor = font.GetColor();
    } else {
        textColor = clInactiveCaptionText;
    }
    font.SetColor(textColor);
    dc->GetFont()->Assign(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(ColorToRGB(textColor));

    TRect textRect{r.Left + 2, r.Top, r.Right - 2, r.Bottom};
    const uint32_t flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | AlignmentFlag(FAlignment);
    // Either condition turns the built-in text off, even when no handler is assigned, and then no
    // text is drawn here.
    if (FOptions.Contains(fsDrawCaptionEvent) || FPaintMode == pcOwnerDraw) {
        if (FOnCaptionPaint) clippedCall(FOnCaptionPaint, textRect);
    } else if (FActive || !FOptions.Contains(fsUseFormCaption) || FOptions.Contains(fsInactiveGradient)) {
        if (FOptions.Contains(fsUseDefaultFont))
            DrawText(dc, text, textRect, flags);
        else
            ELMDrawTextFx(dc, text, FFont3D.get(), textRect, flags, ELMTextEnabled, nullptr);
    }
    ReleaseDC(wnd, dc);
}

void TELMFormStyler::ForceNCPaint() {
    // The caption's current state, so that repainting an inactive caption does not show it active.
    if (HWND wnd = FormHandle()) SendMessage(wnd, WM_NCACTIVATE, FActive ? 1 : 0, 0);
}

void TELMFormStyler::SetAlignment(TAlignment value) {
    if (value == FAlignment) return;
    FAlignment = value;
    if (FPaintMode != pcNone) PaintCaption();
}

void TELMFormStyler::SetColors(TELMColorCount value) {
    if (value == FColors) return;
    FColors = value;
    if (FPaintMode == pcControl) PaintCaption();
}

void TELMFormStyler::SetFont(TFont* value) {
    // Copies the values and keeps the styler's own object, so the OnChange handler stays attached.
    // Repainting is left to FontChanged.
    if (value) FFont->Assign(value);
}

void TELMFormStyler::SetFont3D(TELM3DCaption* value) {
    if (value) FFont3D->Assign(value);
}

void TELMFormStyler::SetPaintMode(TELMPaintMode value) {
    if (value == FPaintMode) return;
    FPaintMode = value;
    // With pcNone the old gradient has to disappear, so the window is made to redraw its caption
    // instead of being painted over.
    if (FPaintMode == pcNone)
        ForceNCPaint();
    else
        PaintCaption();
}

void TELMFormStyler::SetOptions(TELMFormStyleOptions value) {
    if (value == FOptions) return;
    // Read before FOptions is overwritten, to detect whether the caption has to change hands.
    const bool wasFormCaption = FOptions.Contains(fsUseFormCaption);
    FOptions = value;
    // The caption moves between the form and the styler, so that it is never lost.
    TCustomForm* form = OwnerAsForm();
    if (IsHooked() && form && wasFormCaption != FOptions.Contains(fsUseFormCaption)) {
        // FCaptionSaved tells who holds the text. If the styler has "Orders", switching
        // fsUseFormCaption on writes "Orders" to the form and empties the copy; switching it off
        // saves "Orders" again and leaves " " on the form.
        if (FCaptionSaved) {
            form->SetCaption(FCaption);
            FCaption.clear();
            FCaptionSaved = false;
        } else {
            FCaption = form->GetCaption();
            FCaptionSaved = true;
            form->SetCaption(" ");
        }
    }
    if (FPaintMode == pcNone)
        ForceNCPaint();
    else
        PaintCaption();
}

void TELMFormStyler::FontChanged(TObject*) {
    // With the system's caption font in use, only that font's face is drawn, so a change here
    // needs no repaint.
    if (!FOptions.Contains(fsUseDefaultFont)) PaintCaption();
}

void TELMFormStyler::Font3DChanged(TObject*) {
    // The 3D settings are used only by ELMDrawTextFx, which the default font bypasses.
    if (!FOptions.Contains(fsUseDefaultFont)) PaintCaption();
}
