/*
 * Writes, reads, checks and retires the file of page images that can undo an unfinished commit.
 * TOAKJournalWriter puts the images behind the space of the header, keeping a running length,
 * count and CRC, and Finish writes the header last, because it needs all three. A failed write is
 * remembered in FOk and raised by Finish, so the caller may go on adding without checking.
 * ReadJournalFile loads the file and leaves the judgement to DecodeJournal, which checks each
 * length before it reads by it. EncodeJournal builds the same layout in memory.
 */
#include "db/storage/OAKRollbackJournal.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "db/storage/OAKCRC32.h"
#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKException.h"
#include "platform/os/FileUtils.h"
#include "platform/os/Files.h"
#include "platform/os/OSError.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// Exactly 16 characters; the terminating zero is neither written nor compared.
constexpr char kSignature[] = "OAKTREE-ROLLBACK";
constexpr uint32_t kFormat = 1;
constexpr uint32_t kCRCSeed = 0xFFFFFFFFu;
constexpr int32_t kFileHeaderLength = 76;
constexpr int32_t kImageHeaderSize = 8;
// Where page 0 lies from the database start: header, key check block, lock area, object-id counter.
constexpr int64_t kPagesOffset = 380;
// Journals are read whole; anything larger is not one of ours.
constexpr uint64_t kLargestJournal = uint64_t(1) << 34;

template <class T>
T Get(const uint8_t* p, size_t offset) {
    // Does not check the length: the caller must know that the whole value lies inside the buffer.
    return LoadLE<T>(p + offset);
}

template <class T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value) {
    StoreLE(bytes.data() + offset, value);
}

// The CRC of a whole block in one call. The writer carries its CRC from piece to piece from the
// same seed, and the two must agree for DecodeJournal to accept what was written.
uint32_t CRC(const uint8_t* bytes, uint64_t length) {
    return UpdateCRC32(kCRCSeed, bytes, static_cast<int64_t>(length));
}

[[noreturn]] void WriteFailed(const AnsiString& fileName) {
    // The code is read before anything else can replace it, so a caller must get here with the
    // system error still set.
    const uint32_t code = ::GetLastError();
    throw EOAKException(30712, "Cannot write rollback journal '%s'. ErrorCode:%d. ErrorMessage: %s",
                        {fileName, code, OSErrorMessage(code)});
}

}  // namespace

AnsiString OAKJournalFileName(const AnsiString& databaseFileName) { return databaseFileName + ".journal"; }

namespace {

// Makes the creation or removal of the journal file last: whether a valid journal is found decides whether a
// commit is rolled back.
bool SyncJournalFolder(const AnsiString& fileName) {
    // The folder of "/data/a.journal" is "/data", that of "/a.journal" is "/", and a name without
    // a slash lies in the current folder, ".".
    const AnsiString path = NormalizePath(fileName);
    const auto slash = path.find_last_of('/');
    return SyncFolder(slash == AnsiString::npos ? AnsiString(".")
                      : slash == 0              ? AnsiString("/")
                                                : path.substr(0, slash));
}

// The 64-byte journal header of count images of imagesLength bytes whose CRC is imagesCRC.
std::vector<uint8_t> EncodeHeader(const TOAKJournal& journal, uint32_t count, uint64_t imagesLength,
                                  uint32_t imagesCRC) {
    // The vector starts zeroed, which leaves the unused bytes 22 and 23 zero.
    std::vector<uint8_t> bytes(OAKJournalHeaderSize);
    std::memcpy(bytes.data(), kSignature, 16);
    Put<uint32_t>(bytes, 16, kFormat);
    Put<uint16_t>(bytes, 20, journal.PageSize);
    Put<int64_t>(bytes, 24, journal.DatabaseStart);
    Put<int64_t>(bytes, 32, journal.FileSize);
    Put<uint32_t>(bytes, 40, journal.CommitCounter);
    Put<uint32_t>(bytes, 44, count);
    Put<uint64_t>(bytes, 48, imagesLength);
    Put<uint32_t>(bytes, 56, imagesCRC);
    // Comes last, since it covers the 60 bytes filled above.
    Put<uint32_t>(bytes, 60, CRC(bytes.data(), 60));
    return bytes;
}

void EncodeImageHeader(int32_t pageNo, uint32_t size, uint8_t* bytes) {
    StoreLE(bytes, pageNo);
    StoreLE(bytes + 4, size);
}

}  // namespace

