/*
 * Keeps a table's constraints and tests record buffers against them. Definitions refer to fields
 * and indexes both by name and by object id: ResolveConstraint looks up the names and stores the
 * ids, and CheckConstraints works from the ids alone, so definitions must carry resolved ids
 * before records are checked. Primary and unique constraints follow an index and are added and
 * removed with it, while not null and check constraints belong to a single column. Field, index
 * and table details are fetched through the table data object given to the constructor.
 */
#include "db/storage/OAKConstraintManager.h"

#include "db/storage/OAKBase.h"
#include "db/storage/OAKDatabaseData.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKTableData.h"
#include "db/storage/OAKTypes.h"
#include "db/storage/OAKVariant.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/StoredBytes.h"

namespace {

// Casts a copy, so the bound stored in the constraint keeps its own type. Used for the limits
// quoted in check violation messages.
AnsiString VariantText(const TOAKVariant& value) {
    TOAKVariant copy;
    copy.Assign(value, true);
    copy.CastTo(bftString);
    AnsiString text;
    copy.GetAsValue(&text, bftString);
    return text;
}

}  // namespace

// The pointer is kept and used by later calls, so the table data must outlive this manager.
TOAKBaseConstraintManager::TOAKBaseConstraintManager(TOAKTableData* tableData) : FTableData(tableData) {}

// Restores the definitions with the ids that were saved; no name is looked up until one of the
// resolve methods is called.
void TOAKBaseConstraintManager::LoadFromStream(TStream& stream) { FConstraintDefs.LoadFromStream(stream); }

void TOAKBaseConstraintManager::SaveToStream(TStream& stream) const { FConstraintDefs.SaveToStream(stream); }

// Fields, and the index of a primary or unique constraint, must already exist under the names in
// the definition. Ids are stored as they are found, so an exception on a later column leaves the
// earlier ones updated. The casts rely on the type value matching the object's class.
void TOAKBaseConstraintManager::ResolveConstraint(TOAKConstraintDef& def) {
    const TOAKFieldDefs& fields = FTableData->GetFieldManager()->GetFieldDefs();
    const uint8_t type = def.GetConstraintType();
    if (type == ctPrimaryKey || type == ctUnique) {
        auto& unique = static_cast<TOAKConstraintDefUnique&>(def);
        const bool primary = type == ctPrimaryKey;
        // A table without an index manager is treated like one whose index is missing: both end in
        // the exception below.
        const TOAKIndexDef* index =
            FTableData->GetIndexManager() != nullptr
                ? FTableData->GetIndexManager()->GetIndexDefs().GetIndexDefByName(unique.GetIndexName())
                : nullptr;
        if (index == nullptr)
            throw EOAKException(primary ? 30325 : 30326, "Index '%s' not found",
                                {StoredBytesText(unique.GetIndexName())});
        unique.SetIndexID(index->GetObjectID());
        // Taken by reference, because the id is written back into the definition's own list.
        for (TOAKConstraintColumn& column : unique.GetColumns()) {
            const TOAKFieldDef* field = fields.GetFieldDefByName(column.Name);
            if (field == nullptr)
                throw EOAKException(primary ? 30331 : 30332, "Field '%s' not found", {StoredBytesText(column.Name)});
            column.ObjectID = field->GetObjectID();
        }
    } else if (type == ctNotNull || type == ctCheck) {
        auto& columnDef = static_cast<TOAKColumnConstraintDef&>(def);
        const TOAKFieldDef* field = fields.GetFieldDefByName(columnDef.GetColumnName());
        if (field == nullptr)
            throw EOAKException(30027, "Field '%s' not found", {StoredBytesText(columnDef.GetColumnName())});
        columnDef.SetColumnID(field->GetObjectID());
    } else {
        throw EOAKException(30037, "Not implemented yet");
    }
}

// Stops at the first constraint that cannot be resolved; those after it keep their old ids.
void TOAKBaseConstraintManager::ResolveAllConstraints() {
    for (int32_t i = 0; i < FConstraintDefs.Count(); ++i) ResolveConstraint(*FConstraintDefs.GetConstraintDef(i));
}

