// TOAKAOJoin: joins two operators. With key fields both children deliver their rows sorted on the keys and are
// walked in step: each outer (left) row is paired with the group of inner (right) rows of an equal key, the group
// being replayed through a saved position for the next outer row of the same key; a NULL key never matches.
// Without keys every pair is tried (a cross join, or an ON condition alone). Conditions that are not key
// equalities stay an ON condition tested per candidate pair. Outer joins add each row of the preserved side that
// found no partner once, with the other side NULL; the right side's unmatched rows come after the pairs.
//
// Ownership: the join owns its children (until it is materialised), its ON condition and its saved positions.
#pragma once

#include <memory>
#include <vector>

#include "db/sql/OAKAO.h"
#include "db/sql/OAKSQLTableReference.h"
#include "platform/data/DB.h"

class TOAKAOJoin : public TOAKAO {
public:
    // The key lists pair left-list item i with right-list item i; each is resolved in its own child (a key
    // written right = left is exchanged). NATURAL pairs every column name the two children share. 10330/10332
    // for lists of different lengths, 10331/10332 for a key that names no field or several of its child, 10334
    // for a pair from one child.
    TOAKAOJoin(std::unique_ptr<TOAKAO> left, std::unique_ptr<TOAKAO> right, TOAKJoinType joinType, bool natural,
               const TOAKFields* leftKeys, const TOAKFields* rightKeys, std::unique_ptr<TOAKExpression> onCondition);
    ~TOAKAOJoin() override;

    void InternalFirst() override;
    void InternalNext() override;
    bool InternalEof() override { return FAtEnd; }
    int64_t InternalRecordCount() override;
    void Open(bool isRoot, bool caseInsensitive = false, bool partialCompare = false) override;
    // Conditions move into the children of an inner or cross join only: below an outer join they would drop rows
    // the join must keep.
    std::vector<TOAKFieldSource*> GetConditionInputs() override;

    TOAKJoinType GetJoinType() const { return FJoinType; }
    bool GetHasKeys() const { return !FLeftKeys.empty(); }
    const std::vector<int32_t>& GetLeftKeys() const { return FLeftKeys; }
    const std::vector<int32_t>& GetRightKeys() const { return FRightKeys; }
    TOAKExpression* GetJoinCondition() const { return FJoinCondition.get(); }

private:
    // The child field number of the key, found in that child alone (code on a miss or several).
    int32_t ResolveKey(TOAKAO& child, const TOAKSelectListItem& item, int32_t index, int32_t code);
    // Compares the key of the current left row with the current right row: the codes of TOAKVariant::Compare.
    uint8_t CompareKeys();
    bool LeftKeyHasNull();
    bool SameAsGroupKey();
    void SaveGroup();
    void ReturnToGroup();
    void FreeGroup();
    bool ConditionHolds();
    void MarkMatched();
    // Moves to the next join row from the current state.
    void Advance();
    // From the current right row on, stops at the first right row no left row matched (its left side null) or
    // at the end.
    void NextUnmatchedRight();

    TOAKJoinType FJoinType;
    std::vector<int32_t> FLeftKeys;   // left child field numbers
    std::vector<int32_t> FRightKeys;  // right child field numbers, pairwise
    std::unique_ptr<TOAKExpression> FJoinCondition;
    bool FAtEnd = false;
    bool FOuterLeft = false;   // unmatched left rows are delivered
    bool FOuterRight = false;  // unmatched right rows are delivered
    // 0 pairing left rows, 1 delivering unmatched right rows.
    int32_t FPhase = 0;
    bool FScanning = false;   // the inner rows for the current left row are being walked
    bool FStepInner = false;  // the delivered pair's right row is to be stepped over next
    bool FStepOuter = false;  // the delivered unmatched left row is to be stepped over next
    bool FOuterMatched = false;
    int64_t FInnerOrdinal = 0;
    std::vector<bool> FInnerMatched;
    TBookmark FGroupStart = nullptr;
    int64_t FGroupOrdinal = 0;
    std::vector<TOAKVariant> FGroupKey;
    bool FGroupHeld = false;
    TOAKVariant FLeftValue;
    TOAKVariant FRightValue;
};