std::vector<uint8_t> EncodeJournal(const TOAKJournal& journal) {
    // The images are built first, because the header carries their length and CRC.
    std::vector<uint8_t> images;
    for (const TOAKJournalImage& image : journal.Images) {
        uint8_t head[kImageHeaderSize];
        EncodeImageHeader(image.PageNo, static_cast<uint32_t>(image.Bytes.size()), head);
        images.insert(images.end(), head, head + kImageHeaderSize);
        images.insert(images.end(), image.Bytes.begin(), image.Bytes.end());
    }
    std::vector<uint8_t> bytes = EncodeHeader(journal, static_cast<uint32_t>(journal.Images.size()), images.size(),
                                              CRC(images.data(), images.size()));
    bytes.insert(bytes.end(), images.begin(), images.end());
    return bytes;
}

// Works on a local result and moves it out at the end, so the caller's journal is unchanged when
// the answer is false.
bool DecodeJournal(const uint8_t* bytes, size_t size, TOAKJournal& journal) {
    // The fixed header must be there before its fields are read; this also keeps the subtraction
    // of its size below from wrapping.
    if (bytes == nullptr || size < static_cast<size_t>(OAKJournalHeaderSize)) return false;
    if (std::memcmp(bytes, kSignature, 16) != 0 || Get<uint32_t>(bytes, 60) != CRC(bytes, 60) ||
        Get<uint32_t>(bytes, 16) != kFormat)
        return false;
    TOAKJournal result;
    result.PageSize = Get<uint16_t>(bytes, 20);
    result.DatabaseStart = Get<int64_t>(bytes, 24);
    result.FileSize = Get<int64_t>(bytes, 32);
    result.CommitCounter = Get<uint32_t>(bytes, 40);
    const uint32_t count = Get<uint32_t>(bytes, 44);
    const uint64_t imagesLength = Get<uint64_t>(bytes, 48);
    if (result.PageSize < 512 || result.DatabaseStart < 0 || result.FileSize < result.DatabaseStart) return false;
    // Bytes past the images are left over from a longer journal written before.
    if (imagesLength > size - OAKJournalHeaderSize) return false;
    // From here on the size ends at the last image, so leftover bytes can neither be read as
    // images nor fail the final check.
    size = static_cast<size_t>(OAKJournalHeaderSize + imagesLength);
    if (Get<uint32_t>(bytes, 56) != CRC(bytes + OAKJournalHeaderSize, imagesLength)) return false;
    // Each image holds at least its own header, so the count cannot exceed what the length allows.
    if (count > imagesLength / kImageHeaderSize) return false;
    uint64_t at = OAKJournalHeaderSize;
    // Reserved after the check of the count, so a false count cannot ask for memory beyond what
    // the images' length allows.
    result.Images.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The position never passes the size, so the difference cannot wrap, where a sum of
        // position and length might.
        if (size - at < static_cast<uint64_t>(kImageHeaderSize)) return false;
        TOAKJournalImage image;
        image.PageNo = Get<int32_t>(bytes, at);
        const uint32_t length = Get<uint32_t>(bytes, at + 4);
        const uint32_t expected = image.PageNo == OAKJournalHeaderImage ? kFileHeaderLength : result.PageSize;
        if (image.PageNo < OAKJournalHeaderImage || length != expected ||
            size - at - kImageHeaderSize < static_cast<uint64_t>(length))
            return false;
        // The page must lie inside the file as it was before the commit.
        if (image.PageNo >= 0) {
            // With a start of 0 and pages of 4096 bytes, page 2 ends at 380 + 3 * 4096 = 12668,
            // and the file must have been at least that long.
            const int64_t end =
                result.DatabaseStart + kPagesOffset + (static_cast<int64_t>(image.PageNo) + 1) * result.PageSize;
            if (end > result.FileSize) return false;
        }
        image.Bytes.assign(bytes + at + kImageHeaderSize, bytes + at + kImageHeaderSize + length);
        at += kImageHeaderSize + length;
        result.Images.push_back(std::move(image));
    }
    // The counted images must fill the stated length exactly.
    if (at != size) return false;
    journal = std::move(result);
    return true;
}

