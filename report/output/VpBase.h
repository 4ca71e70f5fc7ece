// TBaseReport: the device-independent drawing and text interface of the report engine. It keeps
// the page model (page size, unprintable margins, margins, sections, columns, lines), the cursor,
// the units, the current font, pen and brush, the tab lists and the save stacks, fires the report
// events and converts positions to device pixels. Output primitives are abstract; the page
// recorder (VpFiler.h) implements them.
//
// All positions are held in inches from the physical page's left and top edges; the getters and
// setters speak user units (inches * UnitsFactor). YPos is the text baseline.
// The state and page model live in VpBase.cpp, the text side (text output, tabs, fonts, macros,
// line buffer) in VpBaseText.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "report/output/VpDefine.h"

// Forward declarations are enough because this header uses these types just through pointers and
// references. A source file that calls their members has to include the full definitions itself.
class TVPBaseDevice;
class TBaseMemoBuf;
struct TPrintSettings;
class TBaseReport;

using TPrintPageEvent = std::function<bool(TObject* Sender, int32_t& PageNum)>;
// A page-start or page-end hook.
using TReportHook = std::function<void(TBaseReport* report)>;
// Receives the status caption at every new page (the status label of the window system).
using TStatusLabelProc = std::function<void(const AnsiString& caption)>;

// A tab list: its stops in order.
using TTabList = std::vector<TTab>;

constexpr int32_t kTabDefault = -32768;

// Abstract: a concrete report must supply Start, Finish, the Inch text calls and the drawing
// primitives. The state is protected rather than private, so derived recorders can read and change
// it directly and must keep its units, mostly inches, intact.
class TBaseReport : public TVPBaseComponent {
    KELBOR_CLASS(TBaseReport, TVPBaseComponent)
public:
    // Marked explicit so that a bare component pointer is not silently converted into a report.
    explicit TBaseReport(TComponent* AOwner);
    ~TBaseReport() override;

    // ---- events (slot order) ----
    virtual void PrintEvent();
    virtual bool PrintPageEvent();
    virtual void BeforePrintEvent();
    virtual void AfterPrintEvent();
    virtual void NewPageEvent();
    virtual void NewColumnEvent();
    virtual void PrintHeaderEvent();
    virtual void PrintFooterEvent();
    virtual void EndOfSectionEvent();
    // The current font changed (every font setter ends here).
    virtual void FontChanged();
    // 0 in the base; 1 preview window, 2 VPS recording.
    virtual uint8_t GetDestination() { return 0; }
    // Text at the current baseline; X and Width in inches.
    virtual void PrintCenterInch(const AnsiString& text, double x) = 0;
    // The position is in inches, unlike most public calls, so a caller holding user units converts
    // with XU2I first. With a units factor of 2.54, 5.08 becomes 2.0 inches; passing 5.08
    // unconverted would print far to the right.
    virtual void PrintLeftInch(const AnsiString& text, double x) = 0;
    virtual void PrintRightInch(const AnsiString& text, double x) = 0;
    virtual void PrintBlockInch(const AnsiString& text, double x, double width) = 0;
    // The device's canvas; "Error!  Canvas not yet active." without one.
    virtual TCanvas* GetCanvas();
    // The base does no more than store the value, and there is no public getter. It is virtual so
    // that a derived report can react to the change.
    virtual void SetOutputOption(uint8_t value) { FOutputOption = value; }
    virtual void SetBKColor(TColor color);
    TColor GetBKColor();
    // Stores the percentage and nothing else. Positions already held in inches are not rewritten,
    // and 100, the initial value, stands for full size.
    virtual void SetScaleX(double percent) { FScaleX = percent; }
    virtual void SetScaleY(double percent) { FScaleY = percent; }
    virtual void SetTextBKMode(TBKMode mode) { FTextBKMode = mode; }
    virtual void SetOrientation(TOrientation value);
    virtual void TabRectangle(double x1, double y1, double x2, double y2) = 0;
    void GetTextExtent(const AnsiString& text, TSize& size);

