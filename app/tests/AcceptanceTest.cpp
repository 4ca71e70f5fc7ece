// One practitioner's session with the planner on a fresh sample folder, driven through the window system's input
// as a user drives it: the topic, the areas, an activity's pages, the Topic List, printing and the topic plan, and
// a second run that finds everything again. Each screen is saved as a PNG into the test's folder (and into
// $KELBOR_KEEP_PNG when set, for looking at).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/PlannerFixture.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gui/Bars.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Windows.h"
#include "platform/os/FileFaults.h"
#include "platform/os/RunningCopy.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Streams.h"
#include "report/output/VpFiler.h"
#include "testing/gfx/ImageCompare.h"
#include "testing/print/PrintTestSupport.h"
#include "testing/xserver/XServer.h"
#include "report/output/VpFormSetup.h"
#include "app/sample/ReportProjects.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMCustomComboBox.h"
#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMPageControl.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMScrollBox.h"
#include "ui/controls/ELMSpeedButton.h"

namespace fs = std::filesystem;

namespace {

// An activity of the sample data as stored: its name, area and page-continuation texts "EL1" to "EL5".
struct TActivity {
    std::string Name, Area;
    std::vector<std::string> Pages;
};

// The sample topic's activities in the grid's order, read from "data.OAK" outside the planner.
std::vector<TActivity> ActivitiesOf(const std::string& dataFile, const char* topic) {
    TDataFileTable table(dataFile, topic);
    std::vector<TActivity> activities;
    for (table->First(); !table->GetEof(); table->Next()) {
        TActivity a{table->FieldByName("Activity")->GetAsString(), table->FieldByName("Area")->GetAsString(), {}};
        for (int n = 1; n <= 5; ++n)
            if (std::string text = table->FieldByName("EL" + std::to_string(n))->GetAsString(); !text.empty())
                a.Pages.push_back(text);
        activities.push_back(a);
    }
    return activities;
}

std::vector<std::string> Names(const std::vector<TActivity>& activities, const std::string& area = "") {
    std::vector<std::string> names;
    for (const TActivity& a : activities)
        if (area.empty() || a.Area == area) names.push_back(a.Name);
    return names;
}

// Text with every run of white space (line ends and page breaks of a PDF's text among them) made one space.
std::string Flat(const std::string& text) {
    std::string flat;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
        if (!space)
            flat += c;
        else if (!flat.empty() && flat.back() != ' ')
            flat += ' ';
    }
    return flat;
}

// The first words of each paragraph of a page-continuation text: what its printed page must show of it.
std::vector<std::string> PageMarks(const std::string& page) {
    std::vector<std::string> marks;
    size_t start = 0;
    while (start < page.size()) {
        size_t end = page.find('\n', start);
        if (end == std::string::npos) end = page.size();
        std::string line = Flat(page.substr(start, end - start));
        // Three words are enough to tell one paragraph from another and short enough to stay on one line.
        size_t cut = 0;
        for (int words = 0; words < 3 && cut != std::string::npos; ++words) cut = line.find(' ', cut + 1);
        if (cut != std::string::npos) line.resize(cut);
        if (line.size() > 3) marks.push_back(line);
        start = end + 1;
    }
    return marks;
}

// The area buttons by caption, with the sample data's code of the area each caption names.
const struct {
    const char* Caption;
    const char* Code;
} kAreaButtons[6] = {{"Communication", "CLL"},           {"Creative Development", "CD"},
                     {"Mathematical Development", "MD"}, {"Personal, Social and Emotional", "PSED"},
                     {"Physical Development", "PD"},     {"Knowledge and Understanding", "KUW"}};
const char* const kChangeTopic = "This will delete current Topic List";
const char* const kPrintAll = "This will print all the Short Term Plans, Do you wish to continue";

// Every record of every table of a database file, each as its field texts joined by '|', by table name.
std::map<std::string, std::vector<std::string>> Records(const std::string& file) {
    TOAKDatabase database(nullptr);
    database.SetDatabaseName("records");
    database.SetDatabaseFileName(file);
    database.SetPassword("plumtreebox");
    database.Open();
    TStringList tables;
    database.GetTableNames(tables);
    std::map<std::string, std::vector<std::string>> records;
    for (int t = 0; t < tables.GetCount(); ++t) {
        TOAKTable table(nullptr);
        table.SetDatabaseName("records");
        table.SetTableName(tables.Get(t));
        table.Open();
        std::vector<std::string>& rows = records[tables.Get(t)];
        for (table.First(); !table.GetEof(); table.Next()) {
            std::string row;
            for (int f = 0; f < table.GetFieldCount(); ++f) row += table.GetFields()[f]->GetAsString() + "|";
            rows.push_back(row);
        }
        // A copied table keeps its records in its index's order, not in the order they were stored.
        std::sort(rows.begin(), rows.end());
    }
    return records;
}

class AcceptanceTest : public PlannerTest {
protected:
    // Saves a Topic List of one plan under the saved topic "Under the Sea", then cuts the data file `file` to
    // `length` bytes, half its length by default (data.OAK cut to half loses the saved topic's pages): the Topic
    // List's records as saved.
    std::map<std::string, std::vector<std::string>> SaveOnePlanOfUnderTheSeaAndCut(const char* file,
                                                                                   uintmax_t length = 0) {
        const std::map<std::string, std::vector<std::string>> saved = SaveOnePlanOfUnderTheSea();
        fs::resize_file(DataFile(file), length ? length : fs::file_size(DataFile(file)) / 2);
        return saved;
    }
    // Saves a Topic List of one plan under the saved topic "Under the Sea": the Topic List's records as saved.
    std::map<std::string, std::vector<std::string>> SaveOnePlanOfUnderTheSea() {
        {
            TDataFileTable list(DataFile("data2.OAK"), "temp");
            list->Close();
            list->EmptyTable();
            list->Open();
            list.Append({{"Activity", "Shell sorting"},
                         {"Area", "MD"},
                         {"Area of Provision", "Sand tray"},
                         {"Aspect", "Sorting"}});
            list.Append({{"Activity", "ZZZ"},
                         {"Area", "02/11/2026"},
                         {"Area of Provision", "Under the Sea"},
                         {"Aspect", "27/11/2026"}});
            list->Close();
        }
        return Records(DataFile("data2.OAK"));
    }

    // With KELBOR_ACCEPTANCE_DISPLAY set, the session shows its windows on the display through the SDL2 backend
    // (the continuous integration runs it so, with and without a window manager); otherwise headless.
    void SetUp() override {
        const char* onDisplay = std::getenv("KELBOR_ACCEPTANCE_DISPLAY");
        std::unique_ptr<TGuiBackend> display = onDisplay && *onDisplay ? CreateDisplayBackend() : nullptr;
        if (onDisplay && *onDisplay && !display && DisplayRequired()) FAIL() << "the display cannot be opened";
        if (display) {
            SetUpOn(std::move(display));
            Server = std::make_unique<TXServer>();
        } else {
            PlannerTest::SetUp();
        }
        Pdf.emplace();
    }
    void TearDown() override {
        PlannerTest::TearDown();
        Pdf.reset();
        Server.reset();
    }

    // On a display: the server shows the top-level window `wnd` (the main window, a pop-up or a dialog) where the
    // window system placed it beside the main window, which is where the window system believes; the whole screen
    // is saved as screen-<name>.png.
    void OnScreen(HWND wnd, const std::string& name) {
        if (!Server) return;
        // A message of the start comes before the main window: it answers for its own place.
        const HWND main =
            Form && Form->HandleAllocated() && IsWindowVisible(Form->GetHandle()) ? Form->GetHandle() : wnd;
        // Modal steps run from the application's idle turns: waiting here must not run them again.
        EXPECT_TRUE(WaitNative([&] { return Server->NativeWindow(main) != 0; }));
        EXPECT_TRUE(ShownWhereBelieved(*Server, main)) << name;
        TBitmap screen;
        EXPECT_TRUE(ShownInPlace(*Server, main, wnd, &screen)) << name;
        Save("screen-" + name, screen);
    }