void WriteJournalFile(const AnsiString& fileName, const TOAKJournal& journal) {
    std::vector<uint8_t> staging;
    // The results of the single adds need no check here: Finish raises for a failure in any of
    // them.
    TOAKJournalWriter writer(fileName, journal, staging);
    for (const TOAKJournalImage& image : journal.Images)
        writer.Add(image.PageNo, image.Bytes.data(), image.Bytes.size());
    writer.Finish();
}

namespace {

// Images are written in pieces of about this size.
constexpr size_t kStagedBytes = size_t(1) << 20;
// Runs of pages at least this long are written from the caller's bytes.
constexpr uint64_t kDirectBytes = uint64_t(1) << 16;

}  // namespace

TOAKJournalWriter::TOAKJournalWriter(const AnsiString& fileName, const TOAKJournal& header,
                                     std::vector<uint8_t>& staging)
    : FFileName(fileName), FStaging(staging), FCRC(kCRCSeed) {
    // The fields are copied one by one to leave the images behind, which may be large.
    FHeader.PageSize = header.PageSize;
    FHeader.DatabaseStart = header.DatabaseStart;
    FHeader.FileSize = header.FileSize;
    FHeader.CommitCounter = header.CommitCounter;
    FStaging.clear();
    // The file is written over in place and kept: no file is created or removed for each commit.
    FCreated = !FileExists(fileName);
    // The line above asks whether the file exists before this call can create it. The open keeps
    // old content, and the share mode of 0 keeps other handles out while the journal is written.
    FFile = CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
    if (FFile == INVALID_HANDLE_VALUE) WriteFailed(fileName);
}

TOAKJournalWriter::~TOAKJournalWriter() {
    // Reached with an open file when Finish was not called; the header is then not written.
    // Clearing the staging buffer leaves its memory for the caller's next journal.
    if (FFile != INVALID_HANDLE_VALUE) CloseHandle(FFile);
    FStaging.clear();
}

void TOAKJournalWriter::Add(int32_t pageNo, const uint8_t* bytes, size_t length) {
    if (!FOk) return;
    // The whole journal must stay within 32 bits, as ReadJournalFile takes no larger file. Passing
    // the limit stops all further adds, and Finish reports it.
    const uint64_t total = OAKJournalHeaderSize + FLength + kImageHeaderSize + length;
    if (length > std::numeric_limits<uint32_t>::max() || total > std::numeric_limits<uint32_t>::max()) {
        FOk = false;
        FTooLarge = true;
        return;
    }
    uint8_t head[kImageHeaderSize];
    EncodeImageHeader(pageNo, static_cast<uint32_t>(length), head);
    // Must come before FLength grows, because WriteStaged works out its file position from it.
    // With pages of 4096 bytes an image takes 4104, so 255 fit in the buffer and the 256th sends
    // them out. An image larger than the limit is still staged whole.
    if (FStaging.size() + kImageHeaderSize + length > kStagedBytes) WriteStaged(true);
    FStaging.insert(FStaging.end(), head, head + kImageHeaderSize);
    FStaging.insert(FStaging.end(), bytes, bytes + length);
    FLength += kImageHeaderSize + length;
    ++FCount;
}

