/*
 * Implements the client side of a request protocol that runs over one shared buffer and a set of
 * named events. A request is composed after BeginMessage, SendMessage signals the server or calls
 * it directly, and ReadAnswer then points the same wire at the reply, in the main buffer or in an
 * alternate one. Because other processes share that buffer, a caller must hold control through
 * GainControl from composing a request until its answer has been read; OpenConnection and
 * SendMessage do not take it themselves. UpdateConnections does take it, and nested holds are
 * counted. Waits are cut into short steps so that messages and waiting handlers can run in
 * between.
 */
#include "report/model/VrDataSystem.h"

#include <sched.h>

#include <algorithm>

#include "platform/os/NamedObjects.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"
#include "report/model/VrAsk.h"
#include "report/model/VrConnection.h"

namespace {
// Time for one try at the control mutex, after which the retry question is asked.
constexpr uint32_t kGainWaitMs = 5000;
constexpr uint32_t kStepMs = 100;
// When listing servers, this much silence after a connect signal is taken to mean that no more
// will answer.
constexpr uint32_t kConnectWaitMs = 250;
constexpr int32_t kCodes = 14;

struct TSettings {
    bool ShowAll = false;
    std::array<int32_t, kCodes> Budget;
    std::array<int32_t, kCodes> Late;
    TVeroStepWait Wait;
    std::function<void()> Messages;
    std::function<bool(const AnsiString&)> Retry;
    TSettings() {
        // Counted in steps of kStepMs: 600 steps of 100 ms let a request wait about 60 seconds,
        // and the late handler joins in after 50 steps, about 5 seconds.
        Budget.fill(600);
        Late.fill(50);
    }
};

TSettings& Settings() {
    static TSettings settings;
    return settings;
}

// The process's client lives until the process ends: it is not freed at exit, where the named-object
// tables it uses may already be gone.
TVeroDataSystem*& Instance() {
    static TVeroDataSystem* instance = nullptr;
    return instance;
}

// Codes outside 0 to 13 share slot 0, so setting the budget of code 14 changes that of code 0.
int32_t CodeIndex(int32_t code) { return code >= 0 && code < kCodes ? code : 0; }

// Inserts keeping the list sorted by name (case-insensitive), after entries of an equal name.
void InsertSorted(std::vector<std::unique_ptr<TVeroDataConnection>>& list, std::unique_ptr<TVeroDataConnection> c) {
    // The search needs a list that is already sorted by the same comparison. Equal names end up
    // side by side, which IsUniqueConnection relies on.
    auto at = std::upper_bound(list.begin(), list.end(), c,
                               [](const auto& a, const auto& b) { return CompareTextNoCase(a->Name, b->Name) < 0; });
    list.insert(at, std::move(c));
}

}  // namespace

bool& TVeroDataSystem::ShowAllConnections() { return Settings().ShowAll; }
int32_t& TVeroDataSystem::WaitBudget(int32_t code) { return Settings().Budget[static_cast<size_t>(CodeIndex(code))]; }
int32_t& TVeroDataSystem::LateThreshold(int32_t code) { return Settings().Late[static_cast<size_t>(CodeIndex(code))]; }
void TVeroDataSystem::SetStepWait(TVeroStepWait wait) { Settings().Wait = std::move(wait); }
void TVeroDataSystem::SetProcessMessages(std::function<void()> hook) { Settings().Messages = std::move(hook); }
void TVeroDataSystem::SetRetryQuestion(std::function<bool(const AnsiString&)> question) {
    Settings().Retry = std::move(question);
}

TVeroDataSystem::TVeroDataSystem() {
    FMainMapping = OpenSharedBuffer(VeroObjectName("VEROBUFFER"), kVeroBufferSize);
    FMainView = static_cast<uint8_t*>(MapSharedBuffer(FMainMapping));
    // An existing mapping of that name can be smaller than the protocol's buffer. It is treated as
    // absent, since the reads and writes assume the full size; SendMessage then returns false.
    if (FMainView != nullptr && GetMappingSize(FMainMapping) < kVeroBufferSize) {
        CloseSharedBuffer(FMainMapping, FMainView);
        FMainMapping = 0;
        FMainView = nullptr;
    }
    FMutex = OpenNamedMutex(VeroObjectName("VEROCONTROLER"));
    FCompleted = OpenNamedEvent(VeroObjectName("VEROCOMPLETED"));
    FError = OpenNamedEvent(VeroObjectName("VEROERROR"));
    BeginMessage();
}

