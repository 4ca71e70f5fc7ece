// Compiled handlers during a report run: the project (with its modules) is copied through its stream,
// the copy's modules are made by the runtime's hooks, and events fired by the run execute byte code.
#include <gtest/gtest.h>

#include <algorithm>

#include "report/model/VrCsStd.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/script/RCPUModule.h"
#include "testing/report/RCPUModuleBuilder.h"
#include "testing/report/VpTestSupport.h"

namespace {

struct ScriptReportRun : ::testing::Test {
    static void SetUpTestSuite() {
        InitVeroScript();
        RegisterVeroStdClasses();
    }
    TVeroProjectManager project{nullptr};
    TVeroReport* report = nullptr;
    TVeroPage* page = nullptr;
    TRecorder recorder;
    void SetUp() override {
        project.New();
        report = static_cast<TVeroReport*>(project.GetCurrentReport());
        page = report->GetFirstPage();
        page->SetPaperSize(9);
    }
    // A text "Title" on the page whose GetText event a handler may take.
    TVeroText* AddTitle(const AnsiString& caption) {
        auto* text = new TVeroText(page);
        text->SetName("Title");
        text->SetParent(page);
        text->SetText(caption);
        text->SetOnGetText(new TVeroStringEvent());
        return text;
    }
    // The built module becomes the page's, its handlers bound to the page's events.
    TRCPUModule* SetPageModule(TRCPUModuleBuilder& b) {
        std::unique_ptr<TRCPUModule> module = b.Build();
        TRCPUModule* raw = module.get();
        module->SetOwner(page);
        module->BuildDefinition();
        module->BindEvents();
        page->SetModule(std::move(module));
        return raw;
    }
    std::vector<std::string> Printed() {
        TLogRender render;
        std::vector<std::string> lines;
        for (const std::string& line : recorder.Replay(render)) {
            if (line.rfind("Print", 0) != 0) continue;
            // Without the two coordinates at the end.
            const size_t y = line.rfind(' ');
            lines.push_back(line.substr(0, line.rfind(' ', y - 1)));
        }
        return lines;
    }
};

}  // namespace

TEST_F(ScriptReportRun, GetTextHandlerChangesThePrintedText) {
    TVeroText* text = AddTitle("Plan");

    // Title_OnGetText(Self; var Value): Value := Value + ' for Monday'.
    TRCPUModuleBuilder b("Page1");
    b.AddVar("Suffix", nullptr, 0, 4);
    b.AddVar("Joined", nullptr, 4, 4);
    const int handler = b.Code.NewLabel();
    b.Code.Op(137).Mark(handler).Op(10).Compact(0);
    b.Code.Op(3).Frame(12);                                // the address of Value
    b.Code.Op(6).Compact(12).Data(0).Text(" for Monday");  // Suffix, and its address
    b.Code.Op(138).Data(4).Op(9).Compact(4);               // Joined := Value + Suffix
    b.Code.Op(3).Frame(12).Op(1).Data(4).Op(122);          // Value := Joined
    b.Code.Op(15).Data(0).Op(15).Data(4);
    b.Code.Op(19).Compact(0);
    b.AddFunc("Title_OnGetText", handler);
    SetPageModule(b);

    const int strings = RCPUStringCount();
    report->ExecuteOnCopy(recorder.Writer.get());
    const std::vector<std::string> printed = Printed();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "PrintLeft Plan for Monday");
    EXPECT_EQ(text->GetText(), "Plan");
    EXPECT_EQ(RCPUStringCount(), strings);
}

TEST_F(ScriptReportRun, DamagedHandlerFailsTheRunCleanly) {
    AddTitle("");
    TRCPUModuleBuilder b("Page1");
    const int handler = b.Code.NewLabel();
    b.Code.Mark(handler).Op(10).Compact(0).Op(3).Frame(12).Op(6).Compact(200).Data(0).Text("x");
    b.AddFunc("Title_OnGetText", handler);
    SetPageModule(b);
    EXPECT_THROW(report->ExecuteOnCopy(recorder.Writer.get()), EVeroPrinter);
}

namespace {
// An event whose handler may suspend, as the event of a section that continues on the next page.
class TResumableEvent : public TVeroSimpleEvent {
public:
    bool MaySuspend() const override { return true; }
};
}  // namespace

