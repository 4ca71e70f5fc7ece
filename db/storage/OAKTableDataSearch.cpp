// The search routine of the table data: the conditions of a search are gathered from the cursor and the SQL
// engine's expressions, merged index by index, costed, and then one strategy runs: a full scan in the cursor's
// order, a walk of the cursor's own index, or a walk of another index whose records are placed back into the
// cursor's order (physical order, or the cursor's index).
//
// The comparisons an expression hands over as key conditions stay in the expression: the index walk only narrows
// the records the expressions see. An index orders a null before every value, so a walk on "less than" taken from
// a comparison would otherwise pass null columns that the comparison itself never passes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/sql/OAKExpression.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKPage.h"
#include "db/storage/OAKSearchPlan.h"
#include "db/storage/OAKTableData.h"

namespace {

// c is the sign of the record's key against the condition's key, with the record on the left: for
// "less than 10" a record holding 7 gives c < 0 and passes. Callers must keep that argument order
// in CompareKeyWithRecord, or every range operator turns round. An operator outside the five
// rejects nothing.
bool KeyPasses(int32_t op, int32_t c) {
    switch (op) {
        case scEqual: return c == 0;
        case scLess: return c < 0;
        case scGreater: return c > 0;
        case scLessOrEqual: return c <= 0;
        case scGreaterOrEqual: return c >= 0;
        default: return true;
    }
}

// -1 for a lower bound, 1 for an upper bound, 0 for equality.
int32_t Direction(int32_t op) {
    // Only the operator is of interest here, so the condition is built with a null key and zero
    // key columns.
    return TOAKBTreeRecordIndex::GetConditionDirection(TOAKIndexCondition{op, nullptr, 0, false});
}

// The range test on the operator relies on the five comparison operators being consecutive, from
// scEqual to scGreaterOrEqual. MergeAction uses the same numbering to index its table, so adding
// or reordering operators affects both places.
bool IsKeyCondition(const TOAKScanSearchCondition& c) {
    return c.GetExpression() == nullptr && c.GetIndexID() != -1 && c.GetOperator() >= scEqual &&
           c.GetOperator() <= scGreaterOrEqual;
}

// A key condition the planner may merge and drive with (a partial compare is left to its expression).
bool IsPlannable(const TOAKScanSearchCondition& c) { return IsKeyCondition(c) && !c.GetPartial(); }

// What merging two key conditions on one index keeps.
enum class TMerge { First, Second, Longer, Shorter, Both, None, LongerAsEqual };

// The merge table: by the first and the second condition's operator and the order of their keys.
TMerge MergeAction(int32_t op1, int32_t op2, int32_t order, int32_t c1, int32_t c2) {
    using M = TMerge;
    // order is the first key against the second: column 0 when the first is smaller, 1 when equal,
    // 2 when larger. With "= 5" and "< 10" the order is negative, and column 0 of that entry keeps
    // the equality. With "= 10" and "< 5" column 2 gives None, since no record can meet both.
    const int32_t col = order < 0 ? 0 : order == 0 ? 1 : 2;
    // Keys equal: the entries that depend on the key column counts.
    const M firstIfLonger = c1 >= c2 ? M::First : M::Both;
    // An equality on as many columns or more implies the inclusive bound on the shared key: (a, b)
    // = (5, 3) already means a <= 5. The other way round it does not: a = 5 says nothing about b,
    // so (a, b) <= (5, 3) has to stay beside it.
    const M secondIfLonger = c2 >= c1 ? M::Second : M::Both;
    // With a < 5 and (a, b) >= (5, 3), the first key is the shorter one and nothing can match,
    // since the second needs a to be at least 5. With (a, b) < (5, 3) and a >= 5 the first is
    // longer, and a record (5, 1) meets both, so both stay.
    const M noneIfFirstShorter = c1 <= c2 ? M::None : M::Both;
    const M noneIfSecondShorter = c2 <= c1 ? M::None : M::Both;
    // Two inclusive bounds that meet on the same key pin it to one value: >= 5 and <= 5 become =
    // 5. With different column counts the longer key still leaves a range open, so both are kept.
    const M asEqual = c1 == c2 ? M::LongerAsEqual : M::Both;
    // Indexed by first operator, second operator and key order. For equal keys the strict bounds
    // keep the shorter key and the inclusive ones the longer: a < 5 excludes (5, 1), which (a, b)
    // < (5, 3) admits, while (a, b) <= (5, 3) excludes (5, 9), which a <= 5 admits. The stricter
    // of the two must survive, because the other one is dropped.
    const M table[5][5][3] = {
        {{M::None, M::Longer, M::None},
         {M::First, M::None, M::None},
         {M::None, M::None, M::First},
         {M::First, firstIfLonger, M::None},
         {M::None, firstIfLonger, M::First}},
        {{M::None, M::None, M::Second},
         {M::First, M::Shorter, M::Second},
         {M::None, M::None, M::Both},
         {M::First, M::First, M::Second},
         {M::None, noneIfFirstShorter, M::Both}},
        {{M::Second, M::None, M::None},
         {M::Both, M::None, M::None},
         {M::Second, M::Shorter, M::First},
         {M::Both, noneIfFirstShorter, M::None},
         {M::Second, M::First, M::First}},
        {{M::None, secondIfLonger, M::Second},
         {M::First, M::Both, M::Second},
         {M::None, noneIfSecondShorter, M::Both},
         {M::First, M::Longer, M::Second},
         {M::None, asEqual, M::Both}},
        {{M::Second, secondIfLonger, M::None},
         {M::Both, noneIfSecondShorter, M::None},
         {M::Second, M::Second, M::First},
         {M::Both, asEqual, M::None},
         {M::Second, M::Longer, M::First}},
    };
    // The operators count from 1, so both must lie within the five comparisons; IsPlannable lets
    // no others reach this point.
    return table[op1 - 1][op2 - 1][col];
}

// An equality on a key of fewer columns cannot absorb a strict bound on more columns.
bool CanMerge(const TOAKScanSearchCondition& a, const TOAKScanSearchCondition& b) {
    // The table would call a = 5 and (a, b) < (5, 3) contradictory, because the keys are equal
    // over the shared column. A record (5, 1) meets both, so such a pair must be kept away from
    // MergeAction. The check runs in both directions since either condition may come first.
    const auto blocks = [](const TOAKScanSearchCondition& equal, const TOAKScanSearchCondition& other) {
        return equal.GetOperator() == scEqual && (other.GetOperator() == scLess || other.GetOperator() == scGreater) &&
               equal.GetKeyColumnCount() < other.GetKeyColumnCount();
    };
    return !blocks(a, b) && !blocks(b, a);
}

void CopyConditions(const TOAKScanSearchConditionArray& from, TOAKScanSearchConditionArray& to) {
    for (int32_t i = 0; i < from.GetCount(); ++i) to.AddCondition(*from.GetItem(i));
}

// A missing field manager counts as stamp 0, so a plan made without one still compares equal
// later.
uint64_t StampOf(const TOAKBaseFieldManager* fields) { return fields != nullptr ? fields->GetDefinitionsStamp() : 0; }

// A range bound as the plan saved it (empty for an open end; a key is never empty) still equals the cursor's.
bool SameBound(const std::vector<uint8_t>& saved, const uint8_t* key) {
    if (key == nullptr) return saved.empty();
    // The saved size decides how many bytes are compared, so the cursor's key buffer must be at
    // least that long. SearchPlanHolds checks the table and the field definitions' stamp first, so
    // a key of another record layout is not compared.
    return !saved.empty() && std::memcmp(saved.data(), key, saved.size()) == 0;
}

}  // namespace

