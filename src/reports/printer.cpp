/*
 * The printer behind "LPT1:": the CUPS print spooler, through libcups.
 *
 * Rules kept here:
 *  - the queue is the one KORVANEL_PRINTER names ("queue" or
 *    "queue/instance"); else libcups's default destination (LPDEST, PRINTER,
 *    the Default line of an lpoptions file, the spooler's own default). The
 *    spooler is the one CUPS_SERVER or client.conf names, looked up afresh
 *    every time;
 *  - a queue with no driver (or a text-only printer) is sent the bytes
 *    unchanged, as one raw job: the report is already laid out for a line
 *    printer. Any other queue is sent the report as UTF-8 text for its
 *    filters to render (see print_format.h); KORVANEL_PRINT_FORMAT forces
 *    either;
 *  - no call waits on the spooler without limit: connecting gives up after
 *    a few seconds and so does every wait for an answer. Every request is
 *    made on this module's own connection;
 *  - every failure comes back as a short reason for the screen, never as
 *    text on the terminal; a spooler that wants a password is refused
 *    rather than letting libcups prompt for one;
 *  - libcups is loaded when a report first goes to the printer, not at
 *    start-up; a missing library, or one without a function used here,
 *    makes the printer unavailable with that as the reason.
 *
 * Process-wide: libcups and the functions taken from it (gCupsLibrary,
 * gCups), loaded at the first use and kept for the rest of the run, since
 * loading a library again for every report would gain nothing.
 */
#include "reports/printer.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/shared_library.h"
#include "reports/print_format.h"
#include "settings.h"

