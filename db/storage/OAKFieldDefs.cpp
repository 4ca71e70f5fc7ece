// Column definitions and their collection.
#include "db/storage/OAKDefinitions.h"
#include "db/storage/OAKDefinitionsIO.h"
#include "db/storage/OAKException.h"

using namespace oakdefs;

// A loaded definition that is not a BLOB keeps this block size, since its stream holds none.
TOAKFieldDef::TOAKFieldDef() : FBLOBBlockSize(OAKDefaultBLOBBlockSize) {}

// Both sizes derive from the base type and declared size, so this must run after either changes. A
// BLOB takes 6 bytes in the stored record, whatever its value size in the buffer; other types use
// the same size in both.
void TOAKFieldDef::CalculateSizes() {
    FValueSize = GetDataTypeValueSize(FBaseType, FSize);
    FStoredSize = IsBlobBaseType(FBaseType) ? 6 : FValueSize;
}

// The type is looked up before anything is assigned, so an unsupported one throws and leaves the
// definition unchanged. The offsets are not touched here; the owning collection has to run
// CalculateOffsets afterwards.
void TOAKFieldDef::SetFieldType(uint8_t advancedType, int32_t size) {
    uint8_t baseType = AdvancedTypeToBaseType(advancedType);
    if (baseType == 0) throw EOAKException(30007, "Unsupported data type '%s'", {AdvancedTypeToSQLName(advancedType)});
    FAdvancedType = advancedType;
    FBaseType = baseType;
    FSize = size;
    CalculateSizes();
}

// The base part is copied even when the source is not a field definition; the rest is then
// skipped. Sizes and offsets are copied as they stand, so the offsets describe the source's place
// in its own collection until CalculateOffsets runs on this one.
void TOAKFieldDef::Assign(const TOAKMetaObjectDef& source) {
    TOAKMetaObjectDef::Assign(source);
    const auto* field = AsDefinitionOf<TOAKFieldDef>(source);
    if (field == nullptr || field == this) return;
    FBaseType = field->FBaseType;
    FAdvancedType = field->FAdvancedType;
    FSize = field->FSize;
    FStoredSize = field->FStoredSize;
    FValueSize = field->FValueSize;
    FStoredOffset = field->FStoredOffset;
    FBufferOffset = field->FBufferOffset;
    FDefaultValue.Assign(field->FDefaultValue, true);
    FBLOBCompressionAlgorithm = field->FBLOBCompressionAlgorithm;
    FBLOBCompressionMode = field->FBLOBCompressionMode;
    FBLOBBlockSize = field->FBLOBBlockSize;
    FAutoincIncrement = field->FAutoincIncrement;
    FAutoincInitialValue = field->FAutoincInitialValue;
    FAutoincMinValue = field->FAutoincMinValue;
    FAutoincMaxValue = field->FAutoincMaxValue;
    FAutoincCycled = field->FAutoincCycled;
}

// Must read in exactly the order and widths SaveToStream writes, as nothing in the stream marks
// the individual values. Every direct read passes its own error code, which tells where a load
// failed.
void TOAKFieldDef::LoadFromStream(TStream& stream) {
    TOAKMetaObjectDef::LoadFromStream(stream);
    FBaseType = ReadU8(stream, 10187);
    FAdvancedType = ReadU8(stream, 10188);
    FSize = ReadI32(stream, 10189);
    // The base type just read decides whether these three values are present; SaveToStream tests
    // the same condition, and a difference would shift everything after them.
    if (IsBlobBaseType(FBaseType)) {
        FBLOBCompressionAlgorithm = ReadU8(stream, 10192);
        FBLOBCompressionMode = ReadU8(stream, 10193);
        FBLOBBlockSize = ReadI32(stream, 10194);
    }
    FAutoincIncrement = ReadI64(stream, 30407);
    FAutoincInitialValue = ReadI64(stream, 30408);
    FAutoincMinValue = ReadI64(stream, 30409);
    FAutoincMaxValue = ReadI64(stream, 30410);
    FAutoincCycled = ReadU8(stream, 30411) != 0;
    FDefaultValue.SetNull();
    FDefaultValue.LoadFromStream(stream);
    // The sizes are not in the stream, so they are worked out once type and size are known.
    // Offsets are not loaded either and need CalculateOffsets on the collection.
    CalculateSizes();
}

