// The main form: start-up on the sample data, the header record between runs, the "About" tab.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/TopicList.h"
#include "app/tests/PlannerFixture.h"
#include "platform/data/Fields.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/Windows.h"
#include "platform/os/FileFaults.h"
#include "platform/os/Files.h"
#include "platform/os/OSError.h"
#include "platform/rtl/DateUtils.h"
#include "report/model/VrDataComm.h"
#include "report/script/RCPUModule.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"
#include "ui/controls/ELMAboutDlg.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMCustomComboBox.h"
#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMCaptionPanel.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMPageControl.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMButtonBase.h"
#include "ui/foundation/ELMGlyph.h"
#include "ui/foundation/ELMClass.h"

namespace {

const TDateTime kStartTime = 46023.375;  // the fake clock's start, 1 Jan 2026 09:00

const char* const kSampleTopics[] = {"All About Me", "Celebrations", "Growing", "Journeys", "Minibeasts", "Weather"};

std::vector<std::string> Items(TStrings* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->Get(i));
    return items;
}

std::string BytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `action` answering every message box it shows, keeping its text: a question whether to repair a file with
// `repair`, any other box with OK. Each box must be shown over the planner's window.
void AnswerEveryBox(const std::function<void()>& action, TModalResult repair, std::vector<std::string>& told) {
    Application->SetOnIdle([&](TObject*, bool&) {
        TCustomForm* box = Screen->GetActiveForm();
        if (!box || !box->GetFormState().Contains(fsModal) || box->GetModalResult() != mrNone) return;
        auto* label = dynamic_cast<TControl*>(box->FindComponent("MessageLabel"));
        if (!label) label = dynamic_cast<TControl*>(box->FindComponent("Message"));
        // The box wraps its text; the words are kept on one line.
        std::string text = label ? std::string(label->GetCaption()) : std::string();
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_TRUE(PlannerWindowShown()) << "shown before the planner's window: " << text;
        told.push_back(text);
        box->SetModalResult(told.back().find("epair it") != std::string::npos ? repair : mrOk);
    });
    action();
    Application->SetOnIdle(nullptr);
}

// Every file and folder under `folder` with its bytes ("<folder>" for a folder), by path below it.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        contents[std::filesystem::relative(entry.path(), folder).string()] =
            entry.is_directory() ? std::string("<folder>") : BytesOf(entry.path().string());
    return contents;
}

// A child process that starts the planner on the data folder it inherited, answers Yes to the question whether to
// repair a data file, and ends as a kill would when the next box shows: a planner that ended after the rebuild,
// before its message was read.
const bool kRepairThenEndStep = RegisterChildStep("repair-then-end", [](const std::vector<std::string>&) {
    SetBackend(CreateHeadlessBackend());
    InitApplication();
    ELMClassInitialize(UniqueName("kelbor2-child"));
    InitVeroScript();
    SetVeroObjectPrefix(UniqueName("vero-child"));
    Application->SetOnIdle([](TObject*, bool&) {
        TCustomForm* box = Screen->GetActiveForm();
        if (!box || !box->GetFormState().Contains(fsModal) || box->GetModalResult() != mrNone) return;
        auto* label = dynamic_cast<TControl*>(box->FindComponent("MessageLabel"));
        if (!label || std::string(label->GetCaption()).find("epair it") == std::string::npos) _exit(0);
        box->SetModalResult(mrYes);
    });
    Application->CreateForm(Form1);
    return std::string("started without a message");
});

// The boxes that tell of the data files or a topic: all but the question whether to repair a file and the failed
// import of the cut-file fixture's "Rock Pools.OAK", which every start tries again.
std::vector<std::string> DataFileMessages(const std::vector<std::string>& told) {
    std::vector<std::string> messages;
    for (const std::string& t : told)
        if (t.find("epair it") == std::string::npos && t.find("Rock Pools") == std::string::npos) messages.push_back(t);
    return messages;
}

size_t RepairQuestions(const std::vector<std::string>& told) {
    return size_t(std::count_if(told.begin(), told.end(),
                                [](const std::string& t) { return t.find("epair it") != std::string::npos; }));
}

}  // namespace

TEST_F(PlannerTest, StartsOnTheSampleDataWithTheHeaderRestoredAndHidden) {
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_EQ(Form->GetCaption(), "Kelbor 2");
    EXPECT_EQ(Form->GetClientWidth(), 801);
    EXPECT_EQ(Form->GetClientHeight(), 566);
    ASSERT_EQ(Form->ELMPageControl1->GetPageCount(), 3);
    const char* tabs[] = {"Topic Planner", "Topic List", "About"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Form->ELMPageControl1->GetPage(i)->GetCaption(), tabs[i]);
    EXPECT_EQ(Form->ELMPageControl1->GetActivePage(), Form->ELMTabSheet1);
    const std::pair<TELMCaptionPanel*, const char*> panels[] = {
        {Form->ELMCaptionPanel1, "Topics"},    {Form->ELMCaptionPanel2, "Resources"},
        {Form->ELMCaptionPanel3, "Areas"},     {Form->ELMCaptionPanel4, "Activity"},
        {Form->ELMCaptionPanel5, "Data"},      {Form->ELMCaptionPanel6, "Short Term Plans"},
        {Form->ELMCaptionPanel7, "Topic Plan"}};
    for (const auto& [panel, caption] : panels) EXPECT_EQ(panel->GetCaption(), caption);

    const std::vector<std::string> topics = Items(Form->ELMLabeledListComboBox1->GetItems());
    for (const char* topic : kSampleTopics) EXPECT_NE(std::find(topics.begin(), topics.end(), topic), topics.end());

    // The header record of the sample Topic List, taken; it stays in the file, out of the Topic List's sight.
    EXPECT_EQ(CurrentTopic, "All About Me");
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "All About Me");
    EXPECT_EQ(Form->OAKTable1->GetTableName(), "All About Me");
    EXPECT_TRUE(Form->OAKTable1->GetActive());
    EXPECT_EQ(Form->DateTimePicker1->GetDateTime(), EncodeDate(2026, 9, 7));
    EXPECT_EQ(Form->DateTimePicker2->GetDateTime(), EncodeDate(2026, 10, 16));
    EXPECT_TRUE(Form->OAKTable2->GetActive());
    EXPECT_TRUE(Form->OAKTable2->IsEmpty());
    EXPECT_EQ(TopicListRows(), (std::vector<TPlanRow>{{"ZZZ", "07/09/2026", "All About Me", "16/10/2026"}}));

    // "Show All" is down, no other area, and the grid shows every activity under "All Areas".
    ELMSBtn::TELMSpecialButtons* areas = Form->ELMButtonPanel1->GetButtons();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(areas->GetItem(i)->GetPressed(), i == 6) << i;
    EXPECT_EQ(Form->DBGrid1->GetColumns()->GetItem(0)->GetTitle()->GetCaption(), "All Areas");
    EXPECT_EQ(Form->OAKTable1->GetFilter(), "");

    Form->Repaint();
    UpdateAllWindows();
    TBitmap shot;
    ASSERT_TRUE(CaptureWindowImage(Form->GetHandle(), shot));
    const std::string png = DataFolder + "/../main-form.png";
    shot.SaveToPNGFile(png.c_str());
    if (const char* keep = std::getenv("KELBOR_KEEP_PNG"))
        shot.SaveToPNGFile((std::string(keep) + "/main-form.png").c_str());
    TBitmap back;
    back.LoadFromFile(png.c_str());
    ASSERT_EQ(back.GetWidth(), shot.GetWidth());
    auto px = [&](TControl* c, int32_t x, int32_t y) {
        const TPoint p = c->ClientToScreen(TPoint{x, y});
        return back.GetCanvas()->GetPixel(p.X - Form->GetLeft(), p.Y - Form->GetTop());
    };
    // The pressed "Show All" shows the checked face, a released area button does not; the send button is green.
    TELMSpeedButton* all = areas->GetItem(6)->GetButton();
    TELMSpeedButton* first = areas->GetItem(0)->GetButton();
    EXPECT_NE(px(all, 6, 6), px(all, 7, 6));
    EXPECT_EQ(px(first, 6, 6), px(first, 7, 6));
    EXPECT_EQ(px(areas->GetItem(7)->GetButton(), 6, 6), clLime);
}

