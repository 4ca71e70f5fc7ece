/*
 * Moves column values between callers and record buffers, converts whole records between the
 * memory and stored layouts, and hands out autoincrement values. The free functions work on one
 * column of one buffer; the manager adds the state of a table: the column definitions, one counter
 * per column and two stamps that tell when either has changed. Loading the definitions computes
 * the offsets that the record methods rely on and resets the counters, so stored counters have to
 * be loaded after them. For a record, defaults go in first, since they overwrite what is there,
 * and autoincrement values later, since they depend on which columns are still null.
 */
#include "db/storage/OAKFieldManager.h"

#include <atomic>
#include <cstring>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKVariant.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// Changes one flag and keeps the other seven of its byte: column 10 is bit 2 of byte 1, mask 4.
// The value bytes of the column are not touched.
void SetNullBit(uint8_t* buffer, int32_t fieldNo, bool null) {
    const uint8_t mask = static_cast<uint8_t>(1u << (fieldNo % 8));
    if (null)
        buffer[fieldNo / 8] |= mask;
    else
        buffer[fieldNo / 8] &= static_cast<uint8_t>(~mask);
}

// The value range of an integer column's base type.
void IntegerRange(uint8_t baseType, int64_t& low, int64_t& high) {
    switch (baseType) {
        case bftShortInt:
            low = INT8_MIN;
            high = INT8_MAX;
            break;
        case bftSmallInt:
            low = INT16_MIN;
            high = INT16_MAX;
            break;
        case bftInteger:
            low = INT32_MIN;
            high = INT32_MAX;
            break;
        case bftByte:
            low = 0;
            high = UINT8_MAX;
            break;
        case bftWord:
            low = 0;
            high = UINT16_MAX;
            break;
        case bftCardinal:
            low = 0;
            high = UINT32_MAX;
            break;
        // Types not listed above get the full 64-bit range, which caps nothing.
        default:
            low = INT64_MIN;
            high = INT64_MAX;
            break;
    }
}

// Reads an integer column by its own base type: signed or unsigned as the type says.
int64_t ReadInteger(const uint8_t* at, uint8_t baseType) {
    switch (baseType) {
        case bftShortInt: {
            // The cast to a signed byte before widening keeps the sign: 0xFF reads as -1 here, but
            // as 255 for bftByte.
            return static_cast<int8_t>(at[0]);
        }
        case bftSmallInt: {
            return LoadLE<int16_t>(at);
        }
        case bftInteger: {
            return LoadLE<int32_t>(at);
        }
        case bftByte: return at[0];
        case bftWord: {
            return LoadLE<uint16_t>(at);
        }
        case bftCardinal: {
            return LoadLE<uint32_t>(at);
        }
        default: {
            return LoadLE<int64_t>(at);
        }
    }
}

// Writes the low bytes of the value in little-endian order and checks no range: 300 in a one-byte
// column would be stored as 44. GetNextAutoincValue keeps to the column's range beforehand. For a
// size above 8, the bytes past the eighth stay as they were.
void WriteInteger(uint8_t* at, int32_t size, int64_t value) {
    uint8_t bytes[8];
    StoreLE(bytes, value);
    std::memcpy(at, bytes, static_cast<size_t>(size < 8 ? size : 8));
}

}  // namespace

// Relies on the autoincrement types being consecutive, so a type inserted between these two ends
// would count as one too.
bool IsAutoincType(uint8_t advancedType) { return advancedType >= aftAutoInc && advancedType <= aftAutoIncCardinal; }

