// The constraint manager of a table: owns the constraint definitions (PRIMARY KEY, UNIQUE, NOT NULL, CHECK),
// resolves them against the columns and indexes, names unnamed ones and checks records against them.
#pragma once

#include <cstdint>

#include "db/storage/OAKDefinitions.h"

class TOAKTableData;
class TOAKBaseSession;
class TStream;
struct TOAKRecordID;

class TOAKBaseConstraintManager {
public:
    explicit TOAKBaseConstraintManager(TOAKTableData* tableData);
    virtual ~TOAKBaseConstraintManager() = default;
    TOAKBaseConstraintManager(const TOAKBaseConstraintManager&) = delete;
    TOAKBaseConstraintManager& operator=(const TOAKBaseConstraintManager&) = delete;

    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void ResolveConstraint(TOAKConstraintDef& def);
    void ResolveAllConstraints();
    void NameUnnamedConstraints();
    void AddConstraintForIndex(const TOAKIndexDef& indexDef);
    void RemoveConstraintForIndex(int32_t indexObjectID);
    // True when the record satisfies every constraint; the first violation raises when raiseErrors is set.
    bool CheckConstraints(TOAKBaseSession* session, const uint8_t* buffer, bool raiseErrors,
                          const TOAKRecordID& recordID, bool isInsert, const uint8_t* oldBuffer);

    TOAKConstraintDefs& GetConstraintDefs() { return FConstraintDefs; }

private:
    TOAKConstraintDefs FConstraintDefs;
    TOAKTableData* FTableData;
};
