/*
 * Stores objects as tagged bytes and rebuilds them from the same stream. The writer walks an
 * object's own DefineProperties and then its property table, flattening nested objects into dotted
 * names through a shared prefix, while the reader takes one name at a time, offers it to
 * DefineProperties, and falls back to the table. The reader must consume exactly one value per
 * name, even for names it can't use, since nothing else marks where the next name starts.
 * References to components are only collected while reading, so FixupReferences has to be called
 * after the components they name exist. Both sides count nesting against one limit.
 */
#include "platform/rtl/Filer.h"

#include <cstring>
#include <memory>

#include "platform/os/Collation.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"

namespace {

// Being noreturn, it can end the default branch of a switch in functions that must return a value.
[[noreturn]] void InvalidValue() { throw EReadError("Invalid property value"); }

constexpr int kMaxDepth = 64;

// Counts one level of nesting for the life of the guard; refuses to go deeper than kMaxDepth.
class TDepthGuard {
public:
    // A destructor doesn't run when its constructor throws, so the count is taken back by hand
    // before refusing. Level 64 is accepted and level 65 is not.
    explicit TDepthGuard(int& depth) : FDepth(depth) {
        if (++FDepth > kMaxDepth) {
            --FDepth;
            InvalidValue();
        }
    }
    ~TDepthGuard() { --FDepth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
    int& FDepth;
};

// These kinds all travel as one int64_t through GetOrd and SetOrd. Writer and reader both branch
// on this test, so a kind added here needs handling on both sides.
bool IsOrdinal(TTypeKind kind) {
    return kind == tkInteger || kind == tkChar || kind == tkEnumeration || kind == tkSet || kind == tkWChar ||
           kind == tkInt64;
}

}  // namespace

// ---- TWriter ----

TWriter::TWriter(TStream& stream, int) : FStream(stream) {}

// The count is a signed 32-bit number, which is why the callers with larger sizes check them
// against INT32_MAX first.
void TWriter::WriteBytes(const void* data, int32_t count) { FStream.WriteBuffer(data, count); }

void TWriter::WriteValue(TValueType value) {
    uint8_t tag = value;
    WriteBytes(&tag, 1);
}

void TWriter::WriteShortText(const AnsiString& text) {
    // The length is stored in one byte, so longer text is refused rather than cut. The message
    // quotes at most the first 32 bytes.
    if (text.size() > 255) throw EWriteError("Name too long: " + text.substr(0, 32));
    uint8_t length = static_cast<uint8_t>(text.size());
    WriteBytes(&length, 1);
    WriteBytes(text.data(), length);
}

// Picks the narrowest form by range: 100 takes one byte, while 200 is above 127 and becomes
// vaInt16 with bytes C8 00. Negative numbers keep their two's complement bits, so -200 is stored
// as 38 FF.
void TWriter::WriteInteger(int32_t value) {
    if (value >= -128 && value <= 127) {
        WriteValue(vaInt8);
        int8_t v = static_cast<int8_t>(value);
        WriteBytes(&v, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(vaInt16);
        uint16_t v = static_cast<uint16_t>(value);
        uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        WriteBytes(bytes, 2);
    } else {
        WriteValue(vaInt32);
        uint32_t v = static_cast<uint32_t>(value);
        uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 24)};
        WriteBytes(bytes, 4);
    }
}

void TWriter::WriteInteger(int64_t value) {
    // Values that fit 32 bits go to the narrower overload, so small numbers in 64-bit properties
    // stay short. ReadInt64 accepts every width and restores the same number.
    if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteInteger(static_cast<int32_t>(value));
        return;
    }
    WriteValue(vaInt64);
    uint64_t v = static_cast<uint64_t>(value);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    WriteBytes(bytes, 8);
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

// There is no tag for a character: 'A' goes out as a one-byte string, tag 6, length 1, byte 65.
// ReadChar relies on that length being exactly 1.
void TWriter::WriteChar(char value) { WriteString(AnsiString(1, value)); }

void TWriter::WriteFloat(long double value) {
    WriteValue(vaExtended);
    uint8_t bytes[ExtendedSize];
    LongDoubleToExtended(value, bytes);
    WriteBytes(bytes, ExtendedSize);
}

void TWriter::WriteDate(TDateTime value) {
    WriteValue(vaDate);
    uint64_t bits;
    // Copies the bit pattern of the double without converting it; the shifts below then fix the
    // byte order whatever the machine uses.
    std::memcpy(&bits, &value, 8);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    WriteBytes(bytes, 8);
}

