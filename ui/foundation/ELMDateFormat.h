// TELMDateFormat: how a date edit shows and reads a date (the system's short or long pattern or a
// custom one), and where the day, month and year sections of an edit text lie so that the caret
// can move from section to section.
#pragma once

#include "platform/rtl/DateUtils.h"
#include "ui/foundation/ELMObject.h"

enum TELMDateFormats { dfShortSystem, dfLongSystem, dfCustom };
enum TELMDateSectionKind { dskNone, dskDay, dskMonth, dskYear };

class TELMDateFormat : public TELMObject {
    KELBOR_CLASS(TELMDateFormat, TELMObject)
public:
    TELMDateFormat() = default;
    static void DeclareProperties(TPropTableBuilder& table);
    void Assign(TPersistent* Source) override;

    const AnsiString& GetFormatStr() const { return FFormatStr; }
    void SetFormatStr(const AnsiString& Value);
    TELMDateFormats GetFormat() const { return FFormat; }
    void SetFormat(TELMDateFormats Value);
    // -1: the system's two-digit-year window.
    int8_t GetYearDelta() const { return FYearDelta; }
    void SetYearDelta(int8_t Value) { FYearDelta = Value; }
    // Fired before the custom pattern changes / after the pattern in force changed.
    void SetOnBeforeChange(TNotifyEvent Value) { FOnBeforeChange = std::move(Value); }
    void SetOnFormatChange(TNotifyEvent Value) { FOnFormatChange = std::move(Value); }

    // The pattern in force; a custom pattern's "/" becomes the system date separator.
    AnsiString GetFormatString() const;
    AnsiString FormatDate(TDateTime Date) const;
    AnsiString DateToEditText(TDateTime Date) const { return FormatDate(Date); }
    // Splits a text by the pattern; false when a section is missing or not a number or name.
    bool DecodeText(const AnsiString& Text, int& Day, int& Month, int& Year) const;
    // A February day past the month's end becomes its last day; EConvertError "Invalid date
    // format!" for anything else that is not a date.
    TDateTime StrToDate(const AnsiString& Text) const;
    static int CurrentYear();

    // Sections of a text, numbered from 1 in pattern order (day, month and year sections only).
    // Positions are 1-based; a section holds the positions Start .. Start + Length.
    bool GetSectionBounds(const AnsiString& Text, int N, int& Start, int& Length, TELMDateSectionKind& Kind) const;
    int GetSectionCount(const AnsiString& Text) const;
    // The section at a position; 0 past the end.
    int GetSectionIndex(const AnsiString& Text, int Pos) const;
    int GetSectionStart(const AnsiString& Text, int Pos) const;
    int GetSectionLength(const AnsiString& Text, int Pos) const;
    TELMDateSectionKind GetSectionKind(const AnsiString& Text, int Pos) const;
    // The start of the next / previous section; the position itself when there is none.
    int GetNextSectionPos(const AnsiString& Text, int Pos) const;
    int GetPrevSectionPos(const AnsiString& Text, int Pos) const;

private:
    struct TSection {
        int Start = 0, Length = 0;
        TELMDateSectionKind Kind = dskNone;
        int Value = 0;
        bool Valid = false;
    };
    // Walks the pattern over the text; false when a number or name is missing.
    bool Scan(const AnsiString& Text, std::vector<TSection>& Sections) const;

    AnsiString FFormatStr;
    TELMDateFormats FFormat = dfShortSystem;
    int8_t FYearDelta = -1;
    TNotifyEvent FOnBeforeChange, FOnFormatChange;
};
