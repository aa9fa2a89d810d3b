// When the screen model reaches the terminal: once no key is waiting, and
// before work that can keep the user waiting, so the screen that announces
// the work is the one the user looks at while it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "console/console.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::TempDir;

TEST(Drawing, TheScreenBeforeSlowWorkIsShownWhileItRuns) {
    struct Case {
        const char* name;
        std::string typed;  // all typed ahead, so nothing waits for a key
        std::string shown;  // on the screen shown while the work runs
    };
    const std::vector<Case> cases = {
        {"a sort and its save", "7\r1\r", "SORTING...please wait"},
        {"the save of a deletion", "9\r2\r1\ry\r", "Delete (Y/N)?y"},
        {"opening a report file", "6\r3\rout.txt\r", "Enter name of file: out.txt"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        testing::writeFileBytes(kCatalogueFile, "  000000Begin\r\n  2DR1Zulu\r\n  1CM3alien\r\n");
        testing::ScriptedTerminal& term = testing::installScriptedTerminal();
        bool seen = false;
        term.onPresent = [&] {
            seen = seen || testing::screenDump().find(c.shown) != std::string::npos;
        };
        testing::typeText(c.typed);
        EXPECT_EQ(testing::runScripted(), -1) << c.name;
        EXPECT_TRUE(seen) << c.name;
    }
}

}  // namespace
}  // namespace korvanel
