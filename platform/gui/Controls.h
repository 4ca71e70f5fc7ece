// The control classes: TControl (bounds, visibility, enabling, text, colour, font, mouse events,
// the replaceable message method WindowProc), TWinControl (a window of its own, children,
// alignment, focus and tab order, keyboard), TGraphicControl (window-less, painted by its
// parent in z-order) and TCustomControl (a window with a canvas and Paint).
//
// Messages: every control handles messages in its virtual WndProc, reached through WindowProc
// (Perform calls it; a windowed control's window procedure calls it). A descendant overrides
// WndProc, handles what it wants and passes the rest to inherited::WndProc; what nobody handles
// reaches DefaultHandler (the window manager's DefWindowProc for windowed controls). Replacing
// WindowProc hooks a control (the saved method is called to pass messages on); the hook survives
// re-creation of the window because it belongs to the control, not to the window.
//
// Ownership: a control is owned by its owner component (TComponent); its parent only lists it.
// Destroying a windowed control destroys its children's windows and unlinks the children.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/GraphicsObjects.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Set.h"

class TWinControl;
class TCustomForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TControlStyleItem {
    csAcceptsControls,
    csCaptureMouse,
    csDesignInteractive,
    csClickEvents,
    csFramed,
    csSetCaption,
    csOpaque,
    csDoubleClicks,
    csFixedWidth,
    csFixedHeight,
    csNoDesignVisible,
    csReplicatable,
    csNoStdEvents,
    csDisplayDragImage,
    csReflector,
    csActionClient,
    csMenuEvents,
    csNeedsBorderPaint,
    csParentBackground
};
using TControlStyle = TSet<TControlStyleItem>;
enum TControlStateItem {
    csLButtonDown,
    csClicked,
    csPalette,
    csReadingState,
    csAlignmentNeeded,
    csFocusing,
    csCreating,
    csPaintCopy,
    csCustomPaint,
    csDestroyingHandle,
    csDocking
};
using TControlState = TSet<TControlStateItem>;

// Cursors; the negative values are the stock ones.
using TCursor = int16_t;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6, crSizeNS = -7,
                  crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
                  crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19,
                  crHelp = -20, crHandPoint = -21, crSizeAll = -22;
HCURSOR CursorHandle(TCursor cursor);

using TWndMethod = std::function<void(TMessage&)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int32_t WheelDelta, TPoint MousePos, bool& Handled)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

struct TCreateParams {
    AnsiString Caption;
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = 0;
    uint32_t WindowClassStyle = 0;
    AnsiString WinClassName;
};

// Shift state from a mouse message's key flags / from the keyboard state.
TShiftState KeysToShiftState(uint32_t keys);
TShiftState KeyDataToShiftState(LPARAM keyData);
// True when `caption` marks `key` as its accelerator ("&x", case ignored; "&&" is a literal &).
bool IsAccel(uint16_t key, const AnsiString& caption);
// The caption without its accelerator marks.
AnsiString StripHotkey(const AnsiString& caption);
// Points a canvas at a device context: the same surface, origin and clipping.
void AttachCanvas(TCanvas& canvas, HDC dc);

class TControl : public TComponent {
    KELBOR_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    static void DeclareProperties(TPropTableBuilder& table);

    // Messages.
    LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    const TWndMethod& GetWindowProc() const { return FWindowProc; }
    void SetWindowProc(TWndMethod value);
    virtual void WndProc(TMessage& Message);
    virtual void DefaultHandler(TMessage& Message);

