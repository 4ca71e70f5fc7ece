/*
 * Ties a database component to a session by name and gives it a storage handle, either its own or
 * one borrowed from an open component of the same name. Opening binds to the session, then creates
 * and connects handles in a loop that may ask for a password or a repair on the way. A repair has
 * a registered copier write the tables into a new file beside the old one, which is then renamed
 * over it. Closing shuts the datasets first, then the borrowers, and the owned handle last. The
 * component's settings feed each new handle, and some are read back from the file after opening.
 */
#include "db/components/OAKDatabase.h"

#include <algorithm>

#include "db/components/OAKDlgWait.h"
#include "db/components/OAKPasswordDialog.h"
#include "db/components/OAKSession.h"
#include "db/storage/OAKBase.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKRollbackJournal.h"
#include "db/storage/OAKTypes.h"
#include "platform/data/DB.h"
#include "platform/gui/Forms.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/os/Collation.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The native error that makes ConnectHandle ask for a password and try again; other engine errors
// pass through it unchanged.
constexpr int32_t kWrongPassword = 30445;
constexpr int32_t kRepairFailed = 20239;
constexpr int32_t kNeedsRepair = 10498;
// Takes the place of kRepairFailed when the rebuild could not even open the damaged file to copy
// from it.
constexpr int32_t kNothingKept = 30716;
// Files of this format version or older are converted rather than repaired.
constexpr double kLastOldFormatVersion = 2.99;

// Holds the session lock for a scope.
class TSessionLockGuard {
public:
    // The session must not be null and must outlive the guard, which keeps the bare pointer.
    explicit TSessionLockGuard(TOAKSession* session) : FSession(session) { FSession->LockSession(); }
    ~TSessionLockGuard() { FSession->UnlockSession(); }
    TSessionLockGuard(const TSessionLockGuard&) = delete;
    TSessionLockGuard& operator=(const TSessionLockGuard&) = delete;

private:
    TOAKSession* FSession;
};

// A function-local static is built on first use, so a copier can be registered from another unit's
// static initialisation whatever order the units start in.
TOAKRebuildTableCopier& Copier() {
    static TOAKRebuildTableCopier copier;
    return copier;
}

// Whether the object is of the named class or derives from it; the query component lives in
// the dataset unit, above this one.
bool IsKindOf(const TObject* object, const char* className) {
    for (TClass cls = object->ClassType(); cls; cls = cls->ClassParent())
        if (AnsiString(cls->ClassName()) == className) return true;
    return false;
}

}  // namespace

// Until a copier is set here, CopyIntoFile fails with "Database rebuild is not available".
void SetRebuildTableCopier(TOAKRebuildTableCopier copier) { Copier() = std::move(copier); }

void TOAKDatabase::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TOAKDatabase> d(table);
    d.Bool("Connected", &TOAKDatabase::GetConnected, &TOAKDatabase::SetConnected).Default(false);
    d.String("CurrentVersion", &TOAKDatabase::GetCurrentVersion, &TOAKDatabase::SetCurrentVersion);
    d.String("DatabaseFileName", &TOAKDatabase::GetDatabaseFileName, &TOAKDatabase::SetDatabaseFileName);
    d.String("DatabaseName", &TOAKDatabase::GetDatabaseName, &TOAKDatabase::SetDatabaseName);
    d.Bool("Exclusive", &TOAKDatabase::GetExclusive, &TOAKDatabase::SetExclusive);
    d.String("Password", &TOAKDatabase::GetPassword, &TOAKDatabase::SetPassword);
    d.Bool("ReadOnly", &TOAKDatabase::GetReadOnly, &TOAKDatabase::SetReadOnly).Default(false);
    d.Bool("HandleShared", &TOAKDatabase::GetHandleShared, &TOAKDatabase::SetHandleShared).Default(false);
    d.Bool("KeepConnection", &TOAKDatabase::GetKeepConnection, &TOAKDatabase::SetKeepConnection).Default(true);
    d.Integer("MaxConnections", &TOAKDatabase::GetMaxConnections, &TOAKDatabase::SetMaxConnections).Default(500);
    d.Bool("MultiUser", &TOAKDatabase::GetMultiUser, &TOAKDatabase::SetMultiUser);
    d.String("SessionName", &TOAKDatabase::GetSessionName, &TOAKDatabase::SetSessionName);
    d.Bool("SilentMode", &TOAKDatabase::GetSilentMode, &TOAKDatabase::SetSilentMode).Default(false);
    d.Bool("DisableTempFiles", &TOAKDatabase::GetDisableTempFiles, &TOAKDatabase::SetDisableTempFiles).Default(false);
    // Events are declared by name alone, without a getter or setter.
    for (const char* event :
         {"OnPassword", "BeforeRepair", "OnRepairProgress", "AfterRepair", "BeforeCompact", "OnCompactProgress",
          "AfterCompact", "BeforeChangePassword", "OnChangePasswordProgress", "AfterChangePassword", "OnNeedRepair",
          "BeforeChangeDatabaseSettings", "OnChangeDatabaseSettingsProgress", "AfterChangeDatabaseSettings"})
        d.Method(event);
}

