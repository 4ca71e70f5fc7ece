// TOAKDataSet: field data in the framework's native forms, BLOBs, and the engine-facing field values.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "db/components/OAKBLOBStream.h"
#include "db/components/OAKDataSet.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFieldManager.h"
#include "db/storage/OAKMemoryManager.h"
#include "platform/data/Fields.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/ScratchBuffer.h"
#include "platform/rtl/StoredBytes.h"

namespace {

// These types take the integer path in GetFieldData and SetFieldData, where the value is widened
// to 64 bits so that the column and the field may differ in width. A type without a case of its
// own there is copied as raw bytes.
bool IsIntegerFieldType(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc || type == ftLargeint;
}

// An integer column as the engine's field copy hands it over (short integers as 16 bits, cardinals as 64).
int64_t EngineInteger(uint8_t baseType, const uint8_t* data) {
    // Unsigned columns are widened without a sign and signed ones with it, so the width and
    // signedness here must match PutEngineInteger case for case. Base types not listed are read as
    // 8 bytes, which the caller's buffer must hold.
    switch (baseType) {
        case bftShortInt:
        case bftSmallInt: return LoadLE<int16_t>(data);
        case bftInteger: return LoadLE<int32_t>(data);
        case bftByte: return data[0];
        case bftWord: return LoadLE<uint16_t>(data);
        default: return LoadLE<int64_t>(data);
    }
}

// Stored dates and times the framework cannot represent (before 1 Jan 0001, after 31 Dec 9999, a time outside
// the day) are damage in the table: the engine's error names the field and the table.
void CheckStoredMoment(const TOAKCursor& cursor, const TField* field, int64_t day, int64_t milliseconds) {
    constexpr int64_t lastDay = 3652059;  // 31 Dec 9999 counted from 1 Jan 0001 as day 1
    // A caller that has just a date passes 0 milliseconds, and one that has just a time passes day
    // 1, so that the half it lacks cannot fail the test. The upper bound of the time is exclusive:
    // a stored 24:00:00.000 is refused.
    if (day >= 1 && day <= lastDay && milliseconds >= 0 && milliseconds < OAKMSecsPerDay) return;
    throw EOAKException(10603, "Invalid stored value (%s)",
                        {"date or time of field '" + StoredBytesText(field->GetFieldName()) + "' in table '" +
                         StoredBytesText(cursor.GetTableName()) + "'"});
}

// The inverse of EngineInteger: each base type is stored in the width in which it is read back
// there.
void PutEngineInteger(uint8_t baseType, int64_t value, uint8_t* data) {
    switch (baseType) {
        case bftShortInt:
        case bftSmallInt: StoreLE(data, static_cast<int16_t>(value)); break;
        case bftInteger: StoreLE(data, static_cast<int32_t>(value)); break;
        case bftByte: data[0] = static_cast<uint8_t>(value); break;
        case bftWord: StoreLE(data, static_cast<uint16_t>(value)); break;
        default: StoreLE(data, value); break;
    }
}

// Text columns whose engine form is the framework's native form: zero-terminated bytes.
bool IsPlainText(TFieldType type, uint8_t storedType) {
    // Both sides must agree. A text field over a column stored in another form, or a wide text
    // field, answers false and goes through the scratch buffer instead of being used in place.
    return (type == ftString || type == ftFixedChar || type == ftGuid) &&
           (storedType == aftChar || storedType == aftString || storedType == aftGuid);
}

int64_t NativeInteger(int dataSize, const void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The field's data size, not its type, picks the width. The 2-byte case is signed even for
    // ftWord: a native 40000 arrives here as -25536, and PutEngineInteger's cast to uint16_t turns
    // it back into 40000 for a bftWord column. The memcpy calls allow for a caller's buffer that
    // is not aligned.
    switch (dataSize) {
        case 2: {
            int16_t v;
            std::memcpy(&v, bytes, 2);
            return v;
        }
        case 4: {
            int32_t v;
            std::memcpy(&v, bytes, 4);
            return v;
        }
        default: {
            int64_t v;
            std::memcpy(&v, bytes, 8);
            return v;
        }
    }
}

void PutNativeInteger(int dataSize, int64_t value, void* data) {
    // Narrowing keeps the bit pattern, so a word of 40000 leaves as the int16_t with the same 16
    // bits and an unsigned reader sees 40000 again.
    switch (dataSize) {
        case 2: {
            int16_t v = static_cast<int16_t>(value);
            std::memcpy(data, &v, 2);
            break;
        }
        case 4: {
            int32_t v = static_cast<int32_t>(value);
            std::memcpy(data, &v, 4);
            break;
        }
        default: std::memcpy(data, &value, 8); break;
    }
}

}  // namespace

