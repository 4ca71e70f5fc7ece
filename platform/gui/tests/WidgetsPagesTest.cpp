/*
 * Drives tabbed pages, a date and time picker with its drop-down calendar and a scroll box on a
 * live form, and checks by plain calculation how a popup rectangle is fitted into the work area.
 * Two fixtures each build their control, attach handlers that log or count events and show the
 * form, so a test starts with working windows. Input is injected first and takes effect while Pump
 * runs, which is why state is read after a Pump. Many checks turn on which changes fire events:
 * those made by the user do, while setting a date or page by code leaves OnChange silent.
 */
#include <tuple>

#include "platform/gui/DateTimePicker.h"
#include "platform/gui/PageControl.h"
#include "platform/gui/PopupWindow.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/tests/WidgetsFixture.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Fills the form with three pages and logs their show, hide and change events by caption, so a
// test can compare the exact order of a switch.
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
            // Captures the caption pointer by value. The loop variable is gone when the handler
            // runs, but the literal it points to is not.
            sheet->SetOnShow([this, caption](TObject*) { Log.push_back(std::string("show:") + caption); });
            sheet->SetOnHide([this, caption](TObject*) { Log.push_back(std::string("hide:") + caption); });
            Sheets.push_back(sheet);
        }
        // Asks for the active page when the event fires, so the logged caption also shows that the
        // switch has already been made.
        Pages->SetOnChange([this](TObject*) { Log.push_back("change:" + Pages->GetActivePage()->GetCaption()); });
        // Building and showing the pages leaves the log empty; the first test relies on that and
        // reads it without clearing it.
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
    // The new page is shown before the old one is hidden, and OnChange comes last.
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
    // The refused click leaves the page as it was. It logs nothing either, or its entries would
    // stand ahead of the two expected below.
    EXPECT_EQ(Pages->GetActivePage(), Sheets[2]);
    Pages->SetOnChanging(nullptr);
    Pages->SetActivePageIndex(0);
    EXPECT_EQ(Log, (std::vector<std::string>{"show:Topic Planner", "hide:About"}));
}

TEST_F(PagesTest, SelectNextPageBackwardsRunsEachPagesOnShowAndOnChange) {
    Pages->SetActivePage(Sheets[2]);
    // Drops the entries that setting the page by code has just logged.
    Log.clear();
    // The first argument is the direction, false for backwards. Unlike SetActivePage, this way of
    // switching does fire OnChange.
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
    // The last argument says whether pages without a tab are passed over: with true the search
    // from page 0 finds page 2, with false it finds the hidden page 1.
    EXPECT_EQ(Pages->FindNextPage(Sheets[0], true, true), Sheets[2]);
    EXPECT_EQ(Pages->FindNextPage(Sheets[0], true, false), Sheets[1]);
    // Tab indexes count only the tabs that show, so the third page moves from 2 to 1. The hidden
    // tab has an empty rectangle.
    EXPECT_EQ(Sheets[2]->GetTabIndex(), 1);
    EXPECT_EQ(Pages->TabRect(Sheets[1]).Width(), 0);
    // Measured while two tabs still show, to compare with the display area once the tab row is
    // gone.
    int32_t withTabs = Pages->GetDisplayRect().Top;
    Sheets[0]->SetTabVisible(false);
    Sheets[2]->SetTabVisible(false);
    EXPECT_LT(Pages->GetDisplayRect().Top, withTabs);
    // Switched by code only: a page without a tab still shows when made active.
    Pages->SetActivePage(Sheets[1]);
    EXPECT_TRUE(Sheets[1]->GetVisible());
    // With no tab showing on any page there is nothing to find, and the result is null.
    EXPECT_EQ(Pages->FindNextPage(Sheets[1], true, true), nullptr);
}

// Sets up a picker on 14 September 2026, 10:30, and a second control for the focus to move to. The
// time of day is there so that tests can see it survive a change of date.
class DatePickerTest : public WidgetsTest {
protected:
    DatePickerTest() {
        Picker = new TDateTimePicker(Form);
        Picker->SetParent(Form);
        Picker->SetBounds(20, 20, 200, 21);
        Picker->SetDateFormat(dfLong);
        // A date is a whole number of days and a time a fraction of one, so the two add up; 10:30
        // is 0.4375.
        Picker->SetDateTime(EncodeDate(2026, 9, 14) + EncodeTime(10, 30, 0, 0));
        Picker->SetOnChange([this](TObject*) { ++Changes; });
        Other = new TEdit(Form);
        Other->SetParent(Form);
        Other->SetBounds(20, 60, 100, 21);
        ShowForm();
    }
    TDateTimePicker* Picker;
    TEdit* Other;
    // Counts OnChange calls. A test that installs its own OnChange handler replaces the one that
    // counts.
    int Changes = 0;
};

