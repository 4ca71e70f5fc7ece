// A data report of about 200 pages printed straight to the platform's PDF printer through a report system,
// without windows: a data band over a topic table read through a direct data view, a group header per area
// and a memo per row. Prints one line: op=report_pdf pages=<n> s=<seconds> MB=<peak resident MB>, then
// pages/s; a report that laid out no page or wrote no PDF prints no figures and fails.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/BenchCheck.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/print/Printers.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrCsData.h"
#include "report/model/VrCsDataBand.h"
#include "report/model/VrDataComm.h"
#include "report/model/VrDataSetConnection.h"
#include "report/model/VrDirectDataView.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/output/VpDevice.h"
#include "report/output/VpSystem.h"
#include "testing/TempFolder.h"

namespace {

// About eleven rows a page: 2,200 rows make 200 pages.
constexpr int kRows = 2200;
// The order counts: CreateTopicTable puts each area's position, plus one, at the front of its
// activity names, so sorting by name gives the areas in this order. The literal 6 in its area
// calculation is the length of this array.
const char* const kAreas[] = {"CD", "CLL", "MD", "PSED", "PD", "KUW"};

// A topic table whose index order is area by area.
void CreateTopicTable(TOAKDatabase& database, TOAKTable& table) {
    // The caller has already given the database its name and file. The table is left open and
    // positioned by the inserts, ready to be handed to the connection.
    database.CreateDatabase();
    database.Open();
    table.SetDatabaseName(database.GetDatabaseName());
    table.SetTableName("Topic");
    table.GetFieldDefs()->Add("Activity", ftString, 60, false);
    table.GetFieldDefs()->Add("Area", ftString, 20, false);
    table.GetFieldDefs()->Add("What To Do", ftMemo, 0, false);
    table.GetIndexDefs()->Add("IndexName", "Activity", TIndexOptions());
    table.CreateTable();
    // Chosen before Open so that the report later reads the rows in Activity order rather than in
    // whatever order they are stored.
    table.SetIndexName("IndexName");
    table.Open();
    // One transaction spans all the inserts, so they are committed together instead of row by row.
    database.StartTransaction();
    for (int i = 0; i < kRows; ++i) {
        // Integer division splits the rows into six nearly equal runs: i = 366 gives 2196 / 2200 =
        // 0, i = 367 gives 2202 / 2200 = 1, and the last row, 2199, gives 5.
        const int area = i * 6 / kRows;
        char name[64];
        // Row 367 becomes "2 CLL activity 0367". The leading digit keeps an area's rows together
        // in the index, and the zero padding makes text order agree with number order within it.
        std::snprintf(name, sizeof name, "%d %s activity %04d", area + 1, kAreas[area], i);
        table.Append();
        table.FieldByName("Activity")->SetAsString(name);
        table.FieldByName("Area")->SetAsString(kAreas[area]);
        table.FieldByName("What To Do")
            ->SetAsString(std::string("Gather the children on the carpet and talk about ") + name +
                          ". Show the pictures, ask what they notice and let each child try it in turn.\r\n"
                          "Safety: keep small parts away from the youngest children.\r\n");
        table.Post();
    }
    database.Commit();
}

// T needs a constructor taking the owner, plus the setters used here. Owner and parent are
// separate: BuildReport passes the page as owner throughout, while the parent decides the nesting
// (region in page, band in region, text in band).
template <class T>
T* Add(TVeroComponent* owner, TVeroComponent* parent, const AnsiString& name, double top, double height) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetTop(top);
    c->SetHeight(height);
    return c;
}

// Fills the empty project it is given with one view, its three fields and one page. Nothing is
// read from the table here; the view refers to its data by connection name only.
void BuildReport(TVeroProjectManager& project) {
    project.New();
    auto* report = static_cast<TVeroReport*>(project.GetCurrentReport());
    TVeroPage* page = report->GetFirstPage();
    page->SetPaperSize(9);
    auto* view = new TVeroDataView(&project);
    view->SetName("DataView1");
    // Must equal the name Run gives its TVrDataSetConnection, since this string is the only link
    // between the report and the table.
    view->SetConnectionName("BenchTopic");
    project.AddDataObject(view);
    for (const char* name : {"Activity", "Area"}) {
        auto* field = new TVeroStringField(view);
        field->SetFieldName(name);
        field->SetName(VeroAutoFieldName("DataView1", name));
        field->SetParent(view);
    }
    auto* memoField = new TVeroMemoField(view);
    memoField->SetFieldName("What To Do");
    memoField->SetName(VeroAutoFieldName("DataView1", "What To Do"));
    memoField->SetParent(view);

    auto* region = Add<TVeroRegion>(page, page, "Region1", 0.75, 10.2);
    region->SetLeft(0.75);
    region->SetWidth(6.77);
    auto* rows = Add<TVeroDataBand>(page, region, "DataBand1", 0, 0.6);
    rows->SetDataView(view);
    rows->SetAllowSplit(true);
    auto* name = Add<TVeroDataText>(page, rows, "Text1", 0.05, 0);
    name->SetWidth(6.77);
    name->SetDataView(view);
    name->SetDataField("Activity");
    name->GetOwnFont()->SetStyle(TFontStyles{fsBold});
    auto* memo = Add<TVeroDataMemo>(page, rows, "Memo1", 0.3, 0.2);
    memo->SetLeft(0.2);
    // Indented by 0.2, the memo ends at 0.2 + 6.5 = 6.7, just inside the region's width of 6.77.
    memo->SetWidth(6.5);
    memo->SetDataView(view);
    // The angle brackets hold together a field name that contains spaces; "Activity" above needs
    // none.
    memo->SetDataField("<What To Do>");

    auto* header = Add<TVeroBand>(page, region, "GroupHeader", 0, 0.4);
    // Ties the header to the data band whose rows it groups. Grouping on Area yields one header
    // per area only because the index delivers each area's rows consecutively.
    header->SetControllerBand(rows);
    header->GetBandStyle()->SetPrintLoc(BandSetBit(plGroupHeader));
    header->SetGroupKey("Area");
    header->SetGroupDataView(view);
    auto* area = Add<TVeroDataText>(page, header, "Text2", 0.08, 0);
    area->SetWidth(6.77);
    area->SetDataView(view);
    // An expression instead of a plain field name: a literal joined to the field's value, giving
    // for example "Area CD".
    area->SetDataField("'Area ' + Area");
    area->GetOwnFont()->SetSize(13);
    area->GetOwnFont()->SetStyle(TFontStyles{fsBold});
}

