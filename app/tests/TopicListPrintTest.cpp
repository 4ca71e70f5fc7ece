// Printing the short-term plans one report each on the chosen printer, and the topic plan through the preview.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/TopicList.h"
#include "app/tests/TopicListFixture.h"
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFiler.h"
#include "report/output/VpFormPreview.h"
#include "report/output/VpFormSetup.h"
#include "report/output/VpRenderPrinter.h"
#include "report/output/VpSystem.h"
#include "platform/rtl/Clock.h"
#include "testing/data/MemDataSet.h"
#include "testing/print/PrintTestSupport.h"

namespace fs = std::filesystem;

namespace {

TPoint Center(TControl* c) { return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }

int PageCount(const std::string& pdfText) { return int(std::count(pdfText.begin(), pdfText.end(), '\f')); }

// The Title a PDF file gives in its document information (pdfinfo on the real clock).
std::string PdfTitle(const std::string& file) {
    TSystemClock real;
    TClockGuard guard(real);
    std::string info;
    EXPECT_EQ(RunProgram({"pdfinfo", file}, &info), 0) << file;
    const std::string key = "Title:";
    const size_t at = info.find(key);
    if (at == std::string::npos) return std::string();
    const size_t from = info.find_first_not_of(' ', at + key.size());
    return info.substr(from, info.find('\n', from) - from);
}

// The report components of the "Topic List" tab, set up as the planner sets them.
class TopicListPrintTest : public TopicListTest {
protected:
    void SetUp() override {
        TopicListTest::SetUp();
        if (HasFatalFailure()) return;
        VrVPSWriter2 = std::make_unique<TVrVPSWriter>(nullptr);
        VrVPSWriter2->SetStreamMode(smUser);
        VrRenderPrinter1 = std::make_unique<TVrRenderPrinter>(nullptr);
        VrRenderPrinter1->SetActive(true);
        VrProject3 = std::make_unique<TVrProject>(nullptr);
        VrProject3->SetEngine(VrVPSWriter2.get());
        VrProject3->SetProjectFile(DataFolder + "/Project2.vro");

        VrSystem1 = std::make_unique<TVrSystem>(nullptr);
        SetUpTopicPlanSystem(*VrSystem1);
        VrProject2 = std::make_unique<TVrProject>(nullptr);
        VrProject2->SetEngine(VrSystem1.get());
        VrProject2->SetProjectFile(DataFolder + "/Kelbo.vro");
    }
    void TearDown() override {
        VrProject2.reset();
        VrSystem1.reset();
        VrProject3.reset();
        VrRenderPrinter1.reset();
        VrVPSWriter2.reset();
        TopicListTest::TearDown();
    }

    // Sends the named activities of the topic to the Topic List.
    void Send(const AnsiString& topic, std::initializer_list<const char*> activities) {
        OpenTopic(topic);
        for (const char* activity : activities) {
            GoToActivity(activity);
            SendToShortTermPlans(*Topic, *TopicList);
        }
    }
    void PrintOne(const AnsiString& printerName = "PDF") {
        PrintShortTermPlan({*VrProject3, *VrVPSWriter2, *VrRenderPrinter1}, *TopicList, printerName, "Minibeasts");
    }
    bool PrintAll() {
        return PrintAllShortTermPlans(*TopicList, [this] { PrintOne(); });
    }
    // The page counts of the PDFs written, smallest first.
    std::vector<int> PdfPageCounts() const {
        std::vector<int> counts;
        for (const auto& [name, text] : PdfTexts()) counts.push_back(PageCount(text));
        std::sort(counts.begin(), counts.end());
        return counts;
    }
    size_t PdfCount() const {
        return size_t(std::distance(fs::directory_iterator(PdfFolder), fs::directory_iterator()));
    }

