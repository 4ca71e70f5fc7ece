/*
 * Supplies the surfaces a report is measured and printed on: neutral defaults, a small bitmap for
 * measuring without a printer, and a printer device that forwards to a shared printer object.
 * Questions about the selected printer first ask NoPrinters() and get a fixed answer when nothing
 * is selected. Setters write straight into the settings record from GetDevMode() and raise
 * FDevModeChanged on a real change; starting a document or page lowers it. A job runs BeginDoc,
 * then NewPageSetup for a page, then EndDoc or Abort, with FPrinting and FPageOpen holding the
 * place in that cycle.
 */
#include "report/output/VpDevice.h"

#include "platform/gui/PrinterSetup.h"

#include <cmath>
#include <mutex>

#include "platform/os/Collation.h"
#include "platform/rtl/SysUtils.h"

TVPBaseDevice::TVPBaseDevice() {
    // An 8.5 by 11 inch page at 96 dpi, that is 816 by 1056 pixels. The printer device still
    // answers with this size when no printer is selected.
    FPageWidth = static_cast<int32_t>(std::lround(96 * 8.5));
    FPageHeight = static_cast<int32_t>(std::lround(96 * 11.0));
}

TSize TVPBaseDevice::TextExtent(const AnsiString& text) {
    TCanvas* canvas = GetCanvas();
    // The base GetCanvas() answers null, so a device without a canvas measures any text as zero by
    // zero.
    if (!canvas || text.empty()) return TSize{};
    return canvas->TextExtent(text);
}

void TVPBaseDevice::GetPaperExtents(TPoint& minExtent, TPoint& maxExtent) {
    // These limits are wide open: 32767 is the largest value the 16-bit size fields of a settings
    // record can hold.
    minExtent = TPoint{1, 1};
    maxExtent = TPoint{32767, 32767};
}

// ---------------------------------------------------------------------------------------------

TVPRenderDevice::TVPRenderDevice(int32_t dpi) : FDpi(dpi > 0 ? dpi : 96), FBitmap(10, 10) {
    // The same paper scaled to the chosen resolution: 300 dpi gives 2550 by 3300 pixels.
    FPageWidth = static_cast<int32_t>(std::lround(FDpi * 8.5));
    FPageHeight = static_cast<int32_t>(std::lround(FDpi * 11.0));
    // The base class starts at 1, which PageWidth() and PageHeight() read as turned, swapping the
    // two sizes; 0 starts the page upright.
    FOrientation = 0;
    // The capabilities are fetched, changed and set back, so that fields other than the resolution
    // keep their values. The font gets the same resolution, or text would be measured at a scale
    // that does not match XDPI() and YDPI().
    TDeviceCaps caps = FBitmap.GetCanvas()->GetDeviceCaps();
    caps.LogPixelsX = FDpi;
    caps.LogPixelsY = FDpi;
    FBitmap.GetCanvas()->SetDeviceCaps(caps);
    FBitmap.GetCanvas()->GetFont()->SetPixelsPerInch(FDpi);
}

TCanvas* TVPRenderDevice::GetCanvas() { return FBitmap.GetCanvas(); }

// ---------------------------------------------------------------------------------------------

namespace {
const char* const SDeviceAlreadyPrinting = "Invalid method call.  Device already printing.";
const char* const SDeviceNotPrinting = "Invalid method call.  Device is not printing.";

// The three holders below are function-local statics, built on first call, so code that runs
// during static initialisation elsewhere can already use them.
std::mutex& GlobalLock() {
    static std::mutex lock;
    return lock;
}
// Owns the process-wide device. Both functions that touch it hold GlobalLock() while they do.
std::unique_ptr<TVpPrinterDevice>& GlobalDevice() {
    static std::unique_ptr<TVpPrinterDevice> device;
    return device;
}
TVpPrinterDevice::TPrintSetupHook& SetupHook() {
    static TVpPrinterDevice::TPrintSetupHook hook;
    return hook;
}
}  // namespace

// FPrinter is borrowed from Printer() and is not deleted here; several devices would share the
// same selection and settings.
TVpPrinterDevice::TVpPrinterDevice() : FPrinter(Printer()) { FOrientation = 0; }

