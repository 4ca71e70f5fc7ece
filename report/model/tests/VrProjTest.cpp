/*
 * Saves report projects to memory, loads them back and compares both the bytes and the objects,
 * then feeds the loader hand-built, shortened and damaged streams. Save and Load carry the bytes,
 * and the Stream fixture builds the sample project and collects the messages shown during a load.
 * TTestItem has to be registered before a load, because the stream names classes as text. The
 * Modules fixture adds a temporary module folder and script hooks that stand for the script
 * engine. Hooks and folder are process-wide, so teardown must put them back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/os/FileUtils.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "report/model/VrClass.h"
#include "report/model/VrFiler.h"
#include "report/model/VrFont.h"
#include "report/model/VrModules.h"
#include "report/model/VrOutputLink.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"
#include "report/model/VrScriptHooks.h"
#include "testing/TempFolder.h"

// A persistent list that frees its items.
class TOwningList : public TVeroPersistentList {
    KELBOR_CLASS(TOwningList, TVeroPersistentList)
public:
    // Frees the items here because a virtual call made from a base destructor would no longer
    // reach this class's ClearItems.
    ~TOwningList() override { FreeListObjects(*this); }
    void ClearItems() override { FreeListObjects(*this); }
};

// A control with one property of each stored kind.
class TTestItem : public TVeroControl {
    KELBOR_CLASS(TTestItem, TVeroControl)
public:
    using TVeroControl::TVeroControl;
    static void DeclareProperties(TPropTableBuilder& table);
    int32_t Count = 0;
    double Ratio = 0;
    AnsiString Caption;
    char Mark = 0;
    int32_t Style = 0;
    TVeroControl* Other = nullptr;
    TVeroComponentList Links;
    TOwningList Parts;
    int32_t GetCount() const { return Count; }
    void SetCount(int32_t v) { Count = v; }
    double GetRatio() const { return Ratio; }
    void SetRatio(double v) { Ratio = v; }
    AnsiString GetCaption() const { return Caption; }
    void SetCaption(const AnsiString& v) { Caption = v; }
    char GetMark() const { return Mark; }
    void SetMark(char v) { Mark = v; }
    TVeroControl* GetOther() const { return Other; }
    void SetOther(TVeroControl* v) { Other = v; }
    TVeroComponentList* GetLinks() const { return const_cast<TVeroComponentList*>(&Links); }
    // Copies the entries into the item's own list, so the list object that GetLinks hands out
    // stays the same. Null leaves it empty.
    void SetLinks(TVeroComponentList* v) {
        Links.Clear();
        for (int i = 0; v != nullptr && i < v->GetCount(); ++i) Links.Add(v->Get(i));
    }
};

// Gives the streaming code a name, getter and setter for each stored value. A property with a
// default is left out of the stream while it holds that value, as Count is at zero; Ratio declares
// none and is always written. Changing a name here changes the stored format and the byte patterns
// the tests search for.
void TTestItem::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TTestItem> d(table);
    d.String("Caption", &TTestItem::GetCaption, &TTestItem::SetCaption);
    d.Integer("Count", &TTestItem::GetCount, &TTestItem::SetCount).Default(0);
    d.Object("Links", &TTestItem::GetLinks, &TTestItem::SetLinks);
    d.Char("Mark", &TTestItem::GetMark, &TTestItem::SetMark).Default(0);
    // The setter does nothing, so loaded parts can arrive only through the list that the getter
    // returns. This keeps one owner for the items: the list inside the control.
    d.Object(
        "Parts", [](const TTestItem& t) { return const_cast<TOwningList*>(&t.Parts); },
        [](TTestItem&, TOwningList*) {});
    d.Object("Other", &TTestItem::GetOther, &TTestItem::SetOther);
    d.Float("Ratio", &TTestItem::GetRatio, &TTestItem::SetRatio);
    // The set travels as an integer mask; the sample project's value 5 has bits 0 and 2 set.
    d.Set(
         "Style", [](const TTestItem& t) { return t.Style; }, [](TTestItem& t, int32_t v) { t.Style = v; },
         {"stBold", "stWide", "stLast"})
        .Default(0);
}

namespace {
std::string Bytes(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

// The compression method must be set on the helper before the project writes its sections. The
// tests use 0 and 2, and 0 leaves names and values readable in the bytes.
std::string Save(TVeroProjectManager& project, uint8_t method = 0) {
    TMemoryStream m;
    TStreamHelper h(m);
    h.SetCompressionMethod(method);
    project.SaveToStream(h);
    return Bytes(m);
}

void Load(TVeroProjectManager& project, const std::string& bytes) {
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing left the position at the end, so the stream must be rewound or the loader would find
    // nothing to read.
    m.SetPosition(0);
    TStreamHelper h(m);
    project.LoadFromStream(h);
}

struct Stream : ::testing::Test {
    // Without this the reader would treat TTestItem as an unknown class and skip the controls.
    static void SetUpTestSuite() { RegisterClass<TTestItem>(); }
    std::vector<AnsiString> messages;
    void SetUp() override {
        SetVrShowMessageHook([this](const AnsiString& text) { messages.push_back(text); });
    }
    // The hook holds a pointer to this fixture, which is destroyed after the test, so it must not
    // stay installed.
    void TearDown() override { SetVrShowMessageHook(nullptr); }

    TVeroPage* AddPage(TVeroProjectManager& project, const char* name) {
        auto* page = new TVeroPage(&project);
        page->SetName(name);
        page->SetParent(&project);
        return page;
    }
    // Owner and parent are separate: the owner gives the qualified name, the parent the nesting.
    // Text2 sits inside Box1 but is owned by its page, so it is found as "Page2.Text2" and not
    // through the box.
    TTestItem* AddItem(TVeroComponent* parent, TComponent* owner, const char* name) {
        auto* item = new TTestItem(owner);
        item->SetName(name);
        item->SetParent(parent);
        return item;
    }

    // A project of two global pages, controls that refer across pages, a mirror, events and a
    // page chain, built through a save and load so that the pages are the project's own.
    std::string SampleProject(uint8_t method = 0) {
        TVeroProjectManager project(nullptr);
        project.SetUnits(unMM);
        project.GetCategories()->Add("Plans");
        TVeroPage* p1 = AddPage(project, "Page1");
        TVeroPage* p2 = AddPage(project, "Page2");
        // The first pass stores only the two empty pages. Loading them makes them the project's
        // own global pages, which a plain Save then includes. The pointers are fetched again
        // because the loaded pages are new objects.
        std::string base = SaveWithPages(project, {p1, p2});
        TVeroProjectManager built(nullptr);
        Load(built, base);
        p1 = static_cast<TVeroPage*>(built.FindVeroComponent("Page1"));
        p2 = static_cast<TVeroPage*>(built.FindVeroComponent("Page2"));
        p1->SetGotoPage(p2);
        p2->SetGotoPage(p1);
        p1->SetPaperSize(9);
        // The second argument is the one that comes back as the page width: the round trip expects
        // 4.0.
        p2->SetPageSize(5.0, 4.0);
        TTestItem* a = AddItem(p1, p1, "Text1");
        a->SetBoundsRect(MakeRect(1, 2, 3, 4));
        a->Caption = "hello";
        a->Count = -5;
        a->Mark = 'x';
        a->Style = 5;
        auto* part = new TVeroStringEvent();
        part->SetHeader("first part");
        // The list frees its items, so the part must come from new and must not be deleted
        // elsewhere.
        a->Parts.Add(part);
        auto* box = new TVeroContainerControl(p2);
        box->SetName("Box1");
        box->SetParent(p2);
        box->SetBoundsRect(MakeRect(0, 0, 4, 1));
        TTestItem* b = AddItem(box, p2, "Text2");
        // One more than the largest value of the compact integer form, so this forces the
        // four-byte form in the sample.
        b->Count = 0x10000000;
        b->Other = a;  // a reference to another page
        b->Links.Add(a);
        b->Links.Add(box);
        a->Other = b;  // a reference to a component read later
        auto* mirror = new TTestItem(p1);
        mirror->SetName("Mirror1");
        mirror->SetParent(p1);
        mirror->SetMirror(b);  // a mirror on another page, read later
        auto* ev = new TVeroSimpleEvent();
        // The event refers to both its page and the control that fires it, so loading has to
        // restore two links besides the position and name.
        ev->SetModuleOwner(p1);
        ev->SetSender(a);
        ev->SetPosition(42);
        ev->SetName("OnBeforePrint");
        a->SetOnBeforePrint(ev);
        return Save(built, method);
    }

    std::string SaveWithPages(TVeroProjectManager& project, const std::vector<TVeroPage*>& pages) {
        // The project lists only pages it loaded itself; write the pages as global page items.
        TMemoryStream m;
        TStreamHelper h(m);
        project.SaveToStream(h);
        for (TVeroPage* page : pages) {
            // A global page item is the tag 3, the page name and a section with the page's data.
            // The items follow the project's own block, so SaveToStream must have run first on the
            // same helper.
            h.WriteByte(3);
            h.WriteCompactString(page->GetName());
            h.BeginCompressedSection();
            page->SaveToStream(h);
            h.EndCompressedSection();
        }
        return Bytes(m);
    }
};

// A stored number that is infinite, no number or beyond a double is damage.
TEST_F(Stream, StoredNumbersOutsideADoubleAreRefused) {
    TVeroProjectManager project(nullptr);
    TVeroPage page(&project);
    page.SetName("Page1");
    TTestItem* item = AddItem(&page, &page, "Item");
    item->SetRatio(0.25);
    TMemoryStream m;
    {
        TStreamHelper h(m);
        TVeroWriter w(h);
        w.WriteProperties(item);
    }
    const std::string plain = Bytes(m);
    // The pattern is the length byte 5, the five letters and the tag 5 for a float, seven bytes in
    // all. The ten-byte value therefore begins at at + 7.
    const size_t at = plain.find(std::string("\x05Ratio\x05", 7));
    ASSERT_NE(at, std::string::npos);
    const auto read = [&](const std::string& bytes) {
        TMemoryStream in;
        in.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        in.SetPosition(0);
        TStreamHelper h(in);
        TVeroReader r(h);
        // A property block opens with the byte 8. ReadProperties expects it to be consumed
        // already, so the caller takes it first.
        EXPECT_EQ(h.ReadByte(), 8);
        TTestItem back(nullptr);
        r.ReadProperties(&back);
        return back.GetRatio();
    };
    EXPECT_EQ(read(plain), 0.25);
    // Extended values: mantissa (8 bytes), then sign and exponent (2 bytes).
    const std::string kInfinite("\0\0\0\0\0\0\0\x80\xFF\x7F", 10), kNoNumber("\0\0\0\0\0\0\0\xC0\xFF\x7F", 10),
        kHuge("\0\0\0\0\0\0\0\x80\xFE\x7F", 10);
    // The bytes are stored low byte first. Exponent 7FFF marks infinity or, with a further
    // mantissa bit set, no number. Exponent 7FFE is still finite in the extended format, near 2 to
    // the power 16383, but a double ends below 2 to the power 1024.
    for (const std::string& value : {kInfinite, kNoNumber, kHuge}) {
        std::string damaged = plain;
        // The replacement has the same ten bytes in length, so the rest of the stream stays valid
        // and only the value can cause the refusal.
        damaged.replace(at + 7, 10, value);
        EXPECT_THROW(read(damaged), EVeroException);
    }
}

TEST_F(Stream, WriterEncodesValuesByKindAndDefault) {
    TVeroProjectManager project(nullptr);
    TVeroPage page(&project);
    page.SetName("Page1");
    TTestItem* item = AddItem(&page, &page, "Item");
    TMemoryStream m;
    {
        TStreamHelper h(m);
        TVeroWriter w(h);
        w.WriteProperties(item);
    }
    const std::string plain = Bytes(m);
    EXPECT_EQ(plain.find("Count"), std::string::npos);                          // at its default
    EXPECT_NE(plain.find(std::string("\x05Ratio\x05", 7)), std::string::npos);  // floats always
    EXPECT_NE(plain.find(std::string("\x04Left\x05", 6)), std::string::npos);

    // Writes the item with the given count and returns the five bytes after the property name,
    // which are the type tag and up to four bytes of value. Zero must not be passed, since a count
    // at its default is not written.
    auto countBytes = [&](int32_t v) {
        item->Count = v;
        TMemoryStream s;
        TStreamHelper h(s);
        TVeroWriter w(h);
        w.WriteProperties(item);
        const std::string b = Bytes(s);
        // The literal is split because a hex escape takes all the hex digits that follow, and the
        // C of Count is one.
        const size_t at = b.find(
            "\x05"
            "Count");
        return b.substr(at + 6, 5);
    };
    // A small negative number is stored as tag 2 and its magnitude, here 5.
    EXPECT_EQ(countBytes(-5).substr(0, 2), std::string("\x02\x05", 2));
    // Tag 3 is followed by the plain 32-bit value, low byte first.
    EXPECT_EQ(countBytes(0x10000000), std::string("\x03\x00\x00\x00\x10", 5));
    // The largest value for tag 1: the top four bits hold the prefix E and the other 28 the
    // number, high byte first. 0x0FFFFFFF with 0xE0000000 gives EF FF FF FF.
    EXPECT_EQ(countBytes(0x0FFFFFFF).substr(0, 5), std::string("\x01\xEF\xFF\xFF\xFF", 5));
}

TEST_F(Stream, ReferencesAcrossPagesCarryThePageName) {
    TVeroProjectManager project(nullptr);
    TVeroPage* p1 = AddPage(project, "Page1");
    TVeroPage* p2 = AddPage(project, "Page2");
    TTestItem* a = AddItem(p1, p1, "Text1");
    TTestItem* b = AddItem(p2, p2, "Text2");
    b->Other = a;
    p2->SetGotoPage(p1);
    TMemoryStream m;
    TStreamHelper h(m);
    TVeroWriter w(h);
    // Passing true takes the page's children along, so Text2's reference is in the bytes too.
    w.WriteComponent(p2, true);
    const std::string bytes = Bytes(m);
    // A reference is stored as the tag 0 and a counted name. The explicit length 19 is needed
    // because the pattern contains a zero byte, at which a plain C string would end.
    EXPECT_NE(bytes.find(std::string("\x05Other\x00\x0BPage1.Text1", 19)), std::string::npos);
    // A reference to a page needs no prefix: its own name is enough.
    EXPECT_NE(bytes.find(std::string("\x08GotoPage\x00\x05Page1", 16)), std::string::npos);
}

TEST_F(Stream, ProjectRoundTripsByteForByteAndFindsItsComponents) {
    for (uint8_t method : {uint8_t(0), uint8_t(2)}) {
        const std::string first = SampleProject(method);
        TVeroProjectManager loaded(nullptr);
        Load(loaded, first);
        // Saving what was loaded must give identical bytes, which also catches values that are
        // lost or reordered without any field check below noticing.
        EXPECT_EQ(Save(loaded, method), first) << int(method);
        EXPECT_TRUE(messages.empty());

        ASSERT_EQ(loaded.GetGlobalPages().size(), 2u);
        auto* p1 = static_cast<TVeroPage*>(loaded.FindVeroComponent("Page1"));
        // Spelled in lower case on purpose: names are found whatever their case.
        auto* p2 = static_cast<TVeroPage*>(loaded.FindVeroComponent("page2"));
        ASSERT_NE(p1, nullptr);
        ASSERT_NE(p2, nullptr);
        EXPECT_EQ(p1->GetGotoPage(), p2);
        EXPECT_EQ(p2->GetGotoPage(), p1);
        EXPECT_DOUBLE_EQ(p1->GetPageWidth(), 8.26771653543307);  // from the paper table
        EXPECT_DOUBLE_EQ(p2->GetPageWidth(), 4.0);
        // The factor is millimetres per inch, while the page widths above stay in inches although
        // the project's unit is millimetres.
        EXPECT_DOUBLE_EQ(loaded.GetUnitsFactor(), 25.4);
        EXPECT_EQ(loaded.GetUnits(), unMM);
        EXPECT_EQ(loaded.GetCategories()->GetText(), "Plans\r\n");

        auto* a = dynamic_cast<TTestItem*>(loaded.FindVeroComponent("Page1.Text1"));
        auto* b = dynamic_cast<TTestItem*>(loaded.FindVeroComponent("Page2.Text2"));
        auto* box = loaded.FindVeroComponent("Page2.Box1");
        auto* mirror = dynamic_cast<TTestItem*>(loaded.FindVeroComponent("Page1.Mirror1"));
        ASSERT_TRUE(a && b && box && mirror);
        EXPECT_EQ(b->GetParent(), box);
        EXPECT_EQ(a->Caption, "hello");
        EXPECT_EQ(a->Count, -5);
        EXPECT_EQ(a->Mark, 'x');
        EXPECT_EQ(a->Style, 5);
        ASSERT_EQ(a->Parts.GetCount(), 1);
        ASSERT_TRUE(a->Parts.GetItem(0)->InheritsFrom(TVeroStringEvent::StaticClass()));
        EXPECT_EQ(static_cast<TVeroEvent*>(a->Parts.GetItem(0))->GetHeader(), "first part");
        EXPECT_EQ(b->Count, 0x10000000);
        EXPECT_EQ(a->GetBoundsRect().Right, 3);
        // Text2 lies on the second page and does not exist yet when Text1 is read. The link can be
        // set only once all pages are loaded, as with the mirror and the first page's GotoPage.
        EXPECT_EQ(a->Other, b);
        EXPECT_EQ(b->Other, a);
        ASSERT_EQ(b->Links.GetCount(), 2);
        EXPECT_EQ(b->Links.Get(0), a);
        EXPECT_EQ(b->Links.Get(1), box);
        EXPECT_EQ(mirror->GetMirror(), b);
        ASSERT_NE(a->GetOnBeforePrint(), nullptr);
        EXPECT_EQ(a->GetOnBeforePrint()->GetSender(), a);
        EXPECT_EQ(a->GetOnBeforePrint()->GetModuleOwner(), p1);
        EXPECT_EQ(a->GetOnBeforePrint()->GetPosition(), 42);
        EXPECT_EQ(loaded.FindVeroComponent("Page3.Text1"), nullptr);
        // A name without a page is searched in the page given as root; a name with an unknown page
        // gives null.
        EXPECT_EQ(loaded.FindVeroComponent("Text1", p1), a);
    }
}

TEST_F(Stream, PagesReloadWithTheirPaperAndSaveTheSameBytes) {
    TVeroProjectManager project(nullptr);
    const std::string base = SaveWithPages(project, {AddPage(project, "Page1"), AddPage(project, "Page2")});
    TVeroProjectManager built(nullptr);
    Load(built, base);
    auto* plain = static_cast<TVeroPage*>(built.FindVeroComponent("Page1"));
    auto* sized = static_cast<TVeroPage*>(built.FindVeroComponent("Page2"));
    ASSERT_TRUE(plain && sized);
    // Setting the width by hand turns the paper from the default to custom. The reload must keep
    // that choice as well as the width, and must not turn the untouched page into a custom one.
    sized->SetPageWidth(5.0);
    EXPECT_EQ(plain->GetPaperSize(), kPaperDefault);
    EXPECT_EQ(sized->GetPaperSize(), kPaperCustom);
    const std::string first = Save(built);
    TVeroProjectManager loaded(nullptr);
    Load(loaded, first);
    auto* plainBack = static_cast<TVeroPage*>(loaded.FindVeroComponent("Page1"));
    auto* sizedBack = static_cast<TVeroPage*>(loaded.FindVeroComponent("Page2"));
    ASSERT_TRUE(plainBack && sizedBack);
    EXPECT_EQ(plainBack->GetPaperSize(), kPaperDefault);
    EXPECT_EQ(sizedBack->GetPaperSize(), kPaperCustom);
    EXPECT_DOUBLE_EQ(sizedBack->GetPageWidth(), 5.0);
    EXPECT_EQ(Save(loaded), first);
}

TEST_F(Stream, UnknownClassesAndPropertiesAreSkipped) {
    // The default method 0 stores the sections uncompressed, so the names can be found and altered
    // in place.
    std::string bytes = SampleProject();
    // Rename the class of Box1 (with its child; a damaged byte in its name shows escaped) and one property,
    // keeping the lengths.
    const size_t box = bytes.find("TVeroContainerControl");
    ASSERT_NE(box, std::string::npos);
    bytes[box + 1] = 'X';
    bytes[box + 2] = '\x01';
    // The first match belongs to Text1, as its empty caption below confirms.
    const size_t caption = bytes.find("Caption");
    bytes[caption + 1] = 'X';
    TVeroProjectManager loaded(nullptr);
    Load(loaded, bytes);
    // One message only: Text2 goes with its unknown parent and causes none of its own.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Unknown class \"TX\\x01roContainerControl\" found.  You will need to include the unit containing this "
              "component to your uses clause.");
    EXPECT_EQ(loaded.FindVeroComponent("Page2.Box1"), nullptr);
    EXPECT_EQ(loaded.FindVeroComponent("Page2.Text2"), nullptr);
    auto* a = dynamic_cast<TTestItem*>(loaded.FindVeroComponent("Page1.Text1"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Caption, "");
    EXPECT_EQ(a->Count, -5);  // read after the unknown property
    // Text2 was skipped, so links to it must end as null and not as dangling pointers. The mirror
    // below follows the same rule.
    EXPECT_EQ(a->Other, nullptr);
    auto* mirror = dynamic_cast<TTestItem*>(loaded.FindVeroComponent("Page1.Mirror1"));
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->GetMirror(), nullptr);
}

TEST_F(Stream, MirrorCyclesInAStreamAreRejected) {
    TVeroProjectManager project(nullptr);
    TVeroPage* p1 = AddPage(project, "Page1");
    TTestItem* a = AddItem(p1, p1, "A");
    TTestItem* b = AddItem(p1, p1, "B");
    TTestItem* c = AddItem(p1, p1, "C");
    a->SetMirror(b);
    b->SetMirror(c);
    std::string bytes = SaveWithPages(project, {p1});
    // B's mirror becomes A: A -> B -> A.
    const size_t at = bytes.find("Page1.C");
    ASSERT_NE(at, std::string::npos);
    // Index 6 is the letter after "Page1.", so the name changes while its length stays correct.
    bytes[at + 6] = 'A';
    TVeroProjectManager loaded(nullptr);
    Load(loaded, bytes);
    auto* la = dynamic_cast<TTestItem*>(loaded.FindVeroComponent("Page1.A"));
    auto* lb = dynamic_cast<TTestItem*>(loaded.FindVeroComponent("Page1.B"));
    ASSERT_TRUE(la && lb);
    // A's link was made first; B's link back to A would close the cycle and is refused.
    EXPECT_EQ(la->GetMirror(), lb);
    EXPECT_EQ(lb->GetMirror(), nullptr);
    la->PrintAll(nullptr);  // no endless recursion
}

TEST_F(Stream, ImportedComponentsTakeFreeNamesAndKeepTheirReferences) {
    TVeroProjectManager project(nullptr);
    TVeroPage* source = AddPage(project, "Page1");
    TTestItem* a = AddItem(source, source, "Text1");
    TTestItem* b = AddItem(source, source, "Text2");
    b->Other = a;
    TMemoryStream m;
    {
        TStreamHelper h(m);
        TVeroWriter w(h);
        // Passing false writes the component alone as a record that ReadComponent can take; the
        // two records follow each other in one stream.
        w.WriteComponent(a, false);
        w.WriteComponent(b, false);
    }
    m.SetPosition(0);
    TStreamHelper h(m);
    TVeroReader reader(h);
    // The originals still sit on the page, so the copies cannot keep their names. Import gives new
    // ones made from the class name without its T and the next free number: TestItem1, TestItem2.
    reader.SetImport(true);
    reader.SetRootOwner(source);
    TVeroComponent* ca = reader.ReadComponent(source, source);
    TVeroComponent* cb = reader.ReadComponent(source, source);
    // Must come after both reads, since links are made here from stored names.
    project.ResolveForwardRefs();
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(ca->GetName(), "TestItem1");
    EXPECT_EQ(cb->GetName(), "TestItem2");
    // The stored name Text1 has to lead to the copy, although the original with that name is still
    // on the page.
    EXPECT_EQ(static_cast<TTestItem*>(cb)->Other, ca);
}

TEST_F(Stream, ProjectItemsReorderWithinTheirList) {
    TVeroProjectManager project(nullptr);
    Load(project, SampleProject());
    // This is a copy of the list, so pages[1] remains Page2 through all the moves.
    auto pages = project.GetGlobalPages();
    ASSERT_EQ(pages.size(), 2u);
    project.ReorderChild(pages[1], 1);
    EXPECT_EQ(project.GetGlobalPages()[0], pages[1]);
    project.ReorderChild(pages[1], 2);  // already first
    EXPECT_EQ(project.GetGlobalPages()[0], pages[1]);
    // With two pages, 1 brings Page2 to the front, 2 leaves it there and 9 puts it last again.
    project.ReorderChild(pages[1], 9);
    EXPECT_EQ(project.GetGlobalPages()[1], pages[1]);
}

TEST_F(Stream, FontsStoreTheirSizeInPoints) {
    TVeroFont font;
    font.SetSize(12);
    TMemoryStream m;
    {
        TStreamHelper h(m);
        TVeroWriter w(h);
        w.WriteProperties(&font);
    }
    const std::string bytes = Bytes(m);
    // The pattern is the counted name, the integer tag 1 and 0x0C, which is 12. Height stays out,
    // so the size in points alone has to restore the font.
    EXPECT_NE(bytes.find(std::string("\x04Size\x01\x0C", 7)), std::string::npos);
    EXPECT_EQ(bytes.find("Height"), std::string::npos);
    m.SetPosition(0);
    TStreamHelper h(m);
    TVeroReader r(h);
    ASSERT_EQ(h.ReadByte(), 8);
    TVeroFont back;
    r.ReadProperties(&back);
    EXPECT_EQ(back.GetSize(), 12);
}

TEST_F(Stream, HeaderErrorsAndOlderVersions) {
    TVeroProjectManager project(nullptr);
    // Loads into a new project and compares the message. Another kind of exception is not caught
    // here and fails the test.
    auto expectError = [&](const std::string& bytes, const char* message) {
        TVeroProjectManager p(nullptr);
        try {
            Load(p, bytes);
            FAIL() << message;
        } catch (const EVeroException& e) {
            EXPECT_STREQ(e.what(), message);
        }
    };
    expectError("VRO", "Invalid Project Format");
    // After the four-byte mark, 45 9C read low byte first is 0x9C45, or 40005. The first case ends
    // inside the mark, this one has a wrong letter, and the next differs only in its last byte.
    expectError(std::string("VRX\x1A\x45\x9C\x00\x00\x00", 9), "Invalid Project Format");
    expectError(std::string("VRO\x1A\x45\x9C\x00\x00\x01", 9), "Invalid Project Header Code");
    // Version 40004: no module list; the stream ends after the project's own block.
    const std::string older = std::string("VRO\x1A\x44\x9C\x00\x00\x00", 9) + std::string("\x00\x08\x00", 3);
    TVeroProjectManager p(nullptr);
    Load(p, older);
    EXPECT_EQ(p.GetFileVersion(), 40004);
    EXPECT_TRUE(p.GetReportList().empty());
    EXPECT_TRUE(p.GetSaved());
    // A report item whose section is empty cannot be read.
    TVeroProjectManager q(nullptr);
    EXPECT_THROW(Load(q, older + std::string("\x04\x07Report1\x00\x00\x00\x00\x00", 13)), EVeroException);
    // An item of an unknown class names it, damaged bytes escaped.
    expectError(older + std::string("\x06\x04"
                                    "Data\x05"
                                    "T\x01\xFF"
                                    "xy",
                                    12),
                "Class T\\x01\\xFFxy not found");
}

TEST_F(Stream, ParamsAreReadAndWrittenWhenAsked) {
    TVeroProjectManager project(nullptr);
    project.SetParam("Title", "Say \"hi\"");
    project.SetParam("Year", "2026");
    // Parameters are written only with this switch on. The quotes in the title show that the
    // stored text can hold its own delimiters.
    project.SetStoreParams(true);
    const std::string bytes = Save(project);
    TVeroProjectManager loaded(nullptr);
    Load(loaded, bytes);
    EXPECT_EQ(loaded.GetParam("Title"), "Say \"hi\"");
    EXPECT_EQ(loaded.GetParam("Year"), "2026");
    TVeroProjectManager quiet(nullptr);
    quiet.SetParam("Title", "x");
    TVeroProjectManager reloaded(nullptr);
    Load(reloaded, Save(quiet));
    // The switch was off, so the title was not stored, and an unknown parameter reads as empty
    // text.
    EXPECT_EQ(reloaded.GetParam("Title"), "");
}

TEST_F(Stream, EmptyOrMissingFileMakesANewProject) {
    char path[] = "/tmp/vroXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp has created an empty file. Only its name is needed, so the handle is closed before
    // the project opens it.
    close(fd);
    TVeroProjectManager project(nullptr);
    project.SetFileName(path);
    project.LoadFromFile();
    // An empty file is no error: the project starts afresh under its default name, drops the given
    // one and counts as unsaved.
    EXPECT_EQ(project.GetFileName(), "Project1.vro");
    EXPECT_FALSE(project.GetSaved());
    std::remove(path);

    // A file written by the project manager loads back.
    TVeroProjectManager source(nullptr);
    Load(source, SampleProject());
    source.SaveToFile(path);
    TVeroProjectManager fromFile(nullptr);
    fromFile.SetFileName(path);
    fromFile.LoadFromFile();
    EXPECT_NE(fromFile.FindVeroComponent("Page2.Text2"), nullptr);
    std::remove(path);
}

TEST_F(Stream, EveryCutOfAWrittenProjectIsRefused) {
    TVeroProjectManager reports(nullptr);
    // The third stream comes from a new project with an added report, so report items are cut as
    // well as global pages.
    reports.New();
    reports.NewReport();
    for (const std::string& whole : {SampleProject(0), SampleProject(2), Save(reports)}) {
        TVeroProjectManager loaded(nullptr);
        EXPECT_NO_THROW(Load(loaded, whole));
        // Runs from the empty stream to one byte short of the whole, including cuts that fall
        // exactly between two items.
        for (size_t n = 0; n < whole.size(); ++n) {
            // A new project for each cut keeps what a failed load left behind from affecting the
            // next one.
            TVeroProjectManager cut(nullptr);
            EXPECT_THROW(Load(cut, whole.substr(0, n)), EVeroException) << n << " of " << whole.size() << " bytes";
        }
    }
}

TEST_F(Stream, DamagedStreamsAreRefusedWithTheEnginesException) {
    for (uint8_t method : {uint8_t(0), uint8_t(2)}) {
        const std::string good = SampleProject(method);
        // Whether the bytes loaded; any failure must be the engine's own.
        auto loads = [&](const std::string& bytes) {
            TVeroProjectManager p(nullptr);
            try {
                Load(p, bytes);
                return true;
            } catch (const EVeroException&) {
                return false;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "foreign exception: " << e.what();
            } catch (...) {
                ADD_FAILURE() << "foreign exception";
            }
            return false;
        };
        EXPECT_TRUE(loads(good));
        // The seed is fixed and the generator is defined by the standard, so a failing round can
        // be repeated.
        std::mt19937 random(1234 + method);
        int refused = 0;
        for (int round = 0; round < 400; ++round) {
            std::string bytes = good;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < flips; ++k) {
                const size_t at = random() % bytes.size();
                // About a third of the hits write 0xFF, which makes lengths and counts large; the
                // others write a random byte. A byte may receive its old value or land in plain
                // text, so a round that loads is no failure.
                bytes[at] = static_cast<char>(random() % 3 == 0 ? 0xFF : random());
            }
            refused += loads(bytes) ? 0 : 1;
        }
        // Most damage lands in lengths, tags and names the reader checks.
        EXPECT_GT(refused, 100);
    }
}

TEST_F(Stream, DeepNestingIsRefused) {
    // A page record whose children nest far deeper than any report.
    std::string record;
    // Each record has 27 bytes: a zero, the counted class name (0x15 is 21 letters), an empty
    // name, the property block 08 00 without entries, and 01 for a child that follows. Since none
    // is closed, each lies inside the one before.
    for (int i = 0; i < 200; ++i) record += std::string("\x00\x15TVeroContainerControl\x00\x08\x00\x01", 27);
    std::string page = std::string("\x00\x09TVeroPage\x05Page1\x08\x00\x01", 20) + record;
    std::string section = std::string("\x00", 1);
    const uint32_t length = static_cast<uint32_t>(page.size());
    // The section starts with the method byte 0 and a four-byte length, copied here in the
    // machine's own byte order.
    section.append(reinterpret_cast<const char*>(&length), 4);
    const std::string bytes = std::string("VRO\x1A\x45\x9C\x00\x00\x00", 9) + std::string("\x00\x00\x08\x00", 4) +
                              std::string("\x03\x05Page1", 7) + section + page;
    TVeroProjectManager p(nullptr);
    EXPECT_THROW(Load(p, bytes), EVeroException);
}

// ---- modules ----

class TNamedModule : public TVeroModule {
public:
    explicit TNamedModule(AnsiString name, AnsiString body) : TVeroModule(std::move(name)), Body(std::move(body)) {}
    AnsiString Body;
    // Writes the form that the CreateModule hook takes apart. The hook splits at the first colon,
    // so a body may contain colons but a name may not.
    void SaveToStream(TStream& stream) override {
        const AnsiString text = GetName() + ":" + Body;
        stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    }
};

struct Modules : Stream {
    TTempFolder temp;
    // Must be declared after temp, because members are initialised in the order of declaration.
    std::string folder = temp.Path();
    std::vector<std::string> calls;
    void SetUp() override {
        Stream::SetUp();
        TVeroModuleManager::SetModuleFolder(folder);
        // Module data: "name:body".
        ScriptHooks().CreateModule = [](TStream& s, TObject*, int) -> TVeroModule* {
            // Takes all that is left in the stream as one module, so the stream passed in must end
            // where the module ends.
            std::string text(static_cast<size_t>(s.GetSize() - s.GetPosition()), '\0');
            s.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
            const size_t colon = text.find(':');
            return new TNamedModule(text.substr(0, colon), text.substr(colon + 1));
        };
        ScriptHooks().ModuleRegistered = [this](TVeroModule* m) { calls.push_back("registered " + m->GetName()); };
    }
    // The ModuleRegistered hook points to this fixture and the folder is about to go, so both are
    // reset before the next test.
    void TearDown() override {
        ScriptHooks() = TVeroScriptHooks();
        TVeroModuleManager::SetModuleFolder("");
        Stream::TearDown();
    }
};

TEST_F(Modules, StoredModulesLoadAndAFileBesideTheProgramWins) {
    TVeroProjectManager project(nullptr);
    project.GetModuleManager().AddModule(std::make_unique<TNamedModule>("SYSFUNC", "stored"));
    project.GetModuleManager().AddModule(std::make_unique<TNamedModule>("Other", "x"));
    const std::string bytes = Save(project);

    TVeroProjectManager fromStream(nullptr);
    Load(fromStream, bytes);
    ASSERT_EQ(fromStream.GetModuleManager().Count(), 2);
    EXPECT_EQ(static_cast<TNamedModule*>(fromStream.GetModuleManager().GetModule("sysfunc"))->Body, "stored");
    EXPECT_EQ(Save(fromStream), bytes);

    // The file is found by the module's name with the ending VRC in the module folder.
    FILE* f = std::fopen((folder + "/SYSFUNC.VRC").c_str(), "wb");
    std::fputs("SYSFUNC:file", f);
    std::fclose(f);
    // Drops the registrations from the earlier load, so the count below covers fromFile alone.
    calls.clear();
    TVeroProjectManager fromFile(nullptr);
    Load(fromFile, bytes);
    EXPECT_EQ(static_cast<TNamedModule*>(fromFile.GetModuleManager().GetModule("SYSFUNC"))->Body, "file");
    Load(fromFile, bytes);  // the file module is loaded once
    EXPECT_EQ(fromFile.GetModuleManager().Count(), 2);
    // Neither the stored copy nor the second load may register the module again.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "registered SYSFUNC"), 1);
    EXPECT_THROW(fromFile.GetModuleManager().GetModule("Missing"), Exception);
    // This path leads back to the SYSFUNC.VRC written above. The file exists, so the refusal has
    // to come from the path in the name and not from a missing file.
    EXPECT_THROW(fromFile.GetModuleManager().GetModule("../" + folder.substr(folder.rfind('/') + 1) + "/SYSFUNC"),
                 EVeroException);
}

TEST_F(Modules, TheSameModuleStoredTwiceReplacesTheFirst) {
    TVeroProjectManager a(nullptr), b(nullptr);
    a.GetModuleManager().AddModule(std::make_unique<TNamedModule>("M", "first"));
    b.GetModuleManager().AddModule(std::make_unique<TNamedModule>("M", "second"));
    TVeroProjectManager target(nullptr);
    Load(target, Save(a));
    // Modules survive a second load into the same project. A module with the same name takes the
    // place of the old one, so the count stays 1.
    Load(target, Save(b));
    ASSERT_EQ(target.GetModuleManager().Count(), 1);
    EXPECT_EQ(static_cast<TNamedModule*>(target.GetModuleManager().Get(0))->Body, "second");
}

TEST_F(Modules, CompilePassRunsItsStepsInOrderAndReportsFailures) {
    TVeroProjectManager project(nullptr);
    auto* page = new TVeroPage(&project);
    page->SetName("Page1");
    page->SetParent(&project);
    project.SetCompileNeeded(true);
    ScriptHooks().CompilePrepare = [this](TVeroProjectItem* i) { calls.push_back("prepare " + i->GetName()); };
    ScriptHooks().Compile = [this](TVeroProjectItem* i, bool flag) {
        calls.push_back(std::string(flag ? "compile+ " : "compile- ") + i->GetName());
    };
    ScriptHooks().CompileFinish = [this](TVeroProjectItem* i) { calls.push_back("finish " + i->GetName()); };
    calls.clear();
    TVeroCompileStatus status;
    EXPECT_TRUE(project.GetModuleManager().Compile(status));
    EXPECT_FALSE(status.Failed);
    EXPECT_FALSE(project.GetCompileNeeded());
    // Each step runs for the project, whose name is empty, and then for the page before the next
    // step starts. The compile step makes two full rounds, first with the flag true and then
    // false.
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare ", "prepare Page1", "compile+ ", "compile+ Page1", "compile- ",
                                               "compile- Page1", "finish ", "finish Page1"}));

    // Replaces the hook with one that always fails, to show that the exception is turned into a
    // status and does not leave Compile.
    ScriptHooks().Compile = [](TVeroProjectItem*, bool) { throw EVeroCompileError("Unknown identifier", 17); };
    project.SetCompileNeeded(true);
    EXPECT_FALSE(project.GetModuleManager().Compile(status));
    EXPECT_TRUE(status.Failed);
    EXPECT_EQ(status.Position, 17);
    EXPECT_EQ(status.Message, "Unknown identifier");
    // The flag is cleared only by a pass that succeeds, so a failed project will be compiled
    // again.
    EXPECT_TRUE(project.GetCompileNeeded());
}

TEST_F(Modules, ItemModulesTravelAsADefinedProperty) {
    TVeroProjectManager project(nullptr);
    TVeroPage* page = AddPage(project, "Page1");
    page->SetModule(std::make_unique<TNamedModule>("Page1", "code"));
    // A page without a module must come back without one, and its record must not upset the page
    // before it.
    TVeroPage* bare = AddPage(project, "Page2");
    const std::string bytes = SaveWithPages(project, {page, bare});
    TVeroProjectManager loaded(nullptr);
    Load(loaded, bytes);
    auto* p1 = static_cast<TVeroPage*>(loaded.FindVeroComponent("Page1"));
    auto* p2 = static_cast<TVeroPage*>(loaded.FindVeroComponent("Page2"));
    ASSERT_NE(p1->GetModule(), nullptr);
    EXPECT_EQ(static_cast<TNamedModule*>(p1->GetModule())->Body, "code");
    EXPECT_EQ(p2->GetModule(), nullptr);
}
}  // namespace
