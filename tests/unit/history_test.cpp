// The history of versions: the chosen catalogue's companions, every save
// keeping the file it replaces byte for byte (linked, or copied where links
// fail), the limit, a history that cannot be written leaving the save done
// and said once, a kill while a copy is written, and the history, undo and
// restore commands.
#include "catalogue/history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/save.h"
#include "console/console.h"
#include "menu/session.h"
#include "settings.h"
#include "support/command_output.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::catalogueOf;
using testing::readFileBytes;
using testing::screenRow;
using testing::TempDir;
using testing::writeFileBytes;

namespace fs = std::filesystem;

const std::string& kSentinel = testing::kSentinelLine;

using Outcome = testing::CommandOutcome;

// Whether text is shape, each '#' in it standing for any digit.
bool hasShape(std::string_view text, std::string_view shape) {
    // The lengths must be equal before the loop, because it reads shape at each index of text.
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A '#' accepts a digit and nothing else, and other characters must be equal:
        // "20261224T140509Z" fits "########T######Z", but a space or letter in place of a digit
        // does not.
        if (shape[i] == '#' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

// The tests use relative names such as "videos.dat", which lead into the newest TempDir. A test
// that declares a second one midway therefore starts again with no catalogue and no history.
class History : public ::testing::Test {
  protected:
    void SetUp() override { testing::installScriptedTerminal(); }
    // The file operations, the settings and the chosen catalogue belong to the whole process.
    // Without this reset a test that makes links fail or sets the limit to 0 would change the
    // tests run after it.
    void TearDown() override {
        useSystemFileOps();
        applySettings(Settings());
        chooseCatalogueFile(kCatalogueFile);
    }
    // Saves bytes as the catalogue, as a change in the program does.
    static void save(const std::string& bytes) {
        // The catalogue on disk is loaded first, since writeCatalogue works with the session's
        // table. A failed ASSERT leaves only this helper, so the calling test still runs on to its
        // own checks.
        testing::resetState();
        EXPECT_TRUE(loadCatalogue(session().table).ok());
        ASSERT_TRUE(writeCatalogue(session().table, bytes).ok());
    }
    // Reads each version's contents in the order keptVersions lists them. The tests expect the
    // newest first, so element 0 here is what the restore command calls version 1.
    static std::vector<std::string> keptBytes() {
        std::vector<std::string> out;
        const Result<std::vector<KeptVersion>> versions = keptVersions(*cataloguePaths());
        for (const KeptVersion& v : *versions) out.push_back(readFileBytes(v.path));
        return out;
    }
    // Lists every name in the folder, hidden ones too, so a leftover temporary file shows up in
    // the comparison.
    static std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        // A directory is walked in no fixed order, so the names are sorted before they are
        // compared or indexed.
        std::sort(out.begin(), out.end());
        return out;
    }
    TempDir dir;
};

void setVersions(int count) {
    // Starts from default settings, so a call also puts every other setting back to its default.
    Settings s;
    s.historyVersions = count;
    applySettings(s);
}

// Only a file called exactly videos.dat has the backup viddat.bak, in whatever folder it lies.
// Other names just gain .bak, and the temporary, lock and history names are always the file's own
// name with an ending added.
TEST_F(History, CompanionsAreNamedAfterTheChosenFile) {
    const struct {
        const char* file;
        const char* backup;
        const char* temporary;
        const char* lock;
        const char* history;
    } cases[] = {
        {"videos.dat", "viddat.bak", "videos.dat.tmp", "videos.dat.lock", "videos.dat.history"},
        {"tapes.dat", "tapes.dat.bak", "tapes.dat.tmp", "tapes.dat.lock", "tapes.dat.history"},
        {"sub/videos.dat", "sub/viddat.bak", "sub/videos.dat.tmp", "sub/videos.dat.lock",
         "sub/videos.dat.history"},
        {"/srv/k/mine", "/srv/k/mine.bak", "/srv/k/mine.tmp", "/srv/k/mine.lock",
         "/srv/k/mine.history"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        chooseCatalogueFile(c.file);
        const CataloguePaths p = *cataloguePaths();
        EXPECT_EQ(p.file, c.file);
        EXPECT_EQ(p.backup, c.backup);
        EXPECT_EQ(p.temporary, c.temporary);
        EXPECT_EQ(p.lock, c.lock);
        EXPECT_EQ(p.history, c.history);
    }
    // Through a link, beside the file it leads to, named after that file.
    fs::create_directory("real");
    writeFileBytes("real/store.dat", kSentinel);
    fs::create_symlink("real/store.dat", "tapes.dat");
    chooseCatalogueFile("tapes.dat");
    const CataloguePaths p = *cataloguePaths();
    EXPECT_EQ(p.file, "real/store.dat");
    EXPECT_EQ(p.backup, "real/store.dat.bak");
    EXPECT_EQ(p.temporary, "real/store.dat.tmp");
    EXPECT_EQ(p.lock, "real/store.dat.lock");
    EXPECT_EQ(p.history, "real/store.dat.history");
    // The companions count as the catalogue's own files. The second name lies in the same folder
    // but comes from a different file name, so it does not.
    EXPECT_TRUE(isCatalogueFile("real/store.dat.tmp"));
    EXPECT_FALSE(isCatalogueFile("real/videos.dat.tmp"));
}

TEST_F(History, EverySaveKeepsTheFileItReplacesByteForByteNewestFirst) {
    const std::string a = catalogueOf({"  1AB3Alpha", "  2CD1Beta"});
    const std::string b = catalogueOf({"  1AB3Alpha", "  2CD1Beta", "  3EF2Gamma"});
    const std::string c = catalogueOf({"  2CD1Beta", "  1AB3Alpha", "  3EF2Gamma"});
    writeFileBytes("videos.dat", a);
    struct stat before;
    ASSERT_EQ(::stat("videos.dat", &before), 0);
    save(b);
    save(c);
    EXPECT_EQ(readFileBytes("videos.dat"), c);
    // save(b) replaces a and save(c) replaces b, so the history holds b and then a. The catalogue
    // now in place, c, is not part of it.
    EXPECT_EQ(keptBytes(), (std::vector<std::string>{b, a}));
    // Kept at no cost: the version is the replaced file itself.
    const std::vector<KeptVersion> versions = *keptVersions(*cataloguePaths());
    struct stat kept;
    ASSERT_EQ(::stat(versions.back().path.c_str(), &kept), 0);
    // An equal inode number proves that the version is the old file under another name. Equal
    // bytes alone would also be true of a copy.
    EXPECT_EQ(kept.st_ino, before.st_ino);
    EXPECT_FALSE(fs::exists("viddat.bak"));
    // The name holds the moment of the save that replaced it.
    const std::time_t now = std::time(nullptr);
    // The time in the name comes from the real clock, so a few seconds may pass between the save
    // and this check.
    EXPECT_LE(std::abs(versions.front().replacedAt - static_cast<std::int64_t>(now)), 5);
    // The six digits before the dash number the versions upwards: this was the second one kept, so
    // the newest carries 000002 and the oldest 000001.
    EXPECT_TRUE(
        hasShape(fs::path(versions.front().path).filename().string(), "000002-########T######Z"));
}

TEST_F(History, TheVersionASaveCutOffLeftAsItsBackupIsKeptByTheNext) {
    const std::string a = catalogueOf({"  1AB3Alpha"});
    const std::string b = catalogueOf({"  1AB3Alpha", "  2CD1Beta"});
    const std::string c = catalogueOf({"  2CD1Beta"});
    // Cut off after its rename: the new catalogue b in place, the file it
    // replaced still under the backup's name.
    writeFileBytes("viddat.bak", a);
    writeFileBytes("videos.dat", b);
    save(c);
    EXPECT_EQ(readFileBytes("videos.dat"), c);
    // One save keeps two versions here: first the leftover backup a, then b, which it replaces
    // itself. Newest first, that reads b, a.
    EXPECT_EQ(keptBytes(), (std::vector<std::string>{b, a}));
    EXPECT_FALSE(fs::exists("viddat.bak"));

    // Cut off between the backup's link and the rename: the backup is the
    // catalogue itself, kept once.
    TempDir other;
    writeFileBytes("videos.dat", b);
    // A hard link gives both names the same file. The save must notice this, or b would be listed
    // twice: once as the leftover backup and once as the file replaced.
    ASSERT_EQ(::link("videos.dat", "viddat.bak"), 0);
    save(c);
    EXPECT_EQ(keptBytes(), (std::vector<std::string>{b}));
}

TEST_F(History, KeepsAtMostTheSettingsNumberAndNoneAtZero) {
    setVersions(3);
    std::vector<std::string> files;
    // Builds files 0 to 5. File 0 is put on disk by hand and five saves follow, which replace
    // files 0 to 4 in turn. With a limit of 3 the versions left are 4, 3 and 2.
    for (int i = 0; i <= 5; ++i) files.push_back(catalogueOf({"  1AB3Title " + std::to_string(i)}));
    writeFileBytes("videos.dat", files[0]);
    for (int i = 1; i <= 5; ++i) save(files[static_cast<std::size_t>(i)]);
    EXPECT_EQ(keptBytes(), (std::vector<std::string>{files[4], files[3], files[2]}));
    // Counting the names in the folder shows that versions over the limit are deleted and not
    // merely left out of the list.
    EXPECT_EQ(namesIn("videos.dat.history").size(), 3u);

    TempDir other;
    setVersions(0);
    writeFileBytes("videos.dat", files[0]);
    save(files[1]);
    EXPECT_EQ(readFileBytes("videos.dat"), files[1]);
    // At zero the catalogue stands alone: no history folder is made, and no backup, lock or
    // temporary file stays behind.
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"videos.dat"}));
}

