// The display backend of the cases, and running the application while waiting for what the X server sends.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/gui/Backend.h"
#include "platform/gui/Forms.h"
#include "testing/xserver/XServer.h"

std::unique_ptr<TGuiBackend> CreateDisplayBackend() { return CreateSdlBackend(); }

bool PumpUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Application->ProcessMessages();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Backend().PumpEvents(20);
    }
}

bool DisplayRequired() {
    const char* v = std::getenv("KELBOR_REQUIRE_DISPLAY");
    return v && *v && std::strcmp(v, "0") != 0;
}
