// TField and its classes: one column of a dataset's current record, read and written in the
// field's native form through the dataset (TDataSet::GetFieldData / SetFieldData), and offered
// as typed values, as a Variant and as text.
//
// Native forms (the bytes a field hands to and takes from its dataset):
//   | class                        | type(s)                  | native form                          | DataSize   |
//   |------------------------------|--------------------------|--------------------------------------|------------|
//   | TStringField, TGuidField     | ftString, ftFixedChar,   | Windows-1252 characters, zero-ended  | Size + 1   |
//   |                              | ftGuid                   |                                      |            |
//   | TWideStringField             | ftWideString             | UTF-16 units, zero-ended             | 2*(Size+1) |
//   | TSmallintField               | ftSmallint               | int16                                | 2          |
//   | TIntegerField, TAutoIncField | ftInteger, ftAutoInc     | int32                                | 4          |
//   | TWordField                   | ftWord                   | uint16                               | 2          |
//   | TLargeintField               | ftLargeint               | int64                                | 8          |
//   | TBooleanField                | ftBoolean                | int16, 0 false, non-zero true        | 2          |
//   | TFloatField, TCurrencyField  | ftFloat, ftCurrency      | double                               | 8          |
//   | TBCDField                    | ftBCD                    | Currency (int64 scaled by 10,000)    | 8          |
//   | TDateField                   | ftDate                   | int32 TTimeStamp.Date (1 Jan 0001=1) | 4          |
//   | TTimeField                   | ftTime                   | int32 milliseconds since midnight    | 4          |
//   | TDateTimeField               | ftDateTime               | double TimeStampToMSecs              | 8          |
//   | TBytesField                  | ftBytes                  | Size bytes                           | Size       |
//   | TVarBytesField               | ftVarBytes               | uint16 length, then Size bytes       | Size + 2   |
//   | TBlobField, TMemoField,      | ftBlob, ftMemo, ftGraphic| none: read and written through       | 0          |
//   | TGraphicField                | ftFmtMemo, ftTypedBinary | TDataSet::CreateBlobStream           |            |
// Calculated and lookup fields use the same native forms.
#pragma once

#include <memory>
#include <vector>

#include "platform/data/DB.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Variant.h"

class TStream;
class TFields;

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, AnsiString& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const AnsiString& Text)>;

class TField : public TComponent {
    KELBOR_CLASS(TField, TComponent)
public:
    explicit TField(TComponent* AOwner);
    ~TField() override;

    // Published: FieldName, FieldKind, DisplayLabel, DisplayWidth, Visible, ReadOnly, Required,
    // Size, Index, KeyFields, LookupKeyFields, LookupResultField.
    static void DeclareProperties(TPropTableBuilder& table);

    TDataSet* GetDataSet() const { return FDataSet; }
    // Moves the field into `value`'s field list (out of its former one); the datasets must be
    // closed. Raises "Duplicate field name '%s'" when the name is taken there.
    void SetDataSet(TDataSet* value);

