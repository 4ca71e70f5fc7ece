/*
 * Checks the drawn shapes from two sides: the pens and brushes they hand to the engine, and the
 * drawing calls replayed from the stream it records. The engine notes each tool and then passes it
 * on, so both views come from the same print. SetUp starts the engine, tests print shapes straight
 * onto it, and Drawn() finishes it, so it belongs after the last print. The remaining tests look
 * only at properties and bounds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/GraphicsObjects.h"
#include "report/model/VrCsDraw.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "testing/report/VpTestSupport.h"

namespace {
// The device and stream outlive the writer that uses them.
struct TToolLogTarget {
    TVPRenderDevice LogDevice{300};
    TMemoryStream LogStream;
};

// A recording engine that also notes the pens and brushes it is given.
struct TToolLogWriter : TToolLogTarget, TVrVPSWriter {
    // Bases are built in the order listed, so the device and the stream already exist when their
    // addresses are taken here.
    TToolLogWriter() : TVrVPSWriter(nullptr) {
        SetDevice(&LogDevice);
        SetStreamMode(smUser);
        SetStream(&LogStream);
    }
    void SetPen(TColor color, TPenStyle style, int32_t width, TPenMode mode) override {
        // Noted as colour, style, width and mode, with enumerations as plain numbers, so a test
        // can compare whole strings.
        Tools.push_back("Pen " + std::to_string(static_cast<long>(color)) + " " + std::to_string(style) + " " +
                        std::to_string(width) + " " + std::to_string(mode));
        TVrVPSWriter::SetPen(color, style, width, mode);
    }
    void SetBrush(TColor color, TBrushStyle style, TBitmap* bitmap) override {
        Tools.push_back("Brush " + std::to_string(static_cast<long>(color)) + " " + std::to_string(style));
        TVrVPSWriter::SetBrush(color, style, bitmap);
    }
    std::vector<std::string> Drawn() {
        // Finishing comes first so that the recording is complete before the stream is rewound and
        // rendered.
        Finish();
        TLogRender render;
        LogStream.SetPosition(0);
        render.Render(&LogStream);
        return render.Drawing();
    }
    std::vector<std::string> Tools;
};

struct Shapes : ::testing::Test {
    TVeroProjectManager project{nullptr};
    TVeroPage* page = nullptr;
    TToolLogWriter engine;

    void SetUp() override {
        page = new TVeroPage(&project);
        page->SetName("Page1");
        page->SetParent(&project);
        engine.Start();
    }
    template <class T>
    T* Add(double left, double top, double width, double height) {
        auto* c = new T(page);
        c->SetParent(page);
        c->SetBoundsRect(MakeRect(left, top, left + width, top + height));
        return c;
    }
};

TEST_F(Shapes, StartBounds) {
    // A horizontal line starts without height and a vertical one without width; the other shapes
    // start with an area.
    const struct {
        TVeroControl* Control;
        double Width, Height;
    } cases[] = {
        {new TVeroLine(page), 1, 1},      {new TVeroHLine(page), 1, 0},  {new TVeroVLine(page), 0, 1},
        {new TVeroRectangle(page), 2, 1}, {new TVeroSquare(page), 1, 1}, {new TVeroEllipse(page), 2, 1},
        {new TVeroCircle(page), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Control->ClassName());
        EXPECT_DOUBLE_EQ(c.Control->GetWidth(), c.Width);
        EXPECT_DOUBLE_EQ(c.Control->GetHeight(), c.Height);
    }
    // Index 3 is the rectangle, so the order of the list above matters to this cast.
    auto* rect = static_cast<TVeroSurface*>(cases[3].Control);
    EXPECT_EQ(rect->GetForeColor(), 0u);
    EXPECT_EQ(rect->GetBackColor(), 0xFFFFFFu);
    EXPECT_EQ(rect->GetLineWidthType(), wtPixels);
    EXPECT_DOUBLE_EQ(rect->GetLineWidth(), 1.0);
}

// The pen sent for each line width and unit: colour, style, width, mode.
TEST_F(Shapes, PrintPenFollowsWidthAndUnit) {
    auto* line = Add<TVeroLine>(1, 1, 1, 1);
    line->SetForeColor(0x0000FF);
    // A width in points is sent as a negative number: 10000 plus the width in ten-thousandths of
    // an inch. 72 points are one inch, 10000 + 10000, hence -20000; 1 point is 139, hence -10139.
    // Pixels go as they are, rounded, so 2.6 becomes 3.
    const struct {
        double Width;
        TLineWidthType Type;
        const char* Pen;
    } cases[] = {
        {0, wtPixels, "Pen 0 5 0 4"},          // nothing stroked
        {0, wtPoints, "Pen 0 5 0 4"},          //
        {72, wtPoints, "Pen 255 0 -20000 4"},  // one inch
        {1, wtPoints, "Pen 255 0 -10139 4"},   // round(10000 / 72) ten-thousandths
        {2.6, wtPixels, "Pen 255 0 3 4"},      // pixels rounded
        {1, wtPixels, "Pen 255 0 1 4"},        //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pen);
        line->SetLineWidthType(c.Type);
        line->SetLineWidth(c.Width);
        // Emptied on each pass so that the first entry is the pen of this print.
        engine.Tools.clear();
        line->Print(&engine);
        ASSERT_FALSE(engine.Tools.empty());
        EXPECT_EQ(engine.Tools.front(), c.Pen);
    }
}

TEST_F(Shapes, WideLinesAreSolid) {
    auto* line = Add<TVeroLine>(0, 0, 1, 1);
    line->SetLineStyle(psDot);
    line->SetLineWidth(1);
    EXPECT_EQ(line->GetLineStyle(), psDot);  // one pixel keeps its dots
    line->SetLineWidth(3);
    EXPECT_EQ(line->GetLineStyle(), psSolid);
    // The wide line has lost its dots for good, so it is made thin again and given a new style
    // before the unit is changed.
    line->SetLineWidth(1);
    line->SetLineStyle(psDash);
    line->SetLineWidthType(wtPoints);  // any width in points is wider than a pixel
    EXPECT_EQ(line->GetLineStyle(), psSolid);
}

TEST_F(Shapes, PrintDrawsEachShapeOverItsPageBounds) {
    // Left, top, width and height: the line runs from 1, 2 to 1 + 3, 2 + 1. With NESW set, the
    // same box is crossed from its lower left, 1, 3, to its upper right, 4, 2.
    auto* down = Add<TVeroLine>(1, 2, 3, 1);
    auto* up = Add<TVeroLine>(1, 2, 3, 1);
    up->SetNESW(true);
    auto* square = Add<TVeroRectangle>(1, 1, 2, 1);
    square->SetHRadius(0.1);  // one radius 0: square corners
    auto* rounded = Add<TVeroRectangle>(1, 1, 2, 1);
    rounded->SetHRadius(0.1);
    rounded->SetVRadius(0.2);
    auto* ellipse = Add<TVeroEllipse>(0.5, 0.5, 1, 2);
    ellipse->SetLineWidth(0);  // no outline, still filled
    ellipse->SetBackColor(0x00FF00);
    auto* hidden = Add<TVeroCircle>(0, 0, 1, 1);
    hidden->SetVisible(false);
    for (TVeroControl* c : std::vector<TVeroControl*>{down, up, square, rounded, ellipse, hidden}) c->Print(&engine);
    // The hidden circle was printed last, so finding the ellipse's brush at the end, 0x00FF00 as
    // 65280, shows that the circle sent no tools.
    EXPECT_EQ(engine.Tools.back(), "Brush 65280 0");
    const std::vector<std::string> drawn = engine.Drawn();
    const std::vector<std::string> want = {
        "MoveTo 1.000 2.000",
        "LineTo 4.000 3.000",
        "MoveTo 1.000 3.000",
        "LineTo 4.000 2.000",
        "Rectangle 1.000 1.000 3.000 2.000",
        "RoundRect 1.000 1.000 3.000 2.000",
        "Ellipse 0.500 0.500 1.500 2.500",
    };
    EXPECT_EQ(drawn, want);
}

TEST_F(Shapes, FillStyleGoesToTheBrushByOrdinal) {
    auto* rect = Add<TVeroRectangle>(0, 0, 1, 1);
    rect->SetFillStyle(fsCross);
    rect->Print(&engine);
    // 16777215 is 0xFFFFFF, the white a shape starts with as its back colour.
    EXPECT_EQ(engine.Tools.back(), "Brush 16777215 6");
    rect->SetFillStyle(fsNone);  // no style of its own: no fill
    rect->Print(&engine);
    EXPECT_EQ(engine.Tools.back(), "Brush 16777215 1");
}

TEST_F(Shapes, BoundsFromTwoPointsKeepEachClassConstraint) {
    auto* line = Add<TVeroLine>(0, 0, 1, 1);
    line->SetBoundsFromPoints(MakePoint(3, 1), MakePoint(1, 2));  // ordered by x: the end lies above
    EXPECT_TRUE(line->GetNESW());
    EXPECT_DOUBLE_EQ(line->GetLeft(), 1);
    EXPECT_DOUBLE_EQ(line->GetTop(), 1);
    EXPECT_DOUBLE_EQ(line->GetWidth(), 2);
    EXPECT_DOUBLE_EQ(line->GetHeight(), 1);
    line->SetBoundsFromPoints(MakePoint(1, 1), MakePoint(3, 2));
    EXPECT_FALSE(line->GetNESW());

    // A horizontal line keeps the first point's y, a vertical one its x. Square and circle take
    // the smaller extent in both directions: from 1, 1 to 4, -1 the extents are 3 and -2, so the
    // square runs 2 to the right and 2 up. The rectangle only has its corners put in order.
    const struct {
        TVeroControl* Control;
        TVeroPoint From, To;
        TVeroRect Bounds;
    } cases[] = {
        {Add<TVeroHLine>(0, 0, 1, 0), {1, 1}, {3, 4}, {1, 1, 3, 1}},
        {Add<TVeroVLine>(0, 0, 0, 1), {1, 1}, {3, 4}, {1, 1, 1, 4}},
        {Add<TVeroSquare>(0, 0, 1, 1), {1, 1}, {4, -1}, {1, -1, 3, 1}},  // the smaller extent, signs kept
        {Add<TVeroCircle>(0, 0, 1, 1), {2, 2}, {1, 5}, {1, 2, 2, 3}},
        {Add<TVeroRectangle>(0, 0, 1, 1), {2, 2}, {1, 5}, {1, 2, 2, 5}},  // free
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Control->ClassName());
        c.Control->SetBoundsFromPoints(c.From, c.To);
        const TVeroRect r = c.Control->GetBoundsRect();
        EXPECT_DOUBLE_EQ(r.Left, c.Bounds.Left);
        EXPECT_DOUBLE_EQ(r.Top, c.Bounds.Top);
        EXPECT_DOUBLE_EQ(r.Right, c.Bounds.Right);
        EXPECT_DOUBLE_EQ(r.Bottom, c.Bounds.Bottom);
    }
}
}  // namespace
