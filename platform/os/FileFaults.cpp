/*
 * Tests of crash and error handling drive the file layer through a hook set with SetFileFaultHook,
 * which sees each operation and answers how many bytes of it may go ahead. TFileFaultPlan counts
 * operations on matching paths and refuses or tears the chosen ones. TPowerLossRecorder lets
 * everything through but logs changes to one folder's files on top of their first-seen contents.
 * StateAt then replays a prefix of that log under a chosen loss rule, and WriteState puts the
 * result on disk. Both classes share their state with the hook's lambda through a shared_ptr and
 * set the same hook.
 */
#include "platform/os/FileFaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <random>
#include <set>

// Held by shared_ptr so that the hook's copy stays valid however long the file layer keeps the
// lambda.
struct TFileFaultPlan::TState {
    struct TKind {
        int64_t Count = 0;
        // The counted window is [FailFrom, FailTo); FailFrom 0 means no window, since operations
        // are numbered from 1.
        int64_t FailFrom = 0;
        int64_t FailTo = 0;
        uint32_t Error = 0;
        int64_t Failed = 0;
        struct TBytes {
            int64_t From, To;
            uint32_t Error;
        };
        std::vector<TBytes> BadBytes;
        // Whether the nth operation, on [position, position + count), is refused; error is then the one to give
        // (0 for the kind's default).
        bool Refuses(int64_t n, int64_t position, uint64_t count, uint32_t& error) const {
            if (FailFrom > 0 && n >= FailFrom && n < FailTo) {
                error = Error;
                return true;
            }
            for (const TBytes& bad : BadBytes) {
                // Half-open overlap test: with bad bytes [100, 110), 4 bytes at 96 end at 100 and
                // pass, while 5 bytes reach byte 100 and are refused. Operations with a negative
                // position carry no byte range and are skipped.
                if (position >= 0 && position < bad.To && position + static_cast<int64_t>(count) > bad.From) {
                    error = bad.Error;
                    return true;
                }
            }
            return false;
        }
    };
    AnsiString Suffix;
    std::array<TKind, kFileOperationKinds> Kinds;
    int64_t CrashAt = 0;
    uint32_t TornBytes = 0;

    // Compares the end of the text, not whole path components: suffix "a.db" also matches
    // "/x/ba.db".
    bool Matches(const AnsiString& path) const {
        return path.size() >= Suffix.size() && path.compare(path.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
    }
};

namespace {

// Used as an unchecked array index, so the enumerators must stay within 0 to kFileOperationKinds -
// 1.
size_t KindIndex(TFileOperation operation) { return static_cast<size_t>(operation); }

}  // namespace

TFileFaultPlan::TFileFaultPlan(const AnsiString& pathSuffix) : FState(std::make_shared<TState>()) {
    FState->Suffix = pathSuffix;
    SetFileFaultHook([state = FState](TFileOperation operation, const AnsiString& path, int64_t position,
                                      uint64_t count, const void*, uint32_t& error) -> uint64_t {
        if (!state->Matches(path)) return count;
        TState::TKind& kind = state->Kinds[KindIndex(operation)];
        // Refused operations count too, so a retry after a failure is the next number and can fall
        // outside the window.
        const int64_t n = ++kind.Count;
        // Tested before the refusals, so a crash wins over a failure planned for the same write
        // and is not added to Failed. CrashAt 0 never matches because n starts at 1.
        if (operation == TFileOperation::Write && n == state->CrashAt) {
            error = kFileFaultEndProcess;
            return state->TornBytes;
        }
        uint32_t refusal = 0;
        if (kind.Refuses(n, position, count, refusal)) {
            ++kind.Failed;
            // A zero refusal leaves error as the caller preset it, which is how the kind's default
            // gets through.
            if (refusal != 0) error = refusal;
            return 0;
        }
        return count;
    });
}

TFileFaultPlan::~TFileFaultPlan() { SetFileFaultHook(nullptr); }

// Numbers run from construction or the last Reset, not from this call. FailAt(operation, 3, 2)
// sets the window [3, 5), so the third and fourth operations fail; times below 1 counts as 1. Each
// kind has one window, so a second call replaces the first.
void TFileFaultPlan::FailAt(TFileOperation operation, int64_t n, int64_t times, uint32_t error) {
    TState::TKind& kind = FState->Kinds[KindIndex(operation)];
    kind.FailFrom = n;
    kind.FailTo = n + (times < 1 ? 1 : times);
    kind.Error = error;
}

// Unlike FailAt, calls accumulate, and a range goes on refusing until Reset. Where ranges overlap,
// the one added first supplies the error.
void TFileFaultPlan::FailBytes(TFileOperation operation, int64_t position, int64_t count, uint32_t error) {
    FState->Kinds[KindIndex(operation)].BadBytes.push_back({position, position + count, error});
}

void TFileFaultPlan::CrashAtWrite(int64_t n, uint32_t tornBytes) {
    FState->CrashAt = n;
    FState->TornBytes = tornBytes;
}

void TFileFaultPlan::Reset() {
    // The assignment below clears the suffix along with counts and plans, so it is saved and put
    // back. Assigning into the existing object, rather than making a new one, keeps the hook's
    // pointer on the state this object uses.
    const AnsiString suffix = FState->Suffix;
    *FState = TState();
    FState->Suffix = suffix;
}

int64_t TFileFaultPlan::Count(TFileOperation operation) const { return FState->Kinds[KindIndex(operation)].Count; }

int64_t TFileFaultPlan::Failed(TFileOperation operation) const { return FState->Kinds[KindIndex(operation)].Failed; }

// ---------------------------------------------------------------------------------------------------------------
// Power loss

namespace {

struct TFileImage {
    bool Exists = false;
    std::vector<uint8_t> Bytes;
};

// The file's bytes as they are now, read past the file layer (the hook is running).
TFileImage ReadImage(const AnsiString& path) {
    TFileImage image;
    // Plain POSIX calls do not pass through the hook, which would otherwise re-enter Record while
    // it holds Lock.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) return image;
    image.Exists = true;
    uint8_t chunk[65536];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        image.Bytes.insert(image.Bytes.end(), chunk, chunk + n);
    }
    close(fd);
    return image;
}

AnsiString FolderOf(const AnsiString& path) {
    const auto slash = path.find_last_of('/');
    return slash == AnsiString::npos ? AnsiString(".") : path.substr(0, slash);
}

}  // namespace

