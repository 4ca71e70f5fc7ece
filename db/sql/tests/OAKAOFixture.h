// Fixture of the relational operator tests: a database file holding the table "Kids" (Name, Area, Age, Small,
// Born), operator trees assembled as the SELECT command builds them, and readers of their results.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/db/OAKTableOperationsFixture.h"
#include "db/sql/OAKAO.h"
#include "db/sql/OAKAOTable.h"

struct TKid {
    const char* name;  // nullptr: NULL
    const char* area;
    int age;  // -1: NULL
    int small;
};

// The rows most operator tests start from.
inline const std::vector<TKid> kKids = {
    {"Cara", "CD", 5, 1}, {"Abe", "MD", 3, 2}, {"Bo", "CD", 4, 3}, {"Dan", "PD", -1, 4}, {"Eve", "MD", 6, 5},
};

class AOTest : public TableOperationsTest {
protected:
    void SetUp() override;

    // Creates "Kids" with the rows; "IdxAge" ascending and "IdxAgeDesc" descending on Age.
    void MakeKids(const std::vector<TKid>& rows);
    std::unique_ptr<TOAKAOTable> Base(const AnsiString& tableName = "Kids", const AnsiString& alias = "");

    static TOAKSelectListItem Field(const AnsiString& name, const AnsiString& alias = "",
                                    const AnsiString& qualifier = "");
    static TOAKSelectListItem Star();
    static TOAKSelectListItem Expr(const std::string& text, const AnsiString& alias = "");
    static std::unique_ptr<TOAKExpression> Condition(const std::string& text);
    template <class... T>
    static std::vector<TOAKSelectListItem> Items(T&&... items) {
        std::vector<TOAKSelectListItem> list;
        (list.push_back(std::move(items)), ...);
        return list;
    }
    // Hands the items to the operator's SetFieldList.
    static void Select(TOAKAO& op, std::vector<TOAKSelectListItem> items, bool distinct = false);

    // The result's rows: visible fields joined with "|", NULL as "-", rows joined with ",".
    static std::string Rows(TOAKAO& op);
    // The result's column names joined with ",".
    static std::string Columns(TOAKAO& op);
    // Whether a "TEMP" table of that name exists.
    static bool TempTableExists(const AnsiString& name);

    TOAKDatabase* Db = nullptr;
};
