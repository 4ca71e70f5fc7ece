// The 32-bit address space of script code.
//
// Compiled code keeps every value it handles in 32-bit words: addresses, string references, object
// references and procedure references alike. This unit is the one place where such a word becomes a
// host pointer; nothing else turns a word into a pointer, and no pointer is ever cut to 32 bits.
//
// Memory address (a word naming bytes):
//
// | bits  | meaning                                                            |
// |-------|--------------------------------------------------------------------|
// | 31-21 | block number, 1-2047 (0: no block; the address 0 is nil)           |
// | 20-0  | offset inside the block, 0 .. block size                           |
//
// A block is one piece of memory registered by its owner: the value stack of a run (owned by the run,
// or by its suspend state while suspended), the data area and the code of a module (owned by the
// module), the cells through which the host hands arguments to a run (owned by the module for that
// run). A block holds at most kRCPUMaxBlockSize bytes. Every access is checked: the bytes read or
// written must lie inside their block, so no word, however made, reaches memory outside the blocks.
//
// String reference: 0 is the empty string; any other value is a handle into the string table, whose
// entries are reference-counted byte strings; the live strings together hold at most kRCPUMaxStringBytes
// bytes, so a script cannot exhaust memory within its step limit. Object reference: 0 is nil; otherwise a handle into the
// object table (one handle per object). Procedure reference: 0 is none; otherwise a handle into the
// procedure table (one handle per procedure). A handle that names no live entry raises EVeroPrinter.
//
// The tables live for the process. The script runtime runs on the main thread only; the tables take
// no locks.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/os/SysTypes.h"

class TObject;

constexpr int kRCPUOffsetBits = 21;
constexpr uint32_t kRCPUOffsetMask = (1u << kRCPUOffsetBits) - 1;
constexpr int32_t kRCPUMaxBlockSize = static_cast<int32_t>(kRCPUOffsetMask);
constexpr uint32_t kRCPUMaxBlocks = 1u << (32 - kRCPUOffsetBits);
constexpr int64_t kRCPUMaxStringBytes = int64_t(64) << 20;

// Raises EVeroPrinter with the message through the message-text hook.
[[noreturn]] void RCPUError(const AnsiString& message);

// A registered piece of script memory; freed and unregistered with the object.
class TRCPUBlock {
public:
    // Zero-filled; EVeroPrinter when the size is out of range or every block number is taken.
    explicit TRCPUBlock(int32_t size);
    ~TRCPUBlock();
    TRCPUBlock(const TRCPUBlock&) = delete;
    TRCPUBlock& operator=(const TRCPUBlock&) = delete;

    uint8_t* Data() const { return FData.get(); }
    int32_t Size() const { return FSize; }
    // The address of the block's first byte.
    uint32_t Base() const { return FNumber << kRCPUOffsetBits; }
    // The address of `offset`; EVeroPrinter "Invalid address" unless 0 <= offset <= size.
    uint32_t AddressOf(int64_t offset) const;

private:
    std::unique_ptr<uint8_t[]> FData;
    int32_t FSize;
    uint32_t FNumber;
};

namespace rcpu_detail {
extern TRCPUBlock* Blocks[kRCPUMaxBlocks];
[[noreturn]] void InvalidAddress(uint32_t address);
}  // namespace rcpu_detail

// The host memory of `width` bytes at the address; EVeroPrinter "Invalid address" when they leave
// their block (nil included).
inline uint8_t* RCPUMemory(uint32_t address, uint32_t width) {
    const TRCPUBlock* block = rcpu_detail::Blocks[address >> kRCPUOffsetBits];
    const uint32_t offset = address & kRCPUOffsetMask;
    if (block == nullptr || uint64_t(offset) + width > uint64_t(block->Size())) rcpu_detail::InvalidAddress(address);
    return block->Data() + offset;
}
// The address `delta` bytes from `address`, in the same block; EVeroPrinter when it leaves the block.
uint32_t RCPUOffsetAddress(uint32_t address, int64_t delta);
// The bytes from the address up to the first zero byte or the end of the block.
AnsiString RCPUZeroText(uint32_t address);

inline uint32_t RCPUReadWord(uint32_t address) {
    uint32_t v;
    std::memcpy(&v, RCPUMemory(address, 4), 4);
    return v;
}
inline void RCPUWriteWord(uint32_t address, uint32_t value) { std::memcpy(RCPUMemory(address, 4), &value, 4); }

// ---- strings ----
// A new reference holding the text (count 1); 0 for the empty text. Strings beyond the budget of
// kRCPUMaxStringBytes raise EVeroPrinter.
uint32_t RCPUNewString(const AnsiString& text);
// The text of a reference; "" for 0.
const AnsiString& RCPUStringOf(uint32_t ref);
void RCPUAddRef(uint32_t ref);
// Drops one count; the entry goes when none is left.
void RCPURelease(uint32_t ref);
// The reference stored in the 4-byte slot at the address.
inline uint32_t RCPUStringAt(uint32_t address) { return RCPUReadWord(address); }
// The slot at the address takes `ref` (counted) and releases what it held.
void RCPUAssignString(uint32_t address, uint32_t ref);
// The slot at the address takes a new string of the text and releases what it held.
void RCPUStoreText(uint32_t address, const AnsiString& text);
// The slot at the address takes left + right (either may be the slot's own string).
void RCPUConcat(uint32_t address, uint32_t left, uint32_t right);
// The bytes of string text made since the process started, freed or not: the work string operations did.
uint64_t RCPUStringBytesMade();
// The slot at the address becomes empty; what it held is released.
void RCPUClearString(uint32_t address);
// Live entries of the string table (for leak checks in tests).
int RCPUStringCount();

// ---- objects ----
// The reference of an object (made on first use); 0 for null.
uint32_t RCPUObjectRef(TObject* object);
// The object of a reference; null for 0; EVeroPrinter for a reference naming no object.
TObject* RCPUObjectOf(uint32_t ref);
// The reference of an object that is not a component but lives no longer than `holder` (a component,
// e.g. the font of a text): the reference names nothing once the holder is freed.
uint32_t RCPUObjectRefHeld(TObject* object, TObject* holder);
// The object is being freed: its reference names nothing from now on.
void RCPUForgetObject(TObject* object);

// ---- procedures ----

// The words an external procedure receives: in the order the code gathered them (for a method the
// object first). A string result (kind 11) comes with the address of the result slot, already empty.
struct TRCPUNativeCall {
    const uint32_t* Words = nullptr;
    int Count = 0;
    uint32_t ResultAddress = 0;
    uint32_t Word(int index) const;
};
// The procedure's result: whole numbers, Booleans, characters and references in Int; single, double,
// extended and currency (the scaled value) in Float.
struct TRCPUNativeResult {
    int32_t Int = 0;
    long double Float = 0;
};
using TRCPUNativeProc = TRCPUNativeResult (*)(const TRCPUNativeCall& call);

// The reference of a procedure (made on first use); 0 for null.
uint32_t RCPUProcRef(TRCPUNativeProc proc);
// The procedure of a reference; EVeroPrinter "External function not linked" for 0 or an unknown one.
TRCPUNativeProc RCPUProcOf(uint32_t ref);
