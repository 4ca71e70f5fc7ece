/*
 * Keeps the process-wide list of sessions, starts and stops the engine, and opens and closes
 * databases on behalf of datasets. A dataset's request arrives through the binding installed at
 * start-up: the session is found by name, its OpenDatabase finds or creates the database component
 * and counts one use, and CloseDatabase gives that use back. An active session has a component
 * manager, and MakeCurrent makes it the current one for the process. That shared state is guarded
 * by one recursive session lock, while the list has a lock of its own. The default session is
 * created first and freed last, because the others activate it before themselves.
 */
#include "db/components/OAKSession.h"

#include <algorithm>
#include <cstdlib>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKOpenDatabases.h"
#include "db/components/OAKQuery.h"
#include "db/storage/OAKBase.h"
#include "db/storage/OAKException.h"
#include "db/components/OAKDataSet.h"
#include "db/components/OAKLocalSession.h"
#include "db/components/OAKTableOperations.h"
#include "db/storage/OAKDatabaseData.h"
#include "platform/data/DB.h"
#include "platform/data/DataSet.h"
#include "platform/os/Collation.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/PropInfo.h"

namespace {

// The unit's process-wide objects.
struct TUnitState {
    bool Started = false;
    TCriticalSection& Lock = OAKSessionLock();
    std::unique_ptr<TOAKSessionList> List;
    // The default session's manager, made on first need.
    std::unique_ptr<TOAKSessionComponentManager> SharedManager;
    // Not owned: it points at the shared manager or at one session's own manager, so it has to be
    // moved away before either is freed.
    TOAKSessionComponentManager* Current = nullptr;
};

TUnitState& State() {
    // Built on the first call, so code that runs during static initialization can already use it.
    static TUnitState state;
    return state;
}

TOAKSessionComponentManager* SharedManager() {
    TUnitState& s = State();
    if (!s.SharedManager) s.SharedManager = std::make_unique<TOAKSessionComponentManager>();
    return s.SharedManager.get();
}

// A dataset takes a session by its published SessionName.
bool PublishesSessionName(TComponent* component) {
    return dynamic_cast<TDataSet*>(component) != nullptr && GetPropInfo(component, "SessionName") != nullptr;
}

}  // namespace

// ---- Session list --------------------------------------------------------------------------

TOAKSessionList::~TOAKSessionList() { FreeSessions(); }

void TOAKSessionList::FreeSessions() {
    for (;;) {
        TOAKSession* session = nullptr;
        {
            // The list's lock covers only the removal, not the delete, since a dying session
            // closes databases and runs other code. Taking from the back leaves the first session,
            // the default one, for last.
            std::lock_guard guard(FLock);
            if (FSessions.empty()) break;
            session = FSessions.back();
            FSessions.pop_back();
        }
        // With no list, the destructor neither removes itself again nor returns its number.
        session->FList = nullptr;
        delete session;
    }
}

void TOAKSessionList::AddSession(TOAKSession* session) {
    std::lock_guard guard(FLock);
    // Start-up creates a session as soon as the list exists, so that one becomes the default and
    // later ones do not.
    if (FSessions.empty()) session->FDefault = true;
    FSessions.push_back(session);
}

void TOAKSessionList::RemoveSession(TOAKSession* session) {
    std::lock_guard guard(FLock);
    FSessions.erase(std::remove(FSessions.begin(), FSessions.end(), session), FSessions.end());
}

int TOAKSessionList::GetCount() {
    std::lock_guard guard(FLock);
    return static_cast<int>(FSessions.size());
}

TOAKSession* TOAKSessionList::GetItem(int index) {
    std::lock_guard guard(FLock);
    // An index outside the list raises an exception; a negative one turns into a huge position and
    // fails the same way.
    return FSessions.at(static_cast<size_t>(index));
}

TOAKSession* TOAKSessionList::GetDefaultSession() {
    std::lock_guard guard(FLock);
    for (TOAKSession* session : FSessions)
        if (session->FDefault) return session;
    return nullptr;
}

TOAKSession* TOAKSessionList::FindSession(const AnsiString& name) {
    // An empty name stands for the default session, so a component without a session name still
    // finds one. Other names are compared without regard to case.
    if (name.empty()) return GetDefaultSession();
    std::lock_guard guard(FLock);
    for (TOAKSession* session : FSessions)
        if (AnsiSameText(session->GetSessionName(), name)) return session;
    return nullptr;
}

