/*
 * Loads a report project into a project manager and runs its reports for a form component. Open
 * picks the disk file or the copy held in memory, fills the manager and sets FActive. The run
 * methods call Open first and then work on the manager's current report. Close empties the manager
 * but keeps both it and the stored copy, so the project can be opened again. The stored copy comes
 * from form streaming or from SetStoredProject.
 */
#include "platform/rtl/ByteOrder.h"
#include "report/model/VpVero.h"

#include "platform/os/FileUtils.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrAsk.h"
#include "report/model/VrCsBars.h"
#include "report/model/VrCsCalc.h"
#include "report/model/VrCsDraw.h"
#include "report/model/VrCsImage.h"
#include "report/model/VrCsData.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrData.h"
#include "report/model/VrDataLink.h"
#include "report/model/VrDatabase.h"
#include "report/model/VrDataSystem.h"
#include "report/model/VrDriverDataView.h"
#include "report/model/VrSecurity.h"
#include "report/model/VrDirectDataView.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/model/VrStream.h"

namespace {
// The static is built on first use, so the hook can be set at any point of start-up. Until then it
// holds an empty function, which AskUseDiskFile tests for.
TVrProjectQuestion& Question() {
    static TVrProjectQuestion question;
    return question;
}

bool AskUseDiskFile(const AnsiString& text) {
    if (Question()) return Question()(text);
    return VrAskWarningYesNo(text);
}

TVeroReport* AsReport(TVeroProjectItem* item) {
    return item != nullptr && item->InheritsFrom(TVeroReport::StaticClass()) ? static_cast<TVeroReport*>(item)
                                                                             : nullptr;
}
}  // namespace

void SetVrProjectQuestion(TVrProjectQuestion question) { Question() = std::move(question); }

void InitVeroUnits() {
    InitVeroModel();
    InitVeroStd();
    InitVeroData();
    InitVeroCsData();
    InitVeroCalc();
    InitVeroSecurity();
    InitVeroDatabase();
    InitVeroDriverDataView();
    InitVeroDirectDataView();
    InitVeroCsBars();
    InitVeroCsDraw();
    InitVeroCsImage();
}

TVrProject::TVrProject(TComponent* AOwner)
    : TVpComponent(AOwner), FHolder(std::make_unique<TVeroContainerControl>(nullptr)) {
    FProjectManager = new TVeroProjectManager(FHolder.get());
    FProjectManager->SetName("VeroProject");
    if (!IsDesigning()) {
        VeroCreateDataSystem();
        // The static initializer runs once per process, for the first instance created outside the
        // designer. InitVeroUnits must come before RunUnitProcs, which runs what was registered.
        // If a step raises, the static stays unset and the next constructor tries again.
        static const bool registered = [] {
            InitVeroUnits();
            RunUnitProcs("*");
            // The links of the drivers loaded so far (none unless the application loaded some).
            VeroBuildDataLinks();
            return true;
        }();
        (void)registered;
    }
}

TVrProject::~TVrProject() {
    try {
        Close();
    } catch (...) {
        // A close hook that fails must not stop the component from going.
    }
    // Runs after Close, while the manager and the stored copy still exist for the handler.
    if (FOnDestroy) FOnDestroy(this);
    FStoredProject.reset();
    // Cleared before the holder goes, because the holder's destruction frees the manager this
    // pointer refers to.
    FProjectManager = nullptr;
    FHolder.reset();
}

void TVrProject::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVrProject> d(table);
    d.String("DLLFile", &TVrProject::GetDLLFile, &TVrProject::SetDLLFile);
    d.Object("Engine", &TVrProject::GetEngine, &TVrProject::SetEngine);
    d.Bool("LoadDesigner", &TVrProject::GetLoadDesigner, &TVrProject::SetLoadDesigner).Default(false);
    d.String("ProjectFile", &TVrProject::GetProjectFile, &TVrProject::SetProjectFile);
    d.Bool("StoreVRO", &TVrProject::GetStoreVRO, &TVrProject::SetStoreVRO).Stored(false);
}

