// The "Topic List" tab of the main form: sending from the "Topic Planner" tab, the buttons that follow the list,
// the navigator's delete, "Clear Data", and printing from the tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/tests/PlannerFixture.h"
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/Windows.h"
#include "platform/print/Printers.h"
#include "platform/rtl/DateUtils.h"
#include "report/model/VrProj.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFiler.h"
#include "report/output/VpFormSetup.h"
#include "testing/ChildProcess.h"
#include "testing/print/PrintTestSupport.h"
#include "app/sample/ReportProjects.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMCustomComboBox.h"
#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMPageControl.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMSpeedButton.h"

namespace fs = std::filesystem;

namespace {

class TopicListTabTest : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        Pdf.emplace();
        ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    }
    void TearDown() override {
        PlannerTest::TearDown();
        Pdf.reset();
    }

    void ShowTab(TTabSheet* sheet) {
        Form->ELMPageControl1->SetActivePage(sheet);
        Pump();
    }
    // Clicks an item of the "Areas" button panel on the "Topic Planner" tab.
    void ClickArea(int item) {
        InjectClick(Center(Form->ELMButtonPanel1->GetButtons()->GetItem(item)->GetButton()));
        Pump();
    }
    // Sends the activities of the open topic at these positions of the grid.
    void SendAt(std::initializer_list<int> positions) {
        for (int position : positions) {
            Form->OAKTable1->First();
            Form->OAKTable1->MoveBy(position);
            ClickArea(7);
        }
    }
    std::vector<std::string> Plans() {
        std::vector<std::string> plans;
        for (Form->OAKTable2->First(); !Form->OAKTable2->GetEof(); Form->OAKTable2->Next())
            plans.push_back(Form->OAKTable2->FieldByName("Activity")->GetAsString());
        return plans;
    }
    std::vector<bool> ButtonsEnabled() const {
        return {Form->ELMSpeedButton2->GetEnabled(),
                Form->ELMDBNavigator1->GetCustomButtons()->GetItem(0)->GetEnabled(),
                Form->ELMSpeedButton1->GetEnabled()};
    }
    void SetDates(TDateTime start, TDateTime end) {
        Form->DateTimePicker1->SetDateTime(start);
        Form->DateTimePicker2->SetDateTime(end);
    }
    std::vector<TDateTime> Dates() const {
        return {Form->DateTimePicker1->GetDateTime(), Form->DateTimePicker2->GetDateTime()};
    }
    std::vector<std::string> PdfTexts() const { return Pdf->Texts(); }

    // Answers the message box shown with the button of that result, noting its text in Questions (the form's own
    // message box and the standard one alike).
    std::function<void()> Reply(TModalResult result) {
        return [this, result] {
            TCustomForm* box = Screen->GetActiveForm();
            if (!box || !box->GetFormState().Contains(fsModal)) return;
            for (const char* name : {"MessageLabel", "Message"})
                if (auto* label = dynamic_cast<TControl*>(box->FindComponent(name)))
                    Questions.push_back(label->GetText());
            box->SetModalResult(result);
        };
    }

    std::optional<TPdfPrinter> Pdf;
};

const std::vector<bool> kOn(3, true), kOff(3, false);

