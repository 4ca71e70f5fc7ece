// The set operations over two materialised inputs.
#include "db/sql/OAKAOUnion.h"

#include <tuple>

#include "db/components/OAKTable.h"
#include "db/sql/OAKAOTableExpr.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The visible fields of an opened input in output order, with their output names.
void VisibleFields(TOAKAO& input, std::vector<int32_t>& fieldNos, std::vector<AnsiString>& names) {
    // A field list, once set, decides alone: its order is kept and Hidden is not tested. Without
    // one, the fields that are not hidden follow in field order. Entry i of both output vectors
    // describes the same column.
    const TOAKIntegerArray& selected = input.GetSelectedFields();
    auto add = [&](int32_t n) {
        const TOAKFieldLink& link = input.GetField(n);
        fieldNos.push_back(n);
        names.push_back(!link.DisplayName.empty() ? link.DisplayName : link.Name);
    };
    if (selected.GetCount() > 0) {
        for (int32_t i = 0; i < selected.GetCount(); ++i) add(selected[i]);
    } else {
        for (int32_t n = 0; n < input.GetFieldCount(); ++n)
            if (!input.GetField(n).Hidden) add(n);
    }
}

// Ignores case and answers the first match, so of two columns with one name only the first can be
// found by name; -1 means no match.
int32_t FindName(const std::vector<AnsiString>& names, const AnsiString& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], name)) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