TVeroDataSystem::~TVeroDataSystem() {
    DropAlternate();
    // One release is enough whatever the count, because nested GainControl calls do not acquire
    // the mutex again.
    if (FControlCount > 0 && FMutex != 0) ReleaseMutex(FMutex);
    CloseSharedBuffer(FMainMapping, FMainView);
    CloseNamedMutex(FMutex);
    CloseNamedEvent(FCompleted);
    CloseNamedEvent(FError);
}

uint32_t TVeroDataSystem::StepWait(uint32_t count, const THandle* handles, uint32_t ms) {
    if (Settings().Wait) return Settings().Wait(count, handles, ms);
    // The false asks for any one of the handles; the result is WAIT_OBJECT_0 plus the index of the
    // one signalled.
    return WaitForMultipleObjects(count, handles, false, ms);
}

void TVeroDataSystem::ProcessMessages() {
    if (Settings().Messages) {
        // An installed hook replaces the default entirely and runs on whichever thread is waiting.
        // The default is limited to the main thread, where synchronised calls have to be executed.
        Settings().Messages();
    } else if (IsMainThread()) {
        CheckSynchronize(0);
    }
}

bool TVeroDataSystem::GainControl() {
    // While control is held a further call just adds to the count, and each successful call needs
    // its own ReleaseControl. False means there is no mutex or the retry was declined, and then
    // nothing must be released.
    if (FControlCount > 0) {
        ++FControlCount;
        return true;
    }
    if (FMutex == 0) return false;
    for (;;) {
        const uint32_t result = StepWait(1, &FMutex, kGainWaitMs);
        // An abandoned mutex, whose owner ended without releasing it, still passes to the waiter,
        // so it counts as gained.
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) {
            FControlCount = 1;
            return true;
        }
        const AnsiString text = MessageText("Unable to gain control of VERO Data Communication System.");
        const bool retry = Settings().Retry ? Settings().Retry(text) : VrAskErrorRetry(text);
        if (!retry) return false;
    }
}

void TVeroDataSystem::ReleaseControl() {
    --FControlCount;
    // A release without a matching gain resets the count to 0 and raises, leaving the mutex
    // untouched. A count of 2 drops to 1 here and keeps the mutex held.
    if (FControlCount < 0) {
        FControlCount = 0;
        RaiseReportError(MessageText("Control count underflow on ReleaseControl"));
    }
    if (FControlCount == 0) ReleaseMutex(FMutex);
}

void TVeroDataSystem::DropAlternate() {
    if (FAltMapping != 0) CloseSharedBuffer(FAltMapping, FAltView);
    FAltMapping = 0;
    FAltView = nullptr;
}

void TVeroDataSystem::BeginMessage() {
    DropAlternate();
    // Dropping the alternate may have unmapped the memory the wire was reading, so the wire is set
    // back on the main buffer. Without a main view it gets size 0.
    FWire.Reset(FMainView, FMainView != nullptr ? kVeroBufferSize : 0);
}

void TVeroDataSystem::ReadAnswer() {
    const TVeroHeader header = ReadVeroHeader(FMainView, kVeroBufferSize);
    // Zero means that the answer lies in the main buffer. Another number names the mapping that
    // holds it: 7 leads to VEROBUFFERALT7. An alternate from an earlier answer must have been
    // dropped by now, because FAltMapping is overwritten below.
    if (header.Alternate == 0) {
        FWire.Reset(FMainView, kVeroBufferSize);
        FWire.SetLimit(static_cast<size_t>(header.Length));
        return;
    }
    const AnsiString name = VeroObjectName("VEROBUFFERALT" + IntToStr(header.Alternate));
    FAltMapping = OpenFileMappingA(name);
    FAltView = static_cast<uint8_t*>(MapSharedBuffer(FAltMapping));
    if (FAltView == nullptr) {
        DropAlternate();
        RaiseReportError("Damaged data-connection answer: no alternate buffer " + IntToStr(header.Alternate) + ".");
    }
    // The alternate buffer carries its own header, and that one gives the length of the answer;
    // the main header served to name the buffer.
    const size_t size = static_cast<size_t>(GetMappingSize(FAltMapping));
    const TVeroHeader alt = ReadVeroHeader(FAltView, size);
    FWire.Reset(FAltView, size);
    FWire.SetLimit(static_cast<size_t>(alt.Length));
}

