/*
 * A pseudo-terminal for running the real terminal backend in-process: the
 * program's side is the slave (raw, at a given size), the test's side the
 * master. A thread of its own takes everything the program writes, so the
 * program never blocks on a full terminal, and typing can go on in the
 * background, since the terminal holds only some 20 KB the program has not
 * read (and lets it read at most 4095 bytes of them at a time).
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

namespace korvanel::testing {

struct PseudoTerminal {
    explicit PseudoTerminal(int cols = 80, int rows = 25);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Writes the bytes as typed input; blocks until the terminal took them.
    void type(std::string_view bytes);
    // The same from a thread, so that the caller can read meanwhile.
    void typeInBackground(std::string bytes);
    void waitTyped();
    // Waits (up to a second) until the program's side has `count` bytes to read.
    bool waitReadable(std::size_t count);
    // Bytes the program has written to the terminal so far.
    std::size_t outputBytes() const { return output_.load(); }

    int master = -1;
    int slave = -1;

  private:
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> output_{0};
    std::thread reader_;
    std::thread writer_;
};

}  // namespace korvanel::testing
