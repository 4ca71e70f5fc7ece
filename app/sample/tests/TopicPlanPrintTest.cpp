/*
 * Fills a topic plan report by hand, runs it through preview and printing to the "PDF" printer,
 * and reads the printed file back as text. The fixture points the printer, the temporary files and
 * the report project into a temporary folder, then sets up the report system the project runs on.
 * Both tests open the project, write its texts and memos, and call ExecuteReport. An idle handler
 * then plays the user on the modal windows, one step a turn. The checks come after the project is
 * closed: page texts, their order, and an empty temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/print/Printers.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrDataComm.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFormPreview.h"
#include "report/output/VpFormSetup.h"
#include "report/output/VpFormStatus.h"
#include "report/output/VpRenderPreview.h"
#include "report/output/VpSystem.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"
#include "testing/gui/GuiFixture.h"
#include "testing/print/PrintTestSupport.h"
#include "app/sample/ReportProjects.h"
#include "app/sample/tests/TopicDataFixture.h"

namespace fs = std::filesystem;

namespace {

// The planner's topic plan, run through a report system set up as the planner's, on the headless
// window system and the PDF printer.
struct TopicPlanPrint : GuiTest {
    void SetUp() override {
        setenv("KELBOR_PDF_DIR", Folder.File("pdf").c_str(), 1);
        // Nothing creates this socket, so no print queue of the machine can get into the printer
        // list. It has to be set before the Refresh below, which reads the list anew.
        setenv("CUPS_SERVER", Folder.File("no-server.sock").c_str(), 1);
        // A directory of its own lets the tests check at the end that the run left no temporary
        // file behind.
        setenv("TMPDIR", Folder.File("tmp").c_str(), 1);
        fs::create_directories(Folder.File("tmp"));
        fs::create_directories(Folder.File("data"));
        SetPrintersHidden(false);
        Printer()->Refresh();
        ASSERT_TRUE(GlobalPrinterDevice()->SelectPrinter("PDF", true));
        RegisterVeroStdClasses();
        WriteReportProjects(Folder.File("data"));

        VrSystem1.SetTitleSetup("Output Options");
        VrSystem1.SetTitleStatus("Report Status");
        VrSystem1.SetTitlePreview("Report Preview");
        VrSystem1.SetSystemSetups(TSystemSetups{ssAllowCopies, ssAllowCollate, ssAllowDuplex, ssAllowDestPreview,
                                                ssAllowDestPrinter, ssAllowPrinterSetup, ssAllowPreviewSetup});
        // The modal preview is what holds ExecuteReport until the user closes it, so the idle
        // steps of the tests run inside that call.
        VrSystem1.SetSystemOptions(TSystemOptions{soShowStatus, soAllowPrintFromPreview, soPreviewModal});
        VrSystem1.GetSystemFiler()->SetStatusFormat("Generating page %p");
        VrSystem1.GetSystemPreview()->SetZoomFactor(50);
        VrProject2.SetEngine(&VrSystem1);
        VrProject2.SetProjectFile(Folder.File("data") + "/Kelbo.vro");
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        unsetenv("CUPS_SERVER");
        // Follows the unsetenv calls, so that the list is read without this fixture's CUPS_SERVER.
        Printer()->Refresh();
    }

    // Members are built in this order and destroyed in reverse: the process is prepared before the
    // report components exist, and the project goes before the system that is its engine and
    // before the folder holding its file.
    TReportProcess Prepared;
    TTempFolder Folder;
    TVrSystem VrSystem1{nullptr};
    TVrProject VrProject2{nullptr};
};

// The short case: three activities that fit on one page, with the windows' captions, the zoom and
// the status text checked on the way.
TEST_F(TopicPlanPrint, PreviewAndPrintShowsTheStatusOpensTheModalPreviewAndPrintsThePlan) {
    // Filled as the planner fills it: the memos emptied, the topic and the long dates, then one line
    // per Topic List record whose area is one of the six.
    const TDateTime start = EncodeDate(2025, 3, 12), finish = EncodeDate(2025, 4, 4);
    VrProject2.Open();
    TVeroProjectManager* manager = VrProject2.GetProjectManager();
    auto* page = dynamic_cast<TVeroPage*>(manager->FindVeroComponent("Report1.Page1"));
    ASSERT_NE(page, nullptr);
    auto* text7 = dynamic_cast<TVeroText*>(manager->FindVeroComponent("Text7", page));
    auto* text8 = dynamic_cast<TVeroText*>(manager->FindVeroComponent("Text8", page));
    ASSERT_TRUE(text7 && text8);
    TVeroMemo* memos[6] = {};
    for (int n = 0; n < 6; ++n) {
        memos[n] = dynamic_cast<TVeroMemo*>(manager->FindVeroComponent("Memo" + IntToStr(n + 1), page));
        ASSERT_NE(memos[n], nullptr);
        memos[n]->SetMemoText("");
    }
    text7->SetText("Minibeasts");
    // "dddddd" is the long date format; the two dates come out as "12 March 2025 to 04 April
    // 2025", which the printed text is searched for below.
    text8->SetText(FormatDateTime("dddddd", start) + " to " + FormatDateTime("dddddd", finish));
    const char* topicList[][2] = {{"KUW", "Bug hunt in the garden"},
                                  {"MD", "Counting spots on ladybirds"},
                                  {"XYZ", "Not an area of the plan"},
                                  {"CD", "Clay snails with spiral shells"}};
    for (const auto& record : topicList) {
        // Memo n + 1 belongs to kTopicPlanAreas[n]. "XYZ" matches no code, so its record reaches
        // no memo and must be missing from the PDF.
        for (int n = 0; n < 6; ++n)
            if (AnsiString(record[0]) == kTopicPlanAreas[n].Code)
                memos[n]->SetMemoText(memos[n]->GetMemoText() + record[1] + "\n");
    }

    bool statusShown = false;
    // Looks at the status window while it still shows. The flag stays false if no such form is
    // found, and a later form or call overwrites an earlier result.
    VrSystem1.SetOnAfterPrint([&](TObject*) {
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (auto* f = dynamic_cast<TVpStatusForm*>(Screen->GetForm(i)))
                statusShown = f->GetVisible() && f->GetCaption() == "Report Status" &&
                              f->StatusLabel->GetCaption() == "Generating page 1";
    });
    // Set by the first step and used again by the third, when the same preview is still open
    // beneath the closed setup dialog.
    TVeroPreviewForm* preview = nullptr;
    double zoom = 0;
    std::vector<std::function<void()>> steps = {
        [&] {
            preview = dynamic_cast<TVeroPreviewForm*>(Screen->GetActiveForm());
            ASSERT_NE(preview, nullptr);
            EXPECT_TRUE(preview->GetFormState().Contains(fsModal));
            EXPECT_EQ(preview->GetCaption(), "Report Preview");
            zoom = preview->GetRenderPreview()->GetZoomFactor();
            InjectKey(VK_CONTROL, true);
            // Ctrl+P carries its control character: 'P' - 'A' + 1 is 16.
            InjectKeyPress('P', 'P' - 'A' + 1);
            InjectKey(VK_CONTROL, false);
        },
        [&] {
            auto* setup = dynamic_cast<TVPSetupForm*>(Screen->GetActiveForm());
            ASSERT_NE(setup, nullptr);
            InjectClick(Center(setup->OKBut));
        },
        [&] {
            preview->PageEdit->SetFocus();
            InjectKeyPress('X', 'x');
        },
    };
    size_t turn = 0;
    Application->SetOnIdle([&](TObject*, bool&) {
        if (turn < steps.size()) {
            // The turn moves on before the step runs, so a failed step is not repeated and an idle
            // call from within a step would take the next one.
            steps[turn++]();
        } else if (++turn > steps.size() + 100) {
            // Gives up on a window that will not close. With three steps, turn is 3 after the
            // last; the 101st idle call after that makes it 104 and aborts the active modal
            // window, and later calls abort whichever is still open.
            if (TCustomForm* f = Screen->GetActiveForm(); f && f->GetFormState().Contains(fsModal))
                f->SetModalResult(mrAbort);
        }
    });
    VrProject2.ExecuteReport("Report1");
    // The handler refers to locals of this test, so it must not outlive them.
    Application->SetOnIdle(nullptr);
    VrProject2.Close();

    EXPECT_TRUE(statusShown);
    EXPECT_EQ(zoom, 50.0);
    EXPECT_LT(turn, steps.size() + 100);  // closed by its own key, not given up
    std::vector<std::string> pdfs;
    for (const auto& e : fs::directory_iterator(Folder.File("pdf"))) pdfs.push_back(e.path().string());
    // Only the print from the preview writes a file; showing the preview adds none.
    ASSERT_EQ(pdfs.size(), 1u);
    std::string text;
    {
        TSystemClock real;
        // The real clock applies just to this block, while the outside program runs.
        TClockGuard guard(real);
        EXPECT_EQ(RunProgram({"pdftotext", pdfs[0], "-"}, &text), 0);
    }
    for (const char* wanted : {"Minibeasts", "12 March 2025 to 04 April 2025", "Bug hunt in the garden",
                               "Counting spots on ladybirds", "Clay snails with spiral shells"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
    EXPECT_EQ(text.find("Not an area"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(Folder.File("tmp")));
}

// 200 activities from the Topic List: the plan runs over several pages, printed from the preview to the PDF
// printer, and the file's text holds every activity once, each area's heading before its list.
TEST_F(TopicPlanPrint, ALongTopicListPrintsOverSeveralPagesWithEveryActivityOnce) {
    if (!ProgramOnPath("pdftotext")) GTEST_SKIP() << "pdftotext is not installed (scripts/install-deps adds it)";
    VrProject2.Open();
    TVeroProjectManager* manager = VrProject2.GetProjectManager();
    auto* page = dynamic_cast<TVeroPage*>(manager->FindVeroComponent("Report1.Page1"));
    ASSERT_NE(page, nullptr);
    dynamic_cast<TVeroText*>(manager->FindVeroComponent("Text7", page))->SetText("Minibeasts");
    dynamic_cast<TVeroText*>(manager->FindVeroComponent("Text8", page))->SetText("12 March 2025 to 4 April 2025");
    std::vector<std::string> lists[6];
    TVeroMemo* memos[6] = {};
    for (int n = 0; n < 6; ++n) {
        memos[n] = dynamic_cast<TVeroMemo*>(manager->FindVeroComponent("Memo" + IntToStr(n + 1), page));
        ASSERT_NE(memos[n], nullptr);
        memos[n]->SetMemoText("");
    }
    for (int i = 0; i < 200; ++i) {
        // 5 and 6 share no factor, so six activities in a row go to areas 0, 5, 4, 3, 2, 1. Of the
        // 200, areas 0 and 5 get 34 and the others 33; no list is empty, which front() and back()
        // below rely on.
        const int area = (i * 5) % 6;
        // Numbers 1000 to 1199 all have four digits, so no name is the beginning of another and
        // each can be counted exactly. "Minibeast activity" does not contain "Minibeasts", which
        // keeps the topic's count apart.
        const std::string name = "Minibeast activity " + std::to_string(1000 + i);
        lists[area].push_back(name);
        memos[area]->SetMemoText(memos[area]->GetMemoText() + name + "\n");
    }

    // Print from the preview (Ctrl+P, OK), then close it with its own key.
    TVeroPreviewForm* preview = nullptr;
    int pages = 0;
    std::vector<std::function<void()>> steps = {
        [&] {
            preview = dynamic_cast<TVeroPreviewForm*>(Screen->GetActiveForm());
            ASSERT_NE(preview, nullptr);
            // Read while the preview is open; the printed file is checked against this count
            // later.
            pages = preview->GetRenderPreview()->GetPageCount();
            InjectKey(VK_CONTROL, true);
            InjectKeyPress('P', 'P' - 'A' + 1);
            InjectKey(VK_CONTROL, false);
        },
        [&] { InjectClick(Center(dynamic_cast<TVPSetupForm*>(Screen->GetActiveForm())->OKBut)); },
        [&] {
            preview->PageEdit->SetFocus();
            InjectKeyPress('X', 'x');
        },
    };
    size_t turn = 0;
    Application->SetOnIdle([&](TObject*, bool&) {
        if (turn < steps.size()) {
            steps[turn++]();
        } else if (++turn > steps.size() + 100) {
            if (TCustomForm* f = Screen->GetActiveForm(); f && f->GetFormState().Contains(fsModal))
                f->SetModalResult(mrAbort);
        }
    });
    VrProject2.ExecuteReport("Report1");
    Application->SetOnIdle(nullptr);
    VrProject2.Close();
    EXPECT_LT(turn, steps.size() + 100);
    EXPECT_GE(pages, 4);

    std::vector<std::string> pdfs;
    for (const auto& e : fs::directory_iterator(Folder.File("pdf"))) pdfs.push_back(e.path().string());
    ASSERT_EQ(pdfs.size(), 1u);
    std::string text;
    {
        TSystemClock real;
        TClockGuard guard(real);
        ASSERT_EQ(RunProgram({"pdftotext", pdfs[0], "-"}, &text), 0);
    }
    const auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // No page number is higher than the last, so "Page 5" of five pages cannot also match a longer
    // number.
    EXPECT_EQ(count("Page " + std::to_string(pages)), 1);
    // The topic is printed once on each page, not just on the first.
    EXPECT_EQ(count("Minibeasts"), pages);
    size_t previousEnd = 0;
    for (int n = 0; n < 6; ++n) {
        for (const std::string& name : lists[n]) EXPECT_EQ(count(name), 1) << name;
        const size_t heading = text.find(kTopicPlanAreas[n].Heading);
        ASSERT_NE(heading, std::string::npos) << kTopicPlanAreas[n].Heading << "\n" << text;
        EXPECT_LT(previousEnd, heading) << kTopicPlanAreas[n].Heading;
        EXPECT_LT(heading, text.find(lists[n].front())) << kTopicPlanAreas[n].Heading;
        // Where the area's last activity begins; the next heading must come after it. With the
        // check on the first activity, this keeps each list between its own heading and the next.
        previousEnd = text.find(lists[n].back());
    }
    EXPECT_TRUE(fs::is_empty(Folder.File("tmp")));
}

}  // namespace