namespace korvanel::printer {
namespace {

constexpr const char* kLibrary = "libcups.so.2";
constexpr const char* kTextFormat = "text/plain;charset=utf-8";

// The libcups functions this module calls, resolved when first needed.
struct CupsLibrary {
    decltype(&::cupsCancelDestJob) cancelDestJob;
    decltype(&::cupsCopyDestInfo) copyDestInfo;
    decltype(&::cupsCreateDestJob) createDestJob;
    decltype(&::cupsDoRequest) doRequest;
    decltype(&::cupsEncryption) encryption;
    decltype(&::cupsFindDestSupported) findDestSupported;
    decltype(&::cupsFinishDestDocument) finishDestDocument;
    decltype(&::cupsFreeDestInfo) freeDestInfo;
    decltype(&::cupsFreeDests) freeDests;
    decltype(&::cupsGetNamedDest) getNamedDest;
    decltype(&::cupsGetOption) getOption;
    decltype(&::cupsLastError) lastError;
    decltype(&::cupsLastErrorString) lastErrorString;
    decltype(&::cupsServer) server;
    decltype(&::cupsSetPasswordCB2) setPasswordCB2;
    decltype(&::cupsSetServer) setServer;
    decltype(&::cupsStartDestDocument) startDestDocument;
    decltype(&::cupsUser) user;
    decltype(&::cupsWriteRequestData) writeRequestData;
    decltype(&::httpAssembleURIf) assembleURIf;
    decltype(&::httpClose) close;
    decltype(&::httpConnect2) connect2;
    decltype(&::httpError) error;
    decltype(&::httpSetTimeout) setTimeout;
    decltype(&::ippAddString) addString;
    decltype(&::ippContainsString) containsString;
    decltype(&::ippDelete) deleteIpp;
    decltype(&::ippGetStatusCode) getStatusCode;
    decltype(&::ippNewRequest) newRequest;
    decltype(&::ippPort) port;
};

CupsLibrary gCups;
SharedLibrary gCupsLibrary{kLibrary, "the CUPS library", "libcups2"};

// Loads libcups on first use; the reason when it cannot be used.
Status loadCups() {
    return loadLibrary(gCupsLibrary, [](auto need) {
        need("cupsCancelDestJob", gCups.cancelDestJob);
        need("cupsCopyDestInfo", gCups.copyDestInfo);
        need("cupsCreateDestJob", gCups.createDestJob);
        need("cupsDoRequest", gCups.doRequest);
        need("cupsEncryption", gCups.encryption);
        need("cupsFindDestSupported", gCups.findDestSupported);
        need("cupsFinishDestDocument", gCups.finishDestDocument);
        need("cupsFreeDestInfo", gCups.freeDestInfo);
        need("cupsFreeDests", gCups.freeDests);
        need("cupsGetNamedDest", gCups.getNamedDest);
        need("cupsGetOption", gCups.getOption);
        need("cupsLastError", gCups.lastError);
        need("cupsLastErrorString", gCups.lastErrorString);
        need("cupsServer", gCups.server);
        need("cupsSetPasswordCB2", gCups.setPasswordCB2);
        need("cupsSetServer", gCups.setServer);
        need("cupsStartDestDocument", gCups.startDestDocument);
        need("cupsUser", gCups.user);
        need("cupsWriteRequestData", gCups.writeRequestData);
        need("httpAssembleURIf", gCups.assembleURIf);
        need("httpClose", gCups.close);
        need("httpConnect2", gCups.connect2);
        need("httpError", gCups.error);
        need("httpSetTimeout", gCups.setTimeout);
        need("ippAddString", gCups.addString);
        need("ippContainsString", gCups.containsString);
        need("ippDelete", gCups.deleteIpp);
        need("ippGetStatusCode", gCups.getStatusCode);
        need("ippNewRequest", gCups.newRequest);
        need("ippPort", gCups.port);
    });
}

constexpr int kConnectMs = 3000;
constexpr double kAnswerSeconds = 5.0;

// Gives up at the first timeout instead of waiting again, and notes it.
int giveUp(http_t*, void* timedOut) {
    *static_cast<bool*>(timedOut) = true;
    return 0;
}

struct Connection {
    http_t* http = nullptr;
    bool timedOut = false;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (http != nullptr) gCups.close(http);
    }
};

// A destination and what the spooler says it supports, freed together.
struct Destination {
    cups_dest_t* dest = nullptr;
    cups_dinfo_t* info = nullptr;
    PrintFormat format = PrintFormat::Raw;
    Destination() = default;
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
    ~Destination() {
        if (info != nullptr) gCups.freeDestInfo(info);
        if (dest != nullptr) gCups.freeDests(1, dest);
    }
};

std::string lastError() {
    const char* text = gCups.lastErrorString();
    return text != nullptr && *text != '\0' ? std::string(text) : std::string("no reason given");
}

// Why a request on the connection got no answer.
std::string noAnswer(const Connection& c) {
    if (c.timedOut || gCups.error(c.http) == ETIMEDOUT)
        return std::string("the print spooler does not answer");
    return "the print spooler failed (" + lastError() + ")";
}

// Never asks for a password: libcups would prompt on the terminal.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

// Connects to the spooler; the reason when none answers.
Status connect(Connection& c) {
    gCups.setPasswordCB2(noPassword, nullptr);
    gCups.setServer(nullptr);  // read CUPS_SERVER / client.conf again
    c.http = gCups.connect2(gCups.server(), gCups.port(), nullptr, AF_UNSPEC, gCups.encryption(), 1,
                            kConnectMs, nullptr);
    if (c.http == nullptr) return Failure::because("no print spooler is running");
    gCups.setTimeout(c.http, kAnswerSeconds, giveUp, &c.timedOut);
    return Status::done();
}

// Why the destination could not be had from the spooler.
std::string lookupFailure(const Connection& c, const std::string& wanted) {
    if (c.timedOut) return noAnswer(c);
    if (gCups.lastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        if (!wanted.empty()) return "no printer queue named \"" + wanted + "\"";
        return "no default printer (" + lastError() + ")";
    }
    if (gCups.lastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
        gCups.lastError() == IPP_STATUS_ERROR_INTERNAL)
        return noAnswer(c);
    return "the print spooler refused (" + lastError() + ")";
}

// Asks the spooler, on the connection and within its time limits, whether it
// has the named queue; the reason when it has not. libcups's own lookup of a
// queue its spooler lacks goes on to search the network, on a connection of
// its own that waits on a spooler without limit.
Status checkQueueExists(Connection& c, const std::string& queue) {
    ipp_t* request = gCups.newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[1024];
    gCups.assembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost",
                       gCups.port(), "/printers/%s", queue.c_str());
    gCups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    gCups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    gCups.user());
    gCups.addString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                    "printer-name");
    ipp_t* response = gCups.doRequest(c.http, request, "/");
    if (response == nullptr) return Failure::because(noAnswer(c));
    const ipp_status_t status = gCups.getStatusCode(response);
    gCups.deleteIpp(response);
    if (status > IPP_STATUS_OK_CONFLICTING) return Failure::because(lookupFailure(c, queue));
    return Status::done();
}

