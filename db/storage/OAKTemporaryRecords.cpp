/*
 * Stores fixed-size records in insertion order and names each by its zero-based index, packed into
 * a record ID. Records fill a growing memory block first; once that holds FMemoryLimit records,
 * later ones go through an append buffer to a temporary spill file, unless the manager is
 * memory-only. The newest FBuffered records may therefore not be in the file yet, so reading a
 * spilled record flushes the buffer first. Updates and single deletes are refused: contents shrink
 * only by dropping the last record or emptying everything.
 */
#include "db/storage/OAKTemporaryRecords.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKStreams.h"
#include "platform/rtl/Streams.h"

TOAKTemporaryRecordManager::TOAKTemporaryRecordManager(int32_t recordSize, bool memoryOnly, int32_t growthStep,
                                                       int32_t bufferRecordCount)
    : TOAKTemporaryRecordManager(recordSize, memoryOnly, growthStep, bufferRecordCount,
                                 OAKMemoryManager().GetAvailableMemory()) {}

TOAKTemporaryRecordManager::TOAKTemporaryRecordManager(int32_t recordSize, bool memoryOnly, int32_t growthStep,
                                                       int32_t bufferRecordCount, int64_t availableMemory)
    : FRecordSize(recordSize),
      FBufferRecordCount(bufferRecordCount < 1 ? 1 : bufferRecordCount),
      FMemoryLimit(0),
      FGrowthStep(growthStep < 1 ? 1 : growthStep),
      FMemoryOnly(memoryOnly) {
    if (recordSize <= 0) throw EOAKException(10124, "Invalid record size = %d", {recordSize});
    // Computed here rather than in the initializer list, so that a record size of zero is rejected
    // before the division. With 1000000 bytes available and 100-byte records, 1000 records stay in
    // memory.
    FMemoryLimit = static_cast<int32_t>(availableMemory / 10 / recordSize);
    const int64_t bufferBytes = int64_t(FBufferRecordCount) * recordSize;
    // Block sizes are 32-bit. This check also guarantees that the byte count in FlushAppendBuffer
    // cannot overflow.
    if (bufferBytes > std::numeric_limits<int32_t>::max())
        throw EOAKException(10124, "Invalid record size = %d", {recordSize});
    FAppendBuffer = static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(static_cast<int32_t>(bufferBytes)));
}

TOAKTemporaryRecordManager::~TOAKTemporaryRecordManager() {
    OAKMemoryManager().FreeBlock(FRecords);
    OAKMemoryManager().FreeBlock(FAppendBuffer);
}

// Every exception becomes a false result. The counters move only after the record's bytes are
// copied, so a failed insert does not count the record.
bool TOAKTemporaryRecordManager::InsertRecord(int32_t, const uint8_t* record, TOAKRecordID& id) {
    try {
        if (FInMemoryCount >= FCapacity) {
            // Growth is clamped to FMemoryLimit, so spilling starts with exactly that many records
            // in memory. File offsets depend on this, as they are counted from FMemoryLimit. A
            // limit of 0 sends the very first record here.
            if (!FMemoryOnly && FCapacity >= FMemoryLimit) {
                // Past the memory limit: through the append buffer to the spill file.
                if (!FSpill) FSpill = TOAKFileStream::CreateTemporary();
                // Must run before FRecordCount is raised, because the flush derives its file
                // position from that count.
                if (FBuffered == FBufferRecordCount) FlushAppendBuffer();
                std::memcpy(FAppendBuffer + int64_t(FBuffered) * FRecordSize, record, static_cast<size_t>(FRecordSize));
                ++FBuffered;
                id = Int64ToRecordID(FRecordCount);
                ++FRecordCount;
                NoteChange();
                return true;
            }
            // Grows by half of what it holds, at least the step: each record is moved a bounded number of times.
            int64_t capacity = int64_t(FCapacity) + std::max<int64_t>(FGrowthStep, FCapacity / 2);
            // With a step of 10 and a limit of 80, the capacity goes 10, 20, 30, 45, 67, 80.
            if (!FMemoryOnly && capacity > FMemoryLimit) capacity = FMemoryLimit;
            // The block's size is a 32-bit count: the growth stops short of it while a record still fits.
            const int64_t largest = std::numeric_limits<int32_t>::max() / FRecordSize;
            // When the block already holds the largest number of records, the capacity is not
            // lowered; the check below then throws and the insert answers false.
            if (capacity > largest && largest > FCapacity) capacity = largest;
            const int64_t bytes = capacity * FRecordSize;
            if (bytes > std::numeric_limits<int32_t>::max())
                throw EOAKException(10600, "Out of memory (%d bytes requested)", {std::numeric_limits<int32_t>::max()});
            if (FRecords)
                OAKMemoryManager().ReallocBlock(FRecords, static_cast<int32_t>(bytes), false);
            else
                FRecords = static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(static_cast<int32_t>(bytes)));
            FCapacity = static_cast<int32_t>(capacity);
        }
        std::memcpy(FRecords + int64_t(FInMemoryCount) * FRecordSize, record, static_cast<size_t>(FRecordSize));
        ++FInMemoryCount;
        id = Int64ToRecordID(FRecordCount);
        ++FRecordCount;
        NoteChange();
        return true;
    } catch (...) {
        return false;
    }
}

