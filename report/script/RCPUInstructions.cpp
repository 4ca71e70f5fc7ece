// The instruction set of the runner: one opcode byte, then its operands (B byte, C compact, A address
// operand, W four-byte procedure reference). Operands are read first, in order, and the stack is used
// afterwards, except where the group below says it pops first.
//
//   1-16, 117   loads, stores and moves          17-32   gathering, calls, returns, jumps
//   33-68       comparisons (byte, int, ext, cur, byte, str; each =, <>, <, >, <=, >=)
//   69-89       binary arithmetic                90-94   unary               95-116, 118 conversions
//   119-124     block and string moves           125-135 compound assignments
//   136 filler  137 stop   138 concatenation     139 test   140 suspend   141 no operation
//
// Code 14 (A1, A2, A3) is settled on the model of code 13: when the address held at A1 is not nil the
// string at A2 receives the string stored there; otherwise it receives the zero-terminated text at the
// address held at A3 (an address the code made, such as code 5 pushes for inline data), or the empty
// string when that address is nil. Its 4-byte reservation is made after the operands are read.
#include <cmath>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "report/script/RCPUModule.h"
#include "report/script/RCPUValues.h"

namespace {
template <class T>
bool Relation(int rel, const T& a, const T& b) {
    switch (rel) {
        case 0: return a == b;
        case 1: return !(a == b);
        case 2: return a < b;
        case 3: return b < a;
        case 4: return a < b || a == b;
        default: return b < a || a == b;
    }
}

int32_t IntDivide(int32_t a, int32_t b, bool remainder) {
    if (b == 0) throw EDivByZero("Division by zero");
    if (a == INT32_MIN && b == -1) throw EIntOverflow("Integer overflow");
    return remainder ? a % b : a / b;
}

int64_t CurOf(long double v) { return RCPURoundToInt64(v); }

int64_t CurMultiply(int64_t a, int64_t b) {
    const long double product = static_cast<long double>(a) * static_cast<long double>(b);
    return CurOf(product / 10000.0L);
}

int64_t CurDivide(int64_t a, int64_t b) {
    const long double q = RCPUDivideExt(static_cast<long double>(a), static_cast<long double>(b));
    return CurOf(q * 10000.0L);
}

long double ExtOp(int op, long double a, long double b) {
    switch (op) {
        case 0: return RCPUCheckExt(a + b, a, b);
        case 1: return RCPUCheckExt(a - b, a, b);
        case 2: return RCPUCheckExt(a * b, a, b);
        default: return RCPUDivideExt(a, b);
    }
}

int64_t CurOp(int op, int64_t a, int64_t b) {
    switch (op) {
        case 0: return CurOf(static_cast<long double>(a) + static_cast<long double>(b));
        case 1: return CurOf(static_cast<long double>(a) - static_cast<long double>(b));
        case 2: return CurMultiply(a, b);
        default: return CurDivide(a, b);
    }
}

int32_t IntOf(int32_t v) { return v; }

// Whether the jump instruction (25-31) jumps under the condition.
bool JumpTaken(uint8_t op, int8_t condition) {
    switch (op) {
        case 25: return condition == 0;
        case 26: return condition != 0;
        case 27: return condition < 0;
        case 28: return condition <= 0;
        case 29: return condition > 0;
        case 30: return condition >= 0;
        default: return true;
    }
}

// The signed offset of a zig-zag coded operand.
int64_t ZigZagOffset(uint32_t v) { return (v & 1) == 0 ? int64_t(v / 2) : -int64_t((uint64_t(v) + 1) / 2); }

}  // namespace

