/*
 * Checks how a region places bands: whether one is printed, cut or moved to a new page, where the
 * cursor goes, and which controlled bands belong to a row. TNotingBand notes its place and height
 * in g_bandsPrinted when drawn. Tests add bands in the order they should print, call Start, and
 * then call PrintPage once per page. The region remembers the band that broke the page and resumes
 * with it on the next call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "report/model/VrCsDataBand.h"
#include "report/model/VrDefine.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "testing/report/VpTestSupport.h"
#include "testing/report/VrTestDataView.h"

namespace {
std::vector<std::string> g_bandsPrinted;

// A band whose content needs a chosen height and that notes where it was drawn.
class TNotingBand : public TVeroBand {
public:
    using TVeroBand::TVeroBand;
    // Negative means the base class works out the needed height; other values stand in for content
    // that has grown or shrunk.
    double Needed = -1;
    int Throws = 0;
    double HeightNeeded() const override { return Needed < 0 ? TVeroBand::HeightNeeded() : Needed; }
    void Print(TBaseReport*) override {
        // Counts down before throwing and notes nothing, so with Throws at 1 the next print
        // succeeds.
        if (Throws > 0) {
            --Throws;
            throw EVeroException("drawing failed");
        }
        char text[96];
        snprintf(text, sizeof text, "%s x=%.2f y=%.2f h=%.2f", GetName().c_str(), PageLeft(), PageTop(), GetHeight());
        g_bandsPrinted.push_back(text);
    }
};

struct Bands : ::testing::Test {
    TRecorder recorder;
    TVrVPSWriter& writer = *recorder.Writer;
    TVeroProjectManager project{nullptr};
    TVeroPage* page = nullptr;
    TVeroRegion* region = nullptr;

    void SetUp() override {
        g_bandsPrinted.clear();
        page = new TVeroPage(&project);
        page->SetName("Page1");
        page->SetParent(&project);
        region = new TVeroRegion(page);
        region->SetName("Region1");
        region->SetParent(page);
        region->SetWidth(3.0);
        region->SetHeight(2.0);
        writer.Start();
    }
    void TearDown() override { writer.Finish(); }
    TNotingBand* Band(const char* name, double height) {
        auto* band = new TNotingBand(page);
        band->SetName(name);
        band->SetParent(region);
        band->SetHeight(height);
        return band;
    }
    // Prints the region once; returns what was drawn on that page.
    std::vector<std::string> PrintPage() {
        g_bandsPrinted.clear();
        region->PrintAll(&writer);
        return g_bandsPrinted;
    }
    void Start() {
        region->BeforeReport();
        for (int i = 0; i < region->ChildCount(); ++i) static_cast<TVeroControl*>(region->Child(i))->SaveAdjusted();
    }
};

TEST_F(Bands, RoomLeftDecidesBetweenPrintingSplittingAndANewPage) {
    struct Case {
        const char* what;
        double first, minHeightLeft, design, needed;
        bool allowSplit;
        const char* drawnSecond;  // null: a new page is asked for with the second band as break band
    };
    // The region is 2.0 high. After a band of 1.1 only 0.9 is left, short of the 1.0 asked for, so
    // a new page is requested; 0.99995 is close enough. A band grown from 0.5 to 1.5 is cut to the
    // 1.0 left, with or without AllowSplit, and no page is asked for the rest. A design height of
    // 1.2 moves on even with AllowSplit.
    const Case cases[] = {
        {"min height left 1.0 with 0.9 left", 1.1, 1.0, 0.2, -1, false, nullptr},
        {"min height left 1.0 with 0.99995 left", 1.00005, 1.0, 0.2, -1, false, "B x=0.00 y=1.00 h=0.20"},
        {"fits exactly", 1.0, 0, 1.0, -1, false, "B x=0.00 y=1.00 h=1.00"},
        {"grown band splits where its design height fits", 1.0, 0, 0.5, 1.5, false, "B x=0.00 y=1.00 h=1.00"},
        {"grown band splits with AllowSplit", 1.0, 0, 0.5, 1.5, true, "B x=0.00 y=1.00 h=1.00"},
        {"design height does not fit", 1.0, 0, 1.2, -1, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        region->DestroyChildren();
        Band("A", c.first);
        TNotingBand* b = Band("B", c.design);
        b->Needed = c.needed;
        b->SetMinHeightLeft(c.minHeightLeft);
        b->SetAllowSplit(c.allowSplit);
        Start();
        const std::vector<std::string> drawn = PrintPage();
        if (c.drawnSecond == nullptr) {
            ASSERT_EQ(drawn.size(), 1u);
            EXPECT_TRUE(region->GetNewPageRequested());
            EXPECT_EQ(region->GetBreakBand(), b);
            // The next page starts with the band that asked for it.
            const std::vector<std::string> next = PrintPage();
            ASSERT_EQ(next.size(), 1u);
            EXPECT_EQ(next[0].substr(0, 10), "B x=0.00 y");
            EXPECT_FALSE(region->GetNewPageRequested());
        } else {
            ASSERT_EQ(drawn.size(), 2u);
            EXPECT_EQ(drawn[1], c.drawnSecond);
            EXPECT_FALSE(region->GetNewPageRequested());
        }
    }
}

// Neither the height of 2.5 nor a minimum of 3.0 can be met by a region of 1.0, and a new page
// would be no larger. The band is therefore cut to 1.0 without a break.
TEST_F(Bands, ABandTallerThanTheEmptyRegionPrintsWhatFitsInsteadOfAskingForPagesForever) {
    region->SetHeight(1.0);
    TNotingBand* tall = Band("Tall", 2.5);
    for (double minHeightLeft : {0.0, 3.0}) {
        SCOPED_TRACE(minHeightLeft);
        tall->SetMinHeightLeft(minHeightLeft);
        Start();
        EXPECT_EQ(PrintPage(), std::vector<std::string>{"Tall x=0.00 y=0.00 h=1.00"});
        EXPECT_FALSE(region->GetNewPageRequested());
        EXPECT_EQ(region->GetBreakBand(), nullptr);
    }
}

// A starts 0.25 below the cursor and moves it to 0.75. The overlay counts from there, 0.75 plus
// 0.1, and the absolute band from the region's top; neither moves the cursor, so Z still starts at
// 0.75.
TEST_F(Bands, PositionModesPlaceTheBandAndMoveTheCursor) {
    TNotingBand* a = Band("A", 0.5);
    a->SetPositionValue(0.25);
    TNotingBand* overlay = Band("O", 0.2);
    overlay->SetPositionMode(pmOverlay);
    overlay->SetPositionValue(0.1);
    TNotingBand* absolute = Band("P", 0.2);
    absolute->SetPositionMode(pmAbsolute);
    absolute->SetPositionValue(1.5);
    Band("Z", 0.2);
    Start();
    EXPECT_EQ(PrintPage(), (std::vector<std::string>{"A x=0.00 y=0.25 h=0.50", "O x=0.00 y=0.85 h=0.20",
                                                     "P x=0.00 y=1.50 h=0.20", "Z x=0.00 y=0.75 h=0.20"}));
    EXPECT_DOUBLE_EQ(region->GetCursor(), 0.95);
}

TEST_F(Bands, ColumnsFillBeforeANewPageIsRequested) {
    region->SetWidth(3.2);
    region->SetColumns(3);
    // Zero columns is ignored and the three stay. The width of 3.2 less two gaps of 0.1 gives
    // columns of 1.0, starting at 0, 1.1 and 2.2. A second band of 0.6 doesn't fit below the
    // first, so D needs a new page.
    region->SetColumns(0);
    region->SetColumnSpacing(0.1);
    region->SetHeight(1.0);
    for (const char* name : {"A", "B", "C", "D"}) Band(name, 0.6);
    Start();
    EXPECT_EQ(PrintPage(),
              (std::vector<std::string>{"A x=0.00 y=0.00 h=0.60", "B x=1.10 y=0.00 h=0.60", "C x=2.20 y=0.00 h=0.60"}));
    EXPECT_TRUE(region->GetNewPageRequested());
    EXPECT_EQ(region->GetOccurrence(), poNewPage);
    EXPECT_EQ(PrintPage(), std::vector<std::string>{"D x=0.00 y=0.00 h=0.60"});
    EXPECT_FALSE(region->GetNewPageRequested());
}

TEST_F(Bands, FinishNewPageEndsThePageAfterTheBand) {
    Band("A", 0.2)->SetFinishNewPage(true);
    TNotingBand* b = Band("B", 0.2);
    Start();
    EXPECT_EQ(PrintPage(), std::vector<std::string>{"A x=0.00 y=0.00 h=0.20"});
    EXPECT_EQ(region->GetBreakBand(), b);
    EXPECT_EQ(PrintPage(), std::vector<std::string>{"B x=0.00 y=0.00 h=0.20"});
}

TEST_F(Bands, SaveStateMisuseAndSavingDrawsNothing) {
    TNotingBand* a = Band("A", 0.5);
    EXPECT_THROW(
        try { a->RestoreState(); } catch (const EVeroException& e) {
            EXPECT_STREQ(e.what(), "RestoreState called while not saving.");
            throw;
        },
        EVeroException);
    a->SaveState();
    EXPECT_THROW(
        try { a->SaveState(); } catch (const EVeroException& e) {
            EXPECT_STREQ(e.what(), "SaveState called while already saving.");
            throw;
        },
        EVeroException);
    // The band is still saving here: it is laid out and moves the cursor by 0.5, but draws
    // nothing.
    Start();
    EXPECT_TRUE(PrintPage().empty());
    EXPECT_DOUBLE_EQ(region->GetCursor(), 0.5);
    a->RestoreState();
    EXPECT_FALSE(a->IsSaving());
}

TEST_F(Bands, ABandWhoseDrawingThrowsPrintsNormallyNextTime) {
    TNotingBand* a = Band("A", 0.5);
    a->Throws = 1;
    Start();
    EXPECT_THROW(PrintPage(), EVeroException);
    // The print depth has to return to 0 even when drawing throws. The cursor is then set back by
    // hand, so that the direct print starts at the top.
    EXPECT_EQ(a->GetPrintDepth(), 0);
    region->SetCursor(0);
    g_bandsPrinted.clear();
    a->PrintAll(&writer);
    EXPECT_EQ(g_bandsPrinted, std::vector<std::string>{"A x=0.00 y=0.00 h=0.50"});
    EXPECT_EQ(a->GetPrintDepth(), 0);
}

TEST_F(Bands, SearchMatchesControllerAndLocation) {
    TNotingBand* top = Band("Top", 0.2);
    TNotingBand* header = Band("Header", 0.2);
    header->SetControllerBand(top);
    header->GetBandStyle()->SetPrintLoc(BandSetBit(plBodyHeader) | BandSetBit(plGroupHeader));
    TNotingBand* footer = Band("Footer", 0.2);
    footer->SetControllerBand(top);
    footer->GetBandStyle()->SetPrintLoc(BandSetBit(plBodyFooter));
    // A band can't control itself, so this call leaves the earlier controller in place.
    footer->SetControllerBand(footer);
    EXPECT_EQ(footer->GetControllerBand(), top);
    // A null controller looks for bands that have none. FindNextBand takes no arguments: the
    // region keeps the last search and goes on from its hit.
    EXPECT_EQ(region->FindFirstBand(nullptr, plDetail), top);
    EXPECT_EQ(region->FindNextBand(), nullptr);
    EXPECT_EQ(region->FindFirstBand(top, plGroupHeader), header);
    EXPECT_EQ(region->FindNextBand(), nullptr);
    EXPECT_EQ(region->FindFirstBand(top, plBodyFooter), footer);
    EXPECT_EQ(region->FindFirstBand(top, static_cast<TBandPrintLoc>(8)), nullptr);
    header->SetLeft(1.0);
    EXPECT_DOUBLE_EQ(header->GetLeft(), 0.0);
}
TEST_F(Bands, GroupHeadersPrintOnChangeAndFootersBeforeTheNextGroupAndAtTheEnd) {
    RegisterVrTestDataView();
    TVrTestTable& table = VrTestTable("Orders");
    table = TVrTestTable();
    table.Columns = VrTestColumns({{"Cust", dtString}});
    table.Rows = {{"A"}, {"A"}, {"B"}, {"C"}};
    auto* view = new TVrTestDataView(&project);
    view->SetName("Orders");
    view->SetParent(&project);
    view->SetSource("Orders");
    view->CreateFields();

    TNotingBand* controller = Band("Body", 0.1);
    TNotingBand* header = Band("H", 0.1);
    header->SetControllerBand(controller);
    header->GetBandStyle()->SetPrintLoc(BandSetBit(plGroupHeader));
    header->SetGroupDataView(view);
    header->SetGroupKey("Cust");
    TNotingBand* footer = Band("F", 0.1);
    footer->SetControllerBand(controller);
    footer->GetBandStyle()->SetPrintLoc(BandSetBit(plGroupFooter));
    // The field may be written with its view's name, and the key may be set before the view.
    footer->SetGroupKey("Orders.Cust");
    footer->SetGroupDataView(view);
    region->SetHeight(10);
    Start();
    g_bandsPrinted.clear();
    // Calls the group bands by hand around the rows. The first A gets a header but no footer, as
    // the next row is in the same group; the second A gets the footer because B follows, and C
    // because the rows end.
    for (view->First(); !view->Eof(); view->Next()) {
        region->PrintBands(&writer, controller, plGroupHeader);
        g_bandsPrinted.push_back(view->FieldByName("Cust")->AsString());
        region->PrintBands(&writer, controller, plGroupFooter);
    }
    std::string order;
    for (const std::string& line : g_bandsPrinted) order += line.substr(0, 1);
    EXPECT_EQ(order, "HAAFHBFHCF");
    // Past the last row the value is a marker text instead of a customer. The literal is split
    // because E is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(header->GroupValue(),
              "|\x1a"
              "EOF\x1a|");
    view->First();
    EXPECT_EQ(header->GroupValue(), "|A|");
    // The first part gives A; the other two, which name no field of this view, add a single
    // (invalid) between them.
    header->SetGroupKey("Cust+Missing+Nowhere.Cust");
    EXPECT_EQ(header->GroupValue(), "|A|(invalid)|");
}
}  // namespace
