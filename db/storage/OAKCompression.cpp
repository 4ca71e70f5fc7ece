/*
 * Wraps zlib, bzip2 and a PPM coder behind two calls that take a whole buffer and fill a vector.
 * CompressBuffer and DecompressBuffer check the sizes, pick the codec by algorithm id and turn a
 * codec failure or an exception into false with an empty output. The zlib and bzip2 helpers share
 * one loop shape: hand the library the free tail of the vector, call it, and enlarge the vector
 * when it is full. Compression grows in fixed steps from a roomy first guess, while decompression
 * stops at a limit set by the caller. No state is kept between calls.
 */
#include "db/storage/OAKCompression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "db/storage/OAKPPM.h"

namespace {

// The largest buffer the libraries can take in one piece.
constexpr int64_t kMaxBufferSize = std::numeric_limits<int32_t>::max() - 1024;
// Output buffers of zlib and bzip2 grow by this step when compressed data does not fit.
constexpr size_t kGrowStep = 256;
// An expected size up to this is allocated at once; above it the buffer grows as data comes, so
// a damaged stored size cannot make a huge allocation.
constexpr size_t kTrustedExpectedSize = 16u << 20;

// An exact multiple stays as it is: with step 256, 512 gives 512 and 513 gives 768. step must not
// be zero.
size_t RoundUp(size_t n, size_t step) { return (n + step - 1) / step * step; }

// Data that does not compress comes out slightly larger than it went in, so the first guess adds a
// tenth and 12 bytes. An input of 1,000 bytes gives 1,112, rounded up to 1,280.
size_t CompressedCapacity(size_t n) { return RoundUp(n + n / 10 + 12, kGrowStep); }

// First output size of a decompression bounded by limit bytes.
size_t FirstDecompressCapacity(size_t inputSize, size_t limit) {
    // The buffer starts at the full limit here, so the decompression loop never has to enlarge it.
    if (limit <= kTrustedExpectedSize) return limit;
    // Guesses four times the input, but at least 64 KiB: 100,000 input bytes round up to 100,096
    // and give 400,384.
    return std::min(limit, std::max<size_t>(RoundUp(inputSize, kGrowStep) * 4, 65536));
}

// The callers stop once current has reached limit, so the result is larger than current whenever
// this runs. The last step is cut to the limit instead of doubling past it.
size_t NextDecompressCapacity(size_t current, size_t limit) { return std::min(limit, current * 2); }

// Both libraries allocate from the runtime heap.
void* ZAlloc(void*, uInt items, uInt size) {
    // The product must fit size_t, or malloc would return a block smaller than zlib believes it
    // has. Testing size first avoids a division by zero.
    if (size != 0 && items > std::numeric_limits<size_t>::max() / size) return nullptr;
    return std::malloc(static_cast<size_t>(items) * size);
}

void ZFree(void*, void* address) { std::free(address); }

void* BZAlloc(void*, int n, int m) {
    // A negative count would turn into a huge size_t in the casts below.
    if (n < 0 || m < 0) return nullptr;
    return std::malloc(static_cast<size_t>(n) * static_cast<size_t>(m));
}

void BZFree(void*, void* address) { std::free(address); }

bool ZLibCompress(uint8_t level, const uint8_t* input, size_t size, std::vector<uint8_t>& output) {
    z_stream zs{};
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    // zlib takes levels 0 to 9 and refuses others here, before anything has to be released. Level
    // 0 stores the data without compressing it.
    if (deflateInit(&zs, level) != Z_OK) return false;
    output.resize(CompressedCapacity(size));
    zs.next_in = const_cast<Bytef*>(input);
    zs.avail_in = static_cast<uInt>(size);
    int result;
    for (;;) {
        // Set again on each pass because resize may have moved the vector's storage. total_out
        // counts the bytes written so far, so output continues where it stopped. The input fields
        // are set once, as zlib advances them itself.
        zs.next_out = output.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(output.size() - zs.total_out);
        result = deflate(&zs, Z_FINISH);
        // With Z_FINISH these two results mean that the output space ran out and the call must be
        // repeated. Z_STREAM_END and real errors leave the loop and are told apart after the
        // cleanup.
        if (result != Z_OK && result != Z_BUF_ERROR) break;
        if (output.size() + kGrowStep > static_cast<size_t>(kMaxBufferSize)) break;
        output.resize(output.size() + kGrowStep);
    }
    const size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (result != Z_STREAM_END) return false;
    // Cuts the unused tail, so the vector's size is the compressed size.
    output.resize(produced);
    return true;
}

bool ZLibDecompress(const uint8_t* input, size_t size, size_t limit, std::vector<uint8_t>& output) {
    z_stream zs{};
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    if (inflateInit(&zs) != Z_OK) return false;
    output.resize(FirstDecompressCapacity(size, limit));
    zs.next_in = const_cast<Bytef*>(input);
    zs.avail_in = static_cast<uInt>(size);
    bool ok = false;
    for (;;) {
        zs.next_out = output.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(output.size() - zs.total_out);
        // Z_STREAM_END is the one result that counts as success, so a stream cut short fails even
        // if all its bytes decoded.
        const int result = inflate(&zs, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) break;
        // Room left but no end marker: the input ran out.
        if (zs.avail_out != 0) break;
        // Full at the limit without an end marker: the data is longer than allowed, and ok stays
        // false.
        if (output.size() >= limit) break;
        output.resize(NextDecompressCapacity(output.size(), limit));
    }
    const size_t produced = zs.total_out;
    inflateEnd(&zs);
    if (!ok) return false;
    output.resize(produced);
    return true;
}

// bzip2 keeps its output count in two 32-bit halves; high 1 and low 5 give 4,294,967,301.
uint64_t BZTotalOut(const bz_stream& bs) {
    return (static_cast<uint64_t>(bs.total_out_hi32) << 32) | bs.total_out_lo32;
}

bool BZipCompress(uint8_t level, const uint8_t* input, size_t size, std::vector<uint8_t>& output) {
    bz_stream bs{};
    bs.bzalloc = BZAlloc;
    bs.bzfree = BZFree;
    // Unlike zlib, bzip2 refuses level 0; it takes 1 to 9. The zeros select silent operation and
    // the library's default work factor.
    if (BZ2_bzCompressInit(&bs, level, 0, 0) != BZ_OK) return false;
    output.resize(CompressedCapacity(size));
    bs.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(input));
    bs.avail_in = static_cast<unsigned>(size);
    int result;
    for (;;) {
        const size_t done = BZTotalOut(bs);
        bs.next_out = reinterpret_cast<char*>(output.data() + done);
        bs.avail_out = static_cast<unsigned>(output.size() - done);
        result = BZ2_bzCompress(&bs, BZ_FINISH);
        // BZ_FINISH_OK means that compressed data is still waiting for room. bzip2 expects the
        // remaining input to be left alone between these calls, so just the output fields are
        // renewed.
        if (result != BZ_FINISH_OK) break;
        if (output.size() + kGrowStep > static_cast<size_t>(kMaxBufferSize)) break;
        output.resize(output.size() + kGrowStep);
    }
    const size_t produced = BZTotalOut(bs);
    BZ2_bzCompressEnd(&bs);
    if (result != BZ_STREAM_END) return false;
    output.resize(produced);
    return true;
}

