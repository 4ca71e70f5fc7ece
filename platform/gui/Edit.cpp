// TEdit.
#include <algorithm>
#include <cctype>

#include "platform/gfx/Gdi.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/PropInfo.h"

namespace {
// Pixels kept free left and right of the text. Paint, PositionAt and UpdateCaret must use the same
// value, or clicks, caret and letters no longer line up.
constexpr int32_t kMargin = 2;
}

TEdit::TEdit(TComponent* AOwner) : TCustomControl(AOwner) {
    FWidth = 121;
    FHeight = 21;
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    FCursor = crIBeam;
    // MouseMove extends the selection only while the mouse is captured, which csCaptureMouse
    // provides for. csOpaque fits Paint, which fills the whole client area itself.
    FControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csOpaque};
}

void TEdit::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TEdit> d(table);
    d.Bool("AutoSelect", &TEdit::GetAutoSelect, &TEdit::SetAutoSelect).Default(true);
    d.Enum("CharCase", &TEdit::GetCharCase, &TEdit::SetCharCase, {"ecNormal", "ecUpperCase", "ecLowerCase"})
        .Default(ecNormal);
    d.Integer("MaxLength", &TEdit::GetMaxLength, &TEdit::SetMaxLength).Default(0);
    d.Char("PasswordChar", &TEdit::GetPasswordChar, &TEdit::SetPasswordChar).Default(0);
    d.Bool("ReadOnly", &TEdit::GetReadOnly, &TEdit::SetReadOnly).Default(false);
    d.String("Text", &TEdit::GetText, &TEdit::SetText);
}

void TEdit::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TEdit::SetPasswordChar(char value) {
    FPasswordChar = value;
    Invalidate();
}

// A negative limit becomes 0, which ReplaceSelection takes as no limit. Text already longer than
// the new limit is not shortened here.
void TEdit::SetMaxLength(int32_t value) { FMaxLength = std::max(0, value); }

// Converts the present text at once; later insertions are converted in ReplaceSelection. Going
// back to ecNormal leaves the text as it is, since the earlier case is not kept. The casts to
// unsigned char are needed because toupper and tolower are undefined for negative values.
void TEdit::SetCharCase(TEditCharCase value) {
    FCharCase = value;
    if (value == ecNormal) return;
    AnsiString t = FText;
    for (char& c : t)
        c = static_cast<char>(value == ecUpperCase ? std::toupper(static_cast<unsigned char>(c))
                                                   : std::tolower(static_cast<unsigned char>(c)));
    SetText(t);
}

// Repeats the password character once per char of FText, so a position in the text is also a
// position in the shown string. The measuring and the selection drawing depend on this.
AnsiString TEdit::Shown() const { return FPasswordChar ? AnsiString(FText.size(), FPasswordChar) : FText; }

// Measures the first chars characters as shown, on the canvas of a throwaway 1x1 bitmap, so it can
// be used outside painting. A negative count gives the width of an empty string, and substr cuts a
// count past the end.
int32_t TEdit::TextWidth(int32_t chars) {
    TBitmap measure(1, 1);
    measure.GetCanvas()->GetFont()->Assign(*FFont);
    return measure.GetCanvas()->TextWidth(Shown().substr(0, static_cast<size_t>(std::max(0, chars))));
}

// Finds the gap between characters nearest to a client x by comparing with the middle of each
// character. With characters 10 pixels wide and no scrolling, x = 16 gives target 14: not below 5,
// but below 15, so the answer is 1. Past the last middle it is the text length.
int32_t TEdit::PositionAt(int32_t x) {
    int32_t n = static_cast<int32_t>(FText.size());
    int32_t target = x - kMargin + FScroll;
    for (int32_t i = 0; i < n; ++i) {
        int32_t mid = (TextWidth(i) + TextWidth(i + 1)) / 2;
        if (target < mid) return i;
    }
    return n;
}

void TEdit::UpdateCaret() {
    if (!FHandle || !Focused()) return;
    // The caret is the end of the selection away from the anchor. With FSelStart 2 and FSelLength
    // 3, an anchor at 2 puts it at 5 and an anchor at 5 puts it at 2.
    int32_t caretPos = FSelStart + (FAnchor == FSelStart ? FSelLength : 0);
    int32_t x = TextWidth(caretPos);
    int32_t visible = GetClientWidth() - 2 * kMargin;
    // Scrolls just far enough to show the caret. With 100 visible pixels and the caret at 130,
    // FScroll becomes 30; a later move to 10 brings it down to 10.
    if (x - FScroll > visible) FScroll = x - visible;
    if (x < FScroll) FScroll = x;
    SetCaretPos(kMargin + x - FScroll, 1);
    Invalidate();
}