// The log and the file table, guarded by Lock because the hook may run while another thread
// queries. Names and Bases run in parallel: a record's File indexes both.
struct TPowerLossRecorder::TState {
    struct TRecord {
        TFileOperation Operation;
        int32_t File;  // index into Files; the folder's syncs name none (-1)
        int64_t Position;
        std::vector<uint8_t> Bytes;
    };
    std::mutex Lock;
    AnsiString Folder;
    bool Recording = true;
    std::vector<AnsiString> Names;
    // Contents when each file was first seen; replay starts from these, so they are never altered
    // afterwards.
    std::vector<TFileImage> Bases;
    std::vector<TRecord> Records;

    // Must run before a file's first recorded change takes effect, because a new path's current
    // bytes become its base.
    int32_t FileIndex(const AnsiString& path) {
        for (size_t i = 0; i < Names.size(); ++i)
            if (Names[i] == path) return static_cast<int32_t>(i);
        Names.push_back(path);
        Bases.push_back(ReadImage(path));
        return static_cast<int32_t>(Names.size() - 1);
    }

    void Record(TFileOperation operation, const AnsiString& path, int64_t position, uint64_t count, const void* data) {
        std::lock_guard guard(Lock);
        if (!Recording) return;
        if (operation == TFileOperation::SyncFolder) {
            if (path == Folder) Records.push_back({operation, -1, -1, {}});
            return;
        }
        // Keeps direct children only. With folder "/d", "/d/a" passes, "/db/a" fails the slash
        // test and "/d/s/a" fails the FolderOf test.
        if (path.size() <= Folder.size() || path.compare(0, Folder.size(), Folder) != 0 || path[Folder.size()] != '/' ||
            FolderOf(path) != Folder)
            return;
        // Done before the early return below so that a file which is merely opened or read still
        // gets a base and appears in StateAt's result.
        const int32_t file = FileIndex(path);
        if (operation == TFileOperation::Read || operation == TFileOperation::Lock ||
            operation == TFileOperation::Unlock || operation == TFileOperation::Open)
            return;
        TRecord record{operation, file, position, {}};
        if (operation == TFileOperation::Write && data != nullptr) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            // Copied because the buffer belongs to the caller and may change once the hook
            // returns.
            record.Bytes.assign(bytes, bytes + count);
        }
        Records.push_back(std::move(record));
    }
};

TPowerLossRecorder::TPowerLossRecorder(const AnsiString& folder) : FState(std::make_shared<TState>()) {
    // Trailing slashes are trimmed below because Record expects the slash to follow the folder's
    // name: "/d/" becomes "/d".
    FState->Folder = folder;
    while (FState->Folder.size() > 1 && FState->Folder.back() == '/') FState->Folder.pop_back();
    SetFileFaultHook([state = FState](TFileOperation operation, const AnsiString& path, int64_t position,
                                      uint64_t count, const void* data, uint32_t&) -> uint64_t {
        state->Record(operation, path, position, count, data);
        return count;
    });
}

TPowerLossRecorder::~TPowerLossRecorder() { Stop(); }

