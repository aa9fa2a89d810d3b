/*
 * The command line (see command_line.h), read with getopt_long: options may
 * stand before or after the command, "--" ends them (so "import -- -x.csv"
 * names a file "-x.csv"), and "-" is a file name (standard output for
 * export). --help wins over everything else on the line, right or wrong,
 * then --version in the same way. --replace belongs to import and --bom to
 * export, wherever they stand.
 */
#include "commands/command_line.h"

#include <getopt.h>

#include <optional>

#include "console/visible.h"

namespace korvanel::cli {

namespace {

// The text says which catalogue is opened when -f is absent, but that choice is not made in this
// file: a request carries only what -f gave, or an empty name.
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

// KORVANEL_VERSION has to be a macro holding a string literal, since it is joined to its
// neighbours at compile time.
constexpr std::string_view kVersionText =
    "korvanel " KORVANEL_VERSION
    "\n"
    "Copyright (C) 2026 The Korvanel developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Options with a letter use it as their value, so -h and --help come back from getopt_long as the
// same number. Those without a letter start at 256, above every character, and so cannot be taken
// for a short option or for the '?' that reports an error.
enum Option { kHelp = 'h', kFile = 'f', kVersion = 256, kReplace, kBom, kBy, kIgnoreArticles };

// The entry of nulls ends the table for getopt_long and must stay last; refusal steps over it by
// its null name.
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

// The problem is given without the program's name or a line end, because usageErrorText adds both.
Command wrong(std::string problem) {
    return UsageError{std::move(problem)};
}

// Why getopt_long refused the argument it stopped at.
std::string refusal(const std::string& arg, int shortOption) {
    if (arg.rfind("--", 0) == 0) {
        // A value given with '=' is cut off, so "--bom=1" is looked up as "--bom"; without '=' the
        // whole argument is the name.
        const std::string name = arg.substr(0, arg.find('='));
        for (const option& o : kOptions) {
            if (o.name == nullptr || name != std::string("--") + o.name) continue;
            // This comes before the general test for a required value, whose message would ask for
            // a file name.
            if (o.val == kBy) return "option '--by' needs title or volume";
            if (o.has_arg == required_argument) return "option '" + name + "' needs a file name";
            // The option exists and wants no value, so what was refused is a value attached to it,
            // as in "--bom=1".
            return "option '" + name + "' takes no value";
        }
        return "unknown option '" + name + "'";
    }
    if (shortOption == kFile) return "option '-f' needs a file name";
    return "unknown option '-" + std::string(1, static_cast<char>(shortOption)) + "'";
}

// The version of restore N: a whole number from 1, digits only, of any
// length (a number past the history's end is the restore's to name).
Command restoreCommand(const std::string& text) {
    // Signs, blanks and letters are all refused here: "+2" and "1a" are not numbers.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return wrong("restore needs a version number from 1 ('" + text + "' is not a number)");
    // The number stays text and is never converted, so it cannot overflow. "007" has its first
    // other digit at index 2 and becomes "7"; "000" has none and is refused as zero.
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string::npos)
        return wrong("restore needs a version number from 1 (found '" + text + "')");
    return RestoreOptions{text.substr(first)};
}

// The command and its operands.
Command commandOf(const std::vector<std::string>& operands, bool replace, bool bom) {
    // There must be at least one operand; parseArguments calls this only then.
    const std::string& command = operands[0];
    if (replace && command != "import") return wrong("--replace goes with import");
    if (bom && command != "export") return wrong("--bom goes with export");
    if (command == "restore") {
        if (operands.size() != 2) return wrong("restore needs one version number");
        return restoreCommand(operands[1]);
    }
    // This stands after restore, which has its own message for an empty argument.
    if (operands.size() == 2 && operands[1].empty()) return wrong("the file name is empty");
    if (command == "export") {
        if (operands.size() > 2) return wrong("export takes at most one file name");
        return ExportOptions{operands.size() == 2 ? operands[1] : "-", bom};
    }
    if (command == "import") {
        if (operands.size() < 2) return wrong("import needs the name of a CSV file");
        if (operands.size() > 2) return wrong("import takes one file name");
        return ImportOptions{operands[1], replace};
    }
    if (command == "history" || command == "undo") {
        if (operands.size() > 1) return wrong(command + " takes no arguments");
        if (command == "history") return HistoryOptions{};
        // The default version is "1", the newest one kept, which is what undo puts back.
        return RestoreOptions{};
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
    // Whichever finding command the variant holds is moved into a Command; the lambda names its
    // return type because std::visit needs the same one for every alternative.
    return std::visit([](auto& options) -> Command { return std::move(options); }, *command);
}

// The command line when it has arguments.
Request parseArguments(const std::vector<std::string>& args) {
    // getopt_long wants argv as it comes to main (and reorders it), so it
    // reads a copy.
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    // getopt_long starts reading at index 1, so the first place needs a name to fill it.
    storage.emplace_back("korvanel");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of storage, so they are taken once it is complete: adding
    // a string later could move the others and leave argv dangling.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    // The closing null pointer is not counted.
    const int argc = static_cast<int>(storage.size());

    bool help = false;
    bool version = false;
    bool replace = false;
    bool bom = false;
    FindingFlags finding;
    std::optional<std::string> catalogue;
    std::string problem;
    optind = 0;  // a fresh scan (glibc), whatever an earlier parse left
    // getopt_long prints no messages of its own; a refusal is reported through UsageError.
    opterr = 0;
    // The loop reads on after a problem, so that in "--bad --help" the help is still found. Only
    // the first problem is kept.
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
        } else if (c == kBy) {
            takeOrderOption(finding, optarg);
        } else if (c == kIgnoreArticles) {
            finding.ignoreArticles = true;
        } else if (c == kFile) {
            if (catalogue && problem.empty()) problem = "the catalogue is named twice";
            catalogue = optarg;
            // An empty name has to be refused, since in a Request it means that -f was not given.
            if (catalogue->empty() && problem.empty())
                problem = "the catalogue's file name is empty";
        } else if (problem.empty()) {
            problem = refusal(argv[static_cast<std::size_t>(optind - 1)], optopt);
        }
    }
    if (help) return Request{ShowHelp{}, ""};
    if (version) return Request{ShowVersion{}, ""};
    if (!problem.empty()) return Request{wrong(problem), ""};

