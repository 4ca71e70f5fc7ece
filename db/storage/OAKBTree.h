// B+-tree pages, key references and key paths: the pieces below every index of the engine.
//
// A B-tree page is a page of type 12 (TableIndex). Its data area starts with an 18-byte header (little-endian):
//
// | offset | width | field                                                                  |
// |--------|-------|------------------------------------------------------------------------|
// | 0      | u8    | root: 1 when the page is the root of its tree                          |
// | 1      | u8    | leaf: 1 for a leaf, 0 for a node                                       |
// | 2      | i32   | previous page on the same level; -1 = none                             |
// | 6      | i32   | next page on the same level; -1 = none                                 |
// | 10     | u8    | new root: 1 when made as the empty root of a new tree; not read        |
// | 11     | u8    | wide node entries: 0 in every page written (1 adds 6 bytes per entry)   |
// | 12     | u16   | key size                                                               |
// | 14     | u16   | entry count                                                            |
// | 16     | u16   | extra size: bytes of an extra area after the header; 0 when written    |
// | 18     | extra | extra area                                                             |
// | 18+x   | n * E | entries in ascending order, packed                                     |
//
// Entry = key (key size bytes) + reference: on a leaf the key reference's reference size (6: a record ID of
// i32 page number and u16 record number; 2: the payload of a page index), on a node an i32 child page number.
// The key of a node's entry 0 is never compared. A node's separator key is not above any key of its child's
// subtree and not below any key of the previous child's subtree.
//
// Record key layout: the index columns in order, each one null-flag byte (1 = null, value bytes then zero)
// followed by the field's value bytes as they stand in the record buffer. A string column whose indexed length
// is below its value size is stored truncated: flag, the first indexed-length characters' bytes, two zero
// bytes. Entries with equal keys are ordered by their reference, truncated keys first by the full values, so
// every entry has a unique position. The key of a temporary index (its pages never stored) may carry more columns
// after the index columns, whole and in the same form, that no comparison reads.
//
// Ownership: a TOAKBTreePage borrows one page from the page manager and gives it back when released or
// destroyed. Nothing here takes a lock; callers hold their database data's lock.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKPage.h"
#include "platform/rtl/ByteOrder.h"

inline constexpr int32_t OAKRecordIDSize = 6;

inline constexpr int32_t OAKBTreeHeaderSize = 18;
inline constexpr int32_t OAKMaxKeyPathLevels = 32;

// Tie modes of FindPosition and its results.
inline constexpr int32_t tieFirst = 0;
inline constexpr int32_t tieLast = 1;
inline constexpr int32_t tieAny = 2;
inline constexpr int32_t fpFound = 1;
inline constexpr int32_t fpNotFound = 2;
inline constexpr int32_t fpEmpty = 5;

// A root-to-leaf position in a tree; level 0 is the root.
class TOAKKeyPath {
public:
    struct TLevel {
        int32_t PageNo = -1;
        int32_t EntryNo = 0;
        int32_t EntryCount = 0;
    };

    void Clear() { FLevelCount = FCurrentLevel = 0; }
    void Assign(const TOAKKeyPath& source);
    // Writes the level at the current level and moves one deeper; 20600 beyond 32 levels.
    void Push(int32_t pageNo, int32_t entryNo, int32_t entryCount);
    void Pop();
    void GoUp() { --FCurrentLevel; }
    void GoDown() { ++FCurrentLevel; }
    int32_t CurrentPage() const { return FLevels[FCurrentLevel].PageNo; }
    bool ContainsPage(int32_t pageNo) const;
    // 20051 for different level counts, 20052 for different pages on a level; else the first differing entry.
    int32_t Compare(const TOAKKeyPath& other) const;
    // A place in [0, 1) proportional to the position's place in the tree.
    double GetFraction() const;
    int64_t ToNumber(int32_t base) const;
    void FromNumber(int64_t number, int32_t base);

