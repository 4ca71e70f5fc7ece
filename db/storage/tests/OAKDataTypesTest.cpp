/*
 * Checks the lookups between base types, advanced types, field types and SQL names, together with
 * the type predicates, date and time conversions, literal parsing and LIKE matching. Base and
 * advanced types are two separate numberings that overlap, so an id means something only once it
 * is known which of them it belongs to. The tests are mostly tables of inputs and expected results
 * run through one loop, so a new case is usually a new row.
 */
#include "db/storage/OAKDataTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/DateUtils.h"

TEST(OAKDataTypes, TableLookupsTakeTheFirstMatchingRow) {
    EXPECT_EQ(BaseTypeToSQLName(13), "FLOAT");
    EXPECT_EQ(BaseTypeToSQLName(23), "BYTES");
    // An id without a row gives the name Unknown, base type 0 or ftUnknown, while the field type
    // lookup further down raises 30289 instead.
    EXPECT_EQ(BaseTypeToSQLName(0), "Unknown");
    EXPECT_EQ(BaseTypeToSQLName(25), "Unknown");
    EXPECT_EQ(BaseTypeToSQLName(3), "STRING");
    EXPECT_EQ(AdvancedTypeToSQLName(36), "GUID");
    EXPECT_EQ(AdvancedTypeToSQLName(37), "Unknown");

    // Base type 3 becomes advanced type 2 while 7 stays 7, so an id that works in one numbering
    // cannot be passed on to the other unconverted.
    const std::pair<uint8_t, uint8_t> baseToAdvanced[] = {{3, 2}, {7, 7}, {13, 21}, {18, 31}, {19, 33}, {1, 1}, {0, 0}};
    for (auto [base, advanced] : baseToAdvanced) EXPECT_EQ(BaseTypeToAdvancedType(base), advanced) << int(base);
    const std::pair<TFieldType, uint8_t> fieldToAdvanced[] = {
        {ftFloat, 21}, {ftBlob, 31},      {ftMemo, 33},    {ftLargeint, 8}, {ftSmallint, 6},
        {ftWord, 10},  {ftWideString, 3}, {ftAutoInc, 12}, {ftBCD, 21},     {ftGuid, 36}};
    for (auto [field, advanced] : fieldToAdvanced) EXPECT_EQ(FieldTypeToAdvancedType(field), advanced) << int(field);
    EXPECT_EQ(NativeErrorOf([] { FieldTypeToAdvancedType(ftADT); }), 30289);
    try {
        FieldTypeToAdvancedType(ftVariant);
    } catch (const EOAKException& e) {
        EXPECT_EQ(e.GetMessage(), "Unknown DataType: '32' - Native error: 30289");
    }
    EXPECT_EQ(AdvancedTypeToBaseType(36), 1);
    EXPECT_EQ(AdvancedTypeToBaseType(12), 7);
    EXPECT_EQ(AdvancedTypeToBaseType(99), 0);
    EXPECT_EQ(AdvancedTypeToFieldType(35), ftBlob);
    EXPECT_EQ(AdvancedTypeToFieldType(0), ftUnknown);
}

TEST(OAKDataTypes, EveryAdvancedTypeHasARowAndABaseType) {
    std::set<int> advanced;
    for (const TOAKSQLTypeRow& row : SQLTypeTable) {
        advanced.insert(row.AdvancedType);
        EXPECT_GE(row.BaseType, 1);
        EXPECT_LE(row.BaseType, 24);
    }
    // With 36 distinct ids, the smallest 1 and the largest 36, no id in between can lack a row.
    EXPECT_EQ(advanced.size(), 36u);
    EXPECT_EQ(*advanced.begin(), 1);
    EXPECT_EQ(*advanced.rbegin(), 36);
}

