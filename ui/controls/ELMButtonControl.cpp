/*
 * Handles focus, clicks, sizing and painting for a control made of a glyph and a caption, and
 * leaves the drawing itself to derived classes through DrawGlyphAndCaption and DrawGlyph. Changes
 * to the layout object, the 3D caption, the font or the text reach InvalidateControl, which first
 * re-measures and then repaints. Measuring runs the same drawing routine on a scratch bitmap and
 * reads the size back from FTextRect and FGlyphRect, so an override has to fill both.
 * FClicksDisabled is shared by WndProc, Click and the action link to keep focus changes and action
 * updates from counting as clicks.
 */
#include "ui/controls/ELMButtonControl.h"

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMGlyph.h"

TELMButtonControl::TELMButtonControl(TComponent* AOwner)
    : TELMCustomPanel(AOwner),
      FLayout(std::make_unique<TELMGlyphTextLayout>()),
      FFont3D(std::make_unique<TELM3DCaption>()) {
    FLayout->SetSpacing(4);
    // Both helper objects report their changes through a lambda that holds this control's pointer,
    // so the destructor has to unhook them before the control goes away.
    FLayout->SetOnChange([this](TObject* Sender) { LayoutChanged(Sender); });
    FFont3D->SetOnChange([this](TObject* Sender) { LayoutChanged(Sender); });
    TControlStyle style = GetControlStyle();
    style.Include(csOpaque);
    style.Include(csSetCaption);
    style.Exclude(csAcceptsControls);
    // Without double clicks, the second of two quick presses counts as an ordinary click, so fast
    // clicking toggles each time.
    style.Exclude(csDoubleClicks);
    SetControlStyle(style);
    FWidth = 105;
    FHeight = 17;
    SetParentColor(true);
}

// Unhooks the callbacks first, so that nothing the helper objects do on their way out can call
// into a half-destroyed control. The action link goes next because it holds a raw pointer back to
// this control.
TELMButtonControl::~TELMButtonControl() {
    FLayout->SetOnChange(nullptr);
    FFont3D->SetOnChange(nullptr);
    FActionLink.reset();
}

void TELMButtonControl::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMButtonControl> d(table);
    d.Bool("DownGlyph", &TELMButtonControl::GetDownGlyph, &TELMButtonControl::SetDownGlyph).Default(false);
}

void TELMButtonControl::LayoutChanged(TObject*) { InvalidateControl(); }

bool TELMButtonControl::ControlUsesThemes() const { return ThemesActive() && GetCtlXP(); }

// ---- Settings ----------------------------------------------------------------------------

void TELMButtonControl::SetAlignment(TELMGlyphTextLayout* Value) {
    // Copies the settings into the control's own object. The caller keeps ownership of Value, and
    // null is ignored.
    if (Value) FLayout->Assign(Value);
}

void TELMButtonControl::SetFont3D(TELM3DCaption* Value) {
    if (Value) FFont3D->Assign(Value);
}

void TELMButtonControl::SetDownGlyph(bool Value) {
    if (FDownGlyph == Value) return;
    FDownGlyph = Value;
    InvalidateControl();
}

void TELMButtonControl::SetAutoSize(bool Value) {
    if (FAutoSize == Value) return;
    FAutoSize = Value;
    // Switching on resizes the control at once. Switching off keeps the current size, because
    // MeasureAutoSize then returns without doing anything.
    MeasureAutoSize();
}

void TELMButtonControl::SetUseBitmap(bool Value) {
    if (FUseBitmap == Value) return;
    FUseBitmap = Value;
    InvalidateControl();
}

void TELMButtonControl::SetGlyphFlat(bool Value) {
    if (FGlyphFlat == Value) return;
    FGlyphFlat = Value;
    // The glyph is rebuilt before InvalidateControl, so that both the measuring and the repaint
    // see the new one.
    RebuildGlyph();
    InvalidateControl();
}

