/*
 * The tmux driver: one private tmux server per session, on its own socket
 * and with a generated configuration (no escape delay, no status line, the
 * pane kept after the program ends so its exit status can be read).
 *
 * Every tmux call is spawned with an argument vector, never through a shell;
 * the program itself is started through env(1) with two or more arguments so
 * that tmux execs it directly as well. capture-pane's SGR output is parsed
 * into cells with ANSI colour numbers; pcColours turns them into the
 * program's text-mode numbers.
 */
#include "support/tmux_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs the program under test in two ways: inside a tmux pane, where a test can type and look at
// the screen, or as a plain child process whose output goes to files. The session's methods go
// through runTmux, and its reply is either parsed into cells, from which the row and text
// functions are built, or read as a single format value. Waits poll these readings through
// waitUntil. The session keeps the program's process id and the socket path from its start,
// because finding the exit status and cleaning up need them later. The plain route is startCommand
// followed by finishCommand, which share a StartedCommand that owns the child and its output
// folder.
extern char** environ;

namespace korvanel::testing {

namespace {

// The pause between looks that each spawn a tmux client; the cheaper looks, by waitpid or ioctl,
// use 5 ms instead.
constexpr std::chrono::milliseconds kPoll(20);

// The status stays -1 when tmux was ended by a signal rather than by exiting.
struct RunResult {
    int status = -1;
    std::string out;
};

// The environment for tmux: ours, without a parent tmux's settings.
std::vector<std::string> tmuxEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // The names are matched with their '=', so a setting such as TMUX_TMPDIR, which decides
        // where sockets live, is still passed on.
        if (entry.starts_with("TMUX=") || entry.starts_with("TMUX_PANE=")) continue;
        env.emplace_back(entry);
    }
    return env;
}

// Runs tmux with the arguments; its standard output and exit status.
RunResult runTmux(const std::vector<std::string>& args, bool quiet) {
    std::vector<std::string> argvStore;
    // The pointers in argv and envp point into the strings of argvStore and envStore, so neither
    // store may change once its pointers have been taken.
    argvStore.reserve(args.size() + 1);
    argvStore.emplace_back("tmux");
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = tmuxEnvironment();
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps both pipe ends from leaking into the child; the copy that dup2 makes as
    // its standard output does not carry the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int rc = posix_spawnp(&child, "tmux", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to be closed before the read loop, or the read would never report
    // end of file.
    close(fds[1]);
    RunResult result;
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error(std::string("cannot run tmux: ") + std::strerror(rc) +
                                 " (a test that needs it begins with KORVANEL_NEEDS(\"tmux\")");
    }
    char buf[4096];
    // The pipe is drained before waitpid: a child with more output than the pipe holds would block
    // on writing and never end. An interrupted read is tried again; any other error ends the
    // output like end of file.
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            result.out.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The process id separates test binaries running at once, the counter separates sessions within
// one process, and the random number guards against leftovers of an earlier process with the same
// id. The destructor checks for the "korvanel-test-" prefix before it deletes a socket, so the two
// must change together.
std::string uniqueSocket() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    return "korvanel-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rd() % 1000000);
}

bool envHas(const std::vector<std::string>& env, std::string_view name) {
    for (const std::string& e : env) {
        // The '=' must follow the name directly: for the name LANG, the entry "LANGUAGE=en"
        // matches four characters but then has 'U', so it does not count.
        if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=')
            return true;
    }
    return false;
}

// The wait status of a process that has ended but not been reaped, from
// /proc (the last field of its stat line); nullopt for any other process.
std::optional<int> zombieStatus(int pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // The command name stands in parentheses and may itself hold spaces or ')', so the fields are
    // counted from the last ')'. Two characters on, past the space, comes the state letter.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    fields >> state;
    // Only a zombie's record is final. The number returned is in waitpid's encoding, to be taken
    // apart with WIFEXITED and its relatives: an exit status of 3 reads as 768.
    if (state != "Z") return std::nullopt;
    std::string field;
    std::string last;
    while (fields >> field) last = field;
    if (last.empty()) return std::nullopt;
    return std::stoi(last);
}

