#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "report/output/VpRenderCanvas.h"
#include "report/output/VpRenderPreview.h"
#include "report/output/tests/PreviewHost.h"
#include "testing/report/VpTestSupport.h"

namespace {

// Three letter-sized pages recorded at 300 dpi; the second is landscape.
void RecordPages(TRecorder& r) {
    TVrVPSWriter& w = *r.Writer;
    w.Start();
    w.SetFont("Arial", 20);
    w.PrintXY(1, 1.5, "First page");
    w.SetOrientation(poLandScape);
    w.NewPage();
    w.PrintXY(1, 1.5, "Second page");
    w.SetOrientation(poPortrait);
    w.NewPage();
    w.PrintXY(1, 1.5, "Third page");
    w.Finish();
    r.Stream.SetPosition(0);
}

uint32_t Rgb(const TBitmap* b, int x, int y) { return b->PixelAt(x, y) & 0xFFFFFF; }

class RenderPreviewTest : public ::testing::Test {
protected:
    explicit RenderPreviewTest(int32_t width = 600, int32_t height = 400) : Host(width, height) {
        RecordPages(Recorder);
        Preview.SetScrollBox(Host.Box());
    }
    TPreviewHost Host;
    TRecorder Recorder;
    TVrRenderPreview Preview{nullptr};
};

TEST_F(RenderPreviewTest, ZoomSetterFitsClampsAndRedraws) {
    ASSERT_EQ(Host.ClientWidth(), 596);  // a two-pixel frame all round
    Preview.Render(&Recorder.Stream);
    EXPECT_EQ(Preview.GetPageCount(), 3);
    Preview.SetShadowDepth(5);
    Preview.SetMarginPercent(10);
    struct Case {
        TMarginMethod method;
        double value;
        double factor;
    } cases[] = {
        // Letter paper at 96 ppi is 816 x 1056 pixels; the box 600 x 400 with a 4-pixel frame.
        {mmFixed, -1, 100 * (391 - 164) / 1056.0},
        {mmScaled, -1, 100 * 391 / (816 * 0.2 + 1056)},
        // The page is taller than the box: the width left beside the 16-pixel scroll bar.
        {mmFixed, -2, 100 * (575 - 164) / 816.0},
        {mmScaled, -2, 100 * 575 / (816 * 1.2)},
        {mmFixed, 5, 10},
        {mmFixed, 0, 10},
        {mmFixed, 250, 200},
        {mmFixed, 150, 150},
    };
    for (const Case& c : cases) {
        Preview.SetMarginMethod(c.method);
        Preview.SetZoomFactor(c.value);
        EXPECT_NEAR(Preview.GetZoomFactor(), c.factor, 1e-9) << c.method << " " << c.value;
        if (c.value == -2) {
            EXPECT_TRUE(Host.VertBarShown());
        }
    }
    // Without a zoom handler the page is drawn again at the new size.
    EXPECT_EQ(Preview.GetPagePicture()->GetWidth(), 1224 + 5);
    Preview.SetZoomFactor(50);
    EXPECT_EQ(Preview.GetPagePicture()->GetWidth(), 408 + 5);
    EXPECT_EQ(Host.HorzRange(), 408 + 5 + 2 * 82);
    int zoomEvents = 0;
    Preview.SetOnZoomChange([&](TObject*) { ++zoomEvents; });
    Preview.SetZoomFactor(100);
    EXPECT_EQ(zoomEvents, 1);
    EXPECT_EQ(Preview.GetPagePicture()->GetWidth(), 408 + 5);

    // Rulers take 20 pixels from the room.
    Preview.SetShadowDepth(0);
    Preview.SetMarginPercent(0);
    Preview.SetMarginMethod(mmFixed);
    Preview.SetRulerType(rtBothIn);
    Preview.SetZoomFactor(-1);
    EXPECT_NEAR(Preview.GetZoomFactor(), 100 * 376 / 1056.0, 1e-9);
}

TEST_F(RenderPreviewTest, ZoomInAndOutStopAtTheirLimits) {
    Preview.SetZoomFactor(195);
    Preview.ZoomIn();
    EXPECT_EQ(Preview.GetZoomFactor(), 200);
    Preview.SetZoomFactor(25);
    Preview.ZoomOut();
    EXPECT_EQ(Preview.GetZoomFactor(), 15);
    Preview.SetZoomFactor(10);
    Preview.ZoomOut();
    EXPECT_EQ(Preview.GetZoomFactor(), 10);
}

TEST_F(RenderPreviewTest, PagesWrapAroundAndClamp) {
    std::vector<int> shown;
    Preview.SetOnPageChange([&](TObject*) { shown.push_back(Preview.GetCurrentPage()); });
    Preview.SetZoomFactor(50);
    Preview.Render(&Recorder.Stream);
    Preview.PrintPage(0);
    Preview.NextPage();
    // The landscape page is wider than high.
    EXPECT_GT(Preview.GetPagePicture()->GetWidth(), Preview.GetPagePicture()->GetHeight());
    Preview.NextPage();
    Preview.NextPage();
    Preview.PrevPage();
    Preview.PrintPage(9);
    Preview.SetPageInc(2);
    Preview.PrevPage();
    Preview.NextPage();
    Preview.NextPage();
    EXPECT_EQ(shown, (std::vector<int>{1, 1, 2, 3, 1, 3, 3, 1, 3, 1}));
    EXPECT_EQ(Host.Cursor(), 0);  // the hourglass is gone
}

TEST_F(RenderPreviewTest, RulersShadowGridAndMonochrome) {
    TPen grid;
    grid.SetColor(clRed);
    Preview.SetGridPen(&grid);
    grid.SetColor(clBlue);  // the renderer kept a copy
    Preview.SetGridHoriz(1);
    Preview.SetGridVert(2);
    Preview.SetRulerType(rtBothIn);
    Preview.SetShadowDepth(6);
    Preview.SetZoomFactor(50);
    Preview.Render(&Recorder.Stream);
    const TBitmap* page = Preview.GetPagePicture();
    page->SaveToPNGFile(::testing::TempDir() + "vp_preview_rulers.png");
    EXPECT_EQ(Preview.XI2D(0), 20);
    EXPECT_EQ(Preview.YI2D(0), 20);
    EXPECT_EQ(page->GetWidth(), 20 + 408 + 6);
    EXPECT_EQ(page->GetHeight(), 20 + 528 + 6);
    EXPECT_EQ(Rgb(page, 30, 30), 0xFFFFFFu);            // inside the page
    EXPECT_EQ(Rgb(page, 20 + 408 + 3, 20 + 300), 0u);   // the shadow on the right
    EXPECT_EQ(Rgb(page, 20 + 408 + 3, 22), 0x808080u);  // the box's colour above it
    EXPECT_EQ(Rgb(page, 20, 200), 0u);                  // the page's frame
    EXPECT_EQ(Rgb(page, 300, 20 + 48), 0xFF0000u);      // a grid line at one inch
    EXPECT_EQ(Rgb(page, 20 + 96, 400), 0xFF0000u);      // and at two inches across
    EXPECT_NE(Rgb(page, 5, 300), 0x808080u);            // the vertical ruler
    EXPECT_NE(Rgb(page, 300, 5), 0x808080u);            // the horizontal ruler

    Preview.SetMonochrome(true);
    EXPECT_EQ(Preview.GetShadowDepth(), 0);
    Preview.SetZoomFactor(50);
    page = Preview.GetPagePicture();
    EXPECT_TRUE(page->GetMonochrome());
    EXPECT_EQ(page->GetWidth(), 20 + 408);
    Preview.SetShadowDepth(3);
    EXPECT_FALSE(Preview.GetMonochrome());
    Preview.SetShadowDepth(0);
    Preview.SetMonochrome(false);
    EXPECT_EQ(Preview.GetShadowDepth(), 0);
}

TEST_F(RenderPreviewTest, WithoutAScrollBoxNothingIsDrawn) {
    TVrRenderPreview lone(nullptr);
    try {
        lone.Render(&Recorder.Stream);
        ADD_FAILURE() << "rendered without a scroll box";
    } catch (const EVeroPrinter& e) {
        EXPECT_EQ(e.GetMessage(), "ScrollBox must be assigned for RenderPreview component");
    }
    EXPECT_EQ(lone.GetPagePicture(), nullptr);

    Preview.Render(&Recorder.Stream);
    EXPECT_EQ(Host.BoxChildren(), 1);
    Host.FreeBox();
    EXPECT_EQ(Preview.GetScrollBox(), nullptr);
    EXPECT_EQ(Preview.GetPagePicture(), nullptr);
    EXPECT_THROW(Preview.NextPage(), EVeroPrinter);
}

TEST_F(RenderPreviewTest, DamagedStreamsAreRefusedWithTheReadersError) {
    std::vector<uint8_t> bytes = Recorder.Bytes();
    TMemoryStream foreign;
    bytes[0] = 'X';
    foreign.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    EXPECT_THROW(Preview.Render(&foreign), EVeroPrinter);
    EXPECT_EQ(Preview.GetPagePicture(), nullptr);
    TMemoryStream truncated;
    truncated.WriteBuffer(Recorder.Bytes().data(), 30);
    EXPECT_THROW(Preview.Render(&truncated), EVeroPrinter);
    EXPECT_EQ(Preview.GetPagePicture(), nullptr);
    EXPECT_EQ(Host.Cursor(), 0);
}

class TallBoxPreviewTest : public RenderPreviewTest {
protected:
    TallBoxPreviewTest() : RenderPreviewTest(600, 800) {}
};

TEST_F(TallBoxPreviewTest, AFittedWidthNeedsNoScrollBarWhenThePageFits) {
    Preview.SetShadowDepth(5);
    Preview.SetMarginPercent(10);
    Preview.SetZoomFactor(50);
    Preview.Render(&Recorder.Stream);
    Preview.PrintPage(2);  // landscape: 1056 x 816 pixels at 100 %
    Preview.SetMarginMethod(mmFixed);
    Preview.SetZoomFactor(-2);
    EXPECT_NEAR(Preview.GetZoomFactor(), 100 * (591 - 212) / 1056.0, 1e-9);
    EXPECT_FALSE(Host.VertBarShown());
    Preview.SetMarginMethod(mmScaled);
    Preview.SetZoomFactor(-2);
    EXPECT_NEAR(Preview.GetZoomFactor(), 100 * 591 / (1056 * 1.2), 1e-9);
    // The portrait page fits in height here too.
    Preview.PrintPage(1);
    Preview.SetMarginMethod(mmFixed);
    Preview.SetZoomFactor(-2);
    EXPECT_NEAR(Preview.GetZoomFactor(), 100 * (591 - 164) / 816.0, 1e-9);
    EXPECT_FALSE(Host.VertBarShown());
}

class ActivityPreviewTest : public RenderPreviewTest {
protected:
    ActivityPreviewTest() : RenderPreviewTest(640, 480) {}
};

TEST_F(ActivityPreviewTest, AnActivityPageAtZoom68) {
    TRecorder r;
    TVrVPSWriter& w = *r.Writer;
    w.Start();
    w.SetFont("Arial", 18);
    w.SetBold(true);
    w.PrintXY(0.75, 1, "Sand and water play");
    w.SetBold(false);
    w.SetFont("Arial", 11);
    w.PrintXY(0.75, 1.4, "Area: PD - Physical development");
    w.SetPen(clNavy, psSolid, 4, pmCopy);
    w.MoveTo(0.75, 1.6);
    w.LineTo(7.75, 1.6);
    const char* lines[] = {"Fill and pour with jugs, funnels and sieves.", "Talk about full, empty, heavy and light.",
                           "Float and sink: guess first, then try.", "Wash the dolls' clothes and hang them to dry."};
    double y = 2.1;
    for (const char* line : lines) {
        w.PrintXY(1, y, line);
        y += 0.3;
    }
    w.SetBrush(clYellow, bsSolid, nullptr);
    w.SetPen(clBlack, psSolid, 2, pmCopy);
    w.Rectangle(0.75, 3.6, 7.75, 4.6);
    w.PrintXY(1, 4.0, "Resources: water tray, aprons, jugs, sponges");
    w.Finish();
    r.Stream.SetPosition(0);

    Preview.SetShadowDepth(4);
    Preview.SetMarginPercent(2);
    Preview.SetZoomFactor(68);
    Preview.Render(&r.Stream);
    TBitmap* page = Preview.GetPagePicture();
    const std::string file = ::testing::TempDir() + "vp_preview_activity_68.png";
    page->SaveToPNGFile(file);
    std::printf("activity preview: %s\n", file.c_str());
    // 8.5 x 11 inches at 68 % of 96 ppi, with the shadow.
    EXPECT_EQ(page->GetWidth(), 555 + 4);
    EXPECT_EQ(page->GetHeight(), 718 + 4);
    auto dark = [&](int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int yy = y1; yy < y2; ++yy)
            for (int xx = x1; xx < x2; ++xx) {
                const uint32_t c = Rgb(page, xx, yy);
                if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 300) ++n;
            }
        return n;
    };
    // The title's baseline lies at 65 pixels; nothing dark left of the margin.
    EXPECT_GT(dark(49, 45, 250, 66), 300);
    EXPECT_EQ(dark(2, 2, 45, 700), 0);
    EXPECT_EQ(Rgb(page, 300, int(3.8 * 65.28)), 0xFFFF00u);  // the yellow box
}