void TPowerLossRecorder::Stop() {
    std::lock_guard guard(FState->Lock);
    // Makes a second call harmless: the destructor after an explicit Stop must not clear a hook
    // that someone else has set since.
    if (!FState->Recording) return;
    FState->Recording = false;
    SetFileFaultHook(nullptr);
}

// A moment m stands for the first m records having been issued, so valid moments run from 0 to
// this count.
int64_t TPowerLossRecorder::Moments() const {
    std::lock_guard guard(FState->Lock);
    return static_cast<int64_t>(FState->Records.size());
}

// Answers the moment just after the sync, so the sync itself is included. For the records write,
// flush, write, moment 3 gives 2, and so does moment 2; 0 means no sync came before.
int64_t TPowerLossRecorder::LastSyncBefore(int64_t moment) const {
    std::lock_guard guard(FState->Lock);
    for (int64_t i = std::min<int64_t>(moment, static_cast<int64_t>(FState->Records.size())); i > 0; --i) {
        const TFileOperation operation = FState->Records[static_cast<size_t>(i - 1)].Operation;
        if (operation == TFileOperation::Flush || operation == TFileOperation::SyncFolder) return i;
    }
    return 0;
}

// Replays sizes only. A file of 100 bytes written with 20 bytes at 90 grows to 110; a resize to 50
// then shrinks it and is reported. Creations and removals reset the size to 0 without being
// reported.
std::vector<int64_t> TPowerLossRecorder::ShrinkMoments() const {
    std::lock_guard guard(FState->Lock);
    std::vector<int64_t> sizes;
    for (const TFileImage& base : FState->Bases) sizes.push_back(static_cast<int64_t>(base.Bytes.size()));
    std::vector<int64_t> moments;
    for (size_t i = 0; i < FState->Records.size(); ++i) {
        const TState::TRecord& record = FState->Records[i];
        if (record.File < 0) continue;
        int64_t& size = sizes[static_cast<size_t>(record.File)];
        switch (record.Operation) {
            case TFileOperation::Write:
                size = std::max(size, record.Position + static_cast<int64_t>(record.Bytes.size()));
                break;
            case TFileOperation::Resize:
                // For a resize, Position holds the new size. The +1 gives the first moment whose
                // prefix includes this record.
                if (record.Position < size) moments.push_back(static_cast<int64_t>(i) + 1);
                size = record.Position;
                break;
            case TFileOperation::Create:
            case TFileOperation::Remove: size = 0; break;
            default: break;
        }
    }
    return moments;
}