// Every area button shows its whole caption on one line inside its border, released and pressed (a pressed face
// draws the caption one pixel to the right and down), laid out as the button paints it.
TEST_F(PlannerTest, EveryAreaButtonCaptionFitsItsButton) {
    ASSERT_NE(StartForm(), nullptr);
    ELMSBtn::TELMSpecialButtons* areas = Form->ELMButtonPanel1->GetButtons();
    ASSERT_EQ(areas->GetCount(), 8);
    for (int i = 0; i < areas->GetCount(); ++i) {
        TELMSpeedButton* button = areas->GetItem(i)->GetButton();
        const AnsiString caption = button->GetCaption();
        SCOPED_TRACE(caption);
        EXPECT_EQ(button->GetWidth(), 155);
        TRect inside = button->GetClientRect();
        const int32_t border = ELMButtonStyleBorderWidth(button->GetButtonStyle());
        InflateRect(inside, -border, -border);
        TBitmap scratch(button->GetWidth(), button->GetHeight());
        TCanvas* canvas = scratch.GetCanvas();
        canvas->GetFont()->Assign(*button->GetFont());
        for (const int32_t shift : {0, 1}) {
            TRect content = inside;
            OffsetRect(content, shift, shift);
            TELMGlyphTextRects rects;
            button->GetGlyphObject()->Draw(canvas, content, caption, *button->GetButtonLayout(), button->GetFontFX(),
                                           shift ? gbsDown : gbsUp, button->GetMultiLine(), true, ELMGTEnabled, 0,
                                           &rects);
            // The caption is drawn from the left of its text rectangle, as wide as the text measures.
            const int32_t right = rects.TextRect.Left + canvas->TextWidth(caption);
            EXPECT_GE(rects.TextRect.Left, inside.Left) << "shift " << shift;
            EXPECT_LE(right, shift ? button->GetWidth() : inside.Right) << "shift " << shift;
            EXPECT_LE(rects.TextRect.Height(), button->GetHeight() / 2) << "wrapped, shift " << shift;
        }
    }
}

TEST_F(PlannerTest, AboutShowsTheAboutBoxAndReturnsThroughTheTopicList) {
    ASSERT_NE(StartForm(), nullptr);
    std::vector<std::string> log;
    Form->ELMTabSheet2->SetOnShow([&](TObject*) { log.push_back("Topic List shown"); });
    const TRect tab = Form->ELMPageControl1->TabRect(Form->ELMTabSheet3);
    const TPoint at =
        Form->ELMPageControl1->ClientToScreen(TPoint{(tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2});
    WithSteps(
        [&] {
            InjectClick(at);
            Pump();
        },
        {[&] {
            TCustomForm* box = Screen->GetActiveForm();
            if (box && box->GetFormState().Contains(fsModal) && box != Form) {
                log.push_back("about box");
                box->SetModalResult(mrOk);
            }
        }});
    EXPECT_EQ(log, (std::vector<std::string>{"about box", "Topic List shown"}));
    EXPECT_EQ(Form->ELMPageControl1->GetActivePage(), Form->ELMTabSheet1);
}

// Close writes the header record; the next start takes it back.
TEST_F(PlannerTest, TheHeaderRecordCarriesTopicAndDatesToTheNextRun) {
    AppendTopicListRows({{"Bug hunt", "KUW", "Garden", "Living things"}});
    ASSERT_NE(StartForm(), nullptr);
    ChooseTopic("Minibeasts");
    ASSERT_EQ(CurrentTopic, "Minibeasts");
    Form->DateTimePicker1->SetDateTime(EncodeDate(2026, 3, 2) + 0.5);
    Form->DateTimePicker2->SetDateTime(EncodeDate(2026, 4, 3));
    CloseForm();

    // The topic change emptied the Topic List; only the header is there, written as texts.
    EXPECT_EQ(TopicListRows(), (std::vector<TPlanRow>{{"ZZZ", "02/03/2026", "Minibeasts", "03/04/2026"}}));

    ASSERT_NE(StartForm(), nullptr);
    EXPECT_EQ(CurrentTopic, "Minibeasts");
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "Minibeasts");
    EXPECT_EQ(Form->OAKTable1->GetTableName(), "Minibeasts");
    EXPECT_EQ(Form->DateTimePicker1->GetDateTime(), EncodeDate(2026, 3, 2));
    EXPECT_EQ(Form->DateTimePicker2->GetDateTime(), EncodeDate(2026, 4, 3));
    EXPECT_TRUE(Form->OAKTable2->IsEmpty());
}

// What start-up makes of the Topic List: a header whose dates are no dates, a run that ended without closing (the
// last record is a plan), an empty list.
TEST_F(PlannerTest, StartUpTakesOnlyAMarkedHeaderAndKeepsEveryPlan) {
    const TPlanRow bugHunt{"Bug hunt", "KUW", "Garden", "Living things"};
    const TPlanRow leafPrints{"Leaf prints", "CD", "Art table", "Exploring media"};
    struct Case {
        const char* name;
        std::vector<TPlanRow> rows;
        const char* topic;  // empty: the first topic of the combo box
        TDateTime start, end;
        std::vector<TPlanRow> kept;
    } cases[] = {
        {"dates that are no dates",
         {bugHunt, {"ZZZ", "next week", "Weather", "31/02/2026"}},
         "Weather",
         kStartTime,
         kStartTime,
         {bugHunt, {"ZZZ", "next week", "Weather", "31/02/2026"}}},
        {"no header", {bugHunt, leafPrints}, "", kStartTime, kStartTime, {bugHunt, leafPrints}},
        {"empty", {}, "", kStartTime, kStartTime, {}},
        {"header",
         {leafPrints, {"ZZZ", "01/05/2026", "Growing", "29/05/2026"}},
         "Growing",
         EncodeDate(2026, 5, 1),
         EncodeDate(2026, 5, 29),
         {leafPrints, {"ZZZ", "01/05/2026", "Growing", "29/05/2026"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TDataFileTable list(DataFile("data2.OAK"), "temp");
            list->Close();
            list->EmptyTable();
        }
        AppendTopicListRows(c.rows);
        ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions.back());
        const AnsiString topic = *c.topic ? AnsiString(c.topic) : Form->ELMLabeledListComboBox1->GetItems()->Get(0);
        EXPECT_FALSE(topic.empty());
        EXPECT_EQ(CurrentTopic, topic);
        EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), topic);
        EXPECT_EQ(Form->OAKTable1->GetTableName(), topic);
        EXPECT_TRUE(Form->OAKTable1->GetActive());
        EXPECT_EQ(Form->DateTimePicker1->GetDateTime(), c.start);
        EXPECT_EQ(Form->DateTimePicker2->GetDateTime(), c.end);
        FreeForm();  // ends without closing: the header found, if any, stays as it was
        EXPECT_EQ(TopicListRows(), c.kept);
    }
}

