/*
 * Implements two indexes on top of one kind of page tree: one keeps record keys with record IDs,
 * the other keeps page numbers with a 16-bit count for each. The tree does the searching and
 * balancing, while the code here builds the keys, checks for a root page and turns tree positions
 * into records, record numbers or counts. Stepping from entry to entry avoids a fresh descent by
 * remembering the last leaf, in a cache the caller passes for records and in two slots of the
 * object for page numbers. Remembered places are hints: they are checked against the leaf before
 * use, and when they fail the tree is searched again. An index must be created or opened before
 * use, since operations on a tree without a root mostly throw.
 */
#include "db/storage/OAKBTreeIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "db/storage/OAKException.h"
#include "db/storage/OAKIndexManager.h"
#include "db/storage/OAKRecordBitmap.h"
#include "db/storage/OAKTableData.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// The message is the same for every caller, so the code is what tells which operation was asked of
// an index without a root.
[[noreturn]] void NoRoot(int32_t code) { throw EOAKException(code, "Invalid page number"); }

// A leaf read in place through TOAKPageManager::PeekPageToRead: not held, so not let go of either.
class TPeekedLeaf : public TOAKBTreePage {
public:
    TPeekedLeaf(TOAKPageManager* pageManager, TOAKBTreeKeyRef* keyRef, TOAKPage* page)
        : TOAKBTreePage(pageManager, keyRef) {
        // The page is put in place directly instead of through OpenPage, so this object takes no
        // hold on it.
        FPage = page;
    }
    // Runs before the base destructor, which then finds no page to let go of. Without it, a hold
    // this object never took would be given back.
    ~TPeekedLeaf() override { FPage = nullptr; }
};

// Entries of a page index leaf: an i32 page number, then its u16 count.
int32_t PageNoIn(const TOAKBTreePage& leaf, int32_t entry) { return LoadLE<int32_t>(leaf.EntryPointer(entry)); }

// The count is unsigned, so it reads as 0 to 65535 and never as a negative number; GetCount can
// therefore use -1 for a page that has no entry.
int32_t CountIn(const TOAKBTreePage& leaf, int32_t entry) { return LoadLE<uint16_t>(leaf.ReferencePointer(entry)); }

void WriteCountIn(TOAKBTreePage& leaf, int32_t entry, int32_t count) {
    // The count has two bytes on the page, and a larger value would lose its high bits here.
    // AddCount refuses a sum above 65535 before it comes to this.
    const uint16_t value = static_cast<uint16_t>(count);
    uint8_t payload[2];
    StoreLE(payload, value);
    leaf.WriteReference(entry, payload);
}

// An open page that reads as a leaf holding entries: of the index page type and not freed where pages carry a
// header.
bool IsFilledLeaf(const TOAKBTreePage& leaf, const TOAKPageManager& pageManager) {
    const TOAKPage* page = leaf.GetPage();
    // With a smaller header there is no type or stamp to look at, and the leaf flag and the entry
    // count alone decide.
    if (pageManager.GetPageHeaderSize() >= OAKPageHeaderSize &&
        (page->GetPageType() != ptTableIndex || page->GetStamp() == OAKPageStampInvalid))
        return false;
    // An empty leaf is turned down too, so callers may read entry 0 and entry GetCount() - 1
    // without another check.
    return leaf.GetLeaf() && leaf.GetCount() > 0;
}

