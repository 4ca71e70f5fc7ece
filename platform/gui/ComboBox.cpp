/*
 * Runs a combo box from three parts: the control, which owns the items, index and text; an
 * optional child edit; and a popup list made on first use. List choices and closed-list steps set
 * FItemIndex first and then send CN_COMMAND, whose handler copies the item's text and fires the
 * events. Text flows both ways between combo and edit, with FSyncing stopping each side from
 * echoing the other. The popup reports back through ListClosed and borrows the combo's DrawItem
 * for its rows.
 */
#include "platform/gui/ComboBox.h"

#include <algorithm>
#include <cctype>

#include "platform/gfx/Gdi.h"
#include "platform/gui/PopupWindow.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/PropInfo.h"

namespace {

// The drop-down list; it holds the mouse while it shows, so a press anywhere else closes it.
class TComboDropList : public TPopupWindow<TCustomListBox> {
public:
    explicit TComboDropList(TCustomComboBox* combo) : TPopupWindow(combo), FCombo(combo) {}

protected:
    // Rows go through the combo, so its DrawItem override or OnDrawItem handler also serves the
    // list.
    void DrawItem(int32_t Index, TRect Rect, TOwnerDrawState State) override {
        FCombo->DrawListItem(GetCanvas(), Index, Rect, State);
    }
    void MouseDown(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
        TRect client = GetClientRect();
        if (!PtInRect(client, TPoint{X, Y})) {
            FCombo->ListClosed(-1);
            return;
        }
        TRect area = ItemsArea();
        // A press right of the rows belongs to the scroll bar. It returns before FPressed is set,
        // so its release does not choose a row.
        if (X >= area.Right) {
            ScrollByBar(HitScrollBar(TRect{area.Right, client.Top, client.Right, client.Bottom}, true, TPoint{X, Y},
                                     GetTopIndex(), VisibleRows(), GetCount() - VisibleRows()));
            return;
        }
        FPressed = true;
        int32_t index = ItemAtPos(TPoint{X, Y}, true);
        if (index >= 0) SetItemIndex(index);
    }
    // The highlight follows the mouse with no button held; the combo's own index stays as it was
    // until ListClosed.
    void MouseMove(TShiftState, int32_t X, int32_t Y) override {
        if (X >= ItemsArea().Right) return;
        int32_t index = ItemAtPos(TPoint{X, Y}, true);
        if (index >= 0) SetItemIndex(index);
    }
    void MouseUp(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
        // Only a release that follows a press in the list's rows area may choose. A release left
        // over from the click that opened the list is ignored.
        if (!FPressed) return;
        FPressed = false;
        int32_t index = ItemAtPos(TPoint{X, Y}, true);
        if (index >= 0) FCombo->ListClosed(index);
    }

private:
    TCustomComboBox* FCombo;
    bool FPressed = false;
};

}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TCustomControl(AOwner), FItems(std::make_unique<TStringList>()) {
    FWidth = 145;
    FHeight = 21;
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    FControlStyle = TControlStyle{csCaptureMouse, csSetCaption, csDoubleClicks, csOpaque, csClickEvents};
    FItems->SetOnChange([this](TObject*) { ItemsChanged(); });
    // The default style has an edit, so it is created here; CreateWnd calls this again to lay it
    // out once the window exists.
    UpdateEdit();
}

// FItems is destroyed after this body runs, so the handler is removed first to keep a late change
// notice from reaching a combo that is being torn down.
TCustomComboBox::~TCustomComboBox() { FItems->SetOnChange(nullptr); }