// Collects what restricts the search, without merging or costing: the caller's key condition, up
// to three expressions, and the cursor's range as one or two bounds on its current index.
// Expressions go in whole; ApplyExpressions must run afterwards before any key conditions drawn
// from them can be planned.
void TOAKTableData::BuildCursorConditions(TOAKCursor* cursor, TOAKExpression* expression,
                                          TOAKScanSearchCondition* extraCondition, TOAKScanSearchConditionArray& list) {
    if (extraCondition != nullptr) {
        // A key condition without an index could be neither walked nor compared, as both look up
        // the index by this ID. It is refused here, before it enters the list.
        if (extraCondition->GetIndexID() == -1)
            throw EOAKException(20258,
                                "No active index is set for Key search. Set Table.IndexName to the index on "
                                "search fields.");
        list.AddCondition(*extraCondition);
    }
    for (TOAKExpression* e : {expression, cursor->GetFilterExpression(), cursor->GetExternalFilterExpression()})
        if (e != nullptr) list.AddExpressionCondition(e);
    const int32_t cursorIndex = cursor->GetCurrentIndexID();
    // A range is a pair of keys of the cursor's index, so in physical order there is nothing to
    // compare them with and no bound is added. SearchPlanHolds depends on this when it ignores the
    // range for index -1.
    if (!cursor->HasRange() || cursorIndex == -1) return;
    const int32_t size = GetRecordBufferSize(true);
    // The column count says how much of the key buffer takes part, so a range set on the first
    // column of a two-column index compares that column alone. The buffer itself has the size of a
    // full record.
    const auto addBound = [&](const uint8_t* key, uint8_t op, int32_t count) {
        TOAKScanSearchCondition bound(true);
        bound.SetOperator(op);
        bound.SetValueBuffer(const_cast<uint8_t*>(key), size);
        bound.SetKeyColumnCount(count);
        bound.SetIndexID(cursorIndex);
        list.AddCondition(bound);
    };
    if (const uint8_t* start = cursor->GetRangeStartKey())
        addBound(start, cursor->GetRangeStartExclusive() ? scGreater : scGreaterOrEqual,
                 cursor->GetRangeStartKeyFieldCount());
    if (const uint8_t* end = cursor->GetRangeEndKey())
        addBound(end, cursor->GetRangeEndExclusive() ? scLess : scLessOrEqual, cursor->GetRangeEndKeyFieldCount());
}

// Reduces the plannable conditions of each index to the fewest that mean the same, and puts them
// in front, grouped by index. ChooseScanConditions needs that grouping, because it finds the two
// ends of a range by looking at neighbours. On a contradiction the list is left as it came in, and
// the caller must look at the flag before using it.
void TOAKTableData::OptimizeConditions(TOAKScanSearchConditionArray& list, bool& contradictory) {
    contradictory = false;
    // A lone condition the planner may merge merges with nothing: it only goes before the rest.
    int32_t plannable = -1;
    // After the loop, plannable is -1 for no such condition, -2 for two or more, and otherwise the
    // position of the only one. Just the -2 case needs the merge below.
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (IsPlannable(*list.GetItem(i))) {
            if (plannable >= 0) {
                plannable = -2;
                break;
            }
            plannable = i;
        }
    if (plannable != -2) {
        if (plannable > 0) list.MoveToFront(plannable);
        return;
    }
    TOAKIntegerArray indexes(0, 8, 64);
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (IsPlannable(*list.GetItem(i)) && !indexes.Contains(list.GetItem(i)->GetIndexID()))
            indexes.Append(list.GetItem(i)->GetIndexID());

    TOAKScanSearchConditionArray merged;
    for (int32_t n = 0; n < indexes.GetCount(); ++n) {
        const int32_t indexID = indexes[n];
        TOAKBTreeRecordIndex* index = FIndexManager->GetIndex(indexID);
        // Marks where this index's conditions begin in the merged list. Merging and the search for
        // duplicates start from here, so keys of different indexes are never compared with each
        // other.
        const int32_t from = merged.GetCount();
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const TOAKScanSearchCondition& second = *list.GetItem(i);
            if (!IsPlannable(second) || second.GetIndexID() != indexID) continue;
            bool absorbed = false;
            for (int32_t j = from; j < merged.GetCount() && !absorbed; ++j) {
                TOAKScanSearchCondition& first = *merged.GetItem(j);
                if (!CanMerge(first, second)) continue;
                const int32_t c1 = first.GetKeyColumnCount(), c2 = second.GetKeyColumnCount();
                // Keys of different lengths are compared over the columns they share; the column
                // counts then settle the case where those are equal.
                const int32_t order =
                    index->CompareKeyWithRecord(first.GetValueBuffer(), second.GetValueBuffer(), std::min(c1, c2));
                const TMerge action = MergeAction(first.GetOperator(), second.GetOperator(), order, c1, c2);
                if (action == TMerge::None) {
                    contradictory = true;
                    return;
                }
                // The pair stays separate, but the new condition is still tried against the
                // remaining kept ones, and is added at the end if none absorbs it.
                if (action == TMerge::Both) continue;
                absorbed = true;
                // On equal column counts the first condition wins, so Longer and Shorter are
                // decided in every case. For a < 5 against (a, b) < (5, 3) the action is Shorter,
                // and 1 <= 2 keeps the first.
                const bool keepFirst = action == TMerge::First || (action == TMerge::Shorter && c1 <= c2) ||
                                       ((action == TMerge::Longer || action == TMerge::LongerAsEqual) && c1 >= c2);
                // The equality made of two bounds stands for both: it stays when either had to stay.
                const bool removable = first.GetRemovable() && second.GetRemovable();
                // Assign overwrites the first condition along with its removable flag, which is
                // why the combined flag was taken before it. For >= 5 and <= 5 either key serves,
                // and only the operator then has to become scEqual.
                if (!keepFirst) first.Assign(second);
                if (action == TMerge::LongerAsEqual) {
                    first.SetOperator(scEqual);
                    first.SetRemovable(removable);
                }
            }
            if (!absorbed) merged.AddCondition(second);
        }
        // Duplicates: same operator and key column count, keys equal.
        for (int32_t i = from; i < merged.GetCount(); ++i)
            for (int32_t j = merged.GetCount() - 1; j > i; --j) {
                // The inner loop runs from the end downwards, so deleting an entry does not shift
                // the ones still to be compared.
                const TOAKScanSearchCondition& a = *merged.GetItem(i);
                const TOAKScanSearchCondition& b = *merged.GetItem(j);
                if (a.GetOperator() == b.GetOperator() && a.GetKeyColumnCount() == b.GetKeyColumnCount() &&
                    index->CompareKeyWithRecord(a.GetValueBuffer(), b.GetValueBuffer(), a.GetKeyColumnCount()) == 0) {
                    // The survivor may be dropped from the per-record tests only if both could be.
                    // Otherwise a condition that no expression repeats would go untested. Both
                    // flags are read before the deletion, while the references still stand.
                    merged.GetItem(i)->SetRemovable(a.GetRemovable() && b.GetRemovable());
                    merged.Delete(j);
                }
            }
    }
    // The rest (expressions, partial compares) follow the merged key conditions.
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (!IsPlannable(*list.GetItem(i))) merged.AddCondition(*list.GetItem(i));
    list = std::move(merged);
}