TVpPrinterDevice::~TVpPrinterDevice() {
    if (FPrinting) {
        // A job still running is cancelled on the printer directly. An Exception must not leave a
        // destructor, where it would end the program, so it is swallowed.
        try {
            FPrinter->Abort();
        } catch (const Exception&) {
        }
    }
}

// A negative index counts as no printer even when the list has entries, which sends the guarded
// queries below to their fallback answers.
bool TVpPrinterDevice::NoPrinters() { return FPrinter->NoPrinters() || FPrinter->GetPrinterIndex() < 0; }

TCanvas* TVpPrinterDevice::GetCanvas() {
    if (NoPrinters()) return nullptr;
    TCanvas* canvas = FPrinter->GetCanvas();
    // The font resolution is set again on each call, because another printer may have been
    // selected since the last one.
    if (canvas) canvas->GetFont()->SetPixelsPerInch(YDPI());
    return canvas;
}

int32_t TVpPrinterDevice::XDPI() {
    // 100 dpi stands in both for a missing printer and for a printer that reports 0, so callers
    // can divide by the result.
    if (NoPrinters()) return 100;
    const int32_t v = FPrinter->GetXDPI();
    return v == 0 ? 100 : v;
}

int32_t TVpPrinterDevice::YDPI() {
    if (NoPrinters()) return 100;
    const int32_t v = FPrinter->GetYDPI();
    return v == 0 ? 100 : v;
}

TRect TVpPrinterDevice::GetWaste() {
    if (NoPrinters()) return TRect{};
    const TDeviceCaps caps = FPrinter->GetCaps();
    TRect r;
    r.Left = caps.PhysicalOffsetX;
    r.Top = caps.PhysicalOffsetY;
    // What remains of the sheet after the left offset and the printable width. With a physical
    // width of 5100, an offset of 100 and 4900 printable pixels, the right waste is 5100 - (4900 +
    // 100) = 100.
    r.Right = caps.PhysicalWidth - (caps.HorzRes + r.Left);
    r.Bottom = caps.PhysicalHeight - (caps.VertRes + r.Top);
    return r;
}

std::vector<AnsiString> TVpPrinterDevice::GetBins() {
    std::vector<AnsiString> names;
    if (NoPrinters()) return names;
    for (const TBinInfo& bin : FPrinter->GetBins()) names.push_back(bin.Name);
    return names;
}

std::vector<AnsiString> TVpPrinterDevice::GetPapers() {
    std::vector<AnsiString> names;
    if (NoPrinters()) return names;
    for (const TPaperInfo& paper : FPrinter->GetPapers()) names.push_back(paper.Name);
    return names;
}

// Fonts and printers are listed without the NoPrinters() test, so the printer list can still be
// shown when none is selected.
std::vector<AnsiString> TVpPrinterDevice::GetFonts() { return FPrinter->GetFonts(); }

std::vector<AnsiString> TVpPrinterDevice::GetPrinters() { return FPrinter->GetPrinters(); }

// Points into the printer's own settings, not at a copy: a write through it takes effect there at
// once but does not set FDevModeChanged.
TPrintSettings* TVpPrinterDevice::GetDevMode() { return NoPrinters() ? nullptr : &FPrinter->Settings(); }

int TVpPrinterDevice::GetOrientation() {
    TPrintSettings* dm = GetDevMode();
    // The record counts orientations from 1 and this interface from 0, so a stored 2 is answered
    // as 1.
    return dm ? dm->Orientation - 1 : 0;
}

void TVpPrinterDevice::SetOrientation(int value) {
    TPrintSettings* dm = GetDevMode();
    // poDefault and values outside 0 to 1 leave the record as it is. Otherwise 0 is stored as 1
    // and 1 as 2.
    if (!dm || value == poDefault || value < 0 || value > 1) return;
    if (dm->Orientation != value + 1) {
        dm->Orientation = static_cast<int16_t>(value + 1);
        FDevModeChanged = true;
    }
}

int32_t TVpPrinterDevice::MaxCopies() { return NoPrinters() ? 1 : FPrinter->GetMaxCopies(); }