    // ---- input, as the user gives it ----
    void Click(TControl* control) {
        InjectClick(Center(control));
        Pump();
        // Never taken for a double click.
        FClock.Advance(1000);
    }
    void Click(TControl* control, TPoint client) {
        InjectClick(control->ClientToScreen(client));
        Pump();
        FClock.Advance(1000);
    }
    // Keys (digits, capital letters or virtual-key codes) as the user types them: on a display through the server
    // into wherever its keyboard focus is, so keys the server loses are missed, until `arrived` holds.
    void Type(const std::string& keys, const std::function<bool()>& arrived) {
        for (char c : keys) {
            if (Server)
                EXPECT_TRUE(Server->TypeKey(uint16_t(c)));
            else
                InjectKeyPress(uint16_t(c), c >= '0' ? uint8_t(c) : 0);
        }
        if (Server)
            EXPECT_TRUE(PumpUntil(arrived)) << "the keys never arrived";
        else
            Pump();
    }
    // Clicks the middle of `control` of the top-level form `form` as the user does: on a display through the
    // server, where the window the server shows there gets it.
    void UserClick(TCustomForm* form, TControl* control) {
        if (Server)
            EXPECT_TRUE(Server->Click(form->GetHandle(), Center(control)));
        else
            InjectClick(Center(control));
    }
    void ClickTab(TTabSheet* sheet) {
        const TRect tab = Form->ELMPageControl1->TabRect(sheet);
        Click(Form->ELMPageControl1, TPoint{(tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2});
    }
    TELMSpeedButton* AreaButton(int i) { return Form->ELMButtonPanel1->GetButtons()->GetItem(i)->GetButton(); }
    TELMSpeedButton* PageButton(int i) { return Form->ELMButtonPanel2->GetButtons()->GetItem(i)->GetButton(); }
    TELMSpeedButton* ClearData() { return Form->ELMDBNavigator1->GetCustomButtons()->GetItem(0)->GetButton(); }
    // Clicks the button of the "Areas" panel with that caption.
    void ClickArea(const std::string& caption) {
        for (int i = 0; i < Form->ELMButtonPanel1->GetButtons()->GetCount(); ++i)
            if (AreaButton(i)->GetCaption() == caption) return Click(AreaButton(i));
        ADD_FAILURE() << "no area button " << caption;
    }
    void Back() { Click(PageButton(0)); }
    void Home() { Click(PageButton(1)); }
    void Next() { Click(PageButton(2)); }
    void Send() { ClickArea("Send to Short term Plans"); }

    // The texts the grid shows in the column of `field`, top row first.
    static std::vector<std::string> GridRows(TDBGrid* grid, const char* field) {
        int column = -1;
        for (int i = 0; i < grid->GetFieldCount(); ++i)
            if (grid->GetFields(i) && grid->GetFields(i)->GetFieldName() == field) column = i;
        EXPECT_GE(column, 0) << field;
        std::vector<std::string> rows;
        for (int row = 0; column >= 0 && row < grid->GetVisibleRowCount(); ++row) {
            const std::string text = grid->CellText(column, row);
            if (text.empty()) break;
            rows.push_back(text);
        }
        return rows;
    }
    // Where the rows the grid shows must end: the bottom of its client area, or the top of the horizontal scroll bar
    // the grid draws at the bottom of its client area while its columns (with the indicator column) are wider than
    // the room the vertical scroll bar leaves.
    static int32_t RowsBottom(TDBGrid* grid) {
        const TDBGridOptions options = grid->GetOptions();
        int32_t columns = options.Contains(dgIndicator) ? 11 : 0;
        for (int i = 0; i < grid->GetColumns()->GetCount(); ++i)
            if (TColumn* column = grid->GetColumns()->GetItem(i); column->GetVisible())
                columns += column->GetWidth() + (options.Contains(dgColLines) ? 1 : 0);
        const bool horizontalBar = columns > grid->GetClientWidth() - kScrollBarSize;
        return grid->GetClientHeight() - (horizontalBar ? kScrollBarSize : 0);
    }
    // Clicks the activity of that name in the topic grid, scrolling the grid with the mouse wheel until it shows.
    void ClickActivity(const std::string& name) {
        TDBGrid* grid = Form->DBGrid1;
        for (int turn = 0; turn < 20; ++turn) {
            grid->Repaint();
            UpdateAllWindows();
            const std::vector<std::string> rows = GridRows(grid, "Activity");
            if (auto at = std::find(rows.begin(), rows.end(), name); at != rows.end()) {
                const TRect cell = grid->CellRect(0, int(at - rows.begin()));
                ASSERT_LE(cell.Bottom, RowsBottom(grid)) << name << " is not wholly in view";
                Click(grid, TPoint{cell.Left + 10, (cell.Top + cell.Bottom) / 2});
                ASSERT_EQ(Form->OAKTable1->FieldByName("Activity")->GetAsString(), name);
                return;
            }
            InjectMouseWheel(Center(grid), -120);
            Pump();
        }
        FAIL() << name << " never showed in the grid";
    }
    // Every activity the topic grid lists, top to bottom, read through its dataset as the grid scrolls over it.
    std::vector<std::string> Listed() {
        TDataSet* table = Form->DBGrid1->GetDataSource()->GetDataSet();
        const TBookmark place = table->GetBookmark();
        std::vector<std::string> names;
        for (table->First(); !table->GetEof(); table->Next())
            names.push_back(table->FieldByName("Activity")->GetAsString());
        if (place) {
            table->GotoBookmark(place);
            table->FreeBookmark(place);
        }
        return names;
    }
    // What the grid shows (as many rows as fit) and lists agree with the activities expected, in order.
    void ExpectGrid(const std::vector<std::string>& expected, const char* title) {
        Form->DBGrid1->Repaint();
        UpdateAllWindows();
        EXPECT_EQ(Listed(), expected);
        const std::vector<std::string> shown = GridRows(Form->DBGrid1, "Activity");
        const size_t fits = std::min<size_t>(expected.size(), size_t(Form->DBGrid1->GetVisibleRowCount()));
        EXPECT_EQ(shown, std::vector<std::string>(expected.begin(), expected.begin() + fits));
        EXPECT_EQ(Form->DBGrid1->GetColumns()->GetItem(0)->GetTitle()->GetCaption(), title);
    }
    std::vector<std::string> TopicListShown() {
        Form->DBGrid2->Repaint();
        UpdateAllWindows();
        return GridRows(Form->DBGrid2, "Activity");
    }
    std::vector<bool> TopicListButtons() {
        return {Form->ELMSpeedButton2->GetEnabled(), ClearData()->GetEnabled(), Form->ELMSpeedButton1->GetEnabled()};
    }
    bool PageButtonsEnabled() {
        return PageButton(0)->GetEnabled() && PageButton(1)->GetEnabled() && PageButton(2)->GetEnabled();
    }

    // ---- screens ----
    // Saves what the top-level window shows as <name>.png and answers the image.
    TBitmap& Shot(const std::string& name, HWND window, TWinControl* repaint = nullptr) {
        if (repaint) repaint->Repaint();
        UpdateAllWindows();
        TBitmap& shot = Shots[name];
        EXPECT_TRUE(CaptureWindowImage(window, shot)) << name;
        Save(name, shot);
        return shot;
    }
    void ShotForm(const std::string& name) { Shot(name, Form->GetHandle(), Form); }
    // The active modal window: its caption, or its message for a message box.
    static std::string ModalText(TCustomForm& box) {
        for (const char* name : {"MessageLabel", "Message"})
            if (auto* label = dynamic_cast<TControl*>(box.FindComponent(name))) return label->GetText();
        return "<" + box.GetCaption() + ">";
    }
    static TCustomForm* ActiveModal() {
        TCustomForm* f = Screen->GetActiveForm();
        return f && f->GetFormState().Contains(fsModal) ? f : nullptr;
    }
    // A step of the modal-dialog driver: notes the modal window's text, saves its PNG and clicks its button.
    std::function<void()> Press(const char* button, std::string shot) {
        return [this, button, shot] {
            TCustomForm* box = ActiveModal();
            if (!box) return;
            Questions.push_back(ModalText(*box));
            Shot(shot, box->GetHandle(), box);
            OnScreen(box->GetHandle(), shot);
            auto* control = dynamic_cast<TControl*>(box->FindComponent(button));
            ASSERT_NE(control, nullptr) << button << " on " << Questions.back();
            InjectClick(Center(control));
        };
    }
    void Save(const std::string& name, const TBitmap& shot) {
        shot.SaveToPNGFile(ShotFolder.File(name + ".png"));
        if (const char* keep = std::getenv("KELBOR_KEEP_PNG"))
            shot.SaveToPNGFile(std::string(keep) + "/" + name + ".png");
    }

    // "Topic Plan / Preview and Print" as the user works the preview: it opens in front of the planner, drawn; on a
    // display, it is the planner's modal dialog for the window manager, and for 5 s nothing of the planner changes
    // its stacking or the keyboard focus and the planner stays idle; its zoom button zooms, its print button brings
    // the Output Options, whose OK prints, and its own exit button closes it. Each modal window's text goes into
    // Questions.
    // Print / Short Term Plans, its question answered OK; `shot` names the question's screen.
    void PrintAllShortTermPlans(const char* shot) {
        Questions.clear();
        WithSteps([&] { Click(Form->ELMSpeedButton2); }, {Press("OK", shot)});
        EXPECT_EQ(Questions, std::vector<std::string>{kPrintAll});
    }

    void PreviewAndPrintTopicPlan() {
        Questions.clear();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        int stage = 0;
        std::string zoom;
        auto button = [](TCustomForm* preview, const char* action) -> TControl* {
            TComponent* wanted = preview->FindComponent(action);
            for (int i = 0; i < preview->GetComponentCount(); ++i)
                if (auto* b = dynamic_cast<TToolButton*>(preview->GetComponent(i)); b && b->GetAction() == wanted)
                    return b;
            ADD_FAILURE() << "no tool button for " << action;
            return nullptr;
        };
        // Each idle turn of a modal window plays the stage it is ready for; clicks through the server arrive later.
        Application->SetOnIdle([&](TObject*, bool&) {
            TCustomForm* modal = ActiveModal();
            if (!modal) return;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the preview stalled at stage " << stage << " with " << ModalText(*modal) << " open";
                modal->SetModalResult(mrAbort);
                return;
            }
            auto* zoomEdit = dynamic_cast<TEdit*>(modal->FindComponent("ZoomEdit"));
            if (stage == 0 && zoomEdit) {
                Questions.push_back(ModalText(*modal));
                Shot("topic-plan-preview", modal->GetHandle(), modal);
                OnScreen(modal->GetHandle(), "topic-plan-preview");
                if (Server) {
                    EXPECT_TRUE(Server->ModalDialogOf(modal->GetHandle(), Form->GetHandle()));
                    WatchStill(modal->GetHandle());
                }
                if (WhilePreviewShows) WhilePreviewShows();
                zoom = zoomEdit->GetText();
                if (TControl* zoomIn = button(modal, "actnZoom_In")) UserClick(modal, zoomIn);
                stage = 1;
            } else if (stage == 1 && zoomEdit && zoomEdit->GetText() != zoom) {
                if (TControl* print = button(modal, "actnFile_Print")) UserClick(modal, print);
                stage = 2;
            } else if (stage == 2 && !zoomEdit) {
                Questions.push_back(ModalText(*modal));
                Shot("output-options", modal->GetHandle(), modal);
                OnScreen(modal->GetHandle(), "output-options");
                if (auto* ok = dynamic_cast<TControl*>(modal->FindComponent("OKBut"))) UserClick(modal, ok);
                stage = 3;
            } else if (stage == 3 && zoomEdit && !fs::is_empty(Pdf->Folder())) {
                Questions.push_back(ModalText(*modal));
                OnScreen(modal->GetHandle(), "topic-plan-preview-printed");
                if (TControl* exit = button(modal, "actnFile_Exit")) UserClick(modal, exit);
                stage = 4;
            }
        });
        Click(Form->ELMSpeedButton1);
        Application->SetOnIdle(nullptr);
        EXPECT_EQ(stage, 4);
        EXPECT_EQ(ActiveModal(), nullptr);
        OnScreen(Form->GetHandle(), "topic-plan-preview-closed");
    }

