// Reading helpers shared by the readers of the module stream.
#pragma once

#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "report/model/VrStream.h"

// A compact count of records that take at least `minBytes` each; EReadError when that many records
// cannot fit in what is left of the stream, so nothing is allocated for a count the stream cannot hold.
inline uint32_t ReadBoundedCount(TStreamHelper& stream, int64_t minBytes) {
    const uint32_t count = stream.ReadCompactInt();
    if (int64_t(count) * minBytes > stream.Remaining()) throw EReadError("Count beyond the end of the stream");
    return count;
}
