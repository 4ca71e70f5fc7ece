/*
 * Keeps a report's cursor, margins, sections and columns, and drives a print run against an output
 * device. Positions are held in inches; the setters take user units, and XI2D and YI2D turn inches
 * into device pixels. Execute calls Start, runs the print handlers and then Finish, while NewPage
 * advances the page number and PageSetup rebuilds the section and sends the cursor home.
 * Resolution and waste feed the page size, so ReadPageMetrics must run after a change of device,
 * printer or orientation and before margins are worked out again. An abort travels through
 * FAborted and FPageInvalid, which later checks read.
 */
#include "report/output/VpBase.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/os/Collation.h"
#include "platform/rtl/SysUtils.h"
#include "report/output/VpDevice.h"

TBaseReport::TBaseReport(TComponent* AOwner) : TVPBaseComponent(AOwner) {
    FStatusFormat = MessageText("Printing page %p");
    FFontSlots.fill(FFont);
    AddPageEndHook([](TBaseReport* report) { report->FlushLineBuffers(); });
    // The metrics must be read before the page size is asked for, because PageWidthInch and
    // PageHeightInch divide by the resolution. With zero margins the first section then covers the
    // full page.
    ReadPageMetrics();
    FMarginLeftLine = 0;
    FMarginTopLine = 0;
    FMarginRightLine = PageWidthInch();
    FMarginBottomLine = PageHeightInch();
    FSectionLeft = FMarginLeftLine;
    FSectionTop = FMarginTopLine;
    FSectionRight = FMarginRightLine;
    FSectionBottom = FMarginBottomLine;
    FColumnPitch = FSectionRight - FSectionLeft;
}

TBaseReport::~TBaseReport() = default;

// ---- events ----

void TBaseReport::PrintEvent() {
    if (FOnPrint) FOnPrint(this);
}

bool TBaseReport::PrintPageEvent() {
    // A missing handler counts as "no more pages", which ends the loop in Execute.
    if (!FOnPrintPage) return false;
    return FOnPrintPage(this, FCurrentPage);
}

void TBaseReport::BeforePrintEvent() {
    if (!FOnBeforePrint) return;
    FOnBeforePrint(this);
    // The handler may have asked for another orientation, so it is applied again here. When both
    // the current and the requested value are the default there is nothing to apply.
    if (!(FOrientation == poDefault && FRequestedOrientation == poDefault)) ApplyOrientation();
}

void TBaseReport::AfterPrintEvent() {
    if (FOnAfterPrint) FOnAfterPrint(this);
}
void TBaseReport::NewPageEvent() {
    if (FOnNewPage) FOnNewPage(this);
}
void TBaseReport::NewColumnEvent() {
    if (FOnNewColumn) FOnNewColumn(this);
}
void TBaseReport::PrintHeaderEvent() {
    if (FOnPrintHeader) FOnPrintHeader(this);
}
void TBaseReport::PrintFooterEvent() {
    if (FOnPrintFooter) FOnPrintFooter(this);
}
void TBaseReport::EndOfSectionEvent() {
    if (FOnEndOfSection) FOnEndOfSection(this);
}

void TBaseReport::FontChanged() { FFontDirty = true; }

// ---- checks ----

void TBaseReport::CheckPrinting() {
    if (!FPrinting) RaiseReportError(MessageText(SNotPrinting));
    // Raises EAbort, which Execute catches quietly, so an aborted run unwinds from whichever call
    // checks next.
    if (FAborted) ::Abort();
}

void TBaseReport::CheckNotPrinting() {
    if (FPrinting) RaiseReportError(MessageText(SAlreadyPrinting));
}

// Sets flags and returns normally, without throwing. The run stops when the next CheckPrinting
// raises or when the page loop in Execute sees FAborted.
void TBaseReport::Abort() {
    FAborted = true;
    FPageInvalid = true;
}

// ---- device ----

TVPBaseDevice* TBaseReport::Device() const { return FDevice ? FDevice : GlobalPrinterDevice(); }

bool TBaseReport::HasPrinters() const { return !Device()->NoPrinters(); }

void TBaseReport::SetDevice(TVPBaseDevice* device) {
    FDevice = device;
    // New metrics come first because the right and bottom margin lines are measured back from the
    // page size. The margins are then set again from their saved user-unit values, and the section
    // is reset to the new margin lines.
    ReadPageMetrics();
    SetMarginLeft(FMarginLeft);
    SetMarginTop(FMarginTop);
    SetMarginRight(FMarginRight);
    SetMarginBottom(FMarginBottom);
    FSectionLeft = FMarginLeftLine;
    FSectionTop = FMarginTopLine;
    FSectionRight = FMarginRightLine;
    FSectionBottom = FMarginBottomLine;
    FColumnPitch = FSectionRight - FSectionLeft;
}

