// The grid's columns and their titles.
#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/gui/DBGrids.h"
#include "platform/rtl/PropInfo.h"

// ---------------------------------------------------------------------------------------------
// TColumnTitle

void TColumnTitle::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TColumnTitle> d(table);
    d.String("Caption", &TColumnTitle::GetCaption, &TColumnTitle::SetCaption)
        .Stored(TPropInfo::TStoredFn(
            [](const TObject* o) { return static_cast<const TColumnTitle*>(o)->IsCaptionStored(); }));
}

// Copies the caption together with its flag, so a copied title that still follows its field goes
// on following the new column's field instead of freezing at the old text.
void TColumnTitle::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TColumnTitle*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    FCaption = other->FCaption;
    FCaptionSet = other->FCaptionSet;
    if (FColumn) FColumn->TitleChanged();
}

// Looks for a caption in this order: the one set explicitly, the field's display label, the
// column's field name when no field is found, and an empty string for a title without a column.
AnsiString TColumnTitle::GetCaption() const {
    if (FCaptionSet) return FCaption;
    if (FColumn) {
        if (TField* field = FColumn->GetField()) return field->GetDisplayLabel();
        return FColumn->GetFieldName();
    }
    return AnsiString();
}

void TColumnTitle::SetCaption(const AnsiString& value) {
    // The flag is part of the test because an unset title has an empty FCaption: setting "" on it
    // must still go through, and then shows a blank title in place of the field's label.
    if (FCaptionSet && value == FCaption) return;
    FCaption = value;
    FCaptionSet = true;
    if (FColumn) FColumn->TitleChanged();
}

void TColumnTitle::RestoreDefaults() {
    FCaption.clear();
    FCaptionSet = false;
    if (FColumn) FColumn->TitleChanged();
}

// ---------------------------------------------------------------------------------------------
// TColumn

TColumn::TColumn(TCollection* collection) : TCollectionItem(nullptr), FTitle(std::make_unique<TColumnTitle>(this)) {
    // Joins the collection only once its title exists, so the grid never sees a half-made column.
    if (collection) SetCollection(collection);
}

TColumn::~TColumn() = default;

void TColumn::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TColumn> d(table);
    d.String("FieldName", &TColumn::GetFieldName, &TColumn::SetFieldName);
    d.Bool("ReadOnly", &TColumn::GetReadOnly, &TColumn::SetReadOnly).Default(false);
    d.Object("Title", &TColumn::GetTitle, &TColumn::SetTitle);
    d.Bool("Visible", &TColumn::GetVisible, &TColumn::SetVisible).Default(true);
    d.Integer("Width", &TColumn::GetWidth, &TColumn::SetWidth).Stored(TPropInfo::TStoredFn([](const TObject* o) {
        return static_cast<const TColumn*>(o)->IsWidthStored();
    }));
}

// Writes the members directly rather than through the setters, so the plain values cause a single
// Changed call at the end. The title is copied by value into this column's own title object, which
// keeps its link to this column.
void TColumn::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TColumn*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    FFieldName = other->FFieldName;
    FTitle->Assign(other->FTitle.get());
    FWidth = other->FWidth;
    FReadOnly = other->FReadOnly;
    FVisible = other->FVisible;
    Changed(false);
}

AnsiString TColumn::GetDisplayName() const {
    return FFieldName.empty() ? TCollectionItem::GetDisplayName() : FFieldName;
}

TCustomDBGrid* TColumn::GetGrid() const {
    auto* columns = dynamic_cast<TDBGridColumns*>(GetCollection());
    return columns ? columns->GetGrid() : nullptr;
}

void TColumn::SetFieldName(const AnsiString& value) {
    if (value == FFieldName) return;
    FFieldName = value;
    Changed(false);
}

// Looks the field up by name on each call and stores no pointer, so a column cannot hold on to a
// field of a dataset that has closed. Callers must expect null: no grid, no active dataset or an
// empty name all give it.
TField* TColumn::GetField() const {
    TCustomDBGrid* grid = GetGrid();
    TDataSet* dataset = grid ? grid->ActiveDataSet() : nullptr;
    if (!dataset || FFieldName.empty()) return nullptr;
    return dataset->FindField(FFieldName);
}

// A stored width of 0 means "no width of its own": the grid then works one out from the field and
// the title, or 64 is used without a grid.
int32_t TColumn::GetWidth() const {
    if (FWidth > 0) return FWidth;
    TCustomDBGrid* grid = GetGrid();
    return grid ? grid->DefaultColumnWidth(this) : 64;
}

void TColumn::SetWidth(int32_t value) {
    // Negative values become 0, which returns the column to its default width; SetWidth(-5) stores
    // 0 and GetWidth then asks the grid.
    value = std::max(0, value);
    if (value == FWidth) return;
    FWidth = value;
    Changed(false);
}

void TColumn::SetReadOnly(bool value) {
    if (value == FReadOnly) return;
    FReadOnly = value;
    Changed(false);
}

void TColumn::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    Changed(false);
}

bool TColumn::GetCanModify() const {
    TCustomDBGrid* grid = GetGrid();
    if (!grid || FReadOnly || grid->GetReadOnly() || !grid->GetOptions().Contains(dgEditing)) return false;
    TField* field = GetField();
    return field && field->GetCanModify() && !field->GetIsBlob();
}

// ---------------------------------------------------------------------------------------------
// TDBGridColumns

TDBGridColumns::TDBGridColumns(TCustomDBGrid* grid) : TCollection(TColumn::StaticClass()), FGrid(grid) {
    SetPropName("Columns");
}

TPersistent* TDBGridColumns::GetOwner() const { return FGrid; }

TColumn* TDBGridColumns::Add() {
    // The first column added by hand replaces the generated ones. The state changes within the
    // update, so by the time the grid hears of it the list counts as customized and is not
    // regenerated.
    if (FState == TDBGridColumnsState::csDefault) {
        BeginUpdate();
        Clear();
        FState = TDBGridColumnsState::csCustomized;
        EndUpdate();
    }
    return static_cast<TColumn*>(TCollection::Add());
}

void TDBGridColumns::SetState(TDBGridColumnsState value) {
    if (value == FState) return;
    FState = value;
    if (value == TDBGridColumnsState::csDefault) RestoreDefaults();
}

void TDBGridColumns::RestoreDefaults() {
    // Must come before the rebuild, which returns at once unless the state is csDefault.
    FState = TDBGridColumnsState::csDefault;
    if (FGrid) FGrid->RebuildDefaultColumns();
}

void TDBGridColumns::Update(TCollectionItem* item) {
    (void)item;
    if (FGrid) FGrid->ColumnsChanged();
}
