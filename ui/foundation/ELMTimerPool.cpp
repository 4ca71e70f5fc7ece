// The timer pool, its items and TELMTimer.
#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMClass.h"

// Thrown both when the system refuses a timer and when TELMTimer gets no pool ID.
const char* const ELMNoTimersMessage = "Not enough timers available";

namespace {
constexpr uintptr_t kPoolTimerId = 1;
// Pooled TELMTimer intervals are rounded up to a multiple of this, since TELMTimerPool::Add throws
// for an interval that the pool's minimum does not divide.
constexpr TELMTimerInterval kPoolGrain = 50;
}  // namespace

// ---- TELMTimerItem -------------------------------------------------------------------------

void TELMTimerItem::SetEnabled(bool Value) {
    // A repeat count of 0 leaves nothing to fire, so such an item cannot be switched on.
    if (Value && FRepeatCount == 0) return;
    FEnabled = Value;
    // The count restarts even if the item was already enabled, which grants the full number of
    // repeats again.
    FCount = 0;
}

void TELMTimerItem::SetInterval(TELMTimerInterval Value) {
    const TELMTimerInterval min = FPool->GetMinInterval();
    // A value that is not a multiple of the pool's minimum is ignored without an error: with a
    // minimum of 50, 120 changes nothing and 150 is taken. 0 passes and becomes the minimum.
    if (Value == FInterval || (min && Value % min != 0)) return;
    FInterval = Value ? Value : min;
    // The interval in pool ticks, for example 150 / 50 = 3. It is at least 1 because Tick divides
    // by it.
    FTicksPerFire = min ? std::max(1, FInterval / min) : 1;
    FCount = 0;
}

void TELMTimerItem::Fire() {
    // Wraps to 0 instead of overflowing.
    FCount = FCount == INT32_MAX ? 0 : FCount + 1;
    // Switched off before the handler runs, so the last repeat still fires and the handler can
    // enable the item again. A negative repeat count is not reached and the item goes on firing.
    if (FCount == FRepeatCount) FEnabled = false;
    // Copies: a handler may remove this item, which frees it and its event.
    if (FOnTimer) {
        TNotifyEvent event = FOnTimer;
        // The sender is the pool, not the item; the ID and count go out only through the pool's
        // own event.
        event(FPool);
    } else if (FPool->GetOnTimer()) {
        TELMTimerPoolEvent event = FPool->GetOnTimer();
        event(FPool, FID, FCount);
    }
}

// ---- TELMTimerPool -------------------------------------------------------------------------

void TELMTimerPool::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMTimerPool> d(table);
    d.Integer("MinInterval", &TELMTimerPool::GetMinInterval, &TELMTimerPool::SetMinInterval).Default(1000);
    d.Method("OnTimer");
}

TELMTimerPool::TELMTimerPool(TComponent* AOwner, TELMTimerInterval MinInterval)
    : TELMCustomComponent(AOwner), FMinInterval(MinInterval) {}

TELMTimerPool::~TELMTimerPool() {
    // The timer stops before the items are freed and the window goes last, so no tick can reach a
    // freed item.
    if (FWindow) KillTimer(FWindow, kPoolTimerId);
    FActive = false;
    while (!FItems.empty()) FItems.pop_back();
    if (FWindow) DeallocateHWnd(FWindow);
}

void TELMTimerPool::SetMinInterval(TELMTimerInterval value) {
    // Ignored at run time: the items' FTicksPerFire were worked out from the old minimum and are
    // not recomputed here.
    if (IsLoading() || IsDesigning()) FMinInterval = value;
}

int TELMTimerPool::Add(uint16_t ID, TELMTimerInterval Interval, TNotifyEvent Event) {
    if (IndexOf(ID) >= 0) throw EListError(Format("List index out of bounds (%d)", {int32_t(ID)}));
    // Checked here because SetInterval would drop a bad value silently. With a minimum of 50, both
    // 30 and 120 throw.
    if (Interval < FMinInterval || (FMinInterval && Interval % FMinInterval != 0))
        throw Exception(ELMLoadStr(ELMTextIntervalNotCompatible));
    auto item = std::make_unique<TELMTimerItem>(this);
    item->FID = ID;
    item->SetInterval(Interval);
    item->FOnTimer = std::move(Event);
    FItems.push_back(std::move(item));
    // Restarts the system timer and the tick count, so the items already in the pool begin a new
    // period too.
    UpdateTimer(true);
    return static_cast<int>(FItems.size()) - 1;
}

void TELMTimerPool::Remove(uint16_t ID) {
    const int index = IndexOf(ID);
    if (index < 0) return;
    // Tick fires nothing while this is above 0, which covers the time in which the item is taken
    // apart.
    ++FSuspended;
    TELMTimerItem* item = FItems[index].get();
    item->FEnabled = false;
    item->FOnTimer = nullptr;
    FItems.erase(FItems.begin() + index);
    if (FItems.empty()) UpdateTimer(false);
    --FSuspended;
}

int TELMTimerPool::EnabledCount() const {
    return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& i) { return i->FEnabled; }));
}

