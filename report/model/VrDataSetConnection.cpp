/*
 * Walks a dataset on behalf of a connection's client and turns its fields into typed column data.
 * DoOpen has to run first: it records what the dataset looked like, and DoRestore later uses that
 * record to undo the opening, the filter that DoSetFilter installed and the movement of the
 * cursor. Columns and rows both go through the dataset's fields in index order and map types with
 * VeroColumnTypeOf, so a value's position and type match its column. The dataset comes from the
 * virtual GetDataSet, which the derived class backs with a free notification, so a destroyed
 * dataset is dropped together with its bookmark.
 */
#include "report/model/VrDataSetConnection.h"

#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

// Field types without a case become dtBlob, and WriteFieldValue then sends their raw bytes, so a
// new type needs a case here to travel as text or as a number. A field of unknown type goes out as
// a string.
TVPDataType VeroColumnTypeOf(int fieldType) {
    switch (static_cast<TFieldType>(fieldType)) {
        case ftUnknown:
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftGuid: return dtString;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc: return dtInteger;
        case ftBoolean: return dtBoolean;
        case ftFloat: return dtFloat;
        case ftCurrency: return dtCurrency;
        case ftBCD:
        case ftFMTBcd: return dtBCD;
        case ftDate: return dtDate;
        case ftTime: return dtTime;
        case ftDateTime:
        case ftTimeStamp: return dtDateTime;
        case ftMemo: return dtMemo;
        case ftGraphic: return dtGraphic;
        case ftLargeint: return dtInt64;
        default: return dtBlob;
    }
}

// Serving ends before the bookmark is freed, so no request can still be using it. A bookmark is
// left here when an open was not followed by DoRestore.
TVrCustomDataSetConnection::~TVrCustomDataSetConnection() {
    StopServing();
    if (FSavedPosition != nullptr && FSavedDataSet != nullptr) FSavedDataSet->FreeBookmark(FSavedPosition);
}

void TVrCustomDataSetConnection::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVrCustomDataSetConnection> d(table);
    // The declared defaults equal the initial values of the two members in the class; change both
    // places together.
    d.Bool("DisableDataSource", &TVrCustomDataSetConnection::GetDisableDataSource,
           &TVrCustomDataSetConnection::SetDisableDataSource)
        .Default(true);
    d.Bool("RestoreDataSet", &TVrCustomDataSetConnection::GetRestoreDataSet,
           &TVrCustomDataSetConnection::SetRestoreDataSet)
        .Default(true);
}

TDataSet* TVrCustomDataSetConnection::CheckedDataSet() const {
    // GetDataSet returns null in this class, so the calls that need a dataset raise here until a
    // derived class supplies one.
    TDataSet* ds = GetDataSet();
    if (ds == nullptr) RaiseReportError("No dataset assigned to data connection " + GetName() + ".");
    return ds;
}

void TVrCustomDataSetConnection::DoFirst() { CheckedDataSet()->First(); }

void TVrCustomDataSetConnection::DoNext() { CheckedDataSet()->Next(); }

bool TVrCustomDataSetConnection::DoEOF() {
    TDataSet* ds = CheckedDataSet();
    if (!ds->GetActive()) return true;
    // The first question after DoOpen is whether there are rows at all, and the dataset may have
    // been left standing at its end. With Eof true and Bof false the first answer is therefore
    // false; it is true when both are set, as in an empty dataset. Later calls report plain Eof.
    if (FFirstEofPending) {
        FFirstEofPending = false;
        return ds->GetBof() && ds->GetEof();
    }
    return ds->GetEof();
}

void TVrCustomDataSetConnection::DoGetCols() {
    TDataSet* ds = CheckedDataSet();
    for (int i = 0; i < ds->GetFieldCount(); ++i) {
        TField* f = ds->GetFields().GetField(i);
        const AnsiString label = f->GetDisplayLabel();
        // The label is sent empty when it equals the field name, so a non-empty label means that
        // the two differ.
        WriteField(f->GetFieldName(), VeroColumnTypeOf(f->GetDataType()), AnsiString(),
                   label != f->GetFieldName() ? label : AnsiString(), f->GetDisplayWidth());
    }
}

