// TOAKTable: the record copy shared by copy, import and restructure; copying a table into its own database,
// "MEMORY" or another database file; importing a table from any dataset.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "db/components/OAKEngineError.h"
#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKLocalSession.h"
#include "db/components/OAKTable.h"
#include "db/components/OAKTableOperationsSteps.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFieldAssign.h"
#include "db/storage/OAKFieldManager.h"
#include "db/storage/OAKTemporaryTableData.h"
#include "db/storage/OAKTypes.h"
#include "platform/data/Fields.h"
#include "platform/os/Collation.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Copies records from one dataset to another and builds the table copy and the import on that.
// CopyRecords pairs the fields once, then sends each record either straight between engine records
// (TRecordCopier) or field by field through the datasets, while TSourceSteps walks the source. On
// the direct way the cursors run ahead of their datasets, so Settle and Show must be called before
// anything reads a dataset. CopyTable creates a second table from the saved definitions and fills
// it; ImportTable first derives this table's own definitions from the source. Errors are raised or
// written to the log, depending on TOAKCopyErrors.
bool IsCopyableType(TFieldType type) {
    switch (type) {
        case ftUnknown:
        case ftCursor:
        case ftADT:
        case ftArray:
        case ftReference:
        case ftDataSet:
        case ftInterface:
        case ftIDispatch: return false;
        // Types not listed count as copyable, so a new type that holds no plain value must be
        // added above.
        default: return true;
    }
}

// The destination field a source field's value goes to, or nullptr.
TField* MatchField(TField& sourceField, TDataSet& dest, TOAKTable* sourceTable, TOAKTable* destTable,
                   bool matchByDefinition) {
    // Matching by definition follows a column through a rename: its FieldNo is looked up in the
    // saved structure, and the position found there is the index of the destination field. If NAME
    // has FieldNo 3 and the saved structure holds FieldNo 3 as TITLE at position 1, the value goes
    // to destination field 1. When no position fits, the name decides.
    if (matchByDefinition && sourceTable != nullptr && destTable != nullptr) {
        const TOAKAdvFieldDef* column = sourceTable->GetAdvFieldDefs().Find(sourceField.GetFieldName());
        const TOAKAdvFieldDefs& newStructure = sourceTable->GetSavedAdvFieldDefs();
        if (column != nullptr && column->FieldNo >= 0)
            for (int32_t p = 0; p < newStructure.Count(); ++p)
                if (newStructure.GetItem(p)->FieldNo == column->FieldNo) {
                    if (p < dest.GetFieldCount()) return dest.GetFields().GetField(p);
                    break;
                }
    }
    return dest.FindField(sourceField.GetFieldName());
}

// Puts the source back on the record it was on and leaves a half-made destination record.
class TCopyScope {
public:
    TCopyScope(TDataSet& source, TDataSet& dest) : FSource(source), FDest(dest), FBookmark(source.GetBookmark()) {}
    ~TCopyScope() {
        // The destination is still inserting or editing only when an error broke off a record.
        // Errors here are swallowed, because the destructor may be running during another
        // exception.
        try {
            if (FDest.GetState() == dsInsert || FDest.GetState() == dsEdit) FDest.Cancel();
            if (FBookmark != nullptr && FSource.BookmarkValid(FBookmark)) FSource.GotoBookmark(FBookmark);
        } catch (...) {
        }
        FSource.FreeBookmark(FBookmark);
    }
    TCopyScope(const TCopyScope&) = delete;
    TCopyScope& operator=(const TCopyScope&) = delete;

private:
    TDataSet& FSource;
    TDataSet& FDest;
    TBookmark FBookmark;
};

// Copies records into a temporary table straight from the source's engine record into the destination cursor's
// and posts them through the cursor, without the dataset's insert and post, wherever that writes exactly what the
// field-by-field copy would: every destination column is fed from a source column of the same definition and
// nothing but the dataset watches the destination. Nulls and the values that cross as their bytes (text,
// integers, DOUBLE, DATE) go this way; a record that holds anything else (a value of another type, an empty text,
// a stored date out of range, a null for a required field) is left to the field-by-field copy.
class TRecordCopier {
public:
    using TPairs = std::vector<std::pair<TField*, TField*>>;

