// TVeroProjectManager: a loaded report project. It owns the project's reports, global pages and
// data objects, reads and writes the ".vro" project stream, keeps the project-wide settings and
// resolves references read before their targets.
//
// The ".vro" project stream (integers little-endian; compact values and sections: VrStream.h;
// component records: VrFiler.h):
//
// | # | field               | encoding                                                       |
// |---|---------------------|----------------------------------------------------------------|
// | 1 | signature           | 56 52 4F 1A, else "Invalid Project Format"                     |
// | 2 | version             | int32, written as 40005                                        |
// | 3 | header code         | 1 byte 0, else "Invalid Project Header Code"                   |
// | 4 | module list         | version >= 40005: compact count, per module compact name and a |
// |   |                     | section with the compiled module                               |
// | 5 | active report name  | compact string                                                 |
// | 6 | project properties  | the manager's property block (tag 8, entries, ""); its last    |
// |   |                     | entry "ItemCount" (tag 1, compact integer) states how many     |
// |   |                     | items follow                                                   |
// | 7 | items               | to the end of the stream, at least "ItemCount" (fewer: cut     |
// |   |                     | short, EVeroException); each 1 byte kind, compact name, for    |
// |   |                     | kind 6 a compact class name, then one section holding the      |
// |   |                     | item's record                                                  |
//
// Item kinds: 2 data view (older files; class "TVeroDataView"), 3 global page, 4 and any other
// value a report ("TVeroReport"), 6 a data object of the registered class named. Reports and data
// views are created through the class registry, so a project holding them loads once their
// classes are registered; an unregistered class raises EClassNotFound. Written in the order data
// objects (6), pages (3), reports (4).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "report/model/VrClass.h"
#include "report/model/VrOutputLink.h"

class TPropInfo;
class TVeroModuleManager;

constexpr int32_t kVeroFileVersion = 40005;
// The entry of the project's property block that states how many items follow.
constexpr const char* kItemCountName = "ItemCount";

// A reference read before its target existed.
struct TVeroForwardRef {
    AnsiString Text;          // the reference as stored (without "*")
    TComponent* Owner;        // the root owner of the record that held it
    TPersistent* Instance;    // the object whose property refers
    const TPropInfo* Prop;    // the property (a component list for Index >= 0)
    int Index;                // slot of a component list, or -1
    TComponent* RecordOwner;  // owner of the record that held it (a second place for plain names)
};

class TVeroProjectManager : public TVeroProjectItem {
    KELBOR_CLASS(TVeroProjectManager, TVeroProjectItem)
public:
    explicit TVeroProjectManager(TComponent* AOwner);
    ~TVeroProjectManager() override;
    // Published: AdminPassword, Categories, Parameters, PIVars, SecurityControl, Units (not
    // stored), UnitsFactor.
    static void DeclareProperties(TPropTableBuilder& table);

    void LoadFromStream(TStreamHelper& stream) override;
    void OverrideProperties(TVeroFiler& filer) override;
    void SaveToStream(TStreamHelper& stream) override;
    void DefineProperties(TFiler& filer) override;
    void ReorderChild(TVeroComponent* item, int mode) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;

    // Loads FileName; a missing or empty file makes a new project.
    void LoadFromFile();
    void SaveToFile(const AnsiString& fileName);
    void New();
    // A new report with a first page; null while no report class is registered.
    TVeroProjectItem* NewReport();
    // Places a data object made in code (owned by this project) last in the data object list.
    void AddDataObject(TVeroDataObject* item);

    // "Page.Name" is looked for in that page (a page of the current report first, then a global
    // page); a plain name among the components of `owner` (the project when null).
    TVeroComponent* FindVeroComponent(const AnsiString& name, TComponent* owner = nullptr) const;
    TVeroProjectItem* FindReport(const AnsiString& name, bool byFullName) const;
    void SetParam(const AnsiString& name, const AnsiString& value);
    AnsiString GetParam(const AnsiString& name) const;
    void SelectReport(TVeroProjectItem* report);
    void DeactivateReport();
    void SetModified(bool value);

    // Reference bookkeeping of a load (used by the component reader).
    void AddForwardRef(const AnsiString& name, TComponent* owner, TPersistent* instance, const TPropInfo* prop,
                       int index, TComponent* recordOwner = nullptr);
    void RegisterComponent(TVeroComponent* component);
    // Registers `component` under another full name (an imported component renamed).
    void RegisterComponentAs(const AnsiString& fullName, TVeroComponent* component);
    void ResolveForwardRefs();
    // `base|stored`: the stored name when free in `owner`, else the base with the lowest free number.
    AnsiString GetUniqueName(const AnsiString& request, TComponent* owner) const;