TEST_F(DatePickerTest, KeepsAndShowsADateInTheLongFormat) {
    EXPECT_EQ(Picker->DisplayText(), "14 September 2026");
    // The 0.75 would be 18:00, but SetDate uses only the whole days and keeps the 10:30 already
    // stored.
    Picker->SetDate(EncodeDate(2027, 1, 3) + 0.75);
    EXPECT_EQ(Picker->GetDate(), EncodeDate(2027, 1, 3));
    EXPECT_DOUBLE_EQ(Picker->GetDateTime(), EncodeDate(2027, 1, 3) + EncodeTime(10, 30, 0, 0));
    Picker->SetDateFormat(dfShort);
    EXPECT_EQ(Picker->DisplayText(), "03/01/2027");
    // Setting the date or the format by code fires no OnChange.
    EXPECT_EQ(Changes, 0);
    // Keys: Up on the day, Right to the month, Up again; typed digits fill a field.
    Picker->SetFocus();
    InjectKeyPress(VK_UP);
    InjectKeyPress(VK_RIGHT);
    InjectKeyPress(VK_UP);
    Pump();
    // Up turns day 3 into 4, Right goes to the month, and Up turns January into February.
    EXPECT_EQ(Picker->GetDate(), EncodeDate(2027, 2, 4));
    for (char ch : {'1', '2'}) InjectKeyPress(ch, static_cast<uint8_t>(ch));
    Pump();
    EXPECT_EQ(Picker->GetDate(), EncodeDate(2027, 12, 4));
    // Two changes from the Up keys and two from the digits: the 1 alone already makes January, and
    // the 2 after it makes December.
    EXPECT_EQ(Changes, 4);
    // A value outside the calendar is refused.
    Picker->SetDateTime(1e12);
    EXPECT_EQ(Picker->GetDate(), EncodeDate(2027, 12, 4));
}

