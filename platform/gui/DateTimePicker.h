// TMonthCalendar (a month of days to click, with the previous and next month buttons) and
// TDateTimePicker (a date shown in the short or long date format of FormatSettings, changed by
// keys on its day, month and year fields or chosen from a drop-down calendar). Up and Down step the field the keys
// act on round its range, digits type it, Left/Right and Tab/Shift+Tab move between the fields; a typed date that
// cannot exist is refused. Every change by the user reaches OnChange.
#pragma once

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
    std::vector<TPart> Parts() const;
    static int32_t FieldMin(TField field);
    static int32_t FieldMax(TField field, Word year, Word month);
    // `base` with one field set to `value`; false when that date or time cannot exist.
    static bool WithField(TDateTime base, TField field, int32_t value, TDateTime& result);
    TRect ButtonRect();
    void StepField(int32_t delta);
    // Sets the value from the user: limited to MinDate..MaxDate, OnChange when it changed.
    void UserSet(TDateTime value);
    TDateTime Limit(TDateTime value) const;
    void CalendarChose();
    void CloseCalendar();

    TDateTime FDateTime = 0;
    TDateTimeKind FKind = dtkDate;
    TDTDateFormat FDateFormat = dfShort;
    TDTDateMode FDateMode = dmComboBox;
    TDateTime FMinDate = 0;
    TDateTime FMaxDate = 0;
    int32_t FField = 0;        // the part keys act on
    AnsiString FTyped;         // digits typed into that part so far
    TDateTime FTypedFrom = 0;  // the value before those digits
    TMonthCalendar* FCalendar = nullptr;
    TNotifyEvent FOnChange, FOnDropDown, FOnCloseUp;
};