    // Null when the datasets or their fields do not allow the copy.
    static std::unique_ptr<TRecordCopier> Make(TDataSet& source, TDataSet& dest, const TPairs& pairs);
    // Fills the record from a record of the source's cursor; false when the record is one for the field-by-field
    // copy.
    bool Fill(const uint8_t* from);
    // Posts the filled record. A failed post leaves nothing stored and raises what the dataset's post would.
    void Post();
    // Brings the destination dataset onto the last record posted, before anything reads the dataset.
    void Settle();

private:
    // Other: a column whose null crosses as a null, any other value through the field.
    enum class TKind { Text, Bytes, Double, Date, Other };
    // From and To are column numbers in the engine records and select the null bits; the offsets
    // are where the values begin in those records. Size is the stored size, equal on both sides
    // because Make insists on it.
    struct TColumn {
        int32_t From;
        int32_t To;
        int32_t FromOffset;
        int32_t ToOffset;
        int32_t Size;
        // Text: the most characters the copy reads.
        size_t TextLimit;
        TKind Kind;
        bool Required;
    };

    TRecordCopier(TOAKTable& dest, TOAKCursor& cursor) : FDest(dest), FCursor(cursor) {}

    TOAKTable& FDest;
    TOAKCursor& FCursor;
    std::vector<TColumn> FColumns;
    // One destination record, filled anew for each source record and lent to the cursor during
    // Post.
    std::vector<uint8_t> FRecord;
    // True while records have been posted through the cursor that the dataset has not yet caught
    // up with.
    bool FUnsettled = false;
};

// Equal type, declared size and stored size are what allow a value to cross as bytes; names play
// no part.
bool SameColumn(const TOAKFieldDef& a, const TOAKFieldDef& b) {
    return a.GetAdvancedType() == b.GetAdvancedType() && a.GetSize() == b.GetSize() &&
           a.GetValueSize() == b.GetValueSize();
}

