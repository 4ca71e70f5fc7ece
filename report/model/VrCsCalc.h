// Calculated values: TVeroCalcText (a text that counts, sums, finds the least or greatest or averages
// a value over the rows printed and prints the result), the non-visual TVeroCalcVariable with
// TVeroCalcOp (an operation on two sources) and TVeroCalcTotal (an accumulator), and
// TVeroCalcController (fires initialisation and new-data to what registered with it when printed).
//
// Accumulators hear "CalcNewData" from their Controller (an iterate band or a calc controller) and
// "CalcInitData" (with the initial value) from their Initializer.
#pragma once

#include <cstdint>
#include <memory>

#include "report/model/VrCsStd.h"

class TVeroBaseDataView;

enum TVeroCalcType : uint8_t { ctCount, ctSum, ctMin, ctMax, ctAverage };
enum TVeroDisplayType : uint8_t { dtNumericFormat, dtDateTimeFormat };
enum TVeroCalcOperator : uint8_t { coAdd, coSub, coMul, coDiv, coMod, coExp, coGreater, coLesser, coAverage };
enum TVeroCalcFunction : uint8_t {
    cfNone,
    cfTrunc,
    cfFrac,
    cfRound,
    cfNeg,
    cfAbs,
    cfSin,
    cfCos,
    cfArcTan,
    cfSqr,
    cfSqrt,
    cfInc,
    cfDec,
    cfRandom,
    cfRound1,
    cfRound2,
    cfRound3,
    cfRound4,
    cfRound5,
    cfSecsToTime,
    cfMinsToTime,
    cfHoursToTime,
    cfTimeToSecs,
    cfTimeToMins,
    cfTimeToHours,
    cfPercent
};

// The function applied to a value (cfNone and unknown values leave it).
long double VeroCalcFunction(long double value, TVeroCalcFunction function);
// `a` `op` `b`; a division by 0 and a modulo whose operands do not fit 64-bit integers or whose
// divisor truncates to 0 give 0.
long double VeroCalcOperate(TVeroCalcOperator op, long double a, long double b);
// The value formatted for display (an empty format gives the general form).
AnsiString VeroCalcFormat(long double value, const AnsiString& format, TVeroDisplayType type);

// A count and a running total.
struct TVeroAccumulator {
    int32_t Count = 0;
    long double Total = 0;
    // `text` is the value as text, compared with `countValue` by counts.
    void Accumulate(long double value, const AnsiString& text, TVeroCalcType type, const AnsiString& countValue,
                    bool countBlanks);
    void Reset(TVeroCalcType type, long double initial);
    // Count, total, or the average; least, greatest and average are 0 before any value.
    long double Result(TVeroCalcType type) const;
};

class TVeroCalcVariable;

class TVeroCalcText : public TVeroText {
    KELBOR_CLASS(TVeroCalcText, TVeroText)
public:
    explicit TVeroCalcText(TComponent* AOwner);
    ~TVeroCalcText() override;
    // Published: CalcType, Controller (also read as ControllerBand), Initializer, DataView, DataField,
    // DisplayFormat, DisplayType, RunningTotal, CountBlanks, CountNulls, CountValue, OnCalcValue.
    static void DeclareProperties(TPropTableBuilder& table);

    // "Sum(Field)" outside a run; the formatted result (or "undefined") during one.
    AnsiString GetText() const override;
    void SetText(const AnsiString&) override {}
    void BeforeReport() override;
    // Prints the result, then starts again unless it is a running total.
    void Print(TBaseReport* engine) override;
    void Notification(TComponent* component, TOperation operation) override;

    // Takes the row's value into the accumulator (the "CalcNewData" handler).
    void NewData();
    // Starts again from `initial` (the "CalcInitData" handler).
    void InitData(long double initial);
    long double Result() const { return FAcc.Result(FCalcType); }
    const TVeroAccumulator& Accumulator() const { return FAcc; }

