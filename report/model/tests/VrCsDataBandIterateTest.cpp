/*
 * Checks how a data band walks its view and spreads rows, headers, footers and details over pages.
 * Note bands and a row note add their names or the current Cust value to g_rowsPrinted as they are
 * drawn, and PrintPages joins these into one string with a bar between pages, so an expected
 * string shows order and page breaks together. A test changes the bands first, then calls Start,
 * then PrintPages; calling Start again begins a new run with the same objects. Heights are chosen
 * so that sums against the region height decide where a page ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "report/model/VrCsDataBand.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "testing/report/VpTestSupport.h"
#include "testing/report/VrTestDataView.h"

namespace {
std::vector<std::string> g_rowsPrinted;

// A band that notes its name where it is drawn (and its top when asked).
class TNoteBand : public TVeroBand {
public:
    using TVeroBand::TVeroBand;
    bool WithTop = false;
    void Print(TBaseReport*) override {
        char text[64];
        snprintf(text, sizeof text, "%s@%.2f", GetName().c_str(), PageTop());
        g_rowsPrinted.push_back(WithTop ? std::string(text) : GetName());
    }
};

// A control that notes the current row's Cust value where it is drawn (and its place when asked).
class TRowNote : public TVeroControl {
public:
    using TVeroControl::TVeroControl;
    // Has to be set before the first print, and again when the data band gets another view whose
    // rows should be shown.
    TVeroBaseDataView* View = nullptr;
    bool WithPlace = false;
    void Print(TBaseReport*) override {
        std::string text = View->FieldByName("Cust")->AsString();
        if (WithPlace) {
            char place[48];
            snprintf(place, sizeof place, "@%.2f,%.2f", PageLeft(), PageTop());
            text += place;
        }
        g_rowsPrinted.push_back(text);
    }
};

struct DataBands : ::testing::Test {
    TRecorder recorder;
    TVrVPSWriter& writer = *recorder.Writer;
    TVeroProjectManager project{nullptr};
    TVeroPage* page = nullptr;
    TVeroRegion* region = nullptr;
    TVrTestDataView* view = nullptr;
    TVeroDataBand* data = nullptr;
    TRowNote* note = nullptr;

    void SetUp() override {
        g_rowsPrinted.clear();
        RegisterVrTestDataView();
        page = new TVeroPage(&project);
        page->SetName("Page1");
        page->SetParent(&project);
        region = new TVeroRegion(page);
        region->SetName("Region1");
        region->SetParent(page);
        region->SetWidth(4.0);
        region->SetHeight(10.0);
        view = MakeView("Orders", {"A", "A", "B", "C"});
        data = new TVeroDataBand(page);
        data->SetName("Rows");
        data->SetParent(region);
        data->SetHeight(0.5);
        data->SetDataView(view);
        note = new TRowNote(page);
        note->SetName("Note");
        note->SetParent(data);
        note->SetHeight(0.1);
        note->SetWidth(1.0);
        note->View = view;
        writer.Start();
    }
    void TearDown() override {
        writer.Finish();
        VrClearTestTables();
    }
    // Replaces whatever the named table held, so the view sees exactly the given customers; an
    // empty list makes a view without rows.
    TVrTestDataView* MakeView(const char* name, const std::vector<const char*>& custs) {
        TVrTestTable& table = VrTestTable(name);
        table = TVrTestTable();
        table.Columns = VrTestColumns({{"Cust", dtString}});
        for (const char* cust : custs) table.Rows.push_back({cust});
        auto* v = new TVrTestDataView(&project);
        v->SetName(name);
        v->SetParent(&project);
        v->SetSource(name);
        v->CreateFields();
        return v;
    }
    TNoteBand* Controlled(const char* name, TBandPrintLoc location, double height = 0.5) {
        auto* band = new TNoteBand(page);
        band->SetName(name);
        band->SetParent(region);
        band->SetHeight(height);
        band->SetControllerBand(data);
        band->GetBandStyle()->SetPrintLoc(BandSetBit(location));
        return band;
    }
    // A band without a controller. SendToBack puts it ahead of the data band in the child order,
    // so it is drawn first although it was created later.
    TNoteBand* TopLevel(const char* name, double height) {
        auto* band = new TNoteBand(page);
        band->SetName(name);
        band->SetParent(region);
        band->SetHeight(height);
        band->SendToBack();
        return band;
    }
    // BeforeReport resets the region for a new run; SaveAdjusted then follows for the children, so
    // changes to bands have to be made before this call.
    void Start() {
        region->BeforeReport();
        for (int i = 0; i < region->ChildCount(); ++i) static_cast<TVeroControl*>(region->Child(i))->SaveAdjusted();
    }
    // Prints pages until the region is done; each page's drawing joined by " ", pages by " | ".
    std::string PrintPages(int most = 10) {
        std::string result;
        // The page limit keeps a region that doesn't finish from looping for ever; such a run ends
        // in " ...", which no expected string contains.
        for (int pageNo = 0; pageNo < most; ++pageNo) {
            g_rowsPrinted.clear();
            region->PrintAll(&writer);
            if (pageNo > 0) result += " | ";
            for (size_t i = 0; i < g_rowsPrinted.size(); ++i) result += (i > 0 ? " " : "") + g_rowsPrinted[i];
            if (region->IsFinished()) return result;
        }
        return result + " ...";
    }
};

TEST_F(DataBands, GroupHeadersAndFootersFollowTheKeyAndBodyBandsFrameTheRows) {
    Controlled("BH", plBodyHeader);
    TNoteBand* gh = Controlled("GH", plGroupHeader);
    gh->SetGroupDataView(view);
    gh->SetGroupKey("Cust");
    TNoteBand* gf = Controlled("GF", plGroupFooter);
    gf->SetGroupDataView(view);
    gf->SetGroupKey("Cust");
    Controlled("BF", plBodyFooter);
    TopLevel("Top", 0.1);
    // Keep-together trials run the group rules too but leave them as they were.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        data->SetKeepBodyTogether(keep);
        data->SetKeepRowTogether(keep);
        Start();
        EXPECT_EQ(PrintPages(), "Top BH GH A A GF GH B GF GH C GF BF");
    }
}

// A module whose handler puts rows of customers A and B into one group.
class TMergeModule : public TVeroModule {
public:
    // Points at the caller's string, not at a copy. Run writes the merged name through it, which
    // is how the new group value gets back, so the argument has to be pushed before Run.
    AnsiString* Value = nullptr;
    std::vector<std::string> Seen;
    void PushTypedArgument(TVeroArgKind kind, void* address) override {
        if (kind == TVeroArgKind::String) Value = static_cast<AnsiString*>(address);
    }
    void Run(int32_t, bool& suspended) override {
        suspended = false;
        Seen.push_back(*Value);
        if (*Value == "A" || *Value == "B") *Value = "AB";
    }
};

TEST_F(DataBands, OnGetGroupRewritesTheGroupValue) {
    auto module = std::make_unique<TMergeModule>();
    // The raw pointer is taken before the module moves into the page, because the unique_ptr is
    // empty afterwards.
    TMergeModule* handler = module.get();
    page->SetModule(std::move(module));
    TNoteBand* gh = Controlled("GH", plGroupHeader);
    gh->SetGroupDataView(view);
    gh->SetGroupKey("Cust");
    auto* event = new TVeroStringEvent;
    event->SetModuleOwner(page);
    gh->SetOnGetGroup(event);
    Start();
    // A, A and B all become AB, so the header is drawn for the first row and then not until C. The
    // handler sees the original values, once per row.
    EXPECT_EQ(PrintPages(), "GH A A B GH C");
    EXPECT_EQ(handler->Seen, (std::vector<std::string>{"A", "A", "B", "C"}));
    view->First();
    EXPECT_EQ(gh->GroupValue(), "|AB|");
}

TEST_F(DataBands, MaxRowsStopsTheBodyBeforeItsFooter) {
    view = MakeView("Ten", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    data->SetDataView(view);
    note->View = view;
    data->SetMaxRows(3);
    Controlled("BF", plBodyFooter);
    Start();
    EXPECT_EQ(PrintPages(), "1 2 3 BF");
}

// Without rows even the body header and footer stay away, and no new page is asked for. The note
// still points at the Orders view, but it isn't drawn.
TEST_F(DataBands, NoRowsOrNoViewPrintNoBody) {
    Controlled("BH", plBodyHeader);
    Controlled("BF", plBodyFooter);
    for (bool withView : {true, false}) {
        SCOPED_TRACE(withView);
        data->SetDataView(withView ? MakeView("Empty", {}) : nullptr);
        Start();
        EXPECT_EQ(PrintPages(), "");
        EXPECT_FALSE(region->GetNewPageRequested());
    }
}

TEST_F(DataBands, InitToFirstFalseStartsAtTheCurrentRow) {
    data->SetInitToFirst(false);
    view->First();
    view->Next();
    view->Next();
    Start();
    EXPECT_EQ(PrintPages(), "B C");
}

TEST_F(DataBands, ABreakResumesAtTheRowAndRepeatsTheBodyHeaderOnlyWhenAskedTo) {
    struct Case {
        TBandPrintOccSet occurrences;
        TBandPrintLocSet reprintLocs;
        const char* pages;
    };
    // At 1.5 high the region holds three bands of 0.5. With the header repeated, page two is full
    // after B and C, so the footer moves to a third page under another header. In the last case
    // the header may repeat on a new page, but its reprint locations name just the body footer;
    // the break falls at a row, so it stays away.
    const Case cases[] = {
        {BandSetBit(poFirst) | BandSetBit(poNewPage), 0xFF, "BH A A | BH B C | BH BF"},
        {BandSetBit(poFirst), 0xFF, "BH A A | B C BF"},
        {BandSetBit(poFirst) | BandSetBit(poNewPage), BandSetBit(plBodyFooter), "BH A A | B C BF"},
    };
    region->SetHeight(1.5);
    TNoteBand* header = Controlled("BH", plBodyHeader);
    Controlled("BF", plBodyFooter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        header->GetBandStyle()->SetPrintOcc(c.occurrences);
        header->SetReprintLocs(c.reprintLocs);
        Start();
        EXPECT_EQ(PrintPages(), c.pages);
    }
}

TEST_F(DataBands, KeepRowTogetherMovesAWholeRowWithoutAdvancingTheView) {
    region->SetHeight(2.6);
    TopLevel("Top", 0.2);
    Controlled("Detail", plDetail, 0.4);
    data->SetKeepRowTogether(true);
    Start();
    // Two rows of 0.9 inch fit under the top band; the third would split between strip and detail.
    EXPECT_EQ(PrintPages(), "Top A Detail A Detail | B Detail C Detail");
    // Without the rule, B's strip takes the space from 2.0 to 2.5 and leaves 0.1. The next page
    // resumes at B's detail and doesn't draw the strip again.
    data->SetKeepRowTogether(false);
    Start();
    EXPECT_EQ(PrintPages(), "Top A Detail A Detail B | Detail C Detail");
}

TEST_F(DataBands, KeepBodyTogetherAndOrphanRowsMoveTheBodyWhenItsStartDoesNotFit) {
    struct Case {
        bool keepBody;
        int orphans;
        const char* pages;
    };
    // Below the top band 2.1 is left. Header and three rows need 2.0 and fit, so three orphan rows
    // don't move the body. Header and four rows need 2.5, so the whole body or four orphan rows do
    // move it. A fresh page of 2.3 is too small as well, yet the body starts there and C goes on
    // to the next page.
    const Case cases[] = {
        {false, 0, "Top BH A A B | C"},
        {true, 0, "Top | BH A A B | C"},
        {false, 3, "Top BH A A B | C"},
        {false, 4, "Top | BH A A B | C"},
    };
    region->SetHeight(2.3);
    TopLevel("Top", 0.2);
    Controlled("BH", plBodyHeader);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        data->SetKeepBodyTogether(c.keepBody);
        data->SetOrphanRows(c.orphans);
        Start();
        EXPECT_EQ(PrintPages(), c.pages);
    }
}

// Strip and detail need 1.1, more than a whole page. The row is first moved to a new page; as it
// doesn't fit there either, it is split: the header and X take 0.7, and the detail of 0.6 follows
// on a third page.
TEST_F(DataBands, ARowTallerThanThePageUnderARepeatedHeaderIsNotLost) {
    region->SetHeight(1.0);
    Controlled("BH", plBodyHeader, 0.2)->GetBandStyle()->SetPrintOcc(BandSetBit(poFirst) | BandSetBit(poNewPage));
    Controlled("Detail", plDetail, 0.6);
    data->SetKeepRowTogether(true);
    data->SetDataView(MakeView("One", {"X"}));
    note->View = data->GetDataView();
    Start();
    EXPECT_EQ(PrintPages(), "BH | BH X | BH Detail");
}

// Two columns share the width of 4.0 less the spacing of 1.0, so they are 1.5 wide and the second
// starts at 2.5. Rows fill across before going down, and the cursor moves by two lines of 0.5.
TEST_F(DataBands, ColumnsInsideTheBandPlaceRowsSideBySide) {
    data->SetColumns(2);
    data->SetColumnSpacing(1.0);
    note->WithPlace = true;
    Start();
    EXPECT_EQ(PrintPages(), "A@0.00,0.00 A@2.50,0.00 B@0.00,0.50 C@2.50,0.50");
    EXPECT_DOUBLE_EQ(data->GetWidth(), 1.5);
    EXPECT_DOUBLE_EQ(region->GetCursor(), 1.0);
}

void NoteNewData(TObject*, TObject* sender, void*) {
    auto* band = static_cast<TVeroDataBand*>(sender);
    g_rowsPrinted.push_back("new " + std::string(band->GetDataView()->FieldByName("Cust")->AsString()));
}

// Event names ignore case, and Listening tells whether the band offers an event, not whether
// someone has subscribed. KeepRowTogether adds a trial layout, which must not announce a row a
// second time. Removal takes the same pair of function and object as adding; the next run is then
// silent.
TEST_F(DataBands, ListenersHearCalcNewDataOncePerRowBeforeItIsDrawn) {
    EXPECT_TRUE(data->Listening("calcnewdata"));
    EXPECT_FALSE(data->Listening("CalcInitData"));
    TRowNote listener(nullptr);
    data->AddListener("CALCNEWDATA", {&NoteNewData, &listener});
    data->SetKeepRowTogether(true);
    TopLevel("Top", 0.1);
    Start();
    EXPECT_EQ(PrintPages(), "Top new A A new A A new B B new C C");
    data->RemoveListener("CalcNewData", {&NoteNewData, &listener});
    Start();
    EXPECT_EQ(PrintPages(), "Top A A B C");
}

// The region is taken off the page and the note put directly on it, so one page draws one Cust
// value. A row limit of 0 means no limit.
TEST_F(DataBands, ADataCyclePrintsItsPageOncePerRow) {
    region->SetParent(nullptr);
    auto* cycle = new TVeroDataCycle(page);
    cycle->SetName("Cycle");
    cycle->SetParent(page);
    cycle->SetDataView(view);
    note->SetParent(page);
    std::vector<std::string> pages;
    for (int maxRows : {0, 2}) {
        SCOPED_TRACE(maxRows);
        cycle->SetMaxRows(maxRows);
        page->BeforeReport();
        g_rowsPrinted.clear();
        for (int i = 0; i < 10; ++i) {
            page->PrintAll(&writer);
            if (page->IsFinished()) break;
        }
        EXPECT_EQ(g_rowsPrinted,
                  maxRows == 0 ? (std::vector<std::string>{"A", "A", "B", "C"}) : (std::vector<std::string>{"A", "A"}));
        EXPECT_EQ(cycle->GetRowCount(), maxRows == 0 ? 4 : 2);
    }
}
// Leaves the paging to the report's own Run. A region of 3.0 holds the repeated header and five
// rows of 0.5, so twelve rows take three pages of 5, 5 and 2. There is no fixture here, so the
// shared list and the test tables are cleared by hand.
TEST(DataBandRun, AReportRunPrintsPagesUntilTheRegionIsDoneWithEveryRowOnce) {
    g_rowsPrinted.clear();
    RegisterVrTestDataView();
    TRecorder recorder;
    TVeroProjectManager project(nullptr);
    project.New();
    auto* report = static_cast<TVeroReport*>(project.GetCurrentReport());
    TVeroPage* page = report->GetFirstPage();
    page->SetPaperSize(9);
    TVrTestTable& table = VrTestTable("Many");
    table = TVrTestTable();
    table.Columns = VrTestColumns({{"Cust", dtString}});
    for (int i = 1; i <= 12; ++i) table.Rows.push_back({TVrTestCell(AnsiString(std::to_string(i)))});
    auto* view = new TVrTestDataView(&project);
    view->SetName("Many");
    view->SetParent(&project);
    view->SetSource("Many");
    view->CreateFields();
    auto* region = new TVeroRegion(page);
    region->SetName("Region1");
    region->SetParent(page);
    region->SetTop(1.0);
    region->SetWidth(4.0);
    region->SetHeight(3.0);
    auto* data = new TVeroDataBand(page);
    data->SetName("Rows");
    data->SetParent(region);
    data->SetHeight(0.5);
    data->SetDataView(view);
    auto* note = new TRowNote(page);
    note->SetName("Note");
    note->SetParent(data);
    note->View = view;
    auto* header = new TNoteBand(page);
    header->SetName("BH");
    header->SetParent(region);
    header->SetHeight(0.5);
    header->SetControllerBand(data);
    header->GetBandStyle()->SetPrintLoc(BandSetBit(plBodyHeader));
    header->GetBandStyle()->SetPrintOcc(BandSetBit(poFirst) | BandSetBit(poNewPage));
    report->Run(recorder.Writer.get());
    EXPECT_EQ(recorder.Writer->GetPageCount(), 3);
    std::string all;
    for (const std::string& line : g_rowsPrinted) all += line + " ";
    EXPECT_EQ(all, "BH 1 2 3 4 5 BH 6 7 8 9 10 BH 11 12 ");
    VrClearTestTables();
}
}  // namespace
