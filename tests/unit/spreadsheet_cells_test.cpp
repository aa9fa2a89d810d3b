// Cells that spreadsheets would turn into numbers, dates, truth values or
// formulas, and the ="…" form that keeps them as text.
#include <gtest/gtest.h>

#include "commands/spreadsheet.h"

namespace korvanel {
namespace {

// Checks the cell rules on tables of example texts, with no file or shared state.
// changedBySpreadsheets picks out the texts at risk, protectedCell wraps such a text and leaves a
// plain word like Heat alone, and formulaText takes the wrapping off again or answers nullopt for
// a cell of another form.
TEST(SpreadsheetCells, WhatASpreadsheetWouldChangeIsProtected) {
    struct Case {
        const char* text;
        bool changed;
    };
    const Case cases[] = {
        {"007", true},
        {"7", false},
        {"120", false},
        {"0", false},
        {"1/2", true},
        {"9-5", true},
        {"1e5", true},
        {"1E5", true},
        {"10:30", true},
        {"1.5", true},
        {"1,000", true},
        {"50%", true},
        {"$5", true},
        {"(12)", true},
        {"TRUE", true},
        {"false", true},
        {"=X", true},
        {"+1", true},
        {"-", true},
        {"@home", true},
        {" 42", true},
        {"42 ", true},
        {"DR", false},
        {"Heat", false},
        {"2001: A Space Odyssey", false},
        {"Se7en", false},
        {"1941", false},
        {"e5", false},
        {"", false},
        {"   ", false},
        {"Amélie", false},
        {"12 Angry Men", false},
        {"8 1/2", true},
        {"4-3-2-1", true},
    };
    // The text is printed between quotes so that a failure on " 42" can be told from one on "42 ".
    for (const Case& c : cases)
        EXPECT_EQ(spreadsheet::changedBySpreadsheets(c.text), c.changed) << '"' << c.text << '"';
}

TEST(SpreadsheetCells, AProtectedCellReadsBackAsItsText) {
    for (const char* text : {"007", "1/2", "=X", "=say \"hi\"", "-\"", "+1", "TRUE"}) {
        // A quote in the text is doubled inside the form: =say "hi" becomes ="=say ""hi""", and
        // reading it back halves the quotes again.
        const std::string cell = spreadsheet::protectedCell(text);
        EXPECT_EQ(cell.substr(0, 2), "=\"") << text;
        EXPECT_EQ(spreadsheet::formulaText(cell), std::optional<std::string>(text)) << cell;
    }
    EXPECT_EQ(spreadsheet::protectedCell("Heat"), "Heat");
    EXPECT_EQ(spreadsheet::formulaText("=\"007\""), std::optional<std::string>("007"));
    EXPECT_EQ(spreadsheet::formulaText("=\"say \"\"hi\"\"\""),
              std::optional<std::string>("say \"hi\""));
}

TEST(SpreadsheetCells, OtherCellsAreNotTakenForFormulas) {
    // Near misses: in ="a"b" the inner quote is not doubled, =" has one quote where two are
    // needed, and = "007" has a blank after the equals sign.
    for (const char* cell : {"=SUM(A1)", "=\"", "=\"a\"b\"", "=\"a", "\"007\"", "= \"007\"", "007"})
        EXPECT_EQ(spreadsheet::formulaText(cell), std::nullopt) << cell;
}

}  // namespace
}  // namespace korvanel
