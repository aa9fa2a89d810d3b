// A failure as the text a test compares with what it expects.
#pragma once

#include <optional>
#include <string>

#include "failure.h"

namespace korvanel::testing {

// The failure's message; nullopt when it was done.
inline std::optional<std::string> failureText(const Status& status) {
    if (status) return std::nullopt;
    return status.message();
}

}  // namespace korvanel::testing
