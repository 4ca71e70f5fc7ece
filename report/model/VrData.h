// Data views and typed data fields. A data view delivers the rows of one source one at a time and
// owns one field component per column; it keeps the current row as raw bytes, and each field decodes
// its column from them on demand. The base view adds a row queue so that bands can look ahead
// (Peek, CheckRowsLeft) and print rows again after a page break (SaveState, RestoreState) without
// asking the source again; concrete views only supply rows (FetchRow).
//
// Row buffer (little-endian; the same bytes come from data connections of other processes and from
// drivers, so every offset and length below is checked against the row's size before use, and a
// row that fails a check raises EVeroException):
//
// | offset        | width | field                                                               |
// |---------------|-------|---------------------------------------------------------------------|
// | 8*i           | int32 | column i: value offset from the start of the row; negative = null   |
// | 8*i + 4       | int32 | column i: text offset from the start of the row; 0 = no text         |
// | value offset  | ...   | the value, encoded by the column's data type (below)                 |
// | text offset   | ...   | the text, in chunk form                                              |
//
// | type                     | value bytes                              | DataSize          |
// |--------------------------|------------------------------------------|-------------------|
// | dtString                 | chunk form                               | int32 at start    |
// | dtInteger                | int32                                    | 4                 |
// | dtBoolean                | byte, non-zero = true                    | 1                 |
// | dtFloat                  | 80-bit extended (platform/rtl/Extended.h) | 10                |
// | dtCurrency, dtBCD        | int64, value times 10,000                | 8                 |
// | dtDate, dtTime, dtDateTime | double, days since 30 Dec 1899         | 8                 |
// | dtBlob, dtMemo, dtGraphic| int32 length, then that many bytes       | the length        |
// | dtInt64                  | int64                                    | 8                 |
//
// Chunk form: chunks of int32 kind, int32 length, then length bytes; a kind of 0 or below ends the
// sequence. A kind-1 chunk sets the string (a later one replaces an earlier one); other kinds are
// skipped. An absent text reads as the empty string.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "platform/rtl/Currency.h"
#include "report/model/VrClass.h"
#include "report/output/VpDefine.h"

class TStringList;
class TVeroBaseDataView;

// Source moves of FetchRow (the numbers of the data-connection request codes).
constexpr int kFetchFirst = 1;
constexpr int kFetchNext = 2;
constexpr int kFetchCurrent = 5;

// Row states: a row that carries data (0 or 1), the last row of its source (2).
constexpr uint8_t kRowLast = 2;

// One row: its bytes (or no buffer at all) and its state in the queue.
struct TVeroDataRow {
    std::vector<uint8_t> Bytes;
    bool HasBuffer = false;
    uint8_t State = 1;

    void Load(const uint8_t* data, size_t size);
    void Clear();
};

// Bounded reads of one row buffer. Raises EVeroException "Damaged data row: ..." for any entry,
// offset or length that does not fit inside the row.
class TVeroRowReader {
public:
    explicit TVeroRowReader(const TVeroDataRow& row) : FData(row.Bytes.data()), FSize(row.Bytes.size()) {}
    TVeroRowReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

    // The value offset of a column, or -1 when the value is null.
    int32_t ValueOffset(int column) const;
    // The column's text (empty when absent).
    AnsiString Text(int column) const;
    // `width` bytes of the column's value (the value must be present).
    const uint8_t* Value(int column, size_t width) const;
    // A value in chunk form.
    AnsiString ChunkString(int column) const;
    // The bytes of a length-prefixed value.
    AnsiString LengthPrefixed(int column) const;
    // The int32 at the start of the value.
    int32_t LeadingInt32(int column) const;

private:
    AnsiString ReadChunks(size_t offset, int column) const;
    [[noreturn]] void Damaged(int column, const char* what) const;
    int32_t Int32At(size_t offset, int column) const;

    const uint8_t* FData;
    size_t FSize;
};

// A column as a source describes it.
struct TVeroDataFieldInfo {
    AnsiString FieldName;
    TVPDataType DataType = dtString;
    int32_t Width = 0;
    AnsiString FullName;
    AnsiString Description;
};

class TVeroDataField : public TVeroComponent {
    KELBOR_CLASS(TVeroDataField, TVeroComponent)
public:
    explicit TVeroDataField(TComponent* AOwner);
    // Published: FieldName, Size, FullName, Description, NullText, Calculated.
    static void DeclareProperties(TPropTableBuilder& table);

    bool CanBeChildOf(TClass cls) const override;

