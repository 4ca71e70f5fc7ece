/*
 * Holds the named values a SQL statement is run with and rewrites the `:name` markers in its text
 * to `?`. ParseSQL can add one input parameter per marker as it scans; these start with no type
 * and take one from the first value set. Values then arrive by name, from a dataset field, or from
 * another collection through AssignValues. FBound travels beside the value and tells a parameter
 * that was given one, Null included, from one that was not.
 */
#include "platform/data/Params.h"

#include "platform/data/Fields.h"
#include "platform/os/Collation.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The Variant type that holds a value of a field type; varEmpty for types without one.
TVarType VarTypeOfField(TFieldType type) {
    // ftWord widens to varInteger because 65535 does not fit a signed 16-bit value. Types that
    // reach the default, such as ftBytes, make SetDataType leave the held value unconverted.
    switch (type) {
        case ftString:
        case ftFixedChar:
        case ftMemo:
        case ftFmtMemo:
        case ftBlob:
        case ftGuid: return varString;
        case ftWideString: return varOleStr;
        case ftSmallint: return varSmallint;
        case ftInteger:
        case ftAutoInc:
        case ftWord: return varInteger;
        case ftLargeint: return varInt64;
        case ftBoolean: return varBoolean;
        case ftFloat: return varDouble;
        case ftCurrency:
        case ftBCD: return varCurrency;
        case ftDate:
        case ftTime:
        case ftDateTime: return varDate;
        default: return varEmpty;
    }
}

// Picks a field type wide enough for the whole range: a byte (up to 255) fits ftSmallint, a word
// needs ftInteger and a long word needs ftLargeint. This is not the inverse of VarTypeOfField,
// since ftWord comes back as ftInteger. Null and Empty give ftUnknown, so the parameter can still
// take its type from a later value.
TFieldType FieldTypeOfVar(TVarType type) {
    switch (type) {
        case varSmallint:
        case varShortInt:
        case varByte: return ftSmallint;
        case varInteger:
        case varWord: return ftInteger;
        case varLongWord:
        case varInt64: return ftLargeint;
        case varSingle:
        case varDouble: return ftFloat;
        case varCurrency: return ftCurrency;
        case varDate: return ftDateTime;
        case varBoolean: return ftBoolean;
        case varString: return ftString;
        case varOleStr: return ftWideString;
        default: return ftUnknown;
    }
}

// Bytes from 0x80 up count as name characters, so accented letters can appear in a marker. The
// unsigned cast is needed because a signed char would make them negative and fail the test.
bool IsNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TParam

TParam::TParam(TCollection* collection) : TCollectionItem(collection) {}

TParam::TParam(TParams* params, TParamType paramType) : TCollectionItem(params), FParamType(paramType) {}

// Both enums are stored as their integer values, so renumbering them changes the meaning of stored
// data.
void TParam::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TParam> d(table);
    d.Integer(
         "DataType", [](const TParam& p) { return static_cast<int32_t>(p.FDataType); },
         [](TParam& p, int32_t v) { p.SetDataType(static_cast<TFieldType>(v)); })
        .Default(ftUnknown);
    d.String("Name", &TParam::GetName, &TParam::SetName);
    d.Integer(
         "ParamType", [](const TParam& p) { return static_cast<int32_t>(p.FParamType); },
         [](TParam& p, int32_t v) { p.FParamType = static_cast<TParamType>(v); })
        .Default(ptUnknown);
}

void TParam::DefineProperties(TFiler& filer) {
    TCollectionItem::DefineProperties(filer);
    // The value keeps its kind: integers, numbers and dates, booleans, texts and wide texts.
    filer.DefineProperty(
        "Value",
        [this](TReader& reader) {
            // Assigns FValue directly, without converting it to FDataType. Widths are not
            // preserved: a stored smallint returns as a 64-bit integer, and a currency value
            // returns as a double.
            switch (reader.NextValue()) {
                case vaInt8:
                case vaInt16:
                case vaInt32:
                case vaInt64: FValue = Variant(reader.ReadInt64()); break;
                case vaExtended: FValue = Variant(static_cast<double>(reader.ReadFloat())); break;
                case vaDate: FValue = Variant::FromDate(reader.ReadDate()); break;
                case vaFalse:
                case vaTrue: FValue = Variant(reader.ReadBoolean()); break;
                case vaWString: FValue = Variant(reader.ReadWideString()); break;
                default: FValue = Variant(reader.ReadString()); break;
            }
            // The flag itself is not written with the value, so the presence of a stored value is
            // what marks the parameter bound.
            FBound = true;
        },
        [this](TWriter& writer) {
            switch (FValue.VarType()) {
                case varSmallint:
                case varInteger:
                case varShortInt:
                case varByte:
                case varWord:
                case varLongWord:
                case varInt64: writer.WriteInteger(FValue.AsInt64()); break;
                case varSingle:
                case varDouble:
                case varCurrency: writer.WriteFloat(FValue.AsDouble()); break;
                case varDate: writer.WriteDate(FValue.AsDate()); break;
                case varBoolean: writer.WriteBoolean(FValue.AsBoolean()); break;
                case varOleStr: writer.WriteWideString(VarToWideStr(FValue)); break;
                default: writer.WriteString(VarToStr(FValue)); break;
            }
        },
        !VarIsClear(FValue));
}

