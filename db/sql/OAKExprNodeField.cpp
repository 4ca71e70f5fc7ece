// Field references: a column of the bound cursor's current record.
#include "db/sql/OAKExprNode.h"

#include <algorithm>
#include <cstring>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKStreams.h"

#include "db/sql/OAKFieldSource.h"
#include "db/sql/OAKSelectList.h"
#include "db/storage/OAKException.h"
#include "platform/os/Collation.h"
#include "platform/rtl/SysUtils.h"

// Resolves a field name to a column and reads that column's value for an expression. Binding comes
// first: to a cursor, which gives a column number, type and offset into its current record, or to
// a field source, which is asked for the value by field number. GetValue prefers the record buffer
// and turns to the source only when there is no buffer. CanBeEvaluatedBy notes the side and case
// flag that later binding relies on, and SetRecordBuffer moves a bound node to another record.
TOAKExprNodeField::TOAKExprNodeField(TOAKCursor* cursor, const AnsiString& tableName, const AnsiString& fieldName)
    : TOAKExprNode(eoNone), FTableName(tableName), FFieldName(fieldName) {
    if (cursor != nullptr) BindToCursors(cursor, nullptr);
}

// Afterwards GetValue and GetDataType raise an error until the node is bound again. The names, the
// side and the case flag survive.
void TOAKExprNodeField::Unbind() {
    FCursor = nullptr;
    FSource = nullptr;
    FRecordBuffer = nullptr;
    FFieldNo = -1;
}

void TOAKExprNodeField::BindToCursors(TOAKCursor* cursor, TOAKCursor* otherCursor) {
    if (cursor == nullptr) throw EOAKException(30202, "Value is Null");
    FSource = nullptr;
    // The node's own side is tried first, so a name that both cursors have resolves to that side.
    const bool found = FSecondSide ? (BindToCursor(otherCursor) || BindToCursor(cursor))
                                   : (BindToCursor(cursor) || BindToCursor(otherCursor));
    // Only a field not marked as second side has to be found here; a marked one may stay
    // unresolved without an error.
    if (!found && !FSecondSide)
        throw EOAKException(30115, "Field '%s' not found",
                            {FTableName.empty() ? FFieldName : FTableName + "." + FFieldName});
}

bool TOAKExprNodeField::BindToCursor(TOAKCursor* cursor) {
    if (cursor == nullptr) return false;
    // A cursor knows its columns by name only: a qualifier must be a name its row goes by.
    if (!FTableName.empty() && !FCursorNames.empty() &&
        std::none_of(FCursorNames.begin(), FCursorNames.end(),
                     [this](const AnsiString& name) { return SameText(name, FTableName); }))
        return false;
    // The table's columns first, then the visible ones (which carry their record column number).
    TOAKFieldDefs& columns = cursor->GetFieldDefs();
    const TOAKFieldDef* def = nullptr;
    int32_t fieldNo = columns.IndexOf(FFieldName);
    if (fieldNo >= 0) {
        def = columns.GetItem(fieldNo);
    } else {
        TOAKFieldDefs& visible = cursor->GetVisibleFieldDefs();
        const int32_t index = visible.IndexOf(FFieldName);
        if (index < 0) return false;
        def = visible.GetItem(index);
        // The index in the visible list only fetches the definition. The null bit test in GetValue
        // needs the record's own column number.
        fieldNo = def->GetRecordColumnNo();
    }
    FCursor = cursor;
    FSource = nullptr;
    FFieldNo = fieldNo;
    FDataOffset = def->GetBufferOffset();
    FAdvancedType = def->GetAdvancedType();
    FBaseType = def->GetBaseType();
    FDataSize = def->GetValueSize();
    FDeclaredSize = def->GetSize();
    FRecordBuffer = cursor->GetCurrentRecord();
    return true;
}

bool TOAKExprNodeField::BindToSource(TOAKFieldSource* source) {
    if (source == nullptr) return false;
    std::vector<int32_t> matches;
    // Exactly one match binds. A missing name and an ambiguous one are both refused, and the
    // node's binding is then left as it was.
    if (source->MatchFields(FTableName, FFieldName, FCaseFlag, matches) != 1) return false;
    FSource = source;
    FFieldNo = matches[0];
    source->KeepField(FFieldNo);
    FDisplayName = source->GetDisplayName(FFieldNo);
    // No offset applies, because GetValue asks the source by field number instead of reading
    // record bytes.
    FDataOffset = 0;
    FAdvancedType = source->GetFieldType(FFieldNo);
    FBaseType = AdvancedTypeToBaseType(FAdvancedType);
    FDataSize = source->GetFieldSize(FFieldNo);
    FDeclaredSize = FDataSize;
    return true;
}

void TOAKExprNodeField::BindToOperators(TOAKFieldSource* first, TOAKFieldSource* second, TOAKCursor* otherCursor) {
    // A record buffer left over from a cursor would win over the new source in GetValue, so the
    // old binding is dropped first.
    Unbind();
    if (BindToSource(first)) {
        FSecondSide = false;
        return;
    }
    if (BindToSource(second)) {
        FSecondSide = true;
        return;
    }
    // The other cursor is a last resort, open only to a field already marked as second side.
    if (FSecondSide && otherCursor != nullptr && BindToCursor(otherCursor)) return;
    const AnsiString name = FTableName.empty() ? FFieldName : FTableName + "." + FFieldName;
    throw EOAKException(30197, "Field '%s' not found", {name});
}

