#include "platform/print/CupsClient.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <cups/cups.h>

namespace {

constexpr int kConnectMs = 2000;
constexpr double kReadSeconds = 3.0;
// The listing answers within this time whatever the server does, with the printers read by then (those whose
// capabilities were not read keep their defaults): the library's calls may wait beyond the timeouts above.
constexpr auto kListDeadline = std::chrono::seconds(4);

// A read that times out gives up instead of waiting on.
int GiveUp(http_t*, void*) { return 0; }

AnsiString ServerName() {
    // The environment is read on every call: libcups remembers its server once per thread.
    if (const char* env = std::getenv("CUPS_SERVER"); env && *env) return env;
    return cupsServer();
}

struct Connection {
    http_t* Http = nullptr;
    Connection() {
        const AnsiString server = ServerName();
        if (server.empty()) return;
        Http = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, kConnectMs,
                            nullptr);
        if (Http) httpSetTimeout(Http, kReadSeconds, GiveUp, nullptr);
    }
    ~Connection() {
        if (Http) httpClose(Http);
    }
};

TCupsMedia FromSize(const cups_size_t& size) {
    TCupsMedia m;
    m.Name = size.media;
    m.Width = size.width;
    m.Length = size.length;
    // A margin is never negative; a server that sends one (damaged) would make the printable area outgrow the page.
    m.Left = std::max(0, size.left);
    m.Right = std::max(0, size.right);
    m.Top = std::max(0, size.top);
    m.Bottom = std::max(0, size.bottom);
    return m;
}

void ReadCapabilities(http_t* http, cups_dest_t* dest, TCupsDestination& out) {
    cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
    if (!info) return;
    cups_size_t size;
    if (cupsGetDestMediaDefault(http, dest, info, 0, &size)) out.DefaultMedia = FromSize(size);
    const int count = cupsGetDestMediaCount(http, dest, info, 0);
    for (int i = 0; i < count && i < 200; ++i)
        if (cupsGetDestMediaByIndex(http, dest, info, i, 0, &size)) out.Media.push_back(FromSize(size));
    if (ipp_attribute_t* res = cupsFindDestDefault(http, dest, info, "printer-resolution")) {
        ipp_res_t units{};
        int y = 0;
        const int x = ippGetResolution(res, 0, &y, &units);
        // The library stores the server's units byte as it came; read as a number, units of neither kind are
        // left out rather than loaded as an enumeration that has no such value.
        int unitsValue = 0;
        std::memcpy(&unitsValue, &units, std::min(sizeof unitsValue, sizeof units));
        if (x > 0 && unitsValue == IPP_RES_PER_CM) out.Dpi = int32_t(std::min(x * 2.54 + 0.5, double(INT32_MAX)));
        if (x > 0 && unitsValue == IPP_RES_PER_INCH) out.Dpi = x;
    }
    if (ipp_attribute_t* sources = cupsFindDestSupported(http, dest, info, "media-source"))
        for (int i = 0; i < ippGetCount(sources) && i < 50; ++i)
            if (const char* s = ippGetString(sources, i, nullptr)) out.Sources.emplace_back(s);
    out.Duplex = cupsCheckDestSupported(http, dest, info, "sides", "two-sided-long-edge") != 0;
    out.Collate = cupsCheckDestSupported(http, dest, info, "multiple-document-handling",
                                         "separate-documents-collated-copies") != 0;
    if (ipp_attribute_t* copies = cupsFindDestSupported(http, dest, info, "copies")) {
        int upper = 1;
        ippGetRange(copies, 0, &upper);
        out.MaxCopies = std::max(1, upper);
    }
    cupsFreeDestInfo(info);
}

// A listing read on its own thread. The caller owns it with the thread, which may outlive the call: once the caller
// has stopped waiting, the thread asks for nothing more and only releases what it holds.
struct TListing {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Finished = false;
    bool Abandoned = false;
    std::vector<TCupsDestination> Destinations;  // each entry whole: listed with defaults, or with its capabilities