void TVrCustomDataSetConnection::WriteFieldValue(TField* field, TVPDataType type) {
    const AnsiString display = field->GetDisplayText();
    switch (type) {
        case dtString: WriteStrData(display, field->GetAsString()); break;
        case dtInteger: WriteIntData(display, field->GetAsInteger()); break;
        case dtBoolean: WriteBoolData(display, field->GetAsBoolean()); break;
        case dtFloat: WriteFloatData(display, field->GetAsFloat()); break;
        case dtCurrency: WriteCurrData(display, field->GetAsCurrency().Scaled()); break;
        case dtBCD: WriteBCDData(display, field->GetAsCurrency().Scaled()); break;
        case dtDate:
        case dtTime:
        case dtDateTime: WriteDateTime(display, field->GetAsDateTime()); break;
        case dtInt64: WriteInt64Data(display, field->GetAsLargeInt()); break;
        // Memos, graphics, blobs and unlisted types arrive here. A blob field is streamed whole,
        // another field is copied as its raw data, and a field with no data size sends zero bytes.
        default: {
            AnsiString bytes;
            if (field->GetIsBlob() && field->InheritsFrom(TBlobField::StaticClass())) {
                TMemoryStream stream;
                static_cast<TBlobField*>(field)->SaveToStream(stream);
                bytes.assign(static_cast<const char*>(stream.GetMemory()), static_cast<size_t>(stream.GetSize()));
            } else if (field->GetDataSize() > 0) {
                bytes.resize(static_cast<size_t>(field->GetDataSize()));
                field->GetData(bytes.data());
            }
            size_t skip = 0;
            // Pictures and blobs stored with an 8-byte header (16-bit 1, 16-bit 256, int32 length of
            // the rest) are sent without it.
            if ((type == dtBlob || type == dtGraphic) && bytes.size() >= 8) {
                const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
                const uint32_t rest = static_cast<uint32_t>(p[4]) | static_cast<uint32_t>(p[5]) << 8 |
                                      static_cast<uint32_t>(p[6]) << 16 | static_cast<uint32_t>(p[7]) << 24;
                // For example, a value of 108 bytes starting 01 00 00 01 64 00 00 00 announces 100
                // bytes, which is 108 - 8, so the first 8 are skipped. If the length disagrees,
                // the value goes out whole, because the opening bytes may be ordinary content.
                // Memos are not tested for a header.
                if (p[0] == 1 && p[1] == 0 && p[2] == 0 && p[3] == 1 && rest == bytes.size() - 8) skip = 8;
            }
            WriteBlobData(bytes.data() + skip, bytes.size() - skip);
            break;
        }
    }
}

void TVrCustomDataSetConnection::DoGetRow() {
    TDataSet* ds = CheckedDataSet();
    const std::vector<TDataConnectFieldDef>& defs = FieldDefs();
    for (int i = 0; i < ds->GetFieldCount(); ++i) {
        TField* f = ds->GetFields().GetField(i);
        const TVPDataType type = VeroColumnTypeOf(f->GetDataType());
        // A column that is left out still gets a null in its place, so the values after it stay
        // lined up with the columns. An index beyond the definitions counts as left out, which
        // also keeps defs[i] in range.
        if (static_cast<size_t>(i) >= defs.size() || !defs[static_cast<size_t>(i)].Included || f->GetIsNull()) {
            WriteNullData();
        } else {
            WriteFieldValue(f, type);
        }
    }
}

void TVrCustomDataSetConnection::DoSetFilter() {
    TDataSet* ds = CheckedDataSet();
    AnsiString text;
    TVeroFilterItem item;
    // Two items become, for instance, [City] = 'Rome' and [Qty] > '5'; values are quoted whatever
    // the field's type. With no items the text stays empty, and filtering is switched off below.
    while (ReadVeroFilterItem(Wire(), item)) {
        if (!text.empty()) text += " and ";
        text += "[" + item.Name + "] " + item.Operator + " " + QuotedStr(item.ValueText);
    }
    ds->SetFilterText(text);
    ds->SetFilterOptions(TFilterOptions{foNoPartialCompare});
    ds->SetFiltered(!text.empty());
}

