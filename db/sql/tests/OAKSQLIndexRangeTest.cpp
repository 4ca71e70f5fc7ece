// A condition read through an index range gives the rows it gives without one: every column kind an index holds,
// compared with constants of every kind (the column's own, fractions, numbers beyond the column's range on either
// side, texts, logicals, NULL) by every operator, with the column on either side.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/data/Params.h"
#include "testing/db/OAKSQLFixture.h"

namespace {

struct TColumnKind {
    const char* Name;
    const char* Type;
    std::vector<const char*> Values;  // one per row, "NULL" for none
};

// Rows that sit on both sides of the constants below, at the ends of each column's range and beside them (the
// LARGEINT beside its end converts to the same real as the end).
const std::vector<TColumnKind>& Kinds() {
    static const std::vector<TColumnKind> kinds = {
        {"ti", "SHORTINT", {"2", "-2", "3", "-128", "127", "0", "NULL", "126"}},
        {"sm", "SMALLINT", {"2", "-2", "3", "-32768", "32767", "0", "NULL", "32766"}},
        {"k", "INTEGER", {"2", "-2", "3", "-2147483648", "2147483647", "0", "NULL", "2147483646"}},
        {"b",
         "LARGEINT",
         {"2", "-2", "3", "-9223372036854775807", "9223372036854775807", "9007199254740993", "NULL",
          "9223372036854775707"}},
        {"bt", "BYTE", {"2", "1", "3", "0", "255", "128", "NULL", "254"}},
        {"w", "WORD", {"2", "1", "3", "0", "65535", "40000", "NULL", "65534"}},
        {"ca", "CARDINAL", {"2", "1", "3", "0", "4294967295", "3000000000", "NULL", "4294967294"}},
        {"sg", "SINGLE", {"2", "-2.5", "2.5", "-1e30", "1e30", "0.5", "NULL", "-0.5"}},
        {"f", "FLOAT", {"2", "-2.5", "2.5", "-1e300", "1e300", "0.5", "NULL", "-0.5"}},
        {"x", "EXTENDED", {"2", "-2.5", "2.5", "-1e300", "1e300", "0.5", "NULL", "-0.5"}},
        {"cu", "CURRENCY", {"2", "-2.5", "2.5", "-1000000", "1000000", "0.5", "NULL", "-0.5"}},
        {"d",
         "DATE",
         {"'2020-01-02'", "'1899-12-30'", "'1900-01-01'", "'0001-01-01'", "'9999-12-31'", "'2020-01-03'", "NULL", "'9999-12-30'"}},
        {"tm", "TIME", {"'00:00:02'", "'12:00:00'", "'00:00:03'", "'00:00:00'", "'23:59:59'", "'00:00:01'", "NULL", "'23:59:58'"}},
        {"dt",
         "DATETIME",
         {"'2020-01-02 12:00:00'", "'1899-12-30 00:00:00'", "'2020-01-02 00:00:00'", "'0001-01-01 00:00:00'",
          "'9999-12-31 23:59:59'", "'2020-01-03 00:00:00'", "NULL", "'9999-12-31 23:59:58'"}},
        {"s", "VARCHAR(4)", {"'2'", "'-2'", "'3'", "'10'", "'abc'", "'2.5'", "NULL", "'abb'"}},
        {"bo", "BOOLEAN", {"TRUE", "FALSE", "TRUE", "FALSE", "TRUE", "FALSE", "NULL", "TRUE"}},
    };
    return kinds;
}

// Exact values, fractions, values beyond each integer width and a double's exact integers, a real at the end of
// LARGEINT's range, texts, a date, a time, a logical and NULL. A negative number is an expression, which no range takes: negative bounds come from
// parameters.
const char* const kConstants[] = {
    "2",     "2.5",   "0.5",          "127.5",      "128",  "256",
    "40000", "65538", "3000000000",   "4294967298", "1e30", "9007199254740993",
    "9223372036854775807.0", "'2'",  "'10'",  "'2020-01-02'", "'12:00:00'", "TRUE", "NULL",
};

const char* const kOperators[] = {"=", "<>", "<", "<=", ">", ">="};

struct TParameter {
    const char* Shown;
    std::function<void(TParam*)> Set;
};

// Values of each type a parameter takes, below zero or beyond a column's range.
const std::vector<TParameter>& Parameters() {
    static const std::vector<TParameter> parameters = {
        {"-2.5 FLOAT", [](TParam* p) { p->SetAsFloat(-2.5); }},
        {"-0.5 FLOAT", [](TParam* p) { p->SetAsFloat(-0.5); }},
        {"-3e9 FLOAT", [](TParam* p) { p->SetAsFloat(-3e9); }},
        {"-1e30 FLOAT", [](TParam* p) { p->SetAsFloat(-1e30); }},
        {"-129 INTEGER", [](TParam* p) { p->SetAsInteger(-129); }},
        {"-40000 INTEGER", [](TParam* p) { p->SetAsInteger(-40000); }},
        {"-2 SMALLINT", [](TParam* p) { p->SetAsSmallInt(-2); }},
        {"65535 WORD", [](TParam* p) { p->SetAsWord(65535); }},
        {"-2.5 CURRENCY", [](TParam* p) { p->SetAsCurrency(Currency::FromDouble(-2.5)); }},
        {"FALSE", [](TParam* p) { p->SetAsBoolean(false); }},
    };
    return parameters;
}

class IndexRangeTest : public SQLTest {
protected:
    void SetUp() override {
        SQLTest::SetUp();
        DiskDatabase("Db");
        std::string columns = "id INTEGER";
        for (const TColumnKind& kind : Kinds()) columns += std::string(", ") + kind.Name + " " + kind.Type;
        for (const char* table : {"plain", "keyed", "downward"})
            Run("Db", std::string("CREATE TABLE ") + table + " (" + columns + ")");
        for (size_t row = 0; row < Kinds()[0].Values.size(); ++row) {
            std::string values = std::to_string(row + 1);
            for (const TColumnKind& kind : Kinds()) values += std::string(", ") + kind.Values[row];
            for (const char* table : {"plain", "keyed", "downward"})
                Run("Db", std::string("INSERT INTO ") + table + " VALUES (" + values + ")");
        }
        for (const TColumnKind& kind : Kinds()) {
            Run("Db", std::string("CREATE INDEX keyed_") + kind.Name + " ON keyed (" + kind.Name + ")");
            Run("Db", std::string("CREATE INDEX downward_") + kind.Name + " ON downward (" + kind.Name + " DESC)");
        }
    }

