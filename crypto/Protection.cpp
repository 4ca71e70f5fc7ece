/*
 * Drives coding runs over buffers, streams, files and strings, and holds the byte utilities the
 * algorithms use. Each run is CodeInit, then CodeBuf for each portion, then CodeDone; in the base
 * class these three just pass the call to the chained object, and derived classes add their own
 * work. CodeFile and CodeString wrap their data in a stream and hand it to CodeStream, which does
 * the chunking, position keeping and progress reports. The progress hook is one per process,
 * shared by all objects.
 */
#include "crypto/Protection.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "crypto/StringFormat.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// A multiple of the 16 and 32 byte digest sizes, so THash::CodeBuf cuts a full chunk into whole
// pieces. Another size could put a short piece in mid-stream and change the coded result.
constexpr int32_t kChunkSize = 4096;

TProgressEvent& ProgressHook() {
    static TProgressEvent hook;
    return hook;
}

void ReportProgress(TProtection* sender, int64_t current, int64_t maximum) {
    if (const TProgressEvent& hook = ProgressHook()) hook(sender, current, maximum);
}

// A file opened through a descriptor for CodeFile; closed on every path.
class TCodeFileStream : public TProtectionStream {
public:
    TCodeFileStream(const AnsiString& fileName, int flags) : FFileName(fileName) {
        // If this fails the constructor throws and the destructor does not run, which is fine as
        // there is no descriptor to close.
        FHandle = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
        if (FHandle < 0) Fail((flags & O_CREAT) ? "Cannot create file \"%s\". %s" : "Cannot open file \"%s\". %s");
    }
    ~TCodeFileStream() override {
        if (FHandle >= 0) ::close(FHandle);
    }
    int64_t GetSize() const override {
        struct stat info {};
        if (::fstat(FHandle, &info) != 0) Fail("Cannot read file \"%s\". %s");
        return int64_t(info.st_size);
    }
    void SetSize(int64_t size) override {
        if (::ftruncate(FHandle, off_t(size)) != 0) Fail("Cannot write file \"%s\". %s");
        // Keeps the position within the file after a cut, so a later write leaves no gap.
        if (FPosition > size) FPosition = size;
    }
    int64_t GetPosition() const override { return FPosition; }
    void SetPosition(int64_t position) override { FPosition = position < 0 ? 0 : position; }
    // Repeats pread until count bytes are in or the file ends, so a result below count does mean
    // the end of the data. The offset is tracked in FPosition; pread and pwrite leave the
    // descriptor's own offset alone.
    int32_t Read(void* buffer, int32_t count) override {
        int32_t done = 0;
        while (done < count) {
            ssize_t got = ::pread(FHandle, static_cast<char*>(buffer) + done, size_t(count - done), off_t(FPosition));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) Fail("Cannot read file \"%s\". %s");
            if (got == 0) break;
            done += int32_t(got);
            FPosition += got;
        }
        return done;
    }
    int32_t Write(const void* buffer, int32_t count) override {
        int32_t done = 0;
        while (done < count) {
            ssize_t put =
                ::pwrite(FHandle, static_cast<const char*>(buffer) + done, size_t(count - done), off_t(FPosition));
            if (put < 0 && errno == EINTR) continue;
            // Zero counts as failure too, as the loop would otherwise repeat without progress.
            if (put <= 0) Fail("Cannot write file \"%s\". %s");
            done += int32_t(put);
            FPosition += put;
        }
        return done;
    }

private:
    // The pattern must hold two %s, file name first and reason second. The message text is fetched
    // before the allocations below, which could change errno.
    [[noreturn]] void Fail(const char* pattern) const {
        const char* reason = std::strerror(errno);
        std::vector<char> text(std::strlen(pattern) + FFileName.size() + std::strlen(reason) + 1);
        std::snprintf(text.data(), text.size(), pattern, FFileName.c_str(), reason);
        throw EInOutError(AnsiString(text.data()));
    }

    AnsiString FFileName;
    int FHandle = -1;
    int64_t FPosition = 0;
};

