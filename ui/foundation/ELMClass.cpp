/*
 * Provides the process-wide application object of the controls, with its timers, log file name,
 * registry path and pattern bitmap, and the counted start-up and shut-down around it. Timer IDs
 * are a base plus a slot number from a table shared by the whole process; AddTimer, RemoveTimer
 * and the destructor must keep that table in step with the timer pool. The pool and the ini
 * control are owned components and are destroyed with the application object.
 */
#include "ui/foundation/ELMClass.h"

#include <array>

#include "platform/gfx/Gdi.h"
#include "platform/gui/Forms.h"
#include "platform/os/FileUtils.h"
#include "platform/os/RunningCopy.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMIniCtrl.h"
#include "ui/foundation/ELMSysInfo.h"
#include "ui/foundation/ELMWndProcComponent.h"

TELMApplication* ELMApplication = nullptr;

namespace {
// Answers the theme messages; without an owner it hooks no window.
TELMXPThemeManager* ThemeManager = nullptr;
}  // namespace

namespace {

// Timer slots 1..250 of the process; true while used.
std::array<bool, ELMTimerSlots + 1>& TimerSlots() {
    // One element more than there are slots, so a slot number is the index itself; element 0 stays
    // unused.
    static std::array<bool, ELMTimerSlots + 1> slots{};
    return slots;
}

int& InitCount() {
    static int count = 0;
    return count;
}

}  // namespace

AnsiString ELMLoadStr(int Id) {
    // Indexed by Id - ELMTextPaste, so the order must follow the ELMText constants without gaps.
    static const char* const texts[] = {"&Paste",
                                        "&Copy",
                                        "&Cut",
                                        "&Undo",
                                        "Select all",
                                        "&Delete",
                                        "Invalid owner (<>TForm) or second instance on a form",
                                        "Interval not compatible with MinInterval property!",
                                        "was already started...",
                                        "Info ",
                                        "Available Memory:",
                                        "System Resources:",
                                        "or compatible",
                                        "Platform, CPU:",
                                        "free",
                                        "Don't show again"};
    return Id >= ELMTextPaste && Id <= ELMTextDontShowAgain ? AnsiString(texts[Id - ELMTextPaste]) : AnsiString();
}

ELMEOneInstError::ELMEOneInstError(const AnsiString& Name, int Kind)
    : Exception(Name + ":\r" +
                (Kind == 0 ? ELMLoadStr(ELMTextInvalidOwner) : "Already one " + Name + " control in this project!")) {}

// True means the placement is refused: the owner is null or no form, or it holds more than one
// component of the class, descendants included. A single one passes. Without a class only the
// owner is tested.
bool ELMCheckOwnerForm(TComponent* Owner, TClass ComponentClass, bool) {
    if (!dynamic_cast<TCustomForm*>(Owner)) return true;
    if (!ComponentClass) return false;
    int count = 0;
    for (int i = 0; i < Owner->GetComponentCount(); ++i)
        if (Owner->GetComponent(i)->InheritsFrom(ComponentClass)) ++count;
    return count > 1;
}

// While this is constant false, UsesThemes is false whatever FUseThemes holds, and SetUseThemes
// can turn the flag off but not on again.
bool ThemesActive() { return false; }

// ---- TELMApplication -----------------------------------------------------------------------

TELMApplication::TELMApplication(TComponent* AOwner, const AnsiString& ProgramName) : TComponent(AOwner) {
    SetLogFile("");
    FUseThemes = true;
    // Folder and letter case are dropped, so copies started from different folders share one lock
    // name.
    FRunningCopyName = UpperCase(ExtractFileName(ProgramName));
    bool another = false;
    FMutex = CreateRunningCopyLock(FRunningCopyName, another);
    // A lock that could not be created counts as no earlier copy.
    FPrevInstance = FMutex != 0 && another;
    // The first copy answers later copies' requests to come to the front.
    if (FMutex && !another && Application) Application->ListenForFrontRequests(FRunningCopyName);
    FTimerPool = new TELMTimerPool(this, 50);
    FKeyState = true;
    FIniCtrl = new TELMIniCtrl(this);
    FPerformanceFrequency = 1000;
    TBitmap checks;
    if (LoadBitmapResource(checks, OBM_CHECKBOXES)) {
        // The system bitmap is a grid of four columns and three rows: 52 x 39 pixels would give 13
        // x 13 for one box.
        FCheckWidth = checks.GetWidth() / 4;
        FCheckHeight = checks.GetHeight() / 3;
    }
}

TELMApplication::~TELMApplication() {
    Destroying();
    // The slots of the pool's items are free again once the pool is gone.
    for (int slot = 1; slot <= ELMTimerSlots; ++slot)
        if (FTimerPool->FindItem(static_cast<uint16_t>(ELMTimerIDBase + slot))) TimerSlots()[slot] = false;
    // Must follow the loop above, which still asks the pool that is destroyed here.
    DestroyComponents();
    if (FMutex) CloseHandle(FMutex);
}

bool TELMApplication::UsesThemes() const { return FUseThemes && ThemesActive(); }

void TELMApplication::SetUseThemes(bool Value) {
    if (Value == FUseThemes || (Value && !ThemesActive())) return;
    // No theme library is ever loaded here, so nothing is sent to the forms.
    FUseThemes = Value;
}

