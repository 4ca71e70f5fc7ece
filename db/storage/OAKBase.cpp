/*
 * Carries out the parts of a cursor and a session that do not depend on how a table is stored.
 * UpdateBufferSizes derives the buffer layout from the column definitions, and allocation,
 * clearing and position handling build on those sizes, so it has to run before a buffer is
 * allocated. Field access maps a field number to a table column, then works on the null bit and
 * the value bytes. Setters for range, index and filter discard the search plan and the records
 * read ahead, since both were made under the former settings. Reading, posting and deleting go
 * through virtual calls to the implementing cursor.
 */
#include "db/storage/OAKBase.h"

#include <atomic>
#include <cstring>
#include <optional>

#include "db/sql/OAKExpression.h"
#include "db/storage/OAKBTree.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKRecordBatch.h"
#include "db/storage/OAKSearchPlan.h"
#include "db/storage/OAKTypes.h"
#include "platform/os/Collation.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Strings.h"

// The page number takes bytes 0 to 3 and the record number bytes 4 and 5, low byte first: page 1,
// record 2 gives 01 00 00 00 02 00. The target needs room for 6 bytes.
void TOAKRecordID::Store(uint8_t* bytes) const {
    StoreLE(bytes, PageNo);
    StoreLE(bytes + 4, RecordNo);
}

TOAKRecordID TOAKRecordID::Load(const uint8_t* bytes) {
    TOAKRecordID id;
    // The width read follows the field's own type, so Load stays in step with Store, which takes
    // its width from the same field.
    id.PageNo = LoadLE<decltype(id.PageNo)>(bytes);
    id.RecordNo = LoadLE<decltype(id.RecordNo)>(bytes + 4);
    return id;
}

// ---- TOAKCursor ----

