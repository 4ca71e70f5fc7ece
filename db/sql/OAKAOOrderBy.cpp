// ORDER BY: the three-list sort order, its text form, and the index that gives the order.
#include "db/components/OAKTable.h"
#include "db/sql/OAKAO.h"
#include "db/storage/OAKException.h"
#include "platform/data/DB.h"
#include "platform/os/Collation.h"
#include "platform/rtl/Strings.h"

namespace {

void SplitInto(const AnsiString& text, TStringList& list) {
    for (const AnsiString& name : SplitFieldNames(text)) list.Add(name);
}

// Keeps field i only where options entry i equals wanted; a null options list keeps every field,
// and fields past the end of a shorter list are dropped. Fields A, B, C with options ASC, DESC,
// DESC and wanted DESC give "B;C".
AnsiString JoinWhere(const TStringList& fields, const TStringList* options, const char* wanted) {
    AnsiString text;
    for (int i = 0; i < fields.GetCount(); ++i) {
        if (options != nullptr && (i >= options->GetCount() || options->Get(i) != wanted)) continue;
        if (!text.empty()) text += ';';
        text += fields.Get(i);
    }
    return text;
}

}  // namespace

// Appends to the three output lists without clearing them, so they must arrive empty for entry i
// of each to describe the same field. NAME, AGE with AGE descending and NAME caseless gives
// directions ASC, DESC and cases NO_CASE, CASE.
void ParseSortOrder(const AnsiString& fields, const AnsiString& descending, const AnsiString& caseInsensitive,
                    TStringList& caseList, TStringList& directionList, TStringList& fieldList) {
    SplitInto(fields, fieldList);
    TStringList work;
    SplitInto(descending, work);
    for (int i = 0; i < fieldList.GetCount(); ++i)
        directionList.Add(work.IndexOf(AnsiUpperCase(fieldList.Get(i))) >= 0 ? "DESC" : "ASC");
    // Without this, the descending fields would also count as case-insensitive.
    work.Clear();
    SplitInto(caseInsensitive, work);
    for (int i = 0; i < fieldList.GetCount(); ++i)
        caseList.Add(work.IndexOf(fieldList.Get(i)) >= 0 ? "NO_CASE" : "CASE");
}

void SortOrderToIndexFields(const TStringList& fieldList, const TStringList& directionList, const TStringList& caseList,
                            AnsiString& fields, AnsiString& descending, AnsiString& caseInsensitive) {
    fields = JoinWhere(fieldList, nullptr, nullptr);
    descending = JoinWhere(fieldList, &directionList, "DESC");
    caseInsensitive = JoinWhere(fieldList, &caseList, "NO_CASE");
}

void TOAKAO::ResetSortLists() {
    FSortFields = std::make_unique<TStringList>();
    FSortDirections = std::make_unique<TStringList>();
    FSortCaseOptions = std::make_unique<TStringList>();
}

void TOAKAO::FreeSortLists() {
    FSortFields.reset();
    FSortDirections.reset();
    FSortCaseOptions.reset();
}

void TOAKAO::SetOrderBy(const AnsiString& fields, const AnsiString& descending, const AnsiString& caseInsensitive) {
    // Fresh lists drop any earlier order, which the appending parse would otherwise extend.
    ResetSortLists();
    ParseSortOrder(fields, descending, caseInsensitive, *FSortCaseOptions, *FSortDirections, *FSortFields);
    if (FDistinct) SetDistinctFields(FDistinctFieldNames);
}

void TOAKAO::ApplyOrderBy(bool freeLists) {
    if (!FResultTable) throw EOAKException(10308, "Nil pointer occured");
    // An index already chosen wins over the sort lists, which then stay allocated even when
    // freeLists is set.
    if (!FSortFields || FSortFields->GetCount() == 0 || !FResultTable->GetIndexName().empty()) return;
    FResultTable->SetIndexName(
        FResultTable->CreateTemporaryIndex(*FSortFields, *FSortDirections, *FSortCaseOptions, FOrderReadAlong));
    // The table operator passes false under DISTINCT, because SortByOrderAndDistinct still reads
    // these lists afterwards.
    if (freeLists) FreeSortLists();
}

// n is the zero-based place in the select list, mapped through FSelectedFields to an FFields
// entry; the error reports it one-based, so n = -1 is shown as 0.
AnsiString TOAKAO::GetOrderByFieldName(int32_t n) const {
    if (n < 0 || n >= FSelectedFields.GetCount())
        throw EOAKException(20243, "Invalid field number in ORDER BY clause: %d", {n + 1});
    return FFields.at(static_cast<size_t>(FSelectedFields[n])).DisplayName;
}

void TOAKAO::SortByOrderAndDistinct() {
    TStringList fields;
    TStringList directions;
    TStringList cases;
    if (FSortFields) {
        fields.AddStrings(*FSortFields);
        directions.AddStrings(*FSortDirections);
        cases.AddStrings(*FSortCaseOptions);
    }
    // Ties on the ORDER BY fields are broken by the remaining DISTINCT fields.
    for (const AnsiString& name : SplitFieldNames(FDistinctFieldNames)) {
        // A field already in ORDER BY keeps its place and direction: DISTINCT on A, B with ORDER
        // BY B DESC sorts by B DESC, then A ASC.
        if (fields.IndexOf(name) >= 0) continue;
        fields.Add(name);
        directions.Add("ASC");
        cases.Add("CASE");
    }
    FResultTable->SortByFields(fields, directions, cases);
    // With the lists gone, a later ApplyOrderBy returns without building an index.
    FreeSortLists();
}
