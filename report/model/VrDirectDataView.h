// The data view that reads its rows from a data connection of the application, in this process or
// another, through the process's data-connection client (VrDataSystem.h).
#pragma once

#include <functional>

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

    AnsiString FConnectionName;
    TVeroDataConnection FConnection;
    bool FConnected = false;
};

void RegisterVeroDataViewClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroDirectDataView();
