// The operator base: life, iteration, opening, the row window and materialisation into a temporary table.
#include "db/sql/OAKAO.h"

#include <algorithm>

#include "db/components/OAKTable.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKDefinitions.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The column type of a result column: an AUTOINC type becomes the plain type of its base data type, so that a
// result row's NULL stays NULL instead of receiving a generated number.
uint8_t PlainColumnType(uint8_t type) {
    return IsAutoincAdvancedType(type) ? BaseTypeToAdvancedType(AdvancedTypeToBaseType(type)) : type;
}

// Both the operator's own fields and the rank columns are added through here. The order of the
// calls becomes the column order of the stored table, and FillResultTable relies on it when it
// numbers the columns it writes.
void AddColumn(TOAKTable& table, const TOAKFieldLink& link) {
    TOAKAdvFieldDef* def = table.GetAdvFieldDefs().AddFieldDef();
    def->Name = link.Name;
    def->AdvancedType = PlainColumnType(link.DataType);
    def->Size = link.Size;
    // A text whose length the expression cannot tell still needs a length to be stored.
    if (def->Size <= 0 && (IsStringOrGuidAdvancedType(def->AdvancedType) || IsBytesAdvancedType(def->AdvancedType)))
        def->Size = 255;
    def->BLOBCompressionAlgorithm = link.BlobCompressionAlgorithm;
    def->BLOBCompressionMode = link.BlobCompressionMode;
    // A computed column (an aggregate of a MEMO, an outer MEMO in a subquery's list) has no source column to copy
    // the BLOB settings from: it is stored with the engine's default block size.
    def->BLOBBlockSize = link.BlobBlockSize > 0 ? link.BlobBlockSize : OAKDefaultBLOBBlockSize;
}

}  // namespace

TOAKAO::TOAKAO(std::unique_ptr<TOAKAO> left, std::unique_ptr<TOAKAO> right, const AnsiString& tableName,
               const AnsiString& tableAlias)
    : FTableName(tableName),
      FTableAlias(tableAlias),
      FResultTable(std::make_unique<TOAKTable>(nullptr)),
      FSelectedFields(0, 100, 100),
      FLeft(std::move(left)),
      FRight(std::move(right)) {
    // The right child is visited last, so its session name wins when both children have one.
    // FDisableTempFiles is only ever switched on here: one child that has it set is enough.
    for (TOAKAO* child : {FLeft.get(), FRight.get()}) {
        if (child == nullptr) continue;
        if (child->FResultTable && !child->FResultTable->GetSessionName().empty())
            FResultTable->SetSessionName(child->FResultTable->GetSessionName());
        FDisableTempFiles = FDisableTempFiles || child->FDisableTempFiles;
    }
}

TOAKAO::~TOAKAO() {
    if (!FResultTable) return;
    try {
        // The lock is given up while the table still has its engine cursor, so before Close.
        // Unlocking and closing have a try block each, so that a failed unlock does not keep the
        // table from being closed and dropped.
        if (FIsBaseTable && FTablesLocked && FResultTable->GetEngineCursor() != nullptr)
            FResultTable->GetEngineCursor()->UnlockTable(1, true);
    } catch (...) {
    }
    // The links hold plain pointers to the result table and to the child operators, so they go
    // before the objects they point to.
    FFields.clear();
    try {
        FResultTable->Close();
        // Only a temporary table that this operator created is deleted. A result created under a
        // name given to SetResultTable is not marked temporary by CreateResultTable and stays.
        if (FResultTableCreated && FResultTable->GetTemporary()) FResultTable->DeleteTable();
    } catch (...) {
    }
    FResultTable.reset();
    FLeft.reset();
    FRight.reset();
}

int64_t TOAKAO::InternalRecordCount() { return FMaterialized ? FResultTable->GetRecordCount() : 0; }

// Iteration has two sources: the operator's own Internal methods until the rows are stored, the
// result table afterwards. FMaterialized switches First, Next, Eof and GetRecordCount together,
// and it may only change between passes, never during one.
void TOAKAO::First() {
    if (FMaterialized)
        FResultTable->First();
    else
        InternalFirst();
}

void TOAKAO::Next() {
    if (FMaterialized)
        FResultTable->Next();
    else
        InternalNext();
}

bool TOAKAO::Eof() { return FMaterialized ? FResultTable->GetEof() : InternalEof(); }

