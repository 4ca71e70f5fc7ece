/*
 * Keeps the list of printers, the chosen one and its settings, and turns drawing into print jobs.
 * The list and the selection are filled on first use: the server's queues from CupsDestinations,
 * then a built-in printer that writes PDF files. Page measures are worked out anew from the
 * current settings whenever they are asked for. A job runs BeginDoc, NewPage for further pages,
 * then EndDoc or Abort, all on one cairo PDF surface; EndDoc keeps the file or hands it to
 * CupsSubmit. While FPrinting is set, the list, the selection and the output name cannot be
 * changed.
 */
#include "platform/print/Printers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/gfx/Fonts.h"
#include "platform/os/CodePage.h"
#include "platform/print/CupsClient.h"

namespace {

std::atomic<bool> gHidden{false};

const char* const kPdfPrinter = "PDF";
constexpr int32_t kPdfDpi = 300;

// Any non-empty value of the variable except "0" hides the printers, as does the flag. Only
// EnsureList asks, so a list already read stays until Refresh.
bool Hidden() {
    const char* env = std::getenv("KELBOR_NO_PRINTERS");
    return gHidden || (env && *env && std::string(env) != "0");
}

// The folder the PDF printer writes into.
std::filesystem::path PdfFolder() {
    // This variable wins, then the documents folder named in user-dirs.dirs, then Documents under
    // the home folder; without HOME that is /tmp/Documents.
    if (const char* dir = std::getenv("KELBOR_PDF_DIR"); dir && *dir) return dir;
    const char* home = std::getenv("HOME");
    const std::filesystem::path homeDir = home && *home ? home : "/tmp";
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path config = configHome && *configHome ? configHome : homeDir / ".config";
    std::ifstream dirs(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=\"";
        // At least one character must follow the key: the closing quote, which the next line cuts
        // off.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1) continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // With HOME set to /home/u, "$HOME/Papers" becomes /home/u/Papers. A value that is still
        // relative after this is passed over.
        if (value.rfind("$HOME", 0) == 0) value = homeDir.string() + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return homeDir / "Documents";
}

// Reserves "<title>.pdf", or "<title> (n).pdf" for the first n that is free, in the PDF folder.
std::string ReservePdfFile(const AnsiString& title) {
    const std::filesystem::path folder = PdfFolder();
    std::error_code ec;
    // An error is not reported here: if the folder is still missing, the open below fails and
    // leads to the exception.
    std::filesystem::create_directories(folder, ec);
    std::string base = Cp1252ToUtf8(title);
    // The title must be a single file name: "a/b" becomes "a_b" instead of pointing into a folder
    // "a".
    for (auto& c : base)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
    if (base.empty() || base == "." || base == "..") base = "Document";
    for (int n = 1; n < 100000; ++n) {
        const std::string name = n == 1 ? base + ".pdf" : base + " (" + std::to_string(n) + ").pdf";
        const std::string path = (folder / name).string();
        // O_EXCL makes the test and the creation one step, so two programs printing the same title
        // get different files. The empty file holds the name until cairo writes to it.
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another try; a missing folder or permission would fail the
        // same way for the next number.
        if (errno != EEXIST) break;
    }
    throw EPrinter("No file can be created for the PDF printer in \"" + folder.string() + "\".");
}

std::string TemporaryJobFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelbor-job-XXXXXX.pdf";
    // The 4 is the length of ".pdf", which mkstemps skips to find the X's; it replaces them inside
    // pattern.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) throw EPrinter("No temporary file can be created for the print job.");
    ::close(fd);
    return pattern;
}

// A source without a number of its own is numbered by its place in the printer's list: an unknown
// third one gets DMBIN_USER + 2. EndDoc relies on the same numbering to turn the number back into
// a name.
int16_t BinNumber(const AnsiString& source, size_t index) {
    if (source == "auto") return DMBIN_AUTO;
    if (source == "manual") return DMBIN_MANUAL;
    if (source == "main" || source == "tray-1") return DMBIN_UPPER;
    if (source == "tray-2") return DMBIN_LOWER;
    return int16_t(DMBIN_USER + index);
}

// There are 254 tenths of a millimetre to the inch: an A4 width of 2100 at 300 dpi is 2480.3,
// rounded to 2480.
int32_t ToPixels(double tenthsMm, int32_t dpi) { return int32_t(std::lround(tenthsMm / 254.0 * dpi)); }

}  // namespace

void SetPrintersHidden(bool hidden) { gHidden = hidden; }

struct TPrinter::Destination {
    AnsiString Name;
    bool Pdf = false;
    TCupsDestination Cups;
};