// Text recorded for positioning keeps its spaces at every zoom, also where the screen font, rounded to whole pixels,
// draws wider than the recorded line: such a line is at least as long as the same text drawn in one piece.
TEST(RenderPreviewText, PositionedTextKeepsItsSpacesAtEveryZoom) {
    TPreviewHost host(900, 700);
    TRecorder recorder;
    TVrVPSWriter& w = *recorder.Writer;
    w.Start();
    const char* const text = "The snail's story and Creative Development";
    const int sizes[] = {8, 9, 10, 11, 12};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        w.SetFont("Arial", sizes[i]);
        w.SetAccuracyMethod(amPositioning);
        w.PrintXY(1, 1 + 0.5 * double(i), text);
        w.SetAccuracyMethod(amAppearance);
        w.PrintXY(1, 1.25 + 0.5 * double(i), text);
    }
    w.Finish();
    for (int zoom : {50, 68, 100}) {
        TVrRenderPreview preview(nullptr);
        preview.SetScrollBox(host.Box());
        preview.SetZoomFactor(zoom);
        recorder.Stream.SetPosition(0);
        preview.Render(&recorder.Stream);
        const TBitmap* page = preview.GetPagePicture();
        const double pixelsPerInch = 96.0 * zoom / 100;
        // The inked columns of the line on that baseline, from its first to its last, inside the page's frame.
        auto length = [&](double baselineInch, int size) {
            const int baseline = int(baselineInch * pixelsPerInch);
            const int top = baseline - int(size / 72.0 * pixelsPerInch), bottom = baseline + 2;
            int first = -1, last = -1;
            for (int x = int(0.5 * pixelsPerInch); x < int(7 * pixelsPerInch); ++x) {
                bool ink = false;
                for (int y = top; y <= bottom && !ink; ++y) ink = Rgb(page, x, y) != 0xFFFFFFu;
                if (!ink) continue;
                if (first < 0) first = x;
                last = x;
            }
            return last - first;
        };
        for (size_t i = 0; i < std::size(sizes); ++i) {
            SCOPED_TRACE("zoom " + std::to_string(zoom) + ", " + std::to_string(sizes[i]) + " pt");
            const int positioned = length(1 + 0.5 * double(i), sizes[i]);
            const int inOnePiece = length(1.25 + 0.5 * double(i), sizes[i]);
            EXPECT_GT(inOnePiece, 0);
            // A pixel for the rounding of each word's place.
            EXPECT_GE(positioned, inOnePiece - 1);
        }
    }
}

