// CREATE, DROP, TRUNCATE, ALTER and RENAME TABLE.
#include "db/components/OAKAdvancedDefs.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"
#include "db/sql/OAKSQLDDL.h"
#include "db/storage/OAKException.h"

// ---------------------------------------------------------------------------------------------------------------
// CREATE TABLE [IF NOT EXISTS] table "(" elements ")"

void TOAKDDLCreateTable::Parse() {
    // Steps over CREATE and TABLE. The checks then run in the order of the text: IF NOT EXISTS,
    // the table name, the element list, and nothing after it.
    GetCurrentToken();
    GetNextToken();
    if (!GetNextToken()) throw EOAKException(30249, "Blank SQL command");
    if (IsWord(rwIF)) {
        GetNextToken();
        if (!IsWord(rwNOT)) RaiseExpected(30486, "NOT");
        GetNextToken();
        if (!IsWord(rwEXISTS)) RaiseExpected(30487, "EXISTS");
        // The flag is shared with DROP TABLE. Here it means that an existing table is no error.
        FIfExists = true;
        GetNextToken();
    }
    ParseTableNameHere();
    ParseTableElements();
    CheckEnd();
}

void TOAKDDLCreateTable::Execute(bool, bool&) {
    TOAKExternalTable opened = OpenTable();
    TOAKTable& table = *opened.Table;
    // Tested before the try block, so an existing table raises its own error 30247 and is not
    // wrapped into 30248. With IF NOT EXISTS the command ends here and leaves the table as it is,
    // even when its columns differ from the ones listed.
    if (table.GetExists()) {
        if (FIfExists) return;
        throw EOAKException(30247, "Cannot create table. Table '%s' already exists", {FTableName});
    }
    try {
        // Both definition lists are emptied before they are filled, so that the new table gets
        // only what the statement lists. They must be complete before CreateTable is called.
        table.GetAdvFieldDefs().Clear();
        for (const auto& column : FFieldDefs) {
            TOAKAdvFieldDef& def = *table.GetAdvFieldDefs().AddFieldDef();
            def.Name = column->Name;
            column->FillAdvFieldDef(def);
        }
        table.GetAdvIndexDefs().Clear();
        AddIndexDefs(table.GetAdvIndexDefs());
        table.CreateTable();
    } catch (const Exception& e) {
        // An error from filling the definitions or from creating the table comes out as 30248 with
        // the original message inside, so callers cannot tell the causes apart by code.
        throw EOAKException(30248, "Error creating table: '%s'", {e.GetMessage()});
    }
}

// ---------------------------------------------------------------------------------------------------------------
// DROP TABLE [IF EXISTS] table

void TOAKDDLDropTable::Parse() {
    // Steps over DROP and TABLE. IF has to be followed by EXISTS, otherwise 30485 is raised.
    GetCurrentToken();
    GetNextToken();
    if (!GetNextToken()) throw EOAKException(30251, "Blank SQL command");
    if (IsWord(rwIF)) {
        GetNextToken();
        if (!IsWord(rwEXISTS)) RaiseExpected(30485, "EXISTS");
        FIfExists = true;
        GetNextToken();
    }
    ParseTableNameHere();
    CheckEnd();
}

void TOAKDDLDropTable::Execute(bool, bool&) {
    TOAKExternalTable opened = OpenTable();
    if (opened.Table->GetExists()) opened.Table->DeleteTable();
}

// ---------------------------------------------------------------------------------------------------------------
// TRUNCATE [TABLE] table

void TOAKDDLTruncateTable::Parse() {
    // The word TABLE is optional, so only the command word is stepped over here.
    GetCurrentToken();
    if (!GetNextToken()) throw EOAKException(30490, "Blank SQL command");
    // The second read happens only when TABLE was found. Both "TRUNCATE" and "TRUNCATE TABLE"
    // without a name therefore end in 30490.
    if (IsWord(rwTABLE) && !GetNextToken()) throw EOAKException(30490, "Blank SQL command");
    ParseTableNameHere();
    CheckEnd();
}

void TOAKDDLTruncateTable::Execute(bool, bool&) {
    // Opened outside the try block: an error raised here keeps its own code, and only a failure of
    // EmptyTable becomes 30491.
    TOAKExternalTable opened = OpenTable();
    try {
        opened.Table->EmptyTable();
    } catch (const Exception& e) {
        throw EOAKException(30491, "Error truncating table: '%s'", {e.GetMessage()});
    }
}

// ---------------------------------------------------------------------------------------------------------------
// ALTER TABLE table ADD | DROP | MODIFY | RENAME [COLUMN] | RENAME TO

