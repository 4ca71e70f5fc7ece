// Rows read by a report through a direct data view over a dataset connection on a table of the database
// engine, in this process (direct calls) and from another process (shared buffer and events), beside walking
// the same table with First/Next. Prints one line per path:
// op=<rows_inproc|rows_xproc> engine=<rows/s> dataset=<rows/s> ratio=<engine/dataset>. Every pass is checked:
// the rows read and the sum of their IDs.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchCheck.h"
#include "bench/RateReporter.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/os/NamedObjects.h"
#include "platform/rtl/Thread.h"
#include "report/model/VrDataSetConnection.h"
#include "report/model/VrDataSystem.h"
#include "report/model/VrDirectDataView.h"
#include "report/model/VrProj.h"
#include "testing/TempFolder.h"

namespace {

constexpr int kRows = 10000;

// The folder of the table files, removed at the end.
TTempFolder& Folder() {
    static TTempFolder folder;
    return folder;
}

// A database file and its table "Rows", open.
struct TRowsTable {
    TOAKDatabase Database{nullptr};
    TOAKTable Table{nullptr};

    TRowsTable(const std::string& file, const AnsiString& name) {
        Database.SetDatabaseName(name);
        Database.SetDatabaseFileName(file);
        Database.SetSilentMode(true);
        Database.Open();
        Table.SetDatabaseName(name);
        Table.SetTableName("Rows");
        Table.Open();
    }
};

// Writes the table of kRows rows into a new database file.
void CreateRowsFile(const std::string& file) {
    TOAKDatabase database(nullptr);
    database.SetDatabaseName("benchcreate");
    database.SetDatabaseFileName(file);
    database.SetSilentMode(true);
    database.CreateDatabase();
    database.Open();
    TOAKTable table(nullptr);
    table.SetDatabaseName("benchcreate");
    table.SetTableName("Rows");
    table.GetFieldDefs()->Add("ID", ftInteger, 0, false);
    table.GetFieldDefs()->Add("Title", ftString, 40, false);
    table.GetFieldDefs()->Add("Area", ftString, 8, false);
    table.GetFieldDefs()->Add("Minutes", ftFloat, 0, false);
    table.CreateTable();
    table.Open();
    static const char* const areas[] = {"CD", "CLL", "MD", "PSED", "PD", "KUW"};
    database.StartTransaction();
    for (int i = 1; i <= kRows; ++i) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(i);
        table.FieldByName("Title")->SetAsString("Activity number " + std::to_string(i));
        table.FieldByName("Area")->SetAsString(areas[i % 6]);
        table.FieldByName("Minutes")->SetAsFloat(15.0 + i % 30);
        table.Post();
    }
    database.Commit();
    table.Close();
    database.Close();
}

TOAKTable& Table() {
    static TRowsTable* rows = new TRowsTable(Folder().File("rows.OAK"), "benchrows");
    return rows->Table;
}

// The sum of the IDs 1 .. kRows.
constexpr int64_t kIdSum = int64_t(kRows) * (kRows + 1) / 2;

// Reads every row through a view named after the connection; answers the rows read and checks them for the op.
int64_t ReadThroughView(const char* connection, const char* op) {
    TVeroProjectManager project{nullptr};
    auto* view = new TVeroDataView(&project);
    view->SetName("DataView1");
    view->SetParent(&project);
    view->SetConnectionName(connection);
    auto* id = new TVeroIntegerField(view);
    id->SetFieldName("ID");
    id->SetParent(view);
    auto* title = new TVeroStringField(view);
    title->SetFieldName("Title");
    title->SetParent(view);
    int64_t rows = 0, ids = 0;
    for (view->First(); !view->Eof(); view->Next()) {
        ids += id->AsInteger();
        benchmark::DoNotOptimize(title->AsString());
        ++rows;
    }
    view->AfterReport();
    BenchCheck().Expect(op, "view rows", rows, kRows);
    BenchCheck().Expect(op, "view ID sum", ids, kIdSum);
    return rows;
}

