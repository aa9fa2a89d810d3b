/*
 * The catalogue in and out of CSV (see transfer.h).
 *
 * Export writes the header row "entry,volume,code,rating,title" and one row
 * per entry, from the entries as the next save writes them and the next
 * start reads them (no row for a line a save drops), by the columns the load
 * derives: the volume without its surrounding blanks, the type code, the
 * rating label without its blanks (empty for no rating; a rating column of
 * 6 to 9, which has no label, as its digit), the title. Texts go from code
 * page 437 to UTF-8 by the glyphs the screen draws, so every byte comes back
 * on import. Fields holding a comma, a quote or a line break are quoted,
 * quotes doubled; rows end in CR LF. Each row is read back as the import
 * reads it: when an import would refuse any, nothing is written and each
 * such entry is named with the import's reason, so every file an export
 * writes can be imported. A file is written beside its name and renamed
 * into place. Export only reads videos.dat: a missing file is an error, not
 * a catalogue to create.
 *
 * Import reads the file with libcsv (strict quoting, no blanks trimmed),
 * which is loaded when an import first needs it (only the import uses it,
 * so the program itself starts without it),
 * takes a byte-order mark and any line end, and maps columns by the header
 * row's names. The separator is a comma, a semicolon or a tab, whichever
 * splits the header row into fields that name the four columns, as
 * spreadsheets save CSV in different locales; a row whose fields are all
 * empty is skipped as a blank line is. A file that is not UTF-8 is refused
 * at its first bad line, with one message. Every row passes the checks of adding a title, and those
 * that make each stored line read back as exactly the entry it was meant to
 * be: a volume number other than 0 of at most 3 characters (blanks around
 * it dropped, then filled to three as option 8 fills it), a type code of
 * exactly two characters (upper-cased), a rating label or digit stored as
 * its digit (so the title always starts in column 7), and texts that code
 * page 437 holds and that do not end the record line (CR, LF) or the
 * file's data (Ctrl-Z); a title may be as long as the load takes one, and
 * the file at most 100 MB. Nothing is saved unless every row passes and all
 * of them fit in the table; the catalogue's lock is held throughout, and the
 * one save is the program's safe save. A missing catalogue is created only
 * by that save.
 */
#include "transfer/transfer.h"

#include <csv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/history.h"
#include "catalogue/lock.h"
#include "catalogue/save.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/shared_library.h"
#include "console/textrules.h"
#include "editing/editing.h"
#include "state.h"

