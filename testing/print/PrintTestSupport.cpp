/*
 * Runs external programs for the printing tests and starts a CUPS scheduler of their own. The
 * scheduler keeps its configuration, spool, logs and socket apart from the system's, and its one
 * queue uses a shell script as backend that saves each job as a file. Start prepares the folder,
 * starts the daemon, waits until its socket answers and only then adds the queue; where a step
 * fails it leaves the reason in FFailure. Waiting is done by polling against deadlines on the real
 * clock.
 */
#include "testing/print/PrintTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Programs and the scheduler run on the real clock, whatever clock the test has put in place.
uint64_t RealMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Returns true only once the process has ended and been reaped, with its status filled in. False
// means the time is up or waitpid failed, and the caller decides whether to kill.
bool WaitExit(pid_t pid, int timeoutMs, int& status) {
    const uint64_t end = RealMs() + uint64_t(timeoutMs);
    while (true) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 || RealMs() >= end) return false;
        RealSleep(10);
    }
}

// A successful connect shows that the daemon is listening; the socket file alone would not, as it
// can exist without a listener.
bool SocketAnswers(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

bool ProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry in PATH stands for the current folder, so "/bin::/usr/bin" searches "."
        // second.
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Returns the program's exit code, or -1 if it could not be started, ran out of time or was ended
// by a signal. Standard output is collected and standard error dropped; `output` may be null and
// is left untouched when the start or the deadline fails.
int RunProgram(const std::vector<std::string>& args, std::string* output, int timeoutMs) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    // Reads must not block, or the loop could not look at the deadline while the program is
    // silent. Draining the pipe in each round also keeps a program with much output from stalling
    // on a full pipe.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    std::string text;
    int status = 0;
    const uint64_t end = RealMs() + uint64_t(timeoutMs);
    bool exited = false;
    while (true) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
        if (exited) break;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            continue;  // one more read for what is left in the pipe
        }
        if (RealMs() >= end) {
            kill(pid, SIGKILL);
            // Reaps the killed process so that no zombie stays behind.
            waitpid(pid, &status, 0);
            close(pipeFds[0]);
            return -1;
        }
        RealSleep(5);
    }
    close(pipeFds[0]);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PdfText(const std::string& file) {
    std::string text;
    EXPECT_EQ(RunProgram({"pdftotext", "-layout", file, "-"}, &text), 0) << file;
    return text;
}

// A failed Start may leave a running daemon, for example when lpadmin fails. It is asked to end,
// and killed after 3 seconds; FPid is then -1, so the destructor does not signal a process id that
// may have been reused.
TPrivateScheduler::TPrivateScheduler() {
    if (!Start() && FPid > 0) {
        kill(FPid, SIGTERM);
        int status = 0;
        if (!WaitExit(FPid, 3000, status)) {
            kill(FPid, SIGKILL);
            waitpid(FPid, &status, 0);
        }
        FPid = -1;
    }
}

TPrivateScheduler::~TPrivateScheduler() {
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        int status = 0;
        if (!WaitExit(FPid, 3000, status)) {
            kill(FPid, SIGKILL);
            waitpid(FPid, &status, 0);
        }
    }
}

