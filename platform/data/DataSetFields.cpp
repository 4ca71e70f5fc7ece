// TDataSet: fields and their binding, calculated and lookup fields, bookmarks, searching and
// filters.
#include <cstdlib>
#include <cstring>

#include "platform/data/DataSet.h"
#include "platform/os/Collation.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

// RecordMatches compares fields of these types as strings; other types are compared as Variants
// unless the wanted value is itself a string.
bool IsTextField(const TField* field) {
    switch (field->GetDataType()) {
        case ftString:
        case ftFixedChar:
        case ftGuid:
        case ftWideString:
        case ftFixedWideChar:
        case ftMemo:
        case ftFmtMemo:
        case ftWideMemo: return true;
        default: return false;
    }
}

// Field classes that may stand for a definition of another, related type.
bool TypesCompatible(TFieldType fieldType, TFieldType defType) {
    // Types with the same number may stand for each other: ftInteger and ftAutoInc both give 2, so
    // an integer field can bind to an auto-increment definition. ftString gives 1 and ftWideString
    // 6, so those two don't mix. A type not listed gets 100 plus its own value and matches just
    // itself.
    auto family = [](TFieldType t) {
        switch (t) {
            case ftString:
            case ftFixedChar:
            case ftGuid: return 1;
            case ftWideString:
            case ftFixedWideChar: return 6;
            case ftInteger:
            case ftAutoInc: return 2;
            case ftFloat:
            case ftCurrency: return 3;
            case ftBlob:
            case ftTypedBinary:
            case ftGraphic: return 4;
            case ftMemo:
            case ftFmtMemo:
            case ftWideMemo: return 5;
            default: return 100 + static_cast<int>(t);
        }
    };
    return family(fieldType) == family(defType);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fields

void TDataSet::CreateFields() {
    for (int i = 0; i < FFieldDefs->GetCount(); ++i) {
        TFieldDef* def = FFieldDefs->GetItem(i);
        // Definitions that are hidden, of unknown type or without a default field class get no
        // field, so the field list can be shorter than FFieldDefs and the two must not be matched
        // by index.
        if (def->GetDataType() == ftUnknown || def->GetAttributes().Contains(faHiddenCol)) continue;
        if (!DefaultFieldClass(def->GetDataType())) continue;
        def->CreateField(this, this);
    }
}

void TDataSet::DestroyFields() {
    // Works on a copy, since Remove changes FList during the loop.
    const std::vector<TField*> fields = FFields.FList;
    for (TField* field : fields) {
        field->FDataSet = nullptr;
        FFields.Remove(field);
        // Fields with another owner are detached but left alive for that owner to delete.
        if (field->GetOwner() == this) delete field;
    }
    FieldListChanged();
}

// Parks the current fields, detached from the dataset, until TakeFieldsBack restores the same
// objects or DropFieldsAside deletes them. Pointers to them held elsewhere stay valid while they
// are parked.
void TDataSet::SetFieldsAside() {
    // Fields parked by an earlier call would otherwise be lost when the list is overwritten.
    DropFieldsAside();
    FFieldsAside = FFields.FList;
    for (TField* field : FFieldsAside) field->FDataSet = nullptr;
    FFields.FList.clear();
    FieldListChanged();
}

bool TDataSet::TakeFieldsBack() {
    // False tells the caller that nothing was parked and that FFields is unchanged.
    if (FFieldsAside.empty()) return false;
    FFields.FList = std::move(FFieldsAside);
    FFieldsAside.clear();
    for (TField* field : FFields.FList) field->FDataSet = this;
    FieldListChanged();
    return true;
}

void TDataSet::DropFieldsAside() {
    // Moved to a local list first, so FFieldsAside is already empty while the field destructors
    // run.
    const std::vector<TField*> fields = std::move(FFieldsAside);
    FFieldsAside.clear();
    for (TField* field : fields)
        if (field->GetOwner() == this) delete field;
}

// Binding ties each field to its definition's number, or gives a calculated or lookup field a
// place in the calculated area. Both totals are rebuilt from zero, so calling it again doesn't add
// up. With binding false, the numbers of fields other than fkData are reset.
void TDataSet::BindFields(bool binding) {
    FCalcFieldsSize = 0;
    FHasCalcFields = false;
    for (TField* field : FFields.FList) {
        if (!binding) {
            if (field->GetFieldKind() != fkData) field->FFieldNo = 0;
            continue;
        }
        if (field->GetFieldKind() == fkCalculated || field->GetFieldKind() == fkLookup) {
            field->FFieldNo = -1;
            field->FOffset = FCalcFieldsSize;
            // Each field takes its data size plus one byte. Two calculated fields of 4 and 8 bytes
            // get offsets 0 and 5, and the area is 14 bytes long.
            FCalcFieldsSize += field->GetDataSize() + 1;
            FHasCalcFields = true;
            if (field->GetFieldKind() == fkLookup &&
                (!field->GetLookupDataSet() || field->GetKeyFields().empty() || field->GetLookupKeyFields().empty() ||
                 field->GetLookupResultField().empty()))
                DatabaseErrorFmt(DBConsts::SLookupInfoError, field->GetDisplayName(), this);
        } else {
            TFieldDef* def = FFieldDefs->FindDef(field->GetFieldName());
            if (!def) DatabaseErrorFmt(DBConsts::SFieldNotFound, field->GetDisplayName(), this);
            if (!TypesCompatible(field->GetDataType(), def->GetDataType()))
                throw EDatabaseError(Format(DBConsts::SFieldTypeMismatch,
                                            {field->GetDisplayName(), AnsiString(FieldTypeName(field->GetDataType())),
                                             AnsiString(FieldTypeName(def->GetDataType()))}));
            field->FFieldNo = def->GetFieldNo();
            // These fields have a definition and number like data fields, but GetCalcFields must
            // still run for them.
            if (field->GetFieldKind() == fkInternalCalc) FHasCalcFields = true;
        }
    }
}

void TDataSet::GetFieldList(std::vector<TField*>& list, const AnsiString& fieldNames) const {
    // Appends to the list without clearing it, so a caller that reuses a list must empty it first.
    // If a name fails, the fields found before it remain in the list.
    for (const AnsiString& name : SplitFieldNames(fieldNames)) list.push_back(FieldByName(name));
}

void TDataSet::GetFieldNames(std::vector<AnsiString>& list) const {
    // Before any fields exist, the names come from the definitions instead.
    if (GetFieldCount() > 0 || FFieldDefs->GetCount() == 0) {
        for (TField* field : FFields.FList) list.push_back(field->GetFieldName());
    } else {
        for (int i = 0; i < FFieldDefs->GetCount(); ++i) list.push_back(FFieldDefs->GetItem(i)->GetName());
    }
}

Variant TDataSet::GetFieldValues(const AnsiString& fieldNames) const {
    std::vector<TField*> fields;
    GetFieldList(fields, fieldNames);
    // One name gives the plain value, several give an array in the order of the names. Lookup and
    // RecordMatches take their key values in the same two shapes.
    if (fields.size() == 1) return fields[0]->GetAsVariant();
    std::vector<Variant> values;
    for (TField* field : fields) values.push_back(field->GetAsVariant());
    return Variant::ArrayOf(values);
}

void TDataSet::SetFieldValues(const AnsiString& fieldNames, const Variant& value) {
    std::vector<TField*> fields;
    GetFieldList(fields, fieldNames);
    // An array given for a single field goes on to the count check below, so an array of one
    // element is accepted.
    if (fields.size() == 1 && !value.IsArray()) {
        fields[0]->SetAsVariant(value);
        return;
    }
    // Counted from the bounds, as an array need not start at zero: bounds 1 to 3 hold three values
    // and fit three fields.
    if (!value.IsArray() || value.HighBound() - value.LowBound() + 1 != static_cast<int>(fields.size()))
        DatabaseError("Number of values does not match the number of fields", this);
    for (size_t i = 0; i < fields.size(); ++i) fields[i]->SetAsVariant(value[value.LowBound() + static_cast<int>(i)]);
}

// The base has no blob storage; a caller gets null unless a descendant supplies a stream.
std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool) {
    // Copies the bytes unchanged, so both buffers must hold at least the field's data size.
    std::memcpy(dest, source, static_cast<size_t>(field->GetDataSize()));
}

