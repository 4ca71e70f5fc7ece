// TVrVPSWriter: the page recorder. A TBaseReport that draws nothing: every output operation and
// every pen, brush and font change becomes a VPS command (VpFormat.h) in a stream. Text is
// measured on the real printer device (or a 96-dpi render device when there is no printer), so
// recorded pages lay out exactly as printed ones.
//
// The stream: a new memory stream saved to FileName at Finish (smMemory), a new file FileName
// (smFile), the caller's Stream, not owned (smUser), or a new temporary file named with the
// prefix "VR" whose name goes to FileName (smTempFile).
//
// An aborted page (AbortPage) leaves no trace: the stream is truncated back to the page record
// and the page count, links, print variables and graphic registry return to their state before
// it. A run aborted in the middle of a page drops that page at Finish, so the stream always ends
// after a complete page record.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "report/output/VpBase.h"

class TVPBaseDevice;
class TVrVPSWriter;

using TPageStartedHook = std::function<void(TVrVPSWriter* writer)>;

class TVrVPSWriter : public TBaseReport {
    KELBOR_CLASS(TVrVPSWriter, TBaseReport)
public:
    explicit TVrVPSWriter(TComponent* AOwner);
    ~TVrVPSWriter() override;
    // Published: the page range, status, line, unit, margin and page settings, AccuracyMethod,
    // FileName and StreamMode.
    static void DeclareProperties(TPropTableBuilder& table);

    const AnsiString& GetFileName() const { return FFileName; }
    void SetFileName(const AnsiString& value) { FFileName = value; }
    TStreamMode GetStreamMode() const { return FStreamMode; }
    void SetStreamMode(TStreamMode value) { FStreamMode = value; }
    TStream* GetStream() const { return FUserStream; }
    void SetStream(TStream* value) { FUserStream = value; }
    void SetPageStartedHook(TPageStartedHook hook) { FPageStarted = std::move(hook); }
    // The stream being written (during a run).
    TStream* OutputStream() const { return FOutput; }
    // Number of page records written so far.
    int32_t GetPageCount() const { return FPageCount; }