TOAKDatabase::TOAKDatabase(TComponent* AOwner) : TComponent(AOwner) {
    // An owner that is itself a session comes first, then the first automatically named session
    // among the owner's components, then the default session.
    auto* session = dynamic_cast<TOAKSession*>(AOwner);
    // A session of the owner that names itself automatically takes the owner's new databases;
    // it cannot see this one as a database while the base part is being inserted.
    for (int i = 0; AOwner && !session && i < AOwner->GetComponentCount(); ++i) {
        auto* ownerSession = dynamic_cast<TOAKSession*>(AOwner->GetComponent(i));
        if (ownerSession && ownerSession->GetAutoSessionName()) session = ownerSession;
    }
    if (!session) session = DefaultSession();
    FSessionName = session->GetSessionName();
    JoinSession(session);
}

TOAKDatabase::~TOAKDatabase() {
    // Marks the component as going before anything closes, so that SessionDestroyed and
    // SetSessionName no longer bind it to a session.
    Destroying();
    try {
        Close();
    } catch (...) {
        // Going regardless: the handle is freed below with the component.
    }
    LeaveSession();
}

// ---- properties ----------------------------------------------------------------------------

AnsiString TOAKDatabase::GetCurrentVersion() const { return OAKCurrentVersion(); }

// While the form is loading, the other properties may not have arrived yet, so the wish to connect
// is remembered and Loaded acts on it.
void TOAKDatabase::SetConnected(bool value) {
    if (IsLoading()) {
        FStreamedConnected = value;
        return;
    }
    if (value == GetConnected()) return;
    if (value)
        Open();
    else
        Close();
}

void TOAKDatabase::SetDatabaseName(const AnsiString& value) {
    if (IsLoading()) {
        FDatabaseName = value;
        return;
    }
    if (value == FDatabaseName) return;
    CheckInactive();
    // Registration comes before the assignment: a duplicate raises an exception here and the
    // component keeps its old name. A change of case alone passes, as the search skips this
    // component.
    RegisterDatabaseName(value);
    FDatabaseName = value;
}

void TOAKDatabase::SetDatabaseFileName(const AnsiString& value) {
    if (IsLoading()) {
        FDatabaseFileName = value;
        return;
    }
    if (value == FDatabaseFileName) return;
    // A new file name closes an open database, where SetDatabaseName would refuse.
    SetConnected(false);
    FDatabaseFileName = value;
}

void TOAKDatabase::SetSessionName(const AnsiString& value) {
    if (IsLoading()) {
        FSessionName = value;
        return;
    }
    // Checked ahead of the comparison, so on an open database even setting the present name raises
    // an exception.
    CheckInactive();
    if (value == FSessionName) return;
    FSessionName = value;
    // Binding without activation can find no session of that name; the component then stays in its
    // old session until Open binds it again.
    if (!IsDestroying()) BindToSession(false);
}

void TOAKDatabase::SetKeepConnection(bool value) {
    if (value == FKeepConnection) return;
    FKeepConnection = value;
    // With nobody using the connection there is no later release to close it, so it is closed at
    // once. While loading, the close is left out.
    if (!value && FUseCount == 0 && !IsLoading()) Close();
}

void TOAKDatabase::Loaded() {
    TComponent::Loaded();
    // Open binds to the session itself, so a separate binding is needed just when the database
    // stays closed.
    if (FStreamedConnected)
        Open();
    else
        BindToSession(false);
}

// ---- session binding -----------------------------------------------------------------------

