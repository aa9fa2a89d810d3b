/*
 * The printer behind "LPT1:": the CUPS print spooler, through libcups.
 *
 * Rules kept here:
 *  - the queue is the one the printer setting (KORVANEL_PRINTER) names;
 *    else the user's default
 *    (the LPDEST or PRINTER setting, or the Default line of an lpoptions
 *    file); else the spooler's own default destination. The spooler is the
 *    one CUPS_SERVER or client.conf names, looked up afresh every time;
 *  - the bytes go to the queue unchanged, as one raw job: the report is
 *    already laid out for a line printer (CR LF line ends, a form feed line);
 *  - no call waits on the spooler without limit: connecting gives up after
 *    a few seconds and so does every wait for an answer. Only requests made
 *    on this module's own connection are used, so no library call opens a
 *    connection of its own without those limits;
 *  - every failure comes back as a short reason for the screen, never as
 *    text on the terminal; a spooler that wants a password is refused
 *    rather than letting libcups prompt for one;
 *  - libcups is loaded when a report first goes to the printer, not at
 *    start-up; a missing library, or one without a function used here,
 *    makes the printer unavailable with that as the reason.
 */
#include "reports/printer.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/shared_library.h"
#include "settings.h"

namespace korvanel::printer {
namespace {

constexpr const char* kLibrary = "libcups.so.2";

// The libcups functions this module calls, resolved when first needed.
struct CupsLibrary {
    decltype(&::cupsCancelJob2) cancelJob2;
    decltype(&::cupsCreateJob) createJob;
    decltype(&::cupsDoRequest) doRequest;
    decltype(&::cupsEncryption) encryption;
    decltype(&::cupsFinishDocument) finishDocument;
    decltype(&::cupsLastErrorString) lastErrorString;
    decltype(&::cupsServer) server;
    decltype(&::cupsSetPasswordCB2) setPasswordCB2;
    decltype(&::cupsSetServer) setServer;
    decltype(&::cupsStartDocument) startDocument;
    decltype(&::cupsUser) user;
    decltype(&::cupsWriteRequestData) writeRequestData;
    decltype(&::httpAssembleURIf) assembleURIf;
    decltype(&::httpClose) close;
    decltype(&::httpConnect2) connect2;
    decltype(&::httpError) error;
    decltype(&::httpSetTimeout) setTimeout;
    decltype(&::ippAddString) addString;
    decltype(&::ippAddStrings) addStrings;
    decltype(&::ippDelete) deleteIpp;
    decltype(&::ippFindAttribute) findAttribute;
    decltype(&::ippGetBoolean) getBoolean;
    decltype(&::ippGetStatusCode) getStatusCode;
    decltype(&::ippGetString) getString;
    decltype(&::ippNewRequest) newRequest;
    decltype(&::ippPort) port;
};

CupsLibrary gCups;
bool gCupsLoaded = false;

// Loads libcups on first use; the reason when it cannot be used. A failed
// attempt is made again next time, so a library installed meanwhile is found.
std::optional<std::string> loadCups() {
    if (gCupsLoaded) return std::nullopt;
    SharedLibrary library{kLibrary, "the CUPS library"};
    if (auto failure = openLibrary(library)) return failure;
    CupsLibrary& c = gCups;
    const auto need = [&](const char* name, auto& fn) { needFunction(library, name, fn); };
    need("cupsCancelJob2", c.cancelJob2);
    need("cupsCreateJob", c.createJob);
    need("cupsDoRequest", c.doRequest);
    need("cupsEncryption", c.encryption);
    need("cupsFinishDocument", c.finishDocument);
    need("cupsLastErrorString", c.lastErrorString);
    need("cupsServer", c.server);
    need("cupsSetPasswordCB2", c.setPasswordCB2);
    need("cupsSetServer", c.setServer);
    need("cupsStartDocument", c.startDocument);
    need("cupsUser", c.user);
    need("cupsWriteRequestData", c.writeRequestData);
    need("httpAssembleURIf", c.assembleURIf);
    need("httpClose", c.close);
    need("httpConnect2", c.connect2);
    need("httpError", c.error);
    need("httpSetTimeout", c.setTimeout);
    need("ippAddString", c.addString);
    need("ippAddStrings", c.addStrings);
    need("ippDelete", c.deleteIpp);
    need("ippFindAttribute", c.findAttribute);
    need("ippGetBoolean", c.getBoolean);
    need("ippGetStatusCode", c.getStatusCode);
    need("ippGetString", c.getString);
    need("ippNewRequest", c.newRequest);
    need("ippPort", c.port);
    if (auto failure = finishLoading(library)) return failure;
    gCupsLoaded = true;
    return std::nullopt;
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

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The queue part of "queue/instance".
std::string queuePart(const std::string& name) {
    return name.substr(0, name.find('/'));
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The buffer getline grows, freed however the reading ends.
struct LineBuffer {
    char* data = nullptr;
    std::size_t capacity = 0;
    LineBuffer() = default;
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
    ~LineBuffer() { std::free(data); }
};

// The destination named on a "Default" line of an lpoptions file. The file
// is read with stdio, so no C++ stream or locale machinery is linked in.
std::string lpoptionsDefault(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "re"));
    if (!in) return {};
    LineBuffer buffer;
    std::string line;
    for (;;) {
        const ssize_t n = ::getline(&buffer.data, &buffer.capacity, in.get());
        if (n <= 0) break;
        line.assign(buffer.data, static_cast<std::size_t>(n));
        if (line.back() == '\n') line.pop_back();
        if (line.size() > 8 &&
            (line.compare(0, 8, "Default ") == 0 || line.compare(0, 8, "default ") == 0)) {
            const std::size_t start = line.find_first_not_of(" \t", 8);
            if (start == std::string::npos) continue;
            const std::size_t end = line.find_first_of(" \t\r", start);
            return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
    }
    return {};
}

// The queue asked for by a setting; empty for the spooler's default.
std::string wantedQueue() {
    std::string name = settings().printer;
    if (name.empty()) name = environment("LPDEST");
    if (name.empty() && environment("PRINTER") != "lp") name = environment("PRINTER");
    if (name.empty() && !environment("HOME").empty())
        name = lpoptionsDefault(environment("HOME") + "/.cups/lpoptions");
    if (name.empty()) {
        const std::string root = environment("CUPS_SERVERROOT");
        name = lpoptionsDefault((root.empty() ? std::string("/etc/cups") : root) + "/lpoptions");
    }
    return queuePart(name);
}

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
std::optional<std::string> connect(Connection& c) {
    gCups.setPasswordCB2(noPassword, nullptr);
    gCups.setServer(nullptr);  // read CUPS_SERVER / client.conf again
    c.http = gCups.connect2(gCups.server(), gCups.port(), nullptr, AF_UNSPEC, gCups.encryption(), 1,
                            kConnectMs, nullptr);
    if (c.http == nullptr) return std::string("no print spooler is running");
    gCups.setTimeout(c.http, kAnswerSeconds, giveUp, &c.timedOut);
    return std::nullopt;
}

// Finds the queue the job goes to and checks it takes jobs; the reason when
// there is none to use.
std::optional<std::string> findQueue(Connection& c, std::string* queue) {
    const std::string wanted = wantedQueue();
    ipp_t* request =
        gCups.newRequest(wanted.empty() ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES);
    if (!wanted.empty()) {
        char uri[1024];
        gCups.assembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost",
                           gCups.port(), "/printers/%s", wanted.c_str());
        gCups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    }
    gCups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    gCups.user());
    static const char* const kAttributes[] = {"printer-name", "printer-is-accepting-jobs"};
    gCups.addStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                     nullptr, kAttributes);

