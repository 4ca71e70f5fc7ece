// Table structure definitions: columns (TOAKFieldDefs of TOAKFieldDef), indexes (TOAKIndexDefs of TOAKIndexDef
// with TOAKIndexColumn entries) and constraints (TOAKConstraintDefs of the primary-key, unique, not-null and check
// kinds), with their stored form. The stored form is data in database files: it never changes.
//
// Stored form (little-endian). Every definition starts with the meta head:
//
// | bytes | field               | read / write code |
// |-------|---------------------|-------------------|
// | 1     | name length n       | 10166 / 10164     |
// | n     | name characters     | 10167 / 10165     |
// | 4     | object id (i32)     | 10169 / 10168     |
//
// TOAKFieldDef after the head:
//
// | bytes | field                                          | read / write code  |
// |-------|------------------------------------------------|--------------------|
// | 1     | base type                                      | 10187 / 10170      |
// | 1     | advanced type                                  | 10188 / 10171      |
// | 4     | size (declared length, i32)                    | 10189 / 10172      |
// | 1     | BLOB compression algorithm (base 18-20 only)   | 10192 / 10175      |
// | 1     | BLOB compression level (base 18-20 only)       | 10193 / 10176      |
// | 4     | BLOB block size, i32 (base 18-20 only)         | 10194 / 10177      |
// | 8 x 4 | autoinc increment, initial, minimum, maximum   | 30407-30410 / 30412-30415 |
// | 1     | autoinc cycled                                 | 30411 / 30416      |
// | var   | default value in the TOAKVariant stored form   | (OAKVariant.h)     |
//
// TOAKIndexColumn: u8 name length n (10358 / 10354), n characters (10359 / 10355), u8 descending (10360 / 10356),
// u8 case-insensitive (10361 / 10357), i32 indexed length (20168 / 20169).
// TOAKIndexDef after the head: u8 kind (10349 / 10344), u8 unique (10350 / 10345), u8 primary (10351 / 10346),
// i32 column count (10352 / 10347), i32 root page (10353 / 10348), then the columns.
//
// TOAKConstraintDefNotNull / TOAKConstraintDefCheck after the head: the i32 ids of pairs 1-3 (not null 10249-10251
// / 10240-10242, check 10230-10232 / 10227-10229), then the names of pairs 1-3, each as one byte L+1 followed by
// the L+1 bytes of the length byte L and the L characters (not null 10252-10257 / 10243-10248, check 10233-10238 /
// 10221-10226; length then bytes per name); a check then stores its minimum and maximum as TOAKVariant values.
// TOAKConstraintDefUnique / TOAKConstraintDefPrimary after the head: the i32 ids of pairs 1-3 (30303, 30304, 30317
// / 30313, 30314, 30318); the names of pairs 1-3, each as an i32 L+1 followed by the length byte L and the L
// characters (30305/30306, 30307/30308, 30321/30322 / 30315/30316, 30317/30318, 30323/30324); an i32 entry count
// (30309 / 30319); per entry the i32 column id (30310 / 30320), i32 L+1 (30311 / 30321) and the L+1 bytes
// (30312 / 30322).
//
// Collections: i32 count (10159 / 10158; index definitions write 10343) then the items; index definitions store
// only the non-temporary ones; constraint items are each preceded by their u8 type code (10220 / 10219).
//
// Checks on load: a length, count or type code that cannot be right raises 10601 "Invalid stored name length
// %d", 10605 "Invalid stored count %d" or 30316 "Unknown Constraint Type: '%d'"; the collection keeps what it
// loaded before the failure. A constraint name longer than its one-byte stored form can hold (254 characters) is
// refused with 10602 "Name too long to be stored: '%s'".
#pragma once

#include <cstdint>
#include <typeinfo>
#include <utility>
#include <memory>
#include <vector>

#include "db/storage/OAKVariant.h"
#include "platform/os/SysTypes.h"

class TStream;
class TStrings;

// The default BLOB block size of new column definitions.
extern int32_t OAKDefaultBLOBBlockSize;

// Base of every definition: a name of at most 255 characters and an object id (-1 until the table data numbers
// it), plus a second text and id that are copied but never stored.
class TOAKMetaObjectDef {
public:
    TOAKMetaObjectDef() = default;
    virtual ~TOAKMetaObjectDef() = default;
    TOAKMetaObjectDef(const TOAKMetaObjectDef&) = delete;
    TOAKMetaObjectDef& operator=(const TOAKMetaObjectDef&) = delete;

