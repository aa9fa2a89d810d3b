// The command line: what each form of arguments asks for, and what a wrong
// one is told.
#include "commands/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanel::cli {
namespace {

// Gives parse lists of arguments and compares the whole Request that comes back, both the command
// variant and the catalogue name, with an expected one. The main test is a table in which an
// accepted line spells out its Request and a refused one goes through wrong; when the two differ,
// described turns both into words for the failure message. The later tests call parse several
// times in a row to show that no state carries over, and check the texts printed for a usage
// error, for help and for the version.
struct Case {
    std::vector<std::string> args;
    Request expected;
};

// The catalogue is left empty, and the comparison covers it too. So a refused line must give up a
// name it had already read: "-f a -f b" expects an empty catalogue, not "a".
Request wrong(std::string problem) {
    return Request{UsageError{std::move(problem)}, ""};
}

// What a request asks for, to show beside a case that fails.
std::string described(const Request& r) {
    // std::visit needs a call that fits each alternative of the command variant, so a new kind of
    // command does not compile here until it has its own overload.
    struct Describe {
        std::string operator()(const RunProgram&) const { return "run the program"; }
        std::string operator()(const ShowHelp&) const { return "help"; }
        std::string operator()(const ShowVersion&) const { return "version"; }
        std::string operator()(const UsageError& e) const { return "usage error: " + e.problem; }
        // The brackets make an empty name or one with spaces visible in a failure message.
        std::string operator()(const ExportOptions& o) const {
            return "export [" + o.file + "]" + (o.byteOrderMark ? " --bom" : "");
        }
        std::string operator()(const ImportOptions& o) const {
            return "import [" + o.file + "]" + (o.replace ? " --replace" : "");
        }
        std::string operator()(const HistoryOptions&) const { return "history"; }
        std::string operator()(const RestoreOptions& o) const { return "restore " + o.version; }
        // The finding commands' lines are told in finding_commands_test.cpp.
        std::string operator()(const SearchOptions&) const { return "search"; }
        std::string operator()(const ListOptions&) const { return "list"; }
        std::string operator()(const SortOptions&) const { return "sort"; }
        std::string operator()(const DuplicatesOptions&) const { return "duplicates"; }
        std::string operator()(const StatsOptions&) const { return "stats"; }
    };
    return std::visit(Describe{}, r.command) + " on [" + r.catalogue + "]";
}

TEST(CommandLine, EachFormOfArguments) {
    // Each entry is the argument list, without the program's name, and then the Request as command
    // and catalogue. An empty catalogue means the line named none. A version number is kept as
    // text: "007" comes back as "7", while twenty nines, more than 64 bits can hold, come back
    // digit for digit. In an error the argument keeps its own spelling, so "000" is quoted as
    // '000'.
    const Case cases[] = {
        {{}, {RunProgram{}, ""}},
        {{"--help"}, {ShowHelp{}, ""}},
        {{"-h"}, {ShowHelp{}, ""}},
        {{"--version"}, {ShowVersion{}, ""}},
        // --help wins over anything else on the line, right or wrong, and
        // --version over anything but --help.
        {{"--version", "--help"}, {ShowHelp{}, ""}},
        {{"export", "--help"}, {ShowHelp{}, ""}},
        {{"frobnicate", "--help"}, {ShowHelp{}, ""}},
        {{"--bogus", "-h"}, {ShowHelp{}, ""}},
        {{"--version", "export"}, {ShowVersion{}, ""}},
        {{"frobnicate", "--version"}, {ShowVersion{}, ""}},
        {{"--bogus", "--version"}, {ShowVersion{}, ""}},
        {{"export"}, {ExportOptions{"-", false}, ""}},
        {{"export", "-"}, {ExportOptions{"-", false}, ""}},
        {{"export", "tapes.csv"}, {ExportOptions{"tapes.csv", false}, ""}},
        {{"import", "more.csv"}, {ImportOptions{"more.csv", false}, ""}},
        // After "--" a name that starts with a dash is a name.
        {{"import", "--", "-odd.csv"}, {ImportOptions{"-odd.csv", false}, ""}},
        {{"--bogus"}, wrong("unknown option '--bogus'")},
        {{"--help=yes"}, wrong("option '--help' takes no value")},
        {{"-x"}, wrong("unknown option '-x'")},
        {{"show"}, wrong("unknown command 'show'")},
        {{"Export"}, wrong("unknown command 'Export'")},
        {{"export", "a.csv", "b.csv"}, wrong("export takes at most one file name")},
        {{"import"}, wrong("import needs the name of a CSV file")},
        {{"import", "a.csv", "b.csv"}, wrong("import takes one file name")},
        {{"import", ""}, wrong("the file name is empty")},
        {{"export", ""}, wrong("the file name is empty")},
        {{"import", "-q"}, wrong("unknown option '-q'")},
        // The catalogue, before or after the command.
        {{"-f", "tapes.dat"}, {RunProgram{}, "tapes.dat"}},
        {{"-ftapes.dat"}, {RunProgram{}, "tapes.dat"}},
        {{"--file=/srv/k/mine"}, {RunProgram{}, "/srv/k/mine"}},
        {{"--file", "a b.dat"}, {RunProgram{}, "a b.dat"}},
        {{"history", "-f", "t.dat"}, {HistoryOptions{}, "t.dat"}},
        {{"-f", "t.dat", "undo"}, {RestoreOptions{"1"}, "t.dat"}},
        {{"restore", "12"}, {RestoreOptions{"12"}, ""}},
        // Any number of digits: how many versions there are is the
        // restore's to say.
        {{"restore", "007"}, {RestoreOptions{"7"}, ""}},
        {{"restore", "99999999999999999999"}, {RestoreOptions{"99999999999999999999"}, ""}},
        {{"import", "--replace", "x.csv"}, {ImportOptions{"x.csv", true}, ""}},
        {{"import", "x.csv", "--replace"}, {ImportOptions{"x.csv", true}, ""}},
        {{"export", "--bom", "x.csv"}, {ExportOptions{"x.csv", true}, ""}},
        {{"-f"}, wrong("option '-f' needs a file name")},
        {{"--file"}, wrong("option '--file' needs a file name")},
        {{"--file="}, wrong("the catalogue's file name is empty")},
        {{"-f", "a", "-f", "b"}, wrong("the catalogue is named twice")},
        {{"history", "x"}, wrong("history takes no arguments")},
        {{"undo", "1"}, wrong("undo takes no arguments")},
        {{"restore"}, wrong("restore needs one version number")},
        {{"restore", "0"}, wrong("restore needs a version number from 1 (found '0')")},
        {{"restore", "000"}, wrong("restore needs a version number from 1 (found '000')")},
        {{"restore", ""}, wrong("restore needs a version number from 1 ('' is not a number)")},
        {{"restore", "-1"}, wrong("unknown option '-1'")},
        {{"restore", "2x"}, wrong("restore needs a version number from 1 ('2x' is not a number)")},
        {{"export", "--replace"}, wrong("--replace goes with import")},
        {{"import", "--bom", "x.csv"}, wrong("--bom goes with export")},
        {{"--replace"}, wrong("--replace goes with import")},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets around each argument tell an empty one from none at all: import with an empty
        // name is traced as " [import] []", an empty list as nothing.
        for (const std::string& a : c.args) shown += " [" + a + "]";
        SCOPED_TRACE("arguments:" + shown);
        const Request r = parse(c.args);
        // Compared through == inside EXPECT_TRUE, with the words from described added, so a
        // failure can be read without knowing the variant's layout.
        EXPECT_TRUE(r == c.expected) << described(r) << ", not " << described(c.expected);
    }
}

// The order of the calls matters: an error on the first argument, a command with an operand, an
// option that decides the outcome alone, then an operand again. A scan left in the middle by one
// call would lose or misread the arguments of the next.
TEST(CommandLine, AParseDoesNotDependOnTheOneBefore) {
    // getopt_long keeps its place between calls unless it is reset.
    EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--bogus"}).command));
    // std::get throws std::bad_variant_access if the parse gave another alternative, which
    // GoogleTest reports as a failure of this test.
    EXPECT_EQ(std::get<ExportOptions>(parse({"export", "x.csv"}).command).file, "x.csv");
    EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"--version"}).command));
    EXPECT_EQ(std::get<ImportOptions>(parse({"import", "y.csv"}).command).file, "y.csv");
}

