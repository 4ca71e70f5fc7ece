#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/gfx/Canvas.h"
#include "report/output/VpBars.h"
#include "report/output/VpBase.h"
#include "testing/report/VpTestSupport.h"

namespace {

struct TBar {
    double X1, Y1, X2, Y2;
};

// Collects the bars of a drawer in custom-drawing mode.
std::vector<TBar> Bars(TVPBarsBase& bars) {
    std::vector<TBar> out;
    bars.SetOnDrawBar([&](double x1, double y1, double x2, double y2) { out.push_back({x1, y1, x2, y2}); });
    bars.Print();
    return out;
}

// Element widths (bar, space, bar...) of horizontal bars drawn with one module per unit.
std::string Runs(const std::vector<TBar>& bars) {
    std::string s;
    for (size_t i = 0; i < bars.size(); ++i) {
        if (i) s += char('0' + int(std::lround(bars[i].X1 - bars[i - 1].X2)));
        s += char('0' + int(std::lround(bars[i].X2 - bars[i].X1)));
    }
    return s;
}

template <class T>
std::string RunsOf(const std::string& text, bool checksum = false, void (*setup)(T&) = nullptr) {
    T bars(nullptr);
    bars.SetBarWidth(1);
    bars.SetUseChecksum(checksum);
    if (setup) setup(bars);
    bars.SetText(text);
    return Runs(Bars(bars));
}

template <class T>
struct TPeek : T {
    TPeek() : T(nullptr) {}
    using T::GetPattern;
};

TEST(VpBars, SymbologyTexts) {
    struct Case {
        std::unique_ptr<TVPBarsBase> Bars;
        std::string In;
        bool Check;
        std::string Text, CodeText, Checksum;
    };
    std::vector<Case> cases;
    auto add = [&](TVPBarsBase* b, std::string in, bool check, std::string text, std::string code, std::string sum) {
        cases.push_back({std::unique_ptr<TVPBarsBase>(b), in, check, text, code, sum});
    };
    add(new TVPBarsPostNet(nullptr), "123", true, "00123", "001234", "4");
    add(new TVPBarsPostNet(nullptr), "123456789012345", false, "12345678901", "12345678901", "4");
    add(new TVPBarsPostNet(nullptr), "12-34x5", false, "12345", "12345", "5");
    add(new TVPBars2of5(nullptr), "123", false, "123", "0123", "6");
    add(new TVPBars2of5(nullptr), "7654321", true, "7654321", "76543210", "0");
    add(new TVPBarsCode39(nullptr), "a-B!", false, "-B", "-B", "4");
    add(new TVPBarsCode39(nullptr), "CODE 39", true, "CODE 39", "CODE 39R", "R");
    add(new TVPBarsUPC(nullptr), "03600029145", false, "03600029145", "036000291452", "2");
    add(new TVPBarsUPC(nullptr), "36", false, "00000000036", "000000000369", "9");
    add(new TVPBarsUPC(nullptr), "0360002914512", true, "03600029145", "036000291452", "2");
    add(new TVPBarsEAN(nullptr), "400638133393", true, "400638133393", "4006381333931", "1");
    add(new TVPBarsEAN(nullptr), "5901234123457", true, "590123412345", "5901234123457", "7");
    for (Case& c : cases) {
        SCOPED_TRACE(c.In);
        c.Bars->SetUseChecksum(c.Check);
        c.Bars->SetText(c.In);
        EXPECT_EQ(c.Bars->GetText(), c.Text);
        EXPECT_EQ(c.Bars->GetCodeText(), c.CodeText);
        EXPECT_EQ(c.Bars->GetChecksum(), c.Checksum);
    }
}

TEST(VpBars, DefaultsAndWidths) {
    TVPBarsPostNet post(nullptr);
    EXPECT_EQ(post.GetBarWidth(), 0.02);
    EXPECT_EQ(post.GetBarHeight(), 0.125);
    EXPECT_TRUE(post.GetUseChecksum());
    post.SetText("12345");
    EXPECT_NEAR(post.GetWidth(), 32 * 0.02 + 31 * 0.0254, 1e-12);  // 5 digits and the check digit
    post.SetUseChecksum(false);
    EXPECT_NEAR(post.GetWidth(), 27 * 0.02 + 26 * 0.0254, 1e-12);

    TVPBars2of5 i25(nullptr);
    EXPECT_EQ(i25.GetWideFactor(), 3.0);
    i25.SetText("123");  // drawn as four digits
    EXPECT_NEAR(i25.GetWidth(), (9 * 4 + 9) * 0.01, 1e-12);

    TVPBarsCode39 c39(nullptr);
    c39.SetBarWidth(1);
    c39.SetText("A");
    EXPECT_EQ(c39.GetWidth(), 47);
    c39.SetExtended(true);
    c39.SetText("a");  // "+A"
    EXPECT_EQ(c39.GetWidth(), 15 * 4 + 3);

    TVPBarsCode128 c128(nullptr);
    c128.SetBarWidth(1);
    c128.SetText("987654");
    EXPECT_EQ(c128.StartSet(), cpCodeC);
    EXPECT_EQ(c128.Encode(), (std::vector<uint8_t>{98, 76, 54}));
    EXPECT_EQ(c128.GetWidth(), 11 * 3 + 35);

    TVPBarsUPC upc(nullptr);
    upc.SetUseChecksum(false);
    EXPECT_TRUE(upc.GetUseChecksum());
    upc.SetText("1");
    EXPECT_NEAR(upc.GetWidth(), 0.95, 1e-12);
}

// Each table against the structure its symbology requires of every character.
TEST(VpBars, PatternTablesHaveTheirSymbologysShape) {
    TPeek<TVPBarsCode128> c128;
    std::set<std::string> seen;
    for (int v = 0; v <= 105; ++v) {
        const std::string p = c128.GetPattern(uint8_t(v));
        ASSERT_EQ(p.size(), 6u) << v;
        EXPECT_EQ((p[0] - '0') + (p[1] - '0') + (p[2] - '0') + (p[3] - '0') + (p[4] - '0') + (p[5] - '0'), 11) << v;
        EXPECT_EQ(((p[0] - '0') + (p[2] - '0') + (p[4] - '0')) % 2, 0) << v;  // bar modules are even
        EXPECT_TRUE(seen.insert(p).second) << v;
    }
    EXPECT_EQ(c128.GetPattern(106), "2331112");

    TPeek<TVPBarsCode39> c39;
    seen.clear();
    for (char ch : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%")) {
        const std::string p = c39.GetPattern(uint8_t(ch));
        ASSERT_EQ(p.size(), 9u) << ch;
        EXPECT_EQ(std::count(p.begin(), p.end(), '2'), 3) << ch;
        EXPECT_TRUE(seen.insert(p).second) << ch;
    }
    EXPECT_FALSE(seen.count("121121211"));  // the start character is none of them

    TPeek<TVPBars2of5> i25;
    TPeek<TVPBarsUPC> upc;
    seen.clear();
    std::set<std::string> seenUpc;
    for (char ch = '0'; ch <= '9'; ++ch) {
        const std::string p = i25.GetPattern(uint8_t(ch));
        EXPECT_EQ(std::count(p.begin(), p.end(), '2'), 2) << ch;
        EXPECT_TRUE(seen.insert(p).second) << ch;
        const std::string u = upc.GetPattern(uint8_t(ch));
        EXPECT_EQ((u[0] - '0') + (u[1] - '0') + (u[2] - '0') + (u[3] - '0'), 7) << ch;
        EXPECT_EQ(((u[1] - '0') + (u[3] - '0')) % 2, 1) << ch;  // odd parity: odd bar modules
        EXPECT_TRUE(seenUpc.insert(u).second) << ch;
    }
    EXPECT_EQ(upc.GetPattern('0'), "3211");
}

TEST(VpBars, DrawnElementsOfEachSymbology) {
    // Start, the character, stop; a narrow gap after each character.
    EXPECT_EQ(RunsOf<TVPBarsCode39>("A"),
              "1311313111"
              "3111131131"
              "131131311");
    // Start, the pair 1 (bars) and 2 (spaces) interleaved, stop; wide = 3 modules.
    EXPECT_EQ(RunsOf<TVPBars2of5>("12"),
              "1111"
              "3113111133"
              "311");
    // Start C, 98, 76, 54, check value 2, stop.
    EXPECT_EQ(RunsOf<TVPBarsCode128>("987654"),
              "211232"
              "411311"
              "221114"
              "311123"
              "222221"
              "2331112");
    // A lowercase text starts in set B: start B, "a" (65), "b" (66), check (104 + 65 + 132) mod 103 = 95, stop.
    EXPECT_EQ(RunsOf<TVPBarsCode128>("ab"),
              "211214"
              "121124"
              "121421"
              "114113"
              "2331112");
    // Guards, six left digits (odd parity), centre, six right digits, guard.
    EXPECT_EQ(RunsOf<TVPBarsUPC>("03600029145"),
              "111"
              "3211"
              "1411"
              "1114"
              "3211"
              "3211"
              "3211"
              "11111"
              "2122"
              "3112"
              "2221"
              "1132"
              "1231"
              "2122"
              "111");
    // EAN: the first digit 4 selects parities OEOOEE; even digits are reversed.
    EXPECT_EQ(RunsOf<TVPBarsEAN>("400638133393"),
              "111"
              "3211"
              "1123"
              "1114"
              "1411"
              "3121"
              "1222"
              "11111"
              "1411"
              "1411"
              "1411"
              "3112"
              "1411"
              "2221"
              "111");
    // A leading zero of EAN-13 draws the UPC-A bars of the rest.
    EXPECT_EQ(RunsOf<TVPBarsEAN>("003600029145"), RunsOf<TVPBarsUPC>("03600029145"));
}

TEST(VpBars, PostNetBarHeights) {
    TVPBarsPostNet post(nullptr);
    post.SetUseChecksum(false);
    post.SetText("10000");
    post.SetBarTop(1.0);
    const std::vector<TBar> bars = Bars(post);
    ASSERT_EQ(bars.size(), 27u);
    std::string heights;
    for (const TBar& b : bars) {
        EXPECT_NEAR(b.Y2, 1.125, 1e-12);  // every bar stands on the baseline
        heights += std::abs(b.Y2 - b.Y1 - 0.125) < 1e-9 ? 'F' : std::abs(b.Y2 - b.Y1 - 0.05) < 1e-9 ? 's' : '?';
    }
    EXPECT_EQ(heights,
              "F"
              "sssFF"
              "FFsss"
              "FFsss"
              "FFsss"
              "FFsss"
              "F");
    EXPECT_NEAR(bars[1].X1 - bars[0].X2, 0.0254, 1e-12);
}

TEST(VpBars, Code39FullAscii) {
    TVPBarsCode39 c39(nullptr);
    c39.SetExtended(true);
    c39.SetText(std::string("a\x01 %~\x7F", 6) + "\xC8");
    EXPECT_EQ(c39.GetText(), std::string("a\x01 %~\x7F", 6));
    EXPECT_EQ(c39.GetCodeText(), "+A$A /E%S%T");
    c39.SetUseChecksum(true);
    // Values: + 41, A 10, $ 39, A 10, space 38, / 40, E 14, % 42, S 28, % 42, T 29 = 333; 333 mod 43 = 32 "W".
    EXPECT_EQ(c39.GetChecksum(), "W");
    c39.SetExtended(false);
    c39.SetText("a%");
    EXPECT_EQ(c39.GetText(), "%");
}

TEST(VpBars, Code128SetsAndSwitching) {
    struct Case {
        std::string Text;
        bool Optimize;
        TCodePage128 Page;
        TCodePage128 Start;
        std::vector<uint8_t> Values;
    };
    const std::vector<Case> cases = {
        {"987654", true, cpCodeA, cpCodeC, {98, 76, 54}},
        {"AB", true, cpCodeA, cpCodeA, {33, 34}},
        {"ab", true, cpCodeA, cpCodeB, {65, 66}},
        {std::string("\x01", 1) + "a", true, cpCodeB, cpCodeA, {65, 100, 65}},
        // Six digits in a row switch to C inside the text; five do not.
        {"X123456Y", true, cpCodeA, cpCodeA, {56, 99, 12, 34, 56, 100, 57}},
        {"X12345", true, cpCodeA, cpCodeA, {56, 17, 18, 19, 20, 21}},
        // Set C: a letter goes out through set B (tried before A), and four digits after it bring C back.
        {"12a3456", false, cpCodeC, cpCodeC, {12, 100, 65, 99, 34, 56}},
        {"12a3", false, cpCodeC, cpCodeC, {12, 100, 65, 19}},
        {"\xF1"
         "12",
         false,
         cpCodeC,
         cpCodeC,
         {102, 12}},
        // Explicit switches honoured without Optimize, ignored with it.
        {"A\xF7"
         "12",
         false,
         cpCodeA,
         cpCodeA,
         {33, 99, 12}},
        {"A\xF7"
         "12",
         true,
         cpCodeA,
         cpCodeA,
         {33, 17, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TVPBarsCode128 bars(nullptr);
        bars.SetOptimize(c.Optimize);
        bars.SetCodePage(c.Page);
        bars.SetText(c.Text);
        EXPECT_EQ(bars.StartSet(), c.Start);
        EXPECT_EQ(bars.Encode(), c.Values);
    }
    TVPBarsCode128 bars(nullptr);
    bars.SetText(
        "a\xB0"
        "b\xF9");
    EXPECT_EQ(bars.GetText(), "ab");
}

// A SHIFT carries one character into the other set; the characters after it stay in the current set.
TEST(VpBars, Code128ShiftCarriesOneCharacter) {
    TVPBarsCode128 bars(nullptr);
    bars.SetOptimize(false);
    bars.SetCodePage(cpCodeB);
    bars.SetText(
        std::string("a\xF8\x01"
                    "b",
                    4));
    EXPECT_EQ(bars.Encode(), (std::vector<uint8_t>{65, 98, 65, 66}));
    bars.SetCodePage(cpCodeA);
    bars.SetText(
        "A\xF8"
        "bC");
    EXPECT_EQ(bars.Encode(), (std::vector<uint8_t>{33, 98, 66, 35}));
    bars.SetText(
        std::string("A\xF8\x01"
                    "C",
                    4));  // nothing of set B to carry: the SHIFT is left out
    EXPECT_EQ(bars.Encode(), (std::vector<uint8_t>{33, 65, 35}));
}

// A drawer with a fixed width of 2 for the placement rules.
class TFixedBars : public TVPBarsBase {
public:
    explicit TFixedBars(TBaseReport* report) : TVPBarsBase(report) {}
    double GetWidth() const override { return 2; }
    void Print() override {
        BeginDraw();
        DrawPattern(GetPattern(0), true, false);
        EndDraw();
    }
    void SetAnchor(double v) { FAnchor = v; }

protected:
    AnsiString GetPattern(unsigned char) const override { return "11"; }
};

TEST(VpBars, JustificationAndRotation) {
    struct Case {
        TPrintJustify Justify;
        TBarCodeRotation Rotation;
        double Left, Center, Right;
    };
    const Case cases[] = {
        {pjLeft, Rot0, 5, 6, 7},    {pjBlock, Rot0, 5, 6, 7}, {pjRight, Rot0, 3, 4, 5},    {pjCenter, Rot0, 4, 5, 6},
        {pjRight, Rot180, 7, 6, 5}, {pjLeft, Rot90, 5, 4, 3}, {pjCenter, Rot270, 4, 5, 6}, {pjCenter, Rot90, 6, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Justify) * 10 + int(c.Rotation));
        TFixedBars bars(nullptr);
        bars.SetBarCodeRotation(c.Rotation);
        bars.SetAnchor(5);
        bars.SetBarCodeJustify(pjLeft);
        bars.SetBarCodeJustify(c.Justify);  // converting keeps the place
        EXPECT_EQ(bars.GetLeft(), 5);
        bars.SetAnchor(5);
        EXPECT_EQ(bars.GetLeft(), c.Left);
        EXPECT_EQ(bars.GetCenter(), c.Center);
        EXPECT_EQ(bars.GetRight(), c.Right);
        bars.SetRight(10);
        EXPECT_EQ(bars.GetRight(), 10);
        bars.SetCenter(10);
        EXPECT_EQ(bars.GetCenter(), 10);
    }
    // Rot180 draws backwards from the starting edge and upwards from the bar top.
    TFixedBars bars(nullptr);
    bars.SetBarCodeRotation(Rot180);
    bars.SetBarWidth(0.5);
    bars.SetAnchor(5);
    bars.SetTop(3);
    const std::vector<TBar> drawn = Bars(bars);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].X1, 4.5);
    EXPECT_EQ(drawn[0].X2, 5);
    EXPECT_EQ(drawn[0].Y1, 2.5);
    EXPECT_EQ(drawn[0].Y2, 3);
    // Rot90 exchanges the axes: the bar runs across x from the top, and the code runs up the page.
    bars.SetBarCodeRotation(Rot90);
    const std::vector<TBar> up = Bars(bars);
    EXPECT_EQ(up[0].X1, 3);
    EXPECT_EQ(up[0].X2, 3.5);
    EXPECT_EQ(up[0].Y1, 4.5);
    EXPECT_EQ(up[0].Y2, 5);
}

