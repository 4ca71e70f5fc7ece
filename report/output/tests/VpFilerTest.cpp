/*
 * Checks the VPS stream format from both ends. Writer tests record through a TRecorder and compare
 * exact bytes or the log of a replay; reader tests build streams by hand with TBytes, intact or
 * broken, and feed them to TLogRender. A stream is a header followed by page records that link to
 * each other by offset, each page opening with code 80 and closing with 82. Damaged input may be
 * refused only with EVeroPrinter. The last tests cover where a run stores its stream and how
 * settings are reached through property information.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "platform/os/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "report/output/VpFormat.h"
#include "report/output/VpRenderCanvas.h"
#include "testing/report/VpTestSupport.h"

namespace {

// Builds VPS bytes by hand.
struct TBytes {
    // The bytes built so far. B.size() is also the stream offset of the next byte, which the tests
    // use to make links.
    std::vector<uint8_t> B;
    TBytes& Byte(uint8_t v) {
        B.push_back(v);
        return *this;
    }
    // Numbers are stored low byte first, so 5130 (0x140A) becomes 0A 14. The builders return the
    // object so that calls can be chained.
    TBytes& Word(uint16_t v) { return Byte(uint8_t(v)).Byte(uint8_t(v >> 8)); }
    TBytes& Long(int32_t v) {
        // Shifting the unsigned copy keeps the bit pattern of negative values without relying on
        // signed shifts.
        const uint32_t u = uint32_t(v);
        return Byte(uint8_t(u)).Byte(uint8_t(u >> 8)).Byte(uint8_t(u >> 16)).Byte(uint8_t(u >> 24));
    }
    TBytes& Float(float f) {
        uint32_t u;
        // Copying the bits is the defined way to get at a float's representation; a pointer cast
        // would break the aliasing rules.
        std::memcpy(&u, &f, 4);
        return Long(int32_t(u));
    }
    // Writes the one-byte length form, which holds for strings of up to 191 characters. Longer
    // ones need the two-byte prefix shown in StringLengthPrefixes.
    TBytes& Str(const std::string& s) {
        Byte(uint8_t(s.size()));
        B.insert(B.end(), s.begin(), s.end());
        return *this;
    }
    // A version 5130 header with an empty title.
    TBytes& Header(int32_t pages) {
        // Code and version take 3 bytes and the title at least 1, so the page count sits at offset
        // 4 with an empty title.
        Byte(90).Word(5130).Str("").Long(pages).Long(1).Long(9999).Float(8.5f).Float(11.0f);
        for (int i = 0; i < 4; ++i) Float(0);
        Byte(0).Word(265).Byte(0).Byte(0).Word(1).Word(1).Word(0).Word(0).Str("");
        return *this;
    }
    // The links follow the code byte: prev at offset 1, next at offset 5, page number at offset 9.
    // Tests that damage a link count on these places.
    TBytes& PageStart(int32_t prev, int32_t next, int32_t number) {
        return Byte(80).Long(prev).Long(next).Long(number).Float(8.5f).Float(11.0f).Byte(0).Word(512);
    }
    int32_t Size() const { return int32_t(B.size()); }
    // Overwrites four bytes that must already exist. It serves links whose target is not known
    // until later records have been added.
    void Patch(size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) B[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    }
};

std::vector<std::string> ReplayBytes(const std::vector<uint8_t>& bytes, TLogRender& render) {
    TMemoryStream stream;
    // An empty vector may have a null data pointer, so nothing is written for it. The stream is
    // then rewound, as writing leaves it at its end.
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    stream.SetPosition(0);
    render.Render(&stream);
    return render.Drawing();
}

// Reads a number stored low byte first. The caller makes sure that four bytes exist from `at` on.
int32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

class VpsWriterTest : public ::testing::Test {
protected:
    TRecorder R;
    TVrVPSWriter& W = *R.Writer;
    // The bytes W writes while `action` runs (during a run).
    std::vector<uint8_t> Written(const std::function<void()>& action) {
        // Flushing before the start is noted keeps earlier buffered records out of the result; the
        // second flush brings in those of the action itself.
        W.FlushBuffer();
        const int64_t start = R.Stream.GetPosition();
        action();
        W.FlushBuffer();
        const std::vector<uint8_t> all = R.Bytes();
        // The stream goes back to its end so that the writer carries on appending and does not
        // overwrite what it has recorded.
        R.Stream.SetPosition(int64_t(all.size()));
        return std::vector<uint8_t>(all.begin() + start, all.end());
    }
};

TEST_F(VpsWriterTest, HeaderAndPageRecordAreByteExact) {
    W.Start();
    W.Finish();
    const std::vector<uint8_t> bytes = R.Bytes();
    TBytes expected;
    // Spelled out instead of using Header, because the writer puts in its default title.
    expected.Byte(90).Word(5130).Str("Vero Report").Long(1).Long(1).Long(9999).Float(8.5f).Float(11.0f);
    for (int i = 0; i < 4; ++i) expected.Float(0);
    expected.Byte(0).Word(265).Byte(0).Byte(0).Word(1).Word(1).Word(0).Word(0).Str("");
    const size_t headerSize = expected.B.size();
    // The only page has no neighbours, so both of its links are 0.
    expected.PageStart(0, 0, 1);
    ASSERT_GT(bytes.size(), expected.B.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(expected.B.size())), expected.B);
    // The page opens with the whole state: brush colour first, and ends with code 82.
    EXPECT_EQ(bytes[expected.B.size()], 41);
    EXPECT_EQ(bytes.back(), 82);
    EXPECT_EQ(bytes[headerSize], 80);
}

TEST_F(VpsWriterTest, StringLengthPrefixes) {
    W.Start();
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix;
        size_t kept;
    };
    // Up to 191 the length is one byte. From 192 on it takes two, with the top two bits set: 192 |
    // 0xC000 = 0xC0C0 and 16383 | 0xC000 = 0xFFFF. That leaves 14 bits, so 20000 characters are
    // cut to 16383.
    const Case cases[] = {{0, {0}, 0},
                          {191, {191}, 191},
                          {192, {0xC0, 0xC0}, 192},
                          {16383, {0xFF, 0xFF}, 16383},
                          {20000, {0xFF, 0xFF}, 16383}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Written([&] { W.WriteString(AnsiString(c.length, 'x')); });
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.kept) << c.length;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(c.prefix.size())), c.prefix);
    }
    W.Finish();
}

TEST_F(VpsWriterTest, StateIsRecordedOnlyWhenItChanges) {
    W.Start();
    W.SetFont("Arial", 12);
    // Setting the font already in force writes nothing.
    EXPECT_TRUE(Written([&] { W.SetFont("Arial", 12); }).empty());
    const std::vector<uint8_t> colour = Written([&] { W.SetFontColor(clRed); });
    EXPECT_EQ(colour, (TBytes().Byte(52).Long(clRed).B));
    // Everything is allowed from the start, so this call changes no state. Of the two calls that
    // follow it, the first alone leaves a byte.
    EXPECT_TRUE(Written([&] { W.AllowAll(); }).empty());
    EXPECT_EQ(Written([&] {
                  W.AllowPreviewOnly();
                  W.AllowPreviewOnly();
              }),
              (std::vector<uint8_t>{84}));
    TBitmap pattern(8, 8);
    W.SetBrush(clBlue, bsSolid, &pattern);
    // The change is made on the brush itself, not through the writer, and is still noticed and
    // recorded.
    const std::vector<uint8_t> removed = Written([&] { W.GetCanvas()->GetBrush()->SetBitmap(nullptr); });
    EXPECT_EQ(removed, (std::vector<uint8_t>{43, 0}));
    // A missing source canvas and a graphic slot out of range are refused with an exception, and
    // the run can still be finished.
    EXPECT_THROW(W.CopyRect(TRect{}, nullptr, TRect{}), EVeroPrinter);
    EXPECT_THROW(W.RegisterGraphic(11), EVeroPrinter);
    W.Finish();
}

TEST_F(VpsWriterTest, ReusedGraphicCostsFiveBytes) {
    TBitmap bitmap(20, 10);
    W.Start();
    W.PrintBitmap(1, 1, 1, 1, &bitmap);
    // Registering takes the graphic just printed, so it must follow the print; ReuseGraphic has to
    // come before the next print to apply to it.
    W.RegisterGraphic(1);
    W.ReuseGraphic(1);
    const std::vector<uint8_t> second = Written([&] { W.PrintBitmap(2, 2, 1, 1, &bitmap); });
    // 34 flag, 16, graphic reference (kind + 128, offset), point, two factors.
    ASSERT_EQ(second.size(), 2u + 1u + 5u + 8u + 8u);
    // Index 3 comes after two flag bytes and the command byte. The value 129 is kind 1 + 128,
    // marking a reference in place of image data. With the four-byte offset behind it, that makes
    // the five bytes.
    EXPECT_EQ(second[3], 129);
    W.Finish();
    TLogRender render;
    const auto lines = R.Replay(render);
    const std::vector<std::string> expected = {"PrintBitmap 1.000 1.000 20", "PrintBitmap 2.000 2.000 20"};
    EXPECT_EQ(lines, expected);
}

TEST_F(VpsWriterTest, ExcludedPagesLeaveNoRecords) {
    // Pages outside 2 to 3 are still run through by the caller, but leave nothing in the stream.
    W.SetFirstPage(2);
    W.SetLastPage(3);
    W.Start();
    for (int page = 1; page <= 4; ++page) {
        if (page > 1) W.NewPage();
        W.PrintLeft("page" + std::to_string(page), 1);
    }
    W.Finish();
    const std::vector<uint8_t> bytes = R.Bytes();
    // The page count is at offset 15: code 1, version 2, title length 1 and the 11 characters of
    // "Vero Report". It counts the pages recorded, not those run through.
    EXPECT_EQ(Le32(bytes, 15), 2);
    TLogRender render;
    const auto lines = R.Replay(render);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 15), "PrintLeft page2");
    EXPECT_EQ(lines[1].substr(0, 15), "PrintLeft page3");
}

TEST_F(VpsWriterTest, RunWithEveryPageExcludedReplaysNothing) {
    W.SetFirstPage(5);
    W.Start();
    W.PrintLeft("never", 1);
    W.Finish();
    const std::vector<uint8_t> bytes = R.Bytes();
    EXPECT_EQ(Le32(bytes, 15), 0);
    // Looking for the raw value 80 works as a test for page records because no header byte has it;
    // the title contains a small p, not the capital that has code 80.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 80), 0);
    TLogRender render;
    EXPECT_TRUE(R.Replay(render).empty());
    EXPECT_EQ(render.Pages, 0);
}

TEST_F(VpsWriterTest, AbortedPageLeavesNoTrace) {
    // Runs the same report with and without a page that is thrown away. The aborted page changes
    // the font, uses one print variable and sets another, so equal bytes prove that state,
    // variables, links and page numbers all went back.
    auto run = [](TRecorder& r, bool withAbortedPage) {
        TVrVPSWriter& w = *r.Writer;
        w.Start();
        w.PrintLeft("one", 1);
        w.NewPage();
        if (withAbortedPage) {
            w.SetBold(true);
            w.PrintLeft(w.PIVar("V"), 1);
            w.SetPIVar("W", "lost");
            w.SetBold(false);
            w.AbortPage();
            // AbortPage leaves no page open, so another one has to be started before drawing.
            w.NewPage();
        }
        w.PrintLeft("three", 1);
        w.Finish();
    };
    TRecorder plain, aborted;
    run(plain, false);
    run(aborted, true);
    EXPECT_EQ(aborted.Bytes(), plain.Bytes());
    TLogRender render;
    EXPECT_EQ(aborted.Replay(render).size(), 2u);
}

TEST_F(VpsWriterTest, AbortInTheMiddleOfAPageEndsTheStreamCleanly) {
    W.SetOnPrint([&](TObject*) {
        W.PrintLeft("kept", 1);
        W.NewPage();
        W.PrintLeft("dropped", 1);
        // Abort drops the open page, keeps those already finished and makes the printing after it
        // do nothing, without throwing.
        W.Abort();
        W.PrintLeft("never", 1);
    });
    W.Execute();
    // Execute ends the run itself, so the test does not call Finish.
    EXPECT_FALSE(W.GetPrinting());
    const std::vector<uint8_t> bytes = R.Bytes();
    // One page is counted, and the stream still closes with the end code 82, as after a normal
    // run.
    EXPECT_EQ(Le32(bytes, 15), 1);
    EXPECT_EQ(bytes.back(), 82);
    TLogRender render;
    const auto lines = R.Replay(render);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 14), "PrintLeft kept");
}

TEST_F(VpsWriterTest, PrintVariableSetOnALaterPageShowsOnTheFirst) {
    W.Start();
    // PIVar returns a placeholder, which replay replaces with the value set two pages later. Names
    // are matched without regard to case: "Total" here, "total" below.
    W.PrintLeft("Total: " + W.PIVar("Total"), 1);
    W.NewPage();
    W.PrintLeft("page 2 " + W.Macro(11), 1);
    W.NewPage();
    W.SetPIVar("total", "42");
    W.Finish();
    TLogRender render;
    const auto lines = R.Replay(render);
    // The third page sets the variable but draws nothing, so three pages give two lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 19), "PrintLeft Total: 42");
    EXPECT_EQ(lines[1].substr(0, 18), "PrintLeft page 2 2");
}

TEST_F(VpsWriterTest, RecordedCommandsReplayInOrder) {
    TBitmap bitmap(4, 4);
    // Without this a straight line may be held back for merging and replay later than the commands
    // after it, which would upset the order checked here.
    W.SetNoBufferLine(true);
    W.Start();
    W.Rectangle(1, 1, 2, 2);
    W.Ellipse(1, 2, 3, 4);
    W.RoundRect(0.5, 0.5, 1.5, 1.5, 0.1, 0.1);
    W.MoveTo(1, 1);
    W.LineTo(2, 2);
    // Polyline takes device points, not inches. Replay logs a MoveTo to its first point and then
    // the number of points.
    W.Polyline({TPoint{0, 0}, TPoint{300, 300}, TPoint{600, 0}});
    W.FillRect(W.CreateRect(1, 1, 2, 2));
    W.PrintCenter("centre", 4);
    W.PrintRight("right", 4);
    W.PrintBlock("a b c", 1, 3);
    W.PrintBitmapRect(1, 1, 2, 2, &bitmap);
    W.Arc(0, 0, 1, 1, 0, 0, 1, 1);
    W.Chord(0, 0, 1, 1, 0, 0, 1, 1);
    W.Pie(0, 0, 1, 1, 0, 0, 1, 1);
    W.Finish();
    TLogRender render;
    const auto lines = R.Replay(render);
    // FillRect is logged in the render's own dots: 1 inch, recorded as 300 dots, replays as 72,
    // and 2 inches as 144.
    const std::vector<std::string> expected = {"Rectangle 1.000 1.000 2.000 2.000",
                                               "Ellipse 1.000 2.000 3.000 4.000",
                                               "RoundRect 0.500 0.500 1.500 1.500",
                                               "MoveTo 1.000 1.000",
                                               "LineTo 2.000 2.000",
                                               "MoveTo 0.000 0.000",
                                               "Polyline 3",
                                               "FillRect 72 72 144 144"};
    // The eight entries compared here and the seven indexed below make 15 lines. Checking the size
    // first keeps an index from running past the end.
    ASSERT_GE(lines.size(), expected.size() + 7);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())), expected);
    EXPECT_EQ(lines[8].substr(0, 19), "PrintCenter centre ");
    EXPECT_EQ(lines[9].substr(0, 17), "PrintRight right ");
    // The vertical position depends on font metrics, so it is copied from the line itself: it
    // begins at offset 23, after the name, the text and the first x. All the rest is compared.
    EXPECT_EQ(lines[10], "PrintBlock a b c 1.000 " + lines[10].substr(23, 5) + " 3.000");
    EXPECT_EQ(lines[11], "PrintBitmapRect 1.000 1.000 2.000 2.000 4");
    EXPECT_EQ(lines[12], "Arc");
    EXPECT_EQ(lines[13], "Chord");
    EXPECT_EQ(lines[14], "Pie");
}

TEST(VpsReader, OlderHeaderIsRead) {
    TBytes q;
    // This form opens with code 81 instead of 90 and has no title or page count.
    q.Byte(81).Word(1).Word(1).Word(1).Float(8.5f).Float(11.0f);
    for (int i = 0; i < 4; ++i) q.Float(0);
    q.Byte(0).Word(1).Word(1).Word(0).Word(0).Str("");
    // The page record is shorter too: the number is a 16-bit word and no page size follows.
    q.Byte(80).Long(0).Long(0).Word(1).Byte(0);
    // The text record stores y first, then the text, then x, while the log gives x before y.
    q.Byte(24).Float(2.0f).Str("old").Float(1.0f).Byte(82);
    TLogRender render;
    const auto lines = ReplayBytes(q.B, render);
    const std::vector<std::string> expected = {"PrintLeft old 1.000 2.000"};
    EXPECT_EQ(lines, expected);
}

TEST(VpsReader, DamagedStreamsFailWithClearErrors) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"foreign header", TBytes().Byte(65).B, "Unexpected header code [65] found in report file."});
    {
        TBytes b;
        b.Header(1).PageStart(0, 0, 1).Byte(44).Byte(82);
        cases.push_back({"bad code", b.B, "Unexpected code [44] found in report file."});
    }
    {
        TBytes b;
        // The header promises a page, but code 70 stands where 80 is expected.
        b.Header(1).Byte(70);
        cases.push_back({"no page start", b.B, "Unexpected code found in report file."});
    }
    {
        TBytes b;
        b.Header(2);
        const int32_t first = b.Size();
        b.PageStart(0, 0, 1).Byte(82);
        // The next link lies 5 bytes into the record, after the code and the prev link. It is made
        // to point at its own page, and since links must lead forward, the reader refuses it
        // before it can loop.
        b.Patch(size_t(first) + 5, first);
        cases.push_back({"next link backwards", b.B, "Invalid page link found in report file."});
    }
    {
        TBytes b;
        b.Header(1).PageStart(0, 0, 1).Byte(37).Str("V");
        // The offset of the value, not of its record code. A link holding this same offset makes
        // the variable refer to itself.
        const int32_t record = b.Size();
        b.Byte(4).Byte(254).Long(record).Byte(82);
        cases.push_back({"variable cycle", b.B, "Print variable links form a cycle in report file."});
    }
    {
        TBytes b;
        b.Header(1).PageStart(0, 0, 1);
        std::vector<int32_t> records;
        for (int i = 0; i < 80; ++i) {
            b.Byte(37).Str("V");
            records.push_back(b.Size());
            // The link is filled in afterwards, once all offsets are known. It lies 2 bytes into
            // the value, behind the 4 and the 254.
            b.Byte(4).Byte(254).Long(0);
        }
        b.Byte(82);
        // Each record links to the one before it; the last one starts an 80-deep chain.
        for (size_t i = 1; i < records.size(); ++i) b.Patch(size_t(records[i]) + 2, records[i - 1]);
        // The first record links to 0, which ends the chain, so depth and not a cycle is what the
        // reader must object to.
        b.Patch(size_t(records[0]) + 2, 0);
        cases.push_back({"deep variable chain", b.B, "Print variable links nested too deep in report file."});
    }
    {
        TBytes b;
        // Offset 99999 lies far beyond a stream of about a hundred bytes.
        b.Header(1).PageStart(0, 0, 1).Byte(5).Byte(129).Long(99999).Float(0).Float(0).Byte(82);
        cases.push_back({"graphic reference outside", b.B, "Invalid offset found in report file."});
    }
    for (const Case& c : cases) {
        TLogRender render;
        try {
            ReplayBytes(c.bytes, render);
            // Reached when a broken stream replays without an error, which counts as a failure
            // too.
            ADD_FAILURE() << c.name;
        } catch (const EVeroPrinter& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    TBytes truncated;
    // The text claims 100 characters and the stream ends after one.
    truncated.Header(1).PageStart(0, 0, 1).Byte(24).Float(1).Byte(100).Byte('a');
    TLogRender render;
    EXPECT_THROW(ReplayBytes(truncated.B, render), EVeroPrinter);
}

TEST(VpsReader, TruncatedAndCorruptedStreamsAreReplayedOrRefused) {
    TRecorder r;
    TVrVPSWriter& w = *r.Writer;
    TBitmap bitmap(6, 6);
    w.Start();
    // The pages mix variables, macros, reused graphics, format blocks and shapes, so that damage
    // can hit many kinds of record and link.
    for (int page = 1; page <= 3; ++page) {
        if (page > 1) w.NewPage();
        w.PrintLeft("Total " + w.PIVar("T") + " " + w.Macro(11), 1);
        w.SetBold(page % 2 == 0);
        w.PrintBitmap(1, 2, 1, 1, &bitmap);
        w.RegisterGraphic(1);
        w.ReuseGraphic(1);
        w.PrintBitmapRect(1, 1, 2, 2, &bitmap);
        w.Rectangle(1, 1, 3, 3);
        w.PrintBlock(
            "\x01"
            "B1\x04"
            "a b \x01"
            "B0\x04"
            "c",
            1, 4);
        w.Polygon({TPoint{0, 0}, TPoint{10, 10}, TPoint{0, 20}});
    }
    w.SetPIVar("T", "9");
    w.Finish();
    const std::vector<uint8_t> good = r.Bytes();
    {
        // The undamaged stream has to replay in full first; otherwise the refusals below would
        // prove nothing.
        TLogRender render;
        EXPECT_NO_THROW(ReplayBytes(good, render));
        EXPECT_EQ(render.Pages, 3);
    }
    // Whether the replay went through; any failure must be the engine's own.
    const auto replays = [](const std::function<void()>& replay) {
        try {
            replay();
            return true;
        } catch (const EVeroPrinter&) {
            return false;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "foreign exception: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "foreign exception";
        }
        return false;
    };
    const auto attempt = [&](const std::vector<uint8_t>& bytes) {
        TLogRender render;
        return replays([&] { ReplayBytes(bytes, render); });
    };
    // Each prefix tried must be refused, from the empty stream up to one nearly complete, since
    // the closing records are then missing. Steps of 3 keep the number of replays down.
    for (size_t length = 0; length < good.size(); length += 3) {
        EXPECT_FALSE(attempt(std::vector<uint8_t>(good.begin(), good.begin() + long(length))))
            << length << " of " << good.size() << " bytes";
    }
    // The fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 random(12345);
    int refused = 0;
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> bad = good;
        const int flips = 1 + int(random() % 4);
        // A new value may equal the old one or hit a byte that does not matter, so a damaged
        // stream may still replay. Both outcomes are allowed here.
        for (int i = 0; i < flips; ++i) bad[random() % bad.size()] = uint8_t(random());
        refused += attempt(bad) ? 0 : 1;
    }
    // Most damage lands in lengths, codes and counts the reader checks.
    EXPECT_GT(refused, 300);
    // The canvas renderer takes what a damaged stream hands it without failing.
    TBitmap page(170, 220);
    TVrRenderCanvas canvasRender(nullptr);
    canvasRender.SetCanvas(page.GetCanvas());
    // At 20 dots per inch the bitmap of 170 by 220 is a page of 8.5 by 11 inches.
    canvasRender.SetResolution(20, 20);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bad = good;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) bad[random() % bad.size()] = uint8_t(random());
        TMemoryStream stream;
        stream.WriteBuffer(bad.data(), int32_t(bad.size()));
        stream.SetPosition(0);
        // The result is not used: a refusal is fine, and a foreign exception is reported inside
        // the helper. One renderer serves all rounds, so it must also cope with a new stream after
        // a refused one.
        replays([&] { canvasRender.Render(&stream); });
    }
}

}  // namespace

namespace {

TEST(VpsWriterStreams, FileModes) {
    // Declared outside the blocks so that it outlives every writer that uses it.
    TVPRenderDevice device(96);
    {
        TVrVPSWriter w(nullptr);
        w.SetDevice(&device);
        w.SetStreamMode(smTempFile);
        w.Start();
        w.PrintLeft("temp", 1);
        w.Finish();
        // The writer chose this name itself, so it is read back after the run in order to find the
        // file.
        const AnsiString name = w.GetFileName();
        EXPECT_EQ(ExtractFileName(name).substr(0, 2), "VR");
        TLogRender render;
        render.RenderFile(name);
        EXPECT_EQ(render.Pages, 1);
        // The input is closed before the file is deleted, so that the renderer no longer holds it.
        render.CloseInput();
        DeleteFile(name);
    }
    {
        // A memory run without a file name fails when it is saved, and ends the run.
        TVrVPSWriter w(nullptr);
        w.SetDevice(&device);
        w.Start();
        EXPECT_THROW(w.Finish(), EFCreateError);
        EXPECT_FALSE(w.GetPrinting());
    }
    {
        TVrVPSWriter w(nullptr);
        w.SetDevice(&device);
        w.SetStreamMode(smFile);
        w.SetFileName("/nonexistent-folder/x.vps");
        // With smFile the file is created at the start, so a bad path shows here and not in Finish
        // as above. The failed start leaves no run open.
        EXPECT_THROW(w.Start(), EFCreateError);
        EXPECT_FALSE(w.GetPrinting());
        // The same writer can be set up again after the failure. The stream for smUser is left out
        // on purpose to get the message checked below.
        w.SetStreamMode(smUser);
        try {
            w.Start();
            ADD_FAILURE();
        } catch (const EVeroPrinter& e) {
            EXPECT_STREQ(e.what(), "StreamMode is smUser but Stream is nil");
        }
    }
}

}  // namespace

#include "platform/rtl/PropInfo.h"

namespace {

TEST(VpsWriterStreams, PublishedPropertiesReachTheSettings) {
    TVrVPSWriter w(nullptr);
    std::vector<AnsiString> names;
    const TPropInfo* lastPage = nullptr;
    // Walks the published properties and keeps the entry for LastPage, so that it can be set
    // without naming the setter.
    for (const TPropInfo* p : TVrVPSWriter::StaticClass()->Properties()) {
        names.push_back(p->GetName());
        if (p->GetName() == "LastPage") lastPage = p;
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "Version"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "StreamMode"), names.end());
    ASSERT_NE(lastPage, nullptr);
    // The value set through the property must arrive where the ordinary getter reads it.
    lastPage->SetOrd(&w, 12);
    EXPECT_EQ(w.GetLastPage(), 12);
}

}  // namespace