int64_t TOAKAO::GetRecordCount() { return FMaterialized ? FResultTable->GetRecordCount() : InternalRecordCount(); }

// The first condition is taken over as it is. A later one is merged into it by reference and is
// destroyed when this method returns.
void TOAKAO::AddFilter(std::unique_ptr<TOAKExpression> expression) {
    if (!expression) return;
    if (!FFilter)
        FFilter = std::move(expression);
    else
        FFilter->MergeConditions(*expression);
}

// Only notes the wish. CreateResultTable drops the name when there is a select list, unless this
// is the root operator and keepName is set; an empty name leads to a temporary table.
void TOAKAO::SetResultTable(bool inMemory, bool keepName, const AnsiString& databaseName, const AnsiString& tableName) {
    FResultInMemory = inMemory;
    FKeepResultName = keepName;
    FResultDatabaseName = databaseName;
    FResultTableName = tableName;
}

// Locks the base tables depth first, left before right, and stops at the first failure. Locks
// taken before that failure stay in place, each remembered by its own operator in FTablesLocked,
// so the caller has to call UnlockTables or let the destructors release them.
bool TOAKAO::LockTables() {
    if (FIsBaseTable) {
        TOAKCursor* cursor = FResultTable->GetEngineCursor();
        if (cursor == nullptr) return false;
        FTablesLocked = cursor->LockTable(1, 2, true, 20);
        return FTablesLocked;
    }
    bool result = FLeft == nullptr || FLeft->LockTables();
    if (result && FRight) result = FRight->LockTables();
    return result;
}

bool TOAKAO::UnlockTables() {
    if (FIsBaseTable) {
        // A table that holds no lock counts as released, so the tree can also be unlocked after a
        // LockTables that got only part of the way.
        if (!FTablesLocked) return true;
        TOAKCursor* cursor = FResultTable->GetEngineCursor();
        if (cursor == nullptr) return false;
        const bool released = cursor->UnlockTable(1, true);
        // A lock that could not be released stays noted, so a later call or the destructor tries
        // again.
        FTablesLocked = !released;
        return released;
    }
    bool result = FLeft == nullptr || FLeft->UnlockTables();
    if (result && FRight) result = FRight->UnlockTables();
    return result;
}

bool TOAKAO::OpenTables() {
    if (FIsBaseTable) {
        FResultTable->Open();
        return true;
    }
    bool result = FLeft == nullptr || FLeft->OpenTables();
    if (result && FRight) result = FRight->OpenTables();
    return result;
}

std::vector<TOAKFieldSource*> TOAKAO::GetConditionInputs() {
    std::vector<TOAKFieldSource*> inputs;
    // A condition over groups does not hold for the rows grouped: a constant FALSE below an aggregate without
    // GROUP BY would still leave its one row.
    if (FIsGroupBy) return inputs;
    for (TOAKAO* child : {FLeft.get(), FRight.get()})
        if (child != nullptr) inputs.push_back(child);
    return inputs;
}

// A window cuts rows in the order they arrive, so it is refused if DISTINCT or a sort order is
// already set; a sort order given after this call can stand beside a window. A count of -1 means
// no limit and 0 stores nothing. With first 3 and count 2, FillResultTable passes over rows 1 and
// 2 and stores at most two of the rest. A negative first becomes 1, which skips nothing.
void TOAKAO::SetRowWindow(int64_t first, int64_t count) {
    if (FDistinct) return;
    if (FSortFields && FSortFields->GetCount() > 0) return;
    FRowLimit = count;
    FFirstRow = first >= 0 ? first : 1;
}

