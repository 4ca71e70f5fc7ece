// Fixture of the main form's tests: a fresh sample data folder, the headless window system on a fake clock with
// the UI library's application object, and the report engine's start-up. Exceptions that reach the application
// are collected instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Unit1.h"
#include "platform/gui/Backend.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"
#include "app/tests/SampleDataFixture.h"
#include "platform/rtl/Clock.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"
#include "testing/ui/ELMTestSupport.h"

// One table of a data file opened for a test's own reads and writes, outside the form, on the index
// "IndexName" as the form opens the Topic List.
class TDataFileTable {
public:
    TDataFileTable(const std::string& file, const char* tableName);
    ~TDataFileTable();
    TOAKTable* operator->() { return FTable.get(); }
    TOAKTable& operator*() { return *FTable; }
    // One field of every record, in index order.
    std::vector<std::string> Column(const char* field);
    // Appends a record with these field values.
    void Append(const std::vector<std::pair<const char*, std::string>>& fields);

private:
    TOAKDatabase FDatabase{nullptr};
    std::unique_ptr<TOAKTable> FTable;
};

// The "PDF" printer as the only printer, writing into a folder of its own, for as long as the object lives; the
// print scheduler is out of reach and temporary files go to that folder too.
class TPdfPrinter {
public:
    TPdfPrinter();
    ~TPdfPrinter();
    const std::string& Folder() const { return FPdf; }
    // The text of every PDF written so far, in file-name order (pdftotext on the real clock).
    std::vector<std::string> Texts() const;
    // Whether pdftotext is there to read PDFs back.
    static bool Readable();

private:
    TTempFolder FOutput;
    std::string FPdf;
};

// A Topic List record: activity, area, area of provision, aspect.
struct TPlanRow {
    std::string Activity, Area, Provision, Aspect;
    bool operator==(const TPlanRow&) const = default;
};

// Another planner, in the child process `child`: started headless on `dataFolder` with the report engine's shared
// objects named under `veroPrefix`, it sends the first activity of its topic to its Topic List and prints that
// short-term plan on its "PDF" printer into `root`/pdf. Answers "printed <number of PDFs>", with " asked <text>"
// for each question of the report engine it was asked (it answers Cancel), or "exception <message>".
std::string PrintShortTermPlanInAnotherPlanner(TChildProcess& child, const std::string& veroPrefix,
                                               const std::string& dataFolder, const std::string& root);

// Whether the planner's window shows (a box shown now is shown over it).
bool PlannerWindowShown();

class PlannerTest : public SampleDataTest {
protected:
    PlannerTest();
    void SetUp() override;
    void TearDown() override;
    // The numbers of the pages recorded for the activity preview, in order; the first is the one shown. Each
    // activity page prints "Page <n>" at its foot.
    std::vector<int> PreviewPages();
    // SetUp over another window system (the display cases show the form through the SDL2 backend).
    void SetUpOn(std::unique_ptr<TGuiBackend> backend);

    // Builds the main form as start-up does and shows it; answers null when its creation raised (the message is
    // then in Exceptions).
    TForm1* StartForm();
    // Closes and frees the form as the end of a run does.
    void CloseForm();
    // Frees the form without closing it, as when a run ends without FormClose.
    void FreeForm();
    // Runs `action` while each idle turn of a modal form plays the next step (see GuiTest::WithSteps).
    void WithSteps(const std::function<void()>& action, std::vector<std::function<void()>> steps);
    // Answers the next message box with the button of that modal result; records its text in Questions.
    std::function<void()> Answer(TModalResult result);
    void Pump() { Application->ProcessMessages(); }
    // Chooses a topic in the topic combo box as the user does (drop down, pick, Enter), answering the question
    // that may follow with `answer`.
    void ChooseTopic(const char* topic, TModalResult answer = mrOk);
    static TPoint Center(TControl* c) { return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }
    // The Topic List's records in index order, read from the file.
    std::vector<TPlanRow> TopicListRows();
    // Appends plan records (or a header) to the Topic List file.
    void AppendTopicListRows(const std::vector<TPlanRow>& rows);
    std::string DataFile(const char* name) const { return DataFolder + "/" + name; }

    TForm1* Form = nullptr;
    // The prefix of the report engine's shared-object names in this test.
    std::string VeroPrefix;
    std::vector<std::string> Exceptions;
    std::vector<std::string> Questions;
    TFakeClock FClock;

private:
    TClockGuard FClockGuard;
    TTempFolder FConfigDir;
    std::unique_ptr<TEnvGuard> FConfig;
};
