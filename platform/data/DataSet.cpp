// TDataSet: opening and closing, the buffer ring, navigation and data events.
#include "platform/data/DataSet.h"

#include <algorithm>

#include "platform/data/DataSource.h"
#include "platform/data/ListSnapshot.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

// Moves a window of record buffers over the records a descendant's source supplies and tells the
// attached data sources what changed. Opening sizes the ring to the largest demand among the links
// and fills it through GetRecord. Navigation first moves inside the ring and fetches from the
// source when it reaches an edge. FActiveRecord, FCurrentRecord and FRecordCount are indexes into
// the same ring, so whatever shifts buffers must adjust them in step. Before a sequential fetch,
// SetCurrentRecord brings the source's cursor to the edge of the ring. Events pass through
// DataEvent, which holds them back while controls are disabled.
TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FFieldDefs(std::make_unique<TFieldDefs>(this)), FFields(this) {}

TDataSet::~TDataSet() {
    // A descendant closes the dataset in its own destructor, while its protocol still exists.
    Destroying();
    // Iterates over a copy, because a source that detaches takes itself out of FDataSources
    // through RemoveDataSource.
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* source : sources) source->SetDataSet(nullptr);
    // Fields owned elsewhere outlive the dataset: they forget it; the owned ones go with it.
    for (TField* field : FFields.FList) field->FDataSet = nullptr;
    FFields.FList.clear();
    DestroyComponents();
}

// The defaults agree with the initial values of FState, FAutoCalcFields and FFiltered in the
// header, so change them together.
void TDataSet::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TDataSet> d(table);
    d.Bool("Active", &TDataSet::GetActive, &TDataSet::SetActive).Default(false);
    d.Bool("AutoCalcFields", &TDataSet::GetAutoCalcFields, &TDataSet::SetAutoCalcFields).Default(true);
    d.String("Filter", &TDataSet::GetFilter, &TDataSet::SetFilterText);
    d.Bool("Filtered", &TDataSet::GetFiltered, &TDataSet::SetFiltered).Default(false);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool value) {
    // While the component is being streamed in, the value is only remembered; Loaded opens the
    // dataset once its other properties are set.
    if (IsLoading() || GetComponentState().Contains(csReading)) {
        FStreamedActive = value;
        return;
    }
    if (value == GetActive()) return;
    if (value) {
        Notify(FBeforeOpen);
        try {
            OpenCursor(false);
        } catch (...) {
            // Assigned directly instead of through SetState, so a failed open sends no
            // deUpdateState. CloseCursor then undoes whatever part of the opening was done.
            FState = dsInactive;
            CloseCursor();
            throw;
        }
        SetState(dsBrowse);
        Notify(FAfterOpen);
        if (!IsEmpty()) DoAfterScroll();
    } else {
        if (!IsDestroying()) Notify(FBeforeClose);
        // The state changes before the cursor closes, so data sources hear of the closing while
        // the buffers still exist.
        SetState(dsInactive);
        CloseCursor();
        if (!IsDestroying()) Notify(FAfterClose);
    }
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (FStreamedActive) SetActive(true);
}

void TDataSet::OpenCursor(bool infoQuery) {
    if (infoQuery)
        InternalInitFieldDefs();
    else
        DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
    // Must be read before InternalOpen, which may create fields: a dataset with no fields at this
    // point is one that uses default fields.
    FDefaultFields = GetFieldCount() == 0;
    InternalOpen();
    FInternalOpenComplete = true;
    // Allocates the ring and also fills it, reading with gmNext from where InternalOpen left the
    // cursor. That should therefore be before the first record.
    UpdateBufferCount();
    // Filling the ring runs ActivateBuffers, which clears FBOF, so it is set again here.
    FBOF = true;
}

// Also runs after a failed open and after an info query, so a descendant's InternalClose must cope
// with a cursor that InternalOpen never finished opening. The counters are reset and the buffers
// freed before InternalClose, while the source is still there for FreeRecordBuffer to use.
void TDataSet::CloseCursor() {
    FInternalOpenComplete = false;
    FreeFieldBuffers();
    ClearBuffers();
    SetBufListSize(0);
    InternalClose();
    FBufferCount = 0;
    FDefaultFields = false;
}

