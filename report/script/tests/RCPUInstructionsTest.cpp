// The instruction set, group by group. Operands live in the module's globals: left at 0, right at 16,
// result at 32; a result address for external calls is held at 60.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "platform/rtl/Extended.h"
#include "report/output/VpDefine.h"
#include "report/script/RCPUModule.h"
#include "report/script/RCPURunner.h"
#include "testing/report/RCPUModuleBuilder.h"

namespace {

// The slots lie 16 bytes apart, so the widest operand used here, an extended, does not reach into
// the next one.
constexpr uint32_t L = 0, R = 16, A = 32;

// Holds one built module with 96 bytes of globals. Operands are written straight into those
// globals before Run and results are read back from them afterwards, so the code under test sees
// plain memory.
struct TCalc {
    std::unique_ptr<TRCPUModule> M;
    // The builder must already hold its code, types and further variables, because the module is
    // built here.
    explicit TCalc(TRCPUModuleBuilder& b) {
        b.AddVar("Area", nullptr, 0, 96);
        M = b.Build();
    }
    uint8_t* Data() { return M->DataArea().Data(); }
    // The address as the module's code sees it. It is what goes into a global that acts as a
    // pointer, and what the string helpers take; Data() gives the host's pointer to the same
    // bytes.
    uint32_t Addr(uint32_t offset) { return M->DataArea().Base() + offset; }
    template <class T>
    void Set(uint32_t offset, T v) {
        // A byte copy, so an offset need not be aligned for T and no object of type T has to exist
        // in the data area.
        std::memcpy(Data() + offset, &v, sizeof(T));
    }
    template <class T>
    T Get(uint32_t offset) {
        T v;
        std::memcpy(&v, Data() + offset, sizeof(T));
        return v;
    }
    void SetExt(uint32_t offset, long double v) { LongDoubleToExtended(v, Data() + offset); }
    long double GetExt(uint32_t offset) { return ExtendedToLongDouble(Data() + offset); }
    // The slot then holds a counted string, which the tests release with RCPUClearString when they
    // are done with it.
    void SetStr(uint32_t offset, const AnsiString& s) { RCPUStoreText(Addr(offset), s); }
    AnsiString GetStr(uint32_t offset) { return RCPUStringOf(RCPUStringAt(Addr(offset))); }
    // Starts at code offset 0 with an empty suspend state, which is dropped on return. What the
    // code raises passes through to the caller.
    void Run() {
        std::unique_ptr<TRCPUSuspendState> state;
        M->Execute(0, state);
    }
};

// left OP right -> result, through the pops of the binary groups.
std::unique_ptr<TCalc> Binary(uint8_t op) {
    TRCPUModuleBuilder b;
    // Instruction 1 pushes an address, so the left one lies below the right one when the operation
    // takes them. The result address is part of the operation itself, and 137 ends the run.
    b.Code.Op(1).Data(L).Op(1).Data(R).Op(op).Data(A).Op(137);
    return std::make_unique<TCalc>(b);
}

std::unique_ptr<TCalc> Unary(uint8_t op) {
    TRCPUModuleBuilder b;
    b.Code.Op(1).Data(L).Op(op).Data(A).Op(137);
    return std::make_unique<TCalc>(b);
}

// These operations carry no result address: the outcome goes back through the first address
// pushed, so the left operand is also the target.
std::unique_ptr<TCalc> Compound(uint8_t op) {
    TRCPUModuleBuilder b;
    b.Code.Op(1).Data(L).Op(1).Data(R).Op(op).Op(137);
    return std::make_unique<TCalc>(b);
}

// Currency is a whole number of ten-thousandths: 2.25 becomes 22500 and -0.75 becomes -7500.
// Rounding, not truncating, keeps a product that falls just short of a whole number from losing
// one unit.
int64_t Cur(double v) { return static_cast<int64_t>(std::llround(v * 10000)); }

}  // namespace

TEST(RCPUInstructions, Comparisons) {
    // Operand widths differ from group to group, so a case stores its own operands through a
    // function instead of listing two numbers.
    const struct {
        uint8_t op;
        std::function<void(TCalc&)> set;
        uint8_t expected;
    } cases[] = {
        {35,
         [](TCalc& c) {
             c.Set<uint8_t>(L, 1);
             c.Set<uint8_t>(R, 0xFF);
         },
         1},  // byte < is unsigned
        {61,
         [](TCalc& c) {
             c.Set<uint8_t>(L, 0xFF);
             c.Set<uint8_t>(R, 1);
         },
         0},
        {41,
         [](TCalc& c) {
             // All bits set is -1 as an int and so less than 0; read as unsigned it would be the
             // largest value and the result would be 0.
             c.Set<uint32_t>(L, 0xFFFFFFFF);
             c.Set<int32_t>(R, 0);
         },
         1},  // int < is signed
        {39,
         [](TCalc& c) {
             c.Set<int32_t>(L, 5);
             c.Set<int32_t>(R, 5);
         },
         1},
        {40,
         [](TCalc& c) {
             c.Set<int32_t>(L, 5);
             c.Set<int32_t>(R, 5);
         },
         0},
        {42,
         [](TCalc& c) {
             c.Set<int32_t>(L, 6);
             c.Set<int32_t>(R, 5);
         },
         1},
        {43,
         [](TCalc& c) {
             c.Set<int32_t>(L, 5);
             c.Set<int32_t>(R, 5);
         },
         1},
        {44,
         [](TCalc& c) {
             c.Set<int32_t>(L, 4);
             c.Set<int32_t>(R, 5);
         },
         0},
        {47,
         [](TCalc& c) {
             c.SetExt(L, -0.5L);
             c.SetExt(R, 0.25L);
         },
         1},
        {45,
         [](TCalc& c) {
             c.SetExt(L, 1.5L);
             c.SetExt(R, 1.5L);
         },
         1},
        {53,
         [](TCalc& c) {
             c.Set<int64_t>(L, -1);
             c.Set<int64_t>(R, 1);
         },
         1},
        {54,
         [](TCalc& c) {
             // The widest possible gap: subtracting these two to compare them would wrap round to
             // 1 and make the left look greater.
             c.Set<int64_t>(L, INT64_MIN);
             c.Set<int64_t>(R, INT64_MAX);
         },
         0},
        {65,
         [](TCalc& c) {
             // With equal bytes up to the end of the shorter string, the shorter one is the
             // lesser.
             c.SetStr(L, "ab");
             c.SetStr(R, "abc");
         },
         1},
        {63,
         [](TCalc& c) {
             c.SetStr(L, "ab");
             c.SetStr(R, "abc");
         },
         0},
        {63, [](TCalc&) {}, 1},  // empty equals empty
        {66,
         [](TCalc& c) {
             // 0xE9 is 233 and 'z' is 122, so the left is greater; as signed characters it would
             // be -23 and come first.
             c.SetStr(L, "\xE9");
             c.SetStr(R, "z");
         },
         1},  // ordinal bytes, unsigned
        {64, [](TCalc& c) { c.SetStr(L, "a"); }, 1},
    };
    for (const auto& t : cases) {
        auto c = Binary(t.op);
        t.set(*c);
        // 7 is neither of the two expected results, so a comparison that stores nothing fails
        // whichever one is due.
        c->Set<uint8_t>(A, 7);
        c->Run();
        EXPECT_EQ(c->Get<uint8_t>(A), t.expected) << int(t.op);
        // From 63 on the operands are string slots and have to be released. Below that the same
        // bytes are plain numbers, which must not be taken for string references.
        if (t.op >= 63) {
            RCPUClearString(c->Addr(L));
            RCPUClearString(c->Addr(R));
        }
    }
}

