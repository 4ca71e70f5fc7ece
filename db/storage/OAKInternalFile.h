// Internal files: small structured files of a database kept as chains of pages of one page type, linked through
// the next-page field of the page header (-1 ends a chain).
//
// The first page's data area starts with a 10-byte file header; the file data follows it and continues at
// offset 0 of the data area of each following page. File position p lies in chain page (p + 10) div D at data
// offset (p + 10) mod D (D = page data size).
//
// | offset | type | field                                                              |
// |--------|------|--------------------------------------------------------------------|
// | 0      | u8   | 10, the offset of the data within the first page                   |
// | 1      | i32  | stored size in bytes (after compression)                           |
// | 5      | u32  | size of the data before compression (transacted files)             |
// | 9      | u8   | compression algorithm (0 none, 1 zlib, 2 bzip2, 3 PPM)              |
//
// A transacted file is read and written whole through the page manager under a session, so its changes become
// durable at that session's commit; a direct file has a fixed size, is read and written in place in the database
// file outside the cache, is stored unencrypted and offers byte locks on its bytes.
//
// Chains and headers read from the file are checked before use (a link back into the chain, a page of another
// type, a size the chain cannot hold); such damage raises
//   30449 "Internal file is damaged. StartPageNo=%d"
// besides the codes of the operations (30383-30389, 20155-20159, 20187, 20189).
#pragma once

#include <cstdint>
#include <vector>

class TOAKPageManager;
class TOAKDiskPageManager;

inline constexpr int32_t OAKInternalFileHeaderSize = 10;

class TOAKInternalDBTransactedAccessFile {
public:
    TOAKInternalDBTransactedAccessFile(TOAKPageManager* pageManager, uint16_t pageType);

    void Create(uint32_t session);
    void Open(int32_t startPage);
    // Frees the chain at the session's commit; startPage -1 deletes the open file.
    void Delete(uint32_t session, int32_t startPage = -1);
    void GetSize(uint32_t session, bool reread, int32_t& storedSize, uint8_t& algorithm, uint32_t& uncompressedSize);
    // Cuts or lengthens the chain to hold storedSize bytes; pages cut off are freed at the session's commit.
    void SetSize(uint32_t session, int32_t storedSize, uint8_t algorithm, uint32_t uncompressedSize);
    void WriteFile(uint32_t session, const void* buffer, uint8_t compressionLevel, uint8_t algorithm, int32_t count);
    void ReadFile(uint32_t session, void* buffer, bool reread, int32_t count);
    // The whole file into data, its header read once; false, reading nothing, when it holds more than maxSize
    // bytes.
    bool ReadAll(uint32_t session, bool reread, uint32_t maxSize, std::vector<uint8_t>& data);
    // The uncompressed size: the number of bytes ReadFile can give.
    uint32_t GetDataSize(uint32_t session, bool reread);

    int32_t GetStartPage() const { return FStartPage; }
    uint16_t GetPageType() const { return FPageType; }

private:
    void CheckOpen(const char* operation) const;
    int32_t PagesFor(int64_t storedSize) const;
    // A file of one page that stays so takes its header and data in one change of that page; false, nothing
    // written, for any other file.
    bool WriteWithinFirstPage(uint32_t session, const uint8_t* source, int32_t stored, uint8_t algorithm,
                              uint32_t uncompressedSize);
    // The chain's page numbers, at most maxPages of them.
    std::vector<int32_t> Chain(uint32_t session, bool reread, int32_t maxPages);
    // count bytes of the data whose header GetSize gave.
    void ReadData(uint32_t session, void* buffer, bool reread, int32_t count, int32_t stored, uint8_t algorithm,
                  uint32_t size);

    TOAKPageManager* FPageManager;
    int32_t FStartPage = -1;
    uint16_t FPageType;
    // The first page's bytes of a write within it, kept for the next.
    std::vector<uint8_t> FImage;
};

class TOAKInternalDBDirectAccessFile {
public:
    TOAKInternalDBDirectAccessFile(TOAKDiskPageManager* pageManager, uint16_t pageType);

    // Adds the chain under session -2 (durable at that session's commit) and answers its start page.
    int32_t Create(int32_t size);
    void Open(int32_t startPage);
    void Delete(int32_t startPage = -1);
    int32_t GetSize();
    // The page and the offset within it (page header included) of a file position.
    void Seek(int32_t position, int32_t& pageNo, int32_t& offset);
    void DirectReadBuffer(void* buffer, int32_t count, int32_t position);
    void DirectWriteBuffer(const void* buffer, int32_t count, int32_t position);
    // The lock of the whole file: its start page's first byte.
    bool LockFile();
    bool UnlockFile();
    // Whether the lock of the whole file is held, by this process or another; takes nothing.
    bool IsFileLocked();
    bool LockByte(int32_t position);
    bool UnlockByte(int32_t position);
    bool IsByteLocked(int32_t position);
    bool IsRegionLocked(int32_t position, int32_t count);
    // The bytes of a region, as one lock per page it spans; a region not had whole is given back.
    bool LockRegion(int32_t position, int32_t count);
    bool UnlockRegion(int32_t position, int32_t count);

    int32_t GetStartPage() const { return FStartPage; }
    int32_t GetFileSize() const { return FSize; }

private:
    // Calls part(pageNo, offset, count) for the piece of the region in each page it spans, until one answers false.
    template <class F>
    bool ForEachPagePart(int32_t position, int32_t count, F part);
    void CheckOpen(const char* operation) const;
    // Walks the chain through the page headers read straight from the file.
    std::vector<int32_t> ReadChain(int32_t startPage);

    TOAKDiskPageManager* FPageManager;
    int32_t FStartPage = -1;
    uint16_t FPageType;
    int32_t FSize = 0;
    std::vector<int32_t> FPageList;
};
