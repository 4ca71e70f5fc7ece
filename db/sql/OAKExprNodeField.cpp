// Field references: a column of the bound cursor's current record.
#include "db/sql/OAKExprNode.h"

#include "db/storage/OAKException.h"
#include "platform/os/Collation.h"

TOAKExprNodeField::TOAKExprNodeField(TOAKCursor* cursor, const AnsiString& tableName, const AnsiString& fieldName)
    : TOAKExprNode(eoNone), FTableName(tableName), FFieldName(fieldName) {
    if (cursor != nullptr) BindToCursors(cursor, nullptr);
}

void TOAKExprNodeField::BindToCursors(TOAKCursor* cursor, TOAKCursor* otherCursor) {
    if (cursor == nullptr) throw EOAKException(30202, "Value is Null");
    const bool found = FSecondSide ? (BindToCursor(otherCursor) || BindToCursor(cursor))
                                   : (BindToCursor(cursor) || BindToCursor(otherCursor));
    if (!found && !FSecondSide) throw EOAKException(30115, "Field '%s' not found", {FFieldName});
}

bool TOAKExprNodeField::BindToCursor(TOAKCursor* cursor) {
    if (cursor == nullptr) return false;
    // Columns of a cursor's record are read once the storage engine's cursor is in place.
    throw EOAKException(30499, "Function '%s' is not available", {"field binding"});
}

void TOAKExprNodeField::SetRecordBuffer(void* buffer, int32_t side) {
    if (side == GetSide()) FRecordBuffer = static_cast<uint8_t*>(buffer);
}

TOAKVariant* TOAKExprNodeField::GetValue() {
    FValue.Clear(0);
    if (FRecordBuffer == nullptr) throw EOAKException(30196, "Dataset and AO not assigned");
    // A set null bit (bit i of byte i / 8, least significant first) means NULL.
    if ((FRecordBuffer[FFieldNo / 8] >> (FFieldNo % 8)) & 1) return &FValue;
    FValue.SetData(FRecordBuffer + FDataOffset, FDataSize, false, FBaseType);
    return &FValue;
}

uint8_t TOAKExprNodeField::GetDataType() {
    if (FFieldNo < 0) throw EOAKException(30284, "Cannot determine expression type");
    return FAdvancedType;
}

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
