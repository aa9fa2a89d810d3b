/*
 * Stored text as printed and an entry's line (see display.h).
 */
#include "finding/display.h"

#include <langinfo.h>

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "console/cp437.h"

namespace korvanel::finding {

namespace {

// One character in the locale's character set, '?' where it has none.
void appendInLocale(char32_t cp, std::string& out) {
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    // A fresh state for each character, so none depends on what was converted before it.
    const std::size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(cp), &state);
    if (n == static_cast<std::size_t>(-1)) {
        out += '?';
        return;
    }
    // wcrtomb writes no ending zero for an ordinary character, so the length has to come from n.
    out.append(buffer, n);
}

// True when a locale's name gives UTF-8 as its character set
// ("C.UTF-8", "en_GB.utf8", "de_DE.UTF-8@euro").
bool namesUtf8(std::string_view locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = locale.substr(dot + 1);
    // Without an "@" the find gives npos and the whole rest is kept; "UTF-8@euro" is cut to
    // "UTF-8" and folds to "utf8".
    codeset = codeset.substr(0, codeset.find('@'));
    std::string folded;
    for (const char c : codeset)
        if (c != '-') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded == "utf8";
}

}  // namespace

Output outputForEnvironment() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        if (namesUtf8(value)) return Output::Utf8;
        // The first variable that is set and not empty decides, as in setlocale: LC_ALL=C wins
        // over LANG=en_GB.UTF-8.
        break;
    }
    // A C program starts in the "C" locale, so the user's must be set before nl_langinfo and
    // wcrtomb can follow it. The early UTF-8 return leaves the locale untouched.
    std::setlocale(LC_CTYPE, "");
    return outputForLocale();
}

Output outputForLocale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? Output::Utf8 : Output::Locale;
}

std::string shown(std::string_view bytes, Output output) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) {
            // Room for the backslash, the x, two hex digits and the ending zero: byte 10 becomes
            // \x0a, so a control byte cannot move the cursor or break the line.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", b);
            out += escape;
        } else if (b < 128) {
            out += c;
        } else if (output == Output::Utf8) {
            out += cp437::utf8(cp437::toUnicode(b));
        } else {
            appendInLocale(cp437::toUnicode(b), out);
        }
    }
    return out;
}

std::string entryLine(const Entry& entry, Output output) {
    char number[16];
    // Right-justified to three places, so 7 and 42 line up with 750; a longer number widens the
    // column and is not cut.
    std::snprintf(number, sizeof number, "%3d", entry.number);
    std::string line = number;
    line += "  ";
    line += shown(entry.volume, output);
    line += "  ";
    line += shown(entry.code, output);
    line += "  ";
    line += ratingLabel(entry.rating);
    line += "  ";
    line += shown(entry.title, output);
    return line;
}

}  // namespace korvanel::finding
