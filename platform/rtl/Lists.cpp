/*
 * Holds untyped pointers in a vector and tells descendants through the virtual Notify when a
 * non-null item comes or goes. The vector is changed before Notify runs, so the hook sees the list
 * in its new state. Reordering by Exchange, Move or Sort sends nothing. TObjectList uses the hook
 * to free the objects it owns.
 */
#include "platform/rtl/Lists.h"

#include <algorithm>
#include <string>

#include "platform/rtl/Exceptions.h"

TList::~TList() { Clear(); }

void TList::Error(const char* text, int64_t value) {
    throw EListError(AnsiString(text) + " (" + std::to_string(value) + ")");
}

void TList::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount()) Error("List index out of bounds", index);
}

int TList::Add(void* item) {
    FList.push_back(item);
    if (item != nullptr) Notify(item, lnAdded);
    return GetCount() - 1;
}

void TList::Insert(int index, void* item) {
    // Unlike CheckIndex, this allows an index equal to the count, which appends.
    if (index < 0 || index > GetCount()) Error("List index out of bounds", index);
    FList.insert(FList.begin() + index, item);
    if (item != nullptr) Notify(item, lnAdded);
}

void TList::Delete(int index) {
    CheckIndex(index);
    void* item = FList[static_cast<size_t>(index)];
    FList.erase(FList.begin() + index);
    if (item != nullptr) Notify(item, lnDeleted);
}

int TList::Remove(void* item) {
    int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
}

void* TList::Extract(void* item) {
    int index = IndexOf(item);
    if (index < 0) return nullptr;
    void* result = FList[static_cast<size_t>(index)];
    FList.erase(FList.begin() + index);
    // Sending lnExtracted instead of lnDeleted leaves an owned object alive for the caller.
    Notify(result, lnExtracted);
    return result;
}

int TList::IndexOf(void* item) const {
    auto it = std::find(FList.begin(), FList.end(), item);
    return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

void TList::Clear() {
    // Items go one by one from the end so that Notify may look at the shrinking list.
    while (!FList.empty()) {
        void* item = FList.back();
        FList.pop_back();
        if (item != nullptr) Notify(item, lnDeleted);
    }
    FList.shrink_to_fit();
}

void TList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
}

void TList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    // newIndex is the place after the removal: Move(0, 2) turns A B C D into B C A D.
    void* item = FList[static_cast<size_t>(curIndex)];
    FList.erase(FList.begin() + curIndex);
    FList.insert(FList.begin() + newIndex, item);
}

void TList::Pack() { FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end()); }

void TList::Sort(const TListSortCompare& compare) {
    // The sort is stable, so items that compare equal keep their order.
    std::stable_sort(FList.begin(), FList.end(), [&compare](void* a, void* b) { return compare(a, b) < 0; });
}

void* TList::First() const { return Get(0); }

// An empty list asks for index -1 and so raises EListError.
void* TList::Last() const { return Get(GetCount() - 1); }

void TList::SetCount(int value) {
    if (value < 0) Error("List count out of bounds", value);
    while (GetCount() > value) Delete(GetCount() - 1);
    // Surplus items have already gone through Delete, so that Notify ran for them; resize only
    // adds nulls here.
    FList.resize(static_cast<size_t>(value), nullptr);
}

void TList::SetCapacity(int value) {
    if (value < GetCount()) Error("List capacity out of bounds", value);
    FList.reserve(static_cast<size_t>(value));
}

void* TList::Get(int index) const {
    CheckIndex(index);
    return FList[static_cast<size_t>(index)];
}

void TList::Put(int index, void* item) {
    CheckIndex(index);
    void* old = FList[static_cast<size_t>(index)];
    // Storing the same pointer again must stop here, or an owning list would free the object it
    // still holds.
    if (old == item) return;
    FList[static_cast<size_t>(index)] = item;
    if (old != nullptr) Notify(old, lnDeleted);
    if (item != nullptr) Notify(item, lnAdded);
}

void TList::Notify(void*, TListNotification) {}

// Cleared here because by the time ~TList runs, the virtual call reaches only TList::Notify and
// owned objects would not be freed.
TObjectList::~TObjectList() { Clear(); }

void TObjectList::Notify(void* item, TListNotification action) {
    // An owning list must hold an object only once, since each entry is deleted separately.
    if (FOwnsObjects && action == lnDeleted) delete static_cast<TObject*>(item);
    TList::Notify(item, action);
}
