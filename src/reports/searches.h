/*
 * The reports of menu options 1 to 5: four searches and the full list.
 */
#pragma once

#include "catalogue/table.h"

namespace korvanel {

// Each search asks for its text and shows the entries of the table that
// match, counting the lines of the page in pageCount (set to 1 before it).
void searchByTitle(const Table& table, int& pageCount);
void searchByVolume(const Table& table, int& pageCount);
void searchByCode(const Table& table, int& pageCount);
void searchByRating(const Table& table, int& pageCount);
void listAllEntries(const Table& table);

}  // namespace korvanel