TCanvas* TBaseReport::GetCanvas() {
    TCanvas* canvas = Device()->GetCanvas();
    // Raising here means callers can use the returned pointer without testing it for null.
    if (!canvas) RaiseReportError(MessageText("Error!  Canvas not yet active."));
    return canvas;
}

void TBaseReport::SetBKColor(TColor color) {
    CheckPrinting();
    GetCanvas()->SetBkColor(ColorToRGB(color));
}

TColor TBaseReport::GetBKColor() {
    CheckPrinting();
    return static_cast<TColor>(GetCanvas()->GetBkColor());
}

void TBaseReport::GetTextExtent(const AnsiString& text, TSize& size) {
    size = TSize{};
    // Empty text has zero size and needs no canvas, so this works before one is active. For other
    // text the font is selected first, since the canvas measures with the font it currently holds.
    if (text.empty()) return;
    SelectFont();
    size = GetCanvas()->TextExtent(text);
}

void TBaseReport::ReadPageMetrics() {
    // The waste is the strip at each paper edge that the device cannot print on. It is cleared
    // first, so it stays zero for the paths below that do not read it from the device.
    FLeftWaste = FRightWaste = FTopWaste = FBottomWaste = 0;
    TVPBaseDevice* device = Device();
    if (!HasPrinters()) {
        FXDPI = device->XDPI();
        FYDPI = device->YDPI();
        return;
    }
    const uint8_t dest = GetDestination();
    if (dest == 0 || dest == 2 || dest == 4) {
        // Raises the device state to at least 1 and leaves a higher state as it is.
        device->SetState(std::max(device->GetState(), 1));
        FXDPI = device->XDPI();
        FYDPI = device->YDPI();
        const TRect waste = device->GetWaste();
        // Waste arrives in device pixels and is kept in inches: 75 pixels at 300 dots per inch
        // become 0.25. The resolution must therefore be read before these divisions.
        FLeftWaste = double(waste.Left) / FXDPI;
        FRightWaste = double(waste.Right) / FXDPI;
        FTopWaste = double(waste.Top) / FYDPI;
        FBottomWaste = double(waste.Bottom) / FYDPI;
    }
}

double TBaseReport::PageWidthInch() {
    // The page size used without printers is stored in user units, so it is divided by the units
    // per inch.
    if (!HasPrinters()) return FNoPrinterPageWidth / FUnitsFactor;
    // The device reports its printable width, and adding the waste gives the full paper: 2400
    // pixels at 300 dots per inch plus 0.25 on each side is 8.5 inches.
    return double(Device()->PageWidth()) / FXDPI + FLeftWaste + FRightWaste;
}

double TBaseReport::PageHeightInch() {
    if (!HasPrinters()) return FNoPrinterPageHeight / FUnitsFactor;
    return double(Device()->PageHeight()) / FYDPI + FTopWaste + FBottomWaste;
}

double TBaseReport::GetPageWidth() {
    if (!HasPrinters()) return FNoPrinterPageWidth;
    return XI2U(PageWidthInch());
}

double TBaseReport::GetPageHeight() {
    if (!HasPrinters()) return FNoPrinterPageHeight;
    return YI2U(PageHeightInch());
}

int32_t TBaseReport::GetPrinterIndex() const { return HasPrinters() ? Device()->GetPrinterIndex() : -1; }

void TBaseReport::SetPrinterIndex(int32_t index) {
    CheckNotPrinting();
    // An index of -1 is passed on to the device; anything lower is ignored.
    if (index < -1) return;
    if (HasPrinters() || !Device()->GetPrinters().empty()) Device()->SetPrinterIndex(index);
    ReadPageMetrics();
    SetMarginLeft(FMarginLeft);
    SetMarginTop(FMarginTop);
    SetMarginRight(FMarginRight);
    SetMarginBottom(FMarginBottom);
    FSectionLeft = FMarginLeftLine;
    FSectionTop = FMarginTopLine;
    FSectionRight = FMarginRightLine;
    FSectionBottom = FMarginBottomLine;
}

void TBaseReport::SetCopies(int32_t value) {
    CheckNotPrinting();
    if (HasPrinters() && value > 0) Device()->SetCopies(value);
    FCopies = value;
}

