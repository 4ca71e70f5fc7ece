// The type table of a script module: simple types, enumerations, arrays, records, procedure types
// and classes. The runner never checks types; they give the sizes of values, release the strings
// inside records and arrays (instruction 16), and travel with the module stream.
//
// Base type codes and the size a type of stored size 0 takes:
//   0, 1, 2, 10: 1    3, 4: 2    5, 12: 4    6: 4 (single)    7: 8 (double)    8: 10 (extended)
//   9: 8 (currency)   11: 4 (string reference; the only code that needs finalization)    13: 0
//
// Type reference: compact module index (0 the module itself, n its n-th import), compact type number
// (from 1); (0, 0) is no type.
//
// Type record: kind (1 byte: 0 simple, 1 enumerated, 2 array, 3 record, 4 procedure, 5 class),
// size (4 bytes, signed little-endian), base type code (1 byte), then by kind:
//   0 simple      low, high (4 bytes each, signed little-endian)
//   1 enumerated  1 byte
//   2 array       compact dimension count; per dimension compact low, compact high, index type
//                 reference; then the element type reference
//   3 record      compact member count; per member its compact name and its member record
//   4 procedure   compact parameter count; per parameter compact name, kind byte, type reference, two
//                 compacts; then the result type reference ((0, 0) for none)
//   5 class       the member table as for a record; parent class reference; compact class name;
//                 compact instance size
// Member record: member kind (1 byte: 0 plain, 1 class member, 2 method, 3 property), type
// reference; kinds 1-3 one more byte; kind 2 a further byte written as 0 and ignored on reading;
// kind 3 two compacts.
//
// Type table: compact count, then each type record in table order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Object.h"

class TBaseType;
class TStreamHelper;
class TRCPUModule;
class TTypeManager;

// Turns (module index, type number) pairs into types and back, for one module.
class TTypeHelper : public TObject {
public:
    // Null for (0, 0) and for a type of an import not linked yet; EListError for an index or
    // number beyond its list.
    virtual TBaseType* TypeOf(int32_t moduleIndex, int32_t typeIndex) = 0;
    virtual void RefOf(TBaseType* type, int32_t& moduleIndex, int32_t& typeIndex) = 0;
};

// A type reference as held by a type or identifier: the type once known, else the stored pair (an
// import that is linked later).
struct TTypeRef {
    TBaseType* Type = nullptr;
    int32_t ModuleIndex = 0;
    int32_t TypeIndex = 0;

    TTypeRef() = default;
    TTypeRef(TBaseType* type) : Type(type) {}  // NOLINT: a type is its own reference
    bool IsNone() const { return Type == nullptr && ModuleIndex == 0 && TypeIndex == 0; }
    static TTypeRef Read(TTypeHelper& helper, TStreamHelper& stream);
    void Write(TTypeHelper& helper, TStreamHelper& stream) const;
    // The type, resolved through the helper when it was not known at reading; EVeroPrinter when
    // its module is still not linked.
    TBaseType* Get(TTypeHelper* helper);
};

class TBaseType : public TObject {
public:
    TBaseType(uint8_t baseCode, uint8_t kind, int32_t size) : FBaseCode(baseCode), FKind(kind), FSize(size) {}
    // Reads the common header (kind byte included).
    TBaseType(TTypeHelper& helper, TStreamHelper& stream);
    ~TBaseType() override = default;

    // Reads one type record of whatever kind comes next; EReadError for an unknown kind.
    static std::unique_ptr<TBaseType> CreateFromStream(TTypeHelper& helper, TStreamHelper& stream);

    virtual int32_t GetSize();
    virtual void WriteToStream(TTypeHelper& helper, TStreamHelper& stream);
    virtual bool NeedsFinalize();
    // Releases the strings of the value at the script address.
    virtual void Finalize(uint32_t address);

    uint8_t GetBaseCode() const { return FBaseCode; }
    uint8_t GetKind() const { return FKind; }
    int32_t GetStoredSize() const { return FSize; }
    TRCPUModule* GetModule() const { return FModule; }
    int32_t GetTypeNumber() const { return FTypeNumber; }
    TTypeManager* GetManager() const { return FManager; }

