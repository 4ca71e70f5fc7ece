// Menus: menu items in a tree (captions with accelerators, "-" for a separator, check marks,
// radio groups, shortcuts, images, actions), the main menu shown as a bar at the top of its form,
// and popup menus, built at design time or at run time, shown at a screen point.
//
// Open menus are popup windows that take no focus and hold the mouse: moving highlights items,
// clicking an item with sub-items opens them, clicking any other item closes every open menu
// and then runs the item's OnClick (its action when it has one); a press outside closes them.
// While a menu is open (opened from the bar or by Popup, which both return once it has closed)
// the keys steer it: Up and Down move, Right and Enter open a sub-menu, Enter runs an item,
// Left and Escape close a level.
//
// From the keyboard: Alt with the accelerator letter of a menu of a form's bar, or F10 for its first
// menu, opens that menu with its first item highlighted (the window system's default handling of the
// keys asks the top-level form, which asks its bar); while a menu of the bar is open, Left on the
// outermost menu and Right on an item without sub-items open the bar's neighbouring menu, a letter
// runs or opens the item it is the accelerator of, and F10 closes the menus.
//
// Shortcuts: IsFormShortCut asks a form's menus and action lists whether a key combination is
// one of theirs and runs it; the form's key handling calls it before the focused control sees
// the key.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/ActnList.h"

class TCustomImageList;
class TMenu;
class TMenuItemLink;

class TMenuItem : public TComponent {
    KELBOR_CLASS(TMenuItem, TComponent)
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;
    static void DeclareProperties(TPropTableBuilder& table);

    // Sub-items.
    int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
    TMenuItem* GetItem(int32_t index) const { return FItems.at(static_cast<size_t>(index)); }
    void Add(TMenuItem* item);
    void Insert(int32_t index, TMenuItem* item);
    // Takes the item out without freeing it.
    void Remove(TMenuItem* item);
    // Frees the sub-item.
    void Delete(int32_t index);
    // Frees every sub-item.
    void Clear();
    int32_t IndexOf(const TMenuItem* item) const;
    TMenuItem* GetParent() const { return FParent; }
    // The sub-item with this caption (accelerator marks ignored, case ignored), or nullptr.
    TMenuItem* Find(const AnsiString& caption) const;
    // The menu the item's tree belongs to.
    TMenu* GetMenu() const;

    AnsiString GetCaption() const { return FCaption; }
    void SetCaption(const AnsiString& value);
    bool IsLine() const { return FCaption == "-"; }
    bool GetChecked() const { return FChecked; }
    // Checking a radio item unchecks the other radio items of its group index.
    void SetChecked(bool value);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value);
    bool GetDefault() const { return FDefault; }
    void SetDefault(bool value);
    bool GetRadioItem() const { return FRadioItem; }
    void SetRadioItem(bool value) { FRadioItem = value; }
    bool GetAutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool value) { FAutoCheck = value; }
    uint8_t GetGroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(uint8_t value) { FGroupIndex = value; }
    TShortCut GetShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut value);
    int32_t GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t value);
    AnsiString GetHint() const { return FHint; }
    void SetHint(const AnsiString& value) { FHint = value; }
    TBasicAction* GetAction() const;
    void SetAction(TBasicAction* value);
    void SetOnClick(TNotifyEvent value) { FOnClick = std::move(value); }

    // Runs the item: toggles an auto-check item, then OnClick, or the action when OnClick is
    // not set.
    virtual void Click();

private:
    friend class TMenu;
    void Changed();
    std::vector<TMenuItem*> FItems;
    TMenuItem* FParent = nullptr;
    TMenu* FMenu = nullptr;  // set on the root item only
    AnsiString FCaption;
    bool FChecked = false, FEnabled = true, FVisible = true, FDefault = false, FRadioItem = false;
    bool FAutoCheck = false;
    uint8_t FGroupIndex = 0;
    TShortCut FShortCut = 0;
    int32_t FImageIndex = -1;
    AnsiString FHint;
    TNotifyEvent FOnClick;
    std::unique_ptr<TMenuItemLink> FActionLink;
};

class TMenu : public TComponent {
    KELBOR_CLASS(TMenu, TComponent)
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    // The invisible root whose sub-items are the menu's items.
    TMenuItem* GetItems() const { return FItems.get(); }
    TCustomImageList* GetImages() const { return FImages; }
    void SetImages(TCustomImageList* value);
    // Runs the enabled, visible item (or its action) with this shortcut; true when one ran.
    bool IsShortCut(TShortCut shortCut);
    void Notification(TComponent* component, TOperation operation) override;
    // The tree changed: menus on show redraw.
    virtual void MenuChanged() {}

private:
    std::unique_ptr<TMenuItem> FItems;
    TCustomImageList* FImages = nullptr;
};

// The form's menu bar: a strip at the top of the form (created when the menu is attached to
// its form, by Loaded when the form owns it).
class TMainMenu : public TMenu {
    KELBOR_CLASS(TMainMenu, TMenu)
public:
    explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
    ~TMainMenu() override;
    void Loaded() override;
    void AttachTo(TCustomForm* form);
    // The bar control, or nullptr before the menu is attached.
    TCustomControl* GetBar() const { return FBar; }
    void MenuChanged() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    TCustomControl* FBar = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
    KELBOR_CLASS(TPopupMenu, TMenu)
public:
    explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
    // Fires OnPopup, opens the menu at a screen point and returns when it has closed (the
    // messages meanwhile are handled as usual).
    virtual void Popup(int32_t X, int32_t Y);
    TComponent* GetPopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* value) { FPopupComponent = value; }
    TPopupAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TPopupAlignment value) { FAlignment = value; }
    void SetOnPopup(TNotifyEvent value) { FOnPopup = std::move(value); }

private:
    TComponent* FPopupComponent = nullptr;
    TPopupAlignment FAlignment = paLeft;
    TNotifyEvent FOnPopup;
};

// Makes a right click on the control open the popup menu (nullptr: none); the menu's
// PopupComponent becomes the control.
void SetPopupMenu(TControl* control, TPopupMenu* menu);

// The open menu windows, outermost first (empty when no menu is open).
std::vector<TCustomControl*> OpenMenuWindows();
// The rectangle of a visible sub-item in an open menu window (client coordinates).
TRect MenuItemRect(TCustomControl* window, TMenuItem* item);
// Closes every open menu.
void CloseMenus();

// Opens, as the keyboard does, the menu of the form's bar whose caption has the accelerator `key` (its
// first menu for 0) and runs the menus until they close; false when the form has no bar or no usable
// item answers the key.
bool OpenFormMenuFromKeys(TCustomForm* form, uint16_t key);

// Runs the shortcut through the form's menus and action lists; true when one handled it.
bool IsFormShortCut(TCustomForm* form, TShortCut shortCut);
