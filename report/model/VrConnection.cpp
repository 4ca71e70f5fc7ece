/*
 * Answers data requests that arrive in a shared memory buffer and are signalled by named events. A
 * thread owned by the connection reads the request code and passes row, column, filter and sort
 * work to the main thread, where HandleRequest calls an assigned handler or the matching Do
 * method. A column request fills FFieldDefs through WriteField, and the row writers later walk
 * that list in the same order, so columns come before rows and filters. FWire writes answers into
 * the main buffer and moves to a numbered alternate mapping when one outgrows it.
 */
#include "report/model/VrConnection.h"

#include <unistd.h>

#include <cstring>

#include "platform/os/NamedObjects.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"
#include "report/model/VrData.h"

namespace {
constexpr const char* SMoreFields = "Attempt to write more fields than defined.";
constexpr const char* SWrongType = "Attempt to write different data type than defined (Column %0:s/%1:s).";
constexpr const char* SColumnsTooLarge = "The column descriptions do not fit into the data-connection buffer.";

// The counter is a function-local static, so it is initialised on first use, whatever order other
// static objects are built in. The first connection gets 1.
std::atomic<int32_t>& NextIdentifier() {
    static std::atomic<int32_t> next{1};
    return next;
}

AnsiString Decimal(int64_t value) { return IntToStr(value); }
}  // namespace

// Waits for requests of one connection component and answers them.
class TDataConnectThread : public TThread {
public:
    explicit TDataConnectThread(TVrCustomConnection* owner) : FOwner(owner), FWake(CreateEventA("", false, false)) {}
    ~TDataConnectThread() override {
        CloseEvents();
        CloseHandle(FWake);
    }
    // Wakes the thread out of its wait (after Terminate).
    void Wake() { SetEvent(FWake); }

protected:
    void Execute() override;

private:
    void OpenEvents(const AnsiString& name);
    void CloseEvents();

    TVrCustomConnection* FOwner;
    THandle FWake;
    THandle FData = 0, FAck = 0, FConnect = 0, FDisconnect = 0, FCompleted = 0, FError = 0;
    // Component name used in the currently open event names; Execute compares it with the live
    // name to notice a rename.
    AnsiString FOpenedFor;
    bool FOpened = false;
};

void TDataConnectThread::OpenEvents(const AnsiString& name) {
    CloseEvents();
    // The side is part of the per-component names, so a design-time and a run-time component of
    // the same name listen to different events. For "Orders" at run time the data event is built
    // from "VERORTDATA_Orders".
    const AnsiString side = FOwner->GetRunTime() ? "RT" : "DT";
    FData = OpenNamedEvent(VeroObjectName("VERO" + side + "DATA_" + name));
    FAck = OpenNamedEvent(VeroObjectName("VERO" + side + "ACK_" + name));
    // These four names carry no component name, so all connections share them.
    FConnect = OpenNamedEvent(VeroObjectName("VEROCONNECT"));
    FDisconnect = OpenNamedManualEvent(VeroObjectName("VERODISCONNECT"));
    FCompleted = OpenNamedEvent(VeroObjectName("VEROCOMPLETED"));
    FError = OpenNamedEvent(VeroObjectName("VEROERROR"));
    FOpenedFor = name;
    FOpened = true;
}

void TDataConnectThread::CloseEvents() {
    // Handles are zeroed after closing because this runs before each reopening, at the end of
    // Execute and again in the destructor.
    for (THandle* h : {&FData, &FAck, &FConnect, &FDisconnect, &FCompleted, &FError}) {
        CloseNamedEvent(*h);
        *h = 0;
    }
    FOpened = false;
}

