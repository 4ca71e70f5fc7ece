// Field and index definitions: the description of a dataset's columns and indexes as the dataset
// reads it from its source (or as a program writes it before creating a table).
#pragma once

#include "platform/data/DB.h"
#include "platform/rtl/Collection.h"

class TFieldDefs;

enum TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = TSet<TFieldAttribute, 8>;

class TFieldDef : public TCollectionItem {
    KELBOR_CLASS(TFieldDef, TCollectionItem)
public:
    explicit TFieldDef(TCollection* collection);

    // Published: Name, Attributes, DataType, Precision, Size.
    static void DeclareProperties(TPropTableBuilder& table);

    const AnsiString& GetName() const { return FName; }
    void SetName(const AnsiString& value) { FName = value; }
    TFieldType GetDataType() const { return FDataType; }
    void SetDataType(TFieldType value) { FDataType = value; }
    int GetSize() const { return FSize; }
    void SetSize(int value) { FSize = value; }
    int GetPrecision() const { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }
    bool GetRequired() const { return FAttributes.Contains(faRequired); }
    void SetRequired(bool value);
    TFieldAttributes GetAttributes() const { return FAttributes; }
    void SetAttributes(TFieldAttributes value) { FAttributes = value; }
    // 1-based position among the definitions (or as set by the dataset).
    int GetFieldNo() const { return FFieldNo > 0 ? FFieldNo : GetIndex() + 1; }
    void SetFieldNo(int value) { FFieldNo = value; }

    AnsiString GetDisplayName() const override { return FName; }
    void Assign(TPersistent* source) override;
    // Creates the field of the definition's type for `dataset`, owned by `owner`.
    TField* CreateField(TComponent* owner, TDataSet* dataset);

private:
    AnsiString FName;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    int FPrecision = 0;
    int FFieldNo = 0;
    TFieldAttributes FAttributes;
};

class TFieldDefs : public TOwnedCollection {
    KELBOR_CLASS(TFieldDefs, TOwnedCollection)
public:
    explicit TFieldDefs(TPersistent* owner);

    TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(Add()); }
    TFieldDef* Add(const AnsiString& name, TFieldType dataType, int size = 0, bool required = false);
    using TCollection::Add;
    TFieldDef* GetItem(int index) const { return static_cast<TFieldDef*>(TCollection::GetItem(index)); }
    // -1 or the position of the definition of that name (ignoring case).
    int IndexOf(const AnsiString& name) const;
    TFieldDef* FindDef(const AnsiString& name) const;
    // Raises "Field '%s' not found" for an unknown name.
    TFieldDef* Find(const AnsiString& name) const;

    // Whether the definitions reflect the dataset; Update re-reads them when not.
    bool GetUpdated() const { return FUpdated; }
    void SetUpdated(bool value) { FUpdated = value; }
    void Update();

private:
    TDataSet* DataSet() const;
    bool FUpdated = false;
};

enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = TSet<TIndexOption, 8>;

class TIndexDef : public TCollectionItem {
    KELBOR_CLASS(TIndexDef, TCollectionItem)
public:
    explicit TIndexDef(TCollection* collection);

    // Published: Name, CaseInsFields, DescFields, Expression, Fields, Options.
    static void DeclareProperties(TPropTableBuilder& table);

    const AnsiString& GetName() const { return FName; }
    void SetName(const AnsiString& value) { FName = value; }
    // ";"-separated field names.
    const AnsiString& GetFields() const { return FFields; }
    void SetFields(const AnsiString& value) { FFields = value; }
    const AnsiString& GetDescFields() const { return FDescFields; }
    void SetDescFields(const AnsiString& value) { FDescFields = value; }
    const AnsiString& GetCaseInsFields() const { return FCaseInsFields; }
    void SetCaseInsFields(const AnsiString& value) { FCaseInsFields = value; }
    const AnsiString& GetExpression() const { return FExpression; }
    void SetExpression(const AnsiString& value) { FExpression = value; }
    TIndexOptions GetOptions() const { return FOptions; }
    void SetOptions(TIndexOptions value) { FOptions = value; }

    AnsiString GetDisplayName() const override { return FName; }
    void Assign(TPersistent* source) override;

private:
    AnsiString FName;
    AnsiString FFields;
    AnsiString FDescFields;
    AnsiString FCaseInsFields;
    AnsiString FExpression;
    TIndexOptions FOptions;
};

class TIndexDefs : public TOwnedCollection {
    KELBOR_CLASS(TIndexDefs, TOwnedCollection)
public:
    explicit TIndexDefs(TPersistent* owner);

    TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(Add()); }
    TIndexDef* Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options);
    using TCollection::Add;
    TIndexDef* GetItem(int index) const { return static_cast<TIndexDef*>(TCollection::GetItem(index)); }
    int IndexOf(const AnsiString& name) const;
    // Null or the definition of that name (ignoring case).
    TIndexDef* GetIndexByName(const AnsiString& name) const;
    // Raises "Index '%s' not found".
    TIndexDef* Find(const AnsiString& name) const;
    // The first non-expression index whose leading fields are `fields` (ignoring case);
    // `caseInsensitive` requires ixCaseInsensitive. Null when none.
    TIndexDef* GetIndexForFields(const AnsiString& fields, bool caseInsensitive) const;
    // As GetIndexForFields, raising "No index for fields '%s'" when none.
    TIndexDef* FindIndexForFields(const AnsiString& fields) const;

    bool GetUpdated() const { return FUpdated; }
    void SetUpdated(bool value) { FUpdated = value; }
    // Asks the owning dataset to refresh the definitions when they are not marked updated.
    void Update();

private:
    bool FUpdated = false;
};
