// Helpers shared by the database engine's tests: the native error code an action raises, and
// child-process steps that answer the engine's errors by their codes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "db/storage/OAKException.h"
#include "platform/rtl/Clock.h"
#include "testing/ChildProcess.h"

// The native error code of the EOAKException the action raises; 0 when it raises none.
inline int32_t NativeErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOAKException& e) {
        return e.GetNativeError();
    }
    return 0;
}

// The clock of a process in a multi-process test: every lock wait lasts a millisecond, so its retries pass quickly
// while the other processes still get their turn.
class TMillisecondWaitClock : public TSystemClock {
public:
    void Sleep(uint32_t) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};

// The session the storage tests open files and pages as.
inline constexpr uint32_t kSession = 0;

// The whole content of a file; empty when it cannot be read.
inline std::vector<uint8_t> ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the content of a file.
inline void WriteAll(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool FileExists(const std::string& name) { return !name.empty() && std::filesystem::exists(name); }

// Registers a child step whose EOAKException is answered as "error <native code>".
bool RegisterOAKChildStep(const std::string& name, TChildStep step);
