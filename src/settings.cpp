/*
 * The settings in force (see settings.h) and reading them from the
 * environment. An empty value counts as unset.
 *
 * Process-wide: the settings in force (gSettings), put in force once at
 * start and asked by whichever layer a setting concerns; they hold for the
 * whole run, across restarts.
 */
#include "settings.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace korvanel {

namespace {

Settings gSettings;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// A count of versions: digits only, nothing around them, at most the
// accepted most; nullopt otherwise.
std::optional<int> versionCount(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
    const std::string_view digits = std::string_view(text).substr(first);
    if (digits.size() > 7) return std::nullopt;
    const int count = std::stoi(std::string(digits));
    if (count > kMostHistoryVersions) return std::nullopt;
    return count;
}

}  // namespace

Settings settingsFromEnvironment() {
    Settings s;
    s.sound = environment("KORVANEL_SOUND") != "off";
    if (std::string device = environment("KORVANEL_AUDIO_DEVICE"); !device.empty())
        s.audioDevice = std::move(device);
    s.printer = environment("KORVANEL_PRINTER");
    s.printFormat = environment("KORVANEL_PRINT_FORMAT");
    s.catalogueFile = environment("KORVANEL_FILE");
    s.historyVersions = versionCount(environment("KORVANEL_HISTORY"));
    s.colour = environment("NO_COLOR").empty();
    s.articles = environment("KORVANEL_ARTICLES");
    s.reportEncoding = environment("KORVANEL_REPORT_ENCODING");
    return s;
}

Result<Settings> readSettings() {
    Settings s = settingsFromEnvironment();
    const std::string history = environment("KORVANEL_HISTORY");
    if (!history.empty() && !s.historyVersions) {
        return Failure::because("KORVANEL_HISTORY is \"" + history +
                                "\": it must be a whole number from 0 to " +
                                std::to_string(kMostHistoryVersions) +
                                ", the most versions the history keeps (0 keeps none)");
    }
    return s;
}

const Settings& settings() {
    return gSettings;
}

void applySettings(Settings chosen) {
    gSettings = std::move(chosen);
}

}  // namespace korvanel
