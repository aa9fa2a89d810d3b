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

// Turns the arguments into one Request, or into one of action Wrong that carries a single line of
// explanation. parse answers an empty command line itself and hands the rest to parseArguments,
// which scans every option first and only then decides, because an option may follow the command
// it belongs to. Operands go to the finding commands' own reader or to commandRequest, and
// refusals from here are built by wrong. State passes through getopt_long's globals (optind,
// opterr, optarg, optopt), so two parses must not run at the same time.
constexpr std::string_view kUsage =
    "Usage: korvanel [-f FILE]\n"
    "       korvanel [-f FILE] export [--bom] [FILE]\n"
    "       korvanel [-f FILE] import [--replace] FILE\n"
    "       korvanel [-f FILE] history | undo | restore N\n"
    "       korvanel [-f FILE] search TERM... | duplicates | stats\n"
    "       korvanel [-f FILE] list [--by title|volume] [--ignore-articles]\n"
    "       korvanel [-f FILE] sort title|volume [--ignore-articles]\n"
    "\n"
    "Opens the catalogue (-f, --file=FILE, else KORVANEL_FILE, else videos.dat) in\n"
    "the terminal (at least 80 columns by 25 rows), or runs a command on it:\n"
    "  export      write every entry as CSV to FILE (standard output for - or none);\n"
    "              --bom: begin with a byte-order mark\n"
    "  import      add the rows of the CSV file FILE (- for standard input) behind\n"
    "              the entries; --replace: put them in the place of every entry\n"
    "  history     list the earlier versions kept; undo: put back the catalogue as\n"
    "              it was before the last save; restore N: version N (1: newest)\n"
    "  search      print the entries matching every TERM (words of the title, or\n"
    "              title:, volume:N[-M], code:, rating:), case and accents aside\n"
    "  list        print every entry (--by: in that order); duplicates: entries of\n"
    "              the same title; stats: the catalogue's figures\n"
    "  sort        sort the file as the menu does; --ignore-articles: \"The Abyss\"\n"
    "              under A (the articles of KORVANEL_ARTICLES, or seven languages')\n"
    "-h, --help shows this, --version the version; korvanel(1) tells the rest.\n";

// KORVANEL_VERSION has to be a macro that expands to a string literal, since the compiler joins it
// to its neighbours.
constexpr std::string_view kVersionText =
    "korvanel " KORVANEL_VERSION
    "\n"
    "Copyright (C) 2026 The Korvanel developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The long-only options start at 256, above every character value, so they can't collide with a
// short option's letter or with the '?' that getopt_long returns on an error. Help and file use
// their letters, so -h and --help arrive as the same value.
enum Option { kHelp = 'h', kFile = 'f', kVersion = 256, kReplace, kBom, kBy, kIgnoreArticles };

// With a null flag pointer getopt_long returns the entry's last field. The all-zero entry must
// stay last, as it ends getopt_long's search.
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"file", required_argument, nullptr, kFile},
    {"replace", no_argument, nullptr, kReplace},
    {"bom", no_argument, nullptr, kBom},
    // The finding commands' options.
    {"by", required_argument, nullptr, kBy},
    {"ignore-articles", no_argument, nullptr, kIgnoreArticles},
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
    // The limit of six digits keeps std::stoi within int, so it can't throw. 0 means refused:
    // "1234567", "-1" and "" give 0 here, "000" gives 0 from the conversion, and "007" gives 7.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(text);
}

// Why getopt_long refused the argument it stopped at.
std::string refusal(const std::string& arg, int shortOption) {
    if (arg.rfind("--", 0) == 0) {
        // Cuts off a value given with '=': "--bom=x" becomes "--bom", is found in the table as an
        // option without an argument, and is told that it takes no value.
        const std::string name = arg.substr(0, arg.find('='));
        for (const option& o : kOptions) {
            if (o.name == nullptr || name != std::string("--") + o.name) continue;
            // Tested before the general case because --by also has a required argument, but not a
            // file name.
            if (o.val == kBy) return "option '--by' needs title or volume";
            if (o.has_arg == required_argument) return "option '" + name + "' needs a file name";
            return "option '" + name + "' takes no value";
        }
        return "unknown option '" + name + "'";
    }
    if (shortOption == kFile) return "option '-f' needs a file name";
    return "unknown option '-" + std::string(1, static_cast<char>(shortOption)) + "'";
}

