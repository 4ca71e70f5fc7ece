/*
 * Checks how the field manager lays out records and runs autoincrement counters. A test adds
 * columns, calls Prepare to fix the offsets and start the counters, and then works on raw record
 * buffers through SetFieldData and GetFieldData. A record starts with null flags, one bit per
 * column and set for null, followed by the column values. ApplyAutoincValues ties both halves
 * together: it reads explicit values from a record to move the counters and writes generated ones
 * into null columns.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFieldManager.h"
#include "testing/db/OAKTableFixture.h"
#include "testing/db/OAKTestUtil.h"

namespace {

TOAKFieldDef* AddColumn(TOAKBaseFieldManager& manager, const char* name, uint8_t type, int32_t size = 0) {
    TOAKFieldDef* field = manager.GetFieldDefs().Add();
    field->SetName(name);
    field->SetFieldType(type, size);
    // The count already includes the new column, so the ids run from 1 while column indexes run
    // from 0.
    field->SetObjectID(manager.GetFieldDefs().Count());
    return field;
}

// Call this after the last column is added and its autoincrement limits are set, since offsets and
// counters are derived from the definitions.
void Prepare(TOAKBaseFieldManager& manager) {
    manager.GetFieldDefs().CalculateOffsets();
    manager.InitAutoincValues();
}

}  // namespace

TEST(FieldManager, NullFlagsAndColumnAccess) {
    TOAKBaseFieldManager manager(nullptr);
    // Eight columns use up the first null-flag byte, so NAME, the column at index 8, falls into
    // the second. Twelve columns in all need two bytes.
    for (int i = 0; i < 8; ++i) AddColumn(manager, ("I" + std::to_string(i)).c_str(), aftInteger);
    AddColumn(manager, "NAME", aftString, 10);
    AddColumn(manager, "SHORT", aftShortInt);
    AddColumn(manager, "CARD", aftCardinal);
    AddColumn(manager, "SINGLE", aftSingle);
    Prepare(manager);
    const TOAKFieldDefs& defs = manager.GetFieldDefs();
    ASSERT_EQ(defs.GetNullFlagsSize(), 2);
    // Filling with 0xFF sets every null flag, so each column starts out null and a write has to
    // clear its own bit.
    std::vector<uint8_t> record(static_cast<size_t>(defs.GetRecordBufferSize()), 0xFF);

    // Column 8 is bit 0 of the second byte.
    SetFieldData(8, defs, "abc", record.data());
    EXPECT_EQ(record[1] & 1, 0);
    char text[11] = {};
    EXPECT_TRUE(GetFieldData(8, defs, text, record.data()));
    EXPECT_STREQ(text, "abc");
    // An empty string is stored as null: the flag is set again and the read answers false.
    SetFieldData(8, defs, "", record.data());
    EXPECT_EQ(record[1] & 1, 1);
    EXPECT_FALSE(GetFieldData(8, defs, text, record.data()));
    // For a null column the answer comes from the flag alone, so no output buffer is needed.
    EXPECT_FALSE(GetFieldData(8, defs, nullptr, record.data()));

    // Caller-side widths: SHORTINT as 16 bits, CARDINAL as 64, SINGLE as double.
    const int16_t shortValue = -5;
    SetFieldData(9, defs, &shortValue, record.data());
    int16_t shortBack = 0;
    GetFieldData(9, defs, &shortBack, record.data());
    EXPECT_EQ(shortBack, -5);
    // Above the signed 32-bit maximum of 2147483647 but within the unsigned range, so a
    // sign-extended read would come back negative.
    const int64_t card = 4000000000LL;
    SetFieldData(10, defs, &card, record.data());
    int64_t cardBack = 0;
    GetFieldData(10, defs, &cardBack, record.data());
    EXPECT_EQ(cardBack, 4000000000LL);
    const double single = 1.5;
    SetFieldData(11, defs, &single, record.data());
    double singleBack = 0;
    GetFieldData(11, defs, &singleBack, record.data());
    EXPECT_EQ(singleBack, 1.5);

    // Indexes run from 0 to 11, so 12 is one past the end. Writing and reading report it with
    // different codes.
    EXPECT_EQ(NativeErrorOf([&] { SetFieldData(12, defs, &single, record.data()); }), 10004);
    EXPECT_EQ(NativeErrorOf([&] { GetFieldData(12, defs, &singleBack, record.data()); }), 10000);
    EXPECT_EQ(NativeErrorOf([&] { GetFieldData(0, defs, &singleBack, nullptr); }), 10003);
    // With a length of zero null buffers are equal; with a length of 1 a null buffer is an error.
    EXPECT_TRUE(BuffersEqual(nullptr, nullptr, 0));
    EXPECT_EQ(NativeErrorOf([&] { BuffersEqual(nullptr, record.data(), 1); }), 10122);
}

TEST(FieldManager, StoredLayoutCutsBlobColumns) {
    TOAKBaseFieldManager manager(nullptr);
    AddColumn(manager, "ID", aftInteger);
    AddColumn(manager, "DATA", aftBlob);
    AddColumn(manager, "TAIL", aftSmallInt);
    Prepare(manager);
    const TOAKFieldDefs& defs = manager.GetFieldDefs();
    // One flag byte, 4 for the integer, 10 for the BLOB slot and 2 for the small integer make 17.
    // The stored form keeps only 6 bytes of the BLOB slot, which gives 13.
    EXPECT_EQ(defs.GetRecordBufferSize(), 1 + 4 + 10 + 2);
    EXPECT_EQ(defs.GetStoredRecordSize(), 1 + 4 + 6 + 2);
    std::vector<uint8_t> memory(17), stored(13), back(17);
    // Each byte gets its own nonzero value, so a shifted or dropped byte shows up in the
    // comparison.
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i + 1);
    manager.MemoryToStoredRecord(memory.data(), stored.data());
    manager.StoredToMemoryRecord(stored.data(), back.data());
    // The last 4 bytes of the BLOB slot come back zeroed; everything else survives.
    for (size_t i = 0; i < memory.size(); ++i) EXPECT_EQ(back[i], (i >= 11 && i < 15) ? 0 : memory[i]) << i;
    // The records count as equal although bytes 11 to 14 differ, because that part of a BLOB slot
    // is not compared.
    EXPECT_TRUE(manager.CompareRecordBuffers(memory.data(), back.data()));
    EXPECT_TRUE(manager.HasBlobFields());
    // The answer is kept for the layout: a changed one is looked at again.
    manager.GetFieldDefs().GetItem(1)->SetBLOBBlockSize(0);
    // Without a new stamp the manager would go on giving its kept answer and not notice the
    // changed block size.
    manager.RenewDefinitionsStamp();
    EXPECT_EQ(NativeErrorOf([&] { manager.HasBlobFields(); }), 10421);
    manager.GetFieldDefs().GetItem(1)->SetFieldType(aftInteger, 0);
    manager.RenewDefinitionsStamp();
    EXPECT_FALSE(manager.HasBlobFields());
}

TEST(FieldManager, AutoincrementCounters) {
    TOAKStubSession session;
    TOAKBaseFieldManager manager(nullptr);
    TOAKFieldDef* plain = AddColumn(manager, "A", aftAutoInc);
    // An increment of 0 counts as 1: the first two values below are 1 and 2.
    plain->SetAutoincIncrement(0);
    TOAKFieldDef* capped = AddColumn(manager, "B", aftAutoIncInteger);
    capped->SetAutoincMaxValue(5);
    TOAKFieldDef* cycled = AddColumn(manager, "C", aftAutoIncInteger);
    cycled->SetAutoincMaxValue(2);
    cycled->SetAutoincMinValue(-1);
    // A cycled counter starts at 1 and goes back to its minimum after its maximum: 1, 2, then -1.
    // The capped one above it raises an error after 5 instead.
    cycled->SetAutoincCycled(true);
    Prepare(manager);

    EXPECT_EQ(manager.GetNextAutoincValue(0), 1);
    EXPECT_EQ(manager.GetNextAutoincValue(0), 2);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(manager.GetNextAutoincValue(1), i);
    EXPECT_EQ(NativeErrorOf([&] { manager.GetNextAutoincValue(1); }), 20160);
    EXPECT_EQ(manager.GetNextAutoincValue(2), 1);
    EXPECT_EQ(manager.GetNextAutoincValue(2), 2);
    EXPECT_EQ(manager.GetNextAutoincValue(2), -1);
    EXPECT_EQ(NativeErrorOf([&] { manager.GetNextAutoincValue(3); }), 30402);

    // The last sequence value belongs to the session, which has drawn none yet, although the
    // counter already stands at 2. The next call continues that same counter with 3.
    EXPECT_EQ(NativeErrorOf([&] { manager.GetLastSequenceValue(&session, 0); }), 30012);
    EXPECT_EQ(manager.GetNextSequenceValue(&session, 0), 3);
    EXPECT_EQ(manager.GetLastSequenceValue(&session, 0), 3);

    // The stored counters round-trip; a truncated copy is refused.
    std::vector<uint8_t> saved;
    int32_t position = 0;
    manager.SaveAutoincValues(saved, position);
    // Four leading bytes and 8 for each of the three counters make 28, so the 20 bytes offered
    // further down are too few.
    EXPECT_EQ(position, 4 + 8 * 3);
    TOAKBaseFieldManager loaded(nullptr);
    position = 0;
    loaded.LoadAutoincValues(saved.data(), static_cast<int32_t>(saved.size()), position);
    EXPECT_EQ(loaded.GetLastAutoincValue(0), 3);
    position = 0;
    EXPECT_EQ(NativeErrorOf([&] { loaded.LoadAutoincValues(saved.data(), 20, position); }), 10130);
}

TEST(FieldManager, ExplicitAutoincValuesFollowTheColumnType) {
    TOAKStubSession session;
    TOAKBaseFieldManager manager(nullptr);
    AddColumn(manager, "ID", aftAutoInc);
    AddColumn(manager, "SMALL", aftAutoIncShortInt);
    AddColumn(manager, "B", aftAutoIncByte);
    Prepare(manager);
    const TOAKFieldDefs& defs = manager.GetFieldDefs();
    // Zeroed flags mean no column is null, so ApplyAutoincValues takes all three values as
    // explicit.
    std::vector<uint8_t> record(static_cast<size_t>(defs.GetRecordBufferSize()), 0);

    // Counter at 7, explicit 100 moves it to 100; a lower explicit value leaves it.
    for (int i = 0; i < 7; ++i) manager.GetNextAutoincValue(0);
    const int32_t hundred = 100, three = 3;
    const int16_t minusFive = -5;
    const uint8_t bigByte = 200;
    SetFieldData(0, defs, &hundred, record.data());
    SetFieldData(1, defs, &minusFive, record.data());
    SetFieldData(2, defs, &bigByte, record.data());
    manager.ApplyAutoincValues(&session, record.data());
    EXPECT_EQ(manager.GetLastAutoincValue(0), 100);
    // A negative SHORTINT is not read as 251; a BYTE of 200 is not read as -56.
    EXPECT_EQ(manager.GetLastAutoincValue(1), 0);
    EXPECT_EQ(manager.GetLastAutoincValue(2), 200);
    // Only ID changes; the other two columns still hold their explicit values when the record is
    // applied again.
    SetFieldData(0, defs, &three, record.data());
    manager.ApplyAutoincValues(&session, record.data());
    EXPECT_EQ(manager.GetLastAutoincValue(0), 100);

    // Generated values: the next after 100 is 101.
    std::memset(record.data(), 0xFF, 1);
    manager.ApplyAutoincValues(&session, record.data());
    int32_t id = 0;
    GetFieldData(0, defs, &id, record.data());
    EXPECT_EQ(id, 101);

    // The generated BYTE was 201. At 255 the counter refuses rather than wrapping back onto 0.
    EXPECT_EQ(manager.GetLastAutoincValue(2), 201);
    // From 201, 54 more steps reach 255, the largest value a BYTE holds.
    for (int i = 0; i < 54; ++i) manager.GetNextAutoincValue(2);
    EXPECT_EQ(manager.GetLastAutoincValue(2), 255);
    EXPECT_EQ(NativeErrorOf([&] { manager.GetNextAutoincValue(2); }), 20160);
}