    TVeroCalcType GetCalcType() const { return FCalcType; }
    void SetCalcType(TVeroCalcType value) { FCalcType = value; }
    TVeroComponent* GetController() const { return FController; }
    void SetController(TVeroComponent* value);
    TVeroComponent* GetInitializer() const { return FInitializer; }
    void SetInitializer(TVeroComponent* value);
    TVeroBaseDataView* GetDataView() const { return FDataView; }
    void SetDataView(TVeroBaseDataView* value);
    const AnsiString& GetDataField() const { return FDataField; }
    void SetDataField(const AnsiString& value) { FDataField = value; }
    const AnsiString& GetDisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const AnsiString& value) { FDisplayFormat = value; }
    TVeroDisplayType GetDisplayType() const { return FDisplayType; }
    void SetDisplayType(TVeroDisplayType value) { FDisplayType = value; }
    bool GetRunningTotal() const { return FRunningTotal; }
    void SetRunningTotal(bool value) { FRunningTotal = value; }
    bool GetCountBlanks() const { return FCountBlanks; }
    void SetCountBlanks(bool value) { FCountBlanks = value; }
    bool GetCountNulls() const { return FCountNulls; }
    void SetCountNulls(bool value) { FCountNulls = value; }
    const AnsiString& GetCountValue() const { return FCountValue; }
    void SetCountValue(const AnsiString& value) { FCountValue = value; }
    TVeroFloatEvent* GetOnCalcValue() const { return FOnCalcValue.get(); }
    void SetOnCalcValue(TVeroFloatEvent* value) { FOnCalcValue.reset(value); }

private:
    TVeroCalcType FCalcType = ctSum;
    TVeroComponent* FController = nullptr;
    TVeroComponent* FInitializer = nullptr;
    TVeroBaseDataView* FDataView = nullptr;
    AnsiString FDataField;
    AnsiString FDisplayFormat;
    TVeroDisplayType FDisplayType = dtNumericFormat;
    bool FRunningTotal = false;
    bool FCountBlanks = true;
    bool FCountNulls = false;
    AnsiString FCountValue;
    std::unique_ptr<TVeroFloatEvent> FOnCalcValue;
    TVeroAccumulator FAcc;
};

class TVeroCalcVariable : public TVeroComponent {
    KELBOR_CLASS(TVeroCalcVariable, TVeroComponent)
public:
    explicit TVeroCalcVariable(TComponent* AOwner);
    ~TVeroCalcVariable() override;
    // Published: DestParam, DestPIVar, DisplayFormat, DisplayType, OnGetValue.
    static void DeclareProperties(TPropTableBuilder& table);

    virtual long double GetValue() { return 0; }
    virtual bool GetIsNull() { return false; }
    // Hands the formatted value to the project parameter and the output's print variable named.
    void Print(TBaseReport* engine) override;

    const AnsiString& GetDestParam() const { return FDestParam; }
    void SetDestParam(const AnsiString& value) { FDestParam = value; }
    const AnsiString& GetDestPIVar() const { return FDestPIVar; }
    void SetDestPIVar(const AnsiString& value) { FDestPIVar = value; }
    const AnsiString& GetDisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const AnsiString& value) { FDisplayFormat = value; }
    TVeroDisplayType GetDisplayType() const { return FDisplayType; }
    void SetDisplayType(TVeroDisplayType value) { FDisplayType = value; }
    TVeroFloatEvent* GetOnGetValue() const { return FOnGetValue.get(); }
    void SetOnGetValue(TVeroFloatEvent* value) { FOnGetValue.reset(value); }

protected:
    // The value after the OnGetValue handler.
    long double Finish(long double value);

private:
    AnsiString FDestParam;
    AnsiString FDestPIVar;
    AnsiString FDisplayFormat;
    TVeroDisplayType FDisplayType = dtNumericFormat;
    std::unique_ptr<TVeroFloatEvent> FOnGetValue;
};

// One operand of a calc op: a calc variable, else a field expression over a view, else a constant;
// then a function.
struct TVeroCalcSource {
    TVeroCalcVariable* CalcVar = nullptr;
    TVeroBaseDataView* DataView = nullptr;
    AnsiString DataField;
    long double Value = 0;
    TVeroCalcFunction Function = cfNone;
};

// The source's value; `notNull` is false for a null field.
long double VeroCalcSourceValue(const TVeroCalcSource& source, const TVeroComponent* context, bool& notNull);

class TVeroCalcOp : public TVeroCalcVariable {
    KELBOR_CLASS(TVeroCalcOp, TVeroCalcVariable)
public:
    using TVeroCalcVariable::TVeroCalcVariable;
    // Published: Operator, ResultFunction, Src1CalcVar, Src1DataView, Src1DataField, Src1Value,
    // Src1Function and the same for Src2.
    static void DeclareProperties(TPropTableBuilder& table);

    long double GetValue() override;
    bool GetIsNull() override;
    void Notification(TComponent* component, TOperation operation) override;

    TVeroCalcOperator GetOperator() const { return FOperator; }
    void SetOperator(TVeroCalcOperator value) { FOperator = value; }
    TVeroCalcFunction GetResultFunction() const { return FResultFunction; }
    void SetResultFunction(TVeroCalcFunction value) { FResultFunction = value; }
    // Source 1 or 2.
    TVeroCalcSource& Source(int index) { return index == 1 ? FSrc1 : FSrc2; }
    void SetSourceCalcVar(int index, TVeroCalcVariable* value);
    void SetSourceDataView(int index, TVeroBaseDataView* value);

private:
    TVeroCalcOperator FOperator = coAdd;
    TVeroCalcFunction FResultFunction = cfNone;
    TVeroCalcSource FSrc1, FSrc2;
};