// Converts the held value along with the type: the text "12" becomes the integer 12 under
// ftInteger. FBound is left alone, even when the conversion fails.
void TParam::SetDataType(TFieldType value) {
    FDataType = value;
    const TVarType varType = VarTypeOfField(value);
    if (VarIsClear(FValue) || varType == varEmpty) return;
    try {
        FValue = FValue.AsType(varType);
    } catch (const Exception&) {
        // A value that cannot be converted is dropped rather than kept in a form that contradicts
        // the new type.
        FValue = Variant();
    }
}

void TParam::SetBound(bool value) { FBound = value; }

// Type, name and FBound stay, so a bound parameter remains bound after its value is cleared.
void TParam::Clear() { FValue = Variant(); }

// Only an untyped parameter takes its type from the value. With a type already set the value is
// stored as given: text assigned to an ftInteger parameter stays text. Empty unbinds the
// parameter, while Null binds it.
void TParam::SetValue(const Variant& value) {
    if (FDataType == ftUnknown) FDataType = FieldTypeOfVar(value.VarType());
    FValue = value;
    FBound = !VarIsEmpty(value);
}

// Replaces any earlier type and binds whatever the value is, with no conversion, so the caller
// must pass a value that suits the type.
void TParam::SetTyped(TFieldType type, const Variant& value) {
    FDataType = type;
    FValue = value;
    FBound = true;
}

// Also renames the parameter after the field; AssignFieldValue alone keeps the current name.
void TParam::AssignField(TField* field) {
    if (!field) return;
    FName = field->GetFieldName();
    AssignFieldValue(field, field->GetAsVariant());
}

void TParam::AssignFieldValue(TField* field, const Variant& value) {
    if (!field) return;
    FDataType = field->GetDataType();
    // Auto-increment describes how a column gets its numbers; the value itself is a plain integer.
    if (FDataType == ftAutoInc) FDataType = ftInteger;
    FValue = VarIsNull(value) ? Null() : value;
    FBound = true;
}

// Copies the members directly, because going through SetDataType and SetValue could convert the
// value or recompute FBound.
void TParam::Assign(TPersistent* source) {
    auto* param = dynamic_cast<TParam*>(source);
    if (!param) {
        TCollectionItem::Assign(source);
        return;
    }
    if (param == this) return;
    FName = param->FName;
    FDataType = param->FDataType;
    FParamType = param->FParamType;
    FBound = param->FBound;
    FValue = param->FValue;
}

// ---------------------------------------------------------------------------------------------
// TParams

TParams::TParams() : TCollection(TParam::StaticClass()) {}

TParams::TParams(TPersistent* owner) : TCollection(TParam::StaticClass()), FOwner(owner) {}

TParam* TParams::CreateParam(TFieldType fieldType, const AnsiString& paramName, TParamType paramType) {
    TParam* param = AddParam();
    param->SetName(paramName);
    param->SetDataType(fieldType);
    param->SetParamType(paramType);
    return param;
}

// Ignores case and returns the first match. Names may repeat, as when one marker occurs twice in a
// statement, and the later ones cannot be reached this way.
TParam* TParams::FindParam(const AnsiString& value) const {
    for (int i = 0; i < GetCount(); ++i)
        if (AnsiSameText(GetItem(i)->GetName(), value)) return GetItem(i);
    return nullptr;
}

TParam* TParams::ParamByName(const AnsiString& value) const {
    TParam* param = FindParam(value);
    if (!param) DatabaseErrorFmt(DBConsts::SParameterNotFound, value, dynamic_cast<TComponent*>(FOwner));
    return param;
}

// Appends to the list in the order of the names without clearing it first. An unknown name raises
// from ParamByName.
void TParams::GetParamList(std::vector<TParam*>& list, const AnsiString& paramNames) const {
    for (const AnsiString& name : SplitFieldNames(paramNames)) list.push_back(ParamByName(name));
}

Variant TParams::GetParamValues(const AnsiString& paramNames) const {
    std::vector<TParam*> params;
    GetParamList(params, paramNames);
    // A single name yields the bare value; any other count yields an array in the order of the
    // names.
    if (params.size() == 1) return params[0]->GetValue();
    std::vector<Variant> values;
    for (TParam* param : params) values.push_back(param->GetValue());
    return Variant::ArrayOf(values);
}