TEST(RCPUInstructions, IntegerArithmetic) {
    // Sums, differences and products keep their low 32 bits: 65536 * 65536 is 2^32 and leaves 0.
    // Division truncates towards zero, so -7 by 2 gives -3 with remainder -1. Shift counts are
    // taken modulo 32, so 33 shifts by 1, and the right shift fills with zeros: -1 becomes
    // 0x7FFFFFFF.
    const struct {
        uint8_t op;
        int32_t l, r, expected;
    } cases[] = {
        {72, INT32_MAX, 1, INT32_MIN},
        {73, INT32_MIN, 1, INT32_MAX},
        {74, 65536, 65536, 0},
        {75, -7, 2, -3},
        {76, -7, 2, -1},
        {75, 7, -2, -3},
        {77, 0x0F, 0xF0, 0xFF},
        {78, 0xFF, 0x0F, 0xF0},
        {79, 0xFF, 0x0F, 0x0F},
        {80, 1, 33, 2},
        {81, INT32_MIN, 31, 1},
        {81, -1, 33, 0x7FFFFFFF},
    };
    for (const auto& t : cases) {
        auto c = Binary(t.op);
        c->Set<int32_t>(L, t.l);
        c->Set<int32_t>(R, t.r);
        c->Run();
        EXPECT_EQ(c->Get<int32_t>(A), t.expected) << int(t.op) << " " << t.l << " " << t.r;
    }
    // Quotient and remainder fail alike. INT32_MIN by -1 would be 2^31, one more than an int
    // holds, and raises an overflow even for the remainder, which would be 0.
    const struct {
        uint8_t op;
        int32_t l, r;
        bool overflow;
    } faults[] = {{75, 1, 0, false}, {76, 1, 0, false}, {75, INT32_MIN, -1, true}, {76, INT32_MIN, -1, true}};
    for (const auto& t : faults) {
        auto c = Binary(t.op);
        c->Set<int32_t>(L, t.l);
        c->Set<int32_t>(R, t.r);
        if (t.overflow) {
            EXPECT_THROW(c->Run(), EIntOverflow) << int(t.op);
        } else {
            EXPECT_THROW(c->Run(), EDivByZero) << int(t.op);
        }
    }
}

TEST(RCPUInstructions, BooleanArithmetic) {
    // 69 and 71 treat a nonzero byte as true and answer 0 or 1: 0 with 2 gives 1, and 3 with 4
    // gives 1 although they share no bit. 70 works on the bits, so 0x0F with 0x05 gives 0x0A.
    const struct {
        uint8_t op, l, r, expected;
    } cases[] = {{69, 0, 2, 1}, {69, 0, 0, 0}, {70, 0x0F, 0x05, 0x0A}, {71, 3, 4, 1}, {71, 3, 0, 0}};
    for (const auto& t : cases) {
        auto c = Binary(t.op);
        c->Set<uint8_t>(L, t.l);
        c->Set<uint8_t>(R, t.r);
        c->Run();
        EXPECT_EQ(c->Get<uint8_t>(A), t.expected) << int(t.op);
    }
}

TEST(RCPUInstructions, ExtendedAndCurrencyArithmetic) {
    // The results are compared exactly, so one third has to come out rounded just as the host's
    // long double division rounds it.
    const struct {
        uint8_t op;
        long double l, r, expected;
    } ext[] = {
        {82, 1.25L, 2.5L, 3.75L}, {83, 1.0L, 2.5L, -1.5L}, {84, 1.5L, -4.0L, -6.0L}, {85, 1.0L, 3.0L, 1.0L / 3.0L}};
    for (const auto& t : ext) {
        auto c = Binary(t.op);
        c->SetExt(L, t.l);
        c->SetExt(R, t.r);
        c->Run();
        EXPECT_EQ(c->GetExt(A), t.expected) << int(t.op);
    }
    // Operands and results are in ten-thousandths. A product is scaled twice and has to be divided
    // by 10000 once: 15000 * 25000 / 10000 = 37500. A quotient needs the factor put back: 10000 *
    // 10000 / 30000 = 3333.
    const struct {
        uint8_t op;
        int64_t l, r, expected;
    } cur[] = {
        {86, Cur(1.5), Cur(2.25), Cur(3.75)},
        {87, Cur(1.5), Cur(2.25), Cur(-0.75)},
        {88, 15000, 25000, 37500},
        {88, 5, 5000, 2},   // 0.0005 * 0.5 = 0.00025: half to even gives 0.0002
        {88, 15, 5000, 8},  // 0.00075 rounds to 0.0008
        {89, Cur(1), Cur(3), 3333},
        {89, Cur(1), Cur(8), 1250},
    };
    for (const auto& t : cur) {
        auto c = Binary(t.op);
        c->Set<int64_t>(L, t.l);
        c->Set<int64_t>(R, t.r);
        c->Run();
        EXPECT_EQ(c->Get<int64_t>(A), t.expected) << int(t.op) << " " << t.l << " " << t.r;
    }
    // The right operand is not set and reads as zero, since the globals start out zeroed. A
    // nonzero value over zero and zero over zero raise different exceptions.
    auto zero = Binary(85);
    zero->SetExt(L, 1);
    EXPECT_THROW(zero->Run(), EZeroDivide);
    auto invalid = Binary(85);
    EXPECT_THROW(invalid->Run(), EInvalidOp);
    // The product, 1e8000, is beyond the largest extended, about 1.2e4932, although both factors
    // are within its range.
    auto overflow = Binary(84);
    overflow->SetExt(L, 1e4000L);
    overflow->SetExt(R, 1e4000L);
    EXPECT_THROW(overflow->Run(), EOverflow);
    // Currency division by zero raises the floating-point exception, not the EDivByZero of the
    // integer group.
    auto curZero = Binary(89);
    curZero->Set<int64_t>(L, 1);
    EXPECT_THROW(curZero->Run(), EZeroDivide);
}

