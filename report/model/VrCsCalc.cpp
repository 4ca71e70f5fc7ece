// Calculated values: accumulators, operations on two sources, functions, and the controller that
// starts and feeds them.
#include "report/model/VrCsCalc.h"

#include <cmath>

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrData.h"
#include "report/model/VrDataExpr.h"
#include "report/model/VrProj.h"
#include "report/output/VpBase.h"

namespace {
// The two event names link the controller to its listeners: CalcNewData makes a listener take in a
// new value, CalcInitData makes it start over. A source must accept the names in its AddListener
// for the links to work; TVeroCalcController does so through List.
const char* const kCalcNewData = "CalcNewData";
const char* const kCalcInitData = "CalcInitData";

#define kCalcTypeNames \
    { "ctCount", "ctSum", "ctMin", "ctMax", "ctAverage" }
#define kDisplayTypeNames \
    { "dtNumericFormat", "dtDateTimeFormat" }
#define kFunctionNames                                                                                                \
    {                                                                                                                 \
        "cfNone", "cfTrunc", "cfFrac", "cfRound", "cfNeg", "cfAbs", "cfSin", "cfCos", "cfArcTan", "cfSqr", "cfSqrt",  \
            "cfInc", "cfDec", "cfRandom", "cfRound1", "cfRound2", "cfRound3", "cfRound4", "cfRound5", "cfSecsToTime", \
            "cfMinsToTime", "cfHoursToTime", "cfTimeToSecs", "cfTimeToMins", "cfTimeToHours", "cfPercent"             \
    }

// A component outside a project counts as not printing, so GetText then shows its caption instead
// of a result.
bool Printing(const TVeroComponent* component) {
    return component->GetProject() != nullptr && component->GetProject()->GetPrinting();
}

// Ties go to the even neighbour.
long double RoundEven(long double value) { return std::nearbyint(value); }

// Scales, rounds to a whole number and scales back, with ties going to the even digit: 0.125 to 2
// decimals becomes 12.5, then 12, then 0.12, while 0.375 becomes 37.5, then 38, then 0.38.
long double RoundTo(long double value, int decimals) {
    const long double scale = std::pow(10.0L, decimals);
    return RoundEven(value * scale) / scale;
}

// Moves a listener from one source of events to another.
void Relisten(TVeroComponent* owner, TVeroComponent*& slot, TVeroComponent* value, const char* event,
              TVeroListenerProc proc) {
    // Setting the same source again must change nothing, otherwise the owner would leave the list
    // and rejoin it at the end.
    if (value == slot) return;
    if (slot != nullptr) {
        // Removal has to name the same pair of procedure and owner that was added below, so each
        // slot keeps one fixed procedure for its whole life.
        slot->RemoveListener(event, {proc, owner});
        slot->RemoveFreeNotification(owner);
    }
    slot = value;
    if (slot != nullptr) {
        slot->AddListener(event, {proc, owner});
        // The free notification lets the owner's Notification clear the slot when the source is
        // destroyed; without it the slot would dangle.
        slot->FreeNotification(owner);
    }
}

// Points a slot at a component that the owner does not own, and moves the free notification along
// with it. The owner's Notification must clear the same slot on opRemove.
template <class T>
void Watch(TComponent* owner, T*& slot, T* value) {
    if (value == slot) return;
    if (slot != nullptr) slot->RemoveFreeNotification(owner);
    slot = value;
    if (slot != nullptr) slot->FreeNotification(owner);
}

// Adapter from the untyped listener call to the NewData method. The cast is unchecked, so it may
// only be registered with an owner that really is a T, as the SetController methods do.
template <class T>
void TextNewData(TObject* self, TObject*, void*) {
    static_cast<T*>(self)->NewData();
}
// Adapter for the init event, whose argument points to the start value as a long double. A null
// argument starts from 0. The pointer is only read during the call, so the sender may pass a local
// variable.
template <class T>
void TextInitData(TObject* self, TObject*, void* argument) {
    static_cast<T*>(self)->InitData(argument != nullptr ? *static_cast<long double*>(argument) : 0.0L);
}

// Hands the value to the event object, runs it and takes back whatever the handler left in Value.
// Without an event the value passes through unchanged.
long double RunFloatEvent(TVeroFloatEvent* event, long double value) {
    if (event == nullptr) return value;
    event->Value = value;
    event->Execute();
    return event->Value;
}
}  // namespace