    // Tree and geometry.
    TWinControl* GetParent() const { return FParent; }
    virtual void SetParent(TWinControl* value);
    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return true; }
    int32_t GetLeft() const { return FLeft; }
    int32_t GetTop() const { return FTop; }
    int32_t GetWidth() const { return FWidth; }
    int32_t GetHeight() const { return FHeight; }
    void SetLeft(int32_t value) { SetBounds(value, FTop, FWidth, FHeight); }
    void SetTop(int32_t value) { SetBounds(FLeft, value, FWidth, FHeight); }
    void SetWidth(int32_t value) { SetBounds(FLeft, FTop, value, FHeight); }
    void SetHeight(int32_t value) { SetBounds(FLeft, FTop, FWidth, value); }
    virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
    TRect GetBoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    virtual TRect GetClientRect() const;
    int32_t GetClientWidth() const { return GetClientRect().Width(); }
    int32_t GetClientHeight() const { return GetClientRect().Height(); }
    virtual void SetClientWidth(int32_t value);
    virtual void SetClientHeight(int32_t value);
    virtual TPoint GetClientOrigin();
    TPoint ClientToScreen(TPoint p);
    TPoint ScreenToClient(TPoint p);
    TAlign GetAlign() const { return FAlign; }
    void SetAlign(TAlign value);
    void BringToFront();
    void SendToBack();

    // State.
    bool GetVisible() const { return FVisible; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool GetEnabled() const { return FEnabled; }
    virtual void SetEnabled(bool value);
    // Visible with every parent up to a shown top-level.
    virtual bool GetShowing() const;
    TControlStyle GetControlStyle() const { return FControlStyle; }
    void SetControlStyle(TControlStyle value) { FControlStyle = value; }
    TControlState GetControlState() const { return FControlState; }
    void SetControlState(TControlState value) { FControlState = value; }
    bool IsReading() const { return GetComponentState().Contains(csReading); }

    // Text, colour, font, cursor, hint.
    AnsiString GetText() const { return FText; }
    void SetText(const AnsiString& value);
    AnsiString GetCaption() const { return GetText(); }
    void SetCaption(const AnsiString& value) { SetText(value); }
    TColor GetColor() const { return FColor; }
    void SetColor(TColor value);
    bool GetParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* value);
    bool GetParentFont() const { return FParentFont; }
    void SetParentFont(bool value);
    TCursor GetCursor() const { return FCursor; }
    void SetCursor(TCursor value);
    AnsiString GetHint() const { return FHint; }
    void SetHint(const AnsiString& value) { FHint = value; }
    bool GetShowHint() const { return FShowHint; }
    void SetShowHint(bool value);
    bool GetParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool value);

    // Painting.
    virtual void Invalidate();
    virtual void Update();
    virtual void Repaint();
    void Refresh() { Repaint(); }

    // Mouse capture for this control (a window-less control captures through its parent).
    bool GetMouseCapture() const;
    void SetMouseCapture(bool value);

    virtual void Click();
    virtual void DblClick();

    void SetOnClick(TNotifyEvent value) { FOnClick = std::move(value); }
    const TNotifyEvent& GetOnClick() const { return FOnClick; }
    void SetOnDblClick(TNotifyEvent value) { FOnDblClick = std::move(value); }
    void SetOnMouseDown(TMouseEvent value) { FOnMouseDown = std::move(value); }
    void SetOnMouseUp(TMouseEvent value) { FOnMouseUp = std::move(value); }
    void SetOnMouseMove(TMouseMoveEvent value) { FOnMouseMove = std::move(value); }
    void SetOnMouseEnter(TNotifyEvent value) { FOnMouseEnter = std::move(value); }
    void SetOnMouseLeave(TNotifyEvent value) { FOnMouseLeave = std::move(value); }
    void SetOnResize(TNotifyEvent value) { FOnResize = std::move(value); }

    void Loaded() override;

    // Expires when the control is freed (a handler may free the control it runs in).
    std::weak_ptr<bool> AliveToken() const { return FAlive; }

protected:
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void Resize();
    // Tells the parent to lay its aligned children out again.
    void RequestAlign();
    // Pushes changed bounds to the window (windowed controls).
    virtual void UpdateBoundsWindow() {}
    virtual void VisibleChanging() {}
    virtual void FontChanged();
    void InvalidateParentArea(const TRect& r);

    TWinControl* FParent = nullptr;
    int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    bool FVisible = true;
    bool FEnabled = true;
    AnsiString FText;
    TColor FColor = clWindow;
    bool FParentColor = true;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
    TCursor FCursor = crDefault;
    AnsiString FHint;
    bool FShowHint = false;
    bool FParentShowHint = true;
    TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    TControlState FControlState;
    TWndMethod FWindowProc;

    TNotifyEvent FOnClick, FOnDblClick, FOnMouseEnter, FOnMouseLeave, FOnResize;
    TMouseEvent FOnMouseDown, FOnMouseUp;
    TMouseMoveEvent FOnMouseMove;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

private:
    void MouseButton(TMessage& Message, TMouseButton button, bool down, bool dbl);
    friend class TWinControl;
};

class TWinControl : public TControl {
    KELBOR_CLASS(TWinControl, TControl)
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    static void DeclareProperties(TPropTableBuilder& table);

    void WndProc(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

    // The window: created on first use (parents first), destroyed with the control.
    HWND GetHandle();
    bool HandleAllocated() const { return FHandle != 0; }
    void HandleNeeded();
    void RecreateWnd();
    // Destroys the window (and its children's); the next use of the handle makes a new one.
    void DestroyHandle();
    // The window that hosts this control's window when it has no parent control (a form shown
    // inside another window, a popup over the desktop): 0 for the desktop.
    HWND GetParentWindow() const { return FParentWindow; }
    void SetParentWindow(HWND value);

    // Children in z-order (bottom first), windowed and window-less alike.
    int GetControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* GetControl(int index) const { return FControls.at(static_cast<size_t>(index)); }
    bool ContainsControl(TControl* control) const;
    // The topmost visible (and, unless allowDisabled, enabled) child control under a client point.
    TControl* ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls = false);
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void SetChildOrder(TControl* child, int order);

