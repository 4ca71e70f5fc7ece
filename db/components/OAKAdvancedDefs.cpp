/*
 * Converts table definitions between three forms: the advanced field and index definitions of the
 * components, the engine's field, index and constraint definitions, and the framework's TFieldDefs
 * and TIndexDefs. On the way to the engine, a required flag and value bounds become constraints,
 * and a primary or unique index brings a constraint of its own; on the way back, constraints are
 * folded into the fields they name. Index columns travel as lists separated by ";": lengths match
 * fields by position, descending and case-insensitive columns by name. The list conversions clear
 * their target first.
 */
#include "db/components/OAKAdvancedDefs.h"

#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/os/Collation.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/StoredBytes.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Splits at ";" keeping empty entries, so that positions in parallel lists (indexed lengths) stay aligned.
std::vector<AnsiString> SplitList(const AnsiString& text) {
    std::vector<AnsiString> parts;
    // Without this an empty text would give one empty entry, and an index without fields would get
    // a column. A closing ";" still counts: "A;" gives "A" and an empty entry.
    if (text.empty()) return parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(';', start);
        parts.push_back(Trim(text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start)));
        if (end == AnsiString::npos) break;
        start = end + 1;
    }
    return parts;
}

// Letter case is ignored, so "id" in a list of descending fields marks the column "ID".
bool ListHasName(const std::vector<AnsiString>& list, const AnsiString& name) {
    for (const AnsiString& item : list)
        if (AnsiSameText(item, name)) return true;
    return false;
}

// The separator goes between entries only, so an empty list gives an empty text, which SplitList
// turns back into an empty list.
AnsiString JoinList(const std::vector<AnsiString>& list, const char* separator) {
    AnsiString result;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) result += separator;
        result += list[i];
    }
    return result;
}

// Required, MinValue and MaxValue are not copied because the engine keeps them as constraints;
// AdvDefsToEngineDefs creates those. FieldNo is left out too, since the position in the engine
// list takes its place.
void CopyFieldSettings(const TOAKAdvFieldDef& source, TOAKFieldDef& dest) {
    dest.SetName(source.Name);
    dest.SetFieldType(source.AdvancedType, source.Size);
    dest.GetDefaultValue().Assign(source.DefaultValue, true);
    dest.SetBLOBCompressionAlgorithm(source.BLOBCompressionAlgorithm);
    dest.SetBLOBCompressionMode(source.BLOBCompressionMode);
    dest.SetBLOBBlockSize(source.BLOBBlockSize);
    dest.SetAutoincIncrement(source.AutoincIncrement);
    dest.SetAutoincInitialValue(source.AutoincInitialValue);
    dest.SetAutoincMinValue(source.AutoincMinValue);
    dest.SetAutoincMaxValue(source.AutoincMaxValue);
    dest.SetAutoincCycled(source.AutoincCycled);
}

// The reverse of the overload above. Required and the bounds keep the values dest already has, and
// EngineDefsToAdvFieldDefs fills them from the constraints afterwards. A setting added to one
// overload belongs in the other as well, or it is lost on a round trip.
void CopyFieldSettings(const TOAKFieldDef& source, int32_t fieldNo, TOAKAdvFieldDef& dest) {
    dest.Name = source.GetName();
    dest.FieldNo = fieldNo;
    dest.AdvancedType = source.GetAdvancedType();
    dest.Size = source.GetSize();
    dest.DefaultValue.Assign(source.GetDefaultValue(), true);
    dest.BLOBCompressionAlgorithm = source.GetBLOBCompressionAlgorithm();
    dest.BLOBCompressionMode = source.GetBLOBCompressionMode();
    dest.BLOBBlockSize = source.GetBLOBBlockSize();
    dest.AutoincIncrement = source.GetAutoincIncrement();
    dest.AutoincInitialValue = source.GetAutoincInitialValue();
    dest.AutoincMinValue = source.GetAutoincMinValue();
    dest.AutoincMaxValue = source.GetAutoincMaxValue();
    dest.AutoincCycled = source.GetAutoincCycled();
}

