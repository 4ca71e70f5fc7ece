// The identifier table of a script module: its variables (with their offsets in the module's data
// area), types, constants, procedures, methods and operators, sorted by name (case ignored).
//
// Identifier record:
//   kind (1 byte: 0 variable, 1 type, 2 constant, 3 procedure, 4 method, 5 operator)
//   name (compact string)
//   type reference (Part of the type table's encoding: two compacts, (0, 0) for none)
//   then by kind: variable: compact data offset, flag byte; type: nothing; constant: compact size and
//   that many bytes; procedure and method: compact code position, compact second value; operator:
//   one byte.
// Identifier table: compact count, then each record in list order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "report/script/RCPUTypes.h"

class TBaseID : public TObject {
public:
    TBaseID(const AnsiString& name, uint8_t kind, TBaseType* type) : FType(type), FName(name), FKind(kind) {}
    TBaseID(TTypeHelper& helper, TStreamHelper& stream);
    // Reads one identifier record of whatever kind comes next; EReadError for an unknown kind.
    static std::unique_ptr<TBaseID> CreateFromStream(TTypeHelper& helper, TStreamHelper& stream);

    virtual void SetModuleIndex(int32_t index) { FModuleIndex = index; }
    virtual void WriteToStream(TTypeHelper& helper, TStreamHelper& stream);

    const AnsiString& GetName() const { return FName; }
    uint8_t GetKind() const { return FKind; }
    int32_t GetModuleIndex() const { return FModuleIndex; }
    TTypeRef& TypeRef() { return FType; }

protected:
    TTypeRef FType;
    AnsiString FName;
    uint8_t FKind;
    int32_t FModuleIndex = 0;
};

class TVarID : public TBaseID {
public:
    TVarID(const AnsiString& name, TBaseType* type, int32_t offset, uint8_t flag = 0)
        : TBaseID(name, 0, type), FFlag(flag), FOffset(offset) {}
    TVarID(TTypeHelper& helper, TStreamHelper& stream);
    void SetModuleIndex(int32_t index) override;
    void WriteToStream(TTypeHelper& helper, TStreamHelper& stream) override;
    int32_t GetOffset() const { return FOffset; }

private:
    uint8_t FFlag;
    int32_t FOffset;
    uint8_t FIndexByte = 0;
};

class TTypeID : public TBaseID {
public:
    TTypeID(const AnsiString& name, TBaseType* type) : TBaseID(name, 1, type) {}
    TTypeID(TTypeHelper& helper, TStreamHelper& stream) : TBaseID(helper, stream) {}
};

class TConstID : public TBaseID {
public:
    TConstID(const AnsiString& name, TBaseType* type, std::vector<uint8_t> bytes)
        : TBaseID(name, 2, type), FBytes(std::move(bytes)) {}
    TConstID(TTypeHelper& helper, TStreamHelper& stream);
    void WriteToStream(TTypeHelper& helper, TStreamHelper& stream) override;
    const std::vector<uint8_t>& GetBytes() const { return FBytes; }

private:
    std::vector<uint8_t> FBytes;
};

class TFuncID : public TBaseID {
public:
    TFuncID(const AnsiString& name, TBaseType* type, int32_t position, int32_t value = 0, uint8_t kind = 3)
        : TBaseID(name, kind, type), FValue(value), FPosition(position) {}
    TFuncID(TTypeHelper& helper, TStreamHelper& stream);
    void WriteToStream(TTypeHelper& helper, TStreamHelper& stream) override;
    int32_t GetPosition() const { return FPosition; }

private:
    int32_t FValue;
    int32_t FPosition;
};

class TMethodID : public TFuncID {
public:
    TMethodID(const AnsiString& name, TBaseType* type, int32_t position, int32_t value = 0)
        : TFuncID(name, type, position, value, 4) {}
    TMethodID(TTypeHelper& helper, TStreamHelper& stream) : TFuncID(helper, stream) {}
};

class TOpID : public TBaseID {
public:
    TOpID(const AnsiString& name, TBaseType* type, uint8_t value) : TBaseID(name, 5, type), FValue(value) {}
    TOpID(TTypeHelper& helper, TStreamHelper& stream);
    void WriteToStream(TTypeHelper& helper, TStreamHelper& stream) override;

private:
    uint8_t FValue;
};

// The identifiers of one scope, sorted by name; owns them.
class TIDManager : public TObject {
public:
    explicit TIDManager(TTypeHelper* helper) : FHelper(helper) {}
    ~TIDManager() override { Clear(); }

    // Replaces the table; on failure the table is left empty.
    void ReadFromStream(TStreamHelper& stream);
    void WriteToStream(TStreamHelper& stream);
    // The identifier of that name (case ignored), or null; a miss remembers where it would go.
    TBaseID* Find(const AnsiString& name);
    // Inserts at its sorted place; null (and the identifier freed) when the name is present.
    TBaseID* Add(std::unique_ptr<TBaseID> id);
    int Count() const { return static_cast<int>(FIDs.size()); }
    TBaseID* Item(int i) const { return FIDs.at(size_t(i)).get(); }
    // Frees all, last first.
    void Clear();

private:
    TTypeHelper* FHelper;
    std::vector<std::unique_ptr<TBaseID>> FIDs;
    int FLastIndex = 0;
};
