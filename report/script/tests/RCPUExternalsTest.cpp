// External functions: the registry and its application to library modules, the table of the engine's
// functions, the native call contract (word order, string, record, currency and extended results) and
// the checks that turn bad calls into errors naming the function.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "platform/rtl/Extended.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrClass.h"
#include "report/model/VrCsStd.h"
#include "report/output/VpDefine.h"
#include "report/script/RCPUExternals.h"
#include "report/script/RCPUModule.h"
#include "report/script/RCPURunner.h"
#include "testing/report/RCPUModuleBuilder.h"
#include "testing/report/VpTestSupport.h"

namespace {

TRCPUNativeResult One(const TRCPUNativeCall&) { return {1, 0}; }
TRCPUNativeResult Two(const TRCPUNativeCall&) { return {2, 0}; }

// Runs `m` from position 0; the error message, or "" when it ran through.
AnsiString RunError(TRCPUModule& m) {
    std::unique_ptr<TRCPUSuspendState> state;
    TRCPURunner runner;
    try {
        runner.Run(&m, nullptr, state);
    } catch (const EVeroPrinter& e) {
        return e.GetMessage();
    }
    return "";
}

// The words a script gathers for its arguments, in gathering order.
struct TWords {
    std::vector<uint32_t> Words;
    std::vector<uint32_t> Strings;
    ~TWords() {
        for (uint32_t s : Strings) RCPURelease(s);
    }
    TWords& Int(int64_t v) {
        Words.push_back(static_cast<uint32_t>(v));
        return *this;
    }
    TWords& Obj(TObject* o) { return Int(RCPUObjectRef(o)); }
    TWords& Dbl(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return Int(bits >> 32).Int(bits & 0xFFFFFFFFu);
    }
    TWords& Cur(int64_t scaled) { return Int(uint64_t(scaled) >> 32).Int(uint64_t(scaled) & 0xFFFFFFFFu); }
    TWords& Ext(long double v) {
        uint8_t b[ExtendedSize];
        LongDoubleToExtended(v, b);
        uint32_t w[3] = {};
        std::memcpy(&w[0], b + 8, 2);
        std::memcpy(&w[1], b + 4, 4);
        std::memcpy(&w[2], b, 4);
        return Int(w[0]).Int(w[1]).Int(w[2]);
    }
    TWords& Str(const AnsiString& s) {
        const uint32_t ref = RCPUNewString(s);
        if (ref != 0) Strings.push_back(ref);
        return Int(ref);
    }
};

// Calls a registered procedure directly; a string result lands in `Text`.
struct TDirect {
    TRCPUBlock Slot{64};
    AnsiString Text;
    TRCPUNativeResult Call(const char* module, const char* name, const TWords& words) {
        TRCPUNativeProc proc = FindExternal(name, module);
        if (proc == nullptr) throw std::runtime_error(std::string("not registered: ") + name);
        TRCPUNativeCall call;
        call.Words = words.Words.data();
        call.Count = static_cast<int>(words.Words.size());
        call.ResultAddress = Slot.Base();
        const TRCPUNativeResult r = proc(call);
        Text = RCPUStringOf(RCPUStringAt(Slot.Base()));
        RCPUClearString(Slot.Base());
        return r;
    }
};

struct ExternalTable : ::testing::Test {
    static void SetUpTestSuite() {
        InitVeroScript();
        RegisterVeroStdClasses();
        RegisterExternalTable();
    }
};

}  // namespace

TEST(RCPUExternals, RegistryUpperCasesAndKeepsTheFirstRegistration) {
    RegisterExternal(&One, "tcase.first", "caselib");
    RegisterExternal(&Two, "TCASE.FIRST", "CASELIB");
    RegisterExternal(&Two, "TCASE.SECOND", "OtherLib");

    TRCPUModuleBuilder b("CaseLib");
    b.AddVar("Results", nullptr, 0, 8);
    b.Code.Op(22).Byte(5).Data(0).External("TCASE.FIRST");
    b.Code.Op(22).Byte(5).Data(4).External("TCASE.SECOND").Op(137);
    std::unique_ptr<TRCPUModule> m = b.Build();
    ApplyExternals(*m);
    TRCPUBlock result(8);
    RCPUWriteWord(m->DataArea().Base(), result.Base());
    RCPUWriteWord(m->DataArea().Base() + 4, result.Base() + 4);
    // The first call reaches the first registration; the second names a function of another module
    // and stays unlinked.
    EXPECT_EQ(RunError(*m), "External function TCASE.SECOND not linked");
    EXPECT_EQ(RCPUReadWord(result.Base()), 1u);

    UnregisterExternal("tcase.first", "CASELIB");
    EXPECT_FALSE(ExternalModuleRegistered("caselib"));
    EXPECT_TRUE(ExternalModuleRegistered("otherlib"));
    UnregisterExternal("TCASE.SECOND", "OTHERLIB");
    EXPECT_FALSE(ExternalModuleRegistered("OTHERLIB"));
}

TEST_F(ExternalTable, EveryModuleHoldsItsFunctionsAndEveryWrapperIsRegistered) {
    const std::map<std::string, int> sizes = {{"SYSFUNC", 54},  {"VRBASE", 233},  {"VRCLASS", 83}, {"VRCSBARS", 38},
                                              {"VRCSDATA", 97}, {"VRCSDRAW", 22}, {"VRCSRPT", 63}, {"VRCSSTD", 44},
                                              {"VRDATA", 69},   {"VRPROJ", 25}};
    std::map<std::string, int> counted;
    std::set<std::string> names, unreached;
    for (const TRCPUExternal& row : RCPUExternalTable()) {
        ++counted[row.Module];
        const std::string name = row.Name;
        EXPECT_EQ(name, UpperCase(name));
        EXPECT_TRUE(names.insert(std::string(row.Module) + ":" + name).second) << name;
        if (row.Proc == nullptr) {
            unreached.insert(name.substr(0, name.find('.')));
            continue;
        }
        EXPECT_EQ(FindExternal(name, row.Module), row.Proc) << name;
        // A method's wrapper takes Self; a SYSFUNC routine does not.
        EXPECT_EQ(row.Signature()[0] == '@', std::string(row.Module) != "SYSFUNC") << name;
    }
    EXPECT_EQ(counted, sizes);
    // Only the classes this build does not have are left without an engine routine.
    const std::set<std::string> absent = {
        "TVEROBASEBARCODE",    "TVEROCODE39BARCODE", "TVEROCODE128BARCODE", "TVEROCALCTEXT",       "TVEROCALCVARIABLE",
        "TVEROCALCOP",         "TVEROCALCTOTAL",     "TVEROCALCCONTROLLER", "TVEROLINE",           "TVEROSURFACE",
        "TVERORECTANGLE",      "TVEROITERATEBAND",   "TVERODATABAND",       "TVERODATACYCLE",      "TVEROBASEIMAGE",
        "TVEROGRAPHICIMAGE",   "TVERODBAUTH",        "TVERODATABASE",       "TVERODRIVERDATAVIEW", "TVEROBASESECURITY",
        "TVEROSIMPLESECURITY", "TVEROLOOKUPSECURITY"};
    EXPECT_EQ(unreached, absent);
}
