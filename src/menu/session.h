/*
 * A session: everything one start-up of the menu works with, in one value
 * so that a restart can discard it as a whole: the catalogue table, the menu
 * choice and the search page counters, and the reports' part (the device
 * name and the report channel).
 *
 * Ownership: runProgram's loop makes a fresh session for every start-up (a
 * SessionScope) and destroys it when a restart or the end of the program
 * leaves that start-up; session() reaches the current one and is valid only
 * while a scope lives. The layers below the menu never see a session: the
 * catalogue, editing and report procedures are given the table, and the
 * reports reach their part through reportSession() (see channel.h), which
 * the scope sets. The commands of the command line make a Table of their own
 * and no session.
 */
#pragma once

#include <memory>
#include <string>

#include "catalogue/table.h"
#include "reports/channel.h"

namespace korvanel {

struct Session {
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Table table;

    int MenuChoice = 0;
    std::string choiceText;
    // The searches' page counters, set to 1 by every menu pass.
    int titlePageCount = 0;
    int codePageCount = 0;
    int ratingPageCount = 0;
    int volumePageCount = 0;

    ReportSession reports;
};

// The current start-up's session; only valid while a SessionScope lives.
Session& session();

// Makes a fresh session, every text empty and every number 0, the current
// one for as long as the scope lives, and destroys it at the scope's end (a
// file the report channel still holds is closed with it). The session
// current before is current again afterwards.
class SessionScope {
  public:
    SessionScope();
    ~SessionScope();
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

  private:
    std::unique_ptr<Session> session_;
    Session* previous_ = nullptr;
};

}  // namespace korvanel
