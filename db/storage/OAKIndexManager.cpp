/*
 * Turns index definitions into B-tree indexes and keeps both in agreement with the records of one
 * table. The definitions in FIndexDefs last, while FIndexes only holds the trees opened so far,
 * which GetIndex finds by object id or opens from their definition. A record change passes through
 * the key methods, which visit every definition and raise its manager value by one. For a
 * temporary index that value is compared with the record manager's change stamp, and a difference
 * leads RefreshTemporaryIndexes to rebuild it. Whoever builds a tree must copy its root page into
 * the definition, because a later opening has only the definition to go by.
 */
#include "db/storage/OAKIndexManager.h"

#include <algorithm>
#include <atomic>

#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKDatabaseData.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKPage.h"
#include "db/storage/OAKTableData.h"
#include "db/storage/OAKTypes.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/StoredBytes.h"

// Reads records of the table for the B-tree when a truncated key needs the full values.
class TOAKBaseIndexManager::TRecordSource : public TOAKIndexRecordSource {
public:
    explicit TRecordSource(TOAKTableData* tableData) : FTableData(tableData) {}
    int32_t GetRecordBufferSize() const override { return FTableData->GetRecordBufferSize(true); }
    // Fetches one record by its id: grmCurrent asks for that very record and not for a neighbour.
    // False means that there is no record manager or that the record was not found, and the buffer
    // should not be used then.
    bool ReadRecordForIndex(uint32_t session, const TOAKRecordID& id, uint8_t* buffer) override {
        TOAKBaseRecordManager* records = FTableData->GetRecordManager();
        if (records == nullptr) return false;
        TOAKNavigationRequest request;
        request.Direction = grmCurrent;
        request.RecordID = id;
        request.RecordBuffer = buffer;
        records->GetRecord(static_cast<int32_t>(session), request);
        return request.Result == nrFound;
    }
    // Answers -1 while the table has no field manager, as there is no list of fields to count.
    int32_t GetColumnCount() const override {
        return FTableData->GetFieldManager() != nullptr ? FTableData->GetFieldManager()->GetFieldDefs().Count() : -1;
    }

private:
    TOAKTableData* FTableData;
};

