/*
 * Builds the disk table and the small operator trees that the operator tests run on, and turns
 * results into one line of text to compare. A test fills Kids, wraps the leaf from Base in the
 * operator under test, hands over a select list through Select and opens the operator. Rows and
 * Columns dereference the result table, so they come after that. Base reaches the tables through
 * the database name Db, which SetUp has to register first.
 */
#include "db/sql/tests/OAKAOFixture.h"

#include "db/components/OAKTable.h"
#include "db/sql/OAKLexer.h"
#include "platform/data/Fields.h"

void AOTest::SetUp() {
    TableOperationsTest::SetUp();
    Db = DiskDatabase("Db");
}

void AOTest::MakeKids(const std::vector<TKid>& rows) {
    std::unique_ptr<TOAKTable> table = Table("Db", "Kids");
    table->GetFieldDefs()->Add("Name", ftString, 20, false);
    table->GetFieldDefs()->Add("Area", ftString, 10, false);
    table->GetFieldDefs()->Add("Age", ftInteger, 0, false);
    table->GetFieldDefs()->Add("Small", ftSmallint, 0, false);
    table->GetIndexDefs()->Add("IdxAge", "Age", TIndexOptions());
    TIndexOptions descending;
    descending.Include(ixDescending);
    table->GetIndexDefs()->Add("IdxAgeDesc", "Age", descending);
    table->CreateTable();
    table->Open();
    for (const TKid& kid : rows) {
        table->Append();
        // A field left unset after Append is posted as NULL, so a null pointer or a negative age
        // gives NULL, while an empty text is still assigned. Small has no such marker and is
        // written for every kid.
        if (kid.name != nullptr) table->FieldByName("Name")->SetAsString(kid.name);
        if (kid.area != nullptr) table->FieldByName("Area")->SetAsString(kid.area);
        if (kid.age >= 0) table->FieldByName("Age")->SetAsInteger(kid.age);
        table->FieldByName("Small")->SetAsInteger(kid.small);
        table->Post();
    }
    table->Close();
}

std::unique_ptr<TOAKAOTable> AOTest::Base(const AnsiString& tableName, const AnsiString& alias) {
    return std::make_unique<TOAKAOTable>(tableName, "", false, false, "", "", "Db", alias);
}

TOAKSelectListItem AOTest::Field(const AnsiString& name, const AnsiString& alias, const AnsiString& qualifier) {
    TOAKSelectListItem item;
    item.FieldName = name;
    item.Alias = alias;
    item.TableQualifier = qualifier;
    return item;
}

TOAKSelectListItem AOTest::Star() {
    TOAKSelectListItem item;
    item.AllFields = true;
    return item;
}

TOAKSelectListItem AOTest::Expr(const std::string& text, const AnsiString& alias) {
    TOAKSelectListItem item;
    item.IsExpression = true;
    item.Alias = alias;
    // The lexer dies on return, so the parsed expression must not depend on it afterwards.
    // NextCommand has to load the text before anything can be parsed.
    TOAKLexer lexer(text, nullptr);
    EXPECT_TRUE(lexer.NextCommand()) << text;
    item.Expression = std::make_unique<TOAKExpression>();
    item.Expression->ParseValueExpression(&lexer);
    return item;
}

std::unique_ptr<TOAKExpression> AOTest::Condition(const std::string& text) {
    TOAKLexer lexer(text, nullptr);
    EXPECT_TRUE(lexer.NextCommand()) << text;
    auto expression = std::make_unique<TOAKExpression>();
    expression->ParseSearchCondition(&lexer);
    return expression;
}

void AOTest::Select(TOAKAO& op, std::vector<TOAKSelectListItem> items, bool distinct) {
    // SetFieldList takes the last index, not a count: three items pass 2, an empty list passes -1.
    // The items die when this returns, so the operator has to take over their expressions during
    // the call.
    op.SetFieldList(items.data(), static_cast<int32_t>(items.size()) - 1, distinct);
}

std::string AOTest::Rows(TOAKAO& op) {
    TOAKTable& table = *op.GetResultTable();
    std::string text;
    // Reading starts from the first row wherever the cursor stood and leaves it at the end.
    table.First();
    while (!table.GetEof()) {
        std::string row;
        for (int i = 0; i < table.GetFieldCount(); ++i) {
            TField* field = table.GetFields().GetField(i);
            row += (i == 0 ? "" : "|") + (field->GetIsNull() ? std::string("-") : field->GetAsString());
        }
        text += (text.empty() ? "" : ",") + row;
        table.Next();
    }
    return text;
}

std::string AOTest::Columns(TOAKAO& op) {
    TOAKTable& table = *op.GetResultTable();
    std::string text;
    for (int i = 0; i < table.GetFieldCount(); ++i)
        text += (i == 0 ? "" : ",") + table.GetFields().GetField(i)->GetFieldName();
    return text;
}

bool AOTest::TempTableExists(const AnsiString& name) {
    TOAKTable table(nullptr);
    table.SetTemporary(true);
    table.SetTableName(name);
    return table.GetExists();
}
