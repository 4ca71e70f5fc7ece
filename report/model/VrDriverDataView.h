// TVeroDriverDataView: a data view over a data-link driver. It substitutes its parameters into its
// SQL query, opens a result set through a link of its database and serves the driver's rows.
#pragma once

#include <memory>

#include "report/model/VrData.h"

class TDataConnection;
class TDataResultSet;
class TStringList;
class TVeroDatabase;

class TVeroDriverDataView : public TVeroBaseDataView {
    KELBOR_CLASS(TVeroDriverDataView, TVeroBaseDataView)
public:
    explicit TVeroDriverDataView(TComponent* AOwner);
    ~TVeroDriverDataView() override;
    // Published: Database, Query (also read as SQL), QueryParams (also read as Params), QueryStruct.
    static void DeclareProperties(TPropTableBuilder& table);

    // Runs the query; raises for a missing database, a driver failure or a column whose type differs
    // from its field's, and then stays closed.
    void Activate() override;
    void Deactivate() override;
    void FetchRow(int mode) override;
    void GetFields(std::vector<TVeroDataFieldInfo>& list) override;
    // The driver takes no filter: the query runs anew (its parameters evaluated afresh).
    void SetFilter(TStringList& list) override;
    // Raises "SetRemoteSort not supported.".
    void SetRemoteSort(TStringList& list) override;
    void Notification(TComponent* component, TOperation operation) override;

    // The query with each ":name" whose whole identifier equals a parameter's name (any case)
    // replaced by the parameter's value evaluated as a data-text expression.
    AnsiString SubstitutedQuery();

    TVeroDatabase* GetDatabase() const { return FDatabase; }
    void SetDatabase(TVeroDatabase* value);
    const AnsiString& GetQuery() const { return FQuery; }
    void SetQuery(const AnsiString& value) { FQuery = value; }
    TStringList* GetQueryParams() const { return FQueryParams.get(); }
    void SetQueryParams(TStringList* value);
    const AnsiString& GetQueryStruct() const { return FQueryStruct; }
    void SetQueryStruct(const AnsiString& value) { FQueryStruct = value; }

private:
    void Close();

    TVeroDatabase* FDatabase = nullptr;
    AnsiString FQuery;
    std::unique_ptr<TStringList> FQueryParams;
    AnsiString FQueryStruct;
    TDataConnection* FLink = nullptr;  // the database's, given back on close
    std::unique_ptr<TDataResultSet> FResult;
    bool FDatabaseActive = false;
};

// The class under its older name, so projects naming it still load.
class TVeroSQLDataView : public TVeroDriverDataView {
    KELBOR_CLASS(TVeroSQLDataView, TVeroDriverDataView)
public:
    using TVeroDriverDataView::TVeroDriverDataView;
};

// Registers the class and its older name (idempotent).
void RegisterVeroDriverDataViewClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroDriverDataView();
