/*
 * The program: takes over the terminal, runs the catalogue until it ends,
 * gives the terminal back and exits with the program's status.
 */
#include <cstdio>
#include <string>

#include "catalogue/lock.h"
#include "console/terminal.h"
#include "menu/menu.h"
#include "settings.h"

int main() {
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
    const int status = runProgram(&message);
    terminal::stop();
    if (!message.empty()) std::fprintf(stderr, "korvanel: %s\n", message.c_str());
    return status;
}
