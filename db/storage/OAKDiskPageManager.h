// The page manager of a disk database: the database file with its header, key check block, lock area and
// object-id counter, page positions, page stamps, page encryption with a CRC of the plain data, commits that mark
// the header while they write, and the byte locks on the file's own bytes.
//
// A database may start anywhere inside its file (S below): it is found by its signature. One object serves one
// database for its lifetime: its page cache is not emptied when the file is closed. It owns the database file,
// the free-space manager and the table pages cache.
//
// Database layout (offsets from S; little-endian):
//
// | offset | size            | content                                                                      |
// |--------|-----------------|------------------------------------------------------------------------------|
// | 0      | 76              | file header (below)                                                          |
// | 76     | 280             | key check block (below)                                                      |
// | 356    | 20              | lock area: u16 its size (20), 18 zero bytes; bytes 359 and 360 are lock bytes |
// | 376    | 4               | u32 next object id; byte 376 is also its lock byte                           |
// | 380    | count x size    | pages 0, 1, 2 ...; page n at S + 380 + n x page size                          |
//
// File header (76 bytes):
//
// | offset | type     | field                                                           | at creation      |
// |--------|----------|-----------------------------------------------------------------|------------------|
// | 0      | 16 bytes | signature "OAKTREE-DATABASE"                                    |                  |
// | 16     | u16      | header size                                                     | 76               |
// | 18     | f64      | format version                                                  | 5.02             |
// | 26     | u16      | page size                                                       | given            |
// | 28     | u16      | extent size (pages per extent of the free-space map)            | given            |
// | 30     | i32      | page count                                                      | 0                |
// | 34     | i32      | last used page number, -1 = none                                | -1               |
// | 38     | u32      | commit counter (commits that changed pages)                     | 0                |
// | 42     | u8       | state: 2 consistent, 1 a commit is being written                | 2                |
// | 43     | u8       | encrypted: 255 with a key string, else 0                        |                  |
// | 44     | u8       | settings byte: one byte kept for the session layer (rebuilds)   | 0                |
// | 45     | u64      | identity: random, never 0; 0 in files made before it existed,   | random           |
// |        |          | which get one at their next commit                              |                  |
// | 53     | u64      | commit stamp: random, drawn anew by the last header write of    | random           |
// |        |          | every commit; 0 in files last written by versions without it    |                  |
// | 61     | i32      | missing pages: pages in use that the file lacked when an        | 0                |
// |        |          | opening found it cut short; 0 = none. Kept until a rebuild      |                  |
// | 65     | i32      | first page of the gap: the whole pages the file held then       | 0                |
// | 69     | i32      | end of the gap: the page count of the header that found it;     | 0                |
// |        |          | pages from offset 65's up to this one are missing               |                  |
// | 73     | 3 bytes  | zero                                                            |                  |
//
// Key check block (280 bytes at offset 76):
//
// | offset | type      | field                                                                        |
// |--------|-----------|------------------------------------------------------------------------------|
// | 0      | u16       | block size, 280                                                              |
// | 2      | u8        | cipher id of the database (0-7, crypto/PageCipher.h)                         |
// | 3      | u8        | zero                                                                         |
// | 4      | 256 bytes | check data: random bytes 0..254, stored encrypted with the key string        |
// | 260    | u32       | CRC32 of the 256 plain check bytes                                           |
// | 264    | 16 bytes  | zero                                                                         |
//
// Commits are whole or absent: before a commit overwrites anything, the stored bytes of every page it writes, of
// the free-space map pages its frees touch and of the file header go to the rollback journal beside the file
// (OAKRollbackJournal.h); the header state is 1 while the commit writes and 2 again after its last write, then the
// journal goes. The pages a commit frees are released in the map, in one write of each map page, and are not
// written while it runs: their freed mark (stamp 0x7fffffff) is written once the commit has finished, still under
// the header lock. A mark lost to a power cut leaves a page the map calls free holding its old bytes, which
// nothing reads. A commit that fails part-way writes the journal's images back and gives up the
// session's changes. Whoever next takes the header lock of a file left with a journal of its current commit
// counter (a process that died while committing) writes the images back first; the opening of the file does so
// whatever the state says, since the state 1 is not flushed before the pages are written and a power cut may
// lose it. The header is written back last, so that one cut short leaves the state 1 for the next try. When the
// writing back of a failed commit that had begun writing over the file fails too, in whole or in part, nothing this
// object holds of the file can be trusted: it drops its cached pages and its free-space map, and every later read and write of the file raises
// 30717 until the file is closed; the journal stays for the next opening, in this process or another, to write
// back. A file whose state is 1 without such a journal still needs repair. A journal is written back only when
// its first image is this database's file header at the journal's commit counter: a sound header of the same
// identity, geometry and commit stamp. A journal of another file (a file put in place of the one it was made for,
// or a copy of this one that took commits of its own since: it shares the identity and may share the counter, but
// not the stamp) is ignored and left as it is; this file's next commit writes its own journal over it.
//
// Writes outside the journal never leave the file unopenable: the file's growth and the free-space map pages made
// for it are flushed before any header counts them, and a header that counts fewer pages is flushed before the
// file is cut. An opening that still meets a header counting pages past the end of the file (written by an older
// version, or written back with a journal of one) rolls back an interrupted commit first and then makes the header
// count the whole pages the file holds: every finished commit flushed its pages, so the missing ones hold nothing
// it wrote. That holds only while the free-space map marks none of the missing pages in use: a file cut short
// (copied or written back in part) lacks pages its tables use. Its opening counts them (GetMissingPages) and asks for a
// repair; the open writes nothing, and every header written afterwards carries the count and the gap (the missing
// pages' range) at offset 61 and counts at least the gap's pages, so that every later opening finds the damage again,
// whatever was written meanwhile, until a rebuild replaces the file. Before the file first grows, such a header is
// written and flushed: grown over the gap with zeros, the file would no longer show what it lacks. A journal written
// back never grows the file either (a commit leaves the file at least as long as its journal recorded, so a shorter
// one was cut): the images of pages it no longer holds are left out, the header written back keeps the count the
// stored one carried, and the pages are counted missing after it as at any opening. The gap's pages are never handed out, freed,
// written or read: a read finds no page there, as past the end of the file, and the first growth of the file goes past
// the whole gap, which it marks in use in the map (making the map pages among them again). The count reads no more than
// the map pages that cover the missing pages below the last used one (stored plain in an encrypted file too, so it is
// made before the key is checked); a sound file reads nothing for it.
//
// Pages carry the 32-byte page header of OAKPage.h and 8 zero bytes of their own (header size 40). In an
// encrypted database the data area of every page except the free-space pages is stored encrypted with the cipher
// id in header byte 20 and the CRC32 of the plain data at header offset 14; a page stored plain (the direct
// internal files) carries cipher id 255. The stamp at header offset 4 grows with every write and never reaches
// 0x7ffffffd; 0x7fffffff marks a freed or unreadable page.
//
// Everything read from the file is checked before use: a damaged or foreign file raises EOAKException.
// Codes of this unit beyond the file's own: 10459-10477, 20196-20198, 20213, 20230, 20236, 20237, 30399-30406,
// 30434-30446, 30715 (EOAKFileCutShort, OAKException.h: a file cut inside what precedes its pages), and
//   30710 "Unknown page encryption algorithm %d"    a cipher id outside 0-7 for an encrypted database
//   30711 "Invalid database header (%s)"             a header field that the file cannot hold
//   30712 the rollback journal cannot be written (OAKRollbackJournal.h)
//   30713 "Cannot roll back the interrupted commit of '%s': %s"   writing a journal's images back failed
//   30714 the rollback journal cannot be read (OAKRollbackJournal.h)
//   30717 EOAKFileUnusable (OAKException.h): every read and write after a failed commit whose writing back failed
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/OAKPage.h"
#include "platform/os/SysTypes.h"