namespace korvanel {

namespace {

constexpr std::string_view kHeaderRow = "entry,volume,code,rating,title\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::array<char, 3> kSeparators = {',', ';', '\t'};
constexpr char kCtrlZ = 26;
// The most an import reads, and so the most an export writes. The CSV of a
// full catalogue of 750 record lines as long as a text may be (32,767 bytes,
// each up to three in UTF-8, with quotes and the other fields) stays well
// below it.
constexpr std::size_t kMaxImportBytes = 100'000'000;

void complain(const std::string& message) {
    std::fprintf(stderr, "korvanel: %s\n", message.c_str());
}

std::string reasonOf(int error) {
    return std::strerror(error);
}

// Reads a whole file ("-" for standard input) of at most limit bytes, which
// must be a regular file when regularOnly (then opened without waiting,
// should it be a FIFO); nullopt and the reason when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path, bool regularOnly,
                                         std::size_t limit, std::string* reason) {
    FileOps& ops = fileOps();
    int fd = STDIN_FILENO;
    if (path != "-") {
        fd = openFileRetrying(path.c_str(),
                              O_RDONLY | O_CLOEXEC | O_NOCTTY | (regularOnly ? O_NONBLOCK : 0));
        if (fd < 0) {
            *reason = reasonOf(errno);
            return std::nullopt;
        }
    }
    struct stat st;
    int error = 0;
    std::string bytes;
    *reason = "";
    if (ops.statFile(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (regularOnly && !S_ISREG(st.st_mode)) {
        *reason = "not a regular file";
    } else if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit) {
        error = EFBIG;
    } else {
        error = readAll(fd, bytes, S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0,
                        limit);
    }
    if (fd != STDIN_FILENO) ops.closeFile(fd);
    if (error == EFBIG) {
        *reason = "larger than " + std::to_string(limit / 1'000'000) +
                  " MB, more than the CSV of a full catalogue can be";
    } else if (error != 0) {
        *reason = reasonOf(error);
    }
    if (!reason->empty()) return std::nullopt;
    return bytes;
}

// ---- Export: fields and the file ----

// A CSV field: quoted when it holds a comma, a quote or a line break.
void appendField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The rating as exported: the label without its blanks, empty for none, and
// the rating column itself when it is a digit with no label.
std::string exportedRating(const Slot& s) {
    if (!s.ratingLabel.empty()) {
        const std::string_view label = trimBlanks(s.ratingLabel);
        return label == "--" ? std::string() : std::string(label);
    }
    return std::string(s.line.substr(5, 1));
}

// Writes the CSV to path or standard output; the reason when it fails. A
// file (or a name not yet taken) gets the whole CSV at once: it is written
// to a new file beside it, flushed, and renamed into place, so a reader finds
// the old file or the new one, never part of one. Through a link, the file
// at its end is replaced and the link kept. Anything else (a device, a FIFO)
// is written as a stream.
std::optional<std::string> writeOutput(const std::string& path, const std::string& csv) {
    if (path == "-") {
        if (const int error = writeAll(STDOUT_FILENO, csv); error != 0) {
            return "Could not write the export to standard output: " + reasonOf(error);
        }
        return std::nullopt;
    }
    if (isCatalogueFile(path)) {
        return "Cannot export to " + path + ": it is the catalogue's own file";
    }
    FileOps& ops = fileOps();
    const std::string target = namesAlongLinks(path).back();
    const auto [folder, name] = splitPath(target);
    struct stat st;
    if (ops.statPath(folder.c_str(), &st) != 0)
        return "Cannot export to " + path + ": " + reasonOf(errno);
    const bool exists = ops.statPath(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return "Cannot export to " + path + ": " + reasonOf(EISDIR);
        const int fd = openFileRetrying(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return "Cannot export to " + path + ": " + reasonOf(errno);
        int error = writeAll(fd, csv);
        if (ops.closeFile(fd) != 0 && error == 0) error = errno;
        if (error != 0) return "Could not write " + path + ": " + reasonOf(error);
        return std::nullopt;
    }
    const std::string beside = folder == "." ? "" : folder == "/" ? "/" : folder + "/";
    const std::string temporary = beside + "." + name + "." + std::to_string(::getpid()) + ".tmp";
    ops.removeFile(temporary.c_str());
    // A file replaced keeps its permissions; a new one gets the usual ones.
    const std::optional<mode_t> mode =
        exists ? std::optional<mode_t>(st.st_mode & 07777) : std::nullopt;
    int error = writeNewFile(temporary.c_str(), csv, mode);
    if (error == 0 && ops.renameFile(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        ops.removeFile(temporary.c_str());
    }
    if (error == 0 && ops.syncDirectory(folder.c_str()) != 0) error = errno;
    if (error != 0) return "Could not write " + path + ": " + reasonOf(error);
    return std::nullopt;
}

// ---- Import ----

struct CsvRow {
    int line = 0;  // where the row starts in the file
    std::vector<std::string> fields;
};

// The rows of a CSV file, or where and why it could not be read as CSV.
struct CsvFile {
    std::vector<CsvRow> rows;
    std::optional<std::pair<int, std::string>> error;
};

// The functions of libcsv the import uses.
struct CsvLibrary {
    decltype(&::csv_init) init;
    decltype(&::csv_set_space_func) setSpaceFunc;
    decltype(&::csv_set_delim) setDelim;
    decltype(&::csv_parse) parse;
    decltype(&::csv_fini) fini;
    decltype(&::csv_free) free;
    decltype(&::csv_error) error;
    decltype(&::csv_strerror) strerror;
};

CsvLibrary gCsv;
SharedLibrary gCsvLibrary{"libcsv.so.3", "the CSV library"};

// Loads libcsv on first use; the reason when it cannot be used.
std::optional<std::string> loadCsv() {
    return loadLibrary(gCsvLibrary, [](auto need) {
        need("csv_init", gCsv.init);
        need("csv_set_space_func", gCsv.setSpaceFunc);
        need("csv_set_delim", gCsv.setDelim);
        need("csv_parse", gCsv.parse);
        need("csv_fini", gCsv.fini);
        need("csv_free", gCsv.free);
        need("csv_error", gCsv.error);
        need("csv_strerror", gCsv.strerror);
    });
}

struct CsvReading {
    CsvFile file;
    CsvRow row;
    bool betweenRows = true;
};

void onField(void* text, std::size_t size, void* data) {
    auto* r = static_cast<CsvReading*>(data);
    r->row.fields.emplace_back(text != nullptr ? static_cast<const char*>(text) : "", size);
}

void onRowEnd(int, void* data) {
    auto* r = static_cast<CsvReading*>(data);
    r->file.rows.push_back(std::move(r->row));
    r->row = CsvRow{};
    r->betweenRows = true;
}

// Blanks are part of a field: nothing is trimmed.
int noSpace(unsigned char) {
    return 0;
}

constexpr const char* kQuoteRule =
    "not valid CSV: a quote inside a field that is not quoted, or text after a field's closing "
    "quote (a field holding quotes is quoted as a whole, its quotes doubled)";

// Parses CSV bytes (RFC 4180, fields split at separator), noting the line on
// which each row starts; libcsv is loaded.
CsvFile parseCsv(std::string_view bytes, char separator) {
    CsvReading r;
    csv_parser p;
    if (gCsv.init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        r.file.error = {1, "out of memory"};
        return std::move(r.file);
    }
    gCsv.setSpaceFunc(&p, noSpace);
    gCsv.setDelim(&p, static_cast<unsigned char>(separator));
    int line = 1;
    // Fed one byte at a time, so the line is known when each row begins.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (r.betweenRows && c != '\r' && c != '\n') {
            r.betweenRows = false;
            r.row.line = line;
        }
        if (gCsv.parse(&p, &c, 1, onField, onRowEnd, &r) != 1) {
            r.file.error = {line, gCsv.error(&p) == CSV_EPARSE ? kQuoteRule
                                                               : std::string("not valid CSV: ") +
                                                                     gCsv.strerror(gCsv.error(&p))};
            gCsv.free(&p);
            return std::move(r.file);
        }
        if (c == '\n' || (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) ++line;
    }
    if (gCsv.fini(&p, onField, onRowEnd, &r) != 0) {
        r.file.error = {r.row.line, "not valid CSV: a quoted field is not closed"};
    }
    gCsv.free(&p);
    return std::move(r.file);
}

enum Column { kVolume, kCode, kRating, kTitle, kColumnCount };
constexpr std::array<const char*, kColumnCount> kColumnNames = {"volume", "code", "rating",
                                                                "title"};

// Where each needed column is in the rows; the header's problems otherwise.
std::array<std::size_t, kColumnCount> mapColumns(const CsvRow& header,
                                                 std::vector<std::string>& problems) {
    std::array<std::size_t, kColumnCount> at;
    at.fill(SIZE_MAX);
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string name = upperCase(trimBlanks(header.fields[i]));
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            if (name != upperCase(kColumnNames[c])) continue;
            if (at[c] != SIZE_MAX) {
                problems.push_back(std::string("the header row names the column \"") +
                                   kColumnNames[c] + "\" twice");
            }
            at[c] = i;
        }
    }
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        if (at[c] == SIZE_MAX) {
            problems.push_back(std::string("the header row has no \"") + kColumnNames[c] +
                               "\" column (it must name volume, code, rating and title, "
                               "separated by commas, semicolons or tabs)");
        }
    }
    return at;
}

