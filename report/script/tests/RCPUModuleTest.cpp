// Script modules: the module stream, imports and linking, identifier look-up across modules, host
// access to globals, events.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrModules.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/model/VrScriptHooks.h"
#include "report/script/RCPUModule.h"
#include "testing/TempFolder.h"
#include "testing/report/RCPUModuleBuilder.h"

namespace {

// Builds script modules with TRCPUModuleBuilder, sends them through memory streams and compares
// the bytes, look-ups, data cells and error messages that come out. Save turns a module into a
// byte string and Load turns such a string back into a module, so a test can cut, splice or patch
// the stream between the two. Tests that need owners, components or events use the ScriptProject
// fixture, which supplies a new project with its current report and first page. Modules are held
// by unique_ptr and refer to each other through plain pointers, so an imported module has to
// outlive its importer's use of it.
std::unique_ptr<TRCPUModule> Load(const std::string& bytes, TObject* project = nullptr,
                                  TVeroComponent* owner = nullptr) {
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.SetPosition(0);
    return std::make_unique<TRCPUModule>(s, project, owner);
}

std::string Save(TRCPUModule& m) {
    TMemoryStream s;
    m.SaveToStream(s);
    return RCPUStreamBytes(s);
}

// Only the reference RCPUProcRef makes from this function matters; the test compares it with a
// code cell and does not run the function.
TRCPUNativeResult Nothing(const TRCPUNativeCall&) { return {}; }

// The report and page pointers are borrowed from the project, which is a member and so lives until
// the test body has ended.
struct ScriptProject : ::testing::Test {
    static void SetUpTestSuite() {
        InitVeroScript();
        RegisterVeroStdClasses();
    }
    TVeroProjectManager project{nullptr};
    TVeroReport* report = nullptr;
    TVeroPage* page = nullptr;
    void SetUp() override {
        project.New();
        report = static_cast<TVeroReport*>(project.GetCurrentReport());
        page = report->GetFirstPage();
    }
    // Gives the item a module of that name.
    TRCPUModule* Give(TVeroProjectItem* item, const AnsiString& name) {
        auto m = std::make_unique<TRCPUModule>();
        m->SetName(name);
        m->SetOwner(item);
        TRCPUModule* raw = m.get();
        item->SetModule(std::move(m));
        return raw;
    }
};

}  // namespace

TEST(RCPUModule, NewModuleRoundTrips) {
    TRCPUModule fresh;
    EXPECT_EQ(fresh.GetName(), "Module1");
    const std::string bytes = Save(fresh);
    std::unique_ptr<TRCPUModule> m = Load(bytes);
    EXPECT_EQ(m->GetName(), "Module1");
    EXPECT_EQ(m->GetVersion1(), 600);
    EXPECT_EQ(m->GetVersion2(), 3);
    EXPECT_EQ(m->GetStamp(), fresh.GetStamp());
    EXPECT_NE(m->GetStamp(), 0.0);
    EXPECT_EQ(m->GetStackSize(), 16384);
    EXPECT_EQ(m->Types().Count(), 0);
    EXPECT_EQ(m->IDs().Count(), 0);
    EXPECT_EQ(m->ImportCount(), 0);
    EXPECT_EQ(Save(*m), bytes);
    // The name comes first, as a length byte and seven characters at offsets 0 to 7, so offset 8
    // is the first byte after "Module1".
    EXPECT_EQ(static_cast<uint8_t>(bytes[8]), 26);
}

