/*
 * The command line (see command_line.h), read with getopt_long: options may
 * stand before or after the command, "--" ends them (so "import -- -x.csv"
 * names a file "-x.csv"), and "-" is a file name (standard output for
 * export). --help wins over everything else on the line, right or wrong,
 * then --version in the same way. --replace belongs to import, --bom to
 * export and --show to history, wherever they stand.
 */
#include "commands/command_line.h"

#include <getopt.h>

#include <optional>

#include "console/visible.h"

namespace korvanel::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: korvanel [-f FILE]\n"
    "       korvanel [-f FILE] export [--bom] [--spreadsheet] [FILE]\n"
    "       korvanel [-f FILE] import [--replace] [--dry-run] [--encoding=ENC] FILE\n"
    "       korvanel [-f FILE] history [--show N] | undo | restore N\n"
    "       korvanel [-f FILE] search TERM... | duplicates | stats\n"
    "       korvanel [-f FILE] list [--by title|volume] [--ignore-articles]\n"
    "       korvanel [-f FILE] sort title|volume [--ignore-articles]\n"
    "       korvanel [-f FILE] lend VOLUME NAME [--due DATE] | return VOLUME\n"
    "       korvanel [-f FILE] loans [--overdue | --history]\n"
    "Opens the catalogue (-f, --file=FILE, else KORVANEL_FILE, else videos.dat) in\n"
    "the terminal (at least 80 columns by 25 rows), or runs a command on it:\n"
    "  export    write every entry as CSV to FILE (standard output for - or none);\n"
    "            --bom: with a byte-order mark; --spreadsheet: cells kept as text\n"
    "  import    add the rows of the CSV file FILE (--replace: in place of every\n"
    "            entry; --dry-run: only say what it would do; --encoding: utf-8,\n"
    "            windows-1252, iso-8859-1 or cp437; UTF-16 is known by its mark)\n"
    "  history   versions kept (--show N: what its save did); undo, restore N: back\n"
    "  search    print the entries matching every TERM (title words, or title:,\n"
    "            volume:N[-M], code:, rating:); list: every entry (--by: in that\n"
    "            order); duplicates: entries of one title; stats: the figures\n"
    "  sort      as the menu does; --ignore-articles: \"The Abyss\" under A\n"
    "  lend      tape VOLUME to NAME, --due YYYY-MM-DD or +N days; return; loans\n"
    "-h, --help shows this, --version the version; korvanel(1) tells the rest.\n";

constexpr std::string_view kVersionText =
    "korvanel " KORVANEL_VERSION
    "\n"
    "Copyright (C) 2026 The Korvanel developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

enum Option {
    kHelp = 'h',
    kFile = 'f',
    kVersion = 256,
    kReplace,
    kBom,
    kBy,
    kIgnoreArticles,
    kShow,
    // import and export for spreadsheets, and the loans commands
    kDryRun,
    kEncoding,
    kSpreadsheet,
    kDue,
    kOverdue,
    kHistory,
};

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"file", required_argument, nullptr, kFile},
    {"replace", no_argument, nullptr, kReplace},
    {"bom", no_argument, nullptr, kBom},
    // The finding commands' options.
    {"by", required_argument, nullptr, kBy},
    {"ignore-articles", no_argument, nullptr, kIgnoreArticles},
    {"show", required_argument, nullptr, kShow},
    // import and export for spreadsheets, and the loans commands
    {"dry-run", no_argument, nullptr, kDryRun},
    {"encoding", required_argument, nullptr, kEncoding},
    {"spreadsheet", no_argument, nullptr, kSpreadsheet},
    {"due", required_argument, nullptr, kDue},
    {"overdue", no_argument, nullptr, kOverdue},
    {"history", no_argument, nullptr, kHistory},
    {nullptr, 0, nullptr, 0},
};

// The options of the spreadsheet import and export and of the loans
// commands, as given (each checked against its command by commandOf).
struct MoreOptions {
    bool dryRun = false;
    std::optional<std::string> encoding;
    bool spreadsheet = false;
    std::optional<std::string> due;
    bool overdue = false;
    bool history = false;
};

// What a required option's value is called in a message.
std::string valueName(int option) {
    if (option == kDue) return "a date";
    if (option == kEncoding) return "an encoding";
    return "a file name";
}

Command wrong(std::string problem) {
    return UsageError{std::move(problem)};
}