namespace {

// Out of the way of the field reads, which ask EngineFieldNo once per field per row.
[[noreturn]] void InvalidFieldNo(int32_t visible, int32_t count) {
    throw EOAKException(10050, "Invalid field number - FieldNo = %d, FieldCount = %d", {visible, count});
}

}  // namespace

// Translates a field into its column in the cursor's record. FieldNo is 1-based and counts the
// visible definitions, while the record is laid out by the full list, and a projection makes the
// two differ: if the visible columns are 3 and 0, field number 1 gives visible index 0 and answers
// column 3. Field numbers of 0 or less are refused. FCursor is used unchecked, so callers test it
// first.
int32_t TOAKDataSet::EngineFieldNo(const TField* field) const {
    const TOAKFieldDefs& visibleDefs = FCursor->GetVisibleFieldDefs();
    const int32_t visible = field->GetFieldNo() - 1;
    const int32_t count = visibleDefs.Count();
    if (visible < 0 || visible >= count) InvalidFieldNo(visible, count);
    return visibleDefs.GetItem(visible)->GetRecordColumnNo();
}

// A short cut for plain text that reads straight from the record. False means that no text was
// produced here, as for calculated fields, converted types or a missing record; it does not mean
// null.
bool TOAKDataSet::GetFieldText(TField* field, AnsiString& text) {
    if (field == nullptr || field->GetFieldKind() != fkData || FCursor == nullptr || !GetActive()) return false;
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) return false;
    const int32_t column = EngineFieldNo(field);
    const TOAKFieldDefs& defs = FCursor->GetFieldDefs();
    if (column < 0 || column >= defs.Count()) return false;
    const TOAKFieldDef* def = defs.GetItem(column);
    if (!IsPlainText(field->GetDataType(), def->GetAdvancedType())) return false;
    // A null column counts as answered, with empty text, so the result of this method does not
    // tell null from an empty string.
    if (IsNullBit(RecordOf(record), column)) {
        text.clear();
        return true;
    }
    // As much as GetFieldData hands out, up to the terminator.
    const size_t limit = std::min({static_cast<size_t>(field->GetDataSize()) - 1,
                                   static_cast<size_t>(def->GetValueSize()), static_cast<size_t>(field->GetSize())});
    const char* at = record + def->GetBufferOffset();
    // The length is bounded because text that fills its column need not have a terminator within
    // the limit. With a data size of 21, a value size of 21 and a field size of 20, at most 20
    // bytes are scanned.
    text.assign(at, strnlen(at, limit));
    return true;
}

