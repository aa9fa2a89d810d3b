// The command line: what each form of arguments asks for, and what a wrong
// one is told.
#include "menu/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanel::cli {
namespace {

// One command line and the whole Request it must give. Rows are filled by position, and the
// defaults let a row stop early; to set a later member, the ones before it must be written out, as
// "restore 12" writes an empty catalogue before its 12.
struct Case {
    std::vector<std::string> args;
    Action action;
    // An export without a name expects "-" here, the same as when "-" is typed.
    std::string file;     // for Export and Import
    std::string problem;  // for Wrong: the whole line
    std::string catalogue = "";
    // The number typed after restore. History and undo expect 1 although none is typed, and every
    // other form expects 0.
    int version = 0;
    bool replace = false;
    bool bom = false;
};

TEST(CommandLine, EachFormOfArguments) {
    // A Wrong row expects every member but the problem at its default, so whatever was read before
    // the mistake must not show: "-f a -f b" expects an empty catalogue, not "a". Numbers must be
    // whole, so "2x" is refused rather than read as 2, while "-1" is taken for an option before
    // restore sees it.
    const Case cases[] = {
        {{}, Action::RunProgram, "", ""},
        {{"--help"}, Action::Help, "", ""},
        {{"-h"}, Action::Help, "", ""},
        {{"--version"}, Action::Version, "", ""},
        // --help wins over anything else on the line, right or wrong.
        {{"--version", "--help"}, Action::Help, "", ""},
        {{"export", "--help"}, Action::Help, "", ""},
        {{"frobnicate", "--help"}, Action::Help, "", ""},
        {{"--bogus", "-h"}, Action::Help, "", ""},
        {{"export"}, Action::Export, "-", ""},
        {{"export", "-"}, Action::Export, "-", ""},
        {{"export", "tapes.csv"}, Action::Export, "tapes.csv", ""},
        {{"import", "more.csv"}, Action::Import, "more.csv", ""},
        // After "--" a name that starts with a dash is a name.
        {{"import", "--", "-odd.csv"}, Action::Import, "-odd.csv", ""},
        {{"--bogus"}, Action::Wrong, "", "unknown option '--bogus'"},
        {{"--help=yes"}, Action::Wrong, "", "option '--help' takes no value"},
        {{"-x"}, Action::Wrong, "", "unknown option '-x'"},
        {{"--version", "export"}, Action::Wrong, "", "--version takes no command"},
        {{"show"}, Action::Wrong, "", "unknown command 'show'"},
        {{"Export"}, Action::Wrong, "", "unknown command 'Export'"},
        {{"export", "a.csv", "b.csv"}, Action::Wrong, "", "export takes at most one file name"},
        {{"import"}, Action::Wrong, "", "import needs the name of a CSV file"},
        {{"import", "a.csv", "b.csv"}, Action::Wrong, "", "import takes one file name"},
        {{"import", ""}, Action::Wrong, "", "the file name is empty"},
        {{"export", ""}, Action::Wrong, "", "the file name is empty"},
        {{"import", "-q"}, Action::Wrong, "", "unknown option '-q'"},
        // The catalogue, before or after the command.
        {{"-f", "tapes.dat"}, Action::RunProgram, "", "", "tapes.dat"},
        {{"-ftapes.dat"}, Action::RunProgram, "", "", "tapes.dat"},
        {{"--file=/srv/k/mine"}, Action::RunProgram, "", "", "/srv/k/mine"},
        {{"--file", "a b.dat"}, Action::RunProgram, "", "", "a b.dat"},
        {{"history", "-f", "t.dat"}, Action::History, "", "", "t.dat", 1},
        {{"-f", "t.dat", "undo"}, Action::Undo, "", "", "t.dat", 1},
        {{"restore", "12"}, Action::Restore, "", "", "", 12},
        {{"import", "--replace", "x.csv"}, Action::Import, "x.csv", "", "", 0, true},
        {{"import", "x.csv", "--replace"}, Action::Import, "x.csv", "", "", 0, true},
        {{"export", "--bom", "x.csv"}, Action::Export, "x.csv", "", "", 0, false, true},
        {{"-f"}, Action::Wrong, "", "option '-f' needs a file name"},
        {{"--file"}, Action::Wrong, "", "option '--file' needs a file name"},
        {{"--file="}, Action::Wrong, "", "the catalogue's file name is empty"},
        {{"-f", "a", "-f", "b"}, Action::Wrong, "", "the catalogue is named twice"},
        {{"history", "x"}, Action::Wrong, "", "history takes no arguments"},
        {{"undo", "1"}, Action::Wrong, "", "undo takes no arguments"},
        {{"restore"}, Action::Wrong, "", "restore needs one version number"},
        {{"restore", "0"}, Action::Wrong, "", "restore needs a version number from 1 (found '0')"},
        {{"restore", "-1"}, Action::Wrong, "", "unknown option '-1'"},
        {{"restore", "2x"},
         Action::Wrong,
         "",
         "restore needs a version number from 1 (found '2x')"},
        {{"export", "--replace"}, Action::Wrong, "", "--replace goes with import"},
        {{"import", "--bom", "x.csv"}, Action::Wrong, "", "--bom goes with export"},
        {{"--replace"}, Action::Wrong, "", "--replace goes with import"},
    };
    for (const Case& c : cases) {
        std::string shown;
        // The brackets make an empty argument or one with spaces visible in a failure message:
        // import with an empty name shows as [import] [].
        for (const std::string& a : c.args) shown += " [" + a + "]";
        SCOPED_TRACE("arguments:" + shown);
        // The arguments go in without the program's name in front.
        const Request r = parse(c.args);
        // All members are compared even after one differs, so a failure shows the whole wrong
        // Request.
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.file, c.file);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_EQ(r.catalogue, c.catalogue);
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.replace, c.replace);
        EXPECT_EQ(r.bom, c.bom);
    }
}

