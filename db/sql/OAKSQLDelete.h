// TOAKSQLDelete: DELETE FROM table-reference [WHERE condition]. The command's own tokens are rewritten to read
// SELECT * FROM ... and parsed as a SELECT, which finds the rows; they are then deleted through the cursor of its
// live result, outside a transaction under the table's write lock and in one batch. Over a join (or a list of
// tables) the rows deleted are those of the table the FROM clause starts with that take part in at least one result
// row.
//
// Ownership: the command owns its finding SELECT.
#pragma once

#include <memory>

#include "db/sql/OAKSQLCommand.h"

class TOAKSQLSelect;

class TOAKSQLDelete : public TOAKSQLCommand {
public:
    using TOAKSQLCommand::TOAKSQLCommand;
    ~TOAKSQLDelete() override;

    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;

private:
    // A FROM with more than one table: the rows of its first table found through the result's row positions.
    void ExecuteOverJoin(bool& readOnly);
    // One table read without a condition or a limit on the rows: all of its rows are deleted.
    bool DeletesEveryRow() const;

    std::unique_ptr<TOAKSQLSelect> FSelect;
};
