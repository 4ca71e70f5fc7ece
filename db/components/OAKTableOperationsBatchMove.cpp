// TOAKTable: the batch move that merges the records of any dataset into the table by the key of one of its
// indexes (modes in OAKTableOperations.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "db/components/OAKTable.h"
#include "db/components/OAKTableOperationsSteps.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFieldAssign.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Merges a source dataset into the table: BatchMove looks up the key of each source record through
// a matching index, ActionOf turns the mode and the outcome into an action, and AssignByName fills
// inserted and updated records. The index, master source and positions change meanwhile and are
// put back by guards. Their destructors run in reverse order, so the index is restored before the
// destination's bookmark is used. Mode 5 adds a second pass over the destination, looking its keys
// up in the source. Progress is asked before each record, and a refusal ends the pass without
// undoing earlier records.
enum TMoveAction { maNothing, maInsert, maUpdate, maDelete };

// What a mode does with a source record, by whether its key is in the destination.
TMoveAction ActionOf(int32_t mode, bool found) {
    // The mode picks the row and the outcome of the search the column: mode 4 with a found key
    // reads table[4][1], an update. The mode is not checked here, so the caller must keep it
    // within 0 to 5.
    static const TMoveAction table[6][2] = {
        // key not found, key found
        {maInsert, maNothing}, {maInsert, maUpdate},  {maInsert, maNothing},
        {maNothing, maDelete}, {maNothing, maUpdate}, {maInsert, maUpdate},
    };
    return table[mode][found ? 1 : 0];
}

// Every destination field whose name the source has takes the source's value.
void AssignByName(TDataSet& source, TDataSet& dest) {
    // Destination fields the source lacks are not touched, so an update keeps their old values.
    // Key fields are assigned like the others.
    for (int i = 0; i < dest.GetFieldCount(); ++i) {
        TField* to = dest.GetFields().GetField(i);
        if (to->GetFieldKind() != fkData) continue;
        if (TField* from = source.FindField(to->GetFieldName())) AssignFieldData(from, to);
    }
}

// Gives a dataset back its position and controls at scope end.
class TDataSetRestore {
public:
    explicit TDataSetRestore(TDataSet& dataSet) : FDataSet(dataSet) {
        FDataSet.DisableControls();
        if (FDataSet.GetActive()) FBookmark = FDataSet.GetBookmark();
    }
    ~TDataSetRestore() {
        // An error in the middle of an insert or edit leaves the dataset in that state, so the
        // half-made record is cancelled before moving. The bookmarked record may have been deleted
        // by the move, hence the validity check. Nothing may escape a destructor.
        try {
            if (FDataSet.GetState() == dsInsert || FDataSet.GetState() == dsEdit) FDataSet.Cancel();
            if (FBookmark != nullptr && FDataSet.GetActive() && FDataSet.BookmarkValid(FBookmark))
                FDataSet.GotoBookmark(FBookmark);
        } catch (...) {
        }
        if (FBookmark != nullptr) FDataSet.FreeBookmark(FBookmark);
        FDataSet.EnableControls();
    }
    TDataSetRestore(const TDataSetRestore&) = delete;
    TDataSetRestore& operator=(const TDataSetRestore&) = delete;

private:
    TDataSet& FDataSet;
    TBookmark FBookmark = nullptr;
};

}  // namespace

