// TVrSystem: runs one report from start to finish. It offers the Output Options window, records
// the report's pages into a VPS page stream through a page recorder (TVrVPSWriter) while the
// Report Status window shows progress, and sends the recorded pages to the Report Preview window,
// the printer or a file. Its three window steps (setup, status, preview) are each one handler with
// the modes create, show, wait and free; the owner may replace any of them through an override
// event, and an unset event is pointed at the built-in step on the first run.
//
// Page stream lifetimes: smMemory, a memory stream from generation to the end of the run; smFile,
// FileName, which persists; smUser, the owner's Stream; smTempFile, a temporary file that the run
// deletes when the pages went to the preview, when soUseFiler is set or when copies were emulated.
// A run to a VPS file that is cancelled or fails during generation removes the file it created.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/Forms.h"
#include "platform/rtl/Set.h"
#include "report/output/VpBase.h"
#include "report/output/VpRender.h"

class TPen;
class TVrSystem;
class TVrRenderPreview;

// Shows a message of the report system to the user: through the installed hook, else a message
// box of the window system (nothing without one). Tests install their own.
using TVrOutputMessageHook = std::function<void(const AnsiString& text)>;
void SetVrOutputMessageHook(TVrOutputMessageHook hook);
void VrShowOutputMessage(const AnsiString& text);

enum TOverrideMode : uint8_t { omCreate, omShow, omWait, omFree };
using TSystemSetups = TSet<TSystemSetup>;
using TSystemOptions = TSet<TSystemOption>;
using TVrSystemEvent = std::function<void(TVrSystem* ReportSystem, TOverrideMode OverrideMode, TForm*& OverrideForm)>;

// Where the page stream lives.
class TSystemFiler : public TPersistent {
    KELBOR_CLASS(TSystemFiler, TPersistent)
public:
    TSystemFiler();
    // Published: AccuracyMethod, FileName, StatusFormat, StatusText, StreamMode.
    static void DeclareProperties(TPropTableBuilder& table);

    TAccuracyMethod GetAccuracyMethod() const { return FAccuracyMethod; }
    void SetAccuracyMethod(TAccuracyMethod value) { FAccuracyMethod = value; }
    const AnsiString& GetFileName() const { return FFileName; }
    void SetFileName(const AnsiString& value) { FFileName = value; }
    const AnsiString& GetStatusFormat() const { return FStatusFormat; }
    void SetStatusFormat(const AnsiString& value) { FStatusFormat = value; }
    TStrings* GetStatusText() const { return FStatusText.get(); }
    void SetStatusText(TStrings* value) { FStatusText->Assign(value); }
    TStreamMode GetStreamMode() const { return FStreamMode; }
    void SetStreamMode(TStreamMode value) { FStreamMode = value; }
    // The page stream: the owner's for smUser, the run's memory stream for smMemory (not owned).
    TStream* GetStream() const { return FStream; }
    void SetStream(TStream* value) { FStream = value; }
    // A flag copied into the recorder unchanged.
    uint8_t GetExtraFlag() const { return FExtraFlag; }
    void SetExtraFlag(uint8_t value) { FExtraFlag = value; }

private:
    TAccuracyMethod FAccuracyMethod = amPositioning;
    AnsiString FFileName;
    AnsiString FStatusFormat;
    std::unique_ptr<TStringList> FStatusText;
    TStreamMode FStreamMode = smMemory;
    TStream* FStream = nullptr;
    uint8_t FExtraFlag = 0;
};

// The preview window's settings.
class TSystemPreview : public TPersistent {
    KELBOR_CLASS(TSystemPreview, TPersistent)
public:
    TSystemPreview();
    ~TSystemPreview() override;
    // Published: FormWidth, FormHeight, FormState, GridHoriz, GridPen, GridVert, MarginMethod,
    // MarginPercent, Monochrome, PagesWide, PagesHigh, PageInc, RulerType, ShadowDepth,
    // ZoomFactor, ZoomInc.
    static void DeclareProperties(TPropTableBuilder& table);