    const AnsiString& GetFieldName() const { return FFieldName; }
    void SetFieldName(const AnsiString& value);
    // 1-based column number in the dataset's source; 0 for fields that are not data fields (or
    // have not been bound), negative for the dataset's own internal columns.
    int GetFieldNo() const { return FFieldNo; }
    void SetFieldNo(int value) { FFieldNo = value; }
    TFieldKind GetFieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind value);
    bool GetCalculated() const { return FFieldKind == fkCalculated; }
    void SetCalculated(bool value) { SetFieldKind(value ? fkCalculated : fkData); }
    bool GetLookup() const { return FFieldKind == fkLookup; }
    void SetLookup(bool value) { SetFieldKind(value ? fkLookup : fkData); }
    TFieldType GetDataType() const { return FDataType; }
    int GetSize() const { return FSize; }
    virtual void SetSize(int value);
    // Bytes of the native form (see the table above).
    virtual int GetDataSize() const { return 0; }
    // Position of the field's value in the dataset's calculated-fields area (set while binding).
    int GetOffset() const { return FOffset; }
    void SetOffset(int value) { FOffset = value; }
    // Position in the dataset's Fields; setting it moves the field there.
    int GetIndex() const;
    void SetIndex(int value);

    AnsiString GetDisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const AnsiString& value);
    AnsiString GetDisplayName() const { return GetDisplayLabel(); }
    int GetDisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth(); }
    void SetDisplayWidth(int value);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool GetRequired() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    // Whether the field can be written now: not read-only, and a data field of a dataset that
    // can be modified (calculated and lookup fields only while calculating).
    virtual bool GetCanModify() const;
    virtual bool GetIsBlob() const { return false; }
    // Whether the field is a column of the dataset's current index.
    bool GetIsIndexField() const;

    // Lookup fields: the value of LookupResultField in the record of LookupDataSet whose
    // LookupKeyFields equal this dataset's KeyFields.
    TDataSet* GetLookupDataSet() const { return FLookupDataSet; }
    void SetLookupDataSet(TDataSet* value);
    const AnsiString& GetKeyFields() const { return FKeyFields; }
    void SetKeyFields(const AnsiString& value) { FKeyFields = value; }
    const AnsiString& GetLookupKeyFields() const { return FLookupKeyFields; }
    void SetLookupKeyFields(const AnsiString& value) { FLookupKeyFields = value; }
    const AnsiString& GetLookupResultField() const { return FLookupResultField; }
    void SetLookupResultField(const AnsiString& value) { FLookupResultField = value; }

    // The native value of the current record; false when the field is null or there is no
    // record. `buffer` may be null to ask only whether there is a value.
    bool GetData(void* buffer) const;
    // Writes the native value (null `buffer` clears the field).
    void SetData(const void* buffer);
    bool GetIsNull() const;
    void Clear() { SetData(nullptr); }
    // Runs OnValidate with the native value about to be written.
    virtual void Validate(const void* buffer);
    // Tells OnChange that the value was written.
    virtual void Change();
    // Raises when the field may not be written now.
    void CheckCanModify();

    // Typed access. The base raises "Cannot access field '%s' as type %s"; each class converts
    // what it can, and reading a null field gives the type's zero ("" for text).
    virtual AnsiString GetAsString() const;
    virtual void SetAsString(const AnsiString& value);
    virtual WideString GetAsWideString() const;
    virtual void SetAsWideString(const WideString& value);
    virtual int32_t GetAsInteger() const;
    virtual void SetAsInteger(int32_t value);
    virtual int64_t GetAsLargeInt() const;
    virtual void SetAsLargeInt(int64_t value);
    virtual double GetAsFloat() const;
    virtual void SetAsFloat(double value);
    virtual Currency GetAsCurrency() const;
    virtual void SetAsCurrency(Currency value);
    virtual bool GetAsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual TDateTime GetAsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    // Null for a null field; Null or Empty clears the field.
    Variant GetAsVariant() const;
    void SetAsVariant(const Variant& value);
    Variant GetValue() const { return GetAsVariant(); }
    // The value the record had when editing began (read in dsOldValue; Null when the dataset
    // keeps no old values).
    Variant GetOldValue() const;
    void SetValue(const Variant& value) { SetAsVariant(value); }
    // Text for editing and for display: OnGetText when assigned, else the class's own rule.
    AnsiString GetText() const { return GetTextOf(false); }
    void SetText(const AnsiString& value);
    AnsiString GetDisplayText() const { return GetTextOf(true); }

    void SetOnChange(TFieldNotifyEvent value) { FOnChange = std::move(value); }
    void SetOnValidate(TFieldNotifyEvent value) { FOnValidate = std::move(value); }
    void SetOnGetText(TFieldGetTextEvent value) { FOnGetText = std::move(value); }
    void SetOnSetText(TFieldSetTextEvent value) { FOnSetText = std::move(value); }
    // Whether writing a value runs a handler of the field (OnValidate or OnChange).
    bool HasWriteHandlers() const { return FOnValidate || FOnChange; }

    // The native value under validation (inside OnValidate), else null.
    const void* GetValidatingBuffer() const { return FValidating; }

protected:
    void SetDataType(TFieldType value) { FDataType = value; }
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void ConvertError(const char* format, const AnsiString& text) const;
    virtual Variant GetAsVariantValue() const;
    virtual void SetAsVariantValue(const Variant& value);
    // The text of a non-null value; OnGetText runs before this.
    virtual AnsiString GetTextValue(bool displayText) const {
        (void)displayText;
        return GetAsString();
    }
    virtual void SetTextValue(const AnsiString& value) { SetAsString(value); }
    virtual int DefaultDisplayWidth() const { return 10; }
    // Tells the dataset that a display property changed.
    void PropertyChanged(bool layoutAffected);