TEST(CommandLine, AParseDoesNotDependOnTheOneBefore) {
    // getopt_long keeps its place between calls unless it is reset.
    EXPECT_EQ(parse({"--bogus"}).action, Action::Wrong);
    // The call before this one stopped at a bad option. A scan that went on from there could miss
    // "export" or its file name.
    EXPECT_EQ(parse({"export", "x.csv"}).file, "x.csv");
    EXPECT_EQ(parse({"--version"}).action, Action::Version);
    // The same check after a successful parse that held only an option.
    EXPECT_EQ(parse({"import", "y.csv"}).file, "y.csv");
}

TEST(CommandLine, UsageNamesEveryFormAndFitsAScreenAndVersionIsTheRelease) {
    const std::string text(usage());
    // Each piece may stand anywhere in the text; only its exact spelling and spacing matter.
    for (const char* form :
         {"korvanel [-f FILE] export [--bom] [FILE]", "korvanel [-f FILE] import [--replace] FILE",
          "korvanel [-f FILE] history | undo | restore N", "-f, --file=FILE", "KORVANEL_FILE",
          "--help", "--version", "videos.dat"})
        EXPECT_NE(text.find(form), std::string::npos) << form;
    // The loop below counts only lines closed by a newline, so without this one the last line
    // would be neither counted nor measured.
    EXPECT_EQ(text.back(), '\n');
    // Whole on a terminal of 80x24, with the shell's prompt below it.
    int lines = 0;
    // Here at is the start of a line and end its newline, set in the condition before it is used.
    // For "ab\ncd\n" the pairs are 0 and 2, then 3 and 5; the search from 6 finds nothing and the
    // count is 2.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        ++lines;
        // The length leaves out the newline, so a line may have 79 characters at most and never
        // touches the last column.
        EXPECT_LT(end - at, 80u) << text.substr(at, end - at);
    }
    // 23 lines of text and one for the prompt fill the 24 rows.
    EXPECT_LE(lines, 23);
    const std::string shown(versionText());
    // Only the first line is compared in full, so this string has to change with each release
    // number.
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "korvanel 2.2");
    EXPECT_NE(shown.find("There is NO WARRANTY"), std::string::npos) << shown;
}

}  // namespace
}  // namespace korvanel::cli
