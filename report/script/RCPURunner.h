// TRCPURunner: the byte-code interpreter of script modules.
//
// The value stack is one block of the module's stack size that grows downward; its words are 32 bits
// (RCPUSpace.h). Operands follow the opcode in the code:
//
// Compact integer: first byte b; b < 0x80: b; 0x80-0xBF: ((b << 8) | next) - 0x8000; 0xC0-0xDF: three
// bytes big-endian - 0xC00000; 0xE0-0xFF: four bytes big-endian - 0xE0000000.
// Signed offset (zig-zag) of an unsigned v: even v gives v / 2, odd v gives -((v + 1) / 2).
// Address operand: mode byte m; k = m & 63, replaced by a following compact integer when 63:
//
// | m >> 6 | address                                                                              |
// |--------|--------------------------------------------------------------------------------------|
// | 0      | stack + frame position + zigzag(k)                                                   |
// | 1      | stack + stack position + zigzag(k)                                                   |
// | 2      | current module's data + k                                                            |
// | 3      | data of module k (0 the current one, n its n-th import) + a following compact offset |
//
// Every address is checked against its block when it is formed and again, for the width used, when
// it is read or written. Instructions: RCPUInstructions.cpp.
//
// Frames: Enter(n) pushes the frame position, makes the stack position the frame and pushes n zero
// bytes. Calls push the current module (an object reference) and the return position. A run with a
// parameter list pushes the parameters and then -1 twice (a return sentinel); Return with checks
// stops at the sentinel or when the stack is empty again.
//
// External calls gather at most kRCPUMaxNativeArgs words; a value of size s other than 4 is gathered
// as one word with its last s mod 4 bytes (when there are any) followed by its whole words from the
// highest-addressed to the lowest.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Object.h"

class TRCPUBlock;
class TRCPUModule;

constexpr int kRCPUMaxNativeArgs = 256;

// What a suspended run keeps: the runner's fields, its stack memory included.
class TRCPUSuspendState : public TObject {
public:
    int32_t StackPosition = 0;
    int32_t FramePosition = 0;
    TRCPUModule* Module = nullptr;
    int32_t InstructionPosition = 0;
    std::unique_ptr<TRCPUBlock> Stack;
    int32_t StackSize = 0;
    int8_t Condition = 0;
    ~TRCPUSuspendState() override;
};

constexpr uint64_t kRCPUStringBytesPerStep = 1024;

class TRCPURunner : public TObject {
public:
    TRCPURunner();
    ~TRCPURunner() override;

    // Runs the module from its entry position, or resumes `suspend` when it is non-empty.
    // `params` (may be null) are pushed as words, then the return sentinel.
    void Run(TRCPUModule* module, const std::vector<uint32_t>* params, std::unique_ptr<TRCPUSuspendState>& suspend);

    // At most `steps` instructions per Run (0: no bound); EVeroPrinter "Step limit reached" beyond. Every
    // kRCPUStringBytesPerStep bytes of string text the run makes count as one more step, so that a bounded run
    // cannot spend its steps copying long strings. For runs of untrusted code, such as fuzzing, that may loop for
    // ever.
    void SetStepLimit(uint64_t steps) { FStepLimit = steps; }

    // Stack primitives ("Stack Overflow" / "Stack Underflow").
    void Reserve(int64_t n);
    void Release(int64_t n);
    void PushWord(uint32_t value);
    void PushBlock(uint32_t address, int32_t n);
    void PushZeros(int32_t n);
    uint32_t PopWord();

    // Code readers, advancing the instruction position; reading past the code raises.
    uint8_t NextByte();
    uint32_t NextCompact();
    uint32_t NextAddress();
    void SwitchModule(TRCPUModule* module);

    int32_t GetStackPosition() const { return FStackPosition; }
    int32_t GetFramePosition() const { return FFramePosition; }
    int32_t GetInstructionPosition() const { return FInstructionPosition; }
    int8_t GetCondition() const { return FCondition; }
    TRCPUModule* GetModule() const { return FModule; }
    // The address of a stack offset.
    uint32_t StackAddress(int64_t offset) const {
        if (offset < 0 || offset > FStackSize) BadAddress(offset);
        return FStackBase + static_cast<uint32_t>(offset);
    }

private:
    struct TNativeArgs;
    // The interpreter loop (RCPUInstructions.cpp): runs until an instruction stops the run.
    void Loop(TNativeArgs& args, std::unique_ptr<TRCPUSuspendState>& suspend);
    // Runs the whole-number statements from the instruction position on in one go (RCPUInstructions.cpp);
    // answers false, having changed nothing, when the code there starts none.
    bool RunWordStatements();
    bool Return(uint32_t n, bool checks);
    void Gather(TNativeArgs& args, uint32_t address, uint32_t size);
    // A call through an empty cell raises naming the function; so does a bad call (ERCPUBadCall).
    void CallNative(TNativeArgs& args, int kind, uint32_t resultAddress, uint32_t proc);
    // The external function whose fix-up cell is at that code offset, as a message shows its stored name.
    AnsiString ExternalName(int32_t cell) const;
    // `count` code bytes as a big-endian number.
    uint32_t ReadCodeBytes(uint32_t count);
    // Four code bytes, little-endian (a procedure reference).
    uint32_t NextCodeWord();
    [[noreturn]] void CodeEnd();
    [[noreturn]] static void Overflow();
    [[noreturn]] static void Underflow();
    [[noreturn]] static void BadAddress(int64_t offset);
    uint32_t NextCompactLong(uint32_t first);
    uint32_t LinkedAddress(uint32_t k);

    // The whole-number statements RunWordStatements decoded (RCPUInstructions.cpp); made on first use.
    struct TWordSteps;
    struct TWordStepsFree {
        void operator()(TWordSteps* steps) const;
    };
    std::unique_ptr<TWordSteps, TWordStepsFree> FWordSteps;

    int32_t FStackPosition = 0;
    int32_t FFramePosition = 0;
    TRCPUModule* FModule = nullptr;
    int32_t FInstructionPosition = 0;
    std::unique_ptr<TRCPUBlock> FStack;
    uint8_t* FDataBase = nullptr;
    const uint8_t* FCodeBase = nullptr;
    int32_t FStackSize = 0;
    int8_t FCondition = 0;
    // Kept beside the fields above for the hot paths.
    uint8_t* FStackMem = nullptr;
    uint32_t FStackBase = 0;
    uint32_t FDataAddress = 0;
    int32_t FDataSize = 0;
    int32_t FCodeSize = 0;
    uint64_t FStepLimit = 0;
};
