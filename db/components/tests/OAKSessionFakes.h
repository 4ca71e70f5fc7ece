// An engine stand-in for the session and database components: it makes handles that connect to
// an imaginary database with a password, a repair state and a list of tables, so the components'
// questions and retries can be driven without damaged or protected files. The fixture restores
// the engine's factory and starts the components' unit afresh for every test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKSessionHandle.h"
#include "db/storage/OAKBase.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/Strings.h"

class TFakeEngine;

class TFakeHandle : public TOAKBaseSession {
public:
    TFakeHandle(TFakeEngine& engine, const TOAKHandleSettings& settings);
    ~TFakeHandle() override;
    bool IsConnected() override { return FConnected; }
    void SetConnected(bool value) override;
    uint8_t GetSettingsByte() override;
    void SetSettingsByte(uint8_t value) override;
    void CreateDatabase() override;
    void GetTableList(TStrings& list) override;
    bool TableExists(const AnsiString& tableName) override;
    void StartTransaction() override { SetInTransaction(true); }
    void Commit(bool) override { SetInTransaction(false); }
    void Rollback() override { SetInTransaction(false); }
    void FlushBuffers() override {}

    TOAKHandleSettings Settings;

private:
    TFakeEngine& FEngine;
    bool FConnected = false;
};

class TFakeEngine : public TOAKHandleFactory {
public:
    std::unique_ptr<TOAKBaseSession> CreateHandle(const TOAKHandleSettings& settings) override {
        Made.push_back(settings);
        return std::make_unique<TFakeHandle>(*this, settings);
    }
    void ReadSettings(TOAKBaseSession& handle, TOAKHandleSettings& settings) override {
        settings.ReadOnly = handle.GetReadOnly();
        settings.PageSize = FilePageSize;
    }
    bool NeedsRepair(TOAKBaseSession&, double& fileVersion, int32_t& missingPages) override {
        fileVersion = FileVersion;
        missingPages = MissingPages;
        return LeftCommitting || MissingPages > 0;
    }
    void TruncateDatabaseFile(TOAKBaseSession&) override {}

    // The imaginary database.
    AnsiString Password;
    bool LeftCommitting = false;
    int32_t MissingPages = 0;
    double FileVersion = 5.02;
    bool ReadOnlyFile = false;
    uint8_t SettingsByte = 0;
    int32_t FilePageSize = 4096;
    std::vector<AnsiString> Tables{"Animals", "Seasons"};
    // What happened.
    std::vector<TOAKHandleSettings> Made;
    int Connects = 0;
    int Live = 0;  // connected handles
    std::vector<AnsiString> Created;
};

inline TFakeHandle::TFakeHandle(TFakeEngine& engine, const TOAKHandleSettings& settings)
    : Settings(settings), FEngine(engine) {}

inline TFakeHandle::~TFakeHandle() { SetConnected(false); }

inline void TFakeHandle::SetConnected(bool value) {
    if (value == FConnected) return;
    if (value) {
        ++FEngine.Connects;
        if (Settings.Password != FEngine.Password)
            throw EOAKException(30445, "Cannot open database because incorrect password");
        SetReadOnly(Settings.ReadOnly || FEngine.ReadOnlyFile);
        ++FEngine.Live;
    } else {
        --FEngine.Live;
    }
    FConnected = value;
}

inline uint8_t TFakeHandle::GetSettingsByte() { return FEngine.SettingsByte; }
inline void TFakeHandle::SetSettingsByte(uint8_t value) { FEngine.SettingsByte = value; }

inline void TFakeHandle::CreateDatabase() {
    FEngine.Created.push_back(Settings.DatabaseFileName);
    std::ofstream(Settings.DatabaseFileName.c_str(), std::ios::binary | std::ios::trunc) << "new";
}

inline void TFakeHandle::GetTableList(TStrings& list) {
    for (const AnsiString& table : FEngine.Tables) list.Add(table);
}

inline bool TFakeHandle::TableExists(const AnsiString& tableName) {
    for (const AnsiString& table : FEngine.Tables)
        if (table == tableName) return true;
    return false;
}

// The message of the exception that `action` raises ("" for none).
template <class F>
std::string ErrorOf(F action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.GetMessage();
    }
    return "";
}

// Components over the fake engine, each user with a fresh default session.
class FakeEngineScope {
protected:
    FakeEngineScope() {
        OAKMainFinalization();
        OAKMainInitialization();
        SetHandleFactory(&Engine);
    }
    ~FakeEngineScope() {
        OAKMainFinalization();
        SetHandleFactory(nullptr);
        SetRebuildTableCopier(nullptr);
    }

    TFakeEngine Engine;
};

class FakeEngineTest : public ::testing::Test, protected FakeEngineScope {};