TELMTimerItem* TELMTimerPool::FindItem(uint16_t ID) const {
    const int index = IndexOf(ID);
    return index < 0 ? nullptr : FItems[index].get();
}

int TELMTimerPool::IndexOf(uint16_t ID) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->FID == ID) return static_cast<int>(i);
    return -1;
}

void TELMTimerPool::UpdateTimer(bool Activate) {
    if (IsDesigning()) return;
    if (Activate && !FWindow) FWindow = AllocateHWnd([this](TMessage& m) { WndProc(m); });
    FActive = false;
    // Any running timer is stopped first; it starts again only if asked to and at least one item
    // is enabled. The window is kept for the next start.
    if (FWindow) KillTimer(FWindow, kPoolTimerId);
    if (!Activate || EnabledCount() == 0) return;
    if (SetTimer(FWindow, kPoolTimerId, FMinInterval) == 0) throw EOutOfResources(ELMNoTimersMessage);
    // The first tick counts as 1, so an item with 3 ticks per fire waits for its full interval.
    FTickCounter = 1;
    FActive = true;
}

void TELMTimerPool::WndProc(TMessage& Message) {
    if (Message.Msg == WM_TIMER) {
        Tick();
        return;
    }
    Message.Result = DefWindowProc(FWindow, Message.Msg, Message.WParam, Message.LParam);
}

void TELMTimerPool::Tick() {
    // A handler that processes messages can let another WM_TIMER in; that nested tick is dropped
    // and not counted.
    if (FInTick) return;
    FInTick = true;
    struct TReset {
        bool& flag;
        // Clears the flag on an exception as well; otherwise one throwing handler would silence
        // the pool for good.
        ~TReset() { flag = false; }
    } reset{FInTick};
    if (FSuspended == 0) {
        // By ID: a handler may add or remove items while the walk goes on.
        std::vector<uint16_t> due;
        // At tick 6, items with 2 or 3 ticks per fire are due and one with 4 is not.
        for (const auto& item : FItems)
            if (item->FEnabled && FTickCounter % item->FTicksPerFire == 0) due.push_back(item->FID);
        for (uint16_t id : due)
            if (TELMTimerItem* item = FindItem(id); item && item->FEnabled) item->Fire();
    }
    // Counted while suspended too, so the items keep their rhythm.
    FTickCounter = FTickCounter == INT32_MAX ? 0 : FTickCounter + 1;
}

// ---- TELMTimer -----------------------------------------------------------------------------

TELMTimer::TELMTimer(TELMTimerInterval Interval, bool UsePool, bool Enabled, TNotifyEvent OnTimer)
    : FUsePool(UsePool), FEnabled(Enabled), FInterval(Interval), FOnTimer(std::move(OnTimer)) {
    if (!FUsePool) {
        FTimer = std::make_unique<TTimer>(nullptr);
        FTimer->SetEnabled(FEnabled);
        FTimer->SetInterval(FInterval);
        // Both kinds of timer go through DoTimer, so the handler sees this object as its sender.
        FTimer->SetOnTimer([this](TObject* s) { DoTimer(s); });
        return;
    }
    // Rounds up: 120 gives (120 / 50 + 1) * 50 = 150, while 150 stays as it is.
    if (FInterval % kPoolGrain != 0)
        FInterval = static_cast<TELMTimerInterval>((FInterval / kPoolGrain + 1) * kPoolGrain);
    // ID 0 stands for no timer, which is also the result without an application object.
    FPoolID = ELMApplication ? ELMApplication->AddTimer(FInterval, [this](TObject* s) { DoTimer(s); }) : 0;
    if (FPoolID == 0) throw EOutOfResources(ELMNoTimersMessage);
    ELMApplication->GetTimerItem(FPoolID)->SetEnabled(FEnabled);
}

TELMTimer::~TELMTimer() { Release(); }

void TELMTimer::Release() {
    if (FUsePool) {
        if (FPoolID && ELMApplication) {
            if (TELMTimerItem* item = ELMApplication->GetTimerItem(FPoolID)) {
                // The item's handler holds a pointer to this object, so it is silenced before the
                // removal.
                item->SetEnabled(false);
                item->SetOnTimer(nullptr);
            }
            ELMApplication->RemoveTimer(FPoolID);
        }
        FPoolID = 0;
    } else if (FTimer) {
        FTimer->SetEnabled(false);
        FTimer.reset();
    }
}

void TELMTimer::SetEnabled(bool Value) {
    FEnabled = Value;
    if (FTimer)
        FTimer->SetEnabled(Value);
    else if (ELMApplication)
        if (TELMTimerItem* item = ELMApplication->GetTimerItem(FPoolID)) item->SetEnabled(Value);
}

void TELMTimer::SetInterval(TELMTimerInterval Value) {
    FInterval = Value;
    if (FTimer)
        FTimer->SetInterval(Value);
    else if (ELMApplication)
        if (TELMTimerItem* item = ELMApplication->GetTimerItem(FPoolID)) item->SetInterval(Value);
}

void TELMTimer::DoTimer(TObject*) {
    if (FOnTimer) {
        // A copy, since the handler may replace FOnTimer or free this timer while it runs.
        TNotifyEvent event = FOnTimer;
        event(this);
    }
}