std::string codePointName(char32_t cp) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
    return name;
}

// A field's text in code page 437; nullopt and the reason when a character
// has no byte there or is a control character.
std::optional<std::string> toCodePage(std::string_view text, const char* column,
                                      std::vector<std::string>& problems) {
    std::string bytes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::optional<char32_t> cp = cp437::nextUtf8(text, pos);
        if (!cp) {
            problems.push_back(std::string(column) + ": not valid UTF-8");
            return std::nullopt;
        }
        if (*cp < 0x20 || *cp == 0x7F) {
            problems.push_back(std::string(column) + ": the control character " +
                               codePointName(*cp) + " cannot be stored");
            return std::nullopt;
        }
        const std::optional<unsigned char> byte = cp437::fromUnicode(*cp);
        if (!byte) {
            problems.push_back(std::string(column) + ": \"" + cp437::utf8(*cp) + "\" (" +
                               codePointName(*cp) + ") has no character in code page 437");
            return std::nullopt;
        }
        if (*byte == '\r' || *byte == '\n' || *byte == kCtrlZ) {
            problems.push_back(
                std::string(column) + ": \"" + cp437::utf8(*cp) + "\" stands for byte " +
                std::to_string(*byte) + ", which " +
                (*byte != kCtrlZ ? "would end the record line in " : "would end the data of ") +
                catalogueFile());
            return std::nullopt;
        }
        bytes += static_cast<char>(*byte);
    }
    return bytes;
}