// Why getopt_long refused the argument it stopped at.
std::string refusal(const std::string& arg, int shortOption) {
    if (arg.rfind("--", 0) == 0) {
        const std::string name = arg.substr(0, arg.find('='));
        for (const option& o : kOptions) {
            if (o.name == nullptr || name != std::string("--") + o.name) continue;
            if (o.val == kBy) return "option '--by' needs title or volume";
            if (o.val == kShow) return "option '--show' needs a version number";
            if (o.has_arg == required_argument)
                return "option '" + name + "' needs " + valueName(o.val);
            return "option '" + name + "' takes no value";
        }
        return "unknown option '" + name + "'";
    }
    if (shortOption == kFile) return "option '-f' needs a file name";
    return "unknown option '-" + std::string(1, static_cast<char>(shortOption)) + "'";
}

// The version number of restore N or history --show N: a whole number from
// 1, digits only, of any length (a number past the history's end is the
// command's to name), without its leading zeros; the problem otherwise.
std::variant<std::string, UsageError> versionNumber(const std::string& what,
                                                    const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return UsageError{what + " needs a version number from 1 ('" + text + "' is not a number)"};
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string::npos)
        return UsageError{what + " needs a version number from 1 (found '" + text + "')"};
    return text.substr(first);
}

Command restoreCommand(const std::string& text) {
    auto number = versionNumber("restore", text);
    if (auto* problem = std::get_if<UsageError>(&number)) return std::move(*problem);
    return RestoreOptions{std::get<std::string>(std::move(number))};
}

// The first option given that the command (empty for none) does not take.
std::optional<std::string> outOfPlace(const std::string& command, const MoreOptions& more) {
    if (more.dryRun && command != "import") return "--dry-run goes with import";
    if (more.encoding && command != "import") return "--encoding goes with import";
    if (more.spreadsheet && command != "export") return "--spreadsheet goes with export";
    if (more.due && command != "lend") return "--due goes with lend";
    if (more.overdue && command != "loans") return "--overdue goes with loans";
    if (more.history && command != "loans") return "--history goes with loans";
    return std::nullopt;
}

// lend, return and loans with their operands; nullopt for another command.
std::optional<Command> loansCommandOf(const std::vector<std::string>& operands,
                                      const MoreOptions& more) {
    const std::string& command = operands[0];
    if (command == "lend") {
        if (operands.size() != 3) return wrong("lend needs a volume number and a name");
        return LendOptions{operands[1], operands[2], more.due.value_or("")};
    }
    if (command == "return") {
        if (operands.size() != 2) return wrong("return needs one volume number");
        return ReturnOptions{operands[1]};
    }
    if (command == "loans") {
        if (operands.size() > 1) return wrong("loans takes no arguments");
        if (more.overdue && more.history)
            return wrong("--overdue and --history do not go together");
        return LoansOptions{more.overdue, more.history};
    }
    return std::nullopt;
}

// The command and its operands.
Command commandOf(const std::vector<std::string>& operands, bool replace, bool bom,
                  const std::optional<std::string>& show, const MoreOptions& more) {
    const std::string& command = operands[0];
    if (replace && command != "import") return wrong("--replace goes with import");
    if (bom && command != "export") return wrong("--bom goes with export");
    if (show && command != "history") return wrong("--show goes with history");
    if (std::optional<Command> loans = loansCommandOf(operands, more)) return std::move(*loans);
    if (command == "restore") {
        if (operands.size() != 2) return wrong("restore needs one version number");
        return restoreCommand(operands[1]);
    }
    if (operands.size() == 2 && operands[1].empty()) return wrong("the file name is empty");
    if (command == "export") {
        if (operands.size() > 2) return wrong("export takes at most one file name");
        return ExportOptions{operands.size() == 2 ? operands[1] : "-", bom, more.spreadsheet};
    }
    if (command == "import") {
        if (operands.size() < 2) return wrong("import needs the name of a CSV file");
        if (operands.size() > 2) return wrong("import takes one file name");
        ImportOptions options{operands[1], replace, more.dryRun};
        if (more.encoding) {
            const std::optional<encodings::Encoding> encoding = encodings::byName(*more.encoding);
            if (!encoding)
                return wrong("unknown encoding '" + *more.encoding +
                             "' (known: " + std::string(encodings::knownNames()) + ")");
            options.encoding = *encoding;
        }
        return options;
    }
    if (command == "history" || command == "undo") {
        if (operands.size() > 1) return wrong(command + " takes no arguments");
        if (command == "undo") return RestoreOptions{};
        if (!show) return HistoryOptions{};
        auto number = versionNumber("--show", *show);
        if (auto* problem = std::get_if<UsageError>(&number)) return std::move(*problem);
        return HistoryOptions{std::get<std::string>(std::move(number))};
    }
    return wrong("unknown command '" + command + "'");
}