TEST(RCPUInstructions, UnaryOperations) {
    TRCPUModuleBuilder b;
    // The result address is the source's own, unlike in Unary, where the two slots differ.
    b.Code.Op(1).Data(L).Op(90).Data(L).Op(137);
    TCalc inPlace(b);
    inPlace.Set<uint8_t>(L, 1);
    inPlace.Run();
    EXPECT_EQ(inPlace.Get<uint8_t>(L), 0);  // with A the source itself the Boolean is negated

    auto other = Unary(90);
    other->Set<uint8_t>(L, 1);
    // 0x10 becomes 0x11 because the lowest bit of the target is flipped. Had the operation negated
    // the source, 1, the result would be 0.
    other->Set<uint8_t>(A, 0x10);
    other->Run();
    EXPECT_EQ(other->Get<uint8_t>(A), 0x11);  // the source is not read
    EXPECT_EQ(other->Get<uint8_t>(L), 1);

    auto bitNot = Unary(91);
    bitNot->Set<int32_t>(L, 0x0F0F0F0F);
    bitNot->Run();
    EXPECT_EQ(bitNot->Get<uint32_t>(A), 0xF0F0F0F0u);
    // The negative of INT32_MIN does not fit an int; it wraps to the same value and nothing is
    // raised.
    auto neg = Unary(92);
    neg->Set<int32_t>(L, INT32_MIN);
    neg->Run();
    EXPECT_EQ(neg->Get<int32_t>(A), INT32_MIN);
    auto negExt = Unary(93);
    negExt->SetExt(L, 2.5L);
    negExt->Run();
    EXPECT_EQ(negExt->GetExt(A), -2.5L);
    auto negCur = Unary(94);
    negCur->Set<int64_t>(L, 12345);
    negCur->Run();
    EXPECT_EQ(negCur->Get<int64_t>(A), -12345);
}

TEST(RCPUInstructions, Conversions) {
    // An operation reads as many low bytes of the source as its type has. 95 and 96 read the same
    // byte 0xFF, one with its sign and one without. Narrowing keeps the low bytes, so 0x123456
    // becomes 0x3456. Currency is scaled: the int -1 becomes -10000, and 25000 becomes 2.5.
    const struct {
        uint8_t op;
        uint64_t source;  // little-endian bytes of the source
        const char* what;
        long double expected;
    } cases[] = {
        {95, 0xFF, "int", -1},       {96, 0xFF, "int", 255},
        {97, 0x8000, "int", -32768}, {98, 0x8000, "int", 32768},
        {99, 0x1234, "byte", 0x34},  {101, 0x123456, "word", 0x3456},
        {103, 3, "single", 3},       {104, 0xFFFFFFFE, "double", -2},
        {105, 7, "ext", 7},          {106, 0xFFFFFFFF, "cur", -10000},
        {107, 0x80, "ext", -128},    {108, 0x80, "ext", 128},
        {109, 0xFFFF, "ext", -1},    {110, 0xFFFF, "ext", 65535},
        {113, 25000, "ext", 2.5},
    };
    for (const auto& t : cases) {
        auto c = Unary(t.op);
        c->Set<uint64_t>(L, t.source);
        c->Run();
        // A std::string, so that the comparisons below go by the text and not by the pointer. The
        // word chooses the type in which the result slot is read.
        const std::string what = t.what;
        long double got = 0;
        if (what == "int") got = c->Get<int32_t>(A);
        if (what == "byte") got = c->Get<uint8_t>(A);
        if (what == "word") got = c->Get<uint16_t>(A);
        if (what == "single") got = c->Get<float>(A);
        if (what == "double") got = c->Get<double>(A);
        if (what == "ext") got = c->GetExt(A);
        if (what == "cur") got = static_cast<long double>(c->Get<int64_t>(A));
        EXPECT_EQ(got, t.expected) << int(t.op);
    }
    auto fromSingle = Unary(111);
    fromSingle->Set<float>(L, 0.5f);
    fromSingle->Run();
    EXPECT_EQ(fromSingle->GetExt(A), 0.5L);
    // 0.1 has no exact binary form, so the extended and the double nearest to it differ; the
    // conversion has to round to that double.
    auto toDouble = Unary(115);
    toDouble->SetExt(L, 0.1L);
    toDouble->Run();
    EXPECT_EQ(toDouble->Get<double>(A), 0.1);
    auto toCur = Unary(116);
    toCur->SetExt(L, 2.5L);
    toCur->Run();
    EXPECT_EQ(toCur->Get<int64_t>(A), 25000);
    // 1e300 would still fit a double, so the target of 114 is narrower; a value beyond its range
    // raises an exception and is not stored.
    auto tooBig = Unary(114);
    tooBig->SetExt(L, 1e300L);
    EXPECT_THROW(tooBig->Run(), EOverflow);
}

TEST(RCPUInstructions, TwoStepConversion) {
    // The first step fills an int or an extended, and the second takes its input from one of them.
    // 97 turns 0x8001 into 0xFFFF8001, of which 101 keeps the low word. 1 is no conversion, so the
    // int stays 0 and 103 stores 0. 105 stores nothing as a second step, which leaves the 0x55
    // bytes in place.
    const struct {
        uint8_t from, to;
        uint32_t source;
        const char* what;
        long double expected;
    } cases[] = {
        {95, 103, 0xFE, "single", -2},     {96, 106, 3, "cur", 30000},
        {97, 101, 0x8001, "word", 0x8001}, {107, 103, 5, "single", 0},  // step 1 fills the ext only: the int stays 0
        {108, 115, 200, "double", 200},    {110, 116, 3, "cur", 30000},
        {1, 103, 5, "single", 0},          {95, 105, 5, "untouched", 0x55},
    };
    for (const auto& t : cases) {
        TRCPUModuleBuilder b;
        // The two conversions follow 118 as bytes, the first step before the second, and the
        // result address comes last.
        b.Code.Op(1).Data(L).Op(118).Byte(t.from).Byte(t.to).Data(A).Op(137);
        TCalc c(b);
        c.Set<uint32_t>(L, t.source);
        // The pattern fills eight bytes of the result slot, so a pair that stores nothing can be
        // told from one that stores zero.
        c.Set<uint64_t>(A, 0x5555555555555555ull);
        c.Run();
        const std::string what = t.what;
        long double got = 0;
        if (what == "single") got = c.Get<float>(A);
        if (what == "double") got = c.Get<double>(A);
        if (what == "word") got = c.Get<uint16_t>(A);
        if (what == "cur") got = static_cast<long double>(c.Get<int64_t>(A));
        if (what == "untouched") got = c.Get<uint8_t>(A);
        EXPECT_EQ(got, t.expected) << int(t.from) << "->" << int(t.to);
    }
}

