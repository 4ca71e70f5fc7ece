/*
 * Runs this test executable again as a second process and talks to it over two pipes.
 * TChildProcess puts the script into an environment variable and selects the test OSChild.Run,
 * which splits the script at ';', looks up each step's name in the table and writes the answer to
 * descriptor 3 for ReadLine to fetch. The other pipe is the child's standard input, and closing it
 * ends a "hold" step. Both processes run the same program, so static initialisation registers the
 * same steps in both.
 */
#include "platform/os/tests/OSChild.h"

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

#include "platform/os/Files.h"
#include "platform/os/OSError.h"

extern char** environ;

namespace {

constexpr const char* kScriptVariable = "KELBOR_OS_CHILD";
// Reports have their own descriptor because the child's standard output, with the framework's
// text, goes to /dev/null.
constexpr int kReportFd = 3;

// Built on first use, so static initialisers in other files can register steps whatever order they
// run in.
std::map<std::string, TChildStep>& Steps() {
    static std::map<std::string, TChildStep> steps;
    return steps;
}

THandle lastFile = INVALID_HANDLE_VALUE;

// "rw" gives both rights; letters other than r and w are ignored.
uint32_t AccessOf(const std::string& text) {
    uint32_t access = 0;
    if (text.find('r') != std::string::npos) access |= GENERIC_READ;
    if (text.find('w') != std::string::npos) access |= GENERIC_WRITE;
    return access;
}

const bool builtInSteps = [] {
    RegisterChildStep("open", [](const std::vector<std::string>& a) {
        lastFile = CreateFileA(a.at(0), AccessOf(a.at(1)), std::stoul(a.at(2)), OPEN_ALWAYS);
        return ChildResult(lastFile != INVALID_HANDLE_VALUE);
    });
    RegisterChildStep("lock", [](const std::vector<std::string>& a) {
        return ChildResult(LockFile(lastFile, std::stoull(a.at(0)), std::stoull(a.at(1))));
    });
    RegisterChildStep("unlock", [](const std::vector<std::string>& a) {
        return ChildResult(UnlockFile(lastFile, std::stoull(a.at(0)), std::stoull(a.at(1))));
    });
    return true;
}();

void Report(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] ssize_t n = write(kReportFd, text.data(), text.size());
}

}  // namespace

// Registering a name again replaces the earlier step.
bool RegisterChildStep(const std::string& name, TChildStep step) {
    Steps()[name] = std::move(step);
    return true;
}

std::string ChildResult(bool ok) { return ok ? "ok" : "err " + std::to_string(GetLastError()); }

// The child's side: runs the script and leaves without the test framework's reporting.
TEST(OSChild, Run) {
    const char* script = std::getenv(kScriptVariable);
    if (script == nullptr) GTEST_SKIP() << "runs only as the second process of another test";
    std::stringstream steps(script);
    std::string step;
    while (std::getline(steps, step, ';')) {
        std::stringstream words(step);
        std::string name, word;
        std::vector<std::string> args;
        words >> name;
        while (words >> word) args.push_back(word);
        // An empty piece, as between two semicolons, is passed over without a report.
        if (name.empty()) continue;
        if (name == "hold") {
            Report("held");
            char c;
            // Input is thrown away until end of file, which comes when the parent closes its end;
            // the steps after "hold" then run.
            while (read(0, &c, 1) > 0) {
            }
            continue;
        }
        auto it = Steps().find(name);
        Report(it == Steps().end() ? "unknown step " + name : it->second(args));
    }
    // The status is 0 whatever the steps answered, so failures show in the reported lines alone.
    _exit(0);
}

TChildProcess::TChildProcess(const std::string& script) {
    int toParent[2], toChild[2];
    // Close-on-exec keeps these ends out of other children; the copies made onto 0 and 3 lose the
    // flag and survive the exec.
    if (pipe2(toParent, O_CLOEXEC) != 0 || pipe2(toChild, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, toParent[1], kReportFd);

    std::vector<std::string> env;
    // Drops an inherited script, so the child finds just the one added below.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind(std::string(kScriptVariable) + "=", 0) != 0) env.emplace_back(*e);
    env.push_back(std::string(kScriptVariable) + "=" + script);
    std::vector<char*> envp;
    // The pointers lead into the strings of env, so env must be complete before they are taken.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=OSChild.Run";
    char* argv[] = {program.data(), filter.data(), nullptr};
    if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent kept this write end open, ReadLine could not see end of file after the
    // child's death.
    close(toParent[1]);
    close(toChild[0]);
    FFromChild = toParent[0];
    FToChild = toChild[1];
}

TChildProcess::~TChildProcess() {
    if (FPid > 0) Kill();
    if (FFromChild >= 0) close(FFromChild);
    if (FToChild >= 0) close(FToChild);
}

// A read may bring several lines or part of one: "ok\nhel" answers "ok" and keeps "hel" for the
// next call.
std::string TChildProcess::ReadLine() {
    while (true) {
        const auto newline = FBuffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = FBuffer.substr(0, newline);
            FBuffer.erase(0, newline + 1);
            return line;
        }
        pollfd p = {FFromChild, POLLIN, 0};
        // The limit applies to each wait for data, not to the whole line.
        if (poll(&p, 1, 30000) <= 0) return "<timeout>";
        char chunk[256];
        const ssize_t n = read(FFromChild, chunk, sizeof chunk);
        if (n <= 0) return "<eof>";
        FBuffer.append(chunk, static_cast<size_t>(n));
    }
}

int TChildProcess::Finish() {
    // Must come before waitpid, which would otherwise block on a holding child.
    if (FToChild >= 0) close(FToChild);
    FToChild = -1;
    int status = -1;
    if (FPid > 0) waitpid(FPid, &status, 0);
    FPid = -1;
    return status;
}

void TChildProcess::Kill() {
    if (FPid <= 0) return;
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    // Once reaped, the number may go to another process; clearing it makes a second Kill or the
    // destructor do nothing.
    FPid = -1;
}

// The process number separates runs side by side and the counter separates calls: a first call
// with "wake" in process 4321 gives "wake_4321_1".
std::string UniqueName(const std::string& base) {
    static std::atomic<int> counter{0};
    return base + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}
