// The key range an index on a column may read for a comparison of the column with a value.
//
// A comparison converts both of its values into the type their two types compare in, so a value of another type
// than the column's is often one no key of the column equals: 2.5 against an INTEGER column, 40000 against a
// SMALLINT one. Written into the column's type it would be cut or wrapped, and the range would lose rows. The
// bound is found instead from the key nearest the value: an inclusive or exclusive bound on that key, an empty
// range, or no range at all where the column's order and the comparison's differ. Whatever the bound, the
// comparison itself is still tested on every row the range gives.
#pragma once

#include <cstdint>

#include "db/sql/OAKExprOperators.h"
#include "db/storage/OAKVariant.h"

enum class TOAKKeyBoundKind : uint8_t {
    Key,        // the keys that stand in Operator to Key
    Empty,      // no key qualifies: only rows with a null column are left to the comparison
    Unbounded,  // the index cannot narrow the rows
};

struct TOAKKeyBound {
    TOAKKeyBoundKind Kind = TOAKKeyBoundKind::Unbounded;
    TOAKExprOperator Operator = eoNone;
    TOAKVariant Key;  // a value of the column's base type (null for a null value)
};

// The bound for "column op value", op one of =, <, >, <=, >=. columnType is the column's base type, columnSize its
// declared size in characters for a text. valueFirst: the comparison is written with the value first (op is
// stated with the column first all the same), which decides the type the two are compared in.
void OAKColumnKeyBound(uint8_t columnType, int32_t columnSize, TOAKExprOperator op, const TOAKVariant& value,
                       bool valueFirst, TOAKKeyBound& bound);