    // Drawing primitives: doubles in user units; TRect and TPoint arguments in device pixels.
    virtual void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) = 0;
    virtual void FloodFill(double x, double y, TColor color, TFillStyle style) = 0;
    // The rectangle is in whole device pixels. At 300 dots per inch and full size, one inch is 300
    // pixels wide, so numbers meant for Rectangle or Ellipse cannot be reused here without XU2D
    // and YU2D.
    virtual void FrameRect(const TRect& r) = 0;
    virtual void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) = 0;
    virtual void FillRect(const TRect& r) = 0;
    virtual void DrawFocusRect(const TRect& r) = 0;
    virtual void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) = 0;
    virtual void Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) = 0;
    virtual void Draw(double x, double y, TGraphic* graphic) = 0;
    virtual void Ellipse(double x1, double y1, double x2, double y2) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void MoveTo(double x, double y) = 0;
    virtual void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) = 0;
    virtual void Polygon(const std::vector<TPoint>& points) = 0;
    virtual void Polyline(const std::vector<TPoint>& points) = 0;
    virtual void PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap* bitmap) = 0;
    virtual void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap* bitmap) = 0;
    // The image data runs from the stream's position to its end.
    virtual void PrintImageRect(double x1, double y1, double x2, double y2, TStream& image,
                                const AnsiString& imageType) = 0;
    virtual void Rectangle(double x1, double y1, double x2, double y2) = 0;
    virtual void RoundRect(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    virtual void StretchDraw(const TRect& r, TGraphic* graphic) = 0;
    virtual void TextRect(const TRect& r, double x, double y, const AnsiString& text) = 0;
    virtual void WriteDeviceString(const AnsiString& text) = 0;
    // count 0: from the stream's position to its end.
    virtual void WriteDeviceStream(TStream& stream, int32_t count) = 0;

    virtual void AllowPreviewOnly();
    virtual void AllowPrinterOnly();
    virtual void AllowAll();
    // This and the next two calls do nothing in the base, so report code may call them whatever
    // the output is. The casts to void just silence the unused-parameter warning.
    virtual void UnregisterGraphic(int index) { (void)index; }
    virtual void RegisterGraphic(int index) { (void)index; }
    virtual void ReuseGraphic(int index) { (void)index; }
    // Start and Finish differ per recorder and have no base body. What the recorders share in
    // setting up a run sits in InitPrinting.
    virtual void Start() = 0;
    virtual void Finish() = 0;
    virtual void Execute();
    virtual void NewPage();
    // An empty hook rather than a pure virtual, so a derived class overrides it just when it has
    // work to do at the end of a line.
    virtual void LineEnd() {}
    virtual void AbortPage();
    virtual int SelectDeviceItem(const AnsiString& name);
    virtual void ResetLineHeight();
    virtual void Tab(int32_t leftWidth, int32_t rightWidth, int32_t topWidth, int32_t bottomWidth, int32_t shade);
    // Width of a text in user units.
    virtual double TextWidth(const AnsiString& text);
    virtual void PrintMemo(TBaseMemoBuf& memoBuf, int lines, bool drawTabs);
    virtual void PrintTab(const AnsiString& text);
    virtual AnsiString PIVar(const AnsiString& name);
    virtual void SetPIVar(const AnsiString& name, const AnsiString& value);
    // The base returns the text unchanged. An override can substitute something else, so a caller
    // must use the returned string and not assume it equals the argument.
    virtual AnsiString ProcessText(const AnsiString& text) { return text; }
    virtual void SetBrush(TColor color, TBrushStyle style, TBitmap* bitmap);
    virtual void SetFont(const AnsiString& name, double size);
    virtual void SetPen(TColor color, TPenStyle style, int32_t width, TPenMode mode);

    // ---- run state ----
    bool GetPrinting() const { return FPrinting; }
    bool GetAborted() const { return FAborted; }
    // Stops the run: the current page and everything after it is unwanted.
    void Abort();
    int32_t GetCurrentPage() const { return FCurrentPage; }
    int32_t GetPageNumOffset() const { return FPageNumOffset; }
    void SetPageNumOffset(int32_t value) { FPageNumOffset = value; }
    // The page number shifted by the offset: physical page 5 with an offset of -2 gives 3. The
    // offset affects this result and leaves FCurrentPage alone, so counting pages stays
    // independent of numbering.
    int32_t GetRelativePage() const { return FCurrentPage + FPageNumOffset; }
    int32_t GetCurrentPass() const { return FCurrentPass; }
    void SetCurrentPass(int32_t value) { FCurrentPass = value; }
    int32_t GetTotalPasses() const { return FTotalPasses; }
    void SetTotalPasses(int32_t value) { FTotalPasses = value; }
    int32_t GetTotalPages() const { return FTotalPages; }
    void SetTotalPages(int32_t value) { FTotalPages = value; }
    TDateTime GetReportDateTime() const { return FReportDateTime; }
    void SetReportDateTime(TDateTime value) { FReportDateTime = value; }
    uint8_t GetAllowedDestinations() const { return FAllowedDest; }
    bool GetNoMessagePump() const { return FNoMessagePump; }
    void SetNoMessagePump(bool value) { FNoMessagePump = value; }
    // Set by a report run before it prints its pages.
    bool GetReportRun() const { return FReportRun; }
    void SetReportRun(bool value) { FReportRun = value; }
    // The width of the text field being printed (user units), set by text controls.
    double GetTextFieldWidth() const { return FTextFieldWidth; }
    // Held exactly as passed, not converted to inches like the cursor. The number therefore makes
    // sense just with the units factor that was in force when it was set.
    void SetTextFieldWidth(double value) { FTextFieldWidth = value; }

    // ---- page range and status ----
    int32_t GetFirstPage() const { return FFirstPage; }
    void SetFirstPage(int32_t value) { FFirstPage = value; }
    int32_t GetLastPage() const { return FLastPage; }
    void SetLastPage(int32_t value) { FLastPage = value; }
    const AnsiString& GetSelection() const { return FSelection; }
    void SetSelection(const AnsiString& value) { FSelection = value; }
    // Whether page p is wanted by FirstPage/LastPage or Selection.
    bool PageSelected(int32_t page) const;
    // The callable is moved into the report, replacing the previous one. Anything it captured by
    // reference must stay alive for as long as the report can call it.
    void SetStatusLabel(TStatusLabelProc label) { FStatusLabel = std::move(label); }
    const TStatusLabelProc& GetStatusLabel() const { return FStatusLabel; }
    const AnsiString& GetStatusFormat() const { return FStatusFormat; }
    void SetStatusFormat(const AnsiString& value) { FStatusFormat = value; }
    // Points to a member, so the caller must not delete it or keep it longer than the report.
    // Edits made through the pointer change the report's own list directly.
    TStringList* GetStatusText() { return &FStatusText; }
    // The status caption for the current page.
    AnsiString StatusCaption();

    // ---- units and device ----
    TPrintUnits GetUnits() const { return FUnits; }
    void SetUnits(TPrintUnits value);
    double GetUnitsFactor() const { return FUnitsFactor; }
    // The factor is the number of user units in one inch: 1.0 for inches, 2.54 for centimetres. It
    // must not be zero, because XU2I and YU2I divide by it.
    void SetUnitsFactor(double value);
    int32_t GetXDPI() const { return FXDPI; }
    int32_t GetYDPI() const { return FYDPI; }
    double GetScaleX() const { return FScaleX; }
    double GetScaleY() const { return FScaleY; }
    double GetZoom() const { return FZoom; }
    // A percentage, starting at 100. Nothing is recalculated here; the stored inch positions keep
    // their values.
    void SetZoom(double value) { FZoom = value; }
    void SetDeviceOffset(int32_t x, int32_t y) {
        FOffsetX = x;
        FOffsetY = y;
    }
    TBKMode GetTextBKMode() const { return FTextBKMode; }
    // The report's own device (not owned); null = the global printer device.
    void SetDevice(TVPBaseDevice* device);
    // Returns just what SetDevice stored, which is null while the report relies on the global
    // device. Code that needs the device actually in use calls Device() instead.
    TVPBaseDevice* GetOwnDevice() const { return FDevice; }
    TVPBaseDevice* Device() const;
    // Whether the device in use has a printer.
    bool HasPrinters() const;
    int32_t GetPrinterIndex() const;
    void SetPrinterIndex(int32_t index);
    int32_t GetCopies() const { return FCopies; }
    void SetCopies(int32_t value);
    // Reports FOrientation, not FRequestedOrientation, so it can differ from a request that has
    // not been applied.
    TOrientation GetOrientation() const { return FOrientation; }
    // Paper id and size in user units.
    bool SetPaperSize(int32_t paperId, double width, double height);
    const AnsiString& GetOutputName() const { return FOutputName; }
    void SetOutputName(const AnsiString& value);
    AnsiString GetDeviceName();
    AnsiString GetDriverName();
    AnsiString GetPort();
    bool SelectPrinter(const AnsiString& name);
    // The selected printer's settings record; null without a printer.
    TPrintSettings* GetDevMode() const;
    int GetDuplex() const;
    void SetDuplex(int value);
    bool GetCollate() const;
    void SetCollate(bool value);
    double GetNoPrinterPageWidth() const { return FNoPrinterPageWidth; }
    // Stored as passed, without the XU2I conversion that SetOriginX makes. The initial page is 8.5
    // by 11.0.
    void SetNoPrinterPageWidth(double value) { FNoPrinterPageWidth = value; }
    double GetNoPrinterPageHeight() const { return FNoPrinterPageHeight; }
    void SetNoPrinterPageHeight(double value) { FNoPrinterPageHeight = value; }
    const AnsiString& GetTitle() const { return FTitle; }
    void SetTitle(const AnsiString& value) { FTitle = value; }

    // ---- conversions ----
    double XU2I(double v) const { return v / FUnitsFactor; }
    // Both axes share one factor, so a user unit has the same length in each direction. With a
    // factor of 25.4, 50.8 becomes 2.0 inches. The X and Y pairs exist so that calling code shows
    // which axis it means.
    double YU2I(double v) const { return v / FUnitsFactor; }
    double XI2U(double v) const { return v * FUnitsFactor; }
    double YI2U(double v) const { return v * FUnitsFactor; }
    // The result is a whole number of pixels, so a position sent through here and back through
    // XD2I may not return exactly. Do layout arithmetic in inches and convert last.
    int32_t XI2D(double x) const;
    int32_t YI2D(double y) const;
    double XD2I(int32_t d) const;
    double YD2I(int32_t d) const;
    // Goes from user units to inches and then to pixels, applying the units factor once. A value
    // already in inches belongs in XI2D; with a factor of 2.54, passing 1.0 inch here would be
    // treated as about 0.39 inch.
    int32_t XU2D(double x) const { return XI2D(XU2I(x)); }
    int32_t YU2D(double y) const { return YI2D(YU2I(y)); }
    // The reverse path: pixels to inches first, then inches to user units.
    double XD2U(int32_t d) const { return XI2U(XD2I(d)); }
    double YD2U(int32_t d) const { return YI2U(YD2I(d)); }
    TRect CreateRect(double x1, double y1, double x2, double y2) const;

    // ---- page model ----
    double GetOriginX() const { return XI2U(FOriginX); }
    // Stored in inches so the origin keeps its physical place when the units change. Set as 2.54
    // with a factor of 2.54, it is held as 1.0 and reads back as 1.0 once the factor is 1.0.
    void SetOriginX(double v) { FOriginX = XU2I(v); }
    double GetOriginY() const { return YI2U(FOriginY); }
    void SetOriginY(double v) { FOriginY = YU2I(v); }
    // Converts units and nothing more: the origin is neither added nor subtracted here.
    double GetXPos() const { return XI2U(FXPos); }
    void SetXPos(double v) { FXPos = XU2I(v); }
    double GetYPos() const { return YI2U(FYPos); }
    void SetYPos(double v);
    void GotoXY(double x, double y);
    // Computed from the inch position at every call, so no pixel copy of the cursor exists that
    // could fall out of step with it.
    int32_t GetCursorXPos() const { return XI2D(FXPos); }
    int32_t GetCursorYPos() const { return YI2D(FYPos); }
    double GetPageWidth();
    double GetPageHeight();
    double GetLeftWaste() const { return XI2U(FLeftWaste); }
    double GetRightWaste() const { return XI2U(FRightWaste); }
    double GetTopWaste() const { return YI2U(FTopWaste); }
    double GetBottomWaste() const { return YI2U(FBottomWaste); }
    // Returned without XI2U, unlike the waste and section getters, because the margin fields are
    // held as user units. Convert before combining FMarginLeft with an inch field such as
    // FSectionLeft.
    double GetMarginLeft() const { return FMarginLeft; }
    void SetMarginLeft(double v);
    double GetMarginRight() const { return FMarginRight; }
    void SetMarginRight(double v);
    double GetMarginTop() const { return FMarginTop; }
    void SetMarginTop(double v);
    double GetMarginBottom() const { return FMarginBottom; }
    void SetMarginBottom(double v);
    double GetSectionLeft() const { return XI2U(FSectionLeft); }
    void SetSectionLeft(double v);
    double GetSectionRight() const { return XI2U(FSectionRight); }
    void SetSectionRight(double v);
    double GetSectionTop() const { return YI2U(FSectionTop); }
    void SetSectionTop(double v);
    double GetSectionBottom() const { return YI2U(FSectionBottom); }
    void SetSectionBottom(double v);
    void SetColumns(int32_t count, double between);
    void SetColumnWidth(double width, double between);
    void ClearColumns();
    int32_t GetColumns() const { return FColumns; }
    int32_t GetColumnNum() const { return FColumnNum; }
    void SetColumnNum(int32_t n);
    // With the section's left edge at 1.0 inch and a pitch of 3.5, column 2 starts at 1.0 + 1 *
    // 3.5 = 4.5 inches; XI2U then turns that into user units.
    double GetColumnStart() const { return XI2U(ColumnStartInch()); }
    // The pitch covers the column and the gap after it, so the gap has to come off. With a pitch
    // of 3.5 and a gap of 0.5, column 2 starting at 4.5 ends at 7.5, and column 3 begins at 8.0.
    double GetColumnEnd() const { return XI2U(ColumnStartInch() + FColumnPitch - FColumnGap); }
    // Independent of the current column: a pitch of 3.5 less a gap of 0.5 gives 3.0 inches for any
    // column number.
    double GetColumnWidth() const { return XI2U(FColumnPitch - FColumnGap); }
    // The column pitch in inches.
    double ColumnPitchInch() const { return FColumnPitch; }
    int32_t GetLineNum() const { return FLineNum; }
    void SetLineNum(int32_t n);
    void Home();
    void CR();
    void LF();
    // Simply another name for NewLine. It does not call CR and LF in turn, so overriding or
    // changing those two does not by itself alter this call.
    void CRLF() { NewLine(); }
    void NewLine();
    void SoftLine();
    void NewColumn();
    void GotoHeader();
    void GotoFooter();
    void SetTopOfPage();
    int LinesLeft();
    int ColumnLinesLeft();
    bool GetOutputInvalid();
    TLineHeightMethod GetLineHeightMethod() const { return FLineHeightMethod; }
    // Records the method but does not touch FLineHeight, which keeps its old value until something
    // recalculates it.
    void SetLineHeightMethod(TLineHeightMethod value) { FLineHeightMethod = value; }
    int32_t GetLinesPerInch() const { return FLinesPerInch; }
    void SetLinesPerInch(int32_t value);
    double GetLineHeight() const { return YI2U(FLineHeight); }
    void SetLineHeight(double value);
    double GetAscentHeight() const { return YI2U(FAscentHeight); }
    double GetDescentHeight() const { return YI2U(FDescentHeight); }
    // Keeps the line's top where it is while the baseline follows the current font.
    void AdjustLine();

    // ---- saved positions ----
    bool SavePos(int n);
    bool RestorePos(int n);
    bool PushPos();
    bool PopPos();

    // ---- text (VpBaseText.cpp) ----
    void PrintJustify(const AnsiString& text, double pos, uint8_t justify, double margin, double width);
    void Print(const AnsiString& text);
    void PrintLn(const AnsiString& text);
    void PrintLeft(const AnsiString& text, double x);
    void PrintCenter(const AnsiString& text, double x);
    void PrintRight(const AnsiString& text, double x);
    void PrintBlock(const AnsiString& text, double x, double width);
    void PrintXY(double x, double y, const AnsiString& text);
    void PrintHeader(const AnsiString& text, uint8_t justify);
    void PrintFooter(const AnsiString& text, uint8_t justify);
    void PrintCharJustify(const AnsiString& text, char ch, double x);
    AnsiString TruncateText(const AnsiString& text, double width);
    AnsiString Macro(int id);
    AnsiString GetMacroText(int id);
    // The list stays owned by the report, and changes through the pointer act on it directly.
    TStringList* GetMacroStrings() { return &FMacroStrings; }

    // ---- tabs ----
    void SetTab(double pos, uint8_t justify, double width, double margin, uint8_t lines, uint8_t shade);
    void ClearTabs();
    void ClearAllTabs();
    void ResetTabs();
    bool SaveTabs(int n);
    bool RestoreTabs(int n);
    bool PushTabs();
    bool PopTabs();
    double TabStart(int n) const;
    double TabEnd(int n) const;
    double TabWidth(int n) const;
    void FinishTabBox(int32_t width);
    // Null means that no tab list exists, which is different from a list with no stops. Otherwise
    // the pointer leads into the report's own optional, so fetch it again after any call that may
    // change, clear or restore the tabs.
    const TTabList* GetTabList() const { return FTabList ? &*FTabList : nullptr; }
    uint8_t GetTabJustify() const { return FTabJustify; }
    void SetTabJustify(uint8_t value) { FTabJustify = value; }
    uint8_t GetParaJustify() const { return FParaJustify; }
    void SetParaJustify(uint8_t value) { FParaJustify = value; }
    double GetFixedTabWidth() const { return FFixedTabWidth; }
    void SetFixedTabWidth(double value) { FFixedTabWidth = value; }
    int32_t GetTabShade() const { return FTabShade; }
    void SetTabShade(int32_t value);
    TColor GetTabColor() const { return FTabColor; }
    void SetTabColor(TColor value) { FTabColor = value; }
    TColor GetBoxLineColor() const { return FBoxLineColor; }
    void SetBoxLineColor(TColor value) { FBoxLineColor = value; }

    // ---- fonts ----
    const TSaveFont& GetBaseFont() const { return FFont; }
    // Font setters end in FontChanged, so setting name, size and bold one after another announces
    // three changes. To switch several attributes together, fill a TSaveFont and use ApplyFont.
    void SetFontName(const AnsiString& value);
    void SetFontColor(TColor value);
    void SetFontPitch(int32_t value);
    void SetFontCharset(int32_t value);
    // Size is in points and does not depend on the report's units, whereas the height of the next
    // setter is a length in user units.
    void SetFontSize(double points);
    void SetFontHeight(double height);
    void SetBold(bool value);
    void SetUnderline(bool value);
    void SetItalic(bool value);
    void SetStrikeout(bool value);
    void SetSuperscript(bool value);
    void SetSubscript(bool value);
    void SetFontRotation(int32_t value);
    void SetFontAlign(uint8_t value);
    void SetFontWidth(double value);
    const AnsiString& GetFontName() const { return FFont.Name; }
    TColor GetFontColor() const { return FFont.Color; }
    int32_t GetFontPitch() const { return FFont.Pitch; }
    int32_t GetFontCharset() const { return FFont.Charset; }
    double GetFontSize() const { return FFont.Size; }
    // Height is kept in inches and converted on the way out, while GetFontSize returns points
    // unchanged. A height of 0.5 inch reads as 1.27 with a factor of 2.54.
    double GetFontHeight() const { return YI2U(FFont.Height); }
    double GetFontWidth() const { return XI2U(FFont.Width); }
    bool GetBold() const { return FFont.Bold; }
    bool GetUnderline() const { return FFont.Underline; }
    bool GetItalic() const { return FFont.Italic; }
    bool GetStrikeout() const { return FFont.Strikeout; }
    bool GetSubscript() const { return FFont.Subscript; }
    bool GetSuperscript() const { return FFont.Superscript; }
    int32_t GetFontRotation() const { return FFont.Rotation; }
    uint8_t GetFontAlign() const { return FFont.Align; }
    void AssignFont(const TFont& font);
    bool PushFont();
    bool PopFont();
    bool SaveFont(int n);
    bool RestoreFont(int n);
    // Applies a whole saved font in one change.
    void ApplyFont(const TSaveFont& font);
    // Selects the current font into the device canvas and updates its metrics.
    void SelectFont();
    // Y grows down the page, so the ascent is subtracted to go up from the baseline. With the
    // baseline at 2.0 inches and an ascent of 0.12, the top is at 1.88.
    double GetFontTop() const { return YI2U(FYPos - FAscentHeight); }
    double GetFontBaseline() const { return YI2U(FYPos); }
    double GetFontBottom() const { return YI2U(FYPos + FDescentHeight); }
    // The line is measured upward from the bottom of the font. With the baseline at 2.0, a descent
    // of 0.04 and a line height of 0.2, the top is 2.04 - 0.2 = 1.84, so any height beyond the
    // font's own lies above the text.
    double GetLineTop() const { return YI2U(FYPos + FDescentHeight - FLineHeight); }
    // Half the line height above the line's bottom: with the same figures, 2.04 - 0.1 = 1.94. This
    // is the middle of the line, not of the letters.
    double GetLineMiddle() const { return YI2U(FYPos + FDescentHeight - FLineHeight / 2); }
    // A line ends where its font ends; no spacing is kept below the descent. FYPos +
    // FDescentHeight is thus the shared reference for the line getters.
    double GetLineBottom() const { return GetFontBottom(); }
    void SetFontTop(double v);
    void SetFontBaseline(double v);
    void SetFontBottom(double v);
    void SetLineTop(double v);
    void SetLineMiddle(double v);
    void SetLineBottom(double v);

    // ---- flags ----
    bool GetTransparentBitmaps() const { return FTransparentBitmaps; }
    // The setters in this group just store their flag. Changing one does not redo output that has
    // already been produced.
    void SetTransparentBitmaps(bool value) { FTransparentBitmaps = value; }
    bool GetNoBufferLine() const { return FNoBufferLine; }
    void SetNoBufferLine(bool value) { FNoBufferLine = value; }
    bool GetIgnoreVPTF() const { return FIgnoreVPTF; }
    void SetIgnoreVPTF(bool value) { FIgnoreVPTF = value; }
    bool GetNoNTColorFix() const { return FNoNTColorFix; }
    void SetNoNTColorFix(bool value) { FNoNTColorFix = value; }
    bool GetUseDrawText() const { return FUseDrawText; }
    void SetUseDrawText(bool value) { FUseDrawText = value; }
    bool GetPageInvalid() const { return FPageInvalid; }
    TAccuracyMethod GetAccuracyMethod() const { return FAccuracyMethod; }
    void SetAccuracyMethod(TAccuracyMethod value) { FAccuracyMethod = value; }

    // ---- hooks and events ----
    // New hooks run first.
    void AddPageStartHook(TReportHook hook) { FPageStartHooks.insert(FPageStartHooks.begin(), std::move(hook)); }
    // Inserting at the front puts the latest hook first: adding A and then B leaves B, A. No
    // public call removes a hook, so whatever it captured by reference must remain alive while the
    // report can run it.
    void AddPageEndHook(TReportHook hook) { FPageEndHooks.insert(FPageEndHooks.begin(), std::move(hook)); }
    // A reference to the stored handler, not a copy. To chain handlers, copy this one before
    // calling the setter, since the reference would afterwards show the new handler.
    const TNotifyEvent& GetOnPrint() const { return FOnPrint; }
    const TNotifyEvent& GetOnBeforePrint() const { return FOnBeforePrint; }
    const TNotifyEvent& GetOnAfterPrint() const { return FOnAfterPrint; }
    // An event holds one handler, and setting it replaces the previous one. Use the page hooks
    // when several independent listeners must run.
    void SetOnPrint(TNotifyEvent e) { FOnPrint = std::move(e); }
    void SetOnPrintPage(TPrintPageEvent e) { FOnPrintPage = std::move(e); }
    void SetOnBeforePrint(TNotifyEvent e) { FOnBeforePrint = std::move(e); }
    void SetOnAfterPrint(TNotifyEvent e) { FOnAfterPrint = std::move(e); }
    void SetOnNewPage(TNotifyEvent e) { FOnNewPage = std::move(e); }
    void SetOnNewColumn(TNotifyEvent e) { FOnNewColumn = std::move(e); }
    void SetOnPrintHeader(TNotifyEvent e) { FOnPrintHeader = std::move(e); }
    void SetOnPrintFooter(TNotifyEvent e) { FOnPrintFooter = std::move(e); }
    void SetOnEndOfSection(TNotifyEvent e) { FOnEndOfSection = std::move(e); }

    // Copies the settings and events of 8 report to another report.
    void AssignTo(TPersistent* dest) override;

    // Raises "not printing" outside a run; stops an aborted run silently.
    void CheckPrinting();
    // Raises "already printing" during a run.
    void CheckNotPrinting();

protected:
    // Run set-up shared by the recorders: printing state, fonts, line height, sections.
    void InitPrinting();
    void DonePrinting();
    // Page set-up of NewPage (after CurrentPage grew): wanted test, origin, tabs, margins, Home.
    void PageSetup();
    void RunPageStartHooks();
    void RunPageEndHooks();
    void ApplyOrientation();
    void ReadPageMetrics();
    void UpdateStatus();
    // Column numbers start at 1, so the first column adds nothing and begins at the section's left
    // edge. FColumnPitch must include the gap, or later columns would overlap the space between
    // them.
    double ColumnStartInch() const { return FSectionLeft + (FColumnNum - 1) * FColumnPitch; }
    double PageWidthInch();
    double PageHeightInch();
    // Pen width in pixels for SetPen's width argument.
    int32_t PenPixels(int32_t width) const;
    // Offers a horizontal or vertical segment (inches) to the line buffer; false when not taken.
    bool BufferLine(double x1, double y1, double x2, double y2);
    void FlushLineBuffers();
    // The result is in inches, whereas the public TextWidth answers in user units; do not mix the
    // two in one calculation.
    double PlainWidthInch(const AnsiString& text);

    bool FPrinting = false;
    bool FAborted = false;
    bool FPageInvalid = false;
    // Zero until the first page begins, because NewPage raises the count before the page is set
    // up.
    int32_t FCurrentPage = 0;
    int32_t FPageNumOffset = 0;
    int32_t FCurrentPass = 1;
    int32_t FTotalPasses = 1;
    // A high initial figure, not a count of real pages. Code that prints a total must have it set
    // through SetTotalPages first.
    int32_t FTotalPages = 9999;
    TDateTime FReportDateTime = 0;
    uint8_t FAllowedDest = 0x1F;
    bool FNoMessagePump = false;
    bool FReportRun = false;
    double FTextFieldWidth = 0;
    // Together with FLastPage this starts as the range 1 to 9999.
    int32_t FFirstPage = 1;
    int32_t FLastPage = 9999;
    AnsiString FSelection;
    TStatusLabelProc FStatusLabel;
    AnsiString FStatusFormat;
    TStringList FStatusText;
    TPrintUnits FUnits = unInch;
    double FUnitsFactor = 1.0;
    // Initial resolution for both axes, so the fields hold a usable non-zero value before any
    // other resolution is put in place.
    int32_t FXDPI = 300;
    int32_t FYDPI = 300;
    double FLeftWaste = 0, FRightWaste = 0, FTopWaste = 0, FBottomWaste = 0;
    // Whole device pixels, unlike the origin below, which is in inches.
    int32_t FOffsetX = 0, FOffsetY = 0;
    double FScaleX = 100, FScaleY = 100, FZoom = 100;
    double FOriginX = 0, FOriginY = 0;
    AnsiString FOutputName;
    int32_t FCopies = 1;
    TOrientation FOrientation = poPortrait;
    // Kept apart from FOrientation so that a requested orientation can be remembered without
    // changing the one GetOrientation reports.
    TOrientation FRequestedOrientation = poPortrait;
    double FNoPrinterPageWidth = 8.5;
    double FNoPrinterPageHeight = 11.0;
    // A plain pointer that the report does not own: whoever passed the device must keep it alive
    // until the report is finished with it or given another.
    TVPBaseDevice* FDevice = nullptr;
    uint8_t FOutputOption = 0;
    // Margin distances as the public getters return them, in user units; the section edges two
    // lines down are in inches.
    double FMarginLeft = 0, FMarginRight = 0, FMarginTop = 0, FMarginBottom = 0;
    double FMarginLeftLine = 0, FMarginRightLine = 0, FMarginTopLine = 0, FMarginBottomLine = 0;
    double FSectionLeft = 0, FSectionRight = 0, FSectionTop = 0, FSectionBottom = 0;
    int32_t FColumns = 1;
    int32_t FColumnNum = 1;
    // Pitch and gap are in inches. While both are zero, a column has no width and its end equals
    // its start, so they need real values before text is laid out in columns.
    double FColumnPitch = 0;
    double FColumnGap = 0;
    int32_t FLineNum = 1;
    TLineHeightMethod FLineHeightMethod = lhmFont;
    int32_t FLinesPerInch = 6;
    // One sixth of an inch, in agreement with the initial six lines per inch; change both defaults
    // together.
    double FLineHeight = 1.0 / 6.0;
    // Ascent and descent start as equal halves of 10/72 inch, which is ten points. That gives the
    // font and line edge getters sensible figures before SelectFont supplies measured ones.
    double FAscentHeight = 10.0 / 144.0;
    double FDescentHeight = 10.0 / 144.0;
    double FXPos = 0, FYPos = 0;
    double FFixedTabWidth = 0.5;
    int32_t FTabShade = 0;
    TColor FTabColor = clBlack;
    TColor FBoxLineColor = clBlack;
    uint8_t FTabJustify = pjNoOverride;
    uint8_t FParaJustify = pjNoOverride;
    // Empty means no tab list at all, while a present list may still have no stops. GetTabList
    // passes this difference on as null or a pointer.
    std::optional<TTabList> FTabList;
    // An index of -1 lies before any stop. Test for it before using the value to index the tab
    // list.
    int FCurrentTab = -1;
    bool FTabPending = false;
    bool FTabsReset = true;
    // A saved slot can be empty, so a slot that was never filled differs from one that holds a
    // list without stops.
    std::array<std::optional<TTabList>, 10> FTabSlots;
    // Entries are plain lists rather than optionals, so an entry by itself cannot record that no
    // tab list existed.
    std::vector<TTabList> FTabStack;
    TSaveFont FFont;
    // Unlike the tab and position slots, these always hold a font. A slot that was never saved
    // contains a default TSaveFont and cannot be told apart by its type.
    std::array<TSaveFont, 10> FFontSlots;
    std::vector<TSaveFont> FFontStack;
    // Starts true because no font has yet been selected into a canvas.
    bool FFontDirty = true;
    bool FInJustify = false;
    // The optional marks a slot as unused. A zero position could not do that, since 0, 0 is a
    // valid place on the page.
    std::array<std::optional<TPosition>, 10> FPosSlots;
    std::vector<TPosition> FPosStack;
    TBKMode FTextBKMode = bkTransparent;
    AnsiString FTitle = "Vero Report";
    TAccuracyMethod FAccuracyMethod = amAppearance;
    bool FTransparentBitmaps = false;
    bool FNoBufferLine = false;
    bool FNoNTColorFix = false;
    bool FUseDrawText = false;
    bool FIgnoreVPTF = false;
    // Horizontal and vertical segments are collected separately, matching the two directions
    // BufferLine accepts. A slanted line has no place in either list.
    std::vector<TLineList> FHorzLines;
    std::vector<TLineList> FVertLines;
    TStringList FMacroStrings;
    std::vector<TReportHook> FPageStartHooks;
    std::vector<TReportHook> FPageEndHooks;
    TNotifyEvent FOnPrint, FOnBeforePrint, FOnAfterPrint, FOnNewPage, FOnNewColumn, FOnPrintHeader, FOnPrintFooter,
        FOnEndOfSection;
    // The handler receives the page number by reference and can therefore change it, and it
    // answers with a bool, unlike the notify events above.
    TPrintPageEvent FOnPrintPage;
};
