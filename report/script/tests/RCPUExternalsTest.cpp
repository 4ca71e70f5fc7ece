// External functions: the registry and its application to library modules, the table of the engine's
// functions, the native call contract (word order, string, record, currency and extended results) and
// the checks that turn bad calls into errors naming the function.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrClass.h"
#include "report/model/VrCsBars.h"
#include "report/model/VrCsCalc.h"
#include "report/model/VrCsData.h"
#include "report/model/VrCsDraw.h"
#include "report/model/VrCsImage.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrData.h"
#include "report/model/VrDatabase.h"
#include "report/model/VrDriverDataView.h"
#include "report/model/VrSecurity.h"
#include "report/model/VrDirectDataView.h"
#include "report/model/VrPage.h"
#include "report/model/VrReport.h"
#include "report/model/VrProj.h"
#include "report/model/VrUtils.h"
#include "report/output/VpDefine.h"
#include "report/script/RCPUExternals.h"
#include "report/script/RCPUModule.h"
#include "report/script/RCPURunner.h"
#include "testing/gui/GuiFixture.h"
#include "testing/report/RCPUModuleBuilder.h"
#include "testing/report/VpTestSupport.h"

namespace {

// One and Two return different numbers so that a stored result tells which registration was
// called.
TRCPUNativeResult One(const TRCPUNativeCall&) { return {1, 0}; }
TRCPUNativeResult Two(const TRCPUNativeCall&) { return {2, 0}; }

// Runs `m` from position 0; the error message, or "" when it ran through.
AnsiString RunError(TRCPUModule& m) {
    std::unique_ptr<TRCPUSuspendState> state;
    TRCPURunner runner;
    try {
        runner.Run(&m, nullptr, state);
    } catch (const EVeroPrinter& e) {
        // Only EVeroPrinter and its descendants become text. Another kind of exception leaves this
        // helper and fails the test that called it.
        return e.GetMessage();
    }
    return "";
}

// The words a script gathers for its arguments, in gathering order.
struct TWords {
    std::vector<uint32_t> Words;
    // References made by Str are owned here and released by the destructor, so the words are good
    // only while this object lives. A temporary passed to TDirect::Call lasts until the end of
    // that statement. Copying a TWords would release the same references twice; the chained
    // methods return *this by reference and make no copy.
    std::vector<uint32_t> Strings;
    ~TWords() {
        for (uint32_t s : Strings) RCPURelease(s);
    }
    // Keeps the low 32 bits, so -1 goes in as 0xFFFFFFFF.
    TWords& Int(int64_t v) {
        Words.push_back(static_cast<uint32_t>(v));
        return *this;
    }
    TWords& Obj(TObject* o) { return Int(RCPUObjectRef(o)); }
    // A double takes two words, high half first: 1.5 is 0x3FF8000000000000 and goes in as
    // 0x3FF80000, then 0.
    TWords& Dbl(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return Int(bits >> 32).Int(bits & 0xFFFFFFFFu);
    }
    // A currency is its scaled 64-bit integer in the same order, high word first: 12.34 is 123400
    // and goes in as 0, then 123400.
    TWords& Cur(int64_t scaled) { return Int(uint64_t(scaled) >> 32).Int(uint64_t(scaled) & 0xFFFFFFFFu); }
    TWords& Ext(long double v) {
        uint8_t b[ExtendedSize];
        LongDoubleToExtended(v, b);
        // An extended takes three words from the top down. The first holds just the two bytes of
        // sign and exponent, and zeroing the array keeps its upper half 0. For 2.5 the words are
        // 0x4000, 0xA0000000 and 0.
        uint32_t w[3] = {};
        std::memcpy(&w[0], b + 8, 2);
        std::memcpy(&w[1], b + 4, 4);
        std::memcpy(&w[2], b, 4);
        return Int(w[0]).Int(w[1]).Int(w[2]);
    }
    TWords& Str(const AnsiString& s) {
        const uint32_t ref = RCPUNewString(s);
        // A reference of 0 has nothing to release, but it still takes its place among the words.
        if (ref != 0) Strings.push_back(ref);
        return Int(ref);
    }
};

// Calls a registered procedure directly; a string result lands in `Text`.
struct TDirect {
    // Stands in for the caller's result variable: its base address is passed as ResultAddress, and
    // a string result is read back from its first word.
    TRCPUBlock Slot{64};
    AnsiString Text;
    TRCPUNativeResult Call(const char* module, const char* name, const TWords& words) {
        TRCPUNativeProc proc = FindExternal(name, module);
        // This is deliberately not an Exception: GeneralRoutines catches that type to check
        // expected errors, and a missing routine must not be mistaken for one of them.
        if (proc == nullptr) throw std::runtime_error(std::string("not registered: ") + name);
        TRCPUNativeCall call;
        call.Words = words.Words.data();
        call.Count = static_cast<int>(words.Words.size());
        call.ResultAddress = Slot.Base();
        const TRCPUNativeResult r = proc(call);
        // The text is copied out before the cell is cleared, so the next call starts with an empty
        // cell. When the procedure throws, neither step runs and Text keeps its earlier value.
        Text = RCPUStringOf(RCPUStringAt(Slot.Base()));
        RCPUClearString(Slot.Base());
        return r;
    }
};

// The setup runs once for the whole suite, so its tests share one filled registry. A test that
// needs another procedure in a call applies it to its own module, as the PRINTXY probe does, and
// leaves the registry alone.
struct ExternalTable : ::testing::Test {
    static void SetUpTestSuite() {
        InitVeroScript();
        RegisterVeroStdClasses();
        RegisterExternalTable();
    }
};

}  // namespace