void TOAKDatabase::CheckDatabaseName() const {
    if (FDatabaseName.empty() && !FTemporary) DatabaseError("Database name missing", this);
}

void TOAKDatabase::CheckActive() const {
    if (!FHandle) DatabaseError("Cannot perform this operation on a closed database", this);
}

void TOAKDatabase::CheckInactive() const {
    if (FHandle) DatabaseError("Cannot perform this operation on an open database", this);
}

// Keeps names unique within the session, ignoring case. Two components may bear the same name if
// both have HandleShared set; otherwise an idle temporary one is deleted, and one that is
// permanent or in use raises an exception. Without a session nothing is checked; BindToSession
// calls this again after joining one.
void TOAKDatabase::RegisterDatabaseName(const AnsiString& name) {
    if (!FSession) return;
    std::lock_guard guard(SessionLock());
    for (int i = 0; i < FSession->GetDatabaseCount(); ++i) {
        TOAKDatabase* other = FSession->GetDatabase(i);
        if (other == this) continue;
        if (other->FDatabaseName.empty() && !other->FTemporary) continue;
        if (!AnsiSameText(other->FDatabaseName, name)) continue;
        if (FHandleShared && other->FHandleShared) return;
        if (!other->FTemporary || other->FUseCount > 0) DatabaseErrorFmt("Duplicate database name '%s'", name, this);
        // An idle temporary component gives way.
        delete other;
        // The deleted component took itself out of the session's list, so the loop must not go on
        // with its index.
        return;
    }
}

// With activate false a missing session leaves the present binding as it is. With activate true
// the session is also made active, which Open, CreateDatabase and the rebuild rely on.
void TOAKDatabase::BindToSession(bool activate) {
    TOAKSession* session = activate ? Sessions().GetSession(FSessionName) : Sessions().FindSession(FSessionName);
    if (!session) return;
    if (session != FSession) {
        LeaveSession();
        JoinSession(session);
        // This runs after joining because the search goes through the list of the session in
        // FSession.
        RegisterDatabaseName(FDatabaseName);
    }
    if (activate) FSession->SetActive(true);
}

void TOAKDatabase::JoinSession(TOAKSession* session) {
    FSession = session;
    if (FSession) FSession->AddDatabase(this);
}

void TOAKDatabase::LeaveSession() {
    if (!FSession) return;
    TOAKSession* session = FSession;
    // Cleared before the call, so that anything called back from RemoveDatabase finds this
    // component already detached.
    FSession = nullptr;
    session->RemoveDatabase(this);
}

void TOAKDatabase::SessionDestroyed(TOAKSession* session) {
    if (session != FSession) return;
    try {
        Close();
    } catch (...) {
        // The session goes whatever its databases answer.
    }
    // Set to null without RemoveDatabase, since the session itself is going.
    FSession = nullptr;
    // After the default session the name is kept and no new binding is tried; after another one
    // the name is cleared and the component looks for a session again.
    if (!session->GetIsDefault() && !IsDestroying()) {
        FSessionName.clear();
        BindToSession(false);
    }
}

// ---- opening and closing -------------------------------------------------------------------

TOAKDatabase* TOAKDatabase::FindLender() const {
    // A borrower can lend as well, since it passes on the same pointer. The caller has already
    // checked that this component shares its handle.
    for (int i = 0; i < FSession->GetDatabaseCount(); ++i) {
        TOAKDatabase* other = FSession->GetDatabase(i);
        if (other != this && other->FHandleShared && other->FHandle &&
            AnsiSameText(other->FDatabaseName, FDatabaseName))
            return other;
    }
    return nullptr;
}

TOAKHandleSettings TOAKDatabase::HandleSettings() const {
    // FSettings supplies the values without a field of their own, such as page size, extent size
    // and encryption; the component's fields are laid over them.
    TOAKHandleSettings settings = FSettings;
    settings.DatabaseName = FDatabaseName;
    // A temporary component opens the database its name denotes.
    settings.DatabaseFileName = FDatabaseFileName.empty() && FTemporary ? FDatabaseName : FDatabaseFileName;
    settings.Password = FPassword;
    settings.MaxConnections = FMaxConnections;
    settings.ReadOnly = FReadOnly;
    settings.Exclusive = FExclusive;
    settings.MultiUser = FMultiUser;
    return settings;
}