// ---- functions and operators ----

long double VeroCalcFunction(long double value, TVeroCalcFunction function) {
    switch (function) {
        case cfTrunc: return std::trunc(value);
        // The fraction keeps the sign of the value: -2.75 gives -0.75.
        case cfFrac: return value - std::trunc(value);
        case cfRound: return RoundEven(value);
        case cfNeg: return -value;
        case cfAbs: return std::fabs(value);
        case cfSin: return std::sin(value);
        case cfCos: return std::cos(value);
        case cfArcTan: return std::atan(value);
        case cfSqr: return value * value;
        case cfSqrt: return std::sqrt(value);
        case cfInc: return value + 1;
        case cfDec: return value - 1;
        // The divisor is 2^32, so a draw of 2147483648 turns a value of 10 into 5.
        case cfRandom: return value * (Clock().NextRandom() / 4294967296.0L);
        case cfRound1: return RoundTo(value, 1);
        case cfRound2: return RoundTo(value, 2);
        case cfRound3: return RoundTo(value, 3);
        case cfRound4: return RoundTo(value, 4);
        case cfRound5: return RoundTo(value, 5);
        // Times are fractions of a day here and in the five cases that follow: 43200 seconds
        // become 0.5, which dtDateTimeFormat can show as noon.
        case cfSecsToTime: return value / 86400;
        case cfMinsToTime: return value / 1440;
        case cfHoursToTime: return value / 24;
        case cfTimeToSecs: return value * 86400;
        case cfTimeToMins: return value * 1440;
        case cfTimeToHours: return value * 24;
        case cfPercent: return value * 100;
        // cfNone and unknown function values leave the value as it is.
        default: return value;
    }
}

long double VeroCalcOperate(TVeroCalcOperator op, long double a, long double b) {
    switch (op) {
        case coAdd: return a + b;
        case coSub: return a - b;
        case coMul: return a * b;
        // A zero divisor gives 0 instead of infinity or NaN, so a ratio over an empty group still
        // prints as a number.
        case coDiv: return b == 0 ? 0.0L : a / b;
        case coMod: {
            // Operands that do not truncate into 64-bit integers, and a divisor truncating to 0, give 0.
            constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
            // Both operands lose their fraction before the remainder is taken, and the result has
            // the sign of the first: -7.9 and 3 become -7 % 3, which is -1.
            const long double ta = std::trunc(a), tb = std::trunc(b);
            // The comparisons are negated so that NaN, which fails every comparison, is turned
            // away too. Casting such a value to int64_t would be undefined.
            if (!(ta > -kLimit && ta < kLimit) || !(tb > -kLimit && tb < kLimit)) return 0;
            const int64_t x = static_cast<int64_t>(ta), y = static_cast<int64_t>(tb);
            // The remainder by -1 is 0 for every integer, so returning early does not change the
            // result.
            if (y == 0 || y == -1) return 0;
            return static_cast<long double>(x % y);
        }
        // Works through the natural logarithm, so it needs a positive base: 2 and 3 give exp(3 *
        // ln 2), about 8.
        case coExp: return std::exp(b * std::log(a));
        case coGreater: return a > b ? a : b;
        case coLesser: return a < b ? a : b;
        case coAverage: return (a + b) / 2;
    }
    return 0;
}

// For dtDateTimeFormat the number is taken as a date value whose fraction is the time of day. A
// numeric value without a format falls back to the general conversion of FloatToStr.
AnsiString VeroCalcFormat(long double value, const AnsiString& format, TVeroDisplayType type) {
    if (type == dtDateTimeFormat) return FormatDateTime(format, static_cast<TDateTime>(value));
    return format.empty() ? FloatToStr(value) : FormatFloat(format, value);
}

