/*
 * Runs an owner-drawn push button: window messages update the hover, press and repeat state, and
 * DrawItem turns that state into a background, a face and finally the glyph with its caption.
 * Changes to the layout, caption effects, glyph or image list come back through callbacks that end
 * in a repaint. A press can start a timer that repeats Click, and Click opens the drop-down menu
 * when one is assigned. Event handlers may destroy the button, so the press and menu paths check
 * an alive token before they touch members again.
 */
#include "ui/controls/ELMButton.h"

#include "ui/controls/ELMControl.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Themes.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMBaseController.h"
#include "ui/foundation/ELMButtonBase.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMContainer.h"
#include "ui/foundation/ELMGlyph.h"
#include "ui/foundation/ELMImageList.h"

const char* const ELMDefaultTrueTypeFontName = "Arial";

namespace {

// Upper end of the mouse message range that ShowDropDownMenu removes from the queue.
constexpr UINT WM_LAST_BUTTON_MESSAGE = 522;

// Whether the font resolves to a TrueType face (only those can be drawn at an angle).
bool IsTrueTypeFont(TFont* Font) {
    TTextMetric metric;
    // Without metrics the font object's own answer has to do.
    if (!ELMFontTextMetrics(Font, metric)) return Font->IsTrueType();
    return (metric.tmPitchAndFamily & TMPF_TRUETYPE) != 0;
}

}  // namespace

TELMCustomButton::TELMCustomButton(TComponent* AOwner)
    : TButton(AOwner),
      FButtonLayout(std::make_unique<TELMButtonLayout>()),
      FFontFX(std::make_unique<TELMFxCaption>()),
      FImageChangeLink(std::make_unique<TELMChangeLink>()),
      FGlyph(std::make_unique<TELMGlyph>()) {
    // These callbacks capture this, so the destructor detaches them before the members go away.
    FImageChangeLink->SetOnChange([this](TObject*) { FetchImage(); });
    FWidth = 75;
    FHeight = 25;
    FButtonLayout->SetOnChange([this](TObject* Sender) { LayoutChanged(Sender); });
    FFontFX->SetOnChange([this](TObject* Sender) { FontFXChanged(Sender); });
    FGlyph->SetOnChange([this](TObject*) { Invalidate(); });
}

TELMCustomButton::~TELMCustomButton() {
    StopRepeat();
    FButtonLayout->SetOnChange(nullptr);
    FFontFX->SetOnChange(nullptr);
    FGlyph->SetOnChange(nullptr);
    FImageChangeLink->SetOnChange(nullptr);
    // The list is not owned and may outlive the button, so it must not keep a pointer to the link
    // that is about to be freed.
    if (FImageList) FImageList->UnRegisterChangeLink(FImageChangeLink.get());
}

