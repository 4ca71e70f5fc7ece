#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Metafile.h"
#include "testing/print/PrintTestSupport.h"
#include "platform/rtl/Clock.h"
#include "report/output/VpDevice.h"
#include "report/output/VpRenderPrinter.h"
#include "testing/gfx/MetafileBuilder.h"
#include "testing/report/VpTestSupport.h"

namespace fs = std::filesystem;

namespace {

// The job settings of a recorded file header.
struct THeaderSettings {
    uint16_t Bin = 265;
    uint8_t Collate = 0, Duplex = 0;
    uint16_t Copies = 1, PaperSize = 1, PaperWidth = 0, PaperLength = 0;
};

void PutWord(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Rewrites the job settings of a recorded stream's file header (a title shorter than 192 bytes).
void SetHeaderSettings(TMemoryStream& stream, const THeaderSettings& s) {
    std::vector<uint8_t> b = StreamBytes(stream);
    const size_t orientation = 3 + 1 + b[3] + 12 + 8 + 16;
    PutWord(b, orientation + 1, s.Bin);
    b[orientation + 3] = s.Collate;
    b[orientation + 4] = s.Duplex;
    PutWord(b, orientation + 5, s.Copies);
    PutWord(b, orientation + 7, s.PaperSize);
    PutWord(b, orientation + 9, s.PaperWidth);
    PutWord(b, orientation + 11, s.PaperLength);
    stream.SetPosition(0);
    stream.WriteBuffer(b.data(), int32_t(b.size()));
    stream.SetPosition(0);
}

// Three pages of texts, lines, shapes and a bitmap; the second page is landscape. Recorded with
// copies 2 on user paper of 2100 x 2970 tenths of a millimetre.
void RecordThreePages(TRecorder& r) {
    TVrVPSWriter& w = *r.Writer;
    TBitmap picture(12, 12);
    picture.GetCanvas()->FillSolid(TRect{0, 0, 12, 12}, clBlue);
    w.SetTitle("Short term plan");
    w.Start();
    w.SetFont("Arial", 24);
    w.PrintXY(1, 1.5, "Sand and water play");
    w.SetPen(clBlack, psSolid, 3, pmCopy);
    w.MoveTo(1, 2.5);
    w.LineTo(7, 2.5);
    w.SetBrush(clRed, bsSolid, nullptr);
    w.Rectangle(1, 3.5, 3.5, 5.5);
    w.SetBrush(clLime, bsSolid, nullptr);
    w.Ellipse(4.5, 3.5, 7, 5.5);
    w.PrintBitmapRect(1, 7, 3, 9, &picture);
    w.SetOrientation(poLandScape);
    w.NewPage();
    w.SetFont("Arial", 20);
    w.PrintXY(1, 1.5, "Counting with conkers");
    w.Rectangle(1, 3, 9, 6);
    w.SetOrientation(poPortrait);
    w.NewPage();
    w.SetFont("Arial", 20);
    w.PrintXY(1, 1.5, "Story time outdoors");
    w.Finish();
    SetHeaderSettings(r.Stream, THeaderSettings{265, 0, 0, 2, 256, 2100, 2970});
}

std::string PdfInfo(const std::string& file) {
    std::string info;
    EXPECT_EQ(RunProgram({"pdfinfo", "-f", "1", "-l", "9", file}, &info), 0) << file;
    return info;
}

// The page sizes pdfinfo reports, in whole points.
std::vector<std::pair<int, int>> PageSizes(const std::string& file) {
    std::vector<std::pair<int, int>> sizes;
    const std::string info = PdfInfo(file);
    const std::regex size(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), size); it != std::sregex_iterator(); ++it)
        sizes.emplace_back(int(std::lround(std::stod((*it)[1]))), int(std::lround(std::stod((*it)[2]))));
    return sizes;
}

