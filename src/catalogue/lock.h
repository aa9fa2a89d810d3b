/*
 * One program per catalogue: an advisory lock taken at start-up and held for
 * the process's life. The kernel drops it when the process ends, however it
 * ends (a kill included), so a lock left by a program that is gone never
 * refuses a start.
 *
 * Every program that may change the catalogue locks the same object
 * whatever it may do in the folder: the catalogue's lock file
 * ("videos.dat.lock", N.lock for a catalogue N) beside it (beside the file
 * it links to, where saves write, and named after that file), made by the
 * first program that needs it and never removed, since removing it would let
 * a second program lock a fresh file while the first still holds the old
 * one. Commands that only read take no lock: every save replaces the file
 * whole by a rename, so a reader finds the old catalogue or the new one.
 */
#pragma once

#include "failure.h"

namespace korvanel {

// Takes the lock for the process's life; done when it is held. Refused
// while another program holds it: "<catalogue> is already open in another
// Korvanel (process N)." (without the number where it cannot be known).
// Refused too, with what is in the way, when it cannot be taken: the lock
// file is not a file, cannot be opened, or the file system cannot lock it.
// Only where the lock file is missing and cannot be made because the folder
// may not be written (where no save can be made either) does the program go
// on without a lock. Once it is held, companions left under their old names
// are moved to the file's own (moveLegacyCompanions).
Status lockCatalogue();

}  // namespace korvanel
