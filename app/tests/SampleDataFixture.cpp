#include "app/tests/SampleDataFixture.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/sample/ReportProjects.h"
#include "app/sample/SampleDataWriter.h"
#include "app/sample/SampleSources.h"

namespace fs = std::filesystem;

namespace {

// The sample data folder built once for the process and removed when it ends.
class TBuiltSampleData {
public:
    TBuiltSampleData() : FRoot(::testing::TempDir() + "kelbor_sample_" + std::to_string(getpid())) {
        fs::remove_all(FRoot);
        WriteSampleDataFolder(ReadSampleSources(KELBOR_SOURCE_DIR "/data"), Folder(),
                              [](const std::string& staging) { WriteReportProjects(staging); });
    }
    ~TBuiltSampleData() {
        std::error_code ignored;
        fs::remove_all(FRoot, ignored);
    }
    std::string Folder() const { return FRoot + "/Data"; }

private:
    std::string FRoot;
};

const TBuiltSampleData& BuiltSampleData() {
    static const TBuiltSampleData built;
    return built;
}

}  // namespace

void SampleDataTest::SetUp() {
    static std::atomic<int> counter{0};
    FRoot = ::testing::TempDir() + "kelbor_data_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    DataFolder = FRoot + "/Data";
    fs::remove_all(FRoot);
    fs::create_directories(FRoot);
    fs::copy(BuiltSampleData().Folder(), DataFolder, fs::copy_options::recursive);
    if (const char* previous = std::getenv("KELBOR_DATA")) FPreviousData = previous;
    setenv("KELBOR_DATA", DataFolder.c_str(), 1);
}

void SampleDataTest::TearDown() {
    if (FPreviousData)
        setenv("KELBOR_DATA", FPreviousData->c_str(), 1);
    else
        unsetenv("KELBOR_DATA");
    std::error_code ignored;
    fs::remove_all(FRoot, ignored);
}
