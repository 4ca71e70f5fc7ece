// The SQL engine against SQLite on the planner's own questions: the same schema, rows and SQL text through the
// query component (TOAKQuery on a database file) and through SQLite (a database file, prepared statements), at
// 10,000 and 100,000 topics. Every query's rows are read to the end; a timing is the fastest of up to five. Both
// load their rows in one transaction that is flushed to the disk at its commit.
//
// Schema: Topic (Activity, Area, Aspect, Seq) with an index on Activity; TopicList (Name, Area, Ord), one row per
// ten topics, with an index on Ord. Topic.Aspect names a TopicList row.
//
// Queries (the suffix is the topic count):
//   topic_list_order     the Topic List in index order
//   area_filter_noindex  the topics of area 'CD', no index on Area
//   area_filter_index    the same once Area has an index
//   activity_lookup      200 activities, each found by its indexed name
//   topic_join           the topics of five Topic List rows, joined with the Topic List
//   count_per_area       COUNT(*) per area (GROUP BY)
//   order_indexed        every topic's Activity ORDER BY Activity (indexed)
//   order_unindexed      every topic's Activity ORDER BY Aspect (no index)
//
// Changes, outside a transaction on both sides (each statement its own commit, flushed to the disk), at 10,000
// topics only, over TopicCopy (Topic's columns, an index on Activity):
//   insert_select        INSERT INTO TopicCopy SELECT ... FROM Topic, TopicCopy emptied before each turn
//   update_all           UPDATE TopicCopy SET Seq = Seq + 1, every row
//   delete_all           DELETE FROM TopicCopy, TopicCopy filled before each turn
// The emptying and filling are not timed. After each, both sides' TopicCopy must hold the same count and sum of Seq.
//
// Each query is timed twice: with its statements prepared inside the timing (op <name>_<topics>), and prepared
// once before it (the query component's Prepare; op <name>_prepared_<topics>), the lookups then taking their
// activity as a parameter. Before a figure is printed the two sides' rows are compared: their count and a digest
// of their values (in the order read where the query orders its rows by a unique key, else in any order).
//
// Arguments (both optional): the topic count, and the names of the queries to run, separated by commas (the others
// are skipped, though the index the queries after area_filter_index rely on is still made).
//
// Prints one line per query: op=<name> engine=<seconds> sqlite=<seconds> ratio=<engine/sqlite>.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchCheck.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKQuery.h"
#include "db/components/OAKSession.h"
#include "platform/data/Fields.h"
#include "platform/data/Params.h"
#include "platform/rtl/Strings.h"
#include "testing/TempFolder.h"

