// Row buffers and the data field classes; the view lives in VrDataView.cpp.
#include "platform/rtl/ByteOrder.h"
#include "report/model/VrData.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

// ---- rows ----

void TVeroDataRow::Load(const uint8_t* data, size_t size) {
    // Copies the bytes, so the source may go away afterwards. HasBuffer is set even for size 0,
    // which keeps an empty buffer distinct from no buffer.
    Bytes.assign(data, data + size);
    HasBuffer = true;
}

void TVeroDataRow::Clear() {
    Bytes.clear();
    HasBuffer = false;
}

// Callers have no return after this call, so they rely on the raised error to leave the method
// before the bad offset is used.
void TVeroRowReader::Damaged(int column, const char* what) const {
    RaiseVeroError(Format("Damaged data row: column %d: %s", {column, what}));
}

int32_t TVeroRowReader::Int32At(size_t offset, int column) const {
    // Testing offset > FSize first keeps the unsigned subtraction from wrapping. In a row of 10
    // bytes, offset 6 is the last one accepted; at 7 only three bytes remain.
    if (offset > FSize || FSize - offset < 4) Damaged(column, "value beyond the end of the row");
    return LoadLE<int32_t>(FData + offset);
}

// A row starts with a directory of 8 bytes per column: an int32 offset to the value, then an int32
// offset to its text. Column 2 therefore has its entry at byte 16. A negative column or a negative
// value offset means null and comes back as -1.
int32_t TVeroRowReader::ValueOffset(int column) const {
    if (column < 0) return -1;
    const size_t entry = size_t(column) * 8;
    if (entry > FSize || FSize - entry < 8) Damaged(column, "directory entry beyond the end of the row");
    const int32_t offset = Int32At(entry, column);
    if (offset < 0) return -1;
    // An offset equal to the row size is refused too, so a non-null value has at least one byte
    // and callers can subtract the offset from FSize without wrapping.
    if (size_t(offset) >= FSize) Damaged(column, "value offset beyond the end of the row");
    return offset;
}

// Reads the second half of the directory entry. Here 0 means that no text is stored, while a
// negative offset is damage; in ValueOffset a negative offset is an ordinary null.
AnsiString TVeroRowReader::Text(int column) const {
    if (column < 0) return AnsiString();
    const size_t entry = size_t(column) * 8;
    if (entry > FSize || FSize - entry < 8) Damaged(column, "directory entry beyond the end of the row");
    const int32_t offset = Int32At(entry + 4, column);
    if (offset == 0) return AnsiString();
    if (offset < 0) Damaged(column, "negative text offset");
    return ReadChunks(size_t(offset), column);
}

// Returns a pointer into the row's own bytes after checking that width bytes are there. It is
// valid only until the row is loaded again or cleared. A null column raises an error, so test for
// null first.
const uint8_t* TVeroRowReader::Value(int column, size_t width) const {
    const int32_t offset = ValueOffset(column);
    if (offset < 0) Damaged(column, "null value read");
    if (FSize - size_t(offset) < width) Damaged(column, "value beyond the end of the row");
    return FData + offset;
}

// Walks chunks made of an int32 kind, an int32 length and that many bytes, until a kind of 0 or
// less. Only kind 1 gives text, and a later one replaces an earlier one. For example, kind 2 with
// "abc", kind 1 with "hi", then 0 yields "hi". A missing end mark runs past the row and raises an
// error in Int32At.
AnsiString TVeroRowReader::ReadChunks(size_t offset, int column) const {
    AnsiString result;
    for (;;) {
        const int32_t kind = Int32At(offset, column);
        if (kind <= 0) return result;
        const int32_t length = Int32At(offset + 4, column);
        offset += 8;
        // Both reads above succeeded, so offset is at most FSize here and the subtraction cannot
        // wrap. A negative length has to be caught before the cast turns it into a huge one.
        if (length < 0 || size_t(length) > FSize - offset) Damaged(column, "string chunk beyond the end of the row");
        if (kind == 1) result.assign(reinterpret_cast<const char*>(FData + offset), size_t(length));
        offset += size_t(length);
    }
}

