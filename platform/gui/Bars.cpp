/*
 * Lays out and paints tool bars and status bars. A tool bar places its visible children in one row
 * in AlignControls, and its setters ask for that layout again when widths or heights may change.
 * Each tool button paints itself, looking up its parent bar for the images, the flat look and the
 * caption setting. Its mouse handlers only keep the pressed look, while Click changes the checked
 * state and then runs the handler or the linked action. Status panels are plain records owned by
 * their bar, which computes their places from their widths and repaints when one changes.
 */
#include "platform/gui/Bars.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/gui/ImgList.h"
#include "platform/rtl/PropInfo.h"

using enum TBevelCut;

// The link between a tool button and its action.
class TToolButton::TLink : public TActionLink {
public:
    explicit TLink(TToolButton* button) : TActionLink(button), FButton(button) {}

protected:
    void SetCaption(const AnsiString& value) override { FButton->SetCaption(value); }
    // Goes through SetDown, so checking the action of a grouped button also releases its siblings.
    void SetChecked(bool value) override { FButton->SetDown(value); }
    void SetEnabled(bool value) override { FButton->SetEnabled(value); }
    void SetHint(const AnsiString& value) override { FButton->SetHint(value); }
    void SetImageIndex(int32_t value) override { FButton->SetImageIndex(value); }
    void SetVisible(bool value) override { FButton->SetVisible(value); }

private:
    // Not owned. The button holds this link in FLink, so the link does not outlive the button.
    TToolButton* FButton;
};

namespace {

uint32_t AlignFlags(TAlignment a) { return a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT; }

}  // namespace

// TToolButton

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    FWidth = 23;
    FHeight = 22;
    FControlStyle = TControlStyle{csCaptureMouse, csSetCaption, csClickEvents};
}

// Defined here because the header only declares TLink, and the unique_ptr needs the complete type
// to delete it.
TToolButton::~TToolButton() = default;

// The defaults equal the initial values of the fields in the class; change both together. The
// style names follow the order of TToolButtonStyle.
void TToolButton::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TToolButton> d(table);
    d.Bool("Down", &TToolButton::GetDown, &TToolButton::SetDown).Default(false);
    d.Bool("Grouped", &TToolButton::GetGrouped, &TToolButton::SetGrouped).Default(false);
    d.Integer("ImageIndex", &TToolButton::GetImageIndex, &TToolButton::SetImageIndex).Default(-1);
    d.Enum("Style", &TToolButton::GetStyle, &TToolButton::SetStyle,
           {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"})
        .Default(tbsButton);
}

// Null when there is no parent or the parent is another kind of control; callers must check.
TToolBar* TToolButton::GetToolBar() const { return dynamic_cast<TToolBar*>(FParent); }

// Separators and dividers are 8 pixels wide instead of a button's width, so a new style can move
// the controls after this one.
void TToolButton::SetStyle(TToolButtonStyle value) {
    FStyle = value;
    if (FParent) FParent->Realign();
    Invalidate();
}

void TToolButton::SetImageIndex(int32_t value) {
    FImageIndex = value;
    Invalidate();
}

// Sets the state without raising a click. All grouped tbsCheck buttons on the same parent form one
// group, whatever separators stand between them. Siblings are released with false, which skips the
// loop in their own call, so the recursion ends after one level.
void TToolButton::SetDown(bool value) {
    if (value == FDown) return;
    FDown = value;
    if (value && FGrouped && FParent) {
        for (int i = 0; i < FParent->GetControlCount(); ++i) {
            auto* other = dynamic_cast<TToolButton*>(FParent->GetControl(i));
            if (other && other != this && other->FGrouped && other->FStyle == tbsCheck) other->SetDown(false);
        }
    }
    Invalidate();
}

TBasicAction* TToolButton::GetAction() const { return FLink ? FLink->GetAction() : nullptr; }

// Null drops the link, after which GetAction answers null. A new action reuses the existing link.
void TToolButton::SetAction(TBasicAction* value) {
    if (!value) {
        FLink.reset();
        return;
    }
    if (!FLink) FLink = std::make_unique<TLink>(this);
    FLink->SetAction(value);
}

// The state changes first, so the handler already sees the new Down. A grouped check button that
// is down stays down when clicked; only pressing another one releases it. The linked action runs
// only when no OnClick handler is set.
void TToolButton::Click() {
    if (FStyle == tbsSeparator || FStyle == tbsDivider) return;
    if (FStyle == tbsCheck && !(FGrouped && FDown)) SetDown(!FDown);
    if (FOnClick)
        FOnClick(this);
    else if (FLink)
        FLink->Execute();
}

void TToolButton::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case CM_MOUSEENTER:
        case CM_MOUSELEAVE:
            // Paint uses this for the raised edge under the mouse, which is shown only while the
            // button is enabled.
            FHot = Message.Msg == CM_MOUSEENTER;
            Invalidate();
            break;
        case CM_ENABLEDCHANGED:
        case CM_TEXTCHANGED: Invalidate(); break;
        default: break;
    }
    TGraphicControl::WndProc(Message);
}

void TToolButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft && FStyle != tbsSeparator && FStyle != tbsDivider) {
        FPressed = true;
        Invalidate();
    }
    TGraphicControl::MouseDown(Button, Shift, X, Y);
}

// The pressed look is dropped before the inherited handler runs, so whatever that triggers sees
// the button released.
void TToolButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft && FPressed) {
        FPressed = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TToolButton::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    TToolBar* bar = GetToolBar();
    if (FStyle == tbsSeparator || FStyle == tbsDivider) {
        // A divider always shows its line, a separator only on a flat bar or outside a bar. At a
        // width of 8 the line's rectangle runs from 3 to 5, leaving room for the two-pixel etched
        // edge.
        if (FStyle == tbsDivider || !bar || bar->GetFlat()) {
            TRect line{r.Width() / 2 - 1, r.Top + 2, r.Width() / 2 + 1, r.Bottom - 2};
            ::DrawEdge(c, line, EDGE_ETCHED, BF_LEFT);
        }
        return;
    }
    bool down = FPressed || FDown;
    if (FDown && !FPressed) {
        c->FillSolid(r, clBtnHighlight);
        TRect inner = r;
        InflateRect(inner, -1, -1);
        c->FillSolid(inner, clBtnFace);
    }
    // The order sets the priority: down beats hot, and hot beats the permanent raised edge of a
    // bar that is not flat. An idle button on a flat bar gets no edge.
    if (down)
        ::DrawEdge(c, r, BDR_SUNKENOUTER, BF_RECT);
    else if (FHot && GetEnabled())
        ::DrawEdge(c, r, BDR_RAISEDINNER, BF_RECT);
    else if (bar && !bar->GetFlat())
        ::DrawEdge(c, r, EDGE_RAISED, BF_RECT);
    // Image and caption both move one pixel right and down while the button looks pressed.
    int32_t shift = down ? 1 : 0;
    TCustomImageList* images = bar ? bar->GetImages() : nullptr;
    bool captions = bar && bar->GetShowCaptions();
    // Zero without captions, which centres the image in the full height. For a 16-pixel image in a
    // 22-pixel button, y is (22 - 16) / 2 = 3, or 4 when down. With captions the image moves up by
    // half the text height.
    int32_t textHeight = captions ? c->TextHeight("Wq") : 0;
    if (images && FImageIndex >= 0) {
        int32_t x = (r.Width() - images->GetWidth()) / 2 + shift;
        int32_t y = (r.Height() - images->GetHeight() - textHeight) / 2 + shift;
        images->Draw(c, x, y, FImageIndex, GetEnabled());
    }
    // A button without a usable image shows its caption even when the bar has captions switched
    // off, so it is not left blank.
    if (captions || !images || FImageIndex < 0) {
        c->SetBkMode(TRANSPARENT);
        c->SetTextColor(ColorToRGB(GetEnabled() ? FFont->GetColor() : clGrayText));
        TRect text = r;
        OffsetRect(text, shift, shift);
        // Below an image the caption sits at the bottom, two pixels above the edge; alone it is
        // centred vertically.
        uint32_t flags = DT_CENTER | DT_SINGLELINE | (images && FImageIndex >= 0 ? DT_BOTTOM : DT_VCENTER);
        if (images && FImageIndex >= 0) text.Bottom -= 2;
        ::DrawText(c, FText, text, flags);
    }
}

// TToolBar

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner) {
    FAlign = alTop;
    FHeight = 29;
    FWidth = 150;
    FColor = clBtnFace;
    FParentColor = false;
    FControlStyle =
        TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque, csSetCaption};
}

void TToolBar::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TToolBar> d(table);
    d.Integer("ButtonHeight", &TToolBar::GetButtonHeight, &TToolBar::SetButtonHeight).Default(22);
    d.Integer("ButtonWidth", &TToolBar::GetButtonWidth, &TToolBar::SetButtonWidth).Default(23);
    d.Bool("Flat", &TToolBar::GetFlat, &TToolBar::SetFlat).Default(true);
    d.Bool("ShowCaptions", &TToolBar::GetShowCaptions, &TToolBar::SetShowCaptions).Default(false);
}

