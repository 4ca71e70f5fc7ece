// BLOB values of a temporary table: entries appended to the table's BLOB stream (OAKTemporaryBlobs.h), named by
// their position in the column's buffer slot.
#include <cstring>

#include "db/components/OAKLocalBLOBStream.h"
#include "db/storage/OAKCompressedBLOBStream.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKStreams.h"
#include "db/storage/OAKTemporaryBlobs.h"
#include "db/storage/OAKTemporaryTableData.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// A memory-only table's BLOB stream starts with this capacity.
constexpr int32_t MemoryBlobStreamCapacity = 0x100000;

// The null bits lie at the front of the record buffer, one per field, and a set bit means null.
// Field 10 is bit 2 of byte 1.
bool IsNull(const uint8_t* buffer, int32_t fieldNo) { return (buffer[fieldNo / 8] >> (fieldNo % 8) & 1) != 0; }

// Points the column at an entry, or makes it null.
void SetEntry(uint8_t* buffer, const TOAKFieldDef& field, int32_t fieldNo, int64_t position, bool null) {
    // The slot is written for a null column too, with position 0, so it never keeps the position
    // of a value the column no longer has.
    StoreLE(buffer + field.GetBufferOffset(), position);
    const uint8_t mask = static_cast<uint8_t>(1u << (fieldNo % 8));
    if (null)
        buffer[fieldNo / 8] |= mask;
    else
        buffer[fieldNo / 8] &= static_cast<uint8_t>(~mask);
}

// Meaningful only after IsNull has answered false. The null bit, not the number in the slot, tells
// whether the column has an entry.
int64_t EntryOf(const uint8_t* buffer, const TOAKFieldDef& field) {
    return LoadLE<int64_t>(buffer + field.GetBufferOffset());
}

}  // namespace

// Reads the field definitions and FMemoryOnly, so both must be in place before the call. Positions
// held in existing record buffers mean nothing in the new stream, hence the records have to go
// along with it.
void TOAKTemporaryTableData::ResetBlobStream() {
    // Released before the early return, so a table without BLOB columns doesn't keep a stream from
    // an earlier definition.
    FBlobStream.reset();
    if (!FFieldManager || !FFieldManager->HasBlobFields()) return;
    if (FMemoryOnly)
        FBlobStream = std::make_unique<TOAKMemoryStream>(nullptr, MemoryBlobStreamCapacity);
    else
        FBlobStream = std::make_unique<TOAKTemporaryStream>(false);
}

