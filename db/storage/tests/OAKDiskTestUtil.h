// Helpers of the disk engine's tests: a scratch folder, and a second process that runs commands on request.
//
// The second process is this test executable run again with only the test OAKChild.Run. It reads one command per
// line from the parent ("name arg arg ..."), runs the step registered under that name and writes back one answer
// line; "quit" (or the parent closing the pipe) ends it. Steps are registered by the test files that need them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

class TOAKTempFolder {
public:
    TOAKTempFolder();
    ~TOAKTempFolder();
    TOAKTempFolder(const TOAKTempFolder&) = delete;
    TOAKTempFolder& operator=(const TOAKTempFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

using TOAKChildStep = std::function<std::string(const std::vector<std::string>& args)>;
bool RegisterOAKChildStep(const std::string& name, TOAKChildStep step);

class TOAKChildProcess {
public:
    TOAKChildProcess();
    ~TOAKChildProcess();
    TOAKChildProcess(const TOAKChildProcess&) = delete;
    TOAKChildProcess& operator=(const TOAKChildProcess&) = delete;

    // Sends one command and answers the child's reply ("<eof>" when it ended, "<timeout>" after two minutes, which
    // leaves room for long work that answers at its end, such as thousands of flushed commits).
    std::string Run(const std::string& command);
    // Ends the child (quit, then wait) and answers its exit status.
    int Finish();

private:
    std::string ReadLine();

    pid_t FPid = -1;
    int FFromChild = -1;
    int FToChild = -1;
    std::string FBuffer;
};