void TVrProject::SetEngine(TVpComponent* value) {
    if (value == FEngine) return;
    // The free notifications follow the engine in use, so Notification hears of its destruction
    // and clears FEngine before a later run could pass on a dangling pointer.
    if (FEngine != nullptr) FEngine->RemoveFreeNotification(this);
    FEngine = value;
    if (FEngine != nullptr) FEngine->FreeNotification(this);
}

void TVrProject::Notification(TComponent* component, TOperation operation) {
    TVpComponent::Notification(component, operation);
    if (operation == opRemove && component == FEngine) FEngine = nullptr;
}

void TVrProject::SetProjectFile(const AnsiString& value) {
    // "sales" becomes "sales.vro", while "sales.dat" and an empty name stay as given.
    FProjectFile = !value.empty() && value.find('.') == AnsiString::npos ? value + ".vro" : value;
}

void TVrProject::Loaded() {
    TVpComponent::Loaded();
    // The handler waits for the end of streaming, so it sees the property values read from the
    // form.
    if (FOnCreate) FOnCreate(this);
}

void TVrProject::SetStoredProject(TMemoryStream* project, TDateTime date) {
    if (project == nullptr) {
        FStoredProject.reset();
        return;
    }
    // The copy is complete before it replaces the old one, so passing the stream from
    // GetStoredProject works too. GetMemory starts at the first byte whatever the stream's
    // position.
    auto copy = std::make_unique<TMemoryStream>();
    copy->WriteBuffer(project->GetMemory(), static_cast<int32_t>(project->GetSize()));
    FStoredProject = std::move(copy);
    FStoredDate = date;
}

// ---- the copy stored with the form ----

void TVrProject::DefineProperties(TFiler& filer) {
    TVpComponent::DefineProperties(filer);
    filer.DefineProperty(
        "VeroBlob", [this](TReader& reader) { ReadStoredBlob(reader); }, nullptr, false);
    // The last argument lets the writer run only when a copy is held; WriteStoredBlobNew relies on
    // this and dereferences FStoredProject without a test.
    filer.DefineBinaryProperty(
        "VeroBlobNew", [this](TStream& stream) { ReadStoredBlobNew(stream); },
        [this](TStream& stream) { WriteStoredBlobNew(stream); }, FStoredProject != nullptr);
}

void TVrProject::ReadStoredBlob(TReader& reader) {
    const int32_t count = reader.ReadInteger();
    const TDateTime date = static_cast<TDateTime>(reader.ReadFloat());
    // The count is checked before memory is sized by it. The current copy and date are replaced
    // only after the whole read, so a failed read leaves them as they were.
    if (count < 0 || count > reader.BytesLeft()) throw EReadError("Stream read error");
    auto copy = std::make_unique<TMemoryStream>();
    copy->SetSize(count);
    reader.Read(copy->GetMemory(), count);
    FStoredProject = std::move(copy);
    FStoredDate = date;
}

void TVrProject::ReadStoredBlobNew(TStream& stream) {
    // The head is packed by hand, the count at offset 0 and the date at offset 4. A struct with
    // these two fields would usually be padded to 16 bytes and not match the 12 stored ones.
    uint8_t head[12];
    stream.ReadBuffer(head, 12);
    const int32_t count = LoadLE<int32_t>(head);
    const double date = LoadLE<double>(head, 4);
    // A count of 100 with 60 bytes left in the stream raises here, before anything is allocated.
    if (count < 0 || count > stream.GetSize() - stream.GetPosition()) throw EReadError("Stream read error");
    auto copy = std::make_unique<TMemoryStream>();
    copy->SetSize(count);
    stream.ReadBuffer(copy->GetMemory(), count);
    FStoredProject = std::move(copy);
    FStoredDate = date;
}

void TVrProject::WriteStoredBlobNew(TStream& stream) {
    const int32_t count = static_cast<int32_t>(FStoredProject->GetSize());
    const double date = FStoredDate;
    uint8_t head[12];
    StoreLE(head, count);
    StoreLE(head, 4, date);
    stream.WriteBuffer(head, 12);
    stream.WriteBuffer(FStoredProject->GetMemory(), count);
}

