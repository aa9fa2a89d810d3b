// The history's rules: the setting's accepted values, trusting only what the
// program wrote, a backup a cut-off save left as the newest version, what
// made each version, the thinning by age, a group's shared folder, undo and
// restore that keep what they replace or refuse, and a random model check of
// import, undo and restore.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/history.h"
#include "catalogue/save.h"
#include "catalogue/table.h"
#include "menu/session.h"
#include "settings.h"
#include "support/command_output.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::catalogueOf;
using testing::readFileBytes;
using testing::TempDir;
using testing::writeFileBytes;
using Outcome = testing::CommandOutcome;

namespace fs = std::filesystem;

// An environment variable set for a scope, and put back after.
class EnvironmentValue {
  public:
    // A null value removes the variable for the scope. The constructor does not call tzset, so a
    // test that sets TZ calls it afterwards.
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, since the pointer getenv returns need not
        // outlast setenv or unsetenv.
        if (const char* was = std::getenv(name)) was_ = was;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Puts back the old value, or removes the variable if there was none. tzset makes the C
    // library take up a TZ put back here; after another variable it changes nothing.
    ~EnvironmentValue() {
        if (was_) {
            ::setenv(name_, was_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
        ::tzset();
    }
    // A copy would put the old value back a second time, perhaps over a later change.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object. The uses here pass literals.
    const char* name_;
    // Empty when the variable was not set, which is different from a variable set to an empty
    // string.
    std::optional<std::string> was_;
};

// Gives each test its own folder, UTC and the system's file operations. The tests use relative
// file names, so the current directory must be the folder of the test.
class Keeping : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::installScriptedTerminal();
        ::tzset();
    }
    // The file operations, the settings and the chosen catalogue file belong to the whole process.
    // Without this, a test that makes calls fail or caps the history would spoil the next one.
    void TearDown() override {
        useSystemFileOps();
        applySettings(Settings());
        chooseCatalogueFile(kCatalogueFile);
    }
    // Saves bytes as the catalogue, as a change made by madeBy does.
    static void save(const std::string& bytes, std::string_view madeBy = {}) {
        // The session is reset and the catalogue loaded again, so that the save starts from what
        // is on disk now, even if an undo or a direct write changed the file. A failed ASSERT
        // leaves only this helper, not the test that called it.
        testing::resetState();
        EXPECT_TRUE(loadCatalogue(session().table).ok());
        const Status saved = writeCatalogue(session().table, bytes, madeBy);
        ASSERT_TRUE(saved.ok()) << saved.message();
    }
    // Reads the history through the program's own rules. A read error fails the test but does not
    // end it, and an empty history is returned.
    static KeptHistory kept() {
        const Result<KeptHistory> history = keptVersions(*cataloguePaths());
        EXPECT_TRUE(history.ok()) << history.message();
        return history ? *history : KeptHistory{};
    }
    // The contents of the versions in the order listed, newest first. A backup left by a cut-off
    // save is included where the history counts it as a version.
    static std::vector<std::string> keptBytes() {
        std::vector<std::string> out;
        for (const KeptVersion& v : kept().versions) out.push_back(readFileBytes(v.path));
        return out;
    }
    // Every name in the folder as the file system gives it, including the hidden and untrusted
    // ones that kept() leaves out.
    static std::set<std::string> namesIn(const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename());
        return out;
    }
    // Declared before the tests run their SetUp, whose tzset call then makes UTC take effect.
    EnvironmentValue utc{"TZ", "UTC0"};
    TempDir dir;
};

// Writes straight into the history folder, past the program, so a test can choose the number, the
// time and the contents, or plant a name that must not be trusted.
void putVersion(const std::string& name, const std::string& bytes) {
    fs::create_directories("videos.dat.history");
    writeFileBytes("videos.dat.history/" + name, bytes);
}

// Starts from default settings, so any other setting is reset too. No count means no cap, while 0
// turns the history off. The cap stays until settings are applied again, at the latest in
// TearDown.
void capVersions(std::optional<int> count) {
    Settings s;
    s.historyVersions = count;
    applySettings(s);
}

// An undo is a restore of version 1, the newest, so both run through the same command.
Outcome undo() {
    return testing::capturedCommand([] { return testing::restoreVersion("1"); });
}

// ---- The setting ----

TEST(HistorySetting, OnlyAWholeNumberFromZeroToAMillionIsTaken) {
    // Besides plain words this covers signs, blanks on either side, an exponent, the first number
    // above the limit, and twenty nines, which overflow 64 bits and must be refused rather than
    // wrap round to a number in range.
    for (const char* bad :
         {"abc", "-1", "200 ", " 5", "+5", "1e3", "10000000", "1000001", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        const EnvironmentValue value("KORVANEL_HISTORY", bad);
        const Result<Settings> read = readSettings();
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.message(), std::string("KORVANEL_HISTORY is \"") + bad +
                                      "\": it must be a whole number from 0 to 1000000, the "
                                      "most versions the history keeps (0 keeps none)");
    }
    // Both an empty value and an unset variable leave the count without a value, which is not the
    // same as 0. Leading zeros do not make a number octal: "007" is 7.
    const struct {
        const char* text;
        std::optional<int> count;
    } good[] = {{"0", 0},           {"7", 7},
                {"007", 7},         {"1000000", 1000000},
                {"", std::nullopt}, {nullptr, std::nullopt}};
    for (const auto& g : good) {
        SCOPED_TRACE(g.text != nullptr ? g.text : "unset");
        const EnvironmentValue value("KORVANEL_HISTORY", g.text);
        const Result<Settings> read = readSettings();
        ASSERT_TRUE(read.ok()) << read.message();
        EXPECT_EQ(read->historyVersions, g.count);
    }
}

