// Closing the BLOB streams a cursor has open (its list of TOAKLocalBLOBStream, OAKLocalBLOBStream.h).
//
// A stream may be linked to the dataset's wrapper (TOAKBLOBStream), whose destruction would close the stream
// again through the dataset. Closing therefore runs in one order for every stream: take it out of the list,
// unlink its wrapper and hand the wrapper to the release hook (which frees it without touching the stream), let
// the caller write the stream back, then free the stream. Each stream is written back and freed exactly once,
// and a walk over the list always ends.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class TOAKStream;
class TOAKLocalBLOBStream;
class TOAKBLOBStream;

// Frees a wrapper that no longer refers to its stream; installed by the dataset layer that makes wrappers. Without
// a hook wrappers are left to their owner.
using TOAKBlobWrapperRelease = std::function<void(TOAKBLOBStream* wrapper)>;
void SetBlobWrapperRelease(TOAKBlobWrapperRelease release);

// Closes every stream of the list that select accepts, in list order. finish writes a stream back before it is
// freed; when it raises, the remaining streams are still closed and the first error passes on. A nil entry
// raises nilCode "Nil pointer occured" before anything is closed.
void CloseBlobStreams(std::vector<TOAKStream*>& streams, const std::function<bool(TOAKLocalBLOBStream&)>& select,
                      const std::function<void(TOAKLocalBLOBStream&)>& finish, int32_t nilCode);
