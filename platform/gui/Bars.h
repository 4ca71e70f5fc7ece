// Tool bars with tool buttons, and status bars with panels.
//
// TToolBar lines its child controls up from the left in the order they were placed on it, each
// as high as the bar's buttons and centred in it; tool buttons take ButtonWidth (or their caption's
// width when ShowCaptions), separators 8 pixels. TToolButton draws its image from the bar's Images
// and its caption when the bar shows captions; tbsCheck buttons toggle Down (one per group when
// Grouped); a button linked to an action follows it.
//
// TStatusBar sits at the bottom of its parent; with SimplePanel it shows SimpleText across its
// width, else its panels left to right (the last one takes what is left).
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/ActnList.h"
#include "platform/gui/StdCtrls.h"

class TCustomImageList;
class TToolBar;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolButton : public TGraphicControl {
    KELBOR_CLASS(TToolButton, TGraphicControl)
public:
    explicit TToolButton(TComponent* AOwner);
    ~TToolButton() override;
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;
    void Click() override;

    TToolButtonStyle GetStyle() const { return FStyle; }
    void SetStyle(TToolButtonStyle value);
    int32_t GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t value);
    bool GetDown() const { return FDown; }
    void SetDown(bool value);
    bool GetGrouped() const { return FGrouped; }
    void SetGrouped(bool value) { FGrouped = value; }
    TToolBar* GetToolBar() const;
    TBasicAction* GetAction() const;
    void SetAction(TBasicAction* value);

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

private:
    class TLink;
    TToolButtonStyle FStyle = tbsButton;
    int32_t FImageIndex = -1;
    bool FDown = false;
    bool FGrouped = false;
    bool FPressed = false;
    bool FHot = false;
    std::unique_ptr<TLink> FLink;
};

class TToolBar : public TCustomControl {
    KELBOR_CLASS(TToolBar, TCustomControl)
public:
    explicit TToolBar(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;

    int32_t GetButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int32_t value);
    int32_t GetButtonHeight() const { return FButtonHeight; }
    void SetButtonHeight(int32_t value);
    bool GetShowCaptions() const { return FShowCaptions; }
    void SetShowCaptions(bool value);
    bool GetFlat() const { return FFlat; }
    void SetFlat(bool value);
    TCustomImageList* GetImages() const { return FImages; }
    void SetImages(TCustomImageList* value);
    int32_t GetButtonCount() const;
    TToolButton* GetButton(int32_t index) const;
    void AlignControls(TControl* AControl, TRect& Rect) override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    void Paint() override;

private:
    int32_t FButtonWidth = 23;
    int32_t FButtonHeight = 22;
    bool FShowCaptions = false;
    bool FFlat = true;
    bool FArranging = false;
    TCustomImageList* FImages = nullptr;
};

class TStatusBar;

class TStatusPanel {
public:
    explicit TStatusPanel(TStatusBar* bar) : FBar(bar) {}
    AnsiString GetText() const { return FText; }
    void SetText(const AnsiString& value);
    int32_t GetWidth() const { return FWidth; }
    void SetWidth(int32_t value);
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TBevelCut GetBevel() const { return FBevel; }
    void SetBevel(TBevelCut value);

private:
    TStatusBar* FBar;
    AnsiString FText;
    int32_t FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
    TBevelCut FBevel = TBevelCut::bvLowered;
};

class TStatusBar : public TCustomControl {
    KELBOR_CLASS(TStatusBar, TCustomControl)
public:
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;
    static void DeclareProperties(TPropTableBuilder& table);

    int32_t GetPanelCount() const { return static_cast<int32_t>(FPanels.size()); }
    TStatusPanel* GetPanel(int32_t index) const { return FPanels.at(static_cast<size_t>(index)).get(); }
    TStatusPanel* AddPanel();
    void ClearPanels();
    bool GetSimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool value);
    AnsiString GetSimpleText() const { return FSimpleText; }
    void SetSimpleText(const AnsiString& value);
    bool GetSizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool value);
    // Where panel `index` is drawn (client coordinates).
    TRect PanelRect(int32_t index);

protected:
    void Paint() override;

private:
    std::vector<std::unique_ptr<TStatusPanel>> FPanels;
    bool FSimplePanel = false;
    AnsiString FSimpleText;
    bool FSizeGrip = true;
};
