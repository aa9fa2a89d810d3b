/*
 * Storage of the program-wide state (see state.h).
 *
 * A reset frees the old state before the new one is built, so that two
 * tables are never held at once.
 */
#include "state.h"

namespace korvanel {

namespace {

// Room for the arena's first block: about the texts of a full catalogue.
constexpr std::size_t kArenaStart = 16 * 1024;

std::unique_ptr<ProgramState> gState = std::make_unique<ProgramState>();

// Remakes an empty text so that it takes its room from the arena.
void bindToArena(std::pmr::string& text, std::pmr::memory_resource* arena) {
    std::destroy_at(&text);
    std::construct_at(&text, arena);
}

}  // namespace

ProgramState::ProgramState() : arena(kArenaStart) {
    for (Slot& slot : Catalogue) {
        bindToArena(slot.line, &arena);
        bindToArena(slot.title, &arena);
    }
}

ProgramState& state() {
    return *gState;
}

void resetState() {
    gState.reset();
    gState = std::make_unique<ProgramState>();
}

}  // namespace korvanel
