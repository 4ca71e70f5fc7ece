/*
 * Forwards stream calls on one BLOB field to the stream the cursor opened, and tracks changes so
 * that destruction can notify the dataset. The modified flag is kept here and, for a local inner
 * stream, on that stream too; the destructor accepts either. With no inner stream, reads, writes
 * and seeks return 0 and resizing does nothing.
 */
#include "db/components/OAKBLOBStream.h"

#include <mutex>

#include "db/components/OAKDataSet.h"
#include "db/components/OAKLocalBLOBStream.h"
#include "db/components/OAKLocalCursorBlobs.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"

namespace {

TOAKLocalBLOBStream* AsLocal(TOAKStream* stream) { return dynamic_cast<TOAKLocalBLOBStream*>(stream); }

// The cursor detaches a wrapper whose stream it closes; the wrapper itself stays with its owner.
void InstallWrapperRelease() {
    static std::once_flag once;
    std::call_once(once, [] { SetBlobWrapperRelease([](TOAKBLOBStream* wrapper) { wrapper->Detach(); }); });
}

}  // namespace

TOAKBLOBStream::TOAKBLOBStream(TField* field, TBlobStreamMode mode)
    : FField(field), FDataSet(dynamic_cast<TOAKDataSet*>(field->GetDataSet())) {
    InstallWrapperRelease();
    if (FDataSet == nullptr) throw EOAKException(10108, SOAKNilPointer);
    if (mode != bmRead && FDataSet->GetReadOnly()) throw EOAKException(10106, "Dataset is in read only mode");
    // Opening, closing and notifying use the dataset's own field of that name, even if the caller
    // passed another field object.
    TField* own = FDataSet->FieldByName(field->GetFieldName());
    FInner = FDataSet->OpenBlob(own, mode);
    if (FInner == nullptr) return;
    FField = own;
    if (TOAKLocalBLOBStream* local = AsLocal(FInner)) local->SetBLOBStream(this);
    // Cuts at the current position: at 0 the value becomes empty, at 10 the first ten bytes stay.
    if (mode == bmWrite) FInner->SetSize(FInner->Seek(0, soFromCurrent));
}

TOAKBLOBStream::~TOAKBLOBStream() {
    if (FInner == nullptr) return;
    bool modified = FModified;
    if (TOAKLocalBLOBStream* local = AsLocal(FInner)) {
        // Read before CloseBlob, after which the inner stream may be gone.
        modified = modified || local->GetModified();
        // Unlinked first, so that closing the BLOB does not call back into a wrapper being
        // destroyed.
        local->SetBLOBStream(nullptr);
    }
    FInner = nullptr;
    // A destructor cannot report: the value stays in the cursor's record until the post writes it.
    try {
        FDataSet->CloseBlob(FField);
        if (modified) {
            if (auto* blob = dynamic_cast<TBlobField*>(FField)) blob->SetModified(true);
            FDataSet->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(FField));
        }
    } catch (...) {
    }
}

int32_t TOAKBLOBStream::Read(void* buffer, int32_t count) {
    return FInner == nullptr ? 0 : FInner->Read(buffer, count);
}

int32_t TOAKBLOBStream::Write(const void* buffer, int32_t count) {
    if (FInner == nullptr) return 0;
    const int32_t written = FInner->Write(buffer, count);
    // A short write still counts as a change; a result of zero or less does not.
    if (written > 0) {
        FModified = true;
        if (TOAKLocalBLOBStream* local = AsLocal(FInner)) local->SetModified(true);
    }
    return written;
}

int64_t TOAKBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
    return FInner == nullptr ? 0 : FInner->Seek(offset, static_cast<uint16_t>(origin));
}

int64_t TOAKBLOBStream::GetSize() { return FInner == nullptr ? 0 : FInner->GetSize(); }

void TOAKBLOBStream::SetSize(int64_t newSize) {
    if (FInner == nullptr) return;
    FInner->SetSize(newSize);
    // Marked modified only if the requested size took effect, which includes asking for the
    // present size.
    if (FInner->GetSize() == newSize) {
        FModified = true;
        if (TOAKLocalBLOBStream* local = AsLocal(FInner)) local->SetModified(true);
    }
}
