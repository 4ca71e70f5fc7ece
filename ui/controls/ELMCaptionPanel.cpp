/*
 * Draws a panel with a caption bar along one of its four sides, puts small system buttons on the
 * bar and folds the panel down to it. Bevel extent, caption gap and caption height are the shared
 * measures: the client area, the buttons, the bar, its text and the collapsed size are each
 * computed from them in separate methods, so these formulas have to change together. A button
 * click travels from TELMSystemButton to SystemButtonClick and on to SetExpanded, SetVisible or an
 * event. If the parent is a panel group, it is told about changes of size, visibility and place.
 * Much of this is held back while loading and caught up in Loaded.
 */
#include "ui/controls/ELMCaptionPanel.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/gfx/Regions.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELMBevel.h"

namespace {

// Clips the canvas to R for the guard's lifetime.
class TClipTo {
public:
    // Saves the current clip region before narrowing it. FSaved has to stay declared ahead of
    // FHad, because members are initialized in that order and the call that sets FHad writes into
    // FSaved.
    TClipTo(TCanvas* Canvas, const TRect& R) : FCanvas(Canvas), FHad(Canvas->GetClipRegion(FSaved)) {
        Canvas->IntersectClipRect(R);
    }
    // Puts the earlier region back, or removes clipping altogether if there was none. Guards on
    // one canvas must therefore end in the reverse order of their creation.
    ~TClipTo() { FCanvas->SelectClipRgn(FHad ? &FSaved : nullptr); }

private:
    TCanvas* FCanvas;
    TRegion FSaved;
    bool FHad;
};

}  // namespace

// ---- TELMSystemButton -----------------------------------------------------------------------

TELMSystemButton::TELMSystemButton(TELMCaptionPanel* Panel, uint8_t Kind)
    : TGraphicControl(Panel), FPanel(Panel), FKind(Kind) {
    // MouseUp calls Click itself after its own checks. With csClickEvents left in, the base class
    // would raise a second click for the same release.
    FControlStyle.Exclude(csClickEvents);
    FControlStyle.Exclude(csDoubleClicks);
}

void TELMSystemButton::SetKind(uint8_t Value) {
    if (FKind == Value) return;
    FKind = Value;
    Invalidate();
}

void TELMSystemButton::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case CM_MOUSEENTER:
            FHot = true;
            Invalidate();
            break;
        case CM_MOUSELEAVE:
            FHot = false;
            Invalidate();
            break;
        default: break;
    }
    TGraphicControl::WndProc(Message);
}

void TELMSystemButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !GetEnabled()) return;
    FPressed = true;
    Invalidate();
}

void TELMSystemButton::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    TGraphicControl::MouseMove(Shift, X, Y);
    // Follows the pointer while the left button is held: the button pops up when the pointer
    // leaves it and goes down again when it returns.
    if (!GetControlState().Contains(csLButtonDown)) return;
    const bool inside = PtInRect(GetClientRect(), TPoint{X, Y});
    if (inside != FPressed) {
        FPressed = inside;
        Invalidate();
    }
}

void TELMSystemButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    // The inherited MouseUp can run a handler that destroys this button. The token expires with
    // the object, so it is tested before any member is touched.
    std::weak_ptr<bool> alive = AliveToken();
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (alive.expired() || Button != mbLeft || !FPressed) return;
    FPressed = false;
    Invalidate();
    // Click stays the last statement and FPressed is cleared ahead of it, because the panel's
    // reaction may rebuild the buttons and delete this one.
    if (PtInRect(GetClientRect(), TPoint{X, Y})) Click();
}

void TELMSystemButton::Click() {
    TGraphicControl::Click();
    if (FPanel) FPanel->SystemButtonClick(this);
}

void TELMSystemButton::Paint() {
    static const uint32_t glyphs[4] = {DFCS_CAPTIONHELP, DFCS_CAPTIONMIN, DFCS_CAPTIONCLOSE, DFCS_CAPTIONMAX};
    // The kind is an index: 0 is help, 1 minimize, 2 close and 3 maximize. RebuildButtons and
    // SystemButtonClick use the same numbers, and the mask keeps any other value inside the table.
    uint32_t state = glyphs[FKind & 3];
    if (!GetEnabled()) state |= DFCS_INACTIVE;
    if (FPressed) state |= DFCS_PUSHED;
    DrawFrameControl(GetCanvas()->Handle(), GetClientRect(), DFC_CAPTION, state);
}

