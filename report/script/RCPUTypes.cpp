/*
 * Loads and saves the types of script modules, measures them and releases the strings held in
 * their values. For a table record, a peek at the kind byte picks the class, whose constructor
 * then reads the fields in the order its write method uses, so the two must change together. A
 * reference to an import that is not linked yet keeps its index pair and is resolved on a later
 * use. Measuring and finalizing follow these references from type to type, under one depth count
 * per thread that stops cycles. Computed sizes are cached, so members belong in a structure before
 * it is first measured.
 */
#include "report/script/RCPUTypes.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrStream.h"
#include "report/model/VrUtils.h"
#include "report/script/RCPUSpace.h"
#include "report/script/RCPUStreamUtil.h"

namespace {
// Types of linked modules may refer to each other; a chain deeper than this is a cycle of damaged
// modules, refused instead of recursing without end.
constexpr int kMaxTypeDepth = 64;
// Shared by the guarded methods of arrays, records and classes, so a chain that alternates between
// them is counted as one.
thread_local int typeDepth = 0;

struct TDepthGuard {
    TDepthGuard() {
        // A constructor that throws gets no destructor call, so the count is taken back by hand
        // before the error; otherwise each refusal would cost the thread one level for good. The
        // 65th nested guard is the first one refused.
        if (++typeDepth > kMaxTypeDepth) {
            --typeDepth;
            RCPUError("Script types nested too deeply");
        }
    }
    ~TDepthGuard() { --typeDepth; }
};

// Sizes are worked out in 64 bits and narrowed here, so the limit must be tested before the cast.
// A negative size counts as empty.
int32_t ClampSize(int64_t size) {
    if (size < 0) return 0;
    if (size > kRCPUMaxBlockSize) RCPUError("Script type too large");
    return static_cast<int32_t>(size);
}

int32_t SizeOf(TBaseType* type) { return type != nullptr ? type->GetSize() : 0; }
}  // namespace

// ---- references ----

TTypeRef TTypeRef::Read(TTypeHelper& helper, TStreamHelper& stream) {
    TTypeRef ref;
    ref.ModuleIndex = static_cast<int32_t>(stream.ReadCompactInt());
    ref.TypeIndex = static_cast<int32_t>(stream.ReadCompactInt());
    // The index pair is kept beside the type because TypeOf gives null for an import that is not
    // linked yet, and Get must then be able to ask again.
    ref.Type = helper.TypeOf(ref.ModuleIndex, ref.TypeIndex);
    return ref;
}

void TTypeRef::Write(TTypeHelper& helper, TStreamHelper& stream) const {
    int32_t mi = ModuleIndex;
    int32_t ti = TypeIndex;
    // A known type is asked for its present pair; an unresolved reference writes back the pair it
    // was read with.
    if (Type != nullptr) helper.RefOf(Type, mi, ti);
    stream.WriteCompactInt(static_cast<uint32_t>(mi));
    stream.WriteCompactInt(static_cast<uint32_t>(ti));
}

// Null comes back for "no type" alone; a pair that cannot be resolved raises an error, also when
// there is no helper. A type once found is kept in the reference, so later calls skip the lookup.
TBaseType* TTypeRef::Get(TTypeHelper* helper) {
    if (Type != nullptr || IsNone()) return Type;
    if (helper != nullptr) Type = helper->TypeOf(ModuleIndex, TypeIndex);
    if (Type == nullptr) RCPUError("Type of a module that is not linked");
    return Type;
}

// ---- TBaseType ----

int32_t TBaseType::BaseCodeSize(uint8_t code) {
    static const int8_t sizes[14] = {1, 1, 1, 2, 2, 4, 4, 8, 10, 8, 1, 4, 4, 0};
    return code < 14 ? sizes[code] : 0;
}

TBaseType::TBaseType(TTypeHelper&, TStreamHelper& stream) : FBaseCode(0), FKind(0), FSize(0) {
    FKind = stream.ReadByte();
    FSize = stream.ReadInteger();
    FBaseCode = stream.ReadByte();
}