// Covers three rules of the registry: names match in any case, a second registration of the same
// name is ignored, and a function belongs to one module only.
TEST(RCPUExternals, RegistryUpperCasesAndKeepsTheFirstRegistration) {
    RegisterExternal(&One, "tcase.first", "caselib");
    RegisterExternal(&Two, "TCASE.FIRST", "CASELIB");
    RegisterExternal(&Two, "TCASE.SECOND", "OtherLib");

    TRCPUModuleBuilder b("CaseLib");
    b.AddVar("Results", nullptr, 0, 8);
    // The result goes to the address held in the data word, not into the word itself. That is why
    // both words of Results are filled with addresses inside the result block before the run.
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
    // The run stops at the second call, after the first has stored its result. A 2 here would mean
    // that the later registration had replaced the earlier one.
    EXPECT_EQ(RCPUReadWord(result.Base()), 1u);

    // One removal empties the module although the name was registered twice, because the second
    // registration was never kept. The mixed case shows that removal and lookup fold names as
    // well.
    UnregisterExternal("tcase.first", "CASELIB");
    EXPECT_FALSE(ExternalModuleRegistered("caselib"));
    EXPECT_TRUE(ExternalModuleRegistered("otherlib"));
    UnregisterExternal("TCASE.SECOND", "OTHERLIB");
    EXPECT_FALSE(ExternalModuleRegistered("OTHERLIB"));
}

TEST_F(ExternalTable, EveryModuleHoldsItsFunctionsAndEveryWrapperIsRegistered) {
    // The number of rows each module must have, 728 in all. Adding or removing a table row means
    // changing its module's count here.
    const std::map<std::string, int> sizes = {{"SYSFUNC", 54},  {"VRBASE", 233},  {"VRCLASS", 83}, {"VRCSBARS", 38},
                                              {"VRCSDATA", 97}, {"VRCSDRAW", 22}, {"VRCSRPT", 63}, {"VRCSSTD", 44},
                                              {"VRDATA", 69},   {"VRPROJ", 25}};
    std::map<std::string, int> counted;
    std::set<std::string> names, unreached;
    for (const TRCPUExternal& row : RCPUExternalTable()) {
        ++counted[row.Module];
        const std::string name = row.Name;
        EXPECT_EQ(name, UpperCase(name));
        // The key joins module and name, so the same name may appear in two modules but not twice
        // in one.
        EXPECT_TRUE(names.insert(std::string(row.Module) + ":" + name).second) << name;
        if (row.Proc == nullptr) {
            // Rows without a procedure are gathered by class, the part before the dot, and not
            // failed one by one. The comparison at the end then lists each missing class once.
            unreached.insert(name.substr(0, name.find('.')));
            continue;
        }
        // Finding the row's own procedure also shows that no earlier registration took the name.
        EXPECT_EQ(FindExternal(name, row.Module), row.Proc) << name;
        // A method's wrapper takes Self; a SYSFUNC routine does not.
        EXPECT_EQ(row.Signature()[0] == '@', std::string(row.Module) != "SYSFUNC") << name;
    }
    // Comparing whole maps also catches a module that is in the table but not in the list above.
    EXPECT_EQ(counted, sizes);
    // Every class the table names has its engine routines.
    EXPECT_EQ(unreached, std::set<std::string>{});
}

namespace {
// Record is passed as a plain function with no object behind it, so the words it sees are kept in
// this shared vector for the test to read.
std::vector<uint32_t>& Gathered() {
    static std::vector<uint32_t> words;
    return words;
}
TRCPUNativeResult Record(const TRCPUNativeCall& call) {
    // The words are copied because the test reads them after the call has ended. Each call
    // replaces those of the one before.
    Gathered().assign(call.Words, call.Words + call.Count);
    return {};
}

// A library module calling TBASEREPORT.PRINTXY(Self, X, Y, Text) from its globals: Self at 0, X at
// 8, Y at 16, Text at 24; the addresses of X and Y at 32 and 36 for the 8-byte gathers.
std::unique_ptr<TRCPUModule> PrintXYCaller(TObject* self, double x, double y, const AnsiString& text) {
    TRCPUModuleBuilder b("VRBASE");
    b.AddVar("Globals", nullptr, 0, 40);
    // Self and Text are gathered as one word each, X and Y as eight bytes through the addresses at
    // 32 and 36. That makes 1 + 2 + 2 + 1 = 6 words.
    b.Code.Op(17).Data(0).Op(18).Data(32).Compact(8).Op(18).Data(36).Compact(8).Op(17).Data(24);
    b.Code.Op(23).External("TBASEREPORT.PRINTXY").Op(137);
    std::unique_ptr<TRCPUModule> m = b.Build();
    const uint32_t data = m->DataArea().Base();
    RCPUWriteWord(data, RCPUObjectRef(self));
    std::memcpy(RCPUMemory(data + 8, 8), &x, 8);
    std::memcpy(RCPUMemory(data + 16, 8), &y, 8);
    // The global now holds a string reference that the module's user must give up: each test
    // clears the cell at offset 24 when it is done with the module.
    RCPUStoreText(data + 24, text);
    RCPUWriteWord(data + 32, data + 8);
    RCPUWriteWord(data + 36, data + 16);
    return m;
}
}  // namespace