TOAKSession* TOAKSessionList::GetSession(const AnsiString& name) {
    TOAKSession* session = FindSession(name);
    if (!session) throw EOAKException(20002, "Invalid session name '%s'", {name});
    return session;
}

int32_t TOAKSessionList::TakeSessionNumber() {
    std::lock_guard guard(FLock);
    auto free = std::find(FUsedNumbers.begin(), FUsedNumbers.end(), false);
    // The lowest free number is reused. With 0 and 2 in use the result is 1; with 0 and 1 in use
    // the search ends at 2 and the list grows. The position is computed before push_back, which
    // would invalidate the iterator.
    int32_t number = static_cast<int32_t>(free - FUsedNumbers.begin());
    if (free == FUsedNumbers.end())
        FUsedNumbers.push_back(true);
    else
        *free = true;
    return number;
}

void TOAKSessionList::ReleaseSessionNumber(int32_t number) {
    std::lock_guard guard(FLock);
    if (number >= 0 && number < static_cast<int32_t>(FUsedNumbers.size()))
        FUsedNumbers[static_cast<size_t>(number)] = false;
}

// ---- Unit start-up and close-down ----------------------------------------------------------

void OAKMainInitialization() {
    TUnitState& s = State();
    std::lock_guard guard(s.Lock);
    if (s.Started) return;
    // Set before the work begins, so a nested call made during start-up returns at once instead of
    // starting a second time.
    s.Started = true;
    // A query's sort, records and index pages are freed when it closes and made again at its next run.
    KeepFreedHeapMemory();
    OpenSpecialDatabases();
    // The process-wide objects this unit uses are built by now; a close-down registered after them runs before
    // they are destroyed at exit, so sessions still open then disconnect from live database data.
    static const bool closeDownAtExit = (std::atexit([] { OAKMainFinalization(); }), true);
    (void)closeDownAtExit;
    InstallDatabaseRebuilder();
    InstallOAKQueryStatementRunner();
    // The list has to exist before the session below is created, because the session's constructor
    // fetches it through Sessions().
    s.List = std::make_unique<TOAKSessionList>();
    // The first session of the list is the default one.
    auto* defaultSession = new TOAKSession(nullptr);
    defaultSession->SetSessionName("Default");
    // Datasets find their database components through the sessions.
    SetOAKDatabaseBinding(
        {[](const AnsiString& sessionName, const AnsiString& databaseName, TComponent* owner) -> TOAKDataSetDatabase* {
             return Sessions().GetSession(sessionName)->OpenDatabase(databaseName, owner);
         },
         [](TOAKDataSetDatabase* used) {
             // A database that is no session component, or that has already lost its session, has
             // nothing to give back here.
             auto* database = dynamic_cast<TOAKDatabase*>(used);
             if (database && database->GetSession()) database->GetSession()->CloseDatabase(database);
         }});
}

void OAKMainFinalization() {
    TUnitState& s = State();
    std::lock_guard guard(s.Lock);
    if (!s.Started) return;
    // The sessions go first (the default one last, so the databases of the others can fall back
    // to it): closing their databases disconnects the engine sessions.
    s.List->FreeSessions();
    s.List.reset();
    // Freed only after the sessions, as the default session's handle points to it.
    s.SharedManager.reset();
    s.Current = nullptr;
    TOAKOpenDatabasesLock listLock;
    FreeSpecialDatabases();
    // Database files some component left open.
    TOAKOpenDatabases& list = OpenDatabases();
    // Works from the end of the list and relies on GetItem answering null for index -1 once the
    // list is empty. Each entry leaves the list before it is freed.
    while (TOAKDatabaseData* data = list.GetItem(list.GetCount() - 1)) {
        list.Remove(data);
        delete data;
    }
    SetOAKDatabaseBinding({});
    SetRebuildTableCopier(nullptr);
    // Lets a later call of Sessions() start everything again.
    s.Started = false;
}

TOAKSessionList& Sessions() {
    TUnitState& s = State();
    // The first use of any session starts the engine, so callers need no explicit start-up call.
    if (!s.List) OAKMainInitialization();
    return *s.List;
}

TOAKSession* DefaultSession() { return Sessions().GetDefaultSession(); }

TCriticalSection& SessionLock() { return State().Lock; }

TOAKSessionComponentManager* CurrentSessionManager() {
    TOAKSessionComponentManager* current = State().Current;
    // Stays null until a session has been activated and made current, for example through
    // LockSession.
    if (!current) throw EOAKException(20007, "Database Engine is not initialized");
    return current;
}

