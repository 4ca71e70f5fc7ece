/*
 * Finds the background behind a control and tells controls when it changes. The lookups go up
 * through the parent: a form is represented by a non-visual component it owns, while another
 * parent must implement the interface itself. Implementers can route their interface methods to
 * these helpers, which call the parent's methods in turn, so a query climbs level by level until
 * it reaches a form or a parent without a background. Updates travel the other way, from a control
 * to its children.
 */
#include "ui/controls/intfELMBackGround.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"

namespace {

// The control's parent when it is a form, else null.
TCustomForm* ParentForm(TControl* Control) { return dynamic_cast<TCustomForm*>(Control->GetParent()); }

}  // namespace

bool ELMFindFormBackground(TCustomForm* Form, IELMBackground*& Intf) {
    Intf = nullptr;
    if (!Form) return false;
    for (int i = 0; i < Form->GetComponentCount(); ++i) {
        TComponent* c = Form->GetComponent(i);
        // A control on the form may provide a background for its own children, but must not be
        // taken for the form's provider.
        if (dynamic_cast<TControl*>(c)) continue;
        if (SupportsInterfaceEx(c, Intf)) return true;
    }
    return false;
}

TBitmap* ELMGetParentBackBitmap(TControl* Control) {
    if (!Control || !Control->GetParent()) return nullptr;
    IELMBackground* bg = nullptr;
    if (TCustomForm* form = ParentForm(Control)) {
        return ELMFindFormBackground(form, bg) ? bg->GetBackBitmap() : nullptr;
    }
    return SupportsInterfaceEx(Control->GetParent(), bg) ? bg->GetBackBitmap() : nullptr;
}

// Below a form the form's provider decides. Deeper down, the control must be transparent and its
// parent must pass the same kind of check, so one opaque level ends the chain.
bool ELMBackBitmapCheck(TControl* Control) {
    IELMBackground* self = nullptr;
    if (!SupportsInterfaceEx(Control, self) || !Control->GetParent()) return false;
    IELMBackground* bg = nullptr;
    if (TCustomForm* form = ParentForm(Control)) return ELMFindFormBackground(form, bg) && bg->BackBitmapCheck();
    return self->IsBackTransparent() && SupportsInterfaceEx(Control->GetParent(), bg) && bg->BackBitmapCheck();
}

// For a control at (10, 20) on a panel at (5, 5) that maps through this function too, on a form
// with a provider, the point (1, 2) becomes (16, 27). Without a provider Q is P unchanged.
void ELMBackMapPoint(TControl* Control, TPoint P, TPoint& Q) {
    Q = P;
    if (!Control || !Control->GetParent()) return;
    IELMBackground* bg = nullptr;
    if (TCustomForm* form = ParentForm(Control)) {
        if (ELMFindFormBackground(form, bg)) Q = TPoint{P.X + Control->GetLeft(), P.Y + Control->GetTop()};
    } else if (SupportsInterfaceEx(Control->GetParent(), bg)) {
        TPoint t;
        bg->BackMapPoint(TPoint{Control->GetLeft(), Control->GetTop()}, t);
        Q = TPoint{P.X + t.X, P.Y + t.Y};
    }
}

int32_t ELMBackBitmapFlag(TControl* Control) {
    if (!ELMBackBitmapCheck(Control)) return 0;
    TBitmap* bitmap = ELMGetParentBackBitmap(Control);
    // One is added so that a pixel format with the value 0 still differs from the answer for no
    // background.
    return bitmap ? static_cast<int32_t>(bitmap->GetPixelFormat()) + 1 : 0;
}

void ELMBackUpdateChildren(TControl* Control, TControl* Except) {
    IELMBackground* self = nullptr;
    if (!SupportsInterfaceEx(Control, self)) return;
    for (int i = 0; i < self->GetBackChildCount(); ++i) {
        TControl* child = self->GetBackChild(i);
        IELMBackground* bg = nullptr;
        // A child without the interface is skipped, and its own children are not reached through
        // it.
        if (child != Except && SupportsInterfaceEx(child, bg)) bg->BackUpdate();
    }
}

void ELMBackUpdate(TControl* Control) { ELMBackUpdateChildren(Control, nullptr); }

void ELMNotifyOwnerComponents(TComponent* Owner, int32_t Value) {
    if (!Owner) return;
    for (int i = 0; i < Owner->GetComponentCount(); ++i) {
        IELMOwnerNotify* n = nullptr;
        if (SupportsInterfaceEx(Owner->GetComponent(i), n)) n->OwnerNotify(Value);
    }
}

// With R from (0, 0) to (100, 50) and Border 4, the inner area runs from (4, 4) to (96, 46): (2,
// 48) gives HTBOTTOMLEFT, (50, 48) HTBOTTOM and (4, 46) 0. Points outside R get a border code too,
// so the caller has to rule them out.
int32_t ELMSizingHitTest(TPoint P, const TRect& R, int32_t Border) {
    TRect i = R;
    InflateRect(i, -Border, -Border);
    const bool left = P.X<i.Left, right = P.X> i.Right;
    if (P.Y > i.Bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (P.Y < i.Top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    return left ? HTLEFT : right ? HTRIGHT : 0;
}