TEST(RCPUInstructions, CompoundAssignments) {
    auto add = Compound(125);
    add->Set<int32_t>(L, 40);
    add->Set<int32_t>(R, 2);
    add->Run();
    EXPECT_EQ(add->Get<int32_t>(L), 42);
    auto mul = Compound(127);
    mul->Set<int32_t>(L, -3);
    mul->Set<int32_t>(R, 5);
    mul->Run();
    EXPECT_EQ(mul->Get<int32_t>(L), -15);
    auto div = Compound(131);
    div->SetExt(L, 1);
    div->SetExt(R, 4);
    div->Run();
    EXPECT_EQ(div->GetExt(L), 0.25L);
    // The currency scale is kept here too: 1.5 * 2.5 is 15000 * 25000 / 10000 = 37500, written
    // over the left operand.
    auto curMul = Compound(134);
    curMul->Set<int64_t>(L, 15000);
    curMul->Set<int64_t>(R, 25000);
    curMul->Run();
    EXPECT_EQ(curMul->Get<int64_t>(L), 37500);
    auto curSub = Compound(133);
    curSub->Set<int64_t>(L, 15000);
    curSub->Set<int64_t>(R, 25000);
    curSub->Run();
    EXPECT_EQ(curSub->Get<int64_t>(L), -10000);
}

TEST(RCPUInstructions, StringsKeepTheirReferenceCounts) {
    // The count covers strings left alive elsewhere, so what follows is measured against it and
    // not against zero.
    const int before = RCPUStringCount();
    {
        TRCPUModuleBuilder b;
        // The length 6 includes the closing zero. The instruction leaves a word on the stack,
        // which 9 drops.
        b.Code.Op(6).Compact(6).Data(L).Text("hello").Op(9).Compact(4);       // L := 'hello'
        // For 122 the target's address is pushed first and the source's second. R held a string of
        // its own before, which has to be released here.
        b.Code.Op(1).Data(R).Op(1).Data(L).Op(122);                           // R := L (shared)
        b.Code.Op(1).Data(L).Op(1).Data(R).Op(138).Data(A).Op(9).Compact(4);  // A := L + R
        // Target and both operands are one slot, and R still shares the old text. The sum
        // therefore has to be a new string, made before L gives up its reference.
        b.Code.Op(1).Data(L).Op(1).Data(L).Op(138).Data(L).Op(9).Compact(4);  // L := L + L
        b.Code.Op(117).Data(64).Data(68);                                     // 68 := chr(byte at [64])
        b.Code.Op(8).Op(7).Compact(4).Data(72).Text("abc").Op(9).Compact(8);  // 7 keeps the word on top
        // Empties R, which was the last slot to refer to "hello".
        b.Code.Op(15).Data(R).Op(137);
        TCalc c(b);
        // 64 holds a pointer: 117 follows it to the byte at 80 and does not convert the word at 64
        // itself.
        c.Set<uint32_t>(64, c.Addr(80));
        c.Set<uint8_t>(80, 'Q');
        c.SetStr(R, "old");
        c.Run();
        EXPECT_EQ(c.GetStr(L), "hellohello");
        EXPECT_EQ(c.GetStr(R), "");
        EXPECT_EQ(c.GetStr(A), "hellohello");
        EXPECT_EQ(c.GetStr(68), "Q");
        EXPECT_EQ(c.GetStr(72), "abc");
        // Four slots hold a string each. L and A have equal text but separate strings, while "old"
        // and "hello" are gone.
        EXPECT_EQ(RCPUStringCount(), before + 4);
        // With these four references given up, the count has to return to its starting value.
        for (uint32_t o : {L, A, 68u, 72u}) RCPUClearString(c.Addr(o));
    }
    EXPECT_EQ(RCPUStringCount(), before);
}

TEST(RCPUInstructions, StringsStopAtTheirMemoryBudgetAndReleaseIt) {
    // L := L + L doubles a 1 MiB string seven times: the seventh would pass the budget.
    TRCPUModuleBuilder b;
    for (int i = 0; i < 7; ++i) b.Code.Op(1).Data(L).Op(1).Data(L).Op(138).Data(L).Op(9).Compact(4);
    // The second round starts a new module and has to get just as far. Memory still charged to the
    // first round would stop it at an earlier doubling.
    for (int round = 0; round < 2; ++round) {
        TCalc c(b);
        c.SetStr(L, AnsiString(size_t(1) << 20, 'x'));
        EXPECT_THROW(c.Run(), EVeroPrinter);
        // Six doublings of 1 MiB make 64 MiB. The seventh raises before it stores anything, so L
        // keeps the result of the sixth.
        EXPECT_EQ(c.GetStr(L).size(), size_t(64) << 20) << "round " << round;
        RCPUClearString(c.Addr(L));
    }
}

TEST(RCPUInstructions, AStepLimitCountsTheStringBytesARunMakes) {
    // L := L + L six times, then stop: few instructions, but the 1 MiB string grows to 64 MiB on the way.
    TRCPUModuleBuilder b;
    for (int i = 0; i < 6; ++i) b.Code.Op(1).Data(L).Op(1).Data(L).Op(138).Data(L).Op(9).Compact(4);
    b.Code.Op(137);
    // The run takes 6 * 4 + 1 = 25 instructions, well under 100, so it is the bytes made that stop
    // the second case. The first case ends with 5 * 64 = 320 characters. A limit of 0 means no
    // limit.
    const struct {
        size_t start;
        uint64_t limit;
        bool stops;
    } cases[] = {{5, 100, false}, {size_t(1) << 20, 100, true}, {size_t(1) << 20, 0, false}};
    for (const auto& t : cases) {
        TCalc c(b);
        c.SetStr(L, AnsiString(t.start, 'x'));
        // The module is run through a runner of its own, because the step limit is set there and
        // TCalc::Run offers no way to it.
        TRCPURunner runner;
        runner.SetStepLimit(t.limit);
        std::unique_ptr<TRCPUSuspendState> state;
        const auto run = [&] { runner.Run(c.M.get(), nullptr, state); };
        if (t.stops)
            EXPECT_THROW(run(), EVeroPrinter) << t.start;
        else {
            run();
            EXPECT_EQ(c.GetStr(L).size(), t.start << 6);
        }
        RCPUClearString(c.Addr(L));
    }
}

TEST(RCPUInstructions, LiteralsAreBoundedByTheirLength) {
    TRCPUModuleBuilder b;
    // A reader that looked for a closing zero would run on through the stop instruction into
    // "def"; the length has to end the text.
    b.Code.Op(6).Compact(3).Data(L).Bytes("abc").Op(137).Bytes("def");  // no zero within its 3 bytes
    TCalc c(b);
    c.Run();
    EXPECT_EQ(c.GetStr(L), "abc");
    RCPUClearString(c.Addr(L));
    // The literal claims 40 bytes but the code ends after the three of "ab" and its zero. The run
    // has to raise without touching L.
    TRCPUModuleBuilder past;
    past.Code.Op(6).Compact(40).Data(L).Text("ab");
    TCalc p(past);
    EXPECT_THROW(p.Run(), EVeroPrinter);
    EXPECT_EQ(p.GetStr(L), "");
}

