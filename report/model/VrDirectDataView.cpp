/*
 * Implements the data view that gets its rows from a data connection through the shared data
 * system. Activate opens the connection, sends vmOpen, reads the columns and binds them to the
 * fields; the base view then calls FetchRow whenever its queue cannot answer. Rows come one per
 * message or, where the connection supports it, in batches that are handed out one by one.
 * Whatever changes the server's rows or position must drop the batch first. Deactivate ends the
 * row session but keeps the connection, which AfterReport closes.
 */
#include "report/model/VrDirectDataView.h"

#include <algorithm>

#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrAsk.h"
#include "report/model/VrDataSetConnection.h"
#include "report/model/VrDefine.h"

namespace {
// A batch asks for this many rows at first and four times as many each time after, up to the most.
constexpr int32_t kFirstBatchRows = 16;
// Successive batches thus ask for 16, 64, 256, 1024 and then 4096 rows, so a short read stays
// cheap and a long one needs few messages.
constexpr int32_t kMostBatchRows = 4096;

std::function<void(const AnsiString&)>& ErrorBox() {
    static std::function<void(const AnsiString&)> box;
    return box;
}
}  // namespace

void TVeroDataView::SetErrorBox(std::function<void(const AnsiString&)> box) { ErrorBox() = std::move(box); }

TVeroDataView::TVeroDataView(TComponent* AOwner) : TVeroBaseDataView(AOwner) { FConnection.OwnerView = this; }

TVeroDataView::~TVeroDataView() {
    // Uses the system only if there is one, unlike System(), which dereferences the result of
    // VeroCreateDataSystem.
    if (TVeroDataSystem* sys = VeroDataSystem(); sys != nullptr && FConnection.DataEvent != 0)
        sys->CloseConnection(FConnection);
}

void TVeroDataView::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDataView> d(table);
    d.String("ConnectionName", &TVeroDataView::GetConnectionName, &TVeroDataView::SetConnectionName);
}

TVeroDataSystem& TVeroDataView::System() { return *VeroCreateDataSystem(); }

// Shows the text, if there is any, aborts the report and leaves through Abort. Callers have no
// return after Fail and count on it not coming back.
void TVeroDataView::Fail(const AnsiString& text) {
    if (!text.empty()) {
        if (ErrorBox()) {
            ErrorBox()(text);
        } else {
            VrShowErrorBox(text);
        }
    }
    AbortReport(this);
    Abort();
}

bool TVeroDataView::Send(int32_t code) {
    // Any other request may move the server or change its rows, after which the rows read ahead
    // would no longer fit.
    if (code != vmGetRow) FBatch.Drop();
    return System().SendMessage(code, FConnection);
}

void TVeroDataView::AssignTo(TPersistent* dest) {
    if (dest != nullptr && dest->InheritsFrom(TVeroDataView::StaticClass())) {
        auto* target = static_cast<TVeroDataView*>(dest);
        const AnsiString name = GetName();
        // The source gives up its name before the target takes it, so the two never carry the same
        // name at once. Besides the name only the tag is passed on.
        SetName(AnsiString());
        target->SetName(name);
        target->SetTag(GetTag());
        return;
    }
    TVeroBaseDataView::AssignTo(dest);
}

std::vector<TVeroDataFieldInfo> TVeroDataView::ReadColumns() { return ReadVeroColumns(System().Wire()); }

// Does nothing when already connected. The steps depend on each other: the name must be unique
// before it is opened, vmOpen must succeed before the columns are asked for, and the columns must
// be known before fields can be bound.
void TVeroDataView::Activate() {
    if (FConnected) return;
    TVeroDataSystem& sys = System();
    // The server lists are refreshed before they are checked for duplicates.
    if (sys.GetListStale() && DataConnectManager().FindConnection(FConnectionName) == nullptr) {
        sys.UpdateConnections();
        sys.SetListStale(false);
    }
    if (!sys.IsUniqueConnection(FConnectionName))
        Fail(Format(MessageText("Error!  Duplicate data connections found with name \"%s\".  Aborting report."),
                    {FConnectionName}));
    // A connection left open by an earlier Deactivate is used again.
    if (FConnection.DataEvent == 0 && FConnection.Server == nullptr) {
        if (!sys.OpenConnection(FConnectionName, FConnection))
            Fail(Format(MessageText("Error!  Could not open data connection \"%s\".  Aborting report."),
                        {FConnectionName}));
    }
    FConnected = Send(vmOpen);
    if (!FConnected) Fail(AnsiString());
    TVeroBaseDataView::Activate();
    if (!Send(vmGetCols)) Fail(AnsiString());
    BindColumns(ReadColumns());
}

