// The command line: what each form of arguments asks for, and what a wrong
// one is told.
#include "menu/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanel::cli {
namespace {

struct Case {
    std::vector<std::string> args;
    Action action;
    std::string file;     // for Export and Import
    std::string problem;  // for Wrong: the whole line
};

TEST(CommandLine, EachFormOfArguments) {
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
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " [" + a + "]";
        SCOPED_TRACE("arguments:" + shown);
        const Request r = parse(c.args);
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.file, c.file);
        EXPECT_EQ(r.problem, c.problem);
    }
}

TEST(CommandLine, AParseDoesNotDependOnTheOneBefore) {
    // getopt_long keeps its place between calls unless it is reset.
    EXPECT_EQ(parse({"--bogus"}).action, Action::Wrong);
    EXPECT_EQ(parse({"export", "x.csv"}).file, "x.csv");
    EXPECT_EQ(parse({"--version"}).action, Action::Version);
    EXPECT_EQ(parse({"import", "y.csv"}).file, "y.csv");
}

TEST(CommandLine, UsageNamesEveryFormAndVersionIsTheRelease) {
    const std::string text(usage());
    for (const char* form :
         {"korvanel export [FILE]", "korvanel import FILE", "--help", "--version", "videos.dat"})
        EXPECT_NE(text.find(form), std::string::npos) << form;
    EXPECT_EQ(text.back(), '\n');
    const std::string shown(versionText());
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "korvanel 2.2");
    EXPECT_NE(shown.find("There is NO WARRANTY"), std::string::npos) << shown;
}

}  // namespace
}  // namespace korvanel::cli