void TWriter::WriteString(const AnsiString& value) {
    // An empty string takes this branch as well and is stored as a tag and a zero length.
    if (value.size() <= 255) {
        WriteValue(vaString);
        WriteShortText(value);
        return;
    }
    if (value.size() > INT32_MAX) throw EWriteError("Stream write error");
    WriteValue(vaLString);
    uint32_t n = static_cast<uint32_t>(value.size());
    uint8_t bytes[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                        static_cast<uint8_t>(n >> 24)};
    WriteBytes(bytes, 4);
    WriteBytes(value.data(), static_cast<int32_t>(n));
}

void TWriter::WriteWideString(const WideString& value) {
    // The limit is half of INT32_MAX because the byte count passed on below is twice the unit
    // count and must still fit in int32_t.
    if (value.size() > INT32_MAX / 2) throw EWriteError("Stream write error");
    WriteValue(vaWString);
    uint32_t n = static_cast<uint32_t>(value.size());
    uint8_t bytes[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                        static_cast<uint8_t>(n >> 24)};
    WriteBytes(bytes, 4);
    AnsiString units;
    units.reserve(value.size() * 2);
    // Low byte first: the unit 20AC is stored as AC 20.
    for (char16_t c : value) {
        units += static_cast<char>(c & 0xFF);
        units += static_cast<char>(c >> 8);
    }
    WriteBytes(units.data(), static_cast<int32_t>(units.size()));
}

// The three special words are matched without regard to case and lose their original spelling, so
// "true" is read back by ReadIdent as "True".
void TWriter::WriteIdent(const AnsiString& ident) {
    if (AnsiSameText(ident, "False")) {
        WriteValue(vaFalse);
    } else if (AnsiSameText(ident, "True")) {
        WriteValue(vaTrue);
    } else if (AnsiSameText(ident, "nil")) {
        WriteValue(vaNil);
    } else {
        WriteValue(vaIdent);
        WriteShortText(ident);
    }
}

// The length limit applies to the whole dotted path, prefix included, not just to the last name.
void TWriter::WritePropName(const AnsiString& name) { WriteShortText(FPrefix + name); }

void TWriter::DefineProperty(const AnsiString& name, const TReaderProc&, const TWriterProc& writeData, bool hasData) {
    // Nothing has been written at this point, so leaving here can't strand a name without its
    // value.
    if (!hasData || !writeData) return;
    WritePropName(name);
    writeData(*this);
}

void TWriter::DefineBinaryProperty(const AnsiString& name, const TStreamProc&, const TStreamProc& writeData,
                                   bool hasData) {
    if (!hasData || !writeData) return;
    // The length precedes the data, so the callback fills a memory stream first and the size is
    // known before anything is written. An oversized block is also refused before its name goes
    // out.
    TMemoryStream data;
    writeData(data);
    if (data.GetSize() > INT32_MAX) throw EWriteError("Stream write error");
    WritePropName(name);
    WriteValue(vaBinary);
    uint32_t n = static_cast<uint32_t>(data.GetSize());
    uint8_t bytes[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                        static_cast<uint8_t>(n >> 24)};
    WriteBytes(bytes, 4);
    WriteBytes(data.GetMemory(), static_cast<int32_t>(n));
}

void TWriter::WriteProperties(TPersistent* instance) {
    // The root is put back afterwards, so a call made from inside a property's write callback
    // doesn't change the root for the rest of the outer object.
    TPersistent* root = GetRoot();
    SetRoot(instance);
    WritePublished(instance, AnsiString());
    SetRoot(root);
    WriteListEnd();
}