// Sizes and offsets describe the page after any turn to landscape, the last six numbers in pixels.
// The default size is A4, kept when neither the settings nor the printer gives one.
struct TPrinter::Geometry {
    int32_t Dpi = kPdfDpi;
    double Width = 2100, Length = 2970;  // tenths of a millimetre, as the page lies
    int32_t PhysicalWidth = 0, PhysicalHeight = 0, OffsetX = 0, OffsetY = 0, HorzRes = 0, VertRes = 0;
    AnsiString Media;
};

TPrinter::TPrinter() = default;

// A surface still held here means a job was neither ended nor aborted, so its partial file is
// removed.
TPrinter::~TPrinter() {
    if (FSurface) {
        cairo_surface_finish(FSurface);
        cairo_surface_destroy(FSurface);
        if (!FJobFile.empty()) std::remove(FJobFile.c_str());
    }
}

void TPrinter::CheckNotPrinting() {
    if (FPrinting) throw EPrinter("Printing in progress");
}

void TPrinter::EnsureList() {
    if (FListed) return;
    // Set before the server is asked, so that an absent server costs its waiting time once and not
    // on every call.
    FListed = true;
    FNames.clear();
    FDestinations.clear();
    FDefault = -1;
    if (Hidden()) return;
    for (auto& cups : CupsDestinations()) {
        auto d = std::make_unique<Destination>();
        // The name is copied before the next line moves cups away. FNames and FDestinations grow
        // together, so one index serves both.
        d->Name = cups.Name;
        d->Cups = std::move(cups);
        if (d->Cups.IsDefault) FDefault = int32_t(FDestinations.size());
        FNames.push_back(d->Name);
        FDestinations.push_back(std::move(d));
    }
    auto pdf = std::make_unique<Destination>();
    pdf->Name = kPdfPrinter;
    pdf->Pdf = true;
    // The PDF printer is the default only if the server named none. As it is always added here, a
    // list that is not hidden is never empty.
    if (FDefault < 0) FDefault = int32_t(FDestinations.size());
    FNames.push_back(pdf->Name);
    FDestinations.push_back(std::move(pdf));
}

void TPrinter::Refresh() {
    CheckNotPrinting();
    FListed = false;
    // -2 means nothing chosen yet: the next use selects the default printer and resets the
    // settings. -1 means there is no printer to choose.
    FIndex = -2;
    EnsureList();
}

const std::vector<AnsiString>& TPrinter::GetPrinters() {
    EnsureList();
    return FNames;
}

bool TPrinter::NoPrinters() {
    EnsureList();
    return FDestinations.empty();
}

int32_t TPrinter::GetDefaultIndex() {
    EnsureList();
    return FDefault;
}

void TPrinter::EnsureSelected() {
    EnsureList();
    if (FIndex == -2) SetPrinterIndex(-1);
}

int32_t TPrinter::GetPrinterIndex() {
    EnsureSelected();
    return FIndex;
}

// Takes -1 for the default printer. Every successful call starts the settings afresh, even for the
// printer already selected; an index out of range throws and leaves selection and settings as they
// were.
void TPrinter::SetPrinterIndex(int32_t index) {
    CheckNotPrinting();
    EnsureList();
    if (index == -1) index = FDefault;
    if (FDestinations.empty()) {
        FIndex = -1;
        FSettings = TPrintSettings{};
        return;
    }
    if (index < 0 || index >= int32_t(FDestinations.size())) throw EPrinter("Printer selected is not valid");
    FIndex = index;
    // The settings start from what the printer reports as its defaults.
    const Destination& d = *FDestinations[size_t(index)];
    FSettings = TPrintSettings{};
    // Fields tells which settings the printer supports; duplex, collating and source are added
    // only if the server reported them.
    FSettings.Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_PRINTQUALITY;
    if (!d.Pdf) {
        if (d.Cups.Duplex) FSettings.Fields |= DM_DUPLEX;
        if (d.Cups.Collate) FSettings.Fields |= DM_COLLATE;
        if (!d.Cups.Sources.empty()) FSettings.Fields |= DM_DEFAULTSOURCE;
        if (const TPaperInfo* paper = FindPaperByMedia(d.Cups.DefaultMedia.Name)) {
            FSettings.PaperSize = paper->Id;
        } else if (d.Cups.DefaultMedia.Width > 0 && d.Cups.DefaultMedia.Length > 0) {
            FSettings.PaperSize = DMPAPER_USER;
            // The server's hundredths of a millimetre become tenths, 21000 giving 2100, and are
            // capped to what 16 bits hold.
            FSettings.PaperWidth = int16_t(std::min(32767, d.Cups.DefaultMedia.Width / 10));
            FSettings.PaperLength = int16_t(std::min(32767, d.Cups.DefaultMedia.Length / 10));
        }
    }
}

