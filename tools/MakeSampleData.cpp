// make-sample-data [--sources <folder>] <data folder>
// Builds the planner's data folder from the plain-text sample sources (data/ of the source tree by default) and
// writes the report projects into it.
// Refuses a data folder that exists; a source error is printed as "file:line: reason" and nothing is written.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "db/components/OAKSession.h"
#include "app/sample/ReportProjects.h"
#include "app/sample/SampleDataWriter.h"
#include "app/sample/SampleSources.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: make-sample-data [--sources <folder>] <data folder>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sources = KELBOR_SAMPLE_SOURCES;
    std::string target;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sources") == 0 && i + 1 < argc)
            sources = argv[++i];
        else if (argv[i][0] == '-' || !target.empty())
            return Usage();
        else
            target = argv[i];
    }
    if (target.empty()) return Usage();
    try {
        const TSampleLibrary library = ReadSampleSources(sources);
        WriteSampleDataFolder(library, target, [](const std::string& staging) { WriteReportProjects(staging); });
        OAKMainFinalization();
    } catch (const ESampleSources& e) {
        for (const TSourceError& error : e.Errors()) std::fprintf(stderr, "%s\n", error.Text().c_str());
        std::fprintf(stderr, "make-sample-data: %zu error(s) in the sources; nothing was written\n", e.Errors().size());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-sample-data: %s; nothing was written\n", e.what());
        return 1;
    }
    std::printf("make-sample-data: wrote %s\n", target.c_str());
    return 0;
}