    void FontChanged() override;
    uint8_t GetDestination() override { return 2; }
    void PrintCenterInch(const AnsiString& text, double x) override;
    void PrintLeftInch(const AnsiString& text, double x) override;
    void PrintRightInch(const AnsiString& text, double x) override;
    void PrintBlockInch(const AnsiString& text, double x, double width) override;
    void SetOutputOption(uint8_t value) override;
    void SetBKColor(TColor color) override;
    void SetScaleX(double percent) override;
    void SetScaleY(double percent) override;
    void SetTextBKMode(TBKMode mode) override;
    void SetOrientation(TOrientation value) override;
    void TabRectangle(double x1, double y1, double x2, double y2) override;
    void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) override;
    void FloodFill(double x, double y, TColor color, TFillStyle style) override;
    void FrameRect(const TRect& r) override;
    void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) override;
    void FillRect(const TRect& r) override;
    void DrawFocusRect(const TRect& r) override;
    void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
    void Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
    void Draw(double x, double y, TGraphic* graphic) override;
    void Ellipse(double x1, double y1, double x2, double y2) override;
    void LineTo(double x, double y) override;
    void MoveTo(double x, double y) override;
    void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
    void Polygon(const std::vector<TPoint>& points) override;
    void Polyline(const std::vector<TPoint>& points) override;
    void PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap* bitmap) override;
    void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap* bitmap) override;
    void PrintImageRect(double x1, double y1, double x2, double y2, TStream& image,
                        const AnsiString& imageType) override;
    void Rectangle(double x1, double y1, double x2, double y2) override;
    void RoundRect(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void StretchDraw(const TRect& r, TGraphic* graphic) override;
    void TextRect(const TRect& r, double x, double y, const AnsiString& text) override;
    void WriteDeviceString(const AnsiString& text) override;
    void WriteDeviceStream(TStream& stream, int32_t count) override;
    void AllowPreviewOnly() override;
    void AllowPrinterOnly() override;
    void AllowAll() override;
    void UnregisterGraphic(int index) override;
    void RegisterGraphic(int index) override;
    void ReuseGraphic(int index) override;
    void Start() override;
    void Finish() override;
    void NewPage() override;
    void AbortPage() override;
    int SelectDeviceItem(const AnsiString& name) override;
    void ResetLineHeight() override;
    AnsiString PIVar(const AnsiString& name) override;
    void SetPIVar(const AnsiString& name, const AnsiString& value) override;

    // Write primitives (nothing while recording is suppressed).
    void WriteByte(uint8_t value);
    void WriteWord(uint16_t value);
    void WriteLong(int32_t value);
    void WriteFloat(double value);
    void WriteString(const AnsiString& value);
    // A point in user units.
    void WritePoint(double x, double y);
    void WriteDevicePoint(int32_t x, int32_t y);
    void WriteRect(const TRect& r);
    void WriteArcShape(uint8_t code, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4);
    void WriteGraphic(TGraphic* graphic);
    void WriteBuffer(const void* data, size_t count);
    void FlushBuffer();

private:
    // Output is wanted: printing and the page is wanted.
    bool Recording();
    // Checks printing; answers whether the page's output is wanted.
    bool BeginOutput();
    void WriteHeader();
    void WritePageHeader();
    void EndPage(bool last);
    void WriteBrushState();
    void WritePenState();
    void WriteFontState();
    void WritePageState();
    void WriteText(uint8_t code, const AnsiString& text, double x);
    void HookCanvas();
    void UnhookCanvas();
    int64_t StreamOffset();
    void WriteVarRecord(const AnsiString& name, uint8_t capacity, uint8_t length, const AnsiString& data);
    int64_t WritePendingRecord(const AnsiString& name, int32_t link);
    int64_t WriteValueRecord(const AnsiString& name, const AnsiString& value);
    int FindVar(const AnsiString& name) const;
    void DropPartialPage();

    struct TVarEntry {
        AnsiString Name;
        int64_t Offset;  // negative: a value record; positive: a pending record
    };
    struct TPageMark {
        int64_t PageOffset = 0;
        int64_t PrevPageOffset = 0;
        int32_t PageCount = 0;
        std::vector<TVarEntry> Vars;
        std::array<int64_t, 10> Graphics{};
        int64_t PendingReuse = 0;
        char LastAllow = 'V';
    };

    AnsiString FFileName;
    TStreamMode FStreamMode = smMemory;
    TStream* FUserStream = nullptr;
    TPageStartedHook FPageStarted;
    TStream* FOutput = nullptr;
    std::unique_ptr<TStream> FOwnedOutput;
    std::vector<uint8_t> FBuffer;
    size_t FFill = 0;
    bool FSuppress = false;
    bool FForce = false;
    bool FInAssignFont = false;
    // Last recorded state.
    TColor FBrushColor = 0;
    uint8_t FBrushStyle = 0;
    bool FBrushBitmap = false;
    TColor FPenColor = 0;
    uint8_t FPenMode = 0;
    uint8_t FPenStyle = 0;
    double FPenWidth = 0;
    TSaveFont FLastFont;
    int64_t FPageCountOffset = 0;
    int64_t FPageOffset = 0;
    int64_t FPrevPageOffset = 0;
    int64_t FNextFieldOffset = 0;
    bool FPageOpen = false;
    int32_t FPageCount = 0;
    char FLastAllow = 'V';
    std::array<int64_t, 10> FGraphics{};
    int64_t FPendingReuse = 0;
    int64_t FLastGraphicOffset = 0;
    std::vector<TVarEntry> FVars;
    TPageMark FPageMark;
    std::unique_ptr<TVPBaseDevice> FOwnDevice;
    double FPenX = 0, FPenY = 0;
    TNotifyEvent FOldBrushChange, FOldPenChange;
    TCanvas* FHookedCanvas = nullptr;
};
