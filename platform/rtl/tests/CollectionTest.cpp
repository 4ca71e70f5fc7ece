/*
 * Tests item collections and growable bit sets through their visible effects. TColumn reports each
 * width it is given to its collection, and TColumns turns the resulting Update and Notify calls
 * into strings in a vector that the test owns. The collection tests make changes and then inspect
 * that log, clearing it first where only the next step's entries matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/Bits.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"

namespace {

class TColumn : public TCollectionItem {
    KELBOR_CLASS(TColumn, TCollectionItem)
public:
    explicit TColumn(TCollection* collection) : TCollectionItem(collection) {}
    void SetWidth(int value) {
        FWidth = value;
        Changed(false);
    }
    int GetWidth() const { return FWidth; }
    void Assign(TPersistent* source) override {
        if (auto* c = dynamic_cast<TColumn*>(source)) {
            // Goes through SetWidth rather than the field, so a copied width is reported to the
            // collection as well.
            SetWidth(c->FWidth);
            return;
        }
        TCollectionItem::Assign(source);
    }

private:
    int FWidth = 0;
};

// Logs Update and Notify calls: "U*" for the whole collection, "U<index>" for one item.
class TColumns : public TOwnedCollection {
    KELBOR_CLASS(TColumns, TOwnedCollection)
public:
    TColumns(TPersistent* owner, std::vector<std::string>* log)
        : TOwnedCollection(owner, TColumn::StaticClass()), FLog(log) {}

protected:
    void Update(TCollectionItem* item) override {
        FLog->push_back(item ? "U" + std::to_string(item->GetIndex()) : "U*");
    }
    void Notify(TCollectionItem* item, TCollectionNotification action) override {
        // Indexed by action, so the order of the names must follow the values of
        // TCollectionNotification.
        static const char* names[] = {"added", "extracting", "deleting"};
        FLog->push_back(std::string(names[action]) + std::to_string(item->GetID()));
    }

private:
    std::vector<std::string>* FLog;
};

TEST(Collection, AddInsertDeleteIndexAndUpdateNotifications) {
    std::vector<std::string> log;
    TComponent grid(nullptr);
    grid.SetName("Grid1");
    TColumns columns(&grid, &log);
    columns.SetPropName("Columns");
    auto* a = static_cast<TColumn*>(columns.Add());
    auto* b = static_cast<TColumn*>(columns.Insert(0));
    EXPECT_EQ(b->GetIndex(), 0);
    EXPECT_EQ(a->GetIndex(), 1);
    EXPECT_EQ(a->GetID(), 0);
    EXPECT_EQ(b->GetID(), 1);
    EXPECT_EQ(a->GetNamePath(), "Grid1.Columns[1]");
    // Add logs "added0" and one U*; Insert(0) logs "added1" and one U* more than Add does.
    EXPECT_EQ(log, (std::vector<std::string>{"added0", "U*", "added1", "U*", "U*"}));

    log.clear();
    a->SetWidth(5);
    columns.BeginUpdate();
    a->SetWidth(6);
    b->SetWidth(7);
    columns.EndUpdate();
    // The first width change is reported alone as U1, since a sits at index 1. The two changes
    // between BeginUpdate and EndUpdate collapse into a single U*.
    EXPECT_EQ(log, (std::vector<std::string>{"U1", "U*"}));

    log.clear();
    columns.Delete(0);
    EXPECT_EQ(columns.GetCount(), 1);
    EXPECT_EQ(columns.GetItem(0), a);
    EXPECT_EQ(columns.FindItemID(1), nullptr);
    // Notify logs IDs, not indexes: the item at index 0 is b, whose ID is 1.
    EXPECT_EQ(log, (std::vector<std::string>{"deleting1", "extracting1", "U*"}));
    EXPECT_THROW(columns.Delete(3), EListError);

    // Freeing an item takes it out; moving it to another collection too.
    std::vector<std::string> otherLog;
    TColumns other(nullptr, &otherLog);
    a->SetCollection(&other);
    EXPECT_EQ(columns.GetCount(), 0);
    EXPECT_EQ(other.GetItem(0), a);
    delete a;
    EXPECT_EQ(other.GetCount(), 0);
}

TEST(Collection, AssignCopiesItemsThroughTheirAssign) {
    std::vector<std::string> log;
    TColumns source(nullptr, &log), dest(nullptr, &log);
    static_cast<TColumn*>(source.Add())->SetWidth(3);
    static_cast<TColumn*>(source.Add())->SetWidth(4);
    dest.Add();
    log.clear();
    dest.Assign(&source);
    // dest held one item beforehand, so a count of 2 shows that Assign replaces the contents;
    // appending would give 3.
    ASSERT_EQ(dest.GetCount(), 2);
    EXPECT_EQ(static_cast<TColumn*>(dest.GetItem(1))->GetWidth(), 4);
    EXPECT_EQ(log.back(), "U*");
    EXPECT_EQ(std::count(log.begin(), log.end(), "U*"), 1);  // one update for the whole copy
    TComponent notACollection(nullptr);
    EXPECT_THROW(dest.Assign(&notACollection), EConvertError);
}

TEST(Bits, GrowOnSetAndFindOpenBit) {
    TBits bits;
    EXPECT_EQ(bits.OpenBit(), 0);
    for (int i = 0; i < 70; ++i) bits.SetBit(i, true);
    EXPECT_EQ(bits.GetSize(), 70);
    EXPECT_EQ(bits.OpenBit(), 70);
    bits.SetBit(65, false);
    EXPECT_EQ(bits.OpenBit(), 65);
    EXPECT_THROW(bits.GetBit(70), EBitsError);
    EXPECT_THROW(bits.SetBit(-1, true), EBitsError);
    // Drops bits 66 to 69, which share a byte with the kept bit 64, so the shrink must clear them
    // and leave their neighbour alone.
    bits.SetSize(66);
    bits.SetSize(200);  // bits dropped by shrinking come back false
    EXPECT_FALSE(bits.GetBit(69));
    EXPECT_TRUE(bits.GetBit(64));
}

}  // namespace
