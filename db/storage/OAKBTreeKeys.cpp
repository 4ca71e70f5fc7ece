// Key paths and key references of the B-tree.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "db/storage/OAKBTree.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKVariant.h"
#include "platform/os/Collation.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// The collation locale the engine's text comparisons use.
constexpr uint32_t IndexLocale = 0x400;

bool IsIndexStringType(uint8_t type) {
    return type == bftChar || type == bftWideChar || type == bftString || type == bftWideString;
}

// Non-text types get 1 as well, so AddColumn can multiply by it before it has asked whether the
// column is text.
int32_t CharSize(uint8_t type) { return type == bftWideChar || type == bftWideString ? 2 : 1; }

// Characters of a narrow text before its terminator, at most limit.
int TextLength(const char* text, int32_t limit) {
    // limit must not be negative: the cast to size_t would turn -1 into a huge length. Callers
    // pass a column's text capacity, or a limit already bounded by it.
    const void* end = std::memchr(text, 0, static_cast<size_t>(limit));
    return end ? static_cast<int>(static_cast<const char*>(end) - text) : limit;
}

// The null flags open the record, one bit per field from the lowest bit up: field 10 is bit 2 of
// byte 1.
bool NullBit(const uint8_t* record, int32_t fieldNo) { return ((record[fieldNo / 8] >> (fieldNo % 8)) & 1) != 0; }

// True when the value's terminator lies inside the stored prefix: the key then holds the whole value.
// flagged: the null flag, then prefixBytes of value in characters of two bytes (wide) or one.
bool EndsInPrefix(const uint8_t* flagged, int32_t prefixBytes, bool wide) {
    if (flagged[0]) return true;
    const uint8_t* value = flagged + 1;
    if (wide) {
        // Only a whole zero unit ends wide text, since one zero byte is part of most ordinary
        // characters. The bound on i + 1 keeps the second byte inside the prefix.
        for (int32_t i = 0; i + 1 < prefixBytes; i += 2) {
            if ((value[i] | value[i + 1]) == 0) return true;
        }
        return false;
    }
    return std::memchr(value, 0, static_cast<size_t>(prefixBytes)) != nullptr;
}

bool EndsInPrefix(const TOAKBTreeKeyRef::TColumn& column, const uint8_t* flagged) {
    // KeyWidth counts the flag, the prefix and the closing zeros. A prefix of 10 narrow characters
    // has width 13 and truncation 2, so 10 bytes are searched; counting the zeros too would make
    // every prefix look complete.
    return EndsInPrefix(flagged, column.KeyWidth - column.Truncation - 1, CharSize(column.BaseType) == 2);
}

// Prefixes that differ only in accents or case do not order the full values, which may differ earlier at the
// primary level past the prefix.
bool PrefixesPrimaryEqual(const TOAKBTreeKeyRef::TColumn& column, const uint8_t* a, const uint8_t* b) {
    // Two nulls tie, while a null against a value is a difference the prefixes have already
    // settled.
    if (a[0] || b[0]) return a[0] == b[0];
    const int32_t prefixBytes = column.KeyWidth - column.Truncation - 1;
    constexpr uint32_t flags = NORM_IGNORECASE | NORM_IGNORENONSPACE;
    if (CharSize(column.BaseType) == 2) {
        std::u16string x(static_cast<size_t>(prefixBytes / 2), u'\0');
        std::u16string y(x.size(), u'\0');
        LoadUtf16LE(a + 1, x.data(), x.size());
        LoadUtf16LE(b + 1, y.data(), y.size());
        x.resize(std::char_traits<char16_t>::length(x.c_str()));
        y.resize(std::char_traits<char16_t>::length(y.c_str()));
        // CompareStringW returns 2 for equal and 0 on failure, so a failed call counts as a
        // primary difference.
        return CompareStringW(IndexLocale, flags, x.data(), static_cast<int>(x.size()), y.data(),
                              static_cast<int>(y.size())) == 2;
    }
    const auto lengthOf = [prefixBytes](const uint8_t* v) {
        const void* end = std::memchr(v, 0, static_cast<size_t>(prefixBytes));
        return end ? static_cast<int>(static_cast<const uint8_t*>(end) - v) : prefixBytes;
    };
    return CompareStringA(IndexLocale, flags, reinterpret_cast<const char*>(a + 1), lengthOf(a + 1),
                          reinterpret_cast<const char*>(b + 1), lengthOf(b + 1)) == 2;
}

