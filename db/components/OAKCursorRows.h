// TOAKCursorRows: changes the rows of an open dataset straight through its cursor, one row buffer of its own
// reused for every row, for a command that changes many rows. Each row is positioned by its record id; the
// dataset's per-row steps (its state changes, events and the re-reading of its buffers after each change) are
// left out, and its buffers are read again once, when the rows are done. The cursor applies what it applies to
// any post: default values, autoincrement values, constraints and unique indexes, BLOB values, the locks of a
// multi-user file and the result codes of a record changed or deleted by another process (raised as
// EOAKEngineError, as the dataset raises them). Fields the dataset marks required are checked as its post
// checks them.
//
// Ownership: the dataset is a link and must stay open, in browse mode, for the object's life; the row buffer is
// the object's. The cursor's current record is the row buffer only during each step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "db/storage/OAKBase.h"

class TOAKDataSet;
class TOAKLocalCursor;
class TOAKVariant;

// Copies of records a TOAKCursorRows read while collecting their positions, so that the rows changed afterwards
// need not be read again. A copy serves only while the table's records have changed in nothing but the rows the
// serving object changed since (the record manager's generation says so), on a table of one process without BLOB
// columns; else the record is read as stored. Only the first rows, up to a budget of memory, are copied.
class TOAKRecordCopies {
public:
    size_t Count() const { return FCount; }

private:
    friend class TOAKCursorRows;
    static constexpr size_t kBudget = size_t{32} << 20;
    static constexpr size_t kChunk = size_t{64} << 10;
    // The nth copy, in a chunk of its own: chunks are never moved, so adding a copy copies it once.
    uint8_t* Slot(size_t n) { return FChunks[n / FPerChunk].get() + n % FPerChunk * FSize; }
    std::vector<std::unique_ptr<uint8_t[]>> FChunks;
    size_t FPerChunk = 1;
    size_t FSize = 0;
    size_t FCount = 0;
    const void* FTable = nullptr;
    uint64_t FGeneration = 0;
    // The copies are as stored.
    bool FCurrent = false;
};

class TOAKCursorRows {
public:
    // forChange: "Cannot modify a read-only dataset" when the dataset cannot be changed; without it the rows are
    // only read.
    explicit TOAKCursorRows(TOAKDataSet& dataSet, bool forChange = true);
    // Reads the dataset's buffers again unless Finish did (a failure to do so is not reported).
    ~TOAKCursorRows();
    TOAKCursorRows(const TOAKCursorRows&) = delete;
    TOAKCursorRows& operator=(const TOAKCursorRows&) = delete;

    // While it lives, the cursor stands on the row buffer (with place, at the row's position too), as for each
    // step: so that what reads the row through the cursor (a BLOB column in a value expression) reads this row.
    class TOnRow {
    public:
        explicit TOnRow(TOAKCursorRows& rows, bool place = true);
        ~TOnRow();
        TOnRow(const TOnRow&) = delete;
        TOnRow& operator=(const TOnRow&) = delete;

    private:
        TOAKCursor& FCursor;
        uint8_t* FSaved;
    };

    // Reads the next record the cursor shows (its filter and range applied) into the row buffer, the first one
    // after First; false past the last.
    void First();
    bool Next();
    // Reads each record the cursor shows, in its order, into the row buffer and calls visit, as First and Next
    // would; where the cursor shows the table's records in its own order they are read a page at a time, visit
    // then running under the table data's lock.
    void ReadEach(const std::function<void()>& visit);
    // Appends the positions of the records the cursor shows, in its order; with copies, copies the records as
    // well where they can serve.
    void CollectPositions(std::vector<TOAKRecordID>& positions, TOAKRecordCopies* copies = nullptr);
    // The copies (a link, kept for the object's life) serve Read and Delete given a record's place in the
    // collected positions, while they hold; this object's own changes keep them holding.
    void UseCopies(TOAKRecordCopies& copies);
    // The row buffer, laid out as the cursor's record buffers.
    uint8_t* GetRecord() const { return FRecord; }
    // Reads the stored record into the row buffer: 10026 "Cannot retreive record" when it is gone. n: the record's
    // place among the collected positions, for its copy.
    void Read(const TOAKRecordID& id, size_t n = SIZE_MAX);
    // Starts a new row in the buffer: every column null but those with a default value.
    void New();
    // The column (fieldIndex counts the dataset's columns) of the row buffer; BLOB values are read whole. Without
    // copy a value other than a BLOB's shares the buffer's bytes, valid until the next row is read.
    void GetValue(int32_t fieldIndex, TOAKVariant& value, bool copy = true);
    // Writes the value into the row buffer; NULL clears the column.
    void SetValue(int32_t fieldIndex, const TOAKVariant& value);
    // Locks the record just read for a change; the change is Update. A failure leaves nothing held.
    void Edit();
    // Posts the buffer over the record read and edited, not reading it again: the caller reads, edits and posts
    // under its own hold on the table (a command's write hold or transaction). A failure cancels the edit.
    void Update();
    // Posts the new row; answers its position. A failure cancels the insert.
    TOAKRecordID Insert();
    // Gives up the new row or the edit (when a value cannot be written): its BLOB values and the edit's locks go.
    void Cancel();
    // Deletes the record at the position (the buffer takes it first); n as for Read.
    void Delete(const TOAKRecordID& id, size_t n = SIZE_MAX);
    // Deletes every record of the table at once when the cursor shows them all and the table allows it, answering
    // how many; false, with nothing done, to have them deleted one by one.
    bool DeleteAll(int64_t& deleted);
    // Reads the dataset's buffers again, from its first row.
    void Finish();

private:
    void CheckResult() const;
    void CancelQuietly();
    void CheckRequired();
    void WriteBlob(int32_t fieldIndex, const TOAKVariant& value);
    void ReadBlob(int32_t fieldIndex, TOAKVariant& value);
    // The generation of the cursor's table records; copies serve only where the cursor has one.
    bool Generation(uint64_t& generation) const;
    // Puts the nth copy in the row buffer when it is current.
    bool TakeCopy(const TOAKRecordID& id, size_t n);
    // Runs a change of one row under the table data's lock, keeping the copies current when nothing else changed
    // the table since they were last known to be. change(current): current when the copies were current, seen
    // under the lock.
    template <typename TChange>
    void ChangeKeepingCopies(TChange change);

    TOAKDataSet& FDataSet;
    TOAKCursor& FCursor;
    // The cursor as the engine's local cursor, where it is one of a single-process table without BLOB columns.
    TOAKLocalCursor* FLocal = nullptr;
    TOAKRecordCopies* FCopies = nullptr;
    uint8_t* FRecord = nullptr;
    // The row as it was read, kept by Edit: the old record of the update's constraint check.
    std::vector<uint8_t> FFormer;
    // The copy the last Read took the row from, else null; once the row is changed it serves no more.
    uint8_t* FCopied = nullptr;
    // The former row is that copy as it was: the record as stored while the copies are current.
    bool FFormerIsCopy = false;
    TOAKRecordID FID;
    // Per visible column: the table column is a BLOB.
    std::vector<bool> FBlob;
    // The visible columns the dataset's post requires a value in.
    std::vector<int32_t> FRequired;
    bool FInserting = false;
    bool FFinished = false;
};