class TOAKDatabaseFile;
class TOAKDatabaseFreeSpaceManager;
class TOAKDiskTablePagesCacheManager;
struct TOAKJournal;
struct TFileSlice;

inline constexpr int32_t OAKFileHeaderSize = 76;
inline constexpr int32_t OAKKeyBlockSize = 280;
inline constexpr int32_t OAKLockAreaSize = 20;
inline constexpr int32_t OAKDiskPageHeaderSize = 40;
inline constexpr const char* OAKDatabaseSignature = "OAKTREE-DATABASE";
inline constexpr double OAKDatabaseVersion = 5.02;

// The key string and the cipher id of a database; the database is encrypted when the key string is not empty.
struct TOAKCryptoSettings {
    AnsiString Key;
    uint8_t CipherID = 0;
};

class TOAKDiskPageManager : public TOAKPageManager {
public:
    TOAKDiskPageManager();
    ~TOAKDiskPageManager() override;

    void CreateDatabase(const AnsiString& fileName, const TOAKCryptoSettings& crypto, uint16_t extentSize,
                        uint16_t pageSize);
    // multiUser comes back false when the file is opened exclusively; readOnly is set when the file cannot be
    // written; needsRepair when a commit was interrupted, the format is older than 2.99 or pages in use are missing.
    void OpenDatabaseFile(const AnsiString& fileName, const TOAKCryptoSettings& crypto, bool& multiUser, bool exclusive,
                          bool& needsRepair, bool& readOnly);
    void CloseDatabaseFile();