bool TPrivateScheduler::Start() {
    namespace fs = std::filesystem;
    const std::string daemon = "/usr/sbin/cupsd";
    const std::string systemBin = "/usr/lib/cups";
    // The comma expression stores the reason and then returns false; the later checks do the same.
    if (FFolder.Path().empty()) return FFailure = "no temporary folder", false;
    if (access(daemon.c_str(), X_OK) != 0) return FFailure = "the scheduler (cupsd) is not installed", false;
    // The call only finds out whether lpadmin can be run, so an error exit for the made-up server
    // is fine. Only -1 leads to the second look in /usr/sbin.
    if (RunProgram({"lpadmin", "-h", "/nonexistent"}, nullptr, 3000) == -1 && access("/usr/sbin/lpadmin", X_OK) != 0)
        return FFailure = "lpadmin is not installed", false;
    const std::string root = FFolder.Path();
    std::error_code ec;
    for (const char* dir : {"conf", "bin", "bin/backend", "spool", "tmp", "cache", "state", "log", "out"})
        fs::create_directories(root + "/" + dir, ec);
    // The backend may run as lp and must still be able to write here. The mode is set separately
    // because the umask limits what create_directories grants.
    chmod((root + "/out").c_str(), 0777);
    // The scheduler's programs are the system's; the backend folder adds ours.
    for (const char* dir : {"cgi-bin", "daemon", "driver", "filter", "monitor", "notifier"})
        fs::create_directory_symlink(systemBin + "/" + dir, root + "/bin/" + dir, ec);
    {
        // CUPS calls a backend without arguments to list its devices, and otherwise with job id,
        // user, title, copies, options and perhaps a file; without a file the job comes on
        // standard input. The job is written as .tmp and renamed last, so a test that sees
        // job-1.pdf finds it complete and its options file already there.
        std::ofstream backend(root + "/bin/backend/kelbortest");
        backend << "#!/bin/sh\n"
                   "# Writes each job to the folder named by the device URI.\n"
                   "if [ $# -eq 0 ]; then echo 'direct kelbortest \"Unknown\" \"Kelbor test\"'; exit 0; fi\n"
                   "out=${DEVICE_URI#kelbortest:}\n"
                   "if [ -n \"$6\" ]; then cat \"$6\" > \"$out/job-$1.tmp\"; else cat > \"$out/job-$1.tmp\"; fi\n"
                   "echo \"copies=$4 $5\" > \"$out/job-$1.options\"\n"
                   "chmod 644 \"$out/job-$1.tmp\" \"$out/job-$1.options\"\n"
                   "mv \"$out/job-$1.tmp\" \"$out/job-$1.pdf\"\n";
    }
    // The backend has to be executable for the scheduler to run it.
    chmod((root + "/bin/backend/kelbortest").c_str(), 0755);
    {
        std::ofstream conf(root + "/conf/cupsd.conf");
        conf << "Listen " << Socket() << "\n"
             << "LogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    }
    {
        std::ofstream files(root + "/conf/cups-files.conf");
        // The scheduler refuses to run its programs as root: as root it runs them as lp.
        if (geteuid() == 0) files << "User lp\nGroup lp\nSystemGroup root\n";
        files << "ServerRoot " << root << "/conf\nServerBin " << root << "/bin\nRequestRoot " << root
              << "/spool\nTempDir " << root << "/tmp\nCacheDir " << root << "/cache\nStateDir " << root
              << "/state\nAccessLog " << root << "/log/access_log\nErrorLog " << root << "/log/error_log\nPageLog "
              << root << "/log/page_log\nDataDir /usr/share/cups\nPrintcap " << root
              << "/state/printcap\nServerKeychain " << root << "/conf/ssl\n";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (root + "/log/stdout").c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // These strings must live until posix_spawn returns, as argv points into them.
    const std::string c = root + "/conf/cupsd.conf", s = root + "/conf/cups-files.conf";
    char* argv[] = {const_cast<char*>(daemon.c_str()),
                    const_cast<char*>("-f"),
                    const_cast<char*>("-c"),
                    const_cast<char*>(c.c_str()),
                    const_cast<char*>("-s"),
                    const_cast<char*>(s.c_str()),
                    nullptr};
    const int spawned = posix_spawn(&FPid, daemon.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return FFailure = "the scheduler cannot be started", false;
    // The daemon needs a moment before it listens, and lpadmin would fail until then.
    const uint64_t end = RealMs() + 5000;
    while (!SocketAnswers(Socket())) {
        int status = 0;
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            // The process is already reaped, so the constructor must not signal it.
            FPid = -1;
            // Keeps the last line that is not empty; error_log is read second, so its line wins
            // over the one from stdout.
            std::string last, line;
            for (const char* name : {"/log/stdout", "/log/error_log"}) {
                std::ifstream log(root + name);
                while (std::getline(log, line))
                    if (!line.empty()) last = line;
            }
            return FFailure = "the scheduler stopped at start: " + last, false;
        }
        // FPid stays set here, which lets the constructor stop the daemon.
        if (RealMs() >= end) return FFailure = "the scheduler did not answer within 5 seconds", false;
        RealSleep(20);
    }
    std::string out;
    // After -p, the option -E enables the queue and lets it accept jobs. The raw model passes jobs
    // on unfiltered, and the device URI carries the output folder that the backend cuts out of it.
    if (RunProgram(
            {"lpadmin", "-h", Socket(), "-p", QueueName, "-E", "-v", std::string("kelbortest:") + Jobs(), "-m", "raw"},
            &out, 10000) != 0)
        return FFailure = "lpadmin could not add the queue", false;
    return true;
}
