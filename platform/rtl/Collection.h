// TCollection: an ordered list of TCollectionItem objects of one class that it owns, with
// Update notifications batched by BeginUpdate/EndUpdate; TOwnedCollection adds an owner for
// name paths.
//
// An item belongs to at most one collection: creating it with a collection adds it there;
// freeing it removes it; freeing the collection frees every item.
#pragma once

#include <vector>

#include "platform/rtl/Persistent.h"

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
    KELBOR_CLASS(TCollectionItem, TPersistent)
public:
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;

    TCollection* GetCollection() const { return FCollection; }
    // Moves the item to another collection (or out of any, for null).
    virtual void SetCollection(TCollection* value);
    // Unique within its collection for the collection's lifetime, never reused.
    int GetID() const { return FID; }
    // Position in the collection; -1 outside any.
    int GetIndex() const;
    virtual void SetIndex(int value);
    // The item's text in lists and messages; the class name unless a descendant knows better.
    virtual AnsiString GetDisplayName() const;
    virtual void SetDisplayName(const AnsiString& value);
    TPersistent* GetOwner() const override;
    // The collection's name path and the index: "Form1.Columns[2]".
    AnsiString GetNamePath() const override;

protected:
    // Tells the collection that this item (or, with `allItems`, every item) changed.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
};

class TCollection : public TPersistent {
    KELBOR_CLASS(TCollection, TPersistent)
public:
    // `itemClass` must be a TCollectionItem class constructible from a TCollection*.
    explicit TCollection(TClass itemClass);
    ~TCollection() override;

    TCollectionItem* Add();
    // Adds an item and moves it to `index`.
    TCollectionItem* Insert(int index);
    // Frees the item at `index`; raises EListError "List index out of bounds (%d)".
    void Delete(int index);
    void Clear();
    int GetCount() const { return static_cast<int>(FItems.size()); }
    TCollectionItem* GetItem(int index) const;
    // Assigns `value` to the item at `index`.
    void SetItem(int index, TCollectionItem* value);
    TCollectionItem* FindItemID(int id) const;
    TClass GetItemClass() const { return FItemClass; }

    // Copies the items of another collection: clears, then adds one item per source item and
    // assigns it.
    void Assign(TPersistent* source) override;
    AnsiString GetNamePath() const override;
    // The name of the published property that holds this collection, for name paths.
    void SetPropName(const AnsiString& value) { FPropName = value; }

    // Nested; changes made meanwhile are told once, as Update(null), by the outermost EndUpdate.
    virtual void BeginUpdate();
    virtual void EndUpdate();
    int GetUpdateCount() const { return FUpdateCount; }

protected:
    // An item changed (or, for null, the collection as a whole). The base does nothing.
    virtual void Update(TCollectionItem* item);
    virtual void Notify(TCollectionItem* item, TCollectionNotification action);
    // Calls Update(null) unless an update is in progress.
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    TClass FItemClass;
    std::vector<TCollectionItem*> FItems;
    int FUpdateCount = 0;
    int FNextID = 0;
    AnsiString FPropName;
};

class TOwnedCollection : public TCollection {
    KELBOR_CLASS(TOwnedCollection, TCollection)
public:
    TOwnedCollection(TPersistent* owner, TClass itemClass) : TCollection(itemClass), FOwner(owner) {}
    TPersistent* GetOwner() const override { return FOwner; }

private:
    TPersistent* FOwner;
};