void TVpPrinterDevice::SetCopies(int32_t value) {
    TPrintSettings* dm = GetDevMode();
    if (!dm || value <= 0 || value > MaxCopies()) return;
    if (dm->Copies != value) {
        dm->Copies = static_cast<int16_t>(value);
        FDevModeChanged = true;
    }
}

int32_t TVpPrinterDevice::GetCopies() {
    TPrintSettings* dm = GetDevMode();
    // A record with no copy count set means one copy.
    return (!dm || dm->Copies == 0) ? 1 : dm->Copies;
}

void TVpPrinterDevice::SetDuplex(int value) {
    TPrintSettings* dm = GetDevMode();
    // Takes 0 to 2, stored as 1 to 3, and does nothing unless the record's Fields mark duplex as
    // supported.
    if (!dm || !CanDuplex() || value < 0 || value > 2) return;
    if (dm->Duplex != value + 1) {
        dm->Duplex = static_cast<int16_t>(value + 1);
        FDevModeChanged = true;
    }
}

int TVpPrinterDevice::GetDuplex() {
    TPrintSettings* dm = GetDevMode();
    if (!dm) return 0;
    const int d = dm->Duplex - 1;
    // A stored value outside 1 to 3 is answered as 0; a record holding 0, for example, gives d =
    // -1 and so 0.
    return (d >= 0 && d <= 2) ? d : 0;
}

void TVpPrinterDevice::SetCollate(bool value) {
    TPrintSettings* dm = GetDevMode();
    if (!dm || !CanCollate()) return;
    const int16_t v = value ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    if (dm->Collate != v) {
        dm->Collate = v;
        FDevModeChanged = true;
    }
}

bool TVpPrinterDevice::GetCollate() {
    TPrintSettings* dm = GetDevMode();
    return dm && dm->Collate == DMCOLLATE_TRUE;
}

int32_t TVpPrinterDevice::PageHeight() { return NoPrinters() ? FPageHeight : FPrinter->GetPageHeight(); }
int32_t TVpPrinterDevice::PageWidth() { return NoPrinters() ? FPageWidth : FPrinter->GetPageWidth(); }

void TVpPrinterDevice::StartPage() {
    if (!FPrinting) RaiseReportError(MessageText(SDeviceNotPrinting));
    FDevModeChanged = false;
    // FPageOpen is set after the printer call, so a StartPage that throws does not leave the page
    // marked as open.
    FPrinter->StartPage();
    FPageOpen = true;
}

void TVpPrinterDevice::BeginDoc() {
    if (FPrinting) RaiseReportError(MessageText(SDeviceAlreadyPrinting));
    FDevModeChanged = false;
    FState = 2;
    FPrinter->SetTitle(FTitle);
    FPrinter->SetOutputFileName(FOutputFileName);
    FPrinter->BeginDoc();
    // FPrinting is set once the printer has accepted the job; if BeginDoc throws, EndDoc and Abort
    // still refuse to run. FPageOpen stays false so that the first NewPageSetup() goes to
    // StartPage() and does not eject a page.
    FPrinting = true;
    FAborted = false;
    FPageOpen = false;
}

void TVpPrinterDevice::NewPage() {
    FDevModeChanged = false;
    FPrinter->NewPage();
    FPageOpen = true;
}

// The job's first page exists from BeginDoc on with nothing drawn on it yet, so it only takes
// the settings as they are now; every later page ends the open one first.
void TVpPrinterDevice::NewPageSetup() {
    if (!FPrinting) RaiseReportError(MessageText(SDeviceNotPrinting));
    if (FPageOpen)
        NewPage();
    else
        StartPage();
}

void TVpPrinterDevice::EndDoc() {
    if (!FPrinting) RaiseReportError(MessageText(SDeviceNotPrinting));
    // The device's own state is cleared before the printer is called, so a throwing EndDoc still
    // leaves it ready for another BeginDoc. The output file name is cleared too and has to be set
    // again for the next job.
    FPageOpen = false;
    FState = 0;
    FPrinting = false;
    const bool aborted = FAborted;
    FAborted = false;
    FOutputFileName.clear();
    // After Abort() the printer job is already gone and must not be ended a second time.
    if (!aborted) FPrinter->EndDoc();
}

