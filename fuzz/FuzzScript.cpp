// Script modules and byte code. An input whose first byte is even is a module stream: it is loaded, saved, loaded
// again and saved again (the two saves are the same bytes), then run from its entry position. An input whose first
// byte is odd is raw byte code run in a module with globals, types and an import. Damage is refused with the
// stream's read errors, the report engine's error, or the platform's integer and floating-point errors; runs are
// bounded by a step limit, and a suspended run is resumed twice at most. A module stream named after an external
// function module (SYSFUNC, VRCLASS, ...) has its fix-ups filled from the engine's external function table.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzContract.h"
#include "platform/rtl/Streams.h"
#include "report/model/VrDefine.h"
#include "report/output/VpDefine.h"
#include "report/script/RCPUExternals.h"
#include "report/script/RCPUModule.h"
#include "report/script/RCPURunner.h"

namespace {

constexpr uint64_t kSteps = 20000;

std::unique_ptr<TRCPUModule> Load(const void* data, size_t size) {
    TMemoryStream m;
    if (size > 0) m.WriteBuffer(data, static_cast<int32_t>(size));
    m.SetPosition(0);
    return std::make_unique<TRCPUModule>(m, nullptr, nullptr);
}

std::string Save(TRCPUModule& module) {
    TMemoryStream m;
    module.SaveToStream(m);
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

TRCPUNativeResult Native(const TRCPUNativeCall& call) {
    TRCPUNativeResult r;
    r.Int = call.Count;
    r.Float = call.Count * 0.5L;
    return r;
}

void Run(TRCPUModule& module) {
    static const bool registered = [] {
        RegisterExternalTable();
        return true;
    }();
    (void)registered;
    // A module named after an external function module calls the engine's functions; other fix-ups a stand-in.
    for (const TRCPUFixup& f : module.Fixups()) {
        TRCPUNativeProc proc = FindExternal(f.Name, module.GetName());
        module.ApplyProcedure(f.Name, proc != nullptr ? proc : &Native);
    }
    const std::vector<uint32_t> params = {0, 0};
    std::unique_ptr<TRCPUSuspendState> state;
    for (int round = 0; round < 3; ++round) {
        TRCPURunner runner;
        runner.SetStepLimit(kSteps);
        FuzzStep<EVeroPrinter, EIntError, EMathError, EListError, EConvertError, EOutOfMemory>(
            "script: run", [&] { runner.Run(&module, round == 0 ? &params : nullptr, state); });
        if (!state) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        std::unique_ptr<TRCPUModule> module;
        if (!FuzzStepReadable<EReadError, EVeroException, EListError, EVeroPrinter>(
                "script: load", [&] { module = Load(data + 1, size - 1); }))
            return 0;
        std::string first, second;
        FuzzStep<>("script: save", [&] { first = Save(*module); });
        std::unique_ptr<TRCPUModule> reloaded;
        FuzzStep<>("script: reload", [&] { reloaded = Load(first.data(), first.size()); });
        FuzzStep<>("script: save again", [&] { second = Save(*reloaded); });
        FuzzCheck(first == second, "script: save again", "the second save differs from the first");
        Run(*module);
        return 0;
    }
    // Raw byte code with 256 bytes of globals, a string type, a record of two strings and one import.
    TRCPUModule lib;
    lib.SetDataSize(64);
    auto module = std::make_unique<TRCPUModule>();
    module->SetDataSize(256);
    module->SetStackSize(4096);
    TBaseType* str = module->Types().Add(std::make_unique<TSimpleType>(11, 0));
    auto record = std::make_unique<TRecordType>();
    record->AddMember("A", std::make_unique<TStructureMember>(str, 0));
    record->AddMember("B", std::make_unique<TStructureMember>(str, 0));
    module->Types().Add(std::move(record));
    module->AddImport(&lib);
    module->SetCode(std::vector<uint8_t>(data + 1, data + size));
    Run(*module);
    return 0;
}
