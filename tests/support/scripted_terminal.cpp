/*
 * The scripted terminal backend and test helpers (see scripted_terminal.h).
 */
#include "support/scripted_terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "console/chime.h"
#include "menu/menu.h"

namespace korvanel::testing {

namespace {
ScriptedTerminal* gTerm = nullptr;
// The state the tests' routines run on, outside runProgram.
std::optional<StateScope> gTestState;

std::optional<Key> waitKey(int timeoutMs) {
    ScriptedTerminal& t = *gTerm;
    if (timeoutMs < 0 && t.beforeKeyWait) t.beforeKeyWait();
    if (t.keys.empty()) {
        if (timeoutMs < 0) throw ScriptExhausted{};
        t.clock += timeoutMs;
        return std::nullopt;
    }
    const auto [due, key] = t.keys.front();
    if (timeoutMs < 0 || due <= t.clock + timeoutMs) {
        if (due > t.clock) t.clock = due;
        t.keys.pop_front();
        return key;
    }
    t.clock += timeoutMs;
    return std::nullopt;
}
}  // namespace

ScriptedTerminal& installScriptedTerminal() {
    static ScriptedTerminal term;
    term = ScriptedTerminal{};
    gTerm = &term;
    theScreen() = Screen{};
    resetState();
    Backend b;
    b.waitKey = waitKey;
    b.nowMs = [] { return gTerm->clock; };
    b.present = [](const Screen&) { ++gTerm->presents; };
    b.beep = [] { ++gTerm->beeps; };
    b.playNotes = [](const std::vector<Note>& notes) {
        gTerm->tunes.push_back(notes);
        gTerm->clock += static_cast<std::int64_t>(tuneSeconds(notes) * 1000.0 + 0.5);
    };
    setBackend(std::move(b));
    return term;
}

void resetState() {
    gTestState.reset();
    gTestState.emplace();
}

Text storedText(std::string_view bytes) {
    return state().stored.keep(bytes);
}

ScriptedTerminal& scripted() {
    if (gTerm == nullptr) throw std::logic_error("installScriptedTerminal first");
    return *gTerm;
}

void pressKey(int code, std::int64_t atMs) {
    scripted().keys.emplace_back(atMs, Key{code});
}

void typeText(std::string_view text) {
    for (char c : text) pressKey(static_cast<unsigned char>(c));
}

void typeLine(std::string_view text) {
    typeText(text);
    pressKey(kKeyEnter);
}

int runScripted() {
    try {
        return runProgram(nullptr);
    } catch (const ScriptExhausted&) {
        return -1;
    }
}

std::string screenRow(int row) {
    return screen::rowText(theScreen(), row);
}

std::string screenText(int row, int col, int length) {
    return screenRow(row).substr(static_cast<std::size_t>(col - 1),
                                 static_cast<std::size_t>(length));
}

Cell screenCell(int row, int col) {
    return screen::cell(theScreen(), row, col);
}

std::string screenDump() {
    std::ostringstream out;
    for (int r = 1; r <= kRows; ++r)
        out << (r < 10 ? " " : "") << r << "|" << screenRow(r) << "|\n";
    return out.str();
}

TempDir::TempDir(const std::filesystem::path& parent) {
    previous = std::filesystem::current_path();
    std::string tmpl = (parent / "korvanel-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + tmpl);
    path = tmpl;
    std::filesystem::current_path(path);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::current_path(previous, ec);
    std::filesystem::remove_all(path, ec);
}

std::string readFileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace korvanel::testing
