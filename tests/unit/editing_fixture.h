/*
 * Shared set-up for the editing tests: a scripted terminal in a fresh
 * directory, a catalogue written to "videos.dat" and loaded, and a way to run
 * one editing routine to its end: back to the menu, out of keys, or a
 * restart (with or without its notice).
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/save.h"
#include "menu/session.h"
#include "reports/channel.h"
#include "support/scripted_terminal.h"

namespace korvanel::testing {

enum class Ending { Returned, OutOfKeys, Restarted };

struct Outcome {
    Ending ending = Ending::Returned;
    std::optional<Notice> notice;
};

// The bytes of a catalogue file holding the given lines, each with CR LF.
inline std::string catalogueFile(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    return bytes;
}

// The sentinel line followed by the given record lines.
inline std::vector<std::string> withSentinel(std::vector<std::string> entries) {
    entries.insert(entries.begin(), kSentinelLine);
    return entries;
}

// The lines of "videos.dat" as it stands, split at CR LF.
inline std::vector<std::string> fileLines() {
    const std::string bytes = readFileBytes(kCatalogueFile);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Runs an editing routine on the test's table.
inline Outcome runRoutine(void (*routine)(Table&)) {
    Outcome out;
    try {
        out.ending =
            runUntilIdle([&] { routine(session().table); }) ? Ending::Returned : Ending::OutOfKeys;
    } catch (const RestartRequest& restart) {
        out.ending = Ending::Restarted;
        out.notice = restart.notice;
    }
    return out;
}

class EditingTest : public ::testing::Test {
  protected:
    void SetUp() override { install(); }

    // A fresh terminal and state, with the report channel on the screen as
    // start-up leaves it.
    static void install() {
        installScriptedTerminal();
        session().reports.deviceName = "SCRN:";
        EXPECT_TRUE(channel::open(session().reports.deviceName).ok());
    }

    // Writes "videos.dat" with the sentinel and the entries, and loads it.
    void loadEntries(const std::vector<std::string>& entries) { loadFile(withSentinel(entries)); }
    void loadFile(const std::vector<std::string>& lines) {
        original = catalogueFile(lines);
        writeFileBytes(kCatalogueFile, original);
        EXPECT_TRUE(loadCatalogue(session().table).ok());
    }
    void typeLines(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) typeLine(l);
    }
    bool fileUnchanged() { return readFileBytes(kCatalogueFile) == original; }

    TempDir dir;
    std::string original;
};

}  // namespace korvanel::testing