void TOAKJournalWriter::AddPages(int32_t firstPageNo, int32_t count, const uint8_t* bytes, size_t pageLength) {
    if (!FOk || count <= 0) return;
    // With pages of 4096 bytes, 15 pages make 61560 bytes and are staged, while 16 make 65664 and
    // go out directly.
    const uint64_t length = static_cast<uint64_t>(count) * (kImageHeaderSize + pageLength);
    // Short runs are staged, so that scattered pages still go out in few large writes.
    if (length < kDirectBytes) {
        for (int32_t i = 0; i < count; ++i)
            Add(firstPageNo + i, bytes + static_cast<size_t>(i) * pageLength, pageLength);
        return;
    }
    if (pageLength > std::numeric_limits<uint32_t>::max() ||
        OAKJournalHeaderSize + FLength + length > std::numeric_limits<uint32_t>::max()) {
        FOk = false;
        FTooLarge = true;
        return;
    }
    // Earlier images go out first, since the CRC must take the bytes in the order they have in the
    // file.
    WriteStaged(true);
    if (!FOk) return;
    // Sized once before the loop: the slices point into this buffer, and growing it later could
    // move it.
    FHeads.resize(static_cast<size_t>(count) * kImageHeaderSize);
    FSlices.clear();
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* head = FHeads.data() + static_cast<size_t>(i) * kImageHeaderSize;
        const uint8_t* page = bytes + static_cast<size_t>(i) * pageLength;
        EncodeImageHeader(firstPageNo + i, static_cast<uint32_t>(pageLength), head);
        // Header and page enter the CRC in the order of the slices, so it matches the bytes as
        // they lie in the file.
        FCRC = UpdateCRC32(FCRC, head, kImageHeaderSize);
        FCRC = UpdateCRC32(FCRC, page, static_cast<int64_t>(pageLength));
        FSlices.push_back({head, static_cast<uint32_t>(kImageHeaderSize)});
        FSlices.push_back({page, static_cast<uint32_t>(pageLength)});
    }
    const uint64_t at = OAKJournalHeaderSize + FLength;
    uint32_t done = 0;
    // A write that stops short counts as a failure too.
    FOk = WriteFileGatherAt(FFile, FSlices.data(), FSlices.size(), static_cast<int64_t>(at), &done) && done == length;
    if (!FOk) FError = ::GetLastError();
    if (FOk) StartFileWriteBack(FFile, static_cast<int64_t>(at), static_cast<int64_t>(length));
    FLength += length;
    FCount += static_cast<uint32_t>(count);
}

void TOAKJournalWriter::WriteStaged(bool more) {
    if (FStaging.empty()) return;
    // The staged bytes end where the images counted so far end.
    const uint64_t at = OAKJournalHeaderSize + FLength - FStaging.size();
    // Pieces reach this point in file order, so the running value equals the CRC of all images
    // taken at once.
    FCRC = UpdateCRC32(FCRC, FStaging.data(), static_cast<int64_t>(FStaging.size()));
    uint32_t done = 0;
    FOk =
        FOk &&
        WriteFileAt(FFile, FStaging.data(), static_cast<uint32_t>(FStaging.size()), static_cast<int64_t>(at), &done) &&
        done == FStaging.size();
    if (!FOk) FError = ::GetLastError();
    // The disk starts on the bytes while more are made; the last ones go with the flush that follows.
    if (FOk && more) StartFileWriteBack(FFile, static_cast<int64_t>(at), static_cast<int64_t>(FStaging.size()));
    // Emptied after a failure as well; the error is kept in FError and later adds return at once.
    FStaging.clear();
}

