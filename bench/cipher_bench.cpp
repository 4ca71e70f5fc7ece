// Page encryption throughput per algorithm and direction, beside libgcrypt's software ciphers
// on the same 4096-byte pages. Each page gets a fresh cipher and key set-up, as the database
// engine does; the peer re-keys per page too. Prints one line per algorithm and direction.
#include <benchmark/benchmark.h>
#include <gcrypt.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "crypto/PageCipher.h"

namespace {

constexpr size_t kPageSize = 4096;
constexpr size_t kPages = 64;
const AnsiString kPassphrase = "bench passphrase";

struct Algorithm {
    int id;
    const char* name;
    int peer;  // libgcrypt cipher, 0 for none
    size_t peerKeySize;
};

const Algorithm kAlgorithms[] = {
    {0, "rijndael128", GCRY_CIPHER_AES128, 16},
    {1, "rijndael256", GCRY_CIPHER_AES256, 32},
    {2, "des", GCRY_CIPHER_DES, 8},
    {3, "3tdes", GCRY_CIPHER_3DES, 24},
    {4, "blowfish", GCRY_CIPHER_BLOWFISH, 32},
    {5, "twofish128", GCRY_CIPHER_TWOFISH128, 16},
    {6, "twofish256", GCRY_CIPHER_TWOFISH, 32},
    {7, "square", 0, 0},
};

std::vector<uint8_t> MakePages() {
    std::vector<uint8_t> pages(kPageSize * kPages);
    std::mt19937 random(42);
    for (uint8_t& b : pages) b = uint8_t(random());
    return pages;
}

void EngineBench(benchmark::State& state, int algorithm, bool encrypt) {
    std::vector<uint8_t> pages = MakePages();
    for (auto _ : state) {
        for (size_t p = 0; p < kPages; ++p) {
            uint8_t* page = pages.data() + p * kPageSize;
            if (encrypt)
                EncryptPage(algorithm, kPassphrase, page, int32_t(kPageSize));
            else
                DecryptPage(algorithm, kPassphrase, page, int32_t(kPageSize));
        }
        benchmark::DoNotOptimize(pages.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageSize * kPages));
}

void PeerBench(benchmark::State& state, const Algorithm& algorithm, bool encrypt) {
    std::vector<uint8_t> pages = MakePages();
    std::vector<uint8_t> key(algorithm.peerKeySize, 0x5A);
    gcry_cipher_hd_t handle;
    if (gcry_cipher_open(&handle, algorithm.peer, GCRY_CIPHER_MODE_CBC, 0) != 0) {
        state.SkipWithError("libgcrypt cannot open the cipher");
        return;
    }
    const size_t block = gcry_cipher_get_algo_blklen(algorithm.peer);
    const std::vector<uint8_t> iv(block, 0xFF);
    const size_t whole = kPageSize - kPageSize % block;
    for (auto _ : state) {
        for (size_t p = 0; p < kPages; ++p) {
            uint8_t* page = pages.data() + p * kPageSize;
            gcry_cipher_setkey(handle, key.data(), key.size());
            gcry_cipher_setiv(handle, iv.data(), iv.size());
            if (encrypt)
                gcry_cipher_encrypt(handle, page, whole, nullptr, 0);
            else
                gcry_cipher_decrypt(handle, page, whole, nullptr, 0);
        }
        benchmark::DoNotOptimize(pages.data());
    }
    gcry_cipher_close(handle);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageSize * kPages));
}

// Collects bytes per second by benchmark name instead of printing the usual table.
class TCollector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) Rates[run.benchmark_name()] = double(rate->second) / 1e6;
        }
    }
    std::map<std::string, double> Rates;
};

void DisableHardwareAcceleration() {
    // Unknown feature names are ignored by libgcrypt's answer; each call only narrows it down.
    for (const char* feature : {"intel-cpu",
                                "intel-fast-shld",
                                "intel-bmi2",
                                "intel-ssse3",
                                "intel-sse4.1",
                                "intel-pclmul",
                                "intel-aesni",
                                "intel-rdrand",
                                "intel-avx",
                                "intel-avx2",
                                "intel-fast-vpgather",
                                "intel-rdtsc",
                                "intel-shaext",
                                "intel-vaes-vpclmul",
                                "intel-avx512",
                                "intel-gfni",
                                "arm-neon",
                                "arm-aes",
                                "arm-sha1",
                                "arm-sha2",
                                "arm-pmull"})
        gcry_control(GCRYCTL_DISABLE_HWF, feature, nullptr);
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}

}  // namespace

int main(int argc, char** argv) {
    DisableHardwareAcceleration();
    for (const Algorithm& algorithm : kAlgorithms)
        for (bool encrypt : {true, false}) {
            const std::string op = std::string(algorithm.name) + (encrypt ? "_enc" : "_dec");
            benchmark::RegisterBenchmark(("engine/" + op).c_str(), EngineBench, algorithm.id, encrypt)
                ->Unit(benchmark::kMillisecond);
            if (algorithm.peer)
                benchmark::RegisterBenchmark(("libgcrypt/" + op).c_str(), PeerBench, algorithm, encrypt)
                    ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    TCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    for (const Algorithm& algorithm : kAlgorithms)
        for (bool encrypt : {true, false}) {
            const std::string op = std::string(algorithm.name) + (encrypt ? "_enc" : "_dec");
            auto engine = collector.Rates.find("engine/" + op);
            auto peer = collector.Rates.find("libgcrypt/" + op);
            if (engine == collector.Rates.end()) continue;
            if (peer == collector.Rates.end() || peer->second <= 0)
                std::printf("op=%s engine=%.1f libgcrypt=none ratio=none\n", op.c_str(), engine->second);
            else
                std::printf("op=%s engine=%.1f libgcrypt=%.1f ratio=%.2f\n", op.c_str(), engine->second, peer->second,
                            engine->second / peer->second);
        }
    return 0;
}