    virtual TVPDataType DataType() const { return dtString; }
    virtual AnsiString AsString() const;
    virtual bool AsBoolean() const;
    virtual int32_t AsInteger() const;
    virtual int64_t AsInt64() const;
    virtual long double AsFloat() const;
    virtual Currency AsCurrency() const;
    virtual TDateTime AsDateTime() const;
    virtual TDateTime AsDate() const;
    virtual TDateTime AsTime() const;
    // The value in the current row (null when null); for string and blob-like values just past
    // the leading int32.
    virtual const uint8_t* AsBlob() const;
    int32_t DataSize() const;
    bool IsNull() const;

    const AnsiString& GetFieldName() const { return FFieldName; }
    // Brackets a name with characters other than letters, digits and "_"; FullName follows a
    // name it still equals.
    void SetFieldName(const AnsiString& value);
    int32_t GetSize() const { return FSize; }
    void SetSize(int32_t value) { FSize = value; }
    const AnsiString& GetFullName() const { return FFullName; }
    void SetFullName(const AnsiString& value) { FFullName = value; }
    const AnsiString& GetDescription() const { return FDescription; }
    void SetDescription(const AnsiString& value) { FDescription = value; }
    const AnsiString& GetNullText() const { return FNullText; }
    void SetNullText(const AnsiString& value) { FNullText = value; }
    bool GetCalculated() const { return FCalculated; }
    void SetCalculated(bool value) { FCalculated = value; }

    // The column of the open view's rows (-1 while unbound).
    int GetColumn() const { return FColumn; }
    void SetColumn(int value) { FColumn = value; }
    TVeroBaseDataView* DataView() const;

protected:
    // The current row of the view, or null when the field has no value to read.
    const TVeroDataRow* Row() const;
    // The row's text for the column.
    AnsiString RowText() const;
    // `width` bytes of the value in the current row (the value must not be null).
    const uint8_t* ValueBytes(size_t width) const;
    int32_t ReadInt32() const;
    int64_t ReadInt64() const;
    double ReadDouble() const;

private:
    AnsiString FFieldName;
    int32_t FSize = 10;
    AnsiString FFullName;
    AnsiString FDescription;
    AnsiString FNullText;
    bool FCalculated = false;
    int FColumn = -1;
};

class TVeroStringField : public TVeroDataField {
    KELBOR_CLASS(TVeroStringField, TVeroDataField)
public:
    using TVeroDataField::TVeroDataField;
    TVPDataType DataType() const override { return dtString; }
    AnsiString AsString() const override;
};

class TVeroBooleanField : public TVeroDataField {
    KELBOR_CLASS(TVeroBooleanField, TVeroDataField)
public:
    using TVeroDataField::TVeroDataField;
    // Published: TextTrue, TextFalse.
    static void DeclareProperties(TPropTableBuilder& table);
    TVPDataType DataType() const override { return dtBoolean; }
    AnsiString AsString() const override;
    bool AsBoolean() const override;
    const AnsiString& GetTextTrue() const { return FTextTrue; }
    void SetTextTrue(const AnsiString& value) { FTextTrue = value; }
    const AnsiString& GetTextFalse() const { return FTextFalse; }
    void SetTextFalse(const AnsiString& value) { FTextFalse = value; }

private:
    AnsiString FTextTrue;
    AnsiString FTextFalse;
};

class TVeroFormattedField : public TVeroDataField {
    KELBOR_CLASS(TVeroFormattedField, TVeroDataField)
public:
    using TVeroDataField::TVeroDataField;
    // Published: DisplayFormat.
    static void DeclareProperties(TPropTableBuilder& table);
    const AnsiString& GetDisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const AnsiString& value) { FDisplayFormat = value; }

private:
    AnsiString FDisplayFormat;
};

class TVeroIntegerField : public TVeroFormattedField {
    KELBOR_CLASS(TVeroIntegerField, TVeroFormattedField)
public:
    using TVeroFormattedField::TVeroFormattedField;
    TVPDataType DataType() const override { return dtInteger; }
    AnsiString AsString() const override;
    int32_t AsInteger() const override;
    int64_t AsInt64() const override { return AsInteger(); }
    long double AsFloat() const override { return AsInteger(); }
    Currency AsCurrency() const override { return Currency(AsInteger()); }
};

