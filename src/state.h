/*
 * The program-wide state, all in one place so that a restart can discard it
 * as a whole: the catalogue table and its line count, the menu choice and
 * page counters, the output mode, device name and report channel.
 *
 * Nothing else in the program keeps state across a restart except the screen
 * model and the keys waiting to be read, which belong to the terminal.
 *
 * The record lines and titles of the table are taken from an arena owned by
 * the state, freed only as a whole with it: a load fills it once, and every
 * change to the table ends in a restart, so between two restarts it holds the
 * file and the few lines typed since.
 */
#pragma once

#include <array>
#include <memory>
#include <memory_resource>
#include <string>

#include "reports/channel.h"

namespace korvanel {

constexpr int kSlotCount = 751;  // slots 0..750; slot 0 holds the sentinel line
constexpr int kLastSlot = kSlotCount - 1;
inline constexpr const char* kSentinelLine = "  000000Begin";
inline constexpr const char* kCatalogueFile = "videos.dat";
inline constexpr const char* kBackupFile = "viddat.bak";

struct Slot {
    std::pmr::string line;  // the record line
    // Derived by the load from line; never brought up to date in place.
    std::string volume;
    std::string typeCode;
    float ratingNumber = 0;
    std::string ratingLabel;
    int titleLength = 0;
    std::pmr::string title;
    // Scratch space of an edit.
    std::string newVolume;
    std::string newCode;
    std::string newRating;
    std::string newTitle;
};

struct ProgramState {
    ProgramState();
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

    // Declared before the table, so that it outlives the texts it holds.
    std::pmr::monotonic_buffer_resource arena;
    std::array<Slot, kSlotCount> Catalogue;
    int lineCount = 0;  // lines read by the last load, the sentinel included
    // The bytes of the file after its 751st line, kept so that a save writes
    // them back unchanged.
    std::string tailBytes;

    int MenuChoice = 0;
    std::string choiceText;
    int titlePageCount = 0;
    int codePageCount = 0;
    int ratingPageCount = 0;

    int OutputMode = 0;  // 1 screen, 2 printer, 3 file
    std::string deviceName;
    ReportChannel channel;
};

ProgramState& state();
// Discards all program-wide state: every text empty, every number 0.
void resetState();

}  // namespace korvanel
