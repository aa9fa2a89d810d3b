// Printing through a real CUPS scheduler: a private cupsd started for these
// tests (its own directories and a socket in a fresh directory, no network
// port, so neither a system scheduler nor one that other tests run at the
// same time is touched). Two queues, each with a port-9100 printer that the
// test itself runs on loopback as its device: a raw queue, whose printer
// must receive the report's bytes exactly, and a queue with the spooler's
// generic PDF driver, whose printer receives what the spooler's filters
// rendered from the report's text. Starting cupsd needs root; without it the
// tests say so in one line and are skipped. Also: a spooler that never
// answers, and the program going on with no spooler and no sound device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "reports/print_format.h"
#include "reports/printer.h"
#include "settings.h"
#include "support/catalogue_file.h"
#include "support/failure_text.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kQueue = "korvanel-test";
constexpr const char* kPdfQueue = "korvanel-test-pdf";
// The spooler's generic PDF printer (cups-filters): text is rendered by its
// filters, and the printer is sent PDF.
constexpr const char* kPdfDriver = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";
constexpr const char* kPdfText = KORVANEL_SOURCE_DIR "/tests/support/pdf_text.py";
// The system's python3, whose modules are the distribution's packages.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kMenuMark = "Select number...";
constexpr const char* kPausePrompt = "Press a key to continue, Esc for Menu.";

// Sets an environment variable (or removes it, for nullopt) for one scope.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> old;
    ScopedEnv(const char* n, std::optional<std::string> value) : name(n) {
        if (const char* v = std::getenv(n)) old = v;
        if (value) {
            ::setenv(n, value->c_str(), 1);
        } else {
            ::unsetenv(n);
        }
        applySettings(settingsFromEnvironment());
    }
    ~ScopedEnv() {
        if (old) {
            ::setenv(name.c_str(), old->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
        applySettings(settingsFromEnvironment());
    }
};

// Starts a program without a shell, its output going to a file.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& output) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Runs a program to its end; its exit status, -1 if it did not exit.
int run(const std::vector<std::string>& argv, const fs::path& output) {
    const pid_t pid = spawn(argv, output);
    if (pid < 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A printer speaking the port-9100 protocol on loopback: every connection is
// one job, its bytes complete when the sender closes.
class RawPrinter {
  public:
    RawPrinter() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(fd_, 4);
        socklen_t len = sizeof(a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawPrinter() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    RawPrinter(const RawPrinter&) = delete;
    RawPrinter& operator=(const RawPrinter&) = delete;

    int port() const { return port_; }

    // The next job's bytes, or nullopt when none arrives in time.
    std::optional<std::string> nextJob(int timeoutMs = kWaitMs) {
        std::unique_lock<std::mutex> lock(m_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return !jobs_.empty(); }))
            return std::nullopt;
        std::string job = std::move(jobs_.front());
        jobs_.pop_front();
        return job;
    }

  private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string job;
            char buf[4096];
            for (;;) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 100) == 0) {
                    if (stop_) break;
                    continue;
                }
                const ssize_t n = ::read(c, buf, sizeof(buf));
                if (n <= 0) break;
                job.append(buf, static_cast<std::size_t>(n));
            }
            ::close(c);
            std::lock_guard<std::mutex> lock(m_);
            jobs_.push_back(std::move(job));
            cv_.notify_all();
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> jobs_;
};

