/*
 * Checks how RTF becomes text with embedded format blocks, and how a memo buffer wraps, searches
 * and prints such text. A block opens with \x01, separates its items with \x02 and ends with \x04.
 * The memo tests share a fixture that records what the writer prints, then replays the recording
 * into a log whose text entries hold the operation, the text and its x position. Checks of the
 * vertical position come before that replay, because fetching the log finishes the document.
 */
#include <gtest/gtest.h>

#include "report/output/VpMemo.h"
#include "report/output/VpRTF.h"
#include "testing/report/VpTestSupport.h"

namespace {

bool Contains(const AnsiString& text, const AnsiString& part) { return text.find(part) != AnsiString::npos; }

TEST(VpRTF, ControlWordsBecomeFormatCommands) {
    struct Case {
        const char* rtf;
        const char* expected;  // must occur in the output
        const char* absent;    // must not occur ("" = no check)
    };
    // A hex escape swallows each hex digit directly after it, so a literal is cut where text such
    // as B1 or bold follows a control byte. Sizes are in half points (fs20 gives Z10) and indents
    // in twips, 1440 to the inch (li720 gives L0.5). The empty entry leading the colour table is
    // number 0, so cf2 is blue: 0xFF0000, or 16711680, with blue in the high byte. Number 5 lies
    // beyond the table and gives C0.
    const Case cases[] = {
        {"{\\rtf1{\\b bold} plain}",
         "\x01R\x02"
         "B1\x04"
         "bold\x01"
         "B0\x04 plain",
         ""},
        {"{\\rtf1\\fs20 x}", "Z10", ""},
        {"{\\rtf1\\li720 x}", "L0.5", ""},
        {"{\\rtf1 caf\\'e9}", "caf\xE9", ""},
        {"{\\rtf1{\\pict 0102abc}{\\stylesheet{\\s0 Normal;}}text}", "text", "abc"},
        {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\cf2 blue\\cf5 none}",
         "C16711680\x04"
         "blue\x01"
         "C0\x04"
         "none",
         ""},
        {"{\\rtf1 a{\\v hidden\\par}b}", "a\r\nb", "hidden"},
        {"{\\rtf1{\\fonttbl{\\f0 Times New Roman;}{\\f1 Courier New;}}\\f1 x}", "NCourier New", ""},
        {"{\\rtf1 x\\tab y\\bullet}", "x\ty\x95", ""},
    };
    for (const Case& c : cases) {
        const AnsiString out = RTFToFormatString(c.rtf);
        EXPECT_TRUE(Contains(out, c.expected)) << c.rtf;
        if (*c.absent) {
            EXPECT_FALSE(Contains(out, c.absent)) << c.rtf;
        }
    }
}

// The difference holds just the changed properties, in its own order and not the order they were
// set in: indent, font name, bold, justification. \x02 stands between items, with none after the
// last.
TEST(VpRTF, BlocksRoundTripThroughAFormatState) {
    TFormatState a, b;
    b.Font.Bold = true;
    b.Font.SetName("Courier New");
    b.LeftIndent = 0.25;
    b.Justify = pjRight;
    TFormatState c = a;
    ApplyFormatText(c, FormatBlock(FormatDifference(a, b)));
    EXPECT_TRUE(FormatDifference(c, b).empty());
    EXPECT_EQ(FormatDifference(a, b),
              "L0.25\x02NCourier New\x02"
              "B1\x02JR");
}

class MemoTest : public ::testing::Test {
protected:
    TRecorder R;
    // Bound to the recorder's writer, so R has to be declared before W.
    TVrVPSWriter& W = *R.Writer;
    TMemoBuf Memo;
    void SetUp() override {
        W.Start();
        W.SetFont("Arial", 10);
        Memo.SetBaseReport(&W);
        Memo.SetPrintStart(1);
        Memo.SetPrintEnd(3);
        W.Home();
    }
    // Finishes the document if it is still printing, so a test must have printed all it needs
    // before the call.
    std::vector<std::string> Lines() {
        if (W.GetPrinting()) W.Finish();
        TLogRender render;
        return R.Replay(render);
    }
};

TEST_F(MemoTest, ShortTextOverExtraLines) {
    Memo.SetText("abc");
    const double y = W.GetYPos();
    Memo.PrintLines(3, false);
    // Three lines are asked for but the text fills one: the other two move the position down and
    // record nothing.
    EXPECT_NEAR(W.GetYPos() - y, 3 * W.GetLineHeight(), 1e-9);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 19), "PrintLeft abc 1.000");
}

TEST_F(MemoTest, WrapsWordsWithinTheRange) {
    Memo.SetText("  The quick brown fox jumps over the lazy dog and keeps running far away\r\nend");
    // A count of 0 prints until the text is used up.
    Memo.PrintLines(0, false);
    EXPECT_TRUE(Memo.Empty());
    const auto lines = Lines();
    ASSERT_GE(lines.size(), 3u);
    // The first line of a paragraph keeps its blanks; continuation lines do not start with one.
    EXPECT_EQ(lines[0].substr(0, 15), "PrintLeft   The");
    // Index 10 is the first character after "PrintLeft ".
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i][10], ' ') << lines[i];
    EXPECT_EQ(lines.back().substr(0, 13), "PrintLeft end");
}