TPrintSettings& TPrinter::Settings() {
    EnsureSelected();
    return FSettings;
}

// Null when there is no printer. The pointer is into FDestinations and does not survive a Refresh.
const TPrinter::Destination* TPrinter::Selected() {
    EnsureSelected();
    if (FIndex < 0 || FIndex >= int32_t(FDestinations.size())) return nullptr;
    return FDestinations[size_t(FIndex)].get();
}

AnsiString TPrinter::GetPrinterName() {
    const Destination* d = Selected();
    return d ? d->Name : AnsiString();
}

bool TPrinter::IsPdfPrinter() {
    const Destination* d = Selected();
    return d && d->Pdf;
}

AnsiString TPrinter::GetDriverName() {
    const Destination* d = Selected();
    if (!d) return AnsiString();
    return d->Pdf ? "PDF" : "CUPS";
}

AnsiString TPrinter::GetPort() {
    const Destination* d = Selected();
    if (!d) return AnsiString();
    return d->Pdf ? PdfFolder().string() : d->Cups.DeviceUri;
}

std::vector<TPaperInfo> TPrinter::GetPapers() {
    const Destination* d = Selected();
    if (!d) return {};
    // A printer that reported no media is offered the whole table, like the PDF printer; otherwise
    // only reported sheets found in the table are offered, each once.
    if (d->Pdf || d->Cups.Media.empty()) return PaperTable();
    std::vector<TPaperInfo> papers;
    for (const auto& m : d->Cups.Media)
        if (const TPaperInfo* p = FindPaperByMedia(m.Name))
            if (std::none_of(papers.begin(), papers.end(), [&](const TPaperInfo& q) { return q.Id == p->Id; }))
                papers.push_back(*p);
    return papers;
}

std::vector<TBinInfo> TPrinter::GetBins() {
    const Destination* d = Selected();
    std::vector<TBinInfo> bins;
    if (!d || d->Pdf) return bins;
    for (size_t i = 0; i < d->Cups.Sources.size(); ++i)
        bins.push_back(TBinInfo{BinNumber(d->Cups.Sources[i], i), d->Cups.Sources[i]});
    return bins;
}

void TPrinter::GetPaperExtents(int16_t& minWidth, int16_t& minLength, int16_t& maxWidth, int16_t& maxLength) {
    minWidth = minLength = kMinCustomPaper;
    maxWidth = maxLength = kMaxCustomPaper;
}

int32_t TPrinter::GetMaxCopies() {
    const Destination* d = Selected();
    if (!d || d->Pdf) return 1;
    return std::max(1, d->Cups.MaxCopies);
}

bool TPrinter::CanDuplex() {
    const Destination* d = Selected();
    return d && !d->Pdf && d->Cups.Duplex;
}

bool TPrinter::CanCollate() {
    const Destination* d = Selected();
    return d && !d->Pdf && d->Cups.Collate;
}

std::vector<AnsiString> TPrinter::GetFonts() { return InstalledFontFamilies(); }

