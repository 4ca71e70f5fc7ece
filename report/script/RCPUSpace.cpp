/*
 * Keeps the process-wide tables that give meaning to 32-bit script words: memory blocks, counted
 * strings, objects and procedures. A block enters itself in Blocks when constructed and leaves
 * when destroyed, and addresses are resolved through that array. String slots in script memory
 * hold counted references, so the slot functions keep the counts and the byte budget in step with
 * what is stored. Object references are dropped when a watched component goes. Bad words end in
 * RCPUError.
 */
#include "report/script/RCPUSpace.h"

#include <unordered_map>
#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/SysUtils.h"
#include "report/output/VpDefine.h"

namespace rcpu_detail {
// Indexed by block number. Entry 0 stays null, which is why the address 0 fails every lookup.
TRCPUBlock* Blocks[kRCPUMaxBlocks] = {};

void InvalidAddress(uint32_t address) { RCPUError(Format("Invalid address (%.8X)", {int64_t(address)})); }
}  // namespace rcpu_detail

using rcpu_detail::Blocks;

namespace {
// The lowest free block number is taken first; 0 is never given.
uint32_t& NextFreeHint() {
    static uint32_t hint = 1;
    return hint;
}

struct TStringEntry {
    AnsiString Text;
    int32_t Refs = 0;
};

// A reference is the entry's index plus one, which leaves 0 for the empty string. Free holds such
// references, not indexes. Bytes falls again on release, while Made only grows.
struct TStringTable {
    std::vector<TStringEntry> Entries;
    std::vector<uint32_t> Free;
    int Live = 0;
    int64_t Bytes = 0;  // held by the live entries
    uint64_t Made = 0;  // charged since the process started
};

TStringTable& Strings() {
    static TStringTable table;
    return table;
}

// Counts `more` bytes against the strings' budget before they are made.
void ChargeStringBytes(size_t more) {
    TStringTable& t = Strings();
    // Comparing with what is left avoids overflow in the sum. With 4 bytes left, 4 more pass and 5
    // raise, and a refused request changes neither counter.
    if (int64_t(more) > kRCPUMaxStringBytes - t.Bytes)
        RCPUError(Format("Script strings too large (%d bytes)", {t.Bytes + int64_t(more)}));
    t.Bytes += int64_t(more);
    t.Made += more;
}

// Rejects 0, references past the table and entries whose count has dropped to zero. The result
// points into a vector, so it must not be kept across a call that may add an entry.
TStringEntry& EntryOf(uint32_t ref) {
    TStringTable& t = Strings();
    if (ref == 0 || ref > t.Entries.size() || t.Entries[ref - 1].Refs <= 0)
        RCPUError(Format("Invalid string reference (%.8X)", {int64_t(ref)}));
    return t.Entries[ref - 1];
}

// Hands out one handle per item, numbered from 1. Items never shrinks and its places are not
// reused, so a forgotten handle cannot come to name another item.
template <class T>
struct THandleTable {
    std::vector<T> Items;
    std::unordered_map<T, uint32_t> Index;

    uint32_t RefOf(T item) {
        if (item == nullptr) return 0;
        auto it = Index.find(item);
        if (it != Index.end()) return it->second;
        Items.push_back(item);
        const auto ref = static_cast<uint32_t>(Items.size());
        Index.emplace(item, ref);
        return ref;
    }
    T Of(uint32_t ref) const { return ref == 0 || ref > Items.size() ? nullptr : Items[ref - 1]; }
};

THandleTable<TObject*>& Objects() {
    static THandleTable<TObject*> table;
    return table;
}

// Hears of every component that has a reference and forgets the reference when the component goes,
// so a stale reference names nothing instead of freed memory. Lives for the process.
class TObjectWatch : public TComponent {
public:
    TObjectWatch() : TComponent(nullptr) {}

protected:
    // Drops the component's own reference first, then those of the objects recorded under it as
    // holder. Objects that were already forgotten do no harm, since RCPUForgetObject ignores
    // unknown ones.
    void Notification(TComponent* component, TOperation operation) override {
        if (operation == opRemove) {
            RCPUForgetObject(component);
            auto held = Held.find(component);
            if (held != Held.end()) {
                for (TObject* object : held->second) RCPUForgetObject(object);
                Held.erase(held);
            }
        }
        TComponent::Notification(component, operation);
    }

public:
    // Objects whose references go with a component's.
    std::unordered_map<TComponent*, std::vector<TObject*>> Held;
};

TObjectWatch& Watch() {
    static TObjectWatch* watch = new TObjectWatch();
    return *watch;
}

THandleTable<TRCPUNativeProc>& Procs() {
    static THandleTable<TRCPUNativeProc> table;
    return table;
}
}  // namespace