// Picks the key conditions that drive the walk and returns their positions, or -1 in both for a
// full scan. A sure single hit and a lone condition on the cursor's index are taken without
// costing; everything else is estimated in pages and set against a scan. The list must have been
// through OptimizeConditions. The result depends on direction and cursor position, so it is made
// for each search even when the conditions come from a kept plan.
void TOAKTableData::ChooseScanConditions(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t& first,
                                         int32_t& second, bool forward, bool offRecord,
                                         std::unique_ptr<TOAKIndexSearchState>* placed) {
    first = second = -1;
    if (placed != nullptr) placed->reset();
    const int32_t cursorIndex = cursor->GetCurrentIndexID();
    const TOAKIndexDefs& defs = FIndexManager->GetIndexDefs();
    const TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    const auto atMostOnePerKey = [&](const TOAKIndexDef& def) {
        if (def.GetUnique() || def.GetPrimary()) return true;
        // An index that is not declared unique still counts when its first column is an
        // autoincrement one. This is only used to judge the cost; ScanIndexToBitmap asks for a
        // declared unique or primary index before it stops at the first hit.
        const TOAKFieldDef* column =
            def.GetColumnCount() > 0 ? fields.GetFieldDefByName(def.GetColumn(0).GetName()) : nullptr;
        return column != nullptr && IsAutoincAdvancedType(column->GetAdvancedType());
    };

    int32_t keyCount = 0;
    bool allOnCursorIndex = true;
    int32_t only = -1;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const TOAKScanSearchCondition& c = *list.GetItem(i);
        if (!IsPlannable(c)) continue;
        const TOAKIndexDef* def = defs.GetIndexDefByObjectID(c.GetIndexID());
        if (def == nullptr) continue;
        // One record at most makes any estimate pointless. The index must have a single column,
        // because an equality on just the first column of a unique two-column index can still
        // match many records.
        if (c.GetOperator() == scEqual && def->GetColumnCount() == 1 && atMostOnePerKey(*def)) {
            first = i;
            return;
        }
        ++keyCount;
        only = i;
        if (c.GetIndexID() != cursorIndex) allOnCursorIndex = false;
    }
    if (keyCount == 0) return;
    // The walk already runs in the cursor's order and nothing competes with it, so the estimate is
    // saved. Two conditions on this index may be unrelated or form a range, and go through the
    // costing.
    if (allOnCursorIndex && keyCount == 1) {
        first = only;
        return;
    }

    // Costs in pages: D bytes of data per page, E bytes per index entry, R bytes per stored record.
    const int64_t total = FRecordManager->GetRecordCount();
    const double pageData =
        FPageManager != nullptr && FPageManager->GetDataSize() > 0 ? FPageManager->GetDataSize() : 4096.0;
    const double recordSize = fields.GetStoredRecordSize();
    const uint32_t session = static_cast<uint32_t>(SessionIDOf(cursor));
    // The starting limit is one page for each record in the table. An index walk that would cost
    // as much or more is not considered at all, and first stays -1.
    double best = static_cast<double>(total);
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const TOAKScanSearchCondition& a = *list.GetItem(i);
        if (!IsPlannable(a)) continue;
        // Two neighbours on one index are costed as one range, such as >= 5 with <= 9. A condition
        // without such a neighbour is passed as both ends of the estimate.
        const bool pair = i + 1 < list.GetCount() && IsPlannable(*list.GetItem(i + 1)) &&
                          list.GetItem(i + 1)->GetIndexID() == a.GetIndexID();
        const TOAKScanSearchCondition& b = pair ? *list.GetItem(i + 1) : a;
        TOAKBTreeRecordIndex* index = FIndexManager->GetIndex(a.GetIndexID());
        const TOAKIndexCondition ca{a.GetOperator(), a.GetValueBuffer(), a.GetKeyColumnCount(), false};
        const TOAKIndexCondition cb{b.GetOperator(), b.GetValueBuffer(), b.GetKeyColumnCount(), false};
        // A lone equality keeps the positions its estimate sought, in case the walk is to run over it.
        std::unique_ptr<TOAKIndexSearchState> sought;
        if (placed != nullptr && !pair && a.GetOperator() == scEqual) sought = index->CreateSearchState();
        const double n = static_cast<double>(index->EstimateRangeCount(session, ca, cb, total, sought.get()));
        // Bytes per index entry, derived from how many keys fit in a page; the lower limit of 1
        // avoids a division by zero.
        const double entry = pageData / std::max(1, index->GetKeysPerPage());
        // Records found through another index must be located again in the cursor's index. That
        // adds a second index cost below, and also means the records themselves have to be read.
        const bool otherOrder = cursorIndex != -1 && cursorIndex != a.GetIndexID();
        const bool remaining = list.GetCount() > (pair ? 2 : 1) || otherOrder;
        // With 4096 bytes per page, 100 keys per page and n = 1000, an entry is 40.96 bytes and
        // the walk costs 10 pages. If records of 200 bytes must be read too, 1000 * 200 / 4096
        // adds about 48.8. Placing them in another index adds 10 more, about 68.8 in all.
        double cost = n * entry / pageData;
        if (remaining) cost += n * recordSize / pageData;
        if (otherOrder) cost += n * entry / pageData;
        if (cost < best) {
            best = cost;
            first = i;
            second = pair ? i + 1 : -1;
            if (placed != nullptr) *placed = std::move(sought);
        }
        // The second half of a pair was costed with the first, so it is not tried again on its
        // own.
        if (pair) ++i;
    }
    if (first >= 0) {
        // A full scan from the cursor's position in the search direction.
        double m = static_cast<double>(total);
        if (!offRecord) {
            const int64_t at = FRecordManager->GetApproxRecNo(session, cursor->GetPosition());
            // Only the records ahead of the cursor count: with 1000 records and the cursor near
            // number 900, a forward scan has about 100 left and a backward one about 900. A
            // position that is not above zero leaves the full total in place.
            if (at > 0) m = static_cast<double>(forward ? total - at : at);
        }
        // In index order each record is charged as a page of its own, since neighbours in the
        // index may lie far apart. In physical order records share pages, so 100 records of 200
        // bytes in 4096-byte pages cost about 4.9. On a tie the index walk stays.
        const double scan = cursorIndex != -1 ? m : m * recordSize / pageData;
        if (scan < best) {
            first = second = -1;
            if (placed != nullptr) placed->reset();
            return;
        }
    }
    // The lower bound starts a forward walk, the upper bound a backward one.
    if (first >= 0 && second >= 0) {
        const bool firstIsLower = Direction(list.GetItem(first)->GetOperator()) < 0;
        if (firstIsLower != forward) std::swap(first, second);
    }
}