class BarsReportTest : public ::testing::Test {
protected:
    TRecorder R;
    TVrVPSWriter& W = *R.Writer;
    std::vector<std::string> Replay() {
        W.Finish();
        TLogRender render;
        return R.Replay(render);
    }
};

TEST_F(BarsReportTest, PrintsWithoutAReportFails) {
    TVPBarsCode39 bars(nullptr);
    bars.SetText("A");
    try {
        bars.Print();
        FAIL();
    } catch (const EVeroPrinter& e) {
        EXPECT_STREQ(e.what(), "TBaseReport object not defined.  Printing Aborted.");
    }
}

TEST_F(BarsReportTest, BarTopAndReadableHeight) {
    W.Start();
    W.SetFont("Arial", 12);
    TFixedBars bars(&W);
    bars.SetTop(1);
    EXPECT_NEAR(bars.GetReadableHeight(), 0.2, 1e-12);
    EXPECT_EQ(bars.GetBarTop(), 1);
    EXPECT_NEAR(bars.GetHeight(), 0.7, 1e-12);
    bars.SetPrintTop(true);
    EXPECT_NEAR(bars.GetBarTop(), 1.2, 1e-12);
    bars.SetBarTop(2);
    EXPECT_NEAR(bars.GetTop(), 1.8, 1e-12);
    bars.SetPrintReadable(false);
    EXPECT_EQ(bars.GetBarTop(), 1.8);
    bars.SetPrintReadable(true);
    bars.SetBottom(3);
    EXPECT_NEAR(bars.GetTop(), 2.3, 1e-12);
    W.Finish();
}

