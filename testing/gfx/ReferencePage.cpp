#include "testing/gfx/ReferencePage.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"

void DrawReferencePage(TCanvas* c, const TReferenceLayout& l) {
    c->GetFont()->SetName("Arial");
    c->GetFont()->SetHeight(-l.S(16));
    c->GetFont()->SetColor(clBlack);
    c->SetBkMode(TRANSPARENT);
    c->SetTextAlign(TA_BASELINE | TA_LEFT);
    c->TextOut(l.S(20), l.S(30), kReferenceTexts[0]);

    // A red box with a black frame and a blue ellipse in the top-right quarter.
    c->GetPen()->SetColor(clBlack);
    c->GetPen()->SetWidth(l.S(1));
    c->GetBrush()->SetColor(clRed);
    c->Rectangle(l.S(20), l.S(50), l.S(120), l.S(110));
    c->GetBrush()->SetColor(clBlue);
    c->Ellipse(l.S(150), l.S(50), l.S(250), l.S(110));

    // Three texts on one baseline at y = 160, aligned left, centred and right at their x.
    c->SetBkMode(TRANSPARENT);
    c->GetFont()->SetHeight(-l.S(12));
    c->SetTextAlign(TA_BASELINE | TA_LEFT);
    c->TextOut(l.S(20), l.S(160), kReferenceTexts[1]);
    c->SetTextAlign(TA_BASELINE | TA_CENTER);
    c->TextOut(l.S(200), l.S(160), kReferenceTexts[2]);
    c->SetTextAlign(TA_BASELINE | TA_RIGHT);
    c->TextOut(l.S(380), l.S(160), kReferenceTexts[3]);
    c->SetTextAlign(TA_TOP | TA_LEFT);

    // A raised edge and a green line.
    TRect edge{l.S(20), l.S(190), l.S(120), l.S(240)};
    DrawEdge(c, edge, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    c->GetPen()->SetColor(clGreen);
    c->GetPen()->SetWidth(l.S(3));
    c->MoveTo(l.S(150), l.S(200));
    c->LineTo(l.S(380), l.S(200));

    // A monochrome checker glyph drawn in the text and background colours (maroon on yellow).
    TBitmap mono(8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) mono.GetCanvas()->SetPixel(x, y, (x + y) % 2 ? clWhite : clBlack);
    mono.SetMonochrome(true);
    c->SetTextColor(ColorToRGB(clMaroon));
    c->SetBkColor(ColorToRGB(clYellow));
    c->StretchBlt(l.S(150), l.S(220), l.S(40), l.S(40), mono.GetCanvas(), 0, 0, 8, 8, SRCCOPY);
}
