/*
 * Extends a combo box with a flat frame, a group of recent entries at the head of the list,
 * type-ahead completion and handing the focus to another control; a descendant lists the printers.
 * Keys reach TrackKey from the hooked inner edit and from the combo's own WndProc, and selections
 * reach SelectionChanged through CN_COMMAND. The first FRecentCount items are the recent ones,
 * newest first. FTyped tells typing from choosing and decides whether a selection passes the focus
 * on.
 */
#include "ui/controls/ELMCustomComboBox.h"

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/print/Printers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMClass.h"

TELMCustomComboBox::TELMCustomComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}

TELMCustomComboBox::~TELMCustomComboBox() {
    // The timer's callback holds this, so it goes before the rest is taken down.
    FTimer.reset();
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
}

void TELMCustomComboBox::Loaded() {
    TCustomComboBox::Loaded();
    // Posted, so the width is applied only after the messages already waiting.
    if (HandleAllocated()) PostMessage(GetHandle(), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(FDropDownWidth), 0);
}

void TELMCustomComboBox::SetFlat(bool Value) {
    FFlat = Value;
    Invalidate();
}

void TELMCustomComboBox::SetDropDownWidth(int32_t Value) {
    FDropDownWidth = Value;
    // A negative width is sent as 0, though the field keeps it. CreateWnd sends a width other than
    // 0 again, as a new window starts without it.
    if (HandleAllocated()) PostMessage(GetHandle(), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(std::max(Value, 0)), 0);
}

void TELMCustomComboBox::SetFocusControl(TWinControl* Value) {
    // The old control is released before the new one is registered, so assigning the same control
    // again ends with it registered.
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = Value;
    if (Value) Value->FreeNotification(this);
}

void TELMCustomComboBox::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomComboBox::Notification(AComponent, Operation);
    // Clears the pointer when the control is destroyed, so HandOverFocus cannot use it afterwards.
    if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TELMCustomComboBox::DeleteRecent(int32_t Count) {
    // Deleting item 0 moves the rest up, so the same index serves every round; the loop ends early
    // on an empty list.
    for (int32_t i = 0; i < Count && GetItems()->GetCount() > 0; ++i) GetItems()->Delete(0);
}

void TELMCustomComboBox::SetRecentItems(bool Value) {
    if (!Value && FRecentEnabled) {
        // Recent entries are extra copies of items further down, so removing them loses no choice.
        DeleteRecent(FRecentCount);
        FRecentCount = 0;
    }
    FRecentEnabled = Value;
    if (Value) SetStyle(csOwnerDrawFixed);
}

void TELMCustomComboBox::SetMaxRecentItems(int32_t Value) {
    FRecentMax = std::max(Value, 0);
    if (FRecentCount > FRecentMax) {
        const int32_t extra = FRecentCount - FRecentMax;
        // The oldest entries are the last of the group. Going from 5 to 3 deletes index 3 twice,
        // which removes the entries at 3 and 4.
        for (int32_t i = 0; i < extra; ++i) GetItems()->Delete(FRecentMax);
        FRecentCount = FRecentMax;
    }
}

void TELMCustomComboBox::CreateWnd() {
    TCustomComboBox::CreateWnd();
    // The inner edit sees the typed keys; the combo tracks them before the edit handles them.
    TEdit* edit = GetEdit();
    // The window can be created more than once. Remembering the hooked edit keeps the same one
    // from being wrapped twice, which would track every key twice.
    if (edit && edit != FHookedEdit) {
        FHookedEdit = edit;
        TWndMethod editProc = edit->GetWindowProc();
        edit->SetWindowProc([this, editProc](TMessage& m) {
            // Key and focus flags are set before the edit handles the message, and the frame is
            // drawn after it, over whatever the edit has painted.
            if (m.Msg == WM_KEYDOWN) TrackKey(static_cast<uint16_t>(m.WParam));
            if (m.Msg == WM_KILLFOCUS) FFocusedByMessage = false;
            if (m.Msg == WM_SETFOCUS) FFocusedByMessage = true;
            editProc(m);
            if (m.Msg == WM_SETFOCUS || m.Msg == WM_KILLFOCUS) DrawFrame();
        });
    }
    if (FDropDownWidth != 0) Perform(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(FDropDownWidth), 0);
}