// Each test that fails gives nullptr rather than an error, and the caller then copies the whole
// dataset field by field. The checks are made once, so the fields and cursors must not change
// while the copier is in use.
std::unique_ptr<TRecordCopier> TRecordCopier::Make(TDataSet& source, TDataSet& dest, const TPairs& pairs) {
    auto* oakSource = dynamic_cast<TOAKDataSet*>(&source);
    auto* table = dynamic_cast<TOAKTable*>(&dest);
    if (oakSource == nullptr || table == nullptr || oakSource->GetCursor() == nullptr) return nullptr;
    auto* cursor = dynamic_cast<TOAKLocalCursor*>(table->GetCursor());
    if (cursor == nullptr || dynamic_cast<TOAKTemporaryTableData*>(cursor->GetTableData()) == nullptr) return nullptr;
    // Posting through the cursor bypasses the dataset, so nobody may be listening to it and no
    // master link may be in force. The current record must exist because Post exchanges it for the
    // copier's own.
    if (table->GetState() != dsBrowse || !table->GetCanModify() || table->HasObservers() ||
        table->GetMasterSource() != nullptr || cursor->GetCurrentRecord() == nullptr)
        return nullptr;
    TOAKCursor& sourceCursor = *oakSource->GetCursor();
    const TOAKFieldDefs& sourceColumns = sourceCursor.GetFieldDefs();
    const TOAKFieldDefs& destColumns = cursor->GetFieldDefs();
    // Every column must be visible and have a field, otherwise a column could escape the checks
    // below.
    if (table->GetFieldCount() != destColumns.Count() || cursor->GetVisibleFieldDefs().Count() != destColumns.Count())
        return nullptr;
    std::unique_ptr<TRecordCopier> copier(new TRecordCopier(*table, *cursor));
    std::vector<bool> fed(static_cast<size_t>(destColumns.Count()), false);
    for (const auto& [from, to] : pairs) {
        // A read-only field or one with write handlers behaves differently when assigned through
        // the field, which a byte copy would pass over.
        if (from->GetFieldKind() != fkData || to->GetFieldKind() != fkData || to->GetReadOnly() ||
            to->HasWriteHandlers())
            return nullptr;
        // Field numbers count from 1 and visible columns from 0, so field number 3 is visible
        // column 2. Its definition then names the column in the record, which may be a different
        // number.
        const int32_t fromVisible = from->GetFieldNo() - 1, toVisible = to->GetFieldNo() - 1;
        if (fromVisible < 0 || fromVisible >= sourceCursor.GetVisibleFieldDefs().Count() || toVisible < 0 ||
            toVisible >= cursor->GetVisibleFieldDefs().Count())
            return nullptr;
        const int32_t fromNo = sourceCursor.GetVisibleFieldDefs().GetItem(fromVisible)->GetRecordColumnNo();
        const int32_t toNo = cursor->GetVisibleFieldDefs().GetItem(toVisible)->GetRecordColumnNo();
        // A destination column that is already fed would be written twice, with the last pair
        // winning, so the direct copy is refused.
        if (fromNo < 0 || fromNo >= sourceColumns.Count() || toNo < 0 || toNo >= destColumns.Count() ||
            fed[static_cast<size_t>(toNo)])
            return nullptr;
        const TOAKFieldDef& fromDef = *sourceColumns.GetItem(fromNo);
        const TOAKFieldDef& toDef = *destColumns.GetItem(toNo);
        // The field objects must agree as well as the columns, since the field-by-field copy
        // converts through them.
        if (!SameColumn(fromDef, toDef) || from->GetDataType() != to->GetDataType() ||
            from->GetSize() != to->GetSize() || from->GetDataSize() != to->GetDataSize())
            return nullptr;
        TColumn column{fromNo, toNo,         fromDef.GetBufferOffset(), toDef.GetBufferOffset(), toDef.GetValueSize(),
                       0,      TKind::Bytes, to->GetRequired()};
        switch (toDef.GetAdvancedType()) {
            case aftString: {
                auto* fromText = dynamic_cast<TStringField*>(from);
                auto* toText = dynamic_cast<TStringField*>(to);
                // A text field whose buffer is shorter than the column goes in through a copy of its own.
                if (from->GetDataType() != ftString || fromText == nullptr || toText == nullptr ||
                    fromText->GetFixedChar() || toText->GetFixedChar() || column.Size < 1 ||
                    static_cast<size_t>(to->GetDataSize()) + 1 < static_cast<size_t>(column.Size))
                    return nullptr;
                column.Kind = TKind::Text;
                // The smallest of three limits: the source field's buffer less its terminator, the
                // column less its terminator, and the declared length. With a data size of 21, a
                // column size of 21 and a length of 20, it is 20.
                column.TextLimit =
                    std::min({static_cast<size_t>(from->GetDataSize()) - 1, static_cast<size_t>(column.Size) - 1,
                              static_cast<size_t>(std::max(from->GetSize(), 0))});
                break;
            }
            case aftShortInt:
            case aftSmallInt:
            case aftInteger:
            case aftLargeInt:
            case aftByte:
            case aftWord:
            case aftCardinal:
            case aftAutoInc:
            case aftAutoIncShortInt:
            case aftAutoIncSmallInt:
            case aftAutoIncInteger:
            case aftAutoIncLargeInt:
            case aftAutoIncByte:
            // Integers keep the kind Bytes set above and are copied without a look at the value.
            case aftAutoIncWord: break;
            case aftFloat:
                if (from->GetDataType() != ftFloat) return nullptr;
                column.Kind = TKind::Double;
                break;
            case aftDate:
                if (from->GetDataType() != ftDate) return nullptr;
                column.Kind = TKind::Date;
                break;
            // The column does not rule out the direct copy: records where it is null still go that
            // way, the others through the fields.
            default: column.Kind = TKind::Other; break;
        }
        fed[static_cast<size_t>(toNo)] = true;
        copier->FColumns.push_back(column);
    }
    // Fill writes only the columns listed in FColumns, so a single column without a source sends
    // the whole copy through the fields.
    for (bool f : fed)
        if (!f) return nullptr;
    for (int32_t i = 0; i < table->GetFieldCount(); ++i) {
        const TField* field = table->GetFields().GetField(i);
        if (field->GetFieldKind() != fkData) return nullptr;
    }
    copier->FRecord.resize(static_cast<size_t>(cursor->GetRecordBufferSize()));
    return copier;
}