    virtual void Assign(const TOAKMetaObjectDef& source);
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream) const;

    const AnsiString& GetName() const { return FName; }
    // Names are cut to 255 characters.
    void SetName(const AnsiString& value);
    int32_t GetObjectID() const { return FObjectID; }
    void SetObjectID(int32_t value) { FObjectID = value; }
    const AnsiString& GetSecondText() const { return FSecondText; }
    void SetSecondText(const AnsiString& value) { FSecondText = value; }
    int32_t GetSecondID() const { return FSecondID; }
    void SetSecondID(int32_t value) { FSecondID = value; }

private:
    AnsiString FName;
    int32_t FObjectID = -1;
    AnsiString FSecondText;
    int32_t FSecondID = -1;
};

// The definition as the derived kind T, nullptr when it is of another kind. Lists hold definitions of one kind, so
// the exact type is tried before the cast through the hierarchy.
template <typename T>
const T* AsDefinitionOf(const TOAKMetaObjectDef& def) {
    return typeid(def) == typeid(T) ? static_cast<const T*>(&def) : dynamic_cast<const T*>(&def);
}

class TOAKFieldDef : public TOAKMetaObjectDef {
public:
    TOAKFieldDef();

    void Assign(const TOAKMetaObjectDef& source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;

    // Stores the advanced type and size, derives the base type and the sizes; 30007 "Unsupported data type '%s'"
    // for an advanced type without a base type.
    void SetFieldType(uint8_t advancedType, int32_t size);

    uint8_t GetBaseType() const { return FBaseType; }
    uint8_t GetAdvancedType() const { return FAdvancedType; }
    int32_t GetSize() const { return FSize; }
    // Bytes in the stored record (6 for BLOB, MEMO, WIDEMEMO) and in a record buffer.
    int32_t GetStoredSize() const { return FStoredSize; }
    int32_t GetValueSize() const { return FValueSize; }
    int32_t GetStoredOffset() const { return FStoredOffset; }
    void SetStoredOffset(int32_t value) { FStoredOffset = value; }
    int32_t GetBufferOffset() const { return FBufferOffset; }
    void SetBufferOffset(int32_t value) { FBufferOffset = value; }
    // In a cursor's visible columns: the column's number in the table's record.
    int32_t GetRecordColumnNo() const { return FRecordColumnNo; }
    void SetRecordColumnNo(int32_t value) { FRecordColumnNo = value; }
    TOAKVariant& GetDefaultValue() { return FDefaultValue; }
    const TOAKVariant& GetDefaultValue() const { return FDefaultValue; }

    uint8_t GetBLOBCompressionAlgorithm() const { return FBLOBCompressionAlgorithm; }
    void SetBLOBCompressionAlgorithm(uint8_t value) { FBLOBCompressionAlgorithm = value; }
    uint8_t GetBLOBCompressionMode() const { return FBLOBCompressionMode; }
    void SetBLOBCompressionMode(uint8_t value) { FBLOBCompressionMode = value; }
    int32_t GetBLOBBlockSize() const { return FBLOBBlockSize; }
    void SetBLOBBlockSize(int32_t value) { FBLOBBlockSize = value; }

    int64_t GetAutoincIncrement() const { return FAutoincIncrement; }
    void SetAutoincIncrement(int64_t value) { FAutoincIncrement = value; }
    int64_t GetAutoincInitialValue() const { return FAutoincInitialValue; }
    void SetAutoincInitialValue(int64_t value) { FAutoincInitialValue = value; }
    int64_t GetAutoincMinValue() const { return FAutoincMinValue; }
    void SetAutoincMinValue(int64_t value) { FAutoincMinValue = value; }
    int64_t GetAutoincMaxValue() const { return FAutoincMaxValue; }
    void SetAutoincMaxValue(int64_t value) { FAutoincMaxValue = value; }
    bool GetAutoincCycled() const { return FAutoincCycled; }
    void SetAutoincCycled(bool value) { FAutoincCycled = value; }

private:
    void CalculateSizes();

    uint8_t FBaseType = 0;
    uint8_t FAdvancedType = 0;
    int32_t FSize = 0;
    int32_t FStoredSize = 0;
    int32_t FValueSize = 0;
    int32_t FStoredOffset = 0;
    int32_t FBufferOffset = 0;
    int32_t FRecordColumnNo = 0;
    TOAKVariant FDefaultValue;
    uint8_t FBLOBCompressionAlgorithm = 0;
    uint8_t FBLOBCompressionMode = 0;
    int32_t FBLOBBlockSize;
    int64_t FAutoincIncrement = 1;
    int64_t FAutoincInitialValue = 0;
    int64_t FAutoincMinValue = 0;
    int64_t FAutoincMaxValue = INT64_MAX;
    bool FAutoincCycled = false;
};

class TOAKIndexColumn {
public:
    const AnsiString& GetName() const { return FName; }
    // Names are cut to 255 characters (the stored form keeps the length in one byte).
    void SetName(const AnsiString& value);
    bool GetDescending() const { return FDescending; }
    void SetDescending(bool value) { FDescending = value; }
    bool GetCaseInsensitive() const { return FCaseInsensitive; }
    void SetCaseInsensitive(bool value) { FCaseInsensitive = value; }
    int32_t GetIndexedLength() const { return FIndexedLength; }
    void SetIndexedLength(int32_t value) { FIndexedLength = value; }

    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;

private:
    AnsiString FName;
    bool FDescending = false;
    bool FCaseInsensitive = false;
    int32_t FIndexedLength = 20;
};

class TOAKFieldDefs;

class TOAKIndexDef : public TOAKMetaObjectDef {
public:
    void Assign(const TOAKMetaObjectDef& source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;

    int32_t GetColumnCount() const { return static_cast<int32_t>(FColumns.size()); }
    TOAKIndexColumn& GetColumn(int32_t i) { return FColumns.at(static_cast<size_t>(i)); }
    const TOAKIndexColumn& GetColumn(int32_t i) const { return FColumns.at(static_cast<size_t>(i)); }
    // Shrinking drops the columns past n; growing adds default columns.
    void SetColumnCount(int32_t n);
    // Equal-length lists of names, "DESC" entries and "NO_CASE" entries (exact); 10278 / 10279 "Error -
    // different lists length. L1 = %d, L2 = %d" otherwise.
    void SetColumns(const TStrings& names, const TStrings& descending, const TStrings& caseInsensitive);

    uint8_t GetIndexKind() const { return FIndexKind; }
    void SetIndexKind(uint8_t value) { FIndexKind = value; }
    bool GetUnique() const { return FUnique; }
    void SetUnique(bool value) { FUnique = value; }
    bool GetPrimary() const { return FPrimary; }
    void SetPrimary(bool value) { FPrimary = value; }
    int32_t GetRootPage() const { return FRootPage; }
    void SetRootPage(int32_t value) { FRootPage = value; }
    bool GetTemporary() const { return FTemporary; }
    void SetTemporary(bool value) { FTemporary = value; }
    int32_t GetSessionID() const { return FSessionID; }
    void SetSessionID(int32_t value) { FSessionID = value; }
    // Two values the index manager keeps with the definition; not stored.
    int32_t GetManagerValue() const { return FManagerValue; }
    void SetManagerValue(int32_t value) { FManagerValue = value; }
    uint8_t GetManagerFlag() const { return FManagerFlag; }
    void SetManagerFlag(uint8_t value) { FManagerFlag = value; }
    // The table columns (field numbers) a temporary index's keys carry after its own; set by the index manager,
    // not stored.
    const std::vector<int32_t>& GetCarriedFields() const { return FCarriedFields; }
    void SetCarriedFields(std::vector<int32_t> value) { FCarriedFields = std::move(value); }

private:
    uint8_t FIndexKind = 0;
    std::vector<TOAKIndexColumn> FColumns;
    bool FUnique = false;
    bool FPrimary = false;
    int32_t FRootPage = -1;
    bool FTemporary = false;
    int32_t FSessionID = -1;
    int32_t FManagerValue = 0;
    uint8_t FManagerFlag = 0;
    std::vector<int32_t> FCarriedFields;
};

// Constraint type codes.
inline constexpr uint8_t ctPrimaryKey = 0;
inline constexpr uint8_t ctUnique = 2;
inline constexpr uint8_t ctNotNull = 3;
inline constexpr uint8_t ctCheck = 4;

// A constraint: its type code and three (name, id) pairs; the third names the constrained column (not null,
// check) or the enforcing index (unique, primary key). The first two are kept and stored, nothing sets them.
class TOAKConstraintDef : public TOAKMetaObjectDef {
public:
    explicit TOAKConstraintDef(uint8_t constraintType) : FConstraintType(constraintType) {}

