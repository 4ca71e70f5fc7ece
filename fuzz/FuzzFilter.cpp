// Filter texts: parsed with every combination of the partial-compare and case options. Bad texts are refused with
// the engine's error.
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKException.h"
#include "fuzz/FuzzContract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AnsiString text = FuzzBytes(data, size);
    for (int options = 0; options < 4; ++options)
        FuzzStep<EOAKException>("filter: parse", [&] {
            TOAKExpression expression;
            expression.ParseFilter(nullptr, text, (options & 1) != 0, (options & 2) != 0);
        });
    return 0;
}
