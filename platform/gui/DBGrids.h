// The data-aware grid: TDBGrid shows the records of a data source's dataset in rows and the
// fields named by its columns in cells, follows the dataset's current record, and edits a cell in
// place, writing the text to the field and posting through the dataset.
//
// Rows: the grid asks its data link for as many record buffers as rows fit, so it only ever reads
// the records in view; row r is the link's record r, the current record the link's active one.
// Columns: when none were added the grid shows every visible field of the open dataset (default
// columns, rebuilt whenever the dataset's fields change); adding a column makes the set the
// caller's own. A column's width is its field's DisplayWidth in average characters, at least its
// title's width, unless set.
//
// Layout of the client area (left to right, top to bottom):
//   | part              | size                                  | shown when                  |
//   |-------------------|---------------------------------------|-----------------------------|
//   | indicator column  | 11 pixels, marks the current record   | dgIndicator                 |
//   | title row         | one row height, the column titles     | dgTitles                    |
//   | data cells        | one row per record in view            | always                      |
//   | vertical bar      | kScrollBarSize, at the right          | always                      |
//   | horizontal bar    | kScrollBarSize, at the bottom         | columns overflow the width  |
//
// Ownership: the grid owns its columns, its data link and its in-place editor (a child it owns as
// a component); it does not own its data source.
#pragma once

#include <functional>
#include <memory>

#include "platform/data/DataSource.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/Set.h"

class TColumn;
class TCustomDBGrid;
class TDBGridColumns;
class TGridDataLink;
class TInplaceEdit;

class TColumnTitle : public TPersistent {
    KELBOR_CLASS(TColumnTitle, TPersistent)
public:
    explicit TColumnTitle(TColumn* column) : FColumn(column) {}
    static void DeclareProperties(TPropTableBuilder& table);
    void Assign(TPersistent* source) override;

    // The field's display label (the field name) until a caption is set.
    AnsiString GetCaption() const;
    void SetCaption(const AnsiString& value);
    bool IsCaptionStored() const { return FCaptionSet; }
    void RestoreDefaults();
    TColumn* GetColumn() const { return FColumn; }

private:
    TColumn* FColumn;
    AnsiString FCaption;
    bool FCaptionSet = false;
};

class TColumn : public TCollectionItem {
    KELBOR_CLASS(TColumn, TCollectionItem)
public:
    explicit TColumn(TCollection* collection);
    ~TColumn() override;
    static void DeclareProperties(TPropTableBuilder& table);
    void Assign(TPersistent* source) override;
    AnsiString GetDisplayName() const override;

    const AnsiString& GetFieldName() const { return FFieldName; }
    void SetFieldName(const AnsiString& value);
    // The field of that name in the grid's open dataset, else null.
    TField* GetField() const;
    TColumnTitle* GetTitle() const { return FTitle.get(); }
    void SetTitle(TColumnTitle* value) { FTitle->Assign(value); }
    // Pixels; the field's display width until set.
    int32_t GetWidth() const;
    void SetWidth(int32_t value);
    bool IsWidthStored() const { return FWidth > 0; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value);
    TCustomDBGrid* GetGrid() const;
    // Whether the column's cells may be edited: an editable grid, a writable column and field.
    bool GetCanModify() const;

    // The title changed.
    void TitleChanged() { Changed(false); }

private:
    AnsiString FFieldName;
    std::unique_ptr<TColumnTitle> FTitle;
    int32_t FWidth = 0;
    bool FReadOnly = false;
    bool FVisible = true;
};

// Default: built by the grid from the dataset's fields; customized: the caller's own.
// Scoped, so that code using grids may have a csDefault of its own (the edits' caret style has one).
enum class TDBGridColumnsState { csDefault, csCustomized };

class TDBGridColumns : public TCollection {
    KELBOR_CLASS(TDBGridColumns, TCollection)
public:
    explicit TDBGridColumns(TCustomDBGrid* grid);
    // Adding a column replaces the default columns by the caller's own set.
    TColumn* Add();
    TColumn* GetItem(int index) const { return static_cast<TColumn*>(TCollection::GetItem(index)); }
    TColumn* operator[](int index) const { return GetItem(index); }
    TDBGridColumnsState GetState() const { return FState; }
    // Customized to default drops the columns and builds them from the fields again.
    void SetState(TDBGridColumnsState value);
    void RestoreDefaults();
    TCustomDBGrid* GetGrid() const { return FGrid; }
    TPersistent* GetOwner() const override;

protected:
    void Update(TCollectionItem* item) override;

private:
    friend class TCustomDBGrid;
    TCustomDBGrid* FGrid;
    TDBGridColumnsState FState = TDBGridColumnsState::csDefault;
};

enum TDBGridOption {
    dgEditing,
    dgTitles,
    dgIndicator,
    dgColLines,
    dgRowLines,
    dgTabs,
    dgRowSelect,
    dgAlwaysShowSelection
};
using TDBGridOptions = TSet<TDBGridOption>;

using TDBGridClickEvent = std::function<void(TColumn* Column)>;

class TCustomDBGrid : public TCustomControl {
    KELBOR_CLASS(TCustomDBGrid, TCustomControl)
public:
    explicit TCustomDBGrid(TComponent* AOwner);
    ~TCustomDBGrid() override;
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;
    void Notification(TComponent* component, TOperation operation) override;

