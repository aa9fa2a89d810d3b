/*
 * The import (see import.h).
 *
 * Columns are mapped by the header row's names (see csv.h for the CSV rules
 * and the separator). Every row passes the checks of adding a title, and
 * those that make each stored line read back as exactly the entry it was
 * meant to be: a volume number other than 0 of at most 3 characters (blanks
 * around it dropped, then filled to three as option 8 fills it), a type code
 * of exactly two characters (upper-cased), a rating label or digit stored as
 * its digit (so the title always starts in column 7), and texts that code
 * page 437 holds and that do not end the record line (CR, LF) or the file's
 * data (Ctrl-Z); a title of at most 32,767 characters. A file that is not
 * UTF-8 is refused at its first bad line, with one message.
 *
 * Nothing is saved unless every row passes and all of them fit in the
 * table; the catalogue's lock is held from the load to the save, and the one
 * save is the program's safe save. A missing catalogue is created only by
 * that save.
 */
#include "commands/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "catalogue/catalogue.h"
#include "catalogue/changes.h"
#include "catalogue/fileops.h"
#include "catalogue/history.h"
#include "catalogue/lock.h"
#include "catalogue/record_line.h"
#include "catalogue/save.h"
#include "catalogue/table.h"
#include "commands/messages.h"
#include "commands/spreadsheet.h"
#include "console/cp437.h"
#include "console/textrules.h"
#include "console/typography.h"
#include "console/visible.h"
#include "finding/entry.h"

namespace korvanel {

namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kPieceBytes = 1 << 16;

enum Column { kVolume, kCode, kRating, kTitle, kColumnCount };

std::string codePointName(char32_t cp) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
    return name;
}

