/*
 * Implements a month calendar control and a date-time picker that edits its value field by field
 * and can drop that calendar down. The picker cuts its display pattern into pieces, and painting,
 * mouse hits and keys work on the editable ones through FField, an index into Parts(). Typed
 * digits are kept in FTyped beside the value; after each change they are combined with FTypedFrom,
 * the value typing began from, and FDateTime follows only while the result is a real date within
 * the limits. EndTyping accepts or refuses the entry when the user moves on. The drop-down
 * calendar reports back through callbacks, and the chosen day is joined to the time already held.
 */
#include "platform/gui/DateTimePicker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>

#include "platform/gfx/Gdi.h"
#include "platform/gui/PopupWindow.h"
#include "platform/gui/Sound.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Measures on the canvas of a throwaway bitmap, so sizes are available in the constructor, before
// the control has anything of its own to draw on.
int32_t MeasureText(TFont* font, const AnsiString& text) {
    TBitmap measure(1, 1);
    measure.GetCanvas()->GetFont()->Assign(*font);
    return measure.GetCanvas()->TextWidth(text);
}

}  // namespace

// TMonthCalendar

TMonthCalendar::TMonthCalendar(TComponent* AOwner) : TCustomControl(AOwner) {
    FColor = clWindow;
    FParentColor = false;
    FTabStop = true;
    // Paint fills the whole client area, so the background need not be erased first.
    FControlStyle.Include(csOpaque);
    SetDate(::Date());
    TSize size = PreferredSize();
    FWidth = size.cx;
    FHeight = size.cy;
}

int32_t TMonthCalendar::CellWidth() { return MeasureText(FFont.get(), "Wed") + 8; }

// Two letters of different extent stand for the tallest text; the 4 extra pixels leave space
// between rows.
int32_t TMonthCalendar::CellHeight() {
    TBitmap measure(1, 1);
    measure.GetCanvas()->GetFont()->Assign(*FFont);
    return measure.GetCanvas()->TextHeight("Wq") + 4;
}

// Seven day columns with 4 pixels at each side, and eight rows: the title, the day names and six
// weeks. With cells of 30 by 17 this gives 218 by 146.
TSize TMonthCalendar::PreferredSize() { return TSize{CellWidth() * 7 + 8, CellHeight() * 8 + 10}; }

// Choosing a date also brings its month into view, whereas SetShownMonth alone turns the page and
// leaves the chosen date as it was.
void TMonthCalendar::SetDate(TDateTime value) {
    FDate = DateOf(value);
    SetShownMonth(FDate);
}

void TMonthCalendar::SetShownMonth(TDateTime value) {
    Word y, m, d;
    DecodeDate(value, y, m, d);
    // A value that decodes to year 0 has no month to show; the month in view stays.
    if (y == 0) return;
    // Stored as the first of the month, which FirstCell counts back from.
    FShown = EncodeDate(y, m, 1);
    Invalidate();
}

// The Monday on or before the first of the month. For a month that begins on a Thursday,
// DayOfTheWeek gives 4 and the grid starts 3 days earlier; one that begins on a Monday starts in
// the first cell.
TDateTime TMonthCalendar::FirstCell() { return FShown - (DayOfTheWeek(FShown) - 1); }

TRect TMonthCalendar::PrevButtonRect() { return Bounds(4, 3, CellHeight(), CellHeight() - 2); }

TRect TMonthCalendar::NextButtonRect() {
    return Bounds(GetClientRect().Right - 4 - CellHeight(), 3, CellHeight(), CellHeight() - 2);
}

// Finds the cell by the day's distance from the first one: index 10 is column 3 of the second
// week. A day outside the shown month gives an empty rectangle, so the grey days of the
// neighbouring months cannot be hit with the mouse. Comparing months without the year is enough,
// since 42 days cannot reach the same month of another year.
TRect TMonthCalendar::DayRect(TDateTime day) {
    int32_t index = static_cast<int32_t>(std::floor(DateOf(day) - FirstCell()));
    if (index < 0 || index >= 42 || MonthOf(day) != MonthOf(FShown)) return TRect{};
    int32_t w = CellWidth(), h = CellHeight();
    return Bounds(4 + (index % 7) * w, 4 + h * 2 + (index / 7) * h, w, h);
}