void TCustomComboBox::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TCustomComboBox> d(table);
    d.Integer("DropDownCount", &TCustomComboBox::GetDropDownCount, &TCustomComboBox::SetDropDownCount).Default(8);
    d.Integer("ItemHeight", &TCustomComboBox::GetItemHeight, &TCustomComboBox::SetItemHeight).Default(0);
    d.Bool("Sorted", &TCustomComboBox::GetSorted, &TCustomComboBox::SetSorted).Default(false);
    d.Enum("Style", &TCustomComboBox::GetStyle, &TCustomComboBox::SetStyle,
           {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"})
        .Default(csDropDown);
}

void TCustomComboBox::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomComboBox::CreateWnd() {
    TCustomControl::CreateWnd();
    UpdateEdit();
}

// Makes the edit exist exactly when the style calls for one, then lays it out and loads FText into
// it. It can be called repeatedly: an existing edit is kept and only repositioned and refilled.
void TCustomComboBox::UpdateEdit() {
    if (!HasEdit()) {
        if (FEdit) {
            TEdit* edit = FEdit;
            // Cleared before the delete so that messages arriving during destruction find no edit.
            FEdit = nullptr;
            delete edit;
        }
        return;
    }
    if (!FEdit) {
        FEdit = new TEdit(this);
        FEdit->SetCtl3D(false);
        // The combo itself is the tab stop and DoEnter hands the focus on, so Tab does not stop
        // twice.
        FEdit->SetTabStop(false);
        FEdit->SetParent(this);
        FEdit->SetOnChange([this](TObject*) {
            // Text written by the combo itself is not typing, so it must not alter the index or
            // fire OnChange.
            if (FSyncing) return;
            FSyncing = true;
            SetText(FEdit->GetText());
            // Typed text that matches an item selects it; otherwise the index becomes -1.
            FItemIndex = FItems->IndexOf(FEdit->GetText());
            FSyncing = false;
            Change();
        });
        // Keys that steer the list reach the combo before the edit sees them.
        TWndMethod editProc = FEdit->GetWindowProc();
        FEdit->SetWindowProc([this, editProc](TMessage& m) {
            // While the list is open the edit asks for all keys, so Enter and Escape arrive here
            // instead of being taken as dialog keys.
            if (m.Msg == WM_GETDLGCODE && GetDroppedDown()) {
                editProc(m);
                m.Result |= DLGC_WANTALLKEYS;
                return;
            }
            if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) {
                auto key = static_cast<uint16_t>(m.WParam);
                bool steer = key == VK_UP || key == VK_DOWN || key == VK_F4 ||
                             (GetDroppedDown() && (key == VK_RETURN || key == VK_ESCAPE));
                // The combo's KeyDown is called directly and the edit's own procedure is skipped,
                // so Up and Down do not also move the caret.
                if (steer) {
                    KeyDown(key, KeyDataToShiftState(m.LParam));
                    return;
                }
            }
            editProc(m);
        });
    }
    TRect r = GetClientRect();
    // Leaves one pixel at the left and 17 at the right for the button. A client area of 141 by 17
    // gives an edit from x 1 to 124, where ButtonRect begins.
    FEdit->SetBounds(1, std::max(0, (r.Height() - 17) / 2), std::max(0, r.Width() - 18), std::min(r.Height(), 17));
    FSyncing = true;
    FEdit->SetText(FText);
    FSyncing = false;
}

void TCustomComboBox::SetItems(TStrings* value) {
    // Fills the existing list instead of replacing it, which keeps the OnChange hook. Null and the
    // combo's own list are ignored.
    if (value && value != FItems.get()) FItems->Assign(value);
}

void TCustomComboBox::ItemsChanged() {
    // Only an index past the end is dropped; the shown text is left alone.
    if (FItemIndex >= FItems->GetCount()) FItemIndex = -1;
    Invalidate();
}

void TCustomComboBox::Clear() {
    FItems->Clear();
    SetItemIndex(-1);
    SetText(AnsiString());
}

void TCustomComboBox::SetItemIndex(int32_t value) {
    // An index out of range counts as -1, which also empties the text.
    if (value < -1 || value >= FItems->GetCount()) value = -1;
    FItemIndex = value;
    SetText(value >= 0 ? FItems->Get(value) : AnsiString());
    Invalidate();
}

void TCustomComboBox::SetStyle(TComboBoxStyle value) {
    if (value == FStyle) return;
    FStyle = value;
    UpdateEdit();
    Invalidate();
}

int32_t TCustomComboBox::GetItemHeight() const {
    if (FItemHeight > 0) return FItemHeight;
    // A scratch bitmap supplies a canvas to measure on, so the height is available without
    // painting or a window of its own.
    TBitmap measure(1, 1);
    measure.GetCanvas()->GetFont()->Assign(*FFont);
    return std::max(1, measure.GetCanvas()->TextHeight("Wq"));
}

