// Data sources, data links, field links and master/detail links.
#include "platform/data/DataSource.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/data/ListSnapshot.h"
#include "platform/rtl/PropInfo.h"

// ---------------------------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    // Marked first, so UpdateState still tells the links but returns before the source's own
    // events. The dataset is let go while the links are attached, so they hear of the closing
    // before they are removed.
    Destroying();
    FOnStateChange = nullptr;
    FOnDataChange = nullptr;
    SetDataSet(nullptr);
    while (!FDataLinks.empty()) RemoveDataLink(FDataLinks.back());
}

void TDataSource::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TDataSource> d(table);
    d.Bool("AutoEdit", &TDataSource::GetAutoEdit, &TDataSource::SetAutoEdit).Default(true);
    d.Object("DataSet", &TDataSource::GetDataSet, &TDataSource::SetDataSet);
    d.Bool("Enabled", &TDataSource::GetEnabled, &TDataSource::SetEnabled).Default(true);
}

void TDataSource::SetDataSet(TDataSet* value) {
    if (value == FDataSet) return;
    // Checked before anything changes, so a refused dataset leaves the present link intact.
    if (IsLinkedTo(value)) DatabaseError(DBConsts::SCircularDataLink, this);
    if (FDataSet) {
        FDataSet->RemoveDataSource(this);
        FDataSet->RemoveFreeNotification(this);
        // Links let go of the old dataset before they meet the new one, even when both are open
        // and the source's state would not change.
        FDataSet = nullptr;
        UpdateState();
    }
    FDataSet = value;
    if (value) {
        // Asks to be told when the dataset is destroyed; Notification then clears the pointer.
        value->FreeNotification(this);
        value->AddDataSource(this);
    }
    UpdateState();
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FDataSet) SetDataSet(nullptr);
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
    // Bounded so that a damaged chain cannot loop for ever.
    for (int depth = 0; dataSet && depth < 1000; ++depth) {
        // Climbs from a dataset to its master source and on to that source's dataset. If an orders
        // dataset has this source as its master, giving this source the orders dataset is found on
        // the first step.
        TDataSource* source = dataSet->GetDataSource();
        if (!source) break;
        if (source == this) return true;
        dataSet = source->GetDataSet();
    }
    return false;
}

void TDataSource::SetEnabled(bool value) {
    FEnabled = value;
    // A disabled source reports dsInactive, so its links react as if the dataset had closed.
    UpdateState();
}

void TDataSource::Edit() {
    // Does nothing when an edit or insert is already under way, so links may call it freely.
    if (FAutoEdit && FState == dsBrowse && FDataSet) FDataSet->Edit();
}

void TDataSource::UpdateState() {
    const TDataSetState state = (FEnabled && FDataSet) ? FDataSet->GetState() : dsInactive;
    if (state == FState) return;
    const TDataSetState prior = FState;
    // Stored before the links are told, because TDataLink::UpdateState reads it back through
    // GetState.
    FState = state;
    NotifyDataLinks(deUpdateState, 0);
    if (IsDestroying()) return;
    if (FOnStateChange) FOnStateChange(this);
    // On opening, the data counts as changed too; the null field means no single field is meant.
    if (prior == dsInactive && FOnDataChange) FOnDataChange(this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
    // Handled ahead of the inactive test, as this event is what brings the source out of
    // dsInactive.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (FState == dsInactive) return;
    NotifyDataLinks(event, info);
    switch (event) {
        case deFieldChange:
            if (FOnDataChange) FOnDataChange(this, reinterpret_cast<TField*>(info));
            break;
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            if (FOnDataChange) FOnDataChange(this, nullptr);
            break;
        case deUpdateRecord:
            // Comes after the links have written their values, so the handler sees them and can
            // still adjust the record.
            if (FOnUpdateData) FOnUpdateData(this);
            break;
        default: break;
    }
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info) {
    // Controls first, so they show the new record before details follow it.
    NotifyLinkTypes(event, info, false);
    NotifyLinkTypes(event, info, true);
}

void TDataSource::NotifyLinkTypes(TDataEvent event, intptr_t info, bool linkType) {
    // Walks a snapshot, since a link's handler may add or remove links during the loop.
    for (TDataLink* link : TListSnapshot<TDataLink>(FDataLinks)) {
        // A link removed by an earlier one's handler is not told.
        if (std::find(FDataLinks.begin(), FDataLinks.end(), link) == FDataLinks.end()) continue;
        if (link->GetIsDetailLink() == linkType) link->DataEvent(event, info);
    }
}

void TDataSource::AddDataLink(TDataLink* link) {
    FDataLinks.push_back(link);
    link->FDataSource = this;
    // The dataset adjusts its buffers before the link becomes active, because UpdateRange places
    // the link's window by the dataset's buffer count.
    if (FDataSet) FDataSet->UpdateBufferCount();
    link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    // Cleared before UpdateState, which then sees no source and turns the link inactive.
    link->FDataSource = nullptr;
    auto it = std::find(FDataLinks.begin(), FDataLinks.end(), link);
    if (it != FDataLinks.end()) FDataLinks.erase(it);
    link->UpdateState();
    if (FDataSet && !FDataSet->IsDestroying()) FDataSet->UpdateBufferCount();
}

// ---------------------------------------------------------------------------------------------
// TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    if (FDataSource) {
        // The link is going: no override of it may run any more.
        FActive = false;
        TDataSource* source = FDataSource;
        // Taken out of the list directly, as RemoveDataLink would call UpdateState on the link and
        // so run its change methods.
        source->FDataLinks.erase(std::remove(source->FDataLinks.begin(), source->FDataLinks.end(), this),
                                 source->FDataLinks.end());
        FDataSource = nullptr;
        if (TDataSet* dataset = source->GetDataSet(); dataset && !dataset->IsDestroying()) dataset->UpdateBufferCount();
    }
}

