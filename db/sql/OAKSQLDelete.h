// TOAKSQLDelete: DELETE FROM table-reference [WHERE condition]. The command's own tokens are rewritten to read
// SELECT * FROM ... and parsed as a SELECT, which finds the rows; they are then deleted through its live result,
// outside a transaction under the table's write lock and in one batch.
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
    std::unique_ptr<TOAKSQLSelect> FSelect;
};