void TCustomComboBox::SetItemHeight(int32_t value) {
    FItemHeight = std::max(0, value);
    Invalidate();
}

void TCustomComboBox::SetSorted(bool value) {
    FSorted = value;
    FItems->SetSorted(value);
}

bool TCustomComboBox::GetDroppedDown() const { return FList && FList->GetVisible(); }

void TCustomComboBox::SetDroppedDown(bool value) {
    // Asking for the current state does nothing, so OnDropDown and OnCloseUp do not fire twice.
    if (value == GetDroppedDown()) return;
    if (!value) {
        ListClosed(-1);
        return;
    }
    // Fired before the items are copied and counted, so a handler can fill the list just in time.
    DropDown();
    if (!FList) FList = new TComboDropList(this);
    FList->GetFont()->Assign(*FFont);
    FList->SetColor(FColor);
    FList->SetItemHeight(GetItemHeight());
    FList->SetItems(FItems.get());
    // An empty list still gets one row. With 3 items, a DropDownCount of 8 and 13-pixel rows, the
    // height is 3 * 13 + 2 = 41.
    int32_t rows = std::max(1, std::min(FDropDownCount, FItems->GetCount()));
    int32_t width = FDroppedWidth > 0 ? FDroppedWidth : FWidth;
    TPoint corner = ClientToScreen(TPoint{0, 0});
    TRect client = GetClientRect();
    int32_t top = corner.Y + client.Height() + 2;
    int32_t height = rows * GetItemHeight() + 2;
    TRect work = GetWorkArea();
    // Flips above the combo only when the list would pass the bottom of the work area and fits
    // above; otherwise it stays below.
    if (top + height > work.Bottom && corner.Y - height - 2 >= work.Top) top = corner.Y - height - 2;
    static_cast<TComboDropList*>(FList)->ShowPopup(Bounds(corner.X - 2, top, width, height), true);
    // Without a selected index, the item equal to the current text is highlighted, if there is
    // one.
    FList->SetItemIndex(FItemIndex >= 0 ? FItemIndex : FItems->IndexOf(FText));
    Invalidate();
}

void TCustomComboBox::ListClosed(int32_t index) {
    // Several paths can close the list, among them a choice, Escape and loss of focus; whichever
    // comes later finds it closed and stops here.
    if (!GetDroppedDown()) return;
    static_cast<TComboDropList*>(FList)->ClosePopup();
    CloseUp();
    Invalidate();
    // Checked after CloseUp because its handler may have changed the items. Choosing the row
    // already selected still notifies, unlike StepSelection.
    if (index >= 0 && index < FItems->GetCount()) {
        FItemIndex = index;
        Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), static_cast<LPARAM>(FHandle));
    }
}

void TCustomComboBox::StepSelection(int32_t delta) {
    if (FItems->GetCount() == 0) return;
    // With nothing selected, the first step lands on item 0 in either direction. At the last of 5
    // items, Down clamps back to 4 and the next line returns without an event.
    int32_t target = std::clamp(FItemIndex < 0 ? 0 : FItemIndex + delta, 0, FItems->GetCount() - 1);
    if (target == FItemIndex) return;
    FItemIndex = target;
    Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), static_cast<LPARAM>(FHandle));
}

