/*
 * Names field types, classifies dataset states, splits field lists and raises database errors. The
 * functions keep no changing state between calls. Both error routines end in the same throw, since
 * the formatting one only builds its text and passes it on.
 */
#include "platform/data/DB.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/SysUtils.h"

const char* FieldTypeName(TFieldType type) {
    // Indexed by the enum's value, so the order must follow TFieldType: ftString is 1 and gives
    // "String", ftOraInterval is 41 and gives the last entry.
    static const char* const names[] = {
        "Unknown",     "String",    "SmallInt",  "Integer",       "Word",     "Boolean",      "Float",
        "Currency",    "BCD",       "Date",      "Time",          "DateTime", "Bytes",        "VarBytes",
        "AutoInc",     "Blob",      "Memo",      "Graphic",       "FmtMemo",  "ParadoxOle",   "dBaseOle",
        "TypedBinary", "Cursor",    "FixedChar", "WideString",    "LargeInt", "ADT",          "Array",
        "Reference",   "DataSet",   "OraBlob",   "OraClob",       "Variant",  "Interface",    "IDispatch",
        "Guid",        "TimeStamp", "FMTBcd",    "FixedWideChar", "WideMemo", "OraTimeStamp", "OraInterval"};
    const int index = static_cast<int>(type);
    // A type added to the enum without a name here yields "Unknown" instead of a read past the
    // table.
    if (index < 0 || index >= static_cast<int>(sizeof(names) / sizeof(names[0]))) return "Unknown";
    return names[index];
}

bool IsEditMode(TDataSetState state) { return state == dsEdit || state == dsInsert || state == dsSetKey; }

bool IsWriteMode(TDataSetState state) {
    return IsEditMode(state) || state == dsCalcFields || state == dsFilter || state == dsNewValue ||
           state == dsInternalCalc;
}

void DatabaseError(const AnsiString& message, const TComponent* component) {
    if (component && !component->GetName().empty())
        throw EDatabaseError(Format("%s: %s", {component->GetName(), message}));
    throw EDatabaseError(message);
}

void DatabaseErrorFmt(const char* format, const AnsiString& arg, const TComponent* component) {
    DatabaseError(Format(format, {arg}), component);
}

std::vector<AnsiString> SplitFieldNames(const AnsiString& names) {
    std::vector<AnsiString> result;
    size_t start = 0;
    // A start equal to the size is still valid and gives an empty piece, which is dropped. "A;
    // B;;C" gives A, B and C; an empty list gives no names.
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == AnsiString::npos) end = names.size();
        AnsiString name = Trim(names.substr(start, end - start));
        if (!name.empty()) result.push_back(name);
        start = end + 1;
    }
    return result;
}
