// Fixture of the report project tests over real tables: a planner data folder in a temporary folder with one
// topic table ("Minibeasts" in "data.OAK") and the Topic List ("temp" in "data2.OAK"), both open through the
// database components and published by data connections under the planner's names, "VrDataSetConnection1"
// (the topic table) and "VrDataSetConnection3" (the Topic List). The report projects are written into the
// data folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/SysTypes.h"
#include "platform/rtl/Component.h"
#include "testing/TempFolder.h"
#include "app/sample/SampleSources.h"

class TBitmap;
class TMemoryStream;
class TOAKDatabase;
class TOAKTable;
class TVrDataSetConnection;

// Once per test process: shared objects of the data connections get a prefix of this process (other test
// processes publish connections under the same names at the same time), and the report classes are registered.
void PrepareReportProcess();
// A fixture member declared before the fixture's report components prepares the process before they exist.
struct TReportProcess {
    TReportProcess() { PrepareReportProcess(); }
};

// One activity: name and area, the rest made up from the name; `pages` fills EL1 to EL(pages - 1).
TSampleActivity MakeActivity(const AnsiString& name, const AnsiString& area, int pages = 1);

class TopicDataTest : public ::testing::Test {
protected:
    TopicDataTest() { PrepareReportProcess(); }
    void SetUp() override;
    void TearDown() override;

    // Writes the data folder with these activities in the topic table and opens both tables; the Topic
    // List then holds only its header record (deleted here, as the planner does at start-up).
    void OpenData(const std::vector<TSampleActivity>& topic);
    // Appends a record to the Topic List.
    void AddToTopicList(const TSampleActivity& activity);
    std::string Data(const std::string& name) const { return Folder.File("data/" + name); }

    TTempFolder Folder;
    std::unique_ptr<TComponent> Form;
    TOAKDatabase* OAKDatabase1 = nullptr;
    TOAKDatabase* OAKDatabase2 = nullptr;
    TOAKTable* OAKTable1 = nullptr;
    TOAKTable* OAKTable2 = nullptr;
    TVrDataSetConnection* VrDataSetConnection1 = nullptr;
    TVrDataSetConnection* VrDataSetConnection3 = nullptr;
};

// Renders page `page` of recorded pages at 40 pixels per inch onto `bitmap` (made 331 by 468 pixels for A4),
// whitened first.
void RenderPage(TMemoryStream& recorded, int page, TBitmap& bitmap);
// Share of the pixels of a box that are dark.
double DarkShare(TBitmap& page, int x1, int y1, int x2, int y2);
// How often `what` occurs in the recorded pages.
int Occurrences(TMemoryStream& recorded, const std::string& what);
