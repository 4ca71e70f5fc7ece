/*
 * Checks the text, memo, font master and page number controls by printing them through a recording
 * writer and comparing the replayed calls or the writer's state. Some tests also reload a page
 * into a second project or take values from a small in-memory data view. A report runs from Start
 * to Finish, and the recorded stream is cleared before a second report whose output is compared. A
 * memo remembers how far it has printed, so BeforeReport has to come before it is printed afresh.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"
#include "report/output/VpMemo.h"
#include "testing/report/VpTestSupport.h"
#include "testing/report/VrTestDataView.h"

namespace {
// A recorder noting each font change with the rotation and the baseline at that moment.
class TFontNotingWriter : public TVrVPSWriter {
public:
    using TVrVPSWriter::TVrVPSWriter;
    // Pairs of rotation and vertical position, oldest first.
    std::vector<std::pair<int32_t, double>> Changes;
    void FontChanged() override {
        // Noted before the base class handles the change, so the pair shows the state in which the
        // change arrived.
        Changes.emplace_back(GetFontRotation(), GetYPos());
        TVrVPSWriter::FontChanged();
    }
};

struct TextControls : ::testing::Test {
    // Must stay above the writer reference, which is bound to this recorder's writer; members are
    // initialised in the order of their declaration.
    TRecorder recorder;
    TVrVPSWriter& writer = *recorder.Writer;
    TVeroProjectManager project{nullptr};
    TVeroPage* page = nullptr;

    void SetUp() override {
        page = new TVeroPage(&project);
        page->SetName("Page1");
        page->SetParent(&project);
    }
    // A view "name" over table "name" with string columns of those names and one row of values.
    TVrTestDataView* View(const char* name, std::initializer_list<std::pair<const char*, const char*>> cells) {
        RegisterVrTestDataView();
        TVrTestTable& table = VrTestTable(name);
        // Tables are kept by name, so columns and rows from an earlier use are dropped before the
        // new ones are added.
        table = TVrTestTable();
        std::vector<TVrTestCell> row;
        for (const auto& [column, value] : cells) {
            TVeroDataFieldInfo info;
            info.FieldName = column;
            table.Columns.push_back(info);
            row.emplace_back(value);
        }
        table.Rows = {row};
        auto* view = new TVrTestDataView(&project);
        view->SetName(name);
        view->SetParent(&project);
        view->SetSource(name);
        // Fields are made from the table's columns, so the table is filled and the source named
        // before this; First then moves to the single row.
        view->CreateFields();
        view->First();
        return view;
    }
    template <class T>
    T* Add(const char* name) {
        auto* c = new T(page);
        c->SetName(name);
        c->SetParent(page);
        return c;
    }
    std::vector<std::string> Drawn() {
        TLogRender render;
        // Replays from the start on each call, so it can be called repeatedly but also returns
        // everything recorded since the last Clear.
        recorder.Stream.SetPosition(0);
        return recorder.Replay(render);
    }
};

TEST_F(TextControls, SettingsTravelThroughThePageRecord) {
    RegisterVeroStdClasses();
    auto* master = Add<TVeroFontMaster>("Master");
    master->GetFont()->SetSize(14);
    auto* text = Add<TVeroText>("Text1");
    text->SetText("Title");
    text->SetRotation(90);
    text->SetTruncate(true);
    text->SetFontMirror(master);
    auto* memo = Add<TVeroMemo>("Memo1");
    memo->SetMemoText("Hello NAME");
    memo->SetExpandParent(false);
    memo->GetMailMergeItems()->AddItem("NAME", "Child.Name", true);
    TMemoryStream m;
    {
        TStreamHelper h(m);
        page->SaveToStream(h);
    }
    TVeroProjectManager other(nullptr);
    auto* copy = new TVeroPage(&other);
    copy->SetName("Page1");
    copy->SetParent(&other);
    m.SetPosition(0);
    {
        TStreamHelper h(m);
        copy->LoadFromStream(h);
    }
    // The mirror is a link from one control to another, so it is settled once the whole page is
    // loaded. The check below wants the copy's own master, not the one on the first page.
    other.ResolveForwardRefs();
    auto* text2 = dynamic_cast<TVeroText*>(copy->FindComponent("Text1"));
    auto* memo2 = dynamic_cast<TVeroMemo*>(copy->FindComponent("Memo1"));
    auto* master2 = dynamic_cast<TVeroFontMaster*>(copy->FindComponent("Master"));
    ASSERT_TRUE(text2 && memo2 && master2);
    EXPECT_EQ(text2->GetText(), "Title");
    EXPECT_EQ(text2->GetRotation(), 90);
    EXPECT_TRUE(text2->GetTruncate());
    EXPECT_EQ(text2->GetFontMirror(), master2);
    EXPECT_EQ(master2->GetFont()->GetSize(), 14);
    EXPECT_EQ(memo2->GetMemoText(), "Hello NAME");
    EXPECT_FALSE(memo2->GetExpandParent());
    ASSERT_EQ(memo2->GetMailMergeItems()->GetCount(), 1);
    EXPECT_EQ(memo2->GetMailMergeItems()->Item(0)->GetReplaceString(), "Child.Name");
    EXPECT_TRUE(memo2->GetMailMergeItems()->Item(0)->GetCaseMatters());
}

TEST_F(TextControls, AFontMirrorLendsItsFontForPrintAndHeight) {
    auto* master = Add<TVeroFontMaster>("Master");
    master->GetFont()->SetSize(24);
    auto* text = Add<TVeroText>("Text1");
    text->SetText("Hello");
    text->SetColor(0x0000FF);
    EXPECT_EQ(text->GetColor(), 0x0000FFu);
    // The height is the size in points over 60, which is a line of 1.2 times the size: 10 * 1.2 /
    // 72 = 10 / 60 inch.
    EXPECT_DOUBLE_EQ(text->GetHeight(), 10.0 / 60);
    writer.Start();
    text->Print(&writer);
    EXPECT_DOUBLE_EQ(writer.GetFontSize(), 10);  // a point size reaches the engine unrounded
    writer.Finish();
    recorder.Stream.Clear();
    text->SetFontMirror(master);
    // With a mirror the text has no font of its own: GetFont gives null, and GetColor a value
    // beyond the 24-bit colours.
    EXPECT_EQ(text->GetColor(), 0x1FFFFFFFu);
    EXPECT_EQ(text->GetFont(), nullptr);
    EXPECT_DOUBLE_EQ(text->GetHeight(), 24.0 / 60);
    writer.Start();
    text->Print(&writer);
    EXPECT_DOUBLE_EQ(writer.GetFontSize(), 24);
    // Changed in the middle of the report: the next print must pick up 30, so the mirror's font is
    // read at each print rather than copied when the mirror is set.
    master->GetFont()->SetSize(30);
    text->Print(&writer);
    EXPECT_DOUBLE_EQ(writer.GetFontSize(), 30);
    writer.Finish();
    // The text must drop its link when the master goes, or it would keep a pointer to a deleted
    // control.
    delete master;
    EXPECT_EQ(text->GetFontMirror(), nullptr);
}

TEST_F(TextControls, TruncateKeepsTheLeadingPartThatFits) {
    auto* text = Add<TVeroText>("Text1");
    text->SetLeft(1);
    text->SetTop(1);
    text->SetWidth(0.6);
    text->SetText("Caterpillars and butterflies");
    writer.Start();
    // Without truncation the width does not cut the text, so the first line comes out whole.
    text->Print(&writer);
    text->SetTruncate(true);
    text->Print(&writer);
    EXPECT_DOUBLE_EQ(writer.GetTextFieldWidth(), 0.6);
    writer.Finish();
    const std::vector<std::string> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    // rfind with position 0 asks whether the line starts with this text, which leaves the vertical
    // position out of the comparison.
    EXPECT_EQ(drawn[0].rfind("PrintLeft Caterpillars and butterflies 1.000", 0), 0u) << drawn[0];
    // The cut falls between letters and not at a word's end: ten letters fit into 0.6 inch.
    EXPECT_EQ(drawn[1].rfind("PrintLeft Caterpilla 1.000", 0), 0u) << drawn[1];
    EXPECT_EQ(drawn[1].find("butterflies"), std::string::npos) << drawn[1];
}

TEST_F(TextControls, RotationReachesTheEngineBeforeTheLineTop) {
    // This writer is not the fixture's, so it needs its own device, and user mode makes it write
    // to the stream given here.
    TVPRenderDevice device(300);
    TMemoryStream stream;
    TFontNotingWriter noting(nullptr);
    noting.SetDevice(&device);
    noting.SetStreamMode(smUser);
    noting.SetStream(&stream);
    auto* text = Add<TVeroText>("Text1");
    text->SetTop(3);
    text->SetRotation(90);
    text->SetText("Up");
    noting.Start();
    const double before = noting.GetYPos();
    text->Print(&noting);
    // The calls to back() below need at least one entry, so an empty list ends the test here.
    ASSERT_FALSE(noting.Changes.empty());
    EXPECT_EQ(noting.Changes.back().first, 90);
    // The last font change arrived while the position was still the one from before the print, so
    // the rotation was set first and the move to the line's top came after.
    EXPECT_DOUBLE_EQ(noting.Changes.back().second, before);
    EXPECT_NEAR(noting.GetYPos(), 3.0, 0.2);  // the baseline of a line whose top is at 3 inches
    EXPECT_NE(noting.GetYPos(), before);
    noting.Finish();
}

TEST_F(TextControls, PageNumberInitSetsTheOffsetFromItsValueOrField) {
    auto* init = Add<TVeroPageNumInit>("Init");
    // Start opens page 1 and two NewPage calls lead to page 3. To show 5 there, the offset must be
    // 5 - 3 = 2.
    init->SetInitValue(5);
    writer.Start();
    writer.NewPage();
    writer.NewPage();
    init->Print(&writer);
    EXPECT_EQ(writer.GetPageNumOffset(), 2);
    EXPECT_EQ(writer.GetRelativePage(), 5);
    writer.Finish();
    // The field's text reduced to a number: digits, a leading minus and the first decimal point.
    const char* cases[][2] = {{"No -12.7x", "-12"}, {"page 7", "7"}, {"none", "1"}, {"3.9", "3"}};
    // The pairs above are field text and expected number. "No -12.7x" is reduced to -12.7 and
    // loses its fraction, giving -12; 3.9 becomes 3, not 4. Text without digits gives 1, even
    // though the initial value is still 5.
    TVrTestDataView* plan = View("Plan", {{"Start", ""}});
    init->SetInitDataField("Plan.Start");
    for (const auto& c : cases) {
        VrTestTable("Plan").Rows = {{c[0]}};
        // The row was replaced behind the view's back, so the view goes to it again before the
        // number is read.
        plan->First();
        EXPECT_EQ(IntToStr(init->InitialNumber()), c[1]) << c[0];
    }
    // A field of its own view; a field that is not there reads as no number.
    init->SetInitDataView(plan);
    // With a view set, the field is named without the view's prefix. The table still holds the
    // last case, 3.9, hence 3.
    init->SetInitDataField("Start");
    EXPECT_EQ(init->InitialNumber(), 3);
    init->SetInitDataField("Finish");
    EXPECT_EQ(init->InitialNumber(), 1);
}

TEST_F(TextControls, MemoTextsOpeningWithRichTextLoadAsRichText) {
    auto* memo = Add<TVeroMemo>("Memo1");
    // Only the opening counts: leading white space is skipped, the case of the letters does not
    // matter and no version digit is needed. The same mark after other text does not count.
    const std::pair<const char*, bool> cases[] = {
        {"  {\\RTF1\\ansi Hello}", true}, {"{\\rtf1 x}", true},      {"\t\r\n{\\Rtf", true},
        {"{\\rtx1 Hello}", false},        {"Hello {\\rtf1}", false}, {"", false},
    };
    for (const auto& [text, rtf] : cases) {
        memo->SetMemoText(text);
        EXPECT_EQ(memo->IsRTF(), rtf) << text;
    }
    memo->SetMemoText("plain words");
    // The flag makes even plain text count as rich text.
    memo->SetContainsRTF(true);
    EXPECT_TRUE(memo->IsRTF());
}

TEST_F(TextControls, MailMergeReplacesByCaseRuleInListOrder) {
    auto* memo = Add<TVeroMemo>("Memo1");
    // Wide enough to keep the merged text on one line, so a single drawn line can be compared.
    memo->SetWidth(6);
    memo->SetMemoText("Dear NAME and name, CHILD says hi");
    View("Kids", {{"First", "Ann"}, {"Token", "CHILD"}});
    // The first item turns NAME and name into "Ann CHILD", since & joins the two values with a
    // space. The second item then works on that result, so the CHILD that came from the data
    // becomes Tom as well. In the other order it would stay.
    memo->GetMailMergeItems()->AddItem("NAME", "Kids.First & Kids.Token", false);
    memo->GetMailMergeItems()->AddItem("CHILD", "'Tom'", true);
    writer.Start();
    memo->PrintAll(&writer);
    writer.Finish();
    const std::vector<std::string> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].rfind("PrintLeft Dear Ann Tom and Ann Tom, Tom says hi", 0), 0u) << drawn[0];

    // Only exact spellings with CaseMatters.
    memo->GetMailMergeItems()->Item(0)->SetCaseMatters(true);
    TVeroMailMergeList copy;
    copy.AddItem("NAME", "'Bea'", true);
    // Replaces the old items instead of adding to them: the count stays 1, and CHILD is left alone
    // in the second report.
    memo->SetMailMergeItems(&copy);
    ASSERT_EQ(memo->GetMailMergeItems()->GetCount(), 1);
    recorder.Stream.Clear();
    writer.Start();
    // The memo has already printed to its end, so it has to be set back to the start.
    memo->BeforeReport();
    memo->PrintAll(&writer);
    writer.Finish();
    EXPECT_EQ(Drawn()[0].rfind("PrintLeft Dear Bea and name, CHILD says hi", 0), 0u) << Drawn()[0];
}

TEST_F(TextControls, AMemoContinuesWhereItStoppedOrDropsTheRestWhenTruncated) {
    auto* memo = Add<TVeroMemo>("Memo1");
    memo->SetWidth(4);
    memo->SetMemoText("one\ntwo\nthree\nfour\nfive\n");
    writer.Start();
    // The line height is measured with the font in which the memo is expected to print, so that
    // the memo's height can be given in lines.
    writer.SetFont("Arial", 10);
    writer.ResetLineHeight();
    const double line = writer.GetLineHeight();
    // Two whole lines fit into 2.5, so five lines need three pages: two, two and one. The newline
    // at the end of the text does not make a sixth line.
    memo->SetHeight(line * 2.5);
    memo->BeforeReport();
    memo->PrintAll(&writer);
    EXPECT_FALSE(memo->IsFinished());
    // The rest of the text, with and without growing the parent.
    EXPECT_NEAR(memo->HeightNeeded(), 3 * line, 0.02);
    // Three lines are left at this point. A memo that may not grow its parent asks for its own
    // height of 2.5 lines instead.
    memo->SetExpandParent(false);
    memo->SaveAdjusted();
    EXPECT_DOUBLE_EQ(memo->HeightNeeded(), line * 2.5);
    memo->SetExpandParent(true);
    writer.NewPage();
    memo->PrintAll(&writer);
    EXPECT_FALSE(memo->IsFinished());
    writer.NewPage();
    memo->PrintAll(&writer);
    EXPECT_TRUE(memo->IsFinished());
    EXPECT_DOUBLE_EQ(memo->HeightNeeded(), 0.0);
    writer.Finish();
    std::string lines;
    // "PrintLeft " is ten characters long, so this takes the word between it and the next space.
    for (const std::string& d : Drawn()) lines += d.substr(10, d.find(' ', 10) - 10) + " ";
    EXPECT_EQ(lines, "one two three four five ");

    recorder.Stream.Clear();
    // With truncation the memo is finished after its first piece, and the three lines that do not
    // fit are dropped.
    memo->SetTruncate(true);
    memo->BeforeReport();
    writer.Start();
    memo->PrintAll(&writer);
    EXPECT_TRUE(memo->IsFinished());
    writer.Finish();
    EXPECT_EQ(Drawn().size(), 2u);

    // An empty text must also end up finished, or a report waiting for the memo would go on adding
    // pages.
    memo->SetMemoText("");
    memo->BeforeReport();
    writer.Start();
    memo->PrintAll(&writer);
    EXPECT_TRUE(memo->IsFinished());
    writer.Finish();
}
}  // namespace
