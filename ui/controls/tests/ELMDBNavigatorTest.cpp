/*
 * Checks a database navigator, a single database button and a bookmark container against an
 * in-memory dataset. The base fixture links the dataset to a data source but leaves the navigator
 * unconnected, so each test decides when the link is made; a second fixture adds four rows and a
 * container on the same source. Tests change the dataset or a property and then read back enabled
 * states, bounds, record numbers or an event log. Delete confirmations are answered by an idle
 * handler, which has to be installed before the click, and mismatch messages are read from the
 * standard error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/DataSource.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Messages.h"
#include "testing/data/MemDataSet.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMBookmarkCont.h"
#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMDBSpeedButton.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELMBevel.h"

namespace {

// ID i, Name "Row i".
void FillRows(TMemDataSet& table, int rows) {
    // Fields are defined before the dataset is opened and filled.
    table.DefineField("ID", ftInteger);
    table.DefineField("Name", ftString, 20);
    table.Open();
    for (int i = 1; i <= rows; ++i) table.AppendRecord({Variant(i), Variant("Row " + std::to_string(i))});
    // Appending leaves the cursor at the end, while the tests count their steps from record 1. IDs
    // start at 1 too, so here a row's ID equals its record number.
    table.First();
}

class ELMDBNavigatorTest : public ELMTest {
protected:
    // Table, Source and Nav all belong to Form. Nav gets no data source here, because its state
    // without one is tested as well.
    ELMDBNavigatorTest() {
        Form = new TForm(Application);
        Table = new TMemDataSet(Form);
        Source = new TDataSource(Form);
        Source->SetDataSet(Table);
        Nav = new TELMDBNavigator(Form);
        Nav->SetParent(Form);
    }
    ~ELMDBNavigatorTest() override {
        // The idle handler captures this fixture, so it is removed before the objects it uses are
        // gone.
        Application->SetOnIdle(nullptr);
        // Also frees the components that Form owns, which is why they are not deleted one by one.
        delete Form;
    }
    // The kinds whose button is enabled.
    std::vector<int> EnabledKinds() const {
        std::vector<int> kinds;
        // Runs in the order of the kind values, so expected lists must be written in that order
        // too.
        for (int k = 0; k < ELMNavKindCount; ++k)
            if (Nav->GetKindButton(static_cast<TELMNavigateBtn>(k))->GetEnabled()) kinds.push_back(k);
        return kinds;
    }
    // Answers the next modal box with `result`, remembering its text.
    void AnswerModal(TModalResult result) {
        // Only installs the handler and returns. It runs while a later click waits in its modal
        // loop, and it stays in place until replaced, so call this before the click.
        Application->SetOnIdle([this, result](TObject*, bool&) {
            TCustomForm* box = Screen->GetActiveForm();
            // Idle calls also come when no box is open; without this check an ordinary form would
            // be given a modal result.
            if (!box || !box->GetFormState().Contains(fsModal)) return;
            if (auto* text = dynamic_cast<TControl*>(box->FindComponent("Message")))
                Shown.push_back(text->GetCaption());
            box->SetModalResult(result);
        });
    }

    TForm* Form;
    TMemDataSet* Table;
    TDataSource* Source;
    TELMDBNavigator* Nav;
    // Texts of the answered boxes, oldest first. The size therefore also tells whether a click
    // asked at all.
    std::vector<AnsiString> Shown;
};

TEST_F(ELMDBNavigatorTest, EnablingFollowsTheLinkTheDataSetAndEditing) {
    // The visible set is empty, yet the button of each kind still exists and follows the enabling
    // rules, so they can be read without any layout.
    Nav->SetButtons(TELMNavButtons{});
    // No data source: nothing, not even Open.
    EXPECT_EQ(EnabledKinds(), std::vector<int>{});
    // A closed dataset: only Open.
    Table->DefineField("ID", ftInteger);
    Nav->SetDataSource(Source);
    EXPECT_EQ(EnabledKinds(), std::vector<int>{nbOpen});
    // Open but empty: no moving, no deleting; insert and refresh may.
    Table->Open();
    EXPECT_EQ(EnabledKinds(), (std::vector<int>{nbInsert, nbEdit, nbRefresh, nbSearch, nbSetFilter, nbClose,
                                                nbFindFirst, nbFindPrior, nbFindNext, nbFindLast}));
    Table->AppendRecord({Variant(1)});
    Table->AppendRecord({Variant(2)});
    Table->First();
    // On the first record: forward and delete are open, back is not.
    EXPECT_FALSE(Nav->GetKindButton(nbFirst)->GetEnabled());
    EXPECT_FALSE(Nav->GetKindButton(nbPrior)->GetEnabled());
    EXPECT_TRUE(Nav->GetKindButton(nbNext)->GetEnabled());
    EXPECT_TRUE(Nav->GetKindButton(nbDelete)->GetEnabled());
    Table->Last();
    EXPECT_TRUE(Nav->GetKindButton(nbPrior)->GetEnabled());
    EXPECT_FALSE(Nav->GetKindButton(nbLast)->GetEnabled());
    // Editing swaps Edit for Post, Cancel and Clear.
    Table->Edit();
    // Insert stays available during editing, unlike Edit itself.
    for (auto [kind, on] : std::vector<std::pair<TELMNavigateBtn, bool>>{
             {nbEdit, false}, {nbPost, true}, {nbCancel, true}, {nbClear, true}, {nbInsert, true}})
        EXPECT_EQ(Nav->GetKindButton(kind)->GetEnabled(), on) << kind;
    Table->Cancel();
    EXPECT_TRUE(Nav->GetKindButton(nbEdit)->GetEnabled());
    EXPECT_FALSE(Nav->GetKindButton(nbPost)->GetEnabled());
    // A read-only dataset allows no change.
    Table->Close();
    // Set while the dataset is closed, then reopened. Refresh goes off together with the kinds
    // that change data.
    Table->SetReadOnly(true);
    Table->Open();
    for (TELMNavigateBtn kind : {nbInsert, nbEdit, nbRefresh, nbDelete})
        EXPECT_FALSE(Nav->GetKindButton(kind)->GetEnabled()) << kind;
    // The bookmark kinds follow the container.
    EXPECT_FALSE(Nav->GetKindButton(nbSetBookmark)->GetEnabled());
    auto* marks = new TELMBookmarkCont(Form);
    // The container must share the navigator's data source, or SetBookmark would refuse it.
    marks->SetDataSource(Source);
    Nav->SetBookmark(marks);
    EXPECT_TRUE(Nav->GetKindButton(nbGotoBookmark)->GetEnabled());
    // The navigator does not own the container. It has to forget the pointer when the container is
    // destroyed and switch the bookmark buttons off.
    delete marks;
    EXPECT_EQ(Nav->GetBookmark(), nullptr);
    EXPECT_FALSE(Nav->GetKindButton(nbGotoBookmark)->GetEnabled());
    // Disabling the navigator re-runs the rule; enabling restores it.
    Nav->SetEnabled(false);
    // The dataset is still open, but a disabled navigator applies the rule as if it were closed,
    // which leaves just Open.
    EXPECT_EQ(EnabledKinds(), std::vector<int>{nbOpen});
    Nav->SetEnabled(true);
    EXPECT_TRUE(Nav->GetKindButton(nbClose)->GetEnabled());
}

TEST_F(ELMDBNavigatorTest, LayoutSizesTheNavigatorFromItsButtons) {
    // The border on each side. Expected sizes are given relative to it, so they hold for any bevel
    // width.
    const int32_t b = Nav->GetBevel()->GetBevelExtent();
    struct Case {
        const char* name;
        TELMNavButtons buttons;
        bool singleLine;
        int32_t innerWidth, innerHeight;
        int32_t width, height;
    };
    const TELMNavButtons ten{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh};
    // A grid cell here is at least 20 by 18. An inner width of 70 fits 3 columns, so ten buttons
    // need 4 rows: 60 by 72. The grid adds 1 px of height and keeps room for one cell when empty.
    // A single line shares its width, 90 / 3 = 30 each, but not below the minimum, 3 * 20 = 60.
    const std::vector<Case> cases = {
        {"grid of ten", ten, false, 70, 18, 60 + 2 * b, 4 * 18 + 2 * b + 1},
        {"no buttons", TELMNavButtons{}, false, 70, 18, 20 + 2 * b, 18 + 2 * b + 1},
        {"one line", TELMNavButtons{nbFirst, nbPrior, nbNext}, true, 90, 30, 90 + 2 * b, 30 + 2 * b},
        {"one line below the minimum", TELMNavButtons{nbFirst, nbPrior, nbNext}, true, 30, 5, 60 + 2 * b, 18 + 2 * b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Nav->SetSingleLine(c.singleLine);
        Nav->SetButtons(c.buttons);
        Nav->SetBounds(0, 0, c.innerWidth + 2 * b, c.innerHeight + 2 * b);
        Nav->Arrange();
        EXPECT_EQ(Nav->GetWidth(), c.width);
        EXPECT_EQ(Nav->GetHeight(), c.height);
    }
    // The grid's cells run left to right, then down; hidden kinds have no size.
    Nav->SetSingleLine(false);
    Nav->SetButtons(ten);
    // The requested height of 40 does not limit the grid. With 3 columns, Last (index 3) opens the
    // second row and Refresh (index 9) the fourth, at 3 * 18 = 54.
    Nav->SetBounds(0, 0, 70 + 2 * b, 40);
    EXPECT_EQ(Nav->GetKindButton(nbLast)->GetBoundsRect(), TRect(b, b + 18, b + 20, b + 36));
    EXPECT_EQ(Nav->GetKindButton(nbRefresh)->GetBoundsRect(), TRect(b, b + 54, b + 20, b + 72));
    EXPECT_EQ(Nav->GetKindButton(nbSearch)->GetBoundsRect(), TRect(0, 0, 0, 0));
    // A custom button takes the cell after the kinds.
    Nav->SetButtons(TELMNavButtons{nbDelete});
    Nav->SetMinBtnWidth(150);
    Nav->SetMinBtnHeight(50);
    Nav->GetCustomButtons()->Add()->SetCaption("Clear Data");
    // An inner width of 300 holds two cells of the new minimum width 150: Delete takes the first
    // and the custom button the second.
    Nav->SetBounds(0, 0, 300 + 2 * b, 50 + 2 * b);
    EXPECT_EQ(Nav->GetCustomButtons()->GetItem(0)->GetButton()->GetBoundsRect(), TRect(b + 150, b, b + 300, b + 50));
    EXPECT_EQ(Nav->GetWidth(), 300 + 2 * b);
}

// Captions and hints are matched by position among the visible buttons, not by kind: entry 0 goes
// to Delete and entry 1 to Search.
TEST_F(ELMDBNavigatorTest, CaptionsHintsGlyphsAndRepeatFollowTheVisibleButtons) {
    Nav->SetButtons(TELMNavButtons{nbDelete, nbSearch});
    auto* captions = Nav->GetButtonCaptions();
    captions->Add("Delete");
    captions->Add("Find");
    Nav->GetButtonHints()->Add("Delete the record");
    EXPECT_EQ(Nav->GetKindButton(nbDelete)->GetCaption(), "Delete");
    EXPECT_EQ(Nav->GetKindButton(nbSearch)->GetCaption(), "Find");
    EXPECT_EQ(Nav->GetKindButton(nbDelete)->GetHint(), "Delete the record");
    // There is only one hint, so the second button is left with an empty one.
    EXPECT_EQ(Nav->GetKindButton(nbSearch)->GetHint(), "");

    // Black glyphs are 14 wide, coloured ones 28 (two images); none clears them.
    EXPECT_EQ(Nav->GetKindButton(nbNext)->GetGlyph()->GetWidth(), 14);
    Nav->SetGlyphSet(ngColored);
    EXPECT_EQ(Nav->GetKindButton(nbNext)->GetGlyph()->GetWidth(), 28);
    EXPECT_EQ(Nav->GetKindButton(nbNext)->GetNumGlyphs(), 2);
    Nav->SetGlyphSet(ngNone);
    EXPECT_TRUE(Nav->GetKindButton(nbNext)->GetGlyph()->Empty());

    // Holding a button repeats the stepping kinds such as Prior, but not a jump such as First.
    // Delete joins them only when no confirmation would interrupt it.
    Nav->SetRepeatedClick(true);
    EXPECT_TRUE(Nav->GetKindButton(nbPrior)->GetRepeatedClick());
    EXPECT_TRUE(Nav->GetKindButton(nbFindLast)->GetRepeatedClick());
    EXPECT_FALSE(Nav->GetKindButton(nbFirst)->GetRepeatedClick());
    EXPECT_FALSE(Nav->GetKindButton(nbDelete)->GetRepeatedClick());
    Nav->SetConfirmDelete(false);
    EXPECT_TRUE(Nav->GetKindButton(nbDelete)->GetRepeatedClick());
}

TEST_F(ELMDBNavigatorTest, ClicksRunTheActionBetweenTheEvents) {
    FillRows(*Table, 3);
    Nav->SetDataSource(Source);
    std::vector<std::string> log;
    // The sender is checked inside the log text: a "?" is appended if it is not the navigator,
    // which would make the comparison fail.
    Nav->SetOnBeforeNavBtnAction(
        [&](TObject* s, TELMNavigateBtn k) { log.push_back("before " + std::to_string(k) + (s == Nav ? "" : "?")); });
    Nav->SetOnNavBtnClick([&](TObject*, TELMNavigateBtn k) {
        // Reading the record number here shows that the action is already done when the click
        // event fires: Last has reached record 3.
        log.push_back("after " + std::to_string(k) + " at " + std::to_string(Table->GetRecNo()));
    });
    Nav->GetKindButton(nbLast)->Click();
    EXPECT_EQ(log, (std::vector<std::string>{"before 3", "after 3 at 3"}));

    // Cancel keeps the record, OK deletes it.
    AnswerModal(mrCancel);
    Nav->GetKindButton(nbDelete)->Click();
    EXPECT_EQ(Table->GetRecordCount(), 3);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], "Delete record?");
    AnswerModal(mrOk);
    Nav->GetKindButton(nbDelete)->Click();
    EXPECT_EQ(Table->GetRecordCount(), 2);
    Nav->SetConfirmDelete(false);
    Nav->GetKindButton(nbDelete)->Click();
    EXPECT_EQ(Table->GetRecordCount(), 1);
    // The third delete ran without confirmation, so the number of boxes is still 2.
    EXPECT_EQ(Shown.size(), 2u);

    // Search fires the navigator's own event; filters and closing act on the dataset.
    int searched = 0;
    // Adds 1 only if the sender is the navigator, so this checks the count and the sender
    // together.
    Nav->SetOnSearch([&](TObject* s) { searched += s == Nav; });
    Nav->BtnClick(nbSearch);
    EXPECT_EQ(searched, 1);
    Nav->BtnClick(nbSetFilter);
    EXPECT_TRUE(Table->GetFiltered());
    Nav->BtnClick(nbRemoveFilter);
    EXPECT_FALSE(Table->GetFiltered());
    Nav->BtnClick(nbClose);
    EXPECT_FALSE(Table->GetActive());
    Nav->BtnClick(nbOpen);
    EXPECT_TRUE(Table->GetActive());

    // Without a data source only the click event fires.
    log.clear();
    Nav->SetDataSource(nullptr);
    Nav->BtnClick(nbNext);
    // No "before" entry, as no action is taken. The table was closed and reopened above and so
    // stands on record 1.
    EXPECT_EQ(log, (std::vector<std::string>{"after 2 at 1"}));

    // A custom button takes the navigator's style and reports its index.
    auto* custom = Nav->GetCustomButtons();
    // Set before the first Add, so the new button has to pick up a style that is already in force.
    Nav->SetButtonStyle(ubsFlat);
    custom->Add();
    EXPECT_EQ(custom->GetItem(0)->GetButton()->GetButtonStyle(), ubsFlat);
    custom->Add()->SetCaption("Clear Data");
    int clicked = -1;
    custom->GetItem(1)->SetOnClick([&](TObject*, int32_t i) { clicked = i; });
    custom->GetItem(1)->GetButton()->Click();
    EXPECT_EQ(clicked, 1);
    custom->GetItem(1)->SetEnabled(false);
    EXPECT_FALSE(custom->GetItem(1)->GetButton()->GetEnabled());
}

// The headless message box writes its text to the standard error.
TEST_F(ELMDBNavigatorTest, AContainerOfAnotherDataSourceIsDropped) {
    FillRows(*Table, 1);
    // Has no dataset. What counts for the match is the data source object itself.
    auto* other = new TDataSource(Form);
    auto* marks = new TELMBookmarkCont(Form);
    marks->SetDataSource(other);
    Nav->SetDataSource(Source);
    ::testing::internal::CaptureStderr();
    // Refused because the sources differ: the property stays null and a message is shown.
    Nav->SetBookmark(marks);
    EXPECT_EQ(Nav->GetBookmark(), nullptr);
    EXPECT_FALSE(Nav->GetKindButton(nbSetBookmark)->GetEnabled());

    marks->SetDataSource(Source);
    Nav->SetBookmark(marks);
    EXPECT_EQ(Nav->GetBookmark(), marks);
    EXPECT_TRUE(Nav->GetKindButton(nbSetBookmark)->GetEnabled());
    // The check also runs from the other side: changing the navigator's source drops a container
    // that was accepted earlier.
    Nav->SetDataSource(other);
    EXPECT_EQ(Nav->GetBookmark(), nullptr);

    // The same for the single button, with its own wording.
    auto* btn = new TELMDBSpeedButton(Form);
    btn->SetDataSource(Source);
    // Moved to the other source first, so that the button refuses it just as the navigator did.
    marks->SetDataSource(other);
    btn->SetBookmark(marks);
    EXPECT_EQ(btn->GetBookmark(), nullptr);
    marks->SetDataSource(Source);
    btn->SetBookmark(marks);
    btn->SetDataSource(other);
    EXPECT_EQ(btn->GetBookmark(), nullptr);
    // Ends the capture and returns the text of all four messages at once. Each one is then
    // searched for, whatever its order.
    const std::string shown = ::testing::internal::GetCapturedStderr();
    for (const char* text : {"Navigator and Bookmark container must have the same DataSource!!",
                             "The DataSource of the Bookmark Container and the Navigator must be identical. "
                             "Connection will be removed.",
                             "Button and Bookmark container must have the same DataSource!!",
                             "The DataSource of the Bookmark Container and the Button must be identical. Connection "
                             "will be removed."})
        EXPECT_NE(shown.find(text), std::string::npos) << text;
}

TEST_F(ELMDBNavigatorTest, TheDBSpeedButtonEnablesAndActsForItsKind) {
    auto* btn = new TELMDBSpeedButton(Form);
    btn->SetParent(Form);
    btn->SetKind(nbNext);
    EXPECT_FALSE(btn->GetEnabled());
    btn->SetKind(nbOpen);
    // Differs from the navigator, which disables even Open as long as it has no data source.
    EXPECT_TRUE(btn->GetEnabled());
    EXPECT_EQ(btn->GetGlyph()->GetWidth(), 14);
    btn->SetGlyphSet(ngNone);
    EXPECT_TRUE(btn->GetGlyph()->Empty());

    Table->DefineField("ID", ftInteger);
    btn->SetDataSource(Source);
    std::vector<std::string> log;
    btn->SetOnBeforeNavBtnAction([&](TObject*, TELMNavigateBtn) { log.push_back("before"); });
    btn->SetOnNavBtnClick(
        [&](TObject* s, TELMNavigateBtn k) { log.push_back("after " + std::to_string(k) + (s == btn ? "" : "?")); });
    // A closed dataset takes no action, but the click is still reported.
    btn->Click();
    // The kind is still Open here, and unlike the navigator's BtnClick the single button leaves a
    // closed dataset closed. The log has no "before" entry for the same reason.
    EXPECT_FALSE(Table->GetActive());
    EXPECT_EQ(log, (std::vector<std::string>{"after 17"}));
    btn->SetKind(nbClose);
    EXPECT_FALSE(btn->GetEnabled());
    Table->Open();
    EXPECT_TRUE(btn->GetEnabled());
    // The dataset is open but empty, so there is nothing to delete until the record below is
    // appended.
    btn->SetKind(nbDelete);
    EXPECT_FALSE(btn->GetEnabled());
    Table->AppendRecord({Variant(1)});
    EXPECT_TRUE(btn->GetEnabled());
    // Without this the click would open a confirmation box, and no handler is installed here to
    // answer it.
    btn->SetConfirmDelete(false);
    log.clear();
    btn->Click();
    EXPECT_EQ(Table->GetRecordCount(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "after 5"}));
}

class ELMBookmarkContTest : public ELMDBNavigatorTest {
protected:
    ELMBookmarkContTest() {
        // The base constructor has already created the objects. The cursor is left on record 1,
        // where the tests start.
        FillRows(*Table, 4);
        Marks = new TELMBookmarkCont(Form);
        Marks->SetDataSource(Source);
    }
    TELMBookmarkCont* Marks;
};

TEST_F(ELMBookmarkContTest, AddGotoAndDeleteKeepTheIndexInRange) {
    int posted = 0;
    // Counts posted messages, which arrive only during ProcessMessages, whereas the add event
    // below is counted as soon as a bookmark is stored.
    Application->SetOnMessage([&](TMsg& m, bool&) { posted += m.message == WM_ELMBOOKMARKADDED; });
    int added = 0;
    Marks->SetOnAfterAdd([&](TObject*) { ++added; });
    Marks->AddBookmark();
    Marks->AddBookmark();  // the same record: kept once
    Table->Next();
    Marks->AddBookmark();
    Table->Next();
    Marks->AddBookmark();
    EXPECT_EQ(Marks->GetCount(), 3);
    EXPECT_EQ(added, 3);
    // Adding does not select anything: the index keeps its starting value of -1.
    EXPECT_EQ(Marks->GetBookmark(), -1);
    Application->ProcessMessages();
    // The handler refers to a local variable of this test, so it is removed as soon as it has done
    // its work.
    Application->SetOnMessage(nullptr);
    EXPECT_EQ(posted, 3);

    Marks->SetBookmark(99);
    // An index past the end is brought down to the last one, here 3 - 1 = 2.
    EXPECT_EQ(Marks->GetBookmark(), 2);
    Marks->SetBookmark(1);
    Marks->GotoBookmark();
    EXPECT_EQ(Table->GetRecNo(), 2);

    // Deleting the last while the index is on it moves the index to the new last.
    Marks->SetBookmark(2);
    Marks->DeleteBookmark();
    EXPECT_EQ(Marks->GetCount(), 2);
    EXPECT_EQ(Marks->GetBookmark(), 1);

    // A bookmark of a deleted record is dropped by goto.
    Table->First();
    Table->Next();
    // Record 2 is the one marked at index 1, the current index, so that bookmark no longer leads
    // anywhere.
    Table->Delete();
    int gone = 0;
    Marks->SetOnAfterGoto([&](TObject*) { ++gone; });
    Marks->GotoBookmark();
    EXPECT_EQ(Marks->GetCount(), 1);
    EXPECT_EQ(Marks->GetBookmark(), 0);
    // The event fires even though the jump ended in dropping the bookmark. The index falls back
    // from 1 to 0, the last one left.
    EXPECT_EQ(gone, 1);

    // Without a data source there is nothing.
    Marks->SetDataSource(nullptr);
    EXPECT_EQ(Marks->GetCount(), 0);
    // Has no effect without a data source, as the count of 1 after reconnecting and adding again
    // shows.
    Marks->AddBookmark();
    Marks->SetDataSource(Source);
    EXPECT_EQ(Marks->GetCount(), 1);
}

// The records marked are 1, 2, 1, 2. Removing later duplicates keeps the first two in their order.
TEST_F(ELMBookmarkContTest, SwitchingUniqueOnRemovesLaterDuplicates) {
    Marks->SetUniqueBookmarks(false);
    Marks->AddBookmark();
    Table->Next();
    Marks->AddBookmark();
    Table->First();
    Marks->AddBookmark();
    Table->Next();
    Marks->AddBookmark();
    EXPECT_EQ(Marks->GetCount(), 4);
    Marks->SetUniqueBookmarks(true);
    ASSERT_EQ(Marks->GetCount(), 2);
    // Moves the cursor away first, so that ending on record 2 can only be the work of
    // GotoBookmark.
    Table->Last();
    Marks->SetBookmark(1);
    Marks->GotoBookmark();
    EXPECT_EQ(Table->GetRecNo(), 2);
}

TEST_F(ELMBookmarkContTest, TheNavigatorsBookmarkButtonsUseTheContainer) {
    Nav->SetDataSource(Source);
    Nav->SetBookmark(Marks);
    Nav->BtnClick(nbSetBookmark);
    Table->Last();
    // Adding leaves no bookmark selected, so the index is set before the goto and delete buttons
    // act on it.
    Marks->SetBookmark(0);
    Nav->BtnClick(nbGotoBookmark);
    EXPECT_EQ(Table->GetRecNo(), 1);
    Nav->BtnClick(nbDeleteBookmark);
    EXPECT_EQ(Marks->GetCount(), 0);
}

}  // namespace
