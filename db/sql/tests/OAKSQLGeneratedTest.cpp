// Generated differential check: random queries of the shared dialect (OAKSQLQueryGenerator) run through the query
// component on a disk database and through SQLite, and their rows must agree, as multisets, or in order under the
// query's total ORDER BY. SQLite reads each query in its own words where it would compare texts otherwise (MEMO
// texts by the dialect's collation, IN and BETWEEN without case, LIKE with case): see sqlgen::Print. A query whose select has no grouping is also checked on its own by partitioning: its rows
// equal the rows where p holds, plus those where NOT p holds, plus those where p is unknown.
//
// A difference that a rule of the generator covers is counted under that rule; any other is a failure, printed after
// shrinking the query while the same kind of failure persists. A query that only SQLite refuses is no fault of the
// engine: it is counted apart, in the summary.
//
// Settings: SQL_DIFF_QUERIES (how many; a fixed number by default), SQL_DIFF_SEED (the seed; fixed by default),
// SQL_DIFF_GRAMMAR=full (every construct; by default the fixed-seed grammar), SQL_DIFF_SHRINK (the queries tried
// while shrinking one failure; 400 by default).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "db/sql/tests/OAKSQLQueryGenerator.h"
#include "db/sql/tests/OAKSQLTwoEngineFixture.h"

namespace {

using sqlgen::Kind;
using sqlgen::Node;

uint64_t Setting(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

struct Outcome {
    enum What { Agree, Differ, OursRefuses, LiteRefuses, BothRefuse, ByRule, Skipped } Is = Agree;
    int32_t Code = 0;
    const sqlgen::Rule* Rule = nullptr;
    std::string Detail;

    // A query only SQLite refuses is no fault of the engine: it is counted apart.
    bool Failed() const { return Is != Agree && Is != ByRule && Is != Skipped && Is != LiteRefuses; }
    bool SameFailure(const Outcome& other) const { return Is == other.Is && Code == other.Code; }
    std::string Name() const {
        static const char* const kNames[] = {"agree",       "rows differ", "engine refuses", "SQLite refuses",
                                             "both refuse", "by rule",     "skipped"};
        return std::string(kNames[Is]) + (Is == OursRefuses ? " " + std::to_string(Code) : "");
    }
};

std::string Shown(const ResultRows& rows) {
    std::string text;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) text += (i == 0 ? "" : " ") + row[i];
        text += "\n";
    }
    return text.empty() ? "(no rows)\n" : text;
}

ResultRows Sorted(ResultRows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

class GeneratedDifferentialTest : public TwoEngineTest {
protected:
    void SetUp() override {
        TwoEngineTest::SetUp();
        Full = std::getenv("SQL_DIFF_GRAMMAR") != nullptr && std::string(std::getenv("SQL_DIFF_GRAMMAR")) == "full";
        Grammar = Full ? sqlgen::Grammar::Full() : sqlgen::Grammar::Fixed();
        std::string message;
        for (const std::string& statement : sqlgen::SchemaStatements(Grammar, sqlgen::Dialect::Oak))
            ASSERT_EQ(OursStatement(statement, message), 0) << statement << "\n" << message;
        for (const std::string& statement : sqlgen::SchemaStatements(Grammar, sqlgen::Dialect::Lite))
            ASSERT_TRUE(LiteStatement(statement, message)) << statement << "\n" << message;
        for (const std::string& statement : sqlgen::IndexedSchema(sqlgen::Dialect::Oak))
            ASSERT_EQ(OursStatement(statement, message), 0) << statement << "\n" << message;
        for (const std::string& statement : sqlgen::IndexedSchema(sqlgen::Dialect::Lite))
            ASSERT_TRUE(LiteStatement(statement, message)) << statement << "\n" << message;
    }

    // Runs a query, or a partition check, through both engines.
    Outcome Check(const Node& node) {
        if (node.K == Kind::Partition) return CheckPartition(node);
        const std::string sql = sqlgen::Print(node);
        const std::string types = sqlgen::ColumnTypes(node);
        const EngineAnswer ours = OursQuery(sql, types);
        const EngineAnswer theirs = LiteQuery(sqlgen::Print(node, sqlgen::Dialect::Lite), types);
        Outcome outcome;
        if (ours.Refused && theirs.Refused) {
            outcome = {Outcome::BothRefuse, ours.Code, nullptr, ours.Message + " / " + theirs.Message};
        } else if (theirs.Refused) {
            outcome = {Outcome::LiteRefuses, 0, nullptr, theirs.Message};
        } else if (ours.Refused) {
            outcome = {Outcome::OursRefuses, ours.Code, nullptr, ours.Message};
        } else {
            const bool ordered = node.K == Kind::Ordered;
            const ResultRows a = ordered ? ours.Rows : Sorted(ours.Rows);
            const ResultRows b = ordered ? theirs.Rows : Sorted(theirs.Rows);
            if (a == b) return outcome;
            outcome = {Outcome::Differ, 0, nullptr, "engine:\n" + Shown(a) + "SQLite:\n" + Shown(b)};
        }
        // An engine refusal the dialect names stays that rule's, also where SQLite refuses the query too.
        if (outcome.Is != Outcome::LiteRefuses)
            if ((outcome.Rule = sqlgen::CoveredBy(node, outcome.Is != Outcome::Differ, outcome.Code)))
                outcome.Is = Outcome::ByRule;
        return outcome;
    }

    // The rows of the query against those of its three parts, all through the engine.
    Outcome CheckPartition(const Node& check) {
        const Node& select = check.Kids[0];
        const Node& p = check.Kids[1];
        if (select.K != Kind::Select) return {Outcome::Skipped, 0, nullptr, "not a select"};
        const std::string types = sqlgen::ColumnTypes(select);
        const EngineAnswer whole = OursQuery(sqlgen::Print(select), types);
        // A query the engine refuses is the comparison's failure, not the partition's.
        if (whole.Refused) return {Outcome::Skipped, whole.Code, nullptr, whole.Message};
        ResultRows parts;
        std::string texts;
        for (Kind form : {Kind::Empty, Kind::Not, Kind::IsUnknown}) {
            Node part = select;
            Node condition = form == Kind::Empty ? p : Node{form, "", 0, {p}};
            part.Kids[2] =
                sqlgen::IsEmpty(select.Kids[2]) ? condition : Node{Kind::And, "", 0, {select.Kids[2], condition}};
            const std::string sql = sqlgen::Print(part);
            const EngineAnswer answer = OursQuery(sql, types);
            if (answer.Refused) {
                Outcome outcome{Outcome::OursRefuses, answer.Code, nullptr, sql + "\n" + answer.Message};
                if ((outcome.Rule = sqlgen::CoveredBy(part, true, answer.Code))) outcome.Is = Outcome::ByRule;
                return outcome;
            }
            parts.insert(parts.end(), answer.Rows.begin(), answer.Rows.end());
            texts += "  " + sql + "\n";
        }
        if (Sorted(parts) == Sorted(whole.Rows)) return {};
        return {Outcome::Differ, 0, nullptr,
                "parts:\n" + texts + "whole:\n" + Shown(Sorted(whole.Rows)) + "parts' rows:\n" + Shown(Sorted(parts))};
    }

    // Shrinks a failing query while the same kind of failure persists, within a budget of attempts.
    Node Minimised(Node node, const Outcome& failure, Outcome& last) {
        last = failure;
        for (auto budget = static_cast<int64_t>(Setting("SQL_DIFF_SHRINK", 400)); budget > 0;) {
            bool smaller = false;
            for (const Node& variant : sqlgen::Smaller(node)) {
                if (--budget <= 0) break;
                const Outcome outcome = Check(variant);
                if (outcome.SameFailure(failure)) {
                    node = variant;
                    last = outcome;
                    smaller = true;
                    break;
                }
            }
            if (!smaller) break;
        }
        return node;
    }

    void Report(const Node& node, const Outcome& failure, uint64_t seed, uint64_t index) {
        Outcome last;
        const Node small = Minimised(node, failure, last);
        std::ostringstream text;
        text << failure.Name() << " (seed " << seed << ", query " << index << ")\n  " << sqlgen::Print(small) << "\n";
        const std::string lite = sqlgen::Print(small, sqlgen::Dialect::Lite);
        if (lite != sqlgen::Print(small)) text << "  (SQLite: " << lite << ")\n";
        text << last.Detail << "\n  as generated: " << sqlgen::Print(node) << "\n";
        ADD_FAILURE() << text.str();
    }

    void RunQueries(uint64_t seed, uint64_t first, uint64_t count);

    bool Full = false;
    sqlgen::Grammar Grammar;
};

}  // namespace