// The column a column constraint names: by name, else by object id; -1 when none.
int32_t ConstrainedColumn(const TOAKFieldDefs& fieldDefs, const TOAKColumnConstraintDef& constraint) {
    // A name that is present decides alone: when it matches no column, the object id is not tried.
    if (!constraint.GetColumnName().empty()) return fieldDefs.IndexOf(constraint.GetColumnName());
    return fieldDefs.IndexOfObjectID(constraint.GetColumnID());
}

}  // namespace

TOAKAdvFieldDef::TOAKAdvFieldDef() : BLOBBlockSize(OAKDefaultBLOBBlockSize) {}

// Copies the complete definition, including FieldNo, Required and the bounds that
// CopyFieldSettings leaves out. A new member has to be added here too, because the list's Assign
// copies its items through this method.
void TOAKAdvFieldDef::Assign(const TOAKAdvFieldDef& source) {
    if (&source == this) return;
    Name = source.Name;
    FieldNo = source.FieldNo;
    AdvancedType = source.AdvancedType;
    Required = source.Required;
    Size = source.Size;
    DefaultValue.Assign(source.DefaultValue, true);
    MinValue.Assign(source.MinValue, true);
    MaxValue.Assign(source.MaxValue, true);
    AutoincIncrement = source.AutoincIncrement;
    AutoincInitialValue = source.AutoincInitialValue;
    AutoincMinValue = source.AutoincMinValue;
    AutoincMaxValue = source.AutoincMaxValue;
    AutoincCycled = source.AutoincCycled;
    BLOBCompressionAlgorithm = source.BLOBCompressionAlgorithm;
    BLOBCompressionMode = source.BLOBCompressionMode;
    BLOBBlockSize = source.BLOBBlockSize;
}

// The list owns the definition. The returned pointer stays valid while the list grows, because
// only the owning pointers move, and ends when the item is deleted or the list cleared.
TOAKAdvFieldDef* TOAKAdvFieldDefs::AddFieldDef() {
    FItems.push_back(std::make_unique<TOAKAdvFieldDef>());
    return FItems.back().get();
}

// Letter case is ignored, the first match wins, and null means that no field has the name.
TOAKAdvFieldDef* TOAKAdvFieldDefs::Find(const AnsiString& name) const {
    for (const auto& item : FItems)
        if (AnsiSameText(item->Name, name)) return item.get();
    return nullptr;
}

// Removes the first field of that name, ignoring case, and destroys it, so pointers from Find or
// AddFieldDef to it end here. Unlike Find, a missing name is an error.
void TOAKAdvFieldDefs::DeleteFieldDef(const AnsiString& name) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (AnsiSameText((*it)->Name, name)) {
            FItems.erase(it);
            // The erase makes the iterator invalid, so the loop must not go on.
            return;
        }
    throw EOAKException(30349, "Field '%s' not found", {name});
}

void TOAKAdvFieldDefs::Assign(const TOAKAdvFieldDefs& source) {
    // Without this check Clear would empty the source before anything was copied.
    if (&source == this) return;
    Clear();
    FItems.reserve(source.FItems.size());
    for (const auto& item : source.FItems) AddFieldDef()->Assign(*item);
}

TOAKAdvIndexDef* TOAKAdvIndexDefs::AddIndexDef() {
    FItems.push_back(std::make_unique<TOAKAdvIndexDef>());
    return FItems.back().get();
}

// Copies the definitions one by one into new objects. With skipTemporary the target may be shorter
// than the source, so positions in the two lists need not agree.
void TOAKAdvIndexDefs::Assign(const TOAKAdvIndexDefs& source, bool skipTemporary) {
    if (&source == this) return;
    Clear();
    for (const auto& item : source.FItems) {
        // An index counts as temporary by its flag or by its name: "my_Temporary_ix" is left out
        // even when the flag is not set.
        if (skipTemporary && (item->Temporary || AnsiUpperCase(item->Name).find("TEMPORARY") != AnsiString::npos))
            continue;
        AddIndexDef()->Assign(*item);
    }
}

