// The records a multi-user cursor's step read ahead of need, under the same table read lock as the record it was
// asked for, so that a walk takes the read lock once per batch instead of once per record. A batch is one
// consistent read of the table: another process's commit is seen from the next batch on, and never half of it.
//
// A batch serves the steps that go on from where the cursor stands after the record served last, in the same
// direction, with the same index and restrictions, while the table's records are unchanged in this process (the
// record manager's generation, which any change, commit, rollback or state reread of another process moves).
// Anything else reads anew under the lock. The cursor drops its batch whenever its filter, range, index or table
// changes, and a dataset's refresh drops it too.
//
// The first batch of a walk holds kFirstRecords records; each batch used up doubles the next, up to kMaxRecords
// records or about kMaxBytes of record buffers and BLOB values. BLOB values are read with the records for the
// columns whose values the walk asked for in its batch before (BLOB columns of a record read from the batch are
// served without a lock of their own).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKTableData.h"

class TOAKRecordBatch {
public:
    static constexpr int32_t kFirstRecords = 8;
    static constexpr int32_t kMaxRecords = 256;
    static constexpr int64_t kMaxBytes = 512 * 1024;

    // Where a cursor stands.
    struct TPlace {
        TOAKRecordID Position;
        bool AtBOF = false;
        bool AtEOF = false;
        bool operator==(const TPlace&) const = default;
        static TPlace Of(const TOAKCursor& cursor);
        void Put(TOAKCursor& cursor) const;
    };

    // Whether the cursor's next step in the direction is the batch's next record.
    bool Serves(const TOAKCursor& cursor, const TOAKTableData* table, uint64_t generation, uint8_t direction) const;
    // Copies the next record into the cursor's current record and moves the cursor onto it.
    void Serve(TOAKCursor& cursor);

    // Starts filling a batch for the step in the direction the cursor has just made, from the record it found. A
    // walk that used up the batch before goes on with a larger one.
    void Begin(const TOAKCursor& cursor, const TOAKTableData* table, uint8_t direction);
    // Adds the record in the cursor's current record buffer and where it leaves the cursor: first the one the
    // step found, then those of the steps after it. Answers whether the batch has room for more.
    bool Add(const TOAKCursor& cursor);
    // How many more records the batch takes.
    int32_t GetRoom() const;
    // Room for count more records after those added, for a reader that fills them in place (its bytes as they
    // come). Keep then adds the first filled of the count, the cursor standing on ids[i] after the i-th, and lets
    // go of the rest.
    uint8_t* Reserve(int32_t count);
    void Keep(int32_t count, int32_t filled, const TOAKRecordID* ids);
    // The BLOB columns whose values are read with each record, and the value of one for the record added last.
    const std::vector<int32_t>& GetBlobColumns() const { return FBlobColumns; }
    void AddBlob(int32_t column, std::vector<uint8_t> data, const TOAKBlobDescriptor& descriptor);
    // Ends filling: the batch serves the records after the first, from where the first leaves the cursor.
    void Finish(uint64_t generation);
    void Clear();

    // The BLOB value of the column read with the record the cursor stands on and holds, the one the batch served
    // last; nullptr when the batch did not read it. A column asked for that was not read is read with the records
    // of the next batches of the walk.
    const std::vector<uint8_t>* FindBlob(const TOAKCursor& cursor, const TOAKTableData* table, uint64_t generation,
                                         int32_t column, TOAKBlobDescriptor& descriptor);

private:
    // What the batch was read for.
    struct TKey {
        const TOAKTableData* Table = nullptr;
        TOAKBaseSession* Session = nullptr;
        uint8_t Direction = 0;
        int32_t IndexID = -1;
        const TOAKExpression* Filter = nullptr;
        const TOAKExpression* ExternalFilter = nullptr;
        const uint8_t* RangeStart = nullptr;
        const uint8_t* RangeEnd = nullptr;
        bool RangeStartExclusive = false;
        bool RangeEndExclusive = false;
        int32_t RangeStartKeyFieldCount = 0;
        int32_t RangeEndKeyFieldCount = 0;
        int32_t IndexKeyFieldCount = 0;
        int32_t RecordSize = 0;
        bool operator==(const TKey&) const = default;
        static TKey Of(const TOAKCursor& cursor, const TOAKTableData* table, uint8_t direction);
    };
    struct TBlob {
        int32_t Column = -1;
        std::vector<uint8_t> Data;
        TOAKBlobDescriptor Descriptor;
    };
    struct TEntry {
        TPlace Place;
        std::vector<TBlob> Blobs;
    };
    bool Valid(const TOAKCursor& cursor, const TOAKTableData* table, uint64_t generation) const;

    // Grows the record bytes without clearing them first: every record is copied in as soon as there is room.
    template <typename T>
    struct TUnclearedAllocator : std::allocator<T> {
        TUnclearedAllocator() = default;
        template <typename U>
        TUnclearedAllocator(const TUnclearedAllocator<U>&) noexcept {}
        template <typename U>
        struct rebind {
            using other = TUnclearedAllocator<U>;
        };
        template <typename U>
        void construct(U* place) noexcept {
            ::new (static_cast<void*>(place)) U;
        }
        template <typename U, typename... TArgs>
        void construct(U* place, TArgs&&... args) {
            ::new (static_cast<void*>(place)) U(std::forward<TArgs>(args)...);
        }
    };

    TKey FKey;
    uint64_t FGeneration = 0;
    // The records, one record buffer each, and where each leaves the cursor.
    std::vector<uint8_t, TUnclearedAllocator<uint8_t>> FRecords;
    std::vector<TEntry> FEntries;
    int64_t FBytes = 0;
    // The next record to serve; the one served last, where the cursor stands when the next step is the batch's.
    size_t FNext = 0;
    size_t FCurrent = 0;
    bool FReady = false;
    // Records the batch is filled with, at most.
    int32_t FSize = 0;
    std::vector<int32_t> FBlobColumns;
};
