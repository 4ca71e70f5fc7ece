// The runner: operand decoding, frames and returns, stack limits, dispatch errors, gathering of
// external-call arguments, suspension.
#include <gtest/gtest.h>

#include <vector>

#include "report/output/VpDefine.h"
#include "report/script/RCPUModule.h"
#include "report/script/RCPURunner.h"
#include "testing/report/RCPUModuleBuilder.h"

namespace {

// Shared by the tests in this file, with one inner vector per call to PROBE. A test that counts
// calls must clear it before its run, or it also sees those left by an earlier test or case.
std::vector<std::vector<uint32_t>>& Calls() {
    static std::vector<std::vector<uint32_t>> calls;
    return calls;
}

// Copies the words out instead of keeping the pointer, so the tests can look at them after the run
// has ended.
TRCPUNativeResult Probe(const TRCPUNativeCall& call) {
    Calls().emplace_back(call.Words, call.Words + call.Count);
    return {};
}

// Runs the module from position 0 without a parameter list (or with `params`).
void RunBare(TRCPUModule& m, const std::vector<uint32_t>* params = nullptr) {
    std::unique_ptr<TRCPUSuspendState> state;
    TRCPURunner runner;
    runner.Run(&m, params, state);
    EXPECT_EQ(state, nullptr);
}

std::unique_ptr<TRCPUModule> Make(TRCPUModuleBuilder& b) {
    std::unique_ptr<TRCPUModule> m = b.Build();
    m->ApplyProcedure("PROBE", &Probe);
    return m;
}

// Only EVeroPrinter is turned into text; another exception type passes through and fails the test.
// The callers build the module before this try is entered, so a text returned here comes from
// running the code, not from building it.
AnsiString ErrorOf(TRCPUModule& m, const std::vector<uint32_t>* params = nullptr) {
    try {
        RunBare(m, params);
    } catch (const EVeroPrinter& e) {
        return e.GetMessage();
    }
    return "no error";
}

}  // namespace

TEST(RCPURunner, CompactIntegersAndAddressModes) {
    const struct {
        const char* name;
        // In frame and top operands a compact is signed: an even value n means n/2 and an odd one
        // -(n+1)/2, so 0x7E is +63 and 0x03 is -2. Data offsets are taken as they stand. Operands
        // holding a zero byte need the explicit length, since a plain literal would end there.
        std::string operand;  // address operand bytes
        int64_t delta;        // address minus the frame address, or minus the data address
        bool data;
    } cases[] = {
        {"frame +0", std::string("\x00", 1), 0, false},
        {"frame -1 (0x01)", "\x01", -1, false},
        {"frame +1", "\x02", 1, false},
        {"frame -2", "\x03", -2, false},
        {"frame compact 0x7E -> +63", std::string("\x3F\x7E", 2), 63, false},
        {"top 0x7F, compact 4 -> +2", std::string("\x7F\x04", 2), -4 + 2, false},
        {"top +0", "\x40", -4, false},
        {"data 5", "\x85", 5, true},
        {"data, two-byte compact 0x80 0x90 = 0x90", std::string("\xBF\x80\x90", 3), 0x90, true},
        {"data, three-byte compact", std::string("\xBF\xC0\x01\x00", 4), 0x100, true},
        {"data, four-byte compact", std::string("\xBF\xE0\x00\x01\x02", 5), 0x102, true},
        {"module 0 data", std::string("\xC0\x07", 2), 7, true},
    };
    for (const auto& c : cases) {
        TRCPUModuleBuilder b;
        b.AddVar("Area", nullptr, 0, 0x200);
        b.Code.Op(10).Compact(100).Op(10).Compact(0);  // room above the frame
        // Op 1 pushes the address, so the stack top is at frame - 4 when the operand under test is
        // decoded. That is the -4 in the two top cases; compact 4 adds 2 and gives -2.
        b.Code.Op(1).Frame(0).Op(17).Top(0);           // the frame address
        b.Code.Op(1).Bytes(c.operand).Op(17).Top(0);   // the address under test
        b.Code.Op(23).External("PROBE").Op(137);
        std::unique_ptr<TRCPUModule> m = Make(b);
        Calls().clear();
        RunBare(*m);
        ASSERT_EQ(Calls().size(), 1u) << c.name;
        ASSERT_EQ(Calls()[0].size(), 2u) << c.name;
        // The frame address was gathered first and is word 0. The subtraction is done in 64 bits
        // because a negative delta would wrap in the unsigned words.
        const int64_t base = c.data ? int64_t(m->DataArea().Base()) : int64_t(Calls()[0][0]);
        EXPECT_EQ(int64_t(Calls()[0][1]) - base, c.delta) << c.name;
    }
}