    // Alignment.
    void DisableAlign();
    void EnableAlign();
    void Realign();
    virtual void AlignControls(TControl* AControl, TRect& Rect);
    virtual void AdjustClientRect(TRect& Rect) { (void)Rect; }

    // Focus and tab order.
    virtual bool CanFocus();
    bool Focused();
    virtual void SetFocus();
    int32_t GetTabOrder() const;
    void SetTabOrder(int32_t value);
    bool GetTabStop() const { return FTabStop; }
    void SetTabStop(bool value);
    void GetTabOrderList(std::vector<TWinControl*>& list);
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent);
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
    // Sends a message to every child control; stops when one answers non-zero.
    void Broadcast(TMessage& Message);

    bool GetCtl3D() const { return FCtl3D; }
    void SetCtl3D(bool value);
    bool GetDoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool value) { FDoubleBuffered = value; }

    TRect GetClientRect() const override;
    TPoint GetClientOrigin() override;
    bool GetShowing() const override;
    void SetVisible(bool value) override;
    void SetEnabled(bool value) override;
    void Invalidate() override;
    void Update() override;
    void Repaint() override;
    void PaintTo(TCanvas* canvas, int32_t x, int32_t y);

    void SetOnKeyDown(TKeyEvent value) { FOnKeyDown = std::move(value); }
    void SetOnKeyUp(TKeyEvent value) { FOnKeyUp = std::move(value); }
    void SetOnKeyPress(TKeyPressEvent value) { FOnKeyPress = std::move(value); }
    void SetOnEnter(TNotifyEvent value) { FOnEnter = std::move(value); }
    void SetOnExit(TNotifyEvent value) { FOnExit = std::move(value); }
    void SetOnMouseWheel(TMouseWheelEvent value) { FOnMouseWheel = std::move(value); }

    void Loaded() override;

protected:
    virtual void CreateParams(TCreateParams& Params);
    virtual void CreateWnd();
    virtual void CreateWindowHandle(const TCreateParams& Params);
    virtual void DestroyWnd();
    virtual void CreateHandle();
    void UpdateBoundsWindow() override;
    void UpdateShowing();
    virtual void PaintWindow(HDC DC);
    void PaintHandler(TMessage& Message);
    void PaintControls(HDC DC, TControl* First);
    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    virtual void DoEnter();
    virtual void DoExit();
    virtual bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos);
    bool DoKeyDown(TMessage& Message);
    bool DoKeyUp(TMessage& Message);
    bool DoKeyPress(TMessage& Message);
    void FontChanged() override;
    // The window procedure the window manager calls; exceptions go to the application.
    LRESULT MainWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND FHandle = 0;
    HWND FParentWindow = 0;
    std::vector<TControl*> FControls;    // z-order, bottom first
    std::vector<TWinControl*> FTabList;  // tab order
    bool FTabStop = false;
    bool FCtl3D = true;
    bool FDoubleBuffered = false;
    int FAlignLevel = 0;
    TWndProc FDefWndProc;  // the procedure the window had before ours (DefWindowProc)

    TKeyEvent FOnKeyDown, FOnKeyUp;
    TKeyPressEvent FOnKeyPress;
    TNotifyEvent FOnEnter, FOnExit;
    TMouseWheelEvent FOnMouseWheel;

private:
    bool IsControlMouseMsg(TMessage& Message);
    void AlignList(TAlign align, TRect& rect, TControl* AControl);
    friend class TControl;
};

// A window-less control: paints on its parent's canvas, gets mouse messages through its parent.
class TGraphicControl : public TControl {
    KELBOR_CLASS(TGraphicControl, TControl)
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    void WndProc(TMessage& Message) override;
    // The control's canvas: during painting it draws on the parent's paint context; otherwise on
    // the parent's window, clipped to the control.
    TCanvas* GetCanvas();

protected:
    virtual void Paint() {}
    std::unique_ptr<TCanvas> FCanvas;
    bool FPainting = false;
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
    KELBOR_CLASS(TCustomControl, TWinControl)
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;
    TCanvas* GetCanvas();

protected:
    virtual void Paint() {}
    void PaintWindow(HDC DC) override;
    std::unique_ptr<TCanvas> FCanvas;
    bool FPainting = false;
};

// The form a control sits on (nullptr when none).
TCustomForm* GetParentForm(TControl* control);
// The control that owns a window, or nullptr.
TWinControl* FindControl(HWND wnd);
// The control (windowed or not) under a screen point.
TControl* FindDragTarget(TPoint screen, bool allowDisabled);
// The window-less control holding the mouse, when one does.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