    // For 5 s with the modal window `modal` open and no input, no window of the planner is raised, lowered, shown,
    // hidden or focused on the server, and the planner's native events and messages take little processor time.
    void WatchStill(HWND modal) {
        // The window manager's answers to the window's first showing come in first.
        WaitNative([] { return false; }, 1000);
        const TXServer::TLook before = Server->Look();
        EXPECT_TRUE(Server->HasKeyboard(modal));
        const std::clock_t cpu = std::clock();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int changes = 0;
        TXServer::TLook last = before;
        while (std::chrono::steady_clock::now() < end) {
            Backend().PumpEvents(50);
            Application->ProcessMessages();
            const TXServer::TLook now = Server->Look();
            changes += now != last;
            last = now;
        }
        const double seconds = double(std::clock() - cpu) / CLOCKS_PER_SEC;
        EXPECT_EQ(changes, 0) << "the planner's windows changed their stacking or focus by themselves";
        EXPECT_EQ(GetActiveWindow(), modal);
        EXPECT_LT(seconds, 0.5) << "the planner was busy for " << seconds << " s of 5 s";
        TBitmap screen;
        EXPECT_TRUE(ShownInPlace(*Server, Form->GetHandle(), modal, &screen)) << "the preview no longer shows";
    }

    // Starts the planner on a data folder it completes: one message, shown over the planner's window and answered
    // OK (saved as `shot`), flattened into one line. Null Form when the start failed.
    std::string StartToldOnceOverThePlanner(const std::string& shot) {
        Questions.clear();
        bool plannerShown = false;
        std::function<void()> ok = Press("OK", shot);
        WithSteps([&] { StartForm(); }, {[&] {
                      plannerShown |= PlannerWindowShown();
                      ok();
                  }});
        EXPECT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
        EXPECT_TRUE(plannerShown) << "the message is shown over the planner's window";
        EXPECT_EQ(Questions.size(), 1u) << testing::PrintToString(Questions);
        return Questions.empty() ? std::string() : Flat(Questions[0]);
    }
    // Closes the planner and starts it again: the start says nothing.
    void ExpectNextStartSaysNothing() {
        CloseForm();
        Questions.clear();
        WithSteps([&] { StartForm(); }, {Answer(mrOk)});
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(Questions.empty()) << testing::PrintToString(Questions);
        CloseForm();
    }

    // Run once while the topic plan's preview shows, before the user works it (PreviewAndPrintTopicPlan).
    std::function<void()> WhilePreviewShows;
    std::optional<TPdfPrinter> Pdf;
    std::unique_ptr<TXServer> Server;  // set when the session runs on a display
    TTempFolder ShotFolder;
    std::map<std::string, TBitmap> Shots;
};

