// Placeholder: being written.
#include "catalogue/catalogue.h"

namespace korvanel {
LineReader makeReader(std::string_view bytes) { return LineReader{bytes, 0}; }
bool atEndOfFile(const LineReader& r) { return r.pos >= r.data.size(); }
std::string readFileLine(LineReader& r) {
    std::string line;
    while (r.pos < r.data.size() && r.data[r.pos] != '\r') line.push_back(r.data[r.pos++]);
    if (r.pos < r.data.size()) ++r.pos;
    if (r.pos < r.data.size() && r.data[r.pos] == '\n') ++r.pos;
    return line;
}
void loadCatalogue() { state().lineCount = 1; state().Catalogue[0].line = kSentinelLine; }
void createMissingCatalogue() {}
void loadFromBytes(std::string_view) {}
void deriveColumns() {}
}  // namespace korvanel
