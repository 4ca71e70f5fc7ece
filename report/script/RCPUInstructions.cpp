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

// What a decoded whole-number statement depends on besides its code bytes: the run's blocks, its stack position
// and its frame. While they stay the same every operand of the statement has a fixed place.
struct TWordContext {
    const uint8_t* Code = nullptr;
    uint64_t CodeSize = 0;
    uint8_t* Stack = nullptr;
    int64_t StackSize = 0;
    uint32_t StackBase = 0;
    int64_t Frame = 0;
    int64_t Position = 0;
    uint8_t* Data = nullptr;
    uint64_t DataSize = 0;
    uint32_t DataAddress = 0;
    bool operator==(const TWordContext&) const = default;
};

// A whole-number statement and the jump after it, decoded.
struct TWordStep {
    uint8_t* X;       // the assigned or left operand
    uint8_t* Y;       // the right operand
    uint8_t* Result;  // a comparison's result byte
    // The two words the pushes leave below the stack position, lowest first: the address of Y, then that of X
    // for an assignment or that of Result for a comparison.
    uint8_t Pushed[8];
    uint32_t C;           // the address of Result
    uint32_t At;          // the code position of the statement
    uint32_t Next[2];     // the code position after it: [0] with the jump not taken or no jump, [1] taken
    TWordStep* Link[2];   // the step decoded at Next[i]; null while not known
    uint32_t Checked;     // the run of statements that last found the code bytes as they were decoded
    uint8_t Bytes[12];    // the code bytes the decoding read, from At on
    uint8_t Length;       // how many
    uint8_t Kind;         // 0 add, 1 subtract, 2 multiply, 3 compare
    uint8_t Holds;        // a comparison's bit (0 less, 1 equal, 2 greater) of each order for which it holds
    uint8_t Taken;        // bit (0 negative, 1 zero, 2 positive) of each condition under which the jump is taken
    bool ResultOnPushed;  // Result lies in the upper pushed word, so the test may read another address
    // The conditions (bits as in Taken) under which the run goes on to the step after this one in the table: it
    // then does so by a branch rather than by the link it loads, so the processor need not wait for that load.
    uint8_t FallsThrough;
};
constexpr uint8_t kCompare = 3;

// The bit of a condition in TWordStep::Taken.
uint8_t ConditionBit(int8_t condition) { return uint8_t(1u << ((condition >= 0) + (condition > 0))); }

// Whether the code at `at` may start a whole-number statement: two pushes and an operation that fuses.
bool StartsWordStatement(const uint8_t* code, uint64_t codeSize, uint64_t at) {
    if (at + 5 > codeSize) return false;
    const uint8_t* p = code + at;
    return p[0] == 1 && p[2] == 1 && ((p[4] >= 125 && p[4] <= 127) || (p[4] >= 39 && p[4] <= 44));
}

// The host bytes of an address operand for `width` bytes, formed as NextAddress forms it while the stack
// position is `position`, with its script address in `address`; null where NextAddress or the access would
// raise or read further bytes. Stack and data addresses lie in the run's stack block and the current module's
// data block.
uint8_t* WordOperand(const TWordContext& x, uint8_t m, int64_t position, uint32_t width, uint32_t& address) {
    const uint32_t k = m & 63;
    const uint32_t mode = m >> 6;
    if (mode == 2) [[likely]] {
        if (k == 63 || k + width > x.DataSize) return nullptr;
        address = x.DataAddress + k;
        return x.Data + k;
    }
    if (k == 63 || mode == 3) return nullptr;
    const int64_t offset = (mode == 0 ? x.Frame : position) + ZigZagOffset(k);
    if (offset < 0 || offset + width > x.StackSize) return nullptr;
    address = x.StackBase + static_cast<uint32_t>(offset);
    return x.Stack + offset;
}

