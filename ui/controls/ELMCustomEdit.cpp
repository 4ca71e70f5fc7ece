/*
 * Adds a row of buttons at the right edge, password masking, automatic height and an auto-complete
 * link to the base edit. GetTextRect takes the buttons' room away from the text, and LayoutButtons
 * places them in that gap, so the two must use the same count and width. Changes that affect the
 * layout end in LayoutButtons, either directly or through a WM_SIZE the edit sends itself. Key
 * presses, text changes and loss of focus are passed on to the auto-complete object, which is not
 * owned.
 */
#include "ui/controls/ELMCustomEdit.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMButtonBase.h"
#include "ui/foundation/ELMBevel.h"

TELMCustomEdit::TELMCustomEdit(TComponent* AOwner)
    : TELMBaseEdit(AOwner), FCustomButtons(std::make_unique<ELMSBtn::TELMSpecialButtons>(this)) {
    FCustomButtons->SetOnUpdate([this](TObject*) { LayoutButtons(); });
    FCustomButtons->SetOnItemClick([this](TObject*, int32_t Index) { CustomButtonClick(Index); });
}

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
    // Read but never stored: there is no writer and the last argument says there is no data to
    // write. The reader's oldStyle result is not used.
    Filer.DefineProperty(
        "CustomButtonStyle",
        [this](TReader& reader) {
            bool oldStyle = false;
            SetCustomButtonsStyle(ELMReadUserButtonStyle(reader, oldStyle));
        },
        nullptr, false);
}

// The buttons go before the engine's own parts.
TELMCustomEdit::~TELMCustomEdit() {
    FCustomButtons->SetOnUpdate(nullptr);
    // reset() empties the pointer before destroying the list, so the null checks in GetTextRect
    // and LayoutButtons hold if either is reached while the buttons go.
    FCustomButtons.reset();
}

void TELMCustomEdit::Loaded() {
    // The base comes first because AdjustSize does nothing while the control still counts as
    // loading.
    TELMBaseEdit::Loaded();
    AdjustSize();
    // The bounds set while loading sent no size message, so the buttons still stand where the default size put them.
    LayoutButtons();
}

void TELMCustomEdit::SetPasswordChar(char Value) {
    if (FPasswordChar == Value) return;
    FPasswordChar = Value;
    Invalidate();
}

// The mask has one character per byte of FText: "abc" with '*' shows "***". A zero password
// character shows the text itself, and FText is never altered.
AnsiString TELMCustomEdit::GetDisplayText() { return FPasswordChar ? AnsiString(FText.size(), FPasswordChar) : FText; }

void TELMCustomEdit::SetAutoSize(bool Value) {
    if (FAutoSize == Value) return;
    FAutoSize = Value;
    AdjustSize();
}

void TELMCustomEdit::AdjustSize() {
    if (!FAutoSize || IsLoading()) return;
    const int32_t extent = GetBevel()->GetMode() == bmStandard ? 5 : 2 * GetBevel()->GetBevelExtent();
    // Integer arithmetic: a text height of 16 gives 16 * 5 / 4 = 20, plus 5 for a standard bevel,
    // so 25. Other bevels add their extent twice, for top and bottom.
    const int32_t height = TextHeight("Qp") * 5 / 4 + extent;
    // The width only grows: three buttons of 16 need at least 78, so a 60 wide edit becomes 78 and
    // a 100 wide one stays.
    const int32_t width = std::max(FWidth, GetCustomButtonCount() * FCustomButtonWidth + 30);
    SetBounds(FLeft, FTop, width, height);
}

int32_t TELMCustomEdit::GetCustomButtonCount() const { return FCustomButtons->GetCount(); }

// A negative count is taken as 0. Buttons are removed from the end, so those that remain keep
// their index and with it the number reported to OnCustomButtonClick.
void TELMCustomEdit::SetCustomButtonCount(int32_t Value) {
    Value = std::max(0, Value);
    while (GetCustomButtonCount() > Value) FCustomButtons->Delete(GetCustomButtonCount() - 1);
    while (GetCustomButtonCount() < Value) FCustomButtons->Add();
    LayoutButtons();
    Invalidate();
}

TELMSpeedButton* TELMCustomEdit::GetCustomButton(int32_t Index) const {
    ELMSBtn::TELMSpecialButton* item = FCustomButtons->GetItem(Index);
    return item ? item->GetButton() : nullptr;
}

void TELMCustomEdit::SetCustomButtonWidth(int32_t Value) {
    if (FCustomButtonWidth == Value) return;
    FCustomButtonWidth = Value;
    // The size has not changed; the message only makes WndProc run LayoutButtons. During loading
    // this is skipped, since Loaded lays the buttons out at the end.
    if (!IsLoading() && !IsUpdating()) Perform(WM_SIZE);
}

