#include "platform/gui/DateTimePicker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/gfx/Gdi.h"
#include "platform/gui/PopupWindow.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

namespace {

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
    FControlStyle.Include(csOpaque);
    SetDate(::Date());
    TSize size = PreferredSize();
    FWidth = size.cx;
    FHeight = size.cy;
}

int32_t TMonthCalendar::CellWidth() { return MeasureText(FFont.get(), "Wed") + 8; }

int32_t TMonthCalendar::CellHeight() {
    TBitmap measure(1, 1);
    measure.GetCanvas()->GetFont()->Assign(*FFont);
    return measure.GetCanvas()->TextHeight("Wq") + 4;
}

TSize TMonthCalendar::PreferredSize() { return TSize{CellWidth() * 7 + 8, CellHeight() * 8 + 10}; }

void TMonthCalendar::SetDate(TDateTime value) {
    FDate = DateOf(value);
    SetShownMonth(FDate);
}

void TMonthCalendar::SetShownMonth(TDateTime value) {
    Word y, m, d;
    DecodeDate(value, y, m, d);
    if (y == 0) return;
    FShown = EncodeDate(y, m, 1);
    Invalidate();
}

TDateTime TMonthCalendar::FirstCell() { return FShown - (DayOfTheWeek(FShown) - 1); }

TRect TMonthCalendar::PrevButtonRect() { return Bounds(4, 3, CellHeight(), CellHeight() - 2); }

TRect TMonthCalendar::NextButtonRect() {
    return Bounds(GetClientRect().Right - 4 - CellHeight(), 3, CellHeight(), CellHeight() - 2);
}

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
    for (int32_t i = 0; i < 7; ++i) {
        TRect r = Bounds(4 + i * w, 4 + h, w, h);
        ::DrawText(c, fs.ShortDayNames[static_cast<size_t>((i + 1) % 7)], r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    c->FillSolid(TRect{4, 4 + 2 * h - 1, 4 + 7 * w, 4 + 2 * h}, clBtnShadow);
    TDateTime first = FirstCell();
    Word month = MonthOf(FShown);
    for (int32_t i = 0; i < 42; ++i) {
        TDateTime day = first + i;
        TRect r = Bounds(4 + (i % 7) * w, 4 + h * 2 + (i / 7) * h, w, h);
        bool inMonth = MonthOf(day) == month;
        bool chosen = inMonth && DateOf(day) == FDate;
        if (chosen) c->FillSolid(r, clHighlight);
        c->SetTextColor(ColorToRGB(chosen ? clHighlightText : inMonth ? FFont->GetColor() : clGrayText));
        ::DrawText(c, IntToStr(DayOf(day)), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (chosen && Focused()) ::DrawFocusRect(c, r);
    }
}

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
            SetShownMonth(IncMonth(FShown, -1));
        } else if (PtInRect(NextButtonRect(), p)) {
            SetShownMonth(IncMonth(FShown, 1));
        } else {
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
            Choose(FDate, true);
            Key = 0;
            return;
        default: return;
    }
    Choose(FDate + step, false);
    Key = 0;
}

void TMonthCalendar::WndProc(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        Message.Result = DLGC_WANTARROWS;
        return;
    }
    if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS) Invalidate();
    TCustomControl::WndProc(Message);
}

