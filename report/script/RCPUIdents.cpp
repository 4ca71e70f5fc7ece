/*
 * Turns the identifier records of a script module into objects and back, and keeps them in a list
 * sorted by name. Reading looks at the kind byte to pick a class, whose constructor reads the
 * shared fields through TBaseID and then its own; writing follows the same order, so each
 * constructor and its WriteToStream must change together. Lookup and insertion share FLastIndex,
 * which Find sets and Add uses.
 */
#include "report/script/RCPUIdents.h"

#include "platform/rtl/SysUtils.h"
#include "report/model/VrStream.h"
#include "report/output/VpDefine.h"
#include "report/script/RCPUStreamUtil.h"

TBaseID::TBaseID(TTypeHelper& helper, TStreamHelper& stream) : FKind(0) {
    // Taken from the record rather than fixed by the class, so a TMethodID, which reads through
    // TFuncID, keeps kind 4 and is written back with it.
    FKind = stream.ReadByte();
    FName = stream.ReadCompactString();
    FType = TTypeRef::Read(helper, stream);
}

std::unique_ptr<TBaseID> TBaseID::CreateFromStream(TTypeHelper& helper, TStreamHelper& stream) {
    // The kind is only peeked at: the position is restored because the chosen constructor reads
    // the whole record, kind byte included.
    stream.SavePosition();
    const uint8_t kind = stream.ReadByte();
    stream.RestorePosition();
    switch (kind) {
        case 0: return std::make_unique<TVarID>(helper, stream);
        case 1: return std::make_unique<TTypeID>(helper, stream);
        case 2: return std::make_unique<TConstID>(helper, stream);
        case 3: return std::make_unique<TFuncID>(helper, stream);
        case 4: return std::make_unique<TMethodID>(helper, stream);
        case 5: return std::make_unique<TOpID>(helper, stream);
        default: throw EReadError(Format("Unknown script identifier kind %d", {int(kind)}));
    }
}

void TBaseID::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    stream.WriteByte(FKind);
    stream.WriteCompactString(FName);
    FType.Write(helper, stream);
}

TVarID::TVarID(TTypeHelper& helper, TStreamHelper& stream) : TBaseID(helper, stream) {
    FOffset = static_cast<int32_t>(stream.ReadCompactInt());
    FFlag = stream.ReadByte();
}

void TVarID::SetModuleIndex(int32_t index) {
    TBaseID::SetModuleIndex(index);
    FIndexByte = static_cast<uint8_t>(index);
}

void TVarID::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    TBaseID::WriteToStream(helper, stream);
    stream.WriteCompactInt(static_cast<uint32_t>(FOffset));
    stream.WriteByte(FFlag);
}

TConstID::TConstID(TTypeHelper& helper, TStreamHelper& stream) : TBaseID(helper, stream) {
    const uint32_t size = ReadBoundedCount(stream, 1);
    FBytes.resize(size);
    // A constant of size 0 has no bytes in the stream, and data() of an empty vector may be null.
    if (size > 0) stream.ReadBuf(FBytes.data(), static_cast<int32_t>(size));
}

void TConstID::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    TBaseID::WriteToStream(helper, stream);
    stream.WriteCompactInt(static_cast<uint32_t>(FBytes.size()));
    if (!FBytes.empty()) stream.WriteBuf(FBytes.data(), static_cast<int32_t>(FBytes.size()));
}

TFuncID::TFuncID(TTypeHelper& helper, TStreamHelper& stream) : TBaseID(helper, stream) {
    FPosition = static_cast<int32_t>(stream.ReadCompactInt());
    FValue = static_cast<int32_t>(stream.ReadCompactInt());
}

void TFuncID::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    TBaseID::WriteToStream(helper, stream);
    stream.WriteCompactInt(static_cast<uint32_t>(FPosition));
    stream.WriteCompactInt(static_cast<uint32_t>(FValue));
}

TOpID::TOpID(TTypeHelper& helper, TStreamHelper& stream) : TBaseID(helper, stream) { FValue = stream.ReadByte(); }

void TOpID::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    TBaseID::WriteToStream(helper, stream);
    stream.WriteByte(FValue);
}

// ---- the table ----

void TIDManager::ReadFromStream(TStreamHelper& stream) {
    Clear();
    try {
        // A record takes at least its kind, an empty name and a (0, 0) type reference.
        const uint32_t count = ReadBoundedCount(stream, 4);
        for (uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<TBaseID> id = TBaseID::CreateFromStream(*FHelper, stream);
            // Records need not arrive sorted, since Add places each one. When a name repeats,
            // ignoring case, the first record stays and the later one is freed.
            Find(id->GetName());
            Add(std::move(id));
        }
    } catch (...) {
        // Drops the records read before the failure, so no partial table is left, then passes the
        // exception on.
        Clear();
        throw;
    }
}

void TIDManager::WriteToStream(TStreamHelper& stream) {
    stream.WriteCompactInt(static_cast<uint32_t>(FIDs.size()));
    for (auto& id : FIDs) id->WriteToStream(*FHelper, stream);
}

// Binary search, valid only while FIDs stays sorted under CompareTextNoCase. With A, C, E and a
// search for D, mid 1 gives low = 2, mid 2 gives high = 1, and the miss leaves FLastIndex = 2,
// between C and E.
TBaseID* TIDManager::Find(const AnsiString& name) {
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = CompareTextNoCase(FIDs[size_t(mid)]->GetName(), name);
        if (c == 0) {
            FLastIndex = mid;
            return FIDs[size_t(mid)].get();
        }
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    FLastIndex = low;
    return nullptr;
}

TBaseID* TIDManager::Add(std::unique_ptr<TBaseID> id) {
    if (Find(id->GetName()) != nullptr) return nullptr;
    // The miss above has just set FLastIndex to the sorted place, so nothing may change the list
    // in between. The returned pointer survives later insertions, which move only the owning
    // pointers, and lasts until Clear.
    auto at = FIDs.insert(FIDs.begin() + FLastIndex, std::move(id));
    return at->get();
}

void TIDManager::Clear() {
    while (!FIDs.empty()) FIDs.pop_back();
    FLastIndex = 0;
}
