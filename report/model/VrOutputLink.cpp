/*
 * Forwards the model's calls to the output side. The engine calls accept a null engine: they then
 * do nothing, except that VrEngineWaste sets all four margins to zero. Message display goes
 * through one process-wide hook that stays silent while empty.
 */
#include "report/model/VrOutputLink.h"

#include "report/output/VpBase.h"
#include "report/output/VpDevice.h"

AnsiString VrMessageText(const AnsiString& text) { return MessageText(text); }

int VrCompareTextNoCase(const AnsiString& a, const AnsiString& b) { return CompareTextNoCase(a, b); }

namespace {
TVrShowMessageHook& ShowMessageHook() {
    static TVrShowMessageHook hook;
    return hook;
}
}  // namespace

void SetVrShowMessageHook(TVrShowMessageHook hook) { ShowMessageHook() = std::move(hook); }

void VrShowMessage(const AnsiString& text) {
    if (ShowMessageHook()) ShowMessageHook()(text);
}

void VrEngineAllow(TBaseReport* engine, int displayOn) {
    if (engine == nullptr) return;
    // A value other than 2 or 3 counts as all, so an unknown setting restricts nothing.
    switch (displayOn) {
        case 2: engine->AllowPreviewOnly(); break;
        case 3: engine->AllowPrinterOnly(); break;
        default: engine->AllowAll(); break;
    }
}

void VrEngineWaste(TBaseReport* engine, double& left, double& top, double& right, double& bottom) {
    if (engine == nullptr) {
        left = top = right = bottom = 0.0;
        return;
    }
    left = engine->GetLeftWaste();
    top = engine->GetTopWaste();
    right = engine->GetRightWaste();
    bottom = engine->GetBottomWaste();
}

void VrEngineAbort(TBaseReport* engine) {
    if (engine != nullptr) engine->Abort();
}

void VrEngineSelectBin(TBaseReport* engine, const AnsiString& binName, int32_t bin) {
    if (engine == nullptr) return;
    if (!binName.empty()) {
        engine->SelectDeviceItem(binName);
        return;
    }
    // The printer is asked for its bins only after this test. Of several bins with the same
    // number, the first is taken.
    if (GlobalPrinterDevice()->NoPrinters()) return;
    for (const TBinInfo& info : Printer()->GetBins()) {
        if (info.Number == bin) {
            engine->SelectDeviceItem(info.Name);
            return;
        }
    }
}
