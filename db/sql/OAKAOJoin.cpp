// The join operator: key resolution, the merge of key-sorted children, nested pairs and outer rows.
#include "db/sql/OAKAOJoin.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "db/components/OAKTable.h"
#include "db/sql/OAKAOTableExpr.h"
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr const char* kDifferentLengths = "Error - different lists length. L1 = %d, L2 = %d";
constexpr const char* kInvalidJoinField =
    "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d";

}  // namespace

// Takes over both children and the ON condition, resolves the keys to field numbers, wraps sides
// keyed on MEMO texts, sorts both sides on their keys and then builds the joined field list. The
// order matters: wrapping renumbers the keys, and both the sort and the field list use the new
// numbers.
TOAKAOJoin::TOAKAOJoin(std::unique_ptr<TOAKAO> left, std::unique_ptr<TOAKAO> right, TOAKJoinType joinType, bool natural,
                       const TOAKFields* leftKeys, const TOAKFields* rightKeys,
                       std::unique_ptr<TOAKExpression> onCondition)
    : TOAKAO(std::move(left), std::move(right), AnsiString(), AnsiString()),
      FJoinType(joinType),
      FJoinCondition(std::move(onCondition)) {
    const int32_t leftCount = leftKeys != nullptr ? leftKeys->GetCount() : 0;
    const int32_t rightCount = rightKeys != nullptr ? rightKeys->GetCount() : 0;
    // An inner join with neither keys nor a condition pairs all rows with all rows, so it becomes
    // a cross join, whose record count is a plain product.
    if (FJoinType == jtInner && !natural && leftCount == 0 && rightCount == 0 &&
        (!FJoinCondition || FJoinCondition->IsEmpty()))
        FJoinType = jtCross;
    if (FJoinCondition && FJoinCondition->IsEmpty()) FJoinCondition.reset();
    // A natural join finds its own pairs below and ignores the key lists, so their lengths are
    // compared only for the other joins.
    if (!natural && leftCount != rightCount) throw EOAKException(10330, kDifferentLengths, {leftCount, rightCount});
    FOuterLeft = FJoinType == jtLeft || FJoinType == jtFull;
    FOuterRight = FJoinType == jtRight || FJoinType == jtFull;

    // Natural keys are the fields whose names agree without regard to case. A name that occurs
    // twice on one side gives two pairs, and both must then match.
    if (natural) {
        for (int32_t r = 0; r < FRight->GetFieldCount(); ++r)
            for (int32_t l = 0; l < FLeft->GetFieldCount(); ++l) {
                const AnsiString name = FLeft->GetField(l).Name;
                if (!SameText(name, FRight->GetField(r).Name)) continue;
                FLeftKeys.push_back(l);
                FRightKeys.push_back(r);
                // The numbers l and r are already stored, so these lookups take no result list;
                // their flags are those ResolveKey uses.
                FLeft->FindFields(name, AnsiString(), false, false, nullptr, true);
                FRight->FindFields(FRight->GetField(r).Name, AnsiString(), false, false, nullptr, true);
            }
    } else {
        // A pair may name its fields in either order: each is looked for in both children, and a pair whose
        // first field is on the right is exchanged.
        for (int32_t i = 0; i < leftCount; ++i) {
            const TOAKSelectListItem& a = leftKeys->GetItem(i);
            const TOAKSelectListItem& b = rightKeys->GetItem(i);
            std::vector<int32_t> found;
            const int32_t aLeft = FLeft->MatchFields(a.TableQualifier, a.FieldName, false, found);
            const int32_t aRight = FRight->MatchFields(a.TableQualifier, a.FieldName, false, found);
            const int32_t bLeft = FLeft->MatchFields(b.TableQualifier, b.FieldName, false, found);
            const int32_t bRight = FRight->MatchFields(b.TableQualifier, b.FieldName, false, found);
            // The same name on both sides, as in id = id, is one field per child and not two
            // fields of one table, so it is exempt from the check below.
            const bool sameItem = SameText(a.FieldName, b.FieldName) && SameText(a.TableQualifier, b.TableQualifier);
            if (!sameItem && aLeft == 1 && bLeft == 1 && aRight == 0 && bRight == 0)
                throw EOAKException(10334,
                                    "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = "
                                    "%d, No2 = %d.",
                                    {a.FieldName, b.FieldName, i, i});
            // For ON r.id = l.id with l on the left, a is found 0 times left and once right, and b
            // once left, so the pair is exchanged. A name that the left child also has keeps its
            // written place.
            const bool exchanged = aLeft == 0 && aRight >= 1 && bLeft >= 1;
            const TOAKSelectListItem& leftItem = exchanged ? b : a;
            const TOAKSelectListItem& rightItem = exchanged ? a : b;
            FLeftKeys.push_back(ResolveKey(*FLeft, leftItem, i, 10331));
            FRightKeys.push_back(ResolveKey(*FRight, rightItem, i, 10332));
        }
        if (FLeftKeys.size() != FRightKeys.size())
            throw EOAKException(10332, kDifferentLengths,
                                {static_cast<int32_t>(FLeftKeys.size()), static_cast<int32_t>(FRightKeys.size())});
    }

    // A table read in place is sorted by an index of its own, whose key cannot order MEMO texts: a side keyed on
    // one is read through a result of its own, which sorts the texts themselves. Over a derived table's field list
    // that result has the selected fields only.
    bool leftWrapped = false, rightWrapped = false;
    // The loop works on pointers to the members, so that replacing a child or renumbering its keys
    // changes FLeft, FRight and the key lists themselves.
    for (auto [child, keys, wrapped] :
         {std::tuple(&FLeft, &FLeftKeys, &leftWrapped), std::tuple(&FRight, &FRightKeys, &rightWrapped)}) {
        if (!(*child)->GetIsBaseTable()) continue;
        const TOAKAO& side = **child;
        if (std::none_of(keys->begin(), keys->end(),
                         [&side](int32_t k) { return IsMemoAdvancedType(side.GetField(k).DataType); }))
            continue;
        // Maps a field number of the table to its number in the wrapping result. Without a field
        // list the two are the same.
        std::vector<int32_t> numbers(static_cast<size_t>((*child)->GetFieldCount()));
        for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int32_t>(i);
        if ((*child)->GetFieldListSet()) {
            // With a field list, the visible selected fields are numbered in selection order and
            // the rest stay at -1. Of four fields with 3 and 1 selected, the map is -1, 1, -1, 0,
            // so key 3 becomes key 0.
            std::fill(numbers.begin(), numbers.end(), -1);
            int32_t at = 0;
            const TOAKIntegerArray& selected = (*child)->GetSelectedFields();
            for (int32_t n = 0; n < selected.GetCount(); ++n)
                if (!(*child)->GetField(selected[n]).Hidden) numbers[static_cast<size_t>(selected[n])] = at++;
            // A key the result would not contain could not be read from it, so such a side stays
            // unwrapped.
            if (std::any_of(keys->begin(), keys->end(), [&](int32_t k) { return numbers[static_cast<size_t>(k)] < 0; }))
                continue;
        }
        *child = std::make_unique<TOAKAOTableExpr>(std::move(*child));
        for (int32_t& k : *keys) k = numbers[static_cast<size_t>(k)];
        *wrapped = true;
    }

    AnsiString leftSort, rightSort;
    // Both sort lists name the keys in pair order. The merge in Advance depends on this: it moves
    // the right side forward past lower keys and would miss partners if the sides were ordered
    // differently.
    for (size_t k = 0; k < FLeftKeys.size(); ++k) {
        leftSort += (leftSort.empty() ? "" : ";") + FLeft->GetField(FLeftKeys[k]).Name;
        rightSort += (rightSort.empty() ? "" : ";") + FRight->GetField(FRightKeys[k]).Name;
    }
    if (!leftSort.empty()) FLeft->SetOrderBy(leftSort, "", "");
    if (!rightSort.empty()) FRight->SetOrderBy(rightSort, "", "");

    // Left fields come first, then the right ones, so right field r has the number left count + r.
    // With five left fields, right key 2 is field 7.
    for (TOAKAO* child : {FLeft.get(), FRight.get()})
        for (int32_t i = 0; i < child->GetFieldCount(); ++i) {
            TOAKFieldLink link = LinkToChildField(child, i, child->GetField(i).Hidden);
            link.DisplayName.clear();
            FFields.push_back(std::move(link));
        }
    // The keys of a side read through a result of its own are kept in that result.
    for (const int32_t k : FLeftKeys)
        if (leftWrapped) KeepField(k);
    for (const int32_t k : FRightKeys)
        if (rightWrapped) KeepField(FLeft->GetFieldCount() + k);
    MakeUniqueFieldNames();
    FMaterialized = false;
}