// Runs the same caller twice: first with Record in place of the engine's function, to see the
// exact words, then with the registered one, to see what is printed.
TEST_F(ExternalTable, PrintXYGathersSixWordsAndPrintsOnTheWriter) {
    TRecorder recorder;
    {
        std::unique_ptr<TRCPUModule> probe = PrintXYCaller(recorder.Writer.get(), 1.5, 2.25, "Hello");
        // Links Record to this module's call only; the registered PRINTXY stays as it is for the
        // second half.
        probe->ApplyProcedure("TBASEREPORT.PRINTXY", &Record);
        ASSERT_EQ(RunError(*probe), "");
        TWords expected;
        expected.Obj(recorder.Writer.get()).Dbl(1.5).Dbl(2.25);
        // The text travels as the reference held in the global, so the expected word is read from
        // there. Int is used and not Str, which would create another string with a reference of
        // its own.
        expected.Int(RCPUStringAt(probe->DataArea().Base() + 24));
        EXPECT_EQ(Gathered(), expected.Words);
        RCPUClearString(probe->DataArea().Base() + 24);
    }
    recorder.Writer->Start();
    std::unique_ptr<TRCPUModule> m = PrintXYCaller(recorder.Writer.get(), 1.5, 2.25, "Hello");
    ApplyExternals(*m);
    EXPECT_EQ(RunError(*m), "");
    // The writer is finished before the replay, so that the recorded stream is complete when it is
    // read.
    recorder.Writer->Finish();
    RCPUClearString(m->DataArea().Base() + 24);
    TLogRender render;
    recorder.Replay(render);
    const std::vector<std::string> drawn = render.Drawing();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], "PrintLeft Hello 1.500 2.250");
}

