#include "db/sql/OAKAOTable.h"

#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The table cannot be opened: what kept it shut (a missing table, a wrong password, a read the system keeps
// refusing) follows with its own code and reason, which the user needs to tell them apart.
// A database file that can no longer be used is the session's error, not the table's: it passes as it is.
[[noreturn]] void CannotOpenTable(const AnsiString& tableName, bool inMemory, const std::exception& cause) {
    if (const auto* unusable = dynamic_cast<const EOAKFileUnusable*>(&cause)) throw *unusable;
    throw EOAKException(10303, "Cannot open table %s, InMemory = %d: %s",
                        {tableName, inMemory ? 1 : 0, AnsiString(cause.what())});
}

}  // namespace

TOAKAOTable::TOAKAOTable(const AnsiString& tableName, const AnsiString& password, bool inMemory, bool disableTempFiles,
                         const AnsiString& sessionName, const AnsiString& databaseFileName,
                         const AnsiString& databaseName, const AnsiString& alias)
    : TOAKAO(nullptr, nullptr, tableName, alias) {
    FDisableTempFiles = disableTempFiles;
    FIsBaseTable = true;
    TOAKTable& table = *FResultTable;
    try {
        if (!databaseFileName.empty()) {
            FExternalDatabase = std::make_unique<TOAKDatabase>(nullptr);
            FExternalDatabase->SetDatabaseName(MakeUniqueName("ExternalDb"));
            FExternalDatabase->SetSessionName(sessionName);
            FExternalDatabase->SetDatabaseFileName(databaseFileName);
            FExternalDatabase->SetPassword(password);
            FExternalDatabase->SetDisableTempFiles(disableTempFiles);
            // A wrong password is an error of this query, never a prompt.
            FExternalDatabase->SetSilentMode(true);
            table.SetDatabaseName(FExternalDatabase->GetDatabaseName());
        } else {
            table.SetDatabaseName(databaseName);
        }
        table.SetSessionName(sessionName);
        table.SetTableName(tableName);
        table.SetInMemory(inMemory);
        // The columns are learnt from the cursor alone: the table opens once, after its projection is set.
        table.PrepareCursor();
    } catch (const std::exception& e) {
        CannotOpenTable(tableName, inMemory, e);
    }
    TOAKAdvFieldDefs& columns = table.GetAdvFieldDefs();
    FFields.reserve(static_cast<size_t>(columns.Count()));
    for (int32_t i = 0; i < columns.Count(); ++i) {
        const TOAKAdvFieldDef& column = *columns.GetItem(i);
        TOAKFieldLink link;
        link.Name = column.Name;
        link.DataType = column.AdvancedType;
        link.Size = column.Size;
        link.BlobCompressionAlgorithm = column.BLOBCompressionAlgorithm;
        link.BlobCompressionMode = column.BLOBCompressionMode;
        link.BlobBlockSize = column.BLOBBlockSize;
        link.SourceTable = &table;
        link.SourceFieldNo = i;
        // Every column starts hidden; selecting it shows it.
        link.Hidden = true;
        FFields.push_back(std::move(link));
    }
}

TOAKAOTable::~TOAKAOTable() {
    try {
        if (FTablesLocked && FResultTable->GetEngineCursor() != nullptr)
            FResultTable->GetEngineCursor()->UnlockTable(1, true);
        FTablesLocked = false;
        FResultTable->Close();
        // A cursor never opened on goes before the database it runs on.
        FResultTable->DropPreparedCursor();
    } catch (...) {
    }
    FExternalDatabase.reset();
}

void TOAKAOTable::OpenTable() {
    if (FResultTable->GetActive() || (FCursorOnly && FResultTable->GetEngineCursor() != nullptr)) return;
    try {
        if (FCursorOnly)
            FResultTable->PrepareCursor();
        else
            FResultTable->Open();
    } catch (const std::exception& e) {
        CannotOpenTable(FTableName, FResultTable->GetInMemory(), e);
    }
}

