// TELMImageListConnector: the image-list access of TELMCustomImageList over standard image lists
// of the widget library, one collection entry (TELMBorImageListItem) per list index.
#pragma once

#include "platform/rtl/Collection.h"
#include "ui/foundation/ELMImageList.h"

class TCustomImageList;
class TELMImageListConnector;

class TELMBorImageListItem : public TCollectionItem {
    KELBOR_CLASS(TELMBorImageListItem, TCollectionItem)
public:
    explicit TELMBorImageListItem(TCollection* Collection);
    ~TELMBorImageListItem() override;
    static void DeclareProperties(TPropTableBuilder& table);

    TCustomImageList* GetImageList() const { return FImageList; }
    // Follows the list's changes (it takes the list's change event) and is told when it is
    // freed; notifies the connector.
    void SetImageList(TCustomImageList* Value);
    const AnsiString& GetName() const { return FName; }
    void SetName(const AnsiString& Value);
    // Name, else the image list's name.
    AnsiString GetDisplayName() const override;
    void Assign(TPersistent* Source) override;

private:
    friend class TELMImageListConnector;
    TELMImageListConnector* Connector() const;

    TCustomImageList* FImageList = nullptr;
    AnsiString FName;
};

class TELMBorImageListItems : public TOwnedCollection {
    KELBOR_CLASS(TELMBorImageListItems, TOwnedCollection)
public:
    explicit TELMBorImageListItems(TELMImageListConnector* Owner);
    TELMBorImageListItem* GetItem(int Index) const {
        return static_cast<TELMBorImageListItem*>(TCollection::GetItem(Index));
    }

protected:
    void Update(TCollectionItem* Item) override;
};

class TELMImageListConnector : public TELMCustomImageList {
    KELBOR_CLASS(TELMImageListConnector, TELMCustomImageList)
public:
    explicit TELMImageListConnector(TComponent* AOwner);
    ~TELMImageListConnector() override;
    static void DeclareProperties(TPropTableBuilder& table);

    TELMBorImageListItems* GetImageLists() const { return FImageLists.get(); }
    void SetImageLists(TELMBorImageListItems* Value) { FImageLists->Assign(Value); }
    // The number of collection entries.
    int Count() const override { return FImageLists->GetCount(); }

    // No strip canvas or palette; the image rectangle is (0, 0, list width, list height); the
    // image is the list's own copy (transparent pixels in clBtnFace, which is also the
    // transparent colour); every image is masked; pixel colours are not known (clWhite).
    TCanvas* GetListCanvas(int) override { return nullptr; }
    void GetImageRect(int ListIndex, int ImageIndex, TRect& R) override;
    int32_t GetDimension(int ListIndex, int Which) override;
    int32_t GetImageCount(int ListIndex) override;
    bool IsValidImage(int ListIndex, int ImageIndex) override;
    void GetImage(int ListIndex, int ImageIndex, TBitmap* Target) override;
    bool GetMasked(int ListIndex) override;
    HPALETTE GetPalette(int) override { return HPALETTE{}; }
    TColor GetTransparentColor(int ListIndex, int ImageIndex) override;
    TColor GetPixelColor(int, TPoint, int) override { return clWhite; }
    // The list's own drawing (enabled).
    void DrawImage(TCanvas* Canvas, int32_t X, int32_t Y, int ListIndex, int ImageIndex) override;
    // Through a temporary bitmap of the image.
    void DrawImageRect(TCanvas* Canvas, const TRect& R, uint16_t Flags, int ListIndex, int ImageIndex,
                       TRect& Drawn) override;
    void DrawImageRectExt(TCanvas* Canvas, const TRect& R, uint16_t Flags, TPoint ClipOffset, TColor TransparentColor,
                          int ListIndex, int ImageIndex) override;

    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // The list at ListIndex, or null.
    TCustomImageList* Find(int ListIndex) const;

    std::unique_ptr<TELMBorImageListItems> FImageLists;
};

bool ELMIsImageListConnector(const TObject* Object);
