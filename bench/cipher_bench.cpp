// Page encryption throughput per algorithm and direction, beside libgcrypt's software ciphers
// on the same 4096-byte pages. Each page gets a fresh cipher and key set-up, as the database
// engine does; the peer re-keys per page too. Prints one line per algorithm and direction.
//
// A peer runs only where it has the same algorithm: the engine's "3tdes" (triple DES over three interleaved
// blocks, 24 bytes wide) has none, so "3des" times the engine's plain triple DES beside the peer's. Before any
// figure each side's cipher is checked: encrypting changes the pages and decrypting gives them back.
#include <benchmark/benchmark.h>
#include <gcrypt.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "crypto/Ciphers.h"
#include "crypto/Hash.h"
#include "crypto/PageCipher.h"

namespace {

constexpr size_t kPageSize = 4096;
constexpr size_t kPages = 64;
const AnsiString kPassphrase = "bench passphrase";

struct Algorithm {
    int id;  // page algorithm, -1 for plain triple DES
    const char* name;
    int peer;  // libgcrypt cipher, 0 for none
    size_t peerKeySize;
};

const Algorithm kAlgorithms[] = {
    {0, "rijndael128", GCRY_CIPHER_AES128, 16},
    {1, "rijndael256", GCRY_CIPHER_AES256, 32},
    {2, "des", GCRY_CIPHER_DES, 8},
    {3, "3tdes", 0, 0},
    {-1, "3des", GCRY_CIPHER_3DES, 24},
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

// A cipher keyed as a page cipher is: a fresh one per page.
std::unique_ptr<TCipher> EngineCipher(int algorithm) {
    if (algorithm >= 0) return CreatePageCipher(algorithm, kPassphrase);
    std::unique_ptr<TCipher> cipher = T3DESCipher::Class().Create(AnsiString(), nullptr);
    cipher->SetHashClass(&TRipeMD128Hash::Class());
    cipher->InitKey(kPassphrase, cipher->GetVector());
    return cipher;
}

void EnginePages(std::vector<uint8_t>& pages, int algorithm, bool encrypt) {
    for (size_t p = 0; p < kPages; ++p) {
        uint8_t* page = pages.data() + p * kPageSize;
        if (encrypt)
            EngineCipher(algorithm)->EncodeBuffer(page, page, int32_t(kPageSize));
        else
            EngineCipher(algorithm)->DecodeBuffer(page, page, int32_t(kPageSize));
    }
}

void EngineBench(benchmark::State& state, int algorithm, bool encrypt) {
    std::vector<uint8_t> pages = MakePages();
    for (auto _ : state) {
        EnginePages(pages, algorithm, encrypt);
        benchmark::DoNotOptimize(pages.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageSize * kPages));
}

// The peer's cipher over whole blocks of each page, keyed per page; false when it cannot open the cipher.
class TPeerPages {
public:
    explicit TPeerPages(const Algorithm& algorithm) : FKey(algorithm.peerKeySize, 0x5A) {
        FOpen = gcry_cipher_open(&FHandle, algorithm.peer, GCRY_CIPHER_MODE_CBC, 0) == 0;
        if (!FOpen) return;
        const size_t block = gcry_cipher_get_algo_blklen(algorithm.peer);
        FIv.assign(block, 0xFF);
        FWhole = kPageSize - kPageSize % block;
    }
    ~TPeerPages() {
        if (FOpen) gcry_cipher_close(FHandle);
    }
    bool Open() const { return FOpen; }
    void Run(std::vector<uint8_t>& pages, bool encrypt) {
        for (size_t p = 0; p < kPages; ++p) {
            uint8_t* page = pages.data() + p * kPageSize;
            gcry_cipher_setkey(FHandle, FKey.data(), FKey.size());
            gcry_cipher_setiv(FHandle, FIv.data(), FIv.size());
            if (encrypt)
                gcry_cipher_encrypt(FHandle, page, FWhole, nullptr, 0);
            else
                gcry_cipher_decrypt(FHandle, page, FWhole, nullptr, 0);
        }
    }

private:
    std::vector<uint8_t> FKey;
    std::vector<uint8_t> FIv;
    size_t FWhole = 0;
    gcry_cipher_hd_t FHandle{};
    bool FOpen = false;
};

void PeerBench(benchmark::State& state, const Algorithm& algorithm, bool encrypt) {
    std::vector<uint8_t> pages = MakePages();
    TPeerPages peer(algorithm);
    if (!peer.Open()) {
        state.SkipWithError("libgcrypt cannot open the cipher");
        return;
    }
    for (auto _ : state) {
        peer.Run(pages, encrypt);
        benchmark::DoNotOptimize(pages.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageSize * kPages));
}

int64_t Digest(const std::vector<uint8_t>& pages) {
    return static_cast<int64_t>(
        BenchDigest(std::string_view(reinterpret_cast<const char*>(pages.data()), pages.size())));
}

// Checks that each side's encryption changes the pages and its decryption gives them back.
void CheckRoundTrips(const Algorithm& algorithm) {
    const int64_t plain = Digest(MakePages());
    const auto check = [&](const char* side, const std::function<void(std::vector<uint8_t>&, bool)>& run) {
        std::vector<uint8_t> pages = MakePages();
        run(pages, true);
        const bool changed = Digest(pages) != plain;
        run(pages, false);
        for (const char* direction : {"_enc", "_dec"}) {
            const std::string op = std::string(algorithm.name) + direction;
            BenchCheck().Expect(op, std::string(side) + " pages changed by encryption", changed, 1);
            BenchCheck().Expect(op, std::string(side) + " round-trip digest", Digest(pages), plain);
        }
    };
    check("engine", [&](std::vector<uint8_t>& pages, bool encrypt) { EnginePages(pages, algorithm.id, encrypt); });
    if (algorithm.peer == 0) return;
    TPeerPages peer(algorithm);
    if (peer.Open()) check("libgcrypt", [&](std::vector<uint8_t>& pages, bool encrypt) { peer.Run(pages, encrypt); });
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

    for (const Algorithm& algorithm : kAlgorithms) {
        CheckRoundTrips(algorithm);
        for (bool encrypt : {true, false}) {
            const std::string op = std::string(algorithm.name) + (encrypt ? "_enc" : "_dec");
            auto engine = collector.Rates.find("engine/" + op);
            auto peer = collector.Rates.find("libgcrypt/" + op);
            if (engine == collector.Rates.end()) continue;
            if (!BenchCheck().Passed(op)) continue;
            if (peer == collector.Rates.end() || peer->second <= 0)
                std::printf("op=%s engine=%.1f libgcrypt=none ratio=none\n", op.c_str(), engine->second);
            else
                std::printf("op=%s engine=%.1f libgcrypt=%.1f ratio=%.2f\n", op.c_str(), engine->second, peer->second,
                            engine->second / peer->second);
        }
    }
    return BenchCheck().ExitCode();
}
