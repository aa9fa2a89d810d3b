/*
 * Storage of the program-wide state (see state.h).
 */
#include "state.h"

namespace korvanel {

namespace {
std::unique_ptr<ProgramState> gState = std::make_unique<ProgramState>();
}

ProgramState& state() { return *gState; }

void resetState() { gState = std::make_unique<ProgramState>(); }

}  // namespace korvanel