// Opens the children before itself, because Materialize reads its rows through them. An operator
// without children is not materialised here and goes on delivering rows from its Internal methods.
void TOAKAO::Open(bool isRoot, bool caseInsensitive, bool partialCompare) {
    FIsRoot = isRoot;
    FOpened = true;
    if (!FIsBaseTable && FFilter) FFilter->BindToOperators(this, nullptr, nullptr);
    // Rows without any column read (COUNT(*) over them) still need a column to be stored.
    if (!FMaterialized && !FIsGroupBy && !FFields.empty() &&
        std::all_of(FFields.begin(), FFields.end(), [](const TOAKFieldLink& link) { return link.Hidden; })) {
        // This has to come before the children open: opening a child that has children of its own
        // stores its rows, and its columns are fixed from then on.
        FFields[0].Hidden = false;
        KeepField(0);
    }
    if (FLeft && !FLeft->FOpened) FLeft->Open(false, caseInsensitive, partialCompare);
    if (FRight && !FRight->FOpened) FRight->Open(false, caseInsensitive, partialCompare);
    // The child delivers its rows in ORDER BY order, so that the window takes the first rows of that order.
    if (FRowLimit > 0 && FSortFields && FLeft) {
        TOAKTable& childTable = *FLeft->FResultTable;
        childTable.SetIndexName(childTable.CreateTemporaryIndex(*FSortFields, *FSortDirections, *FSortCaseOptions));
    }
    // Materialize destroys both children, so neither FLeft nor FRight may be used after this line.
    if (FLeft || FRight) Materialize();
    if (FSortFields) {
        ApplyOrderBy(true);
        // The sort lists are read by the child's index, by Materialize and by ApplyOrderBy, so
        // they are freed last.
        FreeSortLists();
    }
}

namespace {

// Gives the raw bytes of a value as a map key, so two texts share a key only if they are identical
// byte for byte. The lower bound of 0 keeps a negative size from turning into a huge length in the
// cast.
std::string ValueBytes(const TOAKVariant& value) {
    return std::string(reinterpret_cast<const char*>(value.GetDataPointer()),
                       static_cast<size_t>(std::max(value.GetSize(), 0)));
}

}  // namespace

// Lets an index order MEMO fields by giving each distinct text an integer rank. The sort list and
// the DISTINCT index list are rewritten to name the rank columns, while FDistinctFieldNames keeps
// the real names. For the rows b, a, b, c the ranks are a 0, b 1 and c 2. It must run before
// CreateResultTable, which adds the rank columns and uses the rewritten lists.
void TOAKAO::RankTextFields() {
    FTextRanks.clear();
    FDistinctIndexFields = FDistinctFieldNames;
    // The rank column of a MEMO field of this name, made when first asked for; empty for any other field.
    const auto rankOf = [this](const AnsiString& name) -> AnsiString {
        int32_t fieldNo = -1;
        for (size_t f = 0; f < FFields.size() && fieldNo < 0; ++f)
            if (!FFields[f].Hidden && SameText(FFields[f].Name, name)) fieldNo = static_cast<int32_t>(f);
        if (fieldNo < 0 || !IsMemoAdvancedType(FFields[static_cast<size_t>(fieldNo)].DataType)) return AnsiString();
        // A field named by both ORDER BY and DISTINCT, or named twice, shares one rank column.
        for (const TTextRank& known : FTextRanks)
            if (known.FieldNo == fieldNo) return known.Name;
        TTextRank text;
        text.FieldNo = fieldNo;
        text.Name = FreeFieldName("ORDER_RANK" + IntToStr(static_cast<int32_t>(FTextRanks.size())), FFields.size());
        FTextRanks.push_back(std::move(text));
        return FTextRanks.back().Name;
    };
    if (FSortFields)
        for (int i = 0; i < FSortFields->GetCount(); ++i) {
            const AnsiString rank = rankOf(FSortFields->Get(i));
            if (!rank.empty()) FSortFields->Put(i, rank);
        }
    if (FDistinct) {
        // The list is rebuilt in its old order with ";" between the names; only MEMO names are
        // replaced, so "ID;Notes" with a MEMO Notes keeps ID and gets the rank column's name
        // second.
        FDistinctIndexFields.clear();
        for (const AnsiString& name : SplitFieldNames(FDistinctFieldNames)) {
            const AnsiString rank = rankOf(name);
            FDistinctIndexFields += (FDistinctIndexFields.empty() ? "" : ";") + (rank.empty() ? name : rank);
        }
    }
    if (FTextRanks.empty()) return;
    // The texts are read in a pass of their own over the rows: a rank needs all of them.
    std::vector<std::vector<std::unique_ptr<TOAKVariant>>> texts(FTextRanks.size());
    // FillResultTable goes over the same rows again, so the source must be able to restart from
    // First.
    for (First(); !Eof(); Next())
        for (size_t r = 0; r < FTextRanks.size(); ++r) {
            GetFieldValue(FFieldValue, FTextRanks[r].FieldNo, true);
            // The emplace does two jobs: it tells whether these bytes were met before, so each
            // text is kept once, and it makes the map entry that receives the real rank below.
            // NULL gets no entry and so no rank.
            if (FFieldValue.IsNull() || !FTextRanks[r].Ranks.emplace(ValueBytes(FFieldValue), 0).second) continue;
            texts[r].push_back(std::make_unique<TOAKVariant>());
            texts[r].back()->Assign(FFieldValue, true);
        }
    FFieldValue.Clear(0);
    for (size_t r = 0; r < FTextRanks.size(); ++r) {
        std::vector<std::unique_ptr<TOAKVariant>>& values = texts[r];
        // Compared as the text columns of a sort compare: case-sensitive, by the collation.
        std::sort(values.begin(), values.end(),
                  [](const std::unique_ptr<TOAKVariant>& a, const std::unique_ptr<TOAKVariant>& b) {
                      return a->Compare(*b, false, false, false) == cmpLess;
                  });
        int64_t rank = 0;
        for (size_t v = 0; v < values.size(); ++v) {
            // The rank rises only when the collation sees a difference. Texts with different bytes
            // that compare as equal share a rank, so DISTINCT treats them as one: if the first two
            // of three sorted texts are equal, the ranks are 0, 0, 1.
            if (v > 0 && values[v]->Compare(*values[v - 1], false, false, false) != cmpEqual) ++rank;
            FTextRanks[r].Ranks[ValueBytes(*values[v])] = rank;
        }
    }
}

