#include "platform/os/FileFaults.h"

#include <array>

struct TFileFaultPlan::TState {
    struct TKind {
        int64_t Count = 0;
        int64_t FailFrom = 0;
        int64_t FailTo = 0;
        uint32_t Error = 0;
        int64_t Failed = 0;
    };
    AnsiString Suffix;
    std::array<TKind, 5> Kinds;
    int64_t CrashAt = 0;
    uint32_t TornBytes = 0;

    bool Matches(const AnsiString& path) const {
        return path.size() >= Suffix.size() && path.compare(path.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
    }
};

namespace {

size_t KindIndex(TFileOperation operation) { return static_cast<size_t>(operation); }

}  // namespace

TFileFaultPlan::TFileFaultPlan(const AnsiString& pathSuffix) : FState(std::make_shared<TState>()) {
    FState->Suffix = pathSuffix;
    SetFileFaultHook([state = FState](TFileOperation operation, const AnsiString& path, int64_t position,
                                      uint64_t count, uint32_t& error) -> uint64_t {
        (void)position;
        if (!state->Matches(path)) return count;
        TState::TKind& kind = state->Kinds[KindIndex(operation)];
        const int64_t n = ++kind.Count;
        if (operation == TFileOperation::Write && n == state->CrashAt) {
            error = kFileFaultEndProcess;
            return state->TornBytes;
        }
        if (kind.FailFrom > 0 && n >= kind.FailFrom && n < kind.FailTo) {
            ++kind.Failed;
            if (kind.Error != 0) error = kind.Error;
            return 0;
        }
        return count;
    });
}

TFileFaultPlan::~TFileFaultPlan() { SetFileFaultHook(nullptr); }

void TFileFaultPlan::FailAt(TFileOperation operation, int64_t n, int64_t times, uint32_t error) {
    TState::TKind& kind = FState->Kinds[KindIndex(operation)];
    kind.FailFrom = n;
    kind.FailTo = n + (times < 1 ? 1 : times);
    kind.Error = error;
}

void TFileFaultPlan::CrashAtWrite(int64_t n, uint32_t tornBytes) {
    FState->CrashAt = n;
    FState->TornBytes = tornBytes;
}

void TFileFaultPlan::Reset() {
    const AnsiString suffix = FState->Suffix;
    *FState = TState();
    FState->Suffix = suffix;
}

int64_t TFileFaultPlan::Count(TFileOperation operation) const { return FState->Kinds[KindIndex(operation)].Count; }

int64_t TFileFaultPlan::Failed(TFileOperation operation) const { return FState->Kinds[KindIndex(operation)].Failed; }
