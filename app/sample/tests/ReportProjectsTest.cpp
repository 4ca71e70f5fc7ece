/*
 * Runs the stored report projects over test records and checks what they print. The base fixture
 * joins a writer to a memory stream; a test opens its tables, gives a project its file and the
 * writer as engine, opens it, links its pages or fills its memos, executes and closes it. Printed
 * text is then counted in the stream, and pages are rendered to small bitmaps whose dark areas
 * show where things stand. Links and memo texts are set after Open and before the run, since they
 * decide how many pages come out.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/gfx/Bitmap.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrCsDataBand.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrDirectDataView.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFiler.h"
#include "app/sample/ReportProjects.h"
#include "app/sample/tests/TopicDataFixture.h"

namespace {
// The length is passed along with the memory, so zero bytes in a stored project do not cut the
// comparison short.
std::string FileBytes(const AnsiString& path) {
    TMemoryStream m;
    m.LoadFromFile(path);
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

// Returns a copy, which stays valid when the stream is cleared or written again.
std::string StreamText(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

// The writer keeps to the stream it was last given; a test that hands it another one must give it
// this one back.
struct ReportProjects : TopicDataTest {
    TVPRenderDevice device{96};
    TVrVPSWriter writer{nullptr};
    TMemoryStream out;

    void SetUp() override {
        TopicDataTest::SetUp();
        writer.SetDevice(&device);
        writer.SetStreamMode(smUser);
        writer.SetStream(&out);
    }
    AnsiString Path(const char* name) const { return Data(name); }
};

TEST_F(ReportProjects, EveryProjectLoadsAndSavesBackTheSameBytes) {
    OpenData({MakeActivity("Ladybird spots", "MD")});
    for (const char* name : {"Project1.vro", "Project2.vro", "Kelbo.vro"}) {
        const std::string stored = FileBytes(Path(name));
        TVeroProjectManager project(nullptr);
        project.SetFileName(Path(name));
        project.LoadFromFile();
        ASSERT_NE(project.FindReport("Report1", false), nullptr) << name;
        TMemoryStream again;
        {
            // The helper ends with this block, before the bytes are compared, so that anything it
            // does on leaving is part of the result.
            TStreamHelper stream(again);
            project.SaveToStream(stream);
        }
        EXPECT_EQ(StreamText(again), stored) << name;
    }
}

// The activity projects read the topic table's columns under their own names, each by its type.
TEST_F(ReportProjects, ActivityProjectsDeclareEveryTopicColumnOverTheirConnection) {
    OpenData({MakeActivity("Ladybird spots", "MD")});
    // The two projects differ in their connection: the first prints the topic table's current
    // record, the second the Topic List's, as the runs below show.
    const struct {
        const char* File;
        const char* Connection;
    } cases[] = {{"Project1.vro", "VrDataSetConnection1"}, {"Project2.vro", "VrDataSetConnection3"}};
    for (const auto& c : cases) {
        TVeroProjectManager project(nullptr);
        project.SetFileName(Path(c.File));
        project.LoadFromFile();
        auto* view = dynamic_cast<TVeroDataView*>(project.FindVeroComponent("DataView1"));
        ASSERT_NE(view, nullptr) << c.File;
        EXPECT_EQ(view->GetConnectionName(), c.Connection);
        ASSERT_EQ(project.GetDataObjectList().size(), 1u);
        // The fields must stand in the order of TTopicColumn, because the loop below takes child
        // and column by the same index.
        EXPECT_EQ(view->ChildCount(), tcColumnCount);
        for (int column = 0; column < tcColumnCount; ++column) {
            auto* field = dynamic_cast<TVeroDataField*>(view->Child(column));
            ASSERT_NE(field, nullptr);
            // A size of 0 marks a memo column in the column table, so the expected type follows
            // from it and needs no list of its own.
            const bool memo = TopicColumn(column).Size == 0;
            EXPECT_EQ(field->DataType(), memo ? dtMemo : dtString) << TopicColumn(column).Name;
            // A column name with spaces is stored in angle brackets, as the check after the loop
            // shows, so the brackets come off before the names are compared.
            EXPECT_EQ(VeroWithoutBrackets(field->GetFieldName()), TopicColumn(column).Name);
        }
        EXPECT_EQ(dynamic_cast<TVeroDataField*>(view->Child(tcAreaOfProvision))->GetFieldName(), "<Area of Provision>");
        for (int n = 1; n <= 6; ++n)
            EXPECT_NE(dynamic_cast<TVeroPage*>(project.FindVeroComponent("Report1.Page" + IntToStr(n))), nullptr);
    }
}

// Four activities of 1, 3, 6 and 2 pages; a test moves the table to one of them and calls Refresh.
// The page array is used from 1 to 6, so that an index is the page's number.
struct ActivityPreview : ReportProjects {
    TVrProject project{nullptr};
    TVeroPage* pages[7] = {};

    void SetUp() override {
        ReportProjects::SetUp();
        OpenData({MakeActivity("Ant farm", "KUW", 1), MakeActivity("Bee dance", "PD", 3),
                  MakeActivity("Caterpillar count", "MD", 6), MakeActivity("Dragonfly wings", "CD", 2)});
        // The file is named without its extension here, so the project has to find Project1.vro by
        // itself.
        project.SetProjectFile(Path("Project1"));
        project.SetEngine(&writer);
    }
    // RefreshActivityPreview: links by EL1 to EL5 of the current record, the topic as "Title", one run.
    void Refresh() {
        // Refresh ends by closing the project, so each call opens it again and looks the pages up
        // anew instead of using pointers from the run before.
        project.Open();
        TVeroProjectManager* manager = project.GetProjectManager();
        for (int n = 1; n <= 6; ++n) {
            pages[n] = dynamic_cast<TVeroPage*>(manager->FindVeroComponent("Report1.Page" + IntToStr(n)));
            ASSERT_NE(pages[n], nullptr) << n;
        }
        // ELn filled means page n + 1 exists. For "Bee dance" EL1 and EL2 are filled: page 1 links
        // to 2, page 2 to 3, page 3 to nothing, and the last page becomes 2, then 3. With EL1
        // empty the last page stays as the caller set it.
        for (int n = 1; n <= 5; ++n) {
            const bool more = !OAKTable1->FieldByName("EL" + IntToStr(n))->GetAsString().empty();
            pages[n]->SetGotoPage(more ? pages[n + 1] : nullptr);
            if (more) writer.SetLastPage(n + 1);
        }
        // Without this the counts would include the text of the run before.
        out.Clear();
        project.SetParam("Title", OAKTable1->GetTableName());
        project.Execute();
        project.Close();
    }
};

TEST_F(ActivityPreview, PagesShowTheCurrentActivityWithinTheWindowTheLinksSet) {
    ASSERT_TRUE(OAKTable1->Locate("Activity", Variant("Bee dance"), {}));
    // Set wider than the activity needs, so that the 3 read back below can only come from the
    // links.
    writer.SetLastPage(6);
    Refresh();
    EXPECT_EQ(writer.GetLastPage(), 3);
    EXPECT_EQ(writer.GetPageCount(), 3);
    EXPECT_EQ(Occurrences(out, "Bee dance"), 3 + 4);  // the name heads each page; four texts name it too
    EXPECT_EQ(Occurrences(out, "Minibeasts"), 3);
    EXPECT_EQ(Occurrences(out, "Area: PD"), 3);
    EXPECT_EQ(Occurrences(out, "To look closely at Bee dance."), 1);
    EXPECT_EQ(Occurrences(out, "Page 3 of Bee dance"), 1);
    // The run prints the current record alone, not the whole table.
    EXPECT_EQ(Occurrences(out, "Ant farm"), 0);

    // "Next": the window starts at page 2.
    writer.SetFirstPage(2);
    Refresh();
    // The window runs from 2 to 3. The learning intention is on page 1, so its text must now be
    // missing from the stream.
    EXPECT_EQ(writer.GetPageCount(), 2);
    EXPECT_EQ(Occurrences(out, "To look closely at Bee dance."), 0);
    EXPECT_EQ(Occurrences(out, "Page 2 of Bee dance"), 1);
    EXPECT_EQ(Occurrences(out, "Page 3 of Bee dance"), 1);
}

TEST_F(ActivityPreview, ARunLeavesTheTopicTableOnItsRecordWithItsFilter) {
    // Two of the four records pass the filter. The run must neither drop the filter nor move off
    // the record, since the preview works on the table the user is looking at.
    OAKTable1->SetFilter("Area = 'MD' or Area = 'CD'");
    ASSERT_TRUE(OAKTable1->Locate("Activity", Variant("Dragonfly wings"), {}));
    writer.SetLastPage(6);
    Refresh();
    // "Dragonfly wings" has two pages, so only EL1 links and the last page drops from 6 to 2.
    EXPECT_EQ(writer.GetPageCount(), 2);
    EXPECT_EQ(Occurrences(out, "Page 2 of Dragonfly wings"), 1);
    EXPECT_TRUE(OAKTable1->GetActive());
    EXPECT_EQ(OAKTable1->GetFilter(), "Area = 'MD' or Area = 'CD'");
    EXPECT_TRUE(OAKTable1->GetFiltered());
    EXPECT_EQ(OAKTable1->FieldByName("Activity")->GetAsString(), "Dragonfly wings");
    EXPECT_EQ(OAKTable1->GetRecordCount(), 2);

    // The page as the preview shows it: title, activity, area line, headings and memos where they belong.
    writer.SetFirstPage(1);
    writer.SetLastPage(1);
    ASSERT_TRUE(OAKTable1->Locate("Activity", Variant("Caterpillar count"), {}));
    Refresh();
    TBitmap page(331, 468);
    RenderPage(out, 1, page);
    EXPECT_GT(DarkShare(page, 120, 20, 210, 32), 0.05);  // the topic, centred
    // The same rows left of the topic are blank, which a title set to the left would not leave.
    EXPECT_EQ(DarkShare(page, 30, 20, 100, 32), 0.0);
    EXPECT_GT(DarkShare(page, 30, 44, 130, 56), 0.05);   // the activity
    EXPECT_GT(DarkShare(page, 30, 60, 80, 68), 0.03);    // the area
    EXPECT_GT(DarkShare(page, 30, 98, 110, 106), 0.03);  // "Learning intention" and its text below
    EXPECT_GT(DarkShare(page, 30, 108, 150, 116), 0.02);
    EXPECT_GT(DarkShare(page, 30, 152, 80, 160), 0.02);   // the resources
    EXPECT_GT(DarkShare(page, 30, 250, 140, 258), 0.02);  // what to do
    EXPECT_EQ(DarkShare(page, 0, 0, 28, 468), 0.0);       // the left margin
    EXPECT_EQ(OAKTable1->FieldByName("Activity")->GetAsString(), "Caterpillar count");
}

// A topic without activities: the preview shows its first page with the topic and nothing of an activity.
TEST_F(ReportProjects, AnEmptyTopicTablePreviewsOnePageWithTheTopicOnly) {
    OpenData({});
    TVrProject project(nullptr);
    project.SetProjectFile(Path("Project1.vro"));
    project.SetEngine(&writer);
    writer.SetLastPage(6);
    project.Open();
    // There is no record whose EL columns could be read, so every link is cleared and the run must
    // stop after page 1 although the last page is 6.
    for (int n = 1; n <= 5; ++n)
        dynamic_cast<TVeroPage*>(project.GetProjectManager()->FindVeroComponent("Report1.Page" + IntToStr(n)))
            ->SetGotoPage(nullptr);
    project.SetParam("Title", "Minibeasts");
    project.Execute();
    project.Close();
    EXPECT_EQ(writer.GetPageCount(), 1);
    EXPECT_EQ(Occurrences(out, "Minibeasts"), 1);
    // The label is fixed text and prints even so; only the area code after it is missing.
    EXPECT_EQ(Occurrences(out, "Area: "), 1);
    EXPECT_EQ(Occurrences(out, "(invalid)"), 0);
    EXPECT_TRUE(OAKTable1->GetActive());
    EXPECT_TRUE(OAKTable1->GetEof());
}

// Print all: each Topic List record in turn prints its own pages under the topic's name.
TEST_F(ReportProjects, ShortTermPlansPrintEachTopicListRecordOnItsChainedPages) {
    // The topic table gives only the title here, by its name; the printed activities come from the
    // Topic List.
    OpenData({MakeActivity("Ant farm", "KUW")});
    const struct {
        const char* Name;
        int Pages;
    } plans[] = {{"Snail trails", 2}, {"Spider webs", 1}, {"Woodlouse hotel", 4}};
    for (const auto& plan : plans) AddToTopicList(MakeActivity(plan.Name, "KUW", plan.Pages));
    OAKTable2->SetFilter("Area = 'KUW'");

    TVrProject VrProject3(nullptr);
    VrProject3.SetProjectFile(Path("Project2.vro"));
    VrProject3.SetEngine(&writer);
    int printed = 0;
    for (OAKTable2->FindFirst(); !OAKTable2->GetEof(); OAKTable2->Next()) {
        // Keeps the index within the three plans, and ends the loop should a run put the Topic
        // List back on a wrong record and records come round again.
        ASSERT_LT(printed, 3);
        const auto& plan = plans[printed++];
        EXPECT_EQ(OAKTable2->FieldByName("Activity")->GetAsString(), plan.Name);
        VrProject3.Open();
        TVeroProjectManager* manager = VrProject3.GetProjectManager();
        TVeroPage* pages[7] = {};
        for (int n = 1; n <= 6; ++n)
            pages[n] = dynamic_cast<TVeroPage*>(manager->FindVeroComponent("Report1.Page" + IntToStr(n)));
        // The same chain as in the preview: "Woodlouse hotel" with 4 pages has EL1 to EL3 filled,
        // so page 4 gets no link and is the last.
        for (int n = 1; n <= 5; ++n)
            pages[n]->SetGotoPage(OAKTable2->FieldByName("EL" + IntToStr(n))->GetAsString().empty() ? nullptr
                                                                                                    : pages[n + 1]);
        // A stream for each record, so that the counts below see one plan only and another plan's
        // name in it is an error.
        TMemoryStream stream;
        writer.SetStream(&stream);
        VrProject3.SetParam("Title", OAKTable1->GetTableName());
        VrProject3.Execute();
        VrProject3.Close();
        // The page count is that of this run, not a running sum: 2, then 1, then 4.
        EXPECT_EQ(writer.GetPageCount(), plan.Pages) << plan.Name;
        EXPECT_EQ(Occurrences(stream, "Minibeasts"), plan.Pages);
        EXPECT_EQ(Occurrences(stream, "Short Term Plan"), plan.Pages);
        EXPECT_EQ(Occurrences(stream, std::string("To look closely at ") + plan.Name), 1);
        // Page 1 carries no such line, so a plan of one page expects none.
        EXPECT_EQ(Occurrences(stream, std::string("Page ") + IntToStr(plan.Pages) + " of " + plan.Name),
                  plan.Pages > 1 ? 1 : 0);
        for (const auto& other : plans)
            if (&other != &plan) {
                EXPECT_EQ(Occurrences(stream, other.Name), 0) << plan.Name;
            }
        // The run put the Topic List back where the loop stands.
        EXPECT_EQ(OAKTable2->FieldByName("Activity")->GetAsString(), plan.Name);
        EXPECT_EQ(OAKTable2->GetFilter(), "Area = 'KUW'");
    }
    EXPECT_EQ(printed, 3);
    // The streams of the loop are gone by now; the writer must not be left pointing at the last of
    // them.
    writer.SetStream(&out);
}

// The memos are indexed from 0 in the order of kTopicPlanAreas, so memos[2] is "Memo3" and takes
// the MD activities.
struct TopicPlan : ReportProjects {
    TVrProject project{nullptr};
    TVeroText* text7 = nullptr;
    TVeroText* text8 = nullptr;
    TVeroMemo* memos[6] = {};

    // Opens the plan and empties its memos, finding everything by name as the planner does.
    void OpenPlan() {
        project.SetProjectFile(Path("Kelbo.vro"));
        project.SetEngine(&writer);
        TVeroProjectManager* manager = project.GetProjectManager();
        project.Open();
        auto* page = dynamic_cast<TVeroPage*>(manager->FindVeroComponent("Report1.Page1"));
        ASSERT_NE(page, nullptr);
        text7 = dynamic_cast<TVeroText*>(manager->FindVeroComponent("Text7", page));
        text8 = dynamic_cast<TVeroText*>(manager->FindVeroComponent("Text8", page));
        ASSERT_TRUE(text7 && text8);
        for (int n = 0; n < 6; ++n) {
            memos[n] = dynamic_cast<TVeroMemo*>(manager->FindVeroComponent("Memo" + IntToStr(n + 1), page));
            ASSERT_NE(memos[n], nullptr);
            // Add appends to what a memo holds, so any text stored in the project would otherwise
            // print ahead of the activities.
            memos[n]->SetMemoText("");
        }
        text7->SetText("Minibeasts");
        text8->SetText("12 March 2025 to 4 April 2025");
    }
    // Each activity is one line of its area's memo, in the order added. A code that matches no
    // area adds nothing and raises no error.
    void Add(const AnsiString& area, const AnsiString& activity) {
        for (int n = 0; n < 6; ++n)
            if (area == kTopicPlanAreas[n].Code) memos[n]->SetMemoText(memos[n]->GetMemoText() + activity + "\n");
    }
    // The plan is not opened here: each test calls OpenPlan first, because Add needs the memos it
    // finds.
    void SetUp() override {
        ReportProjects::SetUp();
        OpenData({MakeActivity("Ant farm", "KUW")});
    }
};

TEST_F(TopicPlan, AShortPlanRecordsOnePageWithTopicRangeAndSixHeadedLists) {
    OpenPlan();
    const char* plans[][2] = {
        {"CD", "Printing butterflies with folded paint"},
        {"CLL", "Story sack: The Very Hungry Caterpillar"},
        {"MD", "Counting spots on ladybirds"},
        {"PSED", "Caring for the snail tank together"},
        {"PD", "Wriggling like worms to music"},
        {"KUW", "Bug hunt in the garden with magnifiers"},
        {"CD", "Clay snails with spiral shells"},
        {"MD", "Sorting minibeasts by number of legs"},
    };
    for (const auto& plan : plans) Add(plan[0], plan[1]);
    project.ExecuteReport("Report1");
    EXPECT_EQ(writer.GetPageCount(), 1);

    TBitmap page(331, 468);
    RenderPage(out, 1, page);
    EXPECT_GT(DarkShare(page, 100, 20, 230, 40), 0.05);  // the title
    EXPECT_GT(DarkShare(page, 120, 36, 210, 52), 0.03);  // the topic
    EXPECT_GT(DarkShare(page, 80, 50, 250, 66), 0.02);   // the date range
    // The six bands stack from the region's top: heading, then one line per activity of the area.
    const int lines[6] = {2, 1, 2, 1, 1, 1};
    double top = 1.8;
    for (int n = 0; n < 6; ++n) {
        // Positions are in layout units at 40 pixels each: the first band starts at 1.8, pixel 72,
        // with its heading in the rows just below and its entries from 14 pixels down, about 7 a
        // line.
        const int y = int(top * 40);
        EXPECT_GT(DarkShare(page, 20, y + 4, 120, y + 13), 0.03) << "heading " << n;
        EXPECT_EQ(DarkShare(page, 20, y + 14, 28, y + 14 + lines[n] * 7), 0.0) << "indent " << n;
        EXPECT_GT(DarkShare(page, 28, y + 14, 120, y + 14 + lines[n] * 7), 0.02) << "entries " << n;
        // A band grows with its list but is never under 0.65: two lines give 0.45 + 0.334 = 0.784,
        // one line gives 0.617 and so 0.65. The second band thus starts at 2.584, pixel 103.
        top += std::max(0.65, 0.45 + lines[n] * 0.167);
    }
    // The lists end at 5.968, pixel 238. The check stops at 430, above the page number at the
    // foot.
    EXPECT_LT(DarkShare(page, 0, int(top * 40) + 4, 331, 430), 0.001);  // nothing below the last list
    EXPECT_EQ(DarkShare(page, 0, 0, 18, 468), 0.0);                     // the left margin
    project.Close();
}

TEST_F(TopicPlan, AMemoTooShortForOneLineEndsTheRunWithAnError) {
    OpenPlan();
    Add("MD", "Counting spots on ladybirds");
    // A designer moves the memo out of its band onto the page and leaves it too short.
    memos[2]->SetParent(memos[2]->GetPage());
    memos[2]->SetExpandParent(false);
    // A line takes about 0.167, so not even one fits in 0.05.
    memos[2]->SetHeight(0.05);
    try {
        project.ExecuteReport("Report1");
        FAIL() << "the run went on";
    } catch (const EVeroException& e) {
        // The message must name both the page and the memo, so that the one to correct can be
        // found in the project.
        const std::string message = e.what();
        EXPECT_NE(message.find("Page1"), std::string::npos) << message;
        EXPECT_NE(message.find("Memo3"), std::string::npos) << message;
    }
    // The run ended aborted: the writer dropped the page it had open and stands ready again.
    EXPECT_EQ(writer.GetPageCount(), 0);
    EXPECT_FALSE(writer.GetPrinting());
    project.Close();
}

// A Topic List of 200 activities: the lists flow over several pages, every activity prints once, and each
// area's heading stands where its list starts.
TEST_F(TopicPlan, ALongTopicListFlowsOverPagesWithEveryActivityOnce) {
    OpenPlan();
    std::vector<std::string> names[6];
    for (int i = 0; i < 200; ++i) {
        // 7 leaves 1 when divided by 6, so this equals i % 6: the activities go round the areas in
        // turn, 34 each for the first two and 33 for the rest.
        const int area = (i * 7) % 6;
        char name[64];
        // Three digits keep every name the same length, so none is found inside another and each
        // can be counted exactly.
        std::snprintf(name, sizeof name, "Minibeast activity %03d", i);
        names[area].push_back(name);
        Add(kTopicPlanAreas[area].Code, name);
    }
    project.ExecuteReport("Report1");
    const int pages = writer.GetPageCount();
    EXPECT_GE(pages, 4);
    EXPECT_LE(pages, 6);

    const std::string text = StreamText(out);
    size_t previousEnd = 0;
    for (int n = 0; n < 6; ++n) {
        for (const std::string& name : names[n]) EXPECT_EQ(Occurrences(out, name), 1) << name;
        const size_t heading = text.find(kTopicPlanAreas[n].Heading);
        const size_t first = text.find(names[n].front());
        const size_t last = text.find(names[n].back());
        ASSERT_NE(heading, std::string::npos) << n;
        EXPECT_LT(heading, first) << n;
        // The first heading of an area must come after the last activity of the area before, so
        // the lists follow each other without mixing.
        EXPECT_GT(heading, previousEnd) << n;
        // A list carried on to the next page is headed there again, never more often than pages it touches.
        EXPECT_LE(Occurrences(out, kTopicPlanAreas[n].Heading), pages);
        previousEnd = last;
    }
    EXPECT_EQ(Occurrences(out, "Minibeasts"), pages);  // the topic heads every page

    // Every page full down to the region's foot but the last, the page number at the foot.
    for (int p = 1; p <= pages; ++p) {
        TBitmap page(331, 468);
        RenderPage(out, p, page);
        EXPECT_GT(DarkShare(page, 120, 36, 210, 52), 0.03) << p;
        // The page number's place at the lower right; it is below the region, so long lists must
        // not push it away.
        EXPECT_GT(DarkShare(page, 280, 438, 312, 448), 0.01) << p;
        if (p < pages) {
            // Entries must reach the lowest rows here; a gap would mean that a list was moved
            // whole to the next page instead of being split.
            EXPECT_GT(DarkShare(page, 28, 420, 120, 434), 0.02) << p;
        }
        EXPECT_EQ(DarkShare(page, 0, 0, 18, 468), 0.0) << p;
    }
    project.Close();
}
}  // namespace