// How a column's values are compared, chosen from its type when the column is added.
enum TCompareKind : uint8_t { ckGeneric, ckNarrowText, ckFixed };

// Wide text falls under ckGeneric: it has no quick path and is compared from aligned copies in
// CollateValues.
TCompareKind CompareKindOf(uint8_t type) {
    if (type == bftChar || type == bftString) return ckNarrowText;
    return IsFixedCompareType(type) ? ckFixed : ckGeneric;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TOAKKeyPath

void TOAKKeyPath::Assign(const TOAKKeyPath& source) {
    FLevelCount = source.FLevelCount;
    FCurrentLevel = source.FCurrentLevel;
    std::copy(source.FLevels, source.FLevels + FLevelCount, FLevels);
}

void TOAKKeyPath::Push(int32_t pageNo, int32_t entryNo, int32_t entryCount) {
    // The check comes before the write, so the level array is never overrun. Descents such as
    // FindEntry and EdgeOf push one level per page, so child links that form a cycle end here as
    // well.
    if (FCurrentLevel < 0 || FCurrentLevel >= OAKMaxKeyPathLevels)
        throw EOAKException(20600, "Index is too deep. A key path holds at most %d levels", {OAKMaxKeyPathLevels});
    FLevels[FCurrentLevel] = {pageNo, entryNo, entryCount};
    ++FCurrentLevel;
    ++FLevelCount;
}

void TOAKKeyPath::Pop() {
    if (FLevelCount > 0) --FLevelCount;
    if (FCurrentLevel > 0) --FCurrentLevel;
}

bool TOAKKeyPath::ContainsPage(int32_t pageNo) const {
    for (int32_t i = 0; i < FLevelCount; ++i) {
        if (FLevels[i].PageNo == pageNo) return true;
    }
    return false;
}

// Both paths must come from the same state of one tree. The first level with different entry
// numbers decides, and deeper pages are not looked at; up to that level the page numbers must
// agree, because equal entries lead to the same child.
int32_t TOAKKeyPath::Compare(const TOAKKeyPath& other) const {
    if (FLevelCount != other.FLevelCount) throw EOAKException(20051, "Invalid index key path");
    for (int32_t i = 0; i < FLevelCount; ++i) {
        if (FLevels[i].PageNo != other.FLevels[i].PageNo) throw EOAKException(20052, "Invalid index key path");
        if (FLevels[i].EntryNo != other.FLevels[i].EntryNo)
            return FLevels[i].EntryNo < other.FLevels[i].EntryNo ? -1 : 1;
    }
    return 0;
}

// Estimates how far through the tree the path lies by reading it as a mixed-radix number with the
// leaf as its lowest digit. Entry 1 of 4 above entry 2 of 5 gives sum 2 + 1 * 5 = 7 and scale 20,
// so 0.35. An empty path gives 0.
double TOAKKeyPath::GetFraction() const {
    int64_t sum = 0;
    int64_t scale = 1;
    for (int32_t i = FLevelCount - 1; i >= 0; --i) {
        sum += FLevels[i].EntryNo * scale;
        // Paths built by FromNumber carry an entry count of 0; the floor of 1 keeps the scale from
        // becoming zero.
        scale *= std::max(1, FLevels[i].EntryCount);
    }
    return static_cast<double>(sum) / static_cast<double>(scale);
}

// Packs the entry numbers into one number with digits of base + 1. Each digit is the entry number
// plus one, so leading zero entries are not lost: with base 9, entries 2 and 4 give 3 * 10 + 5 =
// 35. base must be at least the largest entry count, or digits run into each other.
int64_t TOAKKeyPath::ToNumber(int32_t base) const {
    const double b = base + 1.0;
    int64_t number = 0;
    // pow may come out just below a whole number, and plain truncation would then lose one;
    // llround restores the exact power.
    for (int32_t level = 0; level < FLevelCount; ++level)
        number +=
            (FLevels[level].EntryNo + 1) * static_cast<int64_t>(std::llround(std::pow(b, FLevelCount - 1 - level)));
    return number;
}

// Reverses ToNumber: with base 9, 35 has two digits, and its remainders 5 and 3 become entry 4 at
// the leaf and entry 2 above it. Only entry numbers are recovered, so such a path is read through
// ReferenceAtEntryNumbers, not ReadEntry.
void TOAKKeyPath::FromNumber(int64_t number, int32_t base) {
    Clear();
    const int64_t b = base + 1;
    // A divisor of 1 would never bring n down to zero in the digit loop, and 0 would divide by
    // zero. A number of zero or less leaves the path empty.
    if (b < 2 || number <= 0) return;
    int32_t digits = 0;
    for (int64_t n = number; n > 0; n /= b) ++digits;
    if (digits > OAKMaxKeyPathLevels)
        throw EOAKException(20600, "Index is too deep. A key path holds at most %d levels", {OAKMaxKeyPathLevels});
    FLevelCount = FCurrentLevel = digits;
    int64_t n = number;
    for (int32_t k = 1; k <= digits; ++k) {
        FLevels[digits - k] = {-1, static_cast<int32_t>(n % b) - 1, 0};
        n /= b;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TOAKBTreeKeyRef

void TOAKBTreeKeyRef::SetColumnCount(int32_t n) {
    FColumns.resize(static_cast<size_t>(n));
    FColumnCount = n;
}

// Breaks ties between equal keys. Record IDs are ordered as numbers, page first and then record;
// references of another size are ordered by their unsigned bytes from the first on.
int32_t TOAKBTreeKeyRef::CompareRecordIDs(const uint8_t* a, const uint8_t* b, int32_t size) {
    if (size == OAKRecordIDSize) {
        const TOAKRecordID x = TOAKRecordID::Load(a);
        const TOAKRecordID y = TOAKRecordID::Load(b);
        if (x.PageNo != y.PageNo) return x.PageNo < y.PageNo ? -1 : 1;
        if (x.RecordNo != y.RecordNo) return x.RecordNo < y.RecordNo ? -1 : 1;
        return 0;
    }
    for (int32_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// TOAKRecordKeyRef

TOAKRecordKeyRef::TOAKRecordKeyRef() : FDecidingRanks(DecidingRanksA()) { FReferenceSize = OAKRecordIDSize; }

void TOAKRecordKeyRef::SetColumnCount(int32_t n) {
    TOAKBTreeKeyRef::SetColumnCount(n);
    // -1 stands for no partial length, so CompareLimit falls back on the column's own limits.
    FCompareLengths.assign(static_cast<size_t>(n), -1);
}

// Appends a column to both layouts, the key (possibly cut) and the data (always whole). In each,
// one null flag byte precedes the value. The offsets are the sizes so far, so the order of the
// calls fixes the layout.
void TOAKRecordKeyRef::AddColumn(const TOAKKeyColumnInfo& info) {
    TColumn column;
    column.RecordOffset = info.RecordOffset;
    column.FieldNo = info.FieldNo;
    column.BaseType = info.BaseType;
    column.Descending = info.Descending ? 1 : 0;
    column.CaseInsensitive = info.CaseInsensitive ? 1 : 0;
    column.DataWidth = info.ValueSize + 1;
    const int32_t prefixBytes = info.IndexedLength * CharSize(info.BaseType);
    // The prefix is used only when it is shorter than the value. Narrow text of 31 bytes indexed
    // on 10 characters gets KeyWidth 13 and DataWidth 32; indexed on 40 characters it is stored
    // whole with KeyWidth 32.
    if (IsIndexStringType(info.BaseType) && info.IndexedLength > 0 && prefixBytes < info.ValueSize) {
        // Flag, prefix and two zero bytes; two, so that wide text is terminated as well.
        column.KeyWidth = prefixBytes + 3;
        column.Truncation = 2;
    } else {
        column.KeyWidth = info.ValueSize + 1;
    }
    column.CompareKind = CompareKindOf(info.BaseType);
    if (IsIndexStringType(info.BaseType)) {
        const int32_t charSize = CharSize(info.BaseType);
        // Counted in characters and including one terminator: a prefix of 10 gives 11 for narrow
        // and for wide text.
        if (column.Truncation) column.KeyCompareLength = (column.KeyWidth - column.Truncation - 1) / charSize + 1;
        column.KeyTextCapacity = (column.KeyWidth - 1) / charSize;
        column.DataTextCapacity = (column.DataWidth - 1) / charSize;
    }
    column.KeyOffset = FKeySize;
    column.DataOffset = FDataSize;
    FKeySize += column.KeyWidth;
    FDataSize += column.DataWidth;
    FColumns.push_back(column);
    FCompareLengths.push_back(-1);
    FColumnCount = static_cast<int32_t>(FColumns.size());
}

// Adds a value that travels in the key without taking part in its order. Call it after the last
// compared column: comparisons stop at FColumnCount, a later AddColumn would count the carried
// columns in, and CarriedColumnsDiffer expects them at the end.
void TOAKRecordKeyRef::AddCarriedColumn(const TOAKKeyColumnInfo& info) {
    TOAKKeyColumnInfo whole = info;
    whole.IndexedLength = 0;
    const int32_t compared = FColumnCount;
    AddColumn(whole);
    FColumnCount = compared;
    ++FCarriedCount;
    FCarriedKeySize += FColumns.back().KeyWidth;
}

bool TOAKRecordKeyRef::CarriedColumnsDiffer(const uint8_t* recordA, const uint8_t* recordB) const {
    for (size_t i = FColumns.size() - static_cast<size_t>(FCarriedCount); i < FColumns.size(); ++i) {
        const TColumn& column = FColumns[i];
        const bool nullA = NullBit(recordA, column.FieldNo);
        if (nullA != NullBit(recordB, column.FieldNo)) return true;
        // Bytes are compared, not collated, so a change of case alone is a difference. A carried
        // column is never cut, so KeyWidth - 1 covers its whole value.
        if (!nullA && std::memcmp(recordA + column.RecordOffset, recordB + column.RecordOffset,
                                  static_cast<size_t>(column.KeyWidth - 1)) != 0)
            return true;
    }
    return false;
}

bool TOAKRecordKeyRef::HoldsWhole(int32_t fieldNo) const {
    return std::any_of(FColumns.begin(), FColumns.end(),
                       [&](const TColumn& column) { return column.FieldNo == fieldNo && column.Truncation == 0; });
}

// Fills all FKeySize bytes of key, carried columns included.
void TOAKRecordKeyRef::KeyFromRecord(const uint8_t* record, uint8_t* key) const {
    for (const TColumn& column : FColumns) {
        uint8_t* target = key + column.KeyOffset;
        if (NullBit(record, column.FieldNo)) {
            // Value bytes of a null field are not taken over, so null columns have identical bytes
            // whatever the record holds there.
            std::memset(target, 0, static_cast<size_t>(column.KeyWidth));
            target[0] = 1;
            continue;
        }
        // Flag, value bytes, and the zeros that end a truncated text.
        const int32_t bytes = column.KeyWidth - column.Truncation - 1;
        target[0] = 0;
        std::memcpy(target + 1, record + column.RecordOffset, static_cast<size_t>(bytes));
        if (column.Truncation != 0) std::memset(target + 1 + bytes, 0, static_cast<size_t>(column.Truncation));
    }
}

// Writes every value in full, for the cases in which key prefixes cannot decide an order. data
// must hold FDataSize bytes.
void TOAKRecordKeyRef::DataFromRecord(const uint8_t* record, uint8_t* data) const {
    for (const TColumn& column : FColumns) {
        uint8_t* target = data + column.DataOffset;
        std::memset(target, 0, static_cast<size_t>(column.DataWidth));
        if (NullBit(record, column.FieldNo))
            target[0] = 1;
        else
            std::memcpy(target + 1, record + column.RecordOffset, static_cast<size_t>(column.DataWidth - 1));
    }
}

bool TOAKRecordKeyRef::SameData(const uint8_t* recordA, const uint8_t* recordB) const {
    for (const TColumn& column : FColumns) {
        const bool nullA = NullBit(recordA, column.FieldNo);
        if (nullA != NullBit(recordB, column.FieldNo)) return false;
        if (!nullA && std::memcmp(recordA + column.RecordOffset, recordB + column.RecordOffset,
                                  static_cast<size_t>(column.DataWidth - 1)) != 0)
            return false;
    }
    return true;
}

// Builds leading bytes that order keys by plain byte comparison. It refuses keys with a column
// that is not narrow text or whose text was cut. Equal output leaves the order open unless
// complete is set, which happens only when every compared column is null and fits in limit.
bool TOAKRecordKeyRef::SortKeyPrefix(const uint8_t* key, uint8_t* out, int32_t limit, int32_t& written,
                                     bool& complete) const {
    written = 0;
    complete = false;
    for (int32_t i = 0; i < FColumnCount; ++i) {
        const TColumn& column = FColumns[static_cast<size_t>(i)];
        if (column.CompareKind != ckNarrowText ||
            (column.Truncation != 0 && !EndsInPrefix(column, key + column.KeyOffset)))
            return false;
    }
    // Null columns (their whole sort key one byte) up to the first text, then that text's first level.
    for (int32_t i = 0; i < FColumnCount && written < limit; ++i) {
        const TColumn& column = FColumns[static_cast<size_t>(i)];
        const uint8_t* flagged = key + column.KeyOffset;
        // Marks where this column's bytes begin, so that only they are complemented. In a
        // descending column the null mark 0 becomes 0xFF and the value mark 1 becomes 0xFE, which
        // puts nulls last, as the negated result in CompareKeys does.
        const int32_t columnStart = written;
        // Nulls first, as CompareColumn puts them.
        out[written++] = flagged[0] != 0 ? 0 : 1;
        if (flagged[0] == 0) {
            const auto* text = reinterpret_cast<const char*>(flagged + 1);
            const uint32_t flags = SORT_STRINGSORT | (column.CaseInsensitive != 0 ? NORM_IGNORECASE : 0);
            written += CollationKeyFirstLevelA(flags, text, TextLength(text, column.KeyTextCapacity),
                                               reinterpret_cast<char*>(out + written), limit - written);
        }
        // No column's sort key is a prefix of another's, so complementing its bytes reverses its order.
        if (column.Descending)
            for (int32_t b = columnStart; b < written; ++b) out[b] = static_cast<uint8_t>(~out[b]);
        // The first level leaves case and accents open, so bytes of a later column must not
        // follow: they would outrank those differences.
        if (flagged[0] == 0) return true;
        complete = i == FColumnCount - 1;
    }
    return true;
}

// Works out offsets, masks and checks once, so that RecordFromKey can fill many records without
// searching the columns. Holds ends up false when a field in fieldNos has no key column. The plan
// depends on the column layout and must be rebuilt when that changes.
void TOAKRecordKeyRef::PlanRecordFromKey(const std::vector<int32_t>& fieldNos, int32_t recordSize, int32_t columnCount,
                                         TOAKKeyRecordPlan& plan) const {
    plan.FieldNos = fieldNos;
    plan.RecordSize = recordSize;
    plan.ColumnCount = columnCount;
    plan.Checks.clear();
    plan.Copies.clear();
    // A record too small for its own null flags (and the byte after the whole ones) is never filled from a key.
    plan.Holds = columnCount >= 0 && columnCount / 8 < recordSize;
    if (!plan.Holds) return;
    plan.WholeFlagBytes = columnCount / 8;
    // With 10 columns there is one whole flag byte, and this becomes (1 << 2) - 1 = 3 for fields 8
    // and 9. With a multiple of 8 it is 0.
    plan.LastFlags = static_cast<uint8_t>((1u << (columnCount % 8)) - 1u);
    const auto part = [](const TColumn& column) {
        TOAKKeyRecordPlan::TPart part;
        part.KeyOffset = column.KeyOffset;
        part.Bytes = column.KeyWidth - column.Truncation - 1;
        part.RecordOffset = column.RecordOffset;
        part.NullByte = column.FieldNo / 8;
        part.NullMask = static_cast<uint8_t>(1u << (column.FieldNo % 8));
        part.Wide = CharSize(column.BaseType) == 2;
        part.Cut = column.Truncation != 0;
        return part;
    };
    // Each read column is looked for as a key column holding its whole value, else the first key column of its
    // field.
    std::vector<const TColumn*> checked;
    for (const int32_t fieldNo : fieldNos) {
        auto held = std::find_if(FColumns.begin(), FColumns.end(), [&](const TColumn& column) {
            return column.FieldNo == fieldNo && column.Truncation == 0;
        });
        if (held == FColumns.end())
            held = std::find_if(FColumns.begin(), FColumns.end(),
                                [&](const TColumn& column) { return column.FieldNo == fieldNo; });
        if (held == FColumns.end()) {
            plan.Holds = false;
            return;
        }
        // Only a cut column holds this field, so each key must prove that its text ended inside
        // the prefix.
        if (held->Truncation != 0) {
            plan.Checks.push_back(part(*held));
            checked.push_back(&*held);
        }
    }
    for (const TColumn& column : FColumns) {
        const int32_t bytes = column.KeyWidth - column.Truncation - 1;
        // Keeps both the null flag and the value of each copied column inside the record.
        if (column.FieldNo >= columnCount || column.RecordOffset + bytes > recordSize) continue;
        plan.Copies.push_back(part(column));
        // RecordFromKey tests the checked columns before it copies anything, so a second scan for
        // the terminator is dropped.
        if (std::find(checked.begin(), checked.end(), &column) != checked.end()) plan.Copies.back().Cut = false;
    }
}

// Returns false with the record untouched when the key cannot supply every field asked for; the
// caller then needs the stored record.
bool TOAKRecordKeyRef::RecordFromKey(const uint8_t* key, const TOAKKeyRecordPlan& plan, uint8_t* record) {
    if (!plan.Holds) return false;
    for (const TOAKKeyRecordPlan::TPart& part : plan.Checks)
        if (!EndsInPrefix(key + part.KeyOffset, part.Bytes, part.Wide)) return false;
    // Every column starts null (its flag set) and zeroed: whole flag bytes at once, then the byte of the rest.
    std::memset(record, 0, static_cast<size_t>(plan.RecordSize));
    if (plan.WholeFlagBytes > 0) std::memset(record, 0xFF, static_cast<size_t>(plan.WholeFlagBytes));
    record[plan.WholeFlagBytes] = plan.LastFlags;
    for (const TOAKKeyRecordPlan::TPart& part : plan.Copies) {
        const uint8_t* source = key + part.KeyOffset;
        // A column cut short in the key cannot give its value, and stays null like the columns the key lacks.
        if (source[0] != 0 || (part.Cut && !EndsInPrefix(source, part.Bytes, part.Wide))) continue;
        record[part.NullByte] = static_cast<uint8_t>(record[part.NullByte] & ~part.NullMask);
        std::memcpy(record + part.RecordOffset, source + 1, static_cast<size_t>(part.Bytes));
    }
    return true;
}

// Reads through FScratchRecord, which each call overwrites; the values are therefore copied into
// data before returning.
void TOAKRecordKeyRef::DataFromRecordID(const uint8_t* recordID, uint8_t* data, uint32_t session) {
    if (!FRecordSource) throw EOAKException(20170, "Cannot retreive record for index");
    FScratchRecord.resize(static_cast<size_t>(FRecordSource->GetRecordBufferSize()));
    if (!FRecordSource->ReadRecordForIndex(session, TOAKRecordID::Load(recordID), FScratchRecord.data()))
        throw EOAKException(20170, "Cannot retreive record for index");
    DataFromRecord(FScratchRecord.data(), data);
}

// With partial set, each text column is compared only over the length of the search value, so
// "Smi" matches "Smith" on 3 characters. Nulls and other types stay at -1. The lengths remain in
// force for every later comparison until the next call.
void TOAKRecordKeyRef::SetCompareLengths(const uint8_t* record, bool partial) {
    FCompareLengths.assign(FColumns.size(), -1);
    if (!partial) return;
    for (size_t i = 0; i < FColumns.size(); ++i) {
        const TColumn& column = FColumns[i];
        if (!IsIndexStringType(column.BaseType) || NullBit(record, column.FieldNo)) continue;
        const uint8_t* value = record + column.RecordOffset;
        const int32_t maxChars = (column.DataWidth - 1) / CharSize(column.BaseType);
        int32_t length = 0;
        if (CharSize(column.BaseType) == 2) {
            while (length < maxChars && (value[2 * length] | value[2 * length + 1]) != 0) ++length;
        } else {
            while (length < maxChars && value[length] != 0) ++length;
        }
        FCompareLengths[i] = length;
    }
}

int32_t TOAKRecordKeyRef::CompareLimit(const TColumn& column, int32_t index, int32_t length,
                                       int32_t textCapacity) const {
    // The smallest of partial length, caller's length and text capacity wins: 3, 11 and 12 give 3,
    // and without a partial length 11. For types other than text the result may stay -1.
    int32_t limit = FCompareLengths[static_cast<size_t>(index)];
    if (length >= 0) limit = limit < 0 ? length : std::min(limit, length);
    // A damaged page may hold a text without its terminator: no comparison reads past the column's width.
    if (IsIndexStringType(column.BaseType)) limit = limit < 0 ? textCapacity : std::min(limit, textCapacity);
    return limit;
}

int32_t TOAKRecordKeyRef::CompareColumn(const TColumn& column, int32_t index, const uint8_t* a, const uint8_t* b,
                                        int32_t length, int32_t width, int32_t textCapacity) const {
    // Two nulls are equal, and a null comes before any value. Descending order is applied by the
    // callers.
    if (a[0] != 0 || b[0] != 0) return a[0] != 0 && b[0] != 0 ? 0 : (a[0] != 0 ? -1 : 1);
    const uint8_t* valueA = a + 1;
    const uint8_t* valueB = b + 1;
    if (column.CompareKind == ckFixed) {
        const uint8_t order = CompareFixedValues(column.BaseType, valueA, valueB);
        return order == cmpLess ? -1 : order == cmpGreater ? 1 : 0;
    }
    const int32_t limit = CompareLimit(column, index, length, textCapacity);
    if (column.CompareKind == ckNarrowText) {
        const int32_t quick = TOAKBTreeKeyRef::QuickNarrowOrder(FDecidingRanks, valueA, valueB, limit);
        if (quick != kUndecided) return quick;
    }
    return CollateValues(column, valueA, valueB, limit, width);
}

int32_t TOAKRecordKeyRef::CollateValues(const TColumn& column, const uint8_t* valueA, const uint8_t* valueB,
                                        int32_t limit, int32_t width) const {
    if (column.CompareKind == ckNarrowText) {
        // Narrow texts go straight to the collation, ordered as CompareBuffersInt orders them.
        const auto* textA = reinterpret_cast<const char*>(valueA);
        const auto* textB = reinterpret_cast<const char*>(valueB);
        // These flags must match those in SortKeyPrefix, or its bytes would order keys differently
        // from this comparison.
        const uint32_t flags = SORT_STRINGSORT | (column.CaseInsensitive != 0 ? NORM_IGNORECASE : 0);
        const int result =
            CompareStringA(IndexLocale, flags, textA, TextLength(textA, limit), textB, TextLength(textB, limit));
        // CompareStringA returns 1, 2 or 3, mapped here to -1, 0 or 1. A 0 means failure and falls
        // through to CompareBuffersInt.
        if (result >= 1 && result <= 3) return result - 2;
    }
    // Values of keys sit after their flag byte at any offset; wide texts are compared from aligned copies.
    if (CharSize(column.BaseType) == 2) {
        const size_t bytes = static_cast<size_t>(width - 1);
        // The extra unit stays zero and ends a text that fills its column. Both buffers are
        // members reused by each call, so one key reference cannot serve two comparisons at the
        // same time.
        FAlignedA.assign(bytes / 2 + 1, 0);
        FAlignedB.assign(bytes / 2 + 1, 0);
        LoadUtf16LE(valueA, FAlignedA.data(), bytes / 2);
        LoadUtf16LE(valueB, FAlignedB.data(), bytes / 2);
        // A lone last byte is the low byte of its unit.
        if (bytes % 2 != 0) {
            FAlignedA[bytes / 2] = valueA[bytes - 1];
            FAlignedB[bytes / 2] = valueB[bytes - 1];
        }
        valueA = reinterpret_cast<const uint8_t*>(FAlignedA.data());
        valueB = reinterpret_cast<const uint8_t*>(FAlignedB.data());
    }
    return CompareBuffersInt(valueA, valueB, column.BaseType, column.BaseType, false, false, limit,
                             column.CaseInsensitive != 0, IndexLocale);
}

// Orders two entries by their complete column values. CompareData works on uncut data, so it never
// comes back here for another record.
int32_t TOAKRecordKeyRef::CompareFull(const uint8_t* keyA, const uint8_t* recordIDA, const uint8_t* recordIDB,
                                      uint32_t session) {
    (void)keyA;
    FScratchA.resize(static_cast<size_t>(FDataSize));
    FScratchB.resize(static_cast<size_t>(FDataSize));
    // The current record, when set, is the record of key A: it may not be stored (yet or any more).
    if (FCurrentRecord)
        DataFromRecord(FCurrentRecord, FScratchA.data());
    else
        DataFromRecordID(recordIDA, FScratchA.data(), session);
    DataFromRecordID(recordIDB, FScratchB.data(), session);
    return CompareData(FScratchA.data(), FScratchB.data());
}

// Gives the order of A relative to B, column by column. Note the argument order: the record ID of
// B comes before that of A. With resolveTruncated false no record is read, and 0 means only that
// the prefixes do not separate the keys.
int32_t TOAKRecordKeyRef::CompareKeys(const uint8_t* keyA, const uint8_t* keyB, const uint8_t* recordIDB,
                                      const uint8_t* recordIDA, uint32_t session, bool resolveTruncated) {
    for (int32_t i = 0; i < FColumnCount; ++i) {
        const TColumn& column = FColumns[static_cast<size_t>(i)];
        const uint8_t* a = keyA + column.KeyOffset;
        const uint8_t* b = keyB + column.KeyOffset;
        // Narrow texts, the common case, are compared here without CompareColumn's steps for every type. Texts that
        // part in characters deciding their order at the first level cannot be reordered by accents or case, so
        // their prefixes order their full values too.
        int32_t c;
        bool firstLevel = false;
        if (column.CompareKind == ckNarrowText && (a[0] | b[0]) == 0) {
            const int32_t limit = CompareLimit(column, i, column.KeyCompareLength, column.KeyTextCapacity);
            c = TOAKBTreeKeyRef::QuickNarrowOrder(FDecidingRanks, a + 1, b + 1, limit);
            if (c == kUndecided)
                c = CollateValues(column, a + 1, b + 1, limit, column.KeyWidth);
            else
                firstLevel = c != 0;
        } else {
            c = CompareColumn(column, i, a, b, column.KeyCompareLength, column.KeyWidth, column.KeyTextCapacity);
        }
        // "Martin" and "Marble" cut to three characters are both "Mar", so the prefixes say
        // nothing. Prefixes that differ only by an accent are no better, because a later base
        // letter outranks it. If both texts end inside the prefix, the result is already exact.
        if (column.Truncation && !firstLevel && (c == 0 || PrefixesPrimaryEqual(column, a, b)) &&
            !(EndsInPrefix(column, a) && EndsInPrefix(column, b))) {
            // The prefixes cannot decide: only the full values order the two keys.
            if (!resolveTruncated) return 0;
            if (recordIDB && (FCurrentRecord || recordIDA)) {
                // CompareFull covers all columns and has applied their descending flags, so its
                // result is returned without the negation below.
                const int32_t full = CompareFull(keyA, recordIDA, recordIDB, session);
                if (full != 0) return full;
            }
            continue;
        }
        if (column.Descending) c = -c;
        if (c != 0) return c;
    }
    return 0;
}

// Describes the first column so that FindPosition can settle most comparisons without a call to
// CompareKeys. It applies only to narrow text. Limit takes in the compare lengths now in force, so
// it must be fetched again after SetCompareLengths.
TOAKBTreeKeyRef::TQuickOrder TOAKRecordKeyRef::QuickOrder() const {
    TQuickOrder quick;
    if (FColumnCount == 0 || FColumns[0].CompareKind != ckNarrowText) return quick;
    const TColumn& column = FColumns[0];
    quick.Ranks = FDecidingRanks;
    quick.KeyOffset = column.KeyOffset;
    quick.Limit = CompareLimit(column, 0, column.KeyCompareLength, column.KeyTextCapacity);
    quick.Descending = column.Descending != 0;
    quick.Sole = FColumnCount == 1;
    if (column.Truncation) quick.PrefixBytes = column.KeyWidth - column.Truncation - 1;
    return quick;
}

// Compares uncut values, so only the partial lengths and the column's capacity limit the text.
int32_t TOAKRecordKeyRef::CompareData(const uint8_t* dataA, const uint8_t* dataB) {
    for (int32_t i = 0; i < FColumnCount; ++i) {
        const TColumn& column = FColumns[static_cast<size_t>(i)];
        int32_t c = CompareColumn(column, i, dataA + column.DataOffset, dataB + column.DataOffset, -1, column.DataWidth,
                                  column.DataTextCapacity);
        if (column.Descending) c = -c;
        if (c != 0) return c;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// TOAKPageKeyRef

TOAKPageKeyRef::TOAKPageKeyRef() {
    // The key is a bare four-byte integer with no null flag in front, which is why the comparisons
    // below read it directly instead of by column.
    TColumn column;
    column.KeyWidth = 4;
    column.DataWidth = 4;
    column.BaseType = bftInteger;
    FColumns.push_back(column);
    FColumnCount = 1;
    FKeySize = 4;
    FDataSize = 4;
    FReferenceSize = 2;
}

int32_t TOAKPageKeyRef::CompareKeys(const uint8_t* keyA, const uint8_t* keyB, const uint8_t*, const uint8_t*, uint32_t,
                                    bool) {
    return CompareData(keyA, keyB);
}

int32_t TOAKPageKeyRef::CompareData(const uint8_t* dataA, const uint8_t* dataB) {
    const int32_t a = LoadLE<int32_t>(dataA);
    const int32_t b = LoadLE<int32_t>(dataB);
    // Compared rather than subtracted, because the difference of two distant values can overflow.
    return a < b ? -1 : (a > b ? 1 : 0);
}
