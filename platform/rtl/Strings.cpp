/*
 * Builds the string list in two layers: the base turns text, delimited, name=value, stream and
 * bulk operations into calls of a few virtual primitives, and the concrete list keeps text and
 * object pairs in a vector. Loading a file or stream ends in SetText, which clears the list and
 * adds line by line; saving goes the other way through GetText. Bulk operations run between
 * BeginUpdate and EndUpdate, also when an exception passes through, so that listeners get one
 * notice before and one after. In a sorted list, Find supplies both lookups and insertion points,
 * so it depends on the items staying in CompareStrings order.
 */
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <string>

#include "platform/os/Collation.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"

namespace {

constexpr const char* kLineBreak = "\r\n";

// Quotes `s` with `quote`, doubling the quotes inside.
AnsiString QuotedStr(const AnsiString& s, char quote) {
    // With a double quote, the text say "hi" becomes "say ""hi""", which ExtractQuoted turns back
    // into the same text.
    AnsiString result(1, quote);
    for (char c : s) {
        result += c;
        if (c == quote) result += quote;
    }
    result += quote;
    return result;
}

// Reads a quoted item starting at the quote `pos` points at; a doubled quote stands for one.
// Leaves `pos` after the closing quote (or at the end when it is missing).
AnsiString ExtractQuoted(const AnsiString& text, size_t& pos, char quote) {
    AnsiString result;
    ++pos;
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == quote) {
            // One character of lookahead tells a doubled quote from the closing one. For "a""b",c
            // starting at 0 the result is a"b and pos ends at 6, on the comma.
            if (pos < text.size() && text[pos] == quote) {
                result += quote;
                ++pos;
            } else {
                break;
            }
        } else {
            result += c;
        }
    }
    return result;
}

AnsiString JoinDelimited(const TStrings& strings, char delimiter, char quoteChar) {
    int count = strings.GetCount();
    // A single empty item would otherwise join to an empty text, which SetDelimitedText reads as
    // no items at all. Two empty items need no such care: they join to one delimiter, which reads
    // back as two items.
    if (count == 1 && strings.Get(0).empty()) return AnsiString(2, quoteChar);
    AnsiString result;
    for (int i = 0; i < count; ++i) {
        if (i > 0) result += delimiter;
        AnsiString s = strings.Get(i);
        // Besides the quote and the delimiter, blanks force quoting because SetDelimitedText ends
        // an unquoted item at them: a b and c join as "a b",c. The unsigned cast keeps bytes from
        // 0x80 up from comparing as negative.
        bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == quoteChar || c == delimiter;
        });
        result += quote ? QuotedStr(s, quoteChar) : s;
    }
    return result;
}

bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// The value is appended in parentheses, so index 5 gives "List index out of bounds (5)".
void TStrings::Error(const char* text, int64_t value) {
    throw EStringListError(AnsiString(text) + " (" + std::to_string(value) + ")");
}

// Generic replacement for lists without a cheaper one. The object has to be fetched before Delete,
// since InsertObject needs it to restore the pair.
void TStrings::Put(int index, const AnsiString& value) {
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, value, object);
}

// A descendant that keeps no objects can leave this and PutObject alone: reads give null and
// writes are dropped, so the object-aware methods still work on it.
TObject* TStrings::GetObject(int) const { return nullptr; }

void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const AnsiString& value) {
    int index = GetCount();
    Insert(index, value);
    return index;
}

// The object goes to the index Add returns, not to the old count, because an overriding Add may
// place the item elsewhere.
int TStrings::AddObject(const AnsiString& value, TObject* object) {
    int index = Add(value);
    PutObject(index, object);
    return index;
}

void TStrings::InsertObject(int index, const AnsiString& value, TObject* object) {
    Insert(index, value);
    PutObject(index, object);
}

// Items go through the virtual AddObject, so a sorted target puts each one in its place and
// applies its own duplicate rule.
void TStrings::AddStrings(const TStrings& strings) {
    BeginUpdate();
    try {
        // The count is taken once, so adding a list to itself doubles it instead of looping.
        int count = strings.GetCount();
        for (int i = 0; i < count; ++i) AddObject(strings.Get(i), strings.GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

int TStrings::IndexOf(const AnsiString& value) const {
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), value) == 0) return i;
    return -1;
}

