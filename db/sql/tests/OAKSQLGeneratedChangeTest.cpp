// Generated differential check of change statements: random INSERT ... SELECT, UPDATE and DELETE of the shared
// dialect (OAKSQLQueryGenerator) over tables with a primary key, a unique index, a plain index, MEMO and BLOB
// columns and NULLs, run through the query component on a disk database and through SQLite. After each statement
// the whole of every target table (every row and column, in key order) must agree, and so must the outcome: both
// engines run it, or both refuse it with the same kind of error and change nothing. The engine's error codes are
// mapped to SQLite's constraint kinds (duplicate key, NULL key, a text where a number belongs).
//
// Statements run in sessions from the targets' first rows; a session ends after a fixed number of statements or
// when the two tables part. A difference that a rule of the generator covers is counted under that rule; any other
// is a failure, printed after shrinking the statement and the session's earlier statements while the same kind of
// failure persists. A statement only SQLite refuses (not for a constraint) is no fault of the engine: it is
// counted apart, in the summary.
//
// Where several rows of one statement break different constraints, which one is reported hangs on the order the
// rows are written in, which the two engines need not share: when both refuse for different kinds, the statement
// is run on unconstrained copies of the targets in SQLite, and the engine's kind is accepted if the rows it would
// write break it too.
//
// Settings: SQL_DIFF_STATEMENTS (how many; a fixed number by default), SQL_DIFF_SEED (the seed; fixed by default),
// SQL_DIFF_GRAMMAR=full (every construct; by default the fixed-seed grammar), SQL_DIFF_SHRINK (the statements tried
// while shrinking one failure; 400 by default).
#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "db/sql/tests/OAKSQLQueryGenerator.h"
#include "db/sql/tests/OAKSQLTwoEngineFixture.h"

// A namespace of its own: the tests of a folder build as one unit.
namespace changecheck {

using sqlgen::Dialect;
using sqlgen::Kind;
using sqlgen::Node;

uint64_t Setting(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

// The constraint kind of an error of the engine, or its code.
std::string OursKind(int32_t code) {
    switch (code) {
        case 30319:  // primary key duplicate
        case 30320: return "duplicate key";
        case 30026:  // NOT NULL column
        case 30330: return "null key";
        case 30051: return "type";
        default: return "code " + std::to_string(code);
    }
}

std::string LiteKind(int extended) {
    switch (extended) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE: return "duplicate key";
        case SQLITE_CONSTRAINT_NOTNULL: return "null key";
        case SQLITE_CONSTRAINT_DATATYPE: return "type";
        default: return "other";
    }
}

// Unconstrained copies of the targets in SQLite, and the queries that count the rows of a copy breaking each kind.
const char* const kLooseSchema[] = {"CREATE TABLE l1 (id, a, s, r, m, b)", "CREATE TABLE l2 (k, n, t, m)"};
const char* const kLooseFill =
    "DELETE FROM l1; INSERT INTO l1 SELECT * FROM p1; DELETE FROM l2; INSERT INTO l2 SELECT * FROM p2";
const std::map<std::string, std::string> kBroken = {
    {"null key",
     "SELECT (SELECT COUNT(*) FROM l1 WHERE id IS NULL OR s IS NULL) + "
     "(SELECT COUNT(*) FROM l2 WHERE k IS NULL OR n IS NULL)"},
    {"duplicate key",
     "SELECT (SELECT COUNT(*) FROM (SELECT id FROM l1 WHERE id IS NOT NULL GROUP BY id HAVING COUNT(*) > 1)) + "
     "(SELECT COUNT(*) FROM (SELECT s FROM l1 WHERE s IS NOT NULL GROUP BY s HAVING COUNT(*) > 1)) + "
     "(SELECT COUNT(*) FROM (SELECT k, n FROM l2 WHERE k IS NOT NULL AND n IS NOT NULL GROUP BY k, n "
     "HAVING COUNT(*) > 1))"},
    {"type",
     "SELECT (SELECT COUNT(*) FROM l1 WHERE typeof(id) = 'text' OR typeof(a) = 'text' OR typeof(r) = 'text') + "
     "(SELECT COUNT(*) FROM l2 WHERE typeof(k) = 'text' OR typeof(n) = 'text')"},
};

struct Outcome {
    enum What { Agree, Differ, OursRefuses, OursRuns, KindDiffers, LiteRefuses, ByRule } Is = Agree;
    std::string Kind;  // of the refusals
    bool Same = true;  // the targets agree afterwards
    const sqlgen::Rule* Rule = nullptr;
    std::string Detail;

