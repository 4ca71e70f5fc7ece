// Scroll bars: the drawing and hit-testing shared by every self-drawn scroll bar, the scroll bar
// control (TScrollBar), and the scroll box (TScrollBox) whose two scroll bars (TControlScrollBar)
// sit in its non-client area and move its child controls.
//
// Scrolling reports through WM_HSCROLL/WM_VSCROLL with the SB_ codes in LOWORD(WParam) (the
// position in HIWORD for SB_THUMBPOSITION and SB_THUMBTRACK); every action of the mouse or keys
// on a scroll bar ends with SB_ENDSCROLL, so a descendant can repaint once scrolling stops.
#pragma once

#include <functional>

#include "platform/gui/Forms.h"

constexpr uint16_t SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
                   SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6,
                   SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;

// The breadth of the self-drawn scroll bars.
constexpr int32_t kScrollBarSize = 16;

// A scroll bar drawn in `r`: `range` is the largest position (0: nothing to scroll), `page` the
// part in view, in the same units.
void DrawScrollBar(TCanvas* canvas, const TRect& r, bool vertical, int32_t position, int32_t page, int32_t range);
// The part of such a scroll bar a point hits: SB_LINEUP/SB_LINEDOWN (arrows), SB_PAGEUP/
// SB_PAGEDOWN (track), SB_THUMBTRACK (thumb), or SB_ENDSCROLL (nothing).
uint16_t HitScrollBar(const TRect& r, bool vertical, TPoint p, int32_t position, int32_t page, int32_t range);
// The position that puts the thumb's start at `coordinate` (the point's x or y).
int32_t ScrollBarPositionAt(const TRect& r, bool vertical, int32_t coordinate, int32_t page, int32_t range);

enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, int32_t& ScrollPos)>;

class TScrollBar : public TCustomControl {
    KELBOR_CLASS(TScrollBar, TCustomControl)
public:
    explicit TScrollBar(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;

    TScrollBarKind GetKind() const { return FKind; }
    void SetKind(TScrollBarKind value);
    int32_t GetMin() const { return FMin; }
    void SetMin(int32_t value) { SetParams(FPosition, value, FMax); }
    int32_t GetMax() const { return FMax; }
    void SetMax(int32_t value) { SetParams(FPosition, FMin, value); }
    int32_t GetPosition() const { return FPosition; }
    void SetPosition(int32_t value) { SetParams(value, FMin, FMax); }
    int32_t GetPageSize() const { return FPageSize; }
    void SetPageSize(int32_t value);
    int32_t GetSmallChange() const { return FSmallChange; }
    void SetSmallChange(int32_t value) { FSmallChange = value; }
    int32_t GetLargeChange() const { return FLargeChange; }
    void SetLargeChange(int32_t value) { FLargeChange = value; }
    // Position kept within Min .. Max - PageSize + 1 (at least Min); OnChange when it moved.
    void SetParams(int32_t APosition, int32_t AMin, int32_t AMax);
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }
    void SetOnScroll(TScrollEvent value) { FOnScroll = std::move(value); }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    virtual void Change();
    virtual void Scroll(TScrollCode ScrollCode, int32_t& ScrollPos);

private:
    void DoScroll(uint16_t code, int32_t thumb);
    int32_t MaxPosition() const { return std::max(FMin, FMax - std::max(0, FPageSize - 1)); }
    TScrollBarKind FKind = sbHorizontal;
    int32_t FMin = 0, FMax = 100, FPosition = 0, FPageSize = 0;
    int32_t FSmallChange = 1, FLargeChange = 1;
    bool FTracking = false;
    int32_t FGrab = 0;
    TNotifyEvent FOnChange;
    TScrollEvent FOnScroll;
};

class TScrollingWinControl;

// One of a scroll box's scroll bars. Range is the extent of the scrolled area (0: taken from the
// child controls); the bar shows while Range exceeds the client extent and Visible is set.
class TControlScrollBar : public TPersistent {
    KELBOR_CLASS(TControlScrollBar, TPersistent)
public:
    TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind) : FControl(control), FKind(kind) {}
    TScrollBarKind GetKind() const { return FKind; }
    int32_t GetPosition() const { return FPosition; }
    void SetPosition(int32_t value);
    int32_t GetRange() const { return FRange; }
    void SetRange(int32_t value);
    int32_t GetIncrement() const { return FIncrement; }
    void SetIncrement(int32_t value) { FIncrement = std::max(1, value); }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value);
    bool GetTracking() const { return FTracking; }
    void SetTracking(bool value) { FTracking = value; }
    // Whether the bar shows now, and the largest position.
    bool IsScrollBarVisible() const { return FShown; }
    int32_t MaxPosition() const;
    int32_t GetSize() const { return kScrollBarSize; }

private:
    friend class TScrollingWinControl;
    TScrollingWinControl* FControl;
    TScrollBarKind FKind;
    int32_t FPosition = 0;
    int32_t FRange = 0;
    int32_t FIncrement = 8;
    bool FVisible = true;
    bool FTracking = false;
    bool FShown = false;
    int32_t FPage = 0;    // the client extent, as last laid out
    int32_t FExtent = 0;  // the scrolled extent, as last laid out
};

// A windowed control whose children scroll: the base of the scroll box.
class TScrollingWinControl : public TWinControl {
    KELBOR_CLASS(TScrollingWinControl, TWinControl)
public:
    explicit TScrollingWinControl(TComponent* AOwner);
    ~TScrollingWinControl() override;
    void WndProc(TMessage& Message) override;

    TControlScrollBar* GetHorzScrollBar() const { return FHorzScrollBar.get(); }
    TControlScrollBar* GetVertScrollBar() const { return FVertScrollBar.get(); }
    bool GetAutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool value);
    // Moves the children by (dx, dy) pixels.
    void ScrollBy(int32_t dx, int32_t dy);
    // Scrolls so that a child control is in view.
    void ScrollInView(TControl* control);
    // Lays the scroll bars out again after ranges or children changed.
    void UpdateScrollBars();
    void AlignControls(TControl* AControl, TRect& Rect) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) override;
    // A scroll message's standard handling: moves the bar's position.
    void ScrollMessage(TControlScrollBar* bar, uint16_t code, int32_t thumb);

private:
    friend class TControlScrollBar;
    TRect BarRect(TScrollBarKind kind);
    void PaintBars();
    void NcMouseDown(TPoint screen);
    void SyncPosition(TControlScrollBar* bar, int32_t position);

    std::unique_ptr<TControlScrollBar> FHorzScrollBar;
    std::unique_ptr<TControlScrollBar> FVertScrollBar;
    bool FAutoScroll = true;
    bool FUpdating = false;
    TControlScrollBar* FTrackBar = nullptr;  // the bar whose thumb the mouse drags
    int32_t FGrab = 0;
};

// The class library's scroll box: a sunken frame around scrolling children.
class TScrollBox : public TScrollingWinControl {
    KELBOR_CLASS(TScrollBox, TScrollingWinControl)
public:
    explicit TScrollBox(TComponent* AOwner);
    // bsSingle (the default) or bsNone; re-creates the window.
    TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle value);

protected:
    void CreateParams(TCreateParams& Params) override;

private:
    TFormBorderStyle FBorderStyle = bsSingle;
};
