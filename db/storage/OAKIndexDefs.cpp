// Index definitions, their columns and their collection.
#include "db/storage/OAKDefinitions.h"
#include "db/storage/OAKDefinitionsIO.h"
#include "db/storage/OAKException.h"
#include "platform/os/Collation.h"
#include "platform/rtl/Strings.h"

using namespace oakdefs;

namespace {

// The code passed in tells the caller and the list pair apart: 10276 and 10278 report names
// against sort orders, 10277 and 10279 names against case entries, the lower of each pair coming
// from the search.
[[noreturn]] void RaiseLengths(int32_t code, int32_t l1, int32_t l2) {
    throw EOAKException(code, "Error - different lists length. L1 = %d, L2 = %d", {l1, l2});
}

}  // namespace

// Keeps the first 255 bytes, the most that a single length byte can count when the name is stored;
// a shorter or empty value is taken as it is.
void TOAKIndexColumn::SetName(const AnsiString& value) { FName = value.substr(0, 255); }

// Reads in the order SaveToStream writes. A nonzero flag byte counts as true and is written back
// as 1.
void TOAKIndexColumn::LoadFromStream(TStream& stream) {
    FName = ReadShortString(stream, 10358, 10359);
    FDescending = ReadU8(stream, 10360) != 0;
    FCaseInsensitive = ReadU8(stream, 10361) != 0;
    FIndexedLength = ReadI32(stream, 20168);
}

void TOAKIndexColumn::SaveToStream(TStream& stream) const {
    WriteShortString(stream, FName, 10354, 10355);
    WriteU8(stream, FDescending ? 1 : 0, 10356);
    WriteU8(stream, FCaseInsensitive ? 1 : 0, 10357);
    WriteI32(stream, FIndexedLength, 20169);
}

// ---- TOAKIndexDef ----

void TOAKIndexDef::Assign(const TOAKMetaObjectDef& source) {
    TOAKMetaObjectDef::Assign(source);
    const auto* index = AsDefinitionOf<TOAKIndexDef>(source);
    // By now the base part has been copied, so a source that is not an index definition changes
    // that part and leaves the index fields as they were.
    if (index == nullptr || index == this) return;
    FIndexKind = index->FIndexKind;
    FUnique = index->FUnique;
    FPrimary = index->FPrimary;
    FRootPage = index->FRootPage;
    FColumns = index->FColumns;
    FTemporary = index->FTemporary;
    FSessionID = index->FSessionID;
    FManagerValue = index->FManagerValue;
    FManagerFlag = index->FManagerFlag;
    FCarriedFields = index->FCarriedFields;
}

// A negative count is taken as 0. Growing keeps the present columns and appends default ones;
// shrinking drops columns from the end.
void TOAKIndexDef::SetColumnCount(int32_t n) { FColumns.resize(static_cast<size_t>(std::max(n, 0))); }

// Both length checks come before the resize, so a mismatch raises with the old columns still in
// place.
void TOAKIndexDef::SetColumns(const TStrings& names, const TStrings& descending, const TStrings& caseInsensitive) {
    if (names.GetCount() != descending.GetCount()) RaiseLengths(10278, names.GetCount(), descending.GetCount());
    if (names.GetCount() != caseInsensitive.GetCount())
        RaiseLengths(10279, names.GetCount(), caseInsensitive.GetCount());
    SetColumnCount(names.GetCount());
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        TOAKIndexColumn& column = FColumns[static_cast<size_t>(i)];
        column.SetName(names[i]);
        // The match is exact: any other entry, "desc" in lower case included, gives an ascending
        // column. The case entry below is treated the same way.
        column.SetDescending(descending[i] == "DESC");
        column.SetCaseInsensitive(caseInsensitive[i] == "NO_CASE");
        column.SetIndexedLength(20);
    }
}

void TOAKIndexDef::LoadFromStream(TStream& stream) {
    TOAKMetaObjectDef::LoadFromStream(stream);
    FIndexKind = ReadU8(stream, 10349);
    FUnique = ReadU8(stream, 10350) != 0;
    FPrimary = ReadU8(stream, 10351) != 0;
    // A stored column takes at least its length byte, two flags and the indexed length.
    int32_t count = ReadI32(stream, 10352);
    // The root page is stored between the count and the columns, so it has to be read before the
    // count is compared with the column data that follows. Three columns, for example, need at
    // least 21 bytes. The check precedes the resize, which would otherwise reserve memory for
    // whatever count the stream gave.
    FRootPage = ReadI32(stream, 10353);
    CheckCount(stream, count, 7);
    FColumns.clear();
    FColumns.resize(static_cast<size_t>(count));
    for (TOAKIndexColumn& column : FColumns) column.LoadFromStream(stream);
    // The flag is not in the stream: the collection leaves temporary indexes out when saving, so a
    // loaded one is permanent.
    FTemporary = false;
}

// The field order is the file format and must stay in step with LoadFromStream. The session, the
// manager values and the temporary flag are not written.
void TOAKIndexDef::SaveToStream(TStream& stream) const {
    TOAKMetaObjectDef::SaveToStream(stream);
    WriteU8(stream, FIndexKind, 10344);
    WriteU8(stream, FUnique ? 1 : 0, 10345);
    WriteU8(stream, FPrimary ? 1 : 0, 10346);
    WriteI32(stream, GetColumnCount(), 10347);
    WriteI32(stream, FRootPage, 10348);
    for (const TOAKIndexColumn& column : FColumns) column.SaveToStream(stream);
}

