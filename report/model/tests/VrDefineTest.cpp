/*
 * Checks the model's small helpers without loading or saving a report: procedures and classes
 * registered by name, the listener list, the pointer stack, tolerant geometry and text functions.
 * The registration tests use process-wide state, while the others work on local objects. Count and
 * Other serve as listeners, and Count records the notified objects in the vector passed as its
 * argument.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/Object.h"
#include "report/model/VrClass.h"
#include "report/model/VrPage.h"
#include "report/model/VrDefine.h"
#include "report/model/VrUtils.h"

namespace {
TEST(VeroSupport, UnitProcsRunByKeyIgnoringCase) {
    // The procedures stay in the process-wide list: they must outlive the test.
    static std::vector<int> calls;
    calls.clear();
    // The ending "-test" keeps these keys apart from "vrcl", under which the model registers its
    // own classes.
    RegisterUnitProc("VRCL-test", [] { calls.push_back(1); });
    RegisterUnitProc("OTHER-test", [] { calls.push_back(2); });
    RegisterUnitProc("vrcl-TEST", [] { calls.push_back(3); });
    // Keys match whatever their case, so the first and third procedures run, in the order of
    // registration.
    RunUnitProcs("Vrcl-Test");
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST(VeroSupport, TheModelRegistersItsClassesUnderVrcl) {
    InitVeroModel();
    InitVeroModel();
    RunUnitProcs("vrcl");
    EXPECT_EQ(GetClass("TVeroPage"), TVeroPage::StaticClass());
    EXPECT_EQ(FindKnownClassName(TVeroPage::StaticClass()), "");  // no designer
}

void Count(TObject* self, TObject*, void* argument) { static_cast<std::vector<TObject*>*>(argument)->push_back(self); }
void Other(TObject*, TObject*, void*) {}

TEST(VeroSupport, MethodListRemovesTheLaterDuplicateAndByObject) {
    TObject a, b;
    TVeroMethodList list;
    list.Add({&Count, &a});
    list.Add({&Other, &a});
    list.Add({&Count, &a});
    list.Add({&Count, &b});
    list.Remove({&Count, &a});
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Get(1).Code, &Other);  // the first record stays, the later duplicate went
    std::vector<TObject*> seen;
    NotifyListeners(&list, nullptr, &seen);
    EXPECT_EQ(seen, (std::vector<TObject*>{&a, &b}));
    // All three remaining records now name a, so RemoveObject must take neighbouring matches too
    // and leave zero.
    list.ReplaceObject(&b, &a);
    list.RemoveObject(&a);
    EXPECT_EQ(list.GetCount(), 0);
    NotifyListeners(nullptr, nullptr, nullptr);
}

TEST(VeroSupport, StackPopsLastAndNullWhenEmpty) {
    TVeroStackList stack;
    int x = 1, y = 2;
    EXPECT_EQ(stack.Pop(), nullptr);
    stack.Push(&x);
    stack.Push(&y);
    EXPECT_EQ(stack.Peek(), &y);
    EXPECT_EQ(stack.Pop(), &y);
    EXPECT_EQ(stack.Pop(), &x);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(VeroUtils, TolerantComparisons) {
    // A gap of 0.0001 still counts as equal; one of 0.0002 does not.
    EXPECT_TRUE(FloatEqual(1.0, 1.0001));
    EXPECT_FALSE(FloatLess(1.0, 1.00009));
    EXPECT_TRUE(FloatLess(1.0, 1.0002));
    EXPECT_TRUE(FloatGreaterOrEqual(1.0, 1.00009));
    EXPECT_TRUE(PointInRect(MakePoint(1.0, 2.0), MakeRect(1.0, 0.0, 3.0, 2.0)));
    TVeroRect r;
    EXPECT_TRUE(IntersectRect(MakeRect(0, 0, 2, 2), MakeRect(1, 1, 3, 3), r));
    EXPECT_EQ(r.Left, 1.0);
    EXPECT_EQ(r.Bottom, 2.0);
    EXPECT_FALSE(IntersectRect(MakeRect(0, 0, 1, 1), MakeRect(2, 2, 3, 3), r));
}

TEST(VeroUtils, TextHelpers) {
    EXPECT_EQ(FloatToStrTrim(2.5, 4), "2.5");
    EXPECT_EQ(FloatToStrTrim(3.0, 2), "3");
    EXPECT_EQ(FloatToStrTrim(120.0, 0), "120");
    EXPECT_EQ(BracketIfNeeded("Customer Name"), "<Customer Name>");
    EXPECT_EQ(BracketIfNeeded("<x y>"), "<x y>");
    EXPECT_EQ(BracketIfNeeded("Plain_1"), "Plain_1");
    AnsiString text = "<a,b>,c", token;
    // The comma inside the brackets does not split. The call returns the delimiter it found and
    // leaves the rest in text; without a delimiter it returns zero and takes everything.
    EXPECT_EQ(SplitAtDelimiter(text, ",", token), ',');
    EXPECT_EQ(token, "<a,b>");
    EXPECT_EQ(text, "c");
    EXPECT_EQ(SplitAtDelimiter(text, ",", token), '\0');
    EXPECT_EQ(token, "c");
    EXPECT_EQ(text, "");
    text = "'it''s' x";
    ExtractQuoted(text, '\'', token);
    EXPECT_EQ(token, "it's");
    EXPECT_EQ(text, "x");
    EXPECT_EQ(StripBracketed("a<b>c<d"), "ac");
    EXPECT_EQ(NumericText("x-1a2.3.4-"), "-12.34");
    EXPECT_EQ(StrToFloatDef("2.25", 0.0), 2.25);
    EXPECT_EQ(StrToFloatDef("abc", 7.0), 7.0);
    EXPECT_TRUE(SameTextLocale("abc", "ABC"));
    EXPECT_FALSE(SameTextLocale("", "x"));
    // Even codes give n/2 and odd ones -(n+1)/2, so 3 becomes -2.
    const int32_t zig[] = {0, -1, 1, -2};
    for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(DecodeZigZag(n), zig[n]);
}
}  // namespace
