/*
 * Builds a modal message box out of ordinary controls and switches the application's other windows
 * off and on around a modal window. MessageBox decodes the type flags into a button list and an
 * icon through ButtonsOf and IconOf, measures the wrapped text, lays the form out around it and
 * returns the pressed button's answer. DisableTaskWindows hands back a list that is to be given to
 * EnableTaskWindows afterwards.
 */
#include "platform/gui/Dialogs.h"

#include <cstdio>

#include "platform/gfx/Gdi.h"
#include "platform/gui/Backend.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/gui/StdCtrls.h"

namespace {

// Draws one of the stock icons.
class TIconView : public TGraphicControl {
public:
    TIconView(TComponent* owner, int32_t iconId) : TGraphicControl(owner) {
        // The load result is kept so that Paint draws nothing when the icon could not be loaded.
        FHasIcon = FIcon.LoadStandard(iconId);
        SetBounds(0, 0, 32, 32);
    }

protected:
    void Paint() override {
        if (FHasIcon) FIcon.Draw(GetCanvas(), GetClientRect());
    }

private:
    TIcon FIcon;
    bool FHasIcon = false;
};

struct TButtonSpec {
    const char* Caption;
    int Answer;
};

// The low four bits pick the button set; a value not listed gets a lone OK. The order here is also
// the screen order and what the default index counts.
std::vector<TButtonSpec> ButtonsOf(uint32_t type) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
        case MB_ABORTRETRYIGNORE: return {{"&Abort", IDABORT}, {"&Retry", IDRETRY}, {"&Ignore", IDIGNORE}};
        case MB_YESNOCANCEL: return {{"&Yes", IDYES}, {"&No", IDNO}, {"Cancel", IDCANCEL}};
        case MB_YESNO: return {{"&Yes", IDYES}, {"&No", IDNO}};
        case MB_RETRYCANCEL: return {{"&Retry", IDRETRY}, {"Cancel", IDCANCEL}};
        default: return {{"OK", IDOK}};
    }
}

int32_t IconOf(uint32_t type) {
    switch (type & 0xF0) {
        case MB_ICONHAND: return IDI_HAND;
        case MB_ICONQUESTION: return IDI_QUESTION;
        case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
        case MB_ICONASTERISK: return IDI_ASTERISK;
        default: return 0;
    }
}

}  // namespace

int MessageBox(HWND, const AnsiString& text, const AnsiString& caption, uint32_t type) {
    std::vector<TButtonSpec> buttons = ButtonsOf(type);
    size_t def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    // A default beyond the set falls back to the first button: MB_YESNO with MB_DEFBUTTON3 gives
    // index 2 of 2 buttons, so Yes.
    if (def >= buttons.size()) def = 0;
    // With nobody to ask, the text goes to stderr and the default button's answer is returned at
    // once.
    if (Backend().IsHeadless() || !Application) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return buttons[def].Answer;
    }
    TForm form(nullptr);
    form.SetCaption(caption);
    form.SetBorderStyle(bsDialog);
    form.SetPosition(poScreenCenter);
    int32_t iconId = IconOf(type);
    int32_t textLeft = 16;
    if (iconId) {
        auto* icon = new TIconView(&form, iconId);
        icon->SetParent(&form);
        icon->SetBounds(16, 16, 32, 32);
        textLeft = 64;
    }
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    // Keeps an ampersand in the message as plain text.
    label->SetShowAccelChar(false);
    label->SetWordWrap(true);
    // The text's size decides the dialog's.
    TSize size;
    label->SetCaption(WrapMessageText(label->GetFont(), text, 400, size));
    const TRect r = Bounds(0, 0, size.cx, size.cy);
    int32_t textHeight = std::max<int32_t>(r.Height(), iconId ? 32 : 0);
    // Text shorter than the icon is centred on it: a height of 14 adds 9, so the label's top is
    // 25.
    label->SetBounds(textLeft, 16 + (iconId && r.Height() < 32 ? (32 - r.Height()) / 2 : 0), r.Width() + 4, r.Height());
    // Buttons are 75 wide with gaps of 8, less the gap after the last: three take 241.
    int32_t buttonsWidth = static_cast<int32_t>(buttons.size()) * 83 - 8;
    int32_t width = std::max(textLeft + r.Width() + 24, buttonsWidth + 32);
    int32_t top = 16 + textHeight + 16;
    int32_t left = (width - buttonsWidth) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* b = new TButton(&form);
        b->SetParent(&form);
        b->SetBounds(left + static_cast<int32_t>(i) * 83, top, 75, 25);
        b->SetCaption(buttons[i].Caption);
        b->SetModalResult(buttons[i].Answer);
        b->SetDefault(i == def);
        b->SetCancel(buttons[i].Answer == IDCANCEL || buttons.size() == 1);
        if (i == def) form.SetActiveControl(b);
    }
    form.SetBounds(0, 0, width, top + 25 + 16);
    // The form lives on the stack, so closing must only hide it, not free it.
    form.SetOnClose([](TObject*, TCloseAction& a) { a = caHide; });
    TModalResult result = form.ShowModal();
    return result == mrNone ? IDCANCEL : result;
}

void ShowMessage(const AnsiString& text) {
    MessageBox(0, text, Application ? Application->GetTitle() : AnsiString(), MB_OK);
}

std::vector<HWND> DisableTaskWindows(HWND active) {
    std::vector<HWND> disabled;
    for (HWND t : GetTopLevelWindows()) {
        // Windows already disabled are left out of the list, so EnableTaskWindows won't enable
        // them by mistake.
        if (t != active && IsWindowVisible(t) && IsWindowEnabled(t)) {
            EnableWindow(t, false);
            disabled.push_back(t);
        }
    }
    return disabled;
}

void EnableTaskWindows(const std::vector<HWND>& windows) {
    for (HWND t : windows) EnableWindow(t, true);
}
