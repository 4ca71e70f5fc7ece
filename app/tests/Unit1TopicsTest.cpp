// The "Topic Planner" tab: area filters, topic change and the activity preview's pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/tests/PlannerFixture.h"
#include "db/components/OAKEngineError.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/Windows.h"
#include "platform/os/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrDirectDataView.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/output/VpFiler.h"
#include "report/output/VpRenderPreview.h"
#include "testing/gfx/ImageCompare.h"
#include "app/sample/ReportProjects.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMSpeedButton.h"

namespace {

// Drives the planner form with injected mouse clicks and direct handler calls, then reads the
// result back from the form's tables, its page buttons and the preview writer. A test first
// prepares rows or files where it needs them, then calls StartForm, and acts only after that. The
// activity table's cursor is shared by the form and the helpers: listing the activities moves it,
// so a check on the current activity has to come before a listing or after a fresh positioning.
// For the failure tests, a file hook records or refuses reads of the data file, and the bytes that
// belong to one topic alone are overwritten. The wording of the failure messages is also checked
// without a form.
class TopicPlannerTest : public PlannerTest {
protected:
    // Indexes 0 to 5 are the areas and 6 is "Show All", so a loop over the areas stops at 6 and a
    // loop over the buttons at 7.
    ELMSBtn::TELMSpecialButton* Area(int i) { return Form->ELMButtonPanel1->GetButtons()->GetItem(i); }
    ELMSBtn::TELMSpecialButton* PageButton(int i) { return Form->ELMButtonPanel2->GetButtons()->GetItem(i); }
    // The click only takes effect once Pump has run, so the form's state may be read as soon as
    // this returns.
    void Click(ELMSBtn::TELMSpecialButton* button) {
        InjectClick(Center(button->GetButton()));
        Pump();
    }
    void Back() { Click(PageButton(0)); }
    void Home() { Click(PageButton(1)); }
    void Next() { Click(PageButton(2)); }

    // The activities the topic table passes now, in index order.
    std::vector<std::string> Listed() {
        // Walks the form's own table, so the area filter in force decides what is collected. The
        // cursor is left at the end, and the caller has to reposition it before relying on a
        // current activity.
        std::vector<std::string> names;
        for (Form->OAKTable1->First(); !Form->OAKTable1->GetEof(); Form->OAKTable1->Next())
            names.push_back(Form->OAKTable1->FieldByName("Activity")->GetAsString());
        return names;
    }

    // Adds an activity to the open topic with "EL1" onwards set as given, leaves it current and clicks it.
    void ShowNewActivity(const char* name, const char* area, std::vector<const char*> continuations) {
        // The first continuation goes to "EL1", the second to "EL2", and so on; an empty list
        // leaves those fields unset. Two continuations therefore make an activity of three pages.
        TOAKTable* table = Form->OAKTable1;
        table->Insert();
        table->FieldByName("Activity")->SetAsString(name);
        table->FieldByName("Area")->SetAsString(area);
        for (size_t n = 0; n < continuations.size(); ++n)
            table->FieldByName("EL" + IntToStr(int(n) + 1))->SetAsString(continuations[n]);
        table->Post();
        // Posting may move the record in index order or drop it from a filtered view, so this
        // makes sure the new activity is still the current one before its preview is made. A
        // failed ASSERT here leaves only this helper, and the calling test goes on.
        ASSERT_EQ(table->FieldByName("Activity")->GetAsString(), name);
        // Calls the grid's click handler directly, which builds the preview from the current
        // record without needing the row to be in view.
        Form->DBGrid1CellClick(nullptr);
    }

    // Counts by walking the Topic List table to its end, so its cursor moves as well.
    int Plans() {
        int count = 0;
        for (Form->OAKTable2->First(); !Form->OAKTable2->GetEof(); Form->OAKTable2->Next()) ++count;
        return count;
    }

    bool PageButtonsEnabled() {
        // The three page buttons are expected to be switched together. The first one's state is
        // the answer, and a button that disagrees is reported as a failure of its own.
        const bool back = PageButton(0)->GetEnabled();
        EXPECT_EQ(PageButton(1)->GetEnabled(), back);
        EXPECT_EQ(PageButton(2)->GetEnabled(), back);
        return back;
    }
    int32_t FirstPage() { return Form->VrVPSWriter1->GetFirstPage(); }
    int32_t LastPage() { return Form->VrVPSWriter1->GetLastPage(); }
};

}  // namespace