// ---- accumulator ----

void TVeroAccumulator::Accumulate(long double value, const AnsiString& text, TVeroCalcType type,
                                  const AnsiString& countValue, bool countBlanks) {
    // Count and Total mean different things for each type: a count uses only Count, a sum only
    // Total, an average both, and the minimum and maximum use Count as a flag that Total holds a
    // value. The type therefore has to stay the same between Reset and Result.
    switch (type) {
        case ctCount:
            // With blanks off, a row whose value is 0 counts only when its text equals countValue.
            // A filter on a word still works this way, since text that is not a number arrives
            // here with the value 0.
            if (!countBlanks && value == 0) {
                if (text == countValue) ++Count;
            } else if (!countValue.empty()) {
                if (text == countValue) ++Count;
            } else {
                ++Count;
            }
            break;
        case ctSum: Total += value; break;
        case ctMin:
            // The first value is always taken, because Total starts at 0 and would otherwise beat
            // all positive values: 5, 3, 8 gives 3, not 0.
            if (Count == 0 || value < Total) {
                Total = value;
                Count = 1;
            }
            break;
        case ctMax:
            // The flag matters here for negative values: -5, -2 gives -2, where a comparison with
            // the starting 0 would never store anything.
            if (Count == 0 || value > Total) {
                Total = value;
                Count = 1;
            }
            break;
        case ctAverage:
            Total += value;
            // Zeros left out of Count do not lower the average: 10, 0, 20 gives 30 / 3 = 10 with
            // blanks counted and 30 / 2 = 15 without.
            if (countBlanks || value != 0) ++Count;
            break;
    }
}

// The start value goes to Count for a count and to Total for a sum. Minimum, maximum and average
// ignore it and start empty.
void TVeroAccumulator::Reset(TVeroCalcType type, long double initial) {
    Count = 0;
    Total = 0;
    if (type == ctCount) {
        const long double rounded = RoundEven(initial);
        // Clamped before the cast, because converting a floating value outside the 32-bit range is
        // undefined. A start of 3e9 becomes 2147483647.
        Count = rounded > INT32_MAX ? INT32_MAX : rounded < INT32_MIN ? INT32_MIN : static_cast<int32_t>(rounded);
    } else if (type == ctSum) {
        Total = initial;
    }
}

// Only reads, so a running result can be asked for between rows. Minimum, maximum and average give
// 0 while Count is 0, which for the average also avoids dividing by zero.
long double TVeroAccumulator::Result(TVeroCalcType type) const {
    switch (type) {
        case ctCount: return Count;
        case ctSum: return Total;
        case ctMin:
        case ctMax: return Count == 0 ? 0.0L : Total;
        case ctAverage: return Count == 0 ? 0.0L : Total / Count;
    }
    return 0;
}

// ---- sources ----

long double VeroCalcSourceValue(const TVeroCalcSource& source, const TVeroComponent* context, bool& notNull) {
    // Only a null data field turns this flag off; constants, variables and expressions always
    // report a value.
    notNull = true;
    long double value;
    // Sources are tried in a fixed order: calc variable, constant, field of the data view,
    // expression. A variable that is null is passed over and the next source is used, so a caller
    // that wants null to stop the calculation must test GetIsNull itself, as
    // TVeroCalcTotal::NewData does.
    if (source.CalcVar != nullptr && !source.CalcVar->GetIsNull()) {
        value = source.CalcVar->GetValue();
    } else if (source.DataField.empty()) {
        value = source.Value;
    } else if (TVeroDataField* field =
                   source.DataView != nullptr ? source.DataView->FieldByName(source.DataField) : nullptr) {
        value = field->AsFloat();
        // The value is still returned for a null field; the caller decides whether to use it.
        notNull = !field->IsNull();
    } else {
        // Reached when there is no data view or it has no field of that name, so DataField may
        // also hold an expression. A result that is not a number counts as 0.
        value = StrToFloatDef(Trim(VeroEvaluateExpression(source.DataField, source.DataView, context)), 0.0L);
    }
    // The function applies to whichever source was chosen, constants included.
    return VeroCalcFunction(value, source.Function);
}

