// The library's process-wide services: the application object TELMApplication (running-copy
// lock, timer pool, key-state flag, settings store, pattern bitmap, log-file name), the timer
// pool that serves many logical timers from one window timer, the TELMTimer that controls use,
// the one-instance owner check and its exception, and the library's texts.
//
// Start-up and shut-down: ELMClassInitialize creates the application object (after the window
// system's InitApplication, so that a first copy can listen for front requests) and
// ELMClassFinalize frees it; nested calls are counted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Colors.h"
#include "platform/gui/Messages.h"
#include "platform/os/Handles.h"
#include "platform/rtl/Exceptions.h"
#include "ui/foundation/ELMCustomComponent.h"
#include "ui/foundation/ELMProcs.h"

class TBitmap;
class TELMIniCtrl;
class TELMTimerPool;
class TTimer;

KELBOR_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory);

// The library's texts by resource id (65520 to 65535); empty for other ids.
constexpr int ELMTextPaste = 65520, ELMTextCopy = 65521, ELMTextCut = 65522, ELMTextUndo = 65523,
              ELMTextSelectAll = 65524, ELMTextDelete = 65525, ELMTextInvalidOwner = 65526,
              ELMTextIntervalNotCompatible = 65527, ELMTextAlreadyStarted = 65528, ELMTextInfo = 65529,
              ELMTextAvailableMemory = 65530, ELMTextSystemResources = 65531, ELMTextOrCompatible = 65532,
              ELMTextPlatformCPU = 65533, ELMTextFree = 65534, ELMTextDontShowAgain = 65535;
AnsiString ELMLoadStr(int Id);

// The no-timers message of the window system's timers.
extern const char* const ELMNoTimersMessage;

// Raised by single-use components: kind 0 an invalid owner or a second instance on a form,
// kind 1 a second instance in the program.
class ELMEOneInstError : public Exception {
public:
    ELMEOneInstError(const AnsiString& Name, int Kind);
    const char* ClassName() const override { return "ELMEOneInstError"; }
};

// True (an error) when Owner is not a form, or when more than one of its components is of
// ComponentClass; false when ComponentClass is null. No data modules exist here, so
// AllowDataModule changes nothing.
bool ELMCheckOwnerForm(TComponent* Owner, TClass ComponentClass, bool AllowDataModule);

using TELMTimerInterval = uint16_t;
using TELMTimerPoolEvent = std::function<void(TObject* Sender, uint16_t ID, int32_t Count)>;

// One logical timer of a pool; owned by the pool.
class TELMTimerItem : public TObject {
    KELBOR_CLASS(TELMTimerItem, TObject)
public:
    explicit TELMTimerItem(TELMTimerPool* Pool) : FPool(Pool) {}

    // Enabling an item whose repeat limit is 0 is refused; otherwise the fire count restarts.
    void SetEnabled(bool Value);
    bool GetEnabled() const { return FEnabled; }
    // 0 means MinInterval; a value that is not a multiple of MinInterval is ignored.
    void SetInterval(TELMTimerInterval Value);
    TELMTimerInterval GetInterval() const { return FInterval; }
    uint16_t GetID() const { return FID; }
    // -1 for no limit; the item disables itself after that many fires.
    int32_t GetRepeatCount() const { return FRepeatCount; }
    void SetRepeatCount(int32_t value) { FRepeatCount = value; }
    int32_t GetCount() const { return FCount; }
    int32_t GetTicksPerFire() const { return FTicksPerFire; }
    void SetOnTimer(TNotifyEvent value) { FOnTimer = std::move(value); }

private:
    friend class TELMTimerPool;
    void Fire();

    int32_t FRepeatCount = -1;
    int32_t FCount = 0;
    bool FEnabled = true;
    uint16_t FID = 0;
    TELMTimerInterval FInterval = 1000;
    int32_t FTicksPerFire = 1;
    TELMTimerPool* FPool;
    TNotifyEvent FOnTimer;
};

