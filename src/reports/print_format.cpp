/*
 * The choice between a raw and a text print job, and the report as text
 * (see print_format.h).
 */
#include "reports/print_format.h"

#include <string>

#include "console/cp437.h"
#include "console/textrules.h"

namespace korvanel::printer {

std::optional<PrintFormat> formatSetting(std::string_view value) {
    if (value.empty()) return PrintFormat::Automatic;
    if (value == "raw") return PrintFormat::Raw;
    if (value == "text") return PrintFormat::Text;
    return std::nullopt;
}

PrintFormat formatForQueue(std::string_view makeAndModel, bool takesText) {
    if (!takesText || makeAndModel == "Local Raw Printer" ||
        upperCase(makeAndModel).find("TEXT-ONLY") != std::string::npos)
        return PrintFormat::Raw;
    return PrintFormat::Text;
}

std::string reportText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    bool lineStart = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::string_view rest = bytes.substr(i);
        if (rest.starts_with("\r\n")) {
            out += '\n';
            ++i;
            lineStart = true;
            continue;
        }
        // The form feed line ends the page; its own line end would start
        // the next page with an empty line.
        if (lineStart && rest.starts_with("\f\r\n")) {
            out += '\f';
            i += 2;
            continue;
        }
        out += cp437::utf8(cp437::toUnicode(static_cast<unsigned char>(bytes[i])));
        lineStart = false;
    }
    return out;
}

}  // namespace korvanel::printer
