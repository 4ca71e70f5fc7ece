// TField's common behaviour and the field list.
#include "platform/data/Fields.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/os/Collation.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// The field leaves the dataset's list even while that dataset is being destroyed, so the list
// shrinks with each field deleted; only the notification is skipped then. The local copy is needed
// because FDataSet is cleared before FieldListChanged runs.
TField::~TField() {
    if (FDataSet) {
        TDataSet* dataset = FDataSet;
        FDataSet->FFields.Remove(this);
        FDataSet = nullptr;
        if (!dataset->IsDestroying()) dataset->FieldListChanged();
    }
}

void TField::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TField> d(table);
    d.String("FieldName", &TField::GetFieldName, &TField::SetFieldName);
    d.Enum("FieldKind", &TField::GetFieldKind, &TField::SetFieldKind,
           {"fkData", "fkCalculated", "fkLookup", "fkInternalCalc", "fkAggregate"})
        .Default(fkData);
    // Reads the stored member directly, so a label that SetDisplayLabel folded into the field name
    // reads back here as empty.
    d.String(
        "DisplayLabel", [](const TField& f) { return f.FDisplayLabel; }, &TField::SetDisplayLabel);
    d.Integer(
         "DisplayWidth", [](const TField& f) { return f.FDisplayWidth; }, &TField::SetDisplayWidth)
        .Default(0);
    d.Integer("Index", &TField::GetIndex, &TField::SetIndex);
    d.String("KeyFields", &TField::GetKeyFields, &TField::SetKeyFields);
    d.String("LookupKeyFields", &TField::GetLookupKeyFields, &TField::SetLookupKeyFields);
    d.String("LookupResultField", &TField::GetLookupResultField, &TField::SetLookupResultField);
    d.Bool("ReadOnly", &TField::GetReadOnly, &TField::SetReadOnly).Default(false);
    d.Bool("Required", &TField::GetRequired, &TField::SetRequired).Default(false);
    d.Integer("Size", &TField::GetSize, &TField::SetSize).Default(0);
    d.Bool("Visible", &TField::GetVisible, &TField::SetVisible).Default(true);
}

// Moves the field between datasets, with null meaning detach. Both datasets must be inactive, and
// the name must be free in the new one. All of these checks come before the first change, so a
// failing check leaves the field attached where it was.
void TField::SetDataSet(TDataSet* value) {
    if (value == FDataSet) return;
    if (FDataSet) FDataSet->CheckInactive();
    if (value) {
        value->CheckInactive();
        if (!FFieldName.empty() && value->FFields.FindField(FFieldName))
            DatabaseErrorFmt(DBConsts::SDuplicateFieldName, FFieldName, value);
    }
    if (FDataSet) {
        FDataSet->FFields.Remove(this);
        FDataSet->FieldListChanged();
    }
    FDataSet = value;
    if (value) {
        // Add appends, so a newly attached field takes the last index until SetIndex moves it.
        value->FFields.Add(this);
        value->FieldListChanged();
    }
}

void TField::SetFieldName(const AnsiString& value) {
    // Empty names skip the duplicate test, so several unnamed fields can share a dataset. The
    // lookup ignores case and can find this very field, which is why a change from "city" to
    // "CITY" has to be let through by the test against this.
    if (FDataSet && !value.empty()) {
        TField* other = FDataSet->FFields.FindField(value);
        if (other && other != this) DatabaseErrorFmt(DBConsts::SDuplicateFieldName, value, FDataSet);
    }
    FFieldName = value;
    PropertyChanged(true);
}

void TField::SetFieldKind(TFieldKind value) {
    // Setting the same kind again returns before the check and so works on an active dataset.
    // SetSize has no such shortcut and checks even when the size is unchanged.
    if (value == FFieldKind) return;
    if (FDataSet) FDataSet->CheckInactive();
    FFieldKind = value;
}

void TField::SetSize(int value) {
    if (FDataSet) FDataSet->CheckInactive();
    FSize = value;
}