// The request of a command and its operands.
Request commandRequest(const std::vector<std::string>& operands, bool replace, bool bom) {
    // The caller must have ruled out an empty list, as the first operand is read unchecked.
    const std::string& command = operands[0];
    if (operands.size() == 2 && operands[1].empty()) return wrong("the file name is empty");
    if (replace && command != "import") return wrong("--replace goes with import");
    if (bom && command != "export") return wrong("--bom goes with export");
    if (command == "export") {
        if (operands.size() > 2) return wrong("export takes at most one file name");
        // Without an operand the file becomes "-", so an export request never carries an empty
        // name.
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
        // Undo travels as version 1, the newest one kept.
        r.version = 1;
        return r;
    }
    if (command == "restore") {
        if (operands.size() != 2) return wrong("restore needs one version number");
        Request r = asking(Action::Restore);
        r.version = versionNumber(operands[1]);
        // versionNumber gives 0 both for text that is no number and for a typed 0, so one test
        // refuses both.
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
    // Stands in for the program's name, as getopt_long starts reading at index 1.
    storage.emplace_back("korvanel");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once storage is complete, because growing the vector could move
    // the strings and leave them dangling. storage must outlive every use of argv.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    bool help = false;
    bool version = false;
    bool replace = false;
    bool bom = false;
    FindingFlags finding;
    std::optional<std::string> catalogue;
    std::string problem;
    optind = 0;  // a fresh scan (glibc), whatever an earlier parse left
    // Silences getopt_long's own message on standard error; refusal words the problem instead.
    opterr = 0;
    // The scan goes on after a problem and keeps the first one, so a --help further along is still
    // seen.
    for (;;) {
        // With no leading ':' in "hf:", a missing argument returns '?' just like an unknown
        // option, which is why refusal has to work out the cause.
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
        } else if (c == kBy) {
            takeOrderOption(finding, optarg);
        } else if (c == kIgnoreArticles) {
            finding.ignoreArticles = true;
        } else if (c == kFile) {
            if (catalogue && problem.empty()) problem = "the catalogue is named twice";
            catalogue = optarg;
            // An empty name, as from "--file=", has to be refused here: in a Request it means that
            // no catalogue was given.
            if (catalogue->empty() && problem.empty())
                problem = "the catalogue's file name is empty";
        } else if (problem.empty()) {
            problem = refusal(argv[static_cast<std::size_t>(optind - 1)], optopt);
        }
    }
    // Help is tested before the problem, so "--bogus --help" shows the help, while "--bogus
    // --version" is refused.
    if (help) return asking(Action::Help);
    if (!problem.empty()) return wrong(problem);

    // getopt_long has moved the operands behind the options, with optind at the first. The range
    // stops at argc to leave out the closing null pointer, from which no string may be built.
    const std::vector<std::string> operands(argv.begin() + optind, argv.begin() + argc);
    Request r;
    if (version) {
        if (!operands.empty()) return wrong("--version takes no command");
        r = asking(Action::Version);
    } else if (isFindingCommand(operands)) {
        if (replace) return wrong("--replace goes with import");
        if (bom) return wrong("--bom goes with export");
        Result<FindingCommand> command = findingCommandOf(operands, finding);
        if (!command) return wrong(command.message());
        r = asking(Action::Finding);
        r.finding = std::move(*command);
    } else if (const std::string misplaced = findingFlagsMisplaced(finding); !misplaced.empty()) {
        return wrong(misplaced);
    } else if (operands.empty()) {
        // commandRequest makes these two checks for its commands but isn't reached without
        // operands, so they are repeated: "korvanel --bom" is refused rather than starting the
        // program.
        if (replace) return wrong("--replace goes with import");
        if (bom) return wrong("--bom goes with export");
        r = asking(Action::RunProgram);
    } else {
        r = commandRequest(operands, replace, bom);
    }
    // One place fills in the catalogue for every accepted request; a refused one leaves it empty.
    if (r.action != Action::Wrong) r.catalogue = catalogue.value_or("");
    return r;
}

}  // namespace

// args must not include the program's name: parseArguments adds its own, and a second would be
// read as the command.
Request parse(const std::vector<std::string>& args) {
    // The plain start calls nothing more: getopt_long's code would be paged
    // in for nothing.
    if (args.empty()) return asking(Action::RunProgram);
    return parseArguments(args);
}

// The view refers to a constant that lasts as long as the program, so callers may keep it.
std::string_view usage() {
    return kUsage;
}

std::string_view versionText() {
    return kVersionText;
}

}  // namespace korvanel::cli