void TELMCustomComboBox::TrackKey(uint16_t Key) {
    switch (Key) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        // Moving through the list counts as choosing, so a selection made this way may pass the
        // focus on; other keys count as typing.
        case VK_DOWN: FTyped = false; break;
        default: FTyped = true; break;
    }
    if (Key == VK_RETURN && FFocusControl) HandOverFocus();
    if (!FTypeAhead) return;
    if (!FTimer)
        FTimer =
            std::make_unique<TELMTimer>(FTypeAheadDelay, FUseGlobalTimer, false, [this](TObject*) { TypeAheadTick(); });
    // Each key stops the running wait, so completion comes only after a pause in typing.
    FTimer->SetEnabled(false);
    if (Key == VK_BACK || Key == VK_DELETE) {
        // Deleting text gets a longer wait, so the completion does not come straight back: a delay
        // of 300 becomes 1300. The sum must fit in 16 bits.
        FTimer->SetInterval(static_cast<uint16_t>(FTypeAheadDelay + 1000));
        FTimer->SetEnabled(true);
    } else if (Key >= 32) {
        FTimer->SetInterval(FTypeAheadDelay);
        FTimer->SetEnabled(true);
    }
}

void TELMCustomComboBox::TypeAheadTick() {
    // Stopped rather than freed: a timer may not be freed inside its own event.
    FTimer->SetEnabled(false);
    TEdit* edit = GetEdit();
    // A combo without an inner edit has no text to complete.
    if (!edit) return;
    const AnsiString text = edit->GetText();
    if (text.empty()) return;
    for (int32_t i = 0; i < GetItems()->GetCount(); ++i) {
        const AnsiString item = GetItems()->Get(i);
        // Accepts the first item that begins with the typed text, case included. Recent entries
        // stand first and so win.
        if (item.compare(0, text.size(), text) != 0 || item.size() < text.size()) continue;
        // Selecting the item replaces the text, so the caret is saved and the added part marked
        // for the next key to overwrite. After "Ar", the item "Arial" gets caret 2 and a selection
        // of 5 - 2 = 3.
        const int32_t caret = edit->GetSelStart();
        SetItemIndex(i);
        edit->SetSelStart(caret);
        edit->SetSelLength(static_cast<int32_t>(item.size()) - caret);
        return;
    }
}

void TELMCustomComboBox::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_SETFOCUS: FFocusedByMessage = true; break;
        case WM_KILLFOCUS: FFocusedByMessage = false; break;
        // A mouse press ends typing, so the selection that follows counts as a choice.
        case WM_LBUTTONDOWN: FTyped = false; break;
        case CM_MOUSEENTER: FMouseOver = true; break;
        case CM_MOUSELEAVE: FMouseOver = false; break;
        default: break;
    }
    // The flags above are set first so that code run by the inherited handler sees them; the frame
    // is drawn afterwards so that it ends up on top.
    TCustomComboBox::WndProc(Message);
    switch (Message.Msg) {
        case CN_COMMAND:
            if (HIWORD(Message.WParam) == CBN_SELCHANGE) SelectionChanged();
            break;
        case WM_KEYDOWN: TrackKey(static_cast<uint16_t>(Message.WParam)); break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case CM_MOUSEENTER:
        case CM_MOUSELEAVE: DrawFrame(); break;
        default: break;
    }
}

void TELMCustomComboBox::SelectionChanged() {
    const int32_t index = GetItemIndex();
    if (FRecentEnabled && index >= 0) {
        const AnsiString text = GetItems()->Get(index);
        int32_t found = -1;
        // Only the recent group is searched, since the same text also stands in the ordinary part
        // of the list.
        for (int32_t i = 0; i < FRecentCount; ++i)
            if (GetItems()->Get(i) == text) {
                found = i;
                break;
            }
        // Nothing moves when the text is already on top or no recent entries are kept.
        if (found != 0 && FRecentMax > 0) {
            // A recent entry chosen again moves to the top rather than appearing twice.
            if (found > 0) {
                GetItems()->Delete(found);
                --FRecentCount;
            }
            // Makes room by dropping the oldest entry. With a maximum of 2 and B, A as recent,
            // choosing C deletes A and leaves C, B; choosing A has already removed its old copy,
            // so B stays.
            if (FRecentCount >= FRecentMax) {
                GetItems()->Delete(FRecentCount - 1);
                --FRecentCount;
            }
            ++FRecentCount;
            GetItems()->Insert(0, text);
            // The insertion moved the items down, so the selection is set to the new top entry.
            SetItemIndex(0);
        }
    }
    // The focus stays while the list is open, when the user may still be looking, and while text
    // is being typed.
    if (!GetDroppedDown() && !FTyped && FFocusControl) HandOverFocus();
    DrawFrame();
}

