/*
 * Draws two controls that have no window of their own: a picture and a bevelled line or box. For
 * the image, property setters and SetPicture only store state and ask for a repaint,
 * PictureChanged also adapts the size under AutoSize, and Paint has DestRect work out the place
 * from the current sizes each time. The bevel maps its shape and style straight to one DrawEdge
 * call.
 */
#include "platform/gui/PictureControls.h"

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "platform/rtl/PropInfo.h"

// TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
    FWidth = 105;
    FHeight = 105;
}

TImage::~TImage() = default;

void TImage::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TImage> d(table);
    d.Bool("AutoSize", &TImage::GetAutoSize, &TImage::SetAutoSize).Default(false);
    d.Bool("Center", &TImage::GetCenter, &TImage::SetCenter).Default(false);
    d.Bool("Proportional", &TImage::GetProportional, &TImage::SetProportional).Default(false);
    d.Bool("Stretch", &TImage::GetStretch, &TImage::SetStretch).Default(false);
}

// A null value clears the picture instead of failing, and PictureChanged runs in both cases.
void TImage::SetPicture(TPicture* value) {
    if (value)
        FPicture->Assign(*value);
    else
        FPicture->SetGraphic(nullptr);
    PictureChanged();
}

TCanvas* TImage::GetImageCanvas() {
    // An empty image gets a bitmap the size of the control, at least 1 by 1, so code can draw on a
    // fresh TImage. A picture holding another kind of graphic raises the exception below.
    if (!FPicture->GetGraphic()) {
        TBitmap* b = FPicture->GetBitmap();
        b->SetSize(std::max(1, FWidth), std::max(1, FHeight));
    }
    TBitmap* bitmap = dynamic_cast<TBitmap*>(FPicture->GetGraphic());
    if (!bitmap) throw EInvalidOperation("Can only modify an image if it contains a bitmap");
    return bitmap->GetCanvas();
}

void TImage::SetStretch(bool value) {
    FStretch = value;
    Invalidate();
}

void TImage::SetCenter(bool value) {
    FCenter = value;
    Invalidate();
}

void TImage::SetProportional(bool value) {
    FProportional = value;
    Invalidate();
}

void TImage::SetAutoSize(bool value) {
    FAutoSize = value;
    PictureChanged();
}

void TImage::PictureChanged() {
    // An empty picture is passed over, so that clearing it does not shrink the control to nothing.
    if (FAutoSize && FPicture->GetWidth() > 0 && FPicture->GetHeight() > 0)
        SetBounds(FLeft, FTop, FPicture->GetWidth(), FPicture->GetHeight());
    Invalidate();
}

TRect TImage::DestRect() {
    int32_t w = FPicture->GetWidth(), h = FPicture->GetHeight();
    int32_t cw = FWidth, ch = FHeight;
    if (w <= 0 || h <= 0) return TRect{};
    // Proportional without Stretch only shrinks a picture that is too large; a smaller one keeps
    // its size.
    if (FStretch || (FProportional && (w > cw || h > ch))) {
        if (FProportional) {
            // Compares the two aspect ratios by cross-multiplying, in 64 bits so that large sizes
            // do not overflow. A 200 by 100 picture in a 100 by 100 control compares 10000 with
            // 20000, so the width is the limit and the result is 100 by 50.
            if (int64_t(cw) * h > int64_t(ch) * w) {
                w = static_cast<int32_t>(int64_t(ch) * w / h);
                h = ch;
            } else {
                h = static_cast<int32_t>(int64_t(cw) * h / w);
                w = cw;
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    TRect r{0, 0, w, h};
    // For a picture larger than the control the offset is negative (width 150 in 100 gives -25),
    // so it shows its middle.
    if (FCenter) OffsetRect(r, (cw - w) / 2, (ch - h) / 2);
    return r;
}

void TImage::Paint() {
    TGraphic* graphic = FPicture->GetGraphic();
    if (!graphic || graphic->Empty()) return;
    graphic->Draw(GetCanvas(), DestRect());
}

// TBevel

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
    FWidth = 50;
    FHeight = 50;
}

void TBevel::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TBevel> d(table);
    d.Enum("Shape", &TBevel::GetShape, &TBevel::SetShape,
           {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"})
        .Default(bsBox);
    d.Enum("Style", &TBevel::GetStyle, &TBevel::SetStyle, {"bsLowered", "bsRaised"}).Default(bsLowered);
}

void TBevel::SetShape(TBevelShape value) {
    FShape = value;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle value) {
    FStyle = value;
    Invalidate();
}

void TBevel::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    bool lowered = FStyle == bsLowered;
    // The four line shapes only choose a side here and share the call at the end, while the box
    // and the frame draw all sides and return. A spacer takes up room but draws nothing.
    uint32_t sides = 0;
    switch (FShape) {
        case bsBox: ::DrawEdge(c, r, lowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT); return;
        case bsFrame: ::DrawEdge(c, r, lowered ? EDGE_ETCHED : EDGE_BUMP, BF_RECT); return;
        case bsTopLine: sides = BF_TOP; break;
        case bsBottomLine: sides = BF_BOTTOM; break;
        case bsLeftLine: sides = BF_LEFT; break;
        case bsRightLine: sides = BF_RIGHT; break;
        case bsSpacer: return;
    }
    ::DrawEdge(c, r, lowered ? EDGE_ETCHED : EDGE_BUMP, sides);
}
