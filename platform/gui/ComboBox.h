// TComboBox: an edit (csDropDown, csSimple) or a fixed text (csDropDownList, owner-drawn styles)
// with a drop-down list of its items. A choice from the list, or Up/Down on a closed combo,
// reaches the combo as CN_COMMAND with CBN_SELCHANGE, so a descendant overriding WndProc sees
// every selection change; the handler sets the text and fires OnClick, then OnSelect (OnChange
// when OnSelect is not set). Typing in the edit fires OnChange; without an edit a typed character
// selects the next item that starts with it. The items and the selection live
// in the control, so they survive re-creation of its window.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/ListBox.h"

class TEdit;

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

constexpr UINT CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F,
               CB_GETDROPPEDSTATE = 0x0157, CB_GETDROPPEDWIDTH = 0x015F, CB_SETDROPPEDWIDTH = 0x0160;
constexpr uint16_t CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
                   CBN_DROPDOWN = 7, CBN_CLOSEUP = 8;
inline WPARAM MAKEWPARAM(uint16_t lo, uint16_t hi) { return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16); }

class TCustomComboBox : public TCustomControl {
    KELBOR_CLASS(TCustomComboBox, TCustomControl)
public:
    explicit TCustomComboBox(TComponent* AOwner);
    ~TCustomComboBox() override;
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;

    TStrings* GetItems() const { return FItems.get(); }
    void SetItems(TStrings* value);
    int32_t GetItemIndex() const { return FItemIndex; }
    // Selects an item (and shows its text) without firing events; -1 clears the selection.
    void SetItemIndex(int32_t value);
    TComboBoxStyle GetStyle() const { return FStyle; }
    void SetStyle(TComboBoxStyle value);
    int32_t GetDropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int32_t value) { FDropDownCount = std::max(1, value); }
    // 0 (the default) follows the font.
    int32_t GetItemHeight() const;
    void SetItemHeight(int32_t value);
    bool GetSorted() const { return FSorted; }
    void SetSorted(bool value);
    bool GetDroppedDown() const;
    void SetDroppedDown(bool value);
    // The list's width; 0 means the combo's own width (CB_SETDROPPEDWIDTH sets it).
    int32_t GetDroppedWidth() const { return FDroppedWidth; }
    // The list while dropped down, else nullptr.
    TCustomListBox* GetListBox() const { return FList; }
    TEdit* GetEdit() const { return FEdit; }
    void Clear();

    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }
    void SetOnSelect(TNotifyEvent value) { FOnSelect = std::move(value); }
    void SetOnDropDown(TNotifyEvent value) { FOnDropDown = std::move(value); }
    void SetOnCloseUp(TNotifyEvent value) { FOnCloseUp = std::move(value); }
    void SetOnDrawItem(TDrawItemEvent value) { FOnDrawItem = std::move(value); }

    // For the drop-down list: draws item `index` of the list on `dc` through DrawItem with the
    // combo's canvas pointed at the list.
    void DrawListItem(HDC dc, int32_t index, TRect rect, TOwnerDrawState state);
    // For the drop-down list: the user chose `index` (-1: closed without a choice).
    void ListClosed(int32_t index);

protected:
    void CreateWnd() override;
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) override;
    void DoEnter() override;
    virtual void DrawItem(int32_t Index, TRect Rect, TOwnerDrawState State);
    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();
    bool IsOwnerDrawn() const { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; }
    bool HasEdit() const { return FStyle == csDropDown || FStyle == csSimple; }
    TRect ButtonRect();

private:
    void UpdateEdit();
    void ItemsChanged();
    // Moves the selection by the user's keys; notifies as a choice from the list does.
    void StepSelection(int32_t delta);

    std::unique_ptr<TStringList> FItems;
    int32_t FItemIndex = -1;
    TComboBoxStyle FStyle = csDropDown;
    int32_t FDropDownCount = 8;
    int32_t FItemHeight = 0;
    int32_t FDroppedWidth = 0;
    bool FSorted = false;
    bool FSyncing = false;
    TEdit* FEdit = nullptr;
    TCustomListBox* FList = nullptr;
    TNotifyEvent FOnChange, FOnSelect, FOnDropDown, FOnCloseUp;
    TDrawItemEvent FOnDrawItem;
};

class TComboBox : public TCustomComboBox {
    KELBOR_CLASS(TComboBox, TCustomComboBox)
public:
    explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};