// A field's text in code page 437; nullopt and the reason when a character
// has no byte there (nor a plain form, which it then takes, plained set) or
// is a control character.
std::optional<std::string> toCodePage(std::string_view text, const std::string& column,
                                      std::vector<Failure>& problems, bool* plained = nullptr) {
    const auto refuse = [&](std::string why) {
        problems.push_back(Failure::because(column + ": " + std::move(why)));
        return std::nullopt;
    };
    std::string bytes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::optional<char32_t> cp = cp437::nextUtf8(text, pos);
        if (!cp) return refuse("not valid UTF-8");
        if (*cp < 0x20 || *cp == 0x7F)
            return refuse("the control character " + codePointName(*cp) + " cannot be stored");
        const std::optional<unsigned char> byte = cp437::fromUnicode(*cp);
        if (!byte) {
            if (const std::optional<std::string_view> plain = typography::plainForm(*cp)) {
                bytes += *plain;
                if (plained != nullptr) *plained = true;
                continue;
            }
            return refuse("\"" + cp437::utf8(*cp) + "\" (" + codePointName(*cp) +
                          ") has no character in code page 437");
        }
        if (*byte == '\r' || *byte == '\n' || *byte == kCtrlZ) {
            return refuse(
                "\"" + cp437::utf8(*cp) + "\" stands for byte " + std::to_string(*byte) +
                ", which " +
                (*byte != kCtrlZ ? "would end the record line in " : "would end the data of ") +
                catalogueFile());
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

std::string entriesText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

// The line of the first byte that is not UTF-8, as the text comes in pieces;
// a character cut between two pieces is carried over to the next.
struct Utf8Check {
    std::string carried;
    int line = 1;
    bool lastWasCr = false;
    std::optional<int> bad;

    void check(std::string_view piece, bool last) {
        std::string text = std::move(carried);
        carried.clear();
        text.append(piece);
        std::size_t pos = 0;
        while (pos < text.size() && !bad) {
            const auto c = static_cast<unsigned char>(text[pos]);
            if (c < 0x80) {
                if (c == '\r' || (c == '\n' && !lastWasCr)) ++line;
                lastWasCr = c == '\r';
                ++pos;
                continue;
            }
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (!last && pos + length > text.size()) {
                carried = text.substr(pos);
                return;
            }
            lastWasCr = false;
            if (!cp437::nextUtf8(text, pos)) bad = line;
        }
    }
};

// The refusal of an import, after its reasons.
int refused(bool replace) {
    return failed(Failure::because(std::string("nothing was ") +
                                   (replace ? "replaced" : "imported") + "; " + catalogueFile() +
                                   " is unchanged."));
}

// "FILE:LINE: problem" and its line end, each message's own line (a
// problem that holds a line feed shows it escaped).
std::string problemLine(const std::string& path, int line, const std::string& problem) {
    return visibleText(path) + ":" + std::to_string(line) + ": " + visibleText(problem) + "\n";
}

// Lists the problems, each with the file and the line of its row.
void listProblems(const std::string& path, const importing::ProblemList& problems) {
    std::string lines;
    for (const csv::Problem& p : problems.listed)
        lines += problemLine(path, p.line, p.failure.message);
    if (problems.unlisted > 0) {
        lines += visibleText(path) + ": and " + std::to_string(problems.unlisted) +
                 (problems.unlisted == 1 ? " more problem\n" : " more problems\n");
    }
    complainLines(lines);
}

// True when there is neither the catalogue nor a backup a cut-off save left.
bool catalogueMissing() {
    const Result<CataloguePaths> resolved = cataloguePaths();
    const CataloguePaths paths = resolved ? *resolved : cataloguePathsByName();
    FileOps& ops = fileOps();
    struct stat st;
    return ops.linkStatPath(catalogueFile().c_str(), &st) != 0 && errno == ENOENT &&
           ops.linkStatPath(paths.backup.c_str(), &st) != 0 && errno == ENOENT;
}

// The problem of rows that do not fit beside the entries there are; nullopt
// when they fit.
std::optional<csv::Problem> noRoom(const importing::Rows& rows, std::size_t entries, bool replace) {
    const std::size_t room = static_cast<std::size_t>(kLastSlot) - (replace ? 0 : entries);
    if (rows.rowCount <= room) return std::nullopt;
    // Reading stopped at the first row past a full table: the count is
    // known up to there.
    const bool counted = rows.rowCount <= static_cast<std::size_t>(kLastSlot);
    const std::string these = counted ? "these " + std::to_string(rows.rowCount) : "these";
    std::string problem = "no room: ";
    if (replace) {
        problem += "only " + std::to_string(room) + " of " + these +
                   " rows fit in a catalogue's 750 entries (this is the first that does not)";
    } else {
        problem += catalogueFile() + " holds " + entriesText(entries) + ", and ";
        problem += rows.rowCount == 1
                       ? "this row does not fit in its 750"
                       : "only " + std::to_string(room) + " of " + these +
                             " rows fit in its 750 (this is the first that does not)";
    }
    return csv::Problem{rows.rowLines[room], Failure::because(std::move(problem))};
}

// Saves the table and says what was done.
int saveAndReport(Table& table, const std::string& bytes, bool replace, std::size_t replaced,
                  std::size_t count, const std::string& notes) {
    const Status saved = writeCatalogue(table, bytes, replace ? "import --replace" : "import");
    if (changedOnDisk(saved)) {
        return failed(Failure::because(catalogueFile() +
                                       " was changed by another program while the import ran. "
                                       "Nothing was " +
                                       (replace ? "replaced." : "imported.")));
    }
    if (!saved) return failed(saved.failure());
    if (std::optional<std::string> problem = takeHistoryProblem()) complain(*problem);
    if (replace) {
        return doneAndSaid("Replaced the " + entriesText(replaced) + " of " + catalogueFile() +
                           " with " + entriesText(count) + ".\n" + notes);
    }
    return doneAndSaid("Imported " + entriesText(count) + " into " + catalogueFile() + ".\n" +
                       notes);
}

// ---- A preview, and what an import adds to its report ----

// The record lines of the table's entries, in order.
std::vector<std::string> entryLinesOf(const Table& table) {
    std::vector<std::string> lines;
    for (int i = 1; i < table.lineCount; ++i) {
        const std::string_view line = table.Catalogue[static_cast<std::size_t>(i)].line;
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

// An entry as a preview shows it: volume, code, rating label, title.
std::string entryShown(std::string_view line) {
    const std::string_view rating = finding::ratingLabel(line.size() > 5 ? line[5] : '0');
    return cp437::glyphText(line.substr(0, 3)) + " " + cp437::glyphText(line.substr(3, 2)) + " " +
           std::string(rating) + " " +
           cp437::glyphText(line.size() > 6 ? line.substr(6) : std::string_view());
}

// What import --dry-run says it would do.
std::string dryRunReport(const Table& table, const importing::Rows& rows, bool replace,
                         const std::string& path) {
    const std::vector<std::string> entries = entryLinesOf(table);
    std::string text;
    if (!replace) {
        text = "Importing " + path + " would add " + entriesText(rows.lines.size()) +
               " behind the " + entriesText(entries.size()) + " of " + catalogueFile() +
               (rows.lines.empty() ? ".\n" : ":\n");
        for (const std::string& line : rows.lines) text += "  added    " + entryShown(line) + "\n";
    } else {
        const EntryChanges changes = entryChanges(entries, rows.lines);
        text = "Importing " + path + " with --replace would put " + entriesText(rows.lines.size()) +
               " in the place of the " + entriesText(entries.size()) + " of " + catalogueFile() +
               ": " + changeSummary(changes) + "\n";
        for (const std::string& line : changes.deleted)
            text += "  deleted  " + entryShown(line) + "\n";
        for (const std::string& line : changes.added)
            text += "  added    " + entryShown(line) + "\n";
        for (const auto& [from, to] : changes.changed)
            text += "  changed  " + entryShown(from) + "\n       to  " + entryShown(to) + "\n";
    }
    return text + "Nothing was changed (--dry-run).\n";
}

// What an import says after its count: how many titles took plain forms,
// and, when every row of an import without --replace was already an entry,
// that it did so and how to take it back.
std::string importNotes(const Table& table, const importing::Rows& rows, bool replace, bool dry) {
    std::string notes;
    if (rows.plainTitles > 0) {
        notes += std::to_string(rows.plainTitles) +
                 (rows.plainTitles == 1 ? " title " : " titles ") + (dry ? "would take" : "took") +
                 " the plain forms of typographic characters that code page 437 lacks (\u2019 as "
                 "', \u2026 as ...).\n";
    }
    if (replace || rows.lines.empty()) return notes;
    const std::vector<std::string> entries = entryLinesOf(table);
    const std::set<std::string_view> there(entries.begin(), entries.end());
    for (const std::string& line : rows.lines)
        if (!there.contains(line)) return notes;
    const std::size_t n = rows.lines.size();
    const std::string which = n == 1
                                  ? (dry ? "The row is" : "The row was")
                                  : "All " + std::to_string(n) + (dry ? " rows are" : " rows were");
    const bool one = n == 1;
    notes += which + (one ? " already an entry of " : " already entries of ") + catalogueFile() +
             (dry ? (one ? ": it would be in it twice" : ": each would be in it twice")
                  : (one ? ": it is in it twice now" : ": each is in it twice now")) +
             ". 'korvanel undo' takes an import back; 'korvanel import --replace FILE' puts a "
             "file in the place of every entry.\n";
    return notes;
}

}  // namespace

namespace importing {

// ---- Read ----

Input::Input(std::string name, UniqueFd owned)
    : name_(std::move(name)),
      owned_(std::move(owned)),
      fd_(owned_ ? owned_.get() : STDIN_FILENO),
      buffer_(kPieceBytes) {}

namespace {

Failure tooLarge() {
    Failure f = Failure::ofErrno(EFBIG);
    f.message = "larger than " + std::to_string(kMaxImportBytes / 1'000'000) +
                " MB, more than the CSV of a full catalogue can be";
    return f;
}

}  // namespace

Result<std::string_view> Input::next() {
    for (;;) {
        const ssize_t n = fileOps().readFile(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failure::ofErrno(errno);
        taken_ += static_cast<std::size_t>(n);
        if (taken_ > kMaxImportBytes) return tooLarge();
        return std::string_view(buffer_.data(), static_cast<std::size_t>(n));
    }
}

Result<Input> openInput(const std::string& path) {
    UniqueFd opened;
    if (path != "-") {
        Result<UniqueFd> fd = openFileRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (!fd) return fd.failure();
        opened = std::move(*fd);
    }
    const int fd = opened ? opened.get() : STDIN_FILENO;
    Input input(path, std::move(opened));
    struct stat st;
    if (fileOps().statFile(fd, &st) != 0) return Failure::ofErrno(errno);
    if (S_ISDIR(st.st_mode)) return Failure::ofErrno(EISDIR);
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxImportBytes)
        return tooLarge();
    return input;
}

// ---- Parse and check ----

const std::vector<std::string>& columnNames() {
    static const std::vector<std::string> kNames = {"volume", "code", "rating", "title"};
    return kNames;
}

RowCheck checkFields(const std::vector<std::string>& cells) {
    RowCheck out;
    // A cell a spreadsheet wrote as the formula of a text (="007") is the text.
    std::vector<std::string> fields = cells;
    for (std::string& f : fields) {
        if (std::optional<std::string> text = spreadsheet::formulaText(f)) f = std::move(*text);
    }
    const auto field = [&](Column c) {
        return toCodePage(fields[c], columnNames()[c], out.problems,
                          c == kTitle ? &out.plainTitle : nullptr);
    };
    const auto typed = [&](Column c) { return "\"" + fields[c] + "\""; };
    const auto refuse = [&](std::string problem) {
        out.problems.push_back(Failure::because(std::move(problem)));
    };

    // Blanks around the volume are dropped: the column is right-justified.
    std::optional<std::string> volume = field(kVolume);
    if (volume) volume = std::string(trimBlanks(*volume));
    if (volume && !record_line::volumeHasNumber(*volume)) {
        refuse("volume: there must be a volume number other than 0 (found " + typed(kVolume) + ")");
    } else if (volume && !record_line::volumeFits(*volume)) {
        refuse("volume: " + typed(kVolume) + " is longer than 3 characters");
    }
    std::optional<std::string> code = field(kCode);
    if (code) {
        code = upperCase(*code);
        if (!record_line::codeFits(*code))
            refuse("code: " + typed(kCode) + " is not exactly two characters");
    }
    const std::optional<std::string> rating = field(kRating);
    const std::optional<char> digit = rating ? ratingDigitOf(*rating) : std::nullopt;
    if (rating && !digit) {
        refuse("rating: " + typed(kRating) +
               " is not G, PG, PG13, R, NC17, -- (or empty) or a digit 0 to 9");
    }
    const std::optional<std::string> title = field(kTitle);
    if (title && title->size() > kMaxTitleLength) {
        refuse("title: " + std::to_string(title->size()) + " characters, more than the " +
               std::to_string(kMaxTitleLength) + " a title may hold");
    }
    if (out.problems.empty())
        out.line = record_line::compose(*volume, *code, std::string(1, *digit), *title);
    return out;
}

RowCheck checkRow(const csv::Row& row, std::size_t headerFields) {
    if (row.fieldCount != headerFields) {
        RowCheck out;
        out.problems.push_back(Failure::because(std::to_string(row.fieldCount) +
                                                " fields where the header has " +
                                                std::to_string(headerFields)));
        return out;
    }
    return checkFields(row.fields);
}

void ProblemList::add(csv::Problem problem) {
    if (listed.size() < kMostProblemsListed) {
        listed.push_back(std::move(problem));
    } else {
        ++unlisted;
    }
}

void ProblemList::addFirst(csv::Problem problem) {
    listed.insert(listed.begin(), std::move(problem));
    if (listed.size() > kMostProblemsListed) {
        listed.pop_back();
        ++unlisted;
    }
}

Result<Rows> gatherRows(const PieceSource& next) {
    if (Status loaded = csv::loadLibrary(); !loaded) return loaded.failure();
    Rows rows;
    csv::TableReader reader(columnNames(), kMaxFieldBytes);
    const csv::RowSink take = [&](csv::Row&& row) {
        ++rows.rowCount;
        rows.rowLines.push_back(row.line);
        // One row past a full table decides the outcome: no room.
        if (rows.rowCount > static_cast<std::size_t>(kLastSlot)) return false;
        RowCheck checked = checkRow(row, reader.header()->fieldCount);
        for (Failure& f : checked.problems) rows.problems.add(csv::Problem{row.line, std::move(f)});
        if (checked.problems.empty()) {
            if (checked.plainTitle) ++rows.plainTitles;
            rows.lines.push_back(std::move(checked.line));
        }
        return true;
    };
    Utf8Check utf8;
    for (;;) {
        Result<std::string_view> piece = next();
        if (!piece) return piece.failure();
        const bool end = piece->empty();
        utf8.check(*piece, end);
        if (utf8.bad) {
            rows.notUtf8Line = utf8.bad;
            return rows;
        }
        if (end) {
            reader.finish(take);
            break;
        }
        if (!reader.read(*piece, take)) break;
    }
    for (const csv::Problem& p : reader.problems()) rows.problems.add(p);
    return rows;
}

PieceSource decodedPieces(PieceSource next, encodings::Encoding encoding) {
    struct State {
        bool started = false;
        bool ended = false;
        int line = 1;      // where the next piece starts
        std::string text;  // the last piece decoded
    };
    auto state = std::make_shared<State>();
    return [next = std::move(next), encoding, state]() -> Result<std::string_view> {
        State& s = *state;
        if (s.ended) return std::string_view();
        Result<std::string_view> piece = next();
        if (!piece || piece->empty()) return piece;
        const bool utf16 =
            !s.started && (piece->starts_with("\xFE\xFF") || piece->starts_with("\xFF\xFE"));
        s.started = true;
        if (!utf16 && encoding == encodings::Encoding::Utf8) return piece;
        std::string bytes(*piece);
        // UTF-16 is decoded whole: a character may be cut between pieces.
        while (utf16) {
            Result<std::string_view> more = next();
            if (!more) return more;
            if (more->empty()) break;
            bytes += *more;
        }
        Result<std::string> text = encodings::toUtf8(bytes, encoding);
        if (!text) {
            // The decoder counts lines from the piece's start.
            const std::string& why = text.message();
            if (!why.starts_with("line ")) return Failure{EILSEQ, why};
            const std::size_t colon = why.find(':');
            const int line = s.line + std::stoi(why.substr(5, colon - 5)) - 1;
            return Failure{EILSEQ, "line " + std::to_string(line) + why.substr(colon)};
        }
        s.line += static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
        s.ended = utf16;
        s.text = std::move(*text);
        return std::string_view(s.text);
    };
}

// ---- Apply ----

std::size_t tailEntries(std::string_view tail) {
    tail = tail.substr(0, tail.find(kCtrlZ));
    std::size_t entries = 0;
    bool filled = false;  // the line so far holds a byte other than NUL
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        if (c == '\r' || c == '\n') {
            if (filled) ++entries;
            filled = false;
            if (c == '\r' && i + 1 < tail.size() && tail[i + 1] == '\n') ++i;
        } else if (c != '\0') {
            filled = true;
        }
    }
    return entries + (filled ? 1 : 0);
}

Applied applyRows(Table& st, std::vector<std::string>& lines, bool replace) {
    Applied out;
    if (st.lineCount <= 0) {
        // An empty file: the sentinel line first, so no entry is taken for it.
        st.Catalogue[0].line = Text(kSentinelLine);
        st.lineCount = 1;
    }
    if (replace) {
        for (int i = 1; i < st.lineCount; ++i) {
            Text& line = st.Catalogue[static_cast<std::size_t>(i)].line;
            if (!line.empty()) ++out.replaced;
            line.clear();
        }
        st.lineCount = 1;
        // The record lines past the table go too; from a Ctrl-Z on, the
        // bytes stay, never read.
        const std::string_view tail = st.tailBytes;
        out.replaced += tailEntries(tail);
        const std::size_t ctrlZ = tail.find(kCtrlZ);
        st.tailBytes = ctrlZ == std::string_view::npos ? Text() : st.tailBytes.from(ctrlZ);
    }
    // The save's bytes, with the rows' lines between the entries and the
    // tail; each line is let go as soon as it is copied.
    const std::string_view tail = st.tailBytes;
    out.bytes = catalogueBytes(st);
    out.bytes.resize(out.bytes.size() - tail.size());
    std::size_t size = out.bytes.size() + tail.size();
    for (const std::string& line : lines) size += line.size() + 2;
    out.bytes.reserve(size);
    for (std::string& line : lines) {
        out.bytes += line;
        out.bytes += "\r\n";
        std::string().swap(line);
    }
    out.bytes += tail;
    std::vector<std::string>().swap(lines);
    return out;
}

}  // namespace importing

int importCommand(const cli::ImportOptions& options) {
    using namespace importing;
    const std::string& path = options.file;
    const bool replace = options.replace;

    // Read, parse and check.
    Result<Input> input = openInput(path);
    if (!input) return failed(Failure::because("Could not read " + path + ": " + input.message()));
    Result<Rows> gathered =
        gatherRows(decodedPieces([&] { return input->next(); }, options.encoding));
    if (!gathered) {
        // libcsv missing (no errno behind it), or the input failing to be read.
        const char* doing = gathered.error() == 0 ? "import " : "read ";
        return failed(Failure::because("Could not " + (doing + path) + ": " + gathered.message()));
    }
    Rows& rows = *gathered;
    if (rows.notUtf8Line) {
        complainLines(
            problemLine(path, *rows.notUtf8Line,
                        "the file is not valid UTF-8: save the file as CSV UTF-8, or import it "
                        "with --encoding=windows-1252"));
        return refused(replace);
    }

    // The catalogue, locked until the save; a missing one is an empty one,
    // created only by the save. A dry run only reads it, and takes no lock.
    if (!options.dryRun) {
        if (Status locked = lockCatalogue(); !locked) return failed(locked.failure());
    }
    const auto table = std::make_unique<Table>();
    const bool missing = catalogueMissing();
    if (!missing) {
        const Status loaded =
            options.dryRun ? loadExistingCatalogue(*table) : loadCatalogue(*table);
        if (!loaded) return failed(loaded.failure());
    }
    const std::size_t entries = static_cast<std::size_t>(std::max(table->lineCount - 1, 0));
    if (std::optional<csv::Problem> problem = noRoom(rows, entries, replace))
        rows.problems.addFirst(std::move(*problem));
    if (!rows.problems.empty()) {
        listProblems(path, rows.problems);
        return refused(replace);
    }
    // A file of no rows replacing every entry is far more often a mistake
    // than a wish for an empty catalogue.
    if (replace && rows.lines.empty()) {
        complain(path + " holds no entries to put in place of those of " + catalogueFile() + ".");
        return refused(replace);
    }
    const std::size_t count = rows.lines.size();
    const std::string notes = importNotes(*table, rows, replace, options.dryRun);
    if (options.dryRun) return doneAndSaid(dryRunReport(*table, rows, replace, path) + notes);
    if (count == 0) return doneAndSaid("Imported 0 entries into " + catalogueFile() + ".\n");

    // Apply, save and report.
    if (missing) {
        // A table of the sentinel line alone, and nothing on disk until the
        // one save makes the file whole: a kill before it leaves no
        // catalogue. The save refuses should one have appeared meanwhile.
        loadFromBytes(*table, std::string(kSentinelLine) + "\r\n");
        table->loadedFile = FileStamp{};
        table->loadedFile->missing = true;
    }
    const Applied applied = applyRows(*table, rows.lines, replace);
    return saveAndReport(*table, applied.bytes, replace, applied.replaced, count, notes);
}

}  // namespace korvanel