TOAKAOJoin::~TOAKAOJoin() { FreeGroup(); }

// Finds the one field of the child that the item names. No match and an ambiguous name both throw,
// with the caller's code telling the side: 10331 left, 10332 right.
int32_t TOAKAOJoin::ResolveKey(TOAKAO& child, const TOAKSelectListItem& item, int32_t index, int32_t code) {
    TOAKIntegerArray found(0, 16, 16);
    const int32_t count = child.FindFields(item.FieldName, item.TableQualifier, false, false, &found, true);
    if (count != 1) throw EOAKException(code, kInvalidJoinField, {item.TableQualifier, item.FieldName, index, count});
    return found[0];
}

std::vector<TOAKFieldSource*> TOAKAOJoin::GetConditionInputs() {
    // For an outer join, a condition tested on one input before joining does not give the same
    // rows as one tested afterwards, so no inputs are offered.
    if (FJoinType != jtInner && FJoinType != jtCross) return {};
    return TOAKAO::GetConditionInputs();
}

void TOAKAOJoin::Open(bool isRoot, bool caseInsensitive, bool partialCompare) {
    // The condition must be bound before rows are read, because positioning on the first row
    // already evaluates it.
    if (FJoinCondition) FJoinCondition->BindToOperators(this, nullptr, nullptr);
    TOAKAO::Open(isRoot, caseInsensitive, partialCompare);
}

