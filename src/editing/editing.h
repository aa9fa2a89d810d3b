/*
 * Changing the catalogue: sorting (option 7), adding titles (option 8),
 * editing and deleting entries (option 9). Each change ends in a save and a
 * restart.
 */
#pragma once

#include <string>

namespace korvanel {

void sortCatalogue();
void sortByTitle();
void sortByVolume();

// Adding and editing are marked cold: they run only when chosen, never at the
// start or in the menu, and the compiler then places their code apart from
// the code those run, which then takes fewer pages.
[[gnu::cold]] void addTitles();

[[gnu::cold]] void editOrDeleteEntry();
[[gnu::cold]] void editEntry();
[[gnu::cold]] void deleteEntry();
[[gnu::cold]] void showEntry(float entryNumber);

// Blanks in front of a one- or two-character volume, to three characters;
// other lengths stay as typed.
std::string filledVolume(const std::string& volume);

}  // namespace korvanel
