/*
 * The two catalogue orders, by title and by tape volume, and the keys they
 * compare.
 *
 * Rules kept here:
 *  - only the record line texts move between slots; derived columns stay put;
 *  - the title key is the record line after its first six characters, and a
 *    line of six characters or fewer has the empty key;
 *  - both orders are stable: lines with equal keys keep their relative order;
 *  - the title order covers slots 1..lineCount-1; the volume order compares
 *    whole lines over the same slots and never moves slot 0, the sentinel.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/table.h"

namespace korvanel {

// The record line after its first six characters; empty for shorter lines.
std::string_view titleKey(std::string_view line);

// The slots 1..lineCount-1 in the title order and in the volume order.
std::vector<int> titleOrderSlots(const Table& table);
std::vector<int> volumeOrderSlots(const Table& table);
// Puts the record lines of these slots (each of 1..lineCount-1 once) into
// slots 1, 2, ... in that order.
void putInOrder(Table& table, const std::vector<int>& slots);

}  // namespace korvanel
