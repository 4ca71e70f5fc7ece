// TELMCustomMaskEdit: an edit of one input type (integers in a radix from 2 to 36, three kinds of
// float, currency, date, time, a template mask or free text) that filters what is typed or pasted
// by that type, reads the text as a typed value and checks it when the focus leaves.
// TELMCurrencySettings: the currency symbol and layouts the currency type uses.
//
// Template mask characters, one per text position: "0" digit, "9" digit 1-9, "8" digit or space,
// "1" 0 or 1, "#" digit + -, "*" digit 1-9 + -, "v" + -, "A" upper-case letter, "a" lower-case
// letter, "b" any letter, "c" letter or digit, "r" the custom check event, "\x" the literal x;
// "!" before a mask character makes the position required. The blank character fits anywhere.
#pragma once

#include "platform/rtl/Exceptions.h"
#include "ui/controls/ELMCustomEdit.h"

class TELMDateFormat;

KELBOR_DECLARE_EXCEPTION(EELMWrongDataType, Exception);

enum TELMInputType : uint8_t {
    itSignedInt,
    itUnsignedInt,
    itFloat,
    itFixed,
    itThousands,
    itCurrency,
    itDate,
    itTime,
    itTemplate,
    itText
};
enum TELMCurrencyMode { cmSystem, cmUser };

using TELMCharCheckEvent = std::function<bool(TObject* Sender, int32_t Pos, char Ch)>;
using TELMRangeEvent = std::function<void(TObject* Sender, double& Value, double Min, double Max)>;

class TELMCurrencySettings : public TELMObject {
    KELBOR_CLASS(TELMCurrencySettings, TELMObject)
public:
    TELMCurrencySettings();
    void Assign(TPersistent* Source) override;

    TELMCurrencyMode GetSystemDefaults() const { return FMode; }
    void SetSystemDefaults(TELMCurrencyMode Value);
    // Index 0 PositiveFormatStr, 1 NegativeFormatStr, 2 Symbol. In a layout "\xA4" stands for the
    // symbol and "1,1" for the number.
    const AnsiString& GetString(int Index) const;
    void SetString(int Index, const AnsiString& Value);
    int32_t GetGrouping() const { return FGrouping; }
    int32_t GetDigits() const { return FDigits; }
    char GetThousandSeparator() const { return FThousandSeparator; }
    char GetDecimalSeparator() const { return FDecimalSeparator; }
    // Rebuilds the layouts and separators from the system settings.
    void LoadSystem();

    // A value scaled by 10000 as text, and back (symbol, separators, spaces and brackets are
    // taken off; a minus sign or brackets make it negative).
    AnsiString ValueToText(int64_t Scaled) const;
    int64_t TextToValue(const AnsiString& Text) const;

private:
    TELMCurrencyMode FMode = cmSystem;
    AnsiString FPositive, FNegative, FSymbol;
    int32_t FGrouping = 3, FDigits = 2;
    char FThousandSeparator = ',', FDecimalSeparator = '.';
};

class TELMCustomMaskEdit : public TELMCustomEdit {
    KELBOR_CLASS(TELMCustomMaskEdit, TELMCustomEdit)
public:
    explicit TELMCustomMaskEdit(TComponent* AOwner);
    ~TELMCustomMaskEdit() override;

    void WndProc(TMessage& Message) override;
    void Loaded() override;
    void DefineProperties(TFiler& Filer) override;

