// TOAKSQLInsert: INSERT INTO table [(columns)] VALUES (...) {, (...)} | [(]SELECT ...[)]. Rows are written through the
// cursor of a table component on the target (TOAKCursorRows), so that defaults, constraints and indexes apply as for
// any other insert. Every row's value count is checked against the column list (or the table) before anything is
// written.
//
// Ownership: the command owns its column list, its value expressions and its SELECT.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "db/sql/OAKSQLCommand.h"

class TOAKExpression;
class TOAKSQLUnion;
class TOAKVariant;
class TField;

// A pause an INSERT makes after each row it writes, before the next: where a test has another process meet the
// statement part-way. None unless a test sets one; answers the one it replaces.
using TOAKInsertRowPause = std::function<void()>;
TOAKInsertRowPause SetInsertRowPause(TOAKInsertRowPause pause);

class TOAKSQLInsert : public TOAKSQLCommand {
public:
    using TOAKSQLCommand::TOAKSQLCommand;
    ~TOAKSQLInsert() override;

    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;

    const std::vector<AnsiString>& GetColumns() const { return FColumns; }
    size_t GetRowCount() const { return FRows.size(); }

private:
    void ParseValues();
    // The target fields, in value order, for a row of `count` values: 20259 (VALUES) or 20262 (SELECT) when the
    // count fits neither the column list nor the table; 30349 for a column the table lacks.
    std::vector<TField*> TargetFields(TOAKTable& table, int32_t count, int32_t code, int32_t line, int32_t column);
    void InsertValues(TOAKTable& table);
    void InsertSelect(TOAKTable& table);

    AnsiString FDatabaseFileName;
    AnsiString FTableName;
    AnsiString FPassword;
    std::vector<AnsiString> FColumns;
    struct TRow {
        std::vector<std::unique_ptr<TOAKExpression>> Values;
        int32_t Line = 0;
        int32_t Column = 0;
    };
    std::vector<TRow> FRows;
    std::unique_ptr<TOAKSQLUnion> FSelect;
    bool FHasColumns = false;
};
