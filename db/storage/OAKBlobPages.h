// BLOB values of disk tables in pages of type 11: small values packed together on shared pages, large values on
// pages of their own with a list of those pages. A value is kept in its compressed form (the bytes of a
// compressed BLOB stream) with the stream's three header words.
//
// BLOB reference (6 bytes in a stored record): u32 page number, u16 BLOB id. Id 0xFFFF: a large BLOB starting
// at the page; id 255: small or large, decided by IsLargeBlob; any other id: a small BLOB on the page. Page
// number 0 or 0xFFFFFFFF: no stored value; a deleted value leaves {0xFFFFFFFF, 0xFFFF}.
//
// BLOB header (22 bytes, little-endian), of each small-BLOB entry and at the start of a large BLOB:
//
// | offset | size | field                                                        |
// |--------|------|--------------------------------------------------------------|
// | 0      | u16  | BLOB id (small entries only)                                 |
// | 2      | u32  | first header word of the compressed BLOB stream              |
// | 6      | i64  | stored size: number of value bytes that follow              |
// | 14     | u32  | second header word                                          |
// | 18     | u32  | third header word                                           |
//
// Small-BLOB page data area: u16 entry count n at 0, then n entries packed from offset 2 without gaps, each a
// BLOB header followed by its stored bytes. Deleting an entry moves the later ones down.
//
// Large BLOB, first page data area:
//
// | offset | size          | content                                               |
// |--------|---------------|-------------------------------------------------------|
// | 0      | 22            | BLOB header (stored size = the whole value)           |
// | 22     | u32           | page where the page list starts                        |
// | 26     | u16           | offset in that page where the page list starts         |
// | 28     | u32           | number of entries in the page list                     |
// | 32     | data size - 32| first bytes of the value                              |
//
// Further value pages hold value bytes from offset 0 to the end of the data area. The page list (i32 page
// numbers of every value page in order, the first included) follows the last value byte on the last value page,
// or starts a new page when that page is full, and continues from offset 0 of further pages, each list page
// chained to the next by the page header's next-page field; a list page holds (data size - offset) div 4 entries.
//
// Everything read from a page is checked against the data size and the page count before use; a page that fails
// raises 10620 "BLOB page is damaged. PageNo=%d (%s)". Other errors: 20171 "Cannot find blob field", 20172
// "Invalid blob field ID", 20290 "Cannot add blob. Page is full: ...".
#pragma once

#include <cstdint>
#include <vector>

class TOAKPage;
class TOAKPageManager;

inline constexpr int32_t OAKBlobHeaderSize = 22;
inline constexpr int32_t OAKLargeBlobDataOffset = 32;
inline constexpr uint16_t OAKLargeBlobID = 0xFFFF;
// The id that names either a small or a large BLOB; never handed out to a new small BLOB.
inline constexpr uint16_t OAKEitherBlobID = 255;

// The first id from start upwards that is not used, wrapping after 0xFFFE to 0; never OAKEitherBlobID nor 0xFFFF,
// which have other meanings in references. used has 0x10000 entries. Raises 20172 when every id is taken.
uint16_t FirstFreeBlobID(uint32_t start, const std::vector<bool>& used);
inline constexpr uint32_t OAKNoBlobPage = 0xFFFFFFFFu;

struct TOAKBlobReference {
    uint32_t PageNo = OAKNoBlobPage;
    uint16_t ID = OAKLargeBlobID;

    // Whether the reference names a stored value.
    bool NamesPage() const { return PageNo != 0 && PageNo != OAKNoBlobPage; }
    void Store(uint8_t* bytes) const;
    static TOAKBlobReference Load(const uint8_t* bytes);
};

struct TOAKBlobHeader {
    uint16_t ID = 0;
    uint32_t Words[3] = {};
    int64_t StoredSize = 0;

    void Store(uint8_t* bytes) const;
    static TOAKBlobHeader Load(const uint8_t* bytes);
};

// A value being worked on by a record buffer. Data is an engine memory block whose size is the stored size; nil
// for an empty value. The entry owns its block.
struct TOAKBlobCacheEntry {
    uint32_t Words[3] = {};
    bool Modified = false;
    uint8_t* Data = nullptr;

    TOAKBlobCacheEntry() = default;
    ~TOAKBlobCacheEntry();
    TOAKBlobCacheEntry(const TOAKBlobCacheEntry&) = delete;
    TOAKBlobCacheEntry& operator=(const TOAKBlobCacheEntry&) = delete;

    int32_t GetSize() const;
    // Replaces the bytes with a copy of size bytes (none when size is 0).
    void SetData(const void* source, int32_t size);
    void FreeData();
};

// A view over one small-BLOB page; it does not own the page.
class TOAKSmallBlobPage {
public:
    explicit TOAKSmallBlobPage(TOAKPage* page);

    uint16_t GetBlobCount() const;
    void SetBlobCount(uint16_t value);
    // Data-area offsets of entry k and of its bytes; k may equal the count (the end of the entries).
    int32_t EntryOffset(int32_t k) const;
    int32_t EntryDataOffset(int32_t k) const { return EntryOffset(k) + OAKBlobHeaderSize; }
    // The end of the last entry.
    int32_t GetEndOffset() const { return EntryOffset(GetBlobCount()); }
    uint16_t NewBlobID() const;

    // Appends the entry's value; indexCount is the page's count in the BLOB page index, for the message of a full
    // page.
    void AddBlob(const TOAKBlobCacheEntry& entry, TOAKBlobReference& ref, int32_t indexCount);
    void DeleteBlob(const TOAKBlobReference& ref, int32_t& freedSize);
    // False, and the entry untouched, when no entry has the reference's id.
    bool ReadBlob(TOAKBlobCacheEntry& entry, const TOAKBlobReference& ref) const;

private:
    // The index of the entry with the id, or -1.
    int32_t FindEntry(uint16_t id, int32_t& offset) const;
    [[noreturn]] void Damaged(const char* what) const;

    TOAKPage* FPage;
};

// Large BLOBs on pages of their own, for one page-manager session.
namespace OAKLargeBlob {
void Write(TOAKPageManager& pm, uint32_t session, const TOAKBlobCacheEntry& entry, TOAKBlobReference& ref);
void Read(TOAKPageManager& pm, uint32_t session, const TOAKBlobReference& ref, TOAKBlobCacheEntry& entry);
void Delete(TOAKPageManager& pm, uint32_t session, const TOAKBlobReference& ref);
// The test of a reference with id 255: whether its page starts a large BLOB. Any error means small.
bool IsLarge(TOAKPageManager& pm, uint32_t session, const TOAKBlobReference& ref);
}  // namespace OAKLargeBlob
