/*
 * Tests component ownership, free notifications, naming, property tables, the class registry and
 * persistent assignment. TWatcher writes what it is told into a log that outlives it, so the
 * ownership tests can compare the exact order of destruction and notification. TShape and its
 * descendants declare properties that are then read and written by name, and the registry test
 * creates one of them from its class name. TColour and TPen show the two routes by which Assign
 * can succeed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"

namespace {

// Records every notification it receives, as "op:name".
class TWatcher : public TComponent {
    KELBOR_CLASS(TWatcher, TComponent)
public:
    explicit TWatcher(TComponent* owner, std::vector<std::string>* log = nullptr) : TComponent(owner), FLog(log) {}
    ~TWatcher() override {
        // Runs before the base destructor, so "free:X" comes ahead of any notification the base
        // destructor sends, and the name can still be read.
        if (FLog) FLog->push_back("free:" + GetName());
    }
    void Notification(TComponent* component, TOperation operation) override {
        // The base call comes first, so whatever it passes on to owned components is logged before
        // this component's own entry. That is why "A-B" stands before "Owner-B" when B is deleted.
        TComponent::Notification(component, operation);
        // An entry reads receiver, sign, subject: "A-B" means A was told that B is going.
        if (FLog) FLog->push_back(GetName() + (operation == opInsert ? "+" : "-") + component->GetName());
        // Drops the pointer while the peer is being removed, so FPeer is not left pointing at a
        // freed component.
        if (operation == opRemove && component == FPeer) FPeer = nullptr;
    }
    void Loaded() override {
        TComponent::Loaded();
        if (FLog) FLog->push_back("loaded:" + GetName());
    }
    // Not owned. It is cleared only if this component is told of the peer's removal, either
    // through a shared owner or through FreeNotification.
    TComponent* FPeer = nullptr;

private:
    std::vector<std::string>* FLog;
};

TEST(Component, OwnedComponentsFreedInReverseOrderEachNotifying) {
    std::vector<std::string> log;
    {
        TWatcher owner(nullptr, &log);
        owner.SetName("Owner");
        for (const char* name : {"A", "B", "C"}) {
            auto* c = new TWatcher(&owner, &log);
            c->SetName(name);
        }
        EXPECT_EQ(owner.GetComponentCount(), 3);
        EXPECT_EQ(owner.GetComponent(1)->GetName(), "B");
        // The lookup ignores case: "c" finds "C", the third component, at index 2.
        EXPECT_EQ(owner.FindComponent("c")->GetComponentIndex(), 2);
        log.clear();
    }
    // The owner's own Notification override is gone by the time the base destructor frees the
    // children, but each one that goes is told, and so is every remaining sibling.
    std::vector<std::string> expected = {"free:Owner", "C-C", "B-C",    "A-C", "free:C",
                                         "B-B",        "A-B", "free:B", "A-A", "free:A"};
    // A child is told of its own removal while it is still whole, so C-C precedes free:C. C is
    // gone before B's turn, which is why B's round has no C entry.
    EXPECT_EQ(log, expected);
}

TEST(Component, FreeingOwnedComponentRemovesItFromOwnerAndTellsSiblings) {
    std::vector<std::string> log;
    TWatcher owner(nullptr, &log);
    owner.SetName("Owner");
    auto* a = new TWatcher(&owner, &log);
    a->SetName("A");
    auto* b = new TWatcher(&owner, &log);
    b->SetName("B");
    // No FreeNotification is needed here: a and b share an owner, and that is how a hears of the
    // removal.
    a->FPeer = b;
    log.clear();
    delete b;
    EXPECT_EQ(owner.GetComponentCount(), 1);
    EXPECT_EQ(a->FPeer, nullptr);
    // There is no "B-B": once the TWatcher destructor has run, a virtual call on b can no longer
    // reach the override that logs.
    std::vector<std::string> expected = {"free:B", "A-B", "Owner-B"};
    EXPECT_EQ(log, expected);
}

TEST(Component, FreeNotificationAcrossOwnersIsMutualAndRemovable) {
    std::vector<std::string> log;
    auto* x = new TWatcher(nullptr, &log);
    x->SetName("X");
    TWatcher y(nullptr, &log);
    y.SetName("Y");
    TWatcher z(nullptr, &log);
    z.SetName("Z");
    y.FPeer = x;
    // x and y have no common owner, so setting FPeer alone would not bring y any news of x. This
    // registration does.
    x->FreeNotification(&y);
    x->FreeNotification(&z);
    EXPECT_TRUE(x->GetComponentState().Contains(csFreeNotification));
    // Takes back z's registration only; y stays registered. The log must therefore show "Y-X" and
    // no "Z-X".
    x->RemoveFreeNotification(&z);
    log.clear();
    delete x;
    EXPECT_EQ(y.FPeer, nullptr);
    std::vector<std::string> expected = {"free:X", "Y-X"};
    EXPECT_EQ(log, expected);
    // The link is gone on both sides, so freeing y later touches nothing freed.
    EXPECT_FALSE(y.GetComponentState().Contains(csFreeNotification));
}

TEST(Component, NamesAreValidatedAndUniqueAmongOwnersComponents) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("Text1");
    auto* b = new TComponent(&owner);
    // One name for each reason to refuse: a leading digit, a space, a hyphen and bytes outside
    // ASCII.
    for (const char* bad : {"1abc", "a b", "a-b", "\xE9t\xE9"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(b->SetName(bad), EComponentError);
    }
    try {
        b->SetName("a\x01\xE9");
        FAIL();
    } catch (const EComponentError& e) {
        // Unprintable bytes appear in the message as a backslash, x and two upper-case hex digits,
        // so the text stays plain ASCII.
        EXPECT_STREQ(e.what(), "'a\\x01\\xE9' is not a valid component name");
    }
    try {
        b->SetName("TEXT1");
        FAIL();
    } catch (const EComponentError& e) {
        // Names are compared without regard to case, so TEXT1 clashes with Text1; the message
        // quotes the name that was asked for.
        EXPECT_STREQ(e.what(), "A component named TEXT1 already exists");
    }
    a->SetName("text1");  // renaming itself in another case is allowed
    b->SetName("_x9");
    // An empty name is accepted and gives up the old one, so "_x9" is no longer found.
    b->SetName("");
    EXPECT_EQ(owner.FindComponent("_x9"), nullptr);
    // Inserting a component whose name is taken fails and leaves it where it was.
    TComponent other(nullptr);
    auto* c = new TComponent(&other);
    c->SetName("Text1");
    // a is now called "text1", so "Text1" clashes. The check has to come before c leaves its old
    // owner, or the failed call would leave c with no owner.
    EXPECT_THROW(owner.InsertComponent(c), EComponentError);
    EXPECT_EQ(c->GetOwner(), &other);
    // A component cannot own itself, nor its own owner as the next line tries, since either would
    // make ownership circular.
    EXPECT_THROW(c->InsertComponent(c), EComponentError);
    EXPECT_THROW(c->InsertComponent(&other), EComponentError);
    EXPECT_THROW(owner.GetComponent(5), EListError);
}

TEST(Component, StateFlagsAndLoaded) {
    std::vector<std::string> log;
    TWatcher owner(nullptr, &log);
    owner.SetDesigning(true);
    auto* child = new TWatcher(&owner, &log);
    EXPECT_TRUE(child->IsDesigning());  // inherits designing on insertion
    child->SetLoading(true);
    EXPECT_TRUE(child->IsLoading());
    child->Loaded();
    EXPECT_FALSE(child->IsLoading());
    // Marks the owner and what it owns without freeing anything; the child can still be queried
    // afterwards.
    owner.Destroying();
    EXPECT_TRUE(child->IsDestroying());
}

class TShape : public TComponent {
    KELBOR_CLASS(TShape, TComponent)
public:
    enum TKind { skRect, skCircle, skLine };
    explicit TShape(TComponent* owner) : TComponent(owner) {}
    // Binds property names to getters and setters. The declared defaults equal the field
    // initialisers, so a fresh TShape counts as having default values. Ratio gets no default, and
    // Hidden is read-only because its setter is null.
    static void DeclareProperties(TPropTableBuilder& table) {
        TPropDeclarer<TShape> d(table);
        d.Integer("Width", &TShape::GetWidth, &TShape::SetWidth).Default(10);
        // The names must be in the order of TKind, because the position is the ordinal: "skLine"
        // stands for 2.
        d.Enum("Kind", &TShape::GetKind, &TShape::SetKind, {"skRect", "skCircle", "skLine"}).Default(skRect);
        d.Float("Ratio", &TShape::GetRatio, &TShape::SetRatio);
        d.Bool("Hidden", &TShape::GetHidden, nullptr).Stored(false);
    }
    int32_t GetWidth() const { return FWidth; }
    void SetWidth(int32_t v) { FWidth = v; }
    TKind GetKind() const { return FKind; }
    void SetKind(TKind v) { FKind = v; }
    double GetRatio() const { return FRatio; }
    void SetRatio(double v) { FRatio = v; }
    bool GetHidden() const { return false; }

private:
    int32_t FWidth = 10;
    TKind FKind = skRect;
    double FRatio = 1.5;
};

class TLabelShape : public TShape {
    KELBOR_CLASS(TLabelShape, TShape)
public:
    explicit TLabelShape(TComponent* owner) : TShape(owner) {}
    static void DeclareProperties(TPropTableBuilder& table) {
        TPropDeclarer<TLabelShape> d(table);
        d.String("Caption", &TLabelShape::GetCaption, &TLabelShape::SetCaption);
        // Redeclares the inherited Width through the same accessors just to change the default
        // from 10 to 64.
        d.Integer("Width", &TLabelShape::GetWidth, &TLabelShape::SetWidth).Default(64);
        d.Object("Buddy", &TLabelShape::GetBuddy, &TLabelShape::SetBuddy);
    }
    AnsiString GetCaption() const { return FCaption; }
    void SetCaption(const AnsiString& v) { FCaption = v; }
    TShape* GetBuddy() const { return FBuddy; }
    void SetBuddy(TShape* v) { FBuddy = v; }

private:
    AnsiString FCaption;
    TShape* FBuddy = nullptr;
};

// Adds no properties, so its list must consist of the inherited ones, each appearing once. It is
// also left unregistered, which the registry test relies on.
class TPlainShape : public TLabelShape {
    KELBOR_CLASS(TPlainShape, TLabelShape)
public:
    using TLabelShape::TLabelShape;
};

TEST(PropInfo, TableWalksHierarchyInDeclarationOrderWithDefaultsAndStored) {
    std::vector<std::string> names;
    for (const TPropInfo* p : GetPropList(TPlainShape::StaticClass())) names.push_back(p->GetName());
    // The redeclared Width keeps its inherited place with the new default.
    std::vector<std::string> expected = {"Name", "Tag", "Width", "Kind", "Ratio", "Hidden", "Caption", "Buddy"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(GetPropInfo(TShape::StaticClass(), "width")->GetDefault(), 10);
    // The same property has a default for each class: 10 when looked up on TShape, 64 from
    // TLabelShape downwards.
    EXPECT_EQ(GetPropInfo(TPlainShape::StaticClass(), "WIDTH")->GetDefault(), 64);
    EXPECT_EQ(GetPropInfo(TShape::StaticClass(), "Caption"), nullptr);

    TPlainShape shape(nullptr);
    const TPropInfo* kind = GetPropInfo(&shape, "Kind");
    EXPECT_EQ(kind->GetKind(), tkEnumeration);
    EXPECT_TRUE(kind->IsDefaultValue(&shape));
    // The name is matched without regard to case and gives 2; the reverse lookup below returns the
    // spelling used in the declaration.
    SetOrdProp(&shape, "Kind", GetEnumValue(*kind, "SKLINE"));
    EXPECT_EQ(shape.GetKind(), TShape::skLine);
    EXPECT_EQ(GetEnumName(*kind, GetOrdProp(&shape, "Kind")), "skLine");
    EXPECT_FALSE(kind->IsDefaultValue(&shape));

    const TPropInfo* hidden = GetPropInfo(&shape, "Hidden");
    EXPECT_TRUE(hidden->IsBoolean());
    EXPECT_FALSE(hidden->IsStored(&shape));
    EXPECT_FALSE(hidden->IsWritable());
    EXPECT_THROW(hidden->SetOrd(&shape, 1), EPropertyError);
    EXPECT_FALSE(GetPropInfo(&shape, "Ratio")->HasDefault());

    SetStrProp(&shape, "Name", "Shape1");
    SetFloatProp(&shape, "Ratio", 0.25);
    EXPECT_EQ(shape.GetName(), "Shape1");
    EXPECT_DOUBLE_EQ(shape.GetRatio(), 0.25);
    // The typed accessors check the kind of property: Width is an integer, so reading it as a
    // string raises an error instead of converting.
    EXPECT_THROW(GetStrProp(&shape, "Width"), EPropertyError);
    EXPECT_THROW(GetOrdProp(&shape, "Nope"), EPropertyError);
    try {
        GetOrdProp(&shape, "No\x01pe");
        FAIL() << "read";
    } catch (const EPropertyError& e) {
        EXPECT_STREQ(e.what(), "Property No\\x01pe does not exist");
    }

    const TPropInfo* buddy = GetPropInfo(&shape, "Buddy");
    EXPECT_EQ(buddy->GetPropClass(), TShape::StaticClass());
    TShape other(nullptr);
    SetObjectProp(&shape, "Buddy", &other);
    EXPECT_EQ(GetObjectProp(&shape, "Buddy"), &other);
    TComponent notAShape(nullptr);
    // The property's class is TShape, taken from its declaration, so a plain TComponent is refused
    // before it can reach the setter as the wrong type.
    EXPECT_THROW(SetObjectProp(&shape, "Buddy", &notAShape), EPropertyError);
}

TEST(ClassRegistry, CreatesByNameWithOwner) {
    // The registry outlives this test's locals, so the class is unregistered again further down.
    RegisterClasses({TLabelShape::StaticClass()});
    TComponent owner(nullptr);
    TClass cls = FindClass("tlabelshape");
    EXPECT_STREQ(cls->ClassName(), "TLabelShape");
    // The owner passed to Create takes the new component and frees it, so made must not be deleted
    // here.
    TObject* made = cls->Create(&owner);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(owner.GetComponentCount(), 1);
    EXPECT_EQ(owner.GetComponent(0), made);
    EXPECT_TRUE(made->InheritsFrom(TShape::StaticClass()));
    EXPECT_FALSE(made->InheritsFrom(TPlainShape::StaticClass()));
    EXPECT_EQ(made->ClassName(), "TLabelShape");
    // Ancestors are registered with it.
    EXPECT_EQ(GetClass("TShape"), TShape::StaticClass());
    // Registration reaches up to ancestors but not down to descendants.
    EXPECT_EQ(GetClass("TPlainShape"), nullptr);
    try {
        FindClass("TPlainShape");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TPlainShape not found");
    }
    try {
        // The explicit length of 3 fixes the extent of the name, which holds a control byte and a
        // non-ASCII byte.
        FindClass(AnsiString("T\x01\xFF", 3));
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class T\\x01\\xFF not found");
    }
    UnRegisterClass(TLabelShape::StaticClass());
    EXPECT_EQ(GetClass("TLabelShape"), nullptr);
    // An abstract class is known but cannot be made.
    EXPECT_FALSE(TStream::StaticClass()->IsCreatable());
    EXPECT_THROW(TStream::StaticClass()->Create(), EClassNotFound);
    EXPECT_TRUE(TMemoryStream::StaticClass()->IsCreatable());
    std::unique_ptr<TObject> plain(TMemoryStream::StaticClass()->Create(&owner));
    EXPECT_EQ(plain->ClassName(), "TMemoryStream");
    EXPECT_EQ(owner.GetComponentCount(), 1);  // not a component: the caller owns it
}

class TColour : public TPersistent {
    KELBOR_CLASS(TColour, TPersistent)
public:
    int FValue = 0;
    void Assign(TPersistent* source) override {
        if (auto* c = dynamic_cast<TColour*>(source)) {
            FValue = c->FValue;
            return;
        }
        // For a source this class does not know, the base turns the question round and calls the
        // source's AssignTo with this object.
        TPersistent::Assign(source);
    }
};

class TPen : public TPersistent {
    KELBOR_CLASS(TPen, TPersistent)
public:
    int FColour = 0;

protected:
    // A pen knows how to put its colour into a TColour, though TColour does not know pens.
    void AssignTo(TPersistent* dest) override {
        if (auto* c = dynamic_cast<TColour*>(dest)) {
            c->FValue = FColour;
            return;
        }
        // End of the chain: neither side knows the other, so the base raises EConvertError.
        TPersistent::AssignTo(dest);
    }
};

TEST(Persistent, AssignUsesEitherSideOrFailsWithClassNames) {
    TColour a, b;
    b.FValue = 7;
    a.Assign(&b);
    EXPECT_EQ(a.FValue, 7);
    TPen pen;
    pen.FColour = 3;
    // TColour's cast fails, the base calls pen.AssignTo(&a), and that writes 3 into FValue.
    a.Assign(&pen);
    EXPECT_EQ(a.FValue, 3);
    try {
        // The other direction fails: TPen has no Assign of its own and TColour has no AssignTo, so
        // both steps end in the base class.
        pen.Assign(&a);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TColour to a TPen");
    }
    try {
        // A null source also fails the cast and reaches the base, which names it "nil" in the
        // message.
        a.Assign(nullptr);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a nil to a TColour");
    }
}

}  // namespace
