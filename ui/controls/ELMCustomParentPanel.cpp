/*
 * Keeps a tiled image in a back buffer and chooses which background the panel and its transparent
 * children see. Each provider method tries the form display first, then the buffer, then the
 * inherited source, and this order must stay the same in all of them or mapped points would not
 * match the bitmap. Changes arrive through DoChange, resizes through WM_SIZE; both go through the
 * virtual UpdateBackBuffer, so a descendant can render something else into the same buffer.
 */
#include "ui/controls/ELMCustomParentPanel.h"

#include "platform/gfx/Bitmap.h"
#include "ui/controls/ELMFormDisplay.h"
#include "ui/foundation/ELMBevel.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMImageList.h"
#include "ui/foundation/ELMProcs.h"

TELMCustomParentPanel::TELMCustomParentPanel(TComponent* AOwner) : TELMCustomBevelPanel(AOwner) {}

TELMCustomParentPanel::~TELMCustomParentPanel() = default;

bool TELMCustomParentPanel::ImageEntryValid() const {
    TELMCustomImageList* list = GetImageList();
    return list && list->IsValidImage(GetListIndex(), GetImageIndex());
}

void TELMCustomParentPanel::DropBackBuffer() {
    FBackBuffer.reset();
    SetRepaintEnabled(true);
}

// The panel keeps ownership; the pointer is good until DropBackBuffer.
TBitmap* TELMCustomParentPanel::SizedBackBuffer() {
    if (!FBackBuffer) FBackBuffer = std::make_unique<TBitmap>();
    FBackBuffer->SetSize(GetWidth(), GetHeight());
    return FBackBuffer.get();
}

// A buffer of 200 by 100 still covers a client area shrunk to 150 by 80, but not one grown to 210
// wide.
bool TELMCustomParentPanel::BackBufferCovers() const {
    return FBackBuffer &&
           ELMRectInRect(GetClientRect(), TRect{0, 0, FBackBuffer->GetWidth(), FBackBuffer->GetHeight()});
}

void TELMCustomParentPanel::UpdateBackBuffer(bool Force) {
    if (GetFaceTransparent() || !ImageEntryValid()) {
        DropBackBuffer();
        return;
    }
    if (!Force && BackBufferCovers()) return;
    TBitmap* buffer = SizedBackBuffer();
    // Tiling starts at the top left corner, so a larger buffer repeats the same pixels in the old
    // area and a shrunk panel can keep its buffer.
    GetImageList()->DrawImageRectExt(buffer->GetCanvas(), TRect{0, 0, GetWidth(), GetHeight()},
                                     ELMDrawTile | ELMDrawPalette, TPoint{0, 0}, 0, GetListIndex(), GetImageIndex());
}

void TELMCustomParentPanel::SetFDSupport(bool Value) {
    if (FFDSupport == Value) return;
    FFDSupport = Value;
    if (!IsLoading() && !IsDesigning()) BackUpdate();
}

void TELMCustomParentPanel::Loaded() {
    TELMCustomBevelPanel::Loaded();
    // DoChange ignores changes while loading, so the first buffer is built here, once the
    // inherited loading is done.
    UpdateBackBuffer(true);
}

void TELMCustomParentPanel::DoChange(TObject* Sender) {
    if (IsLoading() || IsReading() || IsDestroying()) return;
    // The buffer is rebuilt before anyone is told, because the repaint and the children copy from
    // it.
    UpdateBackBuffer(true);
    if (Sender && Sender == OwnBevel()) Perform(ELM_BEVELCHANGED);
    Invalidate();
    BackUpdate();
}

void TELMCustomParentPanel::BevelChanged(TObject* Sender) {
    TELMCustomBevelPanel::BevelChanged(Sender);
    DoChange(Sender);
}

void TELMCustomParentPanel::Notification(TComponent* AComponent, TOperation Operation) {
    // Decided before the inherited call, after which GetImageList() may no longer return the
    // removed list.
    const bool listGone = Operation == opRemove && AComponent && AComponent == GetImageList();
    TELMCustomBevelPanel::Notification(AComponent, Operation);
    if (listGone) DropBackBuffer();
}