// Zero and negative widths become 1.
void TToolBar::SetButtonWidth(int32_t value) {
    FButtonWidth = std::max(1, value);
    Realign();
}

void TToolBar::SetButtonHeight(int32_t value) {
    FButtonHeight = std::max(1, value);
    Realign();
}

void TToolBar::SetShowCaptions(bool value) {
    FShowCaptions = value;
    Realign();
    Invalidate();
}

// Flatness affects only the edges drawn, so no new layout is needed.
void TToolBar::SetFlat(bool value) {
    FFlat = value;
    Invalidate();
}

// The bar does not own the list. It leaves the old list's notifications before taking the new one,
// and registers with the new one so that Notification can clear the pointer when that list goes
// away.
void TToolBar::SetImages(TCustomImageList* value) {
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = value;
    if (value) value->FreeNotification(this);
    Realign();
    Invalidate();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    // Without this, Paint of the buttons would reach a destroyed image list through GetImages.
    if (operation == opRemove && component == FImages) FImages = nullptr;
}

int32_t TToolBar::GetButtonCount() const {
    return static_cast<int32_t>(std::count_if(FControls.begin(), FControls.end(),
                                              [](TControl* c) { return dynamic_cast<TToolButton*>(c) != nullptr; }));
}

// Counts tool buttons only, in placement order, as GetButtonCount does. With a button, an edit and
// a button on the bar, index 1 gives the third control. An index out of range gives null.
TToolButton* TToolBar::GetButton(int32_t index) const {
    for (TControl* c : FControls) {
        if (auto* b = dynamic_cast<TToolButton*>(c)) {
            if (index-- == 0) return b;
        }
    }
    return nullptr;
}

void TToolBar::AlignControls(TControl* AControl, TRect& Rect) {
    (void)AControl;
    // Placing the children can lead back here; a nested call returns at once instead of starting a
    // second layout inside the first.
    if (FArranging) return;
    FArranging = true;
    // A one-pixel bitmap supplies a canvas for measuring captions in the bar's font, without
    // touching the bar's own canvas.
    TBitmap measure(1, 1);
    measure.GetCanvas()->GetFont()->Assign(*FFont);
    int32_t x = Rect.Left + 2;
    int32_t rowTop = Rect.Top + 2;
    int32_t rowHeight = std::max(FButtonHeight, std::min(Rect.Height() - 4, FButtonHeight));
    for (TControl* c : FControls) {
        // Hidden controls take no room, so the ones after them close up.
        if (!c->GetVisible()) continue;
        int32_t w = c->GetWidth(), h = c->GetHeight(), top;
        if (auto* b = dynamic_cast<TToolButton*>(c)) {
            bool sep = b->GetStyle() == tbsSeparator || b->GetStyle() == tbsDivider;
            // Captions widen a button but never narrow it: with a ButtonWidth of 23, a caption 40
            // pixels wide gives 40 + 12 = 52, and one 8 pixels wide gives 23.
            w = sep             ? 8
                : FShowCaptions ? std::max(FButtonWidth, measure.GetCanvas()->TextWidth(b->GetCaption()) + 12)
                                : FButtonWidth;
            h = FButtonHeight;
            top = rowTop;
        } else {
            // Other controls keep their size and are centred on the row. With buttons 22 high, a
            // control 16 high starts 3 pixels below the row's top, and one 26 high starts 2 above
            // it.
            top = rowTop + (rowHeight - h) / 2;
        }
        // There is a single row without wrapping; controls past the right edge simply continue
        // outward.
        c->SetBounds(x, top, w, h);
        x += w;
    }
    FArranging = false;
}

void TToolBar::WndProc(TMessage& Message) {
    // A changed set of controls moves its neighbours, and a new font changes the measured caption
    // widths.
    if (Message.Msg == CM_CONTROLCHANGE || Message.Msg == CM_FONTCHANGED) Realign();
    TCustomControl::WndProc(Message);
}

void TToolBar::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    c->FillSolid(r, FColor);
    // The etched line fills the top two pixels, the same offset at which AlignControls starts the
    // row.
    TRect line{r.Left, r.Top, r.Right, r.Top + 2};
    ::DrawEdge(c, line, EDGE_ETCHED, BF_TOP);
}

// TStatusPanel

void TStatusPanel::SetText(const AnsiString& value) {
    FText = value;
    // The panel cannot draw itself. Its bar paints it and also owns it, so this pointer holds for
    // the panel's lifetime.
    FBar->Invalidate();
}