    int32_t GetLevelCount() const { return FLevelCount; }
    int32_t GetCurrentLevel() const { return FCurrentLevel; }
    void SetCurrentLevel(int32_t value) { FCurrentLevel = value; }
    TLevel& Level(int32_t i) { return FLevels[i]; }
    const TLevel& Level(int32_t i) const { return FLevels[i]; }
    TLevel& Deepest() { return FLevels[FLevelCount - 1]; }

private:
    TLevel FLevels[OAKMaxKeyPathLevels];
    int32_t FLevelCount = 0;
    int32_t FCurrentLevel = 0;
};

// The remembered position of a cursor's record in an index, good while the table's record generation (see
// TOAKBaseRecordManager::GetGeneration) stays what it was when the position was found.
struct TOAKIndexPositionCache {
    TOAKKeyPath KeyPath;
    int32_t IndexID = -1;
    TOAKRecordID RecordID;
    uint64_t Generation = 0;
    // The leaf page of the position as the last step left it (not held), and OAKPageMoves() then: the next step
    // takes it again without a lookup while no page has moved since.
    TOAKPage* Leaf = nullptr;
    uint64_t LeafMoves = 0;

    // The entries of the position's leaf beyond it, forward or back, as the path has them (0 without a position).
    int32_t EntriesBeyond(bool forward) const {
        if (KeyPath.GetLevelCount() == 0) return 0;
        const TOAKKeyPath::TLevel& leaf = KeyPath.Level(KeyPath.GetLevelCount() - 1);
        if (leaf.EntryNo < 0 || leaf.EntryNo >= leaf.EntryCount) return 0;
        return forward ? leaf.EntryCount - 1 - leaf.EntryNo : leaf.EntryNo;
    }
};

// Reads the record behind a record ID when a truncated key needs the full values.
class TOAKIndexRecordSource {
public:
    virtual ~TOAKIndexRecordSource() = default;
    virtual int32_t GetRecordBufferSize() const = 0;
    virtual bool ReadRecordForIndex(uint32_t session, const TOAKRecordID& id, uint8_t* buffer) = 0;
    // The table's column count, the null flags of a record buffer; -1 when unknown.
    virtual int32_t GetColumnCount() const { return -1; }
};

// Builds and compares keys of one index.
class TOAKBTreeKeyRef {
public:
    struct TColumn {
        int32_t KeyOffset = 0;
        int32_t DataOffset = 0;
        int32_t RecordOffset = 0;
        int32_t FieldNo = 0;
        int32_t KeyWidth = 0;
        int32_t DataWidth = 0;
        int32_t Truncation = 0;
        uint8_t BaseType = 0;
        uint8_t Descending = 0;
        uint8_t CaseInsensitive = 0;
        // Prepared once when the column is added, so comparisons skip the per-call type and width work.
        uint8_t CompareKind = 0;
        // Characters a comparison of the key form reads: the prefix plus one for truncated texts, else -1.
        int32_t KeyCompareLength = -1;
        // Characters of a text in the key and data forms (0 for other types).
        int32_t KeyTextCapacity = 0;
        int32_t DataTextCapacity = 0;
    };

    virtual ~TOAKBTreeKeyRef() = default;
    virtual void SetColumnCount(int32_t n);
    // keyA against keyB: <0, 0, >0 in index order. Either record ID may be nil.
    virtual int32_t CompareKeys(const uint8_t* keyA, const uint8_t* keyB, const uint8_t* recordIDB,
                                const uint8_t* recordIDA, uint32_t session, bool resolveTruncated) = 0;
    virtual int32_t CompareData(const uint8_t* dataA, const uint8_t* dataB) = 0;

    int32_t GetKeySize() const { return FKeySize; }
    int32_t GetDataSize() const { return FDataSize; }
    uint16_t GetReferenceSize() const { return FReferenceSize; }
    void SetReferenceSize(uint16_t value) { FReferenceSize = value; }
    int32_t GetColumnCount() const { return FColumnCount; }
    // Columns taking part in comparisons; at most the number of index columns.
    void SetCompareColumnCount(int32_t n) { FColumnCount = n; }
    // The columns the index orders by; carried columns (see TOAKRecordKeyRef::AddCarriedColumn) follow them.
    int32_t GetIndexColumnCount() const { return static_cast<int32_t>(FColumns.size()) - FCarriedCount; }
    // The bytes of a key up to its first carried column: the part that decides its place.
    int32_t GetOrderKeySize() const { return FKeySize - FCarriedKeySize; }
    const TColumn& Column(int32_t i) const { return FColumns[static_cast<size_t>(i)]; }