TEST(OAKDataTypes, Predicates) {
    struct Case {
        bool (*predicate)(uint8_t);
        const char* name;
        std::set<int> ids;
    };
    // Wide strings are 2 and 4 as base types but 3 and 4 as advanced types, so each predicate must
    // be given an id from its own numbering.
    const Case cases[] = {
        {IsBlobBaseType, "IsBlobBaseType", {18, 19, 20}},
        {IsBlobAdvancedType, "IsBlobAdvancedType", {31, 32, 33, 34, 35}},
        {IsStringType, "IsStringType", {1, 2, 3, 4}},
        {IsStringOrGuidAdvancedType, "IsStringOrGuidAdvancedType", {1, 2, 3, 4, 36}},
        {IsWideStringBaseType, "IsWideStringBaseType", {2, 4}},
        {IsWideStringAdvancedType, "IsWideStringAdvancedType", {3, 4}},
        {IsBytesAdvancedType, "IsBytesAdvancedType", {29, 30}},
        {IsAutoincAdvancedType, "IsAutoincAdvancedType", {12, 13, 14, 15, 16, 17, 18, 19}},
        {IsNumericBaseType, "IsNumericBaseType", {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 22}},
        {IsDateTimeBaseType, "IsDateTimeBaseType", {15, 16, 17}},
        {IsSizedAdvancedType, "IsSizedAdvancedType", {1, 2, 3, 4, 29, 30, 36}},
    };
    // The whole range of a byte is tried, so ids outside the tables must answer false as well.
    for (const Case& c : cases)
        for (int id = 0; id < 256; ++id)
            EXPECT_EQ(c.predicate(static_cast<uint8_t>(id)), c.ids.count(id) == 1) << c.name << " " << id;
    for (int id = 0; id < 256; ++id)
        EXPECT_EQ(IsNonBinaryAdvancedType(static_cast<uint8_t>(id)), (id >= 1 && id <= 28) || (id >= 33 && id <= 35))
            << id;
}

TEST(OAKDataTypes, DateAndTimeEncodings) {
    // Day 0 of a TDateTime is 1899-12-30, which is engine date 693594. The engine date is the
    // whole part plus that offset: -1.5 truncates to -1 and gives 693593.
    EXPECT_EQ(DateTimeToEngineDate(0.0), 693594);
    EXPECT_EQ(DateTimeToEngineDate(1.0), 693595);
    EXPECT_EQ(DateTimeToEngineDate(-1.5), 693593) << "truncated toward zero";
    EXPECT_EQ(EngineDateToDateTime(1), -693593.0);
    // Engine times are milliseconds within a day. Of 2.25 only the fraction counts, 0.25 *
    // 86400000 = 21600000, and the way back drops whole days too.
    EXPECT_EQ(DateTimeToEngineTime(0.5), 43200000);
    EXPECT_EQ(DateTimeToEngineTime(2.25), 21600000);
    EXPECT_DOUBLE_EQ(EngineTimeToDateTime(21600000), 0.25);
    EXPECT_DOUBLE_EQ(EngineTimeToDateTime(86400000 + 43200000), 0.5);
    TOAKTimeStamp stamp = DateTimeToEngineTimeStamp(693594.75 - 693594);
    EXPECT_EQ(stamp.Date, 693594);
    EXPECT_EQ(stamp.Time, 64800000);
    EXPECT_DOUBLE_EQ(EngineTimeStampToDateTime({693595, 21600000}), 1.25);
    EXPECT_THROW(EngineDateToDateTime(INT32_MIN), EIntOverflow);
    EXPECT_THROW(DateTimeToEngineDate(3e9), EIntOverflow);
    // Adding the offset 693594 to this value gives 2147483648, one more than a 32-bit date can
    // hold.
    EXPECT_THROW(DateTimeToEngineDate(2147483647.0 - 693594 + 1), EIntOverflow);
}