// ---- TOAKSession ---------------------------------------------------------------------------

void TOAKSession::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TOAKSession> d(table);
    d.Bool("Active", &TOAKSession::GetActive, &TOAKSession::SetActive).Default(false);
    d.Bool("AutoSessionName", &TOAKSession::GetAutoSessionName, &TOAKSession::SetAutoSessionName).Default(false);
    d.Bool("KeepConnections", &TOAKSession::GetKeepConnections, &TOAKSession::SetKeepConnections).Default(true);
    // A generated name is not stored with the form: it is made anew when the component is named,
    // and setting it from outside while AutoSessionName is on raises an error.
    d.String("SessionName", &TOAKSession::GetSessionName, &TOAKSession::SetSessionName).Stored([](const TObject* o) {
        return !static_cast<const TOAKSession*>(o)->GetAutoSessionName();
    });
    d.Method("OnStartup");
}

TOAKSession::TOAKSession(TComponent* AOwner) : TComponent(AOwner) {
    if (AOwner) {
        // Checked before the session joins the list, so a refused one never appears there.
        // SetAutoSessionName guards the same rule from the other side.
        for (int i = 0; i < AOwner->GetComponentCount(); ++i) {
            auto* other = dynamic_cast<TOAKSession*>(AOwner->GetComponent(i));
            if (other && other != this && other->GetAutoSessionName())
                DatabaseErrorFmt(
                    "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled",
                    other->GetName(), this);
        }
    }
    FList = &Sessions();
    FList->AddSession(this);
}

TOAKSession::~TOAKSession() {
    // The temporary databases this session owns still call back into it while they go.
    Destroying();
    try {
        SetActive(false);
    } catch (...) {
        // A failing close of one database must not stop the session from going.
    }
    // Databases created by OpenDatabase are owned by the session and go here, while the session's
    // members are still intact.
    DestroyComponents();
    // Walks over a copy, because a database that is told of the session's end may remove itself
    // from FDatabases.
    for (TOAKDatabase* database : std::vector<TOAKDatabase*>(FDatabases)) database->SessionDestroyed(this);
    FDatabases.clear();
    if (FSessionNumber >= 0 && FList) FList->ReleaseSessionNumber(FSessionNumber);
    if (FList) FList->RemoveSession(this);
}

void TOAKSession::CheckInactive() const {
    if (GetActive()) DatabaseError("Cannot perform this operation on an active session", this);
}

void TOAKSession::SetActive(bool value) {
    // While a form loads, the wish is only noted; Loaded carries it out once the session's name
    // and the other components have been read.
    if (IsLoading()) {
        FStreamedActive = value;
        return;
    }
    if (value == GetActive()) return;
    if (value)
        Activate();
    else
        Deactivate();
}

void TOAKSession::Activate() {
    std::lock_guard guard(SessionLock());
    // Runs before the name is checked and while the session is still inactive, so the handler can
    // still supply the name.
    if (FOnStartup) FOnStartup(this);
    if (FSessionName.empty()) DatabaseError("Session name missing", this);
    if (!FDefault) {
        // The default session comes up first. This enters Activate a second time on the same
        // thread, which the recursive lock allows.
        if (TOAKSession* defaultSession = DefaultSession(); defaultSession && defaultSession != this)
            defaultSession->SetActive(true);
    }
    if (FDefault) {
        FHandle = SharedManager();
    } else {
        FOwnHandle = std::make_unique<TOAKSessionComponentManager>();
        FHandle = FOwnHandle.get();
    }
}

void TOAKSession::Deactivate() {
    std::lock_guard guard(SessionLock());
    // The closing below has to run under this session's manager rather than whichever one was
    // current before.
    MakeCurrent();
    // Closing or deleting a database can shorten the list by more than one. If there were three
    // and the first step leaves one, index 1 is skipped by the check and index 0 is still handled.
    for (size_t i = FDatabases.size(); i-- > 0;) {
        if (i >= FDatabases.size()) continue;
        TOAKDatabase* database = FDatabases[i];
        // Databases the session created itself are freed, unless their destruction is already
        // under way; components placed by others are only closed and can be opened again.
        if (database->GetTemporary() && !database->IsDestroying())
            delete database;
        else
            database->Close();
    }
    TUnitState& s = State();
    if (FDefault) {
        s.SharedManager.reset();
        s.Current = nullptr;
    } else {
        // Current moves to the shared manager before the session's own one is freed, so it does
        // not point at freed memory. It becomes null when the default session is not active.
        s.Current = s.SharedManager.get();
        FOwnHandle.reset();
    }
    FHandle = nullptr;
}

