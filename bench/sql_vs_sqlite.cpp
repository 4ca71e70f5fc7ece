// The SQL engine against SQLite on the planner's own questions: the same schema, rows and SQL text through the
// query component (TOAKQuery on a database file) and through SQLite (a database file, prepared statements), at
// 10,000 and 100,000 topics. Every query's rows are read to the end; a timing is the fastest of up to five.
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
// Prints one line per query: op=<name> engine=<seconds> sqlite=<seconds> ratio=<engine/sqlite>.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKQuery.h"
#include "db/components/OAKSession.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Strings.h"
#include "testing/TempFolder.h"

namespace {

const char* const kAreas[] = {"CD", "PD", "LI", "MA", "UW"};
constexpr int32_t kLookups = 200;
constexpr int32_t kInsertChunk = 500;

std::string Activity(int32_t row, int32_t rows) {
    char text[32];
    std::snprintf(text, sizeof text, "Activity %07d", static_cast<int32_t>((int64_t(row) * 7919) % rows));
    return text;
}

std::string ListName(int32_t n) { return "Topic " + std::to_string(n); }

// The statements that make and fill the tables, the same for both engines.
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

struct TQuery {
    const char* Name;
    std::vector<std::string> Texts;  // run in turn, each read to the end
};

std::vector<TQuery> Queries(int32_t rows) {
    std::vector<std::string> lookups;
    for (int32_t i = 0; i < kLookups; ++i)
        lookups.push_back("SELECT Activity, Area, Seq FROM Topic WHERE Activity = '" + Activity((i * 37) % rows, rows) +
                          "'");
    return {
        {"topic_list_order", {"SELECT Name, Area, Ord FROM TopicList ORDER BY Ord"}},
        {"area_filter_noindex", {"SELECT Activity, Seq FROM Topic WHERE Area = 'CD'"}},
        {"area_filter_index", {"SELECT Activity, Seq FROM Topic WHERE Area = 'CD'"}},
        {"activity_lookup", lookups},
        {"topic_join",
         {"SELECT l.Name, t.Activity FROM TopicList l INNER JOIN Topic t ON t.Aspect = l.Name WHERE l.Ord < 5"}},
        {"count_per_area", {"SELECT Area, COUNT(*) FROM Topic GROUP BY Area"}},
        {"order_indexed", {"SELECT Activity FROM Topic ORDER BY Activity"}},
        {"order_unindexed", {"SELECT Activity FROM Topic ORDER BY Aspect"}},
    };
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Fastest(const std::function<void()>& work) {
    double best = Seconds(work), spent = best;
    for (int32_t i = 1; i < 5 && spent < 3.0; ++i) {
        const double time = Seconds(work);
        best = std::min(best, time);
        spent += time;
    }
    return best;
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
    void Exec(const std::string& sql) {
        TOAKQuery query(nullptr);
        query.SetDatabaseName("Bench");
        query.GetSQL()->SetText(sql);
        query.ExecSQL();
    }
    int64_t Read(const std::string& sql) {
        TOAKQuery query(nullptr);
        query.SetDatabaseName("Bench");
        query.GetSQL()->SetText(sql);
        query.Open();
        int64_t count = 0;
        for (query.First(); !query.GetEof(); query.Next()) {
            for (int i = 0; i < query.GetFieldCount(); ++i) query.GetFields().GetField(i)->GetAsString();
            ++count;
        }
        return count;
    }

private:
    TOAKDatabase FDatabase;
};

class TSQLite {
public:
    explicit TSQLite(const std::string& fileName) {
        if (sqlite3_open(fileName.c_str(), &FDb) != SQLITE_OK) std::fprintf(stderr, "sqlite: cannot open\n");
    }
    ~TSQLite() { sqlite3_close(FDb); }
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
            sqlite3_free(error);
        }
    }
    int64_t Read(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return -1;
        int64_t count = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) sqlite3_column_text(statement, i);
            ++count;
        }
        sqlite3_finalize(statement);
        return count;
    }

private:
    sqlite3* FDb = nullptr;
};

void RunSize(int32_t rows) {
    TTempFolder folder;
    TEngine engine(folder.File("bench.oak"));
    TSQLite sqlite(folder.File("bench.sqlite"));
    sqlite.Exec("BEGIN");
    for (const std::string& sql : Script(rows)) {
        engine.Exec(sql);
        sqlite.Exec(sql);
    }
    sqlite.Exec("COMMIT");
    for (const TQuery& q : Queries(rows)) {
        if (std::string(q.Name) == "area_filter_index") {
            engine.Exec("CREATE INDEX TopicArea ON Topic (Area)");
            sqlite.Exec("CREATE INDEX TopicArea ON Topic (Area)");
        }
        int64_t engineRows = 0, sqliteRows = 0;
        const double e = Fastest([&] {
            engineRows = 0;
            for (const std::string& sql : q.Texts) engineRows += engine.Read(sql);
        });
        const double s = Fastest([&] {
            sqliteRows = 0;
            for (const std::string& sql : q.Texts) sqliteRows += sqlite.Read(sql);
        });
        // A figure for other work is no figure.
        if (engineRows != sqliteRows)
            std::fprintf(stderr, "%s: engine read %lld rows, sqlite %lld\n", q.Name, static_cast<long long>(engineRows),
                         static_cast<long long>(sqliteRows));
        std::printf("op=%s_%d engine=%.6g sqlite=%.6g ratio=%.3f\n", q.Name, rows, e, s, s > 0 ? e / s : 0.0);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    OAKMainInitialization();
    std::vector<int32_t> sizes{10000, 100000};
    if (argc > 1) sizes = {std::atoi(argv[1])};
    for (int32_t rows : sizes) RunSize(rows);
    return 0;
}