// A closed dataset is opened just far enough to read its definitions, without InternalOpen or any
// record buffers, and is closed again on success and on failure. The definitions are marked
// updated only when reading them succeeded.
void TDataSet::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
    } else {
        try {
            OpenCursor(true);
        } catch (...) {
            CloseCursor();
            throw;
        }
        CloseCursor();
    }
    FFieldDefs->SetUpdated(true);
}

void TDataSet::CheckActive() const {
    if (!GetActive()) DatabaseError(DBConsts::SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
    if (GetActive()) DatabaseError(DBConsts::SDataSetOpen, this);
}

// A real change of state also drops the modified mark, so a new edit starts unmodified. Setting
// the present state again does nothing and keeps the mark.
void TDataSet::SetState(TDataSetState value) {
    if (FState == value) return;
    FState = value;
    FModified = false;
    DataEvent(deUpdateState, 0);
}

// Pair each call with RestoreState on the exception path too, as DeliverDataEvent does. Neither
// call touches FModified or sends an event.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
    const TDataSetState previous = FState;
    FState = value;
    return previous;
}

void TDataSet::RestoreState(TDataSetState value) { FState = value; }

// ---------------------------------------------------------------------------------------------
// The buffer ring

TRecordBuffer TDataSet::ActiveBuffer() const {
    return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FActiveRecord)];
}

// The spare is the first buffer after the filled ones, at FRecordCount, which equals FBufferCount
// only when the ring is full. The next fetch overwrites it.
TRecordBuffer TDataSet::TempBuffer() const {
    return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FRecordCount)];
}

// A null answer means there is no record to read, as in an empty dataset being browsed or a state
// not listed here, so callers must test for it.
TRecordBuffer TDataSet::GetActiveRecordBuffer() {
    switch (FState) {
        case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert: return ActiveBuffer();
        case dsCalcFields:
        case dsInternalCalc: return FCalcBuffer;
        case dsFilter: return FFilterBuffer;
        default: return nullptr;
    }
}

// Takes the total number of buffers, spare included. Buffers are freed from the back, so records
// to keep must already have been moved to the front.
void TDataSet::SetBufListSize(int value) {
    const size_t wanted = static_cast<size_t>(std::max(value, 0));
    while (FBuffers.size() > wanted) {
        TRecordBuffer buffer = FBuffers.back();
        FBuffers.pop_back();
        FreeRecordBuffer(buffer);
    }
    // Reserving first means push_back cannot fail for lack of memory and lose a buffer just
    // allocated.
    FBuffers.reserve(wanted);
    while (FBuffers.size() < wanted) FBuffers.push_back(AllocRecordBuffer());
}

// The ring is as large as the greediest link needs: links asking for 1, 10 and 5 records give 10,
// and SetBufferCount adds the spare as an eleventh.
void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    int wanted = 1;
    for (TDataSource* source : FDataSources)
        for (TDataLink* link : source->FDataLinks) wanted = std::max(wanted, link->GetBufferCount());
    SetBufferCount(wanted);
}