// The statement at `at` with its jump into `s`; false where there is none, or where running it would raise.
bool DecodeWordStep(const TWordContext& x, uint64_t at, TWordStep& s) {
    if (!StartsWordStatement(x.Code, x.CodeSize, at)) return false;
    const uint8_t* p = x.Code + at;
    const uint8_t op = p[4];
    uint32_t a = 0, b = 0;
    s.X = WordOperand(x, p[1], x.Position, 4, a);
    s.Y = WordOperand(x, p[3], x.Position - 4, 4, b);
    if (s.X == nullptr || s.Y == nullptr) return false;
    uint64_t end = at + 5;
    if (op >= 125) {
        s.Kind = op - 125;
        s.Result = nullptr;
        s.ResultOnPushed = false;
    } else {
        if (at + 7 > x.CodeSize || p[6] != 139) return false;
        s.Result = WordOperand(x, p[5], x.Position, 1, s.C);
        if (s.Result == nullptr) return false;
        static constexpr uint8_t kHolds[6] = {0b010, 0b101, 0b001, 0b100, 0b011, 0b110};
        s.Kind = kCompare;
        s.Holds = kHolds[op - 39];
        const uint8_t* upper = x.Stack + x.Position - 4;
        s.ResultOnPushed = s.Result >= upper && s.Result < upper + 4;
        // The comparison's result address takes the place of the first push.
        a = s.C;
        end = at + 7;
    }
    std::memcpy(s.Pushed, &b, 4);
    std::memcpy(s.Pushed + 4, &a, 4);
    s.At = static_cast<uint32_t>(at);
    s.Link[0] = s.Link[1] = nullptr;
    s.FallsThrough = 0;
    s.Next[0] = s.Next[1] = static_cast<uint32_t>(end);
    s.Taken = 0;
    // A jump that follows; one that runs past the code is left to the loop to report. `read` is the end of the
    // bytes looked at.
    uint64_t read = end;
    if (end + 2 <= x.CodeSize) {
        read = end + 1;
        const uint8_t jumpOp = x.Code[end];
        if (jumpOp >= 25 && jumpOp <= 31) {
            const uint32_t first = x.Code[end + 1];
            const uint32_t length = first < 0x80 ? 1 : first < 0xC0 ? 2 : first < 0xE0 ? 3 : 4;
            read = end + 2;
            if (end + 1 + length <= x.CodeSize) {
                const uint8_t* q = x.Code + end + 1;
                const uint32_t d =
                    length == 1   ? first
                    : length == 2 ? ((first << 8) | q[1]) - 0x8000u
                    : length == 3
                        ? ((first << 16) | (uint32_t(q[1]) << 8) | q[2]) - 0xC00000u
                        : ((first << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3]) - 0xE0000000u;
                for (int8_t condition : {-1, 0, 1})
                    if (JumpTaken(jumpOp, condition)) s.Taken |= ConditionBit(condition);
                read = end + 1 + length;
                s.Next[0] = static_cast<uint32_t>(read);
                const int64_t target = int64_t(end) + 1 + ZigZagOffset(d);
                // A target out of range is left to the next instruction fetch to report, at position -1.
                s.Next[1] = target < 0 || target > INT32_MAX ? uint32_t(-1) : static_cast<uint32_t>(target);
            }
        }
    }
    s.Length = static_cast<uint8_t>(read - at);
    std::memcpy(s.Bytes, p, s.Length);
    return true;
}

}  // namespace

// The decoded whole-number statements of a runner, kept from one run of such statements to the next while their
// context stays the same. A table that is full ends the run of statements, and starts again with the next run.
struct TRCPURunner::TWordSteps {
    static constexpr int kSize = 32;
    TWordContext Context;
    TWordStep Steps[kSize];
    int Count = 0;
    // Counts the runs of statements, so that a step's code bytes are compared once in each run.
    uint32_t Run = 0;

    // The step of the statement at `at`, decoded when new; null where there is none or the table is full.
    TWordStep* Find(uint32_t at) {
        for (int i = 0; i < Count; ++i)
            if (Steps[i].At == at) return &Steps[i];
        if (Count == kSize) return nullptr;
        TWordStep& s = Steps[Count];
        if (!DecodeWordStep(Context, at, s)) return nullptr;
        s.Checked = Run;
        ++Count;
        return &s;
    }

    // The step `s` once its code bytes, and those of the steps it falls through to, are found as they were
    // decoded in this run; where the code has changed, the table starts again from the statement at s.
    TWordStep* Enter(TWordStep* s) {
        for (TWordStep* u = s; u->Checked != Run; ++u) {
            if (std::memcmp(Context.Code + u->At, u->Bytes, u->Length) != 0) {
                const uint32_t at = s->At;
                Count = 0;
                return Find(at);
            }
            u->Checked = Run;
            if (u->FallsThrough == 0) break;
        }
        return s;
    }
};

