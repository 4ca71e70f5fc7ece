/*
 * Serves the list-and-image-index access of TELMCustomImageList from standard image lists, each
 * held by one collection entry. Queries and drawing resolve the list index through Find, which
 * yields null both for an index out of range and for an entry without a list, and then fall back
 * to neutral results. In the other direction, a change in an entry or its list goes through
 * Changed to the collection's Update, which calls the connector's Change. The entries do not own
 * their lists, so Notification has to drop the pointer when a list is freed.
 */
#include "ui/foundation/ELMImageListConnector.h"

#include "platform/gui/ImgList.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELMGraph.h"

// --- TELMBorImageListItem -------------------------------------------------------------------

void TELMBorImageListItem::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMBorImageListItem> d(table);
    d.Object("ImageList", &TELMBorImageListItem::GetImageList, &TELMBorImageListItem::SetImageList);
    d.String("Name", &TELMBorImageListItem::GetName, &TELMBorImageListItem::SetName);
}

TELMBorImageListItem::TELMBorImageListItem(TCollection* Collection) : TCollectionItem(Collection) {}

TELMBorImageListItem::~TELMBorImageListItem() {
    // The handler installed by SetImageList captures this entry, so it must not outlive it. If the
    // list was freed first, Notification has already nulled the pointer.
    if (FImageList) FImageList->SetOnChange(nullptr);
}

TELMImageListConnector* TELMBorImageListItem::Connector() const {
    // Null while the entry is in no collection, or in one whose owner is of another class.
    return GetCollection() ? dynamic_cast<TELMImageListConnector*>(GetCollection()->GetOwner()) : nullptr;
}

void TELMBorImageListItem::SetImageList(TCustomImageList* Value) {
    if (FImageList == Value) return;
    // The old list is released first; otherwise its event would keep calling this entry after the
    // switch.
    if (FImageList) FImageList->SetOnChange(nullptr);
    FImageList = Value;
    if (FImageList) {
        FImageList->SetOnChange([this](TObject*) { Changed(false); });
        // The free notification goes to the connector, because the entry is not a component and
        // cannot receive one itself.
        if (TELMImageListConnector* connector = Connector()) FImageList->FreeNotification(connector);
    }
    Changed(false);
}

void TELMBorImageListItem::SetName(const AnsiString& Value) {
    if (FName == Value) return;
    FName = Value;
    Changed(false);
}

AnsiString TELMBorImageListItem::GetDisplayName() const {
    if (!FName.empty()) return FName;
    if (FImageList && !FImageList->GetName().empty()) return FImageList->GetName();
    return TCollectionItem::GetDisplayName();
}

void TELMBorImageListItem::Assign(TPersistent* Source) {
    if (auto* source = dynamic_cast<TELMBorImageListItem*>(Source)) {
        FName = source->FName;
        SetImageList(source->FImageList);
        return;
    }
    TCollectionItem::Assign(Source);
}

TELMBorImageListItems::TELMBorImageListItems(TELMImageListConnector* Owner)
    : TOwnedCollection(Owner, TELMBorImageListItem::StaticClass()) {}

void TELMBorImageListItems::Update(TCollectionItem* Item) {
    TOwnedCollection::Update(Item);
    if (auto* connector = dynamic_cast<TELMImageListConnector*>(GetOwner())) connector->Change();
}

// --- TELMImageListConnector -----------------------------------------------------------------

void TELMImageListConnector::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMImageListConnector> d(table);
    d.Object("ImageLists", &TELMImageListConnector::GetImageLists, &TELMImageListConnector::SetImageLists);
}

TELMImageListConnector::TELMImageListConnector(TComponent* AOwner)
    : TELMCustomImageList(AOwner), FImageLists(std::make_unique<TELMBorImageListItems>(this)) {}

// reset nulls the pointer before it destroys the collection, so a Notification arriving meanwhile
// stops at its null test.
TELMImageListConnector::~TELMImageListConnector() { FImageLists.reset(); }

TCustomImageList* TELMImageListConnector::Find(int ListIndex) const {
    return ListIndex >= 0 && ListIndex < Count() ? FImageLists->GetItem(ListIndex)->GetImageList() : nullptr;
}

