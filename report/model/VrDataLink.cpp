// Data-link driver client: links, connections and result sets over a driver's entry points.
#include "report/model/VrDataLink.h"

#include "platform/os/Collation.h"
#include "report/model/VrDefine.h"

namespace {
// The list is created on first use, so it does not depend on the initialization order of other
// static objects.
std::vector<std::unique_ptr<TVeroDataLink>>& Links() {
    static std::vector<std::unique_ptr<TVeroDataLink>> links;
    return links;
}

AnsiString Text(const char* text) { return text != nullptr ? AnsiString(text) : AnsiString(); }
}  // namespace

// The link's name comes out of this first call, so FName is still empty while the call runs.
TVeroDataLink::TVeroDataLink(const TVeroDriverEntryPoints& entry) : FEntry(entry) {
    TDLInfoRec info{};
    Call(FEntry.Information, &info);
    FInstalled = info.Installed != 0;
    FVersion1 = info.Version1;
    FVersion2 = info.Version2;
    FName = Text(info.Name);
    FDisplay = Text(info.Display);
}

// Reads the result through an int32 pointer, so each record passed here must begin with its int32
// Result field. A null entry point raises before anything is called.
void TVeroDataLink::Call(TDLProc proc, void* record) const {
    if (proc == nullptr) RaiseVeroError("The DataLink driver " + FName + " lacks an entry point.");
    proc(record);
    if (*static_cast<const int32_t*>(record) == 0) return;
    TDLErrorRec error{};
    // ErrorText is called directly, as going through Call would recurse if it failed too. Without
    // that entry point, or with an empty text, a general message is raised.
    if (FEntry.ErrorText != nullptr) FEntry.ErrorText(&error);
    const AnsiString text = Text(error.Text);
    RaiseVeroError(text.empty() ? "The DataLink driver " + FName + " reported an error." : text);
}

std::vector<TVeroDriverEntryPoints>& VeroLoadedDrivers() {
    static std::vector<TVeroDriverEntryPoints> drivers;
    return drivers;
}

const std::vector<std::unique_ptr<TVeroDataLink>>& VeroDataLinks() { return Links(); }

void VeroBuildDataLinks() {
    // Destroys the current links. Connections keep a reference to their link, so neither this nor
    // VeroFreeDataLinks may run while a connection exists.
    Links().clear();
    for (const TVeroDriverEntryPoints& entry : VeroLoadedDrivers()) {
        auto link = std::make_unique<TVeroDataLink>(entry);
        if (link->Name().empty()) continue;
        bool listed = false;
        // The first driver of a name wins: after "Main", a driver "MAIN" is dropped.
        // TDataConnection::Create compares exactly, so it then finds "Main" but not "MAIN".
        for (const auto& other : Links()) listed = listed || AnsiSameText(other->Name(), link->Name());
        if (!listed) Links().push_back(std::move(link));
    }
}

void VeroFreeDataLinks() { Links().clear(); }

// ---- connection ----

std::unique_ptr<TDataConnection> TDataConnection::Create(const AnsiString& type) {
    for (const auto& link : Links())
        if (link->Name() == type) return std::make_unique<TDataConnection>(*link);
    RaiseVeroError("Unknown DATA link type. (" + type + ")");
}

TDataConnection::~TDataConnection() {
    try {
        Close();
    } catch (...) {
        // A connection going away cannot report a failed close.
    }
}

void TDataConnection::Open() {
    if (FOpen) return;
    if (!FLink.Installed()) RaiseVeroError(FLink.Display() + " is not installed.");
    // The record only borrows the text pointers of the public members, so these must stay
    // unchanged during the call.
    TDLConnectionOpenRec record{};
    record.DataSource = DataSource.c_str();
    record.Options = Options.c_str();
    record.Password = Password.c_str();
    record.UserName = UserName.c_str();
    try {
        FLink.Call(FLink.Entry().DataConnectionOpen, &record);
    } catch (...) {
        // A half-opened connection is closed before the error is reported.
        if (record.Connection != 0) {
            TDLHandleRec close{};
            close.Handle = record.Connection;
            FLink.Entry().ConnectionClose(&close);
        }
        throw;
    }
    FHandle = record.Connection;
    FOpen = true;
}

