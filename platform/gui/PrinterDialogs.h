// The printer setup dialog over the printer object (Printer()): the printer, its paper size and
// the orientation. OK makes the chosen printer the selected one (which resets its settings to
// its defaults when the printer changed) and stores paper and orientation in its settings;
// Cancel changes nothing. With no printers the dialog says so and offers only Cancel.
// While Execute runs, the form's controls are named "Printer", "Paper", "Portrait",
// "Landscape", "OK" and "Cancel".
#pragma once

#include "platform/gui/FileDialogs.h"

class TPrinterSetupDialog : public TCommonDialog {
    KELBOR_CLASS(TPrinterSetupDialog, TCommonDialog)
public:
    explicit TPrinterSetupDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
    bool Execute() override;
};