// Sets the key reference up for one search and restores it on every path out.
class TKeyRefScope {
public:
    // The default column count of -1 leaves the key reference's own setting alone. Other values
    // are capped at the index's columns: with three index columns, 5 compares three and 2 compares
    // the first two.
    TKeyRefScope(TOAKRecordKeyRef& keyRef, const uint8_t* record, int32_t columnCount = -1, bool partial = false)
        : FKeyRef(keyRef), FColumns(keyRef.GetColumnCount()) {
        FKeyRef.SetCurrentRecord(record);
        if (columnCount >= 0) FKeyRef.SetCompareColumnCount(std::min(columnCount, FKeyRef.GetIndexColumnCount()));
        // Compare lengths come from the record's own values, so a partial search without a record
        // has none to set.
        if (partial && record) FKeyRef.SetCompareLengths(record, true);
    }
    ~TKeyRefScope() {
        // The column count alone goes back to its earlier value; the record and the compare
        // lengths are cleared. A scope opened inside another would thus leave the outer one
        // without its record, so scopes on one key reference must follow each other, not nest.
        FKeyRef.SetCurrentRecord(nullptr);
        FKeyRef.SetCompareColumnCount(FColumns);
        FKeyRef.SetCompareLengths(nullptr, false);
    }

private:
    TOAKRecordKeyRef& FKeyRef;
    // The column count found at construction, which the destructor puts back.
    int32_t FColumns;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TOAKBTreeRecordIndex

TOAKBTreeRecordIndex::TOAKBTreeRecordIndex(TOAKPageManager* pageManager, TOAKIndexRecordSource* records,
                                           TOAKBaseIndexManager* indexManager)
    : TOAKIndex(indexManager), FPageManager(pageManager), FRecords(records), FTree(pageManager, &FKeyRef) {
    FKeyRef.SetRecordSource(records);
}

// Creates an empty tree, notes its root page in the definition and then fills it from the table's
// records. Entries are gathered and loaded sorted where that is possible, and go through InsertKey
// otherwise.
void TOAKBTreeRecordIndex::CreateIndex(TOAKCursor* cursor, const TOAKIndexDef& def) {
    TOAKIndex::CreateIndex(cursor, def);
    const int32_t sessionID =
        cursor != nullptr && cursor->GetSession() != nullptr ? cursor->GetSession()->GetSessionID() : -2;
    // The tree takes the session unsigned and ReadAllRecords takes it signed. Without a cursor or
    // session the number is -2, which the tree sees as 4294967294.
    const uint32_t session = static_cast<uint32_t>(sessionID);
    FIndexDef.SetRootPage(CreateIndex(session));
    TOAKTableData* table = FIndexManager != nullptr ? FIndexManager->GetTableData() : nullptr;
    TOAKBaseRecordManager* records = table != nullptr ? table->GetRecordManager() : nullptr;
    // Without a table, a record manager or records, the new tree simply stays empty; that is no
    // error.
    if (records == nullptr || records->GetRecordCount() <= 0) return;
    std::vector<uint8_t> buffer(static_cast<size_t>(table->GetRecordBufferSize(true)));
    // The entries are gathered and sorted once, and the tree is written from them bottom up; past the bound (or
    // where a page would hold too few entries) the records are inserted one by one.
    const bool gather = GathersAtOnce(0);
    // A gathered entry is the key followed directly by its record ID, with no padding. LoadSorted
    // finds the parts by the same arithmetic, so the two must agree.
    const size_t entrySize = static_cast<size_t>(FKeyRef.GetKeySize()) + OAKRecordIDSize;
    std::vector<uint8_t> entries;
    if (gather)
        entries.reserve(std::min(kGatheredEntryBytes, static_cast<size_t>(records->GetRecordCount()) * entrySize));
    // True once records have to go into the tree one by one: from the start when nothing is
    // gathered, otherwise from the moment the gathered entries have been loaded.
    bool loaded = !gather;
    records->ReadAllRecords(sessionID, buffer.data(), [&](const TOAKRecordID& id) {
        if (loaded) {
            InsertKey(session, buffer.data(), id);
            return;
        }
        entries.resize(entries.size() + entrySize);
        // Taken after the resize, which may have moved the buffer; a pointer from an earlier round
        // would not be valid here.
        uint8_t* entry = entries.data() + entries.size() - entrySize;
        FKeyRef.KeyFromRecord(buffer.data(), entry);
        id.Store(entry + FKeyRef.GetKeySize());
        // Loads as soon as one more entry would pass the byte bound or the entry bound is reached.
        // The scan goes on afterwards, and the records still to come are inserted into the tree
        // just loaded.
        if (entries.size() + entrySize > kGatheredEntryBytes || entries.size() / entrySize >= kGatheredEntries) {
            LoadSorted(session, entries);
            loaded = true;
        }
    });
    // The scan ended within the bounds, so the entries are still waiting. The flag keeps the load
    // to one per build, whichever of the two places does it.
    if (!loaded) LoadSorted(session, entries);
}

namespace {

// An entry as LoadSorted sorts it: the sixteen bytes of its sort key past the prefix all of them share, as two
// big-endian numbers (zeros past its end), and its place among the entries.
struct TSortItem {
    // Compared as unsigned numbers, first Head[0] and then Head[1]. Big-endian loading makes that
    // the same order as comparing the sixteen bytes one after another.
    uint64_t Head[2];
    // Stands for the entry while the items are sorted, so that sorting moves small items and not
    // whole entries. LoadSorted later uses it to mark places that are done.
    uint32_t Place;
};

bool SameHead(const TSortItem& a, const TSortItem& b) { return a.Head[0] == b.Head[0] && a.Head[1] == b.Head[1]; }

// Sorts the items by head (Head[0], then Head[1]) keeping the order of equal heads: a radix sort over the bytes in
// which the heads differ at all, least significant first. Comparing sorts lose much of their time to branches
// that cannot be foreseen; this one has none that depend on the keys.
void SortByHeadKeepingOrder(std::unique_ptr<TSortItem[]>& items, size_t count) {
    if (count < 2) return;
    // Collects the bits in which some head differs from the first. A byte that stays 0 here is the
    // same in all items and needs no pass: for the heads 0x0102 and 0x0103 the result is 0x01, and
    // one pass over the lowest byte sorts them.
    uint64_t differ[2] = {0, 0};
    for (size_t i = 1; i < count; ++i)
        for (int k = 0; k < 2; ++k) differ[k] |= items[i].Head[k] ^ items[0].Head[k];
    auto scratch = std::make_unique_for_overwrite<TSortItem[]>(count);
    // Head[1] is the less significant half, so it goes first. Each later pass keeps the order of
    // ties, and so the work of the passes before it.
    for (int k = 1; k >= 0; --k)
        for (int shift = 0; shift < 64; shift += 8) {
            if (((differ[k] >> shift) & 0xFF) == 0) continue;
            // Where each byte value's items start, then the items in that order.
            size_t starts[257] = {};
            // Counts are kept one slot up, so that the running sum leaves in starts[b] the number
            // of items with a smaller byte. For the bytes 5, 3, 5 it gives starts[3] = 0 and
            // starts[5] = 1: the 3 goes to place 0 and the fives to places 1 and 2.
            for (size_t i = 0; i < count; ++i) ++starts[((items[i].Head[k] >> shift) & 0xFF) + 1];
            for (int b = 1; b <= 256; ++b) starts[b] += starts[b - 1];
            // Going through the items from front to back and moving each start up by one keeps
            // items with the same byte in their order. The sort would be wrong without that, not
            // just unstable.
            for (size_t i = 0; i < count; ++i) scratch[starts[(items[i].Head[k] >> shift) & 0xFF]++] = items[i];
            // After the swap items holds the newest order, whatever the number of passes. The
            // caller's array may therefore be another one than before, and pointers taken into it
            // earlier must not be used after the call.
            items.swap(scratch);
        }
}

}  // namespace

// Sorts the gathered entries by key and then record ID, and hands them to the tree in one go.
// Small items carrying part of each sort key are sorted first, the entries are then moved to
// match, and the tree is loaded from the same buffer. The buffer is reordered on the way and is
// empty on return.
void TOAKBTreeRecordIndex::LoadSorted(uint32_t session, std::vector<uint8_t>& entries) {
    const int32_t keySize = FKeyRef.GetKeySize();
    const size_t entrySize = static_cast<size_t>(keySize) + OAKRecordIDSize;
    const size_t count = entries.size() / entrySize;
    const uint8_t* const base = entries.data();
    const auto entryAt = [&](uint32_t place) { return base + place * entrySize; };
    // Only the first bytes of each sort key are worked out: past the prefix all of them share, sixteen bytes
    // decide most pairs, and the rest are compared as the tree compares them.
    constexpr int32_t kPrefix = 32;
    constexpr int32_t kHead = 16;
    // Each entry's prefix and the length of its whole sort key when the prefix holds all of it (else more than
    // kPrefix; 0 for an entry without a sort key). Filled below before they are read.
    const auto prefixes = std::make_unique_for_overwrite<uint8_t[]>(count * kPrefix);
    // One byte is enough, as the largest value stored is kPrefix + 1, which is 33.
    const auto lengths = std::make_unique_for_overwrite<uint8_t[]>(count);
    // Starts at 16, the most it may be: a head of 16 bytes past the shared part must still lie
    // within the 32 bytes kept of each key.
    int32_t shared = kPrefix - kHead;
    const uint8_t* first = nullptr;
    // Both flags start true and are cleared by the first entry that breaks them. They choose below
    // between the full comparison, a sort by head and record ID, and the radix sort.
    bool allSortKeys = true, idOrder = true;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = base + i * entrySize;
        // Compares the record ID with that of the entry before. One step backwards is enough to
        // rule out relying on the order of arrival for equal keys.
        if (i > 0 &&
            TOAKBTreeKeyRef::CompareRecordIDs(entry - entrySize + keySize, entry + keySize, OAKRecordIDSize) > 0)
            idOrder = false;
        uint8_t* prefix = prefixes.get() + i * kPrefix;
        int32_t written = 0;
        bool complete = false;
        const bool hasSortKey = FKeyRef.SortKeyPrefix(entry, prefix, kPrefix, written, complete);
        // The array was allocated without being cleared, and heads are read from it whatever the
        // key's length, so the bytes past the key must be set.
        std::memset(prefix + written, 0, static_cast<size_t>(kPrefix - written));
        // A sort key of 12 bytes that fits whole gives 12, one that goes on past the prefix gives
        // 33, and an entry without a sort key gives 0.
        lengths[i] = static_cast<uint8_t>(!hasSortKey ? 0 : complete ? written : kPrefix + 1);
        allSortKeys = allSortKeys && hasSortKey;
        if (!hasSortKey) continue;
        // The prefix every sort key shares (a common leading text, say) decides no pair, so the heads start past it.
        if (first == nullptr) first = prefix;
        // Looks at the prefix in words of eight bytes, at most those at 0 and 8, and stops at the
        // first that differs from the first key's.
        for (int32_t at = 0; at < shared; at += 8) {
            const uint64_t differ = LoadBE<uint64_t>(prefix + at) ^ LoadBE<uint64_t>(first + at);
            if (differ == 0) continue;
            // In a big-endian word the leading zero bits of the difference count the equal bytes.
            // A difference of 0x0000FF0000000000 in the word at 8 has 16 of them, so two more
            // bytes agree and shared becomes 10. The minimum matters when a word differs only
            // beyond what is already known to be shared.
            shared = std::min(shared, at + std::countl_zero(differ) / 8);
            break;
        }
    }
    auto items = std::make_unique_for_overwrite<TSortItem[]>(count);
    for (size_t i = 0; i < count; ++i) {
        // Reads bytes shared to shared + 15, which ends at byte 31 at the latest because shared is
        // at most 16.
        const uint8_t* head = prefixes.get() + i * kPrefix + shared;
        items[i] = {{LoadBE<uint64_t>(head), LoadBE<uint64_t>(head + 8)}, static_cast<uint32_t>(i)};
    }
    {
        // The order of the tree: keys (truncated ones resolved from the records), then record IDs.
        TKeyRefScope scope(FKeyRef, nullptr);
        const auto hasSortKey = [&](const TSortItem& a) { return lengths[a.Place] != 0; };
        // No sort key is a proper prefix of another: equal heads where one key ends inside them, or keys of the
        // same bytes (carried columns aside), are equal keys.
        const size_t orderKeySize = static_cast<size_t>(FKeyRef.GetOrderKeySize());
        // Asked about items whose heads are equal. With shared at 10, a key of up to 26 bytes lies
        // wholly inside what was compared, so equal heads settle it. Longer keys, marked 33
        // included, are compared by the bytes of their entries instead.
        const auto sameKey = [&](const TSortItem& a, const TSortItem& b) {
            return lengths[a.Place] <= shared + kHead || lengths[b.Place] <= shared + kHead ||
                   std::memcmp(entryAt(a.Place), entryAt(b.Place), orderKeySize) == 0;
        };
        // Breaks ties between equal keys, so that entries for different records have a fixed order
        // and can be found again by key and record ID.
        const auto byID = [&](const TSortItem& a, const TSortItem& b) {
            return TOAKBTreeKeyRef::CompareRecordIDs(entryAt(a.Place) + keySize, entryAt(b.Place) + keySize,
                                                     OAKRecordIDSize) < 0;
        };
        // The complete order of two entries: heads when both have one, record IDs when the keys
        // are known to be equal, and the tree's own key comparison for the rest. That last step
        // costs most and is reached when a sort key is missing or when equal heads leave the
        // matter open.
        const auto inOrder = [&](const TSortItem& a, const TSortItem& b) {
            if (hasSortKey(a) && hasSortKey(b)) {
                if (!SameHead(a, b)) return a.Head[0] != b.Head[0] ? a.Head[0] < b.Head[0] : a.Head[1] < b.Head[1];
                if (sameKey(a, b)) return byID(a, b);
            }
            const uint8_t* x = entryAt(a.Place);
            const uint8_t* y = entryAt(b.Place);
            // Keys that differ in their bytes can still compare as equal, so a result of 0 goes on
            // to the record IDs.
            const int32_t c = FKeyRef.CompareKeys(x, y, y + keySize, x + keySize, session, true);
            return c != 0 ? c < 0 : byID(a, b);
        };
        if (!allSortKeys) {
            // One entry without a sort key is enough to come here, since its head gives nothing to
            // place it by among the others.
            std::sort(items.get(), items.get() + count, inOrder);
        } else {
            // By head, then record, which is the order wherever equal heads are equal keys; a run of equal heads
            // whose keys differ is then put in order by the full comparison. Where the entries come in the order
            // of their IDs (a scan reads them so), sorting by head alone, keeping the order of equal heads, is
            // enough.
            if (idOrder) {
                SortByHeadKeepingOrder(items, count);
            } else {
                std::sort(items.get(), items.get() + count, [&](const TSortItem& a, const TSortItem& b) {
                    return SameHead(a, b) ? byID(a, b)
                                          : (a.Head[0] != b.Head[0] ? a.Head[0] < b.Head[0] : a.Head[1] < b.Head[1]);
                });
            }
            // Taken after the sort above, which may have exchanged the array behind items.
            TSortItem* const last = items.get() + count;
            for (TSortItem *run = items.get(), *next = run; run != last; run = next) {
                bool alike = true;
                // Runs to the end of the items whose head equals that of the first, comparing each
                // one's key with the first one's. A single item makes a run that counts as alike.
                for (next = run + 1; next != last && SameHead(*run, *next); ++next)
                    alike = alike && sameKey(*run, *next);
                // Sorts just this run again: equal heads hid a difference that lies further on in
                // the keys. Runs of one and the same key are already in record ID order.
                if (!alike) std::sort(run, next, inOrder);
            }
        }
    }
    // The entries are put in order where they lie, one cycle of the order at a time, instead of into a second
    // buffer as large: a place whose entry has come is marked by the item's own place.
    uint8_t* const at = entries.data();
    std::vector<uint8_t> held(entrySize);
    for (size_t i = 0; i < count; ++i) {
        // Either the entry was in the right place from the start or an earlier cycle has filled
        // this place.
        if (items[i].Place == i) continue;
        // The first entry of a cycle is set aside, as its place is overwritten first. With places
        // 2, 0, 1 for the entries A, B, C, A is held, C goes to 0, B goes to 2, and A is put into
        // 1, which gives C, A, B.
        std::memcpy(held.data(), at + i * entrySize, entrySize);
        for (size_t to = i;;) {
            const size_t from = items[to].Place;
            // Marks the place as done while the cycle runs. The outer loop would otherwise start
            // the same cycle again from a later place and undo the order.
            items[to].Place = static_cast<uint32_t>(to);
            if (from == i) {
                std::memcpy(at + to * entrySize, held.data(), entrySize);
                break;
            }
            std::memcpy(at + to * entrySize, at + from * entrySize, entrySize);
            to = from;
        }
    }
    FTree.Load(session, at, static_cast<int32_t>(count));
    // Assigning a new vector gives the memory back, which clear() would not do. The scan in
    // CreateIndex may still have many records to insert after this.
    entries = std::vector<uint8_t>();
}

