// Speed buttons: the graphic button drawn in one of fourteen button styles, with an optional
// combo part at the right edge that opens the drop-down menu.
#pragma once

#include "ui/controls/ELMGraphicButton.h"
#include "ui/foundation/ELMGraph.h"

class TELMCustomSpeedButton : public TELMBaseGraphicButton {
    KELBOR_CLASS(TELMCustomSpeedButton, TELMBaseGraphicButton)
public:
    explicit TELMCustomSpeedButton(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);

    TELMUserButtonStyle GetButtonStyle() const { return FButtonStyle; }
    // The explorer and office-transparent styles force Transparent on; leaving them turns it off.
    void SetButtonStyle(TELMUserButtonStyle Value);
    void SetTransparent(bool Value) override;
    bool HasThemeSupport() override { return true; }
    void DefineProperties(TFiler& Filer) override;

protected:
    void Paint() override;
    bool DownShowsHot() override;
    bool HotWhenReleased() override;
    bool ShowsHotState() override;
    AnsiString ThemeClassName() override;

private:
    bool ForcesTransparent() const;

    TELMUserButtonStyle FButtonStyle = ubsWin40;
};

class TELMSpeedButton : public TELMCustomSpeedButton {
    KELBOR_CLASS(TELMSpeedButton, TELMCustomSpeedButton)
public:
    explicit TELMSpeedButton(TComponent* AOwner) : TELMCustomSpeedButton(AOwner) {}
};