// The rating digit for a label (any case, blanks around it ignored), a
// digit (6 to 9 have no label, but a record line may hold them), or
// nothing/"--" for no rating; PG-13 and NC-17 as they are often written.
std::optional<char> ratingDigitOf(std::string_view text) {
    static constexpr std::array<std::string_view, 6> kLabels = {"", "G", "PG", "PG13", "R", "NC17"};
    const std::string wanted = upperCase(trimBlanks(text));
    if (wanted == "--") return '0';
    if (wanted == "PG-13") return '3';
    if (wanted == "NC-17") return '5';
    for (std::size_t i = 0; i < kLabels.size(); ++i)
        if (wanted == kLabels[i]) return static_cast<char>('0' + i);
    if (wanted.size() == 1 && wanted[0] >= '0' && wanted[0] <= '9') return wanted[0];
    return std::nullopt;
}

// The record line for a row, or its problems, column by column.
std::optional<std::string> recordLine(const CsvRow& row,
                                      const std::array<std::size_t, kColumnCount>& at,
                                      std::vector<std::string>& problems) {
    const std::size_t before = problems.size();
    const auto field = [&](Column c) {
        return toCodePage(row.fields[at[c]], kColumnNames[c], problems);
    };
    const auto typed = [&](Column c) { return "\"" + row.fields[at[c]] + "\""; };

    // Blanks around the volume are dropped: the column is right-justified.
    std::optional<std::string> volume = field(kVolume);
    if (volume) volume = std::string(trimBlanks(*volume));
    if (volume && storedNumber(leadingNumber(*volume)) == 0) {
        problems.push_back("volume: there must be a volume number other than 0 (found " +
                           typed(kVolume) + ")");
    } else if (volume && volume->size() > 3) {
        problems.push_back("volume: " + typed(kVolume) + " is longer than 3 characters");
    }
    std::optional<std::string> code = field(kCode);
    if (code) {
        code = upperCase(*code);
        if (code->size() != 2) {
            problems.push_back("code: " + typed(kCode) + " is not exactly two characters");
        }
    }
    const std::optional<std::string> rating = field(kRating);
    const std::optional<char> digit = rating ? ratingDigitOf(*rating) : std::nullopt;
    if (rating && !digit) {
        problems.push_back("rating: " + typed(kRating) +
                           " is not G, PG, PG13, R, NC17, -- (or empty) or a digit 0 to 9");
    }
    // A title as long as the load takes: only the whole file's size is bounded.
    const std::optional<std::string> title = field(kTitle);
    if (problems.size() != before) return std::nullopt;
    return filledVolume(*volume) + *code + *digit + *title;
}

// ---- Export: the rows, each read as the import reads it ----

// The CSV of the entries, or the problems of every entry whose row an
// import could not take back (each row is read as the import reads it).
struct ExportCsv {
    std::string text;
    std::vector<std::string> problems;
};

ExportCsv catalogueCsv(bool byteOrderMark) {
    const ProgramState& st = state();
    ExportCsv out;
    if (byteOrderMark) out.text = kByteOrderMark;
    out.text += kHeaderRow;
    constexpr std::array<std::size_t, kColumnCount> kAt = {kVolume, kCode, kRating, kTitle};
    for (int i = 1; i < st.lineCount; ++i) {
        const Slot& s = st.Catalogue[static_cast<std::size_t>(i)];
        CsvRow row;
        row.fields = {cp437::glyphText(trimBlanks(s.volume)), cp437::glyphText(s.typeCode),
                      exportedRating(s), cp437::glyphText(s.title.view())};
        std::vector<std::string> problems;
        recordLine(row, kAt, problems);
        for (const std::string& p : problems)
            out.problems.push_back("entry " + std::to_string(i) + ": " + p);
        out.text += std::to_string(i);
        for (const std::string& field : row.fields) {
            out.text += ',';
            appendField(out.text, field);
        }
        out.text += "\r\n";
        if (out.text.size() > kMaxImportBytes) {
            out.problems.push_back("entry " + std::to_string(i) + ": the CSV passes " +
                                   std::to_string(kMaxImportBytes / 1'000'000) +
                                   " MB here, more than an import reads");
            break;
        }
    }
    return out;
}

// True when there is neither the catalogue nor a backup a cut-off save left.
bool catalogueMissing() {
    const CataloguePaths paths = cataloguePaths(nullptr).value_or(CataloguePaths());
    FileOps& ops = fileOps();
    struct stat st;
    return ops.linkStatPath(catalogueFile().c_str(), &st) != 0 && errno == ENOENT &&
           ops.linkStatPath(paths.backup.c_str(), &st) != 0 && errno == ENOENT;
}