// Mean darkness (0 white .. 255 black) of each cell of a grid over the picture.
std::vector<double> CellDarkness(const TBitmap& picture, int cells) {
    std::vector<double> out;
    const int w = picture.GetWidth(), h = picture.GetHeight();
    for (int cy = 0; cy < cells; ++cy) {
        for (int cx = 0; cx < cells; ++cx) {
            double sum = 0;
            int n = 0;
            for (int y = cy * h / cells; y < (cy + 1) * h / cells; ++y) {
                for (int x = cx * w / cells; x < (cx + 1) * w / cells; ++x) {
                    const uint32_t c = picture.PixelAt(x, y);
                    sum += 255 - (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3.0;
                    ++n;
                }
            }
            out.push_back(n ? sum / n : 0);
        }
    }
    return out;
}

// The printer renderer on the process-wide device, with the PDF printer writing into a folder of
// the test and no print server unless a test starts its own.
class RenderPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KELBOR_PDF_DIR", Folder.Path().c_str(), 1);
        setenv("CUPS_SERVER", (Folder.Path() + "/no-server.sock").c_str(), 1);
        unsetenv("KELBOR_NO_PRINTERS");
        SetPrintersHidden(false);
        Printer()->Refresh();
        ASSERT_TRUE(GlobalPrinterDevice()->SelectPrinter("PDF", true));
    }
    void TearDown() override {
        TVpPrinterDevice& device = *GlobalPrinterDevice();
        if (device.GetPrinting()) device.Abort();
        device.BinOverride = false;
        unsetenv("CUPS_SERVER");
        Printer()->Refresh();
    }
    std::vector<std::string> PdfFiles() const {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(Folder.Path()))
            if (e.path().extension() == ".pdf") files.push_back(e.path().string());
        return files;
    }
    // The first page of a PDF file as pdftoppm rasterises it at 96 dots per inch.
    void RasteriseFirstPage(const std::string& file, TBitmap& out) const {
        ASSERT_EQ(RunProgram({"pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1", "-singlefile", file,
                              Folder.Path() + "/printed"}),
                  0);
        out.LoadFromFile(Folder.Path() + "/printed.png");
    }
    // The recorded first page drawn by the canvas renderer at 96 dots per inch on a white picture
    // of the size of `like`.
    static void DrawFirstPage(TRecorder& recorder, const TBitmap& like, TBitmap& out) {
        out.SetSize(like.GetWidth(), like.GetHeight());
        out.GetCanvas()->FillSolid(TRect{0, 0, out.GetWidth(), out.GetHeight()}, clWhite);
        TVrRenderCanvas canvasRender(nullptr);
        canvasRender.SetCanvas(out.GetCanvas());
        canvasRender.SetResolution(96, 96);
        canvasRender.SetLastPage(1);
        canvasRender.Render(&recorder.Stream);
    }
    TTempFolder Folder;
};