bool GetFieldData(int32_t fieldNo, const TOAKFieldDefs& fieldDefs, void* dest, const uint8_t* recordBuffer) {
    // With a dest, a number past the last column is reported ahead of a null record buffer;
    // without one, the null buffer is reported first. Negative numbers are left to the second
    // check.
    if (dest != nullptr && fieldNo >= fieldDefs.Count())
        throw EOAKException(10000, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, fieldDefs.Count()});
    if (recordBuffer == nullptr) throw EOAKException(10003, SOAKNilPointer);
    if (fieldNo < 0 || fieldNo >= fieldDefs.Count())
        throw EOAKException(10000, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, fieldDefs.Count()});
    if (IsNullBit(recordBuffer, fieldNo)) return false;
    if (dest == nullptr) return true;
    const TOAKFieldDef* field = fieldDefs.GetItem(fieldNo);
    const uint8_t type = field->GetAdvancedType();
    // For these types true means just "not null": dest is left untouched, so the caller must not
    // read a value from it.
    if (type >= aftBlob && type <= aftWideMemo) return true;
    const uint8_t* at = recordBuffer + field->GetBufferOffset();
    // The widened types need more room in dest than the column takes in the record: 2 bytes for
    // one, 8 for four in aftCardinal. Types without a case of their own need GetValueSize() bytes.
    switch (type) {
        case aftShortInt: {
            StoreLE(dest, int16_t{static_cast<int8_t>(at[0])});
            break;
        }
        case aftCardinal: {
            StoreLE(dest, int64_t{LoadLE<uint32_t>(at)});
            break;
        }
        case aftSingle: {
            StoreLE(dest, double{LoadLE<float>(at)});
            break;
        }
        case aftExtended: {
            StoreLE(dest, static_cast<double>(ExtendedFromBytes(at)));
            break;
        }
        default: std::memcpy(dest, at, static_cast<size_t>(field->GetValueSize())); break;
    }
    return true;
}

void SetFieldData(int32_t fieldNo, const TOAKFieldDefs& fieldDefs, const void* value, uint8_t* recordBuffer) {
    if (fieldNo < 0 || fieldNo >= fieldDefs.Count())
        throw EOAKException(10004, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, fieldDefs.Count()});
    if (recordBuffer == nullptr) throw EOAKException(10003, SOAKNilPointer);
    const TOAKFieldDef* field = fieldDefs.GetItem(fieldNo);
    const uint8_t type = field->GetAdvancedType();
    // Text counts as empty when its first character is the terminator, so an empty string and a
    // null cannot be told apart once stored. Wide text is tested by its first 16-bit unit, because
    // the first byte alone may be zero in a real character.
    bool empty = value == nullptr;
    if (!empty && (type == aftChar || type == aftString || type == aftGuid))
        empty = static_cast<const uint8_t*>(value)[0] == 0;
    if (!empty && (type == aftWideChar || type == aftWideString)) {
        empty = LoadLE<uint16_t>(value) == 0;
    }
    if (empty) {
        // The old value bytes stay in the buffer, so a reader has to test the null bit before
        // using them, as GetFieldData does.
        SetNullBit(recordBuffer, fieldNo, true);
        return;
    }
    SetNullBit(recordBuffer, fieldNo, false);
    uint8_t* at = recordBuffer + field->GetBufferOffset();
    switch (type) {
        case aftShortInt: {
            // The caller passes 16 bits and the low 8 are kept, so only values from -128 to 127
            // read back the same. The aftCardinal case narrows 64 bits to 32 in the same way.
            at[0] = static_cast<uint8_t>(LoadLE<int16_t>(value));
            break;
        }
        case aftCardinal: {
            StoreLE(at, static_cast<uint32_t>(LoadLE<int64_t>(value)));
            break;
        }
        case aftSingle: {
            StoreLE(at, static_cast<float>(LoadLE<double>(value)));
            break;
        }
        case aftExtended: {
            ExtendedToBytes(LoadLE<double>(value), at);
            break;
        }
        case aftChar:
        case aftString:
        case aftGuid: {
            // Up to the terminator, the rest zeroed, so that equal texts are equal bytes.
            const size_t size = static_cast<size_t>(field->GetValueSize());
            // One byte is held back for the terminator: a value size of 11 takes at most 10 bytes
            // of text, and longer text is cut. The value size must be at least 1, since the
            // subtraction is unsigned.
            const size_t n = strnlen(static_cast<const char*>(value), size - 1);
            std::memset(at, 0, size);
            std::memcpy(at, value, n);
            break;
        }
        case aftWideChar:
        case aftWideString: {
            const size_t units = static_cast<size_t>(field->GetValueSize()) / 2;
            std::memset(at, 0, units * 2);
            const auto* source = static_cast<const uint8_t*>(value);
            // Stops one unit early so that the last one stays zero: 22 bytes are 11 units, of
            // which at most 10 are copied. Units go through memcpy, so the source needs no
            // alignment.
            for (size_t i = 0; i + 1 < units; ++i) {
                char16_t unit;
                std::memcpy(&unit, source + 2 * i, 2);
                if (unit == 0) break;
                std::memcpy(at + 2 * i, &unit, 2);
            }
            break;
        }
        // The caller must supply as many bytes as the column's value size; nothing here can check
        // it.
        default: std::memcpy(at, value, static_cast<size_t>(field->GetValueSize())); break;
    }
}