    const std::vector<TVeroProjectItem*>& GetReportList() const { return FReportList; }
    const std::vector<TVeroPage*>& GetGlobalPages() const { return FGlobalPages; }
    const std::vector<TVeroProjectItem*>& GetDataObjectList() const { return FDataObjectList; }
    TVeroProjectItem* GetCurrentReport() const { return FCurrentReport; }
    const AnsiString& GetActiveReportName() const { return FActiveReportName; }
    TVeroModuleManager& GetModuleManager() const { return *FModuleManager; }
    TStringList* GetParams() const { return FParams.get(); }

    const AnsiString& GetFileName() const { return FFileName; }
    void SetFileName(const AnsiString& value) { FFileName = value; }
    bool GetSaved() const { return FSaved; }
    bool GetModified() const { return FModified; }
    bool GetPrinting() const { return FPrinting; }
    void SetPrinting(bool value) { FPrinting = value; }
    bool GetLoading() const { return FLoading; }
    int32_t GetFileVersion() const { return FFileVersion; }
    TVeroProjectManager* GetMasterProject() const { return FMasterProject; }
    void SetMasterProject(TVeroProjectManager* value) { FMasterProject = value; }
    // A project made for one report run from a filtered save of another.
    bool GetIsPrivateCopy() const { return FIsPrivateCopy; }
    void SetIsPrivateCopy(bool value) { FIsPrivateCopy = value; }
    bool GetStoreParams() const { return FStoreParams; }
    void SetStoreParams(bool value) { FStoreParams = value; }
    // Items to write while a filtered save runs; empty for a full save.
    void SetSaveSubset(std::vector<TVeroProjectItem*> items) { FSaveSubset = std::move(items); }
    TBaseReport* GetCurrentBaseReport() const { return FCurrentBaseReport; }
    void SetCurrentBaseReport(TBaseReport* value) { FCurrentBaseReport = value; }

    const AnsiString& GetAdminPassword() const { return FAdminPassword; }
    void SetAdminPassword(const AnsiString& value) { FAdminPassword = value; }
    TStringList* GetCategories() const { return FCategories.get(); }
    void SetCategories(TStringList* value);
    TVeroComponent* GetSecurityControl() const { return FSecurityControl; }
    void SetSecurityControl(TVeroComponent* value);
    TPrintUnits GetUnits() const { return FUnits; }
    void SetUnits(TPrintUnits value);
    double GetUnitsFactor() const { return FUnitsFactor; }
    void SetUnitsFactor(double value);

    // Shows a message to the user once per project (the read-only file notice).
    static constexpr const char* kReadOnlyMessage =
        "The report project file you are modifying is marked read only.  You will be prompted for another file "
        "name when saving.";

private:
    std::vector<TVeroProjectItem*>* ListOf(TVeroComponent* item);
    TVeroProjectItem* CreateItem(uint8_t kind, const AnsiString& className);
    void WriteItem(TStreamHelper& stream, uint8_t kind, TVeroProjectItem* item, const AnsiString& className);
    bool InSubset(TVeroProjectItem* item) const;
    void ForgetPending(TComponent* component);
    void ClearPending();

    AnsiString FAdminPassword;
    std::unique_ptr<TStringList> FCategories;
    TVeroComponent* FSecurityControl = nullptr;
    TPrintUnits FUnits = unInch;
    double FUnitsFactor = 1.0;

    std::vector<TVeroProjectItem*> FReportList;
    std::vector<TVeroPage*> FGlobalPages;
    std::vector<TVeroProjectItem*> FDataObjectList;
    std::unique_ptr<TStringList> FParams;
    TVeroProjectItem* FCurrentReport = nullptr;
    AnsiString FActiveReportName;
    AnsiString FFileName;
    bool FSaved = false;
    bool FModified = false;
    bool FPrinting = false;
    bool FLoading = false;
    bool FReadOnlyTold = false;
    int32_t FFileVersion = 0;
    // The item count stated by the stream being loaded; -1 when it states none.
    int64_t FExpectedItems = -1;
    std::unique_ptr<TVeroModuleManager> FModuleManager;
    TVeroProjectManager* FMasterProject = nullptr;
    bool FIsPrivateCopy = false;
    bool FStoreParams = false;
    std::vector<TVeroProjectItem*> FSaveSubset;
    TBaseReport* FCurrentBaseReport = nullptr;
    // Keys are upper-cased full names ("Owner.Name").
    std::multimap<AnsiString, TVeroForwardRef> FForwardRefs;
    std::map<AnsiString, TVeroComponent*> FRegistered;
};

// The full name under which references find a component: owner name, ".", name.
AnsiString VeroFullName(const TComponent* component);
// Assigns `target` to a reference property (or a component list slot) when its class fits.
void AssignVeroReference(TPersistent* instance, const TPropInfo* prop, int index, TComponent* target);
