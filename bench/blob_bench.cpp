// Throughput of zlib-compressed BLOBs through the engine's compressed BLOB stream, beside raw zlib
// compressing and inflating the same data at the same level in one piece. Prints one line per
// direction: op=zlib_blob_<write|read> engine=<MB/s> zlib=<MB/s> ratio=<engine/zlib>. Each side's result is
// checked against the data by digest: what was inflated, and what the compressed bytes inflate back to.
#include <benchmark/benchmark.h>

#include "bench/BenchCheck.h"
#include "bench/RateReporter.h"
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/storage/OAKCompressedBLOBStream.h"

namespace {

// Times the engine's compressed BLOB stream and plain zlib on the same generated text, writing and
// reading. The benchmarks put their rates into the reporter and their digest comparisons into the
// shared check object, and main then combines both into one line per direction. So main may only
// read rates and faults after the benchmarks have run. Copying and checking the results stays
// outside the measured time.
constexpr int kLevel = 6;
// 8,388,608 bytes, which fits the int32_t sizes that the engine's streams take.
constexpr size_t kDataSize = 8u << 20;

// Memo-like text: words from a vocabulary with numbers mixed in, compressing about 3:1.
const std::vector<uint8_t>& Data() {
    // Built once, on the first call, and shared by the benchmarks and the digests from then on.
    static const std::vector<uint8_t> data = [] {
        static const char* const words[] = {"topic",  "activity", "children", "water",   "sand",
                                            "story",  "counting", "outdoor",  "paint",   "song",
                                            "shapes", "planting", "music",    "letters", "role-play"};
        // The fixed seed yields the same sequence on each run, so figures from different runs rest
        // on the same data.
        std::mt19937 rng(2026);
        std::vector<uint8_t> out;
        out.reserve(kDataSize);
        while (out.size() < kDataSize) {
            char piece[48];
            const char* word = words[rng() % 15];
            // About one word in four is followed by a number from 0 to 999. The longest piece,
            // "role-play 999, ", has 15 characters and fits the buffer easily.
            const int n = rng() % 4 == 0 ? std::snprintf(piece, sizeof piece, "%s %u, ", word, unsigned(rng() % 1000))
                                         : std::snprintf(piece, sizeof piece, "%s ", word);
            out.insert(out.end(), piece, piece + n);
        }
        // The last piece may run past the target, so the surplus is cut off.
        out.resize(kDataSize);
        return out;
    }();
    return data;
}

int64_t Digest(const uint8_t* bytes, size_t size) {
    // The checks take signed numbers; the cast is applied to both sides of a comparison, so equal
    // digests stay equal.
    return static_cast<int64_t>(BenchDigest(std::string_view(reinterpret_cast<const char*>(bytes), size)));
}

int64_t DataDigest() { return Digest(Data().data(), Data().size()); }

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
    // Holds the latest iteration's compressed bytes beyond the loop, because the stream they were
    // written to ends with its iteration.
    TOAKMemoryStream last;
    TOAKCompressedBLOBDescriptor stored;
    for (auto _ : state) {
        TOAKMemoryStream underlying;
        {
            // The inner scope ends the BLOB stream before the size is taken, so its destruction is
            // part of the measured time.
            TOAKCompressedBLOBStream blob(underlying, true, true, ZlibDescriptor());
            blob.LoadFromStream(source);
            // The descriptor is taken after loading and is needed again to open the bytes for
            // reading.
            stored = blob.GetDescriptor();
        }
        benchmark::DoNotOptimize(underlying.GetSize());
        state.PauseTiming();
        // Emptied and rewound first, so no bytes of an earlier, longer result remain behind the
        // new ones.
        last.SetSize(0);
        last.Seek(0, 0);
        last.Write(underlying.GetMemory(), static_cast<int32_t>(underlying.GetSize()));
        state.ResumeTiming();
    }
    TOAKCompressedBLOBStream back(last, false, false, stored);
    TOAKMemoryStream plain;
    back.SaveToStream(plain);
    BenchCheck().Expect("zlib_blob_write", "engine bytes inflated back", Digest(plain.GetMemory(), plain.GetSize()),
                        DataDigest());
    // Counts uncompressed bytes, so both sides' rates refer to the same amount of data however
    // well each one compresses.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}

void EngineRead(benchmark::State& state) {
    TOAKMemoryStream underlying;
    TOAKCompressedBLOBDescriptor stored;
    {
        // Compressed once before the loop, so only the reading is timed.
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
        state.PauseTiming();
        // Each iteration is checked, with the clock stopped, since hashing 8 MiB would otherwise
        // weigh on the engine's rate.
        BenchCheck().Expect("zlib_blob_read", "engine bytes read", Digest(target.GetMemory(), target.GetSize()),
                            DataDigest());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}

void ZlibWrite(benchmark::State& state) {
    // compressBound gives the largest size the result can have, so the buffer suffices even for
    // data that does not compress.
    std::vector<uint8_t> packed(compressBound(Data().size()));
    uLongf size = packed.size();
    for (auto _ : state) {
        // compress2 takes the buffer's capacity in this variable and returns the compressed length
        // in it, so the capacity has to be restored for each pass.
        size = packed.size();
        compress2(packed.data(), &size, Data().data(), Data().size(), kLevel);
        benchmark::DoNotOptimize(size);
    }
    std::vector<uint8_t> plain(Data().size());
    uLongf plainSize = plain.size();
    uncompress(plain.data(), &plainSize, packed.data(), size);
    BenchCheck().Expect("zlib_blob_write", "zlib bytes inflated back", Digest(plain.data(), plainSize), DataDigest());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}

void ZlibRead(benchmark::State& state) {
    std::vector<uint8_t> packed(compressBound(Data().size()));
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, Data().data(), Data().size(), kLevel);
    std::vector<uint8_t> plain(Data().size());
    uLongf size = 0;
    for (auto _ : state) {
        // uncompress uses its size argument in both directions too, hence the reset.
        size = plain.size();
        uncompress(plain.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(size);
    }
    BenchCheck().Expect("zlib_blob_read", "zlib bytes read", Digest(plain.data(), size), DataDigest());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}

// The function names matter: main puts together "Engine" or "Zlib" with "Write" or "Read" to find
// the rates.
BENCHMARK(EngineWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Dividing by 1e6 gives decimal megabytes: 250,000,000 bytes per second is kept as 250.0.
    TRateReporter reporter("bytes_per_second", 1e6);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* op : {"write", "read"}) {
        const std::string suffix = op == std::string("write") ? "Write" : "Read";
        const double engine = reporter.Rates["Engine" + suffix];
        const double zlib = reporter.Rates["Zlib" + suffix];
        const std::string name = std::string("zlib_blob_") + op;
        // A benchmark that did not run, for example because of a filter on the command line, has
        // no rate and the lookup yields 0. That is recorded as a fault, so no ratio is formed with
        // a zero and the exit status becomes 1.
        if (!(engine > 0 && zlib > 0)) BenchCheck().Expect(name, "timed sides", 0, 2);
        if (BenchCheck().Passed(name))
            std::printf("op=%s engine=%.1f zlib=%.1f ratio=%.3f\n", name.c_str(), engine, zlib, engine / zlib);
    }
    benchmark::Shutdown();
    return BenchCheck().ExitCode();
}