// Callers rely on this not returning: the code after a failed check is written as if the check had
// passed.
void RCPUError(const AnsiString& message) { RaiseReportError(MessageText(message)); }

TRCPUBlock::TRCPUBlock(int32_t size) : FSize(size), FNumber(0) {
    // The largest size is 2097151, so even the offset just past the last byte fits in 21 bits and
    // cannot spill into the block number.
    if (size < 0 || size > kRCPUMaxBlockSize) RCPUError(Format("Script memory block too large (%d)", {size}));
    uint32_t& hint = NextFreeHint();
    for (uint32_t n = hint; n < kRCPUMaxBlocks; ++n) {
        if (Blocks[n] == nullptr) {
            FNumber = n;
            break;
        }
    }
    if (FNumber == 0) RCPUError("Too many script memory blocks");
    // One byte more than asked, so that an empty block still has an address of its own.
    FData = std::make_unique<uint8_t[]>(static_cast<size_t>(size) + 1);
    // Registered only once the memory exists. A constructor that raises runs no destructor, so
    // nothing may be entered in the table before this point.
    Blocks[FNumber] = this;
    hint = FNumber + 1;
}

TRCPUBlock::~TRCPUBlock() {
    Blocks[FNumber] = nullptr;
    if (FNumber < NextFreeHint()) NextFreeHint() = FNumber;
}

uint32_t TRCPUBlock::AddressOf(int64_t offset) const {
    // The offset equal to the size is allowed as an end address, though no byte can be read there.
    // The mask keeps the reported address within this block's number, even for a negative offset.
    if (offset < 0 || offset > FSize) rcpu_detail::InvalidAddress(Base() + uint32_t(offset & kRCPUOffsetMask));
    return Base() + static_cast<uint32_t>(offset);
}

// Adds to the offset alone and in 64 bits, so the sum cannot carry into another block's number.
// From 0x00200010 (block 1, offset 16) a delta of -20 gives offset -4 and raises.
uint32_t RCPUOffsetAddress(uint32_t address, int64_t delta) {
    const TRCPUBlock* block = Blocks[address >> kRCPUOffsetBits];
    if (block == nullptr) rcpu_detail::InvalidAddress(address);
    return block->AddressOf(int64_t(address & kRCPUOffsetMask) + delta);
}

AnsiString RCPUZeroText(uint32_t address) {
    const TRCPUBlock* block = Blocks[address >> kRCPUOffsetBits];
    const uint32_t offset = address & kRCPUOffsetMask;
    if (block == nullptr || offset > uint32_t(block->Size())) rcpu_detail::InvalidAddress(address);
    const char* start = reinterpret_cast<const char*>(block->Data()) + offset;
    const size_t limit = static_cast<size_t>(block->Size()) - offset;
    const void* zero = std::memchr(start, 0, limit);
    // Without a zero byte the text runs to the end of the block. An address right at the end gives
    // an empty text.
    return AnsiString(start, zero != nullptr ? static_cast<const char*>(zero) - start : limit);
}

uint32_t RCPUNewString(const AnsiString& text) {
    if (text.empty()) return 0;
    // Charged first, so a refused string leaves the table untouched.
    ChargeStringBytes(text.size());
    TStringTable& t = Strings();
    uint32_t ref;
    if (!t.Free.empty()) {
        ref = t.Free.back();
        t.Free.pop_back();
    } else {
        t.Entries.emplace_back();
        ref = static_cast<uint32_t>(t.Entries.size());
    }
    TStringEntry& e = t.Entries[ref - 1];
    e.Text = text;
    e.Refs = 1;
    ++t.Live;
    return ref;
}

// The reference leads into the string table: it goes stale when a new string makes the table grow,
// and its text is emptied when the last count is released.
const AnsiString& RCPUStringOf(uint32_t ref) {
    static const AnsiString empty;
    return ref == 0 ? empty : EntryOf(ref).Text;
}

void RCPUAddRef(uint32_t ref) {
    if (ref != 0) ++EntryOf(ref).Refs;
}

void RCPURelease(uint32_t ref) {
    if (ref == 0) return;
    TStringEntry& e = EntryOf(ref);
    if (--e.Refs > 0) return;
    TStringTable& t = Strings();
    // The size has to be taken off the budget before the text is emptied on the next line.
    t.Bytes -= int64_t(e.Text.size());
    e.Text = AnsiString();
    t.Free.push_back(ref);
    --t.Live;
}