// Columns are filled in turn and the first unsuitable value gives the record up. What was already
// written does no harm, because InitRecord starts the buffer afresh on the next call.
bool TRecordCopier::Fill(const uint8_t* from) {
    if (from == nullptr) return false;
    uint8_t* to = FRecord.data();
    FCursor.InitRecord(to, true);
    for (const TColumn& column : FColumns) {
        // Null bits are packed eight to a byte: column 10 is bit 2 of byte 1, mask 4.
        const uint8_t toMask = static_cast<uint8_t>(1u << (column.To % 8));
        if (IsNullBit(from, column.From)) {
            // The field-by-field copy then meets the null and raises or logs the error in the
            // usual way.
            if (column.Required) return false;
            to[column.To / 8] |= toMask;
            continue;
        }
        const uint8_t* value = from + column.FromOffset;
        uint8_t* at = to + column.ToOffset;
        switch (column.Kind) {
            case TKind::Text: {
                // The limit bounds the search for the terminator, so a text that fills its column
                // is not read past the end.
                const size_t n = strnlen(reinterpret_cast<const char*>(value), column.TextLimit);
                // An empty text is written as a null, and stays the field copy's.
                if (n == 0) return false;
                // The rest of the column is cleared so that nothing of an earlier content follows
                // the text. TextLimit is at most Size - 1, which leaves at least one zero as
                // terminator: 5 characters in a column of 21 are followed by 16 zeros.
                std::memset(at, 0, static_cast<size_t>(column.Size));
                std::memcpy(at, value, n);
                break;
            }
            case TKind::Double: {
                double number;
                std::memcpy(&number, value, sizeof number);
                // Infinities and NaN are left to the field copy.
                if (!std::isfinite(number)) return false;
                std::memcpy(at, value, static_cast<size_t>(column.Size));
                break;
            }
            case TKind::Date: {
                // The days the field copy reads without a complaint: 1 Jan 0001 to 31 Dec 9999.
                const int32_t day = LoadLE<int32_t>(value);
                if (day < 1 || day > 3652059) return false;
                std::memcpy(at, value, static_cast<size_t>(column.Size));
                break;
            }
            case TKind::Bytes: std::memcpy(at, value, static_cast<size_t>(column.Size)); break;
            case TKind::Other: return false;
        }
        // Cleared only once the value is in place; the bit must be off for the value to count.
        to[column.To / 8] &= static_cast<uint8_t>(~toMask);
    }
    return true;
}

// The cursor posts whatever its current record points to, so the copier's buffer takes that place
// for the length of the call. The cursor's own buffer must be back on both ways out, because
// FRecord is freed with the copier.
void TRecordCopier::Post() {
    uint8_t* home = FCursor.GetCurrentRecord();
    FCursor.SetCurrentRecord(FRecord.data());
    try {
        FCursor.PostRecord(true);
        // A refusal may come back as a result code instead of an exception, so it is turned into
        // one here for the same cleanup.
        if (FCursor.GetLastResult() != crOK) RaiseEngineError(FCursor.GetLastResult());
    } catch (...) {
        try {
            // Cancelled while the copier's buffer is still the current record; a second error must
            // not hide the first.
            FCursor.CancelRecord(true);
        } catch (...) {
        }
        FCursor.SetCurrentRecord(home);
        throw;
    }
    // The cursor stands on the posted record, so its own record becomes that record.
    std::memcpy(home, FRecord.data(), FRecord.size());
    FCursor.SetCurrentRecord(home);
    // The cursor now stands on a real record, even if the table was empty before the post.
    FCursor.SetBOF(false);
    FCursor.SetEOF(false);
    FUnsettled = true;
}

void TRecordCopier::Settle() {
    if (!FUnsettled) return;
    // Cleared before Resync, so a Resync that fails is not tried again by the guard in
    // CopyRecords.
    FUnsettled = false;
    FDest.Resync(TResyncMode());
}

// The source's records from the first on. Next to the direct copy the steps go through the source's cursor, not
// the dataset, when nothing but the dataset sees them (no handler, no data source, so one record buffer): the
// dataset is brought onto the cursor's record only before something reads it.
class TSourceSteps {
public:
    TSourceSteps(TDataSet& source, bool direct) : FSource(source) {
        auto* oakSource = dynamic_cast<TOAKDataSet*>(&source);
        // Kept even when the steps go through the dataset, because Record needs it for the active
        // record.
        FOAKSource = oakSource;
        // Observers and a filter handler expect the dataset itself to stand on each record, so
        // either one keeps the steps on the dataset.
        if (direct && oakSource != nullptr && oakSource->GetCursor() != nullptr && !source.HasObservers() &&
            !source.GetOnFilterRecord())
            FCursor = oakSource->GetCursor();
    }
    ~TSourceSteps() {
        // The dataset ends past the last record, as its own steps leave it.
        if (FCursor == nullptr || !FMoved) return;
        try {
            FSource.Last();
            FSource.Next();
        } catch (...) {
        }
    }
    TSourceSteps(const TSourceSteps&) = delete;
    TSourceSteps& operator=(const TSourceSteps&) = delete;

