/*
 * Prints the replayed pages as one job on the global printer device. DocBegin passes the recorded
 * settings to the device and opens the job, PageBegin prepares each page, and DocEnd closes the
 * job. Render and ReplayPage both run inside Guarded, which uses FJobOpen to decide whether a
 * failed replay has a job to abort.
 */
#include "report/output/VpRenderPrinter.h"

#include <algorithm>

#include "platform/rtl/PropInfo.h"
#include "report/output/VpDevice.h"

namespace {
// Paper code for which DocBegin passes the recorded width and length instead of a standard size.
constexpr int16_t kUserPaper = 256;
constexpr int32_t kPassThroughPiece = 4096;
}  // namespace

TVrRenderPrinter::TVrRenderPrinter(TComponent* AOwner) : TVrRenderCanvas(AOwner) { FActive = false; }

void TVrRenderPrinter::DeclareProperties(TPropTableBuilder& table) {
    using R = TVrRenderPrinter;
    TPropDeclarer<R> d(table);
    d.Bool("Active", &R::GetActive, &R::SetActive).Default(false);
    d.String("OutputFileName", &R::GetOutputFileName, &R::SetOutputFileName);
}

TVPBaseDevice& TVrRenderPrinter::Device() { return *GlobalPrinterDevice(); }

template <class F>
void TVrRenderPrinter::Guarded(F&& replay) {
    try {
        replay();
    } catch (...) {
        if (FJobOpen) {
            // Cleared before the abort, so the same job is not aborted twice if calls are nested.
            FJobOpen = false;
            FFontHandle.reset();
            TVPBaseDevice& device = Device();
            try {
                if (device.GetPrinting()) device.Abort();
            } catch (const Exception&) {
                // The replay's error is the one the caller needs to see.
            }
        }
        throw;
    }
}

void TVrRenderPrinter::Render(TStream* stream) {
    Guarded([&] { TVrRenderCanvas::Render(stream); });
}

void TVrRenderPrinter::ReplayPage(int32_t pageNumber) {
    Guarded([&] { TVrRenderCanvas::ReplayPage(pageNumber); });
}

int TVrRenderPrinter::SelectBin(const AnsiString& name) {
    TVPBaseDevice& device = Device();
    device.SelectBin(name);
    // PageBegin takes the bin from the converter, so the choice is copied there or the next page
    // could undo it.
    if (TPrintSettings* dm = device.GetDevMode(); dm && Converter()) Converter()->SetBin(dm->DefaultSource);
    return 0;
}

void TVrRenderPrinter::SelectBinNumber(int32_t bin) {
    TVPBaseDevice& device = Device();
    TPrintSettings* dm = device.GetDevMode();
    if (dm && device.BinSupported(bin)) dm->DefaultSource = int16_t(bin);
}

int TVrRenderPrinter::WriteDeviceString(const AnsiString& text) {
    if (!text.empty()) Device().PassThrough(text);
    return 0;
}

// Sends pieces of at most 4096 bytes, each led by its length in two bytes, low byte first. 5000
// bytes go out as 4096 (00 10) and 904 (88 03). A size of 0 or less means the rest of the stream,
// and a larger size is cut to what remains.
void TVrRenderPrinter::WriteDeviceStream(TStream& stream, int32_t size) {
    int64_t left = size > 0 ? size : stream.GetSize() - stream.GetPosition();
    left = std::min<int64_t>(left, stream.GetSize() - stream.GetPosition());
    AnsiString piece;
    while (left > 0) {
        const int32_t n = int32_t(std::min<int64_t>(left, kPassThroughPiece));
        piece.assign(size_t(n) + 2, '\0');
        piece[0] = char(n & 0xFF);
        piece[1] = char(n >> 8);
        stream.ReadBuffer(piece.data() + 2, n);
        Device().PassThrough(piece);
        left -= n;
    }
}

void TVrRenderPrinter::DocBegin() {
    TVPConverter& c = *Converter();
    TVPBaseDevice& device = Device();
    device.SetTitle(c.GetTitle());
    device.SetOrientation(c.GetOrientation());
    if (c.GetPaperSize() == kUserPaper)
        device.SetPaperSize(0, c.GetPaperWidth(), c.GetPaperLength());
    else
        device.SetPaperSize(c.GetPaperSize(), 0, 0);
    // With FOverride set, copies, collation and duplex come from this renderer, not from the
    // recording.
    device.SetCopies(FOverride ? FCopies : c.GetCopies());
    device.SetCollate(FOverride ? FCollate : c.GetCollate());
    device.SetDuplex(FOverride ? FDuplex : c.GetDuplex());
    device.SetOutputFileName(FOutputFileName);
    device.BeginDoc();
    // Set after BeginDoc, so a failure while starting the job does not lead to an abort here.
    FJobOpen = true;
    ReadWaste();
}

void TVrRenderPrinter::DocEnd() {
    TVrRenderCanvas::DocEnd();
    // The job is the device's from here on, whether or not it ends well.
    FJobOpen = false;
    Device().EndDoc();
}

void TVrRenderPrinter::PageBegin() {
    TVPBaseDevice& device = Device();
    device.SetOrientation(Converter()->GetOrientation());
    if (TPrintSettings* dm = device.GetDevMode()) {
        const int32_t bin = device.BinOverride ? device.BinNumber : Converter()->GetBin();
        // A job goes to the print server with one paper source; a bin this printer does not
        // have (or the recorder's "no settings" bin) is dropped and the job keeps its source.
        if (device.BinSupported(bin)) dm->DefaultSource = int16_t(bin);
    }
    // Orientation and bin have to be in the device settings before this call; the waste margins
    // are read afterwards because the new setup may change them.
    device.NewPageSetup();
    ReadWaste();
}

void TVrRenderPrinter::ReadWaste() {
    const TRect waste = Device().GetWaste();
    FWasteLeft = waste.Left;
    FWasteTop = waste.Top;
}

int32_t TVrRenderPrinter::XDPI() { return Device().XDPI(); }
int32_t TVrRenderPrinter::YDPI() { return Device().YDPI(); }
TCanvas* TVrRenderPrinter::GetCanvas() { return Device().GetCanvas(); }