// The widest blank run inside the 11-point line on that baseline, in inches: where the first word's ink ends and
// where the second's begins.
std::pair<double, double> Gap(const TBitmap* page, double pixelsPerInch, double baselineInch) {
    const int baseline = int(baselineInch * pixelsPerInch), top = baseline - int(11 / 72.0 * pixelsPerInch);
    int widest = 0, next = 0, run = 0;
    bool seen = false;
    for (int x = int(0.5 * pixelsPerInch); x < int(6.5 * pixelsPerInch); ++x) {
        bool ink = false;
        for (int y = top; y <= baseline + 1 && !ink; ++y) ink = Rgb(page, x, y) != 0xFFFFFFu;
        if (!ink) {
            ++run;
            continue;
        }
        if (seen && run > widest) {
            widest = run;
            next = x;
        }
        seen = true;
        run = 0;
    }
    return {(next - widest) / pixelsPerInch, next / pixelsPerInch};
}

// Where a renderer puts each word it draws: the word and its left edge in inches, its baseline in inches and the
// font it is drawn with.
template <class TRender>
class TWordLog : public TRender {
public:
    using TRender::TRender;
    std::vector<std::pair<std::string, double>> Words;
    std::vector<double> Baselines;
    std::vector<std::shared_ptr<TFont>> Fonts;
    void PrintLeft(const AnsiString& text, double x, double y) override {
        Words.emplace_back(text, x);
        Baselines.push_back(y);
        Fonts.push_back(std::make_shared<TFont>());
        if (this->FFontHandle) Fonts.back()->Assign(*this->FFontHandle);
        TRender::PrintLeft(text, x, y);
    }
};