void TParams::SetParamValues(const AnsiString& paramNames, const Variant& value) {
    std::vector<TParam*> params;
    GetParamList(params, paramNames);
    if (params.size() == 1 && !value.IsArray()) {
        params[0]->SetValue(value);
        return;
    }
    // The count is checked before anything is written, so a mismatch changes no parameter. Bounds
    // 0 to 2 mean three values for three names.
    if (!value.IsArray() || value.HighBound() - value.LowBound() + 1 != static_cast<int>(params.size()))
        DatabaseError("Number of values does not match the number of parameters", dynamic_cast<TComponent*>(FOwner));
    // Offsets by the low bound because an array need not start at 0: with bounds 1 to 3, the first
    // parameter takes element 1.
    for (size_t i = 0; i < params.size(); ++i) params[i]->SetValue(value[value.LowBound() + static_cast<int>(i)]);
}

// Matches by name, not position, and does not stop at the first hit, so every target sharing a
// name is filled. Type, kind and bound state come along with the value.
void TParams::AssignValues(const TParams& value) {
    for (int i = 0; i < value.GetCount(); ++i) {
        TParam* source = value.GetItem(i);
        for (int k = 0; k < GetCount(); ++k) {
            TParam* target = GetItem(k);
            if (target == source || !AnsiSameText(target->GetName(), source->GetName())) continue;
            const AnsiString name = target->GetName();
            target->Assign(source);
            // Assign also copied the source's name, which may differ in case, so the target's own
            // spelling is put back.
            target->SetName(name);
        }
    }
}

// Compares position by position, and names must match in case here, unlike in FindParam. The
// Variant types must agree too, so an integer 1 and a double 1 are unequal.
bool TParams::IsEqual(const TParams& value) const {
    if (GetCount() != value.GetCount()) return false;
    for (int i = 0; i < GetCount(); ++i) {
        const TParam* a = GetItem(i);
        const TParam* b = value.GetItem(i);
        if (a->GetName() != b->GetName() || a->GetDataType() != b->GetDataType() ||
            a->GetParamType() != b->GetParamType() || a->GetBound() != b->GetBound() ||
            a->GetValue().VarType() != b->GetValue().VarType())
            return false;
        if (!VarIsClear(a->GetValue()) && !(a->GetValue() == b->GetValue())) return false;
    }
    return true;
}

// Turns `id = :id AND t = ':x'` into `id = ? AND t = ':x'`, with one parameter, id. The returned
// text is the same whether or not doCreate is set.
AnsiString TParams::ParseSQL(const AnsiString& sql, bool doCreate) {
    AnsiString result;
    result.reserve(sql.size());
    const size_t n = sql.size();
    // Holds the character that opened the current literal, or zero outside one.
    char quote = '\0';
    size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        if (quote != '\0') {
            // The literal up to its closing quote at once; a doubled quote closes and reopens it, which comes to the
            // same.
            const size_t close = sql.find(quote, i);
            // A literal that is never closed runs to the end of the text and is copied unchanged.
            const size_t stop = close == AnsiString::npos ? n : close + 1;
            if (close != AnsiString::npos) quote = '\0';
            result.append(sql, i, stop - i);
            i = stop;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            result += c;
            ++i;
            continue;
        }
        if (c != ':') {
            // The run of text up to the next colon or quote at once.
            size_t stop = i + 1;
            while (stop < n && sql[stop] != ':' && sql[stop] != '\'' && sql[stop] != '"' && sql[stop] != '`') ++stop;
            result.append(sql, i, stop - i);
            i = stop;
            continue;
        }
        // A doubled colon is an escape for one plain colon: `a::b` becomes `a:b` and creates no
        // parameter.
        if (i + 1 < n && sql[i + 1] == ':') {
            result += ':';
            i += 2;
            continue;
        }
        AnsiString name;
        size_t end = i + 1;
        // A quoted name may contain blanks, as in `:"Order No"`. Without a closing quote the name
        // stays empty, so the colon is copied as text and the next pass treats the quote as the
        // start of a literal.
        if (end < n && (sql[end] == '"' || sql[end] == '\'')) {
            const size_t close = sql.find(sql[end], end + 1);
            if (close != AnsiString::npos) {
                name = sql.substr(end + 1, close - end - 1);
                end = close + 1;
            }
        } else {
            while (end < n && IsNameChar(sql[end])) ++end;
            name = sql.substr(i + 1, end - i - 1);
        }
        if (name.empty()) {
            // A colon with no name after it is plain text.
            result += ':';
            ++i;
            continue;
        }
        // Each marker adds its own parameter even if the name repeats, keeping one parameter for
        // each `?`.
        if (doCreate) CreateParam(ftUnknown, name, ptInput);
        result += '?';
        i = end;
    }
    return result;
}
