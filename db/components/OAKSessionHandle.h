// The engine session a database component connects through (its "handle"), and what the
// component hands to it and reads back from it.
//
// The engine's own factory makes local sessions (OAKLocalSession.h). Tests replace the factory
// to drive a database component through conditions that otherwise need damaged or protected
// files; SetHandleFactory(nullptr) puts the engine's back.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/os/SysTypes.h"

class TOAKBaseSession;

struct TOAKHandleSettings {
    AnsiString DatabaseName;
    AnsiString DatabaseFileName;
    AnsiString Password;
    uint8_t EncryptionID = 0;
    int32_t PageSize = 4096;
    int32_t ExtentSize = 8;
    int32_t MaxConnections = 500;
    bool ReadOnly = false;
    bool Exclusive = false;
    bool MultiUser = false;
};

class TOAKHandleFactory {
public:
    virtual ~TOAKHandleFactory() = default;
    // A new session carrying the settings, not yet connected; nullptr when none can be made.
    virtual std::unique_ptr<TOAKBaseSession> CreateHandle(const TOAKHandleSettings& settings) = 0;
    // After connecting: the settings the open database really has (a file opened by another
    // session keeps that session's; a file that cannot be written opens read-only).
    virtual void ReadSettings(TOAKBaseSession& handle, TOAKHandleSettings& settings) = 0;
    // After connecting: whether the file needs repair (left in the middle of a commit, of an old
    // format, or lacking pages in use), its format version and how many pages in use it lacks.
    virtual bool NeedsRepair(TOAKBaseSession& handle, double& fileVersion, int32_t& missingPages) = 0;
    // Cuts unused pages from the end of the connected file.
    virtual void TruncateDatabaseFile(TOAKBaseSession& handle) = 0;
};

TOAKHandleFactory& HandleFactory();
// Replaces the factory (not owned); nullptr restores the engine's.
void SetHandleFactory(TOAKHandleFactory* factory);
