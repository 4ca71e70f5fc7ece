// The database engine's exception: every engine failure carries a native error code besides its message.
//
// Codes fall in three ranges by their first digit: 1xxxx internal consistency (nil pointers, stream reads and
// writes, buffer checks, list lengths), 2xxxx storage, files, pages, sessions, locks and table-level operations,
// 3xxxx types, values, definitions, constraints, expressions and SQL. Each raise site passes its own constant.
//
// Codes of this build that have no other home:
//   10600  "Out of memory (%d bytes requested)"       the operating system refused an engine block
//   10601  "Invalid stored name length %d"            a stored constraint name whose length prefix is impossible
//   10602  "Name too long to be stored: '%s'"        a constraint name longer than its stored form can hold
//   10603  "Invalid stored value (%s)"                a stored value whose type, null flag or size is impossible
//   10604  "Invalid data size %d for type '%s'"       a declared length that gives no sensible value size
//   10605  "Invalid stored count %d"                  a stored count that is negative or exceeds the data left
//   10606  "Cannot make a unique name for '%s'"       every name drawn for a temporary object was taken
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/rtl/Exceptions.h"

// One argument of a message format: an integer, a floating-point number or a text.
class TOAKFmtArg {
public:
    enum class TKind : uint8_t { Int, UInt, Float, Text };

    TOAKFmtArg(int value) : FKind(TKind::Int), FInt(value) {}
    TOAKFmtArg(long value) : FKind(TKind::Int), FInt(value) {}
    TOAKFmtArg(long long value) : FKind(TKind::Int), FInt(value) {}
    TOAKFmtArg(unsigned value) : FKind(TKind::UInt), FUInt(value) {}
    TOAKFmtArg(unsigned long value) : FKind(TKind::UInt), FUInt(value) {}
    TOAKFmtArg(unsigned long long value) : FKind(TKind::UInt), FUInt(value) {}
    TOAKFmtArg(double value) : FKind(TKind::Float), FFloat(value) {}
    TOAKFmtArg(const char* value) : FKind(TKind::Text), FText(value ? value : "") {}
    TOAKFmtArg(const AnsiString& value) : FKind(TKind::Text), FText(value) {}

    TKind GetKind() const { return FKind; }
    int64_t GetInt() const { return FKind == TKind::UInt ? static_cast<int64_t>(FUInt) : FInt; }
    uint64_t GetUInt() const { return FKind == TKind::Int ? static_cast<uint64_t>(FInt) : FUInt; }
    double GetFloat() const { return FFloat; }
    const AnsiString& GetText() const { return FText; }

private:
    TKind FKind;
    int64_t FInt = 0;
    uint64_t FUInt = 0;
    double FFloat = 0.0;
    AnsiString FText;
};

// Applies a format with the class library's specifiers (%d %u %x %s %f %g %e %%, with '-', width and precision)
// to the arguments. Returns false when an argument is missing or of the wrong kind for its specifier.
bool OAKFormat(const AnsiString& format, std::initializer_list<TOAKFmtArg> args, AnsiString& result);

class EOAKException : public Exception {
public:
    // Create: text + " - Native error: " + the code with at least five digits ("00123").
    EOAKException(int32_t nativeError, const AnsiString& text);
    // CreateFmt: formatted text + " - Native error: " + the code right-aligned in five places ("  123").
    // Arguments that do not fit the format give the format followed by " Arguments are invalid!".
    EOAKException(int32_t nativeError, const AnsiString& format, std::initializer_list<TOAKFmtArg> args);

    int32_t GetNativeError() const { return FNativeError; }
    const char* ClassName() const override { return "EOAKException"; }

private:
    int32_t FNativeError;
};

// The message used at every site that finds a required object missing.
inline constexpr const char* SOAKNilPointer = "Nil pointer occured";