void TOAKAO::ReadTextRank(const TTextRank& text, TOAKVariant& value) {
    GetFieldValue(value, text.FieldNo, true);
    if (value.IsNull()) return;
    // The text is the key, so it must be looked up before Clear drops it. NULL has returned
    // already and stays NULL in the rank column.
    const auto found = text.Ranks.find(ValueBytes(value));
    value.Clear(0);
    if (found != text.Ranks.end()) value.SetAsInt64(found->second);
}

// Stores the operator's rows in FResultTable and makes that table its only source. The order
// matters: ranks come first because they add columns, the fill reads through the children, the
// links are then turned to the table, and only after that may the children go.
void TOAKAO::Materialize() {
    if (FMaterialized) return;
    RankTextFields();
    TStringList sourceNames;
    TStringList outputNames;
    CreateResultTable(sourceNames, outputNames);
    FillResultTable();
    // With a row limit CreateResultTable has already defined and selected a sort index.
    // FillResultTable has set FRowLimit back to -1 by now, so it is the empty index name that
    // tells the two cases apart.
    if (FSortFields) {
        // Until the projection is applied the result's columns carry the source names, which are unique; the
        // output names may repeat (two tables' columns of one name), so the sort index is made here, also under
        // DISTINCT.
        if (FRowLimit == -1 && FResultTable->GetIndexName().empty()) {
            AnsiString fields, descending, caseInsensitive;
            SortOrderToIndexFields(*FSortFields, *FSortDirections, *FSortCaseOptions, fields, descending,
                                   caseInsensitive);
            const AnsiString indexName = MakeUniqueName("TEMPORARY_INDEX_");
            FResultTable->AddIndex(indexName, fields, TIndexOptions(), caseInsensitive, descending);
            FResultTable->SetIndexName(indexName);
        }
        // An index made later is made over the projection, whose columns carry the output names.
        for (int i = 0; i < FSortFields->GetCount(); ++i) {
            // If Name is shown as Customer, the sort entry Name becomes Customer. A rank column is
            // not in sourceNames, so its entry stays as it is.
            const int at = sourceNames.IndexOf(FSortFields->Get(i));
            if (at >= 0 && !outputNames.Get(at).empty()) FSortFields->Put(i, outputNames.Get(at));
        }
    }
    if (sourceNames.GetCount() > 0) FResultTable->ApplyProjection(sourceNames, outputNames);
    RelinkFields();
    // Set only after the fill, since First, Next and Eof would otherwise read the half-filled
    // result instead of the source rows.
    FMaterialized = true;
    FreeGroupTable();
    // RelinkFields has cleared every SourceOperator, so no field link points to the children any
    // more. Destroying them also drops the temporary tables they created.
    FLeft.reset();
    FRight.reset();
}

