/*
 * The command line (see command_line.h), read with getopt_long: options may
 * stand before or after the command, "--" ends them (so "import -- -x.csv"
 * names a file "-x.csv"), and "-" is a file name (standard output for
 * export). --help wins over everything else on the line, then --version.
 */
#include "menu/command_line.h"

#include <getopt.h>

namespace korvanel::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: korvanel\n"
    "       korvanel export [FILE]\n"
    "       korvanel import FILE\n"
    "       korvanel --help | --version\n"
    "\n"
    "Without arguments, opens the catalogue videos.dat in the current directory\n"
    "in the terminal (at least 80 columns by 25 rows).\n"
    "\n"
    "Commands:\n"
    "  export [FILE]  write every entry as CSV to FILE (standard output when FILE\n"
    "                 is - or not given)\n"
    "  import FILE    add the rows of the CSV file FILE behind the entries\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "See korvanel(1) for the catalogue's format, the settings and the exit statuses.\n";

constexpr std::string_view kVersionText =
    "korvanel " KORVANEL_VERSION
    "\n"
    "Copyright (C) 2026 The Korvanel developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

enum Option { kHelp = 'h', kVersion = 256 };

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

Request wrong(std::string problem) {
    return {Action::Wrong, {}, std::move(problem)};
}

// Why getopt_long refused the argument it stopped at.
std::string refusal(const std::string& arg, int shortOption) {
    if (arg.rfind("--", 0) == 0) {
        const std::string name = arg.substr(0, arg.find('='));
        for (const option& o : kOptions) {
            if (o.name != nullptr && name == std::string("--") + o.name)
                return "option '" + name + "' takes no value";
        }
        return "unknown option '" + name + "'";
    }
    return "unknown option '-" + std::string(1, static_cast<char>(shortOption)) + "'";
}

// Cold: a start-up never runs these, and the compiler keeps cold code
// together, away from the pages a start-up maps.
// The command line when it has arguments.
[[gnu::cold]] Request parseArguments(const std::vector<std::string>& args) {
    // getopt_long wants argv as it comes to main (and reorders it), so it
    // reads a copy.
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.emplace_back("korvanel");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    bool help = false;
    bool version = false;
    std::string problem;
    optind = 0;  // a fresh scan (glibc), whatever an earlier parse left
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv.data(), "h", kOptions, nullptr);
        if (c == -1) break;
        if (c == kHelp) {
            help = true;
        } else if (c == kVersion) {
            version = true;
        } else if (problem.empty()) {
            problem = refusal(argv[static_cast<std::size_t>(optind - 1)], optopt);
        }
    }
    if (help) return {Action::Help, {}, {}};
    if (!problem.empty()) return wrong(problem);

    const std::vector<std::string> operands(argv.begin() + optind, argv.begin() + argc);
    if (version) {
        if (!operands.empty()) return wrong("--version takes no command");
        return {Action::Version, {}, {}};
    }
    if (operands.empty()) return {Action::RunProgram, {}, {}};
    const std::string& command = operands[0];
    if (operands.size() == 2 && operands[1].empty()) return wrong("the file name is empty");
    if (command == "export") {
        if (operands.size() > 2) return wrong("export takes at most one file name");
        return {Action::Export, operands.size() == 2 ? operands[1] : "-", {}};
    }
    if (command == "import") {
        if (operands.size() < 2) return wrong("import needs the name of a CSV file");
        if (operands.size() > 2) return wrong("import takes one file name");
        return {Action::Import, operands[1], {}};
    }
    return wrong("unknown command '" + command + "'");
}

}  // namespace

Request parse(const std::vector<std::string>& args) {
    // The plain start calls nothing more: getopt_long's code would be paged
    // in for nothing.
    if (args.empty()) return {Action::RunProgram, {}, {}};
    return parseArguments(args);
}

std::string_view usage() {
    return kUsage;
}

std::string_view versionText() {
    return kVersionText;
}

}  // namespace korvanel::cli
