/*
 * Saves onto a file system that cannot take them, in real runs of the built
 * program: a small tmpfs filled until the new catalogue no longer fits (no
 * room at all, or room for part of it), and a tmpfs remounted read-only. In
 * every case the previous catalogue stays byte for byte as it was, nothing
 * is left beside it, the user is told why, and the program goes on; once
 * room is made, the same save succeeds. A full disk at the very first start
 * (no catalogue yet) ends the program with a message and no partial file.
 *
 * Mounting needs root (CAP_SYS_ADMIN); without it every test here skips
 * with one line saying so.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

constexpr const char* kMenuMark = "Select number...";

// A tmpfs of the given size mounted on a fresh directory; unmounted and
// removed again at the end. ok() is false (with why()) when it cannot be made.
class SmallDisk {
  public:
    explicit SmallDisk(const std::string& size) {
        std::string tmpl = (fs::temp_directory_path() / "korvanel-disk-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            reason_ = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        path = tmpl;
        if (geteuid() != 0) {
            reason_ = "not running as root";
            return;
        }
        const std::string options = "size=" + size + ",mode=0755";
        if (mount("korvanel-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
            0) {
            reason_ = std::string("mount tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) umount2(path.c_str(), MNT_DETACH);
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted_; }
    const std::string& why() const { return reason_; }

    bool remountReadOnly() {
        return mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                     nullptr) == 0;
    }

    // Fills the free space with a file named filler, then gives back
    // leaveBytes of it (rounded to whole pages by the file system).
    void fill(std::size_t leaveBytes) {
        const fs::path filler = path / "filler";
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string block(4096, 'f');
        off_t size = 0;
        for (;;) {
            const ssize_t n = write(fd, block.data(), block.size());
            if (n <= 0) break;
            size += n;
        }
        ASSERT_EQ(errno, ENOSPC);
        const off_t keep =
            size > static_cast<off_t>(leaveBytes) ? size - static_cast<off_t>(leaveBytes) : 0;
        ASSERT_EQ(ftruncate(fd, keep), 0);
        close(fd);
    }

    void makeRoom() { fs::remove(path / "filler"); }

    fs::path path;

  private:
    bool mounted_ = false;
    std::string reason_;
};

#define REQUIRE_DISK(disk) \
    if (!(disk).ok()) GTEST_SKIP() << "needs a small tmpfs (run as root): " << (disk).why()

std::string catalogue(int entries) {
    std::string out = kSentinelLine;
    for (int i = entries; i >= 1; --i) {
        char line[80];
        std::snprintf(line, sizeof line, "%3dDR3Title number %05d of the tapes on the shelf\r\n",
                      i % 999 + 1, i);
        out += line;
    }
    return out;
}

// The same catalogue after a title sort (its titles differ only in the number).
std::string sortedCatalogue(int entries) {
    std::string out = kSentinelLine;
    for (int i = 1; i <= entries; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%3dDR3Title number %05d of the tapes on the shelf\r\n",
                      i % 999 + 1, i);
        out += line;
    }
    return out;
}

// The folder's files but the lock file, which stays from the first start.
std::vector<std::string> names(const fs::path& dir) {
    return namesIn(dir, "videos.dat.lock");
}

// Sorts by title at the menu and waits for the refusal message and the menu after it.
void sortAndExpectRefusal(TmuxSession& s, const std::string& reason) {
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("7");
    ASSERT_TRUE(s.waitForText("Sort by...")) << s.screen();
    s.typeLine("1");
    ASSERT_TRUE(s.waitForText("Could not save videos.dat: " + reason + ". Nothing was changed."))
        << s.screen();
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
}

struct FullDiskCase {
    const char* name;
    std::size_t roomLeft;  // bytes left free: none, or part of the new file
};

TEST(DiskE2E, SaveOntoAFullDiskKeepsTheOldCatalogueSaysWhyAndGoesOn) {
    KORVANEL_NEEDS("tmux");
    const int entries = 400;  // about 22 KB
    const std::string before = catalogue(entries);
    for (const FullDiskCase c :
         {FullDiskCase{"no room at all", 0}, FullDiskCase{"room for part of the file", 8192}}) {
        SCOPED_TRACE(c.name);
        SmallDisk disk("64k");
        REQUIRE_DISK(disk);
        writeFileBytes(disk.path / "videos.dat", before);
        disk.fill(c.roomLeft);
        if (HasFatalFailure()) return;

        TmuxSession s(disk.path, {});
        sortAndExpectRefusal(s, "No space left on device");
        if (HasFatalFailure()) return;
        EXPECT_EQ(readFileBytes(disk.path / "videos.dat"), before);
        EXPECT_EQ(names(disk.path), (std::vector<std::string>{"filler", "videos.dat"}));

        // The program goes on: the reloaded catalogue is the old one.
        s.typeLine("5");
        ASSERT_TRUE(s.waitForText("Title number 00400")) << s.screen();
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();

        // With room made, the same save goes through.
        disk.makeRoom();
        s.typeLine("7");
        ASSERT_TRUE(s.waitForText("Sort by...")) << s.screen();
        s.typeLine("1");
        ASSERT_TRUE(s.waitForGone("Sort by...")) << s.screen();
        ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
        EXPECT_EQ(readFileBytes(disk.path / "videos.dat"), sortedCatalogue(entries));
        EXPECT_EQ(names(disk.path), (std::vector<std::string>{"videos.dat", "videos.dat.history"}));
        // The one save that went through kept the catalogue it replaced.
        const std::vector<std::string> versions = names(disk.path / "videos.dat.history");
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(readFileBytes(disk.path / "videos.dat.history" / versions[0]), before);
        s.typeLine("10");
        EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
    }
}

TEST(DiskE2E, SaveOntoAReadOnlyFileSystemKeepsTheOldCatalogueAndGoesOn) {
    KORVANEL_NEEDS("tmux");
    SmallDisk disk("64k");
    REQUIRE_DISK(disk);
    const std::string before = catalogue(40);
    writeFileBytes(disk.path / "videos.dat", before);
    ASSERT_TRUE(disk.remountReadOnly()) << std::strerror(errno);

    TmuxSession s(disk.path, {});
    sortAndExpectRefusal(s, "Read-only file system");
    if (HasFatalFailure()) return;
    EXPECT_EQ(readFileBytes(disk.path / "videos.dat"), before);

    // An addition and a deletion are refused the same way.
    s.typeLine("8");
    ASSERT_TRUE(s.waitForText("Enter Tape Volume:")) << s.screen();
    s.typeLine("7");
    s.typeLine("sf");
    s.typeLine("3");
    // Saved as soon as its fields are accepted: refused before the question.
    s.typeLine("Alien");
    ASSERT_TRUE(s.waitForText("Could not save videos.dat: Read-only file system.")) << s.screen();
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("9");
    ASSERT_TRUE(s.waitForText("Type number:")) << s.screen();
    s.typeLine("2");
    s.typeLine("1");
    ASSERT_TRUE(s.waitForText("Delete (Y/N)?")) << s.screen();
    s.typeLine("y");
    ASSERT_TRUE(s.waitForText("Could not save videos.dat: Read-only file system.")) << s.screen();
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    EXPECT_EQ(readFileBytes(disk.path / "videos.dat"), before);

    // Reports still work on the catalogue as it was.
    s.typeLine("5");
    ASSERT_TRUE(s.waitForText("Title number 00040")) << s.screen();
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

TEST(DiskE2E, FullDiskAtTheFirstStartEndsWithAMessageAndNoPartialFile) {
    KORVANEL_NEEDS("tmux");
    SmallDisk disk("16k");
    REQUIRE_DISK(disk);
    disk.fill(0);
    if (HasFatalFailure()) return;

    TmuxSession s(disk.path, {});
    const std::optional<int> status = s.waitForExit();
    ASSERT_TRUE(status.has_value()) << s.screen();
    EXPECT_EQ(*status, 1);
    EXPECT_NE(s.screen().find("No space left on device"), std::string::npos) << s.screen();
    EXPECT_EQ(names(disk.path), (std::vector<std::string>{"filler"}));
}

}  // namespace
}  // namespace korvanel::testing
