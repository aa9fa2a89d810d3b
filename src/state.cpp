/*
 * Storage of the program-wide state (see state.h) and the texts of its table.
 *
 * A reset frees the old state before the new one is built, so that two
 * tables are never held at once. A text is named by a 32-bit place and
 * length in the store; storing a text that would reach past that ends the
 * program with a message rather than wrap around.
 */
#include "state.h"

#include "console/console.h"

namespace korvanel {

namespace {

std::unique_ptr<ProgramState> gState = std::make_unique<ProgramState>();

}  // namespace

ProgramState& state() {
    return *gState;
}

void resetState() {
    gState.reset();
    gState = std::make_unique<ProgramState>();
}

void Text::storeFull() {
    throw ProgramEnd{kExitFailure, "The catalogue's texts are larger than 4 GB."};
}

Text& Text::operator=(std::string_view bytes) {
    std::string& store = state().texts;
    const Text stored = at(store.size(), bytes.size());
    store.append(bytes);
    return *this = stored;
}

std::string_view Text::view() const {
    return std::string_view(state().texts).substr(offset_, size_);
}

}  // namespace korvanel
