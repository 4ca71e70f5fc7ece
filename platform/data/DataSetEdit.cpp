// TDataSet: editing, inserting, posting, cancelling and deleting records.
#include "platform/data/DataSet.h"
#include "platform/rtl/SysUtils.h"

// Moves a record through its editing life: Edit, Insert and Append open it, Post and Cancel close
// it, Delete removes it. The opening methods first settle pending work through CheckBrowseMode,
// which posts a modified record and cancels an untouched one. Edit, post and delete run their
// Internal step through CheckOperation, where an error handler may ask for another try. Post,
// Cancel and Delete then end alike and in this order: free the field buffers, set dsBrowse,
// Resync, and fire the after events.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    switch (FState) {
        case dsEdit:
        case dsInsert:
            UpdateRecord();
            // Tested after UpdateRecord, because links may write pending control values into
            // fields during that broadcast, and those must count in the choice between Post and
            // Cancel.
            if (FModified)
                Post();
            else
                Cancel();
            break;
        case dsSetKey: Post(); break;
        default: break;
    }
}

void TDataSet::CheckCanModify() const {
    if (!GetCanModify()) DatabaseError(DBConsts::SDataSetReadOnly, this);
}

// With no handler, action stays daFail and the error goes on to the caller. An answer other than
// daFail or daAbort runs the loop again, so a handler that keeps asking for a retry must mend the
// cause.
void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent) {
    for (;;) {
        try {
            // Repeated on each attempt, since a failed operation may have left the cursor
            // elsewhere.
            UpdateCursorPos();
            (this->*operation)();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (errorEvent) errorEvent(this, e, action);
            if (action == daFail) throw;
            if (action == daAbort) Abort();
        }
    }
}

bool TDataSet::HasObservers() const {
    return FBeforeInsert || FAfterInsert || FBeforePost || FAfterPost || FBeforeCancel || FAfterCancel ||
           FBeforeScroll || FAfterScroll || FOnNewRecord || FOnCalcFields || FOnPostError || !FDataSources.empty();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    // Insert and Append replace this flag with bfBOF or bfEOF when the new record stands at an
    // edge.
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert) return;
    // With no record to edit, the call becomes an insert, which does its own checks and fires the
    // insert events instead.
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    Notify(FBeforeEdit);
    CheckOperation(&TDataSet::InternalEdit, FOnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    Notify(FAfterEdit);
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    Notify(FBeforeInsert);
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        // Runs in dsInsert already, so a handler can fill in default values.
        DoOnNewRecord();
    } catch (...) {
        // The new record is dropped: the buffers are read again from the source.
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync(TResyncMode());
        throw;
    }
    // Values set while the new record was prepared don't count as changes, so CheckBrowseMode
    // cancels a record left untouched.
    FModified = false;
    DataEvent(deDataSetChange, 0);
    Notify(FAfterInsert);
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // Read before the buffers move, as the active slot holds the new record afterwards.
    const TBookmarkStr oldCurrent = GetBookmarkStr();
    // With three records and the active one at index 1, this is MoveBuffer(3, 1), and slot 1 is
    // then initialised as the new record.
    MoveBuffer(FRecordCount, FActiveRecord);
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    if (FRecordCount == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else
        SetBookmarkData(buffer, oldCurrent.empty() ? nullptr : oldCurrent.data());
    // Stops at FBufferCount: with ten buffers all in use, the count stays ten.
    if (FRecordCount < FBufferCount) ++FRecordCount;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = FBuffers[0];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    // The new record is for now the sole one in the buffers; GetPriorRecords is then asked for
    // those before it.
    FRecordCount = 1;
    FBOF = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() {
    for (TField* field : FFields.FList)
        if (field->GetRequired() && !field->GetReadOnly() && field->GetFieldKind() == fkData && field->GetIsNull())
            DatabaseErrorFmt(DBConsts::SFieldRequired, field->GetDisplayName(), this);
}

void TDataSet::UpdateRecord() {
    if (!IsEditMode(FState)) DatabaseError(DBConsts::SNotEditing, this);
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::Post() {
    UpdateRecord();
    if (FState != dsEdit && FState != dsInsert) return;
    // Through a master link this makes an open detail dataset settle its own record before the
    // master is posted.
    DataEvent(deCheckBrowseMode, 0);
    Notify(FBeforePost);
    // If this throws, nothing below runs, and the dataset stays in its edit state with the values
    // intact.
    CheckOperation(&TDataSet::InternalPost, FOnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(TResyncMode());
    Notify(FAfterPost);
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    Notify(FBeforeCancel);
    // Kept now because SetState changes FState before the last test. Dropping an inserted record
    // moves to another one; cancelling an edit does not.
    const bool scrollEvents = FState == dsInsert;
    if (scrollEvents) DoBeforeScroll();
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(TResyncMode());
    Notify(FAfterCancel);
    if (scrollEvents) DoAfterScroll();
}

void TDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0) DatabaseError(DBConsts::SDataSetEmpty, this);
    DataEvent(deCheckBrowseMode, 0);
    Notify(FBeforeDelete);
    DoBeforeScroll();
    CheckOperation(&TDataSet::InternalDelete, FOnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(TResyncMode());
    Notify(FAfterDelete);
    DoAfterScroll();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values, bool append) {
    if (append)
        Append();
    else
        Insert();
    // A value that fails leaves the record in insert mode for the caller to mend or cancel.
    const size_t count = std::min(values.size(), static_cast<size_t>(GetFieldCount()));
    // An empty Variant leaves the field as the new record set it. Surplus values are ignored: five
    // values for three fields set three.
    for (size_t i = 0; i < count; ++i)
        if (!values[i].IsEmpty()) FFields.GetField(static_cast<int>(i))->SetAsVariant(values[i]);
    Post();
}

void TDataSet::ClearFields() {
    if (!IsEditMode(FState)) DatabaseError(DBConsts::SNotEditing, this);
    DataEvent(deCheckBrowseMode, 0);
    FreeFieldBuffers();
    InternalInitRecord(ActiveBuffer());
    if (FState != dsSetKey) GetCalcFields(ActiveBuffer());
    DataEvent(deRecordChange, 0);
}
