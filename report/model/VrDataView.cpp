// TVeroBaseDataView: the row queue, field binding and look-up, and the data band set-up.
#include <algorithm>

#include "platform/os/Collation.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrData.h"
#include "report/model/VrDataExpr.h"

// Builds the default component name of a field: the view's name unchanged, then the field name
// without brackets, with each space turned into an underscore and every character other than ASCII
// letters, digits and underscores dropped. View "Orders" and field "Ship Date#" give
// "OrdersShip_Date". Different field names can give the same result: "A-B" and "AB" both end in
// "AB".
AnsiString VeroAutoFieldName(const AnsiString& viewName, const AnsiString& fieldName) {
    AnsiString name = viewName;
    for (char c : VeroWithoutBrackets(fieldName)) {
        if (c == ' ') {
            name += '_';
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
            name += c;
        }
    }
    return name;
}

TVeroBaseDataView::TVeroBaseDataView(TComponent* AOwner) : TVeroDataObject(AOwner) {}

TVeroBaseDataView::~TVeroBaseDataView() = default;

bool TVeroBaseDataView::AcceptsChild(TClass cls) const {
    return cls != nullptr && cls->InheritsFrom(TVeroDataField::StaticClass());
}

// Child fields follow a rename only while they still carry the automatic name built from the old
// view name; a field named by hand keeps its name. The comparison uses GetName() after the base
// call, so a name the base did not change renames nothing.
void TVeroBaseDataView::SetName(const AnsiString& value) {
    const AnsiString before = GetName();
    TVeroDataObject::SetName(value);
    if (GetName() == before) return;
    for (int i = 0; i < ChildCount(); ++i) {
        TVeroComponent* child = Child(i);
        if (!child->InheritsFrom(TVeroDataField::StaticClass())) continue;
        auto* field = static_cast<TVeroDataField*>(child);
        if (AnsiSameText(field->GetName(), VeroAutoFieldName(before, field->GetFieldName())))
            field->SetName(VeroAutoFieldName(GetName(), field->GetFieldName()));
    }
}

void TVeroBaseDataView::Deactivate() {
    if (FOpened) {
        // FReplay points into FQueue, so both are reset together; a pointer left behind would
        // refer to a destroyed row.
        FQueue.clear();
        FReplay = nullptr;
        UnbindColumns();
    }
    TVeroDataObject::Deactivate();
}

void TVeroBaseDataView::AfterReport() {
    TVeroDataObject::AfterReport();
    if (FOpened) Deactivate();
}

// ---- binding ----

void TVeroBaseDataView::UnbindColumns() {
    for (int i = 0; i < ChildCount(); ++i) {
        TVeroComponent* child = Child(i);
        if (child->InheritsFrom(TVeroDataField::StaticClass())) static_cast<TVeroDataField*>(child)->SetColumn(-1);
    }
    FFields.clear();
    FOpened = false;
}

// Gives each column to the first child field of the same name, ignoring brackets and case. A
// column without a field is skipped, and a field without a column keeps -1 from UnbindColumns.
// FOpened is set only after every column has passed.
void TVeroBaseDataView::BindColumns(const std::vector<TVeroDataFieldInfo>& columns) {
    UnbindColumns();
    for (size_t column = 0; column < columns.size(); ++column) {
        const AnsiString name = VeroWithoutBrackets(columns[column].FieldName);
        for (int i = 0; i < ChildCount(); ++i) {
            TVeroComponent* child = Child(i);
            if (!child->InheritsFrom(TVeroDataField::StaticClass())) continue;
            auto* field = static_cast<TVeroDataField*>(child);
            if (!AnsiSameText(VeroWithoutBrackets(field->GetFieldName()), name)) continue;
            if (field->DataType() != columns[column].DataType) {
                // Columns bound earlier in the loop are undone before the error is raised, so a
                // type mismatch leaves the view closed rather than half bound.
                UnbindColumns();
                RaiseVeroError(Format("Field %0:s:%1:s.  Datatype expected: %2:s  Datatype found: %3:s",
                                      {GetName(), name, VeroDataTypeName(field->DataType()),
                                       VeroDataTypeName(columns[column].DataType)}));
            }
            field->SetColumn(static_cast<int>(column));
            FFields[AnsiUpperCase(name)] = field;
            break;
        }
    }
    FOpened = true;
}

// Opens a closed view and reads its current row first, because FFields is filled only by
// BindColumns. In a view named Orders, "Orders.Total" and "total" both look up TOTAL. An unknown
// name gives null, which callers must check.
TVeroDataField* TVeroBaseDataView::FieldByName(const AnsiString& name) {
    if (!FOpened) {
        Activate();
        GetCurrentRow();
    }
    AnsiString rest = name;
    const AnsiString prefix = GetName() + ".";
    if (rest.size() > prefix.size() && AnsiSameText(rest.substr(0, prefix.size()), prefix))
        rest = rest.substr(prefix.size());
    auto it = FFields.find(AnsiUpperCase(VeroWithoutBrackets(rest)));
    return it != FFields.end() ? it->second : nullptr;
}