TEST_F(TopicPlannerTest, EachAreaButtonShowsExactlyThatAreasActivities) {
    ASSERT_NE(StartForm(), nullptr);
    std::map<std::string, std::vector<std::string>> byArea;
    std::vector<std::string> all;
    {
        // The expected lists come from a separate table over the same file, so the form's filter
        // is compared with a reading it had no part in.
        TDataFileTable topic(DataFile("data.OAK"), "All About Me");
        for (topic->First(); !topic->GetEof(); topic->Next()) {
            const std::string name = topic->FieldByName("Activity")->GetAsString();
            // Grouping keeps the order of reading, so the later comparisons check the order of the
            // activities as well as their names.
            byArea[topic->FieldByName("Area")->GetAsString()].push_back(name);
            all.push_back(name);
        }
    }
    ASSERT_EQ(Listed(), all);
    const struct {
        const char* caption;
        const char* code;
    } buttons[] = {{"Communication", "CLL"},           {"Creative Development", "CD"},
                   {"Mathematical Development", "MD"}, {"Personal, Social and Emotional", "PSED"},
                   {"Physical Development", "PD"},     {"Knowledge and Understanding", "KUW"}};
    int areasWithActivities = 0;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(buttons[i].caption);
        EXPECT_EQ(Area(i)->GetCaption(), buttons[i].caption);
        Click(Area(i));
        // An area without activities has no entry in the map; the lookup then creates an empty
        // list, and the form must show nothing.
        EXPECT_EQ(Listed(), byArea[buttons[i].code]);
        areasWithActivities += !byArea[buttons[i].code].empty();
        EXPECT_EQ(Form->DBGrid1->GetColumns()->GetItem(0)->GetTitle()->GetCaption(), buttons[i].code);
        // Seven buttons are checked, not six, so "Show All" must also come up when an area is
        // pressed.
        for (int j = 0; j < 7; ++j) EXPECT_EQ(Area(j)->GetPressed(), j == i) << j;
    }
    // Two empty lists also compare equal, so at least four areas must have had activities for the
    // comparisons above to mean something.
    EXPECT_GE(areasWithActivities, 4);
    EXPECT_EQ(Area(6)->GetCaption(), "Show All");
    Click(Area(6));
    EXPECT_EQ(Listed(), all);
    EXPECT_EQ(Form->DBGrid1->GetColumns()->GetItem(0)->GetTitle()->GetCaption(), "All Areas");
    EXPECT_TRUE(Area(6)->GetPressed());
}

// From start-up on, the Activity list's scroll arrow steps through every activity of the topic, each one's row
// wholly in view above the horizontal bar, and the last one answers a click.
TEST_F(TopicPlannerTest, TheScrollArrowBringsEveryActivityIntoViewFromStartUp) {
    std::vector<std::string> all;
    {
        TDataFileTable topic(DataFile("data.OAK"), "All About Me");
        for (topic->First(); !topic->GetEof(); topic->Next())
            all.push_back(topic->FieldByName("Activity")->GetAsString());
    }
    // With only a few rows there would be little for the arrow to scroll.
    ASSERT_GT(all.size(), 3u);
    ASSERT_NE(StartForm(), nullptr);
    TDBGrid* grid = Form->DBGrid1;
    // Works out whether the grid needs a horizontal bar: the first column's width plus 12 pixels
    // is compared with the client width less one scroll bar. If it is wider, the bar takes
    // kScrollBarSize off the bottom, and rows have to end above it.
    const int32_t columns = grid->GetColumns()->GetItem(0)->GetWidth() + 1 + 11;
    const bool horzBar = columns > grid->GetClientWidth() - kScrollBarSize;
    const int32_t bottom = grid->GetClientHeight() - (horzBar ? kScrollBarSize : 0);
    // Aims at the vertical bar's lower arrow: half a bar's width in from the right edge and 8
    // pixels above the usable bottom. With a client width of 300 and a bar of 16, x would be 292.
    const TPoint arrow = grid->ClientToScreen(TPoint{grid->GetClientWidth() - kScrollBarSize / 2, bottom - 8});
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i]);
        // One click must move the cursor by exactly one record, so after i clicks the i-th
        // activity is current.
        ASSERT_EQ(Form->OAKTable1->FieldByName("Activity")->GetAsString(), all[i]);
        const TRect cell = grid->CellRect(0, grid->GetCurrentRow());
        // An empty rectangle means the current row is not in view at all; the next check catches a
        // row that is cut off at the bottom.
        ASSERT_FALSE(IsRectEmpty(cell));
        EXPECT_LE(cell.Bottom, bottom);
        // No click follows the last activity, so it is still current when its row is clicked
        // below.
        if (i + 1 < all.size()) {
            InjectClick(arrow);
            Pump();
        }
    }
    const TRect last = grid->CellRect(0, grid->GetCurrentRow());
    // The last activity is already current, so its name alone could not show that the click
    // arrived. Moving the preview to page 2 first makes the return to page 1 the proof.
    Form->VrVPSWriter1->SetFirstPage(2);
    InjectClick(grid->ClientToScreen(TPoint{last.Left + 10, (last.Top + last.Bottom) / 2}));
    Pump();
    EXPECT_EQ(Form->OAKTable1->FieldByName("Activity")->GetAsString(), all.back());
    EXPECT_EQ(FirstPage(), 1);
}