// ---- calc text ----

TVeroCalcText::TVeroCalcText(TComponent* AOwner) : TVeroText(AOwner) {}

TVeroCalcText::~TVeroCalcText() {
    // Leaves the listener lists of both sources, which would otherwise keep calling a destroyed
    // object.
    SetController(nullptr);
    SetInitializer(nullptr);
}

void TVeroCalcText::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroCalcText> d(table);
    d.Enum("CalcType", &TVeroCalcText::GetCalcType, &TVeroCalcText::SetCalcType, kCalcTypeNames).Default(ctSum);
    d.Object("Controller", &TVeroCalcText::GetController, &TVeroCalcText::SetController);
    // Older projects store the controller under this name.
    d.Object("ControllerBand", &TVeroCalcText::GetController, &TVeroCalcText::SetController).Stored(false);
    d.Object("Initializer", &TVeroCalcText::GetInitializer, &TVeroCalcText::SetInitializer);
    d.Object("DataView", &TVeroCalcText::GetDataView, &TVeroCalcText::SetDataView);
    d.String("DataField", &TVeroCalcText::GetDataField, &TVeroCalcText::SetDataField);
    d.String("DisplayFormat", &TVeroCalcText::GetDisplayFormat, &TVeroCalcText::SetDisplayFormat);
    d.Enum("DisplayType", &TVeroCalcText::GetDisplayType, &TVeroCalcText::SetDisplayType, kDisplayTypeNames)
        .Default(dtNumericFormat);
    d.Bool("RunningTotal", &TVeroCalcText::GetRunningTotal, &TVeroCalcText::SetRunningTotal).Default(false);
    d.Bool("CountBlanks", &TVeroCalcText::GetCountBlanks, &TVeroCalcText::SetCountBlanks).Default(true);
    d.Bool("CountNulls", &TVeroCalcText::GetCountNulls, &TVeroCalcText::SetCountNulls).Default(false);
    d.String("CountValue", &TVeroCalcText::GetCountValue, &TVeroCalcText::SetCountValue);
    d.Object("OnCalcValue", &TVeroCalcText::GetOnCalcValue, &TVeroCalcText::SetOnCalcValue);
}

void TVeroCalcText::SetController(TVeroComponent* value) {
    Relisten(this, FController, value, kCalcNewData, &TextNewData<TVeroCalcText>);
}

void TVeroCalcText::SetInitializer(TVeroComponent* value) {
    Relisten(this, FInitializer, value, kCalcInitData, &TextInitData<TVeroCalcText>);
}

void TVeroCalcText::SetDataView(TVeroBaseDataView* value) { Watch(this, FDataView, value); }

void TVeroCalcText::Notification(TComponent* component, TOperation operation) {
    TVeroText::Notification(component, operation);
    if (operation != opRemove) return;
    // The source is being destroyed, so the pointers are just cleared. This also keeps the
    // destructor from calling RemoveListener on an object that is gone. One component may fill
    // several slots, so each is tested on its own.
    if (component == FController) FController = nullptr;
    if (component == FInitializer) FInitializer = nullptr;
    if (component == FDataView) FDataView = nullptr;
}

void TVeroCalcText::BeforeReport() {
    // Clears what an earlier run left behind, for running totals too: RunningTotal only prevents
    // the reset after each print.
    FAcc.Reset(FCalcType, 0);
    TVeroText::BeforeReport();
}

void TVeroCalcText::NewData() {
    TVeroCalcSource source;
    source.DataView = FDataView;
    source.DataField = FDataField;
    bool notNull = true;
    long double value = VeroCalcSourceValue(source, this, notNull);
    // The handler runs before the null test, so it is called for null rows as well.
    value = RunFloatEvent(FOnCalcValue.get(), value);
    // Counts and averages leave a null row out, while sum, minimum and maximum go on with the
    // value obtained above.
    if (!notNull && FCalcType != ctSum && FCalcType != ctMin && FCalcType != ctMax) return;
    // The text is read from the field again and not made from value, so CountValue is compared
    // with the field's own content even if the event changed the number.
    const AnsiString text = FDataField.empty() ? AnsiString() : VeroEvaluateExpression(FDataField, FDataView, this);
    FAcc.Accumulate(value, text, FCalcType, FCountValue, FCountBlanks);
}