void TOAKBTreeRecordIndex::OpenIndex(const TOAKIndexDef& def) {
    TOAKIndex::OpenIndex(def);
    OpenIndex(def.GetRootPage());
}

// Drops the tree's pages and builds a new tree from the table's records. The root page changes, so
// the definition must be taken from the index again afterwards.
void TOAKBTreeRecordIndex::RebuildIndex(TOAKCursor* cursor) {
    const int32_t sessionID =
        cursor != nullptr && cursor->GetSession() != nullptr ? cursor->GetSession()->GetSessionID() : -2;
    DropIndex(static_cast<uint32_t>(sessionID));
    // The definition is copied so that the one given to CreateIndex stays apart from FIndexDef,
    // whose root page is replaced during the call.
    TOAKIndexDef def;
    def.Assign(FIndexDef);
    CreateIndex(cursor, def);
}

// Walks the entries in key order and excludes from the bitmap each visible one whose first
// columnCount columns equal those of the last one kept. Equal keys lie side by side, so comparing
// with one remembered record is enough: of the keys A, A, B the second A is excluded.
void TOAKBTreeRecordIndex::ClearDuplicateKeys(uint32_t session, TOAKRecordBitmap* bitmap, int32_t columnCount) {
    if (bitmap == nullptr) throw EOAKException(20076, "Pointer is nil");
    CheckRoot(20121);
    if (FRecords == nullptr) throw EOAKException(20076, "Pointer is nil");
    const size_t size = static_cast<size_t>(FRecords->GetRecordBufferSize());
    std::vector<uint8_t> remembered(size), record(size);
    bool haveRemembered = false;
    TOAKKeyPath path;
    int64_t position = 0;
    // The position counts every entry walked, including those skipped below, because the bitmap is
    // numbered by place in the index.
    for (bool more = FTree.First(session, path); more; more = FTree.Next(session, path), ++position) {
        if (!bitmap->IsVisible(position)) continue;
        // An entry whose record cannot be read is passed over: it is neither excluded nor
        // remembered for the comparisons that follow.
        if (!FRecords->ReadRecordForIndex(session, IDAt(session, path), record.data())) continue;
        if (haveRemembered && CompareKeyWithRecord(record.data(), remembered.data(), columnCount) == 0) {
            bitmap->ExcludeByNumber(position);
            continue;
        }
        // Swapping saves a copy. The older record that lands in the read buffer is overwritten by
        // the next read.
        remembered.swap(record);
        haveRemembered = true;
    }
}

void TOAKBTreeRecordIndex::CheckRoot(int32_t code) const {
    if (FTree.GetRoot() < 0) NoRoot(code);
}

// Returns a pointer into FKey, which the next call overwrites. The key must be used up, or copied,
// before another one is asked for.
const uint8_t* TOAKBTreeRecordIndex::KeyOf(const uint8_t* record) {
    FKey.resize(static_cast<size_t>(FKeyRef.GetKeySize()));
    FKeyRef.KeyFromRecord(record, FKey.data());
    return FKey.data();
}

int32_t TOAKBTreeRecordIndex::CreateIndex(uint32_t session) { return FTree.CreateTree(session); }

// Tells whether count entries could be loaded in one go. CreateIndex asks with 0, for which the
// byte bound holds by itself, so that the capacity of the pages decides. Both leaf and inner pages
// must hold at least two entries.
bool TOAKBTreeRecordIndex::GathersAtOnce(int64_t count) const {
    const uint64_t entrySize = static_cast<uint64_t>(FKeyRef.GetKeySize()) + OAKRecordIDSize;
    return FTree.PageCapacity(true) >= 2 && FTree.PageCapacity(false) >= 2 && count >= 0 &&
           static_cast<uint64_t>(count) < kGatheredEntries &&
           static_cast<uint64_t>(count) * entrySize <= kGatheredEntryBytes;
}

void TOAKBTreeRecordIndex::DropIndex(uint32_t session) {
    CheckRoot(20119);
    FTree.FreePages(session, false);
}

void TOAKBTreeRecordIndex::EmptyIndex(uint32_t session) {
    CheckRoot(20120);
    FTree.FreePages(session, true);
}

// Passes no buffer for the key, as just the reference part of the entry is wanted.
TOAKRecordID TOAKBTreeRecordIndex::IDAt(uint32_t session, const TOAKKeyPath& path) {
    uint8_t reference[OAKRecordIDSize];
    FTree.ReadEntry(session, path, nullptr, reference);
    return TOAKRecordID::Load(reference);
}

// Searches by key and record ID together, so among records with equal keys it finds the entry of
// this very record. The key is worked out from the record, which is why the record must be given
// and must hold the values that were indexed.
bool TOAKBTreeRecordIndex::FindRecordPosition(uint32_t session, const TOAKRecordID& id, TOAKKeyPath& position,
                                              const uint8_t* record) {
    CheckRoot(20124);
    if (!record) throw EOAKException(20601, SOAKNilPointer);
    TKeyRefScope scope(FKeyRef, record);
    uint8_t reference[OAKRecordIDSize];
    id.Store(reference);
    return FTree.FindEntry(session, KeyOf(record), reference, position);
}

int32_t TOAKBTreeRecordIndex::ComparePositions(const TOAKKeyPath* a, const TOAKKeyPath* b) {
    if (!a) throw EOAKException(10384, SOAKNilPointer);
    if (!b) throw EOAKException(10385, SOAKNilPointer);
    return a->Compare(*b);
}

// Tries to start from the position the last step left. On true, path is set, and stepped tells
// whether it already stands on the neighbour, with its record ID filled in; on false, nothing in
// path can be used and the caller must search for the record.
bool TOAKBTreeRecordIndex::CachedPosition(uint32_t session, const TOAKNavigationRequest& navigation,
                                          uint64_t generation, const TOAKIndexPositionCache& cache, TOAKKeyPath& path,
                                          TOAKRecordID* neighbour, bool& stepped, TOAKBTreePage& leaf) {
    const TOAKKeyPath& kept = cache.KeyPath;
    // The cache counts for this index, this generation and this record alone, and its path must
    // begin at the tree's present root.
    if (cache.IndexID != FIndexID || cache.Generation != generation || !(cache.RecordID == navigation.RecordID) ||
        kept.GetLevelCount() == 0 || kept.Level(0).PageNo != FTree.GetRoot())
        return false;
    const TOAKKeyPath::TLevel& leafLevel = kept.Level(kept.GetLevelCount() - 1);
    // The leaf the last step left is taken again, without a lookup, while no page has moved; its entry is
    // checked against the record all the same.
    if (!leaf.RetakePage(session, cache.Leaf, cache.LeafMoves) || leaf.GetPageNo() != leafLevel.PageNo)
        leaf.OpenPage(session, leafLevel.PageNo);
    // The entry count must be the one the path was made with and the entry must still carry the
    // record's ID; otherwise entries have moved since and the entry number means nothing.
    if (!leaf.GetLeaf() || leaf.GetCount() != leafLevel.EntryCount || leafLevel.EntryNo < 0 ||
        leafLevel.EntryNo >= leafLevel.EntryCount ||
        !(TOAKRecordID::Load(leaf.ReferencePointer(leafLevel.EntryNo)) == navigation.RecordID))
        return false;
    path.Assign(kept);
    stepped = false;
    // A step that stays on the leaf takes its entry from the page at hand.
    const int32_t step = navigation.Direction == grmNext ? 1 : -1;
    // On entry 39 of a leaf with 40 entries, a step forward gives 40, which is off the leaf. The
    // path then stays on 39 with stepped false, and GetRecord lets the tree cross to the next
    // leaf.
    const int32_t entry = leafLevel.EntryNo + step;
    if (neighbour != nullptr && entry >= 0 && entry < leafLevel.EntryCount) {
        path.Deepest().EntryNo = entry;
        *neighbour = TOAKRecordID::Load(leaf.ReferencePointer(entry));
        stepped = true;
    }
    return true;
}

