/*
 * Builds and drives a modal dialog that collects output choices and writes them to a report
 * system. The constructor creates the controls and wires their events; DoShow then picks one of
 * two pages by PreviewSetup and loads the current settings. ReportSystem, RenderPrinter,
 * PreviewSetup and PageCount are read from then on, so a caller sets them first. Radio button
 * handlers adjust which controls can be used, and the report system is written to in OKClick. The
 * index in FormatCombo and the filter index of SaveDialog1 describe the same format list, so both
 * must keep one order.
 */
#include "report/output/VpFormSetup.h"

#include "platform/rtl/SysUtils.h"
#include "report/output/VpDevice.h"
#include "report/output/VpRenderPrinter.h"
#include "report/output/VpSystem.h"

namespace {

template <class T>
T* Make(TComponent* owner, const char* name) {
    auto* c = new T(owner);
    c->SetLoading(true);
    c->SetName(name);
    return c;
}

// Sets the parent before the bounds because left and top count from the parent's corner:
// PrinterLabel at 8, 20 sits inside PrinterGB, which itself sits at 8, 4 on the form.
void Place(TControl* c, TWinControl* parent, int32_t left, int32_t top, int32_t width, int32_t height) {
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
}

// Lets only the given characters (and Backspace) through.
TKeyPressEvent Accepting(const char* allowed) {
    // The handler keeps the pointer, not a copy of the text, so allowed must outlive the control.
    // The callers here pass string literals, which last for the whole program.
    return [allowed](TObject*, char& key) {
        if (key == '\b') return;
        for (const char* p = allowed; *p; ++p)
            if (*p == key) return;
        // Zeroing the key discards it. With the digits list, '7' passes and 'x' is dropped, yet a
        // field can still be left empty, so OKClick parses the text with fallbacks.
        key = 0;
    };
}

bool HasDot(const AnsiString& name) { return name.find('.') != AnsiString::npos; }

}  // namespace

AnsiString VpRendererFilterList() {
    AnsiString list;
    for (const auto& [name, render] : TVPRender::RegisteredRenderers()) {
        if (!list.empty()) list += "|";
        list += name + "|" + render->GetFileExtension();
    }
    return list;
}

