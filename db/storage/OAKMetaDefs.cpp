// The definition base and the collection base.
#include <algorithm>

#include "db/storage/OAKDefinitions.h"
#include "db/storage/OAKDefinitionsIO.h"
#include "db/storage/OAKException.h"
#include "platform/os/Collation.h"

using namespace oakdefs;

int32_t OAKDefaultBLOBBlockSize = 102400;

// Keeps the first 255 bytes and drops the rest, because a stored name begins with a single length
// byte.
void TOAKMetaObjectDef::SetName(const AnsiString& value) { FName = value.substr(0, 255); }

void TOAKMetaObjectDef::Assign(const TOAKMetaObjectDef& source) {
    FName = source.FName;
    FObjectID = source.FObjectID;
    FSecondText = source.FSecondText;
    FSecondID = source.FSecondID;
}

// Reads in the order SaveToStream writes. FSecondText and FSecondID are not part of this head and
// keep whatever they held before.
void TOAKMetaObjectDef::LoadFromStream(TStream& stream) {
    FName = ReadShortString(stream, 10166, 10167);
    FObjectID = ReadI32(stream, 10169);
}

void TOAKMetaObjectDef::SaveToStream(TStream& stream) const {
    WriteShortString(stream, FName, 10164, 10165);
    WriteI32(stream, FObjectID, 10168);
}

// ---- TOAKMetaObjectDefs ----

void TOAKMetaObjectDefs::Add(std::unique_ptr<TOAKMetaObjectDef> item) { FItems.push_back(std::move(item)); }

// Assign calls this for each item it copies, so a collection that is to be assigned needs an
// override. The override must return an item that is already in FItems, because the duplicate
// check in Assign looks there.
TOAKMetaObjectDef* TOAKMetaObjectDefs::InternalAddCreated() {
    throw EOAKException(30339, "The method '%s' not overrided in class '%s'",
                        {"InternalAddCreated", CollectionClassName()});
}

int32_t TOAKMetaObjectDefs::ReadCount(TStream& stream) {
    // Every stored definition takes at least its meta head: a length byte and the object id.
    return CheckCount(stream, ReadI32(stream, 10159), 5);
}

// Only the count is taken here: FItems stays empty, and FLoadCount holds the number of definitions
// announced by the stream.
void TOAKMetaObjectDefs::LoadFromStream(TStream& stream) {
    Clear();
    FLoadCount = ReadCount(stream);
}

void TOAKMetaObjectDefs::SaveToStream(TStream& stream) const {
    WriteI32(stream, Count(), 10158);
    for (const auto& item : FItems) item->SaveToStream(stream);
}

void TOAKMetaObjectDefs::Assign(const TOAKMetaObjectDefs& source) {
    // Without this test Clear would empty the source as well.
    if (&source == this) return;
    Clear();
    FItems.reserve(source.FItems.size());
    for (const auto& item : source.FItems) {
        // The check runs against the items copied so far and ignores case. A source with both "Id"
        // and "ID" fails at the second one and leaves the first in this list.
        if (IndexOf(item->GetName()) >= 0) throw EOAKException(10424, "Duplicate field name %s", {item->GetName()});
        InternalAddCreated()->Assign(*item);
    }
}

void TOAKMetaObjectDefs::Delete(int32_t i) {
    if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    // Erasing destroys the definition, so pointers to it handed out by GetByObjectID end here.
    FItems.erase(FItems.begin() + i);
}

void TOAKMetaObjectDefs::Insert(int32_t i, std::unique_ptr<TOAKMetaObjectDef> item) {
    // An index equal to Count() is allowed and appends.
    if (i < 0 || i > Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    FItems.insert(FItems.begin() + i, std::move(item));
}

void TOAKMetaObjectDefs::Move(int32_t from, int32_t to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count())
        throw EListError("List index out of bounds (" + std::to_string(from < 0 || from >= Count() ? from : to) + ")");
    auto item = std::move(FItems[static_cast<size_t>(from)]);
    FItems.erase(FItems.begin() + from);
    // The target is an index into the list after the removal: Move(0, 2) on A B C D first leaves B
    // C D and then gives B C A D.
    FItems.insert(FItems.begin() + to, std::move(item));
}

void TOAKMetaObjectDefs::Clear() { FItems.clear(); }

int32_t TOAKMetaObjectDefs::IndexOf(const AnsiString& name) const {
    // Names that are equal once upper-cased, compared character by character: opening a table looks every
    // definition up by name, and copying a list looks up each of its names before adding it.
    const auto sameName = [&name](const AnsiString& other) {
        if (other.size() != name.size()) return false;
        for (size_t c = 0; c < name.size(); ++c)
            if (other[c] != name[c] && AnsiUpperChar(other[c]) != AnsiUpperChar(name[c])) return false;
        return true;
    };
    for (size_t i = 0; i < FItems.size(); ++i)
        if (sameName(FItems[i]->GetName())) return static_cast<int32_t>(i);
    return -1;
}

int32_t TOAKMetaObjectDefs::IndexOfObjectID(int32_t objectID) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->GetObjectID() == objectID) return static_cast<int32_t>(i);
    return -1;
}

// The list keeps ownership of the result. An unknown id gives null, a repeated one the first
// match.
TOAKMetaObjectDef* TOAKMetaObjectDefs::GetByObjectID(int32_t objectID) const {
    int32_t i = IndexOfObjectID(objectID);
    return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}