    // (size 6) signed page numbers, then record numbers; other sizes bytewise unsigned.
    static int32_t CompareRecordIDs(const uint8_t* a, const uint8_t* b, int32_t size);

    // What QuickNarrowOrder answers when the characters where the texts part do not decide their order alone.
    static constexpr int32_t kUndecided = 2;
    // Two narrow texts of at most limit characters each, by the bytes where they part: -1 or 1 when the characters
    // there order them under every set of flags (ranks: the collation's DecidingRanksA), 0 when the texts are the
    // same, kUndecided otherwise. Inlined: a key's search through the tree makes some twenty of these comparisons.
    [[gnu::always_inline]] static inline int32_t QuickNarrowOrder(const uint8_t* ranks, const uint8_t* a,
                                                                  const uint8_t* b, int32_t limit) {
        int32_t i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Eight bytes at a time: the first byte that differs or ends text a (so both) is the lowest one marked.
            for (; i + 8 <= limit; i += 8) {
                uint64_t x, y;
                std::memcpy(&x, a + i, sizeof x);
                std::memcpy(&y, b + i, sizeof y);
                const uint64_t differ = x ^ y;
                const uint64_t zero = (x - 0x0101010101010101u) & ~x & 0x8080808080808080u;
                if ((differ | zero) == 0) continue;
                const int32_t at = i + std::countr_zero(differ | zero) / 8;
                return a[at] == b[at] ? 0 : PartingOrder(ranks, a[at], b[at]);
            }
        }
        for (; i < limit; ++i) {
            if (a[i] != b[i]) return PartingOrder(ranks, a[i], b[i]);
            if (a[i] == 0) return 0;
        }
        return 0;
    }

    // A search's shortcut through the first compared column, taken before CompareKeys: where that column is a
    // narrow text, two keys whose values part in characters of different first-level rank are ordered by them
    // alone, whatever the other columns, truncation or record IDs say.
    struct TQuickOrder {
        // Nil when the first column gives no shortcut.
        const uint8_t* Ranks = nullptr;
        int32_t KeyOffset = 0;
        int32_t Limit = 0;
        bool Descending = false;
        // The column is the only one compared: keys whose texts are the same are equal keys, where both texts end
        // inside the first PrefixBytes bytes of a key cut to a prefix (0: the key holds the whole value).
        bool Sole = false;
        int32_t PrefixBytes = 0;
        // -1 or 1 as CompareKeys would answer; 0 when only CompareKeys can tell.
        int32_t Order(const uint8_t* keyA, const uint8_t* keyB) const {
            const uint8_t* a = keyA + KeyOffset;
            const uint8_t* b = keyB + KeyOffset;
            if ((a[0] | b[0]) != 0) return 0;
            const int32_t c = QuickNarrowOrder(Ranks, a + 1, b + 1, Limit);
            if (c == kUndecided) return 0;
            return Descending ? -c : c;
        }
        // CompareKeys would find the keys equal, told from their texts alone (false when it cannot be told so).
        bool SameKeys(const uint8_t* keyA, const uint8_t* keyB) const {
            const uint8_t* a = keyA + KeyOffset;
            const uint8_t* b = keyB + KeyOffset;
            return Sole && (a[0] | b[0]) == 0 && QuickNarrowOrder(Ranks, a + 1, b + 1, Limit) == 0 && EndsInPrefix(a) &&
                   EndsInPrefix(b);
        }
        bool EndsInPrefix(const uint8_t* flagged) const {
            return PrefixBytes == 0 || std::memchr(flagged + 1, 0, static_cast<size_t>(PrefixBytes)) != nullptr;
        }
    };
    // The shortcut for the searches until the compare lengths change (see TOAKRecordKeyRef::SetCompareLengths).
    virtual TQuickOrder QuickOrder() const { return {}; }

    // The order the characters where two texts part give them by their ranks, or kUndecided.
    static int32_t PartingOrder(const uint8_t* ranks, uint8_t a, uint8_t b) {
        const uint8_t x = ranks[a], y = ranks[b];
        if (x == 0 || y == 0 || x == y) return kUndecided;
        return x < y ? -1 : 1;
    }

