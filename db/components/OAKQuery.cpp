/*
 * Runs SQL text as a dataset and keeps the text, its parameters and the processor in step. A
 * change of the text goes through QueryChanged, which rebuilds the parameter list and the text for
 * the processor. An open or an ExecSQL meets in ExecuteQuery: it prepares, fills unbound
 * parameters from the master, copies the parameters to the processor and runs it. The processor
 * owns the result cursor, so the dataset has to close before the processor is freed, and the
 * pointers to that cursor are dropped together with it. A kept cursor makes the next open reuse
 * the old rows, so code that wants fresh rows clears it before reopening.
 */
#include "db/components/OAKQuery.h"

#include <algorithm>
#include <cstring>

#include "db/components/OAKDatabase.h"
#include "db/sql/OAKSQLProcessor.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Params.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

// The parameter link: a scroll or reopening of the master reopens the query so that its parameters are read again.
class TOAKQueryDataLink : public TDetailDataLink {
public:
    explicit TOAKQueryDataLink(TOAKQuery* query) : FQuery(query) {}
    TDataSet* GetDetailDataSet() const override { return FQuery; }

protected:
    // RefreshParams looks at the master's state itself, so a master that has just closed leaves
    // the query open with its present rows.
    void ActiveChanged() override {
        if (FQuery->GetActive()) FQuery->RefreshParams();
    }
    // A null field means that the whole record changed, as after a scroll. An edit of a single
    // master field does not reopen the query.
    void RecordChanged(TField* field) override {
        if (field == nullptr && FQuery->GetActive()) FQuery->RefreshParams();
    }
    // Passed on so that an edit pending in this query is settled before the master leaves its
    // record.
    void CheckBrowseMode() override {
        if (FQuery->GetActive()) FQuery->CheckBrowseMode();
    }

private:
    TOAKQuery* FQuery;
};

namespace {

// The text the framework's parameter parser reads: a colon between double quotes is cut out of its reach.
constexpr const char* kQuotedColon = "\":\"";
// Stands in for the quoted colon during parsing: SELECT ":" FROM t is parsed as SELECT <cut colon>
// FROM t, and QueryChanged puts the quoted colon back afterwards.
constexpr const char* kCutColon = "<cut colon>";

AnsiString ReplaceAll(const AnsiString& text, const AnsiString& from, const AnsiString& to) {
    if (text.find(from) == AnsiString::npos) return text;
    TReplaceFlags flags;
    flags.Include(rfReplaceAll);
    return StringReplace(text, from, to, flags);
}

// The SQL text with comments and line breaks blanked out, each character kept in its place.
AnsiString PlainText(const AnsiString& sql) {
    AnsiString out = sql;
    char quote = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (quote != 0) {
            // Text between quotes is copied unchanged, so '--' inside a literal starts no comment.
            // A doubled quote closes the literal and opens it again at once, which gives the same
            // result as staying inside.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '-' && i + 1 < out.size() && out[i + 1] == '-') {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
            // The line break is blanked on the next round.
            --i;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            const size_t close = out.find("*/", i + 2);
            const size_t end = close == AnsiString::npos ? out.size() : close + 2;
            for (size_t j = i; j < end; ++j) out[j] = ' ';
            i = end - 1;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            out[i] = ' ';
        }
    }
    return out;
}