    int32_t GetFormWidth() const { return FFormWidth; }
    void SetFormWidth(int32_t value) { FFormWidth = value; }
    int32_t GetFormHeight() const { return FFormHeight; }
    void SetFormHeight(int32_t value) { FFormHeight = value; }
    TWindowState GetFormState() const { return FFormState; }
    void SetFormState(TWindowState value) { FFormState = value; }
    double GetGridHoriz() const { return FGridHoriz; }
    void SetGridHoriz(double value) { FGridHoriz = value; }
    TPen* GetGridPen() const { return FGridPen.get(); }
    void SetGridPen(TPen* value);
    double GetGridVert() const { return FGridVert; }
    void SetGridVert(double value) { FGridVert = value; }
    TMarginMethod GetMarginMethod() const { return FMarginMethod; }
    void SetMarginMethod(TMarginMethod value) { FMarginMethod = value; }
    double GetMarginPercent() const { return FMarginPercent; }
    void SetMarginPercent(double value) { FMarginPercent = value; }
    bool GetMonochrome() const { return FMonochrome; }
    // Refused with a message while shadows are in effect.
    void SetMonochrome(bool value);
    int32_t GetPagesWide() const { return FPagesWide; }
    void SetPagesWide(int32_t value) { FPagesWide = value; }
    int32_t GetPagesHigh() const { return FPagesHigh; }
    void SetPagesHigh(int32_t value) { FPagesHigh = value; }
    int32_t GetPageInc() const { return FPageInc; }
    void SetPageInc(int32_t value) { FPageInc = value; }
    TRulerType GetRulerType() const { return FRulerType; }
    void SetRulerType(TRulerType value) { FRulerType = value; }
    int32_t GetShadowDepth() const { return FShadowDepth; }
    // Refused with a message while monochrome is in effect.
    void SetShadowDepth(int32_t value);
    double GetZoomFactor() const { return FZoomFactor; }
    // Kept within 10..200.
    void SetZoomFactor(double value);
    int32_t GetZoomInc() const { return FZoomInc; }
    void SetZoomInc(int32_t value) { FZoomInc = value; }

private:
    int32_t FFormWidth = 615;
    int32_t FFormHeight = 450;
    TWindowState FFormState = wsNormal;
    double FGridHoriz = 0;
    std::unique_ptr<TPen> FGridPen;
    double FGridVert = 0;
    TMarginMethod FMarginMethod = mmFixed;
    double FMarginPercent = 0;
    bool FMonochrome = false;
    int32_t FPagesWide = 1;
    int32_t FPagesHigh = 1;
    int32_t FPageInc = 1;
    TRulerType FRulerType = rtNone;
    int32_t FShadowDepth = 0;
    double FZoomFactor = 100.0;
    int32_t FZoomInc = 10;
};

// Page and print settings handed to the recorder.
class TSystemPrinter : public TPersistent {
    KELBOR_CLASS(TSystemPrinter, TPersistent)
public:
    TSystemPrinter();
    // Published: Copies, Collate, Duplex, FirstPage, LastPage, LineHeightMethod, LinesPerInch,
    // MarginBottom, MarginLeft, MarginRight, MarginTop, Orientation, ScaleX, ScaleY, StatusFormat,
    // StatusText, TabShade, TextBKMode, Title, Units, UnitsFactor.
    static void DeclareProperties(TPropTableBuilder& table);

