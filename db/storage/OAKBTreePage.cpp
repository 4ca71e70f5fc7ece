// B-tree pages and the tree operations over them.
#include <algorithm>
#include <memory>

#include "db/storage/OAKBTree.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "platform/rtl/ByteOrder.h"

namespace {

[[noreturn]] void IntegrityError(int32_t code, int32_t pageNo, int32_t entryNo) {
    throw EOAKException(code, "Index integrity violated. PageNo=%d EntryNo=%d", {pageNo, entryNo});
}

[[noreturn]] void LinkError(int32_t code, int32_t pageNo, int32_t entryNo) {
    throw EOAKException(code, "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d", {pageNo, entryNo});
}

// Counts the levels a recursive descent has entered, so that child links forming a cycle in a damaged tree end
// in an error instead of endless recursion.
class TDescent {
public:
    TDescent(int32_t& depth, int32_t pageNo) : FDepth(depth) {
        // A constructor that throws gets no destructor call, so the count is reset here. The
        // guards of the outer levels then unwind against 0, which is why the destructor tests
        // before it decrements; the next operation starts from zero.
        if (++FDepth > OAKMaxKeyPathLevels) {
            FDepth = 0;
            throw EOAKException(20032, "Index integrity violated. Circular links. PageNo=%d EntryNo=%d", {pageNo, 0});
        }
    }
    ~TDescent() {
        if (FDepth > 0) --FDepth;
    }

private:
    // Refers to the tree's own counter, which FreeSubtree, InsertInto and DeleteFrom share across
    // their recursion.
    int32_t& FDepth;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TOAKBTreePage

TOAKBTreePage::~TOAKBTreePage() { ReleasePage(); }

void TOAKBTreePage::NewPage(uint32_t session) {
    ReleasePage();
    FPage = FPageManager->AddPage(session, ptTableIndex);
    // A page added by the operation is dropped when it is undone.
    FKept = true;
    InitEmpty();
}

void TOAKBTreePage::OpenPage(uint32_t session, int32_t pageNo) {
    ReleasePage();
    FPage = FPageManager->GetPageToRead(session, pageNo, true, ptTableIndex);
    // Unlike a page from NewPage, this one existed before the operation, so its old contents still
    // have to be kept when it is changed.
    FKept = false;
    // A page whose header cannot describe this tree's entries is refused before any entry is touched.
    if (!HeaderFits()) IntegrityError(20028, pageNo, 0);
}

// Checks that the key size matches this tree and that the entry count fits the buffer, so that
// entry pointers computed from the header stay inside it. The leaf flag decides whether an entry
// ends in a reference or in a four-byte child number.
bool TOAKBTreePage::HeaderFits() const {
    // The header's fields are read once from the data: this runs at every page a search enters.
    const uint8_t* data = GetData();
    const int32_t keySize = LoadLE<uint16_t>(data + 12);
    if (keySize != FKeyRef->GetKeySize() || data[11] != 0) return false;
    const int32_t entries = OAKBTreeHeaderSize + LoadLE<uint16_t>(data + 16);
    const int32_t entrySize = keySize + (data[1] != 0 ? FKeyRef->GetReferenceSize() : 4);
    const int32_t bufferSize =
        FPage->GetOwnsBuffer() ? OAKMemoryManager().GetBlockSize(FPage->GetBuffer()) : FPageManager->GetPageSize();
    const int32_t room = bufferSize - FPageManager->GetPageHeaderSize();
    // The product is taken in 64 bits: 65535 entries of 40000 bytes would exceed a 32-bit integer.
    return entries <= GetDataSize() && static_cast<int64_t>(LoadLE<uint16_t>(data + 14)) * entrySize + entries <= room;
}

// Takes a page again through a remembered pointer and returns false when that is no longer
// possible. Unlike OpenPage it does not check the header, so OpenRoot calls HeaderFits itself.
bool TOAKBTreePage::RetakePage(uint32_t session, TOAKPage* page, uint64_t moves) {
    ReleasePage();
    FPage = FPageManager->RetakePageToRead(session, page, moves);
    FKept = false;
    return FPage != nullptr;
}

void TOAKBTreePage::ReleasePage() {
    if (FPage) {
        // The member is cleared before the release, so a repeated call, such as the one from the
        // destructor, does not release the page twice.
        TOAKPage* page = FPage;
        FPage = nullptr;
        FPageManager->ReleasePage(page);
    }
}

void TOAKBTreePage::RemovePage(uint32_t session, int32_t pageNo) { FPageManager->RemovePage(session, pageNo); }

int32_t TOAKBTreePage::ChildAt(int32_t i) const { return LoadLE<int32_t>(ReferencePointer(i)); }

void TOAKBTreePage::WriteKey(int32_t i, const uint8_t* key) {
    // Announced before the bytes change, while the old contents can still be kept. The other
    // writing methods follow the same order.
    Changing(EntriesOffset() + i * EntrySize(), GetKeySize());
    if (key)
        std::memcpy(EntryPointer(i), key, GetKeySize());
    else
        std::memset(EntryPointer(i), 0, GetKeySize());
    SetDirty();
}

void TOAKBTreePage::WriteReference(int32_t i, const uint8_t* reference) {
    uint8_t* at = ReferencePointer(i);
    const int32_t size = ReferenceSize();
    Changing(static_cast<int32_t>(at - GetData()), size);
    std::memcpy(at, reference, static_cast<size_t>(size));
    SetDirty();
}

void TOAKBTreePage::InitEmpty() {
    Changing(0, OAKBTreeHeaderSize);
    std::memset(GetData(), 0, OAKBTreeHeaderSize);
    // Links are tested with >= 0, so -1 means no neighbour; the zeros left by the memset would
    // name page 0.
    SetI32(2, -1);
    SetI32(6, -1);
}

void TOAKBTreePage::InitRootLeaf() {
    // Must come first, since it clears the whole header, including the flags and the key size set
    // below.
    InitEmpty();
    SetRoot(true);
    SetLeaf(true);
    SetByte(10, true);
    // HeaderFits compares this with the key size of the tree each time the page is opened.
    SetU16(12, static_cast<uint16_t>(FKeyRef->GetKeySize()));
}

bool TOAKBTreePage::HasRoom() const { return (GetCount() + 1) * EntrySize() + EntriesOffset() <= GetDataSize(); }

// True after InsertAt has put one entry too many on the page; InsertInto must then split it.
bool TOAKBTreePage::Overflow() const { return GetCount() * EntrySize() + EntriesOffset() > GetDataSize(); }

// True when the entries take less than half of the usable bytes. With 4000 usable bytes and
// entries of 20, 99 entries underflow and 100 do not.
bool TOAKBTreePage::Underflow() const { return (GetDataSize() - EntriesOffset()) / 2 > GetCount() * EntrySize(); }

// The comparison is strict, so an exactly full result is refused: with 4000 usable bytes and
// entries of 20, 199 entries together may merge and 200 may not. Both pages must be on the same
// level, as one entry size is used for both.
bool TOAKBTreePage::CanMergeWith(const TOAKBTreePage& other) const {
    return (GetCount() + other.GetCount()) * EntrySize() + EntriesOffset() < GetDataSize();
}

// Replaces the page with n entries of source and also takes over its header, including root flag,
// leaf flag and links. Callers must set the root flag and links that are right for this page
// afterwards.
void TOAKBTreePage::CopyEntries(const TOAKBTreePage& source, int32_t first, int32_t n) {
    ChangingAll();
    // The header goes first because EntryPointer below depends on the leaf flag and the entries
    // offset it brings.
    std::memcpy(GetData(), source.GetData(), static_cast<size_t>(source.EntriesOffset()));
    std::memcpy(EntryPointer(0), source.EntryPointer(first), static_cast<size_t>(n * source.EntrySize()));
    SetCount(n);
}

// Does not check for room; FixChild asks CanMergeWith first.
void TOAKBTreePage::AppendEntries(const TOAKBTreePage& source, int32_t first, int32_t n) {
    Changing(EntriesOffset() + GetCount() * EntrySize(), n * EntrySize());
    std::memcpy(EntryPointer(GetCount()), source.EntryPointer(first), static_cast<size_t>(n * EntrySize()));
    SetCount(GetCount() + n);
}

void TOAKBTreePage::PrependEntries(const TOAKBTreePage& source, int32_t first, int32_t n) {
    Shifting(EntriesOffset(), GetCount() * EntrySize(), n * EntrySize());
    // The old entries move up within one buffer and may overlap themselves, hence memmove; the
    // copy from the other page then fills the gap.
    std::memmove(EntryPointer(n), EntryPointer(0), static_cast<size_t>(GetCount() * EntrySize()));
    std::memcpy(EntryPointer(0), source.EntryPointer(first), static_cast<size_t>(n * EntrySize()));
    SetCount(GetCount() + n);
}

// position may run from 0 to the count, where the count appends. A null key writes zeros, used for
// the first entry of a node, whose key is not compared.
void TOAKBTreePage::InsertAt(int32_t position, const uint8_t* key, const uint8_t* reference) {
    const int32_t count = GetCount();
    Shifting(EntriesOffset() + position * EntrySize(), (count - position) * EntrySize(), EntrySize());
    // A full page grows by exactly one entry and may stay so only until InsertInto splits it. The
    // buffer can move here, so entry pointers are computed afterwards.
    if (!HasRoom()) EnlargeBuffer(GetPageSize() + EntrySize());
    std::memmove(EntryPointer(position + 1), EntryPointer(position),
                 static_cast<size_t>((count - position) * EntrySize()));
    SetCount(count + 1);
    // The new entry fills the gap the shift kept for: it is written without keeping it again.
    uint8_t* entry = EntryPointer(position);
    if (key)
        std::memcpy(entry, key, static_cast<size_t>(GetKeySize()));
    else
        std::memset(entry, 0, static_cast<size_t>(GetKeySize()));
    std::memcpy(entry + GetKeySize(), reference, static_cast<size_t>(ReferenceSize()));
    SetDirty();
}

void TOAKBTreePage::InitLevelPage(bool leaf) {
    InitEmpty();
    SetLeaf(leaf);
    SetU16(12, static_cast<uint16_t>(FKeyRef->GetKeySize()));
}

// entries must be packed as on the page, key then reference. Room is not checked: Load sizes n by
// PageCapacity.
void TOAKBTreePage::AppendPacked(const uint8_t* entries, int32_t n) {
    const int32_t count = GetCount();
    Changing(EntriesOffset() + count * EntrySize(), n * EntrySize());
    std::memcpy(EntryPointer(count), entries, static_cast<size_t>(n) * static_cast<size_t>(EntrySize()));
    SetCount(count + n);
}

// Closes the gap by moving the later entries down; for the last entry nothing moves and only the
// count drops.
void TOAKBTreePage::RemoveAt(int32_t position) {
    const int32_t count = GetCount();
    if (count == 0) throw EOAKException(20025, "Index error: page is empty");
    Shifting(EntriesOffset() + (position + 1) * EntrySize(), (count - position - 1) * EntrySize(), -EntrySize());
    std::memmove(EntryPointer(position), EntryPointer(position + 1),
                 static_cast<size_t>((count - position - 1) * EntrySize()));
    SetCount(count - 1);
}

// ---------------------------------------------------------------------------------------------------------------
// TOAKBTree: searching

int32_t TOAKBTree::PageCount(uint32_t session, int32_t pageNo) {
    TOAKBTreePage page(FPageManager, FKeyRef);
    page.OpenPage(session, pageNo);
    return page.GetCount();
}

// Returns the neighbour on the same level, or a negative number at the end of the level.
int32_t TOAKBTree::PageLink(uint32_t session, int32_t pageNo, bool next) {
    TOAKBTreePage page(FPageManager, FKeyRef);
    page.OpenPage(session, pageNo);
    return next ? page.GetNextPage() : page.GetPrevPage();
}

// Follows the first child down to a leaf and copies out its first entry, since the page is
// released on return. This is the true lower end of a subtree; the separator above it may be
// smaller after deletions.
void TOAKBTree::SubtreeFirst(uint32_t session, int32_t pageNo, std::vector<uint8_t>& key,
                             std::vector<uint8_t>& reference) {
    TOAKBTreePage page(FPageManager, FKeyRef);
    for (int32_t depth = 0;; ++depth) {
        page.OpenPage(session, pageNo);
        // An empty page has no entry to give or follow, and the depth limit stops child links that
        // lead in a circle.
        if (page.GetCount() == 0 || depth > OAKMaxKeyPathLevels) IntegrityError(20028, pageNo, 0);
        if (page.GetLeaf()) break;
        pageNo = page.ChildAt(0);
    }
    key.assign(page.EntryPointer(0), page.EntryPointer(0) + page.GetKeySize());
    reference.assign(page.ReferencePointer(0), page.ReferencePointer(0) + page.ReferenceSize());
}

// Mirror of SubtreeFirst: follows the last child at each level and copies the last entry of the
// leaf.
void TOAKBTree::SubtreeLast(uint32_t session, int32_t pageNo, std::vector<uint8_t>& key,
                            std::vector<uint8_t>& reference) {
    TOAKBTreePage page(FPageManager, FKeyRef);
    for (int32_t depth = 0;; ++depth) {
        page.OpenPage(session, pageNo);
        if (page.GetCount() == 0 || depth > OAKMaxKeyPathLevels) IntegrityError(20028, pageNo, 0);
        if (page.GetLeaf()) break;
        pageNo = page.ChildAt(page.GetCount() - 1);
    }
    const int32_t last = page.GetCount() - 1;
    key.assign(page.EntryPointer(last), page.EntryPointer(last) + page.GetKeySize());
    reference.assign(page.ReferencePointer(last), page.ReferencePointer(last) + page.ReferenceSize());
}

// The result points into the page's buffer, so it is valid only while the page is held and its
// entries are not changed.
TOAKBTree::TEntries TOAKBTree::EntriesOf(const TOAKBTreePage& page) {
    return {page.EntryPointer(0), page.EntrySize(), page.GetKeySize(), page.GetLeaf(), {}};
}

// The sign is that of the search key against entry i: negative when the key comes first. Without a
// reference, entries with an equal key count as equal; with one, the reference breaks the tie, so
// a single entry can be singled out.
int32_t TOAKBTree::CompareWithEntry(uint32_t session, const TEntries& entries, int32_t i, const uint8_t* key,
                                    const uint8_t* reference, bool resolveTruncated) {
    const int32_t refSize = FKeyRef->GetReferenceSize();
    const uint8_t* entryKey = entries.First + static_cast<ptrdiff_t>(i) * entries.Size;
    const uint8_t* entryRef = entryKey + entries.KeySize;
    if (entries.Leaf) {
        // The entry's reference is handed on as a record ID only when its size says it is one;
        // CompareKeys uses it to read the full values.
        const uint8_t* entryID = refSize == OAKRecordIDSize ? entryRef : nullptr;
        int32_t c = entries.Quick.Ranks != nullptr && entries.Quick.SameKeys(key, entryKey)
                        ? 0
                        : FKeyRef->CompareKeys(key, entryKey, entryID, reference, session, resolveTruncated);
        if (c == 0 && reference) c = TOAKBTreeKeyRef::CompareRecordIDs(reference, entryRef, refSize);
        return c;
    }
    // A separator is only a key, with no record ID of its own, so a cut separator cannot be
    // resolved here and may come out equal.
    int32_t c = FKeyRef->CompareKeys(key, entryKey, nullptr, reference, session, false);
    if (c == 0 && reference) {
        // Ties with a separator are decided by the real first entry of the child's subtree.
        const int32_t child = LoadLE<int32_t>(entryRef);
        std::vector<uint8_t> firstKey;
        std::vector<uint8_t> firstRef;
        SubtreeFirst(session, child, firstKey, firstRef);
        const uint8_t* entryID = refSize == OAKRecordIDSize ? firstRef.data() : nullptr;
        c = FKeyRef->CompareKeys(key, firstKey.data(), entryID, reference, session, resolveTruncated);
        if (c == 0) c = TOAKBTreeKeyRef::CompareRecordIDs(reference, firstRef.data(), refSize);
    }
    return c;
}

int32_t TOAKBTree::FindPosition(uint32_t session, TOAKBTreePage& page, const uint8_t* key, const uint8_t* reference,
                                int32_t tie, int32_t low, bool resolveTruncated, int32_t& result) {
    return FindPosition(session, page, FKeyRef->QuickOrder(), key, reference, tie, low, resolveTruncated, result);
}

// Binary search from low to the last entry. When nothing matches it returns the insert position:
// among 10, 20, 30 the key 25 gives 2. Nodes pass low 1 because their first key is not maintained;
// callers then step back by one to reach the child that covers the key. tie picks which of several
// equal entries is returned.
int32_t TOAKBTree::FindPosition(uint32_t session, TOAKBTreePage& page, const TOAKBTreeKeyRef::TQuickOrder& quick,
                                const uint8_t* key, const uint8_t* reference, int32_t tie, int32_t low,
                                bool resolveTruncated, int32_t& result) {
    const int32_t count = page.GetCount();
    if (count == 0) {
        result = fpEmpty;
        return 0;
    }
    TEntries entries = EntriesOf(page);
    entries.Quick = quick;
    int32_t lo = low;
    int32_t hi = count - 1;
    int32_t found = -1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        int32_t c = 0;
        // A nonzero quick order is final; 0 means it could not tell, and the full comparison
        // follows.
        if (entries.Quick.Ranks != nullptr)
            c = entries.Quick.Order(key, entries.First + static_cast<ptrdiff_t>(mid) * entries.Size);
        if (c == 0) c = CompareWithEntry(session, entries, mid, key, reference, resolveTruncated);
        if (c < 0) {
            hi = mid - 1;
        } else if (c > 0) {
            lo = mid + 1;
        } else {
            found = mid;
            break;
        }
    }
    if (found < 0) {
        result = fpNotFound;
        return lo;
    }
    result = fpFound;
    // The entries of one key lie together: the search for the first (last) of them strides outwards by doubling
    // steps and then halves the last stride, so that a key met once costs one comparison and a page full of one
    // key no more than a few.
    if (tie == tieFirst) {
        // With equal entries at 3 to 10 and a hit at 9, the strides reach 8 and then 6, entry 2
        // fails, and the halving between 3 and 6 ends at 3.
        int32_t step = 1;
        while (found - step >= low &&
               CompareWithEntry(session, entries, found - step, key, nullptr, resolveTruncated) == 0) {
            found -= step;
            step *= 2;
        }
        // The entry one stride before found has just failed or lies below low, so the search
        // begins right after it.
        int32_t from = std::max(low, found - step + 1);
        while (from < found) {
            const int32_t mid = (from + found) / 2;
            if (CompareWithEntry(session, entries, mid, key, nullptr, resolveTruncated) == 0)
                found = mid;
            else
                from = mid + 1;
        }
    } else if (tie == tieLast) {
        int32_t step = 1;
        while (found + step < count &&
               CompareWithEntry(session, entries, found + step, key, nullptr, resolveTruncated) == 0) {
            found += step;
            step *= 2;
        }
        int32_t to = std::min(count - 1, found + step - 1);
        while (found < to) {
            // Rounded up: with to one above found, rounding down would test found again and the
            // loop would not end.
            const int32_t mid = (found + to + 1) / 2;
            if (CompareWithEntry(session, entries, mid, key, nullptr, resolveTruncated) == 0)
                found = mid;
            else
                to = mid - 1;
        }
    }
    return found;
}

// Descends by key and reference to one exact entry and records each page and entry on the way. On
// false the path still holds the nodes passed and is not a position.
bool TOAKBTree::FindEntry(uint32_t session, const uint8_t* key, const uint8_t* reference, TOAKKeyPath& path) {
    path.Clear();
    TOAKBTreePage page(FPageManager, FKeyRef);
    int32_t pageNo = FRoot;
    for (;;) {
        page.OpenPage(session, pageNo);
        int32_t result = 0;
        if (page.GetLeaf()) {
            const int32_t position = FindPosition(session, page, key, reference, tieAny, 0, true, result);
            if (result != fpFound) return false;
            path.Push(pageNo, position, page.GetCount());
            return true;
        }
        int32_t position = FindPosition(session, page, key, reference, tieAny, 1, true, result);
        // Without a match the position is that of the first greater separator. With separators F
        // at 1 and M at 2, the key H gives 2, and its entries lie under child 1. An exact match
        // means that child's subtree starts with the entry itself.
        if (result != fpFound) --position;
        path.Push(pageNo, position, page.GetCount());
        pageNo = page.ChildAt(position);
    }
}

// Follows the first or last entry of each page down to the leaf. Returns false when it meets an
// empty page, as in an empty tree.
bool TOAKBTree::EdgeOf(uint32_t session, int32_t pageNo, bool first, TOAKKeyPath& path) {
    path.Clear();
    TOAKBTreePage page(FPageManager, FKeyRef);
    for (;;) {
        page.OpenPage(session, pageNo);
        const int32_t count = page.GetCount();
        if (count == 0) return false;
        const int32_t entry = first ? 0 : count - 1;
        path.Push(pageNo, entry, count);
        if (page.GetLeaf()) return true;
        pageNo = page.ChildAt(entry);
    }
}

bool TOAKBTree::First(uint32_t session, TOAKKeyPath& path) { return EdgeOf(session, FRoot, true, path); }

bool TOAKBTree::Last(uint32_t session, TOAKKeyPath& path) { return EdgeOf(session, FRoot, false, path); }

// Finds the first matching entry of the page when going forward and the last when going backward.
// op selects the entries wanted: 0 all, 1 equal to the key, 2 less, 3 greater, 4 less or equal, 5
// greater or equal. For 10, 20, 20, 30 and key 20, op 1 gives 1 forward and 2 backward, and op 3
// forward gives 3. position means something only when the result is true.
bool TOAKBTree::SeekLeaf(uint32_t session, TOAKBTreePage& page, bool forward, int32_t op, const uint8_t* key,
                         int32_t& position) {
    const int32_t count = page.GetCount();
    if (count == 0) return false;
    auto compareAt = [&](int32_t i) { return CompareWithEntry(session, EntriesOf(page), i, key, nullptr, true); };
    int32_t result = 0;
    auto firstEqualOrInsert = [&]() { return FindPosition(session, page, key, nullptr, tieFirst, 0, true, result); };
    auto lastEqualOrInsert = [&]() { return FindPosition(session, page, key, nullptr, tieLast, 0, true, result); };
    switch (op) {
        case 0: position = forward ? 0 : count - 1; return true;
        case 1: position = forward ? firstEqualOrInsert() : lastEqualOrInsert(); return result == fpFound;
        case 2:
            if (forward) {
                position = 0;
                // The comparison puts the key on the left, so a positive result means the entry is
                // less than the key. If the first entry does not qualify, no later one can.
                return compareAt(0) > 0;
            }
            position = firstEqualOrInsert() - 1;
            return position >= 0;
        case 3:
            if (forward) {
                const int32_t p = lastEqualOrInsert();
                position = result == fpFound ? p + 1 : p;
                return position < count;
            }
            position = count - 1;
            return compareAt(count - 1) < 0;
        case 4:
            if (forward) {
                position = 0;
                return compareAt(0) >= 0;
            }
            {
                const int32_t p = lastEqualOrInsert();
                position = result == fpFound ? p : p - 1;
            }
            return position >= 0;
        case 5:
            if (forward) {
                position = firstEqualOrInsert();
                return position < count;
            }
            position = count - 1;
            return compareAt(count - 1) <= 0;
        default: return false;
    }
}

// Tries the children that may hold a match in the direction of the search until one yields an
// entry. Separators only bound their children, so a candidate may hold no match and the next is
// tried.
bool TOAKBTree::SeekIn(uint32_t session, int32_t pageNo, bool forward, TOAKKeyPath& path, int32_t op,
                       const uint8_t* key) {
    TOAKBTreePage page(FPageManager, FKeyRef);
    page.OpenPage(session, pageNo);
    const int32_t count = page.GetCount();
    if (page.GetLeaf()) {
        int32_t position = 0;
        if (!SeekLeaf(session, page, forward, op, key, position)) return false;
        path.Push(pageNo, position, count);
        return true;
    }
    // Narrow the children that can hold matches by their separators.
    int32_t from = 0;
    int32_t to = count - 1;
    // The first child has no usable separator, so a node with a single child cannot be narrowed.
    if (op != 0 && count > 1) {
        int32_t result = 0;
        const int32_t firstEq = FindPosition(session, page, key, nullptr, tieFirst, 1, false, result);
        const bool found = result == fpFound;
        // Separators equal on a truncated prefix may bound keys on either side of the search key.
        bool truncated = false;
        for (int32_t c = 0; c < FKeyRef->GetColumnCount(); ++c)
            truncated = truncated || FKeyRef->Column(c).Truncation != 0;
        const int32_t lastEq = found ? FindPosition(session, page, key, nullptr, tieLast, 1, false, result) : firstEq;
        switch (op) {
            case 1:
                // Equal keys may begin at the end of the child before the first equal separator.
                // With separators 10, 20, 20, 30 at entries 1 to 4 and key 20, children 1 to 3 are
                // searched; key 25 leaves child 3 alone.
                from = std::max(0, firstEq - 1);
                to = found ? lastEq : firstEq - 1;
                break;
            // A child whose whole separator equals the key starts at the key or above and holds
            // nothing less. An equal cut separator does not prove that, so those children stay in.
            case 2: to = found && truncated ? lastEq : firstEq - 1; break;
            // Children before the last equal separator end at or below the key, so they hold
            // nothing greater; a cut separator again proves nothing, and the range starts one
            // child before the first equal one.
            case 3: from = found ? (truncated ? std::max(0, firstEq - 1) : lastEq) : firstEq - 1; break;
            case 4: to = found ? lastEq : firstEq - 1; break;
            case 5: from = std::max(0, firstEq - 1); break;
            default: break;
        }
    }
    std::vector<int32_t> children;
    for (int32_t i = from; i <= to; ++i) children.push_back(page.ChildAt(i));
    // The child numbers are copied first, so this page is not held during the recursion.
    page.ReleasePage();
    for (int32_t k = 0; k < static_cast<int32_t>(children.size()); ++k) {
        const int32_t index = forward ? k : static_cast<int32_t>(children.size()) - 1 - k;
        // Going backward takes the same range from its end: for children 1 to 3 the first entry
        // tried is 3. The level is popped again if that child has no match, so on success the path
        // leads straight to the entry.
        path.Push(pageNo, from + index, count);
        if (SeekIn(session, children[static_cast<size_t>(index)], forward, path, op, key)) return true;
        path.Pop();
    }
    return false;
}

bool TOAKBTree::Seek(uint32_t session, bool forward, TOAKKeyPath& path, int32_t op, const uint8_t* key) {
    path.Clear();
    return SeekIn(session, FRoot, forward, path, op, key);
}

// Sets first and last to the two ends of the run of equal entries. When no entry matches it
// returns false and leaves last as it was.
bool TOAKBTree::SeekEqualRange(uint32_t session, TOAKKeyPath& first, TOAKKeyPath& last, const uint8_t* key) {
    if (!Seek(session, true, first, 1, key)) return false;
    const TOAKKeyPath::TLevel& leaf = first.Deepest();
    TOAKBTreePage page(FPageManager, FKeyRef);
    page.OpenPage(session, leaf.PageNo);
    const int32_t count = page.GetCount();
    int32_t end = leaf.EntryNo;
    // The entry after the first equal one is greater, or the equal entries run on.
    if (end + 1 < count && CompareWithEntry(session, EntriesOf(page), end + 1, key, nullptr, true) == 0) {
        int32_t result = 0;
        end = FindPosition(session, page, key, nullptr, tieLast, end + 1, true, result);
    }
    page.ReleasePage();
    // The run reaches the end of this leaf and may go on in the next, so the last entry is sought
    // from the root. Otherwise both ends share every page, and a copy with another entry number is
    // enough.
    if (end + 1 >= count) return Seek(session, false, last, 1, key);
    last.Assign(first);
    last.Deepest().EntryNo = end;
    return true;
}

// Moves the path to the following entry using the entry counts stored in it, so the tree must not
// have changed since the path was made. At the last entry it returns false and leaves the path
// alone.
bool TOAKBTree::Next(uint32_t session, TOAKKeyPath& path) {
    const int32_t levels = path.GetLevelCount();
    if (levels == 0) throw EOAKException(20069, "Index error: invalid position");
    int32_t level = levels - 1;
    while (level >= 0 && path.Level(level).EntryNo >= path.Level(level).EntryCount - 1) --level;
    if (level < 0) return false;
    ++path.Level(level).EntryNo;
    // Below the level that advanced, each page gives way to its right neighbour at entry 0. From
    // entry 0 of 2 above entry 4 of 5, the path moves to entry 1 above entry 0 of the next leaf.
    for (int32_t deeper = level + 1; deeper < levels; ++deeper) {
        const int32_t next = PageLink(session, path.Level(deeper).PageNo, true);
        if (next < 0) throw EOAKException(20070, "Index error: invalid page number");
        path.Level(deeper) = {next, 0, PageCount(session, next)};
    }
    return true;
}

// Mirror of Next: the deepest level with an earlier entry steps back, and the levels below move to
// the last entry of their left neighbours.
bool TOAKBTree::Prior(uint32_t session, TOAKKeyPath& path) {
    const int32_t levels = path.GetLevelCount();
    if (levels == 0) throw EOAKException(20069, "Index error: invalid position");
    int32_t level = levels - 1;
    while (level >= 0 && path.Level(level).EntryNo <= 0) --level;
    if (level < 0) return false;
    --path.Level(level).EntryNo;
    for (int32_t deeper = level + 1; deeper < levels; ++deeper) {
        const int32_t prior = PageLink(session, path.Level(deeper).PageNo, false);
        if (prior < 0) throw EOAKException(20071, "Index error: invalid page number");
        const int32_t count = PageCount(session, prior);
        path.Level(deeper) = {prior, count - 1, count};
    }
    return true;
}

// Goes directly to the page named by the deepest level. Either output may be null when it is not
// wanted.
void TOAKBTree::ReadEntry(uint32_t session, const TOAKKeyPath& path, uint8_t* key, uint8_t* reference) {
    if (path.GetLevelCount() == 0) throw EOAKException(20068, "Index error: invalid position");
    const TOAKKeyPath::TLevel& level = path.Level(path.GetLevelCount() - 1);
    TOAKBTreePage page(FPageManager, FKeyRef);
    page.OpenPage(session, level.PageNo);
    // Tested against the page as it is now, because it may have changed since the path was made.
    if (!page.GetLeaf() || level.EntryNo < 0 || level.EntryNo >= page.GetCount())
        throw EOAKException(20068, "Index error: invalid position");
    if (key) std::memcpy(key, page.EntryPointer(level.EntryNo), page.GetKeySize());
    if (reference)
        std::memcpy(reference, page.ReferencePointer(level.EntryNo), static_cast<size_t>(page.ReferenceSize()));
}

// Packs the references of one leaf back to back in entry order and returns the size of one, so the
// caller can step through them.
int32_t TOAKBTree::ReadLeafReferences(uint32_t session, int32_t pageNo, std::vector<uint8_t>& references) {
    TOAKBTreePage page(FPageManager, FKeyRef);
    page.OpenPage(session, pageNo);
    if (!page.GetLeaf()) throw EOAKException(20068, "Index error: invalid position");
    const size_t size = static_cast<size_t>(page.ReferenceSize());
    references.resize(size * page.GetCount());
    for (int32_t i = 0; i < page.GetCount(); ++i)
        std::memcpy(references.data() + static_cast<size_t>(i) * size, page.ReferencePointer(i), size);
    return static_cast<int32_t>(size);
}

// Walks down from the root by entry numbers alone and ignores the page numbers in the path, so it
// also serves paths from FromNumber, whose page numbers are -1. The path must reach a leaf.
void TOAKBTree::ReferenceAtEntryNumbers(uint32_t session, const TOAKKeyPath& path, uint8_t* reference) {
    TOAKBTreePage page(FPageManager, FKeyRef);
    int32_t pageNo = FRoot;
    for (int32_t level = 0; level < path.GetLevelCount(); ++level) {
        page.OpenPage(session, pageNo);
        const int32_t entry = path.Level(level).EntryNo;
        if (entry < 0 || entry >= page.GetCount()) throw EOAKException(20068, "Index error: invalid position");
        if (page.GetLeaf()) {
            std::memcpy(reference, page.ReferencePointer(entry), static_cast<size_t>(page.ReferenceSize()));
            return;
        }
        pageNo = page.ChildAt(entry);
    }
    throw EOAKException(20068, "Index error: invalid position");
}

// Following first children is enough, because splits add a level only at the root and so leaves
// stay at equal depth. A tree of one leaf has depth 1.
int32_t TOAKBTree::GetDepth(uint32_t session) {
    TOAKBTreePage page(FPageManager, FKeyRef);
    int32_t pageNo = FRoot;
    for (int32_t depth = 1;; ++depth) {
        page.OpenPage(session, pageNo);
        if (page.GetLeaf() || page.GetCount() == 0) return depth;
        pageNo = page.ChildAt(0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TOAKBTree: changes

int32_t TOAKBTree::CreateTree(uint32_t session) {
    TOAKBTreePage page(FPageManager, FKeyRef);
    page.NewPage(session);
    page.InitRootLeaf();
    // The root keeps this page number from now on: SplitRoot moves its contents out and
    // CollapseRoot moves them back in.
    FRoot = page.GetPageNo();
    return FRoot;
}

void TOAKBTree::FreeSubtree(uint32_t session, int32_t pageNo, bool keepThis) {
    TDescent descent(FDepth, pageNo);
    TOAKBTreePage page(FPageManager, FKeyRef);
    page.OpenPage(session, pageNo);
    if (!page.GetLeaf()) {
        // The page stays open until its children are gone, because their numbers are read from it.
        for (int32_t i = 0; i < page.GetCount(); ++i) FreeSubtree(session, page.ChildAt(i), false);
    }
    if (keepThis) {
        page.InitRootLeaf();
    } else {
        page.ReleasePage();
        FPageManager->RemovePage(session, pageNo);
    }
}

// Frees the tree, or with keepRoot leaves its root page as an empty leaf. A root of -1 means there
// is no tree, so a second call does nothing.
void TOAKBTree::FreePages(uint32_t session, bool keepRoot) {
    if (FRoot < 0) return;
    FreeSubtree(session, FRoot, keepRoot);
    if (!keepRoot) FRoot = -1;
}

// Entries that fit a page of this kind, rounded down: 4000 usable bytes and entries of 22 give
// 181.
int32_t TOAKBTree::PageCapacity(bool leaf) const {
    const int32_t entrySize = FKeyRef->GetKeySize() + (leaf ? FKeyRef->GetReferenceSize() : 4);
    return (FPageManager->GetDataSize() - OAKBTreeHeaderSize) / entrySize;
}

// Builds the tree from the leaves up without searching. The entries must be packed as on a leaf
// and already in index order, which is not checked here. The tree must be empty, and its root page
// stays the root.
void TOAKBTree::Load(uint32_t session, const uint8_t* entries, int32_t count) {
    const int32_t keySize = FKeyRef->GetKeySize();
    TOAKBTreePage root(FPageManager, FKeyRef);
    root.OpenPage(session, FRoot);
    if (root.GetCount() != 0 || !root.GetLeaf()) throw EOAKException(20028, "Index error: the tree is not empty");
    if (count <= 0) return;
    bool leaf = true;
    // The entries of the level being written: the caller's, then those of the level below, kept in `below`.
    const uint8_t* level = entries;
    std::vector<uint8_t> below;
    // Each level's pages become the entries of the level above (first key, page number) until one page holds them.
    while (count > PageCapacity(leaf)) {
        const int32_t entrySize = keySize + (leaf ? FKeyRef->GetReferenceSize() : 4);
        // Rounded up: 1001 entries at 300 to a page need 4 pages, which then receive 251, 250, 250
        // and 250.
        const int32_t pages = (count + PageCapacity(leaf) - 1) / PageCapacity(leaf);
        std::vector<uint8_t> above(static_cast<size_t>(pages) * (keySize + 4));
        int32_t done = 0;
        std::unique_ptr<TOAKBTreePage> previous;
        for (int32_t p = 0; p < pages; ++p) {
            // Spread evenly, so that no page falls below half full.
            const int32_t n = count / pages + (p < count % pages ? 1 : 0);
            auto page = std::make_unique<TOAKBTreePage>(FPageManager, FKeyRef);
            page->NewPage(session);
            page->InitLevelPage(leaf);
            page->AppendPacked(level + static_cast<size_t>(done) * entrySize, n);
            uint8_t* entry = above.data() + static_cast<size_t>(p) * (keySize + 4);
            // A node's first key is never compared.
            if (p > 0) std::memcpy(entry, page->EntryPointer(0), static_cast<size_t>(keySize));
            StoreLE(entry + keySize, page->GetPageNo());
            // Both links need both page numbers, so the previous page is kept open until the next
            // one exists.
            if (previous) {
                previous->SetNextPage(page->GetPageNo());
                page->SetPrevPage(previous->GetPageNo());
            }
            previous = std::move(page);
            done += n;
        }
        // During the loop level may still point into the old contents of below, so they are
        // replaced only now, and level is set again at once.
        below.swap(above);
        level = below.data();
        count = pages;
        leaf = false;
    }
    // Set before the entries are added, because the entry size depends on it. It stays a leaf only
    // when all entries fitted on one page from the start.
    root.SetLeaf(leaf);
    root.AppendPacked(level, count);
}

// Reuses the root page remembered from the last change, which saves a lookup. It is taken only for
// the same session, and if it can be retaken, is still the root and has a fitting header;
// otherwise the root is opened by number.
void TOAKBTree::OpenRoot(uint32_t session, TOAKBTreePage& root) {
    if (session != FRootSession || !root.RetakePage(session, FRootPage, FRootMoves) || root.GetPageNo() != FRoot ||
        !root.HeaderFits())
        root.OpenPage(session, FRoot);
    FRootPage = root.GetPage();
    FRootSession = session;
    // Read last, since opening the page may itself have moved pages.
    FRootMoves = OAKPageMoves();
}

// Inserts without testing for duplicates; a caller that needs unique keys must look first.
void TOAKBTree::InsertEntry(uint32_t session, const uint8_t* key, const uint8_t* reference) {
    TOAKBTreePage root(FPageManager, FKeyRef);
    OpenRoot(session, root);
    InsertInto(session, root, FKeyRef->QuickOrder(), key, reference);
}

// Inserts below page and reports a split, so that the caller, one level up, can add the new page.
// Only changed pages need the overflow test, so a node whose child did not split returns at once.
TOAKBTree::TSplit TOAKBTree::InsertInto(uint32_t session, TOAKBTreePage& page,
                                        const TOAKBTreeKeyRef::TQuickOrder& quick, const uint8_t* key,
                                        const uint8_t* reference) {
    TDescent descent(FDepth, page.GetPageNo());
    int32_t result = 0;
    if (page.GetLeaf()) {
        // A match is not an error: the new entry simply goes in front of the equal one.
        const int32_t position = FindPosition(session, page, quick, key, reference, tieAny, 0, true, result);
        page.InsertAt(position, key, reference);
    } else {
        int32_t position = FindPosition(session, page, quick, key, reference, tieAny, 1, true, result);
        if (result != fpFound) --position;
        TSplit split;
        {
            TOAKBTreePage child(FPageManager, FKeyRef);
            child.OpenPage(session, page.ChildAt(position));
            split = InsertInto(session, child, quick, key, reference);
        }
        if (!split.Happened) return {};
        uint8_t childRef[4];
        StoreLE(childRef, split.PageNo);
        // The new page holds the upper half of the child, so it belongs directly to its right.
        page.InsertAt(position + 1, split.Key.data(), childRef);
    }
    if (!page.Overflow()) return {};
    if (page.GetRoot()) {
        SplitRoot(session, page);
        return {};
    }
    return SplitPage(session, page);
}

// Moves the upper half to a new right neighbour: of 201 entries 100 stay and 101 move. The key
// returned is the first one moved, which becomes the separator in the parent.
TOAKBTree::TSplit TOAKBTree::SplitPage(uint32_t session, TOAKBTreePage& page) {
    const int32_t count = page.GetCount();
    const int32_t half = count / 2;
    TOAKBTreePage upper(FPageManager, FKeyRef);
    upper.NewPage(session);
    upper.CopyEntries(page, half, count - half);
    upper.SetRoot(false);
    upper.SetPrevPage(page.GetPageNo());
    upper.SetNextPage(page.GetNextPage());
    // The page after the old one must point back to the new one. This may belong to another
    // parent, since links run across a whole level.
    if (page.GetNextPage() >= 0) {
        TOAKBTreePage following(FPageManager, FKeyRef);
        following.OpenPage(session, page.GetNextPage());
        following.SetPrevPage(upper.GetPageNo());
    }
    page.SetNextPage(upper.GetPageNo());
    page.SetCount(half);
    TSplit split;
    split.Happened = true;
    split.PageNo = upper.GetPageNo();
    split.Key.assign(upper.EntryPointer(0), upper.EntryPointer(0) + upper.GetKeySize());
    return split;
}

// Adds a level while the root keeps its page number: both halves go to new pages, and the root is
// left as a node with two entries.
void TOAKBTree::SplitRoot(uint32_t session, TOAKBTreePage& root) {
    const int32_t count = root.GetCount();
    const int32_t half = count / 2;
    TOAKBTreePage left(FPageManager, FKeyRef);
    TOAKBTreePage right(FPageManager, FKeyRef);
    left.NewPage(session);
    right.NewPage(session);
    left.CopyEntries(root, 0, half);
    right.CopyEntries(root, half, count - half);
    // The copied header still carries the root flag, which would exempt these pages from splitting
    // and merging.
    left.SetRoot(false);
    right.SetRoot(false);
    left.SetPrevPage(-1);
    left.SetNextPage(right.GetPageNo());
    right.SetPrevPage(left.GetPageNo());
    right.SetNextPage(-1);
    std::vector<uint8_t> rightKey(right.EntryPointer(0), right.EntryPointer(0) + right.GetKeySize());
    // The entry size follows the leaf flag, so it must change before the two child entries are
    // written.
    root.SetLeaf(false);
    root.SetCount(0);
    root.SetPrevPage(-1);
    root.SetNextPage(-1);
    uint8_t childRef[4];
    const int32_t leftNo = left.GetPageNo();
    const int32_t rightNo = right.GetPageNo();
    StoreLE(childRef, leftNo);
    // The leftmost child needs no separator, since searches in a node start at entry 1; its key is
    // written as zeros.
    root.InsertAt(0, nullptr, childRef);
    StoreLE(childRef, rightNo);
    root.InsertAt(1, rightKey.data(), childRef);
}

bool TOAKBTree::DeleteEntry(uint32_t session, const uint8_t* key, const uint8_t* reference) {
    TOAKBTreePage root(FPageManager, FKeyRef);
    OpenRoot(session, root);
    if (!DeleteFrom(session, root, FKeyRef->QuickOrder(), key, reference).Found) return false;
    if (!root.GetLeaf()) CollapseRoot(session, root);
    return true;
}

// Removes one exact entry below page and tells the caller whether the page is now empty or less
// than half full. Separators are left alone when a child loses its first entry: they may be
// smaller than it, and CompareWithEntry settles ties on the real first entry.
TOAKBTree::TDeleteResult TOAKBTree::DeleteFrom(uint32_t session, TOAKBTreePage& page,
                                               const TOAKBTreeKeyRef::TQuickOrder& quick, const uint8_t* key,
                                               const uint8_t* reference) {
    TDescent descent(FDepth, page.GetPageNo());
    int32_t result = 0;
    if (page.GetLeaf()) {
        const int32_t position = FindPosition(session, page, quick, key, reference, tieAny, 0, true, result);
        if (result != fpFound) return {};
        page.RemoveAt(position);
    } else {
        int32_t position = FindPosition(session, page, quick, key, reference, tieAny, 1, true, result);
        if (result != fpFound) --position;
        TOAKBTreePage child(FPageManager, FKeyRef);
        child.OpenPage(session, page.ChildAt(position));
        const TDeleteResult childResult = DeleteFrom(session, child, quick, key, reference);
        if (!childResult.Found) return {};
        if (childResult.Underflow || childResult.Empty) FixChild(session, page, position, child);
    }
    TDeleteResult done;
    done.Found = true;
    done.Empty = page.GetCount() == 0;
    // The root has no siblings to merge with, so it may hold any number of entries.
    done.Underflow = !page.GetRoot() && page.Underflow();
    return done;
}

// Joins the two neighbours to each other, across parents if need be. It must run before the page
// is removed, while its links can still be read.
void TOAKBTree::UnlinkPage(uint32_t session, TOAKBTreePage& page) {
    const int32_t prior = page.GetPrevPage();
    const int32_t next = page.GetNextPage();
    TOAKBTreePage neighbour(FPageManager, FKeyRef);
    if (prior >= 0) {
        neighbour.OpenPage(session, prior);
        neighbour.SetNextPage(next);
    }
    if (next >= 0) {
        neighbour.OpenPage(session, next);
        neighbour.SetPrevPage(prior);
    }
}

// Repairs a child that has become empty or too small, by removing it or merging it into a sibling.
// If neither sibling has room, the child stays as it is; entries are not moved over to even things
// out. The parent may lose an entry, which DeleteFrom then reports one level up.
void TOAKBTree::FixChild(uint32_t session, TOAKBTreePage& parent, int32_t position, TOAKBTreePage& child) {
    // Kept aside because the page is released before it is removed.
    const int32_t childNo = child.GetPageNo();
    auto freeChild = [&]() {
        child.ReleasePage();
        FPageManager->RemovePage(session, childNo);
    };
    const int32_t count = parent.GetCount();
    if (child.GetCount() == 0) {
        UnlinkPage(session, child);
        freeChild();
        parent.RemoveAt(position);
        return;
    }
    // Siblings under the same parent only, so that every separator above stays a valid bound.
    if (position > 0) {
        TOAKBTreePage prior(FPageManager, FKeyRef);
        prior.OpenPage(session, parent.ChildAt(position - 1));
        if (prior.CanMergeWith(child)) {
            // The first key of a node is not maintained, but after the merge this entry is no
            // longer first and will be compared. The parent's separator is the right bound for it.
            // Leaves have real first keys and need nothing.
            if (!child.GetLeaf()) child.WriteKey(0, parent.EntryPointer(position));
            prior.AppendEntries(child, 0, child.GetCount());
            prior.SetNextPage(child.GetNextPage());
            if (child.GetNextPage() >= 0) {
                TOAKBTreePage following(FPageManager, FKeyRef);
                following.OpenPage(session, child.GetNextPage());
                following.SetPrevPage(prior.GetPageNo());
            }
            freeChild();
            parent.RemoveAt(position);
            return;
        }
    }
    if (position < count - 1) {
        TOAKBTreePage next(FPageManager, FKeyRef);
        next.OpenPage(session, parent.ChildAt(position + 1));
        if (child.CanMergeWith(next)) {
            // Behind the child's entries the first entry of next becomes an inner one, so it too
            // takes its separator from the parent.
            if (!next.GetLeaf()) next.WriteKey(0, parent.EntryPointer(position + 1));
            next.PrependEntries(child, 0, child.GetCount());
            next.SetPrevPage(child.GetPrevPage());
            if (child.GetPrevPage() >= 0) {
                TOAKBTreePage preceding(FPageManager, FKeyRef);
                preceding.OpenPage(session, child.GetPrevPage());
                preceding.SetNextPage(next.GetPageNo());
            }
            freeChild();
            // The merged page now begins where the child began, so it takes over the child's
            // separator. This has to happen before the child's entry is removed.
            parent.WriteKey(position + 1, parent.EntryPointer(position));
            parent.RemoveAt(position);
        }
    }
}

// Takes levels away while the root is a node with one child, by copying that child's page into the
// root. The copied header also brings the leaf flag, which ends the loop once a leaf has moved up.
void TOAKBTree::CollapseRoot(uint32_t session, TOAKBTreePage& root) {
    while (!root.GetLeaf() && root.GetCount() == 1) {
        const int32_t childNo = root.ChildAt(0);
        {
            TOAKBTreePage child(FPageManager, FKeyRef);
            child.OpenPage(session, childNo);
            root.CopyEntries(child, 0, child.GetCount());
        }
        // The copied header is that of a child, so the root flag and the empty links must be
        // restored.
        root.SetRoot(true);
        root.SetPrevPage(-1);
        root.SetNextPage(-1);
        FPageManager->RemovePage(session, childNo);
    }
    // A node without children cannot be searched, so the tree starts over as one empty leaf.
    if (!root.GetLeaf() && root.GetCount() == 0) root.InitRootLeaf();
}

// ---------------------------------------------------------------------------------------------------------------
// TOAKBTree: integrity

void TOAKBTree::CheckIntegrity(uint32_t session) {
    TOAKKeyPath path;
    CheckPage(session, FRoot, path);
}

// Checks order within the page, sibling links, and the bounds between neighbouring subtrees, and
// throws at the first violation. path holds the pages above this one.
void TOAKBTree::CheckPage(uint32_t session, int32_t pageNo, TOAKKeyPath& path) {
    TOAKBTreePage page(FPageManager, FKeyRef);
    page.OpenPage(session, pageNo);
    const int32_t count = page.GetCount();
    const int32_t refSize = FKeyRef->GetReferenceSize();
    // Equal keys must have rising references, but within a leaf this is demanded only when the
    // keys hold complete values.
    const bool wholeKeys = FKeyRef->GetKeySize() == FKeyRef->GetDataSize();
    if (page.GetLeaf()) {
        for (int32_t i = 0; i + 1 < count; ++i) {
            const uint8_t* idA = refSize == OAKRecordIDSize ? page.ReferencePointer(i) : nullptr;
            const uint8_t* idB = refSize == OAKRecordIDSize ? page.ReferencePointer(i + 1) : nullptr;
            const int32_t c =
                FKeyRef->CompareKeys(page.EntryPointer(i), page.EntryPointer(i + 1), idB, idA, session, true);
            if (c > 0 || (c == 0 && wholeKeys &&
                          TOAKBTreeKeyRef::CompareRecordIDs(page.ReferencePointer(i), page.ReferencePointer(i + 1),
                                                            refSize) >= 0))
                IntegrityError(20028, pageNo, i);
        }
        return;
    }
    if (count == 0 && !page.GetRoot()) IntegrityError(20028, pageNo, 0);
    for (int32_t i = 0; i < count; ++i) {
        // path holds only ancestors here, because each child is popped after its visit; finding
        // this page among them means that the child links form a cycle.
        if (path.ContainsPage(pageNo)) IntegrityError(20032, pageNo, i);
        path.Push(pageNo, i, count);
        {
            TOAKBTreePage child(FPageManager, FKeyRef);
            child.OpenPage(session, page.ChildAt(i));
            // Children of one node must be linked in entry order. The outer links of the first and
            // last child lead to other parents and are not compared here.
            if (i > 0 && child.GetPrevPage() != page.ChildAt(i - 1)) LinkError(20033, pageNo, i);
            if (i + 1 < count && child.GetNextPage() != page.ChildAt(i + 1)) LinkError(20034, pageNo, i);
            if (child.GetCount() == 0) IntegrityError(20028, child.GetPageNo(), 0);
        }
        CheckPage(session, page.ChildAt(i), path);
        path.Pop();
    }
    std::vector<uint8_t> lastKey, lastRef, firstKey, firstRef;
    // Starts at 1, as entry 0 has no maintained key. Each separator must be no less than the last
    // key on its left and no greater than the first key on its right: with Lee and Moss on either
    // side, M is valid.
    for (int32_t i = 1; i < count; ++i) {
        if (i + 1 < count &&
            FKeyRef->CompareKeys(page.EntryPointer(i), page.EntryPointer(i + 1), nullptr, nullptr, session, false) > 0)
            IntegrityError(20029, pageNo, i);
        SubtreeLast(session, page.ChildAt(i - 1), lastKey, lastRef);
        SubtreeFirst(session, page.ChildAt(i), firstKey, firstRef);
        if (FKeyRef->CompareKeys(lastKey.data(), page.EntryPointer(i), nullptr, nullptr, session, false) > 0)
            IntegrityError(20030, pageNo, i);
        if (FKeyRef->CompareKeys(firstKey.data(), page.EntryPointer(i), nullptr, nullptr, session, false) < 0)
            IntegrityError(20031, pageNo, i);
        const uint8_t* idLast = refSize == OAKRecordIDSize ? lastRef.data() : nullptr;
        const uint8_t* idFirst = refSize == OAKRecordIDSize ? firstRef.data() : nullptr;
        // Separators are compared without reading records, so cut keys may tie there. This last
        // check sets the two neighbouring entries against each other with full values, and equal
        // keys must still have rising references.
        const int32_t c = FKeyRef->CompareKeys(lastKey.data(), firstKey.data(), idFirst, idLast, session, true);
        if (c > 0 || (c == 0 && TOAKBTreeKeyRef::CompareRecordIDs(lastRef.data(), firstRef.data(), refSize) >= 0))
            IntegrityError(20194, pageNo, i);
    }
}
