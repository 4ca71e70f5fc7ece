// Constraint definitions and their collection.
#include "db/storage/OAKDefinitions.h"
#include "db/storage/OAKDefinitionsIO.h"
#include "db/storage/OAKException.h"

using namespace oakdefs;

namespace {

// The codes handed to the stream helpers, one table for each constraint kind and direction. ids[i]
// goes with pair id i, while pair name i uses names[2 * i] and names[2 * i + 1]: reading the third
// name of a not null constraint passes 10256 and 10257.
constexpr TOAKConstraintCodes NotNullReadCodes{{10249, 10250, 10251}, {10252, 10253, 10254, 10255, 10256, 10257}};
constexpr TOAKConstraintCodes NotNullWriteCodes{{10240, 10241, 10242}, {10243, 10244, 10245, 10246, 10247, 10248}};
constexpr TOAKConstraintCodes CheckReadCodes{{10230, 10231, 10232}, {10233, 10234, 10235, 10236, 10237, 10238}};
constexpr TOAKConstraintCodes CheckWriteCodes{{10227, 10228, 10229}, {10221, 10222, 10223, 10224, 10225, 10226}};

}  // namespace

// Throws before storing, so a name that is too long leaves the old one in place; a length equal to
// the maximum is accepted. i must be 0 to 2 and is not checked here. The stream loaders write
// FPairNames directly and do not pass through this test.
void TOAKConstraintDef::SetPairName(int i, const AnsiString& value) {
    if (value.size() > MaxPairNameLength()) throw EOAKException(10602, "Name too long to be stored: '%s'", {value});
    FPairNames[i] = value;
}

void TOAKConstraintDef::Assign(const TOAKMetaObjectDef& source) {
    TOAKMetaObjectDef::Assign(source);
    const auto* constraint = dynamic_cast<const TOAKConstraintDef*>(&source);
    // A source that is not a constraint contributes just its base part, and the pair names and ids
    // here stay as they were.
    if (constraint == nullptr || constraint == this) return;
    for (int i = 0; i < 3; ++i) {
        // Goes through the setter so that this object's own length limit applies. If a name is
        // refused, the exception leaves the pairs before it already copied.
        SetPairName(i, constraint->FPairNames[i]);
        FPairIDs[i] = constraint->FPairIDs[i];
    }
}

// ---- TOAKConstraintDefUnique ----

void TOAKConstraintDefUnique::Assign(const TOAKMetaObjectDef& source) {
    // A primary key is a kind of TOAKConstraintDefUnique, so columns can be copied between the
    // two. Any other source leaves the column list unchanged.
    TOAKConstraintDef::Assign(source);
    if (const auto* unique = dynamic_cast<const TOAKConstraintDefUnique*>(&source); unique && unique != this)
        FColumns = unique->FColumns;
}

// Fields carry no tags, so they are recognised by position alone: base part, three ids, three
// names, column count, columns. SaveToStream must write the same order, and the flag true for the
// names must agree on both sides.
void TOAKConstraintDefUnique::LoadFromStream(TStream& stream) {
    TOAKMetaObjectDef::LoadFromStream(stream);
    FPairIDs[0] = ReadI32(stream, 30303);
    FPairIDs[1] = ReadI32(stream, 30304);
    FPairIDs[2] = ReadI32(stream, 30317);
    FPairNames[0] = ReadPrefixedShortString(stream, true, 30305, 30306);
    FPairNames[1] = ReadPrefixedShortString(stream, true, 30307, 30308);
    FPairNames[2] = ReadPrefixedShortString(stream, true, 30321, 30322);
    // An entry takes at least its id, its length word and the length byte.
    int32_t count = CheckCount(stream, ReadI32(stream, 30309), 9);
    // Loading into an object that already has columns replaces them instead of adding to them.
    FColumns.clear();
    for (int32_t i = 0; i < count; ++i) {
        TOAKConstraintColumn column;
        column.ObjectID = ReadI32(stream, 30310);
        column.Name = ReadPrefixedShortString(stream, true, 30311, 30312);
        FColumns.push_back(std::move(column));
    }
}

