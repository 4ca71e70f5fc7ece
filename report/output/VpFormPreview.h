// TVeroPreviewForm: the Report Preview window. Shows the recorded pages through a preview
// renderer inside a scroll box, lets the user page, zoom, print the pages through a printer
// renderer (with the Output Options window in its print-range mode), save them as a VPS file or
// through a registered file renderer, and open another VPS file. The window sees keys before its
// controls: single letters page and zoom, PgUp/PgDn and the arrows scroll across page ends.
#pragma once

#include <memory>

#include "platform/gui/ActnList.h"
#include "platform/gui/Bars.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/StdCtrls.h"

class TVrSystem;
class TVrRenderPreview;
class TVrRenderPrinter;

class TVeroPreviewForm : public TForm {
    KELBOR_CLASS(TVeroPreviewForm, TForm)
public:
    explicit TVeroPreviewForm(TComponent* AOwner);
    ~TVeroPreviewForm() override;

    TScrollBox* ScrollBox1 = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TEdit* PageEdit = nullptr;
    TLabel* PageLabel = nullptr;
    TEdit* ZoomEdit = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TOpenDialog* OpenDialog1 = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;
    TTimer* Timer1 = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* actnFile_Print = nullptr;
    TAction* actnFile_Save = nullptr;
    TAction* actnFile_Exit = nullptr;
    TAction* actnFile_Open = nullptr;
    TAction* actnPage_First = nullptr;
    TAction* actnPage_Next = nullptr;
    TAction* actnPage_Previous = nullptr;
    TAction* actnPage_Last = nullptr;
    TAction* actnPage_GotoPage = nullptr;
    TAction* actnZoom_In = nullptr;
    TAction* actnZoom_Out = nullptr;
    TAction* actnZoom_PageWidth = nullptr;
    TAction* actnZoom_Page = nullptr;
    TAction* actnHelp_About = nullptr;

    // The report system the window belongs to (not owned) and its after-print handler.
    TVrSystem* ReportSystem = nullptr;
    TNotifyEvent AfterPreviewPrintEvent;
    // The page source the report system gives: a file name (opened and owned by the window) or a
    // stream (not owned).
    AnsiString InputFileName;
    TStream* InputStream = nullptr;
    bool FormClosed = false;

    TVrRenderPreview* GetRenderPreview() const { return FRenderPreview; }
    TVrRenderPrinter* GetRenderPrinter() const { return FRenderPrinter; }
    // The stream being shown.
    TStream* PageStream() const { return FStream; }
    // Opens the page source, shows its first page and fires the report system's OnPreviewShow.
    void InitFromStream();
    // Refreshes the enabled states of the page and file actions.
    void UpdateActions();

protected:
    void DoClose(TCloseAction& Action) override;

private:
    void MakeActions();
    void MakeToolBar();
    void MakeMenus();
    TAction* MakeAction(const char* name, const char* caption, const char* hint, TShortCut shortCut,
                        std::function<void()> handler);
    void Run(const std::function<void()>& handler);
    void PageChanged();
    void ZoomChanged();
    void GotoPage(int32_t page);
    void GotoPageClick();
    void PrintClick();
    void SaveClick();
    void OpenClick();
    void FormKeyPress(char& Key);
    void FormKeyDown(uint16_t& Key, TShiftState Shift);
    void SelectEdits();
    void PageEditKeyPress(char& Key);
    void PageEditApply();
    void ZoomEditKeyPress(char& Key);
    void ZoomEditApply();
    bool AtTop() const;
    bool AtBottom() const;
    void ScrollTo(int32_t position);

    TVrRenderPreview* FRenderPreview = nullptr;
    TVrRenderPrinter* FRenderPrinter = nullptr;
    TStream* FStream = nullptr;
    std::unique_ptr<TStream> FOwnedStream;
};
