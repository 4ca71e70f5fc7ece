// The abstract record manager of a table: stores records and finds them by record id. The disk, memory and
// temporary engines supply the concrete managers; the table data owns its manager and calls it under the
// database lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKStoredRecordTest.h"

class TOAKBaseRecordManager {
public:
    TOAKBaseRecordManager() = default;
    virtual ~TOAKBaseRecordManager() = default;
    TOAKBaseRecordManager(const TOAKBaseRecordManager&) = delete;
    TOAKBaseRecordManager& operator=(const TOAKBaseRecordManager&) = delete;

    virtual void Empty(int32_t sessionID) = 0;
    // Stores a record buffer; answers the new record's id.
    virtual bool InsertRecord(int32_t sessionID, const uint8_t* record, TOAKRecordID& id) = 0;
    virtual bool UpdateRecord(int32_t sessionID, const uint8_t* record, const TOAKRecordID& id) = 0;
    virtual bool DeleteRecord(int32_t sessionID, const TOAKRecordID& id) = 0;
    // Steps in physical order (or reads the current record); the result lands in navigation.Result.
    virtual void GetRecord(int32_t sessionID, TOAKNavigationRequest& navigation) = 0;
    // A step in physical order (grmNext or grmPrior) that passes over the records whose stored form the test
    // rejects, without converting them; verdict answers the test's judgement of the record found. A record the
    // test passed lands in the buffer only with convertPassed, an undecided one always. A manager that keeps no
    // stored form takes the ordinary step and leaves every record undecided. With grmCurrent the record at
    // navigation.RecordID is judged: one the test rejects is found with verdict svFails and not converted.
    virtual void ScanRecords(int32_t sessionID, TOAKNavigationRequest& navigation, const TOAKStoredRecordTest&,
                             bool /*convertPassed*/, TOAKStoredRecordTest::TVerdict& verdict) {
        GetRecord(sessionID, navigation);
        verdict = TOAKStoredRecordTest::svUndecided;
    }
    // Reads every record into the buffer, in physical order, and hands each one's id to visit: the records the
    // steps from the first record on would find. A manager that can reads them a page at a time.
    virtual void ReadAllRecords(int32_t sessionID, uint8_t* buffer,
                                const std::function<void(const TOAKRecordID&)>& visit) {
        TOAKNavigationRequest request;
        request.Direction = grmNext;
        request.AtBOF = 1;
        request.RecordBuffer = buffer;
        for (;;) {
            GetRecord(sessionID, request);
            if (request.Result != nrFound) return;
            visit(request.RecordID);
            request.AtBOF = 0;
            request.AtEOF = 0;
        }
    }
    virtual int32_t CompareRecordIDs(const TOAKRecordID& a, const TOAKRecordID& b) const = 0;
    // The 1-based physical position of a record, as near as the manager can tell cheaply.
    virtual int64_t GetApproxRecNo(int32_t sessionID, const TOAKRecordID& id) = 0;

    int64_t GetRecordCount() const { return FRecordCount; }
    // Moves on with every insert, update and delete.
    int32_t GetChangeStamp() const { return FChangeStamp; }
    // Takes a value no manager has had before whenever what a cursor may find in the table could have changed:
    // a change of this process, a state read again that differs, a commit or a rollback. Unlike the change stamp
    // (kept in the file, read back after a rollback) it never comes back to an earlier value, so whatever was
    // worked out from the records under one generation holds while the generation stays. Atomic: a cursor reads
    // it to serve a record it read ahead without the table lock (TOAKDiskTableData::GetRecord).
    uint64_t GetGeneration() const { return FGeneration.load(std::memory_order_acquire); }
    void NewGeneration() { FGeneration.store(NextGeneration(), std::memory_order_release); }

protected:
    // One change of the stored records.
    void NoteChange() {
        ++FChangeStamp;
        NewGeneration();
    }

    int64_t FRecordCount = 0;
    int32_t FChangeStamp = 0;

private:
    // A value never handed out before. Each thread takes its values from a block of its own, reserved from the
    // shared counter a block at a time, so that a change of a row does not wait on the counter.
    static uint64_t NextGeneration() {
        constexpr uint64_t kBlock = 1024;
        thread_local uint64_t next = 0, end = 0;
        if (next == end) {
            next = GGenerations.fetch_add(kBlock) + 1;
            end = next + kBlock;
        }
        return next++;
    }
    inline static std::atomic<uint64_t> GGenerations{0};
    std::atomic<uint64_t> FGeneration{NextGeneration()};
};