void TVpPrinterDevice::Abort() {
    if (!FPrinting) RaiseReportError(MessageText(SDeviceNotPrinting));
    FPrinter->Abort();
    // Tells EndDoc() to do the clean-up alone. EndDoc() resets the flag, so GetAborted() is false
    // again once Abort() returns.
    FAborted = true;
    EndDoc();
}

bool TVpPrinterDevice::SelectBin(const AnsiString& name) {
    TPrintSettings* dm = GetDevMode();
    if (!dm) return false;
    for (const TBinInfo& bin : FPrinter->GetBins()) {
        // Names are compared without regard to case. A bin that is already selected still answers
        // true, but does not count as a change.
        if (AnsiSameText(bin.Name, name)) {
            if (dm->DefaultSource != bin.Number) {
                dm->DefaultSource = bin.Number;
                FDevModeChanged = true;
            }
            return true;
        }
    }
    return false;
}

bool TVpPrinterDevice::SelectPaper(const AnsiString& name) {
    if (NoPrinters()) return false;
    for (const TPaperInfo& paper : FPrinter->GetPapers()) {
        // A size of 0 by 0 makes SetPaperSize() go by the paper id and clear any custom size left
        // in the record.
        if (AnsiSameText(paper.Name, name)) return SetPaperSize(paper.Id, 0, 0);
    }
    return false;
}

void TVpPrinterDevice::GetPaperExtents(TPoint& minExtent, TPoint& maxExtent) {
    if (NoPrinters()) {
        TVPBaseDevice::GetPaperExtents(minExtent, maxExtent);
        return;
    }
    int16_t minW = 0, minL = 0, maxW = 0, maxL = 0;
    FPrinter->GetPaperExtents(minW, minL, maxW, maxL);
    // A missing length borrows the width, and a missing width opens the limit. A minimum width of
    // 900 with length 0 gives 900 by 900; with both at 0 the result is 1 by 1.
    minExtent = TPoint{minW > 0 ? minW : 1, minL > 0 ? minL : (minW > 0 ? minW : 1)};
    maxExtent = TPoint{maxW > 0 ? maxW : 32767, maxL > 0 ? maxL : (maxW > 0 ? maxW : 32767)};
}

bool TVpPrinterDevice::SetPaperSize(int32_t paperId, int32_t width, int32_t height) {
    TPrintSettings* dm = GetDevMode();
    if (!dm) return false;
    int16_t newId, newWidth = 0, newLength = 0;
    // Both sizes must be positive to select custom paper; 2100 by 2970 is a sheet of 210 by 297
    // mm. If either is zero or less, paperId decides and must be in the printer's list.
    if (width > 0 && height > 0) {
        TPoint minExtent, maxExtent;
        GetPaperExtents(minExtent, maxExtent);
        // This test must come before the narrowing below: the upper limit is at most 32767, so
        // sizes that pass fit into 16 bits.
        if (width < minExtent.X || height < minExtent.Y || width > maxExtent.X || height > maxExtent.Y) return false;
        newId = DMPAPER_USER;
        newWidth = static_cast<int16_t>(width);
        newLength = static_cast<int16_t>(height);
    } else {
        if (!PaperSupported(paperId)) return false;
        newId = static_cast<int16_t>(paperId);
    }
    if (dm->PaperSize != newId || dm->PaperWidth != newWidth || dm->PaperLength != newLength) {
        dm->PaperSize = newId;
        dm->PaperWidth = newWidth;
        dm->PaperLength = newLength;
        // Marks the three paper fields as set in the record, since Fields says which of its
        // members count.
        dm->Fields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
        FDevModeChanged = true;
    }
    return true;
}

bool TVpPrinterDevice::BinSupported(int32_t bin) {
    if (NoPrinters()) return false;
    for (const TBinInfo& b : FPrinter->GetBins()) {
        if (b.Number == bin) return true;
    }
    return false;
}

bool TVpPrinterDevice::PaperSupported(int32_t paperId) {
    if (NoPrinters()) return false;
    for (const TPaperInfo& p : FPrinter->GetPapers()) {
        if (p.Id == paperId) return true;
    }
    return false;
}

bool TVpPrinterDevice::CanOrientation() {
    TPrintSettings* dm = GetDevMode();
    return dm && (dm->Fields & DM_ORIENTATION) != 0;
}