// ---- Trust ----

TEST_F(Keeping, OnlyVersionsTheProgramWroteAreListedRestoredNumberedFromOrRemoved) {
    const std::string mine = catalogueOf({"  1AB3Alpha"});
    const std::string now = catalogueOf({"  1AB3Alpha", "  2CD1Beta"});
    writeFileBytes("videos.dat", now);
    putVersion("000001-20261224T140509Z", mine);
    writeFileBytes("secret", catalogueOf({"  9ZZ9Secret"}));
    writeFileBytes("outside.dat", catalogueOf({"  8YY8Outside"}));
    // Both planted links have well-formed version names, so the name alone cannot give them away.
    // One leads to a file elsewhere, the other shares its file with a name outside the history.
    fs::create_symlink(dir.path / "secret", "videos.dat.history/000002-20261224T150000Z");
    fs::create_hard_link("outside.dat", "videos.dat.history/000003-20261224T160000Z-add");
    // Had this number been trusted, the file would be listed as the newest version and later saves
    // would be numbered from it.
    putVersion("999999999999999999-20261224T170000Z", catalogueOf({"  7XX7Planted"}));
    putVersion("000004-20261324T170000Z", catalogueOf({"  6WW6No such month"}));
    putVersion("000005-20261224T170000Z-Add", catalogueOf({"  6WW6Not the program's word"}));
    // This name begins like the last one below but is a user's file, so it is reported and kept.
    // The two that follow are leftovers of interrupted copies: they are not reported, and the next
    // save removes them.
    putVersion(".new-year-notes.txt", "a user's notes");
    putVersion(".korvanel-tmp-99-000006-20261224T170000Z", "a copy a kill cut short");
    putVersion(".new-000006-20261224T170000Z", "an older save's copy a kill cut short");

    const KeptHistory listed = kept();
    ASSERT_EQ(listed.versions.size(), 1u);
    EXPECT_EQ(fs::path(listed.versions[0].path).filename(), "000001-20261224T140509Z");
    // The skipped files come in the order of their names, each with its reason. The two leftover
    // copies are not among them.
    EXPECT_EQ(listed.skipped, (std::vector<std::string>{
                                  ".new-year-notes.txt: not a version's name",
                                  "000002-20261224T150000Z: a symbolic link",
                                  "000003-20261224T160000Z-add: a hard link to a file outside "
                                  "the history",
                                  "000004-20261324T170000Z: not a version's name",
                                  "000005-20261224T170000Z-Add: not a version's name",
                                  "999999999999999999-20261224T170000Z: not a version's name",
                              }));
    // Skipped files do not make the listing fail: it returns 0 and names them on the error output.
    Outcome r = testing::capturedCommand(testing::listHistory);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("korvanel: skipped videos.dat.history/000002-20261224T150000Z: a "
                         "symbolic link\n"),
              std::string::npos)
        << r.err;

    // Undo puts back the one version the program wrote, numbered on from it.
    r = undo();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFileBytes("videos.dat"), mine);
    std::set<std::string> names = namesIn("videos.dat.history");
    EXPECT_EQ(names.count(".korvanel-tmp-99-000006-20261224T170000Z"), 0u);
    EXPECT_EQ(names.count(".new-000006-20261224T170000Z"), 0u);
    // With the planted version and then the newest one taken out, names holds only what the
    // program did not write, for the comparison after the next save.
    names.erase("000001-20261224T140509Z");
    ASSERT_EQ(kept().versions.size(), 2u);
    const std::string newest = fs::path(kept().versions[0].path).filename();
    // The new version has number 2 although planted files carry 000002 and higher numbers, because
    // numbering goes on from the trusted 000001. The time in its name keeps it apart from the
    // planted link.
    EXPECT_EQ(newest.substr(0, 7), "000002-");
    names.erase(newest);
    // Nothing it did not write is removed, even with the history thinned to one.
    capVersions(1);
    // Two versions plus the one this save files are thinned to a single one. The foreign files
    // neither count towards the cap nor are removed to meet it.
    save(now);
    EXPECT_EQ(kept().versions.size(), 1u);
    std::set<std::string> after = namesIn("videos.dat.history");
    for (const std::string& name : names) EXPECT_EQ(after.count(name), 1u) << name;
    EXPECT_EQ(readFileBytes("secret"), catalogueOf({"  9ZZ9Secret"}));
    EXPECT_EQ(readFileBytes("outside.dat"), catalogueOf({"  8YY8Outside"}));
    EXPECT_EQ(readFileBytes("videos.dat.history/.new-year-notes.txt"), "a user's notes");
}

