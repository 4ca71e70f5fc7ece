// The wire format of the data-connection protocol: request codes, the names of the shared objects
// and bounded writers and readers of the items exchanged through the shared buffers. Both ends (the
// client TVeroDataSystem and the server TVrCustomConnection) use it; everything read comes from a
// peer, so every length, offset and count is checked against the buffer in use before use and a
// failed check raises EVeroPrinter "Damaged data-connection answer: ...".
//
// Shared objects (names as below, each passed through VeroObjectName, which scopes them to the running copy):
//
// | name                         | kind                     | role                                  |
// |------------------------------|--------------------------|---------------------------------------|
// | "VEROBUFFER"                 | buffer, 65,536 bytes     | main buffer                           |
// | "VEROBUFFERALT" + "1" or "2" | buffer, sized on demand  | answers that do not fit the main one  |
// | "VEROCONTROLER"              | mutex                    | one client at a time                  |
// | "VEROCONNECT"                | auto-reset event         | servers, announce yourselves          |
// | "VERODISCONNECT"             | manual-reset, pulsed     | end of an announcement cycle          |
// | "VEROCOMPLETED"              | auto-reset event         | a server finished a request           |
// | "VEROERROR"                  | auto-reset event         | a server failed a request             |
// | "VERORTDATA_"/"VERODTDATA_" + name | auto-reset event   | request to a run-/design-time server  |
// | "VERORTACK_"/"VERODTACK_" + name   | auto-reset event   | hello answer of that server           |
//
// Buffer header (little-endian, offsets from the start of the buffer in use):
//
// | offset | width | field                                                         |
// |--------|-------|---------------------------------------------------------------|
// | 0      | int32 | total length used, header included                            |
// | 4      | int32 | alternate buffer number: 0 none, 1 or 2 (main buffer only)    |
// | 8      | ...   | payload: a request (int32 code, parameters) or an answer      |
//
// Items, in sequence without alignment:
//
// | item      | bytes                                                                  |
// |-----------|------------------------------------------------------------------------|
// | int32     | 4                                                                      |
// | byte      | 1 (booleans 0 / 1)                                                     |
// | 8-byte    | int64, currency (scaled by 10,000), BCD (passed through), double       |
// | extended  | 10 (80-bit float)                                                      |
// | string    | chunks {int32 kind, int32 length, bytes} ended by int32 0; kind 1 kept |
// | bytes     | int32 length, then the bytes                                           |
//
// Hello record: string name; byte run-time flag; int32 window handle; int32 server identifier;
// int32 protocol version; int32 visibility (absent below version 30003: taken as 2); int32 features (absent
// from older peers: none), bit 0 set when the server answers GetRows.
// Column record: string pairs tag/value ("N" name first, "T" type name, "W" width, "L" full name,
// "D" description) ended by an empty tag. Row answer: byte end flag; when 0, int32 row length and
// that many bytes in the row-buffer layout of VrData.h. Filter item: string name (empty ends the
// list), string operator, string value text, int32 data type, then the typed value (integer 4 bytes,
// boolean 1, float 10, currency/BCD/date/time/date-time/int64 8; none for string and blob types).
//
// GetRows (code 13, sent only to a server whose hello carries feature bit 0): int32 move (1 first, 2 next),
// int32 most rows. The server moves as for that code, then on with Next, and answers int32 count and that many
// row answers; the last is the end answer when the rows ran out. It stops early once the answer passes
// kVeroBatchBytes, so that a batch of small rows stays in the main buffer. The server is then on the last
// row sent.
#pragma once

#include <cstdint>
#include <functional>

#include <vector>

#include "report/model/VrData.h"
#include "report/output/VpDefine.h"

constexpr int32_t kVeroProtocolVersion = 30003;
constexpr uint32_t kVeroBufferSize = 65536;
constexpr size_t kVeroHeaderSize = 8;

enum TVeroMessage : int32_t {
    vmFirst = 1,
    vmNext,
    vmEOF,
    vmGetCols,
    vmGetRow,
    vmSetFilter,
    vmGetSorts,
    vmSetSort,
    vmOpen,
    vmRestore,
    vmHello,
    vmDropAlternate,
    vmGetRows
};

// Hello feature bits.
constexpr int32_t kVeroFeatureRowBatches = 1;
constexpr size_t kVeroBatchBytes = 48 * 1024;

// Scoped: the ruler enumeration already owns the name rtNone.
enum class TRuntimeVisibility : int32_t { rtNone, rtDeveloper, rtEndUser };

// The name of a shared object: the process-wide prefix (empty by default; tests set a unique one so
// that runs in parallel never meet), the name, and the running copy's scope (its desktop session and
// data folder, platform/os/RunningCopy.h). Copies of the planner on other displays or data folders so
// have buffers, control mutexes and servers of their own and never wait for each other's reports; a
// client reaches the servers of its own desktop session and data folder.
void SetVeroObjectPrefix(const AnsiString& prefix);
AnsiString VeroObjectName(const AnsiString& name);