// Ties the expressions to the buffer the records will be read into. The scan and the walk run it
// once before their first call of ConditionsPass.
void TOAKTableData::PrepareConditions(const TOAKScanSearchConditionArray& list, uint8_t* record) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (TOAKExpression* expression = list.GetItem(i)->GetExpression()) expression->PrepareForRecords(record);
}

// All conditions must hold, so an empty list passes every record. skipA and skipB are the
// positions of the driving conditions, which the walk has already checked; -1 skips nothing.
bool TOAKTableData::ConditionsPass(const TOAKScanSearchConditionArray& list, const uint8_t* record, int32_t skipA,
                                   int32_t skipB) {
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        if (i == skipA || i == skipB) continue;
        const TOAKScanSearchCondition& condition = *list.GetItem(i);
        if (TOAKExpression* expression = condition.GetExpression()) {
            if (expression->IsEmpty()) continue;
            // The expression is pointed at the record on each call, because it reads its column
            // values from there rather than from arguments.
            expression->PointAtRecord(const_cast<uint8_t*>(record));
            if (!expression->GetBoolResult()) return false;
        } else if (!condition.GetRemovable()) {
            // A removable key condition came from an expression that still tests it.
            TOAKBTreeRecordIndex* index = FIndexManager->GetIndex(condition.GetIndexID());
            if (!KeyPasses(condition.GetOperator(), index->CompareKeyWithRecord(record, condition.GetValueBuffer(),
                                                                                condition.GetKeyColumnCount())))
                return false;
        }
    }
    return true;
}

// Finds the next matching record from the cursor, or from the table's end when offRecord is set,
// and writes its id; with fillBitmap it marks every match instead and leaves id alone. A valid
// bitmap may answer at once. Otherwise the conditions come from the cursor's plan or are built
// anew, ChooseScanConditions picks the driving ones and RunSearch carries them out. The lock is
// held throughout.
bool TOAKTableData::FindMatchingRecord(TOAKCursor* cursor, TOAKExpression* expression, bool fillBitmap,
                                       TOAKRecordBitmap* bitmap, TOAKRecordID& id, bool forward, bool offRecord,
                                       TOAKScanSearchCondition* extraCondition) {
    TLockGuard guard(this);
    if (!FRecordManager || FRecordManager->GetRecordCount() <= 0) return false;
    const int32_t cursorIndex = cursor->GetCurrentIndexID();

    // A fill leaves the bitmap valid, whatever it found.
    const auto finishFill = [&](bool found) {
        if (fillBitmap && bitmap != nullptr) bitmap->SetValid(true);
        return found;
    };
    const auto fromBitmap = [&] {
        const TOAKRecordID position = cursor->GetPosition();
        return bitmap->FindNext(offRecord ? nullptr : &position, forward, id);
    };
    if (bitmap != nullptr) {
        // A fill starts from the bitmap its caller reset and sized for every position, so that filling grows
        // nothing.
        if (!fillBitmap && bitmap->IsOutdated()) bitmap->ResetFor(cursorIndex != -1);
        // In physical order a bitmap position is the record's id, so the bitmap alone gives the
        // answer and no planning is needed. In index order positions are record numbers in the
        // cursor's index, and that case goes through StepInIndexBitmap further down.
        if (!fillBitmap && bitmap->GetValid() && cursorIndex == -1) return fromBitmap();
    }

    // A walk's steps through the cursor's restrictions share one plan; a search with its own expression or key
    // condition, or one under an outside filter that reads values beside the cursor's record, is planned for
    // itself.
    const TOAKSearchPlan* plan = nullptr;
    if (expression == nullptr && extraCondition == nullptr) {
        plan = &SearchPlanFor(cursor);
        // A plan that cannot be reused holds no conditions, only the fact that it must not be
        // used. The search then goes on as if it had its own expression, and counts as a planning
        // of its own.
        if (!plan->Reusable) {
            plan = nullptr;
            ++FSearchPlanCount;
        }
    }
    TOAKScanSearchConditionArray list;
    bool contradictory = false;
    if (plan != nullptr) {
        contradictory = plan->Contradictory;
    } else {
        BuildCursorConditions(cursor, expression, extraCondition, list);
        list.ApplyExpressions(&FIndexManager->GetIndexDefs(), cursor->GetSession());
        OptimizeConditions(list, contradictory);
    }
    bool found = false;
    // Contradictory conditions end the search without reading a record; a fill still goes through
    // finishFill, so its empty result counts as valid.
    if (!contradictory) {
        int32_t first = -1, second = -1;
        std::unique_ptr<TOAKIndexSearchState> placed;
        // Without a key condition there is nothing to drive an index, so costing is skipped and
        // first stays -1. The plan's conditions are copied because RemoveFlagged changes the list,
        // while the plan must serve later searches unchanged.
        if (plan == nullptr || plan->HasKeyConditions) {
            if (plan != nullptr) CopyConditions(plan->Conditions, list);
            ChooseScanConditions(cursor, list, first, second, forward, offRecord, &placed);
        }
        if (first < 0 && plan != nullptr)
            return finishFill(ScanAllRecords(cursor, plan->ScanConditions, plan->Judged ? &plan->StoredTest : nullptr,
                                             fillBitmap, bitmap, id, forward, offRecord));
        // This must come after the choice, since a condition taken from an expression can drive a
        // walk even though it need not be tested. first and second are positions in this same
        // list, so they have to follow any removal.
        list.RemoveFlagged(first, second);
        // A planned search takes the plan's test: the key conditions a test leaves out make no difference to it.
        TOAKStoredRecordTest storedTest;
        const TOAKStoredRecordTest* judge = nullptr;
        if (cursorIndex == -1 && plan != nullptr)
            judge = plan->Judged ? &plan->StoredTest : nullptr;
        else if (cursorIndex == -1 && BuildStoredTest(list, storedTest))
            judge = &storedTest;
        // The records another index picks come out of the cursor's order: rather than walk the whole key range
        // again for every step, the walk fills the cursor's bitmap once, and the steps read it until the records
        // change. The fill walks the range just chosen: a whole forward walk chooses the same one.
        if (bitmap != nullptr && !fillBitmap && first >= 0 && list.GetItem(first)->GetIndexID() != cursorIndex &&
            expression == nullptr && extraCondition == nullptr) {
            // The fill runs forward over the whole chosen range whatever the step's direction, so
            // later steps either way can read it. The id it is given is a throwaway, as a fill
            // reports its matches in the bitmap.
            if (StartBitmapRefresh(cursor, bitmap)) {
                TOAKRecordID filled;
                RunSearch(cursor, list, first, second, judge, true, bitmap, filled, true, true, &placed);
                bitmap->SetValid(true);
            }
            if (bitmap->GetValid()) {
                if (cursorIndex == -1) return fromBitmap();
                // A false result has two meanings here. If the bitmap is still valid, there is no
                // further match in this direction. If it was reset, the step could not be placed,
                // and the ordinary search below has to answer.
                if (StepInIndexBitmap(cursor, bitmap, id, forward, offRecord)) return true;
                if (bitmap->GetValid()) return false;
            }
        }
        found = RunSearch(cursor, list, first, second, judge, fillBitmap, bitmap, id, forward, offRecord, &placed);
    }
    return finishFill(found);
}