void TELMImageListConnector::GetImageRect(int ListIndex, int, TRect& R) {
    TCustomImageList* list = Find(ListIndex);
    R = list ? TRect{0, 0, list->GetWidth(), list->GetHeight()} : TRect{0, 0, 0, 0};
}

int32_t TELMImageListConnector::GetDimension(int ListIndex, int Which) {
    TCustomImageList* list = Find(ListIndex);
    if (!list) return 0;
    // Any Which other than 0 gives the height.
    return Which == 0 ? list->GetWidth() : list->GetHeight();
}

int32_t TELMImageListConnector::GetImageCount(int ListIndex) {
    // Tested apart from Find to tell two cases apart: with 2 entries, index 2 gives -1, while
    // index 1 without a list gives 0.
    if (ListIndex < 0 || ListIndex >= Count()) return -1;
    TCustomImageList* list = Find(ListIndex);
    return list ? list->GetCount() : 0;
}

bool TELMImageListConnector::IsValidImage(int ListIndex, int ImageIndex) {
    TCustomImageList* list = Find(ListIndex);
    return list && ImageIndex >= 0 && ImageIndex < list->GetCount();
}

void TELMImageListConnector::GetImage(int ListIndex, int ImageIndex, TBitmap* Target) {
    // Target stays as it was when there is no list. ImageIndex is not checked here, so the
    // rectangle drawing methods call IsValidImage first.
    if (TCustomImageList* list = Find(ListIndex)) list->GetBitmap(ImageIndex, Target);
}

bool TELMImageListConnector::GetMasked(int ListIndex) { return Find(ListIndex) != nullptr; }

TColor TELMImageListConnector::GetTransparentColor(int ListIndex, int) { return Find(ListIndex) ? clBtnFace : clWhite; }

void TELMImageListConnector::DrawImage(TCanvas* Canvas, int32_t X, int32_t Y, int ListIndex, int ImageIndex) {
    if (TCustomImageList* list = Find(ListIndex)) list->Draw(Canvas, X, Y, ImageIndex, true);
}

void TELMImageListConnector::DrawImageRect(TCanvas* Canvas, const TRect& R, uint16_t Flags, int ListIndex,
                                           int ImageIndex, TRect& Drawn) {
    // Cleared before the checks, so a call that draws nothing reports an empty rectangle.
    Drawn = TRect{0, 0, 0, 0};
    TBitmap image;
    if (!Canvas || !IsValidImage(ListIndex, ImageIndex)) return;
    GetImage(ListIndex, ImageIndex, &image);
    // clBtnFace is the colour GetImage leaves in the transparent pixels, so these are the ones
    // skipped.
    ELMDrawBitmapExt(Canvas, R, &image, Flags, clBtnFace, Drawn);
}

void TELMImageListConnector::DrawImageRectExt(TCanvas* Canvas, const TRect& R, uint16_t Flags, TPoint ClipOffset,
                                              TColor TransparentColor, int ListIndex, int ImageIndex) {
    TBitmap image;
    if (!Canvas || !IsValidImage(ListIndex, ImageIndex)) return;
    GetImage(ListIndex, ImageIndex, &image);
    // The offset travels as one value: (3, 2) packs to 0x00020003. Unlike DrawImageRect, the
    // caller picks the transparent colour, and clBtnFace from GetTransparentColor matches the
    // copied image.
    ELMDrawBitmapClipped(Canvas, R, &image, Flags, ELMPackClipOffset(ClipOffset), TransparentColor);
}

void TELMImageListConnector::Notification(TComponent* AComponent, TOperation Operation) {
    TELMCustomImageList::Notification(AComponent, Operation);
    if (Operation != opRemove || !FImageLists) return;
    // The scan covers all entries, since several may hold the same list. The field is set directly
    // because SetImageList would call SetOnChange on a list that is being removed.
    for (int i = 0; i < FImageLists->GetCount(); ++i)
        if (FImageLists->GetItem(i)->GetImageList() == AComponent) FImageLists->GetItem(i)->FImageList = nullptr;
}

bool ELMIsImageListConnector(const TObject* Object) {
    return dynamic_cast<const TELMImageListConnector*>(Object) != nullptr;
}
