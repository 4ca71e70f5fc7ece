// A condition judged on a record in its stored form, as it lies in its page, before it becomes a memory record:
// a tree of AND, OR and NOT over terms that compare one text column with a constant. A scan asks it first and
// converts only the records it cannot reject, so records a filter rejects are never converted.
//
// Each term answers fails, passes or undecided; undecided leaves the record to the full evaluation of the
// expression the test was made from. A test must never reject a record that evaluation accepts, nor pass one it
// rejects: its makers give a term a definite answer only where that evaluation is certain of it.
//
// Stored record (the field definitions' stored layout): the null flags first (bit i of byte i / 8, least
// significant first, set for a null column i), then each column at its stored offset; a text column holds its
// single-byte characters up to a zero byte or the end of its stored size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TOAKStoredRecordTest {
public:
    enum TVerdict : uint8_t { svFails, svPasses, svUndecided };

    // A term: the text column (number, stored offset and size) equals the text, or differs from it when negated;
    // undecided when the column is null. Answers the term's node number.
    int32_t AddTextEquality(int32_t fieldNo, int32_t storedOffset, int32_t storedSize, const std::string& text,
                            bool negated);
    // A term the test cannot decide (the record goes to the full evaluation whenever it matters).
    int32_t AddUndecided();
    int32_t AddNot(int32_t operand);
    // AND (any false) or OR (any true) of the operands, given as node numbers.
    int32_t AddGroup(bool isOr, const std::vector<int32_t>& operands);
    // The node the verdict is taken from; without one the test decides nothing.
    void SetRoot(int32_t node) { FRoot = node; }

    // Whether some record could get a definite verdict: a test that never decides is not worth asking.
    bool CanDecide() const;
    TVerdict Judge(const uint8_t* stored) const;

private:
    enum TKind : uint8_t { nkText, nkUndecided, nkNot, nkAnd, nkOr };
    struct TNode {
        TKind Kind = nkUndecided;
        bool Negated = false;
        int32_t FieldNo = 0;
        int32_t Offset = 0;
        int32_t Size = 0;
        // Terms: the text's place in FTexts; groups and NOT: their operands' place in FOperands.
        int32_t First = 0;
        int32_t Count = 0;
    };

    TVerdict JudgeNode(int32_t node, const uint8_t* stored) const;
    bool Decides(int32_t node) const;

    std::vector<TNode> FNodes;
    std::vector<int32_t> FOperands;
    std::string FTexts;
    int32_t FRoot = -1;
};