    void Read() {
        Connection connection;
        cups_dest_t* dests = nullptr;
        const int count = connection.Http ? cupsGetDests2(connection.Http, &dests) : 0;
        std::vector<cups_dest_t*> queues;  // the destinations listed, by entry
        {
            std::lock_guard<std::mutex> lock(Mutex);
            for (int i = 0; i < count; ++i) {
                cups_dest_t* dest = &dests[i];
                if (dest->instance) continue;
                TCupsDestination d;
                d.Name = dest->name;
                d.IsDefault = dest->is_default != 0;
                if (const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options)) d.DeviceUri = uri;
                Destinations.push_back(std::move(d));
                queues.push_back(dest);
            }
        }
        for (size_t i = 0; i < queues.size(); ++i) {
            // A destination without its queue's address is no queue of the server (damaged, or found on the
            // network): for one, the library would create a queue on the server and wait up to a minute for it.
            if (!cupsGetOption("printer-uri-supported", queues[i]->num_options, queues[i]->options)) continue;
            TCupsDestination d;
            {
                std::lock_guard<std::mutex> lock(Mutex);
                if (Abandoned) break;
                d = Destinations[i];
            }
            ReadCapabilities(connection.Http, queues[i], d);
            std::lock_guard<std::mutex> lock(Mutex);
            if (Abandoned) break;
            Destinations[i] = std::move(d);
        }
        cupsFreeDests(count, dests);
        std::lock_guard<std::mutex> lock(Mutex);
        Finished = true;
        Changed.notify_all();
    }
};

// Why the last request on this thread failed, as the library tells it.
AnsiString LastError() {
    const char* message = cupsLastErrorString();
    return message && *message ? message : "The print server refused the job.";
}

// Creates the job and sends the file as its one document, all on the connection; answers the job id, or 0 with
// `error` set. The library's own job calls first ask for the destination's capabilities, which for a destination
// that is no queue of the server creates one there and waits up to a minute for it.
int32_t SendJob(http_t* http, const AnsiString& destination, const AnsiString& fileName, const AnsiString& title,
                int numOptions, cups_option_t* opts, AnsiString& error) {
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) {
        error = "The document cannot be read.";
        return 0;
    }
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     destination.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    cupsEncodeOptions2(request, numOptions, opts, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, numOptions, opts, IPP_TAG_JOB);
    ipp_t* response = cupsDoRequest(http, request, ("/printers/" + destination).c_str());
    ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
    const int32_t job = id && cupsLastError() <= IPP_STATUS_OK_CONFLICTING ? ippGetInteger(id, 0) : 0;
    ippDelete(response);
    if (job <= 0) {
        error = LastError();
        std::fclose(file);
        return 0;
    }
    const char* format = cupsGetOption("document-format", numOptions, opts);
    http_status_t status = cupsStartDocument(http, destination.c_str(), job, nullptr, format, 1);
    char buffer[65536];
    size_t bytes = 0;
    while (status == HTTP_STATUS_CONTINUE && (bytes = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        status = cupsWriteRequestData(http, buffer, bytes);
    const bool unread = std::ferror(file) != 0;
    std::fclose(file);
    if (status == HTTP_STATUS_CONTINUE && !unread &&
        cupsFinishDocument(http, destination.c_str()) <= IPP_STATUS_OK_CONFLICTING)
        return job;
    // A document not sent whole, or refused, leaves no job behind.
    error = unread ? AnsiString("The document cannot be read.") : LastError();
    cupsCancelJob2(http, destination.c_str(), job, 0);
    return 0;
}

}  // namespace

std::vector<TCupsDestination> CupsDestinations() {
    auto listing = std::make_shared<TListing>();
    try {
        std::thread([listing] { listing->Read(); }).detach();
    } catch (const std::system_error&) {
        return {};
    }
    std::unique_lock<std::mutex> lock(listing->Mutex);
    listing->Changed.wait_for(lock, kListDeadline, [&] { return listing->Finished; });
    listing->Abandoned = true;
    return listing->Destinations;
}

int32_t CupsSubmit(const AnsiString& destination, const AnsiString& fileName, const AnsiString& title,
                   const TCupsJobOptions& options, AnsiString& error) {
    Connection connection;
    if (!connection.Http) {
        error = "The print server cannot be reached.";
        return 0;
    }
    int numOptions = 0;
    cups_option_t* opts = nullptr;
    numOptions = cupsAddOption("document-format", "application/pdf", numOptions, &opts);
    if (options.Copies > 1) {
        numOptions = cupsAddOption("copies", std::to_string(options.Copies).c_str(), numOptions, &opts);
        numOptions = cupsAddOption(
            "multiple-document-handling",
            options.Collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies", numOptions,
            &opts);
    }
    static const char* const sides[3] = {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
    if (options.Duplex > 0 && options.Duplex <= 2)
        numOptions = cupsAddOption("sides", sides[options.Duplex], numOptions, &opts);
    if (!options.Media.empty()) numOptions = cupsAddOption("media", options.Media.c_str(), numOptions, &opts);
    if (!options.Source.empty()) numOptions = cupsAddOption("media-source", options.Source.c_str(), numOptions, &opts);
    const int32_t job = SendJob(connection.Http, destination, fileName, title, numOptions, opts, error);
    cupsFreeOptions(numOptions, opts);
    return job;
}