// Works in two passes: first every control is created, then each gets its place, texts and
// handlers. Later lines can therefore refer to any control, as CopiesLabel does with CopiesEdit.
TVPSetupForm::TVPSetupForm(TComponent* AOwner) : TForm(AOwner) {
    SetLoading(true);
    OKBut = Make<TButton>(this, "OKBut");
    CancelBut = Make<TButton>(this, "CancelBut");
    SetupBut = Make<TButton>(this, "SetupBut");
    PrinterGB = Make<TGroupBox>(this, "PrinterGB");
    PrinterLabel = Make<TLabel>(this, "PrinterLabel");
    OptionsGB = Make<TGroupBox>(this, "OptionsGB");
    CopiesLabel = Make<TLabel>(this, "CopiesLabel");
    CopiesEdit = Make<TEdit>(this, "CopiesEdit");
    CollateCk = Make<TCheckBox>(this, "CollateCk");
    DuplexCk = Make<TCheckBox>(this, "DuplexCk");
    PageControl1 = Make<TPageControl>(this, "PageControl1");
    DestPage = Make<TTabSheet>(this, "DestPage");
    DestGB = Make<TGroupBox>(this, "DestGB");
    PrinterRB = Make<TRadioButton>(this, "PrinterRB");
    PreviewRB = Make<TRadioButton>(this, "PreviewRB");
    FileRB = Make<TRadioButton>(this, "FileRB");
    FileNameEdit = Make<TEdit>(this, "FileNameEdit");
    BrowseBut = Make<TButton>(this, "BrowseBut");
    FormatLabel = Make<TLabel>(this, "FormatLabel");
    FormatCombo = Make<TComboBox>(this, "FormatCombo");
    RangePage = Make<TTabSheet>(this, "RangePage");
    RangeGB = Make<TGroupBox>(this, "RangeGB");
    AllRB = Make<TRadioButton>(this, "AllRB");
    SelectionRB = Make<TRadioButton>(this, "SelectionRB");
    PagesRB = Make<TRadioButton>(this, "PagesRB");
    FromLabel = Make<TLabel>(this, "FromLabel");
    FromEdit = Make<TEdit>(this, "FromEdit");
    ToLabel = Make<TLabel>(this, "ToLabel");
    ToEdit = Make<TEdit>(this, "ToEdit");
    SelectionEdit = Make<TEdit>(this, "SelectionEdit");
    SaveDialog1 = Make<TSaveDialog>(this, "SaveDialog1");

    SetBorderStyle(bsDialog);
    SetCaption(MessageText("Output Options"));
    SetClientHeight(233);
    SetClientWidth(385);
    GetFont()->SetName("MS Sans Serif");
    GetFont()->SetHeight(-11);
    SetPosition(poScreenCenter);

    Place(OKBut, this, 296, 8, 81, 25);
    OKBut->SetCaption(MessageText("   OK   "));
    OKBut->SetDefault(true);
    OKBut->SetModalResult(mrOk);
    OKBut->SetTabOrder(0);
    OKBut->SetOnClick([this](TObject*) { OKClick(); });
    Place(CancelBut, this, 296, 40, 81, 25);
    CancelBut->SetCancel(true);
    CancelBut->SetCaption(MessageText("Cancel"));
    CancelBut->SetModalResult(mrCancel);
    CancelBut->SetTabOrder(1);
    Place(SetupBut, this, 296, 72, 81, 25);
    SetupBut->SetCaption(MessageText("&Setup"));
    SetupBut->SetTabOrder(2);
    SetupBut->SetOnClick([this](TObject*) { SetupClick(); });

    Place(PrinterGB, this, 8, 4, 281, 45);
    PrinterGB->SetCaption(MessageText("Selected Printer"));
    Place(PrinterLabel, PrinterGB, 8, 20, 265, 16);
    PrinterLabel->SetCaption(MessageText("(none)"));

    Place(OptionsGB, this, 8, 160, 281, 65);
    OptionsGB->SetCaption(MessageText("Options"));
    Place(CopiesLabel, OptionsGB, 8, 20, 40, 16);
    CopiesLabel->SetCaption(MessageText("&Copies"));
    CopiesLabel->SetFocusControl(CopiesEdit);
    Place(CopiesEdit, OptionsGB, 52, 17, 41, 21);
    CopiesEdit->SetText("1");
    CopiesEdit->SetOnKeyPress(Accepting("0123456789"));
    Place(CollateCk, OptionsGB, 112, 18, 73, 17);
    CollateCk->SetCaption(MessageText("C&ollate"));
    Place(DuplexCk, OptionsGB, 112, 40, 73, 17);
    DuplexCk->SetCaption(MessageText("&Duplex"));

    Place(PageControl1, this, 8, 52, 281, 105);
    Place(DestPage, PageControl1, 0, 0, 281, 105);
    // Both pages fill the same area and their tabs are hidden, so the user cannot switch between
    // them; DoShow activates the one that fits the mode.
    DestPage->SetTabVisible(false);
    Place(RangePage, PageControl1, 0, 0, 281, 105);
    RangePage->SetTabVisible(false);

    Place(DestGB, DestPage, 0, 0, 281, 105);
    DestGB->SetCaption(MessageText("Report Destination"));
    Place(PrinterRB, DestGB, 8, 18, 65, 17);
    PrinterRB->SetCaption(MessageText("&Printer"));
    PrinterRB->SetOnClick([this](TObject* s) { DestClick(s); });
    Place(PreviewRB, DestGB, 8, 38, 65, 17);
    PreviewRB->SetCaption(MessageText("Pre&view"));
    PreviewRB->SetOnClick([this](TObject* s) { DestClick(s); });
    Place(FileRB, DestGB, 8, 58, 49, 17);
    FileRB->SetCaption(MessageText("&File"));
    FileRB->SetOnClick([this](TObject* s) { DestClick(s); });
    Place(FileNameEdit, DestGB, 60, 56, 185, 21);
    FileNameEdit->SetOnChange([this](TObject*) { FileNameChange(); });
    Place(BrowseBut, DestGB, 248, 56, 25, 21);
    BrowseBut->SetCaption("...");
    BrowseBut->SetOnClick([this](TObject*) { BrowseClick(); });
    Place(FormatLabel, DestGB, 56, 83, 46, 16);
    FormatLabel->SetCaption(MessageText("Format:"));
    Place(FormatCombo, DestGB, 104, 80, 169, 21);
    FormatCombo->SetStyle(csDropDownList);
    FormatCombo->SetOnChange([this](TObject*) { FormatChange(); });

    Place(RangeGB, RangePage, 0, 0, 281, 105);
    RangeGB->SetCaption(MessageText("Print Range"));
    Place(AllRB, RangeGB, 8, 18, 97, 17);
    AllRB->SetCaption(MessageText("All"));
    AllRB->SetChecked(true);
    AllRB->SetOnClick([this](TObject* s) { RangeClick(s); });
    Place(SelectionRB, RangeGB, 8, 38, 73, 17);
    SelectionRB->SetCaption(MessageText("Selection"));
    SelectionRB->SetOnClick([this](TObject* s) { RangeClick(s); });
    Place(PagesRB, RangeGB, 8, 58, 57, 17);
    PagesRB->SetCaption(MessageText("Pages"));
    PagesRB->SetOnClick([this](TObject* s) { RangeClick(s); });
    Place(FromLabel, RangeGB, 72, 60, 28, 16);
    FromLabel->SetCaption(MessageText("From"));
    Place(FromEdit, RangeGB, 104, 56, 49, 21);
    FromEdit->SetEnabled(false);
    FromEdit->SetOnKeyPress(Accepting("0123456789"));
    Place(ToLabel, RangeGB, 160, 60, 16, 16);
    ToLabel->SetCaption(MessageText("to"));
    Place(ToEdit, RangeGB, 180, 56, 49, 21);
    ToEdit->SetEnabled(false);
    ToEdit->SetOnKeyPress(Accepting("0123456789"));
    Place(SelectionEdit, RangeGB, 104, 36, 125, 21);
    // Stays hidden until Selection is chosen; RangeClick then shows it and hides the From and To
    // fields.
    SelectionEdit->SetVisible(false);
    SelectionEdit->SetOnKeyPress(Accepting("0123456789-,"));

    LoadedInOrder();
}