TEST(RCPUInstructions, MovesAndDefaults) {
    TRCPUModuleBuilder b;
    const int text = b.Code.NewLabel();
    // 60 holds the address of L, so the copy goes through that pointer and brings over the value
    // stored at L, not the pointer.
    b.Code.Op(11).Compact(4).Data(60).Data(A);                               // A := 4 bytes at [60]
    // The pointer at 64 is nil, so the two bytes come from the code at the label's offset. They
    // are the first two of "fresh", with 'f' in the low byte.
    b.Code.Op(13).Compact(2).Data(64).Data(40).LabelOffset(text);            // [64] nil: default
    // Here the pointer is set and the offset given as default plays no part. The two low bytes of
    // 0xAABBCCDD arrive, which read as 0xCCDD.
    b.Code.Op(13).Compact(2).Data(60).Data(44).Compact(0);                   // [60] set: from there
    b.Code.Op(5).Compact(6).Mark(text).Text("fresh");                        // pushes the text's address
    // Top(0) is the word pushed last, here the one holding the text's address. 121 takes the
    // source first and the target second, the other way round from 119.
    b.Code.Op(1).Top(0).Op(1).Data(52).Op(121).Compact(4).Op(9).Compact(8);  // [52] := that address
    b.Code.Op(14).Data(64).Data(48).Data(52);  // [64] nil: the text at the address held at 52
    b.Code.Op(14).Data(68).Data(56).Data(52);  // [68] points at a string slot
    b.Code.Op(9).Compact(8).Op(137);
    TCalc c(b);
    c.Set<uint32_t>(60, c.Addr(L));
    c.Set<uint32_t>(L, 0xAABBCCDD);
    c.SetStr(R, "shared");
    c.Set<uint32_t>(68, c.Addr(R));
    c.Run();
    EXPECT_EQ(c.Get<uint32_t>(A), 0xAABBCCDDu);
    EXPECT_EQ(c.Get<uint16_t>(40), uint16_t('f' | 'r' << 8));
    EXPECT_EQ(c.Get<uint16_t>(44), 0xCCDD);
    EXPECT_EQ(c.GetStr(56), "shared");
    EXPECT_EQ(c.GetStr(48), "fresh");
    // Three slots hold references: the source at R, its copy at 56 and the default text at 48.
    for (uint32_t o : {R, 48u, 56u}) RCPUClearString(c.Addr(o));
}

TEST(RCPUInstructions, JumpsAndTests) {
    // 25 and 28 jump when the tested byte was nonzero, 26 and 29 when it was zero. 30 and 31 are
    // tried with one value each; the loop below uses 31 as its plain jump back.
    const struct {
        uint8_t op;
        uint8_t tested;
        bool taken;
    } cases[] = {{25, 1, true},  {25, 0, false}, {26, 0, true},  {26, 1, false}, {27, 1, false}, {28, 1, true},
                 {28, 0, false}, {29, 0, true},  {29, 1, false}, {30, 1, true},  {31, 0, true}};
    for (const auto& t : cases) {
        TRCPUModuleBuilder b;
        const int target = b.Code.NewLabel();
        // 139 takes the address on the stack and sets the condition from the byte there. If the
        // jump is not taken, the next instruction ends the run and the result byte stays 0.
        b.Code.Op(1).Data(L).Op(139).Jump(t.op, target).Op(137);
        b.Code.Mark(target).Op(1).Data(A).Op(5).Compact(1).Byte(1).Op(119).Compact(1).Op(137);
        TCalc c(b);
        c.Set<uint8_t>(L, t.tested);
        c.Run();
        EXPECT_EQ(c.Get<uint8_t>(A), t.taken ? 1 : 0) << int(t.op) << " " << int(t.tested);
    }
    // A backward jump: count down from 3.
    TRCPUModuleBuilder loop;
    const int top = loop.Code.NewLabel();
    const int done = loop.Code.NewLabel();
    // The loop leaves when L > R is false, R being 0. The comparison stores its answer at A, and
    // 139 turns that into the condition the jump reads.
    loop.Code.Mark(top).Op(1).Data(L).Op(1).Data(R).Op(42).Data(A).Op(139).Jump(26, done);
    // The word at 20 is 1, so a pass lowers L by one and raises the counter at 40 by one. Three
    // passes take L from 3 to 0 and the counter from 0 to 3.
    loop.Code.Op(1).Data(L).Op(1).Data(16 + 4).Op(126).Op(1).Data(40).Op(1).Data(16 + 4).Op(125).Jump(31, top);
    loop.Code.Mark(done).Op(137);
    TCalc c(loop);
    c.Set<int32_t>(L, 3);
    c.Set<int32_t>(R, 0);
    c.Set<int32_t>(20, 1);
    c.Run();
    EXPECT_EQ(c.Get<int32_t>(L), 0);
    EXPECT_EQ(c.Get<int32_t>(40), 3);
}

TEST(RCPUInstructions, NearAndFarCalls) {
    TRCPUModuleBuilder lib("Lib");
    lib.AddVar("Mark", nullptr, 0, 4);
    const int entry = lib.Code.NewLabel();
    // The module's own start is a lone stop; the routine begins behind it and is reached through
    // its label. 10 opens a frame, here with no locals, and 20 returns.
    lib.Code.Op(137).Mark(entry).Op(10).Compact(0);
    lib.Code.Op(1).Data(0).Op(5).Compact(4).Word(77).Op(119).Compact(4).Op(20).Compact(0);
    std::unique_ptr<TRCPUModule> libModule = lib.Build();
    const int libEntry = lib.Code.LabelPosition(entry);

    TRCPUModuleBuilder b;
    const int sub = b.Code.NewLabel();
    // The near call names an offset in this module's code. The far call names the import by
    // number, 1 for the one added below, and the routine's offset in that module's code.
    b.Code.Op(21).LabelOffset(sub).Op(24).Compact(1).Compact(uint32_t(libEntry));
    // These instructions are reached after both calls have returned, so the 5 shows that control
    // came back.
    b.Code.Op(1).Data(A).Op(5).Compact(4).Word(5).Op(119).Compact(4).Op(137);
    b.Code.Mark(sub).Op(10).Compact(0).Op(1).Data(L).Op(5).Compact(4).Word(9).Op(119).Compact(4).Op(20).Compact(0);
    TCalc c(b);
    // The import is passed as a bare pointer and stays owned by libModule, which is declared
    // before c and so outlives it.
    c.M->AddImport(libModule.get());
    c.Run();
    EXPECT_EQ(c.Get<int32_t>(L), 9);
    EXPECT_EQ(c.Get<int32_t>(A), 5);
    EXPECT_EQ(libModule->GetIntVar("Mark"), 77);
}