// Ends a navigation: sets the result and the BOF and EOF flags, fills in the record ID and the
// record, and updates the cache. A caller that already has the record ID passes it as foundID, and
// an open leaf is used again if it is the one the path ends on.
void TOAKBTreeRecordIndex::Finish(uint32_t session, TOAKNavigationRequest& navigation, uint64_t generation,
                                  TOAKIndexPositionCache* cache, bool found, const TOAKKeyPath& path,
                                  const TOAKRecordID* foundID, TOAKBTreePage* leaf) {
    // Running out of entries leaves the record ID, the buffer and the cache as they were, so the
    // caller still knows where it stood.
    if (!found) {
        const bool next = navigation.Direction == grmNext;
        navigation.Result = next ? nrEOF : nrBOF;
        navigation.AtBOF = next ? 0 : 1;
        navigation.AtEOF = next ? 1 : 0;
        return;
    }
    navigation.Result = nrFound;
    navigation.AtBOF = 0;
    navigation.AtEOF = 0;
    TOAKBTreePage opened(FPageManager, &FKeyRef);
    if (foundID != nullptr) {
        navigation.RecordID = *foundID;
    } else {
        // The leaf is opened once, for the record ID, the record filled from the key and the cache.
        if (path.GetLevelCount() == 0) throw EOAKException(20068, "Index error: invalid position");
        const TOAKKeyPath::TLevel& level = path.Level(path.GetLevelCount() - 1);
        if (leaf == nullptr || leaf->GetPage() == nullptr || leaf->GetPageNo() != level.PageNo) {
            opened.OpenPage(session, level.PageNo);
            leaf = &opened;
        }
        if (!leaf->GetLeaf() || level.EntryNo < 0 || level.EntryNo >= leaf->GetCount())
            throw EOAKException(20068, "Index error: invalid position");
        navigation.RecordID = TOAKRecordID::Load(leaf->ReferencePointer(level.EntryNo));
    }
    // The record is built from the key where the key covers the columns asked for, and read
    // through FRecords where it does not. The read needs navigation.RecordID, which is why that is
    // set first.
    if (navigation.RecordBuffer && !RecordFromEntry(session, navigation, path, leaf) &&
        !FRecords->ReadRecordForIndex(session, navigation.RecordID, navigation.RecordBuffer))
        throw EOAKException(20170, "Cannot retreive record for index");
    // Comes after everything that can throw for this record, so a failed read leaves the older
    // cache entry in place.
    if (cache) {
        cache->IndexID = FIndexID;
        cache->Generation = generation;
        cache->RecordID = navigation.RecordID;
        cache->KeyPath.Assign(path);
        // The leaf of the position, where this step had it open, for the next step to take again.
        const bool onLeaf = leaf != nullptr && leaf->GetPage() != nullptr &&
                            leaf->GetPageNo() == path.Level(path.GetLevelCount() - 1).PageNo;
        cache->Leaf = onLeaf ? leaf->GetPage() : nullptr;
        // Kept together with the page pointer, because the leaf is let go of when the step ends.
        // The pointer may be used again only while this number shows that no page has moved.
        cache->LeafMoves = OAKPageMoves();
    }
}

bool TOAKBTreeRecordIndex::KnowsRecordLayout() {
    if (FRecords == nullptr) return false;
    // The record layout the key's columns were placed by when the index was opened.
    if (FRecordColumnCount < 0) {
        // Asked once and then kept; a negative column count stands for not asked yet.
        FRecordColumnCount = FRecords->GetColumnCount();
        FRecordSize = FRecords->GetRecordBufferSize();
    }
    return FRecordColumnCount >= 0;
}

// Fills the record buffer from the key in the leaf, without reading the record. It returns false
// when no columns were named, the layout is not known, the entry is not on the leaf or the key
// cannot supply the columns, and the caller then has to read the record itself.
bool TOAKBTreeRecordIndex::RecordFromEntry(uint32_t session, TOAKNavigationRequest& navigation, const TOAKKeyPath& path,
                                           TOAKBTreePage* open) {
    if (navigation.ReadColumns == nullptr || !KnowsRecordLayout()) return false;
    const TOAKKeyPath::TLevel& level = path.Level(path.GetLevelCount() - 1);
    TOAKBTreePage opened(FPageManager, &FKeyRef);
    TOAKBTreePage* leaf = open;
    if (leaf == nullptr || leaf->GetPage() == nullptr || leaf->GetPageNo() != level.PageNo) {
        opened.OpenPage(session, level.PageNo);
        leaf = &opened;
    }
    return leaf->GetLeaf() && level.EntryNo >= 0 && level.EntryNo < leaf->GetCount() &&
           TOAKRecordKeyRef::RecordFromKey(leaf->EntryPointer(level.EntryNo), RecordPlan(*navigation.ReadColumns),
                                           navigation.RecordBuffer);
}

// Gives the plan for these columns, making a new one when the columns or the record layout differ
// from the last. The order counts, so columns 2, 1 after 1, 2 are planned again. The reference is
// to the one plan kept here and changes with the next planning.
const TOAKKeyRecordPlan& TOAKBTreeRecordIndex::RecordPlan(const std::vector<int32_t>& fieldNos) {
    // Compared by hand: the columns read are few, and this is asked at every step.
    const std::vector<int32_t>& planned = FRecordPlan.FieldNos;
    bool same = planned.size() == fieldNos.size() && FRecordPlan.RecordSize == FRecordSize &&
                FRecordPlan.ColumnCount == FRecordColumnCount;
    for (size_t i = 0; same && i < planned.size(); ++i) same = planned[i] == fieldNos[i];
    if (!same) FKeyRef.PlanRecordFromKey(fieldNos, FRecordSize, FRecordColumnCount, FRecordPlan);
    return FRecordPlan;
}

// Takes a single step on the cached leaf. On false the result fields in navigation are unchanged,
// and the caller goes the longer way through GetRecord.
bool TOAKBTreeRecordIndex::StepOnLeaf(uint32_t session, TOAKNavigationRequest& navigation, uint64_t generation,
                                      TOAKIndexPositionCache& cache) {
    if (navigation.ReadColumns == nullptr || navigation.RecordBuffer == nullptr) return false;
    TOAKRecordID found;
    // One record is asked for, so the record size may be given as 0 and no model is needed.
    if (StepsOnLeaf(session, navigation.Direction, navigation.RecordID, *navigation.ReadColumns, generation, cache, 1,
                    nullptr, navigation.RecordBuffer, 0, &found) == 0)
        return false;
    navigation.Result = nrFound;
    navigation.AtBOF = 0;
    navigation.AtEOF = 0;
    navigation.RecordID = found;
    return true;
}