// The index is not stored but searched for in the dataset's list on each call; a field without a
// dataset reports -1.
int TField::GetIndex() const { return FDataSet ? FDataSet->FFields.IndexOf(this) : -1; }

void TField::SetIndex(int value) {
    if (!FDataSet) return;
    // Move clamps the value, so an out-of-range index puts the field at the nearest end instead of
    // raising an error.
    FDataSet->FFields.Move(this, value);
    FDataSet->FieldListChanged();
}

void TField::SetDisplayLabel(const AnsiString& value) {
    // A label equal to the field name is stored as empty. The comparison is a plain ==, not the
    // AnsiSameText used to look up names.
    FDisplayLabel = value == FFieldName ? AnsiString() : value;
    PropertyChanged(true);
}

void TField::SetDisplayWidth(int value) {
    FDisplayWidth = value;
    PropertyChanged(true);
}

void TField::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    PropertyChanged(true);
}

void TField::SetReadOnly(bool value) {
    if (value == FReadOnly) return;
    FReadOnly = value;
    PropertyChanged(false);
}

void TField::SetLookupDataSet(TDataSet* value) {
    // A field may not look up values in the dataset it belongs to. Null is accepted and removes
    // the link.
    if (value && value == FDataSet) DatabaseError(DBConsts::SCircularDataLink, FDataSet);
    FLookupDataSet = value;
}

bool TField::GetCanModify() const {
    // The read-only flag is tested first, so it wins even in the key and filter states, where
    // SetData would still accept a value.
    if (FReadOnly || !FDataSet) return false;
    const TDataSetState state = FDataSet->GetState();
    if (state == dsSetKey || state == dsFilter) return true;
    // Calculated and lookup fields can be changed only while the dataset is computing them. The
    // fkInternalCalc and fkAggregate kinds are not caught here and follow the dataset's own
    // answer, like data fields.
    if (FFieldKind == fkCalculated || FFieldKind == fkLookup) return state == dsCalcFields || state == dsInternalCalc;
    return FDataSet->GetCanModify();
}

bool TField::GetIsIndexField() const { return FDataSet && FDataSet->GetIsIndexField(this); }

void TField::CheckCanModify() {
    if (!GetCanModify()) DatabaseErrorFmt(DBConsts::SFieldReadOnly, GetDisplayName(), FDataSet);
}

void TField::PropertyChanged(bool layoutAffected) {
    // Nothing is sent while the dataset is closed or absent. Pass true when the change affects how
    // the field is laid out, such as its label, width or visibility, and false when only its
    // behaviour changes.
    if (FDataSet && FDataSet->GetActive()) FDataSet->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, 0);
}

// A false result means the field is null. The buffer may itself be null when only that answer is
// wanted, as in GetIsNull.
bool TField::GetData(void* buffer) const {
    if (!FDataSet) DatabaseErrorFmt(DBConsts::SDataSetMissing, GetDisplayName());
    return FDataSet->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
    if (!FDataSet) DatabaseErrorFmt(DBConsts::SDataSetMissing, GetDisplayName());
    const TDataSetState state = FDataSet->GetState();
    // This is looser than CheckCanModify: it looks only at the read-only flag, and the key, filter
    // and calculation states override it. Calculation code can therefore fill a field that users
    // may not edit.
    if (FReadOnly && state != dsSetKey && state != dsFilter && state != dsCalcFields && state != dsInternalCalc)
        DatabaseErrorFmt(DBConsts::SFieldReadOnly, GetDisplayName(), FDataSet);
    FDataSet->SetFieldData(this, buffer);
}

bool TField::GetIsNull() const {
    // Answering here keeps GetIsNull usable on a detached field, for which GetData would raise an
    // error.
    if (!FDataSet || FDataSet->GetState() == dsInactive) return true;
    return !GetData(nullptr);
}

void TField::Validate(const void* buffer) {
    if (!FOnValidate) return;
    // The handler reads the value being written through GetValidatingBuffer.
    const void* saved = FValidating;
    // The previous buffer is put back afterwards, not null, so a handler that sets off another
    // Validate on this field still sees its own value when the inner call returns. An exception
    // from the handler also restores it and then travels on to the caller, which is how a handler
    // rejects a value.
    FValidating = buffer;
    try {
        FOnValidate(this);
    } catch (...) {
        FValidating = saved;
        throw;
    }
    FValidating = saved;
}