// The words of a line recorded for positioning sit where the printer puts them, to within a pixel of the preview,
// though the screen font is rounded to whole pixels and measures narrower than the printer's: the preview no longer
// pours the difference into the gaps ("Creative   Development" at the topic plan's 50%). A word drawn narrower keeps
// its screen font's own width (the case below). At a zoom where the screen font draws wider, words are pushed apart
// instead (the case above).
TEST(RenderPreviewText, PositionedWordsSitWhereThePrinterPutsThem) {
    TRecorder recorder;
    TVrVPSWriter& w = *recorder.Writer;
    w.Start();
    w.SetAccuracyMethod(amPositioning);
    w.SetFont("Arial", 11);
    w.SetBold(true);
    const char* const lines[] = {"Creative Development", "Communication, Language and Literacy",
                                 "Personal, Social and Emotional Development",
                                 "Knowledge and Understanding of the World", "Understanding Mathematical"};
    for (size_t i = 0; i < std::size(lines); ++i) w.PrintXY(1, 1 + 0.5 * double(i), lines[i]);
    w.Finish();

    TBitmap printed(7 * 300, 4 * 300);
    printed.GetCanvas()->FillSolid(TRect{0, 0, printed.GetWidth(), printed.GetHeight()}, clWhite);
    TWordLog<TVrRenderCanvas> printer(nullptr);
    printer.SetCanvas(printed.GetCanvas());
    printer.SetResolution(300, 300);
    recorder.Stream.SetPosition(0);
    printer.Render(&recorder.Stream);
    ASSERT_EQ(printer.Words.size(), 19u);

    TPreviewHost host(900, 700);
    for (int zoom : {50, 100}) {
        TWordLog<TVrRenderPreview> preview(nullptr);
        preview.SetScrollBox(host.Box());
        preview.SetZoomFactor(zoom);
        recorder.Stream.SetPosition(0);
        preview.Render(&recorder.Stream);
        ASSERT_EQ(preview.Words.size(), printer.Words.size());
        const double pixel = 100.0 / (96.0 * zoom);
        for (size_t i = 0; i < preview.Words.size(); ++i) {
            SCOPED_TRACE("zoom " + std::to_string(zoom) + ", " + preview.Words[i].first);
            EXPECT_NEAR(preview.Words[i].second, printer.Words[i].second, pixel);
        }
        // The gap in "Understanding Mathematical" as the user sees it ends where the printed one does, and the
        // first word does not run into it.
        const auto [previewEnd, previewNext] = Gap(preview.GetPagePicture(), 96.0 * zoom / 100, 3);
        const auto [printEnd, printNext] = Gap(&printed, 300, 3);
        EXPECT_LE(previewEnd, printEnd + 1.5 * pixel) << "zoom " << zoom;
        EXPECT_NEAR(previewNext, printNext, 1.5 * pixel) << "zoom " << zoom;
    }
}

