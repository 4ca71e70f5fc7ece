// A data report over a real topic table: the activities grouped by area through a direct data view, a
// heading and a count per area, and a body header repeated at the top of every page the body runs onto.
#include <gtest/gtest.h>

#include <string>

#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrCsCalc.h"
#include "report/model/VrCsData.h"
#include "report/model/VrCsDataBand.h"
#include "report/model/VrDirectDataView.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFiler.h"
#include "app/sample/SampleSources.h"
#include "app/sample/tests/TopicDataFixture.h"

namespace {

// An area's figure serves both to make its records and to check its footer. All six figures
// differ, so a total such as "Activities in the area: 27" belongs to one area only and can be
// counted and placed in the stream; keep them different.
struct TArea {
    const char* Code;
    int Activities;
};
// The index orders activities by name; each name starts with its area's place, so the areas come in turn.
const TArea kAreas[] = {{"CD", 30}, {"CLL", 22}, {"MD", 27}, {"PSED", 19}, {"PD", 24}, {"KUW", 28}};

// The number is padded to two digits because the index sorts names as text and because no name may
// be the start of another. ActivityName(0, 1) gives "1 CD activity 01"; unpadded, it would also be
// found inside "1 CD activity 10" and the counts of one would fail.
AnsiString ActivityName(int area, int n) {
    char name[48];
    std::snprintf(name, sizeof name, "%d %s activity %02d", area + 1, kAreas[area].Code, n);
    return name;
}

// Owner and parent are separate: the texts built below are owned by the page but have a band as
// their parent.
template <class T>
T* Add(TVeroComponent* owner, TVeroComponent* parent, const AnsiString& name, double top, double height) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetTop(top);
    c->SetHeight(height);
    return c;
}

// The location is a single value, made a set here; the occurrences come as a set already, so that
// a caller can join several of them.
TVeroBand* AddBand(TVeroPage* page, TVeroRegion* region, const AnsiString& name, TVeroDataBand* controller,
                   TBandPrintLoc location, TBandPrintOccSet occurrences, double height) {
    auto* band = Add<TVeroBand>(page, region, name, 0, height);
    band->SetControllerBand(controller);
    band->GetBandStyle()->SetPrintLoc(BandSetBit(location));
    band->GetBandStyle()->SetPrintOcc(occurrences);
    return band;
}

void Font(TVeroCustomText* text, int size, bool bold) {
    text->GetOwnFont()->SetSize(size);
    if (bold) text->GetOwnFont()->SetStyle(TFontStyles{fsBold});
}

// The report: one page whose region holds the data band over the topic table and its controlled bands.
void BuildGroupedReport(TVeroProjectManager& project) {
    project.New();
    auto* report = static_cast<TVeroReport*>(project.GetCurrentReport());
    TVeroPage* page = report->GetFirstPage();
    page->SetPaperSize(9);
    auto* view = new TVeroDataView(&project);
    view->SetName("DataView1");
    view->SetConnectionName("VrDataSetConnection1");
    project.AddDataObject(view);
    // The report needs no other column: Activity feeds the rows and the count, Area the group key
    // and the heading.
    for (int column : {tcActivity, tcArea}) {
        auto* field = new TVeroStringField(view);
        field->SetFieldName(TopicColumn(column).Name);
        field->SetName(VeroAutoFieldName(view->GetName(), field->GetFieldName()));
        field->SetParent(view);
    }

    auto* region = Add<TVeroRegion>(page, page, "Region1", 0.75, 10.0);
    region->SetLeft(0.75);
    region->SetWidth(6.77);
    auto* rows = Add<TVeroDataBand>(page, region, "DataBand1", 0, 0.25);
    rows->SetDataView(view);
    auto* activity = Add<TVeroDataText>(page, rows, "Text1", 0.03, 0);
    activity->SetLeft(0.3);
    activity->SetWidth(5);
    activity->SetDataView(view);
    activity->SetDataField("Activity");
    Font(activity, 11, false);

    // The poNewPage bit brings this band back on later pages. The group header below has poFirst
    // alone, so its heading is not repeated when an area runs on.
    TVeroBand* header =
        AddBand(page, region, "BodyHeader", rows, plBodyHeader, BandSetBit(poFirst) | BandSetBit(poNewPage), 0.45);
    auto* title = Add<TVeroText>(page, header, "Text2", 0.05, 0);
    title->SetWidth(6.77);
    title->SetText("Activities by area");
    Font(title, 14, true);

    TVeroBand* groupHeader = AddBand(page, region, "GroupHeader", rows, plGroupHeader, BandSetBit(poFirst), 0.35);
    groupHeader->SetGroupKey("Area");
    groupHeader->SetGroupDataView(view);
    auto* area = Add<TVeroDataText>(page, groupHeader, "Text3", 0.08, 0);
    area->SetWidth(6.77);
    area->SetDataView(view);
    // The data field can be an expression: a quoted literal joined to the column, which gives
    // "Area CD" for a CD record.
    area->SetDataField("'Area ' + Area");
    Font(area, 12, true);

    // Header and footer share key and view, so both break at the same change of area. That gives
    // one group per area only because the index keeps an area's records together.
    TVeroBand* groupFooter = AddBand(page, region, "GroupFooter", rows, plGroupFooter, BandSetBit(poFirst), 0.35);
    groupFooter->SetGroupKey("Area");
    groupFooter->SetGroupDataView(view);
    auto* count = Add<TVeroCalcText>(page, groupFooter, "CalcText1", 0.03, 0);
    count->SetLeft(0.3);
    count->SetWidth(3);
    // The count follows the row band and starts again with each group: the second footer shows 22,
    // not 52 (30 + 22).
    count->SetCalcType(ctCount);
    count->SetController(rows);
    count->SetDataView(view);
    count->SetDataField("Activity");
    count->SetDisplayFormat("\"Activities in the area: \"0");
    Font(count, 11, true);
}