bool BZipDecompress(const uint8_t* input, size_t size, size_t limit, std::vector<uint8_t>& output) {
    bz_stream bs{};
    bs.bzalloc = BZAlloc;
    bs.bzfree = BZFree;
    if (BZ2_bzDecompressInit(&bs, 0, 0) != BZ_OK) return false;
    output.resize(FirstDecompressCapacity(size, limit));
    bs.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(input));
    bs.avail_in = static_cast<unsigned>(size);
    bool ok = false;
    for (;;) {
        const size_t done = BZTotalOut(bs);
        bs.next_out = reinterpret_cast<char*>(output.data() + done);
        bs.avail_out = static_cast<unsigned>(output.size() - done);
        const int result = BZ2_bzDecompress(&bs);
        if (result == BZ_STREAM_END) {
            ok = true;
            break;
        }
        // bzip2 also returns BZ_OK when it has run out of input, so this result alone does not
        // show progress; the test of avail_out below is what ends the loop for truncated data.
        if (result != BZ_OK) break;
        // Room left but no end marker: the input ran out.
        if (bs.avail_out != 0) break;
        if (output.size() >= limit) break;
        output.resize(NextDecompressCapacity(output.size(), limit));
    }
    const size_t produced = BZTotalOut(bs);
    BZ2_bzDecompressEnd(&bs);
    if (!ok) return false;
    output.resize(produced);
    return true;
}