// Uses the same chunk layout as Text but starts from the value offset, and null raises an error
// instead of giving an empty string.
AnsiString TVeroRowReader::ChunkString(int column) const {
    const int32_t offset = ValueOffset(column);
    if (offset < 0) Damaged(column, "null value read");
    return ReadChunks(size_t(offset), column);
}

int32_t TVeroRowReader::LeadingInt32(int column) const {
    const int32_t offset = ValueOffset(column);
    if (offset < 0) Damaged(column, "null value read");
    return Int32At(size_t(offset), column);
}

// LeadingInt32 has already proved that the value is not null and that its four length bytes lie in
// the row, so start cannot exceed FSize. A length of 0 gives an empty string.
AnsiString TVeroRowReader::LengthPrefixed(int column) const {
    const int32_t length = LeadingInt32(column);
    const size_t start = size_t(ValueOffset(column)) + 4;
    if (length < 0 || size_t(length) > FSize - start) Damaged(column, "length beyond the end of the row");
    return AnsiString(reinterpret_cast<const char*>(FData + start), size_t(length));
}

// ---- conversions ----

namespace {
// Converts toward zero and clamps to the limits of T. For int32_t, -2.7 gives -2 and 3e9 gives
// 2147483647. The range tests must come before the cast, because converting an out-of-range
// floating value to an integer is undefined; NaN fails every comparison, so it is caught first and
// becomes 0.
template <class T>
T TruncSaturated(long double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<long double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (value <= static_cast<long double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

// Scales before rounding, so the result is the nearest currency step with halves going away from
// zero. Amounts too large for the scaled 64-bit integer stop at its limits.
Currency CurrencyOfUnits(long double units) {
    const long double scaled = std::round(units * Currency::Scale);
    return Currency::FromScaled(TruncSaturated<int64_t>(scaled));
}

TDateTime WholePart(TDateTime value) { return std::trunc(value); }

// Truncation is toward zero, so the two parts add up to the value again: 2.75 splits into 2 and
// 0.75, and -1.25 into -1 and -0.25.
TDateTime FractionPart(TDateTime value) { return value - std::trunc(value); }

// Text that does not parse becomes 0, so callers cannot tell it from a real zero date.
TDateTime TextToDateTime(const AnsiString& text) {
    TDateTime value = 0;
    return TryStrToDateTime(text, value) ? value : 0;
}
}  // namespace

// ---- TVeroDataField ----

TVeroDataField::TVeroDataField(TComponent* AOwner) : TVeroComponent(AOwner) {}

void TVeroDataField::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDataField> d(table);
    d.String("FieldName", &TVeroDataField::GetFieldName, &TVeroDataField::SetFieldName);
    d.Integer("Size", &TVeroDataField::GetSize, &TVeroDataField::SetSize).Default(10);
    d.String("FullName", &TVeroDataField::GetFullName, &TVeroDataField::SetFullName);
    d.String("Description", &TVeroDataField::GetDescription, &TVeroDataField::SetDescription);
    d.String("NullText", &TVeroDataField::GetNullText, &TVeroDataField::SetNullText);
    d.Bool("Calculated", &TVeroDataField::GetCalculated, &TVeroDataField::SetCalculated).Default(false);
}

// Only data views are accepted as parents; DataView repeats the check before its cast and returns
// null for any other parent.
bool TVeroDataField::CanBeChildOf(TClass cls) const {
    return cls != nullptr && cls->InheritsFrom(TVeroBaseDataView::StaticClass());
}

void TVeroDataField::SetFieldName(const AnsiString& value) {
    // The full name follows the field name only while the two still match, so one set by hand
    // survives a rename. This has to run before FFieldName is overwritten, since it compares with
    // the old name.
    if (value != FFieldName && FFullName == VeroWithoutBrackets(FFieldName)) FFullName = VeroWithoutBrackets(value);
    bool plainName = true;
    for (char c : value) {
        plainName =
            plainName && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_');
    }
    // Names with anything but ASCII letters, digits and underscores are wrapped in angle brackets:
    // "Order Date" is stored as "<Order Date>", while its full name gets no brackets. A name that
    // already starts with '<' is kept as given, so it is not wrapped twice.
    FFieldName = value.empty() || value[0] == '<' || plainName ? value : "<" + value + ">";
}

// Removes every angle bracket, not just an outer pair, so "<a<b>" becomes "ab".
AnsiString VeroWithoutBrackets(const AnsiString& name) {
    AnsiString plain;
    for (char c : name)
        if (c != '<' && c != '>') plain += c;
    return plain;
}

TVeroBaseDataView* TVeroDataField::DataView() const {
    TVeroComponent* parent = GetParent();
    return parent != nullptr && parent->InheritsFrom(TVeroBaseDataView::StaticClass())
               ? static_cast<TVeroBaseDataView*>(parent)
               : nullptr;
}

// Gives null when the field has no data view, no column, no current row or a row without a buffer.
// IsNull turns each of these into a null value, so detached fields behave like null ones.
const TVeroDataRow* TVeroDataField::Row() const {
    const TVeroBaseDataView* view = DataView();
    if (view == nullptr || FColumn < 0 || view->Empty()) return nullptr;
    const TVeroDataRow& row = view->CurrentRow();
    return row.HasBuffer ? &row : nullptr;
}

// A false result also guarantees that Row() is not null. The typed readers below dereference it
// unchecked, so they may be called only after this test.
bool TVeroDataField::IsNull() const {
    const TVeroDataRow* row = Row();
    return row == nullptr || TVeroRowReader(*row).ValueOffset(FColumn) < 0;
}

AnsiString TVeroDataField::RowText() const {
    const TVeroDataRow* row = Row();
    return row == nullptr ? AnsiString() : TVeroRowReader(*row).Text(FColumn);
}

// Requires IsNull() to be false. The pointer refers to the current row's bytes, so it must not be
// kept once the view moves or reloads.
const uint8_t* TVeroDataField::ValueBytes(size_t width) const { return TVeroRowReader(*Row()).Value(FColumn, width); }

int32_t TVeroDataField::ReadInt32() const { return LoadLE<int32_t>(ValueBytes(4)); }

int64_t TVeroDataField::ReadInt64() const { return LoadLE<int64_t>(ValueBytes(8)); }

double TVeroDataField::ReadDouble() const { return LoadLE<double>(ValueBytes(8)); }

int32_t TVeroDataField::DataSize() const {
    // The mask drops bit 0x80, so a type matches with or without it.
    switch (DataType() & 0x7F) {
        case dtInteger: return 4;
        case dtBoolean: return 1;
        case dtFloat: return 10;
        case dtCurrency:
        case dtBCD:
        case dtDate:
        case dtTime:
        case dtDateTime:
        case dtInt64: return 8;
        // This branch reads an int32 from the row and so needs the null test; the fixed-width
        // types above report their width even for a null.
        default: return IsNull() ? 0 : TVeroRowReader(*Row()).LeadingInt32(FColumn);
    }
}

// Null fields give a null pointer. Otherwise the result points into the row itself, so the caller
// must neither free it nor use it after the row changes.
const uint8_t* TVeroDataField::AsBlob() const {
    if (IsNull()) return nullptr;
    switch (DataType() & 0x7F) {
        case dtString: return ValueBytes(4) + 4;
        case dtBlob:
        case dtMemo:
        case dtGraphic: {
            TVeroRowReader reader(*Row());
            reader.LengthPrefixed(FColumn);  // the whole value must lie inside the row
            return ValueBytes(4) + 4;
        }
        case dtInteger: return ValueBytes(4);
        case dtBoolean: return ValueBytes(1);
        case dtFloat: return ValueBytes(10);
        default: return ValueBytes(8);
    }
}

AnsiString TVeroDataField::AsString() const { return RowText(); }

// The base conversions all parse the text from AsString and fall back to 0, so bad text never
// raises an error here. Field types with a binary value replace them to read it directly.
int32_t TVeroDataField::AsInteger() const { return StrToIntDef(AsString(), 0); }

int64_t TVeroDataField::AsInt64() const { return StrToInt64Def(AsString(), 0); }

long double TVeroDataField::AsFloat() const {
    long double value = 0;
    return TryStrToFloat(AsString(), value) ? value : 0;
}

Currency TVeroDataField::AsCurrency() const {
    Currency value;
    return TryStrToCurr(AsString(), value) ? value : Currency();
}

TDateTime TVeroDataField::AsDateTime() const { return TextToDateTime(AsString()); }

TDateTime TVeroDataField::AsDate() const {
    TDateTime value = 0;
    return TryStrToDate(AsString(), value) ? value : 0;
}

TDateTime TVeroDataField::AsTime() const {
    TDateTime value = 0;
    return TryStrToTime(AsString(), value) ? value : 0;
}

// Any non-zero integer is true; text that does not parse as an integer counts as 0 and so as
// false.
bool TVeroDataField::AsBoolean() const { return AsInteger() != 0; }

// ---- string and boolean ----

AnsiString TVeroStringField::AsString() const {
    if (IsNull()) return GetNullText();
    const AnsiString text = RowText();
    // Text stored for display wins over the value itself. The null test above is needed because
    // ChunkString raises an error for a null column.
    return !text.empty() ? text : TVeroRowReader(*Row()).ChunkString(GetColumn());
}

void TVeroBooleanField::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroBooleanField> d(table);
    d.String("TextTrue", &TVeroBooleanField::GetTextTrue, &TVeroBooleanField::SetTextTrue);
    d.String("TextFalse", &TVeroBooleanField::GetTextFalse, &TVeroBooleanField::SetTextFalse);
}

