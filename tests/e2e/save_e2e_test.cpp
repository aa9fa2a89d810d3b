// The catalogue store in the built program: a save and the restart after it
// with leftovers of earlier saves about, the start-up recovery of a catalogue
// a cut-off save left only as "viddat.bak", and a catalogue that cannot be
// read ending the program rather than being replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMenuMark = "Select number...";
const std::string kUnsorted = catalogueOf({"  3CD1Zebra", "  1AB2Apple", "  2EF3Mango"});
const std::string kSorted = catalogueOf({"  1AB2Apple", "  2EF3Mango", "  3CD1Zebra"});

TEST(SaveE2E, SaveReplacesTheFileKeepsItsModeAndClearsLeftovers) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kUnsorted);
    ASSERT_EQ(chmod((dir.path / "videos.dat").c_str(), 0640), 0);
    writeFileBytes(dir.path / "viddat.bak", "left from before\r\n");
    writeFileBytes(dir.path / "videos.dat.tmp", "left from before\r\n");

    TmuxSession session(dir.path, {});
    ASSERT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    session.typeLine("7");
    ASSERT_TRUE(session.waitForText("Sort by...")) << session.screen();
    session.typeLine("1");
    ASSERT_TRUE(session.waitForGone("Sort by...")) << session.screen();
    ASSERT_TRUE(session.waitForText(kMenuMark)) << session.screen();

    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kSorted);
    EXPECT_FALSE(fs::exists(dir.path / "viddat.bak"));
    EXPECT_FALSE(fs::exists(dir.path / "videos.dat.tmp"));
    struct stat st;
    ASSERT_EQ(stat((dir.path / "videos.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // The restarted program reads the file it just wrote.
    session.typeLine("5");
    ASSERT_TRUE(session.waitForText("Apple")) << session.screen();
    const std::string screen = session.screen();
    EXPECT_LT(screen.find("Apple"), screen.find("Zebra")) << screen;
}

TEST(SaveE2E, BackupLeftAloneByACutOffSaveIsRestoredAtStartUp) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    writeFileBytes(dir.path / "viddat.bak", kUnsorted);

    TmuxSession session(dir.path, {});
    ASSERT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kUnsorted);
    EXPECT_FALSE(fs::exists(dir.path / "viddat.bak"));
    session.typeLine("5");
    ASSERT_TRUE(session.waitForText("Mango")) << session.screen();
}

TEST(SaveE2E, DirectoryNamedVideosDatEndsTheProgramWithStatusOne) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    fs::create_directory(dir.path / "videos.dat");

    TmuxSession session(dir.path, {});
    const std::optional<int> status = session.waitForExit();
    ASSERT_TRUE(status.has_value()) << session.screen();
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(fs::is_directory(dir.path / "videos.dat"));
    EXPECT_FALSE(fs::exists(dir.path / "viddat.bak"));
}

}  // namespace
}  // namespace korvanel::testing