    int32_t GetPageCount() override;
    bool IsPageValid(uint32_t session, TOAKPage* page) override;
    void PageLoaded(uint32_t session, TOAKPage* page) override;
    void InternalAllocatePage(TOAKPage* page) override;
    void InternalFreePage(int32_t pageNo) override;
    // False, with the page cleared and marked unreadable, for a page the header or the file does not reach, or one
    // in the gap of a file found cut short; a read
    // the system keeps refusing raises 20197 with its reason instead, so that it is never taken for damage.
    bool InternalReadPage(TOAKPage* page) override;
    // Reads pages of adjacent numbers in one request where the file is shared (where pages are read ahead
    // otherwise, one by one); answers whether each read as InternalReadPage would.
    void InternalReadPages(TOAKPage* const* pages, int32_t count, bool* read);
    void InternalWritePage(TOAKPage* page) override;
    // The pages' stored forms side by side in one buffer, written in one call.
    void InternalWritePages(TOAKPage* const* pages, int32_t count) override;
    void RemovePage(uint32_t session, int32_t pageNo) override;
    void ApplyChanges(uint32_t session) override;

    // Writes the images of the journal beside the file back when it belongs to the file's current commit (a
    // commit cut short: a valid journal of the header's commit counter, whatever the header's state) and
    // invalidates the journal; true when images were written back. A header of state 1 whose counter is one past
    // the journal's is a finished commit whose last header write was cut after the counter: it gets its state 2.
    // Runs under the header lock.
    bool RecoverInterruptedCommit();

    void LoadFileHeader();
    void SaveFileHeader();
    void LoadKeyBlock();
    void SaveKeyBlock();
    void LoadLockArea();
    void SaveLockArea();

    // Some bytes of one page, straight from or to the file without the cache. The bytes of a page the file does
    // not hold (past its end, or in the gap of a file found cut short) read as zeros, as InternalReadPage finds no
    // page there; a write to a page in the gap is refused.
    void ReadPageBytes(void* buffer, int32_t pageNo, uint16_t offset, uint16_t count);
    void WritePageBytes(const void* buffer, int32_t pageNo, uint16_t offset, uint16_t count);
    // The stamp stored at page position + 4 (multi-user databases).
    uint32_t GetStoredStamp(int32_t pageNo);

