// TOAKSQLProcessor: runs the SQL text of a query component. It lexes the whole text once, cuts it into commands by
// each command's leading keyword, builds one command object per command (each parses itself as it is made), and
// only then executes them in order, without an implicit transaction: a parse error anywhere runs nothing, an
// execution error keeps the effect of the commands before it. The rows affected of the commands are summed; the
// result cursor of the last command is handed back. A text of one query whose tree reads one table in place is not
// read again at the next run: the parameters' new values go into the tree's filter and the table is read afresh
// (while no parameter changed type or turned NULL or non-NULL, and each is a value of that filter).
//
// Ownership: the processor owns its parameter list, its lexer and its commands; the result cursor belongs to the
// last command and lives until the next run or the processor's end. The owner query is a link.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/sql/OAKSQLParams.h"
#include "platform/os/SysTypes.h"

class TOAKCursor;
class TOAKLexer;
class TOAKQuery;
class TOAKSQLCommand;

class TOAKSQLProcessor {
public:
    explicit TOAKSQLProcessor(TOAKQuery* query);
    virtual ~TOAKSQLProcessor();
    TOAKSQLProcessor(const TOAKSQLProcessor&) = delete;
    TOAKSQLProcessor& operator=(const TOAKSQLProcessor&) = delete;

    // A new text forgets what the last run read.
    void SetSQLText(const AnsiString& text);
    const AnsiString& GetSQLText() const { return FSQLText; }
    TOAKSQLParams& GetParams() { return FParams; }

    // Parses the whole text, runs every command and answers the last command's result cursor (set before its first
    // record), or nullptr. Raises 30145 for a text without commands and the commands' own errors.
    // With forCursor the caller reads the result only through the cursor answered.
    TOAKCursor* ExecuteCommands(bool forCursor = false);
    TOAKCursor* ExecuteForCursor() { return ExecuteCommands(true); }
    void ExecSQL() { ExecuteCommands(); }
    void Execute() { ExecuteCommands(); }
    // Builds the command objects of every command of the lexer.
    void ParseCommands(TOAKLexer& lexer);
    int32_t GetCommandCount() const { return static_cast<int32_t>(FCommands.size()); }

    int64_t GetRowsAffected() const { return FRowsAffected; }
    bool GetReadOnly() const { return FReadOnly; }
    bool GetRequestLive() const { return FRequestLive; }
    void SetRequestLive(bool value) { FRequestLive = value; }
    bool GetInMemory() const { return FInMemory; }
    void SetInMemory(bool value) { FInMemory = value; }

private:
    std::unique_ptr<TOAKSQLCommand> MakeCommand(TOAKLexer& lexer);
    // A text of one query whose last run's tree can run again is not read anew: the parameters' new values go into
    // its tokens and the tree runs again. The cursor, or nullptr when the text must be read afresh.
    TOAKCursor* ExecuteAgain();

    TOAKQuery* FQuery;
    bool FReadOnly = false;
    bool FRequestLive = false;
    bool FInMemory = false;
    int64_t FRowsAffected = 0;
    std::unique_ptr<TOAKLexer> FLexer;
    AnsiString FSQLText;
    TOAKSQLParams FParams;
    std::vector<std::unique_ptr<TOAKSQLCommand>> FCommands;
};

// The processor the query component creates; it adds nothing.
class TOAKLocalSQLProcessor : public TOAKSQLProcessor {
public:
    using TOAKSQLProcessor::TOAKSQLProcessor;
};