// Only these four options have a bit. Others in the set are dropped, so a round trip through
// ByteToIndexOptions does not bring them back.
uint8_t IndexOptionsToByte(TIndexOptions options) {
    uint8_t value = 0;
    if (options.Contains(ixPrimary)) value |= aioPrimary;
    if (options.Contains(ixUnique)) value |= aioUnique;
    if (options.Contains(ixDescending)) value |= aioDescending;
    if (options.Contains(ixCaseInsensitive)) value |= aioCaseInsensitive;
    return value;
}

// Tests each bit by itself, so combined values work and unknown bits are ignored.
TIndexOptions ByteToIndexOptions(uint8_t value) {
    TIndexOptions options;
    if (value & aioPrimary) options.Include(ixPrimary);
    if (value & aioUnique) options.Include(ixUnique);
    if (value & aioDescending) options.Include(ixDescending);
    if (value & aioCaseInsensitive) options.Include(ixCaseInsensitive);
    return options;
}

// Only name, type, size and the required flag reach the framework. Default value, bounds,
// autoincrement and BLOB settings are not passed on, so converting there and back loses them.
void AdvFieldDefsToFieldDefs(const TOAKAdvFieldDefs& source, TFieldDefs& dest) {
    dest.Clear();
    for (int32_t i = 0; i < source.Count(); ++i) {
        const TOAKAdvFieldDef* def = source.GetItem(i);
        dest.Add(def->Name, AdvancedTypeToFieldType(def->AdvancedType), def->Size, def->Required);
    }
}

// Settings that are not assigned here, such as FieldNo and the autoincrement values, keep what a
// newly created definition holds.
void FieldDefsToAdvFieldDefs(const TFieldDefs& source, TOAKAdvFieldDefs& dest) {
    dest.Clear();
    for (int i = 0; i < source.GetCount(); ++i) {
        const TFieldDef* def = source.GetItem(i);
        TOAKAdvFieldDef* adv = dest.AddFieldDef();
        adv->Name = def->GetName();
        adv->AdvancedType = FieldTypeToAdvancedType(def->GetDataType());
        adv->Size = def->GetSize();
        adv->Required = def->GetRequired();
    }
}

// Indexed lengths and the temporary flag are not handed over; the descending and case-insensitive
// lists are set after Add, which takes only name, fields and options.
void AdvIndexDefsToIndexDefs(const TOAKAdvIndexDefs& source, TIndexDefs& dest) {
    dest.Clear();
    for (int32_t i = 0; i < source.Count(); ++i) {
        const TOAKAdvIndexDef* def = source.GetItem(i);
        TIndexDef* item = dest.Add(def->Name, def->Fields, ByteToIndexOptions(def->Options));
        item->SetDescFields(def->DescFields);
        item->SetCaseInsFields(def->CaseInsFields);
    }
}

// IndexedLengths and Temporary stay as a new definition has them. An index that goes on to the
// engine with no lengths gets the default length for each column.
void IndexDefsToAdvIndexDefs(const TIndexDefs& source, TOAKAdvIndexDefs& dest) {
    dest.Clear();
    for (int i = 0; i < source.GetCount(); ++i) {
        const TIndexDef* def = source.GetItem(i);
        TOAKAdvIndexDef* adv = dest.AddIndexDef();
        adv->Name = def->GetName();
        adv->Fields = def->GetFields();
        adv->DescFields = def->GetDescFields();
        adv->CaseInsFields = def->GetCaseInsFields();
        adv->Options = IndexOptionsToByte(def->GetOptions());
    }
}

