/*
 * Builds small modal dialogs in code: message boxes, a one-line text prompt and an about box. The
 * builders start from NewDialogForm, measure text in the form's font, place controls from the
 * measured sizes, and set the client size last. The form owns its controls, and a unique_ptr owns
 * the form until the dialog is done. MessageDlg forwards to MessageDlgPos, which shows the form
 * made by CreateMessageDialog and returns its modal result. Three tables are indexed by
 * TMsgDlgBtn, so their entries must keep the order of that enum.
 */
#include "platform/gui/MessageDialogs.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/gui/StdCtrls.h"
#include "platform/os/CodePage.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Draws an icon of its own.
class TDialogIcon : public TGraphicControl {
public:
    TDialogIcon(TComponent* owner, TWinControl* parent, const TIcon* icon) : TGraphicControl(owner) {
        // Holds its own clone, so the control does not depend on the lifetime of the caller's
        // icon.
        if (icon) FIcon.reset(static_cast<TIcon*>(icon->Clone().release()));
        SetBounds(0, 0, 32, 32);
        SetParent(parent);
    }
    TDialogIcon(TComponent* owner, TWinControl* parent, int32_t stockId) : TGraphicControl(owner) {
        FIcon = std::make_unique<TIcon>();
        // A stock icon that fails to load leaves FIcon null: Paint then draws nothing, but the
        // control keeps its 32x32 area.
        if (!FIcon->LoadStandard(stockId)) FIcon.reset();
        SetBounds(0, 0, 32, 32);
        SetParent(parent);
    }
    bool HasIcon() const { return FIcon != nullptr; }

protected:
    void Paint() override {
        if (FIcon) FIcon->Draw(GetCanvas(), GetClientRect());
    }

private:
    std::unique_ptr<TIcon> FIcon;
};

// Component names for the buttons, with no accelerator marks or spaces, unlike the captions in
// MsgDlgButtonCaption.
const char* const kButtonNames[] = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                                    "Ignore", "All", "NoToAll", "YesToAll", "Help"};

// The 1x1 bitmap only supplies a canvas with the right font. DT_CALCRECT makes DrawText adjust the
// rectangle instead of drawing, so the bitmap's size does not matter. maxWidth is a wrapping limit
// only with DT_WORDBREAK; single-line text may come back wider.
TSize MeasureText(TFont* font, const AnsiString& text, int32_t maxWidth, uint32_t flags) {
    TBitmap measure(1, 1);
    measure.GetCanvas()->GetFont()->Assign(*font);
    TRect r{0, 0, maxWidth, 0};
    ::DrawText(measure.GetCanvas(), text, r, DT_CALCRECT | flags);
    return TSize{r.Width(), r.Height()};
}

}  // namespace

// Puts the line breaks into the text itself, then measures without DT_WORDBREAK, so size matches
// exactly those breaks. Callers must show the returned string, not the one passed in, since it is
// also converted to code page 1252.
AnsiString WrapMessageText(TFont* font, const AnsiString& text, int32_t maxWidth, TSize& size) {
    TBitmap measure(1, 1);
    measure.GetCanvas()->GetFont()->Assign(*font);
    // A path in the message came from the system as UTF-8: it shows as the characters it names.
    const AnsiString wrapped =
        WrapText(measure.GetCanvas(), SystemTextToCp1252(text), maxWidth, DT_WORDBREAK | DT_EDITCONTROL);
    TRect r{0, 0, maxWidth, 0};
    ::DrawText(measure.GetCanvas(), wrapped, r, DT_CALCRECT | DT_NOPREFIX);
    size = TSize{r.Width(), r.Height()};
    return wrapped;
}