bool TOAKTemporaryRecordManager::UpdateRecord(int32_t, const uint8_t*, const TOAKRecordID&) { return false; }

bool TOAKTemporaryRecordManager::DeleteRecord(int32_t, const TOAKRecordID&) { return false; }

void TOAKTemporaryRecordManager::RemoveLastRecord() {
    if (FRecordCount == 0) return;
    // The newest record is looked for where it was put last: in the buffer, then in memory if
    // nothing has spilled, else in the file.
    if (FBuffered > 0)
        --FBuffered;
    else if (FRecordCount <= FInMemoryCount)
        --FInMemoryCount;
    // Otherwise it is already in the spill file, where the next flush writes over it.
    --FRecordCount;
    NoteChange();
}

void TOAKTemporaryRecordManager::FlushAppendBuffer() {
    if (FBuffered > FBufferRecordCount)
        throw EOAKException(10126, "Invalid record count = %d. Limit is %d", {FBuffered, FBufferRecordCount});
    if (FBuffered == 0) return;
    // FRecordCount includes the buffered records, so taking them off gives the slot of the first
    // one. With a limit of 1000, 1050 records, 20 buffered and 64 bytes each, this is 30 * 64 =
    // 1920, the offset ReadFromFile computes for index 1030.
    const int64_t position = (FRecordCount - FMemoryLimit - FBuffered) * FRecordSize;
    const int64_t reached = FSpill->Seek(position, soFromBeginning);
    if (reached != position)
        throw EOAKException(10128, "Cannot set stream position to %d. Position = %d, Size = %d",
                            {position, reached, FSpill->GetSize()});
    const int32_t bytes = FBuffered * FRecordSize;
    if (FSpill->Write(FAppendBuffer, bytes) != bytes) throw EOAKException(10125, "Error writing to stream");
    // Reset only after a complete write, so a failed flush keeps its records buffered for another
    // attempt.
    FBuffered = 0;
}

void TOAKTemporaryRecordManager::ReadFromFile(int64_t index, void* record) {
    // The wanted record may still be in the buffer; flushing means the file is the only place to
    // look.
    FlushAppendBuffer();
    const int64_t position = (index - FMemoryLimit) * FRecordSize;
    const int64_t reached = FSpill->Seek(position, soFromBeginning);
    if (reached != position)
        throw EOAKException(10129, "Cannot set stream position to %d. Position = %d, Size = %d",
                            {position, reached, FSpill->GetSize()});
    const int32_t done = FSpill->Read(record, FRecordSize);
    if (done != FRecordSize)
        throw EOAKException(
            10130, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
            {position, FSpill->GetSize(), FRecordSize, done});
}

// Any Exception raised inside, including the seek and read errors of the spill file, reaches the
// caller as 10127.
void TOAKTemporaryRecordManager::ReadRecord(int64_t index, void* record) {
    try {
        if (index < 0 || index >= FRecordCount) throw EOAKException(10127, "Error retreiving record");
        if (index < FInMemoryCount)
            std::memcpy(record, FRecords + index * FRecordSize, static_cast<size_t>(FRecordSize));
        else if (FSpill)
            ReadFromFile(index, record);
        else
            throw EOAKException(10127, "Error retreiving record");
    } catch (const Exception&) {
        throw EOAKException(10127, "Error retreiving record");
    }
}

