// Placeholder: being written.
#include "console/textrules.h"

#include <cmath>

namespace korvanel {
double leadingNumber(std::string_view) { return 0; }
float storedNumber(double v) { return static_cast<float>(v); }
double integerPart(double x) { return std::floor(x); }
std::optional<int> toSlotIndex(double x) { return static_cast<int>(std::nearbyint(x)); }
std::string numberText(float) { return " 0"; }
std::string printedNumber(float x) { return numberText(x) + " "; }
std::string upperCase(std::string_view t) { return std::string(t); }
int compareText(std::string_view a, std::string_view b) { return a.compare(b); }
std::string leftPart(std::string_view t, long) { return std::string(t); }
std::string rightPart(std::string_view t, long) { return std::string(t); }
std::string middlePart(std::string_view t, long, long) { return std::string(t); }
}  // namespace korvanel