// The defaults repeat the field initializers of the class where there is one; a changed initial
// value has to be changed here as well.
void TELMCustomButton::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMCustomButton> d(table);
    d.Bool("CtlXP", &TELMCustomButton::GetCtlXP, &TELMCustomButton::SetCtlXP).Default(true);
    d.Object("ButtonLayout", &TELMCustomButton::GetButtonLayout, &TELMCustomButton::SetButtonLayout);
    // The cast picks the setter for the style; SetButtonStyle(bool) is a different overload that
    // takes the default-button state.
    d.Enum("ButtonStyle", &TELMCustomButton::GetButtonStyle,
           static_cast<void (TELMCustomButton::*)(TELMUserButtonStyle)>(&TELMCustomButton::SetButtonStyle),
           {"ubsWin31", "ubsWin40", "ubsDelphi", "ubsDelphiFlat", "ubsFlat", "ubsFlatUnColored", "ubsNavigator",
            "ubsExplorer", "ubsExplorerColored", "ubsIntegrated", "ubsCombo", "ubsOffice", "ubsOfficeTransp",
            "ubsWin40Ext"})
        .Default(ubsWin40);
    d.Object("FontFX", &TELMCustomButton::GetFontFX, &TELMCustomButton::SetFontFX);
    d.Bool("HideHint", &TELMCustomButton::GetHideHint, &TELMCustomButton::SetHideHint).Default(true);
    d.Bool("UseCaption", &TELMCustomButton::GetUseCaption, &TELMCustomButton::SetUseCaption).Default(true);
    d.Integer("ImageIndex", &TELMCustomButton::GetImageIndex, &TELMCustomButton::SetImageIndex).Default(0);
    d.Integer("ListIndex", &TELMCustomButton::GetListIndex, &TELMCustomButton::SetListIndex).Default(0);
    d.Bool("MultiLine", &TELMCustomButton::GetMultiLine, &TELMCustomButton::SetMultiLine).Default(false);
    d.Integer("NumGlyphs", &TELMCustomButton::GetNumGlyphs, &TELMCustomButton::SetNumGlyphs).Default(1);
    d.Bool("RepeatedClick", &TELMCustomButton::GetRepeatedClick, &TELMCustomButton::SetRepeatedClick).Default(false);
    d.Integer("RepeatingInterval", &TELMCustomButton::GetRepeatingInterval, &TELMCustomButton::SetRepeatingInterval)
        .Default(100);
    d.Integer("RepeatingDelay", &TELMCustomButton::GetRepeatingDelay, &TELMCustomButton::SetRepeatingDelay)
        .Default(500);
    d.Bool("UseGlobalTimer", &TELMCustomButton::GetUseGlobalTimer, &TELMCustomButton::SetUseGlobalTimer).Default(false);
    d.Method("OnMouseEnter");
    d.Method("OnMouseExit");
}

// The fields and accessors live in TELMCustomButton; this class only adds them to the property
// table.
void TELMButton::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMButton> d(table);
    d.Integer("DropDownIndent", &TELMButton::GetDropDownIndent, &TELMButton::SetDropDownIndent).Default(0);
    d.Bool("DropDownRight", &TELMButton::GetDropDownRight, &TELMButton::SetDropDownRight).Default(false);
    d.Method("OnDropDown");
}

// ---- Settings ----------------------------------------------------------------------------

void TELMCustomButton::SetButtonLayout(TELMButtonLayout* Value) {
    // The button keeps its own layout object and its callback; null is ignored.
    if (Value) FButtonLayout->Assign(Value);
}

void TELMCustomButton::SetButtonStyle(TELMUserButtonStyle Value) {
    if (FButtonStyle == Value) return;
    FButtonStyle = Value;
    FGlyph->SetStyle(Value == ubsFlatUnColored || Value == ubsNavigator || Value == ubsExplorer);
    Invalidate();
}

void TELMCustomButton::SetCtlXP(bool Value) {
    if (FCtlXP == Value) return;
    FCtlXP = Value;
    Invalidate();
}

void TELMCustomButton::SetFontFX(TELMFxCaption* Value) {
    if (Value) FFontFX->Assign(Value);
}

TBitmap* TELMCustomButton::GetGlyph() const { return FGlyph->GetBitmap(); }

void TELMCustomButton::SetGlyph(TBitmap* Value) {
    // Otherwise the next FetchImage would replace the new glyph with the list's image. While
    // loading the list stays, and Loaded fetches from it again.
    if (FImageList && !IsLoading()) SetImageList(nullptr);
    FGlyph->SetBitmap(Value);
    Invalidate();
}

uint8_t TELMCustomButton::GetNumGlyphs() const { return FGlyph->GetNumGlyphs(); }

void TELMCustomButton::SetNumGlyphs(uint8_t Value) {
    if (Value == FGlyph->GetNumGlyphs()) return;
    FGlyph->SetNumGlyphs(Value);
    Invalidate();
}

void TELMCustomButton::SetUseCaption(bool Value) {
    if (FUseCaption == Value) return;
    FUseCaption = Value;
    Invalidate();
}

void TELMCustomButton::SetMultiLine(bool Value) {
    if (FMultiLine == Value) return;
    FMultiLine = Value;
    Invalidate();
}

