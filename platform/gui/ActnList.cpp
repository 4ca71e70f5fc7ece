/*
 * Keeps controls and their actions in step, and turns clicks and shortcut keys into handler calls.
 * A setter on an action stores the new value and calls Changed, which makes the linked TActionLink
 * objects copy the action's state to their clients. In the other direction a click or IsShortCut
 * ends in Execute, which refreshes the action through Update, checks that it is enabled, offers it
 * to its list's handler and then runs its own. Actions, links and lists hold plain pointers to one
 * another, so whichever goes first has to clear the pointers that lead to it.
 */
#include "platform/gui/ActnList.h"

#include <algorithm>

#include "platform/gui/ImgList.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

namespace {

struct TKeyName {
    uint16_t Key;
    const char* Name;
};

// TextToShortCut finds keys by the same names, so changing an entry changes both what is shown and
// what is accepted as input.
const TKeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},     {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},   {VK_END, "End"},      {VK_HOME, "Home"},  {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},    {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

// Returns an empty string for a key without a name; both text conversions rely on that to reject
// the key.
AnsiString KeyName(uint16_t key) {
    for (const TKeyName& k : kKeyNames)
        if (k.Key == key) return k.Name;
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return AnsiString(1, static_cast<char>(key));
    // Covers 24 function keys: VK_F1 + 4 gives 4 + 1, so "F5".
    if (key >= VK_F1 && key <= VK_F1 + 23) return 'F' + IntToStr(key - VK_F1 + 1);
    if (key == 0xBB) return "+";
    if (key == 0xBD) return "-";
    return AnsiString();
}

}  // namespace

// The key fills the low byte and the modifiers are or-ed in above it: 'P' (0x50) with ssCtrl gives
// 0x4050. A key above 0xFF would run into the modifier bits, so it yields 0, no shortcut.
TShortCut ShortCut(uint16_t Key, TShiftState Shift) {
    if (Key & 0xFF00) return 0;
    TShortCut s = Key;
    if (Shift.Contains(ssShift)) s |= scShift;
    if (Shift.Contains(ssCtrl)) s |= scCtrl;
    if (Shift.Contains(ssAlt)) s |= scAlt;
    return s;
}

void ShortCutToKey(TShortCut shortCut, uint16_t& Key, TShiftState& Shift) {
    Key = shortCut & 0xFF;
    Shift = TShiftState{};
    if (shortCut & scShift) Shift.Include(ssShift);
    if (shortCut & scCtrl) Shift.Include(ssCtrl);
    if (shortCut & scAlt) Shift.Include(ssAlt);
}

// Modifiers come out in the fixed order Shift, Ctrl, Alt. If the key has no name the result is
// empty even when modifiers are set.
AnsiString ShortCutToText(TShortCut shortCut) {
    AnsiString name = KeyName(shortCut & 0xFF);
    if (name.empty()) return AnsiString();
    AnsiString prefix;
    if (shortCut & scShift) prefix += "Shift+";
    if (shortCut & scCtrl) prefix += "Ctrl+";
    if (shortCut & scAlt) prefix += "Alt+";
    return prefix + name;
}

// Strips modifier prefixes in whatever order they come, then looks for a key whose name equals the
// rest. "ctrl+shift+pgdn" loses "ctrl+" in the first pass and "shift+" in the second, leaving
// "pgdn" (0x22), so the result is 0x6022.
TShortCut TextToShortCut(const AnsiString& text) {
    AnsiString rest = text;
    TShortCut modifiers = 0;
    for (;;) {
        bool found = false;
        for (auto [name, flag] :
             {std::pair<const char*, TShortCut>{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}}) {
            AnsiString n = name;
            // The strict size test leaves at least one character for the key: "Ctrl++" becomes
            // "+", while a bare "Ctrl+" is not stripped, matches no key name and gives 0.
            if (rest.size() > n.size() && SameText(rest.substr(0, n.size()), n)) {
                modifiers |= flag;
                rest.erase(0, n.size());
                found = true;
            }
        }
        if (!found) break;
    }
    // Tries the key codes through KeyName itself, so text made by ShortCutToText reads back
    // without a second table.
    for (uint16_t key = 1; key < 256; ++key) {
        AnsiString name = KeyName(key);
        if (!name.empty() && SameText(name, rest)) return static_cast<TShortCut>(key | modifiers);
    }
    return 0;
}

// TActionLink

TActionLink::~TActionLink() { SetAction(nullptr); }