bool TBaseReport::SetPaperSize(int32_t paperId, double width, double height) {
    CheckNotPrinting();
    if (!HasPrinters()) {
        // Without printers a zero width or height keeps the stored page size, and the call still
        // reports success.
        if (width != 0 && height != 0) {
            FNoPrinterPageWidth = width;
            FNoPrinterPageHeight = height;
        }
        return true;
    }
    // The device takes tenths of a millimetre, 254 to the inch, so 8.5 by 11 inches is sent as
    // 2159 by 2794. The margin lines are not recalculated here; PageSetup renews the right and
    // bottom ones on the next page.
    const bool result = Device()->SetPaperSize(paperId, int32_t(std::lround(XU2I(width) * 254)),
                                               int32_t(std::lround(YU2I(height) * 254)));
    ReadPageMetrics();
    return result;
}

void TBaseReport::SetOutputName(const AnsiString& value) {
    if (!HasPrinters()) return;
    CheckNotPrinting();
    FOutputName = value;
    Device()->SetTitle(value);
}

AnsiString TBaseReport::GetDeviceName() {
    // The preview test comes before the printer test, so a preview reports itself as such whether
    // or not printers exist.
    if (GetDestination() == 1) return MessageText("Preview");
    if (!HasPrinters()) return MessageText("Render");
    return MessageText(Device()->GetDeviceName());
}

AnsiString TBaseReport::GetDriverName() {
    if (GetDestination() == 1) return MessageText("Preview");
    if (!HasPrinters()) return MessageText("Render");
    return MessageText(Device()->GetDriverName());
}

AnsiString TBaseReport::GetPort() {
    if (GetDestination() == 1) return MessageText("Screen");
    if (!HasPrinters()) return MessageText("Render");
    return MessageText(Device()->GetPort());
}

bool TBaseReport::SelectPrinter(const AnsiString& name) {
    CheckNotPrinting();
    TVPBaseDevice* device = Device();
    if (!device) return false;
    // The second call is made only if the first finds no match.
    return device->SelectPrinter(name, true) || device->SelectPrinter(name, false);
}

TPrintSettings* TBaseReport::GetDevMode() const { return Device()->GetDevMode(); }

int TBaseReport::GetDuplex() const { return Device()->GetDuplex(); }
void TBaseReport::SetDuplex(int value) { Device()->SetDuplex(value); }
bool TBaseReport::GetCollate() const { return Device()->GetCollate(); }
void TBaseReport::SetCollate(bool value) { Device()->SetCollate(value); }

int TBaseReport::SelectDeviceItem(const AnsiString& name) { return Device()->SelectBin(name) ? 1 : 0; }

void TBaseReport::SetOrientation(TOrientation value) {
    FRequestedOrientation = value;
    // During a run the request is just recorded. NewPage applies it, so the page in progress keeps
    // its orientation.
    if (!FPrinting) ApplyOrientation();
}

// Brings FOrientation into line with the request. Without printers, width and height are swapped
// only when the change crosses between landscape and anything else, so a repeated call cannot swap
// them back: 8.5 by 11 becomes 11 by 8.5 once. With printers, a default request leaves the device
// as it is.
void TBaseReport::ApplyOrientation() {
    if (!HasPrinters()) {
        if ((FRequestedOrientation == poLandScape) != (FOrientation == poLandScape)) {
            std::swap(FNoPrinterPageWidth, FNoPrinterPageHeight);
        }
    } else if (FRequestedOrientation != poDefault) {
        Device()->SetOrientation(FRequestedOrientation);
        ReadPageMetrics();
    }
    FOrientation = FRequestedOrientation;
}

// ---- units and conversions ----

void TBaseReport::SetUnits(TPrintUnits value) {
    FUnits = value;
    // User-defined units have no factor of their own, so the current factor stays in force.
    if (value != unUser) FUnitsFactor = UnitsFactorOf(value);
}

void TBaseReport::SetUnitsFactor(double value) {
    // Written as a negated test so that NaN is refused along with zero and negative values; the
    // factor is used as a divisor.
    if (!(value > 0)) return;
    FUnitsFactor = value;
    FUnits = UnitsOfFactor(value);
}

// Scale and zoom are both percentages, hence the division by 10000. At 100 percent each, 300 dots
// per inch, 0.25 inch of waste and no origin or offset, x = 1 gives (1 - 0.25) * 300 = 225. Waste
// is subtracted after scaling because it belongs to the paper and not to the drawing.
int32_t TBaseReport::XI2D(double x) const {
    return int32_t(std::nearbyint(((x + FOriginX) * (FScaleX * FZoom / 10000) - FLeftWaste) * FXDPI)) + FOffsetX;
}