namespace {
TRCPUNativeResult Answer(const TRCPUNativeCall& call) {
    TRCPUNativeResult r;
    // The number of words gathered for the call goes into the result, so leftovers from an earlier
    // call would show. Without arguments it is 0x12345678.
    r.Int = 0x12345678 + call.Count;
    r.Float = 25000.5L;
    return r;
}
TRCPUNativeResult MakeText(const TRCPUNativeCall& call) {
    RCPUStoreText(call.ResultAddress, "made " + std::to_string(call.Count));
    return {};
}
TRCPUNativeResult LeaveText(const TRCPUNativeCall&) { return {}; }
}  // namespace

TEST(RCPUInstructions, ExternalCallResultKinds) {
    // The kind decides how many bytes are stored and from which field. Whole-number kinds take the
    // low bytes of Int, so one byte is 0x78 and two are 0x5678. Kind 9 takes Float as an
    // eight-byte whole number, 25000 from 25000.5, with no further scaling. Kind 20 stores nothing
    // and leaves the pattern.
    const struct {
        uint8_t kind;
        uint32_t width;
        uint64_t expected;
    } cases[] = {
        {0, 1, 0x78},       {2, 1, 0x78},        {10, 1, 0x78},       {3, 2, 0x5678}, {4, 2, 0x5678},
        {5, 4, 0x12345678}, {12, 4, 0x12345678}, {13, 4, 0x12345678}, {9, 8, 25000},  {20, 8, 0x5555555555555555ull},
    };
    for (const auto& t : cases) {
        TRCPUModuleBuilder b;
        // Slot 60 does not receive the result; it holds the address where the result goes, which
        // is set to A below.
        b.Code.Op(22).Byte(t.kind).Data(60).External("ANSWER").Op(137);
        TCalc c(b);
        c.M->ApplyProcedure("ANSWER", &Answer);
        c.Set<uint32_t>(60, c.Addr(A));
        c.Set<uint64_t>(A, 0x5555555555555555ull);
        c.Run();
        uint64_t got = 0;
        std::memcpy(&got, c.Data() + A, t.width);
        if (t.width < 8) {
            EXPECT_EQ(c.Data()[A + t.width], 0x55) << int(t.kind);  // nothing beyond its width
        }
        EXPECT_EQ(got, t.expected) << int(t.kind);
    }
    // 25000.5 is exact in a single as well as in the wider types, so one expected value serves the
    // three kinds.
    const struct {
        uint8_t kind;
        long double expected;
    } floats[] = {{6, 25000.5L}, {7, 25000.5L}, {8, 25000.5L}};
    for (const auto& t : floats) {
        TRCPUModuleBuilder b;
        b.Code.Op(22).Byte(t.kind).Data(60).External("ANSWER").Op(137);
        TCalc c(b);
        c.M->ApplyProcedure("ANSWER", &Answer);
        c.Set<uint32_t>(60, c.Addr(A));
        c.Run();
        const long double got = t.kind == 6 ? c.Get<float>(A) : t.kind == 7 ? c.Get<double>(A) : c.GetExt(A);
        EXPECT_EQ(got, t.expected) << int(t.kind);
    }

    // Strings: the slot is emptied first; kind 20 calls nothing and drops the gathered words.
    TRCPUModuleBuilder b;
    // Two words are gathered by 17 and then dropped by the kind 20 call. The next call adds one
    // more and must see a count of 1; with the dropped words kept it would write "made 3".
    b.Code.Op(17).Data(L).Op(17).Data(L).Op(22).Byte(20).Data(60).External("MAKE");
    b.Code.Op(17).Data(L).Op(22).Byte(11).Data(60).External("MAKE");
    // LEAVE writes nothing, so R ends empty just because the slot was cleared before the call.
    b.Code.Op(22).Byte(11).Data(64).External("LEAVE").Op(137);
    TCalc c(b);
    c.M->ApplyProcedure("MAKE", &MakeText);
    c.M->ApplyProcedure("LEAVE", &LeaveText);
    c.Set<uint32_t>(60, c.Addr(A));
    c.Set<uint32_t>(64, c.Addr(R));
    c.SetStr(A, "before");
    c.SetStr(R, "kept?");
    c.Run();
    EXPECT_EQ(c.GetStr(A), "made 1");
    EXPECT_EQ(c.GetStr(R), "");
    RCPUClearString(c.Addr(A));
}

TEST(RCPUInstructions, FinalizeReleasesTheStringsOfAValue) {
    TRCPUModuleBuilder b;
    TBaseType* str = b.AddType(std::make_unique<TSimpleType>(11, 0));
    auto rec = std::make_unique<TRecordType>();
    // The types get their numbers in the order they are added: the string is 1, the int 2 and the
    // record 3. The members lie at 0, 4 and 8, which is where the values are stored below.
    rec->AddMember("A", std::make_unique<TStructureMember>(str, 0));
    rec->AddMember("N", std::make_unique<TStructureMember>(b.AddType(std::make_unique<TSimpleType>(5, 0)), 0));
    rec->AddMember("B", std::make_unique<TStructureMember>(str, 0));
    b.AddType(std::move(rec));
    // The first finalization names the record as type 3 and has to finish its work before the
    // second one raises.
    b.Code.Op(16).Data(L).Compact(0).Compact(3).Op(16).Data(L).Compact(0).Compact(9).Op(137);
    TCalc c(b);
    const int before = RCPUStringCount();
    c.SetStr(L, "one");
    c.Set<int32_t>(4, 5);
    c.SetStr(8, "two");
    EXPECT_THROW(c.Run(), EVeroPrinter);  // type 9 does not exist; type 3 was finalized before
    // Both strings of the record are gone, though the run ended in an exception, and the int
    // between them keeps its value.
    EXPECT_EQ(RCPUStringCount(), before);
    EXPECT_EQ(c.Get<int32_t>(4), 5);
}