void TELMCustomComboBox::HandOverFocus() {
    if (!FFocusControl) return;
    TCustomForm* mine = GetParentForm(this);
    TCustomForm* theirs = GetParentForm(FFocusControl);
    if (mine == theirs) {
        // On the same form the focus can be set directly, provided the control can take it now.
        if (FFocusControl->CanFocus()) FFocusControl->SetFocus();
        return;
    }
    // For another form the messages are posted, form first and control second, so they run after
    // the current message is finished.
    if (theirs && theirs->HandleAllocated()) PostMessage(theirs->GetHandle(), WM_SETFOCUS, 0, 0);
    if (FFocusControl->HandleAllocated()) PostMessage(FFocusControl->GetHandle(), WM_SETFOCUS, 0, 0);
}

bool TELMCustomComboBox::ShowsFlatLook() const {
    TEdit* edit = GetEdit();
    // The inner edit holds the focus in an editable combo, so it is asked as well as the flag.
    const bool focused = FFocusedByMessage || (edit && const_cast<TEdit*>(edit)->Focused());
    return FFlat && !FMouseOver && !focused && !GetDroppedDown();
}

void TELMCustomComboBox::Paint() {
    // Messages handled during the inherited paint can call DrawFrame; the flag holds those back so
    // that the frame is drawn once, at the end.
    FPainting = true;
    TCustomComboBox::Paint();
    FPainting = false;
    DrawFrame();
}

void TELMCustomComboBox::DrawFrame() {
    if (!HandleAllocated() || FPainting) return;
    TCanvas* canvas = GetCanvas();
    TRect r = GetClientRect();
    canvas->GetBrush()->SetStyle(bsSolid);
    if (ShowsFlatLook()) {
        // Both looks replace the whole border ring by ring, so neither leaves traces of the other.
        // On a client area of 100 by 21 the flat rings start at 0, 1 and 2 pixels from the edge.
        canvas->GetBrush()->SetColor(clBtnFace);
        canvas->FrameRect(r);
        InflateRect(r, -1, -1);
        canvas->FrameRect(r);
        InflateRect(r, -1, -1);
        canvas->GetBrush()->SetColor(clWindow);
        canvas->FrameRect(r);
    } else {
        canvas->GetBrush()->SetColor(clWindowFrame);
        canvas->FrameRect(r);
        InflateRect(r, -1, -1);
        canvas->GetBrush()->SetColor(clBtnFace);
        canvas->FrameRect(r);
        InflateRect(r, -1, -1);
        DrawEdge(canvas->Handle(), r, EDGE_SUNKEN, BF_RECT);
    }
}

// ---- TELMPrinterComboBox --------------------------------------------------------------------

TELMPrinterComboBox::TELMPrinterComboBox(TComponent* AOwner)
    : TELMCustomComboBox(AOwner), FSymbol(std::make_unique<TBitmap>()) {
    SetSorted(true);
    // With this style the list entries are painted by DrawItem.
    SetStyle(csOwnerDrawFixed);
    SetItemHeight(15);
    FSymbol->LoadFromResourceName("ELMBMPFONT");
}

TELMPrinterComboBox::~TELMPrinterComboBox() = default;