void TDataConnectThread::Execute() {
    // False while waiting for a connect signal, true after it has been answered and until the
    // disconnect signal arrives. Swapping the third wait handle this way keeps the thread from
    // answering the same connect round twice.
    bool announcing = false;
    while (!GetTerminated()) {
        // The name is fetched through the lock because SetName can change it on another thread.
        // With the one-second wait limit below, a rename is picked up within about a second even
        // when no request comes in.
        const AnsiString name = FOwner->ThreadName();
        if (!FOpened || name != FOpenedFor) OpenEvents(name);
        const THandle handles[3] = {FWake, FData, announcing ? FDisconnect : FConnect};
        const uint32_t result = WaitForMultipleObjects(3, handles, false, 1000);
        // Termination is checked again right after the wait, so a wake-up from StopThread ends the
        // loop before a request is started.
        if (GetTerminated()) break;
        if (result == WAIT_OBJECT_0 + 1) {
            int32_t code = 0;
            bool ok = true;
            try {
                const TVeroHeader header = ReadVeroHeader(FOwner->FMainView, kVeroBufferSize);
                (void)header;
                TVeroWire request(FOwner->FMainView, kVeroBufferSize);
                code = request.ReadInt32();
                // These requests may run user handlers or descendant code, so they go to the main
                // thread. Synchronize returns only when the call is finished, so the event below
                // is not signalled before the answer is complete.
                if ((code >= vmFirst && code <= vmRestore) || code == vmGetRows) {
                    Synchronize([this, code] { FOwner->ServeFromThread(code); });
                } else if (code == vmHello || code == vmDropAlternate) {
                    // Neither request reaches a handler or a Do method, so both are served on this
                    // thread without waiting for the main one.
                    FOwner->HandleRequest(code);
                } else {
                    ok = false;
                }
            } catch (...) {
                // A failed request is reported to the waiting client, and serving goes on.
                ok = false;
            }
            // One event is signalled per request: a failure of any kind sets FError, a good hello
            // sets FAck, and the rest set FCompleted. An unknown code clears ok and therefore ends
            // in FError.
            SetEvent(!ok ? FError : code == vmHello ? FAck : FCompleted);
        } else if (result == WAIT_OBJECT_0 + 2) {
            if (!announcing) {
                TVeroHello hello;
                hello.Name = name;
                hello.RunTime = FOwner->GetRunTime();
                hello.AppHandle = VeroApplicationHandle();
                hello.Identifier = FOwner->FIdentifier;
                hello.Visibility = FOwner->FRuntimeVisibility;
                hello.Features = kVeroFeatureRowBatches;
                // The announcement is written through a local wire, leaving the position and base
                // of the owner's FWire alone.
                TVeroWire answer(FOwner->FMainView, kVeroBufferSize);
                WriteVeroHello(answer, hello);
                answer.Finish(0);
                SetEvent(FCompleted);
            }
            announcing = !announcing;
        }
    }
    CloseEvents();
    FOwner->FThreadDone = true;
}

TVrCustomConnection::TVrCustomConnection(TComponent* AOwner)
    : TVpComponent(AOwner), FFieldAliasList(std::make_unique<TStringList>()) {
    FIdentifier = NextIdentifier()++;
    DataConnectManager().Add(this);
    // A design-time component starts serving at once, at the end of this constructor. At run time
    // the thread is started by SetRuntimeVisibility, when it is given a value other than rtNone.
    FRunTime = !IsDesigning();
    FMainMapping = OpenSharedBuffer(VeroObjectName("VEROBUFFER"), kVeroBufferSize);
    FMainView = static_cast<uint8_t*>(MapSharedBuffer(FMainMapping));
    // A mapping smaller than the expected size would let writes run past its end. It is dropped,
    // and the component goes on without a buffer: StartThread then does nothing and HandleRequest
    // raises an error.
    if (FMainView != nullptr && GetMappingSize(FMainMapping) < kVeroBufferSize) {
        CloseSharedBuffer(FMainMapping, FMainView);
        FMainMapping = 0;
        FMainView = nullptr;
    }
    FWire.Reset(FMainView, FMainView != nullptr ? kVeroBufferSize : 0);
    // FWire calls back here when an answer needs more room than its current buffer has.
    FWire.SetGrow([this](size_t needed) { GrowAlternate(needed); });
    if (!FRunTime) StartThread();
}

TVrCustomConnection::~TVrCustomConnection() {
    DataConnectManager().Remove(this);
    // The thread reads and writes the mapped view, so it has to be joined before either mapping is
    // closed.
    StopServing();
    ReleaseAlternate();
    CloseSharedBuffer(FMainMapping, FMainView);
}

