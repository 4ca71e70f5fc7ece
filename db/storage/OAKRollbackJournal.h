// The rollback journal of a disk database: before a commit overwrites the first byte of the database, the stored
// bytes of everything the commit will overwrite (its changed pages, the free-space map pages its frees touch, and
// the file header; the pages it frees are not written until it has finished) go to the journal file beside the
// database and are flushed. A commit that
// finishes invalidates the journal (its signature is overwritten with zeros; the file stays for the next commit);
// one cut short leaves it valid, and the next process that takes the header lock writes the images back, which
// leaves the file as the last finished commit left it.
//
// The journal's file name is the database file's name followed by ".journal". Little-endian; the CRC32 of
// OAKCRC32.h started from 0xFFFFFFFF.
//
// | offset | size     | content                                                                          |
// |--------|----------|----------------------------------------------------------------------------------|
// | 0      | 16       | signature "OAKTREE-ROLLBACK"                                                     |
// | 16     | u32      | journal format, 1                                                                |
// | 20     | u16      | page size of the database                                                        |
// | 22     | u16      | zero                                                                             |
// | 24     | i64      | database start S within its file                                                 |
// | 32     | i64      | size of the database file before the commit                                      |
// | 40     | u32      | commit counter of the file header before the commit                              |
// | 44     | u32      | image count n                                                                    |
// | 48     | u64      | byte length of the images                                                        |
// | 56     | u32      | CRC32 of the images                                                              |
// | 60     | u32      | CRC32 of bytes 0 .. 59                                                           |
// | 64     | ...      | n images, one after another; bytes after them (left from a longer journal) are   |
// |        |          | ignored                                                                          |
//
// Image:
//
// | offset | size     | content                                                                          |
// |--------|----------|----------------------------------------------------------------------------------|
// | 0      | i32      | page number, or -1 for the file header                                           |
// | 4      | u32      | length L: the page size for a page, 76 for the file header                       |
// | 8      | L        | the bytes as stored before the commit (encrypted pages stay encrypted)           |
//
// A journal is valid only when every field checks: signature, format, both CRCs, lengths that fit in the file,
// page numbers and image lengths that fit the database. A torn or foreign journal is not valid and is never
// written back. The journal names its database by its first image, the file header as it was, which carries the
// database's identity and the commit stamp of the state the commit started from (OAKDiskPageManager.h): the page
// manager writes a journal back only over the file of that identity, geometry and stamp (not over a copy of the
// file that took commits of its own), and only when that image is a sound header counting every page the journal
// holds. A valid journal belongs to the unfinished commit only while the file header's commit counter
// equals the journal's: a finished commit sets the state to 2 and raises the counter, flushed, before the journal
// is invalidated. The header's state 1 is written but not flushed before the pages are overwritten, so after a
// power cut it may be lost: the opening of a file therefore rolls back a journal of the header's counter whatever
// the state says, while later header reads of a running process look for one only when the state is 1.
//
// Errors raised: 30712 "Cannot write rollback journal '%s'. ErrorCode:%d. ErrorMessage: %s", 30714 "Cannot read
// rollback journal '%s'. ErrorCode:%d. ErrorMessage: %s".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/os/Handles.h"
#include "platform/os/SysTypes.h"

struct TFileSlice;

inline constexpr int32_t OAKJournalHeaderSize = 64;
inline constexpr int32_t OAKJournalHeaderImage = -1;

struct TOAKJournalImage {
    int32_t PageNo = OAKJournalHeaderImage;
    std::vector<uint8_t> Bytes;
};

struct TOAKJournal {
    uint16_t PageSize = 0;
    int64_t DatabaseStart = 0;
    int64_t FileSize = 0;
    uint32_t CommitCounter = 0;
    std::vector<TOAKJournalImage> Images;
};

// The journal file beside a database file.
AnsiString OAKJournalFileName(const AnsiString& databaseFileName);

// The journal's bytes.
std::vector<uint8_t> EncodeJournal(const TOAKJournal& journal);
// Decodes and checks a journal's bytes; false when they are not a valid journal. Never raises for their content.
bool DecodeJournal(const uint8_t* bytes, size_t size, TOAKJournal& journal);

// Writes the journal over the start of the journal file (created when missing, and then its folder synced) and
// flushes it to the disk; raises 30712 (and invalidates what was written) when that fails.
void WriteJournalFile(const AnsiString& fileName, const TOAKJournal& journal);

// Writes a journal file without holding its images: each image goes out as it is added, through a staging buffer
// the caller lends (and keeps for the next journal), and Finish puts the header in front of them and flushes the
// file. Until Finish has written the header, the file holds no valid journal of these images. The journal given
// to the constructor supplies the header fields; its images are not read.
class TOAKJournalWriter {
public:
    // Opens the journal file, creating it when missing; raises 30712 when it cannot.
    TOAKJournalWriter(const AnsiString& fileName, const TOAKJournal& header, std::vector<uint8_t>& staging);
    ~TOAKJournalWriter();
    TOAKJournalWriter(const TOAKJournalWriter&) = delete;
    TOAKJournalWriter& operator=(const TOAKJournalWriter&) = delete;

    void Add(int32_t pageNo, const uint8_t* bytes, size_t length);
    // Adds the images of count adjacent pages from firstPageNo on, whose bytes lie one after another; a long run
    // is written at once from the caller's bytes, without staging it.
    void AddPages(int32_t firstPageNo, int32_t count, const uint8_t* bytes, size_t pageLength);
    // Writes the header and flushes the file (and its folder when the file was created); raises 30712, and
    // invalidates what was written, when any write failed.
    void Finish();

private:
    // Writes the staged bytes; more says whether more images follow.
    void WriteStaged(bool more);

    AnsiString FFileName;
    TOAKJournal FHeader;
    std::vector<uint8_t>& FStaging;
    THandle FFile;
    bool FCreated = false;
    bool FOk = true;
    bool FTooLarge = false;
    uint32_t FCount = 0;
    // Bytes of images written or staged, and the CRC of those written.
    uint64_t FLength = 0;
    uint32_t FCRC = 0;
    uint32_t FError = 0;
    // The image headers and the pieces of the write of AddPages, kept between calls.
    std::vector<uint8_t> FHeads;
    std::vector<TFileSlice> FSlices;
};
// Reads and checks the journal file; false when there is none or it is not valid. A read the system keeps refusing
// (tried as OAKDatabaseFile.h's ReadFileRetried does) raises 30714: a journal that cannot be read is not taken for
// one that is not there.
bool ReadJournalFile(const AnsiString& fileName, TOAKJournal& journal);
// Overwrites the journal's signature; true when no valid journal is left.
bool InvalidateJournalFile(const AnsiString& fileName);
// Removes the journal file and syncs its folder; true when it is gone for good.
bool RemoveJournalFile(const AnsiString& fileName);