bool TVeroBooleanField::AsBoolean() const {
    // A null is true only if its substitute text is the same as the text for true, for example
    // when both are "Yes".
    if (IsNull()) return GetNullText() == FTextTrue;
    return *ValueBytes(1) != 0;
}

AnsiString TVeroBooleanField::AsString() const {
    if (IsNull()) return GetNullText();
    const bool value = *ValueBytes(1) != 0;
    const AnsiString& own = value ? FTextTrue : FTextFalse;
    // The field's own wording comes first, then the text stored in the row, and the fixed English
    // words only when both are empty.
    if (!own.empty()) return own;
    const AnsiString text = RowText();
    if (!text.empty()) return text;
    return value ? "True" : "False";
}

void TVeroFormattedField::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroFormattedField> d(table);
    d.String("DisplayFormat", &TVeroFormattedField::GetDisplayFormat, &TVeroFormattedField::SetDisplayFormat);
}

// ---- integers ----

int32_t TVeroIntegerField::AsInteger() const { return IsNull() ? StrToIntDef(GetNullText(), 0) : ReadInt32(); }

AnsiString TVeroIntegerField::AsString() const {
    if (IsNull()) return GetNullText();
    // A display format is applied to the binary value and overrides the text stored in the row.
    // Without a format that text is used, and the plain conversion comes last. The other numeric
    // fields keep the same order.
    if (!GetDisplayFormat().empty()) return FormatFloat(GetDisplayFormat(), AsInteger());
    const AnsiString text = RowText();
    return !text.empty() ? text : IntToStr(AsInteger());
}

