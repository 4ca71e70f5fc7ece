/*
 * Tests the shared Printer() object from outside: the printer list, page geometry, PDF files,
 * named and aborted jobs, hiding, and delivery to a private CUPS scheduler. The fixture steers
 * that one process-wide object through environment variables, and a test that changes the server
 * or hides the printers calls Refresh before it looks at the list. Finished jobs are found through
 * GetLastFile or GetLastJobId, then checked with external PDF tools for page count, text and
 * rendered pixels.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/gfx/Bitmap.h"
#include "testing/gfx/ReferencePage.h"
#include "platform/print/Printers.h"
#include "testing/print/PrintTestSupport.h"
#include "platform/rtl/Clock.h"

namespace fs = std::filesystem;

namespace {

// Each test sees only the PDF printer writing into its own folder, unless it points the client
// at a scheduler of its own.
class PrinterTest : public ::testing::Test {
protected:
    // Printer() outlives the single test, so the hiding switch, the output name and the list left
    // by the test before are reset here. Refresh comes last because it must read the list under
    // the new environment.
    void SetUp() override {
        setenv("KELBOR_PDF_DIR", FFolder.Path().c_str(), 1);
        // Nothing listens on this path, so a CUPS server running on the host cannot add its queues
        // to the list.
        setenv("CUPS_SERVER", (FFolder.Path() + "/no-server.sock").c_str(), 1);
        unsetenv("KELBOR_NO_PRINTERS");
        SetPrintersHidden(false);
        Printer()->SetOutputFileName("");
        Printer()->Refresh();
    }
    // A failed assertion can leave a job open. It must be aborted here, because the next SetUp
    // calls Refresh, which is not allowed while printing.
    void TearDown() override {
        if (Printer()->GetPrinting()) Printer()->Abort();
        Printer()->SetOutputFileName("");
        unsetenv("CUPS_SERVER");
    }
    // Gives -1 for a missing name. SetPrinterIndex takes -1 as "select the default", so check the
    // result before passing it on.
    int32_t IndexOf(const AnsiString& name) {
        const auto& names = Printer()->GetPrinters();
        auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : int32_t(it - names.begin());
    }
    // Two pages: the reference drawing, then one line of text on a landscape page.
    void PrintReference(const AnsiString& title) {
        TPrinter* p = Printer();
        p->SetTitle(title);
        p->BeginDoc();
        // The layout gets the printer's resolution, so the drawing keeps its physical size at any
        // dpi.
        DrawReferencePage(p->GetCanvas(), TReferenceLayout{p->GetXDPI()});
        // NewPage reads the settings at the moment of the call, so the orientation has to change
        // before it; the first page stays portrait.
        p->Settings().Orientation = DMORIENT_LANDSCAPE;
        p->NewPage();
        p->GetCanvas()->SetTextAlign(TA_TOP);
        p->GetCanvas()->TextOut(100, 100, "Second page");
        p->EndDoc();
        // The settings outlive the job; without this line the next job would start in landscape.
        p->Settings().Orientation = DMORIENT_PORTRAIT;
    }
    // Reads the number after the "Pages:" label, whose length is the 6; atoi skips the padding, so
    // "Pages:   2" gives 2. A failed run or a missing label gives -1, which matches no expected
    // count.
    static int PdfPages(const std::string& file) {
        std::string info;
        if (RunProgram({"pdfinfo", file}, &info) != 0) return -1;
        const size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    // GoogleTest builds a new fixture for each test, so files of an earlier test cannot push a
    // title on to "(2)".
    TTempFolder FFolder;
};

}  // namespace

TEST_F(PrinterTest, WithoutAServerOnlyThePdfPrinterExistsAndIsTheDefault) {
    TPrinter* p = Printer();
    ASSERT_EQ(p->GetPrinters(), std::vector<AnsiString>{"PDF"});
    EXPECT_EQ(p->GetDefaultIndex(), 0);
    EXPECT_EQ(p->GetPrinterIndex(), 0);
    EXPECT_TRUE(p->IsPdfPrinter());
    EXPECT_EQ(p->GetXDPI(), 300);
    // A4 portrait at 300 dpi, no unprintable margins.
    TDeviceCaps caps = p->GetCaps();
    // 210 mm / 25.4 * 300 = 2480.3 and 297 mm / 25.4 * 300 = 3507.9, each rounded to the nearest
    // pixel.
    EXPECT_EQ(caps.PhysicalWidth, 2480);
    EXPECT_EQ(caps.PhysicalHeight, 3508);
    EXPECT_EQ(caps.HorzRes, 2480);
    EXPECT_EQ(caps.PhysicalOffsetX, 0);
    EXPECT_EQ(p->GetMaxCopies(), 1);
    EXPECT_FALSE(p->CanDuplex());
    // With one printer only index 0 is valid. An index past the list raises, unlike -1, which
    // selects the default.
    EXPECT_THROW(p->SetPrinterIndex(5), EPrinter);
    EXPECT_FALSE(p->GetFonts().empty());
}

TEST_F(PrinterTest, AServerThatNeverAnswersHoldsTheListForSecondsAtMost) {
    // Takes connections and never answers: every read of the client waits for its timeout.
    TTempFolder folder{"/tmp"};  // a socket's path must stay short
    const std::string path = folder.Path() + "/silent.sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    // accept is never called: the backlog alone lets the client's connections succeed, after which
    // its reads get no data.
    ASSERT_EQ(listen(listener, 16), 0);
    setenv("CUPS_SERVER", path.c_str(), 1);
    // This reads the installed clock, which must be the real one here. A TFakeClock would not
    // notice time spent waiting on a socket, and the limit below would hold whatever happened.
    const uint64_t start = GetTickCount64();
    Printer()->Refresh();
    EXPECT_LT(GetTickCount64() - start, 5000u);
    EXPECT_EQ(Printer()->GetPrinters(), std::vector<AnsiString>{"PDF"});
    close(listener);
}

TEST_F(PrinterTest, SettingsShapeThePage) {
    TPrinter* p = Printer();
    p->Settings().Orientation = DMORIENT_LANDSCAPE;
    // Landscape swaps the sides of the sheet, so the A4 height of 3508 becomes the width.
    EXPECT_EQ(p->GetCaps().PhysicalWidth, 3508);
    p->Settings().Orientation = DMORIENT_PORTRAIT;
    p->Settings().PaperSize = DMPAPER_LETTER;
    EXPECT_EQ(p->GetCaps().PhysicalWidth, 2550);  // 8.5 in
    p->Settings().PaperSize = DMPAPER_USER;
    p->Settings().PaperWidth = 1000;  // 100 mm
    p->Settings().PaperLength = 10;   // below the smallest custom size
    // 100 mm / 25.4 * 300 = 1181.1. The length of 10 is raised to kMinCustomPaper, 254 tenths of a
    // millimetre, which is 300 pixels.
    EXPECT_EQ(p->GetCaps().PhysicalWidth, 1181);
    EXPECT_EQ(p->GetCaps().PhysicalHeight, 300);  // clamped to one inch
    p->Settings().PrintQuality = 600;
    EXPECT_EQ(p->GetXDPI(), 600);
    // No job is open, so this is the measuring canvas; its font has to follow the new resolution
    // for text measurements to fit the page.
    EXPECT_EQ(p->GetCanvas()->GetFont()->GetPixelsPerInch(), 600);
    p->SetPrinterIndex(-1);  // reselecting restores the defaults
    EXPECT_EQ(p->Settings().PaperSize, DMPAPER_A4);
    ASSERT_NE(FindPaper(DMPAPER_A4), nullptr);
    EXPECT_EQ(FindPaper(10)->Id, DMPAPER_A4);  // A4 small is an A4 sheet
    EXPECT_EQ(FindPaper(999), nullptr);
}

TEST_F(PrinterTest, PdfPrinterKeepsTheReferencePageWithItsTextsAndMarks) {
    PrintReference("Reference");
    const std::string file = Printer()->GetLastFile();
    // The title becomes the file name, without a number as the folder holds no such file yet.
    EXPECT_EQ(file, FFolder.Path() + "/Reference.pdf");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(PdfPages(file), 2);
    const std::string text = PdfText(file);
    for (const char* t : kReferenceTexts) EXPECT_NE(text.find(t), std::string::npos) << t;
    EXPECT_NE(text.find("Second page"), std::string::npos);

    // Rendered at 96 dpi the page matches the 96-dpi design of the drawing.
    ASSERT_EQ(RunProgram({"pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1", "-singlefile", file,
                          FFolder.Path() + "/page"}),
              0);
    TBitmap page;
    page.LoadFromFile(FFolder.Path() + "/page.png");
    TCanvas* c = page.GetCanvas();
    // The points are in the drawing's 96-dpi coordinates, so they hold only for a render made with
    // -r 96. The job itself was drawn at 300 dpi, so a scaling error would shift the shapes away
    // from them.
    EXPECT_EQ(c->GetPixel(70, 80), clRed);
    EXPECT_EQ(c->GetPixel(200, 80), clBlue);
    EXPECT_EQ(c->GetPixel(300, 200), clGreen);
    EXPECT_EQ(c->GetPixel(70, 270), clWhite);
    EXPECT_EQ(c->GetPixel(600, 900), clWhite);
    // The monochrome glyph comes out in the text and background colours.
    EXPECT_EQ(c->GetPixel(152, 222), clMaroon);
    EXPECT_EQ(c->GetPixel(157, 222), clYellow);
    // Set KELBOR_GFX_DUMP to a folder to keep the rendered page for viewing.
    if (const char* dir = std::getenv("KELBOR_GFX_DUMP")) page.SaveToPNGFile(AnsiString(dir) + "/printed.png");
}

TEST_F(PrinterTest, QuickJobsNeverOverwriteEachOther) {
    TPrinter* p = Printer();
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        // The slash must not reach the path as a folder separator; the expected names show it
        // replaced by an underscore.
        p->SetTitle("Plan/Week");
        p->BeginDoc();
        p->GetCanvas()->TextOut(10, 10, "Job " + std::to_string(i));
        p->EndDoc();
        files.push_back(p->GetLastFile());
    }
    EXPECT_EQ(files[0], FFolder.Path() + "/Plan_Week.pdf");
    EXPECT_EQ(files[1], FFolder.Path() + "/Plan_Week (2).pdf");
    EXPECT_EQ(files[2], FFolder.Path() + "/Plan_Week (3).pdf");
    // Numbering starts at 2 for the second file, so the third job, with i = 2, is in "(3)" and
    // holds "Job 2".
    EXPECT_NE(PdfText(files[2]).find("Job 2"), std::string::npos);
}

TEST_F(PrinterTest, JobToANamedFileAndAbort) {
    TPrinter* p = Printer();
    const std::string named = FFolder.Path() + "/named.pdf";
    p->SetOutputFileName(named);
    p->BeginDoc();
    // Both calls are refused while a job is open and must leave it intact: the EndDoc after them
    // still writes the file.
    EXPECT_THROW(p->BeginDoc(), EPrinter);
    EXPECT_THROW(p->SetPrinterIndex(0), EPrinter);
    p->EndDoc();
    EXPECT_EQ(p->GetLastFile(), named);
    // A job with nothing drawn still has one page.
    EXPECT_EQ(PdfPages(named), 1);
    EXPECT_THROW(p->EndDoc(), EPrinter);

    p->SetOutputFileName(FFolder.Path() + "/aborted.pdf");
    p->BeginDoc();
    p->Abort();
    EXPECT_TRUE(p->GetAborted());
    // An aborted job leaves no file under the requested name.
    EXPECT_FALSE(fs::exists(FFolder.Path() + "/aborted.pdf"));

    p->SetOutputFileName(FFolder.Path() + "/no/such/folder/x.pdf");
    // The missing folder has to surface at BeginDoc, before any drawing, and must not leave the
    // object in the printing state.
    EXPECT_THROW(p->BeginDoc(), EPrinter);
    EXPECT_FALSE(p->GetPrinting());
}

TEST_F(PrinterTest, TheSwitchHidesEveryPrinter) {
    SetPrintersHidden(true);
    Printer()->Refresh();
    EXPECT_TRUE(Printer()->NoPrinters());
    EXPECT_EQ(Printer()->GetPrinterIndex(), -1);
    EXPECT_THROW(Printer()->BeginDoc(), EPrinter);
    // The switch is turned off first, so the second check depends on the environment variable
    // alone.
    SetPrintersHidden(false);
    setenv("KELBOR_NO_PRINTERS", "1", 1);
    Printer()->Refresh();
    EXPECT_TRUE(Printer()->NoPrinters());
}

TEST_F(PrinterTest, PrintingReachesARealScheduler) {
    TPrivateScheduler scheduler;
    // Without a scheduler of its own the test is skipped rather than failed.
    if (!scheduler.Failure().empty()) GTEST_SKIP() << "No private print scheduler: " << scheduler.Failure();
    setenv("CUPS_SERVER", scheduler.Socket().c_str(), 1);
    TPrinter* p = Printer();
    p->Refresh();
    const int32_t index = IndexOf(TPrivateScheduler::QueueName);
    ASSERT_GE(index, 0) << "the queue is not among the printers";
    EXPECT_GE(IndexOf("PDF"), 0);
    p->SetPrinterIndex(index);
    EXPECT_FALSE(p->IsPdfPrinter());
    // Set after SetPrinterIndex, since selecting a printer resets the settings to its defaults.
    p->Settings().Copies = 2;
    PrintReference("Scheduler test");
    ASSERT_GT(p->GetLastJobId(), 0);

    const std::string job = scheduler.Jobs() + "/job-" + std::to_string(p->GetLastJobId()) + ".pdf";
    // The job reaches the scheduler's folder some time after EndDoc returns, so the file is polled
    // every 20 ms for up to 5 seconds.
    const uint64_t end = GetTickCount64() + 5000;
    while (!fs::exists(job) && GetTickCount64() < end) Sleep(20);
    ASSERT_TRUE(fs::exists(job)) << "the job did not arrive";
    EXPECT_EQ(PdfPages(job), 2);
    EXPECT_NE(PdfText(job).find(kReferenceTexts[0]), std::string::npos);
    std::ifstream options(scheduler.Jobs() + "/job-" + std::to_string(p->GetLastJobId()) + ".options");
    std::string line;
    std::getline(options, line);
    // rfind from position 0 tests the start of the line; the trailing space keeps "copies=20" from
    // matching.
    EXPECT_EQ(line.rfind("copies=2 ", 0), 0u) << line;
    EXPECT_NE(line.find("media=iso_a4_210x297mm"), std::string::npos) << line;
}