// Covers column constraints only. An unnamed primary or unique constraint raises an exception, as
// those get their name from their index.
void TOAKBaseConstraintManager::NameUnnamedConstraints() {
    for (int32_t i = 0; i < FConstraintDefs.Count(); ++i) {
        TOAKConstraintDef* def = FConstraintDefs.GetConstraintDef(i);
        if (!def->GetName().empty()) continue;
        AnsiString kind;
        if (def->GetConstraintType() == ctNotNull)
            kind = "C_NotNull";
        else if (def->GetConstraintType() == ctCheck)
            kind = "C_Check";
        else
            throw EOAKException(30038, "Not implemented yet");
        // A not null constraint on column Qty of table Orders becomes $C_NotNull$Orders$Qty.
        const AnsiString base = "$" + kind + "$" + FTableData->GetTableName() + "$" +
                                static_cast<TOAKColumnConstraintDef*>(def)->GetColumnName();
        // If the name is taken, a random number is added to base, for example
        // $C_NotNull$Orders$Qty4711. Each try starts from base again, so numbers do not pile up.
        AnsiString name = base;
        while (FConstraintDefs.IndexOf(name) >= 0) name = base + std::to_string(Random(65535));
        def->SetName(name);
    }
}

// An index that is neither primary nor unique needs no constraint. For the others the index must
// already be registered with the index manager, since ResolveConstraint finds it by the name set
// here.
void TOAKBaseConstraintManager::AddConstraintForIndex(const TOAKIndexDef& indexDef) {
    if (!indexDef.GetPrimary() && !indexDef.GetUnique()) return;
    TOAKConstraintDefUnique* def =
        indexDef.GetPrimary() ? FConstraintDefs.AddPrimaryKey() : FConstraintDefs.AddUnique();
    def->SetName(indexDef.GetName());
    def->SetIndexName(indexDef.GetName());
    def->SetSecondText(FTableData->GetTableName());
    // The id 0 is only a placeholder until ResolveConstraint fills in the field's object id.
    for (int32_t c = 0; c < indexDef.GetColumnCount(); ++c)
        def->GetColumns().push_back({indexDef.GetColumn(c).GetName(), 0});
    def->SetObjectID(FTableData->GetDatabaseData()->GetNextObjectID());
    try {
        ResolveConstraint(*def);
    } catch (...) {
        // The new constraint was appended, so it is the last item. Removing it restores the list
        // before the original exception goes on to the caller.
        FConstraintDefs.Delete(FConstraintDefs.Count() - 1);
        throw;
    }
}

// Matches by the stored index id, so the constraint must have been resolved or loaded with it.
// Without a match nothing happens.
void TOAKBaseConstraintManager::RemoveConstraintForIndex(int32_t indexObjectID) {
    for (int32_t i = 0; i < FConstraintDefs.Count(); ++i) {
        TOAKConstraintDef* def = FConstraintDefs.GetConstraintDef(i);
        if ((def->GetConstraintType() == ctPrimaryKey || def->GetConstraintType() == ctUnique) &&
            static_cast<TOAKConstraintDefUnique*>(def)->GetIndexID() == indexObjectID) {
            // Deleting shifts the later items, so the loop ends here instead of going on with a
            // stale position.
            FConstraintDefs.Delete(i);
            return;
        }
    }
}