// The print-all, "Clear Data" and topic-plan buttons follow the list after the tab shows, after the navigator's
// delete and after "Clear Data"; an empty list sets both dates to now.
TEST_F(TopicListTabTest, ButtonsFollowTheListThroughShowDeleteAndClear) {
    const TDateTime start = EncodeDate(2026, 9, 7), end = EncodeDate(2026, 10, 16);
    const std::vector<TDateTime> now(2, Now()), kept{start, end};
    SetDates(start, end);
    ShowTab(Form->ELMTabSheet2);
    EXPECT_EQ(ButtonsEnabled(), kOff);
    EXPECT_EQ(Dates(), now);

    ShowTab(Form->ELMTabSheet1);
    SendAt({0, 3, 6});
    ASSERT_EQ(Plans().size(), 3u);
    SetDates(start, end);
    ShowTab(Form->ELMTabSheet2);
    EXPECT_EQ(ButtonsEnabled(), kOn);
    EXPECT_EQ(Dates(), kept);

    Form->Repaint();
    Pump();
    TBitmap shot;
    ASSERT_TRUE(CaptureWindowImage(Form->GetHandle(), shot));
    if (const char* keep = std::getenv("KELBOR_KEEP_PNG"))
        shot.SaveToPNGFile(std::string(keep) + "/topic-list-tab.png");

    // The navigator's delete asks first, naming the plan: Cancel keeps the plan, OK deletes it.
    const std::vector<std::string> before = Plans();
    Form->OAKTable2->First();
    WithSteps([&] { Form->ELMDBNavigator1->GetKindButton(nbDelete)->Click(); }, {Reply(mrCancel)});
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].rfind("Delete the plan \"" + before[0] + "\" from the Topic List?", 0), 0u)
        << Questions[0];
    EXPECT_EQ(Plans(), before);
    Form->OAKTable2->First();
    WithSteps([&] { Form->ELMDBNavigator1->GetKindButton(nbDelete)->Click(); }, {Reply(mrOk)});
    EXPECT_EQ(Plans(), std::vector<std::string>(before.begin() + 1, before.end()));
    EXPECT_EQ(ButtonsEnabled(), kOn);
    EXPECT_EQ(Dates(), kept);

    // "Clear Data": Cancel changes nothing; OK empties the list and turns the buttons off.
    Questions.clear();
    WithSteps([&] { Form->ELMDBNavigator1CustomButtons0Click(nullptr); }, {Reply(mrCancel)});
    EXPECT_EQ(Questions, std::vector<std::string>{"This will delete current Topic List"});
    EXPECT_EQ(Plans().size(), 2u);
    EXPECT_EQ(ButtonsEnabled(), kOn);
    WithSteps([&] { Form->ELMDBNavigator1CustomButtons0Click(nullptr); }, {Reply(mrOk)});
    EXPECT_EQ(Plans(), std::vector<std::string>{});
    EXPECT_EQ(ButtonsEnabled(), kOff);
    EXPECT_EQ(Dates(), now);

    // Deleting the last plan through the navigator turns them off too.
    ShowTab(Form->ELMTabSheet1);
    SendAt({1});
    ShowTab(Form->ELMTabSheet2);
    EXPECT_EQ(ButtonsEnabled(), kOn);
    WithSteps([&] { Form->ELMDBNavigator1->GetKindButton(nbDelete)->Click(); }, {Reply(mrOk)});
    EXPECT_EQ(ButtonsEnabled(), kOff);
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
}

// Sending leaves the grid on its area, its activity and its preview page, also when the send fails; the failure
// is shown and the list stays as it was.
TEST_F(TopicListTabTest, SendKeepsTheGridsAreaActivityAndPreviewPage) {
    ClickArea(2);  // "MD"
    Form->OAKTable1->Last();
    const std::string activity = Form->OAKTable1->FieldByName("Activity")->GetAsString();
    Form->DBGrid1CellClick(nullptr);
    Form->ELMButtonPanel2Buttons2Click(nullptr);  // "Next"
    ASSERT_EQ(Form->VrVPSWriter1->GetFirstPage(), 2);

    ClickArea(7);
    EXPECT_EQ(Plans(), std::vector<std::string>{activity});
    ClickArea(7);
    EXPECT_EQ(Plans(), std::vector<std::string>{activity});
    EXPECT_EQ(Form->OAKTable1->GetFilter(), "Area = 'MD'");
    EXPECT_EQ(Form->OAKTable1->FieldByName("Activity")->GetAsString(), activity);
    EXPECT_EQ(Form->VrVPSWriter1->GetFirstPage(), 2);
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];

    Form->OAKTable2->Close();
    Form->OAKTable2->SetReadOnly(true);
    Form->OAKTable2->Open();
    Form->OAKTable1->First();
    const std::string first = Form->OAKTable1->FieldByName("Activity")->GetAsString();
    ClickArea(7);
    EXPECT_EQ(Exceptions.size(), 1u);
    EXPECT_EQ(Plans(), std::vector<std::string>{activity});
    EXPECT_EQ(Form->OAKTable1->GetFilter(), "Area = 'MD'");
    EXPECT_EQ(Form->OAKTable1->FieldByName("Activity")->GetAsString(), first);
    EXPECT_EQ(Form->VrVPSWriter1->GetFirstPage(), 2);
}

// Print all goes to the printer chosen in the combo: one PDF per plan, its further pages as its fields say.
TEST_F(TopicListTabTest, PrintAllPrintsEachPlanOnThePrinterOfTheCombo) {
    if (!ProgramOnPath("pdftotext")) GTEST_SKIP() << "pdftotext is not installed (scripts/install-deps installs it)";
    SendAt({0, 4});
    ShowTab(Form->ELMTabSheet2);
    Form->ELMPrinterComboBox1->SetText("PDF");
    Form->OAKTable2->First();
    WithSteps(
        [&] {
            InjectClick(Center(Form->ELMSpeedButton2));
            Pump();
        },
        {Reply(mrOk)});
    EXPECT_EQ(Questions, std::vector<std::string>{"This will print all the Short Term Plans, Do you wish to continue"});
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    EXPECT_EQ(Form->OAKTable2->GetRecNo(), 1);
    std::vector<int> pages;
    for (const std::string& text : PdfTexts()) pages.push_back(int(std::count(text.begin(), text.end(), '\f')));
    std::sort(pages.begin(), pages.end());
    // "Self-portrait mirrors" runs on to page 2, "How tall am I?" to page 3.
    EXPECT_EQ(pages, (std::vector<int>{2, 3}));
}