    TELMInputType GetInputType() const { return FInputType; }
    void SetInputType(TELMInputType Value) { FInputType = Value; }
    const AnsiString& GetTemplate() const { return FTemplate; }
    void SetTemplate(const AnsiString& Value) { FTemplate = Value; }
    // The template with blanks for its input positions and its literals.
    AnsiString EmptyTemplateText() const;
    uint8_t GetRadix() const { return FRadix; }
    void SetRadix(uint8_t Value) { FRadix = std::clamp<uint8_t>(Value, 2, 36); }
    int32_t GetDecimals() const { return FDecimals; }
    void SetDecimals(int32_t Value) { FDecimals = std::max(0, Value); }
    char GetBlankChar() const { return FBlank; }
    void SetBlankChar(char Value) { FBlank = Value; }
    bool GetEnterCommits() const { return FEnterCommits; }
    void SetEnterCommits(bool Value) { FEnterCommits = Value; }
    const AnsiString& GetSuffix() const { return FSuffix; }
    void SetSuffix(const AnsiString& Value) { FSuffix = Value; }
    TELMDateFormat* GetDateFormat() const { return FDateFormat.get(); }
    TELMCurrencySettings* GetCurrencySettings() const { return FCurrency.get(); }
    bool GetRangeCheck() const { return FRangeCheck; }
    void SetRangeCheck(bool Value) { FRangeCheck = Value; }
    double GetMinValue() const { return FMin; }
    void SetMinValue(double Value) { FMin = Value; }
    double GetMaxValue() const { return FMax; }
    void SetMaxValue(double Value) { FMax = Value; }
    void SetOnRange(TELMRangeEvent Value) { FOnRange = std::move(Value); }
    void SetOnCharCheck(TELMCharCheckEvent Value) { FOnCharCheck = std::move(Value); }
    void SetOnValidationError(TNotifyEvent Value) { FOnValidationError = std::move(Value); }

    // Typed values; EELMWrongDataType when the input type does not match, 0 for an empty text.
    int64_t GetIntValue() const;
    double GetFloatValue() const;
    TDateTime GetDateValue() const;
    TDateTime GetTimeValue() const;

    // Conversions in a radix from 2 to 36 (digits 0-9 then A-Z, either case). Integers outside
    // 64 bits raise EConvertError.
    static int64_t RadixToInt(const AnsiString& Text, uint8_t Radix);
    static AnsiString IntToRadix(int64_t Value, uint8_t Radix);
    static double RadixToFloat(const AnsiString& Text, uint8_t Radix, char DecimalSeparator);
    static AnsiString FloatToRadix(double Value, uint8_t Radix, int32_t Decimals, char DecimalSeparator);

    // Whether a text fits the template, and the first required position that does not (0: none).
    bool TemplateFits(const AnsiString& Text) const;
    int32_t FirstMissingRequired(const AnsiString& Text) const;

    // The checks of leaving the edit; false when the text was refused.
    bool ExitChecks();
    void CheckRange();
    // Steps the date section under the caret; false (with OnValidationError) when no such date.
    bool StepDate(int32_t Step);

protected:
    bool AcceptReplacement(const AnsiString& Text, int32_t Start, int32_t Length, const AnsiString& Insert) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) override;
    void DoEnterFocus(bool ByMouse) override;
    void DoExitFocus() override;
    void AfterMousePlace() override;
    virtual void DoValidationError();
    // The text the typed value is read from (without the suffix).
    AnsiString ValueText() const;
    // Re-formats fixed-point, thousands and currency texts after a change.
    void Reformat();
    // Writes a value back in the edit's type (the suffix follows).
    void WriteValue(double Value);
    void SelectDateSection();

private:
    struct TTemplatePos {
        char Mask = 0;
        bool Literal = false, Required = false;
    };
    std::vector<TTemplatePos> ParseTemplate() const;
    bool PositionAccepts(const TTemplatePos& P, int32_t Pos, char Ch) const;
    bool IsRadixDigit(char Ch) const;
    bool CharAccepted(char& Ch);
    bool TypedValue(double& Value) const;
    void CurrencyChanged(TObject*);

    AnsiString FTemplate;
    uint8_t FRadix = 10;
    TELMCharCheckEvent FOnCharCheck;
    bool FEnterCommits = false;
    char FThousandSeparator, FDecimalSeparator;
    char FBlank = '_';
    int32_t FDecimals = 1;
    std::unique_ptr<TELMDateFormat> FDateFormat;
    std::unique_ptr<TELMCurrencySettings> FCurrency;
    bool FRangeCheck = false;
    double FMin = -1, FMax = -1;
    TELMRangeEvent FOnRange;
    AnsiString FSuffix;
    TELMInputType FInputType = itTemplate;
    TNotifyEvent FOnValidationError;
    bool FInExitChecks = false;
    TDateTime FPendingDate = -1;
};
