// Date format object: patterns, parsing with the two-digit-year window, February clamping and the
// sections an edit steps through.
#include <gtest/gtest.h>

#include "platform/rtl/Clock.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMDateFormat.h"

namespace {

class ELMDateFormat : public ::testing::Test {
protected:
    ELMDateFormat() : FGuard(FClock) {}  // the fake clock stands in 2026
    // The tests change the global format settings, such as the date separator, so these are put
    // back for whichever test runs next.
    ~ELMDateFormat() override { FormatSettings() = DefaultFormatSettings(); }
    static AnsiString Text(const TELMDateFormat& f, const AnsiString& in) {
        Word y, m, d;
        // The result is always year-month-day without leading zeros, so the expected texts do not
        // depend on the pattern under test.
        DecodeDate(f.StrToDate(in), y, m, d);
        return Format("%d-%d-%d", {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)});
    }
    // The clock must be declared before the guard that is built from it. Members are built in this
    // order and destroyed in reverse, so the guard also goes first.
    TFakeClock FClock;
    TClockGuard FGuard;
    TELMDateFormat F;
};

}  // namespace

TEST_F(ELMDateFormat, ParsesClampsFebruaryAndWidensTwoDigitYears) {
    struct Case {
        int8_t delta;
        const char* in;
        const char* out;
    } cases[] = {
        {-1, "31/02/2026", "2026-2-28"}, {-1, "31/02/2024", "2024-2-29"}, {-1, "7/3/2026", "2026-3-7"},
        {30, "01/01/25", "2025-1-1"},    {30, "01/01/45", "1945-1-1"},    {-1, "01/01/60", "1960-1-1"},
        {-1, "01/01/49", "2049-1-1"},
    };
    for (const Case& c : cases) {
        // The delta moves the window for two-digit years. At 30, 25 means 2025 but 45 means 1945;
        // at -1, 49 still means 2049 and 60 means 1960. Four-digit years are taken as written.
        F.SetYearDelta(c.delta);
        EXPECT_EQ(Text(F, c.in), c.out) << c.in;
    }
    // Only February is clamped. The 31st of April is refused, as are month 13, day 0, letters and
    // empty text.
    for (const char* bad : {"", "ab/cd/efgh", "31/04/2026", "12/13/2026", "00/01/2026"}) {
        try {
            F.StrToDate(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.GetMessage(), "Invalid date format!");
        }
    }
}

TEST_F(ELMDateFormat, CustomPatternFollowsTheSeparatorAndNamesParse) {
    FormatSettings().DateSeparator = '.';
    // The slash in a pattern stands for the current separator, so it becomes a dot here, both when
    // formatting and when parsing.
    F.SetFormatStr("dd/mm/yyyy");
    F.SetFormat(dfCustom);
    EXPECT_EQ(F.GetFormatString(), "dd.mm.yyyy");
    EXPECT_EQ(F.FormatDate(EncodeDate(2026, 3, 7)), "07.03.2026");
    EXPECT_EQ(Text(F, "07.03.2026"), "2026-3-7");

    F.SetFormat(dfLongSystem);
    EXPECT_EQ(F.FormatDate(EncodeDate(2026, 3, 7)), "07 March 2026");
    // Month names are matched without regard to case, and the day may lack the leading zero that
    // FormatDate writes.
    EXPECT_EQ(Text(F, "7 MARCH 2026"), "2026-3-7");
}

TEST_F(ELMDateFormat, ChangeEventsFireOnlyForTheFormatInForce) {
    int before = 0, changed = 0;
    F.SetOnBeforeChange([&](TObject*) { ++before; });
    F.SetOnFormatChange([&](TObject*) { ++changed; });
    // The custom pattern is not in force yet, so only the event before the change fires.
    F.SetFormatStr("yyyy/mm/dd");
    EXPECT_EQ(before, 1);
    EXPECT_EQ(changed, 0);
    F.SetFormat(dfCustom);
    F.SetFormatStr("dd/mm/yy");
    // Setting the same pattern again must fire neither event; otherwise the counts would go past
    // 2.
    F.SetFormatStr("dd/mm/yy");
    EXPECT_EQ(before, 2);
    EXPECT_EQ(changed, 2);
}

TEST_F(ELMDateFormat, SectionsOfAText) {
    // Positions are carets counted from 1. Position 3, just behind "07", still belongs to the day,
    // and 11, behind the last digit, to the year. 12 is outside and gives zeros.
    const AnsiString t = "07/03/2026";
    ASSERT_EQ(F.GetSectionCount(t), 3);
    struct Case {
        int pos, index, start, length;
        TELMDateSectionKind kind;
        int next, prev;
    } cases[] = {
        {1, 1, 1, 2, dskDay, 4, 1},  {3, 1, 1, 2, dskDay, 4, 3},    {5, 2, 4, 2, dskMonth, 7, 1},
        {9, 3, 7, 4, dskYear, 9, 4}, {11, 3, 7, 4, dskYear, 11, 4}, {12, 0, 0, 0, dskNone, 12, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F.GetSectionIndex(t, c.pos), c.index) << c.pos;
        EXPECT_EQ(F.GetSectionStart(t, c.pos), c.start) << c.pos;
        EXPECT_EQ(F.GetSectionLength(t, c.pos), c.length) << c.pos;
        EXPECT_EQ(F.GetSectionKind(t, c.pos), c.kind) << c.pos;
        // Where there is no further section the position comes back unchanged, as for 9 and 11 in
        // the year, and likewise for the day going back. From 12 the previous section is the year
        // at 7.
        EXPECT_EQ(F.GetNextSectionPos(t, c.pos), c.next) << c.pos;
        EXPECT_EQ(F.GetPrevSectionPos(t, c.pos), c.prev) << c.pos;
    }
}