// Sets the prefix for one object, writes its defined and published properties under it, and calls
// itself for nested objects. It writes no end marker, because a nested object shares the list of
// the object that holds it; callers that open a list close it.
void TWriter::WritePublished(TPersistent* instance, const AnsiString& prefix) {
    if (FDepth >= kMaxDepth) throw EWriteError("Objects nested too deeply to be written");
    ++FDepth;
    // Lowers the depth on every way out, including an exception thrown by a getter or callback.
    struct TLeave {
        int& depth;
        ~TLeave() { --depth; }
    } leave{FDepth};
    AnsiString savedPrefix = FPrefix;
    FPrefix = prefix;
    // The prefix is already set here, so properties defined by a nested object get dotted names
    // too.
    instance->DefineProperties(*this);
    for (const TPropInfo* info : GetPropList(instance->ClassType())) {
        if (!info->IsReadable() || !info->IsStored(instance)) continue;
        const AnsiString& name = info->GetName();
        TTypeKind kind = info->GetKind();
        if (IsOrdinal(kind)) {
            // A value equal to its default is left out, and so is one that could not be set when
            // read back.
            if (!info->IsWritable() || (info->HasDefault() && info->GetOrd(instance) == info->GetDefault())) continue;
            int64_t value = info->GetOrd(instance);
            WritePropName(name);
            if (kind == tkEnumeration) {
                // Booleans become bare vaTrue or vaFalse tags. The reader has no separate boolean
                // case: ReadIdent turns the tag into "True" or "False", which is then looked up as
                // an enumeration name.
                if (info->IsBoolean())
                    WriteBoolean(value != 0);
                else
                    WriteIdent(GetEnumName(*info, value));
            } else if (kind == tkSet) {
                WriteValue(vaSet);
                const auto& names = info->GetEnumNames();
                // Bit n stands for the nth name. With names A, B, C, the value 5 has bits 0 and 2
                // set, so A and C are written, followed by the empty name that ends the set.
                for (size_t bit = 0; bit < names.size() && bit < 64; ++bit)
                    if ((static_cast<uint64_t>(value) >> bit) & 1) WriteShortText(names[bit]);
                WriteShortText(AnsiString());
            } else if (kind == tkChar) {
                WriteChar(static_cast<char>(value));
            } else {
                WriteInteger(value);
            }
        } else if (kind == tkFloat) {
            if (!info->IsWritable()) continue;
            WritePropName(name);
            WriteFloat(info->GetFloat(instance));
        } else if (kind == tkString || kind == tkLString) {
            if (!info->IsWritable()) continue;
            // Empty strings are left out, so on reading the property keeps whatever value the new
            // object already has.
            AnsiString value = info->GetStr(instance);
            // A component's name is the record's own business, not a property to restore.
            if (value.empty() || (dynamic_cast<TComponent*>(instance) && AnsiSameText(name, "Name"))) continue;
            WritePropName(name);
            WriteString(value);
        } else if (kind == tkWString) {
            if (!info->IsWritable()) continue;
            WideString value = info->GetWStr(instance);
            if (value.empty()) continue;
            WritePropName(name);
            WriteWideString(value);
        } else if (kind == tkClass) {
            TObject* object = info->GetObject(instance);
            if (object == nullptr) continue;
            // A component is written by name or not at all. The continue keeps it out of the
            // branches below, which would write its contents.
            if (auto* component = dynamic_cast<TComponent*>(object)) {
                if (info->IsWritable() && IsReferenceable(component)) {
                    WritePropName(name);
                    WriteIdent(component->GetName());
                }
                continue;
            }
            if (auto* collection = dynamic_cast<TCollection*>(object)) {
                WritePropName(name);
                WriteCollection(collection);
            } else if (auto* nested = dynamic_cast<TPersistent*>(object)) {
                // Needs no writable property, since the reader fills the object that is already
                // there. From an empty prefix, "Font" passes on "Font.", and its Size is then
                // stored as "Font.Size".
                WritePublished(nested, FPrefix + name + ".");
            }
        }
    }
    FPrefix = savedPrefix;
}

// Uses the root set by WriteProperties, not the nested object or item that holds the reference.
// Without a root that is a component with an owner, no reference can be written.
bool TWriter::IsReferenceable(const TComponent* component) const {
    auto* root = dynamic_cast<const TComponent*>(GetRoot());
    if (root == nullptr || root->GetOwner() == nullptr || component->GetName().empty()) return false;
    return component == root->GetOwner() || component->GetOwner() == root->GetOwner();
}

void TWriter::WriteCollection(TCollection* collection) {
    WriteValue(vaCollection);
    AnsiString outer = FPrefix;
    // Each item has its own property list, so its names start afresh instead of carrying the path
    // that leads to the collection.
    FPrefix.clear();
    for (int i = 0; i < collection->GetCount(); ++i) {
        WriteListBegin();
        WritePublished(collection->GetItem(i), AnsiString());
        WriteListEnd();
    }
    FPrefix = outer;
    WriteListEnd();
}

// ---- TReader ----

TReader::TReader(TStream& stream, int) : FStream(stream) {}

void TReader::ReadBytes(void* data, int32_t count) { FStream.ReadBuffer(data, count); }

void TReader::Read(void* data, int32_t count) {
    // Checks the count before touching the stream, so a request that is too large or negative
    // fails without a partial read.
    if (count < 0 || count > BytesLeft()) throw EReadError("Stream read error");
    ReadBytes(data, count);
}

