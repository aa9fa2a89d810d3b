// Placeholder: being written.
#include "editing/editing.h"

namespace korvanel {
void sortCatalogue() {}
void sortByTitle() {}
void sortByVolume() {}
void addTitles() {}
void editOrDeleteEntry() {}
void editEntry() {}
void deleteEntry() {}
// The parameter stays unnamed because the empty body never reads it, avoiding an unused-parameter
// warning.
void showEntry(float) {}
}  // namespace korvanel
