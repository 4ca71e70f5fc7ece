/*
 * Measures the preview's scroll box, places its image control and looks after the busy cursor.
 * MeasurePreviewBox briefly alters the box and puts it back, while PlacePreviewImage sets its
 * lasting scroll ranges and sizes the image to the picture it holds, so the picture must have its
 * final size by then. The cursor functions work as a pair, the saved cursor passing through the
 * caller.
 */
#include "report/output/VpPreviewBox.h"

#include "platform/gui/Forms.h"
#include "platform/gui/PictureControls.h"
#include "platform/gui/ScrollBars.h"

TComponent* PreviewBoxComponent(TScrollBox* box) { return box; }
TComponent* PreviewImageComponent(TImage* image) { return image; }

TPreviewBoxMetrics MeasurePreviewBox(TScrollBox* box, TImage* image) {
    TPreviewBoxMetrics m;
    m.Width = box->GetWidth();
    m.Height = box->GetHeight();
    m.Color = box->GetColor();
    TControlScrollBar* horz = box->GetHorzScrollBar();
    TControlScrollBar* vert = box->GetVertScrollBar();
    const int32_t rangeX = horz->GetRange(), rangeY = vert->GetRange();
    const int32_t posX = horz->GetPosition(), posY = vert->GetPosition();
    const bool shown = image && image->GetVisible();
    if (shown) image->SetVisible(false);
    // With both ranges at zero no scroll bar takes up space, so an outer width of 300 and a client
    // width of 296 give a FrameX of 4.
    horz->SetRange(0);
    vert->SetRange(0);
    const int32_t clientWidth = box->GetClientWidth(), clientHeight = box->GetClientHeight();
    m.FrameX = m.Width - clientWidth;
    m.FrameY = m.Height - clientHeight;
    // A range twice the client height forces the vertical bar to show, and the loss in client
    // width is the bar's width. The lower limit of 1 keeps the range above zero for a box without
    // client height.
    vert->SetRange(2 * std::max(1, clientHeight));
    m.VertBarWidth = clientWidth - box->GetClientWidth();
    vert->SetRange(rangeY);
    horz->SetRange(rangeX);
    if (shown) image->SetVisible(true);
    // Positions go back last, once the ranges they lie in are restored.
    horz->SetPosition(posX);
    vert->SetPosition(posY);
    return m;
}

TImage* CreatePreviewImage(TScrollBox* box) {
    auto* image = new TImage(box);
    image->SetParent(box);
    return image;
}

TBitmap* NewPreviewPicture(TImage* image) {
    image->GetPicture()->SetGraphic(nullptr);
    return image->GetPicture()->GetBitmap();
}

void PlacePreviewImage(TScrollBox* box, TImage* image, int32_t left, int32_t top, int32_t rangeX, int32_t rangeY) {
    TControlScrollBar* horz = box->GetHorzScrollBar();
    TControlScrollBar* vert = box->GetVertScrollBar();
    horz->SetRange(rangeX);
    vert->SetRange(rangeY);
    TPicture* picture = image->GetPicture();
    // Child bounds count from the visible corner, not from the scrolled area's origin: with left
    // 10 and a scroll position of 200 the image sits at -190.
    image->SetBounds(left - horz->GetPosition(), top - vert->GetPosition(), picture->GetWidth(), picture->GetHeight());
    box->UpdateScrollBars();
    image->PictureChanged();
}

void FreePreviewImage(TImage* image) { delete image; }

int BeginPreviewBusy() {
    if (!Screen) return crDefault;
    const int saved = Screen->GetCursor();
    Screen->SetCursor(crHourGlass);
    return saved;
}

void EndPreviewBusy(int saved) {
    if (Screen) Screen->SetCursor(TCursor(saved));
}

int32_t ScreenPixelsPerInch() { return Screen ? Screen->GetPixelsPerInch() : 96; }