namespace {

// The counter is shared by the whole process and atomic, so cursors on different threads draw
// different numbers. The first number handed out is 1.
uint64_t NewDefinitionsVersion() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

TOAKCursor::TOAKCursor() : FDefinitionsVersion(NewDefinitionsVersion()) {}

void TOAKCursor::DefinitionsChanged() { FDefinitionsVersion = NewDefinitionsVersion(); }

// Defined here because the header only forward-declares the types its unique_ptr members hold, and
// deleting them needs the complete types.
TOAKCursor::~TOAKCursor() = default;

void TOAKCursor::RenameField(const AnsiString& oldName, const AnsiString& newName) {
    TOAKFieldDef* field = FFieldDefs.GetFieldDefByName(oldName);
    if (field == nullptr) throw EOAKException(30345, "Field '%s' not found", {oldName});
    // Both checks come before the change, so a failed rename leaves the definitions as they were.
    // Passing the field's present name as the new one also ends here, as the lookup finds the
    // field itself.
    if (FFieldDefs.GetFieldDefByName(newName) != nullptr)
        throw EOAKException(30346, "Cannot rename field '%s'. Field '%s' already exists", {oldName, newName});
    field->SetName(newName);
    DefinitionsChanged();
}

TOAKIndexDefs* TOAKCursor::GetIndexDefs() { return &FIndexDefs; }

void TOAKCursor::FreeRecordBuffer(uint8_t*& buffer) { OAKMemoryManager().FreeBlock(buffer); }

void TOAKCursor::PostEditedRecord(uint8_t* former) {
    // The scope puts the former FOldRecord back even when PostRecord throws, so the cursor does
    // not keep a pointer to the caller's buffer.
    const TOldRecordScope old(*this, former);
    PostRecord(false);
}

void TOAKCursor::DeleteRecordAt(const TOAKRecordID& id) {
    FPosition = id;
    // The end flags may be left from earlier navigation; they are cleared because the cursor is
    // now placed on a record.
    FBOF = false;
    FEOF = false;
    // Mode 0 reads the record at the position just set. If it cannot be found, the caller learns
    // it from the result code and DeleteRecord is not called.
    if (GetRecord(0) != nrFound) {
        FLastResult = crDeleteDeleted;
        return;
    }
    DeleteRecord();
}

// With 10 columns whose values take 40 bytes, the null flags take 2 bytes and the column data ends
// at 42. The dataset buffer is then 48 bytes, with the record id, and the record buffer 49, with
// the state byte. Buffers allocated before a change of the columns do not fit the new sizes.
void TOAKCursor::UpdateBufferSizes() {
    FFieldDefs.CalculateOffsets();
    FFirstColumnOffset = FFieldDefs.GetNullFlagsSize();
    FColumnDataEnd = FFieldDefs.GetRecordBufferSize();
    FRecordBufferSize = FColumnDataEnd + 7;
    FComparisonSize = FRecordBufferSize;
    FDataSetBufferSize = FColumnDataEnd + 6;
}

const TOAKFieldDef* TOAKCursor::ColumnOf(int32_t fieldNo, bool wholeRecord, int32_t& recordColumnNo) const {
    if (wholeRecord) {
        if (fieldNo < 0 || fieldNo >= FFieldDefs.Count()) return nullptr;
        recordColumnNo = fieldNo;
    } else {
        if (fieldNo < 0 || fieldNo >= FVisibleFieldDefs.Count()) return nullptr;
        recordColumnNo = FVisibleFieldDefs.GetItem(fieldNo)->GetRecordColumnNo();
        // The visible column's stored number is checked as well, because it indexes another list
        // than the one fieldNo was checked against.
        if (recordColumnNo < 0 || recordColumnNo >= FFieldDefs.Count()) return nullptr;
    }
    return FFieldDefs.GetItem(recordColumnNo);
}

void TOAKCursor::GetFieldValue(TOAKVariant& value, int32_t fieldNo, bool wholeRecord) const {
    int32_t column = 0;
    const TOAKFieldDef* field = ColumnOf(fieldNo, wholeRecord, column);
    if (field == nullptr)
        throw EOAKException(wholeRecord ? 20191 : 10317, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, wholeRecord ? FFieldDefs.Count() : FVisibleFieldDefs.Count()});
    // Without a current record every valid column reads as null, and the value still gets the
    // column's type.
    if (FCurrentRecord == nullptr || GetBit(column, FCurrentRecord)) {
        value.Clear(field->GetBaseType());
        return;
    }
    value.SetData(FCurrentRecord + field->GetBufferOffset(), field->GetValueSize(), false, field->GetBaseType());
}

void TOAKCursor::SetFieldValue(const TOAKVariant& value, int32_t fieldNo, uint8_t* buffer, bool wholeRecord) const {
    int32_t column = 0;
    const TOAKFieldDef* field = ColumnOf(fieldNo, wholeRecord, column);
    if (field == nullptr)
        throw EOAKException(wholeRecord ? 20192 : 20193, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, wholeRecord ? FFieldDefs.Count() : FVisibleFieldDefs.Count()});
    if (buffer == nullptr) throw EOAKException(20192, SOAKNilPointer);
    if (value.IsNull()) {
        // Only the null bit changes; the old value bytes stay in the buffer. ClearStringFieldTails
        // wipes them for string columns.
        SetBit(true, column, buffer);
        return;
    }
    // A value of the column's own type goes in as it is.
    std::optional<TOAKVariant> cast;
    const TOAKVariant* source = &value;
    if (value.GetBaseType() != field->GetBaseType()) {
        // The cast works on a local copy because the caller's value is const. It lives until the
        // function returns, so source stays valid for the copy below.
        cast.emplace();
        cast->Assign(value, false);
        cast->CastTo(field->GetBaseType());
        source = &*cast;
    }
    uint8_t* target = buffer + field->GetBufferOffset();
    int32_t size = field->GetValueSize();
    // A shorter value (a string below its declared length) leaves zeros; a longer one is cut, its terminator kept.
    int32_t copied = std::min(size, source->GetSize());
    // A value from GetFieldValue shares the record buffer's bytes, so source and target may
    // overlap; memmove allows that where memcpy does not.
    std::memmove(target, source->GetDataPointer(), static_cast<size_t>(copied));
    if (copied < size) std::memset(target + copied, 0, static_cast<size_t>(size - copied));
    // A 12-byte wide value going into a 10-byte column is cut to 10 bytes, then bytes 8 and 9 are
    // zeroed as its terminator. A value of exactly 10 bytes is left as copied.
    if (IsStringType(field->GetBaseType()) && copied == size && source->GetSize() > size) {
        int32_t terminator = IsWideStringBaseType(field->GetBaseType()) ? 2 : 1;
        std::memset(target + size - terminator, 0, static_cast<size_t>(terminator));
    }
    // The null bit is cleared last, after the bytes are in place, as the column may have been null
    // before.
    SetBit(false, column, buffer);
}