// Answers whether the field has a value, and fills the buffer when one is given; a null buffer
// just asks about null. On false the buffer is left as it was.
bool TOAKDataSet::GetFieldData(TField* field, void* buffer) {
    if (!GetActive() && GetState() != dsOpening) return false;
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr || field == nullptr) return false;
    if (field->GetFieldKind() == fkCalculated || field->GetFieldKind() == fkLookup) {
        // Calculated and lookup fields have no column in the cursor's record, so they are served
        // before EngineFieldNo, from the area behind the record: a flag byte, then the native
        // value.
        const char* at = record + FCalcFieldsOffset + field->GetOffset();
        const bool has = at[0] != 0;
        if (has && buffer != nullptr) std::memcpy(buffer, at + 1, static_cast<size_t>(field->GetDataSize()));
        return has;
    }
    TOAKCursor& cursor = CheckCursor(10050);
    const int32_t column = EngineFieldNo(field);
    const TOAKFieldDefs& defs = cursor.GetFieldDefs();
    if (column < 0 || column >= defs.Count())
        throw EOAKException(10050, "Invalid field number - FieldNo = %d, FieldCount = %d", {column, defs.Count()});
    // The leading :: is needed to reach the engine's free function; the plain name would find this
    // method.
    if (buffer == nullptr) return ::GetFieldData(column, defs, nullptr, RecordOf(record));
    const TOAKFieldDef* def = defs.GetItem(column);
    const TFieldType type = field->GetDataType();
    const size_t dataSize = static_cast<size_t>(field->GetDataSize());
    if (IsPlainText(type, def->GetAdvancedType())) {
        // Text is kept in the record as it is handed out: copied once, straight from the record.
        if (!::GetFieldData(column, defs, nullptr, RecordOf(record))) return false;
        // One byte of the field's buffer is kept for the terminator. With a data size of 11 and a
        // value size of 20, 10 bytes are copied and the zero goes to index 10.
        const size_t n = std::min(dataSize - 1, static_cast<size_t>(def->GetValueSize()));
        std::memcpy(buffer, RecordOf(record) + def->GetBufferOffset(), n);
        static_cast<char*>(buffer)[n] = 0;
        return true;
    }
    // Called for every field read: values of ordinary width stay off the heap.
    const size_t valueSize = static_cast<size_t>(def->GetValueSize()) + 16;
    // The 16 spare bytes keep the fixed-width loads below, up to 8 bytes, inside the buffer even
    // when the column is narrower.
    TScratchBuffer<272> value(valueSize);
    uint8_t* valueData = value.Data();
    if (!::GetFieldData(column, defs, valueData, RecordOf(record))) return false;
    switch (type) {
        case ftDate: {
            const int32_t day = LoadLE<int32_t>(valueData);
            CheckStoredMoment(cursor, field, day, 0);
            // The engine's day goes through the date-time form and is then shifted by OAKDateDelta
            // to the framework's day count; trunc leaves a whole day before the shift.
            // SetFieldData takes the same delta off again.
            const int32_t native = static_cast<int32_t>(std::trunc(EngineDateToDateTime(day))) + OAKDateDelta;
            std::memcpy(buffer, &native, 4);
            break;
        }
        case ftTime: {
            const int32_t ms = LoadLE<int32_t>(valueData);
            CheckStoredMoment(cursor, field, 1, ms);
            const double time = EngineTimeToDateTime(ms);
            // Milliseconds rarely survive as an exact fraction of a day, so the product may fall
            // just below a whole number. Rounding gives the stored millisecond back where
            // truncation could lose one.
            const int32_t native = static_cast<int32_t>(std::llround((time - std::trunc(time)) * OAKMSecsPerDay));
            std::memcpy(buffer, &native, 4);
            break;
        }
        case ftDateTime: {
            // A timestamp is two little-endian 32-bit numbers, the date first and the time at byte
            // 4. SetFieldData writes the same layout.
            const TOAKTimeStamp stamp{LoadLE<int32_t>(valueData), LoadLE<int32_t>(valueData, 4)};
            CheckStoredMoment(cursor, field, stamp.Date, stamp.Time);
            // The native form is a double counting milliseconds, so the delta in days is added
            // before the multiplication. SetFieldData undoes this in reverse: it divides first,
            // then subtracts the delta.
            const double native = (EngineTimeStampToDateTime(stamp) + OAKDateDelta) * OAKMSecsPerDay;
            std::memcpy(buffer, &native, 8);
            break;
        }
        case ftWideString: DataConvert(field, valueData, buffer, true); break;
        case ftString:
        case ftFixedChar:
        // Reached by text fields whose stored type failed IsPlainText; they are cut and terminated
        // in the same way, but from the scratch copy.
        case ftGuid: {
            const size_t n = std::min(dataSize - 1, static_cast<size_t>(def->GetValueSize()));
            std::memcpy(buffer, valueData, n);
            static_cast<char*>(buffer)[n] = 0;
            break;
        }
        default:
            if (IsIntegerFieldType(type))
                PutNativeInteger(field->GetDataSize(), EngineInteger(def->GetBaseType(), valueData), buffer);
            else if (dataSize > 0)
                std::memcpy(buffer, valueData, std::min(dataSize, valueSize));
            break;
    }
    return true;
}

