/*
 * Runs a one-line report through a TVrSystem and through the default output, and checks what the
 * run draws, which engine settings come back, how the data system is held and which files are left
 * behind. The fixture points PDF output, the print server and temporary files at a scratch folder,
 * then builds a project whose first page carries a TLine. Tests with a system replace the status
 * and preview forms by callbacks, and look into the running report from the preview's omShow call.
 * Those that use the data system create it first and free it as their last step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/OSError.h"
#include "platform/print/Printers.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/PropInfo.h"
#include "report/model/VpVero.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrDataSystem.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/output/VpDevice.h"
#include "report/output/VpSystem.h"
#include "testing/TempFolder.h"
#include "testing/gui/ModalDriver.h"
#include "testing/print/PrintTestSupport.h"
#include "testing/report/VpTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A control that prints one line of text at the top of its page.
class TLine : public TVeroControl {
    KELBOR_CLASS(TLine, TVeroControl)
public:
    using TVeroControl::TVeroControl;
    static void DeclareProperties(TPropTableBuilder& table) {
        TPropDeclarer<TLine> d(table);
        d.String("Line", &TLine::GetLine, &TLine::SetLine);
    }
    const AnsiString& GetLine() const { return FLine; }
    void SetLine(const AnsiString& value) { FLine = value; }
    // The position counts in the units of the run, not in those the engine had before: the first
    // test sets millimetres and still expects 1.000 1.000 in the drawing.
    void Print(TBaseReport* base) override {
        base->SetFont("Arial", 16);
        base->PrintXY(1, 1, FLine);
    }

private:
    AnsiString FLine;
};

struct ReportOnSystem : ::testing::Test {
    static void SetUpTestSuite() {
        RegisterClass<TLine>();
        RegisterVeroStdClasses();
    }
    void SetUp() override {
        setenv("KELBOR_PDF_DIR", Folder.File("pdf").c_str(), 1);
        // Nothing creates this socket, so the CUPS client has no server to reach and the machine's
        // own printers stay out of the test.
        setenv("CUPS_SERVER", Folder.File("no-server.sock").c_str(), 1);
        setenv("TMPDIR", Folder.File("tmp").c_str(), 1);
        fs::create_directories(Folder.File("tmp"));
        SetPrintersHidden(false);
        // The refresh comes after the environment is set and before PDF is selected, so that the
        // selection works on the list of this test's surroundings.
        Printer()->Refresh();
        ASSERT_TRUE(GlobalPrinterDevice()->SelectPrinter("PDF", true));
        project.New();
        report = static_cast<TVeroReport*>(project.GetCurrentReport());
        auto* line = new TLine(report->GetFirstPage());
        line->SetName("Line1");
        line->SetParent(report->GetFirstPage());
        line->SetLine("Autumn leaves");
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        unsetenv("CUPS_SERVER");
        // These defaults outlive a test, and the last test changes them.
        VrOutputDefaults() = TVrOutputDefaults{};
        Printer()->Refresh();
    }
    // Members are destroyed in reverse order, so the project and the session are gone before the
    // folder object.
    TTempFolder Folder;
    THeadlessSession session;
    TVeroProjectManager project{nullptr};
    TVeroReport* report = nullptr;
};

TEST_F(ReportOnSystem, AReportSystemEngineRecordsThePagesAndGetsItsSettingsBack) {
    TVrSystem system(nullptr);
    system.SetSystemSetups(TSystemSetups{});
    system.GetSystemPrinter()->SetUnits(unMM);
    std::vector<std::string> drawn;
    int before = 0;
    system.SetOnBeforePrint([&](TObject*) { ++before; });
    system.SetOverrideStatus([](TVrSystem*, TOverrideMode, TForm*&) {});
    // The callback is called for several modes. The recorded pages are read on omShow, while the
    // filer's stream still belongs to the run.
    system.SetOverridePreview([&](TVrSystem* s, TOverrideMode mode, TForm*&) {
        if (mode != omShow) return;
        TLogRender log;
        log.Render(s->GetSystemFiler()->GetStream());
        drawn = log.Drawing();
    });
    report->SetAlwaysGenerate(true);
    report->ExecuteOnCopy(&system);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NE(drawn[0].find("Autumn leaves 1.000 1.000"), std::string::npos) << drawn[0];
    EXPECT_EQ(before, 1);
    EXPECT_EQ(system.GetSystemPrinter()->GetUnits(), unMM);
    // 25.4 millimetres make an inch, the factor that goes with unMM; both were set before the run
    // and must survive it.
    EXPECT_EQ(system.GetSystemPrinter()->GetUnitsFactor(), 25.4);
    // No OnPrint handler was set before the run, so none may remain after it.
    EXPECT_FALSE(system.GetOnPrint());
    EXPECT_TRUE(system.GetSystemOptions().Contains(soUseFiler));
}

TEST_F(ReportOnSystem, ARunHoldsTheDataSystemAndRefreshesItsListsNextTime) {
    TVeroDataSystem* client = VeroCreateDataSystem();
    ASSERT_NE(client, nullptr);
    TVrSystem system(nullptr);
    system.SetSystemSetups(TSystemSetups{});
    // Starts at a value other than the expected 1, so a preview that never gets to omShow fails
    // the test.
    int heldDuringRun = -1;
    bool staleDuringRun = false;
    system.SetOverrideStatus([](TVrSystem*, TOverrideMode, TForm*&) {});
    system.SetOverridePreview([&](TVrSystem*, TOverrideMode mode, TForm*&) {
        if (mode != omShow) return;
        heldDuringRun = client->GetControlCount();
        staleDuringRun = client->GetListStale();
    });
    report->ExecuteOnCopy(&system);
    EXPECT_EQ(heldDuringRun, 1);
    EXPECT_TRUE(staleDuringRun);
    EXPECT_EQ(client->GetControlCount(), 0);
    EXPECT_FALSE(project.GetPrinting());
    VeroFreeDataSystem();
}

// Another client holds the data system: the user is asked whether to wait again, and a Cancel ends the run with
// the silent abort, so that the caller prints nothing instead of reading pages that were never written.
TEST_F(ReportOnSystem, ARunRefusedTheDataSystemEndsWithTheSilentAbortAndNoOutput) {
    TVeroDataSystem* client = VeroCreateDataSystem();
    std::vector<AnsiString> asked;
    // Every wait step reports a timeout at once, so control is never gained and the test spends no
    // real time waiting.
    TVeroDataSystem::SetStepWait([](uint32_t, const THandle*, uint32_t) { return uint32_t(WAIT_TIMEOUT); });
    TVeroDataSystem::SetRetryQuestion([&asked](const AnsiString& text) {
        asked.push_back(text);
        // The first question makes the size 1 and is answered with true, a further try; the second
        // makes it 2 and is answered with false, which ends the run. Hence two equal texts are
        // expected.
        return asked.size() < 2;
    });
    TVrSystem system(nullptr);
    system.SetSystemSetups(TSystemSetups{});
    int shown = 0, printed = 0;
    system.SetOverrideStatus([](TVrSystem*, TOverrideMode, TForm*&) {});
    system.SetOverridePreview([&](TVrSystem*, TOverrideMode mode, TForm*&) { shown += mode == omShow; });
    system.SetOnBeforePrint([&](TObject*) { ++printed; });
    EXPECT_THROW(report->ExecuteOnCopy(&system), EAbort);
    // Both hooks are static and the question captures a local vector, so they are removed before
    // the test returns.
    TVeroDataSystem::SetStepWait(nullptr);
    TVeroDataSystem::SetRetryQuestion(nullptr);
    const AnsiString refused = "Unable to gain control of VERO Data Communication System.";
    EXPECT_EQ(asked, (std::vector<AnsiString>{refused, refused}));
    EXPECT_EQ(shown + printed, 0);
    EXPECT_EQ(client->GetControlCount(), 0);
    EXPECT_FALSE(project.GetPrinting());
    VeroFreeDataSystem();
}

TEST_F(ReportOnSystem, WithoutAnEngineTheOutputDefaultsDecideAndNoPageFileStays) {
    // With no engine given and the setup switched off, the run goes straight to the printer chosen
    // in SetUp, here PDF.
    VrOutputDefaults().AllowSetup = false;
    VrOutputDefaults().DefaultDest = rdPrinter;
    report->ExecuteOnCopy(nullptr);
    std::vector<std::string> pdfs;
    for (const auto& e : fs::directory_iterator(Folder.File("pdf"))) pdfs.push_back(e.path().string());
    ASSERT_EQ(pdfs.size(), 1u);
    std::string text;
    {
        TSystemClock real;
        // The system clock is in place just for this block, around an external program that runs
        // in real time.
        TClockGuard guard(real);
        EXPECT_EQ(RunProgram({"pdftotext", pdfs[0], "-"}, &text), 0);
    }
    EXPECT_NE(text.find("Autumn leaves"), std::string::npos) << text;
    // TMPDIR points at this folder, so a page file the run had left behind would be found here.
    EXPECT_TRUE(fs::is_empty(Folder.File("tmp")));
}

}  // namespace