// A private CUPS scheduler: its own configuration, spool and log directories
// and a socket in a fresh directory, started in the foreground as a child.
class PrivateScheduler {
  public:
    // Starts the scheduler. Returns the one line saying why it cannot be
    // started here (not root, not installed): a reason to skip. A failure
    // of a scheduler that should have started goes to *failure instead.
    std::string start(std::string* failure) {
        if (::geteuid() != 0)
            return "needs root to start a private CUPS scheduler (cupsd): printer tests skipped";
        const std::optional<std::string> cupsd = findProgram("cupsd");
        const std::optional<std::string> lpadmin = findProgram("lpadmin");
        if (!cupsd || !lpadmin)
            return "cupsd or lpadmin not installed (packages cups, cups-client; see "
                   "scripts/setup.sh): printer tests skipped";
        lpadmin_ = *lpadmin;
        char pattern[] = "/tmp/korvanel-cups-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            *failure = "cannot make a directory for cupsd";
            return {};
        }
        dir = pattern;
        // The backends run as the lp user and must reach the spool files.
        ::chmod(dir.c_str(), 0755);
        for (const char* sub : {"etc", "spool", "spool/tmp", "cache", "state", "log"}) {
            fs::create_directories(dir / sub);
            ::chmod((dir / sub).c_str(), 0755);
        }
        socket = (dir / "cups.sock").string();
        std::ofstream(dir / "etc/cupsd.conf") << "LogLevel info\n"
                                              << "Listen " << socket << "\n"
                                              << "Browsing No\nWebInterface No\n"
                                              << "DefaultAuthType None\n"
                                              << "<Location />\n  Order allow,deny\n"
                                              << "  Allow all\n</Location>\n"
                                              << "<Policy default>\n  <Limit All>\n"
                                              << "    Order deny,allow\n  </Limit>\n"
                                              << "</Policy>\n";
        std::ofstream(dir / "etc/cups-files.conf")
            << "ServerRoot " << (dir / "etc").string() << "\n"
            << "RequestRoot " << (dir / "spool").string() << "\n"
            << "TempDir " << (dir / "spool/tmp").string() << "\n"
            << "CacheDir " << (dir / "cache").string() << "\n"
            << "StateDir " << (dir / "state").string() << "\n"
            << "ErrorLog " << (dir / "log/error_log").string() << "\n"
            << "AccessLog " << (dir / "log/access_log").string() << "\n"
            << "PageLog " << (dir / "log/page_log").string() << "\n"
            << "SystemGroup root\nFileDevice No\n";
        pid_ = spawn({*cupsd, "-f", "-c", (dir / "etc/cupsd.conf").string(), "-s",
                      (dir / "etc/cups-files.conf").string()},
                     dir / "log/cupsd.out");
        if (pid_ < 0) {
            *failure = "cannot start cupsd";
            return {};
        }
        bool ended = false;
        if (waitUntil(
                [&] {
                    int status = 0;
                    ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
                    return ended || answers();
                },
                kWaitMs, std::chrono::milliseconds(50)) &&
            !ended)
            return {};
        if (ended) {
            pid_ = -1;
            *failure = "cupsd ended at start: " + fileText(dir / "log/cupsd.out") +
                       fileText(dir / "log/error_log");
        } else {
            *failure = "cupsd did not start listening in time";
        }
        return {};
    }

    ~PrivateScheduler() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // lpadmin (or another CUPS tool next to it) on this scheduler; its status.
    int admin(std::vector<std::string> args, const std::string& tool = "lpadmin") {
        const fs::path program = fs::path(lpadmin_).parent_path() / tool;
        args.insert(args.begin(), {program.string(), "-h", socket});
        return run(args, dir / "log/admin.out");
    }
    std::string adminOutput() { return fileText(dir / "log/admin.out"); }

    fs::path dir;
    std::string socket;

  private:
    bool answers() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof(a.sun_path), "%s", socket.c_str());
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        ::close(fd);
        return ok;
    }

    pid_t pid_ = -1;
    std::string lpadmin_;
};

