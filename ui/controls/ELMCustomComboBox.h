// The library's combo box: a flat frame, a settable drop-down width, type-ahead completion from
// the items, recent choices kept at the top of the list, and the focus handed to another control
// after a choice. The printer combo box lists the printers and can make the chosen one active.
#pragma once

#include <memory>

#include "platform/gui/ComboBox.h"

class TBitmap;
class TELMTimer;

class TELMCustomComboBox : public TCustomComboBox {
    KELBOR_CLASS(TELMCustomComboBox, TCustomComboBox)
public:
    explicit TELMCustomComboBox(TComponent* AOwner);
    ~TELMCustomComboBox() override;

    void WndProc(TMessage& Message) override;
    void Loaded() override;

    bool GetFlat() const { return FFlat; }
    void SetFlat(bool Value);
    int32_t GetDropDownWidth() const { return FDropDownWidth; }
    void SetDropDownWidth(int32_t Value);
    TWinControl* GetFocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* Value);
    bool GetTypeAhead() const { return FTypeAhead; }
    void SetTypeAhead(bool Value) { FTypeAhead = Value; }
    uint16_t GetTypeAheadDelay() const { return FTypeAheadDelay; }
    bool GetUseGlobalTimer() const { return FUseGlobalTimer; }
    void SetUseGlobalTimer(bool Value) { FUseGlobalTimer = Value; }
    // Recent choices at the top of the list.
    bool GetRecentItems() const { return FRecentEnabled; }
    void SetRecentItems(bool Value);
    int32_t GetRecentCount() const { return FRecentCount; }
    int32_t GetMaxRecentItems() const { return FRecentMax; }
    void SetMaxRecentItems(int32_t Value);
    // Whether the frame is drawn in its flat look now.
    bool ShowsFlatLook() const;

protected:
    void CreateWnd() override;
    void Paint() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // After a choice from the list: recent items, then the focus hand-over.
    virtual void SelectionChanged();
    void HandOverFocus();
    void DrawFrame();
    bool FTyped = false;

private:
    void TrackKey(uint16_t Key);
    void TypeAheadTick();
    void DeleteRecent(int32_t Count);

    bool FFocusedByMessage = false;
    bool FTypeAhead = false;
    bool FMouseOver = false;
    bool FPainting = false;
    bool FFlat = false;
    int32_t FDropDownWidth = 0;
    uint16_t FTypeAheadDelay = 1500;
    TWinControl* FFocusControl = nullptr;
    int32_t FRecentCount = 0;
    int32_t FRecentMax = 5;
    bool FRecentEnabled = false;
    std::unique_ptr<TELMTimer> FTimer;
    bool FUseGlobalTimer = false;
    TEdit* FHookedEdit = nullptr;
};

enum TELMPrinterCBOption { poDisplaySymbol, poActivatePrinter, poStartWithActive };
using TELMPrinterCBOptions = TSet<TELMPrinterCBOption>;

class TELMPrinterComboBox : public TELMCustomComboBox {
    KELBOR_CLASS(TELMPrinterComboBox, TELMCustomComboBox)
public:
    explicit TELMPrinterComboBox(TComponent* AOwner);
    ~TELMPrinterComboBox() override;

    // Lists the printers and, with poStartWithActive, selects the active one.
    void Loaded() override;
    void WndProc(TMessage& Message) override;
    TELMPrinterCBOptions GetOptions() const { return FOptions; }
    void SetOptions(TELMPrinterCBOptions Value);

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    void SelectionChanged() override;
    void DrawItem(int32_t Index, TRect Rect, TOwnerDrawState State) override;

private:
    void ReselectByText(const AnsiString& Text);

    TELMPrinterCBOptions FOptions{poDisplaySymbol};
    std::unique_ptr<TBitmap> FSymbol;
    AnsiString FTextBeforeRecreate;
    bool FHadWindow = false;
};
