// Bar codes recorded on a page, drawn to pictures by the canvas renderer and by the PDF printer,
// must be read back by a bar code scanner program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/print/Printers.h"
#include "report/output/VpBars.h"
#include "report/output/VpDevice.h"
#include "report/output/VpRenderCanvas.h"
#include "report/output/VpRenderPrinter.h"
#include "testing/print/PrintTestSupport.h"
#include "testing/report/VpTestSupport.h"

namespace {

// Each symbology at 0.02 inch per module, one below the other, and the text a scanner reports.
std::vector<std::string> RecordBarCodes(TRecorder& r) {
    TVrVPSWriter& w = *r.Writer;
    w.SetTitle("Bar codes");
    w.Start();
    w.SetFont("Arial", 12);
    std::vector<std::string> want;
    // With steps of 1.4 inches the seven tops run from 0.75 to 9.15, so all fit on an 11 inch
    // page.
    double y = 0.75;
    auto place = [&](TVPBarsBase& bars, const std::string& text, const std::string& scanned) {
        bars.SetBarWidth(0.02);
        bars.SetLeft(1);
        bars.SetTop(y);
        bars.SetText(text);
        bars.Print();
        y += 1.4;
        want.push_back(scanned);
    };
    TVPBars2of5 i25(&w);
    i25.SetUseChecksum(true);
    // The check digit 0 makes eight digits; this symbology encodes digits in pairs and needs an
    // even count.
    place(i25, "7654321", "I2/5:76543210");
    TVPBarsCode39 c39(&w);
    place(c39, "CODE 39", "CODE-39:CODE 39");
    TVPBarsCode128 c128(&w);
    place(c128, "Kelbor 2 report", "CODE-128:Kelbor 2 report");
    TVPBarsCode128 digits(&w);
    // Eight digits after a letter make the encoder change to set C inside the text.
    place(digits, "A12345678", "CODE-128:A12345678");
    TVPBarsUPC upc(&w);
    // The check digit is 2, and the scanner reports UPC-A as EAN-13 with a leading zero: 0 +
    // 03600029145 + 2.
    place(upc, "03600029145", "EAN-13:0036000291452");
    TVPBarsEAN ean(&w);
    place(ean, "400638133393", "EAN-13:4006381333931");
    // Drawn without place(), so it keeps its own bar width and adds nothing to the expected texts.
    TVPBarsPostNet post(&w);
    post.SetLeft(1);
    post.SetTop(y);
    post.SetText("12345");
    post.Print();
    w.Finish();
    return want;
}

// Returns one "type:text" line per code found, sorted because the scanner's order need not be the
// drawing order; callers sort their expected texts too.
std::vector<std::string> Scan(const std::string& png) {
    std::string out;
    // EXPECT rather than ASSERT, which cannot be used in a function returning a value. zbarimg
    // also exits non-zero when it finds no code.
    EXPECT_EQ(RunProgram({"zbarimg", "-q", png}, &out, 60000), 0) << png;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(out.substr(start, nl - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(VpBarsScan, CanvasPictureScansToTheTexts) {
    if (!ProgramOnPath("zbarimg")) GTEST_SKIP() << "zbarimg is not installed";
    TTempFolder folder;
    TRecorder recorder;
    std::vector<std::string> want = RecordBarCodes(recorder);
    std::sort(want.begin(), want.end());
    // 8.5 x 11 inches at 300 dpi, which makes a 0.02 inch module 6 pixels wide.
    TBitmap page(2550, 3300);
    // The scanner needs light spaces and margins around the dark bars.
    page.GetCanvas()->FillSolid(TRect{0, 0, 2550, 3300}, clWhite);
    TVrRenderCanvas render(nullptr);
    render.SetCanvas(page.GetCanvas());
    render.SetResolution(300, 300);
    render.SetLastPage(1);
    render.Render(&recorder.Stream);
    const std::string file = folder.File("barcodes_300dpi.png");
    page.SaveToPNGFile(file);
    EXPECT_EQ(Scan(file), want);
}

TEST(VpBarsScan, PdfPrinterPageScansToTheTexts) {
    if (!ProgramOnPath("zbarimg")) GTEST_SKIP() << "zbarimg is not installed";
    TTempFolder folder;
    // The environment is set before Refresh so that the printer list is rebuilt under it.
    setenv("KELBOR_PDF_DIR", folder.Path().c_str(), 1);
    setenv("CUPS_SERVER", (folder.Path() + "/no-server.sock").c_str(), 1);
    unsetenv("KELBOR_NO_PRINTERS");
    SetPrintersHidden(false);
    Printer()->Refresh();
    ASSERT_TRUE(GlobalPrinterDevice()->SelectPrinter("PDF", true));
    TRecorder recorder;
    std::vector<std::string> want = RecordBarCodes(recorder);
    std::sort(want.begin(), want.end());
    TVrRenderPrinter render(nullptr);
    render.Render(&recorder.Stream);
    const std::string pdf = Printer()->GetLastFile();
    // Restored before the assertion below, which would leave the test on failure.
    unsetenv("CUPS_SERVER");
    Printer()->Refresh();
    // Page 1 at the same 300 dpi as the canvas test; -singlefile keeps the page number out of the
    // name, giving printed.png.
    ASSERT_EQ(RunProgram({"pdftoppm", "-r", "300", "-png", "-f", "1", "-l", "1", "-singlefile", pdf,
                          folder.Path() + "/printed"},
                         nullptr, 60000),
              0);
    EXPECT_EQ(Scan(folder.Path() + "/printed.png"), want);
}

}  // namespace