TEST_F(TopicPlannerTest, ChangingTheTopicAsksBeforeEmptyingTheTopicList) {
    // The row is written before the form starts, so the form opens with one plan to lose.
    AppendTopicListRows({{"Bug hunt", "KUW", "Garden", "Living things"}});
    ASSERT_NE(StartForm(), nullptr);
    auto planCount = [&] {
        int count = 0;
        for (Form->OAKTable2->First(); !Form->OAKTable2->GetEof(); Form->OAKTable2->Next()) ++count;
        return count;
    };
    ASSERT_EQ(planCount(), 1);

    // Choosing the topic already shown must neither ask nor empty the list.
    ChooseTopic("All About Me");
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(planCount(), 1);
    EXPECT_TRUE(Form->OAKTable1->GetActive());

    // Cancelling must leave all the places that hold the topic in agreement: the current topic,
    // the chooser's text and the table's name, with the table still open.
    ChooseTopic("Minibeasts", mrCancel);
    EXPECT_EQ(Questions, std::vector<std::string>{"This will delete current Topic List"});
    EXPECT_EQ(planCount(), 1);
    EXPECT_EQ(CurrentTopic, "All About Me");
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "All About Me");
    EXPECT_EQ(Form->OAKTable1->GetTableName(), "All About Me");
    EXPECT_TRUE(Form->OAKTable1->GetActive());

    // Questions gathers over the whole test, so it is cleared to let the next comparison expect
    // exactly one entry.
    Questions.clear();
    ChooseTopic("Minibeasts", mrOk);
    EXPECT_EQ(Questions, std::vector<std::string>{"This will delete current Topic List"});
    EXPECT_EQ(planCount(), 0);
    EXPECT_EQ(CurrentTopic, "Minibeasts");
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "Minibeasts");
    EXPECT_EQ(Form->OAKTable1->GetTableName(), "Minibeasts");
    EXPECT_TRUE(Form->OAKTable1->GetActive());
    EXPECT_FALSE(Listed().empty());
}