protected:
    int32_t FKeySize = 0;
    int32_t FDataSize = 0;
    uint16_t FReferenceSize = 0;
    int32_t FColumnCount = 0;
    std::vector<TColumn> FColumns;
    int32_t FCarriedCount = 0;
    int32_t FCarriedKeySize = 0;
};

// One index column as the key reference needs it.
struct TOAKKeyColumnInfo {
    int32_t RecordOffset = 0;
    int32_t FieldNo = 0;
    uint8_t BaseType = 0;
    int32_t ValueSize = 0;
    // Characters kept in the key for string columns; <= 0 keeps the whole value.
    int32_t IndexedLength = 0;
    bool Descending = false;
    bool CaseInsensitive = false;
};

// How TOAKRecordKeyRef::RecordFromKey fills a record of one layout with the columns read from an index's keys,
// worked out once (TOAKRecordKeyRef::PlanRecordFromKey) for a run of keys.
struct TOAKKeyRecordPlan {
    // A column of the key: its null flag at KeyOffset, then Bytes of value (a text's prefix where Cut).
    struct TPart {
        int32_t KeyOffset = 0;
        int32_t Bytes = 0;
        int32_t RecordOffset = 0;
        int32_t NullByte = 0;
        uint8_t NullMask = 0;
        bool Wide = false;
        // A text cut to a prefix in the key, holding the value only where it ends inside the prefix.
        bool Cut = false;
    };
    std::vector<int32_t> FieldNos;
    int32_t RecordSize = -1;
    int32_t ColumnCount = -1;
    // The record's null flags: whole bytes of set flags, then the byte of the rest (0 when none).
    int32_t WholeFlagBytes = 0;
    uint8_t LastFlags = 0;
    // Every column read is a column of the key.
    bool Holds = false;
    // The read columns cut to a prefix: a key whose value does not end inside one cannot give the record.
    std::vector<TPart> Checks;
    // The columns the record takes (Cut only for those not checked already), all others null.
    std::vector<TPart> Copies;
};

class TOAKRecordKeyRef : public TOAKBTreeKeyRef {
public:
    TOAKRecordKeyRef();

    void SetColumnCount(int32_t n) override;
    int32_t CompareKeys(const uint8_t* keyA, const uint8_t* keyB, const uint8_t* recordIDB, const uint8_t* recordIDA,
                        uint32_t session, bool resolveTruncated) override;
    int32_t CompareData(const uint8_t* dataA, const uint8_t* dataB) override;
    TQuickOrder QuickOrder() const override;

    // Appends an index column; key and data offsets accumulate in column order.
    void AddColumn(const TOAKKeyColumnInfo& info);
    // Appends a column the key carries whole after the index columns, never compared: reading along the index
    // takes it from the key (RecordFromKey) instead of from the record. Index columns all come before it.
    void AddCarriedColumn(const TOAKKeyColumnInfo& info);
    // Some carried column differs between the two records (null flag or value bytes).
    bool CarriedColumnsDiffer(const uint8_t* recordA, const uint8_t* recordB) const;
    // Some column of the key, index column or carried, holds the field's whole value.
    bool HoldsWhole(int32_t fieldNo) const;
    void KeyFromRecord(const uint8_t* record, uint8_t* key) const;
    void DataFromRecord(const uint8_t* record, uint8_t* data) const;
    // The two records give the same data (DataFromRecord) for every column, index column or carried: the same null
    // flags and the same value bytes.
    bool SameData(const uint8_t* recordA, const uint8_t* recordB) const;
    // The key's sort key is a byte string that orders (byte by byte, equal exactly when CompareKeys finds the keys
    // equal) as CompareKeys orders such keys: every compared column a narrow text that ends inside its prefix; no
    // sort key is a proper prefix of another. Writes its first bytes to out, at most limit of them and no further
    // than the first level of its first non-null text (written of them; complete when that is all of it). False,
    // nothing written, for any other key.
    bool SortKeyPrefix(const uint8_t* key, uint8_t* out, int32_t limit, int32_t& written, bool& complete) const;
    // Fills a record buffer of recordSize bytes with columnCount columns from a key when the key holds the whole
    // value of each of the table columns fieldNos (a text cut to its prefix only when it ends inside the prefix):
    // the columns whose whole values the key holds take them, every other column is null. False, the record
    // untouched, when it does not. The plan, made by PlanRecordFromKey of the key's own reference, gives fieldNos,
    // recordSize and columnCount.
    static bool RecordFromKey(const uint8_t* key, const TOAKKeyRecordPlan& plan, uint8_t* record);
    void PlanRecordFromKey(const std::vector<int32_t>& fieldNos, int32_t recordSize, int32_t columnCount,
                           TOAKKeyRecordPlan& plan) const;
    // 20170 when the record cannot be read.
    void DataFromRecordID(const uint8_t* recordID, uint8_t* data, uint32_t session);
    // partial: each non-null string column compares only the length of the record's string (a prefix search).
    void SetCompareLengths(const uint8_t* record, bool partial);