// The comma-separated items of the clause that starts with `word`, up to the next clause or the end.
std::vector<AnsiString> ClauseNames(const AnsiString& sql, const char* word) {
    // The added spaces let a keyword match at the very start or end of the text, since the
    // searched words carry a space on both sides. Positions found in the upper-case copy are used
    // on the plain one, so both must keep the same length.
    const AnsiString plain = ' ' + PlainText(sql) + ' ';
    const AnsiString upper = UpperCase(plain);
    const AnsiString key = AnsiString(" ") + word + " ";
    std::vector<AnsiString> names;
    const size_t at = upper.find(key);
    if (at == AnsiString::npos) return names;
    const size_t begin = at + key.size();
    size_t end = upper.size();
    // The nearest stop ends the clause. For "SELECT * FROM a, b WHERE x = 1" and FROM, the slice
    // runs from "a" to just before " WHERE ", and the names are "a" and "b".
    for (const char* stop : {" WHERE ", " GROUP ", " HAVING ", " ORDER ", " UNION ", ";"}) {
        const size_t found = upper.find(stop, begin);
        if (found != AnsiString::npos) end = std::min(end, found);
    }
    AnsiString name;
    // The comma added to the slice flushes the last item through the same branch as the others;
    // empty items are dropped.
    for (char c : plain.substr(begin, end - begin) + ",") {
        if (c == ',') {
            name = Trim(name);
            if (!name.empty()) names.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    }
    return names;
}

}  // namespace

TOAKQuery::TOAKQuery(TComponent* AOwner)
    : TOAKDataSet(AOwner),
      FSQL(std::make_unique<TStringList>()),
      FParams(std::make_unique<TParams>(this)),
      FDataLink(std::make_unique<TOAKQueryDataLink>(this)) {
    // Edits made directly on the list returned by GetSQL also arrive here, so they disconnect the
    // query and rebuild its parameters just as SetSQL does.
    FSQL->SetOnChange([this](TObject*) { QueryChanged(); });
}

TOAKQuery::~TOAKQuery() {
    Destroying();
    // An exception must not leave a destructor, so a failing close is swallowed and the rest of
    // the teardown still runs.
    try {
        Disconnect();
    } catch (...) {
    }
    // Detached while the query's members still exist, because the link calls back into the query
    // when the master changes.
    FDataLink->SetDataSource(nullptr);
}

void TOAKQuery::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TOAKQuery> d(table);
    d.Object("DataSource", &TOAKQuery::GetDataSource, &TOAKQuery::SetDataSource);
    d.Bool("ParamCheck", &TOAKQuery::GetParamCheck, &TOAKQuery::SetParamCheck).Default(true);
    d.Bool("RequestLive", &TOAKQuery::GetRequestLive, &TOAKQuery::SetRequestLive).Default(false);
    d.Object("SQL", &TOAKQuery::GetSQL, &TOAKQuery::SetSQL);
}

void TOAKQuery::DefineProperties(TFiler& filer) {
    TOAKDataSet::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Data",
        [this](TStream& stream) {
            // Takes what is left of the stream from its current position. The text only waits in
            // FStoredText here; Loaded moves it to SQL, and only when the published SQL property
            // brought no lines.
            AnsiString text(static_cast<size_t>(stream.GetSize() - stream.GetPosition()), '\0');
            if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
            FStoredText = text;
        },
        [this](TStream& stream) {
            const AnsiString text = FSQL->GetText();
            if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
        },
        FSQL->GetCount() > 0);
    // The parameters are read straight into FParams. QueryChanged leaves that list alone during
    // loading, so the order in which SQL and ParamData arrive does not matter.
    filer.DefineProperty(
        "ParamData", [this](TReader& reader) { reader.ReadCollection(FParams.get()); },
        [this](TWriter& writer) { writer.WriteCollection(FParams.get()); }, FParams->GetCount() > 0);
}

void TOAKQuery::Loaded() {
    // A form that carries the text only as raw bytes gives it to SQL now.
    if (FSQL->GetCount() == 0 && !FStoredText.empty()) {
        const bool paramCheck = FParamCheck;
        TParams kept;
        // Setting the text can rebuild the parameter list, so the values are copied aside first
        // and given back by name.
        kept.Assign(FParams.get());
        FSQL->SetText(FStoredText);
        FParams->AssignValues(kept);
        FParamCheck = paramCheck;
    }
    FStoredText.clear();
    // The inherited step comes last, so whatever it starts finds the SQL text in place.
    TOAKDataSet::Loaded();
}