// ---- open, close, run ----

void TVrProject::Open() {
    if (FActive) return;
    // The hook runs before FProjectFile is read, so it may still change the file name.
    if (FOnBeforeOpen) FOnBeforeOpen(this);
    const AnsiString expanded = FProjectFile.empty() ? AnsiString() : ExpandFileName(FProjectFile);
    TDateTime diskDate = 0;
    // Zero stands for a missing file or an unreadable date, and does not count as newer than a
    // stored date of zero or later.
    if (expanded.empty() || !FileExists(expanded) || !FileGetModified(expanded, diskDate)) diskDate = 0;
    // Without a stored copy the disk file is the only source. With one, the user is asked only if
    // the file is strictly newer: a copy dated 45000.5 is used silently against a file of the same
    // date, but a file dated 45001.0 brings up the question.
    bool useDisk = FStoredProject == nullptr;
    if (!useDisk && diskDate > FStoredDate) {
        useDisk =
            AskUseDiskFile(VrMessageText("The report project stored in the executable is older than the disk file") +
                           "\n\"" + expanded + "\"\n" + VrMessageText("Do you want to use the file on disk?"));
    }
    if (useDisk) {
        // Only the disk route needs the file; with a stored copy in use, a missing file raises
        // nothing.
        if (expanded.empty() || !FileExists(expanded)) {
            RaiseVeroError(VrMessageText("The following reporting project does not exist:") + "\n\"" + expanded + "\"");
        }
        FProjectManager->SetFileName(expanded);
        FProjectManager->LoadFromFile();
    } else {
        // Rewinds the copy, since writing it or an earlier Open may have left the position at the
        // end.
        FStoredProject->SetPosition(0);
        TStreamHelper stream(*FStoredProject);
        FProjectManager->LoadFromStream(stream);
    }
    // Set only after a successful load, so a load that raises leaves the project closed and the
    // next Open tries again.
    FActive = true;
    if (FOnAfterOpen) FOnAfterOpen(this);
}

void TVrProject::Close() {
    if (!FActive) return;
    if (FOnBeforeClose) FOnBeforeClose(this);
    // The report is deactivated while it still exists; the two calls after it empty the manager
    // without deleting it.
    FProjectManager->DeactivateReport();
    FProjectManager->DestroyChildren();
    FProjectManager->DestroyComponents();
    FActive = false;
    if (FOnAfterClose) FOnAfterClose(this);
}

TVeroProjectManager* TVrProject::GetProjectManager() const {
    // A current item that is no report, or a report without a private project, falls through to
    // the component's own manager.
    if (TVeroReport* report = AsReport(FProjectManager->GetCurrentReport())) {
        if (report->GetPrivateProject() != nullptr) return report->GetPrivateProject();
    }
    return FProjectManager;
}

void TVrProject::SetParam(const AnsiString& name, const AnsiString& value) {
    GetProjectManager()->SetParam(name, value);
}

bool TVrProject::SelectReport(const AnsiString& name, bool byFullName) {
    Open();
    TVeroProjectItem* report = FProjectManager->FindReport(name, byFullName);
    // An unknown name leaves the current selection unchanged, though the project stays open.
    if (report == nullptr) return false;
    FProjectManager->SelectReport(report);
    return true;
}

void TVrProject::RunCurrentReport() {
    TVeroReport* report = AsReport(FProjectManager->GetCurrentReport());
    if (report == nullptr) return;
    report->Show();
    // The guard hides the report on every way out, including an exception from ExecuteOnCopy. It
    // is set up after Show, so a Show that raises is not followed by Hide.
    struct THide {
        TVeroReport* Report;
        ~THide() { Report->Hide(); }
    } hide{report};
    report->ExecuteOnCopy(FEngine);
}

void TVrProject::Execute() {
    Open();
    RunCurrentReport();
}

void TVrProject::ExecuteReport(const AnsiString& name) {
    Open();
    if (SelectReport(name, false)) RunCurrentReport();
}
