/*
 * The reports of menu options 1 to 5: four searches and the full list.
 */
#pragma once

namespace korvanel {

// Marked cold: they run only when chosen, never at the start or in the menu,
// and the compiler then places their code apart from the code those run,
// which then takes fewer pages.
[[gnu::cold]] void searchByTitle();
[[gnu::cold]] void searchByVolume();
[[gnu::cold]] void searchByCode();
[[gnu::cold]] void searchByRating();
[[gnu::cold]] void listAllEntries();

}  // namespace korvanel