class PrinterSpooler : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scheduler = new PrivateScheduler;
        setupFailure = new std::string;
        pdfMissing = new std::string;
        skipReason = new std::string(scheduler->start(setupFailure));
        if (!skipReason->empty() || !setupFailure->empty()) return;
        printerDevice = new RawPrinter;
        const std::string uri = "socket://127.0.0.1:" + std::to_string(printerDevice->port());
        if (scheduler->admin({"-p", kQueue, "-E", "-v", uri, "-m", "raw"}) != 0)
            *setupFailure = "lpadmin could not add the test queue: " + scheduler->adminOutput();
        pdfDevice = new RawPrinter;
        const std::string pdfUri = "socket://127.0.0.1:" + std::to_string(pdfDevice->port());
        if (!fs::exists(kPdfDriver)) {
            *pdfMissing = std::string("needs the spooler's generic PDF driver ") + kPdfDriver +
                          ", which is not installed (package cups-filters; see scripts/setup.sh)";
        } else if (scheduler->admin({"-p", kPdfQueue, "-E", "-v", pdfUri, "-P", kPdfDriver}) != 0) {
            *setupFailure = "lpadmin could not add the PDF queue: " + scheduler->adminOutput();
        }
    }
    static void TearDownTestSuite() {
        delete printerDevice;
        delete pdfDevice;
        pdfDevice = nullptr;
        delete scheduler;
        delete skipReason;
        delete setupFailure;
        delete pdfMissing;
        pdfMissing = nullptr;
        printerDevice = nullptr;
        scheduler = nullptr;
        skipReason = nullptr;
        setupFailure = nullptr;
    }
    void SetUp() override {
        if (!skipReason->empty()) GTEST_SKIP() << *skipReason;
        if (!setupFailure->empty()) FAIL() << *setupFailure;
        env.emplace_back(std::make_unique<ScopedEnv>("CUPS_SERVER", scheduler->socket));
        env.emplace_back(std::make_unique<ScopedEnv>("KORVANEL_PRINTER", kQueue));
    }
    void setEnv(const char* name, std::optional<std::string> value) {
        env.emplace_back(std::make_unique<ScopedEnv>(name, std::move(value)));
    }
    // No job reached the device beyond those taken: a marker job sent to its
    // queue now is the next to arrive.
    void expectNoOtherJob(RawPrinter& device, const char* queue) {
        setEnv("KORVANEL_PRINTER", queue);
        setEnv("KORVANEL_PRINT_FORMAT", "raw");
        const std::string marker = "marker job\r\n";
        ASSERT_EQ(testing::failureText(printer::submit(marker, "Korvanel test marker")),
                  std::nullopt);
        EXPECT_EQ(device.nextJob(), std::optional<std::string>(marker))
            << "another job was printed";
    }

    static PrivateScheduler* scheduler;
    static RawPrinter* printerDevice;
    static RawPrinter* pdfDevice;
    static std::string* skipReason;
    static std::string* setupFailure;
    static std::string* pdfMissing;  // why the PDF queue is not there
    std::vector<std::unique_ptr<ScopedEnv>> env;
};

PrivateScheduler* PrinterSpooler::scheduler = nullptr;
RawPrinter* PrinterSpooler::printerDevice = nullptr;
RawPrinter* PrinterSpooler::pdfDevice = nullptr;
std::string* PrinterSpooler::skipReason = nullptr;
std::string* PrinterSpooler::setupFailure = nullptr;
std::string* PrinterSpooler::pdfMissing = nullptr;

// Why the PDF queue cannot be used, or its jobs' text not read back (the
// reader needs python3 with fontTools and pypdf); nullopt when both can.
std::optional<std::string> pdfQueueMissing(const std::string& driver, bool readBack) {
    if (!driver.empty()) return driver;
    if (!readBack) return std::nullopt;
    if (::access(kPython, X_OK) != 0) return std::string("needs python3, which is not installed");
    if (run({kPython, "-c", "import fontTools, pypdf"}, "/dev/null") != 0)
        return "needs the python3 modules fontTools and pypdf (packages python3-fonttools, "
               "python3-pypdf), which are not installed";
    return std::nullopt;
}

TEST_F(PrinterSpooler, JobArrivesAtThePrinterByteForByte) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    bytes += "\r\nA report line\r\n\f\r\n";
    bytes += std::string(100000, 'x');  // more than one write to the spooler
    EXPECT_EQ(testing::failureText(printer::check()), std::nullopt);
    ASSERT_EQ(testing::failureText(printer::submit(bytes, "Korvanel report")), std::nullopt);
    const std::optional<std::string> job = printerDevice->nextJob();
    ASSERT_TRUE(job.has_value()) << "no job reached the printer";
    EXPECT_TRUE(*job == bytes) << "received " << job->size() << " bytes of " << bytes.size();
}

