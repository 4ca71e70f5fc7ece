// TVeroReport: one report of a project, an ordered set of pages with printer settings, and its
// run. A run works on a private copy of the project (the report and exactly the pages and data
// objects it reaches, saved to memory and loaded into a fresh project manager), bound to an output
// engine whose print, before-print and after-print handlers it replaces for the run. Pages are
// walked by the page-flow rules of GotoMode.
//
// Report record (the body of a report item in the project stream):
//
// | # | field            | encoding                                                         |
// |---|------------------|------------------------------------------------------------------|
// | 1 | text field       | compact string (only in streams of version 30004 and later)      |
// | 2 | owned pages      | compact count; per page a byte 0 and the page name               |
// | 3 | pages in use     | compact count; per page its name                                 |
// | 4 | properties       | the report's property block (tag 8, entries, "")                 |
// | 5 | page records     | per owned page, in order, one section with the page's record     |
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "report/model/VrClass.h"
#include "report/model/VrDefine.h"

class TBaseReport;
class TComponent;
class TVpComponent;
class TVrSystem;
class TVeroReport;

enum TVeroPrinterCollate : uint8_t { pcFalse, pcTrue, pcDefault };
enum TVeroPrinterDuplex : uint8_t { pdSimplex, pdHorizontal, pdVertical, pdDefault };
enum TVeroPrinterResolution : uint8_t { prDraft, prLow, prMedium, prHigh, prDefault };

// Process-wide run state: set while a report runs on its private copy, and while a report runs.
bool VeroPrivateCopyRunning();
bool VeroReportRunning();

// `component` consumed something of its content while printing (a memo line, a data row, a band's
// child). A page that is not done and prints again must owe that to a part that consumed
// something in its last print: otherwise it would print the same page without end, and the run
// stops with an error naming the page and the part instead.
void VeroNoteProgress(const TVeroComponent* component);
uint64_t VeroProgress();

class TVeroReport : public TVeroProjectItem {
    KELBOR_CLASS(TVeroReport, TVeroProjectItem)
public:
    explicit TVeroReport(TComponent* AOwner);
    ~TVeroReport() override;
    // Published: AlwaysGenerate, Category, Copies, FirstPage, PageList, Collate, Duplex, MaxPages,
    // Parameters, PIVars, Printer, Resolution, SecurityControl.
    static void DeclareProperties(TPropTableBuilder& table);

    void SaveToStream(TStreamHelper& stream) override;
    void LoadFromStream(TStreamHelper& stream) override;
    void Activate() override;
    void Deactivate() override;
    void ResolvePageNames() override;
    void InitNew() override;
    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;
    void Notification(TComponent* component, TOperation operation) override;

    void AddPage(TVeroPage* page);
    void RemovePage(TVeroPage* page);
    // A new page owned by the report, named "Page" and the first free number.
    TVeroPage* NewPage();
    const std::vector<TVeroPage*>& GetPagesInUse() const { return FPagesInUse; }

    // Runs the report on a private copy of its project.
    void ExecuteOnCopy(TVpComponent* engine);
    // Runs the report on the project it belongs to.
    void Run(TVpComponent* engine);
    // The engine handlers of a run.
    using TVeroProjectItem::AfterPrint;
    using TVeroProjectItem::BeforePrint;
    void BeforePrint(TBaseReport* base);
    void AfterPrint(TBaseReport* base);
    void PrintPages(TBaseReport* base);
    // The project of the private copy while the report runs on it; null otherwise.
    TVeroProjectManager* GetPrivateProject() const { return FPrivateProject; }
    // The project items the report reaches through its components' references.
    std::vector<TVeroProjectItem*> ReachableItems();

    bool GetAlwaysGenerate() const { return FAlwaysGenerate; }
    void SetAlwaysGenerate(bool value) { FAlwaysGenerate = value; }
    const AnsiString& GetCategory() const { return FCategory; }
    void SetCategory(const AnsiString& value) { FCategory = value; }
    int32_t GetCopies() const { return FCopies; }
    void SetCopies(int32_t value) { FCopies = value; }
    TVeroPage* GetFirstPage() const { return FFirstPage; }
    void SetFirstPage(TVeroPage* value);
    TVeroComponentList* GetPageList() const { return FPageList.get(); }
    // Copies the list; an empty or missing list frees it.
    void SetPageList(TVeroComponentList* value);
    TVeroPrinterCollate GetCollate() const { return FCollate; }
    void SetCollate(TVeroPrinterCollate value) { FCollate = value; }
    TVeroPrinterDuplex GetDuplex() const { return FDuplex; }
    void SetDuplex(TVeroPrinterDuplex value) { FDuplex = value; }
    int32_t GetMaxPages() const { return FMaxPages; }
    void SetMaxPages(int32_t value) { FMaxPages = value; }
    const AnsiString& GetPrinter() const { return FPrinter; }
    void SetPrinter(const AnsiString& value) { FPrinter = value; }
    TVeroPrinterResolution GetResolution() const { return FResolution; }
    void SetResolution(TVeroPrinterResolution value) { FResolution = value; }
    TVeroComponent* GetSecurityControl() const { return FSecurityControl; }
    void SetSecurityControl(TVeroComponent* value);
    const AnsiString& GetReportText() const { return FReportText; }
    void SetReportText(const AnsiString& value) { FReportText = value; }

private:
    TVeroPage* PageListEntry(int index) const;
    TVeroPage* StartPage() const;
    void RunOnEngine(TBaseReport* base);
    void RunOnSystem(TVrSystem* system);
    void SetFromOutputDefaults(TVrSystem& system) const;
    // Stops a page that is to print again while none of its unfinished parts consumed anything.
    void CheckProgress(TVeroPage* page) const;

    AnsiString FReportText;
    bool FAlwaysGenerate = false;
    AnsiString FCategory;
    int32_t FCopies = 0;
    TVeroPage* FFirstPage = nullptr;
    std::unique_ptr<TVeroComponentList> FPageList;
    TVeroPrinterCollate FCollate = pcDefault;
    TVeroPrinterDuplex FDuplex = pdDefault;
    int32_t FMaxPages = 0;
    AnsiString FPrinter;
    TVeroPrinterResolution FResolution = prDefault;
    TVeroComponent* FSecurityControl = nullptr;
    std::vector<TVeroPage*> FPagesInUse;
    std::vector<AnsiString> FStoredPageNames;
    TVeroProjectManager* FPrivateProject = nullptr;
    // The engine's handlers while the report runs on it.
    TNotifyEvent FSavedPrint, FSavedBeforePrint, FSavedAfterPrint;
    TBaseReport* FInitialBaseReport = nullptr;
};

// Registers TVeroReport with the class registry (idempotent).
void RegisterVeroReportClasses();