    // By now getopt_long has moved the operands behind the options, and optind is the index of the
    // first: "export --bom a.csv" leaves "export" and "a.csv".
    const std::vector<std::string> operands(argv.begin() + optind, argv.begin() + argc);
    // This stands when there are no operands and no stray options, as in "-f my.dat".
    Command command = RunProgram{};
    if (isFindingCommand(operands)) {
        command = findingOf(operands, finding, replace, bom);
    } else if (const std::string misplaced = findingFlagsMisplaced(finding); !misplaced.empty()) {
        command = wrong(misplaced);
    } else if (!operands.empty()) {
        // commandOf checks --replace and --bom against the command itself; the two branches below
        // do so when no command was named.
        command = commandOf(operands, replace, bom);
    } else if (replace) {
        command = wrong("--replace goes with import");
    } else if (bom) {
        command = wrong("--bom goes with export");
    }
    // A usage error drops the catalogue, as --help and --version do.
    if (std::holds_alternative<UsageError>(command)) return Request{std::move(command), ""};
    return Request{std::move(command), catalogue.value_or("")};
}

}  // namespace

// getopt_long keeps its state in global variables, so two threads must not parse at the same time.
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

// For "frob" the first line reads: korvanel: unknown command 'frob'.
std::string usageErrorText(const UsageError& error) {
    return "korvanel: " + visibleText(error.problem) +
           "\nTry 'korvanel --help' for more information.\n";
}

}  // namespace korvanel::cli
