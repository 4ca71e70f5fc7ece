// Fixtures of the UI library's tests: the headless window system on a fake clock with the
// library's application object, and a private settings folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gui/Backend.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Clock.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"
#include "ui/foundation/ELMClass.h"

// Points an environment variable somewhere else for the guard's lifetime.
class TEnvGuard {
public:
    TEnvGuard(const char* name, const std::string& value) : FName(name) {
        if (const char* old = std::getenv(name)) {
            FOld = old;
            FHadOld = true;
        }
        setenv(name, value.c_str(), 1);
    }
    ~TEnvGuard() {
        if (FHadOld)
            setenv(FName, FOld.c_str(), 1);
        else
            unsetenv(FName);
    }
    TEnvGuard(const TEnvGuard&) = delete;
    TEnvGuard& operator=(const TEnvGuard&) = delete;

private:
    const char* FName;
    std::string FOld;
    bool FHadOld = false;
};

class ELMTest : public ::testing::Test {
protected:
    ELMTest() : FClockGuard(FClock), FConfig("XDG_CONFIG_HOME", FDir.Path()) {
        SetBackend(CreateHeadlessBackend());
        InitApplication();
        Application->SetTitle("Kelbor");
        ELMClassInitialize(UniqueName("elmtest"));
    }
    ~ELMTest() override {
        ELMClassFinalize();
        DoneApplication();
        ResetWindowSystem();
    }
    void Advance(uint64_t ms) {
        FClock.Advance(ms);
        Application->ProcessMessages();
    }
    // Steps the clock in 10 ms steps so that every due timer message is handled on time.
    void Run(uint64_t ms) {
        for (uint64_t t = 0; t < ms; t += 10) Advance(10);
    }

    TFakeClock FClock;
    TClockGuard FClockGuard;
    TTempFolder FDir;
    TEnvGuard FConfig;
};
