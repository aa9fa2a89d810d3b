/*
 * The catalogue's companions and who may change it, in the built program:
 * one real file has one set of companions, named after it, whatever link
 * leads to it (so two catalogues never share a history or a temporary file,
 * and old companions under a link's name are picked up); the commands that
 * only read take no lock and leave no lock file; a read-only catalogue is
 * never saved over; and option 8 saves each entry as soon as its four
 * fields are accepted, into the file as it is now.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/catalogue_file.h"
#include "support/reference_lines.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMenuMark = "Select number...";

// The entries of the catalogue at path.
std::vector<std::string> entriesOf(const fs::path& path) {
    std::vector<std::string> lines = referenceLines(readFileBytes(path));
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// A CSV file of one row whose title is title.
void writeRow(const fs::path& path, const std::string& title) {
    writeFileBytes(path, "volume,code,rating,title\r\n1,DR,R," + title + "\r\n");
}

// Two catalogues in one folder reached through links of one name: each has
// its own history, an undo in one never puts the other in place, and two
// saves at once never swap their contents or fail.
TEST(CompanionsE2E, TwoLinksOfOneNameToTwoFilesKeepTwoSetsOfCompanions) {
    const TempDir dir;
    fs::create_directories(dir.path / "store");
    for (const char* which : {"films", "series"}) {
        fs::create_directories(dir.path / "u" / which);
        writeFileBytes(dir.path / "store" / (std::string(which) + ".dat"), catalogueOf({}));
        fs::create_symlink("../../store/" + std::string(which) + ".dat",
                           dir.path / "u" / which / "videos.dat");
        writeRow(dir.path / (std::string(which) + ".csv"), which);
    }
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        auto films = startCommand(dir.path / "u/films", {"import", "../../films.csv"});
        auto series = startCommand(dir.path / "u/series", {"import", "../../series.csv"});
        const Finished f = finishCommand(std::move(films));
        const Finished s = finishCommand(std::move(series));
        ASSERT_EQ(f.status, 0) << f.err;
        ASSERT_EQ(s.status, 0) << s.err;
    }
    const std::vector<std::string> films(kRounds, "  1DR4films");
    const std::vector<std::string> series(kRounds, "  1DR4series");
    EXPECT_EQ(entriesOf(dir.path / "store/films.dat"), films);
    EXPECT_EQ(entriesOf(dir.path / "store/series.dat"), series);
    EXPECT_EQ(namesIn(dir.path / "store"),
              (std::vector<std::string>{"films.dat", "films.dat.history", "films.dat.lock",
                                        "series.dat", "series.dat.history", "series.dat.lock"}));
    EXPECT_EQ(namesIn(dir.path / "store/films.dat.history").size(), std::size_t{kRounds});

    const Finished undone = runCommand(dir.path / "u/films", {"undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(entriesOf(dir.path / "store/films.dat"),
              std::vector<std::string>(kRounds - 1, "  1DR4films"));
    EXPECT_EQ(entriesOf(dir.path / "store/series.dat"), series);
    // The messages name the catalogue as it was given.
    EXPECT_NE(undone.out.find("Restored videos.dat"), std::string::npos) << undone.out;
}

// A catalogue kept elsewhere through a link keeps its versions beside the
// file, under its name, where the file named directly finds them.
TEST(CompanionsE2E, VersionsSavedThroughALinkAreFoundByTheFileItsName) {
    const TempDir dir;
    fs::create_directories(dir.path / "Cloud");
    const std::string first = catalogueOf({"  2SF3First"});
    writeFileBytes(dir.path / "Cloud/tapes.dat", first);
    fs::create_symlink("Cloud/tapes.dat", dir.path / "videos.dat");
    writeRow(dir.path / "row.csv", "Added");
    ASSERT_EQ(runCommand(dir.path, {"import", "row.csv"}).status, 0);
    EXPECT_EQ(namesIn(dir.path / "Cloud/tapes.dat.history").size(), 1u);
    EXPECT_FALSE(fs::exists(dir.path / "Cloud/videos.dat.history"));
    const Finished undone = runCommand(dir.path, {"-f", "Cloud/tapes.dat", "undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(readFileBytes(dir.path / "Cloud/tapes.dat"), first);
    EXPECT_TRUE(fs::is_symlink(dir.path / "videos.dat"));
}

// Versions kept under a link's name (as once they were) are read from there,
// and moved whole to the file's own history by the first program that holds
// the lock; where the file has a history of its own, the old one is left
// alone, and where a file of the old name stands beside it, it is that
// file's.
TEST(CompanionsE2E, AHistoryUnderTheLinksNameIsPickedUpOnce) {
    const TempDir dir;
    fs::create_directories(dir.path / "store");
    fs::create_directories(dir.path / "u");
    const std::string old = catalogueOf({"  1DR4Old"});
    writeFileBytes(dir.path / "store/films.dat", catalogueOf({"  1DR4Now"}));
    fs::create_directories(dir.path / "store/videos.dat.history");
    const std::string planted = "000001-20261224T140509Z";
    writeFileBytes(dir.path / "store/videos.dat.history" / planted, old);
    fs::create_symlink("../store/films.dat", dir.path / "u/videos.dat");
    writeRow(dir.path / "row.csv", "Added");

    // Read where it is, without a lock or a move.
    const Finished listed = runCommand(dir.path / "u", {"history"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind("  1  ", 0), 0u) << listed.out;
    EXPECT_EQ(namesIn(dir.path / "store"),
              (std::vector<std::string>{"films.dat", "videos.dat.history"}));

    // Moved by the import, which keeps one version more.
    ASSERT_EQ(runCommand(dir.path / "u", {"import", "../row.csv"}).status, 0);
    EXPECT_FALSE(fs::exists(dir.path / "store/videos.dat.history"));
    const std::vector<std::string> kept = namesIn(dir.path / "store/films.dat.history");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], planted);
    EXPECT_EQ(readFileBytes(dir.path / "store/films.dat.history" / planted), old);

    // Both there: the file's own is used, the old one left as it is.
    fs::create_directories(dir.path / "store/videos.dat.history");
    writeFileBytes(dir.path / "store/videos.dat.history" / planted, old);
    ASSERT_EQ(runCommand(dir.path / "u", {"import", "../row.csv"}).status, 0);
    EXPECT_EQ(namesIn(dir.path / "store/films.dat.history").size(), 3u);
    EXPECT_EQ(namesIn(dir.path / "store/videos.dat.history"), std::vector<std::string>{planted});

    // An undo as the first change finds the versions it has just moved.
    fs::remove_all(dir.path / "store/films.dat.history");
    writeFileBytes(dir.path / "store/videos.dat.history" / planted, old);
    const Finished undone = runCommand(dir.path / "u", {"undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(readFileBytes(dir.path / "store/films.dat"), old);
    EXPECT_FALSE(fs::exists(dir.path / "store/videos.dat.history"));
    fs::create_directories(dir.path / "store/videos.dat.history");
    writeFileBytes(dir.path / "store/videos.dat.history" / planted, old);

    // A videos.dat beside the target owns videos.dat.history.
    fs::remove_all(dir.path / "store/films.dat.history");
    writeFileBytes(dir.path / "store/videos.dat", old);
    ASSERT_EQ(runCommand(dir.path / "u", {"import", "../row.csv"}).status, 0);
    EXPECT_EQ(namesIn(dir.path / "store/videos.dat.history"), std::vector<std::string>{planted});
    EXPECT_EQ(namesIn(dir.path / "store/films.dat.history").size(), 1u);
}

// The commands that only read leave nothing behind: no lock file, whatever
// the catalogue is.
TEST(CompanionsE2E, CommandsThatOnlyReadLeaveNoLockFile) {
    const TempDir dir;
    EXPECT_EQ(runCommand(dir.path, {"history"}).status, 0);
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{});
    fs::create_directories(dir.path / "shelf");
    for (const char* command : {"history", "export"})
        EXPECT_EQ(runCommand(dir.path, {"-f", "shelf", command}).status, 1) << command;
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"shelf"});
    writeFileBytes(dir.path / "videos.dat", catalogueOf({"  7SF3Alien"}));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"export", "out.csv"},
                                               {"history"},
                                               {"list"},
                                               {"search", "alien"},
                                               {"duplicates"},
                                               {"stats"}}) {
        SCOPED_TRACE(args[0]);
        const Finished f = runCommand(dir.path, args);
        EXPECT_EQ(f.err, "");
    }
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"out.csv", "shelf", "videos.dat"}));
    // A device as the catalogue, where root may make anything.
    if (!fs::exists("/dev/null.lock")) {
        static_cast<void>(runCommand(dir.path, {"-f", "/dev/null", "export"}));
        EXPECT_FALSE(fs::exists("/dev/null.lock"));
    }
}

// A read-only catalogue is read, and every changing command refuses, saying
// why, with nothing changed.
TEST(CompanionsE2E, AReadOnlyCatalogueIsExportedButNeverChangedByACommand) {
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", catalogueOf({"  7SF3Alien"}));
    writeRow(dir.path / "row.csv", "Added");
    ASSERT_EQ(runCommand(dir.path, {"import", "row.csv"}).status, 0);
    const std::string before = readFileBytes(dir.path / "videos.dat");
    ASSERT_EQ(chmod((dir.path / "videos.dat").c_str(), 0444), 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"import", "row.csv"}, {"import", "--replace", "row.csv"}, {"undo"}}) {
        SCOPED_TRACE(args.back());
        const Finished f = runCommand(dir.path, args);
        EXPECT_EQ(f.status, 1);
        EXPECT_NE(f.err.find("videos.dat: it is read-only"), std::string::npos) << f.err;
        EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), before);
    }
    EXPECT_EQ(namesIn(dir.path / "videos.dat.history").size(), 1u);
    EXPECT_EQ(runCommand(dir.path, {"export", "out.csv"}).status, 0);
}

// The menu shows a read-only catalogue, and its sort, addition and deletion
// each say that it is read-only, with nothing changed (as root too, who may
// write anything).
TEST(CompanionsE2E, TheMenuShowsAReadOnlyCatalogueAndRefusesEverySave) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    const std::string before = catalogueOf({"  2SF3Zulu", "  1DR1Alpha"});
    writeFileBytes(dir.path / "videos.dat", before);
    ASSERT_EQ(chmod((dir.path / "videos.dat").c_str(), 0444), 0);
    TmuxSession s(dir.path);
    constexpr const char* kRefusal = "it is read-only (its owner may not write it).";
    converse(s, {{kMenuMark, "5"}});
    ASSERT_TRUE(s.waitForText("Zulu")) << s.screen();
    s.sendKeys({"Escape"});
    const std::vector<std::vector<Turn>> saves = {
        {{kMenuMark, "7"}, {"2  Tape Volume Number", "1"}},
        {{kMenuMark, "8"},
         {"Enter Tape Volume:", "7"},
         {"Enter Code (see below): ", "sf"},
         {"Enter Rating Number (see below): ", "3"},
         {"Enter Title: ", "Alien"}},
        {{kMenuMark, "9"},
         {"Type number: ", "2"},
         {"Delete which entry number? ", "1"},
         {"Delete (Y/N)?", "y"}}};
    for (const std::vector<Turn>& turns : saves) {
        SCOPED_TRACE(turns.front().text);
        converse(s, turns);
        EXPECT_TRUE(s.waitForText(kRefusal)) << s.screen();
        ASSERT_TRUE(s.waitForGone(kRefusal)) << s.screen();
        EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), before);
    }
    answer(s, kMenuMark, "10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"videos.dat", "videos.dat.lock"}));
}

// The program on videos.dat in dir, at its menu, at option 8's title prompt
// with volume 7, code sf and rating 3 typed.
std::unique_ptr<TmuxSession> atTitlePrompt(const fs::path& dir) {
    auto s = std::make_unique<TmuxSession>(dir);
    converse(*s, {{kMenuMark, "8"},
                  {"Enter Tape Volume:", "7"},
                  {"Enter Code (see below): ", "sf"},
                  {"Enter Rating Number (see below): ", "3"}});
    if (s->waitForText("Enter Title: ")) return s;
    ADD_FAILURE() << s->screen();
    return nullptr;
}

// Ctrl-C or a closed window at "Add another title?" keeps the entry.
TEST(CompanionsE2E, AnEntryIsSavedBeforeAddAnotherTitleIsAsked) {
    KORVANEL_NEEDS("tmux");
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "the window closed" : "Ctrl-C");
        const TempDir dir;
        const std::string old = catalogueOf({"  1DR1First"});
        writeFileBytes(dir.path / "videos.dat", old);
        const std::unique_ptr<TmuxSession> s = atTitlePrompt(dir.path);
        if (!s) return;
        s->typeLine("Alien");
        ASSERT_TRUE(s->waitForText("Add another title?")) << s->screen();
        EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), old + "  7SF3Alien\r\n");
        if (closeWindow) {
            ::kill(s->pid(), SIGHUP);
        } else {
            s->sendKeys({"C-c"});
        }
        EXPECT_TRUE(s->waitForExit().has_value()) << s->screen();
        EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), old + "  7SF3Alien\r\n");
    }
}

// A hand edit made while the entry was typed is kept, the entry added
// behind it, and the screen says so.
TEST(CompanionsE2E, AnEntryTypedWhileTheFileWasEditedByHandIsAddedToTheEdit) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    const std::string old = catalogueOf({"  1DR1First"});
    writeFileBytes(dir.path / "videos.dat", old);
    const std::unique_ptr<TmuxSession> s = atTitlePrompt(dir.path);
    if (!s) return;
    const std::string byHand = old + "  8SF1Typed by hand\r\n";
    writeFileBytes(dir.path / "videos.dat", byHand);
    s->typeLine("Alien");
    ASSERT_TRUE(s->waitForText("Add another title?")) << s->screen();
    EXPECT_TRUE(s->waitForText(
        "videos.dat had been changed by another program; the entry was added to it."))
        << s->screen();
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), byHand + "  7SF3Alien\r\n");
    s->typeLine("n");
    ASSERT_TRUE(s->waitForText("Database has been updated; select option 7 to re-sort."))
        << s->screen();
    ASSERT_TRUE(s->waitForText(kMenuMark)) << s->screen();
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), byHand + "  7SF3Alien\r\n");
    s->typeLine("10");
    EXPECT_EQ(s->waitForExit(), std::optional<int>(0)) << s->screen();
}

}  // namespace
}  // namespace korvanel::testing