// Steps through a bitmap whose positions are record numbers of the cursor's index less one. It
// turns the cursor's place into such a position, looks for the next one set, and turns that back
// into a record id. The caller must check the bitmap's validity after a false result.
bool TOAKTableData::StepInIndexBitmap(TOAKCursor* cursor, TOAKRecordBitmap* bitmap, TOAKRecordID& id, bool forward,
                                      bool offRecord) {
    const uint32_t session = static_cast<uint32_t>(SessionIDOf(cursor));
    TOAKBTreeRecordIndex* index = FIndexManager->GetIndex(cursor->GetCurrentIndexID());
    // Off a record the start lies just outside the bitmap, at -1 or at its size, so the first or
    // last position itself can still be found.
    int64_t start = forward ? -1 : bitmap->GetSize();
    if (!offRecord) {
        const int64_t recNo = index->GetRecNo(session, cursor->GetPosition(), cursor->GetCurrentRecord());
        if (recNo < 1) {
            // The cursor's record left the index: the search finds its neighbours from its values instead.
            bitmap->Reset();
            return false;
        }
        // Record numbers count from 1 and positions from 0. Record number 7 starts the search at
        // position 6; if position 9 is the next one set, SetRecNo is asked for number 10.
        start = recNo - 1;
    }
    int64_t position = 0;
    if (!bitmap->FindNextPosition(start, forward, position)) return false;
    index->SetRecNo(session, id, position + 1);
    return true;
}

// Hands the search to one of four routines: a full scan without a driving condition, a range walk
// when the driving index is the cursor's, and otherwise one of two walks that sort the hits back
// into the cursor's order. The stored test goes only to the physical-order routines, as it is not
// built for a cursor with an index.
bool TOAKTableData::RunSearch(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t first,
                              int32_t second, const TOAKStoredRecordTest* storedTest, bool fillBitmap,
                              TOAKRecordBitmap* bitmap, TOAKRecordID& id, bool forward, bool offRecord,
                              std::unique_ptr<TOAKIndexSearchState>* placed) {
    if (first < 0) return ScanAllRecords(cursor, list, storedTest, fillBitmap, bitmap, id, forward, offRecord);
    // A second position of -1 is valid and means one driving condition. The check catches
    // positions past the end before GetItem uses them.
    for (int32_t n : {first, second})
        if (n >= list.GetCount())
            throw EOAKException(10382, "Invalid condition number = %d, count = %d", {n, list.GetCount()});
    const int32_t driving = list.GetItem(first)->GetIndexID();
    if (driving == cursor->GetCurrentIndexID())
        return ScanIndexRange(cursor, list, first, second, fillBitmap, bitmap, id, forward, offRecord);
    if (cursor->GetCurrentIndexID() == -1)
        return ScanIndexToBitmap(cursor, list, first, second, storedTest, fillBitmap, bitmap, id, forward, offRecord,
                                 placed);
    return ScanOtherIndex(cursor, list, first, second, fillBitmap, bitmap, id, forward, offRecord);
}

// A plan holds while everything it was built from is unchanged: table, definitions, session,
// filters, index and range. Filters are compared by address, not by content. Record changes do not
// matter, because the plan stores conditions and not the choice of index, which depends on counts.
bool TOAKTableData::SearchPlanHolds(const TOAKSearchPlan& plan, TOAKCursor* cursor) const {
    if (plan.TableData != this || plan.FieldsStamp != StampOf(FFieldManager.get()) ||
        plan.IndexesStamp != FIndexManager->GetDefinitionsStamp() || plan.Session != cursor->GetSession() ||
        plan.Filter != cursor->GetFilterExpression() || plan.ExternalFilter != cursor->GetExternalFilterExpression() ||
        plan.IndexID != cursor->GetCurrentIndexID())
        return false;
    if (plan.IndexID == -1) return true;
    return SameBound(plan.RangeStart, cursor->GetRangeStartKey()) &&
           SameBound(plan.RangeEnd, cursor->GetRangeEndKey()) &&
           plan.RangeStartExclusive == cursor->GetRangeStartExclusive() &&
           plan.RangeEndExclusive == cursor->GetRangeEndExclusive() &&
           plan.RangeStartKeyFieldCount == cursor->GetRangeStartKeyFieldCount() &&
           plan.RangeEndKeyFieldCount == cursor->GetRangeEndKeyFieldCount();
}