// Moves the change link and the free notification from the old list to the new one. The link
// refetches the image when the list changes, and the free notification lets Notification clear the
// pointer when the list is destroyed.
void TELMCustomButton::SetImageList(TELMCustomImageList* Value) {
    if (FImageList == Value) return;
    if (FImageList) {
        FImageList->UnRegisterChangeLink(FImageChangeLink.get());
        FImageList->RemoveFreeNotification(this);
    }
    FImageList = Value;
    if (FImageList) {
        FImageList->RegisterChangeLink(FImageChangeLink.get());
        FImageList->FreeNotification(this);
    }
    FetchImage();
}

void TELMCustomButton::SetImageIndex(int32_t Value) {
    if (Value < 0 || Value == FImageIndex) return;
    FImageIndex = Value;
    FetchImage();
}

void TELMCustomButton::SetListIndex(int32_t Value) {
    if (Value < 0 || Value == FListIndex) return;
    FListIndex = Value;
    FetchImage();
}

// Copies the selected list image into the glyph. While loading, or without a list, the glyph stays
// as it is and only a repaint is requested; a list without an image at these indexes clears the
// glyph.
void TELMCustomButton::FetchImage() {
    if (IsLoading() || !FImageList) {
        Invalidate();
        return;
    }
    if (FImageList->IsValidImage(FListIndex, FImageIndex)) {
        TBitmap image;
        FImageList->GetImage(FListIndex, FImageIndex, &image);
        FGlyph->SetBitmap(&image);
    } else {
        FGlyph->SetBitmap(nullptr);
    }
    Invalidate();
}

void TELMCustomButton::SetDropDownMenu(TPopupMenu* Value) {
    if (FDropDownMenu == Value) return;
    if (FDropDownMenu) FDropDownMenu->RemoveFreeNotification(this);
    FDropDownMenu = Value;
    if (FDropDownMenu) FDropDownMenu->FreeNotification(this);
}

void TELMCustomButton::SetVisible(bool value) {
    if (!value) {
        // Hover state and repeat timer are dropped before hiding, so the button neither keeps
        // clicking while hidden nor comes back with the hover look.
        FMouseOver = false;
        StopRepeat();
    }
    TButton::SetVisible(value);
}

void TELMCustomButton::Notification(TComponent* AComponent, TOperation Operation) {
    TButton::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FDropDownMenu) FDropDownMenu = nullptr;
    if (FImageList && AComponent == static_cast<TComponent*>(FImageList)) {
        // The list is going away, so the pointer is just cleared, with no unregistering. The glyph
        // keeps the last image fetched.
        FImageList = nullptr;
        Invalidate();
    }
}

void TELMCustomButton::Loaded() {
    TButton::Loaded();
    // Setters that ran while loading did not fetch, so the image is taken once here, when list and
    // indexes are all set.
    if (FImageList) FetchImage();
}

// Decides in one place who paints the background: for these styles WM_ERASEBKGND is skipped and
// DrawItem copies the parent's bitmap, if there is one.
bool TELMCustomButton::HasTransparentLook() const {
    return FButtonStyle == ubsExplorer || FButtonStyle == ubsExplorerColored || FButtonStyle == ubsOfficeTransp;
}

void TELMCustomButton::LayoutChanged(TObject*) { Invalidate(); }

// A change that starts in the effects may replace the font, while one that starts in the font may
// only reset the angle.
void TELMCustomButton::FontFXChanged(TObject*) { CaptionFontChanged(true); }

void TELMCustomButton::FontChanged() {
    TButton::FontChanged();
    CaptionFontChanged(false);
}

// Keeps the rule that a rotated caption has a TrueType font; the side changed last wins. Setting
// an angle of 45 on a raster font switches the font to the default face, while choosing a raster
// font under an angle of 45 sets the angle back to 0.
void TELMCustomButton::CaptionFontChanged(bool FromFontFX) {
    if (IsLoading() || FInFontChange) return;
    // SetAngle below reports back through FontFXChanged; the flag makes that nested call return at
    // once.
    FInFontChange = true;
    // The caption font is now the button's own and no longer follows the parent's.
    FParentFont = false;
    if (FFontFX->GetAngle() != 0 && !IsTrueTypeFont(FFont.get())) {
        if (FromFontFX) {
            // A rotated caption needs an outline font: switch to one and let that change repaint.
            FInFontChange = false;
            // The flag is already down here, so the nested FontChanged does the repaint. It passes
            // false, so a face that still is not TrueType resets the angle instead of switching
            // again.
            FFont->SetName(ELMDefaultTrueTypeFontName);
            return;
        }
        FFontFX->SetAngle(0);
    }
    FInFontChange = false;
    Invalidate();
}