    int32_t GetCopies() const { return FCopies; }
    void SetCopies(int32_t value) { FCopies = value; }
    bool GetCollate() const { return FCollate; }
    void SetCollate(bool value) { FCollate = value; }
    TDuplex GetDuplex() const { return FDuplex; }
    void SetDuplex(TDuplex value) { FDuplex = value; }
    int32_t GetFirstPage() const { return FFirstPage; }
    void SetFirstPage(int32_t value) { FFirstPage = value; }
    int32_t GetLastPage() const { return FLastPage; }
    void SetLastPage(int32_t value) { FLastPage = value; }
    TLineHeightMethod GetLineHeightMethod() const { return FLineHeightMethod; }
    void SetLineHeightMethod(TLineHeightMethod value) { FLineHeightMethod = value; }
    int32_t GetLinesPerInch() const { return FLinesPerInch; }
    void SetLinesPerInch(int32_t value) { FLinesPerInch = value; }
    double GetMarginBottom() const { return FMarginBottom; }
    void SetMarginBottom(double value) { FMarginBottom = value; }
    double GetMarginLeft() const { return FMarginLeft; }
    void SetMarginLeft(double value) { FMarginLeft = value; }
    double GetMarginRight() const { return FMarginRight; }
    void SetMarginRight(double value) { FMarginRight = value; }
    double GetMarginTop() const { return FMarginTop; }
    void SetMarginTop(double value) { FMarginTop = value; }
    TOrientation GetOrientation() const { return FOrientation; }
    void SetOrientation(TOrientation value) { FOrientation = value; }
    double GetScaleX() const { return FScaleX; }
    void SetScaleX(double value) { FScaleX = value; }
    double GetScaleY() const { return FScaleY; }
    void SetScaleY(double value) { FScaleY = value; }
    const AnsiString& GetStatusFormat() const { return FStatusFormat; }
    void SetStatusFormat(const AnsiString& value) { FStatusFormat = value; }
    TStrings* GetStatusText() const { return FStatusText.get(); }
    void SetStatusText(TStrings* value) { FStatusText->Assign(value); }
    int32_t GetTabShade() const { return FTabShade; }
    // Kept within 0..100.
    void SetTabShade(int32_t value);
    TBKMode GetTextBKMode() const { return FTextBKMode; }
    void SetTextBKMode(TBKMode value) { FTextBKMode = value; }
    const AnsiString& GetTitle() const { return FTitle; }
    void SetTitle(const AnsiString& value) { FTitle = value; }
    TPrintUnits GetUnits() const { return FUnits; }
    // Sets UnitsFactor to the unit's factor (unUser keeps it).
    void SetUnits(TPrintUnits value);
    double GetUnitsFactor() const { return FUnitsFactor; }
    // Ignores 0 or less; otherwise Units becomes the unit of exactly this factor, else unUser.
    void SetUnitsFactor(double value);

private:
    int32_t FCopies = 1;
    bool FCollate = false;
    TDuplex FDuplex = dupSimplex;
    int32_t FFirstPage = 1;
    int32_t FLastPage = 9999;
    TLineHeightMethod FLineHeightMethod = lhmFont;
    int32_t FLinesPerInch = 6;
    double FMarginBottom = 0, FMarginLeft = 0, FMarginRight = 0, FMarginTop = 0;
    TOrientation FOrientation = poPortrait;
    double FScaleX = 100.0, FScaleY = 100.0;
    AnsiString FStatusFormat;
    std::unique_ptr<TStringList> FStatusText;
    int32_t FTabShade = 0;
    TBKMode FTextBKMode = bkTransparent;
    AnsiString FTitle;
    TPrintUnits FUnits = unInch;
    double FUnitsFactor = 1.0;
};

class TVrSystem : public TVPBaseComponent {
    KELBOR_CLASS(TVrSystem, TVPBaseComponent)
public:
    explicit TVrSystem(TComponent* AOwner);
    ~TVrSystem() override;
    // Published: TitleSetup, TitleStatus, TitlePreview, SystemSetups, SystemOptions, DefaultDest,
    // SystemFiler, SystemPreview, SystemPrinter.
    static void DeclareProperties(TPropTableBuilder& table);

    // Runs the report; the caller reads Aborted afterwards.
    void Execute();

    // The built-in window steps (what an unset override event is pointed at).
    virtual void SetupStep(TVrSystem* ReportSystem, TOverrideMode OverrideMode, TForm*& OverrideForm);
    virtual void StatusStep(TVrSystem* ReportSystem, TOverrideMode OverrideMode, TForm*& OverrideForm);
    virtual void PreviewStep(TVrSystem* ReportSystem, TOverrideMode OverrideMode, TForm*& OverrideForm);