    // The record of key A while it is set (the record being inserted, deleted or searched for): truncated
    // comparisons take A's full values from it rather than from storage. Cleared between operations.
    void SetCurrentRecord(const uint8_t* record) { FCurrentRecord = record; }
    void SetRecordSource(TOAKIndexRecordSource* source) { FRecordSource = source; }
    TOAKIndexRecordSource* GetRecordSource() const { return FRecordSource; }

private:
    // width: the column's bytes in the given form, flag included; textCapacity: its characters for texts.
    int32_t CompareColumn(const TColumn& column, int32_t index, const uint8_t* a, const uint8_t* b, int32_t length,
                          int32_t width, int32_t textCapacity) const;
    // The characters of a text column a comparison reads: the search's compare length, length and textCapacity.
    int32_t CompareLimit(const TColumn& column, int32_t index, int32_t length, int32_t textCapacity) const;
    // Two values (past their flags) by the collation or by type, limit as CompareLimit gives it.
    int32_t CollateValues(const TColumn& column, const uint8_t* valueA, const uint8_t* valueB, int32_t limit,
                          int32_t width) const;
    int32_t CompareFull(const uint8_t* keyA, const uint8_t* recordIDA, const uint8_t* recordIDB, uint32_t session);

    const uint8_t* FCurrentRecord = nullptr;
    TOAKIndexRecordSource* FRecordSource = nullptr;
    // The collation's ranks of the characters that decide where two texts part (DecidingRanksA).
    const uint8_t* FDecidingRanks;
    std::vector<int32_t> FCompareLengths;
    std::vector<uint8_t> FScratchA, FScratchB, FScratchRecord;
    mutable std::vector<char16_t> FAlignedA, FAlignedB;
};

// The key of a page index: one signed 32-bit page number, a 2-byte payload.
class TOAKPageKeyRef : public TOAKBTreeKeyRef {
public:
    TOAKPageKeyRef();
    int32_t CompareKeys(const uint8_t* keyA, const uint8_t* keyB, const uint8_t* recordIDB, const uint8_t* recordIDA,
                        uint32_t session, bool resolveTruncated) override;
    int32_t CompareData(const uint8_t* dataA, const uint8_t* dataB) override;
};

// One borrowed B-tree page; the page goes back to the page manager when released or destroyed.
class TOAKBTreePage : public TOAKPageController {
public:
    TOAKBTreePage(TOAKPageManager* pageManager, TOAKBTreeKeyRef* keyRef) : FPageManager(pageManager), FKeyRef(keyRef) {}
    ~TOAKBTreePage() override;
    TOAKBTreePage(const TOAKBTreePage&) = delete;
    TOAKBTreePage& operator=(const TOAKBTreePage&) = delete;

