// A panel that owns a collection of special buttons and arranges them in a grid of
// ButtonWidth x ButtonHeight cells, sizing itself to the grid. Buttons with the same non-zero
// GroupIndex form an exclusive group.
#pragma once

#include <functional>
#include <memory>

#include "ui/controls/ELMCustomPanelFill.h"
#include "ui/controls/ELMSBtn.h"

using TELMBtnClickEvent = std::function<void(TObject* Sender, TObject* SendBtn, int32_t Btn)>;

class TELMButtonPanel : public TELMCustomPanelFill {
    KELBOR_CLASS(TELMButtonPanel, TELMCustomPanelFill)
public:
    explicit TELMButtonPanel(TComponent* AOwner);
    ~TELMButtonPanel() override;
    static void DeclareProperties(TPropTableBuilder& table);

    ELMSBtn::TELMSpecialButtons* GetButtons() const { return FButtons.get(); }
    void SetButtons(ELMSBtn::TELMSpecialButtons* Value);
    // Index 0 ButtonHeight, 1 ButtonWidth; a change re-arranges.
    int32_t GetButtonSize(int Index) const { return Index == 0 ? FButtonHeight : FButtonWidth; }
    void SetButtonSize(int Index, int32_t Value);
    int32_t GetButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int32_t Value) { SetButtonSize(1, Value); }
    int32_t GetButtonHeight() const { return FButtonHeight; }
    void SetButtonHeight(int32_t Value) { SetButtonSize(0, Value); }
    TELMUserButtonStyle GetButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TELMUserButtonStyle Value);
    bool GetButtonParentCtlXP() const { return FButtonParentCtlXP; }
    void SetButtonParentCtlXP(bool Value);
    // Replaces the items' own click handlers: fired with the button and its Tag.
    void SetOnButtonClick(TELMBtnClickEvent Value);

    // Lays the buttons out and sizes the panel to the grid.
    void ArrangeButtons();
    void Loaded() override;
    // Also passed to every button while ButtonParentCtlXP.
    void SetCtlXP(bool Value);
    bool HasTransparentBackground() override;

protected:
    void BevelChanged(TObject* Sender) override;

private:
    void PassCtlXP();

    std::unique_ptr<ELMSBtn::TELMSpecialButtons> FButtons;
    int32_t FButtonWidth = 20;
    int32_t FButtonHeight = 20;
    TELMUserButtonStyle FButtonStyle = ubsWin40;
    TELMBtnClickEvent FOnButtonClick;
    bool FArranging = false;
    bool FButtonParentCtlXP = true;
};
