/*
 * The program's settings: the environment variables it reads, read once at
 * start-up into one value that the console, the chime, the terminal and the
 * printer take from.
 *
 *   KORVANEL_SOUND=off       no menu chime, and no wait for it
 *   KORVANEL_AUDIO_DEVICE    the ALSA device for the chime ("default")
 *   KORVANEL_PRINTER         the print queue ("": the user's or system's default)
 *   KORVANEL_PRINT_FORMAT    raw or text: the form print jobs take ("": by queue)
 *   KORVANEL_FILE            the catalogue when -f/--file does not name one
 *                            ("": videos.dat)
 *   KORVANEL_HISTORY         the most earlier versions the history keeps, a
 *                            whole number from 0 (none) to 1000000 (unset:
 *                            no cap beyond the thinning by age; any other
 *                            value is refused)
 *   NO_COLOR                 set and not empty: the screens in monochrome, as on
 *                            a terminal without colour
 *   KORVANEL_ARTICLES        the leading articles a title order ignores,
 *                            comma-separated ("": a list for seven languages)
 *   KORVANEL_REPORT_ENCODING cp437: report files hold the code page's bytes
 *                            whatever the locale; utf-8: UTF-8 whatever the
 *                            locale ("" or another value: UTF-8 under a UTF-8
 *                            locale, the code page's bytes under any other)
 *
 * Nothing else reads these variables. Until settings are applied the
 * defaults hold (sound on, the default device, the default queue, no cap on
 * the history, colour).
 */
#pragma once

#include <optional>
#include <string>

#include "failure.h"

namespace korvanel {

// The range KORVANEL_HISTORY accepts.
inline constexpr int kMostHistoryVersions = 1000000;

struct Settings {
    bool sound = true;
    std::string audioDevice = "default";
    std::string printer;
    std::string printFormat;
    std::string catalogueFile;
    // The most versions the history keeps; nullopt: no cap beyond its thinning.
    std::optional<int> historyVersions;
    bool colour = true;
    std::string articles;
    std::string reportEncoding;
};

// The settings the environment gives now, a refused value leaving its
// setting at the default.
Settings settingsFromEnvironment();
// The same, or the failure naming a setting whose value is refused, the
// value and what it accepts.
Result<Settings> readSettings();
// The settings in force.
const Settings& settings();
// Puts settings in force: main does it once at start-up, tests as they need.
void applySettings(Settings chosen);

}  // namespace korvanel
