/*
 * Checks how references between components travel through TWriter and TReader: the pointer goes
 * out as a name, and FixupReferences turns that name back into a pointer by searching from a root.
 * TLinker carries the reference properties under test, while TLinkTarget is the narrower class
 * that one of them demands. RoundTrip holds the required order: write, rewind, read, then link.
 * The tests cover links to a sibling and to the owner, then targets that cannot be named, found or
 * assigned.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Component.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"

namespace {

class TLinkTarget : public TComponent {
    KELBOR_CLASS(TLinkTarget, TComponent)
public:
    using TComponent::TComponent;
};

// A component with a reference to a sibling, read and written by name.
class TLinker : public TComponent {
    KELBOR_CLASS(TLinker, TComponent)
public:
    using TComponent::TComponent;
    static void DeclareProperties(TPropTableBuilder& table) {
        TPropDeclarer<TLinker> d(table);
        // Target accepts any component while Narrow accepts only a TLinkTarget, so one stored name
        // can link the first and leave the second null.
        d.Object("Target", &TLinker::GetTarget, &TLinker::SetTarget);
        d.Object("Narrow", &TLinker::GetNarrow, &TLinker::SetNarrow);
        // Shares Target's getter but has no setter, so a read has nothing through which to assign
        // it.
        d.Object("Fixed", &TLinker::GetTarget, nullptr);
    }
    TComponent* GetTarget() const { return FTarget; }
    void SetTarget(TComponent* value) { FTarget = value; }
    TLinkTarget* GetNarrow() const { return FNarrow; }
    void SetNarrow(TLinkTarget* value) { FNarrow = value; }

private:
    TComponent* FTarget = nullptr;
    TLinkTarget* FNarrow = nullptr;
};

// Writes `source`'s properties and reads them into `target`, linking references within `root`.
void RoundTrip(TComponent& source, TComponent& target, TComponent* root) {
    TMemoryStream stream;
    TWriter writer(stream);
    source.WriteState(writer);
    // Writing left the position at the end; without the rewind the reader would start there and
    // find no properties.
    stream.SetPosition(0);
    TReader reader(stream);
    target.ReadState(reader);
    // The reader must stop exactly where the writer did. A leftover byte would mean the two
    // disagree about the layout.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    // Has to follow ReadState, since the names to link are known only once the properties have
    // been read.
    reader.FixupReferences(root);
}

}  // namespace

TEST(FilerReferences, SiblingAndOwnerAreLinkedByNameAfterFixup) {
    TComponent form(nullptr);
    form.SetName("Form1");
    auto* sibling = new TLinkTarget(&form);
    sibling->SetName("Target1");
    auto* linker = new TLinker(&form);
    linker->SetName("Linker1");

    TComponent copy(nullptr);
    copy.SetName("Form1");
    auto* copyLinker = new TLinker(&copy);
    auto* copyTarget = new TLinkTarget(&copy);  // made after the linker: the link waits for the fixup
    copyTarget->SetName("Target1");

    linker->SetTarget(sibling);
    RoundTrip(*linker, *copyLinker, &copy);
    EXPECT_EQ(copyLinker->GetTarget(), copyTarget);

    // The root itself can be a target: both forms are named "Form1", so the stored name leads to
    // copy rather than to one of its children.
    linker->SetTarget(&form);
    RoundTrip(*linker, *copyLinker, &copy);
    EXPECT_EQ(copyLinker->GetTarget(), &copy);
}

TEST(FilerReferences, UnreachableReferencesAreNeitherWrittenNorLinked) {
    TComponent form(nullptr);
    auto* linker = new TLinker(&form);
    TComponent other(nullptr);
    auto* stranger = new TLinkTarget(&other);
    stranger->SetName("Stranger");
    auto* unnamed = new TLinkTarget(&form);

    // The stranger has a name but belongs to another owner; the other has the right owner but no
    // name. Each lacks one of the two things a stored reference needs.
    for (TComponent* target : {static_cast<TComponent*>(stranger), static_cast<TComponent*>(unnamed)}) {
        linker->SetTarget(target);
        TMemoryStream stream;
        TWriter writer(stream);
        linker->WriteState(writer);
        EXPECT_EQ(stream.GetSize(), 1) << "only the end of the property list";
    }

    // A stored name that is missing, or names a component of the wrong class, leaves the property unset.
    auto* target = new TLinkTarget(&form);
    target->SetName("Target1");
    linker->SetTarget(target);
    linker->SetNarrow(target);
    TComponent copy(nullptr);
    auto* copyLinker = new TLinker(&copy);
    // Bears the stored name but is a TLinker, so it tells the two properties apart: Target takes
    // it and Narrow must stay null.
    auto* wrongClass = new TLinker(&copy);
    wrongClass->SetName("Target1");
    RoundTrip(*linker, *copyLinker, &copy);
    EXPECT_EQ(copyLinker->GetTarget(), wrongClass) << "any component fits a TComponent property";
    EXPECT_EQ(copyLinker->GetNarrow(), nullptr);

    // Clears the link left by the previous round trip. Otherwise the final null check could not
    // tell a name that was not found from a property that was never touched.
    copyLinker->SetTarget(nullptr);
    target->SetName("Missing");
    RoundTrip(*linker, *copyLinker, &copy);
    EXPECT_EQ(copyLinker->GetTarget(), nullptr);
}