void TOAKSession::MakeCurrent() {
    if (FHandle) State().Current = FHandle;
}

void TOAKSession::Loaded() {
    TComponent::Loaded();
    try {
        // The inherited call has ended the loading state, without which both steps would do
        // nothing useful. The name goes out before activation, so the sibling components carry it
        // by the time the session becomes active.
        if (FAutoSessionName) PassNameToOwnerComponents();
        if (FStreamedActive) SetActive(true);
    } catch (...) {
        FStreamedActive = false;
        throw;
    }
}

void TOAKSession::SetSessionName(const AnsiString& value) {
    // FNaming is set only inside UpdateAutoSessionName, which lets the generated name pass while
    // an outside change is refused.
    if (FAutoSessionName && !FNaming) DatabaseError("Cannot modify SessionName while AutoSessionName is enabled", this);
    CheckInactive();
    // An empty name is accepted here and refused only at activation. Finding this session itself
    // is no duplicate, so a name may be set again or change only in case.
    if (!value.empty()) {
        TOAKSession* other = FList ? FList->FindSession(value) : nullptr;
        if (other && other != this) DatabaseErrorFmt("Duplicate session name '%s'", value, this);
    }
    FSessionName = value;
    if (FAutoSessionName) PassNameToOwnerComponents();
}

void TOAKSession::SetAutoSessionName(bool value) {
    if (value == FAutoSessionName) return;
    if (value) {
        CheckInactive();
        if (TComponent* owner = GetOwner()) {
            for (int i = 0; i < owner->GetComponentCount(); ++i) {
                TComponent* c = owner->GetComponent(i);
                if (c != this && dynamic_cast<TOAKSession*>(c))
                    DatabaseError(
                        "Cannot enable AutoSessionName property with more than one session on a form or "
                        "data-module",
                        this);
            }
        }
        {
            std::lock_guard guard(SessionLock());
            FSessionNumber = FList->TakeSessionNumber();
        }
        // Set before the name is generated, because SetSessionName passes the name to the siblings
        // only while this is on.
        FAutoSessionName = true;
        UpdateAutoSessionName();
    } else {
        // The number becomes free for another session, while the name generated from it stays
        // until someone changes it.
        if (FSessionNumber >= 0) FList->ReleaseSessionNumber(FSessionNumber);
        FSessionNumber = -1;
        FAutoSessionName = false;
    }
}

void TOAKSession::UpdateAutoSessionName() {
    FNaming = true;
    try {
        // Numbers start at 0 and are shown from 1: a session component called "Main" with number 0
        // gets the name "Main_1".
        SetSessionName(Format("%s_%d", {GetName(), FSessionNumber + 1}));
    } catch (...) {
        FNaming = false;
        throw;
    }
    FNaming = false;
}

void TOAKSession::PassNameToOwnerComponents() {
    TComponent* owner = GetOwner();
    // During loading the siblings may not be complete; Loaded calls this again.
    if (!owner || IsLoading()) return;
    for (int i = 0; i < owner->GetComponentCount(); ++i) {
        TComponent* c = owner->GetComponent(i);
        if (auto* database = dynamic_cast<TOAKDatabase*>(c)) {
            // A component that already carries the name is left alone, so the setter's checks and
            // side effects run only for a real change.
            if (!AnsiSameText(database->GetSessionName(), FSessionName)) database->SetSessionName(FSessionName);
        } else if (PublishesSessionName(c)) {
            if (!AnsiSameText(GetStrProp(c, "SessionName"), FSessionName)) SetStrProp(c, "SessionName", FSessionName);
        }
    }
}

void TOAKSession::SetName(const AnsiString& value) {
    TComponent::SetName(value);
    // The component's name is part of the generated one, so a rename makes a new session name.
    // SetSessionName requires the session to be inactive for that.
    if (FAutoSessionName) UpdateAutoSessionName();
}

void TOAKSession::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Only a sibling added under the same owner after loading is handled here; those read with the
    // form get the name from Loaded.
    if (operation != opInsert || !FAutoSessionName || component == this || IsDestroying()) return;
    if (component->GetOwner() != GetOwner() || component->IsLoading()) return;
    if (auto* database = dynamic_cast<TOAKDatabase*>(component)) {
        database->SetSessionName(FSessionName);
    } else if (PublishesSessionName(component)) {
        SetStrProp(component, "SessionName", FSessionName);
    }
}