// Applies one SGR parameter list to the cell attributes.
void applySgr(const std::vector<int>& params, TermCell& attr) {
    // An escape without parameters (ESC [ m) is a full reset, the same as parameter 0.
    if (params.empty()) {
        attr = TermCell{};
        return;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int p = params[i];
        if (p == 0) {
            attr = TermCell{};
        } else if (p == 1) {
            attr.bold = true;
        } else if (p == 22) {
            attr.bold = false;
        } else if (p == 7) {
            attr.reverse = true;
        } else if (p == 27) {
            attr.reverse = false;
        } else if (p >= 30 && p <= 37) {
            attr.fg = p - 30;
        } else if (p == 39) {
            attr.fg = -1;
        } else if (p >= 40 && p <= 47) {
            attr.bg = p - 40;
        } else if (p == 49) {
            attr.bg = -1;
        } else if (p >= 90 && p <= 97) {
            attr.fg = p - 90 + 8;
        } else if (p >= 100 && p <= 107) {
            attr.bg = p - 100 + 8;
        } else if (p == 38 || p == 48) {
            int colour = -1;
            // The extended forms use up their own arguments, which would otherwise be taken for
            // attributes of their own. {38, 5, 9} sets the foreground to 9 and skips two entries;
            // {38, 5, 208} is outside the sixteen and gives -1, the same value as the default
            // colour.
            if (i + 2 < params.size() && params[i + 1] == 5) {
                colour = params[i + 2] < 16 ? params[i + 2] : -1;
                i += 2;
            } else if (i + 4 < params.size() && params[i + 1] == 2) {
                i += 4;  // true colour: not one of the sixteen
            }
            (p == 38 ? attr.fg : attr.bg) = colour;
        }
    }
}

// The length of the UTF-8 sequence a lead byte starts.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A continuation byte or an invalid lead counts as one byte, so parseRow moves forward on
    // malformed input too.
    return 1;
}

// One captured row (with escapes) as cells; attributes carry over rows.
std::vector<TermCell> parseRow(std::string_view row, TermCell& attr, int cols) {
    // Walks the row once: escapes change attr or are skipped, and each remaining UTF-8 sequence
    // becomes a cell with the attributes in force at that point. attr belongs to the caller, so
    // colours set in one row still hold at the start of the next.
    std::vector<TermCell> cells;
    std::size_t i = 0;
    while (i < row.size()) {
        const unsigned char c = static_cast<unsigned char>(row[i]);
        if (c == 0x1B) {
            if (i + 1 < row.size() && row[i + 1] == '[') {
                std::size_t j = i + 2;
                std::vector<int> params;
                int value = 0;
                bool have = false;
                while (j < row.size() && (std::isdigit(static_cast<unsigned char>(row[j])) ||
                                          row[j] == ';' || row[j] == ':')) {
                    if (row[j] == ';' || row[j] == ':') {
                        // A missing number counts as 0, so ESC [ ; 1 m gives {0, 1}: reset, then
                        // bold.
                        params.push_back(have ? value : 0);
                        value = 0;
                        have = false;
                    } else {
                        value = value * 10 + (row[j] - '0');
                        have = true;
                    }
                    ++j;
                }
                // The last number has no separator after it and is added here: ESC [ 1 ; 31 m has
                // pushed 1 in the loop and now gains 31. With neither digits nor separators the
                // list stays empty, which applySgr takes as a reset.
                if (have || !params.empty()) params.push_back(have ? value : 0);
                // Sequences with another final byte are consumed without effect.
                if (j < row.size() && row[j] == 'm') applySgr(params, attr);
                i = j + 1;
            } else if (i + 1 < row.size() && row[i + 1] == ']') {
                // An OSC string: skipped up to BEL or ESC backslash.
                std::size_t j = i + 2;
                while (j < row.size() && row[j] != '\a' &&
                       !(row[j] == 0x1B && j + 1 < row.size() && row[j + 1] == '\\'))
                    ++j;
                i = (j < row.size() && row[j] == '\a') ? j + 1 : j + 2;
            } else {
                i += 2;
            }
            continue;
        }
        // A sequence cut off by the end of the row is shortened to the bytes that are there.
        const std::size_t len = std::min(utf8Length(c), row.size() - i);
        TermCell cell = attr;
        cell.ch = std::string(row.substr(i, len));
        cells.push_back(cell);
        i += len;
    }
    // Exactly cols cells are returned, whatever was captured, so tests can index any column of a
    // row.
    if (static_cast<int>(cells.size()) > cols) cells.resize(static_cast<std::size_t>(cols));
    while (static_cast<int>(cells.size()) < cols) cells.push_back(TermCell{});
    return cells;
}