bool PPMCompressLevel(uint8_t level, const uint8_t* input, size_t size, std::vector<uint8_t>& output) {
    unsigned order, memoryMB;
    // The level is translated into the model order and memory size that the PPM coder takes; a
    // level without parameters fails before any work is done.
    if (!PPMLevelParameters(level, order, memoryMB)) return false;
    return PPMCompress(input, size, order, memoryMB, output);
}

}  // namespace

TOAKCompressionAlgorithm CompressionAlgorithmFromName(const AnsiString& name) {
    AnsiString upper = name;
    // Changes ASCII letters only, so the match does not depend on the locale.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "ZLIB") return caZLIB;
    if (upper == "BZIP") return caBZIP;
    if (upper == "PPM") return caPPM;
    return caNONE;
}

// Even the largest size plus one spare byte stays below kTrustedExpectedSize, so zlib and bzip2
// blocks of these sizes are decompressed into a buffer sized once.
uint32_t DefaultCompressedBlockSize(uint8_t level) {
    if (level == 0) return 102400;
    if (level <= 3) return 524288;
    if (level <= 6) return 1048576;
    return 1572864;
}

bool CompressBuffer(TOAKCompressionAlgorithm algorithm, uint8_t level, const void* input, int64_t inputSize,
                    std::vector<uint8_t>& output) {
    // Cleared before the checks, so each early return leaves an empty output. For the same reason
    // input must not point into output.
    output.clear();
    if (input == nullptr || inputSize < 1 || inputSize > kMaxBufferSize) return false;
    const auto* in = static_cast<const uint8_t*>(input);
    const auto size = static_cast<size_t>(inputSize);
    bool ok = false;
    try {
        switch (algorithm) {
            case caZLIB: ok = ZLibCompress(level, in, size, output); break;
            case caBZIP: ok = BZipCompress(level, in, size, output); break;
            case caPPM: ok = PPMCompressLevel(level, in, size, output); break;
            default: break;
        }
    } catch (...) {
        // Growing the vector can throw when memory runs out; this turns it into an ordinary
        // failure.
        ok = false;
    }
    if (!ok || output.empty()) {
        output.clear();
        return false;
    }
    return true;
}

// On success the caller must still compare output.size() with expectedSize, because a shorter
// result is accepted. input must not point into output, which is resized and overwritten during
// decoding.
bool DecompressBuffer(TOAKCompressionAlgorithm algorithm, const void* input, int64_t inputSize, int64_t expectedSize,
                      std::vector<uint8_t>& output) {
    // The output's old bytes are overwritten rather than cleared first, so a buffer reused from
    // block to block is not zero-filled each time.
    if (input == nullptr || inputSize < 1 || inputSize > kMaxBufferSize || expectedSize < 1 ||
        expectedSize > kMaxBufferSize) {
        output.clear();
        return false;
    }
    const auto* in = static_cast<const uint8_t*>(input);
    const auto size = static_cast<size_t>(inputSize);
    const auto expected = static_cast<size_t>(expectedSize);
    bool ok = false;
    try {
        switch (algorithm) {
            case caZLIB:
                // One byte of room beyond the expected size tells "exactly" from "more".
                ok = ZLibDecompress(in, size, expected + 1, output) && output.size() <= expected;
                break;
            // With 100 bytes expected the limit is 101. A stream of 100 ends with room to spare
            // and passes; one of 101 either ends at size 101 and fails the comparison, or fills
            // the buffer without an end marker and fails in the helper.
            case caBZIP: ok = BZipDecompress(in, size, expected + 1, output) && output.size() <= expected; break;
            // PPMDecompress receives the expected size itself, without the spare byte used for the
            // other two.
            case caPPM: ok = PPMDecompress(in, size, expected, output); break;
            default: break;
        }
    } catch (...) {
        ok = false;
    }
    // A valid stream that decodes to nothing is a failure too, as at least one byte was expected.
    // Clearing also drops bytes left over from an earlier block or a partial decode.
    if (!ok || output.empty()) {
        output.clear();
        return false;
    }
    return true;
}