private:
    friend class TFields;
    friend class TDataSet;
    friend class TFieldDef;
    AnsiString GetTextOf(bool displayText) const;

    TDataSet* FDataSet = nullptr;
    AnsiString FFieldName;
    int FFieldNo = 0;
    TFieldKind FFieldKind = fkData;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    int FOffset = 0;
    AnsiString FDisplayLabel;
    int FDisplayWidth = 0;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FRequired = false;
    TDataSet* FLookupDataSet = nullptr;
    AnsiString FKeyFields;
    AnsiString FLookupKeyFields;
    AnsiString FLookupResultField;
    const void* FValidating = nullptr;
    TFieldNotifyEvent FOnChange;
    TFieldNotifyEvent FOnValidate;
    TFieldGetTextEvent FOnGetText;
    TFieldSetTextEvent FOnSetText;
};

using TFieldClass = TClass;

// The ordered list of a dataset's fields. It does not own them: default fields are owned by the
// dataset (a component), persistent ones by whoever created them.
class TFields {
public:
    explicit TFields(TDataSet* dataset) : FDataSet(dataset) {}
    int GetCount() const { return static_cast<int>(FList.size()); }
    // Raises "Field index out of range".
    TField* GetField(int index) const;
    TField* operator[](int index) const { return GetField(index); }
    int IndexOf(const TField* field) const;
    TField* FindField(const AnsiString& name) const;
    // Raises "Field '%s' not found" prefixed with the dataset's name.
    TField* FieldByName(const AnsiString& name) const;
    TField* FieldByNumber(int fieldNo) const;
    TDataSet* GetDataSet() const { return FDataSet; }

private:
    friend class TField;
    friend class TDataSet;
    void Add(TField* field);
    void Remove(TField* field);
    void Move(TField* field, int index);

    TDataSet* FDataSet;
    std::vector<TField*> FList;
};

// ---------------------------------------------------------------------------------------------
// Text

class TStringField : public TField {
    KELBOR_CLASS(TStringField, TField)
public:
    explicit TStringField(TComponent* AOwner);
    int GetDataSize() const override { return GetSize() + 1; }
    AnsiString GetAsString() const override;
    void SetAsString(const AnsiString& value) override;
    WideString GetAsWideString() const override;
    void SetAsWideString(const WideString& value) override;
    int32_t GetAsInteger() const override;
    void SetAsInteger(int32_t value) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeInt(int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloat(double value) override;
    Currency GetAsCurrency() const override;
    void SetAsCurrency(Currency value) override;
    bool GetAsBoolean() const override;
    void SetAsBoolean(bool value) override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    // Whether stored text keeps its trailing blanks (FixedChar fields drop them when read).
    bool GetFixedChar() const { return FFixedChar; }
    void SetFixedChar(bool value) { FFixedChar = value; }

protected:
    Variant GetAsVariantValue() const override;
    int DefaultDisplayWidth() const override { return GetSize(); }

private:
    bool FFixedChar = false;
};

class TGuidField : public TStringField {
    KELBOR_CLASS(TGuidField, TStringField)
public:
    explicit TGuidField(TComponent* AOwner);
};

class TWideStringField : public TField {
    KELBOR_CLASS(TWideStringField, TField)
public:
    explicit TWideStringField(TComponent* AOwner);
    int GetDataSize() const override { return 2 * (GetSize() + 1); }
    // Narrow text crosses to and from UTF-16 as Windows-1252.
    AnsiString GetAsString() const override;
    void SetAsString(const AnsiString& value) override;
    // Longer values are cut to Size characters.
    WideString GetAsWideString() const override;
    void SetAsWideString(const WideString& value) override;

protected:
    Variant GetAsVariantValue() const override;
    void SetAsVariantValue(const Variant& value) override;
    int DefaultDisplayWidth() const override { return GetSize(); }
};

// ---------------------------------------------------------------------------------------------
// Numbers

class TNumericField : public TField {
    KELBOR_CLASS(TNumericField, TField)
public:
    explicit TNumericField(TComponent* AOwner);
    // FormatFloat patterns for display and editing; empty uses the class's default text.
    const AnsiString& GetDisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const AnsiString& value);
    const AnsiString& GetEditFormat() const { return FEditFormat; }
    void SetEditFormat(const AnsiString& value);

private:
    AnsiString FDisplayFormat;
    AnsiString FEditFormat;
};

