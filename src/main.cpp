/*
 * The program: reads the command line and does the one thing it asks.
 * Without a command it takes over the terminal, runs the catalogue until it
 * ends, gives the terminal back and exits with the program's status.
 * --help, --version, a wrong command line and the commands need no
 * terminal. The catalogue is the file -f names, else the one KORVANEL_FILE
 * names, else videos.dat; its folder must exist.
 */
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalogue/fileops.h"
#include "catalogue/lock.h"
#include "commands/command_line.h"
#include "commands/export.h"
#include "commands/finding.h"
#include "commands/history.h"
#include "commands/import.h"
#include "commands/messages.h"
#include "console/terminal.h"
#include "menu/menu.h"
#include "settings.h"

namespace {

// The catalogue in the terminal, as the program runs with no arguments.
int runInTerminal() {
    using namespace korvanel;
    terminal::installSignalHandlers();
    // A second program on the same catalogue is refused before it takes the terminal.
    if (const Status locked = lockCatalogue(); !locked) {
        complain(locked.message());
        return kExitFailure;
    }
    Result<Backend> backend = terminal::start();
    if (!backend) {
        complain(backend.message());
        return kExitFailure;
    }
    setBackend(std::move(*backend));
    std::string message;
    int status;
    {
        const terminal::Session session;
        status = runProgram(&message);
    }
    if (!message.empty()) complain(message);
    return status;
}

// Puts the settings in force and chooses the catalogue, unless its folder is
// not there.
korvanel::Status prepareCatalogue(const std::string& named) {
    using namespace korvanel;
    applySettings(settingsFromEnvironment());
    const std::string& file = !named.empty()                      ? named
                              : !settings().catalogueFile.empty() ? settings().catalogueFile
                                                                  : std::string(kCatalogueFile);
    chooseCatalogueFile(file);
    return catalogueFolderReady();
}

// Writes text on standard output: status 0 when it could be.
int answer(std::string_view text) {
    return korvanel::say(text).ok() ? 0 : korvanel::kExitFailure;
}

// Each request to the one procedure that does it.
struct Dispatch {
    int operator()(const korvanel::cli::RunProgram&) const { return runInTerminal(); }
    int operator()(const korvanel::cli::ExportOptions& o) const {
        return korvanel::exportCommand(o);
    }
    int operator()(const korvanel::cli::ImportOptions& o) const {
        return korvanel::importCommand(o);
    }
    int operator()(const korvanel::cli::HistoryOptions& o) const {
        return korvanel::historyCommand(o);
    }
    int operator()(const korvanel::cli::RestoreOptions& o) const {
        return korvanel::restoreCommand(o);
    }
    int operator()(const korvanel::cli::SearchOptions& o) const {
        return korvanel::searchCommand(o);
    }
    int operator()(const korvanel::cli::ListOptions& o) const { return korvanel::listCommand(o); }
    int operator()(const korvanel::cli::SortOptions& o) const { return korvanel::sortCommand(o); }
    int operator()(const korvanel::cli::DuplicatesOptions& o) const {
        return korvanel::duplicatesCommand(o);
    }
    int operator()(const korvanel::cli::StatsOptions& o) const { return korvanel::statsCommand(o); }
    // Answered before the catalogue is chosen (see runRequest).
    int operator()(const korvanel::cli::ShowHelp&) const { return answer(korvanel::cli::usage()); }
    int operator()(const korvanel::cli::ShowVersion&) const {
        return answer(korvanel::cli::versionText());
    }
    int operator()(const korvanel::cli::UsageError& e) const {
        korvanel::complainLines(korvanel::cli::usageErrorText(e));
        return korvanel::cli::kExitUsage;
    }
};

// Runs what the command line asks for.
int runRequest(int argc, char** argv) {
    using namespace korvanel;
    const cli::Request request = cli::parse(
        argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>());
    const bool opensCatalogue = !std::holds_alternative<cli::ShowHelp>(request.command) &&
                                !std::holds_alternative<cli::ShowVersion>(request.command) &&
                                !std::holds_alternative<cli::UsageError>(request.command);
    if (opensCatalogue) {
        if (const Status ready = prepareCatalogue(request.catalogue); !ready) {
            complain(ready.message());
            return kExitFailure;
        }
    }
    return std::visit(Dispatch{}, request.command);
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
        korvanel::complain(e.what());
    }
    return korvanel::kExitFailure;
}