TPrinter::Geometry TPrinter::PageGeometry() {
    Geometry g;
    const Destination* d = Selected();
    const bool cups = d && !d->Pdf;
    // A print quality above zero is taken as the resolution in dpi; zero or a negative value
    // leaves the choice to the printer.
    g.Dpi = FSettings.PrintQuality > 0 ? FSettings.PrintQuality : (cups ? d->Cups.Dpi : kPdfDpi);
    g.Dpi = std::clamp(g.Dpi, 72, 2400);
    TCupsMedia margins;
    if (FSettings.PaperSize == DMPAPER_USER && FSettings.PaperWidth > 0 && FSettings.PaperLength > 0) {
        g.Width = std::clamp<int16_t>(FSettings.PaperWidth, kMinCustomPaper, kMaxCustomPaper);
        g.Length = std::clamp<int16_t>(FSettings.PaperLength, kMinCustomPaper, kMaxCustomPaper);
        // The name carries whole millimetres, so tenths are dropped here though the page itself
        // keeps them.
        const std::string size = std::to_string(int(g.Width / 10)) + "x" + std::to_string(int(g.Length / 10)) + "mm";
        g.Media = "custom_" + size + "_" + size;
    } else if (const TPaperInfo* paper = FindPaper(FSettings.PaperSize)) {
        g.Width = paper->Width;
        g.Length = paper->Length;
        g.Media = paper->Media;
    } else if (cups && d->Cups.DefaultMedia.Width > 0) {
        g.Width = d->Cups.DefaultMedia.Width / 10.0;
        g.Length = d->Cups.DefaultMedia.Length / 10.0;
        g.Media = d->Cups.DefaultMedia.Name;
    }
    if (cups) {
        // The default medium's margins serve for a sheet the printer does not list, such as a
        // custom size.
        margins = d->Cups.DefaultMedia;
        for (const auto& m : d->Cups.Media)
            if (m.Name == g.Media) margins = m;
    }
    // Margins in tenths of a millimetre, turned with the page in landscape.
    double left = margins.Left / 10.0, right = margins.Right / 10.0, top = margins.Top / 10.0,
           bottom = margins.Bottom / 10.0;
    // The margins turn with the sheet: its left edge becomes the top, the top the right, the right
    // the bottom and the bottom the left. Media stays the name of the upright sheet.
    if (FSettings.Orientation == DMORIENT_LANDSCAPE) {
        std::swap(g.Width, g.Length);
        const double oldLeft = left;
        left = bottom;
        bottom = right;
        right = top;
        top = oldLeft;
    }
    g.PhysicalWidth = ToPixels(g.Width, g.Dpi);
    g.PhysicalHeight = ToPixels(g.Length, g.Dpi);
    g.OffsetX = ToPixels(left, g.Dpi);
    g.OffsetY = ToPixels(top, g.Dpi);
    // A4 at 300 dpi with side margins of 4.23 mm leaves 2480 - 50 - 50 = 2380 pixels. Margins
    // wider than the page still leave one pixel.
    g.HorzRes = std::max(1, g.PhysicalWidth - g.OffsetX - ToPixels(right, g.Dpi));
    g.VertRes = std::max(1, g.PhysicalHeight - g.OffsetY - ToPixels(bottom, g.Dpi));
    return g;
}

TDeviceCaps TPrinter::GetCaps() {
    const Geometry g = PageGeometry();
    TDeviceCaps caps;
    caps.LogPixelsX = caps.LogPixelsY = g.Dpi;
    caps.HorzRes = g.HorzRes;
    caps.VertRes = g.VertRes;
    caps.PhysicalWidth = g.PhysicalWidth;
    caps.PhysicalHeight = g.PhysicalHeight;
    caps.PhysicalOffsetX = g.OffsetX;
    caps.PhysicalOffsetY = g.OffsetY;
    caps.BitsPixel = 24;
    caps.Printer = true;
    return caps;
}

int32_t TPrinter::GetXDPI() { return PageGeometry().Dpi; }
int32_t TPrinter::GetYDPI() { return PageGeometry().Dpi; }
int32_t TPrinter::GetPageWidth() { return PageGeometry().HorzRes; }
int32_t TPrinter::GetPageHeight() { return PageGeometry().VertRes; }

TCanvas* TPrinter::GetCanvas() {
    if (!FCanvas) FCanvas = std::make_unique<TCanvas>();
    // Outside a job the canvas follows the current settings; during one, StartPage sets its
    // measures, so they hold for the whole page.
    if (!FPrinting) FCanvas->SetDeviceCaps(GetCaps());
    return FCanvas.get();
}

void TPrinter::SetOutputFileName(const AnsiString& value) {
    CheckNotPrinting();
    FOutputFileName = value;
}

void TPrinter::StartPage() {
    if (!FPrinting) throw EPrinter("Printer is not currently printing");
    const Geometry g = PageGeometry();
    // Cairo measures PDF pages in points, 72 to the inch: at 300 dpi the scale is 0.24, and 2480
    // pixels become 595.2 points.
    const double scale = 72.0 / g.Dpi;
    cairo_pdf_surface_set_size(FSurface, g.PhysicalWidth * scale, g.PhysicalHeight * scale);
    TCanvas* canvas = GetCanvas();
    // Needed because GetCanvas leaves the measures alone while printing; settings changed since
    // the last page take effect here.
    canvas->SetDeviceCaps(GetCaps());
    canvas->SetSurface(FSurface, scale, g.OffsetX, g.OffsetY);
    canvas->SelectClipRgn(nullptr);
}