class TVeroCalcTotal : public TVeroCalcVariable {
    KELBOR_CLASS(TVeroCalcTotal, TVeroCalcVariable)
public:
    using TVeroCalcVariable::TVeroCalcVariable;
    ~TVeroCalcTotal() override;
    // Published: CalcType, CalcVar, Controller, Initializer, DataView, DataField, RunningTotal,
    // CountBlanks, CountNulls, CountValue, OnCalcValue.
    static void DeclareProperties(TPropTableBuilder& table);

    long double GetValue() override;
    void BeforeReport() override;
    // Hands on the value, then starts again unless it is a running total.
    void Print(TBaseReport* engine) override;
    void Notification(TComponent* component, TOperation operation) override;

    void NewData();
    void InitData(long double initial);

    TVeroCalcType GetCalcType() const { return FCalcType; }
    void SetCalcType(TVeroCalcType value) { FCalcType = value; }
    TVeroCalcVariable* GetCalcVar() const { return FCalcVar; }
    void SetCalcVar(TVeroCalcVariable* value);
    TVeroComponent* GetController() const { return FController; }
    void SetController(TVeroComponent* value);
    TVeroComponent* GetInitializer() const { return FInitializer; }
    void SetInitializer(TVeroComponent* value);
    TVeroBaseDataView* GetDataView() const { return FDataView; }
    void SetDataView(TVeroBaseDataView* value);
    const AnsiString& GetDataField() const { return FDataField; }
    void SetDataField(const AnsiString& value) { FDataField = value; }
    bool GetRunningTotal() const { return FRunningTotal; }
    void SetRunningTotal(bool value) { FRunningTotal = value; }
    bool GetCountBlanks() const { return FCountBlanks; }
    void SetCountBlanks(bool value) { FCountBlanks = value; }
    bool GetCountNulls() const { return FCountNulls; }
    void SetCountNulls(bool value) { FCountNulls = value; }
    const AnsiString& GetCountValue() const { return FCountValue; }
    void SetCountValue(const AnsiString& value) { FCountValue = value; }
    TVeroFloatEvent* GetOnCalcValue() const { return FOnCalcValue.get(); }
    void SetOnCalcValue(TVeroFloatEvent* value) { FOnCalcValue.reset(value); }

private:
    TVeroCalcType FCalcType = ctSum;
    TVeroCalcVariable* FCalcVar = nullptr;
    TVeroComponent* FController = nullptr;
    TVeroComponent* FInitializer = nullptr;
    TVeroBaseDataView* FDataView = nullptr;
    AnsiString FDataField;
    bool FRunningTotal = false;
    bool FCountBlanks = true;
    bool FCountNulls = false;
    AnsiString FCountValue;
    std::unique_ptr<TVeroFloatEvent> FOnCalcValue;
    TVeroAccumulator FAcc;
};

class TVeroCalcController : public TVeroComponent {
    KELBOR_CLASS(TVeroCalcController, TVeroComponent)
public:
    explicit TVeroCalcController(TComponent* AOwner);
    ~TVeroCalcController() override;
    // Published: InitCalcVar, InitDataField, InitValue.
    static void DeclareProperties(TPropTableBuilder& table);

    // "CalcNewData" and "CalcInitData" (any case).
    int AddListener(const AnsiString& name, const TVeroMethod& method) override;
    int RemoveListener(const AnsiString& name, const TVeroMethod& method) override;
    bool Listening(const AnsiString& name) const override;
    void Notification(TComponent* component, TOperation operation) override;
    // Fires "CalcInitData" with the initial value, then "CalcNewData".
    void Print(TBaseReport* engine) override;

    TVeroCalcVariable* GetInitCalcVar() const { return FInitCalcVar; }
    void SetInitCalcVar(TVeroCalcVariable* value);
    const AnsiString& GetInitDataField() const { return FInitDataField; }
    void SetInitDataField(const AnsiString& value) { FInitDataField = value; }
    double GetInitValue() const { return FInitValue; }
    void SetInitValue(double value) { FInitValue = value; }

private:
    TVeroMethodList* List(const AnsiString& name);

    TVeroCalcVariable* FInitCalcVar = nullptr;
    AnsiString FInitDataField;
    double FInitValue = 0;
    TVeroMethodList FNewData;
    TVeroMethodList FInitData;
};

// Registers the calc classes with the class registry (idempotent).
void RegisterVeroCalcClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroCalc();
