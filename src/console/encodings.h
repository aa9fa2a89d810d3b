/*
 * The character encodings a CSV file may come in, turned into UTF-8 so that
 * everything after reading deals with one encoding: UTF-8 itself, the two
 * that spreadsheets write when they save "CSV" (Windows-1252, and Latin-1,
 * which is ISO 8859-1), the catalogue's own code page 437, and UTF-16 in
 * either byte order, which is recognised by its byte-order mark whatever
 * encoding was asked for.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "failure.h"

namespace korvanel::encodings {

enum class Encoding { Utf8, Windows1252, Latin1, Cp437 };

// The encoding a name given on the command line means ("utf-8", "UTF8",
// "windows-1252", "cp1252", "iso-8859-1", "latin1", "cp437", "ibm437"...);
// nullopt for any other name.
std::optional<Encoding> byName(std::string_view name);
// The names byName takes, one of each, for messages and completion.
std::string_view knownNames();
// The canonical name of an encoding ("windows-1252").
std::string_view nameOf(Encoding encoding);

// bytes as UTF-8: decoded from encoding, or from UTF-16 when they start with
// its byte-order mark (which is dropped). A byte that has no character in
// the encoding (five in Windows-1252), or a UTF-16 text cut in the middle of
// a character, is a failure naming the line it is on; UTF-8 is passed
// through unchanged (its own check is the reader's).
Result<std::string> toUtf8(std::string_view bytes, Encoding encoding);

}  // namespace korvanel::encodings