int64_t TVeroInt64Field::AsInt64() const { return IsNull() ? StrToInt64Def(GetNullText(), 0) : ReadInt64(); }

// Keeps the low 32 bits instead of clamping, so 4294967297 becomes 1. TVeroFloatField::AsInteger,
// by contrast, stops at the limits.
int32_t TVeroInt64Field::AsInteger() const {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(AsInt64())));
}

Currency TVeroInt64Field::AsCurrency() const { return CurrencyOfUnits(static_cast<long double>(AsInt64())); }

AnsiString TVeroInt64Field::AsString() const {
    if (IsNull()) return GetNullText();
    if (!GetDisplayFormat().empty()) return FormatFloat(GetDisplayFormat(), static_cast<long double>(AsInt64()));
    const AnsiString text = RowText();
    return !text.empty() ? text : IntToStr(AsInt64());
}

// ---- float and currency ----

long double TVeroFloatField::AsFloat() const {
    // A null takes its number from the null text, so "5" there makes the field count as 5 in
    // calculations; text that does not parse gives 0.
    if (IsNull()) {
        long double value = 0;
        return TryStrToFloat(GetNullText(), value) ? value : 0;
    }
    // The row holds a packed extended value whose layout need not match the platform's long
    // double, so it is converted rather than loaded directly.
    return ExtendedToLongDouble(ValueBytes(ExtendedSize));
}

