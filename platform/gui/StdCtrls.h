// The small standard controls the dialogs and sample forms are made of: TLabel (window-less
// text with an accelerator that focuses another control), TButton (push button with Default,
// Cancel and ModalResult) and TPanel (raised or lowered box with a centred caption). All are
// drawn here in the classic look.
//
// TButton: Enter clicks the form's active default button: the focused button when a button has
// the focus, otherwise the button marked Default; it is drawn with the dark frame. The pushed
// look follows the mouse and BM_SETSTATE (read back by BM_GETSTATE). A descendant whose
// CreateParams gives the BS_OWNERDRAW button style paints through its parent: the button sends
// WM_DRAWITEM with a TDrawItemStruct to its parent, which reflects it to the button as
// CN_DRAWITEM (handled in the descendant's WndProc).
#pragma once

#include "platform/gui/Alignment.h"
#include "platform/gui/Controls.h"

// Scoped so that the UI library's own bevel style names can sit beside it.
enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TLabel : public TGraphicControl {
    KELBOR_CLASS(TLabel, TGraphicControl)
public:
    explicit TLabel(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;

    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool value);
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    bool GetShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool value);
    TWinControl* GetFocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* value);
    void Notification(TComponent* component, TOperation operation) override;

protected:
    void Paint() override;

private:
    TAlignment FAlignment = taLeftJustify;
    bool FTransparent = false;
    bool FWordWrap = false;
    bool FShowAccelChar = true;
    TWinControl* FFocusControl = nullptr;
};

class TButton : public TCustomControl {
    KELBOR_CLASS(TButton, TCustomControl)
public:
    explicit TButton(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;
    void Click() override;

    bool GetDefault() const { return FDefault; }
    void SetDefault(bool value);
    bool GetCancel() const { return FCancel; }
    void SetCancel(bool value) { FCancel = value; }
    int32_t GetModalResult() const { return FModalResult; }
    void SetModalResult(int32_t value) { FModalResult = value; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void KeyUp(uint16_t& Key, TShiftState Shift) override;
    // Called when the button becomes or stops being the form's active default button.
    virtual void SetButtonStyle(bool ADefault);

private:
    bool IsOwnerDraw();
    void SetPushed(bool value);
    bool FDefault = false;
    bool FCancel = false;
    int32_t FModalResult = 0;
    bool FDown = false;    // the pushed look: mouse held on the button, or BM_SETSTATE
    bool FActive = false;  // the form's active default button
};

class TPanel : public TCustomControl {
    KELBOR_CLASS(TPanel, TCustomControl)
public:
    explicit TPanel(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);

    TBevelCut GetBevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    TBevelCut GetBevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    int32_t GetBevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int32_t value);
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    void AdjustClientRect(TRect& Rect) override;

protected:
    void Paint() override;

private:
    TBevelCut FBevelOuter = TBevelCut::bvRaised;
    TBevelCut FBevelInner = TBevelCut::bvNone;
    int32_t FBevelWidth = 1;
    TAlignment FAlignment = taCenter;
};

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// A single-line edit: typing, selection by keys and mouse, clipboard, a password character, a
// length limit and read-only mode; the caret shows while it has the focus.
class TEdit : public TCustomControl {
    KELBOR_CLASS(TEdit, TCustomControl)
public:
    explicit TEdit(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;

    char GetPasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(char value);
    int32_t GetMaxLength() const { return FMaxLength; }
    void SetMaxLength(int32_t value);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool GetAutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool value) { FAutoSelect = value; }
    TEditCharCase GetCharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase value);
    bool GetModified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }
    // Selection in 0-based character positions.
    int32_t GetSelStart() const { return FSelStart; }
    void SetSelStart(int32_t value);
    int32_t GetSelLength() const { return FSelLength; }
    void SetSelLength(int32_t value);
    AnsiString GetSelText() const;
    void SetSelText(const AnsiString& value);
    void SelectAll();
    void ClearSelection() { SetSelText(AnsiString()); }
    void Clear() { SetText(AnsiString()); }
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    virtual void Change();

private:
    AnsiString Shown() const;
    int32_t TextWidth(int32_t chars);
    int32_t PositionAt(int32_t x);
    void MoveCaret(int32_t pos, bool extend);
    void UpdateCaret();
    void ReplaceSelection(const AnsiString& text);

    char FPasswordChar = 0;
    int32_t FMaxLength = 0;
    bool FReadOnly = false;
    bool FAutoSelect = true;
    bool FModified = false;
    TEditCharCase FCharCase = ecNormal;
    int32_t FSelStart = 0;
    int32_t FSelLength = 0;
    int32_t FAnchor = 0;  // the fixed end of a selection made with Shift or the mouse
    int32_t FScroll = 0;  // pixels of text scrolled out on the left
    TNotifyEvent FOnChange;
};