// Fills up to count records from the keys that follow the cursor on its cached leaf and returns
// how many it filled. With ten entries, the cursor on entry 7 and five steps forward asked for, it
// fills two, from entries 8 and 9, and leaves the cache on 9. A return of 0 leaves the cache as it
// was.
int32_t TOAKBTreeRecordIndex::StepsOnLeaf(uint32_t session, uint8_t direction, const TOAKRecordID& from,
                                          const std::vector<int32_t>& readColumns, uint64_t generation,
                                          TOAKIndexPositionCache& cache, int32_t count, const uint8_t* model,
                                          uint8_t* records, size_t recordSize, TOAKRecordID* ids) {
    TOAKKeyPath& kept = cache.KeyPath;
    if (count <= 0 || cache.IndexID != FIndexID || cache.Generation != generation || !(cache.RecordID == from) ||
        kept.GetLevelCount() == 0 || kept.Level(0).PageNo != FTree.GetRoot() || !KnowsRecordLayout())
        return 0;
    // The steps stay on the leaf: as many as there are entries beyond the one the cursor stands on.
    count = std::min(count, cache.EntriesBeyond(direction == grmNext));
    if (count <= 0) return 0;
    TOAKKeyPath::TLevel& level = kept.Deepest();
    const int32_t step = direction == grmNext ? 1 : -1;
    // The page is only looked at and not held, so nothing between here and the last read of an
    // entry may open another page.
    const TPeekedLeaf leaf(FPageManager, &FKeyRef, FPageManager->PeekPageToRead(session, cache.Leaf, cache.LeafMoves));
    if (leaf.GetPage() == nullptr || leaf.GetPageNo() != level.PageNo || !leaf.GetLeaf() ||
        leaf.GetCount() != level.EntryCount)
        return 0;
    const uint8_t* entries = leaf.GetData() + leaf.EntriesOffset();
    const int32_t entrySize = leaf.EntrySize();
    const int32_t keySize = leaf.GetKeySize();
    // The entry the cursor stands on must still be its record's.
    if (!(TOAKRecordID::Load(entries + level.EntryNo * entrySize + keySize) == from)) return 0;
    const TOAKKeyRecordPlan& plan = RecordPlan(readColumns);
    // Records laid one after another must each have room for what a key fills; without their size, one record.
    const size_t filledSize = static_cast<size_t>(std::max(plan.RecordSize, 0));
    if (recordSize == 0)
        count = 1;
    else if (recordSize < filledSize)
        return 0;
    int32_t filled = 0;
    // Needs no check against the ends of the leaf, as count was cut above to the entries that lie
    // beyond the cursor.
    for (int32_t entry = level.EntryNo + step; filled < count; entry += step, ++filled) {
        const uint8_t* key = entries + entry * entrySize;
        uint8_t* record = records + static_cast<size_t>(filled) * recordSize;
        // Stops at the first key that cannot supply the columns; the records filled before it
        // still count.
        if (!TOAKRecordKeyRef::RecordFromKey(key, plan, record)) break;
        // What lies past the part a key fills is copied from the model, so that records laid in
        // one buffer do not keep old bytes there.
        if (model != nullptr && recordSize > filledSize)
            std::memcpy(record + filledSize, model + filledSize, recordSize - filledSize);
        ids[filled] = TOAKRecordID::Load(key + keySize);
    }
    if (filled == 0) return 0;
    // The leaf and OAKPageMoves() are as the cache has them: only the entry moves on, to the last one read.
    level.EntryNo += step * filled;
    cache.RecordID = ids[filled - 1];
    return filled;
}

// Moves to the neighbour of the current record, or to the first or last entry when the cursor
// stands before or behind them all. It tries the cached position, then a search for the record
// itself, and steps in the tree if that has not happened on the leaf already. For the search,
// navigation.RecordBuffer must hold the current record.
void TOAKBTreeRecordIndex::GetRecord(uint32_t session, TOAKNavigationRequest& navigation, uint64_t generation,
                                     TOAKIndexPositionCache* cache) {
    if (navigation.Direction == grmCurrent) throw EOAKException(20053, "Invalid get record mode for index: grmCurrent");
    CheckRoot(20123);
    TOAKKeyPath path;
    bool found = false;
    // At the beginning the first entry is taken, whatever the direction, and at the end the last.
    // In an empty tree neither is found, and Finish then sets EOF or BOF by the direction.
    if (navigation.AtBOF) {
        found = FTree.First(session, path);
    } else if (navigation.AtEOF) {
        found = FTree.Last(session, path);
    } else {
        TOAKRecordID neighbour;
        bool stepped = false;
        TOAKBTreePage leaf(FPageManager, &FKeyRef);
        if (cache && CachedPosition(session, navigation, generation, *cache, path, &neighbour, stepped, leaf)) {
            if (stepped) return Finish(session, navigation, generation, cache, true, path, &neighbour, &leaf);
        } else if (!FindRecordPosition(session, navigation.RecordID, path, navigation.RecordBuffer)) {
            // The current record has no entry under its present values, so there is no place to
            // step from; GetRecordAfterLoss goes on from the key alone.
            navigation.Result = nrNotFound;
            return;
        }
        found = navigation.Direction == grmNext ? FTree.Next(session, path) : FTree.Prior(session, path);
    }
    Finish(session, navigation, generation, cache, found, path);
}

// Goes on when the current record's own entry can no longer be found. It seeks with the key values
// left in the buffer, by operator 3 when moving forward and 2 when moving back, and uses no record
// ID, so that the entry need not exist.
void TOAKBTreeRecordIndex::GetRecordAfterLoss(uint32_t session, TOAKNavigationRequest& navigation, uint64_t generation,
                                              TOAKIndexPositionCache* cache) {
    CheckRoot(20293);
    if (!navigation.RecordBuffer) throw EOAKException(20602, SOAKNilPointer);
    TOAKKeyPath path;
    bool found = false;
    {
        TKeyRefScope scope(FKeyRef, navigation.RecordBuffer);
        const bool next = navigation.Direction == grmNext;
        found = FTree.Seek(session, next, path, next ? 3 : 2, KeyOf(navigation.RecordBuffer));
    }
    Finish(session, navigation, generation, cache, found, path);
}

// Counts from 1 and returns -1 when the record is not in the index. For entry 4 of a leaf with
// leaves of 10 and 12 entries before it, it gives 5 + 12 + 10 = 27. The time grows with the number
// of leaves on the left.
int64_t TOAKBTreeRecordIndex::GetRecNo(uint32_t session, const TOAKRecordID& id, const uint8_t* record) {
    TOAKKeyPath path;
    if (!FindRecordPosition(session, id, path, record)) return -1;
    int64_t recNo = path.Deepest().EntryNo + 1;
    for (int32_t page = FTree.PageLink(session, path.Deepest().PageNo, false); page >= 0;
         page = FTree.PageLink(session, page, false))
        recNo += FTree.PageCount(session, page);
    return recNo;
}

// The reverse of GetRecNo: goes through the leaves from the first one until the number falls into
// one. With leaves of 10 and 12 entries, number 15 passes the first leaf and becomes entry 15 - 1
// - 10 = 4 of the second.
void TOAKBTreeRecordIndex::SetRecNo(uint32_t session, TOAKRecordID& id, int64_t recNo) {
    TOAKKeyPath path;
    if (FTree.GetRoot() < 0 || !FTree.First(session, path))
        throw EOAKException(20074, "Cannot retreive record from empty index");
    if (recNo < 1) throw EOAKException(20075, "Cannot set RecNo greater than RecordCount");
    int64_t before = 0;
    for (int32_t page = path.Deepest().PageNo; page >= 0; page = FTree.PageLink(session, page, true)) {
        const int32_t count = FTree.PageCount(session, page);
        if (before + count >= recNo) {
            TOAKBTreePage leaf(FPageManager, &FKeyRef);
            leaf.OpenPage(session, page);
            id = TOAKRecordID::Load(leaf.ReferencePointer(static_cast<int32_t>(recNo - 1 - before)));
            return;
        }
        before += count;
    }
    throw EOAKException(20075, "Cannot set RecNo greater than RecordCount");
}

// Places path on an entry that meets the condition, comparing just the columns and lengths the
// condition names. The forward flag picks the end of the matches: SearchNext seeks the start of a
// range with its own direction and the end with the opposite one.
bool TOAKBTreeRecordIndex::SeekCondition(uint32_t session, const TOAKIndexCondition& condition, bool forward,
                                         TOAKKeyPath& path) {
    if (!condition.Record) throw EOAKException(20603, SOAKNilPointer);
    TKeyRefScope scope(FKeyRef, condition.Record, condition.KeyColumnCount, condition.Partial);
    return FTree.Seek(session, forward, path, condition.Operator, KeyOf(condition.Record));
}

