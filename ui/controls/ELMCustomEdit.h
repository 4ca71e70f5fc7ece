// TELMCustomEdit: the edit engine with a masking character, automatic height, a row of small
// buttons inside the right end of the edit and the hook of an auto-complete list.
#pragma once

#include "ui/controls/ELMBaseEdit.h"
#include "ui/foundation/ELMGraph.h"

class TELMCustomEdit;
class TELMSpeedButton;
namespace ELMSBtn {
class TELMSpecialButtons;
}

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

    // The custom buttons: speed buttons parented by the edit, owned by their items.
    ELMSBtn::TELMSpecialButtons* GetCustomButtons() const { return FCustomButtons.get(); }
    int32_t GetCustomButtonCount() const;
    void SetCustomButtonCount(int32_t Value);
    TELMSpeedButton* GetCustomButton(int32_t Index) const;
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
    void Paint() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void DoExitFocus() override;
    // A press and a click on custom button Index.
    virtual void CustomButtonDown(int32_t Index);
    virtual void CustomButtonClick(int32_t Index);
    void LayoutButtons();

private:
    char FPasswordChar = 0;
    bool FAutoSize = false;
    std::unique_ptr<ELMSBtn::TELMSpecialButtons> FCustomButtons;
    int32_t FCustomButtonWidth = 16;
    TELMUserButtonStyle FCustomButtonsStyle = ubsIntegrated;
    IELMAutoComplete* FAutoComplete = nullptr;
    TELMCustomButtonEvent FOnCustomButtonClick;
};
