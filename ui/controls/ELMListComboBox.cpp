/*
 * Implements a combo box with a drop-down list of strings, and a separate component that offers
 * matching strings under an edit. In the combo, the list window is created on first need and also
 * holds the items, so even a closed combo works through List(). Opening saves the text and selects
 * its item; accepting copies the selected item into the edit, and cancelling puts the saved text
 * back. The auto-complete component hooks the window procedure of the edit that last showed
 * candidates, and FCompleting keeps its own text changes from starting another search.
 */
#include "ui/controls/ELMListComboBox.h"

#include <algorithm>
#include <utility>

#include "platform/gui/ListBox.h"
#include "platform/gui/PopupWindow.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

// The combo's list: it follows the mouse, and a press on an item accepts it.
class TListBoxHack : public TPopupWindow<TListBox> {
public:
    explicit TListBoxHack(TELMCustomListComboBox* Combo) : TPopupWindow(Combo), FCombo(Combo) {}

    void WndProc(TMessage& Message) override {
        switch (Message.Msg) {
            case WM_MOUSEMOVE: {
                const int32_t index = ItemAtPos(PointFromLParam(Message.LParam), true);
                if (index >= 0 && index != GetItemIndex()) SetItemIndex(index);
                return;
            }
            case WM_LBUTTONDOWN: {
                // A press outside the items leaves the selection as it is and still closes the
                // list through CloseUp(true).
                const int32_t index = ItemAtPos(PointFromLParam(Message.LParam), true);
                if (index >= 0) SetItemIndex(index);
                FCombo->CloseUp(true);
                return;
            }
            default: break;
        }
        TPopupWindow::WndProc(Message);
    }

private:
    TELMCustomListComboBox* FCombo;
};

// ---- TELMCustomListComboBox --------------------------------------------------------------------------

TELMCustomListComboBox::TELMCustomListComboBox(TComponent* AOwner) : TELMCustomExtCombo(AOwner) {
    SetInputType(itText);
}

TELMCustomListComboBox::~TELMCustomListComboBox() = default;

TWinControl* TELMCustomListComboBox::CreateDropDownControl() {
    auto* list = new TListBoxHack(this);
    // SetSorted doesn't create the list, so a value set earlier is applied here.
    list->SetSorted(FSorted);
    return list;
}

TListBoxHack* TELMCustomListComboBox::List() {
    EnsureDropDownControl();
    return static_cast<TListBoxHack*>(GetDropDownControl());
}

TCustomListBox* TELMCustomListComboBox::GetListBox() { return List(); }

TStrings* TELMCustomListComboBox::GetItems() { return List()->GetItems(); }

void TELMCustomListComboBox::SetItems(TStrings* Value) { List()->SetItems(Value); }

void TELMCustomListComboBox::SetSorted(bool Value) {
    FSorted = Value;
    if (GetDropDownControl()) List()->SetSorted(Value);
}

void TELMCustomListComboBox::SetStyle(TELMDropDownStyle Value) {
    if (FStyle == Value) return;
    FStyle = Value;
    const bool list = Value == TELMDropDownStyle::csDropDownList;
    SetEditable(!list);
    GetCaret()->SetVisible(!list);
    if (!list && Focused()) GetCaret()->Show();
    Invalidate();
}

TRect TELMCustomListComboBox::GetTextRect() {
    TRect r = TELMCustomExtCombo::GetTextRect();
    if (FStyle == TELMDropDownStyle::csDropDownList) InflateRect(r, -1, -1);
    return r;
}

void TELMCustomListComboBox::DrawText() {
    if (FStyle == TELMDropDownStyle::csDropDownList && Focused() && HandleAllocated()) {
        TCanvas* canvas = GetCanvas();
        TRect r = GetTextRect();
        // GetTextRect shrank the rectangle by one pixel in this style, so growing it by one puts
        // the fill and the focus frame on the base class's rectangle, around the text.
        InflateRect(r, 1, 1);
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(clSilver);
        canvas->FillRect(r);
        canvas->DrawFocusRect(r);
    }
    TELMCustomExtCombo::DrawText();
}