// Gives the record IDs of a range one per call, with the state carried between calls. The first
// call finds the start and, given a start condition, the end of the range; later calls step on
// from the current position. With fromStart the first entry found is itself returned, and without
// it the search steps past that entry first.
bool TOAKBTreeRecordIndex::SearchNext(uint32_t session, TOAKIndexSearchState* state, TOAKRecordID& id,
                                      const uint8_t* record, bool fromStart, const TOAKIndexCondition* endCondition,
                                      const TOAKIndexCondition* startCondition, bool forward) {
    if (!state) throw EOAKException(20077, "Pointer is nil");
    if (fromStart && state->Started) throw EOAKException(20078, "Index error: invalid params");
    CheckRoot(20123);
    TOAKKeyPath& current = state->CurrentPosition;
    // EstimateRangeCount has already found both ends, so the first call skips the seeks, or ends
    // at once if the range was empty.
    if (state->Placed && !state->Started) {
        if (!state->PlacedFound) return false;
    } else if (fromStart || !state->Started) {
        bool placed = false;
        if (!startCondition)
            placed = fromStart ? (forward ? FTree.First(session, current) : FTree.Last(session, current))
                               : FindRecordPosition(session, id, current, record);
        else
            placed = SeekCondition(session, *startCondition, forward, current);
        if (!placed) return false;
        // The end is found once and kept as a position, so later calls compare positions instead
        // of keys.
        if (!state->Started && startCondition) {
            // The scan stops at the last match of the end bound (or of the start bound itself).
            state->EndPosition = std::make_unique<TOAKKeyPath>();
            const TOAKIndexCondition& end = endCondition ? *endCondition : *startCondition;
            if (!SeekCondition(session, end, !forward, *state->EndPosition)) return false;
        }
    }
    if (!fromStart && !(forward ? FTree.Next(session, current) : FTree.Prior(session, current))) return false;
    if (state->EndPosition) {
        // An entry at the end position itself still belongs to the range; the search ends one step
        // beyond it.
        const int32_t c = ComparePositions(&current, state->EndPosition.get());
        if (forward ? c > 0 : c < 0) return false;
    }
    // The first entry a search takes from a leaf is read alone; from the second on, the references of the whole
    // leaf are read once. The leaf stays as it is while the search walks it (the path keeps its entry counts too).
    const TOAKKeyPath::TLevel& leaf = current.Level(current.GetLevelCount() - 1);
    if (state->LeafPageNo != leaf.PageNo) {
        state->LeafReferences.clear();
        id = IDAt(session, current);
        state->LeafPageNo = leaf.PageNo;
    } else {
        if (state->LeafReferences.empty() &&
            FTree.ReadLeafReferences(session, leaf.PageNo, state->LeafReferences) != OAKRecordIDSize)
            throw EOAKException(20068, "Index error: invalid position");
        // References lie one after another in the order of the entries, so entry 3 begins at three
        // times OAKRecordIDSize.
        const size_t at = static_cast<size_t>(leaf.EntryNo) * OAKRecordIDSize;
        if (leaf.EntryNo < 0 || at + OAKRecordIDSize > state->LeafReferences.size())
            throw EOAKException(20068, "Index error: invalid position");
        id = TOAKRecordID::Load(state->LeafReferences.data() + at);
    }
    // Set only once an entry is being returned. A first call that finds nothing leaves the state
    // as not started.
    if (!state->Started) {
        state->Direction = forward ? 1 : 0;
        state->Started = 1;
    }
    return true;
}

// Compares the key columns of two records through their extracted data, up to columnCount of them,
// and returns 0 for equal keys.
int32_t TOAKBTreeRecordIndex::CompareKeyWithRecord(const uint8_t* recordA, const uint8_t* recordB,
                                                   int32_t columnCount) {
    // Equal record bytes are an equal key, which is the common answer when a record changes outside its keys.
    if (FKeyRef.SameData(recordA, recordB)) return 0;
    const size_t size = static_cast<size_t>(FKeyRef.GetDataSize());
    // One allocation holds the data of both records, the second directly behind the first.
    std::vector<uint8_t> data(2 * size);
    uint8_t* a = data.data();
    uint8_t* b = a + size;
    FKeyRef.DataFromRecord(recordA, a);
    FKeyRef.DataFromRecord(recordB, b);
    TKeyRefScope scope(FKeyRef, nullptr, columnCount);
    return FKeyRef.CompareData(a, b);
}

// Returns -1 for a condition that bounds the range from below, 1 for one that bounds it from above
// and 0 for the others.
int32_t TOAKBTreeRecordIndex::GetConditionDirection(const TOAKIndexCondition& condition) {
    switch (condition.Operator) {
        case 3:
        case 5: return -1;
        case 2:
        case 4: return 1;
        default: return 0;
    }
}

int64_t TOAKBTreeRecordIndex::EstimateRangeCount(uint32_t session, const TOAKIndexCondition& a,
                                                 const TOAKIndexCondition& b, int64_t total) {
    return EstimateRangeCount(session, a, b, total, nullptr);
}

// Estimates how many of total entries lie between two conditions, from where the two ends stand in
// the tree and without counting entries. When a state is passed, the ends are stored in it, so
// that SearchNext can start there without seeking again.
int64_t TOAKBTreeRecordIndex::EstimateRangeCount(uint32_t session, const TOAKIndexCondition& a,
                                                 const TOAKIndexCondition& b, int64_t total,
                                                 TOAKIndexSearchState* placed) {
    CheckRoot(20125);
    // The conditions may come in either order. If a is not a lower bound, b is taken as the lower
    // one.
    const bool aIsLow = GetConditionDirection(a) < 0;
    const TOAKIndexCondition& low = aIsLow ? a : b;
    const TOAKIndexCondition& high = aIsLow ? b : a;
    TOAKKeyPath lowPath;
    auto highPath = std::make_unique<TOAKKeyPath>();
    bool found = false;
    // The records are compared by address, not by content, so two equal records in different
    // buffers take the general way with two seeks.
    if (a.Operator == 1 && b.Operator == 1 && a.Record == b.Record && a.KeyColumnCount == b.KeyColumnCount &&
        a.Partial == b.Partial && a.Record != nullptr) {
        // An equality: both ends from one descent.
        TKeyRefScope scope(FKeyRef, a.Record, a.KeyColumnCount, a.Partial);
        found = FTree.SeekEqualRange(session, lowPath, *highPath, KeyOf(a.Record));
    } else {
        found = SeekCondition(session, low, true, lowPath) && SeekCondition(session, high, false, *highPath);
    }
    if (placed != nullptr) {
        // Placing a search that has already returned entries would move it under its caller, so
        // that is refused.
        if (placed->Started) throw EOAKException(20078, "Index error: invalid params");
        placed->Placed = true;
        // Stored even when nothing was found; SearchNext then ends the search without a seek.
        placed->PlacedFound = found;
        placed->CurrentPosition.Assign(lowPath);
        placed->EndPosition = std::move(highPath);
    }
    if (!found) return 0;
    // The end path has been moved into the state if there is one, and highPath is empty then, so
    // it must be read from where it is now.
    const TOAKKeyPath& end = placed != nullptr ? *placed->EndPosition : *highPath;
    // Fractions of 0.25 and 0.75 with a total of 1000 give 500. The limits below keep a negative
    // difference at 0 and the result no higher than total.
    const double estimate = (end.GetFraction() - lowPath.GetFraction()) * static_cast<double>(total);
    return std::clamp<int64_t>(std::llround(estimate), 0, std::max<int64_t>(0, total));
}

// Asks whether a key may be added, and says yes at once for an index that allows duplicates. It
// seeks by key without a record ID, so it must be asked before the record's own entry is inserted,
// or it would find that one.
bool TOAKBTreeRecordIndex::IsKeyUnique(uint32_t session, const uint8_t* record) {
    if (!FUnique && !FPrimary) return true;
    CheckRoot(20126);
    TKeyRefScope scope(FKeyRef, record);
    TOAKKeyPath path;
    return !FTree.Seek(session, true, path, 1, KeyOf(record));
}

bool TOAKBTreeRecordIndex::IsKeyUniqueForUpdate(uint32_t session, const uint8_t* oldRecord, const uint8_t* record) {
    // A key that stays the same would be found as the record's own entry and taken for a
    // duplicate, so this is decided first.
    if (CompareKeyWithRecord(oldRecord, record, FKeyRef.GetIndexColumnCount()) == 0) return true;
    return IsKeyUnique(session, record);
}

void TOAKBTreeRecordIndex::InsertKey(uint32_t session, const uint8_t* record, const TOAKRecordID& id) {
    CheckRoot(20127);
    TKeyRefScope scope(FKeyRef, record);
    uint8_t reference[OAKRecordIDSize];
    id.Store(reference);
    FTree.InsertEntry(session, KeyOf(record), reference);
}

// Needs the record with the values it was indexed by, since the entry is found by its key and ID
// together. A missing entry is an error and is not passed over.
void TOAKBTreeRecordIndex::DeleteKey(uint32_t session, const uint8_t* record, const TOAKRecordID& id) {
    CheckRoot(20127);
    TKeyRefScope scope(FKeyRef, record);
    uint8_t reference[OAKRecordIDSize];
    id.Store(reference);
    if (!FTree.DeleteEntry(session, KeyOf(record), reference))
        throw EOAKException(20027, "Index error: cannot delete entry. Entry not found");
}

// Does one half of a change per call: with removeOld false it adds the entry for the new values,
// with true it deletes the one for the old values. Both halves skip under the same tests, so an
// entry that needs no change is neither added twice nor lost.
void TOAKBTreeRecordIndex::UpdateKey(uint32_t session, const uint8_t* oldRecord, const uint8_t* record,
                                     const TOAKRecordID& id, bool removeOld) {
    if (FKeyRef.SameData(oldRecord, record)) return;
    // A carried column changed alone still rewrites the entry, so that the key keeps giving the record's value.
    if (CompareKeyWithRecord(oldRecord, record, FKeyRef.GetIndexColumnCount()) == 0 &&
        !FKeyRef.CarriedColumnsDiffer(oldRecord, record))
        return;
    if (!removeOld) {
        InsertKey(session, record, id);
        return;
    }
    CheckRoot(20127);
    TKeyRefScope scope(FKeyRef, oldRecord);
    uint8_t reference[OAKRecordIDSize];
    id.Store(reference);
    if (!FTree.DeleteEntry(session, KeyOf(oldRecord), reference))
        throw EOAKException(20250, "Index error: cannot delete entry. Entry not found");
}

int32_t TOAKBTreeRecordIndex::GetKeysPerPage() const {
    return FPageManager->GetDataSize() / (FKeyRef.GetKeySize() + 4);
}

