// The finding commands called in-process in a temporary directory, and their
// command lines: what search, list, sort, duplicates and stats print and
// their exit statuses, that the read-only ones leave the folder untouched and
// run beside a program holding the lock, and that sort is a save in option
// 7's order or with the articles set aside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/table.h"
#include "commands/command_line.h"
#include "commands/finding.h"
#include "editing/editing.h"
#include "settings.h"
#include "support/command_output.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

namespace fs = std::filesystem;

using testing::catalogueOf;
using testing::readFileBytes;
using testing::TempDir;
using testing::writeFileBytes;
using Outcome = testing::CommandOutcome;

// Sets LC_CTYPE for the test's length.
struct CharacterSet {
    // The name is copied into a string before the locale changes, because a later setlocale call
    // may overwrite the text the pointer refers to.
    explicit CharacterSet(const char* locale) : saved(std::setlocale(LC_CTYPE, nullptr)) {
        // setlocale returns null when the system lacks the locale and then leaves the current one
        // in force; ok tells a caller which happened.
        ok = std::setlocale(LC_CTYPE, locale) != nullptr;
    }
    ~CharacterSet() { std::setlocale(LC_CTYPE, saved.c_str()); }
    std::string saved;
    bool ok = false;
};

// Sets LC_ALL, as the command's environment, for the test's length; the
// locale the command may put in force is put back too.
struct LocaleNamed {
    // Passing the current locale's own name changes nothing now; it makes characterSet remember
    // that locale and put it back at the end. Only the environment is altered here, so it is the
    // command that takes up the new name.
    explicit LocaleNamed(const char* name) : characterSet(std::setlocale(LC_CTYPE, nullptr)) {
        const char* now = std::getenv("LC_ALL");
        // The value is copied before setenv runs, since the pointer from getenv may not outlive a
        // change to the variable.
        if (now != nullptr) saved = now;
        ::setenv("LC_ALL", name, 1);
    }
    // The variable is put back first; the members are destroyed after this body, and characterSet
    // then restores the locale itself.
    ~LocaleNamed() {
        if (saved) {
            ::setenv("LC_ALL", saved->c_str(), 1);
        } else {
            ::unsetenv("LC_ALL");
        }
    }
    // Empty means LC_ALL was not set, which differs from being set to "". The destructor removes
    // the variable in the first case and writes the empty value back in the second.
    std::optional<std::string> saved;
    CharacterSet characterSet;
};

// Puts the environment's settings back when the test ends.
struct SettingsScope {
    // The settings are read afresh from the environment, not saved beforehand, so a scope can be
    // declared before or after a test applies its own.
    ~SettingsScope() { applySettings(settingsFromEnvironment()); }
};

// ---- The command lines ----

// A parsed command as the table below spells it.
struct Show {
    // Any order other than File and Title is spelled "volume", so a new order added to the enum
    // needs a case here.
    static std::string order(cli::Order by) {
        return by == cli::Order::File ? "file" : by == cli::Order::Title ? "title" : "volume";
    }
    std::string operator()(const cli::SearchOptions& o) const {
        std::string s = "search";
        // The brackets show where one term ends and the next begins: the single argument "la
        // dolce" gives [la dolce], not [la] [dolce].
        for (const std::string& t : o.terms) s += " [" + t + "]";
        return s;
    }
    std::string operator()(const cli::ListOptions& o) const {
        return "list " + order(o.by) + (o.ignoreArticles ? " ignoring articles" : "");
    }
    std::string operator()(const cli::SortOptions& o) const {
        return "sort " + order(o.by) + (o.ignoreArticles ? " ignoring articles" : "");
    }
    std::string operator()(const cli::DuplicatesOptions&) const { return "duplicates"; }
    std::string operator()(const cli::StatsOptions&) const { return "stats"; }
    std::string operator()(const cli::UsageError& e) const { return "wrong: " + e.problem; }
    // This takes the alternatives the others don't name. An overload written for an exact type is
    // preferred to this template, so the finding commands still reach their own.
    std::string operator()(const auto&) const { return "not a finding command"; }
};

