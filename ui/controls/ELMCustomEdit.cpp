#include "ui/controls/ELMCustomEdit.h"

#include <algorithm>
#include <utility>

#include "platform/gfx/Gdi.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMButtonBase.h"
#include "ui/foundation/ELMBevel.h"

TELMCustomEdit::TELMCustomEdit(TComponent* AOwner) : TELMBaseEdit(AOwner) {}

void TELMCustomEdit::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMCustomEdit> d(table);
    d.Bool("AutoSize", &TELMCustomEdit::GetAutoSize, &TELMCustomEdit::SetAutoSize).Default(false);
    d.Enum("CharCase", &TELMCustomEdit::GetCharCase, &TELMCustomEdit::SetCharCase,
           {"ecNormal", "ecUpperCase", "ecLowerCase"})
        .Default(eccNormal);
    d.Object("Font3D", &TELMCustomEdit::GetFont3D, nullptr);
    d.Integer("MaxLength", &TELMCustomEdit::GetMaxLength, &TELMCustomEdit::SetMaxLength).Default(0);
    d.Bool("HideSelection", &TELMCustomEdit::GetHideSelection, &TELMCustomEdit::SetHideSelection).Default(true);
    d.Bool("AutoSelect", &TELMCustomEdit::GetAutoSelect, &TELMCustomEdit::SetAutoSelect).Default(false);
    d.Bool("OEMConvert", &TELMCustomEdit::GetOEMConvert, &TELMCustomEdit::SetOEMConvert).Default(false);
    d.Integer("PasswordChar", &TELMCustomEdit::GetPasswordCharCode, &TELMCustomEdit::SetPasswordCharCode).Default(0);
    d.Integer("CustomButtonWidth", &TELMCustomEdit::GetCustomButtonWidth, &TELMCustomEdit::SetCustomButtonWidth)
        .Default(16);
}

void TELMCustomEdit::DefineProperties(TFiler& Filer) {
    TELMBaseEdit::DefineProperties(Filer);
    Filer.DefineProperty(
        "CustomButtonStyle",
        [this](TReader& reader) {
            bool oldStyle = false;
            SetCustomButtonsStyle(ELMReadUserButtonStyle(reader, oldStyle));
        },
        nullptr, false);
}

// The buttons go before the engine's own parts.
TELMCustomEdit::~TELMCustomEdit() { FButtons.clear(); }

void TELMCustomEdit::Loaded() {
    TELMBaseEdit::Loaded();
    AdjustSize();
}

void TELMCustomEdit::SetPasswordChar(char Value) {
    if (FPasswordChar == Value) return;
    FPasswordChar = Value;
    Invalidate();
}

AnsiString TELMCustomEdit::GetDisplayText() { return FPasswordChar ? AnsiString(FText.size(), FPasswordChar) : FText; }

void TELMCustomEdit::SetAutoSize(bool Value) {
    if (FAutoSize == Value) return;
    FAutoSize = Value;
    AdjustSize();
}

void TELMCustomEdit::AdjustSize() {
    if (!FAutoSize || IsLoading()) return;
    const int32_t extent = GetBevel()->GetMode() == bmStandard ? 5 : 2 * GetBevel()->GetBevelExtent();
    const int32_t height = TextHeight("Qp") * 5 / 4 + extent;
    const int32_t width = std::max(FWidth, GetCustomButtonCount() * FCustomButtonWidth + 30);
    SetBounds(FLeft, FTop, width, height);
}

void TELMCustomEdit::SetCustomButtonCount(int32_t Value) {
    FButtons.resize(static_cast<size_t>(std::max(0, Value)));
    LayoutButtons();
    Invalidate();
}

void TELMCustomEdit::SetCustomButtonWidth(int32_t Value) {
    if (FCustomButtonWidth == Value) return;
    FCustomButtonWidth = Value;
    if (!IsLoading() && !IsUpdating()) Perform(WM_SIZE);
}

void TELMCustomEdit::SetCustomButtonsStyle(TELMUserButtonStyle Value) {
    if (FCustomButtonsStyle == Value) return;
    FCustomButtonsStyle = Value;
    if (!IsLoading() && !IsUpdating()) Perform(WM_SIZE);
}

TRect TELMCustomEdit::GetTextRect() {
    TRect r = TELMBaseEdit::GetTextRect();
    if (!FButtons.empty()) r.Right -= FCustomButtonWidth * GetCustomButtonCount() + 1;
    return r;
}

