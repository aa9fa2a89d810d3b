// The fast load against the plain rules it must keep: lines cut from many
// made-up byte strings exactly as a byte-by-byte reader of the rules cuts
// them, a first line that is an entry's record line included, and the
// entries a command reads from the same bytes; the rating column of every
// byte value; a table that held a larger catalogue, and an edit's leftovers,
// left as empty as a new one after a smaller load; the table's texts staying
// put as more are stored; and tables that hold their own lines apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/table.h"
#include "console/textrules.h"
#include "menu/session.h"
#include "support/reference_lines.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::resetState;
using testing::storedText;

// A fixed generator, so every run sees the same cases.
struct Lcg {
    std::uint64_t s;
    unsigned below(unsigned n) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>(s >> 33) % n;
    }
};

// Bytes mostly from the ones the rules treat specially, in runs long enough
// to cross the lengths where a text leaves its inline buffer.
std::string madeUpBytes(Lcg& g) {
    static const char kAlphabet[] = {'a', 'b', '\r', '\n', '\0', '\x1a', ' ', '7', '\xff'};
    std::string bytes;
    const unsigned length = g.below(120);
    for (unsigned i = 0; i < length; ++i) {
        const unsigned pick = g.below(40);
        if (pick < 9 && (pick != 5 || g.below(4) == 0)) {
            bytes.push_back(kAlphabet[pick]);
        } else {
            bytes.append(g.below(20), static_cast<char>('c' + g.below(20)));
        }
    }
    return bytes;
}

TEST(CatalogueReading, CutsLinesAsTheByteByByteRulesDo) {
    Lcg g{7};
    for (int n = 0; n < 3000; ++n) {
        // Every third begins as a record line does, with volume 1 (an entry)
        // or 0 (the sentinel's).
        const std::string start = n % 3 == 0 ? (n % 2 == 0 ? "  1SF3" : "  0SF3") : "";
        const std::string bytes = start + madeUpBytes(g);
        SCOPED_TRACE(::testing::PrintToString(bytes));
        std::string tail;
        const std::vector<std::string> expected = testing::referenceTable(bytes, &tail);

        resetState();
        loadFromBytes(session().table, bytes);
        std::vector<std::string> loaded;
        for (int i = 0; i < session().table.lineCount; ++i)
            loaded.emplace_back(session().table.Catalogue[i].line);
        ASSERT_EQ(loaded, expected);
        ASSERT_EQ(session().table.tailBytes, tail);
        // The entries alone, as a command reads them with no table of its own.
        const std::vector<std::string> entries(expected.begin() + (expected.empty() ? 0 : 1),
                                               expected.end());
        ASSERT_EQ(entryLines(bytes), entries);
    }
}

// Tables are values of their own: loading, changing and writing one leaves
// another, and the session's, as they were.
TEST(CatalogueReading, TablesAreIndependentOfEachOtherAndOfTheSession) {
    resetState();
    const std::string sessionBytes = std::string(kSentinelLine) + "\r\n  9HM0Holiday\r\n";
    loadFromBytes(session().table, sessionBytes);
    const std::string first = std::string(kSentinelLine) + "\r\n  1SF3Alien\r\n\x1atail";
    const std::string second = "  2DR1Heat\r\n  3CM2Airplane\r\n";
    const auto a = std::make_unique<Table>();
    const auto b = std::make_unique<Table>();
    loadFromBytes(*a, first);
    loadFromBytes(*b, second);
    ASSERT_TRUE(appendEntry(*b, "  4FA1Babe").ok());
    EXPECT_EQ(catalogueBytes(*a), first);
    EXPECT_EQ(a->lineCount, 2);
    EXPECT_EQ(catalogueBytes(*b), std::string(kSentinelLine) + "\r\n" + second + "  4FA1Babe\r\n");
    EXPECT_EQ(catalogueBytes(session().table), sessionBytes);
    EXPECT_EQ(entryLines(catalogueBytes(*b)),
              (std::vector<std::string>{"  2DR1Heat", "  3CM2Airplane", "  4FA1Babe"}));
}

TEST(CatalogueReading, ManyNulsAcrossLinesAndPastTheLastSlot) {
    std::string bytes = std::string(kSentinelLine) + "\r\n";
    for (int i = 1; i <= 760; ++i) {
        bytes += (i % 3 == 0 ? std::string("  1AB\0"
                                           "3Ti\0tle",
                                           13)
                             : std::string("  2CD4Plain"));
        bytes += i % 5 == 0 ? std::string("\n\0\r", 3) : std::string("\r\n");
        if (i % 7 == 0) bytes.push_back('\0');
    }
    bytes.append("\0\0", 2);
    std::string tail;
    const std::vector<std::string> expected = testing::referenceTable(bytes, &tail);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kSlotCount));

    resetState();
    loadFromBytes(session().table, bytes);
    ASSERT_EQ(session().table.lineCount, kSlotCount);
    for (int i = 0; i < kSlotCount; ++i)
        ASSERT_EQ(std::string_view(session().table.Catalogue[i].line), expected[i]) << i;
    EXPECT_EQ(session().table.tailBytes, tail);
    EXPECT_EQ(session().table.Catalogue[3].title, "Title");
    EXPECT_EQ(session().table.Catalogue[3].ratingNumber, 3);
}

