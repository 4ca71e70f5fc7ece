// Page snapshots (VPS): replayed onto a renderer that draws nothing and onto a small bitmap canvas. Damage is
// refused with EVeroPrinter; drawing never allocates beyond the canvas.
#include <vector>

#include "fuzz/FuzzContract.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Streams.h"
#include "report/output/VpDefine.h"
#include "report/output/VpRender.h"
#include "report/output/VpRenderCanvas.h"

namespace {

// The null device: every drawing call is accepted and dropped.
class TNullRender : public TVPRender {
public:
    TNullRender() : TVPRender(nullptr) {}
    void Arc(double, double, double, double, double, double, double, double) override {}
    void Chord(double, double, double, double, double, double, double, double) override {}
    void Pie(double, double, double, double, double, double, double, double) override {}
    void PrintCenter(const AnsiString&, double, double) override {}
    void PrintLeft(const AnsiString&, double, double) override {}
    void PrintRight(const AnsiString&, double, double) override {}
    void PrintBlock(const AnsiString&, double, double, double) override {}
    void Ellipse(double, double, double, double) override {}
    void Rectangle(double, double, double, double) override {}
    void RoundRect(double, double, double, double, double, double) override {}
    void LineTo(double, double) override {}
    void MoveTo(double, double) override {}
    void Polyline(const std::vector<TPoint>&) override {}
    void Polygon(const std::vector<TPoint>&) override {}
    void PrintBitmapRect(double, double, double, double, TBitmap&) override {}
    void PrintBitmap(double, double, double, double, TBitmap&) override {}
    void StretchDraw(const TRect&, TGraphic&) override {}
    void Draw(double, double, TGraphic&) override {}
    void FillRect(const TRect&) override {}
    void FloodFill(int32_t, int32_t, TColor, TFillStyle) override {}
    void BrushCopy(const TRect&, TBitmap&, const TRect&, TColor) override {}
    void CopyRect(const TRect&, const TRect&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream;
    // An empty input writes nothing, because the fuzzer may pass a null pointer with size 0; both
    // replays then run on an empty stream.
    if (size > 0) stream.WriteBuffer(data, static_cast<int32_t>(size));
    {
        // Writing left the position at the end of the data, so without this rewind the replay
        // would start past its input.
        stream.SetPosition(0);
        TNullRender render;
        // The result is ignored: a snapshot refused here with EVeroPrinter is still replayed on
        // the canvas below.
        FuzzStepReadable<EVeroPrinter>("vps: replay on the null device", [&] { render.Render(&stream); });
    }
    {
        // The first replay may have stopped anywhere, also midway through damaged data; rewinding
        // makes both renderers read the same bytes.
        stream.SetPosition(0);
        // The fill below repeats this size, so change both together. With the resolution of 16 the
        // bitmap measures 136 / 16 = 8.5 by 176 / 16 = 11.
        TBitmap page(136, 176);
        page.GetCanvas()->FillSolid(TRect{0, 0, 136, 176}, clWhite);
        // Declared after the bitmap and so destroyed before it: the canvas handed over on the next
        // line comes from the bitmap and must outlast the renderer's use of it.
        TVrRenderCanvas render(nullptr);
        render.SetCanvas(page.GetCanvas());
        render.SetResolution(16, 16);
        FuzzStepReadable<EVeroPrinter>("vps: replay on a canvas", [&] { render.Render(&stream); });
    }
    return 0;
}