// To be called once, after the last image, as it closes the file. A journal without images still
// gets a header, with count 0.
void TOAKJournalWriter::Finish() {
    if (FOk) WriteStaged(false);
    if (FOk) {
        const std::vector<uint8_t> header = EncodeHeader(FHeader, FCount, FLength, FCRC);
        uint32_t done = 0;
        // The order matters: header, then the flush of the file, then the sync of the folder when
        // the file is new. Each step runs when the one before it worked.
        FOk = WriteFileAt(FFile, header.data(), static_cast<uint32_t>(header.size()), 0, &done) &&
              done == header.size() && FlushFileBuffers(FFile) && (!FCreated || SyncJournalFolder(FFileName));
        // Taken here because closing and invalidating below may change the system's last error.
        if (!FOk) FError = ::GetLastError();
    }
    // The handle was opened without sharing, so it must be closed before InvalidateJournalFile
    // opens the file again. The invalid value keeps the destructor from closing it twice.
    CloseHandle(FFile);
    FFile = INVALID_HANDLE_VALUE;
    if (FOk) return;
    InvalidateJournalFile(FFileName);
    if (FTooLarge)
        throw EOAKException(30712, "Cannot write rollback journal '%s'. ErrorCode:%d. ErrorMessage: %s",
                            {FFileName, 0, "too large"});
    // Puts back the error of the failed write, which WriteFailed reads.
    SetLastError(FError);
    WriteFailed(FFileName);
}

bool ReadJournalFile(const AnsiString& fileName, TOAKJournal& journal) {
    THandle file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return false;
    int64_t size = 0;
    // A file too short for a header or too long for a 32-bit read length is answered as not valid,
    // without reading it.
    bool ok = GetFileSizeEx(file, &size) && size >= OAKJournalHeaderSize &&
              static_cast<uint64_t>(size) <= kLargestJournal && static_cast<uint64_t>(size) <= UINT32_MAX;
    bool refused = false;
    std::vector<uint8_t> bytes;
    if (ok) {
        // An invalidated journal, the usual case at an opening, is told by its first bytes alone.
        uint8_t head[OAKJournalHeaderSize];
        uint32_t done = 0;
        // A refused read raises further down, while one that ends early just makes the journal not
        // valid.
        refused = !ReadFileRetried(file, head, OAKJournalHeaderSize, 0, &done);
        ok = !refused && done == OAKJournalHeaderSize && std::memcmp(head, kSignature, 16) == 0;
        if (ok) {
            bytes.resize(static_cast<size_t>(size));
            std::memcpy(bytes.data(), head, OAKJournalHeaderSize);
            // The header is already in memory, so the rest is read from offset 64; the buffer then
            // holds the file as DecodeJournal expects it.
            refused = !ReadFileRetried(file, bytes.data() + OAKJournalHeaderSize,
                                       static_cast<uint32_t>(size - OAKJournalHeaderSize), OAKJournalHeaderSize, &done);
            ok = !refused && done == bytes.size() - OAKJournalHeaderSize;
        }
    }
    // Read before the handle is closed, which could replace the code.
    const uint32_t code = ::GetLastError();
    CloseHandle(file);
    if (refused)
        throw EOAKException(30714, "Cannot read rollback journal '%s'. ErrorCode:%d. ErrorMessage: %s",
                            {fileName, code, OSErrorMessage(code)});
    return ok && DecodeJournal(bytes.data(), bytes.size(), journal);
}

bool InvalidateJournalFile(const AnsiString& fileName) {
    THandle file = CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    // A file that cannot be opened but exists may still hold a valid journal, so the answer is
    // false; a missing file counts as done.
    if (file == INVALID_HANDLE_VALUE) return !FileExists(fileName);
    const uint8_t zeros[16] = {};
    uint32_t done = 0;
    // The fresh handle stands at offset 0, so the zeros cover exactly the signature, which
    // ReadJournalFile and DecodeJournal both test.
    const bool ok = WriteFile(file, zeros, sizeof zeros, &done) && done == sizeof zeros;
    CloseHandle(file);
    return ok;
}

bool RemoveJournalFile(const AnsiString& fileName) {
    // A missing file counts as removed, and the folder is then not synced.
    if (!FileExists(fileName)) return true;
    // The sync follows the delete, so true means that both worked.
    return DeleteFile(fileName) && SyncJournalFolder(fileName);
}
