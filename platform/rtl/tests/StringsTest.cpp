/*
 * Checks the string list and the pointer and object lists: ordering, duplicates, delimited text,
 * name=value lookups, change events and ownership. Most string list tests load a list through one
 * route, such as Add, SetText or SetCommaText, and compare the whole contents through a helper
 * that copies them to a vector. Many steps build on the list left by the step before, so inserting
 * or reordering calls shifts the indexes expected later.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "testing/TempFolder.h"

namespace {

std::vector<std::string> Items(const TStrings& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.Get(i));
    return out;
}

TEST(StringList, SortedListKeepsOrderAndHandlesDuplicates) {
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"pear", "Apple", "banana", "apple"}) list.Add(s);
    // Case is ignored by default, so "apple" is a duplicate of "Apple" and is dropped.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Apple", "banana", "pear"}));
    // Adding an ignored duplicate returns the index of the item already there, here pear at 2.
    EXPECT_EQ(list.Add("PEAR"), 2);
    int index = -1;
    EXPECT_TRUE(list.Find("BANANA", index));
    EXPECT_EQ(index, 1);
    // A failed Find still sets index, to the place where the string would be inserted: cherry
    // belongs between banana at 1 and pear at 2.
    EXPECT_FALSE(list.Find("cherry", index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.IndexOf("cherry"), -1);

    list.SetDuplicates(dupError);
    try {
        list.Add("apple");
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "String list does not allow duplicates");
    }
    list.SetDuplicates(dupAccept);
    list.Add("APPLE");
    EXPECT_EQ(list.GetCount(), 4);
    // With Apple and APPLE both stored, the search must land on the first of the equal items.
    EXPECT_EQ(list.IndexOf("apple"), 0);
    // A sorted list refuses writes at a chosen index, because they could break the order that Find
    // relies on.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.Put(0, "x"), EStringListError);

    // Case-sensitive: lower case sorts before upper case of the same letter.
    TStringList cs;
    cs.SetCaseSensitive(true);
    cs.SetSorted(true);
    for (const char* s : {"b", "B", "a", "A"}) cs.Add(s);
    EXPECT_EQ(Items(cs), (std::vector<std::string>{"a", "A", "b", "B"}));
    EXPECT_EQ(cs.IndexOf("B"), 3);
}

TEST(StringList, BadIndexesRaiseListErrors) {
    TStringList list;
    list.Add("a");
    try {
        // With one item the valid index is 0, so the count itself is already out of bounds for
        // Get.
        list.Get(1);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
    EXPECT_THROW(list.Delete(-1), EStringListError);
    EXPECT_THROW(list.Insert(2, "x"), EStringListError);
    TList plain;
    try {
        plain.Get(0);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
}

TEST(StringList, CommaAndDelimitedText) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
        const char* written;  // CommaText of the items
    };
    // Each text is parsed and then written back in normal form. An empty text gives no items, so a
    // list holding one empty string has to be written as a pair of quotes to stay distinct from
    // it.
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}, "a,b,c"},
        {"\"a b\",\"say \"\"hi\"\"\",c", {"a b", "say \"hi\"", "c"}, "\"a b\",\"say \"\"hi\"\"\",c"},
        {"a b", {"a", "b"}, "a,b"},  // a space outside quotes separates too
        {"a,,b", {"a", "", "b"}, "a,,b"},
        {"a,", {"a", ""}, "a,"},
        {"\"\"", {""}, "\"\""},
        {"  x ,  y  ", {"x", "y"}, "x,y"},
        {"\"unterminated", {"unterminated"}, "unterminated"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        list.SetCommaText(c.text);
        EXPECT_EQ(Items(list), c.items);
        EXPECT_EQ(list.GetCommaText(), c.written);
    }
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    list.SetDelimitedText("a;'b;c';d");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b;c", "d"}));
    EXPECT_EQ(list.GetDelimitedText(), "a;'b;c';d");
    // CommaText keeps its own comma and double quote whatever the custom delimiter is, so b;c
    // needs no quoting here.
    EXPECT_EQ(list.GetCommaText(), "a,b;c,d");
}

TEST(StringList, NamesAndValues) {
    TStringList list;
    // Three line endings are mixed on purpose: CR LF, a lone LF and a lone CR each end a line,
    // giving four items.
    list.SetText("Width=10\r\nCaption=a=b\nFlag\rcolor=red");
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetName(1), "Caption");
    EXPECT_EQ(list.GetValue("caption"), "a=b");  // the first separator splits
    // A line without a separator has no name, so the result is empty and not the whole line.
    EXPECT_EQ(list.GetName(2), "");
    EXPECT_EQ(list.GetValue("Flag"), "");
    list.SetValue("Width", "20");
    list.SetValue("Height", "5");
    // Setting an empty value deletes the entry. The name matches color=red without regard to case,
    // and Height moves up from index 4 to 3.
    list.SetValue("Color", "");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Width=20", "Caption=a=b", "Flag", "Height=5"}));
    EXPECT_EQ(list.GetValueFromIndex(3), "5");
    EXPECT_EQ(list.IndexOfName("HEIGHT"), 3);
    EXPECT_EQ(list.GetText(), "Width=20\r\nCaption=a=b\r\nFlag\r\nHeight=5\r\n");
}

TEST(StringList, ChangeEventsFireOncePerUpdate) {
    TStringList list;
    int changing = 0, changed = 0;
    list.SetOnChanging([&](TObject*) { ++changing; });
    list.SetOnChange([&](TObject* sender) {
        EXPECT_EQ(sender, &list);
        ++changed;
    });
    list.Add("a");
    EXPECT_EQ(changed, 1);
    // Updates nest: the changing event fires at the outermost BeginUpdate and the change event at
    // the matching last EndUpdate, so the two edits between them count as one.
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("b");
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(changed, 1);
    list.EndUpdate();
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(changing, 2);
    list.SetCommaText("x,y,z");  // one update for the whole text
    EXPECT_EQ(changed, 3);
}

TEST(StringList, ObjectsFollowTheirStringsAndFilesRoundTrip) {
    TObject one, two;
    TStringList list;
    list.AddObject("b", &one);
    list.AddObject("a", &two);
    // Sorting after the adds has to move each object along with its string.
    list.SetSorted(true);
    EXPECT_EQ(list.GetObject(0), &two);
    EXPECT_EQ(list.IndexOfObject(&one), 1);

    TStringList copy;
    copy.Assign(&list);
    EXPECT_TRUE(copy.Equals(list));
    EXPECT_EQ(copy.GetObject(1), &one);
    // Adding a list to itself must stop after the two original items. The result is unsorted and
    // keeps duplicates, so Assign did not carry over the sorted state.
    copy.AddStrings(copy);
    EXPECT_EQ(copy.GetCommaText(), "a,b,a,b");

    TTempFolder dir;
    TStringList text;
    // The non-ASCII byte and the empty third line must both survive the trip through the file.
    text.SetText("line one\nline \xE9two\n\nlast");
    text.SaveToFile(dir.File("t.txt"));
    TStringList back;
    back.LoadFromFile(dir.File("t.txt"));
    EXPECT_EQ(Items(back), Items(text));
    EXPECT_EQ(back.GetCount(), 4);
}

TEST(List, ReorderingAndCounting) {
    int v[5] = {0, 1, 2, 3, 4};
    TList list;
    for (int& x : v) list.Add(&x);
    list.Move(0, 4);      // 1 2 3 4 0
    list.Exchange(0, 1);  // 2 1 3 4 0
    // An index equal to the count is allowed for Insert and appends.
    list.Insert(5, nullptr);
    list.Put(2, nullptr);  // 2 1 - 4 0 -
    EXPECT_EQ(list.IndexOf(&v[4]), 3);
    // Packing removes the null slots and keeps the order of the rest: 2 1 4 0.
    list.Pack();
    ASSERT_EQ(list.GetCount(), 4);
    list.Sort([](void* a, void* b) { return *static_cast<int*>(a) - *static_cast<int*>(b); });
    std::vector<int> sorted;
    for (void* p : list.List()) sorted.push_back(*static_cast<int*>(p));
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(list.Extract(&v[1]), &v[1]);
    // The pointer to 3 was overwritten by the null put at index 2, so there is nothing to remove.
    EXPECT_EQ(list.Remove(&v[3]), -1);
    // Three items are left after the Extract, so growing to 5 adds two null slots at the end.
    list.SetCount(5);
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_THROW(list.Move(0, 5), EListError);
    EXPECT_THROW(list.SetCount(-1), EListError);
    EXPECT_THROW(list.Insert(7, nullptr), EListError);
}

TEST(ObjectList, OwnsObjectsOptionally) {
    // Counts live instances, so the test can tell when a list deletes an object.
    struct TCounted : TObject {
        explicit TCounted(int* alive) : FAlive(alive) { ++*FAlive; }
        ~TCounted() override { --*FAlive; }
        int* FAlive;
    };
    int alive = 0;
    {
        TObjectList owning;
        owning.Add(new TCounted(&alive));
        owning.Add(new TCounted(&alive));
        // Extract hands the object back without deleting it. The second object then moves to index
        // 0, and Delete(0) frees that one.
        TObject* kept = owning.Extract(owning[0]);
        owning.Delete(0);
        EXPECT_EQ(alive, 1);
        owning.Add(new TCounted(&alive));
        delete kept;
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
    TCounted outside(&alive);
    {
        // The list must not own this object, which lives on the stack and would otherwise be
        // destroyed twice.
        TObjectList borrowing(false);
        borrowing.Add(&outside);
    }
    EXPECT_EQ(alive, 1);
}

}  // namespace