class TVeroInt64Field : public TVeroFormattedField {
    KELBOR_CLASS(TVeroInt64Field, TVeroFormattedField)
public:
    using TVeroFormattedField::TVeroFormattedField;
    TVPDataType DataType() const override { return dtInt64; }
    AnsiString AsString() const override;
    int32_t AsInteger() const override;
    int64_t AsInt64() const override;
    long double AsFloat() const override { return static_cast<long double>(AsInt64()); }
    // Saturates at the ends of the currency range.
    Currency AsCurrency() const override;
};

class TVeroFloatField : public TVeroFormattedField {
    KELBOR_CLASS(TVeroFloatField, TVeroFormattedField)
public:
    using TVeroFormattedField::TVeroFormattedField;
    TVPDataType DataType() const override { return dtFloat; }
    AnsiString AsString() const override;
    long double AsFloat() const override;
    // Truncated; values beyond the range give its nearest end, a NaN gives 0.
    int32_t AsInteger() const override;
    int64_t AsInt64() const override;
    Currency AsCurrency() const override;
};

class TVeroCurrencyField : public TVeroFormattedField {
    KELBOR_CLASS(TVeroCurrencyField, TVeroFormattedField)
public:
    using TVeroFormattedField::TVeroFormattedField;
    TVPDataType DataType() const override { return dtCurrency; }
    AnsiString AsString() const override;
    Currency AsCurrency() const override;
    long double AsFloat() const override { return AsCurrency().ToDouble(); }
    int32_t AsInteger() const override;
    int64_t AsInt64() const override { return AsCurrency().Trunc(); }
};

class TVeroBCDField : public TVeroCurrencyField {
    KELBOR_CLASS(TVeroBCDField, TVeroCurrencyField)
public:
    using TVeroCurrencyField::TVeroCurrencyField;
    TVPDataType DataType() const override { return dtBCD; }
};

class TVeroDateTimeField : public TVeroFormattedField {
    KELBOR_CLASS(TVeroDateTimeField, TVeroFormattedField)
public:
    using TVeroFormattedField::TVeroFormattedField;
    TVPDataType DataType() const override { return dtDateTime; }
    AnsiString AsString() const override;
    TDateTime AsDateTime() const override;
    TDateTime AsDate() const override;
    TDateTime AsTime() const override;
    long double AsFloat() const override { return AsDateTime(); }

protected:
    // The double, or NullText as a date-time (0 when it does not convert) when null.
    TDateTime StoredOrNull() const;
    // The text to print for `value`: DisplayFormat, else the row's text, else `picture`.
    AnsiString Formatted(TDateTime value, const char* picture) const;
};

class TVeroDateField : public TVeroDateTimeField {
    KELBOR_CLASS(TVeroDateField, TVeroDateTimeField)
public:
    using TVeroDateTimeField::TVeroDateTimeField;
    TVPDataType DataType() const override { return dtDate; }
    AnsiString AsString() const override;
    TDateTime AsDateTime() const override { return AsDate(); }
    TDateTime AsDate() const override;
    TDateTime AsTime() const override { return 0; }
};

class TVeroTimeField : public TVeroDateTimeField {
    KELBOR_CLASS(TVeroTimeField, TVeroDateTimeField)
public:
    using TVeroDateTimeField::TVeroDateTimeField;
    TVPDataType DataType() const override { return dtTime; }
    AnsiString AsString() const override;
    TDateTime AsDateTime() const override { return AsTime(); }
    TDateTime AsDate() const override { return 0; }
    TDateTime AsTime() const override;
};

class TVeroBlobField : public TVeroDataField {
    KELBOR_CLASS(TVeroBlobField, TVeroDataField)
public:
    using TVeroDataField::TVeroDataField;
    TVPDataType DataType() const override { return dtBlob; }
    AnsiString AsString() const override;
};

class TVeroMemoField : public TVeroBlobField {
    KELBOR_CLASS(TVeroMemoField, TVeroBlobField)
public:
    using TVeroBlobField::TVeroBlobField;
    TVPDataType DataType() const override { return dtMemo; }
};

class TVeroGraphicField : public TVeroBlobField {
    KELBOR_CLASS(TVeroGraphicField, TVeroBlobField)
public:
    using TVeroBlobField::TVeroBlobField;
    TVPDataType DataType() const override { return dtGraphic; }
    AnsiString AsString() const override;
};

// The name with every "<" and ">" removed.
AnsiString VeroWithoutBrackets(const AnsiString& name);
// The field class of a data type (null for codes outside the table).
TClass VeroFieldClassOf(TVPDataType type);
// The name of a data type ("dtInteger"), "" for codes outside the table.
AnsiString VeroDataTypeName(TVPDataType type);
// The component name a view gives a field: the view name, then the field name without brackets,
// blanks as "_", other characters outside 0-9, A-Z, a-z and "_" dropped.
AnsiString VeroAutoFieldName(const AnsiString& viewName, const AnsiString& fieldName);

