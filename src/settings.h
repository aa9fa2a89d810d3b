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
 *   KORVANEL_HISTORY         how many earlier versions a save keeps (100; 0
 *                            for none; a value that is not a whole number
 *                            keeps the default)
 *   NO_COLOR                 set and not empty: the screens in monochrome, as on
 *                            a terminal without colour
 *
 * Nothing else reads these variables. Until settings are applied the
 * defaults hold (sound on, the default device, the default queue, 100
 * versions, colour).
 */
#pragma once

#include <string>

namespace korvanel {

inline constexpr int kDefaultHistoryVersions = 100;

struct Settings {
    bool sound = true;
    std::string audioDevice = "default";
    std::string printer;
    std::string printFormat;
    std::string catalogueFile;
    int historyVersions = kDefaultHistoryVersions;
    bool colour = true;
};

// The settings the environment gives now.
Settings settingsFromEnvironment();
// The settings in force.
const Settings& settings();
// Puts settings in force: main does it once at start-up, tests as they need.
void applySettings(Settings chosen);

}  // namespace korvanel
