/*
 * The export and import commands of the built program, run as a script
 * would run them: standard input not a terminal, no TERM, output to files.
 * A round trip between two folders, a refused import, and an import while
 * the interactive program (in tmux) holds the catalogue.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"

extern char** environ;

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// A run of the program (or of a command that runs it) in workdir, without a
// terminal: standard input from /dev/null, standard output and error to
// files, TERM removed.
struct Started {
    pid_t pid = 0;
    TempDir outputs;
};

std::unique_ptr<Started> startProgram(const fs::path& workdir, const std::vector<std::string>& args,
                                      const std::vector<std::string>& before = {}) {
    auto started = std::make_unique<Started>();
    const fs::path outFile = started->outputs.path / "stdout";
    const fs::path errFile = started->outputs.path / "stderr";
    std::vector<std::string> argvStore = before;
    argvStore.push_back(programPath().string());
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("TERM=")) envStore.emplace_back(entry);
    }
    // LeakSanitizer cannot work under a tracer.
    if (!before.empty()) envStore.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    const int rc = posix_spawn(&started->pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot run the program: " << std::strerror(rc);
        started->pid = 0;
    }
    return started;
}

Finished waitFor(std::unique_ptr<Started> started) {
    Finished f;
    if (started->pid == 0) return f;
    int status = 0;
    while (waitpid(started->pid, &status, 0) < 0 && errno == EINTR) {
    }
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    f.out = readFileBytes(started->outputs.path / "stdout");
    f.err = readFileBytes(started->outputs.path / "stderr");
    return f;
}

Finished runProgram(const fs::path& workdir, const std::vector<std::string>& args) {
    return waitFor(startProgram(workdir, args));
}

const std::string kCatalogue =
    "  000000Begin\r\n  7SF3Alien\r\n 12DR2Heat, the \"Movie\"\r\n  5HO5Caf\x82 \x01\xDB\r\n"
    "  4AC1\r\n";

TEST(TransferE2E, ExportAndImportRunWithoutATerminal) {
    const TempDir from;
    writeFileBytes(from.path / "videos.dat", kCatalogue);
    const std::string csv =
        "entry,volume,code,rating,title\r\n1,7,SF,PG13,Alien\r\n"
        "2,12,DR,PG,\"Heat, the \"\"Movie\"\"\"\r\n3,5,HO,NC17,Caf\u00e9 \u263a\u2588\r\n"
        "4,4,AC,G,\r\n";
    Finished f = runProgram(from.path, {"export"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, csv);
    EXPECT_EQ(f.err, "");
    f = runProgram(from.path, {"export", "all.csv"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(readFileBytes(from.path / "all.csv"), csv);
    EXPECT_EQ(readFileBytes(from.path / "videos.dat"), kCatalogue);

    const TempDir to;
    f = runProgram(to.path, {"import", (from.path / "all.csv").string()});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "Imported 4 entries into videos.dat.\n");
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(readFileBytes(to.path / "videos.dat"), kCatalogue);

    // A refused import: every reason with its line, status 1, nothing saved.
    writeFileBytes(to.path / "bad.csv", "title,volume,code,rating\nGood,1,AB,G\nBad,0,A,PG\n");
    f = runProgram(to.path, {"import", "bad.csv"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err,
              "bad.csv:3: volume: there must be a volume number other than 0 (found \"0\")\n"
              "bad.csv:3: code: \"A\" is not exactly two characters\n"
              "korvanel: nothing was imported; videos.dat is unchanged.\n");
    EXPECT_EQ(readFileBytes(to.path / "videos.dat"), kCatalogue);
}

TEST(TransferE2E, ExportAndImportAreRefusedWhileTheProgramHoldsTheCatalogue) {
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kCatalogue);
    writeFileBytes(dir.path / "new.csv", "volume,code,rating,title\r\n9,WE,R,Later\r\n");
    {
        TmuxSession s(dir.path);
        ASSERT_TRUE(s.waitForText("Select number...")) << s.screen();
        const std::string refused =
            "korvanel: videos.dat is already open in another Korvanel "
            "(process " +
            std::to_string(s.pid()) + ").\n";
        const std::vector<std::vector<std::string>> commands = {{"import", "new.csv"},
                                                                {"export", "copy.csv"}};
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0]);
            const Finished f = runProgram(dir.path, args);
            EXPECT_EQ(f.status, 1);
            EXPECT_EQ(f.out, "");
            EXPECT_EQ(f.err, refused);
        }
        EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kCatalogue);
        EXPECT_FALSE(std::filesystem::exists(dir.path / "copy.csv"));
        s.typeLine("10");
        ASSERT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
    }
    const Finished f = runProgram(dir.path, {"import", "new.csv"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kCatalogue + "  9WE4Later\r\n");
}

// Waits up to timeoutMs for a file to exist.
bool waitForFile(const fs::path& p, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 2) {
        if (fs::exists(p)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The import's new file is written, and its flush held up by strace for two
// seconds; a line appended by hand meanwhile is kept, and the import says it
// did not import.
TEST(TransferE2E, ALineAddedByHandWhileTheImportFlushesIsKept) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kCatalogue);
    writeFileBytes(dir.path / "row.csv", "volume,code,rating,title\r\n9,WE,R,Later\r\n");
    auto started = startProgram(dir.path, {"import", "row.csv"},
                                {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                 "trace=fsync", "-e", "inject=fsync:delay_enter=2000000:when=1"});
    ASSERT_TRUE(waitForFile(dir.path / "videos.dat.tmp", 10000));
    const std::string byHand = "  8SF1Typed by hand\r\n";
    {
        std::FILE* f = std::fopen((dir.path / "videos.dat").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs(byHand.c_str(), f);
        std::fclose(f);
    }
    const Finished f = waitFor(std::move(started));
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err,
              "korvanel: videos.dat was changed by another program while the import ran. "
              "Nothing was imported.\n");
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kCatalogue + byHand);
    EXPECT_FALSE(fs::exists(dir.path / "videos.dat.tmp"));
    EXPECT_FALSE(fs::exists(dir.path / "viddat.bak"));
}

}  // namespace
}  // namespace korvanel::testing