void TOAKDDLAlterTable::Parse() {
    constexpr const char* kAction = "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d";
    // Steps over ALTER and TABLE to the table name. The word after the name selects FAction, and
    // each action fills its own lists for Execute: FFieldDefs and FIndexElements, FDropNames,
    // FNewTableName, or the two rename lists.
    GetCurrentToken();
    GetNextToken();
    if (!GetNextToken()) throw EOAKException(30261, "Blank SQL command");
    ParseTableNameHere();
    if (AtEnd()) RaiseEnd(30253);
    if (!IsKind(TokenKinds({tktReservedWord}))) RaiseAtToken(30253, kAction);
    if (IsWord(rwADD) || IsWord(rwMODIFY)) {
        FAction = IsWord(rwADD) ? aaAdd : aaModify;
        GetNextToken();
        // ADD and MODIFY use the element list of CREATE TABLE, so the parentheses are required
        // even for a single column, and index elements are allowed in it.
        ParseTableElements();
    } else if (IsWord(rwDROP)) {
        FAction = aaDrop;
        GetNextToken();
        ParseNameList(FDropNames);
    } else if (IsWord(rwRENAME)) {
        GetNextToken();
        // TO directly after RENAME renames the table; any other word starts a list of column
        // renames. This must be tested first, because the word COLUMN is optional.
        if (IsWord(rwTO)) {
            FAction = aaRenameTo;
            GetNextSpecifiedToken(tkNamesOrParameter, 30230,
                                  "Table name expected, but '%s' found at line %d, "
                                  "column %d");
            FNewTableName = CurrentText();
            GetNextToken();
        } else {
            FAction = aaRenameColumn;
            if (IsWord(rwCOLUMN)) GetNextToken();
            for (;;) {
                if (!IsKind(tkNames)) RaiseAtToken(30227, "Field name expected, but '%s' found at line %d, column %d");
                // Old and new names go into two lists that are matched by position: "RENAME a TO
                // b, c TO d" gives {a, c} and {b, d}. Both must grow together, as Execute walks
                // them with one index.
                FOldNames.push_back(CurrentText());
                GetNextToken();
                if (!IsWord(rwTO)) RaiseExpected(30352, "TO");
                GetNextSpecifiedToken(tkNames, 30227, "Field name expected, but '%s' found at line %d, column %d");
                FNewNames.push_back(CurrentText());
                GetNextToken();
                if (FToken.TokenType != tktComma) break;
                GetNextToken();
            }
        }
    } else {
        RaiseAtToken(30252, kAction);
    }
    CheckEnd();
}

void TOAKDDLAlterTable::Execute(bool, bool&) {
    TOAKExternalTable opened = OpenTable();
    TOAKTable& table = *opened.Table;
    // Opened and closed again before any action, so that each one starts on a closed table.
    table.Open();
    table.Close();
    switch (FAction) {
        case aaRenameColumn:
            for (size_t i = 0; i < FOldNames.size(); ++i) table.RenameField(FOldNames[i], FNewNames[i]);
            // The two rename actions work on the table directly and return, so they skip the
            // restructuring below. The other actions only edit the saved definitions and leave the
            // real change to RestructureTable.
            return;
        case aaRenameTo: table.RenameTable(FNewTableName); return;
        case aaAdd:
            for (const auto& column : FFieldDefs) {
                // The name is looked up before a definition is added. A known one is passed over
                // with IF NOT EXISTS and otherwise raises 30351, before RestructureTable has been
                // called.
                if (table.GetSavedAdvFieldDefs().Find(column->Name) != nullptr) {
                    if (column->IfNotExists) continue;
                    throw EOAKException(30351, "Field by name '%s' already exists", {column->Name});
                }
                TOAKAdvFieldDef& def = *table.GetSavedAdvFieldDefs().AddFieldDef();
                def.Name = column->Name;
                column->FillAdvFieldDef(def);
            }
            AddIndexDefs(table.GetSavedAdvIndexDefs());
            break;
        case aaDrop:
            for (const AnsiString& name : FDropNames) table.GetSavedAdvFieldDefs().DeleteFieldDef(name);
            break;
        case aaModify:
            for (const auto& column : FFieldDefs) {
                TOAKAdvFieldDef* def = table.GetSavedAdvFieldDefs().Find(column->Name);
                if (def == nullptr) throw EOAKException(30259, "Field '%s' not found", {column->Name});
                // Changes the existing definition in place. Type and size are always replaced,
                // since a column cannot be parsed without a type, but options the statement does
                // not mention, such as NOT NULL or a default, stay as they were.
                column->FillAdvFieldDef(*def);
            }
            AddIndexDefs(table.GetSavedAdvIndexDefs());
            break;
    }
    AnsiString log;
    // Reached by ADD, DROP and MODIFY with all their edits collected, so the table is restructured
    // once for the whole statement. A failure is reported by the result, and the log supplies the
    // text of the error.
    if (!table.RestructureTable(log)) throw EOAKException(30347, "Restructure table error: '%s'", {log});
}

// ---------------------------------------------------------------------------------------------------------------
// RENAME [TABLE] old TO new

void TOAKDDLRenameTable::Parse() {
    // Set up front because this command has only one action. Together with FNewTableName it is the
    // same outcome as ALTER TABLE ... RENAME TO.
    FAction = aaRenameTo;
    GetCurrentToken();
    if (!GetNextToken()) throw EOAKException(30354, "Blank SQL command");
    // As in TRUNCATE, TABLE may be left out, and a command that stops before the table name raises
    // 30354.
    if (IsWord(rwTABLE) && !GetNextToken()) throw EOAKException(30354, "Blank SQL command");
    ParseTableNameHere();
    if (!IsWord(rwTO)) RaiseExpected(30355, "TO");
    GetNextSpecifiedToken(tkNamesOrParameter, 30230, "Table name expected, but '%s' found at line %d, column %d");
    FNewTableName = CurrentText();
    GetNextToken();
    CheckEnd();
}
