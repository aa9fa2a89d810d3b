/*
 * Resources of the built program in a real terminal: a run under Valgrind's
 * memcheck through every kind of screen (reports on the screen and into a
 * file, paging, Esc, an addition, an edit, a deletion, both sorts, refused
 * input, quitting) reports no invalid access and no leak; and the program's
 * resident memory stays flat across 1,000 refused menu choices.
 *
 * Both skip, with one line, in the AddressSanitizer build; the memcheck test
 * also when valgrind is not installed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

// The sanitizer build's program carries AddressSanitizer, which neither runs
// under memcheck nor keeps freed memory out of its resident set.
#ifdef KORVANEL_ASAN
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace fs = std::filesystem;

constexpr const char* kMenuMark = "Select number...";

fs::path binary() {
#ifdef KORVANEL_BINARY
    return KORVANEL_BINARY;
#else
    return programPath();
#endif
}

std::string catalogue(int entries) {
    std::string out = kSentinelLine;
    static const char* const kTitles[] = {"Alien",      "Heat",      "Zulu",
                                          "Casablanca", "Star Wars", "Home Movie 1988",
                                          "Die Hard",   "blue river"};
    for (int i = 1; i <= entries; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%3d%s%d%s %d\r\n", (i * 37) % 200 + 1,
                      i % 2 == 0 ? "SF" : "DR", i % 6, kTitles[i % 8], i);
        out += line;
    }
    return out;
}

// The caches ncurses keeps for colour pairs and expanded terminal strings
// live in tsearch trees that only interior pointers reach, so memcheck calls
// them possibly lost; the library frees them at no point. Only those are
// let through; every other leak, and every definite one, still counts.
constexpr const char* kNcursesCaches = R"(
{
   ncurses-colour-pair-tree
   Memcheck:Leak
   match-leak-kinds: possible
   fun:malloc
   fun:tsearch
   obj:*/libncursesw.so*
}
{
   ncurses-colour-pair-tree-linked-in
   Memcheck:Leak
   match-leak-kinds: possible
   fun:malloc
   fun:tsearch
   fun:_nc_init_pair
}
{
   tinfo-tparm-cache
   Memcheck:Leak
   match-leak-kinds: possible
   ...
   fun:_nc_tiparm
}
)";

// Goes through a report's pauses back to the menu: a key at each pause.
void backToMenu(TmuxSession& s, int timeoutMs) {
    constexpr const char* kPause = "Press a key to continue";
    for (int pauses = 0; pauses < 10; ++pauses) {
        ASSERT_TRUE(s.waitForText(kPause, timeoutMs)) << s.screen();
        const std::string paused = s.screen();
        s.sendKeys({"Space"});
        bool menu = false;
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::string now = s.screen();
                if (now == paused) return false;
                menu = now.find(kMenuMark) != std::string::npos;
                return menu || now.find(kPause) != std::string::npos;
            },
            timeoutMs))
            << s.screen();
        if (menu) return;
    }
    ASSERT_TRUE(s.waitForText(kMenuMark, timeoutMs)) << s.screen();
}