TEST_F(AcceptanceTest, OnePractitionersSessionFromFirstStartToTheNextRun) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    const std::vector<TActivity> allAboutMe = ActivitiesOf(DataFile("data.OAK"), "All About Me");
    const std::vector<TActivity> minibeasts = ActivitiesOf(DataFile("data.OAK"), "Minibeasts");
    const TDateTime shippedStart = EncodeDate(2026, 9, 7), shippedEnd = EncodeDate(2026, 10, 16);

    // 1. The first start takes the shipped header record: its topic in the chooser, its dates in the pickers.
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_EQ(Form->GetCaption(), "Kelbor 2");
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "All About Me");
    ExpectGrid(Names(allAboutMe), "All Areas");
    EXPECT_TRUE(Form->ELMButtonPanel1->GetButtons()->GetItem(6)->GetPressed());
    EXPECT_EQ(Form->DateTimePicker1->GetDateTime(), shippedStart);
    EXPECT_EQ(Form->DateTimePicker2->GetDateTime(), shippedEnd);
    ShotForm("topic-planner");
    OnScreen(Form->GetHandle(), "topic-planner");
    // Every activity of the topic can be scrolled wholly into view and clicked, from the first layout on.
    for (const std::string& name : Names(allAboutMe)) ClickActivity(name);
    // The header is not a plan: the Topic List is empty, so its buttons are off and the pickers show today.
    ClickTab(Form->ELMTabSheet2);
    EXPECT_EQ(Form->ELMPageControl1->GetActivePage(), Form->ELMTabSheet2);
    EXPECT_EQ(TopicListShown(), std::vector<std::string>{});
    EXPECT_EQ(TopicListButtons(), std::vector<bool>(3, false));
    EXPECT_EQ(Form->DateTimePicker1->GetDate(), std::floor(Now()));
    EXPECT_EQ(Form->DateTimePicker2->GetDate(), std::floor(Now()));
    ShotForm("topic-list-empty");
    ClickTab(Form->ELMTabSheet1);

    // 2. Another topic from the chooser: drop it down, click the topic, OK the warning.
    TELMLabeledListComboBox* chooser = Form->ELMLabeledListComboBox1;
    {
        const TRect b = chooser->GetCustomButton(0)->GetBoundsRect();
        Click(chooser, TPoint{(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2});
    }
    TWinControl* list = chooser->GetDropDownControl();
    ASSERT_TRUE(list && IsWindowVisible(list->GetHandle()));
    {
        // The drop-down list is a window of its own: laid over the form's image where it shows.
        TBitmap& screen = Shot("chooser-dropped-down", Form->GetHandle(), Form);
        TBitmap listImage;
        ASSERT_TRUE(CaptureWindowImage(list->GetHandle(), listImage));
        TRect formRect, listRect;
        GetWindowRect(Form->GetHandle(), formRect);
        GetWindowRect(list->GetHandle(), listRect);
        screen.GetCanvas()->Draw(listRect.Left - formRect.Left, listRect.Top - formRect.Top, &listImage);
        Save("chooser-dropped-down", screen);
        OnScreen(list->GetHandle(), "chooser-dropped-down");
    }
    auto* listBox = dynamic_cast<TCustomListBox*>(list);
    ASSERT_NE(listBox, nullptr);
    const int minibeastsItem = chooser->GetItems()->IndexOf("Minibeasts");
    ASSERT_GE(minibeastsItem, 0);
    const TRect item = listBox->ItemRect(minibeastsItem);
    WithSteps(
        [&] {
            Click(listBox, TPoint{item.Left + 20, (item.Top + item.Bottom) / 2});
        },
        {Press("OK", "question-change-topic")});
    EXPECT_EQ(Questions, std::vector<std::string>{kChangeTopic});
    EXPECT_EQ(chooser->GetText(), "Minibeasts");
    EXPECT_EQ(CurrentTopic, "Minibeasts");
    ExpectGrid(Names(minibeasts), "All Areas");
    {
        // The keyboard answers once the topic list has closed: Down in the grid goes on to the next activity.
        const std::vector<std::string> names = Names(minibeasts);
        ClickActivity(names[0]);
        TField* current = Form->OAKTable1->FieldByName("Activity");
        Type(std::string(1, char(VK_DOWN)), [&] { return current->GetAsString() == names[1]; });
        EXPECT_EQ(current->GetAsString(), names[1]);
    }

    // 3. Each area button narrows the grid to exactly that area's activities; "Show All" brings them all back.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(kAreaButtons[i].Caption);
        ClickArea(kAreaButtons[i].Caption);
        const std::vector<std::string> area = Names(minibeasts, kAreaButtons[i].Code);
        ASSERT_FALSE(area.empty());
        ExpectGrid(area, kAreaButtons[i].Code);
        for (int j = 0; j < 7; ++j)
            EXPECT_EQ(Form->ELMButtonPanel1->GetButtons()->GetItem(j)->GetPressed(), j == i) << j;
        if (i == 2) ShotForm("area-mathematical-development");
    }
    ClickArea("Show All");
    ExpectGrid(Names(minibeasts), "All Areas");

    // 4. A three-page activity: Next, Next, Next (the last page stays), Back, Home.
    const std::string threePages = "Minibeast word hunt";
    ASSERT_EQ(
        std::find_if(minibeasts.begin(), minibeasts.end(), [&](const TActivity& a) { return a.Name == threePages; })
            ->Pages.size(),
        2u);
    ClickActivity(threePages);
    EXPECT_TRUE(PageButtonsEnabled());
    EXPECT_EQ(PreviewPages(), (std::vector<int>{1, 2, 3}));
    ShotForm("preview-page-1");
    Next();
    EXPECT_EQ(PreviewPages(), (std::vector<int>{2, 3}));
    ShotForm("preview-page-2");
    Next();
    EXPECT_EQ(PreviewPages(), std::vector<int>{3});
    ShotForm("preview-page-3");
    Next();
    EXPECT_EQ(PreviewPages(), std::vector<int>{3});
    Back();
    EXPECT_EQ(PreviewPages(), (std::vector<int>{2, 3}));
    Home();
    EXPECT_EQ(PreviewPages(), (std::vector<int>{1, 2, 3}));
    {
        // The preview area changes from page to page.
        TRect box, form;
        GetWindowRect(Form->ELMScrollBox1->GetHandle(), box);
        GetWindowRect(Form->GetHandle(), form);
        const TRect area{box.Left - form.Left, box.Top - form.Top, box.Right - form.Left, box.Bottom - form.Top};
        TBitmap page1, page2;
        Crop(Shots["preview-page-1"], area, page1);
        Crop(Shots["preview-page-2"], area, page2);
        EXPECT_FALSE(ImagesAlike(page1, page2));
    }

    // 5. Three activities to the Topic List, one of them twice and one with an apostrophe: it holds three.
    const struct {
        const char* Area;
        const char* Name;
        int Times;
    } sends[] = {{"Communication", "The snail's story", 1},
                 {"Mathematical Development", "Ladybird spots", 2},
                 {"Knowledge and Understanding", "Worm watch", 1}};
    auto sendAll = [&](bool twice) {
        ClickTab(Form->ELMTabSheet1);
        for (const auto& s : sends) {
            ClickArea(s.Area);
            ClickActivity(s.Name);
            for (int t = 0; t < (twice ? s.Times : 1); ++t) Send();
        }
    };
    sendAll(true);
    std::vector<std::string> sent;
    for (const auto& s : sends) sent.push_back(s.Name);
    std::sort(sent.begin(), sent.end());
    ClickTab(Form->ELMTabSheet2);
    {
        std::vector<std::string> shown = TopicListShown();
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, sent);
    }
    EXPECT_EQ(TopicListButtons(), std::vector<bool>(3, true));
    ShotForm("topic-list");

    // 6. "Clear Data": Cancel keeps the plans, OK empties the list; then the three go in again.
    Questions.clear();
    WithSteps([&] { Click(ClearData()); }, {Press("Cancel", "question-clear-data")});
    EXPECT_EQ(TopicListShown().size(), 3u);
    WithSteps([&] { Click(ClearData()); }, {Press("OK", "question-clear-data-ok")});
    EXPECT_EQ(Questions, (std::vector<std::string>{kChangeTopic, kChangeTopic}));
    EXPECT_EQ(TopicListShown(), std::vector<std::string>{});
    EXPECT_EQ(TopicListButtons(), std::vector<bool>(3, false));
    sendAll(false);
    ClickTab(Form->ELMTabSheet2);
    std::vector<std::string> plans = TopicListShown();
    {
        std::vector<std::string> sorted = plans;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, sent);
    }

    // 7. Print all on the "PDF" printer, chosen from the printer list: one PDF per plan with its own activity,
    // its further pages and the topic, and nothing of another plan.
    TELMPrinterComboBox* printers = Form->ELMPrinterComboBox1;
    Click(printers, TPoint{printers->GetWidth() - 8, printers->GetHeight() / 2});
    ASSERT_TRUE(printers->GetDroppedDown());
    OnScreen(printers->GetListBox()->GetHandle(), "printer-list");
    const int pdfItem = printers->GetItems()->IndexOf("PDF");
    ASSERT_GE(pdfItem, 0);
    {
        TCustomListBox* printerList = printers->GetListBox();
        const TRect row = printerList->ItemRect(pdfItem);
        Click(printerList, TPoint{row.Left + 20, (row.Top + row.Bottom) / 2});
    }
    EXPECT_EQ(printers->GetText(), "PDF");
    PrintAllShortTermPlans("question-print-all");
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    // Without pdftotext the printed texts go unread; the rest of the walk, the restart included, still runs.
    const bool pdfReadable = TPdfPrinter::Readable();
    if (pdfReadable) {
        const std::vector<std::string> printed = Pdf->Texts();
        ASSERT_EQ(printed.size(), 3u);
        std::map<std::string, std::vector<std::string>> marks;
        for (const TActivity& a : minibeasts)
            for (const std::string& page : a.Pages)
                for (const std::string& mark : PageMarks(page)) marks[a.Name].push_back(mark);
        std::vector<std::string> printedPlans;
        for (const std::string& pdf : printed) {
            const std::string text = Flat(pdf);
            std::vector<std::string> own;
            for (const std::string& plan : sent)
                if (text.find(plan) != std::string::npos) own.push_back(plan);
            ASSERT_EQ(own.size(), 1u) << text;
            printedPlans.push_back(own[0]);
            EXPECT_NE(text.find("Minibeasts"), std::string::npos) << text;
            for (const std::string& mark : marks[own[0]]) EXPECT_NE(text.find(mark), std::string::npos) << mark;
            for (const std::string& other : sent) {
                if (other == own[0]) continue;
                for (const std::string& mark : marks[other]) {
                    const auto& mine = marks[own[0]];
                    if (std::find(mine.begin(), mine.end(), mark) != mine.end()) continue;
                    EXPECT_EQ(text.find(mark), std::string::npos) << mark << " of " << other << " in " << own[0];
                }
            }
        }
        std::sort(printedPlans.begin(), printedPlans.end());
        EXPECT_EQ(printedPlans, sent);
    }

    // 8. A start and an end date typed into the pickers; the topic plan previewed and printed from the preview.
    for (fs::path pdf : fs::directory_iterator(Pdf->Folder())) fs::remove(pdf);
    const TDateTime start = EncodeDate(2026, 3, 2), end = EncodeDate(2026, 3, 27);
    // The keys reach the pickers once the printer list has closed, and once a calendar has.
    Click(Form->DateTimePicker1, TPoint{6, Form->DateTimePicker1->GetHeight() / 2});
    Type("02032026", [&] { return Form->DateTimePicker1->GetDate() == start; });
    TDateTimePicker* picker = Form->DateTimePicker2;
    Click(picker, TPoint{picker->GetWidth() - 8, picker->GetHeight() / 2});
    ASSERT_TRUE(picker->GetDroppedDown());
    OnScreen(picker->GetCalendar()->GetHandle(), "date-calendar");
    Type(std::string(1, char(VK_ESCAPE)), [&] { return !picker->GetDroppedDown(); });
    EXPECT_FALSE(picker->GetDroppedDown());
    Click(picker, TPoint{6, picker->GetHeight() / 2});
    Type("27032026", [&] { return picker->GetDate() == end; });
    EXPECT_EQ(Form->DateTimePicker1->GetDate(), start);
    EXPECT_EQ(Form->DateTimePicker2->GetDate(), end);
    PreviewAndPrintTopicPlan();
    EXPECT_EQ(Questions, (std::vector<std::string>{"<Report Preview>", "<Output Options>", "<Report Preview>"}));
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    if (pdfReadable) {
        const std::vector<std::string> plan = Pdf->Texts();
        ASSERT_EQ(plan.size(), 1u);
        const std::string text = Flat(plan[0]);
        EXPECT_NE(text.find("Minibeasts"), std::string::npos) << text;
        EXPECT_NE(text.find("02 March 2026 to 27 March 2026"), std::string::npos) << text;
        // Each area's heading in memo order, and each sent activity after its own area's heading and before the
        // next one.
        std::vector<size_t> headings;
        for (const TAreaHeading& area : kTopicPlanAreas) {
            const size_t at = text.find(area.Heading, headings.empty() ? 0 : headings.back() + 1);
            ASSERT_NE(at, std::string::npos) << area.Heading << "\n" << text;
            headings.push_back(at);
        }
        headings.push_back(text.size());
        for (const auto& s : sends) {
            const size_t at = text.find(s.Name);
            const std::string area = std::find_if(minibeasts.begin(), minibeasts.end(), [&](const TActivity& a) {
                                         return a.Name == s.Name;
                                     })->Area;
            const size_t n = size_t(std::find_if(std::begin(kTopicPlanAreas), std::end(kTopicPlanAreas),
                                                 [&](const TAreaHeading& h) { return h.Code == area; }) -
                                    kTopicPlanAreas);
            EXPECT_GT(at, headings[n]) << s.Name;
            EXPECT_LT(at, headings[n + 1]) << s.Name;
        }
    }

    // The "About" tab shows the about box and comes back to the planner.
    Questions.clear();
    WithSteps([&] { ClickTab(Form->ELMTabSheet3); }, {Press("OKButton", "about-box")});
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Form->ELMPageControl1->GetActivePage(), Form->ELMTabSheet1);

    // 9. Closing writes the header record; the next start restores topic, dates and plans, and shows no header.
    CloseForm();
    {
        const std::vector<TPlanRow> stored = TopicListRows();
        ASSERT_EQ(stored.size(), 4u);
        EXPECT_EQ(stored.back(), (TPlanRow{"ZZZ", "02/03/2026", "Minibeasts", "27/03/2026"}));
    }
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "Minibeasts");
    ExpectGrid(Names(minibeasts), "All Areas");
    ClickTab(Form->ELMTabSheet2);
    EXPECT_EQ(TopicListShown(), plans);
    EXPECT_EQ(TopicListButtons(), std::vector<bool>(3, true));
    EXPECT_EQ(Form->DateTimePicker1->GetDateTime(), start);
    EXPECT_EQ(Form->DateTimePicker2->GetDateTime(), end);
    ShotForm("topic-list-next-run");
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];

    // Every screen was saved and reads back at its size.
    for (const auto& [name, shot] : Shots) {
        TBitmap back;
        back.LoadFromFile(ShotFolder.File(name + ".png"));
        EXPECT_EQ(back.GetWidth(), shot.GetWidth()) << name;
        EXPECT_EQ(back.GetHeight(), shot.GetHeight()) << name;
    }
    if (!pdfReadable)
        GTEST_SKIP() << "pdftotext is not installed (scripts/install-deps installs it): printed texts unread";
}

