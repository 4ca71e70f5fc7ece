// Replaying recorded pages. TVPConverter reads a VPS stream (layout in VpFormat.h) and calls,
// for each command, one virtual operation of a TVPRender; TVPRender is the abstract renderer
// with its destination filter, page selection and the entry points that start a replay.
// TVPRenderStream is a renderer that also writes text to an output stream.
//
// The reader trusts nothing in the stream: every length, count and offset is checked against the
// stream's size before use, page links must move forwards (next) or backwards (previous), print
// variable links are followed at most 64 deep and never in a cycle, and token expansion ends after
// a bounded number of rounds. Every damage fails with EVeroPrinter: a stream that ends inside a
// record, an impossible value, a broken embedded image, a damaged link or offset. A stream without
// page records replays no page.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GraphicsObjects.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "report/output/VpDefine.h"

class TVPConverter;
class TVPRender;

// Runs `read` over a recorded report file, turning its damage (a stream cut short, an impossible value, a
// broken embedded image) into EVeroPrinter "Damaged report file: ...".
void VpReadReportFile(const std::function<void()>& read);

using TDecodeImageEvent =
    std::function<void(TObject* Sender, TStream& image, const AnsiString& imageType, TBitmap& bitmap)>;

class TVPRender : public TVpComponent {
    KELBOR_CLASS(TVPRender, TVpComponent)
public:
    explicit TVPRender(TComponent* AOwner);
    ~TVPRender() override;

    bool GetActive() const { return FActive; }
    void SetActive(bool value) { FActive = value; }
    const AnsiString& GetDisplayName() const { return FDisplayName; }
    // Registers the renderer under the name in the process-wide list (an empty name leaves it).
    void SetDisplayName(const AnsiString& value);
    AnsiString GetFileExtensionValue() const { return FFileExtension; }
    void SetFileExtension(const AnsiString& value) { FFileExtension = value; }
    uint8_t GetAllowedDestinations() const { return FAllowedDest; }
    TStringList* GetMacroStrings() { return &FMacroStrings; }
    const AnsiString& GetOutputFileName() const { return FOutputFileName; }
    void SetOutputFileName(const AnsiString& value) { FOutputFileName = value; }
    const AnsiString& GetInputFileName() const { return FInputFileName; }
    void SetInputFileName(const AnsiString& value) { FInputFileName = value; }
    int32_t GetFirstPage() const { return FFirstPage; }
    void SetFirstPage(int32_t value) { FFirstPage = value; }
    int32_t GetLastPage() const { return FLastPage; }
    void SetLastPage(int32_t value) { FLastPage = value; }
    const AnsiString& GetSelection() const { return FSelection; }
    void SetSelection(const AnsiString& value) { FSelection = value; }
    // Whether the selection text wants page p.
    bool PageInSelection(int32_t page) const;
    TVPConverter* Converter() const { return FConverter; }
    bool GetRendering() const { return FRendering; }
    void SetOnDecodeImage(TDecodeImageEvent e) { FOnDecodeImage = std::move(e); }

    // State the reader sets.
    TBKMode TextBKMode = bkTransparent;
    bool TransparentBitmaps = false;
    uint8_t OutlineMode = 0;
    double PenWidthInch = 0;