namespace {

TForm* NewDialogForm(const AnsiString& caption) {
    auto* form = new TForm(Application);
    form->SetCaption(caption);
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(TBorderIcons{biSystemMenu});
    form->SetPosition(poScreenCenter);
    form->GetFont()->SetName("Tahoma");
    // A negative height is the character height in pixels. The font has to be set here, before
    // callers measure text with it.
    form->GetFont()->SetHeight(-11);
    // Closing hides the form rather than freeing it, so the caller's unique_ptr stays valid and
    // controls can still be read after ShowModal.
    form->SetOnClose([](TObject*, TCloseAction& a) { a = caHide; });
    return form;
}

TButton* AddButton(TForm* form, const AnsiString& caption, TModalResult result, TRect bounds) {
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetBoundsRect(bounds);
    b->SetCaption(caption);
    b->SetModalResult(result);
    return b;
}

}  // namespace

// Indexes without a range check, so button must be a real TMsgDlgBtn value.
AnsiString MsgDlgButtonCaption(TMsgDlgBtn button) {
    static const char* const captions[] = {"&Yes",    "&No",  "OK",         "Cancel",      "&Abort", "&Retry",
                                           "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help"};
    return captions[button];
}

// Help maps to mrNone, which does not end a modal loop, so pressing it leaves the dialog open.
TModalResult MsgDlgButtonResult(TMsgDlgBtn button) {
    static const TModalResult results[] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                           mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone};
    return results[button];
}

AnsiString MsgDlgCaption(TMsgDlgType type) {
    switch (type) {
        case mtWarning: return "Warning";
        case mtError: return "Error";
        case mtInformation: return "Information";
        case mtConfirmation: return "Confirm";
        default: return Application ? Application->GetTitle() : AnsiString();
    }
}

// Returns the form unshown, and the caller must free it. Until the release at the end, the
// unique_ptr frees it if a step throws.
TForm* CreateMessageDialog(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
    std::unique_ptr<TForm> form(NewDialogForm(MsgDlgCaption(DlgType)));
    // Lets the form's OnKeyDown handler below see Escape before the focused button does.
    form->SetKeyPreview(true);
    const int32_t margin = 8, spacing = 10, buttonWidth = 75, buttonHeight = 25, buttonGap = 8;
    // Zero means no icon: the text then starts at the margin instead of at 8 + 32 + 10 = 50.
    int32_t iconId = 0;
    switch (DlgType) {
        case mtWarning: iconId = IDI_EXCLAMATION; break;
        case mtError: iconId = IDI_HAND; break;
        case mtInformation: iconId = IDI_ASTERISK; break;
        case mtConfirmation: iconId = IDI_QUESTION; break;
        default: break;
    }
    int32_t textLeft = margin;
    if (iconId) {
        auto* icon = new TDialogIcon(form.get(), form.get(), iconId);
        icon->SetName("Image");
        icon->SetBounds(margin, margin, 32, 32);
        textLeft = margin + 32 + spacing;
    }
    TSize text;
    const AnsiString wrapped = WrapMessageText(form->GetFont(), Msg, GetScreenRect().Width() / 2, text);
    auto* label = new TLabel(form.get());
    label->SetName("Message");
    label->SetParent(form.get());
    // Shows ampersands literally, matching the DT_NOPREFIX used when the text was measured.
    label->SetShowAccelChar(false);
    label->SetWordWrap(true);
    label->SetCaption(wrapped);
    // Text shorter than the icon is centred beside it: a height of 13 gives 8 + (32 - 13) / 2 =
    // 17. Taller text starts at the margin.
    label->SetBounds(textLeft, margin + (iconId && text.cy < 32 ? (32 - text.cy) / 2 : 0), text.cx + 2, text.cy);

    std::vector<TMsgDlgBtn> kinds;
    // Walking the enum fixes the left-to-right button order, whatever order the caller built the
    // set in.
    for (int b = mbYes; b <= mbHelp; ++b)
        if (Buttons.Contains(static_cast<TMsgDlgBtn>(b))) kinds.push_back(static_cast<TMsgDlgBtn>(b));
    auto count = static_cast<int32_t>(kinds.size());
    // Three buttons take 3 * 75 + 2 * 8 = 241 pixels; std::max keeps the gap count from going
    // negative when there are none.
    int32_t buttonsWidth = count * buttonWidth + std::max(0, count - 1) * buttonGap;
    int32_t contentHeight = std::max(text.cy, iconId ? 32 : 0);
    int32_t clientWidth = std::max(textLeft + text.cx + margin, buttonsWidth + 2 * margin);
    int32_t top = margin + contentHeight + 2 * margin;
    TMsgDlgBtn defaultKind = Buttons.Contains(mbOK)    ? mbOK
                             : Buttons.Contains(mbYes) ? mbYes
                                                       : (kinds.empty() ? mbOK : kinds[0]);
    // A lone OK button becomes both default and cancel. With Yes and No, Escape presses No. With
    // Abort, Retry and Ignore, the mbOK fallback matches no button and the key handler below takes
    // over.
    TMsgDlgBtn cancelKind = Buttons.Contains(mbCancel) ? mbCancel : Buttons.Contains(mbNo) ? mbNo : mbOK;
    int32_t x = (clientWidth - buttonsWidth) / 2;
    for (TMsgDlgBtn kind : kinds) {
        TButton* b = AddButton(form.get(), MsgDlgButtonCaption(kind), MsgDlgButtonResult(kind),
                               Bounds(x, top, buttonWidth, buttonHeight));
        b->SetName(kButtonNames[kind]);
        b->SetDefault(kind == defaultKind);
        b->SetCancel(kind == cancelKind);
        if (kind == defaultKind) form->SetActiveControl(b);
        x += buttonWidth + buttonGap;
    }
    // Escape answers Cancel even when no button carries it.
    bool hasCancel = Buttons.Contains(cancelKind);
    // The handler is stored in the form itself, so it captures a plain pointer, which stays good
    // after the unique_ptr releases the form.
    TForm* raw = form.get();
    form->SetOnKeyDown([raw, hasCancel](TObject*, uint16_t& key, TShiftState) {
        if (key == VK_ESCAPE && !hasCancel) {
            raw->SetModalResult(mrCancel);
            // Zeroing the key marks it as handled.
            key = 0;
        }
    });
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(top + (count ? buttonHeight + margin : 0));
    return form.release();
}

