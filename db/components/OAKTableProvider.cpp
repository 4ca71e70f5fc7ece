// TOAKTable: what a data provider asks of the table: its default order, its indexes and a key range from
// parameters.
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Params.h"

// The order is taken from the index field names first, then the named index, then a primary or
// unique index found by search. Null means none of these gave one. The result is a new object that
// the table does not keep, so the caller must free it.
TIndexDef* TOAKTable::PSGetDefaultOrder() {
    GetIndexDefs()->Update();
    const TIndexDefs& defs = *GetIndexDefs();
    // Applied only in the search below; an explicitly named index skips this check.
    auto resolvable = [this](const AnsiString& fields) {
        if (fields.empty()) return false;
        for (const AnsiString& name : SplitFieldNames(fields))
            if (GetFieldDefs()->FindDef(name) == nullptr) return false;
        return true;
    };
    const TIndexDef* chosen = nullptr;
    AnsiString fields;
    if (!GetIndexFieldNames().empty()) {
        fields = GetIndexFieldNames();
    } else if (!GetIndexName().empty()) {
        chosen = defs.Find(GetIndexName());
    } else {
        // Primary is tried over the whole list before unique, so a primary index at position 2
        // beats a unique one at position 0.
        for (TIndexOption option : {ixPrimary, ixUnique}) {
            for (int i = 0; chosen == nullptr && i < defs.GetCount(); ++i)
                if (defs.GetItem(i)->GetOptions().Contains(option) && resolvable(defs.GetItem(i)->GetFields()))
                    chosen = defs.GetItem(i);
            if (chosen != nullptr) break;
        }
    }
    if (chosen == nullptr && fields.empty()) return nullptr;
    auto* order = new TIndexDef(nullptr);
    if (chosen != nullptr)
        order->Assign(const_cast<TIndexDef*>(chosen));
    else
        order->SetFields(fields);
    return order;
}

std::unique_ptr<TIndexDefs> TOAKTable::PSGetIndexDefs(TIndexOptions indexTypes) {
    GetIndexDefs()->Update();
    auto copy = std::make_unique<TIndexDefs>(nullptr);
    for (int i = 0; i < GetIndexDefs()->GetCount(); ++i) {
        TIndexDef* def = GetIndexDefs()->GetItem(i);
        // An empty filter takes every index; otherwise one shared option is enough.
        if (indexTypes.Empty() || !(def->GetOptions() & indexTypes).Empty()) copy->AddIndexDef()->Assign(def);
    }
    return copy;
}

void TOAKTable::PSSetParams(TParams* params) {
    // Reopening drops the key buffers, so the reset comes before the new range rather than after it.
    PSReset();
    if (params != nullptr && params->GetCount() > 0) {
        Open();
        auto assignKeys = [&] {
            for (int i = 0; i < params->GetCount(); ++i) {
                const TParam& param = *params->GetItem(i);
                // An unnamed parameter goes by its position among all parameters: the third one (i
                // = 2) fills index field 2, even when the first two are named.
                TField* field = param.GetName().empty() ? GetIndexField(i) : FieldByName(param.GetName());
                field->SetValue(param.GetValue());
            }
        };
        SetRangeStart();
        // Both ends get the same values, so the range holds just the records matching these keys.
        assignKeys();
        SetRangeEnd();
        assignKeys();
        ApplyRange();
    } else if (GetActive()) {
        CancelRange();
    }
}