void TRCPURunner::TWordStepsFree::operator()(TWordSteps* steps) const { delete steps; }

// Runs whole-number statements one after another while the code holds them, each with the same effect on the
// stack, the memory and the condition as its instructions one by one:
//   [1][A][1][B][125-127]          A := A op B
//   [1][A][1][B][39-44][C][139]    C := A rel B, then the condition from C
// where every address is one mode byte of mode 0-2, each followed by any jump instruction (25-31). A statement is
// decoded and checked the first time a run reaches it; loops then go from step to step by the links of the decoded
// table. The code cannot change during a run of statements (they write the stack and the data block only), but
// may between runs, so each run compares the code bytes of the steps it takes up again.
bool TRCPURunner::RunWordStatements() {
    const int64_t sp = FStackPosition;
    if (sp < 8 || sp > FStackSize) return false;
    uint32_t at = uint32_t(FInstructionPosition);
    if (!StartsWordStatement(FCodeBase, uint32_t(FCodeSize), at)) return false;
    if (!FWordSteps) FWordSteps.reset(new TWordSteps);
    TWordSteps& table = *FWordSteps;
    const TWordContext context{FCodeBase, uint32_t(FCodeSize), FStackMem,   FStackSize, FStackBase, FFramePosition, sp,
                               FDataBase, uint32_t(FDataSize), FDataAddress};
    if (!(table.Context == context)) {
        table.Context = context;
        table.Count = 0;
    }
    if (++table.Run == 0) {
        // Checked marks of runs long past would read as this run's.
        table.Count = 0;
        table.Run = 1;
    }
    TWordStep* s = table.Find(at);
    if (s == nullptr && table.Count == TWordSteps::kSize) {
        table.Count = 0;
        s = table.Find(at);
    }
    if (s == nullptr) return false;
    s = table.Enter(s);
    if (s == nullptr) return false;

    uint8_t* const pushed = FStackMem + sp - 8;
    const uint32_t run = table.Run;
    int8_t condition = FCondition;
    uint8_t conditionBit = ConditionBit(condition);
    for (;;) {
        // The words the pushes leave, then the operation on what the addresses hold (which may be those words).
        std::memcpy(pushed, s->Pushed, 8);
        uint32_t l, r;
        std::memcpy(&l, s->X, 4);
        std::memcpy(&r, s->Y, 4);
        if (s->Kind != kCompare) {
            const uint32_t v = s->Kind == 0 ? l + r : s->Kind == 1 ? l - r : l * r;
            std::memcpy(s->X, &v, 4);
        } else {
            const int32_t x = static_cast<int32_t>(l), y = static_cast<int32_t>(r);
            const uint8_t holds = (s->Holds >> ((x >= y) + (x > y))) & 1;
            *s->Result = holds;
            // The test reads the byte at the word it pops, which the result itself may have changed.
            uint32_t tested = s->C;
            if (s->ResultOnPushed) [[unlikely]]
                std::memcpy(&tested, pushed + 4, 4);
            if (tested == s->C) [[likely]] {
                condition = static_cast<int8_t>(holds ^ 1);
                conditionBit = uint8_t(4u >> holds);
            } else {
                FInstructionPosition = static_cast<int32_t>(s->At + 7);
                FCondition = condition;
                condition = *RCPUMemory(tested, 1) != 0 ? 0 : 1;
                conditionBit = ConditionBit(condition);
            }
        }
        if ((s->FallsThrough & conditionBit) != 0) [[likely]] {
            ++s;
            continue;
        }
        const int taken = (s->Taken & conditionBit) != 0;
        TWordStep* next = s->Link[taken];
        if (next == nullptr) {
            const uint32_t to = s->Next[taken];
            next = table.Find(to);
            if (next == nullptr) {
                at = to;
                break;
            }
            s->Link[taken] = next;
            if (taken == 0 && next == s + 1) s->FallsThrough = s->Taken ^ 7;
        }
        if (next->Checked != run) [[unlikely]] {
            const uint32_t to = next->At;
            next = table.Enter(next);
            if (next == nullptr) {
                at = to;
                break;
            }
        }
        s = next;
    }
    FInstructionPosition = static_cast<int32_t>(at);
    FCondition = condition;
    return true;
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