// The base call clears the queue and unbinds the fields first. The server is then sent vmRestore,
// but the connection stays open for the next Activate.
void TVeroDataView::Deactivate() {
    TVeroBaseDataView::Deactivate();
    if (FConnected) {
        if (!Send(vmRestore)) Fail(AnsiString());
        FConnected = false;
        SetActive(false);
    }
}

void TVeroDataView::CloseIfOpen() {
    if (FConnection.DataEvent == 0 && FConnection.Server == nullptr) return;
    System().CloseConnection(FConnection);
    // Both members are cleared so that a second call does nothing and the next Activate opens the
    // connection anew.
    FConnection.DataEvent = 0;
    FConnection.Server = nullptr;
}

void TVeroDataView::AfterReport() {
    // Deactivate has to come before CloseIfOpen because vmRestore still needs the connection.
    if (FConnected) Deactivate();
    CloseIfOpen();
    TVeroBaseDataView::AfterReport();
}

void TVeroDataView::FetchRow(int mode) {
    if (FConnected && mode != kFetchCurrent && Batched()) {
        FetchBatched(mode);
        return;
    }
    // The server is past the view's row: the view has that row's answer already.
    if (mode == kFetchCurrent && FBatch.Ahead() && FBatch.Next > 0) {
        // FBatch.Next is the item to deliver next, so the view's row is the one before it: with
        // Next at 3, items 0 to 2 were delivered and item 2 is current.
        DeliverBatchItem(mode, FBatch.Next - 1);
        return;
    }
    if (!FConnected || !Send(mode)) {
        SetEof(true);
        Fail(AnsiString());
    }
    const uint8_t* row = nullptr;
    size_t size = 0;
    // The row pointer refers to the wire's own buffer, so the row is stored before another message
    // can overwrite it.
    if (ReadVeroRowAnswer(System().Wire(), row, size)) {
        SetEof(false);
        StoreRow(mode, row, size);
    } else {
        SetEof(true);
        StoreNoRow(mode);
    }
}

bool TVeroDataView::Batched() const {
    return FConnection.Server == nullptr && (FConnection.Features & kVeroFeatureRowBatches) != 0;
}

// An item without a size stands for the end of the data and is handled like a single answer
// without a row.
void TVeroDataView::DeliverBatchItem(int mode, size_t index) {
    const auto& [offset, size] = FBatch.Items[index];
    if (size) {
        SetEof(false);
        StoreRow(mode, FBatch.Bytes.data() + offset, *size);
    } else {
        SetEof(true);
        StoreNoRow(mode);
    }
}

// Answers Next from the batch while items are left and otherwise requests a new one. After a first
// batch of 16 rows, the 17th row costs the next message.
void TVeroDataView::FetchBatched(int mode) {
    if (mode == kFetchNext && FBatch.Ahead()) {
        DeliverBatchItem(mode, FBatch.Next++);
        return;
    }
    FBatch.Drop();
    FBatch.Ask = mode == kFetchFirst || FBatch.Ask == 0 ? kFirstBatchRows : std::min(FBatch.Ask * 4, kMostBatchRows);
    TVeroDataSystem& sys = System();
    sys.BeginMessage();
    TVeroWire& wire = sys.Wire();
    wire.WriteInt32(vmGetRows);
    wire.WriteInt32(mode);
    wire.WriteInt32(FBatch.Ask);
    if (!sys.SendMessage(0, FConnection)) {
        SetEof(true);
        Fail(AnsiString());
    }
    const int32_t count = wire.ReadInt32();
    // The end of the data counts as an item too, so even an empty result answers with a count of 1
    // and zero is an error.
    if (count < 1 || count > FBatch.Ask) RaiseReportError("Damaged data-connection answer: row count.");
    const size_t start = wire.Position();
    for (int32_t i = 0; i < count; ++i) {
        // The end mark may only be the last item; a row after it means the answer cannot be relied
        // on.
        if (!FBatch.Items.empty() && !FBatch.Items.back().second)
            RaiseReportError("Damaged data-connection answer: rows after the end.");
        const uint8_t* row = nullptr;
        size_t size = 0;
        if (ReadVeroRowAnswer(wire, row, size))
            FBatch.Items.emplace_back(static_cast<size_t>(row - wire.Base()) - start, size);
        else
            FBatch.Items.emplace_back(0, std::nullopt);
    }
    // The bytes are copied because the next message reuses the wire. Offsets count from start: a
    // row at position 40 with start at 12 is kept as offset 28.
    FBatch.Bytes.assign(wire.Base() + start, wire.Base() + wire.Position());
    DeliverBatchItem(mode, FBatch.Next++);
}

