// TMonthCalendar (a month of days to click, with the previous and next month buttons) and
// TDateTimePicker (a date shown in the short or long date format of FormatSettings, changed by
// keys on its day, month and year fields or chosen from a drop-down calendar). Up and Down step the field the keys
// act on round its range, Left/Right and Tab/Shift+Tab move between the fields. Digits type a field and go on to the
// next once it is full; a separator or Tab closes a field typed short. Typed fields are held as typed, and judged
// together: the picker's date is the typed date whenever the fields make one, else the date from before the typing.
// A date that cannot exist (31 November, day 00, month 13) is refused when the last field is typed, on Return, or
// when Tab would leave: the field keeps showing it, marked, with the keys on the wrong field and the focus kept, until
// it is mended or Escape brings back the date from before. Focus taken away by other means brings that date back.
// Every change by the user reaches OnChange.
#pragma once

#include <array>
#include <functional>

#include "platform/gui/Controls.h"

class TMonthCalendar : public TCustomControl {
    KELBOR_CLASS(TMonthCalendar, TCustomControl)
public:
    explicit TMonthCalendar(TComponent* AOwner);
    void WndProc(TMessage& Message) override;

    // The chosen day (midnight).
    TDateTime GetDate() const { return FDate; }
    void SetDate(TDateTime value);
    // The month on show: its first day.
    TDateTime GetShownMonth() const { return FShown; }
    void SetShownMonth(TDateTime value);
    // Where a day of the shown month is drawn (empty for a day not on show).
    TRect DayRect(TDateTime day);
    TRect PrevButtonRect();
    TRect NextButtonRect();
    // The size that shows a whole month in the current font.
    TSize PreferredSize();
    // A day was clicked (after Date changed).
    void SetOnClick(TNotifyEvent value) { FOnDayClick = std::move(value); }
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;

private:
    int32_t CellWidth();
    int32_t CellHeight();
    TDateTime FirstCell();  // the Monday on or before the first of the shown month
    void Choose(TDateTime day, bool clicked);

    TDateTime FDate = 0;
    TDateTime FShown = 0;
    TNotifyEvent FOnDayClick, FOnChange;
};

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateFormat { dfShort, dfLong };
enum TDTDateMode { dmComboBox, dmUpDown };

class TDateTimePicker : public TCustomControl {
    KELBOR_CLASS(TDateTimePicker, TCustomControl)
public:
    explicit TDateTimePicker(TComponent* AOwner);
    ~TDateTimePicker() override;
    static void DeclareProperties(TPropTableBuilder& table);
    void WndProc(TMessage& Message) override;

    // The date (midnight) and the whole value; setting Date keeps the time of day.
    TDateTime GetDate() const;
    void SetDate(TDateTime value);
    TDateTime GetDateTime() const { return FDateTime; }
    void SetDateTime(TDateTime value);
    TDateTime GetTime() const;
    void SetTime(TDateTime value);
    TDateTimeKind GetKind() const { return FKind; }
    void SetKind(TDateTimeKind value);
    TDTDateFormat GetDateFormat() const { return FDateFormat; }
    void SetDateFormat(TDTDateFormat value);
    TDTDateMode GetDateMode() const { return FDateMode; }
    void SetDateMode(TDTDateMode value);
    // 0 means no limit.
    TDateTime GetMinDate() const { return FMinDate; }
    void SetMinDate(TDateTime value);
    TDateTime GetMaxDate() const { return FMaxDate; }
    void SetMaxDate(TDateTime value);
    // The text shown.
    AnsiString DisplayText() const;
    // The text shows a typed date that cannot exist (the date itself is still the one from before the typing).
    bool GetTypedDateRefused() const;
    bool GetDroppedDown() const;
    void SetDroppedDown(bool value);
    // The drop-down calendar while it shows, else nullptr.
    TMonthCalendar* GetCalendar() const;
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }
    void SetOnDropDown(TNotifyEvent value) { FOnDropDown = std::move(value); }
    void SetOnCloseUp(TNotifyEvent value) { FOnCloseUp = std::move(value); }

protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    virtual void Change();

private:
    enum TField { fDay, fMonth, fYear, fHour, fMinute, fSecond };
    struct TPart {
        TField Field;
        int32_t Start, Length;  // in the shown text, 0-based
    };
    // A piece of the shown text: a field's (Field >= 0) or the text between fields.
    struct TPiece {
        AnsiString Text;
        int32_t Field;
    };
    std::vector<TPiece> Pieces() const;
    std::vector<TPart> Parts() const;
    static int32_t FieldMin(TField field);
    // The largest value in a given month, and the largest in any.
    static int32_t FieldMax(TField field, Word year, Word month);
    static int32_t FieldLimit(TField field);
    TRect ButtonRect();
    void StepField(int32_t delta);
    // Up and Down: a typed date that cannot exist is stepped in the field the keys are on.
    void StepKey(int32_t delta);
    // Sets the value from the user: limited to MinDate..MaxDate, OnChange when it changed.
    void UserSet(TDateTime value);
    TDateTime Limit(TDateTime value) const;
    void CalendarChose();
    void CloseCalendar();

    // Typing.
    void StartTyping();
    void ClearTyping();
    // The field still taking digits takes no more; a short year becomes a year of the century window.
    void CloseEntry();
    void TypeDigit(char digit);
    void Backspace();
    // A field's value while typing: its typed digits, else the value from before the typing.
    int32_t TypedValue(TField field) const;
    bool FieldWrong(TField field) const;
    // The date and time the typed fields make; false when they make none the picker can take.
    bool TypedDateTime(TDateTime& result) const;
    // The picker's value follows the typed fields while they make a date.
    void FollowTyping();
    // Judges the typed date: true when it is taken (or nothing was typed). A refused one is shown marked with the
    // keys on its wrong field, or, with `restore`, the date from before the typing comes back.
    bool EndTyping(bool restore);
    AnsiString TypedText(TField field, const AnsiString& token) const;

    TDateTime FDateTime = 0;
    TDateTimeKind FKind = dtkDate;
    TDTDateFormat FDateFormat = dfShort;
    TDTDateMode FDateMode = dmComboBox;
    TDateTime FMinDate = 0;
    TDateTime FMaxDate = 0;
    int32_t FField = 0;                // the part keys act on
    bool FTyping = false;              // digits were typed since the date was last taken whole
    TDateTime FTypedFrom = 0;          // the value before that typing
    std::array<AnsiString, 6> FTyped;  // each field's typed digits; empty shows the field of FTypedFrom
    int32_t FOpenField = -1;           // the field still taking digits
    bool FRefused = false;             // the typed date was judged and cannot exist
    bool FAdvanced = false;            // the last key filled a field and moved on to the next
    TMonthCalendar* FCalendar = nullptr;
    TNotifyEvent FOnChange, FOnDropDown, FOnCloseUp;
};