TOAKAOUnion::TOAKAOUnion(std::unique_ptr<TOAKAO> left, std::unique_ptr<TOAKAO> right, uint8_t unionType,
                         bool corresponding, bool distinct, const std::vector<AnsiString>* columns)
    : TOAKAO(std::move(left), std::move(right), AnsiString(), AnsiString()), FUnionType(unionType) {
    FMaterialized = false;
    if (FUnionType > utExcept)
        throw EOAKException(10336, "Invalid union type = %d", {static_cast<int32_t>(FUnionType)});
    FLeft->Open(false);
    FRight->Open(false);
    std::vector<int32_t> leftNos, rightNos;
    std::vector<AnsiString> leftNames, rightNames;
    VisibleFields(*FLeft, leftNos, leftNames);
    VisibleFields(*FRight, rightNos, rightNames);
    // Each pair holds positions in the visible lists, not field numbers; leftNos and rightNos
    // translate them. The numbers can therefore be rewritten below while the pairs stay as they
    // are.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    if (columns != nullptr) {
        if (columns->empty())
            throw EOAKException(10337, "Empty field list, item count = %d", {static_cast<int32_t>(columns->size())});
        for (const AnsiString& column : *columns) {
            const int32_t l = FindName(leftNames, column);
            const int32_t r = FindName(rightNames, column);
            // A listed name that either input lacks is passed over: with the list A, B and a right
            // input without B, only A is paired. The operation fails only when nothing pairs.
            if (l >= 0 && r >= 0) pairs.emplace_back(l, r);
        }
    } else if (corresponding) {
        for (size_t l = 0; l < leftNames.size(); ++l) {
            // The left input sets the column order, and a left column without a namesake on the
            // right is dropped.
            const int32_t r = FindName(rightNames, leftNames[l]);
            if (r >= 0) pairs.emplace_back(static_cast<int32_t>(l), r);
        }
    } else {
        // The shorter list sets the number of columns: three left and two right columns give the
        // pairs (0,0) and (1,1).
        for (size_t i = 0; i < leftNames.size() && i < rightNames.size(); ++i)
            pairs.emplace_back(static_cast<int32_t>(i), static_cast<int32_t>(i));
    }
    if (pairs.empty()) throw EOAKException(10339, "Empty field list, item count = %d", {0});
    // INTERSECT and EXCEPT compare rows even with ALL, so UNION ALL alone goes without the type
    // checks and the sorting below.
    FDistinctInputs = distinct || FUnionType != utUnion;
    // An input is sorted on the paired columns by an index of its result, which cannot order MEMO texts: an input
    // paired on one is read through a result of its own, which sorts the texts themselves (by their ranks).
    bool leftByTexts = false, rightByTexts = false;
    for (const auto& [l, r] : pairs) {
        if (!FDistinctInputs) break;
        const TOAKFieldLink& leftLink = FLeft->GetField(leftNos[static_cast<size_t>(l)]);
        const TOAKFieldLink& rightLink = FRight->GetField(rightNos[static_cast<size_t>(r)]);
        if (IsBlobAdvancedType(leftLink.DataType) && !IsMemoAdvancedType(leftLink.DataType))
            throw EOAKException(10340, "BLOB column '%s' cannot be compared in a set operation; use UNION ALL",
                                {leftNames[static_cast<size_t>(l)]});
        if (IsBlobAdvancedType(rightLink.DataType) && !IsMemoAdvancedType(rightLink.DataType))
            throw EOAKException(10340, "BLOB column '%s' cannot be compared in a set operation; use UNION ALL",
                                {rightNames[static_cast<size_t>(r)]});
        leftByTexts = leftByTexts || IsMemoAdvancedType(leftLink.DataType);
        rightByTexts = rightByTexts || IsMemoAdvancedType(rightLink.DataType);
    }
    for (auto [input, nos, byTexts] :
         {std::tuple(&FLeft, &leftNos, leftByTexts), std::tuple(&FRight, &rightNos, rightByTexts)}) {
        if (!byTexts) continue;
        // The input becomes the child of the new operator, so the field numbers held for it no
        // longer apply. This has to happen before the links below take FLeft.get() as their
        // source.
        auto result = std::make_unique<TOAKAOTableExpr>(std::move(*input));
        // Every visible field is linked and its new number replaces the old one in place, which
        // keeps the positions in pairs valid.
        for (int32_t& n : *nos) n = result->ShowChildField(n);
        *input = std::move(result);
    }
    AnsiString leftSort, rightSort, unionNames;
    for (const auto& [l, r] : pairs) {
        const TOAKFieldLink& leftLink = FLeft->GetField(leftNos[static_cast<size_t>(l)]);
        const TOAKFieldLink& rightLink = FRight->GetField(rightNos[static_cast<size_t>(r)]);
        FLeftKeys.push_back(leftNos[static_cast<size_t>(l)]);
        FRightKeys.push_back(rightNos[static_cast<size_t>(r)]);
        TOAKFieldLink link;
        // Two columns the left side shows under one name (from two tables) are stored under names of their own.
        link.DisplayName = leftNames[static_cast<size_t>(l)];
        link.Name = FreeFieldName(link.DisplayName, FFields.size());
        link.DataType = leftLink.DataType;
        // A text paired with a MEMO is stored as the MEMO: a text column, of any length, could cut its texts.
        if (IsStringType(leftLink.DataType) && IsMemoAdvancedType(rightLink.DataType))
            link.DataType = rightLink.DataType;
        // Right rows may be delivered through this column too, so it takes the wider size: 10 and
        // 25 give 25.
        link.Size = std::max(leftLink.Size, rightLink.Size);
        link.Precision = leftLink.Precision;
        link.SourceOperator = FLeft.get();
        link.SourceFieldNo = FLeftKeys.back();
        FFields.push_back(std::move(link));
        // The sort lists name the inputs' own fields in pair order, the order in which CompareRows
        // walks the keys. If the two orders differed, Seek would step past matching rows.
        leftSort += (leftSort.empty() ? "" : ";") + leftLink.Name;
        rightSort += (rightSort.empty() ? "" : ";") + rightLink.Name;
        unionNames += (unionNames.empty() ? "" : ";") + FFields.back().Name;
    }
    if (FDistinctInputs) {
        // A result made for the texts is sorted as it is opened.
        FLeft->SetOrderBy(leftSort, "", "");
        if (leftByTexts)
            FLeft->Open(false);
        else
            FLeft->ApplyOrderBy(true);
        FRight->SetOrderBy(rightSort, "", "");
        if (rightByTexts)
            FRight->Open(false);
        else
            FRight->ApplyOrderBy(true);
    }
    for (int32_t i = 0; i < GetFieldCount(); ++i) FSelectedFields.Append(i);
    FFieldListSet = true;
    if (distinct) {
        AnsiString names;
        // DISTINCT goes by the stored names, because two columns may share one DisplayName.
        for (const TOAKFieldLink& link : FFields) names += (names.empty() ? "" : ";") + link.Name;
        SetDistinctFields(names);
    }
}