// ---- TOAKIndexDefs ----

TOAKMetaObjectDef* TOAKIndexDefs::InternalAddCreated() {
    FItems.push_back(std::make_unique<TOAKIndexDef>());
    // The collection keeps ownership. The pointer survives growth of the list, since the list
    // holds pointers to the items, but not the item's replacement.
    return FItems.back().get();
}

void TOAKIndexDefs::LoadFromStream(TStream& stream) {
    TOAKMetaObjectDefs::LoadFromStream(stream);
    for (int32_t i = 0; i < FLoadCount; ++i) {
        auto index = std::make_unique<TOAKIndexDef>();
        index->LoadFromStream(stream);
        // Added after its load succeeded, so an exception midway leaves no half-read definition in
        // the list.
        FItems.push_back(std::move(index));
    }
}

void TOAKIndexDefs::SaveToStream(TStream& stream) const {
    // The count goes ahead of the items, so they are walked twice with the same test; five indexes
    // of which two are temporary store a count of 3. If the two tests differed, the count would
    // not match the items that follow.
    int32_t stored = 0;
    for (int32_t i = 0; i < Count(); ++i)
        if (!GetItem(i)->GetTemporary()) ++stored;
    WriteI32(stream, stored, 10343);
    for (int32_t i = 0; i < Count(); ++i)
        if (!GetItem(i)->GetTemporary()) GetItem(i)->SaveToStream(stream);
}

void TOAKIndexDefs::SetItem(int32_t i, std::unique_ptr<TOAKIndexDef> item) {
    // The range check throws before anything changes. The old definition is destroyed before the
    // new one moves in, so pointers to it obtained earlier become invalid. The new item must not
    // be null, because saving and searching dereference every item.
    FItems.at(static_cast<size_t>(i)).reset();
    FItems[static_cast<size_t>(i)] = std::move(item);
}

TOAKIndexDef* TOAKIndexDefs::GetIndexDefByName(const AnsiString& name) const {
    int32_t i = IndexOf(name);
    return i < 0 ? nullptr : GetItem(i);
}

// Returns the object ID of the first index, in collection order, whose leading columns match the
// lists, or -1. Names A, B match an index over A, B, C but not one over B, A. Empty lists put no
// condition on columns, so the first index visible to the session is returned.
int32_t TOAKIndexDefs::FindIndexForColumns(const TOAKFieldDefs* fieldDefs, const TStrings* names,
                                           const TStrings* descending, const TStrings* caseInsensitive,
                                           int32_t sessionID) const {
    if (fieldDefs == nullptr) throw EOAKException(10389, SOAKNilPointer);
    if (names == nullptr || descending == nullptr) throw EOAKException(10390, SOAKNilPointer);
    if (caseInsensitive == nullptr) throw EOAKException(10391, SOAKNilPointer);
    if (names->GetCount() != descending->GetCount()) RaiseLengths(10276, names->GetCount(), descending->GetCount());
    if (names->GetCount() != caseInsensitive->GetCount())
        RaiseLengths(10277, names->GetCount(), caseInsensitive->GetCount());
    for (int32_t i = 0; i < Count(); ++i) {
        const TOAKIndexDef* index = GetItem(i);
        if (index->GetColumnCount() < names->GetCount()) continue;
        // A temporary index can be found only by the session that owns it.
        if (index->GetTemporary() && index->GetSessionID() != sessionID) continue;
        bool match = true;
        for (int32_t c = 0; c < names->GetCount() && match; ++c) {
            const TOAKIndexColumn& column = index->GetColumn(c);
            AnsiString name = (*names)[c];
            if (AnsiUpperCase(column.GetName()) != AnsiUpperCase(name)) {
                match = false;
                break;
            }
            AnsiString order = (*descending)[c];
            // An order other than "ASC" or "DESC" sets no condition, so an index of either
            // direction fits.
            if ((order == "ASC" && column.GetDescending()) || (order == "DESC" && !column.GetDescending()))
                match = false;
            const TOAKFieldDef* field = fieldDefs->GetFieldDefByName(name);
            // An index over a BLOB column, as an older file may hold, keys on where the values are stored: it
            // gives no order of the values.
            if (field != nullptr && IsBlobBaseType(field->GetBaseType())) match = false;
            AnsiString caseEntry = (*caseInsensitive)[c];
            // "CASE" turns down a case-insensitive column only when the field is known to be a
            // string; on an integer field the flag is ignored. "NO_CASE" demands the flag whatever
            // the field type, and any other entry accepts both.
            if (caseEntry == "CASE") {
                if (field != nullptr && IsStringType(field->GetBaseType()) && column.GetCaseInsensitive())
                    match = false;
            } else if (caseEntry == "NO_CASE" && !column.GetCaseInsensitive()) {
                match = false;
            }
        }
        if (match) return index->GetObjectID();
    }
    return -1;
}

bool TOAKIndexDefs::IndexExistsForColumns(const TOAKFieldDefs* fieldDefs, const TStrings* names,
                                          const TStrings* descending, const TStrings* caseInsensitive,
                                          int32_t sessionID) const {
    return FindIndexForColumns(fieldDefs, names, descending, caseInsensitive, sessionID) != -1;
}