TEST(RCPUModule, FixupCellsAreZeroOnDiskAndKeptInMemory) {
    TRCPUModuleBuilder b("Lib");
    // Each instruction here is one byte followed by a four-byte cell: the first cell is at offset
    // 1, the second instruction at 5 and its cell at 6. Only the first name gets a procedure; the
    // other stays unresolved and must still be saved.
    b.Code.Op(23).External("sysfunc.beep").Op(23).External("Other").Op(137);
    std::unique_ptr<TRCPUModule> m = b.Build();
    m->ApplyProcedure("SYSFUNC.BEEP", &Nothing);
    const uint32_t ref = RCPUProcRef(&Nothing);
    EXPECT_EQ(RCPUReadWord(m->Code().Base() + 1), ref);

    const std::string bytes = Save(*m);
    // Saving writes zeros for the resolved cells without touching the live code. If it cleared
    // them in place, a module could not run after being saved.
    EXPECT_EQ(RCPUReadWord(m->Code().Base() + 1), ref);
    std::unique_ptr<TRCPUModule> back = Load(bytes);
    EXPECT_EQ(RCPUReadWord(back->Code().Base() + 1), 0u);
    ASSERT_EQ(back->Fixups().size(), 2u);
    // Fix-ups come back in upper case and ordered by name, not by position: OTHER at offset 6
    // precedes SYSFUNC.BEEP, whose cell is at offset 1.
    EXPECT_EQ(back->Fixups()[0].Name, "OTHER");
    EXPECT_EQ(back->Fixups()[0].Offset, 6);
    EXPECT_EQ(back->Fixups()[1].Name, "SYSFUNC.BEEP");
    EXPECT_EQ(Save(*back), bytes);
}

TEST(RCPUModule, NestedScopeCannotBeSaved) {
    TRCPUModule m;
    m.OpenScope();
    TMemoryStream s;
    try {
        m.SaveToStream(s);
        FAIL() << "saved";
    } catch (const EVeroCompiler& e) {
        EXPECT_EQ(e.GetMessage(), "Cannot save a nested module state.");
    }
    m.CloseScope();
    // The refusal depends on the open scope alone, so the same module can be saved once the scope
    // is closed.
    EXPECT_NO_THROW(m.SaveToStream(s));
}

TEST(RCPUModule, MalformedStreamsFailCleanly) {
    TRCPUModuleBuilder b("Whole");
    // A type, a variable, code and an external name fill several sections of the stream, so the
    // cuts below also fall inside entries and not just between empty counts.
    TBaseType* str = b.AddType(std::make_unique<TSimpleType>(11, 0));
    b.AddVar("Name", str, 0, 4);
    b.Code.Op(23).External("SYSFUNC.X").Op(137);
    const std::string good = b.Stream();
    // The whole stream has to load first; otherwise the failures of its cut forms would prove
    // nothing.
    ASSERT_NO_THROW(Load(good));
    // Every cut of a good stream is refused.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_ANY_THROW(Load(good.substr(0, n))) << n;

    // Sizes and counts the rest of the stream cannot hold are refused before anything is allocated.
    const std::string head = std::string("\x01M\x1a\x58\x02\x03\x00", 7) + std::string(8, '\0');
    const std::string huge = "\xFF\xFF\xFF\xFF";
    const std::string beyond = "Count beyond the end of the stream";
    // The last case declares two code bytes, both 0x89, then one fix-up named X at offset 0. Its
    // four-byte cell would cover offsets 0 to 3, but the code ends after offset 1.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"import count", head + huge, beyond},
        {"type count", head + "\x00" + huge, beyond},
        {"identifier count", head + "\x00\x00" + huge, beyond},
        {"data size", head + std::string("\x00\x00\x00", 3) + huge + std::string(7, '\0'),
         "Script data size out of range"},
        {"code size", head + std::string("\x00\x00\x00\x00\xD0\x00\x00", 7) + "abc", beyond},
        {"stack size", head + std::string(5, '\0') + huge + std::string(4, '\0'), "Script stack size out of range"},
        {"fix-up count", head + std::string(9, '\0') + huge, beyond},
        {"fix-up beyond the code", head + std::string("\x00\x00\x00\x00\x02\x89\x89\x00\x00\x00\x00\x01\x01X\x00", 15),
         "Fix-up beyond the end of the code"},
    };
    // Both the exception type and the message count: any exception other than EReadError is a
    // failure, even with the right text.
    for (const auto& c : cases) {
        try {
            Load(c.bytes);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.GetMessage(), c.message) << c.name;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.name << ": " << e.ClassName() << " " << e.GetMessage();
        }
    }
}

