// The data-aware grid: its data link, layout, navigation and in-place editing. Painting is in
// DBGridPaint.cpp, the columns in DBGridColumns.cpp.
#include "platform/gui/DBGrids.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/gui/ScrollBars.h"
#include "platform/rtl/PropInfo.h"

// Tells the grid what happens to the dataset; its buffer count is the number of rows in view.
class TGridDataLink : public TDataLink {
public:
    explicit TGridDataLink(TCustomDBGrid* grid) : FGrid(grid) {}

protected:
    void ActiveChanged() override { FGrid->LinkActive(); }
    void DataSetChanged() override { FGrid->DataChanged(); }
    void DataSetScrolled(int distance) override {
        (void)distance;
        // The distance is not used to shift what is on screen: a scroll is handled like any other
        // data change, which also closes the editor when the dataset is browsing.
        FGrid->DataChanged();
    }
    void LayoutChanged() override { FGrid->LayoutChanged(); }
    void RecordChanged(TField* field) override { FGrid->RecordChanged(field); }
    void EditingChanged() override { FGrid->EditingChanged(); }
    void UpdateData() override { FGrid->UpdateData(); }

private:
    TCustomDBGrid* FGrid;
};

// The editor shown over the selected cell. It leaves the keys that move between cells and
// records, and the ones that end or cancel an edit, to the grid.
class TInplaceEdit : public TEdit {
public:
    TInplaceEdit(TCustomDBGrid* grid) : TEdit(grid), FGrid(grid) {
        SetVisible(false);
        // Changes made by the grid's own code arrive here as well as typing; EditorChanged tells
        // them apart by FUpdatingEditor.
        SetOnChange([this](TObject*) { FGrid->EditorChanged(); });
    }
    void WndProc(TMessage& Message) override {
        if (Message.Msg == WM_GETDLGCODE) {
            // Asking for all keys keeps a dialog from taking Enter and Esc, which here post and
            // cancel. Tab is claimed only with dgTabs; otherwise it can move the focus on to the
            // next control.
            Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS |
                             (FGrid->GetOptions().Contains(dgTabs) ? DLGC_WANTTAB : 0);
            return;
        }
        TEdit::WndProc(Message);
    }

protected:
    void CreateParams(TCreateParams& Params) override {
        TEdit::CreateParams(Params);
        // The editor covers exactly the cell's rectangle, so a sunken edge would take room from
        // the text.
        Params.ExStyle &= ~WS_EX_CLIENTEDGE;
    }
    void KeyDown(uint16_t& Key, TShiftState Shift) override {
        switch (Key) {
            case VK_RETURN:
            case VK_ESCAPE:
            case VK_UP:
            case VK_DOWN:
            case VK_PRIOR:
            case VK_NEXT:
            case VK_TAB:
            case VK_F2:
                FGrid->KeyDown(Key, Shift);
                // Marks the key as handled even when the grid left it alone, so the edit control
                // does not act on it too.
                Key = 0;
                return;
            default: TEdit::KeyDown(Key, Shift);
        }
    }
    void KeyPress(char& Key) override {
        // Enter, Esc and Tab were handled as keys; their characters add nothing.
        if (Key == '\r' || Key == '\x1b' || Key == '\t') return;
        TEdit::KeyPress(Key);
    }

private:
    TCustomDBGrid* FGrid;
};

namespace {

// Points the link at another of its rows, and back at the current record when it ends.
class TActiveRecordGuard {
public:
    // Saves the row on construction and restores it on destruction, so the link returns to the
    // current record even if reading a field throws. It keeps a reference: the link must outlive
    // the guard.
    explicit TActiveRecordGuard(TDataLink& link) : FLink(link), FSaved(link.GetActiveRecord()) {}
    ~TActiveRecordGuard() { FLink.SetActiveRecord(FSaved); }
    TActiveRecordGuard(const TActiveRecordGuard&) = delete;
    TActiveRecordGuard& operator=(const TActiveRecordGuard&) = delete;

private:
    TDataLink& FLink;
    int FSaved;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and properties

TCustomDBGrid::TCustomDBGrid(TComponent* AOwner)
    : TCustomControl(AOwner),
      FColumns(std::make_unique<TDBGridColumns>(this)),
      FDataLink(std::make_unique<TGridDataLink>(this)),
      FOptions{dgEditing, dgTitles, dgIndicator, dgColLines, dgRowLines, dgTabs} {
    FWidth = 320;
    FHeight = 120;
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    FControlStyle = TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks};
    // Sets the character width and row height that the layout code below multiplies and divides
    // by, so it must run before anything asks for a rectangle or row count.
    MeasureFont();
}

TCustomDBGrid::~TCustomDBGrid() {
    // From here on the notification handlers that test IsDestroying() return without touching
    // columns or editor.
    Destroying();
    // The link goes first, so no dataset event reaches a half-destroyed grid.
    FDataLink.reset();
    // The collection is destroyed after this body has run; without a grid pointer its Update calls
    // nothing.
    FColumns->FGrid = nullptr;
}

void TCustomDBGrid::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TCustomDBGrid> d(table);
    d.Object("Columns", &TCustomDBGrid::GetColumns, &TCustomDBGrid::SetColumns)
        .Stored(TPropInfo::TStoredFn([](const TObject* o) {
            // Generated columns are not stored, since they are rebuilt from the dataset's fields;
            // only a customized list has to be saved.
            return static_cast<const TCustomDBGrid*>(o)->GetColumns()->GetState() == TDBGridColumnsState::csCustomized;
        }));
    d.Object("DataSource", &TCustomDBGrid::GetDataSource, &TCustomDBGrid::SetDataSource);
    d.Integer("FixedColor", &TCustomDBGrid::GetFixedColor, &TCustomDBGrid::SetFixedColor).Default(clBtnFace);
    d.Set("Options", &TCustomDBGrid::GetOptions, &TCustomDBGrid::SetOptions,
          {"dgEditing", "dgTitles", "dgIndicator", "dgColLines", "dgRowLines", "dgTabs", "dgRowSelect",
           "dgAlwaysShowSelection"});
    d.Bool("ReadOnly", &TCustomDBGrid::GetReadOnly, &TCustomDBGrid::SetReadOnly).Default(false);
}

