// Writes the planner's report projects into the folder given on the command line.
#include <cstdio>
#include <exception>

#include "platform/os/FileUtils.h"
#include "app/sample/ReportProjects.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try {
        if (!DirectoryExists(argv[1]) && !ForceDirectories(argv[1])) {
            std::fprintf(stderr, "cannot create the folder %s\n", argv[1]);
            return 1;
        }
        WriteReportProjects(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
