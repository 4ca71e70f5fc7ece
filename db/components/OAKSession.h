// Session components: a session groups database components by name and serialises their opening.
//
// The process keeps one session list; the first session added to it is the default session
// ("Default"), which lives from the engine's start-up to its close-down. A form may add its own
// TOAKSession components. Datasets find their database through their session: by name, or, when
// no database component of that name exists, through a temporary TOAKDatabase that the session
// creates (and owns) on demand with OpenDatabase.
//
// Locking: one process-wide recursive critical section serialises session activation,
// deactivation, automatic numbering and every LockSession level; the lock nests, so a thread
// holding it may open further databases, while another thread waits for it. The session list
// has its own lock.
//
// Start-up and close-down: OAKMainInitialization (idempotent; also run on first use of the
// session list) puts "MEMORY" and "TEMP" into the open-database list and creates the session
// list and the default session, lets datasets find their databases through the sessions and
// installs the table copy of database rebuilds; OAKMainFinalization frees every session and
// every open database data, after which a later use starts afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/SyncObjs.h"

class TOAKDatabase;
class TOAKBaseSession;
class TOAKSessionComponentManager;
class TOAKSessionList;

// Events of TOAKSession::DBNotification.
enum TOAKDatabaseEvent : uint8_t { dbOpen = 0, dbClose = 1, dbAdd = 2, dbRemove = 3 };
using TOAKDatabaseNotifyEvent = std::function<void(TOAKDatabaseEvent event, TOAKDatabase* database)>;

class TOAKSession : public TComponent {
    KELBOR_CLASS(TOAKSession, TComponent)
public:
    // Refuses ("Cannot add a session to the form or data-module while session '%s' has
    // AutoSessionName enabled") when another session of the owner names itself automatically.
    explicit TOAKSession(TComponent* AOwner);
    ~TOAKSession() override;

    // Published: Active, AutoSessionName, KeepConnections, SessionName (stored only without
    // AutoSessionName), OnStartup.
    static void DeclareProperties(TPropTableBuilder& table);

    bool GetActive() const { return FHandle != nullptr; }
    // While loading only remembered (applied by Loaded).
    void SetActive(bool value);
    bool GetAutoSessionName() const { return FAutoSessionName; }
    void SetAutoSessionName(bool value);
    bool GetKeepConnections() const { return FKeepConnections; }
    void SetKeepConnections(bool value) { FKeepConnections = value; }
    const AnsiString& GetSessionName() const { return FSessionName; }
    void SetSessionName(const AnsiString& value);
    const TNotifyEvent& GetOnStartup() const { return FOnStartup; }
    void SetOnStartup(TNotifyEvent value) { FOnStartup = std::move(value); }
    // Told of database components opening (dbOpen), closing (dbClose), joining (dbAdd) and
    // leaving (dbRemove) this session.
    void SetOnDBNotify(TOAKDatabaseNotifyEvent value) { FOnDBNotify = std::move(value); }
    // True for the default session.
    bool GetIsDefault() const { return FDefault; }
    // The component manager while active, else nullptr.
    TOAKSessionComponentManager* GetHandle() const { return FHandle; }
    int32_t GetSessionNumber() const { return FSessionNumber; }

    void Loaded() override;
    void SetName(const AnsiString& value) override;
    void Notification(TComponent* component, TOperation operation) override;

    // Database components of this session (not owned: only temporary ones are owned).
    void AddDatabase(TOAKDatabase* database);
    void RemoveDatabase(TOAKDatabase* database);
    int GetDatabaseCount() const { return static_cast<int>(FDatabases.size()); }
    TOAKDatabase* GetDatabase(int index) const { return FDatabases.at(static_cast<size_t>(index)); }
    void DBNotification(TOAKDatabaseEvent event, TOAKDatabase* database);

    // The first database component whose DatabaseName (non-empty, or any temporary one) equals
    // `name` ignoring case, or nullptr.
    TOAKDatabase* FindDatabase(const AnsiString& name) const;
    // With an owner: its first component of this session with HandleShared and that name;
    // otherwise, or when it has none, FindDatabase(name).
    TOAKDatabase* FindDatabase(const AnsiString& name, const TComponent* owner) const;
    // The handle of the first connected database component with that name and HandleShared.
    TOAKBaseSession* GetSharedHandle(const AnsiString& name) const;

    // Nesting lock over the process-wide session lock; the first level makes this session current
    // (activating it when inactive).
    void LockSession();
    void UnlockSession();
    int32_t GetLockDepth() const { return FLockDepth; }

    // Opens the database component of that name, creating a temporary one (owned by this
    // session, SilentMode on) when there is none; counts the use.
    TOAKDatabase* OpenDatabase(const AnsiString& name, const TComponent* owner = nullptr);
    // Ends one use; at none left, a component that does not keep its connection is closed, or
    // freed when temporary.
    void CloseDatabase(TOAKDatabase* database);

private:
    friend class TOAKSessionList;
    void Activate();
    void Deactivate();
    void MakeCurrent();
    void UpdateAutoSessionName();
    // Hands this session's name to the owner's datasets and database components.
    void PassNameToOwnerComponents();
    void CheckInactive() const;

    TOAKSessionList* FList = nullptr;  // the list this session joined; cleared when the list frees it
    TOAKSessionComponentManager* FHandle = nullptr;
    std::unique_ptr<TOAKSessionComponentManager> FOwnHandle;  // a non-default session's manager
    std::vector<TOAKDatabase*> FDatabases;
    bool FStreamedActive = false;
    bool FKeepConnections = true;
    bool FDefault = false;
    bool FAutoSessionName = false;
    bool FNaming = false;
    AnsiString FSessionName;
    int32_t FSessionNumber = -1;
    int32_t FLockDepth = 0;
    TOAKDatabaseNotifyEvent FOnDBNotify;
    TNotifyEvent FOnStartup;
};

// The process's sessions, in the order they were added.
class TOAKSessionList {
public:
    TOAKSessionList() = default;
    ~TOAKSessionList();
    // Frees every session, the last first.
    void FreeSessions();
    TOAKSessionList(const TOAKSessionList&) = delete;
    TOAKSessionList& operator=(const TOAKSessionList&) = delete;

    // A session added to an empty list becomes the default one.
    void AddSession(TOAKSession* session);
    void RemoveSession(TOAKSession* session);
    int GetCount();
    TOAKSession* GetItem(int index);
    // The empty name gives the default session; else the first session of that name (ignoring
    // case), or nullptr.
    TOAKSession* FindSession(const AnsiString& name);
    // As FindSession; a missing session raises EOAKException 20002 "Invalid session name '%s'".
    TOAKSession* GetSession(const AnsiString& name);
    TOAKSession* GetDefaultSession();

    // Automatic session numbers: the lowest free one is taken; a released one is free again.
    int32_t TakeSessionNumber();
    void ReleaseSessionNumber(int32_t number);

private:
    std::recursive_mutex FLock;
    std::vector<TOAKSession*> FSessions;
    std::vector<bool> FUsedNumbers;
};

// The process's session list and default session (starting the unit when needed).
TOAKSessionList& Sessions();
TOAKSession* DefaultSession();
// The process-wide session lock (OAKSessionLock), which is also every database's lock and the open-database list's
// lock.
TCriticalSection& SessionLock();
// The component manager of the session that last took the lock; raises EOAKException 20007
// "Database Engine is not initialized" when there is none.
TOAKSessionComponentManager* CurrentSessionManager();

void OAKMainInitialization();
void OAKMainFinalization();