// Drops the fraction and clamps, so 2.9 gives 2, whereas AsCurrency rounds to the nearest currency
// step.
int32_t TVeroFloatField::AsInteger() const { return TruncSaturated<int32_t>(AsFloat()); }

int64_t TVeroFloatField::AsInt64() const { return TruncSaturated<int64_t>(AsFloat()); }

Currency TVeroFloatField::AsCurrency() const { return CurrencyOfUnits(AsFloat()); }

AnsiString TVeroFloatField::AsString() const {
    if (IsNull()) return GetNullText();
    if (!GetDisplayFormat().empty()) return FormatFloat(GetDisplayFormat(), AsFloat());
    const AnsiString text = RowText();
    return !text.empty() ? text : FloatToStr(AsFloat());
}

Currency TVeroCurrencyField::AsCurrency() const {
    if (IsNull()) {
        Currency value;
        return TryStrToCurr(GetNullText(), value) ? value : Currency();
    }
    // The stored integer is already scaled, so it is taken over exactly, without the rounding in
    // CurrencyOfUnits.
    return Currency::FromScaled(ReadInt64());
}

int32_t TVeroCurrencyField::AsInteger() const {
    // The fraction is cut off first, then the whole part is clamped to the 32-bit range.
    return TruncSaturated<int32_t>(static_cast<long double>(AsCurrency().Trunc()));
}

AnsiString TVeroCurrencyField::AsString() const {
    if (IsNull()) return GetNullText();
    if (!GetDisplayFormat().empty()) return FormatCurr(GetDisplayFormat(), AsCurrency());
    const AnsiString text = RowText();
    return !text.empty() ? text : CurrToStr(AsCurrency());
}

// ---- dates and times ----

TDateTime TVeroDateTimeField::StoredOrNull() const { return IsNull() ? TextToDateTime(GetNullText()) : ReadDouble(); }

TDateTime TVeroDateTimeField::AsDateTime() const { return StoredOrNull(); }

// The date and the time are the two parts of one AsDateTime value, so both follow the null text
// when the field is null.
TDateTime TVeroDateTimeField::AsDate() const { return WholePart(AsDateTime()); }

TDateTime TVeroDateTimeField::AsTime() const { return FractionPart(AsDateTime()); }

// The display format wins, then the row's stored text; picture is only the last resort. Callers
// handle null before coming here.
AnsiString TVeroDateTimeField::Formatted(TDateTime value, const char* picture) const {
    if (!GetDisplayFormat().empty()) return FormatDateTime(GetDisplayFormat(), value);
    const AnsiString text = RowText();
    return !text.empty() ? text : FormatDateTime(picture, value);
}

AnsiString TVeroDateTimeField::AsString() const { return IsNull() ? GetNullText() : Formatted(AsDateTime(), "c"); }

// Only the null text is trimmed, because it may parse to a date with a time. A stored value is
// returned exactly as it is in the row.
TDateTime TVeroDateField::AsDate() const { return IsNull() ? WholePart(StoredOrNull()) : StoredOrNull(); }

