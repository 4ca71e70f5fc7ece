// The driver data view: query parameters, result set, rows and columns through a data link.
#include "report/model/VrDriverDataView.h"

#include <cctype>
#include <map>

#include "platform/os/Collation.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrDataExpr.h"
#include "report/model/VrDataLink.h"
#include "report/model/VrDatabase.h"

namespace {
// The cast keeps isalnum defined for characters above 127, which are negative where char is
// signed.
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
}  // namespace

TVeroDriverDataView::TVeroDriverDataView(TComponent* AOwner)
    : TVeroBaseDataView(AOwner), FQueryParams(std::make_unique<TStringList>()) {}

TVeroDriverDataView::~TVeroDriverDataView() {
    try {
        Close();
    } catch (...) {
        // A view going away cannot report a failed close.
    }
}

void TVeroDriverDataView::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDriverDataView> d(table);
    d.Object("Database", &TVeroDriverDataView::GetDatabase, &TVeroDriverDataView::SetDatabase);
    d.String("Query", &TVeroDriverDataView::GetQuery, &TVeroDriverDataView::SetQuery);
    d.Object("QueryParams", &TVeroDriverDataView::GetQueryParams, &TVeroDriverDataView::SetQueryParams);
    d.String("QueryStruct", &TVeroDriverDataView::GetQueryStruct, &TVeroDriverDataView::SetQueryStruct);
    // Older projects store the query and its parameters under these names.
    d.String("SQL", &TVeroDriverDataView::GetQuery, &TVeroDriverDataView::SetQuery).Stored(false);
    // Stored(false) keeps both old names readable while TVeroWriter skips them, so a saved project
    // holds the query and its parameters once, under the new names.
    d.Object("Params", &TVeroDriverDataView::GetQueryParams, &TVeroDriverDataView::SetQueryParams).Stored(false);
}

void TVeroDriverDataView::SetDatabase(TVeroDatabase* value) {
    if (value == FDatabase) return;
    // The old database stops reporting its removal here and the new one starts, so Notification
    // can clear FDatabase before the pointer dangles.
    if (FDatabase != nullptr) FDatabase->RemoveFreeNotification(this);
    FDatabase = value;
    if (FDatabase != nullptr) FDatabase->FreeNotification(this);
}

void TVeroDriverDataView::SetQueryParams(TStringList* value) {
    // The contents are copied into the view's own list, which stays the same object. A null value
    // leaves the parameters as they are, and passing the list to itself does nothing.
    if (value != nullptr && value != FQueryParams.get()) FQueryParams->Assign(value);
}

void TVeroDriverDataView::Notification(TComponent* component, TOperation operation) {
    TVeroBaseDataView::Notification(component, operation);
    // The database is going away, so its link is only forgotten, not given back. The result set
    // goes first because it was built on that link, and clearing the flags leaves a later Close
    // with nothing to do.
    if (operation == opRemove && component == FDatabase) {
        FResult.reset();
        FLink = nullptr;
        FDatabaseActive = false;
        FDatabase = nullptr;
    }
}

AnsiString TVeroDriverDataView::SubstitutedQuery() {
    std::map<AnsiString, AnsiString> values;  // upper-cased names
    // Parameters are evaluated on each call, whether or not the query uses them. When two names
    // match after trimming and upper-casing, the first wins, and nameless lines are skipped.
    for (int i = 0; i < FQueryParams->GetCount(); ++i) {
        const AnsiString name = AnsiUpperCase(Trim(FQueryParams->GetName(i)));
        if (name.empty() || values.count(name) != 0) continue;
        values[name] = VeroEvaluateExpression(FQueryParams->GetValueFromIndex(i), nullptr, this);
    }
    AnsiString sql;
    // With id = 7, "a = :ID and b = :id2" becomes "a = 7 and b = :id2", because the longest
    // identifier after the colon is looked up. Unknown names are copied with their colon, so
    // "12:30" stays whole unless a parameter is called 30. Inserted values are not scanned again.
    for (size_t i = 0; i < FQuery.size();) {
        if (FQuery[i] != ':') {
            sql += FQuery[i++];
            continue;
        }
        size_t end = i + 1;
        while (end < FQuery.size() && IdentChar(FQuery[end])) ++end;
        const auto found = values.find(AnsiUpperCase(FQuery.substr(i + 1, end - i - 1)));
        sql += found != values.end() ? found->second : FQuery.substr(i, end - i);
        i = end;
    }
    return sql;
}