// Integer fields of every width share one implementation over int64 with the width's range.
class TIntegerField : public TNumericField {
    KELBOR_CLASS(TIntegerField, TNumericField)
public:
    explicit TIntegerField(TComponent* AOwner);
    int GetDataSize() const override { return FDataSize; }
    AnsiString GetAsString() const override;
    void SetAsString(const AnsiString& value) override;
    int32_t GetAsInteger() const override;
    void SetAsInteger(int32_t value) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeInt(int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloat(double value) override;
    Currency GetAsCurrency() const override { return Currency::FromScaled(GetAsLargeInt() * Currency::Scale); }
    void SetAsCurrency(Currency value) override { SetAsFloat(value.ToDouble()); }
    bool GetAsBoolean() const override { return GetAsLargeInt() != 0; }
    void SetAsBoolean(bool value) override { SetAsLargeInt(value ? 1 : 0); }
    // Allowed range; 0 and 0 mean the width's own range. Values outside raise
    // "%s is not a valid value for field '%s'. The allowed range is %s to %s".
    int64_t GetMinValue() const { return FMinValue; }
    void SetMinValue(int64_t value) { FMinValue = value; }
    int64_t GetMaxValue() const { return FMaxValue; }
    void SetMaxValue(int64_t value) { FMaxValue = value; }

protected:
    // For the width-specific classes: the type, native width in bytes and signedness.
    TIntegerField(TComponent* AOwner, TFieldType type, int dataSize, bool isSigned);
    Variant GetAsVariantValue() const override;
    AnsiString GetTextValue(bool displayText) const override;

private:
    bool ReadValue(int64_t& value) const;
    void CheckRange(int64_t value) const;
    int FDataSize;
    bool FSigned;
    int64_t FMinValue = 0;
    int64_t FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
    KELBOR_CLASS(TSmallintField, TIntegerField)
public:
    explicit TSmallintField(TComponent* AOwner) : TIntegerField(AOwner, ftSmallint, 2, true) {}
};

class TWordField : public TIntegerField {
    KELBOR_CLASS(TWordField, TIntegerField)
public:
    explicit TWordField(TComponent* AOwner) : TIntegerField(AOwner, ftWord, 2, false) {}
};

class TAutoIncField : public TIntegerField {
    KELBOR_CLASS(TAutoIncField, TIntegerField)
public:
    explicit TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner, ftAutoInc, 4, true) {}
};

class TLargeintField : public TIntegerField {
    KELBOR_CLASS(TLargeintField, TIntegerField)
public:
    explicit TLargeintField(TComponent* AOwner) : TIntegerField(AOwner, ftLargeint, 8, true) {}
};

class TFloatField : public TNumericField {
    KELBOR_CLASS(TFloatField, TNumericField)
public:
    explicit TFloatField(TComponent* AOwner);
    int GetDataSize() const override { return 8; }
    AnsiString GetAsString() const override;
    void SetAsString(const AnsiString& value) override;
    int32_t GetAsInteger() const override;
    void SetAsInteger(int32_t value) override { SetAsFloat(value); }
    int64_t GetAsLargeInt() const override;
    void SetAsLargeInt(int64_t value) override { SetAsFloat(double(value)); }
    double GetAsFloat() const override;
    void SetAsFloat(double value) override;
    Currency GetAsCurrency() const override { return Currency::FromDouble(GetAsFloat()); }
    void SetAsCurrency(Currency value) override { SetAsFloat(value.ToDouble()); }
    // Significant digits of the default text (15).
    int GetPrecision() const { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }
    bool GetCurrency() const { return FCurrency; }
    void SetCurrency(bool value) { FCurrency = value; }

protected:
    Variant GetAsVariantValue() const override;
    AnsiString GetTextValue(bool displayText) const override;

private:
    int FPrecision = 15;
    bool FCurrency = false;
};

class TCurrencyField : public TFloatField {
    KELBOR_CLASS(TCurrencyField, TFloatField)
public:
    explicit TCurrencyField(TComponent* AOwner);
};

// Fixed-point decimals; see the native-form table (a deviation from a packed BCD record).
class TBCDField : public TNumericField {
    KELBOR_CLASS(TBCDField, TNumericField)
public:
    explicit TBCDField(TComponent* AOwner);
    int GetDataSize() const override { return 8; }
    AnsiString GetAsString() const override;
    void SetAsString(const AnsiString& value) override;
    int32_t GetAsInteger() const override;
    void SetAsInteger(int32_t value) override { SetAsCurrency(Currency(value)); }
    double GetAsFloat() const override { return GetAsCurrency().ToDouble(); }
    void SetAsFloat(double value) override { SetAsCurrency(Currency::FromDouble(value)); }
    Currency GetAsCurrency() const override;
    void SetAsCurrency(Currency value) override;
    int GetPrecision() const { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }

protected:
    Variant GetAsVariantValue() const override;

private:
    int FPrecision = 0;
};