void TOAKSession::AddDatabase(TOAKDatabase* database) {
    // Adding a database twice changes nothing and sends no second notification, so listeners see
    // one dbAdd for each dbRemove.
    if (std::find(FDatabases.begin(), FDatabases.end(), database) != FDatabases.end()) return;
    FDatabases.push_back(database);
    DBNotification(dbAdd, database);
}

void TOAKSession::RemoveDatabase(TOAKDatabase* database) {
    auto it = std::find(FDatabases.begin(), FDatabases.end(), database);
    if (it == FDatabases.end()) return;
    FDatabases.erase(it);
    DBNotification(dbRemove, database);
}

void TOAKSession::DBNotification(TOAKDatabaseEvent event, TOAKDatabase* database) {
    if (FOnDBNotify) FOnDBNotify(event, database);
}

TOAKDatabase* TOAKSession::FindDatabase(const AnsiString& name) const {
    for (TOAKDatabase* database : FDatabases) {
        const AnsiString& own = database->GetDatabaseName();
        // A component without a name cannot be found, even by an empty name; a temporary database
        // can, since it was created for exactly the name asked for.
        if ((!own.empty() || database->GetTemporary()) && AnsiSameText(own, name)) return database;
    }
    return nullptr;
}

// A shared database on the dataset's own form or data module wins over one of the same name
// elsewhere. Only when there is none does the search by name alone decide.
TOAKDatabase* TOAKSession::FindDatabase(const AnsiString& name, const TComponent* owner) const {
    if (owner) {
        for (TOAKDatabase* database : FDatabases)
            if (database->GetOwner() == owner && database->GetHandleShared() &&
                AnsiSameText(database->GetDatabaseName(), name))
                return database;
    }
    return FindDatabase(name);
}

TOAKBaseSession* TOAKSession::GetSharedHandle(const AnsiString& name) const {
    for (TOAKDatabase* database : FDatabases)
        if (database->GetConnected() && database->GetHandleShared() && AnsiSameText(database->GetDatabaseName(), name))
            return database->GetHandle();
    return nullptr;
}

void TOAKSession::LockSession() {
    // Every level enters the recursive lock, so a second thread waits even while the first holds
    // deeper levels.
    SessionLock().Enter();
    // Only the outermost level activates the session and makes it current; deeper levels just
    // count and hold the lock.
    if (++FLockDepth > 1) return;
    try {
        if (!GetActive()) Activate();
        MakeCurrent();
    } catch (...) {
        // A failed first level undoes itself completely, so the caller must not call UnlockSession
        // after an exception.
        FLockDepth = 0;
        SessionLock().Leave();
        throw;
    }
}

void TOAKSession::UnlockSession() {
    // A call without a matching LockSession is ignored instead of leaving a lock this session does
    // not hold.
    if (FLockDepth <= 0) return;
    --FLockDepth;
    SessionLock().Leave();
}

TOAKDatabase* TOAKSession::OpenDatabase(const AnsiString& name, const TComponent* owner) {
    // Stands before the guard object, so the guard unlocks only what was really locked.
    LockSession();
    struct TUnlock {
        TOAKSession* Session;
        ~TUnlock() { Session->UnlockSession(); }
    } unlock{this};
    TOAKDatabase* database = FindDatabase(name, owner);
    if (database) {
        database->Open();
    } else {
        auto created = std::make_unique<TOAKDatabase>(this);
        created->SetTemporary(true);
        created->SetDatabaseName(name);
        // With KeepConnections on, the temporary database stays open after its last user has gone,
        // and later requests for the same name find it again.
        created->SetKeepConnection(FKeepConnections);
        created->SetSilentMode(true);
        // A temporary component that cannot open goes again rather than linger unused.
        created->Open();
        database = created.release();
    }
    // Counted only after the open succeeded, so a failed request leaves no use behind that
    // CloseDatabase would have to give back.
    database->IncUseCount();
    return database;
}

void TOAKSession::CloseDatabase(TOAKDatabase* database) {
    if (!database) return;
    database->DecUseCount();
    // With two datasets on one database the first close brings the count from 2 to 1 and stops
    // here. The second reaches 0 and goes on, unless the connection is to be kept or the database
    // is already closing.
    if (database->GetUseCount() > 0 || database->GetKeepConnection() || database->GetClosing()) return;
    // A component placed by someone else is only closed. A temporary one is freed, unless this
    // call comes from its own destruction.
    if (!database->GetTemporary())
        database->Close();
    else if (!database->IsDestroying())
        delete database;
}