TEST(RCPURunner, AddressesOutsideTheirBlockAreRefused) {
    const struct {
        const char* name;
        std::string code;
    } cases[] = {
        {"frame beyond the stack top", "\x01\x02\x89"},
        {"data beyond the area", "\x01\xBF\x20\x89"},
        {"linked module that is not there", "\x01\xC1\x00\x89"},
        {"word read past the data end", "\x03\x8E\x89"},
    };
    for (const auto& c : cases) {
        TRCPUModuleBuilder b;
        // With 16 bytes of data, offset 0x20 is refused as soon as its address is formed. Operand
        // 0x8E is data 14, which lies inside, but a four-byte read from there would need bytes up
        // to 17.
        b.AddVar("Area", nullptr, 0, 16);
        b.Code.Bytes(c.code);
        std::unique_ptr<TRCPUModule> m = Make(b);
        EXPECT_THROW(RunBare(*m), EVeroPrinter) << c.name;
    }
}

TEST(RCPURunner, ReturnStopsAtTheSentinelOrOnAnEmptyStack) {
    TRCPUModuleBuilder b;
    // The dispatcher refuses 0xF0, so a return that ran on past op 19 would throw.
    b.Code.Op(10).Compact(0).Op(19).Compact(0).Op(0xF0);
    std::unique_ptr<TRCPUModule> m = Make(b);
    const std::vector<uint32_t> none;
    // A pointer to an empty list is a different start from no list at all, and op 19 has to end
    // the run in both.
    EXPECT_NO_THROW(RunBare(*m, &none));
    EXPECT_NO_THROW(RunBare(*m));
    // Parameters lie above the return words: frame + 12 is the last one pushed.
    TRCPUModuleBuilder p;
    // Three 4-byte words separate the frame address from the parameters, so 22 is at frame + 12
    // and 11, pushed before it, at frame + 16. Gathering offset 12 first gives {22, 11}.
    p.Code.Op(10).Compact(0).Op(17).Frame(12).Op(17).Frame(16).Op(23).External("PROBE").Op(19).Compact(0);
    std::unique_ptr<TRCPUModule> pm = Make(p);
    Calls().clear();
    const std::vector<uint32_t> params = {11, 22};
    RunBare(*pm, &params);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0], (std::vector<uint32_t>{22, 11}));
}

TEST(RCPURunner, StackLimits) {
    TRCPUModuleBuilder fits;
    // The largest room op 10 can make on an otherwise empty stack; one byte more, as below,
    // overflows.
    fits.Code.Op(10).Compact(16380).Op(137);
    EXPECT_EQ(ErrorOf(*Make(fits)), "no error");
    TRCPUModuleBuilder over;
    over.Code.Op(10).Compact(16381).Op(137);
    EXPECT_EQ(ErrorOf(*Make(over)), "Stack Overflow");
    TRCPUModuleBuilder under;
    // Op 9 is told to release 8 bytes, more than op 8 has put on the stack.
    under.Code.Op(8).Op(9).Compact(8).Op(137);
    EXPECT_EQ(ErrorOf(*Make(under)), "Stack Underflow");
}

TEST(RCPURunner, DispatchSkipsFillersAndRefusesUnknownCodes) {
    TRCPUModuleBuilder skip;
    skip.Code.Op(0x88).Op(0x88).Op(141).Op(0x88).Op(137);
    EXPECT_EQ(ErrorOf(*Make(skip)), "no error");
    const struct {
        uint8_t op;
        const char* message;
    } cases[] = {{0xF0, "Cannot execute command (F0)"},
                 {0x00, "Cannot execute command (00)"},
                 {0x8E, "Cannot execute command (8E)"}};
    for (const auto& c : cases) {
        TRCPUModuleBuilder b;
        // The filler in front shows that the message names the refused code and not the byte where
        // dispatch began.
        b.Code.Op(0x88).Op(c.op);
        EXPECT_EQ(ErrorOf(*Make(b)), c.message);
    }
    TRCPUModuleBuilder runsOff;
    // The code has no op that ends the run, so the runner must report reaching its end. The text
    // is left open here.
    runsOff.Code.Op(141);
    EXPECT_NE(ErrorOf(*Make(runsOff)), "no error");
}

