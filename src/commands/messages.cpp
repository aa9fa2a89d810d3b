/*
 * How the commands speak (see messages.h).
 */
#include "commands/messages.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "console/visible.h"
#include "control.h"

namespace korvanel {

void complain(std::string_view message) {
    // The line feed is added after visibleText, so it is not escaped with the message.
    complainLines("korvanel: " + visibleText(message) + "\n");
}

void complainLines(std::string_view lines) {
    const std::string shown = visibleLines(lines);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fflush(stderr);
}

int failed(const Failure& failure) {
    complain(failure.message);
    return kExitFailure;
}

Status say(std::string_view text) {
    return sayAsIs(visibleLines(text));
}

Status sayAsIs(std::string_view text) {
    // Without this, a failure that sets no errno would be reported with an earlier call's error
    // instead of EIO.
    errno = 0;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    // stdout may be buffered, so a full disk can show only at the flush, after fwrite has counted
    // every byte.
    if (std::fflush(stdout) == 0 && written == text.size()) return Status::done();
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    Failure failure = Failure::ofErrno(error);
    failure.message = "could not write to standard output: " + failure.message;
    // Reported here, so a caller passing the returned failure to failed() would print it twice.
    complain(failure.message);
    return failure;
}

int doneAndSaid(std::string_view text) {
    (void)say(text);
    return 0;
}

}  // namespace korvanel
