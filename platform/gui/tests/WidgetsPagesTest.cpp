#include <tuple>

#include "platform/gui/DateTimePicker.h"
#include "platform/gui/PageControl.h"
#include "platform/gui/PopupWindow.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/tests/WidgetsFixture.h"
#include "platform/rtl/DateUtils.h"

namespace {

class PagesTest : public WidgetsTest {
protected:
    PagesTest() {
        Pages = new TPageControl(Form);
        Pages->SetParent(Form);
        Pages->SetAlign(alClient);
        for (const char* caption : {"Topic Planner", "Topic List", "About"}) {
            auto* sheet = new TTabSheet(Form);
            sheet->SetPageControl(Pages);
            sheet->SetCaption(caption);
            sheet->SetOnShow([this, caption](TObject*) { Log.push_back(std::string("show:") + caption); });
            sheet->SetOnHide([this, caption](TObject*) { Log.push_back(std::string("hide:") + caption); });
            Sheets.push_back(sheet);
        }
        Pages->SetOnChange([this](TObject*) { Log.push_back("change:" + Pages->GetActivePage()->GetCaption()); });
        ShowForm();
    }
    TPageControl* Pages;
    std::vector<TTabSheet*> Sheets;
    std::vector<std::string> Log;
};

TEST_F(PagesTest, ChoosingATabSwitchesPagesWithOnChangeAndShowsOnlyTheActivePage) {
    EXPECT_EQ(Pages->GetActivePage(), Sheets[0]);
    InjectClick(Inside(Pages, Pages->TabRect(Sheets[2]), 5));
    Pump();
    EXPECT_EQ(Pages->GetActivePage(), Sheets[2]);
    EXPECT_EQ(Log, (std::vector<std::string>{"show:About", "hide:Topic Planner", "change:About"}));
    EXPECT_TRUE(Sheets[2]->GetVisible());
    EXPECT_FALSE(Sheets[0]->GetVisible());
    // The page fills the area under the tabs.
    EXPECT_EQ(Sheets[2]->GetBoundsRect(), Pages->GetDisplayRect());

    // OnChanging can refuse; setting the page by code fires no OnChange.
    Log.clear();
    Pages->SetOnChanging([](TObject*, bool& allow) { allow = false; });
    InjectClick(Inside(Pages, Pages->TabRect(Sheets[1]), 5));
    Pump();
    EXPECT_EQ(Pages->GetActivePage(), Sheets[2]);
    Pages->SetOnChanging(nullptr);
    Pages->SetActivePageIndex(0);
    EXPECT_EQ(Log, (std::vector<std::string>{"show:Topic Planner", "hide:About"}));
}

TEST_F(PagesTest, SelectNextPageBackwardsRunsEachPagesOnShowAndOnChange) {
    Pages->SetActivePage(Sheets[2]);
    Log.clear();
    Pages->SelectNextPage(false, true);
    Pages->SelectNextPage(false, true);
    EXPECT_EQ(Pages->GetActivePage(), Sheets[0]);
    EXPECT_EQ(Log, (std::vector<std::string>{"show:Topic List", "hide:About", "change:Topic List", "show:Topic Planner",
                                             "hide:Topic List", "change:Topic Planner"}));
    // Forward from the last page wraps to the first.
    Pages->SetActivePage(Sheets[2]);
    Pages->SelectNextPage(true);
    EXPECT_EQ(Pages->GetActivePage(), Sheets[0]);
}

TEST_F(PagesTest, HiddenTabsAreSkippedAndAllHiddenLeavesNoTabRow) {
    Sheets[1]->SetTabVisible(false);
    EXPECT_EQ(Pages->FindNextPage(Sheets[0], true, true), Sheets[2]);
    EXPECT_EQ(Pages->FindNextPage(Sheets[0], true, false), Sheets[1]);
    EXPECT_EQ(Sheets[2]->GetTabIndex(), 1);
    EXPECT_EQ(Pages->TabRect(Sheets[1]).Width(), 0);
    int32_t withTabs = Pages->GetDisplayRect().Top;
    Sheets[0]->SetTabVisible(false);
    Sheets[2]->SetTabVisible(false);
    EXPECT_LT(Pages->GetDisplayRect().Top, withTabs);
    // Switched by code only: a page without a tab still shows when made active.
    Pages->SetActivePage(Sheets[1]);
    EXPECT_TRUE(Sheets[1]->GetVisible());
    EXPECT_EQ(Pages->FindNextPage(Sheets[1], true, true), nullptr);
}

class DatePickerTest : public WidgetsTest {
protected:
    DatePickerTest() {
        Picker = new TDateTimePicker(Form);
        Picker->SetParent(Form);
        Picker->SetBounds(20, 20, 200, 21);
        Picker->SetDateFormat(dfLong);
        Picker->SetDateTime(EncodeDate(2026, 9, 14) + EncodeTime(10, 30, 0, 0));
        Picker->SetOnChange([this](TObject*) { ++Changes; });
        Other = new TEdit(Form);
        Other->SetParent(Form);
        Other->SetBounds(20, 60, 100, 21);
        ShowForm();
    }
    TDateTimePicker* Picker;
    TEdit* Other;
    int Changes = 0;
};

TEST_F(DatePickerTest, KeepsAndShowsADateInTheLongFormat) {
    EXPECT_EQ(Picker->DisplayText(), "14 September 2026");
    Picker->SetDate(EncodeDate(2027, 1, 3) + 0.75);
    EXPECT_EQ(Picker->GetDate(), EncodeDate(2027, 1, 3));
    EXPECT_DOUBLE_EQ(Picker->GetDateTime(), EncodeDate(2027, 1, 3) + EncodeTime(10, 30, 0, 0));
    Picker->SetDateFormat(dfShort);
    EXPECT_EQ(Picker->DisplayText(), "03/01/2027");
    EXPECT_EQ(Changes, 0);
    // Keys: Up on the day, Right to the month, Up again; typed digits fill a field.
    Picker->SetFocus();
    InjectKeyPress(VK_UP);
    InjectKeyPress(VK_RIGHT);
    InjectKeyPress(VK_UP);
    Pump();
    EXPECT_EQ(Picker->GetDate(), EncodeDate(2027, 2, 4));
    for (char ch : {'1', '2'}) InjectKeyPress(ch, static_cast<uint8_t>(ch));
    Pump();
    EXPECT_EQ(Picker->GetDate(), EncodeDate(2027, 12, 4));
    EXPECT_EQ(Changes, 4);
    // A value outside the calendar is refused.
    Picker->SetDateTime(1e12);
    EXPECT_EQ(Picker->GetDate(), EncodeDate(2027, 12, 4));
}

// The keys a user reaches for, each case from a fresh date with the keys on the day field: what the date becomes
// and every value OnChange saw on the way.
TEST_F(DatePickerTest, KeysStepAndTypeTheFocusedFieldAndRefuseADateThatCannotExist) {
    const char* const tab = "\t";
    const char* const backTab = "\x01";  // Shift+Tab
    struct Case {
        const char* what;
        TDateTime from;
        std::vector<std::string> keys;  // "up", "down", "left", "right", or text typed (tab and back-tab as above)
        TDateTime to;
        std::vector<TDateTime> seen;
    } cases[] = {
        {"Up on the last day comes round to the first of the same month",
         EncodeDate(2026, 9, 30),
         {"up"},
         EncodeDate(2026, 9, 1),
         {EncodeDate(2026, 9, 1)}},
        {"Down on the month keeps to the shorter month's last day",
         EncodeDate(2026, 3, 31),
         {"right", "down"},
         EncodeDate(2026, 2, 28),
         {EncodeDate(2026, 2, 28)}},
        {"18 typed, then Tab to the year and Up",
         EncodeDate(2026, 9, 14),
         {"18", tab, "up"},
         EncodeDate(2027, 9, 18),
         {EncodeDate(2026, 9, 1), EncodeDate(2026, 9, 18), EncodeDate(2027, 9, 18)}},
        {"31 September is refused",
         EncodeDate(2026, 9, 14),
         {"31"},
         EncodeDate(2026, 9, 14),
         {EncodeDate(2026, 9, 3), EncodeDate(2026, 9, 14)}},
        {"month 13 is refused",
         EncodeDate(2026, 9, 14),
         {tab, "13"},
         EncodeDate(2026, 9, 14),
         {EncodeDate(2026, 1, 14), EncodeDate(2026, 9, 14)}},
        {"29 February of a common year is refused",
         EncodeDate(2028, 2, 29),
         {tab, tab, "2027"},
         EncodeDate(2028, 2, 29),
         {}},
        {"a whole date typed, Shift+Tab back to the day and Down",
         EncodeDate(2026, 9, 14),
         {"02032026", backTab, backTab, "down"},
         EncodeDate(2026, 3, 1),
         {EncodeDate(2026, 9, 2), EncodeDate(2026, 3, 2), EncodeDate(2026, 3, 1)}},
    };
    std::vector<TDateTime> seen;
    Picker->SetOnChange([&](TObject*) { seen.push_back(Picker->GetDate()); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picker->SetDateTime(c.from);
        Other->SetFocus();
        InjectClick(Picker->ClientToScreen(TPoint{4, Picker->GetHeight() / 2}));
        Pump();
        ASSERT_TRUE(Picker->Focused());
        seen.clear();
        for (const std::string& key : c.keys) {
            if (key == "up" || key == "down") {
                InjectKeyPress(key == "up" ? VK_UP : VK_DOWN);
            } else if (key == "left" || key == "right") {
                InjectKeyPress(key == "left" ? VK_LEFT : VK_RIGHT);
            } else if (key == backTab) {
                InjectKey(VK_SHIFT, true);
                InjectKeyPress(VK_TAB, '\t');
                InjectKey(VK_SHIFT, false);
            } else {
                for (char ch : key) InjectKeyPress(ch == '\t' ? VK_TAB : ch, static_cast<uint8_t>(ch));
            }
            Pump();
        }
        EXPECT_EQ(Picker->GetDate(), c.to);
        EXPECT_EQ(seen, c.seen);
        EXPECT_TRUE(Picker->Focused());
    }
    // Tab on the year and Shift+Tab on the day leave the control as they leave any other.
    for (int i = 0; i < 3; ++i) InjectKeyPress(VK_TAB, '\t');
    Pump();
    EXPECT_TRUE(Other->Focused());
    InjectClick(Picker->ClientToScreen(TPoint{4, Picker->GetHeight() / 2}));
    InjectKey(VK_SHIFT, true);
    InjectKeyPress(VK_TAB, '\t');
    InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_TRUE(Other->Focused());
}

TEST_F(DatePickerTest, AcceptsADateFromItsCalendar) {
    InjectClick(Picker->ClientToScreen(TPoint{Picker->GetClientWidth() - 5, 8}));
    Pump();
    TMonthCalendar* calendar = Picker->GetCalendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->GetShownMonth(), EncodeDate(2026, 9, 1));
    // To the next month, then a day of it.
    InjectClick(Inside(calendar, calendar->NextButtonRect(), 2));
    Pump();
    EXPECT_EQ(calendar->GetShownMonth(), EncodeDate(2026, 10, 1));
    TRect day = calendar->DayRect(EncodeDate(2026, 10, 21));
    ASSERT_GT(day.Width(), 0);
    InjectClick(Inside(calendar, day));
    Pump();
    EXPECT_EQ(Picker->GetCalendar(), nullptr);
    EXPECT_EQ(Picker->GetDate(), EncodeDate(2026, 10, 21));
    EXPECT_DOUBLE_EQ(Picker->GetTime(), EncodeTime(10, 30, 0, 0));
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Picker->DisplayText(), "21 October 2026");
    // Escape closes the calendar without a change.
    Picker->SetFocus();
    InjectKeyPress(VK_F4);
    Pump();
    ASSERT_NE(Picker->GetCalendar(), nullptr);
    InjectKeyPress(VK_ESCAPE, 0x1B);
    Pump();
    EXPECT_EQ(Picker->GetCalendar(), nullptr);
    EXPECT_EQ(Changes, 1);
}