// The topic plan button previews the current topic over the tab's dates, and prints from the preview.
TEST_F(TopicListTabTest, TopicPlanPreviewsTheCurrentTopicAndPrintsFromThePreview) {
    if (!ProgramOnPath("pdftotext")) GTEST_SKIP() << "pdftotext is not installed (scripts/install-deps installs it)";
    SendAt({0, 2, 4, 6, 8, 10});
    ShowTab(Form->ELMTabSheet2);
    SetDates(EncodeDate(2026, 9, 7), EncodeDate(2026, 10, 16));
    TBitmap shot;
    WithSteps(
        [&] {
            InjectClick(Center(Form->ELMSpeedButton1));
            Pump();
        },
        {
            [&] {
                TCustomForm* preview = Screen->GetActiveForm();
                ASSERT_TRUE(preview && preview->GetCaption() == "Report Preview");
                preview->Repaint();
                CaptureWindowImage(preview->GetHandle(), shot);
                InjectKey(VK_CONTROL, true);
                InjectKeyPress('P', 'P' - 'A' + 1);
                InjectKey(VK_CONTROL, false);
            },
            [&] {
                if (auto* setup = dynamic_cast<TVPSetupForm*>(Screen->GetActiveForm()))
                    InjectClick(Center(setup->OKBut));
            },
            [&] {
                if (TCustomForm* f = Screen->GetActiveForm()) f->SetModalResult(mrOk);
            },
        });
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    if (const char* keep = std::getenv("KELBOR_KEEP_PNG"))
        shot.SaveToPNGFile(std::string(keep) + "/topic-plan-from-form.png");
    const auto texts = PdfTexts();
    ASSERT_EQ(texts.size(), 1u);
    for (const std::string& wanted : std::vector<std::string>{"All About Me", "07 September 2026 to 16 October 2026"})
        EXPECT_NE(texts[0].find(wanted), std::string::npos) << wanted << "\n" << texts[0];
    for (const std::string& plan : Plans()) EXPECT_NE(texts[0].find(plan), std::string::npos) << plan;
}

// A plan that cannot print is shown, leaves no PDF and leaves the list on the plan it stood on.
TEST_F(TopicListTabTest, AFailedPrintAllIsShownAndLeavesNoPdf) {
    SendAt({0, 4});
    ShowTab(Form->ELMTabSheet2);
    fs::remove(DataFolder + "/Project2.vro");
    Form->OAKTable2->Last();
    WithSteps(
        [&] {
            InjectClick(Center(Form->ELMSpeedButton2));
            Pump();
        },
        {Reply(mrOk)});
    ASSERT_EQ(Exceptions.size(), 1u);
    EXPECT_NE(Exceptions[0].find("Project2.vro"), std::string::npos) << Exceptions[0];
    EXPECT_TRUE(fs::is_empty(Pdf->Folder()));
    EXPECT_EQ(Form->OAKTable2->GetRecNo(), 2);
}

// A topic plan project lacking one of the components the plan fills is shown as an error, and no preview opens.
TEST_F(TopicListTabTest, ATopicPlanThatCannotBeFilledIsShownAndOpensNoPreview) {
    {
        TVeroProjectManager project(nullptr);
        BuildTopicPlanProject(project);
        TVeroComponent* page = project.FindVeroComponent("Report1.Page1");
        ASSERT_NE(project.FindVeroComponent("Memo3", page), nullptr);
        delete project.FindVeroComponent("Memo3", page);
        ASSERT_EQ(project.FindVeroComponent("Memo3", page), nullptr);
        project.SaveToFile(DataFolder + "/Kelbo.vro");
    }
    SendAt({0});
    ShowTab(Form->ELMTabSheet2);
    SetDates(EncodeDate(2026, 9, 7), EncodeDate(2026, 10, 16));
    std::vector<std::string> shown;
    WithSteps(
        [&] {
            InjectClick(Center(Form->ELMSpeedButton1));
            Pump();
        },
        {[&] {
            if (TCustomForm* f = Screen->GetActiveForm(); f && f->GetFormState().Contains(fsModal)) {
                shown.push_back(f->GetCaption());
                f->SetModalResult(mrOk);
            }
        }});
    EXPECT_EQ(shown, std::vector<std::string>{});
    ASSERT_EQ(Exceptions.size(), 1u);
    EXPECT_NE(Exceptions[0].find("Memo3"), std::string::npos) << Exceptions[0];
}

}  // namespace