// The handle comes back unconnected, so the caller has to call SetConnected.
std::unique_ptr<TOAKBaseSession> TOAKDatabase::CreateHandle() const {
    std::unique_ptr<TOAKBaseSession> handle = HandleFactory().CreateHandle(HandleSettings());
    if (!handle) DatabaseError("Database open error", this);
    return handle;
}

std::unique_ptr<TOAKBaseSession> TOAKDatabase::ConnectHandle() {
    // Each pass builds a new handle from the current settings, so a password entered after a
    // failure takes effect on the next pass. The loop ends with a connected handle or an
    // exception.
    for (;;) {
        std::unique_ptr<TOAKBaseSession> handle = CreateHandle();
        try {
            handle->SetConnected(true);
            return RepairIfNeeded(std::move(handle));
        } catch (const EOAKFileCutShort& e) {
            // The file cannot be opened as it stands: a rebuild is all there is to offer, and a refusal fails the
            // open with the damage.
            handle.reset();
            // No question is asked in the designer or during a rebuild. In a rebuild this rethrow
            // is what reaches RebuildDatabaseFile, which then records that nothing was kept.
            if (IsDesigning() || FNoPrompts || !AskRepair(e.GetMissingPages(), false)) throw;
            return RebuildAndConnect();
        } catch (const EOAKException& e) {
            if (e.GetNativeError() != kWrongPassword) throw;
            handle.reset();
            // Asked inside the handler, so a refusal passes the engine's exception on unchanged.
            if (!DoPassword()) throw;
        }
    }
}

// Takes over a connected handle and gives one back. If repair is refused, the same handle is
// returned and the database opens as it stands, unlike a file cut short, where refusal fails the
// open.
std::unique_ptr<TOAKBaseSession> TOAKDatabase::RepairIfNeeded(std::unique_ptr<TOAKBaseSession> handle) {
    double version = 0;
    int32_t missingPages = 0;
    // A rebuild opens the damaged file on purpose.
    if (IsDesigning() || FNoPrompts || !HandleFactory().NeedsRepair(*handle, version, missingPages)) return handle;
    // Missing pages are damage whatever the format: the rebuild is asked for, not announced as a conversion.
    const bool oldFormat = version <= kLastOldFormatVersion && missingPages == 0;
    // Version 2.5 with no missing pages is offered as a conversion; version 2.5 with 3 missing
    // pages is asked about as damage. Version 2.99 itself still counts as old.
    if (!AskRepair(missingPages, oldFormat)) return handle;
    // The file has to be let go first, because the rebuild opens it exclusively and renames a new
    // file over it.
    handle->SetConnected(false);
    handle.reset();
    return RebuildAndConnect();
}

bool TOAKDatabase::AskRepair(int32_t missingPages, bool oldFormat) {
    // Silent mode without a handler has nobody to ask, so the reason is raised as an exception
    // instead of choosing for the user.
    if (FSilentMode && !FOnNeedRepair) {
        const AnsiString reason = missingPages > 0
                                      ? Format("it is damaged: %d of the pages it uses are missing", {missingPages})
                                  : oldFormat ? AnsiString("it is of an old format")
                                              : AnsiString("it was not correctly closed last time");
        throw EOAKException(kNeedsRepair, "Database file '%s' needs repair: %s", {FDatabaseFileName, reason});
    }
    // In silent mode the handler decides for old formats too. Otherwise an old format goes to the
    // conversion notice, which does not call the handler.
    return (FSilentMode || !oldFormat) ? DoNeedRepair(missingPages) : ConfirmOldFormatConversion();
}

std::unique_ptr<TOAKBaseSession> TOAKDatabase::RebuildAndConnect() {
    // The rebuild opens this same database again. Without the flag that inner opening would ask
    // about the repair once more and could start another rebuild inside this one.
    const bool noPrompts = FNoPrompts;
    FNoPrompts = true;
    AnsiString errorText;
    bool rebuilt = false;
    try {
        rebuilt = RebuildDatabaseFile(errorText);
    } catch (...) {
        FNoPrompts = noPrompts;
        throw;
    }
    FNoPrompts = noPrompts;
    // The damaged file is never opened as if it had been repaired.
    if (!rebuilt)
        throw EOAKException(FRepairResult.NothingKept ? kNothingKept : kRepairFailed,
                            "Cannot repair database file '%s': %s", {FDatabaseFileName, errorText});
    // Text after a successful rebuild is not an error: it lists the tables and rows lost, together
    // with the log.
    if (!errorText.empty() && !FSilentMode && Application) MessageDlg(errorText, mtWarning, TMsgDlgButtons{mbOK});
    // Connected directly and not through ConnectHandle, so the rebuilt file does not lead to
    // another round of questions.
    std::unique_ptr<TOAKBaseSession> handle = CreateHandle();
    handle->SetConnected(true);
    return handle;
}

