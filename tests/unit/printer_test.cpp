// The printer with no spooler to reach: every call comes back at once with
// the reason, and nothing is written to the terminal.
#include "reports/printer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "settings.h"
#include "support/failure_text.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

// Sets an environment variable for one scope and puts the old value back,
// with the program's settings read again each time.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> old;
    ScopedEnv(const char* n, const std::string& value) : name(n) {
        if (const char* v = std::getenv(n)) old = v;
        ::setenv(n, value.c_str(), 1);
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

// A loopback TCP port with nothing listening on it.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST(PrinterWithoutSpooler, CheckAndSubmitGiveTheReasonAtOnce) {
    testing::TempDir dir;
    const std::string servers[] = {(dir.path / "no-cups.sock").string(),
                                   "127.0.0.1:" + std::to_string(closedPort())};
    for (const std::string& server : servers) {
        SCOPED_TRACE(server);
        ScopedEnv cups("CUPS_SERVER", server);
        ScopedEnv queue("KORVANEL_PRINTER", "korvanel-test");
        ::testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(testing::failureText(printer::check()),
                  std::optional<std::string>("no print spooler is running"));
        EXPECT_EQ(testing::failureText(printer::submit("line\r\n\f\r\n", "Korvanel report")),
                  std::optional<std::string>("no print spooler is running"));
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_LT(took, 1.0);
    }
}

}  // namespace
}  // namespace korvanel