void TVeroCalcText::InitData(long double initial) { FAcc.Reset(FCalcType, initial); }

AnsiString TVeroCalcText::GetText() const {
    // Outside printing the control shows what it calculates, such as Sum(Amount), or its own name
    // in the brackets when no field is set.
    if (!Printing(this)) {
        static const char* const kNames[] = {"Count(", "Sum(", "Min(", "Max(", "Avg("};
        // The table is indexed by the calc type, so its order must follow the enum. Values past
        // ctAverage use the Sum caption.
        return AnsiString(kNames[FCalcType <= ctAverage ? FCalcType : ctSum]) +
               (FDataField.empty() ? GetName() : FDataField) + ")";
    }
    // An average without any counted row prints a word, so it cannot be mistaken for a real
    // average of 0.
    if (FCalcType == ctAverage && FAcc.Count == 0) return "undefined";
    return VeroCalcFormat(FAcc.Result(FCalcType), FDisplayFormat, FDisplayType);
}

void TVeroCalcText::Print(TBaseReport* engine) {
    TVeroText::Print(engine);
    // The reset must follow the base Print, which needs the accumulated result for its text.
    // Without RunningTotal each print thus covers only the rows since the previous one.
    if (!FRunningTotal) FAcc.Reset(FCalcType, 0);
}

// ---- calc variable ----

TVeroCalcVariable::TVeroCalcVariable(TComponent* AOwner) : TVeroComponent(AOwner) {}

TVeroCalcVariable::~TVeroCalcVariable() = default;

void TVeroCalcVariable::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroCalcVariable> d(table);
    d.String("DestParam", &TVeroCalcVariable::GetDestParam, &TVeroCalcVariable::SetDestParam);
    d.String("DestPIVar", &TVeroCalcVariable::GetDestPIVar, &TVeroCalcVariable::SetDestPIVar);
    d.String("DisplayFormat", &TVeroCalcVariable::GetDisplayFormat, &TVeroCalcVariable::SetDisplayFormat);
    d.Enum("DisplayType", &TVeroCalcVariable::GetDisplayType, &TVeroCalcVariable::SetDisplayType, kDisplayTypeNames)
        .Default(dtNumericFormat);
    d.Object("OnGetValue", &TVeroCalcVariable::GetOnGetValue, &TVeroCalcVariable::SetOnGetValue);
}

// Last step of GetValue in the operation and the total. The event runs each time the value is
// asked for, not once per row, so a handler with side effects may run several times.
long double TVeroCalcVariable::Finish(long double value) { return RunFloatEvent(FOnGetValue.get(), value); }

// Publishes the value as text to a project parameter, a variable of the output engine, or both.
// GetValue is called once, so both receive the same text; with no destination it is not called at
// all.
void TVeroCalcVariable::Print(TBaseReport* engine) {
    if (FDestParam.empty() && FDestPIVar.empty()) return;
    const AnsiString text = VeroCalcFormat(GetValue(), FDisplayFormat, FDisplayType);
    if (!FDestParam.empty() && GetProject() != nullptr) GetProject()->SetParam(FDestParam, text);
    if (!FDestPIVar.empty() && engine != nullptr) engine->SetPIVar(FDestPIVar, text);
}

// ---- calc op ----

void TVeroCalcOp::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroCalcOp> d(table);
    d.Enum("Operator", &TVeroCalcOp::GetOperator, &TVeroCalcOp::SetOperator,
           {"coAdd", "coSub", "coMul", "coDiv", "coMod", "coExp", "coGreater", "coLesser", "coAverage"})
        .Default(coAdd);
    d.Enum("ResultFunction", &TVeroCalcOp::GetResultFunction, &TVeroCalcOp::SetResultFunction, kFunctionNames)
        .Default(cfNone);
