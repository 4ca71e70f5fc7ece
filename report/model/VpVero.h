// TVrProject: the component an application places on a form to use a report project. It owns one
// project manager (named "VeroProject"), opens it from a ".vro" file or from a copy stored with
// the form, and runs reports on an output engine, each on a private copy of the project.
//
// Copy stored with the form (defined properties):
//
// | name          | kind                      | content                                            |
// |---------------|---------------------------|----------------------------------------------------|
// | "VeroBlob"    | property, read only       | integer byte count, floating date-time, the bytes   |
// | "VeroBlobNew" | binary, written when held | int32 byte count, 8-byte double date-time, the      |
// |               |                           | project stream                                      |
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/Streams.h"
#include "report/output/VpDefine.h"

class TReader;
class TVeroContainerControl;
class TVeroProjectManager;

// Asks whether the disk file newer than the stored copy is to be used (Yes: true). The default
// asks with a warning box with Yes and No; tests install their own answer.
using TVrProjectQuestion = std::function<bool(const AnsiString& text)>;
void SetVrProjectQuestion(TVrProjectQuestion question);

class TVrProject : public TVpComponent {
    KELBOR_CLASS(TVrProject, TVpComponent)
public:
    explicit TVrProject(TComponent* AOwner);
    ~TVrProject() override;
    // Published: DLLFile, Engine, LoadDesigner, ProjectFile, StoreVRO (not stored).
    static void DeclareProperties(TPropTableBuilder& table);

    void DefineProperties(TFiler& filer) override;
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

    // Loads the project from the disk file or the stored copy; nothing when already open.
    void Open();
    void Close();
    // Opens, then runs the current report on Engine.
    void Execute();
    // Opens, selects the report of that name and runs it; an unknown name runs nothing.
    void ExecuteReport(const AnsiString& name);
    bool SelectReport(const AnsiString& name, bool byFullName);
    void SetParam(const AnsiString& name, const AnsiString& value);
    // The project manager in use: the private copy's while the current report runs on one.
    TVeroProjectManager* GetProjectManager() const;

    const AnsiString& GetDLLFile() const { return FDLLFile; }
    void SetDLLFile(const AnsiString& value) { FDLLFile = value; }
    TVpComponent* GetEngine() const { return FEngine; }
    void SetEngine(TVpComponent* value);
    bool GetLoadDesigner() const { return FLoadDesigner; }
    void SetLoadDesigner(bool value) { FLoadDesigner = value; }
    const AnsiString& GetProjectFile() const { return FProjectFile; }
    // Appends ".vro" to a name that is not empty and holds no ".".
    void SetProjectFile(const AnsiString& value);
    bool GetStoreVRO() const { return FStoreVRO; }
    void SetStoreVRO(bool value) { FStoreVRO = value; }
    bool GetActive() const { return FActive; }
    // The copy stored with the form (null when none) and its date-time.
    TMemoryStream* GetStoredProject() const { return FStoredProject.get(); }
    TDateTime GetStoredDate() const { return FStoredDate; }
    // Keeps a copy of the project stream as the stored copy, dated `date`.
    void SetStoredProject(TMemoryStream* project, TDateTime date);

    void SetOnCreate(TNotifyEvent e) { FOnCreate = std::move(e); }
    void SetOnDestroy(TNotifyEvent e) { FOnDestroy = std::move(e); }
    void SetOnBeforeOpen(TNotifyEvent e) { FOnBeforeOpen = std::move(e); }
    void SetOnAfterOpen(TNotifyEvent e) { FOnAfterOpen = std::move(e); }
    void SetOnBeforeClose(TNotifyEvent e) { FOnBeforeClose = std::move(e); }
    void SetOnAfterClose(TNotifyEvent e) { FOnAfterClose = std::move(e); }

private:
    void RunCurrentReport();
    void ReadStoredBlob(TReader& reader);
    void ReadStoredBlobNew(TStream& stream);
    void WriteStoredBlobNew(TStream& stream);

    AnsiString FDLLFile;
    TVpComponent* FEngine = nullptr;
    bool FLoadDesigner = false;
    AnsiString FProjectFile;
    bool FStoreVRO = false;
    bool FActive = false;
    std::unique_ptr<TMemoryStream> FStoredProject;
    TDateTime FStoredDate = 0;
    // The holder owns the project manager.
    std::unique_ptr<TVeroContainerControl> FHolder;
    TVeroProjectManager* FProjectManager = nullptr;
    TNotifyEvent FOnCreate, FOnDestroy, FOnBeforeOpen, FOnAfterOpen, FOnBeforeClose, FOnAfterClose;
};

// Start-up of the report units: each adds its registration procedure under "VRCL" (once).
void InitVeroUnits();