// The name is the text before the first separator, compared by CompareStrings and so without
// regard to case unless a descendant says otherwise. Items without a separator are passed over,
// even when their whole text equals the name.
int TStrings::IndexOfName(const AnsiString& name) const {
    for (int i = 0; i < GetCount(); ++i) {
        AnsiString s = Get(i);
        size_t p = s.find(FNameValueSeparator);
        if (p != AnsiString::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

void TStrings::Exchange(int index1, int index2) {
    BeginUpdate();
    try {
        // The first pair is kept in locals because the next two calls overwrite it before it can
        // be written to index2.
        AnsiString s = Get(index1);
        TObject* o = GetObject(index1);
        Put(index1, Get(index2));
        PutObject(index1, GetObject(index2));
        Put(index2, s);
        PutObject(index2, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// newIndex is the position in the finished list, as the insertion happens after the deletion.
// Moving 0 to 2 in A, B, C first leaves B, C and then gives B, C, A.
void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    BeginUpdate();
    try {
        AnsiString s = Get(curIndex);
        TObject* o = GetObject(curIndex);
        Delete(curIndex);
        InsertObject(newIndex, s, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Uses plain string inequality instead of CompareStrings, so the result does not depend on the
// case setting. Objects are not compared.
bool TStrings::Equals(const TStrings& other) const {
    if (GetCount() != other.GetCount()) return false;
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) != other.Get(i)) return false;
    return true;
}

void TStrings::Assign(TPersistent* source) {
    if (auto* strings = dynamic_cast<TStrings*>(source)) {
        // Without this test, assigning a list to itself would reach Clear and empty the source
        // before it is copied.
        if (strings == this) return;
        BeginUpdate();
        try {
            Clear();
            AddStrings(*strings);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    // Sources that are not string lists, null included, are left to the base class.
    TPersistent::Assign(source);
}

void TStrings::DefineProperties(TFiler& filer) {
    // Only the strings are stored, not the objects. The reader replaces the current items within
    // one update, and the last argument tells the filer whether there is anything to write.
    filer.DefineProperty(
        "Strings",
        [this](TReader& reader) {
            reader.ReadListBegin();
            BeginUpdate();
            try {
                Clear();
                while (!reader.EndOfList()) Add(reader.ReadString());
                reader.ReadListEnd();
            } catch (...) {
                EndUpdate();
                throw;
            }
            EndUpdate();
        },
        [this](TWriter& writer) {
            writer.WriteListBegin();
            for (int i = 0; i < GetCount(); ++i) writer.WriteString(Get(i));
            writer.WriteListEnd();
        },
        GetCount() > 0);
}

// The state change is announced while the count is still 0, because Changing stays silent at any
// other count. If a handler raises here the count has not moved, which is why callers place this
// call before their try block.
void TStrings::BeginUpdate() {
    if (FUpdateCount == 0) SetUpdateState(true);
    ++FUpdateCount;
}

// The count drops first, so that Changed sees 0 and fires. A surplus call at 0 is ignored and
// cannot drive the count negative.
void TStrings::EndUpdate() {
    if (FUpdateCount == 0) return;
    --FUpdateCount;
    if (FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(const AnsiString& s1, const AnsiString& s2) const { return AnsiCompareText(s1, s2); }

// The last item gets a line break too: a and b give a CR LF b CR LF. SetText does not turn that
// final break into an extra item.
AnsiString TStrings::GetText() const {
    AnsiString result;
    for (int i = 0; i < GetCount(); ++i) {
        result += Get(i);
        result += kLineBreak;
    }
    return result;
}

void TStrings::SetText(const AnsiString& value) {
    BeginUpdate();
    try {
        Clear();
        size_t start = 0;
        while (start < value.size()) {
            // A plain scan for the line's end: a search for either of two characters looks each one up apart.
            size_t end = start;
            while (end < value.size() && value[end] != '\r' && value[end] != '\n') ++end;
            if (end == value.size()) {
                Add(value.substr(start));
                break;
            }
            Add(value.substr(start, end - start));
            start = end + 1;
            // CR LF counts as one break, while two breaks in a row enclose an empty item: a CR LF
            // CR LF b yields a, an empty item and b. If the text ends with the break, start
            // reaches the size and the loop stops without adding anything.
            if (value[end] == '\r' && start < value.size() && value[start] == '\n') ++start;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

AnsiString TStrings::GetCommaText() const { return JoinDelimited(*this, ',', '"'); }

void TStrings::SetCommaText(const AnsiString& value) {
    // SetDelimitedText reads its delimiter and quote from the fields, so the comma form lends it
    // its own pair. The caller's settings must come back on both the normal and the exception
    // path.
    char delimiter = FDelimiter, quote = FQuoteChar;
    FDelimiter = ',';
    FQuoteChar = '"';
    try {
        SetDelimitedText(value);
    } catch (...) {
        FDelimiter = delimiter;
        FQuoteChar = quote;
        throw;
    }
    FDelimiter = delimiter;
    FQuoteChar = quote;
}

AnsiString TStrings::GetDelimitedText() const { return JoinDelimited(*this, FDelimiter, FQuoteChar); }

// Each turn takes one item, then the blanks after it, then at most one delimiter with the blanks
// behind that. Blanks alone also separate items, so both a b and a, b give two.
void TStrings::SetDelimitedText(const AnsiString& value) {
    BeginUpdate();
    try {
        Clear();
        size_t pos = 0;
        while (pos < value.size() && IsBlank(value[pos])) ++pos;
        while (pos < value.size()) {
            AnsiString item;
            // A quote opens a quoted item only as its first character; further inside an unquoted
            // item it is ordinary text. When pos already stands on a delimiter, the unquoted
            // branch takes nothing and yields an empty item, so a,,b gives three.
            if (value[pos] == FQuoteChar) {
                item = ExtractQuoted(value, pos, FQuoteChar);
            } else {
                size_t start = pos;
                while (pos < value.size() && static_cast<unsigned char>(value[pos]) > ' ' && value[pos] != FDelimiter)
                    ++pos;
                item = value.substr(start, pos - start);
            }
            Add(item);
            while (pos < value.size() && IsBlank(value[pos])) ++pos;
            if (pos < value.size() && value[pos] == FDelimiter) {
                // A delimiter at the very end stands before one more, empty, item.
                if (pos + 1 == value.size()) Add(AnsiString());
                ++pos;
                while (pos < value.size() && IsBlank(value[pos])) ++pos;
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

AnsiString TStrings::GetName(int index) const {
    AnsiString s = Get(index);
    size_t p = s.find(FNameValueSeparator);
    return p == AnsiString::npos ? AnsiString() : s.substr(0, p);
}

AnsiString TStrings::GetValue(const AnsiString& name) const {
    int index = IndexOfName(name);
    return index < 0 ? AnsiString() : GetValueFromIndex(index);
}

// With an empty value and no item of that name, nothing happens. Otherwise the first matching item
// is replaced whole, so its name takes the spelling passed in.
void TStrings::SetValue(const AnsiString& name, const AnsiString& value) {
    int index = IndexOfName(name);
    if (!value.empty()) {
        AnsiString item = name + FNameValueSeparator + value;
        if (index < 0)
            Add(item);
        else
            Put(index, item);
    } else if (index >= 0) {
        Delete(index);
    }
}

// Splits at the first separator only, so for a=b=c the value is b=c.
AnsiString TStrings::GetValueFromIndex(int index) const {
    AnsiString s = Get(index);
    size_t p = s.find(FNameValueSeparator);
    return p == AnsiString::npos ? AnsiString() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int index, const AnsiString& value) {
    if (value.empty()) {
        Delete(index);
        return;
    }
    AnsiString name = GetName(index);
    Put(index, name + FNameValueSeparator + value);
}

void TStrings::LoadFromStream(TStream& stream) {
    // With nothing left after the position the text stays empty, and SetText then simply clears
    // the list.
    int64_t size = stream.GetSize() - stream.GetPosition();
    AnsiString text;
    if (size > 0) {
        // ReadBuffer takes a 32-bit count, so a larger remainder is refused before any memory is
        // allocated for it.
        if (size > INT32_MAX) throw EReadError("Stream read error");
        text.resize(static_cast<size_t>(size));
        stream.ReadBuffer(text.data(), static_cast<int32_t>(size));
    }
    // The list is touched only after the whole text has arrived, so a failed read leaves the old
    // items in place.
    SetText(text);
}

void TStrings::LoadFromFile(const AnsiString& fileName) {
    // Other opens may read the file during the load but not write to it. The stream is a local, so
    // the file is closed even when loading raises.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TStrings::SaveToStream(TStream& stream) const {
    AnsiString text = GetText();
    stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

void TStrings::SaveToFile(const AnsiString& fileName) const {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

TStringList::~TStringList() {
    // With both handlers dropped, Changed and Changing have nothing to call during the rest of the
    // destruction.
    FOnChange = nullptr;
    FOnChanging = nullptr;
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount()) Error("List index out of bounds", index);
}

AnsiString TStringList::Get(int index) const {
    CheckIndex(index);
    return FList[static_cast<size_t>(index)].FString;
}

// Refused on a sorted list because new text at a fixed index could break the order Find relies on.
// As in the other mutators, Changing comes before the write, so a handler that raises leaves the
// item as it was.
void TStringList::Put(int index, const AnsiString& value) {
    if (FSorted) throw EStringListError("Operation not allowed on sorted string list");
    CheckIndex(index);
    Changing();
    FList[static_cast<size_t>(index)].FString = value;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return FList[static_cast<size_t>(index)].FObject;
}

// Allowed on a sorted list, since objects play no part in the order.
void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    Changing();
    FList[static_cast<size_t>(index)].FObject = object;
    Changed();
}

void TStringList::Insert(int index, const AnsiString& value) {
    if (FSorted) throw EStringListError("Operation not allowed on sorted string list");
    // Unlike CheckIndex, this accepts an index equal to the count, which appends.
    if (index < 0 || index > GetCount()) Error("List index out of bounds", index);
    InsertItem(index, value, nullptr);
}

// Checks neither the index nor the sorted flag. Insert and AddObject do that first, and AddObject
// depends on it to insert into a sorted list at the position Find gave.
void TStringList::InsertItem(int index, const AnsiString& value, TObject* object) {
    Changing();
    FList.insert(FList.begin() + index, TStringItem{value, object});
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    FList.erase(FList.begin() + index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list fires no events.
    if (FList.empty()) return;
    Changing();
    FList.clear();
    Changed();
}

int TStringList::Add(const AnsiString& value) { return AddObject(value, nullptr); }

// Duplicates are looked for only in a sorted list; an unsorted one appends whatever the setting.
// Find sets index even when it finds nothing: adding b to a, c gives 1 and so a, b, c.
int TStringList::AddObject(const AnsiString& value, TObject* object) {
    int index;
    if (!FSorted) {
        index = GetCount();
    } else if (Find(value, index)) {
        switch (FDuplicates) {
            // The object passed in is not stored in this case; the existing item keeps its own.
            case dupIgnore: return index;
            case dupError: throw EStringListError("String list does not allow duplicates");
            case dupAccept: break;
        }
    }
    InsertItem(index, value, object);
    return index;
}

int TStringList::IndexOf(const AnsiString& value) const {
    if (!FSorted) return TStrings::IndexOf(value);
    int index;
    return Find(value, index) ? index : -1;
}

void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
    Changed();
}

// A match does not end the search but moves high below it, so low settles on the first of several
// equal items. Looking for b in a, b, b, c matches at 1, then rejects a at 0 and returns index 1.
// An empty list gives false and index 0. The items must already be in CompareStrings order.
bool TStringList::Find(const AnsiString& value, int& index) const {
    int low = 0, high = GetCount() - 1;
    bool found = false;
    while (low <= high) {
        int mid = low + (high - low) / 2;
        int c = CompareStrings(FList[static_cast<size_t>(mid)].FString, value);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = low;
    return found;
}

void TStringList::Sort() {
    CustomSort([](TStringList& list, int a, int b) {
        return list.CompareStrings(list.FList[static_cast<size_t>(a)].FString,
                                   list.FList[static_cast<size_t>(b)].FString);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
    if (FList.size() < 2) return;
    Changing();
    // Sort a permutation so that `compare` always sees the list as it stands.
    std::vector<int> order(FList.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // The stable sort keeps items that compare equal in their earlier order. For c, a, b the
    // permutation becomes 1, 2, 0. Nothing in the list moves until this is finished, so an
    // exception from compare leaves the items as they were.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<TStringItem> sorted;
    sorted.reserve(FList.size());
    for (int i : order) sorted.push_back(std::move(FList[static_cast<size_t>(i)]));
    FList = std::move(sorted);
    Changed();
}

void TStringList::SetSorted(bool value) {
    if (FSorted == value) return;
    // Sorting comes before the flag is set, so the list is not marked sorted if the sort raises.
    // Turning the flag off leaves the items in their current order.
    if (value) Sort();
    FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (FCaseSensitive == value) return;
    // The flag has to change before Sort, because CompareStrings reads it. Without the new sort,
    // Find would search by one ordering in a list arranged by the other.
    FCaseSensitive = value;
    if (FSorted) Sort();
}

// Silent inside an update; the outermost EndUpdate comes back here through SetUpdateState to send
// the single notice.
void TStringList::Changed() {
    if (GetUpdateCount() == 0 && FOnChange) FOnChange(this);
}

void TStringList::Changing() {
    if (GetUpdateCount() == 0 && FOnChanging) FOnChanging(this);
}

void TStringList::SetUpdateState(bool updating) {
    if (updating)
        Changing();
    else
        Changed();
}

// Sort, Find and the name and text lookups share this comparison, which keeps searching and
// ordering in agreement.
int TStringList::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
    return FCaseSensitive ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}
