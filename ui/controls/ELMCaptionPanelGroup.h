// A panel that stacks its child caption panels in one column or row in PanelIndex order, with a
// gap between them and a margin around them, scrolls them with its own scroll bar when they do
// not fit, and saves and restores their order, state, visibility and size in a settings store.
//
// Settings keys (section IniSection; i counts the members from 0 in index order):
//   IniKey + "PanelCount"  number of members
//   IniKey + "ScrollPos"   scroll position                 (cpgScrollPos)
//   IniKey + "N" + i       the member's component name
//   IniKey + "I" + i       PanelIndex                      (cpgIndex)
//   IniKey + "S" + i       Expanded                        (cpgState)
//   IniKey + "V" + i       Visible                         (cpgVisible)
//   IniKey + "D" + i       collapsed-away size, or the width (horizontal) or height (vertical)
//                                                          (cpgDimensions)
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Set.h"
#include "ui/controls/ELMCaptionPanel.h"
#include "ui/controls/ELMCustomPanelFill.h"

class TELMIniCtrl;
class TScrollBar;

enum TELMCPGIniSaveOption : uint8_t { cpgIndex, cpgState, cpgVisible, cpgDimensions, cpgScrollPos };
using TELMCPGIniSaveOptions = TSet<TELMCPGIniSaveOption, 8>;
enum TELMIniUse : uint8_t { ioUseLink, ioUseGlobal, ioNone };
using TELMIniCtrlEvent = std::function<void(TObject* Sender, TELMIniCtrl* IniCtrl, const AnsiString& Section)>;

class TELMCaptionPanelGroup : public TELMCustomPanelFill, public IELMCaptionPanelGroup {
    KELBOR_CLASS(TELMCaptionPanelGroup, TELMCustomPanelFill)
public:
    explicit TELMCaptionPanelGroup(TComponent* AOwner);
    ~TELMCaptionPanelGroup() override;
    static void DeclareProperties(TPropTableBuilder& table);

    TELMOrientation GetOrientation() const { return FOrientation; }
    void SetOrientation(TELMOrientation Value);
    uint8_t GetPanelGap() const { return FPanelGap; }
    void SetPanelGap(uint8_t Value);
    uint8_t GetMargin() const { return FMargin; }
    void SetMargin(uint8_t Value);
    AnsiString GetIniSection() const { return FIniSection; }
    void SetIniSection(const AnsiString& Value) { FIniSection = Value; }
    AnsiString GetIniKey() const { return FIniKey; }
    void SetIniKey(const AnsiString& Value) { FIniKey = Value; }
    TELMIniCtrl* GetIniLink() const { return FIniLink; }
    void SetIniLink(TELMIniCtrl* Value);
    TELMCPGIniSaveOptions GetIniSaveOptions() const { return FIniSaveOptions; }
    void SetIniSaveOptions(TELMCPGIniSaveOptions Value) { FIniSaveOptions = Value; }
    TELMIniUse GetIniUse() const { return FIniUse; }
    void SetIniUse(TELMIniUse Value) { FIniUse = Value; }
    void SetOnScroll(TNotifyEvent Value) { FOnScroll = std::move(Value); }
    void SetOnIniReadData(TELMIniCtrlEvent Value) { FOnIniReadData = std::move(Value); }
    void SetOnIniWriteData(TELMIniCtrlEvent Value) { FOnIniWriteData = std::move(Value); }

    TScrollBar* GetScrollBar() const { return FScrollBar; }
    // The visible members in index order, as of the last layout.
    const std::vector<TELMCaptionPanel*>& GetMembers() const { return FMembers; }
    // Assigns 0, 1, 2 ... to the child caption panels in index order.
    void Renumber();
    void UpdateScrollBar();
    void ReadSettings();
    void WriteSettings();

    // IELMCaptionPanelGroup.
    void MembersChanged() override;
    int32_t IndexAt(int32_t X, int32_t Y) override;

    void AlignControls(TControl* AControl, TRect& Rect) override;
    void WndProc(TMessage& Message) override;
    void Loaded() override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) override;

private:
    // Every child caption panel (visible or not), sorted by PanelIndex.
    std::vector<TELMCaptionPanel*> ChildPanels() const;
    void MoveMember(int32_t NewIndex, int32_t OldIndex);
    TELMIniCtrl* Store() const;

    TELMOrientation FOrientation = toVertical;
    std::vector<TELMCaptionPanel*> FMembers;
    uint8_t FPanelGap = 1;
    uint8_t FMargin = 3;
    TScrollBar* FScrollBar;  // owned as a component
    int32_t FExtent = 0;
    TNotifyEvent FOnScroll;
    AnsiString FIniSection = "Common";
    AnsiString FIniKey = "CPANEL";
    TELMIniCtrl* FIniLink = nullptr;
    TELMCPGIniSaveOptions FIniSaveOptions{cpgIndex, cpgState, cpgVisible, cpgDimensions, cpgScrollPos};
    TELMIniUse FIniUse = ioNone;
    TELMIniCtrlEvent FOnIniReadData, FOnIniWriteData;
    bool FLaying = false;
};