void TDataConnection::Close() {
    if (!FOpen) return;
    // The state is reset before the driver is called, so that a close that raises still leaves the
    // connection closed and the destructor does not try again.
    FOpen = false;
    TDLHandleRec record{};
    record.Handle = FHandle;
    FHandle = 0;
    FLink.Call(FLink.Entry().ConnectionClose, &record);
}

// ---- result set ----

TDataResultSet::~TDataResultSet() {
    try {
        Close();
    } catch (...) {
        // A result set going away cannot report a failed close.
    }
}

void TDataResultSet::Open() {
    if (IsOpen()) return;
    TDLResultSetOpenRec record{};
    // The connection has to be open by now; its handle is 0 until then.
    record.Connection = FConnection.Handle();
    record.SQL = FSQL.c_str();
    try {
        Link().Call(Link().Entry().DataResultSetOpen, &record);
        FHandle = record.ResultSet;
        // -1 is the mark for a closed result set, so a driver that returns it cannot be treated as
        // open. A handle of 0 is accepted.
        if (FHandle == -1) RaiseVeroError("The DataLink driver " + Link().Name() + " gave no result set.");
        // The count is checked against the pointer before the loop reads the array; a count of 0
        // may come with a null pointer.
        if (record.ColumnCount < 0 || (record.ColumnCount > 0 && record.Columns == nullptr))
            RaiseVeroError("The DataLink driver " + Link().Name() + " gave a damaged column list.");
        FColumns.clear();
        for (int32_t i = 0; i < record.ColumnCount; ++i) {
            const TDLColumnRec& column = record.Columns[i];
            const auto type = static_cast<TVPDataType>(column.DataType);
            // The type is a raw byte from the driver; one without a field class is refused before
            // it gets into the column list.
            if (VeroFieldClassOf(type) == nullptr)
                RaiseVeroError("The DataLink driver " + Link().Name() + " gave a column of an unknown type.");
            FColumns.push_back(
                {Text(column.Name), type, column.Width, Text(column.FullName), Text(column.Description)});
        }
        // One byte per column, all set, so GetRow asks for every column; its size has to match
        // FColumns.
        FWanted.assign(FColumns.size(), 1);
    } catch (...) {
        if (record.ResultSet != 0 && record.ResultSet != -1) {
            TDLHandleRec close{};
            close.Handle = record.ResultSet;
            // Called directly, not through Call, so that a failing close cannot replace the error
            // being reported.
            if (Link().Entry().DataResultSetClose != nullptr) Link().Entry().DataResultSetClose(&close);
        }
        // Cleared so that IsOpen is false and the destructor does not close the same handle again.
        FHandle = -1;
        FColumns.clear();
        throw;
    }
}

void TDataResultSet::Close() {
    if (!IsOpen()) return;
    TDLHandleRec record{};
    record.Handle = FHandle;
    // Reset before the call, as in TDataConnection::Close. The columns stay readable after
    // closing, until the next Open replaces them.
    FHandle = -1;
    Link().Call(Link().Entry().DataResultSetClose, &record);
}

void TDataResultSet::First() {
    TDLHandleRec record{};
    record.Handle = FHandle;
    Link().Call(Link().Entry().DataResultSetFirst, &record);
}

void TDataResultSet::Next() {
    TDLHandleRec record{};
    record.Handle = FHandle;
    Link().Call(Link().Entry().DataResultSetNext, &record);
}

bool TDataResultSet::Eof() {
    TDLEofRec record{};
    record.ResultSet = FHandle;
    Link().Call(Link().Entry().DataResultSetEOF, &record);
    return record.Eof != 0;
}

// Hands out the driver's own memory without copying, so callers must use or copy the row before
// they move on.
void TDataResultSet::GetRow(const uint8_t*& row, size_t& size) {
    TDLGetRowRec record{};
    record.ResultSet = FHandle;
    record.ColumnCount = static_cast<int32_t>(FWanted.size());
    record.Wanted = FWanted.data();
    Link().Call(Link().Entry().DataResultSetGetRow, &record);
    // A negative size must be caught before the conversion to size_t, where -1 would become the
    // largest possible value. An empty row may have a null pointer.
    if (record.RowSize < 0 || (record.RowSize > 0 && record.Row == nullptr))
        RaiseVeroError("The DataLink driver " + Link().Name() + " gave a damaged row.");
    row = record.Row;
    size = static_cast<size_t>(record.RowSize);
}
