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

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

class EOAKException : public Exception {
public:
    // Create: text + " - Native error: " + the code with at least five digits ("00123").
    EOAKException(int32_t nativeError, const AnsiString& text);
    // CreateFmt: the runtime's Format of the arguments + " - Native error: " + the code right-aligned in five
    // places ("  123"). Arguments that do not fit the format give the format followed by " Arguments are
    // invalid!".
    EOAKException(int32_t nativeError, const AnsiString& format, std::initializer_list<TVarRec> args);

    int32_t GetNativeError() const { return FNativeError; }
    const char* ClassName() const override { return "EOAKException"; }

private:
    int32_t FNativeError;
};

// A read of the database file that the system kept refusing: the file may be sound, so this is never taken for
// damage of the stored data (a rebuild stops on it instead of giving up what it could not read).
class EOAKReadFailure : public EOAKException {
public:
    using EOAKException::EOAKException;
    const char* ClassName() const override { return "EOAKReadFailure"; }
};

// A file the system refuses to open for want of a right (its permissions, or a folder in its place): the file may
// be sound, so this is never taken for damage. Raised with the opening's own code and text; `ReadRefused` tells
// whether the refused opening asked only to read.
class EOAKAccessDenied : public EOAKException {
public:
    EOAKAccessDenied(int32_t nativeError, const AnsiString& format, std::initializer_list<TVarRec> args,
                     bool readRefused)
        : EOAKException(nativeError, format, args), FReadRefused(readRefused) {}
    bool ReadRefused() const { return FReadRefused; }
    const char* ClassName() const override { return "EOAKAccessDenied"; }

private:
    bool FReadRefused;
};

// A database file cut short that lacks pages every opening needs (its catalogue, or the fixed area before its
// pages): it cannot be opened as it stands, and a rebuild finds nothing in it to keep.
//   30715 "Database file '%s' is damaged: %d of the pages it uses are missing, among them those it cannot be opened
//          without"
class EOAKFileCutShort : public EOAKException {
public:
    EOAKFileCutShort(const AnsiString& fileName, int32_t missingPages)
        : EOAKException(30715,
                        "Database file '%s' is damaged: %d of the pages it uses are missing, among them those it "
                        "cannot be opened without",
                        {fileName, missingPages}),
          FMissingPages(missingPages) {}
    int32_t GetMissingPages() const { return FMissingPages; }
    const char* ClassName() const override { return "EOAKFileCutShort"; }

private:
    int32_t FMissingPages;
};

// A database file this process can no longer use as it stands: a commit failed and writing its journal back failed
// too, so what the process held of the file is unknown. Every read and write of the file raises it until the file is
// closed, and the journal left beside it puts the file right at the next opening. Like a refused read it is never
// taken for damage, and callers that wrap failures in errors of their own pass it on unchanged.
//   30717 "Database file '%s' cannot be used until it is closed and opened again: a commit failed and could not be
//          rolled back"
class EOAKFileUnusable : public EOAKReadFailure {
public:
    explicit EOAKFileUnusable(const AnsiString& fileName)
        : EOAKReadFailure(30717,
                          "Database file '%s' cannot be used until it is closed and opened again: a commit failed and "
                          "could not be rolled back",
                          {fileName}) {}
    const char* ClassName() const override { return "EOAKFileUnusable"; }
};

// The message used at every site that finds a required object missing.
inline constexpr const char* SOAKNilPointer = "Nil pointer occured";