void TELMCustomListComboBox::SizeDropDown() {
    TListBoxHack* list = List();
    // The row height is measured on the combo, and the list gets the combo's font so that its rows
    // fit. With 20 items, FDropDownCount 8 and a row of 13, the height is 8 * 13 + 4 = 108; an
    // empty list gets 4 and the combo's own width.
    const int32_t row = TextHeight("Wq");
    list->GetFont()->Assign(*GetFont());
    list->SetItemHeight(row);
    const int32_t count = list->GetCount();
    const int32_t height = std::min(FDropDownCount, count) * row + 4;
    const int32_t width = FDropDownWidth > 0 && count > 0 ? FDropDownWidth : FWidth;
    list->SetBounds(list->GetLeft(), list->GetTop(), width, height);
}

void TELMCustomListComboBox::DoBeforeDropDown() {
    FSavedText = GetText();
    TELMCustomExtCombo::DoBeforeDropDown();
}

void TELMCustomListComboBox::AfterDropDown() {
    SelectAll();
    // IndexOf gives -1 for text that isn't in the list, which leaves no item selected.
    List()->SetItemIndex(List()->GetItems()->IndexOf(GetText()));
}

void TELMCustomListComboBox::AcceptDropDown() {
    TListBoxHack* list = List();
    // Without a selection FChosenIndex becomes -1 and the text is emptied. Both are set before
    // FOnChoice runs, so a handler can read the new choice.
    FChosenIndex = list->GetItemIndex();
    SetText(FChosenIndex >= 0 ? list->GetItems()->Get(FChosenIndex) : AnsiString());
    SetModified(true);
    if (FOnChoice) FOnChoice(this);
    DoDropDownAccept();
}

void TELMCustomListComboBox::CancelDropDown() {
    SetText(FSavedText);
    DoDropDownCancel();
}

void TELMCustomListComboBox::MoveItem(int32_t Step) {
    TListBoxHack* list = List();
    const int32_t count = list->GetCount();
    if (count == 0) return;
    // Clamping stops at both ends and also handles a list without a selection: from -1, a step of
    // 1 gives 0, and a step of -1 gives -2, which becomes 0. An unchanged index returns early, so
    // reaching an end doesn't accept the same item again.
    const int32_t index = std::clamp(list->GetItemIndex() + Step, 0, count - 1);
    if (index == list->GetItemIndex()) return;
    list->SetItemIndex(index);
    if (!GetDroppedDown()) AcceptDropDown();
}

void TELMCustomListComboBox::NextItem() { MoveItem(1); }

void TELMCustomListComboBox::PreviousItem() {
    // A closed combo steps from the item matching its text, since the text may have changed after
    // the list's index was last set.
    if (!GetDroppedDown()) List()->SetItemIndex(List()->GetItems()->IndexOf(GetText()));
    MoveItem(-1);
}

bool TELMCustomListComboBox::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    if (TELMCustomExtCombo::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    // A delta below 1 moves forward. NextItem starts from whatever index the list holds, so the
    // index is matched to the text here; PreviousItem does that itself.
    if (WheelDelta < 1) {
        if (!GetDroppedDown()) List()->SetItemIndex(List()->GetItems()->IndexOf(GetText()));
        NextItem();
    } else {
        PreviousItem();
    }
    return true;
}

void TELMCustomListComboBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    // Only a left press beside the buttons opens the list here, and only in the style without text
    // editing. GetDroppedDown is read after the inherited handler, so a list that is open by then
    // isn't opened again.
    const bool onButton = CustomButtonAt(TPoint{X, Y}) >= 0;
    TELMCustomExtCombo::MouseDown(Button, Shift, X, Y);
    if (Button == mbLeft && !onButton && FStyle == TELMDropDownStyle::csDropDownList && !GetDroppedDown()) DropDown();
}

// ---- Published classes ----------------------------------------------------------------------------

