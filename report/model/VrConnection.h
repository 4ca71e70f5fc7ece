// The serving end of the data-connection protocol: a non-visual component named like the connection
// that report data views ask for, answering the requests of VrDataComm.h from the application's
// own data. Each active component owns a thread that waits for requests from other processes and
// runs codes 1-10 on the main thread; a client in the same process calls HandleRequest directly.
// Descendants (or event handlers) supply columns and rows through the writers below; the base
// class supplies the protocol, the type checks, the local filter and the field aliases.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "report/model/VrDataComm.h"

class TStringList;
class TDataConnectThread;

using TVPConnectorEvent = std::function<void(TObject* Sender)>;
using TVPEOFEvent = std::function<void(TObject* Sender, bool& eof)>;
using TVPValidateRowEvent = std::function<void(TObject* Sender, bool& valid)>;

// One column of the last GetCols answer.
struct TDataConnectFieldDef {
    TVPDataType DataType = dtString;
    AnsiString FieldName;  // the name sent (the alias when one applies)
    bool Included = true;
    int SlotIndex = -1;
    // The local filter's value, when one is set.
    bool HasFilter = false;
    AnsiString FilterText;
    TVeroTypedValue FilterValue;
};

class TVrCustomConnection : public TVpComponent {
    KELBOR_CLASS(TVrCustomConnection, TVpComponent)
public:
    explicit TVrCustomConnection(TComponent* AOwner);
    ~TVrCustomConnection() override;
    // Published: FieldAliasList, LocalFilter, RuntimeVisibility (and the older "Visible").
    static void DeclareProperties(TPropTableBuilder& table);

    void SetName(const AnsiString& value) override;

    TStringList* GetFieldAliasList() const { return FFieldAliasList.get(); }
    void SetFieldAliasList(TStringList* value);
    bool GetLocalFilter() const { return FLocalFilter; }
    void SetLocalFilter(bool value) { FLocalFilter = value; }
    TRuntimeVisibility GetRuntimeVisibility() const { return FRuntimeVisibility; }
    // At run time a visible setting starts the serving thread when none runs.
    void SetRuntimeVisibility(TRuntimeVisibility value);
    bool GetRunTime() const { return FRunTime; }
    int32_t Identifier() const { return FIdentifier; }

    void SetOnFirst(TVPConnectorEvent e) { FOnFirst = std::move(e); }
    void SetOnNext(TVPConnectorEvent e) { FOnNext = std::move(e); }
    void SetOnGetCols(TVPConnectorEvent e) { FOnGetCols = std::move(e); }
    void SetOnGetRow(TVPConnectorEvent e) { FOnGetRow = std::move(e); }
    void SetOnSetFilter(TVPConnectorEvent e) { FOnSetFilter = std::move(e); }
    void SetOnGetSorts(TVPConnectorEvent e) { FOnGetSorts = std::move(e); }
    void SetOnSetSort(TVPConnectorEvent e) { FOnSetSort = std::move(e); }
    void SetOnOpen(TVPConnectorEvent e) { FOnOpen = std::move(e); }
    void SetOnRestore(TVPConnectorEvent e) { FOnRestore = std::move(e); }
    void SetOnEOF(TVPEOFEvent e) { FOnEOF = std::move(e); }
    void SetOnValidateRow(TVPValidateRowEvent e) { FOnValidateRow = std::move(e); }

    // Answers the request in the main buffer (codes 1-12). Raises what a handler raises; the answer
    // is then not valid.
    void HandleRequest(int32_t code);