// Rebuilds the text lists from the engine's columns. Columns A, descending with length 20, and B
// with length 30 give Fields "A;B", DescFields "A" and IndexedLengths "20;30".
void EngineIndexDefsToAdvIndexDefs(const TOAKIndexDefs& source, TOAKAdvIndexDefs& dest) {
    dest.Clear();
    for (int32_t i = 0; i < source.Count(); ++i) {
        const TOAKIndexDef* def = source.GetItem(i);
        // Fields and lengths get one entry for each column and so stay parallel. The other two
        // hold only the names of the columns concerned.
        std::vector<AnsiString> fields, descending, caseInsensitive, lengths;
        for (int32_t c = 0; c < def->GetColumnCount(); ++c) {
            const TOAKIndexColumn& column = def->GetColumn(c);
            fields.push_back(column.GetName());
            if (column.GetDescending()) descending.push_back(column.GetName());
            if (column.GetCaseInsensitive()) caseInsensitive.push_back(column.GetName());
            lengths.push_back(IntToStr(column.GetIndexedLength()));
        }
        TOAKAdvIndexDef* adv = dest.AddIndexDef();
        adv->Name = def->GetName();
        adv->Fields = JoinList(fields, ";");
        adv->DescFields = JoinList(descending, ";");
        adv->CaseInsFields = JoinList(caseInsensitive, ";");
        adv->IndexedLengths = JoinList(lengths, ";");
        // Direction and case are already listed by column. Setting aioDescending or
        // aioCaseInsensitive here would apply them to all columns when the definition is turned
        // back.
        adv->Options = static_cast<uint8_t>((def->GetPrimary() ? aioPrimary : 0) | (def->GetUnique() ? aioUnique : 0));
        adv->Temporary = def->GetTemporary();
    }
}

// The field definitions must be filled beforehand, since each index field is looked up in them. An
// empty index name or an unknown field throws; in the second case dest already has its name, flags
// and column count, so it must not be used after the exception.
void AdvIndexDefToEngineIndexDef(const TOAKAdvIndexDef& source, const TOAKFieldDefs& fieldDefs, TOAKIndexDef& dest) {
    if (source.Name.empty()) throw EOAKException(20048, "Invalid index name '%s'", {source.Name});
    dest.SetName(source.Name);
    dest.SetIndexKind(0);
    dest.SetUnique((source.Options & aioUnique) != 0);
    dest.SetPrimary((source.Options & aioPrimary) != 0);
    dest.SetTemporary(source.Temporary);
    const std::vector<AnsiString> fields = SplitList(source.Fields);
    const std::vector<AnsiString> descending = SplitList(source.DescFields);
    const std::vector<AnsiString> caseInsensitive = SplitList(source.CaseInsFields);
    const std::vector<AnsiString> lengths = SplitList(source.IndexedLengths);
    // The columns are created first, because the loop fetches each one by position and fills it
    // in.
    dest.SetColumnCount(static_cast<int32_t>(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fieldDefs.GetFieldDefByName(fields[i]) == nullptr)
            throw EOAKException(20049, "Cannot find index field '%s'", {StoredBytesText(fields[i])});
        TOAKIndexColumn& column = dest.GetColumn(static_cast<int32_t>(i));
        column.SetName(fields[i]);
        // A column is descending when its name is listed or when the option covers the whole
        // index. Case-insensitivity follows the same rule.
        column.SetDescending(ListHasName(descending, fields[i]) || (source.Options & aioDescending) != 0);
        column.SetCaseInsensitive(ListHasName(caseInsensitive, fields[i]) ||
                                  (source.Options & aioCaseInsensitive) != 0);
        // A length that is absent, empty or not a number falls back to the default. With fields
        // "A;B;C" and lengths "20;;x", A gets 20 and both B and C get the default.
        int32_t length = OAKDefaultIndexedLength;
        if (i < lengths.size() && !lengths[i].empty()) length = StrToIntDef(lengths[i], OAKDefaultIndexedLength);
        column.SetIndexedLength(length);
    }
}