void TELMButtonControl::SetGlyphSize(uint8_t Value) {
    if (FGlyphSize == Value) return;
    FGlyphSize = Value;
    RebuildGlyph();
    InvalidateControl();
}

void TELMButtonControl::SetFocusStyle(TELMGlyphTextFocusStyle Value) {
    if (FFocusStyle == Value) return;
    FFocusStyle = Value;
    // The focus look shows on a focused control alone, so there is nothing to redraw otherwise.
    if (Focused()) Repaint();
}

void TELMButtonControl::SetFocusColor(TColor Value) {
    if (FFocusColor == Value) return;
    FFocusColor = Value;
    if (Focused()) Repaint();
}

void TELMButtonControl::SetUseFocusColor(bool Value) {
    if (FUseFocusColor == Value) return;
    FUseFocusColor = Value;
    if (Focused()) Repaint();
}

void TELMButtonControl::SetGlyphTransparentColor(TColor Value) {
    if (FGlyphTransparentColor == Value) return;
    FGlyphTransparentColor = Value;
    InvalidateControl();
}

void TELMButtonControl::SetGlyphTransparent(bool Value) {
    if (FGlyphTransparent == Value) return;
    FGlyphTransparent = Value;
    Invalidate();
}

// ---- Glyph bitmap ------------------------------------------------------------------------

void TELMButtonControl::RebuildGlyph() {
    FGlyphBitmap = std::make_unique<TBitmap>();
    // BuildGlyph is empty in this class, so the bitmap stays blank unless a derived class fills
    // it.
    BuildGlyph();
}

void TELMButtonControl::FreeGlyphBitmap() {
    // After this GetGlyphBitmap returns null until a glyph is built again, so callers must not
    // keep the pointer across a paint.
    if (FFreeGlyphAfterPaint) FGlyphBitmap.reset();
}

// ---- Painting ----------------------------------------------------------------------------

void TELMButtonControl::InvalidateControl() {
    if (IsLoading()) return;
    // Measuring comes first because it may change the bounds that the repaint has to fill.
    MeasureAutoSize();
    if (HandleAllocated() && GetRepaintEnabled()) Repaint();
}

// Finds the needed size by a drawing pass that only measures. The layout is moved to the top left
// for that pass, so the right and bottom edges of the resulting rectangles give the size. With
// text at (20,2)-(80,15) and a glyph at (0,1)-(13,14), the union ends at (80,15) and the control
// becomes 81 by 16.
void TELMButtonControl::MeasureAutoSize() {
    if (!FAutoSize || IsLoading()) return;
    const TELMAlignment saved = FLayout->GetAlignment();
    // With the handler attached, changing the alignment could come back through LayoutChanged and
    // InvalidateControl into this method and recurse.
    FLayout->SetOnChange(nullptr);
    FLayout->SetAlignment(agTopLeft);
    TBitmap scratch(1, 1);
    DrawGlyphAndCaption(scratch.GetCanvas(), false);
    // The saved alignment is put back while the handler is still off, so the restore is silent as
    // well.
    FLayout->SetAlignment(saved);
    FLayout->SetOnChange([this](TObject* Sender) { LayoutChanged(Sender); });
    TRect block = FTextRect;
    // An empty rectangle is left out of the union, so a control with a glyph alone or a caption
    // alone is sized to that part.
    if (IsRectEmpty(block))
        block = FGlyphRect;
    else if (!IsRectEmpty(FGlyphRect))
        UnionRect(block, FTextRect, FGlyphRect);
    SetBounds(FLeft, FTop, block.Right + 1, block.Bottom + 1);
}

