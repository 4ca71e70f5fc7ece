// Report projects (.vro): loaded, saved, loaded again and saved again. Damage is refused with EVeroException; what
// loads saves and reloads without error, and the two saves are the same bytes.
#include <string>

#include "fuzz/FuzzContract.h"
#include "platform/rtl/Streams.h"
#include "report/model/VrCsImage.h"
#include "report/model/VrDefine.h"
#include "report/model/VrOutputLink.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"

namespace {

void Load(TVeroProjectManager& project, const void* data, size_t size) {
    TMemoryStream m;
    if (size > 0) m.WriteBuffer(data, static_cast<int32_t>(size));
    m.SetPosition(0);
    TStreamHelper h(m);
    project.LoadFromStream(h);
}

std::string Save(TVeroProjectManager& project) {
    TMemoryStream m;
    TStreamHelper h(m);
    project.SaveToStream(h);
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        SetVrShowMessageHook([](const AnsiString&) {});
        RegisterVeroCsImageClasses();
        return true;
    }();
    (void)started;
    TVeroProjectManager project(nullptr);
    if (!FuzzStepReadable<EVeroException>("vro: load", [&] { Load(project, data, size); })) return 0;
    std::string first, second;
    FuzzStep<>("vro: save", [&] { first = Save(project); });
    TVeroProjectManager reloaded(nullptr);
    FuzzStep<>("vro: reload", [&] { Load(reloaded, first.data(), first.size()); });
    FuzzStep<>("vro: save again", [&] { second = Save(reloaded); });
    FuzzCheck(first == second, "vro: save again", "the second save differs from the first");
    return 0;
}