    // Column and value writers for DoGetCols / DoGetRow and event handlers.
    void WriteField(const AnsiString& name, TVPDataType dataType, const AnsiString& description,
                    const AnsiString& fullName, int32_t width);
    void WriteStrData(const AnsiString& display, const AnsiString& value);
    void WriteIntData(const AnsiString& display, int32_t value);
    void WriteInt64Data(const AnsiString& display, int64_t value);
    void WriteBoolData(const AnsiString& display, bool value);
    void WriteFloatData(const AnsiString& display, long double value);
    void WriteCurrData(const AnsiString& display, int64_t scaledValue);
    void WriteBCDData(const AnsiString& display, int64_t scaledValue);
    void WriteDateTime(const AnsiString& display, double value);
    void WriteBlobData(const void* data, size_t size);
    void WriteNullData();
    // The request's cursor, for handlers that read their own parameters (SetFilter, SetSort) or
    // write their own answers (GetSorts).
    TVeroWire& Wire() { return FWire; }
    const std::vector<TDataConnectFieldDef>& FieldDefs() const { return FFieldDefs; }

protected:
    virtual void DoFirst() { FRecordIndex = 0; }
    virtual void DoNext() { ++FRecordIndex; }
    virtual bool DoEOF() { return FRecordIndex >= FRecordCount; }
    virtual void DoGetCols();
    virtual void DoGetRow();
    virtual void DoSetFilter() {}
    virtual void DoGetSorts() { FWire.WriteString(AnsiString()); }
    virtual void DoSetSort() {}
    virtual void DoOpen() {
        FRecordCount = 1;
        FRecordIndex = 0;
    }
    virtual void DoRestore() {}
    virtual bool DoValidateRow() { return true; }
    // Ends serving: the thread is joined and requests still arriving fail. Descendants whose
    // operations use their own members call it first thing in their destructors.
    void StopServing();

private:
    friend class TDataConnectThread;
    void StartThread();
    void StopThread();
    // Runs a request on behalf of the serving thread (codes 1-10 on the main thread).
    void ServeFromThread(int32_t code);
    void ReleaseAlternate();
    void GrowAlternate(size_t needed);
    bool CallEOF();
    bool ValidateRow();
    // The wire at the start of the main buffer, any alternate buffer dropped.
    void StartRowAnswer();
    // Writes the answer for the current row at the wire's position: the end flag at the end (false), else the row.
    bool WriteRowItem();
    void WriteRowAnswer();
    // First or Next.
    void Move(bool first);
    // Moves to the first (or next) row that passes and writes its answer at the wire's position; false at the end.
    bool ServeRow(bool first);
    void ServeRows(bool first);
    // A GetRows request: its rows in one answer.
    void ServeRowBatch();
    void ReadLocalFilter();
    TDataConnectFieldDef* NextColumn(std::initializer_list<TVPDataType> accepted);
    void EndColumn(const TDataConnectFieldDef& def);
    void WriteDisplay(const TDataConnectFieldDef& def, const AnsiString& display, bool onlyWhenDiffers,
                      const AnsiString& ownText);
    void MarkValue(const TDataConnectFieldDef& def);
    bool FilterPasses(const TDataConnectFieldDef& def, const TVeroTypedValue* typed, const AnsiString* text);
    AnsiString AliasOf(const AnsiString& name) const;
    AnsiString ThreadName();

    std::unique_ptr<TStringList> FFieldAliasList;
    bool FLocalFilter = true;
    // Read by the serving thread as it announces the component.
    std::atomic<TRuntimeVisibility> FRuntimeVisibility{TRuntimeVisibility::rtDeveloper};
    bool FRunTime = true;
    int32_t FIdentifier = 0;
    std::mutex FNameLock;
    AnsiString FThreadName;

    TVPConnectorEvent FOnFirst, FOnNext, FOnGetCols, FOnGetRow, FOnSetFilter, FOnGetSorts, FOnSetSort, FOnOpen,
        FOnRestore;
    TVPEOFEvent FOnEOF;
    TVPValidateRowEvent FOnValidateRow;

    THandle FMainMapping = 0;
    uint8_t* FMainView = nullptr;
    THandle FAltMapping = 0;
    uint8_t* FAltView = nullptr;
    int32_t FAltNumber = 0;
    int32_t FLastAltNumber = 0;  // alternate buffers are used in turn, 1, 2, 1, ...
    TVeroWire FWire;
    bool FColumnsFixed = false;

    std::vector<TDataConnectFieldDef> FFieldDefs;
    size_t FColumnIndex = 0;
    int FSlotIndex = 0;
    size_t FSlotsStart = 0;
    bool FRowPasses = true;
    int32_t FRecordIndex = 0;
    int32_t FRecordCount = 0;

    TDataConnectThread* FThread = nullptr;  // owned; ended and joined before the component goes
    std::atomic<bool> FThreadDone{true};
    std::atomic<bool> FClosing{false};
};

// Every connection component of the process (touched on the main thread only).
class TDataConnectManager {
public:
    void Add(TVrCustomConnection* connection);
    void Remove(TVrCustomConnection* connection);
    // The first component of that name (case-insensitive), or null.
    TVrCustomConnection* FindConnection(const AnsiString& name) const;

private:
    std::vector<TVrCustomConnection*> FList;
};
TDataConnectManager& DataConnectManager();

// The identifier a serving application sends as its window handle.
int32_t VeroApplicationHandle();

void RegisterVrConnectionClasses();