// Points every result column at its partner in one input, so the current row is read from there.
// FFields, FLeftKeys and FRightKeys share one index, since the constructor appends to all three
// for each pair.
void TOAKAOUnion::LinkTo(bool left) {
    FFromLeft = left;
    for (size_t i = 0; i < FFields.size(); ++i) {
        FFields[i].SourceOperator = left ? FLeft.get() : FRight.get();
        FFields[i].SourceFieldNo = left ? FLeftKeys[i] : FRightKeys[i];
    }
}

// The first pair that differs decides. Two nulls count as equal and a null comes before a value:
// left (3, null) against right (3, 7) ties on the first pair and answers 1 on the second. Seek
// relies on this order agreeing with the sort of the inputs.
uint8_t TOAKAOUnion::CompareRows() {
    for (size_t i = 0; i < FLeftKeys.size(); ++i) {
        uint8_t result = cmpEqual;
        try {
            FLeft->GetFieldValue(FLeftValue, FLeftKeys[i], true);
            FRight->GetFieldValue(FRightValue, FRightKeys[i], true);
            result = FLeftValue.Compare(FRightValue, true, false, false);
        } catch (const std::exception& e) {
            throw EOAKException(
                10335, "Cannot compare values for fields: %s, %s. Error: %s",
                {FLeft->GetField(FLeftKeys[i]).Name, FRight->GetField(FRightKeys[i]).Name, AnsiString(e.what())});
        }
        switch (result) {
            case cmpEqual:
            case cmpBothNull: continue;
            case cmpLess:
            case cmpFirstNull: return 1;
            default: return 2;
        }
    }
    return 0;
}

void TOAKAOUnion::InternalFirst() {
    FAtEnd = false;
    FLeft->First();
    FRight->First();
    if (FUnionType == utUnion) {
        // With an empty left input the first row comes from the right at once.
        LinkTo(!FLeft->Eof());
        return;
    }
    LinkTo(true);
    FStarting = true;
    Seek();
    FStarting = false;
}

void TOAKAOUnion::InternalNext() {
    if (FUnionType == utUnion) {
        // Every left row, then every right row.
        if (FFromLeft) {
            FLeft->Next();
            // The right input still stands on its first row from InternalFirst, so relinking is
            // enough; advancing it here would lose that row.
            if (FLeft->Eof()) LinkTo(false);
        } else {
            FRight->Next();
        }
        return;
    }
    // Only the left input moves. The right row stays because the next left row may hold the same
    // values.
    FLeft->Next();
    Seek();
}

// A merge walk that advances the side with the smaller row. With left 1, 2, 4 and right 2, 3,
// INTERSECT skips 1 and stops on 2; EXCEPT stops on 1, skips 2, moves the right input to its end
// and stops on 4.
void TOAKAOUnion::Seek() {
    while (!FLeft->Eof()) {
        if (FRight->Eof()) {
            if (FUnionType == utExcept) return;
            // Left rows remain here but none can match, so InternalEof needs the flag to report
            // the end.
            FAtEnd = true;
            return;
        }
        const uint8_t c = CompareRows();
        if (c == 0) {
            if (FUnionType == utIntersect) return;
            FLeft->Next();
        } else if (c == 1) {
            if (FUnionType == utExcept) return;
            FLeft->Next();
        } else {
            FRight->Next();
        }
    }
}

bool TOAKAOUnion::InternalEof() {
    if (FAtEnd) return true;
    if (FUnionType == utUnion) return FLeft->Eof() && FRight->Eof();
    return FLeft->Eof();
}

// The count is known only once the result has been built; until then the answer is 0.
int64_t TOAKAOUnion::InternalRecordCount() { return FMaterialized ? FResultTable->GetRecordCount() : 0; }

void TOAKAOUnion::SetFieldList(TOAKSelectListItem* items, int32_t highIndex, bool distinct) {
    // Drops the constructor's selection of all columns before the base class takes the parent's
    // items.
    FSelectedFields.SetSize(0);
    TOAKAO::SetFieldList(items, highIndex, distinct);
}
