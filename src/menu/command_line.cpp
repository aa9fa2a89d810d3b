/*
 * The command line (see command_line.h), read with getopt_long: options may
 * stand before or after the command, "--" ends them (so "import -- -x.csv"
 * names a file "-x.csv"), and "-" is a file name (standard output for
 * export). --help wins over everything else on the line, then --version.
 * --replace belongs to import and --bom to export, wherever they stand.
 */
#include "menu/command_line.h"

#include <getopt.h>

#include <optional>

namespace korvanel::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: korvanel [-f FILE]\n"
    "       korvanel [-f FILE] export [--bom] [FILE]\n"
    "       korvanel [-f FILE] import [--replace] FILE\n"
    "       korvanel [-f FILE] history | undo | restore N\n"
    "       korvanel [-f FILE] lend VOLUME NAME [--due DATE] | return VOLUME\n"
    "       korvanel [-f FILE] loans [--overdue | --history]\n"
    "\n"
    "Opens the catalogue in the terminal (at least 80 columns by 25 rows), or runs\n"
    "a command on it. The catalogue is the FILE of -f, --file=FILE, else the file\n"
    "KORVANEL_FILE names, else videos.dat in the current directory.\n"
    "\n"
    "  export    write every entry as CSV to FILE (standard output for - or none);\n"
    "            --bom: begin with a byte-order mark\n"
    "  import    add the rows of the CSV file FILE (- for standard input) behind\n"
    "            the entries; --replace: put them in the place of every entry\n"
    "  history   list the earlier versions kept, newest first; undo: put back the\n"
    "            catalogue before the last save; restore N: put back version N\n"
    "  lend      lend the tape VOLUME (all its entries) to NAME, to be back by\n"
    "            DATE (YYYY-MM-DD, or +N days from today); return: take it back\n"
    "  loans     list the tapes out; --overdue: only those past their date (exit\n"
    "            status 1 when none); --history: every loan and return\n"
    "  -h, --help: show this help;  --version: show the version\n"
    "See korvanel(1) for the file format, the settings and the exit statuses.\n";

constexpr std::string_view kVersionText =
    "korvanel " KORVANEL_VERSION
    "\n"
    "Copyright (C) 2026 The Korvanel developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

enum Option { kHelp = 'h', kFile = 'f', kVersion = 256, kReplace, kBom, kDue, kOverdue, kHistory };

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"file", required_argument, nullptr, kFile},
    {"replace", no_argument, nullptr, kReplace},
    {"bom", no_argument, nullptr, kBom},
    // The loans commands' options.
    {"due", required_argument, nullptr, kDue},
    {"overdue", no_argument, nullptr, kOverdue},
    {"history", no_argument, nullptr, kHistory},
    {nullptr, 0, nullptr, 0},
};

Request wrong(std::string problem) {
    Request r;
    r.action = Action::Wrong;
    r.problem = std::move(problem);
    return r;
}

Request asking(Action action, std::string file = {}) {
    Request r;
    r.action = action;
    r.file = std::move(file);
    return r;
}

// The version number of restore N: a whole number from 1, digits only.
int versionNumber(const std::string& text) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(text);
}

// Why getopt_long refused the argument it stopped at.
std::string refusal(const std::string& arg, int shortOption) {
    if (arg.rfind("--", 0) == 0) {
        const std::string name = arg.substr(0, arg.find('='));
        for (const option& o : kOptions) {
            if (o.name == nullptr || name != std::string("--") + o.name) continue;
            if (o.has_arg == required_argument)
                return "option '" + name + "' needs " + (o.val == kDue ? "a date" : "a file name");
            return "option '" + name + "' takes no value";
        }
        return "unknown option '" + name + "'";
    }
    if (shortOption == kFile) return "option '-f' needs a file name";
    return "unknown option '-" + std::string(1, static_cast<char>(shortOption)) + "'";
}