std::unique_ptr<TBaseType> TBaseType::CreateFromStream(TTypeHelper& helper, TStreamHelper& stream) {
    stream.SavePosition();
    const uint8_t kind = stream.ReadByte();
    // The kind byte is read again by the TBaseType constructor. Without going back, that
    // constructor would take the first byte of the size for the kind and misread the rest of the
    // record.
    stream.RestorePosition();
    switch (kind) {
        case 0: return std::make_unique<TSimpleType>(helper, stream);
        case 1: return std::make_unique<TEnumeratedType>(helper, stream);
        case 2: return std::make_unique<TArrayType>(helper, stream);
        case 3: return std::make_unique<TRecordType>(helper, stream);
        case 4: return std::make_unique<TFuncType>(helper, stream);
        case 5: return std::make_unique<TClassType>(helper, stream);
        default: throw EReadError(Format("Unknown script type kind %d", {int(kind)}));
    }
}

int32_t TBaseType::GetSize() { return FSize != 0 ? FSize : BaseCodeSize(FBaseCode); }

void TBaseType::WriteToStream(TTypeHelper&, TStreamHelper& stream) {
    stream.WriteByte(FKind);
    stream.WriteInteger(FSize);
    stream.WriteByte(FBaseCode);
}

bool TBaseType::NeedsFinalize() { return FBaseCode == 11; }

void TBaseType::Finalize(uint32_t address) {
    if (FBaseCode == 11) RCPUClearString(address);
}

TTypeHelper* TBaseType::Helper() const { return FManager != nullptr ? FManager->Helper() : nullptr; }

TBaseType* TBaseType::Resolve(TTypeRef& ref) const { return ref.Get(Helper()); }

// ---- simple and enumerated ----

TSimpleType::TSimpleType(TTypeHelper& helper, TStreamHelper& stream) : TBaseType(helper, stream) {
    FLow = stream.ReadInteger();
    FHigh = stream.ReadInteger();
}

void TSimpleType::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    TBaseType::WriteToStream(helper, stream);
    stream.WriteInteger(FLow);
    stream.WriteInteger(FHigh);
}

TEnumeratedType::TEnumeratedType(TTypeHelper& helper, TStreamHelper& stream) : TBaseType(helper, stream) {
    FExtra = stream.ReadByte();
}

void TEnumeratedType::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    TBaseType::WriteToStream(helper, stream);
    stream.WriteByte(FExtra);
}

// ---- arrays ----

TArrayType::TArrayType(TTypeHelper& helper, TStreamHelper& stream) : TBaseType(helper, stream) {
    // A dimension takes at least four bytes: one for each compact bound and two for its index type
    // reference.
    const uint32_t count = ReadBoundedCount(stream, 4);
    FDims.resize(count);
    for (TRange& r : FDims) {
        r.Low = static_cast<int32_t>(stream.ReadCompactInt());
        r.High = static_cast<int32_t>(stream.ReadCompactInt());
        r.IndexType = TTypeRef::Read(helper, stream);
    }
    FElement = TTypeRef::Read(helper, stream);
}

int32_t TArrayType::Low(int i) const { return i >= 0 && i < DimCount() ? FDims[size_t(i)].Low : 0; }

int32_t TArrayType::High(int i) const { return i >= 0 && i < DimCount() ? FDims[size_t(i)].High : 0; }

int32_t TArrayType::Extent(int i) const {
    return i >= 0 && i < DimCount() ? FDims[size_t(i)].High - FDims[size_t(i)].Low + 1 : 0;
}

// Multiplies the extents: bounds 1..10 and 0..4 give 10 * 5 = 50. An array without dimensions
// counts one element, and an empty dimension gives 0. Testing the limit after each step stops the
// product before it can outgrow 64 bits.
int64_t TArrayType::ElementCount() const {
    int64_t count = 1;
    for (int i = 0; i < DimCount(); ++i) {
        const int64_t extent = Extent(i);
        if (extent <= 0) return 0;
        count *= extent;
        if (count > kRCPUMaxBlockSize) RCPUError("Script type too large");
    }
    return count;
}

