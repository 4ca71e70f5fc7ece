// External functions during a report run: library modules loaded from their ".VRC" files beside the
// program receive the engine's functions, and a page's handler far-calls them to read a data field,
// print it and fill a memo.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Colors.h"
#include "platform/rtl/Streams.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrDefine.h"
#include "report/model/VrModules.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/output/VpRenderCanvas.h"
#include "report/script/RCPUExternals.h"
#include "report/script/RCPUModule.h"
#include "testing/TempFolder.h"
#include "testing/report/RCPUModuleBuilder.h"
#include "testing/report/VpTestSupport.h"
#include "testing/report/VrTestDataView.h"

namespace {

void SaveLibrary(TRCPUModuleBuilder& b) {
    std::unique_ptr<TRCPUModule> m = b.Build();
    TFileStream file(TVeroModuleManager::ModuleFileName(m->GetName()), fmCreate);
    m->SaveToStream(file);
}

// The library modules, written where the module manager looks for them. Each holds one procedure at code offset 0 that takes its arguments from the caller's stack
// (the last pushed at frame + 12) and makes one or two external calls.
void WriteLibraries() {
    // PRINTAT(Report; X, Y: double; Text): Report.PrintXY(X, Y, Text).
    TRCPUModuleBuilder base("VRBASE");
    base.Code.Op(10).Compact(0).Op(17).Frame(12);
    base.Code.Op(1).Frame(16).Op(18).Top(0).Compact(8).Op(9).Compact(4);
    base.Code.Op(1).Frame(24).Op(18).Top(0).Compact(8).Op(9).Compact(4);
    base.Code.Op(17).Frame(32).Op(23).External("TBASEREPORT.PRINTXY").Op(19).Compact(24);
    SaveLibrary(base);
    // FIELDTEXT(View; Name; var Result: string): Result := View.FieldByName(Name).AsString.
    TRCPUModuleBuilder data("VRDATA");
    data.Code.Op(10).Compact(4).Op(17).Frame(12).Op(17).Frame(16).Op(1).Frame(-4);
    data.Code.Op(22).Byte(13).Top(0).External("TVEROBASEDATAVIEW.FIELDBYNAME");
    data.Code.Op(17).Frame(-4).Op(22).Byte(11).Frame(20).External("TVERODATAFIELD.ASSTRING").Op(19).Compact(12);
    SaveLibrary(data);
    // SETMEMO(Memo; Text): Memo.SetMemoText(Text).
    TRCPUModuleBuilder std("VRCSSTD");
    std.Code.Op(10).Compact(0).Op(17).Frame(12).Op(17).Frame(16);
    std.Code.Op(23).External("TVEROMEMO.SETMEMOTEXT").Op(19).Compact(8);
    SaveLibrary(std);
}

std::string DoubleBytes(double v) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &v, 8);
    return bytes;
}

}  // namespace