// The request of a loans command; nullopt for another command.
std::optional<Request> loansRequest(const std::vector<std::string>& operands, const Request& loan,
                                    bool replace, bool bom) {
    const std::string& command = operands[0];
    const bool lend = command == "lend";
    const bool ours = lend || command == "return" || command == "loans";
    if (ours && replace) return wrong("--replace goes with import");
    if (ours && bom) return wrong("--bom goes with export");
    if (!lend && !loan.due.empty()) return wrong("--due goes with lend");
    if (command != "loans" && (loan.overdue || loan.history))
        return wrong(std::string(loan.overdue ? "--overdue" : "--history") + " goes with loans");
    Request r = loan;
    r.operands.assign(operands.begin() + 1, operands.end());
    if (lend) {
        if (r.operands.size() != 2) return wrong("lend needs a volume number and a name");
        r.action = Action::Lend;
    } else if (command == "return") {
        if (r.operands.size() != 1) return wrong("return needs one volume number");
        r.action = Action::Return;
    } else if (command == "loans") {
        if (!r.operands.empty()) return wrong("loans takes no arguments");
        if (r.overdue && r.history) return wrong("--overdue and --history do not go together");
        r.action = Action::Loans;
    } else {
        return std::nullopt;
    }
    return r;
}

// The request of a command and its operands.
Request commandRequest(const std::vector<std::string>& operands, bool replace, bool bom) {
    const std::string& command = operands[0];
    if (operands.size() == 2 && operands[1].empty()) return wrong("the file name is empty");
    if (replace && command != "import") return wrong("--replace goes with import");
    if (bom && command != "export") return wrong("--bom goes with export");
    if (command == "export") {
        if (operands.size() > 2) return wrong("export takes at most one file name");
        Request r = asking(Action::Export, operands.size() == 2 ? operands[1] : "-");
        r.bom = bom;
        return r;
    }
    if (command == "import") {
        if (operands.size() < 2) return wrong("import needs the name of a CSV file");
        if (operands.size() > 2) return wrong("import takes one file name");
        Request r = asking(Action::Import, operands[1]);
        r.replace = replace;
        return r;
    }
    if (command == "history" || command == "undo") {
        if (operands.size() > 1) return wrong(command + " takes no arguments");
        Request r = asking(command == "history" ? Action::History : Action::Undo);
        r.version = 1;
        return r;
    }
    if (command == "restore") {
        if (operands.size() != 2) return wrong("restore needs one version number");
        Request r = asking(Action::Restore);
        r.version = versionNumber(operands[1]);
        if (r.version == 0)
            return wrong("restore needs a version number from 1 (found '" + operands[1] + "')");
        return r;
    }
    return wrong("unknown command '" + command + "'");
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
    Request loan;  // the loans commands' options
    bool dueGiven = false;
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
        } else if (c == kDue) {
            if (optarg[0] == '\0' && problem.empty()) problem = "the due date is empty";
            if (dueGiven && problem.empty()) problem = "the due date is given twice";
            dueGiven = true;
            loan.due = optarg;
        } else if (c == kOverdue) {
            loan.overdue = true;
        } else if (c == kHistory) {
            loan.history = true;
        } else if (c == kFile) {
            if (catalogue && problem.empty()) problem = "the catalogue is named twice";
            catalogue = optarg;
            if (catalogue->empty() && problem.empty())
                problem = "the catalogue's file name is empty";
        } else if (problem.empty()) {
            problem = refusal(argv[static_cast<std::size_t>(optind - 1)], optopt);
        }
    }
    if (help) return asking(Action::Help);
    if (!problem.empty()) return wrong(problem);

    const std::vector<std::string> operands(argv.begin() + optind, argv.begin() + argc);
    Request r;
    if (version) {
        if (!operands.empty()) return wrong("--version takes no command");
        r = asking(Action::Version);
    } else if (operands.empty()) {
        if (replace) return wrong("--replace goes with import");
        if (bom) return wrong("--bom goes with export");
        if (dueGiven) return wrong("--due goes with lend");
        if (loan.overdue || loan.history)
            return wrong(std::string(loan.overdue ? "--overdue" : "--history") +
                         " goes with loans");
        r = asking(Action::RunProgram);
    } else if (std::optional<Request> loans = loansRequest(operands, loan, replace, bom)) {
        r = std::move(*loans);
    } else {
        r = commandRequest(operands, replace, bom);
    }
    if (r.action != Action::Wrong) r.catalogue = catalogue.value_or("");
    return r;
}

}  // namespace

Request parse(const std::vector<std::string>& args) {
    // The plain start calls nothing more: getopt_long's code would be paged
    // in for nothing.
    if (args.empty()) return asking(Action::RunProgram);
    return parseArguments(args);
}

std::string_view usage() {
    return kUsage;
}

std::string_view versionText() {
    return kVersionText;
}

}  // namespace korvanel::cli
