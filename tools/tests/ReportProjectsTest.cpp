/*
 * Writes the report projects into a temporary folder for each test and checks them through the
 * report engine. One test compares a load and save byte for byte; the others open a project with
 * the fixture's writer as engine, change it as the application would, and run it. The writer
 * records into the memory stream `out`, which is then searched as text or rendered to a bitmap
 * whose dark pixels are measured.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/Bitmap.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFiler.h"
#include "report/output/VpRenderCanvas.h"
#include "tools/ReportProjects.h"

namespace {
std::string FileBytes(const AnsiString& path) {
    TMemoryStream m;
    m.LoadFromFile(path);
    // The explicit length keeps zero bytes in the file from cutting the string short.
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

std::string StreamText(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

// Share of the pixels of a box that are dark.
double DarkShare(TBitmap& page, int x1, int y1, int x2, int y2) {
    // The right and bottom edges are excluded, and the box must not be empty, since the count of
    // its pixels is the divisor.
    int hits = 0, total = 0;
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            const uint32_t c = page.PixelAt(x, y) & 0xFFFFFF;
            ++total;
            // All three channels must be below 128, so a saturated colour such as pure red does
            // not count as dark.
            if (((c >> 16) & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && (c & 0xFF) < 128) ++hits;
        }
    }
    return double(hits) / total;
}

struct ReportProjects : ::testing::Test {
    AnsiString folder;
    TVPRenderDevice device{96};
    TVrVPSWriter writer{nullptr};
    TMemoryStream out;

    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        folder = AnsiString(::testing::TempDir()) + "report_projects_" + IntToStr(int(::getpid()));
        ForceDirectories(folder);
        WriteReportProjects(folder);
        writer.SetDevice(&device);
        writer.SetStreamMode(smUser);
        writer.SetStream(&out);
    }
    void TearDown() override {
        // The files go first because RemoveDir takes only an empty folder; a project added to
        // WriteReportProjects must be added here too.
        for (const char* name : {"Project1.vro", "Project2.vro", "Kelbo.vro"}) DeleteFile(folder + "/" + name);
        RemoveDir(folder);
    }
    AnsiString Path(const char* name) const { return folder + "/" + name; }
};

TEST_F(ReportProjects, EveryProjectLoadsAndSavesBackTheSameBytes) {
    // This test loads through the manager directly and registers the component classes itself; the
    // tests that open a TVrProject do without this call.
    RegisterVeroStdClasses();
    for (const char* name : {"Project1.vro", "Project2.vro", "Kelbo.vro"}) {
        const std::string stored = FileBytes(Path(name));
        TVeroProjectManager project(nullptr);
        project.SetFileName(Path(name));
        project.LoadFromFile();
        ASSERT_NE(project.FindReport("Report1", false), nullptr) << name;
        TMemoryStream again;
        {
            // The inner block destroys the helper before `again` is read, so anything it writes on
            // closing is included in the comparison.
            TStreamHelper stream(again);
            project.SaveToStream(stream);
        }
        EXPECT_EQ(StreamText(again), stored) << name;
    }
}

// The activity preview: "EL1" and "EL2" set link pages 1 to 3; the writer's window picks pages.
TEST_F(ReportProjects, ActivityPagesFollowTheLinksTheApplicationSets) {
    TVrProject project(nullptr);
    // The name is given without its extension here, while the topic plan's is given in full; both
    // have to open.
    project.SetProjectFile(Path("Project1"));
    project.SetEngine(&writer);
    TVeroProjectManager* manager = project.GetProjectManager();
    project.Open();
    // Slot 0 stays unused so that pages[n] is "Page" n.
    TVeroPage* pages[7] = {};
    for (int n = 1; n <= 6; ++n) {
        pages[n] = dynamic_cast<TVeroPage*>(manager->FindVeroComponent("Report1.Page" + IntToStr(n)));
        ASSERT_NE(pages[n], nullptr) << n;
    }
    const char* fields[6] = {"", "x", "x", "", "", ""};  // EL1 to EL5
    // Replaces the links stored in the file: fields 1 and 2 are filled, giving 1 to 2 and 2 to 3,
    // while the empty field 3 clears the link from page 3 and ends the run there.
    for (int n = 1; n <= 5; ++n) pages[n]->SetGotoPage(*fields[n] != 0 ? pages[n + 1] : nullptr);
    writer.SetLastPage(3);
    project.SetParam("Title", "Minibeasts");
    project.Execute();
    EXPECT_EQ(writer.GetPageCount(), 3);
    std::string recorded = StreamText(out);
    EXPECT_NE(recorded.find("The activity"), std::string::npos);
    EXPECT_NE(recorded.find("Learning intentions"), std::string::npos);
    EXPECT_EQ(recorded.find("The adult's role"), std::string::npos);

    writer.SetFirstPage(2);
    // Without clearing, the first run's "The activity" would still be found below. The last page
    // is still 3, so the window is now pages 2 to 3.
    out.Clear();
    project.Execute();
    EXPECT_EQ(writer.GetPageCount(), 2);
    recorded = StreamText(out);
    EXPECT_EQ(recorded.find("The activity"), std::string::npos);
    EXPECT_NE(recorded.find("Resources"), std::string::npos);
    EXPECT_NE(recorded.find("Learning intentions"), std::string::npos);
    project.Close();
}

struct TopicPlan : ReportProjects {
    TVrProject project{nullptr};
    TVeroText* text7 = nullptr;
    TVeroText* text8 = nullptr;
    TVeroMemo* memos[6] = {};

    // Fills the plan by name, as the planner does.
    void OpenAndFill() {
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
            // Emptied first because the plans below are appended to whatever text the memo holds.
            memos[n]->SetMemoText("");
        }
        text7->SetText("Minibeasts");
        text8->SetText("12 March 2025 to 4 April 2025");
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
        for (const auto& plan : plans) {
            for (int n = 0; n < 6; ++n) {
                // The area code picks the memo through its index in kTopicPlanAreas. "CD" and "MD"
                // come twice, so Memo1 and Memo3 end with two lines and the others with one.
                if (AnsiString(plan[0]) == kTopicPlanAreas[n].Code)
                    memos[n]->SetMemoText(memos[n]->GetMemoText() + plan[1] + "\n");
            }
        }
    }
};

TEST_F(TopicPlan, FilledPlanRecordsOnePageWithTopicRangeAndSixHeadedLists) {
    OpenAndFill();
    project.ExecuteReport("Report1");
    EXPECT_EQ(writer.GetPageCount(), 1);

    // 40 pixels per inch: an A4 page of 331 by 468 pixels.
    TBitmap page(331, 468);
    // The white ground makes unpainted pixels count as light in DarkShare.
    page.GetCanvas()->FillSolid(TRect{0, 0, 331, 468}, clWhite);
    TVrRenderCanvas render(nullptr);
    render.SetCanvas(page.GetCanvas());
    render.SetResolution(40, 40);
    // Rewound so that the recording is read from its start.
    out.SetPosition(0);
    render.Render(&out);
    page.SaveToPNGFile(::testing::TempDir() + "kelbo_topic_plan.png");

    EXPECT_GT(DarkShare(page, 100, 20, 230, 40), 0.05);  // the title
    EXPECT_GT(DarkShare(page, 120, 36, 210, 52), 0.03);  // the topic
    EXPECT_GT(DarkShare(page, 80, 50, 250, 66), 0.02);   // the date range
    for (int n = 0; n < 6; ++n) {
        const int left = n % 2 == 0 ? 20 : 171;
        // Repeats the builder's layout at 40 pixels per inch: row 0 is at 1.9 * 40 = 76. The memo
        // begins 0.3 inch, or 12 pixels, below its heading, which is where the first entry is
        // looked for.
        const int top = int((1.9 + (n / 2) * 3.1) * 40);
        EXPECT_GT(DarkShare(page, left, top - 8, left + 120, top + 12), 0.02) << "heading " << n;
        EXPECT_GT(DarkShare(page, left, top + 12, left + 120, top + 24), 0.02) << "first entry " << n;
        // This band begins 48 pixels into a memo 108 pixels high, below even a two-line list, so
        // ink here means the text ran on too far.
        EXPECT_LT(DarkShare(page, left, top + 60, left + 130, top + 100), 0.001) << "below the list " << n;
    }
    // Text begins at 0.5 inch, pixel 20, so the first 18 columns must hold no dark pixel at all.
    EXPECT_EQ(DarkShare(page, 0, 0, 18, 468), 0.0);  // the left margin
    project.Close();
}

TEST_F(TopicPlan, AMemoTooShortForOneLineEndsTheRunWithAnError) {
    OpenAndFill();
    // 0.05 inch is 3.6 points, less than a line of text needs. Index 2 is "Memo3", the name the
    // message must carry along with its page.
    memos[2]->SetHeight(0.05);
    try {
        project.ExecuteReport("Report1");
        FAIL() << "the run went on";
    } catch (const EVeroException& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("Page1"), std::string::npos) << message;
        EXPECT_NE(message.find("Memo3"), std::string::npos) << message;
    }
    // The run ended aborted: the writer dropped the page it had open and stands ready again.
    EXPECT_EQ(writer.GetPageCount(), 0);
    // Checked after the exception as well, since an aborted run must not leave the writer in the
    // middle of a job.
    EXPECT_FALSE(writer.GetPrinting());
    project.Close();
}
}  // namespace