void TField::Change() {
    if (FOnChange) FOnChange(this);
}

void TField::AccessError(const char* typeName) const {
    throw EDatabaseError(Format(DBConsts::SFieldAccessError, {GetDisplayName(), AnsiString(typeName)}));
}

void TField::ConvertError(const char* format, const AnsiString& text) const {
    throw EConvertError(Format(format, {text, GetDisplayName()}));
}

// These defaults raise an access error until a field class overrides them. A few build on another
// accessor instead: wide strings go through the string pair and currency through the float pair,
// so overriding those two pairs covers both.
AnsiString TField::GetAsString() const { AccessError("String"); }
void TField::SetAsString(const AnsiString&) { AccessError("String"); }
WideString TField::GetAsWideString() const { return VarToWideStr(Variant(GetAsString())); }
void TField::SetAsWideString(const WideString& value) { SetAsString(Variant(value).AsString()); }
int32_t TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
// Reading widens a 32-bit value without loss. Writing is not passed to SetAsInteger in the same
// way, since a value such as 3000000000 exceeds the 32-bit maximum of 2147483647.
int64_t TField::GetAsLargeInt() const { return GetAsInteger(); }
void TField::SetAsLargeInt(int64_t) { AccessError("LargeInt"); }
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
Currency TField::GetAsCurrency() const { return Currency::FromDouble(GetAsFloat()); }
void TField::SetAsCurrency(Currency value) { SetAsFloat(value.ToDouble()); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }

Variant TField::GetAsVariant() const {
    // Null is settled here, so GetAsVariantValue overrides are reached from this method only when
    // there is a value.
    if (GetIsNull()) return Null();
    return GetAsVariantValue();
}

Variant TField::GetOldValue() const {
    if (!FDataSet) DatabaseErrorFmt(DBConsts::SDataSetMissing, GetDisplayName());
    // Reuses the normal read path: while the dataset is in dsOldValue, GetAsVariant fetches its
    // data under that state. The saved state must be restored on both exits, or the dataset would
    // stay in dsOldValue after a failed read.
    const TDataSetState saved = FDataSet->SetTempState(dsOldValue);
    Variant result;
    try {
        result = GetAsVariant();
    } catch (...) {
        FDataSet->RestoreState(saved);
        throw;
    }
    FDataSet->RestoreState(saved);
    return result;
}

void TField::SetAsVariant(const Variant& value) {
    if (VarIsClear(value))
        Clear();
    else
        SetAsVariantValue(value);
}

Variant TField::GetAsVariantValue() const { AccessError("Variant"); }

void TField::SetAsVariantValue(const Variant& value) {
    // The variant's type, not the field's, picks the setter, and the field class then converts or
    // refuses.
    switch (value.VarType()) {
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord: SetAsInteger(value.AsInteger()); break;
        // An unsigned 32-bit value can reach 4294967295, beyond int32_t, so it takes the 64-bit
        // route with varInt64.
        case varLongWord:
        case varInt64: SetAsLargeInt(value.AsInt64()); break;
        case varSingle:
        case varDouble: SetAsFloat(value.AsDouble()); break;
        case varCurrency: SetAsCurrency(value.AsCurrency()); break;
        case varDate: SetAsDateTime(value.AsDate()); break;
        case varBoolean: SetAsBoolean(value.AsBoolean()); break;
        case varString: SetAsString(value.AsString()); break;
        case varOleStr: SetAsWideString(value.AsWideString()); break;
        default:
            throw EDatabaseError(
                Format(DBConsts::SFieldTypeMismatch,
                       {GetDisplayName(), AnsiString(FieldTypeName(FDataType)), VarTypeAsText(value.VarType())}));
    }
}