    // The rows of the condition over a table, or the error it raises; the parameter p, where there is one, set.
    std::string Answer(const char* table, const std::string& condition, const TParameter* parameter) {
        const std::string sql = std::string("SELECT id FROM ") + table + " WHERE " + condition + " ORDER BY id";
        std::string rows;
        const int32_t code = NativeErrorOf([&] {
            auto query = Query("Db", sql);
            if (parameter != nullptr) parameter->Set(query->ParamByName("p"));
            query->Open();
            for (query->First(); !query->GetEof(); query->Next())
                rows += (rows.empty() ? "" : ",") + std::string(query->GetFields().GetField(0)->GetAsString());
        });
        return code != 0 ? "error " + std::to_string(code) : rows;
    }

    void Compare(const TColumnKind& kind, const std::string& condition, const TParameter* parameter, int& failures) {
        const std::string expected = Answer("plain", condition, parameter);
        for (const char* table : {"keyed", "downward"}) {
            const std::string got = Answer(table, condition, parameter);
            if (got == expected || failures >= 10) continue;
            ++failures;
            ADD_FAILURE() << kind.Type << " " << table << ": WHERE " << condition
                          << (parameter != nullptr ? std::string(", p = ") + parameter->Shown : "")
                          << "\n  with index: " << got << "\n  without:    " << expected;
        }
    }

    void CheckColumns(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            for (const TColumnKind& kind : Kinds())
                if (name == kind.Name) CheckColumn(kind);
    }

    // Every condition of the column against every constant, on the indexed tables as on the plain one.
    void CheckColumn(const TColumnKind& kind) {
        std::vector<std::string> conditions;
        const std::string column = kind.Name;
        for (const char* constant : kConstants) {
            for (const char* op : kOperators) {
                conditions.push_back(column + " " + op + " " + constant);
                conditions.push_back(std::string(constant) + " " + op + " " + column);
            }
            conditions.push_back(column + " BETWEEN " + constant + " AND 3");
            conditions.push_back(column + " BETWEEN 0 AND " + constant);
            conditions.push_back(column + " IN (" + constant + ", 3)");
            // A second comparison makes the range from two bounds.
            conditions.push_back(column + " > 0 AND " + column + " < " + constant);
            conditions.push_back(column + " <= " + constant + " AND " + column + " >= " + constant);
        }
        int failures = 0;
        for (const std::string& condition : conditions) Compare(kind, condition, nullptr, failures);
        for (const TParameter& parameter : Parameters())
            for (const char* op : kOperators) {
                Compare(kind, column + " " + op + " :p", &parameter, failures);
                Compare(kind, std::string(":p ") + op + " " + column, &parameter, failures);
            }
    }
};

}  // namespace

TEST_F(IndexRangeTest, SignedIntegerColumnsGiveTheRowsOfAScan) { CheckColumns({"ti", "sm", "k", "b"}); }

TEST_F(IndexRangeTest, UnsignedIntegerColumnsGiveTheRowsOfAScan) { CheckColumns({"bt", "w", "ca"}); }

TEST_F(IndexRangeTest, RealAndCurrencyColumnsGiveTheRowsOfAScan) { CheckColumns({"sg", "f", "x", "cu"}); }

TEST_F(IndexRangeTest, DateAndTimeColumnsGiveTheRowsOfAScan) { CheckColumns({"d", "tm", "dt"}); }

TEST_F(IndexRangeTest, TextAndLogicalColumnsGiveTheRowsOfAScan) { CheckColumns({"s", "bo"}); }
