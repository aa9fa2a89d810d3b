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

// A count of versions: digits only, up to a million; nullopt otherwise.
std::optional<int> versionCount(const std::string& text) {
    if (text.empty() || text.size() > 7 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::min(std::stoi(text), 1000000);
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
    s.historyVersions =
        versionCount(environment("KORVANEL_HISTORY")).value_or(kDefaultHistoryVersions);
    s.colour = environment("NO_COLOR").empty();
    s.articles = environment("KORVANEL_ARTICLES");
    s.reportEncoding = environment("KORVANEL_REPORT_ENCODING");
    return s;
}

const Settings& settings() {
    return gSettings;
}

void applySettings(Settings chosen) {
    gSettings = std::move(chosen);
}

}  // namespace korvanel
