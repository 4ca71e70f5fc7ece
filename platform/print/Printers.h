// Printers: the CUPS destinations of the print server plus the built-in "PDF" printer, and the
// class library's printer object over them (Printer()). A job draws its pages on a cairo PDF
// surface at the printer's resolution through TCanvas; at EndDoc the file goes to the CUPS queue,
// stays where OutputFileName names it, or (the PDF printer) is kept in $KELBOR_PDF_DIR (default
// the user's documents folder) as "<title>.pdf", "<title> (2).pdf", ... never overwriting a file.
// Every call to the print server has a short timeout; without a server only "PDF" exists.
// SetPrintersHidden(true), or KELBOR_NO_PRINTERS=1 in the environment, hides every printer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/rtl/Exceptions.h"
#include "platform/os/SysTypes.h"

KELBOR_DECLARE_EXCEPTION(EPrinter, Exception);

// Fields of the per-job settings record.
constexpr uint32_t DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8,
                   DM_COPIES = 0x100, DM_DEFAULTSOURCE = 0x200, DM_PRINTQUALITY = 0x400, DM_DUPLEX = 0x1000,
                   DM_YRESOLUTION = 0x2000, DM_COLLATE = 0x8000;
constexpr int16_t DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr int16_t DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3;
constexpr int16_t DMCOLLATE_FALSE = 0, DMCOLLATE_TRUE = 1;
constexpr int16_t DMPAPER_LETTER = 1, DMPAPER_LEGAL = 5, DMPAPER_A3 = 8, DMPAPER_A4 = 9, DMPAPER_A5 = 11,
                  DMPAPER_USER = 256;
constexpr int16_t DMBIN_UPPER = 1, DMBIN_LOWER = 2, DMBIN_MANUAL = 4, DMBIN_AUTO = 7, DMBIN_USER = 256;

// The settings of a job on the selected printer (lengths in tenths of a millimetre).
struct TPrintSettings {
    uint32_t Fields = 0;  // the DM_ fields the printer honours
    int16_t Orientation = DMORIENT_PORTRAIT;
    int16_t PaperSize = DMPAPER_A4;
    int16_t PaperLength = 0;  // with DMPAPER_USER
    int16_t PaperWidth = 0;
    int16_t Copies = 1;
    int16_t DefaultSource = DMBIN_AUTO;
    int16_t PrintQuality = 0;  // dots per inch; 0 = the printer's resolution
    int16_t Duplex = DMDUP_SIMPLEX;
    int16_t Collate = DMCOLLATE_FALSE;
};

struct TPaperInfo {
    int16_t Id;        // DMPAPER_ value
    AnsiString Name;   // display name ("A4")
    AnsiString Media;  // print server media name ("iso_a4_210x297mm")
    int16_t Width;     // tenths of a millimetre, portrait
    int16_t Length;
};

struct TBinInfo {
    int16_t Number;   // DMBIN_ value
    AnsiString Name;  // the server's tray name ("tray-1")
};

// The report engine's paper ids with their media names and sizes.
const std::vector<TPaperInfo>& PaperTable();
// nullptr for an unknown id or media name.
const TPaperInfo* FindPaper(int16_t id);
const TPaperInfo* FindPaperByMedia(const AnsiString& media);
// The limits of a custom paper size (tenths of a millimetre).
constexpr int16_t kMinCustomPaper = 254, kMaxCustomPaper = 32767;

void SetPrintersHidden(bool hidden);

class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Reads the printer list again (not while printing).
    void Refresh();
    const std::vector<AnsiString>& GetPrinters();
    bool NoPrinters();
    // The selected printer; the default one is selected on first use. -1 when there is none.
    int32_t GetPrinterIndex();
    // -1 selects the default printer. Selecting resets the settings to the printer's defaults.
    void SetPrinterIndex(int32_t index);
    // The server's default, else "PDF".
    int32_t GetDefaultIndex();
    AnsiString GetPrinterName();
    bool IsPdfPrinter();
    AnsiString GetDriverName();
    AnsiString GetPort();

    // The settings of the selected printer (selecting the default first).
    TPrintSettings& Settings();
    std::vector<TPaperInfo> GetPapers();
    std::vector<TBinInfo> GetBins();
    void GetPaperExtents(int16_t& minWidth, int16_t& minLength, int16_t& maxWidth, int16_t& maxLength);
    int32_t GetMaxCopies();
    bool CanDuplex();
    bool CanCollate();
    std::vector<AnsiString> GetFonts();

    // Geometry of a page with the current settings, in device pixels.
    int32_t GetXDPI();
    int32_t GetYDPI();
    int32_t GetPageWidth();  // printable
    int32_t GetPageHeight();
    TDeviceCaps GetCaps();

    AnsiString GetTitle() const { return FTitle; }
    void SetTitle(const AnsiString& value) { FTitle = value; }
    // A job written to this file instead of the printer (empty = the printer).
    AnsiString GetOutputFileName() const { return FOutputFileName; }
    void SetOutputFileName(const AnsiString& value);
    void BeginDoc();
    // Ends the page and starts the next with the settings as they are now (orientation, paper).
    void NewPage();
    // Fits the current page, before anything is drawn on it, to the settings as they are now.
    void StartPage();
    void EndDoc();
    void Abort();
    bool GetPrinting() const { return FPrinting; }
    bool GetAborted() const { return FAborted; }
    int32_t GetPageNumber() const { return FPageNumber; }
    // The job's canvas while printing; a measuring canvas at the printer's resolution otherwise.
    TCanvas* GetCanvas();
    // The file the last finished job was written to, and its server job id (0 for files).
    AnsiString GetLastFile() const { return FLastFile; }
    int32_t GetLastJobId() const { return FLastJobId; }

private:
    struct Destination;
    struct Geometry;
    void EnsureList();
    void EnsureSelected();
    const Destination* Selected();
    Geometry PageGeometry();
    void CheckNotPrinting();

    bool FListed = false;
    std::vector<AnsiString> FNames;
    std::vector<std::unique_ptr<Destination>> FDestinations;
    int32_t FIndex = -2;  // -2: not chosen yet
    int32_t FDefault = -1;
    TPrintSettings FSettings;
    AnsiString FTitle;
    AnsiString FOutputFileName;
    bool FPrinting = false;
    bool FAborted = false;
    int32_t FPageNumber = 0;
    AnsiString FJobFile;
    bool FJobFileTemporary = false;
    cairo_surface_t* FSurface = nullptr;
    std::unique_ptr<TCanvas> FCanvas;
    AnsiString FLastFile;
    int32_t FLastJobId = 0;
};

// The process-wide printer object, made on first use.
TPrinter* Printer();