// ---------------------------------------------------------------------------------------------
// Boolean, dates and times

class TBooleanField : public TField {
    KELBOR_CLASS(TBooleanField, TField)
public:
    explicit TBooleanField(TComponent* AOwner);
    int GetDataSize() const override { return 2; }
    bool GetAsBoolean() const override;
    void SetAsBoolean(bool value) override;
    // The two texts of DisplayValues ("True;False" by default); reading text accepts either
    // text or any leading part of it, ignoring case.
    AnsiString GetAsString() const override;
    void SetAsString(const AnsiString& value) override;
    int32_t GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
    void SetAsInteger(int32_t value) override { SetAsBoolean(value != 0); }
    const AnsiString& GetDisplayValues() const { return FDisplayValues; }
    void SetDisplayValues(const AnsiString& value);

protected:
    Variant GetAsVariantValue() const override;

private:
    AnsiString FDisplayValues = "True;False";
    AnsiString FTrueText = "True";
    AnsiString FFalseText = "False";
};

class TDateTimeField : public TField {
    KELBOR_CLASS(TDateTimeField, TField)
public:
    explicit TDateTimeField(TComponent* AOwner);
    int GetDataSize() const override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    double GetAsFloat() const override { return GetAsDateTime(); }
    void SetAsFloat(double value) override { SetAsDateTime(value); }
    AnsiString GetAsString() const override;
    void SetAsString(const AnsiString& value) override;
    // A FormatDateTime pattern for display; empty uses the short date and long time.
    const AnsiString& GetDisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const AnsiString& value);

protected:
    TDateTimeField(TComponent* AOwner, TFieldType type);
    Variant GetAsVariantValue() const override;
    AnsiString GetTextValue(bool displayText) const override;

private:
    AnsiString FDisplayFormat;
};

class TDateField : public TDateTimeField {
    KELBOR_CLASS(TDateField, TDateTimeField)
public:
    explicit TDateField(TComponent* AOwner) : TDateTimeField(AOwner, ftDate) {}
};

class TTimeField : public TDateTimeField {
    KELBOR_CLASS(TTimeField, TDateTimeField)
public:
    explicit TTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftTime) {}
};

// ---------------------------------------------------------------------------------------------
// Binary

class TBinaryField : public TField {
    KELBOR_CLASS(TBinaryField, TField)
public:
    explicit TBinaryField(TComponent* AOwner);
    // The bytes as a byte string.
    AnsiString GetAsString() const override;
    void SetAsString(const AnsiString& value) override;

protected:
    Variant GetAsVariantValue() const override;
    void SetAsVariantValue(const Variant& value) override;
    AnsiString GetTextValue(bool displayText) const override;
};

class TBytesField : public TBinaryField {
    KELBOR_CLASS(TBytesField, TBinaryField)
public:
    explicit TBytesField(TComponent* AOwner);
    int GetDataSize() const override { return GetSize(); }
};

class TVarBytesField : public TBinaryField {
    KELBOR_CLASS(TVarBytesField, TBinaryField)
public:
    explicit TVarBytesField(TComponent* AOwner);
    int GetDataSize() const override { return GetSize() + 2; }
};

class TBlobField : public TField {
    KELBOR_CLASS(TBlobField, TField)
public:
    explicit TBlobField(TComponent* AOwner);
    bool GetIsBlob() const override { return true; }
    // The whole value as a byte string, through the dataset's BLOB stream.
    AnsiString GetAsString() const override;
    void SetAsString(const AnsiString& value) override;
    // The value's length in bytes (0 for null).
    int64_t GetBlobSize() const;
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    bool GetModified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }

protected:
    TBlobField(TComponent* AOwner, TFieldType type);
    Variant GetAsVariantValue() const override;
    AnsiString GetTextValue(bool displayText) const override;

private:
    bool FModified = false;
};

class TMemoField : public TBlobField {
    KELBOR_CLASS(TMemoField, TBlobField)
public:
    explicit TMemoField(TComponent* AOwner) : TBlobField(AOwner, ftMemo) {}

protected:
    AnsiString GetTextValue(bool displayText) const override;
};

// A picture stored as its file bytes; drawing it is the caller's business.
class TGraphicField : public TBlobField {
    KELBOR_CLASS(TGraphicField, TBlobField)
public:
    explicit TGraphicField(TComponent* AOwner) : TBlobField(AOwner, ftGraphic) {}
};

// The field class the framework creates for a field type; null for types it has none for.
TClass DefaultFieldClass(TFieldType type);