// Tests the constraints in list order and stops at the first violation, which is thrown or
// returned as false depending on raiseErrors. A field id that is not found or an unknown
// constraint type throws in either case, so a caller passing false must still expect exceptions.
// An empty list gives true.
bool TOAKBaseConstraintManager::CheckConstraints(TOAKBaseSession* session, const uint8_t* buffer, bool raiseErrors,
                                                 const TOAKRecordID&, bool isInsert, const uint8_t* oldBuffer) {
    const TOAKFieldDefs& fields = FTableData->GetFieldManager()->GetFieldDefs();
    auto fail = [raiseErrors](int32_t code, const AnsiString& format, std::initializer_list<TVarRec> args) {
        if (raiseErrors) throw EOAKException(code, format, args);
        return false;
    };
    for (int32_t i = 0; i < FConstraintDefs.Count(); ++i) {
        TOAKConstraintDef* def = FConstraintDefs.GetConstraintDef(i);
        const uint8_t type = def->GetConstraintType();
        if (type == ctPrimaryKey || type == ctUnique) {
            auto* unique = static_cast<TOAKConstraintDefUnique*>(def);
            if (type == ctPrimaryKey) {
                // The key is refused here only if all its columns are null: with columns A and B,
                // a null A and B = 5 go on to the duplicate test. An empty column list starts as
                // false and cannot trigger the error.
                bool allNull = !unique->GetColumns().empty();
                AnsiString names;
                for (const TOAKConstraintColumn& column : unique->GetColumns()) {
                    // The id is turned into the field's current position, which serves both as
                    // null bit number and as index into the field list.
                    const int32_t fieldNo = fields.IndexOfObjectID(column.ObjectID);
                    if (fieldNo < 0) throw EOAKException(30329, "Field #%d not found", {column.ObjectID});
                    allNull = allNull && IsNullBit(buffer, fieldNo);
                    names += (names.empty() ? "" : ",") + fields.GetItem(fieldNo)->GetName();
                }
                if (allNull)
                    return fail(30330, "Constraint '%s' violated. Value in field '%s' cannot be null",
                                {def->GetName(), names});
            }
            // Runs after the null test, so a key made up of nulls is reported as null and not as a
            // duplicate.
            if (FTableData->DuplicateKeyExists(session, unique->GetIndexID(), buffer, isInsert, oldBuffer)) {
                if (type == ctPrimaryKey)
                    return fail(30319, "Primary Key constraint '%s' violated. Duplicate found.", {def->GetName()});
                return fail(30320, "Constraint unique '%s' violated. Duplicate found.", {def->GetName()});
            }
        } else if (type == ctNotNull || type == ctCheck) {
            auto* columnDef = static_cast<TOAKColumnConstraintDef*>(def);
            const int32_t fieldNo = fields.IndexOfObjectID(columnDef->GetColumnID());
            if (fieldNo < 0)
                throw EOAKException(type == ctNotNull ? 30024 : 30028, "Field #%d not found",
                                    {columnDef->GetColumnID()});
            const TOAKFieldDef* field = fields.GetItem(fieldNo);
            const bool isNull = IsNullBit(buffer, fieldNo);
            if (type == ctNotNull) {
                if (isNull)
                    return fail(30026, "Constraint '%s' violated. Value in field '%s' cannot be null",
                                {def->GetName(), field->GetName()});
                continue;
            }
            // A null value passes a check constraint; forbidding nulls is left to the not null
            // kind. The value bytes are therefore read only when the field holds something.
            if (isNull) continue;
            auto* check = static_cast<TOAKConstraintDefCheck*>(def);
            const uint8_t* value = buffer + field->GetBufferOffset();
            const TOAKVariant& low = check->GetMinValue();
            const TOAKVariant& high = check->GetMaxValue();
            // A null bound means no limit on that side. The bound is the left operand, so
            // "greater" means the value is too low: with a minimum of 10, 9 fails and 10 passes.
            // Both base types are passed because bound and field may differ in type.
            if (!low.IsNull() &&
                CompareBuffers(low.GetDataPointer(), value, low.GetBaseType(), field->GetBaseType(), false, false, -1,
                               false, 0x400, low.GetSize(), field->GetValueSize()) == cmpGreater)
                return fail(30029, "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'",
                            {def->GetName(), field->GetName(), VariantText(low)});
            // The mirror case: with a maximum of 20, 20 passes and 21 fails, because the bound
            // compares as less.
            if (!high.IsNull() &&
                CompareBuffers(high.GetDataPointer(), value, high.GetBaseType(), field->GetBaseType(), false, false, -1,
                               false, 0x400, high.GetSize(), field->GetValueSize()) == cmpLess)
                return fail(30030, "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                            {def->GetName(), field->GetName(), VariantText(high)});
        } else {
            throw EOAKException(30036, "Not implemented yet");
        }
    }
    return true;
}