// Declares the five properties of one source, with names such as Src1CalcVar. The two object
// references go through setters that maintain free notifications, while the plain values are
// written straight into the source.
#define KELBOR_CALC_SOURCE(N)                                                                 \
    d.Object(                                                                                 \
        "Src" #N "CalcVar", [](const TVeroCalcOp& o) { return o.FSrc##N.CalcVar; },           \
        [](TVeroCalcOp& o, TVeroCalcVariable* v) { o.SetSourceCalcVar(N, v); });              \
    d.Object(                                                                                 \
        "Src" #N "DataView", [](const TVeroCalcOp& o) { return o.FSrc##N.DataView; },         \
        [](TVeroCalcOp& o, TVeroBaseDataView* v) { o.SetSourceDataView(N, v); });             \
    d.String(                                                                                 \
        "Src" #N "DataField", [](const TVeroCalcOp& o) { return o.FSrc##N.DataField; },       \
        [](TVeroCalcOp& o, const AnsiString& v) { o.FSrc##N.DataField = v; });                \
    d.Float(                                                                                  \
        "Src" #N "Value", [](const TVeroCalcOp& o) { return o.FSrc##N.Value; },               \
        [](TVeroCalcOp& o, long double v) { o.FSrc##N.Value = v; });                          \
    d.Enum(                                                                                   \
         "Src" #N "Function", [](const TVeroCalcOp& o) { return o.FSrc##N.Function; },        \
         [](TVeroCalcOp& o, TVeroCalcFunction v) { o.FSrc##N.Function = v; }, kFunctionNames) \
        .Default(cfNone);
    KELBOR_CALC_SOURCE(1)
    KELBOR_CALC_SOURCE(2)
#undef KELBOR_CALC_SOURCE
}

void TVeroCalcOp::SetSourceCalcVar(int index, TVeroCalcVariable* value) {
    // An operation that used itself as a source would make GetValue call itself without end.
    if (value == this) return;
    Watch(this, Source(index).CalcVar, value);
}

void TVeroCalcOp::SetSourceDataView(int index, TVeroBaseDataView* value) { Watch(this, Source(index).DataView, value); }

void TVeroCalcOp::Notification(TComponent* component, TOperation operation) {
    TVeroCalcVariable::Notification(component, operation);
    if (operation != opRemove) return;
    // The same component may feed both sources, so both are checked in full.
    for (TVeroCalcSource* source : {&FSrc1, &FSrc2}) {
        if (component == source->CalcVar) source->CalcVar = nullptr;
        if (component == source->DataView) source->DataView = nullptr;
    }
}

// Nothing is stored: each call evaluates both sources again, and a source that is another
// operation is evaluated in turn. With 7 and 2, coDiv and cfRound as result function, 3.5 is
// rounded to 4 and then goes to the event. The null flag is not used here.
long double TVeroCalcOp::GetValue() {
    bool notNull = true;
    const long double a = VeroCalcSourceValue(FSrc1, this, notNull);
    const long double b = VeroCalcSourceValue(FSrc2, this, notNull);
    return Finish(VeroCalcFunction(VeroCalcOperate(FOperator, a, b), FResultFunction));
}

// The result is null as soon as one of the source variables is null. Null data fields do not
// count.
bool TVeroCalcOp::GetIsNull() {
    return (FSrc1.CalcVar != nullptr && FSrc1.CalcVar->GetIsNull()) ||
           (FSrc2.CalcVar != nullptr && FSrc2.CalcVar->GetIsNull());
}

// ---- calc total ----

TVeroCalcTotal::~TVeroCalcTotal() {
    SetController(nullptr);
    SetInitializer(nullptr);
}

void TVeroCalcTotal::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroCalcTotal> d(table);
    d.Enum("CalcType", &TVeroCalcTotal::GetCalcType, &TVeroCalcTotal::SetCalcType, kCalcTypeNames).Default(ctSum);
    d.Object("CalcVar", &TVeroCalcTotal::GetCalcVar, &TVeroCalcTotal::SetCalcVar);
    d.Object("Controller", &TVeroCalcTotal::GetController, &TVeroCalcTotal::SetController);
    d.Object("Initializer", &TVeroCalcTotal::GetInitializer, &TVeroCalcTotal::SetInitializer);
    d.Object("DataView", &TVeroCalcTotal::GetDataView, &TVeroCalcTotal::SetDataView);
    d.String("DataField", &TVeroCalcTotal::GetDataField, &TVeroCalcTotal::SetDataField);
    d.Bool("RunningTotal", &TVeroCalcTotal::GetRunningTotal, &TVeroCalcTotal::SetRunningTotal).Default(false);
    d.Bool("CountBlanks", &TVeroCalcTotal::GetCountBlanks, &TVeroCalcTotal::SetCountBlanks).Default(true);
    d.Bool("CountNulls", &TVeroCalcTotal::GetCountNulls, &TVeroCalcTotal::SetCountNulls).Default(false);
    d.String("CountValue", &TVeroCalcTotal::GetCountValue, &TVeroCalcTotal::SetCountValue);
    d.Object("OnCalcValue", &TVeroCalcTotal::GetOnCalcValue, &TVeroCalcTotal::SetOnCalcValue);
}

void TVeroCalcTotal::SetCalcVar(TVeroCalcVariable* value) {
    // Refusing itself keeps a total from adding its own result back in with each new row.
    if (value != this) Watch(this, FCalcVar, value);
}

void TVeroCalcTotal::SetController(TVeroComponent* value) {
    Relisten(this, FController, value, kCalcNewData, &TextNewData<TVeroCalcTotal>);
}

void TVeroCalcTotal::SetInitializer(TVeroComponent* value) {
    Relisten(this, FInitializer, value, kCalcInitData, &TextInitData<TVeroCalcTotal>);
}

void TVeroCalcTotal::SetDataView(TVeroBaseDataView* value) { Watch(this, FDataView, value); }

void TVeroCalcTotal::Notification(TComponent* component, TOperation operation) {
    TVeroCalcVariable::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FCalcVar) FCalcVar = nullptr;
    if (component == FController) FController = nullptr;
    if (component == FInitializer) FInitializer = nullptr;
    if (component == FDataView) FDataView = nullptr;
}

void TVeroCalcTotal::BeforeReport() {
    FAcc.Reset(FCalcType, 0);
    TVeroCalcVariable::BeforeReport();
}

void TVeroCalcTotal::NewData() {
    // Tested first because VeroCalcSourceValue would pass over a null variable and use the data
    // field in its place.
    if (FCalcVar != nullptr && FCalcVar->GetIsNull()) return;
    TVeroCalcSource source;
    source.CalcVar = FCalcVar;
    source.DataView = FDataView;
    source.DataField = FDataField;
    bool notNull = true;
    long double value = VeroCalcSourceValue(source, this, notNull);
    value = RunFloatEvent(FOnCalcValue.get(), value);
    if (!notNull && FCalcType != ctSum && FCalcType != ctMin && FCalcType != ctMax) return;
    // The text always comes from DataField, even when the number comes from CalcVar, so one
    // variable can be counted by the content of a field.
    const AnsiString text = FDataField.empty() ? AnsiString() : VeroEvaluateExpression(FDataField, FDataView, this);
    FAcc.Accumulate(value, text, FCalcType, FCountValue, FCountBlanks);
}

void TVeroCalcTotal::InitData(long double initial) { FAcc.Reset(FCalcType, initial); }

// May be called at any time, and gives the result over the rows since the last reset, passed
// through the event.
long double TVeroCalcTotal::GetValue() { return Finish(FAcc.Result(FCalcType)); }

void TVeroCalcTotal::Print(TBaseReport* engine) {
    TVeroCalcVariable::Print(engine);
    // The base Print has to publish the value before it is cleared. Without RunningTotal, a later
    // GetValue sees only rows added after this print.
    if (!FRunningTotal) FAcc.Reset(FCalcType, 0);
}

// ---- calc controller ----

TVeroCalcController::TVeroCalcController(TComponent* AOwner) : TVeroComponent(AOwner) {}

TVeroCalcController::~TVeroCalcController() = default;

void TVeroCalcController::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroCalcController> d(table);
    d.Object("InitCalcVar", &TVeroCalcController::GetInitCalcVar, &TVeroCalcController::SetInitCalcVar);
    d.String("InitDataField", &TVeroCalcController::GetInitDataField, &TVeroCalcController::SetInitDataField);
    d.Float("InitValue", &TVeroCalcController::GetInitValue, &TVeroCalcController::SetInitValue);
}

void TVeroCalcController::SetInitCalcVar(TVeroCalcVariable* value) { Watch(this, FInitCalcVar, value); }

// Maps an event name, in any letter case, to its listener list. Null means the event is unknown,
// which AddListener and RemoveListener report as a count of 0.
TVeroMethodList* TVeroCalcController::List(const AnsiString& name) {
    if (SameText(name, kCalcNewData)) return &FNewData;
    if (SameText(name, kCalcInitData)) return &FInitData;
    return nullptr;
}

int TVeroCalcController::AddListener(const AnsiString& name, const TVeroMethod& method) {
    TVeroMethodList* list = List(name);
    if (list == nullptr) return 0;
    list->Add(method);
    // A listener that is a component is dropped from the lists by Notification when it is
    // destroyed. Other objects have to remove themselves in time.
    if (auto* component = dynamic_cast<TComponent*>(method.Data)) component->FreeNotification(this);
    return list->GetCount();
}

int TVeroCalcController::RemoveListener(const AnsiString& name, const TVeroMethod& method) {
    TVeroMethodList* list = List(name);
    if (list == nullptr) return 0;
    // The free notification from AddListener stays, since the same object may still be in the
    // other list.
    list->Remove(method);
    return list->GetCount();
}

bool TVeroCalcController::Listening(const AnsiString& name) const {
    // Must name the same events as List, which cannot be called from a const method.
    return SameText(name, kCalcNewData) || SameText(name, kCalcInitData);
}

void TVeroCalcController::Notification(TComponent* component, TOperation operation) {
    TVeroComponent::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FInitCalcVar) FInitCalcVar = nullptr;
    // A component may listen to both events, so it is removed from both lists.
    FNewData.RemoveObject(component);
    FInitData.RemoveObject(component);
}

// The controller draws nothing; its turn in the print order is what sets off the calculation. The
// start value comes from InitCalcVar, then from InitDataField, which is evaluated as an expression
// because no data view is given, then from InitValue.
void TVeroCalcController::Print(TBaseReport*) {
    TVeroCalcSource source;
    source.CalcVar = FInitCalcVar;
    source.DataField = FInitDataField;
    source.Value = FInitValue;
    bool notNull = true;
    long double value = VeroCalcSourceValue(source, this, notNull);
    // Initialization has to come before new data, or the reset would wipe out the row just added.
    // A sum that uses this controller for both events, with a start value of 100 and a row of 5,
    // ends at 105, and starts over at the next print.
    NotifyListeners(&FInitData, this, &value);
    NotifyListeners(&FNewData, this, nullptr);
}

// ---- registration ----

void RegisterVeroCalcClasses() {
    // The static initializer runs on the first call only, so the classes are registered once
    // however often this is called.
    static const bool done = [] {
        RegisterVeroClasses("VrCsCalc", {TVeroCalcText::StaticClass(), TVeroCalcOp::StaticClass(),
                                         TVeroCalcTotal::StaticClass(), TVeroCalcController::StaticClass()});
        return true;
    }();
    (void)done;
}

// Only hands over the registration procedure; the classes themselves are registered when that
// procedure is run.
void InitVeroCalc() {
    static const bool done = [] {
        RegisterUnitProc("VRCL", &RegisterVeroCalcClasses);
        return true;
    }();
    (void)done;
}
