// The edit engine driven by headless keys and mouse: typing limits, CR LF units, undo, the edit
// messages, the shared insert mode, selection extension, words, drag-moving and the context menu.
#include <gtest/gtest.h>

#include "platform/gui/Clipboard.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Windows.h"
#include "ui/controls/ELMBaseEdit.h"
#include "ui/controls/tests/ELMEditFixture.h"

namespace {

// Drives the edit control through injected keys, mouse events and window messages, then compares
// the outcome with a one-string picture from Show, where "|" marks the caret and brackets enclose
// a selection. Character positions count from 1, so caret 3 in "abcde" stands between b and c,
// whereas the EM_ messages count from 0. The constructor gives every test an empty edit that
// already has the focus, which Type and Press rely on. Tests about focus or shared state add a
// second edit below it.
class ELMBaseEdit : public ELMEditTest {
protected:
    ELMBaseEdit() {
        E = NewEdit(20, 30);
        Focus(E);
    }
    TELMBaseEdit* NewEdit(int32_t x, int32_t y) { return Add<TELMBaseEdit>(x, y); }
    TPoint CharPoint(int32_t pos) {  // screen point at the left edge of a character position
        return E->ClientToScreen(TPoint{E->PixelOfChar(pos), E->GetHeight() / 2});
    }
    TELMBaseEdit* E;
};

}  // namespace

// The limit counts the resulting text, so a full edit refuses an insertion but still accepts an
// overwrite, which leaves the length at 5.
TEST_F(ELMBaseEdit, MaxLengthInInsertAndOverwriteMode) {
    E->SetMaxLength(5);
    E->SetText("abcde");
    int changes = 0;
    // Attached after SetText, so the counter sees the effect of typing alone.
    E->SetOnChange([&](TObject*) { ++changes; });
    E->SetCaretPos(3);
    Type("x");
    EXPECT_EQ(Show(E), "ab|cde");
    // A refused key must leave no trace: no modified flag, no undo step and no change event.
    EXPECT_FALSE(E->GetModified());
    EXPECT_FALSE(E->CanUndo());
    EXPECT_EQ(changes, 0);

    Press(VK_INSERT);  // overwrite
    Type("x");
    EXPECT_EQ(Show(E), "abx|de");
    EXPECT_EQ(changes, 1);
    Type("yzw");  // the last one lands past the end and would make six characters
    EXPECT_EQ(Show(E), "abxyz|");
}

TEST_F(ELMBaseEdit, RefusedPasteKeepsTextAndSelection) {
    E->SetMaxLength(5);
    E->SetText("abcde");
    E->Select(2, 2);
    // Replacing two selected characters by four would give 5 - 2 + 4 = 7. The paste is refused as
    // a whole, not cut to fit, and the selection survives.
    Clipboard()->SetAsText("1234");
    Press('V', false, true);
    EXPECT_EQ(Show(E), "a[bc]de");
    EXPECT_FALSE(E->GetModified());
    // Now 5 - 2 + 2 = 5 just fits, so the same selection is replaced.
    Clipboard()->SetAsText("12");
    E->Perform(WM_PASTE);
    EXPECT_EQ(Show(E), "a12|de");
}

TEST_F(ELMBaseEdit, CrLfIsOneUnit) {
    struct Case {
        int32_t caret;
        uint16_t key;
        const char* after;
    } cases[] = {
        {4, VK_BACK, "a|b"},      {2, VK_DELETE, "a|b"},   {4, VK_LEFT, "a|\r\nb"},
        {2, VK_RIGHT, "a\r\n|b"}, {5, VK_HOME, "a\r\n|b"}, {1, VK_END, "a|\r\nb"},
    };
    // In "a\r\nb" the CR is position 2, the LF 3 and b 4, so the caret may rest at 2 or 4 but not
    // between the pair at 3. Backspace from 4 and Delete from 2 both remove two characters, and
    // the arrows step over both.
    for (const Case& c : cases) {
        E->SetText("a\r\nb");
        E->SetCaretPos(c.caret);
        Press(c.key);
        EXPECT_EQ(Show(E), c.after) << c.caret << " " << c.key;
    }
}