void TCustomComboBox::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case CN_COMMAND:
            if (HIWORD(Message.WParam) == CBN_SELCHANGE) {
                // The text is set before Click and Select so that their handlers read the new
                // value.
                if (FItemIndex >= 0 && FItemIndex < FItems->GetCount()) SetText(FItems->Get(FItemIndex));
                if (FEdit) FEdit->SelectAll();
                Click();
                Select();
            }
            return;
        case CB_SETDROPPEDWIDTH:
            FDroppedWidth = std::max<int32_t>(0, static_cast<int32_t>(Message.WParam));
            Message.Result = FDroppedWidth > 0 ? FDroppedWidth : FWidth;
            return;
        case CB_GETDROPPEDWIDTH: Message.Result = FDroppedWidth > 0 ? FDroppedWidth : FWidth; return;
        case CB_SHOWDROPDOWN:
            SetDroppedDown(Message.WParam != 0);
            Message.Result = 1;
            return;
        case CB_GETDROPPEDSTATE: Message.Result = GetDroppedDown() ? 1 : 0; return;
        case CB_GETCOUNT: Message.Result = FItems->GetCount(); return;
        case CB_GETCURSEL: Message.Result = FItemIndex; return;
        case CB_SETCURSEL:
            SetItemIndex(static_cast<int32_t>(Message.WParam));
            Message.Result = FItemIndex;
            return;
        case WM_GETDLGCODE:
            // Arrow keys are claimed so they change the selection instead of moving the focus;
            // Enter and Escape are claimed only while the list is open.
            Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (GetDroppedDown() ? DLGC_WANTALLKEYS : 0);
            return;
        case CM_TEXTCHANGED:
            // Passes text set by code on to the edit. The flag keeps the edit's change handler
            // quiet, so no OnChange results.
            if (FEdit && !FSyncing) {
                FSyncing = true;
                FEdit->SetText(FText);
                FSyncing = false;
            }
            Invalidate();
            break;
        case WM_KILLFOCUS:
            if (GetDroppedDown()) ListClosed(-1);
            Invalidate();
            break;
        case WM_SETFOCUS:
        case CM_ENABLEDCHANGED:
        case CM_FONTCHANGED: Invalidate(); break;
        case WM_SIZE:
            // The base class handles the new size first, and the edit is then laid out from the
            // client area. Returning here avoids running the base twice.
            TCustomControl::WndProc(Message);
            if (FEdit) UpdateEdit();
            return;
        default: break;
    }
    TCustomControl::WndProc(Message);
}

void TCustomComboBox::DoEnter() {
    TCustomControl::DoEnter();
    if (FEdit && FEdit->CanFocus()) {
        FEdit->SetFocus();
        FEdit->SelectAll();
    }
}

TRect TCustomComboBox::ButtonRect() {
    TRect r = GetClientRect();
    return TRect{std::max(r.Left, r.Right - 17), r.Top, r.Right, r.Bottom};
}

