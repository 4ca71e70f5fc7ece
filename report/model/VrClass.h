// The report component tree: TVeroComponent (owner tree of the platform plus a layout parent
// tree, lifecycle and script events), TVeroControl (bounds in project units, anchoring, mirrors,
// output choice), the two container classes, project items and data objects.
//
// Ownership: the platform owner frees what it owns; a component's event objects belong to it; a
// container's child list does not own its children beyond freeing them when the container goes.
// Layout parents and mirrors are plain links kept consistent from both ends.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Component.h"
#include "report/model/VrDefine.h"
#include "report/model/VrEvent.h"
#include "report/model/VrUtils.h"

class TBaseReport;
class TCanvas;
class TStringList;
class TStrings;
class TStreamHelper;
class TVeroFiler;
class TVeroPage;
class TVeroProjectManager;
class TVeroProjectItem;

// Component flags.
constexpr uint8_t vcfAcceptsChildren = 0x01;
constexpr uint8_t vcfStreamLoading = 0x04;
constexpr uint8_t vcfMirrorUpdate = 0x08;

class TVeroComponent : public TComponent {
    KELBOR_CLASS(TVeroComponent, TComponent)
public:
    explicit TVeroComponent(TComponent* AOwner);
    ~TVeroComponent() override;
    // Published: Locked, DevLocked, Visible, OnBeforeReport, OnAfterReport, OnBeforePrint, OnAfterPrint.
    static void DeclareProperties(TPropTableBuilder& table);

    // Reserved words of the script language are ignored as names (the old name stays).
    void SetName(const AnsiString& value) override;

    virtual bool IsGlobal() const { return false; }
    virtual bool CanBeChildOf(TClass) const { return true; }
    virtual bool AcceptsChild(TClass) const { return (FFlags & vcfAcceptsChildren) != 0; }
    virtual void DestroyChildren();
    virtual void AfterLoad();
    virtual void SetParent(TVeroComponent* parent);
    // Raises EVeroClass "Class cannot accept children classes: "%s"".
    virtual void AddChild(TVeroComponent* child);
    virtual void RemoveChild(TVeroComponent*) {}
    virtual TVeroComponent* Child(int) const { return nullptr; }
    virtual int ChildCount() const { return 0; }
    virtual int IndexInParent() const;
    virtual double PageLeft() const { return 0.0; }
    virtual double PageTop() const { return 0.0; }
    virtual double PageRight() const { return 0.0; }
    virtual double PageBottom() const { return 0.0; }
    virtual void OverrideProperties(TVeroFiler&) {}
    virtual bool IsFinished() const;
    virtual void BeforeReport();
    virtual void AfterReport();
    virtual void BeforePrint();
    virtual void Print(TBaseReport*) {}
    virtual void PrintAll(TBaseReport* engine);
    virtual void AfterPrint();
    virtual void Restart();
    virtual void RestartDone();
    virtual void ReorderChild(TVeroComponent*, int) {}
    // `oldComponent` is being replaced by `newComponent` (null: removed).
    virtual void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent);
    virtual void SaveDesigned();
    virtual void RestoreDesigned();
    virtual void SaveAdjusted();
    virtual void RestoreAdjusted();
    virtual void Hide() { FVisible = false; }
    virtual void Show() { FVisible = true; }
    virtual bool IsVisible() const { return FVisible; }
    virtual bool ShowsChild(const TVeroComponent*) const;
    virtual int AddListener(const AnsiString&, const TVeroMethod&) { return 0; }
    virtual int RemoveListener(const AnsiString&, const TVeroMethod&) { return 0; }
    virtual bool Listening(const AnsiString&) const { return false; }

    TVeroComponent* GetParent() const { return FParent; }
    TVeroPage* GetPage() const { return FPage; }
    TVeroComponent* GetReport() const { return FReport; }
    TVeroProjectManager* GetProject() const { return FProject; }
    uint8_t GetFlags() const { return FFlags; }
    void SetFlag(uint8_t flag, bool on) { FFlags = on ? (FFlags | flag) : (FFlags & ~flag); }
    bool IsStreamLoading() const { return (FFlags & vcfStreamLoading) != 0; }
    uint8_t GetPrintDepth() const { return FPrintDepth; }

    bool GetLocked() const { return FLocked; }
    void SetLocked(bool value) { FLocked = value; }
    bool GetDevLocked() const { return FDevLocked; }
    void SetDevLocked(bool value) { FDevLocked = value; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value);

    TVeroSimpleEvent* GetOnBeforeReport() const { return FOnBeforeReport.get(); }
    void SetOnBeforeReport(TVeroSimpleEvent* value) { FOnBeforeReport.reset(value); }
    TVeroSimpleEvent* GetOnAfterReport() const { return FOnAfterReport.get(); }
    void SetOnAfterReport(TVeroSimpleEvent* value) { FOnAfterReport.reset(value); }
    TVeroSimpleEvent* GetOnBeforePrint() const { return FOnBeforePrint.get(); }
    void SetOnBeforePrint(TVeroSimpleEvent* value) { FOnBeforePrint.reset(value); }
    TVeroSimpleEvent* GetOnAfterPrint() const { return FOnAfterPrint.get(); }
    void SetOnAfterPrint(TVeroSimpleEvent* value) { FOnAfterPrint.reset(value); }

    void SendToBack() { Reorder(1); }
    void MoveBehind() { Reorder(2); }
    void MoveForward() { Reorder(3); }
    void BringToFront() { Reorder(4); }

    double XU2I(double x) const { return x / UnitsFactor(); }
    double YU2I(double y) const { return y / UnitsFactor(); }
    double XI2U(double x) const { return x * UnitsFactor(); }
    double YI2U(double y) const { return y * UnitsFactor(); }