    const AnsiString& GetTitleSetup() const { return FTitleSetup; }
    void SetTitleSetup(const AnsiString& value) { FTitleSetup = value; }
    const AnsiString& GetTitleStatus() const { return FTitleStatus; }
    void SetTitleStatus(const AnsiString& value) { FTitleStatus = value; }
    const AnsiString& GetTitlePreview() const { return FTitlePreview; }
    void SetTitlePreview(const AnsiString& value) { FTitlePreview = value; }
    TSystemSetups GetSystemSetups() const { return FSystemSetups; }
    void SetSystemSetups(TSystemSetups value) { FSystemSetups = value; }
    TSystemOptions GetSystemOptions() const { return FSystemOptions; }
    void SetSystemOptions(TSystemOptions value) { FSystemOptions = value; }
    TReportDest GetDefaultDest() const { return FDefaultDest; }
    void SetDefaultDest(TReportDest value) { FDefaultDest = value; }
    TSystemFiler* GetSystemFiler() const { return FSystemFiler.get(); }
    void SetSystemFiler(TSystemFiler* value);
    TSystemPreview* GetSystemPreview() const { return FSystemPreview.get(); }
    void SetSystemPreview(TSystemPreview* value);
    TSystemPrinter* GetSystemPrinter() const { return FSystemPrinter.get(); }
    void SetSystemPrinter(TSystemPrinter* value);

    // Report events, handed to the recorder.
    const TNotifyEvent& GetOnPrint() const { return FOnPrint; }
    void SetOnPrint(TNotifyEvent e) { FOnPrint = std::move(e); }
    void SetOnPrintPage(TPrintPageEvent e) { FOnPrintPage = std::move(e); }
    const TNotifyEvent& GetOnBeforePrint() const { return FOnBeforePrint; }
    void SetOnBeforePrint(TNotifyEvent e) { FOnBeforePrint = std::move(e); }
    const TNotifyEvent& GetOnAfterPrint() const { return FOnAfterPrint; }
    void SetOnAfterPrint(TNotifyEvent e) { FOnAfterPrint = std::move(e); }
    void SetOnNewPage(TNotifyEvent e) { FOnNewPage = std::move(e); }
    void SetOnNewColumn(TNotifyEvent e) { FOnNewColumn = std::move(e); }
    void SetOnPrintHeader(TNotifyEvent e) { FOnPrintHeader = std::move(e); }
    void SetOnPrintFooter(TNotifyEvent e) { FOnPrintFooter = std::move(e); }
    void SetOnEndOfSection(TNotifyEvent e) { FOnEndOfSection = std::move(e); }
    const TDecodeImageEvent& GetOnDecodeImage() const { return FOnDecodeImage; }
    void SetOnDecodeImage(TDecodeImageEvent e) { FOnDecodeImage = std::move(e); }
    const TNotifyEvent& GetOnAfterPreviewPrint() const { return FOnAfterPreviewPrint; }
    void SetOnAfterPreviewPrint(TNotifyEvent e) { FOnAfterPreviewPrint = std::move(e); }
    void SetOnPreviewSetup(TNotifyEvent e) { FOnPreviewSetup = std::move(e); }
    void SetOnPreviewShow(TNotifyEvent e) { FOnPreviewShow = std::move(e); }
    // Fires OnPreviewShow with the given sender (the preview window's renderer).
    void PreviewShow(TObject* sender);

    const TVrSystemEvent& GetOverrideSetup() const { return FOverrideSetup; }
    void SetOverrideSetup(TVrSystemEvent e) { FOverrideSetup = std::move(e); }
    const TVrSystemEvent& GetOverrideStatus() const { return FOverrideStatus; }
    void SetOverrideStatus(TVrSystemEvent e) { FOverrideStatus = std::move(e); }
    const TVrSystemEvent& GetOverridePreview() const { return FOverridePreview; }
    void SetOverridePreview(TVrSystemEvent e) { FOverridePreview = std::move(e); }

