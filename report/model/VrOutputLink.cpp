#include "report/model/VrOutputLink.h"

#include "platform/os/Collation.h"

// The output subsystem's shared definitions are not part of the build yet: these bodies stand in
// for them and are replaced by forwarders once they are.

AnsiString VrMessageText(const AnsiString& text) {
    return text;
}

int VrCompareTextNoCase(const AnsiString& a, const AnsiString& b) {
    return AnsiCompareText(a, b);
}

namespace {
TVrShowMessageHook& ShowMessageHook() {
    static TVrShowMessageHook hook;
    return hook;
}
}  // namespace

void SetVrShowMessageHook(TVrShowMessageHook hook) {
    ShowMessageHook() = std::move(hook);
}

void VrShowMessage(const AnsiString& text) {
    if (ShowMessageHook()) ShowMessageHook()(text);
}

void VrEngineAllow(TBaseReport*, int) {}

void VrEngineWaste(TBaseReport*, double& left, double& top, double& right, double& bottom) {
    left = top = right = bottom = 0.0;
}

void VrEngineAbort(TBaseReport*) {}