    void NewPage(uint32_t session);
    // Opens the page for reading; the first change keeps it for the running operation.
    void OpenPage(uint32_t session, int32_t pageNo);
    // OpenPage of a page known to be this one, through TOAKPageManager::RetakePageToRead: false (nothing open)
    // where the page must be got again.
    bool RetakePage(uint32_t session, TOAKPage* page, uint64_t moves);
    // The open page's header describes entries of this tree that lie within its buffer (OpenPage refuses others).
    bool HeaderFits() const;
    void ReleasePage();
    void RemovePage(uint32_t session, int32_t pageNo);

    bool GetRoot() const { return Byte(0) != 0; }
    void SetRoot(bool value) { SetByte(0, value); }
    bool GetLeaf() const { return Byte(1) != 0; }
    void SetLeaf(bool value) { SetByte(1, value); }
    int32_t GetPrevPage() const { return I32(2); }
    void SetPrevPage(int32_t value) { SetI32(2, value); }
    int32_t GetNextPage() const { return I32(6); }
    void SetNextPage(int32_t value) { SetI32(6, value); }
    uint16_t GetKeySize() const { return U16(12); }
    uint16_t GetCount() const { return U16(14); }
    void SetCount(int32_t value) { SetU16(14, static_cast<uint16_t>(value)); }
    uint16_t GetExtraSize() const { return U16(16); }

    // Inline: every index step and search asks them. The header is found once for each.
    int32_t ReferenceSize() const { return GetLeaf() ? FKeyRef->GetReferenceSize() : 4; }
    int32_t EntrySize() const { return EntrySizeIn(GetData()); }
    int32_t EntriesOffset() const { return OAKBTreeHeaderSize + GetExtraSize(); }
    uint8_t* EntryPointer(int32_t i) const {
        uint8_t* data = GetData();
        return data + OAKBTreeHeaderSize + LoadLE<uint16_t>(data + 16) + i * EntrySizeIn(data);
    }
    uint8_t* ReferencePointer(int32_t i) const { return EntryPointer(i) + GetKeySize(); }
    int32_t ChildAt(int32_t i) const;
    void WriteKey(int32_t i, const uint8_t* key);
    void WriteReference(int32_t i, const uint8_t* reference);

    void InitEmpty();
    void InitRootLeaf();
    bool HasRoom() const;
    bool Overflow() const;
    bool Underflow() const;
    bool CanMergeWith(const TOAKBTreePage& other) const;

    void CopyEntries(const TOAKBTreePage& source, int32_t first, int32_t n);
    void AppendEntries(const TOAKBTreePage& source, int32_t first, int32_t n);
    void PrependEntries(const TOAKBTreePage& source, int32_t first, int32_t n);
    // Makes room (enlarging the buffer past the page when full) and writes the entry at position.
    void InsertAt(int32_t position, const uint8_t* key, const uint8_t* reference);
    // Makes the page an empty leaf or node of this tree's key size, not the root.
    void InitLevelPage(bool leaf);
    // Appends n packed entries of this page's entry size; the caller has checked the room.
    void AppendPacked(const uint8_t* entries, int32_t n);
    void RemoveAt(int32_t position);

    TOAKBTreeKeyRef* GetKeyRef() const { return FKeyRef; }
    TOAKPageManager* GetPageManager() const { return FPageManager; }

private:
    // Every change of the page's bytes starts here: the data-area bytes [offset, offset + length) it is about to
    // change are kept for the running operation.
    void Changing(int32_t offset, int32_t length) {
        if (!FKept) FPageManager->BeforeChange(FPage, FPageManager->GetPageHeaderSize() + offset, length);
    }
    // Changing for the entries [offset, offset + length) moving `by` bytes, and the gap an upward move opens.
    void Shifting(int32_t offset, int32_t length, int32_t by) {
        if (!FKept) FPageManager->BeforeShift(FPage, FPageManager->GetPageHeaderSize() + offset, length, by);
    }
    void ChangingAll() {
        if (!FKept) FPageManager->BeforeChange(FPage);
        FKept = true;
    }
    // The entry size the header at data gives.
    int32_t EntrySizeIn(const uint8_t* data) const {
        return LoadLE<uint16_t>(data + 12) + (data[1] != 0 ? FKeyRef->GetReferenceSize() : 4) + (data[11] != 0 ? 6 : 0);
    }
    uint8_t Byte(int offset) const { return GetData()[offset]; }
    void SetByte(int offset, bool value) {
        Changing(offset, 1);
        GetData()[offset] = value ? 1 : 0;
        SetDirty();
    }
    int32_t I32(int offset) const { return LoadLE<int32_t>(GetData() + offset); }
    void SetI32(int offset, int32_t v) {
        Changing(offset, 4);
        StoreLE(GetData() + offset, v);
        SetDirty();
    }
    uint16_t U16(int offset) const { return LoadLE<uint16_t>(GetData() + offset); }
    void SetU16(int offset, uint16_t v) {
        Changing(offset, 2);
        StoreLE(GetData() + offset, v);
        SetDirty();
    }