void TELMButtonControl::Paint() {
    // WM_SIZE and DoExit call this method directly rather than through a paint message, so the
    // handle is checked here.
    if (!HandleAllocated()) return;
    TCanvas* canvas = GetCanvas();
    if (!FUseBitmap) {
        DrawBackground();
        DrawGlyphAndCaption(canvas, true);
        return;
    }
    // The buffer is at least one pixel each way, even when the control's width or height is zero.
    TBitmap buffer(std::max(FWidth, 1), std::max(FHeight, 1));
    DrawBackgroundRect(buffer.GetCanvas(), GetClientRect());
    // A new bitmap's canvas starts with a default font. Without this copy the buffered caption
    // would differ from the one drawn directly.
    buffer.GetCanvas()->GetFont()->Assign(*GetFont());
    DrawGlyphAndCaption(buffer.GetCanvas(), true);
    // Background, glyph and caption reach the screen in one copy, so no half-drawn state shows.
    canvas->Draw(0, 0, &buffer);
}

void TELMButtonControl::DrawBackgroundRect(TCanvas* Canvas, const TRect& R) {
    if (HasTransparentBackground()) {
        // Takes the part of the back bitmap that lies behind R. ELMBackMapPoint turns R's top left
        // corner into bitmap coordinates in q, and the source has R's size, so nothing is
        // stretched. If there is no bitmap, the solid fill below is used instead.
        if (TBitmap* bitmap = GetBackBitmap()) {
            TPoint q;
            ELMBackMapPoint(this, TPoint{R.Left, R.Top}, q);
            Canvas->CopyRect(R, bitmap->GetCanvas(), Bounds(q.X, q.Y, R.Width(), R.Height()));
            return;
        }
    }
    Canvas->FillSolid(R, GetColor());
}

void TELMButtonControl::DrawFocus(TCanvas* Canvas, const TRect& R) {
    if (IsRectEmpty(R)) return;
    if (FUseFocusColor) {
        // A clear brush makes Rectangle draw just the outline; a solid one would cover the text
        // inside.
        Canvas->GetBrush()->SetStyle(bsClear);
        Canvas->GetPen()->SetColor(FFocusColor);
        // GDI draws dotted pens only at width 1, so the width is set along with the style.
        Canvas->GetPen()->SetWidth(1);
        Canvas->GetPen()->SetStyle(psDot);
        Canvas->Rectangle(R);
        Canvas->GetPen()->SetStyle(psSolid);
        Canvas->GetBrush()->SetStyle(bsSolid);
    } else {
        Canvas->GetBrush()->SetStyle(bsSolid);
        ::DrawFocusRect(Canvas, R);
    }
}

// ---- Messages ----------------------------------------------------------------------------

void TELMButtonControl::CreateParams(TCreateParams& Params) {
    TELMCustomPanel::CreateParams(Params);
    // Without these bits Windows doesn't invalidate the whole window on a resize. The WM_SIZE case
    // in WndProc paints the control itself instead.
    Params.WindowClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

// The focus, size, font, text and theme messages go to the base class first, so the redraw that
// follows already works with the new state.
void TELMButtonControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (!IsDesigning() && !Focused()) {
                // A press focuses the control first; one that cannot take the focus drops it.
                FClicksDisabled = true;
                // Moving the focus can run other code, and a Click raised in the meantime returns
                // early because of the flag.
                if (HandleAllocated() && CanFocus()) SetFocus();
                FClicksDisabled = false;
                // Returning here keeps the message from the base class, so a refused press never
                // reaches MouseDown or sets FPressed.
                if (!Focused()) return;
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            TELMCustomPanel::WndProc(Message);
            Repaint();
            return;
        case WM_SIZE:
            TELMCustomPanel::WndProc(Message);
            Paint();
            return;
        case CM_ENABLEDCHANGED:
        case CM_FONTCHANGED:
            TELMCustomPanel::WndProc(Message);
            InvalidateControl();
            return;
        case CM_TEXTCHANGED:
            TELMCustomPanel::WndProc(Message);
            TextChanged();
            // A new caption is measured again when the control sizes itself.
            InvalidateControl();
            return;
        case WM_THEMECHANGED:
        case ELM_THEMECHANGED:
            TELMCustomPanel::WndProc(Message);
            // The old bitmap may carry the look of the previous theme, so it is dropped for a
            // later paint to build anew.
            FGlyphBitmap.reset();
            Invalidate();
            return;
        default: break;
    }
    TELMCustomPanel::WndProc(Message);
}