// Builds the complete engine definition in a fixed order: columns with their constraints, offsets,
// then indexes, which look up their fields among the columns. An exception from an index leaves
// the three targets partly filled. With noNotNull set, required fields get no NOT NULL constraint,
// while checks and index constraints are still created.
void AdvDefsToEngineDefs(const TOAKAdvFieldDefs& fields, const TOAKAdvIndexDefs& indexes, TOAKFieldDefs& fieldDefs,
                         TOAKIndexDefs& indexDefs, TOAKConstraintDefs& constraintDefs, bool noNotNull) {
    fieldDefs.Clear();
    indexDefs.Clear();
    constraintDefs.Clear();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TOAKAdvFieldDef* adv = fields.GetItem(i);
        CopyFieldSettings(*adv, *fieldDefs.Add());
        if (adv->Required && !noNotNull) constraintDefs.AddNotNull()->SetColumnName(adv->Name);
        // One bound is enough to create the check; the other is passed on as null.
        if (!adv->MinValue.IsNull() || !adv->MaxValue.IsNull()) {
            TOAKConstraintDefCheck* check = constraintDefs.AddCheck();
            check->SetColumnName(adv->Name);
            check->GetMinValue().Assign(adv->MinValue, true);
            check->GetMaxValue().Assign(adv->MaxValue, true);
        }
    }
    // Runs once, after all columns have been added and their types and sizes set.
    fieldDefs.CalculateOffsets();
    for (int32_t i = 0; i < indexes.Count(); ++i) {
        TOAKIndexDef* indexDef = indexDefs.Add();
        AdvIndexDefToEngineIndexDef(*indexes.GetItem(i), fieldDefs, *indexDef);
        // Comes after the index has been filled, because the constraint takes its kind, name and
        // columns from it. A plain index adds none.
        IndexDefToConstraintDef(*indexDef, constraintDefs);
    }
}

// Copies the columns first and then applies the constraints to them. Item i of dest is column i of
// fieldDefs, which is why a position found there can be used on dest directly. tableColumns may be
// null; when given, it lets fieldDefs hold only some of a table's columns.
void EngineDefsToAdvFieldDefs(const TOAKFieldDefs& fieldDefs, const TOAKConstraintDefs& constraintDefs,
                              TOAKAdvFieldDefs& dest, const TOAKFieldDefs* tableColumns) {
    dest.Clear();
    dest.Reserve(fieldDefs.Count());
    for (int32_t i = 0; i < fieldDefs.Count(); ++i) CopyFieldSettings(*fieldDefs.GetItem(i), i, *dest.AddFieldDef());
    for (int32_t i = 0; i < constraintDefs.Count(); ++i) {
        const TOAKConstraintDef* def = constraintDefs.GetConstraintDef(i);
        const uint8_t type = def->GetConstraintType();
        // Primary and unique constraints are carried by their index definitions.
        if (type == ctPrimaryKey || type == ctUnique) continue;
        // Past this line only NOT NULL and check constraints remain, and the cast to a column
        // constraint below depends on that.
        if (type != ctNotNull && type != ctCheck) throw EOAKException(30039, "Not implemented yet");
        const auto* column = static_cast<const TOAKColumnConstraintDef*>(def);
        const int32_t fieldNo = ConstrainedColumn(fieldDefs, *column);
        // The constraint belongs to a column of the table that was not selected, so it is passed
        // over. A column found in neither list is an error.
        if (fieldNo < 0 && tableColumns != nullptr && ConstrainedColumn(*tableColumns, *column) >= 0) continue;
        if (fieldNo < 0)
            throw EOAKException(type == ctNotNull ? 30031 : 30032, "Field #%d not found", {column->GetColumnID()});
        TOAKAdvFieldDef* adv = dest.GetItem(fieldNo);
        if (type == ctNotNull) {
            adv->Required = true;
        } else {
            const auto* check = static_cast<const TOAKConstraintDefCheck*>(def);
            adv->MinValue.Assign(check->GetMinValue(), true);
            adv->MaxValue.Assign(check->GetMaxValue(), true);
        }
    }
}

