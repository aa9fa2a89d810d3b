/*
 * Finding the programs tests need (see tools.h). A program counts as here
 * when an executable file of its name is found; strace must also be able to
 * trace a child, which a container's ptrace rules may forbid.
 */
#include "support/tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

// POSIX leaves this declaration to the program. posix_spawn below needs it to give strace the
// tests' own environment.
extern char** environ;

namespace korvanel::testing {

std::optional<std::string> findProgram(std::string_view name) {
    const char* given = std::getenv("PATH");
    std::string path = given != nullptr ? given : "";
    // Added last, so a folder named in PATH wins over these two. With PATH unset the string starts
    // with a colon, and the loop passes over that empty entry.
    path += ":/usr/sbin:/sbin";
    std::size_t start = 0;
    while (start <= path.size()) {
        // After the last entry find gives npos, which min cuts to the length; start then becomes
        // length + 1 and the loop ends.
        const std::size_t end = std::min(path.find(':', start), path.size());
        if (end > start) {
            const std::filesystem::path candidate =
                std::filesystem::path(path.substr(start, end - start)) / name;
            std::error_code ec;
            // The file test is needed beside access, as a folder may carry the execute bit too;
            // with ec, an error counts as not found instead of throwing.
            if (std::filesystem::is_regular_file(candidate, ec) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> missingPrograms(std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (!findProgram(name))
            return "needs " + std::string(name) +
                   ", which is not installed (bash scripts/setup.sh --tests installs it)";
    }
    return std::nullopt;
}

std::optional<std::string> straceCannotTrace() {
    const std::optional<std::string> strace = findProgram("strace");
    if (!strace) return missingPrograms({"strace"});
    std::string program = *strace;
    // strace exits with the status of the program it ran, so 0 from /bin/true means the trace
    // worked from start to end.
    const char* argv[] = {program.c_str(), "-qq",       "-o",   "/dev/null", "-e",
                          "trace=none",    "/bin/true", nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int rc = posix_spawn(&child, argv[0], &quiet, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    if (rc == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0)
        return std::nullopt;
    return std::string("strace cannot trace here (a ptrace restriction in the way)");
}

}  // namespace korvanel::testing
