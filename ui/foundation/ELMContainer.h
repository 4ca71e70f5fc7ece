// Containers: non-visual components that own an ordered list of items of one kind (images,
// bitmaps, wave sounds, string lists) and store them in a stream, embedded in a form or in a
// container file whose items can be loaded one at a time.
//
// Container stream (TELMCustomContainer::SaveToStream / LoadFromStream), little-endian:
//
// | offset | size  | field                                                              |
// |--------|-------|--------------------------------------------------------------------|
// | 0      | 4     | item count N, signed                                               |
// | 4      | 4 * N | Indexed only: the absolute stream position of each item's record   |
// | ...    |       | the N item records in order                                        |
//
// Item record (written by every item class):
//
// | bytes       | field                                                                  |
// |-------------|------------------------------------------------------------------------|
// | 1           | flags: bit 0 compressed, bit 1 description, bit 2 ident, bit 3 payload; |
// |             | bits 4-7 belong to the item class (the image kinds' save pixel format)  |
// | bit 1: 1+n  | Description as a short string (at most 255 characters)                 |
// | bit 2: 4    | Ident as a 32-bit integer                                              |
// | bit 3: ...  | the payload in the item class's format (block-compressed when bit 0)   |
//
// Container file: the kind's 9-byte signature (length byte 8 and eight characters) at offset 0,
// then the container stream written Indexed (count at 9, position table at 13).
//
// Reading checks the count against the bytes left, every position against the stream and
// reads all items before the container is touched: a damaged stream raises EELMContainerError
// (or the stream's own read error) and leaves the container as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "ui/foundation/ELMBaseController.h"

class TStream;

KELBOR_DECLARE_EXCEPTION(EELMContainerError, EReadError);

// Container kinds; ELMNoContainerKind means a file that is no container file.
enum : uint8_t {
    ELMImageListKind,
    ELMBitmapListKind,
    ELMWaveListKind,
    ELMStringListKind,
    ELMGeneralListKind,
    ELMRichTextListKind,
    ELMNoContainerKind
};
// The eight characters of each kind's signature ("ELMIML30" ...).
extern const char* const ELMContainerSignatures[ELMNoContainerKind];
// The item file extension of a kind ("iml", "bmp", "wav", "txt", "*", "rtf"), with a leading
// "." when WithDot; empty for an unknown kind.
AnsiString ELMContainerFileExt(uint8_t Kind, bool WithDot);

// Header flag bits of an item record.
constexpr uint8_t ELMItemCompressed = 0x01, ELMItemHasDescription = 0x02, ELMItemHasIdent = 0x04, ELMItemHasData = 0x08;

class TELMCustomContainer;

class TELMListItem : public TELMCustomComponent {
    KELBOR_CLASS(TELMListItem, TELMCustomComponent)
public:
    explicit TELMListItem(TComponent* AOwner);
    // Leaves its container's list.
    ~TELMListItem() override;

    virtual void Clear() {}
    virtual bool IsEmpty() const { return false; }
    // Read or write one item record. A record that cannot be read raises and leaves the item.
    virtual void LoadFromStream(TStream& Stream);
    virtual void SaveToStream(TStream& Stream);
    // Bits 0-2 of the header from the item's own fields.
    virtual uint8_t GetFlags() const;
    // Copies Description, Ident and the compressed flag from another list item.
    void Assign(TPersistent* Source) override;
    // An item read from a form joins its owning container.
    void ReadState(TReader& Reader) override;

    const AnsiString& GetDescription() const { return FDescription; }
    void SetDescription(const AnsiString& value);
    uint16_t GetIdent() const { return FIdent; }
    void SetIdent(uint16_t value);
    bool GetCompressed() const { return FCompressed; }
    void SetCompressed(bool value) { FCompressed = value; }
    // The container that owns the item, or null.
    TELMCustomContainer* GetContainer() const;

protected:
    // The header fields read by ReadHeader, taken over only once the payload is read too.
    struct THeader {
        uint8_t Flags = 0;
        AnsiString Description;
        uint16_t Ident = 0;
    };
    void WriteHeader(TStream& Stream, uint8_t Flags) const;
    static THeader ReadHeader(TStream& Stream);
    // Takes the header's fields (compressed flag, description, ident).
    void TakeHeader(const THeader& Header);

private:
    AnsiString FDescription;
    uint16_t FIdent = 0;
    bool FCompressed = false;
};

class TELMCustomContainer : public TELMBaseController {
    KELBOR_CLASS(TELMCustomContainer, TELMBaseController)
public:
    explicit TELMCustomContainer(TComponent* AOwner);
    ~TELMCustomContainer() override;