void TELMPrinterComboBox::Loaded() {
    TELMCustomComboBox::Loaded();
    TStringList names;
    for (const AnsiString& name : Printer()->GetPrinters()) names.Add(name);
    GetItems()->Assign(&names);
    // The list is sorted, so its positions differ from the printer object's; the active printer is
    // looked up by name. A name not found gives -1, which selects nothing.
    if (FOptions.Contains(poStartWithActive) && !Printer()->NoPrinters())
        SetItemIndex(GetItems()->IndexOf(Printer()->GetPrinterName()));
}

void TELMPrinterComboBox::SetOptions(TELMPrinterCBOptions Value) {
    FOptions = Value;
    Change();
}

void TELMPrinterComboBox::DestroyWnd() {
    // The text is saved while the window still exists, for CreateWnd to find the selection again.
    FTextBeforeRecreate = GetText();
    FHadWindow = true;
    TELMCustomComboBox::DestroyWnd();
}

void TELMPrinterComboBox::CreateWnd() {
    TELMCustomComboBox::CreateWnd();
    // The flag skips the first creation, when there is no earlier text to restore.
    if (FHadWindow) ReselectByText(FTextBeforeRecreate);
}

void TELMPrinterComboBox::ReselectByText(const AnsiString& Text) {
    int32_t found = -1;
    // Ignores case and stops at the first match. Without a match the selection is cleared, and
    // Change runs in both cases.
    for (int32_t i = 0; i < GetItems()->GetCount() && found < 0; ++i)
        if (SameText(GetItems()->Get(i), Text)) found = i;
    SetItemIndex(found);
    Change();
}

void TELMPrinterComboBox::WndProc(TMessage& Message) {
    TELMCustomComboBox::WndProc(Message);
    if (Message.Msg == CM_FONTCHANGED) {
        TBitmap probe;
        probe.GetCanvas()->SetFont(*GetFont());
        // Measured on a bitmap, so no window is needed. A text height of 13 gives 14, and one of 8
        // is raised to the minimum of 10.
        SetItemHeight(std::max(probe.GetCanvas()->TextHeight("Ag") + 1, 10));
        // Recreating brings the new item height into the window; DestroyWnd and CreateWnd carry
        // the selection across by its text.
        if (HandleAllocated()) RecreateWnd();
    }
}

void TELMPrinterComboBox::SelectionChanged() {
    // The inherited call may move the entry to the top of the recent group, so the text is read
    // only afterwards.
    TELMCustomComboBox::SelectionChanged();
    if (!FOptions.Contains(poActivatePrinter)) return;
    const auto& names = Printer()->GetPrinters();
    const AnsiString text = GetText();
    auto it = std::find(names.begin(), names.end(), text);
    // A name no longer listed is refused here: the printer object would take -1 as its default.
    if (it == names.end()) throw EPrinter("Printer selected is not valid");
    // The index counts in the printer object's own list, not in the sorted one shown here.
    Printer()->SetPrinterIndex(static_cast<int32_t>(it - names.begin()));
}

void TELMPrinterComboBox::DrawItem(int32_t Index, TRect Rect, TOwnerDrawState State) {
    TCanvas* canvas = GetCanvas();
    canvas->GetBrush()->SetStyle(bsSolid);
    if (State.Contains(odSelected)) {
        canvas->GetBrush()->SetColor(clHighlight);
        canvas->GetFont()->SetColor(clHighlightText);
    } else {
        canvas->GetBrush()->SetColor(GetColor());
        canvas->GetFont()->SetColor(GetEnabled() ? GetFont()->GetColor() : clInactiveCaption);
    }
    canvas->FillRect(Rect);
    if (State.Contains(odFocused)) canvas->DrawFocusRect(Rect);
    // A clear brush keeps the text from painting its own box over the highlight.
    canvas->GetBrush()->SetStyle(bsClear);
    if (Index >= 0 && Index < GetItems()->GetCount())
        canvas->TextOut(Rect.Left + 3, Rect.Top + 1, GetItems()->Get(Index));
    // The last recent entry closes the recent group with a separator line pair.
    if (GetRecentItems() && Index == GetRecentCount() - 1) {
        canvas->GetPen()->SetColor(clBtnShadow);
        for (int32_t dy : {3, 1}) {
            canvas->MoveTo(Rect.Left, Rect.Bottom - dy);
            canvas->LineTo(Rect.Right, Rect.Bottom - dy);
        }
    }
}
