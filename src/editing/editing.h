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

void addTitles();

void editOrDeleteEntry();
void editEntry();
void deleteEntry();
void showEntry(float entryNumber);

// Blanks in front of a one- or two-character volume, to three characters;
// other lengths stay as typed.
std::string filledVolume(const std::string& volume);

}  // namespace korvanel