void TOAKConstraintDefUnique::SaveToStream(TStream& stream) const {
    TOAKMetaObjectDef::SaveToStream(stream);
    WriteI32(stream, FPairIDs[0], 30313);
    WriteI32(stream, FPairIDs[1], 30314);
    WriteI32(stream, FPairIDs[2], 30318);
    WritePrefixedShortString(stream, FPairNames[0], true, 30315, 30316);
    WritePrefixedShortString(stream, FPairNames[1], true, 30317, 30318);
    WritePrefixedShortString(stream, FPairNames[2], true, 30323, 30324);
    // The count must come before the entries, because LoadFromStream needs it to know how many to
    // read.
    WriteI32(stream, static_cast<int32_t>(FColumns.size()), 30319);
    for (const TOAKConstraintColumn& column : FColumns) {
        WriteI32(stream, column.ObjectID, 30320);
        WritePrefixedShortString(stream, column.Name, true, 30321, 30322);
    }
}

// ---- not null and check ----

void TOAKColumnConstraintDef::LoadFromStream(TStream& stream) {
    // Shared by not null and check constraints, which differ here only in the codes their
    // constructors pass. The names are read with false where unique constraints use true, so the
    // name helpers cannot be swapped between the two kinds.
    TOAKMetaObjectDef::LoadFromStream(stream);
    for (int i = 0; i < 3; ++i) FPairIDs[i] = ReadI32(stream, FReadCodes.ids[i]);
    for (int i = 0; i < 3; ++i)
        FPairNames[i] = ReadPrefixedShortString(stream, false, FReadCodes.names[2 * i], FReadCodes.names[2 * i + 1]);
}

// Mirrors LoadFromStream: all three ids come first, then all three names, not id and name in turn.
void TOAKColumnConstraintDef::SaveToStream(TStream& stream) const {
    TOAKMetaObjectDef::SaveToStream(stream);
    for (int i = 0; i < 3; ++i) WriteI32(stream, FPairIDs[i], FWriteCodes.ids[i]);
    for (int i = 0; i < 3; ++i)
        WritePrefixedShortString(stream, FPairNames[i], false, FWriteCodes.names[2 * i], FWriteCodes.names[2 * i + 1]);
}

TOAKConstraintDefNotNull::TOAKConstraintDefNotNull()
    : TOAKColumnConstraintDef(ctNotNull, NotNullReadCodes, NotNullWriteCodes) {}

TOAKConstraintDefCheck::TOAKConstraintDefCheck() : TOAKColumnConstraintDef(ctCheck, CheckReadCodes, CheckWriteCodes) {}

// A source of another kind leaves both bounds untouched.
void TOAKConstraintDefCheck::Assign(const TOAKMetaObjectDef& source) {
    TOAKConstraintDef::Assign(source);
    if (const auto* check = dynamic_cast<const TOAKConstraintDefCheck*>(&source); check && check != this) {
        FMinValue.Assign(check->FMinValue, true);
        FMaxValue.Assign(check->FMaxValue, true);
    }
}

// The bounds follow the names, minimum first. They are read without a condition because
// SaveToStream writes both even when one is null; skipping a null bound on one side would shift
// all later reads.
void TOAKConstraintDefCheck::LoadFromStream(TStream& stream) {
    TOAKColumnConstraintDef::LoadFromStream(stream);
    FMinValue.LoadFromStream(stream);
    FMaxValue.LoadFromStream(stream);
}

void TOAKConstraintDefCheck::SaveToStream(TStream& stream) const {
    TOAKColumnConstraintDef::SaveToStream(stream);
    FMinValue.SaveToStream(stream);
    FMaxValue.SaveToStream(stream);
}

// ---- TOAKConstraintDefs ----