protected:
    // For the constructors of the classes that are their own project, report or page.
    void SetOwnProject(TVeroProjectManager* project) { FProject = project; }
    void SetOwnReport(TVeroComponent* report) { FReport = report; }
    void SetOwnPage(TVeroPage* page) { FPage = page; }
    // The project's units per inch; 1 without a project.
    double UnitsFactor() const;
    static void RunEvent(TVeroEvent* event) {
        if (event != nullptr) event->Execute();
    }

private:
    void Reorder(int mode) {
        if (FParent != nullptr) FParent->ReorderChild(this, mode);
    }

    uint8_t FPrintDepth = 0;
    uint8_t FFlags = 0;
    bool FDevLocked = false;
    TVeroComponent* FParent = nullptr;
    bool FVisible = true;
    bool FLocked = false;
    TVeroPage* FPage = nullptr;
    TVeroComponent* FReport = nullptr;
    TVeroProjectManager* FProject = nullptr;
    std::unique_ptr<TVeroSimpleEvent> FOnBeforeReport;
    std::unique_ptr<TVeroSimpleEvent> FOnAfterReport;
    std::unique_ptr<TVeroSimpleEvent> FOnBeforePrint;
    std::unique_ptr<TVeroSimpleEvent> FOnAfterPrint;
};

enum TDisplayOn : uint8_t { doParent, doAll, doPreviewOnly, doPrinterOnly };
enum TVeroFillStyle : uint8_t {
    fsSolid,
    fsClear,
    fsHorizontal,
    fsVertical,
    fsFDiagonal,
    fsBDiagonal,
    fsCross,
    fsDiagCross,
    fsNone
};
using TVeroAnchor = uint8_t;
constexpr uint32_t clVeroNone = 0x1FFFFFFF;

// While set, controls whose parent is this band count as visible only when vertically stretched
// (the band pass's special mode).
void SetVeroSpecialBand(const TVeroComponent* band);
const TVeroComponent* GetVeroSpecialBand();

class TVeroControl : public TVeroComponent {
    KELBOR_CLASS(TVeroControl, TVeroComponent)
public:
    explicit TVeroControl(TComponent* AOwner);
    ~TVeroControl() override;
    // Published: Anchor, DisplayOn, Height, Left, Mirror, Top, Width.
    static void DeclareProperties(TPropTableBuilder& table);