    void First() {
        FSource.First();
        if (FCursor == nullptr) return;
        // An empty source ends here. From now on the end is known from the cursor's answers, since
        // the dataset no longer follows.
        FEof = FSource.GetEof();
        // The cursor stands on the dataset's record.
        FSource.CursorPosChanged();
        FSource.UpdateCursorPos();
    }
    bool Eof() const { return FCursor != nullptr ? FEof : FSource.GetEof(); }
    // The engine record of the current source record (nullptr for a source that is not the engine's).
    const uint8_t* Record() const {
        if (FCursor != nullptr) return FCursor->GetCurrentRecord();
        return FOAKSource != nullptr ? FOAKSource->GetActiveRecord() : nullptr;
    }
    void Next() {
        if (FCursor == nullptr) {
            FSource.Next();
            return;
        }
        // Set before the read, so that even after a failed read the destructor brings the dataset
        // back in line.
        FMoved = true;
        const uint8_t result = FCursor->GetRecord(1);
        if (result == nrEOF) {
            FEof = true;
        } else if (result != nrFound) {
            throw EOAKException(10026, "Cannot retreive record");
        }
    }
    // Brings the dataset onto the current record.
    void Show() {
        // Before the first step the dataset is already on the record, and past the end there is no
        // record to show.
        if (FCursor != nullptr && FMoved && !FEof) FSource.Resync(TResyncMode());
    }

private:
    TDataSet& FSource;
    TOAKDataSet* FOAKSource = nullptr;
    TOAKCursor* FCursor = nullptr;
    bool FEof = false;
    bool FMoved = false;
};

// Whether two datasets' database components reach the same database (the same file, or the same special
// database).
bool SameDatabase(TOAKDataSet& a, TOAKDataSet& b) {
    // Two database components may have sessions of their own on one database, so different handles
    // are compared by the database data they share. Without a handle on either side the answer is
    // false.
    TOAKBaseSession* first = a.GetDatabase() != nullptr ? a.GetDatabase()->GetHandle() : nullptr;
    TOAKBaseSession* second = b.GetDatabase() != nullptr ? b.GetDatabase()->GetHandle() : nullptr;
    if (first == nullptr || second == nullptr) return false;
    if (first == second) return true;
    auto* localFirst = dynamic_cast<TOAKLocalSession*>(first);
    auto* localSecond = dynamic_cast<TOAKLocalSession*>(second);
    return localFirst != nullptr && localSecond != nullptr && localFirst->GetDatabaseData() != nullptr &&
           localFirst->GetDatabaseData() == localSecond->GetDatabaseData();
}

}  // namespace

