// The table component's engine-side description of its columns and indexes (advanced definitions), which carries
// what the dataset framework's field and index definitions cannot: advanced SQL types, default and range values,
// autoincrement settings, BLOB compression, indexed lengths, temporary indexes. With the conversions between the
// advanced definitions, the framework's definitions (platform/data/FieldDefs.h) and the engine's column, index and
// constraint definitions (db/storage/OAKDefinitions.h).
//
// Index option values kept in TOAKAdvIndexDef::Options (the framework's index option set as a byte):
//   1 primary, 2 unique, 4 descending, 8 case-insensitive.
// Field lists (fields, descending fields, case-insensitive fields) are column names separated by ";"; indexed
// lengths are one decimal length per column separated by ";", an empty or missing entry meaning 20.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "db/storage/OAKDefinitions.h"
#include "db/storage/OAKVariant.h"
#include "platform/data/FieldDefs.h"
#include "platform/os/SysTypes.h"

class TCollection;

inline constexpr uint8_t aioPrimary = 1;
inline constexpr uint8_t aioUnique = 2;
inline constexpr uint8_t aioDescending = 4;
inline constexpr uint8_t aioCaseInsensitive = 8;

// The indexed length of a column whose lengths entry is missing or empty.
inline constexpr int32_t OAKDefaultIndexedLength = 20;

class TOAKAdvFieldDef {
public:
    TOAKAdvFieldDef();
    void Assign(const TOAKAdvFieldDef& source);

    AnsiString Name;
    int32_t FieldNo = -1;
    uint8_t AdvancedType = 0;
    bool Required = false;
    int32_t Size = 0;
    TOAKVariant DefaultValue;
    TOAKVariant MinValue;
    TOAKVariant MaxValue;
    int64_t AutoincIncrement = 1;
    int64_t AutoincInitialValue = 0;
    int64_t AutoincMinValue = 0;
    int64_t AutoincMaxValue = INT64_MAX;
    bool AutoincCycled = false;
    uint8_t BLOBCompressionAlgorithm = 0;
    uint8_t BLOBCompressionMode = 0;
    int32_t BLOBBlockSize;
};

class TOAKAdvFieldDefs {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TOAKAdvFieldDef* GetItem(int32_t index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    TOAKAdvFieldDef* AddFieldDef();
    // The first definition of that name (case-insensitive), or nullptr.
    TOAKAdvFieldDef* Find(const AnsiString& name) const;
    // 30349 "Field '%s' not found".
    void DeleteFieldDef(const AnsiString& name);
    void Clear() { FItems.clear(); }
    // Room for n definitions at once.
    void Reserve(int32_t n) { FItems.reserve(static_cast<size_t>(n)); }
    void Assign(const TOAKAdvFieldDefs& source);
    // The source's definitions moved in, the source left empty.
    void TakeFrom(TOAKAdvFieldDefs& source) { FItems = std::exchange(source.FItems, {}); }

private:
    std::vector<std::unique_ptr<TOAKAdvFieldDef>> FItems;
};

class TOAKAdvIndexDef {
public:
    void Assign(const TOAKAdvIndexDef& source) { *this = source; }

    AnsiString Name;
    AnsiString Fields;
    AnsiString DescFields;
    AnsiString CaseInsFields;
    uint8_t Options = 0;
    AnsiString IndexedLengths;
    bool Temporary = false;
};

class TOAKAdvIndexDefs {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TOAKAdvIndexDef* GetItem(int32_t index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    TOAKAdvIndexDef* AddIndexDef();
    void Clear() { FItems.clear(); }
    // skipTemporary drops temporary definitions and those whose upper-cased name contains "TEMPORARY".
    void Assign(const TOAKAdvIndexDefs& source, bool skipTemporary = false);
    // The source's definitions moved in, the source left empty.
    void TakeFrom(TOAKAdvIndexDefs& source) { FItems = std::exchange(source.FItems, {}); }

private:
    std::vector<std::unique_ptr<TOAKAdvIndexDef>> FItems;
};

// The framework's index option set as the advanced definitions keep it, and back.
uint8_t IndexOptionsToByte(TIndexOptions options);
TIndexOptions ByteToIndexOptions(uint8_t value);

// Every conversion clears its destination first and keeps the source order.
void AdvFieldDefsToFieldDefs(const TOAKAdvFieldDefs& source, TFieldDefs& dest);
// 30289 for a framework type the engine has no type for.
void FieldDefsToAdvFieldDefs(const TFieldDefs& source, TOAKAdvFieldDefs& dest);
void AdvIndexDefsToIndexDefs(const TOAKAdvIndexDefs& source, TIndexDefs& dest);
void IndexDefsToAdvIndexDefs(const TIndexDefs& source, TOAKAdvIndexDefs& dest);
void EngineIndexDefsToAdvIndexDefs(const TOAKIndexDefs& source, TOAKAdvIndexDefs& dest);

// Fills an engine index definition from an advanced one: 20048 "Invalid index name '%s'" for an empty name,
// 20049 "Cannot find index field '%s'" for a column that is not one of fieldDefs.
void AdvIndexDefToEngineIndexDef(const TOAKAdvIndexDef& source, const TOAKFieldDefs& fieldDefs, TOAKIndexDef& dest);

// Engine columns, indexes and constraints from advanced definitions: a required field adds a not-null constraint
// (unless noNotNull), a field with a minimum or maximum adds a check constraint, a primary or unique index its
// constraint. Column object ids are left to the engine.
void AdvDefsToEngineDefs(const TOAKAdvFieldDefs& fields, const TOAKAdvIndexDefs& indexes, TOAKFieldDefs& fieldDefs,
                         TOAKIndexDefs& indexDefs, TOAKConstraintDefs& constraintDefs, bool noNotNull = false);
// Advanced field definitions from a table's columns and constraints: not-null constraints set Required, check
// constraints the minimum and maximum. A column constraint naming no column raises 30031 (not null) / 30032
// (check) "Field #%d not found"; a constraint of an unknown kind 30039 "Not implemented yet". fieldDefs may be
// a projection of tableColumns: a constraint on a column of the table the projection leaves out is skipped.
void EngineDefsToAdvFieldDefs(const TOAKFieldDefs& fieldDefs, const TOAKConstraintDefs& constraintDefs,
                              TOAKAdvFieldDefs& dest, const TOAKFieldDefs* tableColumns = nullptr);
// Framework field definitions from a table's columns; a not-null column is required unless it is autoincrement.
void EngineDefsToFieldDefs(const TOAKFieldDefs& fieldDefs, const TOAKConstraintDefs& constraintDefs, TFieldDefs& dest);

// Whether an item of a framework definition collection has that name (compared upper-cased).
bool HasNamedItem(const TCollection& collection, const AnsiString& name);

// For a primary or unique index, its constraint added to constraintDefs ("C_PK" or "C_Unique" followed by "$" and
// the column names joined with "$"); nullptr for an ordinary index.
TOAKConstraintDef* IndexDefToConstraintDef(const TOAKIndexDef& indexDef, TOAKConstraintDefs& constraintDefs);