TEST_F(Keeping, AFolderThatCannotBeListedKeepsNoVersionAndIsNeverNumberedAnew) {
    const std::string first = catalogueOf({"  1AB3Alpha"});
    writeFileBytes("videos.dat", catalogueOf({"  1AB3Alpha", "  2CD1Beta"}));
    putVersion("000001-20261224T140509Z", first);
    // Listing any folder now fails with an input/output error, while the other operations still
    // work. The numbers already used are then unknown, and starting again at 000001 could clash
    // with the version there.
    fileOps().listDirectory = [](const char*, std::vector<std::string>*) {
        errno = EIO;
        return -1;
    };
    // Both saves must succeed although no version can be kept. The problem is reported after the
    // first only, and the reset of the state in between does not bring it back.
    for (int round = 0; round < 2; ++round) {
        testing::installScriptedTerminal();
        testing::resetState();
        ASSERT_TRUE(loadCatalogue(session().table).ok());
        const std::string bytes =
            catalogueOf({"  1AB3Alpha", "  " + std::to_string(round) + "CD1"});
        ASSERT_TRUE(writeCatalogue(session().table, bytes, "add").ok());
        EXPECT_EQ(readFileBytes("videos.dat"), bytes);
        const std::optional<std::string> problem = takeHistoryProblem();
        if (round == 0) {
            EXPECT_EQ(problem,
                      "Saved, but the version it replaced could not be kept in "
                      "videos.dat.history: its names cannot be read: Input/output "
                      "error.");
        } else {
            EXPECT_EQ(problem, std::nullopt) << "said once";
        }
    }
    // Unlike a save, an undo needs the history and so fails with status 1.
    const Outcome r = undo();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "korvanel: Could not read the history of videos.dat in videos.dat.history: its "
              "names cannot be read: Input/output error\n");
    useSystemFileOps();
    // No version was added by either save, and the one that was there is unchanged.
    EXPECT_EQ(namesIn("videos.dat.history"), std::set<std::string>{"000001-20261224T140509Z"});
    EXPECT_EQ(readFileBytes("videos.dat.history/000001-20261224T140509Z"), first);
}

TEST_F(Keeping, AHistoryFolderThatIsALinkIsNeitherWrittenNorRead) {
    const TempDir elsewhere;
    // The relative names below must fall in the fixture's folder, so the current directory is set
    // back to it after the second TempDir is made.
    fs::current_path(dir.path);
    writeFileBytes(elsewhere.path / "000001-20261224T140509Z", catalogueOf({"  9ZZ9Theirs"}));
    fs::create_symlink(elsewhere.path, "videos.dat.history");
    writeFileBytes("videos.dat", catalogueOf({"  1AB3Alpha"}));
    save(catalogueOf({"  1AB3Alpha", "  2CD1Beta"}), "add");
    EXPECT_EQ(takeHistoryProblem(),
              "Saved, but the version it replaced could not be kept in videos.dat.history: it "
              "is a symbolic link, not a folder.");
    // The save went through, but nothing was written behind the link: the other folder still holds
    // just its own file.
    EXPECT_EQ(namesIn(elsewhere.path), std::set<std::string>{"000001-20261224T140509Z"});
    // The plus turns the lambda into a plain function pointer. Both elements of the list then have
    // the same type, which the loop needs to work out what it runs over.
    for (const auto& command :
         {testing::listHistory, +[] { return testing::restoreVersion("1"); }}) {
        const Outcome r = testing::capturedCommand(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "korvanel: Could not read the history of videos.dat in videos.dat.history: it "
                  "is a symbolic link, not a folder\n");
    }
    EXPECT_EQ(readFileBytes("videos.dat"), catalogueOf({"  1AB3Alpha", "  2CD1Beta"}));
}

TEST_F(Keeping, AVersionMadeByAUserWhoMayNotWriteTheCatalogueIsNotTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    writeFileBytes("videos.dat", catalogueOf({"  1AB3Alpha"}));
    putVersion("000001-20261224T140509Z", catalogueOf({}));
    putVersion("000002-20261224T150000Z", catalogueOf({"  9ZZ9Planted"}));
    // User 4242 is neither the owner of the catalogue nor, so far, in a group that may write it,
    // so a file of that user in the history is not taken for the program's.
    ASSERT_EQ(::chown("videos.dat.history/000002-20261224T150000Z", 4242, 4242), 0);
    KeptHistory listed = kept();
    ASSERT_EQ(listed.versions.size(), 1u);
    EXPECT_EQ(listed.skipped,
              std::vector<std::string>{"000002-20261224T150000Z: made by a user who may not write "
                                       "the catalogue (user 4242)"});
    // A skipped file takes no place in the numbering the user sees, so version 1 is the trusted
    // empty catalogue and not the higher-numbered planted file.
    const Outcome r = undo();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFileBytes("videos.dat"), catalogueOf({}));
    // A member of the group the catalogue is shared with may.
    ASSERT_EQ(::chown("videos.dat", 0, 4242), 0);
    // The catalogue is now writable by group 4242, and the version refused before is accepted. The
    // three are the two planted ones and the one the undo filed.
    ASSERT_EQ(::chmod("videos.dat", 0664), 0);
    listed = kept();
    EXPECT_EQ(listed.versions.size(), 3u);
    EXPECT_TRUE(listed.skipped.empty());
}

// ---- After a kill ----