// Whole-number statements (two address pushes and a compound assignment, or two pushes, a comparison and its
// test, each with the jump that follows) leave the memory, the words below the stack position and the condition
// as their instructions run one by one do, which a run under a step limit does; so do statements whose operands
// raise. Each program ends by copying stack words and the condition into the globals compared.
TEST(RCPUInstructions, WholeNumberStatementsActAsTheirInstructions) {
    using TCode = TRCPUCodeBuilder;
    // Globals of the run: X at 0, Y at 4, Z at 8, results from 40 on; X = 7, Y = -3, Z = 100 to start with.
    const auto condition = [](TCode& c, uint32_t to) {  // 1 into `to` when the condition is 0, else 2
        // 25 jumps when the condition is not 0, so the label `zero` is where a comparison that
        // held ends up. The values are added, which needs `to` to be 0 beforehand, the word at 12
        // to be 1 and the one at 16 to be 2.
        const int zero = c.NewLabel(), end = c.NewLabel();
        c.Jump(25, zero).Op(1).Data(to).Op(1).Data(12).Op(125).Jump(31, end);
        c.Mark(zero).Op(1).Data(to).Op(1).Data(16).Op(125).Mark(end);
    };
    const struct {
        const char* name;
        bool raises;
        std::function<void(TCode&)> code;
    } programs[] = {
        {"each assignment and relation on globals", false,
         [&](TCode& c) {
             // X goes from 7 to 4, back to 7 and then to -21, while Y stays -3. The relations
             // below therefore compare -21 with -3, in both orders.
             for (uint8_t op : {125, 126, 127}) c.Op(1).Data(0).Op(1).Data(4).Op(op);
             for (uint8_t op = 39; op <= 44; ++op) {
                 c.Op(1).Data(0).Op(1).Data(4).Op(op).Data(uint32_t(20 + op - 39)).Op(139);
                 condition(c, uint32_t(40 + 4 * (op - 39)));
                 c.Op(1).Data(4).Op(1).Data(0).Op(op).Data(uint32_t(28 + op - 39)).Op(139);
                 condition(c, uint32_t(64 + 4 * (op - 39)));
             }
         }},
        {"a counted loop", false,
         [&](TCode& c) {
             // Z counts down from 100 while it is greater than 1, and 40 gathers its values: 100 +
             // 99 + ... + 2 = 5049.
             const int top = c.NewLabel(), done = c.NewLabel();
             c.Mark(top).Op(1).Data(8).Op(1).Data(12).Op(42).Data(20).Op(139).Jump(26, done);
             c.Op(1).Data(40).Op(1).Data(8).Op(125).Op(1).Data(8).Op(1).Data(12).Op(126).Jump(31, top);
             c.Mark(done);
         }},
        {"locals, and operands on the words the pushes leave", false,
         [&](TCode& c) {
             c.Op(10).Compact(8);
             c.Op(1).Frame(-4).Op(1).Data(0).Op(125).Op(1).Frame(-8).Op(1).Frame(-4).Op(127);
             // Locals vanish with the run and are not compared, so their outcome has to be copied
             // into a global.
             c.Op(1).Data(40).Op(1).Frame(-8).Op(125);
             // B is the word where its own address is pushed; A the one below the first push, left by the
             // statement before.
             c.Op(1).Data(44).Op(1).Top(-4).Op(125).Op(1).Data(48).Op(1).Top(-8).Op(126);
             c.Op(1).Top(-12).Op(1).Data(0).Op(125);
             c.Op(1).Data(52).Op(1).Top(-8).Op(125);
             // The result goes into the low byte of the word that holds its own address, so the test reads
             // another byte.
             c.Op(1).Data(0).Op(1).Frame(-4).Op(39).Top(-4).Op(139);
             condition(c, 56);
             c.Op(1).Data(60).Op(1).Top(-8).Op(125);
         }},
        {"inline constants", false,
         [&](TCode& c) {
             c.Op(1).Data(44).Op(5).Compact(4).Bytes("\x01\x02\x03\x04").Op(125);
             // The bytes at the address pushed for the constant, still in the word below the stack position.
             c.Op(11).Compact(4).Top(-8).Data(40);
             // The constant is one byte long but 39 compares whole ints, so the three bytes of
             // code behind it take part as well.
             c.Op(1).Data(0).Op(5).Compact(1).Byte(7).Op(39).Data(20).Op(139);
             condition(c, 48);
         }},
        {"a loop through more statements than are kept decoded", false,
         [&](TCode& c) {
             // The word at 40 rises by 1 a pass and is compared with 2, so the forty statements
             // are gone through twice, and the second pass comes back to statements met long
             // before.
             const int top = c.NewLabel(), done = c.NewLabel();
             c.Mark(top).Op(1).Data(40).Op(1).Data(16).Op(41).Data(20).Op(139).Jump(26, done);
             for (uint32_t k = 0; k < 40; ++k)
                 c.Op(1).Data(44 + 4 * (k % 4)).Op(1).Data(4 * (k % 3)).Op(uint8_t(125 + k % 3));
             c.Op(1).Data(40).Op(1).Data(12).Op(125).Jump(31, top);
             c.Mark(done);
         }},
        {"a statement rewritten between its runs", false,
         [&](TCode& c) {
             // The bytes of the statement at `again` are copied from 44-48 on every pass, its operation from
             // multiplication at first to addition, subtraction and multiplication; 56 holds the number of passes.
             c.Op(1).Data(44).Op(5).Compact(4).Bytes("\x01\xB4\x01\x80").Op(125);
             // This word starts with the operation byte 0x7D, which is 125, directly behind the
             // four bytes at 44. Adding 1 to the word turns the operation into 126 and then 127.
             c.Op(1).Data(48).Op(5).Compact(4).Bytes(std::string("\x7D\0\0\0", 4)).Op(125);
             c.Op(1).Data(56).Op(5).Compact(4).Bytes(std::string("\x03\0\0\0", 4)).Op(125);
             const int top = c.NewLabel(), again = c.NewLabel(), done = c.NewLabel();
             c.Mark(top).Op(1).Data(40).Op(1).Data(56).Op(41).Data(60).Op(139).Jump(26, done);
             c.Op(1).Data(40).Op(1).Data(12).Op(125);
             // The statement and the jump behind it are the ten bytes of an inline constant. The
             // run passes over them here and leaves their address on the stack as the target of
             // the copy on the next line.
             c.Op(5).Compact(10).Mark(again).Op(1).Data(52).Op(1).Data(0).Op(127).Jump(31, top);
             c.Op(1).Data(44).Op(119).Compact(5);
             // The operation is raised after the copy, so the change shows in the next pass. The
             // jump then runs the statement just rewritten, and the jump behind that leads back to
             // the top.
             c.Op(1).Data(48).Op(1).Data(12).Op(125).Jump(31, again);
             c.Mark(done);
         }},
        {"statements run at another stack depth each time", false,
         [&](TCode& c) {
             c.Op(10).Compact(8);
             c.Op(1).Data(56).Op(5).Compact(4).Bytes(std::string("\x03\0\0\0", 4)).Op(125);
             const int top = c.NewLabel();
             // 8 leaves one more word on the stack in each of the three passes, so Top(-12) names
             // a different address each time although the instruction is the same.
             c.Mark(top).Op(1).Data(40).Op(1).Top(-12).Op(125).Op(8);
             c.Op(1).Data(44).Op(1).Data(12).Op(125);
             c.Op(1).Data(44).Op(1).Data(56).Op(41).Data(60).Op(139).Jump(25, top);
         }},
        {"a comparison whose result stays on the stack", false,
         [](TCode& c) {
             // No test follows the comparison: the word it leaves is dropped by 9, and its result
             // byte is used as a number by the next statement.
             c.Op(1).Data(0).Op(1).Data(4).Op(40).Data(20).Op(9).Compact(4);
             c.Op(1).Data(24).Op(1).Data(20).Op(125);
         }},
        {"an address past the globals", true, [](TCode& c) { c.Op(1).Data(0).Op(1).Data(94).Op(125); }},
        {"a result past the globals", true, [](TCode& c) { c.Op(1).Data(0).Op(1).Data(4).Op(40).Data(96).Op(139); }},
        {"a local under the stack", true, [](TCode& c) { c.Op(1).Frame(4).Op(1).Data(0).Op(125); }},
        {"a jump out of the code", true, [](TCode& c) { c.Op(1).Data(0).Op(1).Data(4).Op(125).Op(31).Compact(100); }},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        TRCPUModuleBuilder b;
        program.code(b.Code);
        b.Code.Op(137);
        TCalc c(b);
        std::vector<uint8_t> data[2];
        std::string error[2];
        // One module serves both runs, first without a limit and then with one high enough for
        // these programs, which makes it go instruction by instruction. The globals are therefore
        // set up anew each time.
        for (int limited = 0; limited < 2; ++limited) {
            std::memset(c.Data(), 0, 96);
            c.Set<int32_t>(0, 7);
            c.Set<int32_t>(4, -3);
            c.Set<int32_t>(8, 100);
            c.Set<int32_t>(12, 1);
            c.Set<int32_t>(16, 2);
            TRCPURunner runner;
            runner.SetStepLimit(limited ? 1000000 : 0);
            std::unique_ptr<TRCPUSuspendState> state;
            try {
                runner.Run(c.M.get(), nullptr, state);
            } catch (const EVeroPrinter& e) {
                // The message is kept so that both runs have to fail in the same way, not merely
                // fail.
                error[limited] = e.GetMessage();
            }
            // Taken after a failure too, so whatever the statements wrote before the exception has
            // to agree as well.
            data[limited].assign(c.Data(), c.Data() + 96);
        }
        EXPECT_EQ(data[0], data[1]);
        EXPECT_EQ(error[0], error[1]);
        EXPECT_EQ(error[1].empty(), !program.raises) << error[1];
    }
}