// Defines and opens the empty result table, and fills two parallel lists for the projection: the
// column's name in the table and the name it is to carry.
void TOAKAO::CreateResultTable(TStringList& sourceNames, TStringList& outputNames) {
    TOAKTable& table = *FResultTable;
    table.GetFieldDefs()->Clear();
    table.GetIndexDefs()->Clear();
    table.GetAdvFieldDefs().Clear();
    table.GetAdvIndexDefs().Clear();
    if (FSelectedFields.GetCount() > 0) {
        if (!(FIsRoot && FKeepResultName)) {
            FResultTableName.clear();
            FResultDatabaseName.clear();
        }
        for (int32_t i = 0; i < FSelectedFields.GetCount(); ++i) {
            const int32_t fieldNo = FSelectedFields[i];
            // The select list holds indexes into FFields; at() throws for one outside the list.
            const TOAKFieldLink& link = FFields.at(static_cast<size_t>(fieldNo));
            if (link.Hidden)
                throw EOAKException(
                    10312,
                    "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
                    {FTableName, link.Name, link.DisplayName, fieldNo});
            if (!link.DisplayName.empty()) {
                sourceNames.Add(link.Name);
                outputNames.Add(link.DisplayName);
            }
        }
        // All visible fields are stored in FFields order, not just the selected ones, because
        // FillResultTable writes them that way. The select list takes effect through the name
        // lists.
        for (const TOAKFieldLink& link : FFields)
            if (!link.Hidden) AddColumn(table, link);
    } else {
        for (const TOAKFieldLink& link : FFields) {
            if (link.Hidden) continue;
            sourceNames.Add(link.Name);
            // An empty output name marks a column without a new name; Materialize leaves sort
            // entries for such columns unchanged.
            outputNames.Add(AnsiString());
            AddColumn(table, link);
        }
    }
    // The rank columns come after the operator's own columns; the projection leaves them out.
    for (const TTextRank& text : FTextRanks) {
        TOAKFieldLink rank;
        rank.Name = text.Name;
        rank.DataType = aftLargeInt;
        AddColumn(table, rank);
    }
    // The limit has to be tested here, before the fill resets it.
    if (FRowLimit >= 0 && FSortFields) {
        TOAKAdvIndexDef* index = table.GetAdvIndexDefs().AddIndexDef();
        index->Name = MakeUniqueName("TEMPORARY_INDEX_");
        SortOrderToIndexFields(*FSortFields, *FSortDirections, *FSortCaseOptions, index->Fields, index->DescFields,
                               index->CaseInsFields);
        table.SetIndexName(index->Name);
    }
    if (!FResultTableName.empty()) {
        table.SetDatabaseName(FResultDatabaseName);
        table.SetTableName(FResultTableName);
        table.SetInMemory(FResultInMemory);
    } else {
        table.SetInMemory(false);
        table.SetTemporary(true);
        table.SetNoTemporaryFiles(FDisableTempFiles);
        // The check puts each candidate name on the table itself, because GetExists is asked of
        // that table. The outer call then sets the name that was chosen.
        table.SetTableName(MakeUniqueName("TEMPORARY_TABLE_", [&table](const AnsiString& name) {
            table.SetTableName(name);
            return !table.GetExists();
        }));
    }
    if (FDistinct) {
        TOAKAdvIndexDef* index = table.GetAdvIndexDefs().AddIndexDef();
        index->Name = MakeUniqueName("TEMPORARY_INDEX_");
        // These names come from RankTextFields, so a MEMO field is indexed by its rank column
        // instead of its text.
        index->Fields = FDistinctIndexFields;
        index->Options = aioUnique;
    }
    table.CreateTable();
    // Noted before Open, so that the destructor still deletes a temporary table whose opening
    // throws.
    FResultTableCreated = true;
    table.Open();
}