// Returns the cursor's kept plan or builds a new one. The cursor owns it, so the reference is good
// only until the plan is dropped or replaced.
const TOAKSearchPlan& TOAKTableData::SearchPlanFor(TOAKCursor* cursor) {
    if (const TOAKSearchPlan* kept = cursor->GetSearchPlan(); kept != nullptr && SearchPlanHolds(*kept, cursor))
        return *kept;
    // The old plan goes before the new one is built; if building throws, the cursor is left with
    // no plan rather than an outdated one.
    cursor->DropSearchPlan();
    auto plan = std::make_unique<TOAKSearchPlan>();
    plan->TableData = this;
    plan->FieldsStamp = StampOf(FFieldManager.get());
    plan->IndexesStamp = FIndexManager->GetDefinitionsStamp();
    plan->Session = cursor->GetSession();
    plan->Filter = cursor->GetFilterExpression();
    plan->ExternalFilter = cursor->GetExternalFilterExpression();
    plan->IndexID = cursor->GetCurrentIndexID();
    const size_t keySize = static_cast<size_t>(GetRecordBufferSize(true));
    // The bounds are saved as copies of the key bytes, so a range changed later in the cursor's
    // own buffer shows up as a difference.
    if (const uint8_t* start = cursor->GetRangeStartKey()) plan->RangeStart.assign(start, start + keySize);
    if (const uint8_t* end = cursor->GetRangeEndKey()) plan->RangeEnd.assign(end, end + keySize);
    plan->RangeStartExclusive = cursor->GetRangeStartExclusive();
    plan->RangeEndExclusive = cursor->GetRangeEndExclusive();
    plan->RangeStartKeyFieldCount = cursor->GetRangeStartKeyFieldCount();
    plan->RangeEndKeyFieldCount = cursor->GetRangeEndKeyFieldCount();
    plan->Reusable = plan->ExternalFilter == nullptr || plan->ExternalFilter->ReadsOnlyRecordOf(cursor);
    // The plan is stored even when it cannot be reused. The next search finds it still holding and
    // learns at once that it must plan for itself, without examining the external filter again.
    if (!plan->Reusable) {
        cursor->SetSearchPlan(std::move(plan));
        return *cursor->GetSearchPlan();
    }
    ++FSearchPlanCount;
    BuildCursorConditions(cursor, nullptr, nullptr, plan->Conditions);
    plan->Conditions.ApplyExpressions(&FIndexManager->GetIndexDefs(), cursor->GetSession());
    OptimizeConditions(plan->Conditions, plan->Contradictory);
    if (!plan->Contradictory) {
        for (int32_t i = 0; i < plan->Conditions.GetCount(); ++i)
            if (IsPlannable(*plan->Conditions.GetItem(i))) plan->HasKeyConditions = true;
        // Two lists are kept. Conditions holds every key condition, for the choice of index made
        // at each search; ScanConditions leaves out the removable ones, as a full scan has no use
        // for keys that an expression tests anyway.
        CopyConditions(plan->Conditions, plan->ScanConditions);
        int32_t none = -1, noneEither = -1;
        plan->ScanConditions.RemoveFlagged(none, noneEither);
        plan->Judged = plan->IndexID == -1 && BuildStoredTest(plan->ScanConditions, plan->StoredTest);
    }
    cursor->SetSearchPlan(std::move(plan));
    return *cursor->GetSearchPlan();
}

// The one place that defines what a bitmap position means: the record id as a number in physical
// order, or the zero-based record number in the cursor's index. The record's values matter only in
// the second case. A record number below 1 gives a negative position, which ScanOtherIndex reports
// as an exception.
int64_t TOAKTableData::BitmapPosition(TOAKCursor* cursor, const TOAKRecordID& id, const uint8_t* record) {
    if (cursor->GetCurrentIndexID() == -1) return RecordIDToInt64(id);
    return FIndexManager->GetIndex(cursor->GetCurrentIndexID())
               ->GetRecNo(static_cast<uint32_t>(SessionIDOf(cursor)), id, record) -
           1;
}

// Turns the conditions into a test that runs on records in their stored form. It is all or
// nothing: one expression that cannot be converted, or a key condition that no expression repeats,
// makes it return false. The test may then be half built, so callers use it only after a true
// result.
bool TOAKTableData::BuildStoredTest(const TOAKScanSearchConditionArray& list, TOAKStoredRecordTest& test) const {
    if (!FFieldManager) return false;
    std::vector<int32_t> parts;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const TOAKScanSearchCondition& condition = *list.GetItem(i);
        if (TOAKExpression* expression = condition.GetExpression()) {
            if (expression->IsEmpty()) continue;
            int32_t node = -1;
            if (!expression->BuildStoredTest(test, FFieldManager->GetFieldDefs(), node)) return false;
            parts.push_back(node);
        } else if (!condition.GetRemovable()) {
            return false;
        }
    }
    // With no expression there is nothing to judge, and the caller falls back to the ordinary
    // path. A single part becomes the root itself, while several are joined in one group.
    if (parts.empty()) return false;
    test.SetRoot(parts.size() == 1 ? parts[0] : test.AddGroup(false, parts));
    return test.CanDecide();
}

// Reads the records in the cursor's order and tests each one. Because that order is the one asked
// for, the first match is the answer; only a fill goes on to the end. A fill ignores forward and
// offRecord and runs from the first record.
bool TOAKTableData::ScanAllRecords(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list,
                                   const TOAKStoredRecordTest* storedTest, bool fillBitmap, TOAKRecordBitmap* bitmap,
                                   TOAKRecordID& id, bool forward, bool offRecord) {
    const bool all = fillBitmap && bitmap != nullptr;
    const int32_t sessionID = SessionIDOf(cursor);
    // Every position is a live record only when the positions have no gaps.
    if (all && list.GetCount() == 0 && cursor->GetCurrentIndexID() == -1 && !FInMemoryScanNeedsRecords &&
        GetRecordPositionLimit(sessionID) == GetInternalRecordCount(sessionID)) {
        bitmap->SetSize(GetRecordPositionLimit(sessionID));
        bitmap->SetAll();
        return bitmap->GetCount() > 0;
    }
    std::vector<uint8_t> record(static_cast<size_t>(GetRecordBufferSize(true)));
    TOAKNavigationRequest request;
    request.IndexID = cursor->GetCurrentIndexID();
    request.RecordBuffer = record.data();
    if (all || offRecord) {
        // The condition covers both terms, so a fill starts before the first record even when
        // forward is false.
        request.AtBOF = all || forward ? 1 : 0;
        request.AtEOF = !request.AtBOF;
    } else {
        // The step leaves from the cursor's own record, so that record is not tested and cannot be
        // returned as its own neighbour.
        request.RecordID = cursor->GetPosition();
        // Positioning by index needs the current record's values.
        std::memcpy(record.data(), cursor->GetCurrentRecord(), record.size());
    }
    const bool ahead = all || forward;
    bool found = false;
    // In physical order the records are judged in their pages first: those the conditions reject are never
    // converted, and those they pass need not be, since neither a found id nor a bitmap position needs values.
    // The expressions are prepared once the first record needs them.
    const bool judged = storedTest != nullptr && request.IndexID == -1;
    bool prepared = false;
    for (;;) {
        request.Direction = ahead ? grmNext : grmPrior;
        // The verdict is set back for each record. A record read through NavigateStep therefore
        // stays undecided and has its conditions tested.
        TOAKStoredRecordTest::TVerdict verdict = TOAKStoredRecordTest::svUndecided;
        if (judged)
            FRecordManager->ScanRecords(sessionID, request, *storedTest, false, verdict);
        else
            NavigateStep(cursor, request);
        if (request.Result != nrFound) break;
        // The start flags serve the first step only. Later steps continue from the record id in
        // the request; with a flag still set they would start again from the end.
        request.AtBOF = request.AtEOF = 0;
        if (verdict != TOAKStoredRecordTest::svPasses) {
            if (!prepared) PrepareConditions(list, record.data());
            prepared = true;
            if (!ConditionsPass(list, record.data(), -1, -1)) continue;
        }
        found = true;
        if (!all) {
            id = request.RecordID;
            return true;
        }
        // Index positions need the record's values. They are present, because judging records in
        // their pages is limited to physical order, where the id alone is enough.
        bitmap->FillPosition(BitmapPosition(cursor, request.RecordID, record.data()));
    }
    return found;
}

