/*
 * What the built program's commands cost and say, run as a script runs
 * them: the peak memory of imports of inputs that once took gigabytes (the
 * whole process, from the kernel's count), the exit status when standard
 * output cannot be written, and a history that cannot be read.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;

struct Measured {
    int status = -1;
    std::string err;
    long peakKiB = 0;  // the child's peak resident memory
};

// Runs the program in dir with args, standard output to outPath, and waits
// for it with its resource use.
Measured runMeasured(const fs::path& dir, const std::vector<std::string>& args,
                     const std::string& outPath = "/dev/null") {
    const std::string program = programPath().string();
    const std::string errPath = (dir / "stderr.txt").string();
    std::vector<std::string> store{program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (chdir(dir.c_str()) != 0 || in < 0 || out < 0 || err < 0) _exit(120);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(122);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    Measured r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = readFileBytes(errPath);
    r.peakKiB = usage.ru_maxrss;
    fs::remove(errPath);
    return r;
}

// A file of head and then piece count times, written a megabyte at a time.
void writeRepeated(const fs::path& path, const std::string& head, const std::string& piece,
                   std::size_t count) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << head;
    const std::size_t times = std::max<std::size_t>(1, 1'000'000 / piece.size());
    std::string block;
    for (std::size_t i = 0; i < times; ++i) block += piece;
    for (std::size_t i = 0; i < count / times; ++i) out << block;
    for (std::size_t i = 0; i < count % times; ++i) out << piece;
}

TEST(CommandOutcomesE2E, NoImportWithinTheLimitTakesMoreThan64MiB) {
#ifdef KORVANEL_ASAN
    GTEST_SKIP() << "AddressSanitizer build: its shadow memory is not the program's";
#endif
    const TempDir dir;
    const std::string header = "volume,code,rating,title\r\n";
    std::string longestTitle;
    for (int i = 0; i < 32767; ++i) longestTitle += "\u2588";
    const struct {
        const char* name;
        std::string head;
        std::string piece;
        std::size_t count;
        int status;
    } inputs[] = {
        {"a 10 MB line of commas", "", ",", 10'000'000, 1},
        {"100 MB of commas", "", ",", 99'999'999, 1},
        {"10 MB of one-letter rows", header, "x\r\n", 3'333'333, 1},
        {"a full table of the longest titles, in 3-byte characters", header,
         "1,AB,G," + longestTitle + "\r\n", 750, 0},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        fs::remove(dir.path / "videos.dat");
        writeRepeated(dir.path / "in.csv", input.head, input.piece, input.count);
        const Measured r = runMeasured(dir.path, {"import", "in.csv"});
        fs::remove(dir.path / "in.csv");
        EXPECT_EQ(r.status, input.status) << r.err;
        EXPECT_LT(r.peakKiB, 64 * 1024) << "peak " << r.peakKiB / 1024 << " MiB";
        // At most 20 problems are listed, and one line counts the rest.
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 22) << r.err.substr(0, 2000);
    }
}

// An import whose message cannot be written has still imported: its status
// says so (a script trying again would import twice), and standard error
// says why nothing was shown.
TEST(CommandOutcomesE2E, AMessageThatCannotBeWrittenIsReportedAndTheStatusSaysWhatWasDone) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", "  000000Begin\r\n  7SF3Alien\r\n");
    writeFileBytes(dir.path / "in.csv", "volume,code,rating,title\r\n8,DR,R,Heat\r\n");
    Measured r = runMeasured(dir.path, {"import", "in.csv"}, "/dev/full");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "korvanel: could not write to standard output: No space left on device\n");
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
              "  000000Begin\r\n  7SF3Alien\r\n  8DR4Heat\r\n");
    r = runMeasured(dir.path, {"undo"}, "/dev/full");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "korvanel: could not write to standard output: No space left on device\n");
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), "  000000Begin\r\n  7SF3Alien\r\n");
    // Where the output is the work, it failed.
    for (const char* command : {"history", "export"}) {
        SCOPED_TRACE(command);
        r = runMeasured(dir.path, {command}, "/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
}

// A history that cannot be listed is not an empty one.
TEST(CommandOutcomesE2E, AHistoryThatCannotBeReadSaysSo) {
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", "  000000Begin\r\n  7SF3Alien\r\n");
    writeFileBytes(dir.path / "videos.dat.history", "not a folder");
    for (const char* command : {"history", "undo"}) {
        SCOPED_TRACE(command);
        const Measured r = runMeasured(dir.path, {command});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "korvanel: Could not read the history of videos.dat in videos.dat.history: "
                  "something else is in its place (a file)\n");
    }
    if (::geteuid() == 0) GTEST_SKIP() << "root lists a folder of mode 0300 all the same";
    fs::remove(dir.path / "videos.dat.history");
    fs::create_directory(dir.path / "videos.dat.history");
    fs::permissions(dir.path / "videos.dat.history", fs::perms(0300));
    const Measured r = runMeasured(dir.path, {"history"});
    fs::permissions(dir.path / "videos.dat.history", fs::perms(0700));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "korvanel: Could not read the history of videos.dat in videos.dat.history: "
              "its names cannot be read: Permission denied\n");
}

}  // namespace
}  // namespace korvanel::testing