void TMonthCalendar::Paint() {
    TCanvas* c = GetCanvas();
    TRect client = GetClientRect();
    c->FillSolid(client, FColor);
    c->SetBkMode(TRANSPARENT);
    int32_t w = CellWidth(), h = CellHeight();
    TRect title{0, 0, client.Right, h + 4};
    c->FillSolid(title, clActiveCaption);
    c->SetTextColor(ColorToRGB(clCaptionText));
    ::DrawText(c, FormatDateTime("mmmm yyyy", FShown), title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::DrawFrameControl(c, PrevButtonRect(), DFC_SCROLL, DFCS_SCROLLLEFT);
    ::DrawFrameControl(c, NextButtonRect(), DFC_SCROLL, DFCS_SCROLLRIGHT);
    const TFormatSettings& fs = FormatSettings();
    c->SetTextColor(ColorToRGB(FFont->GetColor()));
    // The names array begins with Sunday while the grid begins with Monday: column 0 takes name 1
    // and column 6 wraps round to name 0.
    for (int32_t i = 0; i < 7; ++i) {
        TRect r = Bounds(4 + i * w, 4 + h, w, h);
        ::DrawText(c, fs.ShortDayNames[static_cast<size_t>((i + 1) % 7)], r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    c->FillSolid(TRect{4, 4 + 2 * h - 1, 4 + 7 * w, 4 + 2 * h}, clBtnShadow);
    TDateTime first = FirstCell();
    Word month = MonthOf(FShown);
    // The cell arithmetic has to agree with DayRect, which the mouse code uses. It is repeated
    // here because DayRect returns nothing for the neighbouring months' days, which are still
    // drawn.
    for (int32_t i = 0; i < 42; ++i) {
        TDateTime day = first + i;
        TRect r = Bounds(4 + (i % 7) * w, 4 + h * 2 + (i / 7) * h, w, h);
        bool inMonth = MonthOf(day) == month;
        // After paging, the chosen day may fall among the grey cells of a neighbouring month; it
        // is not highlighted there.
        bool chosen = inMonth && DateOf(day) == FDate;
        if (chosen) c->FillSolid(r, clHighlight);
        c->SetTextColor(ColorToRGB(chosen ? clHighlightText : inMonth ? FFont->GetColor() : clGrayText));
        ::DrawText(c, IntToStr(DayOf(day)), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (chosen && Focused()) ::DrawFocusRect(c, r);
    }
}

// The date is stored before either event, so handlers read the new one. FOnChange needs a
// different date, while FOnDayClick also fires when the current day is picked again.
void TMonthCalendar::Choose(TDateTime day, bool clicked) {
    bool changed = DateOf(day) != FDate;
    SetDate(day);
    if (changed && FOnChange) FOnChange(this);
    if (clicked && FOnDayClick) FOnDayClick(this);
}

void TMonthCalendar::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft) {
        TPoint p{X, Y};
        if (PtInRect(PrevButtonRect(), p)) {
            // The arrows turn the page only; the chosen date stays and no event fires.
            SetShownMonth(IncMonth(FShown, -1));
        } else if (PtInRect(NextButtonRect(), p)) {
            SetShownMonth(IncMonth(FShown, 1));
        } else {
            // Tests each cell in turn. A press on a title, a day name or a grey day matches none
            // and chooses nothing.
            for (int32_t i = 0; i < 42; ++i) {
                TDateTime day = FirstCell() + i;
                if (PtInRect(DayRect(day), p)) {
                    Choose(day, true);
                    break;
                }
            }
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

// The inherited handling runs first and may clear Key, in which case the switch does nothing.
// Arrows step by a day or a week, Page Up and Page Down by a month, where IncMonth shortens the
// day if needed (31 January goes to the last day of February). Keys used here are set to 0 so that
// nobody acts on them again.
void TMonthCalendar::KeyDown(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    int32_t step = 0;
    switch (Key) {
        case VK_LEFT: step = -1; break;
        case VK_RIGHT: step = 1; break;
        case VK_UP: step = -7; break;
        case VK_DOWN: step = 7; break;
        case VK_PRIOR:
            Choose(IncMonth(FDate, -1), false);
            Key = 0;
            return;
        case VK_NEXT:
            Choose(IncMonth(FDate, 1), false);
            Key = 0;
            return;
        case VK_RETURN:
            // Return counts as a click on the current date, so FOnDayClick fires though the date
            // is the same.
            Choose(FDate, true);
            Key = 0;
            return;
        default: return;
    }
    Choose(FDate + step, false);
    Key = 0;
}

void TMonthCalendar::WndProc(TMessage& Message) {
    // Claims the arrow keys, which a dialog would otherwise use to move the focus between
    // controls.
    if (Message.Msg == WM_GETDLGCODE) {
        Message.Result = DLGC_WANTARROWS;
        return;
    }
    // The focus rectangle is drawn only while the control has the focus, so both changes need a
    // repaint.
    if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS) Invalidate();
    TCustomControl::WndProc(Message);
}

// The calendar of a date picker: a non-activating popup that holds the mouse while it shows.
namespace {

class TDropCalendar : public TPopupWindow<TMonthCalendar> {
public:
    explicit TDropCalendar(TComponent* owner, std::function<void(bool)> closed)
        : TPopupWindow(owner), FClosed(std::move(closed)) {}
    // The size comes from the calendar's current font, so the font must be assigned before this
    // call.
    void Popup(TPoint at) {
        TSize size = PreferredSize();
        ShowPopup(TRect{at.X, at.Y, at.X + size.cx, at.Y + size.cy}, true);
    }

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        // With the mouse captured, presses elsewhere on the screen arrive here too, with
        // coordinates outside the client area. They dismiss the calendar without choosing, and are
        // not passed on.
        if (!PtInRect(GetClientRect(), TPoint{X, Y})) {
            FClosed(false);
            return;
        }
        TMonthCalendar::MouseDown(Button, Shift, X, Y);
        // Keep the mouse after the button went up: a press elsewhere still closes the calendar.
        if (FVisible) SetCapture(FHandle);
    }
    // The inherited handling may have closed the popup; capturing the mouse for a hidden window
    // would keep it from everything else, hence the test of FVisible.
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        TMonthCalendar::MouseUp(Button, Shift, X, Y);
        if (FVisible) SetCapture(FHandle);
    }

private:
    std::function<void(bool)> FClosed;
};

}  // namespace

// TDateTimePicker

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TCustomControl(AOwner) {
    FWidth = 186;
    FHeight = 21;
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    FControlStyle.Include(csOpaque);
    FDateTime = Now();
}

TDateTimePicker::~TDateTimePicker() = default;

// Date and Time are two views of the one stored value, so setting either leaves the other half
// alone, in whichever order they are set.
void TDateTimePicker::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TDateTimePicker> d(table);
    d.Float("Date", &TDateTimePicker::GetDate, &TDateTimePicker::SetDate);
    d.Enum("DateFormat", &TDateTimePicker::GetDateFormat, &TDateTimePicker::SetDateFormat, {"dfShort", "dfLong"})
        .Default(dfShort);
    d.Enum("DateMode", &TDateTimePicker::GetDateMode, &TDateTimePicker::SetDateMode, {"dmComboBox", "dmUpDown"})
        .Default(dmComboBox);
    d.Enum("Kind", &TDateTimePicker::GetKind, &TDateTimePicker::SetKind, {"dtkDate", "dtkTime"}).Default(dtkDate);
    d.Float("MaxDate", &TDateTimePicker::GetMaxDate, &TDateTimePicker::SetMaxDate);
    d.Float("MinDate", &TDateTimePicker::GetMinDate, &TDateTimePicker::SetMinDate);
    d.Float("Time", &TDateTimePicker::GetTime, &TDateTimePicker::SetTime);
}

void TDateTimePicker::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

TDateTime TDateTimePicker::GetDate() const { return DateOf(FDateTime); }

// Replaces the day and keeps the time of day; SetTime does the reverse.
void TDateTimePicker::SetDate(TDateTime value) { SetDateTime(DateOf(value) + TimeOf(FDateTime)); }

TDateTime TDateTimePicker::GetTime() const { return TimeOf(FDateTime); }

void TDateTimePicker::SetTime(TDateTime value) { SetDateTime(DateOf(FDateTime) + TimeOf(value)); }

// The way in for code: values that are not finite or lie outside the supported range are ignored,
// the rest are brought within the limits. Digits being typed are dropped and, unlike in UserSet,
// no change event fires.
void TDateTimePicker::SetDateTime(TDateTime value) {
    if (!std::isfinite(value) || value < MinDateTime || value > MaxDateTime) return;
    FDateTime = Limit(value);
    ClearTyping();
    Invalidate();
}

// Brings a value within MinDate and MaxDate, where 0 means no limit. Only days are compared and
// the time of day survives: with a maximum of 10 May, 12 May 14:30 becomes 10 May 14:30. The
// maximum is applied last, so it wins if the two limits cross.
TDateTime TDateTimePicker::Limit(TDateTime value) const {
    if (FMinDate != 0 && DateOf(value) < DateOf(FMinDate)) value = DateOf(FMinDate) + TimeOf(value);
    if (FMaxDate != 0 && DateOf(value) > DateOf(FMaxDate)) value = DateOf(FMaxDate) + TimeOf(value);
    return value;
}

// The current value is pulled within the new limit at once, without a change event. SetMaxDate
// works alike.
void TDateTimePicker::SetMinDate(TDateTime value) {
    FMinDate = value;
    FDateTime = Limit(FDateTime);
    Invalidate();
}

void TDateTimePicker::SetMaxDate(TDateTime value) {
    FMaxDate = value;
    FDateTime = Limit(FDateTime);
    Invalidate();
}

void TDateTimePicker::SetKind(TDateTimeKind value) {
    FKind = value;
    // FField counts the fields of the pattern in use; another pattern may have other fields in
    // another order, so the selection returns to the first and typed digits are dropped.
    FField = 0;
    ClearTyping();
    Invalidate();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat value) {
    FDateFormat = value;
    FField = 0;
    ClearTyping();
    Invalidate();
}

void TDateTimePicker::SetDateMode(TDTDateMode value) {
    FDateMode = value;
    Invalidate();
}

AnsiString TDateTimePicker::DisplayText() const {
    AnsiString text;
    for (const TPiece& piece : Pieces()) text += piece.Text;
    return text;
}

// Cuts the pattern into quoted literals, runs of one letter (upper and lower case alike) and
// single other characters, and formats each by itself. "dd/mm/yyyy" gives five pieces: day, slash,
// month, slash, year. Field is -1 for a piece that cannot be edited. The texts joined in order are
// the displayed text, which the offsets in Parts() count on.
std::vector<TDateTimePicker::TPiece> TDateTimePicker::Pieces() const {
    const TFormatSettings& fs = FormatSettings();
    AnsiString format =
        FKind == dtkTime ? fs.LongTimeFormat : (FDateFormat == dfLong ? fs.LongDateFormat : fs.ShortDateFormat);
    // Each token of the pattern is formatted alone, so that a typed field can show its own text.
    std::vector<TPiece> pieces;
    // An "m" that follows an hour means minutes. A token formatted alone has lost that context, so
    // it is rewritten with "n": "hh:mm" is formatted as "hh", ":" and "nn". Separators leave the
    // flag set; the next field that is not an hour clears it.
    bool afterHour = false;
    for (size_t i = 0; i < format.size();) {
        char ch = format[i];
        size_t j = i + 1;
        if (ch == '"' || ch == '\'') {
            while (j < format.size() && format[j] != ch) ++j;
            // Steps past the closing quote; the minimum keeps an unclosed quote from running
            // beyond the pattern.
            j = std::min(format.size(), j + 1);
        } else if (std::isalpha(static_cast<unsigned char>(ch))) {
            while (j < format.size() &&
                   std::tolower(static_cast<unsigned char>(format[j])) == std::tolower(static_cast<unsigned char>(ch)))
                ++j;
        }
        AnsiString token = format.substr(i, j - i);
        char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower == 'm' && afterHour) token.assign(token.size(), 'n');
        int field = -1;
        switch (lower) {
            // Three or more letters give the name of the weekday, which is shown but cannot be
            // edited.
            case 'd': field = token.size() <= 2 ? fDay : -1; break;
            case 'm': field = afterHour ? fMinute : fMonth; break;
            case 'y': field = fYear; break;
            case 'h': field = fHour; break;
            case 'n': field = fMinute; break;
            case 's': field = fSecond; break;
            default: break;
        }
        // A field with typed digits shows those, even while the stored value has fallen back
        // because they make no date yet.
        const bool typed = field >= 0 && FTyping && !FTyped[static_cast<size_t>(field)].empty();
        pieces.push_back(
            TPiece{typed ? TypedText(static_cast<TField>(field), token) : FormatDateTime(token, FDateTime), field});
        if (lower == 'h')
            afterHour = true;
        else if (field >= 0)
            afterHour = false;
        i = j;
    }
    return pieces;
}

