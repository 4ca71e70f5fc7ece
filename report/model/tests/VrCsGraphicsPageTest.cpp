// A page holding every shape, a picture and the six bar codes, drawn by the canvas renderer at
// 300 dpi: the shapes and the picture are where they belong and a scanner reads the bar codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "report/model/VrCsBars.h"
#include "report/model/VrCsDraw.h"
#include "report/model/VrCsImage.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/output/VpRenderCanvas.h"
#include "testing/print/PrintTestSupport.h"
#include "testing/report/VpTestSupport.h"

namespace {
// Points in the tests are inches, and this factor turns them into pixels: x = 5 becomes column
// 1500.
constexpr int kDpi = 300;

// Controls are printed in the order in which they were added, because Draw walks the controls list
// from its start. A control made without Add or AddBarCode would not be printed at all.
struct GraphicsPage : ::testing::Test {
    TVeroProjectManager project{nullptr};
    TVeroPage* page = nullptr;
    TTempFolder folder;
    std::vector<TVeroControl*> controls;

    void SetUp() override {
        page = new TVeroPage(&project);
        page->SetName("Page1");
        page->SetParent(&project);
    }
    template <class T>
    T* Add(double left, double top, double width, double height) {
        auto* c = new T(page);
        c->SetParent(page);
        c->SetBoundsRect(MakeRect(left, top, left + width, top + height));
        controls.push_back(c);
        return c;
    }
    // No width is set here, only the width of a bar, the height and the text. The callers place
    // the codes far enough apart that no code runs into its neighbour.
    template <class T>
    T* AddBarCode(double left, double top, const char* text) {
        auto* code = new T(page);
        code->SetParent(page);
        code->SetBarWidth(0.02);
        code->SetHeight(0.6);
        code->SetText(text);
        code->SetLeft(left);
        code->SetTop(top);
        controls.push_back(code);
        return code;
    }
    // Prints every control onto one page and draws it into a letter-sized picture.
    void Draw(TBitmap& picture) {
        // The page is drawn in two passes: the controls are first recorded into the recorder's
        // stream, then the finished recording is played back onto the bitmap's canvas.
        TRecorder recorder;
        recorder.Writer->Start();
        for (TVeroControl* c : controls) c->Print(recorder.Writer.get());
        recorder.Writer->Finish();
        // Whole-number arithmetic for 8.5 x 11 inches: 85 * 300 / 10 gives 2550 pixels across, and
        // 11 * 300 gives 3300 down.
        picture.SetSize(85 * kDpi / 10, 11 * kDpi);
        // Checks for blank paper need a known background, so the whole bitmap is white before the
        // replay.
        picture.GetCanvas()->FillSolid(TRect{0, 0, picture.GetWidth(), picture.GetHeight()}, clWhite);
        TVrRenderCanvas render(nullptr);
        render.SetCanvas(picture.GetCanvas());
        render.SetResolution(kDpi, kDpi);
        render.SetLastPage(1);
        // Recording leaves the stream at its end; playback has to begin at the first byte.
        recorder.Stream.SetPosition(0);
        render.Render(&recorder.Stream);
    }
};

// The pixel at a point given in inches.
uint32_t At(const TBitmap& picture, double x, double y) {
    // The conversion cuts off fractions, and the mask drops the top byte so that only the three
    // colour bytes are compared.
    return picture.PixelAt(int(x * kDpi), int(y * kDpi)) & 0xFFFFFF;
}

TEST_F(GraphicsPage, EveryShapePictureAndBarCodeShows) {
    // The box runs from (0.5, 0.5) to (2, 1.5), so a diagonal passes through (1.25, 1), the point
    // probed below.
    auto* line = Add<TVeroLine>(0.5, 0.5, 1.5, 1);
    line->SetLineWidth(3);
    Add<TVeroHLine>(2.25, 0.75, 1, 0)->SetLineWidth(3);
    Add<TVeroVLine>(3.75, 0.5, 0, 1)->SetLineWidth(3);
    auto* rect = Add<TVeroRectangle>(4.25, 0.5, 1.5, 1);
    rect->SetBackColor(clRed);
    auto* rounded = Add<TVeroRectangle>(6.25, 0.5, 1.5, 1);
    rounded->SetHRadius(0.25);
    rounded->SetVRadius(0.25);
    rounded->SetBackColor(clLime);
    // Four points are 4/72 inch, about 17 pixels at 300 dpi. The probe at x = 6.27 lies 6 pixels
    // inside the left edge, so an outline of 4 pixels would miss it and the lime fill would show.
    rounded->SetLineWidth(4);
    rounded->SetLineWidthType(wtPoints);
    auto* square = Add<TVeroSquare>(0.5, 2, 1, 1);
    square->SetFillStyle(fsDiagCross);
    square->SetBackColor(clNavy);
    auto* ellipse = Add<TVeroEllipse>(2, 2, 2, 1);
    ellipse->SetBackColor(clBlue);
    auto* circle = Add<TVeroCircle>(4.5, 2, 1, 1);
    circle->SetBackColor(clYellow);
    circle->SetLineWidth(0);

    // Two halves of different colours show a mirrored picture or swapped colour channels, which a
    // single colour could hide.
    TBitmap photo(200, 100);
    photo.GetCanvas()->FillSolid(TRect{0, 0, 100, 100}, clRed);
    photo.GetCanvas()->FillSolid(TRect{100, 0, 200, 100}, clGreen);
    photo.SetPixelFormat(pf24bit);
    photo.SaveToFile(folder.File("photo.bmp"));
    // The 2:1 picture in a 2 x 2 box covers x 6 to 8 and y 2 to 3: red left of x = 7, green right
    // of it, and white paper at y = 3.5.
    auto* image = Add<TVeroBitmap>(6, 2, 2, 2);
    image->SetFileLink(folder.File("photo.bmp"));  // fitted to 2 x 1 inches

    // The check digit comes from weights 3 and 1 in turn: 3 * (7+5+3+1) + (6+4+2) = 60, so a 0 is
    // added and the scan reads 76543210. It also makes the digit count even, which this code needs
    // because it encodes digits in pairs.
    AddBarCode<TVeroI2of5BarCode>(0.5, 3.75, "7654321")->SetUseChecksum(true);
    AddBarCode<TVeroCode39BarCode>(0.5, 5.25, "CODE 39");
    AddBarCode<TVeroCode128BarCode>(0.5, 6.75, "Kelbor 2");
    // Eleven digits go in and the code adds the twelfth: 3 * 14 + 16 = 58, so the check digit is
    // 2. The scanner reports UPC-A as EAN-13 with a leading zero, hence 0036000291452.
    AddBarCode<TVeroUPCBarCode>(0.5, 8.25, "03600029145");
    // Twelve digits go in; 20 + 3 * 23 = 89 gives the check digit 1.
    AddBarCode<TVeroEANBarCode>(4.5, 8.25, "400638133393");
    // This code is drawn with the others but has no line in the expected scan result.
    AddBarCode<TVeroPostNetBarCode>(4.5, 4, "12345");

    TBitmap picture;
    Draw(picture);

    // The shapes' fills, outlines and the picture's two halves.
    // Pixels read as 0xRRGGBB.
    EXPECT_EQ(At(picture, 5, 1), 0xFF0000u);
    EXPECT_EQ(At(picture, 7, 1), 0x00FF00u);
    EXPECT_EQ(At(picture, 6.27, 1), 0u);  // a 4-point outline
    EXPECT_EQ(At(picture, 3, 2.5), 0x0000FFu);
    EXPECT_EQ(At(picture, 5, 2.5), 0xFFFF00u);
    EXPECT_EQ(At(picture, 2.75, 0.75), 0u);
    EXPECT_EQ(At(picture, 3.75, 1), 0u);
    EXPECT_EQ(At(picture, 1.25, 1), 0u);  // the line's middle
    EXPECT_EQ(At(picture, 6.5, 2.5), 0xFF0000u);
    EXPECT_EQ(At(picture, 7.5, 2.5), 0x008000u);
    EXPECT_EQ(At(picture, 7, 3.5), 0xFFFFFFu);  // below the fitted picture

    // The pixel checks stand before this point, so they count even where the scanner is absent.
    if (!ProgramOnPath("zbarimg")) GTEST_SKIP() << "zbarimg is not installed";
    const std::string file = folder.File("page.png");
    picture.SaveToPNGFile(file);
    std::string out;
    ASSERT_EQ(RunProgram({"zbarimg", "-q", file}, &out, 60000), 0);
    std::vector<std::string> lines;
    size_t start = 0;
    // Each line must end in a newline to be counted; text after the last one is ignored.
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(out.substr(start, nl - start));
    // The order in which the scanner reports codes is not part of the test, so both lists are
    // compared sorted. A new entry in the wanted list must go in at its sorted place.
    std::sort(lines.begin(), lines.end());
    const std::vector<std::string> want = {"CODE-128:Kelbor 2", "CODE-39:CODE 39", "EAN-13:0036000291452",
                                           "EAN-13:4006381333931", "I2/5:76543210"};
    EXPECT_EQ(lines, want);
}
}  // namespace
