// Saving the catalogue: which slots are written, the kept tail, a byte-exact
// round trip, the backup and temporary names, permissions, and what every
// failing or interrupted step leaves on disk: always the complete old or the
// complete new catalogue under "videos.dat" (after the start-up recovery),
// with the user told when the save did not happen.
#include "catalogue/save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/history.h"
#include "console/console.h"
#include "menu/session.h"
#include "settings.h"
#include "support/command_output.h"
#include "support/scripted_terminal.h"
#include "support/waiting.h"

namespace korvanel {
namespace {

using testing::resetState;
using testing::storedText;

using testing::readFileBytes;
using testing::screenDump;
using testing::screenRow;
using testing::TempDir;
using testing::writeFileBytes;

namespace fs = std::filesystem;

// Six lines: the sentinel for slot 0 and five entries for slots 1 to 5, so a load of it gives
// lineCount 6. The first line takes 15 bytes with its CR LF. The tests lean on that: offset 15 is
// where the first entry begins, and offset 17, behind its two spaces, is the '1' of "1AB3Alpha".
const std::string kOld =
    "  000000Begin\r\n  1AB3Alpha\r\n  2CD1Beta\r\n  3EF2Gamma\r\n  4GH0Delta\r\n  5IJ4Eps\r\n";

// Tests here swap in file operations whose lambdas refer to their own locals. TearDown puts the
// system ones back, so that no later test calls through a reference to a local that is gone. It
// also restores default settings, since one test turns the history off.
class CatalogueSave : public ::testing::Test {
  protected:
    void SetUp() override { testing::installScriptedTerminal(); }
    void TearDown() override {
        useSystemFileOps();
        applySettings(Settings());
    }
    // The tests open "videos.dat" by its bare name and also change the mode of dir.path to affect
    // it, so they rely on this folder being the working directory while a test runs.
    TempDir dir;
};

void setLines(int lineCount, const std::map<int, std::string>& lines) {
    resetState();
    session().table.lineCount = lineCount;
    for (const auto& [slot, line] : lines) session().table.Catalogue[slot].line = storedText(line);
}

// Both ends are included: numbered(1, 2) gives "  1AB3T1\r\n  1AB3T2\r\n". The title carries the
// line's number, so after a reload a title tells which line of the file a slot was filled from.
std::string numbered(int from, int to) {
    std::string bytes;
    for (int i = from; i <= to; ++i) bytes += "  1AB3T" + std::to_string(i) + "\r\n";
    return bytes;
}

TEST_F(CatalogueSave, SlotsWrittenAreTheLinesCountedInLineCount) {
    // Slots from lineCount on are not lines of the catalogue, whatever they hold.
    std::map<int, std::string> lines;
    for (int i = 0; i <= 13; ++i) lines[i] = std::string("L").append(std::to_string(i));
    setLines(11, lines);
    std::string expected;
    for (int i = 0; i <= 10; ++i) {
        expected += 'L';
        expected += std::to_string(i);
        expected += "\r\n";
    }
    EXPECT_EQ(catalogueBytes(session().table), expected);

    for (int count : {750, 751}) {
        SCOPED_TRACE(count);
        std::map<int, std::string> full;
        for (int i = 0; i <= kLastSlot; ++i) full.emplace(i, std::string(1, 'x'));
        setLines(count, full);
        std::string all;
        for (int i = 0; i < count; ++i) all += "x\r\n";
        EXPECT_EQ(catalogueBytes(session().table), all);
    }
}

TEST_F(CatalogueSave, EmptyLinesAreSkippedAndBlankLinesWritten) {
    setLines(5, {{0, "  000000Begin"}, {1, "  1AB3One"}, {2, "   "}, {4, "  4CD1Four"}});
    EXPECT_EQ(catalogueBytes(session().table),
              "  000000Begin\r\n  1AB3One\r\n   \r\n  4CD1Four\r\n");

    // Loaded with lineCount 0: no sentinel line is made up.
    setLines(0, {{1, "  1AB3One"}, {2, "beyond"}});
    EXPECT_EQ(catalogueBytes(session().table), "");

    // The sentinel's slot gives its line even when it is empty, so the first
    // entry is never read back as the sentinel line.
    setLines(3, {});
    EXPECT_EQ(catalogueBytes(session().table), "\r\n");
    setLines(3, {{2, "  2CD1Two"}});
    EXPECT_EQ(catalogueBytes(session().table), "\r\n  2CD1Two\r\n");
}

TEST_F(CatalogueSave, LoadedFileOf800LinesSavesBackByteForByte) {
    const std::string bytes = "  000000Begin\r\n" + numbered(1, 799);
    writeFileBytes("videos.dat", bytes);
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    ASSERT_EQ(session().table.lineCount, 751);
    ASSERT_TRUE(saveCatalogue(session().table));
    EXPECT_EQ(readFileBytes("videos.dat"), bytes);

    // A deletion lets the first kept line move into the table; nothing is lost.
    resetState();
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    session().table.Catalogue[3].line.clear();
    ASSERT_TRUE(saveCatalogue(session().table));
    resetState();
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    EXPECT_EQ(session().table.lineCount, 751);
    EXPECT_EQ(session().table.Catalogue[3].title, "T4");
    EXPECT_EQ(session().table.Catalogue[750].title, "T751");
    EXPECT_EQ(session().table.tailBytes, numbered(752, 799));
}

TEST_F(CatalogueSave, DeletedEntryLeavesTheFileAndLaterEntriesMoveUp) {
    writeFileBytes("videos.dat", kOld);
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    session().table.Catalogue[3].line.clear();
    ASSERT_TRUE(saveCatalogue(session().table));
    EXPECT_EQ(readFileBytes("videos.dat"),
              "  000000Begin\r\n  1AB3Alpha\r\n  2CD1Beta\r\n  4GH0Delta\r\n  5IJ4Eps\r\n");
    resetState();
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    EXPECT_EQ(session().table.lineCount, 5);
    EXPECT_EQ(session().table.Catalogue[3].title, "Delta");
    EXPECT_EQ(session().table.Catalogue[4].title, "Eps");
}

TEST_F(CatalogueSave, LeftoverBackupAndTemporaryFileDoNotStopTheSave) {
    writeFileBytes("videos.dat", kOld);
    writeFileBytes("viddat.bak", "stale backup\r\n");
    writeFileBytes(kTemporaryFile, "stale temporary\r\n");
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    session().table.Catalogue[1].line = storedText("  1AB3Changed");
    ASSERT_TRUE(saveCatalogue(session().table));
    EXPECT_EQ(readFileBytes("videos.dat").substr(0, 30), "  000000Begin\r\n  1AB3Changed\r\n");
    EXPECT_FALSE(fs::exists("viddat.bak"));
    EXPECT_FALSE(fs::exists(kTemporaryFile));
}

TEST_F(CatalogueSave, PermissionsOfTheOldFileAreKept) {
    std::vector<mode_t> modes = {0600, 0640, 0604, 0660};
    // Only root reads a file that may only be written.
    if (geteuid() == 0) modes.push_back(0200);
    for (mode_t mode : modes) {
        SCOPED_TRACE(mode);
        writeFileBytes("videos.dat", kOld);
        ASSERT_EQ(chmod("videos.dat", mode), 0);
        resetState();
        EXPECT_TRUE(loadCatalogue(session().table).ok());
        ASSERT_TRUE(saveCatalogue(session().table));
        struct stat st;
        ASSERT_EQ(stat("videos.dat", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(readFileBytes("videos.dat"), kOld);
        fs::remove("videos.dat");
    }
}

// A catalogue whose owner may not write it is opened and shown, and every
// save refuses with the reason and leaves it as it was: as root, who may
// write anything, and as its owner in a folder that owner may write (where
// a save by rename would replace it).
TEST_F(CatalogueSave, AReadOnlyCatalogueIsReadButNeverSavedOver) {
    const std::string expected =
        "Could not save videos.dat: it is read-only (its owner may not write it). Nothing was "
        "changed.";
    const auto refusedSave = [&] {
        testing::installScriptedTerminal();
        resetState();
        if (!loadCatalogue(session().table).ok() || session().table.lineCount != 6) return 2;
        session().table.Catalogue[1].line = storedText("  1AB3Changed");
        const Status saved = saveCatalogue(session().table);
        if (saved || saved.message() != expected) return 3;
        return testing::shownWords(12) == expected ? 0 : 4;
    };
    for (const bool asOwner : {false, true}) {
        SCOPED_TRACE(asOwner ? "as its owner" : "as this user");
        writeFileBytes("videos.dat", kOld);
        ASSERT_EQ(chmod("videos.dat", 0444), 0);
        if (asOwner) {
            if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
            ASSERT_EQ(chown("videos.dat", 65534, 65534), 0);
            ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
            EXPECT_EQ(testing::runUnprivileged(refusedSave), 0);
            ASSERT_EQ(chmod(dir.path.c_str(), 0700), 0);
        } else {
            EXPECT_EQ(refusedSave(), 0);
        }
        EXPECT_EQ(readFileBytes("videos.dat"), kOld);
        for (const char* left : {kTemporaryFile, kBackupFile, "videos.dat.history"})
            EXPECT_FALSE(fs::exists(left)) << left;
        fs::remove("videos.dat");
    }
}

TEST_F(CatalogueSave, WithoutHardLinksTheOldFileIsMovedAsideInstead) {
    writeFileBytes("videos.dat", kOld);
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    session().table.Catalogue[1].line = storedText("  1AB3New");
    fileOps().linkFile = [](const char*, const char*) {
        errno = EPERM;
        return -1;
    };
    ASSERT_TRUE(saveCatalogue(session().table));
    EXPECT_EQ(readFileBytes("videos.dat").substr(15, 10), "  1AB3New\r");
    EXPECT_FALSE(fs::exists("viddat.bak"));
}

TEST_F(CatalogueSave, ShortWritesAreCompleted) {
    writeFileBytes("videos.dat", kOld);
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    const FileOps real = systemFileOps();
    fileOps().writeFile = [&](int fd, const void* buf, size_t n) {
        return real.writeFile(fd, buf, n < 7 ? n : 7);
    };
    session().table.Catalogue[2].line = storedText("  2CD1Longer title than before");
    ASSERT_TRUE(saveCatalogue(session().table));
    EXPECT_EQ(readFileBytes("videos.dat"),
              "  000000Begin\r\n  1AB3Alpha\r\n"
              "  2CD1Longer title than before\r\n"
              "  3EF2Gamma\r\n  4GH0Delta\r\n  5IJ4Eps\r\n");
}

// The error each operation gives when a test makes it fail.
int injectedError(const std::string& op) {
    static const std::map<std::string, int> errors = {
        {"openFile", EACCES},      {"readFile", EIO},      {"writeFile", ENOSPC},
        {"changeMode", EPERM},     {"syncFile", EIO},      {"closeFile", EIO},
        {"linkFile", EIO},         {"renameFile", EROFS},  {"removeFile", EBUSY},
        {"syncDirectory", EIO},    {"statPath", EIO},      {"linkStatPath", EIO},
        {"statFile", EIO},         {"lockFile", ENOLCK},   {"readLinkAt", EIO},
        {"makeDirectory", EROFS},  {"listDirectory", EIO}, {"checkAccess", EACCES},
        {"duplicateFile", EMFILE}, {"truncateFile", EIO},
    };
    return errors.at(op);
}

// Wraps every operation of ops so that before each call hook(name) runs; a
// hook that gives true makes that call fail with the operation's error.
FileOps hooked(const FileOps& real, const std::function<bool(const std::string&)>& hook) {
    FileOps ops;
    auto fail = [](const std::string& name) {
        errno = injectedError(name);
        return -1;
    };
    ops.statPath = [=](const char* p, struct stat* st) {
        return hook("statPath") ? fail("statPath") : real.statPath(p, st);
    };
    ops.linkStatPath = [=](const char* p, struct stat* st) {
        return hook("linkStatPath") ? fail("linkStatPath") : real.linkStatPath(p, st);
    };
    ops.statFile = [=](int fd, struct stat* st) {
        return hook("statFile") ? fail("statFile") : real.statFile(fd, st);
    };
    ops.lockFile = [=](int fd, int operation) {
        return hook("lockFile") ? fail("lockFile") : real.lockFile(fd, operation);
    };
    ops.openFile = [=](const char* p, int f, mode_t m) {
        return hook("openFile") ? fail("openFile") : real.openFile(p, f, m);
    };
    ops.readFile = [=](int fd, void* b, size_t n) -> ssize_t {
        return hook("readFile") ? fail("readFile") : real.readFile(fd, b, n);
    };
    ops.writeFile = [=](int fd, const void* b, size_t n) -> ssize_t {
        // Half is written before a full disk is found.
        if (!hook("writeFile")) return real.writeFile(fd, b, n);
        if (n > 1) return real.writeFile(fd, b, n / 2) < 0 ? -1 : fail("writeFile");
        return fail("writeFile");
    };
    ops.changeMode = [=](int fd, mode_t m) {
        return hook("changeMode") ? fail("changeMode") : real.changeMode(fd, m);
    };
    ops.syncFile = [=](int fd) { return hook("syncFile") ? fail("syncFile") : real.syncFile(fd); };
    ops.closeFile = [=](int fd) {
        // A failing close still closes.
        const int rc = real.closeFile(fd);
        return hook("closeFile") ? fail("closeFile") : rc;
    };
    ops.linkFile = [=](const char* a, const char* b) {
        return hook("linkFile") ? fail("linkFile") : real.linkFile(a, b);
    };
    ops.renameFile = [=](const char* a, const char* b) {
        return hook("renameFile") ? fail("renameFile") : real.renameFile(a, b);
    };
    ops.removeFile = [=](const char* p) {
        return hook("removeFile") ? fail("removeFile") : real.removeFile(p);
    };
    ops.syncDirectory = [=](const char* d) {
        return hook("syncDirectory") ? fail("syncDirectory") : real.syncDirectory(d);
    };
    ops.readLinkAt = [=](const char* p, char* b, size_t n) -> ssize_t {
        return hook("readLinkAt") ? fail("readLinkAt") : real.readLinkAt(p, b, n);
    };
    ops.makeDirectory = [=](const char* p, mode_t m) {
        return hook("makeDirectory") ? fail("makeDirectory") : real.makeDirectory(p, m);
    };
    ops.listDirectory = [=](const char* p, std::vector<std::string>* names) {
        return hook("listDirectory") ? fail("listDirectory") : real.listDirectory(p, names);
    };
    ops.checkAccess = [=](const char* p, int m) {
        return hook("checkAccess") ? fail("checkAccess") : real.checkAccess(p, m);
    };
    ops.duplicateFile = [=](int fd) {
        return hook("duplicateFile") ? fail("duplicateFile") : real.duplicateFile(fd);
    };
    ops.truncateFile = [=](int fd, off_t size) {
        return hook("truncateFile") ? fail("truncateFile") : real.truncateFile(fd, size);
    };
    return ops;
}

// Must match what loadAndChange() does to kOld: slot 2 has a longer title and slot 6 is new, which
// makes seven lines. The tests tell the old file from the new one by comparing whole contents.
std::string newCatalogue() {
    return "  000000Begin\r\n  1AB3Alpha\r\n  2CD1Beta changed\r\n  3EF2Gamma\r\n  4GH0Delta\r\n"
           "  5IJ4Eps\r\n  6KL5Added\r\n";
}

// Loads the old catalogue and makes the changes that give newCatalogue().
void loadAndChange() {
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    session().table.Catalogue[2].line = storedText("  2CD1Beta changed");
    session().table.Catalogue[6].line = storedText("  6KL5Added");
    session().table.lineCount = 7;
}

const char* const kFailureOps[] = {"openFile",   "writeFile",     "changeMode",
                                   "syncFile",   "closeFile",     "linkFile",
                                   "renameFile", "syncDirectory", "duplicateFile"};

TEST_F(CatalogueSave, EachFailingStepLeavesTheOldFileAndSaysSo) {
    // The save's own steps; those of keeping the old file in the history,
    // which never fail the save, are tried with the history.
    Settings noHistory;
    noHistory.historyVersions = 0;
    applySettings(noHistory);
    std::vector<std::string> seen;
    for (int k = 0;; ++k) {
        testing::installScriptedTerminal();
        writeFileBytes("videos.dat", kOld);
        ASSERT_EQ(chmod("videos.dat", 0640), 0);
        loadAndChange();
        setColours(14, 1);

        int calls = 0;
        std::string failedOp;
        bool renamed = false;  // the new file has its name: what follows is clearing up
        bool failedAfterRename = false;
        fileOps() = hooked(systemFileOps(), [&](const std::string& name) {
            if (calls++ != k) {
                if (name == "renameFile") renamed = true;
                return false;
            }
            failedOp = name;
            failedAfterRename = renamed;
            return true;
        });
        const bool saved = saveCatalogue(session().table).ok();
        useSystemFileOps();
        if (failedOp.empty()) {
            ASSERT_TRUE(saved);
            break;  // every step has had its turn
        }
        seen.push_back(failedOp);
        SCOPED_TRACE("step " + std::to_string(k) + ": " + failedOp + " fails");

        const std::string onDisk = readFileBytes("videos.dat");
        EXPECT_FALSE(fs::exists(kTemporaryFile));
        const std::string message = std::string("Could not save videos.dat: ") +
                                    std::strerror(injectedError(failedOp)) +
                                    ". Nothing was changed.";
        // The close of the copy kept for the new file's stamp comes after
        // the rename, and whether it fails changes nothing on disk.
        const bool mustFail = std::find(std::begin(kFailureOps), std::end(kFailureOps), failedOp) !=
                                  std::end(kFailureOps) &&
                              !(failedOp == "closeFile" && failedAfterRename);
        if (mustFail) {
            EXPECT_FALSE(saved);
        }
        if (saved) {
            EXPECT_EQ(onDisk, newCatalogue());
            EXPECT_EQ(screenRow(12), std::string(80, ' '));
        } else {
            EXPECT_EQ(onDisk, kOld);
            EXPECT_FALSE(fs::exists("viddat.bak"));
            EXPECT_NE(screenRow(12).find(message), std::string::npos) << screenDump();
            const Cell c = testing::screenCell(12, 1 + static_cast<int>(screenRow(12).find('C')));
            EXPECT_EQ(c.fg, 14);
            EXPECT_EQ(c.bg, 1);
            EXPECT_GE(testing::scripted().clock, 3000);
        }
        struct stat st;
        ASSERT_EQ(stat("videos.dat", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        fs::remove("viddat.bak");
    }
    // Every kind of step of the save was made to fail at least once.
    for (const char* op : kFailureOps) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), op), seen.end()) << op;
    }
}

TEST_F(CatalogueSave, BackupThatWillNotGoIsRemovedByTheNextSave) {
    writeFileBytes("videos.dat", kOld);
    loadAndChange();
    int removals = 0;
    fileOps() = hooked(systemFileOps(), [&](const std::string& name) {
        return name == "removeFile" && ++removals == 3;  // tmp, old backup, backup
    });
    EXPECT_TRUE(saveCatalogue(session().table));
    useSystemFileOps();
    EXPECT_EQ(readFileBytes("videos.dat"), newCatalogue());
    EXPECT_EQ(readFileBytes("viddat.bak"), kOld);
    EXPECT_EQ(screenRow(12), std::string(80, ' '));

    resetState();
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    EXPECT_EQ(session().table.lineCount, 7);
    ASSERT_TRUE(saveCatalogue(session().table));
    EXPECT_FALSE(fs::exists("viddat.bak"));
}

TEST_F(CatalogueSave, ReadOnlyDirectoryFailsWithoutChangingAnything) {
    writeFileBytes("videos.dat", kOld);
    ASSERT_EQ(chmod("videos.dat", 0666), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
    const int status = testing::runUnprivileged([] {
        testing::installScriptedTerminal();
        loadAndChange();
        if (saveCatalogue(session().table)) return 2;
        // Why, and what to do: not the bare "Permission denied".
        const std::string expected =
            "Could not save videos.dat: this folder is not writable, and Korvanel saves through "
            "a new file beside it. Nothing was changed.";
        return testing::shownWords(12) == expected ? 0 : 3;
    });
    chmod(dir.path.c_str(), 0700);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFileBytes("videos.dat"), kOld);
    EXPECT_FALSE(fs::exists(kTemporaryFile));
}

TEST_F(CatalogueSave, EndRequestedDuringTheSaveWaitsUntilItIsDone) {
    writeFileBytes("videos.dat", kOld);
    loadAndChange();
    // The signal arrives mid-write, and the end is looked for at once, as
    // any step that takes a requested end would: the save must not give way.
    fileOps() = hooked(systemFileOps(), [](const std::string& name) {
        if (name == "writeFile") {
            requestEnd(kExitTerminate);
            checkEndRequest();
        }
        return false;
    });
    try {
        static_cast<void>(saveCatalogue(session().table));
        ADD_FAILURE() << "the requested end was lost";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, kExitTerminate);
    }
    useSystemFileOps();
    EXPECT_EQ(readFileBytes("videos.dat"), newCatalogue());
    EXPECT_FALSE(fs::exists("viddat.bak"));
    EXPECT_FALSE(fs::exists(kTemporaryFile));
}

// Saves in a child process that kills itself just before its step-th file
// operation (after half of that write, for a write); true when the child got
// that far, false when the save ended before it.
bool saveKilledAt(int step, bool withoutLinks) {
    const pid_t pid = fork();
    if (pid == 0) {
        testing::installScriptedTerminal();
        loadAndChange();
        int calls = 0;
        FileOps real = systemFileOps();
        if (withoutLinks) {
            real.linkFile = [](const char*, const char*) {
                errno = EPERM;
                return -1;
            };
        }
        FileOps ops = hooked(real, [&](const std::string& name) {
            if (calls++ != step) return false;
            if (name != "writeFile") raise(SIGKILL);
            return true;  // the hooked write writes half first
        });
        ops.writeFile = [&, inner = ops.writeFile](int fd, const void* b, size_t n) -> ssize_t {
            const bool kill = calls == step;
            const ssize_t rc = inner(fd, b, n);
            if (kill) raise(SIGKILL);
            return rc;
        };
        fileOps() = ops;
        static_cast<void>(saveCatalogue(session().table));
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The bytes of the versions the history lists, newest first, each file
// listed once.
std::vector<std::string> listedVersions() {
    std::vector<std::string> out;
    const auto paths = cataloguePaths();
    const Result<KeptHistory> kept = keptVersions(*paths);
    EXPECT_TRUE(kept.ok()) << kept.message();
    if (!kept) return out;
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    for (const KeptVersion& v : kept->versions) {
        EXPECT_TRUE(files.insert({v.device, v.inode}).second) << v.path << " is filed twice";
        out.push_back(readFileBytes(v.path));
    }
    return out;
}

TEST_F(CatalogueSave, KilledAtAnyStepTheNextStartFindsTheOldOrTheNewCatalogue) {
    for (bool withoutLinks : {false, true}) {
        int killedBeforeRename = 0;
        int killedAfterRename = 0;
        for (int step = 0;; ++step) {
            SCOPED_TRACE(std::string(withoutLinks ? "without links, " : "") + "killed at step " +
                         std::to_string(step));
            for (const char* name : {"videos.dat", "viddat.bak", kTemporaryFile}) fs::remove(name);
            fs::remove_all("videos.dat.history");
            writeFileBytes("videos.dat", kOld);
            const bool killed = saveKilledAt(step, withoutLinks);

            // At once, before any save: the history lists only whole
            // versions, each file once, and the old catalogue is in place or
            // the newest of them.
            const std::vector<std::string> listed = listedVersions();
            for (const std::string& v : listed) EXPECT_EQ(v, kOld) << "a version in part";
            testing::installScriptedTerminal();
            EXPECT_TRUE(loadCatalogue(session().table).ok());
            const std::string onDisk = readFileBytes("videos.dat");
            EXPECT_TRUE(onDisk == kOld || onDisk == newCatalogue()) << onDisk;
            if (onDisk != kOld) {
                EXPECT_EQ(listed, std::vector<std::string>{kOld});
            }
            EXPECT_EQ(session().table.lineCount, onDisk == kOld ? 6 : 7);
            (onDisk == kOld ? killedBeforeRename : killedAfterRename)++;
            if (!killed) {
                EXPECT_EQ(onDisk, newCatalogue());
                break;
            }
            // The next save cleans up whatever the killed one left and files
            // each catalogue it replaced once, whole.
            loadAndChange();
            ASSERT_TRUE(saveCatalogue(session().table));
            EXPECT_EQ(readFileBytes("videos.dat"), newCatalogue());
            EXPECT_FALSE(fs::exists("viddat.bak"));
            EXPECT_FALSE(fs::exists(kTemporaryFile));
            const std::vector<std::string> filed =
                onDisk == kOld ? std::vector<std::string>{kOld}
                               : std::vector<std::string>{newCatalogue(), kOld};
            EXPECT_EQ(listedVersions(), filed);
            std::size_t names = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator("videos.dat.history"))
                ++names;
            EXPECT_EQ(names, onDisk == kOld ? 1u : 2u) << "nothing but the versions is left";
        }
        EXPECT_GE(killedBeforeRename, 5);
        EXPECT_GE(killedAfterRename, 2);
    }
}

const char* const kChangedMessage =
    "videos.dat was changed by another program. Nothing was saved; reading it again.";

// Overwrites one byte of a title in videos.dat, where it is: same file, same size.
void rewriteInPlace() {
    // Opened without O_TRUNC and written with pwrite, so inode and size stay the same and just the
    // byte at offset 17 changes, from '1' to '9'. A failed ASSERT leaves this function only; the
    // calling test goes on with its own checks.
    const int fd = open("videos.dat", O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "9", 1, 17), 1);
    close(fd);
}

// Waits until the file system's clock has passed a time it gave a file, so
// that a change made now is given a later one: a scratch file is written
// until its time is later.
void waitForTheClockToPass(const struct timespec& given) {
    const auto later = [&] {
        writeFileBytes("clock.probe", "x");
        struct stat probe;
        stat("clock.probe", &probe);
        return probe.st_mtim.tv_sec > given.tv_sec ||
               (probe.st_mtim.tv_sec == given.tv_sec && probe.st_mtim.tv_nsec > given.tv_nsec);
    };
    EXPECT_TRUE(testing::waitUntil(later, testing::kWaitMs, std::chrono::milliseconds(1)));
    fs::remove("clock.probe");
}

// Rewrites videos.dat in place later than its load but within the same
// second of its modification time (waiting for the next second first when
// too little of this one is left).
void rewriteWithinTheSecond() {
    struct stat loaded;
    stat("videos.dat", &loaded);
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_sec == loaded.st_mtim.tv_sec && now.tv_nsec < 500'000'000) break;
        if (now.tv_sec == loaded.st_mtim.tv_sec) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (now.tv_sec > loaded.st_mtim.tv_sec) {
            // The load's second has gone: begin again early in a new one.
            while (clock_gettime(CLOCK_REALTIME, &now) == 0 && now.tv_nsec > 100'000'000)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            testing::writeFileBytes("videos.dat", kOld);
            resetState();
            loadAndChange();
            stat("videos.dat", &loaded);
            continue;
        }
        break;
    }
    // Past the file system's clock tick, so the time differs at all.
    waitForTheClockToPass(loaded.st_ctim);
    rewriteInPlace();
    struct stat after;
    stat("videos.dat", &after);
    EXPECT_EQ(after.st_mtim.tv_sec, loaded.st_mtim.tv_sec) << "not within the same second";
    EXPECT_EQ(after.st_size, loaded.st_size);
}