// The editable pieces with their place in the displayed text, in the order of the pattern. For
// "05/03/2027" they start at 0, 3 and 6 with lengths 2, 2 and 4. Positions in this list are what
// FField holds.
std::vector<TDateTimePicker::TPart> TDateTimePicker::Parts() const {
    std::vector<TPart> parts;
    int32_t pos = 0;
    for (const TPiece& piece : Pieces()) {
        auto length = static_cast<int32_t>(piece.Text.size());
        if (piece.Field >= 0) parts.push_back(TPart{static_cast<TField>(piece.Field), pos, length});
        pos += length;
    }
    return parts;
}

int32_t TDateTimePicker::FieldMin(TField field) { return field == fDay || field == fMonth || field == fYear ? 1 : 0; }

// The true upper bound within a given month, for stepping a date that exists. FieldLimit instead
// gives the largest value the field has in any date, for use while the month may still be untyped.
int32_t TDateTimePicker::FieldMax(TField field, Word year, Word month) {
    switch (field) {
        case fDay: return DaysInAMonth(year, month);
        case fMonth: return 12;
        case fYear: return 9999;
        case fHour: return 23;
        default: return 59;
    }
}

int32_t TDateTimePicker::FieldLimit(TField field) {
    switch (field) {
        case fDay: return 31;
        case fMonth: return 12;
        case fYear: return 9999;
        case fHour: return 23;
        default: return 59;
    }
}