void TDataSet::SetBufferCount(int value) {
    if (value == FBufferCount && !FBuffers.empty()) return;
    auto adjustFirstRecords = [this](int delta) {
        for (TDataSource* source : FDataSources)
            for (TDataLink* link : source->FDataLinks)
                if (link->GetActive()) link->FFirstRecord += delta;
    };
    if (FBufferCount > value && FRecordCount > 0) {
        // Keep the records that the links still show; drop the others.
        int delta = FActiveRecord;
        for (TDataSource* source : FDataSources)
            for (TDataLink* link : source->FDataLinks)
                if (link->GetActive() && link->FFirstRecord < delta) delta = link->FFirstRecord;
        // The active record stays among the kept ones whatever the links show.
        delta = std::clamp(delta, std::max(FActiveRecord - value + 1, 0), std::max(FRecordCount - value, 0));
        // Example: shrinking from 10 full buffers to 3 with record 7 active and a link starting at
        // 4, delta 4 is raised to 5. Buffers 5, 6 and 7 move to 0, 1 and 2, and the active index
        // becomes 2.
        for (int i = 0; i < value; ++i) MoveBuffer(i + delta, i);
        FActiveRecord -= delta;
        if (FCurrentRecord != -1) FCurrentRecord -= delta;
        FRecordCount = std::min(FRecordCount, value);
        FActiveRecord = std::clamp(FActiveRecord, 0, FRecordCount - 1);
        // The cursor stands on a record that was dropped, or its place was already unknown, so the
        // next fetch must reposition it.
        if (FCurrentRecord < 0 || FCurrentRecord >= FRecordCount) CursorPosChanged();
        adjustFirstRecords(-delta);
    }
    SetBufListSize(value + 1);
    FBufferCount = value;
    GetNextRecords();
    // The source ended before the ring was full, so it is filled from the front. Each record added
    // there pushes the others up one index, and the links' first records move by the same count to
    // keep showing the same rows.
    if (FRecordCount < FBufferCount) adjustFirstRecords(GetPriorRecords());
}

// Resets the counters only; the buffers stay allocated. FBOF and FEOF both true is how an empty
// dataset looks.
void TDataSet::ClearBuffers() {
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = true;
    FEOF = true;
}

void TDataSet::ActivateBuffers() {
    FRecordCount = 1;
    FActiveRecord = 0;
    FBOF = false;
    FEOF = false;
}

// Rotates the pointers without copying record data, and the buffers in between keep their order.
// With A B C D, moving 0 to 3 gives B C D A, and moving 3 to 0 gives D A B C. The caller adjusts
// the record indexes.
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    auto begin = FBuffers.begin();
    if (curIndex < newIndex)
        std::rotate(begin + curIndex, begin + curIndex + 1, begin + newIndex + 1);
    else
        std::rotate(begin + newIndex, begin + curIndex, begin + curIndex + 1);
}

// Needs a valid index of a filled buffer. The buffer's bookmark flag decides how the source is
// positioned, and nothing is done when the cursor already stands there.
void TDataSet::SetCurrentRecord(int index) {
    if (FCurrentRecord == index) return;
    TRecordBuffer buffer = FBuffers[static_cast<size_t>(index)];
    switch (GetBookmarkFlag(buffer)) {
        case bfCurrent:
        case bfInserted: InternalSetToRecord(buffer); break;
        case bfBOF: InternalFirst(); break;
        case bfEOF: InternalLast(); break;
    }
    FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
    if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Reads into the spare and makes it the last record. In a full ring the oldest buffer rotates out
// to become the new spare, and FActiveRecord is left for the caller to correct.
bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    if (FRecordCount > 0) {
        SetCurrentRecord(FRecordCount - 1);
        // An inserted record not yet in the source: the cursor already stands on the next one.
        if (FState == dsInsert && FCurrentRecord == FActiveRecord && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    const bool ok = GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], mode, true) == grOK;
    if (ok) {
        if (FRecordCount == 0) {
            ActivateBuffers();
        } else if (FRecordCount < FBufferCount) {
            ++FRecordCount;
        } else {
            MoveBuffer(0, FRecordCount);
        }
        FCurrentRecord = FRecordCount - 1;
    } else {
        // After a failed fetch the cursor may have run past the end, so its place is treated as
        // unknown.
        CursorPosChanged();
    }
    return ok;
}

bool TDataSet::GetPriorRecord() {
    if (FRecordCount > 0) SetCurrentRecord(0);
    const bool ok = GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], gmPrior, true) == grOK;
    if (ok) {
        if (FRecordCount == 0) {
            ActivateBuffers();
        } else {
            // The fetched spare becomes record 0. While the ring is still filling, FActiveRecord
            // grows with the count and stays on the same record; in a full ring the last record
            // drops out to become the spare.
            MoveBuffer(FRecordCount, 0);
            if (FRecordCount < FBufferCount) {
                ++FRecordCount;
                ++FActiveRecord;
            }
        }
        FCurrentRecord = 0;
    } else {
        CursorPosChanged();
    }
    return ok;
}