// Turns a navigation request into a record index, then reads it. AtBOF is tested before AtEOF, so
// it wins if both are set. The ID and both flags change only on success, so a failed move leaves
// the request where it stood.
void TOAKTemporaryRecordManager::GetRecord(int32_t, TOAKNavigationRequest& request) {
    if (FRecordCount == 0) {
        request.Result = nrEOF;
        return;
    }
    int64_t index = -1;
    if (request.AtBOF) {
        request.Result = request.Direction == grmNext ? nrFound : request.Direction == grmPrior ? nrBOF : nrNotFound;
        if (request.Direction == grmNext) index = 0;
    } else if (request.AtEOF) {
        request.Result = request.Direction == grmPrior ? nrFound : request.Direction == grmNext ? nrEOF : nrNotFound;
        if (request.Direction == grmPrior) index = FRecordCount - 1;
    } else {
        const int64_t i = RecordIDToInt64(request.RecordID);
        switch (request.Direction) {
            case grmNext:
                // With 5 records, moving on from index 3 finds 4, and moving on from 4 answers
                // nrEOF. An index past the end, left from before a removal, also answers nrEOF.
                request.Result = i >= FRecordCount - 1 ? nrEOF : nrFound;
                index = i + 1;
                break;
            case grmPrior:
                request.Result = i < 1 ? nrBOF : nrFound;
                index = i - 1;
                break;
            default:
                request.Result = i < FRecordCount ? nrFound : nrNotFound;
                index = i;
                break;
        }
    }
    if (request.Result != nrFound) return;
    try {
        // The buffer is optional: without one the request only moves. A failed read is reported as
        // nrNotFound, not thrown.
        if (request.RecordBuffer) ReadRecord(index, request.RecordBuffer);
    } catch (const Exception&) {
        request.Result = nrNotFound;
        return;
    }
    request.RecordID = Int64ToRecordID(index);
    request.AtBOF = 0;
    request.AtEOF = 0;
}

void TOAKTemporaryRecordManager::Empty(int32_t) {
    // The memory limit and the append buffer are kept, so the manager can be filled again; a new
    // spill file is created when it is next needed.
    FRecordCount = 0;
    NoteChange();
    FInMemoryCount = 0;
    FCapacity = 0;
    FBuffered = 0;
    OAKMemoryManager().FreeBlock(FRecords);
    FSpill.reset();
}

int32_t TOAKTemporaryRecordManager::CompareRecordIDs(const TOAKRecordID& a, const TOAKRecordID& b) const {
    // Compared as whole indexes, which gives insertion order. PageNo alone would not do, as it
    // turns negative from index 2147483648 on.
    const int64_t x = RecordIDToInt64(a), y = RecordIDToInt64(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int64_t TOAKTemporaryRecordManager::GetApproxRecNo(int32_t, const TOAKRecordID& id) {
    const int64_t index = RecordIDToInt64(id);
    // Record numbers start at 1, so index 0 answers 1; an index past the last record answers -1.
    return index < FRecordCount ? index + 1 : -1;
}

int64_t TOAKTemporaryRecordManager::RecordIDToInt64(const TOAKRecordID& id) {
    // The unsigned cast stops sign extension: PageNo -1 with RecordNo 0 is index 4294967295, not
    // -1.
    return int64_t(static_cast<uint32_t>(id.PageNo)) | (int64_t(id.RecordNo) << 32);
}

TOAKRecordID TOAKTemporaryRecordManager::Int64ToRecordID(int64_t index) {
    TOAKRecordID id;
    // The low 32 bits go to PageNo and the next 16 to RecordNo, so index 4294967301 becomes PageNo
    // 5, RecordNo 1. Indexes must fit in 48 bits to survive the round trip.
    id.PageNo = static_cast<int32_t>(static_cast<uint32_t>(index));
    id.RecordNo = static_cast<uint16_t>(index >> 32);
    return id;
}
