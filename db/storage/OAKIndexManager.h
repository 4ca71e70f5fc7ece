// The index manager of a table: owns the index definitions, opens B-tree record indexes on demand, keeps every
// index in step with record inserts, updates and deletes, and builds temporary indexes. It takes no lock: the
// table data calls it under the database lock. The busy flag keeps a temporary index rebuild from re-entering.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKDefinitions.h"

class TOAKTableData;
class TOAKCursor;
class TOAKPageManager;
class TStream;
class TStrings;

// 20295 "Cannot index BLOB field" for the first BLOB column among the index's first `columns` columns (all of them
// when negative): a key holds only where such a value is stored, so it neither orders nor matches the values. An
// index a file already holds may have one; no new index is built over one, and none orders a table's rows.
void CheckIndexOrdersValues(const TOAKIndexDef& def, const TOAKFieldDefs& fields, int32_t columns = -1);

class TOAKBaseIndexManager {
public:
    TOAKBaseIndexManager(TOAKTableData* tableData, TOAKPageManager* temporaryPageManager);
    virtual ~TOAKBaseIndexManager();
    TOAKBaseIndexManager(const TOAKBaseIndexManager&) = delete;
    TOAKBaseIndexManager& operator=(const TOAKBaseIndexManager&) = delete;

    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream) const;
    virtual void SetIndexDefs(const TOAKIndexDefs& defs);

    TOAKPageManager* GetIndexPageManager(const TOAKIndexDef& def) const;
    bool IndexExistsForFields(const TStrings& names, const TStrings* descending, const TStrings* caseInsensitive,
                              int32_t sessionID) const;
    // The object id of an index that serves the fields, or -1.
    int32_t FindIndexForFields(const TStrings& names, const TStrings* descending, const TStrings* caseInsensitive,
                               int32_t sessionID) const;
    int32_t CreateTemporaryIndex(TOAKCursor* cursor, const TStrings& names, const TStrings* descending,
                                 const TStrings* caseInsensitive);
    int32_t FindOrCreateTemporaryIndex(TOAKCursor* cursor, const TStrings& names, bool& created,
                                       const TStrings* descending, const TStrings* caseInsensitive);
    // Numbers the definition, adds a copy and builds the index over the existing records; answers the id.
    int32_t AddIndex(TOAKCursor* cursor, const TOAKIndexDef& def);
    void CreateAllIndexes(TOAKCursor* cursor);
    TOAKBTreeRecordIndex* FindOpenIndex(int32_t objectID) const;
    TOAKBTreeRecordIndex* GetIndex(int32_t objectID);
    // 20018 "Index not found" when no definition has the id.
    TOAKBTreeRecordIndex* OpenIndex(int32_t objectID);
    void CloseIndex(int32_t objectID);
    void DeleteIndex(int32_t sessionID, int32_t objectID);
    void EmptyIndex(int32_t sessionID, int32_t objectID);
    void EmptyAllIndexes(int32_t sessionID);
    void NavigateByIndex(int32_t sessionID, TOAKNavigationRequest& navigation, TOAKIndexPositionCache* cache);
    // A next or prior step from the cache's position to the neighbouring entry of the same leaf, taken in place
    // (TOAKBTreeRecordIndex::StepOnLeaf); false, nothing changed, where it needs NavigateByIndex.
    bool StepOnLeaf(int32_t sessionID, TOAKNavigationRequest& navigation, TOAKIndexPositionCache& cache);
    // Whether the index is open and its keys hold the columns (TOAKBTreeRecordIndex::KeysHold).
    bool KeysHold(int32_t indexID, const std::vector<int32_t>& readColumns) {
        TOAKBTreeRecordIndex* index = FindOpenIndex(indexID);
        return index != nullptr && index->KeysHold(readColumns);
    }
    // Several such steps from the record from, filling records one after another
    // (TOAKBTreeRecordIndex::StepsOnLeaf); the number taken, 0 where NavigateByIndex is needed.
    int32_t StepsOnLeaf(int32_t sessionID, int32_t indexID, uint8_t direction, const TOAKRecordID& from,
                        const std::vector<int32_t>& readColumns, TOAKIndexPositionCache& cache, int32_t count,
                        const uint8_t* model, uint8_t* records, size_t recordSize, TOAKRecordID* ids);
    void InsertRecordKeys(int32_t sessionID, const uint8_t* record, const TOAKRecordID& id);
    // One phase of an update: removeOld deletes the old keys, else the new keys are inserted.
    void UpdateRecordKeys(int32_t sessionID, const uint8_t* oldRecord, const uint8_t* record, const TOAKRecordID& id,
                          bool removeOld);
    // storedRecord: the record's values as stored, read by the caller.
    void DeleteRecordKeys(int32_t sessionID, const TOAKRecordID& id, const uint8_t* storedRecord);
    // Whether some index keys the two records apart (UpdateKey changes an entry only then); when none does, an
    // update may leave the entries alone and only count its change (CountKeyUpdates).
    bool KeysDiffer(const uint8_t* oldRecord, const uint8_t* record);
    void CountKeyUpdates();
    void RefreshTemporaryIndexes(TOAKCursor* cursor, bool& rebuilt);
    void RenameFieldInIndexes(const AnsiString& oldName, const AnsiString& newName);
    void BuildIndex(TOAKCursor* cursor, TOAKIndexDef& def);

    TOAKIndexDefs& GetIndexDefs() { return FIndexDefs; }
    TOAKTableData* GetTableData() const { return FTableData; }
    // Renewed whenever an index definition comes, goes or changes.
    uint64_t GetDefinitionsStamp() const { return FDefinitionsStamp; }

private:
    class TRecordSource;
    // The index of the definition, its tree not yet made or opened. building: it is to be built anew, and 20295
    // refuses a BLOB column; an index opened from a file is taken as it is.
    std::unique_ptr<TOAKBTreeRecordIndex> MakeIndex(const TOAKIndexDef& def, bool building);
    // Appends to a temporary index's key the columns fieldNos its key does not hold whole already (BLOBs aside),
    // while they fit its length limit.
    void AddCarriedColumns(TOAKBTreeRecordIndex& index, const std::vector<int32_t>& fieldNos) const;

    TOAKTableData* FTableData;
    TOAKIndexDefs FIndexDefs;
    std::vector<std::unique_ptr<TOAKBTreeRecordIndex>> FIndexes;
    TOAKPageManager* FPageManager;
    TOAKPageManager* FTemporaryPageManager;
    std::unique_ptr<TRecordSource> FRecordSource;
    uint64_t FDefinitionsStamp;
    bool FBusy = false;
};