    void Assign(const TOAKMetaObjectDef& source) override;

    uint8_t GetConstraintType() const { return FConstraintType; }
    // i = 0, 1, 2.
    const AnsiString& GetPairName(int i) const { return FPairNames[i]; }
    void SetPairName(int i, const AnsiString& value);
    int32_t GetPairID(int i) const { return FPairIDs[i]; }
    void SetPairID(int i, int32_t value) { FPairIDs[i] = value; }

protected:
    // Longest name a pair may carry.
    virtual size_t MaxPairNameLength() const { return 255; }

    AnsiString FPairNames[3];
    int32_t FPairIDs[3] = {0, 0, 0};

private:
    uint8_t FConstraintType;
};

struct TOAKConstraintColumn {
    AnsiString Name;
    int32_t ObjectID = 0;
};

class TOAKConstraintDefUnique : public TOAKConstraintDef {
public:
    TOAKConstraintDefUnique() : TOAKConstraintDef(ctUnique) {}

    void Assign(const TOAKMetaObjectDef& source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;

    const AnsiString& GetIndexName() const { return FPairNames[2]; }
    void SetIndexName(const AnsiString& value) { SetPairName(2, value); }
    int32_t GetIndexID() const { return FPairIDs[2]; }
    void SetIndexID(int32_t value) { FPairIDs[2] = value; }
    std::vector<TOAKConstraintColumn>& GetColumns() { return FColumns; }
    const std::vector<TOAKConstraintColumn>& GetColumns() const { return FColumns; }

protected:
    explicit TOAKConstraintDefUnique(uint8_t constraintType) : TOAKConstraintDef(constraintType) {}

private:
    std::vector<TOAKConstraintColumn> FColumns;
};

class TOAKConstraintDefPrimary : public TOAKConstraintDefUnique {
public:
    TOAKConstraintDefPrimary() : TOAKConstraintDefUnique(ctPrimaryKey) {}
};

// The native error codes of the stored ids and names (length, bytes) of a not-null or check constraint.
struct TOAKConstraintCodes {
    int32_t ids[3];
    int32_t names[6];
};

// The shared part of the not-null and check kinds: the constrained column and the one-byte stored names.
class TOAKColumnConstraintDef : public TOAKConstraintDef {
public:
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;

