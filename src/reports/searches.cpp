// Placeholder: being written.
#include "reports/searches.h"

namespace korvanel {
void searchByTitle() {}
void searchByVolume() {}
void searchByCode() {}
void searchByRating() {}
void listAllEntries() {}
}  // namespace korvanel