void TVrCustomConnection::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVrCustomConnection> d(table);
    d.Object("FieldAliasList", &TVrCustomConnection::GetFieldAliasList,
             [](TVrCustomConnection& c, TObject* v) { c.SetFieldAliasList(static_cast<TStringList*>(v)); });
    d.Bool("LocalFilter", &TVrCustomConnection::GetLocalFilter, &TVrCustomConnection::SetLocalFilter).Default(true);
    d.Enum("RuntimeVisibility", &TVrCustomConnection::GetRuntimeVisibility, &TVrCustomConnection::SetRuntimeVisibility,
           {"rtNone", "rtDeveloper", "rtEndUser"})
        .Default(static_cast<int64_t>(TRuntimeVisibility::rtDeveloper));
    // Older forms stored a visibility flag: true meant visible to end users.
    d.Bool(
         "Visible", [](const TVrCustomConnection& c) { return c.FRuntimeVisibility == TRuntimeVisibility::rtEndUser; },
         [](TVrCustomConnection& c, bool v) {
             // A false value is ignored, so it leaves RuntimeVisibility as it was instead of
             // lowering it.
             if (v) c.SetRuntimeVisibility(TRuntimeVisibility::rtEndUser);
         })
        .Stored(false);
}

void TVrCustomConnection::SetName(const AnsiString& value) {
    TVpComponent::SetName(value);
    std::lock_guard<std::mutex> lock(FNameLock);
    // The name is read back after the base call, so the copy holds what the base class actually
    // stored. The serving thread reads only this copy, under the same lock.
    FThreadName = GetName();
}

AnsiString TVrCustomConnection::ThreadName() {
    std::lock_guard<std::mutex> lock(FNameLock);
    return FThreadName;
}

void TVrCustomConnection::SetFieldAliasList(TStringList* value) {
    if (value != nullptr) FFieldAliasList->Assign(value);
}

void TVrCustomConnection::SetRuntimeVisibility(TRuntimeVisibility value) {
    FRuntimeVisibility = value;
    // Only the first visible value starts a thread. Going back to rtNone does not stop a running
    // one; the new value is just reported in later hellos.
    if (FRunTime && value != TRuntimeVisibility::rtNone && FThread == nullptr) StartThread();
}

void TVrCustomConnection::StartThread() {
    if (FMainView == nullptr) return;
    FThreadDone = false;
    FThread = new TDataConnectThread(this);
    FThread->Start();
}

void TVrCustomConnection::StopServing() {
    // The flag is set before the join because waiting may run a request already queued for the
    // main thread; ServeFromThread then refuses it. StopThread clears FThread, so a second call
    // finds nothing to stop.
    FClosing = true;
    StopThread();
}

void TVrCustomConnection::StopThread() {
    if (FThread == nullptr) return;
    // The thread is ended and joined before anything it uses goes; waiting on the main thread runs
    // the main-thread calls it may have pending, so neither side waits for the other for ever.
    FThread->Terminate();
    FThread->Wake();
    FThread->WaitFor();
    delete FThread;
    FThread = nullptr;
}

void TVrCustomConnection::ServeFromThread(int32_t code) {
    // A component on its way out answers nothing more (its descendant's data is gone already).
    if (FClosing) RaiseReportError("Data connection closing.");
    HandleRequest(code);
}

void TVrCustomConnection::ReleaseAlternate() {
    if (FAltMapping != 0) CloseSharedBuffer(FAltMapping, FAltView);
    FAltMapping = 0;
    FAltView = nullptr;
    FAltNumber = 0;
}

// Moves an unfinished answer into a larger mapping. Bytes already written keep their offsets, so
// positions noted earlier, such as the start of the slots, stay valid after the move.
void TVrCustomConnection::GrowAlternate(size_t needed) {
    // Column answers have to stay in the main buffer, so running out of room is an error for them.
    if (FColumnsFixed) RaiseReportError(SColumnsTooLarge);
    const size_t written = FWire.Position();
    const size_t size = written + needed + kVeroBufferSize;
    // Offsets and lengths within an answer are stored as signed 32-bit integers, which sets this
    // limit.
    if (size > 0x7FFFFFFF) RaiseReportError("Data-connection buffer overflow.");
    // The numbers alternate between 1 and 2, so the new mapping never has the name of the one
    // still in use. An answer that grows twice goes from 1 to 2, for example, and the next growth
    // uses 1 again.
    const int32_t number = FLastAltNumber == 1 ? 2 : 1;
    FLastAltNumber = number;
    const AnsiString name = VeroObjectName("VEROBUFFERALT" + Decimal(number));
    THandle mapping = CreateFileMappingA(name, static_cast<uint32_t>(size));
    auto* view = static_cast<uint8_t*>(MapSharedBuffer(mapping));
    if (view == nullptr || GetMappingSize(mapping) < size) {
        CloseSharedBuffer(mapping, view);
        RaiseReportError("Unable to create the data-connection buffer " + name + ".");
    }
    // The copy comes before ReleaseAlternate because FWire may still point into the old alternate
    // mapping, which that call unmaps.
    std::memcpy(view, FWire.Base(), written);
    ReleaseAlternate();
    FAltMapping = mapping;
    FAltView = view;
    FAltNumber = number;
    TVeroWire main(FMainView, kVeroBufferSize);
    // The main header gets the alternate's number, which tells the reader where the answer
    // continues.
    main.PutInt32At(0, 0);
    main.PutInt32At(4, number);
    FWire.Rebase(view, size);
}