TEST_F(ELMBaseEdit, TextAgainstMaxLength) {
    E->SetMaxLength(3);
    E->SetText("abcdef");
    EXPECT_EQ(E->GetText(), "abc");
    // Zero means no limit. Lowering the limit afterwards affects later input and does not cut the
    // text already there.
    E->SetMaxLength(0);
    E->SetText("abcdef");
    E->SetMaxLength(2);
    EXPECT_EQ(E->GetText(), "abcdef");
    EXPECT_EQ(E->Perform(EM_GETLIMITTEXT), 2);
}

TEST_F(ELMBaseEdit, OneUndoPerTypedCharacter) {
    E->SetText("xy");
    E->SetCaretPos(2);
    Type("abc");
    EXPECT_EQ(Show(E), "xabc|y");
    for (const char* expected : {"xab|y", "xa|y", "x|y"}) {
        EXPECT_TRUE(E->CanUndo());
        E->Perform(EM_UNDO);
        EXPECT_EQ(Show(E), expected);
    }
    EXPECT_FALSE(E->CanUndo());
    // With nothing left to undo the message reports 0.
    EXPECT_EQ(E->Perform(EM_UNDO), 0);

    // Undoing a replaced selection brings the selection back; an overwritten character returns.
    E->Select(1, 2);
    // Typing over a selection is one undo step: "xy" becomes "Q", and a single Undo restores both
    // the text and the selection.
    Type("Q");
    E->Undo();
    EXPECT_EQ(Show(E), "[xy]");
    Press(VK_INSERT);
    E->SetCaretPos(1);
    Type("Z");
    EXPECT_EQ(E->GetText(), "Zy");
    E->Undo();
    EXPECT_EQ(Show(E), "|xy");
}