void TELMListComboBox::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMListComboBox> d(table);
    d.Object("Items", &TELMListComboBox::GetItemsConst, &TELMListComboBox::SetItems);
    d.Method("OnDropDown");
    d.Method("OnAllowDropDown");
    d.Method("OnBeforeDropDown");
    d.Method("OnDropDownAccept");
    d.Method("OnDropDownCancel");
    d.Integer("DropDownCount", &TELMListComboBox::GetDropDownCount, &TELMListComboBox::SetDropDownCount).Default(8);
    d.Integer("DropDownWidth", &TELMListComboBox::GetDropDownWidth, &TELMListComboBox::SetDropDownWidth).Default(0);
    d.Bool("Sorted", &TELMListComboBox::GetSorted, &TELMListComboBox::SetSorted).Default(false);
    d.Enum("Style", &TELMListComboBox::GetStyle, &TELMListComboBox::SetStyle, {"csDropDown", "csDropDownList"})
        .Default(0);
}

TELMLabeledListComboBox::TELMLabeledListComboBox(TComponent* AOwner) : TELMListComboBox(AOwner) { GetSubLabel(); }

void TELMLabeledListComboBox::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMLabeledListComboBox> d(table);
    d.Enum("LabelPosition", &TELMLabeledListComboBox::GetLabelPosition, &TELMLabeledListComboBox::SetLabelPosition,
           {"lpAbove", "lpBelow", "lpLeft", "lpRight"})
        .Default(lpAbove);
    d.Integer("LabelSpacing", &TELMLabeledListComboBox::GetLabelSpacing, &TELMLabeledListComboBox::SetLabelSpacing)
        .Default(3);
    d.Bool("LabelSync", &TELMLabeledListComboBox::GetLabelSync, &TELMLabeledListComboBox::SetLabelSync).Default(false);
}

// ---- TELMAutoComplete ---------------------------------------------------------------------------------

namespace {

class TAutoCompleteList : public TPopupWindow<TListBox> {
public:
    using TPopupWindow::TPopupWindow;
};

}  // namespace

TELMAutoComplete::TELMAutoComplete(TComponent* AOwner)
    : TComponent(AOwner), FStrings(std::make_unique<TStringList>()) {}

TELMAutoComplete::~TELMAutoComplete() {
    // The hooked procedure captures this object, so the edit must get its old one back before the
    // object goes away. If the edit was freed first, Notification has cleared FEdit.
    if (FEdit) {
        FEdit->SetWindowProc(FOldWndProc);
        FEdit->SetAutoComplete(nullptr);
    }
}

TStrings* TELMAutoComplete::GetStrings() const { return FStrings.get(); }

TCustomListBox* TELMAutoComplete::GetListBox() const { return FList; }

bool TELMAutoComplete::IsShowing() const { return FList && static_cast<TAutoCompleteList*>(FList)->PoppedUp(); }

void TELMAutoComplete::Hide() {
    if (FList) static_cast<TAutoCompleteList*>(FList)->ClosePopup();
}

bool TELMAutoComplete::Same(const AnsiString& A, const AnsiString& B) const {
    return FCaseSensitive ? A == B : UpperCase(A) == UpperCase(B);
}

std::vector<AnsiString> TELMAutoComplete::Candidates(const AnsiString& Text) const {
    const TStrings* source = FSource ? FSource : FStrings.get();
    std::vector<AnsiString> result;
    for (int i = 0; i < source->GetCount(); ++i) {
        const AnsiString entry = source->Get(i);
        // The size check keeps out entries shorter than the text. Ignoring case, "ab" matches
        // "Abc" but not "a"; an empty text would match every entry, which EditTextChanged
        // prevents.
        if (entry.size() >= Text.size() && Same(entry.substr(0, Text.size()), Text)) result.push_back(entry);
    }
    return result;
}