// A header naming a topic that "data.OAK" lacks is met as a topic that cannot be read: the planner opens on the
// first topic, says so, and keeps the plans and the header.
TEST_F(PlannerTest, AHeaderNamingAMissingTopicOpensTheFirstTopicAndKeepsTheHeader) {
    const TPlanRow bugHunt{"Bug hunt", "KUW", "Garden", "Living things"};
    const TPlanRow header{"ZZZ", "01/05/2026", "Dinosaurs", "29/05/2026"};
    {
        TDataFileTable list(DataFile("data2.OAK"), "temp");
        list->Close();
        list->EmptyTable();
    }
    AppendTopicListRows({bugHunt, header});
    std::vector<std::string> told;
    AnswerEveryBox([&] { StartForm(); }, mrNo, told);
    ASSERT_NE(Form, nullptr) << Exceptions.back();
    EXPECT_EQ(CurrentTopic, Form->ELMLabeledListComboBox1->GetItems()->Get(0));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].find("The topic \"Dinosaurs\" could not be read"), 0u) << told[0];
    EXPECT_EQ(Form->OAKTable2->FieldByName("Activity")->GetAsString(), "Bug hunt");
    CloseForm();
    EXPECT_EQ(TopicListRows(), (std::vector<TPlanRow>{bugHunt, header}));
}

// The boxes the planner showed that are not the question whether to repair a file.
static std::vector<std::string> Messages(const std::vector<std::string>& told) {
    std::vector<std::string> messages;
    for (const std::string& t : told)
        if (t.find("epair it") == std::string::npos) messages.push_back(t);
    return messages;
}

// A data file that cannot be opened (cut inside its first pages, or not a database at all) is kept aside under a
// plain name beside it and replaced: the topics file by the sample topics and the "Loaded" topic files, the Topic
// List by an empty one. One message says so and where the old file is; the planner opens, the other file is left
// as it was, and the next start asks and says nothing.
TEST_F(PlannerTest, ADataFileThatCannotBeOpenedIsKeptAsideAndMadeAnew) {
    struct Case {
        const char* file;
        const char* other;
        uintmax_t cutTo;  // 0: its signature overwritten
    } cases[] = {{"data.OAK", "data2.OAK", 100},
                 {"data.OAK", "data2.OAK", 12288},
                 {"data.OAK", "data2.OAK", 0},
                 {"data2.OAK", "data.OAK", 100},
                 {"data2.OAK", "data.OAK", 0}};
    // A used folder: the first start imports "Under the Sea".
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    CloseForm();
    const std::vector<TPlanRow> list = TopicListRows();
    TTempFolder whole;
    for (const char* name : {"data.OAK", "data2.OAK"}) std::filesystem::copy_file(DataFile(name), whole.File(name));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.cutTo ? " cut to " + std::to_string(c.cutTo) : " overwritten"));
        const bool topics = std::string(c.file) == "data.OAK";
        for (const char* name : {"data.OAK", "data2.OAK"})
            std::filesystem::copy_file(whole.File(name), DataFile(name),
                                       std::filesystem::copy_options::overwrite_existing);
        const std::string file = DataFile(c.file);
        const std::string aside = DataFile(topics ? "data (damaged).OAK" : "data2 (damaged).OAK");
        if (c.cutTo) {
            std::filesystem::resize_file(file, c.cutTo);
        } else {
            std::fstream damaged(file, std::ios::in | std::ios::out | std::ios::binary);
            damaged.write("Not a database", 14);
        }
        const std::string damaged = BytesOf(file), topicsFile = BytesOf(DataFile("data.OAK"));
        std::vector<std::string> told;
        Exceptions.clear();
        AnswerEveryBox([&] { StartForm(); }, mrNo, told);
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
        const std::vector<std::string> messages = Messages(told);
        ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(told);
        EXPECT_NE(messages[0].find("\"" + aside + "\""), std::string::npos) << messages[0];
        EXPECT_TRUE(BytesOf(aside) == damaged) << "the damaged file is kept as it was";
        std::vector<std::string> listed = Items(Form->ELMLabeledListComboBox1->GetItems());
        std::sort(listed.begin(), listed.end());
        if (topics) {
            std::vector<std::string> expected(std::begin(kSampleTopics), std::end(kSampleTopics));
            expected.push_back("Under the Sea");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(listed, expected);
            EXPECT_EQ(CurrentTopic, "All About Me");
        } else {
            EXPECT_TRUE(BytesOf(DataFile("data.OAK")) == topicsFile) << "the topics file is not touched";
            EXPECT_EQ(Form->OAKTable2->GetRecordCount(), 0);
            EXPECT_NE(messages[0].find("The topics and their activities are whole"), std::string::npos) << messages[0];
        }
        EXPECT_TRUE(Form->OAKTable1->GetActive());
        CloseForm();
        if (topics) {
            EXPECT_EQ(TopicListRows(), list);
        }

        told.clear();
        AnswerEveryBox([&] { StartForm(); }, mrNo, told);
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(told.empty()) << testing::PrintToString(told);
        CloseForm();
        std::filesystem::remove(aside);
        std::filesystem::remove(aside + ".journal");
    }
}

// A data file that is not in the data folder is made anew and told as missing, in the planner's words: which file,
// what it holds and the folder it was missing from, without the engine's.
TEST_F(PlannerTest, AMissingDataFileIsToldAsMissingAndMadeAnew) {
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"data.OAK", "\"data.OAK\" (the topics and their activities, made from the sample topics): it was missing."},
        {"data2.OAK", "\"data2.OAK\" (the Topic List, made empty): it was missing."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove(DataFile(c.file));
        std::vector<std::string> told;
        Exceptions.clear();
        AnswerEveryBox([&] { StartForm(); }, mrNo, told);
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
        EXPECT_EQ(told[0].find("Kelbor has made anew, from its own copy, what its data folder \"" + DataFolder + "\""),
                  0u)
            << told[0];
        EXPECT_NE(told[0].find(c.says), std::string::npos) << told[0];
        for (const char* engine : {"OAKDatabase", "Native error", "does not exist"})
            EXPECT_EQ(told[0].find(engine), std::string::npos) << told[0];
        EXPECT_TRUE(std::filesystem::exists(DataFile(c.file)));
        CloseForm();
    }
}