// ---- TELMCaptionPanelClient -----------------------------------------------------------------

TELMCaptionPanelClient::TELMCaptionPanelClient(TComponent* AOwner) : TELMCustomPanel(AOwner) {
    SetBounds(FLeft, FTop, GetWidth(), 100);
    SetParentColor(true);
}

// ---- TELMCaptionPanel -----------------------------------------------------------------------

void TELMCaptionPanel::DeclareProperties(TPropTableBuilder& table) {
    using T = TELMCaptionPanel;
    TPropDeclarer<T> d(table);
    d.String("Caption", &T::GetCaption, &T::SetCaption);
    d.Object("CaptionSettings", &T::GetCaptionSettings, &T::SetCaptionSettings);
    d.Integer("PanelIndex", &T::GetPanelIndex, &T::SetPanelIndex).Default(0);
    d.Bool("Expanded", &T::GetExpanded, &T::SetExpanded).Default(true);
    d.String("CustomData", &T::GetCustomData, &T::SetCustomData);
    d.Bool("AutoBringToFront", &T::GetAutoBringToFront, &T::SetAutoBringToFront).Default(true);
}

TELMCaptionPanel::TELMCaptionPanel(TComponent* AOwner)
    : TELMCustomBevelPanel(AOwner), FCaptionSettings(std::make_unique<TELMPanelCaptionObject>()) {
    OwnBevel()->SetMode(bmStandard);
    OwnBevel()->SetStandardStyle(lsWindowBorder);
    SetText("");
    // Controls dropped in the designer don't become children of the panel itself, where they would
    // share space with the bar.
    FControlStyle.Exclude(csAcceptsControls);
    SetAllowMoving(true);
    SetChildHitCheck(true);
    FCaptionSettings->SetOwnerPanel(this);
    FCaptionSettings->SetOnChange([this](TObject* Sender) { CaptionChanged(Sender); });
    // The panel is the owner and frees the client, so FClient is a plain pointer. Aligned to
    // alClient, it fills the rectangle that AdjustClientRect leaves beside the bar.
    FClient = new TELMCaptionPanelClient(this);
    FClient->SetCaptionPanel(this);
    FClient->SetParent(this);
    FClient->SetAlign(alClient);
    SetBounds(FLeft, FTop, 100, 100);
    RebuildButtons();
}

TELMCaptionPanel::~TELMCaptionPanel() { FCaptionSettings->SetOnChange(nullptr); }

// Null when the panel has no parent or the parent is no group, so callers have to test the result.
IELMCaptionPanelGroup* TELMCaptionPanel::Group() const { return dynamic_cast<IELMCaptionPanelGroup*>(GetParent()); }

void TELMCaptionPanel::SetCaption(const AnsiString& Value) {
    if (FCaption == Value) return;
    FCaption = Value;
    Invalidate();
}

void TELMCaptionPanel::SetCaptionSettings(TELMPanelCaptionObject* Value) {
    if (Value) FCaptionSettings->Assign(Value);
}

// Works out which buttons the settings ask for and replaces the present ones only if the list
// differs. An expanded panel with close and min/max wants 2, 1. The order has to match
// RebuildButtons, or each change would delete and recreate the buttons.
void TELMCaptionPanel::CaptionChanged(TObject*) {
    if (IsLoading() || IsDestroying()) return;
    std::vector<uint8_t> wanted;
    const TELMPanelCaptionButtons buttons = FCaptionSettings->GetButtons();
    if (buttons.Contains(pcsClose)) wanted.push_back(2);
    if (buttons.Contains(pcsMinMax)) wanted.push_back(FExpanded ? 1 : 3);
    if (buttons.Contains(pcsHelp)) wanted.push_back(0);
    bool same = wanted.size() == FButtons.size();
    for (size_t i = 0; same && i < wanted.size(); ++i) same = FButtons[i]->GetKind() == wanted[i];
    if (!same) RebuildButtons();
    // The client is realigned as well, since a new height, gap or side of the bar changes the room
    // left for it.
    Realign();
    PlaceButtons();
    Invalidate();
}

