/*
 * The program: reads the command line; without a command takes over the
 * terminal, runs the catalogue until it ends, gives the terminal back and
 * exits with the program's status. --help, --version, a wrong command line
 * and the commands need no terminal. The catalogue is the file -f names,
 * else the one KORVANEL_FILE names, else videos.dat; its folder must exist.
 */
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/fileops.h"
#include "catalogue/lock.h"
#include "console/visible.h"
#include "console/terminal.h"
#include "menu/command_line.h"
#include "menu/menu.h"
#include "settings.h"
#include "transfer/transfer.h"
#include "transfer/versions.h"

namespace {

// The catalogue in the terminal, as the program runs with no arguments.
int runInTerminal() {
    using namespace korvanel;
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

// Chooses the catalogue under the settings in force; the reason when its
// folder is not there.
std::optional<std::string> prepareCatalogue(const std::string& named) {
    using namespace korvanel;
    const std::string& file = !named.empty()                      ? named
                              : !settings().catalogueFile.empty() ? settings().catalogueFile
                                                                  : std::string(kCatalogueFile);
    chooseCatalogueFile(file);
    return missingCatalogueFolder();
}

// Runs what the command line asks for.
int runRequest(int argc, char** argv) {
    using namespace korvanel;
    const cli::Request request = cli::parse(
        argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>());
    const bool opensCatalogue = request.action != cli::Action::Help &&
                                request.action != cli::Action::Version &&
                                request.action != cli::Action::Wrong;
    if (opensCatalogue) {
        // A setting whose value is refused ends it as a wrong command line does.
        Result<Settings> chosen = readSettings();
        if (!chosen) {
            std::fprintf(stderr, "korvanel: %s\n", visibleText(chosen.message()).c_str());
            return cli::kExitUsage;
        }
        applySettings(std::move(*chosen));
        if (const std::optional<std::string> problem = prepareCatalogue(request.catalogue)) {
            std::fprintf(stderr, "korvanel: %s\n", problem->c_str());
            return kExitFailure;
        }
    }
    switch (request.action) {
        case cli::Action::RunProgram:
            return runInTerminal();
        case cli::Action::Help:
            std::fwrite(cli::usage().data(), 1, cli::usage().size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitFailure;
        case cli::Action::Version:
            std::fwrite(cli::versionText().data(), 1, cli::versionText().size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitFailure;
        case cli::Action::Export:
            return request.bom ? exportWithMarkCommand(request.file) : exportCommand(request.file);
        case cli::Action::Import:
            return request.replace ? replaceCommand(request.file) : importCommand(request.file);
        case cli::Action::History:
            return historyCommand();
        case cli::Action::Undo:
        case cli::Action::Restore:
            return restoreCommand(request.version);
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