// The system gives the data folder's path in UTF-8: a message naming the folder shows its characters, not two signs
// for each.
TEST_F(PlannerTest, ADataFolderPathThatIsNotAsciiShowsAsItsCharactersInAMessage) {
    TTempFolder parent;
    const std::string folder = parent.File(
        "Cr\xC3\xA8"
        "che Zo\xC3\xAB \xE2\x80\x93 Caf\xC3\xA9");
    std::filesystem::copy(DataFolder, folder, std::filesystem::copy_options::recursive);
    std::filesystem::remove(folder + "/data2.OAK");
    TEnvGuard data("KELBOR_DATA", folder);
    std::vector<std::string> told;
    AnswerEveryBox([&] { StartForm(); }, mrNo, told);
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
    for (const char* part : {"/Cr\xE8"
                             "che Zo\xEB",
                             "\x96 Caf\xE9\""})
        EXPECT_NE(told[0].find(part), std::string::npos) << told[0];
    EXPECT_EQ(told[0].find('\xC3'), std::string::npos) << told[0];
}

// A data file the user may not read (its permissions refuse the opening) is not damage, and neither is a folder in a
// data file's place: the start says which file and why in one message, then ends, and changes nothing in the data
// folder.
TEST_F(PlannerTest, ADataFileThatMayNotBeReadOrIsAFolderIsToldAndNothingIsChanged) {
    // A used folder: the first start imports "Under the Sea"; the Topic List holds a plan.
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    CloseForm();
    AppendTopicListRows({{"Bug hunt", "KUW", "Garden", "Living things"}});
    TTempFolder moved;
    for (const char* name : {"data.OAK", "data2.OAK"}) {
        for (const bool folder : {false, true}) {
            SCOPED_TRACE(std::string(name) + (folder ? ": a folder in its place" : ": may not be read"));
            std::unique_ptr<TFileFaultPlan> refusal;
            if (folder) {
                std::filesystem::rename(DataFile(name), moved.File(name));
                std::filesystem::create_directory(DataFile(name));
                std::ofstream(DataFile(name) + "/notes.txt") << "kept";
            } else {
                // As "chmod 000" does for an ordinary user, whoever runs the test.
                refusal = std::make_unique<TFileFaultPlan>(std::string("/") + name);
                refusal->FailAt(TFileOperation::Open, 1, 1000000);
            }
            const std::map<std::string, std::string> before = FolderContents(DataFolder);
            std::vector<std::string> told;
            Exceptions.clear();
            AnswerEveryBox([&] { StartForm(); }, mrYes, told);
            refusal.reset();
            EXPECT_EQ(Form, nullptr);
            EXPECT_TRUE(told.empty()) << testing::PrintToString(told);
            ASSERT_EQ(Exceptions.size(), 1u) << testing::PrintToString(Exceptions);
            const std::string& said = Exceptions[0];
            if (folder) {
                EXPECT_NE(said.find("data file \"" + std::string(name) + "\""), std::string::npos) << said;
                EXPECT_NE(said.find("holds a folder of that name"), std::string::npos) << said;
                EXPECT_NE(said.find(DataFile(name)), std::string::npos) << said;
            } else {
                EXPECT_EQ(said.find("Kelbor may not read the data file \"" + std::string(name) + "\""), 0u) << said;
            }
            EXPECT_NE(said.find("changed nothing"), std::string::npos) << said;
            EXPECT_EQ(FolderContents(DataFolder), before) << "the data folder is left as it was";
            if (folder) {
                std::filesystem::remove_all(DataFile(name));
                std::filesystem::rename(moved.File(name), DataFile(name));
            }
        }
    }
    // Readable again, the folder opens as it was left, plans and all.
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions.back());
    EXPECT_EQ(Form->OAKTable2->GetRecordCount(), 1);
    CloseForm();
}

// Both data files cut to nothing: each is made anew and told once, and the second message does not say that the
// Topic List the first one called lost is kept.
TEST_F(PlannerTest, BothDataFilesCutToNothingAreMadeAnewAndToldAlike) {
    for (const char* name : {"data.OAK", "data2.OAK"}) std::filesystem::resize_file(DataFile(name), 0);
    std::vector<std::string> told;
    AnswerEveryBox([&] { StartForm(); }, mrNo, told);
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    const std::vector<std::string> messages = Messages(told);
    ASSERT_EQ(messages.size(), 2u) << testing::PrintToString(told);
    EXPECT_NE(messages[0].find("all of its plans and the topic plan's start and end dates are lost"), std::string::npos)
        << messages[0];
    EXPECT_NE(messages[1].find("from the sample topics"), std::string::npos) << messages[1];
    EXPECT_EQ(messages[1].find("The Topic List is kept"), std::string::npos) << messages[1];
    CloseForm();
}

// A topics file found damaged, whose rebuild fails and which then cannot be opened as it is either (as a file cut
// inside its first pages is met): the planner takes the same way out and tells it in one message.
TEST_F(PlannerTest, ATopicsFileWhoseRebuildFailsAndThatCannotBeOpenedIsMadeAnew) {
    std::filesystem::resize_file(DataFile("data.OAK"), std::filesystem::file_size(DataFile("data.OAK")) / 2);
    const std::string cut = BytesOf(DataFile("data.OAK"));
    const AnsiString main = DataFile("data.OAK"), rebuilt = DataFile("data.OAK.tmp"), fresh = DataFile("data.OAK.new");
    bool refused = false, replaced = false;
    // The rebuild cannot write its new file; from then on the damaged file cannot be read either, until a new file
    // is made to take its place.
    SetFileFaultHook([&](TFileOperation operation, const AnsiString& path, int64_t, uint64_t count, const void*,
                         uint32_t& error) -> uint64_t {
        if (operation == TFileOperation::Create && path == rebuilt) refused = true;
        if (operation == TFileOperation::Create && path == fresh) replaced = true;
        if ((operation == TFileOperation::Create && path == rebuilt) ||
            (refused && !replaced && operation == TFileOperation::Read && path == main)) {
            error = 5;
            return 0;
        }
        return count;
    });
    std::vector<std::string> told;
    AnswerEveryBox([&] { StartForm(); }, mrYes, told);
    SetFileFaultHook(nullptr);
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_TRUE(refused);
    EXPECT_EQ(RepairQuestions(told), 1u) << testing::PrintToString(told);
    const std::vector<std::string> messages = Messages(told);
    ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(told);
    EXPECT_NE(messages[0].find("could not be repaired"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("\"" + DataFile("data (damaged).OAK") + "\""), std::string::npos) << messages[0];
    EXPECT_TRUE(BytesOf(DataFile("data (damaged).OAK")) == cut) << "the damaged file is kept as it was";
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetItems()->GetCount(), 7);
    EXPECT_EQ(CurrentTopic, "All About Me");
    CloseForm();
}