void ViewInProcess(benchmark::State& state) {
    TVrDataSetConnection server(nullptr);
    server.SetName("BenchRows");
    server.SetDataSet(&Table());
    int64_t rows = 0;
    for (auto _ : state) rows += ReadThroughView("BenchRows", "rows_inproc");
    state.SetItemsProcessed(rows);
}

void WalkDataSet(benchmark::State& state) {
    TOAKTable& table = Table();
    int64_t rows = 0;
    for (auto _ : state) {
        int64_t pass = 0, ids = 0;
        for (table.First(); !table.GetEof(); table.Next()) {
            ids += table.GetFields().GetField(0)->GetAsInteger();
            benchmark::DoNotOptimize(table.GetFields().GetField(1)->GetAsString());
            ++pass;
        }
        for (const char* op : {"rows_inproc", "rows_xproc"}) {
            BenchCheck().Expect(op, "dataset rows", pass, kRows);
            BenchCheck().Expect(op, "dataset ID sum", ids, kIdSum);
        }
        rows += pass;
    }
    state.SetItemsProcessed(rows);
}

// A second process serving the table until told to stop.
class TServingChild {
public:
    TServingChild() {
        FStop = OpenNamedManualEvent(VeroObjectName("benchstop"));
        FPid = fork();
        if (FPid == 0) {
            // A copy of its own: two processes never share one database file here.
            TRowsTable rows(Folder().File("rows-child.OAK"), "benchchild");
            TVrDataSetConnection server(nullptr);
            server.SetName("BenchRemote");
            server.SetDataSet(&rows.Table);
            server.SetRuntimeVisibility(TRuntimeVisibility::rtEndUser);
            while (WaitForSingleObject(FStop, 0) != WAIT_OBJECT_0) CheckSynchronize(20);
            _exit(0);
        }
    }
    ~TServingChild() {
        SetEvent(FStop);
        int status = 0;
        waitpid(FPid, &status, 0);
        CloseNamedEvent(FStop);
    }

private:
    THandle FStop = 0;
    pid_t FPid = -1;
};

void ViewAcrossProcesses(benchmark::State& state) {
    TServingChild child;
    int64_t rows = 0;
    for (auto _ : state) {
        TVeroDataSystem* client = VeroCreateDataSystem();
        client->GainControl();
        rows += ReadThroughView("BenchRemote", "rows_xproc");
        client->ReleaseControl();
    }
    state.SetItemsProcessed(rows);
}

// Wall-clock rates: across processes most of the time is spent waiting for the other side.
BENCHMARK(ViewInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WalkDataSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ViewAcrossProcesses)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    SetVeroObjectPrefix("bench" + std::to_string(getpid()));
    OAKMainInitialization();
    CreateRowsFile(Folder().File("rows.OAK"));
    std::filesystem::copy_file(Folder().File("rows.OAK"), Folder().File("rows-child.OAK"));
    RegisterVeroDataClasses();
    RegisterVeroDataViewClasses();
    benchmark::Initialize(&argc, argv);
    TRateReporter reporter("items_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double dataset = reporter.Rates["WalkDataSet/real_time"];
    for (const auto& [op, name] : {std::pair<const char*, const char*>{"rows_inproc", "ViewInProcess/real_time"},
                                   {"rows_xproc", "ViewAcrossProcesses/iterations:3/real_time"}}) {
        const double engine = reporter.Rates[name];
        if (!(engine > 0 && dataset > 0)) BenchCheck().Expect(op, "timed sides", 0, 2);
        if (BenchCheck().Passed(op))
            std::printf("op=%s engine=%.0f dataset=%.0f ratio=%.3f\n", op, engine, dataset, engine / dataset);
    }
    benchmark::Shutdown();
    return BenchCheck().ExitCode();
}