TEST_F(TopicPlannerTest, PageButtonsWalkTheChainedPagesOfTheActivity) {
    ASSERT_NE(StartForm(), nullptr);
    // Without continuations there is nowhere to page to, so one page is shown and the buttons are
    // off.
    ShowNewActivity("Aa one page", "PD", {});
    EXPECT_EQ(PreviewPages(), std::vector<int>{1});
    EXPECT_FALSE(PageButtonsEnabled());

    ShowNewActivity("Ab three pages", "PD", {"Resources", "Learning intentions"});
    EXPECT_EQ(LastPage(), 3);
    EXPECT_TRUE(PageButtonsEnabled());
    EXPECT_EQ(PreviewPages(), (std::vector<int>{1, 2, 3}));
    Next();
    // PreviewPages runs from the first page shown to the last of the chain, so moving on by one
    // drops page 1 and leaves {2, 3}.
    EXPECT_EQ(PreviewPages(), (std::vector<int>{2, 3}));
    Next();
    EXPECT_EQ(PreviewPages(), std::vector<int>{3});
    // Already on page 3 of 3, so another step forward must change nothing.
    Next();
    EXPECT_EQ(FirstPage(), 3);
    EXPECT_EQ(PreviewPages(), std::vector<int>{3});
    // Two steps go from page 3 to page 1; the third, below, must stay at 1 and not reach 0.
    Back();
    Back();
    EXPECT_EQ(PreviewPages(), (std::vector<int>{1, 2, 3}));
    Back();
    EXPECT_EQ(FirstPage(), 1);
    Next();
    Home();
    EXPECT_EQ(FirstPage(), 1);
    EXPECT_EQ(PreviewPages(), (std::vector<int>{1, 2, 3}));

    // A click in the grid shows the clicked activity from its first page.
    Next();
    // Being on page 2 beforehand is what makes the reset to page 1 visible after the click.
    ASSERT_EQ(FirstPage(), 2);
    // The grid is painted first, so that the cell rectangle asked for next matches what is on the
    // screen.
    Form->DBGrid1->Repaint();
    UpdateAllWindows();
    const TRect row = Form->DBGrid1->CellRect(0, 2);
    ASSERT_FALSE(row.Width() == 0);
    InjectClick(Form->DBGrid1->ClientToScreen(TPoint{row.Left + 10, (row.Top + row.Bottom) / 2}));
    Pump();
    EXPECT_EQ(FirstPage(), 1);
    // Calling front() on an empty vector is undefined, so the test stops here if there are no
    // pages.
    ASSERT_FALSE(PreviewPages().empty());
    EXPECT_EQ(PreviewPages().front(), 1);
}

// The page shown is page 1 of whatever activity an area or topic change makes current, even after paging on.
TEST_F(TopicPlannerTest, AnAreaOrTopicChangeShowsTheFirstPage) {
    ASSERT_NE(StartForm(), nullptr);
    ShowNewActivity("Aa three pages", "PD", {"Resources", "Learning intentions"});
    Next();
    Next();
    ASSERT_EQ(FirstPage(), 3);
    // The activity on show belongs to "PD" and this button filters for "MD", so the filter drops
    // it and the current record has to change.
    Click(Area(2));
    EXPECT_EQ(FirstPage(), 1);
    ASSERT_FALSE(PreviewPages().empty());
    EXPECT_EQ(PreviewPages().front(), 1);

    // The filter is lifted before the next activity is added: under "MD" a posted "PD" record
    // would fall out of view and ShowNewActivity's check on the current record would fail.
    Click(Area(6));
    ShowNewActivity("Ab three pages", "PD", {"Resources", "Learning intentions"});
    Next();
    Next();
    ASSERT_EQ(FirstPage(), 3);
    ChooseTopic("Weather");
    // Without this, a refused topic change could be mistaken for one that kept or reset the page.
    ASSERT_EQ(CurrentTopic, "Weather");
    EXPECT_EQ(FirstPage(), 1);
    ASSERT_FALSE(PreviewPages().empty());
    EXPECT_EQ(PreviewPages().front(), 1);
}

TEST_F(TopicPlannerTest, ATopicWithoutActivitiesPreviewsOnePageWithThePageButtonsOff) {
    {
        // The table arrives open, so it is closed before it is emptied. This happens before the
        // form starts and has the file in use.
        TDataFileTable weather(DataFile("data.OAK"), "Weather");
        weather->Close();
        weather->EmptyTable();
    }
    ASSERT_NE(StartForm(), nullptr);
    ChooseTopic("Weather");
    ASSERT_EQ(CurrentTopic, "Weather");
    EXPECT_TRUE(Listed().empty());
    // With no current activity the preview still has its first page, but no chain to follow.
    EXPECT_EQ(PreviewPages(), std::vector<int>{1});
    EXPECT_FALSE(PageButtonsEnabled());
}

