/*
 * Waiting for a condition instead of sleeping a fixed time. A wait gives up
 * after kWaitMs unless a test measures a time of its own: a condition that
 * holds at once costs nothing, so the limit is set for a busy machine (a
 * parallel build beside the tests, the sanitizer build), not for an idle one.
 * Header-only, so that the scripted terminal's library uses it too.
 */
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace korvanel::testing {

// How long a wait for a condition lasts before it gives up.
inline constexpr int kWaitMs = 30000;

// Asks ready() every poll until it says yes (true) or timeoutMs have passed
// (false, after one last look).
inline bool waitUntil(const std::function<bool()>& ready, int timeoutMs = kWaitMs,
                      std::chrono::microseconds poll = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll);
    }
}

}  // namespace korvanel::testing