// Steps the selected field of the stored value without carrying into the others: a minute going
// past 59 leaves the hour alone.
void TDateTimePicker::StepField(int32_t delta) {
    std::vector<TPart> parts = Parts();
    if (parts.empty()) return;
    FField = std::clamp<int32_t>(FField, 0, static_cast<int32_t>(parts.size()) - 1);
    const TField field = parts[static_cast<size_t>(FField)].Field;
    Word y, m, d, hh, nn, ss, ms;
    DecodeDateTime(FDateTime, y, m, d, hh, nn, ss, ms);
    // Indexed by TField, so the order must be that of the enumeration.
    Word* values[] = {&d, &m, &y, &hh, &nn, &ss};
    // A field steps round within its own range and leaves the others be; a day past the end of a shorter month
    // comes back to that month's last day.
    int32_t value = *values[field] + delta;
    // The year stops at its ends instead of wrapping round.
    if (field == fYear) {
        value = std::clamp(value, 1, 9999);
    } else {
        const int32_t low = FieldMin(field), count = FieldMax(field, y, m) - low + 1;
        // The count is added because % keeps the sign of a negative operand. Day 31 plus 1 in a
        // month of 31 days gives 31 % 31 = 0, so day 1; minute 0 minus 1 gives -1 + 60, so 59.
        value = low + ((value - low) % count + count) % count;
    }
    *values[field] = static_cast<Word>(value);
    d = std::min<Word>(d, DaysInAMonth(y, m));
    TDateTime date, time;
    if (TryEncodeDate(y, m, d, date) && TryEncodeTime(hh, nn, ss, ms, time))
        UserSet(EncodeDateTime(y, m, d, hh, nn, ss, ms));
}

// Steps from the keys or the up-down buttons. If the typed digits make a date, the stored value
// already follows them, so typing ends and StepField goes on from there. Otherwise only the typed
// number is stepped, which lets the user walk out of an impossible date: from 31 February, Down
// gives 30, then 29, and typing ends at the first day that exists.
void TDateTimePicker::StepKey(int32_t delta) {
    if (FTyping) {
        CloseEntry();
        TDateTime value;
        if (TypedDateTime(value)) {
            ClearTyping();
        } else {
            std::vector<TPart> parts = Parts();
            if (parts.empty()) return;
            FField = std::clamp<int32_t>(FField, 0, static_cast<int32_t>(parts.size()) - 1);
            const TField field = parts[static_cast<size_t>(FField)].Field;
            const int32_t low = FieldMin(field), count = FieldLimit(field) - low + 1;
            // A number no date holds is first brought to the nearest bound: month 13 counts as 12,
            // so Up wraps to 1 and Down gives 11.
            const int32_t stepped = std::clamp(TypedValue(field), low, FieldLimit(field)) + delta;
            FTyped[field] = IntToStr(field == fYear ? std::clamp(stepped, 1, 9999)
                                                    : low + ((stepped - low) % count + count) % count);
            FRefused = false;
            // Must come before ClearTyping, since it builds the value from the typed texts.
            FollowTyping();
            if (TypedDateTime(value)) ClearTyping();
            Invalidate();
            return;
        }
    }
    StepField(delta);
}