bool TVPSetupForm::UsablePrinter() const { return !GlobalPrinterDevice()->NoPrinters(); }

void TVPSetupForm::UpdatePrinterLabel() {
    TVpPrinterDevice* device = GlobalPrinterDevice();
    if (!device->NoPrinters()) {
        const AnsiString port = device->GetPort();
        PrinterLabel->SetCaption(port.empty() ? device->GetDeviceName()
                                              : Format(MessageText("%s on %s"), {device->GetDeviceName(), port}));
    } else {
        PrinterLabel->SetCaption(MessageText("No printers installed!"));
    }
}

// Fixes the meaning of the combo index that OKClick relies on: 0 is the snapshot, 1 is native
// printer output, and 2 upwards are renderers, with the renderer pointer stored beside the name. A
// new fixed format added here would shift the renderers and needs a matching branch in OKClick.
void TVPSetupForm::FillFormats() {
    TStrings* items = FormatCombo->GetItems();
    items->Clear();
    items->Add(MessageText("Vero Snapshot File (VPS)"));
    items->Add(MessageText("Native Printer Output (PRN)"));
    for (const auto& [name, render] : TVPRender::RegisteredRenderers()) items->AddObject(name, render);
    AnsiString filter = items->Get(0) + "|*.VPS|" + items->Get(1) + "|*.PRN";
    const AnsiString renderers = VpRendererFilterList();
    if (!renderers.empty()) filter += "|" + renderers;
    SaveDialog1->SetFilter(filter);
}