// Which columns of [left, right) hold ink between the rows top and bottom.
std::vector<bool> InkColumns(const TBitmap* b, int left, int right, int top, int bottom) {
    std::vector<bool> ink;
    for (int x = left; x < right; ++x) {
        bool any = false;
        for (int y = top; y <= bottom && !any; ++y) any = x >= 0 && x < b->GetWidth() && Rgb(b, x, y) != 0xFFFFFFu;
        ink.push_back(any);
    }
    return ink;
}

// A word of a line recorded for positioning is drawn in one piece at every zoom, as its screen font draws it alone:
// its letters are not moved one by one to the printer's places, which rounds each to a whole pixel and at small zooms
// opens gaps inside words ("Mathemati cal Developm ent" at 50%). It starts where the printer starts it, to within a
// pixel, unless the screen font draws the words before it wider than printed: then it sits one screen space after
// the word before it.
TEST(RenderPreviewText, WordsStayWholeAtEveryZoom) {
    TRecorder recorder;
    TVrVPSWriter& w = *recorder.Writer;
    w.Start();
    w.SetAccuracyMethod(amPositioning);
    w.SetFont("Arial", 11);
    w.SetBold(true);
    w.PrintXY(0.5, 1, "Mathematical Development");
    w.PrintXY(0.5, 1.5, "Communication, Language and Literacy");
    w.PrintXY(0.5, 2, "Personal, Social and Emotional Development");
    w.SetFont("Arial", 10);
    w.SetBold(false);
    w.PrintXY(0.7, 2.5, "Counting minibeasts in the garden and sorting them by their number of legs");
    w.PrintXY(0.7, 3, "Understanding shapes, patterns and measures with mathematical language");
    w.Finish();

    TBitmap printed(10, 10);
    TWordLog<TVrRenderCanvas> printer(nullptr);
    printer.SetCanvas(printed.GetCanvas());
    printer.SetResolution(300, 300);
    recorder.Stream.SetPosition(0);
    printer.Render(&recorder.Stream);

    TPreviewHost host(900, 700);
    for (int zoom : {50, 60, 75, 100, 43, 68, 85, 133}) {
        TWordLog<TVrRenderPreview> preview(nullptr);
        preview.SetScrollBox(host.Box());
        preview.SetZoomFactor(zoom);
        recorder.Stream.SetPosition(0);
        preview.Render(&recorder.Stream);
        ASSERT_EQ(preview.Words.size(), printer.Words.size());
        const TBitmap* page = preview.GetPagePicture();
        const double pixelsPerInch = 96.0 * zoom / 100;
        int previousEnd = 0;  // where the word before on the line ends as drawn, in pixels
        for (size_t i = 0; i < preview.Words.size(); ++i) {
            const AnsiString word = preview.Words[i].first;
            SCOPED_TRACE("zoom " + std::to_string(zoom) + ", " + word);
            // The word drawn alone in its screen font, 40 pixels in: its ink columns from the first inked to the last.
            TBitmap alone(80 + 40 * int(word.size()), 80);
            TCanvas& canvas = *alone.GetCanvas();
            canvas.FillSolid(TRect{0, 0, alone.GetWidth(), alone.GetHeight()}, clWhite);
            canvas.SetFont(*preview.Fonts[i]);
            canvas.SetTextAlign(TA_LEFT | TA_BASELINE);
            canvas.SetBkMode(TRANSPARENT);
            TTextMetric tm;
            canvas.GetTextMetrics(tm);
            canvas.TextOut(40, 50, word);
            std::vector<bool> own = InkColumns(&alone, 0, alone.GetWidth(), 50 - tm.tmAscent, 50 + tm.tmDescent);
            const auto first = std::find(own.begin(), own.end(), true) - own.begin();
            const auto last = own.rend() - std::find(own.rbegin(), own.rend(), true);
            ASSERT_LT(first, last);
            own.assign(own.begin() + first, own.begin() + last);

            // The page shows those columns where the preview puts the word (give or take its rounding).
            const int place = int(std::lround(preview.Words[i].second * pixelsPerInch));
            const int baseline = int(std::lround(preview.Baselines[i] * pixelsPerInch));
            int start = place - 2;
            for (int at = place - 1; at <= place + 1 && start < place - 1; ++at)
                if (InkColumns(page, at + int(first) - 40, at + int(last) - 40, baseline - tm.tmAscent,
                               baseline + tm.tmDescent) == own)
                    start = at;
            EXPECT_GE(start, place - 1) << "the word is not drawn whole";

            const double pixel = 1 / pixelsPerInch;
            const bool lineStart = i == 0 || preview.Baselines[i] != preview.Baselines[i - 1];
            if (lineStart || preview.Words[i].second <= printer.Words[i].second + pixel)
                EXPECT_NEAR(preview.Words[i].second, printer.Words[i].second, pixel);
            else
                EXPECT_LE(start - previousEnd, canvas.TextWidth(" ") + 1) << "pushed further than a space";
            previousEnd = start + canvas.TextWidth(word);
        }
    }
}

}  // namespace