    // Whether the file is open so that no other process can open it (read-write, share mode exclusive).
    bool IsSoleOpen() const;
    // File-level locks, each tried OAKFileLockTries times; the header lock nests within this object. On a file
    // open solely the header and object-id locks take no byte lock: no other process can hold one.
    bool LockTables();
    bool UnlockTables();
    bool LockHeader();
    void UnlockHeader();
    bool LockObjectId();
    bool UnlockObjectId();
    bool LockPageByte(int32_t pageNo, int32_t offset);
    bool UnlockPageByte(int32_t pageNo, int32_t offset);
    bool IsPageByteLocked(int32_t pageNo, int32_t offset);
    bool IsPageRegionLocked(int32_t pageNo, int32_t offset, int32_t length);
    // The bytes of a region inside one page, taken and given back as one lock.
    bool LockPageRegion(int32_t pageNo, int32_t offset, int32_t length);
    bool UnlockPageRegion(int32_t pageNo, int32_t offset, int32_t length);

    int32_t GetNextObjectId();
    void InitObjectId();
    void AddPages(int32_t n);
    void RemovePages(int32_t n);
    void TruncateUnusedPages();
    // Writes what the free-space manager holds in memory only, then flushes the file's buffers.
    void FlushDatabaseFile();

    // How many pages in use the file lacks: found by the opening of a file cut short, or by one before it and kept
    // in the header since (0 for a sound file).
    int32_t GetMissingPages() const { return FHeader.MissingPages; }
    // The gap of a file found cut short: the pages from GetMissingFrom up to GetMissingTo, missing whatever the
    // file holds now; both 0 for a sound file. The free-space map pages among them are not missing: the growth
    // that reaches them makes them again.
    int32_t GetMissingFrom() const { return FHeader.MissingPages > 0 ? FHeader.MissingFrom : 0; }
    int32_t GetMissingTo() const { return FHeader.MissingPages > 0 ? FHeader.MissingTo : 0; }
    bool IsMissingPage(int32_t pageNo) const {
        return FHeader.MissingPages > 0 && pageNo >= FHeader.MissingFrom && pageNo < FHeader.MissingTo &&
               !IsFreeSpacePage(pageNo);
    }

    // How many reads since the opening asked for a page the file lacks (cut short, or past the pages the header
    // counts): a failure reading what the opening needs is then told as a file cut short, not as other damage.
    int64_t GetMissingReads() const { return FMissingReads; }