void TELMCustomEdit::LayoutButtons() {
    const TRect r = GetTextRect();
    for (size_t i = 0; i < FButtons.size(); ++i) {
        TELMEditButton& b = FButtons[i];
        b.Style = FCustomButtonsStyle;
        const int32_t left = r.Right + 1 + static_cast<int32_t>(i) * FCustomButtonWidth;
        b.Bounds = TRect{left, r.Top, left + FCustomButtonWidth, r.Bottom};
    }
}

int32_t TELMCustomEdit::CustomButtonAt(TPoint P) const {
    for (size_t i = 0; i < FButtons.size(); ++i)
        if (PtInRect(FButtons[i].Bounds, P)) return static_cast<int32_t>(i);
    return -1;
}

void TELMCustomEdit::SelectAll() {
    SetCaretPos(GetTextLength() + 1);
    TELMBaseEdit::SelectAll();
}

void TELMCustomEdit::SetAutoComplete(IELMAutoComplete* Value) {
    FAutoComplete = Value;
    if (Value && Value->AutoCompleteComponent()) Value->AutoCompleteComponent()->FreeNotification(this);
}

void TELMCustomEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TELMBaseEdit::Notification(AComponent, Operation);
    if (Operation == opRemove && FAutoComplete && AComponent == FAutoComplete->AutoCompleteComponent())
        FAutoComplete = nullptr;
}

bool TELMCustomEdit::ExtendOnBackspace() { return FAutoComplete && FAutoComplete->CompletesInline(); }

void TELMCustomEdit::AfterReplace() {
    if (FAutoComplete) FAutoComplete->EditTextChanged(this);
}

void TELMCustomEdit::DoExitFocus() {
    TELMBaseEdit::DoExitFocus();
    if (FAutoComplete && FAutoComplete->RecordsOnExit()) FAutoComplete->Record(FText);
}

void TELMCustomEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_UP) Key = VK_LEFT;
    if (Key == VK_DOWN) Key = VK_RIGHT;
    if (Key == VK_RETURN && FAutoComplete && FAutoComplete->RecordsOnEnter()) FAutoComplete->Record(FText);
    TELMBaseEdit::KeyDown(Key, Shift);
}

void TELMCustomEdit::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case EM_SETPASSWORDCHAR: SetPasswordChar(static_cast<char>(Message.WParam & 0xFF)); return;
        case EM_GETPASSWORDCHAR: Message.Result = static_cast<uint8_t>(FPasswordChar); return;
        case WM_SIZE:
            TELMBaseEdit::WndProc(Message);
            LayoutButtons();
            return;
        case CM_FONTCHANGED:
        case 0xB0D1:  // the bevel was assigned
            TELMBaseEdit::WndProc(Message);
            AdjustSize();
            return;
        default: break;
    }
    TELMBaseEdit::WndProc(Message);
}

void TELMCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    const int32_t index = Button == mbLeft ? CustomButtonAt(TPoint{X, Y}) : -1;
    if (index < 0) {
        TELMBaseEdit::MouseDown(Button, Shift, X, Y);
        return;
    }
    if (!FButtons[static_cast<size_t>(index)].Enabled) return;
    FPressedButton = index;
    FButtons[static_cast<size_t>(index)].Down = true;
    Invalidate();
    CustomButtonDown(index);
}

void TELMCustomEdit::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (FPressedButton < 0) {
        TELMBaseEdit::MouseUp(Button, Shift, X, Y);
        return;
    }
    const int32_t index = std::exchange(FPressedButton, -1);
    if (index < GetCustomButtonCount()) FButtons[static_cast<size_t>(index)].Down = false;
    Invalidate();
    if (CustomButtonAt(TPoint{X, Y}) == index) CustomButtonClick(index);
}

void TELMCustomEdit::CustomButtonDown(int32_t) {}

void TELMCustomEdit::CustomButtonClick(int32_t Index) {
    if (FOnCustomButtonClick) FOnCustomButtonClick(this, Index);
}

void TELMCustomEdit::Paint() {
    if (IsLoading() || IsReading() || IsUpdating()) return;
    TELMBaseEdit::Paint();
    DrawButtons();
}

void TELMCustomEdit::DrawButtons() {
    TCanvas* canvas = GetCanvas();
    for (const TELMEditButton& b : FButtons) {
        const uint32_t state = (b.Arrow ? DFCS_SCROLLCOMBOBOX : DFCS_BUTTONPUSH) | (b.Down ? DFCS_PUSHED : 0);
        DrawFrameControl(canvas, b.Bounds, b.Arrow ? DFC_SCROLL : DFC_BUTTON, state);
    }
}
