// The devices the report engine draws and measures on.
//
// TVPBaseDevice: the abstract device, with neutral answers (96 dpi, no margins, no lists, setters
// that do nothing). TVPRenderDevice: a device without a printer, a small bitmap whose canvas
// measures text at a fixed resolution. TVpPrinterDevice: the printer over platform/print; its
// printer list holds the built-in PDF printer and the print server's destinations, and its
// per-job settings record (TPrintSettings) plays the part of the driver's settings block.
// GlobalPrinterDevice() is the one process-wide printer device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/print/Printers.h"
#include "report/output/VpDefine.h"

class TVPBaseDevice : public TObject {
public:
    TVPBaseDevice();
    ~TVPBaseDevice() override = default;

    virtual TCanvas* GetCanvas() { return nullptr; }
    virtual int32_t XDPI() { return 96; }
    virtual int32_t YDPI() { return 96; }
    // Unprintable widths in pixels: Left, Top, Right, Bottom.
    virtual TRect GetWaste() { return TRect{}; }
    virtual std::vector<AnsiString> GetBins() { return {}; }
    virtual std::vector<AnsiString> GetPapers() { return {}; }
    virtual std::vector<AnsiString> GetFonts() { return {}; }
    virtual std::vector<AnsiString> GetPrinters() { return {}; }
    virtual int GetOrientation() { return FOrientation; }
    virtual void SetOrientation(int value) { FOrientation = value; }
    virtual int32_t MaxCopies() { return 1; }
    virtual void SetCopies(int32_t value) { FCopies = value; }
    virtual int32_t GetCopies() { return FCopies; }
    virtual void SetDuplex(int) {}
    virtual int GetDuplex() { return 0; }
    virtual void SetCollate(bool) {}
    virtual bool GetCollate() { return false; }
    // Printable size in pixels.
    virtual int32_t PageHeight() { return FPageHeight; }
    virtual int32_t PageWidth() { return FPageWidth; }
    virtual TSize TextExtent(const AnsiString& text);
    virtual void PassThrough(const AnsiString&) {}
    virtual void StartPage() {}
    virtual void BeginDoc() {}
    virtual void EndDoc() {}
    virtual void Abort() {}
    virtual void NewPage() {}
    virtual void NewPageSetup() {}
    virtual bool SelectBin(const AnsiString&) { return false; }
    virtual bool SelectPaper(const AnsiString&) { return false; }
    virtual void GetPaperExtents(TPoint& minExtent, TPoint& maxExtent);
    // Width and height in tenths of a millimetre (0 = take the paper id).
    virtual bool SetPaperSize(int32_t, int32_t, int32_t) { return false; }
    virtual bool BinSupported(int32_t) { return false; }
    virtual bool PaperSupported(int32_t) { return false; }
    virtual bool CanOrientation() { return false; }
    virtual bool CanDuplex() { return false; }
    virtual bool CanCollate() { return false; }

    // Printer selection; a device without printers has none.
    virtual bool NoPrinters() { return true; }
    virtual int32_t GetPrinterIndex() { return -1; }
    virtual void SetPrinterIndex(int32_t) {}
    virtual bool SelectPrinter(const AnsiString&, bool) { return false; }
    virtual AnsiString GetDeviceName() { return AnsiString(); }
    virtual AnsiString GetDriverName() { return AnsiString(); }
    virtual AnsiString GetPort() { return AnsiString(); }
    // The settings record of the selected printer; null without one.
    virtual TPrintSettings* GetDevMode() { return nullptr; }
    // Context state: 0 none, 1 information (measuring), 2 printing.
    virtual void SetState(int value) { FState = value; }
    int GetState() const { return FState; }

