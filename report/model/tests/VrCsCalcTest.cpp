/*
 * Checks how report totals are computed, first on bare accumulators, functions and operators, then
 * on calc objects inside a page. In the fixture a data band walks four Sales rows and, as
 * controller, feeds the calc texts that sit in its footers. TNotingCalcText adds what it shows to
 * g_calcPrinted, so tests compare texts in drawing order. BeforeReport starts the totals and has
 * to run before rows are fed or pages printed.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "report/model/VrCsCalc.h"
#include "report/model/VrCsDataBand.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "testing/report/VpTestSupport.h"
#include "testing/report/VrTestDataView.h"

namespace {
std::vector<std::string> g_calcPrinted;

// Values 2, 0 and 4 add up to 6: with blanks counted that is divided by 3 and gives 2, without
// them by 2 and gives 3. A count value narrows the count to texts equal to it, so b among a, b, b
// gives 2. An average or minimum over no values gives 0.
TEST(CalcValues, AccumulatorsCountSumAndAverageByTheirRules) {
    struct Case {
        const char* what;
        TVeroCalcType type;
        bool countBlanks;
        const char* countValue;
        std::vector<long double> values;
        std::vector<const char*> texts;
        long double result;
    };
    const Case cases[] = {
        {"average counting blanks", ctAverage, true, "", {2, 0, 4}, {"2", "0", "4"}, 2},
        {"average without blanks", ctAverage, false, "", {2, 0, 4}, {"2", "0", "4"}, 3},
        {"average over none", ctAverage, true, "", {}, {}, 0},
        {"minimum over none", ctMin, true, "", {}, {}, 0},
        {"minimum", ctMin, true, "", {3, -1, 2}, {"3", "-1", "2"}, -1},
        {"maximum", ctMax, true, "", {-3, -1, -2}, {"-3", "-1", "-2"}, -1},
        {"sum", ctSum, true, "", {1.5, 2.5}, {"1.5", "2.5"}, 4},
        {"count", ctCount, true, "", {1, 0, 1}, {"a", "", "b"}, 3},
        {"count of one value", ctCount, true, "b", {1, 1, 1}, {"a", "b", "b"}, 2},
        {"count without blanks", ctCount, false, "", {1, 0, 1}, {"a", "0", "b"}, 2},
        {"blank counted when it is the count value", ctCount, false, "0", {1, 0, 1}, {"a", "0", "b"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVeroAccumulator acc;
        acc.Reset(c.type, 0);
        for (size_t i = 0; i < c.values.size(); ++i)
            acc.Accumulate(c.values[i], c.texts[i], c.type, c.countValue, c.countBlanks);
        EXPECT_DOUBLE_EQ(double(acc.Result(c.type)), double(c.result));
    }
    TVeroAccumulator acc;
    // The start value is used according to the type: a count turns 2.5 into the whole number 2, a
    // sum starts from 7, and a maximum that has seen no value still gives 0, not 7.
    acc.Reset(ctCount, 2.5);
    EXPECT_EQ(acc.Count, 2);
    acc.Reset(ctSum, 7);
    EXPECT_DOUBLE_EQ(double(acc.Result(ctSum)), 7.0);
    acc.Reset(ctMax, 7);
    EXPECT_DOUBLE_EQ(double(acc.Result(ctMax)), 0.0);
}

TEST(CalcValues, FunctionsAndOperators) {
    struct Fn {
        TVeroCalcFunction function;
        long double value, result;
    };
    // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Times are fractions of a day:
    // 43200 of 86400 seconds are 0.5. A function number without a meaning, here 40, returns the
    // value unchanged.
    const Fn functions[] = {
        {cfNone, 1.5, 1.5},
        {cfTrunc, -1.7, -1},
        {cfFrac, 2.25, 0.25},
        {cfRound, 2.5, 2},
        {cfRound, 3.5, 4},
        {cfNeg, 2, -2},
        {cfAbs, -2, 2},
        {cfSqr, 3, 9},
        {cfSqrt, 9, 3},
        {cfInc, 1, 2},
        {cfDec, 1, 0},
        {cfRound1, 0.25, 0.2},
        {cfRound2, 0.125, 0.12},
        {cfRound5, 1.234565, 1.23456},
        {cfSecsToTime, 43200, 0.5},
        {cfMinsToTime, 720, 0.5},
        {cfHoursToTime, 12, 0.5},
        {cfTimeToSecs, 0.5, 43200},
        {cfTimeToMins, 0.5, 720},
        {cfTimeToHours, 0.5, 12},
        {cfPercent, 0.25, 25},
        {TVeroCalcFunction(40), 3, 3},
    };
    for (const Fn& f : functions) {
        SCOPED_TRACE(int(f.function));
        EXPECT_NEAR(double(VeroCalcFunction(f.value, f.function)), double(f.result), 1e-12);
    }
    const long double random = VeroCalcFunction(10, cfRandom);
    EXPECT_TRUE(random >= 0 && random < 10);

    struct Op {
        TVeroCalcOperator op;
        long double a, b, result;
    };
    // coMod cuts both operands to whole numbers: 7.9 and 3.2 become 7 and 3, leaving 1, and the
    // sign follows the left operand. A divisor of 0.5 becomes 0 and yields 0, as plain division by
    // zero does. 1e30 doesn't fit a 64-bit integer and yields 0 as well.
    const Op operators[] = {
        {coAdd, 2, 3, 5},     {coSub, 2, 3, -1},     {coMul, 2, 3, 6},         {coDiv, 3, 2, 1.5},
        {coDiv, 3, 0, 0},     {coMod, 7.9, 3.2, 1},  {coMod, -7, 3, -1},       {coMod, 7, 0.5, 0},
        {coMod, 1e30L, 3, 0}, {coMod, 7, -1e30L, 0}, {coMod, -9.2e18L, -1, 0}, {coExp, 2, 3, 8},
        {coGreater, 2, 3, 3}, {coLesser, 2, 3, 2},   {coAverage, 2, 3, 2.5},
    };
    for (const Op& o : operators) {
        SCOPED_TRACE(int(o.op));
        SCOPED_TRACE(double(o.a));
        EXPECT_NEAR(double(VeroCalcOperate(o.op, o.a, o.b)), double(o.result), 1e-9);
    }
}

// An output that keeps the print variables it is handed.
class TVarWriter : public TVrVPSWriter {
public:
    using TVrVPSWriter::TVrVPSWriter;
    std::map<std::string, std::string> Vars;
    void SetPIVar(const AnsiString& name, const AnsiString& value) override { Vars[name] = value; }
};

// A calc text that notes what it prints.
class TNotingCalcText : public TVeroCalcText {
public:
    using TVeroCalcText::TVeroCalcText;
    // The text is read before the base class prints, so the note holds the value as it stood when
    // drawing began.
    void Print(TBaseReport* engine) override {
        g_calcPrinted.push_back(GetName() + "=" + GetText());
        TVeroCalcText::Print(engine);
    }
};

struct CalcReport : ::testing::Test {
    TRecorder recorder;
    TVrVPSWriter& writer = *recorder.Writer;
    TVeroProjectManager project{nullptr};
    TVeroPage* page = nullptr;
    TVeroRegion* region = nullptr;
    TVrTestDataView* view = nullptr;
    TVeroDataBand* data = nullptr;

    void SetUp() override {
        g_calcPrinted.clear();
        RegisterVrTestDataView();
        TVrTestTable& table = VrTestTable("Sales");
        table = TVrTestTable();
        table.Columns = VrTestColumns({{"Cust", dtString}, {"Amount", dtFloat}});
        table.Rows = {{"A", "2"}, {"A", "0"}, {"B", "4"}, {"C", "1.5"}};
        view = new TVrTestDataView(&project);
        view->SetName("Sales");
        view->SetParent(&project);
        view->SetSource("Sales");
        view->CreateFields();
        page = new TVeroPage(&project);
        page->SetName("Page1");
        page->SetParent(&project);
        region = new TVeroRegion(page);
        region->SetName("Region1");
        region->SetParent(page);
        region->SetWidth(4.0);
        region->SetHeight(10.0);
        data = new TVeroDataBand(page);
        data->SetName("Rows");
        data->SetParent(region);
        data->SetDataView(view);
        // Outside printing mode a calc text shows a design text such as Avg(Amount) instead of its
        // value.
        project.SetPrinting(true);
        writer.Start();
    }
    void TearDown() override {
        writer.Finish();
        project.SetPrinting(false);
        VrClearTestTables();
    }
    // The group key is set for a body footer too, but its print location decides, so it is drawn
    // once after the last row.
    TVeroBand* Footer(TBandPrintLoc location) {
        auto* band = new TVeroBand(page);
        band->SetName(location == plGroupFooter ? "GroupFooter" : "BodyFooter");
        band->SetParent(region);
        band->SetControllerBand(data);
        band->GetBandStyle()->SetPrintLoc(BandSetBit(location));
        band->SetGroupDataView(view);
        band->SetGroupKey("Cust");
        return band;
    }
    TNotingCalcText* Calc(TVeroBand* band, const char* name, TVeroCalcType type) {
        auto* text = new TNotingCalcText(page);
        text->SetName(name);
        text->SetParent(band);
        text->SetController(data);
        text->SetCalcType(type);
        text->SetDataView(view);
        text->SetDataField("Amount");
        return text;
    }
    // Prints once before asking whether the region is finished, and stops after five pages so that
    // an unfinished region can't loop for ever.
    void Run() {
        region->BeforeReport();
        for (int i = 0; i < 5 && (i == 0 || !region->IsFinished()); ++i) region->PrintAll(&writer);
    }
};

// Group A adds 2 and 0, B adds 4, C adds 1.5. Sum starts afresh in the next group while Running
// goes 2, 6, 7.5. Count includes the blank row of A. Avg leaves it out, 7.5 over 3 rows, but Min
// still sees its 0.
TEST_F(CalcReport, GroupFootersShowTheirGroupsTotalsAndRunningTotalsKeepGoing) {
    TVeroBand* groupFooter = Footer(plGroupFooter);
    Calc(groupFooter, "Sum", ctSum);
    Calc(groupFooter, "Running", ctSum)->SetRunningTotal(true);
    Calc(groupFooter, "Count", ctCount);
    TVeroBand* bodyFooter = Footer(plBodyFooter);
    Calc(bodyFooter, "Avg", ctAverage)->SetCountBlanks(false);
    Calc(bodyFooter, "Min", ctMin)->SetDisplayFormat("0.00");
    Run();
    EXPECT_EQ(g_calcPrinted, (std::vector<std::string>{"Sum=2", "Running=2", "Count=2", "Sum=4", "Running=6", "Count=1",
                                                       "Sum=1.5", "Running=7.5", "Count=1", "Avg=2.5", "Min=0.00"}));
}

TEST_F(CalcReport, AnAverageOverNoRowsIsUndefinedAndDesignTextsNameTheField) {
    TVeroBand* bodyFooter = Footer(plBodyFooter);
    TNotingCalcText* avg = Calc(bodyFooter, "Avg", ctAverage);
    TNotingCalcText* min = Calc(bodyFooter, "Min", ctMin);
    avg->BeforeReport();
    min->BeforeReport();
    EXPECT_EQ(avg->GetText(), "undefined");
    EXPECT_EQ(min->GetText(), "0");
    // Text set by hand doesn't show. With printing off, the text is built from the calc type and
    // the data field, or from the object's own name when the field is empty, hence Count(Min).
    avg->SetText("ignored");
    project.SetPrinting(false);
    EXPECT_EQ(avg->GetText(), "Avg(Amount)");
    min->SetDataField("");
    min->SetCalcType(ctCount);
    EXPECT_EQ(min->GetText(), "Count(Min)");
}

TEST_F(CalcReport, VariablesHandTheirValueOnAndControllersStartAndFeedTotals) {
    auto* two = new TVeroCalcOp(page);
    two->SetName("Two");
    two->Source(1).Value = 2;
    auto* controller = new TVeroCalcController(page);
    controller->SetName("Ctl");
    controller->SetInitValue(5);
    EXPECT_TRUE(controller->Listening("calcinitdata"));
    auto* total = new TVeroCalcTotal(page);
    total->SetName("Total");
    total->SetCalcVar(two);
    total->SetController(controller);
    total->SetInitializer(controller);
    total->SetDestParam("Result");
    total->SetDestPIVar("Shown");
    total->SetDisplayFormat("0.0");
    total->BeforeReport();
    // The controller is also the initializer, so a Print first sets the total to 5 and then adds
    // 2. The second Print therefore gives 7 again, not 9.
    controller->Print(&writer);
    EXPECT_DOUBLE_EQ(double(total->GetValue()), 7.0);
    controller->Print(&writer);
    EXPECT_DOUBLE_EQ(double(total->GetValue()), 7.0);
    TVarWriter output(nullptr);
    // Printing hands the formatted value to the parameter and the print variable, then sets the
    // total back to 0.
    total->Print(&output);
    EXPECT_EQ(project.GetParam("Result"), "7.0");
    EXPECT_EQ(output.Vars["Shown"], "7.0");
    EXPECT_DOUBLE_EQ(double(total->GetValue()), 0.0);

    // Moving the controller moves the handler; a freed controller is forgotten.
    auto* other = new TVeroCalcController(page);
    total->SetController(other);
    // With no initializer the total isn't set back to 5: the old controller's print leaves it at
    // 0, and the new one's takes it from 0 to 2.
    total->SetInitializer(nullptr);
    controller->Print(&writer);
    EXPECT_DOUBLE_EQ(double(total->GetValue()), 0.0);
    other->Print(&writer);
    EXPECT_DOUBLE_EQ(double(total->GetValue()), 2.0);
    delete other;
    EXPECT_EQ(total->GetController(), nullptr);

    // An op over a total and a field of the current row.
    auto* op = new TVeroCalcOp(page);
    op->SetSourceCalcVar(1, total);
    op->SetSourceDataView(2, view);
    op->Source(2).DataField = "Amount";
    op->Source(2).Function = cfNeg;
    op->SetOperator(coMul);
    view->First();
    view->Next();
    view->Next();
    EXPECT_DOUBLE_EQ(double(op->GetValue()), -8.0);
    // A data field can be an expression. Amount is joined to '5' as text, so 4 becomes 45; negated
    // and multiplied by the total 2, that gives -90.
    op->Source(2).DataField = "Sales.Amount + '5'";
    EXPECT_DOUBLE_EQ(double(op->GetValue()), -90.0);
}
}  // namespace
