// TELMWndProcComponent: a non-visual component that sees every message of its owner form's
// window before the form does, by putting its WndProc in place of the form's window procedure.
// The base of the form styler; TELMXPThemeManager answers the theme messages.
//
// Multiple-document forms do not exist here: every owner is hooked through its window
// procedure. The hook survives a re-creation of the window, since the window procedure does.
#pragma once

#include "platform/gui/Controls.h"
#include "ui/foundation/ELMCustomComponent.h"

class TELMWndProcComponent : public TELMCustomComponent {
    KELBOR_CLASS(TELMWndProcComponent, TELMCustomComponent)
public:
    explicit TELMWndProcComponent(TComponent* AOwner);
    ~TELMWndProcComponent() override;

    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool GetDesignHook() const { return FDesignHook; }
    void SetDesignHook(bool value) { FDesignHook = value; }
    bool GetHookMainWindow() const { return FHookMainWindow; }
    void SetHookMainWindow(bool value) { FHookMainWindow = value; }

    TComponent* GetOwnerForm() const { return GetOwner(); }
    // The owner's window handle (created on demand); 0 without a windowed owner.
    HWND GetHookHandle() const;
    bool IsHooked() const { return FHooked; }
    // The owner's window exists and this component is neither loading nor being destroyed.
    bool IsReady() const;

    // The handler given to the application's main-window hook: true when it handled the
    // message. The base handles nothing.
    virtual bool AppHook(TMessage& Message);
    virtual void HookWindow();
    virtual void UnhookWindow();
    virtual void WndProc(TMessage& Message);
    // Unhooks while designing unless the design-time hook is set.
    virtual void CheckDesignHook();
    virtual void EnabledChanged() {}

    // Passes the message to the window procedure the hook replaced.
    void CallPrevWndProc(TMessage& Message);

private:
    TWinControl* OwnerControl() const;

    bool FEnabled = true;
    bool FDesignHook = false;
    bool FHookMainWindow = false;
    int FMainWindowHook = 0;
    bool FHooked = false;
    uint8_t FHookKind = 0;  // 0 form, 1 MDI child, 2 MDI parent
    TWndMethod FSavedWndProc;
    bool FBusy = false;
};

// Refreshes the application object's theme state on the theme messages of its window.
class TELMXPThemeManager : public TELMWndProcComponent {
    KELBOR_CLASS(TELMXPThemeManager, TELMWndProcComponent)
public:
    explicit TELMXPThemeManager(TComponent* AOwner) : TELMWndProcComponent(AOwner) {}
    void WndProc(TMessage& Message) override;
};