int TDataSet::GetNextRecords() {
    int count = 0;
    while (FRecordCount < FBufferCount && GetNextRecord()) ++count;
    return count;
}

int TDataSet::GetPriorRecords() {
    int count = 0;
    while (FRecordCount < FBufferCount && GetPriorRecord()) ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        FBOF = true;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    // Fetching the first record cleared FBOF, so it is set afterwards. With no records, FEOF also
    // stays true from ClearBuffers.
    FBOF = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        // Reads backwards, each record going in at the front while the active index follows the
        // last one. With 3 buffers and records 1 to 5, the ring ends as 3, 4, 5 with index 2
        // active.
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        FEOF = true;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    FEOF = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

// FEOF or FBOF is set only when a step finds no further record, not on reaching the last or first
// one. On the first of 2 records, MoveBy(5) moves once, fails on the second step, sets FEOF and
// returns 1. The scroll events run even when nothing moves.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int result = 0;
    DoBeforeScroll();
    if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
        FBOF = false;
        FEOF = false;
        const int oldRecordCount = FRecordCount;
        int scrollDistance = 0;
        // If the number of records held changed, the links must redraw everything; otherwise they
        // get the distance the rows shifted.
        auto notify = [&] {
            if (FRecordCount != oldRecordCount)
                DataEvent(deDataSetChange, 0);
            else
                DataEvent(deDataSetScroll, scrollDistance);
        };
        try {
            while (distance > 0) {
                if (FActiveRecord < FRecordCount - 1) {
                    ++FActiveRecord;
                } else {
                    // Taken before the fetch, which may itself fill the ring. Only a full ring
                    // shifts its rows: with 3 of 3 buffers filled, one step past the end gives a
                    // scroll distance of -1.
                    const int shift = FRecordCount < FBufferCount ? 0 : 1;
                    if (!GetNextRecord()) {
                        FEOF = true;
                        break;
                    }
                    scrollDistance -= shift;
                    FActiveRecord = FRecordCount - 1;
                }
                --distance;
                ++result;
            }
            while (distance < 0) {
                if (FActiveRecord > 0) {
                    --FActiveRecord;
                } else {
                    const int shift = FRecordCount < FBufferCount ? 0 : 1;
                    if (!GetPriorRecord()) {
                        FBOF = true;
                        break;
                    }
                    scrollDistance += shift;
                    // In a ring still filling, GetPriorRecord moved the index up to follow the old
                    // record, so it is brought back to the new one.
                    FActiveRecord = 0;
                }
                ++distance;
                --result;
            }
        } catch (...) {
            notify();
            throw;
        }
        notify();
    }
    DoAfterScroll();
    return result;
}

// Needs allocated buffers and the source's cursor near the wanted record. Without rmExact a
// vanished record is replaced by the next one, then by the prior one; if neither exists, the
// dataset shows as empty.
void TDataSet::Resync(TResyncMode mode) {
    TRecordBuffer spare = FBuffers[static_cast<size_t>(FRecordCount)];
    if (mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(DBConsts::SRecordNotFound, this);
    } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // Counts the records wanted above the current one, and is read before ActivateBuffers resets
    // FActiveRecord. With 5 buffers rmCenter gives 2; otherwise the record keeps its row.
    int count = mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
    MoveBuffer(FRecordCount, 0);
    ActivateBuffers();
    FCurrentRecord = 0;
    try {
        while (count > 0 && GetPriorRecord()) --count;
        // Fills the rows below, then uses any still free for earlier records, as happens near the
        // end of the source.
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange, 0);
        throw;
    }
    DataEvent(deDataSetChange, 0);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    Notify(FBeforeRefresh);
    // Resync starts from the source's cursor, which after earlier fetches may stand on an edge of
    // the ring instead of the active record.
    UpdateCursorPos();
    InternalRefresh();
    Resync(TResyncMode());
    Notify(FAfterRefresh);
}

