// TList: an ordered list of untyped pointers; TObjectList: a list of objects that it may own.
// Bad indexes raise EListError "List index out of bounds (%d)".
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Object.h"

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// Negative, zero or positive as item1 sorts before, with or after item2.
using TListSortCompare = std::function<int(void* item1, void* item2)>;

class TList : public TObject {
    KELBOR_CLASS(TList, TObject)
public:
    TList() = default;
    // Clears the list (so that a descendant's Notify runs for every item while it still can,
    // a descendant that owns its items clears in its own destructor).
    ~TList() override;

    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    // Removes the first occurrence; returns its former index or -1.
    int Remove(void* item);
    // Takes the first occurrence out without deleting it (lnExtracted); returns it or null.
    void* Extract(void* item);
    int IndexOf(void* item) const;
    void Clear();
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    // Drops the null entries.
    void Pack();
    void Sort(const TListSortCompare& compare);
    void* First() const;
    void* Last() const;

    int GetCount() const { return static_cast<int>(FList.size()); }
    // Growing adds null entries; shrinking deletes from the end.
    void SetCount(int value);
    int GetCapacity() const { return static_cast<int>(FList.capacity()); }
    void SetCapacity(int value);
    void* Get(int index) const;
    void Put(int index, void* item);
    void* operator[](int index) const { return Get(index); }
    // The whole list, for fast iteration.
    const std::vector<void*>& List() const { return FList; }

protected:
    virtual void Notify(void* item, TListNotification action);
    [[noreturn]] static void Error(const char* text, int64_t value);

private:
    void CheckIndex(int index) const;
    std::vector<void*> FList;
};

class TObjectList : public TList {
    KELBOR_CLASS(TObjectList, TList)
public:
    explicit TObjectList(bool ownsObjects = true) : FOwnsObjects(ownsObjects) {}
    ~TObjectList() override;

    int Add(TObject* item) { return TList::Add(item); }
    void Insert(int index, TObject* item) { TList::Insert(index, item); }
    int Remove(TObject* item) { return TList::Remove(item); }
    TObject* Extract(TObject* item) { return static_cast<TObject*>(TList::Extract(item)); }
    int IndexOf(TObject* item) const { return TList::IndexOf(item); }
    TObject* GetItem(int index) const { return static_cast<TObject*>(Get(index)); }
    void SetItem(int index, TObject* item) { Put(index, item); }
    TObject* operator[](int index) const { return GetItem(index); }
    TObject* First() const { return static_cast<TObject*>(TList::First()); }
    TObject* Last() const { return static_cast<TObject*>(TList::Last()); }

    bool GetOwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool value) { FOwnsObjects = value; }

protected:
    // Frees a deleted or replaced object when the list owns its objects.
    void Notify(void* item, TListNotification action) override;

private:
    bool FOwnsObjects;
};