TEST(ResourcesE2E, ValgrindMemcheckFindsNoErrorAndNoLeakThroughEveryScreen) {
    KORVANEL_NEEDS("tmux");
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer build: memcheck runs in the normal build";
    KORVANEL_NEEDS("valgrind");
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", catalogue(40));
    const fs::path log = dir.path / "memcheck.log";
    const fs::path suppressions = dir.path / "ncurses.supp";
    writeFileBytes(suppressions, kNcursesCaches);
    // Valgrind runs the program many times slower.
    constexpr int kSlow = 60000;

    TmuxSession s(dir.path, {},
                  {"valgrind", "--error-exitcode=99", "--leak-check=full", "--track-fds=no",
                   "--suppressions=" + suppressions.string(), "--log-file=" + log.string(),
                   binary().string()});
    ASSERT_TRUE(s.waitForText(kMenuMark, kSlow)) << s.screen();

    s.typeLine("x");  // refused
    s.typeLine("1E400");
    s.typeLine("5");  // full list: three pages
    backToMenu(s, kSlow);
    s.typeLine("1");
    ASSERT_TRUE(s.waitForText("Type in search string", kSlow)) << s.screen();
    s.typeLine("a");
    ASSERT_TRUE(s.waitForText("Press a key to continue", kSlow)) << s.screen();
    s.sendKeys({"Escape"});  // restart without a save
    ASSERT_TRUE(s.waitForText(kMenuMark, kSlow)) << s.screen();
    struct Search {
        const char* option;
        const char* prompt;
        const char* text;
    };
    for (const Search& search : {Search{"2", "Enter Tape Volume Number:", "7"},
                                 Search{"3", "Enter Code to search for:", "sf"},
                                 Search{"4", "Enter Rating to search for:", "pg"}}) {
        s.typeLine(search.option);
        ASSERT_TRUE(s.waitForText(search.prompt, kSlow)) << s.screen();
        s.typeLine(search.text);
        backToMenu(s, kSlow);
    }
    s.typeLine("6");
    ASSERT_TRUE(s.waitForText("3  File", kSlow)) << s.screen();
    s.typeLine("3");
    ASSERT_TRUE(s.waitForText("Enter name of file:", kSlow)) << s.screen();
    s.typeLine("report.txt");
    ASSERT_TRUE(s.waitForText(kMenuMark, kSlow)) << s.screen();
    s.typeLine("5");
    backToMenu(s, kSlow);

    s.typeLine("8");  // add one title
    ASSERT_TRUE(s.waitForText("Enter Tape Volume:", kSlow)) << s.screen();
    s.typeLine("7");
    ASSERT_TRUE(s.waitForText("Enter Code", kSlow)) << s.screen();
    s.typeLine("sf");
    ASSERT_TRUE(s.waitForText("Enter Rating Number", kSlow)) << s.screen();
    s.typeLine("3");
    ASSERT_TRUE(s.waitForText("Enter Title:", kSlow)) << s.screen();
    s.typeLine("Valgrind Test");
    ASSERT_TRUE(s.waitForText("Add another title?", kSlow)) << s.screen();
    s.typeLine("n");
    ASSERT_TRUE(s.waitForText("Database has been updated", kSlow)) << s.screen();
    s.sendKeys({"Space"});
    ASSERT_TRUE(s.waitForText(kMenuMark, kSlow)) << s.screen();

    s.typeLine("9");  // edit entry 2
    ASSERT_TRUE(s.waitForText("Type number:", kSlow)) << s.screen();
    s.typeLine("1");
    ASSERT_TRUE(s.waitForText("Edit which entry number?", kSlow)) << s.screen();
    s.typeLine("2");
    ASSERT_TRUE(s.waitForText("Enter new Volume Number:", kSlow)) << s.screen();
    s.typeLine("5");
    s.typeLine("3");
    s.typeLine("dr");
    ASSERT_TRUE(s.waitForText("Enter new Title:", kSlow)) << s.screen();
    s.typeLine("Heat");
    ASSERT_TRUE(s.waitForText("Database updated", kSlow)) << s.screen();
    s.sendKeys({"Space"});
    ASSERT_TRUE(s.waitForText(kMenuMark, kSlow)) << s.screen();

    s.typeLine("9");  // delete entry 3
    ASSERT_TRUE(s.waitForText("Type number:", kSlow)) << s.screen();
    s.typeLine("2");
    ASSERT_TRUE(s.waitForText("Delete which entry number?", kSlow)) << s.screen();
    s.typeLine("3");
    ASSERT_TRUE(s.waitForText("Delete (Y/N)?", kSlow)) << s.screen();
    s.typeLine("y");
    ASSERT_TRUE(s.waitForText(kMenuMark, kSlow)) << s.screen();

    for (const char* order : {"1", "2"}) {
        s.typeLine("7");
        ASSERT_TRUE(s.waitForText("Sort by...", kSlow)) << s.screen();
        s.typeLine(order);
        ASSERT_TRUE(s.waitForGone("Sort by...", kSlow)) << s.screen();
        ASSERT_TRUE(s.waitForText(kMenuMark, kSlow)) << s.screen();
    }

    s.typeLine("10");
    const std::optional<int> status = s.waitForExit(kSlow);
    ASSERT_TRUE(status.has_value()) << s.screen();
    const std::string report = readFileBytes(log);
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("== ");
        if (at == std::string::npos) continue;
        const std::string text = line.substr(at + 3);
        if (text.find("total heap usage") != std::string::npos ||
            text.find("definitely lost") != std::string::npos ||
            text.find("ERROR SUMMARY") != std::string::npos)
            std::printf("[ memcheck   ] %s\n", text.c_str());
    }
    EXPECT_EQ(*status, 0) << "valgrind exit status 99 means memcheck found errors:\n" << report;
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
    EXPECT_EQ(report.find("definitely lost: "), report.find("definitely lost: 0 bytes")) << report;
    EXPECT_NE(readFileBytes(dir.path / "videos.dat").find("  7SF3Valgrind Test"),
              std::string::npos);
    EXPECT_NE(readFileBytes(dir.path / "report.txt").find("ENTRY"), std::string::npos);
}

// The resident set size of a process in kB, from /proc.
long residentKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

TEST(ResourcesE2E, MemoryStaysFlatAcrossAThousandMenuPasses) {
    KORVANEL_NEEDS("tmux");
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer build: its quarantine grows the resident set; the normal "
                        "build measures it";
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", catalogue(200));
    TmuxSession s(dir.path, {"KORVANEL_SOUND=off"}, {binary().string()});
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    const int pid = s.pid();
    ASSERT_GT(pid, 0);

    // Refused choices typed ahead in batches; a marker typed after each
    // batch shows on the menu's input row once every choice before it has
    // been read and its pass drawn, and Esc erases it again.
    constexpr int kBatch = 50;
    std::string batch;
    for (int i = 0; i < kBatch; ++i) batch += i % 2 == 0 ? "x\r" : "0\r";
    long atHundred = 0;
    long atThousand = 0;
    for (int passes = kBatch; passes <= 1000; passes += kBatch) {
        s.sendText(batch);
        s.sendText("zq");
        ASSERT_TRUE(s.waitForText("zq", kWaitMs, 19)) << "after " << passes << " passes\n"
                                                      << s.screen();
        // Only the marker stands there: every choice before it was entered.
        ASSERT_EQ(s.lines().at(18).substr(22, 3), "zq ") << s.screen();
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitForGone("zq")) << s.screen();
        if (passes == 100) atHundred = residentKb(pid);
        if (passes == 1000) atThousand = residentKb(pid);
    }
    ASSERT_GT(atHundred, 0);
    std::printf("[ memory     ] VmRSS after 100 menu passes %ld kB, after 1000 %ld kB\n", atHundred,
                atThousand);
    RecordProperty("rss_kb_at_100", static_cast<int>(atHundred));
    RecordProperty("rss_kb_at_1000", static_cast<int>(atThousand));
    // 900 passes that each kept even 100 bytes would add about 88 kB.
    EXPECT_LE(atThousand - atHundred, 64) << atHundred << " kB -> " << atThousand << " kB";

    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

}  // namespace
}  // namespace korvanel::testing