TEST_F(PrinterSpooler, MissingOrRefusingQueuesGiveReasonsAndPrintNothing) {
    setEnv("KORVANEL_PRINTER", "korvanel-missing");
    EXPECT_EQ(testing::failureText(printer::check()),
              std::optional<std::string>("no printer queue named \"korvanel-missing\""));
    EXPECT_EQ(testing::failureText(printer::submit("x\r\n", "Korvanel report")),
              std::optional<std::string>("no printer queue named \"korvanel-missing\""));

    setEnv("KORVANEL_PRINTER", kQueue);
    ASSERT_EQ(scheduler->admin({kQueue}, "cupsreject"), 0) << scheduler->adminOutput();
    const std::optional<std::string> refused(
        "the printer queue \"korvanel-test\" is not accepting jobs");
    EXPECT_EQ(testing::failureText(printer::check()), refused);
    EXPECT_EQ(testing::failureText(printer::submit("not printed\r\n", "Korvanel report")), refused);
    ASSERT_EQ(scheduler->admin({kQueue}, "cupsaccept"), 0) << scheduler->adminOutput();

    EXPECT_EQ(testing::failureText(printer::check()), std::nullopt);
    ASSERT_EQ(testing::failureText(printer::submit("printed\r\n", "Korvanel report")),
              std::nullopt);
    EXPECT_EQ(printerDevice->nextJob(), std::optional<std::string>("printed\r\n"));
}

TEST_F(PrinterSpooler, WithoutASettingTheJobGoesToTheDefaultDestination) {
    setEnv("KORVANEL_PRINTER", std::nullopt);
    setEnv("LPDEST", std::nullopt);
    setEnv("PRINTER", std::nullopt);
    EXPECT_EQ(testing::failureText(printer::check()),
              std::optional<std::string>("no default printer (No default destination.)"));

    ASSERT_EQ(scheduler->admin({"-d", kQueue}), 0) << scheduler->adminOutput();
    EXPECT_EQ(testing::failureText(printer::check()), std::nullopt);
    ASSERT_EQ(testing::failureText(printer::submit("to the default\r\n", "Korvanel report")),
              std::nullopt);
    EXPECT_EQ(printerDevice->nextJob(), std::optional<std::string>("to the default\r\n"));

    // A user default comes first.
    setEnv("LPDEST", "korvanel-other");
    EXPECT_NE(testing::failureText(printer::check()), std::nullopt);
    setEnv("LPDEST", kQueue);
    EXPECT_EQ(testing::failureText(printer::check()), std::nullopt);
}

// The full list through option 6 in the built program: once to the printer,
// once to a file; the printer gets the file's lines with the 80-column rule.
TEST_F(PrinterSpooler, ReportThroughOptionSixArrivesAsTheReportFileHoldsIt) {
    KORVANEL_NEEDS("tmux");
    const std::string title60(60, 'L');  // 30 + 60 > 80: starts a line of its own
    const std::string title50(50, 'E');  // 30 + 50 = 80: an empty line follows
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kSentinelLine + "  1CM1Short title\r\n  2DR4" +
                                                title60 + "\r\n 12SF3" + title50 + "\r\n");
    TmuxSession s(dir.path,
                  {"CUPS_SERVER=" + scheduler->socket, std::string("KORVANEL_PRINTER=") + kQueue});
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("6");
    ASSERT_TRUE(s.waitForText("2  Printer")) << s.screen();
    s.typeLine("2");
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("5");
    ASSERT_TRUE(s.waitForText(kPausePrompt)) << s.screen();
    s.sendKeys({"Space"});
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    const std::optional<std::string> printed = printerDevice->nextJob();
    ASSERT_TRUE(printed.has_value()) << "no job reached the printer\n" << s.screen();

    s.typeLine("6");
    ASSERT_TRUE(s.waitForText("3  File")) << s.screen();
    s.typeLine("3");
    ASSERT_TRUE(s.waitForText("Enter name of file: ")) << s.screen();
    s.typeLine("report.txt");
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("5");
    ASSERT_TRUE(s.waitForText(kPausePrompt)) << s.screen();
    s.sendKeys({"Space"});
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0));

    const std::string file = readFileBytes(dir.path / "report.txt");
    const std::string line2 = "   2     2    R       DR      " + title60 + "\r\n";
    const std::string line3 = "   3    12   PG13     SF      " + title50 + "\r\n";
    ASSERT_NE(file.find(line2), std::string::npos) << file;
    ASSERT_NE(file.find(line3), std::string::npos) << file;
    ASSERT_EQ(file.substr(file.size() - 3), "\f\r\n");
    std::string expected = file;
    expected.replace(expected.find(line2), line2.size(),
                     "   2     2    R       DR      \r\n" + title60 + "\r\n");
    expected.replace(expected.find(line3), line3.size(), line3 + "\r\n");
    EXPECT_EQ(*printed, expected);
    expectNoOtherJob(*printerDevice, kQueue);
}