bool TVeroDataSystem::CallWaiting(const AnsiString& name, int32_t code, int32_t step, bool& called) {
    const int32_t budget = WaitBudget(code);
    // Repeats while a handler answers 2, so asking again uses up no step of the budget. Answer 1
    // gives up, and other values let the wait go on.
    for (;;) {
        int8_t result = 0;
        if (FOnWaiting) {
            called = true;
            FOnWaiting(name, code, budget, step == 0, result);
        }
        // The late handler is asked when the ordinary one left the result at 0 and the threshold
        // is reached. With a threshold of 50 it is told "first" at step 50 and not from step 51
        // on.
        if (result == 0 && FOnLateWaiting && step >= LateThreshold(code)) {
            called = true;
            FOnLateWaiting(name, code, budget, step == LateThreshold(code), result);
        }
        if (result == 1) return true;
        if (result != 2) return false;
        ProcessMessages();
    }
}

void TVeroDataSystem::EndWaiting(const AnsiString& name, int32_t code, bool called, bool ok) {
    if (!called) return;
    int8_t result = ok ? 0 : -1;
    if (FOnWaiting) FOnWaiting(name, code, 0, false, result);
    // The result is set afresh because the first handler may have written to it; the second must
    // hear the outcome itself. Both are told, even if just one was called during the wait.
    result = ok ? 0 : -1;
    if (FOnLateWaiting) FOnLateWaiting(name, code, 0, false, result);
}

void TVeroDataSystem::UpdateConnections() {
    FRuntime.clear();
    FDesign.clear();
    FListsMade = true;
    THandle connect = OpenNamedEvent(VeroObjectName("VEROCONNECT"));
    THandle disconnect = OpenNamedManualEvent(VeroObjectName("VERODISCONNECT"));
    struct TClose {
        THandle A, B;
        ~TClose() {
            CloseNamedEvent(A);
            CloseNamedEvent(B);
        }
    } closer{connect, disconnect};
    // Without the events or control both lists stay empty; the guard object closes the events on
    // this path too.
    if (connect == 0 || disconnect == 0 || !GainControl()) return;
    // Guard against a peer that answers for ever.
    for (int rounds = 0; rounds < 100000; ++rounds) {
        // Each round signals connect once and takes at most one announcement, so the servers write
        // to the shared buffer in turn.
        SetEvent(connect);
        const THandle handles[2] = {FCompleted, FError};
        const uint32_t result = StepWait(2, handles, kConnectWaitMs);
        if (result == WAIT_OBJECT_0) {
            try {
                FWire.Reset(FMainView, kVeroBufferSize);
                const TVeroHeader header = ReadVeroHeader(FMainView, kVeroBufferSize);
                FWire.SetLimit(static_cast<size_t>(header.Length));
                const TVeroHello hello = ReadVeroHello(FWire);
                auto c = std::make_unique<TVeroDataConnection>();
                c->Name = hello.Name;
                c->RunTime = hello.RunTime;
                c->AppHandle = hello.AppHandle;
                c->Identifier = hello.Identifier;
                c->Version = hello.Version;
                c->Visibility = hello.Visibility;
                c->Features = hello.Features;
                // The list is picked and the visibility read before c is moved, as c is empty
                // afterwards. Entries hidden from end users are dropped unless all connections are
                // to be shown.
                auto& list = c->RunTime ? FRuntime : FDesign;
                if (ShowAllConnections() || c->Visibility == TRuntimeVisibility::rtEndUser)
                    InsertSorted(list, std::move(c));
            } catch (const EVeroPrinter&) {
                // A damaged announcement is left out of the lists.
            }
        } else if (result == WAIT_OBJECT_0 + 1) {
            // A reported error costs just this round; the remaining servers are still asked.
            continue;
        } else {
            // Nobody took the last signal, so it is withdrawn; otherwise a server that begins to
            // wait later would answer a cycle that is over.
            ResetEvent(connect);
            break;
        }
    }
    // Pulsing a manual-reset event releases all threads waiting on it at that moment, so one call
    // reaches all the waiting servers.
    PulseEvent(disconnect);
    sched_yield();
    ReleaseControl();
}

