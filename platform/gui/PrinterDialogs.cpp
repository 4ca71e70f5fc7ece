/*
 * Builds the print setup form in code, runs it modally and writes the result to the process-wide
 * printer object. The printer combo drives the rest: a new choice in it refills the paper combo
 * and the port label through one lambda, which selects the other printer for a moment to ask for
 * its papers. A list of paper ids runs beside the paper combo and turns its item index back into a
 * paper id. The printer is stored before its paper and orientation, because selecting a printer
 * resets its settings.
 */
#include "platform/gui/PrinterDialogs.h"
#include "platform/gui/PrinterSetup.h"

#include <algorithm>

#include "platform/gui/ButtonControls.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/StdCtrls.h"
#include "platform/print/Printers.h"

namespace {

// Creates a control owned by the form and placed inside parent, so the bounds count from the
// parent's corner. A null name leaves the control unnamed.
template <class T>
T* Add(TForm* form, TWinControl* parent, const char* name, const AnsiString& caption, TRect bounds) {
    auto* c = new T(form);
    if (name) c->SetName(name);
    c->SetParent(parent);
    c->SetCaption(caption);
    c->SetBoundsRect(bounds);
    return c;
}

}  // namespace

bool TPrinterSetupDialog::Execute() {
    TPrinter* printer = Printer();
    std::unique_ptr<TForm> form(new TForm(Application));
    form->SetCaption("Print Setup");
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(TBorderIcons{biSystemMenu});
    form->SetPosition(poScreenCenter);
    form->GetFont()->SetName("Tahoma");
    form->GetFont()->SetHeight(-11);
    // Closing hides the form instead of destroying it, so the combos and radio buttons can still
    // be read after RunForm returns.
    form->SetOnClose([](TObject*, TCloseAction& a) { a = caHide; });
    form->SetClientWidth(380);
    form->SetClientHeight(200);

    TForm* f = form.get();
    auto* printerBox = Add<TGroupBox>(f, f, nullptr, "Printer", Bounds(8, 8, 364, 76));
    Add<TLabel>(f, printerBox, nullptr, "&Name:", Bounds(10, 22, 50, 16));
    auto* names = Add<TComboBox>(f, printerBox, "Printer", "", Bounds(64, 18, 288, 21));
    names->SetStyle(csDropDownList);
    auto* where = Add<TLabel>(f, printerBox, "Where", "", Bounds(64, 46, 288, 16));
    auto* paperBox = Add<TGroupBox>(f, f, nullptr, "Paper", Bounds(8, 90, 220, 66));
    Add<TLabel>(f, paperBox, nullptr, "Si&ze:", Bounds(10, 26, 40, 16));
    auto* papers = Add<TComboBox>(f, paperBox, "Paper", "", Bounds(54, 22, 156, 21));
    papers->SetStyle(csDropDownList);
    auto* orientation = Add<TGroupBox>(f, f, nullptr, "Orientation", Bounds(236, 90, 136, 66));
    auto* portrait = Add<TRadioButton>(f, orientation, "Portrait", "P&ortrait", Bounds(12, 20, 110, 17));
    auto* landscape = Add<TRadioButton>(f, orientation, "Landscape", "L&andscape", Bounds(12, 40, 110, 17));
    auto* ok = Add<TButton>(f, f, "OK", "OK", Bounds(216, 166, 75, 25));
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = Add<TButton>(f, f, "Cancel", "Cancel", Bounds(297, 166, 75, 25));
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);

    // The papers of the printer shown in the name combo.
    std::vector<int16_t> paperIds;
    // Refills the paper combo and paperIds in step, so item i is the paper paperIds[i]. With no
    // printer chosen both stay empty.
    auto fillPapers = [&](int16_t wanted) {
        papers->Clear();
        paperIds.clear();
        int32_t index = names->GetItemIndex();
        if (index < 0) return;
        // Looking at another printer selects it for a moment: the selected one and its settings
        // are put back afterwards.
        int32_t saved = printer->GetPrinterIndex();
        // This has to be a copy: selecting the other printer changes the settings that Settings()
        // refers to.
        TPrintSettings savedSettings = printer->Settings();
        if (index != saved) printer->SetPrinterIndex(index);
        for (const TPaperInfo& p : printer->GetPapers()) {
            papers->GetItems()->Add(p.Name);
            paperIds.push_back(p.Id);
        }
        where->SetCaption(printer->GetPort());
        // The index goes back first and the settings after it, as selecting a printer would
        // overwrite them.
        if (index != saved) {
            printer->SetPrinterIndex(saved);
            printer->Settings() = savedSettings;
        }
        // Keeps the wanted paper if this printer has it, else takes the first, or -1 with no
        // papers. With ids 9, 1, 5 a wanted 5 gives item 2 and a wanted 8 gives item 0.
        auto it = std::find(paperIds.begin(), paperIds.end(), wanted);
        papers->SetItemIndex(it == paperIds.end() ? (paperIds.empty() ? -1 : 0)
                                                  : static_cast<int32_t>(it - paperIds.begin()));
    };

    bool none = printer->NoPrinters();
    int16_t currentPaper = DMPAPER_A4;
    if (none) {
        where->SetCaption("No printers installed!");
        names->SetEnabled(false);
        papers->SetEnabled(false);
        portrait->SetEnabled(false);
        landscape->SetEnabled(false);
        ok->SetEnabled(false);
        cancel->SetDefault(true);
    } else {
        for (const AnsiString& n : printer->GetPrinters()) names->GetItems()->Add(n);
        names->SetItemIndex(printer->GetPrinterIndex());
        const TPrintSettings& s = printer->Settings();
        currentPaper = s.PaperSize;
        (s.Orientation == DMORIENT_LANDSCAPE ? landscape : portrait)->SetChecked(true);
        fillPapers(currentPaper);
        names->SetOnChange([&](TObject*) {
            // Read before fillPapers clears the list, so the paper chosen for the previous printer
            // stays chosen where the new one has it too.
            int16_t wanted =
                papers->GetItemIndex() >= 0 ? paperIds[static_cast<size_t>(papers->GetItemIndex())] : currentPaper;
            fillPapers(wanted);
        });
    }
    // The cast gives both branches of the conditional one common pointer type.
    form->SetActiveControl(none ? static_cast<TWinControl*>(cancel) : names);
    if (RunForm(f) != mrOk || none) return false;

    int32_t chosen = names->GetItemIndex();
    if (chosen < 0) return false;
    // Zero stands for no paper selected; PaperSize then keeps the printer's own value.
    int16_t paper = papers->GetItemIndex() >= 0 ? paperIds[static_cast<size_t>(papers->GetItemIndex())] : 0;
    // An unchanged printer is not selected again, which would reset its other settings.
    if (chosen != printer->GetPrinterIndex()) printer->SetPrinterIndex(chosen);
    TPrintSettings& s = printer->Settings();
    if (paper) s.PaperSize = paper;
    s.Orientation = landscape->GetChecked() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    return true;
}

bool ShowPrinterSetupDialog() {
    if (!Application) return false;
    TPrinterSetupDialog dialog(nullptr);
    return dialog.Execute();
}