// The finding command a command line asks for, or its usage problem
// prefixed "wrong: ".
std::string parsed(const std::vector<std::string>& args) {
    // std::visit picks the overload of Show that fits the command parsed, a usage error being one
    // of the alternatives.
    return std::visit(Show{}, cli::parse(args).command);
}

// Options may stand before or after the command and take their value either as --by title or as
// --by=title. After "--" an argument is a term even if it starts with a dash. An option given to a
// command it doesn't belong to is refused with the place where it does, and --ignore-articles is
// refused for the volume order and for a list in file order.
TEST(FindingCommandLine, EachCommandWithItsOwnOptions) {
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"search", "heat"}, "search [heat]"},
        {{"search", "la dolce", "volume:10-20", "code:DR"},
         "search [la dolce] [volume:10-20] [code:DR]"},
        {{"search", "--", "-x"}, "search [-x]"},
        {{"search"}, "wrong: search needs at least one term"},
        {{"search", "volume:20-10"}, "wrong: volume:20-10: the range's first volume is the higher"},
        {{"search", "rating:PG14"},
         "wrong: rating:PG14: a rating is --, G, PG, PG13, R, NC17 or a digit"},
        {{"search", "\"open"}, "wrong: a quote is left open in \"open"},
        {{"search", "Tab\there"}, "search [Tab\there]"},
        {{"search", "\x1B", "volume:"}, "wrong: volume: has no value"},
        {{"search", "heat", "--ignore-articles"},
         "wrong: --ignore-articles goes with the title order (list --by title, sort title)"},
        {{"list"}, "list file"},
        {{"list", "--by", "title"}, "list title"},
        {{"--by=volume", "list"}, "list volume"},
        {{"list", "--ignore-articles", "--by=title"}, "list title ignoring articles"},
        {{"list", "--by", "year"}, "wrong: --by takes title or volume (found 'year')"},
        {{"list", "--by"}, "wrong: option '--by' needs title or volume"},
        {{"list", "--by", "title", "--by", "volume"}, "wrong: --by is given twice"},
        {{"list", "--ignore-articles"},
         "wrong: --ignore-articles goes with the title order (list --by title, sort title)"},
        {{"list", "--by", "volume", "--ignore-articles"},
         "wrong: --ignore-articles goes with the title order (list --by title, sort title)"},
        {{"list", "x"}, "wrong: list takes no arguments"},
        {{"sort", "title"}, "sort title"},
        {{"sort", "volume"}, "sort volume"},
        {{"--ignore-articles", "sort", "title"}, "sort title ignoring articles"},
        {{"sort"}, "wrong: sort needs one order: title or volume"},
        {{"sort", "title", "volume"}, "wrong: sort needs one order: title or volume"},
        {{"sort", "year"}, "wrong: sort orders by title or volume (found 'year')"},
        {{"sort", "volume", "--ignore-articles"},
         "wrong: --ignore-articles goes with the title order (list --by title, sort title)"},
        {{"sort", "title", "--by", "title"}, "wrong: --by goes with list"},
        {{"duplicates"}, "duplicates"},
        {{"stats"}, "stats"},
        {{"stats", "now"}, "wrong: stats takes no arguments"},
        {{"duplicates", "--ignore-articles"},
         "wrong: --ignore-articles goes with the title order (list --by title, sort title)"},
        {{"stats", "--bom"}, "wrong: --bom goes with export"},
        {{"search", "x", "--replace"}, "wrong: --replace goes with import"},
        {{"export", "--by", "title"}, "wrong: --by goes with list"},
        {{"history", "--ignore-articles"},
         "wrong: --ignore-articles goes with the title order (list --by title, sort title)"},
        {{"--by", "title"}, "wrong: --by goes with list"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += "[" + a + "] ";
        EXPECT_EQ(parsed(c.args), c.expected) << line;
    }
    // A control character typed in a term is told escaped.
    EXPECT_EQ(parsed({"search", "\"a\x1B"}), "wrong: a quote is left open in \"a\\x1b");
    // The -f option is kept beside the command, so it may come before the command's name.
    EXPECT_EQ(cli::parse({"-f", "other.dat", "stats"}).catalogue, "other.dat");
}

