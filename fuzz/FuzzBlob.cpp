// Block decoders: the engine's buffer decompression (zlib, bzip2, PPM), the compressed BLOB stream over a stored
// descriptor and block records, and the report engine's LZW sections. The first byte chooses the decoder.
//
// | decoder | input after the first byte                                                                   |
// |---------|----------------------------------------------------------------------------------------------|
// | 0       | u8 algorithm, u32 expected size (taken modulo 1 MiB), compressed bytes                        |
// | 1       | descriptor: u32 block size, i64 block count, i64 size, i64 position, u8 algorithm, u8 level;  |
// |         | then the underlying stream                                                                   |
// | 2       | u8 section method, the section's bytes                                                       |
#include <cstring>
#include <vector>

#include "db/storage/OAKCompressedBLOBStream.h"
#include "db/storage/OAKCompression.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKStreams.h"
#include "fuzz/FuzzContract.h"
#include "platform/rtl/Streams.h"
#include "report/model/VrDefine.h"
#include "report/model/VrLzw.h"

namespace {

// Bytes read from one BLOB at most.
constexpr int64_t kMaxBlobRead = int64_t(16) << 20;

template <class T>
T Take(const uint8_t*& p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

void DecompressBlock(const uint8_t* p, size_t size) {
    if (size < 5) return;
    const uint8_t algorithm = p[0];
    uint32_t expected;
    std::memcpy(&expected, p + 1, 4);
    expected %= 1u << 20;
    std::vector<uint8_t> output;
    FuzzStep<>("blob: decompress buffer", [&] {
        if (DecompressBuffer(algorithm, p + 5, int64_t(size - 5), expected, output))
            FuzzCheck(output.size() <= expected, "blob: decompress buffer", "more bytes than expected");
    });
}

void ReadBlobStream(const uint8_t* p, size_t size) {
    constexpr size_t descriptorSize = 4 + 8 + 8 + 8 + 1 + 1;
    if (size < descriptorSize) return;
    TOAKCompressedBLOBDescriptor descriptor;
    descriptor.BlockSize = Take<uint32_t>(p);
    descriptor.BlockCount = Take<int64_t>(p);
    descriptor.UncompressedSize = Take<int64_t>(p);
    descriptor.Position = Take<int64_t>(p);
    descriptor.CompressionAlgorithm = Take<uint8_t>(p);
    descriptor.CompressionLevel = Take<uint8_t>(p);
    TOAKMemoryStream underlying;
    if (size > descriptorSize) underlying.Write(p, static_cast<int32_t>(size - descriptorSize));
    underlying.SetPosition(0);
    FuzzStep<EOAKException>("blob: compressed stream", [&] {
        TOAKCompressedBLOBStream blob(underlying, false, false, descriptor);
        std::vector<uint8_t> chunk(65536);
        int64_t total = 0;
        while (total < kMaxBlobRead) {
            const int32_t n = blob.Read(chunk.data(), static_cast<int32_t>(chunk.size()));
            if (n <= 0) break;
            total += n;
        }
        FuzzCheck(total <= blob.GetSize(), "blob: compressed stream", "more bytes read than the stream's size");
    });
}

void ExpandSection(const uint8_t* p, size_t size) {
    if (size < 1) return;
    TMemoryStream source, dest;
    if (size > 1) source.WriteBuffer(p + 1, static_cast<int32_t>(size - 1));
    source.SetPosition(0);
    FuzzStep<EVeroException>("blob: report section", [&] { VeroDecompressHook(p[0], source, dest); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    switch (data[0] % 3) {
        case 0: DecompressBlock(data + 1, size - 1); break;
        case 1: ReadBlobStream(data + 1, size - 1); break;
        default: ExpandSection(data + 1, size - 1); break;
    }
    return 0;
}