// A second start finds the planner minimised: the planner comes back, in front and with the keyboard, as the user
// minimised it through the window manager's title bar (without one, as the program minimises it itself).
TEST_F(AcceptanceTest, ASecondStartBringsTheMinimisedPlannerToTheFront) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    const HWND main = Form->GetHandle();
    OnScreen(main, "front-before-minimising");
    const AnsiString program = "KELBOR2-FRONT-" + std::to_string(getpid());
    Application->ListenForFrontRequests(program);
    if (Server && Server->WindowManagerRunning()) {
        ASSERT_TRUE(Server->Minimize(main));
        EXPECT_TRUE(PumpUntil([&] { return Server->NativeWindow(main) == 0; })) << "the planner was not minimised";
    } else {
        Application->Minimize();
        if (Server) PumpUntil([] { return false; }, 500);
    }

    ASSERT_TRUE(AskRunningCopyToFront(program));
    const auto inFront = [&] {
        return !IsIconic(main) && GetActiveWindow() == main && (!Server || Server->HasKeyboard(main));
    };
    if (Server)
        EXPECT_TRUE(PumpUntil(inFront, 10000)) << "the planner did not come back to the front with the keyboard";
    else
        Pump();
    EXPECT_TRUE(inFront());
    OnScreen(main, "front-after-second-start");
    // The keys are the planner's: the user clicks the second activity and Down in the grid goes on to the third.
    // The click goes through the server as the keys do: once the planner has handled it, the window manager has
    // done what it was asked before it (it sees the click first), and the keys go where the server's keyboard is.
    const std::vector<std::string> names = Names(ActivitiesOf(DataFile("data.OAK"), "All About Me"));
    ASSERT_GE(names.size(), 3u);
    TDBGrid* grid = Form->DBGrid1;
    grid->Repaint();
    UpdateAllWindows();
    ASSERT_EQ(GridRows(grid, "Activity").at(1), names[1]);
    const TRect cell = grid->CellRect(0, 1);
    const TPoint at = grid->ClientToScreen(TPoint{cell.Left + 10, (cell.Top + cell.Bottom) / 2});
    TField* current = Form->OAKTable1->FieldByName("Activity");
    if (Server) {
        ASSERT_TRUE(Server->Click(main, at));
        EXPECT_TRUE(PumpUntil([&] { return current->GetAsString() == names[1] && Server->HasKeyboard(main); }, 10000))
            << "the click was not handled with the keyboard on the planner";
    } else {
        InjectClick(at);
        Pump();
    }
    FClock.Advance(1000);
    ASSERT_EQ(current->GetAsString(), names[1]);
    Type(std::string(1, char(VK_DOWN)), [&] { return current->GetAsString() == names[2]; });
    EXPECT_EQ(current->GetAsString(), names[2]);
}

// A pop-up shows without taking the keyboard from the planner (without a window manager SDL2 gives each window it
// shows the keyboard), and the keys typed as soon as the pop-up has closed, by Escape or by a pick, reach the
// planner.
TEST_F(AcceptanceTest, KeysReachThePlannerAtOnceWhenAPopUpCloses) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    const HWND main = Form->GetHandle();
    ClickTab(Form->ELMTabSheet2);
    TDateTimePicker* picker = Form->DateTimePicker1;
    auto dropDown = [&](const std::string& shot) {
        Click(picker, TPoint{6, picker->GetHeight() / 2});
        Click(picker, TPoint{picker->GetWidth() - 8, picker->GetHeight() / 2});
        ASSERT_TRUE(picker->GetDroppedDown());
        OnScreen(picker->GetCalendar()->GetHandle(), shot);
        if (Server) {
            EXPECT_TRUE(Server->HasKeyboard(main)) << "the calendar took the keyboard";
        }
    };
    const TDateTime march = EncodeDate(2026, 3, 2), april = EncodeDate(2026, 4, 20);

    dropDown("calendar-closed-by-escape");
    Type(std::string(1, char(VK_ESCAPE)), [&] { return !picker->GetDroppedDown(); });
    EXPECT_FALSE(picker->GetDroppedDown());
    Type("02032026", [&] { return picker->GetDate() == march; });
    EXPECT_EQ(picker->GetDate(), march);

    dropDown("calendar-closed-by-a-pick");
    const TRect day = picker->GetCalendar()->DayRect(march + 7);
    ASSERT_FALSE(IsRectEmpty(day));
    Click(picker->GetCalendar(), TPoint{(day.Left + day.Right) / 2, (day.Top + day.Bottom) / 2});
    EXPECT_FALSE(picker->GetDroppedDown());
    EXPECT_EQ(picker->GetDate(), march + 7);
    Type("20042026", [&] { return picker->GetDate() == april; });
    EXPECT_EQ(picker->GetDate(), april);
}

// On the topic plan's preview, Escape closes an open menu of its bar ("File", then "Zoom") and leaves the preview
// open; with no menu open, Escape closes the preview.
TEST_F(AcceptanceTest, EscapeClosesAnOpenMenuOfThePreviewAndOnlyThenThePreview) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    AppendTopicListRows({{"Bug hunt", "KUW", "Garden", "Living things"}});
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    ClickTab(Form->ELMTabSheet2);
    ASSERT_TRUE(Form->ELMSpeedButton1->GetEnabled());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto escape = [this] {
        if (Server)
            EXPECT_TRUE(Server->TypeKey(VK_ESCAPE));
        else
            InjectKeyPress(VK_ESCAPE, 0x1B);
    };
    // Stages: 0 and 3 open a menu of the bar, 1 and 4 close it with Escape, 2 and 5 see the preview still open,
    // 6 presses Escape with no menu open.
    int stage = 0;
    std::vector<std::string> menus;
    Application->SetOnIdle([&](TObject*, bool&) {
        TCustomForm* modal = ActiveModal();
        if (!modal) return;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the preview stalled at stage " << stage;
            CloseMenus();
            modal->SetModalResult(mrAbort);
            return;
        }
        auto* menu = dynamic_cast<TMainMenu*>(modal->FindComponent("MainMenu1"));
        if (!menu || !menu->GetBar()) return;
        TCustomControl* bar = menu->GetBar();
        TMenuItem* item = menu->GetItems()->GetItem(stage < 3 ? 0 : 2);
        const std::vector<TCustomControl*> open = OpenMenuWindows();
        if ((stage == 0 || stage == 3) && open.empty()) {
            if (stage == 0) OnScreen(modal->GetHandle(), "preview-menu-bar");
            const TRect r = MenuItemRect(bar, item);
            const TPoint at = bar->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
            if (Server)
                EXPECT_TRUE(Server->Click(modal->GetHandle(), at));
            else
                InjectClick(at);
            ++stage;
        } else if ((stage == 1 || stage == 4) && open.size() == 1) {
            menus.push_back(item->GetCaption());
            OnScreen(open[0]->GetHandle(), stage == 1 ? "preview-file-menu" : "preview-zoom-menu");
            escape();
            ++stage;
        } else if ((stage == 2 || stage == 5) && open.empty()) {
            // The Escape that closed the menu has been handled whole: the preview is still the modal window.
            if (Server) WaitNative([] { return false; }, 300);
            Application->ProcessMessages();
            if (ActiveModal() != modal) return;
            OnScreen(modal->GetHandle(), stage == 2 ? "preview-file-menu-closed" : "preview-zoom-menu-closed");
            ++stage;
        } else if (stage == 6) {
            escape();
            stage = 7;
        }
    });
    Click(Form->ELMSpeedButton1);
    Application->SetOnIdle(nullptr);
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Zoom"}));
    EXPECT_EQ(stage, 7);
    EXPECT_EQ(ActiveModal(), nullptr);
    OnScreen(Form->GetHandle(), "preview-closed-with-escape");
}

