/*
 * Empties a cursor's list of open BLOB streams as far as a caller's test selects them, and keeps
 * the process-wide hook that disposes of their wrappers.
 */
#include "db/components/OAKLocalCursorBlobs.h"

#include <exception>
#include <memory>

#include "db/components/OAKLocalBLOBStream.h"
#include "db/storage/OAKException.h"

namespace {

// Built on first use, so a hook may be installed even during static initialization.
TOAKBlobWrapperRelease& WrapperRelease() {
    static TOAKBlobWrapperRelease release;
    return release;
}

}  // namespace

void SetBlobWrapperRelease(TOAKBlobWrapperRelease release) { WrapperRelease() = std::move(release); }

void CloseBlobStreams(std::vector<TOAKStream*>& streams, const std::function<bool(TOAKLocalBLOBStream&)>& select,
                      const std::function<void(TOAKLocalBLOBStream&)>& finish, int32_t nilCode) {
    for (TOAKStream* entry : streams)
        if (entry == nullptr) throw EOAKException(nilCode, SOAKNilPointer);

    std::exception_ptr firstError;
    size_t index = 0;
    // The index moves only past kept streams, since erasing shifts the next one into place: of A,
    // B, C with B kept, it goes 0, 0, 1 and stops at size 1.
    while (index < streams.size()) {
        auto* stream = static_cast<TOAKLocalBLOBStream*>(streams[index]);
        if (!select(*stream)) {
            ++index;
            continue;
        }
        streams.erase(streams.begin() + static_cast<std::ptrdiff_t>(index));
        std::unique_ptr<TOAKLocalBLOBStream> owned(stream);
        try {
            if (TOAKBLOBStream* wrapper = owned->GetBLOBStream()) {
                // Unlinked first, so finish never meets a wrapper the hook has freed.
                owned->SetBLOBStream(nullptr);
                if (WrapperRelease()) WrapperRelease()(wrapper);
            }
            finish(*owned);
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (firstError) std::rethrow_exception(firstError);
}
