/*
 * Checks bar code controls from their starting sizes to the bars they draw. Controls are made on a
 * page of a fixture project. Layout tests read the control and its drawer, while print tests
 * record the output, replay it into a log and measure the logged rectangles. Other tests write a
 * control and read it back into a second project, or run one against a small data table. Expected
 * places are in project units, except for printed output, which is in inches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "report/model/VrCsBars.h"
#include "report/model/VrFiler.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"
#include "testing/report/VpTestSupport.h"
#include "testing/report/VrTestDataView.h"

namespace {
struct BarCodes : ::testing::Test {
    TRecorder recorder;
    // Refers into recorder, so recorder must stay declared before it.
    TVrVPSWriter& writer = *recorder.Writer;
    TVeroProjectManager project{nullptr};
    TVeroPage* page = nullptr;

    void SetUp() override {
        RegisterVeroCsBarsClasses();
        page = new TVeroPage(&project);
        page->SetName("Page1");
        page->SetParent(&project);
    }
    // One test makes the fixture's writer the current report; the link is cleared here, before the
    // project and the recorder are destroyed.
    void TearDown() override { project.SetCurrentBaseReport(nullptr); }
    template <class T>
    T* Add(const char* name) {
        auto* c = new T(page);
        c->SetName(name);
        c->SetParent(page);
        return c;
    }
    // Writes the control and reads it back onto a page of a second project, as a run does.
    TVeroBaseBarCode* Reload(TVeroBaseBarCode* code, TVeroProjectManager& into) {
        // The cast gives null when what was read back is not a bar code, which the caller checks
        // before using it.
        return dynamic_cast<TVeroBaseBarCode*>(ReloadComponent(code, into));
    }
    // The box around every bar the control prints (inches).
    struct Box {
        // The limits start inside out, so the first rectangle replaces all four; if no bar is
        // printed, X1 stays at 1e9 and the comparison fails.
        double X1 = 1e9, Y1 = 1e9, X2 = -1e9, Y2 = -1e9;
    };
    static Box PrintedBars(TVeroBaseBarCode* code) {
        // A recorder of its own keeps this output apart from the fixture's, so the function can be
        // called repeatedly in one test.
        TRecorder rec;
        rec.Writer->Start();
        code->PrintAll(rec.Writer.get());
        rec.Writer->Finish();
        TLogRender render;
        // Writing leaves the stream at its end, so it must be rewound before the replay.
        rec.Stream.SetPosition(0);
        Box box;
        for (const std::string& line : rec.Replay(render)) {
            // Only rectangles count as bars; other logged output, such as text, is passed over.
            // The prefix is 10 characters long, which is where the coordinates start.
            if (line.rfind("Rectangle ", 0) != 0) continue;
            std::istringstream in(line.substr(10));
            double x1, y1, x2, y2;
            in >> x1 >> y1 >> x2 >> y2;
            box.X1 = std::min(box.X1, x1), box.Y1 = std::min(box.Y1, y1);
            box.X2 = std::max(box.X2, x2), box.Y2 = std::max(box.Y2, y2);
        }
        return box;
    }
};

TEST_F(BarCodes, StartSizesFollowTheDrawer) {
    auto* post = Add<TVeroPostNetBarCode>("Post");
    auto* code39 = Add<TVeroCode39BarCode>("Code39");
    auto* upc = Add<TVeroUPCBarCode>("Upc");
    EXPECT_FALSE(post->GetPrintReadable());
    EXPECT_DOUBLE_EQ(post->GetHeight(), 0.125);
    EXPECT_DOUBLE_EQ(code39->GetHeight(), 0.25);
    EXPECT_DOUBLE_EQ(upc->GetHeight(), 0.5);
    EXPECT_EQ(upc->GetFontObject()->GetSize(), 11);
    EXPECT_EQ(code39->GetFontObject()->GetName(), "Arial");
    EXPECT_EQ(code39->GetBarCodeJustify(), pjLeft);
    EXPECT_EQ(code39->GetTextJustify(), pjLeft);

    // AutoSize keeps the drawer's width whatever is asked, and follows the text.
    code39->SetText("AB");
    // The width comes from the drawer, not from a fixed number, so the checks hold whatever the
    // encoding needs for "AB".
    const double w = code39->GetBars()->GetWidth();
    EXPECT_GT(w, 0);
    EXPECT_DOUBLE_EQ(code39->GetWidth(), w);
    code39->SetWidth(5);
    EXPECT_DOUBLE_EQ(code39->GetWidth(), w);
    code39->SetText("ABCD");
    EXPECT_GT(code39->GetWidth(), w);
    // With AutoSize off the width asked for is kept, so the same 5 that was ignored above now
    // takes effect.
    code39->SetAutoSize(false);
    code39->SetWidth(5);
    EXPECT_DOUBLE_EQ(code39->GetWidth(), 5);

    // PostNet has one height; other classes take the height asked as bar height.
    post->SetHeight(2);
    EXPECT_DOUBLE_EQ(post->GetHeight(), 0.125);
    code39->SetHeight(0.75);
    EXPECT_DOUBLE_EQ(code39->GetHeight(), 0.75);
    EXPECT_DOUBLE_EQ(code39->GetBarHeight(), 0.75);
}

// The control always holds its bars: a bar height grows or shrinks the control, never reaching past it.
TEST_F(BarCodes, BarsStayInsideTheControl) {
    auto* code = Add<TVeroCode39BarCode>("Code");
    code->SetText("AB");
    code->SetPrintReadable(false);
    code->SetLeft(1);
    code->SetTop(2);
    // A negative height becomes 0, and the other heights are taken as asked.
    const struct { double Asked, Height; } cases[] = {{2, 2}, {0.1, 0.1}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Asked);
        code->SetBarHeight(c.Asked);
        EXPECT_DOUBLE_EQ(code->GetHeight(), c.Height);
        EXPECT_DOUBLE_EQ(code->GetBarHeight(), c.Height);
        EXPECT_DOUBLE_EQ(code->GetTop(), 2);
        // A height of 0 leaves no bars to measure, so the printed check is skipped.
        if (c.Height <= 0) continue;
        const Box box = PrintedBars(code);
        EXPECT_NEAR(box.Y1, 2, 0.005);
        EXPECT_NEAR(box.Y2, 2 + c.Height, 0.005);
    }
    // The limit also holds from the other side: a negative control height gives a bar height of 0.
    code->SetHeight(-1);
    EXPECT_DOUBLE_EQ(code->GetBarHeight(), 0);
    auto* post = Add<TVeroPostNetBarCode>("Post");
    // PostNet keeps its single height even when the bar height is set directly.
    post->SetBarHeight(2);
    EXPECT_DOUBLE_EQ(post->GetHeight(), 0.125);
    EXPECT_DOUBLE_EQ(post->GetBarHeight(), 0.125);
}

TEST_F(BarCodes, PositionsFollowTheJustification) {
    auto* code = Add<TVeroCode128BarCode>("Code");
    code->SetText("12345678");
    const double w = code->GetWidth();
    code->SetLeft(1);
    code->SetTop(2);
    // The drawer's anchor depends on the justification: the left edge, the middle or the right
    // edge. With left at 1, centring moves the anchor to 1 + w / 2 while the control stays put.
    EXPECT_DOUBLE_EQ(code->GetBars()->GetLeft(), 1);
    EXPECT_DOUBLE_EQ(code->GetTop(), 2);
    code->SetBarCodeJustify(pjCenter);
    EXPECT_DOUBLE_EQ(code->GetLeft(), 1);  // changing justification keeps the place
    EXPECT_DOUBLE_EQ(code->GetBars()->GetAnchor(), 1 + w / 2);
    // Placing the middle at 3 puts the left edge half a width before it; placing the right edge at
    // 4 below puts it a full width before.
    code->SetCenter(3);
    EXPECT_DOUBLE_EQ(code->GetLeft(), 3 - w / 2);
    code->SetBarCodeJustify(pjRight);
    code->SetRightEdge(4);
    EXPECT_DOUBLE_EQ(code->GetLeft(), 4 - w);
    EXPECT_DOUBLE_EQ(code->GetBars()->GetAnchor(), 4);
    code->SetBarTop(1.5);
    EXPECT_DOUBLE_EQ(code->GetTop(), 1.5);
    EXPECT_DOUBLE_EQ(code->GetBarTop(), 1.5);
}

// Exactly one position is stored, and reloading puts the bar code back in its place; a
// block-justified one keeps its left edge.
TEST_F(BarCodes, EachJustificationStoresOnePositionThatReloads) {
    const struct {
        TPrintJustify Justify;
        const char* Stored;
    } cases[] = {{pjLeft, "Left"}, {pjCenter, "Center"}, {pjRight, "Right"}, {pjBlock, "Left"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        auto* code = Add<TVeroCode39BarCode>("Code");
        code->SetText("KELBOR");
        code->SetBarCodeJustify(c.Justify);
        code->SetLeft(1.5);
        code->SetTop(0.5);
        // Exactly one of the three may report itself as stored. Block counts as left, so it stores
        // Left.
        for (const char* name : {"Left", "Center", "Right"}) {
            const TPropInfo* prop = GetPropInfo(code->ClassType(), name);
            ASSERT_NE(prop, nullptr);
            EXPECT_EQ(prop->IsStored(code), std::string(name) == c.Stored) << name;
        }
        // Reading into a separate project means that nothing can be taken over from the control
        // still on the first page.
        TVeroProjectManager other(nullptr);
        TVeroBaseBarCode* read = Reload(code, other);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetBarCodeJustify(), c.Justify);
        EXPECT_EQ(read->GetText(), "KELBOR");
        EXPECT_NEAR(read->GetLeft(), 1.5, 1e-9);
        EXPECT_NEAR(read->GetTop(), 0.5, 1e-9);
        EXPECT_NEAR(read->GetWidth(), code->GetWidth(), 1e-9);
        // The next pass adds a control with the same name to the same page, so this one is removed
        // first.
        delete code;
    }
}

// Where the bars land on the page for each rotation and justification, with AutoSize off so that
// the control's width (3) differs from the bar code's.
TEST_F(BarCodes, PrintPlacesTheBarsByRotationAndJustification) {
    auto* code = Add<TVeroCode39BarCode>("Code");
    code->SetText("AB");
    code->SetPrintReadable(false);
    code->SetAutoSize(false);
    code->SetBarWidth(0.01);
    code->SetWidth(3);
    code->SetHeight(0.5);
    code->SetLeft(1);
    code->SetTop(2);
    const double w = code->GetBars()->GetWidth();
    code->GetFontObject()->SetSize(12);
    // 12 / 60 gives 0.2 inch; the cases below add it to the top at 180 degrees and to the left at
    // 270.
    const double s = 12.0 / 60;  // one line of the font
    // The control covers 1 to 4 across and 2 to 2.5 down. Unrotated and centred, the bars lie
    // around 1 + 3 / 2 = 2.5. At 90 degrees they run up from 2.5, at 270 down from 2, and at 180
    // left justification ends at the right edge, 4.
    const struct {
        TBarCodeRotation Rotation;
        TPrintJustify Justify;
        double X1, Y1, X2, Y2;
    } cases[] = {
        {Rot0, pjLeft, 1, 2, 1 + w, 2.5},
        {Rot0, pjCenter, 2.5 - w / 2, 2, 2.5 + w / 2, 2.5},
        {Rot0, pjRight, 4 - w, 2, 4, 2.5},
        {Rot90, pjLeft, 1, 2.5 - w, 1.5, 2.5},
        {Rot180, pjLeft, 4 - w, 2 + s, 4, 2.5 + s},
        {Rot180, pjRight, 1, 2 + s, 1 + w, 2.5 + s},
        {Rot270, pjLeft, 1 + s, 2, 1.5 + s, 2 + w},
        {Rot270, pjCenter, 1 + s, 2 + 1.5 - w / 2, 1.5 + s, 2 + 1.5 + w / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Rotation) + " " + std::to_string(c.Justify));
        code->SetBarCodeRotation(c.Rotation);
        code->SetBarCodeJustify(c.Justify);
        // Set again after the rotation and justification, so that each case starts from the same
        // left edge.
        code->SetLeft(1);
        const Box box = PrintedBars(code);
        // The far bar ends one device pixel short.
        EXPECT_NEAR(box.X1, c.X1, 0.005);
        EXPECT_NEAR(box.Y1, c.Y1, 0.005);
        EXPECT_NEAR(box.X2, c.X2, 0.005);
        EXPECT_NEAR(box.Y2, c.Y2, 0.005);
        // Printing leaves the drawer where the control keeps it.
        EXPECT_DOUBLE_EQ(code->GetLeft(), 1);
        EXPECT_DOUBLE_EQ(code->GetTop(), 2);
        EXPECT_EQ(code->GetBars()->GetBaseReport(), nullptr);
    }
}

// A project kept in centimetres prints its bar codes where they belong in inches.
TEST_F(BarCodes, ProjectUnitsConvertForPrinting) {
    // With 2.54 units to the inch, the left of 2.54 prints at 1, the top of 5.08 at 2, and the
    // height of 1.27 makes the bottom 2 + 0.5 = 2.5.
    project.SetUnitsFactor(2.54);
    auto* code = Add<TVeroCode39BarCode>("Code");
    code->SetText("AB");
    code->SetPrintReadable(false);
    code->SetBarWidth(0.0254);
    code->SetHeight(1.27);
    code->SetLeft(2.54);
    code->SetTop(5.08);
    const Box box = PrintedBars(code);
    EXPECT_NEAR(box.X1, 1, 0.005);
    EXPECT_NEAR(box.Y1, 2, 0.005);
    // GetWidth answers in centimetres, so it is divided by the factor before it is compared with
    // inches.
    EXPECT_NEAR(box.X2, 1 + code->GetWidth() / 2.54, 0.005);
    EXPECT_NEAR(box.Y2, 2.5, 0.005);
}

TEST_F(BarCodes, ARunPrintsTheDataFieldAndKeepsTheDesignText) {
    RegisterVrTestDataView();
    VrClearTestTables();
    TVrTestTable& table = VrTestTable("Kids");
    table.Columns = VrTestColumns({{"Code", dtString}});
    // One row is enough, and its value differs from the design text, so the two cannot be confused
    // in the checks.
    table.Rows = {{"K42"}};
    auto* kids = new TVrTestDataView(&project);
    kids->SetName("Kids");
    kids->SetParent(&project);
    kids->SetSource("Kids");
    // The fields are created before the control names one of them as its data field.
    kids->CreateFields();

    auto* code = Add<TVeroCode39BarCode>("Code");
    code->SetText("DESIGN");
    code->SetDataView(kids);
    code->SetDataField("Code");
    project.SetPrinting(true);
    project.SetCurrentBaseReport(&writer);
    writer.Start();
    // BeforeReport and AfterReport enclose the print: between them the control holds the field's
    // value, and afterwards its design text is back.
    code->BeforeReport();
    code->PrintAll(&writer);
    EXPECT_EQ(code->GetText(), "K42");
    code->AfterReport();
    writer.Finish();
    project.SetPrinting(false);
    EXPECT_EQ(code->GetText(), "DESIGN");
    TLogRender render;
    recorder.Stream.SetPosition(0);
    const std::vector<std::string> drawn = recorder.Replay(render);
    // The value must appear as readable text in the output as well, not just in the control.
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                            [](const std::string& l) { return l.rfind("PrintLeft K42 ", 0) == 0; }));

    // Deleting the data view must clear the control's link to it, or the control would keep a
    // pointer to a freed object.
    delete kids;
    EXPECT_EQ(code->GetDataView(), nullptr);
}
}  // namespace