int64_t TReader::BytesLeft() const { return FStream.GetSize() - FStream.GetPosition(); }

// The tag may be a number that is not in TValueType. Callers compare it or switch on it with a
// default branch, which is where unknown tags are rejected.
TValueType TReader::ReadValue() {
    uint8_t tag;
    ReadBytes(&tag, 1);
    return static_cast<TValueType>(tag);
}

TValueType TReader::NextValue() {
    TValueType value = ReadValue();
    // Steps back over the tag, so the stream has to support seeking.
    FStream.Seek(-1, soCurrent);
    return value;
}

int32_t TReader::ReadLength() {
    uint8_t bytes[4];
    ReadBytes(bytes, 4);
    // The top byte is widened to unsigned before the shift so that it can't run into the sign bit.
    // Bytes 00 01 00 00 give 256.
    uint32_t n = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    // A length beyond what is left cannot be real: refuse it before allocating anything.
    int64_t left = FStream.GetSize() - FStream.GetPosition();
    if (n > INT32_MAX || static_cast<int64_t>(n) > left) throw EReadError("Stream read error");
    return static_cast<int32_t>(n);
}

AnsiString TReader::ReadShortText() {
    uint8_t length;
    ReadBytes(&length, 1);
    AnsiString text(length, '\0');
    ReadBytes(text.data(), length);
    return text;
}

int64_t TReader::ReadInt64() {
    TValueType type = ReadValue();
    switch (type) {
        case vaInt8: {
            int8_t v;
            ReadBytes(&v, 1);
            return v;
        }
        case vaInt16: {
            uint8_t b[2];
            ReadBytes(b, 2);
            // The cast to int16_t restores the sign: 38 FF combine to 65336, which becomes -200.
            return static_cast<int16_t>(b[0] | (b[1] << 8));
        }
        case vaInt32: {
            uint8_t b[4];
            ReadBytes(b, 4);
            return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
        }
        case vaInt64: {
            uint8_t b[8];
            ReadBytes(b, 8);
            uint64_t v = 0;
            for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
            return static_cast<int64_t>(v);
        }
        default: InvalidValue();
    }
}

int32_t TReader::ReadInteger() {
    int64_t value = ReadInt64();
    // The value is judged by its size, not its tag, so a vaInt64 holding a small number is
    // accepted.
    if (value < INT32_MIN || value > INT32_MAX) InvalidValue();
    return static_cast<int32_t>(value);
}

bool TReader::ReadBoolean() {
    TValueType type = ReadValue();
    if (type != vaTrue && type != vaFalse) InvalidValue();
    return type == vaTrue;
}

char TReader::ReadChar() {
    AnsiString s = ReadString();
    if (s.size() != 1) InvalidValue();
    return s[0];
}

long double TReader::ReadFloat() {
    TValueType type = NextValue();
    // Whole numbers are accepted for a float property. The tag was only peeked at, so ReadInt64
    // still finds it.
    if (type != vaExtended) return static_cast<long double>(ReadInt64());
    ReadValue();
    uint8_t bytes[ExtendedSize];
    ReadBytes(bytes, ExtendedSize);
    return ExtendedToLongDouble(bytes);
}

TDateTime TReader::ReadDate() {
    // Falls back in steps: anything but vaDate goes to ReadFloat, which in turn accepts integers.
    if (NextValue() != vaDate) return static_cast<TDateTime>(ReadFloat());
    ReadValue();
    uint8_t b[8];
    ReadBytes(b, 8);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    TDateTime value;
    std::memcpy(&value, &bits, 8);
    return value;
}

AnsiString TReader::ReadString() {
    TValueType type = ReadValue();
    if (type == vaString) return ReadShortText();
    if (type != vaLString) InvalidValue();
    int32_t n = ReadLength();
    AnsiString text(static_cast<size_t>(n), '\0');
    ReadBytes(text.data(), n);
    return text;
}

WideString TReader::ReadWideString() {
    // A narrow string is accepted here too. Peeking leaves its tag in place for ReadString.
    if (NextValue() != vaWString) {
        AnsiString narrow = ReadString();
        return WideString(narrow.begin(), narrow.end());
    }
    ReadValue();
    int32_t n = ReadLength();
    // ReadLength compared the unit count with the bytes left; this keeps the doubled count below
    // within int32_t.
    if (n > INT32_MAX / 2) throw EReadError("Stream read error");
    AnsiString units(static_cast<size_t>(n) * 2, '\0');
    ReadBytes(units.data(), n * 2);
    WideString text(static_cast<size_t>(n), u'\0');
    for (int32_t i = 0; i < n; ++i)
        text[static_cast<size_t>(i)] =
            static_cast<char16_t>(static_cast<uint8_t>(units[2 * i]) | (static_cast<uint8_t>(units[2 * i + 1]) << 8));
    return text;
}

