/*
 * Starts the running executable a second time and talks with it over two pipes; both ends of the
 * conversation are here. Commands reach the child on descriptor 0 and answers return on descriptor
 * 3, while its standard output is dropped. In the child a single test splits its input into lines,
 * looks up the step for each and reports the result. Answers carry no mark of their command and
 * come back in order, so those of earlier Send calls must be read before Run can return its own.
 */
#include "testing/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <sstream>

extern char** environ;

namespace {

constexpr const char* kChildVariable = "KELBOR_TEST_CHILD";
constexpr int kReportFd = 3;

// A static inside the function exists from its first use, so steps can be registered during static
// initialisation in whatever order the files are initialised.
std::map<std::string, TChildStep>& Steps() {
    static std::map<std::string, TChildStep> steps;
    return steps;
}

void Report(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] ssize_t n = write(kReportFd, text.data(), text.size());
}

void RunCommand(const std::string& line) {
    std::stringstream words(line);
    std::string name, word;
    std::vector<std::string> args;
    words >> name;
    while (words >> word) args.push_back(word);
    // An empty line gets no answer, so a caller that waits for one runs into its timeout.
    if (name.empty()) return;
    auto it = Steps().find(name);
    if (it == Steps().end()) {
        Report("unknown step " + name);
        return;
    }
    try {
        Report(it->second(args));
    } catch (const std::exception& e) {
        Report(std::string("exception ") + e.what());
    }
}

}  // namespace

bool RegisterChildStep(const std::string& name, TChildStep step) {
    Steps()[name] = std::move(step);
    return true;
}

// The child's side: answers commands until told to quit, then leaves without the framework's reporting.
TEST(TestChild, Run) {
    if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs only as the second process of another test";
    std::string pending;
    char chunk[256];
    while (true) {
        const auto newline = pending.find('\n');
        if (newline == std::string::npos) {
            // A read may bring half a command or several, so the rest stays in pending until its
            // newline arrives.
            const ssize_t n = read(0, chunk, sizeof chunk);
            if (n <= 0) break;
            pending.append(chunk, static_cast<size_t>(n));
            continue;
        }
        const std::string line = pending.substr(0, newline);
        pending.erase(0, newline + 1);
        if (line == "quit") break;
        RunCommand(line);
    }
    _exit(0);
}

TChildProcess::TChildProcess(const std::string& script) {
    // A write to a child that has ended fails instead of ending the test.
    signal(SIGPIPE, SIG_IGN);
    int toParent[2], toChild[2];
    // Without close-on-exec the child would inherit the write end of its own command pipe and
    // never see it close. The copies made by dup2 below lose that flag and stay open.
    if (pipe2(toParent, O_CLOEXEC) != 0) return;
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        close(toParent[0]);
        close(toParent[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, toParent[1], kReportFd);
    std::vector<std::string> env;
    // The child runs one test of its own: a parent run in shards must not hand it its shard, which would leave
    // the child's test out.
    const auto passedOn = [](const std::string& entry) {
        for (const std::string& name :
             {std::string(kChildVariable), std::string("GTEST_SHARD_INDEX"), std::string("GTEST_TOTAL_SHARDS")})
            if (entry.rfind(name + "=", 0) == 0) return false;
        return true;
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (passedOn(*e)) env.emplace_back(*e);
    env.push_back(std::string(kChildVariable) + "=1");
    std::vector<char*> envp;
    // Pointers are taken only once env is complete, since a growing vector moves its strings.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=TestChild.Run";
    char* argv[] = {program.data(), filter.data(), nullptr};
    if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end too, reading would not report the end of the child.
    close(toParent[1]);
    close(toChild[0]);
    FFromChild = toParent[0];
    FToChild = toChild[1];
    std::stringstream commands(script);
    std::string command;
    while (std::getline(commands, command, ';')) Send(command);
}

TChildProcess::~TChildProcess() {
    Kill();
    if (FFromChild >= 0) close(FFromChild);
    if (FToChild >= 0) close(FToChild);
}

bool TChildProcess::Send(const std::string& command) {
    if (FToChild < 0) return false;
    const std::string text = command + "\n";
    // True means the pipe took the whole line, not that the child has run it.
    return write(FToChild, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string TChildProcess::ReadLine(int waitMs) {
    while (true) {
        const auto newline = FBuffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = FBuffer.substr(0, newline);
            FBuffer.erase(0, newline + 1);
            return line;
        }
        pollfd p = {FFromChild, POLLIN, 0};
        // The wait starts anew for each piece that arrives, so a line sent in parts can take
        // longer than waitMs.
        if (FFromChild < 0 || poll(&p, 1, waitMs) <= 0) return "<timeout>";
        char chunk[256];
        const ssize_t n = read(FFromChild, chunk, sizeof chunk);
        if (n <= 0) return "<eof>";
        FBuffer.append(chunk, static_cast<size_t>(n));
    }
}

std::string TChildProcess::Run(const std::string& command, int waitMs) {
    if (!Send(command)) return "<eof>";
    return ReadLine(waitMs);
}

int TChildProcess::Finish() {
    if (FToChild >= 0) {
        Send("quit");
        close(FToChild);
        FToChild = -1;
    }
    int status = -1;
    if (FPid > 0) waitpid(FPid, &status, 0);
    FPid = -1;
    // This is the raw value from waitpid: an exit code of 1 reads as 256. It is -1 when there was
    // no child.
    return status;
}

void TChildProcess::Kill() {
    // The guard matters because kill treats 0 and negative numbers as groups of processes.
    if (FPid <= 0) return;
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
}

std::string UniqueName(const std::string& base) {
    static std::atomic<int> counter{0};
    // The process number separates parent and child, so a name both need must be passed as an
    // argument.
    return base + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}