// Choosing the printer and then option 6 again before anything was written
// prints nothing: an empty job is never sent.
TEST_F(PrinterSpooler, APendingJobWithoutAReportIsNeverPrinted) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", catalogueOf({"  1CM1Short title"}));
    TmuxSession s(dir.path,
                  {"CUPS_SERVER=" + scheduler->socket, std::string("KORVANEL_PRINTER=") + kQueue});
    for (const char* choice : {"2", "1"}) {
        ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
        s.typeLine("6");
        ASSERT_TRUE(s.waitForText("2  Printer")) << s.screen();
        s.typeLine(choice);
    }
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0));
    expectNoOtherJob(*printerDevice, kQueue);
}

// The bytes of a catalogue whose titles hold letters, box pieces and a
// picture glyph of code page 437: "Café Noir", "╔═╗ Boxed ║", "☺ Smile".
const std::string kGlyphCatalogue = kSentinelLine +
                                    "  1CM1Caf\x82 Noir\r\n  2DR4\xc9\xcd\xbb Boxed \xba\r\n"
                                    " 12SF3\x01 Smile\r\n";

// One way of leaving the report channel pending after option 6 and then
// closing it: after the destination was chosen, each step waits for its
// text and types its line (none for nullptr); then the program is quit at
// the menu, or ended by SIGTERM where the path says so.
using Step = Turn;
struct ClosingPath {
    const char* name;
    std::vector<Step> steps;
    bool endSignal = false;
};

const ClosingPath kClosingPaths[] = {
    {"the restart after an addition (the add screen's legend)",
     {{kMenuMark, "8"},
      {"Enter Tape Volume: ", "5"},
      {"Enter Code (see below): ", "dr"},
      {"Enter Rating Number (see below): ", "1"},
      {"Enter Title: ", "Heat"},
      {"Add another title?", "n"},
      {"Database has been updated", nullptr}},
     false},
    {"option 6 again after the delete screen (its header)",
     {{kMenuMark, "9"},
      {"Type number: ", "2"},
      {"Delete which entry number? ", "1"},
      {"Delete (Y/N)?", "n"},
      {kMenuMark, "6"},
      {"2  Printer", "1"}},
     false},
    {"quitting after the add screen",
     {{kMenuMark, "8"}, {"Enter Tape Volume: ", ""}, {"There must be a Volume Number.", nullptr}},
     false},
    {"an end signal during the edit screen (its header)",
     {{kMenuMark, "9"},
      {"Type number: ", "1"},
      {"Edit which entry number? ", "1"},
      {"Enter new Volume Number: ", nullptr}},
     true},
};