// Runs queries first .. first + count - 1 of the seed and prints what came of them.
void GeneratedDifferentialTest::RunQueries(uint64_t seed, uint64_t first, uint64_t count) {
    std::map<std::string, int> counts;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = first; i < first + count; ++i) {
        sqlgen::Generator generator(seed * 1000003 + i, Grammar);
        const Node query = generator.Query();
        const Outcome outcome = Check(query);
        ++counts[outcome.Is == Outcome::ByRule ? std::string("rule ") + outcome.Rule->Name : outcome.Name()];
        if (outcome.Failed()) Report(query, outcome, seed, i);
        // A probe of the indexed table from a stream of its own, which leaves the queries' streams as they were.
        const Node probe = sqlgen::Generator(~(seed * 1000003 + i), Grammar).RangeProbe();
        const Outcome probed = Check(probe);
        ++counts["range probe: " + probed.Name()];
        if (probed.Failed()) Report(probe, probed, seed, i);
        if (i % 3 != 0) continue;
        const Node partition = generator.Partition(query);
        if (partition.K != Kind::Partition) continue;
        const Outcome parts = Check(partition);
        ++counts["partition: " + parts.Name()];
        if (parts.Failed()) Report(partition, parts, seed, i);
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() /
        1000.0;
    std::ostringstream summary;
    summary << count << " queries (seed " << seed << ", from " << first << ", " << (Full ? "full" : "fixed")
            << " grammar) in " << seconds << " s:";
    for (const auto& [name, n] : counts) summary << "\n  " << name << ": " << n;
    std::printf("%s\n", summary.str().c_str());
}

// The fixed seed's first thousands of queries, a thousand to a test so that they run side by side; a run with its
// own settings takes the first test alone.
constexpr uint64_t kFixedSeed = 20261213;
constexpr uint64_t kSlice = 1000;

TEST_F(GeneratedDifferentialTest, QueriesAgreeWithSQLite) {
    RunQueries(Setting("SQL_DIFF_SEED", kFixedSeed), 0, Setting("SQL_DIFF_QUERIES", kSlice));
}

TEST_F(GeneratedDifferentialTest, SecondThousandAgreesWithSQLite) {
    if (std::getenv("SQL_DIFF_QUERIES") || std::getenv("SQL_DIFF_SEED")) GTEST_SKIP() << "a run with its own settings";
    RunQueries(kFixedSeed, kSlice, kSlice);
}

TEST_F(GeneratedDifferentialTest, ThirdThousandAgreesWithSQLite) {
    if (std::getenv("SQL_DIFF_QUERIES") || std::getenv("SQL_DIFF_SEED")) GTEST_SKIP() << "a run with its own settings";
    RunQueries(kFixedSeed, 2 * kSlice, kSlice);
}
