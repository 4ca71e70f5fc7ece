/*
 * Keeps three things in step: a sheet's parent, the page control's ordered page list and the
 * active page. Giving a sheet a parent leads through SetParent to RemovePage on the old control
 * and InsertPage on the new one, and a change in the list ends in PagesChanged, which lays out and
 * repaints. A click or key goes through CanChange, SetActivePage and Change, while code calls
 * SetActivePage alone. The two classes hold plain pointers to each other, so each destructor cuts
 * the link. Tab positions are computed afresh whenever needed, so painting and hit-testing agree.
 */
#include "platform/gui/PageControl.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/rtl/PropInfo.h"

// TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    // The sheet fills whatever area AdjustClientRect leaves it, and it starts hidden because
    // SetActivePage alone decides which page is seen.
    FAlign = alClient;
    FVisible = false;
    FControlStyle =
        TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks};
}

TTabSheet::~TTabSheet() {
    // Takes the dying sheet out of the list, which also moves the active page to a neighbour. The
    // pointer is null when the page control was destroyed first.
    if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TTabSheet> d(table);
    d.Bool("TabVisible", &TTabSheet::GetTabVisible, &TTabSheet::SetTabVisible).Default(true);
}

void TTabSheet::SetPageControl(TPageControl* value) { SetParent(value); }

// The order matters: the sheet leaves its old control first, then gets its new parent, and only
// then joins the new list, because InsertPage may show it at once. With a parent that is no page
// control FPageControl stays null, as RemovePage left it. The early return prevents a second entry
// in the list.
void TTabSheet::SetParent(TWinControl* value) {
    if (value == FParent) return;
    if (FPageControl) FPageControl->RemovePage(this);
    TWinControl::SetParent(value);
    if (auto* pc = dynamic_cast<TPageControl*>(value)) pc->InsertPage(this);
}

int32_t TTabSheet::GetPageIndex() const {
    if (!FPageControl) return -1;
    const auto& pages = FPageControl->FPages;
    return static_cast<int32_t>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int32_t value) {
    if (!FPageControl) return;
    auto& pages = FPageControl->FPages;
    pages.erase(std::find(pages.begin(), pages.end(), this));
    // The limit is taken after the erase, so value is the final position. Moving A to 2 in A, B, C
    // leaves B, C, and inserting at 2 gives B, C, A.
    value = std::clamp<int32_t>(value, 0, static_cast<int32_t>(pages.size()));
    pages.insert(pages.begin() + value, this);
    FPageControl->PagesChanged();
}

int32_t TTabSheet::GetTabIndex() const {
    if (!FTabVisible || !FPageControl) return -1;
    int32_t index = 0;
    for (TTabSheet* p : FPageControl->FPages) {
        if (p == this) return index;
        // Counts the visible tabs ahead of this one: with a hidden tab in the middle of three, the
        // third page has tab index 1 but page index 2.
        if (p->FTabVisible) ++index;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool value) {
    if (FTabVisible == value) return;
    FTabVisible = value;
    // A layout is needed too, because hiding the last visible tab removes the row and enlarges the
    // page area. The active page stays active even when its tab is hidden.
    if (FPageControl) FPageControl->PagesChanged();
}

void TTabSheet::WndProc(TMessage& Message) {
    // The caption is drawn by the page control, not by the sheet, so the control has to be
    // repainted.
    if (Message.Msg == CM_TEXTCHANGED && FPageControl) FPageControl->Invalidate();
    TWinControl::WndProc(Message);
}

void TTabSheet::DoShow() {
    if (FOnShow) FOnShow(this);
}

void TTabSheet::DoHide() {
    if (FOnHide) FOnHide(this);
}

// TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
    FWidth = 289;
    FHeight = 193;
    FTabStop = true;
    FColor = clBtnFace;
    FParentColor = false;
    FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csOpaque, csDoubleClicks};
}

TPageControl::~TPageControl() {
    // Sheets that are destroyed later must find no page control, or their destructor would call
    // RemovePage on a dead object.
    for (TTabSheet* p : FPages) p->FPageControl = nullptr;
}

void TPageControl::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TPageControl> d(table);
    d.Bool("HotTrack", &TPageControl::GetHotTrack, &TPageControl::SetHotTrack).Default(false);
    d.Integer("TabHeight", &TPageControl::GetTabHeight, &TPageControl::SetTabHeight).Default(0);
    d.Integer("TabWidth", &TPageControl::GetTabWidth, &TPageControl::SetTabWidth).Default(0);
}

