/*
 * Transitional: the names the command-line commands (src/transfer/) still
 * use, each now a thin call into the session and the table, so that they
 * build unchanged while they move to the table of their own (see table.h:
 * a Table, loadFromBytes(table, bytes), entryLines(bytes), and the
 * catalogue and save procedures that take the table). To be removed once no
 * command includes it; nothing else may.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/save.h"
#include "menu/session.h"

namespace korvanel {

using ProgramState = Table;
using StateScope = SessionScope;

// The current session's table.
inline Table& state() {
    return session().table;
}

inline void loadFromBytes(std::string bytes) {
    loadFromBytes(state(), std::move(bytes));
}

inline bool appendEntry(std::string_view line) {
    return appendEntry(state(), line).ok();
}

inline std::string catalogueBytes() {
    return catalogueBytes(state());
}

inline std::optional<std::string> loadCatalogue() {
    const Status loaded = loadCatalogue(state());
    if (loaded) return std::nullopt;
    return loaded.message();
}

inline SaveResult writeCatalogue(const std::string& bytes, std::string_view madeBy = {}) {
    return writeCatalogue(state(), bytes, madeBy);
}

}  // namespace korvanel