// ---------------------------------------------------------------------------------------------
// Calculated and lookup fields

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    if (!FHasCalcFields) return;
    // Restored on both ways out; an exception in a handler would otherwise leave the dataset in
    // dsCalcFields.
    const TDataSetState saved = SetTempState(dsCalcFields);
    try {
        CalculateFields(buffer);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    FCalcBuffer = buffer;
    if (FState != dsInternalCalc) {
        ClearCalcFields(buffer);
        // Lookup fields are filled before the event fires, so an FOnCalcFields handler can use
        // their values. In dsInternalCalc the calculated area is neither cleared nor looked up
        // again.
        CalcLookupFields();
    }
    Notify(FOnCalcFields);
}

void TDataSet::CalcLookupFields() {
    for (TField* field : FFields.FList) {
        if (field->GetFieldKind() != fkLookup) continue;
        TDataSet* lookup = field->GetLookupDataSet();
        // Without an open lookup dataset the field keeps the value that ClearCalcFields left.
        if (!lookup || !lookup->GetActive()) continue;
        const Variant key = GetFieldValues(field->GetKeyFields());
        field->SetAsVariant(lookup->Lookup(field->GetLookupKeyFields(), key, field->GetLookupResultField()));
    }
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

bool TDataSet::BookmarkAvailable() const {
    if (FState != dsBrowse && FState != dsEdit && FState != dsInsert) return false;
    if (IsEmpty() || FBookmarkSize <= 0) return false;
    // A record flagged bfInserted, bfBOF or bfEOF is new and has no place in the source yet, so it
    // gives no bookmark.
    return const_cast<TDataSet*>(this)->GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
    if (!BookmarkAvailable()) return nullptr;
    // The caller owns this block and must release it with FreeBookmark, which uses free to match
    // calloc.
    void* bookmark = std::calloc(1, static_cast<size_t>(FBookmarkSize));
    if (!bookmark) throw EOutOfMemory("Out of memory");
    GetBookmarkData(ActiveBuffer(), bookmark);
    return bookmark;
}

void TDataSet::FreeBookmark(TBookmark bookmark) { std::free(bookmark); }

void TDataSet::GotoBookmark(TBookmark bookmark) {
    if (!bookmark) return;
    // Settled before the move, since Post and Cancel resync the dataset around the record being
    // left.
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
}

// Orders by presence alone: null comes after non-null, so a null first argument gives 1. The base
// doesn't read bookmark contents, so two non-null bookmarks give 0 whatever they hold.
int TDataSet::CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) {
    if (!bookmark1 && !bookmark2) return 0;
    if (!bookmark1) return 1;
    if (!bookmark2) return -1;
    return 0;
}

