/*
 * Puts a component's WndProc in place of its owner's window procedure and restores the saved one
 * on unhooking. Loaded and SetEnabled hook; disabling, removal and destruction unhook. FHooked
 * makes repeated calls harmless, and FSavedWndProc is set only while hooked, so code that may
 * unhook during a message must work with a copy of it.
 */
#include "ui/foundation/ELMWndProcComponent.h"

#include "platform/gui/Forms.h"
#include "ui/foundation/ELMClass.h"

TELMWndProcComponent::TELMWndProcComponent(TComponent* AOwner) : TELMCustomComponent(AOwner) {
    if (auto* form = dynamic_cast<TCustomForm*>(AOwner)) {
        // Read once, at construction; WndProc uses the kind to decide whether WM_DESTROY unhooks.
        if (form->GetFormStyle() == fsMDIChild)
            FHookKind = 1;
        else if (form->GetFormStyle() == fsMDIForm)
            FHookKind = 2;
    }
}

TELMWndProcComponent::~TELMWndProcComponent() { UnhookWindow(); }

void TELMWndProcComponent::Loaded() {
    TELMCustomComponent::Loaded();
    // Hooking waits until loading is done, when the stored FEnabled and hook settings are in
    // place.
    if (!IsDesigning() || FDesignHook) HookWindow();
}

void TELMWndProcComponent::Notification(TComponent* AComponent, TOperation Operation) {
    TELMCustomComponent::Notification(AComponent, Operation);
    if (AComponent == this && Operation == opRemove) UnhookWindow();
}

void TELMWndProcComponent::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    // While designing only the flag changes; EnabledChanged is called either way.
    if (!IsDesigning()) {
        if (Value)
            HookWindow();
        else
            UnhookWindow();
    }
    EnabledChanged();
}

TWinControl* TELMWndProcComponent::OwnerControl() const { return dynamic_cast<TWinControl*>(GetOwner()); }

HWND TELMWndProcComponent::GetHookHandle() const {
    TWinControl* owner = OwnerControl();
    return owner ? owner->GetHandle() : 0;
}

bool TELMWndProcComponent::IsReady() const {
    TWinControl* owner = OwnerControl();
    // Asks HandleAllocated rather than GetHandle, which would create the window just by asking.
    return owner && owner->HandleAllocated() && !IsLoading() && !IsDestroying();
}

bool TELMWndProcComponent::AppHook(TMessage&) { return false; }

void TELMWndProcComponent::HookWindow() {
    if (!FEnabled || FHooked) return;
    TWinControl* owner = OwnerControl();
    // GetHookHandle creates the owner's window if there is none yet, so hooking can have that side
    // effect.
    if (!owner || (IsDesigning() && !FDesignHook) || !GetHookHandle()) return;
    FBusy = false;
    if (FHookMainWindow && Application)
        FMainWindowHook = Application->HookMainWindow([this](TMessage& m) { return AppHook(m); });
    // Saved before the swap; afterwards GetWindowProc would return this component's own procedure
    // and messages would go round in circles.
    FSavedWndProc = owner->GetWindowProc();
    owner->SetWindowProc([this](TMessage& m) { WndProc(m); });
    FHooked = true;
}

void TELMWndProcComponent::UnhookWindow() {
    if (!FHooked) return;
    // Messages that reach WndProc during the swap are dropped.
    FBusy = true;
    // An owner on its way out keeps what it has: its window procedure is no longer called.
    TWinControl* owner = OwnerControl();
    if (owner && !owner->IsDestroying()) owner->SetWindowProc(FSavedWndProc);
    FSavedWndProc = nullptr;
    FHooked = false;
    // 0 means that no main-window hook was set.
    if (FMainWindowHook && Application) Application->UnhookMainWindow(FMainWindowHook);
    FMainWindowHook = 0;
    FBusy = false;
}

void TELMWndProcComponent::CallPrevWndProc(TMessage& Message) {
    // A copy: the message may unhook, which drops the saved procedure while it runs.
    if (TWndMethod previous = FSavedWndProc) previous(Message);
}

void TELMWndProcComponent::WndProc(TMessage& Message) {
    if (FBusy) return;
    switch (Message.Msg) {
        case WM_DESTROY:
            // An MDI child gives its hook up with its window; the other kinds stay hooked and pass
            // the message on.
            if (FHookKind == 1) {
                // Unhooking drops the saved procedure: pass the message on with a copy.
                TWndMethod previous = FSavedWndProc;
                UnhookWindow();
                if (previous) previous(Message);
            } else {
                CallPrevWndProc(Message);
            }
            break;
        case CM_RECREATEWND: {
            TWndMethod previous = FSavedWndProc;
            if (previous) previous(Message);
            // Does nothing if the hook is still in place; it hooks again if the previous procedure
            // led to an unhook.
            HookWindow();
            break;
        }
        default: CallPrevWndProc(Message);
    }
}

void TELMWndProcComponent::CheckDesignHook() {
    if (IsDesigning() && !FDesignHook) UnhookWindow();
}

void TELMXPThemeManager::WndProc(TMessage& Message) {
    if (!ELMApplication) return;
    if (Message.Msg == WM_CREATE) {
        ELMApplication->SetUseThemes(ThemesActive());
    } else if (Message.Msg == WM_THEMECHANGED && ELMApplication->UsesThemes()) {
        // Switched off and on only where themes are in use, so a theme change does not turn them
        // on by itself.
        ELMApplication->SetUseThemes(false);
        ELMApplication->SetUseThemes(true);
    }
}