void TOAKAOTable::Open(bool isRoot, bool caseInsensitive, bool partialCompare) {
    OpenTable();
    if (FSortFields && FSortFields->GetCount() > 0) ApplyOrderBy(!FDistinct);
    if (FDistinct) SortByOrderAndDistinct();
    // The storage engine applies the condition while the table is read, using indexes where it can.
    FFilterCaseInsensitive = caseInsensitive;
    FFilterPartialCompare = partialCompare;
    FResultTable->SetFilterExpression(FFilter.get(), caseInsensitive, partialCompare);
    TOAKAO::Open(isRoot, caseInsensitive, partialCompare);
}

bool TOAKAOTable::OpenTables() {
    OpenTable();
    return true;
}

bool TOAKAOTable::CanRunAgain() const {
    return FOpened && !FDistinct && FResultTable->GetEngineCursor() != nullptr && (!FFilter || !FFilter->HasSubquery());
}

void TOAKAOTable::RunAgain() {
    if (FFilter) FFilter->RebindParameters();
    FResultTable->SetFilterExpression(FFilter.get(), FFilterCaseInsensitive, FFilterPartialCompare);
}

void TOAKAOTable::SetFieldList(TOAKSelectListItem* items, int32_t highIndex, bool distinct) {
    if (highIndex < 0) {
        TOAKAO::SetFieldList(items, highIndex, distinct);
        return;
    }
    TStringList names;
    TStringList aliases;
    bool allFields = false;
    for (int32_t i = 0; i <= highIndex && !allFields; ++i) {
        const TOAKSelectListItem& item = items[i];
        if (!item.TableQualifier.empty() && !SameText(item.TableQualifier, FTableName) &&
            !SameText(item.TableQualifier, FTableAlias))
            throw EOAKException(30327, "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s",
                                {FTableName, FTableAlias, item.TableQualifier});
        if (item.AllFields) {
            allFields = true;
            break;
        }
        if (item.IsExpression) continue;
        names.Add(item.FieldName);
        aliases.Add(item.Alias);
    }
    const int32_t before = FSelectedFields.GetCount();
    TOAKAO::SetFieldList(items, highIndex, distinct);
    // An enclosing select names the columns by the aliases this table's own select gave them: the projection
    // takes the names of the columns they resolved to.
    if (FSelectedFields.GetCount() - before == names.GetCount())
        for (int32_t i = 0; i < names.GetCount(); ++i)
            names.Put(i, FFields.at(static_cast<size_t>(FSelectedFields[before + i])).Name);
    // The enclosing select's list is what the table now shows.
    for (int32_t i = 0; i < before; ++i) FSelectedFields.Delete(0);
    if (!allFields && names.GetCount() > 0) FResultTable->ApplyProjection(names, aliases);
}

void TOAKAOTable::AddRowPositionColumn(const AnsiString& name) {
    TOAKFieldLink link;
    link.Name = name;
    link.DataType = aftLargeInt;
    link.SourceTable = FResultTable.get();
    link.IsRowPosition = true;
    link.Hidden = true;
    FFields.push_back(std::move(link));
}

bool TOAKAOTable::TakeSortOrder(std::unique_ptr<TStringList>& fields, std::unique_ptr<TStringList>& directions,
                                std::unique_ptr<TStringList>& caseOptions) {
    if (!FResultTable) throw EOAKException(10513, "Nil pointer occured");
    OpenTable();
    if (!FSortFields || FSortFields->GetCount() == 0 || !FResultTable->GetIndexName().empty()) return false;
    if (FResultTable->FindIndexForFields(*FSortFields, *FSortDirections, *FSortCaseOptions)) return false;
    fields = std::move(FSortFields);
    directions = std::move(FSortDirections);
    caseOptions = std::move(FSortCaseOptions);
    return true;
}