TEST(CommandLine, AUsageErrorIsOneLineAndWhereTheUsageIs) {
    // The problem is handed over bare, as parse stores it; the program's name in front, the line
    // ends and the pointer to --help are added by usageErrorText.
    EXPECT_EQ(usageErrorText(UsageError{"unknown command 'show'"}),
              "korvanel: unknown command 'show'\n"
              "Try 'korvanel --help' for more information.\n");
}

TEST(CommandLine, UsageNamesEveryFormAndFitsAScreenAndVersionIsTheRelease) {
    const std::string text(usage());
    // Each form is looked for as an exact substring, so a change of spacing or brackets in the
    // usage text has to be made here as well.
    for (const char* form :
         {"korvanel [-f FILE] export [--bom] [FILE]", "korvanel [-f FILE] import [--replace] FILE",
          "korvanel [-f FILE] history | undo | restore N", "-f, --file=FILE", "KORVANEL_FILE",
          "--help", "--version", "videos.dat"})
        EXPECT_NE(text.find(form), std::string::npos) << form;
    // The count below goes by line ends, so a last line without one would escape both the count
    // and the width check.
    EXPECT_EQ(text.back(), '\n');
    // Whole on a terminal of 80x24, with the shell's prompt below it.
    int lines = 0;
    // From at to end is one line without its line end, and at then steps past it. For "ab\nc\n"
    // the pairs are 0 and 2, then 3 and 4, and the search from 5 finds nothing and ends the loop.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        ++lines;
        // At most 79 bytes, which leaves the last column of an 80-column terminal free.
        EXPECT_LT(end - at, 80u) << text.substr(at, end - at);
    }
    // 23 lines and the prompt make up the 24 rows.
    EXPECT_LE(lines, 23);
    const std::string shown(versionText());
    // The first line is compared whole, so "korvanel 2.2.1" would not pass for 2.2.
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "korvanel 2.2");
    EXPECT_NE(shown.find("There is NO WARRANTY"), std::string::npos) << shown;
}

}  // namespace
}  // namespace korvanel::cli