    // ---- the drawing interface (slot order) ----
    virtual void SetBKColor(TColor) {}
    virtual void AllowPreviewOnly();
    virtual void AllowPrinterOnly();
    virtual void AllowAll();
    virtual uint8_t GetDestination() { return 0; }
    // Shapes: coordinates in inches.
    virtual void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) = 0;
    virtual void SetBrush(TBrush&) {}
    virtual void Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) = 0;
    // Text at the baseline Y; X and Y in inches.
    virtual void PrintCenter(const AnsiString& text, double x, double y) = 0;
    virtual void Ellipse(double x1, double y1, double x2, double y2) = 0;
    virtual void SetFont(TFont&) {}
    virtual void PrintLeft(const AnsiString& text, double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void MoveTo(double x, double y) = 0;
    virtual void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) = 0;
    // Points in device pixels.
    virtual void Polyline(const std::vector<TPoint>& points) = 0;
    virtual void Polygon(const std::vector<TPoint>& points) = 0;
    virtual void PrintRight(const AnsiString& text, double x, double y) = 0;
    virtual void SetPen(TPen&) {}
    virtual void PrintImageRect(double x1, double y1, double x2, double y2, TStream& image,
                                const AnsiString& imageType);
    virtual void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap) = 0;
    virtual void PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap& bitmap) = 0;
    // Rectangles in device pixels.
    virtual void StretchDraw(const TRect& r, TGraphic& graphic) = 0;
    virtual void Draw(double x, double y, TGraphic& graphic) = 0;
    virtual void PrintBlock(const AnsiString& text, double x, double y, double width) = 0;
    virtual void Rectangle(double x1, double y1, double x2, double y2) = 0;
    virtual void FillRect(const TRect& r) = 0;
    virtual void TextRect(const TRect&, double, double, const AnsiString&) {}
    virtual void RoundRect(double x1, double y1, double x2, double y2, double width, double height) = 0;
    // Block text helpers.
    static int CountGaps(const AnsiString& text);
    // What each space of a block line gains so that a text `textWidth` wide with `gaps` spaces fills `width`. A
    // font that draws wider than the recorded text (a screen font rounded to whole pixels) keeps its own spaces
    // and runs a little longer, so that the words stay apart.
    static double SpaceExtra(double width, double textWidth, int gaps);
    // Takes the first word (with the spaces before it) off the front of text.
    static AnsiString NextWord(AnsiString& text);
    // Takes the leading spaces off the front of text.
    static AnsiString TakeLeadingSpaces(AnsiString& text);
    // Moves (x, y) by w along the rotation (degrees).
    static void AdvanceBy(double& x, double& y, double w, int rotation);
    virtual int SelectBin(const AnsiString&) { return 0; }
    virtual void SelectBinNumber(int32_t) {}
    virtual int WriteDeviceString(const AnsiString&) { return 0; }
    virtual void WriteDeviceStream(TStream&, int32_t) {}
    virtual void FrameRect(const TRect&) {}
    virtual void FloodFill(int32_t x, int32_t y, TColor color, TFillStyle style) = 0;
    virtual void BrushCopy(const TRect& dest, TBitmap& bitmap, const TRect& source, TColor color) = 0;
    virtual void CopyRect(const TRect& dest, const TRect& source) = 0;
    virtual void DrawFocusRect(const TRect&) {}
    virtual void DocBegin() {}
    virtual void DocEnd() {}
    virtual void PageBegin() {}
    virtual void PageEnd() {}
    virtual int32_t XDPI() { return 72; }
    virtual int32_t YDPI() { return 72; }
    virtual AnsiString GetFileExtension() { return FFileExtension; }

    // ---- replay ----
    virtual void Render(TStream* stream);
    virtual void ReplayPage(int32_t pageNumber);
    virtual void PrintRender(TStream* stream, const AnsiString& outputFileName);
    void RenderFile(const AnsiString& fileName);
    // The stream being shown or replayed (null before the first render).
    TStream* GetInputStream() const { return FInput; }
    // Lets go of the input stream (closing a file the renderer opened).
    void CloseInput() { SetInputStream(nullptr, false); }
    // Inches to device pixels (round half to even).
    virtual int32_t XI2D(double x) { return ToDevice(XDPI() * x); }
    virtual int32_t YI2D(double y) { return ToDevice(YDPI() * y); }
    // Whether a drawing command of the current destination passes the allowed set.
    bool DestinationAllowed();
    // The process-wide list of active renderers: display name and renderer.
    static std::vector<std::pair<AnsiString, TVPRender*>> RegisteredRenderers();

protected:
    // Device coordinates stay within the 16-bit range of the drawing layer.
    static int32_t ToDevice(double v) { return int32_t(std::nearbyint(std::clamp(v, -32767.0, 32767.0))); }
    void Replay(int32_t page);
    void SetInputStream(TStream* stream, bool owned);

    bool FActive = true;
    AnsiString FDisplayName;
    AnsiString FFileExtension;
    uint8_t FAllowedDest = 0x1F;
    TStringList FMacroStrings;
    AnsiString FOutputFileName;
    AnsiString FInputFileName;
    TStream* FInput = nullptr;
    std::unique_ptr<TStream> FOwnedInput;
    bool FRendering = false;
    int32_t FFirstPage = 1;
    int32_t FLastPage = 9999;
    AnsiString FSelection;
    TVPConverter* FConverter = nullptr;
    TDecodeImageEvent FOnDecodeImage;
};

// The reader of one replay.
class TVPConverter : public TObject {
public:
    TVPConverter(TStream& stream, TVPRender& render);
    ~TVPConverter() override;

    // Replays page `page` (0 = all pages by the renderer's settings).
    void Execute(int32_t page);
    // Reads the file header and notes the first page offset.
    void ReadHeader();
    // Positions at page n (following links); false when it does not exist.
    bool GotoPage(int32_t n);
    // Reads and dispatches the current page's commands.
    void ReplayCurrentPage();

