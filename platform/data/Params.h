// Parameters of SQL statements: TParam (a named, typed value) and TParams (their list), with the
// parser that finds ":name" markers in SQL text.
#pragma once

#include <vector>

#include "platform/data/DB.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/Variant.h"

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParams;

class TParam : public TCollectionItem {
    KELBOR_CLASS(TParam, TCollectionItem)
public:
    explicit TParam(TCollection* collection);
    TParam(TParams* params, TParamType paramType);

    // Published: DataType, Name, ParamType (the types by number); the value is the defined property "Value".
    static void DeclareProperties(TPropTableBuilder& table);
    void DefineProperties(TFiler& filer) override;

    const AnsiString& GetName() const { return FName; }
    void SetName(const AnsiString& value) { FName = value; }
    TFieldType GetDataType() const { return FDataType; }
    // Changing the type converts the present value to it (a value that will not convert is
    // dropped).
    void SetDataType(TFieldType value);
    TParamType GetParamType() const { return FParamType; }
    void SetParamType(TParamType value) { FParamType = value; }
    // Whether a value has been given (also a Null one).
    bool GetBound() const { return FBound; }
    void SetBound(bool value);
    bool GetIsNull() const { return VarIsClear(FValue); }
    void Clear();

    const Variant& GetValue() const { return FValue; }
    // Sets the value; an unknown type is taken from the value's type.
    void SetValue(const Variant& value);
    AnsiString GetAsString() const { return VarToStr(FValue); }
    void SetAsString(const AnsiString& value) { SetTyped(ftString, value); }
    int32_t GetAsInteger() const { return GetIsNull() ? 0 : FValue.AsInteger(); }
    void SetAsInteger(int32_t value) { SetTyped(ftInteger, value); }
    int32_t GetAsSmallInt() const { return GetAsInteger(); }
    void SetAsSmallInt(int16_t value) { SetTyped(ftSmallint, value); }
    int32_t GetAsWord() const { return GetAsInteger(); }
    void SetAsWord(uint16_t value) { SetTyped(ftWord, static_cast<int32_t>(value)); }
    double GetAsFloat() const { return GetIsNull() ? 0 : FValue.AsDouble(); }
    void SetAsFloat(double value) { SetTyped(ftFloat, value); }
    Currency GetAsCurrency() const { return GetIsNull() ? Currency() : FValue.AsCurrency(); }
    void SetAsCurrency(Currency value) { SetTyped(ftCurrency, value); }
    Currency GetAsBCD() const { return GetAsCurrency(); }
    void SetAsBCD(Currency value) { SetTyped(ftBCD, value); }
    bool GetAsBoolean() const { return !GetIsNull() && FValue.AsBoolean(); }
    void SetAsBoolean(bool value) { SetTyped(ftBoolean, value); }
    TDateTime GetAsDateTime() const { return GetIsNull() ? 0 : FValue.AsDate(); }
    void SetAsDateTime(TDateTime value) { SetTyped(ftDateTime, Variant::FromDate(value)); }
    void SetAsDate(TDateTime value) { SetTyped(ftDate, Variant::FromDate(value)); }
    void SetAsTime(TDateTime value) { SetTyped(ftTime, Variant::FromDate(value)); }
    AnsiString GetAsMemo() const { return GetAsString(); }
    void SetAsMemo(const AnsiString& value) { SetTyped(ftMemo, value); }
    AnsiString GetAsBlob() const { return GetAsString(); }
    void SetAsBlob(const AnsiString& value) { SetTyped(ftBlob, value); }
    WideString GetAsWideString() const { return VarToWideStr(FValue); }
    void SetAsWideString(const WideString& value) { SetTyped(ftWideString, value); }
    // The field's type and value (Null for a null field).
    void AssignField(TField* field);
    void AssignFieldValue(TField* field, const Variant& value);

    AnsiString GetDisplayName() const override { return FName.empty() ? inherited::GetDisplayName() : FName; }
    // Copies name, types, value and bound state from another TParam.
    void Assign(TPersistent* source) override;

private:
    void SetTyped(TFieldType type, const Variant& value);

    AnsiString FName;
    TFieldType FDataType = ftUnknown;
    TParamType FParamType = ptUnknown;
    bool FBound = false;
    Variant FValue;
};

class TParams : public TCollection {
    KELBOR_CLASS(TParams, TCollection)
public:
    TParams();
    explicit TParams(TPersistent* owner);

    TParam* GetItem(int index) const { return static_cast<TParam*>(TCollection::GetItem(index)); }
    TParam* operator[](int index) const { return GetItem(index); }
    TParam* AddParam() { return static_cast<TParam*>(Add()); }
    TParam* CreateParam(TFieldType fieldType, const AnsiString& paramName, TParamType paramType);
    // The first parameter of that name (ignoring case), or null.
    TParam* FindParam(const AnsiString& value) const;
    // Raises "Parameter '%s' not found".
    TParam* ParamByName(const AnsiString& value) const;
    // The named parameters (";"-separated), in order; raises for an unknown name.
    void GetParamList(std::vector<TParam*>& list, const AnsiString& paramNames) const;
    // One value, or a Variant array for several names.
    Variant GetParamValues(const AnsiString& paramNames) const;
    void SetParamValues(const AnsiString& paramNames, const Variant& value);
    // For each parameter of `value`, every parameter of the same name here (a name may be
    // used more than once in a statement) takes its value, types and bound state; names not
    // found here are skipped.
    void AssignValues(const TParams& value);
    bool IsEqual(const TParams& value) const;

    // Finds the ":name" markers of `sql` that lie outside quotes ('...', "..." and `...`) and
    // answers the text with each marker replaced by "?". "::" stands for a colon and leaves
    // ":" in the text. A name is a run of letters, digits and underscores, or a quoted name
    // (":"my name""). With `doCreate` one ptInput parameter of unknown type is added per
    // marker, in order.
    AnsiString ParseSQL(const AnsiString& sql, bool doCreate);

    TPersistent* GetOwner() const override { return FOwner; }

private:
    TPersistent* FOwner = nullptr;
};