TEST_F(MemoTest, EachLineBreakEndsOneParagraph) {
    // The pair \r\n counts as one break, and a lone \r or \n as one each, which gives four
    // paragraphs.
    Memo.SetText("a\r\nb\rc\nd");
    EXPECT_EQ(Memo.MemoLinesLeft(), 4);
    Memo.PrintLines(0, false);
    EXPECT_EQ(Lines().size(), 4u);
}

// The range is only 0.3 inch wide, so the unbroken word has to be cut inside. The end-of-paragraph
// flag stays false because the rest of the word is still to come.
TEST_F(MemoTest, LongWordIsBrokenAndBlocksStayWhole) {
    Memo.SetPrintEnd(1.3);
    Memo.SetText(
        "ABCDEFGHIJKLMNOP\x01"
        "B1\x04QRSTUVWXYZ");
    ASSERT_EQ(Memo.GetItems().size(), 1u);
    bool eop = false;
    const AnsiString first = Memo.GetLine(eop);
    EXPECT_FALSE(eop);
    EXPECT_GT(first.size(), 0u);
    const size_t start = first.find('\x01');
    ASSERT_NE(start, AnsiString::npos);
    // Every block in the line is complete.
    size_t opens = 0, ends = 0;
    for (char c : first) {
        opens += c == '\x01';
        ends += c == '\x04';
    }
    EXPECT_EQ(opens, ends);
    EXPECT_LT(Memo.GetPos(), Memo.GetText().size());
}

TEST_F(MemoTest, SecondColumnMovesTheRange) {
    W.SetColumns(2, 0.5);
    W.SetColumnNum(2);
    Memo.SetText("col");
    Memo.PrintLines(1, false);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    const double pitch = W.ColumnPitchInch();
    // The memo's own range still starts at 1; the second column shifts it by one column pitch.
    EXPECT_EQ(lines[0].substr(0, 19), "PrintLeft col " + TLogRender::N(1 + pitch));
}

TEST_F(MemoTest, HeightBelowOneLinePrintsNothing) {
    Memo.SetText("one\r\ntwo\r\nthree");
    const double y = W.GetYPos();
    // Half a line height holds no line, so the position stays put. Two line heights then take two
    // of the three lines.
    EXPECT_EQ(Memo.PrintHeight(W.GetLineHeight() / 2, false), 0);
    EXPECT_EQ(W.GetYPos(), y);
    EXPECT_GT(Memo.PrintHeight(W.GetLineHeight() * 2, false), 0);
    EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(MemoTest, SearchAndReplaceKeepFormatItemsInStep) {
    Memo.SetText("xABCx");
    // The flag asks for matching case: without it abc finds ABC at zero-based offset 1.
    EXPECT_TRUE(Memo.SearchFirst("abc", false));
    EXPECT_EQ(Memo.GetPos(), 1u);
    EXPECT_FALSE(Memo.SearchFirst("abc", true));
    Memo.SetText(
        "a\x01"
        "B1\x04"
        "a");
    // The text is held as aa, with the block kept apart as an item at offset 1. The first a grows
    // to bb, so the item has to move to 2 to stay in front of the second one.
    Memo.ReplaceAll("a", "bb", true);
    EXPECT_EQ(Memo.GetText(), "bbbb");
    ASSERT_EQ(Memo.GetItems().size(), 1u);
    EXPECT_EQ(Memo.GetItems()[0].Position, 2);
}

TEST_F(MemoTest, Errors) {
    TMemoBuf lone;
    lone.SetText("x");
    // A negative count returns 0 even without a report; a positive count needs one and throws.
    EXPECT_EQ(lone.PrintLines(-1, false), 0);
    EXPECT_THROW(lone.PrintLines(1, false), EVeroPrinter);
    Memo.SetPrintEnd(1);
    Memo.SetText("x");
    // Start and end are both 1 here, and a range without width is refused.
    EXPECT_THROW(Memo.PrintLines(1, false), EVeroPrinter);
    W.Finish();
}

TEST_F(MemoTest, RichTextFlowsAcrossPages) {
    AnsiString rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}";
    for (int i = 0; i < 40; ++i) rtf += "{\\b Line} number " + std::to_string(i) + " of the memo\\par ";
    rtf += "}";
    Memo.SetRTFText(rtf);
    ASSERT_FALSE(Memo.GetItems().empty());
    int pages = 1;
    W.SetMarginBottom(8);
    // The limit of 20 ends the loop if the pages stop taking text.
    while (!Memo.Empty() && pages < 20) {
        const double room = W.GetSectionBottom() - W.GetLineTop();
        Memo.PrintHeight(room, false);
        if (!Memo.Empty()) {
            W.NewPage();
            ++pages;
        }
    }
    EXPECT_GT(pages, 1);
    EXPECT_LT(pages, 20);
    const auto lines = Lines();
    size_t numbers = 0;
    // Each paragraph opens with the word once, so a paragraph lost or repeated at a page change
    // would shift the count from 40.
    for (const auto& l : lines) numbers += l.rfind("PrintLeft Line ", 0) == 0;
    EXPECT_EQ(numbers, 40u);
}

}  // namespace
