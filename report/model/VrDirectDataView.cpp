#include "report/model/VrDirectDataView.h"

#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrAsk.h"
#include "report/model/VrDataSetConnection.h"
#include "report/model/VrDefine.h"

namespace {
std::function<void(const AnsiString&)>& ErrorBox() {
    static std::function<void(const AnsiString&)> box;
    return box;
}
}  // namespace

void TVeroDataView::SetErrorBox(std::function<void(const AnsiString&)> box) { ErrorBox() = std::move(box); }

TVeroDataView::TVeroDataView(TComponent* AOwner) : TVeroBaseDataView(AOwner) { FConnection.OwnerView = this; }

TVeroDataView::~TVeroDataView() {
    if (TVeroDataSystem* sys = VeroDataSystem(); sys != nullptr && FConnection.DataEvent != 0)
        sys->CloseConnection(FConnection);
}

void TVeroDataView::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDataView> d(table);
    d.String("ConnectionName", &TVeroDataView::GetConnectionName, &TVeroDataView::SetConnectionName);
}

TVeroDataSystem& TVeroDataView::System() { return *VeroCreateDataSystem(); }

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

bool TVeroDataView::Send(int32_t code) { return System().SendMessage(code, FConnection); }

void TVeroDataView::AssignTo(TPersistent* dest) {
    if (dest != nullptr && dest->InheritsFrom(TVeroDataView::StaticClass())) {
        auto* target = static_cast<TVeroDataView*>(dest);
        const AnsiString name = GetName();
        SetName(AnsiString());
        target->SetName(name);
        target->SetTag(GetTag());
        return;
    }
    TVeroBaseDataView::AssignTo(dest);
}

std::vector<TVeroDataFieldInfo> TVeroDataView::ReadColumns() { return ReadVeroColumns(System().Wire()); }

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
    FConnection.DataEvent = 0;
    FConnection.Server = nullptr;
}

void TVeroDataView::AfterReport() {
    if (FConnected) Deactivate();
    CloseIfOpen();
    TVeroBaseDataView::AfterReport();
}

void TVeroDataView::FetchRow(int mode) {
    if (!FConnected || !Send(mode)) {
        SetEof(true);
        Fail(AnsiString());
    }
    const uint8_t* row = nullptr;
    size_t size = 0;
    if (ReadVeroRowAnswer(System().Wire(), row, size)) {
        SetEof(false);
        StoreRow(mode, row, size);
    } else {
        SetEof(true);
        StoreNoRow(mode);
    }
}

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
    if (Saving()) return;
    Activate();
    TVeroDataSystem& sys = System();
    sys.BeginMessage();
    TVeroWire& wire = sys.Wire();
    wire.WriteInt32(vmSetFilter);
    for (int i = 0; i < list.GetCount(); ++i) {
        wire.WriteString(list.Get(i));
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

void TVeroDataView::SetRemoteSort(TStringList& list) {
    if (Saving()) return;
    Activate();
    TVeroDataSystem& sys = System();
    sys.BeginMessage();
    TVeroWire& wire = sys.Wire();
    wire.WriteInt32(vmSetSort);
    for (int i = 0; i < list.GetCount(); ++i) wire.WriteString(list.Get(i));
    if (!sys.SendMessage(0, FConnection)) Fail(AnsiString());
}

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