void TPageControl::InsertPage(TTabSheet* page) {
    FPages.push_back(page);
    // Must be set before SetActivePage, which ignores a page that belongs to another control.
    page->FPageControl = this;
    page->SetVisible(false);
    if (!FActivePage) SetActivePage(page);
    PagesChanged();
}

void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(FPages.begin(), FPages.end(), page);
    if (it == FPages.end()) return;
    bool wasActive = page == FActivePage;
    // Looked up while the page is still in the list, since its position is lost after the erase.
    // The search wraps, so the last page hands over to the first, and a lone page finds itself,
    // which becomes nullptr below.
    TTabSheet* next = wasActive ? FindNextPage(page, true, false) : nullptr;
    FPages.erase(it);
    page->FPageControl = nullptr;
    if (wasActive) {
        // Cleared first so that SetActivePage sees no old page: the leaving sheet is neither
        // hidden nor sent OnHide.
        FActivePage = nullptr;
        SetActivePage(next != page ? next : nullptr);
    }
    PagesChanged();
}

void TPageControl::PagesChanged() {
    Realign();
    Invalidate();
}

void TPageControl::SetActivePage(TTabSheet* page) {
    if (page && page->FPageControl != this) return;
    if (page == FActivePage) return;
    TTabSheet* old = FActivePage;
    FActivePage = page;
    // The new page is raised and shown before the old one is hidden, so the bare background does
    // not show in between. OnShow therefore runs before OnHide, with FActivePage already changed,
    // and neither runs while the control is not showing.
    if (page) {
        page->BringToFront();
        page->SetVisible(true);
        if (GetShowing()) page->DoShow();
    }
    if (old) {
        old->SetVisible(false);
        if (GetShowing()) old->DoHide();
    }
    Invalidate();
}