    // Run-time state.
    bool GetNativeOutput() const { return FNativeOutput; }
    void SetNativeOutput(bool value) { FNativeOutput = value; }
    bool GetAborted() const { return FAborted; }
    void SetAborted(bool value) { FAborted = value; }
    // The recorder while pages are generated, else null.
    TBaseReport* GetBaseReport() const { return FBaseReport; }
    // The status window's label, kept from the recorder after generation.
    const TStatusLabelProc& GetStatusLabel() const { return FStatusLabel; }
    TReportDest GetReportDest() const { return FReportDest; }
    void SetReportDest(TReportDest value) { FReportDest = value; }
    const AnsiString& GetOutputFileName() const { return FOutputFileName; }
    void SetOutputFileName(const AnsiString& value) { FOutputFileName = value; }
    bool GetEmulateCopies() const { return FEmulateCopies; }
    TStrings* GetReportStrings() const { return FReportStrings.get(); }
    void SetReportStrings(TStrings* value) { FReportStrings->Assign(value); }
    // The file format chosen in the setup window (not owned); null: VPS or native output.
    TVPRender* GetFileRenderer() const { return FFileRenderer; }
    void SetFileRenderer(TVPRender* value) { FFileRenderer = value; }

private:
    void CallStep(TVrSystemEvent& event, void (TVrSystem::*builtIn)(TVrSystem*, TOverrideMode, TForm*&),
                  TOverrideMode mode, TForm*& form);
    void Generate();
    void PrintOutput();
    void RenderFileOutput();
    void Preview();
    void CleanUp();
    // The page stream for output, positioned at 0; `owned` receives a stream the caller frees.
    TStream* OpenPageStream(std::unique_ptr<TStream>& owned);

    AnsiString FTitleSetup, FTitleStatus, FTitlePreview;
    TSystemSetups FSystemSetups;
    TSystemOptions FSystemOptions;
    TReportDest FDefaultDest = rdPreview;
    std::unique_ptr<TSystemFiler> FSystemFiler;
    std::unique_ptr<TSystemPreview> FSystemPreview;
    std::unique_ptr<TSystemPrinter> FSystemPrinter;
    TNotifyEvent FOnPrint, FOnBeforePrint, FOnAfterPrint, FOnAfterPreviewPrint, FOnNewPage, FOnNewColumn,
        FOnPrintHeader, FOnPrintFooter, FOnEndOfSection, FOnPreviewSetup, FOnPreviewShow;
    TPrintPageEvent FOnPrintPage;
    TDecodeImageEvent FOnDecodeImage;
    TVrSystemEvent FOverrideSetup, FOverrideStatus, FOverridePreview;

    bool FNativeOutput = true;
    bool FAborted = false;
    TBaseReport* FBaseReport = nullptr;
    TStatusLabelProc FStatusLabel;
    TReportDest FReportDest = rdPreview;
    AnsiString FOutputFileName;
    bool FEmulateCopies = false;
    std::unique_ptr<TStringList> FReportStrings;
    TVPRender* FFileRenderer = nullptr;
    // The run's memory page stream (smMemory), owned from generation to the clean-up.
    std::unique_ptr<TStream> FMemoryStream;
    TForm* FSetupForm = nullptr;
    TForm* FStatusForm = nullptr;
    TForm* FPreviewForm = nullptr;
};

// The process-wide output defaults a report run without an engine builds its report system from.
struct TVrOutputDefaults {
    TReportDest DefaultDest = rdPreview;
    bool AllowSetup = true;
    double GridHoriz = 0;
    double GridVert = 0;
    TColor GridPenColor = clBlack;
    TPenStyle GridPenStyle = psSolid;
    TRulerType RulerType = rtNone;
    int32_t ShadowDepth = 0;
    int32_t ZoomInc = 10;
    double ZoomFactor = 100.0;
    TWindowState FormState = wsNormal;
    bool Monochrome = false;
};
TVrOutputDefaults& VrOutputDefaults();