// The same, over programs drawn at random from those statements, with operands on globals (some past their end),
// locals and stack words (some outside the stack), inline constants and forward jumps; every other program runs
// its statements three times over in a loop, which takes up statements decoded in an earlier pass.
TEST(RCPUInstructions, RandomWholeNumberStatementsActAsTheirInstructions) {
    // A fixed seed makes the programs repeat from run to run with the same standard library; the
    // distributions may draw differently with another one.
    std::mt19937 random(2026);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    for (int program = 0; program < 500; ++program) {
        TRCPUModuleBuilder b;
        TRCPUCodeBuilder& c = b.Code;
        const bool loop = program % 2 == 1;
        const auto address = [&] {
            switch (pick(0, 2)) {
                case 0: {
                    // One offset in ten is moved off its word boundary. The highest, 92 + 3 = 95,
                    // leaves a single byte inside the 96 of the globals, so a word there crosses
                    // their end. In a loop it would reach the pass count, hence the cap at 92.
                    const uint32_t offset = uint32_t(pick(0, 23) * 4 + (pick(0, 9) == 0 ? pick(1, 3) : 0));
                    // A loop's pass count lies past the globals.
                    c.Data(loop ? std::min(offset, 92u) : offset);
                    break;
                }
                // The frame has 16 bytes of locals, at -16 to -4. The range drawn, -24 to 4, goes
                // past them on both sides.
                case 1: c.Frame(pick(-6, 1) * 4); break;
                default: c.Top(pick(-5, 1) * 4); break;
            }
        };
        const int top = c.NewLabel();
        // The frame is opened before the label, so going round the loop does not open another.
        c.Op(10).Compact(16).Mark(top);
        const int statements = pick(4, 12);
        std::vector<int> labels;
        // The labels exist before any statement is written, because a jump may lead to a statement
        // still to come.
        for (int i = 0; i < statements; ++i) labels.push_back(c.NewLabel());
        const int end = c.NewLabel();
        for (int i = 0; i < statements; ++i) {
            c.Mark(labels[size_t(i)]);
            const bool compare = pick(0, 1) == 1;
            c.Op(1);
            address();
            if (pick(0, 3) == 0) {
                // An inline constant, which may be shorter than the word read from it.
                const int n = pick(0, 6);
                c.Op(5).Compact(uint32_t(n));
                for (int k = 0; k < n; ++k) c.Byte(uint8_t(pick(0, 255)));
            } else {
                c.Op(1);
                address();
            }
            if (compare) {
                c.Op(uint8_t(pick(39, 44)));
                address();
                c.Op(139);
            } else {
                c.Op(uint8_t(pick(125, 127)));
            }
            // Jumps lead forward only, to a later statement or the end. A backward one could loop
            // for ever in the run without a limit. After an assignment the jump goes by the
            // condition an earlier comparison left.
            if (pick(0, 2) == 0)
                c.Jump(uint8_t(pick(25, 31)), i + 1 < statements ? labels[size_t(pick(i + 1, statements - 1))] : end);
        }
        c.Mark(end);
        if (loop) {
            // The passes are counted at 96, out of reach of the statements, which keep to the globals.
            c.Op(1).Data(96).Op(5).Compact(4).Bytes(std::string("\1\0\0\0", 4)).Op(125);
            // The word at 96 is compared with 3 after being raised, so the statements are run
            // three times.
            c.Op(1).Data(96).Op(5).Compact(4).Bytes(std::string("\3\0\0\0", 4)).Op(41).Data(100).Op(139);
            c.Jump(25, top);
        }
        c.Op(137);
        // Eight bytes from 96 on: the pass count and, at 100, the result byte of its comparison.
        if (loop) b.AddVar("Passes", nullptr, 96, 8);
        TCalc calc(b);
        const size_t size = loop ? 104 : 96;
        std::vector<uint8_t> data[2];
        std::string error[2];
        for (int limited = 0; limited < 2; ++limited) {
            // Seeded anew for both runs with the program's number, so they start from the same
            // bytes. The globals still hold what the first run left and have to be filled again.
            std::mt19937 values{uint32_t(program)};
            for (int i = 0; i < 96; ++i) calc.Data()[i] = static_cast<uint8_t>(values() % 7);
            if (loop) calc.Set<int32_t>(96, 0);
            TRCPURunner runner;
            runner.SetStepLimit(limited ? 1000000 : 0);
            std::unique_ptr<TRCPUSuspendState> state;
            try {
                runner.Run(calc.M.get(), nullptr, state);
            } catch (const EVeroPrinter& e) {
                error[limited] = e.GetMessage();
            }
            data[limited].assign(calc.Data(), calc.Data() + size);
        }
        // Stops at the first program that differs and gives its number, which picks out its
        // starting values as well.
        ASSERT_EQ(data[0], data[1]) << "program " << program;
        ASSERT_EQ(error[0], error[1]) << "program " << program;
    }
}