// An import into a damaged topics file, answered No, is never asked about again by the copy that opens the file:
// every opening of the planner's files goes through the planner's one question.
TEST_F(PlannerTest, AnImportIntoADamagedTopicsFileAsksNothingMore) {
    std::filesystem::resize_file(DataFile("data.OAK"), std::filesystem::file_size(DataFile("data.OAK")) / 2);
    std::vector<std::string> told;
    AnswerEveryBox([&] { StartForm(); }, mrNo, told);
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_EQ(told.size(), 1u) << testing::PrintToString(told);
    EXPECT_EQ(RepairQuestions(told), 1u) << testing::PrintToString(told);
    EXPECT_GE(Form->ELMLabeledListComboBox1->GetItems()->IndexOf("Under the Sea"), 0);
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    CloseForm();
}

// A Topic List holding three plans, its file cut to half its length: Yes (the rebuild loses the Topic List's table)
// and No (the table cannot be read) both open on a new, empty Topic List and say so in one message, which names where
// the damaged file is kept: as it was, with its journal, not the rebuild; the topics are not touched, and the next
// start asks and says nothing.
TEST_F(PlannerTest, ACutTopicListFileOpensOnANewEmptyTopicList) {
    // A used folder: the first start imports "Under the Sea".
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    CloseForm();
    AppendTopicListRows({{"Shell sorting", "MD", "Sand tray", "Sorting"},
                         {"Bug hunt", "KUW", "Garden", "Exploration"},
                         {"Puddle jumping", "PD", "Outdoors", "Movement"}});
    TTempFolder whole;
    std::filesystem::copy_file(DataFile("data2.OAK"), whole.File("data2.OAK"));
    const std::string journal = BytesOf(DataFile("data2.OAK.journal"));
    ASSERT_FALSE(journal.empty()) << "the commits of the plans leave a journal beside the file";
    for (const TModalResult answer : {mrYes, mrNo}) {
        SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
        std::filesystem::copy_file(whole.File("data2.OAK"), DataFile("data2.OAK"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(DataFile("data2.OAK"), std::filesystem::file_size(DataFile("data2.OAK")) / 2);
        std::ofstream(DataFile("data2.OAK.journal"), std::ios::binary | std::ios::trunc) << journal;
        const std::string cut = BytesOf(DataFile("data2.OAK"));
        const std::string topics = BytesOf(DataFile("data.OAK"));
        std::vector<std::string> told;
        Exceptions.clear();
        AnswerEveryBox([&] { StartForm(); }, answer, told);
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
        EXPECT_LE(RepairQuestions(told), 1u) << testing::PrintToString(told);
        const std::vector<std::string> messages = Messages(told);
        ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(told);
        EXPECT_NE(messages[0].find("Topic List"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("plans and the topic plan's start and end dates are lost"), std::string::npos)
            << messages[0];
        EXPECT_NE(messages[0].find("The topics and their activities are whole"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("\"" + DataFile("data2 (damaged).OAK") + "\""), std::string::npos) << messages[0];
        EXPECT_TRUE(BytesOf(DataFile("data2 (damaged).OAK")) == cut) << "the damaged file is kept as it was";
        EXPECT_TRUE(BytesOf(DataFile("data2 (damaged).OAK.journal")) == journal) << "and its journal with it";
        EXPECT_EQ(Form->OAKTable2->GetRecordCount(), 0);
        EXPECT_TRUE(Form->OAKTable1->GetActive());
        EXPECT_TRUE(BytesOf(DataFile("data.OAK")) == topics) << "the topics file is not touched";
        CloseForm();

        told.clear();
        AnswerEveryBox([&] { StartForm(); }, answer, told);
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(told.empty()) << testing::PrintToString(told);
        CloseForm();
        std::filesystem::remove(DataFile("data2 (damaged).OAK"));
        std::filesystem::remove(DataFile("data2 (damaged).OAK.journal"));
    }
}

// A used data folder whose saved topic lies past the cut of a data file cut to half its length.
class CutDataFileTest : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        // The first start imports "Under the Sea", the topic stored last in "data.OAK".
        ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        CloseForm();
        {
            TDataFileTable list(DataFile("data2.OAK"), "temp");
            list->Close();
            list->EmptyTable();
        }
        AppendTopicListRows({Plan, Header});
        std::filesystem::copy_file(DataFile("data.OAK"), Whole.File("data.OAK"));
        std::filesystem::resize_file(DataFile("data.OAK"), std::filesystem::file_size(DataFile("data.OAK")) / 2);
        // A topic file the main database lacks: its import opens "data.OAK" once more.
        std::filesystem::copy_file(DataFile("Loaded/Under the Sea.OAK"), DataFile("Loaded/Rock Pools.OAK"));
        Cut = BytesOf(DataFile("data.OAK"));
    }

    const TPlanRow Plan{"Shell sorting", "MD", "Sand tray", "Sorting"};
    const TPlanRow Header{"ZZZ", "02/11/2026", "Under the Sea", "27/11/2026"};
    std::string Cut;
    std::vector<std::string> Told;
    // "data.OAK" before the cut.
    TTempFolder Whole;
};

// No: the damaged file is asked about once, by name; the planner opens on a topic it can read, says which could not
// be read, and the Topic List keeps its plans, its topic and its dates for the next start.
TEST_F(CutDataFileTest, IsAskedAboutOnceByNameAndNoOpensOnATopicThatCanBeRead) {
    AnswerEveryBox([&] { StartForm(); }, mrNo, Told);
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_EQ(RepairQuestions(Told), 1u) << testing::PrintToString(Told);
    ASSERT_FALSE(Told.empty());
    EXPECT_NE(Told[0].find("\"data.OAK\""), std::string::npos) << Told[0];
    EXPECT_NE(CurrentTopic, "Under the Sea");
    EXPECT_EQ(Form->OAKTable1->GetTableName(), CurrentTopic);
    const auto saying = std::find_if(Told.begin(), Told.end(), [](const std::string& t) {
        return t.find("The topic \"Under the Sea\" could not be read") != std::string::npos;
    });
    ASSERT_NE(saying, Told.end()) << testing::PrintToString(Told);
    EXPECT_NE(saying->find("\"" + std::string(CurrentTopic) + "\" instead"), std::string::npos) << *saying;
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    EXPECT_EQ(Form->OAKTable2->GetRecordCount(), 1);
    EXPECT_EQ(Form->OAKTable2->FieldByName("Activity")->GetAsString(), Plan.Activity);
    EXPECT_EQ(Form->DateTimePicker1->GetDate(), EncodeDate(2026, 11, 2));
    EXPECT_EQ(BytesOf(DataFile("data.OAK")), Cut);
    CloseForm();
    EXPECT_EQ(TopicListRows(), (std::vector<TPlanRow>{Plan, Header}));
}

// Yes, and the rebuild fails: the planner says so once, in words that say what to do, leaves the file as it was and
// opens it as it is; the rest of the start asks nothing more.
TEST_F(CutDataFileTest, ARebuildThatFailsIsSaidOnceAndLeavesTheFileAsItWas) {
    const std::string rebuilt = DataFile("data.OAK.tmp");
    SetFileFaultHook(
        [&](TFileOperation operation, const AnsiString& path, int64_t, uint64_t count, const void*,
            uint32_t&) -> uint64_t { return operation == TFileOperation::Create && path == rebuilt ? 0 : count; });
    AnswerEveryBox([&] { StartForm(); }, mrYes, Told);
    SetFileFaultHook(nullptr);
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_EQ(RepairQuestions(Told), 1u) << testing::PrintToString(Told);
    const auto failed = std::count_if(Told.begin(), Told.end(), [](const std::string& t) {
        return t.find("could not be repaired") != std::string::npos;
    });
    EXPECT_EQ(failed, 1) << testing::PrintToString(Told);
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    EXPECT_EQ(BytesOf(DataFile("data.OAK")), Cut);
    EXPECT_FALSE(std::filesystem::exists(rebuilt));
}

// Yes: the rebuild keeps what it can read; the planner lists the kept topics, opens on the saved topic when it is
// there again (its topic file in the "Loaded" folder brings it back) or else on one it can read, and one message
// names the topics lost and counts the activities lost from kept topics. The Topic List loses nothing, and the next
// start asks nothing.
TEST_F(CutDataFileTest, YesOpensOnWhatWasKeptAndNamesWhatWasLost) {
    const std::string savedFile = DataFile("Loaded/Under the Sea.OAK");
    const std::string savedCopy = Whole.File("Under the Sea.OAK");
    std::filesystem::copy_file(savedFile, savedCopy);
    for (const bool savedFileLoaded : {true, false}) {
        SCOPED_TRACE(savedFileLoaded ? "the saved topic's file in the Loaded folder" : "no file of the saved topic");
        std::filesystem::remove(savedFile);
        if (savedFileLoaded) std::filesystem::copy_file(savedCopy, savedFile);
        {
            std::ofstream cut(DataFile("data.OAK"), std::ios::binary | std::ios::trunc);
            cut << Cut;
        }
        Told.clear();
        AnswerEveryBox([&] { StartForm(); }, mrYes, Told);
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
        EXPECT_EQ(RepairQuestions(Told), 1u) << testing::PrintToString(Told);
        std::vector<std::string> repaired;
        for (const std::string& t : Told)
            if (t.find("was repaired") != std::string::npos) repaired.push_back(t);
        ASSERT_EQ(repaired.size(), 1u) << testing::PrintToString(Told);
        const std::string& said = repaired[0];
        // The saved topic is told of once, with the rest of what was lost.
        EXPECT_EQ(std::count_if(Told.begin(), Told.end(),
                                [](const std::string& t) { return t.find("\"Under the Sea\"") != std::string::npos; }),
                  1)
            << testing::PrintToString(Told);
        EXPECT_NE(said.find("\"data.OAK\""), std::string::npos) << said;

        // Each topic of the file before the cut is listed and opens, or is named as lost.
        const std::vector<std::string> listed = Items(Form->ELMLabeledListComboBox1->GetItems());
        std::vector<std::string> topics(std::begin(kSampleTopics), std::end(kSampleTopics));
        topics.push_back("Under the Sea");
        size_t lost = 0;
        for (const std::string& topic : topics) {
            const bool kept = std::find(listed.begin(), listed.end(), topic) != listed.end();
            // The losses come before what the planner opened in place of a lost saved topic.
            const size_t named = said.substr(0, said.find("Kelbor shows")).find("\"" + topic + "\"");
            if (!kept) {
                ++lost;
                EXPECT_NE(named, std::string::npos) << topic << " is lost without a word: " << said;
                continue;
            }
            const size_t before = TDataFileTable(Whole.File("data.OAK"), topic.c_str()).Column("Activity").size();
            const size_t now = TDataFileTable(DataFile("data.OAK"), topic.c_str()).Column("Activity").size();
            if (now < before) {
                const std::string count = now == 0 ? "lost all of its " + std::to_string(before) + " activities"
                                                   : "lost " + std::to_string(before - now) + " of its " +
                                                         std::to_string(before) + " activities";
                EXPECT_NE(said.find("\"" + topic + "\" " + count), std::string::npos) << said;
            } else if (topic != "Under the Sea") {
                EXPECT_EQ(named, std::string::npos) << topic << " was kept whole: " << said;
            }
        }
        EXPECT_GT(lost, 0u) << "the cut loses whole topics";
        if (savedFileLoaded) {
            EXPECT_EQ(CurrentTopic, "Under the Sea");
            EXPECT_NE(said.find("\"Under the Sea\" could not be read, and was imported again"), std::string::npos)
                << said;
        } else {
            EXPECT_NE(CurrentTopic, "Under the Sea");
            EXPECT_NE(std::find(listed.begin(), listed.end(), std::string(CurrentTopic)), listed.end());
            EXPECT_NE(said.find("\"" + std::string(CurrentTopic) + "\" instead"), std::string::npos) << said;
        }
        EXPECT_EQ(Form->OAKTable1->GetTableName(), CurrentTopic);
        EXPECT_TRUE(Form->OAKTable1->GetActive());
        EXPECT_EQ(Form->OAKTable2->GetRecordCount(), 1);
        EXPECT_EQ(Form->DateTimePicker1->GetDate(), EncodeDate(2026, 11, 2));
        const std::string shown = CurrentTopic;
        CloseForm();
        // A lost saved topic, once told, gives way to the topic shown.
        const TPlanRow header{"ZZZ", Header.Area, shown, Header.Aspect};
        EXPECT_EQ(TopicListRows(), (std::vector<TPlanRow>{Plan, header}));

        Told.clear();
        AnswerEveryBox([&] { StartForm(); }, mrYes, Told);
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_EQ(RepairQuestions(Told), 0u) << testing::PrintToString(Told);
        EXPECT_TRUE(DataFileMessages(Told).empty()) << testing::PrintToString(Told);
        EXPECT_EQ(CurrentTopic, shown);
        CloseForm();
        EXPECT_EQ(TopicListRows(), (std::vector<TPlanRow>{Plan, header}));
        std::filesystem::remove(DataFile("data (damaged).OAK"));
        std::filesystem::remove(DataFile("data (damaged).OAK.journal"));
    }
}

// A planner that ends after the rebuild but before its message was read: the next start asks nothing and tells what
// the rebuild lost, with the topic shown in place of the lost saved topic; once told, that topic is the saved one,
// and a start after a run that ended without closing says nothing.
TEST_F(CutDataFileTest, WhatARebuildLostIsToldAtTheNextStartWhenThePlannerEndedBeforeItsMessage) {
    std::filesystem::remove(DataFile("Loaded/Under the Sea.OAK"));
    {
        TChildProcess child;
        EXPECT_EQ(child.Run("repair-then-end"), "<eof>");
    }
    AnswerEveryBox([&] { StartForm(); }, mrYes, Told);
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_EQ(RepairQuestions(Told), 0u) << testing::PrintToString(Told);
    const std::vector<std::string> messages = DataFileMessages(Told);
    ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(Told);
    const std::string& said = messages[0];
    EXPECT_NE(said.find("\"data.OAK\" was repaired"), std::string::npos) << said;
    const std::vector<std::string> listed = Items(Form->ELMLabeledListComboBox1->GetItems());
    std::vector<std::string> topics(std::begin(kSampleTopics), std::end(kSampleTopics));
    topics.push_back("Under the Sea");
    size_t lost = 0;
    for (const std::string& topic : topics) {
        if (std::find(listed.begin(), listed.end(), topic) != listed.end()) continue;
        ++lost;
        EXPECT_NE(said.find("\"" + topic + "\""), std::string::npos) << topic << " is lost without a word: " << said;
    }
    EXPECT_GT(lost, 0u) << "the cut loses whole topics";
    const std::string shown = CurrentTopic;
    EXPECT_NE(shown, "Under the Sea");
    EXPECT_NE(said.find("\"" + shown + "\" instead"), std::string::npos) << said;
    EXPECT_NE(said.find("\"" + DataFile("data (damaged).OAK") + "\""), std::string::npos) << said;
    EXPECT_TRUE(BytesOf(DataFile("data (damaged).OAK")) == Cut) << "the damaged file is kept as it was";
    FreeForm();

    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "after a run that closed" : "after a run that ended without closing");
        Told.clear();
        AnswerEveryBox([&] { StartForm(); }, mrYes, Told);
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(DataFileMessages(Told).empty()) << testing::PrintToString(Told);
        EXPECT_EQ(CurrentTopic, shown);
        EXPECT_EQ(Form->OAKTable2->GetRecordCount(), 1);
        if (close)
            CloseForm();
        else
            FreeForm();
    }
    EXPECT_EQ(TopicListRows(), (std::vector<TPlanRow>{Plan, {"ZZZ", "02/11/2026", shown, "27/11/2026"}}));
}

