// The planner's activity preview: one refresh of a six-page activity (page links set, report run into the page
// recorder, first page drawn into the preview) on the main form over a fresh sample data folder, headless. Prints
// op=preview_refresh ms=<mean milliseconds per refresh>, once every refresh recorded the activity's six pages.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/Unit1.h"
#include "bench/BenchCheck.h"
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/gui/Backend.h"
#include "report/model/VrDataComm.h"
#include "report/output/VpFiler.h"
#include "report/script/RCPUModule.h"
#include "app/sample/ReportProjects.h"
#include "app/sample/SampleDataWriter.h"
#include "app/sample/SampleSources.h"
#include "ui/foundation/ELMClass.h"

namespace {

// The planner started on its own sample data folder, removed again at the end.
class TPlanner {
public:
    TPlanner() {
        FRoot = std::filesystem::temp_directory_path() / ("kelbor_bench_" + std::to_string(getpid()));
        std::filesystem::remove_all(FRoot);
        const std::string data = (FRoot / "Data").string();
        WriteSampleDataFolder(ReadSampleSources(KELBOR_SOURCE_DIR "/data"), data,
                              [](const std::string& staging) { WriteReportProjects(staging); });
        setenv("KELBOR_DATA", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", FRoot.c_str(), 1);
        SetBackend(CreateHeadlessBackend());
        InitApplication();
        ELMClassInitialize("kelbor2_bench_" + std::to_string(getpid()));
        InitVeroScript();
        SetVeroObjectPrefix("bench" + std::to_string(getpid()));
        Application->CreateForm(Form1);

        TOAKTable* topic = Form1->OAKTable1;
        topic->Insert();
        topic->FieldByName("Activity")->SetAsString("Aa six pages");
        topic->FieldByName("Area")->SetAsString("PD");
        for (int n = 1; n <= 5; ++n) topic->FieldByName("EL" + std::to_string(n))->SetAsString("Continued");
        topic->Post();
        Form1->DBGrid1CellClick(nullptr);
    }
    ~TPlanner() {
        ELMClassFinalize();
        DoneApplication();
        std::error_code ignored;
        std::filesystem::remove_all(FRoot, ignored);
    }

private:
    std::filesystem::path FRoot;
};

void PreviewRefresh(benchmark::State& state) {
    for (auto _ : state) {
        Form1->RefreshActivityPreview();
        const int32_t pages = Form1->VrVPSWriter1->GetPageCount();
        state.PauseTiming();
        BenchCheck().Expect("preview_refresh", "pages recorded", pages, 6);
        state.ResumeTiming();
    }
}

BENCHMARK(PreviewRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the mean time of each run.
class TMeanReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred) MeanMs = run.GetAdjustedRealTime();
    }
    double MeanMs = -1;
};

}  // namespace

int main(int argc, char** argv) {
    TPlanner planner;
    benchmark::Initialize(&argc, argv);
    TMeanReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.MeanMs < 0) BenchCheck().Expect("preview_refresh", "timed runs", 0, 1);
    if (BenchCheck().Passed("preview_refresh")) std::printf("op=preview_refresh ms=%.1f\n", reporter.MeanMs);
    benchmark::Shutdown();
    return BenchCheck().ExitCode();
}
