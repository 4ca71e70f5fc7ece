// Differential check: every script of db/sql/tests/slt runs through the query component on a disk database and
// through SQLite, and the two must agree record by record. The scripts are sqllogictest records:
//
//   statement ok | statement error [native code]      then the SQL text up to a blank line
//   query <I|T|R per column> [nosort|rowsort|valuesort]
//   <SQL text>
//   ----                                               then the expected values (optional)
//
// A record may be preceded by "skipif <engine> # reason" or "onlyif <engine> # reason" (engines "oak" and
// "sqlite"); the reason is required, and a query that one engine skips must state its expected values. Values
// are compared one by one in the order the mode gives: I an integer, R a real with three decimals, T the text
// with blanks as "_" and the empty text as "(empty)"; NULL is "NULL". Rows of a query with expected values may
// be written one to a line.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/sql/tests/OAKSQLTwoEngineFixture.h"

namespace {

const std::filesystem::path kScripts = std::filesystem::path(KELBOR_SOURCE_DIR) / "db/sql/tests/slt";

// Returns the stems of the ".test" files lying directly in the folder, which the test turns back
// into paths by adding the extension. They are sorted because directory_iterator gives no fixed
// order, and the parameter order would otherwise change between machines.
std::vector<std::string> ScriptNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kScripts))
        if (entry.path().extension() == ".test") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Record {
    int Line = 0;
    enum { Statement, Query } Kind = Statement;
    bool ExpectError = false;
    // Compared with the component's code only. Zero together with ExpectError means that any
    // nonzero code will do.
    int32_t ExpectedCode = 0;
    std::string Types;
    std::string Sort = "nosort";
    std::string Sql;
    bool HasExpected = false;
    std::vector<std::string> Expected;
    std::vector<std::string> SkipIf, OnlyIf;
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Reads a script into records; a malformed line is a test failure naming it.
std::vector<Record> ReadScript(const std::filesystem::path& path) {
    // A file that can't be opened gives no lines and so no records, which the test body turns into
    // a failure.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<Record> records;
    // Gathers the engine conditions of skipif and onlyif lines until the next record header, which
    // takes a copy and empties it, so conditions apply to one record only.
    Record pending;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> words = Words(lines[i]);
        // The empty test must come first, since words[0] is read after it. Comments and blank
        // lines leave the pending conditions alone, so they may stand between a condition and its
        // record.
        if (words.empty() || words[0][0] == '#' || words[0] == "hash-threshold") continue;
        const std::string where = path.filename().string() + ":" + std::to_string(i + 1);
        if (words[0] == "skipif" || words[0] == "onlyif") {
            // A reason is any character after the first '#' that is neither a blank nor another
            // '#': "skipif oak #" is reported, "skipif oak # no such function" passes.
            const size_t hash = lines[i].find('#');
            const bool reasoned =
                hash != std::string::npos && lines[i].find_first_not_of(" #", hash) != std::string::npos;
            if (words.size() < 2 || !reasoned)
                ADD_FAILURE() << where << ": " << words[0] << " needs an engine and a reason after '#'";
            (words[0] == "skipif" ? pending.SkipIf : pending.OnlyIf).push_back(words.size() > 1 ? words[1] : "");
            continue;
        }
        Record record = pending;
        pending = Record();
        record.Line = static_cast<int>(i + 1);
        if (words[0] == "statement" && words.size() >= 2 && (words[1] == "ok" || words[1] == "error")) {
            record.ExpectError = words[1] == "error";
            if (words.size() > 2) record.ExpectedCode = std::stoi(words[2]);
        } else if (words[0] == "query" && words.size() >= 2) {
            record.Kind = Record::Query;
            record.Types = words[1];
            if (words.size() > 2) record.Sort = words[2];
            // A bad query line is reported but still read as a record, so that its SQL lines are
            // not then taken for record headers.
            if (record.Types.find_first_not_of("ITR") != std::string::npos ||
                (record.Sort != "nosort" && record.Sort != "rowsort" && record.Sort != "valuesort"))
                ADD_FAILURE() << where << ": bad query line";
        } else {
            ADD_FAILURE() << where << ": unknown record '" << lines[i] << "'";
            continue;
        }
        // Starts past the header and stops on a blank line, on "----" or at the end of the file.
        // The index stays on the stopping line, which the code below inspects and the outer loop
        // then steps over. Line breaks are kept in the SQL, so a "--" comment ends where it does
        // in the script.
        for (++i; i < lines.size() && !Words(lines[i]).empty() && lines[i] != "----"; ++i)
            record.Sql += (record.Sql.empty() ? "" : "\n") + lines[i];
        if (i < lines.size() && lines[i] == "----") {
            // Set even when no values follow: a bare "----" states that the query returns no rows,
            // which differs from stating nothing.
            record.HasExpected = true;
            for (++i; i < lines.size() && !Words(lines[i]).empty(); ++i)
                for (const std::string& value : Words(lines[i])) record.Expected.push_back(value);
        }
        records.push_back(record);
    }
    return records;
}

// A skipif for the engine wins over any onlyif. Several onlyif lines are alternatives: one match
// is enough, and with none the record runs on both engines.
bool Runs(const Record& record, const std::string& engine) {
    if (std::find(record.SkipIf.begin(), record.SkipIf.end(), engine) != record.SkipIf.end()) return false;
    return record.OnlyIf.empty() ||
           std::find(record.OnlyIf.begin(), record.OnlyIf.end(), engine) != record.OnlyIf.end();
}

