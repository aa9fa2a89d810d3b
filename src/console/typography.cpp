/*
 * The table of plain forms (see typography.h). Only characters that the code
 * page cannot hold are listed: a character it can hold is always stored as
 * itself. Every plain form is ASCII, so it is in the code page.
 */
#include "console/typography.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvanel::typography {

namespace {

// Sorted by character.
constexpr std::array<std::pair<char32_t, std::string_view>, 36> kPlain = {{
    {0x2000, " "},    // en quad
    {0x2001, " "},    // em quad
    {0x2002, " "},    // en space
    {0x2003, " "},    // em space
    {0x2004, " "},    // three-per-em space
    {0x2005, " "},    // four-per-em space
    {0x2006, " "},    // six-per-em space
    {0x2007, " "},    // figure space
    {0x2008, " "},    // punctuation space
    {0x2009, " "},    // thin space
    {0x200A, " "},    // hair space
    {0x2010, "-"},    // hyphen
    {0x2011, "-"},    // non-breaking hyphen
    {0x2012, "-"},    // figure dash
    {0x2013, "-"},    // en dash
    {0x2014, "-"},    // em dash
    {0x2015, "-"},    // horizontal bar
    {0x2018, "'"},    // left single quotation mark
    {0x2019, "'"},    // right single quotation mark
    {0x201A, "'"},    // single low-9 quotation mark
    {0x201B, "'"},    // single high-reversed-9 quotation mark
    {0x201C, "\""},   // left double quotation mark
    {0x201D, "\""},   // right double quotation mark
    {0x201E, "\""},   // double low-9 quotation mark
    {0x201F, "\""},   // double high-reversed-9 quotation mark
    {0x2026, "..."},  // horizontal ellipsis
    {0x202F, " "},    // narrow no-break space
    {0x2032, "'"},    // prime
    {0x2033, "\""},   // double prime
    {0x2039, "<"},    // single left-pointing angle quotation mark
    {0x203A, ">"},    // single right-pointing angle quotation mark
    {0x205F, " "},    // medium mathematical space
    {0x2212, "-"},    // minus sign
    {0x2215, "/"},    // division slash
    {0x3000, " "},    // ideographic space
    {0xFF07, "'"},    // fullwidth apostrophe
}};

static_assert(std::is_sorted(kPlain.begin(), kPlain.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));

}  // namespace

std::optional<std::string_view> plainForm(char32_t cp) {
    const auto at = std::lower_bound(kPlain.begin(), kPlain.end(), cp,
                                     [](const auto& entry, char32_t c) { return entry.first < c; });
    if (at == kPlain.end() || at->first != cp) return std::nullopt;
    return at->second;
}

}  // namespace korvanel::typography
