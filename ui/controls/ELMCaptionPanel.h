// The caption panel: a bevel panel with a caption bar on one of its sides, up to three caption
// buttons (help, minimise/restore, close) and a client child that holds the user's controls.
// It collapses to its bar and expands again, and may be a member of a caption panel group,
// which orders its members by PanelIndex.
//
// Stored besides the published properties: "ExpandedValue" (integer, the width or height the
// panel had before collapsing), written only while collapsed.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/controls/ELMCustomBevelPanel.h"
#include "ui/controls/ELMPanelCaptionObject.h"

class TELMCaptionPanel;

// Sent by a member to its group when its PanelIndex changes: WParam new index, LParam old index.
constexpr UINT ELM_CAPTIONPANELINDEX = 10300;

// What a caption panel asks of the group it sits in.
class IELMCaptionPanelGroup {
public:
    virtual ~IELMCaptionPanelGroup() = default;
    // Lays the members out again (a member was resized, shown or hidden).
    virtual void MembersChanged() = 0;
    // The PanelIndex of the member containing the client point, or -1.
    virtual int32_t IndexAt(int32_t X, int32_t Y) = 0;
};

using TELMCaptionPanelRequestEvent = std::function<void(TObject* Sender, bool& Cancel)>;
using TELMCaptionPanelDrawEvent = std::function<void(TObject* Sender, TCanvas* aCanvas, TRect aRect)>;

// A caption button: kind 0 help, 1 minimise, 2 close, 3 restore.
class TELMSystemButton : public TGraphicControl {
    KELBOR_CLASS(TELMSystemButton, TGraphicControl)
public:
    TELMSystemButton(TELMCaptionPanel* Panel, uint8_t Kind);
    uint8_t GetKind() const { return FKind; }
    void SetKind(uint8_t Value);
    bool GetHot() const { return FHot; }
    bool GetPressed() const { return FPressed; }
    void WndProc(TMessage& Message) override;
    void Click() override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

private:
    TELMCaptionPanel* FPanel;
    uint8_t FKind;
    bool FHot = false;
    bool FPressed = false;
};

// The client child: takes the user's controls and its parent's colour.
class TELMCaptionPanelClient : public TELMCustomPanel {
    KELBOR_CLASS(TELMCaptionPanelClient, TELMCustomPanel)
public:
    explicit TELMCaptionPanelClient(TComponent* AOwner);
    TELMCaptionPanel* GetCaptionPanel() const { return FCaptionPanel; }
    void SetCaptionPanel(TELMCaptionPanel* Value) { FCaptionPanel = Value; }

private:
    TELMCaptionPanel* FCaptionPanel = nullptr;
};

class TELMCaptionPanel : public TELMCustomBevelPanel {
    KELBOR_CLASS(TELMCaptionPanel, TELMCustomBevelPanel)
public:
    explicit TELMCaptionPanel(TComponent* AOwner);
    ~TELMCaptionPanel() override;
    static void DeclareProperties(TPropTableBuilder& table);

    // The bar's text; the window text stays empty.
    AnsiString GetCaption() const { return FCaption; }
    void SetCaption(const AnsiString& Value);
    TELMPanelCaptionObject* GetCaptionSettings() const { return FCaptionSettings.get(); }
    void SetCaptionSettings(TELMPanelCaptionObject* Value);
    int32_t GetPanelIndex() const { return FPanelIndex; }
    void SetPanelIndex(int32_t Value);
    // Stores the index without telling the group (the group's own renumbering).
    void StorePanelIndex(int32_t Value);
    // True while this panel asks its group to move it.
    bool GetMovingIndex() const { return FMovingIndex; }
    bool GetExpanded() const { return FExpanded; }
    void SetExpanded(bool Value);
    // The width or height the panel had before collapsing.
    int32_t GetExpandedValue() const { return FExpandedValue; }
    AnsiString GetCustomData() const { return FCustomData; }
    void SetCustomData(const AnsiString& Value) { FCustomData = Value; }
    bool GetAutoBringToFront() const { return FAutoBringToFront; }
    void SetAutoBringToFront(bool Value) { FAutoBringToFront = Value; }
    TELMCaptionPanelClient* GetClient() const { return FClient; }
    int GetCaptionButtonCount() const { return static_cast<int>(FButtons.size()); }
    // List position 0 is the button nearest the far end of the bar.
    TELMSystemButton* GetCaptionButton(int Index) const { return FButtons.at(size_t(Index)); }
    // The caption bar inside the bevel.
    TRect GetBarRect();

    void SetOnCloseBtnClick(TELMCaptionPanelRequestEvent Value) { FOnCloseBtnClick = std::move(Value); }
    void SetOnCollapsing(TELMCaptionPanelRequestEvent Value) { FOnCollapsing = std::move(Value); }
    void SetOnExpanding(TELMCaptionPanelRequestEvent Value) { FOnExpanding = std::move(Value); }
    void SetOnHelpBtnClick(TNotifyEvent Value) { FOnHelpBtnClick = std::move(Value); }
    void SetOnCollapsed(TNotifyEvent Value) { FOnCollapsed = std::move(Value); }
    void SetOnExpanded(TNotifyEvent Value) { FOnExpanded = std::move(Value); }
    void SetOnCaptionDraw(TELMCaptionPanelDrawEvent Value) { FOnCaptionDraw = std::move(Value); }

    void AdjustClientRect(TRect& Rect) override;
    void AlignControls(TControl* AControl, TRect& Rect) override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    void SetVisible(bool Value) override;
    void Loaded() override;
    void DefineProperties(TFiler& Filer) override;
    void DoMove() override;
    // The panel is dragged by its bar.
    TRect GetDragRect() override;

    // A caption button was clicked.
    void SystemButtonClick(TELMSystemButton* Button);

protected:
    void Paint() override;
    void BevelChanged(TObject* Sender) override;

private:
    void CaptionChanged(TObject* Sender);
    void RebuildButtons();
    void PlaceButtons();
    void DrawBar();
    // The group this panel sits in, or null.
    IELMCaptionPanelGroup* Group() const;
    // The bevel width the collapsed size counts: 1 in the Windows mode.
    int32_t CollapseBevel();

    int32_t FPanelIndex = 0;
    std::unique_ptr<TELMPanelCaptionObject> FCaptionSettings;
    int32_t FExpandedValue = 0;
    bool FExpanded = true;
    bool FAutoBringToFront = true;
    bool FMovingIndex = false;
    TELMCaptionPanelRequestEvent FOnCloseBtnClick, FOnCollapsing, FOnExpanding;
    TNotifyEvent FOnHelpBtnClick, FOnCollapsed, FOnExpanded;
    TELMCaptionPanelDrawEvent FOnCaptionDraw;
    AnsiString FCaption;
    AnsiString FCustomData;
    std::vector<TELMSystemButton*> FButtons;  // owned by the panel as components
    TELMCaptionPanelClient* FClient;          // owned by the panel as a component
};
