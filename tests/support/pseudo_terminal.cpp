/*
 * The pseudo-terminal (see pseudo_terminal.h).
 */
#include "support/pseudo_terminal.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/waiting.h"

namespace korvanel::testing {

PseudoTerminal::PseudoTerminal(int cols, int rows) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
        throw std::runtime_error("openpty failed");
    // Raw mode is set before anything is typed; otherwise the line discipline would echo input,
    // hold it until a line ends and translate CR.
    struct termios t {};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    reader_ = std::thread([this] {
        char buf[8192];
        while (!stop_.load()) {
            pollfd fd = {master, POLLIN, 0};
            // The 20 ms limit lets the loop notice stop_ even when nothing is written.
            if (poll(&fd, 1, 20) <= 0) continue;
            const ssize_t n = read(master, buf, sizeof buf);
            // Only the number of bytes is kept; the bytes themselves are dropped.
            if (n > 0) output_ += static_cast<std::size_t>(n);
            if (n < 0 && errno != EINTR && errno != EAGAIN) break;
        }
    });
}

// The writer is joined first, while the reader still drains output, and the descriptors close only
// after both threads have ended. Background text must therefore fit in the terminal or be read, or
// this waits.
PseudoTerminal::~PseudoTerminal() {
    waitTyped();
    stop_ = true;
    reader_.join();
    close(slave);
    close(master);
}

void PseudoTerminal::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(master, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw std::runtime_error("writing to the pseudo-terminal failed");
        }
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PseudoTerminal::typeInBackground(std::string bytes) {
    // Assigning to a thread that is still joinable would terminate the process, so earlier typing
    // is finished first.
    waitTyped();
    writer_ = std::thread([this, text = std::move(bytes)] { type(text); });
}

bool PseudoTerminal::waitReadable(std::size_t count) {
    return waitUntil(
        [&] {
            int waiting = 0;
            // FIONREAD counts the waiting bytes without consuming them.
            return ioctl(slave, FIONREAD, &waiting) == 0 &&
                   static_cast<std::size_t>(waiting) >= count;
        },
        kWaitMs, std::chrono::milliseconds(1));
}

void PseudoTerminal::waitTyped() {
    if (writer_.joinable()) writer_.join();
}

}  // namespace korvanel::testing