    TOAKPageManager* FPageManager;
    TOAKBTreeKeyRef* FKeyRef;
    // The page is new or kept whole for the running operation already.
    bool FKept = false;
};

// A whole tree over one root page: insertion with splits, deletion with merges, searches, seeks and steps.
// Entries are ordered by key, then by reference; keys compared with truncated columns resolved.
class TOAKBTree {
public:
    TOAKBTree(TOAKPageManager* pageManager, TOAKBTreeKeyRef* keyRef) : FPageManager(pageManager), FKeyRef(keyRef) {}

    int32_t GetRoot() const { return FRoot; }
    void SetRoot(int32_t pageNo) { FRoot = pageNo; }

    // A new empty root leaf; returns its page number.
    int32_t CreateTree(uint32_t session);
    // Gives every page back (keepRoot: all but the root, which becomes an empty root leaf).
    void FreePages(uint32_t session, bool keepRoot);
    void InsertEntry(uint32_t session, const uint8_t* key, const uint8_t* reference);
    // The entries of one page of the given kind (leaf or node) this tree's pages hold.
    int32_t PageCapacity(bool leaf) const;
    // Fills the tree, an empty root leaf, with count entries (key then reference, packed) already in tree order:
    // the leaves and then each level of nodes are written left to right, every page but the root at least half
    // full. PageCapacity of leaves and of nodes must be at least 2.
    void Load(uint32_t session, const uint8_t* entries, int32_t count);
    // False when no entry has this key and reference.
    bool DeleteEntry(uint32_t session, const uint8_t* key, const uint8_t* reference);
    bool FindEntry(uint32_t session, const uint8_t* key, const uint8_t* reference, TOAKKeyPath& path);
    bool First(uint32_t session, TOAKKeyPath& path);
    bool Last(uint32_t session, TOAKKeyPath& path);
    // The first (forward) or last (backward) entry that satisfies "entry operator key"; operator 0 is none.
    bool Seek(uint32_t session, bool forward, TOAKKeyPath& path, int32_t op, const uint8_t* key);
    // The first and the last entry equal to key (Seek forward and backward on operator 1): the last is looked for
    // in the first one's leaf, and sought from the root only when the equal entries reach the leaf's end.
    bool SeekEqualRange(uint32_t session, TOAKKeyPath& first, TOAKKeyPath& last, const uint8_t* key);
    // Steps to the following / preceding entry; false at the end. 20069 (20068) for an empty path.
    bool Next(uint32_t session, TOAKKeyPath& path);
    bool Prior(uint32_t session, TOAKKeyPath& path);
    // Copies the key and the reference of the entry at the path's deepest level.
    void ReadEntry(uint32_t session, const TOAKKeyPath& path, uint8_t* key, uint8_t* reference);
    // The references of every entry of a leaf page, one after another; answers the size of one. 20068 for a page
    // that is not a leaf.
    int32_t ReadLeafReferences(uint32_t session, int32_t pageNo, std::vector<uint8_t>& references);
    // Follows the entry numbers of the path from the root; page numbers in the path are not used.
    void ReferenceAtEntryNumbers(uint32_t session, const TOAKKeyPath& path, uint8_t* reference);
    // Entry count of a page.
    int32_t PageCount(uint32_t session, int32_t pageNo);
    int32_t PageLink(uint32_t session, int32_t pageNo, bool next);
    // Raises the integrity error of the first fault found.
    void CheckIntegrity(uint32_t session);
    int32_t GetDepth(uint32_t session);

