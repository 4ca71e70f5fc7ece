// TOAKSQLUpdate: UPDATE [MEMORY] table [[AS] alias] [PASSWORD password] SET (column "=" value {"," column "=" value}
// | "(" column {"," column} ")" "=" subquery) [WHERE condition]. The rows are found by SELECT * FROM table [alias]
// WHERE condition, built as a command of a lexer of the UPDATE's own, so that the script's commands after the
// UPDATE are read and run as written. The positions of the found rows are taken first; each row is then changed
// once through the cursor of a table component on the target (TOAKCursorRows), all values computed from the row
// as it was. Outside a transaction the change runs under the table's write lock in one batch that a failing row
// cancels.
//
// Ownership: the command owns its column list, its value expressions, its row expression, its finding SELECT and
// the lexer that holds the SELECT's tokens (their parameter values stay with the script's lexer).
#pragma once

#include <memory>
#include <vector>

#include "db/sql/OAKSQLCommand.h"

class TOAKExpression;
class TOAKSQLSelect;
class TOAKTable;
class TOAKVariant;

class TOAKSQLUpdate : public TOAKSQLCommand {
public:
    using TOAKSQLCommand::TOAKSQLCommand;
    ~TOAKSQLUpdate() override;

    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;

    const std::vector<AnsiString>& GetColumns() const { return FColumns; }
    bool GetRowForm() const { return FRowForm; }

private:
    // A column name, "a.b" taking the last name; the cursor ends after it.
    AnsiString ParseColumn();
    void ParseList();
    void ParseRow();
    void BuildFindingSelect(const TToken& at);
    // Binds the value expressions to the table's columns, read from the record buffer.
    void BindValues(TOAKTable& table, uint8_t* record);
    // The new values of the row in the bound record buffer.
    void ComputeValues(size_t count, std::vector<TOAKVariant>& values);

    AnsiString FTableName;
    AnsiString FAlias;
    AnsiString FPassword;
    std::vector<AnsiString> FColumns;
    std::vector<std::unique_ptr<TOAKExpression>> FValues;
    bool FRowForm = false;
    std::unique_ptr<TOAKExpression> FRowValue;
    int32_t FRowLine = 0;
    int32_t FRowColumn = 0;
    std::unique_ptr<TOAKLexer> FFindLexer;
    std::unique_ptr<TOAKSQLSelect> FSelect;
};
