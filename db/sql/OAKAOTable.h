// TOAKAOTable: the leaf of an operator tree, one table of the FROM clause read live through a table component
// that the operator opens itself. Its result table is the base table, so it never copies rows: it is restricted
// by a projection and a filter and ordered by an index. A table of another database file is reached through a
// private database component. When a query component reads the rows through the table's cursor alone, the table
// component only prepares that cursor and never opens (ReadThroughCursor).
#pragma once

#include <memory>

#include "db/sql/OAKAO.h"

class TOAKDatabase;

class TOAKAOTable : public TOAKAO {
public:
    // Opens the table's cursor and learns its columns (the table component opens when the tree's tables are
    // opened, or at the latest with the operator); 10303 "Cannot open table %s, InMemory = %d: %s" when it cannot
    // be opened, the last part the message of the error that kept it shut, with that error's code (EOAKFileUnusable
    // passes unchanged). With a database
    // file name the table is read through a database named "ExternalDb" plus a number, opened with the password.
    TOAKAOTable(const AnsiString& tableName, const AnsiString& password, bool inMemory, bool disableTempFiles,
                const AnsiString& sessionName, const AnsiString& databaseFileName, const AnsiString& databaseName,
                const AnsiString& alias);
    ~TOAKAOTable() override;

    void Open(bool isRoot, bool caseInsensitive = false, bool partialCompare = false) override;
    void SetFieldList(TOAKSelectListItem* items, int32_t highIndex, bool distinct) override;
    // Hands the sort lists over when the table has no index for them; false leaves everything as it is.
    bool TakeSortOrder(std::unique_ptr<TStringList>& fields, std::unique_ptr<TStringList>& directions,
                       std::unique_ptr<TStringList>& caseOptions);
    // Adds a column, hidden like the others, holding the position of each row read (see IsRowPosition).
    void AddRowPositionColumn(const AnsiString& name);

    // Whether the opened operator can run again (RunAgain): its table is still open and its filter holds no
    // subquery, whose rows were kept from the run before.
    bool CanRunAgain() const;
    // Reads the table again from the start, the filter's parameters taken anew: the cursor plans its search again,
    // over the rows as they are now.
    void RunAgain();

    TOAKDatabase* GetExternalDatabase() const { return FExternalDatabase.get(); }

    // The rows are read only through the table's cursor, by a query component that opens on it: the table
    // component stays closed from here on (no fields, definitions or record buffers of its own) and its prepared
    // cursor takes the filter and the locks. Only for a tree's root without ORDER BY or DISTINCT of its own.
    void ReadThroughCursor() { FCursorOnly = true; }
    bool OpenTables() override;

private:
    // Opens the table component on the cursor made at construction, once (only the cursor, kept prepared, when the
    // rows are read through it); 10303, naming the cause, when it cannot be opened.
    void OpenTable();

    std::unique_ptr<TOAKDatabase> FExternalDatabase;
    // The binding flags the filter was handed to the cursor with.
    bool FFilterCaseInsensitive = false;
    bool FFilterPartialCompare = false;
    bool FCursorOnly = false;
};
