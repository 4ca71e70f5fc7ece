/*
 * Exercises the data-bound report components against small test tables: expressions, data texts
 * and memos, mirror sections, streaming, waste fitting, print handlers and a complete report run.
 * The fixture gives a test a project with one page, two views named after their tables, and a
 * recording writer. SetPrinting decides whether a data text shows its binding or the value behind
 * it. What was printed is checked by finishing the writer, setting its stream back to position 0
 * and replaying it as a list of drawing calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrCsData.h"
#include "report/model/VrDataExpr.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/model/VrStream.h"
#include "report/output/VpBase.h"
#include "report/output/VpRenderCanvas.h"
#include "testing/report/VpTestSupport.h"
#include "testing/report/VrTestDataView.h"

namespace {
// The recorder stands before the reference bound to its writer, since members are initialised in
// declaration order. The project comes after both and so is destroyed first, while the writer
// still exists.
struct DataTexts : ::testing::Test {
    TRecorder recorder;
    TVrVPSWriter& writer = *recorder.Writer;
    TVeroProjectManager project{nullptr};
    TVeroPage* page = nullptr;
    TVrTestDataView* kids = nullptr;

    void SetUp() override {
        RegisterVrTestDataView();
        // Tables are reached by name, not held by the fixture, so rows and logs of an earlier test
        // are dropped before new ones are filled in.
        VrClearTestTables();
        page = new TVeroPage(&project);
        page->SetName("Page1");
        page->SetParent(&project);
        // Columns and rows are in place before View() creates the fields.
        TVrTestTable& table = VrTestTable("Kids");
        table.Columns = VrTestColumns({{"First", dtString},
                                       {"Last", dtString},
                                       {"Empty", dtString},
                                       {"Full Name", dtString},
                                       {"Area", dtString},
                                       {"Letter", dtString}});
        // Area PSE matches the second row of Areas, not the first, so a lookup that ignored its
        // key would show the wrong name. Letter is a small a, to be set against the capital A of
        // the mirror items.
        table.Rows = {{"Ann", "Lee", "", "Ann Lee", "PSE", "a"}};
        kids = View("Kids");
        TVrTestTable& areas = VrTestTable("Areas");
        areas.Columns = VrTestColumns({{"Code", dtString}, {"Name", dtString}});
        areas.Rows = {{"CLL", "Communication and language"}, {"PSE", "Personal, social and emotional"}};
        View("Areas");
    }
    // Several tests make the writer the project's current report and leave it so; the pointer is
    // dropped here for them.
    void TearDown() override { project.SetCurrentBaseReport(nullptr); }
    // The one name serves as component name and as table name, so an expression such as Areas.Code
    // reaches the table of that name through the project.
    TVrTestDataView* View(const char* name) {
        auto* view = new TVrTestDataView(&project);
        view->SetName(name);
        view->SetParent(&project);
        view->SetSource(name);
        view->CreateFields();
        return view;
    }
    TVrTestDataView* AreasView() { return static_cast<TVrTestDataView*>(project.FindComponent("Areas")); }
    template <class T>
    T* Add(const char* name, TVeroComponent* parent = nullptr) {
        // The page is the owner even when another parent is given, so a nested section differs
        // only in its parent.
        auto* c = new T(page);
        c->SetName(name);
        c->SetParent(parent != nullptr ? parent : page);
        return c;
    }
    // Kids is the view that answers for a field written without a view name.
    AnsiString Eval(const AnsiString& expression) { return VeroEvaluateExpression(expression, kids, nullptr); }
};

TEST_F(DataTexts, ExpressionsJoinFieldsLiteralsAndReportValues) {
    // A parameter that exists but is empty: PARAM.Title(First) must fall back to its default just
    // as a missing one does.
    project.SetParam("Title", "");
    writer.Start();
    writer.NewPage();
    // With the offset of 10, the second page reads as 2 for CurrentPage and 12 for RelativePage.
    writer.SetPageNumOffset(10);
    project.SetCurrentBaseReport(&writer);
    // Pairs of expression and expected text. A plus joins directly, while an ampersand puts one
    // blank between items that are not empty. A doubled quote inside a literal stands for one
    // quote, and a literal left open runs to the end of the text. View and report names match in
    // any case. An unknown name becomes the item (invalid), which is joined like any other, but a
    // missing parameter is just empty.
    const char* cases[][2] = {
        {"First + Last", "AnnLee"},
        {"First & Last", "Ann Lee"},
        {"Empty & Last", "Lee"},  // no blank after an empty item
        {"First & Empty & Last", "Ann Lee"},
        {"  First + Last ;", "AnnLee"},
        {"'Dear ' + First", "Dear Ann"},
        {"\"It's\" & First", "It's Ann"},
        {"'Tom''s' + First", "Tom'sAnn"},
        {"'unclosed + First", "unclosed + First"},
        {"<Full Name>", "Ann Lee"},
        {"kids.<Full Name> + '!'", "Ann Lee!"},
        {"Areas.Code", "CLL"},
        {"PARAM.Title(First)", "Ann"},
        {"PARAM.Title(First & Last) + '!'", "Ann Lee!"},
        {"PARAM.Missing + First", "Ann"},
        {"report.CurrentPage & REPORT.RelativePage", "2 12"},
        {"Report.Bogus", "(invalid)"},
        {"Nope & First", "(invalid) Ann"},
        {"Other.First", "(invalid)"},
        {"Kids.Nope", "(invalid)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c[0]), c[1]) << c[0];
    // The date differs from day to day, so the test asks only that the name is known.
    EXPECT_NE(Eval("REPORT.DateShort"), "(invalid)");
    EXPECT_FALSE(Eval("rEpOrT.datelong").empty());
    // Defaults nest 32 deep; a deeper one and the rest of the text are one invalid item, and a very deep nest
    // (once a stack overflow) reads the same.
    const auto nested = [](int depth, const std::string& inner) {
        // Depth 2 around First gives PARAM.Missing(PARAM.Missing(First)).
        std::string text;
        for (int i = 0; i < depth; ++i) text += "PARAM.Missing(";
        return text + inner + std::string(static_cast<size_t>(depth), ')');
    };
    EXPECT_EQ(Eval(nested(32, "First") + " & Last"), "Ann Lee");
    EXPECT_EQ(Eval(nested(33, "First") + " & Last"), "(invalid)");
    EXPECT_EQ(Eval(nested(100000, "First")), "(invalid)");
    // Once the parameter has a value its default is ignored: Dr takes the place of Ann.
    project.SetParam("Title", "Dr");
    EXPECT_EQ(Eval("PARAM.Title(First) & Last"), "Dr Lee");
    // Without a view or a project every field is invalid.
    EXPECT_EQ(VeroEvaluateExpression("First & Kids.First", nullptr, nullptr), "(invalid) (invalid)");
    writer.Finish();
}

TEST_F(DataTexts, ADataTextPrintsItsExpressionOrItsLookup) {
    auto* text = Add<TVeroDataText>("Text1");
    EXPECT_TRUE(text->GetTruncate());
    EXPECT_EQ(text->GetText(), "Text1");  // not bound: its name
    text->SetDataView(kids);
    text->SetDataField("Area");
    // A typed text does not replace the binding: with a view and a field set, GetText() still
    // answers from the field.
    text->SetText("typed over");
    EXPECT_EQ(text->GetText(), "Area");
    text->SetLookupDataView(AreasView());
    text->SetLookupField("Code");
    text->SetLookupDisplay("Name");
    text->SetLookupInvalid("no such area");
    // Not printing, a text with a lookup shows its field, the byte BB, then view and display
    // field. The literal is split after the byte because the A of Areas is a hex digit and would
    // be read as part of the escape.
    EXPECT_EQ(text->GetText(),
              "Area\xBB"
              "Areas.Name");

    // Now the value counts: the row's PSE is sought in Areas.Code and the Name of the row found is
    // printed.
    project.SetPrinting(true);
    EXPECT_EQ(text->GetText(), "Personal, social and emotional");
    const std::vector<AnsiString>& log = VrTestTable("Areas").Log;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "filter Code = PSE (TVeroStringField)");  // the key travels with its field
    EXPECT_EQ(log[1], "filter");                                // and the filter goes again
    // Column 4 is Area. XX is no code in Areas, so the lookup finds nothing and its invalid text
    // is shown.
    VrTestTable("Kids").Rows[0][4] = TVrTestCell("XX");
    kids->First();
    EXPECT_EQ(text->GetText(), "no such area");
    // A lookup into its own view shows the display expression of that view.
    text->SetLookupDataView(kids);
    // The lookup field is still Code, which Kids does not have, and Area still holds XX; neither
    // matters when the lookup view is the text's own.
    text->SetLookupDisplay("First & Last");
    EXPECT_EQ(text->GetText(), "Ann Lee");
    project.SetPrinting(false);

    // Both references of the text point to this view by now, so deleting it must clear the two of
    // them.
    delete kids;
    EXPECT_EQ(text->GetDataView(), nullptr);
    EXPECT_EQ(text->GetLookupDataView(), nullptr);
}

TEST_F(DataTexts, AFinishedDataMemoIsInvisible) {
    auto* memo = Add<TVeroDataMemo>("Memo1");
    // When not printing, a memo shows its name or its expression in square brackets.
    EXPECT_EQ(memo->GetText(), "[Memo1]");
    memo->SetDataView(kids);
    memo->SetDataField("'Hello' & First");
    EXPECT_EQ(memo->GetText(), "['Hello' & First]");
    project.SetPrinting(true);
    project.SetCurrentBaseReport(&writer);
    writer.Start();
    // BeforeReport() comes ahead of the printing, as in a report run. PrintAll() then takes the
    // memo to its end, which is what makes it finished and invisible.
    memo->BeforeReport();
    memo->PrintAll(&writer);
    EXPECT_TRUE(memo->IsFinished());
    EXPECT_FALSE(memo->IsVisible());
    writer.Finish();
    project.SetPrinting(false);
    TLogRender render;
    recorder.Stream.SetPosition(0);
    const std::vector<std::string> drawn = recorder.Replay(render);
    ASSERT_EQ(drawn.size(), 1u);
    // rfind with position 0 tests for a prefix, so the numbers after the text are left open. The
    // blank after Ann shows that the text ends there.
    EXPECT_EQ(drawn[0].rfind("PrintLeft Hello Ann ", 0), 0u) << drawn[0];
}

TEST_F(DataTexts, AMirrorSectionMirrorsTheSectionNamedForTheValue) {
    auto* s0 = Add<TVeroSection>("S0");
    auto* s1 = Add<TVeroSection>("S1");
    auto* s2 = Add<TVeroSection>("S2");
    auto* mirror = Add<TVeroDataMirrorSection>("M");
    mirror->SetDataView(kids);
    mirror->SetDataField("Letter");
    // The row's letter is a small a. Ignoring case it matches this item and gives S1; comparing
    // case nothing matches, and the item flagged as default gives S2.
    mirror->GetDataMirrors()->AddItem("A", s1, false);
    mirror->GetDataMirrors()->AddItem("", s2, true);
    // The section's own mirror, which must be back after each RestartDone().
    mirror->SetMirror(s0);
    for (bool compareCase : {false, true}) {
        mirror->SetCompareCase(compareCase);
        mirror->Restart();
        EXPECT_EQ(mirror->GetMirror(), compareCase ? s2 : s1);
        mirror->Restart();  // once per print
        EXPECT_TRUE(mirror->GetMirrored());
        mirror->RestartDone();
        EXPECT_EQ(mirror->GetMirror(), s0);
        EXPECT_FALSE(mirror->GetMirrored());
    }
    // A handler of OnMirrorValue replaces the value before the list is searched.
    struct TUpperModule : TVeroModule {
        std::vector<void*> Arguments;
        void PushArgument(void* address) override { Arguments.push_back(address); }
        void Run(int32_t, bool& suspended) override {
            // The second argument is the address of the text, so writing through it changes the
            // value the section goes on to search for.
            auto* value = static_cast<AnsiString*>(Arguments.at(1));
            *value = UpperCase(*value);
            // Emptied after use, so that index 1 is again the text on the next call.
            Arguments.clear();
            suspended = false;
        }
    };
    // The loop above left case comparison on, so a small a alone would lead to the default S2.
    // Only the handler's capital A can match the first item and give S1.
    page->SetModule(std::make_unique<TUpperModule>());
    auto* event = new TVeroStringEvent();
    // The event finds the module to run through its owner, the page, which received the module
    // just above.
    event->SetModuleOwner(page);
    mirror->SetOnMirrorValue(event);
    mirror->Restart();
    EXPECT_EQ(mirror->GetMirror(), s1);
    mirror->RestartDone();
}

TEST_F(DataTexts, MirrorSectionsFollowChainsAndComeBackWhole) {
    auto* s3 = Add<TVeroSection>("S3");
    s3->SetWidth(5);
    auto* second = Add<TVeroDataMirrorSection>("M2");
    second->SetDataView(kids);
    second->SetDataField("Area");
    // Links the chain from its end: M1 goes to M2 by Letter, and M2 goes to S3 by Area.
    second->GetDataMirrors()->AddItem("PSE", s3, false);
    auto* first = Add<TVeroDataMirrorSection>("M1");
    first->SetDataView(kids);
    first->SetDataField("Letter");
    first->GetDataMirrors()->AddItem("a", second, false);
    // Only the first section is restarted, yet the second must find its mirror too. RestartDone()
    // on the first likewise releases both, back to no mirror at all.
    first->Restart();
    EXPECT_EQ(first->GetMirror(), second);
    EXPECT_EQ(second->GetMirror(), s3);
    first->RestartDone();
    EXPECT_EQ(first->GetMirror(), nullptr);
    EXPECT_EQ(second->GetMirror(), nullptr);
    // Mirroring copied the second section's settings onto the first; they are its own again.
    EXPECT_EQ(first->GetDataField(), "Letter");
    ASSERT_EQ(first->GetDataMirrors()->GetCount(), 1);
    EXPECT_EQ(first->GetDataMirrors()->Item(0)->GetSectionMirror(), second);
    // Deleting a section must also clear the mirror items that name it, or M1 would keep a pointer
    // to freed memory.
    delete s3;
    delete second;
    EXPECT_EQ(first->GetDataMirrors()->Item(0)->GetSectionMirror(), nullptr);
}

TEST_F(DataTexts, DataComponentsTravelThroughThePageRecord) {
    // The classes are registered first because loading has to create components from what the
    // stream says about them.
    RegisterVeroStdClasses();
    RegisterVeroCsDataClasses();
    auto* text = Add<TVeroDataText>("Text1");
    text->SetDataView(kids);
    text->SetDataField("First & Last");
    text->SetLookupDataView(AreasView());
    text->SetLookupInvalid("none");
    text->SetTruncate(false);
    auto* memo = Add<TVeroDataMemo>("Memo1");
    memo->SetDataView(kids);
    memo->SetDataField("<Full Name>");
    memo->SetContainsRTF(true);
    auto* s1 = Add<TVeroSection>("S1");
    s1->SetWasteFit(true);
    auto* mirror = Add<TVeroDataMirrorSection>("M");
    mirror->SetDataView(kids);
    mirror->SetDataField("Letter");
    mirror->SetCompareCase(true);
    mirror->GetDataMirrors()->AddItem("A", s1, true);
    TMemoryStream m;
    {
        // The helper lives only in this block, so it is gone before the stream is rewound and read
        // by another one.
        TStreamHelper h(m);
        page->SaveToStream(h);
    }
    TVeroProjectManager other(nullptr);
    // The second project gets views of the same names for the loaded links to find. They need no
    // table, since no data is read.
    for (const char* name : {"Kids", "Areas"}) {
        auto* view = new TVrTestDataView(&other);
        view->SetName(name);
        view->SetParent(&other);
    }
    auto* copy = new TVeroPage(&other);
    copy->SetName("Page1");
    copy->SetParent(&other);
    m.SetPosition(0);
    {
        TStreamHelper h(m);
        copy->LoadFromStream(h);
    }
    // The links to views and sections are checked only after this call, which settles references
    // that were read before their targets could be looked up.
    other.ResolveForwardRefs();
    auto* text2 = dynamic_cast<TVeroDataText*>(copy->FindComponent("Text1"));
    auto* memo2 = dynamic_cast<TVeroDataMemo*>(copy->FindComponent("Memo1"));
    auto* mirror2 = dynamic_cast<TVeroDataMirrorSection*>(copy->FindComponent("M"));
    auto* s1copy = dynamic_cast<TVeroSection*>(copy->FindComponent("S1"));
    // A dynamic_cast gives null for a component that is absent or of another class, so this stops
    // the test before a null is used.
    ASSERT_TRUE(text2 && memo2 && mirror2 && s1copy);
    EXPECT_EQ(text2->GetDataView(), other.FindComponent("Kids"));
    EXPECT_EQ(text2->GetLookupDataView(), other.FindComponent("Areas"));
    EXPECT_EQ(text2->GetDataField(), "First & Last");
    EXPECT_EQ(text2->GetLookupInvalid(), "none");
    EXPECT_FALSE(text2->GetTruncate());
    EXPECT_EQ(memo2->GetDataField(), "<Full Name>");
    EXPECT_TRUE(memo2->GetContainsRTF());
    EXPECT_TRUE(s1copy->GetWasteFit());
    EXPECT_TRUE(mirror2->GetCompareCase());
    ASSERT_EQ(mirror2->GetDataMirrors()->GetCount(), 1);
    EXPECT_EQ(mirror2->GetDataMirrors()->Item(0)->GetDataValue(), "A");
    EXPECT_TRUE(mirror2->GetDataMirrors()->Item(0)->GetIsDefault());
    // The link must lead to the loaded page's own S1, not to the section it was saved from.
    EXPECT_EQ(mirror2->GetDataMirrors()->Item(0)->GetSectionMirror(), s1copy);
}

// ---- sections ----

// A device with a quarter inch of unprintable paper on the left, on letter paper.
class TWasteDevice : public TVPRenderDevice {
public:
    // At 100 dots to the inch the 25 dots of waste are 0.25 inch, and 825 printable dots plus
    // those 25 make the 8.5 inches of letter paper.
    TWasteDevice() : TVPRenderDevice(100) {}
    bool NoPrinters() override { return false; }
    TRect GetWaste() override { return TRect{25, 0, 0, 0}; }
    int32_t PageWidth() override { return 825; }
    int32_t PageHeight() override { return 1100; }
};

TEST_F(DataTexts, WasteFitKeepsSectionsInsideThePrintableArea) {
    TWasteDevice device;
    writer.SetDevice(&device);
    ASSERT_DOUBLE_EQ(writer.GetLeftWaste(), 0.25);
    project.SetCurrentBaseReport(&writer);
    struct Case {
        const char* what;
        double outerLeft;  // < 0: the section lies on the page itself
        TVeroRect bounds;
        TVeroRect expected;
    };
    // The limits lie 0.01 inch inside the printable area: 0.26 on the left, 8.49 on the right,
    // 10.99 at the bottom. An edge beyond a limit is pulled in and the others stay, so the section
    // shrinks instead of moving. Bounds count from the parent, so an outer section at 0.1 makes
    // the left limit 0.26 - 0.1 = 0.16, and one at 7 makes the right limit 8.49 - 7 = 1.49.
    const Case cases[] = {
        {"on the page, over the left waste", -1, {0, 1, 2, 2}, {0.26, 1, 2, 2}},
        {"on the page, inside", -1, {0.26, 0.01, 8.49, 10.99}, {0.26, 0.01, 8.49, 10.99}},
        {"on the page, past the bottom", -1, {1, 10, 2, 12}, {1, 10, 2, 10.99}},
        {"in a section, over the left waste", 0.1, {0, 1, 1, 2}, {0.16, 1, 1, 2}},
        {"in a section, past the right edge", 7, {1, 1, 2, 2}, {1, 1, 1.49, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVeroComponent* parent = page;
        if (c.outerLeft >= 0) {
            auto* outer = Add<TVeroSection>("Outer");
            // The outer section is smaller than the one inside it, which shows that the paper sets
            // the limits and not the parent.
            outer->SetBoundsRect(MakeRect(c.outerLeft, 0, c.outerLeft + 0.5, 0.5));
            parent = outer;
        }
        auto* section = Add<TVeroSection>("Fitted", parent);
        section->SetBoundsRect(c.bounds);
        section->SetWasteFit(true);
        section->BeforePrint();
        section->AfterPrint();
        // Read after AfterPrint(), so the fitted bounds must outlast the printing.
        const TVeroRect r = section->GetBoundsRect();
        EXPECT_NEAR(r.Left, c.expected.Left, 1e-9);
        EXPECT_NEAR(r.Top, c.expected.Top, 1e-9);
        EXPECT_NEAR(r.Right, c.expected.Right, 1e-9);
        EXPECT_NEAR(r.Bottom, c.expected.Bottom, 1e-9);
        // The inner section goes before its parent. In the cases on the page there is no outer
        // one, and deleting a null pointer does nothing.
        delete section;
        delete page->FindComponent("Outer");
    }
}

// A compiled module that records what a print handler sees of the engine, and can suspend once.
class TPrintModule : public TVeroModule {
public:
    std::vector<void*> Arguments;
    std::vector<std::string> Seen;
    bool SuspendNext = false;
    void PushArgument(void* address) override { Arguments.push_back(address); }
    void Run(int32_t, bool& suspended) override {
        // The void pointer is first turned back into a TObject and only then cast down, because a
        // base class need not share the address of the whole object.
        auto* engine = static_cast<TBaseReport*>(static_cast<TObject*>(Arguments.at(1)));
        Seen.push_back(TLogRender::N(engine->GetOriginX()) + " " + TLogRender::N(engine->GetOriginY()) + " " +
                       TLogRender::N(engine->GetSectionLeft()) + " " + TLogRender::N(engine->GetSectionRight()) + " " +
                       TLogRender::N(engine->GetSectionTop()) + " " + TLogRender::N(engine->GetSectionBottom()));
        // The flag is used up here, so the handler suspends once and completes on the next call.
        // Arguments are kept, unlike in the module above, so the test can count them.
        suspended = SuspendNext;
        SuspendNext = false;
    }
};

TEST_F(DataTexts, OnPrintRunsWithTheOriginAndEdgesOfTheSection) {
    auto* outer = Add<TVeroSection>("Outer");
    outer->SetBoundsRect(MakeRect(1, 2, 6, 6));
    auto* section = Add<TVeroSection>("Section1", outer);
    section->SetBoundsRect(MakeRect(0.5, 1, 2.5, 2));
    writer.Start();
    // Sampled from the writer itself, to compare its state before and after a print without a
    // handler.
    const auto edges = [&] {
        return TLogRender::N(writer.GetOriginX()) + " " + TLogRender::N(writer.GetOriginY()) + " " +
               TLogRender::N(writer.GetSectionLeft()) + " " + TLogRender::N(writer.GetSectionRight());
    };
    const std::string before = edges();
    section->PrintAll(&writer);
    EXPECT_EQ(edges(), before);  // no handler: nothing changes

    auto module = std::make_unique<TPrintModule>();
    TPrintModule* handler = module.get();
    page->SetModule(std::move(module));
    auto* event = new TVeroPrintEvent();
    event->SetModuleOwner(page);
    event->SetSender(section);
    event->SetName("OnPrint");
    section->SetOnPrint(event);
    EXPECT_NE(event->DeclarationText().find("(Self: TVeroSection; Report: TBaseReport);"), AnsiString::npos);
    handler->SuspendNext = true;
    section->PrintAll(&writer);
    ASSERT_EQ(handler->Seen.size(), 1u);
    // The origin is the sum of both sections' corners, 1 + 0.5 and 2 + 1. The edges count from
    // that origin: 2.5 - 0.5 = 2 wide and 2 - 1 = 1 high.
    EXPECT_EQ(handler->Seen[0], "1.500 3.000 0.000 2.000 0.000 1.000");
    // The origin goes back even though the handler was suspended halfway.
    EXPECT_EQ(writer.GetOriginX(), 0);
    EXPECT_EQ(writer.GetOriginY(), 0);
    EXPECT_DOUBLE_EQ(writer.GetSectionRight(), 2.0);  // the section edges stay
    // Suspended: the section is not finished, and the handler resumes without its arguments again.
    EXPECT_FALSE(section->IsFinished());
    EXPECT_FALSE(outer->IsFinished());
    section->PrintAll(&writer);
    // Still the two arguments of the first call: a resumed handler would have made it four had
    // they been pushed again.
    EXPECT_EQ(handler->Arguments.size(), 2u);
    EXPECT_TRUE(section->IsFinished());
    writer.Finish();
}

// ---- a page over a test view ----

bool Dark(uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 110 && ((rgb >> 8) & 0xFF) < 110 && (rgb & 0xFF) < 110; }

// Share of pixels whose red, green and blue are all below 110. The right and bottom edges are left
// out. The rectangle must not be empty, as the count divides the result.
double DarkShare(TBitmap& page, int x1, int y1, int x2, int y2) {
    int hits = 0, total = 0;
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            ++total;
            hits += Dark(page.PixelAt(x, y) & 0xFFFFFF) ? 1 : 0;
        }
    }
    return double(hits) / total;
}

TEST_F(DataTexts, APageOfDataTextsAndAMemoPrintsTheRowsValues) {
    // A project of its own, since a full run needs a report, which New() supplies along with its
    // first page.
    TVeroProjectManager run(nullptr);
    run.New();
    auto* report = static_cast<TVeroReport*>(run.GetCurrentReport());
    TVeroPage* sheet = report->GetFirstPage();
    sheet->SetPaperSize(kPaperCustom);
    sheet->SetPageSize(5, 6);
    TVrTestTable& table = VrTestTable("Activities");
    table.Columns = VrTestColumns({{"Title", dtString}, {"Area", dtString}, {"Minutes", dtInteger}, {"Notes", dtMemo}});
    table.Rows = {{"Bug hunt", "UW", "30",
                   "Lift logs and stones in the garden and count the minibeasts found under each one, then put "
                   "every log back as it was."}};
    auto* view = new TVrTestDataView(&run);
    view->SetName("Activities");
    view->SetParent(&run);
    view->SetSource("Activities");
    view->CreateFields();
    auto place = [&](TVeroControl* c, const char* name, double left, double top, double width) {
        c->SetName(name);
        c->SetParent(sheet);
        c->SetLeft(left);
        c->SetTop(top);
        c->SetWidth(width);
    };
    auto* title = new TVeroDataText(sheet);
    place(title, "Title", 0.5, 0.5, 5);
    title->SetDataView(view);
    // The ampersand brings the blank and the plus signs none: Bug hunt (UW).
    title->SetDataField("Title & '(' + Area + ')'");
    title->GetOwnFont()->SetSize(24);
    auto* minutes = new TVeroDataText(sheet);
    place(minutes, "Minutes", 0.5, 1.2, 3);
    minutes->SetDataView(view);
    minutes->SetDataField("Minutes & 'minutes'");
    auto* notes = new TVeroDataMemo(sheet);
    place(notes, "Notes", 0.5, 1.8, 3);
    // The text is too long for one line of 3 inches, so the memo has to wrap it within this
    // height.
    notes->SetHeight(2);
    notes->SetDataView(view);
    notes->SetDataField("Notes");

    report->Run(recorder.Writer.get());
    EXPECT_FALSE(view->Opened());  // the run closed its view

    TLogRender log;
    recorder.Stream.SetPosition(0);
    std::string printed;
    for (const std::string& line : recorder.Replay(log)) printed += line + "\n";
    EXPECT_NE(printed.find("PrintLeft Bug hunt (UW) 0.500"), std::string::npos) << printed;
    EXPECT_NE(printed.find("PrintLeft 30 minutes 0.500"), std::string::npos) << printed;
    EXPECT_NE(printed.find("PrintLeft Lift logs"), std::string::npos) << printed;
    EXPECT_NE(printed.find("back as it was."), std::string::npos) << printed;

    // At 100 dots to the inch, positions in inches become pixels times 100: the title at 0.5
    // starts at row 50, the memo at 1.8 starts at row 180.
    TBitmap png(600, 500);
    png.GetCanvas()->FillSolid(TRect{0, 0, 600, 500}, clWhite);
    TVrRenderCanvas render(nullptr);
    render.SetCanvas(png.GetCanvas());
    render.SetResolution(100, 100);
    // The replay above read the stream to its end, so it is rewound for the second reader.
    recorder.Stream.SetPosition(0);
    render.Render(&recorder.Stream);
    png.SaveToPNGFile(::testing::TempDir() + "vr_data_page.png");
    EXPECT_GT(DarkShare(png, 50, 50, 300, 85), 0.08);    // the 24-point title
    EXPECT_GT(DarkShare(png, 50, 120, 140, 135), 0.05);  // "30 minutes"
    EXPECT_GT(DarkShare(png, 50, 180, 350, 240), 0.03);  // the memo's lines
    EXPECT_EQ(DarkShare(png, 0, 0, 45, 500), 0.0);       // nothing left of the texts
    // The memo ends at 0.5 + 3 = 3.5 inches, pixel 350. The check starts ten pixels further right,
    // and at row 120 to stay clear of the wide title.
    EXPECT_EQ(DarkShare(png, 360, 120, 600, 500), 0.0);  // nor right of the memo
}
}  // namespace
