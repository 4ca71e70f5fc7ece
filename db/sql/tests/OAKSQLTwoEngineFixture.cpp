#include "db/sql/tests/OAKSQLTwoEngineFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "db/sql/tests/OAKSQLQueryGenerator.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"
#include "platform/os/Collation.h"

namespace {

const char* const kDatabase = "Slt";

}  // namespace

// Makes each value a single visible word: "a b" becomes "a_b", and an empty text gets a marker
// that keeps it distinct from a missing one.
std::string BlankedText(std::string text) {
    if (text.empty()) return "(empty)";
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }, '_');
    return text;
}

std::string RealText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return std::string(text) == "-0.000" ? "0.000" : text;
}

namespace {

// The engine's text order (its collation, case-sensitive) for SQLite's columns and values that stand for MEMO texts.
int DialectOrder(void*, int lengthA, const void* a, int lengthB, const void* b) {
    // Lengths are passed explicitly because SQLite does not promise that texts given to a
    // collation end in a null character.
    const int result = CompareStringA(LOCALE_USER_DEFAULT, SORT_STRINGSORT, static_cast<const char*>(a), lengthA,
                                      static_cast<const char*>(b), lengthB);
    // CompareStringA reports less, equal and greater as 1, 2 and 3, but SQLite expects a negative,
    // zero or positive number. Returned unchanged, each result would read as greater.
    return result == CSTR_LESS_THAN ? -1 : result == CSTR_GREATER_THAN ? 1 : 0;
}

}  // namespace

void TwoEngineTest::SetUp() {
    SQLTest::SetUp();
    DiskDatabase(kDatabase);
    ASSERT_EQ(sqlite3_open(":memory:", &Lite), SQLITE_OK);
    // A collation belongs to one connection, so it is registered on each newly opened one, before
    // any SQL can name it.
    ASSERT_EQ(sqlite3_create_collation(Lite, sqlgen::kDialectCollation, SQLITE_UTF8, nullptr, DialectOrder), SQLITE_OK);
}

void TwoEngineTest::TearDown() {
    sqlite3_close(Lite);
    SQLTest::TearDown();
}

int32_t TwoEngineTest::OursStatement(const std::string& sql, std::string& message) {
    try {
        Run(kDatabase, sql);
        return 0;
    } catch (const EOAKException& e) {
        // An engine exception keeps its native code; any other Exception is reported as -1. On
        // success, message is left as the caller passed it.
        message = e.GetMessage();
        return e.GetNativeError();
    } catch (const Exception& e) {
        message = e.GetMessage();
        return -1;
    }
}

bool TwoEngineTest::LiteStatement(const std::string& sql, std::string& message) {
    char* error = nullptr;
    const bool ok = sqlite3_exec(Lite, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    // The text is copied before it is freed, as SQLite allocated it. When there was no error the
    // pointer is null, which sqlite3_free accepts.
    message = error != nullptr ? error : "";
    sqlite3_free(error);
    return ok;
}

EngineAnswer TwoEngineTest::OursQuery(const std::string& sql, const std::string& types) {
    EngineAnswer answer;
    try {
        auto query = Query(kDatabase, sql);
        query->Open();
        if (static_cast<size_t>(query->GetFieldCount()) != types.size())
            return {true, kColumnCount, std::to_string(query->GetFieldCount()) + " columns", {}};
        for (query->First(); !query->GetEof(); query->Next()) {
            std::vector<std::string> row;
            for (size_t i = 0; i < types.size() && static_cast<int>(i) < query->GetFieldCount(); ++i) {
                TField* field = query->GetFields().GetField(static_cast<int>(i));
                if (field->GetIsNull())
                    row.push_back("NULL");
                else if (types[i] == 'R')
                    row.push_back(RealText(field->GetAsFloat()));
                else if (types[i] == 'I' && field->GetDataType() == ftFloat)
                    row.push_back(std::to_string(static_cast<int64_t>(std::trunc(field->GetAsFloat()))));
                else if (types[i] == 'I' && field->GetDataType() == ftBoolean)
                    row.push_back(field->GetAsBoolean() ? "1" : "0");
                else if (types[i] == 'I')
                    row.push_back(std::to_string(field->GetAsLargeInt()));
                else
                    row.push_back(BlankedText(field->GetAsString()));
            }
            answer.Rows.push_back(row);
        }
    } catch (const EOAKException& e) {
        // Replaces the whole answer, so rows read before the failure are dropped.
        answer = {true, e.GetNativeError(), e.GetMessage(), {}};
    } catch (const Exception& e) {
        answer = {true, -1, e.GetMessage(), {}};
    }
    return answer;
}

EngineAnswer TwoEngineTest::LiteQuery(const std::string& sql, const std::string& types) {
    EngineAnswer answer;
    sqlite3_stmt* statement = nullptr;
    // When preparing fails, SQLite leaves the statement null, so this return has nothing to
    // finalize. Later exits must finalize it, or sqlite3_close would refuse to close the
    // connection.
    if (sqlite3_prepare_v2(Lite, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return {true, -1, sqlite3_errmsg(Lite), {}};
    if (static_cast<size_t>(sqlite3_column_count(statement)) != types.size()) {
        answer = {true, kColumnCount, std::to_string(sqlite3_column_count(statement)) + " columns", {}};
        sqlite3_finalize(statement);
        return answer;
    }
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < static_cast<int>(types.size()) && i < sqlite3_column_count(statement); ++i) {
            // The type is asked for before the value is read, because reading may convert the
            // value and leave its reported type undefined.
            if (sqlite3_column_type(statement, i) == SQLITE_NULL)
                row.push_back("NULL");
            else if (types[i] == 'R')
                row.push_back(RealText(sqlite3_column_double(statement, i)));
            else if (types[i] == 'I')
                row.push_back(std::to_string(sqlite3_column_int64(statement, i)));
            else
                row.push_back(BlankedText(reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
        }
        answer.Rows.push_back(row);
    }
    // The loop also ends on an error, and only SQLITE_DONE means that all rows were read. The
    // message is fetched before finalizing, while it still describes this failure.
    if (step != SQLITE_DONE) answer = {true, -1, sqlite3_errmsg(Lite), {}};
    sqlite3_finalize(statement);
    return answer;
}