// Prepares the page for the current mode, then the shared options, and calls the base class last
// so that it runs with the controls already set up.
void TVPSetupForm::DoShow() {
    UpdatePrinterLabel();
    const bool printer = UsablePrinter();
    // Without a report system the set is empty, so every option tested against it counts as not
    // allowed.
    const TSystemSetups setups = ReportSystem ? ReportSystem->GetSystemSetups() : TSystemSetups{};
    TSystemPrinter* settings = ReportSystem ? ReportSystem->GetSystemPrinter() : nullptr;
    if (PreviewSetup == 0) {
        PageControl1->SetActivePage(DestPage);
        // The list is filled at the first show and kept afterwards, so a format chosen earlier
        // survives and a renderer registered later does not appear in this form.
        if (FormatCombo->GetItems()->GetCount() == 0) FillFormats();
        if (FormatCombo->GetItemIndex() < 0) FormatCombo->SetItemIndex(0);
        if (printer) {
            PrinterRB->SetEnabled(setups.Contains(ssAllowDestPrinter));
            PreviewRB->SetEnabled(setups.Contains(ssAllowDestPreview));
            FileRB->SetEnabled(setups.Contains(ssAllowDestFile));
            const TReportDest dest = ReportSystem ? ReportSystem->GetDefaultDest() : rdPreview;
            TRadioButton* checked = dest == rdPrinter ? PrinterRB : dest == rdFile ? FileRB : PreviewRB;
            checked->SetChecked(true);
            // Called directly so that the dependent controls are right whether or not SetChecked
            // runs the click handler.
            DestClick(checked);
        } else {
            PrinterRB->SetEnabled(false);
            FileRB->SetEnabled(false);
            PreviewRB->SetEnabled(setups.Contains(ssAllowDestPreview));
            if (PreviewRB->GetEnabled()) {
                PreviewRB->SetChecked(true);
                DestClick(PreviewRB);
            } else {
                // With neither a printer nor preview allowed there is nothing to choose, and a
                // null sender makes DestClick disable OK.
                DestClick(nullptr);
            }
        }
    } else {
        PageControl1->SetActivePage(RangePage);
        // Offers the whole document as the starting range: with a PageCount of 12 the fields read
        // 1 and 12, and the selection reads 1-12.
        FromEdit->SetText("1");
        ToEdit->SetText(IntToStr(PageCount));
        SelectionEdit->SetText("1-" + IntToStr(PageCount));
    }
    if (settings) CopiesEdit->SetText(IntToStr(settings->GetCopies()));
    if (printer) {
        CollateCk->SetEnabled(setups.Contains(ssAllowCollate));
        if (settings) CollateCk->SetChecked(settings->GetCollate());
        CopiesEdit->SetEnabled(setups.Contains(ssAllowCopies));
        CopiesLabel->SetEnabled(setups.Contains(ssAllowCopies));
        DuplexCk->SetEnabled(setups.Contains(ssAllowDuplex));
        // The check box merges the duplex modes into on or off; OKClick takes care not to lose
        // which one was set.
        if (settings) DuplexCk->SetChecked(settings->GetDuplex() != dupSimplex);
        SetupBut->SetEnabled(setups.Contains(ssAllowPrinterSetup));
    } else {
        CollateCk->SetEnabled(false);
        CopiesEdit->SetEnabled(false);
        CopiesLabel->SetEnabled(false);
        DuplexCk->SetEnabled(false);
        SetupBut->SetEnabled(false);
    }
    TForm::DoShow();
}

// Sender is the destination being chosen, not merely the event source: DoShow passes a radio
// button itself, or null when no destination is available.
void TVPSetupForm::DestClick(TObject* Sender) {
    if (Sender == FileRB) {
        FileNameEdit->SetEnabled(true);
        BrowseBut->SetEnabled(true);
        FormatCombo->SetEnabled(true);
        SetupBut->SetEnabled(false);
        FileNameChange();
        return;
    }
    FileNameEdit->SetEnabled(false);
    BrowseBut->SetEnabled(false);
    FormatCombo->SetEnabled(false);
    OKBut->SetEnabled(Sender != nullptr);
    const bool printer = Sender == PrinterRB && UsablePrinter();
    const TSystemSetups setups = ReportSystem ? ReportSystem->GetSystemSetups() : TSystemSetups{};
    SetupBut->SetEnabled(UsablePrinter() && setups.Contains(ssAllowPrinterSetup));
    CopiesEdit->SetEnabled(printer && setups.Contains(ssAllowCopies));
    CopiesLabel->SetEnabled(CopiesEdit->GetEnabled());
    CollateCk->SetEnabled(printer && setups.Contains(ssAllowCollate));
    DuplexCk->SetEnabled(printer && setups.Contains(ssAllowDuplex));
}

void TVPSetupForm::FileNameChange() {
    // For other destinations DestClick decides about OK, so a name change must not touch it. A
    // name of blanks is trimmed to nothing and keeps OK disabled.
    if (FileRB->GetChecked()) OKBut->SetEnabled(!Trim(FileNameEdit->GetText()).empty());
}

void TVPSetupForm::BrowseClick() {
    if (!SaveDialog1->Execute()) return;
    FileNameEdit->SetText(SaveDialog1->GetFileName());
    // The dialog counts filters from 1 and the combo from 0: filter 3 becomes item 2, the first
    // renderer. FormatChange does the reverse.
    FormatCombo->SetItemIndex(SaveDialog1->GetFilterIndex() - 1);
}

void TVPSetupForm::FormatChange() { SaveDialog1->SetFilterIndex(FormatCombo->GetItemIndex() + 1); }

void TVPSetupForm::SetupClick() {
    GlobalPrinterDevice()->PrinterSetupDialog();
    // The setup dialog may have switched to another printer.
    UpdatePrinterLabel();
}

