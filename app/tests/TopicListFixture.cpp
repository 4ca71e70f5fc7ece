#include "app/tests/TopicListFixture.h"

#include <filesystem>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/gui/StdCtrls.h"
#include "platform/print/Printers.h"
#include "platform/rtl/Clock.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrDataComm.h"
#include "report/model/VrDataSystem.h"
#include "report/model/VrDataSetConnection.h"
#include "report/output/VpDevice.h"
#include "testing/ChildProcess.h"
#include "testing/gui/ModalDriver.h"
#include "testing/print/PrintTestSupport.h"

namespace fs = std::filesystem;

namespace {
TOAKTable* OpenTable(TComponent* owner, const std::string& file, const AnsiString& databaseName,
                     const AnsiString& tableName) {
    auto* database = dynamic_cast<TOAKDatabase*>(owner->FindComponent(databaseName));
    if (database == nullptr) {
        database = new TOAKDatabase(owner);
        database->SetName(databaseName);
        database->SetDatabaseName(databaseName);
        database->SetDatabaseFileName(file);
        database->SetPassword("plumtreebox");
        database->Open();
    }
    auto* table = new TOAKTable(owner);
    table->SetDatabaseName(databaseName);
    table->SetTableName(tableName);
    table->SetIndexName("IndexName");
    table->SetFiltered(true);
    table->Open();
    return table;
}
}  // namespace

void TopicListTest::SetUp() {
    SampleDataTest::SetUp();
    OAKMainInitialization();
    Session = std::make_unique<THeadlessSession>();
    RegisterVeroStdClasses();
    // Other test processes running reports at the same time use shared objects of their own. The process's
    // data-connection client keeps the objects of the names it was made with, so it is made again under these.
    SetVeroObjectPrefix(UniqueName("vero"));
    VeroFreeDataSystem();
    Output = std::make_unique<TTempFolder>();
    PdfFolder = Output->File("pdf");
    fs::create_directories(PdfFolder);
    fs::create_directories(Output->File("tmp"));
    setenv("KELBOR_PDF_DIR", PdfFolder.c_str(), 1);
    setenv("CUPS_SERVER", Output->File("no-server.sock").c_str(), 1);
    setenv("TMPDIR", Output->File("tmp").c_str(), 1);
    SetPrintersHidden(false);
    Printer()->Refresh();
    ASSERT_TRUE(GlobalPrinterDevice()->SelectPrinter("PDF", true));

    Owner = std::make_unique<TComponent>(nullptr);
    TopicList = OpenTable(Owner.get(), DataFolder + "/data2.OAK", "data2oak", "temp");
    while (!TopicList->IsEmpty()) TopicList->Delete();
    // The short-term plan report reads the current plan by this name, as it does from the main form.
    auto* connection = new TVrDataSetConnection(Owner.get());
    connection->SetName("VrDataSetConnection3");
    connection->SetDataSet(TopicList);
}

void TopicListTest::TearDown() {
    if (Application) Application->SetOnIdle(nullptr);
    Owner.reset();
    VeroFreeDataSystem();
    Session.reset();
    OAKMainFinalization();
    unsetenv("TMPDIR");
    unsetenv("CUPS_SERVER");
    unsetenv("KELBOR_PDF_DIR");
    Printer()->Refresh();
    Output.reset();
    SampleDataTest::TearDown();
}

TOAKTable& TopicListTest::OpenTopic(const AnsiString& name, const AnsiString& filter) {
    Topic = OpenTable(Owner.get(), DataFolder + "/data.OAK", "dataoak", name);
    Topic->SetFilterText(filter);
    return *Topic;
}

void TopicListTest::GoToActivity(const AnsiString& activity) {
    ASSERT_TRUE(Topic->Locate("Activity", Variant(activity), TLocateOptions())) << activity;
}

void TopicListTest::AddPlan(const AnsiString& activity, const AnsiString& area) {
    TopicList->Append();
    TopicList->FieldByName("Activity")->SetAsString(activity);
    TopicList->FieldByName("Area")->SetAsString(area);
    TopicList->Post();
}

std::vector<std::string> TopicListTest::Plans() {
    std::vector<std::string> plans;
    TopicList->First();
    while (!TopicList->GetEof()) {
        plans.push_back(TopicList->FieldByName("Activity")->GetAsString() + "|" +
                        TopicList->FieldByName("Area")->GetAsString());
        TopicList->Next();
    }
    return plans;
}

void TopicListTest::Drive(std::vector<TModalStep> steps) {
    auto turn = std::make_shared<size_t>(0);
    auto idle = std::make_shared<int>(0);
    Application->SetOnIdle([this, steps, turn, idle](TObject*, bool&) {
        TCustomForm* f = Screen->GetActiveForm();
        if (!f || !f->GetFormState().Contains(fsModal)) return;
        if (*turn < steps.size()) {
            auto* message = dynamic_cast<TControl*>(f->FindComponent("Message"));
            Asked.push_back(message ? message->GetText() : "<" + f->GetCaption() + ">");
            steps[(*turn)++](*f);
        } else if (++*idle > 50) {
            f->SetModalResult(mrAbort);
        }
    });
}

void TopicListTest::Answer(const std::vector<TModalResult>& results) {
    std::vector<TModalStep> steps;
    for (TModalResult result : results) steps.push_back([result](TCustomForm& f) { f.SetModalResult(result); });
    Drive(std::move(steps));
}

bool TopicListTest::PdfReader() { return ProgramOnPath("pdftotext"); }

std::map<std::string, std::string> TopicListTest::PdfTexts() const {
    std::map<std::string, std::string> texts;
    TSystemClock real;
    TClockGuard guard(real);
    for (const auto& entry : fs::directory_iterator(PdfFolder)) {
        std::string text;
        EXPECT_EQ(RunProgram({"pdftotext", entry.path().string(), "-"}, &text), 0) << entry.path();
        texts[entry.path().filename().string()] = text;
    }
    return texts;
}
