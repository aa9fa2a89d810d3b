// The spreadsheet round trip with LibreOffice itself: a catalogue whose
// cells a spreadsheet would change (007, 1/2, 9-5, 1e5, TRUE, =X, +1, -1,
// @x) exported with --spreadsheet, opened by LibreOffice with its default
// CSV filter, saved as xlsx, saved back as CSV and imported with --replace
// gives the same entries, byte for byte. Skipped where LibreOffice is not
// installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/command_output.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

extern char** environ;

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;

// Runs LibreOffice headless in dir with a home of its own (its profile
// goes there, not into the user's); its exit status.
int runLibreOffice(const fs::path& program, const fs::path& dir, const fs::path& home,
                   std::vector<std::string> args) {
    args.insert(args.begin(), {program.string(), "--headless", "--norestore"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                    "LC_ALL=C.UTF-8"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LibreOfficeE2E, ASpreadsheetExportComesBackFromLibreOfficeAsTheSameEntries) {
    KORVANEL_NEEDS("soffice");
    const std::optional<fs::path> program = findProgram("soffice");
    TempDir dir;
    const fs::path home = dir.path / "home";
    fs::create_directories(home);
    const std::string catalogue = catalogueOf(
        {"007SF3007", "  1SF31/2", "  2DR29-5", "  3CO11e5", "  4HO4TRUE", "  5SF3=X", "  6SF3+1",
         "  7SF3-1", "  8SF3@x", " 09AC0Caf\x82 \"Noir\", 1", " 10DR5 Blanks "});
    writeFileBytes(dir.path / "videos.dat", catalogue);
    Finished f = runCommand(dir.path, {"export", "plain.csv"});
    ASSERT_EQ(f.status, 0) << f.err;
    f = runCommand(dir.path, {"export", "--spreadsheet", "tapes.csv"});
    ASSERT_EQ(f.status, 0) << f.err;

    ASSERT_EQ(runLibreOffice(*program, dir.path, home, {"--convert-to", "xlsx", "tapes.csv"}), 0);
    ASSERT_TRUE(fs::exists(dir.path / "tapes.xlsx"));
    fs::create_directories(dir.path / "back");
    ASSERT_EQ(runLibreOffice(*program, dir.path, home,
                             {"--convert-to", "csv", "--outdir", "back", "tapes.xlsx"}),
              0);
    ASSERT_TRUE(fs::exists(dir.path / "back/tapes.csv"));

    f = runCommand(dir.path, {"import", "--replace", "back/tapes.csv"});
    ASSERT_EQ(f.status, 0) << f.err << readFileBytes(dir.path / "back/tapes.csv");
    f = runCommand(dir.path, {"export", "again.csv"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(readFileBytes(dir.path / "again.csv"), readFileBytes(dir.path / "plain.csv"))
        << "LibreOffice wrote back:\n"
        << readFileBytes(dir.path / "back/tapes.csv");
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), catalogue);
}

}  // namespace
}  // namespace korvanel::testing