// ---- Stored names of older versions -------------------------------------------------------

void TELMCustomButton::DefineProperties(TFiler& Filer) {
    TButton::DefineProperties(Filer);
    // Both names have a reader but no writer: old streams still load, and nothing is stored under
    // these names.
    Filer.DefineProperty(
        "Style", [this](TReader& r) { ReadStyle(r); }, nullptr, false);
    Filer.DefineProperty(
        "ExtStyle", [this](TReader& r) { ReadExtStyle(r); }, nullptr, false);
}

void TELMCustomButton::ReadStyle(TReader& Reader) {
    const AnsiString name = Reader.ReadIdent();
    if (name == "nbsAutoDetect") {
        SetButtonStyle(ubsWin40);
        return;
    }
    // The older names share the suffix of the first three styles.
    static const char* const suffixes[] = {"Win31", "Win40", "Delphi"};
    // Drops a three-letter prefix and compares the rest, so a name ending in "Delphi" after its
    // prefix gives index 2. The index is cast to the style, so the suffixes must keep the order of
    // the enum. An unknown name leaves the style unchanged.
    for (int i = 0; i < 3; ++i)
        if (name.size() > 3 && name.substr(3) == suffixes[i]) {
            SetButtonStyle(TELMUserButtonStyle(i));
            return;
        }
}

void TELMCustomButton::ReadExtStyle(TReader& Reader) {
    bool oldStyle = false;
    SetButtonStyle(ELMReadUserButtonStyle(Reader, oldStyle));
}

// ---- Messages ----------------------------------------------------------------------------

void TELMCustomButton::CreateParams(TCreateParams& Params) {
    TButton::CreateParams(Params);
    // The button type is a value within the masked bits, not a separate flag, so the old type is
    // cleared before the owner-draw type is set.
    Params.Style = (Params.Style & ~BS_TYPEMASK) | BS_OWNERDRAW;
}

void TELMCustomButton::SetButtonStyle(bool ADefault) {
    // Only records the state; DrawItem passes it on to the face drawing.
    FActiveDefault = ADefault;
    Invalidate();
}

void TELMCustomButton::Click() {
    // While the menu is showing, a further click takes the ordinary path and does not open a
    // second menu.
    if (FDropDownMenu && !FMenuShowing) {
        if (FOnClick) FOnClick(this);
        ShowDropDownMenu();
        return;
    }
    TButton::Click();
}

void TELMCustomButton::ShowDropDownMenu() {
    // The token expires with the button. It is tested after each point where foreign code runs:
    // the OnDropDown handler and the menu itself.
    std::weak_ptr<bool> alive = AliveToken();
    if (!FNoFocusOnDropDown && CanFocus()) SetFocus();
    FPushedLook = true;
    // Puts the window button into its pushed state, which DrawItem sees as ODS_SELECTED; Refresh
    // shows it before the menu opens.
    Perform(BM_SETSTATE, 1);
    Refresh();
    FMenuShowing = true;
    if (FOnDropDown) FOnDropDown(this);
    if (alive.expired()) return;
    // Read after OnDropDown, so a handler can still assign, replace or clear the menu.
    if (TPopupMenu* menu = FDropDownMenu) {
        // For a 75 by 25 button with indent 0 the menu opens at client point (0, 25), or at (75,
        // 0) with FDropDownRight.
        const TPoint p = FDropDownRight ? ClientToScreen(TPoint{FWidth, FDropDownIndent})
                                        : ClientToScreen(TPoint{FDropDownIndent, FHeight});
        menu->Popup(p.X, p.Y);
    }
    if (alive.expired()) return;
    if (HandleAllocated()) {
        // The press that opened the menu must not reach the button again.
        TMsg msg;
        while (PeekMessage(msg, FHandle, WM_MOUSEFIRST, WM_LAST_BUTTON_MESSAGE, PM_REMOVE)) {
        }
    }
    // Makes a window that still holds the mouse capture give up its mode.
    if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE);
    FMenuShowing = false;
    FPushedLook = false;
    Perform(BM_SETSTATE, 0);
}

