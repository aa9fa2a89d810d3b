// The single-instance lock: held by another process it refuses with that
// process's number; gone with the process, however it ended; shared by every
// program whose videos.dat leads to the same file, and by programs that may
// do different things in the folder; refused with what is in the way when it
// cannot be taken.
#include "catalogue/lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/fileops.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

// Why the lock was refused; nullopt when it was taken.
std::optional<std::string> lockRefusal() {
    const Status locked = lockCatalogue();
    if (locked) return std::nullopt;
    return locked.message();
}

namespace fs = std::filesystem;
using testing::TempDir;

// A process that takes the lock in folder (as user uid when given) and
// holds it until killed.
struct Holder {
    explicit Holder(const fs::path& folder, uid_t uid = 0) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(99);
            if (chdir(folder.c_str()) != 0) _exit(98);
            const char ok = lockCatalogue() ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1) _exit(97);
            for (;;) pause();
        }
        close(ready[1]);
        char got = 0;
        locked = read(ready[0], &got, 1) == 1 && got == 'y';
        close(ready[0]);
    }
    // Ends the holder the hard way: no clean-up of its own can run.
    void kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
    ~Holder() { kill(); }
    pid_t pid = 0;
    bool locked = false;
};

std::string refusal(pid_t pid) {
    return "videos.dat is already open in another Korvanel (process " + std::to_string(pid) + ").";
}

TEST(CatalogueLock, RefusedWhileHeldAndFreeTheMomentTheHolderIsKilled) {
    TempDir dir;
    Holder first(dir.path);
    ASSERT_TRUE(first.locked);
    EXPECT_EQ(lockRefusal(), refusal(first.pid));
    first.kill();
    EXPECT_EQ(lockRefusal(), std::nullopt);
    // The lock leaves its file alone in the folder, readable by everyone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    struct stat st;
    ASSERT_EQ(stat("videos.dat.lock", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(CatalogueLock, TheLockFileIsReadableByEveryoneUnderAStrictUmask) {
    // Under umask 077 a lock file of mode 0600 would keep every other user
    // from opening it, so from locking the catalogue they share.
    TempDir dir;
    const mode_t before = umask(077);
    Holder first(dir.path);
    umask(before);
    ASSERT_TRUE(first.locked);
    struct stat st;
    ASSERT_EQ(stat("videos.dat.lock", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(CatalogueLock, ProgramsWhoseLinksLeadToOneCatalogueShareTheLock) {
    TempDir dir;
    fs::create_directories("kept");
    testing::writeFileBytes("kept/real.dat", "  000000Begin\r\n");
    for (const char* window : {"a", "b"}) {
        fs::create_directories(window);
        fs::create_symlink("../kept/real.dat", fs::path(window) / "videos.dat");
    }
    Holder first(dir.path / "a");
    ASSERT_TRUE(first.locked);
    fs::current_path(dir.path / "b");
    EXPECT_EQ(lockRefusal(), refusal(first.pid));
    fs::current_path(dir.path);
}

TEST(CatalogueLock, ACatalogueNamedThroughALinkSharesTheLockOfTheFileItself) {
    TempDir dir;
    fs::create_directories("kept");
    testing::writeFileBytes("kept/store.dat", "  000000Begin\r\n");
    fs::create_symlink("kept/store.dat", "tapes.dat");
    chooseCatalogueFile("kept/store.dat");
    Holder first(dir.path);
    ASSERT_TRUE(first.locked);
    chooseCatalogueFile("tapes.dat");
    EXPECT_EQ(lockRefusal(), "tapes.dat is already open in another Korvanel (process " +
                                 std::to_string(first.pid) + ").");
    EXPECT_TRUE(fs::exists("kept/store.dat.lock"));
    EXPECT_FALSE(fs::exists("kept/tapes.dat.lock"));
    chooseCatalogueFile(kCatalogueFile);
}

// Root may list any folder: it hands the folder to nobody and takes the lock
// as nobody; an ordinary user takes it as itself.
TEST(CatalogueLock, AFolderThatCannotBeListedIsLockedThroughALockFile) {
    TempDir dir;
    const uid_t holder = geteuid() == 0 ? 65534 : 0;
    ASSERT_EQ(chmod(dir.path.c_str(), 0711), 0);
    fs::create_directories("hidden");
    if (holder != 0) {
        ASSERT_EQ(chown("hidden", holder, holder), 0);
    }
    ASSERT_EQ(chmod("hidden", 0311), 0);
    Holder first(dir.path / "hidden", holder);
    ASSERT_TRUE(first.locked);
    Holder second(dir.path / "hidden", holder);
    EXPECT_FALSE(second.locked);
    first.kill();
    Holder third(dir.path / "hidden", holder);
    EXPECT_TRUE(third.locked);
    chmod("hidden", 0700);
}

// A folder its owner may only write and search, and root, who may list it
// too: whichever starts first, the second is refused.
TEST(CatalogueLock, ProgramsThatMayDoDifferentThingsInTheFolderShareTheLock) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    const uid_t nobody = 65534;
    ASSERT_EQ(chmod(dir.path.c_str(), 0711), 0);
    for (const bool writerFirst : {true, false}) {
        SCOPED_TRACE(writerFirst ? "the one that may only write first" : "root first");
        fs::remove_all("shared");
        fs::create_directories("shared");
        ASSERT_EQ(chown("shared", nobody, nobody), 0);
        ASSERT_EQ(chmod("shared", 0300), 0);
        Holder first(dir.path / "shared", writerFirst ? nobody : 0);
        ASSERT_TRUE(first.locked);
        Holder second(dir.path / "shared", writerFirst ? 0 : nobody);
        EXPECT_FALSE(second.locked);
        first.kill();
        chmod("shared", 0700);
    }
}

TEST(CatalogueLock, WhatStandsInTheWayOfTheLockIsNamedAndRefused) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"a directory", [] { fs::create_directory("videos.dat.lock"); },
         "Could not lock videos.dat: videos.dat.lock is in the way (a directory); move or "
         "rename it."},
        {"a link", [] { fs::create_symlink("elsewhere", "videos.dat.lock"); },
         "Could not lock videos.dat: videos.dat.lock is in the way (a symbolic link); move or "
         "rename it."},
        {"a FIFO", [] { mkfifo("videos.dat.lock", 0644); },
         "Could not lock videos.dat: videos.dat.lock is in the way (not a regular file); move or "
         "rename it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make();
        EXPECT_EQ(lockRefusal(), std::optional<std::string>(c.refusal));
        EXPECT_FALSE(fs::exists("elsewhere"));
    }
    // A file system that cannot lock: refused, not run without.
    TempDir dir;
    fileOps().lockFile = [](int, int) {
        errno = ENOLCK;
        return -1;
    };
    const std::optional<std::string> refused = lockRefusal();
    useSystemFileOps();
    EXPECT_EQ(refused, std::optional<std::string>("Could not lock videos.dat: videos.dat.lock: No "
                                                  "locks available."));
}

}  // namespace
}  // namespace korvanel