// Prepares the printer, the table and the report file, then times only the execution of the
// project. Returns 1 without a PDF printer, the check's exit code when a check fails, and 0
// otherwise.
int Run() {
    TTempFolder folder;
    const std::string pdfs = folder.File("pdf");
    std::filesystem::create_directories(pdfs);
    setenv("KELBOR_PDF_DIR", pdfs.c_str(), 1);
    // The platform's own PDF printer, not one of a print scheduler.
    setenv("CUPS_SERVER", folder.File("no-server.sock").c_str(), 1);
    // The process id keeps the named objects of runs going on at the same time apart.
    SetVeroObjectPrefix("benchpdf" + std::to_string(getpid()));
    SetPrintersHidden(false);
    // Comes after both environment variables and the visibility setting, so the printer list is
    // rebuilt with them in place.
    Printer()->Refresh();
    if (!GlobalPrinterDevice()->SelectPrinter("PDF", true)) {
        std::fprintf(stderr, "report_pdf: no PDF printer\n");
        return 1;
    }
    OAKMainInitialization();
    int pages = 0;
    double seconds = 0, generated = 0;
    {
        // This block ends before OAKMainFinalization, so every database and report object is
        // destroyed while the engine is still initialized. Destruction runs backwards: project,
        // system, connection, table, database.
        TOAKDatabase database(nullptr);
        database.SetDatabaseName("benchpdf");
        database.SetDatabaseFileName(folder.File("topic.OAK"));
        database.SetSilentMode(true);
        TOAKTable table(nullptr);
        CreateTopicTable(database, table);
        TVrDataSetConnection connection(nullptr);
        connection.SetName("BenchTopic");
        connection.SetDataSet(&table);

        TVrSystem system(nullptr);
        system.SetSystemSetups(TSystemSetups{});
        system.SetSystemOptions(TSystemOptions{});
        system.SetDefaultDest(rdPrinter);
        TVrProject project(nullptr);
        {
            // The report is built in a separate project manager and passed on through a file; the
            // builder is gone before the other project opens that file.
            TVeroProjectManager built(nullptr);
            BuildReport(built);
            built.SaveToFile(folder.File("bench.vro"));
        }
        project.SetProjectFile(folder.File("bench.vro"));
        project.SetEngine(&system);
        // Filling the table and building the report are already done, so neither counts towards
        // the time.
        const auto start = std::chrono::steady_clock::now();
        // Runs within Execute and writes to Run's locals by reference. Without a base report,
        // pages stays 0 and the check below fails.
        system.SetOnAfterPrint([&](TObject*) {
            if (TBaseReport* engine = system.GetBaseReport()) pages = engine->GetCurrentPage();
            generated = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        project.Execute();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        project.Close();
        table.Close();
        database.Close();
    }
    OAKMainFinalization();
    uintmax_t bytes = 0;
    // Adds up whatever files the print left in the folder; an empty folder leaves 0, which fails
    // the "PDF written" check.
    for (const auto& e : std::filesystem::directory_iterator(pdfs)) bytes += e.file_size();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The comparison turns into 1 or 0, so the check asks for at least one page, not for an exact
    // count.
    BenchCheck().Expect("report_pdf", "pages laid out", pages > 0, 1);
    BenchCheck().Expect("report_pdf", "PDF written", bytes > 0, 1);
    if (!BenchCheck().Passed("report_pdf")) return BenchCheck().ExitCode();
    // Linux reports ru_maxrss in kilobytes, so 204800 prints as 200 MB. It is the peak of the
    // whole process, including the filling of the table.
    std::printf("op=report_pdf pages=%d s=%.2f MB=%.0f\n", pages, seconds, usage.ru_maxrss / 1024.0);
    // Where the time goes: laying the pages out (data rows, bands, memos) until the last page is done, then
    // drawing them into the PDF file.
    std::printf("pages/s=%.1f generate_s=%.2f print_s=%.2f pdf_MB=%.1f\n", seconds > 0 ? pages / seconds : 0.0,
                generated, seconds - generated, bytes / 1048576.0);
    return 0;
}

}  // namespace

int main() {
    try {
        // Catching here also guarantees that the stack is unwound, so the destructors in Run, the
        // temporary folder's among them, run when something throws.
        return Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report_pdf: %s\n", e.what());
        return 1;
    }
}