bool TVrCustomConnection::CallEOF() {
    // The flag starts as false, so a handler that leaves it untouched reports that there are more
    // rows. An assigned handler replaces DoEOF completely.
    bool eof = false;
    if (FOnEOF) {
        FOnEOF(this, eof);
    } else {
        eof = DoEOF();
    }
    return eof;
}

bool TVrCustomConnection::ValidateRow() {
    // FRowPasses is set by the column writers, so with a local filter this result is meaningful
    // only after WriteRowItem has written the row. The handler is not asked about a row the filter
    // has already rejected.
    if (FLocalFilter && !FRowPasses) return false;
    bool valid = true;
    if (FOnValidateRow) {
        FOnValidateRow(this, valid);
    } else {
        valid = DoValidateRow();
    }
    return valid;
}

void TVrCustomConnection::StartRowAnswer() {
    // FWire is pointed back at the main buffer first, so it does not refer to the alternate
    // mapping while that is being closed.
    FWire.Reset(FMainView, kVeroBufferSize);
    ReleaseAlternate();
    FWire.Rebase(FMainView, kVeroBufferSize);
}

// Writes one item: a byte 1 at the end of the data, or a byte 0 followed by a length, one 8-byte
// slot per included column and the values. A slot holds the value offset in its first four bytes
// and the display text offset in the last four, both counted from FSlotsStart. With two included
// columns the slots take 16 bytes, so the smallest real offset is 16 and 0 can mean that nothing
// was written.
bool TVrCustomConnection::WriteRowItem() {
    if (CallEOF()) {
        FWire.WriteByte(1);
        return false;
    }
    FWire.WriteByte(0);
    const size_t lengthAt = FWire.Position();
    FWire.WriteInt32(0);
    FSlotsStart = FWire.Position();
    int included = 0;
    for (const TDataConnectFieldDef& def : FFieldDefs) included += def.Included ? 1 : 0;
    for (int i = 0; i < included; ++i) FWire.WriteInt64(0);
    FRowPasses = true;
    FColumnIndex = 0;
    FSlotIndex = 0;
    if (FOnGetRow) {
        FOnGetRow(this);
    } else {
        DoGetRow();
    }
    // The length covers the slots and the values but not itself. Two integer columns without
    // display text give 16 + 4 + 4 = 24.
    FWire.PutInt32At(lengthAt, static_cast<int32_t>(FWire.Position() - FSlotsStart));
    return true;
}

void TVrCustomConnection::WriteRowAnswer() {
    StartRowAnswer();
    WriteRowItem();
    FWire.Finish(FAltNumber);
}

void TVrCustomConnection::Move(bool first) {
    if (first) {
        if (FOnFirst)
            FOnFirst(this);
        else
            DoFirst();
    } else {
        if (FOnNext)
            FOnNext(this);
        else
            DoNext();
    }
}

// Moves to the first or next row, then skips rejected rows until one is accepted or the data ends.
// Returns false at the end, after writing the end marker.
bool TVrCustomConnection::ServeRow(bool first) {
    const size_t at = FWire.Position();
    Move(first);
    for (;;) {
        // Going back to the start of the item overwrites a rejected row, so it leaves no trace in
        // the answer.
        FWire.SetPosition(at);
        // A local filter is tested while the columns are written, so the row has to be written
        // before it can be judged. Without one, validation comes first and only accepted rows are
        // written.
        if (FLocalFilter) {
            const bool row = WriteRowItem();
            if (!row || ValidateRow()) return row;
        } else if (CallEOF() || ValidateRow()) {
            return WriteRowItem();
        }
        Move(false);
    }
}

