// SQL scripts: the text is parsed whole by the SQL processor against the "MEMORY" database, which holds a small
// table "T" (three rows) and its index; a script small enough to stay cheap is then run. Bad scripts are refused
// with the engine's error only; a run through the query component may also raise the component's database error
// (a transaction started twice, say).
#include <algorithm>
#include <cctype>
#include <string>

#include "db/components/OAKQuery.h"
#include "db/components/OAKSession.h"
#include "db/sql/OAKLexer.h"
#include "db/sql/OAKSQLProcessor.h"
#include "db/storage/OAKException.h"
#include "fuzz/FuzzContract.h"
#include "platform/rtl/Strings.h"

namespace {

const char* const kSetup =
    "CREATE TABLE T (A INTEGER, B VARCHAR(20), C DATE, D FLOAT, PRIMARY KEY (A));"
    "CREATE INDEX TB ON T (B);"
    "INSERT INTO T VALUES (1, 'one', DATE '2026-03-10', 1.5);"
    "INSERT INTO T VALUES (2, 'two', NULL, -2);"
    "INSERT INTO T VALUES (3, NULL, DATE '2000-02-29', NULL)";

// Scripts at most this long, with at most this many table sources and SELECTs, are run: rows multiply with each
// join, union and INSERT ... SELECT, and a small table keeps their product small.
constexpr size_t kMaxRunLength = 512;
constexpr int kMaxRowSources = 6;

int RowSources(const std::string& text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    int count = int(std::count(upper.begin(), upper.end(), ','));
    for (const char* word : {"SELECT", "JOIN", "UNION", "INTERSECT", "EXCEPT"})
        for (size_t at = upper.find(word); at != std::string::npos; at = upper.find(word, at + 1)) ++count;
    return count;
}

void Run(const AnsiString& text) {
    TOAKQuery query(nullptr);
    query.SetDatabaseName("MEMORY");
    query.GetSQL()->SetText(text);
    query.ExecSQL();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh engine each input: tables a script made do not outlive it.
    OAKMainInitialization();
    FuzzStep<>("sql: setup", [] { Run(kSetup); });
    const std::string text = FuzzBytes(data, size);
    const bool parsed = FuzzStep<EOAKException>("sql: parse", [&] {
        TOAKQuery query(nullptr);
        query.SetDatabaseName("MEMORY");
        TOAKLocalSQLProcessor processor(&query);
        TOAKLexer lexer(text, &processor.GetParams());
        processor.ParseCommands(lexer);
    });
    if (parsed && size <= kMaxRunLength && RowSources(text) <= kMaxRowSources)
        FuzzStep<EOAKException, EDatabaseError>("sql: run", [&] { Run(text); });
    OAKMainFinalization();
    return 0;
}