int32_t TBaseReport::YI2D(double y) const {
    return int32_t(std::nearbyint(((y + FOriginY) * (FScaleY * FZoom / 10000) - FTopWaste) * FYDPI)) + FOffsetY;
}

// Undoes XI2D step by step: 225 pixels / 300 + 0.25 gives 1 inch again. Scale and zoom must not be
// zero. A round trip can differ by the rounding to whole pixels.
double TBaseReport::XD2I(int32_t d) const {
    return (double(d - FOffsetX) / FXDPI + FLeftWaste) * (10000 / (FScaleX * FZoom)) - FOriginX;
}

double TBaseReport::YD2I(int32_t d) const {
    return (double(d - FOffsetY) / FYDPI + FTopWaste) * (10000 / (FScaleY * FZoom)) - FOriginY;
}

TRect TBaseReport::CreateRect(double x1, double y1, double x2, double y2) const {
    return TRect{XU2D(x1), YU2D(y1), XU2D(x2), YU2D(y2)};
}

// ---- page model ----

void TBaseReport::SetYPos(double v) {
    ResetLineHeight();
    FYPos = YU2I(v);
}

void TBaseReport::GotoXY(double x, double y) {
    SetXPos(x);
    SetYPos(y);
}

// Keeps the margin twice: in user units, so it can be set again after a page change, and as a
// position in inches. The section edge moves with it, and that pulls the cursor inside.
void TBaseReport::SetMarginLeft(double v) {
    FMarginLeft = v;
    FMarginLeftLine = XU2I(v);
    SetSectionLeft(XI2U(FMarginLeftLine));
}

void TBaseReport::SetMarginTop(double v) {
    FMarginTop = v;
    FMarginTopLine = YU2I(v);
    SetSectionTop(YI2U(FMarginTopLine));
}

void TBaseReport::SetMarginRight(double v) {
    FMarginRight = v;
    // The right margin is a distance from the right paper edge: a margin of 1 inch on an 8.5 inch
    // page puts the line at 7.5. It goes stale when the page width changes.
    FMarginRightLine = PageWidthInch() - XU2I(v);
    SetSectionRight(XI2U(FMarginRightLine));
}

void TBaseReport::SetMarginBottom(double v) {
    FMarginBottom = v;
    FMarginBottomLine = PageHeightInch() - YU2I(v);
    SetSectionBottom(YI2U(FMarginBottomLine));
}

void TBaseReport::SetSectionLeft(double v) {
    FSectionLeft = XU2I(v);
    // A cursor outside the new edge is moved onto it. Code that assigns the section fields
    // directly skips this step and has to place the cursor itself if needed.
    if (FXPos < FSectionLeft) FXPos = FSectionLeft;
}

void TBaseReport::SetSectionRight(double v) {
    FSectionRight = XU2I(v);
    if (FXPos > FSectionRight) FXPos = FSectionRight;
}

void TBaseReport::SetSectionTop(double v) {
    FSectionTop = YU2I(v);
    if (FYPos < FSectionTop) FYPos = FSectionTop;
}

void TBaseReport::SetSectionBottom(double v) {
    FSectionBottom = YU2I(v);
    if (FYPos > FSectionBottom) FYPos = FSectionBottom;
}

void TBaseReport::SetColumns(int32_t count, double between) {
    if (count < 1) count = 1;
    const double gap = XU2I(between);
    // The pitch is the distance from one column start to the next, gap included. Since n columns
    // have n - 1 gaps between them, one gap is added before dividing: 7.5 inches with a 0.5 gap
    // and 2 columns gives a pitch of 4 and columns 3.5 wide.
    FColumnPitch = (gap + FSectionRight - FSectionLeft) / count;
    FColumnGap = gap;
    FColumns = count;
    SetColumnNum(1);
    NewColumnEvent();
}

void TBaseReport::SetColumnWidth(double width, double between) {
    const double gap = XU2I(between);
    FColumnPitch = XU2I(width) + gap;
    // A pitch of zero or less cannot be divided by, so the whole section becomes one column.
    if (FColumnPitch <= 0) FColumnPitch = FSectionRight - FSectionLeft;
    FColumnGap = gap;
    // Counts the whole pitches that fit: a 7.5 inch section with columns 2 wide and a 0.5 gap has
    // a pitch of 2.5 and so 3 columns.
    FColumns = FColumnPitch > 0 ? int32_t((FSectionRight - FSectionLeft) / FColumnPitch) : 1;
    if (FColumns < 1) FColumns = 1;
    SetColumnNum(1);
    NewColumnEvent();
}