    // The size of a base type code when the stored size is 0.
    static int32_t BaseCodeSize(uint8_t code);

protected:
    friend class TTypeManager;
    TTypeHelper* Helper() const;
    TBaseType* Resolve(TTypeRef& ref) const;

    uint8_t FBaseCode;
    uint8_t FKind;
    int32_t FSize;
    // The computed size (0 until computed); the stored size is written back unchanged.
    int32_t FComputed = 0;
    TRCPUModule* FModule = nullptr;
    int32_t FTypeNumber = 0;
    TTypeManager* FManager = nullptr;
};

class TSimpleType : public TBaseType {
public:
    TSimpleType(uint8_t baseCode, int32_t size, int32_t low = 0, int32_t high = 0)
        : TBaseType(baseCode, 0, size), FLow(low), FHigh(high) {}
    TSimpleType(TTypeHelper& helper, TStreamHelper& stream);
    void WriteToStream(TTypeHelper& helper, TStreamHelper& stream) override;
    int32_t GetLow() const { return FLow; }
    int32_t GetHigh() const { return FHigh; }

private:
    int32_t FLow;
    int32_t FHigh;
};

class TEnumeratedType : public TBaseType {
public:
    TEnumeratedType(uint8_t baseCode, uint8_t extra) : TBaseType(baseCode, 1, 0), FExtra(extra) {}
    TEnumeratedType(TTypeHelper& helper, TStreamHelper& stream);
    int32_t GetSize() override { return 1; }
    void WriteToStream(TTypeHelper& helper, TStreamHelper& stream) override;

private:
    uint8_t FExtra;
};

struct TRange {
    int32_t Low = 0;
    int32_t High = 0;
    TTypeRef IndexType;
};

class TArrayType : public TBaseType {
public:
    TArrayType(TBaseType* element, std::vector<TRange> dims)
        : TBaseType(13, 2, 0), FElement(element), FDims(std::move(dims)) {}
    TArrayType(TTypeHelper& helper, TStreamHelper& stream);
    int32_t GetSize() override;
    void WriteToStream(TTypeHelper& helper, TStreamHelper& stream) override;
    bool NeedsFinalize() override;
    void Finalize(uint32_t address) override;

    int DimCount() const { return static_cast<int>(FDims.size()); }
    int32_t Low(int i) const;
    int32_t High(int i) const;
    // High - Low + 1; 0 for an index out of range.
    int32_t Extent(int i) const;
    TBaseType* Element() { return Resolve(FElement); }

private:
    int64_t ElementCount() const;

    TTypeRef FElement;
    std::vector<TRange> FDims;
};

struct TFuncParam {
    AnsiString Name;
    TTypeRef Type;
    uint8_t Kind = 0;
    int32_t Value1 = 0;
    int32_t Value2 = 0;
};

class TFuncType : public TBaseType {
public:
    explicit TFuncType(TBaseType* result = nullptr) : TBaseType(13, 4, 0), FResult(result) {}
    TFuncType(TTypeHelper& helper, TStreamHelper& stream);
    int32_t GetSize() override { return FSize; }
    void WriteToStream(TTypeHelper& helper, TStreamHelper& stream) override;

    int ParamCount() const { return static_cast<int>(FParams.size()); }
    // Null out of range.
    TFuncParam* Param(int i);
    TFuncParam& AddParam(const AnsiString& name, uint8_t kind);

private:
    std::vector<TFuncParam> FParams;
    TTypeRef FResult;
};

class TStructureType;

class TStructureMember : public TObject {
public:
    TStructureMember(TBaseType* type, uint8_t memberKind) : FType(type), FMemberKind(memberKind) {}
    // Reads a member record of whatever kind comes next; EReadError for an unknown kind.
    static std::unique_ptr<TStructureMember> CreateFromStream(TTypeHelper& helper, TStreamHelper& stream);
    virtual void WriteToStream(TTypeHelper& helper, TStreamHelper& stream);