void TCustomDBGrid::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomDBGrid::CreateWnd() {
    TCustomControl::CreateWnd();
    // The edge now takes its share of the client area, which may leave room for fewer rows.
    UpdateRowCount();
}

TDataSource* TCustomDBGrid::GetDataSource() const { return FDataLink ? FDataLink->GetDataSource() : nullptr; }

void TCustomDBGrid::SetDataSource(TDataSource* value) {
    if (value == GetDataSource()) return;
    // Moves the free notification from the old source to the new one, so that Notification is told
    // when the source is destroyed and can drop it from the link. The old source must be released
    // before the link is changed, because GetDataSource reads it from the link.
    if (TDataSource* old = GetDataSource()) old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(value);
    if (value) value->FreeNotification(this);
    LinkActive();
}

void TCustomDBGrid::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    // The link is already gone when notifications arrive late in the destructor, hence the test
    // for null.
    if (operation != opRemove || !FDataLink) return;
    if (component == GetDataSource()) {
        FDataLink->SetDataSource(nullptr);
        LinkActive();
    }
    // The editor is a component owned by the grid and may be removed by itself. Clearing both
    // members lets ShowEditor create a fresh one later.
    if (component == FEditor) {
        FEditor = nullptr;
        FEditorShowing = false;
    }
}

// Gives null unless the link is active. The methods below rely on this one test to mean that there
// are no records to show, move through or edit.
TDataSet* TCustomDBGrid::ActiveDataSet() const {
    if (!FDataLink || !FDataLink->GetActive()) return nullptr;
    return FDataLink->GetDataSet();
}

TField* TCustomDBGrid::GetFields(int index) const {
    if (index < 0 || index >= FColumns->GetCount()) return nullptr;
    return FColumns->GetItem(index)->GetField();
}

void TCustomDBGrid::SetOptions(TDBGridOptions value) {
    if (value == FOptions) return;
    FOptions = value;
    if (!FOptions.Contains(dgEditing)) HideEditor();
    // Titles take a row's height, and the indicator and column lines can bring in the horizontal
    // bar, so a change of options can change how many rows fit.
    UpdateRowCount();
    Invalidate();
}

void TCustomDBGrid::SetReadOnly(bool value) {
    if (value == FReadOnly) return;
    FReadOnly = value;
    if (value) HideEditor();
    Invalidate();
}

void TCustomDBGrid::SetFixedColor(TColor value) {
    FFixedColor = value;
    Invalidate();
}

TEdit* TCustomDBGrid::GetInplaceEditor() const { return FEditor; }

// ---------------------------------------------------------------------------------------------
// Data link notifications

void TCustomDBGrid::LinkActive() {
    if (IsDestroying()) return;
    if (!ActiveDataSet()) {
        // Drops the typed text first; otherwise HideEditor would try to write it to a field of a
        // dataset that is no longer active.
        FEditorModified = false;
        HideEditor();
    }
    // Columns come before the row count, because their total width decides whether the horizontal
    // bar takes height from the rows.
    RebuildDefaultColumns();
    UpdateRowCount();
    Invalidate();
}

void TCustomDBGrid::LayoutChanged() {
    if (IsDestroying()) return;
    RebuildDefaultColumns();
    UpdateRowCount();
    Invalidate();
}

void TCustomDBGrid::DataChanged() {
    if (IsDestroying()) return;
    // Starting an edit can itself report a data change. FStartingEdit keeps that report from
    // closing the editor whose first keystroke began the edit.
    if (FEditorShowing && !FStartingEdit) {
        TDataSet* dataset = ActiveDataSet();
        // The editor belongs to one cell of one record: a move or a change seen while browsing
        // ends it; during an edit it shows the field's value unless the user changed it.
        if (!dataset || !IsEditMode(dataset->GetState())) {
            // By now the dataset may stand on another record, so the text is discarded rather than
            // written by HideEditor.
            FEditorModified = false;
            HideEditor();
        } else if (!FEditorModified)
            RecordChanged(nullptr);
    }
    Invalidate();
}