    // A statement only SQLite refuses (not for a constraint) is no fault of the engine: it is counted apart.
    bool Failed() const { return Is != Agree && Is != ByRule && Is != LiteRefuses; }
    bool SameFailure(const Outcome& other) const { return Is == other.Is && Kind == other.Kind; }
    std::string Name() const {
        static const char* const kNames[] = {"agree",        "tables differ",  "engine refuses", "engine runs",
                                             "kinds differ", "SQLite refuses", "by rule"};
        return std::string(kNames[Is]) + (Kind.empty() ? "" : " (" + Kind + ")");
    }
};

std::string Shown(const ResultRows& rows) {
    std::string text;
    for (const auto& row : rows) {
        text += "   ";
        for (const std::string& value : row) text += " " + value;
        text += "\n";
    }
    return text.empty() ? "    (no rows)\n" : text;
}

class GeneratedChangeTest : public TwoEngineTest {
protected:
    void SetUp() override {
        TwoEngineTest::SetUp();
        Full = std::getenv("SQL_DIFF_GRAMMAR") != nullptr && std::string(std::getenv("SQL_DIFF_GRAMMAR")) == "full";
        Grammar = Full ? sqlgen::Grammar::Full() : sqlgen::Grammar::Fixed();
        Grammar.TopDerived = true;
        Grammar.TargetsInFrom = true;
        std::vector<std::string> ours = sqlgen::SchemaStatements(Grammar, Dialect::Oak),
                                 theirs = sqlgen::SchemaStatements(Grammar, Dialect::Lite);
        for (const std::string& statement : sqlgen::TargetSchema(Dialect::Oak)) ours.push_back(statement);
        for (const std::string& statement : sqlgen::TargetSchema(Dialect::Lite)) theirs.push_back(statement);
        for (const char* statement : kLooseSchema) theirs.push_back(statement);
        std::string message;
        for (const std::string& statement : ours)
            ASSERT_EQ(OursStatement(statement, message), 0) << statement << "\n" << message;
        for (const std::string& statement : theirs)
            ASSERT_TRUE(LiteStatement(statement, message)) << statement << "\n" << message;
    }

    // Both engines' targets back to their first rows, then the statements run in both.
    void Replay(const std::vector<Node>& statements) {
        std::string message;
        for (const std::string& statement : sqlgen::TargetReset()) {
            ASSERT_EQ(OursStatement(statement, message), 0) << statement << "\n" << message;
            ASSERT_TRUE(LiteStatement(statement, message)) << statement << "\n" << message;
        }
        for (const Node& statement : statements) {
            OursStatement(sqlgen::Print(statement, Dialect::Oak), message);
            LiteStatement(sqlgen::Print(statement, Dialect::Lite), message);
        }
    }

    // Whether the rows the statement would write break the constraints of the kind, found on unconstrained copies.
    bool Breaks(const Node& statement, const std::string& kind) {
        const auto query = kBroken.find(kind);
        std::string message;
        if (query == kBroken.end() || !LiteStatement(kLooseFill, message)) return false;
        static const std::regex p1("\\bp1\\b"), p2("\\bp2\\b");
        const std::string sql =
            std::regex_replace(std::regex_replace(sqlgen::Print(statement, Dialect::Lite), p1, "l1"), p2, "l2");
        if (!LiteStatement(sql, message)) return false;
        const EngineAnswer count = LiteQuery(query->second, "I");
        return !count.Refused && !count.Rows.empty() && count.Rows[0][0] != "0";
    }

    // Runs a statement through both engines and compares the outcome and the targets.
    Outcome Check(const Node& statement) {
        std::string oursMessage, theirMessage;
        const int32_t code = OursStatement(sqlgen::Print(statement, Dialect::Oak), oursMessage);
        const bool ran = LiteStatement(sqlgen::Print(statement, Dialect::Lite), theirMessage);
        const std::string theirKind = ran ? "" : LiteKind(sqlite3_extended_errcode(Lite));
        std::string tables;
        for (const sqlgen::Target& target : sqlgen::Targets()) {
            const std::string sql = sqlgen::TargetContents(target), types = sqlgen::TargetTypes(target);
            const EngineAnswer ours = OursQuery(sql, types), theirs = LiteQuery(sql, types);
            if (ours.Refused || theirs.Refused || ours.Rows != theirs.Rows)
                tables += std::string("  ") + target.Name + ", engine:\n" +
                          (ours.Refused ? "    " + ours.Message + "\n" : Shown(ours.Rows)) + "  " + target.Name +
                          ", SQLite:\n" + (theirs.Refused ? "    " + theirs.Message + "\n" : Shown(theirs.Rows));
        }
        Outcome outcome;
        outcome.Same = tables.empty();
        const std::string messages = "  engine: " + (code == 0 ? std::string("ran") : oursMessage) +
                                     "\n  SQLite: " + (ran ? std::string("ran") : theirMessage) + "\n";
        outcome.Detail = messages + tables;
        if (!ran && theirKind == "other") {
            outcome.Is = Outcome::LiteRefuses;
            return outcome;
        }
        if (code == 0 && ran) {
            outcome.Is = outcome.Same ? Outcome::Agree : Outcome::Differ;
        } else if (code == 0) {
            outcome.Is = Outcome::OursRuns;
            outcome.Kind = theirKind;
        } else if (ran) {
            outcome.Is = Outcome::OursRefuses;
            outcome.Kind = OursKind(code);
        } else if (OursKind(code) != theirKind) {
            outcome.Kind = OursKind(code) + " / " + theirKind;
            // The targets are unchanged in both: the copies start from them.
            if (!outcome.Same || !Breaks(statement, OursKind(code))) outcome.Is = Outcome::KindDiffers;
        } else {
            // Both refuse alike: they must have changed nothing.
            outcome.Is = outcome.Same ? Outcome::Agree : Outcome::Differ;
            outcome.Kind = theirKind;
        }
        if (outcome.Is == Outcome::Agree) return outcome;
        // A rule on which rows the engine reads covers any outcome that follows from them; a rule on a refusal
        // covers its codes.
        if ((outcome.Rule = sqlgen::CoveredBy(statement, false, 0)) ||
            (code != 0 && (outcome.Rule = sqlgen::CoveredBy(statement, true, code))))
            outcome.Is = Outcome::ByRule;
        return outcome;
    }

    // Shrinks a failing statement, and then the session's statements before it, while the same kind of failure
    // persists, within a budget of attempts.
    Node Minimised(std::vector<Node>& before, Node node, const Outcome& failure, Outcome& last) {
        last = failure;
        auto budget = static_cast<int64_t>(Setting("SQL_DIFF_SHRINK", 400));
        auto tryOne = [&](const std::vector<Node>& earlier, const Node& statement) {
            Replay(earlier);
            const Outcome outcome = Check(statement);
            if (!outcome.SameFailure(failure)) return false;
            last = outcome;
            return true;
        };
        while (budget > 0) {
            bool smaller = false;
            for (const Node& variant : sqlgen::Smaller(node)) {
                if (--budget <= 0) break;
                if (tryOne(before, variant)) {
                    node = variant;
                    smaller = true;
                    break;
                }
            }
            if (!smaller) break;
        }
        for (size_t i = 0; i < before.size() && budget-- > 0;) {
            std::vector<Node> fewer = before;
            fewer.erase(fewer.begin() + static_cast<ptrdiff_t>(i));
            if (tryOne(fewer, node))
                before = fewer;
            else
                ++i;
        }
        return node;
    }

    void Report(std::vector<Node> before, const Node& node, const Outcome& failure, uint64_t seed, uint64_t index) {
        Outcome last;
        const Node small = Minimised(before, node, failure, last);
        std::ostringstream text;
        text << failure.Name() << " (seed " << seed << ", statement " << index << ")\n";
        if (!before.empty()) text << "  after, from the first rows:\n";
        for (const Node& statement : before) text << "    " << sqlgen::Print(statement) << "\n";
        text << "  " << sqlgen::Print(small) << "\n"
             << "  (SQLite: " << sqlgen::Print(small, Dialect::Lite) << ")\n"
             << last.Detail << "  as generated: " << sqlgen::Print(node) << "\n";
        ADD_FAILURE() << text.str();
    }

    void RunStatements(uint64_t seed, uint64_t first, uint64_t count);

    bool Full = false;
    sqlgen::Grammar Grammar;
};

// Statements of one session at most.
constexpr size_t kSession = 8;

}  // namespace changecheck

using changecheck::GeneratedChangeTest;
using changecheck::Outcome;

// Runs statements first .. first + count - 1 of the seed and prints what came of them.
void GeneratedChangeTest::RunStatements(uint64_t seed, uint64_t first, uint64_t count) {
    std::map<std::string, int> counts;
    const auto start = std::chrono::steady_clock::now();
    std::vector<Node> session;
    bool fresh = false;
    for (uint64_t i = first; i < first + count; ++i) {
        if (!fresh || session.size() >= changecheck::kSession) {
            Replay({});
            session.clear();
            fresh = true;
        }
        sqlgen::Generator generator(seed * 1000003 + i, Grammar);
        const Node statement = generator.Change();
        const Outcome outcome = Check(statement);
        ++counts[outcome.Is == Outcome::ByRule ? std::string("rule ") + outcome.Rule->Name : outcome.Name()];
        if (outcome.Failed()) {
            Report(session, statement, outcome, seed, i);
            fresh = false;
        } else if (!outcome.Same) {
            fresh = false;
        } else {
            session.push_back(statement);
        }
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() /
        1000.0;
    std::ostringstream summary;
    summary << count << " change statements (seed " << seed << ", from " << first << ", " << (Full ? "full" : "fixed")
            << " grammar) in " << seconds << " s:";
    for (const auto& [name, n] : counts) summary << "\n  " << name << ": " << n;
    std::printf("%s\n", summary.str().c_str());
}

TEST_F(GeneratedChangeTest, ChangesAgreeWithSQLite) {
    constexpr uint64_t kFixedSeed = 20261214;
    RunStatements(changecheck::Setting("SQL_DIFF_SEED", kFixedSeed), 0,
                  changecheck::Setting("SQL_DIFF_STATEMENTS", 300));
}
