// Check boxes, radio buttons and group boxes, drawn in the classic look. A click (mouse, Space,
// or the caption's accelerator) toggles a check box (through grey when AllowGrayed) and checks a
// radio button, which unchecks the other radio buttons of its parent. Changing Checked by code
// fires OnClick as the class library does.
#pragma once

#include "platform/gui/Controls.h"

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TButtonControl : public TCustomControl {
    KELBOR_CLASS(TButtonControl, TCustomControl)
public:
    explicit TButtonControl(TComponent* AOwner);
    void WndProc(TMessage& Message) override;

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void KeyUp(uint16_t& Key, TShiftState Shift) override;
    // The user asked for the control's action.
    virtual void Toggle() = 0;
    // Draws the box or circle at the left and the caption beside it.
    void PaintMark(uint32_t kind, bool checked, bool grayed);
    bool FPressed = false;
};

class TCheckBox : public TButtonControl {
    KELBOR_CLASS(TCheckBox, TButtonControl)
public:
    explicit TCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);
    bool GetChecked() const { return FState == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    TCheckBoxState GetState() const { return FState; }
    void SetState(TCheckBoxState value);
    bool GetAllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool value) { FAllowGrayed = value; }

protected:
    void Toggle() override;
    void Paint() override;

private:
    TCheckBoxState FState = cbUnchecked;
    bool FAllowGrayed = false;
};

class TRadioButton : public TButtonControl {
    KELBOR_CLASS(TRadioButton, TButtonControl)
public:
    explicit TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);
    bool GetChecked() const { return FChecked; }
    void SetChecked(bool value);
    void WndProc(TMessage& Message) override;

protected:
    void Toggle() override { SetChecked(true); }
    void Paint() override;

private:
    bool FChecked = false;
};

// A captioned frame that holds other controls.
class TGroupBox : public TCustomControl {
    KELBOR_CLASS(TGroupBox, TCustomControl)
public:
    explicit TGroupBox(TComponent* AOwner);
    void AdjustClientRect(TRect& Rect) override;
    void WndProc(TMessage& Message) override;

protected:
    void Paint() override;
};