// The help context is ignored. A negative coordinate means not given: with both negative the form
// stays centred, with one given the other axis keeps the form's current position.
TModalResult MessageDlgPos(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t, int32_t X,
                           int32_t Y) {
    std::unique_ptr<TForm> form(CreateMessageDialog(Msg, DlgType, Buttons));
    if (X >= 0) form->SetLeft(X);
    if (Y >= 0) form->SetTop(Y);
    if (X >= 0 || Y >= 0) form->SetPosition(poDesigned);
    return form->ShowModal();
}

TModalResult MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx) {
    return MessageDlgPos(Msg, DlgType, Buttons, HelpCtx, -1, -1);
}

// Value is written only when OK ends the dialog; on any other result it is untouched and the
// function returns false.
bool InputQuery(const AnsiString& ACaption, const AnsiString& APrompt, AnsiString& Value) {
    std::unique_ptr<TForm> form(NewDialogForm(ACaption));
    const int32_t margin = 8;
    TSize prompt = MeasureText(form->GetFont(), APrompt, 400, DT_SINGLELINE);
    // A prompt 300 wide gives 316; short prompts get the minimum of 240.
    int32_t width = std::max(prompt.cx + 2 * margin, 240);
    auto* label = new TLabel(form.get());
    label->SetName("Prompt");
    label->SetParent(form.get());
    label->SetCaption(APrompt);
    label->SetBounds(margin, margin, prompt.cx + 2, prompt.cy);
    auto* edit = new TEdit(form.get());
    edit->SetName("Edit");
    edit->SetParent(form.get());
    edit->SetBounds(margin, margin + prompt.cy + 4, width - 2 * margin, 21);
    edit->SetMaxLength(255);
    edit->SetText(Value);
    edit->SelectAll();
    // An accelerator in the prompt moves the focus to the edit box.
    label->SetFocusControl(edit);
    int32_t top = edit->GetTop() + edit->GetHeight() + 12;
    // The pair is centred with a gap of 8: at width 240, OK spans 41 to 116 and Cancel 124 to 199.
    TButton* ok = AddButton(form.get(), "OK", mrOk, Bounds(width / 2 - 79, top, 75, 25));
    ok->SetName("OK");
    ok->SetDefault(true);
    TButton* cancel = AddButton(form.get(), "Cancel", mrCancel, Bounds(width / 2 + 4, top, 75, 25));
    cancel->SetName("Cancel");
    cancel->SetCancel(true);
    form->SetActiveControl(edit);
    form->SetClientWidth(width);
    form->SetClientHeight(top + 25 + margin);
    if (form->ShowModal() != mrOk) return false;
    Value = edit->GetText();
    return true;
}

