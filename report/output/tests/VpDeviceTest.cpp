/*
 * Runs the shared printer device against a PDF printer and against no printer at all. The fixture
 * points the environment at a folder of its own and refreshes the printer list, so results do not
 * depend on the machine's printers. The job test records pages, replays them one at a time onto
 * the device canvas and reads the resulting PDF back as text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/os/FileUtils.h"
#include "report/output/VpDevice.h"
#include "report/output/VpRenderCanvas.h"
#include "testing/report/VpTestSupport.h"

namespace {

// Collects what the command writes to standard output. If the pipe cannot be opened the result is
// empty, so the text checks of the caller fail.
std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// The printer device against the built-in PDF printer, with no print server reachable.
class PrinterDeviceTest : public ::testing::Test {
protected:
    std::string Folder;
    void SetUp() override {
        Folder = ::testing::TempDir() + "vp-device-" + std::to_string(::getpid());
        std::filesystem::create_directories(Folder);
        setenv("KELBOR_PDF_DIR", Folder.c_str(), 1);
        setenv("CUPS_SERVER", (Folder + "/no-server.sock").c_str(), 1);
        unsetenv("KELBOR_NO_PRINTERS");
        SetPrintersHidden(false);
        // Refresh comes last so that the list is built from the settings made above.
        Printer()->Refresh();
    }
    void TearDown() override {
        // One test hides the printers; without this the later ones in the process would find none.
        SetPrintersHidden(false);
        unsetenv("CUPS_SERVER");
        Printer()->Refresh();
        std::filesystem::remove_all(Folder);
    }
};

TEST_F(PrinterDeviceTest, ListsSelectsAndDescribesThePdfPrinter) {
    TVpPrinterDevice& device = *GlobalPrinterDevice();
    const std::vector<AnsiString> printers = device.GetPrinters();
    ASSERT_FALSE(printers.empty());
    EXPECT_NE(std::find(printers.begin(), printers.end(), "PDF"), printers.end());
    EXPECT_FALSE(device.NoPrinters());
    // Index -1 asks for the default printer, and the getter then returns its real place in the
    // list.
    device.SetPrinterIndex(-1);
    EXPECT_EQ(printers[size_t(device.GetPrinterIndex())], "PDF");
    EXPECT_TRUE(device.SelectPrinter("pdf", false));
    // A failed selection returns false and leaves PDF, chosen just before without regard to case,
    // in place.
    EXPECT_FALSE(device.SelectPrinter("No Such Printer", true));
    EXPECT_EQ(device.GetDeviceName(), "PDF");
    EXPECT_EQ(device.XDPI(), 300);
    EXPECT_GT(device.PageWidth(), 2000);
    EXPECT_GT(device.PageHeight(), device.PageWidth());
    EXPECT_FALSE(device.GetPapers().empty());
    ASSERT_NE(device.GetDevMode(), nullptr);

    device.SetCopies(device.MaxCopies());
    EXPECT_EQ(device.GetCopies(), device.MaxCopies());
    EXPECT_FALSE(device.SetPaperSize(256, 5, 5));
    // A named paper needs no dimensions, hence the zeros.
    EXPECT_TRUE(device.SetPaperSize(DMPAPER_A4, 0, 0));
    EXPECT_EQ(device.GetDevMode()->PaperSize, DMPAPER_A4);
    device.SetOrientation(poLandScape);
    EXPECT_EQ(device.GetOrientation(), poLandScape);
    EXPECT_GT(device.PageWidth(), device.PageHeight());
    // The device is global, so the orientation is put back for later users.
    device.SetOrientation(poPortrait);
    EXPECT_THROW(device.EndDoc(), EVeroPrinter);
    EXPECT_FALSE(device.PrinterSetupDialog());
}

TEST_F(PrinterDeviceTest, JobCyclePrintsRecordedPagesIntoAPdf) {
    TRecorder recorder;
    TVrVPSWriter& w = *recorder.Writer;
    w.Start();
    w.SetFont("Arial", 14);
    w.PrintXY(1, 1, "Activity preview page one");
    w.NewPage();
    w.PrintXY(1, 1, "Second page of the run");
    w.Finish();

    TVpPrinterDevice& device = *GlobalPrinterDevice();
    device.SetPrinterIndex(-1);
    device.SetTitle("vp-device-job");
    device.BeginDoc();
    // Starting a second job is refused, and the open job goes on undisturbed.
    EXPECT_THROW(device.BeginDoc(), EVeroPrinter);
    TVrRenderCanvas render(nullptr);
    render.SetCanvas(device.GetCanvas());
    // Recorded positions are scaled to the canvas, so the renderer needs the resolution of the
    // device it draws on.
    render.SetResolution(device.XDPI(), device.YDPI());
    recorder.Stream.SetPosition(0);
    // One page per replay, with a new device page between them.
    render.SetFirstPage(1);
    render.SetLastPage(1);
    render.Render(&recorder.Stream);
    device.NewPage();
    // The canvas is fetched again because the device has moved to a new page.
    render.SetCanvas(device.GetCanvas());
    render.SetFirstPage(2);
    render.SetLastPage(2);
    render.Render(&recorder.Stream);
    device.EndDoc();
    const AnsiString file = Printer()->GetLastFile();
    ASSERT_TRUE(FileExists(file)) << file;
    const std::string text = RunCommand("pdftotext -layout '" + file + "' - 2>/dev/null");
    EXPECT_NE(text.find("Activity preview page one"), std::string::npos) << text;
    EXPECT_NE(text.find("Second page of the run"), std::string::npos) << text;
    EXPECT_NE(text.find('\f'), std::string::npos);
}

TEST_F(PrinterDeviceTest, WithoutPrintersTheDeviceSaysSo) {
    SetPrintersHidden(true);
    Printer()->Refresh();
    TVpPrinterDevice& device = *GlobalPrinterDevice();
    EXPECT_TRUE(device.NoPrinters());
    EXPECT_EQ(device.GetPrinterIndex(), -1);
    EXPECT_EQ(device.MaxCopies(), 1);
    EXPECT_EQ(device.GetDevMode(), nullptr);
    // The request for 3 is held to MaxCopies, which is 1 without a printer.
    device.SetCopies(3);
    EXPECT_EQ(device.GetCopies(), 1);

    // A recorder without a device of its own measures on a 96-dpi render device.
    TMemoryStream stream;
    TVrVPSWriter writer(nullptr);
    // With smUser the caller supplies the stream and owns it. It is declared before the writer and
    // so outlives it.
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    EXPECT_EQ(writer.GetPrinterIndex(), -1);
    EXPECT_EQ(writer.GetPageWidth(), 8.5);
    writer.Start();
    EXPECT_EQ(writer.GetXDPI(), 96);
    EXPECT_EQ(writer.GetDeviceName(), "Render");
    writer.Finish();
    // The stand-by device lasts no longer than the run.
    EXPECT_EQ(writer.GetOwnDevice(), nullptr);
}

}  // namespace