    const AnsiString& GetColumnName() const { return FPairNames[2]; }
    void SetColumnName(const AnsiString& value) { SetPairName(2, value); }
    int32_t GetColumnID() const { return FPairIDs[2]; }
    void SetColumnID(int32_t value) { FPairIDs[2] = value; }

protected:
    TOAKColumnConstraintDef(uint8_t constraintType, const TOAKConstraintCodes& readCodes,
                            const TOAKConstraintCodes& writeCodes)
        : TOAKConstraintDef(constraintType), FReadCodes(readCodes), FWriteCodes(writeCodes) {}
    size_t MaxPairNameLength() const override { return 254; }

private:
    const TOAKConstraintCodes& FReadCodes;
    const TOAKConstraintCodes& FWriteCodes;
};

class TOAKConstraintDefNotNull : public TOAKColumnConstraintDef {
public:
    TOAKConstraintDefNotNull();
};

class TOAKConstraintDefCheck : public TOAKColumnConstraintDef {
public:
    TOAKConstraintDefCheck();

    void Assign(const TOAKMetaObjectDef& source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;

    // A null value means no bound on that side.
    TOAKVariant& GetMinValue() { return FMinValue; }
    const TOAKVariant& GetMinValue() const { return FMinValue; }
    TOAKVariant& GetMaxValue() { return FMaxValue; }
    const TOAKVariant& GetMaxValue() const { return FMaxValue; }

private:
    TOAKVariant FMinValue;
    TOAKVariant FMaxValue;
};

// A collection that owns its definitions.
class TOAKMetaObjectDefs {
public:
    TOAKMetaObjectDefs() = default;
    virtual ~TOAKMetaObjectDefs() = default;
    TOAKMetaObjectDefs(const TOAKMetaObjectDefs&) = delete;
    TOAKMetaObjectDefs& operator=(const TOAKMetaObjectDefs&) = delete;

    virtual int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Appends a definition; the collection owns it from now on.
    virtual void Add(std::unique_ptr<TOAKMetaObjectDef> item);
    // Creates a default definition of the collection's kind, appends it and returns it.
    virtual TOAKMetaObjectDef* InternalAddCreated();
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream) const;
    virtual void Assign(const TOAKMetaObjectDefs& source);
    virtual void Delete(int32_t i);
    virtual void Insert(int32_t i, std::unique_ptr<TOAKMetaObjectDef> item);
    virtual void Move(int32_t from, int32_t to);
    virtual void Clear();
    // Exchanges the definitions of two lists of the same kind.
    void Swap(TOAKMetaObjectDefs& other) { FItems.swap(other.FItems); }
    // Makes room for n definitions at once.
    void Reserve(int32_t n) { FItems.reserve(static_cast<size_t>(n)); }
    // Moves the definitions out to the caller, in order, leaving the list empty.
    std::vector<std::unique_ptr<TOAKMetaObjectDef>> TakeItems() { return std::move(FItems); }