// ---------------------------------------------------------------------------------------------------------------
// Properties

TDataSource* TOAKQuery::GetDataSource() const { return FDataLink->GetDataSource(); }

void TOAKQuery::SetDataSource(TDataSource* value) {
    // Checked before the link changes, so a refused source leaves the previous one connected. Null
    // is accepted and ends the link.
    if (value != nullptr && IsLinkedTo(value)) DatabaseError(DBConsts::SCircularDataLink, this);
    FDataLink->SetDataSource(value);
}

void TOAKQuery::SetRequestLive(bool value) {
    // Setting the present value again is allowed even on an open query; only a real change
    // requires it to be closed.
    if (value == FRequestLive) return;
    CheckInactive();
    FRequestLive = value;
}

TStrings* TOAKQuery::GetSQL() const { return FSQL.get(); }

void TOAKQuery::SetSQL(TStrings* value) {
    if (value == nullptr || FSQL->Equals(*value)) return;
    Disconnect();
    // The update bracket turns the many line changes of Assign into one notification, so
    // QueryChanged parses the finished text once. EndUpdate has to run on failure too, or later
    // edits would go unnoticed.
    FSQL->BeginUpdate();
    try {
        FSQL->Assign(value);
    } catch (...) {
        FSQL->EndUpdate();
        throw;
    }
    FSQL->EndUpdate();
}

void TOAKQuery::SetParams(TParams* value) {
    if (value != nullptr) FParams->AssignValues(*value);
}

TParam* TOAKQuery::ParamByName(const AnsiString& name) const { return FParams->ParamByName(name); }

