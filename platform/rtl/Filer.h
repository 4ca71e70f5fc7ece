// The abstract filer that a persistent object's DefineProperties talks to, and the standard
// reader and writer of typed values and property lists that defined properties and whole objects
// are stored with. The report stream's own reader and writer derive from TFiler too.
//
// Values written by TWriter: one tag byte, then the payload (little-endian):
//
// | tag | TValueType   | payload                                                      |
// |-----|--------------|--------------------------------------------------------------|
// |   0 | vaNull       | none: ends a list, a property list or a collection item      |
// |   1 | vaList       | values up to vaNull                                          |
// |   2 | vaInt8       | 1 byte, signed                                               |
// |   3 | vaInt16      | 2 bytes, signed                                              |
// |   4 | vaInt32      | 4 bytes, signed                                              |
// |   5 | vaExtended   | 10 bytes, x87 80-bit extended                                |
// |   6 | vaString     | 1-byte length, the bytes                                     |
// |   7 | vaIdent      | 1-byte length, the name                                      |
// |   8 | vaFalse      | none                                                         |
// |   9 | vaTrue       | none                                                         |
// |  10 | vaBinary     | 4-byte length, the bytes                                     |
// |  11 | vaSet        | element names, each 1-byte length and bytes, then length 0  |
// |  12 | vaLString    | 4-byte length, the bytes                                     |
// |  13 | vaNil        | none                                                         |
// |  14 | vaCollection | per item vaList, its property list; then vaNull              |
// |  17 | vaDate       | 8 bytes, IEEE double                                         |
// |  18 | vaWString    | 4-byte count of UTF-16 units, the units                      |
// |  19 | vaInt64      | 8 bytes, signed                                              |
//
// A property list is a sequence of (name: 1-byte length and bytes, value) ended by vaNull. The
// defined properties come first, then the published ones in declaration order, each written only
// when stored and not at its default; a nested persistent object's properties are written with
// dotted names ("Font.Size"). A writable reference to a named component that shares the owner of
// the component being written (or is that owner) is written as its name (vaIdent); other
// references are not written. The reader keeps such names and links them when asked
// (FixupReferences), once every component they may name has been read.
//
// Reading checks every tag and length against the stream: a truncated stream raises EReadError
// "Stream read error", a value of the wrong type EReadError "Invalid property value". Lists,
// collections and nested objects nest at most 64 deep (EReadError / EWriteError beyond).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Persistent.h"

class TReader;
class TWriter;
class TStream;

using TReaderProc = std::function<void(TReader& reader)>;
using TWriterProc = std::function<void(TWriter& writer)>;
using TStreamProc = std::function<void(TStream& stream)>;

enum TValueType : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19
};

class TFiler : public TObject {
    KELBOR_CLASS(TFiler, TObject)
public:
    // Defines a property `name` whose value the owning class reads and writes itself through the
    // standard reader or writer. A writer writes it only when `hasData` is true and `writeData`
    // is set; a reader calls `readData` when the stored name matches (ignoring case).
    virtual void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                                bool hasData) = 0;
    // The same with raw bytes: the callbacks read or write a stream of the property's data.
    virtual void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                                      bool hasData) = 0;
    virtual void FlushBuffer() = 0;
    // True for a reader.
    virtual bool IsReading() const { return false; }

    // The object whose properties are being read or written (set by the concrete filer).
    TPersistent* GetRoot() const { return FRoot; }
    void SetRoot(TPersistent* value) { FRoot = value; }
    // The object the stored one is compared with to leave out unchanged values; forms here have
    // no ancestors, so it is null unless a concrete filer sets one.
    TPersistent* GetAncestor() const { return FAncestor; }
    void SetAncestor(TPersistent* value) { FAncestor = value; }

private:
    TPersistent* FRoot = nullptr;
    TPersistent* FAncestor = nullptr;
};

class TCollection;
class TComponent;
class TPropInfo;

class TWriter : public TFiler {
    KELBOR_CLASS(TWriter, TFiler)
public:
    // Writes to `stream` from its position; the stream belongs to the caller.
    explicit TWriter(TStream& stream, int bufferSize = 1024);

