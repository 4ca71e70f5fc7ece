// Drop-down edit and list combo box: where the list opens and how high, what accepts and cancels,
// stepping through the items, the list-only style, the bound label and the auto-complete list.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/ListBox.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "ui/controls/ELMBoundLabel.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/controls/tests/ELMEditFixture.h"
#include "ui/foundation/ELMBevel.h"

namespace {

// Drives a labelled combo box with injected keys and clicks, and checks its drop-down list as a
// window of its own: where it opens, how large it is and what it leaves in the edit. The combo has
// the focus when a test starts, and Other is a second edit that can take it away. The accept and
// cancel handlers append to Events, so one string shows what happened and in which order. The
// list's window has to exist before ListRect is called, while ListShows also copes with a missing
// one.
class ELMListCombo : public ELMEditTest {
protected:
    ELMListCombo() {
        C = Add<TELMLabeledListComboBox>(20, 40, 120);
        C->SetOnDropDownAccept([this](TObject*) { Events += "accept;"; });
        C->SetOnDropDownCancel([this](TObject*) { Events += "cancel;"; });
        Other = Add<TELMCustomEdit>(20, 150);
        Focus(C);
    }
    void Fill(int n) {
        // Adds to what is already there, so a test that needs an exact number clears the items
        // first.
        for (int i = 0; i < n; ++i) C->GetItems()->Add("Item " + std::to_string(i));
    }
    TWinControl* List() { return C->GetDropDownControl(); }
    TRect ListRect() {
        TRect r;
        GetWindowRect(List()->GetHandle(), r);
        return r;
    }
    bool ListShows() { return List() && IsWindowVisible(List()->GetHandle()); }
    TPoint ButtonPoint() {
        // The button's bounds count from the combo's corner, while injected clicks need screen
        // coordinates.
        const TRect b = C->GetCustomButton(0)->GetBoundsRect();
        return C->ClientToScreen(TPoint{(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2});
    }
    void Click(TPoint p) {
        InjectClick(p);
        Advance(1000);  // never a double click
    }
    int32_t RowHeight() {
        // Measured on a one-pixel bitmap with the combo's font, so the row height is known before
        // any list has been opened.
        TBitmap scratch(1, 1);
        scratch.GetCanvas()->SetFont(*C->GetFont());
        return scratch.GetCanvas()->TextHeight("Wq");
    }
    TELMLabeledListComboBox* C;
    TELMCustomEdit* Other;
    std::string Events;
};

}  // namespace

TEST_F(ELMListCombo, ListOpensUnderTheEditOrAboveNearTheScreenBottom) {
    Fill(3);
    C->DropDown();
    ASSERT_TRUE(ListShows());
    // The list overlaps the edit by two pixels: for an edit 21 high it starts at row 19.
    const TPoint under = C->ClientToScreen(TPoint{0, C->GetHeight() - 2});
    EXPECT_EQ(ListRect().Left, under.X);
    EXPECT_EQ(ListRect().Top, under.Y);
    EXPECT_TRUE(C->Focused());  // the list never takes the focus
    InjectKeyPress(VK_ESCAPE, 27);
    Application->ProcessMessages();
    ASSERT_FALSE(C->GetDroppedDown());

    // With 80 pixels left below the form's top and the edit already 40 down, three rows do not fit
    // under it.
    Form->SetTop(GetScreenRect().Bottom - 80);
    Application->ProcessMessages();
    C->DropDown();
    const TPoint low = C->ClientToScreen(TPoint{0, C->GetHeight() - 2});
    // Here the list's bottom meets the edit's top. With that top at 500 and a height of 21, low.Y
    // is 519, and 519 - 21 + 2 gives 500 again, from which the list's height is taken off.
    EXPECT_EQ(ListRect().Top, low.Y - C->GetHeight() + 2 - ListRect().Height());
}

TEST_F(ELMListCombo, ListSizeFollowsItemsCountAndWidth) {
    const int32_t row = RowHeight();
    // The list shows the smaller of items and count, plus 4 pixels: 10 items with a count of 8
    // give 8 rows. A width of 0 means the edit's own 120. An empty list is one row plus 2 high and
    // keeps the edit's width even when 250 is asked for.
    struct Case {
        int items, count, width;
        int32_t height, listWidth;
    } cases[] = {
        {3, 8, 0, 3 * row + 4, 120},   {10, 8, 0, 8 * row + 4, 120}, {3, 2, 0, 2 * row + 4, 120},
        {3, 8, 250, 3 * row + 4, 250}, {0, 8, 250, row + 2, 120},
    };
    for (const Case& c : cases) {
        C->GetItems()->Clear();
        Fill(c.items);
        C->SetDropDownCount(c.count);
        C->SetDropDownWidth(c.width);
        C->DropDown();
        EXPECT_EQ(ListRect().Height(), c.height) << c.items << " " << c.count;
        EXPECT_EQ(ListRect().Width(), c.listWidth) << c.items << " " << c.width;
        C->CloseUp(false);
        C->DropDown();  // the cancel's skip flag swallows one request
    }
}

TEST_F(ELMListCombo, ButtonOpensAndClosesWithoutReopening) {
    Fill(3);
    Click(ButtonPoint());
    EXPECT_TRUE(C->GetDroppedDown());
    // The click that closes the list must not open it again by landing on the button. It counts as
    // a cancel, and the third click shows that the button still opens the list afterwards.
    Click(ButtonPoint());
    EXPECT_FALSE(C->GetDroppedDown());
    EXPECT_EQ(Events, "cancel;");
    Click(ButtonPoint());
    EXPECT_TRUE(C->GetDroppedDown());
}

TEST_F(ELMListCombo, WhatAcceptsAndWhatCancels) {
    Fill(3);
    // Each case opens the list, goes to the second item and then closes the list in its own way.
    // Accepting puts "Item 1" in the edit; cancelling leaves "typed" there. The event string also
    // shows that the closing is reported once.
    struct Case {
        const char* name;
        std::function<void()> close;
        const char* text;
        const char* events;
    } cases[] = {
        {"enter", [&] { InjectKeyPress(VK_RETURN, '\r'); }, "Item 1", "accept;"},
        {"escape", [&] { InjectKeyPress(VK_ESCAPE, 27); }, "typed", "cancel;"},
        {"ctrl+c", [&] { InjectKeyPress('C', 3); }, "typed", "cancel;"},
        {"focus", [&] { Other->SetFocus(); }, "typed", "cancel;"},
        {"click",
         [&] {
             Click(List()->ClientToScreen(TPoint{5, RowHeight() + 2}));
         },
         "Item 1", "accept;"},
    };
    for (const Case& c : cases) {
        // The case that moves the focus leaves it on Other, so it is brought back before the next
        // one.
        Focus(C);
        C->SetText("typed");
        Events.clear();
        // The first press just opens the list, with nothing selected. The second enters it at
        // index 0 and the third moves on to index 1.
        Press(VK_DOWN);  // opens
        ASSERT_TRUE(C->GetDroppedDown()) << c.name;
        EXPECT_EQ(C->GetListBox()->GetItemIndex(), -1) << c.name;  // "typed" is no item
        EXPECT_EQ(C->GetSelLength(), 5) << c.name;
        Press(VK_DOWN);  // goes to the list
        Press(VK_DOWN);
        EXPECT_EQ(C->GetListBox()->GetItemIndex(), 1) << c.name;
        c.close();
        Application->ProcessMessages();
        EXPECT_FALSE(C->GetDroppedDown()) << c.name;
        EXPECT_EQ(C->GetText(), c.text) << c.name;
        EXPECT_EQ(Events, c.events) << c.name;
    }
    Focus(C);
    // Comes last because the handler stays on the combo and would keep the list shut in the cases
    // above.
    C->SetOnAllowDropDown([](TObject*, bool& allow) { allow = false; });
    Press(VK_F4);
    EXPECT_FALSE(C->GetDroppedDown());
}

TEST_F(ELMListCombo, SteppingStopsAtBothEnds) {
    Fill(3);
    C->SetText("Item 0");
    Press(VK_UP);
    EXPECT_EQ(C->GetText(), "Item 0");
    C->NextItem();
    C->NextItem();
    EXPECT_EQ(C->GetText(), "Item 2");
    EXPECT_EQ(C->GetChosenIndex(), 2);
    C->NextItem();
    EXPECT_EQ(C->GetText(), "Item 2");
    Press(VK_UP);
    EXPECT_EQ(C->GetText(), "Item 1");
    // The wheel's turn sits in the high word, and a negative one steps forward like the down key.
    C->Perform(WM_MOUSEWHEEL, MAKELPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(C->GetText(), "Item 2");
    // Four steps changed the text: two by NextItem, one by the up key and one by the wheel. The
    // two tries beyond the ends report nothing.
    EXPECT_EQ(Events, "accept;accept;accept;accept;");
}

TEST_F(ELMListCombo, DropDownListStyleOpensOnAPressAndIgnoresTyping) {
    Fill(3);
    C->SetText("Item 0");
    C->SetStyle(TELMDropDownStyle::csDropDownList);
    Type("zz");
    EXPECT_EQ(C->GetText(), "Item 0");
    EXPECT_FALSE(C->GetCaret()->GetShown());
    // This point is in the text area, not on the button: in the list-only style a press there
    // opens the list as well.
    Click(C->ClientToScreen(TPoint{10, 8}));
    EXPECT_TRUE(C->GetDroppedDown());
    C->SetStyle(TELMDropDownStyle::csDropDown);
    C->CloseUp(true);
    // The text has six characters and positions count from 1, so 7 is behind the last one. Typing
    // works again now that the style is back to csDropDown.
    C->SetCaretPos(7);
    Type("!");
    EXPECT_EQ(C->GetText(), "Item 0!");
}

TEST_F(ELMListCombo, LabelInItsFourPlaces) {
    TControl* label = C->GetEditLabel();
    label->SetCaption("Topic");
    label->SetBounds(0, 0, 40, 15);
    // The edit is at 20, 40 and is 120 by 21, the label is 40 by 15 and the gap is 3. Above gives
    // a top of 40 - 15 - 3 = 22, and right gives a left of 143. With sync on, a label above takes
    // the edit's width and one at the side takes its height.
    struct Case {
        TLabelPosition position;
        bool sync;
        TRect bounds;
    } cases[] = {
        {lpAbove, false, Bounds(20, 40 - 15 - 3, 40, 15)}, {lpBelow, false, Bounds(20, 40 + 21 + 3, 40, 15)},
        {lpLeft, false, Bounds(20 - 40 - 3, 40, 40, 15)},  {lpRight, false, Bounds(20 + 120 + 3, 40, 40, 15)},
        {lpAbove, true, Bounds(20, 40 - 15 - 3, 120, 15)}, {lpRight, true, Bounds(20 + 120 + 3, 40, 40, 21)},
    };
    for (const Case& c : cases) {
        // Sync goes off before the label gets its own size back, so that the size from the case
        // before does not get in the way.
        C->SetLabelSync(false);
        label->SetBounds(0, 0, 40, 15);
        C->SetLabelPosition(c.position);
        C->SetLabelSync(c.sync);
        EXPECT_EQ(label->GetBoundsRect(), c.bounds) << c.position << " " << c.sync;
    }
    C->SetLabelSync(false);
    C->SetLabelPosition(lpAbove);
    C->SetBounds(30, 60, 120, 21);
    // The label is still 21 high from the last synchronised case, hence 60 - 21 - 3 = 36. It has
    // followed the edit without being moved itself.
    EXPECT_EQ(label->GetBoundsRect(), Bounds(30, 60 - 21 - 3, 40, 21));

    // A label grown by its caption is placed again, still ending the spacing left of the edit.
    C->SetLabelPosition(lpLeft);
    label->SetCaption("A much longer topic caption");
    EXPECT_GT(label->GetWidth(), 40);
    EXPECT_EQ(label->GetLeft() + label->GetWidth(), 30 - 3);
}

TEST_F(ELMListCombo, AutoCompleteCandidatesInlineAndRecording) {
    auto* auto_ = new TELMAutoComplete(Form);
    for (const char* s : {"Apple", "apricot", "Banana"}) auto_->GetStrings()->Add(s);
    // Candidates are the strings that begin with the text, in list order. Case is ignored at
    // first, so "AP" finds both fruits; with case counted, "Ap" leaves just "Apple".
    EXPECT_EQ(auto_->Candidates("AP"), (std::vector<AnsiString>{"Apple", "apricot"}));
    auto_->SetCaseSensitive(true);
    EXPECT_EQ(auto_->Candidates("Ap"), (std::vector<AnsiString>{"Apple"}));
    auto_->SetCaseSensitive(false);

    Other->SetAutoComplete(auto_);
    Focus(Other);
    Type("b");
    EXPECT_TRUE(auto_->IsShowing());
    EXPECT_EQ(auto_->GetListBox()->GetCount(), 1);
    Type("anana");
    EXPECT_FALSE(auto_->IsShowing());  // one candidate equal to the text

    Other->SetText("");
    auto_->SetInline(true);
    Type("apr");
    // What was typed stays as it is and the rest of the match is added as a selection, so that
    // further typing replaces it.
    EXPECT_EQ(Show(Other), "apr[icot]");
    Press(VK_BACK);  // takes the completion and the character before it
    EXPECT_EQ(Show(Other), "ap|");

    auto_->SetRecordOnEnter(true);
    Other->SetText("Cherry");
    bool asked = false;
    // The handler is asked before the text is recorded and can decide through accept. Three
    // strings are there already, so the new one lands at index 3.
    auto_->SetOnAdd([&](TObject*, const AnsiString& text, bool& accept) {
        asked = text == "Cherry";
        accept = true;
    });
    Press(VK_RETURN);
    EXPECT_TRUE(asked);
    EXPECT_EQ(auto_->GetStrings()->IndexOf("Cherry"), 3);
    delete auto_;
    EXPECT_EQ(Other->GetAutoComplete(), nullptr);

    // An edit freed first leaves the object without it.
    auto* second = new TELMAutoComplete(Form);
    second->GetStrings()->Add("Apple");
    auto* edit = Add<TELMCustomEdit>(20, 200);
    edit->SetAutoComplete(second);
    Focus(edit);
    Type("a");
    EXPECT_TRUE(second->IsShowing());
    // The opposite order to the one above: the edit goes first while its list is still showing.
    // The queue is pumped before the object follows, so leftover messages meet it without an edit.
    delete edit;
    Application->ProcessMessages();
    delete second;
}

// The planner's topic chooser, dropped down with its label above.
TEST_F(ELMListCombo, TopicChooserDroppedDown) {
    C->GetFont()->SetName("Comic Sans MS");
    C->GetFont()->SetHeight(-19);
    C->GetFont()->SetStyle(TFontStyles{fsBold});
    C->GetBevel()->SetMode(bmWindows);
    C->GetCaret()->SetBlinkRate(530);
    C->SetCtlXP(false);
    C->SetDropDownWidth(250);
    C->SetBounds(20, 60, 180, 30);
    C->GetEditLabel()->SetCaption(" ");
    for (const char* topic : {"Animals", "Autumn", "Minibeasts", "Space", "Transport"}) C->GetItems()->Add(topic);
    // The text equals the fourth topic, so the list must open with index 3 selected, counting from
    // 0.
    C->SetText("Space");
    Form->SetColor(clBtnFace);
    Focus(C);
    C->DropDown();
    Application->ProcessMessages();
    ASSERT_TRUE(ListShows());
    EXPECT_EQ(C->GetListBox()->GetItemIndex(), 3);
    EXPECT_EQ(ListRect().Width(), 250);

    TBitmap form, list;
    ASSERT_TRUE(CaptureWindowImage(Form->GetHandle(), form));
    ASSERT_TRUE(CaptureWindowImage(List()->GetHandle(), list));
    TRect formRect;
    GetWindowRect(Form->GetHandle(), formRect);
    TBitmap shot(formRect.Width(), formRect.Height());
    shot.GetCanvas()->Draw(0, 0, &form);
    // The list is a window of its own and is missing from the form's image, so it is captured
    // separately and drawn at its offset from the form's corner.
    shot.GetCanvas()->Draw(ListRect().Left - formRect.Left, ListRect().Top - formRect.Top, &list);
    if (const char* dir = std::getenv("KELBOR_SHOT_DIR")) shot.SaveToPNGFile(AnsiString(dir) + "/topic-chooser.png");

    // The selected item's row is drawn in the highlight colour.
    const TRect row = C->GetListBox()->ItemRect(3);
    const uint32_t pixel = list.PixelAt(row.Left + 2, (row.Top + row.Bottom) / 2);
    // Turns a system colour into the byte order of PixelAt, with red in the high byte. The
    // comparisons mask off the top byte, which holds no colour.
    auto rgb = [](TColor c) {
        const uint32_t bgr = ColorToRGB(c);
        return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    };
    EXPECT_EQ(pixel & 0xFFFFFF, rgb(clHighlight));
    // A border parts the list from whatever lies beneath it.
    for (TPoint p : {TPoint{0, list.GetHeight() / 2}, TPoint{list.GetWidth() / 2, list.GetHeight() - 1}})
        EXPECT_EQ(list.PixelAt(p.X, p.Y) & 0xFFFFFF, rgb(clWindowFrame)) << p.X << "," << p.Y;
}

TEST_F(ELMListCombo, StoredSettingsReadBack) {
    auto* source = Add<TELMLabeledListComboBox>(10, 200);
    source->SetDropDownWidth(250);
    source->SetStyle(TELMDropDownStyle::csDropDownList);
    source->GetCaret()->SetBlinkRate(530);
    source->GetBevel()->SetMode(bmWindows);
    source->SetCtlXP(false);
    source->SetLabelPosition(lpLeft);
    source->SetMaxLength(12);
    source->GetItems()->Add("Space");
    source->GetItems()->Add("Animals");
    source->SetText("Animals");

    TMemoryStream s;
    {
        TWriter writer(s);
        writer.WriteProperties(source);
    }
    s.SetPosition(0);
    // A new control that is given none of the settings above by hand, so the values checked below
    // are to come from the stream.
    auto* target = Add<TELMLabeledListComboBox>(10, 240);
    {
        TReader reader(s);
        reader.ReadProperties(target);
    }
    EXPECT_EQ(target->GetDropDownWidth(), 250);
    EXPECT_EQ(target->GetStyle(), TELMDropDownStyle::csDropDownList);
    // Not set on the source by itself: it follows from the list-only style once that has been
    // read.
    EXPECT_FALSE(target->GetEditable());
    EXPECT_EQ(target->GetCaret()->GetBlinkRate(), 530u);
    EXPECT_EQ(target->GetBevel()->GetMode(), bmWindows);
    EXPECT_FALSE(target->GetCtlXP());
    EXPECT_EQ(target->GetLabelPosition(), lpLeft);
    EXPECT_EQ(target->GetMaxLength(), 12);
    EXPECT_EQ(target->GetItems()->GetCount(), 2);
    // The items come back in the order they were added, unsorted, so "Animals" is second.
    EXPECT_EQ(target->GetItems()->Get(1), "Animals");
}

// A combo box built the way a stored form streams (parent, font and bounds set while loading, on a form not shown
// yet, then Loaded) has its drop-down button at the right end of the edit.
TEST_F(ELMListCombo, ALoadedComboPlacesItsButtonAtTheRightEnd) {
    auto* form = new TForm(Application);
    form->SetBounds(0, 0, 300, 200);
    auto* combo = new TELMLabeledListComboBox(form);
    combo->SetLoading(true);
    combo->SetParent(form);
    combo->GetFont()->SetHeight(-19);
    combo->SetBounds(4, 40, 160, 30);
    combo->Loaded();
    form->Show();
    const TRect button = combo->GetCustomButton(0)->GetBoundsRect();
    // The button starts one pixel after the text and is as high as it. Both follow from the bounds
    // and font set while loading, so the layout has to be up to date by the time the form shows.
    EXPECT_EQ(button.Left, combo->GetTextRect().Right + 1);
    EXPECT_EQ(button.Height(), combo->GetTextRect().Height());
    // The form owns the combo, so deleting it frees both.
    delete form;
}
