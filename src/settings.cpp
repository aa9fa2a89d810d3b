/*
 * The settings in force (see settings.h) and reading them from the
 * environment. An empty value counts as unset.
 */
#include "settings.h"

#include <cstdlib>
#include <string_view>
#include <utility>

namespace korvanel {

namespace {

Settings gSettings;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

Settings settingsFromEnvironment() {
    Settings s;
    s.sound = environment("KORVANEL_SOUND") != "off";
    if (std::string device = environment("KORVANEL_AUDIO_DEVICE"); !device.empty())
        s.audioDevice = std::move(device);
    s.printer = environment("KORVANEL_PRINTER");
    s.printFormat = environment("KORVANEL_PRINT_FORMAT");
    s.colour = environment("NO_COLOR").empty();
    return s;
}

const Settings& settings() {
    return gSettings;
}

void applySettings(Settings chosen) {
    gSettings = std::move(chosen);
}

}  // namespace korvanel