void TOAKCursor::ClearStringFieldTails(uint8_t* buffer) const {
    if (buffer == nullptr) return;
    for (int32_t i = 0; i < FFieldDefs.Count(); ++i) {
        const TOAKFieldDef* field = FFieldDefs.GetItem(i);
        if (!IsStringType(field->GetBaseType())) continue;
        uint8_t* data = buffer + field->GetBufferOffset();
        size_t size = static_cast<size_t>(field->GetValueSize());
        if (GetBit(i, buffer)) {
            std::memset(data, 0, size);
            continue;
        }
        size_t end = size;
        if (IsWideStringBaseType(field->GetBaseType())) {
            // Wide strings are searched in steps of two bytes, as a single zero byte can be half
            // of a character. For "AB" in 10 bytes the zero pair is at 4, so end becomes 6 and
            // bytes 6 to 9 are cleared.
            for (size_t u = 0; u + 1 < size; u += 2)
                if (data[u] == 0 && data[u + 1] == 0) {
                    end = u + 2;
                    break;
                }
        } else {
            const void* zero = std::memchr(data, 0, size);
            // The terminator itself is kept: "ab" has its zero at 2, so clearing starts at 3. With
            // no zero found, end stays at size and nothing is cleared.
            if (zero != nullptr) end = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) + 1;
        }
        std::memset(data + end, 0, size - end);
    }
}

uint8_t* TOAKCursor::AllocRecordBuffer() const {
    return static_cast<uint8_t*>(OAKMemoryManager().AllocZeroed(FRecordBufferSize));
}

uint8_t* TOAKCursor::AllocDataSetBuffer() const {
    return static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(FDataSetBufferSize));
}

void TOAKCursor::InitRecordBuffer(uint8_t* buffer) {
    // Clears up to the end of the record id but not the state byte, so the call suits both the
    // dataset buffer and the one byte longer record buffer.
    std::memset(buffer, 0, static_cast<size_t>(FDataSetBufferSize));
    InitRecord(buffer, false);
}

void* TOAKCursor::SavePosition() const {
    auto* block = static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(8));
    block[0] = FBOF ? 1 : 0;
    block[1] = FEOF ? 1 : 0;
    // The two flags and the 6-byte id fill the 8 bytes exactly.
    FPosition.Store(block + 2);
    return block;
}

// Restores only the flags and the id. The current record buffer is not reread, and the block
// remains the caller's to release with FreePosition.
void TOAKCursor::RestorePosition(const void* position) {
    const auto* block = static_cast<const uint8_t*>(position);
    FBOF = block[0] != 0;
    FEOF = block[1] != 0;
    FPosition = TOAKRecordID::Load(block + 2);
}

void TOAKCursor::FreePosition(void*& position) const { OAKMemoryManager().FreeBlock(position); }