// Answers true when the source's end is reached, even if errors were logged, and false when
// progress asked to stop, with goOn then false as well. Both datasets must be open.
bool CopyRecords(TDataSet& source, TDataSet& dest, int32_t maxPercent, int32_t minPercent, TOperationProgress* progress,
                 bool matchByDefinition, TOAKCopyErrors errors, bool& goOn, AnsiString& log) {
    auto* sourceTable = dynamic_cast<TOAKTable*>(&source);
    auto* destTable = dynamic_cast<TOAKTable*>(&dest);
    const AnsiString tableName = sourceTable != nullptr ? sourceTable->GetTableName() : source.GetName();

    std::vector<std::pair<TField*, TField*>> pairs;
    for (int i = 0; i < source.GetFieldCount(); ++i) {
        TField* field = source.GetFields().GetField(i);
        if (field->GetFieldKind() != fkData) continue;
        TField* target = MatchField(*field, dest, sourceTable, destTable, matchByDefinition);
        if (target == nullptr) continue;
        // Checked before any record is written, and raised whatever the error mode is.
        if (!IsCopyableType(field->GetDataType()) || !IsCopyableType(target->GetDataType()))
            throw EOAKException(10499, "Cannot copy table \"%s\": field '%s' has a type that cannot be copied",
                                {tableName, field->GetFieldName()});
        pairs.emplace_back(field, target);
    }

    // Completes a pending edit of the source, so that the copy sees settled records.
    source.CheckBrowseMode();
    source.Refresh();
    // Declared first, so destroyed last: the steps leave the source past its end and the
    // destination is settled before the source returns to its bookmark.
    TCopyScope scope(source, dest);
    std::unique_ptr<TRecordCopier> copier = TRecordCopier::Make(source, dest, pairs);
    struct TSettle {
        TRecordCopier* Copier;
        ~TSettle() {
            try {
                if (Copier != nullptr) Copier->Settle();
            } catch (...) {
            }
        }
    } settle{copier.get()};
    TSourceSteps steps(source, copier != nullptr);
    steps.First();
    const int64_t total = std::max(source.GetRecordCount(), 0);
    const int64_t span = int64_t(maxPercent) - minPercent;
    // Keeps the reports to about one per percent. With 1000 records from 0 to 100 the interval is
    // 1000 / 100 + 1 = 11, and with no span every record reports.
    const int64_t interval = span > 0 ? total / span + 1 : 1;
    int64_t counter = 1;
    while (!steps.Eof()) {
        const bool direct = copier != nullptr && copier->Fill(steps.Record());
        if (!direct) {
            // Insert works from the dataset's position and the assignments read the source's
            // fields, so both datasets must first catch up with their cursors.
            if (copier != nullptr) copier->Settle();
            steps.Show();
            dest.Insert();
            for (const auto& [from, to] : pairs) {
                try {
                    AssignFieldData(from, to);
                } catch (const Exception& e) {
                    // A rebuild gives up a value that cannot be read, not one the system refused to read.
                    if (errors == TOAKCopyErrors::Raise ||
                        (errors == TOAKCopyErrors::LogUnreadable && dynamic_cast<const EOAKReadFailure*>(&e)))
                        throw;
                    to->Clear();
                    log += Format(
                        "Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to "
                        "error: %s\r\n",
                        {tableName, counter, from->GetFieldName(), e.GetMessage()});
                }
            }
        }
        try {
            if (direct)
                copier->Post();
            else
                dest.Post();
        } catch (const Exception& e) {
            // Only Log leaves a record out; LogUnreadable passes the error on like Raise.
            if (errors != TOAKCopyErrors::Log) throw;
            // A direct post has already cancelled its record, while a failed dataset post leaves
            // the insert open and would block the next one.
            if (!direct) dest.Cancel();
            log += Format("Error copying table \"%s\". Record #%d was not imported due to error: %s\r\n",
                          {tableName, counter, e.GetMessage()});
        }
        ++counter;
        steps.Next();
        // The counter has moved on, so counter - 2 is the record's index from 0 and the first
        // record reports at once. With 1000 records the next report follows record 12: 12 * 100 /
        // 1000 = 1.2, shown as 1.
        if (progress != nullptr && total > 0 && (counter - 2) % interval == 0) {
            // A progress handler may read either dataset.
            if (copier != nullptr) copier->Settle();
            steps.Show();
            // Halves round to even.
            const int32_t percent =
                minPercent + static_cast<int32_t>(std::nearbyint(double(counter - 1) * double(span) / double(total)));
            if (!progress->Progress(percent)) {
                goOn = false;
                return false;
            }
        }
    }
    return true;
}

bool TOAKTable::CopyTable(const AnsiString& newTableName, AnsiString& log, int32_t maxPercent, int32_t minPercent,
                          bool copyIndexes, bool overwrite, bool ignoreErrors, const AnsiString& destPassword,
                          const AnsiString& destFileName, bool& goOn) {
    return CopyTable(newTableName, log, maxPercent, minPercent, copyIndexes, overwrite,
                     ignoreErrors ? TOAKCopyErrors::Log : TOAKCopyErrors::Raise, destPassword, destFileName, goOn);
}

