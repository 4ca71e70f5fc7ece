/*
 * Keeps dataset positions as bookmark handles in a list and moves the linked dataset back to them.
 * The dataset is looked up through the data link on each use, and handles are taken from it and
 * freed through it. FIndex marks the current entry, which GotoBookmark and DeleteBookmark work on;
 * it is -1 until one is chosen.
 */
#include "ui/controls/ELMBookmarkCont.h"

#include <algorithm>
#include <cstdlib>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/gui/Forms.h"

TBookmark TELMBookmarkList::Get(int Index) const {
    return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)] : nullptr;
}

void TELMBookmarkList::Put(int Index, TBookmark Value) {
    if (Index >= 0 && Index < GetCount()) FItems[static_cast<size_t>(Index)] = Value;
}

// Only drops the slot. The handle has to be freed first, as RemoveAt does.
void TELMBookmarkList::Delete(int Index) {
    if (Index >= 0 && Index < GetCount()) FItems.erase(FItems.begin() + Index);
}

void TELMBookmarkList::AddBookmark(TBookmark Value) {
    FItems.push_back(Value);
    if (Application) PostMessage(Application->GetHandle(), WM_ELMBOOKMARKADDED, 0, 0);
}

TELMBookmarkCont::TELMBookmarkCont(TComponent* AOwner)
    : TELMCustomComponent(AOwner), FLink(std::make_unique<TFieldDataLink>()) {}

// The entries go first because RemoveAt reaches the dataset through FLink.
TELMBookmarkCont::~TELMBookmarkCont() {
    while (FList.GetCount() > 0) RemoveAt(0);
    FLink.reset();
}

TDataSet* TELMBookmarkCont::DataSet() const { return FLink->GetDataSet(); }

int TELMBookmarkCont::GetCount() const { return FLink->GetDataSource() ? FList.GetCount() : 0; }

// With three entries 7 becomes 2 and -5 becomes 0. An empty list gives 0, not -1, so users of
// FIndex test the count as well.
void TELMBookmarkCont::SetBookmark(int Value) { FIndex = std::clamp(Value, 0, std::max(GetCount() - 1, 0)); }

TDataSource* TELMBookmarkCont::GetDataSource() const { return FLink->GetDataSource(); }

void TELMBookmarkCont::SetDataSource(TDataSource* Value) {
    if (TDataSource* old = FLink->GetDataSource()) old->RemoveFreeNotification(this);
    FLink->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
}

void TELMBookmarkCont::Notification(TComponent* AComponent, TOperation Operation) {
    TELMCustomComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && FLink && AComponent == FLink->GetDataSource()) FLink->SetDataSource(nullptr);
}

// Handles are the dataset's own allocations; without a dataset they are released the same way.
void TELMBookmarkCont::RemoveAt(int Index) {
    TBookmark bm = FList.Get(Index);
    if (TDataSet* ds = DataSet())
        ds->FreeBookmark(bm);
    else
        std::free(bm);
    FList.Delete(Index);
}

void TELMBookmarkCont::AddBookmark() {
    TDataSet* ds = DataSet();
    if (!ds) return;
    // This handle belongs to the container: it ends up in the list or, as a duplicate, is freed
    // below.
    TBookmark current = ds->GetBookmark();
    if (!current) return;
    if (FUniqueBookmarks && GetCount() > 0) {
        for (int i = 0; i < FList.GetCount(); ++i)
            if (ds->CompareBookmarks(current, FList.Get(i)) == 0) {
                ds->FreeBookmark(current);
                return;
            }
    }
    FList.AddBookmark(current);
    if (FOnAfterAdd) FOnAfterAdd(this);
}

void TELMBookmarkCont::GotoBookmark() {
    TDataSet* ds = DataSet();
    if (FIndex == -1 || GetCount() == 0 || !ds) return;
    TBookmark bm = FList.Get(FIndex);
    // An entry the dataset rejects is deleted instead of visited, and then both the delete and the
    // goto event fire.
    if (ds->BookmarkValid(bm))
        ds->GotoBookmark(bm);
    else
        DeleteBookmark();
    if (FOnAfterGoto) FOnAfterGoto(this);
}

void TELMBookmarkCont::DeleteBookmark() {
    if (FIndex == -1 || GetCount() == 0 || !DataSet()) return;
    RemoveAt(FIndex);
    // Deleting entry 2 of three moves the index to 1; deleting the sole entry gives -1.
    if (FIndex >= GetCount()) FIndex = GetCount() - 1;
    if (FOnAfterDelete) FOnAfterDelete(this);
}

void TELMBookmarkCont::SetUniqueBookmarks(bool Value) {
    FUniqueBookmarks = Value;
    TDataSet* ds = DataSet();
    if (!Value || !ds || FList.GetCount() <= 1) return;
    // The inner loop runs from the end so that a removal shifts no entry still to be compared. The
    // first of equal entries stays: A, B, A, A becomes A, B.
    for (int i = 0; i < FList.GetCount(); ++i)
        for (int j = FList.GetCount() - 1; j > i; --j)
            if (ds->CompareBookmarks(FList.Get(i), FList.Get(j)) == 0) RemoveAt(j);
    if (FIndex >= FList.GetCount()) FIndex = FList.GetCount() - 1;
}
