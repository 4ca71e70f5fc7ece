// TOAKQuery: the dataset component that runs SQL text. It keeps the text and its parameters, hands them to an SQL
// processor (db/sql/OAKSQLProcessor.h) while prepared, and shows the result cursor of the last statement, which
// belongs to the processor. Statements without rows run through ExecSQL and report RowsAffected. Unbound
// parameters may be filled from a master dataset through DataSource; a scroll of the master reopens the query.
//
// States: unprepared (no processor) -> prepared (a processor holding the text) -> open (its result cursor). Opening
// prepares when needed; Disconnect, a new text and the release of the last database flag unprepare.
//
// Stored form: besides the published properties, "Data" (the SQL text as raw bytes) and "ParamData" (the
// parameters, written when there is at least one).
//
// Ownership: the query owns SQL, Params, the parameter link and the processor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/components/OAKDataSet.h"

class TDataSource;
class TField;
class TOAKQueryDataLink;
class TOAKSQLProcessor;
class TParam;
class TStringList;
class TStrings;

class TOAKQuery : public TOAKDataSet {
    KELBOR_CLASS(TOAKQuery, TOAKDataSet)
public:
    explicit TOAKQuery(TComponent* AOwner);
    ~TOAKQuery() override;

    // Published: DataSource, ParamCheck, RequestLive, SQL.
    static void DeclareProperties(TPropTableBuilder& table);
    void DefineProperties(TFiler& filer) override;
    void Loaded() override;

    TDataSource* GetDataSource() const override;
    // "Circular datalinks are not allowed" for a source that leads back to this query.
    void SetDataSource(TDataSource* value);
    bool GetParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool value) { FParamCheck = value; }
    bool GetRequestLive() const { return FRequestLive; }
    void SetRequestLive(bool value);
    TStrings* GetSQL() const;
    // A different text disconnects the query first; the same text changes nothing.
    void SetSQL(TStrings* value);
    TParams* GetParams() const { return FParams.get(); }
    // Values are copied by name.
    void SetParams(TParams* value);
    TParam* ParamByName(const AnsiString& name) const;
    // The text handed to the processor: the SQL text after the parameter markers were read.
    const AnsiString& GetText() const { return FText; }

    bool GetPrepared() const { return FPrepared; }
    void SetPrepared(bool value);
    void Prepare() { SetPrepared(true); }
    void UnPrepare();
    void ExecSQL();
    // While prepared the processor's count, else the count saved when it was freed (-1 before any run).
    int32_t GetRowsAffected() const;
    TOAKSQLProcessor* GetProcessor() const { return FProcessor.get(); }

    // Closes and reopens the open query so that the parameters are taken from the master again.
    void RefreshParams();
    // Each parameter paired with the master's field of its name (when the master has one) and this query's field.
    void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields);

    void Disconnect() override;
    void SetDBFlag(int flag, bool value) override;

    AnsiString PSGetTableName() override;
    // A non-empty text becomes the SQL text.
    void PSSetCommandText(const AnsiString& text);
    void PSExecute() { ExecSQL(); }
    // An index definition on the columns of the ORDER BY clause; owned by the caller.
    TIndexDef* PSGetDefaultOrder() override;
    TParams* PSGetParams() override { return FParams.get(); }
    void PSSetParams(TParams* params) override;

protected:
    TOAKCursor* CreateHandle() override;
    // The processor's result cursor is the processor's: a close lets go of it without freeing it, and the next
    // open runs the statement again (a projection that reopens the dataset keeps it as the kept cursor).
    void DestroyHandle() override;
    // The result cursor of a prepared query comes back at the next open with the same columns.
    bool KeepsDefinitions() const override;
    void InternalRefresh() override;

private:
    void QueryChanged();
    TOAKCursor* ExecuteQuery(bool wantCursor);
    void SetParamsFromMaster();
    void CopyParamsToProcessor();

    std::unique_ptr<TOAKSQLProcessor> FProcessor;
    // The cursor of the last run, owned by the processor (none once the processor is freed).
    TOAKCursor* FResultCursor = nullptr;
    std::unique_ptr<TStringList> FSQL;
    bool FPrepared = false;
    std::unique_ptr<TParams> FParams;
    AnsiString FText;
    // The text read from the form's "Data" until Loaded.
    AnsiString FStoredText;
    std::unique_ptr<TOAKQueryDataLink> FDataLink;
    int32_t FRowsAffected = -1;
    bool FRequestLive = false;
    bool FParamCheck = true;
    bool FExecuting = false;
    bool FRowsFromProcessor = false;
};

// Installs the statement runner of TOAKDataSet::PSExecuteStatement: a query owned for the call.
void InstallOAKQueryStatementRunner();
