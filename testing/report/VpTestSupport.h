// Test helpers of the report output tests: a renderer that logs what it is asked to draw, and a
// recorder set up on a fixed-resolution device writing into a memory stream.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFiler.h"
#include "report/output/VpRender.h"

// Logs every drawing call as one line of text ("PrintLeft A 1.000 2.000").
class TLogRender : public TVPRender {
public:
    TLogRender() : TVPRender(nullptr) {}
    std::vector<std::string> Log;
    int Pages = 0;
    void Add(const std::string& line) { Log.push_back(line); }
    static std::string N(double v);

    void Arc(double, double, double, double, double, double, double, double) override { Add("Arc"); }
    void Chord(double, double, double, double, double, double, double, double) override { Add("Chord"); }
    void Pie(double, double, double, double, double, double, double, double) override { Add("Pie"); }
    void PrintCenter(const AnsiString& t, double x, double y) override {
        Add("PrintCenter " + t + " " + N(x) + " " + N(y));
    }
    void PrintLeft(const AnsiString& t, double x, double y) override {
        Add("PrintLeft " + t + " " + N(x) + " " + N(y));
    }
    void PrintRight(const AnsiString& t, double x, double y) override {
        Add("PrintRight " + t + " " + N(x) + " " + N(y));
    }
    void PrintBlock(const AnsiString& t, double x, double y, double w) override {
        Add("PrintBlock " + t + " " + N(x) + " " + N(y) + " " + N(w));
    }
    void Ellipse(double x1, double y1, double x2, double y2) override { Add("Ellipse " + Box(x1, y1, x2, y2)); }
    void Rectangle(double x1, double y1, double x2, double y2) override { Add("Rectangle " + Box(x1, y1, x2, y2)); }
    void RoundRect(double x1, double y1, double x2, double y2, double, double) override {
        Add("RoundRect " + Box(x1, y1, x2, y2));
    }
    void LineTo(double x, double y) override { Add("LineTo " + N(x) + " " + N(y)); }
    void MoveTo(double x, double y) override { Add("MoveTo " + N(x) + " " + N(y)); }
    void Polyline(const std::vector<TPoint>& p) override { Add("Polyline " + std::to_string(p.size())); }
    void Polygon(const std::vector<TPoint>& p) override { Add("Polygon " + std::to_string(p.size())); }
    void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& b) override {
        Add("PrintBitmapRect " + Box(x1, y1, x2, y2) + " " + std::to_string(b.GetWidth()));
    }
    void PrintBitmap(double x, double y, double, double, TBitmap& b) override {
        Add("PrintBitmap " + N(x) + " " + N(y) + " " + std::to_string(b.GetWidth()));
    }
    void StretchDraw(const TRect& r, TGraphic& g) override {
        Add("StretchDraw " + std::to_string(r.Left) + " " + std::to_string(r.Top) + " " + std::to_string(r.Right) +
            " " + std::to_string(r.Bottom) + " " + std::to_string(g.GetWidth()));
    }
    void Draw(double, double, TGraphic&) override { Add("Draw"); }
    void FillRect(const TRect& r) override {
        Add("FillRect " + std::to_string(r.Left) + " " + std::to_string(r.Top) + " " + std::to_string(r.Right) + " " +
            std::to_string(r.Bottom));
    }
    void FloodFill(int32_t, int32_t, TColor, TFillStyle) override { Add("FloodFill"); }
    void BrushCopy(const TRect&, TBitmap&, const TRect&, TColor) override { Add("BrushCopy"); }
    void CopyRect(const TRect&, const TRect&) override { Add("CopyRect"); }
    void PageBegin() override {
        ++Pages;
        Add("PageBegin");
    }
    void PageEnd() override { Add("PageEnd"); }
    // The drawing lines only (no page framing).
    std::vector<std::string> Drawing() const;

private:
    static std::string Box(double x1, double y1, double x2, double y2) {
        return N(x1) + " " + N(y1) + " " + N(x2) + " " + N(y2);
    }
};

// A recorder on a 300-dpi render device writing into its own memory stream.
struct TRecorder {
    TRecorder();
    TVPRenderDevice Device{300};
    TMemoryStream Stream;
    std::unique_ptr<TVrVPSWriter> Writer;
    std::vector<uint8_t> Bytes();
    // Replays the stream into a fresh log renderer.
    std::vector<std::string> Replay(TLogRender& render);
};

std::vector<uint8_t> StreamBytes(TStream& stream);

class TVeroComponent;
class TVeroProjectManager;
// Writes a report component and reads it back onto a new page "Page1" of `into`, as a run loads a
// project (AfterLoad included); nullptr when nothing is read.
TVeroComponent* ReloadComponent(TVeroComponent* component, TVeroProjectManager& into);
