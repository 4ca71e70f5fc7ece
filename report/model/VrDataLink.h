// The client side of data-link drivers: separately built libraries that open database connections
// and result sets for the report database component and the driver data view. Nothing in this
// program loads a driver; whoever does adds its entry points to the list of loaded drivers before
// the links are built.
//
// Every driver call takes the address of one parameter record, zero-filled before the call, whose
// first field is the int32 result (0 = success). The records (packed, pointers native):
//
//   operation              fields after the result
//   DataConnectionOpen     DataSource, Options, Password, UserName (zero-terminated texts);
//                          out: int32 connection handle
//   ConnectionClose        int32 connection handle
//   DataResultSetOpen      int32 connection handle; zero-terminated SQL text; out: int32 result-set
//                          handle, int32 column count, pointer to the column array
//   DataResultSetFirst     int32 result-set handle
//   DataResultSetNext      int32 result-set handle
//   DataResultSetEOF       int32 result-set handle; out: byte end-of-data flag
//   DataResultSetGetRow    int32 result-set handle; int32 column count; pointer to the wanted-columns
//                          buffer (one byte per column); out: pointer to the row bytes (row-buffer
//                          layout of the data views), int32 row size
//   DataResultSetClose     int32 result-set handle
//   error text             out: the driver's last error text (zero-terminated)
//   self-description       out: installed flag (byte), two 16-bit version numbers, link name and
//                          display text (zero-terminated)
//
//   column array entry     pointer to the name; data type byte; int32 width; pointers to the full
//                          name and the description (either may be null)
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "report/model/VrData.h"

#pragma pack(push, 1)
struct TDLConnectionOpenRec {
    int32_t Result;
    const char* DataSource;
    const char* Options;
    const char* Password;
    const char* UserName;
    int32_t Connection;
};
struct TDLHandleRec {
    int32_t Result;
    int32_t Handle;
};
struct TDLColumnRec {
    const char* Name;
    uint8_t DataType;
    int32_t Width;
    const char* FullName;
    const char* Description;
};
struct TDLResultSetOpenRec {
    int32_t Result;
    int32_t Connection;
    const char* SQL;
    int32_t ResultSet;
    int32_t ColumnCount;
    const TDLColumnRec* Columns;
};
struct TDLEofRec {
    int32_t Result;
    int32_t ResultSet;
    uint8_t Eof;
};
struct TDLGetRowRec {
    int32_t Result;
    int32_t ResultSet;
    int32_t ColumnCount;
    const uint8_t* Wanted;
    const uint8_t* Row;
    int32_t RowSize;
};
struct TDLErrorRec {
    int32_t Result;
    const char* Text;
};
struct TDLInfoRec {
    int32_t Result;
    uint8_t Installed;
    uint16_t Version1;
    uint16_t Version2;
    const char* Name;
    const char* Display;
};
#pragma pack(pop)

using TDLProc = void (*)(void* record);

// A driver's entry points, by the names above.
struct TVeroDriverEntryPoints {
    TDLProc DataConnectionOpen = nullptr;
    TDLProc ConnectionClose = nullptr;
    TDLProc DataResultSetOpen = nullptr;
    TDLProc DataResultSetFirst = nullptr;
    TDLProc DataResultSetNext = nullptr;
    TDLProc DataResultSetEOF = nullptr;
    TDLProc DataResultSetGetRow = nullptr;
    TDLProc DataResultSetClose = nullptr;
    TDLProc ErrorText = nullptr;
    TDLProc Information = nullptr;
};

// One driver, described by its self-description call.
class TVeroDataLink {
public:
    explicit TVeroDataLink(const TVeroDriverEntryPoints& entry);
    const TVeroDriverEntryPoints& Entry() const { return FEntry; }
    const AnsiString& Name() const { return FName; }
    const AnsiString& Display() const { return FDisplay; }
    bool Installed() const { return FInstalled; }
    uint16_t Version1() const { return FVersion1; }
    uint16_t Version2() const { return FVersion2; }
    // Calls `proc` with `record`; a non-zero result raises EVeroException with the driver's error text.
    void Call(TDLProc proc, void* record) const;

private:
    TVeroDriverEntryPoints FEntry;
    AnsiString FName, FDisplay;
    bool FInstalled = false;
    uint16_t FVersion1 = 0, FVersion2 = 0;
};

// The drivers loaded into the process (empty: nothing here loads one).
std::vector<TVeroDriverEntryPoints>& VeroLoadedDrivers();
// The process's links: built from the loaded drivers (a driver with an empty name, or one whose
// name equals an earlier one's ignoring case, is left out); freed at shut-down.
const std::vector<std::unique_ptr<TVeroDataLink>>& VeroDataLinks();
void VeroBuildDataLinks();
void VeroFreeDataLinks();

// A connection through a link.
class TDataConnection {
public:
    // The link named exactly `type`; raises "Unknown DATA link type. (<type>)" when none is.
    static std::unique_ptr<TDataConnection> Create(const AnsiString& type);
    explicit TDataConnection(const TVeroDataLink& link) : FLink(link) {}
    ~TDataConnection();
    TDataConnection(const TDataConnection&) = delete;
    TDataConnection& operator=(const TDataConnection&) = delete;

    AnsiString DataSource, Options, Password, UserName;
    // Raises "<display> is not installed." for a link not installed, or the driver's error.
    void Open();
    void Close();
    bool IsOpen() const { return FOpen; }
    int32_t Handle() const { return FHandle; }
    const TVeroDataLink& Link() const { return FLink; }

private:
    const TVeroDataLink& FLink;
    int32_t FHandle = 0;
    bool FOpen = false;
};

// A result set of a connection with its columns.
class TDataResultSet {
public:
    TDataResultSet(TDataConnection& connection, AnsiString sql) : FConnection(connection), FSQL(std::move(sql)) {}
    ~TDataResultSet();
    TDataResultSet(const TDataResultSet&) = delete;
    TDataResultSet& operator=(const TDataResultSet&) = delete;

    // Opens the result set and reads its columns; a failed open leaves it closed.
    void Open();
    void Close();
    void First();
    void Next();
    bool Eof();
    // The current row's bytes (valid until the next driver call).
    void GetRow(const uint8_t*& row, size_t& size);
    bool IsOpen() const { return FHandle != -1; }
    const std::vector<TVeroDataFieldInfo>& Columns() const { return FColumns; }

private:
    const TVeroDataLink& Link() const { return FConnection.Link(); }

    TDataConnection& FConnection;
    AnsiString FSQL;
    int32_t FHandle = -1;
    std::vector<TVeroDataFieldInfo> FColumns;
    std::vector<uint8_t> FWanted;
};