void TDataLink::SetDataSource(TDataSource* value) {
    if (value == FDataSource) return;
    if (FDataSource) FDataSource->RemoveDataLink(this);
    // AddDataLink and RemoveDataLink set FDataSource themselves and update the link's state.
    if (value) value->AddDataLink(this);
}

TDataSet* TDataLink::GetDataSet() const { return FDataSource ? FDataSource->GetDataSet() : nullptr; }

void TDataLink::SetReadOnly(bool value) {
    if (value == FReadOnly) return;
    FReadOnly = value;
    UpdateState();
}

void TDataLink::SetBufferCount(int value) {
    // A link shows at least one record, so zero and negative counts become 1.
    value = std::max(value, 1);
    if (value == FBufferCount) return;
    FBufferCount = value;
    if (TDataSet* dataset = GetDataSet()) {
        dataset->UpdateBufferCount();
        if (FActive) UpdateRange();
    }
}

int TDataLink::GetActiveRecord() const {
    TDataSet* dataset = GetDataSet();
    if (!dataset || FDataSource->GetState() == dsSetKey) return 0;
    // The position inside this link's window: with the dataset at 7 and the window starting at 5,
    // the result is 2.
    return dataset->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(int value) {
    TDataSet* dataset = GetDataSet();
    if (!dataset || FDataSource->GetState() == dsSetKey) return;
    const int index = value + FFirstRecord;
    // A position outside the loaded records is ignored. Otherwise the dataset's own FActiveRecord
    // moves, for all its links and with no event, so a caller that only wants to read another
    // record must set the old position back.
    if (index >= 0 && index < dataset->FRecordCount) dataset->FActiveRecord = index;
}

int TDataLink::GetRecordCount() const {
    TDataSet* dataset = GetDataSet();
    if (!dataset || !FActive) return 0;
    return std::min(dataset->FRecordCount, FBufferCount);
}

bool TDataLink::Edit() {
    if (!FReadOnly && FDataSource) FDataSource->Edit();
    // The answer is the link's state after the attempt, so a read-only link or a source without
    // AutoEdit in browse state gives false.
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // While set, field and record changes don't reach RecordChanged, so the control isn't reloaded
    // by the value it is writing.
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TDataLink::UpdateState() {
    const TDataSetState state = FDataSource ? FDataSource->GetState() : dsInactive;
    // Active comes before editing, so a field link has found its field when EditingChanged asks
    // whether it can be modified.
    SetActive(state != dsInactive);
    SetEditing(IsEditMode(state) && !FReadOnly);
}

void TDataLink::SetActive(bool value) {
    if (value == FActive) return;
    FActive = value;
    if (value)
        UpdateRange();
    else
        FFirstRecord = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
    if (value == FEditing) return;
    FEditing = value;
    EditingChanged();
}

void TDataLink::UpdateRange() {
    TDataSet* dataset = GetDataSet();
    if (!dataset) return;
    // The window must contain the active record and, where possible, end within the dataset's
    // buffers. With 5 rows, 10 buffers and active record 7, low is 3 and high is 5, so a window
    // starting at 0 moves to 3.
    const int low = std::max(dataset->FActiveRecord - FBufferCount + 1, 0);
    const int high = std::max(std::min(dataset->FBufferCount - FBufferCount, dataset->FActiveRecord), 0);
    // The upper bound is raised to low when needed, because std::clamp requires ordered bounds.
    FFirstRecord = std::clamp(FFirstRecord, low, std::max(low, high));
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive) return;
    switch (event) {
        case deFieldChange:
        case deRecordChange:
            // A deRecordChange carries 0, which arrives as a null field and stands for the whole
            // record.
            if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
            break;
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange: {
            int count = 0;
            TDataSet* dataset = GetDataSet();
            if (FDataSource->GetState() != dsSetKey && dataset) {
                // Keep the active record inside the window, moving the window as little as possible.
                const int active = dataset->FActiveRecord;
                // A scroll shifts the window by info along with the buffers; the other events
                // leave it in place.
                const int first = FFirstRecord + (event == deDataSetScroll ? static_cast<int>(info) : 0);
                const int last = first + FBufferCount - 1;
                // With 5 rows starting at 2, the last row is 6. Active record 8 gives count 2 and
                // a new start of 4; active record 1 gives count -1 and a start of 1.
                if (active > last)
                    count = active - last;
                else if (active < first)
                    count = active - first;
                FFirstRecord = std::max(first + count, 0);
            }
            if (event == deDataSetChange)
                DataSetChanged();
            else if (event == deDataSetScroll)
                DataSetScrolled(count);
            else
                LayoutChanged();
            break;
        }
        case deUpdateRecord: UpdateRecord(); break;
        case deCheckBrowseMode: CheckBrowseMode(); break;
        case deFocusControl: FocusControl(reinterpret_cast<TField**>(info)); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// TFieldDataLink

void TFieldDataLink::SetFieldName(const AnsiString& value) {
    if (value == FFieldName) return;
    FFieldName = value;
    UpdateField();
}

void TFieldDataLink::UpdateField() {
    TField* field = nullptr;
    // The name is resolved only while the link is active, so it can be set before the dataset
    // opens. Closing the dataset makes the field null again.
    if (GetActive() && !FFieldName.empty()) field = GetDataSet()->FieldByName(FFieldName);
    if (field == FField) return;
    FField = field;
    // Whether the link can edit depends on FField, so this is worked out again before the control
    // is refreshed.
    EditingChanged();
    RecordChanged(nullptr);
}

bool TFieldDataLink::GetCanModify() const { return !GetReadOnly() && FField && FField->GetCanModify(); }

bool TFieldDataLink::Edit() {
    if (GetCanModify()) TDataLink::Edit();
    // Not the same as GetEditing: the dataset may be in edit state while this field can't be
    // modified, and then the result is false.
    return FEditingLast;
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    Fire(FOnActiveChange);
}

void TFieldDataLink::EditingChanged() {
    const bool editing = GetEditing() && GetCanModify();
    if (editing == FEditingLast) return;
    FEditingLast = editing;
    // A change of editing state starts with no pending control input.
    FModified = false;
    Fire(FOnEditingChange);
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
    // Changes to other fields are ignored; null means the whole record and always refreshes.
    if (field && field != FField) return;
    Fire(FOnDataChange);
    // Cleared after the event, so a mark set while the handler loads the control doesn't count as
    // user input.
    FModified = false;
}

void TFieldDataLink::UpdateData() {
    if (!FModified) return;
    if (FField) Fire(FOnUpdateData);
    // Not reached if the handler throws, so the input stays marked and is offered again at the
    // next update.
    FModified = false;
}

// Shows the field's value again and drops the mark for unsaved input.
void TFieldDataLink::Reset() { RecordChanged(nullptr); }

// ---------------------------------------------------------------------------------------------
// TMasterDataLink

void TMasterDataLink::SetFieldNames(const AnsiString& value) {
    if (value == FFieldNames) return;
    FFieldNames = value;
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
    // Emptied first, as the old pointers may belong to a dataset that is no longer linked.
    FFields.clear();
    if (GetActive()) {
        try {
            GetDataSet()->GetFieldList(FFields, FFieldNames);
        } catch (...) {
            // GetFieldList may have added some fields before it failed; a partial key must not be
            // used.
            FFields.clear();
            throw;
        }
    }
    if (!FDetail || !FDetail->GetActive() || FDetail->IsDestroying()) return;
    // A detail without master fields is treated like one whose master is closed: the disable event
    // fires instead of the change event.
    if (GetActive() && !FFields.empty()) {
        if (FOnMasterChange) FOnMasterChange(this);
    } else if (FOnMasterDisable) {
        FOnMasterDisable(this);
    }
}

void TMasterDataLink::CheckBrowseMode() {
    // Called before the master posts, cancels, deletes or otherwise leaves its record, so the
    // detail's pending edit is settled while its master record is still current.
    if (FDetail && FDetail->GetActive()) FDetail->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TMasterDataLink::RecordChanged(TField* field) {
    if (!GetDataSource() || GetDataSource()->GetState() == dsSetKey) return;
    if (!FDetail || !FDetail->GetActive() || FFields.empty()) return;
    // Changing a master field outside the key doesn't disturb the detail. A null field, meaning a
    // whole new record, goes through.
    if (field && std::find(FFields.begin(), FFields.end(), field) == FFields.end()) return;
    if (FOnMasterChange) FOnMasterChange(this);
}