namespace {

// The type byte has to be known before the object exists, which is why the collection reads and
// writes it and not the constraint itself. An unknown type gives null, and the caller reports it.
std::unique_ptr<TOAKConstraintDef> CreateConstraint(uint8_t constraintType) {
    switch (constraintType) {
        case ctPrimaryKey: return std::make_unique<TOAKConstraintDefPrimary>();
        case ctUnique: return std::make_unique<TOAKConstraintDefUnique>();
        case ctNotNull: return std::make_unique<TOAKConstraintDefNotNull>();
        case ctCheck: return std::make_unique<TOAKConstraintDefCheck>();
        default: return nullptr;
    }
}

}  // namespace

void TOAKConstraintDefs::LoadFromStream(TStream& stream) {
    // Must run first, as the loop below depends on FLoadCount.
    TOAKMetaObjectDefs::LoadFromStream(stream);
    for (int32_t i = 0; i < FLoadCount; ++i) {
        uint8_t constraintType = ReadU8(stream, 10220);
        std::unique_ptr<TOAKConstraintDef> constraint = CreateConstraint(constraintType);
        if (!constraint)
            throw EOAKException(30316, "Unknown Constraint Type: '%d'", {static_cast<int>(constraintType)});
        // Loaded before it joins the list: if reading throws, the half-filled constraint is
        // destroyed and the list holds only complete ones.
        constraint->LoadFromStream(stream);
        FItems.push_back(std::move(constraint));
    }
}

// Layout: the count, then for each constraint its type byte followed by its own data.
// LoadFromStream picks the class from that byte, so it must stay in front.
void TOAKConstraintDefs::SaveToStream(TStream& stream) const {
    WriteI32(stream, Count(), 10158);
    for (int32_t i = 0; i < Count(); ++i) {
        const TOAKConstraintDef* constraint = GetConstraintDef(i);
        WriteU8(stream, constraint->GetConstraintType(), 10219);
        constraint->SaveToStream(stream);
    }
}

void TOAKConstraintDefs::Assign(const TOAKMetaObjectDefs& source) {
    // Without this test Clear would empty the source before it is copied.
    if (&source == this) return;
    Clear();
    for (int32_t i = 0; i < source.Count(); ++i) {
        const auto* item = dynamic_cast<const TOAKConstraintDef*>(source.GetItem(i));
        TOAKConstraintDef* created = nullptr;
        // 255 stands for an item that is not a constraint and leads to the default branch, so item
        // is not null when it is dereferenced below. An exception here leaves the items copied so
        // far in the list.
        switch (item ? item->GetConstraintType() : 255) {
            case ctPrimaryKey: created = AddPrimaryKey(); break;
            case ctUnique: created = AddUnique(); break;
            case ctNotNull: created = AddNotNull(); break;
            case ctCheck: created = AddCheck(); break;
            default: throw EOAKException(30035, "Not implemented yet");
        }
        created->Assign(*item);
    }
}

// The list owns the new constraint and the caller gets a plain pointer to fill in. It stays valid
// while other items are added, since the list holds pointers to the objects, and ends when this
// item is deleted.
TOAKConstraintDefNotNull* TOAKConstraintDefs::AddNotNull() {
    auto item = std::make_unique<TOAKConstraintDefNotNull>();
    auto* created = item.get();
    FItems.push_back(std::move(item));
    return created;
}

TOAKConstraintDefCheck* TOAKConstraintDefs::AddCheck() {
    auto item = std::make_unique<TOAKConstraintDefCheck>();
    // Taken before the move, which leaves item null.
    auto* created = item.get();
    FItems.push_back(std::move(item));
    return created;
}

// The result can also be used as a TOAKConstraintDefUnique, which lets a caller fill primary and
// unique constraints through one pointer.
TOAKConstraintDefPrimary* TOAKConstraintDefs::AddPrimaryKey() {
    auto item = std::make_unique<TOAKConstraintDefPrimary>();
    auto* created = item.get();
    FItems.push_back(std::move(item));
    return created;
}

// The new constraint has no index name or columns yet; the caller supplies them, or Assign copies
// them from another constraint.
TOAKConstraintDefUnique* TOAKConstraintDefs::AddUnique() {
    auto item = std::make_unique<TOAKConstraintDefUnique>();
    auto* created = item.get();
    FItems.push_back(std::move(item));
    return created;
}