// The calendar of a date picker: a non-activating popup that holds the mouse while it shows.
namespace {

class TDropCalendar : public TPopupWindow<TMonthCalendar> {
public:
    explicit TDropCalendar(TComponent* owner, std::function<void(bool)> closed)
        : TPopupWindow(owner), FClosed(std::move(closed)) {}
    void Popup(TPoint at) {
        TSize size = PreferredSize();
        ShowPopup(TRect{at.X, at.Y, at.X + size.cx, at.Y + size.cy}, true);
    }

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        if (!PtInRect(GetClientRect(), TPoint{X, Y})) {
            FClosed(false);
            return;
        }
        TMonthCalendar::MouseDown(Button, Shift, X, Y);
        // Keep the mouse after the button went up: a press elsewhere still closes the calendar.
        if (FVisible) SetCapture(FHandle);
    }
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

void TDateTimePicker::SetDate(TDateTime value) { SetDateTime(DateOf(value) + TimeOf(FDateTime)); }

TDateTime TDateTimePicker::GetTime() const { return TimeOf(FDateTime); }

void TDateTimePicker::SetTime(TDateTime value) { SetDateTime(DateOf(FDateTime) + TimeOf(value)); }

void TDateTimePicker::SetDateTime(TDateTime value) {
    if (!std::isfinite(value) || value < MinDateTime || value > MaxDateTime) return;
    FDateTime = Limit(value);
    FTyped.clear();
    Invalidate();
}

TDateTime TDateTimePicker::Limit(TDateTime value) const {
    if (FMinDate != 0 && DateOf(value) < DateOf(FMinDate)) value = DateOf(FMinDate) + TimeOf(value);
    if (FMaxDate != 0 && DateOf(value) > DateOf(FMaxDate)) value = DateOf(FMaxDate) + TimeOf(value);
    return value;
}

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
    FField = 0;
    Invalidate();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat value) {
    FDateFormat = value;
    FField = 0;
    Invalidate();
}

void TDateTimePicker::SetDateMode(TDTDateMode value) {
    FDateMode = value;
    Invalidate();
}

AnsiString TDateTimePicker::DisplayText() const {
    const TFormatSettings& fs = FormatSettings();
    if (FKind == dtkTime) return FormatDateTime(fs.LongTimeFormat, FDateTime);
    return FormatDateTime(FDateFormat == dfLong ? fs.LongDateFormat : fs.ShortDateFormat, FDateTime);
}

std::vector<TDateTimePicker::TPart> TDateTimePicker::Parts() const {
    const TFormatSettings& fs = FormatSettings();
    AnsiString format =
        FKind == dtkTime ? fs.LongTimeFormat : (FDateFormat == dfLong ? fs.LongDateFormat : fs.ShortDateFormat);
    // Each token of the pattern is formatted alone to learn where its text lies.
    std::vector<TPart> parts;
    int32_t pos = 0;
    bool afterHour = false;
    for (size_t i = 0; i < format.size();) {
        char ch = format[i];
        size_t j = i + 1;
        if (ch == '"' || ch == '\'') {
            while (j < format.size() && format[j] != ch) ++j;
            j = std::min(format.size(), j + 1);
        } else if (std::isalpha(static_cast<unsigned char>(ch))) {
            while (j < format.size() &&
                   std::tolower(static_cast<unsigned char>(format[j])) == std::tolower(static_cast<unsigned char>(ch)))
                ++j;
        }
        AnsiString token = format.substr(i, j - i);
        char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower == 'm' && afterHour) token.assign(token.size(), 'n');
        auto length = static_cast<int32_t>(FormatDateTime(token, FDateTime).size());
        int field = -1;
        switch (lower) {
            case 'd': field = token.size() <= 2 ? fDay : -1; break;
            case 'm': field = afterHour ? fMinute : fMonth; break;
            case 'y': field = fYear; break;
            case 'h': field = fHour; break;
            case 'n': field = fMinute; break;
            case 's': field = fSecond; break;
            default: break;
        }
        if (field >= 0) parts.push_back(TPart{static_cast<TField>(field), pos, length});
        if (lower == 'h')
            afterHour = true;
        else if (field >= 0)
            afterHour = false;
        pos += length;
        i = j;
    }
    return parts;
}

int32_t TDateTimePicker::FieldMin(TField field) { return field == fDay || field == fMonth || field == fYear ? 1 : 0; }

int32_t TDateTimePicker::FieldMax(TField field, Word year, Word month) {
    switch (field) {
        case fDay: return DaysInAMonth(year, month);
        case fMonth: return 12;
        case fYear: return 9999;
        case fHour: return 23;
        default: return 59;
    }
}