// Keeps both ends consistent: the link leaves the old action's list before it joins the new one.
// Changed runs only for a new action, so unlinking leaves the client with the state it last
// received.
void TActionLink::SetAction(TBasicAction* value) {
    if (value == FAction) return;
    if (FAction) {
        auto& links = FAction->FLinks;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    FAction = value;
    if (FAction) {
        FAction->FLinks.push_back(this);
        Changed();
    }
}

bool TActionLink::Execute() {
    if (!FAction) return false;
    FAction->SetActionComponent(FClient);
    // The client is recorded on the action just for the duration of the call. The destructor
    // clears it on a normal return and on an exception alike, and it keeps its own pointer because
    // a handler may point the link at another action.
    struct Reset {
        TBasicAction* action;
        ~Reset() { action->SetActionComponent(nullptr); }
    } reset{FAction};
    return FAction->Execute();
}

// Pushes all seven states whichever one changed. An action that is not a TCustomAction has none of
// them, so its clients are left alone.
void TActionLink::Changed() {
    auto* a = dynamic_cast<TCustomAction*>(FAction);
    if (!a) return;
    SetCaption(a->FCaption);
    SetChecked(a->FChecked);
    SetEnabled(a->FEnabled);
    SetHint(a->FHint);
    SetImageIndex(a->FImageIndex);
    SetShortCut(a->FShortCut);
    SetVisible(a->FVisible);
}

// TBasicAction

TBasicAction::~TBasicAction() {
    // Clears the pointers directly, since SetAction would erase from the vector this loop walks.
    for (TActionLink* link : FLinks) link->FAction = nullptr;
}

bool TBasicAction::Execute() {
    if (!FOnExecute) return false;
    FOnExecute(this);
    return true;
}

bool TBasicAction::Update() {
    if (!FOnUpdate) return false;
    FOnUpdate(this);
    return true;
}

void TBasicAction::Changed() {
    // A client reacting to the change may link or unlink, which alters FLinks; the copy keeps the
    // iteration valid.
    std::vector<TActionLink*> links = FLinks;
    for (TActionLink* link : links) link->Changed();
}

// TContainedAction

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

// The action's pointer and the list's vector change together here. GetIndex relies on this when it
// takes the found position without checking for the end.
void TContainedAction::SetActionList(TCustomActionList* value) {
    if (value == FActionList) return;
    if (FActionList) {
        auto& list = FActionList->FActions;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FActionList = value;
    if (FActionList) FActionList->FActions.push_back(this);
}

int32_t TContainedAction::GetIndex() const {
    if (!FActionList) return -1;
    const auto& list = FActionList->FActions;
    return static_cast<int32_t>(std::find(list.begin(), list.end(), this) - list.begin());
}

// The list's handler goes first and can stop the action's own OnExecute by setting handled. If it
// leaves handled false, the result depends on whether the action has a handler of its own.
bool TContainedAction::Execute() {
    if (FActionList && FActionList->FOnExecute) {
        bool handled = false;
        FActionList->FOnExecute(this, handled);
        if (handled) return true;
    }
    return TBasicAction::Execute();
}

bool TContainedAction::Update() {
    if (FActionList && FActionList->FOnUpdate) {
        bool handled = false;
        FActionList->FOnUpdate(this, handled);
        if (handled) return true;
    }
    return TBasicAction::Update();
}

// TCustomAction

void TCustomAction::DeclareProperties(TPropTableBuilder& table) {
    // The defaults repeat the field initialisers in the class, so change the two together.
    TPropDeclarer<TCustomAction> d(table);
    d.String("Caption", &TCustomAction::GetCaption, &TCustomAction::SetCaption);
    d.Bool("Checked", &TCustomAction::GetChecked, &TCustomAction::SetChecked).Default(false);
    d.Bool("Enabled", &TCustomAction::GetEnabled, &TCustomAction::SetEnabled).Default(true);
    d.String("Hint", &TCustomAction::GetHint, &TCustomAction::SetHint);
    d.Integer("ImageIndex", &TCustomAction::GetImageIndex, &TCustomAction::SetImageIndex).Default(-1);
    d.Integer("ShortCut", &TCustomAction::GetShortCut, &TCustomAction::SetShortCut).Default(0);
    d.Bool("Visible", &TCustomAction::GetVisible, &TCustomAction::SetVisible).Default(true);
}

// Like the setters below, returns early on an equal value, so an OnUpdate handler that sets the
// same state again and again causes no pushes to the clients.
void TCustomAction::SetCaption(const AnsiString& value) {
    if (value == FCaption) return;
    FCaption = value;
    Changed();
}

void TCustomAction::SetChecked(bool value) {
    if (value == FChecked) return;
    FChecked = value;
    Changed();
}

void TCustomAction::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    Changed();
}

void TCustomAction::SetHint(const AnsiString& value) {
    if (value == FHint) return;
    FHint = value;
    Changed();
}

void TCustomAction::SetImageIndex(int32_t value) {
    if (value == FImageIndex) return;
    FImageIndex = value;
    Changed();
}

void TCustomAction::SetShortCut(TShortCut value) {
    if (value == FShortCut) return;
    FShortCut = value;
    Changed();
}

void TCustomAction::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    Changed();
}