// Pages and Selection swap their fields in and out of view. All only disables the fields and
// leaves whichever were visible on screen.
void TVPSetupForm::RangeClick(TObject* Sender) {
    if (Sender == PagesRB) {
        FromEdit->SetVisible(true);
        FromEdit->SetEnabled(true);
        ToEdit->SetVisible(true);
        ToEdit->SetEnabled(true);
        SelectionEdit->SetVisible(false);
    } else if (Sender == SelectionRB) {
        FromEdit->SetVisible(false);
        ToEdit->SetVisible(false);
        SelectionEdit->SetVisible(true);
        SelectionEdit->SetEnabled(true);
    } else {
        FromEdit->SetEnabled(false);
        ToEdit->SetEnabled(false);
        SelectionEdit->SetEnabled(false);
    }
}

// Copies the choices out of the controls. Before a run they set the destination and file format,
// during preview the print range, and in both modes the options are also stored in the system's
// printer settings, where DoShow reads them next time.
void TVPSetupForm::OKClick() {
    if (!ReportSystem) return;
    const TSystemSetups setups = ReportSystem->GetSystemSetups();
    if (PreviewSetup == 0) {
        if (PrinterRB->GetChecked()) {
            ReportSystem->SetReportDest(rdPrinter);
        } else if (FileRB->GetChecked()) {
            ReportSystem->SetReportDest(rdFile);
            AnsiString name = Trim(FileNameEdit->GetText());
            const int32_t format = std::max(0, FormatCombo->GetItemIndex());
            if (format == 0) {
                // Adds an extension only to a name without a dot: report becomes report.vps,
                // report.old stays as typed.
                if (!HasDot(name)) name += ".vps";
                ReportSystem->SetNativeOutput(false);
                ReportSystem->SetFileRenderer(nullptr);
            } else if (format == 1) {
                if (!HasDot(name)) name += ".prn";
                ReportSystem->SetNativeOutput(true);
                ReportSystem->SetFileRenderer(nullptr);
            } else {
                auto* render = static_cast<TVPRender*>(FormatCombo->GetItems()->GetObject(format));
                ReportSystem->SetNativeOutput(false);
                ReportSystem->SetFileRenderer(render);
                // The extension is a pattern whose first character is dropped, so *.pdf would add
                // .pdf.
                if (!HasDot(name) && render) name += render->GetFileExtension().substr(1);
            }
            ReportSystem->SetOutputFileName(name);
        } else {
            ReportSystem->SetReportDest(rdPreview);
        }
    } else if (RenderPrinter) {
        // The range is reset first because RenderPrinter may keep limits from an earlier print.
        // When All is checked these values stay; the other two choices narrow them.
        RenderPrinter->SetFirstPage(1);
        RenderPrinter->SetLastPage(9999);
        RenderPrinter->SetSelection("");
        if (SelectionRB->GetChecked()) {
            RenderPrinter->SetSelection(SelectionEdit->GetText());
        } else if (PagesRB->GetChecked()) {
            // Empty or unreadable fields fall back to the full range: From 3 with an empty To
            // gives pages 3 to 9999.
            RenderPrinter->SetFirstPage(StrToIntDef(FromEdit->GetText(), 1));
            RenderPrinter->SetLastPage(StrToIntDef(ToEdit->GetText(), 9999));
        }
        if (setups.Contains(ssAllowCopies)) {
            int32_t copies = 0;
            // Text that is not a number leaves the previous copy count in place.
            if (TryStrToInt(CopiesEdit->GetText(), copies)) RenderPrinter->SetCopies(copies);
        }
        if (setups.Contains(ssAllowCollate)) RenderPrinter->SetCollate(CollateCk->GetChecked());
        if (setups.Contains(ssAllowDuplex)) {
            // Checking the box switches to dupVertical only from dupSimplex, so another duplex
            // mode already set is kept rather than overwritten.
            if (!DuplexCk->GetChecked()) {
                RenderPrinter->SetDuplex(dupSimplex);
            } else if (RenderPrinter->GetDuplex() == dupSimplex) {
                RenderPrinter->SetDuplex(dupVertical);
            }
        }
    }
    TSystemPrinter* settings = ReportSystem->GetSystemPrinter();
    if (setups.Contains(ssAllowCopies)) {
        int32_t copies = 0;
        if (TryStrToInt(CopiesEdit->GetText(), copies)) settings->SetCopies(copies);
    }
    if (setups.Contains(ssAllowCollate)) settings->SetCollate(CollateCk->GetChecked());
    if (setups.Contains(ssAllowDuplex)) {
        if (!DuplexCk->GetChecked()) {
            settings->SetDuplex(dupSimplex);
        } else if (settings->GetDuplex() == dupSimplex) {
            settings->SetDuplex(dupVertical);
        }
    }
}
