/*
 * Drives the print setup dialog of a TVpPrinterDevice with scripted clicks and checks when its
 * choices reach the global Printer() settings. OK stores the orientation; Cancel leaves the
 * earlier one.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/print/Printers.h"
#include "report/output/VpDevice.h"
#include "testing/gui/ModalDriver.h"

TEST(PrinterDeviceSetup, ShowsThePrintSetupDialogOverTheDevicesPrinter) {
    // Without a window system there is nothing to show.
    TVpPrinterDevice idle;
    EXPECT_FALSE(idle.PrinterSetupDialog());

    setenv("KELBOR_PDF_DIR", ::testing::TempDir().c_str(), 1);
    setenv("CUPS_SERVER", (::testing::TempDir() + "/no-server.sock").c_str(), 1);
    SetPrintersHidden(false);
    Printer()->Refresh();
    {
        THeadlessSession session;
        TVpPrinterDevice device;
        ASSERT_FALSE(device.GetPrinters().empty());
        Printer()->Settings().Orientation = DMORIENT_PORTRAIT;
        // The clicks are arranged first because the dialog blocks until it is closed.
        ClickThroughModal({"Landscape", "OK"});
        EXPECT_TRUE(device.PrinterSetupDialog());
        EXPECT_EQ(Printer()->Settings().Orientation, DMORIENT_LANDSCAPE);
        ClickThroughModal({"Portrait", "Cancel"});
        EXPECT_FALSE(device.PrinterSetupDialog());
        EXPECT_EQ(Printer()->Settings().Orientation, DMORIENT_LANDSCAPE);

        // A hook of the caller's own takes the dialog's place.
        TVpPrinterDevice::SetPrintSetupHook([](TVpPrinterDevice&) { return true; });
        EXPECT_TRUE(device.PrinterSetupDialog());
        // The hook is static, shared by all devices, so it has to be removed.
        TVpPrinterDevice::SetPrintSetupHook(nullptr);
    }
    unsetenv("CUPS_SERVER");
    // The printer list is read again once the server setting is gone.
    Printer()->Refresh();
}