TEST_F(ELMBaseEdit, EditMessages) {
    E->SetText("hello");
    // Offsets in this message start at 0, and an end of -1 stands for the end of the text.
    E->Perform(EM_SETSEL, 0, -1);
    EXPECT_EQ(Show(E), "[hello]");
    // Starting at 9 proves that the message writes both values, since a start of 0 could otherwise
    // pass by accident.
    uint32_t start = 9, end = 9;
    // The range comes back twice: through the two pointers, and packed with the start in the low
    // word and the end in the high word.
    LRESULT packed = E->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(packed)), 0);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(packed)), 5);
    E->Perform(EM_SETSEL, 1, 3);
    EXPECT_EQ(Show(E), "h[el]lo");
    // A start of -1 removes the selection.
    E->Perform(EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(E->GetSelLength(), 0);
    EXPECT_EQ(E->Perform(EM_GETLINECOUNT), 1);
    EXPECT_EQ(E->Perform(WM_GETTEXTLENGTH), 5);

    E->Perform(EM_SETSEL, 1, 3);
    // The first parameter says whether the replacement can be undone.
    E->Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>("EL"));
    EXPECT_EQ(E->GetText(), "hELlo");
    EXPECT_EQ(E->Perform(EM_CANUNDO), 1);
    // A replacement that cannot be undone also discards the earlier undo step, because that step
    // no longer matches the text. The caret stood behind "EL", hence "hEL!lo" below.
    E->Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("!"));
    EXPECT_EQ(E->Perform(EM_CANUNDO), 0);

    EXPECT_EQ(E->Perform(EM_SETREADONLY, 1), 1);
    Type("z");
    // Read-only blocks this message here as well as typed keys.
    E->Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>("z"));
    EXPECT_EQ(E->GetText(), "hEL!lo");
    char buffer[4];
    // Four bytes hold three characters and the terminating zero; the result counts the characters
    // without the zero.
    EXPECT_EQ(E->Perform(WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_STREQ(buffer, "hEL");
}

TEST_F(ELMBaseEdit, InsertModeIsSharedByEveryEdit) {
    TELMBaseEdit* other = NewEdit(20, 80);
    other->SetText("abc");
    // Insert pressed in one edit switches the mode for both: X then overwrites the a in the other
    // edit. The second press, made there, brings insertion back for E.
    Press(VK_INSERT);  // in E
    other->SetFocus();
    Application->ProcessMessages();
    other->SetCaretPos(1);
    Type("X");
    EXPECT_EQ(other->GetText(), "Xbc");
    Press(VK_INSERT);
    E->SetFocus();
    E->SetText("abc");
    Type("Y");
    EXPECT_EQ(E->GetText(), "Yabc");
}

TEST_F(ELMBaseEdit, SelectionExtensionWithShift) {
    // Anchor and length before, caret before and the key, then the selection.
    struct Case {
        int32_t a, l, p;
        uint16_t key;
        const char* after;
    } cases[] = {
        {4, 0, 4, VK_LEFT, "ab[c]defgh"},   // no selection: grows towards the move
        {4, 2, 4, VK_LEFT, "ab[cde]fgh"},   // caret on the anchor moves left: grows
        {4, 2, 6, VK_HOME, "[abc]defgh"},   // from the far end to before the anchor: flips
        {4, 2, 4, VK_END, "abcde[fgh]"},    // from the anchor past the end: the old end anchors
        {4, 3, 4, VK_RIGHT, "abcd[ef]gh"},  // inside, moving right: the front shrinks
        {4, 3, 7, VK_LEFT, "abc[de]fgh"},   // inside, moving left: the back shrinks
    };
    for (const Case& c : cases) {
        E->SetText("abcdefgh");
        E->SetCaretPos(c.p);
        // Select must leave the caret where it was put, because the caret tells which end moves.
        // With "de" selected and the caret behind it at 6, Home keeps 4 fixed and selects 1 to 3.
        // With the caret at 4, End keeps the old end 6 fixed and selects "fgh".
        E->Select(c.a, c.l);
        Press(c.key, true);
        EXPECT_EQ(Show(E), c.after) << c.a << "," << c.l << "," << c.p;
    }
    Press(VK_LEFT);  // without Shift every move drops the selection
    EXPECT_EQ(E->GetSelLength(), 0);
}

TEST_F(ELMBaseEdit, WordsByKeysAndDoubleClick) {
    E->SetText("one two  three");
    E->SetCaretPos(6);
    // Caret and mouse point are both at 6, inside "two", and the word is selected without the
    // blanks around it.
    E->Perform(WM_LBUTTONDBLCLK, 0, PointToLParam(TPoint{E->PixelOfChar(6), 5}));
    EXPECT_EQ(Show(E), "one [two]  three");
    E->SetCaretPos(1);
    // Ctrl+Right goes to the start of the next word, from 1 to 5 and then to 10, passing both
    // blanks at once. Ctrl+Left returns to 5.
    Press(VK_RIGHT, false, true);
    EXPECT_EQ(Show(E), "one |two  three");
    Press(VK_RIGHT, false, true);
    EXPECT_EQ(Show(E), "one two  |three");
    Press(VK_LEFT, false, true);
    EXPECT_EQ(Show(E), "one |two  three");
}

TEST_F(ELMBaseEdit, ClickPlacesTheCaretByCharacterHalves) {
    E->SetText("WWWW");
    const int32_t left = E->PixelOfChar(2), right = E->PixelOfChar(3);
    // Subtracting the halved width puts the odd pixel of an uneven width on the left side. With
    // edges 10 and 21 the middle is 16, so 16 gives position 2 and 17 gives position 3.
    const int32_t middle = right - (right - left) / 2;  // at or left of the middle: before the character
    for (auto [x, pos] :
         {std::pair{left + 1, 2}, std::pair{middle, 2}, std::pair{middle + 1, 3}, std::pair{right - 1, 3}}) {
        InjectClick(E->ClientToScreen(TPoint{x, 10}));
        Advance(1000);  // no double click
        EXPECT_EQ(E->GetCaretPos(), pos) << x;
    }
}

TEST_F(ELMBaseEdit, DraggingTheSelectionMovesIt) {
    E->SetText("hello world");
    E->Select(1, 5);
    // A press inside the selection begins a move and not a new selection. "hello" is taken from
    // the front, dropped at the end position 12, and stays selected.
    InjectMouseButton(CharPoint(3), ibLeft, true);
    InjectMouseMove(CharPoint(12));
    InjectMouseButton(CharPoint(12), ibLeft, false);
    Application->ProcessMessages();
    EXPECT_EQ(Show(E), " world[hello]");

    // A drop inside the selection only drops the selection.
    InjectMouseButton(CharPoint(9), ibLeft, true);
    InjectMouseButton(CharPoint(10), ibLeft, false);
    Application->ProcessMessages();
    EXPECT_EQ(E->GetText(), " worldhello");
    EXPECT_EQ(E->GetSelLength(), 0);
}

TEST_F(ELMBaseEdit, MouseSelectsByDraggingOverText) {
    E->SetText("abcdef");
    // Nothing is selected here, so the press sets the anchor. Dragging from 2 to 5 selects
    // positions 2 to 4, as the end is exclusive.
    InjectMouseButton(CharPoint(2), ibLeft, true);
    InjectMouseMove(CharPoint(5));
    InjectMouseButton(CharPoint(5), ibLeft, false);
    Application->ProcessMessages();
    EXPECT_EQ(Show(E), "a[bcd]ef");
}

TEST_F(ELMBaseEdit, ContextMenuItemsFollowTheState) {
    // Builds a fresh menu on each call, since the test reads the states a menu has right after its
    // creation. The string has one character per item: "-" for a line, "1" for enabled, "0" for
    // disabled.
    auto enabled = [&] {
        std::unique_ptr<TPopupMenu> menu(E->CreateContextMenu(nullptr));
        std::string s;
        for (int i = 0; i < menu->GetItems()->GetCount(); ++i) {
            TMenuItem* item = menu->GetItems()->GetItem(i);
            s += item->IsLine() ? "-" : item->GetEnabled() ? "1" : "0";
        }
        return s;
    };
    Clipboard()->Clear();
    EXPECT_EQ(enabled(), "0-0000-0");  // Undo - Cut Copy Paste Delete - Select all
    E->SetText("abc");
    E->Select(1, 2);
    Clipboard()->SetAsText("x");
    EXPECT_EQ(enabled(), "0-1111-1");
    // Typing replaces "ab", which gives an undo step and ends the selection. Read-only then
    // disables Paste although the clipboard still holds text, while Undo and Select all stay
    // enabled.
    Type("z");
    E->SetReadOnly(true);
    EXPECT_EQ(enabled(), "1-0000-1");

    std::unique_ptr<TPopupMenu> menu(E->CreateContextMenu(nullptr));
    EXPECT_EQ(menu->GetItems()->GetItem(7)->GetCaption(), "Select all");
    menu->GetItems()->GetItem(7)->Click();
    EXPECT_EQ(Show(E), "[zc]");
}

TEST_F(ELMBaseEdit, CaretFollowsFocusAndBlinkRate) {
    // The blink time is a system-wide setting, so the edit must put the old value back when it
    // loses the focus.
    const uint32_t system = GetCaretBlinkTime();
    E->GetCaret()->SetBlinkRate(530);
    TELMBaseEdit* other = NewEdit(20, 80);
    // E already has the focus from the constructor; moving it away first makes the next call a
    // real focus change, which applies the new rate.
    other->SetFocus();
    E->SetFocus();
    Application->ProcessMessages();
    EXPECT_TRUE(E->GetCaret()->GetShown());
    EXPECT_EQ(GetCaretBlinkTime(), 530u);
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(E->GetCaret()->GetCreated());
    EXPECT_EQ(GetCaretBlinkTime(), system);
}

TEST_F(ELMBaseEdit, TypedCharactersFollowCharCaseAndOemConversion) {
    struct Case {
        TELMEditCharCase charCase;
        bool oem;
        const char* typed;
        const char* text;
    } cases[] = {
        {eccUpperCase, false, "ab\xE9", "AB\xC9"},  // é becomes É
        {eccLowerCase, false, "AB", "ab"},
        {eccNormal, true, "\xE9\x8A", "\xE9S"},  // é has an OEM form, Š only its letter
    };
    for (const Case& c : cases) {
        E->SetText("");
        E->SetCharCase(c.charCase);
        // Both settings stay on the edit between cases, so each case sets both.
        E->SetOEMConvert(c.oem);
        Type(c.typed);
        EXPECT_EQ(E->GetText(), c.text) << c.typed;
    }
}

TEST_F(ELMBaseEdit, FocusOnMouseAbove) {
    TELMBaseEdit* other = NewEdit(20, 80);
    other->SetFocusOnMouseAbove(true);
    // Moving the pointer over the edit is enough; no button is pressed, and the focus was in E
    // before.
    InjectMouseMove(other->ClientToScreen(TPoint{5, 5}));
    Application->ProcessMessages();
    EXPECT_TRUE(other->Focused());
}
