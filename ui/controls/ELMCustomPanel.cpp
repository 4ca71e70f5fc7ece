/*
 * Passes the background behind the panel on to its children. BackDrawArea turns a child's offset
 * into a bitmap position through BackMapPoint, and a change message makes the panel refresh its
 * children.
 */
#include "ui/controls/ELMCustomPanel.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Colors.h"

TELMCustomPanel::TELMCustomPanel(TComponent* AOwner) : TELMCustomControl(AOwner) {
    FControlStyle =
        TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque, csReplicatable};
    SetColor(clBtnFace);
}

void TELMCustomPanel::WndProc(TMessage& Message) {
    // Consumed here; the inherited procedure does not see it.
    if (Message.Msg == ELM_PANELBACKCHANGED) {
        BackUpdate();
        return;
    }
    TELMCustomControl::WndProc(Message);
}

bool TELMCustomPanel::BackDrawArea(TCanvas* Canvas, const TRect& DestRect, TPoint Offset, uint32_t) {
    TBitmap* bitmap = GetBackBitmap();
    if (!bitmap || !Canvas) return false;
    TPoint q;
    BackMapPoint(Offset, q);
    Canvas->CopyRect(DestRect, bitmap->GetCanvas(),
                     Bounds(DestRect.Left + q.X, DestRect.Top + q.Y, DestRect.Width(), DestRect.Height()));
    return true;
}

void TELMCustomPanel::BackMapPoint(TPoint P, TPoint& Q) {
    const TRect client = GetClientRect();
    // A panel 200 wide with a client width of 196 has a 2-pixel border each side, so P.X 10
    // becomes 12 before the mapping through the parents.
    const TPoint shifted{P.X + (GetWidth() - client.Width()) / 2, P.Y + (GetHeight() - client.Height()) / 2};
    ELMBackMapPoint(this, shifted, Q);
}

void TELMCustomPanel::NotifyChildren(UINT Msg) {
    for (int i = 0; i < GetControlCount(); ++i) GetControl(i)->Perform(Msg);
}