void TELMCaptionPanel::RebuildButtons() {
    // Buttons wait for Loaded, when the settings and the expanded state have been read.
    if (IsLoading()) return;
    while (!FButtons.empty()) {
        delete FButtons.back();
        FButtons.pop_back();
    }
    const TELMPanelCaptionButtons buttons = FCaptionSettings->GetButtons();
    auto add = [&](uint8_t kind) {
        auto* button = new TELMSystemButton(this, kind);
        button->SetParent(this);
        FButtons.push_back(button);
    };
    // The order of creation is the order on the bar: PlaceButtons puts the first button outermost,
    // so close comes before the others.
    if (buttons.Contains(pcsClose)) add(2);
    if (buttons.Contains(pcsMinMax)) add(FExpanded ? 1 : 3);
    if (buttons.Contains(pcsHelp)) add(0);
    PlaceButtons();
}

void TELMCaptionPanel::AdjustClientRect(TRect& Rect) {
    if (!FCaptionSettings || !FCaptionSettings->GetVisible()) return;
    const int32_t b = GetBevel()->GetBevelExtent(), g = FCaptionSettings->GetCaptionGap(),
                  H = FCaptionSettings->GetHeight();
    // Here a is the margin on the free sides and c the one on the side of the bar. With bevel 2,
    // gap 1, height 20 and a client area of 200 by 100, a is 3 and c is 22, so a bar at the top
    // leaves (3,22)-(197,97).
    const int32_t a = b + g, c = b + H - g + 1, W = GetClientWidth(), Hc = GetClientHeight();
    switch (FCaptionSettings->GetPosition()) {
        case fsTop: Rect = TRect{a, c, W - a, Hc - a}; break;
        case fsBottom: Rect = TRect{a, a, W - a, Hc - c - 1}; break;
        case fsLeft: Rect = TRect{c, a, W - a, Hc - a}; break;
        case fsRight: Rect = TRect{a, a, W - c, Hc - a}; break;
    }
}

void TELMCaptionPanel::AlignControls(TControl* AControl, TRect& Rect) {
    // The client covers the whole client area when there is no bar, so the bevel's inset is left
    // to AdjustClientRect.
    Rect = GetClientRect();
    // Calls TELMCustomPanel directly, past the bevel panel's version, so that the inset isn't
    // applied twice.
    TELMCustomPanel::AlignControls(AControl, Rect);
    PlaceButtons();
}

void TELMCaptionPanel::PlaceButtons() {
    if (!FCaptionSettings) return;
    const bool visible = FCaptionSettings->GetVisible();
    const int32_t b = GetBevel()->GetBevelExtent(), g = FCaptionSettings->GetCaptionGap(),
                  k = FCaptionSettings->GetButtonGap(), H = FCaptionSettings->GetHeight();
    // s is the side of a square button: the bar height less both gaps and 3 pixels, so 15 for
    // height 20 and gap 1.
    const int32_t a = b + g, s = H - 2 * g - 3, W = GetClientWidth(), Hc = GetClientHeight();
    for (size_t n = 0; n < FButtons.size(); ++n) {
        TELMSystemButton* button = FButtons[n];
        button->SetVisible(visible);
        if (!visible) continue;
        const int32_t i = static_cast<int32_t>(n);
        TPoint p;
        // On horizontal bars the row grows from the right end to the left. With a width of 200,
        // bevel 2, gap 1, height 20 and button gap 2, the first button is at x 181 and the second
        // at 164. A left bar is filled from the top down and a right bar from the bottom up, each
        // starting where the rotated text ends.
        switch (FCaptionSettings->GetPosition()) {
            case fsTop: p = TPoint{W - a - (i + 1) * s - k * i - 1, b + g + 2}; break;
            case fsBottom: p = TPoint{W - a - (i + 1) * s - k * i - 1, Hc - (H - g - 3 + b + 2)}; break;
            case fsLeft: p = TPoint{b + g + 2, a + 2 + (k + s) * i}; break;
            case fsRight: p = TPoint{W - (b + g + s + 2) + 1, Hc - a - (i + 1) * s - k * i - 2}; break;
        }
        button->SetBounds(p.X, p.Y, s, s);
    }
}

