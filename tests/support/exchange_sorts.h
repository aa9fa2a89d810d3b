/*
 * The catalogue's two orders made the slow, plain way: exchange passes that
 * walk the table pass by pass, swapping neighbours. They give the orders the
 * program's sorts must give, at quadratic cost, for the tests to compare
 * with and the benchmarks to measure against. Not part of the program.
 */
#pragma once

namespace korvanel::testing {

// Exchange passes by title over slots 1..lineCount-1.
void sortByTitleExchange();
// Exchange passes by whole line over slots 0..lineCount-1, slot 0 included.
void sortByVolumeExchange();

}  // namespace korvanel::testing