bool TVeroDataSystem::IsUniqueConnection(const AnsiString& name) const {
    for (const auto* list : {&FRuntime, &FDesign}) {
        for (size_t i = 0; i < list->size(); ++i) {
            // The first match decides, with runtime entries looked at before design ones. As the
            // lists are sorted, a duplicate could only be the next entry. A name found in one list
            // is not compared with the other, and a name found in neither counts as unique.
            if (CompareTextNoCase((*list)[i]->Name, name) != 0) continue;
            return !(i + 1 < list->size() && CompareTextNoCase((*list)[i + 1]->Name, name) == 0);
        }
    }
    return true;
}

bool TVeroDataSystem::OpenConnection(const AnsiString& name, TVeroDataConnection& connection) {
    // A server in this process wins over the others and needs no events: SendMessage calls it
    // through Server.
    if (TVrCustomConnection* server = DataConnectManager().FindConnection(name)) {
        connection.Server = server;
        if (FOnConnectionChange) FOnConnectionChange(0);
        connection.DataEvent = 0;
        connection.Name = name;
        connection.RunTime = true;
        connection.AppHandle = VeroApplicationHandle();
        connection.Version = kVeroProtocolVersion;
        connection.Features = 0;
        return true;
    }
    // The refresh uses the shared buffer for its own exchange, so it has to happen before the
    // hello is written.
    if (FListStale) {
        UpdateConnections();
        FListStale = false;
    }
    THandle rtData = OpenNamedEvent(VeroObjectName("VERORTDATA_" + name));
    THandle rtAck = OpenNamedEvent(VeroObjectName("VERORTACK_" + name));
    THandle dtData = 0, dtAck = 0;
    bool ok = false;
    THandle chosen = 0;
    auto readHello = [&] {
        try {
            ReadAnswer();
            const TVeroHello hello = ReadVeroHello(FWire);
            if (FOnConnectionChange) FOnConnectionChange(0);
            connection.Name = hello.Name;
            connection.RunTime = hello.RunTime;
            connection.AppHandle = hello.AppHandle;
            connection.Version = hello.Version;
            connection.Features = hello.Features;
            connection.Server = nullptr;
            return true;
        } catch (const EVeroPrinter&) {
            return false;
        }
    };
    if (rtData != 0 && rtAck != 0 && FMainView != nullptr) {
        BeginMessage();
        FWire.WriteInt32(vmHello);
        FWire.Finish(0);
        SetEvent(rtData);
        sched_yield();
        ProcessMessages();
        const THandle first[2] = {rtAck, FError};
        // The runtime server gets a single step of 100 ms to answer alone before the design-time
        // one is signalled too.
        if (StepWait(2, first, kStepMs) == WAIT_OBJECT_0) {
            ok = readHello();
            chosen = rtData;
        }
        if (!ok) {
            dtData = OpenNamedEvent(VeroObjectName("VERODTDATA_" + name));
            dtAck = OpenNamedEvent(VeroObjectName("VERODTACK_" + name));
            if (dtData != 0 && dtAck != 0) {
                SetEvent(dtData);
                bool called = false;
                for (int32_t step = 0; step < WaitBudget(vmHello) && !ok; ++step) {
                    ProcessMessages();
                    // The runtime acknowledgement stays in the set, so a slow runtime server can
                    // still answer. The index that was signalled decides whose data event is kept.
                    const THandle handles[3] = {rtAck, dtAck, FError};
                    const uint32_t result = StepWait(3, handles, kStepMs);
                    if (result == WAIT_OBJECT_0 || result == WAIT_OBJECT_0 + 1) {
                        ok = readHello();
                        chosen = result == WAIT_OBJECT_0 ? rtData : dtData;
                        break;
                    }
                    if (result == WAIT_OBJECT_0 + 2 || CallWaiting(name, vmHello, step, called)) break;
                }
                EndWaiting(name, vmHello, called, ok);
            }
        }
    }
    // Of the data events, the one that answered survives, and only if its hello could be read;
    // after a failure both are closed.
    for (THandle h : {rtData, dtData}) {
        if (h != chosen || !ok) CloseNamedEvent(h);
    }
    CloseNamedEvent(rtAck);
    CloseNamedEvent(dtAck);
    // The connection now owns the chosen event, and CloseConnection gives it up. An event from an
    // earlier open is closed first.
    if (ok) {
        if (connection.DataEvent != 0) CloseNamedEvent(connection.DataEvent);
        connection.DataEvent = chosen;
    }
    // Drops an alternate buffer the hello may have used and leaves the wire ready for the next
    // request.
    BeginMessage();
    return ok;
}

