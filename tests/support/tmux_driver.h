/*
 * Drives the built program in a real terminal: a private tmux server at
 * 80x25 (escape-time 0, no status line), keys sent with send-keys, the
 * screen read with capture-pane. Tests wait for expected text rather than
 * sleeping a fixed time, each wait up to kWaitMs unless told; to show that
 * something did not happen, they type a marker after it and wait for the
 * marker's echo. Every tmux call is made without a shell. A test that makes
 * a session begins with KORVANEL_NEEDS("tmux") (support/tools.h).
 */
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/waiting.h"

namespace korvanel::testing {

// One cell as tmux shows it: the character (UTF-8) and colour numbers 0..15
// (-1 for the terminal's default), with bold and reverse video.
struct TermCell {
    std::string ch = " ";
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool reverse = false;
};

struct TmuxSession {
    // Starts program (default: the built korvanel) in workdir, with extra
    // environment settings ("NAME=value"). KORVANEL_SOUND=off, LC_ALL=C.UTF-8
    // and an empty NO_COLOR are added unless env sets them itself.
    explicit TmuxSession(const std::filesystem::path& workdir, std::vector<std::string> env = {},
                         std::vector<std::string> program = {}, int cols = 80, int rows = 25);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // tmux key names: "Enter", "Escape", "Left", "BSpace", "C-c", "F1", ...
    void sendKeys(const std::vector<std::string>& keys);
    // Literal text, typed as it stands.
    void sendText(std::string_view text);
    // Bytes pasted as they stand (paste-buffer -r: no line feed becomes a CR),
    // delivered to the program as fast as the terminal takes them.
    void paste(std::string_view bytes);
    void typeLine(std::string_view text);  // text then Enter

    std::vector<std::string> lines();            // the visible rows as text
    std::vector<std::vector<TermCell>> cells();  // the visible rows, cell by cell
    std::string screen();                        // rows joined by '\n', for messages

    // Waits until text appears anywhere on the screen (or at row, 1-based).
    bool waitForText(std::string_view text, int timeoutMs = kWaitMs, int row = 0);
    bool waitForGone(std::string_view text, int timeoutMs = kWaitMs);
    // Types marker and waits for its echo (at row when given): once it shows,
    // the program has dealt with every key typed before it, so what those
    // keys did not do has not happened. The caller takes the marker away.
    bool echoMarker(std::string_view marker, int row = 0);
    // Waits until the program has read every byte typed into its terminal
    // (none left waiting in the terminal's input), for keys that show nothing.
    bool waitForInputTaken();
    // Waits for the program to end; its exit status (128 + the signal when a
    // signal killed it, which exitSignal then holds).
    std::optional<int> waitForExit(int timeoutMs = kWaitMs);
    bool running();
    void resize(int cols, int rows);
    // A tmux format expanded for the pane ("#{alternate_on}", "#{cursor_flag}").
    std::string format(const std::string& fmt);
    // How many times the terminal bell has rung (rings close together may
    // count once).
    int bells();
    // The cursor's position, 1-based: {row, column}.
    std::pair<int, int> cursor();
    // The program's process id (for signals).
    int pid();

    std::string socket;
    std::filesystem::path configFile;
    int exitSignal = 0;  // set by waitForExit: the signal that killed the program, or 0

  private:
    std::optional<int> exitStatus();  // nullopt while the program runs
    int cols_ = 80;
    int rows_ = 25;
    int programPid_ = 0;
    std::string socketPath_;
};

// Waits for the prompt, then types text and Enter; a fatal failure, and
// nothing typed, when the prompt does not come.
void answer(TmuxSession& s, std::string_view prompt, std::string_view text);
// One turn of a conversation: the prompt waited for and the line typed to it
// (none: the turn only waits).
struct Turn {
    std::string_view prompt;
    const char* text = nullptr;
};
// Answers each prompt in turn, up to the first that does not come.
void converse(TmuxSession& s, const std::vector<Turn>& turns);

// A cell's colours as the program's text-mode numbers (0 black, 1 blue,
// 4 red, 14 yellow): tmux reports ANSI order (1 red, 4 blue), so red and
// blue, and cyan and brown, trade places. The terminal's default colours
// count as 7 on 0; bold makes a foreground of 0..7 bright (as on an
// 8-colour terminal) and reverse video swaps the two.
struct PcColours {
    int fg = 7;
    int bg = 0;
    bool operator==(const PcColours&) const = default;
};
PcColours pcColours(const TermCell& cell);
// One ANSI colour number (0..15) as the text-mode number; others unchanged.
int pcColour(int ansi);

// How a command of the built program ended: its exit status (-1 when a
// signal ended it) and what it wrote.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built program with args in workdir as a script would, without a
// terminal: standard input from /dev/null, standard output and error to
// files, TERM removed, env ("NAME=value") added to the environment.
Finished runCommand(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {});

// The same in two steps, for a test that acts while the command runs: started
// (under the commands in before, such as a tracer, when given), then waited
// for, up to timeoutMs when that is not negative; one still running then is
// killed and has status -2.
struct StartedCommand {
    pid_t pid = 0;
    std::filesystem::path outputs;  // the folder of its standard output and error
    std::string problem;            // why it could not be started
    StartedCommand() = default;
    StartedCommand(const StartedCommand&) = delete;
    StartedCommand& operator=(const StartedCommand&) = delete;
    ~StartedCommand();
};
std::unique_ptr<StartedCommand> startCommand(const std::filesystem::path& workdir,
                                             const std::vector<std::string>& args,
                                             const std::vector<std::string>& env = {},
                                             const std::vector<std::string>& before = {});
Finished finishCommand(std::unique_ptr<StartedCommand> started, int timeoutMs = -1);

// The built program's path: the one registered by the test binary (from
// its KORVANEL_BINARY compile definition), else the environment setting
// KORVANEL_BINARY, else build/korvanel.
std::filesystem::path programPath();
void registerProgramPath(const char* path);

#ifdef KORVANEL_BINARY
namespace detail {
inline const bool kProgramPathRegistered = (registerProgramPath(KORVANEL_BINARY), true);
}
#endif

}  // namespace korvanel::testing