void TStatusPanel::SetWidth(int32_t value) {
    FWidth = std::max(0, value);
    FBar->Invalidate();
}

void TStatusPanel::SetAlignment(TAlignment value) {
    FAlignment = value;
    FBar->Invalidate();
}

void TStatusPanel::SetBevel(TBevelCut value) {
    FBevel = value;
    FBar->Invalidate();
}

// TStatusBar

TStatusBar::TStatusBar(TComponent* AOwner) : TCustomControl(AOwner) {
    FAlign = alBottom;
    FHeight = 19;
    FWidth = 150;
    FColor = clBtnFace;
    FParentColor = false;
    FControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TStatusBar> d(table);
    d.Bool("SimplePanel", &TStatusBar::GetSimplePanel, &TStatusBar::SetSimplePanel).Default(false);
    d.String("SimpleText", &TStatusBar::GetSimpleText, &TStatusBar::SetSimpleText);
    d.Bool("SizeGrip", &TStatusBar::GetSizeGrip, &TStatusBar::SetSizeGrip).Default(true);
}

// Each panel is allocated separately, so the returned pointer stays valid when more are added. It
// ends with ClearPanels or the bar.
TStatusPanel* TStatusBar::AddPanel() {
    FPanels.push_back(std::make_unique<TStatusPanel>(this));
    Invalidate();
    return FPanels.back().get();
}

void TStatusBar::ClearPanels() {
    FPanels.clear();
    Invalidate();
}

void TStatusBar::SetSimplePanel(bool value) {
    FSimplePanel = value;
    Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString& value) {
    FSimpleText = value;
    Invalidate();
}

void TStatusBar::SetSizeGrip(bool value) {
    FSizeGrip = value;
    Invalidate();
}

// Adds up the widths of the panels before `index`, leaving a two-pixel gap after each. In a bar
// 300 wide whose first two of three panels are 50 and 80, they span 0 to 48, 50 to 128 and 130 to
// 298. The last panel's own width is ignored, and an unknown index gives an empty rectangle.
TRect TStatusBar::PanelRect(int32_t index) {
    TRect r = GetClientRect();
    int32_t x = r.Left;
    for (int32_t i = 0; i < GetPanelCount(); ++i) {
        bool last = i + 1 == GetPanelCount();
        int32_t right = last ? r.Right : x + FPanels[static_cast<size_t>(i)]->GetWidth();
        // The maximum keeps a panel narrower than the gap, or a last one starting beyond the right
        // edge, from getting a negative width.
        if (i == index) return TRect{x, r.Top + 2, std::max(x, right - 2), r.Bottom};
        x = right;
    }
    return TRect{};
}

void TStatusBar::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    c->FillSolid(r, FColor);
    c->SetBkMode(TRANSPARENT);
    c->SetTextColor(ColorToRGB(FFont->GetColor()));
    // The text is inset by 3 pixels at the sides and 1 above and below to clear the bevel.
    // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
    auto drawPanel = [&](TRect panel, const AnsiString& text, TAlignment alignment, TBevelCut bevel) {
        if (bevel != bvNone) ::DrawEdge(c, panel, bevel == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        InflateRect(panel, -3, -1);
        ::DrawText(c, text, panel, AlignFlags(alignment) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    };
    // With neither SimplePanel nor panels, the bar shows its own caption.
    if (FSimplePanel || FPanels.empty()) {
        drawPanel(TRect{r.Left, r.Top + 2, r.Right, r.Bottom}, FSimplePanel ? FSimpleText : FText, taLeftJustify,
                  bvNone);
    } else {
        for (int32_t i = 0; i < GetPanelCount(); ++i) {
            const TStatusPanel* p = FPanels[static_cast<size_t>(i)].get();
            drawPanel(PanelRect(i), p->GetText(), p->GetAlignment(), p->GetBevel());
        }
    }
    // Drawn last, over the final panel. Three diagonals start 4, 8 and 12 pixels from the corner,
    // each a highlight line with a shadow line one pixel to its lower right, which makes the
    // ridges look raised.
    if (FSizeGrip) {
        for (int32_t i = 0; i < 3; ++i) {
            int32_t d = 4 + i * 4;
            c->GetPen()->SetColor(clBtnHighlight);
            c->MoveTo(r.Right - d, r.Bottom - 1);
            c->LineTo(r.Right, r.Bottom - 1 - d);
            c->GetPen()->SetColor(clBtnShadow);
            c->MoveTo(r.Right - d + 1, r.Bottom - 1);
            c->LineTo(r.Right, r.Bottom - d);
        }
    }
}