// The way in for changes made by the user: it fires the change event, but only if the limited
// value differs from the stored one. It leaves typed digits alone, because FollowTyping calls it
// after each keystroke.
void TDateTimePicker::UserSet(TDateTime value) {
    if (!std::isfinite(value) || value < MinDateTime || value > MaxDateTime) return;
    value = Limit(value);
    if (value == FDateTime) return;
    FDateTime = value;
    Invalidate();
    Change();
}

void TDateTimePicker::Change() {
    if (FOnChange) FOnChange(this);
}

// The up-down pair is 15 pixels wide and the drop-down button 17. Times have no calendar, so they
// get the pair whatever the date mode. The maximum keeps the left edge inside a very narrow
// control.
TRect TDateTimePicker::ButtonRect() {
    TRect r = GetClientRect();
    if (FKind == dtkTime || FDateMode == dmUpDown)
        return TRect{std::max(r.Left, r.Right - 15), r.Top, r.Right, r.Bottom};
    return TRect{std::max(r.Left, r.Right - 17), r.Top, r.Right, r.Bottom};
}

void TDateTimePicker::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    c->FillSolid(r, FColor);
    TRect button = ButtonRect();
    if (FKind == dtkTime || FDateMode == dmUpDown) {
        int32_t mid = (button.Top + button.Bottom) / 2;
        ::DrawFrameControl(c, TRect{button.Left, button.Top, button.Right, mid}, DFC_SCROLL, DFCS_SCROLLUP);
        ::DrawFrameControl(c, TRect{button.Left, mid, button.Right, button.Bottom}, DFC_SCROLL, DFCS_SCROLLDOWN);
    } else {
        ::DrawFrameControl(c, button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (GetDroppedDown() ? DFCS_PUSHED : 0));
    }
    AnsiString text = DisplayText();
    c->SetBkMode(TRANSPARENT);
    int32_t th = c->TextHeight("Wq");
    int32_t x = r.Left + 2, y = r.Top + (r.Height() - th) / 2;
    // Disabled grey goes before the red of a refused entry.
    c->SetTextColor(ColorToRGB(!GetEnabled() ? clGrayText : GetTypedDateRefused() ? clRed : FFont->GetColor()));
    c->TextOut(x, y, text);
    // The selected field is drawn again over the plain text, highlighted. It is left out while the
    // calendar is open, when the arrow keys do not act on fields.
    if (Focused() && !GetDroppedDown()) {
        std::vector<TPart> parts = Parts();
        if (!parts.empty()) {
            const TPart& p = parts[static_cast<size_t>(std::clamp<int32_t>(FField, 0, int32_t(parts.size()) - 1))];
            AnsiString piece = text.substr(static_cast<size_t>(p.Start), static_cast<size_t>(p.Length));
            // The width of the text before the field gives its left edge; MouseDown measures the
            // same way from the same 2-pixel margin, so the two must change together.
            int32_t left = x + c->TextWidth(text.substr(0, static_cast<size_t>(p.Start)));
            TRect sel{left, y, left + c->TextWidth(piece), y + th};
            c->FillSolid(sel, clHighlight);
            c->SetTextColor(ColorToRGB(clHighlightText));
            c->TextOut(left, y, piece);
        }
    }
}