    virtual void AddMirrorClient(TVeroControl* control);
    virtual void RemoveMirrorClient(TVeroControl* control);
    virtual void PaintAll(TCanvas*) {}
    virtual void Paint(TCanvas*) {}
    virtual void SetFontAttr(int, TObject*) {}
    virtual TObject* GetFont() const { return nullptr; }
    virtual void SetText(const AnsiString&) {}
    virtual AnsiString GetText() const { return AnsiString(); }
    virtual void SetFontJustify(int) {}
    virtual int GetFontJustify() const { return 1; }
    virtual void SetForeColor(uint32_t) {}
    virtual uint32_t GetForeColor() const { return clVeroNone; }
    virtual void SetBackColor(uint32_t) {}
    virtual uint32_t GetBackColor() const { return clVeroNone; }
    virtual void SetFillStyle(TVeroFillStyle) {}
    virtual TVeroFillStyle GetFillStyle() const { return fsNone; }
    virtual void SetLineWidth(double) {}
    virtual double GetLineWidth() const { return -1.0; }
    virtual void SetLineWidthType(int) {}
    virtual int GetLineWidthType() const { return 1; }
    virtual void SetLineStyle(int) {}
    virtual int GetLineStyle() const { return 0; }
    virtual void ParentResized(bool widthChanged, bool heightChanged, double newHeight, double oldHeight,
                               double newWidth, double oldWidth);
    virtual void Resized(bool widthChanged, bool heightChanged, double newHeight, double oldHeight, double newWidth,
                         double oldWidth);
    virtual TVeroUnits GetLeft() const { return FLeft; }
    virtual void SetLeft(TVeroUnits value);
    virtual TVeroUnits GetTop() const { return FTop; }
    virtual void SetTop(TVeroUnits value);
    virtual TVeroUnits GetWidth() const { return FWidth; }
    virtual void SetWidth(TVeroUnits value);
    virtual TVeroUnits GetHeight() const { return FHeight; }
    virtual void SetHeight(TVeroUnits value);
    virtual void SetBoundsFromPoints(const TVeroPoint& p1, const TVeroPoint& p2);
    virtual void Invalidate() {}
    virtual double HeightNeeded() const;

    double PageLeft() const override;
    double PageTop() const override;
    double PageRight() const override { return PageLeft() + FWidth; }
    double PageBottom() const override { return PageTop() + FHeight; }
    bool IsFinished() const override;
    // After the base, a mirroring control takes its mirror's properties again (they were read
    // after the link was made).
    void AfterLoad() override;
    void PrintAll(TBaseReport* engine) override;
    void Restart() override;
    void RestartDone() override;
    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;
    void SaveDesigned() override;
    void RestoreDesigned() override;
    void SaveAdjusted() override;
    void RestoreAdjusted() override;
    bool IsVisible() const override;

    TVeroUnits GetRight() const { return FLeft + FWidth; }
    void SetRight(TVeroUnits value);
    TVeroUnits GetBottom() const { return FTop + FHeight; }
    void SetBottom(TVeroUnits value);
    TVeroRect GetBoundsRect() const { return MakeRect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
    void SetBoundsRect(const TVeroRect& rect);
    double AdjLeft() const { return FAdjusted.Left; }
    double AdjTop() const { return FAdjusted.Top; }
    double AdjWidth() const { return FAdjusted.Width; }
    double AdjHeight() const { return FAdjusted.Height; }

    TVeroAnchor GetAnchor() const { return FAnchor; }
    void SetAnchor(TVeroAnchor value) { FAnchor = value; }
    int HAnchor() const { return FAnchor & 0x0F; }
    int VAnchor() const { return FAnchor >> 4; }
    TDisplayOn GetDisplayOn() const { return FDisplayOn; }
    void SetDisplayOn(TDisplayOn value) { FDisplayOn = value; }

    TVeroControl* GetMirror() const { return FMirror; }
    // Ignored for a control of an unrelated class and for a mirror whose own mirror chain leads
    // back to this control.
    void SetMirror(TVeroControl* value);
    int MirrorClientCount() const { return static_cast<int>(FMirrorClients.size()); }
    TVeroControl* MirrorClient(int index) const { return FMirrorClients.at(static_cast<size_t>(index)); }
    // Copies this control onto each mirror client.
    void Reflect();

protected:
    void AssignTo(TPersistent* dest) override;
    void Changed();

private:
    // Prints the mirror's children at this control's place (the mirror's own mirror first).
    void PrintMirrorChildren(TBaseReport* engine);

    struct TBounds {
        double Left = 0, Top = 0, Width = 0, Height = 0;
    };

    TVeroControl* FMirror = nullptr;
    std::vector<TVeroControl*> FMirrorClients;
    double FMirrorOffsetX = 0, FMirrorOffsetY = 0;
    TVeroUnits FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TBounds FDesigned;
    TBounds FAdjusted;
    TDisplayOn FDisplayOn = doParent;
    TVeroAnchor FAnchor = 0;
    bool FUpdating = false;
};

// The child list shared by both container classes.
class TVeroChildList {
public:
    void Add(TVeroComponent* child) { FItems.push_back(child); }
    void Remove(TVeroComponent* child);
    int Count() const { return static_cast<int>(FItems.size()); }
    TVeroComponent* Get(int index) const;
    int IndexOf(const TVeroComponent* child) const;
    // Moves by the container rule: mode 1 first, 2 back one, 3 forward one, else last.
    bool Reorder(TVeroComponent* child, int mode);
    void Clear() { FItems.clear(); }

private:
    std::vector<TVeroComponent*> FItems;
};

class TVeroContainerControl : public TVeroControl {
    KELBOR_CLASS(TVeroContainerControl, TVeroControl)
public:
    explicit TVeroContainerControl(TComponent* AOwner);
    ~TVeroContainerControl() override;
    void AddChild(TVeroComponent* child) override { FChildren.Add(child); }
    void RemoveChild(TVeroComponent* child) override { FChildren.Remove(child); }
    TVeroComponent* Child(int index) const override { return FChildren.Get(index); }
    int ChildCount() const override { return FChildren.Count(); }
    void DestroyChildren() override;
    void ReorderChild(TVeroComponent* child, int mode) override { FChildren.Reorder(child, mode); }

private:
    TVeroChildList FChildren;
};

class TVeroContainerComponent : public TVeroComponent {
    KELBOR_CLASS(TVeroContainerComponent, TVeroComponent)
public:
    explicit TVeroContainerComponent(TComponent* AOwner);
    ~TVeroContainerComponent() override;
    void AddChild(TVeroComponent* child) override { FChildren.Add(child); }
    void RemoveChild(TVeroComponent* child) override { FChildren.Remove(child); }
    TVeroComponent* Child(int index) const override { return FChildren.Get(index); }
    int ChildCount() const override { return FChildren.Count(); }
    void DestroyChildren() override;
    void ReorderChild(TVeroComponent* child, int mode) override { FChildren.Reorder(child, mode); }

private:
    TVeroChildList FChildren;
};

class TVeroProjectItem : public TVeroContainerComponent {
    KELBOR_CLASS(TVeroProjectItem, TVeroContainerComponent)
public:
    explicit TVeroProjectItem(TComponent* AOwner);
    ~TVeroProjectItem() override;
    // Published: CompileNeeded, Description, FullName (Parameters and PIVars by the classes that
    // use them).
    static void DeclareProperties(TPropTableBuilder& table);

