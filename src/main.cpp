/*
 * The program: reads the command line; with no arguments takes over the
 * terminal, runs the catalogue until it ends, gives the terminal back and
 * exits with the program's status. --help, --version, a wrong command line
 * and the export and import commands need no terminal.
 */
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "catalogue/lock.h"
#include "console/terminal.h"
#include "menu/command_line.h"
#include "menu/menu.h"
#include "settings.h"
#include "transfer/transfer.h"

namespace {

// The catalogue in the terminal, as the program runs with no arguments.
int runInTerminal() {
    using namespace korvanel;
    applySettings(settingsFromEnvironment());
    terminal::installSignalHandlers();
    // A second program on the same catalogue is refused before it takes the terminal.
    if (const std::optional<std::string> refusal = lockCatalogue()) {
        std::fprintf(stderr, "korvanel: %s\n", refusal->c_str());
        return kExitFailure;
    }
    std::string reason;
    std::optional<Backend> backend = terminal::start(&reason);
    if (!backend) {
        std::fprintf(stderr, "korvanel: %s\n", reason.c_str());
        return kExitFailure;
    }
    setBackend(std::move(*backend));
    std::string message;
    int status;
    try {
        status = runProgram(&message);
    } catch (...) {
        terminal::stop();
        throw;
    }
    terminal::stop();
    if (!message.empty()) std::fprintf(stderr, "korvanel: %s\n", message.c_str());
    return status;
}

// Runs what the command line asks for.
int runRequest(int argc, char** argv) {
    using namespace korvanel;
    const cli::Request request = cli::parse(
        argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>());
    switch (request.action) {
        case cli::Action::RunProgram:
            return runInTerminal();
        case cli::Action::Help:
            std::fwrite(cli::usage().data(), 1, cli::usage().size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitFailure;
        case cli::Action::Version:
            std::printf("%.*s\n", static_cast<int>(cli::versionLine().size()),
                        cli::versionLine().data());
            return std::fflush(stdout) == 0 ? 0 : kExitFailure;
        case cli::Action::Export:
            return exportCommand(request.file);
        case cli::Action::Import:
            return importCommand(request.file);
        case cli::Action::Wrong:
            break;
    }
    std::fprintf(stderr, "korvanel: %s\n", request.problem.c_str());
    std::fwrite(cli::usage().data(), 1, cli::usage().size(), stderr);
    return cli::kExitUsage;
}

}  // namespace

// Whatever goes wrong ends with a message of the program's own and status 1,
// never with an exception nobody catches.
int main(int argc, char** argv) {
    try {
        return runRequest(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("korvanel: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvanel: %s\n", e.what());
    }
    return korvanel::kExitFailure;
}