// Returns to a single column as wide as the section. Unlike SetColumns and SetColumnWidth, it does
// not fire the new column event.
void TBaseReport::ClearColumns() {
    FColumnPitch = FSectionRight - FSectionLeft;
    FColumnGap = 0;
    FColumns = 1;
    SetColumnNum(1);
}

void TBaseReport::SetColumnNum(int32_t n) {
    // Columns are numbered 1 to Columns: a number outside them would place the cursor off the section.
    FColumnNum = std::clamp(n, 1, std::max(FColumns, 1));
    FXPos = ColumnStartInch();
    ResetTabs();
}

void TBaseReport::SetLineNum(int32_t n) {
    FLineNum = n;
    ResetLineHeight();
    ResetTabs();
    FXPos = ColumnStartInch();
    FYPos = FSectionTop + n * FLineHeight - FDescentHeight;
}

void TBaseReport::Home() {
    FColumnNum = 1;
    SetLineNum(1);
}

void TBaseReport::CR() { FXPos = ColumnStartInch(); }

void TBaseReport::LF() {
    ResetLineHeight();
    ++FLineNum;
    FYPos += FLineHeight;
}

void TBaseReport::NewLine() {
    SoftLine();
    LineEnd();
}

void TBaseReport::SoftLine() {
    // LinesLeft includes the line at the cursor, so a result under 2 means the next line would not
    // fit. If another column remains, text continues at its top; in the last column the cursor
    // simply moves on down.
    if (FColumnNum < FColumns && LinesLeft() < 2) {
        SetLineNum(1);
        SetColumnNum(FColumnNum + 1);
        NewColumnEvent();
    } else {
        CR();
        LF();
    }
    ResetTabs();
    // The event fires once the bottom of the new line reaches or passes the section bottom. The
    // cursor is not moved back, so the handler decides what happens next.
    if (FSectionBottom <= FYPos + FDescentHeight) EndOfSectionEvent();
}

void TBaseReport::NewColumn() {
    // NewPage also returns to column 1, through PageSetup and Home.
    if (FColumnNum >= FColumns) {
        NewPage();
    } else {
        SetLineNum(1);
        SetColumnNum(FColumnNum + 1);
        NewColumnEvent();
    }
}

void TBaseReport::GotoHeader() {
    ResetLineHeight();
    FXPos = ColumnStartInch();
    FYPos = FSectionTop + FLineHeight - FDescentHeight;
}

void TBaseReport::GotoFooter() {
    ResetLineHeight();
    FXPos = ColumnStartInch();
    // Places the baseline so that the descent ends on the section bottom.
    FYPos = FSectionBottom - FDescentHeight;
}

void TBaseReport::SetTopOfPage() {
    FSectionTop = FYPos + FDescentHeight;
    SetLineNum(0);
}

namespace {
// A count of lines as an int, held at the ends of the int range.
int LineCount(double lines) {
    // Converting a double outside the int range is undefined, so the ends are tested first. The
    // negated comparison also sends NaN to INT_MAX.
    if (!(lines < double(INT_MAX))) return INT_MAX;
    return lines > double(INT_MIN) ? int(lines) : INT_MIN;
}
}  // namespace

int TBaseReport::LinesLeft() {
    const double bottom = FYPos + FDescentHeight;
    if (bottom > FSectionBottom || FLineHeight <= 0) return 0;
    // The added 1 is the current line. With the section bottom at 10, the current line ending at
    // 9.6 and a line height of 0.25, 0.4 / 0.25 truncates to 1 and the result is 2.
    return LineCount(std::trunc((FSectionBottom - bottom) / FLineHeight) + 1);
}

int TBaseReport::ColumnLinesLeft() {
    const double bottom = FYPos + FDescentHeight;
    // Past the bottom, the count is zero only in the last column; earlier ones still have the full
    // columns to their right. For example, 2 lines left here and two more columns of 40 lines make
    // 82.
    if (bottom > FSectionBottom && FColumnNum >= FColumns) return 0;
    double result = LinesLeft();
    if (FColumnNum < FColumns && FLineHeight > 0)
        result += double(FColumns - FColumnNum) * std::trunc((FSectionBottom - FSectionTop) / FLineHeight);
    return LineCount(result);
}

bool TBaseReport::GetOutputInvalid() {
    const uint8_t dest = GetDestination();
    // Each destination number is a bit position in FAllowedDest. Numbers above 7 are rejected
    // before the shift, which would be undefined for a count as wide as the type.
    return FPageInvalid || dest > 7 || (FAllowedDest & (1u << dest)) == 0;
}