void TOAKFieldDef::SaveToStream(TStream& stream) const {
    TOAKMetaObjectDef::SaveToStream(stream);
    WriteU8(stream, FBaseType, 10170);
    WriteU8(stream, FAdvancedType, 10171);
    WriteI32(stream, FSize, 10172);
    if (IsBlobBaseType(FBaseType)) {
        WriteU8(stream, FBLOBCompressionAlgorithm, 10175);
        WriteU8(stream, FBLOBCompressionMode, 10176);
        WriteI32(stream, FBLOBBlockSize, 10177);
    }
    WriteI64(stream, FAutoincIncrement, 30412);
    WriteI64(stream, FAutoincInitialValue, 30413);
    WriteI64(stream, FAutoincMinValue, 30414);
    WriteI64(stream, FAutoincMaxValue, 30415);
    WriteU8(stream, FAutoincCycled ? 1 : 0, 30416);
    FDefaultValue.SaveToStream(stream);
}

// ---- TOAKFieldDefs ----

TOAKMetaObjectDef* TOAKFieldDefs::InternalAddCreated() {
    FItems.push_back(std::make_unique<TOAKFieldDef>());
    return FItems.back().get();
}

// The base load comes first because it sets FLoadCount. A field joins the list only after it has
// loaded completely, so a failure throws without leaving a half-read one behind.
void TOAKFieldDefs::LoadFromStream(TStream& stream) {
    TOAKMetaObjectDefs::LoadFromStream(stream);
    for (int32_t i = 0; i < FLoadCount; ++i) {
        auto field = std::make_unique<TOAKFieldDef>();
        field->LoadFromStream(stream);
        FItems.push_back(std::move(field));
    }
}

// Gives nullptr for an unknown name. The collection keeps ownership of the definition returned.
TOAKFieldDef* TOAKFieldDefs::GetFieldDefByName(const AnsiString& name) const {
    int32_t i = IndexOf(name);
    return i < 0 ? nullptr : GetItem(i);
}

// The size of a row in memory: null flags first, then the value sizes. With 1 byte of flags and
// values of 8 and 4 bytes it is 13.
int32_t TOAKFieldDefs::GetRecordBufferSize() const {
    int64_t size = GetNullFlagsSize();
    for (int32_t i = 0; i < Count(); ++i) size += GetItem(i)->GetValueSize();
    return static_cast<int32_t>(size);
}

int32_t TOAKFieldDefs::GetStoredRecordSize() const {
    int64_t size = GetNullFlagsSize();
    for (int32_t i = 0; i < Count(); ++i) size += GetItem(i)->GetStoredSize();
    return static_cast<int32_t>(size);
}

// Lays the fields out in list order, without padding, in two parallel layouts that both start
// after the null flags. With 1 byte of flags, a BLOB whose value size is 8 and then a 4-byte
// field, the buffer offsets are 1 and 9 and the stored offsets 1 and 7. Run it again after fields
// are added, reordered or retyped, or rows will be addressed by stale offsets.
void TOAKFieldDefs::CalculateOffsets() {
    int32_t bufferOffset = GetNullFlagsSize();
    int32_t storedOffset = bufferOffset;
    for (int32_t i = 0; i < Count(); ++i) {
        TOAKFieldDef* field = GetItem(i);
        field->SetBufferOffset(bufferOffset);
        field->SetStoredOffset(storedOffset);
        bufferOffset += field->GetValueSize();
        storedOffset += field->GetStoredSize();
    }
}
