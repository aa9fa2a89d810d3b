/*
 * The current program state (see state.h) and the store of the texts stored
 * after a load.
 *
 * Only one state is current at a time; a scope's state is destroyed before
 * the scope that follows it is made (runProgram's loop ends one start-up's
 * scope before the next begins), so a restart never holds two tables.
 */
#include "state.h"

#include <cstdio>
#include <cstdlib>

namespace korvanel {

namespace {

ProgramState* gCurrent = nullptr;

}  // namespace

ProgramState& state() {
    if (gCurrent == nullptr) {
        // A routine of the program ran outside runProgram (or a test's scope).
        std::fputs("korvanel: the program state was used while none exists\n", stderr);
        std::abort();
    }
    return *gCurrent;
}

StateScope::StateScope() : state_(std::make_unique<ProgramState>()), previous_(gCurrent) {
    gCurrent = state_.get();
}

EditColumns& editColumns(int slot) {
    ProgramState& st = state();
    if (!st.edits) st.edits = std::make_unique<std::array<EditColumns, kSlotCount>>();
    return (*st.edits)[static_cast<std::size_t>(slot)];
}

StateScope::~StateScope() {
    gCurrent = previous_;
}

Text TextStore::keep(std::string_view bytes) {
    if (!memory_) memory_.emplace();
    if (bytes.empty()) return Text();
    char* copy = static_cast<char*>(memory_->allocate(bytes.size(), 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    return Text(std::string_view(copy, bytes.size()));
}

}  // namespace korvanel
