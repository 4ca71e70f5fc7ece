/*
 * Starts or resumes a run of script byte code and supplies helpers for the instruction loop:
 * operand decoding, block pushes, returns and external calls. Run fills the stack, module and
 * position fields, then hands control to Loop. SwitchModule caches raw pointers into the current
 * module, which the code readers rely on, so it has to run before code of another module is read.
 * Gather collects argument words, and CallNative consumes them and stores the result. Errors leave
 * through RCPUError, which does not return.
 */
#include "report/script/RCPURunner.h"

#include <cmath>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/StoredBytes.h"
#include "platform/rtl/SysUtils.h"
#include "report/script/RCPUModule.h"
#include "report/script/RCPUNative.h"
#include "report/script/RCPUValues.h"
#include "report/script/RCPUSpace.h"

// Defined here because the unique_ptr to TRCPUBlock needs the complete type to delete it, and the
// header only declares the class.
TRCPUSuspendState::~TRCPUSuspendState() = default;

TRCPURunner::TRCPURunner() = default;
TRCPURunner::~TRCPURunner() = default;

void TRCPURunner::Run(TRCPUModule* module, const std::vector<uint32_t>* params,
                      std::unique_ptr<TRCPUSuspendState>& suspend) {
    if (suspend) {
        // Taking the state out leaves `suspend` empty while the loop runs, so a state found there
        // afterwards comes from this run. On a resume `module` and `params` are not used.
        std::unique_ptr<TRCPUSuspendState> state = std::move(suspend);
        FStackPosition = state->StackPosition;
        FFramePosition = state->FramePosition;
        FStack = std::move(state->Stack);
        FStackSize = state->StackSize;
        FCondition = state->Condition;
        FStackMem = FStack->Data();
        FStackBase = FStack->Base();
        SwitchModule(state->Module);
        // Set after SwitchModule, which changes the code pointers but leaves the instruction
        // position alone.
        FInstructionPosition = state->InstructionPosition;
    } else {
        FCondition = 0;
        SwitchModule(module);
        FInstructionPosition = module->GetEntryPosition();
        FStackSize = module->GetStackSize();
        // The stack grows downward, so a position equal to the size means an empty stack.
        FStackPosition = FStackSize;
        FFramePosition = FStackSize;
        FStack = std::make_unique<TRCPUBlock>(FStackSize);
        FStackMem = FStack->Data();
        FStackBase = FStack->Base();
        if (params != nullptr) {
            for (uint32_t p : *params) PushWord(p);
            // The two words stand where a call leaves its module reference and return position.
            // Return pops the position first, reads -1 and ends the run before it looks at the
            // module word.
            PushWord(0xFFFFFFFFu);
            PushWord(0xFFFFFFFFu);
        }
    }
    TNativeArgs args;
    Loop(args, suspend);
    // A suspend state took the stack with it; otherwise the stack goes with the runner.
}

// ---- stack ----

void TRCPURunner::Overflow() { RCPUError("Stack Overflow"); }

void TRCPURunner::Underflow() { RCPUError("Stack Underflow"); }

void TRCPURunner::BadAddress(int64_t offset) { RCPUError(Format("Invalid address (stack offset %d)", {offset})); }

// Expects a first byte of 0x80 or more; a smaller one would wrap below zero. The subtraction
// removes the length marker: 0x81 0x05 gives 0x8105 - 0x8000 = 261, and 0xC1 0x00 0x02 gives
// 0xC10002 - 0xC00000 = 65538.
uint32_t TRCPURunner::NextCompactLong(uint32_t b) {
    if (b < 0xC0) return ((b << 8) | ReadCodeBytes(1)) - 0x8000u;
    if (b < 0xE0) return ((b << 16) | ReadCodeBytes(2)) - 0xC00000u;
    return ((b << 24) | ReadCodeBytes(3)) - 0xE0000000u;
}

uint32_t TRCPURunner::LinkedAddress(uint32_t k) {
    TRCPUModule* module = FModule;
    if (k != 0) {
        if (k > uint32_t(FModule->ImportCount())) RCPUError(Format("Invalid module index %d", {int64_t(k)}));
        module = FModule->Import(static_cast<int>(k));
        if (module == nullptr) RCPUError("Module not linked");
    }
    const uint32_t offset = NextCompact();
    // AddressOf accepts an offset equal to the data size, so the width is still to be checked when
    // the address is used.
    return module->DataArea().AddressOf(offset);
}

void TRCPURunner::PushBlock(uint32_t address, int32_t n) {
    // The source is resolved before Reserve moves the stack position. A negative n becomes a huge
    // width here and raises.
    const uint8_t* source = RCPUMemory(address, static_cast<uint32_t>(n));
    Reserve(n);
    // The source may itself lie on the stack and overlap the target, which memcpy would not allow.
    std::memmove(FStackMem + FStackPosition, source, static_cast<size_t>(n));
}

void TRCPURunner::PushZeros(int32_t n) {
    Reserve(n);
    std::memset(FStackMem + FStackPosition, 0, static_cast<size_t>(n));
}

// ---- code ----

void TRCPURunner::CodeEnd() { RCPUError(Format("Code position out of range (%d)", {FInstructionPosition})); }