    // Writes the item's component record with its children.
    virtual void SaveToStream(TStreamHelper& stream);
    // Reads the item's record into it.
    virtual void LoadFromStream(TStreamHelper& stream);
    virtual void Activate() { FActive = true; }
    virtual void Deactivate() { FActive = false; }
    virtual void InitModule();
    // After a project load: turns names of pages stored by the item into pages (reports).
    virtual void ResolvePageNames() {}
    // Prepares an item the project has just created as new (a report adds its first page).
    virtual void InitNew() {}

    void SetName(const AnsiString& value) override;
    void AfterLoad() override;
    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;
    void DefineProperties(TFiler& filer) override;

    bool GetActive() const { return FActive; }
    void SetActive(bool value);
    const AnsiString& GetDescription() const { return FDescription; }
    void SetDescription(const AnsiString& value) { FDescription = value; }
    const AnsiString& GetFullName() const { return FFullName; }
    // An empty full name is the item's name: stored files leave empty texts out, so only that reloads the same.
    void SetFullName(const AnsiString& value) { FFullName = value.empty() ? GetName() : value; }
    TStringList* GetParameters() const { return FParameters.get(); }
    // Copies the list; "<" and ">" become "_".
    void SetParameters(TStringList* value);
    TStringList* GetPIVars() const { return FPIVars.get(); }
    void SetPIVars(TStringList* value);
    bool GetCompileNeeded() const { return FCompileNeeded; }
    void SetCompileNeeded(bool value);
    TVeroModule* GetModule() const { return FModule.get(); }
    void SetModule(std::unique_ptr<TVeroModule> module);
    // The owner's name, "_" and the own name under another project item; else the own name.
    AnsiString MakeModuleName() const;

private:
    bool FActive = false;
    AnsiString FDescription;
    AnsiString FFullName;
    std::unique_ptr<TStringList> FParameters;
    std::unique_ptr<TStringList> FPIVars;
    std::unique_ptr<TVeroModule> FModule;
    bool FCompileNeeded = false;
};

class TVeroDataObject : public TVeroProjectItem {
    KELBOR_CLASS(TVeroDataObject, TVeroProjectItem)
public:
    using TVeroProjectItem::TVeroProjectItem;
};

// Ends the running report of the component's project: the engine is told to abort and the
// silent abort exception is raised; nothing happens when no report of that project runs.
void AbortReport(TVeroComponent* component);

// Registers the object model's classes with the class registry (idempotent).
void RegisterVeroModelClasses();
// Start-up of the object model: adds its registration procedure under "VRCL" (once).
void InitVeroModel();