void TOAKCursor::SetRange(uint8_t* startKey, uint8_t* endKey, bool startExclusive, bool endExclusive,
                          int32_t startKeyFieldCount, int32_t endKeyFieldCount) {
    // The key pointers are kept, not the keys, so the buffers must stay alive until the range is
    // cancelled or replaced.
    FRangeStartKey = startKey;
    FRangeEndKey = endKey;
    FRangeStartExclusive = startExclusive;
    FRangeEndExclusive = endExclusive;
    FRangeStartKeyFieldCount = startKeyFieldCount;
    FRangeEndKeyFieldCount = endKeyFieldCount;
    DropSearchPlan();
    DropRecordBatch();
    ResetRecordBitmap();
}

void TOAKCursor::CancelRange() {
    // Clearing the pointers is enough to end the range, as HasRange looks at nothing else; the
    // flags and counts are set anew by the next SetRange.
    FRangeStartKey = nullptr;
    FRangeEndKey = nullptr;
    DropSearchPlan();
    DropRecordBatch();
    ResetRecordBitmap();
}

void TOAKCursor::SetIndexName(const AnsiString& value) {
    FIndexName = value;
    // The definitions are brought up to date first; otherwise an existing index could be missed
    // and its id left at -1.
    if (!value.empty()) UpdateIndexDefsCopy();
    const TOAKIndexDef* index = value.empty() ? nullptr : FIndexDefs.GetIndexDefByName(value);
    FCurrentIndexID = index != nullptr ? index->GetObjectID() : -1;
    DropSearchPlan();
    DropRecordBatch();
}

void TOAKCursor::SetFilterExpression(TOAKExpression* expression, bool caseInsensitive, bool partialCompare) {
    FExternalFilterExpression = expression;
    FFilterCaseInsensitive = caseInsensitive;
    FFilterPartialCompare = partialCompare;
    // Binding is repeated for each expression set, since its fields must refer to this cursor. A
    // null expression removes the external filter but leaves one the cursor owns.
    if (expression != nullptr) expression->BindFields(this);
    DropSearchPlan();
    DropRecordBatch();
    ResetRecordBitmap();
}

void TOAKCursor::SetOwnedFilterExpression(std::unique_ptr<TOAKExpression> expression) {
    // The plan and the batch go before the assignment frees the previous expression, so neither
    // outlasts the filter it was made under.
    DropSearchPlan();
    DropRecordBatch();
    FFilterExpression = std::move(expression);
}

void TOAKCursor::SetSearchPlan(std::unique_ptr<TOAKSearchPlan> plan) { FSearchPlan = std::move(plan); }

void TOAKCursor::DropSearchPlan() { FSearchPlan.reset(); }

TOAKIndexPositionCache& TOAKCursor::GetIndexPositionCache() {
    if (!FIndexPositionCache) FIndexPositionCache = std::make_unique<TOAKIndexPositionCache>();
    return *FIndexPositionCache;
}

TOAKRecordBatch& TOAKCursor::RecordBatch() {
    if (!FRecordBatch) FRecordBatch = std::make_unique<TOAKRecordBatch>();
    return *FRecordBatch;
}

void TOAKCursor::DropRecordBatch() {
    // The batch is emptied but not freed, so the object serves the next read ahead and pointers
    // from GetRecordBatch stay valid.
    if (FRecordBatch) FRecordBatch->Clear();
}

void TOAKCursor::ReadVisibleColumnsOnly() {
    // Holds table column numbers in visible order, with repeats where a column is shown twice.
    // With no visible columns the list is empty, which means whole records.
    FReadColumns.clear();
    FReadColumns.reserve(static_cast<size_t>(FVisibleFieldDefs.Count()));
    for (int32_t i = 0; i < FVisibleFieldDefs.Count(); ++i)
        FReadColumns.push_back(FVisibleFieldDefs.GetItem(i)->GetRecordColumnNo());
}