    std::unique_ptr<TVrVPSWriter> VrVPSWriter2;
    std::unique_ptr<TVrRenderPrinter> VrRenderPrinter1;
    std::unique_ptr<TVrProject> VrProject3;
    std::unique_ptr<TVrSystem> VrSystem1;
    std::unique_ptr<TVrProject> VrProject2;
};

const char* const kPrintAllQuestion = "This will print all the Short Term Plans, Do you wish to continue";

// Each plan prints as one PDF whose pages run on as far as its "EL" fields say.
TEST_F(TopicListPrintTest, PrintAllWritesOnePdfPerPlanWithThePagesItsFieldsChain) {
    REQUIRE_PDF_READER();
    // One, three and five further pages.
    Send("Minibeasts", {"Worm watch", "Ladybird spots", "Move like a minibeast"});
    Answer({mrOk});
    EXPECT_TRUE(PrintAll());
    EXPECT_EQ(Asked, std::vector<std::string>{kPrintAllQuestion});
    const auto texts = PdfTexts();
    ASSERT_EQ(texts.size(), 3u);
    std::vector<int> counts;
    for (const auto& [name, text] : texts) {
        const int pages = PageCount(text);
        counts.push_back(pages);
        for (int page = 1; page <= 6; ++page)
            EXPECT_EQ(text.find("Page " + std::to_string(page)) != std::string::npos, page <= pages)
                << name << " page " << page << "\n"
                << text;
        EXPECT_NE(text.find("Short Term Plan"), std::string::npos) << text;
        EXPECT_NE(text.find("Minibeasts"), std::string::npos) << text;
        // Each plan prints its own activity and no other.
        int activities = 0;
        for (const char* activity : {"Worm watch", "Ladybird spots", "Move like a minibeast"})
            activities += text.find(activity) != std::string::npos;
        EXPECT_EQ(activities, 1) << name << "\n" << text;
    }
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{2, 4, 6}));
    // Each file is named, and titled, after the plan it holds.
    std::vector<std::string> names;
    for (const auto& [name, text] : texts) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Short Term Plan - Ladybird spots.pdf",
                                               "Short Term Plan - Move like a minibeast.pdf",
                                               "Short Term Plan - Worm watch.pdf"}));
    EXPECT_EQ(PdfTitle(PdfFolder + "/Short Term Plan - Worm watch.pdf"), "Short Term Plan - Worm watch");
}

TEST_F(TopicListPrintTest, CancelPrintsNothing) {
    Send("Minibeasts", {"Worm watch", "Ladybird spots"});
    Answer({mrCancel});
    EXPECT_FALSE(PrintAll());
    EXPECT_EQ(Asked, std::vector<std::string>{kPrintAllQuestion});
    EXPECT_EQ(PdfCount(), 0u);
}