void TELMButtonControl::Click() {
    if (FClicksDisabled) return;
    // A handler set in OnClick takes precedence over the action. The action runs only when no
    // handler is set, and the inherited Click is then skipped.
    if (FActionLink && FActionLink->GetAction() && !GetOnClick()) {
        FActionLink->Execute();
        return;
    }
    TELMCustomPanel::Click();
}

void TELMButtonControl::Loaded() {
    // The inherited call ends the loading state. Before that, MeasureAutoSize below would return
    // at once.
    TELMCustomPanel::Loaded();
    // The unbuffered branch of Paint draws with the font of this canvas, so it gets the loaded
    // font here.
    GetCanvas()->GetFont()->Assign(*GetFont());
    MeasureAutoSize();
}

void TELMButtonControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TELMCustomPanel::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    FPressed = true;
    // Redraws the glyph alone, since pressing changes nothing else, and does so at once instead of
    // waiting for a paint message.
    if (HandleAllocated()) DrawGlyph(GetCanvas());
}

void TELMButtonControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TELMCustomPanel::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    FPressed = false;
    if (HandleAllocated()) DrawGlyph(GetCanvas());
}

void TELMButtonControl::DoExit() {
    TELMCustomPanel::DoExit();
    if (HandleAllocated()) Paint();
}

void TELMButtonControl::DoMouseEnter() {
    TELMCustomPanel::DoMouseEnter();
    // Hover feedback exists for the flat look. A focused control without themes keeps its glyph as
    // it is, while a focused one with themes is still redrawn.
    if (GetFlat() && HandleAllocated() && !(Focused() && !ControlUsesThemes())) DrawGlyph(GetCanvas());
}

void TELMButtonControl::DoMouseExit() {
    TELMCustomPanel::DoMouseExit();
    if (GetFlat() && HandleAllocated() && !(Focused() && !ControlUsesThemes())) DrawGlyph(GetCanvas());
}

// ---- Actions -----------------------------------------------------------------------------

void TELMButtonControl::SetAction(TBasicAction* Action) {
    // Null destroys the link and so detaches the action. A later action gets a new link, while
    // replacing one action by another reuses the existing link.
    if (!Action) {
        FActionLink.reset();
        return;
    }
    if (!FActionLink) FActionLink = std::make_unique<TELMButtonActionLink>(this);
    FActionLink->SetAction(Action);
}

// A client of another class leaves FClient null, and the setters below then do nothing.
TELMButtonActionLink::TELMButtonActionLink(TObject* Client)
    : TActionLink(Client), FClient(dynamic_cast<TELMButtonControl*>(Client)) {}

bool TELMButtonActionLink::IsCheckedLinked() const {
    auto* action = dynamic_cast<TCustomAction*>(GetAction());
    return action && FClient && FClient->GetChecked() == action->GetChecked();
}

void TELMButtonActionLink::SetChecked(bool Value) {
    if (!FClient || !GetAction()) return;
    // Following the action is no click of the user's.
    FClient->FClicksDisabled = true;
    // An override of SetChecked may end in Click. With the flag set Click returns at once, so
    // neither OnClick nor the action itself runs again.
    FClient->SetChecked(Value);
    FClient->FClicksDisabled = false;
}

void TELMButtonActionLink::SetCaption(const AnsiString& Value) {
    if (FClient) FClient->SetCaption(Value);
}

void TELMButtonActionLink::SetEnabled(bool Value) {
    if (FClient) FClient->SetEnabled(Value);
}

void TELMButtonActionLink::SetHint(const AnsiString& Value) {
    if (FClient) FClient->SetHint(Value);
}

void TELMButtonActionLink::SetVisible(bool Value) {
    if (FClient) FClient->SetVisible(Value);
}