uint32_t TRCPURunner::ReadCodeBytes(uint32_t count) {
    // The cast turns a negative position into a huge one, and the 64-bit sum cannot wrap, so one
    // comparison covers both ends. Nothing is consumed when it fails.
    if (uint64_t(uint32_t(FInstructionPosition)) + count > uint32_t(FCodeSize)) CodeEnd();
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i) v = (v << 8) | FCodeBase[FInstructionPosition++];
    return v;
}

void TRCPURunner::SwitchModule(TRCPUModule* module) {
    if (module == nullptr) RCPUError("Module not linked");
    FModule = module;
    TRCPUBlock& data = module->DataArea();
    FDataBase = data.Data();
    FDataAddress = data.Base();
    FDataSize = data.Size();
    FCodeBase = module->Code().Data();
    FCodeSize = module->Code().Size();
}

// ---- returns and external calls ----

AnsiString TRCPURunner::ExternalName(int32_t cell) const {
    // Searches the current module only, so the module that holds the calling code must still be
    // selected.
    for (const TRCPUFixup& f : FModule->Fixups()) {
        if (f.Offset == cell) return StoredBytesText(f.Name);
    }
    return "(unnamed)";
}

// Unwinds one frame: drops the locals, then pops the caller's frame position, the return position
// and the module reference, and finally frees n bytes above them. Answers false when the run ends;
// in that case the module and instruction position stay as they were.
bool TRCPURunner::Return(uint32_t n, bool checks) {
    if (FFramePosition < 0 || FFramePosition > FStackSize) RCPUError("Stack Underflow");
    FStackPosition = FFramePosition;
    FFramePosition = static_cast<int32_t>(PopWord());
    // A run started without parameters has no sentinel; popping the outermost frame position
    // empties the stack, and that ends it.
    if (checks && FStackPosition >= FStackSize) return false;
    const auto position = static_cast<int32_t>(PopWord());
    if (checks && position < 0) return false;
    TObject* saved = RCPUObjectOf(PopWord());
    // The word comes from script memory and may name some other object, so the class is tested
    // before the static_cast below.
    if (saved == nullptr || !saved->InheritsFrom(TRCPUModule::StaticClass())) RCPUError("Invalid return module");
    Release(n);
    SwitchModule(static_cast<TRCPUModule*>(saved));
    FInstructionPosition = position;
    return true;
}

// Appends a value in reversed word order. With size 10 it takes three words: bytes 8-9 padded with
// zeros, then bytes 4-7, then bytes 0-3.
void TRCPURunner::Gather(TNativeArgs& args, uint32_t address, uint32_t size) {
    const uint32_t words = size == 4 ? 1 : size / 4 + (size % 4 != 0 ? 1 : 0);
    if (args.Count + words > uint32_t(kRCPUMaxNativeArgs)) RCPUError("Too many arguments for an external call");
    const uint8_t* value = RCPUMemory(address, size);
    if (size == 4) {
        std::memcpy(&args.Words[args.Count++], value, 4);
        return;
    }
    const uint32_t tail = size % 4;
    if (tail != 0) {
        uint32_t word = 0;
        std::memcpy(&word, value + size - tail, tail);
        args.Words[args.Count++] = word;
    }
    for (uint32_t i = size / 4; i > 0; --i) std::memcpy(&args.Words[args.Count++], value + 4 * (i - 1), 4);
}

void TRCPURunner::CallNative(TNativeArgs& args, int kind, uint32_t resultAddress, uint32_t proc) {
    TRCPUNativeCall call;
    call.Words = args.Words;
    call.Count = static_cast<int>(args.Count);
    // Reset before anything can return or raise, so the next call gathers from zero. The words
    // themselves stay in place for `call`.
    args.Count = 0;
    if (kind >= 14) return;
    // The procedure cell is the last four bytes read.
    const int32_t cell = FInstructionPosition - 4;
    // Tested here although RCPUProcOf also rejects 0, because only this place can name the
    // function in the message.
    if (proc == 0) RCPUError(Format("External function %s not linked", {ExternalName(cell)}));
    TRCPUNativeProc procedure = RCPUProcOf(proc);
    if (kind == 11) {
        // The procedure gets the slot already empty and writes its string there itself, so the
        // switch below stores nothing for kind 11.
        RCPUClearString(resultAddress);
        call.ResultAddress = resultAddress;
    }
    TRCPUNativeResult r;
    try {
        r = procedure(call);
    } catch (const ERCPUBadCall& e) {
        RCPUError(Format("%s: %s", {ExternalName(cell), e.GetMessage()}));
    }
    switch (kind) {
        case 0:
        case 1:
        case 2:
        case 10: *RCPUMemory(resultAddress, 1) = static_cast<uint8_t>(r.Int); break;
        case 3:
        case 4: {
            const auto v = static_cast<uint16_t>(r.Int);
            std::memcpy(RCPUMemory(resultAddress, 2), &v, 2);
            break;
        }
        case 5:
        case 12:
        case 13: RCPUWriteWord(resultAddress, static_cast<uint32_t>(r.Int)); break;
        case 6: RCPUStoreSingle(resultAddress, r.Float); break;
        case 7: RCPUStoreDouble(resultAddress, r.Float); break;
        case 8: LongDoubleToExtended(r.Float, RCPUMemory(resultAddress, 10)); break;
        // The value arrives already scaled, so it is only rounded, not multiplied.
        case 9: RCPUStoreCurrency(resultAddress, RCPURoundToInt64(r.Float)); break;
        default: break;
    }
}
