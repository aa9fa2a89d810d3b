/*
 * The named catalogue and its history, in the built program (in tmux) and
 * its commands (run as a script runs them): -f, --file and KORVANEL_FILE in
 * the terminal and in every command; catalogues sharing a folder open at
 * once, each with its own lock and files; a catalogue whose folder is not
 * there; every kind of change listed by history and taken back, byte for
 * byte, by undo and restore; KORVANEL_HISTORY=0; and the spreadsheet round
 * trip through a file Python's csv module wrote.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;

// A wait for this text shows that the program is back at its menu only once the previous dialogue
// has left the screen, which is why sortByTitle and deleteEntry wait for their own prompts to go
// first.
constexpr const char* kMenuMark = "Select number...";

// The files of a history folder, oldest first (their names sort so).
std::vector<std::string> versionBytes(const fs::path& folder) {
    std::vector<std::string> out;
    // The result runs the opposite way to the numbers the history command prints: with five
    // versions kept, element 0 is version 5 and element 4 is version 1, the newest.
    for (const std::string& name : namesIn(folder)) out.push_back(readFileBytes(folder / name));
    return out;
}

// The first list is taken by value, so callers' lists stay as they are. Order matters, because the
// result is often a command line: openAt puts the program's path first, and the tests use either
// order to place an option before or after the command.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The program in tmux on the catalogue the arguments name, at its menu;
// null (and a failure) when the menu does not come.
std::unique_ptr<TmuxSession> openAt(const fs::path& dir, const std::vector<std::string>& args,
                                    const std::vector<std::string>& env = {}) {
    auto s = std::make_unique<TmuxSession>(dir, env, joined({programPath().string()}, args));
    if (s->waitForText(kMenuMark)) return s;
    // ADD_FAILURE is used because the ASSERT macros cannot appear in a function that returns a
    // value. The failure is not fatal, so HasFatalFailure does not see it: callers must test the
    // pointer and return before using it.
    ADD_FAILURE() << s->screen();
    return nullptr;
}

void waitForMenu(TmuxSession& s) {
    // A failed ASSERT leaves only this helper, not the test that called it. Callers that depend on
    // being at the menu therefore check HasFatalFailure afterwards; the same holds for sortByTitle
    // and deleteEntry.
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
}

void sortByTitle(TmuxSession& s) {
    converse(s, {{kMenuMark, "7"}, {"2  Tape Volume Number", "1"}});
    // The sort dialogue must be gone before the menu counts as the end of the sort. Tests read the
    // file straight after this helper, so returning early could give them the bytes from before
    // the save.
    ASSERT_TRUE(s.waitForGone("Sort by...")) << s.screen();
    waitForMenu(s);
}

// The entry is a position in the list as it stands now, not a volume number. Positions move after
// a sort or a delete: in kTapes entry 1 is Charlie, but after sorting by title it is Alpha.
void deleteEntry(TmuxSession& s, int entry) {
    const std::string number = std::to_string(entry);
    converse(s, {{kMenuMark, "9"},
                 {"Type number: ", "2"},
                 {"Delete which entry number? ", number.c_str()},
                 {"Delete (Y/N)?", "y"}});
    ASSERT_TRUE(s.waitForGone("Delete (Y/N)?")) << s.screen();
    waitForMenu(s);
}

void quit(TmuxSession& s) {
    answer(s, kMenuMark, "10");
    // Waiting for the exit, and not just typing the option, makes sure the lock is released before
    // a test runs a command that changes the catalogue. The .lock file itself stays in the folder,
    // so later listings include it, and its presence alone refuses nobody.
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

// The file must be spelled as the user gave it, for example shelf/tapes.dat. The process number
// comes from the session, so a match also proves that the refusal names the very program in that
// window.
std::string lockRefusal(const std::string& file, TmuxSession& holder) {
    return "korvanel: " + file + " is already open in another Korvanel (process " +
           std::to_string(holder.pid()) + ").\n";
}

// "2026-12-24 14:05:09" from a version's name, "000005-20261224T140509Z".
std::string momentOf(const std::string& name) {
    // What follows the dash is 20261224T140509Z: the date fills positions 0 to 7, the T is at 8,
    // and hours, minutes and seconds start at 9, 11 and 13. The name holds UTC, so output compared
    // with this text has to come from a run with TZ=UTC0.
    const std::string m = name.substr(name.find('-') + 1);
    return m.substr(0, 4) + "-" + m.substr(4, 2) + "-" + m.substr(6, 2) + " " + m.substr(9, 2) +
           ":" + m.substr(11, 2) + ":" + m.substr(13, 2);
}

// A record is a volume padded to three places, a two-letter code, one rating digit and the title,
// so "  3CD1Charlie" is volume 3, code CD, rating digit 1. The titles are deliberately out of
// order here, so that a sort changes the bytes and makes a version.
const std::string kTapes = catalogueOf({"  3CD1Charlie", "  1AB3Alpha", "  2EF2Bravo"});
const std::string kOther = catalogueOf({"  9ZZ0Other"});

// Each way of naming the catalogue goes through the same cycle in a fresh folder: delete in the
// program, then export, history, undo, import and restore from the shell. A videos.dat with other
// contents lies beside it, to show up any step that falls back to the default name. The last way
// sets both names and expects the option to win over the environment.
TEST(NamedCatalogueE2E, TheOptionAndTheSettingNameTheCatalogueOfTheProgramAndEveryCommand) {
    KORVANEL_NEEDS("tmux");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
    } ways[] = {
        {"-f", {"-f", "shelf/tapes.dat"}, {}},
        {"--file", {"--file=shelf/tapes.dat"}, {}},
        {"KORVANEL_FILE", {}, {"KORVANEL_FILE=shelf/tapes.dat"}},
        {"-f before KORVANEL_FILE", {"-f", "shelf/tapes.dat"}, {"KORVANEL_FILE=videos.dat"}},
    };
    const std::string deleted = catalogueOf({"  1AB3Alpha", "  2EF2Bravo"});
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const TempDir dir;
        fs::create_directory(dir.path / "shelf");
        writeFileBytes(dir.path / "shelf/tapes.dat", kTapes);
        writeFileBytes(dir.path / "videos.dat", kOther);
        // optionFirst puts the option before or after the command's words, so both places are
        // tried. For the KORVANEL_FILE way the argument list is empty and the two forms are the
        // same.
        const auto command = [&](const std::vector<std::string>& words, bool optionFirst) {
            return runCommand(
                dir.path, optionFirst ? joined(way.args, words) : joined(words, way.args), way.env);
        };
        {
            // The session lives in its own block, so the window is closed before the commands
            // below run. The refused undo has to come before quit, while the program still holds
            // the lock.
            const std::unique_ptr<TmuxSession> s = openAt(dir.path, way.args, way.env);
            if (!s) return;
            deleteEntry(*s, 1);
            if (HasFatalFailure()) return;
            EXPECT_EQ(readFileBytes(dir.path / "shelf/tapes.dat"), deleted);
            // Every command names the same catalogue, and meets its lock.
            const Finished refused = command({"undo"}, true);
            EXPECT_EQ(refused.status, 1);
            EXPECT_EQ(refused.err, lockRefusal("shelf/tapes.dat", *s));
            quit(*s);
        }
        EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kOther);
        // The listing shows that the lock and the history went beside tapes.dat in shelf, and that
        // no companion file was made for videos.dat.
        EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"shelf", "videos.dat"}));
        EXPECT_EQ(namesIn(dir.path / "shelf"),
                  (std::vector<std::string>{"tapes.dat", "tapes.dat.history", "tapes.dat.lock"}));

        Finished f = command({"export"}, false);
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(f.out,
                  "entry,volume,code,rating,title\r\n1,1,AB,PG13,Alpha\r\n2,2,EF,PG,Bravo\r\n");
        f = runCommand(dir.path, joined(way.args, {"history"}), joined(way.env, {"TZ=UTC0"}));
        EXPECT_EQ(f.status, 0) << f.err;
        // The count is that of the version kept, not of the catalogue now: three entries stood
        // before the delete, two remain. at(0) throws if the history folder is empty, which fails
        // the test instead of reading past the end.
        EXPECT_EQ(f.out, "  1  " + momentOf(namesIn(dir.path / "shelf/tapes.dat.history").at(0)) +
                             "  3 entries  delete: 1 deleted\n");
        f = command({"undo"}, false);
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_TRUE(f.out.starts_with("Restored shelf/tapes.dat as it was before the save of "))
            << f.out;
        EXPECT_EQ(readFileBytes(dir.path / "shelf/tapes.dat"), kTapes);
        writeFileBytes(dir.path / "new.csv", "volume,code,rating,title\r\n4,GH,R,Delta\r\n");
        f = command({"import", "new.csv"}, true);
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(f.out, "Imported 1 entry into shelf/tapes.dat.\n");
        EXPECT_EQ(readFileBytes(dir.path / "shelf/tapes.dat"), kTapes + "  4GH4Delta\r\n");
        // The undo and the import each kept what they replaced. Version 1 is therefore kTapes from
        // before the import, version 2 the two entries from before the undo, and version 3 kTapes
        // from before the delete. Restoring 2 must give the state after the delete.
        f = command({"restore", "2"}, false);
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(readFileBytes(dir.path / "shelf/tapes.dat"), deleted);
        // Nothing of the default catalogue was touched or made.
        EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kOther);
        EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"new.csv", "shelf", "videos.dat"}));
    }
}

TEST(NamedCatalogueE2E, CataloguesInOneFolderAreOpenAtOnceEachWithItsOwnLockAndFiles) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    const std::string films = catalogueOf({"  2DR1Zulu", "  1CM2Heat"});
    const std::string series = catalogueOf({"  5SF3Star", "  6SF3Blue"});
    writeFileBytes(dir.path / "videos.dat", kTapes);
    writeFileBytes(dir.path / "films.dat", films);
    writeFileBytes(dir.path / "series.dat", series);
    const std::unique_ptr<TmuxSession> plain = openAt(dir.path, {});
    const std::unique_ptr<TmuxSession> filmsWindow = openAt(dir.path, {"-f", "films.dat"});
    const std::unique_ptr<TmuxSession> seriesWindow = openAt(dir.path, {"--file=series.dat"});
    // The three windows are checked together after all are opened, since the test is about them
    // being open at the same time.
    if (!plain || !filmsWindow || !seriesWindow) return;
    // Each lock holds its own catalogue only.
    EXPECT_EQ(runCommand(dir.path, {"undo"}).err, lockRefusal("videos.dat", *plain));
    EXPECT_EQ(runCommand(dir.path, {"-f", "films.dat", "undo"}).err,
              lockRefusal("films.dat", *filmsWindow));
    EXPECT_EQ(runCommand(dir.path, {"undo", "-f", "series.dat"}).err,
              lockRefusal("series.dat", *seriesWindow));
    // A line added by hand to one of them is seen by its own program only.
    const std::string filmsByHand = films + "  3AC4Alpha\r\n";
    // The file changes while filmsWindow has the older contents loaded. Its next save has to
    // notice this, write nothing and load the new line; otherwise the sort would drop entry
    // 3AC4Alpha.
    writeFileBytes(dir.path / "films.dat", filmsByHand);
    answer(*filmsWindow, kMenuMark, "7");
    answer(*filmsWindow, "2  Tape Volume Number", "1");
    ASSERT_TRUE(filmsWindow->waitForText(
        "films.dat was changed by another program. Nothing was saved; reading it again."))
        << filmsWindow->screen();
    EXPECT_EQ(readFileBytes(dir.path / "films.dat"), filmsByHand);
    // The films window sorts a second time here, now from the contents it has just read again, so
    // this save goes through. The other two sort for the first time and must not be disturbed by
    // the change to films.dat.
    for (TmuxSession* s : {plain.get(), filmsWindow.get(), seriesWindow.get()}) {
        sortByTitle(*s);
        if (HasFatalFailure()) return;
    }
    // Option 6 refuses its own catalogue's files, of the version folder too.
    for (const char* own : {"films.dat.bak", "films.dat.history/mine"}) {
        SCOPED_TRACE(own);
        converse(*filmsWindow, {{kMenuMark, "6"}, {"3  File", "3"}, {"Enter name of file: ", own}});
        EXPECT_TRUE(filmsWindow->waitForText("it is the catalogue's own file"))
            << filmsWindow->screen();
        waitForMenu(*filmsWindow);
        if (HasFatalFailure()) return;
    }
    EXPECT_FALSE(fs::exists(dir.path / "films.dat.bak"));
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
              catalogueOf({"  1AB3Alpha", "  2EF2Bravo", "  3CD1Charlie"}));
    EXPECT_EQ(readFileBytes(dir.path / "films.dat"),
              catalogueOf({"  3AC4Alpha", "  1CM2Heat", "  2DR1Zulu"}));
    EXPECT_EQ(readFileBytes(dir.path / "series.dat"), catalogueOf({"  6SF3Blue", "  5SF3Star"}));
    EXPECT_EQ(versionBytes(dir.path / "videos.dat.history"), std::vector<std::string>{kTapes});
    // Exactly one version, with the line added by hand, shows two things: the save that was
    // refused kept no version, and the report to films.dat.history/mine left no file in the
    // folder.
    EXPECT_EQ(versionBytes(dir.path / "films.dat.history"), std::vector<std::string>{filmsByHand});
    EXPECT_EQ(versionBytes(dir.path / "series.dat.history"), std::vector<std::string>{series});
    for (TmuxSession* s : {plain.get(), filmsWindow.get(), seriesWindow.get()}) quit(*s);
    EXPECT_EQ(namesIn(dir.path),
              (std::vector<std::string>{"films.dat", "films.dat.history", "films.dat.lock",
                                        "series.dat", "series.dat.history", "series.dat.lock",
                                        "videos.dat", "videos.dat.history", "videos.dat.lock"}));
}

TEST(NamedCatalogueE2E, AFolderThatIsNotThereIsRefusedNamingItAndAMissingFileIsCreated) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    writeFileBytes(dir.path / "new.csv", "volume,code,rating,title\r\n4,GH,R,Delta\r\n");
    const std::string message =
        "korvanel: Cannot open gone/tapes.dat: the folder gone does not exist\n";
    const std::vector<std::vector<std::string>> commands = {
        {"-f", "gone/tapes.dat", "history"},           {"--file=gone/tapes.dat", "undo"},
        {"restore", "1", "-f", "gone/tapes.dat"},      {"-f", "gone/tapes.dat", "export"},
        {"-f", "gone/tapes.dat", "import", "new.csv"},
    };
    // The option stands before the command in some rows and after it in others, and both forms of
    // it occur. Every command must give the same message and status 1, including history and
    // export, which only read.
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const Finished f = runCommand(dir.path, args);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(f.err, message);
    }
    const Finished f = runCommand(dir.path, {"history"}, {"KORVANEL_FILE=gone/tapes.dat"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, message);
    {
        // The session is built directly because openAt would wait for a menu that never comes. The
        // message is compared without its final line end, which is not part of the text on the
        // screen.
        TmuxSession s(dir.path, {}, {programPath().string(), "-f", "gone/tapes.dat"});
        EXPECT_EQ(s.waitForExit(), std::optional<int>(1));
        EXPECT_NE(s.screen().find(message.substr(0, message.size() - 1)), std::string::npos)
            << s.screen();
    }
    // No refused command may have made the folder gone, a lock or a history on its way to the
    // error.
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"new.csv"});

    // Nor is a name that can only be a folder's, whose companions would be
    // named ".lock" and ".history" inside it.
    fs::create_directory(dir.path / "shelf");
    for (const std::string folder : {"shelf/", ".", ".."}) {
        const Finished g = runCommand(dir.path, {"-f", folder, "import", "new.csv"});
        EXPECT_EQ(g.status, 1);
        EXPECT_EQ(g.err, "korvanel: Cannot open " + folder + ": it names a folder, not a file\n");
    }
    EXPECT_TRUE(namesIn(dir.path / "shelf").empty());
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"new.csv", "shelf"}));

    // In a folder that is there, a missing catalogue is made as videos.dat is.
    {
        const std::unique_ptr<TmuxSession> s = openAt(dir.path, {"-f", "shelf/tapes.dat"});
        if (!s) return;
        quit(*s);
    }
    // A new catalogue holds the sentinel line alone, with no entries, and is there even though the
    // user only opened the program and quit.
    EXPECT_EQ(readFileBytes(dir.path / "shelf/tapes.dat"), kSentinelLine);
}

// ---- The history ----

TEST(HistoryE2E, EachChangeIsListedWithWhatItChangedAndUndoAndRestoreGiveTheExactBytesBack) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    // Bytes no save writes: an LF-ended line and a tail after a Ctrl-Z.
    const std::string original =
        kSentinelLine + "  3CD1Charlie\r\n  1AB3Alpha\n  2EF2Bravo\r\n\x1A" + "after the data";
    writeFileBytes(dir.path / "videos.dat", original);
    const auto bytesNow = [&] { return readFileBytes(dir.path / "videos.dat"); };
    // Index 0 is the original, then come the add at 1, the edit at 2, the delete at 3, the sort at
    // 4 and the import at 5. The later checks use these indexes, so a new step in between shifts
    // all of them.
    std::vector<std::string> states = {original};  // the catalogue after each save
    {
        const std::unique_ptr<TmuxSession> s = openAt(dir.path, {});
        if (!s) return;
        converse(*s, {{kMenuMark, "8"},
                      {"Enter Tape Volume: ", "4"},
                      {"Enter Code (see below): ", "gh"},
                      {"Enter Rating Number (see below): ", "0"},
                      {"Enter Title: ", "Delta"},
                      {"Add another title?", "n"}});
        waitForMenu(*s);
        if (HasFatalFailure()) return;
        states.push_back(bytesNow());

        // An empty answer keeps the field as it was: entry 2 stays volume 1, code AB, rating 3,
        // and only Alpha becomes Zulu.
        converse(*s, {{kMenuMark, "9"},
                      {"Type number: ", "1"},
                      {"Edit which entry number? ", "2"},
                      {"Enter new Volume Number: ", ""},
                      {"Enter new rating number: ", ""},
                      {"Enter new code: ", ""},
                      {"Enter new Title: ", "Zulu"}});
        ASSERT_TRUE(s->waitForText("Database updated")) << s->screen();
        waitForMenu(*s);
        if (HasFatalFailure()) return;
        states.push_back(bytesNow());

        // The list is now Charlie, Zulu, Bravo, Delta, so entry 3 is Bravo.
        deleteEntry(*s, 3);
        if (HasFatalFailure()) return;
        states.push_back(bytesNow());
        sortByTitle(*s);
        if (HasFatalFailure()) return;
        states.push_back(bytesNow());
        // The line that ended in LF now ends in CR LF, while the tail after the Ctrl-Z is carried
        // along unchanged. The escape and the tail are separate literals because a and f are hex
        // digits: written as one, the escape would swallow the start of "after".
        EXPECT_EQ(states.back(), catalogueOf({"  3CD1Charlie", "  4GH0Delta", "  1AB3Zulu"}) +
                                     "\x1A" + "after the data");

        // The program holds the lock: no undo meanwhile.
        const Finished refused = runCommand(dir.path, {"undo"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, lockRefusal("videos.dat", *s));
        EXPECT_EQ(bytesNow(), states.back());
        quit(*s);
    }
    writeFileBytes(dir.path / "new.csv", "volume,code,rating,title\r\n5,IJ,R,Echo\r\n");
    ASSERT_EQ(runCommand(dir.path, {"import", "new.csv"}).status, 0);
    states.push_back(bytesNow());

    // Each save kept the catalogue it replaced, byte for byte.
    const fs::path history = dir.path / "videos.dat.history";
    // The last state is left out because it is the catalogue itself; a version is made only when a
    // save replaces something. Six states thus give five versions, oldest first in both lists.
    EXPECT_EQ(versionBytes(history), std::vector<std::string>(states.begin(), states.end() - 1));
    const std::vector<std::string> versions = namesIn(history);
    // This one is fatal because the code below indexes versions up to 4.
    ASSERT_EQ(versions.size(), 5u);

    const std::vector<std::string> utc = {"TZ=UTC0"};
    Finished f = runCommand(dir.path, {"history"}, utc);
    EXPECT_EQ(f.status, 0) << f.err;
    // What made each save, and what it changed.
    const char* const expected[] = {"3 entries  import: 1 added", "3 entries  sort: sorted",
                                    "4 entries  delete: 1 deleted", "4 entries  edit: 1 changed",
                                    "3 entries  add: 1 added"};
    std::string want;
    for (int n = 1; n <= 5; ++n) {
        want += "  " + std::to_string(n) + "  " +
                momentOf(versions[static_cast<std::size_t>(5 - n)]) + "  " + expected[n - 1] + "\n";
    }
    EXPECT_EQ(f.out, want);

    f = runCommand(dir.path, {"undo"}, utc);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "Restored videos.dat as it was before the save of " + momentOf(versions[4]) +
                         " (3 entries), taking back import: 1 added.\n");
    EXPECT_EQ(bytesNow(), states[4]);
    // An undo is itself a save and keeps what it replaced, so a second one returns the imported
    // entry instead of going a step further back. The version it restores has four entries, and
    // the change it takes back is the first undo, which had deleted one.
    f = runCommand(dir.path, {"undo"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.out.find("(4 entries), taking back undo: 1 deleted."), std::string::npos) << f.out;
    EXPECT_EQ(bytesNow(), states[5]) << "the second undo gives the first one's change back";
    // The original is now version 7.
    f = runCommand(dir.path, {"restore", "7"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(bytesNow(), original);
    f = runCommand(dir.path, {"restore", "99"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err,
              "korvanel: There is no version 99 of videos.dat: the history holds 8 versions "
              "(see korvanel history).\n");
    EXPECT_EQ(bytesNow(), original);
}

TEST(HistoryE2E, WithTheHistoryAtZeroNoVersionIsKeptAndNoFolderMade) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kTapes);
    writeFileBytes(dir.path / "new.csv", "volume,code,rating,title\r\n5,IJ,R,Echo\r\n");
    const std::vector<std::string> none = {"KORVANEL_HISTORY=0"};
    {
        const std::unique_ptr<TmuxSession> s = openAt(dir.path, {}, none);
        if (!s) return;
        sortByTitle(*s);
        deleteEntry(*s, 1);
        if (HasFatalFailure()) return;
        quit(*s);
    }
    EXPECT_EQ(runCommand(dir.path, {"import", "new.csv"}, none).status, 0);
    // Sorting gives Alpha, Bravo, Charlie; deleting entry 1 removes Alpha; the import adds Echo at
    // the end. All three saves work as usual, and the listing below shows that only the history
    // folder is absent.
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
              catalogueOf({"  2EF2Bravo", "  3CD1Charlie", "  5IJ4Echo"}));
    EXPECT_EQ(namesIn(dir.path),
              (std::vector<std::string>{"new.csv", "videos.dat", "videos.dat.lock"}));
    // With nothing kept, history has still done its work and answers on standard output with
    // status 0. The same sentence from undo is an error, with status 1 on standard error.
    Finished f = runCommand(dir.path, {"history"}, none);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "No earlier version of videos.dat is kept.\n");
    f = runCommand(dir.path, {"undo"}, none);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "korvanel: No earlier version of videos.dat is kept.\n");
}

// A value of the setting that is not a whole number in its range stops the
// program and every command before anything is done.
TEST(HistoryE2E, AHistorySettingThatIsNotAWholeNumberInItsRangeIsRefusedByEverything) {
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kTapes);
    writeFileBytes(dir.path / "new.csv", "volume,code,rating,title\r\n5,IJ,R,Echo\r\n");
    const std::vector<std::vector<std::string>> commands = {
        {}, {"history"}, {"undo"}, {"restore", "1"}, {"import", "new.csv"}, {"export"}};
    // The values cover a word, a negative number, a trailing blank, a number above 1000000 and one
    // too large for 64 bits, which must not wrap round into the range. The empty argument list
    // stands for the program itself, started without a command.
    for (const char* value : {"abc", "-1", "200 ", "10000000", "99999999999999999999"}) {
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(std::string(value) + " " + (args.empty() ? "" : args[0]));
            const Finished f =
                runCommand(dir.path, args, {std::string("KORVANEL_HISTORY=") + value});
            EXPECT_EQ(f.status, 2);
            EXPECT_EQ(f.out, "");
            EXPECT_EQ(f.err, std::string("korvanel: KORVANEL_HISTORY is \"") + value +
                                 "\": it must be a whole number from 0 to 1000000, the most "
                                 "versions the history keeps (0 keeps none)\n");
        }
    }
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), kTapes);
    // No lock and no history folder appear, so the setting is checked before the catalogue is
    // opened for any change.
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"new.csv", "videos.dat"}));
}

// Turned off after versions were kept, the history cannot keep what an undo
// would replace: the undo is refused and nothing changes.
TEST(HistoryE2E, AnUndoWithTheHistoryTurnedOffChangesNothing) {
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kTapes);
    writeFileBytes(dir.path / "new.csv", "volume,code,rating,title\r\n5,IJ,R,Echo\r\n");
    // Both imports run without the setting, so versions exist before it is turned off. The
    // refusals below must then come from the setting and not from an empty history.
    ASSERT_EQ(runCommand(dir.path, {"import", "new.csv"}).status, 0);
    ASSERT_EQ(runCommand(dir.path, {"import", "new.csv"}).status, 0);
    const std::string now = readFileBytes(dir.path / "videos.dat");
    const std::vector<std::string> kept = namesIn(dir.path / "videos.dat.history");
    for (const char* command : {"undo", "restore"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command};
        if (args[0] == "restore") args.emplace_back("2");
        const Finished f = runCommand(dir.path, args, {"KORVANEL_HISTORY=0"});
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(f.err, std::string("korvanel: Could not ") +
                             (args[0] == "undo" ? "undo" : "restore version 2") +
                             ": KORVANEL_HISTORY is 0, so the catalogue now could not be kept as "
                             "a version. Nothing was changed.\n");
    }
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), now);
    EXPECT_EQ(namesIn(dir.path / "videos.dat.history"), kept);
}

TEST(HistoryE2E, AHistoryThatCannotBeWrittenLeavesEverySaveDoneAndIsSaidOnce) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kTapes);
    // An ordinary file takes the name the history folder needs, so no version can be kept. The
    // saves must still go through, and the file must keep its contents to the end.
    writeFileBytes(dir.path / "videos.dat.history", "mine");
    writeFileBytes(dir.path / "new.csv", "volume,code,rating,title\r\n5,IJ,R,Echo\r\n");
    {
        const std::unique_ptr<TmuxSession> s = openAt(dir.path, {});
        if (!s) return;
        answer(*s, kMenuMark, "7");
        answer(*s, "2  Tape Volume Number", "1");
        ASSERT_TRUE(
            s->waitForText("Saved, but the version it replaced could not be kept in "
                           "videos.dat.history:"))
            << s->screen();
        EXPECT_NE(s->screen().find("something else is in its place (a file)."), std::string::npos)
            << s->screen();
        waitForMenu(*s);
        EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
                  catalogueOf({"  1AB3Alpha", "  2EF2Bravo", "  3CD1Charlie"}));
        // The next save meets the same and says nothing.
        answer(*s, kMenuMark, "9");
        answer(*s, "Type number: ", "2");
        answer(*s, "Delete which entry number? ", "1");
        answer(*s, "Delete (Y/N)?", "y");
        bool warned = false;
        // The wait ends at the warning or at the menu, whichever is seen first, and both are
        // looked for in the same copy of the screen. A wait for the menu alone would only time out
        // if the warning came up, without saying why.
        ASSERT_TRUE(waitUntil([&] {
            const std::string shown = s->screen();
            warned = warned || shown.find("could not be kept") != std::string::npos;
            return warned || shown.find(kMenuMark) != std::string::npos;
        })) << s->screen();
        EXPECT_FALSE(warned) << s->screen();
        EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
                  catalogueOf({"  2EF2Bravo", "  3CD1Charlie"}));
        quit(*s);
    }
    const Finished f = runCommand(dir.path, {"import", "new.csv"});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "Imported 1 entry into videos.dat.\n");
    // Saying it once applies to one run of the program: the import is a new process and warns
    // again. The warning goes to standard error and the status stays 0, because the import itself
    // succeeded.
    EXPECT_EQ(f.err,
              "korvanel: Saved, but the version it replaced could not be kept in "
              "videos.dat.history: something else is in its place (a file).\n");
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
              catalogueOf({"  2EF2Bravo", "  3CD1Charlie", "  5IJ4Echo"}));
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat.history"), "mine");
    EXPECT_EQ(namesIn(dir.path),
              (std::vector<std::string>{"new.csv", "videos.dat", "videos.dat.history",
                                        "videos.dat.lock"}));
}

// ---- The spreadsheet round trip ----

// Runs a Python script without a shell; its exit status, -1 when it could not run.
int runPython(const fs::path& script, const std::vector<std::string>& args) {
    std::vector<std::string> words = joined({"/usr/bin/python3", script.string()}, args);
    // The pointers lead into the strings of words, so words must not grow or change until the
    // child has been started. posix_spawn finds the end of the list by the null pointer added
    // last.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns an error number instead of setting errno, and anything but 0 means there
    // is no child to wait for.
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait while the child is still running, so the call is repeated on
    // EINTR. A child ended by a signal has no exit status and gives -1.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the export as a spreadsheet does, changes it as a user would (a
// title edited, a row deleted, one added) and saves it as spreadsheets in
// many countries save CSV: semicolons, a byte-order mark, an empty last
// column and a row of empty fields; in the encoding given.
constexpr std::string_view kEditScript = R"(import csv, sys
source, target, encoding = sys.argv[1:4]
with open(source, encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f))
header, body = rows[0], rows[1:]
body[1][4] = "Heat; the Caf\u00e9 cut"
del body[2]
body.append(["", "12", "dr", "pg-13", "Zulu \u263a"])
with open(target, "w", encoding=encoding, newline="") as f:
    out = csv.writer(f, delimiter=";")
    out.writerow(header + [""])
    for row in body:
        out.writerow(row + [""])
    out.writerow([""] * (len(header) + 1))
)";

TEST(SpreadsheetE2E, AnExportEditedByPythonsCsvWriterComesBackThroughAReplacingImport) {
    // KORVANEL_SKIP_IF takes an optional reason: an empty one lets the test run, a text skips it.
    // The path checked is the one runPython starts.
    KORVANEL_SKIP_IF(::access("/usr/bin/python3", X_OK) == 0
                         ? std::nullopt
                         : std::optional<std::string>("needs python3, which is not installed"));
    const TempDir dir;
    // The first line is not the usual sentinel and there is a tail after the Ctrl-Z. A replacing
    // import may exchange the entries only, so both have to be there afterwards.
    const std::string before =
        "My tapes\r\n  7SF3Alien\r\n  8DR2Heat\r\n  9CO4Gone\r\n\x1A" + std::string("kept");
    writeFileBytes(dir.path / "videos.dat", before);
    writeFileBytes(dir.path / "edit.py", std::string(kEditScript));
    Finished f = runCommand(dir.path, {"export", "--bom", "tapes.csv"});
    ASSERT_EQ(f.status, 0) << f.err;
    ASSERT_EQ(runPython(dir.path / "edit.py", {"tapes.csv", "edited.csv", "utf-8-sig"}), 0);
    const std::string edited = readFileBytes(dir.path / "edited.csv");
    // These checks make sure that the edited file really has the features under test before the
    // import sees it: the byte-order mark, semicolons with an empty last column, and an empty row.
    // Five columns and the extra one make six fields, hence five semicolons.
    ASSERT_EQ(edited.substr(0, 3), "\xEF\xBB\xBF");
    ASSERT_NE(edited.find("entry;volume;code;rating;title;\r\n"), std::string::npos) << edited;
    ASSERT_NE(edited.find("\r\n;;;;;\r\n"), std::string::npos) << edited;

    f = runCommand(dir.path, {"import", "--replace", "edited.csv"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "Replaced the 3 entries of videos.dat with 3 entries.\n");
    EXPECT_EQ(f.err, "");
    // The title with a semicolon comes back whole because the csv writer quotes it. The accented e
    // and the smiley are stored as the single bytes 82 and 01 of code page 437. In the added row,
    // dr becomes DR, pg-13 becomes the digit 3, and volume 12 is padded to three places; its empty
    // entry number does no harm.
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
              "My tapes\r\n  7SF3Alien\r\n  8DR2Heat; the Caf\x82 cut\r\n 12DR3Zulu \x01\r\n\x1A" +
                  std::string("kept"));
    f = runCommand(dir.path, {"undo"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), before);

    // The same file saved as Latin-1 (the smiley, which Latin-1 lacks, left
    // out): one message, at its first line that is not UTF-8, and nothing
    // replaced.
    std::string script(kEditScript);
    // The script is a raw string, so the smiley is still spelled out in it: a blank, a backslash
    // and u263a make seven characters. Were the text not found, replace would throw and the test
    // would fail here.
    script.replace(script.find(" \\u263a"), 7, "");
    writeFileBytes(dir.path / "edit.py", script);
    ASSERT_EQ(runPython(dir.path / "edit.py", {"tapes.csv", "latin1.csv", "latin-1"}), 0);
    f = runCommand(dir.path, {"import", "--replace", "latin1.csv"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(
        f.err,
        "latin1.csv:3: the file is not valid UTF-8: save the file as CSV UTF-8, or import it with "
        "--encoding=windows-1252\n"
        "korvanel: nothing was replaced; videos.dat is unchanged.\n");
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), before);
}

}  // namespace
}  // namespace korvanel::testing