AnsiString TField::GetTextOf(bool displayText) const {
    // The handler runs before the null test, so it can supply text for a null field. Its result is
    // final, even when it leaves the text empty.
    if (FOnGetText) {
        AnsiString text;
        FOnGetText(const_cast<TField*>(this), text, displayText);
        return text;
    }
    if (GetIsNull()) return AnsiString();
    return GetTextValue(displayText);
}

void TField::SetText(const AnsiString& value) {
    // A handler replaces SetTextValue entirely; to store the text it must write to the field
    // itself.
    if (FOnSetText)
        FOnSetText(this, value);
    else
        SetTextValue(value);
}

// ---------------------------------------------------------------------------------------------
// TFields

TField* TFields::GetField(int index) const {
    if (index < 0 || index >= GetCount()) DatabaseError(DBConsts::SFieldIndexError, FDataSet);
    return FList[static_cast<size_t>(index)];
}

int TFields::IndexOf(const TField* field) const {
    auto it = std::find(FList.begin(), FList.end(), field);
    return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

TField* TFields::FindField(const AnsiString& name) const {
    // A linear search that ignores case and returns the first match. An empty name would match an
    // unnamed field, which is why SetDataSet and SetFieldName test for empty names before calling
    // it.
    for (TField* field : FList)
        if (AnsiSameText(field->GetFieldName(), name)) return field;
    return nullptr;
}

// Raises an error when the name is unknown, where FindField returns null.
TField* TFields::FieldByName(const AnsiString& name) const {
    TField* field = FindField(name);
    if (!field) DatabaseErrorFmt(DBConsts::SFieldNotFound, name, FDataSet);
    return field;
}

TField* TFields::FieldByNumber(int fieldNo) const {
    for (TField* field : FList)
        if (field->GetFieldNo() == fieldNo) return field;
    return nullptr;
}

// Add, Remove and Move change only the list. The caller keeps the field's FDataSet in step and
// calls FieldListChanged.
void TFields::Add(TField* field) { FList.push_back(field); }

void TFields::Remove(TField* field) {
    auto it = std::find(FList.begin(), FList.end(), field);
    if (it != FList.end()) FList.erase(it);
}

void TFields::Move(TField* field, int index) {
    Remove(field);
    // The clamp uses the count after removal, so index is the final position. With A, B, C, D,
    // moving A to 2 leaves B, C, D and gives B, C, A, D; moving A to 9 clamps to 3 and puts it
    // last.
    index = std::clamp(index, 0, GetCount());
    FList.insert(FList.begin() + index, field);
}

// ---------------------------------------------------------------------------------------------

TClass DefaultFieldClass(TFieldType type) {
    // Related types can share one class, as the three memo types do. Types not listed give null,
    // so callers must test the result before creating a field from it.
    switch (type) {
        case ftString:
        case ftFixedChar: return TStringField::StaticClass();
        case ftGuid: return TGuidField::StaticClass();
        case ftWideString:
        case ftFixedWideChar: return TWideStringField::StaticClass();
        case ftSmallint: return TSmallintField::StaticClass();
        case ftInteger: return TIntegerField::StaticClass();
        case ftWord: return TWordField::StaticClass();
        case ftAutoInc: return TAutoIncField::StaticClass();
        case ftLargeint: return TLargeintField::StaticClass();
        case ftBoolean: return TBooleanField::StaticClass();
        case ftFloat: return TFloatField::StaticClass();
        case ftCurrency: return TCurrencyField::StaticClass();
        case ftBCD: return TBCDField::StaticClass();
        case ftDate: return TDateField::StaticClass();
        case ftTime: return TTimeField::StaticClass();
        case ftDateTime: return TDateTimeField::StaticClass();
        case ftBytes: return TBytesField::StaticClass();
        case ftVarBytes: return TVarBytesField::StaticClass();
        case ftBlob:
        case ftTypedBinary: return TBlobField::StaticClass();
        case ftMemo:
        case ftFmtMemo:
        case ftWideMemo: return TMemoField::StaticClass();
        case ftGraphic: return TGraphicField::StaticClass();
        default: return nullptr;
    }
}