// ---- rows ----

const TVeroDataRow& TVeroBaseDataView::CurrentRow() const {
    // The order matters: a replayed row hides all others, then, while saving, the newest queued
    // row is current, and only otherwise does FCurrentRow count.
    if (FReplay != nullptr) return *FReplay;
    if (FSaving && !FQueue.empty()) return FQueue.back();
    return FCurrentRow;
}

// The queue is a std::list, so appending leaves the addresses of earlier rows valid; FReplay and
// the tail kept for a peek depend on that.
TVeroDataRow* TVeroBaseDataView::AppendRow(uint8_t state) {
    FQueue.emplace_back();
    FQueue.back().State = state;
    return &FQueue.back();
}

std::list<TVeroDataRow>::iterator TVeroBaseDataView::Find(const TVeroDataRow* row) {
    return std::find_if(FQueue.begin(), FQueue.end(), [row](const TVeroDataRow& r) { return &r == row; });
}

// Moves the replay to the next queued row, or to null after the last. When not saving, the row
// left behind is destroyed and must be the head: A, B, C replaying A becomes B, C replaying B.
// While saving, A stays queued so that RestoreState can go back to it.
void TVeroBaseDataView::DropReplay() {
    auto it = Find(FReplay);
    if (it == FQueue.end()) RaiseVeroError("ValueList mismatch.");
    auto next = std::next(it);
    TVeroDataRow* following = next != FQueue.end() ? &*next : nullptr;
    if (!FSaving) {
        if (it != FQueue.begin()) RaiseVeroError("ValueList mismatch.");
        FQueue.pop_front();
    }
    FReplay = following;
}

void TVeroBaseDataView::StoreRow(int mode, const uint8_t* data, size_t size) {
    if (FSaving) {
        AppendRow(mode == kFetchFirst ? 0 : 1)->Load(data, size);
    } else {
        FCurrentRow.Load(data, size);
    }
}

// Records that the source had no row. While saving, an empty result gets an entry without data,
// and after a later fetch the last queued row is marked kRowLast, so a replay finds the end
// without asking the source again.
void TVeroBaseDataView::StoreNoRow(int mode) {
    if (mode == kFetchFirst) FEmpty = true;
    if (!FSaving) return;
    if (mode == kFetchFirst) AppendRow(1);
    if (!FQueue.empty()) FQueue.back().State = kRowLast;
}

// Serves the request from the replay if there is one and otherwise from the source. With A and B
// queued, not saving and A replayed, Next gives B; the Next after that empties the queue and,
// unless B is marked kRowLast, goes on to FetchRow.
void TVeroBaseDataView::Advance(int mode) {
    if (FReplay != nullptr) {
        switch (mode) {
            case kFetchFirst:
                // The replay already stands on the wanted row, so nothing is fetched. Only the
                // entry of an empty result is used up here and turned into FEof and FEmpty.
                if (!FReplay->HasBuffer) {
                    DropReplay();
                    FEof = true;
                    FEmpty = true;
                }
                return;
            case kFetchNext:
                // The state is read before DropReplay, which may destroy the row.
                FEof = FReplay->State == kRowLast;
                DropReplay();
                break;
            default:
                FEof = FReplay->State == kRowLast;
                FEmpty = !FReplay->HasBuffer;
                break;
        }
        if (FEof || FReplay != nullptr) return;
    }
    Activate();
    FetchRow(mode);
}

void TVeroBaseDataView::First() {
    FEmpty = false;
    FEof = false;
    Advance(kFetchFirst);
}

void TVeroBaseDataView::Next() {
    if (!FEof) Advance(kFetchNext);
}

void TVeroBaseDataView::GetCurrentRow() {
    FEof = false;
    Advance(kFetchCurrent);
}

// ---- the queue ----

void TVeroBaseDataView::SaveState() {
    if (FSaving) RaiseVeroError("DataView.SaveState called while Saving.");
    FSaving = true;
    FSavedEof = FEof;
    // The replayed row is in the queue already, so saving can go on from it without a new entry.
    if (FReplay != nullptr) return;
    if (FEof) {
        AppendRow(kRowLast);
        return;
    }
    // The current row moves into the queue, where CurrentRow finds it as the tail while saving.
    TVeroDataRow* row = AppendRow(0);
    row->Bytes = std::move(FCurrentRow.Bytes);
    row->HasBuffer = FCurrentRow.HasBuffer;
    FCurrentRow.Clear();
}

// Makes the row current at SaveState current again. Saved on A, then moved on to B and C, the view
// replays A, B and C before it fetches anything new.
void TVeroBaseDataView::RestoreState() {
    if (!FSaving) RaiseVeroError("DataView.RestoreState called when not saving.");
    FSaving = false;
    FReplay = Head();
    FEof = FSavedEof;
}

