// The main form: start-up on the sample data, the header record between runs, the "About" tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/tests/PlannerFixture.h"
#include "platform/data/Fields.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/DateUtils.h"
#include "ui/controls/ELMAboutDlg.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMCaptionPanel.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMPageControl.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMButtonBase.h"
#include "ui/foundation/ELMGlyph.h"

namespace {

const TDateTime kStartTime = 46023.375;  // the fake clock's start, 1 Jan 2026 09:00

const char* const kSampleTopics[] = {"All About Me", "Celebrations", "Growing", "Journeys", "Minibeasts", "Weather"};

std::vector<std::string> Items(TStrings* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->Get(i));
    return items;
}

}  // namespace

TEST_F(PlannerTest, StartsOnTheSampleDataWithTheHeaderRestoredAndGone) {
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

    // The header record of the sample Topic List, taken and deleted.
    EXPECT_EQ(CurrentTopic, "All About Me");
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "All About Me");
    EXPECT_EQ(Form->OAKTable1->GetTableName(), "All About Me");
    EXPECT_TRUE(Form->OAKTable1->GetActive());
    EXPECT_EQ(Form->DateTimePicker1->GetDateTime(), EncodeDate(2026, 9, 7));
    EXPECT_EQ(Form->DateTimePicker2->GetDateTime(), EncodeDate(2026, 10, 16));
    EXPECT_TRUE(Form->OAKTable2->GetActive());
    EXPECT_TRUE(Form->OAKTable2->IsEmpty());
    EXPECT_TRUE(TopicListRows().empty());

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
         {bugHunt}},
        {"no header", {bugHunt, leafPrints}, "", kStartTime, kStartTime, {bugHunt, leafPrints}},
        {"empty", {}, "", kStartTime, kStartTime, {}},
        {"header",
         {leafPrints, {"ZZZ", "01/05/2026", "Growing", "29/05/2026"}},
         "Growing",
         EncodeDate(2026, 5, 1),
         EncodeDate(2026, 5, 29),
         {leafPrints}},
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
        FreeForm();  // ends without closing, so no header is written
        EXPECT_EQ(TopicListRows(), c.kept);
    }
}

// A header naming a topic that "data.OAK" lacks ends start-up with the engine's error; the header is gone by then,
// so the next start opens on the first topic with every plan kept.
TEST_F(PlannerTest, AHeaderNamingAMissingTopicFailsOnceThenStartsOnDefaults) {
    const TPlanRow bugHunt{"Bug hunt", "KUW", "Garden", "Living things"};
    {
        TDataFileTable list(DataFile("data2.OAK"), "temp");
        list->Close();
        list->EmptyTable();
    }
    AppendTopicListRows({bugHunt, {"ZZZ", "01/05/2026", "Dinosaurs", "29/05/2026"}});
    EXPECT_EQ(StartForm(), nullptr);
    ASSERT_EQ(Exceptions.size(), 1u);
    EXPECT_NE(Exceptions[0].find("Dinosaurs"), std::string::npos) << Exceptions[0];
    EXPECT_EQ(TopicListRows(), std::vector<TPlanRow>{bugHunt});

    ASSERT_NE(StartForm(), nullptr) << Exceptions.back();
    EXPECT_EQ(CurrentTopic, Form->ELMLabeledListComboBox1->GetItems()->Get(0));
    EXPECT_EQ(Form->OAKTable2->FieldByName("Activity")->GetAsString(), "Bug hunt");
}

// A damaged data file ends the start with a message that names the file, whichever of the two it is and however it
// is damaged; the other file is left as it was.
TEST_F(PlannerTest, ADamagedDataFileIsNamedInTheMessageThatEndsTheStart) {
    struct Case {
        const char* file;
        const char* other;
        bool cut;  // cut short, else its signature overwritten
    } cases[] = {{"data.OAK", "data2.OAK", true}, {"data.OAK", "data2.OAK", false}, {"data2.OAK", "data.OAK", true}};
    auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.cut ? " cut short" : " overwritten"));
        const std::string file = DataFile(c.file);
        const std::string kept = file + ".kept";
        std::filesystem::copy_file(file, kept, std::filesystem::copy_options::overwrite_existing);
        if (c.cut) {
            std::filesystem::resize_file(file, 100);
        } else {
            std::fstream damaged(file, std::ios::in | std::ios::out | std::ios::binary);
            damaged.write("Not a database", 14);
        }
        const std::string other = bytesOf(DataFile(c.other));
        Exceptions.clear();
        EXPECT_EQ(StartForm(), nullptr);
        ASSERT_EQ(Exceptions.size(), 1u);
        EXPECT_NE(Exceptions[0].find(file), std::string::npos) << Exceptions[0];
        EXPECT_EQ(bytesOf(DataFile(c.other)), other);
        std::filesystem::rename(kept, file);
    }
    ASSERT_NE(StartForm(), nullptr) << Exceptions.back();
}