void TOAKDatabase::Open() {
    if (FHandle) return;
    CheckDatabaseName();
    BindToSession(true);
    if (FHandleShared) {
        // The lender stays the owner, and FOwnHandle stays empty here. The file name is not
        // checked and no settings are read.
        if (TOAKDatabase* lender = FindLender()) {
            FHandle = lender->FHandle;
            FHandleBorrowed = true;
            return;
        }
    }
    try {
        // A rebuild started below locks the same session again, through the inner Open and the
        // target database, so the session lock must allow nesting on one thread.
        TSessionLockGuard lock(FSession);
        if (!FTemporary && !FileExists(FDatabaseFileName))
            DatabaseErrorFmt("Database file '%s' does not exist", FDatabaseFileName, this);
        FOwnHandle = ConnectHandle();
        FHandle = FOwnHandle.get();
        FHandleBorrowed = false;
        // Starts from the requested values, so a setting that ReadSettings leaves alone keeps what
        // was asked for.
        TOAKHandleSettings actual = HandleSettings();
        HandleFactory().ReadSettings(*FHandle, actual);
        // In the designer ReadOnly stays as it was set, instead of taking over the state of the
        // opened file.
        if (!IsDesigning()) FReadOnly = actual.ReadOnly;
        FSettings.EncryptionID = actual.EncryptionID;
        FSettings.PageSize = actual.PageSize;
        FSettings.ExtentSize = actual.ExtentSize;
        FMaxConnections = actual.MaxConnections;
    } catch (const Exception& e) {
        if (!IsDesigning()) throw;
        // The form designer shows the failure instead of failing the form.
        if (Application) MessageDlg(e.GetMessage(), mtError, TMsgDlgButtons{mbOK});
        return;
    }
    FSession->DBNotification(dbOpen, this);
}

void TOAKDatabase::Close() {
    // FClosing turns away a second Close called from a dataset that is being closed further down.
    if (!FHandle || FClosing) return;
    if (FSession) FSession->DBNotification(dbClose, this);
    FClosing = true;
    try {
        CloseDataSets();
    } catch (...) {
        // If a dataset fails to close, the handle is kept and the database stays open, so Close
        // can be tried again.
        FClosing = false;
        throw;
    }
    FClosing = false;
    if (FHandleBorrowed) {
        FHandleBorrowed = false;
    } else if (FSession) {
        // A borrower must not keep a handle that is about to go.
        for (int i = FSession->GetDatabaseCount(); i-- > 0;) {
            // Closing one borrower may take others out of the list. If the count falls from 5 to 3
            // after index 4, index 3 is skipped and the loop goes on with 2.
            if (i >= FSession->GetDatabaseCount()) continue;
            TOAKDatabase* other = FSession->GetDatabase(i);
            if (other != this && other->FHandleBorrowed && other->FHandle == FHandle) other->Close();
        }
    }
    // The component counts as closed before the handle disconnects. Should that disconnection
    // throw, the local pointer still frees the handle. For a borrower the local pointer is empty
    // and nothing is disconnected.
    FHandle = nullptr;
    FUseCount = 0;
    if (std::unique_ptr<TOAKBaseSession> own = std::move(FOwnHandle)) own->SetConnected(false);
}

void TOAKDatabase::CloseDataSets() {
    // Queries first, as they may read through the tables' cursors; each dataset leaves the list
    // as it closes, and one that does not is taken out here so the loop ends.
    // A query also gives up its preparation, whose commands and result cursor run on this database.
    auto closeOne = [this](TOAKDataSet* dataSet) {
        if (IsKindOf(dataSet, "TOAKQuery"))
            dataSet->Disconnect();
        else
            dataSet->Close();
        RemoveDataSet(dataSet);
    };
    for (;;) {
        // The search starts over after each query, because closing one changes FDataSets and makes
        // its iterators invalid.
        auto query =
            std::find_if(FDataSets.begin(), FDataSets.end(), [](TOAKDataSet* d) { return IsKindOf(d, "TOAKQuery"); });
        if (query == FDataSets.end()) break;
        closeOne(*query);
    }
    while (!FDataSets.empty()) closeOne(FDataSets.back());
}