void TVrCustomConnection::ServeRows(bool first) {
    StartRowAnswer();
    ServeRow(first);
    FWire.Finish(FAltNumber);
}

// Packs several row items into one answer, stopping at the requested number, at the size limit or
// at the end of the data. The end marker counts as an item: if 50 are asked for and 3 accepted
// rows remain, the count is 4.
void TVrCustomConnection::ServeRowBatch() {
    const int32_t move = FWire.ReadInt32();
    const int32_t most = FWire.ReadInt32();
    if ((move != vmFirst && move != vmNext) || most < 1) RaiseReportError("Bad data-connection row request.");
    StartRowAnswer();
    FWire.WriteInt32(0);
    int32_t count = 0;
    bool more = true;
    while (more && count < most && FWire.Position() < kVeroBatchBytes) {
        // Only the first item may go to the start of the data; the later ones step forward from
        // it.
        more = ServeRow(count == 0 && move == vmFirst);
        ++count;
    }
    FWire.PutInt32At(kVeroHeaderSize, count);
    FWire.Finish(FAltNumber);
}

void TVrCustomConnection::ReadLocalFilter() {
    TVeroFilterItem item;
    while (ReadVeroFilterItem(FWire, item)) {
        for (TDataConnectFieldDef& def : FFieldDefs) {
            // Filters match the aliased field name without regard to case, and the type must be
            // the same. If two items name one column, the later one wins.
            if (CompareTextNoCase(def.FieldName, item.Name) != 0 || def.DataType != item.Value.Type) continue;
            if (def.DataType != dtString && VeroFilterValueSize(def.DataType) == 0) continue;
            def.HasFilter = true;
            def.FilterText = item.ValueText;
            def.FilterValue = item.Value;
        }
    }
}

// Serves one request from a clean state. It releases the alternate mapping of the previous answer,
// so a client must be done with that answer before it sends another request.
void TVrCustomConnection::HandleRequest(int32_t code) {
    ReleaseAlternate();
    // Cleared here as well as at the end, because an error raised during a column request skips
    // the last line.
    FColumnsFixed = false;
    FWire.Reset(FMainView, FMainView != nullptr ? kVeroBufferSize : 0);
    if (FMainView == nullptr) RaiseReportError("No data-connection buffer.");
    // The code was already read by the thread, so the wire is placed just behind it, where the
    // request's arguments begin.
    FWire.SetPosition(kVeroHeaderSize + 4);
    auto empty = [this] {
        FWire.PutInt32At(0, 0);
        FWire.PutInt32At(4, 0);
    };
    switch (code) {
        case vmFirst: ServeRows(true); break;
        case vmNext: ServeRows(false); break;
        case vmEOF: {
            const bool eof = CallEOF();
            FWire.SetPosition(kVeroHeaderSize);
            FWire.WriteByte(eof ? 1 : 0);
            FWire.Finish(0);
            break;
        }
        case vmGetCols: {
            // Clearing the definitions also discards filters kept in them, so a filter has to be
            // set again after the columns are requested.
            FFieldDefs.clear();
            // Column records stay in the main buffer: the count is patched in after them.
            FColumnsFixed = true;
            FWire.SetPosition(kVeroHeaderSize);
            FWire.WriteInt32(0);
            if (FOnGetCols)
                FOnGetCols(this);
            else
                DoGetCols();
            int included = 0;
            for (const TDataConnectFieldDef& def : FFieldDefs) included += def.Included ? 1 : 0;
            FWire.PutInt32At(kVeroHeaderSize, included);
            FWire.Finish(0);
            break;
        }
        // Writes the current row as it stands, without moving and without calling ValidateRow.
        case vmGetRow: WriteRowAnswer(); break;
        case vmSetFilter:
            for (TDataConnectFieldDef& def : FFieldDefs) def.HasFilter = false;
            if (FLocalFilter) {
                ReadLocalFilter();
            } else if (FOnSetFilter) {
                FOnSetFilter(this);
            } else {
                DoSetFilter();
            }
            empty();
            break;
        case vmGetSorts:
            FWire.SetPosition(kVeroHeaderSize);
            if (FOnGetSorts)
                FOnGetSorts(this);
            else
                DoGetSorts();
            FWire.Finish(FAltNumber);
            break;
        case vmSetSort:
            if (FOnSetSort)
                FOnSetSort(this);
            else
                DoSetSort();
            empty();
            break;
        case vmOpen:
            if (FOnOpen)
                FOnOpen(this);
            else
                DoOpen();
            empty();
            break;
        case vmRestore:
            if (FOnRestore)
                FOnRestore(this);
            else
                DoRestore();
            empty();
            break;
        case vmHello: {
            TVeroHello hello;
            hello.Name = ThreadName();
            hello.RunTime = FRunTime;
            hello.AppHandle = VeroApplicationHandle();
            hello.Identifier = FIdentifier;
            hello.Visibility = FRuntimeVisibility;
            hello.Features = kVeroFeatureRowBatches;
            FWire.SetPosition(kVeroHeaderSize);
            WriteVeroHello(FWire, hello);
            FWire.Finish(0);
            break;
        }
        // The release at the top of this method is all this request needs.
        case vmDropAlternate: break;
        case vmGetRows: ServeRowBatch(); break;
        default: RaiseReportError("Unknown data-connection request " + Decimal(code) + ".");
    }
    FColumnsFixed = false;
}