bool BuffersEqual(const uint8_t* a, const uint8_t* b, int32_t n) {
    // An empty range is equal to any other before the pointers are looked at, so null pointers are
    // accepted with a length of zero or less.
    if (n <= 0) return true;
    if (a == nullptr) throw EOAKException(10122, SOAKNilPointer);
    if (b == nullptr) throw EOAKException(10123, SOAKNilPointer);
    return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
}

namespace {

// Distinct over every field manager of the process, so that a manager made anew never repeats an old one's stamp.
uint64_t NewStamp() {
    // The increment comes before the return, so the first stamp is 1 and 0 stays free to mean
    // "none yet" in FBlobFieldsStamp. Being atomic, it gives different stamps to managers used on
    // different threads.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

TOAKBaseFieldManager::TOAKBaseFieldManager(TOAKTableData* tableData)
    : FTableData(tableData), FDefinitionsStamp(NewStamp()), FAutoincStamp(NewStamp()) {}

// Needed after a change made through the non-const GetFieldDefs(), which the manager does not
// notice: without it HasBlobFields would go on giving the answer for the old layout.
void TOAKBaseFieldManager::RenewDefinitionsStamp() { FDefinitionsStamp = NewStamp(); }

void TOAKBaseFieldManager::LoadFromStream(TStream& stream) {
    // Renewed before reading, so that answers remembered for the old layout are already stale if
    // the load fails halfway.
    FDefinitionsStamp = NewStamp();
    FFieldDefs.LoadFromStream(stream);
    // The offsets must be there before any record is read, written or converted.
    FFieldDefs.CalculateOffsets();
    InitAutoincValues();
}

void TOAKBaseFieldManager::SaveToStream(TStream& stream) const { FFieldDefs.SaveToStream(stream); }

void TOAKBaseFieldManager::LoadAutoincValues(const uint8_t* buffer, int32_t bufferSize, int32_t& position) {
    if (position < 0 || bufferSize - position < 4) throw EOAKException(10130, "Invalid autoincrement values");
    const int32_t count = LoadLE<int32_t>(buffer + position);
    // Dividing the room left, rather than multiplying the count, keeps a huge count from
    // overflowing: 28 bytes from position 0 leave 24 after the count, enough for 3 counters. A
    // failure up to here leaves the counters, the stamp and position as they were.
    if (count < 0 || (bufferSize - position - 4) / 8 < count)
        throw EOAKException(10130, "Invalid autoincrement values");
    FAutoincStamp = NewStamp();
    // Takes as many counters as were stored, even if the table has another number of columns; the
    // methods that use a counter check its index against this vector.
    FLastAutoincValues.assign(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i)
        FLastAutoincValues[static_cast<size_t>(i)] = LoadLE<int64_t>(buffer + position + 4 + 8 * i);
    position += 4 + 8 * count;
}

void TOAKBaseFieldManager::SaveAutoincValues(std::vector<uint8_t>& buffer, int32_t& position) const {
    const int32_t count = static_cast<int32_t>(FLastAutoincValues.size());
    // The layout is the one LoadAutoincValues reads: 3 counters at position 10 take 4 + 24 bytes
    // and end at 38. The position must not be negative.
    const size_t end = static_cast<size_t>(position) + 4 + 8 * static_cast<size_t>(count);
    if (buffer.size() < end) buffer.resize(end);
    StoreLE(buffer.data() + position, count);
    for (int32_t i = 0; i < count; ++i)
        StoreLE(buffer.data() + position + 4 + 8 * i, FLastAutoincValues[static_cast<size_t>(i)]);
    position += 4 + 8 * count;
}

void TOAKBaseFieldManager::SetLastAutoincValues(const std::vector<int64_t>& values) {
    // Renewed even when the new values equal the old ones; a renewed stamp means "may have
    // changed".
    FAutoincStamp = NewStamp();
    FLastAutoincValues = values;
}

void TOAKBaseFieldManager::InitAutoincValues() {
    FAutoincStamp = NewStamp();
    // Counters are indexed by column number, so columns without autoincrement have a slot too,
    // holding 0.
    FLastAutoincValues.assign(static_cast<size_t>(FFieldDefs.Count()), 0);
    for (int32_t i = 0; i < FFieldDefs.Count(); ++i) {
        const TOAKFieldDef* field = FFieldDefs.GetItem(i);
        // The initial value counts as already given out: with an initial value of 0 and a step of
        // 1, the first value handed out is 1.
        if (IsAutoincType(field->GetAdvancedType()))
            FLastAutoincValues[static_cast<size_t>(i)] = field->GetAutoincInitialValue();
    }
}

// Each column gives its stored size, so what a cut column holds in memory past those bytes is not
// saved. Null columns are copied like the others. The two buffers must not overlap.
void TOAKBaseFieldManager::MemoryToStoredRecord(const uint8_t* memoryBuffer, uint8_t* storedBuffer) const {
    std::memcpy(storedBuffer, memoryBuffer, static_cast<size_t>(FFieldDefs.GetNullFlagsSize()));
    for (int32_t i = 0; i < FFieldDefs.Count(); ++i) {
        const TOAKFieldDef* field = FFieldDefs.GetItem(i);
        std::memcpy(storedBuffer + field->GetStoredOffset(), memoryBuffer + field->GetBufferOffset(),
                    static_cast<size_t>(field->GetStoredSize()));
    }
}

void TOAKBaseFieldManager::StoredToMemoryRecord(const uint8_t* storedBuffer, uint8_t* memoryBuffer) const {
    // The values lie end to end in the memory record: each takes its stored bytes, zeros fill the rest of it.
    // Values that lie alike in both records, after the null flags, are copied as one run.
    int32_t from = 0, to = 0, length = FFieldDefs.GetNullFlagsSize();
    // Take 1 byte of flags, a 4-byte column and a column of 6 stored bytes that has, say, 16 in
    // memory. The run grows from 1 to 5 to 11 bytes and is copied once; memory bytes 11 to 20 are
    // zeroed, and the next run goes from stored byte 11 to memory byte 21.
    for (int32_t i = 0; i < FFieldDefs.Count(); ++i) {
        const TOAKFieldDef* field = FFieldDefs.GetItem(i);
        const int32_t stored = field->GetStoredSize();
        // A column that does not continue the run in both layouts closes it, and a new run starts
        // at the column's own offsets. A run of length 0 copies nothing.
        if (field->GetStoredOffset() != from + length || field->GetBufferOffset() != to + length) {
            std::memcpy(memoryBuffer + to, storedBuffer + from, static_cast<size_t>(length));
            from = field->GetStoredOffset();
            to = field->GetBufferOffset();
            length = 0;
        }
        length += stored;
        // The run already includes this column's stored bytes. Past a padded column the two
        // layouts are shifted against each other, so the run cannot go on through it.
        if (field->GetValueSize() > stored) {
            std::memcpy(memoryBuffer + to, storedBuffer + from, static_cast<size_t>(length));
            std::memset(memoryBuffer + field->GetBufferOffset() + stored, 0,
                        static_cast<size_t>(field->GetValueSize() - stored));
            from = field->GetStoredOffset() + stored;
            to = field->GetBufferOffset() + field->GetValueSize();
            length = 0;
        }
    }
    // The last run is still open when the loop ends; without this copy its columns would be
    // missing.
    std::memcpy(memoryBuffer + to, storedBuffer + from, static_cast<size_t>(length));
}

bool TOAKBaseFieldManager::StoredFormIsBufferPrefix() const {
    int32_t end = FFieldDefs.GetNullFlagsSize();
    for (int32_t i = 0; i < FFieldDefs.Count(); ++i) {
        const TOAKFieldDef* field = FFieldDefs.GetItem(i);
        // Both offsets must equal the end of what came before and the sizes must match; one cut
        // column is enough to fail, even as the last one. A table without columns passes.
        if (field->GetStoredOffset() != end || field->GetBufferOffset() != end ||
            field->GetStoredSize() != field->GetValueSize())
            return false;
        end += field->GetStoredSize();
    }
    return true;
}

// Compares the stored bytes of each column, so what a cut column holds past them in memory makes
// no difference. Null columns are compared by their bytes too, not by the flag alone.
bool TOAKBaseFieldManager::CompareRecordBuffers(const uint8_t* a, const uint8_t* b) const {
    if (std::memcmp(a, b, static_cast<size_t>(FFieldDefs.GetNullFlagsSize())) != 0) return false;
    for (int32_t i = 0; i < FFieldDefs.Count(); ++i) {
        const TOAKFieldDef* field = FFieldDefs.GetItem(i);
        if (std::memcmp(a + field->GetBufferOffset(), b + field->GetBufferOffset(),
                        static_cast<size_t>(field->GetStoredSize())) != 0)
            return false;
    }
    return true;
}

bool TOAKBaseFieldManager::HasBlobFields() const {
    // Asked on every change of a row: worked out once for each column layout.
    if (FBlobFieldsStamp == FDefinitionsStamp) return FHasBlobFields;
    bool found = false;
    const int32_t count = FFieldDefs.Count();
    for (int32_t i = 0; i < count && !found; ++i) {
        const TOAKFieldDef* field = FFieldDefs.GetItem(i);
        if (!IsBlobBaseType(field->GetBaseType())) continue;
        // The exception leaves the remembered answer and its stamp alone, so the next call looks
        // again. The search ends at the first BLOB column, and the block sizes of later ones are
        // not checked.
        if (field->GetBLOBBlockSize() <= 0)
            throw EOAKException(10421, "BLOB block size should be > 0 for field %s", {field->GetName()});
        found = true;
    }
    FHasBlobFields = found;
    FBlobFieldsStamp = FDefinitionsStamp;
    return found;
}

int64_t TOAKBaseFieldManager::GetLastAutoincValue(int32_t fieldNo) const {
    if (fieldNo < 0 || fieldNo >= static_cast<int32_t>(FLastAutoincValues.size()))
        throw EOAKException(30403, "Field #%d not found", {fieldNo});
    return FLastAutoincValues[static_cast<size_t>(fieldNo)];
}

int64_t TOAKBaseFieldManager::GetNextAutoincValue(int32_t fieldNo) {
    if (fieldNo < 0 || fieldNo >= FFieldDefs.Count()) throw EOAKException(30402, "Field #%d not found", {fieldNo});
    if (fieldNo >= static_cast<int32_t>(FLastAutoincValues.size()))
        throw EOAKException(30403, "Field #%d not found", {fieldNo});
    const TOAKFieldDef* field = FFieldDefs.GetItem(fieldNo);
    int64_t& last = FLastAutoincValues[static_cast<size_t>(fieldNo)];
    // Renewed before the outcome is known, because a failing call may move the counter as well.
    FAutoincStamp = NewStamp();
    // An increment of 0 would repeat the same value, so it counts as 1. Likewise a maximum of 0
    // means that no maximum is set.
    const int64_t step = field->GetAutoincIncrement() != 0 ? field->GetAutoincIncrement() : 1;
    // The column's own range caps the counter too, so that a narrow column never wraps into old values.
    int64_t low = 0, high = 0;
    IntegerRange(field->GetBaseType(), low, high);
    int64_t maximum = field->GetAutoincMaxValue() != 0 ? field->GetAutoincMaxValue() : INT64_MAX;
    if (maximum > high) maximum = high;
    int64_t next = 0;
    // On 64-bit overflow next holds a wrapped number, so it must not be stored or handed out.
    const bool overflow = __builtin_add_overflow(last, step, &next);
    // The lower bound matters for negative steps and is that of the type; the column's own minimum
    // serves only as the restart value of a cycle.
    if (overflow || next > maximum || next < low) {
        if (!field->GetAutoincCycled()) {
            // The counter moves on although the call fails: a byte column at 255 with step 1 goes
            // to 256, the next call tries 257, and the column stays exhausted.
            if (!overflow) last = next;
            throw EOAKException(20160, "Autoinc max value exceeded for field '%s'", {field->GetName()});
        }
        // A cycled byte column at 255 with a minimum of 1 goes on with 1. A minimum outside the
        // allowed range throws and leaves the counter as it was.
        next = field->GetAutoincMinValue();
        if (next < low || next > maximum)
            throw EOAKException(20160, "Autoinc max value exceeded for field '%s'", {field->GetName()});
    }
    last = next;
    return next;
}

// Leaves the value with the session under the column's object ID, where GetLastSequenceValue finds
// it. The session must not be null here, and the counter has already moved if adding the object
// fails.
int64_t TOAKBaseFieldManager::GetNextSequenceValue(TOAKBaseSession* session, int32_t fieldNo) {
    const int64_t value = GetNextAutoincValue(fieldNo);
    auto object = std::make_unique<TOAKSessionNamedObjectSequenceValue>();
    object->SetObjectID(FFieldDefs.GetItem(fieldNo)->GetObjectID());
    object->SetValue(value);
    session->AddNamedObject(std::move(object));
    return value;
}

int64_t TOAKBaseFieldManager::GetLastSequenceValue(TOAKBaseSession* session, int32_t fieldNo) {
    if (fieldNo < 0 || fieldNo >= FFieldDefs.Count()) throw EOAKException(30402, "Field #%d not found", {fieldNo});
    const TOAKFieldDef* field = FFieldDefs.GetItem(fieldNo);
    // Answers from the session, not from the table's counter, so values drawn by other sessions do
    // not show. The cast gives null both when nothing is found and when the object is of another
    // kind, and both end in the same error.
    auto* object =
        dynamic_cast<TOAKSessionNamedObjectSequenceValue*>(session->FindNamedObjectByID(field->GetObjectID()));
    if (object == nullptr)
        throw EOAKException(30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
                            {field->GetName()});
    return object->GetValue();
}

void TOAKBaseFieldManager::UpdateLastAutoincValue(TOAKBaseSession* session, int32_t fieldNo, int64_t value) {
    if (fieldNo < 0 || fieldNo >= static_cast<int32_t>(FLastAutoincValues.size()))
        throw EOAKException(30403, "Field #%d not found", {fieldNo});
    int64_t& last = FLastAutoincValues[static_cast<size_t>(fieldNo)];
    // The counter can only rise here: at 10, a value of 7 changes nothing, not even the session's
    // last value, while 15 makes the next value 16 with a step of 1.
    if (value <= last) return;
    FAutoincStamp = NewStamp();
    last = value;
    auto object = std::make_unique<TOAKSessionNamedObjectSequenceValue>();
    object->SetObjectID(FFieldDefs.GetItem(fieldNo)->GetObjectID());
    object->SetValue(value);
    // Without a session the counter is still raised, and the object is freed on return.
    if (session != nullptr) session->AddNamedObject(std::move(object));
}

// Overwrites a column that has a default whether or not it is null, so this must run before the
// caller's own values go in. Columns without a default keep their bytes and their null flag.
void TOAKBaseFieldManager::ApplyDefaultValues(TOAKBaseSession*, uint8_t* buffer) {
    for (int32_t i = 0; i < FFieldDefs.Count(); ++i) {
        const TOAKFieldDef* field = FFieldDefs.GetItem(i);
        if (field->GetDefaultValue().IsNull()) continue;
        TOAKVariant value;
        value.Assign(field->GetDefaultValue(), true);
        if (value.GetBaseType() != field->GetBaseType()) value.CastTo(field->GetBaseType());
        uint8_t* at = buffer + field->GetBufferOffset();
        const int32_t size = field->GetValueSize();
        std::memset(at, 0, static_cast<size_t>(size));
        // A longer default is cut to the column's size, and a shorter one is followed by the zeros
        // just written.
        const int32_t n = value.GetSize() < size ? value.GetSize() : size;
        if (n > 0 && value.GetDataPointer() != nullptr) std::memcpy(at, value.GetDataPointer(), static_cast<size_t>(n));
        // Cleared last, so a cast that throws leaves the column's flag as it was.
        SetNullBit(buffer, i, false);
    }
}

// A null column draws the next value; one that already has a value keeps it and pulls the counter
// up to it, so that later values do not run into it. If a later column throws, the counters of
// earlier ones stay moved.
void TOAKBaseFieldManager::ApplyAutoincValues(TOAKBaseSession* session, uint8_t* buffer) {
    for (int32_t i = 0; i < FFieldDefs.Count(); ++i) {
        const TOAKFieldDef* field = FFieldDefs.GetItem(i);
        if (!IsAutoincType(field->GetAdvancedType())) continue;
        uint8_t* at = buffer + field->GetBufferOffset();
        if (IsNullBit(buffer, i)) {
            // The value is drawn before anything is written, so when the counter is exhausted the
            // column stays null.
            WriteInteger(at, field->GetValueSize(), GetNextSequenceValue(session, i));
            SetNullBit(buffer, i, false);
        } else {
            UpdateLastAutoincValue(session, i, ReadInteger(at, field->GetBaseType()));
        }
    }
}
