// The transaction commands: START TRANSACTION, COMMIT [FLUSH] and ROLLBACK act on the transaction of the query's
// database component; that component's errors (closed database, wrong transaction state) pass unchanged.
#pragma once

#include "db/sql/OAKSQLCommand.h"

class TOAKSQLStartTransaction : public TOAKSQLCommand {
public:
    using TOAKSQLCommand::TOAKSQLCommand;
    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;
};

class TOAKSQLCommit : public TOAKSQLCommand {
public:
    using TOAKSQLCommand::TOAKSQLCommand;
    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;
    bool GetFlush() const { return FFlush; }

private:
    bool FFlush = false;
};

class TOAKSQLRollback : public TOAKSQLCommand {
public:
    using TOAKSQLCommand::TOAKSQLCommand;
    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;
};