AnsiString TReader::ReadIdent() {
    switch (ReadValue()) {
        case vaIdent: return ReadShortText();
        case vaFalse: return "False";
        case vaTrue: return "True";
        case vaNil: return "nil";
        default: InvalidValue();
    }
}

void TReader::ReadListBegin() {
    if (ReadValue() != vaList) InvalidValue();
}

void TReader::ReadListEnd() {
    if (ReadValue() != vaNull) InvalidValue();
}

AnsiString TReader::ReadStr() { return ReadShortText(); }

// Consumes exactly one value, so that the next name or end tag is read from the right place. Lists
// and collections recurse, and the guard bounds how deep they can go.
void TReader::SkipValue() {
    TDepthGuard guard(FDepth);
    switch (ReadValue()) {
        case vaNull:
        case vaFalse:
        case vaTrue:
        case vaNil: return;
        // The loop stops in front of the end tag, which then has to be consumed separately.
        case vaList:
            while (!EndOfList()) SkipValue();
            ReadValue();
            return;
        case vaInt8: FStream.Seek(1, soCurrent); return;
        case vaInt16: FStream.Seek(2, soCurrent); return;
        case vaInt32: FStream.Seek(4, soCurrent); return;
        case vaInt64:
        case vaDate: FStream.Seek(8, soCurrent); return;
        case vaExtended: FStream.Seek(ExtendedSize, soCurrent); return;
        case vaString:
        case vaIdent: ReadShortText(); return;
        // ReadLength runs before the seek, so the skip starts just after the four length bytes.
        case vaLString:
        case vaBinary: FStream.Seek(ReadLength(), soCurrent); return;
        case vaWString: {
            int32_t n = ReadLength();
            // ReadLength only made sure that n bytes are left, while n units take twice as many.
            if (static_cast<int64_t>(n) * 2 > FStream.GetSize() - FStream.GetPosition())
                throw EReadError("Stream read error");
            FStream.Seek(static_cast<int64_t>(n) * 2, soCurrent);
            return;
        }
        case vaSet:
            while (!ReadShortText().empty()) {
            }
            return;
        case vaCollection:
            while (!EndOfList()) {
                ReadListBegin();
                while (!EndOfList()) {
                    ReadStr();
                    SkipValue();
                }
                ReadValue();
            }
            ReadValue();
            return;
        // The length of an unknown tag can't be known, so there is no way to step over it and
        // reading stops.
        default: InvalidValue();
    }
}

void TReader::DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc&, bool) {
    if (FPropName.empty() || !readData || !AnsiSameText(name, FPropName)) return;
    // Clearing the name marks it as handled before the callback runs. Later DefineProperty calls
    // for the same object then match nothing, and ReadProperty knows the value has been taken.
    FPropName.clear();
    readData(*this);
}

void TReader::DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc&, bool) {
    if (FPropName.empty() || !readData || !AnsiSameText(name, FPropName)) return;
    FPropName.clear();
    if (ReadValue() != vaBinary) InvalidValue();
    int32_t n = ReadLength();
    TMemoryStream data;
    data.SetSize(n);
    ReadBytes(data.GetMemory(), n);
    // The callback should find the data from its start.
    data.SetPosition(0);
    readData(data);
}