void TPrinter::BeginDoc() {
    CheckNotPrinting();
    if (NoPrinters() || !Selected()) throw EPrinter("There is no default printer currently selected");
    // A given output name wins over any printer, so even a CUPS printer then only produces the
    // file. FJobFileTemporary records the choice: EndDoc submits temporary files and keeps the
    // others.
    if (!FOutputFileName.empty()) {
        FJobFile = FOutputFileName;
        FJobFileTemporary = false;
    } else if (IsPdfPrinter()) {
        FJobFile = ReservePdfFile(FTitle);
        FJobFileTemporary = false;
    } else {
        FJobFile = TemporaryJobFile();
        FJobFileTemporary = true;
    }
    const Geometry g = PageGeometry();
    const double scale = 72.0 / g.Dpi;
    FSurface = cairo_pdf_surface_create(FJobFile.c_str(), g.PhysicalWidth * scale, g.PhysicalHeight * scale);
    // Cairo reports failure through the status of the surface, not by a null pointer.
    if (cairo_surface_status(FSurface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(FSurface);
        FSurface = nullptr;
        std::remove(FJobFile.c_str());
        throw EPrinter("The print file \"" + FJobFile + "\" cannot be created.");
    }
    cairo_pdf_surface_set_metadata(FSurface, CAIRO_PDF_METADATA_TITLE, Cp1252ToUtf8(FTitle).c_str());
    cairo_pdf_surface_set_metadata(FSurface, CAIRO_PDF_METADATA_CREATOR, "Kelbor 2");
    // Must be set before StartPage, which throws outside a job.
    FPrinting = true;
    FAborted = false;
    FPageNumber = 1;
    StartPage();
}

void TPrinter::NewPage() {
    if (!FPrinting) throw EPrinter("Printer is not currently printing");
    // The finished page is emitted before StartPage, since the size set there applies to the page
    // that follows.
    cairo_surface_show_page(FSurface);
    ++FPageNumber;
    StartPage();
}

void TPrinter::EndDoc() {
    if (!FPrinting) throw EPrinter("Printer is not currently printing");
    // Cleared before anything can fail, so that an exception below leaves the printer ready for
    // another job.
    FPrinting = false;
    // The canvas lets go of the surface before it is finished and destroyed.
    FCanvas->SetSurface(nullptr);
    cairo_surface_finish(FSurface);
    // Finishing writes out what is still pending, so a write error may appear only now; the status
    // must be read before the surface is destroyed.
    const cairo_status_t status = cairo_surface_status(FSurface);
    cairo_surface_destroy(FSurface);
    FSurface = nullptr;
    const AnsiString file = FJobFile;
    FJobFile.clear();
    if (status != CAIRO_STATUS_SUCCESS) {
        std::remove(file.c_str());
        throw EPrinter("The print file \"" + file + "\" cannot be written: " + cairo_status_to_string(status));
    }
    // Both are reset first: a kept file sets only FLastFile, an accepted job only FLastJobId, and
    // a refused job leaves both empty.
    FLastJobId = 0;
    FLastFile.clear();
    if (!FJobFileTemporary) {
        FLastFile = file;
        return;
    }
    TCupsJobOptions options;
    options.Copies = std::max<int16_t>(1, FSettings.Copies);
    options.Collate = FSettings.Collate == DMCOLLATE_TRUE;
    // A vertical duplex setting binds on the long edge, which is 1 for CupsSubmit, and a
    // horizontal one on the short edge, 2.
    options.Duplex = FSettings.Duplex == DMDUP_VERTICAL ? 1 : FSettings.Duplex == DMDUP_HORIZONTAL ? 2 : 0;
    options.Media = PageGeometry().Media;
    // If no bin has the chosen number, the source stays empty and the printer decides.
    for (const auto& bin : GetBins())
        if (bin.Number == FSettings.DefaultSource) options.Source = bin.Name;
    AnsiString error;
    const int32_t job =
        CupsSubmit(GetPrinterName(), file, FTitle.empty() ? AnsiString("Document") : FTitle, options, error);
    // The document has been sent or refused by now, so the temporary file goes before the result
    // is checked and neither outcome leaves it behind.
    std::remove(file.c_str());
    if (job <= 0) throw EPrinter("The job cannot be sent to \"" + GetPrinterName() + "\": " + error);
    FLastJobId = job;
}

// Deletes the unfinished file, also one named by the caller, and sends nothing to the server.
void TPrinter::Abort() {
    if (!FPrinting) throw EPrinter("Printer is not currently printing");
    FPrinting = false;
    FAborted = true;
    FCanvas->SetSurface(nullptr);
    cairo_surface_finish(FSurface);
    cairo_surface_destroy(FSurface);
    FSurface = nullptr;
    std::remove(FJobFile.c_str());
    FJobFile.clear();
}

// One shared printer, created on the first call; the caller must not delete it.
TPrinter* Printer() {
    static TPrinter printer;
    return &printer;
}