// Cancelling returns ADefault, because InputQuery then leaves value alone; callers cannot tell
// that from accepting the default unchanged.
AnsiString InputBox(const AnsiString& ACaption, const AnsiString& APrompt, const AnsiString& ADefault) {
    AnsiString value = ADefault;
    InputQuery(ACaption, APrompt, value);
    return value;
}

// Splits app at its first '#': "Paint#Version 2" gives the title "About Paint" and the first line
// "Version 2". Without a '#', app serves as both. The window handle is ignored and the result is
// always true.
bool ShellAbout(HWND, const AnsiString& app, const AnsiString& other, TIcon* icon) {
    size_t hash = app.find('#');
    AnsiString title = hash == AnsiString::npos ? app : app.substr(0, hash);
    AnsiString name = hash == AnsiString::npos ? app : app.substr(hash + 1);
    std::unique_ptr<TForm> form(NewDialogForm("About " + title));
    const int32_t margin = 12;
    TDialogIcon* image =
        icon ? new TDialogIcon(form.get(), form.get(), icon) : new TDialogIcon(form.get(), form.get(), IDI_APPLICATION);
    image->SetBounds(margin, margin, 32, 32);
    TOSVersionInfo os = GetOSVersionInfo();
    TProcessorInfo cpu = GetProcessorInfo();
    TMemoryStatus memory;
    GlobalMemoryStatusEx(memory);
    AnsiString system = os.Distribution + "\r\n" + os.SystemName + " " + os.Release + ", " + cpu.Name +
                        "\r\nPhysical memory available: " + IntToStr(static_cast<int64_t>(memory.AvailPhys / 1024)) +
                        " KB";
    AnsiString lines[] = {name, other, system};
    int32_t left = margin + 32 + margin, top = margin, width = 0;
    for (const AnsiString& line : lines) {
        // An empty line takes no label and no vertical space.
        if (line.empty()) continue;
        TSize size = MeasureText(form->GetFont(), line, 360, DT_WORDBREAK | DT_NOPREFIX);
        auto* label = new TLabel(form.get());
        label->SetParent(form.get());
        label->SetShowAccelChar(false);
        label->SetWordWrap(true);
        label->SetCaption(line);
        label->SetBounds(left, top, size.cx + 2, size.cy);
        top += size.cy + 8;
        width = std::max(width, size.cx + 2);
    }
    int32_t clientWidth = std::max(left + width + margin, 260);
    // Right-aligned, and never above 52 (12 + 32 + 8), so it stays below the icon even when the
    // text is short.
    TButton* ok = AddButton(form.get(), "OK", mrOk, Bounds(clientWidth - 75 - margin, std::max(top, 52), 75, 25));
    ok->SetName("OK");
    ok->SetDefault(true);
    // The single button answers both Enter and Escape.
    ok->SetCancel(true);
    form->SetActiveControl(ok);
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(ok->GetTop() + 25 + margin);
    form->ShowModal();
    return true;
}
