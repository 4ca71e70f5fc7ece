// Data sources and data links: how controls and detail datasets follow a dataset.
//
// A TDataSource joins one dataset to any number of data links; the dataset sends each data event
// to its sources, which pass it to their links. A TDataLink turns the events into the calls a
// client overrides: ActiveChanged, DataSetChanged, DataSetScrolled, LayoutChanged,
// RecordChanged, EditingChanged, UpdateData, CheckBrowseMode. A link also asks for a number of
// record buffers (BufferCount) and sees the dataset's records through a window of that size.
//
// What a link hears (each line in order):
//   Open                  ActiveChanged
//   Next, Prior, MoveBy   CheckBrowseMode, DataSetScrolled(rows the window moved)
//   First, Last, Resync   CheckBrowseMode, DataSetChanged
//   Edit                  CheckBrowseMode, EditingChanged, RecordChanged(null)
//   a field is written    RecordChanged(field)
//   Post                  UpdateData, CheckBrowseMode, EditingChanged, DataSetChanged
//   Cancel                CheckBrowseMode, EditingChanged, DataSetChanged
//   Insert, Append        CheckBrowseMode, EditingChanged, DataSetChanged
//   Close                 ActiveChanged (then EditingChanged when closed while editing)
// While the dataset's controls are disabled, links hear nothing; EnableControls then sends the
// state when it changed and one DataSetChanged (LayoutChanged when the dataset was reopened).
// Controls' links hear each event before master/detail links.
//
// Ownership: a data link does not own its data source, a data source does not own its dataset;
// each side detaches itself from the other when freed.
#pragma once

#include <vector>

#include "platform/data/DB.h"
#include "platform/rtl/Component.h"

class TDataLink;

class TDataSource : public TComponent {
    KELBOR_CLASS(TDataSource, TComponent)
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    // Published: AutoEdit, DataSet, Enabled.
    static void DeclareProperties(TPropTableBuilder& table);

    TDataSet* GetDataSet() const { return FDataSet; }
    // Raises "Circular datalinks are not allowed" when `value` is a detail of this source.
    void SetDataSet(TDataSet* value);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool GetAutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool value) { FAutoEdit = value; }
    // The dataset's state, dsInactive without an enabled dataset.
    TDataSetState GetState() const { return FState; }
    // Puts the dataset into edit mode when AutoEdit allows and it is browsing.
    void Edit();
    // Whether `dataSet` is this source's dataset or a detail linked to it.
    bool IsLinkedTo(TDataSet* dataSet) const;
    int LinkCount() const { return static_cast<int>(FDataLinks.size()); }

    void SetOnStateChange(TNotifyEvent e) { FOnStateChange = std::move(e); }
    void SetOnDataChange(std::function<void(TObject* Sender, TField* Field)> e) { FOnDataChange = std::move(e); }
    void SetOnUpdateData(TNotifyEvent e) { FOnUpdateData = std::move(e); }

    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, intptr_t info);
    void NotifyDataLinks(TDataEvent event, intptr_t info);
    void NotifyLinkTypes(TDataEvent event, intptr_t info, bool linkType);
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);
    void UpdateState();

    TDataSet* FDataSet = nullptr;
    std::vector<TDataLink*> FDataLinks;
    bool FEnabled = true;
    bool FAutoEdit = true;
    TDataSetState FState = dsInactive;
    TNotifyEvent FOnStateChange;
    std::function<void(TObject*, TField*)> FOnDataChange;
    TNotifyEvent FOnUpdateData;
};

class TDataLink : public TPersistent {
    KELBOR_CLASS(TDataLink, TPersistent)
public:
    TDataLink();
    ~TDataLink() override;