void TOAKAO::FillResultTable() {
    TOAKTable& table = *FResultTable;
    // The previous row's DISTINCT values: runs of equal rows cost no insert.
    std::vector<TOAKVariant> previous(static_cast<size_t>(FDistinct ? FDistinctFieldCount : 0));
    bool hasPrevious = false;
    // Counts posted rows only, so rows dropped by the filter or by DISTINCT do not use up the row
    // limit.
    int64_t stored = 0;
    int64_t ordinal = 0;
    First();
    while (!Eof()) {
        ++ordinal;
        if (FRowLimit >= 0 && stored >= FRowLimit) break;
        if (FFirstRow >= 0 && ordinal < FFirstRow) {
            Next();
            continue;
        }
        if (FFilter && !FFilter->GetBoolResult()) {
            Next();
            continue;
        }
        if (FDistinct) {
            bool duplicate = true;
            // The loop does not stop at the first difference, because every value has to be copied
            // into previous for the next row. For the rows 1, 1, 2, 1 the second is skipped here,
            // while the last differs from its neighbour and is left to the unique index.
            for (int32_t i = 0; i < FDistinctFieldCount; ++i) {
                GetFieldValue(FFieldValue, FDistinctFieldNos[static_cast<size_t>(i)], true);
                TOAKVariant& last = previous[static_cast<size_t>(i)];
                if (hasPrevious && FFieldValue.Compare(last, false, false, false) != cmpEqual) duplicate = false;
                last.Assign(FFieldValue, true);
            }
            // The first row has nothing to compare with and leaves duplicate at true, so
            // hasPrevious must be tested too.
            const bool skip = hasPrevious && duplicate;
            hasPrevious = true;
            if (skip) {
                Next();
                continue;
            }
        }
        table.Append();
        // Counts stored columns, not fields. With A, a hidden B and C, A goes to column 0 and C to
        // 1, and the first rank column is 2.
        int32_t column = 0;
        for (int32_t fieldNo = 0; fieldNo < GetFieldCount(); ++fieldNo) {
            if (FFields[static_cast<size_t>(fieldNo)].Hidden) continue;
            GetFieldValue(FFieldValue, fieldNo, true);
            table.SetFieldValue(FFieldValue, column++);
            FFieldValue.Clear(0);
        }
        for (const TTextRank& text : FTextRanks) {
            ReadTextRank(text, FFieldValue);
            table.SetFieldValue(FFieldValue, column++);
            FFieldValue.Clear(0);
        }
        // The unique DISTINCT index refuses a row equal to one stored earlier.
        if (FDistinct && !table.CheckRecordConstraints()) {
            table.Cancel();
        } else {
            table.Post();
            ++stored;
        }
        Next();
    }
    // The window is used up once the rows are stored, and Materialize reads the -1 right after
    // this call.
    if (FRowLimit >= 0) FRowLimit = -1;
}

void TOAKAO::RelinkFields() {
    int32_t column = 0;
    // The origins are traced in a pass of their own, while all links still name their old sources;
    // the loop below erases these.
    for (size_t i = 0; i < FFields.size(); ++i) TraceOrigin(static_cast<int32_t>(i), FFields[i]);
    for (size_t i = 0; i < FFields.size(); ++i) {
        TOAKFieldLink& link = FFields[i];
        if (FIsRoot && link.Hidden && FSelectedFields.Contains(static_cast<int32_t>(i)))
            throw EOAKException(
                10314, "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
                {FTableName, link.Name, link.DisplayName, static_cast<int32_t>(i)});
        link.SourceOperator = nullptr;
        // The value was computed during the fill and is now a plain column, so the expression and
        // its flags are dropped.
        link.Expression.reset();
        link.IsExpression = false;
        link.IsAggregated = false;
        // A hidden field is not in the result: it has nothing left to read.
        link.SourceTable = link.Hidden ? nullptr : FResultTable.get();
        link.SourceFieldNo = link.Hidden ? 0 : column++;
    }
}

// Builds a link through which a parent reads a child's field, copying its type, size and BLOB
// settings. A child with a field list shows its display names: a field Total displayed as Sum is
// linked as Sum. The child is held as a plain pointer, which RelinkFields clears before
// Materialize destroys the child.
TOAKFieldLink TOAKAO::LinkToChildField(TOAKAO* child, int32_t childFieldNo, bool hidden) const {
    const TOAKFieldLink& source = child->FFields.at(static_cast<size_t>(childFieldNo));
    TOAKFieldLink link;
    link.Name = child->FFieldListSet && !source.DisplayName.empty() ? source.DisplayName : source.Name;
    link.DataType = source.DataType;
    link.Size = source.Size;
    link.Precision = source.Precision;
    link.BlobCompressionAlgorithm = source.BlobCompressionAlgorithm;
    link.BlobCompressionMode = source.BlobCompressionMode;
    link.BlobBlockSize = source.BlobBlockSize;
    link.SourceOperator = child;
    link.SourceFieldNo = childFieldNo;
    link.Hidden = hidden;
    return link;
}