// Walks the range set by one or two driving conditions and calls visit for each record that passes
// everything; visit returns true to stop. With fromCursor the walk leaves from the cursor's record
// instead of a bound. The records come in the order of the driving index, so a caller that wants
// another order has to compare the hits itself.
void TOAKTableData::WalkIndexRange(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t first,
                                   int32_t second, bool walkForward, bool fromCursor,
                                   const std::function<bool(const TOAKRecordID&, const uint8_t*)>& visit,
                                   const TOAKStoredRecordTest* storedTest,
                                   std::unique_ptr<TOAKIndexSearchState>* placed) {
    ++FIndexWalkCount;
    const uint32_t session = static_cast<uint32_t>(SessionIDOf(cursor));
    std::vector<const TOAKScanSearchCondition*> drives{list.GetItem(first)};
    if (second >= 0) drives.push_back(list.GetItem(second));
    TOAKBTreeRecordIndex* index = FIndexManager->GetIndex(drives[0]->GetIndexID());

    // The walk starts at the bound on its starting side, or at the index's end.
    const TOAKScanSearchCondition* start = nullptr;
    const TOAKScanSearchCondition* end = nullptr;
    for (const TOAKScanSearchCondition* d : drives) {
        // An equality is a start in both directions. For 5 <= a <= 9 a forward walk starts at the
        // lower bound and ends at the upper one, and a backward walk does the reverse.
        const int32_t direction = Direction(d->GetOperator());
        if (direction == 0 || (walkForward ? direction < 0 : direction > 0))
            start = d;
        else
            end = d;
    }
    TOAKIndexCondition bound, endBound;
    if (start != nullptr) bound = {start->GetOperator(), start->GetValueBuffer(), start->GetKeyColumnCount(), false};
    if (end != nullptr) endBound = {end->GetOperator(), end->GetValueBuffer(), end->GetKeyColumnCount(), false};
    // A walk from a start bound ends at the last entry that meets its end bound (the start bound itself when it is
    // the only driving condition): every entry it meets then meets the driving conditions, and no record needs
    // its key compared.
    const bool bounded = !fromCursor && start != nullptr && (drives.size() == 1 || end != nullptr);
    // Outside a bounded walk each record's key is compared with the driving conditions, which
    // needs its values in the buffer. The stored test can pass a record without converting it, so
    // it is given up here.
    if (!bounded) storedTest = nullptr;

    std::vector<uint8_t> record(static_cast<size_t>(GetRecordBufferSize(true)));
    // The estimate of a lone equality sought exactly the positions a forward walk from its start seeks.
    const bool takePlaced = placed != nullptr && *placed != nullptr && drives.size() == 1 && start != nullptr &&
                            start->GetOperator() == scEqual && walkForward && !fromCursor;
    // Taking the state empties the caller's pointer, so it cannot be used for a second walk; any
    // other walk gets a fresh state.
    std::unique_ptr<TOAKIndexSearchState> state = takePlaced ? std::move(*placed) : index->CreateSearchState();
    TOAKRecordID walkID = cursor->GetPosition();
    PrepareConditions(list, record.data());
    for (bool firstStep = true;; firstStep = false) {
        bool more;
        // The first step of a walk from the cursor seeks by the cursor's id and record and takes
        // no bounds. After that the state carries the place, and the start bound is given on the
        // first step alone.
        if (firstStep && fromCursor)
            more = index->SearchNext(session, state.get(), walkID, cursor->GetCurrentRecord(), false, nullptr, nullptr,
                                     walkForward);
        else
            more = index->SearchNext(session, state.get(), walkID, nullptr, firstStep,
                                     bounded && end != nullptr ? &endBound : nullptr,
                                     firstStep && start != nullptr ? &bound : nullptr, walkForward);
        if (!more) return;
        TOAKNavigationRequest request;
        request.RecordID = walkID;
        request.RecordBuffer = record.data();
        TOAKStoredRecordTest::TVerdict verdict = TOAKStoredRecordTest::svUndecided;
        if (storedTest != nullptr)
            FRecordManager->ScanRecords(static_cast<int32_t>(session), request, *storedTest, false, verdict);
        else
            FRecordManager->GetRecord(static_cast<int32_t>(session), request);
        // An entry whose record cannot be read, or one the stored test rejects, is passed over and
        // the walk goes on.
        if (request.Result != nrFound || verdict == TOAKStoredRecordTest::svFails) continue;
        // Past a driving bound in the walk's direction nothing further can pass.
        bool passes = true;
        for (size_t i = 0; i < drives.size() && !bounded; ++i) {
            const TOAKScanSearchCondition* d = drives[i];
            const int32_t c = index->CompareKeyWithRecord(record.data(), d->GetValueBuffer(), d->GetKeyColumnCount());
            if (KeyPasses(d->GetOperator(), c)) continue;
            // Take a < 10 as the only condition on a forward walk. A record with 10 fails with c =
            // 0 and is skipped, one with 11 has c > 0 and ends the walk. A failure on the side not
            // yet passed, such as 5 for a > 5, must only skip, because matching records still
            // follow.
            if (walkForward ? c > 0 : c < 0) return;
            passes = false;
        }
        // The driving conditions are left out of ConditionsPass by position, as they were met
        // above or by the bounds. An expression that one of them came from is a separate entry in
        // the list and is still tested.
        if (passes &&
            (verdict == TOAKStoredRecordTest::svPasses || ConditionsPass(list, record.data(), first, second)) &&
            visit(walkID, record.data()))
            return;
    }
}