// Strips bytes up to and including the space from both ends. The cast to uint8_t keeps bytes from
// 0x80 up, which a signed char would make negative and so strip.
AnsiString Trim(const AnsiString& text) {
    size_t first = 0, last = text.size();
    while (first < last && uint8_t(text[first]) <= ' ') ++first;
    while (last > first && uint8_t(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

}  // namespace

// --- memory stream ---------------------------------------------------------------------------

void TProtectionMemoryStream::SetSize(int64_t size) {
    FData.resize(size_t(size < 0 ? 0 : size));
    if (FPosition > int64_t(FData.size())) FPosition = int64_t(FData.size());
}

// Positions past the end are allowed: Read then returns 0, and Write enlarges the data to reach
// them.
void TProtectionMemoryStream::SetPosition(int64_t position) { FPosition = position < 0 ? 0 : position; }

int32_t TProtectionMemoryStream::Read(void* buffer, int32_t count) {
    // Negative when the position lies past the end. With 10 bytes, position 8 and count 4, it is 2
    // and the read returns 2.
    int64_t available = int64_t(FData.size()) - FPosition;
    if (count <= 0 || available <= 0) return 0;
    int32_t n = int32_t(available < count ? available : count);
    std::memcpy(buffer, FData.data() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int32_t TProtectionMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    if (FPosition + count > int64_t(FData.size())) FData.resize(size_t(FPosition + count));
    std::memcpy(FData.data() + FPosition, buffer, size_t(count));
    FPosition += count;
    return count;
}

// --- TProtection -----------------------------------------------------------------------------

TProtection::TProtection(std::shared_ptr<TProtection> protection) { SetProtection(std::move(protection)); }

TProtection::~TProtection() = default;

// Follows the new chain to its end before accepting it. If A is chained to B, giving B the
// protection A walks A, then B, and raises. Since the forwarding calls recurse along the chain, a
// loop would never return, and its shared pointers would never be freed. Null unchains.
void TProtection::SetProtection(std::shared_ptr<TProtection> value) {
    if (value == FProtection) return;
    for (TProtection* link = value.get(); link; link = link->FProtection.get())
        if (link == this) throw EProtection("Circular Protection detected, Protection Object is invalid.");
    FProtection = std::move(value);
}

void TProtection::CodeInit(TPAction action) {
    if (FProtection) FProtection->CodeInit(action);
}

void TProtection::CodeDone(TPAction action) {
    if (FProtection) FProtection->CodeDone(action);
}

void TProtection::CodeBuf(void* buffer, int32_t size, TPAction action) {
    if (FProtection) FProtection->CodeBuf(buffer, size, action);
}

int32_t TProtection::CodeBuffer(void* buffer, int32_t size, TPAction action) {
    CodeInit(action);
    CodeBuf(buffer, size, action);
    CodeDone(action);
    return size;
}

// Codes dataSize bytes from the current source position, or the whole source from 0 when it is
// negative. 10000 bytes go through as chunks of 4096, 4096 and 1808. A source that ends early ends
// the run normally, with CodeDone still called.
void TProtection::CodeStream(TProtectionStream* source, TProtectionStream* dest, int64_t dataSize, TPAction action) {
    if (!source) return;
    if (!dest) dest = source;
    if (dataSize < 0) {
        dataSize = source->GetSize();
        source->SetPosition(0);
    }
    CodeInit(action);
    ReportProgress(this, 0, dataSize);
    std::vector<char> chunk(kChunkSize);
    // Source and dest may be one stream with a single position, so both places are kept here and
    // set again before each read and write. A chunk is then written back over the bytes it came
    // from.
    int64_t readPosition = source->GetPosition();
    int64_t writePosition = dest->GetPosition();
    int64_t done = 0;
    while (done < dataSize) {
        int32_t want = int32_t(dataSize - done < kChunkSize ? dataSize - done : kChunkSize);
        source->SetPosition(readPosition);
        int32_t got = source->Read(chunk.data(), want);
        if (got <= 0) break;
        readPosition += got;
        CodeBuf(chunk.data(), got, action);
        // Calculating leaves dest untouched.
        if (action != paCalc) {
            dest->SetPosition(writePosition);
            dest->Write(chunk.data(), got);
            writePosition += got;
        }
        done += got;
        ReportProgress(this, done, dataSize);
    }
    ReportProgress(this, 0, 0);
    // The chunk may still hold plain data from the last portion.
    WipeBytes(chunk.data(), chunk.size(), 0);
    CodeDone(action);
}

void TProtection::CodeFile(const AnsiString& sourceFile, const AnsiString& destFile, TPAction action) {
    // File names are compared exactly: names differing only in case are different files here.
    bool separate = sourceFile != destFile && (!Trim(destFile).empty() || action == paCalc);
    if (!separate) {
        TCodeFileStream file(sourceFile, O_RDWR);
        CodeStream(&file, &file, file.GetSize(), action);
        return;
    }
    TCodeFileStream source(sourceFile, O_RDONLY);
    if (action == paCalc) {
        CodeStream(&source, &source, source.GetSize(), action);
        return;
    }
    // Opened without truncation, so if both names lead to the same file its data is still there to
    // be read.
    TCodeFileStream dest(destFile, O_RDWR | O_CREAT);
    CodeStream(&source, &dest, source.GetSize(), action);
    // Cuts off what an older, longer file had beyond the new data: 100 bytes written over 300
    // leave a file of 100.
    dest.SetSize(dest.GetPosition());
}

// Decoding turns the text into bytes before the run and returns raw bytes; other actions run on
// the raw source and format afterwards. An empty source returns at once, without CodeInit or
// CodeDone.
AnsiString TProtection::CodeString(const AnsiString& source, TPAction action, int32_t formatID) {
    if (source.empty()) return AnsiString();
    AnsiString bytes = action == paDecode ? FormatToBin(source.data(), int32_t(source.size()), formatID) : source;
    TProtectionMemoryStream stream(std::move(bytes));
    CodeStream(&stream, &stream, stream.GetSize(), action);
    if (action == paDecode) return stream.GetData();
    return BinToFormat(stream.GetData().data(), int32_t(stream.GetData().size()), formatID);
}

// --- utilities -------------------------------------------------------------------------------

void SetProgress(TProgressEvent event) { ProgressHook() = std::move(event); }

// Works on 8 bytes at a time, then singly: 20 bytes take two words and 4 single bytes. memcpy
// allows unaligned buffers, and both inputs are loaded before the store, so dest may be either
// source.
void XORBuffers(const void* source1, const void* source2, size_t size, void* dest) {
    const auto* a = static_cast<const uint8_t*>(source1);
    const auto* b = static_cast<const uint8_t*>(source2);
    auto* d = static_cast<uint8_t*>(dest);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(d + i, &x, 8);
    }
    for (; i < size; ++i) d[i] = uint8_t(a[i] ^ b[i]);
}

int32_t CompareBuffers(const void* a, const void* b, size_t size) {
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    // Bytes compare as unsigned: {1, 200} against {1, 10} gives 190. Size 0 gives 0.
    for (size_t i = 0; i < size; ++i)
        if (x[i] != y[i]) return int32_t(x[i]) - int32_t(y[i]);
    return 0;
}

void SwapIntegerBuffer(const uint32_t* source, uint32_t* dest, int32_t count) {
    // Each word is read before its own slot is written, so in-place use works; 0x11223344 becomes
    // 0x44332211. A count of 0 or less does nothing.
    for (int32_t i = count - 1; i >= 0; --i) dest[i] = SwapInteger(source[i]);
}

// Arithmetic wraps at 32 bits. From seed 0, a byte of 1 makes the seed 134775814, whose top byte 8
// replaces it. The seed carries over, so each output depends on all bytes before it, and passing
// the returned seed on continues the sequence over a further buffer.
uint32_t RndXORBuffer(uint32_t seed, void* buffer, int32_t size) {
    if (!buffer || size <= 0) return seed;
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < size; ++i) {
        seed = (seed ^ bytes[i]) * 134775813u + 1u;
        bytes[i] = uint8_t(seed >> 24);
    }
    return seed;
}

uint32_t RndTimeSeed() {
    timespec wall{}, counter{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &counter);
    uint32_t dayMs = uint32_t((wall.tv_sec % 86400) * 1000 + wall.tv_nsec / 1000000);
    uint64_t ticks = uint64_t(counter.tv_sec) * 1000000000u + uint64_t(counter.tv_nsec);
    // The low half of the nanosecond count wraps about every 4.3 seconds; folding in the high half
    // keeps the longer-term change.
    return dayMs ^ uint32_t(ticks) ^ uint32_t(ticks >> 32);
}

int32_t GetProcessorType() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 4;
    // Bits 8 to 11 hold the base family, without the extended family field: a signature of 0x306A9
    // gives 6.
    return int32_t((eax >> 8) & 0xF);
#else
    return 4;
#endif
}

// The empty assembly statement emits no instructions but takes the buffer address and declares
// memory as touched, so the compiler must assume the filled bytes are used and cannot drop the
// memset.
void WipeBytes(void* buffer, size_t size, uint8_t value) {
    std::memset(buffer, value, size);
    // Keeps the stores although the memory may never be read again.
    __asm__ __volatile__("" : : "r"(buffer) : "memory");
}