namespace {

const char* const kAreas[] = {"CD", "PD", "LI", "MA", "UW"};
constexpr int32_t kLookups = 200;
constexpr int32_t kInsertChunk = 500;
constexpr int32_t kSchemaStatements = 4;

std::string Activity(int32_t row, int32_t rows) {
    char text[32];
    std::snprintf(text, sizeof text, "Activity %07d", static_cast<int32_t>((int64_t(row) * 7919) % rows));
    return text;
}

std::string ListName(int32_t n) { return "Topic " + std::to_string(n); }

// The statements that make and fill the tables, the same for both engines: first the schema, then the rows.
std::vector<std::string> Script(int32_t rows) {
    std::vector<std::string> script{
        "CREATE TABLE Topic (Activity VARCHAR(40), Area VARCHAR(4), Aspect VARCHAR(40), Seq INTEGER)",
        "CREATE INDEX TopicActivity ON Topic (Activity)",
        "CREATE TABLE TopicList (Name VARCHAR(40), Area VARCHAR(4), Ord INTEGER)",
        "CREATE INDEX TopicListOrd ON TopicList (Ord)"};
    const int32_t listRows = rows / 10;
    for (int32_t start = 0; start < rows; start += kInsertChunk) {
        std::string insert = "INSERT INTO Topic VALUES ";
        for (int32_t row = start; row < std::min(rows, start + kInsertChunk); ++row)
            insert += (row > start ? ", ('" : "('") + Activity(row, rows) + "', '" + kAreas[row % 5] + "', '" +
                      ListName((row * 31) % listRows) + "', " + std::to_string(row) + ")";
        script.push_back(insert);
    }
    for (int32_t start = 0; start < listRows; start += kInsertChunk) {
        std::string insert = "INSERT INTO TopicList VALUES ";
        for (int32_t n = start; n < std::min(listRows, start + kInsertChunk); ++n)
            insert += (n > start ? ", ('" : "('") + ListName(n) + "', '" + kAreas[n % 5] + "', " +
                      std::to_string((n * 17) % listRows) + ")";
        script.push_back(insert);
    }
    return script;
}

// A query: its text, run once, or once per argument with ":a" standing for the argument (a quoted literal in the
// text when it is prepared inside the timing).
struct TQuery {
    const char* Name;
    std::string Text;
    std::vector<std::string> Arguments;
    bool Ordered = false;  // ordered by a unique key: the digest follows the order
};

std::vector<TQuery> Queries(int32_t rows) {
    std::vector<std::string> lookups;
    for (int32_t i = 0; i < kLookups; ++i) lookups.push_back(Activity((i * 37) % rows, rows));
    return {
        {"topic_list_order", "SELECT Name, Area, Ord FROM TopicList ORDER BY Ord", {}, true},
        {"area_filter_noindex", "SELECT Activity, Seq FROM Topic WHERE Area = 'CD'", {}},
        {"area_filter_index", "SELECT Activity, Seq FROM Topic WHERE Area = 'CD'", {}},
        {"activity_lookup", "SELECT Activity, Area, Seq FROM Topic WHERE Activity = :a", lookups},
        {"topic_join",
         "SELECT l.Name, t.Activity FROM TopicList l INNER JOIN Topic t ON t.Aspect = l.Name WHERE l.Ord < 5",
         {}},
        {"count_per_area", "SELECT Area, COUNT(*) FROM Topic GROUP BY Area", {}},
        {"order_indexed", "SELECT Activity FROM Topic ORDER BY Activity", {}, true},
        {"order_unindexed", "SELECT Activity FROM Topic ORDER BY Aspect", {}},
    };
}

// The text with the argument in place of ":a".
std::string WithArgument(const std::string& text, const std::string& argument) {
    const size_t at = text.find(":a");
    return at == std::string::npos ? text : text.substr(0, at) + "'" + argument + "'" + text.substr(at + 2);
}

// The rows a query read and a digest of their values.
struct TRows {
    int64_t Count = 0;
    uint64_t Digest = 0;
    bool Ordered = false;
    void Add(const std::string& row) {
        const uint64_t h = BenchDigest(row);
        Digest = Ordered ? Digest * 1099511628211ull + h : Digest + h;
        ++Count;
    }
};

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the two sides in turns and answers each side's fastest time: a spell of load on the machine falls on both
// sides rather than on one. Each side runs at least five times, short ones until each has had a quarter second
// (at most 200 turns), and no more turns start once both have taken six seconds together.
// Before each turn of a side its setup runs, untimed.
std::pair<double, double> FastestChangeInTurns(const std::function<void()>& setupFirst,
                                               const std::function<void()>& first,
                                               const std::function<void()>& setupSecond,
                                               const std::function<void()>& second) {
    double bestFirst = 0, bestSecond = 0, spentFirst = 0, spentSecond = 0;
    for (int32_t turn = 0; turn < 200; ++turn) {
        setupFirst();
        const double timeFirst = Seconds(first);
        setupSecond();
        const double timeSecond = Seconds(second);
        bestFirst = turn == 0 ? timeFirst : std::min(bestFirst, timeFirst);
        bestSecond = turn == 0 ? timeSecond : std::min(bestSecond, timeSecond);
        spentFirst += timeFirst;
        spentSecond += timeSecond;
        if (spentFirst + spentSecond >= 6.0 || (turn >= 4 && spentFirst >= 0.25 && spentSecond >= 0.25)) break;
    }
    return {bestFirst, bestSecond};
}

std::pair<double, double> FastestInTurns(const std::function<void()>& first, const std::function<void()>& second) {
    const auto nothing = [] {};
    return FastestChangeInTurns(nothing, first, nothing, second);
}

class TEngine {
public:
    explicit TEngine(const std::string& fileName) : FDatabase(nullptr) {
        FDatabase.SetDatabaseName("Bench");
        FDatabase.SetDatabaseFileName(fileName);
        FDatabase.SetSilentMode(true);
        FDatabase.CreateDatabase();
        FDatabase.Open();
    }
    void Begin() { FDatabase.StartTransaction(); }
    void Commit() { FDatabase.Commit(true); }
    void Exec(const std::string& sql) {
        TOAKQuery query(nullptr);
        query.SetDatabaseName("Bench");
        query.GetSQL()->SetText(sql);
        query.ExecSQL();
    }
    // The first column of the query's first row as a whole number.
    int64_t Value(const std::string& sql) {
        TOAKQuery query(nullptr);
        query.SetDatabaseName("Bench");
        query.GetSQL()->SetText(sql);
        query.Open();
        return query.GetFields().GetField(0)->GetAsLargeInt();
    }
    // Prepares the query inside the work, once per argument.
    void Read(const TQuery& q, TRows& rows) {
        if (q.Arguments.empty()) return ReadText(q.Text, rows);
        for (const std::string& argument : q.Arguments) ReadText(WithArgument(q.Text, argument), rows);
    }
    // The query prepared once; Read runs it.
    class TPrepared {
    public:
        TPrepared(const TQuery& q) : FQuery(q), FStatement(nullptr) {
            FStatement.SetDatabaseName("Bench");
            FStatement.GetSQL()->SetText(q.Text);
            FStatement.Prepare();
        }
        void Read(TRows& rows) {
            if (FQuery.Arguments.empty()) return Run(rows);
            for (const std::string& argument : FQuery.Arguments) {
                FStatement.ParamByName("a")->SetAsString(argument);
                Run(rows);
            }
        }

