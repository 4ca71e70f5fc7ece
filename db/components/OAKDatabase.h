// TOAKDatabase: the component that names one database and connects it.
//
// It belongs to a session component (TOAKSession; the default session unless its owner is a
// session or SessionName names another), owns an engine session as its handle while connected
// (or borrows the handle of another component of the session with the same DatabaseName when
// both share handles), keeps the list of datasets that use it, and offers table names,
// transactions, creating and deleting the database file.
//
// Opening: a wrong password asks for another (OnPassword, else the password dialog unless
// SilentMode) and tries again; a file left in the middle of a commit, or lacking pages its
// tables use, asks whether to repair it (an old-format file is announced for conversion) and
// then rebuilds it: a new file beside it takes every readable row of every table through the
// copier that the table operations install (SetRebuildTableCopier), then takes the old file's
// place. A silent component asks OnNeedRepair
// only. A repair that cannot be done, or is declined silently, fails the open and leaves the file
// as it was, so every later open meets the question again. A file cut so short that it lacks
// what every opening reads (its catalogue) is asked about as any file lacking pages; declined,
// the open fails with the engine's EOAKFileCutShort (30715), and a rebuild of it keeps nothing
// (30716, and NothingKept in the repair result).
//
// Codes of this unit beyond the dataset framework's database errors:
//   20239 "Cannot repair database file '%s': %s"      the rebuild failed, was stopped or raised
//   30716 "Cannot repair database file '%s': %s"      the rebuild kept nothing: the file lacks what
//                                                       every opening reads
//   10498 "Database file '%s' needs repair: %s"        a silent open of a damaged file nobody answered
//
// Loaded from a form: properties first (Connected is only remembered), then Loaded connects.
// Configuration and state errors are the dataset framework's EDatabaseError "Name: message";
// engine failures pass through unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "db/components/OAKDataSet.h"
#include "db/components/OAKSessionHandle.h"
#include "platform/rtl/Component.h"

class TStrings;
class TfrmWait;
class TOAKBaseSession;
class TOAKSession;

using TOAKPasswordEvent = std::function<void(TObject* Sender, bool& Continue)>;
using TOAKNeedRepairEvent = std::function<void(TObject* Sender, bool& Repair)>;
// The progress of a long operation: percent done; clearing Continue stops it.
using TOAKProgressEvent = std::function<void(TObject* Sender, int32_t PercentDone, bool& Continue)>;

class TOAKDatabase;
// The table copy of a rebuild: copies every table of `source` (open exclusively) into `target`
// (a new, open database), repairing each table first when asked, reports progress through
// source.RepairProgress and each table's rows kept and lost through source.ReportRepairedTable.
// A table that cannot be read is reported lost and the copy goes on; it answers false, with the cause in
// `errorText`, when it was stopped or the new file could not take a table.
using TOAKRebuildTableCopier =
    std::function<bool(TOAKDatabase& source, TOAKDatabase& target, AnsiString& errorText, bool repairTables)>;
// Installs the copier (an empty one: none; a rebuild then fails with a text saying so).
void SetRebuildTableCopier(TOAKRebuildTableCopier copier);

// What a rebuild did with one table: the rows it copied and the rows of the table it could not read. A table whose
// own structure (its definitions, state or lock pages) cannot be read is lost: it is left out of the new file,
// Damage tells why, and its rows are not counted.
struct TOAKRepairedTable {
    TOAKRepairedTable() = default;
    TOAKRepairedTable(AnsiString tableName, int64_t rowsKept, int64_t rowsLost, AnsiString damage = AnsiString())
        : TableName(std::move(tableName)), RowsKept(rowsKept), RowsLost(rowsLost), Damage(std::move(damage)) {}

    AnsiString TableName;
    int64_t RowsKept = 0;
    int64_t RowsLost = 0;
    AnsiString Damage;
    bool Lost() const { return !Damage.empty(); }
};