// Durable operations are applied under every cut; the cut decides only the fate of the rest. The
// seed fixes all random choices, so the same log, moment, cut and seed give the same state, and
// changing the order of the draws changes what a seed means.
TPowerLossRecorder::TFiles TPowerLossRecorder::StateAt(int64_t moment, TPowerCut cut, uint64_t seed) const {
    std::lock_guard guard(FState->Lock);
    const auto& records = FState->Records;
    const size_t end = static_cast<size_t>(std::clamp<int64_t>(moment, 0, static_cast<int64_t>(records.size())));
    // Which operations reached the disk before the cut: those followed by a flush of their file, or (creations
    // and removals) by a sync of their folder.
    std::vector<bool> durable(end, false);
    std::set<int32_t> flushedLater;
    bool folderSyncedLater = false;
    // Walking backwards means the syncs met so far are exactly those issued later. For create,
    // write, flush, write on one file, the first write is durable, but the last write has no flush
    // after it and the creation has no folder sync.
    for (size_t i = end; i-- > 0;) {
        const auto& record = records[i];
        switch (record.Operation) {
            case TFileOperation::Flush: flushedLater.insert(record.File); break;
            case TFileOperation::SyncFolder: folderSyncedLater = true; break;
            case TFileOperation::Create:
            case TFileOperation::Remove: durable[i] = folderSyncedLater; break;
            default: durable[i] = flushedLater.count(record.File) != 0; break;
        }
    }
    std::mt19937_64 random(seed);
    const auto coin = [&random] { return (random() & 1) != 0; };
    std::vector<size_t> open;
    for (size_t i = 0; i < end; ++i)
        if (!durable[i] && records[i].Operation != TFileOperation::Flush &&
            records[i].Operation != TFileOperation::SyncFolder)
            open.push_back(i);
    // The operation at which TornPrefix cuts. With nothing undecided it is end, an index the
    // replay never reaches.
    const size_t torn = open.empty() ? end : open[random() % open.size()];

    std::vector<TFileImage> files = FState->Bases;
    // Applies sectors [first, last) of a write (sectors of the file, the write's own ends cut to its range).
    const auto write = [&files](const TState::TRecord& record, const std::vector<bool>* keep) {
        TFileImage& file = files[static_cast<size_t>(record.File)];
        // A write to a file whose creation was lost goes nowhere, even if its data had been
        // flushed.
        if (!file.Exists || record.Position < 0) return;
        const int64_t start = record.Position;
        const int64_t stop = start + static_cast<int64_t>(record.Bytes.size());
        int64_t sector = 0;
        for (int64_t at = start; at < stop; ++sector) {
            // Advances to the next sector boundary or the write's end. If sectors were 512 bytes,
            // 20 bytes at 500 would split into [500, 512) and [512, 520).
            const int64_t next = std::min(stop, (at / kDiskSectorSize + 1) * kDiskSectorSize);
            if (!keep || (static_cast<size_t>(sector) < keep->size() && (*keep)[static_cast<size_t>(sector)])) {
                // Grows only for sectors that are kept, so a lost sector before a kept one beyond
                // the old end reads as zeros.
                if (file.Bytes.size() < static_cast<size_t>(next)) file.Bytes.resize(static_cast<size_t>(next));
                std::copy(record.Bytes.begin() + (at - start), record.Bytes.begin() + (next - start),
                          file.Bytes.begin() + at);
            }
            at = next;
        }
    };
    const auto sectorsOf = [](const TState::TRecord& record) {
        if (record.Bytes.empty()) return int64_t(0);
        const int64_t start = record.Position, stop = start + static_cast<int64_t>(record.Bytes.size());
        // Uses the last byte, stop - 1, so that a write ending exactly on a boundary does not
        // count the sector after it. This must agree with the pieces the write lambda walks, since
        // the keep flags are indexed by them.
        return (stop - 1) / kDiskSectorSize - start / kDiskSectorSize + 1;
    };
    for (size_t i = 0; i < end; ++i) {
        const auto& record = records[i];
        if (record.Operation == TFileOperation::Flush || record.Operation == TFileOperation::SyncFolder) continue;
        bool apply = durable[i];
        std::vector<bool> sectors;
        bool partial = false;
        if (!apply) {
            switch (cut) {
                case TPowerCut::None: break;
                case TPowerCut::All: apply = true; break;
                case TPowerCut::Subset: apply = coin(); break;
                case TPowerCut::TornPrefix:
                    // Undecided operations before the torn one survive whole and those after it
                    // are lost. If the torn one is not a write, it is lost too.
                    apply = i < torn;
                    if (i == torn && record.Operation == TFileOperation::Write) {
                        const int64_t count = sectorsOf(record);
                        sectors.assign(static_cast<size_t>(count), false);
                        // The remainder is at most count - 1, so a torn write never survives
                        // whole: of 3 sectors, 0, 1 or 2 leading ones stay.
                        const int64_t kept = count > 0 ? static_cast<int64_t>(random() % count) : 0;
                        for (int64_t s = 0; s < kept; ++s) sectors[static_cast<size_t>(s)] = true;
                        apply = partial = true;
                    }
                    break;
                case TPowerCut::Sectors:
                    if (record.Operation == TFileOperation::Write) {
                        sectors.resize(static_cast<size_t>(sectorsOf(record)));
                        // Each sector is decided alone, so later parts of a write can survive
                        // without earlier ones.
                        for (size_t s = 0; s < sectors.size(); ++s) sectors[s] = coin();
                        apply = partial = true;
                    } else {
                        apply = coin();
                    }
                    break;
            }
        }
        if (!apply) continue;
        TFileImage& file = files[static_cast<size_t>(record.File)];
        switch (record.Operation) {
            case TFileOperation::Write: write(record, partial ? &sectors : nullptr); break;
            case TFileOperation::Resize:
                if (file.Exists) file.Bytes.resize(static_cast<size_t>(std::max<int64_t>(record.Position, 0)));
                break;
            // Starts empty, discarding bytes from the base or from an earlier file of that name.
            case TFileOperation::Create: file = TFileImage{true, {}}; break;
            case TFileOperation::Remove: file = TFileImage{}; break;
            default: break;
        }
    }
    TFiles result;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].Exists) continue;
        const AnsiString& name = FState->Names[i];
        // Strips the folder and its slash: with folder "/d", "/d/a" becomes "a", the relative name
        // WriteState expects.
        result[name.substr(std::min(name.size(), FState->Folder.size() + 1))] = std::move(files[i].Bytes);
    }
    return result;
}

// Creates only the last component of the folder path; an existing folder is reused, and files in
// it that the state does not name stay there.
void TPowerLossRecorder::WriteState(const TFiles& files, const AnsiString& folder) {
    mkdir(folder.c_str(), 0777);
    for (const auto& [name, bytes] : files) {
        const AnsiString path = folder + "/" + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd == -1) continue;
        // write may accept fewer bytes than asked, so it is repeated from where it stopped, and an
        // interrupted call is retried.
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
    }
}