bool TOAKTable::CopyTable(const AnsiString& newTableName, AnsiString& log, int32_t maxPercent, int32_t minPercent,
                          bool copyIndexes, bool overwrite, TOAKCopyErrors errors, const AnsiString& destPassword,
                          const AnsiString& destFileName, bool& goOn) {
    // A rebuild's LogUnreadable is not lenient here: a table that cannot be created still raises.
    const bool ignoreErrors = errors == TOAKCopyErrors::Log;
    const bool wasActive = GetActive();
    TBookmark bookmark = wasActive ? GetBookmark() : nullptr;
    struct TSourceRestore {
        TOAKTable& Table;
        bool WasActive;
        TBookmark Bookmark;
        // A table that was closed on entry is closed again; one that was open goes back to its
        // record if that still exists.
        ~TSourceRestore() {
            try {
                if (WasActive && Table.GetActive() && Bookmark != nullptr && Table.BookmarkValid(Bookmark))
                    Table.GotoBookmark(Bookmark);
                else if (!WasActive)
                    Table.Close();
            } catch (...) {
            }
            if (Bookmark != nullptr) Table.FreeBookmark(Bookmark);
        }
    } restore{*this, wasActive, bookmark};
    Close();
    Open();

    std::unique_ptr<TOAKDatabase> destDatabase;
    AnsiString destDatabaseName = GetDatabaseName();
    AnsiString destSessionName = GetSessionName();
    AnsiString destShownName = destFileName;
    if (!destFileName.empty() && destFileName != "MEMORY") {
        // Another file needs a database component of its own, with a unique name by which the new
        // table finds it. It is declared before the new table and so outlives it on every way out.
        destDatabase = std::make_unique<TOAKDatabase>(nullptr);
        destDatabase->SetDatabaseName(MakeUniqueName("TempDb"));
        destDatabase->SetDatabaseFileName(destFileName);
        destDatabase->SetPassword(destPassword);
        if (auto* own = dynamic_cast<TOAKDatabase*>(GetDatabase())) destDatabase->SetSilentMode(own->GetSilentMode());
        destDatabase->Open();
        destDatabaseName = destDatabase->GetDatabaseName();
        destSessionName = destDatabase->GetSessionName();
    } else if (destFileName == "MEMORY") {
        destDatabaseName = "MEMORY";
    } else if (auto* own = dynamic_cast<TOAKDatabase*>(GetDatabase())) {
        destShownName = own->GetDatabaseFileName().empty() ? own->GetDatabaseName() : own->GetDatabaseFileName();
    } else {
        destShownName = GetDatabaseName();
    }

    TOperationProgress progress(*this, GetEvents().Copy, "Copy Table...");
    progress.Start();

    auto newTable = std::make_unique<TOAKTable>(nullptr);
    // Only a copy within the same database inherits the in-memory and temporary settings.
    if (destFileName.empty()) {
        newTable->SetInMemory(GetInMemory());
        newTable->SetTemporary(GetTemporary());
    }
    newTable->SetDatabaseName(destDatabaseName);
    newTable->SetSessionName(destSessionName);
    newTable->SetTableName(newTableName);
    newTable->GetAdvFieldDefs().Assign(GetSavedAdvFieldDefs());
    if (copyIndexes) newTable->GetAdvIndexDefs().Assign(GetSavedAdvIndexDefs(), true);

    // Raises the error or, when errors are ignored, logs it and answers false, so callers can
    // return its result directly.
    auto refuse = [&](int32_t code, const AnsiString& format, std::initializer_list<TVarRec> args) {
        if (!ignoreErrors) throw EOAKException(code, format, args);
        log += Format(format, args) + "\r\n";
        return false;
    };

    {
        TDBFlagHold hold(*newTable, dbfTableOperation);
        // The destination is recognised by the database it resolves to, whatever names lead there.
        if (AnsiUpperCase(newTableName) == AnsiUpperCase(FTableName) && newTable->GetInMemory() == GetInMemory() &&
            newTable->GetTemporary() == GetTemporary() && SameDatabase(*this, *newTable))
            return refuse(30447, "Cannot copy table '%s.%s' into it self", {destShownName, FTableName});
        if (newTable->GetExists()) {
            if (!overwrite) return refuse(30448, "Table '%s.%s' already exists", {destShownName, newTableName});
            newTable->DeleteTable();
        }
    }

    try {
        // Kept apart from the copy's try block: when creation fails, no table of this call's
        // making is deleted.
        newTable->CreateTable();
    } catch (const Exception& e) {
        return refuse(30450, "Create table '%s.%s' error: '%s'", {destShownName, newTableName, e.GetMessage()});
    }

    bool complete = false;
    try {
        newTable->Open();
        complete = CopyRecords(*this, *newTable, maxPercent, minPercent, &progress, false, errors, goOn, log);
        newTable->Close();
    } catch (...) {
        // A copy that failed leaves no half table behind; a stopped one keeps what it copied.
        try {
            newTable->Close();
            newTable->DeleteTable();
        } catch (...) {
        }
        throw;
    }
    // The table goes before the database component it is attached to.
    newTable.reset();
    progress.Finish();
    return complete;
}