    // The header kept in memory, decoded.
    int32_t GetHeaderPageCount() const { return FHeader.PageCount; }
    int32_t GetLastUsedPage() const { return FHeader.LastUsedPage; }
    void SetHeaderPages(int32_t pageCount, int32_t lastUsedPage);
    uint16_t GetExtentSize() const { return FHeader.ExtentSize; }
    uint32_t GetCommitCounter() const { return FHeader.CommitCounter; }
    uint8_t GetState() const { return FHeader.State; }
    double GetVersion() const { return FHeader.Version; }
    bool GetEncrypted() const { return FEncrypted; }
    uint8_t GetCipherID() const { return FCrypto.CipherID; }
    uint8_t GetSettingsByte() const { return FHeader.SettingsByte; }
    // Stores the settings byte in the header at once, writing that byte alone.
    void SetSettingsByte(uint8_t value);
    bool GetExclusive() const { return FExclusive; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetMultiUser(bool value) {
        FMultiUser = value;
        ForgetReadAhead();
    }
    // Multi-user reads ahead only between these two calls, made by a caller that holds a lock keeping other
    // processes from changing the table's pages, with a stamp that moves whenever another process may have
    // committed the table. Pages read ahead serve later reads between such calls for the same session, table and
    // stamp, the same rule that lets cached pages of the table stand; any other session, table or stamp forgets
    // them first. Between the two calls the page count is read from the file once: the pages of a table that no
    // other process may change lie below it whatever others add meanwhile.
    void BeginLockedReadAhead(uint32_t session, uint32_t tableID, uint32_t stamp);
    void EndLockedReadAhead() {
        FAheadLocked = false;
        FLockedPageCount = -1;
    }
    int64_t GetDatabaseStart() const { return FStart; }
    int64_t GetPagePosition(int32_t pageNo) const;
    bool IsFreeSpacePage(int32_t pageNo) const;

    TOAKDatabaseFile* GetDatabaseFile() const { return FFile.get(); }
    TOAKDatabaseFreeSpaceManager* GetFreeSpaceManager() const { return FFreeSpace.get(); }
    TOAKDiskTablePagesCacheManager* GetTablePagesCache() const { return FTablePagesCache.get(); }

protected:
    void CheckReadablePage(int32_t pageNo) override;
    void RefreshPage(uint32_t session, TOAKPage* page) override;
    void RereadUnreadPage(TOAKPage* page, uint16_t expectedType) override;

private:
    struct THeader {
        char Signature[16] = {};
        uint16_t HeaderSize = OAKFileHeaderSize;
        double Version = OAKDatabaseVersion;
        uint16_t PageSize = 0;
        uint16_t ExtentSize = 0;
        int32_t PageCount = 0;
        int32_t LastUsedPage = -1;
        uint32_t CommitCounter = 0;
        uint8_t State = 2;
        uint8_t Encrypted = 0;
        uint8_t SettingsByte = 0;
        uint64_t Identity = 0;
        uint64_t CommitStamp = 0;
        int32_t MissingPages = 0;
        int32_t MissingFrom = 0;
        int32_t MissingTo = 0;
    };
    void EncodeHeader(uint8_t* bytes) const;
    void DecodeHeader(const uint8_t* bytes, THeader& header) const;
    // The checks every header read passes before its values are used; pagesMayBeMissing lets the page count
    // reach past the end of the file (until DropMissingPages). HeaderFault names the first field that fails, or
    // answers nullptr.
    const char* HeaderFault(const THeader& header, int64_t fileSize, bool pagesMayBeMissing) const;
    void CheckHeader(const THeader& header, int64_t fileSize, bool pagesMayBeMissing = false) const;
    // Makes the header count no page past the end of the file: on the disk too when none of them is in use. Pages
    // in use past the end are counted missing, with the gap they lie in.
    void DropMissingPages();
    // Writes the header with the count and the gap of a file found cut short and flushes it, once after each time
    // they changed or were written over: before the file grows, as nothing else then shows the gap.
    void StoreDamage();
    // The whole pages the file holds past its header.
    int64_t HeldPageCount() const;
    // The header in memory counts no page past the end of the file.
    void CountOnlyHeldPages();
    // How many of the pages from `from` to `last` the free-space map marks in use, for a file holding `held` pages.
    // A page whose map page is itself missing or unreadable counts as in use: nothing tells that it is free.
    int64_t CountUsedPages(int64_t held, int64_t from, int64_t last);
    void SetPositions(int64_t start);
    void SetPageSize(uint16_t pageSize);
    int64_t FindDatabaseSignature();
    void CheckOpen(int32_t errorCode) const;
    bool LockFileByte(int64_t position);
    bool UnlockFileByte(int64_t position);
    void CheckPageNo(int32_t pageNo) const;
    // Encrypts or decrypts the page's data area in place with the cipher id.
    void CryptData(TOAKPage* page, uint8_t cipherID, bool encrypt);
    // The page's stored bytes. In single-user mode a page read shortly after the one before it in the file
    // brings the pages behind it along in the same request, and those are served from the read-ahead buffer
    // until anything is written to the file. In multi-user mode every page comes from the file, since another
    // process may have written it, except between BeginLockedReadAhead and EndLockedReadAhead; free-space pages,
    // which no table lock covers, always do.
    bool ReadStoredPage(uint8_t* buffer, int32_t pageNo);
    // In multi-user mode, reads the header again when the page lies beyond the pages it counts.
    void ReloadHeaderToReach(int32_t pageNo);
    // The checks and the decryption of a page whose stored bytes are in its buffer; clears it when they fail.
    bool TakeStoredPage(TOAKPage* page, bool stored);
    void ForgetReadAhead() {
        FAheadCount = 0;
        FAheadPaused = true;
    }
    // Writes the journal file of the before-images of everything the session's commit will overwrite.
    void WriteJournal(uint32_t session, const AnsiString& fileName);
    // Writes a journal's images back but those of pages past the end of the file, and makes the memory forget what
    // it held of the pages and the header. Raises 30713 when it fails.
    void RestoreJournal(const TOAKJournal& journal);
    // After a failed commit whose images could not all be written back: forgets what this object holds of the file
    // and has the file refuse every later read and write with 30717.
    void RefuseAfterFailedRollback();
    // Whether the journal's first image is a sound file header of this database in the very state the journal's
    // commit started from (identity, counter and commit stamp), counting every page the journal holds.
    bool HeaderImageFits(const TOAKJournal& journal) const;
    // Reads, checks and takes the stored header; under the header lock.
    void ReadHeaderFromFile(bool recover);

    std::unique_ptr<TOAKDatabaseFreeSpaceManager> FFreeSpace;
    std::unique_ptr<TOAKDatabaseFile> FFile;
    THeader FHeader;
    uint8_t FKeyBlock[OAKKeyBlockSize] = {};
    TOAKCryptoSettings FCrypto;
    bool FEncrypted = false;
    uint8_t FLockArea[OAKLockAreaSize] = {};
    int32_t FHeaderLockCount = 0;
    // Set while this object writes a commit, so that its own state 1 is not taken for one cut short.
    bool FCommitting = false;
    // While a commit writes: the list of the pages it frees, released in the map together and marked freed once it
    // has finished (the commit's own).
    std::vector<int32_t>* FFreedInCommit = nullptr;
    // Writes the freed mark into each page the file still holds; a mark that cannot be written is left out.
    void MarkFreed(const std::vector<int32_t>& pageNos);
    // The header flushed last by StoreDamage carries the missing pages counted now.
    bool FDamageStored = false;
    int64_t FMissingReads = 0;
    void NoteMissingRead() {
        if (FHeader.MissingPages > 0) ++FMissingReads;
    }
    bool FExclusive = false;
    bool FReadOnly = false;
    int64_t FStart = 0;
    int64_t FKeyBlockPos = 0;
    int64_t FLockAreaPos = 0;
    int64_t FObjectIdPos = 0;
    int64_t FPagesPos = 0;
    std::unique_ptr<TOAKDiskTablePagesCacheManager> FTablePagesCache;
    // Stored bytes of FAheadCount pages from page FAheadFirst on; the page read last outside them.
    std::vector<uint8_t> FAheadBytes;
    // Stored forms of the pages of one write or one read of several pages, kept between uses.
    std::vector<uint8_t> FWriteBytes;
    // FWriteBytes made room for count pages: it only grows, so runs of changing lengths do not zero it again.
    uint8_t* RunBytes(int32_t count);
    // The pieces of one write of several pages: their buffers, or their stored forms in FWriteBytes.
    std::vector<TFileSlice> FWriteSlices;
    // The range of the pages written since the disk was last asked to start on them, and its written bytes.
    int64_t FWriteBackFrom = 0;
    int64_t FWriteBackTo = 0;
    int64_t FWriteBackBytes = 0;
    // The staging buffer of the journal writer, kept between commits.
    std::vector<uint8_t> FJournalBytes;
    int32_t FAheadFirst = 0;
    int32_t FAheadCount = 0;
    // Multi-user: whether reading ahead is allowed now, and the session, table and stamp the buffer was read under.
    bool FAheadLocked = false;
    // The page count read first between BeginLockedReadAhead and EndLockedReadAhead; -1 before.
    int32_t FLockedPageCount = -1;
    uint32_t FAheadSession = 0;
    uint32_t FAheadTable = 0;
    uint32_t FAheadStamp = 0;
    // The buffer was forgotten since the last read outside it.
    bool FAheadPaused = false;
    int32_t FLastRead = -1;
};