// Returns the whole bar inside the bevel, without the caption gap. DrawBar takes the gap off
// itself, while GetDragRect uses the full rectangle.
TRect TELMCaptionPanel::GetBarRect() {
    const TRect inner = GetBevel()->GetClientRect(GetClientRect());
    const int32_t H = FCaptionSettings->GetHeight();
    switch (FCaptionSettings->GetPosition()) {
        case fsBottom: return TRect{inner.Left, inner.Bottom - H - 1, inner.Right, inner.Bottom};
        case fsLeft: return TRect{inner.Left, inner.Top, inner.Left + H, inner.Bottom};
        case fsRight: return TRect{inner.Right - H, inner.Top, inner.Right, inner.Bottom - 1};
        default: return TRect{inner.Left, inner.Top, inner.Right, inner.Top + H};
    }
}

void TELMCaptionPanel::Paint() {
    TELMCustomBevelPanel::Paint();
    if (FCaptionSettings->GetVisible()) DrawBar();
}

void TELMCaptionPanel::DrawBar() {
    TCanvas* canvas = GetCanvas();
    const TELMPanelCaptionObject& cs = *FCaptionSettings;
    const int32_t g = cs.GetCaptionGap();
    TRect r = GetBarRect();
    InflateRect(r, -g, -g);
    const bool enabled = GetEnabled();
    switch (cs.GetPaintMode()) {
        // The empty string makes Windows draw just the bar's background. The text follows below in
        // the panel's own font and colour.
        case pcdWindows: DrawCaption(canvas->Handle(), r, "", DC_TEXT | DC_GRADIENT | (enabled ? DC_ACTIVE : 0)); break;
        case pcdNormal:
            canvas->GetBrush()->SetStyle(bsSolid);
            canvas->GetBrush()->SetColor(enabled ? cs.GetActiveColor() : cs.GetInActiveColor());
            canvas->FillRect(r);
            break;
        case pcdOwnerDraw:
            if (FOnCaptionDraw) {
                // Keeps the handler's drawing inside the bar and restores the clip region
                // afterwards.
                TClipTo clip(canvas, r);
                FOnCaptionDraw(this, canvas, r);
            }
            // In owner-draw mode the handler is responsible for the text too. Without a handler
            // the bar stays undrawn.
            return;
    }
    if (FCaption.empty()) return;

    const int32_t n = static_cast<int32_t>(FButtons.size());
    // w is one button plus its gap, the same step that PlaceButtons uses. The text gives up n of
    // these at the end where the buttons sit: two buttons of 15 with a gap of 2 take 35 pixels off
    // a horizontal bar, including one spare.
    const int32_t s = cs.GetHeight() - 2 * g - 3, w = s + cs.GetButtonGap();
    int32_t angle = 0;
    switch (cs.GetPosition()) {
        case fsLeft:
            r.Top += n * w;
            r.Left += 1;
            // Font angles count in tenths of a degree: 900 makes the text read upwards on a left
            // bar, 2700 downwards on a right one.
            angle = 900;
            break;
        case fsRight:
            r.Bottom -= n * w - 1;
            r.Top += 1;
            angle = 2700;
            break;
        default:
            r.Right -= n * w + 1;
            r.Left += 1;
            break;
    }
    TFont* font = canvas->GetFont();
    font->SetName(cs.GetFontName());
    font->SetSize(cs.GetFontSize());
    font->SetStyle(TFontStyles{fsBold});
    font->SetColor(enabled ? cs.GetFontActiveColor() : cs.GetFontInActiveColor());
    // With a clear brush the text gets no background of its own and the bar shows through.
    canvas->GetBrush()->SetStyle(bsClear);
    if (angle == 0) {
        TRect t = r;
        // DT_NOPREFIX draws an ampersand as it is instead of underlining the next letter.
        DrawText(canvas->Handle(), FCaption, t, ELMAlignmentTextFlags(cs.GetAlignment()) | DT_SINGLELINE | DT_NOPREFIX);
        return;
    }
    // Rotated: the text's own left, centre and right run along the bar (left is the top end),
    // its top, centre and bottom across it.
    const TSize size = canvas->TextExtent(FCaption);
    // Splits the alignment into column and row, which relies on its nine values running row by row
    // in threes. Value 5 gives along 2 and across 1.
    const int along = cs.GetAlignment() % 3, across = cs.GetAlignment() / 3;
    // The text was measured before the font was turned, so its width cx counts along the bar and
    // its height cy across it.
    int32_t top = along == 0 ? r.Top : along == 1 ? (r.Top + r.Bottom - size.cx) / 2 : r.Bottom - size.cx;
    int32_t left = across == 0 ? r.Left : across == 1 ? (r.Left + r.Right - size.cy) / 2 : r.Right - size.cy;
    // Text longer than the bar would start above it. It is held at the top edge instead, and the
    // clip below cuts off the rest.
    top = std::max(top, r.Top);
    font->SetOrientation(angle);
    {
        TClipTo clip(canvas, r);
        // Rotated output starts at the text's own top left corner. Turned by 90 degrees that
        // corner is at the bottom left of the drawn block, turned by 270 at the top right, hence
        // the added cx or cy.
        if (angle == 900)
            canvas->ExtTextOut(left, top + size.cx, 0, nullptr, FCaption);
        else
            canvas->ExtTextOut(left + size.cy, top, 0, nullptr, FCaption);
    }
    // The canvas keeps its font between calls, so later text would come out rotated without this.
    font->SetOrientation(0);
}