void TELMApplication::SetLogFile(const AnsiString& Name) {
    // A blank name becomes the program's path with the extension .LOG, and "trace" becomes
    // "trace.LOG".
    AnsiString name = ELMIsEmptyOrBlank(Name) ? ChangeFileExt(GetProgramPath(), ".LOG") : Name;
    if (ExtractFileExt(name).empty()) name += ".LOG";
    if (FLogFilePrefix == ppFixed) {
        FLogFile = name;
        return;
    }
    // With any other prefix only the file name part survives; a folder given in Name is replaced
    // by the prefix folder.
    AnsiString folder;
    ELMGetPrefixPath(FLogFilePrefix, true, folder);
    FLogFile = folder + ExtractFileName(name);
}

// With the title "Editor", the prefix "Tools" and the suffix "Layout" the result is
// Software\Tools\Editor\Layout\. Without a title the full program path takes its place.
AnsiString TELMApplication::GetRegistryPath() const {
    AnsiString title = Application ? Application->GetTitle() : AnsiString();
    if (ELMIsEmptyOrBlank(title)) title = GetProgramPath();
    AnsiString path = "Software\\";
    if (!ELMIsEmptyOrBlank(FRegistryPathPrefix)) path += ELMAddBackslash(FRegistryPathPrefix);
    path += ELMAddBackslash(title);
    if (!ELMIsEmptyOrBlank(FRegistryPathSuffix)) path += ELMAddBackslash(FRegistryPathSuffix);
    return path;
}

TBitmap* TELMApplication::GetPatternBitmap(TColor Color) {
    if (FPatternBitmap && Color == FPatternColor) return FPatternBitmap.get();
    // The white ground is painted once. A new colour overwrites the same pixels each time, those
    // with an odd x + y such as (0,1), so the white ones need no repaint. The bitmap is changed in
    // place and stays owned here, so a pointer from an earlier call shows the new colour too.
    if (!FPatternBitmap) {
        FPatternBitmap = std::make_unique<TBitmap>(8, 8);
        FPatternBitmap->GetCanvas()->FillSolid(Rect(0, 0, 8, 8), clWhite);
    }
    TCanvas* canvas = FPatternBitmap->GetCanvas();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2) canvas->SetPixel(x, y, Color);
    FPatternColor = Color;
    return FPatternBitmap.get();
}

uint16_t TELMApplication::AddTimer(TELMTimerInterval Interval, TNotifyEvent Event) {
    auto& slots = TimerSlots();
    // Takes the lowest free slot: with 1 and 2 in use the ID is ELMTimerIDBase + 3. The result 0
    // means that no timer was made.
    int slot = 1;
    while (slot <= ELMTimerSlots && slots[slot]) ++slot;
    if (slot > ELMTimerSlots) return 0;
    const uint16_t id = static_cast<uint16_t>(ELMTimerIDBase + slot);
    try {
        FTimerPool->Add(id, Interval, std::move(Event));
    } catch (const Exception&) {
        // A refused interval, or no window timer: the item (when it was added) goes again.
        FTimerPool->Remove(id);
        return 0;
    }
    // Marked only after the pool accepted the timer, so a refused one leaves its slot free.
    slots[slot] = true;
    return id;
}

void TELMApplication::RemoveTimer(uint16_t ID) {
    // Also lets the 0 of a failed AddTimer pass without effect.
    if (ID <= ELMTimerIDBase) return;
    FTimerPool->Remove(ID);
    if (ID - ELMTimerIDBase <= ELMTimerSlots) TimerSlots()[ID - ELMTimerIDBase] = false;
}

TELMTimerItem* TELMApplication::GetTimerItem(uint16_t ID) const { return FTimerPool->FindItem(ID); }

void TELMApplication::SetKeyState(bool value) {
    if (value == FKeyState) return;
    // Stored before the event, so the handler already reads the new state.
    FKeyState = value;
    if (FOnKeyStateChange) FOnKeyStateChange(this);
}

// ---- start-up and shut-down ----------------------------------------------------------------

void ELMClassInitialize(const AnsiString& ProgramName) {
    // Only the first call builds the objects; later ones just raise the count that
    // ELMClassFinalize must bring back down.
    if (InitCount()++ > 0) return;
    RegisterClasses({TELMIniCtrl::StaticClass(), TELMTimerPool::StaticClass(), TELMXPThemeManager::StaticClass()});
    ThemeManager = new TELMXPThemeManager(nullptr);
    ELMApplication = new TELMApplication(nullptr, ProgramName);
}

void ELMClassInitialize() { ELMClassInitialize(GetProgramName()); }

void ELMClassFinalize() {
    // The test for 0 keeps a surplus call from making the count negative. After two
    // initialisations the first call only lowers 2 to 1, and the second reaches 0 and deletes.
    if (InitCount() == 0 || --InitCount() > 0) return;
    // Deleted in reverse order of creation; the global pointer is cleared afterwards, so it is
    // still set while the destructor runs.
    delete ELMApplication;
    ELMApplication = nullptr;
    delete ThemeManager;
    ThemeManager = nullptr;
}
