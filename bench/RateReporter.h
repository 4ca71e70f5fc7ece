// A console reporter that also keeps one rate counter of every benchmark by name, so a bench's main can print
// engine-to-peer ratios after the usual table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TRateReporter : public benchmark::ConsoleReporter {
public:
    // counter: "items_per_second" or "bytes_per_second"; rates are kept divided by scale.
    explicit TRateReporter(const char* counter, double scale = 1.0) : FCounter(counter), FScale(scale) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find(FCounter);
            if (it != run.counters.end()) Rates[run.benchmark_name()] = it->second.value / FScale;
        }
    }

    std::map<std::string, double> Rates;

private:
    std::string FCounter;
    double FScale;
};