// Binds nothing, but a match stores the case flag that BindToSource later passes to MatchFields,
// and a match in the second source also marks the side. A select list item can match by its alias
// or its field name.
bool TOAKExprNodeField::CanBeEvaluatedBy(TOAKFieldSource* first, TOAKFieldSource* second, bool caseInsensitive,
                                         const TOAKFields* fields) {
    std::vector<int32_t> matches;
    if (first != nullptr && first->MatchFields(FTableName, FFieldName, caseInsensitive, matches) == 1) {
        FCaseFlag = caseInsensitive;
        return true;
    }
    matches.clear();
    if (second != nullptr && second->MatchFields(FTableName, FFieldName, caseInsensitive, matches) == 1) {
        FSecondSide = true;
        FCaseFlag = caseInsensitive;
        return true;
    }
    if (fields == nullptr) return false;
    for (int32_t i = 0; i < fields->GetCount(); ++i) {
        const TOAKSelectListItem& item = fields->GetItem(i);
        if (item.AllFields) continue;
        const bool tableMatches = FTableName.empty() || SameText(FTableName, item.TableQualifier);
        if (tableMatches && (SameText(FFieldName, item.Alias) || SameText(FFieldName, item.FieldName))) {
            FCaseFlag = caseInsensitive;
            return true;
        }
    }
    return false;
}

void TOAKExprNodeField::SetRecordBuffer(void* buffer, int32_t side) {
    // A buffer for the other side is ignored, so both sides' buffers can be offered to the same
    // node.
    if (side == GetSide()) FRecordBuffer = static_cast<uint8_t*>(buffer);
}

// Except for memos, the result points into the record buffer, so it holds only while those bytes
// stay unchanged. Each call also reuses FValue.
TOAKVariant* TOAKExprNodeField::GetValue() {
    FValue.Clear(0);
    if (FRecordBuffer == nullptr) {
        if (FSource == nullptr || FFieldNo < 0) throw EOAKException(30196, "Dataset and AO not assigned");
        FSource->ReadFieldValue(FValue, FFieldNo);
        return &FValue;
    }
    // The null bits lie at the start of the record and are addressed by column number: column 10
    // is bit 2 of byte 1. A negative number has to be refused before that.
    if (FFieldNo < 0) throw EOAKException(30196, "Dataset and AO not assigned");
    // A set null bit (bit i of byte i / 8, least significant first) means NULL.
    if ((FRecordBuffer[FFieldNo / 8] >> (FFieldNo % 8)) & 1) return &FValue;
    if (FBaseType == bftMemo || FBaseType == bftWideMemo) {
        ReadBlobText();
        if (FBaseType == bftMemo) {
            if (FBlobText.empty())
                FValue.SetData("", 1, true, bftString);
            else
                FValue.SetAsString(FBlobText);
        } else {
            // The blob holds two bytes per character, so 6 bytes make 3 characters; an odd last
            // byte is dropped.
            WideString text(FBlobText.size() / 2, u'\0');
            std::memcpy(text.data(), FBlobText.data(), text.size() * 2);
            if (text.empty())
                FValue.SetData(u"", 2, true, bftWideString);
            else
                FValue.SetAsWideString(text);
        }
        return &FValue;
    }
    // Every other type refers to the record's bytes without copying them.
    FValue.SetData(FRecordBuffer + FDataOffset, FDataSize, false, FBaseType);
    return &FValue;
}

void TOAKExprNodeField::ReadBlobText() {
    FBlobText.clear();
    // The value is read from the record the node points at, which a scan may hold apart from the cursor's own.
    if (FCursor != nullptr) FCursor->ReadRecordBlob(FRecordBuffer, FFieldNo, FBlobText);
}

uint8_t TOAKExprNodeField::GetDataType() {
    if (FFieldNo < 0) throw EOAKException(30284, "Cannot determine expression type");
    return FAdvancedType;
}

// Looks for the field's name among semicolon-separated names, ignoring case and comparing whole
// pieces. With "ID;NAME" the pieces are taken at 0 to 2 and 3 to 7, then start becomes 8, past the
// size of 7, and the loop ends.
bool TOAKExprNodeField::UsesOnlyFields(const AnsiString& names) const {
    const AnsiString wanted = AnsiUpperCase(FFieldName);
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == AnsiString::npos) end = names.size();
        if (AnsiUpperCase(names.substr(start, end - start)) == wanted) return true;
        start = end + 1;
    }
    return false;
}

void TOAKExprNodeField::Rename(const AnsiString& tableName, const AnsiString& fieldName) {
    // Column number and offset belong to the old name, so the node must be bound again after a
    // rename.
    Unbind();
    FTableName = tableName;
    FFieldName = fieldName;
}