void TOAKCursor::SetProjection(const TStrings& names, const TStrings& newNames) {
    DropRecordBatch();
    FReadColumns.clear();
    const bool plainCopy = FVisibleFromFields;
    // Cleared before the checks, so even a failed call leaves the visible columns no longer
    // counted as the plain copy.
    FVisibleFromFields = false;
    if (names.GetCount() != newNames.GetCount())
        throw EOAKException(10321, "Error - different lists length. L1 = %d, L2 = %d",
                            {names.GetCount(), newNames.GetCount()});
    if (names.GetCount() == 0) throw EOAKException(10322, "No fields were specified while setting projection");
    // All names are resolved before any definition is moved, so an unknown name leaves the visible
    // columns intact.
    std::vector<int32_t> columns;
    columns.reserve(static_cast<size_t>(names.GetCount()));
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        columns.push_back(FFieldDefs.IndexOf(names[i]));
        if (columns.back() < 0) throw EOAKException(10323, "Cannot find field %s", {names[i]});
    }
    // The visible columns that are still the plain copy of the table's columns give their definitions to the
    // projection, each once, instead of each being copied again.
    std::vector<std::unique_ptr<TOAKMetaObjectDef>> copies;
    if (plainCopy) copies = FVisibleFieldDefs.TakeItems();
    TOAKFieldDefs visible;
    visible.Reserve(names.GetCount());
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        const int32_t column = columns[static_cast<size_t>(i)];
        const size_t at = static_cast<size_t>(column);
        // In a plain copy, position equals table column number. For columns A and B projected as
        // B, A, B, the first two take their definitions by move; the second B finds an empty slot
        // and is copied from the table's definition.
        if (at < copies.size() && copies[at]) {
            visible.Add(std::move(copies[at]));
        } else {
            visible.Add()->Assign(*FFieldDefs.GetItem(column));
        }
        TOAKFieldDef* field = visible.GetItem(visible.Count() - 1);
        field->SetRecordColumnNo(column);
        AnsiString newName = newNames[i].substr(0, 255);
        if (newName.empty()) continue;
        AnsiString candidate = newName;
        // Only the columns before this one count: a column may keep its own name in another case.
        field->SetName(AnsiString());
        // Three columns all given the new name X become X, X_1 and X_2.
        for (int32_t n = 1; visible.IndexOf(candidate) >= 0; ++n) {
            AnsiString suffix = '_' + std::to_string(n);
            // The base is shortened to make room for the suffix: with "_10" at most 252 characters
            // of it remain, keeping the total within 255.
            candidate = newName.substr(0, 255 - suffix.size()) + suffix;
        }
        field->SetName(candidate);
    }
    DefinitionsChanged();
    // The swap comes after every column is built, and the replaced definitions are freed with the
    // local list.
    FVisibleFieldDefs.Swap(visible);
}

// ---- TOAKBaseSession ----

void TOAKBaseSession::AddNamedObject(std::unique_ptr<TOAKSessionNamedObject> object) {
    if (!object) return;
    AnsiString name = AnsiUpperCase(object->GetName());
    for (auto it = FNamedObjects.begin(); it != FNamedObjects.end(); ++it) {
        // An object with an id replaces only one with that same id, even if another shares its
        // name. One without an id is matched by name alone, whatever id the stored object has.
        bool same = object->GetObjectID() != -1 ? (*it)->GetObjectID() == object->GetObjectID()
                                                : AnsiUpperCase((*it)->GetName()) == name;
        if (same) {
            // Erasing invalidates the iterator, so the loop must end here; at most one object is
            // replaced. Pointers to it from the Find methods become invalid.
            FNamedObjects.erase(it);
            break;
        }
    }
    FNamedObjects.push_back(std::move(object));
}

TOAKSessionNamedObject* TOAKBaseSession::FindNamedObjectByName(const AnsiString& name) {
    AnsiString wanted = AnsiUpperCase(name);
    for (const auto& object : FNamedObjects)
        if (AnsiUpperCase(object->GetName()) == wanted) return object.get();
    return nullptr;
}

// Objects without an id all hold -1, so asking for -1 gives the first of them.
TOAKSessionNamedObject* TOAKBaseSession::FindNamedObjectByID(int32_t objectID) {
    for (const auto& object : FNamedObjects)
        if (object->GetObjectID() == objectID) return object.get();
    return nullptr;
}