void TReader::ReadCollection(TCollection* collection) {
    TDepthGuard guard(FDepth);
    if (ReadValue() != vaCollection) InvalidValue();
    // Every BeginUpdate is matched by one EndUpdate, also when reading fails. In that case the old
    // items are already gone and those added so far stay.
    collection->BeginUpdate();
    try {
        collection->Clear();
        while (!EndOfList()) {
            ReadListBegin();
            TCollectionItem* item = collection->Add();
            while (!EndOfList()) ReadProperty(item, ReadStr());
            ReadValue();
        }
        ReadValue();
    } catch (...) {
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

void TReader::FixupReferences(TComponent* root) {
    std::vector<TFixup> fixups;
    // Takes the list out of the reader first, so the names are forgotten even if a setter throws
    // part way.
    fixups.swap(FFixups);
    for (const TFixup& fixup : fixups) {
        TComponent* target = nullptr;
        // An unnamed root never matches itself, and a null root links nothing but still empties
        // the list.
        if (root != nullptr)
            target = !root->GetName().empty() && AnsiSameText(root->GetName(), fixup.Name)
                         ? root
                         : root->FindComponent(fixup.Name);
        // The stored name says nothing about the class, so the component found is checked before
        // the setter receives it.
        if (target != nullptr && target->ClassType()->InheritsFrom(fixup.Info->GetPropClass()))
            fixup.Info->SetObject(fixup.Instance, target);
    }
}

void TReader::ReadProperties(TPersistent* instance) {
    TPersistent* root = GetRoot();
    SetRoot(instance);
    while (!EndOfList()) ReadProperty(instance, ReadStr());
    ReadValue();
    SetRoot(root);
}

void TReader::ReadProperty(TPersistent* instance, const AnsiString& name) {
    // Defined properties first, then published ones; a dotted name walks into a nested object.
    FPropName = name;
    instance->DefineProperties(*this);
    // An empty name means a callback has already read the value. Going on would consume the next
    // property as if it were this one.
    if (FPropName.empty()) return;
    FPropName.clear();
    // For "Font.Size" the dot is at 4: "Font" is looked up here and "Size" is read into that
    // object, which repeats the step if the rest has another dot.
    size_t dot = name.find('.');
    if (dot != AnsiString::npos) {
        const TPropInfo* info = GetPropInfo(instance, name.substr(0, dot));
        TObject* object = info != nullptr && info->GetKind() == tkClass ? info->GetObject(instance) : nullptr;
        if (auto* nested = dynamic_cast<TPersistent*>(object)) {
            ReadProperty(nested, name.substr(dot + 1));
            return;
        }
        // The parent is unknown, null or not persistent, but its value still has to be consumed.
        SkipValue();
        return;
    }
    const TPropInfo* info = GetPropInfo(instance, name);
    if (info == nullptr) {
        SkipValue();
        return;
    }
    TTypeKind kind = info->GetKind();
    // The target may not have been read yet, so only its name is kept, along with the raw instance
    // pointer. A read-only reference fails this test and is skipped below.
    if (kind == tkClass && NextValue() == vaIdent && info->IsWritable() &&
        info->GetPropClass()->InheritsFrom(TComponent::StaticClass())) {
        FFixups.push_back({instance, info, ReadIdent()});
        return;
    }
    if (kind == tkClass) {
        // The existing collection is filled in place and never assigned. That is why this branch
        // comes before the check for writable properties.
        auto* collection = dynamic_cast<TCollection*>(info->GetObject(instance));
        if (collection == nullptr || NextValue() != vaCollection) {
            SkipValue();
            return;
        }
        ReadCollection(collection);
        return;
    }
    if (!info->IsWritable()) {
        SkipValue();
        return;
    }
    if (IsOrdinal(kind)) {
        int64_t value;
        if (kind == tkEnumeration) {
            AnsiString ident = ReadIdent();
            value = GetEnumValue(*info, ident);
            // A negative result means that the name is not in the enumeration.
            if (value < 0) InvalidValue();
        } else if (kind == tkSet) {
            if (ReadValue() != vaSet) InvalidValue();
            value = 0;
            for (AnsiString element = ReadShortText(); !element.empty(); element = ReadShortText()) {
                int64_t bit = GetEnumValue(*info, element);
                if (bit < 0 || bit >= 64) InvalidValue();
                // Rebuilds the bits from the names: A at 0 and C at 2 give 1 | 4 = 5. Repeating a
                // name changes nothing.
                value |= int64_t{1} << bit;
            }
        } else if (kind == tkChar) {
            // The cast keeps characters above 127 positive: byte E9 becomes 233, not -23, where
            // char is signed.
            value = static_cast<uint8_t>(ReadChar());
        } else if (kind == tkInt64) {
            value = ReadInt64();
        } else {
            // The remaining ordinal kinds are limited to 32 bits, so a larger number raises an
            // error instead of being cut down.
            value = ReadInteger();
        }
        // The setter runs only once the whole value has been decoded, so a bad value leaves the
        // property as it was.
        info->SetOrd(instance, value);
    } else if (kind == tkFloat) {
        info->SetFloat(instance, ReadFloat());
    } else if (kind == tkString || kind == tkLString) {
        info->SetStr(instance, ReadString());
    } else if (kind == tkWString) {
        info->SetWStr(instance, ReadWideString());
    } else {
        SkipValue();
    }
}
