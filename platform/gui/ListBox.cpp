/*
 * Draws, scrolls and hit-tests its own list of strings. Painting and the mouse share ItemRect,
 * which derives each row from ItemsArea, GetItemHeight and FTopIndex, so a click lands on the row
 * that was drawn. SetTopIndex keeps the scroll position in range for the keys, the wheel, the
 * scroll bar and changed strings. Mouse and keys call SetItemIndex and then
 * SelectionChangedByUser; code that sets the index directly does not report a change by the user.
 */
#include "platform/gui/ListBox.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/rtl/PropInfo.h"

TCustomListBox::TCustomListBox(TComponent* AOwner) : TCustomControl(AOwner), FItems(std::make_unique<TStringList>()) {
    FWidth = 121;
    FHeight = 97;
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    // OnClick follows selection changes only, not every click.
    FControlStyle = TControlStyle{csSetCaption, csDoubleClicks, csOpaque, csCaptureMouse};
    FItems->SetOnChange([this](TObject*) { ItemsChanged(); });
}

// The handler set in the constructor captures this, so it is unhooked before the members go; a
// late change in the strings must not call into a half-destroyed control.
TCustomListBox::~TCustomListBox() { FItems->SetOnChange(nullptr); }

void TCustomListBox::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TCustomListBox> d(table);
    d.Integer("ItemHeight", &TCustomListBox::GetItemHeight, &TCustomListBox::SetItemHeight).Default(0);
    d.Bool("Sorted", &TCustomListBox::GetSorted, &TCustomListBox::SetSorted).Default(false);
    d.Enum("Style", &TCustomListBox::GetStyle, &TCustomListBox::SetStyle,
           {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"})
        .Default(lbStandard);
}

void TCustomListBox::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::SetItems(TStrings* value) {
    if (value && value != FItems.get()) FItems->Assign(value);
}

void TCustomListBox::ItemsChanged() {
    // The selection is kept by index, not by string, and is dropped when that index no longer
    // exists.
    if (FItemIndex >= GetCount()) FItemIndex = -1;
    // Not a no-op: it clamps the old top row to the new count. With 7 rows showing and the list
    // cut from 20 to 10 items, a top of 8 becomes 3.
    SetTopIndex(FTopIndex);
    Invalidate();
}

void TCustomListBox::SetItemIndex(int32_t value) {
    if (value < 0 || value >= GetCount()) value = -1;
    if (value == FItemIndex) return;
    FItemIndex = value;
    if (value >= 0) MakeVisible(value);
    Invalidate();
}

void TCustomListBox::SetTopIndex(int32_t value) {
    // The inner max covers lists shorter than the view, since std::clamp needs its upper bound not
    // below the lower one.
    int32_t top = std::clamp(value, 0, std::max(0, GetCount() - VisibleRows()));
    if (top == FTopIndex) return;
    FTopIndex = top;
    Invalidate();
}

int32_t TCustomListBox::GetItemHeight() const {
    if (FItemHeight > 0) return FItemHeight;
    // Zero means not measured yet; CM_FONTCHANGED sets it back. The result is at least 1 because
    // VisibleRows divides by it.
    if (FFontItemHeight == 0) {
        TBitmap measure(1, 1);
        measure.GetCanvas()->GetFont()->Assign(*FFont);
        FFontItemHeight = std::max(1, measure.GetCanvas()->TextHeight("Wq"));
    }
    return FFontItemHeight;
}

void TCustomListBox::SetItemHeight(int32_t value) {
    FItemHeight = std::max(0, value);
    Invalidate();
}

void TCustomListBox::SetStyle(TListBoxStyle value) {
    FStyle = value;
    Invalidate();
}

void TCustomListBox::SetSorted(bool value) {
    FSorted = value;
    FItems->SetSorted(value);
}

// The division drops a partly visible row: a height of 93 with rows of 13 gives 7.
int32_t TCustomListBox::VisibleRows() { return std::max(1, ItemsArea().Height() / GetItemHeight()); }

TRect TCustomListBox::ItemsArea() {
    TRect r = GetClientRect();
    if (GetCount() * GetItemHeight() > r.Height()) r.Right = std::max(r.Left, r.Right - kScrollBarSize);
    return r;
}

TRect TCustomListBox::ItemRect(int32_t Index) {
    TRect area = ItemsArea();
    int32_t h = GetItemHeight();
    int32_t top = area.Top + (Index - FTopIndex) * h;
    return TRect{area.Left, top, area.Right, top + h};
}

int32_t TCustomListBox::ItemAtPos(TPoint Pos, bool Existing) {
    if (PtInRect(GetClientRect(), Pos)) {
        TRect area = ItemsArea();
        for (int32_t i = FTopIndex; i < GetCount(); ++i) {
            TRect r = ItemRect(i);
            if (r.Top >= area.Bottom) break;
            if (PtInRect(r, Pos)) return i;
        }
    }
    return Existing ? -1 : GetCount();
}

// Scrolls no further than needed: with top 0 and 7 rows, index 9 makes top 3, which leaves 9 as
// the last whole row.
void TCustomListBox::MakeVisible(int32_t index) {
    if (index < FTopIndex)
        SetTopIndex(index);
    else if (index >= FTopIndex + VisibleRows())
        SetTopIndex(index - VisibleRows() + 1);
}

void TCustomListBox::DrawItem(int32_t Index, TRect Rect, TOwnerDrawState State) {
    TCanvas* c = GetCanvas();
    if (FStyle != lbStandard && FOnDrawItem) {
        // The handler finds brush and font ready in the row's colours, but the highlight shows
        // only if it fills the rectangle itself.
        c->GetBrush()->SetColor(State.Contains(odSelected) ? clHighlight : FColor);
        c->GetFont()->Assign(*FFont);
        if (State.Contains(odSelected)) c->GetFont()->SetColor(clHighlightText);
        FOnDrawItem(this, Index, Rect, State);
        return;
    }
    bool selected = State.Contains(odSelected);
    c->FillSolid(Rect, selected ? clHighlight : FColor);
    c->SetBkMode(TRANSPARENT);
    c->SetTextColor(ColorToRGB(!GetEnabled() ? clGrayText : selected ? clHighlightText : FFont->GetColor()));
    TRect text = Rect;
    text.Left += 2;
    ::DrawText(c, FItems->Get(Index), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void TCustomListBox::Paint() {
    TCanvas* c = GetCanvas();
    c->GetFont()->Assign(*FFont);
    TRect client = GetClientRect();
    c->FillSolid(client, FColor);
    TRect area = ItemsArea();
    bool focused = Focused();
    for (int32_t i = FTopIndex; i < GetCount(); ++i) {
        TRect r = ItemRect(i);
        if (r.Top >= area.Bottom) break;
        TOwnerDrawState state;
        if (i == FItemIndex) state.Include(odSelected);
        if (!GetEnabled()) state.Include(odDisabled);
        if (focused && i == FItemIndex) state.Include(odFocused);
        // Clips to the rows' area so that an item cannot paint over the scroll bar; the focus
        // frame follows once the clip is gone, on top of the finished item.
        c->IntersectClipRect(area);
        DrawItem(i, r, state);
        c->SelectClipRgn(nullptr);
        if (state.Contains(odFocused)) ::DrawFocusRect(c, r);
    }
    if (area.Right < client.Right)
        DrawScrollBar(c, TRect{area.Right, client.Top, client.Right, client.Bottom}, true, FTopIndex, VisibleRows(),
                      GetCount() - VisibleRows());
}

void TCustomListBox::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
        case CM_FONTCHANGED:
            FFontItemHeight = 0;
            Invalidate();
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case CM_ENABLEDCHANGED: Invalidate(); break;
        default: break;
    }
    TCustomControl::WndProc(Message);
}

void TCustomListBox::SelectionChangedByUser() { Click(); }

void TCustomListBox::ScrollByBar(uint16_t code) {
    switch (code) {
        case SB_LINEUP: SetTopIndex(FTopIndex - 1); break;
        case SB_LINEDOWN: SetTopIndex(FTopIndex + 1); break;
        case SB_PAGEUP: SetTopIndex(FTopIndex - VisibleRows()); break;
        case SB_PAGEDOWN: SetTopIndex(FTopIndex + VisibleRows()); break;
        default: break;
    }
}

void TCustomListBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft) {
        if (CanFocus() && !Focused()) SetFocus();
        TRect client = GetClientRect();
        TRect area = ItemsArea();
        if (X >= area.Right) {
            TRect bar{area.Right, client.Top, client.Right, client.Bottom};
            ScrollByBar(HitScrollBar(bar, true, TPoint{X, Y}, FTopIndex, VisibleRows(), GetCount() - VisibleRows()));
        } else {
            int32_t index = ItemAtPos(TPoint{X, Y}, true);
            // A press on the selected item or on empty space leaves the selection alone and does
            // not report a change.
            if (index >= 0 && index != FItemIndex) {
                SetItemIndex(index);
                SelectionChangedByUser();
            }
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomListBox::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    // Dragging selects only while the mouse is captured, so a button pressed elsewhere and moved
    // over the list does nothing.
    if (Shift.Contains(ssLeft) && GetMouseCapture() && X < ItemsArea().Right) {
        int32_t index = ItemAtPos(TPoint{X, Y}, true);
        if (index >= 0 && index != FItemIndex) {
            SetItemIndex(index);
            SelectionChangedByUser();
        }
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomListBox::KeyDown(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    if (GetCount() == 0) return;
    // Targets may overshoot and are clamped below. Page Down with nothing selected and 7 rows goes
    // to index 6; Page Up from 3 gives -3, which becomes 0.
    int32_t target = FItemIndex;
    switch (Key) {
        case VK_UP: target = FItemIndex < 0 ? 0 : FItemIndex - 1; break;
        case VK_DOWN: target = FItemIndex + 1; break;
        case VK_PRIOR: target = FItemIndex - (VisibleRows() - 1); break;
        case VK_NEXT: target = std::max(0, FItemIndex) + VisibleRows() - 1; break;
        case VK_HOME: target = 0; break;
        case VK_END: target = GetCount() - 1; break;
        default: return;
    }
    target = std::clamp(target, 0, GetCount() - 1);
    // Marks the key as used even when the selection is already at the end.
    Key = 0;
    if (target != FItemIndex) {
        SetItemIndex(target);
        SelectionChangedByUser();
    }
}

bool TCustomListBox::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    // The division comes first, so each full notch moves 3 rows: a delta of 240 scrolls up 6, and
    // less than one notch gives 0.
    SetTopIndex(FTopIndex - WheelDelta / WHEEL_DELTA * 3);
    return true;
}