// Update runs first because OnUpdate may enable or disable the action; FEnabled has to be read
// after it. Visibility is not tested here, only in IsShortCut.
bool TCustomAction::Execute() {
    Update();
    return FEnabled && TContainedAction::Execute();
}

// TCustomActionList

TCustomActionList::~TCustomActionList() {
    for (TContainedAction* a : FActions) a->FActionList = nullptr;
}

void TCustomActionList::SetImages(TCustomImageList* value) {
    // The old image list is released before the new one is registered, so setting the same list
    // again ends with it still registered.
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = value;
    if (value) value->FreeNotification(this);
}

void TCustomActionList::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FImages) FImages = nullptr;
}

// The first action with this shortcut decides: if it is disabled or hidden the answer is false,
// and later actions with the same shortcut are not tried.
bool TCustomActionList::IsShortCut(TShortCut shortCut) {
    if (shortCut == 0) return false;
    std::vector<TContainedAction*> actions = FActions;
    for (TContainedAction* a : actions) {
        auto* action = dynamic_cast<TCustomAction*>(a);
        if (!action || action->GetShortCut() != shortCut) continue;
        // OnUpdate may change either state tested next, so it has to run before them.
        action->Update();
        if (!action->GetEnabled() || !action->GetVisible()) return false;
        return action->Execute();
    }
    return false;
}

void TCustomActionList::UpdateActions() {
    std::vector<TContainedAction*> actions = FActions;
    for (TContainedAction* a : actions) a->Update();
}

// The link between a control and its action, owned by the control.
namespace {

// Being a component owned by the control, the holder is destroyed with it, and the link member's
// destructor then takes itself off the action's list. FindHolder also finds it through that
// ownership. The link forwards four states; checked, image index and shortcut stop at the base
// class's empty setters.
class TControlLinkHolder : public TComponent {
public:
    class TLink : public TActionLink {
    public:
        explicit TLink(TControl* control) : TActionLink(control), FControl(control) {}

    protected:
        void SetCaption(const AnsiString& value) override { FControl->SetCaption(value); }
        void SetEnabled(bool value) override { FControl->SetEnabled(value); }
        void SetHint(const AnsiString& value) override { FControl->SetHint(value); }
        void SetVisible(bool value) override { FControl->SetVisible(value); }

    private:
        TControl* FControl;
    };

    explicit TControlLinkHolder(TControl* control) : TComponent(control), Link(control) {}
    TLink Link;
};

TControlLinkHolder* FindHolder(TControl* control) {
    for (int i = 0; i < control->GetComponentCount(); ++i)
        if (auto* h = dynamic_cast<TControlLinkHolder*>(control->GetComponent(i))) return h;
    return nullptr;
}

}  // namespace

// A control has at most one holder, which is reused when the action changes. Linking replaces the
// control's OnClick, and passing nullptr clears it even if the control was not linked.
void SetControlAction(TControl* control, TBasicAction* action) {
    if (!control) return;
    TControlLinkHolder* holder = FindHolder(control);
    if (!action) {
        delete holder;
        control->SetOnClick(nullptr);
        return;
    }
    if (!holder) holder = new TControlLinkHolder(control);
    holder->Link.SetAction(action);
    TActionLink* link = &holder->Link;
    // The handler captures the link, not the action, so it follows later changes of action. If the
    // action is destroyed first, the link is empty and a click does nothing.
    control->SetOnClick([link](TObject*) { link->Execute(); });
}

TBasicAction* GetControlAction(TControl* control) {
    TControlLinkHolder* holder = control ? FindHolder(control) : nullptr;
    return holder ? holder->Link.GetAction() : nullptr;
}