// Runs the program on a catalogue, sends the next output to the printer
// ("2") or to report.txt ("3"), follows the path and ends the program.
void runClosingPath(const TempDir& dir, const std::string& spooler, const std::string& queue,
                    const std::string& destination, const ClosingPath& path) {
    writeFileBytes(dir.path / "videos.dat", kGlyphCatalogue);
    // The report file is the reference for the channel's bytes: the code
    // page's, whatever the locale.
    TmuxSession s(dir.path, {"CUPS_SERVER=" + spooler, "KORVANEL_PRINTER=" + queue,
                             "KORVANEL_REPORT_ENCODING=cp437"});
    std::vector<Step> steps = {{kMenuMark, "6"}, {"3  File", destination.c_str()}};
    if (destination == "3") steps.push_back({"Enter name of file: ", "report.txt"});
    steps.insert(steps.end(), path.steps.begin(), path.steps.end());
    converse(s, steps);
    if (path.endSignal) {
        ::kill(s.pid(), SIGTERM);
        EXPECT_EQ(s.waitForExit(), std::optional<int>(143)) << s.screen();
        return;
    }
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

// Whatever reached the raw printer's channel is printed, byte for byte as a
// report file receives it, however the channel closes.
TEST_F(PrinterSpooler, WhatTheChannelHoldsIsPrintedOnEveryWayItCloses) {
    KORVANEL_NEEDS("tmux");
    for (const ClosingPath& path : kClosingPaths) {
        SCOPED_TRACE(path.name);
        const TempDir fileRun;
        runClosingPath(fileRun, scheduler->socket, kQueue, "3", path);
        const std::string file = readFileBytes(fileRun.path / "report.txt");
        ASSERT_FALSE(file.empty()) << "the path wrote nothing to the channel";

        const TempDir printerRun;
        runClosingPath(printerRun, scheduler->socket, kQueue, "2", path);
        const std::optional<std::string> job = printerDevice->nextJob();
        ASSERT_TRUE(job.has_value()) << "nothing was printed";
        EXPECT_EQ(*job, file);
        expectNoOtherJob(*printerDevice, kQueue);
    }
}

// A job the spooler refuses when the channel ends is never dropped without a
// word: a restart shows the reason before it starts again, and quitting
// prints it when the terminal has been given back.
TEST_F(PrinterSpooler, AJobTheSpoolerRefusesIsToldOnARestartAndOnQuitting) {
    KORVANEL_NEEDS("tmux");
    struct Accepting {  // the queue takes jobs again however the test ends
        PrivateScheduler* scheduler;
        ~Accepting() { scheduler->admin({kQueue}, "cupsaccept"); }
    } accepting{scheduler};
    const std::string refused =
        "Cannot write LPT1: the printer queue \"korvanel-test\" is not accepting jobs";
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kGlyphCatalogue);
    TmuxSession s(dir.path,
                  {"CUPS_SERVER=" + scheduler->socket, std::string("KORVANEL_PRINTER=") + kQueue});
    const auto steps = [&](const std::vector<Step>& list) { converse(s, list); };
    steps({{kMenuMark, "6"}, {"2  Printer", "2"}, {kMenuMark, nullptr}});
    ASSERT_EQ(scheduler->admin({kQueue}, "cupsreject"), 0) << scheduler->adminOutput();
    steps({{kMenuMark, "8"},
           {"Enter Tape Volume: ", "5"},
           {"Enter Code (see below): ", "dr"},
           {"Enter Rating Number (see below): ", "1"},
           {"Enter Title: ", "Heat"},
           {"Add another title?", "n"},
           {refused.c_str(), nullptr},
           {"Database has been updated", nullptr}});
    ASSERT_EQ(scheduler->admin({kQueue}, "cupsaccept"), 0) << scheduler->adminOutput();
    steps({{kMenuMark, "6"}, {"2  Printer", "2"}, {kMenuMark, nullptr}});
    ASSERT_EQ(scheduler->admin({kQueue}, "cupsreject"), 0) << scheduler->adminOutput();
    steps({{kMenuMark, "8"}, {"Enter Tape Volume: ", ""}, {kMenuMark, "10"}});
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
    ASSERT_TRUE(s.waitForText("korvanel: Cannot write LPT1")) << s.screen();
    const std::vector<std::string> rows = s.lines();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ((rows[0] + rows[1]).substr(0, 10 + refused.size()), "korvanel: " + refused)
        << s.screen();
    ASSERT_EQ(scheduler->admin({kQueue}, "cupsaccept"), 0) << scheduler->adminOutput();
    expectNoOtherJob(*printerDevice, kQueue);
}