// Derives FText and the parameter list from the SQL lines. With ParamCheck off, outside the
// designer, the text passes through unparsed and the list stays as the caller set it.
void TOAKQuery::QueryChanged() {
    if (IsLoading()) {
        // The form's own parameters may already be in FParams, so the text is parsed against a
        // throwaway list and only the resulting text is kept.
        TParams scratch;
        FText = scratch.ParseSQL(FSQL->GetText(), false);
        return;
    }
    // A processor still holds the old text, so it has to go before FText is replaced.
    Disconnect();
    FStoredText.clear();
    const AnsiString text = FSQL->GetText();
    if (!FParamCheck && !IsDesigning()) {
        FText = text;
    } else if (text.find(':') == AnsiString::npos) {
        // A text without a colon names no parameter: it stands as it is and the list goes empty.
        FText = text;
        FParams->Clear();
    } else {
        const AnsiString cut = ReplaceAll(text, kQuotedColon, kCutColon);
        auto fresh = std::make_unique<TParams>(this);
        FText = ReplaceAll(fresh->ParseSQL(cut, true), kCutColon, kQuotedColon);
        // Values carry over by name before the old list is dropped. When "a = :id" becomes "a =
        // :id AND b = :k", id keeps its value and k starts without one.
        fresh->AssignValues(*FParams);
        FParams = std::move(fresh);
    }
    DataEvent(dePropertyChange, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Preparing and running

void TOAKQuery::SetPrepared(bool value) {
    if (GetCursor() != nullptr) {
        if (value) throw EOAKException(30141, "Cannot perform this operation on an open dataset");
        // The result cursor belongs to the processor: the dataset lets go of it before the processor goes.
        Close();
    }
    // Both pointers refer to a cursor owned by the processor. Clearing them even when the state
    // does not change makes each run start without a cursor from the previous one.
    FKeptCursor = nullptr;
    FResultCursor = nullptr;
    if (value == FPrepared) return;
    if (value) {
        FRowsAffected = -1;
        FRowsFromProcessor = true;
        // The text's line breaks do not count.
        if (Trim(FText).size() < 2) throw EOAKException(30142, "No SQL statement available");
        // The hold on the database is taken before the processor exists, as its commands run on
        // that database.
        SetDBFlag(dbfPrepared, true);
        FProcessor = std::make_unique<TOAKLocalSQLProcessor>(this);
        FProcessor->SetRequestLive(FRequestLive);
        FProcessor->SetInMemory(GetInMemory());
        FProcessor->SetSQLText(FText);
    } else {
        // The count has to be saved before the processor is freed. After a run that gave a cursor
        // nothing is saved, and the -1 set at preparation stays.
        if (FRowsFromProcessor && FProcessor) FRowsAffected = static_cast<int32_t>(FProcessor->GetRowsAffected());
        FProcessor.reset();
    }
    FPrepared = value;
}

void TOAKQuery::UnPrepare() {
    // The processor goes first. The flag's release may call SetPrepared(false) once more, which
    // then finds the query unprepared and returns early.
    SetPrepared(false);
    SetDBFlag(dbfPrepared, false);
}

void TOAKQuery::Disconnect() {
    Close();
    UnPrepare();
}

void TOAKQuery::SetDBFlag(int flag, bool value) {
    // Giving back the last hold on the database ends the preparation: the processor's commands run on it.
    if (!value && GetDBFlag(flag)) {
        bool last = true;
        // True only when none of the other 16 flags is set. At the end of ExecSQL dbfPrepared is
        // still set, so giving back dbfExecSQL leaves the query prepared for its next run.
        for (int other = 0; other < 16; ++other) last = last && (other == flag || !GetDBFlag(other));
        if (last) SetPrepared(false);
    }
    // Comes after the unpreparing, so the database is still held while the processor is freed.
    TOAKDataSet::SetDBFlag(flag, value);
}

void TOAKQuery::ExecSQL() {
    CheckInactive();
    // Holds the database for the length of the run; both the normal and the failing path give the
    // flag back.
    SetDBFlag(dbfExecSQL, true);
    try {
        ExecuteQuery(false);
    } catch (...) {
        SetDBFlag(dbfExecSQL, false);
        throw;
    }
    SetDBFlag(dbfExecSQL, false);
}

int32_t TOAKQuery::GetRowsAffected() const {
    return FPrepared && FProcessor ? static_cast<int32_t>(FProcessor->GetRowsAffected()) : FRowsAffected;
}

TOAKCursor* TOAKQuery::CreateHandle() {
    auto* database = dynamic_cast<TOAKDatabase*>(GetDatabase());
    const bool silent = database != nullptr && database->GetSilentMode();
    if (database != nullptr) database->SetSilentMode(true);
    // Puts the database's former silent mode back on every way out, including an exception from
    // the run.
    struct TRestore {
        TOAKDatabase* Database;
        bool Silent;
        ~TRestore() {
            if (Database != nullptr) Database->SetSilentMode(Silent);
        }
    } restore{database, silent};
    // A kept cursor is handed back without running the statement again.
    if (FKeptCursor != nullptr) return FKeptCursor;
    return ExecuteQuery(true);
}

TOAKCursor* TOAKQuery::ExecuteQuery(bool wantCursor) {
    if (FSQL->GetCount() == 0) throw EOAKException(20034, "No SQL statement available");
    FExecuting = !wantCursor;
    try {
        SetPrepared(true);
    } catch (...) {
        FExecuting = false;
        throw;
    }
    FExecuting = false;
    // Has to happen before the copy below, or the processor would run with the values of the
    // previous master record. Without a master the parameters keep the values they were given.
    if (FDataLink->GetDataSet() != nullptr) SetParamsFromMaster();
    CopyParamsToProcessor();
    TOAKCursor* cursor = nullptr;
    if (wantCursor) {
        cursor = FProcessor->ExecuteForCursor();
        if (cursor != nullptr) {
            FCursorInUse = true;
            FResultCursor = cursor;
            // Either side can make the result read-only: the processor for this statement or the
            // database as a whole. InternalRefresh reads the outcome.
            bool readOnly = FProcessor->GetReadOnly();
            if (GetDatabase() != nullptr && GetDatabase()->GetReadOnly()) readOnly = true;
            SetReadOnly(readOnly);
        }
    } else {
        FProcessor->Execute();
    }
    // Also true when a cursor was asked for but the statement gave none; its row count is then
    // saved at unpreparing.
    FRowsFromProcessor = cursor == nullptr;
    return cursor;
}

void TOAKQuery::DestroyHandle() {
    // The base handles the cases without special ownership: no cursor, a cursor that is not the
    // last result, or a result that is already kept and must stay kept after this close.
    if (GetCursor() == nullptr || GetCursor() != FResultCursor || FKeptCursor == FResultCursor)
        return TOAKDataSet::DestroyHandle();
    // Kept for the call, the base lets go of the cursor without freeing it.
    FKeptCursor = FResultCursor;
    TOAKDataSet::DestroyHandle();
    FKeptCursor = nullptr;
    FCursorInUse = false;
}

bool TOAKQuery::KeepsDefinitions() const {
    return FPrepared && FResultCursor != nullptr && GetCursor() == FResultCursor;
}

void TOAKQuery::SetParamsFromMaster() {
    TDataSet* master = FDataLink->GetDataSet();
    // The definitions are brought up to date first, because the lookup below goes by field name.
    master->GetFieldDefs()->Update();
    for (int i = 0; i < FParams->GetCount(); ++i) {
        TParam* param = FParams->GetItem(i);
        // A bound parameter was given its value by the caller and is not overwritten by the
        // master.
        if (param->GetBound()) continue;
        param->AssignField(master->FieldByName(param->GetName()));
        // Taking a field's value can mark the parameter as bound; the mark is removed so that the
        // next scroll fills it again.
        param->SetBound(false);
        // A null still needs a type for the processor, so it is passed as an integer whatever the
        // master field's type is.
        if (param->GetIsNull()) param->SetDataType(ftInteger);
    }
}

void TOAKQuery::CopyParamsToProcessor() {
    TOAKSQLParams& target = FProcessor->GetParams();
    // The processor survives from run to run, so without this a second run would add the
    // parameters again behind the first set.
    target.Clear();
    for (int i = 0; i < FParams->GetCount(); ++i) {
        const TParam& param = *FParams->GetItem(i);
        TOAKSQLParam& value = *target.Add();
        value.SetName(param.GetName());
        const TFieldType type = param.GetDataType();
        // The type is set before the null test, so a null parameter reaches the processor as a
        // typed null. Only ftUnknown stays without a type.
        if (type != ftUnknown) value.Clear(AdvancedTypeToBaseType(FieldTypeToAdvancedType(type)));
        if (param.GetIsNull()) continue;
        if (type == ftTime) {
            value.SetAsTime(param.GetAsDateTime());
        } else if (type == ftBlob || type == ftGraphic) {
            const AnsiString bytes = param.GetAsBlob();
            value.Clear(bftBlob);
            value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), true, bftBlob);
        } else if (type == ftMemo || type == ftFmtMemo) {
            // Text does not convert to the memo type: the memo's bytes are its text.
            const AnsiString text = param.GetAsMemo();
            value.Clear(bftMemo);
            value.SetData(text.data(), static_cast<int32_t>(text.size()), true, bftMemo);
        } else {
            value.SetAsVariant(param.GetValue());
        }
    }
}