    // In-page search; position per the result (fpFound, fpNotFound: insertion point, fpEmpty: 0).
    int32_t FindPosition(uint32_t session, TOAKBTreePage& page, const uint8_t* key, const uint8_t* reference,
                         int32_t tie, int32_t low, bool resolveTruncated, int32_t& result);

private:
    struct TSplit {
        bool Happened = false;
        int32_t PageNo = -1;
        std::vector<uint8_t> Key;
    };
    struct TDeleteResult {
        bool Found = false;
        bool Underflow = false;
        bool Empty = false;
    };

    // The entries of one page with its header decoded once, for a search that compares many of them.
    struct TEntries {
        const uint8_t* First = nullptr;
        int32_t Size = 0;
        int32_t KeySize = 0;
        bool Leaf = false;
        // The key reference's shortcut, for a search that asks for it.
        TOAKBTreeKeyRef::TQuickOrder Quick;
    };
    static TEntries EntriesOf(const TOAKBTreePage& page);
    int32_t CompareWithEntry(uint32_t session, const TEntries& entries, int32_t i, const uint8_t* key,
                             const uint8_t* reference, bool resolveTruncated);
    void SubtreeFirst(uint32_t session, int32_t pageNo, std::vector<uint8_t>& key, std::vector<uint8_t>& reference);
    void SubtreeLast(uint32_t session, int32_t pageNo, std::vector<uint8_t>& key, std::vector<uint8_t>& reference);
    // In-page search with the key reference's shortcut already asked for (see TOAKBTreeKeyRef::QuickOrder).
    int32_t FindPosition(uint32_t session, TOAKBTreePage& page, const TOAKBTreeKeyRef::TQuickOrder& quick,
                         const uint8_t* key, const uint8_t* reference, int32_t tie, int32_t low, bool resolveTruncated,
                         int32_t& result);
    TSplit InsertInto(uint32_t session, TOAKBTreePage& page, const TOAKBTreeKeyRef::TQuickOrder& quick,
                      const uint8_t* key, const uint8_t* reference);
    // Opens the root page, taking the one the last change held again while no page has moved since.
    void OpenRoot(uint32_t session, TOAKBTreePage& root);
    TSplit SplitPage(uint32_t session, TOAKBTreePage& page);
    void SplitRoot(uint32_t session, TOAKBTreePage& root);
    TDeleteResult DeleteFrom(uint32_t session, TOAKBTreePage& page, const TOAKBTreeKeyRef::TQuickOrder& quick,
                             const uint8_t* key, const uint8_t* reference);
    // Merges the child at position with a sibling of the same parent, or drops it when empty.
    void FixChild(uint32_t session, TOAKBTreePage& parent, int32_t position, TOAKBTreePage& child);
    void UnlinkPage(uint32_t session, TOAKBTreePage& page);
    void CollapseRoot(uint32_t session, TOAKBTreePage& root);
    void FreeSubtree(uint32_t session, int32_t pageNo, bool keepThis);
    bool EdgeOf(uint32_t session, int32_t pageNo, bool first, TOAKKeyPath& path);
    bool SeekIn(uint32_t session, int32_t pageNo, bool forward, TOAKKeyPath& path, int32_t op, const uint8_t* key);
    bool SeekLeaf(uint32_t session, TOAKBTreePage& page, bool forward, int32_t op, const uint8_t* key,
                  int32_t& position);
    void CheckPage(uint32_t session, int32_t pageNo, TOAKKeyPath& path);

    TOAKPageManager* FPageManager;
    TOAKBTreeKeyRef* FKeyRef;
    int32_t FRoot = -1;
    // The root page as the last change held it, for that change's session, and OAKPageMoves() then (see
    // TOAKBTreePage::RetakePage).
    TOAKPage* FRootPage = nullptr;
    uint32_t FRootSession = 0;
    uint64_t FRootMoves = 0;
    // Levels entered by the recursive operation under way.
    int32_t FDepth = 0;
};
