// Actions: named commands with a caption, hint, shortcut, image, and checked, enabled and visible
// states that the controls and menu items linked to them follow. Executing a linked client runs
// the action's OnExecute. Action lists hold actions, answer their shortcuts and update them.
//
// Links: a client (control, menu item, tool button) holds a TActionLink; the action keeps the
// list of its links and pushes every change through them. A link dies with its client and
// leaves its action's list; an action that dies first leaves its links empty.
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/Controls.h"

// A shortcut: a virtual key with scShift, scCtrl and scAlt; 0 for none.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(uint16_t Key, TShiftState Shift);
void ShortCutToKey(TShortCut shortCut, uint16_t& Key, TShiftState& Shift);
// "Ctrl+P", "Ctrl+PgDn", "Shift+Ctrl+End", "F5"; "" for none.
AnsiString ShortCutToText(TShortCut shortCut);
// The reverse (case ignored); 0 for text that names no shortcut.
TShortCut TextToShortCut(const AnsiString& text);

class TBasicAction;
class TCustomActionList;
class TCustomImageList;

// A client's end of the link to an action. The client overrides the setters it shows.
class TActionLink {
public:
    explicit TActionLink(TObject* client) : FClient(client) {}
    virtual ~TActionLink();
    TActionLink(const TActionLink&) = delete;
    TActionLink& operator=(const TActionLink&) = delete;

    TBasicAction* GetAction() const { return FAction; }
    // Links to another action (nullptr: none) and takes over its state.
    void SetAction(TBasicAction* value);
    // Runs the action for the client; false when there is none or it is disabled.
    bool Execute();
    // The action changed: pushes its state to the client.
    virtual void Changed();

protected:
    virtual void SetCaption(const AnsiString&) {}
    virtual void SetChecked(bool) {}
    virtual void SetEnabled(bool) {}
    virtual void SetHint(const AnsiString&) {}
    virtual void SetImageIndex(int32_t) {}
    virtual void SetShortCut(TShortCut) {}
    virtual void SetVisible(bool) {}
    TObject* FClient;

private:
    friend class TBasicAction;
    TBasicAction* FAction = nullptr;
};

class TBasicAction : public TComponent {
    KELBOR_CLASS(TBasicAction, TComponent)
public:
    explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
    ~TBasicAction() override;
    // Runs OnExecute (or the list's OnExecute, which may handle it); true when something ran.
    virtual bool Execute();
    // Runs OnUpdate so the action can set its states; true when there is one.
    virtual bool Update();
    void SetOnExecute(TNotifyEvent value) { FOnExecute = std::move(value); }
    void SetOnUpdate(TNotifyEvent value) { FOnUpdate = std::move(value); }
    // The client that ran the action last.
    TObject* GetActionComponent() const { return FActionComponent; }
    void SetActionComponent(TObject* value) { FActionComponent = value; }

protected:
    // Tells every link that the state changed.
    void Changed();
    TNotifyEvent FOnExecute, FOnUpdate;
    TObject* FActionComponent = nullptr;

private:
    friend class TActionLink;
    std::vector<TActionLink*> FLinks;
};

class TContainedAction : public TBasicAction {
    KELBOR_CLASS(TContainedAction, TBasicAction)
public:
    explicit TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}
    ~TContainedAction() override;
    TCustomActionList* GetActionList() const { return FActionList; }
    void SetActionList(TCustomActionList* value);
    AnsiString GetCategory() const { return FCategory; }
    void SetCategory(const AnsiString& value) { FCategory = value; }
    int32_t GetIndex() const;
    bool Execute() override;
    bool Update() override;

private:
    friend class TCustomActionList;
    TCustomActionList* FActionList = nullptr;
    AnsiString FCategory;
};

class TCustomAction : public TContainedAction {
    KELBOR_CLASS(TCustomAction, TContainedAction)
public:
    explicit TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);

    AnsiString GetCaption() const { return FCaption; }
    void SetCaption(const AnsiString& value);
    bool GetChecked() const { return FChecked; }
    void SetChecked(bool value);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value);
    AnsiString GetHint() const { return FHint; }
    void SetHint(const AnsiString& value);
    int32_t GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t value);
    TShortCut GetShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut value);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value);
    // Disabled actions do not run.
    bool Execute() override;

private:
    friend class TActionLink;
    AnsiString FCaption;
    bool FChecked = false;
    bool FEnabled = true;
    AnsiString FHint;
    int32_t FImageIndex = -1;
    TShortCut FShortCut = 0;
    bool FVisible = true;
};

class TAction : public TCustomAction {
    KELBOR_CLASS(TAction, TCustomAction)
public:
    explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) {}
};

using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

class TCustomActionList : public TComponent {
    KELBOR_CLASS(TCustomActionList, TComponent)
public:
    explicit TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}
    ~TCustomActionList() override;
    int32_t GetActionCount() const { return static_cast<int32_t>(FActions.size()); }
    TContainedAction* GetAction(int32_t index) const { return FActions.at(static_cast<size_t>(index)); }
    TCustomImageList* GetImages() const { return FImages; }
    void SetImages(TCustomImageList* value);
    // Runs the enabled, visible action whose shortcut this is; true when one ran.
    bool IsShortCut(TShortCut shortCut);
    // Runs every action's OnUpdate (the list's OnUpdate first may handle each).
    void UpdateActions();
    void SetOnExecute(TActionEvent value) { FOnExecute = std::move(value); }
    void SetOnUpdate(TActionEvent value) { FOnUpdate = std::move(value); }
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TContainedAction;
    std::vector<TContainedAction*> FActions;
    TCustomImageList* FImages = nullptr;
    TActionEvent FOnExecute, FOnUpdate;
};

class TActionList : public TCustomActionList {
    KELBOR_CLASS(TActionList, TCustomActionList)
public:
    explicit TActionList(TComponent* AOwner) : TCustomActionList(AOwner) {}
};

// Links a control to an action: its caption, enabled, hint and visible states follow the
// action, and its OnClick runs the action. The link is owned by the control; nullptr unlinks.
void SetControlAction(TControl* control, TBasicAction* action);
TBasicAction* GetControlAction(TControl* control);