    ipp_t* response = gCups.doRequest(c.http, request, "/");
    if (response == nullptr) return noAnswer(c);
    const ipp_status_t status = gCups.getStatusCode(response);
    std::optional<std::string> failure;
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        failure = wanted.empty() ? std::string("no default printer is set")
                                 : "no printer queue named \"" + wanted + "\"";
    } else if (status >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
        failure = "the print spooler refused (" + lastError() + ")";
    } else {
        ipp_attribute_t* name = gCups.findAttribute(response, "printer-name", IPP_TAG_NAME);
        *queue = name != nullptr ? gCups.getString(name, 0, nullptr) : wanted;
        ipp_attribute_t* accepting =
            gCups.findAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        if (queue->empty()) {
            failure = std::string("no default printer is set");
        } else if (accepting != nullptr && !gCups.getBoolean(accepting, 0)) {
            failure = "the printer queue \"" + *queue + "\" is not accepting jobs";
        }
    }
    gCups.deleteIpp(response);
    return failure;
}

}  // namespace

std::optional<std::string> check() {
    if (auto failure = loadCups()) return failure;
    Connection c;
    if (auto failure = connect(c)) return failure;
    std::string queue;
    return findQueue(c, &queue);
}

std::optional<std::string> submit(std::string_view bytes, std::string_view title) {
    if (auto failure = loadCups()) return failure;
    Connection c;
    if (auto failure = connect(c)) return failure;
    std::string queue;
    if (auto failure = findQueue(c, &queue)) return failure;

    const std::string jobTitle(title);
    const int job = gCups.createJob(c.http, queue.c_str(), jobTitle.c_str(), 0, nullptr);
    if (job == 0) {
        if (c.timedOut) return noAnswer(c);
        return "the printer refused the job (" + lastError() + ")";
    }
    // A job that cannot be completed is cancelled, unless the spooler has
    // stopped answering (a cancel would only wait again).
    const auto failed = [&](const std::string& what) {
        if (c.timedOut) return noAnswer(c);
        const std::string reason = what + " (" + lastError() + ")";
        gCups.cancelJob2(c.http, queue.c_str(), job, 0);
        return reason;
    };
    if (gCups.startDocument(c.http, queue.c_str(), job, jobTitle.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE)
        return failed("the printer refused the job");
    constexpr std::size_t kChunk = 16384;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, bytes.size() - at);
        if (gCups.writeRequestData(c.http, bytes.data() + at, n) != HTTP_STATUS_CONTINUE)
            return failed("the print job failed");
    }
    if (gCups.finishDocument(c.http, queue.c_str()) >= IPP_STATUS_REDIRECTION_OTHER_SITE)
        return failed("the print job failed");
    return std::nullopt;
}

}  // namespace korvanel::printer