void TELMAutoComplete::EditTextChanged(TELMCustomEdit* Edit) {
    if (FCompleting) return;
    const AnsiString text = Edit->GetText();
    const int32_t lastLength = std::exchange(FLastLength, Edit->GetTextLength());
    const std::vector<AnsiString> candidates = text.empty() ? std::vector<AnsiString>{} : Candidates(text);
    if (candidates.empty() || (candidates.size() == 1 && Same(candidates[0], text))) {
        Hide();
        return;
    }
    if (!FList) FList = new TAutoCompleteList(this);
    // Only one edit is hooked at a time. The previous edit gets its procedure back before
    // FOldWndProc is overwritten, and the free notification lets Notification forget the new edit
    // when it is freed.
    if (FEdit != Edit) {
        if (FEdit) FEdit->SetWindowProc(FOldWndProc);
        FEdit = Edit;
        Edit->FreeNotification(this);
        FOldWndProc = Edit->GetWindowProc();
        Edit->SetWindowProc([this](TMessage& m) { EditMessage(m); });
    }
    FList->GetFont()->Assign(*Edit->GetFont());
    FList->GetItems()->Clear();
    for (const AnsiString& c : candidates) FList->GetItems()->Add(c);
    const int32_t rows = std::min(static_cast<int32_t>(candidates.size()), FRowLimit);
    const TPoint corner = Edit->ClientToScreen(TPoint{0, Edit->GetHeight()});
    static_cast<TAutoCompleteList*>(FList)->ShowPopup(
        Bounds(corner.X, corner.Y, Edit->GetWidth(), rows * FList->GetItemHeight() + 5), false);

    // Inline completion only when the text grew by typing: after a deletion it would undo it.
    const int32_t caret = Edit->GetCaretPos();
    // Caret positions count from 1, so length + 1 is the end of the text. Typing "ab" with the
    // candidate "abcd" inserts "cd" and selects 2 characters from position 3, keeping the typed
    // letters' case. FLastLength stays 2 meanwhile, so after deleting the selection the test is 2
    // < 2 and the completion doesn't come back.
    if (FInline && lastLength < Edit->GetTextLength() && caret == Edit->GetTextLength() + 1 &&
        candidates[0].size() > text.size()) {
        FCompleting = true;
        const AnsiString completed = text + candidates[0].substr(text.size());
        Edit->ReplaceSel(completed.substr(text.size()));
        Edit->Select(static_cast<int32_t>(text.size()) + 1, static_cast<int32_t>(completed.size() - text.size()));
        FCompleting = false;
    }
}

void TELMAutoComplete::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FEdit) FEdit = nullptr;
    if (AComponent == FList) FList = nullptr;
}

void TELMAutoComplete::Record(const AnsiString& Text) {
    if (Text.empty()) return;
    // Duplicates are judged by Same, so when case is ignored "ABC" isn't added beside "abc".
    // FOnAdd can refuse an entry by clearing accept, which starts as true.
    for (int i = 0; i < FStrings->GetCount(); ++i)
        if (Same(FStrings->Get(i), Text)) return;
    bool accept = true;
    if (FOnAdd) FOnAdd(this, Text, accept);
    if (accept) FStrings->Add(Text);
}

void TELMAutoComplete::EditMessage(TMessage& Message) {
    // While the list shows, Up and Down move through it, Enter takes the entry, Escape hides it.
    if (IsShowing() && Message.Msg == WM_KEYDOWN) {
        const auto key = static_cast<uint16_t>(Message.WParam);
        const int32_t count = FList->GetCount();
        if (key == VK_DOWN || key == VK_UP) {
            // EditTextChanged shows the list only with at least one candidate, so count - 1 is a
            // valid upper bound. Returning without calling FOldWndProc keeps the edit from acting
            // on the same key.
            const int32_t index = std::clamp(FList->GetItemIndex() + (key == VK_DOWN ? 1 : -1), 0, count - 1);
            FList->SetItemIndex(index);
            return;
        }
        if (key == VK_RETURN && FList->GetItemIndex() >= 0) {
            const AnsiString chosen = FList->GetItems()->Get(FList->GetItemIndex());
            Hide();
            // FCompleting makes EditTextChanged ignore this SetText, so taking an entry doesn't
            // open the list again.
            FCompleting = true;
            FEdit->SetText(chosen);
            FEdit->SetCaretPos(FEdit->GetTextLength() + 1);
            FCompleting = false;
            return;
        }
        if (key == VK_ESCAPE) {
            Hide();
            return;
        }
    }
    if (Message.Msg == WM_KILLFOCUS) Hide();
    if (FOldWndProc) FOldWndProc(Message);
}
