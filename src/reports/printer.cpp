/*
 * The printer behind "LPT1:": the CUPS print spooler, through libcups.
 *
 * Rules kept here:
 *  - the queue is the one KORVANEL_PRINTER names; else the user's default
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
 *    rather than letting libcups prompt for one.
 */
#include "reports/printer.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace korvanel::printer {
namespace {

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
        if (http != nullptr) httpClose(http);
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

// The destination named on a "Default" line of an lpoptions file.
std::string lpoptionsDefault(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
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
    std::string name = environment("KORVANEL_PRINTER");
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
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? std::string(text) : std::string("no reason given");
}

// Why a request on the connection got no answer.
std::string noAnswer(const Connection& c) {
    if (c.timedOut || httpError(c.http) == ETIMEDOUT)
        return std::string("the print spooler does not answer");
    return "the print spooler failed (" + lastError() + ")";
}

// Never asks for a password: libcups would prompt on the terminal.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

// Connects to the spooler; the reason when none answers.
std::optional<std::string> connect(Connection& c) {
    cupsSetPasswordCB2(noPassword, nullptr);
    cupsSetServer(nullptr);  // read CUPS_SERVER / client.conf again
    c.http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                          kConnectMs, nullptr);
    if (c.http == nullptr) return std::string("no print spooler is running");
    httpSetTimeout(c.http, kAnswerSeconds, giveUp, &c.timedOut);
    return std::nullopt;
}

// Finds the queue the job goes to and checks it takes jobs; the reason when
// there is none to use.
std::optional<std::string> findQueue(Connection& c, std::string* queue) {
    const std::string wanted = wantedQueue();
    ipp_t* request =
        ippNewRequest(wanted.empty() ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES);
    if (!wanted.empty()) {
        char uri[1024];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost",
                         ippPort(), "/printers/%s", wanted.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    }
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char* const kAttributes[] = {"printer-name", "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  kAttributes);

    ipp_t* response = cupsDoRequest(c.http, request, "/");
    if (response == nullptr) return noAnswer(c);
    const ipp_status_t status = ippGetStatusCode(response);
    std::optional<std::string> failure;
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        failure = wanted.empty() ? std::string("no default printer is set")
                                 : "no printer queue named \"" + wanted + "\"";
    } else if (status >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
        failure = "the print spooler refused (" + lastError() + ")";
    } else {
        ipp_attribute_t* name = ippFindAttribute(response, "printer-name", IPP_TAG_NAME);
        *queue = name != nullptr ? ippGetString(name, 0, nullptr) : wanted;
        ipp_attribute_t* accepting =
            ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        if (queue->empty()) {
            failure = std::string("no default printer is set");
        } else if (accepting != nullptr && !ippGetBoolean(accepting, 0)) {
            failure = "the printer queue \"" + *queue + "\" is not accepting jobs";
        }
    }
    ippDelete(response);
    return failure;
}

}  // namespace

std::optional<std::string> check() {
    Connection c;
    if (auto failure = connect(c)) return failure;
    std::string queue;
    return findQueue(c, &queue);
}

std::optional<std::string> submit(std::string_view bytes, std::string_view title) {
    Connection c;
    if (auto failure = connect(c)) return failure;
    std::string queue;
    if (auto failure = findQueue(c, &queue)) return failure;

    const std::string jobTitle(title);
    const int job = cupsCreateJob(c.http, queue.c_str(), jobTitle.c_str(), 0, nullptr);
    if (job == 0) {
        if (c.timedOut) return noAnswer(c);
        return "the printer refused the job (" + lastError() + ")";
    }
    // A job that cannot be completed is cancelled, unless the spooler has
    // stopped answering (a cancel would only wait again).
    const auto failed = [&](const std::string& what) {
        if (c.timedOut) return noAnswer(c);
        const std::string reason = what + " (" + lastError() + ")";
        cupsCancelJob2(c.http, queue.c_str(), job, 0);
        return reason;
    };
    if (cupsStartDocument(c.http, queue.c_str(), job, jobTitle.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE)
        return failed("the printer refused the job");
    constexpr std::size_t kChunk = 16384;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, bytes.size() - at);
        if (cupsWriteRequestData(c.http, bytes.data() + at, n) != HTTP_STATUS_CONTINUE)
            return failed("the print job failed");
    }
    if (cupsFinishDocument(c.http, queue.c_str()) >= IPP_STATUS_REDIRECTION_OTHER_SITE)
        return failed("the print job failed");
    return std::nullopt;
}

}  // namespace korvanel::printer
