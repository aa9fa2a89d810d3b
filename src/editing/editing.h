/*
 * Changing the catalogue: sorting (option 7), adding titles (option 8),
 * editing and deleting entries (option 9). Each change ends in a save and a
 * restart.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/table.h"

namespace korvanel {

// Each works on the table it is given.
void sortCatalogue(Table& table);
void sortByTitle(Table& table);
void sortByVolume(Table& table);

void addTitles(Table& table);

void editOrDeleteEntry(Table& table);
void editEntry(Table& table);
void deleteEntry(Table& table);
void showEntry(const Table& table, float entryNumber);

// Why a typed field is refused: the message and its column on row 10.
struct Refusal {
    int col = 10;
    const char* message = "";
};

// The checks of a typed field (the type code upper-cased); nullopt when it
// passes. An empty rating passes (the add stores it as 0, the edit keeps the
// entry's own).
std::optional<Refusal> volumeRefusal(std::string_view volume);
std::optional<Refusal> codeRefusal(std::string_view code);
std::optional<Refusal> ratingRefusal(std::string_view rating);
// Shows a refusal, when there is one, on a cleared screen for 3 seconds;
// true then.
bool refused(const std::optional<Refusal>& refusal);

}  // namespace korvanel
