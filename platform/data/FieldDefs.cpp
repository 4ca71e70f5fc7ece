/*
 * Implements the column and index definitions of a dataset: collection items holding plain values,
 * and the owned collections that find them by name or by field list. CreateField turns a column
 * definition into a live field: it picks a class from the data type, copies the settings and
 * attaches the field to the dataset last. Names are found by a linear scan that ignores case, and
 * the lookups that raise are wrappers around those that answer null or -1. Update asks the owning
 * dataset to refill a collection while its FUpdated flag is false; Update itself leaves the flag
 * alone, so it changes through SetUpdated.
 */
#include "platform/data/FieldDefs.h"

#include "platform/data/DataSet.h"
#include "platform/os/Collation.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------------------------
// TFieldDef

TFieldDef::TFieldDef(TCollection* collection) : TCollectionItem(collection) {}

void TFieldDef::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TFieldDef> d(table);
    d.String("Name", &TFieldDef::GetName, &TFieldDef::SetName);
    // The names stand in the order of TFieldAttribute: faRequired has value 2 and is the third
    // name. A new attribute has to be added to both lists at the same position.
    d.Set("Attributes", &TFieldDef::GetAttributes, &TFieldDef::SetAttributes,
          {"faHiddenCol", "faReadonly", "faRequired", "faLink", "faUnNamed", "faFixed"})
        .Default(0);
    d.Enum("DataType", &TFieldDef::GetDataType, &TFieldDef::SetDataType,
           {"ftUnknown",    "ftString",     "ftSmallint",      "ftInteger",     "ftWord",         "ftBoolean",
            "ftFloat",      "ftCurrency",   "ftBCD",           "ftDate",        "ftTime",         "ftDateTime",
            "ftBytes",      "ftVarBytes",   "ftAutoInc",       "ftBlob",        "ftMemo",         "ftGraphic",
            "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle",      "ftTypedBinary", "ftCursor",       "ftFixedChar",
            "ftWideString", "ftLargeint",   "ftADT",           "ftArray",       "ftReference",    "ftDataSet",
            "ftOraBlob",    "ftOraClob",    "ftVariant",       "ftInterface",   "ftIDispatch",    "ftGuid",
            "ftTimeStamp",  "ftFMTBcd",     "ftFixedWideChar", "ftWideMemo",    "ftOraTimeStamp", "ftOraInterval"})
        .Default(ftUnknown);
    // The 42 names cover the values 0 to 41. Adding an enumerator before ftOraInterval without a
    // name here stops the build; since the last value alone is checked, the order in between has
    // to be kept by hand.
    static_assert(ftOraInterval == 41, "the DataType names above follow TFieldType");
    d.Integer("Precision", &TFieldDef::GetPrecision, &TFieldDef::SetPrecision).Default(0);
    d.Integer("Size", &TFieldDef::GetSize, &TFieldDef::SetSize).Default(0);
}

// Required has no storage of its own: it is the faRequired member of FAttributes, so a later
// SetAttributes overwrites what was set here.
void TFieldDef::SetRequired(bool value) {
    if (value)
        FAttributes.Include(faRequired);
    else
        FAttributes.Exclude(faRequired);
}

void TFieldDef::Assign(TPersistent* source) {
    auto* def = dynamic_cast<TFieldDef*>(source);
    // A null source also fails the cast and goes to the base class, like a source of another type.
    if (!def) {
        TCollectionItem::Assign(source);
        return;
    }
    FName = def->FName;
    FDataType = def->FDataType;
    FSize = def->FSize;
    FPrecision = def->FPrecision;
    // The raw number is copied, not the result of GetFieldNo: a 0 stays 0, so the copy is numbered
    // by its own position in its own collection.
    FFieldNo = def->FFieldNo;
    FAttributes = def->FAttributes;
}

