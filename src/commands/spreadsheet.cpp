/*
 * Which cells spreadsheets change (see spreadsheet.h). The rule errs on the
 * side of protecting: a cell made only of digits and the characters numbers,
 * dates, times, fractions, percentages and amounts are written with, holding
 * at least one digit, is protected unless it is a plain whole number without
 * a leading zero (which comes back as written); so are the truth values and
 * every cell that begins as a formula does.
 */
#include "commands/spreadsheet.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korvanel::spreadsheet {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool sameWord(std::string_view text, std::string_view upper) {
    return text.size() == upper.size() &&
           std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

// A whole number as a spreadsheet writes it back: no sign, no leading zero.
bool plainWholeNumber(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit) &&
           (text.size() == 1 || text[0] != '0') && text.size() <= 15;
}

}  // namespace

bool changedBySpreadsheets(std::string_view text) {
    if (text.empty()) return false;
    if (std::string_view("=+-@").find(text.front()) != std::string_view::npos) return true;
    // Blanks around a value are dropped by some spreadsheets.
    if (text.front() == ' ' || text.back() == ' ') {
        const std::size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos) return false;
        const std::size_t last = text.find_last_not_of(' ');
        if (changedBySpreadsheets(text.substr(first, last - first + 1))) return true;
    }
    for (const std::string_view word : {"TRUE", "FALSE", "WAHR", "FALSCH", "VRAI", "FAUX"}) {
        if (sameWord(text, word)) return true;
    }
    if (plainWholeNumber(text)) return false;
    bool digit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            digit = true;
        } else if (std::string_view(".,/:-+%$ ()").find(c) == std::string_view::npos &&
                   !((c == 'e' || c == 'E') && i > 0) && !(static_cast<unsigned char>(c) >= 0x80)) {
            return false;
        }
    }
    return digit;
}

std::string protectedCell(std::string_view text) {
    if (!changedBySpreadsheets(text)) return std::string(text);
    std::string cell = "=\"";
    for (const char c : text) {
        if (c == '"') cell += '"';
        cell += c;
    }
    cell += '"';
    return cell;
}

std::optional<std::string> formulaText(std::string_view cell) {
    if (cell.size() < 3 || cell.substr(0, 2) != "=\"" || cell.back() != '"') return std::nullopt;
    const std::string_view inner = cell.substr(2, cell.size() - 3);
    std::string text;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '"') {
            if (i + 1 >= inner.size() || inner[i + 1] != '"') return std::nullopt;
            ++i;
        }
        text += inner[i];
    }
    return text;
}

}  // namespace korvanel::spreadsheet