// The user chooses a plan of the Topic List, works the topic plan's preview from the keyboard alone (Alt+Z opens
// "Zoom", Up and Enter fit the page's width, F10 opens "File", Left goes round to "Zoom", Down and Enter zoom out,
// Escape closes the preview), prints all the short-term plans, and deletes: the plan chosen is the one deleted.
TEST_F(AcceptanceTest, AfterAPreviewFromTheKeyboardAndAPrintDeleteDeletesTheChosenPlan) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    AppendTopicListRows({{"All of me", "PD", "Movement", "Bodies"},
                         {"Busy bodies", "PD", "Movement", "Bodies"},
                         {"How tall am I?", "MD", "Measures", "Height"}});
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    ClickTab(Form->ELMTabSheet2);
    const std::vector<std::string> all{"All of me", "Busy bodies", "How tall am I?"};
    ASSERT_EQ(TopicListShown(), all);
    TField* chosen = Form->OAKTable2->FieldByName("Activity");
    {
        const TRect cell = Form->DBGrid2->CellRect(0, 1);
        Click(Form->DBGrid2, TPoint{cell.Left + 10, (cell.Top + cell.Bottom) / 2});
    }
    ASSERT_EQ(chosen->GetAsString(), "Busy bodies");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto type = [this](uint16_t vk, bool alt = false) {
        if (Server) {
            EXPECT_TRUE(Server->TypeKey(vk, alt));
            return;
        }
        if (alt) InjectKey(VK_MENU, true);
        const uint8_t ch = vk == VK_RETURN          ? '\r'
                           : vk == VK_ESCAPE        ? 0x1B
                           : vk >= 'A' && vk <= 'Z' ? vk - 'A' + 'a'
                                                    : 0;
        InjectKeyPress(vk, ch);
        if (alt) InjectKey(VK_MENU, false);
    };
    int stage = 0;
    std::string zoom;
    std::vector<std::string> zooms;
    Application->SetOnIdle([&](TObject*, bool&) {
        TCustomForm* modal = ActiveModal();
        if (!modal) return;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the preview stalled at stage " << stage;
            CloseMenus();
            modal->SetModalResult(mrAbort);
            return;
        }
        auto* menu = dynamic_cast<TMainMenu*>(modal->FindComponent("MainMenu1"));
        auto* zoomEdit = dynamic_cast<TEdit*>(modal->FindComponent("ZoomEdit"));
        if (!menu || !menu->GetBar() || !zoomEdit) return;
        // Which menu of the bar shows: its first item has a place in the open window.
        const std::vector<TCustomControl*> open = OpenMenuWindows();
        auto shows = [&](int index) {
            return open.size() == 1 &&
                   !IsRectEmpty(MenuItemRect(open[0], menu->GetItems()->GetItem(index)->GetItem(0)));
        };
        const bool zoomChanged = open.empty() && zoomEdit->GetText() != zoom;
        if (stage == 0) {
            // The keys go where the server's keyboard is: to the preview, once it has it.
            if (Server && !Server->HasKeyboard(modal->GetHandle())) return;
            zoom = zoomEdit->GetText();
            type('Z', true);
            stage = 1;
        } else if (stage == 1 && shows(2)) {
            OnScreen(open[0]->GetHandle(), "preview-zoom-menu-from-the-keyboard");
            type(VK_UP);
            type(VK_RETURN);
            stage = 2;
        } else if (stage == 2 && zoomChanged) {
            zooms.push_back(zoom = zoomEdit->GetText());
            type(VK_F10);
            stage = 3;
        } else if (stage == 3 && shows(0)) {
            type(VK_LEFT);
            stage = 4;
        } else if (stage == 4 && shows(2)) {
            type(VK_DOWN);
            type(VK_RETURN);
            stage = 5;
        } else if (stage == 5 && zoomChanged) {
            zooms.push_back(zoom = zoomEdit->GetText());
            OnScreen(modal->GetHandle(), "preview-zoomed-from-the-keyboard");
            type(VK_ESCAPE);
            stage = 6;
        }
    });
    Click(Form->ELMSpeedButton1);
    Application->SetOnIdle(nullptr);
    EXPECT_EQ(stage, 6);
    EXPECT_EQ(zooms.size(), 2u);
    EXPECT_EQ(ActiveModal(), nullptr);
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    EXPECT_EQ(chosen->GetAsString(), "Busy bodies") << "after the preview";

    PrintAllShortTermPlans("question-print-all-chosen");
    EXPECT_EQ(chosen->GetAsString(), "Busy bodies") << "after printing";

    Questions.clear();
    WithSteps([&] { Click(Form->ELMDBNavigator1->GetKindButton(nbDelete)); }, {Press("OK", "question-delete-chosen")});
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].rfind("Delete the plan \"Busy bodies\" from the Topic List?", 0), 0u) << Questions[0];
    EXPECT_EQ(TopicListShown(), (std::vector<std::string>{"All of me", "How tall am I?"}));
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
}

// The user sends an activity, clicks another (the preview shows it), previews the topic plan and closes the preview
// with Escape; back on the planner the activity clicked is still the current one, and Send adds it.
TEST_F(AcceptanceTest, SendAfterATopicPlanPreviewSendsTheActivityShown) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    const std::vector<std::string> names = Names(ActivitiesOf(DataFile("data.OAK"), "All About Me"));
    ASSERT_GE(names.size(), 4u);
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    ClickActivity(names[2]);
    Send();
    ClickActivity(names[3]);
    ClickTab(Form->ELMTabSheet2);
    ASSERT_EQ(TopicListShown(), std::vector<std::string>{names[2]});

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool escaped = false;
    Application->SetOnIdle([&](TObject*, bool&) {
        TCustomForm* modal = ActiveModal();
        if (!modal || escaped) return;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the preview never took the keyboard";
            modal->SetModalResult(mrAbort);
            return;
        }
        if (!modal->FindComponent("ZoomEdit")) return;
        if (Server) {
            if (!Server->HasKeyboard(modal->GetHandle())) return;
            EXPECT_TRUE(Server->TypeKey(VK_ESCAPE));
        } else {
            InjectKeyPress(VK_ESCAPE, 0x1B);
        }
        escaped = true;
    });
    Click(Form->ELMSpeedButton1);
    Application->SetOnIdle(nullptr);
    EXPECT_TRUE(escaped);
    EXPECT_EQ(ActiveModal(), nullptr);

    ClickTab(Form->ELMTabSheet1);
    EXPECT_EQ(Form->OAKTable1->FieldByName("Activity")->GetAsString(), names[3]) << "the activity shown";
    Send();
    ClickTab(Form->ELMTabSheet2);
    std::vector<std::string> shown = TopicListShown();
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> sent{names[2], names[3]};
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(shown, sent);
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
}

// A start on a "Loaded" folder holding a stray file, a damaged topic file, a file named like a present topic in
// other letter case and a good new topic: each bad file is told of by name, the look-alike is passed over, the new
// topic is there, and no record of either data file is lost.
TEST_F(AcceptanceTest, AStartOnBadTopicFilesTellsOfEachAndLosesNoRecord) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    const std::string loaded = DataFolder + "/Loaded";
    const std::string shipped = loaded + "/Under the Sea.OAK";
    std::ofstream(loaded + "/notes.txt") << "Topics for the spring term\n";
    fs::copy_file(shipped, loaded + "/Autumn.OAK");
    {
        // Everything after the file's first page overwritten.
        std::fstream damaged(loaded + "/Autumn.OAK", std::ios::in | std::ios::out | std::ios::binary);
        damaged.seekp(4096);
        const std::string noise(size_t(fs::file_size(shipped)) - 4096, '\xA5');
        damaged.write(noise.data(), std::streamsize(noise.size()));
    }
    fs::copy_file(shipped, loaded + "/MINIBEASTS.OAK");
    const auto mainBefore = Records(DataFile("data.OAK"));
    const auto listBefore = Records(DataFile("data2.OAK"));
    ASSERT_EQ(mainBefore.count("Minibeasts"), 1u);
    ASSERT_EQ(mainBefore.count("Under the Sea"), 0u);

    WithSteps([&] { StartForm(); }, {Press("OK", "import-message-1"), Press("OK", "import-message-2")});
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    ASSERT_EQ(Questions.size(), 2u);
    std::sort(Questions.begin(), Questions.end());
    EXPECT_NE(Questions[0].find("\"notes.txt\""), std::string::npos) << Questions[0];
    EXPECT_NE(Questions[1].find("\"Autumn.OAK\""), std::string::npos) << Questions[1];
    for (const std::string& message : Questions) {
        EXPECT_GT(message.size(), message.find(": ") + 2) << "the cause follows: " << message;
        EXPECT_EQ(message.find("MINIBEASTS"), std::string::npos) << message;
    }
    TStrings* topics = Form->ELMLabeledListComboBox1->GetItems();
    EXPECT_GE(topics->IndexOf("Under the Sea"), 0);
    EXPECT_EQ(topics->IndexOf("MINIBEASTS"), topics->IndexOf("Minibeasts"));
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "All About Me");
    ShotForm("after-bad-topic-files");
    CloseForm();

    auto mainAfter = Records(DataFile("data.OAK"));
    EXPECT_EQ(mainAfter["Under the Sea"], Records(shipped)["Under the Sea"]);
    mainAfter.erase("Under the Sea");
    EXPECT_EQ(mainAfter, mainBefore);
    // The header record was taken at the start and written back at the close.
    EXPECT_EQ(Records(DataFile("data2.OAK")), listBefore);
}