    const TSaveFont& FontRecord() const { return FFontRec; }
    TFont& Font() { return FFont; }
    TPen& Pen() { return FPen; }
    TBrush& Brush() { return FBrush; }
    uint16_t GetVersion() const { return FVersion; }
    const AnsiString& GetTitle() const { return FTitle; }
    const AnsiString& GetOutputName() const { return FOutputName; }
    int32_t GetPageCount() const { return FPageCount; }
    int32_t GetFirstPage() const { return FHeaderFirstPage; }
    int32_t GetLastPage() const { return FHeaderLastPage; }
    int32_t GetPageNumber() const { return FPageNumber; }
    double GetPageWidth() const { return FPageWidth; }
    double GetPageHeight() const { return FPageHeight; }
    uint8_t GetOrientation() const { return FOrientation; }
    int32_t GetCopies() const { return FCopies; }
    int32_t GetPaperSize() const { return FPaperSize; }
    int32_t GetPaperWidth() const { return FPaperWidth; }
    int32_t GetPaperLength() const { return FPaperLength; }
    int32_t GetBin() const { return FBin; }
    void SetBin(int32_t value) { FBin = value; }
    bool GetCollate() const { return FCollate != 0; }
    int32_t GetDuplex() const { return FDuplex; }
    double GetLineHeight() const { return FLineHeight; }
    // The value of a print variable ("" when unknown).
    AnsiString Variable(const AnsiString& name) const;
    // Replaces macro and variable tokens.
    AnsiString ExpandTokens(const AnsiString& text) const;
    // Width of a plain text in inches with the current font, measured on the scratch canvas.
    double MeasureInch(const AnsiString& text);

private:
    uint8_t ReadByte();
    uint16_t ReadWord();
    int32_t ReadLong();
    double ReadFloat();
    AnsiString ReadRawString();
    AnsiString ReadString();
    void ReadBytes(void* buffer, int64_t count);
    void CheckAvailable(int64_t count);
    void CheckOffset(int64_t offset, int64_t length);
    std::unique_ptr<TGraphic> ReadGraphic();
    std::unique_ptr<TGraphic> LoadGraphic(uint8_t kind, const std::vector<uint8_t>& data);
    AnsiString ReadVariableAt(int64_t offset, int depth, std::vector<int64_t>& visited);
    void ReadPageHeaderAt(int64_t offset);
    void Dispatch(uint8_t code);
    void DrawText(uint8_t code, const AnsiString& text, double x, double y, double width);
    void DrawFormattedText(uint8_t code, const AnsiString& text, double x, double y, double width);
    void ApplyFormatBlock(const AnsiString& block);
    void FontFromRecord();
    AnsiString MacroText(int id) const;
    bool Allowed() { return FRender.DestinationAllowed(); }
    TPoint ReadPixelPoint();
    TRect ReadPixelRect();

    TStream& FStream;
    TVPRender& FRender;
    int64_t FSize = 0;
    TBitmap FScratch;
    TFont FFont;
    TBrush FBrush;
    TPen FPen;
    std::unique_ptr<TBitmap> FBrushBitmap;
    TSaveFont FFontRec;
    std::vector<std::pair<AnsiString, AnsiString>> FVars;
    uint16_t FVersion = 0;
    AnsiString FTitle, FOutputName;
    int32_t FPageCount = 0, FHeaderFirstPage = 0, FHeaderLastPage = 0;
    int64_t FFirstPageOffset = 0;
    int64_t FPageOffset = 0, FPrevLink = 0, FNextLink = 0;
    int32_t FPageNumber = 0;
    double FPageWidth = 0, FPageHeight = 0;
    double FWaste[4] = {0, 0, 0, 0};
    uint8_t FOrientation = 0;
    int32_t FBin = 0, FCollate = 0, FDuplex = 0, FCopies = 1, FPaperSize = 0, FPaperWidth = 0, FPaperLength = 0;
    double FPenX = 0, FPenY = 0;
    double FLineHeight = 0;
    TDateTime FDateTime = 0;
};

class TVPRenderStream : public TVPRender {
    KELBOR_CLASS(TVPRenderStream, TVPRender)
public:
    using TVPRender::TVPRender;
    ~TVPRenderStream() override;
    virtual void Print(const AnsiString& text);
    virtual void PrintLn(const AnsiString& text);
    // The output stream (not owned unless set with ownership).
    void SetOutputStream(TStream* stream, bool owned);
    TStream* GetOutputStream() const { return FOutput; }
    virtual void CloseStreams();

protected:
    TStream* FOutput = nullptr;
    std::unique_ptr<TStream> FOwnedOutput;
};
