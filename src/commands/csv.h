/*
 * CSV as spreadsheets write it, with nothing of the catalogue in it: text in,
 * rows or problems out. No file is read and nothing kept between readings.
 *
 * Reading (RFC 4180, by libcsv in its strict mode, loaded on first use):
 * fields hold what stands between the separators, blanks included; a field
 * holding a separator, a quote or a line break is quoted as a whole, its
 * quotes doubled; any line end (CR LF, LF, CR) ends a row; a byte-order mark
 * at the start is dropped; a row whose fields are all empty is skipped as a
 * blank line is. The header row is the first row that is not skipped, and it
 * names the columns wanted (in any case, blanks around the names ignored).
 * The separator is a comma, a semicolon or a tab, whichever splits the
 * header row into fields that name every column wanted (a comma when none
 * does): it is found from the header row alone, by reading it once with each.
 *
 * A reading keeps only what it must: of each row, the fields of the columns
 * wanted; of each field, at most the bytes allowed; it stops at the first
 * problem, or when the one taking the rows says so. Texts may come in pieces
 * of any size (a line end, a quoted field or a character may be cut between
 * two).
 *
 * Writing: a field quoted when it holds a comma, a quote or a line break.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

namespace korvanel::csv {

// Loads libcsv unless it is loaded; the failure names the package to
// install when it is missing.
[[nodiscard]] Status loadLibrary();

// A failure found in the text, and the line on which its row starts.
struct Problem {
    int line = 0;
    Failure failure;
};

struct Row {
    int line = 0;                     // where the row starts in the text
    std::vector<std::string> fields;  // the columns wanted, in the order named
    std::size_t fieldCount = 0;       // the fields the row has
};

struct Header {
    int line = 0;
    char separator = ',';
    std::size_t fieldCount = 0;
};

// Takes each row as it is read; false to stop reading.
using RowSink = std::function<bool(Row&&)>;

// A reading of one text, given in pieces. libcsv must be loaded.
class TableReader {
  public:
    // columns: the names the header row must give; fieldLimit: the most bytes
    // a field may hold (a longer one is a problem and stops the reading).
    TableReader(std::vector<std::string> columns, std::size_t fieldLimit);
    ~TableReader();
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // Reads the next piece of the text, giving sink each row it completes;
    // false once the reading has stopped.
    bool read(std::string_view piece, const RowSink& sink);
    // The end of the text: the last row, and what an unfinished one means.
    void finish(const RowSink& sink);

    // The header row, once it was found and names every column wanted.
    const std::optional<Header>& header() const;
    // What stopped the reading: the header row's problems (every one), or
    // the one problem of the text; empty when nothing did.
    const std::vector<Problem>& problems() const;

    struct Reading;

  private:
    std::unique_ptr<Reading> reading_;
};

// A whole text read at once (small texts and tests): the header, the rows,
// and the problems that stopped the reading.
struct Table {
    std::optional<Header> header;
    std::vector<Row> rows;
    std::vector<Problem> problems;
};
[[nodiscard]] Result<Table> readTable(std::string_view text, std::vector<std::string> columns,
                                      std::size_t fieldLimit);

// Writes a field onto out: as it is, or quoted when it holds a comma, a quote
// or a line break.
void appendField(std::string& out, std::string_view text);

}  // namespace korvanel::csv