TEST(RCPUModule, GlobalsByNameFromTheHost) {
    TRCPUModuleBuilder b;
    TBaseType* str = b.AddType(std::make_unique<TSimpleType>(11, 0));
    TBaseType* word = b.AddType(std::make_unique<TSimpleType>(5, 0));
    TBaseType* ext = b.AddType(std::make_unique<TSimpleType>(8, 0));
    // The variables are laid end to end: Title takes bytes 0 to 3, Count 4 to 7 and Rate 8 to 17.
    // An access with the wrong width would spill into a neighbour.
    b.AddVar("Title", str, 0, 4);
    b.AddVar("Count", word, 4, 4);
    b.AddVar("Rate", ext, 8, 10);
    std::unique_ptr<TRCPUModule> m = b.Build();

    m->SetStringVar("title", "Weekly plan");
    m->SetIntVar("COUNT", -7);
    m->SetFloatVar("Rate", 2.5L);
    AnsiString text;
    m->GetStringVar("Title", text);
    EXPECT_EQ(text, "Weekly plan");
    EXPECT_EQ(m->GetIntVar("Count"), -7);
    EXPECT_EQ(m->GetFloatVar("rate"), 2.5L);

    // Writing an unknown name is silently ignored, and reading one gives zero or an empty string.
    // The text variable still holds "Weekly plan" here, so the string read must overwrite it.
    m->SetIntVar("Missing", 5);
    m->SetStringVar("Missing", "x");
    EXPECT_EQ(m->GetIntVar("Missing"), 0);
    m->GetStringVar("Missing", text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(m->GetFloatVar("Missing"), 0.0L);
    m->ClearData();
    EXPECT_EQ(m->GetIntVar("Count"), 0);
    m->GetStringVar("Title", text);
    EXPECT_EQ(text, "");
}

TEST(RCPUModule, GlobalOfAnImportLivesInTheDefiningModule) {
    TRCPUModuleBuilder lib("Lib");
    lib.AddVar("Shared", nullptr, 4, 4);
    std::unique_ptr<TRCPUModule> defining = lib.Build();
    TRCPUModuleBuilder user("User");
    // Own covers bytes 0 to 11, which include the offset 4 that Shared has in Lib. If the write
    // used that offset in the searching module's data, 42 would appear in Own.
    user.AddVar("Own", nullptr, 0, 12);
    std::unique_ptr<TRCPUModule> searching = user.Build();
    searching->AddImport(defining.get());

    searching->SetIntVar("Shared", 42);
    EXPECT_EQ(defining->GetIntVar("Shared"), 42);
    EXPECT_EQ(searching->GetIntVar("Shared"), 42);
    const uint8_t* own = searching->DataArea().Data();
    for (int i = 0; i < 12; ++i) EXPECT_EQ(own[i], 0) << i;
}

TEST(RCPUModule, DottedNamesAreFoundThroughImportsOfImports) {
    TRCPUModuleBuilder cb("C");
    cb.Module().IDs().Add(std::make_unique<TMethodID>("TVEROTEXT.PRINT", nullptr, 5));
    cb.Module().IDs().Add(std::make_unique<TFuncID>("Helper", nullptr, 9));
    std::unique_ptr<TRCPUModule> c = cb.Build();
    TRCPUModuleBuilder bb("B");
    std::unique_ptr<TRCPUModule> b = bb.Build();
    b->AddImport(c.get());
    TRCPUModuleBuilder ab("A");
    std::unique_ptr<TRCPUModule> a = ab.Build();
    // The empty import keeps its place in the list, so B becomes import 2.
    a->AddImport(nullptr);
    a->AddImport(b.get());

    // A plain name is sought no further than the direct imports. Helper is in C, which A reaches
    // only through B, so it is not found and no import is added.
    EXPECT_EQ(a->FindID("Helper"), nullptr);
    EXPECT_EQ(a->ImportCount(), 2);
    TRCPUModule* definer = nullptr;
    TBaseID* id = a->FindID("TVeroText.Print", &definer);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(definer, c.get());
    ASSERT_EQ(a->ImportCount(), 3);
    EXPECT_EQ(a->Import(3), c.get());
    // Import numbers start at 1. The dotted look-up went through B to C and appended C to A's list
    // after the empty entry and B, and the identifier now carries that number, 3.
    EXPECT_EQ(id->GetModuleIndex(), 3);
    // Found again, the import is not added twice.
    a->FindID("TVEROTEXT.PRINT");
    EXPECT_EQ(a->ImportCount(), 3);
    // A plain name of a direct import is found.
    EXPECT_NE(b->FindID("helper"), nullptr);
}

TEST_F(ScriptProject, ImportsResolveThroughProjectItemsAndTheModuleManager) {
    TTempFolder folder;
    TVeroModuleManager::SetModuleFolder(folder.Path());
    // The module folder is a static setting, so it must be reset even when an ASSERT leaves the
    // test early. Being declared after the temporary folder, this object is destroyed before it.
    struct TResetFolder {
        ~TResetFolder() { TVeroModuleManager::SetModuleFolder(""); }
    } reset;
    TRCPUModule* reportModule = Give(report, "ReportMod");

    TRCPUModuleBuilder lib("VRBASE");
    lib.AddVar("Level", nullptr, 0, 4);
    {
        // The inner block closes the file, so its contents are written out before the loader opens
        // it.
        const std::string bytes = lib.Stream();
        std::ofstream out(std::string(folder.Path()) + "/VRBASE.VRC", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    TRCPUModuleBuilder pb("PageMod");
    // A pending import is stored with a leading plus sign and stays empty after loading until Link
    // resolves it. The module imported next is stored by bare name and resolved during loading.
    pb.Module().AddPendingImport("ReportMod");
    std::unique_ptr<TRCPUModule> made = pb.Build();
    made->AddImport(reportModule);
    made->AddImport(nullptr);
    // Without an owner the report's module is saved by its bare name, found among the items.
    reportModule->SetOwner(nullptr);
    std::string bytes = Save(*made);
    reportModule->SetOwner(report);
    // The third entry names the library module.
    const std::string plus = RCPUCompactBytes(10) + "+ReportMod";
    const std::string bare = RCPUCompactBytes(9) + "ReportMod";
    ASSERT_NE(bytes.find(plus), std::string::npos);
    // The search starts after the first entry, and adding the length of the second gives the
    // position of the third. That empty import is a single byte, replaced here by a length of 6
    // and the library's name.
    const size_t emptyAt = bytes.find(bare, bytes.find(plus) + plus.size()) + bare.size();
    bytes.replace(emptyAt, 1, RCPUCompactBytes(6) + "VRBASE");

    std::unique_ptr<TRCPUModule> m = Load(bytes, page, page);
    ASSERT_EQ(m->ImportCount(), 3);
    EXPECT_EQ(m->Import(1), nullptr);
    EXPECT_EQ(m->Import(2), reportModule);
    ASSERT_NE(m->Import(3), nullptr);
    EXPECT_EQ(m->Import(3)->GetName(), "VRBASE");
    // The library read from the folder is registered with the project's module manager, so both
    // give the same object.
    EXPECT_EQ(project.GetModuleManager().FindModuleObject("VRBASE"), m->Import(3));
    m->Link();
    EXPECT_EQ(m->Import(1), reportModule);

    // The new name also has six characters, so the stored length stays right and the failure comes
    // from the look-up, not from reading the stream.
    bytes.replace(bytes.find("VRBASE"), 6, "NOSUCH");
    try {
        Load(bytes, page, page);
        FAIL() << "loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Could not load module [NOSUCH]");
    }
    // A damaged stored name shows escaped.
    bytes.replace(bytes.find("NOSUCH"), 6,
                  "NO\x01\xFF"
                  "CH");
    // The damaged name is still six bytes long: N, O, 1, 255, C, H. Its literal is split because a
    // C directly after \xFF would be read as another hex digit.
    try {
        Load(bytes, page, page);
        FAIL() << "loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Could not load module [NO\\x01\\xFFCH]");
    }
}

TEST_F(ScriptProject, EventsBindToComponentPropertyProcedures) {
    auto* text = new TVeroText(page);
    text->SetName("Text1");
    text->SetParent(page);
    text->SetOnGetText(new TVeroStringEvent());
    TRCPUModuleBuilder b("Page1");
    int handler = b.Code.NewLabel();
    // The instruction before the label puts the handler at position 1, so a bound position can be
    // told from zero.
    b.Code.Op(141).Mark(handler).Op(137);
    b.AddFunc("Text1_OnGetText", handler);
    std::unique_ptr<TRCPUModule> m = b.Build();
    m->SetOwner(page);
    // The owner is set first, since the definition declares the page's components and types the
    // handler's Self by them. BindEvents then passes the handler's position to the component's
    // event.
    m->BuildDefinition();
    ASSERT_EQ(m->EventNames().count("TEXT1_ONGETTEXT"), 1u);
    m->BindEvents();
    EXPECT_EQ(text->GetOnGetText()->GetPosition(), 1);
    EXPECT_EQ(text->GetOnGetText()->GetModuleOwner(), page);
    EXPECT_EQ(text->GetOnGetText()->GetName(), "OnGetText");

    const AnsiString definition(static_cast<const char*>(m->GetDefinition()->GetMemory()),
                                static_cast<size_t>(m->GetDefinition()->GetSize()));
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(
        definition.rfind("module Page1;\r\n\r\ndefinition\r\nimport\r\n  SYSFUNC, VRCLASS, VRDATA, VRBASE;\r\n", 0),
        0u);
    EXPECT_NE(definition.find("  Text1: TVeroText;\r\n"), AnsiString::npos);
    EXPECT_NE(definition.find("function Text1_OnGetText(Self: TVeroText; var Value: string);"), AnsiString::npos);
}

TEST_F(ScriptProject, ModuleDataNamesTheItemsComponents) {
    auto* text = new TVeroText(page);
    text->SetName("Text1");
    text->SetParent(page);
    TRCPUModuleBuilder b("Page1");
    b.AddVar("Text1", nullptr, 0, 4);
    b.AddVar("Other", nullptr, 4, 4);
    std::unique_ptr<TRCPUModule> m = b.Build();
    m->SetOwner(page);
    // This old value must be gone after PrepareModule, which clears the data and leaves the
    // component's reference in the variable bearing its name.
    m->SetIntVar("Other", 3);
    TRCPUModule* raw = m.get();
    page->SetModule(std::move(m));
    ASSERT_TRUE(ScriptHooks().PrepareModule);
    ScriptHooks().PrepareModule(page);
    EXPECT_EQ(raw->GetObjectVar("Text1"), text);
    EXPECT_EQ(raw->GetIntVar("Other"), 0);
}

TEST(RCPUModule, ProjectsOwnModuleIsFreedWithTheProject) {
    // The project is on the heap so that the test can destroy it at a chosen moment. No check
    // follows the reset; the test passes if the destruction completes.
    auto project = std::make_unique<TVeroProjectManager>(nullptr);
    project->New();
    TRCPUModuleBuilder b("VeroProject");
    b.AddVar("Orders", nullptr, 0, 4);
    std::unique_ptr<TRCPUModule> built = b.Build();
    std::unique_ptr<TRCPUModule> module = Load(Save(*built), project.get(), project.get());
    ASSERT_EQ(module->GetProject(), project.get());
    project->SetModule(std::move(module));
    // The module tells the project's module manager it goes; the manager must still be there.
    project.reset();
}