// Each bad Self must end in an error that names the function and what is wrong, before anything is
// printed.
TEST_F(ExternalTable, BadSelfOrUnfilledCellRaisesAnErrorNamingTheFunction) {
    TRecorder recorder;
    TVeroProjectManager project(nullptr);
    auto* text = new TVeroText(&project);
    auto* gone = new TVeroText(&project);
    // The reference is taken while the object lives and used after its deletion, which makes it
    // stale and not merely unknown.
    const uint32_t stale = RCPUObjectRef(gone);
    delete gone;
    const struct {
        const char* what;
        uint32_t self;
        const char* error;
    } cases[] = {
        {"nil", 0, "TBASEREPORT.PRINTXY: Self is nil"},
        {"stale", stale, "TBASEREPORT.PRINTXY: Self is not a live object"},
        {"wrong class", RCPUObjectRef(text), "TBASEREPORT.PRINTXY: Self is a TVeroText, not a TBaseReport"},
        {"unknown", 0x7FFFFFF0, "TBASEREPORT.PRINTXY: Self is not a live object"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TRCPUModule> m = PrintXYCaller(nullptr, 1, 1, "x");
        // Replaces the Self word directly, since the builder takes only an object and could not
        // express a stale or made-up reference.
        RCPUWriteWord(m->DataArea().Base(), c.self);
        ApplyExternals(*m);
        // rfind from position 0 is a prefix test, so the message may go on after the expected
        // words.
        EXPECT_EQ(RunError(*m).rfind(c.error, 0), 0u) << c.what << ": " << RunError(*m);
        RCPUClearString(m->DataArea().Base() + 24);
    }
    // A fix-up no procedure was registered for keeps its empty cell, and the call names it.
    std::unique_ptr<TRCPUModule> m = PrintXYCaller(recorder.Writer.get(), 1, 1, "x");
    // ApplyExternals was not called for this module, so its cell stays empty even though PRINTXY
    // is in the registry: registering alone links nothing.
    EXPECT_EQ(RunError(*m), "External function TBASEREPORT.PRINTXY not linked");
    RCPUClearString(m->DataArea().Base() + 24);
}

// Goes through the ways an argument can be wrong: too few words, an unusable record address, an
// object of the wrong class and a reference whose object is gone.
TEST_F(ExternalTable, ArgumentWordsAndAddressesAreChecked) {
    TVeroProjectManager project(nullptr);
    auto* text = new TVeroText(&project);
    TDirect d;
    TWords shortCall;
    shortCall.Obj(text).Dbl(1);  // TVEROCOMPONENT.XU2I wants Self and one double: three words
    // Removes the low half of the double, leaving two words where three are needed.
    shortCall.Words.pop_back();
    EXPECT_THROW(d.Call("VRCLASS", "TVEROCOMPONENT.XU2I", shortCall), ERCPUBadCall);
    TWords badRecord;
    badRecord.Obj(text).Int(0x7FFF0000);
    // The bounds are returned through the address in the second word. An address that cannot be
    // written must raise an error and not reach the program's own memory.
    EXPECT_THROW(d.Call("VRCLASS", "TVEROCONTROL.GETBOUNDSRECT", badRecord), EVeroPrinter);
    TWords wrongArgument;
    wrongArgument.Obj(text).Obj(text);  // a text is not a font master
    EXPECT_THROW(d.Call("VRCSSTD", "TVEROCUSTOMTEXT.SETFONTMIRROR", wrongArgument), ERCPUBadCall);

    // A text's font goes stale with the text.
    auto* gone = new TVeroText(&project);
    // The font is returned as a reference of its own, which a script can hold on to for longer
    // than the text it came from.
    const uint32_t font = static_cast<uint32_t>(d.Call("VRCSSTD", "TVEROCUSTOMTEXT.GETFONT", TWords().Obj(gone)).Int);
    ASSERT_NE(font, 0u);
    delete gone;
    // The target text is alive here; it is the font argument that is refused, because its text has
    // been deleted.
    EXPECT_THROW(d.Call("VRCSSTD", "TVEROCUSTOMTEXT.SETFONT", TWords().Obj(text).Int(font)), ERCPUBadCall);
}

// Checks each way a result comes back: a record through an address argument, a string through the
// result address, an object as a reference in Int and a floating value in Float.
TEST_F(ExternalTable, RecordStringAndFloatResults) {
    TVeroProjectManager project(nullptr);
    project.New();
    auto* text = new TVeroText(&project);
    text->SetBoundsRect(TVeroRect{1, 2, 4, 6});
    TDirect d;
    TRCPUBlock rect(32);
    d.Call("VRCLASS", "TVEROCONTROL.GETBOUNDSRECT", TWords().Obj(text).Int(rect.Base()));
    double got[4];
    // The rectangle lies in script memory as four doubles in the order left, top, right, bottom,
    // 32 bytes in all.
    std::memcpy(got, rect.Data(), 32);
    EXPECT_EQ(std::vector<double>(got, got + 4), (std::vector<double>{1, 2, 4, 6}));
    const double moved[4] = {3, 3, 5, 7};
    std::memcpy(rect.Data(), moved, 32);
    d.Call("VRCLASS", "TVEROCONTROL.SETBOUNDSRECT", TWords().Obj(text).Int(rect.Base()));
    // A text adjusts its own size, so the width and height cannot be worked out from the rectangle
    // alone. The twin is given the same two rectangles directly and supplies the expected size.
    auto* twin = new TVeroText(&project);
    twin->SetBoundsRect(TVeroRect{1, 2, 4, 6});
    twin->SetBoundsRect(TVeroRect{3, 3, 5, 7});
    EXPECT_EQ(text->GetLeft(), 3);
    EXPECT_EQ(text->GetTop(), 3);
    EXPECT_EQ(text->GetWidth(), twin->GetWidth());
    EXPECT_EQ(text->GetHeight(), twin->GetHeight());

    d.Call("VRPROJ", "TVEROPROJECTMANAGER.SETPARAM", TWords().Obj(&project).Str("Who").Str("Ann"));
    d.Call("VRPROJ", "TVEROPROJECTMANAGER.GETPARAM", TWords().Obj(&project).Str("Who"));
    EXPECT_EQ(d.Text, "Ann");
    // An unknown parameter gives an empty string and no error.
    d.Call("VRPROJ", "TVEROPROJECTMANAGER.GETPARAM", TWords().Obj(&project).Str("Nobody"));
    EXPECT_EQ(d.Text, "");
    text->SetName("Title");
    const TRCPUNativeResult found =
        d.Call("VRPROJ", "TVEROPROJECTMANAGER.FINDVEROCOMPONENT", TWords().Obj(&project).Str("Title").Obj(nullptr));
    EXPECT_EQ(RCPUObjectOf(static_cast<uint32_t>(found.Int)), text);

    project.SetUnitsFactor(2.0);
    // The expected value comes from the method itself, so the check is that the wrapper passes the
    // double in and the result out unchanged.
    EXPECT_EQ(d.Call("VRCLASS", "TVEROCOMPONENT.XU2I", TWords().Obj(text).Dbl(5)).Float, text->XU2I(5));
}

namespace {
// A live object for each class the table reaches, owned by a project.
struct TLiveObjects {
    TRecorder Recorder;
    TVeroProjectManager Project{nullptr};
    std::map<std::string, TObject*> ByClass;
    TLiveObjects() {
        Project.New();
        TVeroReport* report = static_cast<TVeroReport*>(Project.GetCurrentReport());
        TVeroPage* page = report->GetFirstPage();
        auto* text = new TVeroText(page);
        text->SetParent(page);
        // One object serves several names: the text stands for its own class and for the ancestors
        // whose methods the table lists separately.
        ByClass = {{"TBASEREPORT", Recorder.Writer.get()},
                   {"TVEROPROJECTMANAGER", &Project},
                   {"TVEROREPORT", report},
                   {"TVEROPAGE", page},
                   {"TVEROPROJECTITEM", page},
                   {"TVEROCOMPONENT", text},
                   {"TVEROCONTROL", text},
                   {"TVEROCUSTOMTEXT", text},
                   {"TVEROTEXT", text}};
    }
    // The object for the class, made through the class registry when none is listed.
    TObject* For(const std::string& cls) {
        auto found = ByClass.find(cls);
        if (found != ByClass.end()) return found->second;
        // A login is not made by itself but belongs to a database, so it is taken from the one
        // made for TVERODATABASE and must not be freed here.
        if (cls == "TVERODBAUTH") return ByClass[cls] = static_cast<TVeroDatabase*>(For("TVERODATABASE"))->GetAuthRun();
        // Classes that are never made themselves are reached through a descendant.
        static const std::map<std::string, std::string> standIns = {
            {"TVEROBASEBARCODE", "TVEROCODE39BARCODE"},  {"TVEROBASEIMAGE", "TVEROBITMAP"},
            {"TVEROGRAPHICIMAGE", "TVEROBITMAP"},        {"TVEROCALCVARIABLE", "TVEROCALCOP"},
            {"TVEROSURFACE", "TVERORECTANGLE"},          {"TVEROITERATEBAND", "TVERODATABAND"},
            {"TVEROBASESECURITY", "TVEROSIMPLESECURITY"}};
        // The recursion is one step deep, since no descendant named in the list is itself a key.
        // The object is remembered under both names, so later calls for either get the same one.
        auto standIn = standIns.find(cls);
        if (standIn != standIns.end()) return ByClass[cls] = For(standIn->second);
        TClass meta = GetClass(cls);
        // A class that is not registered or cannot be created gives null, which the caller reports
        // with the setter's name.
        if (meta == nullptr || !meta->IsCreatable()) return nullptr;
        TObject* made = meta->Create(ByClass["TVEROPAGE"]);
        if (made->InheritsFrom(TVeroControl::StaticClass()))
            static_cast<TVeroControl*>(made)->SetParent(static_cast<TVeroPage*>(ByClass["TVEROPAGE"]));
        // The page owns the components created with it as owner. Other objects have no owner to
        // free them, so they are kept in Owned.
        if (!made->InheritsFrom(TComponent::StaticClass())) Owned.emplace_back(made);
        return ByClass[cls] = made;
    }
    // Declared last and so destroyed first: these objects go while the project and the recorder
    // still exist.
    std::vector<std::unique_ptr<TObject>> Owned;
};
}  // namespace

// Finds the pairs by name in the table, sets a sample value through the setter's wrapper and reads
// it back through the getter's. A new pair is covered without a change here, unless its setter
// alters the value and has to be listed below.
TEST_F(ExternalTable, EverySetterIsReadBackByItsGetter) {
    // TLiveObjects::For makes objects by class name, so the classes must be in the class registry
    // before the loop asks for them.
    RegisterVeroModelClasses();
    RegisterVeroDataClasses();
    RegisterVeroCsDataClasses();
    RegisterVeroDataViewClasses();
    RegisterVeroCsBarsClasses();
    RegisterVeroCalcClasses();
    RegisterVeroCsDrawClasses();
    RegisterVeroCsImageClasses();
    RegisterVeroDatabaseClasses();
    RegisterVeroDriverDataViewClasses();
    RegisterVeroSecurityClasses();
    TLiveObjects live;
    // Properties whose setter does not keep the value as given, with the reason.
    const std::map<std::string, std::string> transformed = {
        {"TVERODATAVIEW.SETACTIVE", "opens the view, which needs a connection"},
        {"TBASEREPORT.SETBKCOLOR", "the canvas colour exists only while printing"},
        {"TBASEREPORT.SETOUTPUTNAME", "kept only when a printer is installed"},
        {"TBASEREPORT.SETPRINTERINDEX", "no printer is installed"},
        {"TBASEREPORT.SETCOLUMNNUM", "a column number is held to the report's columns (one here)"},
        {"TVEROCONTROL.SETHEIGHT", "a text's height follows its font"},
        {"TVEROCONTROL.SETBACKCOLOR", "a text has no fill"},
        {"TVEROCONTROL.SETFILLSTYLE", "a text has no fill"},
        {"TVEROCONTROL.SETLINESTYLE", "a text has no pen"},
        {"TVEROCONTROL.SETLINEWIDTH", "a text has no pen"},
        {"TVEROCONTROL.SETLINEWIDTHTYPE", "a text has no pen"},
        {"TVEROBASEBARCODE.SETTEXT", "code 39 drops characters it cannot encode"},
        {"TVEROBASEBARCODE.SETBARTOP", "the control keeps its height when the bar height set before outgrows it"},
        {"TVEROLINE.SETLINEWIDTHTYPE", "any kind but points is pixels"},
    };
    std::map<std::string, const TRCPUExternal*> rows;
    // Keyed by name without the module: if two modules had the same name, the later row would
    // stay.
    for (const TRCPUExternal& row : RCPUExternalTable()) rows[row.Name] = &row;
    int checked = 0;
    for (const auto& [name, setter] : rows) {
        const size_t dot = name.find('.');
        if (dot == std::string::npos || name.compare(dot + 1, 3, "SET") != 0 || setter->Proc == nullptr) continue;
        // Puts GET in place of the three letters after the dot: X.SETFONT looks for X.GETFONT.
        const std::string getName = name.substr(0, dot + 1) + "GET" + name.substr(dot + 4);
        auto getter = rows.find(getName);
        if (getter == rows.end() || getter->second->Proc == nullptr || transformed.count(name)) continue;
        const std::string sig = setter->Signature();
        TObject* self = live.For(name.substr(0, dot));
        ASSERT_NE(self, nullptr) << name;
        // The four characters begin with '@' for Self, and the second is the letter of the value's
        // type. A longer signature means more arguments.
        if (sig.size() != 4) continue;  // a method named SET..., not a property setter
        const char letter = sig[1];
        TWords set;
        set.Obj(self);
        switch (letter) {
            case 'b': set.Int(1); break;
            case 'h': set.Int(2); break;
            case 'i': set.Int(3); break;
            // 2.5 is exact in both double and extended, so it can be compared for equality after
            // the round trip.
            case 'd': set.Dbl(2.5); break;
            case 'e': set.Ext(2.5); break;
            case 's': set.Str("Ab1"); break;
            // This continue belongs to the for loop, so a skipped type is not counted in checked.
            default: continue;  // objects and records are covered by their own tests
        }
        SCOPED_TRACE(name + " " + sig);
        TDirect d;
        TRCPUNativeResult r;
        try {
            d.Call(setter->Module, name.c_str(), set);
            r = d.Call(getter->second->Module, getName.c_str(), TWords().Obj(self));
        } catch (const Exception& e) {
            // A throwing pair is recorded as a failure and the loop goes on, so one run shows each
            // broken property.
            ADD_FAILURE() << e.GetMessage();
            continue;
        }
        switch (letter) {
            // Only the low byte counts for a 'b' result and the low 16 bits for an 'h' result, so
            // the masks drop whatever lies above.
            case 'b': EXPECT_EQ(r.Int & 0xFF, 1); break;
            case 'h': EXPECT_EQ(r.Int & 0xFFFF, 2); break;
            case 'i': EXPECT_EQ(r.Int, 3); break;
            case 'd':
            case 'e': EXPECT_EQ(r.Float, 2.5L); break;
            case 's': EXPECT_EQ(d.Text, "Ab1"); break;
        }
        ++checked;
    }
    // Guards against a loop that skipped each row, for example after a change in the names or
    // signatures, and would otherwise pass without testing anything.
    EXPECT_GT(checked, 0);
}

TEST_F(ExternalTable, ObjectPropertiesOfCalculationsAndDatabases) {
    TVeroProjectManager project(nullptr);
    auto* op = new TVeroCalcOp(&project);
    auto* total = new TVeroCalcTotal(&project);
    TDirect d;
    // Calls a getter that returns an object and gives the reference, 0 standing for none.
    const auto ref = [&](const char* module, const char* name, TObject* self) {
        return static_cast<uint32_t>(d.Call(module, name, TWords().Obj(self)).Int);
    };
    // Each operand of a calc op is its own property.
    d.Call("VRCSDATA", "TVEROCALCOP.SETSRC2CALCVAR", TWords().Obj(op).Obj(total));
    // The two sources get different properties, so a wrapper that mixed up the operands would show
    // in one of the four checks that follow.
    d.Call("VRCSDATA", "TVEROCALCOP.SETSRC1DATAFIELD", TWords().Obj(op).Str("Amount"));
    EXPECT_EQ(op->Source(2).CalcVar, total);
    EXPECT_EQ(op->Source(1).CalcVar, nullptr);
    EXPECT_EQ(op->Source(1).DataField, "Amount");
    EXPECT_EQ(op->Source(2).DataField, "");
    EXPECT_EQ(RCPUObjectOf(ref("VRCSDATA", "TVEROCALCOP.GETSRC2CALCVAR", op)), total);
    EXPECT_EQ(ref("VRCSDATA", "TVEROCALCOP.GETSRC1CALCVAR", op), 0u);
    // A live object is not enough: the project is no calculation variable and is refused as an
    // argument.
    EXPECT_THROW(d.Call("VRCSDATA", "TVEROCALCOP.SETSRC1CALCVAR", TWords().Obj(op).Obj(&project)), ERCPUBadCall);

    // A database's login is edited in place and goes stale with the database.
    auto* database = new TVeroDatabase(&project);
    const uint32_t design = ref("VRDATA", "TVERODATABASE.GETAUTHDESIGN", database);
    const uint32_t run = ref("VRDATA", "TVERODATABASE.GETAUTHRUN", database);
    // The two logins need separate references, or an edit through one could reach the other.
    ASSERT_NE(design, run);
    d.Call("VRDATA", "TVERODBAUTH.SETUSERNAME", TWords().Int(design).Str("ann"));
    EXPECT_EQ(database->GetAuthDesign()->GetUsername(), "ann");
    // The edit through the design reference must leave the run login as it was.
    EXPECT_EQ(database->GetAuthRun()->GetUsername(), "");
    delete database;
    EXPECT_THROW(d.Call("VRDATA", "TVERODBAUTH.GETUSERNAME", TWords().Int(design)), ERCPUBadCall);
}

namespace {
// A script string variable for var parameters.
struct TStringVar {
    // The one word that holds the string reference, as a script variable does. Its address is what
    // a var parameter receives; the destructor releases whatever string the routine left in it.
    TRCPUBlock Slot{4};
    explicit TStringVar(const AnsiString& text) { RCPUStoreText(Slot.Base(), text); }
    ~TStringVar() { RCPUClearString(Slot.Base()); }
    AnsiString Text() const { return RCPUStringOf(RCPUStringAt(Slot.Base())); }
};
}  // namespace

TEST_F(ExternalTable, GeneralRoutines) {
    // A date is a whole number of days and a time a fraction of a day, so the two can be added to
    // make the date and time used below.
    const double march5 = EncodeDate(2024, 3, 5);
    const double lateAfternoon = EncodeTime(16, 5, 9, 0);
    // Each row fills only the field that its kind reads; the others are placeholders. Rows worth
    // knowing: COPY counts from 1 and gives an empty text when it starts past the end, ROUND takes
    // ties to even, ABS returns INT32_MIN unchanged because its positive does not fit in 32 bits,
    // and STRTOCURR returns the scaled value, 123400 for 12.34.
    const struct {
        const char* name;
        std::function<void(TWords&)> args;
        char kind;  // i: whole number, f: floating, s: text, x: the exception named in `text`
        int64_t number;
        long double real;
        const char* text;
    } cases[] = {
        {"COPY", [](TWords& w) { w.Str("Hello").Int(9).Int(2); }, 's', 0, 0, ""},
        {"COPY", [](TWords& w) { w.Str("Hello").Int(4).Int(10); }, 's', 0, 0, "lo"},
        {"POS", [](TWords& w) { w.Str("").Str("abc"); }, 'i', 0, 0, ""},
        {"POS", [](TWords& w) { w.Str("c").Str("abc"); }, 'i', 3, 0, ""},
        {"LENGTH", [](TWords& w) { w.Str("four"); }, 'i', 4, 0, ""},
        {"ROUND", [](TWords& w) { w.Ext(2.5); }, 'i', 2, 0, ""},
        {"ROUND", [](TWords& w) { w.Ext(3.5); }, 'i', 4, 0, ""},
        {"ROUND", [](TWords& w) { w.Ext(1e30L); }, 'x', 0, 0, "EInvalidOp"},
        {"TRUNC", [](TWords& w) { w.Ext(-2.7L); }, 'i', -2, 0, ""},
        {"ODD", [](TWords& w) { w.Int(-3); }, 'i', 1, 0, ""},
        {"ABS", [](TWords& w) { w.Int(INT32_MIN); }, 'i', INT32_MIN, 0, ""},
        {"RANDOM", [](TWords& w) { w.Int(1); }, 'i', 0, 0, ""},
        {"QUOTEDSTR", [](TWords& w) { w.Str("it's").Int('\''); }, 's', 0, 0, "'it''s'"},
        {"STRTOINT", [](TWords& w) { w.Str("$1F"); }, 'i', 31, 0, ""},
        {"STRTOINT", [](TWords& w) { w.Str("12x"); }, 'x', 0, 0, "EConvertError"},
        {"STRTOINTDEF", [](TWords& w) { w.Str("12x").Int(-1); }, 'i', -1, 0, ""},
        {"INTTOSTR", [](TWords& w) { w.Int(-42); }, 's', 0, 0, "-42"},
        {"FLOATTOSTR", [](TWords& w) { w.Ext(0.1L); }, 's', 0, 0, "0.1"},
        {"FORMATFLOAT", [](TWords& w) { w.Str("#,##0.00").Ext(1234.5); }, 's', 0, 0, "1,234.50"},
        {"FORMATFLOAT", [](TWords& w) { w.Str("0.00;(0.00)").Ext(-2.5); }, 's', 0, 0, "(2.50)"},
        {"FORMATFLOAT", [](TWords& w) { w.Str("0.0E+00").Ext(12345); }, 's', 0, 0, "1.2E+04"},
        {"STRTOCURR", [](TWords& w) { w.Str("12.34"); }, 'f', 0, 123400, ""},
        {"CURRTOSTR", [](TWords& w) { w.Cur(123400); }, 's', 0, 0, "12.34"},
        {"DATETOSTR", [=](TWords& w) { w.Dbl(march5); }, 's', 0, 0, "05/03/2024"},
        {"TIMETOSTR", [=](TWords& w) { w.Dbl(lateAfternoon); }, 's', 0, 0, "16:05:09"},
        {"DATETIMETOSTR", [=](TWords& w) { w.Dbl(march5 + lateAfternoon); }, 's', 0, 0, "05/03/2024 16:05:09"},
        {"STRTODATE", [](TWords& w) { w.Str("05/03/2024"); }, 'f', 0, march5, ""},
        {"STRTODATE", [](TWords& w) { w.Str("31/02/2024"); }, 'x', 0, 0, "EConvertError"},
        {"DAYOFWEEK", [=](TWords& w) { w.Dbl(march5); }, 'i', 3, 0, ""},
        {"CREATEDATE", [](TWords& w) { w.Int(2024).Int(3).Int(5); }, 'f', 0, march5, ""},
        {"CREATEDATE", [](TWords& w) { w.Int(2023).Int(2).Int(29); }, 'x', 0, 0, "EConvertError"},
        {"CREATETIME", [](TWords& w) { w.Int(24).Int(0).Int(0).Int(0); }, 'x', 0, 0, "EConvertError"},
        {"MAKESTR", [](TWords& w) { w.Int('x').Int(3); }, 's', 0, 0, "xxx"},
        {"MAKESTR", [](TWords& w) { w.Int('x').Int(INT32_MAX); }, 'x', 0, 0, "EOutOfMemory"},
        {"COMPARE", [](TWords& w) { w.Str("abc").Str("ABC"); }, 'i', 0, 0, ""},
        {"UPPERCASE", [](TWords& w) { w.Str("ab\xe9"); }, 's', 0, 0, "AB\xe9"},
        {"TRIM", [](TWords& w) { w.Str(" \tx \r\n"); }, 's', 0, 0, "x"},
        {"CHR", [](TWords& w) { w.Int(65); }, 'i', 65, 0, ""},
        {"SQR", [](TWords& w) { w.Ext(-3); }, 'f', 0, 9, ""},
        {"FRAC", [](TWords& w) { w.Ext(-2.75L); }, 'f', 0, -0.75L, ""},
        {"LN", [](TWords& w) { w.Ext(0); }, 'x', 0, 0, "EZeroDivide"},
        {"SQRT", [](TWords& w) { w.Ext(-1); }, 'x', 0, 0, "EInvalidOp"},
        {"STRTOFLOAT", [](TWords& w) { w.Str("1.5"); }, 'f', 0, 1.5L, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWords words;
        c.args(words);
        // Each row gets a new TDirect, so no text is left over from the row before.
        TDirect d;
        try {
            const TRCPUNativeResult r = d.Call("SYSFUNC", c.name, words);
            switch (c.kind) {
                case 'i': EXPECT_EQ(r.Int, c.number); break;
                case 'f': EXPECT_EQ(r.Float, c.real); break;
                case 's': EXPECT_EQ(d.Text, c.text); break;
                // An 'x' row that returns normally ends up here, which means the expected
                // exception did not come.
                default: ADD_FAILURE() << "no " << c.text;
            }
        } catch (const Exception& e) {
            // An exception in any other kind of row fails here and shows its message. For an 'x'
            // row the class name must match exactly, so a descendant of the expected class would
            // not do.
            EXPECT_EQ(c.kind, 'x') << e.GetMessage();
            EXPECT_STREQ(e.ClassName(), c.text);
        }
    }

    // Var parameters write through the script addresses they are given.
    TDirect d;
    TStringVar s("abcdef");
    // Positions count from 1: three characters from position 2 of "abcdef" leaves "aef", and
    // inserting "XY" at position 2 of that gives "aXYef".
    d.Call("SYSFUNC", "DELETE", TWords().Int(s.Slot.Base()).Int(2).Int(3));
    EXPECT_EQ(s.Text(), "aef");
    d.Call("SYSFUNC", "INSERT", TWords().Str("XY").Int(s.Slot.Base()).Int(2));
    EXPECT_EQ(s.Text(), "aXYef");
    TRCPUBlock parts(8);
    // Year, month and day are 16-bit values, so their addresses are two bytes apart and together
    // fill six of the eight bytes.
    d.Call("SYSFUNC", "BREAKUPDATE",
           TWords().Dbl(march5).Int(parts.Base()).Int(parts.Base() + 2).Int(parts.Base() + 4));
    uint16_t ymd[3];
    std::memcpy(ymd, parts.Data(), 6);
    EXPECT_EQ(std::vector<uint16_t>(ymd, ymd + 3), (std::vector<uint16_t>{2024, 3, 5}));
    // The byte after the day must still be 0.
    EXPECT_EQ(parts.Data()[6], 0);
    // A two-byte year at offset 7 would run one byte past the 8-byte block, so the address check
    // has to refuse it.
    EXPECT_THROW(d.Call("SYSFUNC", "BREAKUPDATE", TWords().Dbl(march5).Int(parts.Base() + 7).Int(0).Int(0)),
                 EVeroPrinter);
}

namespace {
// Registers the table itself, because it derives from GuiTest and the setup of ExternalTable does
// not run for it.
struct SysFuncDialog : GuiTest {
    static void SetUpTestSuite() { RegisterExternalTable(); }
};
}  // namespace

// The headless window system reports a message box on the error output instead of waiting.
TEST_F(SysFuncDialog, ShowMessageReachesTheMessageBox) {
    // The title is set because it becomes the first part of the reported line.
    Application->SetTitle("Planner");
    // Capturing has to start before the call, as the message is written while the call runs.
    testing::internal::CaptureStderr();
    TDirect d;
    d.Call("SYSFUNC", "SHOWMESSAGE", TWords().Str("Totals checked"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Planner: Totals checked\n");
}