TEST_F(ScriptReportRun, SuspendedHandlerResumesWithItsLocalsOnTheNextCall) {
    // Local := Count + 1; Count := Local; suspend; Count := Count + Local; return.
    TRCPUModuleBuilder b("Page1");
    b.AddVar("Count", nullptr, 0, 4);
    b.AddVar("Who", nullptr, 4, 4);
    const int handler = b.Code.NewLabel();
    b.Code.Op(137).Mark(handler).Op(10).Compact(4);
    b.Code.Op(11).Compact(4).Frame(12).Data(4);                                // Who := Sender
    b.Code.Op(1).Data(0).Op(1).Frame(-4).Op(121).Compact(4).Op(9).Compact(4);  // Local := Count
    b.Code.Op(1).Frame(-4).Op(5).Compact(4).Word(1).Op(125);                   // Local += 1
    b.Code.Op(1).Data(0).Op(1).Frame(-4).Op(119).Compact(4);                   // Count := Local
    b.Code.Op(140);
    b.Code.Op(1).Data(0).Op(1).Frame(-4).Op(125).Op(19).Compact(0);  // Count += Local
    std::unique_ptr<TRCPUModule> module = b.Build();
    const int32_t position = b.Code.LabelPosition(handler);
    TRCPUModule* raw = module.get();
    page->SetModule(std::move(module));
    raw->SetIntVar("Count", 10);

    TResumableEvent event;
    event.SetModuleOwner(page);
    event.SetPosition(position);
    event.SetSender(page);
    event.Execute();
    EXPECT_TRUE(event.GetSuspended());
    EXPECT_EQ(raw->GetIntVar("Count"), 11);
    EXPECT_EQ(raw->GetObjectVar("Who"), page);
    event.Execute();
    EXPECT_FALSE(event.GetSuspended());
    EXPECT_EQ(raw->GetIntVar("Count"), 22);

    // A fresh call (with its arguments) does not resume another call's suspended run.
    event.Execute();
    EXPECT_TRUE(event.GetSuspended());
    EXPECT_EQ(raw->GetIntVar("Count"), 23);
    TResumableEvent other;
    other.SetModuleOwner(page);
    other.SetPosition(position);
    other.Execute();
    EXPECT_EQ(raw->GetIntVar("Count"), 24);

    TVeroSimpleEvent plain;
    plain.SetModuleOwner(page);
    plain.SetPosition(position);
    try {
        plain.Execute();
        FAIL() << "suspended";
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Suspend call not valid in this event.");
    }
}

TEST_F(ScriptReportRun, SectionPrintHandlerSuspendsAndResumesOnTheNextPage) {
    auto* section = new TVeroSection(page);
    section->SetName("Band");
    section->SetParent(page);
    section->SetOnPrint(new TVeroPrintEvent());
    AddTitle("unused");

    TRCPUModuleBuilder b("Page1");
    b.AddVar("Shown", nullptr, 0, 4);
    b.AddVar("Engine", nullptr, 4, 4);
    b.AddVar("Nothing", nullptr, 8, 4);
    b.AddVar("Test", nullptr, 12, 4);
    // Band_OnPrint(Self; Report): Shown := 'page one' when Report is an object (else 'no engine');
    // Local := 'page two'; suspend; Shown := Local.
    const int onPrint = b.Code.NewLabel();
    const int noEngine = b.Code.NewLabel();
    const int shown = b.Code.NewLabel();
    b.Code.Op(137).Mark(onPrint).Op(10).Compact(4);
    b.Code.Op(11).Compact(4).Frame(12).Data(4);                                     // Engine := Report
    b.Code.Op(1).Data(4).Op(1).Data(8).Op(40).Data(12).Op(139).Jump(26, noEngine);  // Engine <> nil
    b.Code.Op(6).Compact(9).Data(0).Text("page one").Op(9).Compact(4).Jump(31, shown);
    b.Code.Mark(noEngine).Op(6).Compact(10).Data(0).Text("no engine").Op(9).Compact(4);
    b.Code.Mark(shown).Op(6).Compact(9).Frame(-4).Text("page two").Op(9).Compact(4);
    b.Code.Op(140);
    b.Code.Op(1).Data(0).Op(1).Frame(-4).Op(122).Op(15).Frame(-4);  // Shown := Local
    b.Code.Op(19).Compact(0);
    // Title_OnGetText(Self; var Value): Value := Shown; Shown := ''.
    const int onGetText = b.Code.NewLabel();
    b.Code.Op(137).Mark(onGetText).Op(10).Compact(0);
    b.Code.Op(3).Frame(12).Op(1).Data(0).Op(122).Op(15).Data(0);
    b.Code.Op(19).Compact(0);
    b.AddFunc("Band_OnPrint", onPrint);
    b.AddFunc("Title_OnGetText", onGetText);
    SetPageModule(b);

    const int strings = RCPUStringCount();
    report->ExecuteOnCopy(recorder.Writer.get());
    // The section stays unfinished on the first page, so the page prints again, and the handler
    // goes on from where it stopped with its local string.
    EXPECT_EQ(Printed(), (std::vector<std::string>{"PrintLeft page one", "PrintLeft page two"}));
    EXPECT_FALSE(section->GetOnPrint()->GetSuspended());
    EXPECT_EQ(RCPUStringCount(), strings);
}

TEST_F(ScriptReportRun, NilOfTheSystemModuleReadsZeroDuringTheRun) {
    // A SYSFUNC module whose "nil" was left holding another value.
    TRCPUModuleBuilder sys("SYSFUNC");
    sys.AddVar("nil", nullptr, 0, 4);
    std::unique_ptr<TRCPUModule> sysModule = sys.Build();
    TRCPUModule* sysRaw = sysModule.get();
    project.GetModuleManager().AddModule(std::move(sysModule));
    sysRaw->SetIntVar("nil", 77);

    AddTitle("Plan");
    // Title_OnGetText(Self; var Value): Seen := SYSFUNC.nil.
    TRCPUModuleBuilder b("Page1");
    b.AddVar("Seen", nullptr, 0, 4);
    b.Module().AddImport(sysRaw);
    const int handler = b.Code.NewLabel();
    b.Code.Op(137).Mark(handler).Op(10).Compact(0);
    b.Code.Op(1).Data(0).Op(1).ModuleData(1, 0).Op(119).Compact(4).Op(19).Compact(0);
    b.AddFunc("Title_OnGetText", handler);
    TRCPUModule* pageRaw = SetPageModule(b);
    pageRaw->SetIntVar("Seen", -1);

    report->Run(recorder.Writer.get());
    ASSERT_EQ(Printed().size(), 1u);
    EXPECT_EQ(pageRaw->GetIntVar("Seen"), 0);
}
