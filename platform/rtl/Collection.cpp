/*
 * Implements an ordered list that owns its items and keeps both ends of the link in step. Items
 * enter and leave through their own SetCollection, which calls InsertItem and RemoveItem on the
 * collection. An item's destructor also goes that way, so the collection simply deletes items and
 * they drop out of the list themselves. Changes end in Update, which is held back while a
 * BeginUpdate is open and sent once by the outermost EndUpdate.
 */
#include "platform/rtl/Collection.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/rtl/Exceptions.h"

namespace kelbor::detail {
// The class tree answers without the cast's search by type name.
TCollection* OwnerAsCollection(TObject* owner) {
    return owner != nullptr && owner->InheritsFrom(TCollection::StaticClass()) ? static_cast<TCollection*>(owner)
                                                                               : nullptr;
}
}  // namespace kelbor::detail

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

// The item leaves its old collection before it joins the new one, where it lands at the end with a
// new id. nullptr only detaches it.
void TCollectionItem::SetCollection(TCollection* value) {
    if (FCollection == value) return;
    if (FCollection != nullptr) FCollection->RemoveItem(this);
    if (value != nullptr) value->InsertItem(this);
}

int TCollectionItem::GetIndex() const {
    if (FCollection == nullptr) return -1;
    auto& items = FCollection->FItems;
    return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int value) {
    int current = GetIndex();
    if (current < 0 || current == value) return;
    auto& items = FCollection->FItems;
    // Clamped to the last position, which is also valid after the erase: moving item 0 of 3 to 9
    // gives 2, the end of the two items left.
    value = std::clamp(value, 0, static_cast<int>(items.size()) - 1);
    items.erase(items.begin() + current);
    items.insert(items.begin() + value, this);
    Changed(true);
}

AnsiString TCollectionItem::GetDisplayName() const { return ClassName(); }

void TCollectionItem::SetDisplayName(const AnsiString&) { Changed(false); }

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

AnsiString TCollectionItem::GetNamePath() const {
    if (FCollection == nullptr) return ClassName();
    return FCollection->GetNamePath() + "[" + std::to_string(GetIndex()) + "]";
}

// A null argument to Update means that more than this one item may have changed, as after a move.
void TCollectionItem::Changed(bool allItems) {
    if (FCollection != nullptr && FCollection->FUpdateCount == 0) FCollection->Update(allItems ? nullptr : this);
}

TCollection::TCollection(TClass itemClass) : FItemClass(itemClass) {}

TCollection::~TCollection() {
    FUpdateCount = 1;  // no Update calls while the collection goes
    while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::Add() {
    TObject* made = FItemClass->Create(this);
    // The class reference could make an object that is no collection item, or none at all; it is
    // deleted and reported instead of entering the list.
    auto* item = made != nullptr && made->InheritsFrom(TCollectionItem::StaticClass())
                     ? static_cast<TCollectionItem*>(made)
                     : nullptr;
    if (item == nullptr) {
        delete made;
        throw EInvalidOperation(AnsiString("Cannot create a collection item of class ") + FItemClass->ClassName());
    }
    // The TCollectionItem constructor already inserts the item when it is given the collection.
    // Only an item made without it is attached here.
    if (item->FCollection != this) item->SetCollection(this);
    return item;
}

TCollectionItem* TCollection::Insert(int index) {
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index) {
    TCollectionItem* item = GetItem(index);
    // Sent while the item is still whole and in the list; its destructor then causes cnExtracting
    // as well.
    Notify(item, cnDeleting);
    delete item;
}

void TCollection::Clear() {
    if (FItems.empty()) return;
    // Each delete reports a change through RemoveItem; the update count merges them into one.
    BeginUpdate();
    try {
        while (!FItems.empty()) delete FItems.back();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TCollectionItem* TCollection::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

// Passes value to the Assign of the item already there; the list keeps its own pointer and value
// is not inserted.
void TCollection::SetItem(int index, TCollectionItem* value) { GetItem(index)->Assign(value); }

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : FItems)
        if (item->FID == id) return item;
    return nullptr;
}

void TCollection::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TCollection*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Clear would delete the very items that are to be copied.
    if (other == this) return;
    // Clear opens and closes its own update inside this one, so Update waits until the copies are
    // in. If a copy throws, the count is still balanced, but the old items are gone.
    BeginUpdate();
    try {
        Clear();
        for (TCollectionItem* item : other->FItems) Add()->Assign(item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

AnsiString TCollection::GetNamePath() const {
    TPersistent* owner = GetOwner();
    // Owner path "Form1" and property "Columns" give "Form1.Columns", and an item adds its index,
    // as in "Form1.Columns[2]".
    if (owner == nullptr || FPropName.empty()) return ClassName();
    AnsiString ownerPath = owner->GetNamePath();
    return ownerPath.empty() ? FPropName : ownerPath + "." + FPropName;
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the count cannot go negative.
    if (FUpdateCount == 0) return;
    --FUpdateCount;
    Changed();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed() {
    if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item) {
    FItems.push_back(item);
    item->FCollection = this;
    // Ids come from a counter that removal does not turn back, so an id still finds its item after
    // the indexes have shifted.
    item->FID = FNextID++;
    Notify(item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
    // Sent before the erase, so the receiver still finds the item at its index.
    Notify(item, cnExtracting);
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it != FItems.end()) FItems.erase(it);
    item->FCollection = nullptr;
    Changed();
}