bool TDateTimePicker::WithField(TDateTime base, TField field, int32_t value, TDateTime& result) {
    Word y, m, d, hh, nn, ss, ms;
    DecodeDateTime(base, y, m, d, hh, nn, ss, ms);
    Word* parts[] = {&d, &m, &y, &hh, &nn, &ss};
    if (value < 0 || value > 9999) return false;
    *parts[field] = static_cast<Word>(value);
    TDateTime date, time;
    if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(hh, nn, ss, ms, time)) return false;
    result = date + time;
    return true;
}

void TDateTimePicker::StepField(int32_t delta) {
    std::vector<TPart> parts = Parts();
    if (parts.empty()) return;
    FField = std::clamp<int32_t>(FField, 0, static_cast<int32_t>(parts.size()) - 1);
    FTyped.clear();
    const TField field = parts[static_cast<size_t>(FField)].Field;
    Word y, m, d, hh, nn, ss, ms;
    DecodeDateTime(FDateTime, y, m, d, hh, nn, ss, ms);
    Word* values[] = {&d, &m, &y, &hh, &nn, &ss};
    // A field steps round within its own range and leaves the others be; a day past the end of a shorter month
    // comes back to that month's last day.
    int32_t value = *values[field] + delta;
    if (field == fYear) {
        value = std::clamp(value, 1, 9999);
    } else {
        const int32_t low = FieldMin(field), count = FieldMax(field, y, m) - low + 1;
        value = low + ((value - low) % count + count) % count;
    }
    *values[field] = static_cast<Word>(value);
    d = std::min<Word>(d, DaysInAMonth(y, m));
    TDateTime date, time;
    if (TryEncodeDate(y, m, d, date) && TryEncodeTime(hh, nn, ss, ms, time)) UserSet(date + time);
}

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
    c->SetTextColor(ColorToRGB(GetEnabled() ? FFont->GetColor() : clGrayText));
    c->TextOut(x, y, text);
    if (Focused() && !GetDroppedDown()) {
        std::vector<TPart> parts = Parts();
        if (!parts.empty()) {
            const TPart& p = parts[static_cast<size_t>(std::clamp<int32_t>(FField, 0, int32_t(parts.size()) - 1))];
            AnsiString piece = text.substr(static_cast<size_t>(p.Start), static_cast<size_t>(p.Length));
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
        if (CanFocus() && !Focused()) SetFocus();
        TRect button = ButtonRect();
        if (PtInRect(button, TPoint{X, Y})) {
            if (FKind == dtkTime || FDateMode == dmUpDown)
                StepField(Y < (button.Top + button.Bottom) / 2 ? 1 : -1);
            else
                SetDroppedDown(!GetDroppedDown());
        } else {
            // The field under the mouse becomes the one keys act on.
            TBitmap measure(1, 1);
            measure.GetCanvas()->GetFont()->Assign(*FFont);
            AnsiString text = DisplayText();
            std::vector<TPart> parts = Parts();
            for (size_t i = 0; i < parts.size(); ++i) {
                int32_t right = 2 + measure.GetCanvas()->TextWidth(
                                        text.substr(0, static_cast<size_t>(parts[i].Start + parts[i].Length)));
                if (X < right || i + 1 == parts.size()) {
                    FField = static_cast<int32_t>(i);
                    break;
                }
            }
            FTyped.clear();
            Invalidate();
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TDateTimePicker::KeyDown(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    auto count = static_cast<int32_t>(Parts().size());
    switch (Key) {
        case VK_UP:
        case VK_DOWN:
            if (Shift.Contains(ssAlt) && FKind == dtkDate)
                SetDroppedDown(!GetDroppedDown());
            else if (!GetDroppedDown())
                StepField(Key == VK_UP ? 1 : -1);
            break;
        case VK_F4:
            if (FKind == dtkDate) SetDroppedDown(!GetDroppedDown());
            break;
        case VK_LEFT:
        case VK_RIGHT:
            if (GetDroppedDown()) break;
            FField = std::clamp(FField + (Key == VK_LEFT ? -1 : 1), 0, std::max(0, count - 1));
            FTyped.clear();
            Invalidate();
            break;
        case VK_TAB: {
            // Tab goes on to the next field and Shift+Tab back; past the first or last field it leaves the control.
            const int32_t next = FField + (Shift.Contains(ssShift) ? -1 : 1);
            if (GetDroppedDown() || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt) || next < 0 || next >= count)
                return;
            FField = next;
            FTyped.clear();
            Invalidate();
            break;
        }
        case VK_RETURN:
            if (GetDroppedDown())
                CalendarChose();
            else
                return;
            break;
        case VK_ESCAPE:
            if (GetDroppedDown())
                CloseCalendar();
            else
                return;
            break;
        default: return;
    }
    Key = 0;
}

void TDateTimePicker::KeyPress(char& Key) {
    TCustomControl::KeyPress(Key);
    if (Key < '0' || Key > '9') return;
    std::vector<TPart> parts = Parts();
    if (parts.empty()) return;
    FTyped += Key;
    Key = 0;
    FField = std::clamp<int32_t>(FField, 0, static_cast<int32_t>(parts.size()) - 1);
    const TField field = parts[static_cast<size_t>(FField)].Field;
    if (FTyped.size() == 1) FTypedFrom = FDateTime;
    const int32_t n = std::stoi(FTyped);
    Word y, m, d;
    DecodeDate(FTypedFrom, y, m, d);
    // The field is full once no further digit could give a value it can take.
    const bool full = FTyped.size() >= (field == fYear ? 4u : 2u) || (field != fYear && n * 10 > FieldMax(field, y, m));
    TDateTime value = 0;
    const bool valid = (field != fYear || full) && n >= FieldMin(field) && WithField(FTypedFrom, field, n, value);
    if (valid) {
        UserSet(value);
    } else if (full) {
        // A date that cannot exist (31 April, month 13) is refused: the date from before the typing stays.
        UserSet(FTypedFrom);
    }
    if (full) {
        FTyped.clear();
        if (valid && FField + 1 < static_cast<int32_t>(parts.size())) ++FField;
    }
    Invalidate();
}

bool TDateTimePicker::GetDroppedDown() const { return FCalendar && FCalendar->GetVisible(); }

TMonthCalendar* TDateTimePicker::GetCalendar() const { return GetDroppedDown() ? FCalendar : nullptr; }

void TDateTimePicker::SetDroppedDown(bool value) {
    if (value == GetDroppedDown() || FKind != dtkDate) return;
    if (!value) {
        CloseCalendar();
        return;
    }
    if (FOnDropDown) FOnDropDown(this);
    if (!FCalendar) {
        auto* calendar = new TDropCalendar(this, [this](bool chosen) {
            if (chosen)
                CalendarChose();
            else
                CloseCalendar();
        });
        calendar->SetOnClick([this](TObject*) { CalendarChose(); });
        FCalendar = calendar;
    }
    FCalendar->GetFont()->Assign(*FFont);
    FCalendar->SetDate(FDateTime);
    static_cast<TDropCalendar*>(FCalendar)->Popup(ClientToScreen(TPoint{-2, GetClientRect().Bottom + 2}));
    Invalidate();
}

void TDateTimePicker::CloseCalendar() {
    if (!GetDroppedDown()) return;
    static_cast<TDropCalendar*>(FCalendar)->ClosePopup();
    Invalidate();
    if (FOnCloseUp) FOnCloseUp(this);
}

void TDateTimePicker::CalendarChose() {
    TDateTime chosen = FCalendar->GetDate();
    CloseCalendar();
    UserSet(DateOf(chosen) + TimeOf(FDateTime));
}

void TDateTimePicker::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_GETDLGCODE:
            Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (GetDroppedDown() ? DLGC_WANTALLKEYS : 0);
            return;
        case WM_KILLFOCUS:
            CloseCalendar();
            FTyped.clear();
            Invalidate();
            break;
        case WM_SETFOCUS:
        case CM_ENABLEDCHANGED:
        case CM_FONTCHANGED: Invalidate(); break;
        default: break;
    }
    TCustomControl::WndProc(Message);
}