int32_t TELMCaptionPanel::CollapseBevel() {
    return GetBevel()->GetMode() == bmWindows ? 1 : GetBevel()->GetBevelExtent();
}

// Folds the panel to its bar or opens it again, keeping the edge that carries the bar in place.
// The Expanding or Collapsing event comes first and can cancel before anything has changed; the
// Expanded or Collapsed event follows once size, state and client are updated.
void TELMCaptionPanel::SetExpanded(bool Value) {
    if (FExpanded == Value) return;
    if (IsLoading()) {
        // The stored bounds and "ExpandedValue" already describe the state.
        FExpanded = Value;
        FClient->SetVisible(Value);
        return;
    }
    const int32_t e = CollapseBevel(), H = FCaptionSettings->GetHeight();
    const TELMFrameSide side = FCaptionSettings->GetPosition();
    BeginUpdate();
    bool cancel = false;
    if (Value && FOnExpanding) FOnExpanding(this, cancel);
    if (!Value && FOnCollapsing) FOnCollapsing(this, cancel);
    if (cancel) {
        EndUpdate(false);
        return;
    }
    if (Value) {
        // A panel without a visible bar was hidden when it collapsed, so it has to be shown again.
        if (!GetVisible()) SetVisible(true);
        const int32_t stored = FExpandedValue;
        switch (side) {
            // The panel grows upwards so that its bottom edge stays put. With height 20 and e = 2
            // the collapsed panel is 26 high, so a stored height of 100 moves the top up by 74.
            case fsBottom: SetBounds(FLeft, FTop - (stored - (H + 2 * e + 2)), FWidth, stored); break;
            case fsLeft: SetWidth(stored); break;
            case fsRight: SetBounds(FLeft + FWidth - stored, FTop, stored, FHeight); break;
            case fsTop: SetHeight(stored); break;
        }
    } else {
        // The full size must be read before the panel shrinks. Bars on the left or right fold the
        // width, the others the height.
        FExpandedValue = (side == fsLeft || side == fsRight) ? FWidth : FHeight;
        // With no bar to leave behind, collapsing hides the whole panel.
        if (!FCaptionSettings->GetVisible()) {
            SetVisible(false);
        } else {
            switch (side) {
                case fsLeft: SetWidth(H + 2 * e + 2); break;
                case fsRight: SetBounds(FLeft + FWidth - (H + 2 * e + 1), FTop, H + 2 * e + 1, FHeight); break;
                case fsTop: SetHeight(H + 2 * e + 2); break;
                case fsBottom: SetBounds(FLeft, FTop + FHeight - (H + 2 * e + 2), FWidth, H + 2 * e + 2); break;
            }
        }
    }
    EndUpdate(false);
    // Set after the resize, so a group notified by SetBounds above still sees the old state.
    FExpanded = Value;
    FClient->SetVisible(Value);
    if (Value ? FOnExpanded : FOnCollapsed) (Value ? FOnExpanded : FOnCollapsed)(this);
    // The min/max button changes its kind in place. A rebuild would delete the button whose click
    // may still be running.
    for (TELMSystemButton* button : FButtons)
        if (button->GetKind() == 1 || button->GetKind() == 3) button->SetKind(Value ? 1 : 3);
}