int64_t TOAKAOJoin::InternalRecordCount() {
    if (FMaterialized) return FResultTable->GetRecordCount();
    if (FJoinType == jtCross) return FLeft->GetRecordCount() * FRight->GetRecordCount();
    return 0;
}

// Compares the current left row with the current right row, the first unequal pair deciding. Keys
// (1, 5) against (1, 7) give cmpLess from the second pair.
uint8_t TOAKAOJoin::CompareKeys() {
    for (size_t k = 0; k < FLeftKeys.size(); ++k) {
        FLeft->GetFieldValue(FLeftValue, FLeftKeys[k], true);
        FRight->GetFieldValue(FRightValue, FRightKeys[k], true);
        const uint8_t result = FLeftValue.Compare(FRightValue, true, false, false);
        if (result != cmpEqual) return result;
    }
    return cmpEqual;
}

// A NULL equals nothing in a join, so one NULL among the keys is enough to leave the left row
// without a partner.
bool TOAKAOJoin::LeftKeyHasNull() {
    for (int32_t fieldNo : FLeftKeys) {
        FLeft->GetFieldValue(FLeftValue, fieldNo, true);
        if (FLeftValue.IsNull()) return true;
    }
    return false;
}

// Tells whether the left row repeats the key of the saved group, in which case the right side has
// already moved past its partners and must go back.
bool TOAKAOJoin::SameAsGroupKey() {
    if (!FGroupHeld) return false;
    for (size_t k = 0; k < FLeftKeys.size(); ++k) {
        FLeft->GetFieldValue(FLeftValue, FLeftKeys[k], true);
        if (FLeftValue.Compare(FGroupKey[k], true, false, false) != cmpEqual) return false;
    }
    return true;
}

// Call with the right side on the first row that equals the left key. Keeps that position, its
// ordinal and a copy of the key for later left rows with the same key.
void TOAKAOJoin::SaveGroup() {
    FreeGroup();
    FGroupStart = FRight->GetResultTable()->GetBookmark();
    FGroupOrdinal = FInnerOrdinal;
    if (FGroupKey.size() != FLeftKeys.size()) FGroupKey = std::vector<TOAKVariant>(FLeftKeys.size());
    for (size_t k = 0; k < FLeftKeys.size(); ++k) {
        FGroupKey[k].Clear(0);
        FLeft->GetFieldValue(FGroupKey[k], FLeftKeys[k], true);
    }
    FGroupHeld = true;
}

void TOAKAOJoin::ReturnToGroup() {
    FRight->GetResultTable()->GotoBookmark(FGroupStart);
    // The ordinal must go back with the cursor, or MarkMatched would mark the wrong right rows.
    FInnerOrdinal = FGroupOrdinal;
}

void TOAKAOJoin::FreeGroup() {
    // A bookmark is a plain heap block (TDataSet::FreeBookmark); it outlives the child once the join has
    // materialised.
    std::free(FGroupStart);
    FGroupStart = nullptr;
    FGroupHeld = false;
}

bool TOAKAOJoin::ConditionHolds() { return !FJoinCondition || FJoinCondition->GetBoolResult(); }