TEST_F(Keeping, ABackupACutOffSaveLeftIsTheNewestVersionAtOnceAndIsFiledOnce) {
    const std::string older = catalogueOf({"  1AB3Alpha"});
    const std::string replaced = catalogueOf({"  1AB3Alpha", "  2CD1Beta"});
    const std::string now = catalogueOf({"  1AB3Alpha", "  2CD1Beta", "  3EF2Gamma"});
    // The state after a kill in the middle of a save: the new catalogue is in place, and the one
    // it replaced is still in viddat.bak, not yet filed in the history.
    putVersion("000001-20261224T140509Z-add", older);
    writeFileBytes("viddat.bak", replaced);
    writeFileBytes("videos.dat", now);

    EXPECT_EQ(keptBytes(), (std::vector<std::string>{replaced, older}));
    Outcome r = testing::capturedCommand(testing::listHistory);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  1  "), std::string::npos);
    // The save that left the backup had no chance to record its command, so the listing says it
    // was cut off. The change is still worked out by comparing the backup, with two entries, to
    // the catalogue, with three.
    EXPECT_NE(r.out.find("2 entries  a save cut off: 1 added\n"), std::string::npos) << r.out;

    r = undo();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFileBytes("videos.dat"), replaced);
    EXPECT_FALSE(fs::exists("viddat.bak"));
    // The undo files the leftover backup first and then the catalogue it replaces, so there are
    // three versions and no backup remains.
    EXPECT_EQ(keptBytes(), (std::vector<std::string>{now, replaced, older}));
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    // Device and inode together identify a file whatever its name. The insert fails if two listed
    // versions are one file.
    for (const KeptVersion& v : kept().versions)
        EXPECT_TRUE(files.insert({v.device, v.inode}).second) << v.path << " is filed twice";

    // A backup that is a version already (the kill came after it was filed)
    // is not filed again.
    fs::create_hard_link(
        "videos.dat.history/" + fs::path(kept().versions[1].path).filename().string(),
        "viddat.bak");
    // The backup is now a second name of version 2, so it is recognised by its inode and the count
    // stays at three.
    EXPECT_EQ(kept().versions.size(), 3u);
    save(older);
    // The save adds what it replaced, the catalogue the undo had put back. Those bytes appear
    // twice because they were replaced twice; what counts as a duplicate is the same file, not the
    // same contents.
    EXPECT_EQ(keptBytes(), (std::vector<std::string>{replaced, now, replaced, older}));
}

// ---- What made each version ----

TEST_F(Keeping, EachVersionSaysWhatMadeItAndShowListsTheEntriesItsSaveChanged) {
    // Four saves, each with a different command. Each files the catalogue before it, so the
    // versions hold the states before the add, the edit, the import and the restore.
    writeFileBytes("videos.dat", catalogueOf({"  1AB3Alpha"}));
    save(catalogueOf({"  1AB3Alpha", "  2CD1Beta"}), "add");
    save(catalogueOf({"  1AB3Alpha", "  2CD1B\x82ta \x1B"}), "edit");
    save(catalogueOf({"  7SF2Alien"}), "import --replace");
    save(catalogueOf({"  7SF2Alien", "  1AB3Alpha"}), "restore 3");
    std::vector<std::string> made;
    for (const KeptVersion& v : kept().versions) {
        const std::string name = fs::path(v.path).filename();
        // The digits and the T of the time contain no Z, so the first Z ends the time and the rest
        // of the name is the command, with its blanks and dashes reduced to single dashes.
        made.push_back(name.substr(name.find('Z') + 1));
    }
    EXPECT_EQ(made, (std::vector<std::string>{"-restore-3", "-import-replace", "-edit", "-add"}));

    Outcome r = testing::capturedCommand(testing::listHistory);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> tails;
    // Cuts the first 26 columns from each line, the version's number and its time, because the
    // time differs from run to run.
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        tails.push_back(r.out.substr(at + 26, end - at - 26));
    // The entry count is the version's own, while the change is what the save then did to it. The
    // second line's version held Alpha and Beta, and the import left only Alien: one entry deleted
    // and one changed.
    EXPECT_EQ(tails,
              (std::vector<std::string>{"1 entry  restore 3: 1 added",
                                        "2 entries  import --replace: 1 deleted, 1 "
                                        "changed",
                                        "2 entries  edit: 1 changed", "1 entry  add: 1 added"}))
        << r.out;

    r = testing::capturedCommand([] { return historyCommand(cli::HistoryOptions{"3"}); });
    EXPECT_EQ(r.status, 0) << r.err;
    // The first line holds the time and is checked in pieces below. The entry is shown with the
    // glyphs of the code page, so 0x82 is é and 0x1B is a left arrow, not a raw escape byte.
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
              "  changed    2CD1Beta\n"
              "       to    2CD1B\xC3\xA9ta \xE2\x86\x90\n");
    EXPECT_TRUE(r.out.starts_with("Version 3 (2 entries), replaced at ")) << r.out;
    EXPECT_NE(r.out.find(" by edit: 1 changed\n"), std::string::npos) << r.out;
    r = testing::capturedCommand([] { return historyCommand(cli::HistoryOptions{"2"}); });
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
              "  deleted    2CD1B\xC3\xA9ta \xE2\x86\x90\n"
              "  changed    1AB3Alpha\n"
              "       to    7SF2Alien\n");
    // The history holds four versions, so 9 is refused and the message says how many there are.
    r = testing::capturedCommand([] { return historyCommand(cli::HistoryOptions{"9"}); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "korvanel: There is no version 9 of videos.dat: the history holds 4 versions (see "
              "korvanel history).\n");
}

// ---- Thinning by age ----