// The data type of a type name ("dtInteger"); false for an unknown name.
bool VeroDataTypeOfName(const AnsiString& name, TVPDataType& type);
// The value bytes of a typed filter value (0 for string and blob types).
size_t VeroFilterValueSize(TVPDataType type);

// A cursor over one shared buffer. Writers make room through the grow hook (the server moves to an
// alternate buffer there) and raise EVeroPrinter when there is none; readers never pass the limit.
class TVeroWire {
public:
    // Makes room for `needed` more bytes past the cursor (by rebasing the wire onto a larger buffer).
    using TGrow = std::function<void(size_t needed)>;

    TVeroWire() = default;
    TVeroWire(uint8_t* base, size_t size) { Reset(base, size); }
    void Reset(uint8_t* base, size_t size);
    // Moves to another buffer keeping the cursor (the server's alternate buffers).
    void Rebase(uint8_t* base, size_t size) {
        FBase = base;
        FSize = size;
        FLimit = size;
    }
    void SetGrow(TGrow grow) { FGrow = std::move(grow); }
    // Reads stop at `limit` (the answer's length) instead of the buffer's end.
    void SetLimit(size_t limit) { FLimit = limit < FSize ? limit : FSize; }

    uint8_t* Base() const { return FBase; }
    size_t Size() const { return FSize; }
    size_t Position() const { return FPos; }
    void SetPosition(size_t pos);

    // Makes room for `count` more bytes (growing when possible).
    void Need(size_t count);
    void WriteInt32(int32_t value);
    void WriteByte(uint8_t value);
    void WriteInt64(int64_t value);
    void WriteDouble(double value);
    void WriteExtended(long double value);
    void WriteString(const AnsiString& value);
    void WriteBytes(const void* data, size_t size);
    void WriteRaw(const void* data, size_t size);
    // Patches an int32 at an earlier position.
    void PutInt32At(size_t pos, int32_t value);

    int32_t ReadInt32();
    uint8_t ReadByte();
    int64_t ReadInt64();
    double ReadDouble();
    long double ReadExtended();
    AnsiString ReadString();
    AnsiString ReadBytes();
    // `count` raw bytes, checked.
    const uint8_t* ReadRaw(size_t count);
    bool AtLimit() const { return FPos >= FLimit; }
    size_t Remaining() const { return FPos < FLimit ? FLimit - FPos : 0; }

    // Writes the header: length = cursor, alternate number.
    void Finish(int32_t alternate);

private:
    [[noreturn]] void Damaged(const char* what) const;

    uint8_t* FBase = nullptr;
    size_t FSize = 0;
    size_t FLimit = 0;
    size_t FPos = 0;
    TGrow FGrow;
};

// The main buffer's header, checked: a length within the buffer (at least the header) and an
// alternate number of 0, 1 or 2.
struct TVeroHeader {
    int32_t Length = 0;
    int32_t Alternate = 0;
};
TVeroHeader ReadVeroHeader(const uint8_t* base, size_t size);

// The hello record.
struct TVeroHello {
    AnsiString Name;
    bool RunTime = true;
    int32_t AppHandle = 0;
    int32_t Identifier = 0;
    int32_t Version = kVeroProtocolVersion;
    TRuntimeVisibility Visibility = TRuntimeVisibility::rtEndUser;
    int32_t Features = 0;
};
void WriteVeroHello(TVeroWire& wire, const TVeroHello& hello);
// A peer below version 30003 sends no visibility: it counts as visible to end users.
TVeroHello ReadVeroHello(TVeroWire& wire);

// Writes a value of `type` as the wire carries it (4 and 5 as the scaled 8-byte integer).
struct TVeroTypedValue {
    TVPDataType Type = dtString;
    int32_t Int = 0;
    bool Bool = false;
    long double Float = 0;
    int64_t Int64 = 0;  // integer of dtInt64, scaled currency of dtCurrency/dtBCD
    double DateTime = 0;
};
void WriteVeroTypedValue(TVeroWire& wire, const TVeroTypedValue& value);
TVeroTypedValue ReadVeroTypedValue(TVeroWire& wire, TVPDataType type);

// A GetCols answer: the column count, then one column record per column (unknown tags skipped; an
// unknown type name is damage).
std::vector<TVeroDataFieldInfo> ReadVeroColumns(TVeroWire& wire);

// A row answer: false at the end; else the row's bytes (inside the wire's buffer).
bool ReadVeroRowAnswer(TVeroWire& wire, const uint8_t*& row, size_t& size);

// One filter item; false for the empty name that ends the list.
struct TVeroFilterItem {
    AnsiString Name;
    AnsiString Operator;
    AnsiString ValueText;
    TVeroTypedValue Value;
};
bool ReadVeroFilterItem(TVeroWire& wire, TVeroFilterItem& item);