// Destroying the timer is the stop; IsRepeating just tests the pointer.
void TELMCustomButton::StopRepeat() { FRepeatTimer.reset(); }

void TELMCustomButton::RepeatTick() {
    if (!FRepeatTimer) return;
    // With the pointer dragged off the button the ticks pass without a click, but the timer runs
    // on, so clicks resume when the pointer returns.
    const bool held = (Perform(BM_GETSTATE) & BST_PUSHED) != 0 && FControlState.Contains(csLButtonDown);
    if (!held) return;
    // The timer starts with the longer delay and changes to the interval at the first held tick:
    // with 500 and 100 the clicks come about 500, 600 and 700 ms after the press. It is set before
    // Click, whose handler may stop the timer or destroy the button.
    FRepeatTimer->SetInterval(FRepeatingInterval);
    Click();
}

void TELMCustomButton::WndProc(TMessage& Message) {
    const bool designing = IsDesigning();
    switch (Message.Msg) {
        case CN_DRAWITEM:
            DrawItem(*reinterpret_cast<TDrawItemStruct*>(Message.LParam));
            Message.Result = 1;
            return;
        case WM_LBUTTONDBLCLK:
            // A double click is a second press.
            Message.Msg = WM_LBUTTONDOWN;
            // The second pass takes the WM_LBUTTONDOWN case, so a double click also starts the
            // repeat.
            WndProc(Message);
            return;
        case WM_LBUTTONDOWN: {
            std::weak_ptr<bool> alive = AliveToken();
            TButton::WndProc(Message);
            // The base handler has run by now and may have led to the button's destruction or
            // disabling.
            if (!alive.expired() && FRepeatedClick && !designing && GetEnabled()) {
                StopRepeat();
                FRepeatTimer = std::make_unique<TELMTimer>(FRepeatingDelay, FUseGlobalTimer, true,
                                                           [this](TObject*) { RepeatTick(); });
            }
            return;
        }
        case WM_LBUTTONUP: StopRepeat(); break;
        case WM_ERASEBKGND:
            // Reports the background as erased; DrawItem paints the whole area itself.
            if (HasTransparentLook()) {
                Message.Result = 1;
                return;
            }
            break;
        case CM_ENABLEDCHANGED:
            TButton::WndProc(Message);
            Invalidate();
            return;
        case CM_MOUSEENTER:
            // In design mode, or with a nonzero LParam, the base class handles the message alone
            // and the hover state stays unchanged.
            if (designing || Message.LParam != 0) break;
            TButton::WndProc(Message);
            // FDrawState is the state last drawn, so a button drawn as disabled or pushed fires no
            // enter event.
            if (FDrawState == 0 && FOnELMMouseEnter) FOnELMMouseEnter(this);
            if (!FMouseOver) {
                FMouseOver = true;
                if (HasTransparentLook())
                    Invalidate();
                else
                    Repaint();
            }
            return;
        case CM_MOUSELEAVE:
            if (designing || Message.LParam != 0) break;
            TButton::WndProc(Message);
            if (FOnELMMouseExit) FOnELMMouseExit(this);
            if (FMouseOver) {
                FMouseOver = false;
                // Reset here so that the next enter can fire its event even if no drawing happens
                // in between.
                FDrawState = 0;
                if (HasTransparentLook())
                    Invalidate();
                else
                    Repaint();
            }
            if (FHideHint && Application) Application->HideHint();
            return;
        case WM_THEMECHANGED:
        case ELM_THEMECHANGED: Invalidate(); return;
        default: break;
    }
    TButton::WndProc(Message);
}

// ---- Drawing -----------------------------------------------------------------------------

