// The client end of the data-connection protocol: one object per process (made by the first
// project component outside design mode) that holds the shared buffer, serialises clients with the
// control mutex, lists the servers that answer a connect cycle, opens connections by name and sends
// the requests of VrDataComm.h. A server component of this process is called directly; others are
// reached through their request events, waiting in steps of 100 ms.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "report/model/VrDataComm.h"

class TVrCustomConnection;
class TVeroBaseDataView;

// The client's record of one opened (or listed) connection.
class TVeroDataConnection {
public:
    AnsiString Name;
    bool RunTime = true;
    int32_t AppHandle = 0;
    TVrCustomConnection* Server = nullptr;  // a server of this process, else none
    int32_t Identifier = 0;                 // the peer's opaque identifier (listed entries)
    THandle DataEvent = 0;                  // owned while set
    int32_t Version = kVeroProtocolVersion;
    TRuntimeVisibility Visibility = TRuntimeVisibility::rtEndUser;
    int32_t Features = 0;  // the hello's feature bits
    TVeroBaseDataView* OwnerView = nullptr;
};

// A waiting handler: connection name, request code, budget in steps, whether this is the first
// (or threshold) step, and the result: 0 go on, 1 give up, 2 process messages and ask again.
// After the wait a handler that was called hears the outcome: result 0 success, -1 failure, budget 0.
using TVeroWaitingEvent =
    std::function<void(const AnsiString& name, int32_t code, int32_t budget, bool first, int8_t& result)>;
using TVeroConnectionChangeEvent = std::function<void(int change)>;
// One wait step: the objects to wait for and the time; answers as WaitForMultipleObjects.
using TVeroStepWait = std::function<uint32_t(uint32_t count, const THandle* handles, uint32_t ms)>;

class TVeroDataSystem {
public:
    TVeroDataSystem();
    ~TVeroDataSystem();
    TVeroDataSystem(const TVeroDataSystem&) = delete;
    TVeroDataSystem& operator=(const TVeroDataSystem&) = delete;

    bool GainControl();
    void ReleaseControl();
    int GetControlCount() const { return FControlCount; }

    void UpdateConnections();
    bool IsUniqueConnection(const AnsiString& name) const;
    bool OpenConnection(const AnsiString& name, TVeroDataConnection& connection);
    bool SendMessage(int32_t code, TVeroDataConnection& connection);
    void CloseConnection(TVeroDataConnection& connection);

    // Drops any alternate buffer and places the cursor at offset 8 of the main buffer.
    void BeginMessage();
    TVeroWire& Wire() { return FWire; }

    const std::vector<std::unique_ptr<TVeroDataConnection>>& RuntimeConnections() const { return FRuntime; }
    const std::vector<std::unique_ptr<TVeroDataConnection>>& DesignConnections() const { return FDesign; }
    bool GetListStale() const { return FListStale; }
    void SetListStale(bool value) { FListStale = value; }

    void SetOnConnectionChange(TVeroConnectionChangeEvent e) { FOnConnectionChange = std::move(e); }
    void SetOnWaiting(TVeroWaitingEvent e) { FOnWaiting = std::move(e); }
    void SetOnLateWaiting(TVeroWaitingEvent e) { FOnLateWaiting = std::move(e); }

    // Process-wide settings.
    static bool& ShowAllConnections();
    // Wait budget and late threshold (in steps) of a request code 0-13.
    static int32_t& WaitBudget(int32_t code);
    static int32_t& LateThreshold(int32_t code);
    // The wait of one step; tests replace it (an empty one restores the kernel wait).
    static void SetStepWait(TVeroStepWait wait);
    // Keeps the user interface alive between steps; by default the main thread runs its pending
    // synchronised calls.
    static void SetProcessMessages(std::function<void()> hook);
    // Answers whether to wait again for the control mutex (Retry); by default an error box.
    static void SetRetryQuestion(std::function<bool(const AnsiString&)> question);

private:
    uint32_t StepWait(uint32_t count, const THandle* handles, uint32_t ms);
    void ProcessMessages();
    void DropAlternate();
    void ReadAnswer();
    // Runs the waiting handlers for one step; true when a handler gave up.
    bool CallWaiting(const AnsiString& name, int32_t code, int32_t step, bool& called);
    void EndWaiting(const AnsiString& name, int32_t code, bool called, bool ok);

    int FControlCount = 0;
    THandle FMainMapping = 0;
    uint8_t* FMainView = nullptr;
    THandle FAltMapping = 0;
    uint8_t* FAltView = nullptr;
    TVeroWire FWire;
    THandle FMutex = 0;
    THandle FCompleted = 0;
    THandle FError = 0;
    std::vector<std::unique_ptr<TVeroDataConnection>> FRuntime;
    std::vector<std::unique_ptr<TVeroDataConnection>> FDesign;
    bool FListsMade = false;
    bool FListStale = false;
    TVeroConnectionChangeEvent FOnConnectionChange;
    TVeroWaitingEvent FOnWaiting;
    TVeroWaitingEvent FOnLateWaiting;
};

// The process's client (null until the first project component makes it).
TVeroDataSystem* VeroDataSystem();
// Makes the process's client when there is none yet and answers it.
TVeroDataSystem* VeroCreateDataSystem();
// Frees the process's client (tests).
void VeroFreeDataSystem();