// The outcome of the last rebuild of a database component, readable from AfterRepair on.
struct TOAKRepairResult {
    bool Succeeded = false;
    // The rebuild failed because the file lacks what every opening reads: nothing of it could be kept.
    bool NothingKept = false;
    // Why the rebuild failed; empty after a success.
    AnsiString ErrorText;
    std::vector<TOAKRepairedTable> Tables;
    // One line per value or record that could not be read.
    AnsiString Log;
    // The names of the tables lost whole, in the order of the rebuild.
    std::vector<AnsiString> LostTables() const;
    // "Table 'X' could not be read and is lost: why" per lost table, "Table 'X': n rows kept, m rows lost" per table
    // that lost rows, then the log; empty when nothing was lost.
    AnsiString LossText() const;
};

class TOAKDatabase : public TComponent, public TOAKDataSetDatabase {
    KELBOR_CLASS(TOAKDatabase, TComponent)
public:
    explicit TOAKDatabase(TComponent* AOwner);
    ~TOAKDatabase() override;

    static void DeclareProperties(TPropTableBuilder& table);

    // ---- published properties
    bool GetConnected() const { return FHandle != nullptr; }
    // While loading only remembered (Loaded applies it); otherwise Open or Close.
    void SetConnected(bool value);
    // Always the engine version "5.02 "; a stored value is ignored.
    AnsiString GetCurrentVersion() const;
    void SetCurrentVersion(const AnsiString&) {}
    const AnsiString& GetDatabaseFileName() const { return FDatabaseFileName; }
    // A new file name closes the database first.
    void SetDatabaseFileName(const AnsiString& value);
    const AnsiString& GetDatabaseName() const { return FDatabaseName; }
    // Refused on an open database, or when another component of the session has the name.
    void SetDatabaseName(const AnsiString& value);
    bool GetExclusive() const { return FExclusive; }
    void SetExclusive(bool value) { FExclusive = value; }
    const AnsiString& GetPassword() const { return FPassword; }
    void SetPassword(const AnsiString& value) { FPassword = value; }
    bool GetReadOnly() const override { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool GetHandleShared() const { return FHandleShared; }
    void SetHandleShared(bool value) { FHandleShared = value; }
    bool GetKeepConnection() const { return FKeepConnection; }
    // Turning it off closes a database that no OpenDatabase use holds.
    void SetKeepConnection(bool value);
    int32_t GetMaxConnections() const { return FMaxConnections; }
    void SetMaxConnections(int32_t value) { FMaxConnections = value; }
    bool GetMultiUser() const { return FMultiUser; }
    void SetMultiUser(bool value) { FMultiUser = value; }
    const AnsiString& GetSessionName() const { return FSessionName; }
    // Refused on an open database; otherwise binds to the named session.
    void SetSessionName(const AnsiString& value);
    bool GetSilentMode() const { return FSilentMode; }
    void SetSilentMode(bool value) { FSilentMode = value; }
    bool GetDisableTempFiles() const override { return FDisableTempFiles; }
    void SetDisableTempFiles(bool value) { FDisableTempFiles = value; }

    // ---- events (only the password, need-repair and repair events are fired)
    void SetOnPassword(TOAKPasswordEvent value) { FOnPassword = std::move(value); }
    const TOAKNeedRepairEvent& GetOnNeedRepair() const { return FOnNeedRepair; }
    void SetOnNeedRepair(TOAKNeedRepairEvent value) { FOnNeedRepair = std::move(value); }
    void SetBeforeRepair(TNotifyEvent value) { FBeforeRepair = std::move(value); }
    void SetOnRepairProgress(TOAKProgressEvent value) { FOnRepairProgress = std::move(value); }
    void SetAfterRepair(TNotifyEvent value) { FAfterRepair = std::move(value); }
    void SetBeforeCompact(TNotifyEvent value) { FBeforeCompact = std::move(value); }
    void SetOnCompactProgress(TOAKProgressEvent value) { FOnCompactProgress = std::move(value); }
    void SetAfterCompact(TNotifyEvent value) { FAfterCompact = std::move(value); }
    void SetBeforeChangePassword(TNotifyEvent value) { FBeforeChangePassword = std::move(value); }
    void SetOnChangePasswordProgress(TOAKProgressEvent value) { FOnChangePasswordProgress = std::move(value); }
    void SetAfterChangePassword(TNotifyEvent value) { FAfterChangePassword = std::move(value); }
    void SetBeforeChangeDatabaseSettings(TNotifyEvent value) { FBeforeChangeDatabaseSettings = std::move(value); }
    void SetOnChangeDatabaseSettingsProgress(TOAKProgressEvent value) {
        FOnChangeDatabaseSettingsProgress = std::move(value);
    }
    void SetAfterChangeDatabaseSettings(TNotifyEvent value) { FAfterChangeDatabaseSettings = std::move(value); }

    // ---- connection
    void Open();
    // Closes the datasets (queries first, then the others from the last), then gives back a
    // borrowed handle or disconnects and frees its own; components borrowing its own handle
    // are closed first.
    void Close();
    void Loaded() override;

    // The table names of the database, connecting for the call when closed (and closing again).
    void GetTableNames(TStrings& list);
    // Whether the table exists; connects when closed and stays connected.
    bool TableExists(const AnsiString& tableName) override;
    void StartTransaction() override;
    void Commit(bool flush = true) override;
    void Rollback() override;
    bool GetInTransaction() const;
    // Creates the database file (the database must be closed).
    void CreateDatabase();
    // Deletes the database file (the database must be closed).
    void DeleteDatabase();
    // Rebuilds the database file through DatabaseFileName + ".tmp", which then takes its place;
    // false with `errorText` on failure (the file is left as it was). After a success `errorText`
    // tells what could not be read, empty when nothing. GetRepairResult holds the details.
    // `beforeReplacing`, when given, is called once the new file holds all that could be kept (GetRepairResult
    // tells it) and before that file takes the old one's place; what it raises fails the rebuild, leaving the file
    // as it was.
    bool RebuildDatabaseFile(AnsiString& errorText, const std::function<void()>& beforeReplacing = {});
    const TOAKRepairResult& GetRepairResult() const { return FRepairResult; }
    // Called by the rebuild's copier once per table copied.
    void ReportRepairedTable(const TOAKRepairedTable& table, const AnsiString& log);
    // The progress of a rebuild: OnRepairProgress when assigned, else the wait window; answers
    // whether to go on.
    bool RepairProgress(int32_t percentDone);

    // ---- state shared with the session and the datasets
    // The engine session while connected (owned, or borrowed), else nullptr.
    TOAKBaseSession* GetHandle() const override { return FHandle; }
    bool GetHandleBorrowed() const { return FHandleBorrowed; }
    TOAKSession* GetSession() const { return FSession; }
    bool GetTemporary() const { return FTemporary; }
    void SetTemporary(bool value) { FTemporary = value; }
    int32_t GetUseCount() const { return FUseCount; }
    void IncUseCount() { ++FUseCount; }
    void DecUseCount() {
        if (FUseCount > 0) --FUseCount;
    }
    uint8_t GetEncryptionID() const { return FSettings.EncryptionID; }
    void SetEncryptionID(uint8_t value) { FSettings.EncryptionID = value; }
    int32_t GetPageSize() const { return FSettings.PageSize; }
    void SetPageSize(int32_t value) { FSettings.PageSize = value; }
    int32_t GetExtentSize() const { return FSettings.ExtentSize; }
    void SetExtentSize(int32_t value) { FSettings.ExtentSize = value; }
    // Datasets register while they use this database and leave as they close.
    void AddDataSet(TOAKDataSet* dataSet) override;
    void RemoveDataSet(TOAKDataSet* dataSet) override;
    int GetDataSetCount() const { return static_cast<int>(FDataSets.size()); }
    TOAKDataSet* GetDataSet(int index) const { return FDataSets.at(static_cast<size_t>(index)); }
    // While Close runs (closing datasets must not close or free it again).
    bool GetClosing() const { return FClosing; }
    // Called by a session that is going: close, then bind to the default session (or to none
    // when the default session itself goes).
    void SessionDestroyed(TOAKSession* session);

    // The answers of the questions Open asks.
    bool DoPassword();
    // missingPages: the pages in use the file lacks, named in the question; 0 for a file left committing.
    bool DoNeedRepair(int32_t missingPages);
    bool ConfirmOldFormatConversion();

private:
    void CheckDatabaseName() const;
    void CheckActive() const;
    void CheckInactive() const;
    void RegisterDatabaseName(const AnsiString& name);
    void BindToSession(bool activate);
    void JoinSession(TOAKSession* session);
    void LeaveSession();
    TOAKDatabase* FindLender() const;
    TOAKHandleSettings HandleSettings() const;
    std::unique_ptr<TOAKBaseSession> ConnectHandle();
    std::unique_ptr<TOAKBaseSession> CreateHandle() const;
    // Asks the repair or conversion question for a connected handle and rebuilds on yes;
    // answers the handle to keep (a fresh one after a rebuild).
    std::unique_ptr<TOAKBaseSession> RepairIfNeeded(std::unique_ptr<TOAKBaseSession> handle);
    // Whether to rebuild the damaged file: OnNeedRepair or the question, 10498 for a silent open
    // nobody answers.
    bool AskRepair(int32_t missingPages, bool oldFormat);
    // Rebuilds the file and connects a fresh handle to it; 20239 or 30716 when the rebuild fails.
    std::unique_ptr<TOAKBaseSession> RebuildAndConnect();
    // The start and finish callbacks of a rebuild: the repair events, else the wait window.
    void StartRepair();
    void FinishRepair();
    // Copies every table into the new file `fileName`; false with `errorText` when it did not finish.
    bool CopyIntoFile(const AnsiString& fileName, AnsiString& errorText, bool repairTables);
    void CloseDataSets();

    std::vector<TOAKDataSet*> FDataSets;
    bool FClosing = false;
    bool FKeepConnection = true;
    bool FTemporary = false;
    bool FStreamedConnected = false;
    bool FHandleBorrowed = false;
    bool FHandleShared = false;
    bool FReadOnly = false;
    bool FExclusive = false;
    int32_t FUseCount = 0;
    TOAKBaseSession* FHandle = nullptr;
    std::unique_ptr<TOAKBaseSession> FOwnHandle;
    TOAKSession* FSession = nullptr;
    AnsiString FSessionName;
    AnsiString FDatabaseName;
    AnsiString FDatabaseFileName;
    AnsiString FPassword;
    // Encryption id, page size and extent size; the other fields are filled per connect.
    TOAKHandleSettings FSettings;
    bool FNoPrompts = false;
    bool FSilentMode = false;
    bool FMultiUser = false;
    int32_t FMaxConnections = 500;
    bool FDisableTempFiles = false;
    TOAKPasswordEvent FOnPassword;
    TNotifyEvent FBeforeRepair;
    TOAKProgressEvent FOnRepairProgress;
    TNotifyEvent FAfterRepair;
    TNotifyEvent FBeforeCompact;
    TOAKProgressEvent FOnCompactProgress;
    TNotifyEvent FAfterCompact;
    TNotifyEvent FBeforeChangePassword;
    TOAKProgressEvent FOnChangePasswordProgress;
    TNotifyEvent FAfterChangePassword;
    TNotifyEvent FAfterChangeDatabaseSettings;
    TOAKProgressEvent FOnChangeDatabaseSettingsProgress;
    TNotifyEvent FBeforeChangeDatabaseSettings;
    TOAKNeedRepairEvent FOnNeedRepair;
    TfrmWait* FWait = nullptr;  // the rebuild's wait window while shown; it frees itself
    TOAKRepairResult FRepairResult;
};