class TELMTimerPool : public TELMCustomComponent {
    KELBOR_CLASS(TELMTimerPool, TELMCustomComponent)
public:
    explicit TELMTimerPool(TComponent* AOwner) : TELMTimerPool(AOwner, 1000) {}
    TELMTimerPool(TComponent* AOwner, TELMTimerInterval MinInterval);
    ~TELMTimerPool() override;
    static void DeclareProperties(TPropTableBuilder& table);

    // Adds an enabled item and starts the window timer; answers its list index. Raises
    // EListError for an ID in use and Exception "Interval not compatible with MinInterval
    // property!" for an interval below MinInterval or not a multiple of it.
    int Add(uint16_t ID, TELMTimerInterval Interval, TNotifyEvent Event);
    // Frees the item; the window timer stops with the last one.
    void Remove(uint16_t ID);
    int EnabledCount() const;
    TELMTimerItem* FindItem(uint16_t ID) const;
    int IndexOf(uint16_t ID) const;
    int GetCount() const { return static_cast<int>(FItems.size()); }

    TELMTimerInterval GetMinInterval() const { return FMinInterval; }
    // Taken only while loading or designing.
    void SetMinInterval(TELMTimerInterval value);
    bool GetActive() const { return FActive; }
    HWND GetWindowHandle() const { return FWindow; }
    void SetOnTimer(TELMTimerPoolEvent value) { FOnTimer = std::move(value); }
    const TELMTimerPoolEvent& GetOnTimer() const { return FOnTimer; }

private:
    friend class TELMTimerItem;
    void UpdateTimer(bool Activate);
    void WndProc(TMessage& Message);
    void Tick();

    bool FActive = false;
    bool FInTick = false;
    HWND FWindow = 0;
    int32_t FTickCounter = 0;
    TELMTimerInterval FMinInterval;
    std::vector<std::unique_ptr<TELMTimerItem>> FItems;
    int32_t FSuspended = 0;
    TELMTimerPoolEvent FOnTimer;
};

// A timer for controls: pooled (interval rounded up to a multiple of 50) or a window-system
// timer of its own. Each tick fires OnTimer(this).
class TELMTimer : public TObject {
    KELBOR_CLASS(TELMTimer, TObject)
public:
    // A pooled timer without a free slot or with an interval the pool refuses raises
    // EOutOfResources.
    TELMTimer(TELMTimerInterval Interval, bool UsePool, bool Enabled, TNotifyEvent OnTimer);
    ~TELMTimer() override;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    TELMTimerInterval GetInterval() const { return FInterval; }
    void SetInterval(TELMTimerInterval Value);
    uint16_t GetPoolID() const { return FPoolID; }
    void SetOnTimer(TNotifyEvent value) { FOnTimer = std::move(value); }

private:
    void DoTimer(TObject*);
    void Release();

    std::unique_ptr<TTimer> FTimer;
    uint16_t FPoolID = 0;
    bool FUsePool;
    bool FEnabled;
    TELMTimerInterval FInterval;
    TNotifyEvent FOnTimer;
};

// Pool timer IDs are 0xFD00 + a slot number from 1 to 250.
constexpr uint16_t ELMTimerIDBase = 0xFD00;
constexpr int ELMTimerSlots = 250;

class TELMApplication : public TComponent {
    KELBOR_CLASS(TELMApplication, TComponent)
public:
    // ProgramName names the running-copy lock (the program's file name; compared upper-cased).
    TELMApplication(TComponent* AOwner, const AnsiString& ProgramName);
    ~TELMApplication() override;

    // Themes are never active here: switching them on is refused.
    bool UsesThemes() const;
    void SetUseThemes(bool Value);
    bool GetKeepThemeProperties() const { return FKeepThemeProperties; }
    void SetKeepThemeProperties(bool value) { FKeepThemeProperties = value; }