void TBaseReport::SetLinesPerInch(int32_t value) {
    if (value <= 0) return;
    FLinesPerInch = value;
    ResetLineHeight();
}

void TBaseReport::SetLineHeight(double value) {
    // Switching the method stops ResetLineHeight from replacing this height with one derived from
    // the font or from lines per inch.
    FLineHeightMethod = lhmUser;
    FLineHeight = YU2I(value);
}

void TBaseReport::ResetLineHeight() {
    // Outside a run the previous heights are kept and no font is selected. During a run the ascent
    // and descent follow the current font whatever the line height method.
    if (!FPrinting) return;
    SelectFont();
    FAscentHeight = FFont.Ascent;
    FDescentHeight = FFont.Descent;
    if (FLineHeightMethod == lhmLinesPerInch) {
        FLineHeight = 1.0 / FLinesPerInch;
    } else if (FLineHeightMethod == lhmFont) {
        // A size of 10 gives 0.1667 inch, which is 120 percent of a 10 point height.
        FLineHeight = FFont.Size / 60.0;
    }
}

void TBaseReport::AdjustLine() {
    if (FPrinting) SetLineTop(GetLineTop());
}

void TBaseReport::SetTabShade(int32_t value) { FTabShade = std::clamp(value, 0, 100); }

// ---- saved positions ----

bool TBaseReport::SavePos(int n) {
    // Slots are numbered 1 to 10. They are separate from the PushPos stack, and DonePrinting
    // clears the stack but not the slots.
    if (n < 1 || n > 10) return false;
    FPosSlots[n - 1] = TPosition{FXPos, FYPos};
    return true;
}

bool TBaseReport::RestorePos(int n) {
    // A slot that was never saved reports false and leaves the cursor alone. A successful restore
    // moves the cursor but does not change the line or column number.
    if (n < 1 || n > 10 || !FPosSlots[n - 1]) return false;
    FXPos = FPosSlots[n - 1]->XPos;
    FYPos = FPosSlots[n - 1]->YPos;
    return true;
}

bool TBaseReport::PushPos() {
    FPosStack.push_back(TPosition{FXPos, FYPos});
    return true;
}

bool TBaseReport::PopPos() {
    if (FPosStack.empty()) return false;
    FXPos = FPosStack.back().XPos;
    FYPos = FPosStack.back().YPos;
    FPosStack.pop_back();
    return true;
}

// ---- destinations ----

void TBaseReport::AllowPreviewOnly() { FAllowedDest = uint8_t((FAllowedDest & ~0x03) | 0x02); }
// Replaces the two lowest bits and keeps the others, so 0x1F becomes 0x1D. InitPrinting resets the
// mask to 0x1F, so a restriction made before it is lost.
void TBaseReport::AllowPrinterOnly() { FAllowedDest = uint8_t((FAllowedDest & ~0x03) | 0x01); }
void TBaseReport::AllowAll() { FAllowedDest = uint8_t(FAllowedDest | 0x03); }

// ---- page selection and status ----

bool TBaseReport::PageSelected(int32_t page) const {
    // Without a selection the first and last page decide. Otherwise they are ignored and the page
    // needs to match just one item of the comma-separated list: in "3-5,8-" page 4 matches the
    // first item and page 9 the second.
    if (FSelection.empty()) return FFirstPage <= page && page <= FLastPage;
    const AnsiString& s = FSelection;
    size_t i = 0;
    while (i <= s.size()) {
        const size_t end = s.find(',', i) == AnsiString::npos ? s.size() : s.find(',', i);
        AnsiString item = s.substr(i, end - i);
        i = end + 1;
        bool hasStart = false;
        int64_t start = 1;
        const size_t dash = item.find('-');
        if (dash != AnsiString::npos) {
            const AnsiString head = Trim(item.substr(0, dash));
            hasStart = true;
            // A missing or unreadable start counts as page 1, so "-4" selects pages 1 to 4.
            start = head.empty() ? 1 : StrToInt64Def(head, 1);
            item = item.substr(dash + 1);
        }
        const AnsiString word = UpperCase(Trim(item));
        if (word == "E" || word == "EVEN") {
            if (page % 2 == 0) return true;
        } else if (word == "O" || word == "ODD") {
            if (page % 2 != 0) return true;
        } else if (word == "A" || word == "ALL") {
            return true;
        } else if (word == "R") {
        } else if (word.empty()) {
            // "8-" has no end and runs to the last page. An item that is empty without a dash,
            // such as one left by a doubled comma, selects nothing.
            if (hasStart && page >= start) return true;
        } else {
            int64_t n = 0;
            if (TryStrToInt64(word, n)) {
                if (hasStart ? (start <= page && page <= n) : n == page) return true;
            }
        }
        if (end == s.size()) break;
    }
    return false;
}