// Looks for the first "name=alias" entry that matches, ignoring case and surrounding spaces.
// "Cust=Customer" turns CUST into Customer, while "Cust=" gives an empty name, which makes
// WriteField leave the column out. A name without an entry is returned unchanged.
AnsiString TVrCustomConnection::AliasOf(const AnsiString& name) const {
    for (int i = 0; i < FFieldAliasList->GetCount(); ++i) {
        const AnsiString entry = FFieldAliasList->Get(i);
        const size_t eq = entry.find('=');
        if (eq == AnsiString::npos) continue;
        if (CompareTextNoCase(Trim(entry.substr(0, eq)), Trim(name)) == 0) return Trim(entry.substr(eq + 1));
    }
    return name;
}

void TVrCustomConnection::WriteField(const AnsiString& name, TVPDataType dataType, const AnsiString& description,
                                     const AnsiString& fullName, int32_t width) {
    TDataConnectFieldDef def;
    def.DataType = dataType;
    def.FieldName = AliasOf(name);
    def.Included = !def.FieldName.empty();
    if (def.Included) {
        // The slot is the number of included columns before this one. With A, B and C where B is
        // left out, A gets slot 0 and C gets slot 1.
        int slot = 0;
        for (const TDataConnectFieldDef& other : FFieldDefs) slot += other.Included ? 1 : 0;
        def.SlotIndex = slot;
        // A column record is a run of tag and text pairs closed by an empty string. String is the
        // implied type, so "T" is written only for the others.
        FWire.WriteString("N");
        FWire.WriteString(def.FieldName);
        if (dataType != dtString) {
            FWire.WriteString("T");
            FWire.WriteString(VeroDataTypeName(dataType));
        }
        if (width > 0) {
            FWire.WriteString("W");
            FWire.WriteString(Decimal(width));
        }
        if (!fullName.empty()) {
            FWire.WriteString("L");
            FWire.WriteString(fullName);
        }
        if (!description.empty()) {
            FWire.WriteString("D");
            FWire.WriteString(description);
        }
        FWire.WriteString(AnsiString());
    }
    // Excluded columns are kept too, because row code still writes a value for them and the column
    // index has to stay in step.
    FFieldDefs.push_back(def);
}

void TVrCustomConnection::DoGetCols() { WriteField("FieldName", dtString, AnsiString(), "FieldName", 30); }

void TVrCustomConnection::DoGetRow() {
    const AnsiString text = '[' + MessageText("Inactive at design-time") + "]";
    WriteStrData(text, text);
}

// Returns the column the next value belongs to, or null when that value is to be skipped because
// the column is excluded or the row has already failed the filter. The type is checked only for
// values that will be written, and an empty list accepts any type.
TDataConnectFieldDef* TVrCustomConnection::NextColumn(std::initializer_list<TVPDataType> accepted) {
    if (FColumnIndex >= FFieldDefs.size()) RaiseReportError(MessageText(SMoreFields));
    TDataConnectFieldDef& def = FFieldDefs[FColumnIndex];
    if (!def.Included || !FRowPasses) return nullptr;
    bool ok = accepted.size() == 0;
    for (TVPDataType t : accepted) ok = ok || t == def.DataType;
    if (!ok) {
        RaiseReportError(Format(MessageText(SWrongType), {Decimal(static_cast<int64_t>(FColumnIndex) + 1),
                                                          Decimal(static_cast<int64_t>(FFieldDefs.size()))}));
    }
    return &def;
}

