/*
 * Brings up the planner inside a test process on sample data and a chosen window backend, drives
 * its main form, and reads back what it stored, previewed or printed. SetUpOn prepares the
 * configuration folder, backend, application and report engine before StartForm may create the
 * form, and TearDown takes them down starting with the form. Tables are read and written through
 * database connections of their own, beside the planner's. A registered child step does a similar
 * start in a second process and prints there, so that two planners can run at once.
 */
#include "app/tests/PlannerFixture.h"

#include <algorithm>
#include <filesystem>

#include "platform/data/Fields.h"
#include "platform/gui/Backend.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Windows.h"
#include "platform/print/Printers.h"
#include "platform/rtl/Streams.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFiler.h"
#include "ui/controls/ELMCustomComboBox.h"
#include "ui/controls/ELMListComboBox.h"
#include "report/model/VrDataComm.h"
#include "report/model/VrDataSystem.h"
#include "report/script/RCPUModule.h"
#include "testing/ChildProcess.h"
#include "testing/gui/GuiFixture.h"
#include "testing/gui/ModalDriver.h"
#include "testing/print/PrintTestSupport.h"
#include "ui/foundation/ELMClass.h"

// FPdf is built from FOutput, so FOutput has to be declared before it. The environment is set
// before Refresh, so that the printer list is rebuilt under it and "PDF" can then be selected.
TPdfPrinter::TPdfPrinter() : FPdf(FOutput.File("pdf")) {
    std::filesystem::create_directories(FPdf);
    std::filesystem::create_directories(FOutput.File("tmp"));
    setenv("KELBOR_PDF_DIR", FPdf.c_str(), 1);
    // Nothing here creates this socket, so CUPS finds no server there and the machine's own queues
    // stay out of the test.
    setenv("CUPS_SERVER", FOutput.File("no-server.sock").c_str(), 1);
    setenv("TMPDIR", FOutput.File("tmp").c_str(), 1);
    SetPrintersHidden(false);
    Printer()->Refresh();
    EXPECT_TRUE(GlobalPrinterDevice()->SelectPrinter("PDF", true));
}

// The printers are refreshed after the variables are gone, so that the list no longer rests on the
// folders of this object.
TPdfPrinter::~TPdfPrinter() {
    unsetenv("TMPDIR");
    unsetenv("CUPS_SERVER");
    unsetenv("KELBOR_PDF_DIR");
    Printer()->Refresh();
}

// Directory iteration has no fixed order, so the paths are sorted first: the texts come in the
// order of the file names.
std::vector<std::string> TPdfPrinter::Texts() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(FPdf)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    TSystemClock real;
    // PlannerTest puts its own clock in place for its whole life; this guard brings back real time
    // while the external program runs, and ends on return.
    TClockGuard guard(real);
    std::vector<std::string> texts;
    for (const auto& file : files) {
        std::string text;
        // The "-" sends the text to standard output, where it is captured. A failed run is
        // reported but still adds its entry, so the result keeps one text for each file.
        EXPECT_EQ(RunProgram({"pdftotext", file.string(), "-"}, &text), 0) << file;
        texts.push_back(text);
    }
    return texts;
}

bool TPdfPrinter::Readable() { return ProgramOnPath("pdftotext"); }

TDataFileTable::TDataFileTable(const std::string& file, const char* tableName) {
    // The counter gives every connection its own name ("testfile1", then "testfile2"), so several
    // tables can be open together; the table finds its database by that name.
    static int counter = 0;
    const AnsiString name = "testfile" + std::to_string(++counter);
    FDatabase.SetDatabaseName(name);
    FDatabase.SetDatabaseFileName(file);
    FDatabase.SetPassword("plumtreebox");
    FDatabase.Open();
    FTable = std::make_unique<TOAKTable>(nullptr);
    FTable->SetDatabaseName(name);
    FTable->SetTableName(tableName);
    FTable->SetIndexName("IndexName");
    FTable->Open();
}

// The table goes first, because it works through the database that is closed next.
TDataFileTable::~TDataFileTable() {
    FTable.reset();
    FDatabase.Close();
}

// Moves the table's cursor through all rows and leaves it at the end; an empty table gives an
// empty list.
std::vector<std::string> TDataFileTable::Column(const char* field) {
    std::vector<std::string> values;
    for (FTable->First(); !FTable->GetEof(); FTable->Next())
        values.push_back(FTable->FieldByName(field)->GetAsString());
    return values;
}

