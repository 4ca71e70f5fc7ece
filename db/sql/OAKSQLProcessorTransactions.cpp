/*
 * Parses and runs START TRANSACTION, COMMIT with an optional FLUSH, and ROLLBACK. Parse checks the
 * keywords and leaves the lexer on whatever follows them. Execute then calls the query's database,
 * so a missing query or database is reported only at execution.
 */
#include "db/components/OAKQuery.h"
#include "db/sql/OAKSQLTransactions.h"
#include "db/storage/OAKException.h"

namespace {

// The query's database component; a query that is not bound to one cannot reach a transaction.
TOAKDataSetDatabase& DatabaseOf(TOAKQuery* query) {
    if (query == nullptr || query->GetDatabase() == nullptr) throw EOAKException(10259, SOAKNilPointer);
    return *query->GetDatabase();
}

}  // namespace

void TOAKSQLStartTransaction::Parse() {
    if (!GetCurrentToken()) throw EOAKException(30457, "Blank SQL command");
    if (!IsWord(rwSTART)) RaiseExpected(30458, "START");
    if (!GetNextToken()) RaiseEnd(30459);
    if (!IsWord(rwTRANSACTION)) RaiseExpected(30460, "TRANSACTION");
    // The result is ignored because the statement may end here.
    GetNextToken();
}

// Both arguments go unused, so the caller's by-reference flag keeps its value.
void TOAKSQLStartTransaction::Execute(bool, bool&) { DatabaseOf(FQuery).StartTransaction(); }

void TOAKSQLCommit::Parse() {
    if (!GetCurrentToken()) throw EOAKException(30461, "Blank SQL command");
    if (!IsWord(rwCOMMIT)) RaiseExpected(30462, "COMMIT");
    GetNextToken();
    // A plain COMMIT leaves FFlush untouched; Execute hands it to the database.
    if (IsWord(rwFLUSH)) {
        FFlush = true;
        GetNextToken();
    }
}

void TOAKSQLCommit::Execute(bool, bool&) { DatabaseOf(FQuery).Commit(FFlush); }

void TOAKSQLRollback::Parse() {
    if (!GetCurrentToken()) throw EOAKException(30463, "Blank SQL command");
    if (!IsWord(rwROLLBACK)) RaiseExpected(30464, "ROLLBACK");
    GetNextToken();
}

void TOAKSQLRollback::Execute(bool, bool&) { DatabaseOf(FQuery).Rollback(); }