TBookmarkStr TDataSet::GetBookmarkStr() {
    if (!BookmarkAvailable()) return TBookmarkStr();
    // Takes the full FBookmarkSize, zero bytes included; SetBookmarkStr rejects a non-empty string
    // of any other length.
    TBookmarkStr result(static_cast<size_t>(FBookmarkSize), '\0');
    GetBookmarkData(ActiveBuffer(), result.data());
    return result;
}

void TDataSet::SetBookmarkStr(const TBookmarkStr& value) {
    // GetBookmarkStr returns an empty string when there is no bookmark, so setting that result
    // back does nothing.
    if (value.empty()) return;
    // A bookmark of another size cannot be one of ours; reading it would overrun.
    if (static_cast<int>(value.size()) != FBookmarkSize) DatabaseError(DBConsts::SRecordNotFound, this);
    GotoBookmark(const_cast<char*>(value.data()));
}

// ---------------------------------------------------------------------------------------------
// Searching

bool TDataSet::RecordMatches(TRecordBuffer buffer, const std::vector<TField*>& keyFields, const Variant& keyValues,
                             TLocateOptions options) {
    // The dsFilter state and FFilterBuffer make the fields read from the given buffer instead of
    // the active record. Both old values are put back on each way out, so a call made from within
    // a filter doesn't disturb it.
    const TDataSetState saved = SetTempState(dsFilter);
    TRecordBuffer savedBuffer = FFilterBuffer;
    FFilterBuffer = buffer;
    bool match = true;
    try {
        for (size_t i = 0; i < keyFields.size() && match; ++i) {
            TField* field = keyFields[i];
            Variant wanted;
            if (keyValues.IsArray()) {
                const int index = keyValues.LowBound() + static_cast<int>(i);
                // An array needs a value for each key field reached: with bounds 0 to 1, a third
                // field asks for index 2 and throws.
                if (index > keyValues.HighBound())
                    DatabaseError("Number of values does not match the number of fields", this);
                wanted = keyValues[index];
            } else {
                wanted = keyValues;
            }
            const bool fieldNull = field->GetIsNull();
            // A clear value matches a null field and nothing else, and a null field matches no
            // other value.
            if (VarIsClear(wanted)) {
                match = fieldNull;
            } else if (fieldNull) {
                // A string key makes the comparison textual even for a number field: "12" finds
                // 12, but "012" does not.
                match = false;
            } else if (IsTextField(field) || VarIsStr(wanted)) {
                const AnsiString have = field->GetAsString();
                const AnsiString key = VarToStr(wanted);
                if (options.Contains(loPartialKey)) {
                    if (have.size() < key.size()) {
                        match = false;
                    } else {
                        // Compares the start of the field only: key "Sm" matches "Smith" through
                        // the head "Sm". A field shorter than the key was ruled out above.
                        const AnsiString head = have.substr(0, key.size());
                        match = options.Contains(loCaseInsensitive) ? AnsiSameText(head, key) : head == key;
                    }
                } else {
                    match = options.Contains(loCaseInsensitive) ? AnsiSameText(have, key) : have == key;
                }
            } else {
                try {
                    match = field->GetAsVariant().Compare(wanted) == vrEqual;
                } catch (const EVariantError&) {
                    // Values that can't be compared count as no match, so the scan goes on to the
                    // next record.
                    match = false;
                }
            }
        }
    } catch (...) {
        FFilterBuffer = savedBuffer;
        RestoreState(saved);
        throw;
    }
    FFilterBuffer = savedBuffer;
    RestoreState(saved);
    return match;
}

