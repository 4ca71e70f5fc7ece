// TELMCustomExtCombo: a mask edit whose first custom button drops a window down under the edit
// (above it near the bottom of the screen) that floats over everything without taking the focus:
// the edit keeps the keys and hands them to the window while it is open. Enter accepts, Escape,
// Ctrl+C (character 3), losing the focus or a press on the button cancel.
//
// The drop-down control comes from CreateDropDownControl, owned by the edit; it must be a
// top-level popup window (see platform/gui/PopupWindow.h).
#pragma once

#include "ui/controls/ELMMaskEdit.h"

using TELMAllowDropEvent = std::function<void(TObject* Sender, bool& AllowDrop)>;

class TELMCustomExtCombo : public TELMCustomMaskEdit {
    KELBOR_CLASS(TELMCustomExtCombo, TELMCustomMaskEdit)
public:
    explicit TELMCustomExtCombo(TComponent* AOwner);

    void WndProc(TMessage& Message) override;

    bool GetDroppedDown() const { return FDroppedDown; }
    // The drop-down request: opens the window, or closes it without accepting when open.
    virtual void DropDown();
    // Closes an open window, accepting or cancelling.
    void CloseUp(bool Accept);
    virtual TWinControl* GetDropDownControl() const { return FDropDownControl; }

    void SetOnDropDown(TNotifyEvent Value) { FOnDropDown = std::move(Value); }
    void SetOnAllowDropDown(TELMAllowDropEvent Value) { FOnAllowDropDown = std::move(Value); }
    void SetOnBeforeDropDown(TNotifyEvent Value) { FOnBeforeDropDown = std::move(Value); }
    void SetOnDropDownAccept(TNotifyEvent Value) { FOnDropDownAccept = std::move(Value); }
    void SetOnDropDownCancel(TNotifyEvent Value) { FOnDropDownCancel = std::move(Value); }

protected:
    virtual TWinControl* CreateDropDownControl() { return nullptr; }
    void EnsureDropDownControl();
    virtual void AfterCreateDropDown() {}
    virtual void SizeDropDown() {}
    virtual bool AllowDropDown();
    virtual void AfterDropDown() {}
    virtual void DoBeforeDropDown();
    virtual void DoDropDownCancel();
    virtual void DoDropDownAccept();
    // The accept and cancel operations of a close-up (they end by firing the events).
    virtual void AcceptDropDown() { DoDropDownAccept(); }
    virtual void CancelDropDown() { DoDropDownCancel(); }
    // Up while the window is closed.
    virtual void PreviousItem() {}

    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void DoExitFocus() override;
    void CustomButtonDown(int32_t Index) override;
    void CustomButtonClick(int32_t Index) override;

private:
    bool FSkipNext = false, FDroppedDown = false;
    TWinControl* FDropDownControl = nullptr;  // owned by the edit as a component
    TNotifyEvent FOnDropDown, FOnBeforeDropDown, FOnDropDownAccept, FOnDropDownCancel;
    TELMAllowDropEvent FOnAllowDropDown;
};