    private:
        void Run(TRows& rows) {
            FStatement.Open();
            TEngine::ReadOpen(FStatement, rows);
            FStatement.Close();
        }
        const TQuery& FQuery;
        TOAKQuery FStatement;
    };

private:
    void ReadText(const std::string& sql, TRows& rows) {
        TOAKQuery query(nullptr);
        query.SetDatabaseName("Bench");
        query.GetSQL()->SetText(sql);
        query.Open();
        ReadOpen(query, rows);
    }
    static void ReadOpen(TOAKQuery& query, TRows& rows) {
        std::string row;
        for (query.First(); !query.GetEof(); query.Next()) {
            row.clear();
            for (int i = 0; i < query.GetFieldCount(); ++i)
                row += query.GetFields().GetField(i)->GetAsString() + '\x1f';
            rows.Add(row);
        }
    }

    TOAKDatabase FDatabase;
};

class TSQLite {
public:
    explicit TSQLite(const std::string& fileName) {
        if (sqlite3_open(fileName.c_str(), &FDb) != SQLITE_OK) std::fprintf(stderr, "sqlite: cannot open\n");
        Exec("PRAGMA synchronous=FULL");
    }
    ~TSQLite() { sqlite3_close(FDb); }
    void Begin() { Exec("BEGIN"); }
    void Commit() { Exec("COMMIT"); }
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
            sqlite3_free(error);
        }
    }
    int64_t Value(const std::string& sql) {
        sqlite3_stmt* statement = Prepare(sql);
        const int64_t value =
            statement != nullptr && sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return value;
    }
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(FDb));
        return statement;
    }
    // Prepares the query inside the work, once per argument.
    void Read(const TQuery& q, TRows& rows) {
        const auto once = [&](const std::string& sql) {
            sqlite3_stmt* statement = Prepare(sql);
            Step(statement, rows);
            sqlite3_finalize(statement);
        };
        if (q.Arguments.empty()) return once(q.Text);
        for (const std::string& argument : q.Arguments) once(WithArgument(q.Text, argument));
    }
    // Runs a statement prepared once, binding each argument in turn.
    static void ReadPrepared(sqlite3_stmt* statement, const TQuery& q, TRows& rows) {
        if (q.Arguments.empty()) return Step(statement, rows);
        for (const std::string& argument : q.Arguments) {
            sqlite3_bind_text(statement, 1, argument.c_str(), static_cast<int>(argument.size()), SQLITE_TRANSIENT);
            Step(statement, rows);
        }
    }

private:
    static void Step(sqlite3_stmt* statement, TRows& rows) {
        if (statement == nullptr) return;
        std::string row;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            row.clear();
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char* text = sqlite3_column_text(statement, i);
                row += (text != nullptr ? reinterpret_cast<const char*>(text) : "") + std::string(1, '\x1f');
            }
            rows.Add(row);
        }
        sqlite3_reset(statement);
    }

    sqlite3* FDb = nullptr;
};

// Times both sides on the same work, checks that they read the same rows, and prints the op's line.
void Compare(const std::string& op, const TQuery& q, const std::function<void(TRows&)>& engineWork,
             const std::function<void(TRows&)>& sqliteWork) {
    TRows engineRows, sqliteRows;
    const auto run = [&](const std::function<void(TRows&)>& work, TRows& rows) {
        return [&] {
            rows = TRows();
            rows.Ordered = q.Ordered;
            work(rows);
        };
    };
    const auto [e, s] = FastestInTurns(run(engineWork, engineRows), run(sqliteWork, sqliteRows));
    BenchCheck().Expect(op, "engine rows", engineRows.Count, sqliteRows.Count);
    BenchCheck().Expect(op, "engine digest", static_cast<int64_t>(engineRows.Digest),
                        static_cast<int64_t>(sqliteRows.Digest));
    if (BenchCheck().Passed(op))
        std::printf("op=%s engine=%.6g sqlite=%.6g ratio=%.3f\n", op.c_str(), e, s, s > 0 ? e / s : 0.0);
    std::fflush(stdout);
}