TEST(HistoryThinning, EveryVersionOfAWeekThenOnePerDayThenOnePerMonthAtMostTheCap) {
    // The rules count in calendar days and months, so the zone is fixed to keep the cases from
    // depending on the machine's own.
    const EnvironmentValue utc("TZ", "UTC0");
    ::tzset();
    const std::int64_t day = 86400;
    const std::int64_t now = 1798761600;  // 2027-01-01 00:00:00 UTC, a Friday
    // From 2027-01-01 back, 20 days is 2026-12-12, where 01:00 is kept and 00:01 is not, and 21
    // days is 12-11. 100 and 101 days are September 23 and 22, of which the later stays. 400 days
    // is 2025-11-27, alone in its month.
    const struct {
        std::int64_t at;
        bool kept;
    } cases[] = {
        {now - 60, true},               // a minute ago
        {now - 6 * day, true},          // within the week: all of them
        {now - 6 * day - 60, true},     //
        {now - 20 * day + 3600, true},  // the newest of its day
        {now - 20 * day + 60, false},   // an older one of that day
        {now - 21 * day + 60, true},    // the next day back: its newest
        {now - 100 * day, true},        // the newest of its month
        {now - 101 * day, false},       // the same month
        {now - 400 * day, true},        // a year ago: its month's newest
    };
    // The times go in newest first, and the answer has one flag for each time at the same
    // position.
    std::vector<std::int64_t> times;
    std::vector<bool> expected;
    for (const auto& c : cases) {
        times.push_back(c.at);
        expected.push_back(c.kept);
    }
    EXPECT_EQ(versionsToKeep(times, now, std::nullopt), expected);
    // A cap keeps the newest of those.
    std::vector<bool> capped = expected;
    // n counts the versions kept so far and rises only for those, so the fourth and later ones are
    // switched off. Here positions 0, 1 and 2 remain.
    for (std::size_t i = 0, n = 0; i < capped.size(); ++i)
        if (capped[i] && ++n > 3) capped[i] = false;
    EXPECT_EQ(versionsToKeep(times, now, 3), capped);
    EXPECT_EQ(versionsToKeep(times, now, 0), std::vector<bool>(times.size(), false));

    // A thousand of the week at most: the rest of one busy day go.
    std::vector<std::int64_t> busy;
    // The versions are a second apart, newest first, from midnight back to 23:43:16 the day
    // before. The first thousand stay and position 1000 is the first to go. That day already has
    // its newest kept, so the daily rule saves none of the last five.
    for (int i = 0; i < 1005; ++i) busy.push_back(now - i);
    const std::vector<bool> keep = versionsToKeep(busy, now, std::nullopt);
    EXPECT_EQ(std::count(keep.begin(), keep.end(), true), 1000);
    EXPECT_FALSE(keep[1000]);
}

TEST_F(Keeping, ASaveThinsTheHistoryByAgeAndTheCap) {
    writeFileBytes("videos.dat", catalogueOf({"  1AB3Now"}));
    // Two of one day, long ago, and two of one month, longer ago.
    const std::time_t now = std::time(nullptr);
    // Builds a version's name from its number and its age in seconds. The time in the name is
    // written in UTC.
    const auto name = [&](int sequence, std::time_t ago) {
        const std::time_t t = now - ago;
        std::tm tm{};
        ::gmtime_r(&t, &tm);
        char text[64];
        std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
        char full[80];
        std::snprintf(full, sizeof full, "%06d-%s", sequence, text);
        return std::string(full);
    };
    const std::time_t day = 86400;
    // At noon of days well apart, so that no two fall into one day or month
    // by accident of the hour.
    const std::time_t noonAgo = (now % day) + day / 2;
    const std::vector<std::string> names = {
        name(1, noonAgo + 300 * day + 3600), name(2, noonAgo + 300 * day),
        name(3, noonAgo + 30 * day + 3600), name(4, noonAgo + 30 * day)};
    for (const std::string& n : names) putVersion(n, catalogueOf({"  1AB3" + n}));
    save(catalogueOf({"  1AB3Newer"}), "edit");
    std::set<std::string> left = namesIn("videos.dat.history");
    // The four planted versions and the one this save files make five. Thinning takes the older of
    // each pair, so three are left.
    EXPECT_EQ(left.size(), 3u);
    EXPECT_EQ(left.count(names[0]), 0u) << "an older one of its month";
    EXPECT_EQ(left.count(names[2]), 0u) << "an older one of its day";
    // With a cap of 2 the next save's version and the one before it fill the history, so both
    // remaining planted versions go, although the age rules alone would keep them.
    capVersions(2);
    save(catalogueOf({"  1AB3Newest"}), "edit");
    left = namesIn("videos.dat.history");
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(left.count(names[1]), 0u) << "the oldest goes first";
    EXPECT_EQ(left.count(names[3]), 0u);
}

// ---- A folder a group shares ----

TEST_F(Keeping, AFolderMadeBesideAGroupWritableCatalogueIsGroupWritable) {
    // This mask takes the group's write permission from anything newly made. The folder can be
    // group-writable only if the save sets that itself, following the catalogue's mode.
    const mode_t mask = ::umask(022);
    writeFileBytes("videos.dat", catalogueOf({"  1AB3Alpha"}));
    ASSERT_EQ(::chmod("videos.dat", 0664), 0);
    save(catalogueOf({"  1AB3Alpha", "  2CD1Beta"}), "add");
    struct stat st;
    ASSERT_EQ(::stat("videos.dat.history", &st), 0);
    EXPECT_EQ(st.st_mode & 0070, 0070u);
    // The folder is removed so that the next save makes it anew and its mode comes from the
    // catalogue's changed one.
    fs::remove_all("videos.dat.history");
    ASSERT_EQ(::chmod("videos.dat", 0644), 0);
    save(catalogueOf({"  1AB3Alpha"}), "delete");
    ASSERT_EQ(::stat("videos.dat.history", &st), 0);
    // With mode 0644 on the catalogue the group may list and enter the folder but not write in it.
    EXPECT_EQ(st.st_mode & 0070, 0050u) << "nor more than that";
    ::umask(mask);
}