void RCPUAssignString(uint32_t address, uint32_t ref) {
    uint8_t* slot = RCPUMemory(address, 4);
    uint32_t old;
    std::memcpy(&old, slot, 4);
    // Storing the same reference again leaves its count unchanged, as the slot already holds it.
    if (old == ref) return;
    // Counted before the slot changes, so an invalid reference raises while the slot still holds
    // its old string.
    RCPUAddRef(ref);
    std::memcpy(slot, &ref, 4);
    RCPURelease(old);
}

void RCPUStoreText(uint32_t address, const AnsiString& text) {
    uint8_t* slot = RCPUMemory(address, 4);
    uint32_t old;
    std::memcpy(&old, slot, 4);
    // Made before the old string is released, because `text` may be that very string. Both count
    // against the budget for a moment, and if the new one is refused the slot keeps the old.
    const uint32_t ref = RCPUNewString(text);
    std::memcpy(slot, &ref, 4);
    RCPURelease(old);
}

void RCPUConcat(uint32_t address, uint32_t left, uint32_t right) {
    uint8_t* slot = RCPUMemory(address, 4);
    uint32_t old;
    std::memcpy(&old, slot, 4);
    if (right == 0) {
        // Appending nothing shares the left string by count, without copying or charging bytes.
        RCPUAssignString(address, left);
        return;
    }
    // A string only the slot holds grows in place.
    if (old == left && left != 0 && EntryOf(left).Refs == 1) {
        const AnsiString& tail = RCPUStringOf(right);
        ChargeStringBytes(tail.size());
        EntryOf(left).Text += tail;
        return;
    }
    RCPUStoreText(address, RCPUStringOf(left) + RCPUStringOf(right));
}

void RCPUClearString(uint32_t address) {
    uint8_t* slot = RCPUMemory(address, 4);
    uint32_t old;
    std::memcpy(&old, slot, 4);
    // Emptied before the release, so the slot no longer names the string when its entry goes.
    std::memset(slot, 0, 4);
    RCPURelease(old);
}

int RCPUStringCount() { return Strings().Live; }

uint64_t RCPUStringBytesMade() { return Strings().Made; }

uint32_t RCPUObjectRef(TObject* object) {
    auto& table = Objects();
    const size_t before = table.Items.size();
    const uint32_t ref = table.RefOf(object);
    // A longer table means the reference is new, so a component is registered with the watch only
    // then. Other objects are not watched here; they need RCPUObjectRefHeld or RCPUForgetObject.
    if (table.Items.size() != before) {
        if (auto* component = dynamic_cast<TComponent*>(object)) Watch().FreeNotification(component);
    }
    return ref;
}

uint32_t RCPUObjectRefHeld(TObject* object, TObject* holder) {
    auto& table = Objects();
    const size_t before = table.Items.size();
    const uint32_t ref = RCPUObjectRef(object);
    auto* component = dynamic_cast<TComponent*>(holder);
    // The tie to the holder is recorded only when this call made the reference. A component needs
    // no entry in Held, as it is already watched for itself.
    if (table.Items.size() != before && component != nullptr && dynamic_cast<TComponent*>(object) == nullptr) {
        Watch().FreeNotification(component);
        Watch().Held[component].push_back(object);
    }
    return ref;
}

TObject* RCPUObjectOf(uint32_t ref) {
    if (ref == 0) return nullptr;
    TObject* object = Objects().Of(ref);
    // A nonzero reference to a forgotten object ends here too, since its place in the table is
    // null.
    if (object == nullptr) RCPUError(Format("Invalid object reference (%.8X)", {int64_t(ref)}));
    return object;
}

void RCPUForgetObject(TObject* object) {
    auto& table = Objects();
    auto it = table.Index.find(object);
    if (it == table.Index.end()) return;
    table.Items[it->second - 1] = nullptr;
    // Removing the index entry matters as much as clearing the item: a later object at the same
    // host address then gets a handle of its own.
    table.Index.erase(it);
}

// An index outside the gathered words reads as 0 and raises nothing.
uint32_t TRCPUNativeCall::Word(int index) const { return index >= 0 && index < Count ? Words[index] : 0; }

uint32_t RCPUProcRef(TRCPUNativeProc proc) { return Procs().RefOf(proc); }

TRCPUNativeProc RCPUProcOf(uint32_t ref) {
    // Of answers null for 0 and for numbers past the table, so one test covers both.
    TRCPUNativeProc proc = Procs().Of(ref);
    if (proc == nullptr) RCPUError("External function not linked");
    return proc;
}