// Without a field manager the count is 0, so every field number ends in the same 10138 error
// instead of a null access.
const TOAKFieldDef* TOAKTemporaryTableData::BlobColumn(int32_t fieldNo) const {
    const int32_t count = FFieldManager ? FFieldManager->GetFieldDefs().Count() : 0;
    const TOAKFieldDef* field =
        fieldNo >= 0 && fieldNo < count ? FFieldManager->GetFieldDefs().GetItem(fieldNo) : nullptr;
    if (field == nullptr || !IsBlobBaseType(field->GetBaseType()))
        throw EOAKException(10138, "Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, count});
    return field;
}

void TOAKTemporaryTableData::WriteBlobStream(TOAKCursor* cursor, int32_t fieldNo, TOAKStream* stream) {
    TLockGuard guard(this);
    if (!FBlobStream) throw EOAKException(10144, SOAKNilPointer);
    auto* local = dynamic_cast<TOAKLocalBLOBStream*>(stream);
    if (local == nullptr) throw EOAKException(10144, SOAKNilPointer);
    // An unmodified stream leaves the slot alone: the column goes on naming its present entry and
    // nothing is appended.
    if (!local->GetModified()) return;
    const TOAKFieldDef* field = BlobColumn(fieldNo);
    auto* compressed = dynamic_cast<TOAKCompressedBLOBStream*>(local->GetInnerStream());
    uint8_t* buffer = cursor != nullptr ? cursor->GetCurrentRecord() : nullptr;
    if (compressed == nullptr || buffer == nullptr) throw EOAKException(10144, SOAKNilPointer);
    if (compressed->GetSize() == 0) {
        SetEntry(buffer, *field, fieldNo, 0, true);
        return;
    }
    // The entry takes its header from the compressed stream's descriptor and its bytes from the
    // stream underneath, so the value is stored in its compressed form as it stands.
    uint32_t words[3];
    compressed->GetDescriptor().StoreHeaderWords(words);
    const int64_t position =
        OAKTemporaryBlob::AppendStream(*FBlobStream, words, compressed->GetUnderlyingStream(), {10422, 10145});
    // The slot changes only once the append has returned. If the append throws, the record buffer
    // still names the old value.
    SetEntry(buffer, *field, fieldNo, position, false);
}

TOAKStream* TOAKTemporaryTableData::OpenRecordBlob(TOAKCursor*, const uint8_t* record, int32_t fieldNo,
                                                   uint8_t openMode) {
    TLockGuard guard(this);
    if (!FBlobStream) throw EOAKException(10140, SOAKNilPointer);
    const TOAKFieldDef* field = BlobColumn(fieldNo);
    // The compressed stream works on this one by reference, so the returned local stream is given
    // a share in it as well, which keeps it alive as long as needed.
    auto value = std::make_shared<TOAKTemporaryStream>(FMemoryOnly);
    TOAKCompressedBLOBDescriptor descriptor;
    descriptor.BlockSize = static_cast<uint32_t>(field->GetBLOBBlockSize());
    descriptor.CompressionAlgorithm = field->GetBLOBCompressionAlgorithm();
    descriptor.CompressionLevel = field->GetBLOBCompressionMode();
    const uint8_t* buffer = record;
    std::unique_ptr<TOAKCompressedBLOBStream> compressed;
    // Mode 0 writes a new value.
    if (openMode == 0 || buffer == nullptr || IsNull(buffer, fieldNo)) {
        compressed = std::make_unique<TOAKCompressedBLOBStream>(*value, true, true, descriptor);
    } else {
        uint32_t words[3];
        const int64_t stored = OAKTemporaryBlob::CopyTo(*FBlobStream, EntryOf(buffer, *field), words, *value);
        // Loading the header words can replace the block size, so the column's own is kept for an
        // entry whose header gives 0.
        const uint32_t columnBlockSize = descriptor.BlockSize;
        descriptor.LoadHeaderWords(words);
        if (descriptor.BlockSize == 0) descriptor.BlockSize = columnBlockSize;
        descriptor.UncompressedSize = stored;
        // The copy was written into this stream, so it is rewound before the compressed stream is
        // opened on it.
        value->Seek(0, soFromBeginning);
        compressed = std::make_unique<TOAKCompressedBLOBStream>(*value, false, false, descriptor);
    }
    return new TOAKLocalBLOBStream(std::move(compressed), fieldNo, openMode, this, value);
}

void TOAKTemporaryTableData::GetBlobData(TOAKCursor*, const uint8_t* buffer, int32_t fieldNo,
                                         std::vector<uint8_t>& data, TOAKBlobDescriptor& descriptor) {
    TLockGuard guard(this);
    // Both results are cleared first, so a null column gives empty data and length 0. It is also
    // answered before the stream is looked at.
    descriptor = {};
    data.clear();
    const TOAKFieldDef* field = BlobColumn(fieldNo);
    if (IsNull(buffer, fieldNo)) return;
    if (!FBlobStream) throw EOAKException(10139, SOAKNilPointer);
    OAKTemporaryBlob::Read(*FBlobStream, EntryOf(buffer, *field), descriptor.Header, data);
    descriptor.Length = static_cast<int64_t>(data.size());
}

// The bytes are appended as given, under the caller's header; nothing is compressed here. With a
// length of 0 or less, data is not read at all.
void TOAKTemporaryTableData::SetBlobData(TOAKCursor*, uint8_t* buffer, int32_t fieldNo, const uint8_t* data,
                                         const TOAKBlobDescriptor& descriptor) {
    TLockGuard guard(this);
    if (!FBlobStream) throw EOAKException(10506, SOAKNilPointer);
    const TOAKFieldDef* field = BlobColumn(fieldNo);
    if (descriptor.Length <= 0) {
        SetEntry(buffer, *field, fieldNo, 0, true);
        return;
    }
    const int64_t position =
        OAKTemporaryBlob::Append(*FBlobStream, descriptor.Header, data, descriptor.Length, {10507, 10508});
    SetEntry(buffer, *field, fieldNo, position, false);
}