void TVrCustomConnection::EndColumn(const TDataConnectFieldDef& def) {
    ++FColumnIndex;
    if (def.Included) ++FSlotIndex;
}

void TVrCustomConnection::WriteDisplay(const TDataConnectFieldDef& def, const AnsiString& display, bool onlyWhenDiffers,
                                       const AnsiString& ownText) {
    // The display text is left out when it is empty or merely repeats the value, and its slot half
    // then stays 0. For the integer 1234, "1234" is dropped but "1,234" is written.
    if (display.empty() || (onlyWhenDiffers && display == ownText)) return;
    const size_t slot = FSlotsStart + 8 * static_cast<size_t>(def.SlotIndex);
    const size_t at = FWire.Position();
    FWire.WriteString(display);
    FWire.PutInt32At(slot + 4, static_cast<int32_t>(at - FSlotsStart));
}

void TVrCustomConnection::MarkValue(const TDataConnectFieldDef& def) {
    const size_t slot = FSlotsStart + 8 * static_cast<size_t>(def.SlotIndex);
    // Records the current position as the value's offset, so it has to be called after
    // WriteDisplay and directly before the value is written.
    FWire.PutInt32At(slot, static_cast<int32_t>(FWire.Position() - FSlotsStart));
}

// A mismatch clears FRowPasses for the whole row, so filters on several columns must all match,
// and NextColumn skips the remaining values.
bool TVrCustomConnection::FilterPasses(const TDataConnectFieldDef& def, const TVeroTypedValue* typed,
                                       const AnsiString* text) {
    if (!FLocalFilter || !def.HasFilter) return true;
    bool pass = false;
    if (text != nullptr) {
        pass = *text == def.FilterText;
    } else if (typed != nullptr) {
        const TVeroTypedValue& f = def.FilterValue;
        switch (def.DataType) {
            case dtInteger: pass = typed->Int == f.Int; break;
            case dtBoolean: pass = typed->Bool == f.Bool; break;
            case dtFloat: pass = typed->Float == f.Float; break;
            // These three types are held as 64-bit integers, so they compare exactly.
            case dtCurrency:
            case dtBCD:
            case dtInt64: pass = typed->Int64 == f.Int64; break;
            case dtDate:
            case dtTime:
            case dtDateTime: pass = typed->DateTime == f.DateTime; break;
            default: pass = false; break;
        }
    }
    if (!pass) FRowPasses = false;
    return pass;
}

void TVrCustomConnection::WriteStrData(const AnsiString& display, const AnsiString& value) {
    if (TDataConnectFieldDef* def = NextColumn({dtString})) {
        if (FilterPasses(*def, nullptr, &value)) {
            FWire.Need(display.size() + value.size() + 24);
            WriteDisplay(*def, display, true, value);
            MarkValue(*def);
            FWire.WriteString(value);
        }
    }
    // The index advances even for a skipped value. It is in range here because NextColumn raises
    // an error when it is not.
    EndColumn(FFieldDefs[FColumnIndex]);
}

// Shared body of the typed writers: pick the column, test the filter, reserve room, then write the
// display text and the value. ROOM is the value's size in bytes, and DIFFERS with OWN drops a
// display text equal to the value's own text. For an integer shown as "1,234" it reserves 5 + 4 +
// 4 + 12 = 25 bytes. FILL must set the same typed member that FilterPasses compares for that
// column type.
#define VERO_TYPED_WRITER(ROOM, DIFFERS, OWN, FILL, WRITE, ...)                      \
    if (TDataConnectFieldDef* def = NextColumn({__VA_ARGS__})) {                     \
        TVeroTypedValue typed;                                                       \
        typed.Type = def->DataType;                                                  \
        FILL;                                                                        \
        if (FilterPasses(*def, &typed, nullptr)) {                                   \
            FWire.Need(display.empty() ? (ROOM) : display.size() + (ROOM) + 4 + 12); \
            WriteDisplay(*def, display, DIFFERS, OWN);                               \
            MarkValue(*def);                                                         \
            WRITE;                                                                   \
        }                                                                            \
    }                                                                                \
    EndColumn(FFieldDefs[FColumnIndex]);

