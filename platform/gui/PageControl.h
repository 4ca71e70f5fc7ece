// TPageControl and TTabSheet: pages that share one area, chosen by a row of tabs. Only the
// active page is visible; a page whose TabVisible is false has no tab (a page control whose pages
// all hide their tabs shows no tab row and is switched by code). Choosing a tab asks OnChanging,
// makes the page active (the old page's OnHide, the new page's OnShow) and fires OnChange;
// setting ActivePage by code fires no OnChange.
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/Controls.h"

class TPageControl;
using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TTabSheet : public TWinControl {
    KELBOR_CLASS(TTabSheet, TWinControl)
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;

    TPageControl* GetPageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* value);
    // A tab sheet placed on a page control by SetParent joins its pages.
    void SetParent(TWinControl* value) override;
    int32_t GetPageIndex() const;
    void SetPageIndex(int32_t value);
    // Index among the visible tabs, -1 when the tab is hidden.
    int32_t GetTabIndex() const;
    bool GetTabVisible() const { return FTabVisible; }
    void SetTabVisible(bool value);
    void SetOnShow(TNotifyEvent value) { FOnShow = std::move(value); }
    void SetOnHide(TNotifyEvent value) { FOnHide = std::move(value); }

protected:
    virtual void DoShow();
    virtual void DoHide();

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
    TNotifyEvent FOnShow, FOnHide;
};

class TPageControl : public TCustomControl {
    KELBOR_CLASS(TPageControl, TCustomControl)
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;

    int32_t GetPageCount() const { return static_cast<int32_t>(FPages.size()); }
    TTabSheet* GetPage(int32_t index) const { return FPages.at(static_cast<size_t>(index)); }
    TTabSheet* GetActivePage() const { return FActivePage; }
    void SetActivePage(TTabSheet* page);
    int32_t GetActivePageIndex() const { return FActivePage ? FActivePage->GetPageIndex() : -1; }
    void SetActivePageIndex(int32_t index);
    // The page after (or before) `current`, wrapping round; with CheckTabVisible pages without a
    // tab are passed over. nullptr when there is none.
    TTabSheet* FindNextPage(TTabSheet* current, bool GoForward, bool CheckTabVisible);
    // Moves to the next (previous) page as a tab choice does: OnChanging, then OnChange.
    void SelectNextPage(bool GoForward, bool CheckTabVisible = true);
    // 0: tabs as wide as their captions.
    int32_t GetTabWidth() const { return FTabWidth; }
    void SetTabWidth(int32_t value);
    int32_t GetTabHeight() const { return FTabHeight; }
    void SetTabHeight(int32_t value);
    bool GetHotTrack() const { return FHotTrack; }
    void SetHotTrack(bool value) { FHotTrack = value; }
    // The tab rectangle of a visible page (empty for a hidden tab).
    TRect TabRect(TTabSheet* page);
    // The area the pages fill.
    TRect GetDisplayRect();
    void AdjustClientRect(TRect& Rect) override;
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }
    void SetOnChanging(TTabChangingEvent value) { FOnChanging = std::move(value); }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    virtual bool CanChange();
    virtual void Change();

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    bool AnyTabVisible() const;
    int32_t TabRowHeight();
    void PagesChanged();

    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
    int32_t FTabWidth = 0;
    int32_t FTabHeight = 0;
    bool FHotTrack = false;
    TNotifyEvent FOnChange;
    TTabChangingEvent FOnChanging;
};
