/*
 * The printer behind "LPT1:": the CUPS print spooler, through libcups.
 *
 * Rules kept here:
 *  - the queue is the one KORVANEL_PRINTER names, else the spooler's default
 *    destination (which honours lpoptions and the LPDEST and PRINTER
 *    settings); the spooler is the one CUPS_SERVER or client.conf names,
 *    looked up afresh for every check and job;
 *  - the bytes go to the queue unchanged, as one raw job: the report is
 *    already laid out for a line printer (CR LF line ends, a form feed line);
 *  - no call waits on the spooler without limit: connecting gives up after a
 *    few seconds, and so does every wait for an answer;
 *  - every failure comes back as a short reason for the screen, never as an
 *    error on the terminal.
 */
#include "reports/printer.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>

namespace korvanel::printer {
namespace {

constexpr int kConnectMs = 3000;
constexpr double kAnswerSeconds = 5.0;

// Gives up at the first timeout instead of waiting again.
int giveUp(http_t*, void*) {
    return 0;
}

struct Connection {
    http_t* http = nullptr;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (http != nullptr) httpClose(http);
    }
};

struct Destination {
    cups_dest_t* dest = nullptr;
    Destination() = default;
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
    ~Destination() {
        if (dest != nullptr) cupsFreeDests(1, dest);
    }
};

std::string queueSetting() {
    const char* name = std::getenv("KORVANEL_PRINTER");
    return name != nullptr ? std::string(name) : std::string();
}

std::string lastError() {
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? std::string(text) : std::string("no reason given");
}

// Connects to the spooler; the reason when none answers.
std::optional<std::string> connect(Connection& c) {
    cupsSetServer(nullptr);  // read CUPS_SERVER / client.conf again
    c.http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                          kConnectMs, nullptr);
    if (c.http == nullptr) return std::string("no print spooler is running");
    httpSetTimeout(c.http, kAnswerSeconds, giveUp, nullptr);
    return std::nullopt;
}

// Finds the queue the job goes to; the reason when there is none to use.
std::optional<std::string> findQueue(Connection& c, Destination& d) {
    const std::string wanted = queueSetting();
    d.dest = cupsGetNamedDest(c.http, wanted.empty() ? nullptr : wanted.c_str(), nullptr);
    if (d.dest == nullptr) {
        const ipp_status_t status = cupsLastError();
        if (status != IPP_STATUS_ERROR_NOT_FOUND && status != IPP_STATUS_OK)
            return "the print spooler did not answer (" + lastError() + ")";
        if (wanted.empty()) return std::string("no default printer is set");
        return "no printer queue named \"" + wanted + "\"";
    }
    const char* accepting =
        cupsGetOption("printer-is-accepting-jobs", d.dest->num_options, d.dest->options);
    if (accepting != nullptr && std::string(accepting) == "false")
        return "the printer queue \"" + std::string(d.dest->name) + "\" is not accepting jobs";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> check() {
    Connection c;
    if (auto failure = connect(c)) return failure;
    Destination d;
    return findQueue(c, d);
}

std::optional<std::string> submit(std::string_view bytes, std::string_view title) {
    Connection c;
    if (auto failure = connect(c)) return failure;
    Destination d;
    if (auto failure = findQueue(c, d)) return failure;

    const std::string jobTitle(title);
    const int job = cupsCreateJob(c.http, d.dest->name, jobTitle.c_str(), 0, nullptr);
    if (job == 0) return "the printer refused the job (" + lastError() + ")";

    if (cupsStartDocument(c.http, d.dest->name, job, jobTitle.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        return "the printer refused the job (" + lastError() + ")";
    }
    bool sent = true;
    constexpr std::size_t kChunk = 16384;
    for (std::size_t at = 0; at < bytes.size() && sent; at += kChunk) {
        const std::size_t n = std::min(kChunk, bytes.size() - at);
        sent = cupsWriteRequestData(c.http, bytes.data() + at, n) == HTTP_STATUS_CONTINUE;
    }
    const ipp_status_t finished = cupsFinishDocument(c.http, d.dest->name);
    if (!sent || finished >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
        cupsCancelJob2(c.http, d.dest->name, job, 0);
        return "the print job failed (" + lastError() + ")";
    }
    return std::nullopt;
}

}  // namespace korvanel::printer
