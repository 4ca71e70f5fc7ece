// What a bench checks of its work before it prints a figure: each side's row counts, sums, digests of what was
// read or rows changed, against what the work should give. An op with a difference prints no figure line but a
// line naming the op and the counts (on stdout and stderr), and the bench exits 1.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class TBenchCheck {
public:
    // Records what `what` found for the op against what the work should give.
    void Expect(const std::string& op, const std::string& what, int64_t found, int64_t wanted) {
        if (found != wanted) FFaults[op].push_back({what, found, wanted});
    }

    // True when the op's checks agree; else prints its faults and answers false.
    bool Passed(const std::string& op) {
        const auto it = FFaults.find(op);
        if (it == FFaults.end()) return true;
        for (const TFault& f : it->second)
            for (FILE* out : {stdout, stderr})
                std::fprintf(out, "op=%s refused: %s %lld, expected %lld\n", op.c_str(), f.What.c_str(),
                             static_cast<long long>(f.Found), static_cast<long long>(f.Wanted));
        FFailed = true;
        return false;
    }

    // The bench's exit status: 1 once an op was refused.
    int ExitCode() const { return FFailed ? 1 : 0; }

private:
    struct TFault {
        std::string What;
        int64_t Found;
        int64_t Wanted;
    };
    std::map<std::string, std::vector<TFault>> FFaults;
    bool FFailed = false;
};

// A digest of bytes (64-bit FNV-1a), for comparing what two sides read.
inline uint64_t BenchDigest(std::string_view bytes, uint64_t digest = 14695981039346656037ull) {
    for (unsigned char c : bytes) digest = (digest ^ c) * 1099511628211ull;
    return digest;
}

// The check object of the bench program.
inline TBenchCheck& BenchCheck() {
    static TBenchCheck check;
    return check;
}