// Writes one value into the active record, with a null buffer meaning null. The state, key field
// and record checks come before any byte changes, and the change event goes out after the write.
void TOAKDataSet::SetFieldData(TField* field, const void* buffer) {
    const TDataSetState state = GetState();
    if (!IsWriteMode(state)) throw EOAKException(10007, "Dataset not in edit or insert mode");
    // While a key is being set, fields without a column are refused, and so are fields outside the
    // current index. With an index field count of 0 the second test does not apply.
    if (state == dsSetKey && (field->GetFieldNo() < 0 || (FIndexFieldCount > 0 && !GetIsIndexField(field))))
        throw EOAKException(20019, "Field %s is not in the current index", {field->GetDisplayName()});
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) throw EOAKException(10051, SOAKNilPointer);
    if (field->GetFieldKind() == fkCalculated || field->GetFieldKind() == fkLookup) {
        char* at = record + FCalcFieldsOffset + field->GetOffset();
        // Null just clears the flag. The old bytes stay behind it, but GetFieldData does not copy
        // them while the flag is 0.
        at[0] = buffer != nullptr ? 1 : 0;
        if (buffer != nullptr) std::memcpy(at + 1, buffer, static_cast<size_t>(field->GetDataSize()));
    } else {
        TOAKCursor& cursor = CheckCursor(10051);
        // Validation runs before the record is touched, so an exception from it leaves the old
        // value in place.
        field->Validate(buffer);
        const int32_t column = EngineFieldNo(field);
        const TOAKFieldDefs& defs = cursor.GetFieldDefs();
        if (column < 0 || column >= defs.Count())
            throw EOAKException(10051, "Invalid field number - FieldNo = %d, FieldCount = %d", {column, defs.Count()});
        const TOAKFieldDef* def = defs.GetItem(column);
        const TFieldType type = field->GetDataType();
        const size_t dataSize = static_cast<size_t>(field->GetDataSize());
        // A null buffer has to take the direct call, because the conversions below would read
        // through it.
        if (buffer == nullptr || (IsPlainText(type, def->GetAdvancedType()) && def->GetValueSize() > 0 &&
                                  dataSize + 1 >= static_cast<size_t>(def->GetValueSize()))) {
            // Text the engine reads no further than the field's own buffer goes in as it is.
            ::SetFieldData(column, defs, buffer, RecordOf(record));
        } else {
            // Called for every field written: values of ordinary width stay off the heap.
            const size_t valueSize = static_cast<size_t>(def->GetValueSize()) + 16;
            TScratchBuffer<272> scratch(valueSize);
            uint8_t* value = scratch.Data();
            switch (type) {
                case ftDate: {
                    int32_t native;
                    std::memcpy(&native, buffer, 4);
                    // The framework's day count loses OAKDateDelta to become a date-time value,
                    // the reverse of the shift made when reading.
                    const int32_t day = DateTimeToEngineDate(static_cast<double>(native) - OAKDateDelta);
                    StoreLE(value, day);
                    break;
                }
                case ftTime: {
                    int32_t native;
                    std::memcpy(&native, buffer, 4);
                    // The engine conversion takes a time as a fraction of a day: noon, 43200000
                    // milliseconds, becomes 0.5.
                    const int32_t ms = DateTimeToEngineTime(static_cast<double>(native) / OAKMSecsPerDay);
                    StoreLE(value, ms);
                    break;
                }
                case ftDateTime: {
                    double native;
                    std::memcpy(&native, buffer, 8);
                    const TOAKTimeStamp stamp = DateTimeToEngineTimeStamp(native / OAKMSecsPerDay - OAKDateDelta);
                    StoreLE(value, stamp.Date);
                    StoreLE(value, 4, stamp.Time);
                    break;
                }
                case ftWideString: DataConvert(field, buffer, value, false); break;
                default:
                    if (IsIntegerFieldType(type))
                        PutEngineInteger(def->GetBaseType(), NativeInteger(field->GetDataSize(), buffer), value);
                    else
                        std::memcpy(value, buffer, std::min(dataSize, valueSize));
                    break;
            }
            ::SetFieldData(column, defs, value, RecordOf(record));
        }
    }
    // Values written while fields are calculated, a filter runs or new values are handled raise no
    // change event. Values written to a key buffer in dsSetKey do.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