TField* TFieldDef::CreateField(TComponent* owner, TDataSet* dataset) {
    TClass cls = DefaultFieldClass(FDataType);
    // This has to come before cls is used: without a field class for the type there is nothing to
    // create.
    if (!cls) DatabaseErrorFmt("Field '%s' is of an unknown type", FName, dataset);
    auto* field = static_cast<TField*>(cls->Create(owner));
    // From here on the new field exists, and a setter may raise, for instance on an unacceptable
    // size or name. The handler deletes the half-built field before passing the exception on, so
    // the caller gets either a complete field or none.
    try {
        field->SetSize(FSize);
        field->SetFieldName(FName);
        field->SetRequired(GetRequired());
        field->SetReadOnly(FAttributes.Contains(faReadonly));
        // GetFieldNo falls back to the position: the third definition without a number of its own
        // gives 3.
        field->SetFieldNo(GetFieldNo());
        if (field->InheritsFrom(TBCDField::StaticClass())) static_cast<TBCDField*>(field)->SetPrecision(FPrecision);
        if (field->InheritsFrom(TStringField::StaticClass()))
            static_cast<TStringField*>(field)->SetFixedChar(FDataType == ftFixedChar);
        // Types that share a class keep their own type code (a fixed-char column stays one).
        switch (FDataType) {
            case ftFixedChar:
            case ftFixedWideChar:
            case ftFmtMemo:
            case ftWideMemo:
            case ftTypedBinary: field->SetDataType(FDataType); break;
            default: break;
        }
        if (FAttributes.Contains(faHiddenCol)) field->SetVisible(false);
        // Attached last, so that the dataset receives a field whose name, size and type are
        // already set.
        field->SetDataSet(dataset);
    } catch (...) {
        delete field;
        throw;
    }
    return field;
}

// ---------------------------------------------------------------------------------------------
// TFieldDefs

TFieldDefs::TFieldDefs(TPersistent* owner) : TOwnedCollection(owner, TFieldDef::StaticClass()) {}

TFieldDef* TFieldDefs::Add(const AnsiString& name, TFieldType dataType, int size, bool required) {
    // Both checks run before AddFieldDef, so a refused definition leaves the collection as it was.
    // The comparison ignores case: "ID" is refused when "Id" exists.
    if (name.empty()) DatabaseError("Field name missing", DataSet());
    if (IndexOf(name) >= 0) DatabaseErrorFmt(DBConsts::SDuplicateFieldName, name, DataSet());
    TFieldDef* def = AddFieldDef();
    def->SetName(name);
    def->SetDataType(dataType);
    def->SetSize(size);
    def->SetRequired(required);
    return def;
}

int TFieldDefs::IndexOf(const AnsiString& name) const {
    for (int i = 0; i < GetCount(); ++i)
        if (AnsiSameText(GetItem(i)->GetName(), name)) return i;
    return -1;
}

TFieldDef* TFieldDefs::FindDef(const AnsiString& name) const {
    const int i = IndexOf(name);
    return i >= 0 ? GetItem(i) : nullptr;
}

TFieldDef* TFieldDefs::Find(const AnsiString& name) const {
    TFieldDef* def = FindDef(name);
    if (!def) DatabaseErrorFmt(DBConsts::SFieldNotFound, name, DataSet());
    return def;
}

// Answers null when there is no owner or the owner is not a dataset; errors are then raised
// without a dataset, and Update does nothing.
TDataSet* TFieldDefs::DataSet() const {
    TPersistent* owner = GetOwner();
    return owner != nullptr && owner->InheritsFrom(TDataSet::StaticClass()) ? static_cast<TDataSet*>(owner) : nullptr;
}

void TFieldDefs::Update() {
    if (!FUpdated)
        if (TDataSet* dataset = DataSet()) dataset->InitFieldDefs();
}

// ---------------------------------------------------------------------------------------------
// TIndexDef

TIndexDef::TIndexDef(TCollection* collection) : TCollectionItem(collection) {}

void TIndexDef::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TIndexDef> d(table);
    d.String("Name", &TIndexDef::GetName, &TIndexDef::SetName);
    d.String("CaseInsFields", &TIndexDef::GetCaseInsFields, &TIndexDef::SetCaseInsFields);
    d.String("DescFields", &TIndexDef::GetDescFields, &TIndexDef::SetDescFields);
    d.String("Expression", &TIndexDef::GetExpression, &TIndexDef::SetExpression);
    d.String("Fields", &TIndexDef::GetFields, &TIndexDef::SetFields);
    // As with the field attributes, the names follow the order of TIndexOption, from ixPrimary as
    // 0 to ixNonMaintained as 5.
    d.Set("Options", &TIndexDef::GetOptions, &TIndexDef::SetOptions,
          {"ixPrimary", "ixUnique", "ixDescending", "ixCaseInsensitive", "ixExpression", "ixNonMaintained"})
        .Default(0);
}

