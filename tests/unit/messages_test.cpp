// The commands' messages with outside text in them, in-process: what
// complain, say and the usage error write, and what an import writes about
// a hostile file name, catalogue name and fields, each control character in
// its visible form and every message one line.

#include "commands/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/fileops.h"
#include "commands/command_line.h"
#include "support/command_output.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::capturedCommand;
using testing::TempDir;
using testing::writeFileBytes;

TEST(Messages, WriteOutsideTextVisiblyAndEachMessageOnOneLine) {
    testing::CommandOutcome r = capturedCommand([] {
        complain("Could not open a\x1b]0;t\x07\nb.dat: gone");
        complainLines("in\x9b.csv:2: code\x7f\nin.csv: and 1 more problem\n");
        return say("Imported 1 entry into t\xc2\x9b"
                   "1m.dat.\n")
                       .ok()
                   ? 0
                   : 1;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "korvanel: Could not open a\\x1b]0;t\\x07\\x0ab.dat: gone\n"
              "in\\x9b.csv:2: code\\x7f\nin.csv: and 1 more problem\n");
    EXPECT_EQ(r.out, "Imported 1 entry into t\\u009b1m.dat.\n");
}

TEST(Messages, AListingInTheLocalesEncodingIsWrittenAsItIs) {
    // Latin-1 bytes of a listing under a Latin-1 locale are its characters,
    // not bytes to escape; a message in the same words is escaped.
    const testing::CommandOutcome r = capturedCommand([] {
        const bool listed = sayAsIs("   1    7  PG13    SF  Caf\xe9\n").ok();
        return listed && say("Caf\xe9\n").ok() ? 0 : 1;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "   1    7  PG13    SF  Caf\xe9\nCaf\\xe9\n");
}

TEST(Messages, AUsageErrorShowsWhatWasTypedVisiblyOnItsOneLine) {
    const struct {
        std::vector<std::string> args;
        const char* first;
    } cases[] = {
        {{"restore", "\x1b[2J\n"},
         "korvanel: restore needs a version number from 1 ('\\x1b[2J\\x0a' is not a number)"},
        {{"\xc2\x85"
          "x"},
         "korvanel: unknown command '\\u0085x'"},
        {{"--\x1b]0;t\x07"}, "korvanel: unknown option '--\\x1b]0;t\\x07'"},
    };
    for (const auto& c : cases) {
        const cli::Request request = cli::parse(c.args);
        ASSERT_TRUE(std::holds_alternative<cli::UsageError>(request.command)) << c.first;
        EXPECT_EQ(cli::usageErrorText(std::get<cli::UsageError>(request.command)),
                  std::string(c.first) + "\nTry 'korvanel --help' for more information.\n");
    }
}

TEST(Messages, AnImportNamesHostileFilesAndFieldsVisibly) {
    TempDir dir;
    chooseCatalogueFile("t\x1b[31m.dat");
    writeFileBytes("r\x07.csv",
                   "volume,code,rating,title\r\n7,S\xc2\x9b,3,X\r\n"
                   "7,SF,3,\"T\x1b]0;t\x07\"\r\n");
    testing::CommandOutcome r = capturedCommand([] { return testing::importFile("r\x07.csv"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "r\\x07.csv:2: code: \"\\u009b\" (U+009B) has no character in code page 437\n"
              "r\\x07.csv:3: title: the control character U+001B cannot be stored\n"
              "korvanel: nothing was imported; t\\x1b[31m.dat is unchanged.\n");
    writeFileBytes("ok\n.csv", "volume,code,rating,title\r\n7,SF,3,Alien\r\n");
    r = capturedCommand([] { return testing::importFile("ok\n.csv"); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Imported 1 entry into t\\x1b[31m.dat.\n");
    chooseCatalogueFile(kCatalogueFile);
}

}  // namespace
}  // namespace korvanel