// Finds the destination, checks it takes jobs and chooses the job's format;
// the reason when there is none to use.
Status findDestination(Connection& c, Destination& d) {
    const std::optional<PrintFormat> setting = formatSetting(settings().printFormat);
    if (!setting) return Failure::because("KORVANEL_PRINT_FORMAT must be raw or text");
    const std::string& wanted = settings().printer;
    const std::size_t slash = wanted.find('/');
    const std::string queue = wanted.substr(0, slash);
    const std::string instance = slash == std::string::npos ? "" : wanted.substr(slash + 1);
    if (!queue.empty())
        if (Status step = checkQueueExists(c, queue); !step) return step;
    d.dest = gCups.getNamedDest(c.http, queue.empty() ? nullptr : queue.c_str(),
                                instance.empty() ? nullptr : instance.c_str());
    if (d.dest == nullptr) return Failure::because(lookupFailure(c, queue));
    const char* accepting =
        gCups.getOption("printer-is-accepting-jobs", d.dest->num_options, d.dest->options);
    if (accepting != nullptr && std::strcmp(accepting, "false") == 0)
        return Failure::because("the printer queue \"" + std::string(d.dest->name) +
                                "\" is not accepting jobs");
    d.info = gCups.copyDestInfo(c.http, d.dest);
    if (d.info == nullptr) return Failure::because(lookupFailure(c, d.dest->name));
    if (*setting != PrintFormat::Automatic) {
        d.format = *setting;
        return Status::done();
    }
    const char* model =
        gCups.getOption("printer-make-and-model", d.dest->num_options, d.dest->options);
    ipp_attribute_t* formats = gCups.findDestSupported(c.http, d.dest, d.info, "document-format");
    const bool takesText = formats != nullptr && gCups.containsString(formats, "text/plain") != 0;
    d.format = formatForQueue(model != nullptr ? model : "", takesText);
    return Status::done();
}

// Sends one document's bytes as the job's only document.
Status sendDocument(Connection& c, Destination& d, int job, const std::string& title,
                    std::string_view bytes) {
    const char* format = d.format == PrintFormat::Text ? kTextFormat : CUPS_FORMAT_RAW;
    if (gCups.startDestDocument(c.http, d.dest, d.info, job, title.c_str(), format, 0, nullptr,
                                1) != HTTP_STATUS_CONTINUE)
        return Failure::because("the printer refused the job");
    constexpr std::size_t kChunk = 16384;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, bytes.size() - at);
        if (gCups.writeRequestData(c.http, bytes.data() + at, n) != HTTP_STATUS_CONTINUE)
            return Failure::because("the print job failed");
    }
    if (gCups.finishDestDocument(c.http, d.dest, d.info) > IPP_STATUS_OK_CONFLICTING)
        return Failure::because("the print job failed");
    return Status::done();
}

}  // namespace

Status check() {
    if (Status step = loadCups(); !step) return step;
    Connection c;
    if (Status step = connect(c); !step) return step;
    Destination d;
    return findDestination(c, d);
}

Status submit(std::string_view bytes, std::string_view title) {
    if (Status step = loadCups(); !step) return step;
    Connection c;
    if (Status step = connect(c); !step) return step;
    Destination d;
    if (Status step = findDestination(c, d); !step) return step;

    const std::string jobTitle(title);
    int job = 0;
    if (gCups.createDestJob(c.http, d.dest, d.info, &job, jobTitle.c_str(), 0, nullptr) >
            IPP_STATUS_OK_CONFLICTING ||
        job == 0) {
        if (c.timedOut) return Failure::because(noAnswer(c));
        return Failure::because("the printer refused the job (" + lastError() + ")");
    }
    const std::string text = d.format == PrintFormat::Text ? reportText(bytes) : std::string();
    const Status sent =
        sendDocument(c, d, job, jobTitle, d.format == PrintFormat::Text ? text : bytes);
    if (sent) return sent;
    // A job that cannot be completed is cancelled, unless the spooler has
    // stopped answering (a cancel would only wait again).
    if (c.timedOut) return Failure::because(noAnswer(c));
    const Failure failure = Failure::because(sent.message() + " (" + lastError() + ")");
    gCups.cancelDestJob(c.http, d.dest, job);
    return failure;
}

}  // namespace korvanel::printer
