// The standard print setup dialog as one call, for code that must not see the form classes.
#pragma once

// Shows the print setup dialog over the process-wide printer object; answers whether OK was
// chosen. Without an application object nothing is shown and the answer is false.
bool ShowPrinterSetupDialog();