bool TVeroDataSystem::SendMessage(int32_t code, TVeroDataConnection& connection) {
    if (FMainView == nullptr) return false;
    DropAlternate();
    // Code 0 means that the caller has already composed the message after BeginMessage, code
    // included, so its length is the cursor position, which must be read before the reset. Another
    // code makes a message of just the header and that code.
    const size_t length = code != 0 ? kVeroHeaderSize + 4 : FWire.Position();
    FWire.Reset(FMainView, kVeroBufferSize);
    if (code != 0) FWire.WriteInt32(code);
    FWire.PutInt32At(0, static_cast<int32_t>(length));
    FWire.PutInt32At(4, 0);
    // For a composed message the code is read back from the buffer through a second wire, which
    // leaves the cursor of FWire alone. The budget and the handlers need the real code, not 0.
    const int32_t sent = code != 0 ? code : [this] {
        TVeroWire peek(FMainView, kVeroBufferSize);
        return peek.ReadInt32();
    }();
    if (connection.Server != nullptr) {
        if (sent < vmFirst || sent > vmRestore) return false;
        // The call runs on this thread and has finished when it returns, so there is no waiting;
        // the answer is then read as for a remote server.
        connection.Server->HandleRequest(sent);
    } else {
        if (connection.DataEvent == 0) return false;
        SetEvent(connection.DataEvent);
        sched_yield();
        bool called = false;
        bool ok = false;
        for (int32_t step = 0; step < WaitBudget(sent); ++step) {
            ProcessMessages();
            const THandle handles[2] = {FCompleted, FError};
            const uint32_t result = StepWait(2, handles, kStepMs);
            if (result == WAIT_OBJECT_0) {
                ok = true;
                break;
            }
            // The server reported a failure: there will be no answer.
            if (result == WAIT_OBJECT_0 + 1) break;
            if (CallWaiting(connection.Name, sent, step, called)) break;
        }
        EndWaiting(connection.Name, sent, called, ok);
        if (!ok) return false;
        // For this request completion is all that is awaited, and no answer is read.
        if (sent == vmDropAlternate) return true;
    }
    try {
        ReadAnswer();
    } catch (const EVeroPrinter&) {
        // The wire may point into an alternate buffer that is being dropped, so it goes back to
        // the main one before the error travels on. A damaged answer thus raises, while a timeout
        // or a server error returns false.
        DropAlternate();
        FWire.Reset(FMainView, kVeroBufferSize);
        throw;
    }
    return true;
}

void TVeroDataSystem::CloseConnection(TVeroDataConnection& connection) {
    DropAlternate();
    // Handlers get 1 for a close and 0 for an open, and hear it before the event is closed.
    // Nothing is sent to the server.
    if (FOnConnectionChange) FOnConnectionChange(1);
    CloseNamedEvent(connection.DataEvent);
    connection.DataEvent = 0;
}

TVeroDataSystem* VeroDataSystem() { return Instance(); }

TVeroDataSystem* VeroCreateDataSystem() {
    if (Instance() == nullptr) Instance() = new TVeroDataSystem();
    return Instance();
}

void VeroFreeDataSystem() {
    // Pointers obtained earlier from VeroDataSystem are invalid after this; clearing the instance
    // lets VeroCreateDataSystem build a new one.
    delete Instance();
    Instance() = nullptr;
}