// A stored size wins; otherwise 50 elements of 4 bytes give 200, which is cached. Since 0 means
// "not computed", the size of an empty array is worked out again on each call.
int32_t TArrayType::GetSize() {
    if (FSize != 0) return FSize;
    if (FComputed == 0) {
        TDepthGuard guard;
        FComputed = ClampSize(SizeOf(Element()) * ElementCount());
    }
    return FComputed;
}

void TArrayType::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    TBaseType::WriteToStream(helper, stream);
    stream.WriteCompactInt(static_cast<uint32_t>(FDims.size()));
    for (const TRange& r : FDims) {
        stream.WriteCompactInt(static_cast<uint32_t>(r.Low));
        stream.WriteCompactInt(static_cast<uint32_t>(r.High));
        r.IndexType.Write(helper, stream);
    }
    FElement.Write(helper, stream);
}

bool TArrayType::NeedsFinalize() {
    TDepthGuard guard;
    TBaseType* element = Element();
    return element != nullptr && element->NeedsFinalize();
}

void TArrayType::Finalize(uint32_t address) {
    TDepthGuard guard;
    TBaseType* element = Element();
    if (element == nullptr || !element->NeedsFinalize()) return;
    const int32_t step = element->GetSize();
    const int64_t count = ElementCount();
    // The result is not used: asking for the whole block first means that, if RCPUMemory refuses
    // the range, no string has been released yet.
    RCPUMemory(address, static_cast<uint32_t>(ClampSize(step * count)));
    for (int64_t i = 0; i < count; ++i) element->Finalize(address + static_cast<uint32_t>(i * step));
}

// ---- procedure types ----

TFuncType::TFuncType(TTypeHelper& helper, TStreamHelper& stream) : TBaseType(helper, stream) {
    // A parameter takes at least six bytes: one each for the name, the kind and the two values,
    // and two for the type reference.
    const uint32_t count = ReadBoundedCount(stream, 6);
    FParams.resize(count);
    for (TFuncParam& p : FParams) {
        p.Name = stream.ReadCompactString();
        p.Kind = stream.ReadByte();
        p.Type = TTypeRef::Read(helper, stream);
        p.Value1 = static_cast<int32_t>(stream.ReadCompactInt());
        p.Value2 = static_cast<int32_t>(stream.ReadCompactInt());
    }
    FResult = TTypeRef::Read(helper, stream);
}

void TFuncType::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    TBaseType::WriteToStream(helper, stream);
    stream.WriteCompactInt(static_cast<uint32_t>(FParams.size()));
    for (const TFuncParam& p : FParams) {
        stream.WriteCompactString(p.Name);
        stream.WriteByte(p.Kind);
        p.Type.Write(helper, stream);
        stream.WriteCompactInt(static_cast<uint32_t>(p.Value1));
        stream.WriteCompactInt(static_cast<uint32_t>(p.Value2));
    }
    FResult.Write(helper, stream);
}

TFuncParam* TFuncType::Param(int i) { return i >= 0 && i < ParamCount() ? &FParams[size_t(i)] : nullptr; }

// The reference points into the vector and holds until the next AddParam, which may move the
// elements, so the type and values should be filled in at once. The same goes for a pointer from
// Param.
TFuncParam& TFuncType::AddParam(const AnsiString& name, uint8_t kind) {
    FParams.push_back(TFuncParam{name, TTypeRef(), kind, 0, 0});
    return FParams.back();
}

// ---- members and structures ----