void TDateTimePicker::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft) {
        FAdvanced = false;
        if (CanFocus() && !Focused()) SetFocus();
        TRect button = ButtonRect();
        if (PtInRect(button, TPoint{X, Y})) {
            if (FKind == dtkTime || FDateMode == dmUpDown)
                StepKey(Y < (button.Top + button.Bottom) / 2 ? 1 : -1);
            else
                SetDroppedDown(!GetDroppedDown());
        } else {
            // The field under the mouse becomes the one keys act on.
            CloseEntry();
            // Measured after the entry was closed, since closing can change the text, as when a
            // year typed 27 becomes 2027.
            TBitmap measure(1, 1);
            measure.GetCanvas()->GetFont()->Assign(*FFont);
            AnsiString text = DisplayText();
            std::vector<TPart> parts = Parts();
            for (size_t i = 0; i < parts.size(); ++i) {
                int32_t right = 2 + measure.GetCanvas()->TextWidth(
                                        text.substr(0, static_cast<size_t>(parts[i].Start + parts[i].Length)));
                // A field reaches from the end of the one before it to its own right edge, so a
                // click on the slash after the day selects the month. The last field takes
                // everything to its right.
                if (X < right || i + 1 == parts.size()) {
                    FField = static_cast<int32_t>(i);
                    break;
                }
            }
            Invalidate();
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TDateTimePicker::KeyDown(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    auto count = static_cast<int32_t>(Parts().size());
    // A Tab (or separator) that follows a field which filled itself and moved on closes that field only.
    const bool advanced = FAdvanced;
    // Digits and separators are left out, because KeyPress handles them and still needs the flag.
    // The copy above serves the Tab case below.
    if (Key == VK_UP || Key == VK_DOWN || Key == VK_F4 || Key == VK_LEFT || Key == VK_RIGHT || Key == VK_TAB ||
        Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_BACK)
        FAdvanced = false;
    switch (Key) {
        case VK_UP:
        case VK_DOWN:
            // Alt with Up or Down opens or closes the calendar. Without Alt the keys step the
            // field, or do nothing while the calendar is open.
            if (Shift.Contains(ssAlt) && FKind == dtkDate)
                SetDroppedDown(!GetDroppedDown());
            else if (!GetDroppedDown())
                StepKey(Key == VK_UP ? 1 : -1);
            break;
        case VK_F4:
            if (FKind == dtkDate) SetDroppedDown(!GetDroppedDown());
            break;
        case VK_LEFT:
        case VK_RIGHT:
            if (GetDroppedDown()) break;
            CloseEntry();
            // Stops at the first and last field; the outer maximum keeps the range valid for a
            // pattern without fields.
            FField = std::clamp(FField + (Key == VK_LEFT ? -1 : 1), 0, std::max(0, count - 1));
            Invalidate();
            break;
        case VK_TAB: {
            // Tab goes on to the next field and Shift+Tab back; past the first or last field it leaves the control.
            // A typed date that cannot exist keeps the focus.
            const int32_t next = FField + (Shift.Contains(ssShift) ? -1 : 1);
            // Returning with Key intact leaves these combinations to the form.
            if (GetDroppedDown() || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt)) return;
            // Once "05" has filled the day and moved on to the month, a Tab pressed out of habit
            // is swallowed here; otherwise it would skip the month.
            if (advanced && !Shift.Contains(ssShift)) break;
            if (next < 0 || next >= count) {
                // Accepted typing leaves Key intact so that the focus can move on; a refused date
                // falls through to clearing it, and the focus stays.
                if (EndTyping(false)) return;
                break;
            }
            CloseEntry();
            FField = next;
            Invalidate();
            break;
        }
        case VK_RETURN:
            // Return takes a typed date and goes on to the form; one that cannot exist stops here.
            if (GetDroppedDown())
                CalendarChose();
            else if (EndTyping(false))
                return;
            break;
        case VK_ESCAPE:
            // Escape undoes one thing at a time: it closes the calendar, else takes back the
            // typing, else goes on to the form.
            if (GetDroppedDown()) {
                CloseCalendar();
            } else if (FTyping) {
                ClearTyping();
                // ClearTyping leaves FTypedFrom untouched, so it can still be restored here. A
                // change event fires if the value had followed the typing.
                UserSet(FTypedFrom);
                Invalidate();
            } else {
                return;
            }
            break;
        case VK_BACK:
            if (GetDroppedDown() || !FTyping) return;
            Backspace();
            break;
        default: return;
    }
    Key = 0;
}

void TDateTimePicker::KeyPress(char& Key) {
    TCustomControl::KeyPress(Key);
    std::vector<TPart> parts = Parts();
    if (parts.empty()) return;
    FField = std::clamp<int32_t>(FField, 0, static_cast<int32_t>(parts.size()) - 1);
    const auto ch = static_cast<unsigned char>(Key);
    const bool separator = ch == ' ' || std::ispunct(ch);
    // Swallows one separator after a field that filled itself: in "05/" the slash belongs to the
    // day just left and must not skip the month. The exchange uses the flag up, so a second
    // separator is judged normally.
    if (separator && std::exchange(FAdvanced, false)) {
        Key = 0;
    } else if (std::isdigit(ch)) {
        Key = 0;
        TypeDigit(static_cast<char>(ch));
    } else if (separator && FOpenField == parts[static_cast<size_t>(FField)].Field) {
        // A separator closes a field typed short, as in 5/3/2027.
        Key = 0;
        // On the last field there is nowhere to go, so the separator ends the typing as Return
        // would.
        CloseEntry();
        if (FField + 1 < static_cast<int32_t>(parts.size()))
            ++FField;
        else
            EndTyping(false);
        Invalidate();
    }
}

// Remembers the value typing began from, once per run of typing. It supplies the fields not typed
// and is what an abandoned entry returns to.
void TDateTimePicker::StartTyping() {
    if (FTyping) return;
    FTyping = true;
    FTypedFrom = FDateTime;
}

// Returns to the state with no entry in progress. FTypedFrom is kept, because callers restore it
// after this call.
void TDateTimePicker::ClearTyping() {
    FTyping = false;
    for (AnsiString& typed : FTyped) typed.clear();
    FOpenField = -1;
    FRefused = false;
    FAdvanced = false;
}

void TDateTimePicker::TypeDigit(char digit) {
    std::vector<TPart> parts = Parts();
    const TField field = parts[static_cast<size_t>(FField)].Field;
    StartTyping();
    AnsiString& typed = FTyped[field];
    // The first digit in a field replaces whatever was typed there before and closes an entry left
    // open in another field; later digits are appended.
    if (FOpenField != field) {
        CloseEntry();
        typed.clear();
        FOpenField = field;
    }
    typed += digit;
    FRefused = false;
    FAdvanced = false;
    // Full once no further digit could give a value the field takes in some date: a day is judged against its
    // month only once the month may have been typed too.
    const int32_t n = std::stoi(typed);
    // A month of 1 waits, since 10 is possible, while 2 is full because 20 exceeds 12. A day of 3
    // waits and 4 is full. A year is full only at four digits, which also keeps the number small
    // enough for stoi.
    const bool full = typed.size() >= (field == fYear ? 4u : 2u) || (field != fYear && n * 10 > FieldLimit(field));
    FollowTyping();
    if (full) {
        CloseEntry();
        if (FField + 1 < static_cast<int32_t>(parts.size())) {
            ++FField;
            // Tells the next Tab or separator that the move has already been made.
            FAdvanced = true;
        } else {
            EndTyping(false);
        }
    }
    Invalidate();
}

void TDateTimePicker::Backspace() {
    std::vector<TPart> parts = Parts();
    if (parts.empty()) return;
    FField = std::clamp<int32_t>(FField, 0, static_cast<int32_t>(parts.size()) - 1);
    // On a field with nothing typed it goes back to the field before, and takes back that field's last digit.
    if (FTyped[parts[static_cast<size_t>(FField)].Field].empty() && FField > 0) {
        CloseEntry();
        --FField;
    }
    const TField field = parts[static_cast<size_t>(FField)].Field;
    AnsiString& typed = FTyped[field];
    if (typed.empty()) return;
    // Taking a digit from a closed field opens it again, after closing any other. A year that was
    // completed to 2027 becomes 202.
    if (FOpenField != field) CloseEntry();
    typed.pop_back();
    // With its last digit gone, the field counts as untyped and takes its value from FTypedFrom
    // again.
    FOpenField = typed.empty() ? -1 : field;
    FRefused = false;
    FollowTyping();
    Invalidate();
}

// Ends the digits of the open field while typing as a whole goes on. Does nothing when no field is
// open, so callers need not check.
void TDateTimePicker::CloseEntry() {
    if (FOpenField < 0) return;
    const auto field = static_cast<TField>(FOpenField);
    // Cleared before the checks below: FieldWrong passes over an open field, and TypedValue
    // ignores a short year while its entry is open.
    FOpenField = -1;
    AnsiString& typed = FTyped[field];
    if (typed.empty()) return;
    int32_t value = std::stoi(typed);
    if (field == fYear && typed.size() <= 2) {
        // As when a date is read from text: the year within the century window around this year.
        const int32_t window = FormatSettings().TwoDigitYearCenturyWindow;
        const int32_t base = static_cast<int32_t>(YearOf(Now())) - window;
        // With a window of 50 in the year 2025, base is 1975 and its century 1900. A typed 80
        // becomes 1980 and stays; 27 becomes 1927, lies before base and moves on to 2027.
        value += base / 100 * 100;
        if (window > 0 && value < base) value += 100;
        typed = IntToStr(value);
    }
    if (FieldWrong(field)) MessageBeep(MB_ICONEXCLAMATION);
    FollowTyping();
}

// The number a field contributes to the date: the typed one, else that of FTypedFrom. Without the
// exception for short years, the first digits of 2027 would count as year 2 and year 20.
int32_t TDateTimePicker::TypedValue(TField field) const {
    Word y, m, d, hh, nn, ss, ms;
    DecodeDateTime(FTypedFrom, y, m, d, hh, nn, ss, ms);
    const Word from[] = {d, m, y, hh, nn, ss};
    const AnsiString& typed = FTyped[field];
    // A year still being typed is taken once it has its four digits or its entry is closed.
    if (typed.empty() || (field == fYear && FOpenField == fYear && typed.size() < 4)) return from[field];
    return std::stoi(typed);
}

// Judges a closed field by itself. An open one is not wrong yet, since a 0 may still become 05,
// and a day too large for its month is not caught here.
bool TDateTimePicker::FieldWrong(TField field) const {
    if (FTyped[field].empty() || FOpenField == field) return false;
    const int32_t value = std::stoi(FTyped[field]);
    return value < FieldMin(field) || value > FieldLimit(field);
}

// Builds the date the typed fields and FTypedFrom make together, with the milliseconds of the
// latter. Fails for a field out of range, for a day its month lacks and for a date outside the
// limits. In that last case result has already been written, so callers must go by the return
// value.
bool TDateTimePicker::TypedDateTime(TDateTime& result) const {
    int32_t v[6];
    for (int32_t f = fDay; f <= fSecond; ++f) {
        const auto field = static_cast<TField>(f);
        v[f] = TypedValue(field);
        if (v[f] < FieldMin(field) || v[f] > FieldLimit(field)) return false;
    }
    Word hh, nn, ss, ms;
    DecodeTime(FTypedFrom, hh, nn, ss, ms);
    TDateTime date, time;
    if (!TryEncodeDate(Word(v[fYear]), Word(v[fMonth]), Word(v[fDay]), date) ||
        !TryEncodeTime(Word(v[fHour]), Word(v[fMinute]), Word(v[fSecond]), ms, time))
        return false;
    result = EncodeDateTime(Word(v[fYear]), Word(v[fMonth]), Word(v[fDay]), Word(v[fHour]), Word(v[fMinute]),
                            Word(v[fSecond]), ms);
    return Limit(result) == result;
}

// Keeps the stored value in step with the typing, firing change events as it moves. Starting from
// 31 May, a typed month 2 makes no date, so the value returns to 31 May while the text shows the
// typed month.
void TDateTimePicker::FollowTyping() {
    TDateTime value;
    UserSet(TypedDateTime(value) ? value : FTypedFrom);
}

// Finishes the typing; true when there was none or it was accepted. On a refusal, restore returns
// to the value before typing, for when the focus is leaving anyway; otherwise the digits stay for
// correction and the selection goes to the field at fault.
bool TDateTimePicker::EndTyping(bool restore) {
    if (!FTyping) return true;
    CloseEntry();
    TDateTime value;
    if (TypedDateTime(value)) {
        // Cleared before the value is set, so that a change handler finds no entry in progress.
        ClearTyping();
        UserSet(value);
        Invalidate();
        return true;
    }
    MessageBeep(MB_ICONEXCLAMATION);
    if (restore) {
        ClearTyping();
        UserSet(FTypedFrom);
    } else {
        // The keys go to the first field in the wrong: one no date holds, else the day that does not fit its
        // month, else (a date outside MinDate..MaxDate) the first field typed.
        FRefused = true;
        std::vector<TPart> parts = Parts();
        int32_t wrong = -1, day = -1, typed = -1;
        for (size_t i = 0; i < parts.size(); ++i) {
            const auto index = static_cast<int32_t>(i);
            if (wrong < 0 && FieldWrong(parts[i].Field)) wrong = index;
            if (day < 0 && parts[i].Field == fDay) day = index;
            if (typed < 0 && !FTyped[parts[i].Field].empty()) typed = index;
        }
        // For 31 February each number is possible alone, so the day is tested against its month.
        // The clamps give DaysInAMonth valid arguments even when the typed year or month is out of
        // range.
        const int32_t y = TypedValue(fYear), m = TypedValue(fMonth);
        const bool dayOff =
            day >= 0 && TypedValue(fDay) > DaysInAMonth(Word(std::clamp(y, 1, 9999)), Word(std::clamp(m, 1, 12)));
        FField = wrong >= 0 ? wrong : dayOff ? day : typed >= 0 ? typed : FField;
    }
    Invalidate();
    return false;
}

// Makes Paint show the text in red. A closed field with an impossible number counts at once; a day
// that does not fit its month counts only after EndTyping has refused it.
bool TDateTimePicker::GetTypedDateRefused() const {
    if (!FTyping) return false;
    if (FRefused) return true;
    for (int32_t f = fDay; f <= fSecond; ++f)
        if (FieldWrong(static_cast<TField>(f))) return true;
    return false;
}

// The field must have typed digits, as Pieces checks, because stoi throws on an empty text.
AnsiString TDateTimePicker::TypedText(TField field, const AnsiString& token) const {
    // Digits still being typed, and a value no date holds, show as typed; the rest as the pattern shows them.
    if (FOpenField == field || FieldWrong(field)) return FTyped[field];
    Word values[] = {1, 1, 2000, 0, 0, 0};
    values[field] = static_cast<Word>(std::stoi(FTyped[field]));
    return FormatDateTime(token, EncodeDateTime(values[fYear], values[fMonth], values[fDay], values[fHour],
                                                values[fMinute], values[fSecond], 0));
}

// The calendar object is kept after closing, so its visibility decides.
bool TDateTimePicker::GetDroppedDown() const { return FCalendar && FCalendar->GetVisible(); }

TMonthCalendar* TDateTimePicker::GetCalendar() const { return GetDroppedDown() ? FCalendar : nullptr; }

void TDateTimePicker::SetDroppedDown(bool value) {
    // Times have no calendar, and asking for the state already in force does nothing, so no event
    // repeats.
    if (value == GetDroppedDown() || FKind != dtkDate) return;
    if (!value) {
        CloseCalendar();
        return;
    }
    // A typed date that is refused keeps the calendar closed and stays on show for correction.
    if (!EndTyping(false)) return;
    // Fires before the calendar receives its date, so a handler may still set the value it opens
    // on.
    if (FOnDropDown) FOnDropDown(this);
    if (!FCalendar) {
        // Built on the first drop-down with the picker as its owner, then used again.
        auto* calendar = new TDropCalendar(this, [this](bool chosen) {
            if (chosen)
                CalendarChose();
            else
                CloseCalendar();
        });
        calendar->SetOnClick([this](TObject*) { CalendarChose(); });
        FCalendar = calendar;
    }
    // Assigned before Popup, which works out the size from it.
    FCalendar->GetFont()->Assign(*FFont);
    FCalendar->SetDate(FDateTime);
    // The offsets of 2 step over the sunken border around the client area, so the calendar lines
    // up with the control's outer edge.
    static_cast<TDropCalendar*>(FCalendar)->Popup(ClientToScreen(TPoint{-2, GetClientRect().Bottom + 2}));
    Invalidate();
}

void TDateTimePicker::CloseCalendar() {
    // Makes repeated calls harmless, such as the one on each loss of focus, and keeps FOnCloseUp
    // to one call per closing.
    if (!GetDroppedDown()) return;
    static_cast<TDropCalendar*>(FCalendar)->ClosePopup();
    Invalidate();
    if (FOnCloseUp) FOnCloseUp(this);
}

// The close-up event fires before the new value is stored, so its handler still reads the old one.
// The change event follows if the date differs; the time of day is kept.
void TDateTimePicker::CalendarChose() {
    TDateTime chosen = FCalendar->GetDate();
    CloseCalendar();
    ClearTyping();
    UserSet(DateOf(chosen) + TimeOf(FDateTime));
}

void TDateTimePicker::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_GETDLGCODE:
            // Arrows and characters are claimed for editing. With the calendar open all keys are,
            // so that Return and Escape act on it and not on the dialog.
            Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (GetDroppedDown() ? DLGC_WANTALLKEYS : 0);
            return;
        case WM_KILLFOCUS:
            CloseCalendar();
            // The focus is already going, so typing that makes no date cannot be held for
            // correction and the earlier value comes back.
            EndTyping(true);
            Invalidate();
            break;
        case WM_SETFOCUS:
        case CM_ENABLEDCHANGED:
        case CM_FONTCHANGED: Invalidate(); break;
        default: break;
    }
    TCustomControl::WndProc(Message);
}