// The keys a user reaches for, each case from a fresh date with the keys on the first field: what the date becomes,
// what the field shows, whether it shows a refused date, and whether the picker kept the focus. A date typed whole
// is that date; one that cannot exist is refused and stays shown, marked, until it is mended, Escape brings back the
// date from before the typing, or the focus leaves (which brings it back too).
TEST_F(DatePickerTest, ATypedDateIsTheDateTypedAndOneThatCannotExistIsRefusedWhereItIsTyped) {
    // Keys: digits and separators are typed; Tab, Backspace, Escape and Return as their characters; "\x01" is
    // Shift+Tab, "^" and "v" are Up and Down, "@" a click on the other control.
    const TDateTime nov15 = EncodeDate(2026, 11, 15), feb10 = EncodeDate(2026, 2, 10), sep14 = EncodeDate(2026, 9, 14);
    // One row is one visit to the picker: it starts at from, gets keys typed one by one, and must
    // end on to while showing shown. The two differ when a date is refused: 31 typed into November
    // shows "31 November 2026" while the value stays at the 15th. For example, "39\b0122026" types
    // 3 and 9, takes the 9 back, makes the day 30 and goes on to month 12 and year 2026.
    struct Case {
        const char* what;
        TDateTime from;
        const char* keys;
        TDateTime to;
        const char* shown;
        bool refused, focused;
        // Selects the kind and format of the picker. Rows that leave it out get the long date.
        enum { longDate, shortDate, timeOfDay } look = longDate;
    } cases[] = {
        {"a whole date into November, Tab leaves", nov15, "31122026\t", EncodeDate(2026, 12, 31), "31 December 2026",
         false, false},
        {"31 November typed into February", feb10, "31112026\t", feb10, "31 November 2026", true, true},
        {"day 00 and month 13", feb10, "00132026\t", feb10, "00 13 2026", true, true},
        {"29 February of a leap year", nov15, "29022028", EncodeDate(2028, 2, 29), "29 February 2028", false, true},
        {"29 February of a common year", nov15, "29022027", nov15, "29 February 2027", true, true},
        {"only the year of 29 February 2028 typed", EncodeDate(2028, 2, 29), "\t\t2027", EncodeDate(2028, 2, 29),
         "29 February 2027", true, true},
        {"single digits closed by separators", nov15, "5/3/2027", EncodeDate(2027, 3, 5), "05 March 2027", false, true},
        {"single digits closed by Tab", nov15, "5\t3\t2027", EncodeDate(2027, 3, 5), "05 March 2027", false, true},
        {"single digits closed by spaces", nov15, "7 1 2027", EncodeDate(2027, 1, 7), "07 January 2027", false, true},
        {"a day that exists in the month shown, then out", nov15, "20\t\t\t", EncodeDate(2026, 11, 20),
         "20 November 2026", false, false},
        {"31 typed alone into November: Tab out is refused", nov15, "31\t\t\t", nov15, "31 November 2026", true, true},
        {"31 typed alone into November, then a click elsewhere", nov15, "31@", nov15, "15 November 2026", false, false},
        {"Return on 31 February", feb10, "31\r", feb10, "31 February 2026", true, true},
        {"Return on a date that exists", nov15, "24\r", EncodeDate(2026, 11, 24), "24 November 2026", false, true},
        {"Escape on a refused date", feb10, "31112026\x1b", feb10, "10 February 2026", false, true},
        {"a refused day typed again", feb10, "3111202630", EncodeDate(2026, 11, 30), "30 November 2026", false, true},
        {"a refused day stepped down", feb10, "31112026v", EncodeDate(2026, 11, 30), "30 November 2026", false, true},
        {"Backspace takes back a digit, and goes back a field", nov15, "39\b0122026", EncodeDate(2026, 12, 30),
         "30 December 2026", false, true},
        {"Backspace within a field", nov15, "4\b1\b\b2/", EncodeDate(2026, 11, 2), "02 November 2026", false, true},
        {"a two-digit year", nov15, "010127\t", EncodeDate(2027, 1, 1), "01 January 2027", false, false},
        {"month 13 is refused where it is typed", sep14, "\t13", sep14, "14 13 2026", true, true},
        {"Up on the last day comes round to the first", EncodeDate(2026, 9, 30), "^", EncodeDate(2026, 9, 1),
         "01 September 2026", false, true},
        {"Down on the month keeps to the shorter month's last day", EncodeDate(2026, 3, 31), ">v",
         EncodeDate(2026, 2, 28), "28 February 2026", false, true},
        {"18 and Tab typed, then Tab to the year and Up", sep14, "18\t\t^", EncodeDate(2027, 9, 18),
         "18 September 2027", false, true},
        {"a whole date, Shift+Tab back to the day and Down", sep14, "02032026\x01\x01v", EncodeDate(2026, 3, 1),
         "01 March 2026", false, true},
        {"a whole date in the short format", nov15, "31122026", EncodeDate(2026, 12, 31), "31/12/2026", false, true,
         Case::shortDate},
        {"31 November in the short format", feb10, "31112026", feb10, "31/11/2026", true, true, Case::shortDate},
        {"a whole time", nov15, "093015", nov15 + EncodeTime(9, 30, 15, 0), "09:30:15", false, true, Case::timeOfDay},
        {"hour 25", nov15, "250000", nov15, "25:00:00", true, true, Case::timeOfDay},
    };
    // Keeps the value at each OnChange instead of a count, so the last value reported can be
    // compared with the final one. An empty list means that no change was reported.
    std::vector<TDateTime> seen;
    Picker->SetOnChange([&](TObject*) { seen.push_back(Picker->GetDateTime()); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picker->SetKind(c.look == Case::timeOfDay ? dtkTime : dtkDate);
        Picker->SetDateFormat(c.look == Case::shortDate ? dfShort : dfLong);
        Picker->SetDateTime(c.from);
        // Takes the focus away first, so that the click below enters the picker anew and starts on
        // its first field.
        Other->SetFocus();
        // Four pixels from the left edge is inside the first field, the day or the hour.
        InjectClick(Picker->ClientToScreen(TPoint{4, Picker->GetHeight() / 2}));
        Pump();
        ASSERT_TRUE(Picker->Focused());
        // Forgets changes from setting up the case, so that only the typed keys count.
        seen.clear();
        for (const char* k = c.keys; *k; ++k) {
            switch (*k) {
                case '\x01':
                    // Shift has to be down before Tab and released after it, or the keys that
                    // follow would be shifted too.
                    InjectKey(VK_SHIFT, true);
                    InjectKeyPress(VK_TAB, '\t');
                    InjectKey(VK_SHIFT, false);
                    break;
                case '^': InjectKeyPress(VK_UP); break;
                case 'v': InjectKeyPress(VK_DOWN); break;
                // Right moves to the next field without typing anything, so a row can step the
                // month and leave the day alone.
                case '>': InjectKeyPress(VK_RIGHT); break;
                case '@': InjectClick(Center(Other)); break;
                case '\t': InjectKeyPress(VK_TAB, '\t'); break;
                case '\b': InjectKeyPress(VK_BACK, '\b'); break;
                case '\x1b': InjectKeyPress(VK_ESCAPE, 0x1B); break;
                case '\r': InjectKeyPress(VK_RETURN, '\r'); break;
                case ' ': InjectKeyPress(VK_SPACE, ' '); break;
                // Digits and separators. The character code of a digit is also its key code, so
                // one value serves for both.
                default: InjectKeyPress(static_cast<uint16_t>(*k), static_cast<uint8_t>(*k)); break;
            }
            // Handles each key before the next is sent, so that each one meets the field and the
            // focus the last one left behind.
            Pump();
        }
        EXPECT_EQ(Picker->GetDateTime(), c.to);
        EXPECT_EQ(Picker->DisplayText(), c.shown);
        EXPECT_EQ(Picker->GetTypedDateRefused(), c.refused);
        EXPECT_EQ(Picker->Focused(), c.focused);
        // OnChange saw the date the picker ended on, or nothing when it did not change.
        EXPECT_EQ(seen.empty() ? c.from : seen.back(), c.to);
    }
    // Tab on the year and Shift+Tab on the day leave the control as they leave any other.
    Picker->SetKind(dtkDate);
    Picker->SetDateFormat(dfLong);
    InjectClick(Picker->ClientToScreen(TPoint{4, Picker->GetHeight() / 2}));
    // A date has three fields, so the first two Tabs go to the month and the year and the third
    // leaves the control.
    for (int i = 0; i < 3; ++i) InjectKeyPress(VK_TAB, '\t');
    Pump();
    EXPECT_TRUE(Other->Focused());
    InjectClick(Picker->ClientToScreen(TPoint{4, Picker->GetHeight() / 2}));
    InjectKey(VK_SHIFT, true);
    // The click put the keys on the day, the first field, so a single Shift+Tab already leaves.
    InjectKeyPress(VK_TAB, '\t');
    InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_TRUE(Other->Focused());
}

// A refused date is marked in red and opens no calendar until it is mended; a day typed short that makes a date is
// the picker's date at once.
TEST_F(DatePickerTest, ARefusedDateIsDrawnInRedAndKeepsTheCalendarShut) {
    // Repaints the picker, captures its window and counts the reddish pixels, so it reflects the
    // state at the time of the call. Input must have been pumped before.
    auto redPixels = [&] {
        Picker->Repaint();
        TBitmap image;
        EXPECT_TRUE(CaptureWindowImage(Picker->GetHandle(), image));
        int red = 0;
        for (int32_t y = 0; y < image.GetHeight(); ++y)
            for (int32_t x = 0; x < image.GetWidth(); ++x) {
                const TColorRef c = ColorToRGB(image.GetCanvas()->GetPixel(x, y));
                // The lowest byte is red, the next green and the next blue. The limits accept
                // shades near pure red; white fails because its green and blue are far above 90.
                if ((c & 0xFF) > 160 && ((c >> 8) & 0xFF) < 90 && ((c >> 16) & 0xFF) < 90) ++red;
            }
        return red;
    };
    Picker->SetDate(EncodeDate(2026, 2, 10));
    InjectClick(Picker->ClientToScreen(TPoint{4, Picker->GetHeight() / 2}));
    for (char ch : {'3', '1'}) InjectKeyPress(ch, static_cast<uint8_t>(ch));
    // F4 normally drops the calendar. The day 31 has just been typed into February, so here it
    // must not.
    InjectKeyPress(VK_F4);
    Pump();
    EXPECT_EQ(Picker->GetCalendar(), nullptr);
    EXPECT_TRUE(Picker->GetTypedDateRefused());
    EXPECT_EQ(Picker->DisplayText(), "31 February 2026");
    EXPECT_GT(redPixels(), 0);
    // Typing into the refused day starts it over: the field becomes 2, not 312, and 2 February
    // exists, so the date is taken at once.
    InjectKeyPress('2', '2');
    Pump();
    EXPECT_EQ(Picker->GetDate(), EncodeDate(2026, 2, 2));
    // No leading zero yet, because the field is still being typed. Opening the calendar finishes
    // it, and the text below becomes "02 February 2026".
    EXPECT_EQ(Picker->DisplayText(), "2 February 2026");
    EXPECT_EQ(redPixels(), 0);
    InjectKeyPress(VK_F4);
    Pump();
    ASSERT_NE(Picker->GetCalendar(), nullptr);
    EXPECT_EQ(Picker->GetCalendar()->GetDate(), EncodeDate(2026, 2, 2));
    EXPECT_EQ(Picker->DisplayText(), "02 February 2026");
    Picker->SetDroppedDown(false);
}

// Picks a date with the mouse, then opens the calendar again and leaves it with Escape.
TEST_F(DatePickerTest, AcceptsADateFromItsCalendar) {
    // Five pixels from the right edge is on the button that drops the calendar.
    InjectClick(Picker->ClientToScreen(TPoint{Picker->GetClientWidth() - 5, 8}));
    Pump();
    TMonthCalendar* calendar = Picker->GetCalendar();
    ASSERT_NE(calendar, nullptr);
    // The shown month is given as its first day, whatever day the picker holds.
    EXPECT_EQ(calendar->GetShownMonth(), EncodeDate(2026, 9, 1));
    // To the next month, then a day of it.
    InjectClick(Inside(calendar, calendar->NextButtonRect(), 2));
    Pump();
    EXPECT_EQ(calendar->GetShownMonth(), EncodeDate(2026, 10, 1));
    TRect day = calendar->DayRect(EncodeDate(2026, 10, 21));
    // An empty rectangle would leave nothing to click on, so the test stops here instead of
    // failing later for a less obvious reason.
    ASSERT_GT(day.Width(), 0);
    InjectClick(Inside(calendar, day));
    Pump();
    EXPECT_EQ(Picker->GetCalendar(), nullptr);
    EXPECT_EQ(Picker->GetDate(), EncodeDate(2026, 10, 21));
    // The calendar supplies only the day; the time of 10:30 is kept.
    EXPECT_DOUBLE_EQ(Picker->GetTime(), EncodeTime(10, 30, 0, 0));
    // Paging to October was not a change. Only the click on the day counts.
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

// A scroll box that records the code of each vertical scroll message, so a test can check the
// sequence as well as the final position.
class TScrollLog : public TScrollBox {
public:
    using TScrollBox::TScrollBox;
    std::vector<int> Codes;

protected:
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_VSCROLL) Codes.push_back(LOWORD(m.WParam));
        // The message still has to reach the base class, which does the scrolling.
        TScrollBox::WndProc(m);
    }
};