// The record lines of a CSV file's rows, or every problem found, each with
// the line its row starts on.
struct ImportRows {
    std::vector<std::string> lines;
    std::vector<std::pair<int, std::string>> problems;
};

ImportRows checkRows(const CsvFile& csv) {
    ImportRows out;
    if (csv.rows.empty() && !csv.error) {
        out.problems.emplace_back(1, "no header row (it must name volume, code, rating and title)");
    }
    if (!csv.rows.empty()) {
        std::vector<std::string> found;
        const CsvRow& header = csv.rows.front();
        const auto at = mapColumns(header, found);
        for (std::string& p : found) out.problems.emplace_back(header.line, std::move(p));
        for (std::size_t i = 1; i < csv.rows.size() && found.empty(); ++i) {
            const CsvRow& row = csv.rows[i];
            std::vector<std::string> rowProblems;
            if (row.fields.size() != header.fields.size()) {
                rowProblems.push_back(std::to_string(row.fields.size()) +
                                      " fields where the header has " +
                                      std::to_string(header.fields.size()));
            } else if (std::optional<std::string> line = recordLine(row, at, rowProblems)) {
                out.lines.push_back(std::move(*line));
            }
            for (std::string& p : rowProblems) out.problems.emplace_back(row.line, std::move(p));
        }
    }
    if (csv.error) out.problems.push_back(*csv.error);
    return out;
}

// Says why the command failed and gives its exit status.
int fail(const std::string& message) {
    complain(message);
    return kExitFailure;
}

// The line of the first byte that does not begin or continue a UTF-8
// character; nullopt when the text is all UTF-8.
std::optional<int> firstLineNotUtf8(std::string_view text) {
    int line = 1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (!cp437::nextUtf8(text, pos)) return line;
            continue;
        }
        if (c == '\n' || (c == '\r' && (pos + 1 == text.size() || text[pos + 1] != '\n'))) ++line;
        ++pos;
    }
    return std::nullopt;
}

bool allFieldsEmpty(const CsvRow& row) {
    return std::all_of(row.fields.begin(), row.fields.end(),
                       [](const std::string& f) { return f.empty(); });
}

// The CSV read with the separator that makes its header row name the four
// columns (a comma when none does), without its rows of empty fields.
CsvFile parseSpreadsheetCsv(std::string_view text) {
    CsvFile csv;
    for (const char separator : kSeparators) {
        csv = parseCsv(text, separator);
        std::erase_if(csv.rows, allFieldsEmpty);
        std::vector<std::string> problems;
        if (!csv.rows.empty()) mapColumns(csv.rows.front(), problems);
        if (!csv.rows.empty() && problems.empty()) return csv;
    }
    csv = parseCsv(text, kSeparators.front());
    std::erase_if(csv.rows, allFieldsEmpty);
    return csv;
}

std::string entriesText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