    void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                              bool hasData) override;
    void FlushBuffer() override {}

    void WriteValue(TValueType value);
    // The smallest of vaInt8, vaInt16, vaInt32 (vaInt64 for the 64-bit overload when needed).
    void WriteInteger(int32_t value);
    void WriteInteger(int64_t value);
    void WriteBoolean(bool value);
    void WriteChar(char value);
    void WriteFloat(long double value);
    void WriteDate(TDateTime value);
    // vaString up to 255 bytes, vaLString beyond.
    void WriteString(const AnsiString& value);
    void WriteWideString(const WideString& value);
    // An identifier (up to 255 bytes); "False", "True" and "nil" are written as their own tags.
    void WriteIdent(const AnsiString& ident);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    // A property name: 1-byte length and the bytes.
    void WritePropName(const AnsiString& name);
    // The defined and published properties of `instance`, then vaNull.
    void WriteProperties(TPersistent* instance);
    // A collection value: vaCollection, each item's property list in vaList, vaNull.
    void WriteCollection(TCollection* collection);

private:
    void WriteBytes(const void* data, int32_t count);
    void WriteShortText(const AnsiString& text);
    // Whether a reference to `component` can be written by name (see the table above).
    bool IsReferenceable(const TComponent* component) const;
    void WritePublished(TPersistent* instance, const AnsiString& prefix);

    TStream& FStream;
    AnsiString FPrefix;  // dotted path of the nested object being written
    int FDepth = 0;      // nesting of objects being written
};

class TReader : public TFiler {
    KELBOR_CLASS(TReader, TFiler)
public:
    // Reads from `stream` from its position; the stream belongs to the caller.
    explicit TReader(TStream& stream, int bufferSize = 1024);

    // Calls `readData` when `name` is the property being read and nothing has read it yet.
    void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                              bool hasData) override;
    void FlushBuffer() override {}
    bool IsReading() const override { return true; }

    TValueType ReadValue();
    // The next tag without consuming it.
    TValueType NextValue();
    bool EndOfList() { return NextValue() == vaNull; }
    // Any integer tag that fits; EReadError "Invalid property value" otherwise.
    int32_t ReadInteger();
    int64_t ReadInt64();
    bool ReadBoolean();
    char ReadChar();
    long double ReadFloat();
    TDateTime ReadDate();
    AnsiString ReadString();
    WideString ReadWideString();
    // An identifier, or "False", "True", "nil" for their tags.
    AnsiString ReadIdent();
    void ReadListBegin();
    void ReadListEnd();
    // A property name.
    AnsiString ReadStr();
    // Reads and discards one value of any type.
    void SkipValue();
    // Raw bytes of a defined property's data; EReadError when fewer than `count` are left.
    void Read(void* data, int32_t count);
    // Bytes left in the stream.
    int64_t BytesLeft() const;
    // Reads a property list into `instance`, up to and including its vaNull. Unknown names are
    // skipped with their values; values go through the property table's setters.
    void ReadProperties(TPersistent* instance);
    // Replaces the items of `collection` with those of a collection value.
    void ReadCollection(TCollection* collection);
    // The name of the property being read (for DefineProperties); empty once it was handled.
    const AnsiString& GetPropName() const { return FPropName; }
    // Links the component references read so far: a name is looked up as `root` itself or one of
    // its components; a name that is not found, or names a component of another class, leaves the
    // property unset. The objects that were read must still exist. Forgets the names afterwards.
    void FixupReferences(TComponent* root);

private:
    void ReadBytes(void* data, int32_t count);
    int32_t ReadLength();
    AnsiString ReadShortText();
    void ReadProperty(TPersistent* instance, const AnsiString& name);

    // A component reference read by name, linked by FixupReferences.
    struct TFixup {
        TPersistent* Instance;
        const TPropInfo* Info;
        AnsiString Name;
    };

    TStream& FStream;
    AnsiString FPropName;
    int FDepth = 0;  // nesting of lists and collections being read
    std::vector<TFixup> FFixups;
};