void TVeroDriverDataView::Activate() {
    if (Opened()) return;
    if (FDatabase == nullptr) RaiseVeroError("Database is nil.");
    try {
        FDatabase->Activate();
        // Set only after the database's Activate has returned, so that Close does not deactivate a
        // database whose activation failed.
        FDatabaseActive = true;
        FLink = FDatabase->GetLink();
        FResult = std::make_unique<TDataResultSet>(*FLink, SubstitutedQuery());
        FResult->Open();
        BindColumns(FResult->Columns());
    } catch (...) {
        // Close undoes just the steps that were reached. The base Activate comes after this block,
        // so it runs only once the columns are bound.
        Close();
        throw;
    }
    TVeroBaseDataView::Activate();
}

// Gives things back in reverse order of Activate: the result set before the link it uses, the link
// before the database. Each step clears its own state, so a second call, or one on a view that was
// never opened, does nothing.
void TVeroDriverDataView::Close() {
    FResult.reset();
    if (FDatabase != nullptr && FLink != nullptr) FDatabase->ReleaseLink(FLink);
    FLink = nullptr;
    if (FDatabase != nullptr && FDatabaseActive) FDatabase->Deactivate();
    FDatabaseActive = false;
}

void TVeroDriverDataView::Deactivate() {
    // Read before the base call, which can change the answer.
    const bool opened = Opened();
    TVeroBaseDataView::Deactivate();
    if (opened) Close();
}

void TVeroDriverDataView::FetchRow(int mode) {
    if (!Opened() || !FResult) {
        SetEof(true);
        AbortReport(this);
        return;
    }
    // Any other mode leaves the cursor alone and delivers the current row again.
    if (mode == kFetchFirst) {
        FResult->First();
    } else if (mode == kFetchNext) {
        FResult->Next();
    }
    const bool eof = FResult->Eof();
    SetEof(eof);
    // At the end there is no row to read, so StoreNoRow takes the place of GetRow and StoreRow.
    if (eof) {
        StoreNoRow(mode);
        return;
    }
    const uint8_t* row = nullptr;
    size_t size = 0;
    FResult->GetRow(row, size);
    StoreRow(mode, row, size);
}

void TVeroDriverDataView::GetFields(std::vector<TVeroDataFieldInfo>& list) {
    Activate();
    // The columns are known only from an open result set, so a closed view runs its query to list
    // them. They are appended to whatever the list already holds.
    for (const TVeroDataFieldInfo& column : FResult->Columns()) list.push_back(column);
    Deactivate();
}

void TVeroDriverDataView::SetFilter(TStringList&) {
    // Closing comes first because Activate returns at once on an open view.
    Deactivate();
    Activate();
}

void TVeroDriverDataView::SetRemoteSort(TStringList&) { RaiseVeroError("SetRemoteSort not supported."); }

void RegisterVeroDriverDataViewClasses() {
    static const bool done = [] {
        RegisterVeroClasses("VrData", {TVeroDriverDataView::StaticClass(), TVeroSQLDataView::StaticClass()});
        return true;
    }();
    (void)done;
}

void InitVeroDriverDataView() {
    static const bool done = [] {
        RegisterUnitProc("VRCL", &RegisterVeroDriverDataViewClasses);
        return true;
    }();
    (void)done;
}
