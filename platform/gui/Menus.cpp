/*
 * Builds menus from the program's own windows: each open level is a popup window listing one
 * item's sub-items, and a top-aligned control serves as a form's menu bar. OpenLevel stacks open
 * windows in OpenMenus and reuses closed ones from Pool. TrackMenus then runs a nested message
 * loop that hands keys to MenuKey, while the mouse reaches the innermost window through capture;
 * it ends when the stack empties. An item picked in an open menu runs after CloseMenus. Handlers
 * may delete menus, items or forms, so free notifications and alive tokens guard the plain
 * pointers between them.
 */
#include "platform/gui/Menus.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/PopupWindow.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

// The link between a menu item and its action.
class TMenuItemLink : public TActionLink {
public:
    explicit TMenuItemLink(TMenuItem* item) : TActionLink(item), FItem(item) {}

protected:
    void SetCaption(const AnsiString& value) override { FItem->SetCaption(value); }
    void SetChecked(bool value) override { FItem->SetChecked(value); }
    void SetEnabled(bool value) override { FItem->SetEnabled(value); }
    void SetHint(const AnsiString& value) override { FItem->SetHint(value); }
    void SetImageIndex(int32_t value) override { FItem->SetImageIndex(value); }
    void SetShortCut(TShortCut value) override { FItem->SetShortCut(value); }
    void SetVisible(bool value) override { FItem->SetVisible(value); }

private:
    // Not owned: the item owns this link through FActionLink, so it outlives the link.
    TMenuItem* FItem;
};

namespace {

constexpr int32_t kImageColumn = 22;  // room for a check mark or an image before the caption

// An open menu: a non-activating popup listing the visible sub-items of one item.
class TMenuWindow : public TPopupWindow<TCustomControl> {
public:
    explicit TMenuWindow(TComponent* owner) : TPopupWindow(owner, false) {
        FColor = clMenu;
        FParentColor = false;
        FControlStyle = TControlStyle{csOpaque, csCaptureMouse};
    }
    ~TMenuWindow() override;

    TMenuItem* Item() const { return FItem; }
    TMenuItem* Hot() const { return FHot; }
    // The item is set before Measure, which lists that item's children. A reused window may still
    // hold the highlight of its last menu, so FHot is cleared.
    void Open(TMenuItem* item, TPoint at) {
        SetItem(item);
        FHot = nullptr;
        TSize size = Measure();
        ShowPopup(TRect{at.X, at.Y, at.X + size.cx, at.Y + size.cy}, false);
    }
    // Dropping the item first also withdraws the free notification, so a closed window waiting in
    // the pool is not tied to a menu.
    void Close() {
        SetItem(nullptr);
        ClosePopup();
    }
    // Rows differ in height, so the position is summed from the top. With text 13 high, an item
    // after one caption and one separator starts at 2 + 19 + 8 = 29. A hidden or foreign item
    // gives an empty rectangle.
    TRect ItemRect(TMenuItem* item) {
        int32_t y = 2;
        for (TMenuItem* i : Visible()) {
            int32_t h = RowHeight(i);
            if (i == item) return TRect{2, y, FWidth - 2, y + h};
            y += h;
        }
        return TRect{};
    }
    TMenuItem* ItemAt(TPoint p) {
        for (TMenuItem* i : Visible())
            if (PtInRect(ItemRect(i), p)) return i;
        return nullptr;
    }
    void SetHot(TMenuItem* item) {
        if (item == FHot) return;
        FHot = item;
        Invalidate();
    }
    void Notification(TComponent* component, TOperation operation) override {
        TCustomControl::Notification(component, operation);
        // The shown item is being destroyed. FItem is cleared by hand so that the Close inside
        // CloseMenus finds nothing to unregister from it.
        if (operation == opRemove && component == FItem) {
            FItem = nullptr;
            CloseMenus();
        }
    }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

private:
    void SetItem(TMenuItem* item) {
        if (FItem == item) return;
        if (FItem) FItem->RemoveFreeNotification(this);
        FItem = item;
        if (item) item->FreeNotification(this);
    }
    std::vector<TMenuItem*> Visible() const {
        std::vector<TMenuItem*> items;
        if (!FItem) return items;
        for (int32_t i = 0; i < FItem->GetCount(); ++i)
            if (FItem->GetItem(i)->GetVisible()) items.push_back(FItem->GetItem(i));
        return items;
    }
    int32_t TextHeight() {
        TBitmap measure(1, 1);
        measure.GetCanvas()->GetFont()->Assign(*FFont);
        return measure.GetCanvas()->TextHeight("Wq");
    }
    int32_t RowHeight(TMenuItem* item) { return item->IsLine() ? 8 : TextHeight() + 6; }
    TSize Measure() {
        TBitmap measure(1, 1);
        TCanvas* c = measure.GetCanvas();
        c->GetFont()->Assign(*FFont);
        // The 4 is the 2-pixel margin above and below the rows that ItemRect starts from. A widest
        // caption of 80 and a widest shortcut of 40 give a width of 22 + 80 + 64 + 24 = 190, the
        // 64 being the shortcut and its gap.
        int32_t text = 60, keys = 0, height = 4;
        for (TMenuItem* i : Visible()) {
            TRect r{0, 0, 0, 0};
            ::DrawText(c, i->GetCaption(), r, DT_CALCRECT | DT_SINGLELINE);
            text = std::max(text, r.Width());
            if (i->GetShortCut()) keys = std::max(keys, c->TextWidth(ShortCutToText(i->GetShortCut())) + 24);
            height += RowHeight(i);
        }
        return TSize{kImageColumn + text + keys + 24, height};
    }

