// Throughput of zlib-compressed BLOBs through the engine's compressed BLOB stream, beside raw zlib
// compressing and inflating the same data at the same level in one piece. Prints one line per
// direction: op=zlib_blob_<write|read> engine=<MB/s> zlib=<MB/s> ratio=<engine/zlib>.
#include <benchmark/benchmark.h>

#include "bench/RateReporter.h"
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/storage/OAKCompressedBLOBStream.h"

namespace {

constexpr int kLevel = 6;
constexpr size_t kDataSize = 8u << 20;

// Memo-like text: words from a vocabulary with numbers mixed in, compressing about 3:1.
const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data = [] {
        static const char* const words[] = {"topic",  "activity", "children", "water",   "sand",
                                            "story",  "counting", "outdoor",  "paint",   "song",
                                            "shapes", "planting", "music",    "letters", "role-play"};
        std::mt19937 rng(2026);
        std::vector<uint8_t> out;
        out.reserve(kDataSize);
        while (out.size() < kDataSize) {
            char piece[48];
            const char* word = words[rng() % 15];
            const int n = rng() % 4 == 0 ? std::snprintf(piece, sizeof piece, "%s %u, ", word, unsigned(rng() % 1000))
                                         : std::snprintf(piece, sizeof piece, "%s ", word);
            out.insert(out.end(), piece, piece + n);
        }
        out.resize(kDataSize);
        return out;
    }();
    return data;
}

TOAKCompressedBLOBDescriptor ZlibDescriptor() {
    TOAKCompressedBLOBDescriptor d;
    d.CompressionAlgorithm = caZLIB;
    d.CompressionLevel = kLevel;
    return d;
}

// The engine path a BLOB value takes: loaded from a stream into a compressed BLOB stream.
void EngineWrite(benchmark::State& state) {
    TOAKMemoryStream source;
    source.Write(Data().data(), static_cast<int32_t>(Data().size()));
    for (auto _ : state) {
        TOAKMemoryStream underlying;
        TOAKCompressedBLOBStream blob(underlying, true, true, ZlibDescriptor());
        blob.LoadFromStream(source);
        benchmark::DoNotOptimize(underlying.GetSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}

void EngineRead(benchmark::State& state) {
    TOAKMemoryStream underlying;
    TOAKCompressedBLOBDescriptor stored;
    {
        TOAKCompressedBLOBStream blob(underlying, true, true, ZlibDescriptor());
        blob.Write(Data().data(), static_cast<int32_t>(Data().size()));
        stored = blob.GetDescriptor();
    }
    for (auto _ : state) {
        TOAKCompressedBLOBStream blob(underlying, false, false, stored);
        // Preallocated like zlib's output buffer.
        TOAKMemoryStream target(nullptr, static_cast<int32_t>(Data().size()));
        blob.SaveToStream(target);
        benchmark::DoNotOptimize(target.GetSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}

void ZlibWrite(benchmark::State& state) {
    std::vector<uint8_t> packed(compressBound(Data().size()));
    for (auto _ : state) {
        uLongf size = packed.size();
        compress2(packed.data(), &size, Data().data(), Data().size(), kLevel);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}

void ZlibRead(benchmark::State& state) {
    std::vector<uint8_t> packed(compressBound(Data().size()));
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, Data().data(), Data().size(), kLevel);
    std::vector<uint8_t> plain(Data().size());
    for (auto _ : state) {
        uLongf size = plain.size();
        uncompress(plain.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}

BENCHMARK(EngineWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRateReporter reporter("bytes_per_second", 1e6);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* op : {"write", "read"}) {
        const std::string suffix = op == std::string("write") ? "Write" : "Read";
        const double engine = reporter.Rates["Engine" + suffix];
        const double zlib = reporter.Rates["Zlib" + suffix];
        if (engine > 0 && zlib > 0)
            std::printf("op=zlib_blob_%s engine=%.1f zlib=%.1f ratio=%.3f\n", op, engine, zlib, engine / zlib);
    }
    benchmark::Shutdown();
    return 0;
}