    virtual int Count() const { return static_cast<int>(FItems.size()); }
    virtual bool IsEmpty() const { return Count() == 0; }
    // Raises EListError for an index out of range.
    virtual TELMListItem* GetItem(int Index) const;
    virtual void LoadFromStream(TStream& Stream, bool Indexed);
    virtual void SaveToStream(TStream& Stream, bool Indexed);

    // Appends Item, or a new item of the item class owned by the container; notifies.
    TELMListItem* Add(TELMListItem* Item = nullptr);
    TELMListItem* Insert(int Index, TELMListItem* Item = nullptr);
    // Frees every item; notifies.
    void Clear();
    void Assign(TPersistent* Source) override;
    void ForEach(const std::function<void(TELMListItem* Item, void* Data)>& Proc, void* Data);
    int IndexOf(const TELMListItem* Item) const;

    bool GetDefaultCompressed() const { return FDefaultCompressed; }
    void SetDefaultCompressed(bool value) { FDefaultCompressed = value; }
    // A TELMPathPrefix: the folder in which separate item files are looked for.
    uint8_t GetPathPrefix() const { return FPathPrefix; }
    void SetPathPrefix(uint8_t value) { FPathPrefix = value; }
    // Where payloads come from: 0 the stream, 1 a container file, 2 program resources, 3 a
    // resource library, 4 one file per item.
    uint8_t GetStorageMode() const { return FStorageMode; }
    void SetStorageMode(uint8_t value) { FStorageMode = value; }
    const AnsiString& GetFileName() const { return FFileName; }
    void SetFileName(const AnsiString& value) { FFileName = value; }
    uint8_t GetKind() const { return FKind; }
    TClass GetItemClass() const { return FItemClass; }

protected:
    // A new item of the item class owned by the container, not yet in the list.
    TELMListItem* CreateItem();
    TClass FItemClass;
    uint8_t FKind = ELMNoContainerKind;

private:
    friend class TELMListItem;
    void ItemDestroyed(TELMListItem* Item);

    bool FDefaultCompressed = false;
    uint8_t FPathPrefix = 2;
    uint8_t FStorageMode = 0;
    AnsiString FFileName;
    std::vector<TELMListItem*> FItems;  // owned (as components of the container)
};

// Reads a container file's header: answers its kind (ELMNoContainerKind for no signature) and
// the item count; for a known kind fills Positions (when given) with the item positions.
// Raises EFOpenError when the file cannot be opened and EELMContainerError for a count or
// position that the file cannot hold.
uint8_t ELMReadContainerFileHeader(const AnsiString& FileName, int32_t& Count, std::vector<int64_t>* Positions);
// Loads item Index of a container file of ExpectedKind into Item (when given). Positions may be
// a list read before; without one the header is read here. A file of another kind raises
// EFOpenError "Cannot open file: <name>"; an index out of range EELMContainerError.
bool ELMLoadContainerItem(const AnsiString& FileName, uint8_t ExpectedKind, const std::vector<int64_t>* Positions,
                          int Index, TELMListItem* Item);

// A component (a dialog) that names a container item by list and item index.
class TELMContainerComponent : public TELMCustomComponent {
    KELBOR_CLASS(TELMContainerComponent, TELMCustomComponent)
public:
    explicit TELMContainerComponent(TComponent* AOwner);
    ~TELMContainerComponent() override;
    static void DeclareProperties(TPropTableBuilder& table);

    TELMCustomContainer* GetContainer() const { return FContainer; }
    void SetContainer(TELMCustomContainer* Value);
    int32_t GetListIndex() const { return FListIndex; }
    int32_t GetItemIndex() const { return FItemIndex; }
    // Negative values are ignored.
    void SetIndex(int Index, int32_t Value);
    void SetListIndex(int32_t Value) { SetIndex(0, Value); }
    void SetItemIndex(int32_t Value) { SetIndex(1, Value); }

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void DefineProperties(TFiler& Filer) override;

protected:
    virtual void ContainerChanged() {}

private:
    TELMCustomContainer* FContainer = nullptr;
    TELMChangeLink FLink;
    int32_t FListIndex = 0;
    int32_t FItemIndex = 0;
};

// The global default lists (the default container's bitmap and image lists) by reference:
// ELMIsGlobalList tests for them, ELMWriteGlobalListRef writes "ELMBML30" or "ELMIML30" and
// ELMReadGlobalListRef answers the list such a name stands for (null for another text).
bool ELMIsGlobalList(const TELMCustomContainer* List);
void ELMWriteGlobalListRef(TWriter& Writer, const TELMCustomContainer* List);
TELMCustomContainer* ELMReadGlobalListRef(TReader& Reader);
// The default container's two lists; set by the default container while it lives.
void ELMSetGlobalLists(TELMCustomContainer* BitmapList, TELMCustomContainer* ImageList);
