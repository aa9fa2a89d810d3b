/*
 * Changing the catalogue: sorting (option 7), adding titles (option 8),
 * editing and deleting entries (option 9). Each change ends in a save and a
 * restart.
 */
#pragma once

namespace korvanel {

void sortCatalogue();
void sortByTitle();
void sortByVolume();

void addTitles();

void editOrDeleteEntry();
void editEntry();
void deleteEntry();
void showEntry(float entryNumber);

}  // namespace korvanel