TEST_F(History, WhereLinksCannotBeMadeAVersionIsAWholeCopy) {
    const std::string a = catalogueOf({"  1AB3Alpha"});
    writeFileBytes("videos.dat", a);
    // A mode that differs from the usual 0644 of a new file, so the check at the end can tell
    // whether the copy took over the original's permissions.
    ASSERT_EQ(::chmod("videos.dat", 0640), 0);
    // Every link fails here, the backup's as well as the version's. EPERM is what link() reports
    // on a file system without hard links.
    fileOps().linkFile = [](const char*, const char*) {
        errno = EPERM;
        return -1;
    };
    save(catalogueOf({"  1AB3Alpha", "  2CD1Beta"}));
    EXPECT_EQ(keptBytes(), std::vector<std::string>{a});
    const std::vector<std::string> names = namesIn("videos.dat.history");
    ASSERT_EQ(names.size(), 1u);
    // A version's name begins with its number, while a copy still being written has a name that
    // begins with a dot.
    EXPECT_EQ(names[0][0], '0') << "no temporary copy is left";
    struct stat st;
    ASSERT_EQ(::stat(("videos.dat.history/" + names[0]).c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(History, AHistoryThatCannotBeWrittenLeavesEverySaveDoneAndIsSaidOnce) {
    const struct {
        const char* name;
        // Runs inside the case's own folder, after the catalogue is written. The operations it
        // replaces stay replaced for both rounds.
        std::function<void()> spoil;
        const char* reason;
    } cases[] = {
        {"a file in its place", [] { writeFileBytes("videos.dat.history", "mine"); },
         "something else is in its place (a file)"},
        {"a full disk",
         [] {
             // No link, and no room for a copy.
             FileOps& ops = fileOps();
             ops.linkFile = [](const char* from, const char* to) {
                 // Only links into the history folder fail. Others go to the system, so the save's
                 // own steps still work and the trouble is confined to keeping the version.
                 if (std::string(to).find(".history/") == std::string::npos)
                     return systemFileOps().linkFile(from, to);
                 errno = EXDEV;
                 return -1;
             };
             // With the link refused, the save turns to copying, and the open for that copy fails
             // too. The message gives this last reason, the full disk, and not the EXDEV of the
             // link.
             ops.openFile = [](const char* path, int flags, mode_t mode) {
                 if (std::string(path).find(".history/") != std::string::npos) {
                     errno = ENOSPC;
                     return -1;
                 }
                 return systemFileOps().openFile(path, flags, mode);
             };
         },
         "No space left on device"},
        {"a folder that is not writable",
         [] {
             // The folder really exists in this case, so the failure comes from making something
             // in it. Replaced operations give the same result for root, whom a read-only mode
             // would not stop.
             fs::create_directory("videos.dat.history");
             fileOps().linkFile = [](const char* from, const char* to) {
                 if (std::string(to).find(".history/") == std::string::npos)
                     return systemFileOps().linkFile(from, to);
                 errno = EACCES;
                 return -1;
             };
             fileOps().openFile = [](const char* path, int flags, mode_t mode) {
                 if (std::string(path).find(".history/") != std::string::npos) {
                     errno = EACCES;
                     return -1;
                 }
                 return systemFileOps().openFile(path, flags, mode);
             };
         },
         "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        writeFileBytes("videos.dat", catalogueOf({"  1AB3Alpha"}));
        c.spoil();
        // Both rounds save with the same trouble in place: the first must report it and the second
        // must stay silent, even though the session state is reset in between.
        for (int round = 0; round < 2; ++round) {
            // A new terminal for each round, so that an empty row 12 in the second round means
            // nothing was said.
            testing::installScriptedTerminal();
            testing::resetState();
            EXPECT_TRUE(loadCatalogue(session().table).ok());
            // The new entry goes just past the last line in use, and only then is the count
            // raised. The expected bytes are taken after both steps, so they include it.
            session().table.Catalogue[static_cast<std::size_t>(session().table.lineCount)].line =
                testing::storedText("  2CD1Round " + std::to_string(round));
            ++session().table.lineCount;
            const std::string expected = catalogueBytes(session().table);
            EXPECT_TRUE(saveCatalogue(session().table));
            EXPECT_EQ(readFileBytes("videos.dat"), expected);
            EXPECT_FALSE(fs::exists("viddat.bak"));
            if (round == 0) {
                EXPECT_EQ(testing::shownWords(12),
                          std::string("Saved, but the version it replaced could not be kept in "
                                      "videos.dat.history: ") +
                              c.reason + ".");
                EXPECT_GE(testing::scripted().clock, 3000);
            } else {
                EXPECT_EQ(testing::shownWords(12), "") << "said once";
            }
        }
        // The next case writes its files and sets its own failures at the top of the loop, so the
        // system's operations must be back by then; TearDown would come too late.
        useSystemFileOps();
    }
}

TEST_F(History, AKillWhileACopyIsWrittenLeavesNoPartVersion) {
    const std::string a = catalogueOf({"  1AB3Alpha", "  2CD1Beta", "  3EF2Gamma"});
    const std::string b = catalogueOf({"  1AB3Alpha"});
    writeFileBytes("videos.dat", a);
    // The child works in the same folder, but the operations it replaces are replaced in its own
    // memory only. The parent's later save therefore runs with the system's operations.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileOps& ops = fileOps();
        // With no links to be had, the version has to be written as a copy, which is the moment to
        // be cut off.
        ops.linkFile = [](const char*, const char*) {
            errno = EPERM;
            return -1;
        };
        ops.writeFile = [](int fd, const void* buf, size_t n) -> ssize_t {
            char path[64];
            char target[4096];
            // A write is given only a descriptor. The link /proc/self/fd/N tells which file it
            // stands for, so that only a write into the history folder is cut short.
            std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
            // readlink adds no ending zero, so the string on the next line is built from the
            // length returned.
            const ssize_t len = ::readlink(path, target, sizeof target - 1);
            if (len > 0 && std::string(target, static_cast<std::size_t>(len)).find(".history/") !=
                               std::string::npos) {
                ::write(fd, buf, n / 2);
                // _exit runs no destructors, so the child does not clean up the TempDir it shares
                // with the parent. Status 9 tells the parent that the copy really was interrupted.
                _exit(9);  // as a kill would end it, half of the copy written
            }
            return ::write(fd, buf, n);
        };
        testing::resetState();
        EXPECT_TRUE(loadCatalogue(session().table).ok());
        static_cast<void>(writeCatalogue(session().table, b));
        // Reached only if no write into the history folder took place; the parent then sees status
        // 0 instead of 9 and the test fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);
    // The new catalogue is already in place when its predecessor is being copied, so being cut off
    // there costs the save nothing.
    EXPECT_EQ(readFileBytes("videos.dat"), b);
    EXPECT_TRUE(keptBytes().empty()) << "no version is listed";
    // The next save clears what the kill left and keeps whole versions: the
    // one the cut-off save replaced (left as its backup), then its own.
    save(a);
    EXPECT_EQ(keptBytes(), (std::vector<std::string>{b, a}));
    // Two whole versions and no third name: the half-written copy is gone from the folder, not
    // just hidden from the list.
    EXPECT_EQ(namesIn("videos.dat.history").size(), 2u);
}

// ---- The commands ----

// A version file in the history folder, by hand.
void putVersion(const std::string& name, const std::string& bytes) {
    // Does nothing when the folder is already there, so several versions can be put down in a row.
    // Their number and time come from the name given, not from the file's own time.
    fs::create_directories("videos.dat.history");
    writeFileBytes("videos.dat.history/" + name, bytes);
}

class HistoryCommands : public History {
  protected:
    void SetUp() override {
        History::SetUp();
        const char* tz = std::getenv("TZ");
        // An unset TZ and an empty one mean different things, so the optional records whether
        // there was a value at all.
        savedTz = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    }
    // Puts the time zone back before the base class resets its part. tzset makes the C library
    // take up the changed variable.
    void TearDown() override {
        if (savedTz) {
            ::setenv("TZ", savedTz->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
        History::TearDown();
    }
    static void zone(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    std::optional<std::string> savedTz;
};

// Each row tells what the save that replaced the version did, by comparing it with the next newer
// one, or with the present file for row 1. From v4 to now only the order differs: "sorted". From
// v3 to v4 Beta goes: "1 deleted". From v2 to v3 Gamma is edited, and from v1 to v2 two entries
// are added.
TEST_F(HistoryCommands, HistoryListsEachVersionWithItsCountAndWhatTheSaveChanged) {
    const std::string v1 = catalogueOf({"  1AB3Alpha", "  2CD1Beta", "  3EF2Gamma"});
    const std::string v2 =
        catalogueOf({"  1AB3Alpha", "  2CD1Beta", "  3EF2Gamma", "  4GH0Delta", "  5IJ4Epsilon"});
    const std::string v3 = catalogueOf(
        {"  1AB3Alpha", "  2CD1Beta", "  3EF2Gamma edited", "  4GH0Delta", "  5IJ4Epsilon"});
    const std::string v4 =
        catalogueOf({"  1AB3Alpha", "  3EF2Gamma edited", "  5IJ4Epsilon", "  4GH0Delta"});
    const std::string now =
        catalogueOf({"  1AB3Alpha", "  4GH0Delta", "  5IJ4Epsilon", "  3EF2Gamma edited"});
    writeFileBytes("videos.dat", now);
    putVersion("000001-20261224T135900Z", v1);
    putVersion("000002-20261224T140000Z", v2);
    putVersion("000003-20261224T140351Z", v3);
    putVersion("000004-20261224T140509Z", v4);
    // Neither this name nor the next has the form of a version, so the list must still have four
    // rows.
    putVersion("notes.txt", "not a version");
    putVersion(".new-000005-20261224T140600Z", "a copy a kill cut short");

    // The names hold UTC and the list shows local time, so in this zone the two agree digit for
    // digit.
    zone("UTC0");
    Outcome r = testing::capturedCommand(testing::listHistory);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "  1  2026-12-24 14:05:09  4 entries  sorted\n"
              "  2  2026-12-24 14:03:51  5 entries  1 deleted\n"
              "  3  2026-12-24 14:00:00  5 entries  1 changed\n"
              "  4  2026-12-24 13:59:00  3 entries  2 added\n");
    // Local time: an hour east of Greenwich.
    zone("CET-1");
    // In a TZ value the sign counts westwards, so "-1" is an hour ahead of UTC: 14:05:09 in the
    // name is shown as 15:05:09.
    r = testing::capturedCommand(testing::listHistory);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "  1  2026-12-24 15:05:09  4 entries  sorted");

    TempDir empty;
    writeFileBytes("videos.dat", now);
    r = testing::capturedCommand(testing::listHistory);
    // Having no history is an answer and not an error, so the status is 0 and the sentence goes to
    // the normal output.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "No earlier version of videos.dat is kept.\n");
}

TEST_F(HistoryCommands, UndoPutsBackTheExactBytesAndTwiceGivesTheChangeBack) {
    zone("UTC0");
    // Bytes no save would write: a marker of its own, an LF-ended last
    // line and a tail after a Ctrl-Z.
    const std::string original =
        "Mine\r\n  1AB3Alpha\r\n  2CD1Beta\n\x1A"
        "after";
    // The literal is split after \x1A because a hex escape takes in every hex digit that follows,
    // and the "a" of "after" is one.
    writeFileBytes("videos.dat", original);
    writeFileBytes("in.csv", "volume,code,rating,title\r\n3,EF,G,Gamma\r\n");
    ASSERT_EQ(testing::capturedCommand([] { return testing::importFile("in.csv"); }).status, 0);
    const std::string imported = readFileBytes("videos.dat");
    // If the import had changed nothing, the undo below would pass without doing anything.
    ASSERT_NE(imported, original);

    // A restore is itself a save, so the file it replaces becomes version 1. That is why restoring
    // version 1 twice brings back the imported catalogue.
    Outcome r = testing::capturedCommand([] { return testing::restoreVersion("1"); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(hasShape(r.out,
                         "Restored videos.dat as it was before the save of ####-##-## ##:##:## "
                         "(2 entries).\n"))
        << r.out;
    EXPECT_EQ(readFileBytes("videos.dat"), original);
    r = testing::capturedCommand([] { return testing::restoreVersion("1"); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(3 entries)"), std::string::npos) << r.out;
    EXPECT_EQ(readFileBytes("videos.dat"), imported);
    // Versions now: the original twice undone and redone; restore 3 is the
    // original again.
    EXPECT_EQ(keptBytes(), (std::vector<std::string>{original, imported, original}));
    // The history is now original, imported, original, so version 3 is the oldest. This restore
    // adds a fourth version, which is the count given in the refusal below.
    r = testing::capturedCommand([] { return testing::restoreVersion("3"); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFileBytes("videos.dat"), original);

    r = testing::capturedCommand([] { return testing::restoreVersion("9"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "korvanel: There is no version 9 of videos.dat: the history holds 4 versions "
              "(see korvanel history).\n");
    EXPECT_EQ(readFileBytes("videos.dat"), original);

    TempDir empty;
    writeFileBytes("videos.dat", original);
    r = testing::capturedCommand([] { return testing::restoreVersion("1"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korvanel: No earlier version of videos.dat is kept.\n");
}

TEST_F(HistoryCommands, ARestoreKeepsWhatAnotherProgramWroteWhileItRan) {
    const std::string original = catalogueOf({"  1AB3Alpha"});
    putVersion("000001-20261224T140509Z", original);
    writeFileBytes("videos.dat", catalogueOf({"  1AB3Alpha", "  2CD1Beta"}));
    const std::string edited = catalogueOf({"  1AB3Alpha", "  2CD1Beta", "  3EF2Gamma"});
    // Another program puts a new videos.dat in place just after the restore
    // has opened the old one to read it.
    const auto open = fileOps().openFile;
    fileOps().openFile = [&](const char* path, int flags, mode_t mode) {
        // The old file is opened before the swap, so the descriptor goes on reading the old
        // contents while the name already leads to the new file.
        const int fd = open(path, flags, mode);
        // O_RDONLY is zero and cannot be tested as a bit, so the access mode is masked out and
        // compared.
        if (std::string_view(path) == "videos.dat" && (flags & O_ACCMODE) == O_RDONLY) {
            writeFileBytes("other.tmp", edited);
            fs::rename("other.tmp", "videos.dat");
        }
        return fd;
    };
    const Outcome r = testing::capturedCommand([] { return testing::restoreVersion("1"); });
    // The replacement refers to variables of this test by reference, so it must not stay in place
    // once they are gone.
    useSystemFileOps();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "korvanel: videos.dat was changed by another program while the restore ran. "
              "Nothing was restored.\n");
    // The other program's version must survive: the restore gives up instead of replacing contents
    // it has not read.
    EXPECT_EQ(readFileBytes("videos.dat"), edited);
}

TEST_F(HistoryCommands, ReplacingImportKeepsTheMarkerAndTailAndIsUndone) {
    const std::string before = "Mine\r\n  1AB3Alpha\r\n  2CD1Beta\r\n\x1Atail";
    writeFileBytes("videos.dat", before);
    writeFileBytes("in.csv",
                   "volume,code,rating,title\r\n7,sf,pg,Alien\r\n8,DR,,Heat\r\n"
                   "9,CO,R,Zulu\r\n");
    Outcome r = testing::capturedCommand([] { return testing::replaceWithFile("in.csv"); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Replaced the 2 entries of videos.dat with 3 entries.\n");
    // The rows are turned into the catalogue's own form: codes become capitals and ratings become
    // digits, here pg to 2, none to 0 and R to 4. The first line and everything from the Ctrl-Z on
    // stay as they were.
    EXPECT_EQ(readFileBytes("videos.dat"),
              "Mine\r\n  7SF2Alien\r\n  8DR0Heat\r\n  9CO4Zulu\r\n\x1Atail");
    ASSERT_EQ(testing::capturedCommand([] { return testing::restoreVersion("1"); }).status, 0);
    EXPECT_EQ(readFileBytes("videos.dat"), before);

    // A file without rows replaces nothing; nor does one too long.
    writeFileBytes("none.csv", "volume,code,rating,title\r\n");
    r = testing::capturedCommand([] { return testing::replaceWithFile("none.csv"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "korvanel: none.csv holds no entries to put in place of those of videos.dat.\n"
              "korvanel: nothing was replaced; videos.dat is unchanged.\n");
    std::string many = "volume,code,rating,title\r\n";
    for (int i = 0; i < 751; ++i) many += "1,AB,G,T" + std::to_string(i) + "\r\n";
    writeFileBytes("many.csv", many);
    r = testing::capturedCommand([] { return testing::replaceWithFile("many.csv"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "many.csv:752: no room: only 750 of these rows fit in a catalogue's 750 "
              "entries (this is the first that does not)");
    EXPECT_EQ(readFileBytes("videos.dat"), before);
}

// A catalogue of more lines than the table holds keeps the rest as its
// tail: a replacing import replaces those too, and counts them.
TEST_F(HistoryCommands, ReplacingTakesTheLinesPastTheTableTooAndCountsThem) {
    std::string before = "Mine\r\n";
    // 50 more lines than the table's 750. The message must still say 800, and none of those 50 may
    // be left in the file afterwards.
    for (int i = 1; i <= 800; ++i) before += "  1AB3Title " + std::to_string(i) + "\r\n";
    before +=
        "\x1A"
        "after the data";
    writeFileBytes("videos.dat", before);
    writeFileBytes("in.csv", "volume,code,rating,title\r\n7,SF,PG,Alien\r\n8,DR,,Heat\r\n");
    const Outcome r = testing::capturedCommand([] { return testing::replaceWithFile("in.csv"); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Replaced the 800 entries of videos.dat with 2 entries.\n");
    EXPECT_EQ(readFileBytes("videos.dat"),
              "Mine\r\n  7SF2Alien\r\n  8DR0Heat\r\n\x1A"
              "after the data");
}

TEST_F(HistoryCommands, ARestorePastTheHistorySaysHowManyVersionsThereAre) {
    writeFileBytes("videos.dat", catalogueOf({"  1AB3Alpha"}));
    putVersion("000001-20261224T140509Z", catalogueOf({}));
    // One past the end, far past it, and a number too large for 64 bits. The last must be refused
    // like the others and repeated as typed, not wrapped round to some version that exists.
    for (const char* number : {"2", "1000000", "99999999999999999999"}) {
        SCOPED_TRACE(number);
        const Outcome r = testing::capturedCommand([&] { return testing::restoreVersion(number); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  std::string("korvanel: There is no version ") + number +
                      " of videos.dat: the history holds 1 version (see korvanel history).\n");
    }
    EXPECT_EQ(readFileBytes("videos.dat"), catalogueOf({"  1AB3Alpha"}));
}

// What stops the history folder from being used is said as it is.
TEST_F(HistoryCommands, AHistoryFolderThatCannotBeLookedAtGivesTheSystemsReason) {
    writeFileBytes("videos.dat", catalogueOf({"  1AB3Alpha"}));
    // A link that leads to itself can never be resolved, so looking at the folder fails with the
    // system's own error rather than finding it absent or of the wrong kind.
    fs::create_symlink("videos.dat.history", "videos.dat.history");
    writeFileBytes("in.csv", "volume,code,rating,title\r\n7,SF,PG,Alien\r\n");
    const Outcome r = testing::capturedCommand([] { return testing::importFile("in.csv"); });
    // The import itself succeeded, so the status stays 0 although the error output carries the
    // warning about the version.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "korvanel: Saved, but the version it replaced could not be kept in "
              "videos.dat.history: Too many levels of symbolic links.\n");
}

}  // namespace
}  // namespace korvanel