void TOAKDatabase::AddDataSet(TOAKDataSet* dataSet) {
    // A dataset is listed once, however often it is added.
    if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end()) FDataSets.push_back(dataSet);
}

void TOAKDatabase::RemoveDataSet(TOAKDataSet* dataSet) {
    // Removing a dataset that is not listed does nothing; closeOne counts on this when the dataset
    // has already taken itself out.
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), dataSet), FDataSets.end());
}

// ---- questions -----------------------------------------------------------------------------

bool TOAKDatabase::DoPassword() {
    // The handler comes first, even in silent mode, and refuses unless it sets goOn. Answering
    // true without changing the password leads to the same error and the same question again.
    if (FOnPassword) {
        bool goOn = false;
        FOnPassword(this, goOn);
        return goOn;
    }
    if (FSilentMode) return false;
    return TOAKPassDialog::Ask(this, "");
}

bool TOAKDatabase::DoNeedRepair(int32_t missingPages) {
    // As with the password, the handler decides even when prompts are off, and leaving its
    // argument alone means no repair.
    if (FOnNeedRepair) {
        bool repair = false;
        FOnNeedRepair(this, repair);
        return repair;
    }
    // Without an application or with prompts off the answer is no, so nothing is rebuilt without
    // consent.
    if (FNoPrompts || !Application) return false;
    const AnsiString question =
        missingPages > 0
            ? Format("Database file is damaged: %d of the pages it uses are missing. Do you want to repair it?",
                     {missingPages})
            : AnsiString("Database file was not correctly closed last time. Do you want to repair it?");
    return MessageDlg(question, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes;
}

// Informs and does not ask: the message has a single OK button and the conversion follows. Without
// an application it goes ahead with no message.
bool TOAKDatabase::ConfirmOldFormatConversion() {
    if (FNoPrompts) return false;
    if (Application)
        MessageDlg(
            "Database file you are opening is of old format. It will be converted to the current database "
            "format now. It is recommended to make a backup of the database before continuing.",
            mtInformation, TMsgDlgButtons{mbOK});
    return true;
}

// ---- tables and transactions ---------------------------------------------------------------

void TOAKDatabase::GetTableNames(TStrings& list) {
    bool wasConnected = GetConnected();
    if (!wasConnected) Open();
    // The destructor closes the database on leaving the scope, also when reading the list throws,
    // but just if it was opened here.
    struct TCloseAgain {
        TOAKDatabase* Database;
        bool Close;
        ~TCloseAgain() {
            if (Close) Database->Close();
        }
    } closeAgain{this, !wasConnected};
    list.Clear();
    FHandle->GetTableList(list);
}

bool TOAKDatabase::TableExists(const AnsiString& tableName) {
    // A database opened for this question stays open, unlike in GetTableNames.
    if (!GetConnected()) Open();
    return FHandle->TableExists(tableName);
}

void TOAKDatabase::StartTransaction() {
    CheckActive();
    if (FHandle->GetInTransaction()) DatabaseError("Database already in transaction", this);
    FHandle->StartTransaction();
}

void TOAKDatabase::Commit(bool flush) {
    // Only the handle is checked here, not whether a transaction is running.
    CheckActive();
    FHandle->Commit(flush);
}

void TOAKDatabase::Rollback() {
    CheckActive();
    FHandle->Rollback();
}

bool TOAKDatabase::GetInTransaction() const { return FHandle && FHandle->GetInTransaction(); }

// Uses a handle of its own that is released at the end, so the component is still closed
// afterwards; CopyIntoFile calls Open next.
void TOAKDatabase::CreateDatabase() {
    CheckDatabaseName();
    BindToSession(true);
    CheckInactive();
    TSessionLockGuard lock(FSession);
    std::unique_ptr<TOAKBaseSession> handle = HandleFactory().CreateHandle(HandleSettings());
    if (!handle) DatabaseError("Cannot create database", this);
    handle->CreateDatabase();
}

void TOAKDatabase::DeleteDatabase() {
    CheckDatabaseName();
    BindToSession(true);
    CheckInactive();
    if (!DeleteFile(FDatabaseFileName)) DatabaseErrorFmt("Cannot delete database file '%s'", FDatabaseFileName, this);
}

// ---- rebuild -------------------------------------------------------------------------------

bool TOAKDatabase::RebuildDatabaseFile(AnsiString& errorText, const std::function<void()>& beforeReplacing) {
    // The steps are copy, callback, removal of the old journal and rename, each run only if those
    // before it succeeded. Failures derived from Exception come back as false with errorText
    // filled; the checks up to StartRepair throw directly.
    CheckDatabaseName();
    BindToSession(true);
    CheckInactive();
    FRepairResult = TOAKRepairResult();
    errorText.clear();
    StartRepair();
    // "shop.dat" is copied into "shop.dat.tmp" in the same folder, so the rename does not have to
    // cross volumes.
    const AnsiString newFile = FDatabaseFileName + ".tmp";
    bool rebuilt = false;
    try {
        // What an interrupted rebuild left there is of no use.
        DeleteFile(newFile);
        RemoveJournalFile(OAKJournalFileName(newFile));
        rebuilt = CopyIntoFile(newFile, errorText, true);
        // At this point the copy is complete and the old file still in place. An exception from
        // the callback stops the replacement.
        if (rebuilt && beforeReplacing) beforeReplacing();
        // The old file's journal was written back when the copy opened it; kept, it could match a commit of the
        // new file and be written over it.
        if (rebuilt && !RemoveJournalFile(OAKJournalFileName(FDatabaseFileName))) {
            rebuilt = false;
            errorText = Format("Cannot remove rollback journal '%s'", {OAKJournalFileName(FDatabaseFileName)});
        }
        // The rename replaces the old file in one step, so a failure leaves it whole.
        if (rebuilt && !RenameFile(newFile, FDatabaseFileName)) {
            rebuilt = false;
            errorText = Format("Cannot replace database file '%s'", {FDatabaseFileName});
        }
        // The copy's own journal names a file that is gone.
        if (rebuilt) RemoveJournalFile(OAKJournalFileName(newFile));
    } catch (const EOAKFileCutShort& e) {
        rebuilt = false;
        // Makes RebuildAndConnect raise kNothingKept instead of kRepairFailed.
        FRepairResult.NothingKept = true;
        errorText = Format(
            "Nothing of it could be kept: %d of the pages it uses are missing, among them those it cannot be opened "
            "without",
            {e.GetMissingPages()});
    } catch (const Exception& e) {
        rebuilt = false;
        errorText = e.GetMessage();
    } catch (...) {
        // Something not derived from Exception has no message to report, so it is passed on after
        // the same clean-up.
        DeleteFile(newFile);
        RemoveJournalFile(OAKJournalFileName(newFile));
        FRepairResult.ErrorText = "Unknown error";
        FinishRepair();
        throw;
    }
    if (!rebuilt) {
        if (errorText.empty()) errorText = "Unknown error";
        // A failed rebuild leaves nothing of its own beside the file: neither the copy nor its journal.
        DeleteFile(newFile);
        RemoveJournalFile(OAKJournalFileName(newFile));
        FRepairResult.ErrorText = errorText;
    } else {
        // Whatever the copier wrote stays in front, and the losses follow it. Empty text therefore
        // means there was nothing to report.
        errorText += FRepairResult.LossText();
    }
    // Set before FinishRepair, so an AfterRepair handler sees the finished result.
    FRepairResult.Succeeded = rebuilt;
    FinishRepair();
    return rebuilt;
}

void TOAKDatabase::StartRepair() {
    // A handler takes the place of the wait window, and silent mode shows none.
    if (FBeforeRepair)
        FBeforeRepair(this);
    else if (!FSilentMode)
        FWait = TfrmWait::Open("Repairing Database...");
}

void TOAKDatabase::FinishRepair() {
    if (FAfterRepair) {
        FAfterRepair(this);
    } else if (TfrmWait* wait = FWait) {
        // Cleared before Finish, so a later progress report cannot reach a window that is closing.
        FWait = nullptr;
        wait->Finish();
    }
}

// Gathers the results that LossText turns into a message. RebuildDatabaseFile empties them at its
// start, so tables of an earlier repair do not show up again.
void TOAKDatabase::ReportRepairedTable(const TOAKRepairedTable& table, const AnsiString& log) {
    FRepairResult.Tables.push_back(table);
    FRepairResult.Log += log;
}

// Tables that merely lost some rows are left out; those appear in LossText.
std::vector<AnsiString> TOAKRepairResult::LostTables() const {
    std::vector<AnsiString> names;
    for (const TOAKRepairedTable& table : Tables)
        if (table.Lost()) names.push_back(table.TableName);
    return names;
}

// A table with 90 rows kept and 10 lost gives "Table 'Orders': 90 rows kept, 10 rows lost". Tables
// without loss add nothing, and the log goes last.
AnsiString TOAKRepairResult::LossText() const {
    AnsiString text;
    for (const TOAKRepairedTable& table : Tables)
        if (table.Lost())
            text += Format("Table '%s' could not be read and is lost: %s\r\n", {table.TableName, table.Damage});
        else if (table.RowsLost > 0)
            text +=
                Format("Table '%s': %d rows kept, %d rows lost\r\n", {table.TableName, table.RowsKept, table.RowsLost});
    return text + Log;
}

bool TOAKDatabase::CopyIntoFile(const AnsiString& fileName, AnsiString& errorText, bool repairTables) {
    const TOAKRebuildTableCopier& copier = Copier();
    if (!copier) {
        errorText = "Database rebuild is not available";
        return false;
    }
    // Created without an owner, so it starts in the default session and is moved to this one
    // below. The unique pointer destroys it, and so closes it, on whichever way out is taken.
    auto target = std::make_unique<TOAKDatabase>(nullptr);
    target->SetSessionName(FSessionName);
    // A name already in use in the session would raise an exception when the target is registered.
    target->SetDatabaseName(MakeUniqueName(
        "TempDatabase", [this](const AnsiString& name) { return FSession->FindDatabase(name) == nullptr; }));
    target->SetDatabaseFileName(fileName);
    target->SetPassword(FPassword);
    // Carries page size, extent size and encryption over, so the new file is created with the old
    // one's settings.
    target->FSettings = FSettings;
    target->SetMaxConnections(FMaxConnections);
    target->SetSilentMode(true);
    // The new file is the rebuild's own: nothing of it needs asking about.
    target->FNoPrompts = true;
    target->CreateDatabase();
    target->Open();

    // This database is opened exclusively and marked in its file while its tables are copied.
    const bool exclusive = FExclusive;
    const bool silent = FSilentMode;
    const bool noPrompts = FNoPrompts;
    bool copied = false;
    try {
        // With prompts off, ConnectHandle hands over a damaged file as it is and rethrows if the
        // file is cut short. Silent mode also keeps the password dialog away.
        FExclusive = true;
        FSilentMode = true;
        FNoPrompts = true;
        Open();
        // Quiet is needed just for the opening; the copier runs with the caller's own modes.
        FSilentMode = silent;
        FNoPrompts = noPrompts;
        FHandle->SetSettingsByte(1);
        copied = copier(*this, *target, errorText, repairTables);
        FHandle->SetSettingsByte(0);
        Close();
    } catch (...) {
        // The caller's modes are put back before the clean-up, so they are right even if the Close
        // below throws.
        FExclusive = exclusive;
        FSilentMode = silent;
        FNoPrompts = noPrompts;
        if (FHandle) {
            try {
                FHandle->SetSettingsByte(0);
            } catch (...) {
                // Closing matters more than the mark.
            }
            Close();
        }
        throw;
    }
    FExclusive = exclusive;
    // The copier has already put its reason in errorText, and the target closes with its pointer.
    if (!copied) return false;
    RepairProgress(100);
    // Opened once more to cut the pages the copy left unused at the end.
    target->Close();
    target->Open();
    HandleFactory().TruncateDatabaseFile(*target->GetHandle());
    target->Close();
    // A repair counts as done even with text, which then describes losses. A plain copy treats the
    // same text as failure.
    return repairTables || errorText.empty();
}

// False asks the caller to stop. The handler goes before the wait window, and its argument starts
// as true, so a handler that just shows progress lets the work go on. With neither present the
// answer is to continue.
bool TOAKDatabase::RepairProgress(int32_t percentDone) {
    if (FOnRepairProgress) {
        bool goOn = true;
        FOnRepairProgress(this, percentDone, goOn);
        return goOn;
    }
    return FWait ? FWait->Progress(percentDone) : true;
}
