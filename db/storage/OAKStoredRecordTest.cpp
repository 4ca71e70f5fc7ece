/*
 * Keeps a condition tree in flat vectors and judges raw record bytes against it with three
 * answers: fails, passes or undecided. The tree is built from the bottom up, since each Add call
 * appends one node and returns its index for a later NOT or group to use, and the root is set from
 * such an index. Nodes hold positions in the shared text and operand vectors rather than pointers,
 * so those vectors may grow while the tree is built. Judging walks down from the root without
 * changing anything.
 */
#include "db/storage/OAKStoredRecordTest.h"

#include <algorithm>
#include <cstring>

int32_t TOAKStoredRecordTest::AddTextEquality(int32_t fieldNo, int32_t storedOffset, int32_t storedSize,
                                              const std::string& text, bool negated) {
    TNode node;
    node.Kind = nkText;
    node.Negated = negated;
    node.FieldNo = fieldNo;
    node.Offset = storedOffset;
    node.Size = storedSize;
    // The start is taken before the text is appended, because the texts of all terms lie end to
    // end in one string without separators.
    node.First = static_cast<int32_t>(FTexts.size());
    node.Count = static_cast<int32_t>(text.size());
    // A stored text ends at its first zero byte: a text holding one equals none, as one longer than the room.
    if (text.find('\0') != std::string::npos) node.Count = std::max(node.Count, storedSize + 1);
    FTexts += text;
    FNodes.push_back(node);
    return static_cast<int32_t>(FNodes.size()) - 1;
}

int32_t TOAKStoredRecordTest::AddUndecided() {
    FNodes.push_back(TNode{});
    return static_cast<int32_t>(FNodes.size()) - 1;
}

int32_t TOAKStoredRecordTest::AddNot(int32_t operand) {
    // A NOT is stored as a group of one operand; the node just appended is the last one, so its
    // kind can be changed there.
    const int32_t node = AddGroup(false, {operand});
    FNodes.back().Kind = nkNot;
    return node;
}

int32_t TOAKStoredRecordTest::AddGroup(bool isOr, const std::vector<int32_t>& operands) {
    TNode node;
    node.Kind = isOr ? nkOr : nkAnd;
    node.First = static_cast<int32_t>(FOperands.size());
    node.Count = static_cast<int32_t>(operands.size());
    FOperands.insert(FOperands.end(), operands.begin(), operands.end());
    FNodes.push_back(node);
    return static_cast<int32_t>(FNodes.size()) - 1;
}

bool TOAKStoredRecordTest::Decides(int32_t node) const {
    const TNode& n = FNodes[static_cast<size_t>(node)];
    switch (n.Kind) {
        case nkText: return true;
        case nkUndecided: return false;
        default:
            // One decidable operand is enough: in an AND of an undecided term and a text term, a
            // differing text already gives fails. A NOT comes through here too, with its single
            // operand.
            for (int32_t i = 0; i < n.Count; ++i)
                if (Decides(FOperands[static_cast<size_t>(n.First + i)])) return true;
            return false;
    }
}

bool TOAKStoredRecordTest::CanDecide() const { return FRoot >= 0 && Decides(FRoot); }

TOAKStoredRecordTest::TVerdict TOAKStoredRecordTest::Judge(const uint8_t* stored) const {
    return FRoot < 0 ? svUndecided : JudgeNode(FRoot, stored);
}

TOAKStoredRecordTest::TVerdict TOAKStoredRecordTest::JudgeNode(int32_t node, const uint8_t* stored) const {
    const TNode& n = FNodes[static_cast<size_t>(node)];
    switch (n.Kind) {
        case nkText: {
            // Column 10, for example, has its flag in byte 1, bit 2. The test comes before
            // negation, so a null column does not pass a "differs" term.
            if ((stored[n.FieldNo / 8] >> (n.FieldNo % 8)) & 1) return svUndecided;
            // The text ends at its first zero byte or at the end of its room (a term's own text holds none).
            const auto* text = reinterpret_cast<const char*>(stored + n.Offset);
            const char* own = FTexts.data() + n.First;
            bool equal = n.Count <= n.Size;
            // Short texts (codes, areas) are compared in place.
            if (equal && n.Count <= 8) {
                for (int32_t i = 0; equal && i < n.Count; ++i) equal = text[i] == own[i];
            } else if (equal) {
                equal = std::memcmp(text, own, static_cast<size_t>(n.Count)) == 0;
            }
            // Equal leading bytes are not enough: "AB" against a stored "ABC" stops at the "C".
            // When the text fills the whole room there is no end byte to look at, and testing that
            // first keeps the read inside the column.
            equal = equal && (n.Count == n.Size || text[n.Count] == '\0');
            return equal != n.Negated ? svPasses : svFails;
        }
        case nkUndecided: return svUndecided;
        case nkNot: {
            const TVerdict v = JudgeNode(FOperands[static_cast<size_t>(n.First)], stored);
            return v == svUndecided ? v : v == svPasses ? svFails : svPasses;
        }
        default: {
            // The deciding answer ends the group; an undecided operand leaves it open unless one decides.
            const TVerdict decider = n.Kind == nkOr ? svPasses : svFails;
            // Starts from the answer the group has if no operand decides it. An AND over passes,
            // undecided, fails gives fails; without the last operand it gives undecided, which is
            // why the loop goes on after an undecided one.
            TVerdict result = decider == svPasses ? svFails : svPasses;
            for (int32_t i = 0; i < n.Count; ++i) {
                const TVerdict v = JudgeNode(FOperands[static_cast<size_t>(n.First + i)], stored);
                if (v == decider) return v;
                if (v == svUndecided) result = svUndecided;
            }
            return result;
        }
    }
}