TEST_F(BarsReportTest, ReadableLineAndPenRestored) {
    W.Start();
    W.SetFont("Arial", 12);
    W.SetPen(clRed, psDot, 1, pmCopy);
    W.SetBrush(clBlue, bsCross, nullptr);
    TVPBarsCode128 bars(&W);
    bars.SetLeft(1);
    bars.SetTop(1);
    bars.SetText(
        "AB\xF1"
        "C");
    bars.Print();
    EXPECT_EQ(W.GetCanvas()->GetPen()->GetColor(), clRed);
    EXPECT_EQ(W.GetCanvas()->GetPen()->GetStyle(), psDot);
    EXPECT_EQ(W.GetCanvas()->GetBrush()->GetColor(), clBlue);
    EXPECT_EQ(W.GetCanvas()->GetBrush()->GetStyle(), bsCross);
    TVPBarsCode128 functions(&W);
    functions.SetLeft(1);
    functions.SetTop(2);
    functions.SetText("\xF1\xF2");
    functions.Print();
    const std::vector<std::string> log = Replay();
    std::vector<std::string> texts;
    size_t rectangles = 0;
    for (const std::string& line : log) {
        if (line.rfind("Print", 0) == 0) texts.push_back(line);
        if (line.rfind("Rectangle", 0) == 0) ++rectangles;
    }
    ASSERT_EQ(texts.size(), 1u);
    // Centred under the bars: the text starts half its width left of the centre.
    EXPECT_EQ(texts[0].substr(0, 14), "PrintLeft ABC ");
    EXPECT_GT(rectangles, 20u);
    // The bars start at the left edge and the first bar is two modules wide, less one device pixel.
    EXPECT_NE(std::find(log.begin(), log.end(), "Rectangle 1.000 1.000 1.017 1.500"), log.end()) << log[0];
}

}  // namespace
