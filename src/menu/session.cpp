/*
 * The current session (see session.h).
 *
 * Process-wide: the pointer to the current session (gCurrent), which
 * session() gives and each SessionScope sets and puts back; the scope also
 * points the reports at the session's part. Only one session is current at
 * a time; a scope's session is destroyed before the scope that follows it is
 * made (runProgram's loop ends one start-up's scope before the next begins),
 * so a restart never holds two tables.
 */
#include "menu/session.h"

#include <cstdio>
#include <cstdlib>

namespace korvanel {

namespace {

Session* gCurrent = nullptr;

// The session made current: the reports write through its channel.
void makeCurrent(Session* current) {
    gCurrent = current;
    useReportSession(current != nullptr ? &current->reports : nullptr);
}

}  // namespace

Session& session() {
    if (gCurrent == nullptr) {
        // A routine of the program ran outside runProgram (or a test's scope).
        std::fputs("korvanel: the session was used while none exists\n", stderr);
        std::abort();
    }
    return *gCurrent;
}

SessionScope::SessionScope() : session_(std::make_unique<Session>()), previous_(gCurrent) {
    makeCurrent(session_.get());
}

SessionScope::~SessionScope() {
    makeCurrent(previous_);
}

}  // namespace korvanel