void TDataFileTable::Append(const std::vector<std::pair<const char*, std::string>>& fields) {
    FTable->Append();
    for (const auto& [field, value] : fields) FTable->FieldByName(field)->SetAsString(value);
    FTable->Post();
}

std::vector<TPlanRow> PlannerTest::TopicListRows() {
    TDataFileTable list(DataFile("data2.OAK"), "temp");
    std::vector<TPlanRow> rows;
    for (list->First(); !list->GetEof(); list->Next())
        rows.push_back({list->FieldByName("Activity")->GetAsString(), list->FieldByName("Area")->GetAsString(),
                        list->FieldByName("Area of Provision")->GetAsString(),
                        list->FieldByName("Aspect")->GetAsString()});
    return rows;
}

void PlannerTest::AppendTopicListRows(const std::vector<TPlanRow>& rows) {
    TDataFileTable list(DataFile("data2.OAK"), "temp");
    for (const TPlanRow& row : rows)
        list.Append({{"Activity", row.Activity},
                     {"Area", row.Area},
                     {"Area of Provision", row.Provision},
                     {"Aspect", row.Aspect}});
}

namespace {

// Initialising this constant registers the step, so a child running the same program knows it by
// name. The reply holds the number of files in the pdf folder and any question asked: one file and
// no question give "printed 1".
const bool kPrintShortTermPlanStep =
    RegisterChildStep("print-short-term-plan", [](const std::vector<std::string>& args) {
        if (args.size() != 3) return std::string("usage: print-short-term-plan prefix data-folder root");
        const std::string& root = args[2];
        std::filesystem::create_directories(root + "/pdf");
        std::filesystem::create_directories(root + "/tmp");
        setenv("KELBOR_DATA", args[1].c_str(), 1);
        setenv("KELBOR_PDF_DIR", (root + "/pdf").c_str(), 1);
        setenv("CUPS_SERVER", (root + "/no-server.sock").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        SetBackend(CreateHeadlessBackend());
        InitApplication();
        ELMClassInitialize(UniqueName("kelbor2-child"));
        InitVeroScript();
        // The application gets a name of its own, but the report objects take the caller's prefix:
        // given a test's VeroPrefix, both processes use the same names for their report data
        // connections.
        SetVeroObjectPrefix(args[0]);
        SetPrintersHidden(false);
        Printer()->Refresh();
        std::string asked;
        // Nobody can answer in the child, so a retry question is refused at once and its text goes
        // into the reply.
        TVeroDataSystem::SetRetryQuestion([&asked](const AnsiString& text) {
            asked += " asked " + text;
            return false;
        });
        Application->CreateForm(Form1);
        Form1->ELMButtonPanel1Buttons7Click(nullptr);
        Form1->OAKTable2->First();
        Form1->ELMPrinterComboBox1->SetItemIndex(Form1->ELMPrinterComboBox1->GetItems()->IndexOf("PDF"));
        Form1->PrintShortTermPlan();
        // The handler refers to the local "asked", so it must be removed before the step returns.
        TVeroDataSystem::SetRetryQuestion(nullptr);
        int printed = 0;
        for (const auto& entry : std::filesystem::directory_iterator(root + "/pdf")) printed += entry.is_regular_file();
        return "printed " + std::to_string(printed) + asked;
    });

}  // namespace

std::string PrintShortTermPlanInAnotherPlanner(TChildProcess& child, const std::string& veroPrefix,
                                               const std::string& dataFolder, const std::string& root) {
    // The values follow the step's name in the order of its args 0 to 2, separated by spaces and
    // without quoting.
    return child.Run("print-short-term-plan " + veroPrefix + " " + dataFolder + " " + root);
}

PlannerTest::PlannerTest() : FClockGuard(FClock) {}

void PlannerTest::SetUp() { SetUpOn(CreateHeadlessBackend()); }

// A test that needs another backend calls TearDown first and then this, since SetUp has already
// started the headless one.
void PlannerTest::SetUpOn(std::unique_ptr<TGuiBackend> backend) {
    SampleDataTest::SetUp();
    FConfig = std::make_unique<TEnvGuard>("XDG_CONFIG_HOME", FConfigDir.Path());
    SetBackend(std::move(backend));
    InitApplication();
    Application->SetTitle("Kelbor");
    // Exceptions that reach the application are collected here, so that a test can check or print
    // them.
    Application->SetOnException([this](TObject*, const Exception& e) { Exceptions.push_back(e.GetMessage()); });
    ELMClassInitialize(UniqueName("kelbor2"));
    InitVeroScript();
    // The report data connections of this test meet no other process's. The process's data-connection client
    // keeps the objects of the names it was made with, so it is made again under these.
    VeroPrefix = UniqueName("vero");
    SetVeroObjectPrefix(VeroPrefix);
    VeroFreeDataSystem();
}

// Finds where each of "Page 1" to "Page 6" first occurs in the preview stream and returns the
// numbers by position. With "Page 2" at byte 100 and "Page 1" at byte 900 the result is {2, 1}; a
// number not found is left out.
std::vector<int> PlannerTest::PreviewPages() {
    auto* stream = static_cast<TMemoryStream*>(Form->VrVPSWriter1->GetStream());
    const std::string bytes(static_cast<const char*>(stream->GetMemory()), size_t(stream->GetSize()));
    std::vector<std::pair<size_t, int>> found;
    for (int n = 1; n <= 6; ++n)
        if (size_t at = bytes.find("Page " + std::to_string(n)); at != std::string::npos) found.push_back({at, n});
    std::sort(found.begin(), found.end());
    std::vector<int> pages;
    for (const auto& f : found) pages.push_back(f.second);
    return pages;
}

// The form is deleted while the application it belongs to still exists; without a form that step
// does nothing.
void PlannerTest::TearDown() {
    FreeForm();
    VeroFreeDataSystem();
    ELMClassFinalize();
    DoneApplication();
    ResetWindowSystem();
    SetVeroObjectPrefix("");
    FConfig.reset();
    SampleDataTest::TearDown();
}

TForm1* PlannerTest::StartForm() {
    // A question at start that the test does not answer fails it at once.
    TUnansweredQuestions unanswered(
        [](const std::string& text) { ADD_FAILURE() << "The start asked a question no step answered: " << text; });
    try {
        Form = new TForm1(Application);
    } catch (...) {
        // Passes the exception to the handler set in SetUpOn, so the caller gets null and finds
        // the message in Exceptions.
        Application->HandleException(nullptr);
        return nullptr;
    }
    Form1 = Form;
    Application->SetMainForm(Form);
    Form->Show();
    Pump();
    return Form;
}

bool PlannerWindowShown() {
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        if (Screen->GetForm(i)->GetCaption() == "Kelbor 2" && Screen->GetForm(i)->GetVisible()) return true;
    return false;
}

void PlannerTest::CloseForm() {
    Form->Close();
    // Lets the messages that closing left behind be handled while the form still exists.
    Pump();
    FreeForm();
    // Closing the main form ended the run; a later start in the test is a new run, whose message boxes must not
    // meet an application that is ending.
    Application->ResetTerminated();
}

void PlannerTest::FreeForm() {
    if (!Form) return;
    // The application must not keep a pointer to the form about to be deleted.
    Application->SetMainForm(nullptr);
    delete Form;
    Form = nullptr;
}

void PlannerTest::WithSteps(const std::function<void()>& action, std::vector<std::function<void()>> steps) {
    RunWithSteps(action, std::move(steps));
}

// Setting the index only marks the row; Return takes it. The question this raises is modal and
// holds up Pump until it is closed, so the answer is handed over beforehand as a step.
void PlannerTest::ChooseTopic(const char* topic, TModalResult answer) {
    TELMLabeledListComboBox* combo = Form->ELMLabeledListComboBox1;
    combo->SetFocus();
    combo->DropDown();
    combo->GetListBox()->SetItemIndex(combo->GetItems()->IndexOf(topic));
    WithSteps(
        [&] {
            InjectKeyPress(VK_RETURN, '\r');
            Pump();
        },
        {Answer(answer)});
}

std::function<void()> PlannerTest::Answer(TModalResult result) {
    // The step runs later, so it holds its own copy of the result. Without an active modal box it
    // does nothing, and Questions stays as it was.
    return [this, result] {
        TCustomForm* box = Screen->GetActiveForm();
        if (!box || !box->GetFormState().Contains(fsModal)) return;
        if (auto* message = dynamic_cast<TControl*>(box->FindComponent("MessageLabel")))
            Questions.push_back(message->GetCaption());
        box->SetModalResult(result);
    };
}