// Gives the framework's view of the columns. It is more lenient than EngineDefsToAdvFieldDefs:
// constraints other than NOT NULL, and those whose column is not in the list, are skipped without
// an error.
void EngineDefsToFieldDefs(const TOAKFieldDefs& fieldDefs, const TOAKConstraintDefs& constraintDefs, TFieldDefs& dest) {
    dest.Clear();
    for (int32_t i = 0; i < fieldDefs.Count(); ++i) {
        const TOAKFieldDef* def = fieldDefs.GetItem(i);
        const uint8_t type = def->GetAdvancedType();
        // The framework has no time-stamp field: a TIMESTAMP column, stored as a DATETIME is, shows as one.
        const TFieldType fieldType = type == aftTimeStamp ? ftDateTime : AdvancedTypeToFieldType(type);
        // Types without a size get 0, whatever the definition holds. Required starts as false and
        // is set from the constraints below.
        TFieldDef* item = dest.Add(def->GetName(), fieldType, IsSizedAdvancedType(type) ? def->GetSize() : 0, false);
        // Field numbers start at 1 here, while EngineDefsToAdvFieldDefs numbers its fields from 0.
        item->SetFieldNo(i + 1);
    }
    for (int32_t i = 0; i < constraintDefs.Count(); ++i) {
        const TOAKConstraintDef* def = constraintDefs.GetConstraintDef(i);
        if (def->GetConstraintType() != ctNotNull) continue;
        const int32_t fieldNo = ConstrainedColumn(fieldDefs, *static_cast<const TOAKColumnConstraintDef*>(def));
        // An autoincrement column is not marked required even with a NOT NULL constraint, so a
        // check for required fields does not demand a value for it.
        if (fieldNo >= 0 && !IsAutoincAdvancedType(fieldDefs.GetItem(fieldNo)->GetAdvancedType()))
            dest.GetItem(fieldNo)->SetRequired(true);
    }
}

// Both names are compared in upper case, so "Id" finds "ID". The wanted name is converted once,
// before the loop.
bool HasNamedItem(const TCollection& collection, const AnsiString& name) {
    const AnsiString wanted = AnsiUpperCase(name);
    for (int i = 0; i < collection.GetCount(); ++i)
        if (AnsiUpperCase(collection.GetItem(i)->GetDisplayName()) == wanted) return true;
    return false;
}

// Adds the constraint that goes with a primary or unique index and returns it, or returns null and
// adds nothing for any other index. The definition is already in constraintDefs on return, so a
// caller may ignore the result. When both flags are set, primary wins and only one constraint is
// made.
TOAKConstraintDef* IndexDefToConstraintDef(const TOAKIndexDef& indexDef, TOAKConstraintDefs& constraintDefs) {
    if (!indexDef.GetPrimary() && !indexDef.GetUnique()) return nullptr;
    TOAKConstraintDefUnique* def = indexDef.GetPrimary() ? constraintDefs.AddPrimaryKey() : constraintDefs.AddUnique();
    AnsiString name = indexDef.GetPrimary() ? "C_PK" : "C_Unique";
    for (int32_t c = 0; c < indexDef.GetColumnCount(); ++c) {
        // The name is built from the kind and the columns: a unique index on A and B gives
        // "C_Unique$A$B", a primary key on ID gives "C_PK$ID".
        name += "$" + indexDef.GetColumn(c).GetName();
        def->GetColumns().push_back({indexDef.GetColumn(c).GetName(), 0});
    }
    def->SetName(name);
    // The index name ties the constraint to the index that carries it.
    def->SetIndexName(indexDef.GetName());
    return def;
}