// A project that lacks one of the six pages: the links that would lead to it are not made.
TEST_F(TopicPlannerTest, APageTheProjectLacksIsSkipped) {
    {
        // What the form's report project registers, for loading before the form.
        RegisterVeroStdClasses();
        RegisterVeroDataViewClasses();
        TVeroProjectManager project(nullptr);
        project.SetFileName(DataFile("Project1.vro"));
        project.LoadFromFile();
        auto* page = dynamic_cast<TVeroPage*>(project.FindVeroComponent("Report1.Page3"));
        ASSERT_NE(page, nullptr);
        // Renaming is enough to make the page missing, since it can then no longer be found as
        // "Page3". The project is saved over the file that the form loads next.
        page->SetName("Spare");
        project.SaveToFile(DataFile("Project1.vro"));
    }
    // StartForm may fail without an exception having been recorded, so the list is tested before
    // its first entry is used.
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    ShowNewActivity("Aa four pages", "PD", {"Resources", "Learning intentions", "The adult's role"});
    // The streamed part is evaluated only when the check fails, and then the list has an entry, so
    // indexing it is in order.
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    // Three continuations would normally give four pages. The chain ends before the missing third
    // page, so the fourth is not reached either.
    EXPECT_EQ(PreviewPages(), (std::vector<int>{1, 2}));
}

// What the preview shows: the activity's first page drawn into the scroll box. The activity's own name and the
// topic appear once the project prints them from its data view.
TEST_F(TopicPlannerTest, ThePreviewShowsTheActivityPage) {
    ASSERT_NE(StartForm(), nullptr);
    ShowNewActivity("Aa puddle jumping", "PD", {"Resources"});
    TBitmap* page = Form->VrRenderPreview1->GetPagePicture();
    ASSERT_NE(page, nullptr);
    // The picture goes through a PNG file and back, so the pixels are counted in a bitmap separate
    // from the preview's own.
    page->SaveToPNGFile((DataFolder + "/../preview.png").c_str());
    TBitmap shot;
    shot.LoadFromFile((DataFolder + "/../preview.png").c_str());
    // When the variable is set, its value is taken as a folder and a copy of the picture is left
    // there for viewing.
    if (const char* keep = std::getenv("KELBOR_KEEP_PNG")) shot.SaveToPNGFile(AnsiString(keep) + "/preview.png");
    // Ink in the top fifth (title and heading), white paper elsewhere in the margins.
    auto dark = [&](int x1, int y1, int x2, int y2) {
        // Counts the pixels whose lower 24 bits, taken as one number, are below 0x808080; the mask
        // drops the top byte. Black (0x000000) counts and white (0xFFFFFF) does not.
        int hits = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) hits += (shot.PixelAt(x, y) & 0xFFFFFF) < 0x808080;
        return hits;
    };
    const int w = shot.GetWidth(), h = shot.GetHeight();
    EXPECT_GT(dark(0, 0, w, h / 5), 50);
    // Looks at a strip down the left side, 3 pixels in from the edges. For a picture 600 wide, x
    // runs from 3 to 29, and not one dark pixel is allowed there.
    EXPECT_EQ(dark(3, 3, w / 20, h - 3), 0);

    TVeroProjectManager* manager = Form->VrProject1->GetProjectManager();
    // The project is opened for the lookup and closed again before the preview is made anew.
    Form->VrProject1->Open();
    const bool printsData = manager->FindVeroComponent("DataView1") != nullptr;
    Form->VrProject1->Close();
    // The names can only be expected in the output when the project has the data view that
    // supplies them.
    if (printsData) {
        Form->DBGrid1CellClick(nullptr);
        // The cast is unchecked and relies on the writer's stream being a memory stream.
        auto* stream = static_cast<TMemoryStream*>(Form->VrVPSWriter1->GetStream());
        // The length is passed explicitly because the stream holds binary data, where a zero byte
        // would otherwise end the string early.
        const std::string bytes(static_cast<const char*>(stream->GetMemory()), size_t(stream->GetSize()));
        EXPECT_NE(bytes.find("Aa puddle jumping"), std::string::npos);
        EXPECT_NE(bytes.find("All About Me"), std::string::npos);
    }
}

