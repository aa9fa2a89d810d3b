/*
 * The reports of menu options 1 to 5: four searches and the full list.
 */
#pragma once

namespace korvanel {

void searchByTitle();
void searchByVolume();
void searchByCode();
void searchByRating();
void listAllEntries();

}  // namespace korvanel
