/*
 * Exercises the property stream from both ends: objects written by TWriter and read back by
 * TReader, and streams put together by hand. TCard declares a property of nearly every kind, with
 * a nested TFontInfo, a collection of TNote items and a string list, so one round trip passes
 * through them all. Declared properties come from DeclareProperties, while DefineProperties adds
 * entries with their own read and write code. Later tests check what is left out when values are
 * at their defaults, how old and unknown names are read, and that damaged input raises EReadError.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Collection.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// These are bit positions, not masks. Bold with underline is (1 << 0) | (1 << 2) = 5.
enum TStyleItem { fsBold, fsItalic, fsUnderline };

class TFontInfo : public TPersistent {
    KELBOR_CLASS(TFontInfo, TPersistent)
public:
    static void DeclareProperties(TPropTableBuilder& table) {
        TPropDeclarer<TFontInfo> d(table);
        // The default must equal the initial value of FSize. A size of 8 is not written, so a
        // reader gets it only because a new object already holds it.
        d.Integer("Size", &TFontInfo::GetSize, &TFontInfo::SetSize).Default(8);
        // The names are listed in the order of TStyleItem, because a name's place in the list
        // stands for its bit.
        d.Set("Style", &TFontInfo::GetStyle, &TFontInfo::SetStyle, {"fsBold", "fsItalic", "fsUnderline"}).Default(0);
    }
    int32_t GetSize() const { return FSize; }
    void SetSize(int32_t v) { FSize = v; }
    uint32_t GetStyle() const { return FStyle; }
    void SetStyle(uint32_t v) { FStyle = v; }
    // An older stored name still read: "Height" in points times ten.
    void DefineProperties(TFiler& filer) override {
        // Read-only entry: the writer is null and the last argument says there is nothing to
        // write, so new streams carry Size instead. The division is on integers, so 140 gives 14
        // and 145 would give 14 too.
        filer.DefineProperty(
            "Height", [this](TReader& r) { FSize = r.ReadInteger() / 10; }, nullptr, false);
    }

private:
    int32_t FSize = 8;
    uint32_t FStyle = 0;
};

class TNote : public TCollectionItem {
    KELBOR_CLASS(TNote, TCollectionItem)
public:
    explicit TNote(TCollection* c) : TCollectionItem(c) {}
    static void DeclareProperties(TPropTableBuilder& table) {
        TPropDeclarer<TNote> d(table);
        d.String("Text", &TNote::GetText, &TNote::SetText);
    }
    AnsiString GetText() const { return FText; }
    void SetText(const AnsiString& v) { FText = v; }

private:
    AnsiString FText;
};

class TCard : public TComponent {
    KELBOR_CLASS(TCard, TComponent)
public:
    enum TAlign { alNone, alTop, alClient };
    // The item class given to FNotes decides what Add creates, and the casts to TNote in the tests
    // depend on it.
    explicit TCard(TComponent* owner) : TComponent(owner), FNotes(TNote::StaticClass()) {}
    static void DeclareProperties(TPropTableBuilder& table) {
        TPropDeclarer<TCard> d(table);
        d.Int64("Big", &TCard::GetBig, &TCard::SetBig).Default(0);
        // The names must follow the order of TAlign, because the stream stores the name and
        // reading has to find the matching value.
        d.Enum("Align", &TCard::GetAlign, &TCard::SetAlign, {"alNone", "alTop", "alClient"}).Default(alNone);
        d.Bool("Visible", &TCard::GetVisible, &TCard::SetVisible).Default(true);
        // Has no Default, so it is written even when it is 0; the test of defaults relies on this.
        d.Float("Ratio", &TCard::GetRatio, &TCard::SetRatio);
        d.String("Caption", &TCard::GetCaption, &TCard::SetCaption);
        d.WString("Wide", &TCard::GetWide, &TCard::SetWide);
        d.Char("Mark", &TCard::GetMark, &TCard::SetMark).Default('-');
        // Font, Notes and Lines have no setters. The card owns these objects as members, and
        // reading fills them in place through the pointer the getter returns.
        d.Object("Font", &TCard::GetFont, nullptr);
        d.Object("Notes", &TCard::GetNotes, nullptr);
        d.Object("Lines", &TCard::GetLines, nullptr);
    }
    // The getter is const to suit the declaration, yet the reader must change the object, hence
    // the const_cast. GetFont and GetNotes do the same.
    TStrings* GetLines() const { return const_cast<TStringList*>(&FLines); }
    int64_t GetBig() const { return FBig; }
    void SetBig(int64_t v) { FBig = v; }
    TAlign GetAlign() const { return FAlign; }
    void SetAlign(TAlign v) { FAlign = v; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    double GetRatio() const { return FRatio; }
    void SetRatio(double v) { FRatio = v; }
    AnsiString GetCaption() const { return FCaption; }
    void SetCaption(const AnsiString& v) { FCaption = v; }
    WideString GetWide() const { return FWide; }
    void SetWide(const WideString& v) { FWide = v; }
    char GetMark() const { return FMark; }
    void SetMark(char v) { FMark = v; }
    TFontInfo* GetFont() const { return const_cast<TFontInfo*>(&FFont); }
    TCollection* GetNotes() const { return const_cast<TCollection*>(&FNotes); }
    void DefineProperties(TFiler& filer) override {
        // Calls the base first so that entries the base class defines are kept alongside Blob.
        TComponent::DefineProperties(filer);
        // The last argument tells the filer whether there is data, so an empty blob leaves no
        // entry in the stream.
        filer.DefineBinaryProperty(
            "Blob",
            [this](TStream& s) {
                // The size of the stream passed in is taken as the blob's length, and the string
                // must be grown to it before ReadBuffer copies into its memory.
                FBlob.assign(static_cast<size_t>(s.GetSize()), '\0');
                s.ReadBuffer(FBlob.data(), static_cast<int32_t>(FBlob.size()));
            },
            [this](TStream& s) { s.WriteBuffer(FBlob.data(), static_cast<int32_t>(FBlob.size())); }, !FBlob.empty());
    }
    AnsiString FBlob;

private:
    int64_t FBig = 0;
    TAlign FAlign = alNone;
    bool FVisible = true;
    double FRatio = 0;
    AnsiString FCaption;
    WideString FWide;
    char FMark = '-';
    TFontInfo FFont;
    TCollection FNotes;
    TStringList FLines;
};

TEST(Filer, PropertiesRoundTripThroughWriterAndReader) {
    TCard source(nullptr);
    source.SetName("Card1");
    source.SetBig(int64_t{1} << 40);
    source.SetAlign(TCard::alClient);
    source.SetVisible(false);
    source.SetRatio(2.5);
    // 300 characters do not fit a one-byte length, so this forces the longer form of a stored
    // string.
    source.SetCaption(AnsiString(300, 'x'));
    source.SetWide(u"\u00e9t\u00e9");
    source.SetMark('*');
    source.GetFont()->SetSize(12);
    source.GetFont()->SetStyle((1u << fsBold) | (1u << fsUnderline));
    static_cast<TNote*>(source.GetNotes()->Add())->SetText("first");
    static_cast<TNote*>(source.GetNotes()->Add())->SetText("second");
    // The length is given explicitly because the data begins with a zero byte, which would
    // otherwise end the literal at once.
    source.FBlob = AnsiString("\0\1\2", 3);
    // Holds three lines: "one", "two" and an empty one. GetText ends each with CR LF, so the
    // expected text differs from this input while the lines are the same.
    source.GetLines()->SetText("one\ntwo\n\n");

    TMemoryStream stream;
    TWriter writer(stream);
    source.WriteState(writer);

    TCard target(nullptr);
    stream.SetPosition(0);
    TReader reader(stream);
    target.ReadState(reader);
    // Nothing may remain after the list's terminator, which shows that each value was read at the
    // length it was written.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_EQ(target.GetName(), "");  // the name is not a property of the list
    EXPECT_EQ(target.GetBig(), int64_t{1} << 40);
    EXPECT_EQ(target.GetAlign(), TCard::alClient);
    EXPECT_FALSE(target.GetVisible());
    EXPECT_EQ(target.GetRatio(), 2.5);
    EXPECT_EQ(target.GetCaption(), AnsiString(300, 'x'));
    EXPECT_EQ(target.GetWide(), u"\u00e9t\u00e9");
    EXPECT_EQ(target.GetMark(), '*');
    EXPECT_EQ(target.GetFont()->GetSize(), 12);
    EXPECT_EQ(target.GetFont()->GetStyle(), (1u << fsBold) | (1u << fsUnderline));
    ASSERT_EQ(target.GetNotes()->GetCount(), 2);
    EXPECT_EQ(static_cast<TNote*>(target.GetNotes()->GetItem(1))->GetText(), "second");
    EXPECT_EQ(target.FBlob, AnsiString("\0\1\2", 3));
    EXPECT_EQ(target.GetLines()->GetText(), "one\r\ntwo\r\n\r\n");
}

TEST(Filer, DefaultsAreNotWrittenAndOldOrUnknownNamesAreRead) {
    TCard card(nullptr);
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteProperties(&card);
    // Only the float and the collection (both always written) and the terminator.
    TReader probe(stream);
    stream.SetPosition(0);
    EXPECT_EQ(probe.ReadStr(), "Ratio");
    // The value has to be stepped over before the next name can be read, as names and values
    // follow each other with no index.
    probe.SkipValue();
    EXPECT_EQ(probe.ReadStr(), "Notes");
    probe.SkipValue();
    EXPECT_TRUE(probe.EndOfList());

    TMemoryStream old;
    TWriter w(old);
    // The dotted name leads into the nested font, where the handler for "Height" turns 140 into a
    // size of 14.
    w.WritePropName("Font.Height");
    w.WriteInteger(140);
    // The card has no such property. Its value is a whole list, so the reader must skip the
    // string, the float and the list's own end marker as one value, or "Caption" after it would be
    // misread.
    w.WritePropName("Gone");
    w.WriteListBegin();
    w.WriteString("x");
    w.WriteFloat(1.5);
    w.WriteListEnd();
    w.WritePropName("Caption");
    w.WriteString("kept");
    // Closes the property list itself; the WriteListEnd further up closed only the value of
    // "Gone".
    w.WriteListEnd();
    old.SetPosition(0);
    TReader r(old);
    r.ReadProperties(&card);
    EXPECT_EQ(card.GetFont()->GetSize(), 14);
    EXPECT_EQ(card.GetCaption(), "kept");
}

TEST(Filer, CollectionAsADefinedProperty) {
    TCollection params(TNote::StaticClass());
    static_cast<TNote*>(params.Add())->SetText("a");
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteCollection(&params);
    stream.SetPosition(0);
    TCollection back(TNote::StaticClass());
    // Two items are put in beforehand to show that reading replaces the contents: one stored item
    // must leave a count of 1, not 3.
    back.Add();
    back.Add();
    TReader reader(stream);
    reader.ReadCollection(&back);
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(static_cast<TNote*>(back.GetItem(0))->GetText(), "a");
    EXPECT_EQ(writer.GetAncestor(), nullptr);
}

TEST(Filer, DamagedStreamsRaiseReadErrors) {
    TCard card(nullptr);
    card.SetCaption("some caption");
    TMemoryStream good;
    TWriter writer(good);
    writer.WriteProperties(&card);
    // Every truncation fails cleanly.
    for (int64_t cut = 0; cut < good.GetSize(); ++cut) {
        TMemoryStream part;
        part.WriteBuffer(good.GetMemory(), static_cast<int32_t>(cut));
        part.SetPosition(0);
        TReader reader(part);
        // A new card for each cut keeps values from a shorter read from carrying over into the
        // next.
        TCard target(nullptr);
        // The longest cut is one byte short of the full size, so even a stream that lacks only its
        // final terminator must raise.
        EXPECT_THROW(reader.ReadProperties(&target), EReadError) << cut;
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each entry is a length byte, the property name, a type tag and then the value, if there is
    // one. In "huge length" the four bytes after the tag, low byte first, claim 2147483647
    // characters with none following. The literals are split because a hex escape takes in every
    // hex digit after it: "\x07Caption" would absorb the C and the a.
    const Case cases[] = {
        {"huge length", std::string("\x07"
                                    "Caption"
                                    "\x0C\xFF\xFF\xFF\x7F",
                                    13)},
        {"wrong type", std::string("\x07"
                                   "Caption"
                                   "\x09",
                                   9)},
        {"unknown tag", std::string("\x04"
                                    "Gone"
                                    "\x63",
                                    6)},
        {"bad enum name", std::string("\x05"
                                      "Align"
                                      "\x07\x02zz\x00",
                                      10)},
        // Deep nesting is refused before it exhausts the stack.
        {"deep lists", std::string("\x04"
                                   "Gone",
                                   5) +
                           std::string(100000, '\x01')},
    };
    for (const Case& c : cases) {
        // The reader works straight on these bytes, so no writer has a chance to correct them
        // first.
        TStringStream stream(c.bytes);
        TReader reader(stream);
        TCard target(nullptr);
        EXPECT_THROW(reader.ReadProperties(&target), EReadError) << c.name;
    }
}

}  // namespace