    TDataSource* GetDataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* value);
    // The source's dataset, or null.
    TDataSet* GetDataSet() const;
    bool GetActive() const { return FActive; }
    bool GetEditing() const { return FEditing; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // Records the link shows at once; the dataset keeps at least as many buffers.
    int GetBufferCount() const { return FBufferCount; }
    void SetBufferCount(int value);
    // The active record's position within the link's window (0 in dsSetKey).
    int GetActiveRecord() const;
    void SetActiveRecord(int value);
    // Records in the window (at most BufferCount).
    int GetRecordCount() const;
    // Puts the dataset into edit mode through the source; answers whether it is editing.
    bool Edit();
    // Asks the link to write its pending value (UpdateData), guarding against re-entry.
    void UpdateRecord();
    // Whether this link is a master/detail link rather than a control's.
    virtual bool GetIsDetailLink() const { return false; }
    // The first record of the window in the dataset's buffers.
    int GetFirstRecord() const { return FFirstRecord; }

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    // The base treats any change of the data as a change of the record.
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) {
        (void)distance;
        DataSetChanged();
    }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField** field) { (void)field; }
    virtual void LayoutChanged() { DataSetChanged(); }
    // `field` changed, or (null) the whole record.
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    friend class TDataSet;
    void DataEvent(TDataEvent event, intptr_t info);
    void UpdateState();
    void UpdateRange();
    void SetActive(bool value);
    void SetEditing(bool value);

    TDataSource* FDataSource = nullptr;
    int FFirstRecord = 0;
    int FBufferCount = 1;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};

// The link of a single-field control: tracks one field of the source's dataset by name.
class TFieldDataLink : public TDataLink {
    KELBOR_CLASS(TFieldDataLink, TDataLink)
public:
    TFieldDataLink() = default;

    const AnsiString& GetFieldName() const { return FFieldName; }
    void SetFieldName(const AnsiString& value);
    // The field of that name while the dataset is open, else null.
    TField* GetField() const { return FField; }
    bool GetCanModify() const;
    // Starts editing (through the source's AutoEdit); answers whether the field may be written.
    bool Edit();
    // Marks the control's value as changed, so that it is written before the record is posted.
    void Modified() { FModified = true; }
    void Reset();

    void SetOnDataChange(TNotifyEvent e) { FOnDataChange = std::move(e); }
    void SetOnEditingChange(TNotifyEvent e) { FOnEditingChange = std::move(e); }
    void SetOnUpdateData(TNotifyEvent e) { FOnUpdateData = std::move(e); }
    void SetOnActiveChange(TNotifyEvent e) { FOnActiveChange = std::move(e); }

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();
    void Fire(const TNotifyEvent& e) {
        if (e) e(this);
    }

    AnsiString FFieldName;
    TField* FField = nullptr;
    bool FModified = false;
    bool FEditingLast = false;
    TNotifyEvent FOnDataChange, FOnEditingChange, FOnUpdateData, FOnActiveChange;
};

// A link whose owner is a dataset that depends on the linked one (a detail); the framework uses
// it to refuse circular links.
class TDetailDataLink : public TDataLink {
    KELBOR_CLASS(TDetailDataLink, TDataLink)
public:
    TDetailDataLink() = default;
    bool GetIsDetailLink() const override { return true; }
    // The dataset that depends on this link's source.
    virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

// The detail side of master/detail: watches the master's fields named in FieldNames and calls
// OnMasterChange when the master moves to another record or one of those fields changes, and
// OnMasterDisable when the master closes.
class TMasterDataLink : public TDetailDataLink {
    KELBOR_CLASS(TMasterDataLink, TDetailDataLink)
public:
    explicit TMasterDataLink(TDataSet* dataSet) : FDetail(dataSet) {}
    TDataSet* GetDetailDataSet() const override { return FDetail; }
    // ";"-separated names of the master's fields.
    const AnsiString& GetFieldNames() const { return FFieldNames; }
    void SetFieldNames(const AnsiString& value);
    // The master's fields named in FieldNames while the master is open.
    const std::vector<TField*>& GetFields() const { return FFields; }
    void SetOnMasterChange(TNotifyEvent e) { FOnMasterChange = std::move(e); }
    void SetOnMasterDisable(TNotifyEvent e) { FOnMasterDisable = std::move(e); }

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;

private:
    TDataSet* FDetail;
    AnsiString FFieldNames;
    std::vector<TField*> FFields;
    TNotifyEvent FOnMasterChange, FOnMasterDisable;
};