void TOAKBTreeRecordIndex::GetRecordIDAtPath(uint32_t session, const TOAKKeyPath& position, TOAKRecordID& id) {
    uint8_t reference[OAKRecordIDSize];
    FTree.ReferenceAtEntryNumbers(session, position, reference);
    id = TOAKRecordID::Load(reference);
}

// ---------------------------------------------------------------------------------------------------------------
// TOAKBTreePageIndex

TOAKBTreePageIndex::TOAKBTreePageIndex(TOAKPageManager* pageManager)
    : FPageManager(pageManager), FTree(pageManager, &FKeyRef) {}

// Finds the entry of exactly this page number. The key is the number in little-endian bytes, the
// form in which PageNoIn reads it back.
bool TOAKBTreePageIndex::Locate(uint32_t session, int32_t pageNo, TOAKKeyPath& path) {
    uint8_t key[4];
    StoreLE(key, pageNo);
    return FTree.Seek(session, true, path, 1, key);
}

// Finds the nearest entry after or before a page number that has no entry of its own. NextPage and
// PriorPage come here when Locate has failed.
bool TOAKBTreePageIndex::SeekBeside(uint32_t session, int32_t pageNo, bool after, TOAKKeyPath& path) {
    uint8_t key[4];
    StoreLE(key, pageNo);
    return FTree.Seek(session, after, path, after ? 3 : 2, key);
}

int32_t TOAKBTreePageIndex::CountAt(uint32_t session, const TOAKKeyPath& path, int32_t* pageNo) {
    uint8_t key[4];
    uint8_t payload[2];
    FTree.ReadEntry(session, path, key, payload);
    if (pageNo) *pageNo = LoadLE<int32_t>(key);
    return LoadLE<uint16_t>(payload);
}

// Keeps a position for the next call, with the latest in slot 0. Going from leaf 12 to leaf 15
// leaves 15 in slot 0 and 12 in slot 1, and a further position in 15 replaces slot 0 alone, so
// work that alternates between two leaves keeps both.
void TOAKBTreePageIndex::Remember(uint32_t session, int32_t leafPageNo, int32_t entry, int32_t pageNo,
                                  const TOAKBTreePage* leaf) {
    if (!FKeepPosition) return;
    // A position in another leaf than the latest keeps the latest as the second one.
    if (FPositions[0].Leaf != leafPageNo || FPositions[0].Session != session) FPositions[1] = FPositions[0];
    // Also resets the page pointer and its move number, which are set again below only if the leaf
    // is open. Without them the position is still usable, by opening the leaf by its number.
    FPositions[0] = {session, leafPageNo, entry, pageNo};
    if (leaf != nullptr && leaf->GetPage() != nullptr) {
        FPositions[0].Page = leaf->GetPage();
        FPositions[0].Moves = OAKPageMoves();
    }
}

void TOAKBTreePageIndex::RememberPath(uint32_t session, const TOAKKeyPath& path, int32_t pageNo) {
    const TOAKKeyPath::TLevel& level = path.Level(path.GetLevelCount() - 1);
    Remember(session, level.PageNo, level.EntryNo, pageNo);
}

// Opens a remembered leaf that holds pageNo and puts its position into slot 0, where the callers
// read the entry number. A slot that does not lead to the page is given up, and false means the
// caller must search the tree.
bool TOAKBTreePageIndex::OpenRemembered(uint32_t session, int32_t pageNo, TOAKBTreePage& leaf) {
    for (TPosition& position : FPositions) {
        if (position.PageNo < 0 || position.Session != session) continue;
        bool holds = false;
        int32_t entry = position.Entry;
        try {
            // The leaf held last time is taken again while no page has moved since; else it is got by number.
            if (!leaf.RetakePage(session, position.Page, position.Moves) || leaf.GetPageNo() != position.Leaf ||
                !leaf.HeaderFits())
                leaf.OpenPage(session, position.Leaf);
            if (IsFilledLeaf(leaf, *FPageManager) && entry < leaf.GetCount()) {
                int32_t at = PageNoIn(leaf, entry);
                // Page numbers are unique and ordered across the leaves: one between the leaf's first and last
                // has its entry in this leaf or none at all.
                if (at != pageNo && PageNoIn(leaf, 0) <= pageNo && pageNo <= PageNoIn(leaf, leaf.GetCount() - 1)) {
                    // Finds the first entry not below pageNo, which exists because the last one is
                    // not below it. Among 10, 20, 30, 40 the number 30 ends at entry 2; the number
                    // 25 ends there too, and the comparison after the loop then shows that it is
                    // absent.
                    int32_t low = 0, high = leaf.GetCount() - 1;
                    while (low < high) {
                        const int32_t middle = low + (high - low) / 2;
                        if (PageNoIn(leaf, middle) < pageNo)
                            low = middle + 1;
                        else
                            high = middle;
                    }
                    entry = low;
                    at = PageNoIn(leaf, entry);
                }
                holds = at == pageNo;
            }
        } catch (const Exception&) {
            // A page that cannot be read as a leaf of this tree is not the remembered one: the seek decides.
        }
        if (holds) {
            // The position used comes first.
            position = {session, position.Leaf, entry, pageNo, leaf.GetPage(), OAKPageMoves()};
            // After the swap the reference points at the other position, so nothing may use it
            // between here and the return.
            if (&position != &FPositions[0]) std::swap(FPositions[0], FPositions[1]);
            return true;
        }
        // The leaf is let go before the other slot is tried, and on failure the caller gets it
        // back without a page.
        leaf.ReleasePage();
        position.PageNo = -1;
    }
    return false;
}

// Steps to the neighbour page number from a remembered position. True means the question is
// settled, either with result filled in or with end set because no page lies on that side; false
// means the caller must search the tree.
bool TOAKBTreePageIndex::StepFromRemembered(uint32_t session, int32_t pageNo, bool forward, int32_t& result,
                                            bool& end) {
    end = false;
    TOAKBTreePage leaf(FPageManager, &FKeyRef);
    if (!OpenRemembered(session, pageNo, leaf)) return false;
    // May be -1 or the entry count, which means that the neighbour is on the next leaf over.
    int32_t entry = FPositions[0].Entry + (forward ? 1 : -1);
    if (entry < 0 || entry >= leaf.GetCount()) {
        // The neighbour leaf on this side, which must link back.
        const int32_t from = leaf.GetPageNo();
        const int32_t link = forward ? leaf.GetNextPage() : leaf.GetPrevPage();
        if (link < 0) {
            // No page lies on this side when the tree's edge, reached down its first (last) children, is this
            // leaf; else the seek decides. The positions hold either way.
            leaf.ReleasePage();
            TOAKKeyPath edge;
            end = (forward ? FTree.Last(session, edge) : FTree.First(session, edge)) && edge.Deepest().PageNo == from;
            return end;
        }
        bool linked = false;
        try {
            leaf.OpenPage(session, link);
            // The leaf reached must name the one just left as its neighbour on the other side, or
            // the link cannot be relied on.
            linked = IsFilledLeaf(leaf, *FPageManager) && (forward ? leaf.GetPrevPage() : leaf.GetNextPage()) == from;
        } catch (const Exception&) {
            // As above: the seek decides.
        }
        if (!linked) {
            ForgetPosition();
            return false;
        }
        entry = forward ? 0 : leaf.GetCount() - 1;
    }
    const int32_t found = PageNoIn(leaf, entry);
    // Page numbers rise strictly along the leaves. A neighbour that is not beyond pageNo shows
    // that the remembered place does not fit the tree, so the position is dropped and the tree
    // searched.
    if (forward ? found <= pageNo : found >= pageNo) {
        ForgetPosition();
        return false;
    }
    result = found;
    Remember(session, leaf.GetPageNo(), entry, found, &leaf);
    return true;
}

// Leaves the leaf open with entry pointing at the page's count, so the caller can read or change
// it in place. It returns false when the page has no entry.
bool TOAKBTreePageIndex::OpenEntry(uint32_t session, int32_t pageNo, TOAKBTreePage& leaf, int32_t& entry) {
    if (OpenRemembered(session, pageNo, leaf)) {
        entry = FPositions[0].Entry;
        return true;
    }
    TOAKKeyPath path;
    if (!Locate(session, pageNo, path)) return false;
    const TOAKKeyPath::TLevel& level = path.Level(path.GetLevelCount() - 1);
    leaf.OpenPage(session, level.PageNo);
    if (!leaf.GetLeaf() || level.EntryNo < 0 || level.EntryNo >= leaf.GetCount())
        throw EOAKException(20068, "Index error: invalid position");
    entry = level.EntryNo;
    Remember(session, level.PageNo, entry, pageNo, &leaf);
    return true;
}