void TOAKAOJoin::MarkMatched() {
    FOuterMatched = true;
    if (!FOuterRight) return;
    // The marks grow on demand: a first match at ordinal 4 makes five entries, the first four
    // false. NextUnmatchedRight takes rows beyond the end as unmatched.
    if (FInnerOrdinal >= static_cast<int64_t>(FInnerMatched.size()))
        FInnerMatched.resize(static_cast<size_t>(FInnerOrdinal) + 1, false);
    FInnerMatched[static_cast<size_t>(FInnerOrdinal)] = true;
}

void TOAKAOJoin::InternalFirst() {
    FreeGroup();
    FLeftIsNull = FRightIsNull = false;
    FPhase = 0;
    FScanning = FStepInner = FStepOuter = false;
    FInnerMatched.clear();
    FInnerOrdinal = 0;
    FAtEnd = false;
    FLeft->First();
    FRight->First();
    Advance();
}

void TOAKAOJoin::InternalNext() {
    if (!FAtEnd) Advance();
}

// Goes forward from the current right row to one without a mark and shows it with a NULL left
// side, or sets the end.
void TOAKAOJoin::NextUnmatchedRight() {
    for (;;) {
        if (FRight->Eof()) {
            FAtEnd = true;
            return;
        }
        const size_t at = static_cast<size_t>(FInnerOrdinal);
        if (at >= FInnerMatched.size() || !FInnerMatched[at]) {
            FLeftIsNull = true;
            // The ordinal is already that of the following row, so the next call to Advance moves
            // only the cursor.
            ++FInnerOrdinal;
            return;
        }
        FRight->Next();
        ++FInnerOrdinal;
    }
}

// Delivers one joined row per call and keeps its place in the flags. With left keys 1, 2, 2 and
// right keys 2, 2, 3, key 1 has no partner, the first 2 saves the group and gives two rows, and
// the second 2 returns to it for two more.
void TOAKAOJoin::Advance() {
    const bool keyed = !FLeftKeys.empty();
    FLeftIsNull = FRightIsNull = false;
    // The cursors must stand still while a delivered row is being read, so the step past it waits
    // until this call.
    if (FStepOuter) {
        FStepOuter = false;
        FLeft->Next();
    }
    if (FStepInner) {
        FStepInner = false;
        if (FPhase == 0) {
            FRight->Next();
            ++FInnerOrdinal;
        }
    }
    if (FPhase == 1) {
        // The right rows no left row matched, each once.
        FRight->Next();
        NextUnmatchedRight();
        return;
    }
    for (;;) {
        if (!FScanning) {
            if (FLeft->Eof()) {
                if (!FOuterRight) {
                    FAtEnd = true;
                    return;
                }
                // The left side is used up. For a right or full join the right side is read again
                // from its start, with ordinals from 0 to agree with the marks.
                FPhase = 1;
                FreeGroup();
                FRight->First();
                FInnerOrdinal = 0;
                NextUnmatchedRight();
                return;
            }
            FOuterMatched = false;
            FScanning = true;
            if (!keyed) {
                FRight->First();
                FInnerOrdinal = 0;
            } else if (LeftKeyHasNull()) {
                // Skips the scan, so the row goes straight to the outer check below.
                FScanning = false;
            } else if (SameAsGroupKey()) {
                ReturnToGroup();
            } else {
                // Inner rows below the left key (NULL keys first) have no partner from here on.
                while (!FRight->Eof()) {
                    const uint8_t c = CompareKeys();
                    // Right rows passed over here get no mark, so a right or full join still
                    // delivers them in the second phase.
                    if (c != cmpGreater && c != cmpSecondNull) break;
                    FRight->Next();
                    ++FInnerOrdinal;
                }
                if (!FRight->Eof() && CompareKeys() == cmpEqual) SaveGroup();
            }
        }
        while (FScanning) {
            if (FRight->Eof() || (keyed && CompareKeys() != cmpEqual)) {
                FScanning = false;
                break;
            }
            // A pair with equal keys that fails the condition is no match: neither row is marked,
            // and an outer join may still deliver them with NULLs.
            if (ConditionHolds()) {
                MarkMatched();
                // FScanning stays set, so the next call goes on with the following right row for
                // the same left row.
                FStepInner = true;
                return;
            }
            FRight->Next();
            ++FInnerOrdinal;
        }
        // The left row is done.
        if (!FOuterMatched && FOuterLeft) {
            FRightIsNull = true;
            FStepOuter = true;
            return;
        }
        FLeft->Next();
    }
}