void TELMCaptionPanel::SetPanelIndex(int32_t Value) {
    if (FPanelIndex == Value) return;
    IELMCaptionPanelGroup* group = Group();
    // Without a group, or while properties are read, the index is merely stored, even a negative
    // one. Inside a group a negative index is ignored.
    if (!group || IsLoading() || IsReading()) {
        FPanelIndex = Value;
        return;
    }
    if (Value < 0) return;
    FMovingIndex = true;
    // The group gets the new and the old index and does the move. FPanelIndex isn't written on
    // this path; StorePanelIndex sets it without sending another message.
    GetParent()->Perform(ELM_CAPTIONPANELINDEX, WPARAM(Value), LPARAM(FPanelIndex));
    FMovingIndex = false;
    group->MembersChanged();
}

void TELMCaptionPanel::StorePanelIndex(int32_t Value) { FPanelIndex = Value; }

void TELMCaptionPanel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    // Compared before the inherited call, which overwrites the old size. A pure move returns
    // early, so a group that merely shifts its panels isn't notified again from here.
    const bool resized = AWidth != FWidth || AHeight != FHeight;
    TELMCustomBevelPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (!resized || IsLoading()) return;
    PlaceButtons();
    if (IELMCaptionPanelGroup* group = Group()) group->MembersChanged();
}

void TELMCaptionPanel::SetVisible(bool Value) {
    const bool changed = Value != GetVisible();
    TELMCustomBevelPanel::SetVisible(Value);
    if (!changed || IsLoading()) return;
    if (IELMCaptionPanelGroup* group = Group()) group->MembersChanged();
}

void TELMCaptionPanel::DoMove() {
    TELMCustomBevelPanel::DoMove();
    IELMCaptionPanelGroup* group = Group();
    if (!group) return;
    // Asks the group which place lies just outside the panel's top left corner. A different valid
    // index moves the panel there; otherwise the group is told to arrange its members again.
    const int32_t index = group->IndexAt(FLeft - 1, FTop - 1);
    if (index >= 0 && index != FPanelIndex)
        SetPanelIndex(index);
    else
        group->MembersChanged();
}

void TELMCaptionPanel::BevelChanged(TObject* Sender) {
    TELMCustomBevelPanel::BevelChanged(Sender);
    if (IsLoading() || IsDestroying()) return;
    Realign();
}

void TELMCaptionPanel::Loaded() {
    TELMCustomBevelPanel::Loaded();
    RebuildButtons();
    FClient->SetAlign(alClient);
    // Applies the loaded state to the client directly, because SetExpanded would return early for
    // an unchanged value.
    FClient->SetVisible(FExpanded);
    Realign();
}

void TELMCaptionPanel::DefineProperties(TFiler& Filer) {
    TELMCustomBevelPanel::DefineProperties(Filer);
    // The full size is written for a collapsed panel only. An expanded one already has it in its
    // normal bounds.
    Filer.DefineProperty(
        "ExpandedValue", [this](TReader& reader) { FExpandedValue = reader.ReadInteger(); },
        [this](TWriter& writer) { writer.WriteInteger(FExpandedValue); }, !FExpanded);
}

void TELMCaptionPanel::SystemButtonClick(TELMSystemButton* Button) {
    switch (Button->GetKind()) {
        case 0:
            if (FOnHelpBtnClick) FOnHelpBtnClick(this);
            break;
        case 1:
            if (FExpanded) SetExpanded(false);
            break;
        case 3:
            if (!FExpanded) SetExpanded(true);
            break;
        case 2: {
            bool cancel = false;
            // The close event receives the button as sender, unlike the help event, which receives
            // the panel. Unless the handler cancels, closing hides the panel and doesn't destroy
            // it.
            if (FOnCloseBtnClick) FOnCloseBtnClick(Button, cancel);
            if (!cancel) SetVisible(false);
            break;
        }
        default: break;
    }
}

// A visible bar is the handle for dragging. Without one the whole client area serves.
TRect TELMCaptionPanel::GetDragRect() { return FCaptionSettings->GetVisible() ? GetBarRect() : GetClientRect(); }