    TMenuItem* FItem = nullptr;
    TMenuItem* FHot = nullptr;
};

// Every menu window not yet destroyed, open or closed. OpenLevel picks a free one here before it
// makes another.
std::vector<TMenuWindow*>& Pool() {
    static std::vector<TMenuWindow*> pool;
    return pool;
}

// The open menus, outermost first.
std::vector<TMenuWindow*>& OpenMenus() {
    static std::vector<TMenuWindow*> open;
    return open;
}

// The windows belong to Application, which may delete them; each leaves both lists so that neither
// keeps a dead pointer.
TMenuWindow::~TMenuWindow() {
    SetItem(nullptr);
    auto& pool = Pool();
    pool.erase(std::remove(pool.begin(), pool.end(), this), pool.end());
    auto& open = OpenMenus();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

// Opens the sub-items of `item` at a screen point as menu level `level`, closing deeper ones.
void OpenLevel(size_t level, TMenuItem* item, TPoint at) {
    auto& open = OpenMenus();
    // With three menus open, level 1 closes the inner two and keeps the outermost.
    while (open.size() > level) {
        open.back()->Close();
        open.pop_back();
    }
    TMenuWindow* window = nullptr;
    for (TMenuWindow* w : Pool())
        if (std::find(open.begin(), open.end(), w) == open.end()) window = w;
    if (!window) {
        window = new TMenuWindow(Application);
        Pool().push_back(window);
    }
    // The font must be in place before Open measures the rows. It comes from the menu's owner when
    // that is a control, such as the form.
    TMenu* menu = item->GetMenu();
    if (menu && menu->GetOwner())
        if (auto* control = dynamic_cast<TControl*>(menu->GetOwner())) window->GetFont()->Assign(*control->GetFont());
    window->Open(item, at);
    open.push_back(window);
    // Capture sends the mouse to the innermost window wherever the pointer is; its handlers then
    // find the window really hit with WindowAt.
    SetCapture(window->GetHandle());
}

// The open menu window under a screen point.
TMenuWindow* WindowAt(TPoint screen) {
    for (TMenuWindow* w : OpenMenus()) {
        TRect r;
        if (w->HandleAllocated() && GetWindowRect(w->GetHandle(), r) && PtInRect(r, screen)) return w;
    }
    return nullptr;
}

// The visible, usable items of an open menu, for the keys.
std::vector<TMenuItem*> Selectable(TMenuWindow* w) {
    std::vector<TMenuItem*> items;
    TMenuItem* parent = w->Item();
    if (!parent) return items;
    for (int32_t i = 0; i < parent->GetCount(); ++i) {
        TMenuItem* item = parent->GetItem(i);
        if (item->GetVisible() && !item->IsLine() && item->GetEnabled()) items.push_back(item);
    }
    return items;
}

// Highlights the first usable item of an open menu, as a menu opened from the keyboard shows.
void HotFirst(TMenuWindow* w) {
    std::vector<TMenuItem*> items = Selectable(w);
    w->SetHot(items.empty() ? nullptr : items.front());
}

// Opens the sub-items of the highlighted item `hot` of the innermost menu, from the keyboard.
void OpenSubMenu(TMenuWindow* w, TMenuItem* hot) {
    auto& open = OpenMenus();
    TRect r = w->ItemRect(hot);
    // Two pixels up makes up for the margin above the first row, so that row lines up with its
    // parent item. Passing the current depth as the level closes nothing.
    OpenLevel(open.size(), hot, w->ClientToScreen(TPoint{r.Right - 2, r.Top - 2}));
    HotFirst(open.back());
}

// Keys while menus are open act on the innermost one: Up and Down move, Right and Enter open a
// sub-menu, Enter runs an item, a letter or digit opens or runs the item it is the accelerator of,
// Left and Escape close one level, F10 closes every menu. Answers -1 or 1 for Left on the outermost
// menu or Right on an item without sub-items: a step to the menu bar's neighbouring menu; else 0.
int MenuKey(uint16_t key) {
    auto& open = OpenMenus();
    if (open.empty()) return 0;
    TMenuWindow* w = open.back();
    std::vector<TMenuItem*> items = Selectable(w);
    TMenuItem* hot = w->Hot();
    // Not found when nothing is highlighted, or when the mouse left the highlight on a disabled
    // item or separator.
    auto at = std::find(items.begin(), items.end(), hot);
    switch (key) {
        case VK_UP:
        case VK_DOWN: {
            if (items.empty()) return 0;
            auto n = static_cast<int32_t>(items.size());
            // Wraps round without going negative. Among 4 items, Up from index 0 gives (0 + 3) % 4
            // = 3; with no highlight, Down starts at 0 and Up at 3.
            int32_t i = at == items.end() ? (key == VK_DOWN ? -1 : 0) : static_cast<int32_t>(at - items.begin());
            w->SetHot(items[static_cast<size_t>((i + (key == VK_DOWN ? 1 : n - 1)) % n)]);
            return 0;
        }
        case VK_LEFT:
            if (open.size() == 1) return -1;
            [[fallthrough]];
        case VK_ESCAPE:
            open.back()->Close();
            open.pop_back();
            if (open.empty()) return 0;
            // Capture goes back to the menu that is now innermost, or the mouse would no longer
            // reach the menus.
            SetCapture(open.back()->GetHandle());
            return 0;
        case VK_F10: CloseMenus(); return 0;
        case VK_RIGHT:
        case VK_RETURN:
            // With nothing usable highlighted, Right still steps to the next menu of the bar and
            // Enter does nothing.
            if (!hot || at == items.end()) return key == VK_RIGHT ? 1 : 0;
            if (hot->GetCount() > 0) {
                OpenSubMenu(w, hot);
                return 0;
            }
            if (key == VK_RIGHT) return 1;
            CloseMenus();
            hot->Click();
            return 0;
        default: break;
    }
    if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) return 0;
    auto item = std::find_if(items.begin(), items.end(), [key](TMenuItem* i) { return IsAccel(key, i->GetCaption()); });
    if (item == items.end()) return 0;
    w->SetHot(*item);
    if ((*item)->GetCount() > 0) {
        OpenSubMenu(w, *item);
        return 0;
    }
    CloseMenus();
    (*item)->Click();
    return 0;
}

// Takes out of the queue the character the key press `down` typed, when it comes next: a key the menus
// take is taken whole.
void DropCharacterOf(const TMsg& down) {
    TMsg next;
    // Looks without removing: the next key message may belong to another press and must then stay
    // in the queue.
    if (!PeekMessage(next, down.hwnd, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE)) return;
    if (next.message == WM_CHAR || next.message == WM_SYSCHAR)
        PeekMessage(next, down.hwnd, next.message, next.message, PM_REMOVE);
}

class TMenuBar;

// Runs the messages until the menu opened as `outer` has closed, taking the keys meant for the
// focused control while it shows. The character of a key that closes the menus is dropped before the
// key acts: it would otherwise reach the control below (Escape closing its form) or a dialog the
// chosen item opens (Enter pressing its default button). A menu opened from a bar steps to the bar's
// neighbouring menus with Left and Right.
void TrackMenus(TMenuWindow* outer, TMenuBar* bar = nullptr);

void TMenuWindow::Paint() {
    TCanvas* c = GetCanvas();
    TRect client = GetClientRect();
    c->FillSolid(client, clMenu);
    TRect frame = client;
    ::DrawEdge(c, frame, EDGE_RAISED, BF_RECT);
    c->SetBkMode(TRANSPARENT);
    TMenu* menu = FItem ? FItem->GetMenu() : nullptr;
    TCustomImageList* images = menu ? menu->GetImages() : nullptr;
    for (TMenuItem* i : Visible()) {
        TRect r = ItemRect(i);
        if (i->IsLine()) {
            int32_t y = r.Top + r.Height() / 2 - 1;
            TRect line{r.Left + 1, y, r.Right - 1, y + 2};
            ::DrawEdge(c, line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        // The mouse can put the highlight on a disabled item, which is then drawn without it.
        bool hot = i == FHot && i->GetEnabled();
        if (hot) c->FillSolid(r, clHighlight);
        TColor text = !i->GetEnabled() ? clGrayText : hot ? clHighlightText : clMenuText;
        // An image takes the place of the check mark, so a checked item with an image shows no
        // mark.
        if (images && i->GetImageIndex() >= 0) {
            images->Draw(c, r.Left + 3, r.Top + (r.Height() - images->GetHeight()) / 2, i->GetImageIndex(),
                         i->GetEnabled());
        } else if (i->GetChecked()) {
            c->SetTextColor(ColorToRGB(text));
            TRect mark{r.Left, r.Top, r.Left + kImageColumn, r.Bottom};
            ::DrawText(c, i->GetRadioItem() ? AnsiString("\x95") : AnsiString("\x97"), mark,
                       DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        c->GetFont()->SetStyle(i->GetDefault() ? TFontStyles{fsBold} : TFontStyles{});
        c->SetTextColor(ColorToRGB(text));
        TRect caption{r.Left + kImageColumn, r.Top, r.Right - 8, r.Bottom};
        ::DrawText(c, i->GetCaption(), caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (i->GetShortCut())
            ::DrawText(c, ShortCutToText(i->GetShortCut()), caption, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        if (i->GetCount() > 0) {
            TRect arrow{r.Right - 12, r.Top, r.Right - 2, r.Bottom};
            ::DrawText(c, "\xBB", arrow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        c->GetFont()->SetStyle(TFontStyles{});
    }
}

void TMenuWindow::MouseMove(TShiftState, int32_t X, int32_t Y) {
    // The innermost window has the capture, so the pointer may be over another level; screen
    // coordinates lead to the right one. Off all menus the highlights stay as they are.
    TPoint screen = ClientToScreen(TPoint{X, Y});
    if (TMenuWindow* w = WindowAt(screen)) w->SetHot(w->ItemAt(w->ScreenToClient(screen)));
}

void TMenuWindow::MouseDown(TMouseButton, TShiftState, int32_t X, int32_t Y) {
    // A press outside every open menu dismisses them; inside, nothing happens until the button is
    // released.
    if (!WindowAt(ClientToScreen(TPoint{X, Y}))) CloseMenus();
}

void TMenuWindow::MouseUp(TMouseButton, TShiftState, int32_t X, int32_t Y) {
    TPoint screen = ClientToScreen(TPoint{X, Y});
    TMenuWindow* w = WindowAt(screen);
    if (!w) return;
    TMenuItem* item = w->ItemAt(w->ScreenToClient(screen));
    if (!item || item->IsLine() || !item->GetEnabled()) return;
    auto& open = OpenMenus();
    // WindowAt took w from this same list, so the search finds it. Opening at level + 1 closes
    // whatever was open beyond w.
    size_t level = static_cast<size_t>(std::find(open.begin(), open.end(), w) - open.begin());
    if (item->GetCount() > 0) {
        TRect r = w->ItemRect(item);
        OpenLevel(level + 1, item, w->ClientToScreen(TPoint{r.Right - 2, r.Top - 2}));
        return;
    }
    // The item runs after every menu closed: its handler may open another.
    CloseMenus();
    item->Click();
}

// The bar of a main menu.
class TMenuBar : public TCustomControl {
public:
    TMenuBar(TComponent* owner, TMainMenu* menu) : TCustomControl(owner), FMenu(menu) {
        FColor = clMenuBar;
        FParentColor = false;
        FAlign = alTop;
        FControlStyle = TControlStyle{csOpaque, csCaptureMouse};
        FHeight = TextHeight() + 6;
    }
    // Called by the menu's destructor: from then on Visible is empty and the bar no longer touches
    // the dying menu.
    void DetachMenu() { FMenu = nullptr; }
    TRect ItemRect(TMenuItem* item) {
        TBitmap measure(1, 1);
        measure.GetCanvas()->GetFont()->Assign(*FFont);
        int32_t x = 2;
        for (TMenuItem* i : Visible()) {
            TRect r{0, 0, 0, 0};
            ::DrawText(measure.GetCanvas(), i->GetCaption(), r, DT_CALCRECT | DT_SINGLELINE);
            int32_t w = r.Width() + 16;
            if (i == item) return TRect{x, 1, x + w, FHeight - 1};
            x += w;
        }
        return TRect{};
    }

protected:
    void Paint() override {
        TCanvas* c = GetCanvas();
        TRect client = GetClientRect();
        c->FillSolid(client, FColor);
        c->SetBkMode(TRANSPARENT);
        // The outermost open menu shows which entry to draw sunken; an open popup menu matches
        // none.
        TMenuItem* open = OpenMenus().empty() ? nullptr : OpenMenus().front()->Item();
        for (TMenuItem* i : Visible()) {
            TRect r = ItemRect(i);
            if (i == open) ::DrawEdge(c, r, BDR_SUNKENOUTER, BF_RECT);
            c->SetTextColor(ColorToRGB(i->GetEnabled() ? clMenuText : clGrayText));
            ::DrawText(c, i->GetCaption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        TCustomControl::MouseDown(Button, Shift, X, Y);
        if (Button != mbLeft) return;
        for (TMenuItem* i : Visible()) {
            TRect r = ItemRect(i);
            if (!PtInRect(r, TPoint{X, Y}) || !i->GetEnabled()) continue;
            if (i->GetCount() > 0) {
                // Pressing the button may have given the bar the capture; it is let go before
                // OpenLevel hands it to the menu window.
                if (GetCapture() == FHandle) ReleaseCapture();
                Open(i, false);
                // Comes back once the menus have closed. A handler may have deleted the bar by
                // then, so the method returns without using it again.
                Track();
            } else {
                i->Click();
            }
            return;
        }
    }

public:
    // Opens the menu of the item whose caption has the accelerator `key` (the first menu for 0) as the
    // keyboard does, with its first item highlighted, and runs the menus until they close; an item
    // without sub-items runs at once. False when no usable item answers the key.
    bool OpenFromKeys(uint16_t key) {
        if (!GetShowing()) return false;
        for (TMenuItem* i : Visible()) {
            // Key 0 takes the first enabled entry that has sub-items; any other key needs a
            // matching accelerator.
            if (!i->GetEnabled() || (key == 0 ? i->GetCount() == 0 : !IsAccel(key, i->GetCaption()))) continue;
            if (i->GetCount() == 0) {
                i->Click();
                return true;
            }
            CloseMenus();
            Open(i, true);
            Track();
            return true;
        }
        return false;
    }
    // Opens from the keyboard the menu `step` places to the right (left when negative) of the open one,
    // going round; nullptr when there is none other.
    TMenuItem* OpenNeighbour(int step) {
        std::vector<TMenuItem*> items;
        for (TMenuItem* i : Visible())
            if (i->GetEnabled() && i->GetCount() > 0) items.push_back(i);
        TMenuItem* open = OpenMenus().empty() ? nullptr : OpenMenus().front()->Item();
        auto at = std::find(items.begin(), items.end(), open);
        if (items.size() < 2 || at == items.end()) return nullptr;
        auto n = static_cast<int32_t>(items.size());
        // Adding n keeps the operand from going negative: step -1 from index 0 of 3 gives (0 - 1 +
        // 3) % 3 = 2.
        TMenuItem* next = items[static_cast<size_t>(((at - items.begin()) + step % n + n) % n)];
        Open(next, true);
        return next;
    }

private:
    void Open(TMenuItem* item, bool fromKeys) {
        TRect r = ItemRect(item);
        OpenLevel(0, item, ClientToScreen(TPoint{r.Left, r.Bottom}));
        if (fromKeys) HotFirst(OpenMenus().front());
        Invalidate();
    }
    void Track() {
        // The token is taken before the loop, since an item's handler may delete the form and the
        // bar with it; it then expires and Invalidate is skipped.
        std::weak_ptr<bool> alive = AliveToken();
        TrackMenus(OpenMenus().front(), this);
        if (!alive.expired()) Invalidate();
    }
    int32_t TextHeight() {
        TBitmap measure(1, 1);
        measure.GetCanvas()->GetFont()->Assign(*FFont);
        return measure.GetCanvas()->TextHeight("Wq");
    }
    std::vector<TMenuItem*> Visible() const {
        std::vector<TMenuItem*> items;
        if (!FMenu) return items;
        TMenuItem* root = FMenu->GetItems();
        for (int32_t i = 0; i < root->GetCount(); ++i)
            if (root->GetItem(i)->GetVisible()) items.push_back(root->GetItem(i));
        return items;
    }
    TMainMenu* FMenu;
};

void TrackMenus(TMenuWindow* outer, TMenuBar* bar) {
    std::weak_ptr<bool> alive = outer->AliveToken();
    // Without a bar this is an empty pointer, which counts as expired, so the step below needs no
    // further null check.
    std::weak_ptr<bool> barAlive = bar ? bar->AliveToken() : std::weak_ptr<bool>();
    // The loop ends when the outermost window is gone, closed or replaced by another. Capturing by
    // reference lets the test follow outer and alive when a neighbour opens.
    auto showing = [&] { return !alive.expired() && !OpenMenus().empty() && OpenMenus().front() == outer; };
    while (showing() && Application && !Application->GetTerminated()) {
        TMsg msg;
        // Key messages are taken before the application sees them; releases and characters are
        // thrown away, and only presses reach MenuKey.
        if (PeekMessage(msg, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
            if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
                DropCharacterOf(msg);
                const int step = MenuKey(static_cast<uint16_t>(msg.wParam));
                if (step != 0 && !barAlive.expired() && bar->OpenNeighbour(step)) {
                    // OpenLevel may pick a different pooled window for the neighbour, so the one
                    // to watch is read again.
                    outer = OpenMenus().front();
                    alive = outer->AliveToken();
                }
            }
            continue;
        }
        Application->HandleMessage();
    }
}

}  // namespace

std::vector<TCustomControl*> OpenMenuWindows() {
    return std::vector<TCustomControl*>(OpenMenus().begin(), OpenMenus().end());
}

TRect MenuItemRect(TCustomControl* window, TMenuItem* item) {
    if (auto* bar = dynamic_cast<TMenuBar*>(window)) return bar->ItemRect(item);
    auto* w = dynamic_cast<TMenuWindow*>(window);
    return w ? w->ItemRect(item) : TRect{};
}

void CloseMenus() {
    auto& open = OpenMenus();
    while (!open.empty()) {
        open.back()->Close();
        open.pop_back();
    }
    for (TMenuWindow* w : Pool()) w->Close();
}

// TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Deletes the sub-items first, then leaves the parent's list so that it keeps no pointer to this
// item.
TMenuItem::~TMenuItem() {
    Clear();
    if (FParent) FParent->Remove(this);
}

void TMenuItem::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TMenuItem> d(table);
    d.Bool("AutoCheck", &TMenuItem::GetAutoCheck, &TMenuItem::SetAutoCheck).Default(false);
    d.String("Caption", &TMenuItem::GetCaption, &TMenuItem::SetCaption);
    d.Bool("Checked", &TMenuItem::GetChecked, &TMenuItem::SetChecked).Default(false);
    d.Bool("Default", &TMenuItem::GetDefault, &TMenuItem::SetDefault).Default(false);
    d.Bool("Enabled", &TMenuItem::GetEnabled, &TMenuItem::SetEnabled).Default(true);
    d.Integer("GroupIndex", &TMenuItem::GetGroupIndex, &TMenuItem::SetGroupIndex).Default(0);
    d.String("Hint", &TMenuItem::GetHint, &TMenuItem::SetHint);
    d.Integer("ImageIndex", &TMenuItem::GetImageIndex, &TMenuItem::SetImageIndex).Default(-1);
    d.Bool("RadioItem", &TMenuItem::GetRadioItem, &TMenuItem::SetRadioItem).Default(false);
    d.Integer("ShortCut", &TMenuItem::GetShortCut, &TMenuItem::SetShortCut).Default(0);
    d.Bool("Visible", &TMenuItem::GetVisible, &TMenuItem::SetVisible).Default(true);
}

void TMenuItem::Add(TMenuItem* item) { Insert(GetCount(), item); }

// Null and the item itself are ignored, and an item that already has a parent raises an error: it
// must be removed there first. The index is clamped, so 9 in a list of 3 appends.
void TMenuItem::Insert(int32_t index, TMenuItem* item) {
    if (!item || item == this) return;
    if (item->FParent) throw EInvalidOperation("Menu inserted twice");
    index = std::clamp(index, 0, GetCount());
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    Changed();
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
    Changed();
}

void TMenuItem::Delete(int32_t index) {
    if (index < 0 || index >= GetCount()) throw EListError("Menu index out of range");
    TMenuItem* item = FItems[static_cast<size_t>(index)];
    // Unlinking first clears FParent, so the item's destructor does not call Remove a second time.
    Remove(item);
    delete item;
}

void TMenuItem::Clear() {
    while (!FItems.empty()) Delete(GetCount() - 1);
}

int32_t TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

TMenuItem* TMenuItem::Find(const AnsiString& caption) const {
    AnsiString wanted = StripHotkey(caption);
    for (TMenuItem* i : FItems)
        if (SameText(StripHotkey(i->FCaption), wanted)) return i;
    return nullptr;
}

// Only the root item of a menu has FMenu set, so the search climbs to it. Items not in a menu give
// nullptr.
TMenu* TMenuItem::GetMenu() const {
    const TMenuItem* root = this;
    while (root->FParent) root = root->FParent;
    return root->FMenu;
}

// A change at any depth reaches the menu through GetMenu; open windows are repainted whichever
// menu they show.
void TMenuItem::Changed() {
    if (TMenu* menu = GetMenu()) menu->MenuChanged();
    for (TMenuWindow* w : OpenMenus()) w->Invalidate();
}

void TMenuItem::SetCaption(const AnsiString& value) {
    if (value == FCaption) return;
    FCaption = value;
    Changed();
}

void TMenuItem::SetChecked(bool value) {
    if (value == FChecked) return;
    FChecked = value;
    // Checking a radio item clears its checked siblings of the same group; other groups stay. The
    // nested call passes false, so it does not come back into this loop.
    if (value && FRadioItem && FParent) {
        for (TMenuItem* other : FParent->FItems)
            if (other != this && other->FRadioItem && other->FGroupIndex == FGroupIndex) other->SetChecked(false);
    }
    Changed();
}

void TMenuItem::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    Changed();
}

void TMenuItem::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    Changed();
}

void TMenuItem::SetDefault(bool value) {
    FDefault = value;
    Changed();
}

void TMenuItem::SetShortCut(TShortCut value) {
    FShortCut = value;
    Changed();
}

void TMenuItem::SetImageIndex(int32_t value) {
    FImageIndex = value;
    Changed();
}

TBasicAction* TMenuItem::GetAction() const { return FActionLink ? FActionLink->GetAction() : nullptr; }

void TMenuItem::SetAction(TBasicAction* value) {
    if (!value) {
        FActionLink.reset();
        return;
    }
    if (!FActionLink) FActionLink = std::make_unique<TMenuItemLink>(this);
    FActionLink->SetAction(value);
}

void TMenuItem::Click() {
    if (!FEnabled) return;
    // With an action, the checked state comes from it through TMenuItemLink, so AutoCheck stays
    // out.
    if (FAutoCheck && !(FActionLink && FActionLink->GetAction())) SetChecked(!FChecked);
    // A handler of the item's own replaces the action's Execute.
    if (FOnClick)
        FOnClick(this);
    else if (FActionLink)
        FActionLink->Execute();
}

// TMenu

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(std::make_unique<TMenuItem>(nullptr)) {
    FItems->FMenu = this;
}

TMenu::~TMenu() {
    // The break matters: CloseMenus empties the very list this loop walks.
    for (TMenuWindow* w : OpenMenus())
        if (w->Item() && w->Item()->GetMenu() == this) {
            CloseMenus();
            break;
        }
    // Deleting the items calls Changed; with this cleared, GetMenu finds no menu and MenuChanged
    // is not called on one half destroyed.
    FItems->FMenu = nullptr;
}

// The image list is not owned. The free notification lets Notification clear the pointer when the
// list is deleted first.
void TMenu::SetImages(TCustomImageList* value) {
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = value;
    if (value) value->FreeNotification(this);
    MenuChanged();
}

void TMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FImages) FImages = nullptr;
}

namespace {

// Searches depth first and runs the first match. Hidden items and the contents of disabled ones
// are passed over, and an item with sub-items does not answer its own shortcut. A disabled match
// ends the search of its own level only; the levels above go on to their next items.
bool RunShortCut(TMenuItem* item, TShortCut shortCut) {
    for (int32_t i = 0; i < item->GetCount(); ++i) {
        TMenuItem* child = item->GetItem(i);
        if (!child->GetVisible()) continue;
        if (child->GetShortCut() == shortCut && child->GetCount() == 0) {
            if (!child->GetEnabled()) return false;
            child->Click();
            return true;
        }
        if (child->GetEnabled() && RunShortCut(child, shortCut)) return true;
    }
    return false;
}

}  // namespace

// Zero means no shortcut and would otherwise match items that have none.
bool TMenu::IsShortCut(TShortCut shortCut) { return shortCut != 0 && RunShortCut(FItems.get(), shortCut); }

// TMainMenu

TMainMenu::~TMainMenu() {
    if (FBar) {
        // Detached first, so that nothing the bar does while being deleted reads this menu; with
        // the notification withdrawn, the deletion does not call back here either.
        static_cast<TMenuBar*>(FBar)->DetachMenu();
        FBar->RemoveFreeNotification(this);
        delete FBar;
    }
}

void TMainMenu::Loaded() {
    TMenu::Loaded();
    if (auto* form = dynamic_cast<TCustomForm*>(GetOwner())) AttachTo(form);
}

void TMainMenu::AttachTo(TCustomForm* form) {
    if (FBar || !form) return;
    // The form owns the bar, yet the menu deletes it too. If the form goes first, Notification
    // clears FBar.
    FBar = new TMenuBar(form, this);
    FBar->FreeNotification(this);
    FBar->SetParent(form);
    FBar->SendToBack();
}

void TMainMenu::Notification(TComponent* component, TOperation operation) {
    TMenu::Notification(component, operation);
    if (operation == opRemove && component == FBar) FBar = nullptr;
}

void TMainMenu::MenuChanged() {
    if (FBar) FBar->Invalidate();
}

// TPopupMenu

void TPopupMenu::Popup(int32_t X, int32_t Y) {
    // Runs first so that the handler can fill or change the items; the count is tested afterwards.
    if (FOnPopup) FOnPopup(this);
    if (GetItems()->GetCount() == 0) return;
    CloseMenus();
    OpenLevel(0, GetItems(), TPoint{X, Y});
    TMenuWindow* w = OpenMenus().front();
    // The width is known only after opening, so the window is moved then. At X = 300 with a width
    // of 190, paRight puts the left edge at 110 and centring at 205.
    if (FAlignment != paLeft) {
        int32_t shift = FAlignment == paRight ? w->GetWidth() : w->GetWidth() / 2;
        SetWindowPos(w->GetHandle(), HWND_TOPMOST, X - shift, Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Like the system's menu tracking, Popup returns once the menu has closed.
    TrackMenus(w);
}

void SetPopupMenu(TControl* control, TPopupMenu* menu) {
    if (!control) return;
    // The hook stays with the control; a later call replaces the menu it opens.
    struct THolder : TComponent {
        // Owned by the control and found again among its components, it also shows that the hook
        // is already in place.
        explicit THolder(TComponent* owner) : TComponent(owner) {}
        TPopupMenu* Menu = nullptr;
        void Notification(TComponent* c, TOperation op) override {
            TComponent::Notification(c, op);
            if (op == opRemove && c == Menu) Menu = nullptr;
        }
    };
    THolder* holder = nullptr;
    for (int i = 0; i < control->GetComponentCount() && !holder; ++i)
        holder = dynamic_cast<THolder*>(control->GetComponent(i));
    if (!holder) {
        holder = new THolder(control);
        TWndMethod inherited = control->GetWindowProc();
        // Captures the holder, not the menu, so a later call can swap the menu without stacking a
        // second hook. The control's own handling comes first.
        control->SetWindowProc([control, holder, inherited](TMessage& m) {
            inherited(m);
            if (m.Msg == WM_RBUTTONUP && holder->Menu) {
                TPoint p = control->ClientToScreen(PointFromLParam(m.LParam));
                holder->Menu->SetPopupComponent(control);
                holder->Menu->Popup(p.X, p.Y);
            }
        });
    }
    // Moves the free notification to the new menu; null leaves the hook idle.
    if (holder->Menu) holder->Menu->RemoveFreeNotification(holder);
    holder->Menu = menu;
    if (menu) menu->FreeNotification(holder);
}

// Only the first main menu with a bar is asked, and its answer is final.
bool OpenFormMenuFromKeys(TCustomForm* form, uint16_t key) {
    if (!form) return false;
    for (int i = 0; i < form->GetComponentCount(); ++i)
        if (auto* menu = dynamic_cast<TMainMenu*>(form->GetComponent(i)); menu && menu->GetBar())
            return static_cast<TMenuBar*>(menu->GetBar())->OpenFromKeys(key);
    return false;
}

// Menus and action lists are tried in component order, popup menus included, until one runs the
// shortcut.
bool IsFormShortCut(TCustomForm* form, TShortCut shortCut) {
    if (!form || shortCut == 0) return false;
    for (int i = 0; i < form->GetComponentCount(); ++i) {
        TComponent* c = form->GetComponent(i);
        if (auto* menu = dynamic_cast<TMenu*>(c); menu && menu->IsShortCut(shortCut)) return true;
        if (auto* list = dynamic_cast<TCustomActionList*>(c); list && list->IsShortCut(shortCut)) return true;
    }
    return false;
}