TEST_F(PagesTest, ScrollBoxMovesItsChildrenAndEndsEveryScrollWithEndScroll) {
    auto* box = new TScrollLog(Form);
    box->SetParent(Form);
    box->SetBounds(10, 10, 200, 150);
    // The page control of the fixture fills the client area, so the box has to be in front of it
    // to receive the click.
    box->BringToFront();
    auto* inner = new TPanel(Form);
    inner->SetParent(box);
    // Higher than the 150 of the box but narrower than its 200, so only the vertical bar is
    // needed.
    inner->SetBounds(0, 0, 150, 400);
    Pump();
    TControlScrollBar* bar = box->GetVertScrollBar();
    ASSERT_TRUE(bar->IsScrollBarVisible());
    EXPECT_FALSE(box->GetHorzScrollBar()->IsScrollBarVisible());
    // The 4 is a border of 2 pixels on each side; the vertical bar takes the rest.
    EXPECT_EQ(box->GetClientWidth(), 200 - 4 - kScrollBarSize);
    // The down arrow at the bottom of the bar.
    TRect wr;
    GetWindowRect(box->GetHandle(), wr);
    // Half a bar size in from the inner corner, past the border of 2, is the middle of the arrow.
    InjectClick(TPoint{wr.Right - 2 - kScrollBarSize / 2, wr.Bottom - 2 - kScrollBarSize / 2});
    Pump();
    EXPECT_EQ(box->Codes, (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    // One click on the arrow scrolls 8 pixels, and the child moves up by the same amount.
    EXPECT_EQ(bar->GetPosition(), 8);
    EXPECT_EQ(inner->GetTop(), -8);
    bar->SetPosition(10000);
    // A position that is too large stops where the bottom of the 400-pixel child meets the bottom
    // of the client area.
    EXPECT_EQ(bar->GetPosition(), 400 - box->GetClientHeight());
    EXPECT_EQ(inner->GetTop() + inner->GetHeight(), box->GetClientHeight());
}

}  // namespace

// Needs no form or window: FitPopupRect works on the two rectangles alone.
TEST(PopupWindowTest, FitsARectangleIntoTheWorkArea) {
    const TRect work{0, 0, 800, 600};
    // The rectangle may move, but it keeps its size in each row. The second is 50 past the right
    // edge and moves left by 50, from 750 to 700. The last is 900 wide in a work area of 800, so
    // it starts at 0 and still runs 100 past the right edge.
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
    // Puts a small form into the bottom right corner of the work area, where a calendar dropped
    // straight below the picker would run off the edge.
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
    // Dropping the calendar leaves the form as the active window.
    EXPECT_EQ(GetActiveWindow(), Form->GetHandle());
    Picker->SetDroppedDown(false);
}