void TELMCustomButton::DrawItem(const TDrawItemStruct& Item) {
    TCanvas* canvas = Item.DC;
    if (!canvas) return;
    const bool enabled = GetEnabled();
    // The order sets the priority: disabled beats pushed, and pushed beats hover. A disabled
    // button under the mouse is drawn with state 1.
    uint8_t state = 0;
    if (!enabled)
        state = 1;
    else if (Item.ItemState & ODS_SELECTED)
        state = 4;
    else if (FMouseOver)
        state = 2;
    FDrawState = state;
    // Starts at 3 for an enabled default button and 1 otherwise, then adds 32 for focus and 64 for
    // hover. A focused default button under the mouse gets 3 + 32 + 64 = 99.
    uint32_t flags = (FActiveDefault && enabled) ? 3 : 1;
    if (Item.ItemState & ODS_FOCUS) flags |= 32;
    if (FMouseOver) flags |= 64;

    TRect r = Item.RcItem;
    // The background comes first, since the face and then the glyph and caption are drawn over it.
    if (HasTransparentLook() && BackBitmapCheck())
        BackDrawArea(canvas, r, TPoint{0, 0}, 0);
    else
        canvas->FillSolid(r, GetColor());
    ELMDrawButtonFace(canvas, r, FButtonStyle, state, flags, FMouseOver, nullptr, GetColor());
    DrawGlyphAndCaption(canvas, r, state);
}

void TELMCustomButton::DrawGlyphAndCaption(TCanvas* Canvas, const TRect& R, uint8_t State) {
    Canvas->GetFont()->Assign(*FFont);
    // A clear brush keeps the text from painting a box over the face.
    Canvas->GetBrush()->SetStyle(bsClear);
    const uint32_t drawFlags = GetEnabled() ? ELMGTEnabled : 0;
    if (FButtonStyle == ubsCombo) {
        // The combo style shows only a drop-down arrow.
        TELMButtonLayout arrow;
        arrow.SetArrow(true);
        arrow.SetArrowSize(4);
        arrow.SetArrowIndent(0);
        arrow.SetOffsetY(-1);
        if (State == 2) arrow.SetArrowColor(clHighlight);
        arrow.SetAlignment(agCenter);
        ELMDrawGlyphAndText(Canvas, R, AnsiString(), nullptr, arrow.GetSettings(), nullptr, false, true, drawFlags,
                            DT_SINGLELINE, nullptr);
        return;
    }
    const AnsiString caption = FUseCaption ? FText : AnsiString();
    // Either the text wraps or it stays on one line; the two flags exclude each other.
    const uint32_t textFlags = FMultiLine ? DT_WORDBREAK : DT_SINGLELINE;
    FGlyph->Draw(Canvas, R, caption, *FButtonLayout, FFontFX.get(), State, FMultiLine, true, drawFlags, textFlags,
                 nullptr);
}

// ---- Background --------------------------------------------------------------------------

TBitmap* TELMCustomButton::GetBackBitmap() { return ELMGetParentBackBitmap(this); }

bool TELMCustomButton::BackBitmapCheck() { return ELMBackBitmapCheck(this); }

// Copies a piece of the parent's bitmap unscaled, starting where BackMapPoint puts Offset. If (0,
// 0) maps to (40, 30), a 75 by 25 target takes the 75 by 25 pixels from there. Without a bitmap
// nothing is drawn, yet the result is still true, so DrawItem calls BackBitmapCheck first.
bool TELMCustomButton::BackDrawArea(TCanvas* Canvas, const TRect& DestRect, TPoint Offset, uint32_t) {
    if (TBitmap* bitmap = GetBackBitmap()) {
        TPoint q;
        BackMapPoint(Offset, q);
        Canvas->CopyRect(DestRect, bitmap->GetCanvas(), Bounds(q.X, q.Y, DestRect.Width(), DestRect.Height()));
    }
    return true;
}

// Without a usable background bitmap the point is passed through unchanged.
void TELMCustomButton::BackMapPoint(TPoint P, TPoint& Q) {
    if (BackBitmapCheck())
        ELMBackMapPoint(this, P, Q);
    else
        Q = P;
}

int32_t TELMCustomButton::BackBitmapFlag() { return ELMBackBitmapFlag(this); }