void TDataSet::DoBeforeScroll() { Notify(FBeforeScroll); }
void TDataSet::DoAfterScroll() { Notify(FAfterScroll); }

// ---------------------------------------------------------------------------------------------
// Data events and sources

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
    // Most events on a scan reach no data source and leave nothing to record: those return at once.
    if (event != deFieldChange && FDisableCount == 0 && FDataSources.empty()) return;
    DeliverDataEvent(event, info);
}

void TDataSet::DeliverDataEvent(TDataEvent event, intptr_t info) {
    if (event == deFieldChange) {
        auto* field = reinterpret_cast<TField*>(info);
        // Changes to calculated and lookup fields do not mark the record modified, since they are
        // not data to post.
        if (field->GetFieldKind() == fkData || field->GetFieldKind() == fkInternalCalc) FModified = true;
        if (FState != dsSetKey && FAutoCalcFields && FHasCalcFields && ActiveBuffer()) {
            // Calculated fields are brought up to date before field->Change, so code that reacts
            // to the change reads current values. The state is restored even when the calculation
            // raises.
            const TDataSetState saved = SetTempState(dsCalcFields);
            try {
                CalculateFields(ActiveBuffer());
            } catch (...) {
                RestoreState(saved);
                throw;
            }
            RestoreState(saved);
        }
        field->Change();
    }
    if (FDisableCount == 0) {
        // A handler may attach or detach a source during delivery, so the loop must not run over
        // FDataSources itself.
        if (!FDataSources.empty())
            for (TDataSource* source : TListSnapshot<TDataSource>(FDataSources)) source->DataEvent(event, info);
    } else if ((event == deUpdateState && FState == dsInactive) || event == deLayoutChange) {
        FLayoutPending = true;
    }
}

// Only the outermost call records the state, so nested pairs compare against the state from before
// all of them.
void TDataSet::DisableControls() {
    if (FDisableCount == 0) {
        FDisableState = FState;
        FLayoutPending = false;
    }
    ++FDisableCount;
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount > 0) return;
    // Runs with the count already at zero, so these events are delivered. If the dataset was
    // closed and reopened meanwhile, both states are dsBrowse and no deUpdateState goes out, but
    // FLayoutPending makes the links rebuild their layout.
    if (FDisableState != FState) DataEvent(deUpdateState, 0);
    if (FDisableState != dsInactive && FState != dsInactive)
        DataEvent(FLayoutPending ? deLayoutChange : deDataSetChange, 0);
}

void TDataSet::AddDataSource(TDataSource* dataSource) {
    FDataSources.push_back(dataSource);
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* dataSource) {
    auto it = std::find(FDataSources.begin(), FDataSources.end(), dataSource);
    if (it != FDataSources.end()) FDataSources.erase(it);
    // Skipped during destruction, because UpdateBufferCount calls IsCursorOpen, which is pure
    // virtual once the base destructor runs.
    if (!IsDestroying()) UpdateBufferCount();
}

// Follows each dataset's own GetDataSource upwards, so a caller can detect a circular link before
// making it. A null source, or a chain that ends elsewhere, answers false.
bool TDataSet::IsLinkedTo(TDataSource* dataSource) const {
    // Guards against a damaged chain that loops without reaching this dataset.
    for (int depth = 0; dataSource && depth < 1000; ++depth) {
        TDataSet* dataset = dataSource->GetDataSet();
        if (!dataset) break;
        if (dataset == this) return true;
        dataSource = dataset->GetDataSource();
    }
    return false;
}

int TDataSet::PSExecuteStatement(const AnsiString&, TParams*, TDataSet**) {
    DatabaseError("Provider support not available", this);
}

// Stays silent during destruction, when data sources should not react to a field list being taken
// apart.
void TDataSet::FieldListChanged() {
    if (!IsDestroying()) DataEvent(deFieldListChange, 0);
}