// The import: the rows of the CSV file at path behind the entries, or in
// their place when replacing.
int importRows(const std::string& path, bool replacing) {
    const char* const done = replacing ? "replaced" : "imported";
    const auto refused = [&] {
        return fail(std::string("nothing was ") + done + "; " + catalogueFile() + " is unchanged.");
    };
    std::string reason;
    std::optional<std::string> csvBytes = readWholeFile(path, false, kMaxImportBytes, &reason);
    if (!csvBytes) return fail("Could not read " + path + ": " + reason);
    if (std::optional<std::string> missing = loadCsv())
        return fail("Could not import " + path + ": " + *missing + ".");
    std::string_view text = *csvBytes;
    if (text.substr(0, 3) == kByteOrderMark) text.remove_prefix(3);
    if (const std::optional<int> line = firstLineNotUtf8(text)) {
        std::fprintf(stderr, "%s:%d: the file is not valid UTF-8: save the file as CSV UTF-8\n",
                     path.c_str(), *line);
        return refused();
    }
    const CsvFile csv = parseSpreadsheetCsv(text);
    ImportRows rows = checkRows(csv);

    if (std::optional<std::string> lock = lockCatalogue()) return fail(*lock);
    // A missing catalogue is an empty one, created only by a save.
    const StateScope scope;
    const bool missing = catalogueMissing();
    if (!missing) {
        if (std::optional<std::string> failure = loadCatalogue()) return fail(*failure);
    }
    ProgramState& st = state();
    const int entries = std::max(st.lineCount - 1, 0);
    const std::size_t rowCount = csv.rows.empty() ? 0 : csv.rows.size() - 1;
    const std::size_t room = static_cast<std::size_t>(kLastSlot - (replacing ? 0 : entries));
    if (rowCount > room) {
        std::string problem = "no room: ";
        if (replacing) {
            problem += rowCount == 1 ? "this row does not fit"
                                     : "only " + std::to_string(room) + " of these " +
                                           std::to_string(rowCount) +
                                           " rows fit in a catalogue's 750 entries (this is the "
                                           "first that does not)";
        } else {
            problem += catalogueFile() + " holds " +
                       entriesText(static_cast<std::size_t>(entries)) + ", and ";
            problem += rowCount == 1 ? "this row does not fit in its 750"
                                     : "only " + std::to_string(room) + " of these " +
                                           std::to_string(rowCount) +
                                           " rows fit in its 750 (this is the first that does not)";
        }
        rows.problems.insert(rows.problems.begin(), {csv.rows[room + 1].line, std::move(problem)});
    }
    if (!rows.problems.empty()) {
        for (const auto& [line, problem] : rows.problems)
            std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, problem.c_str());
        return refused();
    }
    // A file of no rows replacing every entry is far more often a mistake
    // than a wish for an empty catalogue.
    if (replacing && rows.lines.empty()) {
        complain(path + " holds no entries to put in place of those of " + catalogueFile() + ".");
        return refused();
    }

    if (!rows.lines.empty()) {
        if (missing) {
            // A table of the sentinel line alone, and nothing on disk until the
            // one save makes the file whole: a kill before it leaves no
            // catalogue. The save refuses should one have appeared meanwhile.
            loadFromBytes(std::string(kSentinelLine) + "\r\n");
            st.loadedFile = FileStamp{};
            st.loadedFile->missing = true;
        }
        if (replacing) {
            for (int i = 1; i < kSlotCount; ++i)
                st.Catalogue[static_cast<std::size_t>(i)].line.clear();
            st.lineCount = std::min(st.lineCount, 1);
        }
        // The rows were counted against the room left, so every one fits.
        for (const std::string& line : rows.lines) appendEntry(line);
        const SaveResult saved =
            writeCatalogue(catalogueBytes(), replacing ? "import --replace" : "import");
        if (saved.outcome == SaveOutcome::ChangedOnDisk)
            return fail(catalogueFile() +
                        " was changed by another program while the import ran. "
                        "Nothing was " +
                        done + ".");
        if (saved.outcome != SaveOutcome::Saved) return fail(saved.reason);
        if (std::optional<std::string> problem = takeHistoryProblem()) complain(*problem);
    }
    const std::size_t count = rows.lines.size();
    if (replacing) {
        std::printf("Replaced the %s of %s with %s.\n",
                    entriesText(static_cast<std::size_t>(entries)).c_str(), catalogueFile().c_str(),
                    entriesText(count).c_str());
    } else {
        std::printf("Imported %s into %s.\n", entriesText(count).c_str(), catalogueFile().c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

// The export, with or without a byte-order mark.
int exportRows(const std::string& path, bool byteOrderMark) {
    // Held like any use of the catalogue, so an export never runs beside a
    // program that may be about to change it.
    if (std::optional<std::string> lock = lockCatalogue()) return fail(*lock);
    std::string reason;
    std::optional<std::string> bytes = readWholeFile(catalogueFile(), true, SIZE_MAX, &reason);
    if (!bytes) return fail("Could not read " + catalogueFile() + ": " + reason);
    ExportCsv csv;
    {
        const StateScope scope;
        loadFromBytes(std::move(*bytes));
        // The entries as the next save writes them and the next start reads
        // them: no row for a line a save drops.
        loadFromBytes(catalogueBytes());
        csv = catalogueCsv(byteOrderMark);
    }
    if (!csv.problems.empty()) {
        for (const std::string& p : csv.problems) std::fprintf(stderr, "%s\n", p.c_str());
        return fail("nothing was exported: an import could not take these entries back.");
    }
    if (std::optional<std::string> failure = writeOutput(path, csv.text)) return fail(*failure);
    return 0;
}

}  // namespace

int exportCommand(const std::string& path) {
    return exportRows(path, false);
}

int exportWithMarkCommand(const std::string& path) {
    return exportRows(path, true);
}

int importCommand(const std::string& path) {
    return importRows(path, false);
}

int replaceCommand(const std::string& path) {
    return importRows(path, true);
}

}  // namespace korvanel