// The driving index is also the cursor's, so the walk meets records in the wanted order and the
// first hit ends it. A fill always walks forward from the bound, whatever the direction asked for.
bool TOAKTableData::ScanIndexRange(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t first,
                                   int32_t second, bool fillBitmap, TOAKRecordBitmap* bitmap, TOAKRecordID& id,
                                   bool forward, bool offRecord) {
    const bool all = fillBitmap && bitmap != nullptr;
    bool found = false;
    WalkIndexRange(cursor, list, first, second, all || forward, !all && !offRecord,
                   [&](const TOAKRecordID& walkID, const uint8_t* record) {
                       found = true;
                       if (all) {
                           bitmap->FillPosition(BitmapPosition(cursor, walkID, record));
                           return false;
                       }
                       id = walkID;
                       return true;
                   });
    return found;
}

// For a cursor in physical order driven by an index: key order says nothing about where records
// lie, so the whole range is walked and the hit nearest to the cursor in the wanted direction is
// kept. A fill just marks each hit by its id.
bool TOAKTableData::ScanIndexToBitmap(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t first,
                                      int32_t second, const TOAKStoredRecordTest* storedTest, bool fillBitmap,
                                      TOAKRecordBitmap* bitmap, TOAKRecordID& id, bool forward, bool offRecord,
                                      std::unique_ptr<TOAKIndexSearchState>* placed) {
    const bool all = fillBitmap && bitmap != nullptr;
    const TOAKScanSearchCondition& drive = *list.GetItem(first);
    const TOAKIndexDef* def = FIndexManager->GetIndexDefs().GetIndexDefByObjectID(drive.GetIndexID());
    // An equality on a single-column unique index yields one record at most, so the walk can stop
    // at the first hit, even when that record lies on the wrong side of the cursor.
    const bool single = drive.GetOperator() == scEqual && def != nullptr && def->GetColumnCount() == 1 &&
                        (def->GetUnique() || def->GetPrimary());
    const TOAKRecordID position = cursor->GetPosition();
    bool found = false;
    TOAKRecordID best;
    // The walk runs forward whichever way the cursor moves, since the nearest hit is picked by
    // comparing ids. This also lets it take over the positions sought by the estimate.
    WalkIndexRange(
        cursor, list, first, second, true, false,
        [&](const TOAKRecordID& walkID, const uint8_t*) {
            if (all) {
                bitmap->FillPosition(RecordIDToInt64(walkID));
                found = true;
                return false;
            }
            if (!offRecord) {
                const int32_t side = FRecordManager->CompareRecordIDs(walkID, position);
                if (forward ? side <= 0 : side >= 0) return single;
            }
            // Say the cursor is at id 20, moving forward, and the index yields 35, 12 and 28. 35
            // is taken as the first hit, 12 was turned away above for lying behind, and 28
            // replaces 35. Moving backward, 12 is the only candidate.
            if (!found || (forward ? FRecordManager->CompareRecordIDs(walkID, best) < 0
                                   : FRecordManager->CompareRecordIDs(walkID, best) > 0))
                best = walkID;
            found = true;
            return single;
        },
        storedTest, placed);
    if (found && !all) id = best;
    return found;
}

// The counterpart for a cursor with an index of its own: each hit is looked up in that index, and
// the key paths are compared instead of record ids. The whole range is walked, because a later hit
// may still lie nearer to the cursor.
bool TOAKTableData::ScanOtherIndex(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t first,
                                   int32_t second, bool fillBitmap, TOAKRecordBitmap* bitmap, TOAKRecordID& id,
                                   bool forward, bool offRecord) {
    const bool all = fillBitmap && bitmap != nullptr;
    const uint32_t session = static_cast<uint32_t>(SessionIDOf(cursor));
    const int32_t cursorIndexID = cursor->GetCurrentIndexID();
    TOAKBTreeRecordIndex* cursorIndex = FIndexManager->GetIndex(cursorIndexID);
    const auto notInIndex = [&](int32_t code, const TOAKRecordID& recordID) {
        return EOAKException(code, "Cannot find record position in index %d, RecordID = %d %d",
                             {cursorIndexID, recordID.PageNo, static_cast<int32_t>(recordID.RecordNo)});
    };
    TOAKKeyPath from;
    if (!all && !offRecord) {
        if (cursor->GetCurrentRecord() == nullptr) throw EOAKException(10386, SOAKNilPointer);
        // Every hit is measured against this path, so the search cannot go on if the cursor's
        // record is not in its own index. A fill or a start from the table's end needs no such
        // point.
        if (!cursorIndex->FindRecordPosition(session, cursor->GetPosition(), from, cursor->GetCurrentRecord()))
            throw notInIndex(10387, cursor->GetPosition());
    }
    bool found = false;
    TOAKKeyPath best;
    TOAKRecordID bestID;
    WalkIndexRange(cursor, list, first, second, true, false, [&](const TOAKRecordID& walkID, const uint8_t* record) {
        if (all) {
            const int64_t at = BitmapPosition(cursor, walkID, record);
            if (at < 0) throw notInIndex(10414, walkID);
            bitmap->FillPosition(at);
            found = true;
            return false;
        }
        TOAKKeyPath here;
        // A record that the driving index holds must be in the cursor's index as well. If it is
        // not, its order is unknown, and the search ends with an exception rather than leaving the
        // record out.
        if (!cursorIndex->FindRecordPosition(session, walkID, here, record)) throw notInIndex(10415, walkID);
        if (!offRecord) {
            const int32_t side = TOAKBTreeRecordIndex::ComparePositions(&here, &from);
            // A hit at the cursor's own place counts as behind it in both directions, so the
            // current record is never returned as its own neighbour.
            if (forward ? side <= 0 : side >= 0) return false;
        }
        if (!found || (forward ? TOAKBTreeRecordIndex::ComparePositions(&here, &best) < 0
                               : TOAKBTreeRecordIndex::ComparePositions(&here, &best) > 0)) {
            // The path and the id must change together: the path is what later hits are compared
            // with, the id is what the caller gets.
            best.Assign(here);
            bestID = walkID;
        }
        // Set after the comparison above, which uses it to tell whether best holds a path yet.
        found = true;
        return false;
    });
    if (found && !all) id = bestID;
    return found;
}