TEST(CatalogueReading, RatingColumnOfEveryByteIsItsLeadingNumber) {
    static const char* const kLabels[] = {" -- ", " G  ", " PG ", "PG13", " R  ", "NC17"};
    std::string bytes = std::string(kSentinelLine) + "\r\n";
    for (int b = 0; b < 256; ++b) {
        if (b == '\r' || b == '\n' || b == '\0' || b == 0x1a)
            continue;  // those end or leave the line
        bytes += std::string("  1AB") + static_cast<char>(b) + "T\r\n";
    }
    resetState();
    loadFromBytes(session().table, bytes);
    for (int i = 1; i < session().table.lineCount; ++i) {
        const Slot& s = session().table.Catalogue[i];
        const std::string digit(s.line.substr(5, 1));
        SCOPED_TRACE("rating byte " + std::to_string(static_cast<unsigned char>(digit[0])));
        const float expected = storedNumber(leadingNumber(digit));
        EXPECT_EQ(s.ratingNumber, expected);
        const std::string label =
            expected >= 0 && expected <= 5 && expected == static_cast<int>(expected)
                ? kLabels[static_cast<int>(expected)]
                : "";
        EXPECT_EQ(s.ratingLabel, label);
        EXPECT_EQ(s.title, "T");
    }
}

TEST(CatalogueReading, SmallerLoadLeavesNothingOfTheLargerOne) {
    resetState();
    loadFromBytes(session().table,
                  std::string(kSentinelLine) +
                      "\r\n  1AB3A title longer than sixteen\r\n  2CD4Two\r\n  3EF5Three\r\n");
    // Each slot holds one leftover of its own, so a text the clearing
    // overlooks shows wherever it was left.
    const std::string scratch = "Scratch text of an edit, long enough";
    for (int i = 0; i < 600; ++i) {
        EditColumns& s = editColumns(session().table, i);
        switch (i % 4) {
            case 0:
                s.newVolume = storedText(scratch);
                break;
            case 1:
                s.newCode = storedText(scratch);
                break;
            case 2:
                s.newRating = storedText(scratch);
                break;
            default:
                s.newTitle = storedText(scratch);
                break;
        }
    }
    session().table.Catalogue[700].volume = "old";
    session().table.Catalogue[701].typeCode = "ST";
    session().table.Catalogue[702].ratingLabel = "NC17";
    session().table.Catalogue[703].title = storedText(scratch);
    session().table.Catalogue[704].line = storedText(scratch);
    session().table.Catalogue[705].ratingNumber = 4;
    session().table.Catalogue[706].titleLength = 9;

    loadFromBytes(session().table, std::string(kSentinelLine) + "\r\n  7GH1Only\r\n");
    ASSERT_EQ(session().table.lineCount, 2);
    const Slot& only = session().table.Catalogue[1];
    EXPECT_EQ(only.line, "  7GH1Only");
    EXPECT_EQ(only.volume, "  7");
    EXPECT_EQ(only.typeCode, "GH");
    EXPECT_EQ(only.ratingNumber, 1);
    EXPECT_EQ(only.ratingLabel, " G  ");
    EXPECT_EQ(only.titleLength, 4);
    EXPECT_EQ(only.title, "Only");
    for (int i = 0; i < kSlotCount; ++i) {
        const Slot& s = session().table.Catalogue[i];
        SCOPED_TRACE("slot " + std::to_string(i));
        if (i >= 2) {
            ASSERT_EQ(s.line, "");
            ASSERT_EQ(s.volume, "");
            ASSERT_EQ(s.typeCode, "");
            ASSERT_EQ(s.ratingLabel, "");
            ASSERT_EQ(s.title, "");
            ASSERT_EQ(s.ratingNumber, 0);
            ASSERT_EQ(s.titleLength, 0);
        }
        const EditColumns& e = editColumns(session().table, i);
        ASSERT_EQ(e.newVolume, "");
        ASSERT_EQ(e.newCode, "");
        ASSERT_EQ(e.newRating, "");
        ASSERT_EQ(e.newTitle, "");
    }
}

// The table's texts never move while the state lives: every text, the
// loaded ones and those stored since, must read the same after many more
// have been stored, and a line stored over a loaded one leaves that slot's
// derived columns as the load set them.
TEST(TableTexts, EveryTextReadsTheSameAfterManyMoreAreStored) {
    resetState();
    loadFromBytes(session().table,
                  std::string(kSentinelLine) + "\r\n  1AB3First\r\n  2CD4Second\r\n");
    const Text firstTitle = session().table.Catalogue[1].title;
    const char* const firstTitleBytes = firstTitle.view().data();
    session().table.Catalogue[1].line = storedText("  9ZZ5Replaced");
    std::vector<std::string> stored;
    for (int i = 3; i < kSlotCount; ++i) {
        stored.push_back(std::string(static_cast<std::size_t>(i % 90), 'a' + i % 26) + "#" +
                         std::to_string(i));
        session().table.Catalogue[i].line = storedText(stored.back());
    }
    EXPECT_EQ(session().table.Catalogue[1].title.view().data(), firstTitleBytes)
        << "a loaded text moved";

    EXPECT_EQ(session().table.Catalogue[0].line, kSentinelLine);
    EXPECT_EQ(session().table.Catalogue[1].line, "  9ZZ5Replaced");
    EXPECT_EQ(session().table.Catalogue[1].title, "First");
    EXPECT_EQ(session().table.Catalogue[1].volume, "  1");
    EXPECT_EQ(firstTitle, "First");
    EXPECT_EQ(session().table.Catalogue[2].line, "  2CD4Second");
    EXPECT_EQ(session().table.Catalogue[2].title, "Second");
    for (int i = 3; i < kSlotCount; ++i) {
        ASSERT_EQ(session().table.Catalogue[i].line, stored[static_cast<std::size_t>(i - 3)]) << i;
    }
    // A text stored from another text's own bytes.
    editColumns(session().table, 2).newTitle = storedText(session().table.Catalogue[2].title);
    EXPECT_EQ(editColumns(session().table, 2).newTitle, "Second");
}

}  // namespace
}  // namespace korvanel
