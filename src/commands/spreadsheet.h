/*
 * Cells that spreadsheets change. A spreadsheet that opens a CSV file turns
 * a cell that looks like a number, a date, a truth value or a formula into
 * one ("007" becomes 7, "1/2" the second of January, "+1" 1, "=X" a formula),
 * and writes that back when the file is saved again. The export for
 * spreadsheets writes such a cell as the formula of its text, ="007", which
 * every spreadsheet keeps as the text (and writes back either as the text or
 * as the same formula); the import reads a cell written ="…" as its text.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvanel::spreadsheet {

// True when a spreadsheet would take the cell's text for something other
// than text.
bool changedBySpreadsheets(std::string_view text);
// The cell to write for text: the text itself, or ="text" (quotes in it
// doubled) when a spreadsheet would change it.
std::string protectedCell(std::string_view text);
// The text of a cell written ="text" (quotes in it doubled); nullopt for a
// cell of any other form, which is read as it stands.
std::optional<std::string> formulaText(std::string_view cell);

}  // namespace korvanel::spreadsheet