namespace {

// Session ids are signed here and unsigned in the B-tree. The cast keeps the bits, so the -2 of a
// missing session becomes 4294967294.
uint32_t SessionOf(int32_t sessionID) { return static_cast<uint32_t>(sessionID); }

// Gives -2 for a missing cursor as well as for a cursor without a session.
// FindOrCreateTemporaryIndex searches with this value and CreateTemporaryIndex stores it, so both
// have to take it from here.
int32_t SessionOfCursor(TOAKCursor* cursor) {
    return cursor != nullptr && cursor->GetSession() != nullptr ? cursor->GetSession()->GetSessionID() : -2;
}

// The longest key that takes carried columns: past it the entries grow more than reading along them gains.
constexpr int32_t kCarryingKeyLimit = 512;

// Distinct over every index manager of the process, so that a manager made anew never repeats an old one's stamp.
uint64_t NewDefinitionsStamp() {
    // Atomic, so that managers stamped at the same time in different threads still get different
    // numbers. The first stamp handed out is 1.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

// The table data must exist already, since its page manager is read at once. That pointer is kept
// as the fallback for GetIndexPageManager.
TOAKBaseIndexManager::TOAKBaseIndexManager(TOAKTableData* tableData, TOAKPageManager* temporaryPageManager)
    : FTableData(tableData),
      FPageManager(tableData->GetPageManager()),
      FTemporaryPageManager(temporaryPageManager),
      FRecordSource(std::make_unique<TRecordSource>(tableData)),
      FDefinitionsStamp(NewDefinitionsStamp()) {}

// Defaulted here and not in the header because unique_ptr can destroy a TRecordSource only where
// that class is complete.
TOAKBaseIndexManager::~TOAKBaseIndexManager() = default;

void TOAKBaseIndexManager::LoadFromStream(TStream& stream) {
    // Renewed before the reading, so that a holder of the old stamp notices the change even when
    // the load stops halfway with an exception.
    FDefinitionsStamp = NewDefinitionsStamp();
    FIndexDefs.LoadFromStream(stream);
}

void TOAKBaseIndexManager::SaveToStream(TStream& stream) const { FIndexDefs.SaveToStream(stream); }

void TOAKBaseIndexManager::SetIndexDefs(const TOAKIndexDefs& defs) {
    FDefinitionsStamp = NewDefinitionsStamp();
    // The open trees were made from the old definitions. Dropping the objects makes GetIndex open
    // each index again from the new list; no pages are freed here.
    FIndexes.clear();
    FIndexDefs.Assign(defs);
}

TOAKPageManager* TOAKBaseIndexManager::GetIndexPageManager(const TOAKIndexDef& def) const {
    // Only a temporary index goes to the temporary page manager, and only if there is one;
    // otherwise it shares the table's pages.
    if (def.GetTemporary() && FTemporaryPageManager != nullptr) return FTemporaryPageManager;
    // The table is asked anew each time, and the pointer kept since construction serves only while
    // the table has none.
    return FTableData->GetPageManager() != nullptr ? FTableData->GetPageManager() : FPageManager;
}

namespace {

// The attribute list as given, or one empty entry per field when none is given.
const TStrings* AttributesOrEmpty(const TStrings* given, const TStrings& names, TStringList& empty) {
    // The answer may point to the caller's own empty list, which therefore has to outlive every
    // use of the result.
    if (given != nullptr) return given;
    for (int i = 0; i < names.GetCount(); ++i) empty.Add(AnsiString());
    return &empty;
}

}  // namespace

bool TOAKBaseIndexManager::IndexExistsForFields(const TStrings& names, const TStrings* descending,
                                                const TStrings* caseInsensitive, int32_t sessionID) const {
    // Two lists are needed although both end up blank: each call appends one entry per name, so a
    // shared list would hold four entries for two names and no longer match them.
    TStringList noDescending, noCase;
    return FIndexDefs.IndexExistsForColumns(&FTableData->GetFieldManager()->GetFieldDefs(), &names,
                                            AttributesOrEmpty(descending, names, noDescending),
                                            AttributesOrEmpty(caseInsensitive, names, noCase), sessionID);
}

int32_t TOAKBaseIndexManager::FindIndexForFields(const TStrings& names, const TStrings* descending,
                                                 const TStrings* caseInsensitive, int32_t sessionID) const {
    TStringList noDescending, noCase;
    return FIndexDefs.FindIndexForColumns(&FTableData->GetFieldManager()->GetFieldDefs(), &names,
                                          AttributesOrEmpty(descending, names, noDescending),
                                          AttributesOrEmpty(caseInsensitive, names, noCase), sessionID);
}

// Fills in a definition marked temporary, neither unique nor primary, and bound to the cursor's
// session, then hands it to AddIndex, which copies, numbers and builds it. An unknown or BLOB
// column raises an exception, and no definition remains.
int32_t TOAKBaseIndexManager::CreateTemporaryIndex(TOAKCursor* cursor, const TStrings& names,
                                                   const TStrings* descending, const TStrings* caseInsensitive) {
    TOAKIndexDef def;
    // The predicate answers true for a name that no definition bears yet, which keeps names
    // distinct within this table.
    def.SetName(
        MakeUniqueName("TEMPORARY_INDEX_", [this](const AnsiString& name) { return FIndexDefs.IndexOf(name) < 0; }));
    def.SetTemporary(true);
    def.SetUnique(false);
    def.SetPrimary(false);
    TStringList noDescending, noCase;
    // Attribute lists shorter than the names are filled up with empty entries, so that all three
    // lists run in parallel. Three names with a single descending entry give that entry followed
    // by two empty ones.
    for (int i = 0; i < names.GetCount(); ++i) {
        noDescending.Add(descending != nullptr && i < descending->GetCount() ? (*descending)[i] : AnsiString());
        noCase.Add(caseInsensitive != nullptr && i < caseInsensitive->GetCount() ? (*caseInsensitive)[i]
                                                                                 : AnsiString());
    }
    def.SetColumns(names, noDescending, noCase);
    def.SetSessionID(SessionOfCursor(cursor));
    TOAKBaseRecordManager* records = FTableData->GetRecordManager();
    // This is the value RefreshTemporaryIndexes compares, so the new index counts as current until
    // the record manager's stamp and this one part.
    def.SetManagerValue(records != nullptr ? records->GetChangeStamp() : 0);
    // A sort read along all of it carries the columns the cursor shows in its keys, so that reading takes the rows
    // from them, while its entries are still sorted all at once.
    std::vector<int32_t> carried;
    if (cursor != nullptr && cursor->GetSortCarriesShown()) {
        TOAKFieldDefs& shown = cursor->GetVisibleFieldDefs();
        // The cursor may show its columns in another order than the record holds them, so the
        // record's own column numbers are collected.
        for (int32_t i = 0; i < shown.Count(); ++i) carried.push_back(shown.GetItem(i)->GetRecordColumnNo());
    }
    def.SetCarriedFields(std::move(carried));
    // A trial index with the carried columns is made only to ask whether the present number of
    // records would still be gathered at once. If not, the list is emptied and the index is built
    // with its plain key. The trial object is thrown away without a tree ever being created for
    // it.
    if (records != nullptr && !MakeIndex(def, true)->GathersAtOnce(records->GetRecordCount())) def.SetCarriedFields({});
    return AddIndex(cursor, def);
}

int32_t TOAKBaseIndexManager::FindOrCreateTemporaryIndex(TOAKCursor* cursor, const TStrings& names, bool& created,
                                                         const TStrings* descending, const TStrings* caseInsensitive) {
    created = false;
    // The search runs under the cursor's session, the same one a new index would be stored with.
    // The created flag tells the caller whether the index came from this call or was there before.
    const int32_t id = FindIndexForFields(names, descending, caseInsensitive, SessionOfCursor(cursor));
    if (id != -1) return id;
    created = true;
    return CreateTemporaryIndex(cursor, names, descending, caseInsensitive);
}

int32_t TOAKBaseIndexManager::AddIndex(TOAKCursor* cursor, const TOAKIndexDef& def) {
    FDefinitionsStamp = NewDefinitionsStamp();
    TOAKIndexDef* added = FIndexDefs.Add();
    // The caller's definition is copied and stays as it was: the object id and the root page are
    // set in the copy only.
    added->Assign(def);
    added->SetObjectID(FTableData->GetDatabaseData()->GetNextObjectID());
    const int32_t id = added->GetObjectID();
    // A failed build must not leave a definition without a tree behind, since every later record
    // change would try to open it. The entry is looked up again by id, removed, and the exception
    // passed on.
    try {
        BuildIndex(cursor, *added);
    } catch (...) {
        const int32_t i = FIndexDefs.IndexOfObjectID(id);
        if (i >= 0) FIndexDefs.Delete(i);
        throw;
    }
    return id;
}

// Builds the trees one after another in the order of the definitions. An exception ends the loop,
// with the earlier indexes built and the later ones not.
void TOAKBaseIndexManager::CreateAllIndexes(TOAKCursor* cursor) {
    for (int32_t i = 0; i < FIndexDefs.Count(); ++i) BuildIndex(cursor, *FIndexDefs.GetItem(i));
}

namespace {

// Shared by CheckIndexOrdersValues and MakeIndex, so that both refuse a BLOB column with the same
// code and text.
[[noreturn]] void RaiseBlobIndexed(const AnsiString& name) {
    throw EOAKException(20295,
                        "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, "
                        "please use CAST(blob_field, string) function to convert BLOB field to a string "
                        "expression before indexing.",
                        {StoredBytesText(name)});
}

}  // namespace

void CheckIndexOrdersValues(const TOAKIndexDef& def, const TOAKFieldDefs& fields, int32_t columns) {
    // For an index of three columns, -1 checks all three, 2 checks the first two, 5 is cut down to
    // three and 0 checks none.
    const int32_t count = columns < 0 ? def.GetColumnCount() : std::min(columns, def.GetColumnCount());
    for (int32_t c = 0; c < count; ++c) {
        const TOAKFieldDef* field = fields.GetFieldDefByName(def.GetColumn(c).GetName());
        // A column whose field does not exist passes here without an error; MakeIndex is the one
        // to raise 30331 for it.
        if (field != nullptr && IsBlobBaseType(field->GetBaseType())) RaiseBlobIndexed(def.GetColumn(c).GetName());
    }
}

// Resolves each column name to the field's number, offset, type and size, so that the tree can
// take keys straight from a record buffer without looking up names. The id, unique and primary
// marks are copied from the definition. The caller still has to create or open the tree.
std::unique_ptr<TOAKBTreeRecordIndex> TOAKBaseIndexManager::MakeIndex(const TOAKIndexDef& def, bool building) {
    auto index = std::make_unique<TOAKBTreeRecordIndex>(GetIndexPageManager(def), FRecordSource.get(), this);
    const TOAKFieldDefs& fields = FTableData->GetFieldManager()->GetFieldDefs();
    for (int32_t c = 0; c < def.GetColumnCount(); ++c) {
        const TOAKIndexColumn& column = def.GetColumn(c);
        const int32_t fieldNo = fields.IndexOf(column.GetName());
        if (fieldNo < 0) throw EOAKException(30331, "Field '%s' not found", {StoredBytesText(column.GetName())});
        const TOAKFieldDef* field = fields.GetItem(fieldNo);
        if (building && IsBlobBaseType(field->GetBaseType())) RaiseBlobIndexed(column.GetName());
        TOAKKeyColumnInfo info;
        info.RecordOffset = field->GetBufferOffset();
        info.FieldNo = fieldNo;
        info.BaseType = field->GetBaseType();
        info.ValueSize = field->GetValueSize();
        info.IndexedLength = column.GetIndexedLength();
        info.Descending = column.GetDescending();
        info.CaseInsensitive = column.GetCaseInsensitive();
        index->GetKeyRef().AddColumn(info);
    }
    // Carried columns come after all key columns are in place, because AddCarriedColumns asks the
    // key what it holds already and how long it is.
    if (def.GetTemporary()) AddCarriedColumns(*index, def.GetCarriedFields());
    index->SetIndexID(def.GetObjectID());
    index->SetUnique(def.GetUnique());
    index->SetPrimary(def.GetPrimary());
    return index;
}

void TOAKBaseIndexManager::AddCarriedColumns(TOAKBTreeRecordIndex& index, const std::vector<int32_t>& fieldNos) const {
    TOAKRecordKeyRef& keyRef = index.GetKeyRef();
    const TOAKFieldDefs& fields = FTableData->GetFieldManager()->GetFieldDefs();
    // A column that would make the key too long is passed over and the loop goes on, so a narrower
    // one behind it may still fit. With a key of 500 bytes, a value of 11 bytes gives 500 + 11 + 1
    // = 512 and is taken, while one of 12 gives 513 and is not.
    for (const int32_t fieldNo : fieldNos) {
        if (fieldNo < 0 || fieldNo >= fields.Count() || keyRef.HoldsWhole(fieldNo)) continue;
        const TOAKFieldDef* field = fields.GetItem(fieldNo);
        const uint8_t type = field->GetBaseType();
        // BLOB columns hold a reference to their data, which is read apart.
        if (type == bftUnknown || IsBlobBaseType(type) ||
            keyRef.GetKeySize() + field->GetValueSize() + 1 > kCarryingKeyLimit)
            continue;
        // Only place, type and size are filled in. Direction, case and indexed length are settings
        // of the columns an index is defined on, and a carried one is there to be read.
        TOAKKeyColumnInfo info;
        info.RecordOffset = field->GetBufferOffset();
        info.FieldNo = fieldNo;
        info.BaseType = type;
        info.ValueSize = field->GetValueSize();
        keyRef.AddCarriedColumn(info);
    }
}

// Closes an open tree of the same id first, so that GetIndex cannot go on answering with the old
// one. The new object is not kept open either: it ends with this method, and the next GetIndex
// opens the index from its definition.
void TOAKBaseIndexManager::BuildIndex(TOAKCursor* cursor, TOAKIndexDef& def) {
    CloseIndex(def.GetObjectID());
    std::unique_ptr<TOAKBTreeRecordIndex> index = MakeIndex(def, true);
    index->CreateIndex(cursor, def);
    // Without this copy the definition would still name the root of the earlier tree, or none.
    def.SetRootPage(index->GetIndexDef().GetRootPage());
}

// Looks only among the open trees and answers null for the others. The pointer survives further
// openings, as the vector holds the trees through unique_ptr, but it ends with CloseIndex or
// SetIndexDefs.
TOAKBTreeRecordIndex* TOAKBaseIndexManager::FindOpenIndex(int32_t objectID) const {
    for (const auto& index : FIndexes)
        if (index->GetIndexID() == objectID) return index.get();
    return nullptr;
}

// Does not answer null: an id without a definition raises 20018 in OpenIndex.
TOAKBTreeRecordIndex* TOAKBaseIndexManager::GetIndex(int32_t objectID) {
    TOAKBTreeRecordIndex* index = FindOpenIndex(objectID);
    return index != nullptr ? index : OpenIndex(objectID);
}

TOAKBTreeRecordIndex* TOAKBaseIndexManager::OpenIndex(int32_t objectID) {
    TOAKIndexDef* def = FIndexDefs.GetIndexDefByObjectID(objectID);
    if (def == nullptr) throw EOAKException(20018, "Index not found");
    // An index a file already holds opens whatever its columns, so that its table stays readable and writable.
    std::unique_ptr<TOAKBTreeRecordIndex> index = MakeIndex(*def, false);
    index->OpenIndex(*def);
    // Stored only once the opening has succeeded, so that a failed one leaves no half-open tree
    // for FindOpenIndex to find.
    FIndexes.push_back(std::move(index));
    return FIndexes.back().get();
}

// Destroys the open object and with it every pointer to it that GetIndex gave out. The definition
// stays, and an id that is not open is ignored.
void TOAKBaseIndexManager::CloseIndex(int32_t objectID) {
    auto it = std::find_if(FIndexes.begin(), FIndexes.end(),
                           [objectID](const auto& index) { return index->GetIndexID() == objectID; });
    if (it != FIndexes.end()) FIndexes.erase(it);
}

void TOAKBaseIndexManager::DeleteIndex(int32_t sessionID, int32_t objectID) {
    FDefinitionsStamp = NewDefinitionsStamp();
    // The tree has to be opened before its definition goes, because dropping its pages needs the
    // open tree and opening needs the definition. An unknown id ends here with 20018.
    TOAKBTreeRecordIndex* index = GetIndex(objectID);
    index->DropIndex(SessionOf(sessionID));
    CloseIndex(objectID);
    const int32_t i = FIndexDefs.IndexOfObjectID(objectID);
    if (i >= 0) FIndexDefs.Delete(i);
}

void TOAKBaseIndexManager::EmptyIndex(int32_t sessionID, int32_t objectID) {
    GetIndex(objectID)->EmptyIndex(SessionOf(sessionID));
    // The emptied tree is not kept open, so the next use starts again from the definition.
    CloseIndex(objectID);
}

void TOAKBaseIndexManager::EmptyAllIndexes(int32_t sessionID) {
    for (int32_t i = 0; i < FIndexDefs.Count(); ++i) EmptyIndex(sessionID, FIndexDefs.GetItem(i)->GetObjectID());
}

// Moves along an index from the record the caller stands on. That record may have been deleted
// meanwhile, so its existence is settled first, and the tree is then asked in one of two ways. The
// cache may be null, which merely costs the extra probe.
void TOAKBaseIndexManager::NavigateByIndex(int32_t sessionID, TOAKNavigationRequest& navigation,
                                           TOAKIndexPositionCache* cache) {
    TOAKBaseRecordManager* records = FTableData->GetRecordManager();
    const uint64_t generation = records->GetGeneration();
    // A record found in this index under the same generation is still there.
    const bool known = cache != nullptr && cache->IndexID == navigation.IndexID && cache->Generation == generation &&
                       cache->RecordID == navigation.RecordID;
    bool lost = false;
    // At either end there is no current record to look for, and a known position needs no second
    // look, so both skip the read.
    if (navigation.AtBOF == 0 && navigation.AtEOF == 0 && !known) {
        TOAKNavigationRequest probe;
        probe.Direction = grmCurrent;
        probe.RecordID = navigation.RecordID;
        records->GetRecord(sessionID, probe);
        // Only a plain "not found" counts as lost; with other results the normal path is taken.
        lost = probe.Result == nrNotFound;
    }
    TOAKBTreeRecordIndex* index = GetIndex(navigation.IndexID);
    if (lost)
        index->GetRecordAfterLoss(SessionOf(sessionID), navigation, generation, cache);
    else
        index->GetRecord(SessionOf(sessionID), navigation, generation, cache);
}

// Refuses before touching the tree when the move is not a step, when the caller stands before the
// first or behind the last record, or when the cache belongs to another index.
bool TOAKBaseIndexManager::StepOnLeaf(int32_t sessionID, TOAKNavigationRequest& navigation,
                                      TOAKIndexPositionCache& cache) {
    if (navigation.Direction == grmCurrent || navigation.AtBOF != 0 || navigation.AtEOF != 0 ||
        cache.IndexID != navigation.IndexID)
        return false;
    return GetIndex(navigation.IndexID)
        ->StepOnLeaf(SessionOf(sessionID), navigation, FTableData->GetRecordManager()->GetGeneration(), cache);
}

int32_t TOAKBaseIndexManager::StepsOnLeaf(int32_t sessionID, int32_t indexID, uint8_t direction,
                                          const TOAKRecordID& from, const std::vector<int32_t>& readColumns,
                                          TOAKIndexPositionCache& cache, int32_t count, const uint8_t* model,
                                          uint8_t* records, size_t recordSize, TOAKRecordID* ids) {
    // The same refusals as in StepOnLeaf, without the tests for the two ends, since the steps
    // start from a given record id.
    if (direction == grmCurrent || cache.IndexID != indexID) return 0;
    return GetIndex(indexID)->StepsOnLeaf(SessionOf(sessionID), direction, from, readColumns,
                                          FTableData->GetRecordManager()->GetGeneration(), cache, count, model, records,
                                          recordSize, ids);
}

void TOAKBaseIndexManager::InsertRecordKeys(int32_t sessionID, const uint8_t* record, const TOAKRecordID& id) {
    for (int32_t i = 0; i < FIndexDefs.Count(); ++i) {
        TOAKIndexDef* def = FIndexDefs.GetItem(i);
        GetIndex(def->GetObjectID())->InsertKey(SessionOf(sessionID), record, id);
        // One insert counts as one change. If value and change stamp both stood at 41 and both
        // move to 42, RefreshTemporaryIndexes finds them equal and skips the rebuild.
        def->SetManagerValue(def->GetManagerValue() + 1);
    }
}

void TOAKBaseIndexManager::UpdateRecordKeys(int32_t sessionID, const uint8_t* oldRecord, const uint8_t* record,
                                            const TOAKRecordID& id, bool removeOld) {
    for (int32_t i = 0; i < FIndexDefs.Count(); ++i) {
        TOAKIndexDef* def = FIndexDefs.GetItem(i);
        GetIndex(def->GetObjectID())->UpdateKey(SessionOf(sessionID), oldRecord, record, id, removeOld);
        // Counted in the insert phase only, so that an update made of two calls counts once: from
        // 7 the delete phase leaves 7 and the insert phase makes 8.
        if (!removeOld) def->SetManagerValue(def->GetManagerValue() + 1);
    }
}

// Stops at the first index that tells the records apart; only after all indexes agree is the
// answer false. Indexes not yet open are opened for it.
bool TOAKBaseIndexManager::KeysDiffer(const uint8_t* oldRecord, const uint8_t* record) {
    const int32_t count = FIndexDefs.Count();
    for (int32_t i = 0; i < count; ++i)
        if (!GetIndex(FIndexDefs.GetItem(i)->GetObjectID())->GetKeyRef().SameData(oldRecord, record)) return true;
    return false;
}

// Called in place of the two phases of UpdateRecordKeys when KeysDiffer is false. Without the
// count a temporary index would seem out of date and be rebuilt although its entries are right.
void TOAKBaseIndexManager::CountKeyUpdates() {
    const int32_t count = FIndexDefs.Count();
    for (int32_t i = 0; i < count; ++i) {
        TOAKIndexDef* def = FIndexDefs.GetItem(i);
        def->SetManagerValue(def->GetManagerValue() + 1);
    }
}

// The stored values are needed because the key to remove is made from them, while the id tells
// apart records with equal keys.
void TOAKBaseIndexManager::DeleteRecordKeys(int32_t sessionID, const TOAKRecordID& id, const uint8_t* storedRecord) {
    for (int32_t i = 0; i < FIndexDefs.Count(); ++i) {
        TOAKIndexDef* def = FIndexDefs.GetItem(i);
        GetIndex(def->GetObjectID())->DeleteKey(SessionOf(sessionID), storedRecord, id);
        def->SetManagerValue(def->GetManagerValue() + 1);
    }
}

// Rebuilds the temporary indexes whose manager value differs from the record manager's change
// stamp. Permanent indexes are passed over, as they rely on the key methods alone. A call that
// arrives during a rebuild returns at once with rebuilt false.
void TOAKBaseIndexManager::RefreshTemporaryIndexes(TOAKCursor* cursor, bool& rebuilt) {
    rebuilt = false;
    if (FBusy) return;
    TOAKBaseRecordManager* records = FTableData->GetRecordManager();
    if (records == nullptr) return;
    for (int32_t i = 0; i < FIndexDefs.Count(); ++i) {
        TOAKIndexDef* def = FIndexDefs.GetItem(i);
        if (!def->GetTemporary() || def->GetManagerValue() == records->GetChangeStamp()) continue;
        FBusy = true;
        try {
            TOAKBTreeRecordIndex* index = GetIndex(def->GetObjectID());
            index->RebuildIndex(cursor);
            def->SetRootPage(index->GetIndexDef().GetRootPage());
        } catch (...) {
            // The flag has to be cleared on this path too, or every later refresh would return
            // without doing anything. The manager value keeps its old number, so the next call
            // tries the index again.
            FBusy = false;
            throw;
        }
        FBusy = false;
        // Set to the full stamp and not raised by one, since the rebuild has caught up with all
        // changes at once.
        def->SetManagerValue(records->GetChangeStamp());
        rebuilt = true;
    }
}

void TOAKBaseIndexManager::RenameFieldInIndexes(const AnsiString& oldName, const AnsiString& newName) {
    FDefinitionsStamp = NewDefinitionsStamp();
    // Names are compared without regard to case. Open trees need no change, because MakeIndex has
    // turned names into numbers and offsets, but an index opened later looks up its columns by
    // name and would fail with 30331 under the old one.
    const AnsiString wanted = LowerCase(oldName);
    for (int32_t i = 0; i < FIndexDefs.Count(); ++i) {
        TOAKIndexDef* def = FIndexDefs.GetItem(i);
        for (int32_t c = 0; c < def->GetColumnCount(); ++c)
            if (LowerCase(def->GetColumn(c).GetName()) == wanted) def->GetColumn(c).SetName(newName);
    }
}
