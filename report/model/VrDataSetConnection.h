// A data connection serving a dataset of the platform's dataset framework: columns from the
// dataset's fields, rows from its current record, navigation with First/Next/Eof, filters through
// the dataset's filter text, and the dataset's state saved at Open and put back at Restore. It works
// on TDataSet only, so any dataset (the database's tables included) can be published.
#pragma once

#include "platform/data/DB.h"
#include "report/model/VrConnection.h"

class TDataSet;
class TField;

class TVrCustomDataSetConnection : public TVrCustomConnection {
    KELBOR_CLASS(TVrCustomDataSetConnection, TVrCustomConnection)
public:
    using TVrCustomConnection::TVrCustomConnection;
    ~TVrCustomDataSetConnection() override;
    // Published: DisableDataSource, RestoreDataSet.
    static void DeclareProperties(TPropTableBuilder& table);

    bool GetDisableDataSource() const { return FDisableDataSource; }
    void SetDisableDataSource(bool value) { FDisableDataSource = value; }
    bool GetRestoreDataSet() const { return FRestoreDataSet; }
    void SetRestoreDataSet(bool value) { FRestoreDataSet = value; }

    virtual TDataSet* GetDataSet() const { return nullptr; }

protected:
    void DoFirst() override;
    void DoNext() override;
    bool DoEOF() override;
    void DoGetCols() override;
    void DoGetRow() override;
    void DoSetFilter() override;
    void DoOpen() override;
    void DoRestore() override;
    // Forgets what was saved of a dataset that is going.
    void DataSetGone(TDataSet* dataSet);

private:
    TDataSet* CheckedDataSet() const;
    void WriteFieldValue(TField* field, TVPDataType type);

    bool FDisableDataSource = true;
    bool FRestoreDataSet = true;
    bool FFirstEofPending = false;
    bool FOpened = false;
    bool FWasActive = false;
    bool FControlsDisabled = false;
    void* FSavedPosition = nullptr;  // a bookmark of FSavedDataSet, freed at Restore
    TDataSet* FSavedDataSet = nullptr;
    AnsiString FSavedFilter;
    TFilterOptions FSavedFilterOptions;
    bool FSavedFiltered = false;
};

class TVrDataSetConnection : public TVrCustomDataSetConnection {
    KELBOR_CLASS(TVrDataSetConnection, TVrCustomDataSetConnection)
public:
    using TVrCustomDataSetConnection::TVrCustomDataSetConnection;
    ~TVrDataSetConnection() override;
    // Published: DataSet.
    static void DeclareProperties(TPropTableBuilder& table);

    TDataSet* GetDataSet() const override { return FDataSet; }
    void SetDataSet(TDataSet* value);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TDataSet* FDataSet = nullptr;
};

// The column type a dataset field type is sent as.
TVPDataType VeroColumnTypeOf(int fieldType);

void RegisterVrDataSetConnectionClasses();