// Expands the codes in FStatusFormat, so "Printing page %p" on page 3 gives "Printing page 3".
// Letters work in either case, and a digit inserts that line of FStatusText, or nothing if there
// is no such line. An unknown code such as %x shows up as <ERROR-%X>.
AnsiString TBaseReport::StatusCaption() {
    AnsiString result;
    const AnsiString& f = FStatusFormat;
    for (size_t i = 0; i < f.size(); ++i) {
        // A percent sign at the very end has no code after it and is copied as it is.
        if (f[i] != '%' || i + 1 >= f.size()) {
            result += f[i];
            continue;
        }
        // The cast matters because toupper is undefined for negative values, which a plain char
        // may hold.
        const char c = char(std::toupper(static_cast<unsigned char>(f[++i])));
        if (c >= '0' && c <= '9') {
            const int line = c - '0';
            if (line < FStatusText.GetCount()) result += FStatusText.Get(line);
            continue;
        }
        switch (c) {
            case '%': result += '%'; break;
            case 'C': result += IntToStr(FCurrentPass); break;
            case 'D': result += GetDeviceName(); break;
            case 'F': result += IntToStr(FFirstPage); break;
            case 'L': result += IntToStr(FLastPage); break;
            case 'N': result += '\r'; break;
            case 'P': result += IntToStr(FCurrentPage); break;
            case 'R': result += GetDriverName(); break;
            case 'S': result += IntToStr(FTotalPasses); break;
            case 'T': result += GetPort(); break;
            default: result += AnsiString("<ERROR-%") + c + ">"; break;
        }
    }
    return result;
}

void TBaseReport::UpdateStatus() {
    if (FStatusLabel) FStatusLabel(StatusCaption());
}

// ---- lifecycle ----

void TBaseReport::InitPrinting() {
    // Must be set before ResetLineHeight below, which does nothing outside a run.
    FPrinting = true;
    FAborted = false;
    FPageInvalid = false;
    // NewPage counts up before it sets up the page, so the first page is number 1.
    FCurrentPage = 0;
    FTotalPages = FLastPage;
    FAllowedDest = 0x1F;
    FFontDirty = true;
    FHorzLines.clear();
    FVertLines.clear();
    ReadPageMetrics();
    TCanvas* canvas = GetCanvas();
    // Font sizes are scaled by this value, so it is set before ResetLineHeight selects the font
    // and reads its heights.
    canvas->GetFont()->SetPixelsPerInch(FYDPI);
    ResetLineHeight();
}

void TBaseReport::DonePrinting() {
    FTabStack.clear();
    FFontStack.clear();
    FPosStack.clear();
}

void TBaseReport::PageSetup() {
    UpdateStatus();
    // An unselected page is still laid out and counted; marking it invalid is what
    // GetOutputInvalid reports.
    FPageInvalid = !PageSelected(FCurrentPage) || FAborted;
    FOriginX = FOriginY = 0;
    ResetTabs();
    // The bottom and right lines depend on the page size, which an orientation change may have
    // altered. The left and top lines do not, so they are used as they stand.
    SetMarginBottom(FMarginBottom);
    SetMarginRight(FMarginRight);
    // Drops section changes made on the previous page, such as those from SetTopOfPage. Home has
    // to come after this because it places the cursor from the section top.
    FSectionLeft = FMarginLeftLine;
    FSectionRight = FMarginRightLine;
    FSectionTop = FMarginTopLine;
    FSectionBottom = FMarginBottomLine;
    if (FColumns <= 1) FColumnPitch = FSectionRight - FSectionLeft;
    Home();
}

void TBaseReport::NewPage() {
    // Applied before PageSetup so that the margins are worked out from the new page size.
    ApplyOrientation();
    CheckPrinting();
    ++FCurrentPage;
    PageSetup();
}

void TBaseReport::AbortPage() {
    CheckPrinting();
    // The number is given back once, so a repeated call has no effect and the next page reuses it.
    // A page already invalid because it was not selected keeps its number.
    if (!FPageInvalid) {
        FPageInvalid = true;
        --FCurrentPage;
    }
}

