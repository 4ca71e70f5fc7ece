/*
 * Paints the client background of the owner form by answering its WM_ERASEBKGND through the
 * window-procedure hook and handing the message's device context to the OnPaint handler. The
 * setters and the image list's change link all end in ImageChanged, which drops the held bitmap,
 * invalidates the form and tells the form's children to refresh. Each handler needs the owner to
 * be a form; with another owner, messages just pass through.
 */
#include "ui/controls/ELMCustomFormFill.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "ui/foundation/ELMBaseController.h"
#include "ui/foundation/ELMImageList.h"

namespace {

constexpr UINT WM_PALETTECHANGED_ = 785;

}  // namespace

TELMCustomFormFill::TELMCustomFormFill(TComponent* AOwner)
    : TELMWndProcComponent(AOwner), FChangeLink(std::make_unique<TELMChangeLink>()) {
    // The handler captures this, so the destructor clears it and takes the link out of the list
    // before the members go.
    FChangeLink->SetOnChange([this](TObject*) { ImageChanged(); });
}

TELMCustomFormFill::~TELMCustomFormFill() {
    FChangeLink->SetOnChange(nullptr);
    if (FImageList) FImageList->UnRegisterChangeLink(FChangeLink.get());
}

TCustomForm* TELMCustomFormFill::OwnerForm() const { return dynamic_cast<TCustomForm*>(GetOwner()); }

void TELMCustomFormFill::ImageChanged() {
    FBackground.reset();
    // While loading, the bitmap is still dropped, but neither the form nor its children are told.
    if (IsLoading() || IsDestroying()) return;
    TCustomForm* form = OwnerForm();
    if (form && form->HandleAllocated()) form->Invalidate();
    BackUpdate();
}

void TELMCustomFormFill::SetDefaultFill(bool Value) {
    if (FDefaultFill == Value) return;
    FDefaultFill = Value;
    ImageChanged();
}

void TELMCustomFormFill::SetPaintMode(TELMPaintMode Value) {
    if (FPaintMode == Value) return;
    FPaintMode = Value;
    ImageChanged();
}

void TELMCustomFormFill::SetImageList(TELMCustomImageList* Value) {
    if (FImageList == Value) return;
    if (FImageList) {
        // The old list must let go of the link and the free notification before the pointer
        // changes, or it would keep calling here after being replaced.
        FImageList->UnRegisterChangeLink(FChangeLink.get());
        FImageList->RemoveFreeNotification(this);
    }
    FImageList = Value;
    if (FImageList) {
        FImageList->RegisterChangeLink(FChangeLink.get());
        FImageList->FreeNotification(this);
    }
    ImageChanged();
}

void TELMCustomFormFill::SetIndex(int Index, int32_t Value) {
    // Any Index other than 0 addresses ListIndex.
    if (Value < 0 || GetIndex(Index) == Value) return;
    (Index == 0 ? FImageIndex : FListIndex) = Value;
    ImageChanged();
}

// Clears the pointer directly instead of calling SetImageList, which would call back into the list
// being removed.
void TELMCustomFormFill::Notification(TComponent* AComponent, TOperation Operation) {
    TELMWndProcComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && AComponent == FImageList) {
        FImageList = nullptr;
        ImageChanged();
    }
}

bool TELMCustomFormFill::Erase(HDC DC) {
    TCustomForm* form = OwnerForm();
    // False leaves the erasing to the form's inherited handling.
    if (FPaintMode != pcOwnerDraw || !FOnPaint || !form || IsDesigning() || IsLoading()) return false;
    TCanvas canvas;
    AttachCanvas(canvas, DC);
    const TRect r{0, 0, form->GetClientWidth(), form->GetClientHeight()};
    // The solid fill goes first so that the handler draws on top of it.
    if (FDefaultFill) canvas.FillSolid(r, form->GetColor());
    FOnPaint(this, &canvas, r);
    return true;
}

void TELMCustomFormFill::WndProc(TMessage& Message) {
    TCustomForm* form = OwnerForm();
    if (!GetEnabled() || !IsHooked() || !form) {
        TELMWndProcComponent::WndProc(Message);
        return;
    }
    HWND wnd = form->GetHandle();
    switch (Message.Msg) {
        case WM_SIZE:
            // The form handles its new size first, so the repaint below sees the final client
            // area.
            TELMWndProcComponent::WndProc(Message);
            FSizeChanged = true;
            FBackground.reset();
            // With FEraseOnSize 0 the repaint skips erasing; with 1 it raises WM_ERASEBKGND, which
            // leads to Erase.
            InvalidateRect(wnd, nullptr, FEraseOnSize >= 1);
            UpdateWindow(wnd);
            return;
        case WM_ERASEBKGND:
            if (Erase(reinterpret_cast<HDC>(Message.WParam))) {
                // A nonzero result tells Windows the background is already erased.
                Message.Result = 1;
                return;
            }
            break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            TELMWndProcComponent::WndProc(Message);
            InvalidateRect(wnd, nullptr, false);
            UpdateWindow(wnd);
            return;
        case WM_PALETTECHANGED_:
            TELMWndProcComponent::WndProc(Message);
            FBackground.reset();
            UpdateWindow(wnd);
            return;
        default: break;
    }
    TELMWndProcComponent::WndProc(Message);
}

bool TELMCustomFormFill::BackDrawArea(TCanvas* Canvas, const TRect& DestRect, TPoint Offset, uint32_t) {
    if (!FBackground || !Canvas) return false;
    // Offset leads from the caller's coordinates to the bitmap's: left 10 with Offset.X 30 copies
    // from x 40.
    TRect from = DestRect;
    OffsetRect(from, Offset.X, Offset.Y);
    Canvas->CopyRect(DestRect, FBackground->GetCanvas(), from);
    return true;
}

int32_t TELMCustomFormFill::BackBitmapFlag() {
    // Adding 1 keeps 0 free to mean no bitmap, even for a pixel format whose value is 0.
    return FBackground ? static_cast<int32_t>(FBackground->GetPixelFormat()) + 1 : 0;
}

void TELMCustomFormFill::BackUpdate() {
    for (int i = 0; i < GetBackChildCount(); ++i) {
        IELMBackground* bg = nullptr;
        if (SupportsInterfaceEx(GetBackChild(i), bg)) bg->BackUpdate();
    }
}

TControl* TELMCustomFormFill::GetBackChild(int Index) {
    TCustomForm* form = OwnerForm();
    return form ? form->GetControl(Index) : nullptr;
}

int TELMCustomFormFill::GetBackChildCount() {
    TCustomForm* form = OwnerForm();
    return form ? form->GetControlCount() : 0;
}