void TOAKQuery::RefreshParams() {
    DisableControls();
    try {
        TDataSet* master = FDataLink->GetDataSet();
        // While the master is in dsSetKey its fields hold search values rather than a record, so
        // the query is not reopened with them.
        if (master != nullptr && master->GetActive() && master->GetState() != dsSetKey) {
            Close();
            // The next open runs the text again with the new parameters.
            FKeptCursor = nullptr;
            Open();
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TOAKQuery::InternalRefresh() {
    if (!GetActive()) return;
    // A result that is not live does not follow later changes, so the statement has to run again;
    // dropping the kept cursor makes Open do that. A live, writable result uses the dataset's own
    // refresh.
    if (GetReadOnly() || !FRequestLive) {
        Close();
        FKeptCursor = nullptr;
        Open();
        return;
    }
    TOAKDataSet::InternalRefresh();
}

void TOAKQuery::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
    masterFields.clear();
    detailFields.clear();
    TDataSet* master = FDataLink->GetDataSet();
    if (master == nullptr) return;
    for (int i = 0; i < FParams->GetCount(); ++i) {
        const AnsiString& name = FParams->GetItem(i)->GetName();
        TField* masterField = master->FindField(name);
        if (masterField == nullptr) continue;
        masterFields.push_back(masterField);
        // Null goes in when this query has no column of that name. Both lists therefore stay
        // equally long, and callers must test the detail entries.
        detailFields.push_back(FindField(name));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Provider support

AnsiString TOAKQuery::PSGetTableName() {
    const std::vector<AnsiString> tables = ClauseNames(FSQL->GetText(), "FROM");
    if (tables.size() != 1) return AnsiString();
    // "name alias" names the table by its first word.
    const AnsiString& item = tables.front();
    // For "Orders o" the first space is at 6, which gives "Orders". Without a space the search
    // finds nothing and substr returns the whole item.
    return item.substr(0, item.find(' '));
}

void TOAKQuery::PSSetCommandText(const AnsiString& text) {
    if (!text.empty()) FSQL->SetText(text);
}

TIndexDef* TOAKQuery::PSGetDefaultOrder() {
    if (TIndexDef* framework = TOAKDataSet::PSGetDefaultOrder()) return framework;
    AnsiString fields;
    AnsiString descFields;
    for (AnsiString item : ClauseNames(FSQL->GetText(), "ORDER BY")) {
        bool descending = false;
        for (const char* suffix : {" DESC", " ASC"}) {
            const size_t length = std::strlen(suffix);
            // "ORDER BY Name DESC, Id" gives the items "Name DESC" and "Id". The first loses its
            // suffix and counts as descending, so the fields become "Name;Id" and the descending
            // ones "Name".
            if (item.size() > length && UpperCase(item.substr(item.size() - length)) == suffix) {
                descending = suffix[1] == 'D';
                item = Trim(item.substr(0, item.size() - length));
            }
        }
        fields += (fields.empty() ? "" : ";") + item;
        if (descending) descFields += (descFields.empty() ? "" : ";") + item;
    }
    if (fields.empty()) return nullptr;
    auto* def = new TIndexDef(nullptr);
    def->SetFields(fields);
    def->SetDescFields(descFields);
    return def;
}

void TOAKQuery::PSSetParams(TParams* params) {
    // An empty or null list leaves the present parameters alone, but the query closes in either
    // case, so the next open runs the statement again.
    if (params != nullptr && params->GetCount() > 0) FParams->Assign(params);
    Close();
}

// ---------------------------------------------------------------------------------------------------------------

void InstallOAKQueryStatementRunner() {
    SetOAKStatementRunner([](TOAKDataSet& dataSet, const AnsiString& sql, TParams* params) {
        auto query = std::make_unique<TOAKQuery>(nullptr);
        query->SetDatabaseName(dataSet.GetDatabaseName());
        query->SetSessionName(dataSet.GetSessionName());
        query->SetInMemory(dataSet.GetInMemory());
        query->GetSQL()->SetText(sql);
        // Assigned after the text, because setting the text rebuilds the parameter list and would
        // discard what was assigned earlier.
        if (params != nullptr) query->GetParams()->Assign(params);
        query->ExecSQL();
        // Read while the query still exists; the query is freed on return, or during unwinding if
        // the statement fails.
        return query->GetRowsAffected();
    });
}