// Converts wide text itself and leaves other types to the framework. The destination needs room
// for the limit in characters plus a terminator.
void TOAKDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
    if (field->GetDataType() != ftWideString) {
        TDataSet::DataConvert(field, source, dest, toNative);
        return;
    }
    // Zero-terminated UTF-16 both ways, little-endian in the engine's form and the host's order in the native
    // one; towards the native form cut to the field's size.
    const auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(dest);
    // Without a cursor or a field number, the limit towards the engine stays unbounded and the
    // source's own terminator ends the copy. Otherwise one character of the column is kept for the
    // terminator: a value size of 42 bytes gives 42 / 2 - 1 = 20 characters.
    size_t limit = SIZE_MAX;
    if (toNative)
        limit = static_cast<size_t>(std::max(field->GetSize(), 0));
    else if (FCursor != nullptr && field->GetFieldNo() > 0)
        limit = static_cast<size_t>(FCursor->GetFieldDefs().GetItem(EngineFieldNo(field))->GetValueSize() / 2 - 1);
    size_t n = 0;
    for (;;) {
        char16_t c;
        if (toNative)
            c = LoadLE<char16_t>(from + 2 * n);
        else
            std::memcpy(&c, from + 2 * n, 2);
        // The character is loaded before the limit is tested, so the source must be readable for
        // one character beyond the limit.
        if (c == 0 || n >= limit) break;
        if (toNative)
            std::memcpy(to + 2 * n, &c, 2);
        else
            StoreLE(to + 2 * n, c);
        ++n;
    }
    // A zero character has the same two bytes in either byte order, so the terminator needs no
    // conversion.
    to[2 * n] = 0;
    to[2 * n + 1] = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// BLOBs

TOAKStream* TOAKDataSet::OpenBlob(TField* field, TBlobStreamMode mode) {
    // Opens the stream with the cursor moved for a moment to the record the dataset shows, then
    // puts the cursor back, so that reading a BLOB does not disturb navigation.
    TOAKCursor& cursor = CheckCursor(10108);
    const TDataSetState state = GetState();
    if ((mode == bmWrite || mode == bmReadWrite) && state != dsEdit && state != dsInsert)
        throw EOAKException(10111, "Dataset not in edit or insert mode");
    const uint8_t engineMode = mode == bmRead ? 1 : mode == bmWrite ? 0 : 2;
    // This is the 0-based visible field number. It is not passed through EngineFieldNo, and
    // CloseBlob uses the same numbering.
    const int32_t fieldNo = field->GetFieldNo() - 1;
    TRecordBuffer record = GetActiveRecordBuffer();
    // Without an active record there is no position to move to, so the cursor gets the flags of an
    // insert.
    if (record == nullptr) return cursor.OpenBlob(true, false, false, engineMode, fieldNo);
    void* saved = cursor.SavePosition();
    TOAKStream* stream = nullptr;
    // Declared outside the try block, so the cursor still points at this record while its position
    // is restored on either path, and returns to its own record when the method ends.
    TCursorOn on(*this, RecordOf(record));
    try {
        // The record id is read from the bookmark kept right behind the column data. The two flags
        // are cleared next, since they may still describe where the cursor last stopped.
        cursor.SetPosition(TOAKRecordID::Load(RecordOf(record) + cursor.GetColumnDataEnd()));
        cursor.SetBOF(false);
        cursor.SetEOF(false);
        // Just one of the three flags is true: inserting, editing or neither.
        stream = cursor.OpenBlob(state == dsInsert, state == dsEdit, state != dsInsert && state != dsEdit, engineMode,
                                 fieldNo);
    } catch (...) {
        // The saved position must be restored and freed here as well as on the normal path, or a
        // failed open would leave the cursor on another record.
        cursor.RestorePosition(saved);
        cursor.FreePosition(saved);
        throw;
    }
    cursor.RestorePosition(saved);
    cursor.FreePosition(saved);
    return stream;
}

void TOAKDataSet::CloseBlob(TField* field) {
    TOAKCursor& cursor = CheckCursor(10108);
    TRecordBuffer record = GetActiveRecordBuffer();
    // Without an active record the cursor's own record is used, so the close still goes through.
    TCursorOn on(*this, record != nullptr ? RecordOf(record) : FCursorRecord);
    cursor.CloseBlob(field->GetFieldNo() - 1);
}

std::unique_ptr<TStream> TOAKDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    if (mode != bmRead && FReadOnly) throw EOAKException(10107, "Dataset is in read only mode");
    auto stream = std::make_unique<TOAKBLOBStream>(field, mode);
    // A stream refused for a record that changed underneath: show the records as they are now. Only while
    // browsing, so that no pending edit is posted or dropped by the refresh.
    if (!stream->GetOpened() && !FBlobRefreshGuard && GetState() == dsBrowse) {
        // Refreshing can lead to BLOB streams being created again. The guard keeps a refusal
        // during that time from starting another refresh, and it is dropped on both ways out.
        FBlobRefreshGuard = true;
        try {
            Refresh();
        } catch (...) {
            FBlobRefreshGuard = false;
            throw;
        }
        FBlobRefreshGuard = false;
    }
    // The refresh does not retry the open: the caller receives the same stream, which may still be
    // unopened, and can ask GetOpened.
    return stream;
}