class TVeroBaseDataView : public TVeroDataObject {
    KELBOR_CLASS(TVeroBaseDataView, TVeroDataObject)
public:
    explicit TVeroBaseDataView(TComponent* AOwner);
    ~TVeroBaseDataView() override;

    bool AcceptsChild(TClass cls) const override;
    // Renames the fields that carry the automatic name of the old view name.
    void SetName(const AnsiString& value) override;
    // Forgets the row queue of an opened view.
    void Deactivate() override;
    void AfterReport() override;

    // Moves the source and loads a row (modes kFetchFirst, kFetchNext, kFetchCurrent), keeping to
    // the contract of StoreRow and StoreNoRow.
    virtual void FetchRow(int mode) = 0;
    virtual void First();
    virtual void Next();
    virtual void GetCurrentRow();
    virtual bool Eof() const { return FEof; }
    virtual void GetFields(std::vector<TVeroDataFieldInfo>& list) = 0;
    // Groups of field name, operator, value (the value may carry the master field as its object),
    // ended by an empty string.
    virtual void SetFilter(TStringList& list) = 0;
    // Field names ended by an empty string.
    virtual void SetRemoteSort(TStringList& list) = 0;
    // True when at least `count` more rows follow the current one.
    virtual bool CheckRowsLeft(int count);
    // Raises "DataView.SaveState called while Saving." when already saving.
    virtual void SaveState();
    // Raises "DataView.RestoreState called when not saving." when not saving.
    virtual void RestoreState();
    virtual bool HasNextRow();
    virtual void Peek(int count);
    virtual void Unpeek();

    // The field of that name (an optional leading "<view name>." and brackets removed), or null.
    TVeroDataField* FieldByName(const AnsiString& name);
    bool Empty() const { return FEmpty; }
    bool Saving() const { return FSaving; }
    bool Opened() const { return FOpened; }
    // The replay row, else while saving the queue's tail, else the current row.
    const TVeroDataRow& CurrentRow() const;
    int QueuedRows() const { return static_cast<int>(FQueue.size()); }

protected:
    // The FetchRow contract for concrete views. A row exists: its bytes go into the current row or,
    // while saving, into a new queued row (state 0 on kFetchFirst).
    void StoreRow(int mode, const uint8_t* data, size_t size);
    // No row: while saving, kFetchFirst sets Empty and queues an empty row, and the queue's tail
    // becomes the last row.
    void StoreNoRow(int mode);
    void SetEof(bool value) { FEof = value; }
    void SetEmpty(bool value) { FEmpty = value; }
    // Binds the view's fields to the source's columns, in column order, and fills the field list.
    // A field whose type differs from its column's raises EVeroException.
    void BindColumns(const std::vector<TVeroDataFieldInfo>& columns);
    // Ends the binding (the field list empties, fields lose their columns).
    void UnbindColumns();

private:
    struct TPeekState {
        bool Saving = false;
        bool Eof = false;
        TVeroDataRow* Replay = nullptr;
        TVeroDataRow* Tail = nullptr;
    };
    void Advance(int mode);
    void DropReplay();
    TVeroDataRow* AppendRow(uint8_t state);
    TVeroDataRow* Head() { return FQueue.empty() ? nullptr : &FQueue.front(); }
    TVeroDataRow* Tail() { return FQueue.empty() ? nullptr : &FQueue.back(); }
    std::list<TVeroDataRow>::iterator Find(const TVeroDataRow* row);
    TPeekState KeepPeekState();

    TVeroDataRow FCurrentRow;
    std::map<AnsiString, TVeroDataField*> FFields;  // keys upper-cased, without brackets
    bool FOpened = false;
    bool FEmpty = false;
    bool FSaving = false;
    bool FEof = true;
    std::list<TVeroDataRow> FQueue;
    TVeroDataRow* FReplay = nullptr;
    bool FSavedEof = false;
    TPeekState FPeek;
};

// Sets up a view for a data band: the sort key's "+"-separated pieces as the remote sort; master and
// detail keys paired into a filter on the master's current values; then First.
void VeroSetupDataView(TVeroBaseDataView* view, const AnsiString& sortKey, TVeroBaseDataView* master,
                       const AnsiString& masterKey, const AnsiString& detailKey);

// Registers the thirteen field classes (idempotent).
void RegisterVeroDataClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroData();