    TDataSource* GetDataSource() const;
    void SetDataSource(TDataSource* value);
    TDBGridColumns* GetColumns() const { return FColumns.get(); }
    void SetColumns(TDBGridColumns* value) { FColumns->Assign(value); }
    // The field shown in column `index` (null when the column has none or is out of range).
    TField* GetFields(int index) const;
    int GetFieldCount() const { return FColumns->GetCount(); }
    TDBGridOptions GetOptions() const { return FOptions; }
    void SetOptions(TDBGridOptions value);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    TColor GetFixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor value);

    // The column holding the cell cursor (an index into Columns) and its field.
    int GetSelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int value);
    TField* GetSelectedField() const { return GetFields(FSelectedIndex); }
    // Whether the in-place editor is showing; showing it needs an editable cell.
    bool GetEditorMode() const;
    void SetEditorMode(bool value);
    TEdit* GetInplaceEditor() const;

    // Geometry, in client coordinates: the rows of records that fit, a record row's height and
    // the rectangle of the cell of column `column` in record row `row` (empty when out of view).
    int GetVisibleRowCount() const;
    int32_t GetRowHeight() const;
    TRect CellRect(int column, int row) const;
    // The text shown in that cell: the field's display text in that row's record.
    AnsiString CellText(int column, int row) const;
    // The row of the current record.
    int GetCurrentRow() const;

    void SetOnCellClick(TDBGridClickEvent value) { FOnCellClick = std::move(value); }
    void SetOnColEnter(TNotifyEvent value) { FOnColEnter = std::move(value); }

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Paint() override;
    void Resize() override;
    void FontChanged() override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) override;
    virtual void CellClick(TColumn* column);

private:
    friend class TGridDataLink;
    friend class TDBGridColumns;
    friend class TInplaceEdit;
    friend class TColumn;

    // Data link notifications.
    void LinkActive();
    void DataChanged();
    void RecordChanged(TField* field);
    void EditingChanged();
    void UpdateData();
    void LayoutChanged();
    // A column was added, removed or changed.
    void ColumnsChanged();

    // Layout.
    void RebuildDefaultColumns();
    void UpdateRowCount();
    int32_t IndicatorWidth() const;
    int32_t TitleHeight() const;
    TRect DataArea() const;
    TRect VertBarRect() const;
    TRect HorzBarRect() const;
    bool HorzBarNeeded() const;
    int32_t ColumnsWidth() const;
    int MaxLeftColumn() const;
    int FirstVisibleColumn() const;
    bool ColumnShown(int index) const;
    // The column index and record row under a client point; false outside the data cells
    // (`row` is -1 on the title row).
    bool CellAt(TPoint p, int& column, int& row) const;
    void MakeColumnVisible(int index);
    int32_t DefaultColumnWidth(const TColumn* column) const;
    // Text metrics of the grid's font: the average character width and the row height.
    void MeasureFont();

    // Painting.
    void PaintTitles(TCanvas* c, const TRect& area);
    void PaintRow(TCanvas* c, const TRect& area, int row, bool current);
    void PaintIndicator(TCanvas* c, const TRect& r, bool current);
    void VertBarGeometry(int32_t& position, int32_t& page, int32_t& range) const;

    // Moving and editing.
    TDataSet* ActiveDataSet() const;
    void MoveBy(int distance);
    void MoveColumn(int step);
    // Hands a key the grid does not use to the editor showing (the key was meant for it).
    void ForwardToEditor(UINT msg, uint16_t& key);
    void ScrollByBar(uint16_t code, int32_t thumb);
    void ShowEditor(const AnsiString* initial);
    void HideEditor();
    void PlaceEditor();
    void EditorChanged();
    // Writes the editor's text to its field; false when the field refused it.
    void WriteEditorText();
    void PostEdit();
    void CancelEdit();

    std::unique_ptr<TDBGridColumns> FColumns;
    std::unique_ptr<TDataLink> FDataLink;  // a TGridDataLink
    TEdit* FEditor = nullptr;              // a TInplaceEdit
    TDBGridOptions FOptions;
    bool FReadOnly = false;
    TColor FFixedColor = clBtnFace;
    int FSelectedIndex = 0;
    int FLeftColumn = 0;  // first column scrolled into view
    bool FEditorShowing = false;
    bool FEditorModified = false;
    bool FUpdatingEditor = false;
    bool FTrackingThumb = false;
    int32_t FThumbGrab = 0;
    bool FLayingOut = false;
    bool FStartingEdit = false;
    int FPressedColumn = -1;  // the data cell a left button press began on
    int FPressedRow = -1;
    int32_t FCharWidth = 7;
    int32_t FRowHeight = 18;
    std::unique_ptr<TBitmap> FMeasure;  // a canvas with the grid's font, for measuring titles
    TDBGridClickEvent FOnCellClick;
    TNotifyEvent FOnColEnter;
};

class TDBGrid : public TCustomDBGrid {
    KELBOR_CLASS(TDBGrid, TCustomDBGrid)
public:
    explicit TDBGrid(TComponent* AOwner) : TCustomDBGrid(AOwner) {}
};