// Runs whole-number statements one after another while the code holds them, each with the same effect on the
// stack, the memory and the condition as its instructions one by one:
//   [1][A][1][B][125-127]          A := A op B
//   [1][A][1][B][39-44][C][139]    C := A rel B, then the condition from C
// where every address is one mode byte of mode 0-2, each followed by any jump instruction (25-31). The runner's
// fields are copied into locals first, as the stores through byte pointers would otherwise make the compiler
// reload them after every store.
bool TRCPURunner::RunWordStatements() {
    const int64_t sp = FStackPosition;
    if (sp < 8 || sp > FStackSize) return false;
    const uint8_t* const code = FCodeBase;
    const uint64_t codeSize = uint32_t(FCodeSize);
    uint8_t* const stack = FStackMem;
    const int64_t stackSize = FStackSize;
    const uint32_t stackBase = FStackBase;
    const int64_t frame = FFramePosition;
    uint8_t* const data = FDataBase;
    const uint64_t dataSize = uint32_t(FDataSize);
    const uint32_t dataAddress = FDataAddress;
    int8_t condition = FCondition;
    uint64_t at = uint32_t(FInstructionPosition);
    bool ran = false;

    // The host bytes of an address operand for `width` bytes, formed as NextAddress forms it while the stack
    // position is `position`, with its script address in `address`; null where NextAddress or the access would
    // raise or read further bytes. Stack and data addresses lie in the run's stack block and the current
    // module's data block.
    const auto operand = [&](uint8_t m, int64_t position, uint32_t width, uint32_t& address) -> uint8_t* {
        const uint32_t k = m & 63;
        const uint32_t mode = m >> 6;
        if (mode == 2) [[likely]] {
            if (k == 63 || k + width > dataSize) return nullptr;
            address = dataAddress + k;
            return data + k;
        }
        if (k == 63 || mode == 3) return nullptr;
        const int64_t offset = (mode == 0 ? frame : position) + ZigZagOffset(k);
        if (offset < 0 || offset + width > stackSize) return nullptr;
        address = stackBase + static_cast<uint32_t>(offset);
        return stack + offset;
    };

    for (;;) {
        if (at + 5 > codeSize) break;
        const uint8_t* p = code + at;
        if (p[0] != 1 || p[2] != 1) break;
        const uint8_t op = p[4];
        uint32_t a = 0, b = 0, c = 0;
        uint8_t* x = operand(p[1], sp, 4, a);
        uint8_t* y = operand(p[3], sp - 4, 4, b);
        if (x == nullptr || y == nullptr) break;
        // The words the pushes leave below the stack position, then the operation on what the addresses hold
        // (which may be those very words).
        if (op >= 125 && op <= 127) {
            std::memcpy(stack + sp - 4, &a, 4);
            std::memcpy(stack + sp - 8, &b, 4);
            uint32_t l, r;
            std::memcpy(&l, x, 4);
            std::memcpy(&r, y, 4);
            const uint32_t v = op == 125 ? l + r : op == 126 ? l - r : l * r;
            std::memcpy(x, &v, 4);
            at += 5;
        } else if (op >= 39 && op <= 44 && at + 7 <= codeSize && p[6] == 139) {
            uint8_t* result = operand(p[5], sp, 1, c);
            if (result == nullptr) break;
            std::memcpy(stack + sp - 4, &a, 4);
            std::memcpy(stack + sp - 8, &b, 4);
            std::memcpy(stack + sp - 4, &c, 4);
            int32_t l, r;
            std::memcpy(&l, x, 4);
            std::memcpy(&r, y, 4);
            // Bit (0 less, 1 equal, 2 greater) of each relation =, <>, <, >, <=, >= that holds.
            static constexpr uint8_t kHolds[6] = {0b010, 0b101, 0b001, 0b100, 0b011, 0b110};
            const unsigned order = l < r ? 0 : l == r ? 1 : 2;
            const uint8_t holds = (kHolds[op - 39] >> order) & 1;
            *result = holds;
            // The test reads the byte at the word it pops, which the result itself may have changed.
            uint32_t tested;
            std::memcpy(&tested, stack + sp - 4, 4);
            if (tested == c) {
                condition = static_cast<int8_t>(holds ^ 1);
            } else {
                FInstructionPosition = static_cast<int32_t>(at + 7);
                FCondition = condition;
                condition = *RCPUMemory(tested, 1) != 0 ? 0 : 1;
            }
            at += 7;
        } else {
            break;
        }
        ran = true;

        // A jump that follows, done as the loop does it.
        if (at + 2 > codeSize || code[at] < 25 || code[at] > 31) continue;
        const uint8_t jumpOp = code[at];
        const uint32_t first = code[at + 1];
        const uint32_t length = first < 0x80 ? 1 : first < 0xC0 ? 2 : first < 0xE0 ? 3 : 4;
        if (at + 1 + length > codeSize) continue;
        const uint8_t* q = code + at + 1;
        const uint32_t d = length == 1   ? first
                           : length == 2 ? ((first << 8) | q[1]) - 0x8000u
                           : length == 3
                               ? ((first << 16) | (uint32_t(q[1]) << 8) | q[2]) - 0xC00000u
                               : ((first << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3]) - 0xE0000000u;
        if (!JumpTaken(jumpOp, condition)) {
            at += 1 + length;
            continue;
        }
        const int64_t target = int64_t(at) + 1 + ZigZagOffset(d);
        if (target < 0 || target > INT32_MAX) {
            // Left to the next instruction fetch to report.
            at = uint32_t(-1);
            break;
        }
        at = uint64_t(target);
    }
    FInstructionPosition = static_cast<int32_t>(at);
    FCondition = condition;
    return ran;
}