void TELMCustomEdit::SetCustomButtonsStyle(TELMUserButtonStyle Value) {
    if (FCustomButtonsStyle == Value) return;
    FCustomButtonsStyle = Value;
    if (!IsLoading() && !IsUpdating()) Perform(WM_SIZE);
}

TRect TELMCustomEdit::GetTextRect() {
    TRect r = TELMBaseEdit::GetTextRect();
    // The extra 1 is a gap between text and buttons. With a base right edge of 97 and three
    // buttons of 16, the text ends at 97 - 49 = 48.
    if (FCustomButtons && GetCustomButtonCount() > 0) r.Right -= FCustomButtonWidth * GetCustomButtonCount() + 1;
    return r;
}

void TELMCustomEdit::LayoutButtons() {
    if (!FCustomButtons) return;
    const TRect r = GetTextRect();
    for (int32_t i = 0; i < GetCustomButtonCount(); ++i) {
        TELMSpeedButton* button = GetCustomButton(i);
        if (!button) continue;  // an item still being made
        button->SetButtonStyle(FCustomButtonsStyle);
        // The press reaches the edit before the click, as the drop-down needs.
        button->SetOnMouseDown([this, i](TObject*, TMouseButton Button, TShiftState, int32_t, int32_t) {
            if (Button == mbLeft) CustomButtonDown(i);
        });
        // r.Right already leaves the buttons out. Continuing with 48 and a width of 16, they start
        // at 49, 65 and 81, and the last ends at 97, the base's right edge.
        const int32_t left = r.Right + 1 + i * FCustomButtonWidth;
        button->SetBounds(left, r.Top, FCustomButtonWidth, r.Height());
    }
}

// P is in the edit's client coordinates, like the buttons' bounds. Returns -1 when no button is
// hit.
int32_t TELMCustomEdit::CustomButtonAt(TPoint P) const {
    for (int32_t i = 0; i < GetCustomButtonCount(); ++i)
        if (TELMSpeedButton* button = GetCustomButton(i); button && PtInRect(button->GetBoundsRect(), P)) return i;
    return -1;
}

void TELMCustomEdit::SelectAll() {
    SetCaretPos(GetTextLength() + 1);
    TELMBaseEdit::SelectAll();
}

void TELMCustomEdit::SetAutoComplete(IELMAutoComplete* Value) {
    FAutoComplete = Value;
    // Asks to be told when the component behind the interface is freed, so Notification can drop
    // the pointer. Null is accepted and switches completion off.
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

// Up and Down are rewritten before the base sees them, so they move the caret like Left and Right.
// Key is a reference, so the caller sees the changed value too. Enter records the text before the
// base handles the key.
void TELMCustomEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_UP) Key = VK_LEFT;
    if (Key == VK_DOWN) Key = VK_RIGHT;
    if (Key == VK_RETURN && FAutoComplete && FAutoComplete->RecordsOnEnter()) FAutoComplete->Record(FText);
    TELMBaseEdit::KeyDown(Key, Shift);
}

void TELMCustomEdit::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case EM_SETPASSWORDCHAR: SetPasswordChar(static_cast<char>(Message.WParam & 0xFF)); return;
        // The cast keeps characters above 127 positive: 0x95 comes back as 149 even where char is
        // signed.
        case EM_GETPASSWORDCHAR: Message.Result = static_cast<uint8_t>(FPasswordChar); return;
        case WM_SIZE:
            TELMBaseEdit::WndProc(Message);
            LayoutButtons();
            return;
        case CM_FONTCHANGED:
        case 0xB0D1:  // the bevel was assigned
            TELMBaseEdit::WndProc(Message);
            // The automatic height is derived from the font's text height and the bevel, so either
            // change needs it worked out again, after the base has taken the change in.
            AdjustSize();
            return;
        default: break;
    }
    TELMBaseEdit::WndProc(Message);
}

// Empty hook for descendants that must act on the press; LayoutButtons connects it to the left
// mouse button only.
void TELMCustomEdit::CustomButtonDown(int32_t) {}

void TELMCustomEdit::CustomButtonClick(int32_t Index) {
    if (FOnCustomButtonClick) FOnCustomButtonClick(this, Index);
}

// Draws nothing while loading, reading or inside BeginUpdate and EndUpdate, when text and layout
// may be half set.
void TELMCustomEdit::Paint() {
    if (IsLoading() || IsReading() || IsUpdating()) return;
    TELMBaseEdit::Paint();
}
