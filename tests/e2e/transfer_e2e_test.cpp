/*
 * The export and import commands of the built program, run as a script
 * would run them: standard input not a terminal, no TERM, output to files.
 * A round trip between two folders, a refused import, and an import while
 * the interactive program (in tmux) holds the catalogue.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;

Finished runProgram(const fs::path& workdir, const std::vector<std::string>& args) {
    return runCommand(workdir, args);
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

}  // namespace
}  // namespace korvanel::testing
