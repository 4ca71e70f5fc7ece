// TListBox: a self-drawn list of strings with one selected item, a vertical scroll bar when the
// items do not fit, owner drawing (fixed item height), sorting, ItemAtPos and ItemRect. The items
// live in the control (not in its window), so re-creating the window keeps them.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/ScrollBars.h"
#include "platform/rtl/Strings.h"

enum TOwnerDrawStateItem {
    odSelected,
    odGrayed,
    odDisabled,
    odChecked,
    odFocused,
    odDefault,
    odHotLight,
    odInactive,
    odNoAccel,
    odNoFocusRect,
    odReserved1,
    odReserved2,
    odComboBoxEdit
};
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;
using TDrawItemEvent = std::function<void(TWinControl* Control, int32_t Index, TRect Rect, TOwnerDrawState State)>;

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

class TCustomListBox : public TCustomControl {
    KELBOR_CLASS(TCustomListBox, TCustomControl)
public:
    explicit TCustomListBox(TComponent* AOwner);
    ~TCustomListBox() override;
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;

    TStrings* GetItems() const { return FItems.get(); }
    // Copies the strings.
    void SetItems(TStrings* value);
    int32_t GetCount() const { return FItems->GetCount(); }
    void Clear() { FItems->Clear(); }
    // -1 for none; values outside the items select none.
    int32_t GetItemIndex() const { return FItemIndex; }
    void SetItemIndex(int32_t value);
    int32_t GetTopIndex() const { return FTopIndex; }
    void SetTopIndex(int32_t value);
    // 0 (the default) follows the font.
    int32_t GetItemHeight() const;
    void SetItemHeight(int32_t value);
    TListBoxStyle GetStyle() const { return FStyle; }
    void SetStyle(TListBoxStyle value);
    bool GetSorted() const { return FSorted; }
    void SetSorted(bool value);
    // The item under a client point: -1 outside the client area; past the last item -1 when
    // `Existing`, else the item count.
    int32_t ItemAtPos(TPoint Pos, bool Existing);
    TRect ItemRect(int32_t Index);
    // Whole rows that fit the client area (at least 1).
    int32_t VisibleRows();
    void SetOnDrawItem(TDrawItemEvent value) { FOnDrawItem = std::move(value); }

protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) override;
    virtual void DrawItem(int32_t Index, TRect Rect, TOwnerDrawState State);
    // The user moved the selection (mouse or keys): fires OnClick.
    virtual void SelectionChangedByUser();
    // Scrolls as a click on the scroll bar's part (an SB_ code) does.
    void ScrollByBar(uint16_t code);
    TRect ItemsArea();

private:
    void ItemsChanged();
    void MakeVisible(int32_t index);

    std::unique_ptr<TStringList> FItems;
    int32_t FItemIndex = -1;
    int32_t FTopIndex = 0;
    int32_t FItemHeight = 0;
    mutable int32_t FFontItemHeight = 0;  // the font's row height, measured once per font
    TListBoxStyle FStyle = lbStandard;
    bool FSorted = false;
    TDrawItemEvent FOnDrawItem;
};

class TListBox : public TCustomListBox {
    KELBOR_CLASS(TListBox, TCustomListBox)
public:
    explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
};
