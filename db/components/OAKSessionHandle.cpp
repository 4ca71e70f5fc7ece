#include "db/components/OAKSessionHandle.h"

#include "db/storage/OAKBase.h"

namespace {

// Until the engine's local session is linked in, no handle can be made: opening reports
// "Database open error".
class TOAKNoHandleFactory : public TOAKHandleFactory {
public:
    std::unique_ptr<TOAKBaseSession> CreateHandle(const TOAKHandleSettings&) override { return nullptr; }
    void ReadSettings(TOAKBaseSession&, TOAKHandleSettings&) override {}
    bool NeedsRepair(TOAKBaseSession&, double&) override { return false; }
    void TruncateDatabaseFile(TOAKBaseSession&) override {}
};

TOAKHandleFactory*& Installed() {
    static TOAKHandleFactory* installed = nullptr;
    return installed;
}

}  // namespace

TOAKHandleFactory& HandleFactory() {
    static TOAKNoHandleFactory engine;
    TOAKHandleFactory* installed = Installed();
    return installed ? *installed : engine;
}

void SetHandleFactory(TOAKHandleFactory* factory) { Installed() = factory; }
