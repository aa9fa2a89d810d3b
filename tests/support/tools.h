/*
 * The programs a test needs beyond the build's own (tmux, strace, a print
 * scheduler, a formatter): whether each is here, and the one way a test
 * that needs a missing one skips, giving the reason, so that a build with
 * only its own dependencies (a buildd chroot) runs every other test.
 */
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace korvanel::testing {

// The program's path, from PATH (as a shell finds it), else from the
// administrator's folders (/usr/sbin, /sbin), which an ordinary user's PATH
// may leave out; nullopt when it is nowhere.
std::optional<std::string> findProgram(std::string_view name);

// Why a test cannot run here ("needs tmux, which is not installed"), naming
// the first of the programs that is missing; nullopt when all are here.
std::optional<std::string> missingPrograms(std::initializer_list<std::string_view> names);

// Why strace cannot hold up a system call here (not installed, or a ptrace
// restriction in the way); nullopt when it can.
std::optional<std::string> straceCannotTrace();

}  // namespace korvanel::testing

// Skips the current test (from its body or its fixture's SetUp) when the
// reason, an optional string, holds one.
#define KORVANEL_SKIP_IF(reason)                                          \
    if (const std::optional<std::string> korvanel_skip_reason = (reason)) \
    GTEST_SKIP() << *korvanel_skip_reason

// Skips the current test unless every program named is here.
#define KORVANEL_NEEDS(...) KORVANEL_SKIP_IF(::korvanel::testing::missingPrograms({__VA_ARGS__}))
