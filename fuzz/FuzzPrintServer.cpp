// The print server's answers (platform/print/CupsClient.h, Printers.h): a server on a local socket answers each
// request with an IPP message of the input, framed in a sound HTTP answer. The input holds one message per kind of
// request, separated by kFuzzAnswerSeparator, in the order of kFuzzAnswerOperations (the last one answers any other
// request). The printer list is read from it and every printer's capabilities and page geometry are asked for;
// with the first byte odd a job is submitted too. Nothing raises, nothing waits for the client's timeouts (a step
// that takes as long as the shortest of them waited on one), and what the printer reports stays in its ranges.
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/FuzzContract.h"
#include "fuzz/FuzzSeeds.h"
#include "platform/print/CupsClient.h"
#include "platform/print/Printers.h"

namespace {

// Answers a request with the message for its operation, one request per connection.
class TFakeServer {
public:
    explicit TFakeServer(const std::string& path) {
        FListener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(FListener, 8) != 0)
            FuzzFinding("printserver", "setup", "cannot listen on the socket");
        std::thread([this] { Accept(); }).detach();
    }
    void SetAnswers(std::vector<std::string> answers) {
        std::lock_guard<std::mutex> lock(FMutex);
        FAnswers = std::move(answers);
    }

private:
    void Accept() {
        for (;;) {
            const int client = accept(FListener, nullptr, nullptr);
            if (client >= 0) std::thread([this, client] { Serve(client); }).detach();
        }
    }
    void Serve(int client) {
        std::string pending;
        int operation = 0;
        // One answer per connection: its end tells the client at once that a short message has ended.
        if (ReadRequest(client, pending, operation)) {
            std::string answer;
            {
                std::lock_guard<std::mutex> lock(FMutex);
                size_t kind = 0;
                while (kFuzzAnswerOperations[kind] != 0 && kFuzzAnswerOperations[kind] != operation) ++kind;
                if (kind < FAnswers.size()) answer = FAnswers[kind];
            }
            const std::string head =
                "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/ipp\r\nContent-Length: " +
                std::to_string(answer.size()) + "\r\n\r\n";
            Send(client, head + answer);
            shutdown(client, SHUT_WR);
        }
        close(client);
    }
    static bool Send(int client, const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = send(client, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += size_t(n);
        }
        return true;
    }
    // Reads more of the connection into `pending`; false when it ended.
    static bool More(int client, std::string& pending) {
        char buffer[65536];
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        pending.append(buffer, size_t(n));
        return true;
    }
    // Reads one request with its body (by its length, or chunked) and drops it from `pending`; `operation` receives
    // the IPP operation of the body.
    static bool ReadRequest(int client, std::string& pending, int& operation) {
        size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos)
            if (!More(client, pending)) return false;
        std::string head = pending.substr(0, end);
        pending.erase(0, end + 4);
        for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (head.find("expect: 100-continue") != std::string::npos && !Send(client, "HTTP/1.1 100 Continue\r\n\r\n"))
            return false;
        std::string body;
        if (head.find("transfer-encoding: chunked") != std::string::npos) {
            for (;;) {
                size_t line;
                while ((line = pending.find("\r\n")) == std::string::npos)
                    if (!More(client, pending)) return false;
                const size_t length = std::strtoul(pending.c_str(), nullptr, 16);
                while (pending.size() < line + 2 + length + 2)
                    if (!More(client, pending)) return false;
                if (body.size() < 4) body.append(pending, line + 2, length);
                pending.erase(0, line + 2 + length + 2);
                if (length == 0) break;
            }
        } else {
            size_t length = 0;
            if (const size_t at = head.find("content-length:"); at != std::string::npos)
                length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
            while (pending.size() < length)
                if (!More(client, pending)) return false;
            body = pending.substr(0, length);
            pending.erase(0, length);
        }
        operation = body.size() >= 4 ? (uint8_t(body[2]) << 8 | uint8_t(body[3])) : -1;
        return true;
    }

    int FListener = -1;
    std::mutex FMutex;
    std::vector<std::string> FAnswers;
};

struct TScene {
    std::string Folder = FuzzWorkFolder("printserver");
    std::string Document = Folder + "/job.pdf";
    TFakeServer* Server;
    TScene() {
        // The client reads no settings of the machine's own, and sees only this server and no PDF printer folder.
        setenv("HOME", Folder.c_str(), 1);
        setenv("CUPS_SERVERROOT", Folder.c_str(), 1);
        setenv("KELBOR_PDF_DIR", Folder.c_str(), 1);
        unsetenv("KELBOR_NO_PRINTERS");
        const std::string socket = Folder + "/server.sock";
        Server = new TFakeServer(socket);
        setenv("CUPS_SERVER", socket.c_str(), 1);
        FILE* out = std::fopen(Document.c_str(), "wb");
        if (out == nullptr) FuzzFinding("printserver", "setup", "cannot write the document");
        std::fputs("%PDF-1.4\n%%EOF\n", out);
        std::fclose(out);
    }
};

// Runs a step as FuzzStep does; it must end before the client's shortest timeout (its connect timeout) could pass.
template <class... Allowed, class Step>
void PromptStep(const char* what, Step&& step) {
    const auto start = std::chrono::steady_clock::now();
    FuzzStep<Allowed...>(what, step);
    FuzzCheck(std::chrono::steady_clock::now() - start < std::chrono::seconds(2), what,
              "the step waited as long as one of the client's timeouts");
}

std::vector<std::string> Answers(const uint8_t* data, size_t size) {
    std::vector<std::string> answers;
    const std::string input = FuzzBytes(data, size);
    const std::string separator = kFuzzAnswerSeparator;
    size_t start = 0;
    for (;;) {
        const size_t end = input.find(separator, start);
        answers.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + separator.size();
    }
    return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TScene& scene = *new TScene;
    if (size < 1) return 0;
    scene.Server->SetAnswers(Answers(data + 1, size - 1));
    PromptStep("printserver: printers", [&] {
        for (const TCupsDestination& d : CupsDestinations()) {
            FuzzCheck(d.Dpi > 0 && d.MaxCopies >= 1, "printserver: printers", "a capability left its range");
            FuzzCheck(d.Media.size() <= 200 && d.Sources.size() <= 50, "printserver: printers",
                      "more media or sources than the client keeps");
        }
    });
    PromptStep<EPrinter>("printserver: printer", [&] {
        TPrinter* printer = Printer();
        printer->Refresh();
        const int count = int(printer->GetPrinters().size());
        for (int i = 0; i < count && i < 8; ++i) {
            printer->SetPrinterIndex(i);
            const TDeviceCaps caps = printer->GetCaps();
            FuzzCheck(caps.PhysicalWidth > 0 && caps.PhysicalHeight > 0 && caps.HorzRes > 0 && caps.VertRes > 0,
                      "printserver: printer", "a page without area");
            FuzzCheck(caps.HorzRes <= caps.PhysicalWidth && caps.VertRes <= caps.PhysicalHeight, "printserver: printer",
                      "the printable area outgrows the page");
            (void)printer->GetPapers();
            (void)printer->GetBins();
            FuzzCheck(printer->GetMaxCopies() >= 1, "printserver: printer", "no copy allowed");
        }
    });
    if (data[0] & 1) {
        PromptStep("printserver: submit", [&] {
            AnsiString error;
            const int32_t job = CupsSubmit("fuzz", scene.Document, "Fuzz job", TCupsJobOptions{}, error);
            FuzzCheck((job > 0) == error.empty(), "printserver: submit", "a job both failed and succeeded");
        });
    }
    return 0;
}