struct GroupedReport : TopicDataTest {
    TVPRenderDevice device{96};
    TVrVPSWriter writer{nullptr};
    TMemoryStream out;
    TVrProject project{nullptr};

    void SetUp() override {
        TopicDataTest::SetUp();
        std::vector<TSampleActivity> topic;
        for (int a = 0; a < 6; ++a)
            for (int n = 1; n <= kAreas[a].Activities; ++n)
                topic.push_back(MakeActivity(ActivityName(a, n), kAreas[a].Code));
        OpenData(topic);
        {
            // The manager lives in this block only. The report is built, saved and gone before the
            // project is given the file, so the run works on what was stored, not on these
            // objects.
            TVeroProjectManager built(nullptr);
            BuildGroupedReport(built);
            built.SaveToFile(Data("Grouped.vro"));
        }
        writer.SetDevice(&device);
        writer.SetStreamMode(smUser);
        writer.SetStream(&out);
        project.SetProjectFile(Data("Grouped.vro"));
        project.SetEngine(&writer);
    }
};

TEST_F(GroupedReport, EachAreaGetsItsHeadingAndCountAndEveryPageTheBodyHeader) {
    // The cursor is put on the last record, "6 KUW activity 28", so that the closing check can
    // tell a restored position from one merely left at the first row.
    OAKTable1->Last();
    project.Execute();
    project.Close();
    const int pages = writer.GetPageCount();
    // The 150 rows of 0.25 and six pairs of 0.35 bands take 41.7, while a page offers 10 less the
    // 0.45 body header, so four pages cannot hold them.
    EXPECT_GE(pages, 4);
    const std::string text(static_cast<const char*>(out.GetMemory()), static_cast<size_t>(out.GetSize()));

    size_t previousFooter = 0;
    for (int a = 0; a < 6; ++a) {
        const std::string heading = std::string("Area ") + kAreas[a].Code;
        const std::string total = "Activities in the area: " + std::to_string(kAreas[a].Activities);
        EXPECT_EQ(Occurrences(out, heading), 1) << heading;  // not repeated when the area goes on overleaf
        const size_t headingAt = text.find(heading);
        const size_t first = text.find(ActivityName(a, 1));
        const size_t last = text.find(ActivityName(a, kAreas[a].Activities));
        const size_t footerAt = text.find(total);
        // A text not found gives npos, the largest value, which would pass as "after" everything;
        // hence the stop here before positions are compared.
        ASSERT_NE(headingAt, std::string::npos) << heading;
        ASSERT_NE(footerAt, std::string::npos) << total;
        EXPECT_LT(previousFooter, headingAt) << heading;
        EXPECT_LT(headingAt, first) << heading;
        EXPECT_LT(last, footerAt) << total;
        EXPECT_EQ(Occurrences(out, total), 1) << total;
        for (int n = 1; n <= kAreas[a].Activities; ++n) EXPECT_EQ(Occurrences(out, ActivityName(a, n)), 1);
        previousFooter = footerAt;
    }
    EXPECT_EQ(Occurrences(out, "Activities by area"), pages);

    // Each page starts with the body header at the region's top and is filled with rows below it.
    for (int p = 1; p <= pages; ++p) {
        // The bitmap has 40 pixels to a layout unit, so the region's 0.75 offsets fall at pixel
        // 30. The body header fills rows 30 to 48, and the next band's text starts below that.
        TBitmap page(331, 468);
        RenderPage(out, p, page);
        EXPECT_GT(DarkShare(page, 30, 31, 130, 45), 0.05) << "body header, page " << p;
        EXPECT_GT(DarkShare(page, 40, 52, 130, 60), 0.02) << "first line, page " << p;
        EXPECT_EQ(DarkShare(page, 0, 0, 28, 468), 0.0) << "left margin, page " << p;
        EXPECT_EQ(DarkShare(page, 0, 0, 331, 29), 0.0) << "above the region, page " << p;
    }
    // The run left the topic table where it stood.
    EXPECT_EQ(OAKTable1->FieldByName("Activity")->GetAsString(), ActivityName(5, kAreas[5].Activities));
}

}  // namespace
