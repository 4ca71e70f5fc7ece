// The data view that reads its rows from a data connection of the application, in this process or
// another, through the process's data-connection client (VrDataSystem.h).
#pragma once

#include <functional>
#include <optional>

#include "report/model/VrData.h"
#include "report/model/VrDataSystem.h"

class TVeroDataView : public TVeroBaseDataView {
    KELBOR_CLASS(TVeroDataView, TVeroBaseDataView)
public:
    explicit TVeroDataView(TComponent* AOwner);
    ~TVeroDataView() override;
    // Published: ConnectionName.
    static void DeclareProperties(TPropTableBuilder& table);

    void AssignTo(TPersistent* dest) override;
    void Activate() override;
    void Deactivate() override;
    void AfterReport() override;
    void FetchRow(int mode) override;
    void GetFields(std::vector<TVeroDataFieldInfo>& list) override;
    void SetFilter(TStringList& list) override;
    void SetRemoteSort(TStringList& list) override;

    const AnsiString& GetConnectionName() const { return FConnectionName; }
    void SetConnectionName(const AnsiString& value) { FConnectionName = value; }
    bool Connected() const { return FConnected; }
    const TVeroDataConnection& Connection() const { return FConnection; }

    // The error box the view shows before it aborts a report (OK button); tests replace it.
    static void SetErrorBox(std::function<void(const AnsiString&)> box);

private:
    TVeroDataSystem& System();
    // Shows the text (when not empty) and ends the report.
    [[noreturn]] void Fail(const AnsiString& text);
    bool Send(int32_t code);
    // Reads a GetCols answer.
    std::vector<TVeroDataFieldInfo> ReadColumns();
    void CloseIfOpen();

    // Rows from another process come in GetRows batches, when its server offers them.
    bool Batched() const;
    void FetchBatched(int mode);
    void DeliverBatchItem(int mode, size_t index);

    AnsiString FConnectionName;
    TVeroDataConnection FConnection;
    bool FConnected = false;
    // The items of the last GetRows answer (offset and size in Bytes; the end item, always last, has no size)
    // and the next one to hand out. While items are left the server is on the last of them, ahead of the view;
    // any other request but GetRow forgets them.
    struct TRowBatch {
        std::vector<uint8_t> Bytes;
        std::vector<std::pair<size_t, std::optional<size_t>>> Items;
        size_t Next = 0;
        int32_t Ask = 0;  // rows to ask for next
        bool Ahead() const { return Next < Items.size(); }
        void Drop() {
            Items.clear();
            Next = 0;
        }
    } FBatch;
};

void RegisterVeroDataViewClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroDirectDataView();
