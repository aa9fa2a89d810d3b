/*
 * The encoding of report files (see file_encoding.h).
 */
#include "reports/file_encoding.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "console/cp437.h"
#include "settings.h"

namespace korvanel::reports {

namespace {

bool sameWord(std::string_view a, std::string_view b) {
    // The size test must come first: this form of std::equal reads as many characters from b as a
    // has, so a shorter b would be read past its end.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool reportFilesInUtf8(std::string_view setting, bool localeIsUtf8) {
    if (sameWord(setting, "cp437")) return false;
    if (sameWord(setting, "utf-8") || sameWord(setting, "utf8")) return true;
    // Any other setting, the empty one included, leaves the choice to the locale.
    return localeIsUtf8;
}

bool reportFilesInUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return reportFilesInUtf8(settings().reportEncoding,
                             codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0);
}

std::string utf8FileText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, byte 130 (é) would be -126, pass the test below and be copied as
        // it is; unsigned, it goes to the conversion.
        const auto b = static_cast<unsigned char>(c);
        if (b < 128) {
            out += c;
        } else {
            out += cp437::utf8(cp437::toUnicode(b));
        }
    }
    return out;
}

}  // namespace korvanel::reports