// A used data folder whose "data.OAK" was cut to half its length, the saved topic past the cut: the start asks about
// the file once, by name, over the planner's window; No opens the planner on a topic it can read and says which
// topic could not be read; the Topic List keeps its plans, and the close writes back the saved topic and dates.
TEST_F(AcceptanceTest, ACutDataFileIsAskedAboutOnceOverThePlannerAndNoKeepsWhatWasSaved) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    CloseForm();
    const std::map<std::string, std::vector<std::string>> listBefore = SaveOnePlanOfUnderTheSeaAndCut("data.OAK");

    bool plannerShown = false;
    auto noteThePlanner = [&] { plannerShown |= PlannerWindowShown(); };
    std::function<void()> no = Press("No", "damaged-data-file");
    WithSteps([&] { StartForm(); }, {[&] {
                                         noteThePlanner();
                                         no();
                                     },
                                     Press("OK", "saved-topic-not-read")});
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_TRUE(plannerShown) << "the question is asked over the planner's window";
    ASSERT_EQ(Questions.size(), 2u);
    const std::string question = Flat(Questions[0]), told = Flat(Questions[1]);
    EXPECT_NE(question.find("\"data.OAK\""), std::string::npos) << question;
    EXPECT_NE(question.find("Repair it now?"), std::string::npos) << question;
    EXPECT_EQ(told.find("The topic \"Under the Sea\" could not be read"), 0u) << told;
    const std::string shown = Form->ELMLabeledListComboBox1->GetText();
    EXPECT_NE(shown, "Under the Sea");
    EXPECT_NE(told.find("\"" + shown + "\" instead"), std::string::npos) << told;
    EXPECT_FALSE(Listed().empty());
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    ShotForm("after-cut-data-file");

    // The topic plan is the Topic List's: it is printed under the saved topic, with its plan, not under the topic
    // shown.
    ClickTab(Form->ELMTabSheet2);
    PreviewAndPrintTopicPlan();
    EXPECT_EQ(Questions, (std::vector<std::string>{"<Report Preview>", "<Output Options>", "<Report Preview>"}));
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    if (TPdfPrinter::Readable()) {
        const std::vector<std::string> plan = Pdf->Texts();
        ASSERT_EQ(plan.size(), 1u);
        const std::string text = Flat(plan[0]);
        EXPECT_NE(text.find("Under the Sea"), std::string::npos) << text;
        EXPECT_NE(text.find("Shell sorting"), std::string::npos) << text;
        EXPECT_EQ(text.find(shown), std::string::npos) << text;
    }
    CloseForm();
    EXPECT_EQ(Records(DataFile("data2.OAK")), listBefore);
}

// The same cut data file, answered Yes: the planner rebuilds it, opens on what was kept (the saved topic, which its
// topic file in the Loaded folder brings back) and says in one message which topics were lost; the Topic List keeps
// its plans, topic and dates, and the next start asks nothing.
TEST_F(AcceptanceTest, ACutDataFileAnsweredYesOpensOnWhatWasKeptAndNamesWhatWasLost) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    CloseForm();
    const std::map<std::string, std::vector<std::string>> topicsBefore = Records(DataFile("data.OAK"));
    const std::map<std::string, std::vector<std::string>> listBefore = SaveOnePlanOfUnderTheSeaAndCut("data.OAK");

    WithSteps([&] { StartForm(); }, {Press("Yes", "damaged-data-file-yes"), Press("OK", "repaired-data-file")});
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    ASSERT_EQ(Questions.size(), 2u);
    const std::string question = Flat(Questions[0]), told = Flat(Questions[1]);
    EXPECT_NE(question.find("\"data.OAK\""), std::string::npos) << question;
    EXPECT_EQ(told.find("The data file \"data.OAK\" was repaired"), 0u) << told;
    // Each topic is listed or named as lost.
    TStrings* listed = Form->ELMLabeledListComboBox1->GetItems();
    size_t lost = 0;
    for (const auto& table : topicsBefore) {
        const std::string& topic = table.first;
        if (listed->IndexOf(topic) >= 0) continue;
        ++lost;
        EXPECT_NE(told.find("\"" + topic + "\""), std::string::npos) << topic << ": " << told;
    }
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "Under the Sea");
    EXPECT_FALSE(Listed().empty());
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    ShotForm("after-repaired-data-file");
    CloseForm();
    EXPECT_EQ(Records(DataFile("data2.OAK")), listBefore);

    Questions.clear();
    WithSteps([&] { StartForm(); }, {Answer(mrOk), Answer(mrOk)});
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_TRUE(Questions.empty()) << testing::PrintToString(Questions);
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "Under the Sea");
    CloseForm();
}

// A used data folder whose Topic List file "data2.OAK" was cut to half its length: asked about it, Yes (the rebuild
// loses the Topic List's table) and No (the table cannot be read) both open the planner on a new, empty Topic List,
// with one message saying that its plans and dates are lost and the topics are whole; the topics file is not
// touched, and the next start says nothing.
TEST_F(AcceptanceTest, ACutTopicListFileAnsweredYesOrNoOpensOnAnEmptyTopicListAndSaysSoOnce) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    CloseForm();
    TTempFolder saved;
    fs::copy_file(DataFile("data2.OAK"), saved.File("data2.OAK"));
    for (const char* answer : {"Yes", "No"}) {
        SCOPED_TRACE(answer);
        fs::copy_file(saved.File("data2.OAK"), DataFile("data2.OAK"), fs::copy_options::overwrite_existing);
        SaveOnePlanOfUnderTheSeaAndCut("data2.OAK");
        const std::map<std::string, std::vector<std::string>> topicsBefore = Records(DataFile("data.OAK"));
        Questions.clear();
        WithSteps([&] { StartForm(); }, {Press(answer, std::string("cut-topic-list-") + answer),
                                         Press("OK", std::string("new-topic-list-") + answer)});
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
        ASSERT_EQ(Questions.size(), 2u) << testing::PrintToString(Questions);
        const std::string question = Flat(Questions[0]), told = Flat(Questions[1]);
        EXPECT_NE(question.find("\"data2.OAK\""), std::string::npos) << question;
        EXPECT_NE(told.find("its plans and the topic plan's start and end dates are lost"), std::string::npos) << told;
        EXPECT_NE(told.find("The topics and their activities are whole"), std::string::npos) << told;
        EXPECT_NE(told.find(DataFile("data2 (damaged).OAK")), std::string::npos) << told;
        EXPECT_TRUE(TopicListRows().empty());
        EXPECT_EQ(Form->OAKTable2->GetRecordCount(), 0);
        EXPECT_FALSE(Listed().empty());
        ShotForm(std::string("after-cut-topic-list-") + answer);
        CloseForm();
        EXPECT_EQ(Records(DataFile("data.OAK")), topicsBefore);

        Questions.clear();
        WithSteps([&] { StartForm(); }, {Answer(mrOk)});
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(Questions.empty()) << testing::PrintToString(Questions);
        CloseForm();
        // The damaged file goes, with the journal kept beside it, so the next answer's file takes the same name.
        fs::remove(DataFile("data2 (damaged).OAK"));
        fs::remove(DataFile("data2 (damaged).OAK.journal"));
    }
}

// A used data folder whose Topic List file the user may not read (as "chmod 000" makes it, whoever runs the test):
// the start asks nothing, says once which file and which right is missing, and ends without a planner; nothing in
// the folder is moved or made. Given the right again, the planner opens on the saved topic, plans and dates.
TEST_F(AcceptanceTest, ADataFileTheUserMayNotReadIsToldAndTheNextStartFindsEverything) {
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    CloseForm();
    const std::map<std::string, std::vector<std::string>> listBefore = SaveOnePlanOfUnderTheSea();
    const std::map<std::string, std::vector<std::string>> topicsBefore = Records(DataFile("data.OAK"));
    std::vector<std::string> filesBefore;
    for (const auto& entry : fs::recursive_directory_iterator(DataFolder)) filesBefore.push_back(entry.path());
    {
        TFileFaultPlan refusal("/data2.OAK");
        refusal.FailAt(TFileOperation::Open, 1, 1000000);
        Questions.clear();
        WithSteps([&] { StartForm(); }, {Answer(mrOk)});
    }
    EXPECT_EQ(Form, nullptr);
    EXPECT_TRUE(Questions.empty()) << testing::PrintToString(Questions);
    ASSERT_EQ(Exceptions.size(), 1u) << testing::PrintToString(Exceptions);
    EXPECT_EQ(Flat(Exceptions[0]).find("Kelbor may not read the data file \"data2.OAK\""), 0u) << Exceptions[0];
    std::vector<std::string> filesAfter;
    for (const auto& entry : fs::recursive_directory_iterator(DataFolder)) filesAfter.push_back(entry.path());
    EXPECT_EQ(filesAfter, filesBefore);
    EXPECT_EQ(Records(DataFile("data2.OAK")), listBefore);
    EXPECT_EQ(Records(DataFile("data.OAK")), topicsBefore);

    Exceptions.clear();
    WithSteps([&] { StartForm(); }, {Answer(mrOk)});
    ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_TRUE(Questions.empty()) << testing::PrintToString(Questions);
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "Under the Sea");
    EXPECT_EQ(Form->DateTimePicker1->GetDate(), EncodeDate(2026, 11, 2));
    EXPECT_EQ(Form->OAKTable2->GetRecordCount(), 1);
    ShotForm("after-data-file-may-not-be-read");
    CloseForm();
}