// ---- The commands ----

// A catalogue of accented titles, articles, duplicates and a control byte.
const std::vector<std::string> kLines = {
    " 12CM1Am\x82lie",  // 1  Amélie
    "  3DR4The Thing",  // 2
    " 10DR2Der Himmel \x81"
    "ber Berlin",           // 3  Der Himmel über Berlin
    "  4SF3Thing",          // 4
    " 20CD2La dolce vita",  // 5
    " 15DR4La Haine",       // 6
    "  3TH4Heat",           // 7
    "  7DR1L'Atalante",     // 8
    "  9CM0THE THING!",     // 9
    "  8MU5Bell\x07 Song",  // 10 a control byte
};

// The entry numbers of a command's lines, in order.
std::vector<int> numbersOf(const std::string& out) {
    // Reads the number in the first three columns of each line, so "  1   12  CM" gives 1. Output
    // that isn't a table of entries, such as a sentence, makes std::stoi throw and the test fail.
    std::vector<int> numbers;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        // For a last line with no line break end is npos; substr then takes the rest of the text.
        const std::string line = out.substr(at, end - at);
        if (!line.empty()) numbers.push_back(std::stoi(line.substr(0, 3)));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return numbers;
}

// Runs the search with its output captured. The terms are moved into the options, which is sound
// because this copy is used for one run.
Outcome search(std::vector<std::string> terms) {
    return testing::capturedCommand([&] { return searchCommand({std::move(terms)}); });
}

// The status is 0 when something is found, 1 when nothing is and 2 when the terms can't be used or
// there are none. Every term must hold: "heat" with volume:4 finds nothing, since Heat is on tape
// 3. A range includes both its ends, so volume:10-20 takes entry 3 on tape 10 and entry 5 on tape
// 20. The rating PG doesn't take in PG13.
TEST(SearchCommand, FindsTheEntriesMatchingEveryTermWithItsExitStatus) {
    const TempDir dir;
    writeFileBytes("videos.dat", catalogueOf(kLines));
    const struct {
        std::vector<std::string> terms;
        std::vector<int> found;
        int status;
    } cases[] = {
        {{"AMÉ"}, {1}, 0},
        {{"amelie"}, {1}, 0},
        {{"ÜBER"}, {3}, 0},
        {{"thing"}, {2, 4, 9}, 0},
        {{"the thing"}, {2, 9}, 0},
        {{"\"the\" thing"}, {2, 9}, 0},
        {{"thing", "code:dr"}, {2}, 0},
        {{"title:thing", "rating:R"}, {2}, 0},
        {{"rating:pg"}, {3, 5}, 0},
        {{"rating:5"}, {10}, 0},
        {{"volume:3"}, {2, 7}, 0},
        {{"volume:10-20"}, {1, 3, 5, 6}, 0},
        {{"title:\"la dolce\""}, {5}, 0},
        {{"l'at"}, {8}, 0},
        {{"heat", "volume:4"}, {}, 1},
        {{"zzz"}, {}, 1},
        {{"volume:x"}, {}, 2},
        {{}, {}, 2},
    };
    for (const auto& c : cases) {
        std::string terms;
        for (const std::string& t : c.terms) terms += "[" + t + "] ";
        const Outcome r = search(c.terms);
        EXPECT_EQ(r.status, c.status) << terms << r.err;
        EXPECT_EQ(numbersOf(r.out), c.found) << terms;
        // A search that finds nothing is not an error and stays silent; only status 2 comes with a
        // message.
        EXPECT_EQ(r.err.empty(), c.status != 2) << terms << r.err;
    }
}

