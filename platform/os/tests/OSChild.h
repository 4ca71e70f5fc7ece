// A second process for cross-process tests: this test executable run again with only the test
// OSChild.Run, which performs a small script of steps and reports each result on a pipe.
//
// Steps, separated by ';':
//   open PATH ACCESS SHARE   CreateFileA (OPEN_ALWAYS); ACCESS is r, w or rw; SHARE a mask
//   lock OFFSET LENGTH       LockFile on the last opened file
//   unlock OFFSET LENGTH     UnlockFile on the last opened file
//   hold                     report "held", then wait until the parent closes the pipe
// Every other step reports "ok" or "err <code>"; further steps are registered by other test
// files with RegisterChildStep.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A step: receives the words after its name and answers the line to report.
using TChildStep = std::function<std::string(const std::vector<std::string>& args)>;
bool RegisterChildStep(const std::string& name, TChildStep step);

// "ok" or "err <GetLastError()>".
std::string ChildResult(bool ok);

class TChildProcess {
public:
    explicit TChildProcess(const std::string& script);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // The next reported line (without the newline); "<eof>" when the child ended, "<timeout>"
    // when nothing arrived within 30 seconds.
    std::string ReadLine();
    // Lets a holding child finish and answers its exit status.
    int Finish();
    // Ends the child with SIGKILL and reaps it.
    void Kill();
    pid_t Pid() const { return FPid; }

private:
    pid_t FPid = -1;
    int FFromChild = -1;
    int FToChild = -1;
    std::string FBuffer;
};

// A unique name for a named object or file in this test run.
std::string UniqueName(const std::string& base);
