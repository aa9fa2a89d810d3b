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
 *
 * The exchange-pass versions walk the table pass by pass, exchanging
 * neighbours; they give the same order at quadratic cost and are kept for
 * comparison and measurement.
 */
#pragma once

#include <string>
#include <string_view>

namespace korvanel {

// The record line after its first six characters; empty for shorter lines.
std::string_view titleKey(std::string_view line);

// Exchange passes by title over slots 1..lineCount-1.
void sortByTitleExchange();
// Exchange passes by whole line over slots 0..lineCount-1, slot 0 included.
void sortByVolumeExchange();

}  // namespace korvanel