// Runs fn in a child process as user uid of group gid (root's tests only).
int runAs(uid_t uid, gid_t gid, const std::function<int()>& fn) {
    // The change of user cannot be taken back, so it is made in a child process. The result of fn
    // becomes the exit status and must therefore fit in 0 to 255.
    const pid_t pid = fork();
    if (pid == 0) {
        const gid_t groups[] = {gid};
        // The groups are set before the user, because after setuid the process no longer has the
        // right to change them. Status 99 tells a failed change of user from a result of fn.
        if (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(99);
        ::umask(022);
        // _exit leaves without running the test program's cleanup or writing its buffered output a
        // second time.
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 100 stands for a child that ended by a signal instead of exiting.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(Keeping, EveryMemberOfTheGroupSharingTheCatalogueKeepsVersions) {
    if (::geteuid() != 0) GTEST_SKIP() << "saving as two other users needs root";
    const gid_t group = 4300;
    ASSERT_EQ(::chown(".", 0, group), 0);
    // The set-group-ID bit gives files and folders made here the folder's group, so what one
    // member creates belongs to the shared group.
    ASSERT_EQ(::chmod(".", 02775), 0);
    writeFileBytes("videos.dat", catalogueOf({"  1AB3Alpha"}));
    ASSERT_EQ(::chown("videos.dat", 0, group), 0);
    ASSERT_EQ(::chmod("videos.dat", 0664), 0);
    // A failure in the child cannot be reported there, so each step has its own status: 2 for the
    // load, 3 for the save, 4 for a save whose replaced version was not kept.
    const auto saveAs = [&](uid_t uid, const std::string& bytes) {
        return runAs(uid, group, [&] {
            testing::resetState();
            if (!loadCatalogue(session().table).ok()) return 2;
            if (!writeCatalogue(session().table, bytes, "add").ok()) return 3;
            return takeHistoryProblem() ? 4 : 0;
        });
    };
    const std::string second = catalogueOf({"  1AB3Alpha", "  2CD1Beta"});
    const std::string third = catalogueOf({"  1AB3Alpha", "  2CD1Beta", "  3EF2Gamma"});
    EXPECT_EQ(saveAs(4301, second), 0);
    // The first member made the history folder under a mask of 022. The second can add a version
    // only if the folder was given group write permission.
    EXPECT_EQ(saveAs(4302, third), 0) << "the second member keeps a version too";
    EXPECT_EQ(readFileBytes("videos.dat"), third);
    // Reading is checked as a member too: the versions made by both users must be trusted, not
    // just readable.
    EXPECT_EQ(runAs(4302, group, [&] { return kept().versions.size() == 2 ? 0 : 1; }), 0);
    EXPECT_EQ(keptBytes(), (std::vector<std::string>{second, catalogueOf({"  1AB3Alpha"})}));
}

// ---- Undo and restore keep what they replace ----

TEST_F(Keeping, AnUndoThatCannotKeepTheCatalogueItReplacesChangesNothing) {
    // Makes only writes into the history fail, so that the catalogue itself could still be
    // replaced. The undo has to stop because of the missing version, not because of the catalogue.
    const auto onlyHistory = [](int error) {
        FileOps& ops = fileOps();
        ops.linkFile = [error](const char* from, const char* to) {
            if (std::string(to).find(".history/") == std::string::npos)
                return systemFileOps().linkFile(from, to);
            // For a full disk the link fails with EXDEV, which sends the program on to making a
            // copy, and the copy then meets ENOSPC in openFile. Another error, such as EACCES, is
            // returned by the link itself.
            errno = error == ENOSPC ? EXDEV : error;
            return -1;
        };
        ops.openFile = [error](const char* path, int flags, mode_t mode) {
            // Opens for reading pass through, so the versions can still be read and the failure
            // comes where the current catalogue is to be kept.
            if (std::string(path).find(".history/") != std::string::npos &&
                (flags & O_ACCMODE) != O_RDONLY) {
                errno = error;
                return -1;
            }
            return systemFileOps().openFile(path, flags, mode);
        };
    };
    const struct {
        const char* name;
        std::function<void()> spoil;
        const char* why;
    } cases[] = {
        {"the history off", [] { capVersions(0); },
         "KORVANEL_HISTORY is 0, so the catalogue now could not be kept as a version"},
        {"a full disk", [&] { onlyHistory(ENOSPC); },
         "the catalogue now could not be kept in videos.dat.history: No space left on device"},
        {"a folder not writable", [&] { onlyHistory(EACCES); },
         "the catalogue now could not be kept in videos.dat.history: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir here;
        const std::string first = catalogueOf({"  1AB3Alpha"});
        const std::string now = catalogueOf({"  1AB3Alpha", "  2CD1Beta"});
        writeFileBytes("videos.dat", first);
        // This save files the first catalogue and the next one files the empty one, so version 1
        // is the empty catalogue and version 2 the first.
        save(catalogueOf({}), "delete");
        save(now, "add");
        // The names are taken before the history is spoiled and compared at the end, which also
        // shows that no half-made copy was left in the folder.
        const std::set<std::string> before = namesIn("videos.dat.history");
        c.spoil();
        // The undo and the restore are refused for the same reason, and only the name of the
        // action in the message differs.
        for (const char* version : {"1", "2"}) {
            const Outcome r =
                testing::capturedCommand([&] { return testing::restoreVersion(version); });
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("korvanel: Could not ") +
                                 (version[0] == '1' ? "undo" : "restore version 2") + ": " + c.why +
                                 ". Nothing was changed.\n");
            EXPECT_EQ(r.out, "");
        }
        // The fault and the cap would otherwise still hold for the next case, whose first saves
        // need a working history.
        useSystemFileOps();
        applySettings(Settings());
        EXPECT_EQ(readFileBytes("videos.dat"), now);
        EXPECT_EQ(namesIn("videos.dat.history"), before);
    }
}

TEST_F(Keeping, AnUndoAsAUserWhoMayNotWriteTheHistoryIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of mode 0555 stops only a user who is not root";
    const std::string first = catalogueOf({"  1AB3Alpha"});
    const std::string now = catalogueOf({"  1AB3Alpha", "  2CD1Beta"});
    writeFileBytes("videos.dat", first);
    save(now, "add");
    // Everything is given to user 4400, so the versions are trusted and the catalogue can be
    // written. The mode of the history folder is then the one thing that stops the undo.
    for (const char* path : {".", "videos.dat", "videos.dat.history"})
        ASSERT_EQ(::chown(path, 4400, 4400), 0);
    for (const auto& e : fs::directory_iterator("videos.dat.history"))
        ASSERT_EQ(::chown(e.path().c_str(), 4400, 4400), 0);
    ASSERT_EQ(::chmod("videos.dat.history", 0555), 0);
    const int status = runAs(4400, 4400, [] {
        // The message is compared in the child, because its captured output does not reach the
        // parent. The parent sees only 0 or 1.
        const Outcome r = undo();
        const bool said = r.err ==
                          "korvanel: Could not undo: the catalogue now could not be kept in "
                          "videos.dat.history: Permission denied. Nothing was changed.\n";
        return r.status == 1 && said ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFileBytes("videos.dat"), now);
    EXPECT_EQ(kept().versions.size(), 1u);
    ASSERT_EQ(::chmod("videos.dat.history", 0755), 0);
}

// The table of file operations with every call counted, the process killed
// just before call number step.
template <typename R, typename... A>
void killAt(std::function<R(A...)>& call, int& calls, int step) {
    // The capture copies the old function before the new one takes its place, so inner is the call
    // that was there and not the wrapper itself. The counter is held by reference and shared by
    // the wrapped calls, so it must outlive them.
    call = [inner = call, &calls, step](A... args) -> R {
        // Step 0 dies before the first call is made. SIGKILL cannot be caught and runs no cleanup,
        // so the files stay just as the earlier calls left them.
        if (calls++ == step) ::raise(SIGKILL);
        return inner(args...);
    };
}

FileOps killingAt(int& calls, int step) {
    // The calls share one counter, so a step is a place in the whole run and not in one kind of
    // call. An operation added to the table needs its own line here, or no kill falls on it.
    FileOps ops = systemFileOps();
    killAt(ops.openFile, calls, step);
    killAt(ops.readFile, calls, step);
    killAt(ops.writeFile, calls, step);
    killAt(ops.changeMode, calls, step);
    killAt(ops.syncFile, calls, step);
    killAt(ops.closeFile, calls, step);
    killAt(ops.linkFile, calls, step);
    killAt(ops.renameFile, calls, step);
    killAt(ops.removeFile, calls, step);
    killAt(ops.syncDirectory, calls, step);
    killAt(ops.statPath, calls, step);
    killAt(ops.linkStatPath, calls, step);
    killAt(ops.statFile, calls, step);
    killAt(ops.lockFile, calls, step);
    killAt(ops.readLinkAt, calls, step);
    killAt(ops.makeDirectory, calls, step);
    killAt(ops.listDirectory, calls, step);
    killAt(ops.checkAccess, calls, step);
    killAt(ops.duplicateFile, calls, step);
    killAt(ops.truncateFile, calls, step);
    return ops;
}

// An undo killed at each of its file calls in turn, with links and without:
// the catalogue is the one it replaced or the one it put back, the history
// lists only whole versions, each file once, and neither catalogue is lost;
// the next undo goes on from there.
TEST_F(Keeping, AnUndoKilledAtAnyStepLosesNothingAndFilesNothingTwice) {
    const std::string first = catalogueOf({"  1AB3Alpha"});
    const std::string now = catalogueOf({"  1AB3Alpha", "  2CD1Beta"});
    for (const bool withoutLinks : {false, true}) {
        int killedBefore = 0;
        int killedAfter = 0;
        // The number of file calls is not fixed here: the loop goes on until a child finishes
        // without being killed, which means that step lies past its last call.
        for (int step = 0;; ++step) {
            SCOPED_TRACE(std::string(withoutLinks ? "without links, " : "") + "killed at step " +
                         std::to_string(step));
            // Each step starts from the same files, so that the leftovers of one kill cannot
            // affect the next.
            fs::remove_all("videos.dat.history");
            for (const char* name :
                 {"videos.dat", "viddat.bak", "videos.dat.tmp", "videos.dat.lock"})
                fs::remove(name);
            writeFileBytes("videos.dat", first);
            save(now, "add");
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int calls = 0;
                FileOps ops = killingAt(calls, step);
                // The replacement goes in after the wrapping, so in this round link calls always
                // fail, are not counted and are no kill points. The steps then run through the
                // copying that takes the link's place.
                if (withoutLinks) {
                    ops.linkFile = [](const char*, const char*) {
                        errno = EPERM;
                        return -1;
                    };
                }
                // Only the child's table is changed. The parent keeps the system's operations for
                // the checks below.
                fileOps() = ops;
                _exit(undo().status == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            // A child that was not killed must have completed its undo, so an error cannot pass
            // for the end of the loop.
            if (!killed) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }

            // A kill can fall where videos.dat is not in place. The catalogue is then the one in
            // viddat.bak.
            const std::string onDisk = fs::exists("videos.dat") ? readFileBytes("videos.dat")
                                                                : readFileBytes("viddat.bak");
            ASSERT_TRUE(onDisk == now || onDisk == first) << onDisk;
            (onDisk == now ? killedBefore : killedAfter)++;
            const KeptHistory listed = kept();
            // Collects the identity of each file listed, as a version filed both as a backup and
            // in the history would otherwise look like two.
            std::set<std::pair<std::uint64_t, std::uint64_t>> files;
            std::vector<std::string> bytes;
            for (const KeptVersion& v : listed.versions) {
                EXPECT_TRUE(files.insert({v.device, v.inode}).second) << v.path << " twice";
                bytes.push_back(readFileBytes(v.path));
                EXPECT_TRUE(bytes.back() == now || bytes.back() == first) << "a version in part";
            }
            EXPECT_TRUE(listed.skipped.empty()) << listed.skipped.front();
            // Whichever catalogue is current, the other must be among the versions, or the kill
            // has lost it.
            const std::string other = onDisk == now ? first : now;
            EXPECT_NE(std::find(bytes.begin(), bytes.end(), other), bytes.end())
                << "the other catalogue is lost";
            // The next undo gives the other one back and keeps this one.
            const Outcome r = undo();
            // Run in the parent on the files the child left. It must recover without help: the
            // other catalogue comes back, this one becomes the newest version, and no backup or
            // temporary file stays.
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readFileBytes("videos.dat"), other);
            EXPECT_EQ(keptBytes().front(), onDisk);
            EXPECT_FALSE(fs::exists("viddat.bak"));
            EXPECT_FALSE(fs::exists("videos.dat.tmp"));
            if (!killed) break;
        }
        // Several kills must have left the old catalogue in place, so a loop that ended too early
        // does not pass.
        EXPECT_GE(killedBefore, 5);
        EXPECT_GE(killedAfter, 1);
    }
}

// ---- The model check ----

// 600 random imports, undos and restores (some past the history's end)
// against a model: the catalogue is the model's, and the history holds
// every catalogue replaced, newest first.
TEST_F(Keeping, RandomImportsUndosAndRestoresMatchAModel) {
    // The seed is fixed, and the standard defines the numbers this generator gives, so a failing
    // step can be repeated. Remainders are used instead of the library's distributions, whose
    // results may differ between libraries.
    std::mt19937 rng(20270101);
    std::string now = catalogueOf({"  1AB3Start"});
    writeFileBytes("videos.dat", now);
    std::vector<std::string> versions;  // newest first
    // At most 600 versions arise, all within minutes, which is below the thousand kept from one
    // week. The model can therefore leave thinning out.
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const unsigned kind = rng() % 3;
        // Until there is a version to go back to, the step is an import, so the first one always
        // is.
        if (kind == 0 || versions.empty()) {
            std::string csv = "volume,code,rating,title\r\n";
            // One to three rows, with the step and row number in the title, so each import changes
            // the catalogue and no two contents are alike by chance.
            const unsigned rows = 1 + rng() % 3;
            for (unsigned i = 0; i < rows; ++i)
                csv += std::to_string(1 + rng() % 999) + ",AB,PG,Step " + std::to_string(step) +
                       "." + std::to_string(i) + "\r\n";
            writeFileBytes("in.csv", csv);
            const Outcome r =
                testing::capturedCommand([] { return testing::importFile("in.csv"); });
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string after = readFileBytes("videos.dat");
            ASSERT_EQ(entryLines(after).size(), entryLines(now).size() + rows);
            versions.insert(versions.begin(), now);
            now = after;
        } else {
            // An undo is number 1. A restore picks from 1 to two past the end: with five versions
            // that is 1 to 7, where 6 and 7 must be refused.
            const std::size_t number =
                kind == 1 ? 1 : 1 + rng() % (versions.size() + 2);  // now and then past the end
            const Outcome r = testing::capturedCommand(
                [&] { return testing::restoreVersion(std::to_string(number)); });
            if (number > versions.size()) {
                // The model stays as it is, and the comparison below checks that the refused
                // restore left the file alone.
                ASSERT_EQ(r.status, 1);
            } else {
                ASSERT_EQ(r.status, 0) << r.err;
                // Copied before the insert, which shifts the elements. The restored version keeps
                // its place in the history, one further back.
                const std::string restored = versions[number - 1];
                versions.insert(versions.begin(), now);
                now = restored;
            }
        }
        ASSERT_EQ(readFileBytes("videos.dat"), now);
        // Reading every version takes longer as the history grows, so it is done at each twentieth
        // step and at the last.
        if (step % 20 == 0 || step == 599) {
            ASSERT_EQ(keptBytes(), versions);
        }
    }
}

}  // namespace
}  // namespace korvanel