void TPageControl::SetActivePageIndex(int32_t index) {
    // An index out of range selects no page at all, which leaves the area empty.
    SetActivePage(index >= 0 && index < GetPageCount() ? FPages[static_cast<size_t>(index)] : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool GoForward, bool CheckTabVisible) {
    if (FPages.empty()) return nullptr;
    auto n = static_cast<int32_t>(FPages.size());
    auto it = std::find(FPages.begin(), FPages.end(), current);
    // For an unknown page the start is chosen so that the first step lands on an end: page 0 going
    // forward, page n - 1 going back.
    int32_t start = it == FPages.end() ? (GoForward ? n - 1 : 0) : static_cast<int32_t>(it - FPages.begin());
    int32_t i = start;
    do {
        // Adding n keeps the dividend from going negative: with 3 pages, one step back from 0 is
        // (0 + 3 - 1) % 3 = 2. The start page is tested last, so the answer can be `current`
        // itself.
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        TTabSheet* p = FPages[static_cast<size_t>(i)];
        if (!CheckTabVisible || p->FTabVisible) return p;
    } while (i != start);
    return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward, bool CheckTabVisible) {
    TTabSheet* page = FindNextPage(FActivePage, GoForward, CheckTabVisible);
    if (page && page != FActivePage && CanChange()) {
        SetActivePage(page);
        Change();
    }
}

bool TPageControl::CanChange() {
    bool allow = true;
    if (FOnChanging) FOnChanging(this, allow);
    return allow;
}

void TPageControl::Change() {
    if (FOnChange) FOnChange(this);
}

void TPageControl::SetTabWidth(int32_t value) {
    FTabWidth = std::max(0, value);
    PagesChanged();
}

void TPageControl::SetTabHeight(int32_t value) {
    FTabHeight = std::max(0, value);
    PagesChanged();
}

bool TPageControl::AnyTabVisible() const {
    return std::any_of(FPages.begin(), FPages.end(), [](TTabSheet* p) { return p->FTabVisible; });
}

int32_t TPageControl::TabRowHeight() {
    if (!AnyTabVisible()) return 0;
    // The tabs begin 2 pixels down, so a TabHeight of 20 needs a row of 22.
    if (FTabHeight > 0) return FTabHeight + 2;
    // A one-pixel bitmap lends a canvas for measuring, so no window is needed. "Wq" covers both a
    // tall letter and a descender.
    TBitmap measure(1, 1);
    measure.GetCanvas()->GetFont()->Assign(*FFont);
    return measure.GetCanvas()->TextHeight("Wq") + 8;
}

TRect TPageControl::TabRect(TTabSheet* page) {
    if (!page || !page->FTabVisible || page->FPageControl != this) return TRect{};
    TBitmap measure(1, 1);
    measure.GetCanvas()->GetFont()->Assign(*FFont);
    int32_t x = 2;
    int32_t h = TabRowHeight();
    for (TTabSheet* p : FPages) {
        if (!p->FTabVisible) continue;
        // The hotkey mark is left out of the width because it is not drawn as a character. With
        // TabWidth 50 the third visible tab runs from 102 to 152.
        int32_t w = FTabWidth > 0 ? FTabWidth : measure.GetCanvas()->TextWidth(StripHotkey(p->GetCaption())) + 12;
        if (p == page) return TRect{x, 2, x + w, h};
        x += w;
    }
    return TRect{};
}

TRect TPageControl::GetDisplayRect() {
    TRect r{0, 0, FWidth, FHeight};
    r.Top += TabRowHeight();
    // A control of 289 by 193 with a TabHeight of 20 gives 4, 26, 285, 189. The two tests below
    // stop a tiny control from yielding a rectangle turned inside out.
    InflateRect(r, -4, -4);
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    if (r.Right < r.Left) r.Right = r.Left;
    return r;
}

void TPageControl::AdjustClientRect(TRect& Rect) { Rect = GetDisplayRect(); }

void TPageControl::Paint() {
    TCanvas* c = GetCanvas();
    TRect client = GetClientRect();
    c->FillSolid(client, FColor);
    int32_t row = TabRowHeight();
    TRect frame{0, row, client.Right, client.Bottom};
    ::DrawEdge(c, frame, EDGE_RAISED, BF_RECT);
    c->SetBkMode(TRANSPARENT);
    for (TTabSheet* p : FPages) {
        TRect tab = TabRect(p);
        if (tab.Width() <= 0) continue;
        bool active = p == FActivePage;
        // The active tab is drawn larger than TabRect says, and its fill reaches over the top edge
        // of the frame, so tab and page look joined. Clicks still use the plain rectangle.
        if (active) InflateRect(tab, 2, 2), tab.Bottom -= 1;
        c->FillSolid(TRect{tab.Left, tab.Top, tab.Right, tab.Bottom + (active ? 2 : 0)}, FColor);
        TRect edge = tab;
        edge.Bottom += active ? 2 : 1;
        ::DrawEdge(c, edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
        c->SetTextColor(ColorToRGB(p->GetEnabled() && GetEnabled() ? FFont->GetColor() : clGrayText));
        TRect text = tab;
        ::DrawText(c, p->GetCaption(), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (active && Focused()) {
            InflateRect(text, -3, -3);
            ::DrawFocusRect(c, text);
        }
    }
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft) {
        for (TTabSheet* p : FPages) {
            // A hidden tab has an empty rectangle, which contains no point, so it needs no test of
            // its own.
            if (!PtInRect(TabRect(p), TPoint{X, Y})) continue;
            if (p != FActivePage && CanChange()) {
                SetActivePage(p);
                Change();
            }
            // Focus is taken even when the page was already active or OnChanging refused the
            // change.
            if (CanFocus()) SetFocus();
            break;
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TPageControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        // Asks for the arrow keys, which dialog navigation would otherwise use to move the focus,
        // so that they reach WM_KEYDOWN below.
        case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS; return;
        case WM_KEYDOWN:
            if (Message.WParam == VK_LEFT || Message.WParam == VK_RIGHT) {
                // The key handler comes first; when it answers true, the page does not change.
                if (DoKeyDown(Message)) return;
                SelectNextPage(Message.WParam == VK_RIGHT);
                return;
            }
            break;
        case CM_DIALOGKEY:
            // GetKeyState is negative while a key is down. Ctrl+Tab works from the tabs and from
            // any control inside the pages, and Shift reverses the direction; Result 1 marks the
            // key as used.
            if (Message.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && FActivePage &&
                (Focused() || ContainsControl(FindControl(GetFocus())))) {
                SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
                Message.Result = 1;
                return;
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case CM_FONTCHANGED: Invalidate(); break;
        default: break;
    }
    TCustomControl::WndProc(Message);
}