// Reads from the first record until one matches, whatever the current position. On success
// TempBuffer still holds the matching record, which Lookup depends on, and the source's cursor
// stands on it, which Locate depends on.
bool TDataSet::ScanForKey(const std::vector<TField*>& keyFields, const Variant& keyValues, TLocateOptions options) {
    CursorPosChanged();
    InternalFirst();
    TRecordBuffer buffer = TempBuffer();
    while (GetRecord(buffer, gmNext, false) == grOK)
        if (RecordMatches(buffer, keyFields, keyValues, options)) return true;
    return false;
}

bool TDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    DoBeforeScroll();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    const bool found = ScanForKey(fields, keyValues, options);
    // Without a match the record buffers are not reloaded and the after-scroll event doesn't fire,
    // although the before-scroll event already has.
    if (found) {
        Resync(TResyncMode{rmExact, rmCenter});
        DoAfterScroll();
    }
    return found;
}

Variant TDataSet::Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) {
    // This also settles a pending edit in the dataset being searched, even when the call comes
    // from another dataset's CalcLookupFields.
    CheckBrowseMode();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    Variant result = Null();
    if (ScanForKey(fields, keyValues, TLocateOptions())) {
        const TDataSetState saved = SetTempState(dsCalcFields);
        try {
            // The scan fetched the raw record; calculating it here lets resultFields name
            // calculated and lookup fields too. With no match the result stays Null.
            CalculateFields(TempBuffer());
            result = GetFieldValues(resultFields);
        } catch (...) {
            RestoreState(saved);
            CursorPosChanged();
            throw;
        }
        RestoreState(saved);
    }
    // The scan moved the source's cursor; the dataset's own records stay where they were.
    CursorPosChanged();
    return result;
}

bool TDataSet::DoFindRecord(bool restart, bool goForward) {
    FFound = FindRecord(restart, goForward);
    return FFound;
}

// ---------------------------------------------------------------------------------------------
// Filters

bool TDataSet::FilterRecord(TRecordBuffer buffer) {
    if (!FFiltered || !FOnFilterRecord) return true;
    const TDataSetState saved = SetTempState(dsFilter);
    TRecordBuffer savedBuffer = FFilterBuffer;
    FFilterBuffer = buffer;
    // Starts as true, so a handler that doesn't set it keeps the record.
    bool accept = true;
    try {
        FOnFilterRecord(this, accept);
    } catch (...) {
        FFilterBuffer = savedBuffer;
        RestoreState(saved);
        throw;
    }
    FFilterBuffer = savedBuffer;
    RestoreState(saved);
    return accept;
}

// The base stores the filter settings; a descendant applies them to its source and re-reads.
void TDataSet::SetFiltered(bool value) { FFiltered = value; }
void TDataSet::SetFilterText(const AnsiString& value) { FFilterText = value; }
void TDataSet::SetFilterOptions(TFilterOptions value) { FFilterOptions = value; }
void TDataSet::SetOnFilterRecord(TFilterRecordEvent value) { FOnFilterRecord = std::move(value); }
