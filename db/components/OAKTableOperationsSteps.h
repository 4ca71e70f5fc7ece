// Pieces the table operations' units share (OAKTableOperations*.cpp): holding a database flag for a scope, the
// before/progress/after steps of a long operation, and the record copy of copy, import and restructure.
#pragma once

#include <cstdint>

#include "db/components/OAKTableOperations.h"

class TOAKDataSet;
class TOAKTable;
class TfrmWait;

// Sets a database flag of a dataset (so it holds its database component) and clears it at scope end.
class TDBFlagHold {
public:
    TDBFlagHold(TOAKDataSet& dataSet, int flag);
    ~TDBFlagHold();
    TDBFlagHold(const TDBFlagHold&) = delete;
    TDBFlagHold& operator=(const TDBFlagHold&) = delete;

private:
    TOAKDataSet& FDataSet;
    int FFlag;
};

// The steps of one long operation of a table: its Before/OnProgress/After events when assigned, else the wait
// window (not for a silent database or a temporary table). The after step runs at scope end when Finish was not
// called, so a failed operation also closes its window.
class TOperationProgress {
public:
    TOperationProgress(TOAKTable& table, const TOAKOperationEvents& events, const char* caption);
    ~TOperationProgress();
    TOperationProgress(const TOperationProgress&) = delete;
    TOperationProgress& operator=(const TOperationProgress&) = delete;

    void Start();
    // Answers whether to go on.
    bool Progress(int32_t percentDone);
    void Finish();

private:
    bool UsesWindow() const;

    TOAKTable& FTable;
    const TOAKOperationEvents& FEvents;
    const char* FCaption;
    TfrmWait* FWait = nullptr;
    bool FStarted = false;
};

// Appends the record of every source record to `dest` (both open), from the first record, and puts the source
// back on its record. Fields are matched by name, or with matchByDefinition between two tables through the
// source's second advanced field list (a restructure's new structure, so renamed columns keep their values).
// With TOAKCopyErrors::Log a value that fails is left null and a record that cannot be posted is left out, each
// with a line in `log`; with LogUnreadable only the value, and not one the system refused to read
// (EOAKReadFailure). Progress runs from minPercent to maxPercent; a cleared
// goOn stops the copy after the current record. Answers whether every record was visited.
bool CopyRecords(TDataSet& source, TDataSet& dest, int32_t maxPercent, int32_t minPercent, TOperationProgress* progress,
                 bool matchByDefinition, TOAKCopyErrors errors, bool& goOn, AnsiString& log);

// "Cannot perform '%s' operation on a database in transaction" when the cursor's session is in a transaction.
class TOAKCursor;
void RefuseInTransaction(const TOAKCursor& cursor, const char* operation, int32_t code);
