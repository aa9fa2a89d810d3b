/*
 * The reports of menu options 1 to 5: searches by title, volume, type code
 * and rating, and the full list.
 *
 * Rules kept here:
 *  - entries 1 to lineCount-1 are examined in entry order; none is changed;
 *  - a title matches once when it holds the search text anywhere, letters
 *    compared without regard to case; an empty title text ends the search
 *    at once; each title is upper-cased once and searched in one pass, so a
 *    huge title costs its length, not its length times the text's;
 *  - an end the user asks for (a signal) is taken between entries, so a
 *    report over a hostile catalogue never holds it back;
 *  - volumes compare by their leading numbers kept in single precision;
 *  - type-code and rating texts are upper-cased once when read, and compared
 *    exactly (the code column upper-cased, the rating label as it stands);
 *  - on the screen the four searches page by their counters and the list
 *    by its own (see layout.h): every record line is seen on some page.
 */
#include "reports/searches.h"

#include <algorithm>
#include <functional>
#include <string>

#include "catalogue/table.h"
#include "console/console.h"
#include "console/textrules.h"
#include "reports/layout.h"

namespace korvanel {

namespace {

// One past the last entry number.
int entryEnd(const Table& table) {
    return std::clamp(table.lineCount, 1, kSlotCount);
}

// Clears the screen and reads the search text after a prompt at row 10.
std::string askAt10(const char* prompt) {
    clearScreen();
    moveCursor(10, 10);
    return readLine(prompt);
}

using TitleSearcher = std::boyer_moore_horspool_searcher<std::string::const_iterator>;

bool titleHolds(std::string_view title, const TitleSearcher& wanted) {
    const std::string upper = upperCase(title);
    return std::search(upper.begin(), upper.end(), wanted) != upper.end();
}

// The rating label a typed (upper-cased) rating text stands for.
std::string ratingLabelFor(const std::string& text) {
    if (text == "G") return " G  ";
    if (text.empty() || text == "--") return " -- ";
    if (text == "R") return " R  ";
    if (text == "PG") return " PG ";
    return text;
}

}  // namespace

void searchByTitle(const Table& table, int& pageCount) {
    clearScreen();
    moveCursor(10, 10);
    writeLine("Type in search string for title...");
    moveCursor(11, 10);
    const std::string text = readLine("");
    if (text.empty()) return;
    const std::string wanted = upperCase(text);
    const TitleSearcher searcher(wanted.begin(), wanted.end());
    printReportHeader();
    for (int i = 1; i < entryEnd(table); ++i) {
        checkEndRequest();
        if (titleHolds(table.Catalogue[i].title, searcher)) {
            writeSearchLine(table, i, pageCount);
        }
        pageCheck(pageCount);
    }
    finishReport();
}

void searchByVolume(const Table& table, int& pageCount) {
    const std::string text = askAt10("Enter Tape Volume Number: ");
    const float wanted = storedNumber(leadingNumber(text));
    printReportHeader();
    for (int i = 1; i < entryEnd(table); ++i) {
        checkEndRequest();
        if (storedNumber(leadingNumber(table.Catalogue[i].volume)) == wanted) {
            writeSearchLine(table, i, pageCount);
        }
        pageCheck(pageCount);
    }
    finishReport();
}

void searchByCode(const Table& table, int& pageCount) {
    const std::string code = upperCase(askAt10("Enter Code to search for: "));
    printReportHeader();
    for (int i = 1; i < entryEnd(table); ++i) {
        checkEndRequest();
        if (upperCase(table.Catalogue[i].typeCode) == code) {
            writeSearchLine(table, i, pageCount);
        }
        pageCheck(pageCount);
    }
    finishReport();
}

void searchByRating(const Table& table, int& pageCount) {
    const std::string rating = ratingLabelFor(upperCase(askAt10("Enter Rating to search for: ")));
    printReportHeader();
    for (int i = 1; i < entryEnd(table); ++i) {
        checkEndRequest();
        if (table.Catalogue[i].ratingLabel == rating) {
            writeSearchLine(table, i, pageCount);
        }
        pageCheck(pageCount);
    }
    finishReport();
}

void listAllEntries(const Table& table) {
    clearScreen();
    printReportHeader();
    int onPage = 0;
    for (int i = 1; i < entryEnd(table); ++i) {
        checkEndRequest();
        writeListLine(table, i, onPage);
        pageCheck(onPage);
    }
    finishReport();
}

}  // namespace korvanel