    uint8_t GetMemberKind() const { return FMemberKind; }
    TTypeRef& TypeRef() { return FType; }
    TStructureType* GetOwner() const { return FOwner; }

protected:
    friend class TStructureType;
    TTypeRef FType;
    uint8_t FMemberKind;
    TStructureType* FOwner = nullptr;
    // Kinds 1-3: the class member byte; kind 3: the two property values.
    uint8_t FExtra = 0;
    int32_t FValue1 = 0;
    int32_t FValue2 = 0;
};

class TClassMember : public TStructureMember {
public:
    TClassMember(TBaseType* type, uint8_t extra) : TStructureMember(type, 1) { FExtra = extra; }
};

class TMethodMember : public TStructureMember {
public:
    TMethodMember(TBaseType* type, uint8_t extra) : TStructureMember(type, 2) { FExtra = extra; }
};

class TPropertyMember : public TStructureMember {
public:
    TPropertyMember(TBaseType* type, uint8_t extra, int32_t value1, int32_t value2) : TStructureMember(type, 3) {
        FExtra = extra;
        FValue1 = value1;
        FValue2 = value2;
    }
};

class TStructureType : public TBaseType {
public:
    TStructureType(uint8_t kind) : TBaseType(13, kind, 0) {}
    TStructureType(TTypeHelper& helper, TStreamHelper& stream);
    void WriteToStream(TTypeHelper& helper, TStreamHelper& stream) override;
    bool NeedsFinalize() override;
    void Finalize(uint32_t address) override;

    // The first member of that name (case ignored) in stored order: number from 1, member and its
    // offset from the base offset; 0, null and 0 when none.
    virtual bool FindMember(const AnsiString& name, int32_t& number, TStructureMember*& member, int32_t& offset);
    TStructureMember* AddMember(const AnsiString& name, std::unique_ptr<TStructureMember> member);
    int MemberCount() const { return static_cast<int>(FMembers.size()); }
    void SetBaseOffset(int32_t value) { FBaseOffset = value; }

protected:
    int64_t MembersSize();

    std::vector<std::pair<AnsiString, std::unique_ptr<TStructureMember>>> FMembers;
    int32_t FBaseOffset = 0;
};

class TRecordType : public TStructureType {
public:
    TRecordType() : TStructureType(3) {}
    TRecordType(TTypeHelper& helper, TStreamHelper& stream) : TStructureType(helper, stream) {}
    int32_t GetSize() override;
};

class TClassType : public TStructureType {
public:
    // An instance size of -1 is computed when first needed.
    TClassType(const AnsiString& className, TBaseType* parent, int32_t instanceSize = -1)
        : TStructureType(5), FInstanceSize(instanceSize), FParent(parent), FClassName(className) {}
    TClassType(TTypeHelper& helper, TStreamHelper& stream);
    int32_t GetSize() override { return 4; }
    void WriteToStream(TTypeHelper& helper, TStreamHelper& stream) override;
    bool FindMember(const AnsiString& name, int32_t& number, TStructureMember*& member, int32_t& offset) override;
    int32_t InstanceSize();
    const AnsiString& GetClassName() const { return FClassName; }

private:
    TClassType* Parent();

    int32_t FInstanceSize;
    TTypeRef FParent;
    AnsiString FClassName;
};

// The type table of one module; owns its types.
class TTypeManager : public TObject {
public:
    TTypeManager(TRCPUModule* module, TTypeHelper* helper) : FModule(module), FHelper(helper) {}
    ~TTypeManager() override { Clear(); }

    // Replaces the table; on failure the table is left empty.
    void ReadFromStream(TStreamHelper& stream);
    void WriteToStream(TStreamHelper& stream);
    // Takes the type, gives it this table's module (when it has none) and the number count + 1.
    TBaseType* Add(std::unique_ptr<TBaseType> type);
    // i from 0; EListError out of range.
    TBaseType* Item(int i) const;
    int Count() const { return static_cast<int>(FTypes.size()); }
    // Frees all types, last first.
    void Clear();
    TTypeHelper* Helper() const { return FHelper; }
    TRCPUModule* GetModule() const { return FModule; }

private:
    TRCPUModule* FModule;
    TTypeHelper* FHelper;
    std::vector<std::unique_ptr<TBaseType>> FTypes;
};
