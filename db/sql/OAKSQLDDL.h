// The DDL commands: CREATE / DROP / TRUNCATE / ALTER / RENAME TABLE and CREATE / DROP INDEX. The table commands
// share TOAKDDLTableManipulation, which parses the table name and the list of table elements (columns with their
// types and options; PRIMARY KEY, UNIQUE and INDEX elements) and turns them into a table component's advanced field
// and index definitions. Every command works through a table component (db/components/OAKTable.h); a table of
// another database file is reached through a temporary database component for the time of the command.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/sql/OAKSQLCommand.h"
#include "db/storage/OAKVariant.h"

class TOAKAdvFieldDef;
class TOAKAdvIndexDefs;

// One column of a table element list; each part carries whether it was given.
class TSQLFieldDef {
public:
    AnsiString Name;
    bool IfNotExists = false;
    bool TypeGiven = false;
    uint8_t AdvancedType = 0;
    bool SizeGiven = false;
    int32_t Size = 0;
    bool RequiredGiven = false;
    bool Required = false;
    bool IncrementGiven = false;
    int64_t Increment = 1;
    bool InitialValueGiven = false;
    int64_t InitialValue = 0;
    bool MinGiven = false;
    int64_t Min = 0;
    bool MaxGiven = false;
    int64_t Max = INT64_MAX;
    bool CycledGiven = false;
    bool Cycled = false;
    bool BlockSizeGiven = false;
    int32_t BlockSize = 0;
    bool CompressionAlgorithmGiven = false;
    uint8_t CompressionAlgorithm = 0;
    bool CompressionModeGiven = false;
    uint8_t CompressionMode = 0;
    bool DefaultGiven = false;
    TOAKVariant DefaultValue;
    bool MinValueGiven = false;
    TOAKVariant MinValue;
    bool MaxValueGiven = false;
    TOAKVariant MaxValue;

    // Copies every given part into the advanced definition.
    void FillAdvFieldDef(TOAKAdvFieldDef& def) const;
};

struct TOAKSQLIndexColumn {
    AnsiString Name;
    bool Descending = false;
    bool CaseInsensitive = false;
};

// A PRIMARY KEY, UNIQUE or INDEX element of a table element list.
struct TOAKSQLIndexElement {
    AnsiString Name;
    bool Unique = false;
    bool Primary = false;
    std::vector<TOAKSQLIndexColumn> Columns;
};

// The index columns joined by ";" (the separator of every field list of the table component): all of them, the
// descending ones and the case-insensitive ones.
void JoinIndexColumns(const std::vector<TOAKSQLIndexColumn>& columns, AnsiString& fields, AnsiString& descFields,
                      AnsiString& caseInsFields);

class TOAKDDLTableManipulation : public TOAKSQLCommand {
public:
    using TOAKSQLCommand::TOAKSQLCommand;

    const AnsiString& GetTableName() const { return FTableName; }
    const AnsiString& GetDatabaseFileName() const { return FDatabaseFileName; }
    const AnsiString& GetPassword() const { return FPassword; }
    bool GetInMemory() const { return FFlag; }
    const std::vector<std::unique_ptr<TSQLFieldDef>>& GetFieldDefs() const { return FFieldDefs; }
    const std::vector<TOAKSQLIndexElement>& GetIndexElements() const { return FIndexElements; }

protected:
    // "(" element {"," element} ")", from the current token; the cursor ends after ")".
    void ParseTableElements();
    void ParseTableNameHere() { ParseTableName(FDatabaseFileName, FTableName, FFlag, FPassword); }
    // 30246 for a token left over.
    void CheckEnd();
    // The table through a component (and a temporary "ExternalDb" database for another file).
    TOAKExternalTable OpenTable() const;
    // One advanced index definition per index element.
    void AddIndexDefs(TOAKAdvIndexDefs& defs) const;

    AnsiString FPassword;
    AnsiString FDatabaseFileName;
    AnsiString FTableName;
    std::vector<std::unique_ptr<TSQLFieldDef>> FFieldDefs;
    std::vector<TOAKSQLIndexElement> FIndexElements;
    bool FIfExists = false;

private:
    void ParseIndexElement(bool primary);
    void ParseIndexColumns(TOAKSQLIndexElement& element);
    void ParseColumn();
    void ParseColumnType(TSQLFieldDef& def);
    void ParseAutoincOptions(TSQLFieldDef& def);
    void ParseColumnOptions(TSQLFieldDef& def);
    // An integer token, optionally signed; errorCode otherwise.
    int64_t ParseSignedInteger(int32_t errorCode);
    // A value of DEFAULT, MINVALUE or MAXVALUE: NULL, a signed number or any other token's text.
    void ParseValue(TOAKVariant& value, int32_t errorCode);
};

class TOAKDDLCreateTable : public TOAKDDLTableManipulation {
public:
    using TOAKDDLTableManipulation::TOAKDDLTableManipulation;
    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;
};

class TOAKDDLDropTable : public TOAKDDLTableManipulation {
public:
    using TOAKDDLTableManipulation::TOAKDDLTableManipulation;
    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;
};

class TOAKDDLTruncateTable : public TOAKDDLTableManipulation {
public:
    using TOAKDDLTableManipulation::TOAKDDLTableManipulation;
    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;
};

enum TOAKAlterAction : uint8_t { aaAdd = 0, aaDrop = 1, aaModify = 2, aaRenameColumn = 3, aaRenameTo = 4 };

class TOAKDDLAlterTable : public TOAKDDLTableManipulation {
public:
    using TOAKDDLTableManipulation::TOAKDDLTableManipulation;
    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;
    TOAKAlterAction GetAction() const { return FAction; }

protected:
    TOAKAlterAction FAction = aaAdd;
    std::vector<AnsiString> FOldNames;
    std::vector<AnsiString> FNewNames;
    std::vector<AnsiString> FDropNames;
    AnsiString FNewTableName;
};

// RENAME [TABLE] old TO new.
class TOAKDDLRenameTable : public TOAKDDLAlterTable {
public:
    using TOAKDDLAlterTable::TOAKDDLAlterTable;
    void Parse() override;
};

class TOAKDDLCreateIndex : public TOAKSQLCommand {
public:
    using TOAKSQLCommand::TOAKSQLCommand;
    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;

private:
    bool FUnique = false;
    AnsiString FIndexName;
    AnsiString FDatabaseFileName;
    AnsiString FTableName;
    AnsiString FPassword;
    bool FInMemory = false;
    std::vector<TOAKSQLIndexColumn> FColumns;
};

class TOAKDDLDropIndex : public TOAKSQLCommand {
public:
    using TOAKSQLCommand::TOAKSQLCommand;
    void Parse() override;
    void Execute(bool requestLive, bool& readOnly) override;

private:
    AnsiString FIndexName;
    AnsiString FDatabaseFileName;
    AnsiString FTableName;
    AnsiString FPassword;
    bool FInMemory = false;
};