void TCustomComboBox::DrawItem(int32_t Index, TRect Rect, TOwnerDrawState State) {
    TCanvas* c = GetCanvas();
    // An owner-drawn style without a handler falls through to the standard drawing.
    if (IsOwnerDrawn() && FOnDrawItem) {
        FOnDrawItem(this, Index, Rect, State);
        return;
    }
    bool selected = State.Contains(odSelected);
    c->FillSolid(Rect, selected ? clHighlight : FColor);
    c->SetBkMode(TRANSPARENT);
    c->SetTextColor(ColorToRGB(!GetEnabled() ? clGrayText : selected ? clHighlightText : FFont->GetColor()));
    TRect text = Rect;
    text.Left += 2;
    ::DrawText(c, Index >= 0 && Index < FItems->GetCount() ? FItems->Get(Index) : FText, text,
               DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// Sets the font and brush before DrawItem, so a handler finds the colours for the row's state
// ready on the combo's canvas.
void TCustomComboBox::DrawListItem(HDC dc, int32_t index, TRect rect, TOwnerDrawState state) {
    AttachCanvas(*FCanvas, dc);
    FCanvas->GetFont()->Assign(*FFont);
    FCanvas->GetBrush()->SetColor(state.Contains(odSelected) ? clHighlight : FColor);
    if (state.Contains(odSelected)) FCanvas->GetFont()->SetColor(clHighlightText);
    // Saved and restored rather than cleared, so a call made while the combo is itself painting
    // leaves its flag intact.
    bool painting = FPainting;
    FPainting = true;
    DrawItem(index, rect, state);
    FPainting = painting;
}

void TCustomComboBox::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    c->FillSolid(r, FColor);
    TRect button = ButtonRect();
    ::DrawFrameControl(c, button, DFC_SCROLL,
                       DFCS_SCROLLCOMBOBOX | (GetDroppedDown() ? DFCS_PUSHED : 0) | (GetEnabled() ? 0 : DFCS_INACTIVE));
    // The edit draws its own text, so only the background and button are needed.
    if (HasEdit()) return;
    TRect item{r.Left + 1, r.Top + 1, button.Left - 1, r.Bottom - 1};
    TOwnerDrawState state{odComboBoxEdit};
    bool focused = Focused() && !GetDroppedDown();
    if (focused) state.Include(odSelected).Include(odFocused);
    if (!GetEnabled()) state.Include(odDisabled);
    c->GetFont()->Assign(*FFont);
    c->GetBrush()->SetColor(focused ? clHighlight : FColor);
    if (focused) c->GetFont()->SetColor(clHighlightText);
    // An owner-drawn combo with no selection stays blank, which spares the handler an index of -1.
    // Other styles let DrawItem fall back to FText.
    if (FItemIndex >= 0 || !IsOwnerDrawn()) DrawItem(FItemIndex, item, state);
    if (focused) ::DrawFocusRect(c, item);
}

void TCustomComboBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft) {
        // Focus already in the child edit counts as the combo's, so a click on the button does not
        // pull it away.
        if (CanFocus() && !Focused() && !(FEdit && FEdit->Focused())) SetFocus();
        // Without an edit the whole face works as the button.
        if (!HasEdit() || PtInRect(ButtonRect(), TPoint{X, Y})) SetDroppedDown(!GetDroppedDown());
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomComboBox::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Runs first so that a handler can swallow the key: if it sets Key to 0, the switch ends in
    // default.
    TCustomControl::KeyDown(Key, Shift);
    bool dropped = GetDroppedDown();
    switch (Key) {
        case VK_F4: SetDroppedDown(!dropped); break;
        case VK_UP:
        case VK_DOWN:
            if (Shift.Contains(ssAlt)) {
                SetDroppedDown(!dropped);
            } else if (dropped) {
                // With the list open only its highlight moves; the combo's index and events wait
                // for Enter.
                int32_t i = FList->GetItemIndex() + (Key == VK_UP ? -1 : 1);
                FList->SetItemIndex(std::clamp(i, 0, std::max(0, FList->GetCount() - 1)));
            } else {
                StepSelection(Key == VK_UP ? -1 : 1);
            }
            break;
        case VK_RETURN:
            if (dropped) ListClosed(FList->GetItemIndex());
            break;
        case VK_ESCAPE:
            if (dropped) ListClosed(-1);
            break;
        default: return;
    }
    Key = 0;
}

void TCustomComboBox::KeyPress(char& Key) {
    TCustomControl::KeyPress(Key);
    // With an edit, characters are left for it. The unsigned cast keeps characters from 128 up
    // from looking like control codes.
    if (HasEdit() || static_cast<uint8_t>(Key) < 32 || FItems->GetCount() == 0) return;
    // A typed character selects the next item that starts with it.
    int32_t count = FItems->GetCount();
    int32_t start = std::max(0, FItemIndex);
    // Starts after the current item and wraps round to it last: from item 2 of 5 the order is 3,
    // 4, 0, 1, 2. Repeating a letter therefore cycles through its matches.
    for (int32_t n = 1; n <= count; ++n) {
        int32_t i = (start + n) % count;
        AnsiString item = FItems->Get(i);
        if (!item.empty() &&
            std::toupper(static_cast<unsigned char>(item[0])) == std::toupper(static_cast<unsigned char>(Key))) {
            if (GetDroppedDown())
                FList->SetItemIndex(i);
            else
                StepSelection(i - FItemIndex);
            break;
        }
    }
    Key = 0;
}

bool TCustomComboBox::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    // The wheel steps the selection only while the list is closed, but is reported as handled
    // either way.
    if (!GetDroppedDown()) StepSelection(WheelDelta > 0 ? -1 : 1);
    return true;
}

void TCustomComboBox::Change() {
    if (FOnChange) FOnChange(this);
}

// OnSelect replaces OnChange for selections; Change is called only when no OnSelect is set.
void TCustomComboBox::Select() {
    if (FOnSelect)
        FOnSelect(this);
    else
        Change();
}

void TCustomComboBox::DropDown() {
    if (FOnDropDown) FOnDropDown(this);
}

void TCustomComboBox::CloseUp() {
    if (FOnCloseUp) FOnCloseUp(this);
}