void TBaseReport::RunPageStartHooks() {
    // Runs over a copy, so a hook may add others without disturbing the loop; those join in at the
    // next run of the hooks.
    const std::vector<TReportHook> hooks = FPageStartHooks;
    for (const TReportHook& hook : hooks) hook(this);
}

void TBaseReport::RunPageEndHooks() {
    const std::vector<TReportHook> hooks = FPageEndHooks;
    for (const TReportHook& hook : hooks) hook(this);
}

// Runs the whole report. FOnPrint takes precedence over FOnPrintPage; with the latter, each true
// result asks for another page. Start lies outside the try block, so if it throws, Finish is not
// called.
void TBaseReport::Execute() {
    ApplyOrientation();
    Start();
    try {
        if (FOnPrint || !FOnPrintPage) {
            PrintEvent();
        } else {
            while (PrintPageEvent() && !FAborted) NewPage();
        }
    } catch (const EAbort&) {
        // An aborted run still ends its document.
    } catch (...) {
        // Aborting first marks the output invalid before the document is closed. Errors from this
        // cleanup are swallowed so that the caller receives the original exception.
        try {
            Abort();
            Finish();
        } catch (...) {
        }
        throw;
    }
    Finish();
}

int32_t TBaseReport::PenPixels(int32_t width) const {
    if (width >= 0) return width;
    double inches;
    // Negative widths are physical sizes. Down to -10000 they are hundredths of an inch, so -25 is
    // 0.25 inch; below that they are ten-thousandths counted from -10000, so -10100 is 0.01 inch,
    // or 3 pixels at 300 dots per inch and full scale.
    if (width >= -10000) {
        inches = -width / 100.0;
    } else {
        inches = -(width + 10000) / 10000.0;
    }
    int32_t px = int32_t(std::nearbyint(inches * FXDPI * FScaleX * FZoom / 10000));
    // A very thin line is raised to one pixel so that it does not come out with zero width.
    return px == 0 ? 1 : px;
}

void TBaseReport::SetPen(TColor color, TPenStyle style, int32_t width, TPenMode mode) {
    TPen* pen = GetCanvas()->GetPen();
    pen->SetColor(color);
    pen->SetMode(mode);
    pen->SetStyle(style);
    pen->SetWidth(PenPixels(width));
}

void TBaseReport::SetBrush(TColor color, TBrushStyle style, TBitmap* bitmap) {
    TBrush* brush = GetCanvas()->GetBrush();
    brush->SetColor(color);
    brush->SetStyle(style);
    if (bitmap) brush->SetBitmap(bitmap);
}

void TBaseReport::AssignTo(TPersistent* dest) {
    auto* other = dynamic_cast<TBaseReport*>(dest);
    if (!other) {
        TVPBaseComponent::AssignTo(dest);
        return;
    }
    other->FFirstPage = FFirstPage;
    other->FLastPage = FLastPage;
    other->FSelection = FSelection;
    other->FStatusLabel = FStatusLabel;
    other->FStatusFormat = FStatusFormat;
    other->FStatusText.Assign(&FStatusText);
    other->FLineHeightMethod = FLineHeightMethod;
    other->FLineHeight = FLineHeight;
    other->FLinesPerInch = FLinesPerInch;
    // Units are copied before the margins because the margin setters convert with the target's own
    // units. They also use the target's page size, so its right and bottom lines can differ from
    // the source's.
    other->FUnits = FUnits;
    other->FUnitsFactor = FUnitsFactor;
    other->SetMarginLeft(FMarginLeft);
    other->SetMarginRight(FMarginRight);
    other->SetMarginTop(FMarginTop);
    other->SetMarginBottom(FMarginBottom);
    other->FTabShade = FTabShade;
    other->FTabColor = FTabColor;
    other->FBoxLineColor = FBoxLineColor;
    other->FTitle = FTitle;
    other->FTextBKMode = FTextBKMode;
    other->FCopies = FCopies;
    // Just the request is copied; the target takes it up the next time it applies its orientation.
    other->FRequestedOrientation = FRequestedOrientation;
    other->FScaleX = FScaleX;
    other->FScaleY = FScaleY;
    other->FMacroStrings.Assign(&FMacroStrings);
    other->FOnPrint = FOnPrint;
    other->FOnPrintPage = FOnPrintPage;
    other->FOnBeforePrint = FOnBeforePrint;
    other->FOnAfterPrint = FOnAfterPrint;
    other->FOnNewPage = FOnNewPage;
    other->FOnNewColumn = FOnNewColumn;
    other->FOnPrintHeader = FOnPrintHeader;
    other->FOnPrintFooter = FOnPrintFooter;
}