TEST(SearchCommand, PrintsInTheLocalesEncodingAndNeverAControlByte) {
    const TempDir dir;
    writeFileBytes("videos.dat", catalogueOf(kLines));
    // The spelling of the encoding varies, and one name carries a modifier, yet each must give the
    // same UTF-8 bytes. The stored control byte 7 comes out as the four characters \x07.
    for (const char* utf8 : {"C.UTF-8", "en_GB.utf8", "de_DE.UTF-8@euro"}) {
        const LocaleNamed named(utf8);
        EXPECT_EQ(search({"ame"}).out, "  1   12  CM   G    Am\xC3\xA9lie\n") << utf8;
        EXPECT_EQ(search({"song"}).out, " 10    8  MU  NC17  Bell\\x07 Song\n") << utf8;
    }
    // Any other locale is the C library's to tell: C has no é.
    for (const char* other : {"C", "POSIX"}) {
        const LocaleNamed named(other);
        // The search still matches the accented letter; only the printing replaces it, by one
        // question mark, which leaves the columns before it as they were.
        EXPECT_EQ(search({"AMÉ"}).out, "  1   12  CM   G    Am?lie\n") << other;
    }
    {
        // An empty LC_ALL counts as not set, so the choice passes to LC_CTYPE, set to C on the
        // next line.
        const LocaleNamed named("");
        ::setenv("LC_CTYPE", "C", 1);
        EXPECT_EQ(search({"AMÉ"}).out, "  1   12  CM   G    Am?lie\n") << "LC_CTYPE after LC_ALL";
        ::unsetenv("LC_CTYPE");
    }
}

// The folder's files, names only.
std::set<std::string> filesHere() {
    // A set, because a directory is read in no fixed order and two listings must compare equal.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename());
    return names;
}

