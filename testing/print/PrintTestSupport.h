// Helpers of the printer tests: running programs with a deadline, temporary folders and a private
// print scheduler listening on a socket in its own folder.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include "testing/TempFolder.h"

// Runs a program, waiting at most timeoutMs; answers its exit code (-1 when it could not run or
// ran out of time) and its standard output.
int RunProgram(const std::vector<std::string>& args, std::string* output = nullptr, int timeoutMs = 10000);
// The text of a PDF file as `pdftotext -layout` reads it; a failure to read it fails the test.
std::string PdfText(const std::string& file);
// Whether an executable of that name lies on PATH (tests of optional tools skip without it).
bool ProgramOnPath(const std::string& name);

// A scheduler started for one test: its own configuration, spool and log in a temporary folder,
// one raw queue whose backend writes every job to Jobs() as "job-<id>.pdf", with its copy count
// and options in "job-<id>.options".
class TPrivateScheduler {
public:
    TPrivateScheduler();
    ~TPrivateScheduler();
    // Empty when running; otherwise why it could not start.
    const std::string& Failure() const { return FFailure; }
    std::string Socket() const { return FFolder.Path() + "/cups.sock"; }
    std::string Jobs() const { return FFolder.Path() + "/out"; }
    static constexpr const char* QueueName = "kelbortest";

private:
    bool Start();
    // Under /tmp: the scheduler's socket path must stay short.
    TTempFolder FFolder{"/tmp"};
    pid_t FPid = -1;
    std::string FFailure;
};