void TOAKTable::BatchMove(TDataSet* source, int32_t mode, const AnsiString& indexName) {
    if (source == nullptr) throw EOAKException(10259, SOAKNilPointer);
    if (mode < 0 || mode > 5) DatabaseError(Format("Invalid batch move mode %d", {mode}), this);

    TDataSetRestore sourceRestore(*source);
    TDataSetRestore destRestore(*this);
    const AnsiString savedIndexFieldNames = GetIndexFieldNames();
    const AnsiString savedIndexName = GetIndexName();
    TDataSource* savedMasterSource = GetMasterSource();
    struct TIndexRestore {
        TOAKTable& Table;
        const AnsiString& FieldNames;
        const AnsiString& Name;
        TDataSource* Master;
        // The field names win when there are any; otherwise the index name is put back. The
        // strings are held by reference, so they must be declared before this guard.
        ~TIndexRestore() {
            try {
                if (!FieldNames.empty())
                    Table.SetIndexFieldNames(FieldNames);
                else
                    Table.SetIndexName(Name);
                Table.SetMasterSource(Master);
            } catch (...) {
            }
        }
    } indexRestore{*this, savedIndexFieldNames, savedIndexName, savedMasterSource};
    // A master link would limit the table to the detail records of one master, and keys outside
    // that range would look missing.
    SetMasterSource(nullptr);
    SetIndexFieldNames("");

    source->Open();
    if (mode == 2 || !GetExists()) {
        Close();
        GetAdvFieldDefs().Clear();
        GetAdvIndexDefs().Clear();
        if (auto* oakSource = dynamic_cast<TOAKDataSet*>(source)) {
            if (auto* tableSource = dynamic_cast<TOAKTable*>(source)) tableSource->GetIndexDefs()->Update();
            GetAdvFieldDefs().Assign(oakSource->GetAdvFieldDefs());
            GetAdvIndexDefs().Assign(oakSource->GetAdvIndexDefs(), true);
        } else {
            // A source of another kind supplies field definitions only. The new table then has no
            // index, and the matching index is made over the shared fields below.
            GetFieldDefs()->Assign(source->GetFieldDefs());
            GetIndexDefs()->Clear();
        }
        CreateTable();
    }
    Open();
    source->First();

    // The destination's matching index: the one named, else the primary one, else one made over the shared fields.
    AnsiString matchIndex = indexName;
    if (matchIndex.empty()) {
        GetIndexDefs()->Update();
        for (int i = 0; i < GetIndexDefs()->GetCount() && matchIndex.empty(); ++i)
            if (GetIndexDefs()->GetItem(i)->GetOptions().Contains(ixPrimary))
                matchIndex = GetIndexDefs()->GetItem(i)->GetName();
    }
    // Without a primary index every shared data field becomes part of the key, ascending and
    // case-sensitive, so a record counts as found only when all of them agree.
    if (matchIndex.empty()) {
        TStringList names, descending, caseInsensitive;
        for (int i = 0; i < source->GetFieldCount(); ++i) {
            TField* field = source->GetFields().GetField(i);
            if (field->GetFieldKind() == fkData && FindField(field->GetFieldName()) != nullptr) {
                names.Add(field->GetFieldName());
                descending.Add("ASC");
                caseInsensitive.Add("CASE");
            }
        }
        bool created = false;
        CheckCursor(10311).GetIndexNameForFields(names, descending, caseInsensitive, matchIndex, created);
    }
    SetIndexName(matchIndex);
    // Read after SetIndexName, since the index fields are those of the active index.
    std::vector<TField*> keyFields;
    for (int i = 0; i < GetIndexFieldCount(); ++i) keyFields.push_back(GetIndexField(i));

    const int64_t total = std::max(source->GetRecordCount(), 0) + (mode == 5 ? std::max(GetRecordCount(), 0) : 0);
    int64_t counter = 1;
    TOperationProgress progress(*this, GetEvents().BatchMove, "Batch Moving...");
    progress.Start();
    auto report = [&] {
        // With 200 source records in mode 1, record 50 gives 50 / 200 * 100 = 25. An empty total
        // reports 100 instead of dividing by zero.
        const int32_t percent =
            total > 0 ? static_cast<int32_t>(std::nearbyint(double(counter) / double(total) * 100)) : 100;
        return progress.Progress(percent);
    };

    bool stopped = false;
    while (!source->GetEof()) {
        if (!report()) {
            stopped = true;
            break;
        }
        // In the SetKey state the assignments fill the search key, not the record. GotoKey then
        // leaves the table on the match, which Edit or Delete below acts on. Records inserted
        // earlier in this loop are found too: in mode 0 a second source record with the same key
        // is left out.
        SetKey();
        for (TField* key : keyFields) {
            if (TField* from = source->FindField(key->GetFieldName())) key->SetAsVariant(from->GetAsVariant());
        }
        const bool found = GotoKey();
        switch (ActionOf(mode, found)) {
            case maInsert:
                Insert();
                AssignByName(*source, *this);
                Post();
                break;
            case maUpdate:
                Edit();
                AssignByName(*source, *this);
                Post();
                break;
            case maDelete: Delete(); break;
            case maNothing: break;
        }
        source->Next();
        ++counter;
    }

    if (mode == 5 && !stopped) {
        // Destination records whose key the source lacks go.
        AnsiString keyNames;
        std::vector<TField*> sourceKeys;
        for (TField* key : keyFields) {
            keyNames += (keyNames.empty() ? "" : ";") + key->GetFieldName();
            sourceKeys.push_back(source->FindField(key->GetFieldName()));
        }
        TLocateOptions options;
        // Locate has to compare text as the index does: under a case-insensitive index "abc" and
        // "ABC" are one key.
        if (const TIndexDef* def = GetIndexDefs()->GetIndexByName(matchIndex))
            if (def->GetOptions().Contains(ixCaseInsensitive)) options.Include(loCaseInsensitive);
        First();
        while (!GetEof()) {
            if (!report()) break;
            std::vector<Variant> values;
            for (TField* key : keyFields) values.push_back(key->GetAsVariant());
            const Variant keyValues = values.size() == 1 ? values[0] : Variant::ArrayOf(values);
            // Delete already brings the table to the following record, so only a kept record needs
            // Next. With A, B, C and B deleted, the table stands on C; another step would skip it.
            if (source->Locate(keyNames, keyValues, options))
                Next();
            else
                Delete();
            ++counter;
        }
    }
    progress.Finish();
}
