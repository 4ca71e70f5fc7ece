#include "platform/print/CupsClient.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <cups/cups.h>

namespace {

constexpr int kConnectMs = 2000;
constexpr double kReadSeconds = 3.0;
// Capabilities are read only within this much time of the start; later printers get defaults.
constexpr auto kListBudget = std::chrono::seconds(6);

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

}  // namespace

std::vector<TCupsDestination> CupsDestinations() {
    std::vector<TCupsDestination> result;
    Connection connection;
    if (!connection.Http) return result;
    const auto start = std::chrono::steady_clock::now();
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(connection.Http, &dests);
    for (int i = 0; i < count; ++i) {
        cups_dest_t* dest = &dests[i];
        if (dest->instance) continue;
        TCupsDestination d;
        d.Name = dest->name;
        d.IsDefault = dest->is_default != 0;
        if (const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options)) d.DeviceUri = uri;
        if (std::chrono::steady_clock::now() - start < kListBudget) ReadCapabilities(connection.Http, dest, d);
        result.push_back(std::move(d));
    }
    cupsFreeDests(count, dests);
    return result;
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
    const int job =
        cupsPrintFile2(connection.Http, destination.c_str(), fileName.c_str(), title.c_str(), numOptions, opts);
    cupsFreeOptions(numOptions, opts);
    if (job <= 0) {
        error = cupsLastErrorString() ? cupsLastErrorString() : "The print server refused the job.";
        return 0;
    }
    return job;
}