std::unique_ptr<TStructureMember> TStructureMember::CreateFromStream(TTypeHelper& helper, TStreamHelper& stream) {
    const uint8_t kind = stream.ReadByte();
    if (kind > 3) throw EReadError(Format("Unknown script member kind %d", {int(kind)}));
    // Whatever its kind, a member read from the stream is a plain TStructureMember and not one of
    // the derived classes, so tell members apart by GetMemberKind and not by a cast. Its owner
    // stays null until AddMember.
    auto member = std::make_unique<TStructureMember>(nullptr, kind);
    member->FType = TTypeRef::Read(helper, stream);
    if (kind >= 1) member->FExtra = stream.ReadByte();
    if (kind == 2) stream.ReadByte();
    if (kind == 3) {
        member->FValue1 = static_cast<int32_t>(stream.ReadCompactInt());
        member->FValue2 = static_cast<int32_t>(stream.ReadCompactInt());
    }
    return member;
}

void TStructureMember::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    stream.WriteByte(FMemberKind);
    FType.Write(helper, stream);
    if (FMemberKind >= 1) stream.WriteByte(FExtra);
    if (FMemberKind == 2) stream.WriteByte(0);
    if (FMemberKind == 3) {
        stream.WriteCompactInt(static_cast<uint32_t>(FValue1));
        stream.WriteCompactInt(static_cast<uint32_t>(FValue2));
    }
}

TStructureType::TStructureType(TTypeHelper& helper, TStreamHelper& stream) : TBaseType(helper, stream) {
    const uint32_t count = ReadBoundedCount(stream, 4);
    for (uint32_t i = 0; i < count; ++i) {
        AnsiString name = stream.ReadCompactString();
        AddMember(name, TStructureMember::CreateFromStream(helper, stream));
    }
}

// The member object does not move when the list grows, so the returned pointer stays valid.
// Duplicate names are accepted, and FindMember then finds the first.
TStructureMember* TStructureType::AddMember(const AnsiString& name, std::unique_ptr<TStructureMember> member) {
    member->FOwner = this;
    FMembers.emplace_back(name, std::move(member));
    return FMembers.back().second.get();
}

void TStructureType::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    TBaseType::WriteToStream(helper, stream);
    stream.WriteCompactInt(static_cast<uint32_t>(FMembers.size()));
    for (auto& [name, member] : FMembers) {
        stream.WriteCompactString(name);
        member->WriteToStream(helper, stream);
    }
}

// Adds the sizes without alignment padding: a byte, a 4-byte integer and a string reference give 1
// + 4 + 4 = 9. A member of no type adds nothing.
int64_t TStructureType::MembersSize() {
    TDepthGuard guard;
    int64_t size = 0;
    for (auto& entry : FMembers) size += SizeOf(Resolve(entry.second->TypeRef()));
    return size;
}

bool TStructureType::NeedsFinalize() {
    TDepthGuard guard;
    for (auto& entry : FMembers) {
        TBaseType* type = Resolve(entry.second->TypeRef());
        if (type != nullptr && type->NeedsFinalize()) return true;
    }
    return false;
}

void TStructureType::Finalize(uint32_t address) {
    TDepthGuard guard;
    RCPUMemory(address, static_cast<uint32_t>(ClampSize(MembersSize())));
    uint32_t offset = 0;
    for (auto& entry : FMembers) {
        TBaseType* type = Resolve(entry.second->TypeRef());
        if (type == nullptr) continue;
        if (type->NeedsFinalize()) type->Finalize(address + offset);
        // Members without strings must advance the offset too, in step with MembersSize: after a
        // byte and a 4-byte integer, a string is released at offset 5.
        offset += static_cast<uint32_t>(type->GetSize());
    }
}

bool TStructureType::FindMember(const AnsiString& name, int32_t& number, TStructureMember*& member, int32_t& offset) {
    TDepthGuard guard;
    // With a base offset of 10, a string after a byte and a 4-byte integer is number 3 at offset
    // 15. The types before the match must be resolvable, as their sizes are needed; the type of
    // the match itself is not looked up.
    int32_t running = FBaseOffset;
    for (size_t i = 0; i < FMembers.size(); ++i) {
        TStructureMember* m = FMembers[i].second.get();
        if (SameTextLocale(FMembers[i].first, name)) {
            number = static_cast<int32_t>(i) + 1;
            member = m;
            offset = running;
            return true;
        }
        running += SizeOf(Resolve(m->TypeRef()));
    }
    number = 0;
    member = nullptr;
    offset = 0;
    return false;
}