void TVrCustomDataSetConnection::DoOpen() {
    TDataSet* ds = CheckedDataSet();
    FFirstEofPending = true;
    FWasActive = ds->GetActive();
    // The bookmark is taken while the dataset still stands where the user left it. One kept from
    // an earlier open is freed first, through the dataset it was taken from.
    if (FWasActive && FRestoreDataSet) {
        if (FSavedPosition != nullptr && FSavedDataSet != nullptr) FSavedDataSet->FreeBookmark(FSavedPosition);
        FSavedPosition = ds->GetBookmark();
        FSavedDataSet = ds;
    }
    // The flag pairs one DisableControls with one EnableControls, even if DoOpen runs again before
    // DoRestore.
    if (FDisableDataSource && !FControlsDisabled) {
        ds->DisableControls();
        FControlsDisabled = true;
    }
    // The filter is saved here because a later DoSetFilter overwrites its text, options and
    // switch.
    if (FRestoreDataSet) {
        FSavedFilter = ds->GetFilter();
        FSavedFilterOptions = ds->GetFilterOptions();
        FSavedFiltered = ds->GetFiltered();
    }
    // A dataset that was already open keeps its current row; one opened here starts at the first.
    if (!FWasActive) {
        ds->Open();
        ds->First();
    }
    FOpened = true;
}

void TVrCustomDataSetConnection::DoRestore() {
    if (!FOpened) return;
    TDataSet* ds = CheckedDataSet();
    FOpened = false;
    // The controls are given back last, once the dataset is where the user left it: they never show the first row
    // that putting the filter back moves to; they are given back whatever fails on the way.
    const auto enableControls = [&] {
        if (!FControlsDisabled) return;
        FControlsDisabled = false;
        ds->EnableControls();
    };
    try {
        // This closes a dataset that DoOpen had to open and leaves one that was open before as it
        // is.
        ds->SetActive(FWasActive);
        if (FRestoreDataSet) {
            ds->SetFilterText(FSavedFilter);
            ds->SetFilterOptions(FSavedFilterOptions);
            ds->SetFiltered(FSavedFiltered);
            if (FWasActive && FSavedPosition != nullptr) {
                // The member is cleared before the bookmark is used, and the local guard frees it
                // on leaving the block, even by an exception, so neither the destructor nor
                // DataSetGone can free it a second time. The jump comes after the filter is back,
                // since setting the filter moves the row.
                void* position = FSavedPosition;
                FSavedPosition = nullptr;
                struct TFree {
                    TDataSet* DataSet;
                    void* Position;
                    ~TFree() { DataSet->FreeBookmark(Position); }
                } release{ds, position};
                // A row that went meanwhile leaves the dataset where the filter put it.
                if (ds->BookmarkValid(position)) ds->GotoBookmark(position);
            }
        }
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

// Serving has to stop in this destructor as well: once its body ends, GetDataSet resolves to the
// base version, which returns null.
TVrDataSetConnection::~TVrDataSetConnection() { StopServing(); }

void TVrDataSetConnection::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVrDataSetConnection> d(table);
    d.Object("DataSet", &TVrDataSetConnection::GetDataSet,
             [](TVrDataSetConnection& c, TObject* v) { c.SetDataSet(static_cast<TDataSet*>(v)); });
}

void TVrDataSetConnection::SetDataSet(TDataSet* value) {
    if (FDataSet == value) return;
    // The notification moves with the pointer, so Notification hears of the removal of the dataset
    // now held and not of the one given up.
    if (FDataSet != nullptr) FDataSet->RemoveFreeNotification(this);
    FDataSet = value;
    if (value != nullptr) value->FreeNotification(this);
}

void TVrCustomDataSetConnection::DataSetGone(TDataSet* dataSet) {
    if (dataSet != FSavedDataSet) return;
    // The bookmark is released while its dataset can still be called. Clearing FOpened below turns
    // a later DoRestore into a no-op, as nothing is left to put back.
    if (FSavedPosition != nullptr) dataSet->FreeBookmark(FSavedPosition);
    FSavedPosition = nullptr;
    FSavedDataSet = nullptr;
    FOpened = false;
}

void TVrDataSetConnection::Notification(TComponent* component, TOperation operation) {
    TVrCustomDataSetConnection::Notification(component, operation);
    if (operation == opRemove && component == FDataSet) {
        // The saved state goes first, while FDataSet still identifies the dataset being removed.
        DataSetGone(FDataSet);
        FDataSet = nullptr;
    }
}

void RegisterVrDataSetConnectionClasses() {
    // The initialiser of a local static runs once, so repeated calls register the classes a single
    // time.
    static const bool done = [] {
        RegisterClass<TVrCustomDataSetConnection>();
        RegisterClass<TVrDataSetConnection>();
        return true;
    }();
    (void)done;
}