// A topic the rebuild empties of every activity is counted as lost, and its topic file in the "Loaded" folder brings
// it back whole at the same start; the message says so, and the next start finds the topic whole.
TEST_F(CutDataFileTest, ATopicFileBringsBackATopicTheRebuildEmptied) {
    // Which topics the rebuild of the cut file empties, learnt from a rebuild of a copy.
    std::vector<std::string> emptied;
    {
        TTempFolder trial;
        std::filesystem::copy_file(DataFile("data.OAK"), trial.File("data.OAK"));
        TOAKDatabase copy(nullptr);
        copy.SetDatabaseName("trial");
        copy.SetDatabaseFileName(trial.File("data.OAK"));
        copy.SetPassword("plumtreebox");
        AnsiString outcome;
        ASSERT_TRUE(copy.RebuildDatabaseFile(outcome)) << outcome;
        for (const TOAKRepairedTable& table : copy.GetRepairResult().Tables)
            if (!table.Lost() && table.RowsKept == 0 && table.RowsLost > 0) emptied.push_back(table.TableName);
    }
    ASSERT_FALSE(emptied.empty()) << "the cut empties a topic";
    for (const std::string& topic : emptied) {
        const std::string topicFile = DataFile(("Loaded/" + topic + ".OAK").c_str());
        TOAKDatabase created(nullptr);
        created.SetDatabaseName("created");
        created.SetDatabaseFileName(topicFile);
        created.CreateDatabase();
        TOAKDatabase whole(nullptr);
        whole.SetDatabaseName("whole");
        whole.SetDatabaseFileName(Whole.File("data.OAK"));
        whole.SetPassword("plumtreebox");
        TOAKTable table(nullptr);
        table.SetDatabaseName("whole");
        table.SetTableName(topic);
        ASSERT_TRUE(table.CopyTableToFile(topic, topicFile, ""));
    }

    AnswerEveryBox([&] { StartForm(); }, mrYes, Told);
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    std::vector<std::string> messages;
    for (const std::string& t : Told)
        if (t.find("was repaired") != std::string::npos) messages.push_back(t);
    ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(Told);
    for (const std::string& topic : emptied) {
        SCOPED_TRACE(topic);
        EXPECT_GE(Form->ELMLabeledListComboBox1->GetItems()->IndexOf(topic.c_str()), 0);
        EXPECT_EQ(messages[0].find("\"" + topic + "\" lost all"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("\"" + topic + "\""), std::string::npos) << messages[0];
    }
    EXPECT_NE(messages[0].find("imported again"), std::string::npos) << messages[0];
    CloseForm();
    for (const std::string& topic : emptied)
        EXPECT_EQ(TDataFileTable(DataFile("data.OAK"), topic.c_str()).Column("Activity"),
                  TDataFileTable(Whole.File("data.OAK"), topic.c_str()).Column("Activity"))
            << topic;
}

namespace {

// How many pixels of the control show the colour, in the image of its top-level window.
int PixelsOf(TControl* control, TColor color) {
    UpdateAllWindows();
    const HWND top = GetTopLevel(control->GetParent()->GetHandle());
    TBitmap image;
    if (!CaptureWindowImage(top, image)) return -1;
    TRect window;
    GetWindowRect(top, window);
    const TPoint at = control->ClientToScreen(TPoint{0, 0});
    const uint32_t wanted = ColorToRGB(color);
    const uint32_t rgb = ((wanted & 0xFF) << 16) | (wanted & 0xFF00) | ((wanted >> 16) & 0xFF);
    int count = 0;
    for (int y = at.Y - window.Top; y < at.Y - window.Top + control->GetHeight(); ++y)
        for (int x = at.X - window.Left; x < at.X - window.Left + control->GetWidth(); ++x)
            if (y >= 0 && x >= 0 && y < image.GetHeight() && x < image.GetWidth() &&
                (image.ScanLine(y)[x] & 0xFFFFFF) == rgb)
                ++count;
    return count;
}

// The size of what shows of the control through its parents' client areas.
std::pair<int32_t, int32_t> ShownSize(TControl* control) {
    const TPoint corner = control->GetParent()->ClientToScreen(TPoint{control->GetLeft(), control->GetTop()});
    TRect shown = Bounds(corner.X, corner.Y, control->GetWidth(), control->GetHeight());
    for (TWinControl* parent = control->GetParent(); parent; parent = parent->GetParent()) {
        const TPoint origin = parent->ClientToScreen(TPoint{0, 0});
        const TRect client = Bounds(origin.X, origin.Y, parent->GetClientWidth(), parent->GetClientHeight());
        shown = TRect{std::max(shown.Left, client.Left), std::max(shown.Top, client.Top),
                      std::min(shown.Right, client.Right), std::min(shown.Bottom, client.Bottom)};
    }
    return {std::max(0, shown.Width()), std::max(0, shown.Height())};
}

}  // namespace

// A Topic List file that cannot be written: the start says once, over the planner, why Send, Delete and Clear Data
// are off, and the greyed Send button shows a grey face; with the file writable again nothing is said and the button
// is green.
TEST_F(PlannerTest, ATopicListFileThatCannotBeWrittenSaysWhyItsButtonsAreOff) {
    AppendTopicListRows({{"Bug hunt", "KUW", "Garden", "Living things"}});
    namespace fs = std::filesystem;
    const fs::perms writable = fs::status(DataFile("data2.OAK")).permissions();
    fs::permissions(DataFile("data2.OAK"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<std::string> told;
    AnswerEveryBox([&] { StartForm(); }, mrOk, told);
    fs::permissions(DataFile("data2.OAK"), writable);
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
    EXPECT_NE(told[0].find("cannot write to the data file \"data2.OAK\""), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("\"Send to Short term Plans\", \"Delete\" and \"Clear Data\" are off"), std::string::npos)
        << told[0];
    ELMSBtn::TELMSpecialButton* send = Form->ELMButtonPanel1->GetButtons()->GetItem(7);
    EXPECT_FALSE(send->GetEnabled());
    EXPECT_EQ(PixelsOf(send->GetButton(), clLime), 0) << "the greyed Send button keeps its green face";
    // Another topic is refused for the same reason the start gave.
    ChooseTopic("Weather");
    EXPECT_EQ(CurrentTopic, "All About Me");
    ASSERT_EQ(Exceptions.size(), 1u) << testing::PrintToString(Exceptions);
    EXPECT_NE(Exceptions[0].find("cannot write to the data file \"data2.OAK\""), std::string::npos) << Exceptions[0];
    Exceptions.clear();
    CloseForm();

    told.clear();
    AnswerEveryBox([&] { StartForm(); }, mrNo, told);
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_TRUE(told.empty()) << testing::PrintToString(told);
    send = Form->ELMButtonPanel1->GetButtons()->GetItem(7);
    EXPECT_TRUE(send->GetEnabled());
    EXPECT_GT(PixelsOf(send->GetButton(), clLime), send->GetButton()->GetWidth() * send->GetButton()->GetHeight() / 4);
}

// Made as small as it goes, by the program or through the native system, the planner still shows the Activity list
// and every button and date of both tabs as they show at its first size.
TEST_F(PlannerTest, AtItsSmallestTheActivityListAndEveryButtonShowAsAtFirst) {
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    std::vector<TControl*> planner{Form->DBGrid1, Form->ELMLabeledListComboBox1};
    for (int i = 0; i < Form->ELMButtonPanel1->GetButtons()->GetCount(); ++i)
        planner.push_back(Form->ELMButtonPanel1->GetButtons()->GetItem(i)->GetButton());
    for (int i = 0; i < Form->ELMButtonPanel2->GetButtons()->GetCount(); ++i)
        planner.push_back(Form->ELMButtonPanel2->GetButtons()->GetItem(i)->GetButton());
    const std::vector<TControl*> topicList{Form->ELMDBNavigator1, Form->ELMSpeedButton2, Form->ELMPrinterComboBox1,
                                           Form->ELMSpeedButton1, Form->DateTimePicker1, Form->DateTimePicker2};
    // What shows of each, on its own tab.
    auto look = [&] {
        std::vector<std::pair<int32_t, int32_t>> sizes;
        Form->ELMPageControl1->SetActivePage(Form->ELMTabSheet1);
        Pump();
        for (TControl* c : planner) sizes.push_back(ShownSize(c));
        Form->ELMPageControl1->SetActivePage(Form->ELMTabSheet2);
        Pump();
        for (TControl* c : topicList) sizes.push_back(ShownSize(c));
        return sizes;
    };
    const auto atFirst = look();
    EXPECT_GT(atFirst[0].first, 100) << "the Activity list";

    Form->SetBounds(Form->GetLeft(), Form->GetTop(), 500, 300);
    Pump();
    EXPECT_GT(Form->GetWidth(), 500);
    EXPECT_GT(Form->GetHeight(), 300);
    EXPECT_EQ(look(), atFirst) << "made smaller by the program";
    const int32_t width = Form->GetWidth(), height = Form->GetHeight();
    NativeResized(Form->GetHandle(), 400, 250);
    Pump();
    EXPECT_EQ(Form->GetWidth(), width);
    EXPECT_EQ(Form->GetHeight(), height);
    TRect window;
    GetWindowRect(Form->GetHandle(), window);
    EXPECT_EQ(window.Width(), width);
    EXPECT_EQ(look(), atFirst) << "made smaller through the native system";
    CloseForm();
}

// The disk holding the data folder is full: each change of the Topic List that cannot be saved says so, naming the
// data folder and what was not saved, instead of the database engine's words; the Topic List keeps what it had.
TEST_F(PlannerTest, AFullDiskIsToldWithTheDataFolderAndWhatWasNotSaved) {
    AppendTopicListRows({{"Bug hunt", "KUW", "Garden", "Living things"}});
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    const std::vector<TPlanRow> before = TopicListRows();
    const std::string activity = Form->OAKTable1->FieldByName("Activity")->GetAsString();
    struct TCase {
        const char* Name;
        std::function<void()> Run;
        std::string NotSaved;
    };
    const TCase cases[] = {
        {"Send", [&] { Form->ELMButtonPanel1Buttons7Click(nullptr); },
         "The activity \"" + activity + "\" was not added to the Topic List."},
        {"Clear Data", [&] { WithSteps([&] { Form->ELMDBNavigator1CustomButtons0Click(nullptr); }, {Answer(mrOk)}); },
         "The Topic List was not cleared"},
        {"Delete", [&] { WithSteps([&] { Form->ELMDBNavigator1->GetKindButton(nbDelete)->Click(); }, {Answer(mrOk)}); },
         "The plan \"Bug hunt\" was not deleted from the Topic List."},
    };
    // The plans the Topic List shows, in its order.
    const auto shown = [&] {
        std::vector<std::string> activities;
        TDataSet* list = Form->OAKTable2;
        TKeptPlace place(*list);
        for (list->First(); !list->GetEof(); list->Next())
            activities.push_back(list->FieldByName("Activity")->GetAsString());
        return activities;
    };
    Form->ELMPageControl1->SetActivePage(Form->ELMTabSheet2);
    Pump();
    const std::vector<std::string> shownBefore = shown();
    ASSERT_FALSE(shownBefore.empty());
    {
        TFileFaultPlan full;
        full.FailAt(TFileOperation::Write, 1, 1000000, ERROR_DISK_FULL);
        full.FailAt(TFileOperation::Resize, 1, 1000000, ERROR_DISK_FULL);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            std::string told;
            try {
                c.Run();
            } catch (const std::exception& e) {
                told = e.what();
            }
            EXPECT_EQ(told.find("The disk that holds the data folder \"" + DataFolder + "\" is full."), 0u) << told;
            EXPECT_NE(told.find(c.NotSaved), std::string::npos) << told;
            EXPECT_EQ(told.find("Native error"), std::string::npos) << told;
            EXPECT_EQ(shown(), shownBefore) << "the Topic List on show";
        }
        Exceptions.clear();
        CloseForm();
        ASSERT_EQ(Exceptions.size(), 1u);
        EXPECT_NE(Exceptions[0].find("is full. The topic and the topic plan dates of this session were not saved"),
                  std::string::npos)
            << Exceptions[0];
    }
    EXPECT_EQ(TopicListRows(), before);
}
