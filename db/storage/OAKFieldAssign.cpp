/*
 * Copies one field's current value into another, choosing a route from the two field types. Two
 * BLOB fields are joined stream to stream before the null test; after it, a null source clears the
 * destination and the remaining pairs use a raw, typed or variant transfer. The streams come from
 * the fields' datasets and are held by unique_ptr, so they are released when their branch ends or
 * an exception leaves it.
 */
#include "db/storage/OAKFieldAssign.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "db/storage/OAKException.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Streams.h"

namespace {

// The caller owns the stream and may use it without a null test, because a missing dataset or a
// missing stream has already thrown here.
std::unique_ptr<TStream> OpenBlobStream(TField* field, TBlobStreamMode mode) {
    if (field->GetDataSet() == nullptr) throw EOAKException(0, SOAKNilPointer);
    std::unique_ptr<TStream> stream = field->GetDataSet()->CreateBlobStream(field, mode);
    if (!stream) throw EOAKException(0, SOAKNilPointer);
    return stream;
}

// Where the value starts: after the graphic header when the stream begins with one.
int64_t SkipGraphicHeader(TStream& stream) {
    // A stream under 8 bytes cannot hold the header and is copied from 0. The read moves the
    // position, which does no harm because CopyRest sets it again.
    const int64_t size = stream.GetSize();
    if (size < 8) return 0;
    uint8_t header[8];
    stream.SetPosition(0);
    if (stream.Read(header, 8) != 8) return 0;
    uint16_t kind, version;
    uint32_t length;
    kind = LoadLE<uint16_t>(header);
    version = LoadLE<uint16_t>(header + 2);
    length = LoadLE<uint32_t>(header + 4);
    // All three header words must match, so ordinary data that merely starts with similar bytes is
    // kept whole. A 108-byte stream whose length word is 100 gives 8; with 99 there it gives 0.
    return kind == 1 && version == 0x0100 && static_cast<int64_t>(length) == size - 8 ? 8 : 0;
}

// Copies in blocks of 65536 bytes, so memory use does not grow with the BLOB. With full reads,
// 150008 bytes from start 8 go out as 65536, 65536 and 18928.
void CopyRest(TStream& source, int64_t start, TStream& destination) {
    source.SetPosition(start);
    std::vector<uint8_t> block(65536);
    for (;;) {
        const int32_t n = source.Read(block.data(), static_cast<int32_t>(block.size()));
        if (n <= 0) break;
        destination.WriteBuffer(block.data(), n);
    }
}

}  // namespace

void AssignFieldData(TField* source, TField* destination) {
    if (source == nullptr || destination == nullptr) throw EOAKException(0, SOAKNilPointer);
    const TFieldType sourceType = source->GetDataType();
    const bool sourceBlob = source->GetIsBlob();
    const bool destinationBlob = destination->GetIsBlob();

    // Tested before the null check, so a null BLOB source also takes this route: the destination
    // is still opened for writing, even when there is nothing to copy.
    if (sourceBlob && destinationBlob) {
        std::unique_ptr<TStream> from = OpenBlobStream(source, bmRead);
        std::unique_ptr<TStream> to = OpenBlobStream(destination, bmWrite);
        CopyRest(*from, SkipGraphicHeader(*from), *to);
        return;
    }
    // The branches below rely on this and can assume that the source has a value.
    if (source->GetIsNull()) {
        destination->Clear();
        return;
    }
    if (sourceType == ftLargeint) {
        destination->SetAsLargeInt(source->GetAsLargeInt());
    } else if (sourceType == ftVarBytes && destination->GetDataType() == ftVarBytes) {
        // The raw form is a length word and the bytes; the length is cut to what the destination holds.
        const int sourceSize = source->GetDataSize(), destinationSize = destination->GetDataSize();
        // Sized for the larger field so that either raw form fits, and zeroed so that bytes the
        // source does not fill are defined. With a source of 12 bytes and a destination of 6, a
        // length of 10 becomes min(10, 6 - 2) = 4.
        std::vector<uint8_t> data(static_cast<size_t>(std::max(sourceSize, destinationSize)), 0);
        source->GetData(data.data());
        uint16_t length;
        std::memcpy(&length, data.data(), 2);
        length = static_cast<uint16_t>(std::min<int>(length, std::max(0, destinationSize - 2)));
        std::memcpy(data.data(), &length, 2);
        destination->SetData(data.data());
    } else if (sourceType == ftWideString && destinationBlob) {
        // A wide memo holds little-endian code units.
        const WideString text = source->GetAsWideString();
        std::vector<uint8_t> bytes(text.size() * 2);
        StoreUtf16LE(bytes.data(), text.data(), text.size());
        std::unique_ptr<TStream> to = OpenBlobStream(destination, bmWrite);
        to->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    } else if (sourceBlob && destination->GetDataType() == ftWideString) {
        std::unique_ptr<TStream> from = OpenBlobStream(source, bmRead);
        // Integer division drops an odd last byte: a 7-byte BLOB gives 3 code units, and 6 bytes
        // are read.
        WideString text(static_cast<size_t>(from->GetSize() / 2), u'\0');
        std::vector<uint8_t> bytes(text.size() * 2);
        from->SetPosition(0);
        from->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        LoadUtf16LE(bytes.data(), text.data(), text.size());
        destination->SetAsWideString(text);
    } else if (sourceType == ftString && dynamic_cast<const TStringField*>(source) != nullptr) {
        // The typed calls a text's variant would make, without building the variant: copies run per row.
        destination->SetAsString(source->GetAsString());
    } else if ((sourceType == ftSmallint || sourceType == ftInteger || sourceType == ftWord) &&
               dynamic_cast<const TIntegerField*>(source) != nullptr) {
        destination->SetAsInteger(source->GetAsInteger());
    } else {
        destination->SetAsVariant(source->GetAsVariant());
    }
}
