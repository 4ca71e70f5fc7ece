/*
 * Builds a small data folder from activities made in code, opens it as a topic table and a topic
 * list, and connects both to the report components. SetUp starts the engine, OpenData must run
 * before AddToTopicList, and TearDown releases everything the Form owns. The remaining helpers
 * turn a recorded report into pixels or raw text that a test can measure.
 */
#include "app/sample/tests/TopicDataFixture.h"

#include <atomic>
#include <filesystem>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrDataComm.h"
#include "report/model/VrDataSetConnection.h"
#include "report/output/VpRenderCanvas.h"
#include "testing/ChildProcess.h"
#include "app/sample/ReportProjects.h"
#include "app/sample/SampleDataWriter.h"

// Fills the required fields and one extra text for each page after the first. With pages at 3, EL1
// reads "Page 2 of ..." and EL2 "Page 3 of ...". One or less adds none, and anything above 6 still
// fills only the five available.
TSampleActivity MakeActivity(const AnsiString& name, const AnsiString& area, int pages) {
    TSampleActivity a;
    a.Fields[tcActivity] = name;
    a.Fields[tcArea] = area;
    a.Fields[tcAreaOfProvision] = "Garden";
    a.Fields[tcAspect] = "Exploring";
    a.Fields[tcLearningIntention] = "To look closely at " + name + ".";
    a.Fields[tcResources] = "Hand lenses\r\nTrays\r\n";
    a.Fields[tcWhatToDo] = "Look for " + name + " together.\r\n";
    for (int n = 1; n < pages && n <= 5; ++n)
        a.Fields[tcEL1 + n - 1] = "Page " + IntToStr(n + 1) + " of " + name + "\r\n";
    return a;
}

void PrepareReportProcess() {
    // The static initialiser runs once per process, even if several threads call this together.
    // The prefix is set before the first project is constructed, so that project is already made
    // under it.
    static const bool prepared = [] {
        SetVeroObjectPrefix(UniqueName("vero"));
        // The first project registers the report classes and makes the process's data-connection client.
        TVrProject first(nullptr);
        return true;
    }();
    (void)prepared;
}

void TopicDataTest::SetUp() {
    OAKMainInitialization();
    Form = std::make_unique<TComponent>(nullptr);
}

void TopicDataTest::TearDown() {
    // The components must go before the engine is shut down. The fixture's table, database and
    // connection pointers are invalid from here on.
    Form.reset();
    OAKMainFinalization();
}

void TopicDataTest::OpenData(const std::vector<TSampleActivity>& topic) {
    // The library is filled directly, without the source parser, so a test may use a topic that
    // has too few activities for a source file.
    TSampleLibrary library;
    library.Topics.push_back({"Minibeasts", {}, topic});
    library.Header = {"Minibeasts", "12/03/2025", "04/04/2025"};
    // The hook puts the report projects into the staging folder, so they belong to the same build
    // as the data files. The target must not exist beforehand.
    WriteSampleDataFolder(library, Data(""), [](const std::string& staging) { WriteReportProjects(staging); });

    // Shared by all tests in the process, so a database name is never used twice.
    static std::atomic<int> databases{0};
    const auto open = [&](const std::string& file, const AnsiString& tableName, TOAKDatabase*& database) {
        database = new TOAKDatabase(Form.get());
        database->SetDatabaseName("topicdata" + std::to_string(++databases));
        database->SetDatabaseFileName(file);
        database->SetSilentMode(true);
        database->Open();
        auto* table = new TOAKTable(Form.get());
        table->SetDatabaseName(database->GetDatabaseName());
        table->SetTableName(tableName);
        table->SetIndexName("IndexName");
        table->SetFiltered(true);
        table->Open();
        return table;
    };
    OAKTable1 = open(Data("data.OAK"), "Minibeasts", OAKDatabase1);
    OAKTable2 = open(Data("data2.OAK"), "temp", OAKDatabase2);
    // Removes the "ZZZ" header record, the only one in a new list, so tests begin with an empty
    // list.
    if (OAKTable2->FindLast()) OAKTable2->Delete();

    VrDataSetConnection1 = new TVrDataSetConnection(Form.get());
    VrDataSetConnection1->SetName("VrDataSetConnection1");
    VrDataSetConnection1->SetDataSet(OAKTable1);
    VrDataSetConnection3 = new TVrDataSetConnection(Form.get());
    VrDataSetConnection3->SetName("VrDataSetConnection3");
    VrDataSetConnection3->SetDataSet(OAKTable2);
}

void TopicDataTest::AddToTopicList(const TSampleActivity& activity) {
    OAKTable2->Append();
    // Empty texts are skipped so those fields stay null, as they are in a written data folder.
    for (int column = 0; column < tcColumnCount; ++column)
        if (!activity.Fields[column].empty())
            OAKTable2->FieldByName(TopicColumn(column).Name)->SetAsString(activity.Fields[column]);
    OAKTable2->Post();
}

void RenderPage(TMemoryStream& recorded, int page, TBitmap& bitmap) {
    // Paints the background white first, so dark pixels measured afterwards come from the rendered
    // page.
    bitmap.GetCanvas()->FillSolid(TRect{0, 0, 331, 468}, clWhite);
    TVrRenderCanvas render(nullptr);
    render.SetCanvas(bitmap.GetCanvas());
    render.SetResolution(40, 40);
    render.SetFirstPage(page);
    render.SetLastPage(page);
    // Rewinding lets the same recording be rendered again for another page.
    recorded.SetPosition(0);
    render.Render(&recorded);
}

// Returns the share, from 0 to 1, of pixels whose red, green and blue are all below 128, so pure
// red does not count. The right and bottom edges are excluded, and the rectangle must not be empty
// because its pixel count is the divisor.
double DarkShare(TBitmap& page, int x1, int y1, int x2, int y2) {
    int hits = 0, total = 0;
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            const uint32_t c = page.PixelAt(x, y) & 0xFFFFFF;
            ++total;
            if (((c >> 16) & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && (c & 0xFF) < 128) ++hits;
        }
    }
    return double(hits) / total;
}

// Searches the recording's raw bytes without moving the stream position. Matches do not overlap,
// so "aa" is found twice in "aaaa". The search advances by the length of the wanted text, which
// therefore must not be empty.
int Occurrences(TMemoryStream& recorded, const std::string& what) {
    const std::string text(static_cast<const char*>(recorded.GetMemory()), static_cast<size_t>(recorded.GetSize()));
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}