TEST(OAKDataTypes, SQLDateTimeLiterals) {
    struct Case {
        const char* text;
        bool (*parse)(const AnsiString&, TDateTime&);
        bool ok;
        TDateTime expected;
    };
    const TDateTime day = EncodeDate(2006, 3, 17);
    const TDateTime time = EncodeTime(13, 45, 10, 0);
    // Fields need their full width with leading zeros, and one trailing space is tolerated but not
    // two. Bad text and impossible dates are reported by returning false. In the last row the day
    // is -1 and the time 0.25; before day 0 the time is added to the magnitude, giving -1.25 and
    // not -0.75.
    const Case cases[] = {
        {"2006-03-17", SQLStrToDate, true, day},
        {"2006/03/17", SQLStrToDate, true, day},
        {"2006-03-17 ", SQLStrToDate, true, day},
        {"2006-03-17  ", SQLStrToDate, false, 0},
        {"2006-3-17", SQLStrToDate, false, 0},
        {"06-03-17", SQLStrToDate, false, 0},
        {"20060317", SQLStrToDate, false, 0},
        {"", SQLStrToDate, false, 0},
        {"13:45:10", SQLStrToTime, true, time},
        {"13:45", SQLStrToTime, false, 0},
        {"2006-03-17 13:45:10", SQLStrToDateTime, true, day + time},
        {"2006-03-17", SQLStrToDateTime, false, 0},
        {"2006-13-17", SQLStrToDate, false, 0},
        {"2006-02-30", SQLStrToDate, false, 0},
        {"25:00:00", SQLStrToTime, false, 0},
        {"10:60:00", SQLStrToTime, false, 0},
        {"2006-02-30 13:45:10", SQLStrToDateTime, false, 0},
        {"2006-03-17 13:60:10", SQLStrToDateTime, false, 0},
        {"1899-12-29 06:00:00", SQLStrToDateTime, true, -1.25},
    };
    for (const Case& c : cases) {
        TDateTime value = -1;
        EXPECT_EQ(c.parse(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.expected) << c.text;
        }
    }
}

TEST(OAKDataTypes, LikeMatching) {
    struct Case {
        const char* text;
        const char* pattern;
        bool caseInsensitive;
        bool expected;
    };
    // One % at the end matches an empty rest, but a second one after the text has run out does
    // not: "abc%" matches "abc" and "abc%%" fails. Doubled in front, as in "%%c", it does match.
    const Case cases[] = {
        {"abc", "abc%", false, true},    {"abc", "%c", false, true},   {"abc", "a_c", false, true},
        {"abc", "abc%%", false, false},  {"abc", "ab", false, false},  {"abc", "abcd", false, false},
        {"abc", "%", false, true},       {"", "%", false, true},       {"", "", false, true},
        {"", "_", false, false},         {"abc", "%b%", false, true},  {"abc", "%%c", false, true},
        {"ABC", "abc", true, true},      {"ABC", "abc", false, false}, {"abc", "a%c", false, true},
        {"abbbc", "a%b%c", false, true}, {"ac", "a%c", false, true},   {"xyz", "%q%", false, false},
        {"abc", "abc%c", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LikeMatchAnsi(c.text, c.pattern, false, c.caseInsensitive, 0), c.expected)
            << "'" << c.text << "' LIKE '" << c.pattern << "'";
        // Widening char by char is enough because the cases are plain ASCII.
        std::u16string text(c.text, c.text + strlen(c.text));
        std::u16string pattern(c.pattern, c.pattern + strlen(c.pattern));
        EXPECT_EQ(LikeMatchWide(text.c_str(), pattern.c_str(), false, c.caseInsensitive, 0), c.expected)
            << "wide '" << c.text << "' LIKE '" << c.pattern << "'";
    }
    // The third argument switches the escape character on. "a!%" then means a literal percent
    // sign, so it no longer matches "ab", and a pattern that ends in the escape itself does not
    // match.
    EXPECT_TRUE(LikeMatchAnsi("a%", "a!%", true, false, '!'));
    EXPECT_FALSE(LikeMatchAnsi("ab", "a!%", true, false, '!'));
    EXPECT_FALSE(LikeMatchAnsi("a", "a!", true, false, '!'));
    EXPECT_TRUE(LikeMatchWide(u"a_", u"a!_", true, false, u'!'));
    EXPECT_FALSE(LikeMatchWide(u"ab", u"a!_", true, false, u'!'));
}

TEST(OAKDataTypes, LikeWithManyWildcardsStaysFast) {
    std::string text(3000, 'a');
    // The text has no b, so the match must fail. A matcher that went back over each way of placing
    // the earlier wildcards would try a huge number of combinations; no time is measured, so such
    // a slowdown would show as a test that hardly ends.
    std::string pattern = "%a%a%a%a%a%a%a%a%a%a%b";
    EXPECT_FALSE(LikeMatchAnsi(text.c_str(), pattern.c_str(), false, false, 0));
}