// Printing every plan and filling the topic plan walk the Topic List with its grid held still, and leave it on the
// plan the user chose, also when they fail or are cancelled: a Delete pressed next deletes that plan.
TEST_F(TopicListPrintTest, PrintingAndTheTopicPlanLeaveTheListOnTheChosenPlan) {
    for (const char* plan : {"All of me", "Busy bodies", "How tall am I?"}) AddPlan(plan, "PD");
    auto choose = [this] {
        ASSERT_TRUE(TopicList->Locate("Activity", Variant(AnsiString("Busy bodies")), TLocateOptions{}));
    };
    std::vector<std::string> walked;
    bool stillWhileWalked = true;
    auto note = [&] {
        walked.push_back(TopicList->FieldByName("Activity")->GetAsString());
        stillWhileWalked = stillWhileWalked && TopicList->ControlsDisabled();
    };
    const std::vector<std::string> all{"All of me", "Busy bodies", "How tall am I?"};
    struct TCase {
        const char* Name;
        std::function<void()> Run;
        std::vector<std::string> Walked;
    };
    const TCase cases[] = {
        {"print all",
         [&] {
             Answer({mrOk});
             EXPECT_TRUE(PrintAllShortTermPlans(*TopicList, note));
         },
         all},
        {"print all cancelled",
         [&] {
             Answer({mrCancel});
             EXPECT_FALSE(PrintAllShortTermPlans(*TopicList, note));
         },
         {}},
        {"print all failing at the second plan",
         [&] {
             Answer({mrOk});
             EXPECT_THROW(PrintAllShortTermPlans(*TopicList,
                                                 [&] {
                                                     note();
                                                     if (walked.size() == 2) throw Exception("no printer");
                                                 }),
                          Exception);
         },
         {"All of me", "Busy bodies"}},
        {"topic plan fill",
         [&] {
             VrProject2->Open();
             FillTopicPlan(*VrProject2->GetProjectManager(), "Minibeasts", EncodeDate(2025, 3, 12),
                           EncodeDate(2025, 4, 4), *TopicList);
             VrProject2->Close();
         },
         {}},
        {"topic plan preview",
         [&] {
             OpenTopic("Minibeasts");
             // The topic's activity the user stands on is not its first, and stays current.
             Topic->MoveBy(2);
             const std::string shown = Topic->FieldByName("Activity")->GetAsString();
             Answer({mrOk});
             EXPECT_TRUE(PrintTopicPlan(*VrProject2, *Topic, *TopicList, "Minibeasts", EncodeDate(2025, 3, 12),
                                        EncodeDate(2025, 4, 4)));
             EXPECT_EQ(Topic->FieldByName("Activity")->GetAsString(), shown) << "the topic's activity";
         },
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        walked.clear();
        stillWhileWalked = true;
        choose();
        c.Run();
        EXPECT_EQ(walked, c.Walked);
        EXPECT_TRUE(stillWhileWalked);
        EXPECT_FALSE(TopicList->ControlsDisabled());
        EXPECT_EQ(TopicList->FieldByName("Activity")->GetAsString(), "Busy bodies");
    }
    TopicList->Delete();
    EXPECT_EQ(Plans(), (std::vector<std::string>{"All of me|PD", "How tall am I?|PD"}));
}

// The printer is chosen by its exact name, else by part of a name; a name no printer has keeps the current one.
TEST_F(TopicListPrintTest, APlanPrintsOnTheNamedPrinterOrTheCurrentOne) {
    REQUIRE_PDF_READER();
    Send("Minibeasts", {"Worm watch"});
    const char* names[] = {"PDF", "pd", "No such printer"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const size_t before = PdfCount();
        PrintOne(name);
        EXPECT_EQ(PdfCount(), before + 1);
        EXPECT_EQ(GlobalPrinterDevice()->GetDeviceName(), "PDF");
    }
    EXPECT_EQ(PdfPageCounts(), (std::vector<int>{2, 2, 2}));
}

// A plan that cannot print stops the run with its error; it leaves no PDF and the plans before it keep theirs.
TEST_F(TopicListPrintTest, AFailedPlanStopsPrintAllWithItsErrorAndLeavesNoPdf) {
    Send("Minibeasts", {"Worm watch", "Ladybird spots", "Move like a minibeast"});
    int printed = 0;
    auto printAll = [&] {
        return PrintAllShortTermPlans(*TopicList, [&] {
            if (++printed == 2) fs::remove(DataFolder + "/Project2.vro");
            PrintOne();
        });
    };
    Answer({mrOk});
    try {
        printAll();
        ADD_FAILURE() << "the failure was not passed on";
    } catch (const Exception& e) {
        EXPECT_NE(e.GetMessage().find("Project2.vro"), std::string::npos) << e.GetMessage();
    }
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(PdfCount(), 1u);
    EXPECT_FALSE(VrProject3->GetActive());
}

// The topic plan: the topic, the dates in the long date format and each area's activities in list order; a
// plan of no area of the six, or of a code in another case, goes nowhere.
TEST_F(TopicListPrintTest, TheTopicPlanListsEachAreasActivitiesInListOrder) {
    const char* plans[][2] = {
        {"Bug hunt", "KUW"},    {"Clay snails", "CD"},          {"Counting spots", "MD"},
        {"Drawing ants", "CD"}, {"Egg box caterpillar", "XYZ"}, {"Finger puppets", "cd"},
        {"Garden walk", "PD"},  {"Helping hands", "PSED"},      {"Insect stories", "CLL"},
    };
    for (const auto& plan : plans) AddPlan(plan[0], plan[1]);
    VrProject2->Open();
    TVeroProjectManager& project = *VrProject2->GetProjectManager();
    FillTopicPlan(project, "Minibeasts", EncodeDate(2025, 3, 12), EncodeDate(2025, 4, 4), *TopicList);

    auto* page = project.FindVeroComponent("Report1.Page1");
    auto text = [&](const char* name) { return dynamic_cast<TVeroText*>(project.FindVeroComponent(name, page)); };
    auto memo = [&](int n) {
        return dynamic_cast<TVeroMemo*>(project.FindVeroComponent("Memo" + IntToStr(n), page))->GetMemoText();
    };
    EXPECT_EQ(text("Text7")->GetText(), "Minibeasts");
    EXPECT_EQ(text("Text8")->GetText(), "12 March 2025 to 04 April 2025");
    EXPECT_EQ(memo(1), "Clay snails\nDrawing ants\n");
    EXPECT_EQ(memo(2), "Insect stories\n");
    EXPECT_EQ(memo(3), "Counting spots\n");
    EXPECT_EQ(memo(4), "Helping hands\n");
    EXPECT_EQ(memo(5), "Garden walk\n");
    EXPECT_EQ(memo(6), "Bug hunt\n");
    VrProject2->Close();
}

// Equal dates and a start after the end each ask; Cancel stops before the preview, OK goes on to it.
TEST_F(TopicListPrintTest, TheTopicPlanAsksAboutEqualAndReversedDates) {
    AddPlan("Bug hunt", "KUW");
    OpenTopic("Minibeasts");
    const char* same = "Start and Finish dates are the same";
    const char* reversed = "Start date is after Finish date";
    const char* preview = "<Report Preview>";
    struct TCase {
        TDateTime Start, End;
        std::vector<TModalResult> Answers;
        std::vector<std::string> Asked;
        bool Runs;
    };
    const TDateTime day = EncodeDate(2025, 3, 12);
    const TCase cases[] = {
        {day, day + 0.75, {mrCancel}, {same}, false},  {day + 0.5, day, {mrOk, mrOk}, {same, preview}, true},
        {day + 1, day, {mrCancel}, {reversed}, false}, {day + 1, day, {mrOk, mrOk}, {reversed, preview}, true},
        {day, day + 1, {mrOk}, {preview}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Asked[0]);
        Asked.clear();
        Answer(c.Answers);
        EXPECT_EQ(PrintTopicPlan(*VrProject2, *Topic, *TopicList, "Minibeasts", c.Start, c.End), c.Runs);
        EXPECT_EQ(Asked, c.Asked);
        EXPECT_FALSE(VrProject2->GetActive());
    }
}

// Printed from the preview on the "PDF" printer, the plan reads as it was filled; equal dates show one date twice.
TEST_F(TopicListPrintTest, TheTopicPlanPrintsFromThePreview) {
    REQUIRE_PDF_READER();
    Send("Minibeasts", {"Worm watch", "Ladybird spots", "Spider's web weaving", "Busy ant team"});
    TBitmap shot;
    Drive({
        [](TCustomForm& f) { f.SetModalResult(mrOk); },
        [&](TCustomForm& f) {
            f.Repaint();
            ASSERT_TRUE(CaptureWindowImage(f.GetHandle(), shot));
            InjectKey(VK_CONTROL, true);
            InjectKeyPress('P', 'P' - 'A' + 1);
            InjectKey(VK_CONTROL, false);
        },
        [](TCustomForm& f) {
            if (auto* setup = dynamic_cast<TVPSetupForm*>(&f)) InjectClick(Center(setup->OKBut));
        },
        [](TCustomForm& f) { f.SetModalResult(mrOk); },
    });
    const TDateTime day = EncodeDate(2026, 10, 16);
    EXPECT_TRUE(PrintTopicPlan(*VrProject2, *Topic, *TopicList, "Minibeasts", day, day + 0.5));
    EXPECT_EQ(Asked, (std::vector<std::string>{"Start and Finish dates are the same", "<Report Preview>",
                                               "<Output Options>", "<Report Preview>"}));
    if (const char* keep = std::getenv("KELBOR_KEEP_PNG"))
        shot.SaveToPNGFile(std::string(keep) + "/topic-plan-preview.png");
    const auto texts = PdfTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts.begin()->first, "Topic Plan - Minibeasts.pdf");
    EXPECT_EQ(PdfTitle(PdfFolder + "/" + texts.begin()->first), "Topic Plan - Minibeasts");
    const std::string& text = texts.begin()->second;
    for (const char* wanted : {"Minibeasts", "16 October 2026 to 16 October 2026", "Worm watch", "Ladybird spots",
                               "Spider's web weaving", "Busy ant team"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
}

// A fill that fails passes its error on and opens no preview; the list stands on the plan it stood on.
TEST_F(TopicListPrintTest, AFailedFillShowsItsErrorAndOpensNoPreview) {
    TMemDataSet list(nullptr);
    list.DefineField("Area", ftString, 10);
    list.Open();
    for (const char* area : {"XYZ", "CD", "MD"}) {
        list.Append();
        list.FieldByName("Area")->SetAsString(area);
        list.Post();
    }
    list.First();
    list.Next();
    OpenTopic("Minibeasts");
    Answer({mrOk});
    EXPECT_ANY_THROW(
        PrintTopicPlan(*VrProject2, *Topic, list, "Minibeasts", EncodeDate(2025, 3, 12), EncodeDate(2025, 4, 4)));
    EXPECT_EQ(Asked, std::vector<std::string>{});
    EXPECT_EQ(list.GetRecNo(), 2);
    EXPECT_FALSE(VrProject2->GetActive());
}

// A long Topic List: sixty plans, ten to an area, print as sixty PDFs, and the topic plan lists each once.
TEST_F(TopicListPrintTest, SixtyPlansPrintOneEachAndTheTopicPlanListsEveryOneOnce) {
    REQUIRE_PDF_READER();
    std::vector<std::string> activities;
    for (const char* area : {"CD", "CLL", "MD", "PSED", "PD", "KUW"}) {
        for (int i = 1; i <= 10; ++i) {
            activities.push_back(std::string("Plan ") + area + " number " + std::to_string(i) + " end");
            AddPlan(activities.back(), area);
        }
    }
    Answer({mrOk});
    EXPECT_TRUE(PrintAll());
    EXPECT_EQ(PdfCount(), 60u);
    fs::remove_all(PdfFolder);
    fs::create_directories(PdfFolder);

    OpenTopic("Minibeasts");
    Asked.clear();
    Drive({
        [](TCustomForm&) {
            InjectKey(VK_CONTROL, true);
            InjectKeyPress('P', 'P' - 'A' + 1);
            InjectKey(VK_CONTROL, false);
        },
        [](TCustomForm& f) {
            if (auto* setup = dynamic_cast<TVPSetupForm*>(&f)) InjectClick(Center(setup->OKBut));
        },
        [](TCustomForm& f) { f.SetModalResult(mrOk); },
    });
    EXPECT_TRUE(PrintTopicPlan(*VrProject2, *Topic, *TopicList, "Minibeasts", EncodeDate(2026, 9, 7),
                               EncodeDate(2026, 10, 16)));
    const auto texts = PdfTexts();
    ASSERT_EQ(texts.size(), 1u);
    const std::string& text = texts.begin()->second;
    for (const std::string& activity : activities) {
        const size_t first = text.find(activity);
        EXPECT_NE(first, std::string::npos) << activity << "\n" << text;
        EXPECT_EQ(text.find(activity, first + 1), std::string::npos) << activity;
    }
}

}  // namespace