TEST(RCPUExternalsRun, HandlerPrintsAFieldAndFillsAMemoThroughLibraryModules) {
    InitVeroScript();
    RegisterVeroStdClasses();
    RegisterVrTestDataView();
    RunUnitProcs("VRCL");
    TTempFolder folder;
    TVeroModuleManager::SetModuleFolder(folder.Path());
    WriteLibraries();

    TVrTestTable& table = VrTestTable("ScriptOrders");
    table = TVrTestTable{};
    table.Columns = VrTestColumns({{"Customer", dtString}});
    table.Rows = {{"Ann Lee"}};

    TRecorder recorder;
    {
        TVeroProjectManager project(nullptr);
        project.New();
        project.SetName("VeroProject");
        auto* report = static_cast<TVeroReport*>(project.GetCurrentReport());
        TVeroPage* page = report->GetFirstPage();
        page->SetPaperSize(9);
        auto* view = new TVrTestDataView(&project);
        view->SetName("Orders");
        view->SetParent(&project);
        view->SetSource("ScriptOrders");
        view->CreateFields();
        auto* band = new TVeroSection(page);
        band->SetName("Band");
        band->SetParent(page);
        band->SetOnPrint(new TVeroPrintEvent());
        auto* memo = new TVeroMemo(page);
        memo->SetName("Note");
        memo->SetParent(page);
        memo->SetTop(3);

        // The project's module holds the view in its global "Orders".
        TRCPUModuleBuilder pm("VeroProject");
        pm.AddVar("Orders", nullptr, 0, 4);
        std::unique_ptr<TRCPUModule> projectModule = pm.Build();
        projectModule->SetOwner(&project);
        TRCPUModule* projectRaw = projectModule.get();
        project.SetModule(std::move(projectModule));

        // Band_OnPrint(Self; Report): FIELDTEXT(Orders, 'Customer', Text); PRINTAT(Report, X, Y, Text);
        // SETMEMO(Note, Text).
        TRCPUModuleBuilder b("Page1");
        b.AddVar("Note", nullptr, 0, 4);
        b.AddVar("Text", nullptr, 4, 4);
        b.AddVar("Name", nullptr, 8, 4);
        b.AddVar("Engine", nullptr, 12, 4);
        b.AddVar("X", nullptr, 16, 8);
        b.AddVar("Y", nullptr, 24, 8);
        for (const char* lib : {"VRBASE", "VRDATA", "VRCSSTD"})
            b.Module().AddImport(static_cast<TRCPUModule*>(project.GetModuleManager().GetModule(lib)));
        b.Module().AddImport(projectRaw);
        const int onPrint = b.Code.NewLabel();
        b.Code.Op(137).Mark(onPrint).Op(10).Compact(0);
        b.Code.Op(11).Compact(4).Frame(12).Data(12);  // Engine := Report
        b.Code.Op(5).Compact(8).Bytes(DoubleBytes(1.5)).Op(11).Compact(8).Top(0).Data(16).Op(9).Compact(4);
        b.Code.Op(5).Compact(8).Bytes(DoubleBytes(2.0)).Op(11).Compact(8).Top(0).Data(24).Op(9).Compact(4);
        b.Code.Op(6).Compact(9).Data(8).Text("Customer").Op(9).Compact(4);
        b.Code.Op(1).Data(4).Op(3).Data(8).Op(3).ModuleData(4, 0).Op(24).Compact(2).Compact(0);
        b.Code.Op(3).Data(4).Op(4).Compact(8).Data(24).Op(4).Compact(8).Data(16).Op(3).Data(12);
        b.Code.Op(24).Compact(1).Compact(0);
        b.Code.Op(3).Data(4).Op(3).Data(0).Op(24).Compact(3).Compact(0);
        b.Code.Op(15).Data(4).Op(15).Data(8).Op(19).Compact(0);
        b.AddFunc("Band_OnPrint", onPrint);
        std::unique_ptr<TRCPUModule> module = b.Build();
        module->SetOwner(page);
        module->BuildDefinition();
        module->BindEvents();
        page->SetModule(std::move(module));

        const int strings = RCPUStringCount();
        report->Run(recorder.Writer.get());
        EXPECT_EQ(RCPUStringCount(), strings);
    }
    TVeroModuleManager::SetModuleFolder("");
    VrClearTestTables();

    // The page drawn at 50 dpi shows ink where the text was printed (x 1.5 in, baseline 2 in) and where
    // the memo stands (3 in down), and none between them.
    TBitmap page(425, 600);
    page.GetCanvas()->GetBrush()->SetColor(clWhite);
    page.GetCanvas()->FillRect(TRect{0, 0, 425, 600});
    TVrRenderCanvas canvas(nullptr);
    canvas.SetCanvas(page.GetCanvas());
    canvas.SetResolution(50, 50);
    canvas.Render(&recorder.Stream);
    const auto inkIn = [&](int top, int bottom, int left, int right) {
        int dark = 0;
        for (int y = top; y < bottom; ++y) {
            const uint32_t* line = page.ScanLine(y);
            for (int x = left; x < right; ++x) dark += (line[x] & 0xFF) < 0x80 ? 1 : 0;
        }
        return dark;
    };
    EXPECT_GT(inkIn(85, 101, 75, 200), 0);
    EXPECT_EQ(inkIn(102, 140, 0, 425), 0);
    EXPECT_GT(inkIn(150, 175, 0, 200), 0);

    TLogRender render;
    recorder.Replay(render);
    std::vector<std::string> printed;
    for (const std::string& line : render.Drawing())
        if (line.rfind("Print", 0) == 0) printed.push_back(line);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "PrintLeft Ann Lee 1.500 2.000");
    EXPECT_EQ(printed[1].rfind("PrintLeft Ann Lee ", 0), 0u) << printed[1];
}