namespace {

// The bytes of the data file that reading the whole topic touches, one flag per byte.
std::vector<bool> BytesRead(const std::string& file, const char* topic) {
    std::vector<bool> read;
    // The hook sees each file operation and answers how many bytes may go through; returning count
    // unchanged lets the operation run as usual, so this one only watches.
    SetFileFaultHook([&](TFileOperation operation, const AnsiString& path, int64_t position, uint64_t count,
                         const void*, uint32_t&) -> uint64_t {
        if (operation == TFileOperation::Read && path == file && position >= 0) {
            // Grows the flags to the end of the read and marks the range: 4096 bytes at position
            // 8192 give a size of 12288 with 8192 to 12287 set. Gaps between reads stay false.
            if (read.size() < uint64_t(position) + count) read.resize(size_t(position + int64_t(count)));
            std::fill_n(read.begin() + position, count, true);
        }
        return count;
    });
    {
        // The table is opened while the hook is in place, so the bytes needed for opening the
        // database count as read too. That is how they end up among the shared bytes of
        // DamageTopic.
        TDataFileTable table(file, topic);
        for (table->First(); !table->GetEof(); table->Next())
            for (int f = 0; f < table->GetFieldCount(); ++f) table->GetFields()[f]->GetAsString();
    }
    // The hook refers to this function's locals, so it has to be removed before they go out of
    // scope.
    SetFileFaultHook(nullptr);
    return read;
}

// Overwrites with noise what of the data file only `topic` reads, leaving whole what opening the database and
// reading the `kept` topics reads: `topic` alone can no longer be read.
void DamageTopic(const std::string& file, const char* topic, const std::vector<const char*>& kept) {
    const std::vector<bool> own = BytesRead(file, topic);
    // Becomes the union of what the kept topics read, growing to the longest of their readings.
    std::vector<bool> shared;
    for (const char* other : kept) {
        const std::vector<bool> read = BytesRead(file, other);
        if (read.size() > shared.size()) shared.resize(read.size());
        for (size_t at = 0; at < read.size(); ++at) shared[at] = shared[at] || read[at];
    }
    // Opening for both input and output keeps the existing content; output alone would empty the
    // file.
    std::fstream data(file, std::ios::in | std::ios::out | std::ios::binary);
    int64_t damaged = 0;
    for (size_t at = 0; at < own.size(); ++at) {
        // Bytes beyond the end of the shared flags count as not shared. If the topic reads 0 to 99
        // and the others 0 to 59, only 60 to 99 are overwritten.
        if (!own[at] || (at < shared.size() && shared[at])) continue;
        data.seekp(std::streamoff(at));
        data.put('\xA5');
        ++damaged;
    }
    // If the topic shared all its bytes with the others, nothing would be damaged and the tests
    // built on this would prove nothing.
    ASSERT_GT(damaged, 0);
}

}  // namespace

// A topic that cannot be read changes nothing: the Topic List keeps its plans, the chooser, the activities and the
// preview stay on the topic shown, and the message tells the practitioner what happened in their words.
TEST_F(TopicPlannerTest, ATopicThatCannotBeReadLeavesTheTopicShownAndTheTopicList) {
    // The two kept topics are the one shown at start-up and the one chosen at the end. The damage
    // is done before the form opens the file.
    DamageTopic(DataFile("data.OAK"), "Minibeasts", {"All About Me", "Weather"});
    AppendTopicListRows({{"Bug hunt", "KUW", "Garden", "Living things"}});
    ASSERT_NE(StartForm(), nullptr);
    ASSERT_EQ(CurrentTopic, "All About Me");
    // Moves away from the start-up state, to a filtered list with its last activity shown, so that
    // falling back to the defaults would not pass for leaving things unchanged.
    Click(Area(2));
    Form->OAKTable1->Last();
    Form->DBGrid1CellClick(nullptr);
    const std::vector<std::string> activities = Listed();
    // Listing has moved the cursor, so it is put on the last activity again before its name is
    // noted.
    Form->OAKTable1->Last();
    const std::string current = Form->OAKTable1->FieldByName("Activity")->GetAsString();
    ASSERT_FALSE(activities.empty());
    TBitmap before;
    // Kept in a bitmap of its own, so the preview after the failure can be compared with the one
    // before it.
    before.Assign(*Form->VrRenderPreview1->GetPagePicture());

    ChooseTopic("Minibeasts");
    // The question comes even though the topic then fails to load, so agreeing to it must not by
    // itself cost the plans.
    EXPECT_EQ(Questions, std::vector<std::string>{"This will delete current Topic List"});
    ASSERT_EQ(Exceptions.size(), 1u);
    EXPECT_EQ(Exceptions[0], "The topic \"Minibeasts\" could not be read. The data file may be damaged.");
    EXPECT_EQ(CurrentTopic, "All About Me");
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "All About Me");
    EXPECT_EQ(Form->OAKTable1->GetTableName(), "All About Me");
    // Has to stand before the Listed call below, which moves this table's cursor.
    EXPECT_EQ(Form->OAKTable1->FieldByName("Activity")->GetAsString(), current);
    EXPECT_EQ(Listed(), activities);
    EXPECT_EQ(Plans(), 1);
    const TImageDifference preview = CompareImages(before, *Form->VrRenderPreview1->GetPagePicture(), 0);
    EXPECT_TRUE(preview.SameSize);
    EXPECT_EQ(preview.DifferingShare, 0.0);

    // The same topic chosen again fails the same way; another good topic is still shown and empties the list.
    Exceptions.clear();
    // A second attempt shows that the first failure left nothing behind that would hide or change
    // the error.
    ChooseTopic("Minibeasts");
    EXPECT_EQ(Exceptions.size(), 1u);
    ChooseTopic("Weather");
    // Still one exception, the one from the attempt before: "Weather" added none.
    EXPECT_EQ(Exceptions.size(), 1u) << Exceptions.back();
    EXPECT_EQ(CurrentTopic, "Weather");
    EXPECT_FALSE(Listed().empty());
    EXPECT_EQ(Plans(), 0);
}