int32_t TRecordType::GetSize() {
    if (FSize != 0) return FSize;
    if (FComputed == 0) FComputed = ClampSize(MembersSize());
    return FComputed;
}

// ---- classes ----

TClassType::TClassType(TTypeHelper& helper, TStreamHelper& stream) : TStructureType(helper, stream) {
    FParent = TTypeRef::Read(helper, stream);
    FClassName = stream.ReadCompactString();
    FInstanceSize = static_cast<int32_t>(stream.ReadCompactInt());
}

TClassType* TClassType::Parent() {
    TBaseType* parent = Resolve(FParent);
    // The kind is tested before the static_cast; a parent that is not a class counts as no parent.
    return parent != nullptr && parent->GetKind() == 5 ? static_cast<TClassType*>(parent) : nullptr;
}

// A negative size means "not computed yet". It becomes the parent's instance size plus the own
// members, say 8 + 9 = 17, and is kept. The guard stops a cycle of parents.
int32_t TClassType::InstanceSize() {
    if (FInstanceSize >= 0) return FInstanceSize;
    TDepthGuard guard;
    TClassType* parent = Parent();
    FInstanceSize = ClampSize((parent != nullptr ? parent->InstanceSize() : 0) + MembersSize());
    return FInstanceSize;
}

void TClassType::WriteToStream(TTypeHelper& helper, TStreamHelper& stream) {
    TStructureType::WriteToStream(helper, stream);
    FParent.Write(helper, stream);
    stream.WriteCompactString(FClassName);
    // Calling InstanceSize here keeps a pending -1 out of the stream, but it means that the parent
    // must be linked if the size is still to be computed.
    stream.WriteCompactInt(static_cast<uint32_t>(InstanceSize()));
}

// An own member hides one of the same name in the parent. For a match in the parent, number and
// offset follow the parent's member list and base offset, not those of this class.
bool TClassType::FindMember(const AnsiString& name, int32_t& number, TStructureMember*& member, int32_t& offset) {
    if (TStructureType::FindMember(name, number, member, offset)) return true;
    TDepthGuard guard;
    TClassType* parent = Parent();
    return parent != nullptr && parent->FindMember(name, number, member, offset);
}

// ---- the table ----

void TTypeManager::ReadFromStream(TStreamHelper& stream) {
    Clear();
    try {
        // Six bytes is the common header alone: kind 1, size 4 and base type code 1.
        const uint32_t count = ReadBoundedCount(stream, 6);
        // A type is added before the next one is read, so the helper can find the earlier types
        // while later records are being read.
        for (uint32_t i = 0; i < count; ++i) Add(TBaseType::CreateFromStream(*FHelper, stream));
    } catch (...) {
        Clear();
        throw;
    }
}

void TTypeManager::WriteToStream(TStreamHelper& stream) {
    stream.WriteCompactInt(static_cast<uint32_t>(FTypes.size()));
    for (auto& type : FTypes) type->WriteToStream(*FHelper, stream);
}

TBaseType* TTypeManager::Add(std::unique_ptr<TBaseType> type) {
    if (type->FModule == nullptr) type->FModule = FModule;
    type->FManager = this;
    // Numbers start at 1 while Item counts from 0, so type number 1 is Item(0). FManager, set
    // above, is what lets Resolve reach the helper; without it a reference left open at reading
    // could not be resolved.
    type->FTypeNumber = static_cast<int32_t>(FTypes.size()) + 1;
    FTypes.push_back(std::move(type));
    return FTypes.back().get();
}

TBaseType* TTypeManager::Item(int i) const {
    if (i < 0 || i >= Count()) throw EListError(Format("List index out of bounds (%d)", {i}));
    return FTypes[size_t(i)].get();
}

// Popping from the back fixes the order of destruction, which vector::clear does not promise.
void TTypeManager::Clear() {
    while (!FTypes.empty()) FTypes.pop_back();
}