// Clamps pos, so callers may pass one step before the start or past the end. Without extend the
// anchor follows and the selection collapses; with extend it stays, so anchor 5 and pos 2 select 3
// characters from 2.
void TEdit::MoveCaret(int32_t pos, bool extend) {
    pos = std::clamp<int32_t>(pos, 0, static_cast<int32_t>(FText.size()));
    if (!extend) FAnchor = pos;
    FSelStart = std::min(FAnchor, pos);
    FSelLength = std::abs(pos - FAnchor);
    UpdateCaret();
}

void TEdit::SetSelStart(int32_t value) { MoveCaret(value, false); }

void TEdit::SetSelLength(int32_t value) {
    // Anchoring at the start makes the selection grow to the right; MoveCaret cuts it at the end
    // of the text.
    FAnchor = FSelStart;
    MoveCaret(FSelStart + std::max(0, value), true);
}

AnsiString TEdit::GetSelText() const {
    return FText.substr(static_cast<size_t>(FSelStart), static_cast<size_t>(FSelLength));
}

void TEdit::SelectAll() {
    FAnchor = 0;
    MoveCaret(static_cast<int32_t>(FText.size()), true);
}

// Typing, deleting, cutting and pasting all end here; an empty text just deletes the selection.
// FReadOnly is not looked at, so handlers of user input must check it first.
void TEdit::ReplaceSelection(const AnsiString& text) {
    AnsiString insert = text;
    if (FCharCase != ecNormal) {
        for (char& c : insert)
            c = static_cast<char>(FCharCase == ecUpperCase ? std::toupper(static_cast<unsigned char>(c))
                                                           : std::tolower(static_cast<unsigned char>(c)));
    }
    AnsiString t = FText;
    t.erase(static_cast<size_t>(FSelStart), static_cast<size_t>(FSelLength));
    if (FMaxLength > 0) {
        // The room is counted after the selection is gone: limit 10 with 8 characters left takes
        // 2, so "abc" goes in as "ab". The comparison keeps the unsigned subtraction from wrapping
        // when the text is already over the limit.
        size_t room = t.size() >= static_cast<size_t>(FMaxLength) ? 0 : FMaxLength - t.size();
        if (insert.size() > room) insert.resize(room);
    }
    t.insert(static_cast<size_t>(FSelStart), insert);
    int32_t caret = FSelStart + static_cast<int32_t>(insert.size());
    FText = t;
    if (FHandle) ::SetWindowText(FHandle, t);
    FModified = true;
    // Leaves an empty selection right behind the inserted text. Change comes last, so OnChange
    // sees the new text and caret.
    FAnchor = caret;
    FSelStart = caret;
    FSelLength = 0;
    UpdateCaret();
    Invalidate();
    Change();
}

void TEdit::SetSelText(const AnsiString& value) { ReplaceSelection(value); }

void TEdit::CopyToClipboard() {
    // Masked text is not copied, and an empty selection leaves the clipboard as it was.
    if (!FPasswordChar && FSelLength > 0) Clipboard()->SetAsText(GetSelText());
}

void TEdit::CutToClipboard() {
    // CopyToClipboard does nothing for masked text, so going on would delete the selection without
    // having copied it.
    if (FReadOnly || FPasswordChar) return;
    CopyToClipboard();
    ReplaceSelection(AnsiString());
}

void TEdit::PasteFromClipboard() {
    if (FReadOnly) return;
    AnsiString t = Clipboard()->GetAsText();
    // One line only.
    if (auto cut = t.find_first_of("\r\n"); cut != AnsiString::npos) t.resize(cut);
    ReplaceSelection(t);
}

void TEdit::Change() {
    if (FOnChange) FOnChange(this);
}

void TEdit::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        // Claims the arrow keys and characters for the edit, so arrows move the caret and not the
        // focus. Tab is not claimed.
        case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
        case WM_SETFOCUS:
            TCustomControl::WndProc(Message);
            CreateCaret(FHandle, nullptr, 1, std::max(GetClientHeight() - 2, 1));
            ShowCaret(FHandle);
            // A negative key state means the left button is down, so the focus came from a click.
            // Selecting everything is skipped then, as MouseDown is about to place the caret.
            if (FAutoSelect && !(GetKeyState(VK_LBUTTON) < 0))
                SelectAll();
            else
                UpdateCaret();
            return;
        case WM_KILLFOCUS:
            DestroyCaret();
            // Paint draws the selection only while focused, so losing the focus needs a repaint.
            Invalidate();
            TCustomControl::WndProc(Message);
            return;
        case CM_TEXTCHANGED:
            // The new text may be shorter. A start left beyond its end would make substr throw in
            // GetSelText.
            FSelStart = std::min<int32_t>(FSelStart, static_cast<int32_t>(FText.size()));
            FSelLength = 0;
            FAnchor = FSelStart;
            FScroll = 0;
            Invalidate();
            Change();
            return;
        case WM_LBUTTONDBLCLK:
            TCustomControl::WndProc(Message);
            SelectAll();
            return;
        default: break;
    }
    TCustomControl::WndProc(Message);
}

void TEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    // The base class gets Key by reference first, so a change made there decides what the switch
    // sees.
    TCustomControl::KeyDown(Key, Shift);
    bool extend = Shift.Contains(ssShift);
    int32_t caret = FSelStart + (FAnchor == FSelStart ? FSelLength : 0);
    switch (Key) {
        case VK_LEFT: MoveCaret(caret - 1, extend); break;
        case VK_RIGHT: MoveCaret(caret + 1, extend); break;
        case VK_HOME: MoveCaret(0, extend); break;
        case VK_END: MoveCaret(static_cast<int32_t>(FText.size()), extend); break;
        case VK_DELETE:
            if (FReadOnly) break;
            // With nothing selected, Delete takes the character after the caret by selecting it
            // first. At the end of the text there is none to take.
            if (FSelLength == 0 && FSelStart < static_cast<int32_t>(FText.size())) FSelLength = 1;
            if (Shift.Contains(ssShift))
                CutToClipboard();
            else
                ReplaceSelection(AnsiString());
            break;
        case VK_INSERT:
            if (Shift.Contains(ssCtrl))
                CopyToClipboard();
            else if (Shift.Contains(ssShift))
                PasteFromClipboard();
            break;
        default: return;
    }
}

void TEdit::KeyPress(char& Key) {
    TCustomControl::KeyPress(Key);
    auto ch = static_cast<uint8_t>(Key);
    switch (ch) {
        // Zero means the base class call above has used up the key.
        case 0: return;
        case 1: SelectAll(); return;            // Ctrl+A
        case 3: CopyToClipboard(); return;      // Ctrl+C
        case 22: PasteFromClipboard(); return;  // Ctrl+V
        case 24: CutToClipboard(); return;      // Ctrl+X
        case 8:
            if (FReadOnly) return;
            // Backspace without a selection widens it one character to the left, and
            // ReplaceSelection then removes that.
            if (FSelLength == 0 && FSelStart > 0) {
                --FSelStart;
                FSelLength = 1;
            }
            ReplaceSelection(AnsiString());
            return;
        default:
            // Other control characters, such as Enter, Tab and Escape, are not inserted. As ch is
            // unsigned, bytes from 128 up count as text.
            if (ch < 32 || FReadOnly) return;
            ReplaceSelection(AnsiString(1, Key));
            return;
    }
}

void TEdit::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft) {
        // The focus comes first because gaining it may select the whole text or move the caret;
        // the clicked position set afterwards must win.
        if (!Focused() && CanFocus()) SetFocus();
        MoveCaret(PositionAt(X), Shift.Contains(ssShift));
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TEdit::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (Shift.Contains(ssLeft) && GetMouseCapture()) MoveCaret(PositionAt(X), true);
    TCustomControl::MouseMove(Shift, X, Y);
}

void TEdit::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    c->FillSolid(r, GetEnabled() ? FColor : clBtnFace);
    AnsiString shown = Shown();
    c->SetBkMode(TRANSPARENT);
    c->SetTextColor(ColorToRGB(GetEnabled() ? FFont->GetColor() : clGrayText));
    TRect textRect{kMargin, 0, r.Right - kMargin, r.Bottom};
    // Keeps scrolled text out of the margins; the background was filled before this so that it
    // covers them too.
    c->IntersectClipRect(textRect);
    int32_t x = kMargin - FScroll;
    // "Wg" has a tall letter and one with a descender, so the line height does not depend on the
    // text. A control lower than the line starts at 0.
    int32_t y = std::max(0, (r.Height() - c->TextHeight("Wg")) / 2);
    c->TextOut(x, y, shown);
    // The selected part is painted over the plain text. Both edges are measured from the start of
    // the text, so they match the caret positions.
    if (Focused() && FSelLength > 0) {
        int32_t a = x + TextWidth(FSelStart), b = x + TextWidth(FSelStart + FSelLength);
        TRect sel{a, y, b, y + c->TextHeight("Wg")};
        c->FillSolid(sel, clHighlight);
        c->SetTextColor(ColorToRGB(clHighlightText));
        c->TextOut(a, y, shown.substr(static_cast<size_t>(FSelStart), static_cast<size_t>(FSelLength)));
    }
}