// The message names what the engine met: the topic in use by another program, a disk that could not be read, or
// damage; only damage says the data file may be damaged.
TEST(TopicReadFailureTest, SaysWhatTheEngineMet) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        const char* said;
    } cases[] = {
        {"a table locked by another program", [] { RaiseEngineError(-13); },
         "The topic \"Weather\" could not be read: another program is using it just now. Try again when it has "
         "finished."},
        {"a record locked by another program", [] { throw EOAKException(20225, "Table is locked"); },
         "The topic \"Weather\" could not be read: another program is using it just now. Try again when it has "
         "finished."},
        {"a read the disk refused",
         [] {
             // This case and the last share the code 10474, so the message text has to tell them
             // apart. Here it carries a system error, and the words after "ErrorMessage: " are
             // what the practitioner is shown in brackets; the last case has no such part and
             // counts as damage.
             throw EOAKException(10474,
                                 "Cannot Read from file: '/d/data.OAK' Position = 4096, Count = 4096, FilePosition = "
                                 "0, FileSize = 9000, ErrorCode:1117. ErrorMessage: Input/output error");
         },
         "The topic \"Weather\" could not be read: the computer could not read the data file from its disk "
         "(Input/output error)."},
        {"a file cut short",
         [] {
             throw EOAKException(10474,
                                 "Cannot Read from file: '/d/data.OAK' Position = 4096, Count = 4096: the file is "
                                 "only 100 bytes long");
         },
         "The topic \"Weather\" could not be read. The data file may be damaged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.raise();
            // A case that raises nothing would otherwise skip the catch block and pass without a
            // check.
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception& e) {
            EXPECT_EQ(TopicReadFailure("Weather", e), c.said);
        }
    }
}

// A topic the disk will not give back is told as such, not as damage, and changes nothing.
TEST_F(TopicPlannerTest, ATopicTheDiskCannotReadIsToldAsAReadFailure) {
    ASSERT_NE(StartForm(), nullptr);
    const std::string file = DataFile("data.OAK");
    // Set only after the form has started, so the start itself can read the file. Reads of the
    // data file get 0 bytes; other operations and other files go through in full.
    SetFileFaultHook(
        [&](TFileOperation operation, const AnsiString& path, int64_t, uint64_t count, const void*,
            uint32_t&) -> uint64_t { return operation == TFileOperation::Read && path == file ? 0 : count; });
    ChooseTopic("Minibeasts");
    // Removed straight after the attempt, because the hook refers to this test's local variables.
    SetFileFaultHook(nullptr);
    ASSERT_EQ(Exceptions.size(), 1u);
    // Finding the text at position 0 makes this a prefix check. It stops at the opening bracket,
    // so the system's own wording of the error is left open.
    EXPECT_EQ(Exceptions[0].find("The topic \"Minibeasts\" could not be read: the computer could not read the data "
                                 "file from its disk ("),
              0u)
        << Exceptions[0];
    EXPECT_EQ(CurrentTopic, "All About Me");
}
