/*
 * The built program's command line, run with no terminal at all (standard
 * input /dev/null, output to files, no TERM): --help and --version answer on
 * standard output with status 0 whatever else the line holds, a wrong
 * command line gets one line saying why and where the usage is on standard
 * error with status 2, and none of them creates or touches videos.dat.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

// What one run of the program left behind: its exit status and everything it wrote to standard
// output and standard error. The -1 is no value an exited or killed child can give, so it marks a
// status not yet filled in.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program in dir with the arguments and no terminal.
Outcome runWithArguments(const TempDir& dir, const std::vector<std::string>& args) {
    // The child changes to dir before it opens the output paths and calls execv, so a relative
    // path here would be looked up from dir, not from where the tests run.
    const std::string program = programPath().string();
    const std::string outPath = (dir.path / "stdout.txt").string();
    const std::string errPath = (dir.path / "stderr.txt").string();
    // The argument strings live in store, and argv only points into them. Store must be complete
    // before the first pointer is taken, since growing it could move the strings.
    std::vector<std::string> store{program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(s.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // The child leaves only through execv or _exit, so it never returns into the test runner or
    // flushes output buffers copied by fork. 120, 121 and 122 tell a failed setup step from the
    // statuses 0, 1 and 2 the tests expect.
    if (pid == 0) {
        // Relative names on the command line, such as in.csv or shelf, are thus found in the
        // test's own folder.
        if (chdir(dir.path.c_str()) != 0) _exit(120);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(121);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // This changes the child's copy of the environment only; execv hands that copy on to the
        // program.
        unsetenv("TERM");
        execv(program.c_str(), argv.data());
        _exit(122);
    }
    int status = 0;
    // Waiting for the child to end comes before reading the files, so both captures are complete.
    waitpid(pid, &status, 0);
    Outcome r;
    // An exit gives its own code; death by a signal gives 128 plus its number, so an abort (signal
    // 6) reads as 134 and cannot pass for an expected status.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFileBytes(outPath);
    r.err = readFileBytes(errPath);
    // With the captures gone, the folder holds only what the test and the program put there, and
    // the next run starts afresh.
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
}

// Without a newline, find gives npos and substr returns the whole text; an empty text stays empty.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(CommandLineE2E, HelpAndVersionAnswerWithoutATerminal) {
    const TempDir dir;
    const Outcome help = runWithArguments(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(firstLine(help.out), "Usage: korvanel [-f FILE]");
    EXPECT_NE(help.out.find("export [--bom] [FILE]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("import [--replace] FILE"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const Outcome version = runWithArguments(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    // The version text is compared whole, while the help is checked only by its first line and two
    // of its commands.
    EXPECT_EQ(version.out,
              "korvanel 2.2\n"
              "Copyright (C) 2026 The Korvanel developers\n"
              "License MIT: <https://opensource.org/licenses/MIT>.\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(version.err, "");

    EXPECT_FALSE(std::filesystem::exists(dir.path / "videos.dat"));
}

TEST(CommandLineE2E, AWrongCommandLineSaysWhyInOneLineAndWhereTheUsageIsWithStatus2) {
    const TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--bogus"}, "korvanel: unknown option '--bogus'"},
        {{"show", "all"}, "korvanel: unknown command 'show'"},
        {{"import"}, "korvanel: import needs the name of a CSV file"},
        {{"export", "a.csv", "b.csv"}, "korvanel: export takes at most one file name"},
        {{"restore", ""}, "korvanel: restore needs a version number from 1 ('' is not a number)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome r = runWithArguments(dir, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Comparing the whole of standard error also rules out extra lines: {"import"} must give
        // its reason, the hint and nothing more.
        EXPECT_EQ(r.err, c.line + "\nTry 'korvanel --help' for more information.\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "videos.dat"));
}

// --version, like --help, answers whatever follows it, right or wrong.
TEST(CommandLineE2E, VersionFollowedByAnythingAnswersAsHelpDoes) {
    const TempDir dir;
    // The plain runs supply the expected text, so the comparisons below hold whatever the wording
    // is.
    const Outcome version = runWithArguments(dir, {"--version"});
    const Outcome help = runWithArguments(dir, {"--help"});
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version", "export"}, {"--version", "--bogus"}, {"frobnicate", "--version"}}) {
        SCOPED_TRACE(args.back());
        const Outcome r = runWithArguments(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, version.out);
        EXPECT_EQ(r.err, "");
    }
    // An unknown option after --help must not turn the answer into a usage error with status 2.
    const Outcome r = runWithArguments(dir, {"--help", "export", "--bogus"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, help.out);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "videos.dat"));
}

// A folder named as the catalogue is refused by every command that reads it.
TEST(CommandLineE2E, EveryCommandRefusesAFolderNamedAsTheCatalogue) {
    const TempDir dir;
    std::filesystem::create_directory(dir.path / "shelf");
    // The import is given an existing CSV file, so the failure expected is about the catalogue and
    // not about its input.
    writeFileBytes(dir.path / "in.csv", "volume,code,rating,title\r\n1,AB,G,x\r\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"export"}, {"import", "in.csv"}, {"history"}, {"undo"}, {"restore", "2"}}) {
        SCOPED_TRACE(args.front());
        // The option naming the catalogue goes before the command, as in -f shelf restore 2.
        std::vector<std::string> line = {"-f", "shelf"};
        line.insert(line.end(), args.begin(), args.end());
        const Outcome r = runWithArguments(dir, line);
        // Status 1 is a command that was understood but failed; a wrong command line gives 2.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "korvanel: Could not read shelf: Is a directory\n");
    }
}

TEST(CommandLineE2E, InATerminalTooTheOptionsAnswerAndTheCatalogueIsNotOpened) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    for (const std::string arg : {"--version", "--help", "--bogus"}) {
        SCOPED_TRACE(arg);
        TmuxSession s(dir.path, {}, {programPath().string(), arg});
        // The exit is awaited first, then the text is looked for on the screen the program left.
        const std::optional<int> status = s.waitForExit();
        EXPECT_EQ(status, std::optional<int>(arg == "--bogus" ? 2 : 0)) << s.screen();
        EXPECT_TRUE(s.waitForText(arg == "--version" ? "korvanel 2.2"
                                  : arg == "--help"  ? "Usage: korvanel"
                                                     : "Try 'korvanel --help'"))
            << s.screen();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "videos.dat"));
}

TEST(CommandLineE2E, HelpAndVersionLeaveAnExistingCatalogueUntouched) {
    const TempDir dir;
    const std::string bytes = catalogueOf({"  1CM1Kept as it is"});
    writeFileBytes(dir.path / "videos.dat", bytes);
    // The file is dated a day back so that rewriting it, even with the same bytes, would show as a
    // newer time.
    std::filesystem::last_write_time(
        dir.path / "videos.dat",
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    // The time is read back rather than computed, as the file system may store it more coarsely
    // than the clock gives it.
    const auto before = std::filesystem::last_write_time(dir.path / "videos.dat");
    for (const char* arg : {"--help", "--version", "--bogus"}) runWithArguments(dir, {arg});
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(dir.path / "videos.dat"), before);
    // Bytes and time alone would miss a new file left beside the catalogue.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "viddat.bak"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "videos.dat.tmp"));
}

}  // namespace
}  // namespace korvanel::testing
