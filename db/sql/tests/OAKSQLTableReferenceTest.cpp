// The FROM item grammar: the reference tree it builds and the codes of its errors.
#include <gtest/gtest.h>

#include <string>

#include "db/sql/OAKExpression.h"
#include "db/sql/OAKLexer.h"
#include "db/sql/OAKSQLCommand.h"
#include "db/sql/OAKSQLTableReference.h"
#include "db/storage/OAKException.h"

namespace {

// A command made only of a FROM item, so that the item grammar can be read on its own.
class TFromItem : public TOAKSQLCommand {
public:
    using TOAKSQLCommand::TOAKSQLCommand;
    // Reads the first token before the item parser looks at it. Rest then keeps just the one token
    // that stopped the parser, not all the remaining text: "t a, u" leaves a comma.
    void Parse() override {
        GetCurrentToken();
        Found = ParseTableReference(Reference);
        Rest = AtEnd() ? AnsiString() : FToken.Text;
    }
    void Execute(bool, bool&) override {}

    TOAKTableReference Reference;
    bool Found = false;
    AnsiString Rest;
};

// Indexed by JoinType, so the order here must follow the values of that enumeration.
const char* const kJoinNames[] = {"CROSS", "INNER", "LEFT", "RIGHT", "FULL"};

// base: [memory:][file.]table[ alias][ password]; join: (left TYPE[ NATURAL] right[ ON][ USING(a,b)])
std::string Describe(const TOAKTableReference& r) {
    std::string s;
    // Joins recurse into both sides and are wrapped in parentheses, so the string shows which join
    // holds which. "t JOIN u JOIN v ON ... ON ..." becomes "(t INNER (u INNER v ON) ON)".
    if (r.Kind == trkJoin) {
        s = "(" + Describe(*r.Left) + " " + kJoinNames[r.JoinType] + (r.Natural ? " NATURAL " : " ") +
            Describe(*r.Right);
        // Only the presence of a condition is written, not its content, so these tests don't
        // notice a change in how the condition itself is parsed.
        if (r.OnCondition) s += " ON";
        if (!r.UsingColumns.empty()) {
            s += " USING(";
            for (size_t i = 0; i < r.UsingColumns.size(); ++i) s += (i ? "," : "") + r.UsingColumns[i];
            s += ")";
        }
        s += ")";
    } else {
        s = (r.InMemory ? "memory:" : "") + (r.DatabaseFileName.empty() ? "" : r.DatabaseFileName + ".") + r.TableName;
    }
    // Written for joins as well as tables, since a parenthesised join can have an alias of its
    // own: "(t INNER u ON) j".
    if (!r.Alias.empty()) s += " " + r.Alias;
    if (!r.Password.empty()) s += " [" + r.Password + "]";
    return s;
}

std::string Parse(const AnsiString& text) {
    // The lexer is declared before the item, so it outlives the command that was given a pointer
    // to it. NextCommand moves it to the text's command before the item is made.
    TOAKLexer lexer(text, nullptr);
    lexer.NextCommand();
    auto item = TOAKSQLCommand::Make<TFromItem>(&lexer, nullptr);
    if (!item->Found) return "none";
    return Describe(item->Reference) + (item->Rest.empty() ? "" : " | " + item->Rest);
}

// Returns 0 when the text parses, including when no item is found. Exceptions of other types are
// not caught and fail the calling test.
int32_t CodeOf(const AnsiString& text) {
    try {
        Parse(text);
    } catch (const EOAKException& e) {
        return e.GetNativeError();
    }
    return 0;
}

}  // namespace

TEST(SQLTableReferenceTest, ItemsMakeTheReferenceTree) {
    // The right side of a join takes in the joins that follow it, and an ON goes to the innermost
    // join still waiting for one. So "t CROSS JOIN u INNER JOIN v ON" nests u and v together.
    // Parentheses around a single table leave no trace in the tree.
    const struct {
        const char* text;
        const char* tree;
    } cases[] = {
        {"t", "t"},
        {"MEMORY t", "memory:t"},
        {"t AS a WHERE", "t a | WHERE"},
        {"t a, u", "t a | ,"},
        {"'/data/Other.OAK'.t x PASSWORD 'secret'", "/data/Other.OAK.t x [secret]"},
        {"t a JOIN u b ON a.id = b.id", "(t a INNER u b ON)"},
        {"t NATURAL JOIN u", "(t INNER NATURAL u)"},
        {"t LEFT OUTER JOIN u USING (id, [the name])", "(t LEFT u USING(id,the name))"},
        {"t NATURAL RIGHT OUTER JOIN u", "(t RIGHT NATURAL u)"},
        {"t FULL JOIN u ON t.a = u.a ORDER", "(t FULL u ON) | ORDER"},
        {"t CROSS JOIN u INNER JOIN v ON u.a = v.a", "(t CROSS (u INNER v ON))"},
        {"t JOIN u JOIN v ON u.a = v.a ON t.a = u.a", "(t INNER (u INNER v ON) ON)"},
        {"(t JOIN u ON t.a = u.a) j", "(t INNER u ON) j"},
        {"(t) LEFT JOIN u ON t.a = u.a", "(t LEFT u ON)"},
        {"5", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.tree) << c.text;
}

TEST(SQLTableReferenceTest, ErrorCodes) {
    // In "t JOIN u JOIN v ON u.a = v.a" the only ON belongs to u and v, which leaves the outer
    // join without a condition: 30167. After a join word, a name where JOIN should be gives 30175,
    // while a string literal gives a code specific to that word.
    const struct {
        const char* text;
        int32_t code;
    } cases[] = {
        {"t LEFT u", 30175},
        {"t JOIN", 30176},
        {"t JOIN 5", 30176},
        {"t JOIN u USING id", 30167},
        {"t JOIN u", 30167},
        {"t LEFT JOIN u WHERE", 30167},
        {"t JOIN u JOIN v ON u.a = v.a", 30167},
        {"t JOIN u USING (", 30059},
        {"t JOIN u USING ()", 10408},
        {"t JOIN u USING (a, )", 10406},
        {"t CROSS u", 30175},
        {"t CROSS 'x'", 30168},
        {"t NATURAL 'x'", 30169},
        {"t INNER 'x'", 30170},
        {"t LEFT 'x'", 30171},
        {"t RIGHT 'x'", 30172},
        {"t FULL 'x'", 30173},
        {"t LEFT OUTER 'x'", 30174},
        {"t PASSWORD secret", 30178},
        {"t AS 5", 30177},
        {"t LEFT", 30171},
        {"MEMORY 5", 30231},
        {"(5)", 30179},
        {"(SELECT a FROM t) x", 30350},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeOf(c.text), c.code) << c.text;

    // Nesting that would exhaust the stack is refused.
    AnsiString deep = "t";
    AnsiString joins = "t";
    // The two texts nest in different ways, one through parentheses and one through the right
    // sides of joins, so each path needs its own depth check. The joins have no ON at all, yet
    // 30505 is expected rather than 30167, because the depth limit is reached on the way down,
    // before a condition is looked for.
    for (int i = 0; i < 5000; ++i) {
        deep = "(" + deep + ")";
        joins += " JOIN t";
    }
    EXPECT_EQ(CodeOf(deep), 30505);
    EXPECT_EQ(CodeOf(joins), 30505);
    // A hundred levels must still parse, so the limit can't be lowered that far.
    EXPECT_EQ(CodeOf(AnsiString(100, '(') + "t" + AnsiString(100, ')')), 0);
}