// The values in the order the mode asks for, one list.
std::vector<std::string> Arranged(ResultRows rows, const std::string& sort) {
    // Rows must be sorted before they are flattened, and single values after. The comparison is of
    // text, so "10" comes before "9"; that does no harm because every list compared goes through
    // the same order.
    if (sort == "rowsort") std::sort(rows.begin(), rows.end());
    std::vector<std::string> values;
    for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
    if (sort == "valuesort") std::sort(values.begin(), values.end());
    return values;
}

// Lays the flat list out in rows so that a failed comparison shows which row differs: 1 a 2 b with
// two columns becomes "1 a" and "2 b" on separate lines. The test for zero columns guards the
// remainder operation.
std::string Shown(const std::vector<std::string>& values, size_t columns) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += values[i] + (columns != 0 && (i + 1) % columns == 0 ? "\n" : " ");
    return text;
}

// Each script is one test, and its records build on the tables left by earlier ones. A statement
// skipped for one engine changes the other engine's database alone.
class DifferentialTest : public TwoEngineTest, public ::testing::WithParamInterface<std::string> {
protected:
    void RunStatement(const Record& record, const std::string& where) {
        std::string message;
        if (Runs(record, "oak")) {
            const int32_t code = OursStatement(record.Sql, message);
            const int32_t expected = record.ExpectError ? record.ExpectedCode : 0;
            // "statement error" accepts any nonzero code, while "statement error 30319" accepts
            // 30319 alone.
            if (record.ExpectError && expected == 0) {
                EXPECT_NE(code, 0) << where << ": no error from " << record.Sql;
            } else {
                EXPECT_EQ(code, expected) << where << ": " << record.Sql << "\n" << message;
            }
        }
        if (Runs(record, "sqlite")) {
            // Only success or failure is compared here, because the code in the script is the
            // component's native one.
            EXPECT_EQ(LiteStatement(record.Sql, message), !record.ExpectError)
                << where << " (SQLite): " << record.Sql << "\n"
                << message;
        }
    }

    void RunQuery(const Record& record, const std::string& where) {
        const bool ours = Runs(record, "oak");
        const bool theirs = Runs(record, "sqlite");
        // With one engine left out there is no second answer to compare, so without expected
        // values the query would pass whatever it returned.
        if ((!ours || !theirs) && !record.HasExpected)
            ADD_FAILURE() << where << ": a query one engine skips states its expected values";
        std::vector<std::string> oursValues, theirValues;
        if (ours) {
            const EngineAnswer answer = OursQuery(record.Sql, record.Types);
            // A refused query has no rows worth comparing. Returning here gives one failure with
            // the engine's message instead of further mismatches against an empty list.
            if (answer.Refused) {
                ADD_FAILURE() << where << ": " << record.Sql << "\n" << answer.Message;
                return;
            }
            oursValues = Arranged(answer.Rows, record.Sort);
        }
        if (theirs) {
            const EngineAnswer answer = LiteQuery(record.Sql, record.Types);
            if (answer.Refused) {
                ADD_FAILURE() << where << " (SQLite): " << record.Sql << "\n" << answer.Message;
                return;
            }
            theirValues = Arranged(answer.Rows, record.Sort);
        }
        if (ours && theirs) {
            EXPECT_EQ(Shown(oursValues, record.Types.size()), Shown(theirValues, record.Types.size()))
                << where << ": the engines differ on\n"
                << record.Sql;
        }
        std::vector<std::string> expected = record.Expected;
        // Expected values were read as a flat list, so they are cut back into rows and sorted like
        // the engines' rows. With types IT, the values 2 b 1 a become (2, b) and (1, a), then 1 a
        // 2 b. The std::min keeps a short last row inside the list, and the check on Types keeps
        // the step from being zero.
        if (record.Sort == "rowsort" && !record.Types.empty()) {
            ResultRows rows;
            for (size_t i = 0; i < expected.size(); i += record.Types.size())
                rows.emplace_back(
                    expected.begin() + static_cast<ptrdiff_t>(i),
                    expected.begin() + static_cast<ptrdiff_t>(std::min(expected.size(), i + record.Types.size())));
            expected = Arranged(rows, record.Sort);
        } else if (record.Sort == "valuesort") {
            std::sort(expected.begin(), expected.end());
        }
        // Checked in addition to the comparison between engines, so a wrong answer that both share
        // still fails.
        if (record.HasExpected && ours) {
            EXPECT_EQ(Shown(oursValues, record.Types.size()), Shown(expected, record.Types.size()))
                << where << ": the engine's rows of\n"
                << record.Sql;
        }
        if (record.HasExpected && theirs) {
            EXPECT_EQ(Shown(theirValues, record.Types.size()), Shown(expected, record.Types.size()))
                << where << " (SQLite): the rows of\n"
                << record.Sql;
        }
    }
};

}  // namespace

TEST_P(DifferentialTest, ScriptAgreesWithSQLite) {
    const std::filesystem::path path = kScripts / (GetParam() + ".test");
    const std::vector<Record> records = ReadScript(path);
    // Without this, a missing or empty script would pass with nothing run.
    ASSERT_FALSE(records.empty()) << path;
    for (const Record& record : records) {
        const std::string where = path.filename().string() + ":" + std::to_string(record.Line);
        if (record.Kind == Record::Statement)
            RunStatement(record, where);
        else
            RunQuery(record, where);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, DifferentialTest, ::testing::ValuesIn(ScriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "group-by" becomes "group_by". Names must also
                             // stay distinct after this, so two scripts may not differ in
                             // punctuation alone. The cast is needed because isalnum is undefined
                             // for negative char values.
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });
