/*
 * The export and import commands of the built program, run as a script
 * would run them: standard input not a terminal, no TERM, output to files.
 * A round trip between two folders, a refused import, and an import while
 * the interactive program (in tmux) holds the catalogue.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;

Finished runProgram(const fs::path& workdir, const std::vector<std::string>& args) {
    return runCommand(workdir, args);
}

const std::string kCatalogue =
    kSentinelLine +
    "  7SF3Alien\r\n 12DR2Heat, the \"Movie\"\r\n  5HO5Caf\x82 \x01\xDB\r\n"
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

TEST(TransferE2E, AnImportIsRefusedWhileTheProgramHoldsTheCatalogueAndTheReadersRunBesideIt) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kCatalogue);
    writeFileBytes(dir.path / "new.csv", "volume,code,rating,title\r\n9,WE,R,Later\r\n");
    {
        TmuxSession s(dir.path);
        ASSERT_TRUE(s.waitForText("Select number...")) << s.screen();
        const Finished refused = runProgram(dir.path, {"import", "new.csv"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err,
                  "korvanel: videos.dat is already open in another Korvanel "
                  "(process " +
                      std::to_string(s.pid()) + ").\n");
        // The commands that only read take no lock.
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"export", "copy.csv"}, {"history"}}) {
            SCOPED_TRACE(args[0]);
            const Finished f = runProgram(dir.path, args);
            EXPECT_EQ(f.status, 0) << f.err;
            EXPECT_EQ(f.err, "");
        }
        EXPECT_TRUE(std::filesystem::exists(dir.path / "copy.csv"));
        EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kCatalogue);
        s.typeLine("10");
        ASSERT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
    }
    const Finished f = runProgram(dir.path, {"import", "new.csv"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kCatalogue + "  9WE4Later\r\n");
}

// Waits for a file to exist, looking often: the moment matters.
bool waitForFile(const fs::path& p) {
    return waitUntil([&] { return fs::exists(p); }, kWaitMs, std::chrono::milliseconds(1));
}

// The import's new file is written, and its flush held up by strace for two
// seconds; a line appended by hand meanwhile is kept, and the import says it
// did not import.
TEST(TransferE2E, ALineAddedByHandWhileTheImportFlushesIsKept) {
    KORVANEL_SKIP_IF(straceCannotTrace());
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kCatalogue);
    writeFileBytes(dir.path / "row.csv", "volume,code,rating,title\r\n9,WE,R,Later\r\n");
    auto started = startCommand(dir.path, {"import", "row.csv"}, {},
                                {*findProgram("strace"), "-f", "-qq", "-o", "/dev/null", "-e",
                                 "trace=fsync", "-e", "inject=fsync:delay_enter=2000000:when=1"});
    ASSERT_TRUE(waitForFile(dir.path / "videos.dat.tmp"));
    const std::string byHand = "  8SF1Typed by hand\r\n";
    {
        std::FILE* f = std::fopen((dir.path / "videos.dat").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs(byHand.c_str(), f);
        std::fclose(f);
    }
    const Finished f = finishCommand(std::move(started));
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err,
              "korvanel: videos.dat was changed by another program while the import ran. "
              "Nothing was imported.\n");
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kCatalogue + byHand);
    EXPECT_FALSE(fs::exists(dir.path / "videos.dat.tmp"));
    EXPECT_FALSE(fs::exists(dir.path / "viddat.bak"));
}

// Endless input is refused at once, whatever it is: a device that never ends
// and a regular file too large to be any catalogue's CSV; nothing is saved.
TEST(TransferE2E, AnImportOfMoreThanAFullCatalogueCouldHoldIsRefusedAtOnce) {
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kCatalogue);
    {
        const int fd = ::open((dir.path / "huge.csv").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 100'000'001), 0);  // sparse: nothing is written to disk
        ::close(fd);
    }
    for (const char* input : {"/dev/zero", "huge.csv"}) {
        SCOPED_TRACE(input);
        const Finished f = finishCommand(startCommand(dir.path, {"import", input}), 20000);
        EXPECT_EQ(f.status, 1) << f.err;
        EXPECT_EQ(f.out, "");
        // A file too large is refused before it is read; the device as soon
        // as what it gives cannot be a field of any column.
        EXPECT_EQ(f.err, std::string(input) == "/dev/zero"
                             ? "/dev/zero:1: a field of more than 98301 bytes, longer than any "
                               "column may be\nkorvanel: nothing was imported; videos.dat is "
                               "unchanged.\n"
                             : "korvanel: Could not read huge.csv: larger than 100 MB, more than "
                               "the CSV of a full catalogue can be\n");
        EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kCatalogue);
    }
}

// A FIFO under the catalogue's name is refused without waiting for a writer
// (while it waited, the lock refused every other start).
TEST(TransferE2E, AnExportOfAFifoIsRefusedWithoutWaiting) {
    const TempDir dir;
    ASSERT_EQ(mkfifo((dir.path / "videos.dat").c_str(), 0644), 0);
    const Finished f = finishCommand(startCommand(dir.path, {"export", "out.csv"}), 10000);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "korvanel: Could not read videos.dat: not a regular file\n");
    EXPECT_FALSE(fs::exists(dir.path / "out.csv"));
}

// The import into a folder with no catalogue, every flush held up by strace,
// killed the moment videos.dat appears: what appears is the whole import.
TEST(TransferE2E, AnImportKilledAsTheCatalogueAppearsLeavesItWhole) {
    KORVANEL_SKIP_IF(straceCannotTrace());
    const TempDir dir;
    std::string csv = "volume,code,rating,title\r\n";
    std::string expected = kSentinelLine;
    for (int i = 1; i <= 30; ++i) {
        csv += "4,AC,R,Entry " + std::to_string(i) + "\r\n";
        expected += "  4AC4Entry " + std::to_string(i) + "\r\n";
    }
    writeFileBytes(dir.path / "rows.csv", csv);
    auto started = startCommand(dir.path, {"import", "rows.csv"}, {},
                                {*findProgram("strace"), "-f", "-qq", "-o", "/dev/null", "-e",
                                 "trace=fsync", "-e", "inject=fsync:delay_enter=300000"});
    const bool appeared = waitForFile(dir.path / "videos.dat");
    // The import itself is killed: a tracer that is killed lets its tracee go on.
    std::ifstream children("/proc/" + std::to_string(started->pid) + "/task/" +
                           std::to_string(started->pid) + "/children");
    pid_t import = 0;
    children >> import;
    if (import > 0) ::kill(import, SIGKILL);
    const Finished f = finishCommand(std::move(started), 20000);
    ASSERT_TRUE(appeared);
    ASSERT_GT(import, 0);
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), expected);
    EXPECT_EQ(f.out, "") << "the import ran to its end";
}

}  // namespace
}  // namespace korvanel::testing