// Adds n to a page's count, in place if the page has an entry and otherwise by inserting one with
// n as its count.
void TOAKBTreePageIndex::AddCount(uint32_t session, int32_t pageNo, int32_t n) {
    if (FTree.GetRoot() < 0) NoRoot(20118);
    {
        TOAKBTreePage leaf(FPageManager, &FKeyRef);
        int32_t entry = 0;
        if (OpenEntry(session, pageNo, leaf, entry)) {
            const int32_t count = CountIn(leaf, entry);
            // The sum must fit the two bytes of the entry as well as the page: 65530 + 10 is
            // refused whatever HasRoom says.
            if (!HasRoom(count, n) || count + n > 0xFFFF)
                throw EOAKException(20106, "Cannot add data item to page. Page is full");
            WriteCountIn(leaf, entry, count + n);
            return;
        }
    }
    if (n < 0 || n > 0xFFFF) throw EOAKException(20106, "Cannot add data item to page. Page is full");
    uint8_t key[4];
    StoreLE(key, pageNo);
    const uint16_t value = static_cast<uint16_t>(n);
    uint8_t payload[2];
    StoreLE(payload, value);
    // An insert can shift entries or split a leaf, so the remembered entry numbers are given up
    // first.
    ForgetPosition();
    FTree.InsertEntry(session, key, payload);
}

// Sets a page's count. A new count of 0 or less removes the page's entry from the tree instead, so
// such a page no longer turns up in NextPage or FindPageWithRoom.
void TOAKBTreePageIndex::SetCountOf(uint32_t session, int32_t pageNo, int32_t newCount) {
    if (FTree.GetRoot() < 0) NoRoot(20110);
    int32_t count = 0;
    {
        TOAKBTreePage leaf(FPageManager, &FKeyRef);
        int32_t entry = 0;
        if (!OpenEntry(session, pageNo, leaf, entry)) throw EOAKException(20111, "Invalid page number");
        count = CountIn(leaf, entry);
        if (count == 0) throw EOAKException(20112, "Index error: page is empty");
        if (newCount > 0) {
            WriteCountIn(leaf, entry, newCount);
            return;
        }
    }
    uint8_t key[4];
    StoreLE(key, pageNo);
    // The entry is deleted by its page number together with the count it holds now, which is why
    // the count was read first.
    const uint16_t value = static_cast<uint16_t>(count);
    uint8_t payload[2];
    StoreLE(payload, value);
    ForgetPosition();
    FTree.DeleteEntry(session, key, payload);
}

// A negative newCount means one record less than now: a count of 5 becomes 4, and a count of 1
// becomes 0, which removes the entry. A page without an entry also arrives at 0, and SetCountOf
// then throws.
void TOAKBTreeRecordPageIndex::RemoveRecords(uint32_t session, int32_t pageNo, int32_t newCount) {
    if (newCount < 0) {
        const int32_t count = GetRoot() < 0 ? 0 : GetCount(session, pageNo);
        newCount = count > 0 ? count - 1 : 0;
    }
    SetCountOf(session, pageNo, newCount);
}

// Takes amount off the count but stops at 0, where SetCountOf removes the entry: 300 used less 500
// ends there, not at -200.
void TOAKBTreeBlobPageIndex::RemoveUsed(uint32_t session, int32_t pageNo, int32_t amount) {
    const int32_t count = GetRoot() < 0 ? 0 : GetCount(session, pageNo);
    SetCountOf(session, pageNo, std::max(0, count - amount));
}

// Looks for a page with room for n among those of the last leaf alone, the highest page numbers
// first. False therefore does not mean that every page is full, just that none of these has the
// room.
bool TOAKBTreePageIndex::FindPageWithRoom(uint32_t session, int32_t n, int32_t& pageNo) {
    TOAKKeyPath path;
    if (FTree.GetRoot() < 0 || !FTree.Last(session, path)) return false;
    // The pages of the last leaf, from its last one back, read from the leaf opened once.
    const TOAKKeyPath::TLevel& level = path.Level(path.GetLevelCount() - 1);
    TOAKBTreePage leaf(FPageManager, &FKeyRef);
    leaf.OpenPage(session, level.PageNo);
    if (!leaf.GetLeaf()) throw EOAKException(20068, "Index error: invalid position");
    for (int32_t entry = std::min<int32_t>(level.EntryCount, leaf.GetCount()) - 1; entry >= 0; --entry) {
        if (!HasRoom(CountIn(leaf, entry), n)) continue;
        pageNo = PageNoIn(leaf, entry);
        // The page is likely to be filled next; with its position remembered, AddCount reaches the
        // entry without a search.
        Remember(session, level.PageNo, entry, pageNo, &leaf);
        return true;
    }
    return false;
}

// Returns -1 both without a root and for a page that has no entry, so callers can tell that from a
// stored count.
int32_t TOAKBTreePageIndex::GetCount(uint32_t session, int32_t pageNo) {
    if (FTree.GetRoot() < 0) return -1;
    TOAKBTreePage leaf(FPageManager, &FKeyRef);
    int32_t entry = 0;
    return OpenEntry(session, pageNo, leaf, entry) ? CountIn(leaf, entry) : -1;
}

bool TOAKBTreePageIndex::FirstPage(uint32_t session, int32_t& pageNo) {
    TOAKKeyPath path;
    if (FTree.GetRoot() < 0 || !FTree.First(session, path)) return false;
    CountAt(session, path, &pageNo);
    // Remembering the place lets NextPage go on from this leaf without a descent.
    RememberPath(session, path, pageNo);
    return true;
}

bool TOAKBTreePageIndex::LastPage(uint32_t session, int32_t& pageNo) {
    TOAKKeyPath path;
    if (FTree.GetRoot() < 0 || !FTree.Last(session, path)) return false;
    CountAt(session, path, &pageNo);
    RememberPath(session, path, pageNo);
    return true;
}

// Gives the next page number above pageNo, which need not have an entry itself: among 3, 7 and 9,
// both 3 and 5 lead to 7. The remembered position is tried first and the tree is searched if that
// settles nothing.
bool TOAKBTreePageIndex::NextPage(uint32_t session, int32_t pageNo, int32_t& next) {
    if (FTree.GetRoot() < 0) throw EOAKException(20104, "Invalid page number");
    bool end = false;
    if (StepFromRemembered(session, pageNo, true, next, end)) return !end;
    TOAKKeyPath path;
    if (Locate(session, pageNo, path)) {
        if (!FTree.Next(session, path)) return false;
    } else if (!SeekBeside(session, pageNo, true, path)) {
        return false;
    }
    CountAt(session, path, &next);
    RememberPath(session, path, next);
    return true;
}

// The mirror of NextPage: among 3, 7 and 9, both 5 and 7 lead to 3, and 3 has nothing before it.
bool TOAKBTreePageIndex::PriorPage(uint32_t session, int32_t pageNo, int32_t& prior) {
    if (FTree.GetRoot() < 0) throw EOAKException(20105, "Invalid page number");
    bool end = false;
    if (StepFromRemembered(session, pageNo, false, prior, end)) return !end;
    TOAKKeyPath path;
    if (Locate(session, pageNo, path)) {
        if (!FTree.Prior(session, path)) return false;
    } else if (!SeekBeside(session, pageNo, false, path)) {
        return false;
    }
    CountAt(session, path, &prior);
    RememberPath(session, path, prior);
    return true;
}

// Turns a record number counted from 0 into a page and an index on it, by adding up the counts
// from the first page on. With counts of 10 and 5, number 12 falls on the second page at index 2.
void TOAKBTreePageIndex::FindByRecNo(uint32_t session, int64_t recNo, int32_t& pageNo, int32_t& index) {
    TOAKKeyPath path;
    int64_t sum = 0;
    for (bool more = FTree.GetRoot() >= 0 && FTree.First(session, path); more; more = FTree.Next(session, path)) {
        int32_t candidate = -1;
        const int32_t count = CountAt(session, path, &candidate);
        // The comparison is strict because numbers start at 0: with ten records on the first page,
        // number 10 is already the first of the next.
        if (sum + count > recNo) {
            pageNo = candidate;
            index = static_cast<int32_t>(recNo - sum);
            return;
        }
        sum += count;
    }
    throw EOAKException(20113, "Cannot set RecNo greater than RecordCount");
}

// The reverse of FindByRecNo: adds the counts of the pages before pageNo to index. With counts of
// 10 and 5, index 2 on the second page gives 12. It throws when the page has no entry.
void TOAKBTreePageIndex::GetRecNoBase(uint32_t session, int32_t pageNo, int64_t& first, int32_t index) {
    TOAKKeyPath path;
    int64_t sum = 0;
    for (bool more = FTree.GetRoot() >= 0 && FTree.First(session, path); more; more = FTree.Next(session, path)) {
        int32_t candidate = -1;
        const int32_t count = CountAt(session, path, &candidate);
        if (candidate == pageNo) {
            first = sum + index;
            return;
        }
        sum += count;
    }
    throw EOAKException(20114, "Invalid page number");
}

// Adds up the counts of all pages and throws if the sum is not the expected one, naming both
// numbers. A tree without a root counts as 0 records, so it agrees with an expected 0.
void TOAKBTreePageIndex::CheckRecordCount(uint32_t session, int64_t expected) {
    TOAKKeyPath path;
    int64_t sum = 0;
    for (bool more = FTree.GetRoot() >= 0 && FTree.First(session, path); more; more = FTree.Next(session, path))
        sum += CountAt(session, path);
    if (sum != expected)
        throw EOAKException(20292,
                            "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, "
                            "MostUpdated.RecordCount=%d",
                            {static_cast<long long>(sum), static_cast<long long>(expected)});
}