// ---------------------------------------------------------------------------------------------------------------
// Engine-facing field values

void TOAKDataSet::GetFieldValue(int32_t fieldIndex, TOAKVariant& value, bool fromTableList, bool copy) {
    TOAKCursor& cursor = CheckCursor(10315);
    int32_t position = fieldIndex;
    if (fromTableList) {
        // A table column has to be found among the visible ones: with visible columns 4 and 0,
        // table column 0 becomes position 1. A column that the projection hides is not found and
        // raises 10315.
        position = -1;
        const TOAKFieldDefs& visible = cursor.GetVisibleFieldDefs();
        for (int32_t i = 0; i < visible.Count() && position < 0; ++i)
            if (visible.GetItem(i)->GetRecordColumnNo() == fieldIndex) position = i;
        if (position < 0)
            throw EOAKException(10315, "Invalid field number - FieldNo = %d, FieldCount = %d",
                                {fieldIndex, visible.Count()});
    }
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) throw EOAKException(10315, SOAKNilPointer);
    // An index outside the visible list is not refused here. It leaves the definition null, and
    // the request goes to the cursor's GetFieldValue with that position.
    const int32_t column = position >= 0 && position < cursor.GetVisibleFieldDefs().Count()
                               ? cursor.GetVisibleFieldDefs().GetItem(position)->GetRecordColumnNo()
                               : -1;
    const TOAKFieldDef* def =
        column >= 0 && column < cursor.GetFieldDefs().Count() ? cursor.GetFieldDefs().GetItem(column) : nullptr;
    if (def == nullptr || !IsBlobBaseType(def->GetBaseType())) {
        // The cursor reads from the record it points at, which is normally its own, so it is
        // turned to the dataset's active record for the call.
        TCursorOn on(*this, RecordOf(record));
        // The cursor's value shares the record's bytes; the caller's value keeps a copy of its own when asked.
        TOAKVariant shared;
        cursor.GetFieldValue(shared, position, false);
        value.Assign(shared, copy);
        return;
    }
    // BLOB contents are fetched through a stream, and field numbers are 1-based where positions
    // are 0-based.
    TField* field = FieldByNumber(position + 1);
    if (field == nullptr) throw EOAKException(10315, SOAKNilPointer);
    TOAKBLOBStream stream(field, bmRead);
    const int64_t size = stream.GetSize();
    // An empty BLOB yields a cleared value of the column's type, not a value of zero length.
    if (size <= 0) {
        value.Clear(def->GetBaseType());
        return;
    }
    // Variant sizes are 32-bit, so the size is checked before it is narrowed. The message quotes
    // the limit because the real size does not fit its number.
    if (size > INT32_MAX)
        throw EOAKException(10315, "Invalid data size %d for type '%s'",
                            {static_cast<int32_t>(INT32_MAX), AnsiString("BLOB")});
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.Seek(0, soBeginning);
    stream.ReadBuffer(bytes.data(), static_cast<int32_t>(size));
    value.SetData(bytes.data(), static_cast<int32_t>(size), true, def->GetBaseType());
}

void TOAKDataSet::SetFieldValue(const TOAKVariant& value, int32_t fieldIndex) {
    TOAKCursor& cursor = CheckCursor(10316);
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) throw EOAKException(10316, SOAKNilPointer);
    TField* field = FieldByNumber(fieldIndex + 1);
    // Just BLOB fields with a value go through a stream. Nulls, those for BLOB columns included,
    // are left to the cursor at the end.
    if (!value.IsNull() && field->GetIsBlob()) {
        // A text given for a MEMO column (a set operation's column takes its left side's type) is stored as the
        // column's text: its characters, not the whole buffer of its own type.
        const TOAKFieldDefs& visible = cursor.GetVisibleFieldDefs();
        // An index outside the visible list gives type 0, which skips the text conversion below.
        const uint8_t type =
            fieldIndex >= 0 && fieldIndex < visible.Count() ? visible.GetItem(fieldIndex)->GetBaseType() : 0;
        TOAKVariant text;
        const void* data = value.GetDataPointer();
        int32_t size = value.GetSize();
        if (value.IsString() && (type == bftMemo || type == bftWideMemo)) {
            // The cast works in place and the given value is const, so a copy is converted. The
            // copy is declared outside this block because the data pointer must stay valid until
            // WriteBuffer has run.
            text.Assign(value, true);
            text.CastTo(type == bftWideMemo ? bftWideString : bftString);
            size = BlobTextSize(text);
            data = text.GetDataPointer();
        }
        TOAKBLOBStream stream(field, bmWrite);
        // With nothing to write, the stream has still been opened in write mode.
        if (size > 0) stream.WriteBuffer(data, size);
        return;
    }
    cursor.SetFieldValue(value, fieldIndex, RecordOf(record), false);
}

