// TELMCustomEdit: the edit engine with a masking character, automatic height, a row of small
// buttons inside the right end of the edit and the hook of an auto-complete list.
#pragma once

#include "ui/controls/ELMBaseEdit.h"
#include "ui/foundation/ELMGraph.h"

class TELMCustomEdit;

// What an edit asks of the auto-complete object attached to it.
class IELMAutoComplete {
public:
    virtual ~IELMAutoComplete() = default;
    // The edit's text changed by an edit of the user.
    virtual void EditTextChanged(TELMCustomEdit* Edit) = 0;
    virtual bool CompletesInline() const = 0;
    virtual bool RecordsOnEnter() const = 0;
    virtual bool RecordsOnExit() const = 0;
    virtual void Record(const AnsiString& Text) = 0;
    // The component whose removal detaches the object.
    virtual TComponent* AutoCompleteComponent() = 0;
};

// One of the custom buttons: its place in the edit and its look.
struct TELMEditButton {
    TRect Bounds;
    TELMUserButtonStyle Style = ubsIntegrated;
    bool Arrow = false;
    int32_t ArrowSize = 4, ArrowIndent = 0;
    bool Down = false, Enabled = true;
};

using TELMCustomButtonEvent = std::function<void(TObject* Sender, int32_t Index)>;

class TELMCustomEdit : public TELMBaseEdit {
    KELBOR_CLASS(TELMCustomEdit, TELMBaseEdit)
public:
    explicit TELMCustomEdit(TComponent* AOwner);
    ~TELMCustomEdit() override;
    static void DeclareProperties(TPropTableBuilder& table);
    // Reads the older "CustomButtonStyle" property.
    void DefineProperties(TFiler& Filer) override;

    void WndProc(TMessage& Message) override;
    void Loaded() override;

    char GetPasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(char Value);
    bool GetAutoSize() const { return FAutoSize; }
    // Streamed as a number: 0 none.
    uint8_t GetPasswordCharCode() const { return static_cast<uint8_t>(FPasswordChar); }
    void SetPasswordCharCode(uint8_t Value) { SetPasswordChar(static_cast<char>(Value)); }
    void SetAutoSize(bool Value);
    void AdjustSize();

    int32_t GetCustomButtonCount() const { return static_cast<int32_t>(FButtons.size()); }
    void SetCustomButtonCount(int32_t Value);
    TELMEditButton& GetCustomButton(int32_t Index) { return FButtons.at(static_cast<size_t>(Index)); }
    int32_t GetCustomButtonWidth() const { return FCustomButtonWidth; }
    void SetCustomButtonWidth(int32_t Value);
    TELMUserButtonStyle GetCustomButtonsStyle() const { return FCustomButtonsStyle; }
    void SetCustomButtonsStyle(TELMUserButtonStyle Value);
    // The custom button under a client point, or -1.
    int32_t CustomButtonAt(TPoint P) const;
    void SetOnCustomButtonClick(TELMCustomButtonEvent Value) { FOnCustomButtonClick = std::move(Value); }

    IELMAutoComplete* GetAutoComplete() const { return FAutoComplete; }
    void SetAutoComplete(IELMAutoComplete* Value);

    TRect GetTextRect() override;
    void SelectAll() override;

protected:
    AnsiString GetDisplayText() override;
    bool ClipboardAllowed() override { return FPasswordChar == 0; }
    bool ExtendOnBackspace() override;
    void AfterReplace() override;
    int32_t CharFromPos(int32_t) override { return 0; }
    int32_t LineFromPos(int32_t) override { return 0; }
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void Paint() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void DoExitFocus() override;
    // A press and a click on custom button Index.
    virtual void CustomButtonDown(int32_t Index);
    virtual void CustomButtonClick(int32_t Index);
    void LayoutButtons();
    void DrawButtons();

private:
    char FPasswordChar = 0;
    bool FAutoSize = false;
    std::vector<TELMEditButton> FButtons;
    int32_t FCustomButtonWidth = 16;
    int32_t FPressedButton = -1;
    TELMUserButtonStyle FCustomButtonsStyle = ubsIntegrated;
    IELMAutoComplete* FAutoComplete = nullptr;
    TELMCustomButtonEvent FOnCustomButtonClick;
};