AnsiString TVeroDateField::AsString() const { return IsNull() ? GetNullText() : Formatted(AsDate(), "ddddd"); }

// The counterpart for times: a date in the null text is dropped, while a stored value is passed on
// unchanged.
TDateTime TVeroTimeField::AsTime() const { return IsNull() ? FractionPart(StoredOrNull()) : StoredOrNull(); }

AnsiString TVeroTimeField::AsString() const { return IsNull() ? GetNullText() : Formatted(AsTime(), "t"); }

// ---- blobs ----

AnsiString TVeroBlobField::AsString() const {
    if (IsNull()) return GetNullText();
    // Copies by the stored length, so zero bytes inside the data are kept.
    return TVeroRowReader(*Row()).LengthPrefixed(GetColumn());
}

AnsiString TVeroGraphicField::AsString() const {
    if (IsNull()) return GetNullText();
    const AnsiString bytes = TVeroBlobField::AsString();
    // The placeholder stands for a graphic that is present but has no bytes; a null one has
    // already returned its null text.
    return bytes.empty() ? AnsiString("(Graphic)") : bytes;
}

// ---- classes by type ----

namespace {
// Holds the StaticClass function rather than its result, so no class is requested until a lookup
// calls it.
struct TTypeEntry {
    const char* Name;
    TClass (*Class)();
};
// Indexed directly by the numeric TVPDataType value, so the order of entries must match that
// enumeration; a new type has to go in at its own position.
const TTypeEntry kTypes[] = {
    {"dtString", &TVeroStringField::StaticClass},     {"dtInteger", &TVeroIntegerField::StaticClass},
    {"dtBoolean", &TVeroBooleanField::StaticClass},   {"dtFloat", &TVeroFloatField::StaticClass},
    {"dtCurrency", &TVeroCurrencyField::StaticClass}, {"dtBCD", &TVeroBCDField::StaticClass},
    {"dtDate", &TVeroDateField::StaticClass},         {"dtTime", &TVeroTimeField::StaticClass},
    {"dtDateTime", &TVeroDateTimeField::StaticClass}, {"dtBlob", &TVeroBlobField::StaticClass},
    {"dtMemo", &TVeroMemoField::StaticClass},         {"dtGraphic", &TVeroGraphicField::StaticClass},
    {"dtInt64", &TVeroInt64Field::StaticClass},
};
}  // namespace

// The cast to size_t turns a negative type into a huge number, so one comparison rejects both
// ends. An unknown type gives null, which callers must check.
TClass VeroFieldClassOf(TVPDataType type) { return size_t(type) < std::size(kTypes) ? kTypes[type].Class() : nullptr; }

// An unknown type gives an empty name instead of an error.
AnsiString VeroDataTypeName(TVPDataType type) {
    return size_t(type) < std::size(kTypes) ? AnsiString(kTypes[type].Name) : AnsiString();
}

void RegisterVeroDataClasses() {
    // A function-local static is initialised once, even with several threads, so repeated calls do
    // not register the classes again.
    static const bool done = [] {
        RegisterVeroClasses(
            "VrData", {TVeroStringField::StaticClass(), TVeroBooleanField::StaticClass(),
                       TVeroIntegerField::StaticClass(), TVeroInt64Field::StaticClass(), TVeroFloatField::StaticClass(),
                       TVeroCurrencyField::StaticClass(), TVeroBCDField::StaticClass(),
                       TVeroDateTimeField::StaticClass(), TVeroDateField::StaticClass(), TVeroTimeField::StaticClass(),
                       TVeroBlobField::StaticClass(), TVeroMemoField::StaticClass(), TVeroGraphicField::StaticClass()});
        return true;
    }();
    (void)done;
}

void InitVeroData() {
    static const bool done = [] {
        // Passes on the function without calling it; the field classes are registered only when
        // that callback runs.
        RegisterUnitProc("VRCL", &RegisterVeroDataClasses);
        return true;
    }();
    (void)done;
}
