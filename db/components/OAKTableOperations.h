// The structural and bulk operations of the table component (TOAKTable, OAKTable.h): create, delete, empty and
// rename a table, rename a column, add and delete an index, restructure, copy (also into another database file),
// import from any dataset and the batch move that merges a dataset into a table by key; and the rebuild of a
// damaged database file that TOAKDatabase runs through its rebuilder seam (OAKDatabase.h).
//
// The operations are members of TOAKTable and live in OAKTableOperations*.cpp by topic:
//   OAKTableOperations.cpp             create, delete, empty, rename, rename column, add and delete index,
//                                      progress steps and the wait window
//   OAKTableOperationsCopy.cpp         copy of records, copy of a table, import
//   OAKTableOperationsRestructure.cpp  restructure
//   OAKTableOperationsBatchMove.cpp    batch move
//   OAKTableOperationsRebuild.cpp      the table copy of a database rebuild
//
// Long operations (copy, import, restructure, batch move) report progress through their events when assigned;
// when neither the before nor the progress event is, and the database component is not silent and the table not
// temporary, through the engine's wait window (OAKDlgWait.h), whose Abort stops them between records. A stopped copy or import keeps the records copied so far
// and answers false; a stopped or failed restructure leaves the old table as it was.
//
// Batch move modes (destination = the table, key = its matching index):
//
// | mode | key found | key not found | afterwards                                             |
// |------|-----------|---------------|--------------------------------------------------------|
// | 0    | nothing   | insert        |                                                        |
// | 1    | update    | insert        |                                                        |
// | 2    | nothing   | insert        | (the destination is first made anew from the source)   |
// | 3    | delete    | nothing       |                                                        |
// | 4    | update    | nothing       |                                                        |
// | 5    | update    | insert        | destination records whose key the source lacks go      |
#pragma once

#include <cstdint>
#include <functional>

#include "db/components/OAKDatabase.h"

class TDataSet;

// The before and after events of the table operations (the dataset is the table).
using TOAKDataSetNotifyEvent = std::function<void(TObject* DataSet)>;

// What a copy does with a record that fails: pass the error on; leave the value null or the record out, each with
// a line in the log; or (the copy of a rebuild) do so for a value that cannot be read, while a record that cannot be
// written still fails the copy.
enum class TOAKCopyErrors { Raise, Log, LogUnreadable };

// The three events of one long operation.
struct TOAKOperationEvents {
    TOAKDataSetNotifyEvent Before;
    TOAKProgressEvent OnProgress;
    TOAKDataSetNotifyEvent After;
};

// The events of the table operations. Export has its events too; no operation raises them.
struct TOAKTableEvents {
    TOAKOperationEvents Copy;
    TOAKOperationEvents Import;
    TOAKOperationEvents Export;
    TOAKOperationEvents Restructure;
    TOAKOperationEvents BatchMove;
};

// Makes TOAKDatabase::RebuildDatabaseFile copy every table into the new file (SetRebuildTableCopier). Called once
// at engine start-up; calling it again does no harm.
void InstallDatabaseRebuilder();