// A static inside the function is built on first use, so a path can be registered from another
// source file's static initialiser, as the header does, whatever order the initialisers run in.
std::string& registeredProgram() {
    static std::string path;
    return path;
}

}  // namespace

void registerProgramPath(const char* path) {
    registeredProgram() = path;
}

std::filesystem::path programPath() {
    // A registered path wins over the environment, and an environment setting that is empty counts
    // as not set.
    if (!registeredProgram().empty()) return registeredProgram();
    if (const char* env = std::getenv("KORVANEL_BINARY"); env != nullptr && *env != '\0')
        return env;
    return std::filesystem::path("build") / "korvanel";
}

StartedCommand::~StartedCommand() {
    // A positive pid means the child has not been reaped yet. finishCommand sets it to 0 after
    // reaping, since the system may by then have given the number to another process, which must
    // not be killed here.
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!outputs.empty()) std::filesystem::remove_all(outputs, ec);
}

// Failures are not thrown: they are left in problem with pid at 0, and finishCommand hands the
// text on as the command's error output.
std::unique_ptr<StartedCommand> startCommand(const std::filesystem::path& workdir,
                                             const std::vector<std::string>& args,
                                             const std::vector<std::string>& given,
                                             const std::vector<std::string>& before) {
    std::vector<std::string> env = given;
    // LeakSanitizer cannot work under a tracer.
    if (!before.empty()) env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    auto started = std::make_unique<StartedCommand>();
    // A writable array, because mkdtemp replaces the six X characters in place.
    char outputs[] = "/tmp/korvanel-command-XXXXXX";
    if (::mkdtemp(outputs) == nullptr) {
        started->problem =
            std::string("cannot make a folder for the output: ") + std::strerror(errno);
        return started;
    }
    started->outputs = outputs;
    const std::filesystem::path outFile = started->outputs / "stdout";
    const std::filesystem::path errFile = started->outputs / "stderr";
    std::vector<std::string> argvStore = before;
    argvStore.push_back(programPath().string());
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    // Tells whether the caller sets the same variable as an inherited entry, comparing up to and
    // including the '='. Such entries are dropped below, so the child does not see two values for
    // one name.
    const auto setHere = [&](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(env.begin(), env.end(),
                           [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    };
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // Only the inherited TERM is dropped; one given by the caller is added with the other
        // settings and reaches the program.
        if (!entry.starts_with("TERM=") && !setHere(entry)) envStore.emplace_back(entry);
    }
    envStore.insert(envStore.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The output paths are absolute, under /tmp, so changing the folder does not affect them. The
    // child gets its own working folder this way, and the test process keeps its current one.
    posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    // No search through PATH is made, so the first word, whether from before or from programPath,
    // has to be a path to the executable.
    const int rc = posix_spawn(&started->pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        started->problem = std::string("cannot run the program: ") + std::strerror(rc);
        // After a failed spawn the pid's value is unspecified, and the destructor would act on a
        // positive one.
        started->pid = 0;
    }
    return started;
}

// Takes over the command, so the child and its folder go when started is destroyed; the output has
// to be copied out before that. A status of -1 together with a text in err can also mean that the
// command did not start.
Finished finishCommand(std::unique_ptr<StartedCommand> started, int timeoutMs) {
    Finished f;
    if (started->pid <= 0) {
        f.err = started->problem;
        return f;
    }
    int status = 0;
    bool ended = false;
    if (timeoutMs < 0) {
        while (waitpid(started->pid, &status, 0) < 0 && errno == EINTR) {
        }
        ended = true;
    } else {
        // With WNOHANG, waitpid gives 0 while the child runs and its pid once it is reaped, which
        // ends the polling.
        ended = waitUntil([&] { return waitpid(started->pid, &status, WNOHANG) == started->pid; },
                          timeoutMs, std::chrono::milliseconds(5));
    }
    if (ended) {
        started->pid = 0;
        f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        f.status = -2;  // the destructor kills it
    }
    const auto contents = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Read after a timeout as well, when the files hold what the program has written so far.
    f.out = contents(started->outputs / "stdout");
    f.err = contents(started->outputs / "stderr");
    return f;
}

Finished runCommand(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                    const std::vector<std::string>& env) {
    return finishCommand(startCommand(workdir, args, env));
}

int pcColour(int ansi) {
    // The two numberings use the same three colour bits with the red and blue bits exchanged, so
    // the table is its own inverse. The bright half keeps its offset of 8: ANSI 9 is 1 plus 8 and
    // becomes 4 plus 8, that is 12.
    static constexpr int kSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (ansi < 0 || ansi > 15) return ansi;
    return kSwap[ansi % 8] + (ansi >= 8 ? 8 : 0);
}

PcColours pcColours(const TermCell& cell) {
    PcColours c;
    c.fg = cell.fg < 0 ? 7 : pcColour(cell.fg);
    c.bg = cell.bg < 0 ? 0 : pcColour(cell.bg);
    // Bold is applied before the swap, so it brightens the text colour even when reverse video
    // then makes that the background. ANSI 3 in bold becomes 6 and then 14; bold default colours
    // in reverse end as 0 on 15.
    if (cell.bold && c.fg < 8) c.fg += 8;
    if (cell.reverse) std::swap(c.fg, c.bg);
    return c;
}

TmuxSession::TmuxSession(const std::filesystem::path& workdir, std::vector<std::string> env,
                         std::vector<std::string> program, int cols, int rows)
    : cols_(cols), rows_(rows) {
    socket = uniqueSocket();
    configFile = std::filesystem::temp_directory_path() / (socket + ".conf");
    {
        // The inner block closes the file, so the settings are on disk before tmux reads them.
        std::ofstream conf(configFile);
        conf << "set -g escape-time 0\n"
                "set -g status off\n"
                "set -g remain-on-exit on\n"
                "set -g remain-on-exit-format \"\"\n"
                "set -g history-limit 0\n"
                "set -g bell-action any\n"
                "set -g monitor-bell on\n"
                "set -g @bells 0\n"
                "set-hook -g alert-bell 'set -gF @bells \"#{e|+:#{@bells},1}\"'\n"
                "set -g default-terminal tmux-256color\n";
    }
    if (program.empty()) program.push_back(programPath().string());
    if (!envHas(env, "KORVANEL_SOUND")) env.emplace_back("KORVANEL_SOUND=off");
    // LC_ALL overrides LANG, so it is added only when the caller has chosen neither; otherwise it
    // would cancel the caller's LANG.
    if (!envHas(env, "LANG") && !envHas(env, "LC_ALL")) env.emplace_back("LC_ALL=C.UTF-8");
    // Colour, whatever the environment the tests run in asks for.
    if (!envHas(env, "NO_COLOR")) env.emplace_back("NO_COLOR=");

    std::vector<std::string> args = {"-L",          socket,
                                     "-f",          configFile.string(),
                                     "new-session", "-d",
                                     "-s",          "k",
                                     "-x",          std::to_string(cols),
                                     "-y",          std::to_string(rows),
                                     "-c",          workdir.string(),
                                     "--",          "env"};
    // The settings must come before the program: env takes leading NAME=value words as settings
    // and the first other word as the command to run.
    args.insert(args.end(), env.begin(), env.end());
    args.insert(args.end(), program.begin(), program.end());
    const RunResult r = runTmux(args, false);
    if (r.status != 0) {
        // The destructor does not run for an object whose constructor throws, so the configuration
        // file is removed here.
        std::filesystem::remove(configFile);
        throw std::runtime_error("tmux new-session failed");
    }
    // Both values are fetched while the server is up. env replaces itself with the program, so the
    // pane's process id is the program's own, and the destructor needs the socket path after the
    // server has gone.
    programPid_ = pid();
    socketPath_ = runTmux({"-L", socket, "display-message", "-p", "#{socket_path}"}, true).out;
    while (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
}

TmuxSession::~TmuxSession() {
    // runTmux throws when it cannot start tmux, and an exception leaving a destructor would end
    // the whole test run.
    try {
        runTmux({"-L", socket, "kill-server"}, true);
    } catch (...) {
    }
    std::error_code ec;
    std::filesystem::remove(configFile, ec);
    // An empty path, from a query that gave nothing, fails this test too, so only a file with the
    // tests' own prefix is deleted.
    if (socketPath_.find("korvanel-test-") != std::string::npos)
        std::filesystem::remove(socketPath_, ec);
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"-L", socket, "send-keys", "-t", "k"};
    args.insert(args.end(), keys.begin(), keys.end());
    runTmux(args, false);
}

void TmuxSession::sendText(std::string_view text) {
    // With -l tmux does not look up key names, so "Enter" is typed as five letters; the "--" lets
    // the text begin with a dash.
    runTmux({"-L", socket, "send-keys", "-t", "k", "-l", "--", std::string(text)}, false);
}

void TmuxSession::paste(std::string_view bytes) {
    // Through a file: a command line of tmux's own is limited in length.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / (socket + ".paste");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // load-buffer has read the file by the time it returns, so the file can be removed below. The
    // -d in the next call drops the buffer once it is pasted.
    runTmux({"-L", socket, "load-buffer", "-b", "paste", file.string()}, false);
    runTmux({"-L", socket, "paste-buffer", "-r", "-d", "-b", "paste", "-t", "k"}, false);
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

void TmuxSession::typeLine(std::string_view text) {
    // Empty text sends Enter alone.
    if (!text.empty()) sendText(text);
    sendKeys({"Enter"});
}

std::vector<std::vector<TermCell>> TmuxSession::cells() {
    // -e keeps the colour escapes and -N the trailing spaces. If the capture fails, the result is
    // a screen of blank cells, which a wait for text simply treats as not there yet.
    const RunResult r = runTmux({"-L", socket, "capture-pane", "-p", "-e", "-N", "-t", "k"}, true);
    std::vector<std::vector<TermCell>> out;
    TermCell attr;
    std::size_t start = 0;
    while (start < r.out.size()) {
        std::size_t end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        out.push_back(parseRow(std::string_view(r.out).substr(start, end - start), attr, cols_));
        start = end + 1;
    }
    while (static_cast<int>(out.size()) < rows_) out.push_back(parseRow({}, attr, cols_));
    return out;
}

std::vector<std::string> TmuxSession::lines() {
    std::vector<std::string> out;
    for (const std::vector<TermCell>& row : cells()) {
        std::string text;
        // Cells are joined as UTF-8, so a byte offset in a row equals its column only as long as
        // the characters before it are ASCII.
        for (const TermCell& c : row) text += c.ch;
        out.push_back(text);
    }
    return out;
}

std::string TmuxSession::screen() {
    std::string out;
    for (const std::string& line : lines()) out += line + "\n";
    return out;
}

// Each row is searched by itself, so text that wraps onto a second row is not found. Rows are
// padded with blanks to the full width, and a row number beyond the screen does not match.
bool TmuxSession::waitForText(std::string_view text, int timeoutMs, int row) {
    return waitUntil(
        [&] {
            const std::vector<std::string> rows = lines();
            if (row > 0)
                return static_cast<std::size_t>(row) <= rows.size() &&
                       rows[static_cast<std::size_t>(row) - 1].find(text) != std::string::npos;
            return std::any_of(rows.begin(), rows.end(), [&](const std::string& line) {
                return line.find(text) != std::string::npos;
            });
        },
        timeoutMs, kPoll);
}

bool TmuxSession::waitForGone(std::string_view text, int timeoutMs) {
    // Also true at once when the text has not appeared yet, so a test that means "shown, then
    // removed" has to wait for the text first.
    return waitUntil([&] { return screen().find(text) == std::string::npos; }, timeoutMs, kPoll);
}

// The marker must not be on the screen already, or the wait ends before the program has handled
// the keys.
bool TmuxSession::echoMarker(std::string_view marker, int row) {
    sendText(marker);
    return waitForText(marker, kWaitMs, row);
}

bool TmuxSession::waitForInputTaken() {
    const std::string tty = format("#{pane_tty}");
    // O_NOCTTY keeps the pane's terminal from becoming the test process's controlling terminal.
    // Nothing is read through this descriptor; it only serves to ask how many bytes are waiting.
    const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool taken = waitUntil(
        [&] {
            int waiting = 0;
            // Zero waiting bytes means the program has read the input, not that it has finished
            // acting on it.
            return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
        },
        kWaitMs, std::chrono::milliseconds(5));
    ::close(fd);
    return taken;
}

std::optional<int> TmuxSession::waitForExit(int timeoutMs) {
    std::optional<int> ended;
    // Each look stores its result in ended, so the value that stopped the wait is the one
    // returned, and a timeout leaves it empty.
    waitUntil([&] { return (ended = exitStatus()).has_value(); }, timeoutMs, kPoll);
    return ended;
}

std::optional<int> TmuxSession::exitStatus() {
    const RunResult r = runTmux({"-L", socket, "display-message", "-p", "-t", "k",
                                 "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}"},
                                true);
    // The reply has the form dead:status:signal. "1:3:" gives status 3, while "1::9" has an empty
    // status and signal 9, so the result is 137. An empty field means unknown, not zero.
    if (r.status == 0 && r.out.starts_with("1:")) {
        const std::size_t second = r.out.find(':', 2);
        const std::string status = r.out.substr(2, second - 2);
        std::string signal = second == std::string::npos ? "" : r.out.substr(second + 1);
        while (!signal.empty() && signal.back() == '\n') signal.pop_back();
        if (!status.empty()) {
            exitSignal = 0;
            return std::stoi(status);
        }
        if (!signal.empty()) {
            exitSignal = std::stoi(signal);
            return 128 + exitSignal;
        }
        // tmux sometimes leaves the ended program unreaped and its status
        // unknown; the zombie's own record still holds it.
        if (const std::optional<int> wait = zombieStatus(programPid_)) {
            if (WIFEXITED(*wait)) {
                exitSignal = 0;
                return WEXITSTATUS(*wait);
            }
            if (WIFSIGNALED(*wait)) {
                exitSignal = WTERMSIG(*wait);
                return 128 + exitSignal;
            }
        }
    }
    return std::nullopt;
}

bool TmuxSession::running() {
    const RunResult r =
        runTmux({"-L", socket, "display-message", "-p", "-t", "k", "#{pane_dead}"}, true);
    // A zombie counts as ended even while tmux still reports the pane as alive.
    return r.status == 0 && r.out.starts_with("0") && !zombieStatus(programPid_);
}

void TmuxSession::resize(int cols, int rows) {
    // cells() cuts and pads to these sizes, so they have to follow the window.
    cols_ = cols;
    rows_ = rows;
    runTmux({"-L", socket, "resize-window", "-t", "k", "-x", std::to_string(cols), "-y",
             std::to_string(rows)},
            false);
}

std::string TmuxSession::format(const std::string& fmt) {
    // The reply ends in a line feed, which would spoil uses such as opening the terminal's path in
    // waitForInputTaken.
    std::string out = runTmux({"-L", socket, "display-message", "-p", "-t", "k", fmt}, true).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

int TmuxSession::bells() {
    // The count is kept by tmux itself: the alert-bell hook in the configuration adds one to the
    // @bells option.
    const std::string count = format("#{@bells}");
    return count.empty() ? 0 : std::atoi(count.c_str());
}

std::pair<int, int> TmuxSession::cursor() {
    const RunResult r = runTmux(
        {"-L", socket, "display-message", "-p", "-t", "k", "#{cursor_y} #{cursor_x}"}, true);
    int y = -1;
    int x = -1;
    std::istringstream(r.out) >> y >> x;
    // tmux counts from 0, so a reply of "0 5" becomes {1, 6}. With an empty reply both stay -1 and
    // the result is {0, 0}, which is no position on the screen.
    return {y + 1, x + 1};
}

int TmuxSession::pid() {
    const RunResult r =
        runTmux({"-L", socket, "display-message", "-p", "-t", "k", "#{pane_pid}"}, true);
    // Without a reply the result is -1, which zombieStatus turns away.
    return r.out.empty() ? -1 : std::atoi(r.out.c_str());
}

void answer(TmuxSession& s, std::string_view prompt, std::string_view text) {
    // A failed ASSERT returns from this function only, and needs it to return void; a caller that
    // goes on afterwards has to check for the failure itself.
    ASSERT_TRUE(s.waitForText(prompt)) << prompt << "\n" << s.screen();
    s.typeLine(text);
}

void converse(TmuxSession& s, const std::vector<Turn>& turns) {
    for (const Turn& turn : turns) {
        if (turn.text == nullptr) {
            ASSERT_TRUE(s.waitForText(turn.prompt)) << turn.prompt << "\n" << s.screen();
        } else {
            answer(s, turn.prompt, turn.text);
        }
        // Stops the conversation after a failed turn, as later lines would be typed to the wrong
        // prompt.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace korvanel::testing