    // Empty or blank: the program's path with ".LOG"; a name without extension gets ".LOG".
    // Unless the prefix is ppFixed the file lies in the prefix folder.
    void SetLogFile(const AnsiString& Name);
    const AnsiString& GetLogFile() const { return FLogFile; }
    TELMPathPrefix GetLogFilePrefix() const { return FLogFilePrefix; }
    void SetLogFilePrefix(TELMPathPrefix value) { FLogFilePrefix = value; }

    // "Software\" + prefix + title + suffix, each added part ending in one "\"; the title is the
    // window system's application title, or the program path when that is blank.
    AnsiString GetRegistryPath() const;
    const AnsiString& GetRegistryPathPrefix() const { return FRegistryPathPrefix; }
    void SetRegistryPathPrefix(const AnsiString& value) { FRegistryPathPrefix = value; }
    const AnsiString& GetRegistryPathSuffix() const { return FRegistryPathSuffix; }
    void SetRegistryPathSuffix(const AnsiString& value) { FRegistryPathSuffix = value; }

    // An 8 x 8 white bitmap whose pixels with x + y odd are Color; cached for the last colour.
    TBitmap* GetPatternBitmap(TColor Color);

    // Takes the lowest free slot and adds a pool item; answers its ID, or 0 when no slot is
    // free or the pool refuses the interval.
    uint16_t AddTimer(TELMTimerInterval Interval, TNotifyEvent Event);
    void RemoveTimer(uint16_t ID);
    TELMTimerItem* GetTimerItem(uint16_t ID) const;

    bool GetPrevInstance() const { return FPrevInstance; }
    // The upper-cased program file name that names the running-copy lock.
    const AnsiString& GetRunningCopyName() const { return FRunningCopyName; }
    bool GetKeyState() const { return FKeyState; }
    void SetKeyState(bool value);
    void SetOnKeyStateChange(TNotifyEvent value) { FOnKeyStateChange = std::move(value); }
    uint8_t GetOptions() const { return FOptions; }
    void SetOptions(uint8_t value) { FOptions = value; }
    uint8_t GetEffectSpeed() const { return FEffectSpeed; }
    void SetEffectSpeed(uint8_t value) { FEffectSpeed = value; }
    int64_t GetPerformanceFrequency() const { return FPerformanceFrequency; }
    int32_t GetCheckWidth() const { return FCheckWidth; }
    int32_t GetCheckHeight() const { return FCheckHeight; }
    TELMTimerPool* GetTimerPool() const { return FTimerPool; }
    TELMIniCtrl* GetIniCtrl() const { return FIniCtrl; }
    // The message box component the library's message routine shows, or null; not owned (the
    // component registers and unregisters itself).
    TComponent* GetMessageBox() const { return FMessageBox; }
    void SetMessageBox(TComponent* value) { FMessageBox = value; }

private:
    AnsiString FRegistryPathPrefix, FRegistryPathSuffix;
    TELMIniCtrl* FIniCtrl = nullptr;  // owned as a component
    uint8_t FOptions = 0x36;
    uint8_t FEffectSpeed = 3;
    bool FKeyState = false;
    TNotifyEvent FOnKeyStateChange;
    std::unique_ptr<TBitmap> FPatternBitmap;
    TColor FPatternColor = 0x1FFFFFFF;
    TELMTimerPool* FTimerPool = nullptr;  // owned as a component
    TELMPathPrefix FLogFilePrefix = ppProgram;
    AnsiString FLogFile;
    int64_t FPerformanceFrequency = 0;
    AnsiString FRunningCopyName;
    THandle FMutex = 0;
    bool FPrevInstance = false;
    int32_t FCheckHeight = 0, FCheckWidth = 0;
    bool FKeepThemeProperties = false;
    bool FUseThemes = false;
    TComponent* FMessageBox = nullptr;
};

// The application object between ELMClassInitialize and ELMClassFinalize, else null.
extern TELMApplication* ELMApplication;
void ELMClassInitialize(const AnsiString& ProgramName);
void ELMClassInitialize();
void ELMClassFinalize();
// Whether the system's themes are active: never here.
bool ThemesActive();
