// TOAKTableReference: one item of a FROM list as a small tree: a base table (possibly of another database file or
// the in-memory database), a sub-select, or a join of two references with its type, NATURAL flag, USING columns
// and ON condition. Commands build it with TOAKSQLCommand::ParseTableReference.
//
// Ownership: a reference owns its left and right references, its ON condition and its sub-select.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/SysTypes.h"

class TOAKExpression;
class TOAKSQLCommand;

enum TOAKTableReferenceKind : uint8_t { trkBaseTable = 0, trkJoin = 1, trkSubSelect = 2 };
enum TOAKJoinType : uint8_t { jtCross = 0, jtInner = 1, jtLeft = 2, jtRight = 3, jtFull = 4 };

class TOAKTableReference {
public:
    TOAKTableReference();
    ~TOAKTableReference();
    TOAKTableReference(const TOAKTableReference&) = delete;
    TOAKTableReference& operator=(const TOAKTableReference&) = delete;

    // Moves this reference's contents into a new reference and answers it; this one is left empty.
    std::unique_ptr<TOAKTableReference> TakeContents();

    TOAKTableReferenceKind Kind = trkBaseTable;
    AnsiString DatabaseFileName;
    AnsiString TableName;
    AnsiString Alias;
    AnsiString Password;
    bool InMemory = false;
    bool Natural = false;
    TOAKJoinType JoinType = jtInner;
    std::unique_ptr<TOAKTableReference> Left;
    std::unique_ptr<TOAKTableReference> Right;
    std::vector<AnsiString> UsingColumns;
    std::unique_ptr<TOAKExpression> OnCondition;
    std::unique_ptr<TOAKSQLCommand> SubSelect;
};