    TOAKMetaObjectDef* GetItem(int32_t i) const { return FItems.at(static_cast<size_t>(i)).get(); }
    // Case-insensitive (locale upper-casing); the first match, or -1.
    int32_t IndexOf(const AnsiString& name) const;
    int32_t IndexOfObjectID(int32_t objectID) const;
    TOAKMetaObjectDef* GetByObjectID(int32_t objectID) const;

protected:
    virtual const char* CollectionClassName() const { return "TOAKMetaObjectDefs"; }
    // Reads the stored count and checks it against the bytes left.
    int32_t ReadCount(TStream& stream);

    std::vector<std::unique_ptr<TOAKMetaObjectDef>> FItems;
    int32_t FLoadCount = 0;
};

class TOAKFieldDefs : public TOAKMetaObjectDefs {
public:
    TOAKMetaObjectDef* InternalAddCreated() override;
    void LoadFromStream(TStream& stream) override;

    TOAKFieldDef* Add() { return static_cast<TOAKFieldDef*>(InternalAddCreated()); }
    using TOAKMetaObjectDefs::Add;
    TOAKFieldDef* GetItem(int32_t i) const { return static_cast<TOAKFieldDef*>(TOAKMetaObjectDefs::GetItem(i)); }
    TOAKFieldDef* GetFieldDefByName(const AnsiString& name) const;
    TOAKFieldDef* GetFieldDefByObjectID(int32_t objectID) const {
        return static_cast<TOAKFieldDef*>(GetByObjectID(objectID));
    }

    // Null-flag bytes (one bit per column) then the columns, in a record buffer and in the stored record.
    int32_t GetNullFlagsSize() const { return (Count() + 7) / 8; }
    int32_t GetRecordBufferSize() const;
    int32_t GetStoredRecordSize() const;
    // Gives every column its buffer and stored offset, in list order after the null flags.
    void CalculateOffsets();

protected:
    const char* CollectionClassName() const override { return "TOAKFieldDefs"; }
};

class TOAKIndexDefs : public TOAKMetaObjectDefs {
public:
    TOAKMetaObjectDef* InternalAddCreated() override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;

    TOAKIndexDef* Add() { return static_cast<TOAKIndexDef*>(InternalAddCreated()); }
    using TOAKMetaObjectDefs::Add;
    TOAKIndexDef* GetItem(int32_t i) const { return static_cast<TOAKIndexDef*>(TOAKMetaObjectDefs::GetItem(i)); }
    // Replaces item i (the old one is freed first).
    void SetItem(int32_t i, std::unique_ptr<TOAKIndexDef> item);
    TOAKIndexDef* GetIndexDefByName(const AnsiString& name) const;
    TOAKIndexDef* GetIndexDefByObjectID(int32_t objectID) const {
        return static_cast<TOAKIndexDef*>(GetByObjectID(objectID));
    }

    // The object id of the first index whose leading columns match the names (upper-cased), the "ASC"/"DESC"
    // entries and the "CASE"/"NO_CASE" entries; temporary indexes of other sessions are skipped. -1 when none.
    // 10389-10391 "Nil pointer occured" for a missing argument, 10276 / 10277 for lists of different lengths.
    int32_t FindIndexForColumns(const TOAKFieldDefs* fieldDefs, const TStrings* names, const TStrings* descending,
                                const TStrings* caseInsensitive, int32_t sessionID) const;
    bool IndexExistsForColumns(const TOAKFieldDefs* fieldDefs, const TStrings* names, const TStrings* descending,
                               const TStrings* caseInsensitive, int32_t sessionID) const;

protected:
    const char* CollectionClassName() const override { return "TOAKIndexDefs"; }
};

class TOAKConstraintDefs : public TOAKMetaObjectDefs {
public:
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    void Assign(const TOAKMetaObjectDefs& source) override;

    TOAKConstraintDef* GetConstraintDef(int32_t i) const {
        return static_cast<TOAKConstraintDef*>(TOAKMetaObjectDefs::GetItem(i));
    }
    TOAKConstraintDefNotNull* AddNotNull();
    TOAKConstraintDefCheck* AddCheck();
    TOAKConstraintDefPrimary* AddPrimaryKey();
    TOAKConstraintDefUnique* AddUnique();

protected:
    const char* CollectionClassName() const override { return "TOAKConstraintDefs"; }
};