// Copies with indexes, never overwrites and raises errors. The log and the stop flag are dropped,
// so a stop shows only in the false result.
bool TOAKTable::CopyTableToFile(const AnsiString& newTableName, const AnsiString& destFileName,
                                const AnsiString& destPassword) {
    AnsiString log;
    bool goOn = true;
    return CopyTable(newTableName, log, 100, 0, true, false, false, destPassword, destFileName, goOn);
}

bool TOAKTable::ImportTable(TDataSet* source, AnsiString& log, TIndexDefs* sourceIndexDefs) {
    SetFiltered(false);
    CheckInactive();
    GetIndexDefs()->Clear();
    GetAdvIndexDefs().Clear();
    GetFieldDefs()->Clear();
    GetAdvFieldDefs().Clear();
    if (source == nullptr) throw EOAKException(10259, SOAKNilPointer);
    const bool sourceWasActive = source->GetActive();
    // Set up before Open, so a source opened here is closed on every way out, while one that was
    // already open stays open.
    struct TSourceClose {
        TDataSet& Source;
        bool WasActive;
        ~TSourceClose() {
            try {
                if (!WasActive) Source.Close();
            } catch (...) {
            }
        }
    } sourceClose{*source, sourceWasActive};

    try {
        source->Open();
        // An engine source hands over its full definitions, and sourceIndexDefs is not used. Other
        // sources have their fields converted and take indexes from sourceIndexDefs, which may be
        // null for none.
        if (auto* oakSource = dynamic_cast<TOAKDataSet*>(source)) {
            source->GetFieldDefs()->Update();
            if (auto* tableSource = dynamic_cast<TOAKTable*>(source)) tableSource->GetIndexDefs()->Update();
            GetAdvFieldDefs().Assign(oakSource->GetAdvFieldDefs());
            GetAdvIndexDefs().Assign(oakSource->GetAdvIndexDefs(), true);
        } else {
            source->GetFieldDefs()->Update();
            FieldDefsToAdvFieldDefs(*source->GetFieldDefs(), GetAdvFieldDefs());
            for (int i = 0; sourceIndexDefs != nullptr && i < sourceIndexDefs->GetCount(); ++i) {
                const TIndexDef& def = *sourceIndexDefs->GetItem(i);
                // An index is taken over only if it lists fields, is no expression and each of its
                // fields is among the converted columns; otherwise it is logged and the import
                // goes on.
                bool representable = !def.GetOptions().Contains(ixExpression) && !def.GetFields().empty();
                for (const AnsiString& name : SplitFieldNames(def.GetFields()))
                    representable = representable && GetAdvFieldDefs().Find(name) != nullptr;
                if (!representable) {
                    log += Format("Cannot import index '%s'. Index type is not supported, index skipped\r\n",
                                  {def.GetName()});
                    continue;
                }
                TOAKAdvIndexDef& adv = *GetAdvIndexDefs().AddIndexDef();
                adv.Name = def.GetName();
                if (adv.Name.empty() && def.GetOptions().Contains(ixPrimary)) adv.Name = "idxPrimaryKey";
                adv.Fields = def.GetFields();
                adv.DescFields = def.GetDescFields();
                adv.CaseInsFields = def.GetCaseInsFields();
                adv.Options = IndexOptionsToByte(def.GetOptions());
            }
        }
        CreateTable();
    } catch (const Exception& e) {
        // A failure up to this point is reported through the log and the false result, not as an
        // exception.
        log += Format("Error importing table. Cannot create table due to error: %s\r\n", {e.GetMessage()});
        return false;
    }

    Open();
    CheckCursor(10259);
    bool complete = false;
    {
        TOperationProgress progress(*this, GetEvents().Import, "Import Table...");
        progress.Start();
        try {
            bool goOn = true;
            // In Log mode, values that fail become null and records that fail are left out, yet
            // the result is still true at the end of the source; the log tells the difference.
            complete = CopyRecords(*source, *this, 100, 0, &progress, false, TOAKCopyErrors::Log, goOn, log);
        } catch (const Exception& e) {
            // The table and the records copied so far stay, unlike in CopyTable, which deletes its
            // half-filled table.
            log += Format("Error importing table. Cannot copy data due to error: %s\r\n", {e.GetMessage()});
        }
        progress.Finish();
    }
    Close();
    return complete;
}