TEST_F(RenderPrinterTest, PdfPrinterPrintsTheRecordedPagesOnTheirPaper) {
    TRecorder recorder;
    RecordThreePages(recorder);
    TVrRenderPrinter render(nullptr);
    EXPECT_FALSE(render.GetActive());
    render.Render(&recorder.Stream);
    EXPECT_FALSE(GlobalPrinterDevice()->GetPrinting());
    const std::string file = Printer()->GetLastFile();
    EXPECT_EQ(file, Folder.Path() + "/Short term plan.pdf");

    const std::string text = PdfText(file);
    const size_t a = text.find("Sand and water play"), b = text.find("Counting with conkers"),
                 c = text.find("Story time outdoors");
    ASSERT_NE(a, std::string::npos) << text;
    ASSERT_NE(b, std::string::npos) << text;
    ASSERT_NE(c, std::string::npos) << text;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3);
    // 210 x 297 mm, the second page turned.
    EXPECT_EQ(PageSizes(file), (std::vector<std::pair<int, int>>{{595, 842}, {842, 595}, {595, 842}}));

    // The printed first page looks like the canvas renderer's picture of it.
    TBitmap printed, drawn;
    ASSERT_NO_FATAL_FAILURE(RasteriseFirstPage(file, printed));
    DrawFirstPage(recorder, printed, drawn);
    drawn.SaveToPNGFile(::testing::TempDir() + "vp_printer_page1_canvas.png");
    printed.SaveToPNGFile(::testing::TempDir() + "vp_printer_page1_pdf.png");
    EXPECT_EQ(printed.GetWidth(), 794);
    EXPECT_EQ(printed.GetHeight(), 1123);
    const std::vector<double> want = CellDarkness(drawn, 12), got = CellDarkness(printed, 12);
    double worst = 0, inked = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        worst = std::max(worst, std::abs(want[i] - got[i]));
        inked += want[i];
    }
    EXPECT_LT(worst, 6.0);
    EXPECT_GT(inked, 300.0);  // the page is not blank
    // Red rectangle, green ellipse and blue bitmap where they were recorded.
    EXPECT_EQ(printed.PixelAt(96 * 2, 96 * 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(printed.PixelAt(int(96 * 5.75), 96 * 4 + 48) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(printed.PixelAt(96 * 2, 96 * 8) & 0xFFFFFF, 0x0000FFu);
}

// Metafiles recorded on a page print as the PDF printer's vectors and show in the preview's picture
// where they were drawn, stretched into their rectangles; damaged bytes print the grey crossed box.
TEST_F(RenderPrinterTest, MetafilesPrintStretchedIntoTheirRectangles) {
    const std::vector<TTestShape> halves = {{TRect{0, 0, 50, 50}, clBlue}, {TRect{50, 0, 100, 50}, clRed}};
    TMetafile emf, wmf, damaged;
    emf.LoadFromBytes(TestEmf(100, 50, halves));
    wmf.LoadFromBytes(TestWmf(100, 50, halves));
    std::vector<uint8_t> bytes = TestEmf(100, 50, halves);
    bytes[40] = 'X';
    damaged.LoadFromBytes(bytes);
    TRecorder recorder;
    TVrVPSWriter& w = *recorder.Writer;
    const auto inches = [&w](double x1, double y1, double x2, double y2) {
        return TRect{w.XI2D(x1), w.YI2D(y1), w.XI2D(x2), w.YI2D(y2)};
    };
    w.SetTitle("Metafiles");
    w.Start();
    w.StretchDraw(inches(1, 1, 3, 2), &emf);
    w.StretchDraw(inches(1, 3, 5, 4), &wmf);  // twice as wide as its proportions
    w.StretchDraw(inches(1, 5, 3, 7), &damaged);
    w.Finish();
    TVrRenderPrinter render(nullptr);
    render.Render(&recorder.Stream);
    TBitmap printed, preview;
    ASSERT_NO_FATAL_FAILURE(RasteriseFirstPage(Printer()->GetLastFile(), printed));
    DrawFirstPage(recorder, printed, preview);

    const struct {
        double X, Y;  // inches
        uint32_t Rgb;
    } spots[] = {
        {1.2, 1.2, 0x0000FF}, {1.8, 1.8, 0x0000FF}, {2.2, 1.2, 0xFF0000}, {2.8, 1.8, 0xFF0000},  // EMF
        {3.3, 1.5, 0xFFFFFF}, {2.0, 0.8, 0xFFFFFF}, {2.0, 2.2, 0xFFFFFF},                        // around it
        {1.2, 3.5, 0x0000FF}, {2.8, 3.5, 0x0000FF}, {3.2, 3.5, 0xFF0000}, {4.8, 3.5, 0xFF0000},  // WMF
        {5.3, 3.5, 0xFFFFFF}, {1.5, 6.0, 0xFFFFFF}, {2.5, 6.0, 0xFFFFFF},  // inside the crossed box, off its lines
    };
    for (TBitmap* picture : {&printed, &preview}) {
        SCOPED_TRACE(picture == &printed ? "printed" : "preview");
        for (const auto& spot : spots)
            EXPECT_EQ(picture->PixelAt(int(spot.X * 96), int(spot.Y * 96)) & 0xFFFFFF, spot.Rgb)
                << spot.X << ", " << spot.Y;
        // The crossed box's diagonals meet grey in its middle.
        const uint32_t middle = picture->PixelAt(2 * 96, 6 * 96) & 0xFFFFFF;
        EXPECT_NE(middle, 0xFFFFFFu);
        EXPECT_EQ(middle & 0xFF, (middle >> 8) & 0xFF);
        EXPECT_EQ(middle & 0xFF, (middle >> 16) & 0xFF);
    }
}

// A metafile's lines, bitmaps and texts print: the texts of a single-string record and of both kinds of
// several-string record as text of the PDF, each where it was written.
TEST_F(RenderPrinterTest, MetafileLinesBitmapsAndTextsPrint) {
    TTestEmfRecords more;
    more.Line(TPoint{10, 90}, TPoint{190, 90}, clRed, 4);
    more.Bitmap(TRect{140, 10, 190, 60}, clBlue);
    more.Texts(TTestEmfRecords::ExtTextOutW, {{TPoint{10, 10}, "Puddle"}}, 12, clBlack);
    more.Texts(TTestEmfRecords::PolyTextOutW, {{TPoint{10, 30}, "Conker"}, {TPoint{70, 30}, "Acorn"}}, 12, clBlack);
    more.Texts(TTestEmfRecords::PolyTextOutA, {{TPoint{10, 50}, "Pebble"}}, 12, clBlack);
    TMetafile emf;
    emf.LoadFromBytes(TestEmfWith(200, 100, {}, more));
    TRecorder recorder;
    TVrVPSWriter& w = *recorder.Writer;
    w.SetTitle("Metafile records");
    w.Start();
    // 200 x 100 pixels into 2 x 1 inches at (1, 1): a pixel of the picture is a pixel of the page at 96 dpi.
    w.StretchDraw(TRect{w.XI2D(1), w.YI2D(1), w.XI2D(3), w.YI2D(2)}, &emf);
    w.Finish();
    TVrRenderPrinter render(nullptr);
    render.Render(&recorder.Stream);

    const std::string text = PdfText(Printer()->GetLastFile());
    for (const char* word : {"Puddle", "Conker", "Acorn", "Pebble"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // Written top to bottom, the second record's two texts side by side.
    EXPECT_LT(text.find("Puddle"), text.find("Conker"));
    EXPECT_LT(text.find("Conker"), text.find("Pebble"));
    TBitmap printed;
    ASSERT_NO_FATAL_FAILURE(RasteriseFirstPage(Printer()->GetLastFile(), printed));
    // The line crosses y 186 at both ends (a few pixels either way as the rasteriser rounds it).
    const auto redAcross = [&](int32_t x) {
        bool red = false;
        for (int32_t y = 180; y <= 192; ++y) {
            const uint32_t p = printed.PixelAt(x, y) & 0xFFFFFF;
            red = red || ((p >> 16) > 0xC0 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60);
        }
        return red;
    };
    EXPECT_TRUE(redAcross(96 + 20));
    EXPECT_TRUE(redAcross(96 + 180));
    EXPECT_EQ(printed.PixelAt(96 + 165, 96 + 35) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(RenderPrinterTest, OutputFileNameTakesTheJob) {
    TRecorder recorder;
    RecordThreePages(recorder);
    TVrRenderPrinter render(nullptr);
    const std::string named = Folder.Path() + "/named job.pdf";
    render.PrintRender(&recorder.Stream, named);
    EXPECT_EQ(Printer()->GetLastFile(), named);
    EXPECT_EQ(PdfFiles(), std::vector<std::string>{named});
    EXPECT_NE(PdfText(named).find("Story time outdoors"), std::string::npos);
}

// A device with unprintable margins, to see positions measured from the paper's edge.
class TWasteDevice : public TVPBaseDevice {
public:
    int32_t XDPI() override { return 300; }
    int32_t YDPI() override { return 600; }
    TRect GetWaste() override { return TRect{30, 45, 12, 20}; }
    TCanvas* GetCanvas() override { return Page.GetCanvas(); }
    TBitmap Page{100, 100};
};

class TWasteRender : public TVrRenderPrinter {
public:
    using TVrRenderPrinter::TVrRenderPrinter;
    TWasteDevice Waste;
    void Begin() { DocBegin(); }

protected:
    TVPBaseDevice& Device() override { return Waste; }
};

TEST_F(RenderPrinterTest, PositionsAreMeasuredFromThePaperEdge) {
    TRecorder recorder;
    RecordThreePages(recorder);
    TWasteRender render(nullptr);
    render.Render(&recorder.Stream);
    EXPECT_EQ(render.XI2D(1.0), 270);
    EXPECT_EQ(render.YI2D(1.0), 555);
    EXPECT_EQ(render.XI2D(0.1), 0);
    EXPECT_EQ(render.XI2D(0), -30);
}

TEST_F(RenderPrinterTest, AFailedReplayAbortsTheJobSoTheNextOnePrints) {
    TRecorder recorder;
    RecordThreePages(recorder);
    const std::vector<uint8_t> good = StreamBytes(recorder.Stream);
    // The stream ends inside the last page's commands.
    TLogRender probe;
    size_t secondPage = 0, thirdPage = 0;
    {
        TVPConverter reader(recorder.Stream, probe);
        reader.ReadHeader();
        ASSERT_TRUE(reader.GotoPage(2));
        secondPage = size_t(recorder.Stream.GetPosition());
        ASSERT_TRUE(reader.GotoPage(3));
        thirdPage = size_t(recorder.Stream.GetPosition());
    }
    TMemoryStream truncated;
    truncated.WriteBuffer(good.data(), int32_t(thirdPage + 40));
    truncated.SetPosition(0);
    // An unknown command on the first page.
    std::vector<uint8_t> damaged = good;
    damaged[secondPage - 1] = 0xEE;  // the first page's end code
    TMemoryStream corrupt;
    corrupt.WriteBuffer(damaged.data(), int32_t(damaged.size()));

    TVrRenderPrinter render(nullptr);
    const std::string named = Folder.Path() + "/failed.pdf";
    render.SetOutputFileName(named);
    EXPECT_THROW(render.Render(&truncated), EVeroPrinter);
    EXPECT_FALSE(GlobalPrinterDevice()->GetPrinting());
    EXPECT_FALSE(fs::exists(named));
    corrupt.SetPosition(0);
    render.SetOutputFileName("");
    try {
        render.Render(&corrupt);
        ADD_FAILURE() << "the damaged stream printed";
    } catch (const EVeroPrinter& e) {
        EXPECT_EQ(e.GetMessage(), "Unexpected code [238] found in report file.");
    }
    EXPECT_FALSE(GlobalPrinterDevice()->GetPrinting());
    EXPECT_TRUE(PdfFiles().empty());

    recorder.Stream.SetPosition(0);
    render.Render(&recorder.Stream);
    ASSERT_EQ(PdfFiles().size(), 1u);
    EXPECT_NE(PdfText(PdfFiles()[0]).find("Counting with conkers"), std::string::npos);
}

TEST_F(RenderPrinterTest, RecordedPagesReachAQueueOfARealScheduler) {
    TPrivateScheduler scheduler;
    if (!scheduler.Failure().empty()) GTEST_SKIP() << "No private print scheduler: " << scheduler.Failure();
    setenv("CUPS_SERVER", scheduler.Socket().c_str(), 1);
    Printer()->Refresh();
    // Chosen as the planner chooses: an exact name first, then a part of one.
    TVrVPSWriter chooser(nullptr);
    ASSERT_TRUE(chooser.SelectPrinter("kelbor"));
    TVpPrinterDevice& device = *GlobalPrinterDevice();
    ASSERT_EQ(device.GetDeviceName(), TPrivateScheduler::QueueName);

    TRecorder recorder;
    RecordThreePages(recorder);
    TVrRenderPrinter render(nullptr);
    auto printJob = [&]() -> std::string {
        recorder.Stream.SetPosition(0);
        render.Render(&recorder.Stream);
        const int32_t id = Printer()->GetLastJobId();
        EXPECT_GT(id, 0);
        const std::string base = scheduler.Jobs() + "/job-" + std::to_string(id);
        const uint64_t end = GetTickCount64() + 10000;
        while (!fs::exists(base + ".pdf") && GetTickCount64() < end) Sleep(20);
        EXPECT_TRUE(fs::exists(base + ".pdf")) << "the job did not arrive";
        const std::string text = PdfText(base + ".pdf");
        EXPECT_NE(text.find("Sand and water play"), std::string::npos);
        EXPECT_NE(text.find("Story time outdoors"), std::string::npos);
        std::ifstream options(base + ".options");
        std::string line;
        std::getline(options, line);
        return line;
    };

    std::string options = printJob();
    EXPECT_EQ(options.rfind("copies=2 ", 0), 0u) << options;
    EXPECT_NE(options.find("media=custom_210x297mm"), std::string::npos) << options;

    // The override's count, up to the queue's maximum itself.
    const int32_t most = device.MaxCopies();
    ASSERT_GT(most, 3);
    render.SetOverrideSettings(true);
    render.SetCopies(3);
    options = printJob();
    EXPECT_EQ(options.rfind("copies=3 ", 0), 0u) << options;
    render.SetCopies(most);
    render.SetCollate(true);
    render.SetDuplex(1);
    options = printJob();
    EXPECT_EQ(options.rfind("copies=" + std::to_string(most) + " ", 0), 0u) << options;
    TPrintSettings* dm = device.GetDevMode();
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(dm->Copies, most);
    EXPECT_EQ(dm->Collate == DMCOLLATE_TRUE, device.CanCollate());
    EXPECT_EQ(dm->Duplex == DMDUP_VERTICAL, device.CanDuplex());
    if (device.CanCollate()) {
        EXPECT_NE(options.find("separate-documents-collated-copies"), std::string::npos) << options;
    }
    if (device.CanDuplex()) {
        EXPECT_NE(options.find("sides=two-sided-long-edge"), std::string::npos) << options;
    }

    // Every page takes the override bin when the queue has it; a bin it lacks is dropped.
    const std::vector<AnsiString> bins = device.GetBins();
    device.BinOverride = true;
    device.BinNumber = 999;
    const int16_t before = dm->DefaultSource;
    options = printJob();
    EXPECT_EQ(dm->DefaultSource, before);
    if (!bins.empty()) {
        device.BinNumber = DMBIN_UPPER;
        options = printJob();
        if (device.BinSupported(DMBIN_UPPER)) {
            EXPECT_EQ(dm->DefaultSource, DMBIN_UPPER);
        }
    }
}

}  // namespace
