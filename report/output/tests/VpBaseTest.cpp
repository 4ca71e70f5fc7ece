/*
 * Checks the shared helper routines and then the page model of a TVrVPSWriter, from unit
 * conversion to columns, tabs, page selection, line merging and text truncation. Tests that draw
 * go through a TRecorder: the writer records between Start and Finish, R.Replay plays the stream
 * into a TLogRender, and the log lines it returns are compared as text. Those lines give positions
 * in inches, x before y. Tests often compare just the front of a line, which leaves out
 * coordinates that depend on font metrics. The locale override and the message hook outlive the
 * object that uses them, so a test that sets one clears it again.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "report/output/VpDefine.h"
#include "testing/report/VpTestSupport.h"

namespace {

TEST(VpDefine, SharedRoutines) {
    // The percentage runs from white at 0 to the full colour at 100. Black at 50 lands halfway,
    // 255 / 2 = 127.5, cut to 127 for each channel. A value above 100, such as 250 below, returns
    // the colour unchanged.
    EXPECT_EQ(ShadeColor(clBlack, 50), TColor(RGB(127, 127, 127)));
    EXPECT_EQ(ShadeColor(TColor(RGB(10, 200, 30)), 250), TColor(RGB(10, 200, 30)));
    EXPECT_EQ(ShadeColor(clBlack, 0), clWhite);
    // Positions count from 1, so "b" in "abc" is 2 and 0 is free to mean not found.
    EXPECT_EQ(TextPos("b", "abc"), 2);
    EXPECT_EQ(TextPos("x", "abc"), 0);
    EXPECT_EQ(CompareTextNoCase("abc", "ABC"), 0);
    EXPECT_LT(CompareTextNoCase("abc", "abd"), 0);
    EXPECT_EQ(UnitsOfFactor(72), unPoint);
    EXPECT_EQ(UnitsOfFactor(10), unUser);
    // Asked before an override is set: charset 0 comes back as it is, whereas charset 1 below
    // depends on the locale.
    EXPECT_EQ(LocaleCharset(0), 0);
    SetLocaleIdOverride(1049);
    EXPECT_EQ(LocaleCharset(1), 204);
    SetLocaleIdOverride(2057);
    EXPECT_EQ(LocaleCharset(1), 1);
    // Clearing the override matters because it is global and would reach whatever runs later in
    // this process.
    SetLocaleIdOverride(0);
    EXPECT_EQ(OpenNamedEvent(""), 0);
    EXPECT_EQ(OpenNamedMutex(""), 0);

    TVpComponent component(nullptr);
    // Setting a version has no effect; the getter goes on returning the built-in text.
    component.SetVersion("1.0");
    EXPECT_EQ(component.GetVersion(), "6.5.0 (VCL10)");
}

// Two handles opened under one name must reach the same memory, and the size of the first opening
// holds. The second asks for 100 bytes, yet byte 4000 written through the first view can be read
// through it.
TEST(VpDefine, SharedBufferKeepsTheFirstSize) {
    // The process id keeps test processes running side by side from opening each other's buffer.
    const AnsiString name = "vp-define-test-" + std::to_string(::getpid());
    const THandle first = OpenSharedBuffer(name, 4096);
    ASSERT_NE(first, 0);
    const THandle second = OpenSharedBuffer(name, 100);
    ASSERT_NE(second, 0);
    char* a = static_cast<char*>(MapSharedBuffer(first));
    char* b = static_cast<char*>(MapSharedBuffer(second));
    a[4000] = 'x';
    EXPECT_EQ(b[4000], 'x');
    CloseSharedBuffer(second, b);
    CloseSharedBuffer(first, a);
}

TEST(VpDefine, MessageTextHookSeesEveryMessage) {
    SetMessageTextHook([](const AnsiString& text) { return "[" + text + "]"; });
    TRecorder r;
    try {
        // Start has not been called, so NewPage throws, and its text must arrive already changed
        // by the hook, in brackets.
        r.Writer->NewPage();
        ADD_FAILURE();
    } catch (const EVeroPrinter& e) {
        EXPECT_STREQ(e.what(), "[Invalid method call.  VeroPrinter is not printing.]");
    }
    // The hook is global. With nullptr the text passes through unchanged again, which the next
    // check confirms.
    SetMessageTextHook(nullptr);
    EXPECT_EQ(MessageText("x"), "x");
}

class BaseReportTest : public ::testing::Test {
protected:
    // R has to stay declared before W, because members are initialised in declaration order and W
    // is bound to R's writer. Each test gets a fresh pair.
    TRecorder R;
    TVrVPSWriter& W = *R.Writer;
};

TEST_F(BaseReportTest, UnitsAndConversions) {
    W.SetUnits(unMM);
    // Positions are given in the current unit: 25.4 mm converts to 1.0 inch and reads back as
    // 25.4.
    W.SetXPos(25.4);
    EXPECT_NEAR(W.XU2I(W.GetXPos()), 1.0, 1e-12);
    EXPECT_NEAR(W.GetXPos(), 25.4, 1e-12);
    // A factor of zero or below is ignored, so the unit is still millimetres after both calls.
    W.SetUnitsFactor(0);
    W.SetUnitsFactor(-1);
    EXPECT_EQ(W.GetUnits(), unMM);
    W.SetUnitsFactor(72);
    EXPECT_EQ(W.GetUnits(), unPoint);
    // 72 units to the inch match a named unit, the point; 10 match none and give unUser.
    W.SetUnitsFactor(10);
    EXPECT_EQ(W.GetUnits(), unUser);
    W.SetUnits(unInch);
    // The recorder measures at 300 dots per inch, so 1 inch is 300 dots and 150 dots are 0.5 inch.
    EXPECT_EQ(W.XI2D(1.0), 300);
    EXPECT_EQ(W.XD2I(150), 0.5);
    // Corners are converted but not sorted: left 2 and right 1 give 600 and 300, so a caller can
    // get a rectangle whose left lies beyond its right.
    const TRect r = W.CreateRect(2, 1, 1, 2);
    EXPECT_EQ(r, (TRect{600, 300, 300, 600}));
    // Zero lines per inch would mean an infinite line height; the call is ignored and 6 stays in
    // force.
    W.SetLinesPerInch(0);
    EXPECT_EQ(W.GetLinesPerInch(), 6);
}

TEST_F(BaseReportTest, PageModelDuringARun) {
    W.SetMarginLeft(0.5);
    W.SetMarginRight(0.5);
    W.SetMarginTop(1);
    W.SetMarginBottom(1);
    W.Start();
    W.SetFont("Arial", 10);
    W.ResetLineHeight();
    EXPECT_NEAR(W.GetLineHeight(), 1.0 / 6, 1e-12);
    // The page is 8.5 wide with margins of 0.5 each, leaving 7.5. Three columns with gaps of 0.25
    // have a pitch of (7.5 + 0.25) / 3 = 2.583 and a width of 2.333, and 3 * 2.333 + 2 * 0.25
    // gives 7.5 again.
    W.SetColumns(3, 0.25);
    EXPECT_NEAR(W.ColumnPitchInch(), 7.75 / 3, 1e-9);
    EXPECT_NEAR(W.GetColumnWidth(), 7.75 / 3 - 0.25, 1e-9);
    // Choosing a column also moves the x position to its left edge, here 0.5 + 2.583 = 3.083.
    W.SetColumnNum(2);
    EXPECT_NEAR(W.GetXPos(), 0.5 + 7.75 / 3, 1e-9);
    W.ClearColumns();
    W.Home();
    // Home sets y to the baseline of the first line: top margin plus one line height, less the
    // descent.
    EXPECT_NEAR(W.GetYPos(), 1 + 1.0 / 6 - W.GetDescentHeight(), 1e-9);
    const int lines = W.LinesLeft();
    W.NewLine();
    EXPECT_EQ(W.LinesLeft(), lines - 1);
    // A negative width is taken relative to the resolution: 50 hundredths of an inch at 300 dots
    // per inch are 150 dots. The value -10001 below falls back to a width of 1.
    W.SetPen(clBlack, psSolid, -50, pmCopy);
    EXPECT_EQ(W.GetCanvas()->GetPen()->GetWidth(), 150);
    W.SetPen(clBlack, psSolid, -10001, pmCopy);
    EXPECT_EQ(W.GetCanvas()->GetPen()->GetWidth(), 1);
    // Angles past a full turn are reduced, 450 - 360 = 90, while -30 keeps its sign.
    W.SetFontRotation(450);
    EXPECT_EQ(W.GetFontRotation(), 90);
    W.SetFontRotation(-30);
    EXPECT_EQ(W.GetFontRotation(), -30);
    // Subscript and superscript exclude each other, and the one set last wins.
    W.SetSubscript(true);
    W.SetSuperscript(true);
    EXPECT_TRUE(W.GetSuperscript());
    EXPECT_FALSE(W.GetSubscript());
    // Macro 11 yields a marker that stays in the text until replay fills it in; macro 12 is
    // answered at once.
    EXPECT_EQ(W.Macro(11), "\xFD$VPCM11");
    EXPECT_EQ(W.Macro(12), "1");
    // A start of -1 continues from the preceding tab. With no tab set yet, it is the left margin,
    // 0.5.
    W.SetTab(-1, pjLeft, 0, 0, 0, 0);
    EXPECT_NEAR(W.TabStart(1), 0.5, 1e-12);
    // The number of copies is fixed once a run has started.
    EXPECT_THROW(W.SetCopies(2), EVeroPrinter);
    W.Finish();
    EXPECT_THROW(W.Finish(), EVeroPrinter);
}

// Column numbers outside 1 .. Columns, as a script may pass them, are held to the nearest column.
TEST_F(BaseReportTest, ColumnNumbersAreHeldToTheColumns) {
    W.SetMarginLeft(0.5);
    W.SetMarginRight(0.5);
    W.Start();
    W.SetFont("Arial", 10);
    W.ResetLineHeight();
    W.SetColumns(3, 0.25);
    const double pitch = W.ColumnPitchInch();
    // The extremes are there because arithmetic on the asked number before it is limited could
    // overflow. Column 3 starts at 0.5 + 2 * pitch, and 4 and INT_MAX must land there as well.
    const struct {
        int32_t Asked, Column;
    } cases[] = {{INT_MIN, 1}, {-1, 1}, {0, 1}, {2, 2}, {3, 3}, {4, 3}, {INT_MAX, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Asked);
        W.SetColumnNum(c.Asked);
        EXPECT_EQ(W.GetColumnNum(), c.Column);
        EXPECT_NEAR(W.GetXPos(), 0.5 + (c.Column - 1) * pitch, 1e-9);
    }
    // So many columns that their lines pass what an int holds.
    W.SetColumns(INT_MAX, 0);
    // The count is held at INT_MAX instead of wrapping round to a negative number.
    EXPECT_EQ(W.ColumnLinesLeft(), INT_MAX);
    W.Finish();
}

TEST_F(BaseReportTest, PageSelection) {
    struct Case {
        const char* selection;
        std::vector<int> wanted;
    };
    // Parts separated by commas add up: 2-4 gives 2, 3 and 4, and "even" adds 6 and 8. A range
    // without an end runs on, one without a start begins at page 1, and "R" selects none of these
    // pages.
    const Case cases[] = {{"2-4,even", {2, 3, 4, 6, 8}},
                          {"1-3,7", {1, 2, 3, 7}},
                          {"5-", {5, 6, 7, 8}},
                          {"odd", {1, 3, 5, 7}},
                          {"R", {}},
                          {"-2", {1, 2}}};
    for (const Case& c : cases) {
        // A new selection replaces the one before, so the cases can share a writer.
        W.SetSelection(c.selection);
        std::vector<int> got;
        for (int p = 1; p <= 8; ++p) {
            if (W.PageSelected(p)) got.push_back(p);
        }
        EXPECT_EQ(got, c.wanted) << c.selection;
    }
}

TEST_F(BaseReportTest, StatusCaptionAndOrientation) {
    // %p is the current page and %l the last page, 9999 when no limit is set. An unknown code such
    // as %x is shown as an error in upper case, not dropped.
    W.SetStatusFormat("Page %p of %l%x");
    std::vector<AnsiString> captions;
    W.SetStatusLabel([&](const AnsiString& caption) { captions.push_back(caption); });
    W.Start();
    W.NewPage();
    W.NewPage();
    W.Finish();
    // One caption arrives for each page begun: one from Start and one from each NewPage.
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[2], "Page 3 of 9999<ERROR-%X>");

    // Landscape swaps the width and height, 8.5 by 11 becoming 11 by 8.5. poDefault, set after
    // portrait, leaves the portrait width in place.
    W.SetOrientation(poLandScape);
    EXPECT_EQ(W.GetPageWidth(), 11);
    EXPECT_EQ(W.GetPageHeight(), 8.5);
    W.SetOrientation(poPortrait);
    W.SetOrientation(poDefault);
    EXPECT_EQ(W.GetPageWidth(), 8.5);
}

TEST_F(BaseReportTest, TextAtTabStopsAndFixedStops) {
    W.Start();
    W.SetFont("Arial", 10);
    W.SetXPos(1.0);
    // With no tab set by the caller, B lands on the stop at 1.5, half an inch past the start of A.
    W.Print("A\tB");
    W.ClearTabs();
    // The cell runs from 2.0 to 3.0. Its margin of 10 counts hundredths of an inch, so the right
    // edge of the text is 3.0 - 0.1 = 2.9.
    W.SetTab(2.0, pjRight, 1.0, 10, 0, 0);
    W.Print("\tC");
    W.Finish();
    TLogRender render;
    const auto lines = R.Replay(render);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 17), "PrintLeft A 1.000");
    EXPECT_EQ(lines[1].substr(0, 17), "PrintLeft B 1.500");
    // A right-justified tab cell ends at its right edge less the margin.
    EXPECT_EQ(lines[2].substr(0, 18), "PrintRight C 2.900");
}

TEST_F(BaseReportTest, TouchingLinesOfOnePenAreMerged) {
    W.Start();
    W.MoveTo(1, 1);
    W.LineTo(2, 1);
    W.MoveTo(2, 1);
    W.LineTo(3, 1);
    W.MoveTo(1, 2);
    W.LineTo(2, 3);
    W.Finish();
    TLogRender render;
    const auto lines = R.Replay(render);
    // The slanted line replays first although it was drawn last. The horizontal one is held back
    // in case another piece touches it, and 1 to 2 joined with 2 to 3 comes out as one line when
    // the run ends.
    const std::vector<std::string> expected = {"MoveTo 1.000 2.000", "LineTo 2.000 3.000", "MoveTo 1.000 1.000",
                                               "LineTo 3.000 1.000"};
    EXPECT_EQ(lines, expected);
}

TEST_F(BaseReportTest, TruncateTextKeepsFormatBlocksWhole) {
    W.Start();
    W.SetFont("Arial", 10);
    // The literal is split after each escape because a hex escape takes in all hex digits that
    // follow: "\x01B1" in one piece would be read as a single oversized character.
    const AnsiString text =
        "abc\x01"
        "B1\x04"
        "defghij";
    const AnsiString cut = W.TruncateText(text, W.TextWidth("abcd"));
    // A cut may keep the format block or drop it, but must not leave one of its two marks behind.
    // Hence both marks have to be missing or both present.
    EXPECT_EQ(cut.find('\x01') == AnsiString::npos, cut.find('\x04') == AnsiString::npos);
    EXPECT_LE(W.TextWidth(cut), W.TextWidth("abcd"));
    // Text that begins with a macro marker is returned whole however narrow the width, since a cut
    // could split the marker.
    EXPECT_EQ(W.TruncateText("\xFD$VPCM11 long text", 0.01), "\xFD$VPCM11 long text");
    W.Finish();
}

}  // namespace

namespace {

TEST(BaseReportTabs, CellIsShadedBoxedAndFilled) {
    TRecorder r;
    TVrVPSWriter& w = *r.Writer;
    w.Start();
    w.SetFont("Arial", 10);
    w.Home();
    // The cell is 2 wide and starts at 1, so its shading ends at 3. Shade 50 gives the Rectangle,
    // and the box value 15 gives four lines, one for each side.
    w.SetTab(1, pjLeft, 2, 0, 15, 50);
    // The start of -1 means where the preceding tab ends, 1 + 2 = 3.
    w.SetTab(-1, pjLeft, 0, 0, 15, 50);
    w.Print("\tCell\tPlain");
    w.Finish();
    TLogRender render;
    const auto lines = r.Replay(render);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 16), "Rectangle 1.000 ");
    // The second x begins at offset 22: the name and a space take 10 characters, then x and y with
    // their spaces take 6 each.
    EXPECT_EQ(lines[0].substr(22, 6), "3.000 ");
    EXPECT_EQ(lines[1].substr(0, 20), "PrintLeft Cell 1.000");
    // A tab without width draws no cell; its text starts at its position.
    EXPECT_EQ(lines[2].substr(0, 21), "PrintLeft Plain 3.000");
    // Four lines and one rectangle in the whole log show that the second tab, though it has the
    // same box and shade values, added none.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("LineTo", 0) == 0; }),
              4);
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Rectangle", 0) == 0; }),
        1);
}

}  // namespace