void TRCPURunner::Loop(TNativeArgs& args, std::unique_ptr<TRCPUSuspendState>& suspend) {
    uint64_t steps = FStepLimit;
    uint64_t counted = RCPUStringBytesMade();
    for (;;) {
        if (steps != 0) {
            const uint64_t stringSteps = (RCPUStringBytesMade() - counted) / kRCPUStringBytesPerStep;
            counted += stringSteps * kRCPUStringBytesPerStep;
            if (stringSteps + 1 >= steps) RCPUError("Step limit reached");
            steps -= stringSteps + 1;
        }
        const uint8_t op = NextByte();
        switch (op) {
            // ---- loads, stores and moves ----
            case 1:
                // Whole-number statements run in one go when no step limit counts their instructions.
                if (steps == 0) {
                    --FInstructionPosition;
                    if (RunWordStatements()) break;
                    ++FInstructionPosition;
                }
                PushWord(NextAddress());
                break;
            case 2: {
                const uint32_t a = NextAddress();
                const uint32_t v = PopWord();
                PushWord(a);
                PushWord(v);
                break;
            }
            case 3: PushWord(RCPUReadWord(NextAddress())); break;
            case 4: {
                const uint32_t n = NextCompact();
                const uint32_t a = NextAddress();
                if (n > uint32_t(FStackSize)) RCPUError("Stack Overflow");
                PushBlock(a, static_cast<int32_t>(n));
                break;
            }
            case 5: {
                const uint32_t n = NextCompact();
                const uint32_t at = FModule->Code().AddressOf(FInstructionPosition);
                if (uint64_t(uint32_t(FInstructionPosition)) + n > uint32_t(FCodeSize)) CodeEnd();
                PushWord(at);
                FInstructionPosition += static_cast<int32_t>(n);
                break;
            }
            case 6:
            case 7: {
                const uint32_t n = NextCompact();
                const uint32_t a = NextAddress();
                if (uint64_t(uint32_t(FInstructionPosition)) + n > uint32_t(FCodeSize)) CodeEnd();
                // The literal ends at its zero byte or after its n bytes, whichever comes first.
                const char* text = reinterpret_cast<const char*>(FCodeBase + FInstructionPosition);
                const void* zero = std::memchr(text, 0, n);
                const size_t length = zero != nullptr ? static_cast<const char*>(zero) - text : n;
                const uint32_t v = op == 7 ? PopWord() : 0;
                RCPUStoreText(a, AnsiString(text, length));
                PushWord(a);
                if (op == 7) PushWord(v);
                FInstructionPosition += static_cast<int32_t>(n);
                break;
            }
            case 8: PushWord(0); break;
            case 9: Release(NextCompact()); break;
            case 10: {
                const uint32_t n = NextCompact();
                PushWord(static_cast<uint32_t>(FFramePosition));
                FFramePosition = FStackPosition;
                PushZeros(static_cast<int32_t>(n));
                break;
            }
            case 11: {
                const uint32_t n = NextCompact();
                const uint32_t a1 = NextAddress();
                const uint32_t a2 = NextAddress();
                const uint8_t* from = RCPUMemory(RCPUReadWord(a1), n);
                std::memmove(RCPUMemory(a2, n), from, n);
                break;
            }
            case 12: {
                const uint32_t a1 = NextAddress();
                const uint32_t a2 = NextAddress();
                RCPUAssignString(a2, RCPUStringAt(RCPUReadWord(a1)));
                break;
            }
            case 13: {
                const uint32_t n = NextCompact();
                const uint32_t a1 = NextAddress();
                const uint32_t a2 = NextAddress();
                const uint32_t m = NextCompact();
                const uint32_t from = RCPUReadWord(a1);
                const uint8_t* source = from != 0 ? RCPUMemory(from, n) : RCPUMemory(FModule->Code().AddressOf(m), n);
                std::memmove(RCPUMemory(a2, n), source, n);
                break;
            }
            case 14: {
                const uint32_t a1 = NextAddress();
                const uint32_t a2 = NextAddress();
                const uint32_t a3 = NextAddress();
                Reserve(4);
                const uint32_t from = RCPUReadWord(a1);
                if (from != 0) {
                    RCPUAssignString(a2, RCPUStringAt(from));
                } else {
                    const uint32_t text = RCPUReadWord(a3);
                    RCPUStoreText(a2, text != 0 ? RCPUZeroText(text) : AnsiString());
                }
                break;
            }
            case 15: RCPUClearString(NextAddress()); break;
            case 16: {
                const uint32_t a = NextAddress();
                const uint32_t mi = NextCompact();
                const uint32_t ti = NextCompact();
                TRCPUModule* module = FModule;
                if (mi != 0) {
                    if (mi > uint32_t(FModule->ImportCount())) RCPUError("Invalid module index");
                    module = FModule->Import(static_cast<int>(mi));
                    if (module == nullptr) RCPUError("Module not linked");
                }
                if (ti < 1 || ti > uint32_t(module->Types().Count())) RCPUError("Invalid type number");
                module->Types().Item(static_cast<int>(ti) - 1)->Finalize(a);
                break;
            }
            case 117: {
                const uint32_t a1 = NextAddress();
                const uint32_t a2 = NextAddress();
                const uint8_t c = *RCPUMemory(RCPUReadWord(a1), 1);
                RCPUStoreText(a2, AnsiString(1, static_cast<char>(c)));
                break;
            }

            // ---- gathering, calls, returns, jumps ----
            case 17: Gather(args, NextAddress(), 4); break;
            case 18: {
                const uint32_t a = NextAddress();
                const uint32_t s = NextCompact();
                Gather(args, RCPUReadWord(a), s);
                break;
            }
            case 19:
            case 20:
                if (!Return(NextCompact(), op == 19)) return;
                break;
            case 21: {
                const uint32_t target = NextCompact();
                PushWord(RCPUObjectRef(FModule));
                PushWord(static_cast<uint32_t>(FInstructionPosition));
                FInstructionPosition = static_cast<int32_t>(target);
                break;
            }
            case 22: {
                const uint8_t kind = NextByte();
                const uint32_t a = NextAddress();
                const uint32_t p = NextCodeWord();
                CallNative(args, kind, kind < 14 ? RCPUReadWord(a) : 0, p);
                break;
            }
            case 23: {
                CallNative(args, -1, 0, NextCodeWord());
                break;
            }
            case 24:
            case 32: {
                const uint32_t mi = NextCompact();
                const uint32_t target = NextCompact();
                TRCPUModule* module = FModule;
                if (mi != 0) {
                    if (mi > uint32_t(FModule->ImportCount())) RCPUError("Invalid module index");
                    module = FModule->Import(static_cast<int>(mi));
                }
                if (op == 24) {
                    PushWord(RCPUObjectRef(FModule));
                    PushWord(static_cast<uint32_t>(FInstructionPosition));
                }
                SwitchModule(module);
                FInstructionPosition = static_cast<int32_t>(target);
                break;
            }
            case 25:
            case 26:
            case 27:
            case 28:
            case 29:
            case 30:
            case 31: {
                const int64_t start = FInstructionPosition;
                const int64_t delta = ZigZagOffset(NextCompact());
                if (JumpTaken(op, FCondition)) {
                    const int64_t target = start + delta;
                    FInstructionPosition = target < 0 || target > INT32_MAX ? -1 : static_cast<int32_t>(target);
                }
                break;
            }
            case 139: FCondition = *RCPUMemory(PopWord(), 1) != 0 ? 0 : 1; break;
            case 136:
            case 141: break;
            case 137: return;
            case 140: {
                auto state = std::make_unique<TRCPUSuspendState>();
                state->StackPosition = FStackPosition;
                state->FramePosition = FFramePosition;
                state->Module = FModule;
                state->InstructionPosition = FInstructionPosition;
                state->Stack = std::move(FStack);
                state->StackSize = FStackSize;
                state->Condition = FCondition;
                suspend = std::move(state);
                return;
            }

            // ---- comparisons ----
            case 33 ... 68: {
                const uint32_t r = PopWord();
                const uint32_t l = PopWord();
                const uint32_t a = NextAddress();
                PushWord(a);
                const int group = (op - 33) / 6;
                const int rel = (op - 33) % 6;
                bool result;
                switch (group) {
                    case 0:
                    case 4: result = Relation(rel, RCPULoad<uint8_t>(l), RCPULoad<uint8_t>(r)); break;
                    case 1: result = Relation(rel, RCPULoad<int32_t>(l), RCPULoad<int32_t>(r)); break;
                    case 2: result = Relation(rel, RCPULoadExt(l), RCPULoadExt(r)); break;
                    case 3: result = Relation(rel, RCPULoad<int64_t>(l), RCPULoad<int64_t>(r)); break;
                    default:
                        result = Relation(rel, RCPUStringOf(RCPUStringAt(l)), RCPUStringOf(RCPUStringAt(r)));
                        break;
                }
                RCPUStore<uint8_t>(a, result ? 1 : 0);
                break;
            }

            // ---- binary arithmetic ----
            case 69 ... 89: {
                const uint32_t r = PopWord();
                const uint32_t l = PopWord();
                const uint32_t a = NextAddress();
                PushWord(a);
                if (op <= 71) {
                    const uint8_t x = RCPULoad<uint8_t>(l);
                    const uint8_t y = RCPULoad<uint8_t>(r);
                    const uint8_t v = op == 69 ? (x != 0 || y != 0) : op == 70 ? (x ^ y) : (x != 0 && y != 0);
                    RCPUStore<uint8_t>(a, v);
                } else if (op <= 81) {
                    const uint32_t x = RCPULoad<uint32_t>(l);
                    const uint32_t y = RCPULoad<uint32_t>(r);
                    uint32_t v;
                    switch (op) {
                        case 72: v = x + y; break;
                        case 73: v = x - y; break;
                        case 74: v = x * y; break;
                        case 75: v = uint32_t(IntDivide(int32_t(x), int32_t(y), false)); break;
                        case 76: v = uint32_t(IntDivide(int32_t(x), int32_t(y), true)); break;
                        case 77: v = x | y; break;
                        case 78: v = x ^ y; break;
                        case 79: v = x & y; break;
                        case 80: v = x << (y % 32); break;
                        default: v = x >> (y % 32); break;
                    }
                    RCPUStore<uint32_t>(a, v);
                } else if (op <= 85) {
                    RCPUStoreExt(a, ExtOp(op - 82, RCPULoadExt(l), RCPULoadExt(r)));
                } else {
                    const int which = op == 86 ? 0 : op == 87 ? 1 : op == 88 ? 2 : 3;
                    RCPUStore<int64_t>(a, CurOp(which, RCPULoad<int64_t>(l), RCPULoad<int64_t>(r)));
                }
                break;
            }

            // ---- unary ----
            case 90 ... 94: {
                const uint32_t s = PopWord();
                const uint32_t a = NextAddress();
                PushWord(a);
                switch (op) {
                    case 90: *RCPUMemory(a, 1) ^= 1; break;
                    case 91: RCPUStore<uint32_t>(a, ~RCPULoad<uint32_t>(s)); break;
                    case 92: RCPUStore<uint32_t>(a, 0u - RCPULoad<uint32_t>(s)); break;
                    case 93: RCPUStoreExt(a, -RCPULoadExt(s)); break;
                    default: RCPUStore<int64_t>(a, CurOf(-static_cast<long double>(RCPULoad<int64_t>(s)))); break;
                }
                break;
            }

            // ---- conversions ----
            case 95 ... 116: {
                const uint32_t s = PopWord();
                const uint32_t a = NextAddress();
                PushWord(a);
                switch (op) {
                    case 95: RCPUStore<int32_t>(a, RCPULoad<int8_t>(s)); break;
                    case 96: RCPUStore<int32_t>(a, RCPULoad<uint8_t>(s)); break;
                    case 97: RCPUStore<int32_t>(a, RCPULoad<int16_t>(s)); break;
                    case 98: RCPUStore<int32_t>(a, RCPULoad<uint16_t>(s)); break;
                    case 99:
                    case 100: RCPUStore<uint8_t>(a, RCPULoad<uint8_t>(s)); break;
                    case 101:
                    case 102: RCPUStore<uint16_t>(a, RCPULoad<uint16_t>(s)); break;
                    case 103: RCPUStoreSingle(a, RCPULoad<int32_t>(s)); break;
                    case 104: RCPUStoreDouble(a, RCPULoad<int32_t>(s)); break;
                    case 105: RCPUStoreExt(a, RCPULoad<int32_t>(s)); break;
                    case 106: RCPUStore<int64_t>(a, int64_t(RCPULoad<int32_t>(s)) * 10000); break;
                    case 107: RCPUStoreExt(a, RCPULoad<int8_t>(s)); break;
                    case 108: RCPUStoreExt(a, RCPULoad<uint8_t>(s)); break;
                    case 109: RCPUStoreExt(a, RCPULoad<int16_t>(s)); break;
                    case 110: RCPUStoreExt(a, RCPULoad<uint16_t>(s)); break;
                    case 111: RCPUStoreExt(a, RCPULoad<float>(s)); break;
                    case 112: RCPUStoreExt(a, RCPULoad<double>(s)); break;
                    case 113: RCPUStoreExt(a, static_cast<long double>(RCPULoad<int64_t>(s)) / 10000.0L); break;
                    case 114: RCPUStoreSingle(a, RCPULoadExt(s)); break;
                    case 115: RCPUStoreDouble(a, RCPULoadExt(s)); break;
                    default: RCPUStore<int64_t>(a, CurOf(RCPULoadExt(s) * 10000.0L)); break;
                }
                break;
            }
            case 118: {
                const uint32_t s = PopWord();
                const uint8_t from = NextByte();
                const uint8_t to = NextByte();
                const uint32_t a = NextAddress();
                PushWord(a);
                int32_t i = 0;
                long double e = 0;
                switch (from) {
                    case 95: i = IntOf(RCPULoad<int8_t>(s)); break;
                    case 96: i = IntOf(RCPULoad<uint8_t>(s)); break;
                    case 97: i = IntOf(RCPULoad<int16_t>(s)); break;
                    case 98: i = IntOf(RCPULoad<uint16_t>(s)); break;
                    case 107: e = RCPULoad<int8_t>(s); break;
                    case 108: e = RCPULoad<uint8_t>(s); break;
                    case 109: e = RCPULoad<int16_t>(s); break;
                    case 110: e = RCPULoad<uint16_t>(s); break;
                    case 111: e = RCPULoad<float>(s); break;
                    case 112: e = RCPULoad<double>(s); break;
                    case 113: e = static_cast<long double>(RCPULoad<int64_t>(s)) / 10000.0L; break;
                    default: break;
                }
                switch (to) {
                    case 99:
                    case 100: RCPUStore<uint8_t>(a, static_cast<uint8_t>(i)); break;
                    case 101:
                    case 102: RCPUStore<uint16_t>(a, static_cast<uint16_t>(i)); break;
                    case 103: RCPUStoreSingle(a, i); break;
                    case 104: RCPUStoreDouble(a, i); break;
                    case 106: RCPUStore<int64_t>(a, int64_t(i) * 10000); break;
                    case 114: RCPUStoreSingle(a, e); break;
                    case 115: RCPUStoreDouble(a, e); break;
                    case 116: RCPUStore<int64_t>(a, CurOf(e * 10000.0L)); break;
                    default: break;
                }
                break;
            }

            // ---- block and string moves ----
            case 119 ... 124: {
                const uint32_t first = PopWord();
                const uint32_t second = PopWord();
                const bool destinationOnTop = op == 121 || op == 124;
                const uint32_t source = destinationOnTop ? second : first;
                const uint32_t destination = destinationOnTop ? first : second;
                if (op <= 121) {
                    const uint32_t n = NextCompact();
                    const uint8_t* from = RCPUMemory(source, n);
                    std::memmove(RCPUMemory(destination, n), from, n);
                } else {
                    RCPUAssignString(destination, RCPUStringAt(source));
                }
                if (op != 119 && op != 122) PushWord(destination);
                break;
            }

            // ---- compound assignments ----
            case 125 ... 135: {
                const uint32_t r = PopWord();
                const uint32_t l = PopWord();
                if (op <= 127) {
                    const uint32_t x = RCPULoad<uint32_t>(l);
                    const uint32_t y = RCPULoad<uint32_t>(r);
                    RCPUStore<uint32_t>(l, op == 125 ? x + y : op == 126 ? x - y : x * y);
                } else if (op <= 131) {
                    RCPUStoreExt(l, ExtOp(op - 128, RCPULoadExt(l), RCPULoadExt(r)));
                } else {
                    RCPUStore<int64_t>(l, CurOp(op - 132, RCPULoad<int64_t>(l), RCPULoad<int64_t>(r)));
                }
                break;
            }

            // ---- concatenation ----
            case 138: {
                const uint32_t r = PopWord();
                const uint32_t l = PopWord();
                const uint32_t a = NextAddress();
                PushWord(a);
                const uint32_t left = RCPUStringAt(l);
                const uint32_t right = RCPUStringAt(r);
                RCPUConcat(a, left, right);
                break;
            }

            default: RCPUError(Format("Cannot execute command (%.2X)", {int(op)}));
        }
    }
}