void TOAKDataSet::CopyFieldValue(int32_t toField, TOAKDataSet* source, int32_t fromField) {
    TOAKCursor& cursor = CheckCursor(10500);
    if (source == nullptr) throw EOAKException(10503, SOAKNilPointer);
    // The source must have an open cursor of its own. This call is made for its check, which
    // raises 10504 rather than the target's 10500.
    TOAKCursor& sourceCursor = source->CheckCursor(10504);
    TRecordBuffer from = source->GetActiveRecordBuffer();
    TRecordBuffer to = GetActiveRecordBuffer();
    if (from == nullptr || to == nullptr) throw EOAKException(10500, SOAKNilPointer);
    // Both cursors are turned to their datasets' active records for the copy. The guards end in
    // reverse order, the target's first. The two field numbers are handed to CopyField
    // untranslated.
    TCursorOn sourceOn(*source, RecordOf(from));
    TCursorOn on(*this, RecordOf(to));
    (void)sourceCursor;
    cursor.CopyField(RecordOf(from), fromField, RecordOf(to), toField);
}

void TOAKDataSet::SetFilterExpression(TOAKExpression* expression, bool caseInsensitive, bool partialCompare) {
    // The engine cursor is used, so a filter can also be set on a closed dataset that has just
    // been prepared.
    TOAKCursor* cursor = GetEngineCursor();
    if (cursor == nullptr) throw EOAKException(10300, SOAKNilPointer);
    cursor->SetFilterExpression(expression, caseInsensitive, partialCompare);
}

bool TOAKDataSet::CheckRecordConstraints() {
    TOAKCursor& cursor = CheckCursor(10500);
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) throw EOAKException(10500, SOAKNilPointer);
    // The check must see the values being edited, which are in the dataset's buffer and not in the
    // cursor's own record.
    TCursorOn on(*this, RecordOf(record));
    return cursor.CheckConstraints(true);
}

void TOAKDataSet::ApplyProjection(const TStrings& fieldNames, const TStrings& newNames) {
    // A prepared but closed dataset has no fields to rebuild, so the projection is just noted on
    // its cursor and shows at the next open.
    if (FPreparedCursor && !GetActive()) {
        FPreparedCursor->SetProjection(fieldNames, newNames);
        FPreparedCursor->SetProjectionFlag(true);
        // As after the reopen of an open dataset, the index definitions are read again when the dataset opens.
        TakeSavedDefinitions();
        // The saved copies are taken lazily, so they had to be taken before this line; afterwards
        // they would be copies of an empty list.
        FAdvIndexDefs.Clear();
        FOAKIndexDefs.Clear();
        PreparedIndexDefsCleared();
        return;
    }
    TOAKCursor& cursor = CheckCursor(10320);
    // The projection is set before the reopen, so that the open finds the projected columns on the
    // cursor.
    cursor.SetProjection(fieldNames, newNames);
    cursor.SetProjectionFlag(true);
    // Both marks must be in place before Close, which would otherwise destroy the cursor that Open
    // is to take up again.
    FCursorInUse = true;
    FKeptCursor = &cursor;
    try {
        Close();
        Open();
    } catch (...) {
        // The marks are dropped on failure too, so that a later close does not treat the cursor as
        // kept. The projection itself is not undone.
        FKeptCursor = nullptr;
        FCursorInUse = false;
        throw;
    }
    // The database may have been released and bound again between Close and Open, so the kept
    // cursor is given the session connected now.
    if (FDatabase != nullptr && FDatabase->GetHandle() != nullptr) cursor.SetSession(FDatabase->GetHandle());
    FKeptCursor = nullptr;
    FCursorInUse = false;
}