// A used data folder whose topics file "data.OAK" was cut inside its first pages (to 12,288 bytes): the planner
// asks about the damaged file as about any other; answered Yes (a rebuild that keeps nothing) or No, it keeps the
// damaged file aside under a plain name, opens on new topics made from the sample topics and the topic files in the
// "Loaded" folder, and says in one message what happened and where the old file is. The Topic List keeps its plan,
// topic and dates, and the next start says nothing.
TEST_F(AcceptanceTest, ADataFileCutInsideItsFirstPagesOpensOnNewTopicsAndSaysWhereTheOldFileIs) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    CloseForm();
    TTempFolder saved;
    fs::copy_file(DataFile("data.OAK"), saved.File("data.OAK"));
    const std::string aside = DataFile("data (damaged).OAK");
    for (const char* answer : {"Yes", "No"}) {
        SCOPED_TRACE(answer);
        fs::copy_file(saved.File("data.OAK"), DataFile("data.OAK"), fs::copy_options::overwrite_existing);
        const std::map<std::string, std::vector<std::string>> listBefore =
            SaveOnePlanOfUnderTheSeaAndCut("data.OAK", 12288);

        Questions.clear();
        bool plannerShown = false;
        std::function<void()> ok = Press("OK", std::string("topics-file-made-anew-") + answer);
        WithSteps([&] { StartForm(); }, {Press(answer, std::string("topics-file-cut-short-") + answer), [&] {
                                             plannerShown |= PlannerWindowShown();
                                             ok();
                                         }});
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
        EXPECT_TRUE(plannerShown) << "the message is shown over the planner's window";
        ASSERT_EQ(Questions.size(), 2u) << testing::PrintToString(Questions);
        const std::string question = Flat(Questions[0]), told = Flat(Questions[1]);
        EXPECT_NE(question.find("\"data.OAK\""), std::string::npos) << question;
        EXPECT_NE(told.find("\"data.OAK\""), std::string::npos) << told;
        EXPECT_NE(told.find("\"" + aside + "\""), std::string::npos) << told;
        EXPECT_NE(told.find("sample topics"), std::string::npos) << told;
        EXPECT_EQ(fs::file_size(aside), 12288u);
        TStrings* topics = Form->ELMLabeledListComboBox1->GetItems();
        for (const char* topic : {"All About Me", "Growing", "Weather", "Under the Sea"})
            EXPECT_GE(topics->IndexOf(topic), 0) << topic;
        EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "Under the Sea");
        EXPECT_FALSE(Listed().empty());
        ShotForm(std::string("after-topics-file-made-anew-") + answer);
        CloseForm();
        EXPECT_EQ(Records(DataFile("data2.OAK")), listBefore);

        Questions.clear();
        WithSteps([&] { StartForm(); }, {Answer(mrOk)});
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(Questions.empty()) << testing::PrintToString(Questions);
        EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "Under the Sea");
        CloseForm();
        // The damaged file goes, with the journal kept beside it, so the next answer's file takes the same name.
        fs::remove(aside);
        fs::remove(aside + ".journal");
    }
}

// A used data folder whose report projects were spoilt: "Project1.vro" (the activity preview) cut to 100 bytes,
// "Kelbo.vro" (the topic plan) cut to half and "Project2.vro" (the short-term plans) removed. The start makes each
// anew, keeps the damaged ones aside as they were and says so in one message over the planner's window; the
// preview shows, the short-term plan and the topic plan print, and the next start says nothing.
TEST_F(AcceptanceTest, DamagedAndMissingReportProjectsAreMadeAnewAndEveryPrintoutPrints) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    fs::resize_file(DataFile("Project1.vro"), 100);
    fs::resize_file(DataFile("Kelbo.vro"), fs::file_size(DataFile("Kelbo.vro")) / 2);
    fs::remove(DataFile("Project2.vro"));
    const uintmax_t kelboCut = fs::file_size(DataFile("Kelbo.vro"));

    const std::string told = StartToldOnceOverThePlanner("report-projects-made-anew");
    ASSERT_NE(Form, nullptr);
    for (const char* named : {"\"Project1.vro\"", "\"Project1 (damaged).vro\"", "\"Kelbo.vro\"",
                              "\"Kelbo (damaged).vro\"", "\"Project2.vro\""})
        EXPECT_NE(told.find(named), std::string::npos) << named << " in " << told;
    EXPECT_EQ(fs::file_size(DataFile("Project1 (damaged).vro")), 100u);
    EXPECT_EQ(fs::file_size(DataFile("Kelbo (damaged).vro")), kelboCut);
    ASSERT_FALSE(PreviewPages().empty());
    EXPECT_EQ(PreviewPages()[0], 1);
    ShotForm("after-report-projects-made-anew");

    const std::vector<std::string> names =
        Names(ActivitiesOf(DataFile("data.OAK"), Form->ELMLabeledListComboBox1->GetText().c_str()));
    ASSERT_FALSE(names.empty());
    ClickActivity(names[0]);
    Send();
    ClickTab(Form->ELMTabSheet2);
    ASSERT_EQ(TopicListShown(), std::vector<std::string>{names[0]});
    ASSERT_EQ(Form->ELMPrinterComboBox1->GetText(), "PDF");
    PrintAllShortTermPlans("print-all-after-projects-made");
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    const bool pdfReadable = TPdfPrinter::Readable();
    if (pdfReadable) {
        const std::vector<std::string> printed = Pdf->Texts();
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_NE(Flat(printed[0]).find(names[0]), std::string::npos) << printed[0];
    }
    for (fs::path pdf : fs::directory_iterator(Pdf->Folder())) fs::remove(pdf);
    PreviewAndPrintTopicPlan();
    EXPECT_EQ(Questions, (std::vector<std::string>{"<Report Preview>", "<Output Options>", "<Report Preview>"}));
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    if (pdfReadable) {
        const std::vector<std::string> plan = Pdf->Texts();
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_NE(Flat(plan[0]).find("Topic Plan"), std::string::npos) << plan[0];
        EXPECT_NE(Flat(plan[0]).find(names[0]), std::string::npos) << plan[0];
    }
    ExpectNextStartSaysNothing();
}

// An existing, empty data folder (as a first start may find it): the start lays it out with the sample topics, an
// empty Topic List, the "Loaded" folder and the report projects, says once over the planner's window what it made,
// and opens on the sample topics; the next start says nothing.
TEST_F(AcceptanceTest, AnEmptyDataFolderStartsAsALaidOutOneAndSaysOnceWhatItMade) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    for (const auto& entry : fs::directory_iterator(DataFolder)) fs::remove_all(entry.path());

    const std::string told = StartToldOnceOverThePlanner("data-folder-laid-out");
    ASSERT_NE(Form, nullptr);
    for (const char* named : {"\"data.OAK\"", "\"data2.OAK\"", "\"Loaded\"", "\"Project1.vro\"", "\"Project2.vro\"",
                              "\"Kelbo.vro\""})
        EXPECT_NE(told.find(named), std::string::npos) << named << " in " << told;
    EXPECT_NE(told.find(DataFolder), std::string::npos) << told;
    TStrings* topics = Form->ELMLabeledListComboBox1->GetItems();
    for (const char* topic : {"All About Me", "Growing", "Weather"}) EXPECT_GE(topics->IndexOf(topic), 0) << topic;
    EXPECT_FALSE(Listed().empty());
    ASSERT_FALSE(PreviewPages().empty());
    EXPECT_EQ(PreviewPages()[0], 1);
    ClickTab(Form->ELMTabSheet2);
    EXPECT_TRUE(TopicListShown().empty());
    ShotForm("after-data-folder-laid-out");
    ExpectNextStartSaysNothing();
}

}  // namespace

// Two planners of one practitioner, on two data folders, print at once: while this planner shows its topic plan's
// preview, the other prints a short-term plan at once, without a wait or a question; then this one prints its topic
// plan from the preview. Each PDF holds its own plan.
TEST_F(AcceptanceTest, TwoPlannersOnTwoDataFoldersPrintAtOnce) {
    TEnvGuard headless("KELBOR_HEADLESS", "1");
    TTempFolder otherData, otherOutput;
    fs::copy(DataFolder, otherData.Path(), fs::copy_options::recursive);
    const std::vector<TActivity> otherTopic = ActivitiesOf(otherData.File("data.OAK"), "All About Me");
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    ASSERT_EQ(Form->ELMLabeledListComboBox1->GetText(), "All About Me");
    Send();
    ClickTab(Form->ELMTabSheet2);
    ASSERT_TRUE(Form->ELMSpeedButton1->GetEnabled());
    TChildProcess other;
    std::string printed;
    WhilePreviewShows = [&] {
        printed = PrintShortTermPlanInAnotherPlanner(other, VeroPrefix, otherData.Path(), otherOutput.Path());
    };
    PreviewAndPrintTopicPlan();
    // A planner kept waiting for the data system is asked whether to wait again, which the answer would list.
    EXPECT_EQ(printed, "printed 1");
    EXPECT_EQ(Questions, (std::vector<std::string>{"<Report Preview>", "<Output Options>", "<Report Preview>"}));
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    if (!TPdfPrinter::Readable()) return;
    const std::vector<std::string> plan = Pdf->Texts();
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_NE(Flat(plan[0]).find("All About Me"), std::string::npos) << plan[0];
    std::vector<fs::path> otherPdfs;
    for (const auto& entry : fs::directory_iterator(otherOutput.File("pdf"))) otherPdfs.push_back(entry.path());
    ASSERT_EQ(otherPdfs.size(), 1u);
    std::string shortTermPlan;
    {
        TSystemClock real;
        TClockGuard guard(real);
        EXPECT_EQ(RunProgram({"pdftotext", otherPdfs[0].string(), "-"}, &shortTermPlan), 0);
    }
    ASSERT_FALSE(otherTopic.empty());
    EXPECT_NE(Flat(shortTermPlan).find(Flat(otherTopic[0].Name)), std::string::npos) << shortTermPlan;
}
