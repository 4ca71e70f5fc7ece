// TVPSetupForm: the Output Options window. Before a run it lets the user choose the destination
// (printer, preview, or a file in a format), copies, collation and duplex; when printing from the
// preview it offers the print range and the same options. What may be chosen follows the report
// system's SystemSetups and whether a printer is installed.
#pragma once

#include "platform/gui/ButtonControls.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/PageControl.h"
#include "platform/gui/StdCtrls.h"

class TVrSystem;
class TVrRenderPrinter;

// The file-dialog filter of the registered file renderers: "name|extension" pairs joined by "|".
AnsiString VpRendererFilterList();

class TVPSetupForm : public TForm {
    KELBOR_CLASS(TVPSetupForm, TForm)
public:
    explicit TVPSetupForm(TComponent* AOwner);

    TButton* OKBut = nullptr;
    TButton* CancelBut = nullptr;
    TButton* SetupBut = nullptr;
    TGroupBox* PrinterGB = nullptr;
    TLabel* PrinterLabel = nullptr;
    TGroupBox* OptionsGB = nullptr;
    TLabel* CopiesLabel = nullptr;
    TEdit* CopiesEdit = nullptr;
    TCheckBox* CollateCk = nullptr;
    TCheckBox* DuplexCk = nullptr;
    TPageControl* PageControl1 = nullptr;
    TTabSheet* DestPage = nullptr;
    TGroupBox* DestGB = nullptr;
    TRadioButton* PrinterRB = nullptr;
    TRadioButton* PreviewRB = nullptr;
    TRadioButton* FileRB = nullptr;
    TEdit* FileNameEdit = nullptr;
    TButton* BrowseBut = nullptr;
    TLabel* FormatLabel = nullptr;
    TComboBox* FormatCombo = nullptr;
    TTabSheet* RangePage = nullptr;
    TGroupBox* RangeGB = nullptr;
    TRadioButton* AllRB = nullptr;
    TRadioButton* SelectionRB = nullptr;
    TRadioButton* PagesRB = nullptr;
    TLabel* FromLabel = nullptr;
    TEdit* FromEdit = nullptr;
    TLabel* ToLabel = nullptr;
    TEdit* ToEdit = nullptr;
    TEdit* SelectionEdit = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;

    // State: the report system, the printer renderer when printing from the preview (both not
    // owned), the mode (0 before a run, 1 printing from the preview) and the preview's page count.
    TVrSystem* ReportSystem = nullptr;
    TVrRenderPrinter* RenderPrinter = nullptr;
    int32_t PreviewSetup = 0;
    int32_t PageCount = 0;

protected:
    void DoShow() override;

private:
    void DestClick(TObject* Sender);
    void FileNameChange();
    void BrowseClick();
    void FormatChange();
    void SetupClick();
    void RangeClick(TObject* Sender);
    void OKClick();
    void UpdatePrinterLabel();
    bool UsablePrinter() const;
    void FillFormats();
};