TVeroBaseDataView::TPeekState TVeroBaseDataView::KeepPeekState() { return TPeekState{FSaving, FEof, FReplay, Tail()}; }

// Steps up to count rows ahead and stops at the end. FPeek holds a single state, so each Peek
// needs its Unpeek before the next Peek.
void TVeroBaseDataView::Peek(int count) {
    FPeek = KeepPeekState();
    if (!FSaving) SaveState();
    for (int i = 0; i < count && !FEof; ++i) Next();
}

void TVeroBaseDataView::Unpeek() {
    FEof = FPeek.Eof;
    FReplay = FPeek.Replay;
    // If the peek itself began the saving, RestoreState ends it and sets FReplay and FEof again
    // from the head of the queue and FSavedEof.
    if (!FPeek.Saving) {
        RestoreState();
    } else if (FReplay == nullptr && FPeek.Tail != nullptr && FPeek.Tail != Tail()) {
        // While saving, the current row is the queue's tail; rows peeked since were appended after
        // it, so the row current before the peek is replayed and the peeked ones follow it.
        FReplay = FPeek.Tail;
    }
}

// Tells whether count steps forward still land on a row. On row 3 of 5, a count of 2 gives true
// and 3 gives false; the view's position is unchanged afterwards.
bool TVeroBaseDataView::CheckRowsLeft(int count) {
    Peek(count);
    const bool left = !FEof;
    Unpeek();
    return left;
}

// Looks one row ahead. The outer FPeek is set aside and put back, so this may be called between a
// Peek and its Unpeek.
bool TVeroBaseDataView::HasNextRow() {
    const TPeekState kept = KeepPeekState();
    const TPeekState outer = FPeek;
    FPeek = kept;
    if (!FSaving) SaveState();
    Next();
    const bool found = !FEof;
    Unpeek();
    FPeek = outer;
    // With no next row the queue holds nothing worth replaying but the current row, which moves
    // back to FCurrentRow. The bytes must be taken before the queue is cleared, since FReplay
    // points into it.
    if (!found && !kept.Saving && FReplay != nullptr) {
        FCurrentRow.Bytes = std::move(FReplay->Bytes);
        FCurrentRow.HasBuffer = FReplay->HasBuffer;
        FQueue.clear();
        FReplay = nullptr;
    }
    return found;
}

// ---- data band set-up ----

namespace {
// Splits at each plus sign and trims the pieces: "A + B" gives "A" and "B", and "A+" gives "A" and
// an empty piece. There is always at least one piece.
std::vector<AnsiString> SplitPlus(const AnsiString& text) {
    std::vector<AnsiString> pieces;
    size_t start = 0;
    for (;;) {
        const size_t plus = text.find('+', start);
        pieces.push_back(Trim(text.substr(start, plus == AnsiString::npos ? AnsiString::npos : plus - start)));
        if (plus == AnsiString::npos) return pieces;
        start = plus + 1;
    }
}
}  // namespace

// Sort and filter are set before First, so the first row fetched already obeys them. Keys are
// paired by position: master key "Id" with detail key "Orders.CustId" adds CustId, an equals sign
// and the master's current Id. Surplus keys on either side are ignored.
void VeroSetupDataView(TVeroBaseDataView* view, const AnsiString& sortKey, TVeroBaseDataView* master,
                       const AnsiString& masterKey, const AnsiString& detailKey) {
    if (view == nullptr) return;
    if (!sortKey.empty()) {
        TStringList sorts;
        for (const AnsiString& piece : SplitPlus(sortKey))
            if (!piece.empty()) sorts.Add(VeroWithoutBrackets(piece));
        sorts.Add("");
        view->SetRemoteSort(sorts);
    }
    if (master != nullptr && !masterKey.empty() && !detailKey.empty()) {
        const std::vector<AnsiString> masters = SplitPlus(masterKey);
        const std::vector<AnsiString> details = SplitPlus(detailKey);
        TStringList filter;
        for (size_t i = 0; i < masters.size() && i < details.size(); ++i) {
            // An empty key ends the pairing; the pairs before it still filter.
            if (masters[i].empty() || details[i].empty()) break;
            AnsiString detail = details[i];
            const size_t dot = detail.find('.');
            const size_t bracket = detail.find('<');
            // Cuts a leading view name, so "Orders.CustId" becomes "CustId". A dot after an
            // opening bracket belongs to the field name and is kept.
            if (dot != AnsiString::npos && (bracket == AnsiString::npos || bracket > dot)) detail.erase(0, dot + 1);
            filter.Add(VeroWithoutBrackets(detail));
            filter.Add("=");
            if (TVeroDataField* field = master->FieldByName(masters[i])) {
                // The field travels with its text so that the view can send the value in the
                // field's own type; an expression's result is passed as text alone.
                filter.AddObject(field->AsString(), field);
            } else {
                filter.Add(VeroEvaluateExpression(masters[i], master, view));
            }
        }
        filter.Add("");
        view->SetFilter(filter);
    }
    view->First();
}
