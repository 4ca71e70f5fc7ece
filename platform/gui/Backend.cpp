// The backend choice and the headless backend.
#include "platform/gui/Backend.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// A function-local static is built on first call, so the slot can be used even while other files'
// static objects are still being initialised.
std::unique_ptr<TGuiBackend>& Slot() {
    static std::unique_ptr<TGuiBackend> backend;
    return backend;
}

std::mutex& SlotLock() {
    static std::mutex lock;
    return lock;
}

// No display: windows are their images; input comes from the Inject* calls; the clipboard lives
// in memory; there is no audio device.
class THeadlessBackend : public TGuiBackend {
public:
    bool IsHeadless() const override { return true; }
    void CreateNative(HWND, const TRect&, const AnsiString&, uint32_t, uint32_t) override {}
    void DestroyNative(HWND) override {}
    void ShowNative(HWND, bool, bool) override {}
    void SetNativeBounds(HWND, const TRect&) override {}
    void SetNativeCaption(HWND, const AnsiString&) override {}
    void RaiseNative(HWND) override {}
    void MinimizeNative(HWND) override {}
    void RestoreNative(HWND) override {}
    void Present(HWND, const TBitmap&, const TRect&) override {}

    // Nothing arrives here by itself, so this only sleeps until Wake or the timeout. The flag
    // catches a Wake sent before the wait began, and clearing it merges several wakes into one
    // early return.
    void PumpEvents(uint32_t timeoutMs) override {
        std::unique_lock<std::mutex> lock(FLock);
        if (!FWoken && timeoutMs > 0)
            FWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FWoken; });
        FWoken = false;
    }
    void Wake() override {
        std::lock_guard<std::mutex> lock(FLock);
        FWoken = true;
        FWake.notify_all();
    }

    TRect ScreenRect() override { return TRect{0, 0, 1024, 768}; }
    // The bottom 28 rows (768 - 740) are left out of the work area.
    TRect WorkArea() override { return TRect{0, 0, 1024, 740}; }
    void SetCursorShape(int32_t) override {}
    void WarpCursor(TPoint) override {}
    AnsiString GetClipboardText() override { return FClipboard; }
    void SetClipboardText(const AnsiString& text) override { FClipboard = text; }
    bool PlayWave(const std::vector<uint8_t>&) override { return false; }
    void StopWave() override {}
    uint32_t WaveDeviceCount() override { return 0; }
    void Beep() override {}

private:
    std::mutex FLock;
    std::condition_variable FWake;
    bool FWoken = false;
    AnsiString FClipboard;
};

}  // namespace

bool HeadlessRequested() {
    const char* v = std::getenv("KELBOR_HEADLESS");
    // Values other than "0" count as a request, so "false" also selects headless.
    return v && *v && std::strcmp(v, "0") != 0;
}

std::unique_ptr<TGuiBackend> CreateHeadlessBackend() { return std::make_unique<THeadlessBackend>(); }

TGuiBackend& Backend() {
    // The lock is held through creation, so two first callers get the same backend. It is not
    // recursive: a factory called here must not call Backend or SetBackend.
    std::lock_guard<std::mutex> lock(SlotLock());
    auto& slot = Slot();
    if (!slot) {
        if (!HeadlessRequested()) slot = CreateSdlBackend();
        if (!slot) slot = CreateHeadlessBackend();
    }
    return *slot;
}

// The old backend is destroyed here under the lock, so references obtained earlier from Backend()
// dangle afterwards.
void SetBackend(std::unique_ptr<TGuiBackend> backend) {
    std::lock_guard<std::mutex> lock(SlotLock());
    Slot() = std::move(backend);
}
