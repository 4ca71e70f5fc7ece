/*
 * Tests a report project from its stream format to its printed pages: saving and loading, page
 * order, the private copy a run prints from, the state of the engine afterwards, and the
 * TVrProject component that opens a project from disk or from a stored copy. The probe control
 * TCountdown writes its page's name to a shared log at each print and calls a static hook, through
 * which a test looks into the run. Since the printing controls belong to the copy, results are
 * read from the log, from values the hook captured and from saved bytes. Log and hook outlive a
 * test, so both fixtures reset them in SetUp.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/FileUtils.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/model/VrStream.h"
#include "testing/TempFolder.h"
#include "testing/report/VpTestSupport.h"

namespace {
// One log serves all TCountdown objects, so prints made by the controls of a private copy are seen
// by a test that never holds those controls.
std::vector<std::string>& PrintLog() {
    static std::vector<std::string> log;
    return log;
}

// A control that needs `Remaining` prints to finish, consuming one unit per print; it
// logs "<page>" per print. `Stuck` never finishes and consumes nothing; after 50 prints it stops
// the run, so that a missing guard shows as a failure rather than a hang.
class TCountdown : public TVeroControl {
    KELBOR_CLASS(TCountdown, TVeroControl)
public:
    using TVeroControl::TVeroControl;
    static void DeclareProperties(TPropTableBuilder& table);
    int32_t Remaining = 0;
    bool Stuck = false;
    bool Fail = false;
    // A reference to another project item; the private copy has to redirect it to its own item.
    TVeroProjectItem* Link = nullptr;
    int32_t GetRemaining() const { return Remaining; }
    void SetRemaining(int32_t v) { Remaining = v; }
    bool GetStuck() const { return Stuck; }
    void SetStuck(bool v) { Stuck = v; }
    bool GetFail() const { return Fail; }
    void SetFail(bool v) { Fail = v; }
    TVeroProjectItem* GetLink() const { return Link; }
    void SetLink(TVeroProjectItem* v) { Link = v; }
    // With Remaining at 0 the control is finished before its first print, yet its page still
    // prints once: the "done goes on" case expects Page1 in the log.
    bool IsFinished() const override { return !Stuck && Remaining <= 0; }
    void Print(TBaseReport*) override {
        // Logged before the hook and the failure, so a print that throws is counted too.
        PrintLog().push_back(GetPage()->GetName());
        // The hook runs before the countdown and sees Remaining as it was when the print began.
        if (Hook()) Hook()(this);
        if (Fail) throw Exception("boom");
        if (Stuck && PrintLog().size() > 50) throw Exception("runaway");
        if (!Stuck && Remaining > 0) {
            --Remaining;
            // Tells the run that this print consumed something. A stuck control never gets here,
            // and its test expects an error in place of a second print.
            VeroNoteProgress(this);
        }
    }
    // Static, because the test cannot reach the copy's controls before they print. An empty
    // function means no hook.
    static std::function<void(TCountdown*)>& Hook() {
        static std::function<void(TCountdown*)> hook;
        return hook;
    }
};

// The defaults repeat the initialisers of the fields, so change both together.
void TCountdown::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TCountdown> d(table);
    d.Object("Link", &TCountdown::GetLink, &TCountdown::SetLink);
    d.Integer("Remaining", &TCountdown::GetRemaining, &TCountdown::SetRemaining).Default(0);
    d.Bool("Stuck", &TCountdown::GetStuck, &TCountdown::SetStuck).Default(false);
    d.Bool("Fail", &TCountdown::GetFail, &TCountdown::SetFail).Default(false);
}

// Takes the whole buffer whatever the stream position, zero bytes included, so results can be
// compared or joined as strings.
std::string ReportBytes(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

std::string SaveReport(TVeroProjectManager& project) {
    TMemoryStream m;
    TStreamHelper h(m);
    project.SaveToStream(h);
    return ReportBytes(m);
}

void LoadReport(TVeroProjectManager& project, const std::string& bytes) {
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end; without the step back the loader would find nothing
    // to read.
    m.SetPosition(0);
    TStreamHelper h(m);
    project.LoadFromStream(h);
}

std::string Joined(const std::vector<std::string>& items) {
    std::string s;
    // The space goes in front of each item once there is text, so Page1 and Page2 give "Page1
    // Page2" and an empty list gives an empty string.
    for (const std::string& i : items) s += (s.empty() ? "" : " ") + i;
    return s;
}

struct ReportRun : ::testing::Test {
    static void SetUpTestSuite() {
        RegisterClass<TCountdown>();
        RegisterVeroStdClasses();
    }
    TVeroProjectManager project{nullptr};
    TVeroReport* report = nullptr;
    // Index 0 stays unused, so that pages[1] is Page1 and counters[1] is Count1.
    TVeroPage* pages[4] = {};
    TCountdown* counters[4] = {};
    TRecorder recorder;

    void SetUp() override {
        PrintLog().clear();
        TCountdown::Hook() = nullptr;
        project.New();
        report = static_cast<TVeroReport*>(project.GetCurrentReport());
        // A new project already has a report with a first page, so two more pages make the three.
        pages[1] = report->GetFirstPage();
        pages[2] = report->NewPage();
        pages[3] = report->NewPage();
        for (int n = 1; n <= 3; ++n) {
            pages[n]->SetPaperSize(9);
            counters[n] = new TCountdown(pages[n]);
            counters[n]->SetName("Count" + IntToStr(n));
            counters[n]->SetParent(pages[n]);
        }
    }
    // Hooks capture locals of the test by reference and must not outlast it.
    void TearDown() override { TCountdown::Hook() = nullptr; }
    std::string Run() {
        // Cleared for each run, so a test that runs several times compares the pages of the latest
        // run alone.
        PrintLog().clear();
        report->ExecuteOnCopy(recorder.Writer.get());
        return Joined(PrintLog());
    }
};

TEST_F(ReportRun, ReportRecordRoundTripsWithItsPagesAndReferences) {
    report->SetMaxPages(4);
    report->SetPrinter("Office");
    report->SetCollate(pcTrue);
    TVeroComponentList list;
    list.Add(pages[3]);
    list.Add(pages[1]);
    // The list is in another order than the pages, 3 before 1, so a loader that rebuilt it from
    // page order would be caught.
    report->SetPageList(&list);
    pages[1]->SetGotoPage(pages[2]);
    const std::string bytes = SaveReport(project);
    TVeroProjectManager loaded(nullptr);
    LoadReport(loaded, bytes);
    auto* back = dynamic_cast<TVeroReport*>(loaded.FindReport("Report1", false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetMaxPages(), 4);
    EXPECT_EQ(back->GetPrinter(), "Office");
    EXPECT_EQ(back->GetCollate(), pcTrue);
    ASSERT_EQ(back->GetPagesInUse().size(), 3u);
    EXPECT_EQ(back->GetFirstPage(), back->GetPagesInUse()[0]);
    ASSERT_EQ(back->GetPageList()->GetCount(), 2);
    // A bare page name is looked up within the report passed along; the next check uses the full
    // "Report1.Page1" form instead.
    EXPECT_EQ(back->GetPageList()->Get(0), loaded.FindVeroComponent("Page3", back));
    EXPECT_EQ(static_cast<TVeroPage*>(loaded.FindVeroComponent("Report1.Page1"))->GetGotoPage(),
              loaded.FindVeroComponent("Report1.Page2"));
    // Saving the loaded project must give the same bytes, which also covers properties not checked
    // one by one above.
    EXPECT_EQ(SaveReport(loaded), bytes);
}

// The page flow: GotoMode against done and not done, the call stack, the page budget.
TEST_F(ReportRun, PagesFollowTheirGotoModes) {
    // gotoPage is an index into pages, remaining is the number of prints Count1 needs, and
    // maxPages 0 sets no limit.
    struct Case {
        const char* name;
        TGotoMode mode;
        int gotoPage;  // 0: none
        int remaining;
        int maxPages;
        const char* expected;
    };
    // In "call each comes back until done", Count1 starts at 3. Each Page1 takes one off and calls
    // Page2, which returns to Page1; the third Page1 reaches 0, Page2 is still called once more,
    // and the run ends after six pages. In "not-done mode: not done goes on", Page1 takes Count1
    // from 2 to 1 and moves to Page2, and nothing leads back. In "page budget of two", Count1
    // would need five prints, but the run stops after the second, without an error.
    const Case cases[] = {
        {"done goes on", gmGotoDone, 2, 0, 0, "Page1 Page2"},
        {"not done prints again", gmGotoDone, 2, 3, 0, "Page1 Page1 Page1 Page2"},
        {"done ends without GotoPage", gmGotoDone, 0, 0, 0, "Page1"},
        {"not-done mode: done ends", gmGotoNotDone, 2, 0, 0, "Page1"},
        {"not-done mode: not done goes on", gmGotoNotDone, 2, 2, 0, "Page1 Page2"},
        {"call each comes back until done", gmCallEach, 2, 3, 0, "Page1 Page2 Page1 Page2 Page1 Page2"},
        {"call each without GotoPage repeats", gmCallEach, 0, 2, 0, "Page1 Page1"},
        {"page budget of two", gmGotoDone, 2, 5, 2, "Page1 Page1"},
    };
    for (const Case& c : cases) {
        pages[1]->SetGotoMode(c.mode);
        pages[1]->SetGotoPage(c.gotoPage != 0 ? pages[c.gotoPage] : nullptr);
        // The countdown happens on the copy's control, so the value set here must still be there
        // after the run.
        counters[1]->Remaining = c.remaining;
        report->SetMaxPages(c.maxPages);
        EXPECT_EQ(Run(), c.expected) << c.name;
        EXPECT_EQ(counters[1]->Remaining, c.remaining) << c.name << ": the loaded project is unchanged";
    }
    // A page list is printed in its order; without list and first page nothing prints.
    TVeroComponentList list;
    list.Add(pages[3]);
    list.Add(pages[1]);
    report->SetPageList(&list);
    // The last case left a GotoPage, a budget of 2 and a count of 5; all three are cleared so that
    // just the list decides.
    pages[1]->SetGotoPage(nullptr);
    report->SetMaxPages(0);
    counters[1]->Remaining = 0;
    EXPECT_EQ(Run(), "Page3 Page1");
    report->SetPageList(nullptr);
    // The first page is the fallback when there is no list, so both have to go before nothing
    // prints.
    report->SetFirstPage(nullptr);
    EXPECT_EQ(Run(), "");
}

TEST_F(ReportRun, APageThatPrintsAgainWithoutProgressEndsTheRunWithAnError) {
    counters[1]->Stuck = true;
    try {
        Run();
        FAIL() << "the run ended normally";
    } catch (const EVeroException& e) {
        EXPECT_STREQ(
            e.what(),
            "Page \"Page1\" of report \"Report1\" would print again without end: \"Count1\" takes nothing more.");
    }
    // One entry shows that the run stopped before the second print, long before the control's own
    // limit of 50.
    EXPECT_EQ(PrintLog().size(), 1u);
    EXPECT_FALSE(recorder.Writer->GetPrinting());
}

TEST_F(ReportRun, ThePrivateCopyHoldsTheReportAndExactlyWhatItReaches) {
    // Global pages and data objects come from a project stream: append them to a saved project.
    const std::string base = SaveReport(project);
    TMemoryStream extra;
    {
        TStreamHelper h(extra);
        // Each page record is written by hand as the byte 3, the name and a compressed section
        // with the page's content. The order must match what the project loader reads.
        for (const char* name : {"Global", "Unused"}) {
            TVeroPage page(&project);
            page.SetName(name);
            h.WriteByte(3);
            h.WriteCompactString(name);
            h.BeginCompressedSection();
            page.SaveToStream(h);
            h.EndCompressedSection();
        }
        for (const char* name : {"Data", "Spare"}) {
            TVeroDataObject data(&project);
            data.SetName(name);
            // Data object records start with the byte 6 and carry the class name after the
            // object's name, ahead of the compressed section.
            h.WriteByte(6);
            h.WriteCompactString(name);
            h.WriteCompactString("TVeroDataObject");
            h.BeginCompressedSection();
            data.SaveToStream(h);
            h.EndCompressedSection();
        }
    }
    TVeroProjectManager full(nullptr);
    // Plain joining is enough: the loader carries on with the added records after those of the
    // saved project.
    LoadReport(full, base + ReportBytes(extra));
    auto* second = full.NewReport();
    second->SetName("Other");
    auto* run = static_cast<TVeroReport*>(full.FindReport("Report1", false));
    // With a second report in the project, Report1 is made current again before it is run.
    full.SelectReport(run);
    auto* global = static_cast<TVeroPage*>(full.FindVeroComponent("Global"));
    ASSERT_NE(global, nullptr);
    auto* first = static_cast<TVeroPage*>(full.FindVeroComponent("Report1.Page1"));
    // This jump and the Link below make Global and Data reachable from Report1. Unused, Spare and
    // the report Other are not reached and must be missing from the copy.
    first->SetGotoPage(global);
    auto* counter = static_cast<TCountdown*>(full.FindVeroComponent("Report1.Page1")->FindComponent("Count1"));
    counter->Link = static_cast<TVeroProjectItem*>(full.FindVeroComponent("Data"));
    full.SetParam("Title", "Minibeasts");
    const std::string before = SaveReport(full);

    std::vector<std::string> seen;
    TCountdown::Hook() = [&](TCountdown* c) {
        TVeroProjectManager* copy = c->GetProject();
        seen.push_back(copy == &full ? "master" : "copy");
        seen.push_back(std::to_string(copy->GetReportList().size()));
        for (TVeroPage* p : copy->GetGlobalPages()) seen.push_back(p->GetName());
        for (TVeroProjectItem* d : copy->GetDataObjectList()) seen.push_back(d->GetName());
        seen.push_back(copy->GetParam("Title"));
        // The link has to lead to the copy's own Data; one still pointing into the master project
        // would give "unlinked".
        seen.push_back(c->Link != nullptr && c->Link->GetProject() == copy ? "linked" : "unlinked");
    };
    run->ExecuteOnCopy(recorder.Writer.get());
    // Read in order: the control is in a copy, which has 1 report, the global page Global, the
    // data object Data, the parameter's value and a link of its own.
    EXPECT_EQ(Joined(seen), "copy 1 Global Data Minibeasts linked");
    // The global page has no TCountdown, so it appears in the engine's page count but not in the
    // log.
    EXPECT_EQ(Joined(PrintLog()), "Page1");
    EXPECT_EQ(recorder.Writer->GetPageCount(), 2);  // Page1, then the global page it leads to
    // Equal bytes show that neither the run nor the making of the copy changed the master project.
    EXPECT_EQ(SaveReport(full), before);
    EXPECT_EQ(run->GetPrivateProject(), nullptr);
}

TEST_F(ReportRun, AnErrorInsideTheRunRestoresTheEngineAndFreesTheCopy) {
    TVrVPSWriter& writer = *recorder.Writer;
    bool oldHandlerRan = false;
    // The run puts its own printing in place of this handler, which must be back even after an
    // error.
    writer.SetOnPrint([&](TObject*) { oldHandlerRan = true; });
    writer.SetUnitsFactor(2.54);
    counters[1]->Fail = true;
    bool runningInside = false, copyInside = false;
    TCountdown::Hook() = [&](TCountdown*) {
        runningInside = VeroReportRunning();
        // report is the original here, and it knows its private project just while the run lasts.
        copyInside = VeroPrivateCopyRunning() && report->GetPrivateProject() != nullptr;
    };
    EXPECT_THROW(Run(), Exception);
    EXPECT_TRUE(runningInside);
    EXPECT_TRUE(copyInside);
    EXPECT_DOUBLE_EQ(writer.GetUnitsFactor(), 2.54);
    EXPECT_FALSE(writer.GetPrinting());
    EXPECT_EQ(report->GetPrivateProject(), nullptr);
    EXPECT_FALSE(VeroReportRunning());
    EXPECT_FALSE(VeroPrivateCopyRunning());
    EXPECT_FALSE(project.GetPrinting());
    writer.SetStreamMode(smMemory);
    writer.SetFileName(AnsiString(::testing::TempDir()) + "vr_report_restore.vps");
    // Executing the engine directly, without a report, calls whatever OnPrint handler it now has,
    // so the flag proves that the old one is back.
    writer.Execute();
    EXPECT_TRUE(oldHandlerRan);
    DeleteFile(AnsiString(::testing::TempDir()) + "vr_report_restore.vps");
}

// A recorder that notes the bins and orientations the run selects.
class TNotingWriter : public TVrVPSWriter {
public:
    using TVrVPSWriter::TVrVPSWriter;
    std::vector<std::string> Notes;
    // Answers without asking the base class, so the bin names need not exist on the device.
    int SelectDeviceItem(const AnsiString& name) override {
        Notes.push_back("bin " + name);
        return 1;
    }
    void SetOrientation(TOrientation value) override {
        Notes.push_back("orientation " + std::to_string(int(value)));
        // The orientation is passed on, because the page size checked in the test depends on it.
        TVrVPSWriter::SetOrientation(value);
    }
};

TEST_F(ReportRun, BeforePrintAppliesTheReportAndFirstPageSettings) {
    // Device and stream are declared before the writer that points to them, so they are destroyed
    // after it.
    TVPRenderDevice device(96);
    TMemoryStream stream;
    TNotingWriter writer(nullptr);
    writer.SetDevice(&device);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    report->SetCopies(3);
    // Given as 6 by 4, but portrait puts the short side across, so the page reports a width of 4
    // and a height of 6.
    pages[1]->SetPageSize(6.0, 4.0);
    pages[1]->SetOrientation(poPortrait);
    pages[1]->SetBinCustom("Tray 2");
    pages[1]->SetGotoPage(pages[2]);
    pages[2]->SetOrientation(poLandScape);
    pages[2]->SetBinCustom("Manual");
    double width = 0, height = 0;
    TCountdown::Hook() = [&](TCountdown* c) {
        // Count2 prints on Page2 in the same run and would overwrite the size taken from Page1.
        if (c == nullptr || c->GetName() != "Count1") return;
        width = c->GetPage()->GetPageWidth();
        height = c->GetPage()->GetPageHeight();
    };
    PrintLog().clear();
    report->ExecuteOnCopy(&writer);
    // Portrait is 0 and landscape is 1. For each page the orientation is selected before the bin,
    // and Page2 brings its own pair.
    EXPECT_EQ(Joined(writer.Notes), "orientation 0 bin Tray 2 orientation 1 bin Manual");
    EXPECT_EQ(writer.GetCopies(), 3);
    EXPECT_DOUBLE_EQ(width, 4.0);  // the custom paper reached the engine and came back to the page
    EXPECT_DOUBLE_EQ(height, 6.0);
    EXPECT_EQ(Joined(PrintLog()), "Page1 Page2");
}

// ---- the application's project component ----

struct ProjectComponent : ::testing::Test {
    static void SetUpTestSuite() { RegisterClass<TCountdown>(); }
    TTempFolder Folder;
    AnsiString folder;
    TRecorder recorder;
    std::vector<AnsiString> questions;

    void SetUp() override {
        PrintLog().clear();
        TCountdown::Hook() = nullptr;
        folder = Folder.Path();
        SetVrProjectQuestion([this](const AnsiString& text) {
            questions.push_back(text);
            // Read when the question is asked, so a test may change the answer between two
            // openings.
            return answer;
        });
    }
    void TearDown() override {
        // The question handler captures this fixture and must be removed before it goes away.
        SetVrProjectQuestion(nullptr);
        TCountdown::Hook() = nullptr;
    }
    bool answer = false;

    // A project whose report is named `reportName`, as a stream.
    static std::string ProjectBytes(const char* reportName) {
        TVeroProjectManager p(nullptr);
        p.New();
        p.GetCurrentReport()->SetName(reportName);
        return SaveReport(p);
    }
    void WriteDisk(const char* reportName) {
        const std::string bytes = ProjectBytes(reportName);
        TMemoryStream m;
        m.WriteBuffer(bytes.data(), int32_t(bytes.size()));
        m.SaveToFile(folder + "/Disk.vro");
    }
    static void Store(TVrProject& project, const char* reportName, TDateTime date) {
        const std::string bytes = ProjectBytes(reportName);
        TMemoryStream m;
        m.WriteBuffer(bytes.data(), int32_t(bytes.size()));
        // The stream is local and stands at its end, so the component has to take the whole
        // content and keep a copy of its own.
        project.SetStoredProject(&m, date);
    }
    // Gives an empty name when the project has no current report.
    static AnsiString CurrentReport(TVrProject& project) {
        TVeroProjectItem* r = project.GetProjectManager()->GetCurrentReport();
        return r != nullptr ? r->GetName() : AnsiString();
    }
};

TEST_F(ProjectComponent, ProjectFileGetsTheExtensionOnlyWithoutADot) {
    // A dot anywhere counts, even one in a folder name: "a.b/Kelbo" stays as it is, and an empty
    // name gets no extension.
    const char* cases[][2] = {{"Kelbo", "Kelbo.vro"}, {"Kelbo.vro", "Kelbo.vro"}, {"a.b/Kelbo", "a.b/Kelbo"}, {"", ""}};
    TVrProject project(nullptr);
    for (const auto& c : cases) {
        project.SetProjectFile(c[0]);
        EXPECT_EQ(project.GetProjectFile(), c[1]) << c[0];
    }
}

TEST_F(ProjectComponent, OpensFromDiskOrStoredCopyAsTheDatesAndTheUserDecide) {
    WriteDisk("DiskReport");
    {
        TVrProject project(nullptr);
        project.SetProjectFile(folder + "/Disk.vro");
        project.Open();
        EXPECT_EQ(CurrentReport(project), "DiskReport");
        // Without a stored copy there is nothing to choose between, so the user is not asked.
        EXPECT_TRUE(questions.empty());
    }
    // The same dates are tried with both answers: yes takes the disk file, no the older stored
    // copy.
    for (bool yes : {true, false}) {
        questions.clear();
        answer = yes;
        TVrProject project(nullptr);
        project.SetProjectFile(folder + "/Disk.vro");
        Store(project, "StoredReport", 1.0);  // 31 December 1899: older than the disk file
        project.Open();
        EXPECT_EQ(CurrentReport(project), yes ? "DiskReport" : "StoredReport");
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "The report project stored in the executable is older than the disk file\n\"" +
                                    ExpandFileName(folder + "/Disk.vro") + "\"\nDo you want to use the file on disk?");
    }
    // A stored copy not older than the disk file, or without a disk file, is used without asking.
    questions.clear();
    for (const char* file : {"/Disk.vro", "/Missing.vro"}) {
        TVrProject project(nullptr);
        project.SetProjectFile(folder + file);
        // Day 2958465 is 31 December 9999, later than the date of the disk file just written.
        Store(project, "StoredReport", 2958465.0);
        project.Open();
        EXPECT_EQ(CurrentReport(project), "StoredReport");
    }
    EXPECT_TRUE(questions.empty());
}

TEST_F(ProjectComponent, StoredCopiesComeFromBothFormProperties) {
    const std::string bytes = ProjectBytes("Blob");
    // "VeroBlobNew", written by the component itself.
    TMemoryStream form;
    {
        TVrProject source(nullptr);
        // The half day is noon, so a date cut to whole days on its way through the form would fail
        // the check below.
        Store(source, "Blob", 45000.5);
        TWriter writer(form);
        writer.WriteProperties(&source);
    }
    // "VeroBlob" of older forms: count, date and the bytes.
    TMemoryStream older;
    {
        TWriter writer(older);
        writer.WritePropName("VeroBlob");
        writer.WriteInteger(int32_t(bytes.size()));
        writer.WriteFloat(45000.5);
        // The raw bytes bypass the writer and go directly into its stream, which keeps the order
        // of count, date and data just as long as the writer holds nothing back.
        older.WriteBuffer(bytes.data(), int32_t(bytes.size()));
        writer.WriteListEnd();
    }
    for (TMemoryStream* stream : {&form, &older}) {
        stream->SetPosition(0);
        TVrProject project(nullptr);
        TReader reader(*stream);
        reader.ReadProperties(&project);
        ASSERT_NE(project.GetStoredProject(), nullptr);
        EXPECT_EQ(ReportBytes(*project.GetStoredProject()), bytes);
        EXPECT_DOUBLE_EQ(project.GetStoredDate(), 45000.5);
        // No project file is set, so the stored copy is the one source for this opening.
        project.Open();
        EXPECT_EQ(CurrentReport(project), "Blob");
    }
    // A byte count beyond the data is refused.
    TMemoryStream damaged;
    {
        TWriter writer(damaged);
        writer.WritePropName("VeroBlob");
        // Announces a million bytes where the date and the end of the list are all that follows.
        writer.WriteInteger(int32_t(1000000));
        writer.WriteFloat(1.0);
        writer.WriteListEnd();
    }
    damaged.SetPosition(0);
    TVrProject project(nullptr);
    TReader reader(damaged);
    EXPECT_THROW(reader.ReadProperties(&project), EReadError);
    // A refused read must not leave a partly filled stored copy behind.
    EXPECT_EQ(project.GetStoredProject(), nullptr);
}

TEST_F(ProjectComponent, AMissingFileIsNamedAndEventsFireInOrder) {
    std::vector<std::string> events;
    TVrProject project(nullptr);
    project.SetOnBeforeOpen([&](TObject*) { events.push_back("before open"); });
    project.SetOnAfterOpen([&](TObject*) { events.push_back("after open"); });
    project.SetOnBeforeClose([&](TObject*) { events.push_back("before close"); });
    project.SetOnAfterClose([&](TObject*) { events.push_back("after close"); });
    project.SetProjectFile(folder + "/Missing.vro");
    try {
        project.Open();
        FAIL();
    } catch (const EVeroException& e) {
        EXPECT_EQ(AnsiString(e.what()), "The following reporting project does not exist:\n\"" +
                                            ExpandFileName(folder + "/Missing.vro") + "\"");
    }
    EXPECT_FALSE(project.GetActive());
    WriteDisk("DiskReport");
    project.SetProjectFile(folder + "/Disk.vro");
    project.Open();
    // Opening an open project and closing a closed one do nothing and fire no events.
    project.Open();
    project.Close();
    project.Close();
    // The first "before open" is from the attempt with the missing file, which got no "after
    // open"; the other four belong to the opening and closing that succeeded.
    EXPECT_EQ(Joined(events), "before open before open after open before close after close");
    // The project manager outlives Close and is merely emptied.
    EXPECT_TRUE(project.GetProjectManager()->GetReportList().empty());
}

TEST_F(ProjectComponent, ReportsRunOnTheEngineAndParamsReachTheRunningCopy) {
    {
        TVeroProjectManager p(nullptr);
        p.New();
        TVeroPage* page = static_cast<TVeroReport*>(p.GetCurrentReport())->GetFirstPage();
        auto* counter = new TCountdown(page);
        counter->SetName("Count1");
        counter->SetParent(page);
        p.SaveToFile(folder + "/Disk.vro");
    }
    TVrProject project(nullptr);
    project.SetProjectFile(folder + "/Disk.vro");
    project.SetEngine(recorder.Writer.get());
    // An unknown report name opens the project all the same, but prints nothing and raises no
    // error.
    project.ExecuteReport("Nothing");
    EXPECT_TRUE(project.GetActive());
    EXPECT_TRUE(PrintLog().empty());
    EXPECT_FALSE(recorder.Writer->GetPrinting());

    TVeroProjectManager* loaded = project.GetProjectManager();
    project.SetParam("Title", "Before");
    AnsiString inside;
    bool reachesCopy = false;
    TCountdown::Hook() = [&](TCountdown* c) {
        // While a report runs, the component hands out the running copy as its project manager,
        // not the project it loaded.
        reachesCopy = project.GetProjectManager() == c->GetProject() && c->GetProject() != loaded;
        // Set in the middle of the run, so the value goes to the copy and is lost with it; the
        // loaded project keeps "Before".
        project.SetParam("Title", "During");
        inside = c->GetProject()->GetParam("Title");
    };
    project.Execute();
    EXPECT_TRUE(reachesCopy);
    EXPECT_EQ(inside, "During");
    EXPECT_EQ(loaded->GetParam("Title"), "Before");
    EXPECT_EQ(project.GetProjectManager(), loaded);
    EXPECT_EQ(Joined(PrintLog()), "Page1");
    EXPECT_EQ(recorder.Writer->GetPageCount(), 1);

    recorder.Writer.reset();
    EXPECT_EQ(project.GetEngine(), nullptr);  // the engine's free notification
}
}  // namespace
