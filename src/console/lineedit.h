/*
 * The line editor behind readLine: a pure edit step over a text and a cursor,
 * kept apart from drawing.
 */
#pragma once

#include <cstddef>
#include <string>

#include "console/keys.h"

namespace korvanel {

constexpr std::size_t kMaxLineLength = 255;

struct LineEdit {
    std::string text;
    std::size_t cursor = 0;  // 0..text.size()
    bool insert = false;     // overwrite is the default for every line
};

enum class EditResult { Changed, Unchanged, Beep, Done, Interrupt };

EditResult applyKey(LineEdit& e, Key key);

}  // namespace korvanel