class TScrollLog : public TScrollBox {
public:
    using TScrollBox::TScrollBox;
    std::vector<int> Codes;

protected:
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_VSCROLL) Codes.push_back(LOWORD(m.WParam));
        TScrollBox::WndProc(m);
    }
};

TEST_F(PagesTest, ScrollBoxMovesItsChildrenAndEndsEveryScrollWithEndScroll) {
    auto* box = new TScrollLog(Form);
    box->SetParent(Form);
    box->SetBounds(10, 10, 200, 150);
    box->BringToFront();
    auto* inner = new TPanel(Form);
    inner->SetParent(box);
    inner->SetBounds(0, 0, 150, 400);
    Pump();
    TControlScrollBar* bar = box->GetVertScrollBar();
    ASSERT_TRUE(bar->IsScrollBarVisible());
    EXPECT_FALSE(box->GetHorzScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(box->GetClientWidth(), 200 - 4 - kScrollBarSize);
    // The down arrow at the bottom of the bar.
    TRect wr;
    GetWindowRect(box->GetHandle(), wr);
    InjectClick(TPoint{wr.Right - 2 - kScrollBarSize / 2, wr.Bottom - 2 - kScrollBarSize / 2});
    Pump();
    EXPECT_EQ(box->Codes, (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(bar->GetPosition(), 8);
    EXPECT_EQ(inner->GetTop(), -8);
    bar->SetPosition(10000);
    EXPECT_EQ(bar->GetPosition(), 400 - box->GetClientHeight());
    EXPECT_EQ(inner->GetTop() + inner->GetHeight(), box->GetClientHeight());
}

}  // namespace

TEST(PopupWindowTest, FitsARectangleIntoTheWorkArea) {
    const TRect work{0, 0, 800, 600};
    struct Case {
        TRect in, out;
    } cases[] = {
        {{10, 10, 110, 60}, {10, 10, 110, 60}},       // inside: unchanged
        {{750, 10, 850, 60}, {700, 10, 800, 60}},     // past the right edge: moved left
        {{10, 580, 110, 630}, {10, 550, 110, 600}},   // past the bottom: moved up
        {{-20, -5, 80, 45}, {0, 0, 100, 50}},         // before the left and top: moved right and down
        {{100, 100, 1000, 200}, {0, 100, 900, 200}},  // wider than the work area: its left edge wins
    };
    for (const Case& c : cases) {
        TRect r = FitPopupRect(c.in, work);
        EXPECT_EQ(std::tie(r.Left, r.Top, r.Right, r.Bottom),
                  std::tie(c.out.Left, c.out.Top, c.out.Right, c.out.Bottom));
    }
}

TEST_F(DatePickerTest, ItsCalendarDropsInsideTheWorkAreaWithoutTakingTheActivation) {
    TRect work = GetWorkArea();
    Form->SetBounds(work.Right - 230, work.Bottom - 80, 230, 80);
    Pump();
    Picker->SetDroppedDown(true);
    Pump();
    TMonthCalendar* calendar = Picker->GetCalendar();
    ASSERT_NE(calendar, nullptr);
    TRect shown;
    GetWindowRect(calendar->GetHandle(), shown);
    EXPECT_LE(shown.Right, work.Right);
    EXPECT_LE(shown.Bottom, work.Bottom);
    EXPECT_GE(shown.Left, work.Left);
    EXPECT_EQ(GetActiveWindow(), Form->GetHandle());
    Picker->SetDroppedDown(false);
}