// Appends a line to videos.dat as an editor or a shell would.
void appendByHand(const char* line) {
    std::FILE* f = std::fopen("videos.dat", "ab");
    std::fputs(line, f);
    std::fclose(f);
}

TEST_F(CatalogueSave, AChangeMadeWhileTheNewFileIsFlushedIsKept) {
    writeFileBytes("videos.dat", kOld);
    loadAndChange();
    const FileOps real = systemFileOps();
    fileOps().syncFile = [&](int fd) {
        appendByHand("  9XX1Typed during the flush\r\n");
        return real.syncFile(fd);
    };
    EXPECT_FALSE(saveCatalogue(session().table));
    useSystemFileOps();
    EXPECT_EQ(testing::shownWords(12), kChangedMessage) << screenDump();
    EXPECT_EQ(readFileBytes("videos.dat"), kOld + "  9XX1Typed during the flush\r\n");
    EXPECT_FALSE(fs::exists("viddat.bak"));
    EXPECT_FALSE(fs::exists(kTemporaryFile));
}

TEST_F(CatalogueSave, AChangeMadeAsTheNewFileTakesTheNameShowsAtTheNextSave) {
    // As option 8 saves each title: two saves from one load. The change is
    // made during the folder's flush, or at once after the rename, before
    // the save has looked at the file it put in place: a line added, or a
    // byte of a title rewritten where it is, where the size tells nothing
    // and only the time of the change does.
    const char* const line = "  9XX1Typed by hand\r\n";
    const struct {
        const char* name;
        bool atTheRename;
        std::function<void()> change;
        std::function<std::string()> edited;  // videos.dat after the change
    } changes[] = {
        {"a line added during the folder flush", false, [&] { appendByHand(line); },
         [&] { return newCatalogue() + line; }},
        {"a line added just after the rename", true, [&] { appendByHand(line); },
         [&] { return newCatalogue() + line; }},
        {"a byte rewritten in place just after the rename", true,
         [] {
             struct stat written;
             stat("videos.dat", &written);
             waitForTheClockToPass(written.st_mtim);
             rewriteInPlace();
         },
         [] {
             std::string edited = newCatalogue();
             edited[17] = '9';
             return edited;
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        writeFileBytes("videos.dat", kOld);
        loadAndChange();
        const FileOps real = systemFileOps();
        if (c.atTheRename) {
            fileOps().renameFile = [&](const char* from, const char* to) {
                const int rc = real.renameFile(from, to);
                if (rc == 0 && std::string_view(to) == "videos.dat") c.change();
                return rc;
            };
        } else {
            fileOps().syncDirectory = [&](const char* folder) {
                if (std::string_view(folder) == ".") c.change();
                return real.syncDirectory(folder);
            };
        }
        ASSERT_TRUE(saveCatalogue(session().table));
        useSystemFileOps();
        const std::string edited = c.edited();
        ASSERT_EQ(readFileBytes("videos.dat"), edited);
        session().table.Catalogue[7].line = storedText("  7MN2Next title");
        session().table.lineCount = 8;
        EXPECT_FALSE(saveCatalogue(session().table));
        EXPECT_EQ(testing::shownWords(12), kChangedMessage) << screenDump();
        EXPECT_EQ(readFileBytes("videos.dat"), edited);
    }
}

TEST_F(CatalogueSave, AFileChangedSinceTheLoadIsNeverSavedOver) {
    struct Change {
        const char* name;
        std::function<void()> make;
        bool fileStays;
    };
    const std::vector<Change> changes = {
        {"a line added in place by hand",
         [] {
             std::FILE* f = std::fopen("videos.dat", "ab");
             std::fputs("  9XX1Typed by hand\r\n", f);
             std::fclose(f);
         },
         true},
        {"replaced by an editor's rename, same size",
         [] {
             std::string edited = kOld;
             edited[17] = '9';
             writeFileBytes("edited.tmp", edited);
             fs::rename("edited.tmp", "videos.dat");
         },
         true},
        {"removed", [] { fs::remove("videos.dat"); }, false},
        // The size and the modification time as they were: only the time of
        // the change, which no program can set, shows it.
        {"rewritten in place, same size, its time put back",
         [] {
             struct stat before;
             stat("videos.dat", &before);
             waitForTheClockToPass(before.st_ctim);
             rewriteInPlace();
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             utimensat(AT_FDCWD, "videos.dat", times, 0);
         },
         true},
        // Within the same second as the load: only the nanoseconds differ.
        {"rewritten in place within the same second", [] { rewriteWithinTheSecond(); }, true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        testing::installScriptedTerminal();
        writeFileBytes("videos.dat", kOld);
        loadAndChange();
        c.make();
        const std::string before = c.fileStays ? readFileBytes("videos.dat") : "";
        EXPECT_FALSE(saveCatalogue(session().table));
        EXPECT_EQ(testing::shownWords(12), kChangedMessage) << screenDump();
        EXPECT_GE(testing::scripted().clock, 3000);
        EXPECT_EQ(fs::exists("videos.dat"), c.fileStays);
        if (c.fileStays) {
            EXPECT_EQ(readFileBytes("videos.dat"), before);
        }
        EXPECT_FALSE(fs::exists("viddat.bak"));
        EXPECT_FALSE(fs::exists(kTemporaryFile));
    }
}

TEST_F(CatalogueSave, SomethingThatIsNotAFileUnderTheSavesNamesIsNamedAndLeftAlone) {
    for (const char* name : {"viddat.bak", kTemporaryFile}) {
        SCOPED_TRACE(name);
        testing::installScriptedTerminal();
        writeFileBytes("videos.dat", kOld);
        fs::create_directory(name);
        writeFileBytes(fs::path(name) / "inside", "kept");
        loadAndChange();
        EXPECT_FALSE(saveCatalogue(session().table));
        EXPECT_EQ(testing::shownWords(12),
                  "Could not save videos.dat: " + std::string(name) +
                      " is in the way (a directory); move or rename it. Nothing "
                      "was changed.");
        EXPECT_EQ(readFileBytes("videos.dat"), kOld);
        EXPECT_EQ(readFileBytes(fs::path(name) / "inside"), "kept");
        fs::remove_all(name);
    }
}

// Root, who may list any folder, hands it to nobody and saves as nobody.
TEST_F(CatalogueSave, AFolderThatMayBeWrittenButNotListedSavesNormally) {
    writeFileBytes("videos.dat", kOld);
    if (geteuid() == 0) {
        ASSERT_EQ(chown("videos.dat", 65534, 65534), 0);
        ASSERT_EQ(chown(dir.path.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(dir.path.c_str(), 0311), 0);
    const int status = testing::runUnprivileged([] {
        testing::installScriptedTerminal();
        loadAndChange();
        return saveCatalogue(session().table) ? 0 : 1;
    });
    chmod(dir.path.c_str(), 0700);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFileBytes("videos.dat"), newCatalogue());
    EXPECT_FALSE(fs::exists("viddat.bak"));
}

TEST_F(CatalogueSave, WhenTheOldFileCannotBePutBackTheMessageSaysWhatIsOnDisk) {
    struct Case {
        const char* name;
        bool withoutLinks;
        bool flushFails;
        std::vector<int> failingRenames;  // by their order in the save
        std::string message;
        std::string catalogue;  // videos.dat afterwards ("" for none)
    };
    const std::vector<Case> cases = {
        // The flush after the rename fails, and so does the rename back.
        {"the directory flush",
         false,
         true,
         {2},
         "Could not finish saving videos.dat: Input/output error. The previous catalogue is in "
         "viddat.bak.",
         newCatalogue()},
        // The old file moved aside; the new one's rename fails, and so does
        // the rename back.
        {"the rename, the old file moved aside",
         true,
         false,
         {2, 3},
         "Could not save videos.dat: Read-only file system. The catalogue is in viddat.bak, from "
         "where the next start puts it back.",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::installScriptedTerminal();
        fs::remove("viddat.bak");
        writeFileBytes("videos.dat", kOld);
        loadAndChange();
        FileOps real = systemFileOps();
        if (c.withoutLinks) {
            real.linkFile = [](const char*, const char*) {
                errno = EPERM;
                return -1;
            };
        }
        int renames = 0;
        fileOps() = hooked(real, [&](const std::string& name) {
            if (name == "syncDirectory") return c.flushFails;
            if (name != "renameFile") return false;
            ++renames;
            return std::find(c.failingRenames.begin(), c.failingRenames.end(), renames) !=
                   c.failingRenames.end();
        });
        EXPECT_FALSE(saveCatalogue(session().table));
        useSystemFileOps();
        EXPECT_EQ(testing::shownWords(12), c.message);
        EXPECT_EQ(fs::exists("videos.dat") ? readFileBytes("videos.dat") : "", c.catalogue);
        EXPECT_EQ(readFileBytes("viddat.bak"), kOld);
    }
}

TEST_F(CatalogueSave, BytesFromTheFirstCtrlZOnAreWrittenBackAfterTheTable) {
    const std::string after = "\x1a  3AV2Appended\r\n  4CM1Another\r\n";
    writeFileBytes("videos.dat", "  000000Begin\r\n  2SF3Zulu\r\n  1DR1Alien\r\n" + after);
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    ASSERT_EQ(session().table.lineCount, 3);
    std::swap(session().table.Catalogue[1].line, session().table.Catalogue[2].line);
    ASSERT_TRUE(appendEntry(session().table, "  5DR2Added"));
    ASSERT_TRUE(saveCatalogue(session().table));
    EXPECT_EQ(readFileBytes("videos.dat"),
              "  000000Begin\r\n  1DR1Alien\r\n  2SF3Zulu\r\n  5DR2Added\r\n" + after);
}

TEST_F(CatalogueSave, ACatalogueKeptThroughALinkIsSavedBesideItsTarget) {
    fs::create_directory("synced");
    writeFileBytes("synced/tapes.dat", kOld);
    ASSERT_EQ(chmod("synced/tapes.dat", 0600), 0);
    fs::create_symlink("synced/tapes.dat", "videos.dat");
    loadAndChange();
    // Everything beside the target is flushed: the rename must reach its
    // folder (and the version its history).
    std::vector<std::string> flushed;
    const FileOps real = systemFileOps();
    fileOps().syncDirectory = [&](const char* d) {
        flushed.emplace_back(d);
        return real.syncDirectory(d);
    };
    ASSERT_TRUE(saveCatalogue(session().table)) << screenDump();
    useSystemFileOps();
    EXPECT_TRUE(fs::is_symlink("videos.dat"));
    EXPECT_EQ(fs::read_symlink("videos.dat"), "synced/tapes.dat");
    EXPECT_EQ(readFileBytes("synced/tapes.dat"), newCatalogue());
    struct stat st;
    ASSERT_EQ(stat("synced/tapes.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(flushed, (std::vector<std::string>{"synced", "synced/tapes.dat.history"}));
    for (const char* left :
         {"viddat.bak", kTemporaryFile, "synced/viddat.bak", "synced/videos.dat.tmp"}) {
        EXPECT_FALSE(fs::exists(left)) << left;
    }
    // And the next save through it compares with the target as saved.
    resetState();
    loadAndChange();
    session().table.Catalogue[1].line = storedText("  1AB3Alpha again");
    ASSERT_TRUE(saveCatalogue(session().table)) << screenDump();
    EXPECT_EQ(readFileBytes("synced/tapes.dat").substr(15, 19), "  1AB3Alpha again\r\n");
}

}  // namespace
}  // namespace korvanel
