// The plain build of a fuzz target: replays every file of the folders (or files) given, under the same limits as
// a libFuzzer run: no allocation over 256 MiB, no input over 10 seconds. The seconds are the process's own CPU time,
// so that a replay on a busy machine, waiting for a core, is not taken for an input that runs too long.
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzContract.h"
#include "testing/alloc/AllocationLimit.h"

namespace {

const char* CurrentInput = "";

void OnTimeout(int) {
    static const char text[] = "fuzz finding: an input ran for more than 10 seconds\n";
    (void)!write(2, text, sizeof text - 1);
    (void)!write(2, CurrentInput, std::char_traits<char>::length(CurrentInput));
    (void)!write(2, "\n", 1);
    _exit(70);
}

// Arms (or, with 0, disarms) the limit on the CPU time the process spends from now on.
void LimitCpuSeconds(time_t seconds) {
    itimerval limit{};
    limit.it_value.tv_sec = seconds;
    setitimer(ITIMER_PROF, &limit, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    SetAllocationLimit(size_t(256) << 20);
    signal(SIGPROF, OnTimeout);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path().string());
        } else {
            files.push_back(path.string());
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CurrentInput = file.c_str();
        LimitCpuSeconds(10);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        LimitCpuSeconds(0);
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