void TVrCustomConnection::WriteIntData(const AnsiString& display, int32_t value) {
    VERO_TYPED_WRITER(4, true, Decimal(value), typed.Int = value, FWire.WriteInt32(value), dtInteger)
}

void TVrCustomConnection::WriteInt64Data(const AnsiString& display, int64_t value) {
    VERO_TYPED_WRITER(8, true, Decimal(value), typed.Int64 = value, FWire.WriteInt64(value), dtInt64)
}

void TVrCustomConnection::WriteBoolData(const AnsiString& display, bool value) {
    VERO_TYPED_WRITER(1, false, AnsiString(), typed.Bool = value, FWire.WriteByte(value ? 1 : 0), dtBoolean)
}

void TVrCustomConnection::WriteFloatData(const AnsiString& display, long double value) {
    VERO_TYPED_WRITER(10, false, AnsiString(), typed.Float = value, FWire.WriteExtended(value), dtFloat)
}

void TVrCustomConnection::WriteCurrData(const AnsiString& display, int64_t scaledValue) {
    VERO_TYPED_WRITER(8, false, AnsiString(), typed.Int64 = scaledValue, FWire.WriteInt64(scaledValue), dtCurrency)
}

void TVrCustomConnection::WriteBCDData(const AnsiString& display, int64_t scaledValue) {
    VERO_TYPED_WRITER(8, false, AnsiString(), typed.Int64 = scaledValue, FWire.WriteInt64(scaledValue), dtBCD)
}

void TVrCustomConnection::WriteDateTime(const AnsiString& display, double value) {
    // One writer serves three column types, since all of them carry a double and are filtered on
    // the same member.
    VERO_TYPED_WRITER(8, false, AnsiString(), typed.DateTime = value, FWire.WriteDouble(value), dtDate, dtTime,
                      dtDateTime)
}

#undef VERO_TYPED_WRITER

void TVrCustomConnection::WriteBlobData(const void* data, size_t size) {
    if (TDataConnectFieldDef* def = NextColumn({dtBlob, dtMemo, dtGraphic})) {
        // Blob-like columns take no filter value, so a filter on one never passes.
        TVeroTypedValue typed;
        if (FilterPasses(*def, &typed, nullptr)) {
            FWire.Need(size + 4);
            MarkValue(*def);
            FWire.WriteBytes(data, size);
        }
    }
    EndColumn(FFieldDefs[FColumnIndex]);
}

// Null fits a column of any type, so there is no type check. It is stored as -1 in the value half
// of the slot, distinct from the 0 of an unwritten value, and no bytes follow. A null never
// matches a local filter on its column.
void TVrCustomConnection::WriteNullData() {
    if (FColumnIndex >= FFieldDefs.size()) RaiseReportError(MessageText(SMoreFields));
    TDataConnectFieldDef& def = FFieldDefs[FColumnIndex];
    if (def.Included && FRowPasses) {
        if (FLocalFilter && def.HasFilter) {
            FRowPasses = false;
        } else {
            FWire.PutInt32At(FSlotsStart + 8 * static_cast<size_t>(def.SlotIndex), -1);
        }
    }
    EndColumn(def);
}

// The list holds plain pointers and owns nothing; connections add themselves in their constructor
// and remove themselves in their destructor.
void TDataConnectManager::Add(TVrCustomConnection* connection) { FList.push_back(connection); }

void TDataConnectManager::Remove(TVrCustomConnection* connection) { std::erase(FList, connection); }

// The comparison ignores case, and if names are duplicated the connection created first is
// returned.
TVrCustomConnection* TDataConnectManager::FindConnection(const AnsiString& name) const {
    for (TVrCustomConnection* c : FList)
        if (CompareTextNoCase(c->GetName(), name) == 0) return c;
    return nullptr;
}

TDataConnectManager& DataConnectManager() {
    static TDataConnectManager manager;
    return manager;
}

int32_t VeroApplicationHandle() { return static_cast<int32_t>(getpid()); }

void RegisterVrConnectionClasses() {
    // The static initialiser runs once, so repeated calls do not register the class again.
    static const bool done = [] {
        RegisterClass<TVrCustomConnection>();
        return true;
    }();
    (void)done;
}