// A change made on both sides outside a transaction: the setup before each turn, the statement timed.
struct TChange {
    const char* Name;
    std::string Setup;
    std::string Statement;
};

void RunChanges(TEngine& engine, TSQLite& sqlite, int32_t rows, const std::string& only) {
    const std::string schema =
        "CREATE TABLE TopicCopy (Activity VARCHAR(40), Area VARCHAR(4), Aspect VARCHAR(40), Seq INTEGER)";
    const std::string index = "CREATE INDEX TopicCopyActivity ON TopicCopy (Activity)";
    for (const std::string& sql : {schema, index}) {
        engine.Exec(sql);
        sqlite.Exec(sql);
    }
    const std::string fill = "INSERT INTO TopicCopy SELECT Activity, Area, Aspect, Seq FROM Topic";
    const std::string empty = "DELETE FROM TopicCopy";
    engine.Exec(fill);
    sqlite.Exec(fill);
    const TChange changes[] = {
        {"insert_select", empty, fill},
        {"update_all", "", "UPDATE TopicCopy SET Seq = Seq + 1"},
        {"delete_all", empty + "; " + fill, empty},
    };
    const auto setup = [](auto& side, const std::string& sql) {
        return [&side, sql] {
            if (!sql.empty()) side.Exec(sql);
        };
    };
    for (const TChange& c : changes) {
        if (!only.empty() && (',' + only + ',').find(',' + std::string(c.Name) + ',') == std::string::npos) continue;
        // Both sides take the same turns: what each left must be the same.
        const auto [e, s] = FastestChangeInTurns(
            setup(engine, c.Setup), [&] { engine.Exec(c.Statement); }, setup(sqlite, c.Setup),
            [&] { sqlite.Exec(c.Statement); });
        const std::string op = c.Name + std::string("_") + std::to_string(rows);
        for (const char* sql : {"SELECT COUNT(*) FROM TopicCopy", "SELECT SUM(Seq) FROM TopicCopy"})
            BenchCheck().Expect(op, std::string("engine ") + sql, engine.Value(sql), sqlite.Value(sql));
        if (BenchCheck().Passed(op))
            std::printf("op=%s engine=%.6g sqlite=%.6g ratio=%.3f\n", op.c_str(), e, s, s > 0 ? e / s : 0.0);
        std::fflush(stdout);
    }
}

void RunSize(int32_t rows, const std::string& only) {
    TTempFolder folder;
    TEngine engine(folder.File("bench.oak"));
    TSQLite sqlite(folder.File("bench.sqlite"));
    const std::vector<std::string> script = Script(rows);
    for (int32_t i = 0; i < kSchemaStatements; ++i) {
        engine.Exec(script[static_cast<size_t>(i)]);
        sqlite.Exec(script[static_cast<size_t>(i)]);
    }
    engine.Begin();
    sqlite.Begin();
    for (size_t i = kSchemaStatements; i < script.size(); ++i) {
        engine.Exec(script[i]);
        sqlite.Exec(script[i]);
    }
    engine.Commit();
    sqlite.Commit();
    for (const TQuery& q : Queries(rows)) {
        if (std::string(q.Name) == "area_filter_index") {
            engine.Exec("CREATE INDEX TopicArea ON Topic (Area)");
            sqlite.Exec("CREATE INDEX TopicArea ON Topic (Area)");
        }
        if (!only.empty() && (',' + only + ',').find(',' + std::string(q.Name) + ',') == std::string::npos) continue;
        const std::string suffix = '_' + std::to_string(rows);
        Compare(
            q.Name + suffix, q, [&](TRows& r) { engine.Read(q, r); }, [&](TRows& r) { sqlite.Read(q, r); });
        TEngine::TPrepared prepared(q);
        sqlite3_stmt* statement = sqlite.Prepare(q.Text);
        Compare(
            q.Name + std::string("_prepared") + suffix, q, [&](TRows& r) { prepared.Read(r); },
            [&](TRows& r) { TSQLite::ReadPrepared(statement, q, r); });
        sqlite3_finalize(statement);
    }
    if (rows == 10000) RunChanges(engine, sqlite, rows, only);
}

}  // namespace

int main(int argc, char** argv) {
    OAKMainInitialization();
    std::vector<int32_t> sizes{10000, 100000};
    if (argc > 1) sizes = {std::atoi(argv[1])};
    const std::string only = argc > 2 ? argv[2] : "";
    for (int32_t rows : sizes) RunSize(rows, only);
    return BenchCheck().ExitCode();
}