// Reads the columns over a connection of its own, so the view's open connection, batch and bound
// fields are not touched.
void TVeroDataView::GetFields(std::vector<TVeroDataFieldInfo>& list) {
    TVeroDataSystem& sys = System();
    if (!sys.GainControl()) Fail(AnsiString());
    struct TRelease {
        TVeroDataSystem& Sys;
        ~TRelease() { Sys.ReleaseControl(); }
    } release{sys};
    TVeroDataConnection connection;
    connection.OwnerView = this;
    if (!sys.OpenConnection(FConnectionName, connection))
        Fail(
            Format(MessageText("Error!  Could not open data connection \"%s\".  Aborting report."), {FConnectionName}));
    // Declared after the release guard and therefore destroyed before it: the connection is closed
    // while control is still held, also when Fail leaves by an exception.
    struct TClose {
        TVeroDataSystem& Sys;
        TVeroDataConnection& Connection;
        ~TClose() { Sys.CloseConnection(Connection); }
    } close{sys, connection};
    const bool opened = sys.SendMessage(vmOpen, connection);
    if (!opened || !sys.SendMessage(vmGetCols, connection)) Fail(AnsiString());
    list = ReadColumns();
    if (opened && !sys.SendMessage(vmRestore, connection)) Fail(AnsiString());
}

void TVeroDataView::SetFilter(TStringList& list) {
    // While saving, queued rows will be replayed, and a new filter would not match them.
    if (Saving()) return;
    Activate();
    // This message does not go through Send, so the batch has to be dropped here.
    FBatch.Drop();
    TVeroDataSystem& sys = System();
    sys.BeginMessage();
    TVeroWire& wire = sys.Wire();
    wire.WriteInt32(vmSetFilter);
    for (int i = 0; i < list.GetCount(); ++i) {
        wire.WriteString(list.Get(i));
        // The list comes in threes: field name, operator, value. Only the value, at index 2, 5 and
        // so on, is followed by a type. With a field attached its typed value follows too; without
        // one the type is dtString and the text already written is the value.
        if (i % 3 != 2) continue;
        TObject* object = list.GetObject(i);
        auto* field = object != nullptr && object->InheritsFrom(TVeroDataField::StaticClass())
                          ? static_cast<TVeroDataField*>(object)
                          : nullptr;
        TVeroTypedValue value;
        value.Type = field != nullptr ? field->DataType() : dtString;
        wire.WriteInt32(static_cast<int32_t>(value.Type));
        if (field == nullptr) continue;
        switch (value.Type) {
            case dtInteger: value.Int = field->AsInteger(); break;
            case dtBoolean: value.Bool = field->AsBoolean(); break;
            case dtFloat: value.Float = field->AsFloat(); break;
            case dtCurrency:
            // Both types are sent as the scaled integer of the currency value, which avoids
            // rounding through floating point.
            case dtBCD: value.Int64 = field->AsCurrency().Scaled(); break;
            case dtDate:
            case dtTime:
            case dtDateTime: value.DateTime = field->AsDateTime(); break;
            case dtInt64: value.Int64 = field->AsInt64(); break;
            default: break;
        }
        WriteVeroTypedValue(wire, value);
    }
    if (!sys.SendMessage(0, FConnection)) Fail(AnsiString());
}

// Works like SetFilter: ignored while saving, opens the view if needed and drops rows read in the
// old order. The names are sent in list order.
void TVeroDataView::SetRemoteSort(TStringList& list) {
    if (Saving()) return;
    Activate();
    FBatch.Drop();
    TVeroDataSystem& sys = System();
    sys.BeginMessage();
    TVeroWire& wire = sys.Wire();
    wire.WriteInt32(vmSetSort);
    for (int i = 0; i < list.GetCount(); ++i) wire.WriteString(list.Get(i));
    if (!sys.SendMessage(0, FConnection)) Fail(AnsiString());
}

// Also registers the classes of the connection units, so registering the view is enough for the
// reader to create them by name.
void RegisterVeroDataViewClasses() {
    static const bool done = [] {
        RegisterVeroClasses("VrData", {TVeroDataView::StaticClass()});
        RegisterVrConnectionClasses();
        RegisterVrDataSetConnectionClasses();
        return true;
    }();
    (void)done;
}

void InitVeroDirectDataView() {
    static const bool done = [] {
        RegisterUnitProc("VRCL", &RegisterVeroDataViewClasses);
        return true;
    }();
    (void)done;
}
