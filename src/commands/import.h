/*
 * The import: the rows of a CSV file behind the catalogue's entries, or in
 * the place of every entry (--replace), with the checks of adding a title,
 * all or nothing, in one safe save. It needs no terminal and reports on
 * standard error; its exit status says whether the catalogue changed as
 * asked.
 *
 * It runs in steps, each of which a test can call: read (the input in
 * pieces, UTF-8 checked), parse and check (each row to its record line or
 * its problems, as the rows come), apply (the lines into the table), save
 * and report. At most 100 MB are read, and reading stops as soon as the
 * outcome is known: at the first row past the 750 a catalogue can hold, at
 * the first byte that is not UTF-8, at a header that does not name the
 * columns, at text that is not valid CSV. No more rows are kept than could
 * fit, each as its record line only, and at most the first 20 problems are
 * listed, with a count of the rest.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/fileops.h"
#include "catalogue/table.h"
#include "commands/command_line.h"
#include "commands/csv.h"
#include "failure.h"

namespace korvanel {

// The most an import reads: far more than the CSV of a full catalogue.
inline constexpr std::size_t kMaxImportBytes = 100'000'000;
// The longest title a row may give, in characters of code page 437 (each at
// most three bytes of UTF-8, so no field needs more than three times that).
inline constexpr std::size_t kMaxTitleLength = 32'767;
inline constexpr std::size_t kMaxFieldBytes = 3 * kMaxTitleLength;
// The most problems an import lists; the rest are counted.
inline constexpr std::size_t kMostProblemsListed = 20;

// Runs the import the command line asks for; the process's exit status.
int importCommand(const cli::ImportOptions& options);

namespace importing {

// ---- Read ----

// The input of an import, open: a file or standard input ("-").
class Input {
  public:
    // Reads the file open at owned, or standard input when it holds none.
    Input(std::string name, UniqueFd owned);
    Input(Input&& other) noexcept = default;
    Input& operator=(Input&&) = delete;

    const std::string& name() const { return name_; }
    // The next piece of the input, empty at its end; a failure once more
    // than kMaxImportBytes have come, or when the read fails.
    [[nodiscard]] Result<std::string_view> next();

  private:
    std::string name_;
    UniqueFd owned_;
    int fd_ = -1;
    std::size_t taken_ = 0;
    std::vector<char> buffer_;
};

// Opens the input: a file that is not a folder and not larger than
// kMaxImportBytes, or standard input for "-".
[[nodiscard]] Result<Input> openInput(const std::string& path);

// A source of the text in pieces (an Input, or a text a test gives), empty
// at its end.
using PieceSource = std::function<Result<std::string_view>()>;

// ---- Parse and check ----

// The columns the header row must name, in the order a row's fields come.
const std::vector<std::string>& columnNames();

// The record line a row's fields (volume, code, rating, title) give, or the
// problems of its fields, column by column.
struct RowCheck {
    std::string line;
    std::vector<Failure> problems;
};
RowCheck checkFields(const std::vector<std::string>& fields);
// The same for a row as read, which must have as many fields as the header.
RowCheck checkRow(const csv::Row& row, std::size_t headerFields);

// Problems as an import lists them: the first kMostProblemsListed, and how
// many more there were.
struct ProblemList {
    std::vector<csv::Problem> listed;
    std::size_t unlisted = 0;
    void add(csv::Problem problem);
    // A problem that leads the list (the one that decides the outcome).
    void addFirst(csv::Problem problem);
    bool empty() const { return listed.empty(); }
};

// The rows of a CSV text, read and checked.
struct Rows {
    std::vector<std::string> lines;  // the record lines of the rows that passed
    std::vector<int> rowLines;       // where each row read starts
    std::size_t rowCount = 0;        // rows read (at most one past a full table)
    ProblemList problems;
    std::optional<int> notUtf8Line;  // the line of the first byte not UTF-8
};
// Reads the text from next and checks every row, stopping as soon as the
// outcome is known; a failure when the text cannot be read (or libcsv is
// missing).
[[nodiscard]] Result<Rows> gatherRows(const PieceSource& next);

// ---- Apply ----

// The bytes the save writes: the catalogue of the current state with the
// record lines behind its entries, or in place of every record line when
// replacing, those kept past the table included (the sentinel line and the
// bytes from a Ctrl-Z on stay); and how many entries were replaced. The
// lines, which must fit, are let go as they are copied.
struct Applied {
    std::string bytes;
    std::size_t replaced = 0;
};
Applied applyRows(Table& table, std::vector<std::string>& lines, bool replace);

// The entries a catalogue's tail holds before its first Ctrl-Z (lines that
// are not empty once NULs are dropped), as the next load would find them.
std::size_t tailEntries(std::string_view tail);

}  // namespace importing

}  // namespace korvanel