// A null field stands for all fields. The editor is reloaded only if it shows the changed field
// and holds no typing of the user's; FUpdatingEditor keeps the reload from being taken for typing.
void TCustomDBGrid::RecordChanged(TField* field) {
    if (IsDestroying()) return;
    if (FEditorShowing && !FEditorModified && FEditor) {
        TField* selected = GetSelectedField();
        if (selected && (!field || field == selected)) {
            FUpdatingEditor = true;
            FEditor->SetText(selected->GetText());
            FEditor->SelectAll();
            FUpdatingEditor = false;
        }
    }
    Invalidate();
}

void TCustomDBGrid::EditingChanged() {
    if (IsDestroying()) return;
    Invalidate();
}

void TCustomDBGrid::UpdateData() {
    // Called through the link when pending input is wanted, as before a post. Without typed text
    // the field is left untouched.
    if (FEditorModified) WriteEditorText();
}

void TCustomDBGrid::ColumnsChanged() {
    if (IsDestroying()) return;
    // Keeps both indexes within the list after columns are removed: with index 4 and three columns
    // left, it becomes 2. The inner max makes both 0 for an empty list and keeps the upper bound
    // of clamp from falling below the lower one.
    FSelectedIndex = std::clamp(FSelectedIndex, 0, std::max(0, FColumns->GetCount() - 1));
    FLeftColumn = std::clamp(FLeftColumn, 0, std::max(0, FColumns->GetCount() - 1));
    // The columns' width decides whether the horizontal bar takes a row's room.
    UpdateRowCount();
    if (FEditorShowing) PlaceEditor();
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Layout

void TCustomDBGrid::RebuildDefaultColumns() {
    // Customized columns belong to the user or the form and are left as they are when the dataset
    // changes.
    if (FColumns->GetState() != TDBGridColumnsState::csDefault) return;
    // Groups the clearing and adding into one update. The catch block must close it as well, or
    // the collection would go on holding back its notifications.
    FColumns->BeginUpdate();
    try {
        FColumns->Clear();
        if (TDataSet* dataset = ActiveDataSet()) {
            const TFields& fields = dataset->GetFields();
            for (int i = 0; i < fields.GetCount(); ++i) {
                TField* field = fields.GetField(i);
                if (!field->GetVisible()) continue;
                // Calls the base class's Add on purpose: the grid's own Add would, in the default
                // state, clear the list and mark it customized with the first field.
                auto* column = static_cast<TColumn*>(FColumns->TCollection::Add());
                column->SetFieldName(field->GetFieldName());
            }
        }
    } catch (...) {
        FColumns->EndUpdate();
        throw;
    }
    FColumns->EndUpdate();
}

void TCustomDBGrid::MeasureFont() {
    // A one-pixel bitmap supplies a canvas to measure on, so sizes are known before the grid has a
    // window.
    if (!FMeasure) FMeasure = std::make_unique<TBitmap>(1, 1);
    TCanvas* c = FMeasure->GetCanvas();
    c->GetFont()->Assign(*FFont);
    TTextMetric tm{};
    c->GetTextMetrics(tm);
    FCharWidth = std::max<int32_t>(1, tm.tmAveCharWidth);
    // The four extra pixels leave room around the text, which is drawn two pixels below the cell's
    // top: a text height of 13 gives rows of 17. The lower bound of 1 keeps the height positive,
    // as other methods divide by it.
    FRowHeight = std::max<int32_t>(1, c->TextHeight("Wg")) + 4;
}

void TCustomDBGrid::FontChanged() {
    TCustomControl::FontChanged();
    MeasureFont();
    UpdateRowCount();
    if (FEditorShowing) PlaceEditor();
}

void TCustomDBGrid::Resize() {
    TCustomControl::Resize();
    UpdateRowCount();
    if (FEditorShowing) PlaceEditor();
}

int32_t TCustomDBGrid::GetRowHeight() const { return FRowHeight; }

// Takes the field's display width in average characters plus 4 pixels, or the title's measured
// width plus 4 if that is larger. Without a field it assumes 10 characters: at 6 pixels each, 10 *
// 6 + 4 = 64.
int32_t TCustomDBGrid::DefaultColumnWidth(const TColumn* column) const {
    TField* field = column->GetField();
    int32_t width = (field ? field->GetDisplayWidth() : 10) * FCharWidth + 4;
    if (FOptions.Contains(dgTitles))
        width = std::max(width, FMeasure->GetCanvas()->TextWidth(column->GetTitle()->GetCaption()) + 4);
    return width;
}

int32_t TCustomDBGrid::IndicatorWidth() const { return FOptions.Contains(dgIndicator) ? 11 : 0; }

int32_t TCustomDBGrid::TitleHeight() const { return FOptions.Contains(dgTitles) ? FRowHeight : 0; }

bool TCustomDBGrid::ColumnShown(int index) const {
    return index >= 0 && index < FColumns->GetCount() && FColumns->GetItem(index)->GetVisible();
}

int32_t TCustomDBGrid::ColumnsWidth() const {
    int32_t total = 0;
    const int32_t line = FOptions.Contains(dgColLines) ? 1 : 0;
    for (int i = 0; i < FColumns->GetCount(); ++i)
        if (ColumnShown(i)) total += FColumns->GetItem(i)->GetWidth() + line;
    return total;
}

// Works from the client rectangle and not from DataArea, which calls this method and would recurse
// without end. The vertical bar's width is subtracted unconditionally because its room is reserved
// whether or not there is anything to scroll.
bool TCustomDBGrid::HorzBarNeeded() const {
    TRect client = GetClientRect();
    return ColumnsWidth() > client.Width() - kScrollBarSize - IndicatorWidth();
}

TRect TCustomDBGrid::DataArea() const {
    TRect r = GetClientRect();
    // The max here and below keeps the rectangle from turning inside out when the grid is smaller
    // than a scroll bar.
    r.Right = std::max(r.Left, r.Right - kScrollBarSize);
    if (HorzBarNeeded()) r.Bottom = std::max(r.Top, r.Bottom - kScrollBarSize);
    return r;
}

TRect TCustomDBGrid::VertBarRect() const {
    TRect client = GetClientRect();
    TRect area = DataArea();
    return TRect{area.Right, client.Top, client.Right, area.Bottom};
}

TRect TCustomDBGrid::HorzBarRect() const {
    if (!HorzBarNeeded()) return TRect{};
    TRect client = GetClientRect();
    TRect area = DataArea();
    return TRect{client.Left, area.Bottom, area.Right, client.Bottom};
}

int TCustomDBGrid::GetVisibleRowCount() const {
    TRect area = DataArea();
    // Counts whole rows only: a height of 116 with titles and rows of 17 leaves 99, so 5 rows. The
    // minimum of 1 keeps a buffer for the current record even in a tiny grid.
    return std::max(1, (area.Height() - TitleHeight()) / FRowHeight);
}

void TCustomDBGrid::UpdateRowCount() {
    // The flag stops a nested call, should changing the buffer count lead back here through the
    // link's notifications. It is reset on failure too, or the row count would stay frozen
    // afterwards.
    if (FLayingOut || !FDataLink) return;
    FLayingOut = true;
    try {
        FDataLink->SetBufferCount(GetVisibleRowCount());
    } catch (...) {
        FLayingOut = false;
        throw;
    }
    FLayingOut = false;
}

int TCustomDBGrid::FirstVisibleColumn() const {
    for (int i = 0; i < FColumns->GetCount(); ++i)
        if (ColumnShown(i)) return i;
    return -1;
}

// Finds how far the grid may scroll by fitting columns from the right. With three columns of 100,
// no lines and room for 250, the last two fit and the third would need 300, so the answer is 1.
int TCustomDBGrid::MaxLeftColumn() const {
    TRect area = DataArea();
    const int32_t room = area.Width() - IndicatorWidth();
    const int32_t line = FOptions.Contains(dgColLines) ? 1 : 0;
    int32_t used = 0;
    int left = FColumns->GetCount();
    for (int i = FColumns->GetCount() - 1; i >= 0; --i) {
        if (!ColumnShown(i)) continue;
        used += FColumns->GetItem(i)->GetWidth() + line;
        // The second test accepts the last shown column even if it is wider than the room, so it
        // can still be scrolled to.
        if (used > room && left < FColumns->GetCount()) break;
        left = i;
    }
    return std::min(left, std::max(0, FColumns->GetCount() - 1));
}

// Gives the cell without its grid lines, or an empty rectangle if it is hidden, scrolled off or
// out of range. With an indicator of 11, column lines and a first column of 50, the second starts
// at 11 + 50 + 1 = 62. The right side is not cut at the area's edge, so a partly visible column
// keeps its full width.
TRect TCustomDBGrid::CellRect(int column, int row) const {
    if (!ColumnShown(column) || column < FLeftColumn || row < 0 || row >= GetVisibleRowCount()) return TRect{};
    TRect area = DataArea();
    const int32_t line = FOptions.Contains(dgColLines) ? 1 : 0;
    int32_t x = area.Left + IndicatorWidth();
    for (int i = FLeftColumn; i < column; ++i)
        if (ColumnShown(i)) x += FColumns->GetItem(i)->GetWidth() + line;
    if (x >= area.Right) return TRect{};
    const int32_t y = area.Top + TitleHeight() + row * FRowHeight;
    return TRect{x, y, x + FColumns->GetItem(column)->GetWidth(),
                 y + FRowHeight - (FOptions.Contains(dgRowLines) ? 1 : 0)};
}

AnsiString TCustomDBGrid::CellText(int column, int row) const {
    TDataSet* dataset = ActiveDataSet();
    if (!dataset || dataset->IsEmpty() || row < 0 || row >= FDataLink->GetRecordCount()) return AnsiString();
    TField* field = GetFields(column);
    if (!field) return AnsiString();
    // Fields read from the link's active record, so the link is pointed at the wanted row for the
    // read. The guard must be made before the switch, or it would save the wrong row.
    TActiveRecordGuard guard(*FDataLink);
    FDataLink->SetActiveRecord(row);
    return field->GetDisplayText();
}

int TCustomDBGrid::GetCurrentRow() const { return ActiveDataSet() ? FDataLink->GetActiveRecord() : -1; }

// The result tells only whether a column was hit, and row is set independently. A title gives true
// with row -1; the indicator or the space right of the columns gives false with a valid row.
// MouseDown relies on this to select a record without changing the column.
bool TCustomDBGrid::CellAt(TPoint p, int& column, int& row) const {
    column = -1;
    row = -1;
    TRect area = DataArea();
    if (!PtInRect(area, p)) return false;
    const int32_t top = area.Top + TitleHeight();
    if (p.Y >= top) {
        row = (p.Y - top) / FRowHeight;
        if (row >= GetVisibleRowCount()) row = -1;
    }
    const int32_t line = FOptions.Contains(dgColLines) ? 1 : 0;
    int32_t x = area.Left + IndicatorWidth();
    if (p.X < x) return false;
    for (int i = FLeftColumn; i < FColumns->GetCount(); ++i) {
        if (!ColumnShown(i)) continue;
        // The line to the right of a column counts as part of it, so clicks between two cells are
        // not lost.
        const int32_t right = x + FColumns->GetItem(i)->GetWidth() + line;
        if (p.X < right) {
            column = i;
            return true;
        }
        x = right;
    }
    return false;
}

void TCustomDBGrid::MakeColumnVisible(int index) {
    if (!ColumnShown(index)) return;
    if (index < FLeftColumn) {
        FLeftColumn = index;
        Invalidate();
        return;
    }
    TRect area = DataArea();
    const int32_t line = FOptions.Contains(dgColLines) ? 1 : 0;
    // Scrolls right one column at a time until the wanted column's right edge fits. Stopping at
    // the column itself ends the loop for one wider than the area, which then shows from its left
    // edge.
    while (FLeftColumn < index) {
        int32_t right = area.Left + IndicatorWidth();
        for (int i = FLeftColumn; i <= index; ++i)
            if (ColumnShown(i)) right += FColumns->GetItem(i)->GetWidth() + line;
        if (right <= area.Right) break;
        ++FLeftColumn;
        Invalidate();
    }
}

// ---------------------------------------------------------------------------------------------
// Moving

void TCustomDBGrid::SetSelectedIndex(int value) {
    if (value < 0 || value >= FColumns->GetCount()) return;
    if (value == FSelectedIndex) {
        MakeColumnVisible(value);
        return;
    }
    // Must come before the index changes, since pending text is written to the selected field. If
    // that write throws, the selection stays where it was.
    HideEditor();
    FSelectedIndex = value;
    MakeColumnVisible(value);
    Invalidate();
    if (FOnColEnter) FOnColEnter(this);
}

void TCustomDBGrid::MoveColumn(int step) {
    // Steps over hidden columns; if none is shown in that direction, the selection does not move.
    for (int i = FSelectedIndex + step; i >= 0 && i < FColumns->GetCount(); i += step) {
        if (ColumnShown(i)) {
            SetSelectedIndex(i);
            return;
        }
    }
}

void TCustomDBGrid::MoveBy(int distance) {
    TDataSet* dataset = ActiveDataSet();
    if (!dataset || distance == 0) return;
    // Writes pending text while the dataset is still on the record it was typed for; an exception
    // here also prevents the move.
    HideEditor();
    dataset->MoveBy(distance);
}

void TCustomDBGrid::VertBarGeometry(int32_t& position, int32_t& page, int32_t& range) const {
    position = 0;
    page = GetVisibleRowCount();
    range = 0;
    TDataSet* dataset = ActiveDataSet();
    if (!dataset || dataset->IsEmpty()) return;
    const int count = dataset->GetRecordCount();
    const int recNo = dataset->GetRecNo();
    if (count > 0 && recNo > 0) {
        // Positions run from 0 to count - 1: with 100 records, record 1 gives 0 and record 100
        // gives 99. The min below covers a record number larger than the count.
        range = count - 1;
        position = std::min(recNo - 1, range);
    } else {
        // Without record numbers the thumb tells only the ends apart from the middle.
        range = 4;
        position = dataset->GetBof() ? 0 : dataset->GetEof() ? 4 : 2;
    }
}

// The thumb value matters only for SB_THUMBTRACK; the line and page codes become relative moves
// that stop the editor through MoveBy.
void TCustomDBGrid::ScrollByBar(uint16_t code, int32_t thumb) {
    TDataSet* dataset = ActiveDataSet();
    if (!dataset) return;
    switch (code) {
        case SB_LINEUP: MoveBy(-1); break;
        case SB_LINEDOWN: MoveBy(1); break;
        case SB_PAGEUP: MoveBy(-GetVisibleRowCount()); break;
        case SB_PAGEDOWN: MoveBy(GetVisibleRowCount()); break;
        case SB_THUMBTRACK: {
            int32_t position, page, range;
            VertBarGeometry(position, page, range);
            HideEditor();
            if (dataset->GetRecNo() > 0 && dataset->GetRecordCount() > 0) {
                dataset->CheckBrowseMode();
                // Bar positions start at 0 and record numbers at 1, hence the addition. Without
                // record numbers only the two ends have an effect, and a thumb in the middle
                // leaves the record alone.
                dataset->SetRecNo(std::clamp(thumb, 0, range) + 1);
            } else if (thumb <= 0) {
                dataset->First();
            } else if (thumb >= range) {
                dataset->Last();
            }
            break;
        }
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Input

void TCustomDBGrid::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_GETDLGCODE:
            Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (FOptions.Contains(dgTabs) ? DLGC_WANTTAB : 0);
            return;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        // The highlight and the focus rectangle depend on the focus, so gaining or losing it needs
        // a repaint; the message still goes on to the base class.
        case CM_ENABLEDCHANGED: Invalidate(); break;
        default: break;
    }
    TCustomControl::WndProc(Message);
}

// Serves both keys sent to the grid and those handed over by the editor. Setting Key to 0 marks it
// as handled, while a plain return leaves it for others. A key already zeroed by the inherited
// handler is not processed again.
void TCustomDBGrid::KeyDown(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    TDataSet* dataset = ActiveDataSet();
    if (!dataset || Key == 0) return;
    const bool ctrl = Shift.Contains(ssCtrl);
    switch (Key) {
        case VK_UP: MoveBy(-1); break;
        case VK_DOWN: MoveBy(1); break;
        case VK_PRIOR: MoveBy(-GetVisibleRowCount()); break;
        case VK_NEXT: MoveBy(GetVisibleRowCount()); break;
        case VK_HOME:
            if (ctrl) {
                HideEditor();
                dataset->First();
            } else if (!FEditorShowing) {
                SetSelectedIndex(FirstVisibleColumn());
            } else {
                // With the editor open, Home, End, Left and Right move its caret instead of the
                // selected cell. The call also clears Key through the reference.
                return ForwardToEditor(WM_KEYDOWN, Key);
            }
            break;
        case VK_END:
            if (ctrl) {
                HideEditor();
                dataset->Last();
            } else if (!FEditorShowing) {
                for (int i = FColumns->GetCount() - 1; i >= 0; --i)
                    if (ColumnShown(i)) {
                        SetSelectedIndex(i);
                        break;
                    }
            } else {
                return ForwardToEditor(WM_KEYDOWN, Key);
            }
            break;
        case VK_LEFT:
            if (FEditorShowing) return ForwardToEditor(WM_KEYDOWN, Key);
            MoveColumn(-1);
            break;
        case VK_RIGHT:
            if (FEditorShowing) return ForwardToEditor(WM_KEYDOWN, Key);
            MoveColumn(1);
            break;
        case VK_TAB:
            if (!FOptions.Contains(dgTabs)) return;
            MoveColumn(Shift.Contains(ssShift) ? -1 : 1);
            break;
        case VK_RETURN:
            if (FEditorShowing)
                PostEdit();
            else
                ShowEditor(nullptr);
            break;
        case VK_F2:
            if (FEditorShowing)
                HideEditor();
            else
                ShowEditor(nullptr);
            break;
        case VK_ESCAPE:
            // With nothing to cancel, Esc is left unhandled so that it can still serve elsewhere.
            if (!FEditorShowing && !IsEditMode(dataset->GetState())) return;
            CancelEdit();
            break;
        default:
            if (FEditorShowing) ForwardToEditor(WM_KEYDOWN, Key);
            return;
    }
    Key = 0;
}

void TCustomDBGrid::ForwardToEditor(UINT msg, uint16_t& key) {
    if (FEditor && key != 0) FEditor->Perform(msg, key);
    // Cleared even when there is no editor, so the key counts as used in either case.
    key = 0;
}

void TCustomDBGrid::KeyPress(char& Key) {
    TCustomControl::KeyPress(Key);
    if (FEditorShowing) {
        // Keys typed before the editor took the focus still belong to it.
        uint16_t ch = static_cast<uint8_t>(Key);
        ForwardToEditor(WM_CHAR, ch);
        Key = 0;
        return;
    }
    // Control characters do not start an edit. The cast makes characters above 127 compare as 128
    // to 255; as a signed char they would be negative and be rejected here.
    if (static_cast<uint8_t>(Key) < 32) return;
    // Typing on a cell starts editing it with what was typed.
    const AnsiString typed(1, Key);
    // The character replaces the cell's text rather than adding to it. It is consumed below even
    // if the cell cannot be edited.
    ShowEditor(&typed);
    Key = 0;
}

void TCustomDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    FPressedColumn = -1;
    FPressedRow = -1;
    if (Button == mbLeft) {
        // Focus held by the editor counts as the grid's own, so a click does not pull it away
        // needlessly.
        if (CanFocus() && !Focused() && !(FEditor && FEditor->Focused())) SetFocus();
        const TPoint p{X, Y};
        int32_t position, page, range;
        if (PtInRect(VertBarRect(), p)) {
            VertBarGeometry(position, page, range);
            const uint16_t code = HitScrollBar(VertBarRect(), true, p, position, page, range);
            if (code == SB_THUMBTRACK) {
                FTrackingThumb = true;
                // Remembers how far the pointer is from the thumb's position, so the thumb does
                // not jump when dragging starts. If the pointer maps to 42 and the position is 40,
                // the offset is 2, and a later 52 means position 50.
                FThumbGrab = ScrollBarPositionAt(VertBarRect(), true, Y, page, range) - position;
            } else {
                ScrollByBar(code, 0);
            }
        } else if (HorzBarNeeded() && PtInRect(HorzBarRect(), p)) {
            const uint16_t code = HitScrollBar(HorzBarRect(), false, p, FLeftColumn, 1, MaxLeftColumn());
            // Line and page codes both scroll by one column. The selected cell does not change, so
            // an open editor has to be moved along with its column.
            if (code == SB_LINEUP || code == SB_PAGEUP) FLeftColumn = std::max(0, FLeftColumn - 1);
            if (code == SB_LINEDOWN || code == SB_PAGEDOWN) FLeftColumn = std::min(MaxLeftColumn(), FLeftColumn + 1);
            if (FEditorShowing) PlaceEditor();
            Invalidate();
        } else if (TDataSet* dataset = ActiveDataSet()) {
            int column, row;
            const bool onCell = CellAt(p, column, row);
            if (row >= 0 && row < FDataLink->GetRecordCount()) {
                // Decided before anything moves, because the steps below change both values it
                // compares.
                const bool sameCell = row == FDataLink->GetActiveRecord() && column == FSelectedIndex;
                // Turns the clicked row into a relative move: from active row 2, a click on row 5
                // moves by 3. If just the column differs the distance is 0 and MoveBy does
                // nothing.
                if (!sameCell) MoveBy(row - FDataLink->GetActiveRecord());
                if (onCell) {
                    SetSelectedIndex(column);
                    FPressedColumn = column;
                    // Read from the link again, since the record may have ended up in another row
                    // after the move.
                    FPressedRow = FDataLink->GetActiveRecord();
                    // A click on the cell already selected opens its editor.
                    if (sameCell && !FEditorShowing && !dataset->IsEmpty()) ShowEditor(nullptr);
                }
            }
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomDBGrid::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (FTrackingThumb) {
        int32_t position, page, range;
        VertBarGeometry(position, page, range);
        const int32_t at = ScrollBarPositionAt(VertBarRect(), true, Y, page, range) - FThumbGrab;
        // Skips mouse movements that do not reach a new position, so the dataset is not asked to
        // move for every pixel. ScrollByBar clamps the raw value itself.
        if (std::clamp(at, 0, range) != position) ScrollByBar(SB_THUMBTRACK, at);
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    const bool click = Button == mbLeft && FPressedColumn >= 0;
    // The pressed cell is copied and cleared before the inherited handler runs, so the test below
    // does not depend on what that handler changes. A click is reported only if the button is
    // released on the cell where it was pressed.
    const int pressedColumn = FPressedColumn;
    const int pressedRow = FPressedRow;
    FPressedColumn = -1;
    FTrackingThumb = false;
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (!click || !ActiveDataSet()) return;
    int column, row;
    if (CellAt(TPoint{X, Y}, column, row) && column == pressedColumn && row == pressedRow)
        CellClick(FColumns->GetItem(column));
}

void TCustomDBGrid::CellClick(TColumn* column) {
    if (FOnCellClick) FOnCellClick(column);
}

bool TCustomDBGrid::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    // Turning the wheel away from the user moves back: a delta of 120 gives -1. Smaller deltas
    // divide to 0 and move nothing.
    MoveBy(-WheelDelta / WHEEL_DELTA);
    return true;
}

// ---------------------------------------------------------------------------------------------
// In-place editing

bool TCustomDBGrid::GetEditorMode() const { return FEditorShowing; }

void TCustomDBGrid::SetEditorMode(bool value) {
    if (value)
        ShowEditor(nullptr);
    else
        HideEditor();
}

// Opens the editor on the selected cell if column, field, link and dataset all permit changes, and
// otherwise returns quietly. Opening does not start an edit in the dataset; the first change to
// the text does, through EditorChanged.
void TCustomDBGrid::ShowEditor(const AnsiString* initial) {
    TDataSet* dataset = ActiveDataSet();
    if (!dataset || !ColumnShown(FSelectedIndex)) return;
    TColumn* column = FColumns->GetItem(FSelectedIndex);
    TField* field = column->GetField();
    if (!field || !column->GetCanModify() || FDataLink->GetReadOnly() || !dataset->GetCanModify()) return;
    // An empty dataset has no record to edit unless one is just being inserted.
    if (dataset->IsEmpty() && !IsEditMode(dataset->GetState())) return;
    MakeColumnVisible(FSelectedIndex);
    if (!FEditor) FEditor = new TInplaceEdit(this);  // owned by the grid as a component
    // Set before any typed text is put in, because EditorChanged ignores changes while the editor
    // is not showing.
    FEditorShowing = true;
    FEditorModified = false;
    // Loading the field's text raises a change event too; the flag keeps it from starting an edit.
    FUpdatingEditor = true;
    FEditor->SetFont(GetFont());
    // A text field holds no more characters than its size: the editor takes no more, so nothing typed is cut off.
    const bool text = dynamic_cast<TStringField*>(field) || dynamic_cast<TWideStringField*>(field);
    // A limit of 0 means no explicit limit, used for fields whose size is not a number of
    // characters.
    FEditor->SetMaxLength(text ? field->GetSize() : 0);
    FEditor->SetText(field->GetText());
    FUpdatingEditor = false;
    PlaceEditor();
    FEditor->SetParent(this);
    FEditor->Show();
    if (GetShowing() && FEditor->CanFocus()) FEditor->SetFocus();
    if (initial) {
        FEditor->SetText(*initial);  // a change: starts the dataset's edit
        // Puts the caret behind the typed character, so the next one is appended instead of
        // inserted before it.
        FEditor->SetSelStart(static_cast<int32_t>(initial->size()));
    } else {
        FEditor->SelectAll();
    }
    Invalidate();
}

void TCustomDBGrid::PlaceEditor() {
    if (!FEditor) return;
    // The row comes from the link's active record, so the editor follows the record when resizing
    // changes its row in the view.
    const TRect r = CellRect(FSelectedIndex, FDataLink->GetActiveRecord());
    if (IsRectEmpty(r)) {
        // The cell is scrolled out of view: the editor waits outside the client area.
        FEditor->SetBounds(-10, -10, 1, 1);
        return;
    }
    FEditor->SetBoundsRect(r);
}

void TCustomDBGrid::HideEditor() {
    if (!FEditorShowing || !FEditor) {
        FEditorShowing = false;
        return;
    }
    // What was typed goes to the field of the cell it was typed in, before the cell changes.
    if (FEditorModified) WriteEditorText();
    FEditorShowing = false;
    // Must be read before hiding, which takes the focus away from the editor; the grid then takes
    // it back so the keyboard keeps working.
    const bool hadFocus = FEditor->Focused();
    FEditor->Hide();
    if (hadFocus && CanFocus()) SetFocus();
    Invalidate();
}

void TCustomDBGrid::EditorChanged() {
    if (FUpdatingEditor || !FEditorShowing) return;
    // Set before Edit() is called, so a RecordChanged sent while the edit starts does not
    // overwrite what was typed.
    FEditorModified = true;
    if (FDataLink->GetEditing()) return;
    FStartingEdit = true;
    bool editing = false;
    try {
        editing = FDataLink->Edit();
    } catch (...) {
        FStartingEdit = false;
        // Cleared before hiding, so HideEditor does not try to write text to a dataset that could
        // not enter edit mode.
        FEditorModified = false;
        HideEditor();
        throw;
    }
    FStartingEdit = false;
    if (!editing) {
        // The dataset refused to edit: the typing is undone.
        FEditorModified = false;
        HideEditor();
    }
}

void TCustomDBGrid::WriteEditorText() {
    // Cleared before the field is set: notifications caused by the write then find nothing pending
    // and do not write again, and the editor may reload the field's own form of the value.
    FEditorModified = false;
    TField* field = GetSelectedField();
    if (!field || !FEditor) return;
    const AnsiString text = FEditor->GetText();
    // Unchanged text is not written, so the field is not set without need.
    if (text == field->GetText()) return;
    try {
        field->SetText(text);
    } catch (...) {
        // The text stays in the editor for the user to mend.
        FEditorModified = true;
        throw;
    }
}

void TCustomDBGrid::PostEdit() {
    TDataSet* dataset = ActiveDataSet();
    if (!dataset) return;
    // Outside an edit there is nothing to post, so Enter just closes the editor. After a post,
    // DataChanged closes it once it sees the dataset browsing.
    if (IsEditMode(dataset->GetState()))
        dataset->Post();  // asks the link for the editor's text first
    else
        HideEditor();
}

void TCustomDBGrid::CancelEdit() {
    // Must come first: with the flag clear, neither UpdateData nor HideEditor writes the abandoned
    // text to the field.
    FEditorModified = false;
    TDataSet* dataset = ActiveDataSet();
    if (dataset && IsEditMode(dataset->GetState())) dataset->Cancel();
    HideEditor();
}
