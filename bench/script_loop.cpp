// Throughput of the script runner on two loops written in byte code, beside the same loops in Lua 5.4:
// an integer loop (sum := sum + i; i := i + 1 while i < n) and a string-building loop (s := s + 'x', 100 times
// per round, the string emptied every round). An operation is one pass of the loop body. Prints one line per loop:
// op=<int_loop|str_loop> engine=<Mops/s> lua=<Mops/s> ratio=<engine/lua>. Built without Lua, lua= reads 0.
// Each side's results are checked: the integer sum (modulo 2^32, the engine's word), and for the string loop the
// rounds run and the length of the string built.
#include <benchmark/benchmark.h>

#include "bench/BenchCheck.h"
#include "bench/RateReporter.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "report/script/RCPUModule.h"
#include "report/script/RCPURunner.h"
#include "report/script/RCPUSpace.h"
#include "testing/report/RCPUModuleBuilder.h"

#ifdef KELBOR_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

constexpr int32_t kIntLoop = 1000000;
// The integer loop's sum, 0 + 1 + ... + (kIntLoop - 1), modulo 2^32.
constexpr uint32_t kIntLoopSum = static_cast<uint32_t>(int64_t(kIntLoop) * (kIntLoop - 1) / 2);
constexpr int32_t kRounds = 2000;
constexpr int32_t kPerRound = 100;

// Globals: I 0, S 4, N 8, One 12, B 16.
std::unique_ptr<TRCPUModule> IntLoop() {
    TRCPUModuleBuilder b("IntLoop");
    b.AddVar("Area", nullptr, 0, 32);
    TRCPUCodeBuilder& c = b.Code;
    const int top = c.NewLabel();
    const int done = c.NewLabel();
    c.Mark(top).Op(1).Data(0).Op(1).Data(8).Op(41).Data(16).Op(139).Jump(26, done);
    c.Op(1).Data(4).Op(1).Data(0).Op(125);
    c.Op(1).Data(0).Op(1).Data(12).Op(125);
    c.Jump(31, top);
    c.Mark(done).Op(137);
    return b.Build();
}

// Globals: I 0, S 4 (string), N 8, One 12, J 16, M 20, X 24 (string 'x'), B 28, Zero 32.
std::unique_ptr<TRCPUModule> StrLoop() {
    TRCPUModuleBuilder b("StrLoop");
    b.AddVar("Area", nullptr, 0, 40);
    TRCPUCodeBuilder& c = b.Code;
    const int outer = c.NewLabel();
    const int inner = c.NewLabel();
    const int next = c.NewLabel();
    const int done = c.NewLabel();
    c.Mark(outer).Op(1).Data(0).Op(1).Data(8).Op(41).Data(28).Op(139).Jump(26, done);
    c.Op(15).Data(4);
    c.Op(1).Data(16).Op(1).Data(32).Op(119).Compact(4);
    c.Mark(inner).Op(1).Data(16).Op(1).Data(20).Op(41).Data(28).Op(139).Jump(26, next);
    c.Op(1).Data(4).Op(1).Data(24).Op(138).Data(4).Op(9).Compact(4);
    c.Op(1).Data(16).Op(1).Data(12).Op(125);
    c.Jump(31, inner);
    c.Mark(next).Op(1).Data(0).Op(1).Data(12).Op(125).Jump(31, outer);
    c.Mark(done).Op(137);
    return b.Build();
}

void SetWord(TRCPUModule& m, uint32_t offset, int32_t value) {
    RCPUWriteWord(m.DataArea().Base() + offset, static_cast<uint32_t>(value));
}

void RunModule(TRCPUModule& m) {
    std::unique_ptr<TRCPUSuspendState> state;
    TRCPURunner runner;
    runner.Run(&m, nullptr, state);
}

void EngineIntLoop(benchmark::State& state) {
    std::unique_ptr<TRCPUModule> m = IntLoop();
    for (auto _ : state) {
        SetWord(*m, 0, 0);
        SetWord(*m, 4, 0);
        SetWord(*m, 8, kIntLoop);
        SetWord(*m, 12, 1);
        RunModule(*m);
        benchmark::DoNotOptimize(RCPUReadWord(m->DataArea().Base() + 4));
    }
    BenchCheck().Expect("int_loop", "engine sum", RCPUReadWord(m->DataArea().Base() + 4), kIntLoopSum);
    state.SetItemsProcessed(state.iterations() * kIntLoop);
}

void EngineStrLoop(benchmark::State& state) {
    std::unique_ptr<TRCPUModule> m = StrLoop();
    RCPUStoreText(m->DataArea().Base() + 24, "x");
    for (auto _ : state) {
        SetWord(*m, 0, 0);
        SetWord(*m, 8, kRounds);
        SetWord(*m, 12, 1);
        SetWord(*m, 20, kPerRound);
        SetWord(*m, 32, 0);
        RunModule(*m);
    }
    const uint32_t base = m->DataArea().Base();
    BenchCheck().Expect("str_loop", "engine rounds", RCPUReadWord(base + 0), kRounds);
    BenchCheck().Expect("str_loop", "engine string length",
                        static_cast<int64_t>(RCPUStringOf(RCPUStringAt(base + 4)).size()), kPerRound);
    RCPUClearString(base + 4);
    RCPUClearString(base + 24);
    state.SetItemsProcessed(state.iterations() * kRounds * kPerRound);
}

BENCHMARK(EngineIntLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineStrLoop)->Unit(benchmark::kMillisecond);

#ifdef KELBOR_HAVE_LUA
const char* const kLuaIntLoop = R"(
local n = ...
local i, s = 0, 0
while i < n do
  s = s + i
  i = i + 1
end
return s)";

const char* const kLuaStrLoop = R"(
local n, m = ...
local i, made = 0, 0
while i < n do
  local s = ''
  local j = 0
  while j < m do
    s = s .. 'x'
    j = j + 1
  end
  made = made + #s
  i = i + 1
end
return made)";

// Answers the loop's result.
int64_t LuaLoop(benchmark::State& state, const char* source, int64_t ops, int32_t a, int32_t b) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, source) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return -1;
    }
    int64_t result = 0;
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pushinteger(L, a);
        lua_pushinteger(L, b);
        lua_call(L, 2, 1);
        result = lua_tointeger(L, -1);
        benchmark::DoNotOptimize(result);
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * ops);
    return result;
}

void LuaIntLoop(benchmark::State& state) {
    const int64_t sum = LuaLoop(state, kLuaIntLoop, kIntLoop, kIntLoop, 0);
    BenchCheck().Expect("int_loop", "lua sum", static_cast<uint32_t>(sum), kIntLoopSum);
}

void LuaStrLoop(benchmark::State& state) {
    const int64_t made = LuaLoop(state, kLuaStrLoop, int64_t(kRounds) * kPerRound, kRounds, kPerRound);
    BenchCheck().Expect("str_loop", "lua string bytes", made, int64_t(kRounds) * kPerRound);
}

BENCHMARK(LuaIntLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaStrLoop)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRateReporter reporter("items_per_second", 1e6);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* op : {"int_loop", "str_loop"}) {
        const std::string name = op == std::string("int_loop") ? "IntLoop" : "StrLoop";
        const double engine = reporter.Rates["Engine" + name];
        const double lua = reporter.Rates["Lua" + name];
        if (BenchCheck().Passed(op))
            std::printf("op=%s engine=%.2f lua=%.2f ratio=%.3f\n", op, engine, lua, lua > 0 ? engine / lua : 0.0);
    }
    benchmark::Shutdown();
    return BenchCheck().ExitCode();
}