    const AnsiString& GetTitle() const { return FTitle; }
    void SetTitle(const AnsiString& value) { FTitle = value; }
    const AnsiString& GetOutputFileName() const { return FOutputFileName; }
    void SetOutputFileName(const AnsiString& value) { FOutputFileName = value; }
    bool GetPrinting() const { return FPrinting; }
    bool GetAborted() const { return FAborted; }
    // A bin given to every page by the printer renderer.
    bool BinOverride = false;
    int16_t BinNumber = 0;

protected:
    AnsiString FTitle;
    AnsiString FOutputFileName;
    bool FPrinting = false;
    bool FAborted = false;
    int32_t FCopies = 1;
    int FOrientation = 1;
    int32_t FPageWidth = 0;
    int32_t FPageHeight = 0;
    int FState = 0;
};

// A device without a printer: measures on a 10 x 10 bitmap at a fixed resolution.
class TVPRenderDevice : public TVPBaseDevice {
public:
    explicit TVPRenderDevice(int32_t dpi = 96);
    TCanvas* GetCanvas() override;
    int32_t XDPI() override { return FDpi; }
    int32_t YDPI() override { return FDpi; }
    int32_t PageWidth() override { return FOrientation == 1 ? FPageHeight : FPageWidth; }
    int32_t PageHeight() override { return FOrientation == 1 ? FPageWidth : FPageHeight; }

private:
    int32_t FDpi;
    TBitmap FBitmap;
};

// The printer device. Messages of a job cycle called out of turn are EVeroPrinter.
class TVpPrinterDevice : public TVPBaseDevice {
public:
    TVpPrinterDevice();
    ~TVpPrinterDevice() override;

    TCanvas* GetCanvas() override;
    int32_t XDPI() override;
    int32_t YDPI() override;
    TRect GetWaste() override;
    std::vector<AnsiString> GetBins() override;
    std::vector<AnsiString> GetPapers() override;
    std::vector<AnsiString> GetFonts() override;
    std::vector<AnsiString> GetPrinters() override;
    int GetOrientation() override;
    void SetOrientation(int value) override;
    int32_t MaxCopies() override;
    // Takes 1 <= value <= MaxCopies; other counts leave the copies as they are.
    void SetCopies(int32_t value) override;
    int32_t GetCopies() override;
    void SetDuplex(int value) override;
    int GetDuplex() override;
    void SetCollate(bool value) override;
    bool GetCollate() override;
    int32_t PageHeight() override;
    int32_t PageWidth() override;
    void StartPage() override;
    void BeginDoc() override;
    void EndDoc() override;
    void Abort() override;
    void NewPage() override;
    void NewPageSetup() override;
    bool SelectBin(const AnsiString& name) override;
    bool SelectPaper(const AnsiString& name) override;
    void GetPaperExtents(TPoint& minExtent, TPoint& maxExtent) override;
    bool SetPaperSize(int32_t paperId, int32_t width, int32_t height) override;
    bool BinSupported(int32_t bin) override;
    bool PaperSupported(int32_t paperId) override;
    bool CanOrientation() override;
    bool CanDuplex() override;
    bool CanCollate() override;

    bool NoPrinters() override;
    int32_t GetPrinterIndex() override;
    // Below 0 selects the default printer. Not while printing.
    void SetPrinterIndex(int32_t index) override;
    // Tries the entries in list order: an exact name match when asked and the wanted name holds no
    // " on ", else the wanted name within "<name> on <port>", ignoring case.
    bool SelectPrinter(const AnsiString& name, bool exact) override;
    AnsiString GetDeviceName() override;
    AnsiString GetDriverName() override;
    AnsiString GetPort() override;
    TPrintSettings* GetDevMode() override;

    // The print setup dialog; answers whether the user chose OK. Runs the installed setup hook
    // (the window system provides the dialog); without one answers false and changes nothing.
    bool PrinterSetupDialog();
    using TPrintSetupHook = std::function<bool(TVpPrinterDevice& device)>;
    static void SetPrintSetupHook(TPrintSetupHook hook);

private:
    TPrinter* FPrinter;
    bool FPageOpen = false;
    bool FDevModeChanged = false;
};

// The process-wide printer device, made on first use; FreeGlobalPrinterDevice ends it.
TVpPrinterDevice* GlobalPrinterDevice();
void FreeGlobalPrinterDevice();