// The test itself plays the other program. An flock belongs to the open file it was taken on, so a
// second open of the lock file conflicts with it even within one process, and the commands can be
// run right here.
TEST(FindingCommands, TheReadingOnesChangeNothingAndRunBesideAProgramThatHoldsTheLock) {
    const TempDir dir;
    const std::string catalogue = catalogueOf(kLines);
    writeFileBytes("videos.dat", catalogue);
    const int held = ::open("videos.dat.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Taken after the lock file is made, so that file counts as already present and anything a
    // command adds shows up at the end.
    const std::set<std::string> before = filesHere();
    const std::function<int()> commands[] = {
        [] { return searchCommand({{"thing"}}); },
        [] { return listCommand({}); },
        [] {
            return listCommand({cli::Order::Title, true});
        },
        [] { return duplicatesCommand({}); },
        [] { return statsCommand({}); },
    };
    // None of the five may fail or warn, and each must print something, so a command that quietly
    // gave up because of the lock would be caught.
    for (const auto& command : commands) {
        const Outcome r = testing::capturedCommand(command);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    // sort changes the file, and so waits its turn.
    const Outcome sorted = testing::capturedCommand([] { return sortCommand({}); });
    ::close(held);
    // The lock was let go only after sortCommand returned, so this failure was reported while the
    // other holder still had it.
    EXPECT_EQ(sorted.status, 1);
    EXPECT_NE(sorted.err.find("already open in another Korvanel"), std::string::npos) << sorted.err;
    EXPECT_EQ(readFileBytes("videos.dat"), catalogue);
    // The refused sort leaves nothing behind either: no history folder and no half-written file.
    EXPECT_EQ(filesHere(), before);
}

// The sort is included because a command that saves could create the file it fails to find. All
// five must report the same failure on the error output and print nothing else.
TEST(FindingCommands, AMissingCatalogueIsAFailureAndIsNotCreated) {
    const TempDir dir;
    const std::function<int()> commands[] = {
        [] { return searchCommand({{"thing"}}); },
        [] { return listCommand({}); },
        [] { return duplicatesCommand({}); },
        [] { return statsCommand({}); },
        [] {
            return sortCommand({cli::Order::Volume, false});
        },
    };
    for (const auto& command : commands) {
        const Outcome r = testing::capturedCommand(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "korvanel: Could not open videos.dat: No such file or directory\n");
        // Checked after each command, not once at the end, since a file made by one would let the
        // next succeed.
        EXPECT_FALSE(fs::exists("videos.dat"));
    }
}

// In byte order capitals come before small letters, so "La Haine" (6) precedes "La dolce vita"
// (5), and "THE THING!" (9) precedes "The Thing" (2). The volume order compares whole lines, so of
// the two on tape 3 the one with code DR (2) precedes TH (7). With articles aside 9 comes last,
// because its key keeps the exclamation mark. An empty setting stands for the default list; with
// "der" alone, "La Haine" is sorted under "la".
TEST(ListCommand, EveryEntryInTheOrderAskedForWithItsOwnNumber) {
    const TempDir dir;
    const SettingsScope restore;
    writeFileBytes("videos.dat", catalogueOf(kLines));
    const struct {
        cli::ListOptions options;
        const char* articles;
        std::vector<int> order;
    } cases[] = {
        {{cli::Order::File, false}, "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // Option 7's orders: the title's bytes, and the whole line's.
        {{cli::Order::Title, false}, "", {1, 10, 3, 7, 8, 6, 5, 9, 2, 4}},
        {{cli::Order::Volume, false}, "", {2, 7, 4, 8, 10, 9, 3, 1, 6, 5}},
        // Articles aside, case and accents folded, ties in byte order.
        {{cli::Order::Title, true}, "", {1, 8, 10, 5, 6, 7, 3, 2, 4, 9}},
        {{cli::Order::Title, true}, "der", {1, 10, 7, 3, 8, 5, 6, 2, 9, 4}},
    };
    for (const auto& c : cases) {
        // Only the articles differ from the environment's settings, and each case starts anew, so
        // one case's list can't carry over into the next.
        Settings s = settingsFromEnvironment();
        s.articles = c.articles;
        applySettings(s);
        const Outcome r = testing::capturedCommand([&] { return listCommand(c.options); });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(numbersOf(r.out), c.order) << r.out;
    }
}

TEST(ListCommand, NumbersTheEntriesAsTheNextStartReadsThem) {
    const TempDir dir;
    // The empty line is dropped by the next save, so Heat is entry 2.
    writeFileBytes("videos.dat",
                   std::string(testing::kSentinelLine) + "  7SF3Alien\r\n\r\n  3TH4Heat\r\n");
    // The catalogue's first line is a sentinel and not an entry, so the numbering begins with
    // Alien.
    const Outcome r = testing::capturedCommand([] { return listCommand({}); });
    EXPECT_EQ(r.out, "  1    7  SF  PG13  Alien\n  2    3  TH   R    Heat\n");
    // The lambda is called on the spot, so the file is replaced by one with no entries before the
    // list is run.
    const Outcome empty = [] {
        writeFileBytes("videos.dat", testing::kSentinelLine);
        return testing::capturedCommand([] { return listCommand({}); });
    }();
    EXPECT_EQ(empty.status, 0);
    // An empty catalogue is listed as no lines at all, with status 0 and no message.
    EXPECT_EQ(empty.out, "");
}

TEST(SortCommand, SavesTheFileInOption7sOrderOrWithTheArticlesAside) {
    const SettingsScope restore;
    const struct {
        cli::SortOptions options;
        std::vector<int> order;
        const char* said;
    } cases[] = {
        {{cli::Order::Title, false}, {1, 10, 3, 7, 8, 6, 5, 9, 2, 4}, "by title"},
        {{cli::Order::Volume, false}, {2, 7, 4, 8, 10, 9, 3, 1, 6, 5}, "by tape volume"},
        {{cli::Order::Title, true},
         {1, 8, 10, 5, 6, 7, 3, 2, 4, 9},
         "by title, leading articles aside"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so every sort starts from the unsorted file and the history
        // holds only what this save kept.
        const TempDir dir;
        writeFileBytes("videos.dat", catalogueOf(kLines));
        const Outcome r = testing::capturedCommand([&] { return sortCommand(c.options); });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, std::string("Sorted 10 entries of videos.dat ") + c.said + ".\n");
        // The stored lines are the same, only their order changed.
        std::vector<std::string> expected;
        // Entry numbers count from 1 and the vector from 0, hence the subtraction.
        for (const int n : c.order) expected.push_back(kLines[static_cast<std::size_t>(n - 1)]);
        EXPECT_EQ(readFileBytes("videos.dat"), catalogueOf(expected)) << c.said;
        // A save like any other: the catalogue it replaced is kept.
        ASSERT_TRUE(fs::is_directory("videos.dat.history"));
        const auto kept = fs::directory_iterator("videos.dat.history");
        // An iterator at its end must not be dereferenced, so an empty history stops the test
        // here.
        ASSERT_NE(kept, fs::directory_iterator());
        EXPECT_EQ(readFileBytes(kept->path()), catalogueOf(kLines));
    }
}

TEST(SortCommand, TitleOrderIsOption7sOwnAndTheArticlesComeFromTheSetting) {
    const TempDir dir;
    const SettingsScope restore;
    // Option 7's sort of the same file, in memory.
    writeFileBytes("videos.dat", catalogueOf(kLines));
    const auto table = std::make_unique<Table>();
    loadFromBytes(*table, catalogueOf(kLines));
    // The expected bytes come from the editing function itself, not from a written list, so the
    // command and the menu option can't drift apart unnoticed.
    sortByTitle(*table);
    const std::string byOption7 = catalogueBytes(*table);
    ASSERT_EQ(testing::capturedCommand([] {
                  return sortCommand({cli::Order::Title, false});
              }).status,
              0);
    EXPECT_EQ(readFileBytes("videos.dat"), byOption7);

    // Only the articles the setting names are set aside.
    Settings s = settingsFromEnvironment();
    // With only "l'" set aside, "L'Atalante" sorts under a, while "Der Himmel" goes under d, the
    // two "La" titles under l and "The Thing" under "the".
    s.articles = "l'";
    applySettings(s);
    ASSERT_EQ(testing::capturedCommand([] {
                  return sortCommand({cli::Order::Title, true});
              }).status,
              0);
    // This sort starts from the file the first one saved, not from the original order. The result
    // is the same, because the keys and then the bytes settle every pair of these titles.
    std::vector<std::string> expected;
    for (const int n : {1, 8, 10, 3, 7, 5, 6, 2, 9, 4})
        expected.push_back(kLines[static_cast<std::size_t>(n - 1)]);
    // entryLines leaves the sentinel line out, so only the entries are compared.
    EXPECT_EQ(entryLines(readFileBytes("videos.dat")), expected);
}

// Grouping is looser than the title order: punctuation is ignored along with case and the article,
// so "THE THING!" joins "Thing". The group is printed in file order, each entry under its own
// number.
TEST(DuplicatesCommand, GroupsTheSameTitlesOrSaysThereAreNone) {
    const TempDir dir;
    writeFileBytes("videos.dat", catalogueOf(kLines));
    Outcome r = testing::capturedCommand([] { return duplicatesCommand({}); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "  2    3  DR   R    The Thing\n"
              "  4    4  SF  PG13  Thing\n"
              "  9    9  CM   --   THE THING!\n");
    writeFileBytes("videos.dat", catalogueOf({"  7SF3Alien", "  3TH4Heat"}));
    r = testing::capturedCommand([] { return duplicatesCommand({}); });
    EXPECT_EQ(r.status, 0);
    // Finding no duplicates counts as success, unlike a search without a match, and is said in
    // words, so numbersOf can't read this output.
    EXPECT_EQ(r.out, "No duplicate titles.\n");
}

TEST(StatsCommand, CountsTheCatalogueInEightyColumns) {
    const TempDir dir;
    writeFileBytes("videos.dat", testing::kSentinelLine);
    Outcome r = testing::capturedCommand([] { return statsCommand({}); });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("0 of 750, room for 750 more"), std::string::npos) << r.out;
    writeFileBytes("videos.dat", catalogueOf(kLines));
    r = testing::capturedCommand([] { return statsCommand({}); });
    EXPECT_NE(r.out.find("10 of 750, room for 740 more"), std::string::npos) << r.out;
    // Tapes are counted by distinct volume: ten entries, of which 2 and 7 share volume 3, make 9.
    EXPECT_NE(r.out.find("Tapes            9"), std::string::npos) << r.out;
    std::size_t at = 0;
    // Walks the output from one line break to the next. The length is counted in bytes, so an
    // accented letter in UTF-8 counts as two and the limit is, if anything, stricter than eighty
    // columns.
    for (std::size_t end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, 80u);
}

}  // namespace
}  // namespace korvanel