TEST(RCPURunner, ArgumentsAreGatheredInWords) {
    TRCPUModuleBuilder b;
    b.AddVar("Ext", nullptr, 0, 10);
    b.AddVar("Six", nullptr, 12, 6);
    b.AddVar("Word", nullptr, 20, 4);
    b.Code.Op(1).Data(0).Op(18).Top(0).Compact(10);
    b.Code.Op(1).Data(12).Op(18).Top(0).Compact(6);
    b.Code.Op(17).Data(20);
    b.Code.Op(23).External("PROBE").Op(137);
    std::unique_ptr<TRCPUModule> m = Make(b);
    uint8_t* data = m->DataArea().Data();
    for (int i = 0; i < 10; ++i) data[i] = uint8_t(i + 1);
    for (int i = 0; i < 6; ++i) data[12 + i] = uint8_t(0x11 * (i + 1));
    data[20] = 0x78;
    Calls().clear();
    RunBare(*m);
    ASSERT_EQ(Calls().size(), 1u);
    // Blocks keep the order in which they were gathered, but each is delivered from its highest
    // word down, with a short last word filled up with zeros. Bytes 1 to 10 thus become 0x0A09,
    // 0x08070605, 0x04030201, and the six bytes become 0x6655, 0x44332211.
    EXPECT_EQ(Calls()[0], (std::vector<uint32_t>{0x0A09, 0x08070605, 0x04030201, 0x6655, 0x44332211, 0x78}));
}

TEST(RCPURunner, GatheringIsBoundedByTheArgumentList) {
    TRCPUModuleBuilder b;
    b.AddVar("Big", nullptr, 0, 2048);
    // 1024 bytes are 256 words, and the second op 18 asks for one word more. The area is 2048
    // bytes, so its own bounds are not what stops the run.
    b.Code.Op(1).Data(0).Op(18).Top(0).Compact(1024).Op(18).Top(0).Compact(4);
    std::unique_ptr<TRCPUModule> m = Make(b);
    EXPECT_EQ(ErrorOf(*m), "Too many arguments for an external call");
}

TEST(RCPURunner, SuspendAndResumeKeepLocals) {
    TRCPUModuleBuilder b;
    b.Code.Op(10).Compact(4);
    b.Code.Op(1).Frame(-4).Op(5).Compact(4).Word(7).Op(119).Compact(4);  // local := 7
    b.Code.Op(140);
    b.Code.Op(17).Frame(-4).Op(23).External("PROBE").Op(19).Compact(0);
    std::unique_ptr<TRCPUModule> m = Make(b);
    Calls().clear();
    std::unique_ptr<TRCPUSuspendState> state;
    m->Execute(0, state);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(Calls().empty());
    // Position 0 is passed again, yet the run goes on after op 140: a restart would suspend once
    // more and leave the state set. The 7 that reaches PROBE was stored before the suspension, so
    // the local survived it.
    m->Execute(0, state);
    EXPECT_EQ(state, nullptr);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0], (std::vector<uint32_t>{7}));
}

TEST(RCPURunner, ExternalProcedureMustBeLinked) {
    TRCPUModuleBuilder b;
    b.Code.Op(23).External("NOT.THERE").Op(137);
    // Make links PROBE alone, and the module still builds; the absent name is reported when op 23
    // runs.
    EXPECT_EQ(ErrorOf(*Make(b)), "External function NOT.THERE not linked");
    // A damaged stored name shows escaped.
    TRCPUModuleBuilder damaged;
    damaged.Code.Op(23).External("NOT.\x01\xFF").Op(137);
    EXPECT_EQ(ErrorOf(*Make(damaged)), "External function NOT.\\x01\\xFF not linked");
}
