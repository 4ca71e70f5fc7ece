// A second process for cross-process tests: this test executable run again with only the test
// TestChild.Run. The child reads one command per line ("name arg arg ...") from the parent, runs
// the step registered under that name and writes back one answer line; "quit" or the parent
// closing the pipe ends it. A step that throws answers "exception <message>". Steps are registered
// by the test files that need them, at static initialisation, so the child knows them too.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A step: receives the words after its name and answers the line to report.
using TChildStep = std::function<std::string(const std::vector<std::string>& args)>;
bool RegisterChildStep(const std::string& name, TChildStep step);

class TChildProcess {
public:
    // Starts the child and sends it the commands of `script`, separated by ';' (none when empty);
    // their answers are read with ReadLine.
    explicit TChildProcess(const std::string& script = "");
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Sends one command without waiting for its answer.
    bool Send(const std::string& command);
    // The next answer (without the newline); "<eof>" when the child ended, "<timeout>" when nothing
    // arrived within waitMs (two minutes by default, room for long work that answers at its end, such as
    // thousands of flushed commits).
    std::string ReadLine(int waitMs = kAnswerWaitMs);
    // Sends one command and answers its answer.
    std::string Run(const std::string& command, int waitMs = kAnswerWaitMs);
    static constexpr int kAnswerWaitMs = 120000;
    // Ends the child (quit, then wait) and answers its exit status.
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