void TIndexDef::Assign(TPersistent* source) {
    auto* def = dynamic_cast<TIndexDef*>(source);
    if (!def) {
        TCollectionItem::Assign(source);
        return;
    }
    FName = def->FName;
    FFields = def->FFields;
    FDescFields = def->FDescFields;
    FCaseInsFields = def->FCaseInsFields;
    FExpression = def->FExpression;
    FOptions = def->FOptions;
}

// ---------------------------------------------------------------------------------------------
// TIndexDefs

TIndexDefs::TIndexDefs(TPersistent* owner) : TOwnedCollection(owner, TIndexDef::StaticClass()) {}

// Unlike TFieldDefs::Add, this accepts an empty or repeated name; with a repeated one, IndexOf
// finds the earlier definition. `fields` has two meanings: with ixExpression it is stored as the
// expression and the field list stays empty.
TIndexDef* TIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options) {
    TIndexDef* def = AddIndexDef();
    def->SetName(name);
    if (options.Contains(ixExpression))
        def->SetExpression(fields);
    else
        def->SetFields(fields);
    def->SetOptions(options);
    return def;
}

int TIndexDefs::IndexOf(const AnsiString& name) const {
    for (int i = 0; i < GetCount(); ++i)
        if (AnsiSameText(GetItem(i)->GetName(), name)) return i;
    return -1;
}

TIndexDef* TIndexDefs::GetIndexByName(const AnsiString& name) const {
    const int i = IndexOf(name);
    return i >= 0 ? GetItem(i) : nullptr;
}

TIndexDef* TIndexDefs::Find(const AnsiString& name) const {
    TIndexDef* def = GetIndexByName(name);
    // The owner is known only as a TPersistent, so the cast passes null to the error when it is
    // not a component.
    if (!def) DatabaseErrorFmt(DBConsts::SIndexNotFound, name, dynamic_cast<TComponent*>(GetOwner()));
    return def;
}

// Compares the wanted names one by one with the leading names of each index. An index on
// "Country;City;Name" serves "country;city" but not "City", as order and starting point count. The
// first match in collection order is returned, even if a later index fits more closely.
TIndexDef* TIndexDefs::GetIndexForFields(const AnsiString& fields, bool caseInsensitive) const {
    const std::vector<AnsiString> wanted = SplitFieldNames(fields);
    // Without this, an empty list would match the first index that passes the option tests, since
    // the comparison loop would not run.
    if (wanted.empty()) return nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        TIndexDef* def = GetItem(i);
        if (def->GetOptions().Contains(ixExpression)) continue;
        // The test works one way: when `caseInsensitive` is false, an index with ixCaseInsensitive
        // is still accepted.
        if (caseInsensitive && !def->GetOptions().Contains(ixCaseInsensitive)) continue;
        const std::vector<AnsiString> have = SplitFieldNames(def->GetFields());
        // Skipping shorter indexes also keeps have[k] within bounds in the loop below.
        if (have.size() < wanted.size()) continue;
        bool match = true;
        for (size_t k = 0; k < wanted.size() && match; ++k) match = AnsiSameText(have[k], wanted[k]);
        if (match) return def;
    }
    return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const AnsiString& fields) const {
    TIndexDef* def = GetIndexForFields(fields, false);
    if (!def) DatabaseErrorFmt("No index for fields '%s'", fields, dynamic_cast<TComponent*>(GetOwner()));
    return def;
}

// Does nothing when the owner is not a dataset, since the cast then gives null.
void TIndexDefs::Update() {
    if (!FUpdated)
        if (auto* dataset = dynamic_cast<TDataSet*>(GetOwner())) dataset->UpdateIndexDefs();
}