// Text lines with every run of blanks made one blank and none at either
// end, so a rendering's spacing does not matter.
std::vector<std::string> wordLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    bool blank = false;
    for (const char c : text + "\n") {
        if (c == '\n' || c == '\f') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
            blank = false;
        } else if (c == ' ' || c == '\t') {
            blank = !line.empty();
        } else {
            if (blank) line += ' ';
            blank = false;
            line += c;
        }
    }
    return lines;
}

// The text of a job the PDF printer received (pages separated by form
// feeds), read back through a file in dir; a line saying why when the job
// holds no PDF or its text cannot be read.
std::string renderedText(const std::string& job, const fs::path& dir) {
    // The driver wraps the PDF in printer job language commands.
    const std::size_t start = job.find("%PDF-");
    const std::size_t end = job.rfind("%%EOF");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return "not rendered: " + job.substr(0, 200);
    writeFileBytes(dir / "job.pdf", job.substr(start, end + 5 - start));
    const fs::path textFile = dir / "job.txt";
    if (run({kPython, kPdfText, (dir / "job.pdf").string()}, textFile) != 0)
        return "unreadable: " + fileText(textFile);
    return fileText(textFile);
}

// A queue with a driver gets the report as text: the spooler's filters
// render it, the printer receives PDF, and the PDF's text is the report as
// the screen shows it, one page for its form feed.
TEST_F(PrinterSpooler, AQueueWithADriverPrintsTheReportRenderedAsTheScreenShowsIt) {
    KORVANEL_NEEDS("tmux");
    KORVANEL_SKIP_IF(pdfQueueMissing(*pdfMissing, true));
    const ClosingPath fullList = {"the full list", {{kMenuMark, "5"}, {kPausePrompt, ""}}};
    const TempDir fileRun;
    runClosingPath(fileRun, scheduler->socket, kPdfQueue, "3", fullList);
    const std::string file = readFileBytes(fileRun.path / "report.txt");
    ASSERT_NE(file.find("Caf\x82 Noir"), std::string::npos) << file;

    const TempDir printerRun;
    runClosingPath(printerRun, scheduler->socket, kPdfQueue, "2", fullList);
    const std::optional<std::string> job = pdfDevice->nextJob(60000);
    ASSERT_TRUE(job.has_value()) << "nothing was printed\n"
                                 << fileText(scheduler->dir / "log/error_log");
    const std::string text = renderedText(*job, printerRun.path);

    // The report file's lines as the screen shows them, the form feed line
    // left out: it is the page's end.
    std::string expected;
    std::size_t at = 0;
    for (std::size_t end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = file.substr(at, end - at);
        if (line != "\f") expected += cp437::glyphText(line) + "\n";
    }
    expected = [&] {
        std::string words;
        for (const std::string& line : wordLines(expected)) words += line + "\n";
        return words;
    }();
    std::string printed;
    for (const std::string& line : wordLines(text)) printed += line + "\n";
    EXPECT_EQ(printed, expected);
    EXPECT_NE(printed.find("Caf\u00e9 Noir"), std::string::npos);
    EXPECT_NE(printed.find("\u2554\u2550\u2557 Boxed \u2551"), std::string::npos);
    EXPECT_NE(printed.find("\u263a Smile"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 0) << "one page for one form feed";
}

// Each form feed line ends one page of the rendering, and nothing follows
// the last.
TEST_F(PrinterSpooler, EachFormFeedOfATextJobEndsOnePage) {
    KORVANEL_SKIP_IF(pdfQueueMissing(*pdfMissing, true));
    setEnv("KORVANEL_PRINTER", kPdfQueue);
    ASSERT_EQ(testing::failureText(printer::submit(
                  "page one \x82\r\n\f\r\npage two \xc9\xcd\xbb\r\n\f\r\n", "Korvanel report")),
              std::nullopt);
    const std::optional<std::string> job = pdfDevice->nextJob(60000);
    ASSERT_TRUE(job.has_value()) << fileText(scheduler->dir / "log/error_log");
    const TempDir dir;
    EXPECT_EQ(renderedText(*job, dir.path), "page one \u00e9\fpage two \u2554\u2550\u2557");
}

// KORVANEL_PRINT_FORMAT overrides the queue's own format both ways, and a
// value that is neither is refused with the reason.
TEST_F(PrinterSpooler, TheFormatSettingOverridesTheQueue) {
    KORVANEL_SKIP_IF(pdfQueueMissing(*pdfMissing, false));
    const std::string bytes = "Caf\x82 \xc9\xcd\xbb \x01\r\nline two\r\n\f\r\n";
    setEnv("KORVANEL_PRINT_FORMAT", "text");
    ASSERT_EQ(testing::failureText(printer::submit(bytes, "Korvanel report")), std::nullopt);
    EXPECT_EQ(printerDevice->nextJob(),
              std::optional<std::string>("Caf\u00e9 \u2554\u2550\u2557 \u263a\nline two\n\f"));

    setEnv("KORVANEL_PRINT_FORMAT", "raw");
    setEnv("KORVANEL_PRINTER", kPdfQueue);
    ASSERT_EQ(testing::failureText(printer::submit(bytes, "Korvanel report")), std::nullopt);
    EXPECT_EQ(pdfDevice->nextJob(), std::optional<std::string>(bytes));

    setEnv("KORVANEL_PRINT_FORMAT", "pdf");
    const std::optional<std::string> refused("KORVANEL_PRINT_FORMAT must be raw or text");
    EXPECT_EQ(testing::failureText(printer::check()), refused);
    EXPECT_EQ(testing::failureText(printer::submit(bytes, "Korvanel report")), refused);
    expectNoOtherJob(*pdfDevice, kPdfQueue);
}

// A spooler that takes the connection and never answers: the check gives up
// within its limits and says so.
TEST(PrinterHungSpooler, CheckGivesUpAndSaysTheSpoolerDoesNotAnswer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ScopedEnv server("CUPS_SERVER", "127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    ScopedEnv name("KORVANEL_PRINTER", "korvanel-test");
    const auto start = Clock::now();
    EXPECT_EQ(testing::failureText(printer::check()),
              std::optional<std::string>("the print spooler does not answer"));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 10.0);
    ::close(fd);
}

// No spooler and no sound device: option 6's printer choice shows the reason
// for 3 seconds and puts the channel back on the screen; the chime falls back
// to the bell; the program goes on and quits normally.
TEST(PrinterNoSpooler, ProgramShowsTheReasonAndGoesOn) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", catalogueOf({"  1CM1Short title"}));
    TmuxSession s(dir.path, {"CUPS_SERVER=" + (dir.path / "no-cups.sock").string(),
                             "KORVANEL_PRINTER=korvanel-test", "KORVANEL_SOUND=on",
                             "KORVANEL_AUDIO_DEVICE=korvanel_no_such_device"});
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("6");
    ASSERT_TRUE(s.waitForText("2  Printer")) << s.screen();
    const auto chosen = Clock::now();
    s.typeLine("2");
    ASSERT_TRUE(s.waitForText("no print spooler is running")) << s.screen();
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    const double shown = std::chrono::duration<double>(Clock::now() - chosen).count();
    EXPECT_GE(shown, 3.0);
    EXPECT_LT(shown, 6.0);
    s.typeLine("5");  // the report goes to the screen
    ASSERT_TRUE(s.waitForText("Short title")) << s.screen();
    ASSERT_TRUE(s.waitForText(kPausePrompt)) << s.screen();
    s.sendKeys({"Space"});
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

}  // namespace
}  // namespace korvanel::testing