// A finding command and its operands.
Command findingOf(const std::vector<std::string>& operands, const FindingFlags& finding,
                  bool replace, bool bom) {
    if (replace) return wrong("--replace goes with import");
    if (bom) return wrong("--bom goes with export");
    Result<FindingCommand> command = findingCommandOf(operands, finding);
    if (!command) return wrong(command.message());
    return std::visit([](auto& options) -> Command { return std::move(options); }, *command);
}

// The command line when it has arguments.
Request parseArguments(const std::vector<std::string>& args) {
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
    bool replace = false;
    bool bom = false;
    std::optional<std::string> show;
    FindingFlags finding;
    MoreOptions more;
    std::optional<std::string> catalogue;
    std::string problem;
    optind = 0;  // a fresh scan (glibc), whatever an earlier parse left
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv.data(), "hf:", kOptions, nullptr);
        if (c == -1) break;
        if (c == kHelp) {
            help = true;
        } else if (c == kVersion) {
            version = true;
        } else if (c == kReplace) {
            replace = true;
        } else if (c == kBom) {
            bom = true;
        } else if (c == kShow) {
            show = optarg;
        } else if (c == kBy) {
            takeOrderOption(finding, optarg);
        } else if (c == kIgnoreArticles) {
            finding.ignoreArticles = true;
        } else if (c == kDryRun) {
            more.dryRun = true;
        } else if (c == kEncoding || c == kDue) {
            std::optional<std::string>& value = c == kDue ? more.due : more.encoding;
            const std::string name = c == kDue ? "--due" : "--encoding";
            if (value && problem.empty()) problem = name + " is given twice";
            value = optarg;
            if (value->empty() && problem.empty()) problem = name + " needs " + valueName(c);
        } else if (c == kSpreadsheet) {
            more.spreadsheet = true;
        } else if (c == kOverdue) {
            more.overdue = true;
        } else if (c == kHistory) {
            more.history = true;
        } else if (c == kFile) {
            if (catalogue && problem.empty()) problem = "the catalogue is named twice";
            catalogue = optarg;
            if (catalogue->empty() && problem.empty())
                problem = "the catalogue's file name is empty";
        } else if (problem.empty()) {
            problem = refusal(argv[static_cast<std::size_t>(optind - 1)], optopt);
        }
    }
    if (help) return Request{ShowHelp{}, ""};
    if (version) return Request{ShowVersion{}, ""};
    if (!problem.empty()) return Request{wrong(problem), ""};

    const std::vector<std::string> operands(argv.begin() + optind, argv.begin() + argc);
    Command command = RunProgram{};
    if (const std::optional<std::string> misplacedOption =
            outOfPlace(operands.empty() ? "" : operands[0], more)) {
        command = wrong(*misplacedOption);
    } else if (isFindingCommand(operands)) {
        command =
            show ? wrong("--show goes with history") : findingOf(operands, finding, replace, bom);
    } else if (const std::string misplaced = findingFlagsMisplaced(finding); !misplaced.empty()) {
        command = wrong(misplaced);
    } else if (!operands.empty()) {
        command = commandOf(operands, replace, bom, show, more);
    } else if (replace) {
        command = wrong("--replace goes with import");
    } else if (bom) {
        command = wrong("--bom goes with export");
    } else if (show) {
        command = wrong("--show goes with history");
    }
    if (std::holds_alternative<UsageError>(command)) return Request{std::move(command), ""};
    return Request{std::move(command), catalogue.value_or("")};
}

}  // namespace

Request parse(const std::vector<std::string>& args) {
    // The plain start calls nothing more: getopt_long's code would be paged
    // in for nothing.
    if (args.empty()) return Request{RunProgram{}, ""};
    return parseArguments(args);
}

std::string_view usage() {
    return kUsage;
}

std::string_view versionText() {
    return kVersionText;
}

std::string usageErrorText(const UsageError& error) {
    return "korvanel: " + visibleText(error.problem) +
           "\nTry 'korvanel --help' for more information.\n";
}

}  // namespace korvanel::cli
