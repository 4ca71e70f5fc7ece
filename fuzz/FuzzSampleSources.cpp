// Sample data sources: the input is split at lines "%%%%" into the files of a source folder (the first part the
// Topic List header, the next three topics for "data.OAK", the rest topics to import) and the folder is read.
// Sources that break a rule are refused with ESampleSources, which lists at least one error.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/FuzzContract.h"
#include "app/sample/SampleSources.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator = "\n%%%%\n";
constexpr int kMaxParts = 8;
constexpr int kTopicParts = 3;

const fs::path& WorkFolder() {
    static const fs::path folder = FuzzWorkFolder("samplesources");
    return folder;
}

void WritePart(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) FuzzFinding("samplesources", "setup", "cannot write a source file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& root = WorkFolder();
    fs::remove_all(root / "topics");
    fs::remove_all(root / "loaded");
    fs::remove(root / "topic-list.txt");
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int part = 0; part < kMaxParts; ++part) {
        const size_t end = part + 1 < kMaxParts ? rest.find(kSeparator) : std::string_view::npos;
        const std::string_view bytes = rest.substr(0, end);
        const std::string topic = "topic-" + std::to_string(part) + ".txt";
        WritePart(part == 0 ? root / "topic-list.txt" : root / (part <= kTopicParts ? "topics" : "loaded") / topic,
                  bytes);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + kSeparator.size());
    }
    FuzzStep<>("samplesources: read", [&] {
        try {
            ReadSampleSources(root.string());
        } catch (const ESampleSources& e) {
            FuzzCheck(!e.Errors().empty(), "samplesources: read", "refused without an error");
        }
    });
    return 0;
}