bool TVpPrinterDevice::CanDuplex() {
    TPrintSettings* dm = GetDevMode();
    return dm && (dm->Fields & DM_DUPLEX) != 0;
}

bool TVpPrinterDevice::CanCollate() {
    TPrintSettings* dm = GetDevMode();
    return dm && (dm->Fields & DM_COLLATE) != 0;
}

int32_t TVpPrinterDevice::GetPrinterIndex() {
    if (FPrinter->NoPrinters()) return -1;
    return FPrinter->GetPrinterIndex();
}

void TVpPrinterDevice::SetPrinterIndex(int32_t index) {
    if (FPrinting) RaiseReportError(MessageText(SDeviceAlreadyPrinting));
    // Asks the printer object and not the device's own NoPrinters(), which is also true when the
    // index is negative and would then block selecting a printer at all.
    if (FPrinter->NoPrinters()) return;
    const int32_t count = static_cast<int32_t>(FPrinter->GetPrinters().size());
    // An index outside the list is turned into -1: with three printers, 3 is treated like -1.
    FPrinter->SetPrinterIndex(index < 0 || index >= count ? -1 : index);
    FDevModeChanged = false;
}

bool TVpPrinterDevice::SelectPrinter(const AnsiString& name, bool exact) {
    const std::vector<AnsiString>& names = FPrinter->GetPrinters();
    const AnsiString wanted = AnsiUpperCase(name);
    // The search below may move the selection, so the old index is kept for the case that nothing
    // matches.
    const int32_t previous = names.empty() ? -1 : FPrinter->GetPrinterIndex();
    for (size_t i = 0; i < names.size(); ++i) {
        bool match;
        // The exact comparison respects case and leaves the selection alone until it finds a
        // match.
        if (exact && name.find(" on ") == AnsiString::npos) {
            match = names[i] == name;
        } else {
            // GetPort() answers for the selected printer, so each candidate is selected before its
            // port is read. A wanted "laser" then matches "LASER 2 ON LP1".
            FPrinter->SetPrinterIndex(static_cast<int32_t>(i));
            const AnsiString full = AnsiUpperCase(names[i] + " on " + FPrinter->GetPort());
            match = full.find(wanted) != AnsiString::npos;
        }
        if (match) {
            // Goes through the device's own setter, which refuses while printing and lowers
            // FDevModeChanged.
            SetPrinterIndex(static_cast<int32_t>(i));
            return true;
        }
    }
    if (previous >= 0 && FPrinter->GetPrinterIndex() != previous) FPrinter->SetPrinterIndex(previous);
    return false;
}

AnsiString TVpPrinterDevice::GetDeviceName() { return NoPrinters() ? AnsiString() : FPrinter->GetPrinterName(); }
AnsiString TVpPrinterDevice::GetDriverName() { return NoPrinters() ? AnsiString() : FPrinter->GetDriverName(); }
AnsiString TVpPrinterDevice::GetPort() { return NoPrinters() ? AnsiString() : FPrinter->GetPort(); }

void TVpPrinterDevice::SetPrintSetupHook(TPrintSetupHook hook) { SetupHook() = std::move(hook); }

// Without a hook of its own the device shows the standard print setup dialog, which works on the
// same process-wide printer object the device prints through.
bool TVpPrinterDevice::PrinterSetupDialog() {
    // Works on a copy, so a hook that installs another hook while it runs does not destroy itself.
    const TPrintSetupHook hook = SetupHook();
    return hook ? hook(*this) : ShowPrinterSetupDialog();
}

TVpPrinterDevice* GlobalPrinterDevice() {
    // The lock covers making the device, not using it. The pointer stays owned by GlobalDevice()
    // and is valid until FreeGlobalPrinterDevice().
    std::lock_guard<std::mutex> guard(GlobalLock());
    if (!GlobalDevice()) GlobalDevice() = std::make_unique<TVpPrinterDevice>();
    return GlobalDevice().get();
}

void FreeGlobalPrinterDevice() {
    std::lock_guard<std::mutex> guard(GlobalLock());
    // Destroying the device aborts a job still in progress. A later GlobalPrinterDevice() call
    // makes a new one.
    GlobalDevice().reset();
}
