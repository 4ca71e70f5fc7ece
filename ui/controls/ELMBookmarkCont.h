// A non-visual list of dataset bookmarks for the navigator's bookmark buttons: add the current
// position, go to the current entry, delete it. The handles are owned and freed through the
// dataset of the linked data source.
#pragma once

#include <memory>
#include <vector>

#include "platform/data/DB.h"
#include "ui/foundation/ELMCustomComponent.h"

class TDataSource;
class TFieldDataLink;

// Message posted to the application's window after a bookmark was appended.
constexpr uint32_t WM_ELMBOOKMARKADDED = 45057;

class TELMBookmarkList {
public:
    int GetCount() const { return static_cast<int>(FItems.size()); }
    // Null past the end.
    TBookmark Get(int Index) const;
    // Ignored past the end.
    void Put(int Index, TBookmark Value);
    void Delete(int Index);
    // Appends the handle, then posts WM_ELMBOOKMARKADDED to the application's window.
    void AddBookmark(TBookmark Value);

private:
    std::vector<TBookmark> FItems;
};

class TELMBookmarkCont : public TELMCustomComponent {
    KELBOR_CLASS(TELMBookmarkCont, TELMCustomComponent)
public:
    explicit TELMBookmarkCont(TComponent* AOwner);
    ~TELMBookmarkCont() override;

    // The list's count, 0 without a data source.
    int GetCount() const;
    int GetBookmark() const { return FIndex; }
    // Clamped to [0, Count - 1].
    void SetBookmark(int Value);
    TDataSource* GetDataSource() const;
    void SetDataSource(TDataSource* Value);
    bool GetUniqueBookmarks() const { return FUniqueBookmarks; }
    // Switching on removes later duplicates.
    void SetUniqueBookmarks(bool Value);
    TBookmark GetItem(int Index) const { return FList.Get(Index); }

    void AddBookmark();
    void GotoBookmark();
    void DeleteBookmark();

    void SetOnAfterAdd(TNotifyEvent Value) { FOnAfterAdd = std::move(Value); }
    void SetOnAfterGoto(TNotifyEvent Value) { FOnAfterGoto = std::move(Value); }
    void SetOnAfterDelete(TNotifyEvent Value) { FOnAfterDelete = std::move(Value); }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TDataSet* DataSet() const;
    void RemoveAt(int Index);

    TELMBookmarkList FList;
    int FIndex = -1;
    std::unique_ptr<TFieldDataLink> FLink;
    bool FUniqueBookmarks = true;
    TNotifyEvent FOnAfterAdd, FOnAfterGoto, FOnAfterDelete;
};