// Null also when the display itself has no background, so callers fall through to the buffer or
// the inherited source.
IELMBackground* TELMCustomParentPanel::DisplayBackground() {
    if (!FFDSupport || !GetFaceTransparent() || !GetParent()) return nullptr;
    // A form shown in a display hangs in the display's window, not under it as a control.
    TWinControl* host = GetParent()->GetParent();
    // Without a parent control above the form, the host is looked up by window handle.
    if (!host) host = FindControl(GetParent()->GetParentWindow());
    auto* display = dynamic_cast<TELMFormDisplay*>(host);
    return display && ELMBackBitmapCheck(display) ? display : nullptr;
}

bool TELMCustomParentPanel::HasTransparentBackground() { return FBackBuffer ? true : BackBitmapCheck(); }

bool TELMCustomParentPanel::ShowDesignFrame() { return TELMCustomBevelPanel::ShowDesignFrame() && !ImageEntryValid(); }

TBitmap* TELMCustomParentPanel::GetBackBitmap() {
    if (IELMBackground* display = DisplayBackground()) return display->GetBackBitmap();
    if (FBackBuffer) return FBackBuffer.get();
    return TELMCustomBevelPanel::GetBackBitmap();
}

bool TELMCustomParentPanel::BackBitmapCheck() {
    if (IELMBackground* display = DisplayBackground()) return display->BackBitmapCheck();
    if (FBackBuffer) return true;
    return TELMCustomBevelPanel::BackBitmapCheck();
}

void TELMCustomParentPanel::BackMapPoint(TPoint P, TPoint& Q) {
    if (IELMBackground* display = DisplayBackground()) {
        display->BackMapPoint(P, Q);
        return;
    }
    if (FBackBuffer) {
        // The buffer starts at the client origin, so points need no shift.
        Q = P;
        return;
    }
    TELMCustomBevelPanel::BackMapPoint(P, Q);
}

bool TELMCustomParentPanel::BackDrawArea(TCanvas* Canvas, const TRect& DestRect, TPoint Offset, uint32_t Flags) {
    if (IELMBackground* display = DisplayBackground()) {
        TPoint q;
        // The qualified call is deliberate: the override in this class would pass the offset to
        // the display's own mapping instead of mapping it through the panel.
        TELMCustomBevelPanel::BackMapPoint(Offset, q);
        // If the display draws nothing, the buffer and then the inherited provider get their turn.
        if (display->BackDrawArea(Canvas, DestRect, q, Flags)) return true;
    }
    if (FBackBuffer && Canvas) {
        TCanvas* source = FBackBuffer->GetCanvas();
        // For the whole client area, buffer and canvas coordinates agree, so copying just the clip
        // rectangle is enough and saves work on partial repaints.
        if (DestRect == GetClientRect()) {
            const TRect clip = Canvas->GetClipRect();
            Canvas->CopyRect(clip, source, clip);
        } else {
            TRect from = DestRect;
            // A child area starting at x 10 with Offset.X 5 is copied from x 15 of the buffer.
            OffsetRect(from, Offset.X, Offset.Y);
            Canvas->CopyRect(DestRect, source, from);
        }
        return true;
    }
    return TELMCustomBevelPanel::BackDrawArea(Canvas, DestRect, Offset, Flags);
}

void TELMCustomParentPanel::DrawBackground() {
    // The inherited drawing also runs when a background was expected but BackDrawArea could not
    // draw it.
    if ((FBackBuffer || HasTransparentBackground()) && BackDrawArea(GetCanvas(), GetClientRect(), TPoint{0, 0}, 0))
        return;
    TELMCustomBevelPanel::DrawBackground();
}

void TELMCustomParentPanel::Paint() {
    if (IsLoading()) return;
    DrawBackground();
    if (IsDesigning() && ShowDesignFrame()) {
        DrawDesignFrame();
        // At design time the frame replaces the bevel and the size grip.
        return;
    }
    TRect inner;
    GetBevel()->DrawBevel(GetCanvas(), GetClientRect(), inner, GetFaceTransparent());
    if (GetSizeGrip()) DrawSizeGrip();
}

void TELMCustomParentPanel::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_SIZE:
            // Without force, so the buffer is redrawn just when it no longer covers the client
            // area; this happens before the inherited handling of the new size.
            if (!IsLoading()) UpdateBackBuffer(false);
            break;
        case ELM_PARENTBACKCHANGED:
            // With a display as source, the panel's own buffer is not affected: the news goes
            // straight to the children and the inherited handling is skipped.
            if (DisplayBackground()) {
                if (!IsLoading() && !IsReading() && !IsDestroying()) BackUpdate();
                return;
            }
            break;
        default: break;
    }
    TELMCustomBevelPanel::WndProc(Message);
}
