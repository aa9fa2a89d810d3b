/*
 * CSV reading and writing (see csv.h).
 *
 * Until the separator is known the text goes to three parsers at once, one
 * for each separator, each reading up to its header row; the first of comma,
 * semicolon and tab whose header names every column wanted goes on alone.
 * Since a quote starts a field only after a separator, parsers that differ in
 * where a quoted field begins differ at once (strict mode refuses a quote
 * inside an unquoted field), so all that read on reach the end of the header
 * row at the same byte and nothing needs to be held back for the winner.
 *
 * Each parser is fed one byte at a time, so the line on which each row
 * starts is known. Of a row it keeps the fields of the wanted columns only,
 * and it counts the bytes of the field being read, so a field longer than
 * allowed stops the reading before libcsv has buffered more than twice that.
 */
#include "commands/csv.h"

#include <csv.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/shared_library.h"
#include "console/textrules.h"

namespace korvanel::csv {

namespace {

constexpr std::array<char, 3> kSeparators = {',', ';', '\t'};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A mapped parser may wait this many rows for one before it to decide.
constexpr std::size_t kMostWaitingRows = 64;

// The functions of libcsv the reading uses.
struct CsvLibrary {
    decltype(&::csv_init) init;
    decltype(&::csv_set_space_func) setSpaceFunc;
    decltype(&::csv_set_delim) setDelim;
    decltype(&::csv_set_realloc_func) setReallocFunc;
    decltype(&::csv_parse) parse;
    decltype(&::csv_fini) fini;
    decltype(&::csv_free) free;
    decltype(&::csv_error) error;
    decltype(&::csv_strerror) strerror;
};

CsvLibrary gCsv;
SharedLibrary gCsvLibrary{"libcsv.so.3", "the CSV library", "libcsv3"};

// libcsv asks for a field's buffer to grow by a few bytes at a time: given
// room to the next power of two, it grows in place, instead of leaving a
// trail of freed buffers behind each long field.
void* roomyRealloc(void* buffer, std::size_t size) {
    return std::realloc(buffer, std::bit_ceil(size));
}

// Blanks are part of a field: nothing is trimmed.
int noSpace(unsigned char) {
    return 0;
}

constexpr const char* kQuoteRule =
    "not valid CSV: a quote inside a field that is not quoted, or text after a field's closing "
    "quote (a field holding quotes is quoted as a whole, its quotes doubled)";

// "volume, code, rating and title"
std::string namesText(const std::vector<std::string>& columns) {
    std::string text;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) text += i + 1 == columns.size() ? " and " : ", ";
        text += columns[i];
    }
    return text;
}

enum class Stage { BeforeHeader, Rows, Failed };

// One parser with one separator, and what it found.
struct Parser {
    const std::vector<std::string>* columns = nullptr;
    std::size_t fieldLimit = 0;
    char separator = ',';
    csv_parser libcsv{};
    bool open = false;
    Stage stage = Stage::BeforeHeader;
    std::optional<Header> header;
    std::vector<std::size_t> positions;  // of each wanted column in a row
    std::vector<Problem> problems;

    // The row being read.
    bool betweenRows = true;
    int rowLine = 0;
    bool rowEmpty = true;
    std::size_t fieldIndex = 0;
    std::vector<std::string> fields;
    std::size_t bytesInField = 0;  // fed since the last field ended
    int line = 1;                  // the line of the byte being fed

    std::vector<Row> done;  // rows completed and not yet given out

    void fail(int at, std::string message) {
        problems.push_back(Problem{at, Failure::because(std::move(message))});
        stage = Stage::Failed;
    }

    // The field that just ended, in the header row or in a row.
    void onField(std::string_view text) {
        bytesInField = 0;
        if (stage == Stage::Failed) return;
        if (text.size() > fieldLimit) {
            tooLong();
            return;
        }
        if (!text.empty()) rowEmpty = false;
        if (stage == Stage::BeforeHeader) {
            const std::string name = upperCase(trimBlanks(text));
            for (std::size_t c = 0; c < columns->size(); ++c) {
                if (name.empty() || name != upperCase((*columns)[c])) continue;
                if (positions[c] != SIZE_MAX) {
                    problems.push_back(
                        Problem{rowLine, Failure::because("the header row names the column \"" +
                                                          (*columns)[c] + "\" twice")});
                }
                positions[c] = fieldIndex;
            }
        } else {
            for (std::size_t c = 0; c < positions.size(); ++c)
                if (positions[c] == fieldIndex) fields[c] = text;
        }
        ++fieldIndex;
    }

    void onRowEnd() {
        betweenRows = true;
        if (stage == Stage::Failed) return;
        if (rowEmpty) {
            // Skipped as a blank line is; in the header row nothing was
            // found, since only a name that is not empty is taken.
            problems.clear();
        } else if (stage == Stage::BeforeHeader) {
            takeHeader();
        } else {
            done.push_back(Row{rowLine, std::move(fields), fieldIndex});
        }
        fields.assign(columns->size(), std::string());
        fieldIndex = 0;
        rowEmpty = true;
    }

    void takeHeader() {
        for (std::size_t c = 0; c < columns->size(); ++c) {
            if (positions[c] != SIZE_MAX) continue;
            problems.push_back(
                Problem{rowLine, Failure::because("the header row has no \"" + (*columns)[c] +
                                                  "\" column (it must name " + namesText(*columns) +
                                                  ", separated by commas, semicolons or tabs)")});
        }
        if (!problems.empty()) {
            stage = Stage::Failed;
            return;
        }
        header = Header{rowLine, separator, fieldIndex};
        stage = Stage::Rows;
    }

    void tooLong() {
        fail(rowLine, "a field of more than " + std::to_string(fieldLimit) +
                          " bytes, longer than any column may be");
    }

    void feed(char c) {
        if (betweenRows && c != '\r' && c != '\n') {
            betweenRows = false;
            rowLine = line;
        }
        ++bytesInField;
        if (gCsv.parse(&libcsv, &c, 1, fieldEnded, rowEnded, this) != 1) {
            const int error = gCsv.error(&libcsv);
            fail(line, error == CSV_EPARSE ? kQuoteRule
                                           : std::string("not valid CSV: ") + gCsv.strerror(error));
        } else if (stage != Stage::Failed && bytesInField > 2 * fieldLimit + 2) {
            // Even with every quote doubled the field is longer than allowed.
            tooLong();
        }
    }

    void finish() {
        if (stage == Stage::Failed) return;
        if (gCsv.fini(&libcsv, fieldEnded, rowEnded, this) != 0) {
            fail(rowLine, "not valid CSV: a quoted field is not closed");
        } else if (stage == Stage::BeforeHeader) {
            fail(1, "no header row (it must name " + namesText(*columns) + ")");
        }
    }

    static void fieldEnded(void* text, std::size_t size, void* data) {
        static_cast<Parser*>(data)->onField(
            std::string_view(text != nullptr ? static_cast<const char*>(text) : "", size));
    }
    static void rowEnded(int, void* data) { static_cast<Parser*>(data)->onRowEnd(); }
};

}  // namespace

struct TableReader::Reading {
    std::vector<std::string> columns;
    std::array<Parser, kSeparators.size()> parsers;
    Parser* chosen = nullptr;  // once the separator is known
    bool stopped = false;
    std::string start;  // the first bytes, until a byte-order mark is ruled out
    bool started = false;
    bool lastWasCr = false;

    ~Reading() {
        for (Parser& p : parsers)
            if (p.open) gCsv.free(&p.libcsv);
    }

    // The parser that goes on, once it is known: the first whose header
    // names every column, after every one before it has failed; the comma's,
    // with its problems, when all have failed.
    void choose() {
        for (Parser& p : parsers) {
            if (p.stage == Stage::Failed) continue;
            if (p.stage == Stage::BeforeHeader) {
                waitOrGiveUp();
                return;
            }
            chosen = &p;
            return;
        }
        chosen = &parsers.front();
    }

    // A parser that has its header waits for the ones before it only so long.
    void waitOrGiveUp() {
        for (Parser& p : parsers) {
            if (p.stage != Stage::Rows || p.done.size() < kMostWaitingRows) continue;
            for (Parser& before : parsers) {
                if (&before == &p) break;
                if (before.stage == Stage::BeforeHeader) before.stage = Stage::Failed;
            }
        }
    }

    // Gives out the chosen parser's rows; stops at a problem or when asked.
    void deliver(const RowSink& sink) {
        if (chosen == nullptr) choose();
        if (chosen == nullptr) return;
        for (Row& row : chosen->done) {
            if (stopped) break;
            if (!sink(std::move(row))) stopped = true;
        }
        chosen->done.clear();
        if (chosen->stage == Stage::Failed) stopped = true;
    }

    void feed(char c, const RowSink& sink) {
        for (Parser& p : parsers) {
            if (p.stage == Stage::Failed || (chosen != nullptr && chosen != &p)) continue;
            p.feed(c);
            // The line of the next byte: a CR, an LF, or a CR and an LF, end one.
            if (c == '\r' || (c == '\n' && !lastWasCr)) ++p.line;
        }
        lastWasCr = c == '\r';
        deliver(sink);
    }
};

TableReader::TableReader(std::vector<std::string> columns, std::size_t fieldLimit)
    : reading_(std::make_unique<Reading>()) {
    Reading& r = *reading_;
    r.columns = std::move(columns);
    for (std::size_t i = 0; i < kSeparators.size(); ++i) {
        Parser& p = r.parsers[i];
        p.columns = &r.columns;
        p.fieldLimit = fieldLimit;
        p.separator = kSeparators[i];
        p.positions.assign(r.columns.size(), SIZE_MAX);
        p.fields.assign(r.columns.size(), std::string());
        if (gCsv.init(&p.libcsv, CSV_STRICT | CSV_STRICT_FINI) != 0) {
            p.fail(1, "out of memory");
            continue;
        }
        p.open = true;
        gCsv.setSpaceFunc(&p.libcsv, noSpace);
        gCsv.setReallocFunc(&p.libcsv, roomyRealloc);
        gCsv.setDelim(&p.libcsv, static_cast<unsigned char>(p.separator));
    }
}

TableReader::~TableReader() = default;

bool TableReader::read(std::string_view piece, const RowSink& sink) {
    Reading& r = *reading_;
    for (std::size_t i = 0; i < piece.size() && !r.stopped; ++i) {
        if (!r.started) {
            // A byte-order mark is known, or ruled out, by the third byte.
            r.start += piece[i];
            if (r.start.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(r.start))
                continue;
            r.started = true;
            if (r.start == kByteOrderMark) continue;
            for (const char c : r.start) r.feed(c, sink);
            continue;
        }
        r.feed(piece[i], sink);
    }
    return !r.stopped;
}

void TableReader::finish(const RowSink& sink) {
    Reading& r = *reading_;
    if (r.stopped) return;
    if (!r.started) {
        r.started = true;
        if (r.start != kByteOrderMark)
            for (const char c : r.start) r.feed(c, sink);
    }
    for (Parser& p : r.parsers)
        if (r.chosen == nullptr || r.chosen == &p) p.finish();
    r.deliver(sink);
    r.stopped = true;
}

const std::optional<Header>& TableReader::header() const {
    static const std::optional<Header> kNone;
    return reading_->chosen != nullptr ? reading_->chosen->header : kNone;
}

const std::vector<Problem>& TableReader::problems() const {
    static const std::vector<Problem> kNone;
    return reading_->chosen != nullptr ? reading_->chosen->problems : kNone;
}

Status loadLibrary() {
    return loadLibrary(gCsvLibrary, [](auto need) {
        need("csv_init", gCsv.init);
        need("csv_set_space_func", gCsv.setSpaceFunc);
        need("csv_set_delim", gCsv.setDelim);
        need("csv_set_realloc_func", gCsv.setReallocFunc);
        need("csv_parse", gCsv.parse);
        need("csv_fini", gCsv.fini);
        need("csv_free", gCsv.free);
        need("csv_error", gCsv.error);
        need("csv_strerror", gCsv.strerror);
    });
}

Result<Table> readTable(std::string_view text, std::vector<std::string> columns,
                        std::size_t fieldLimit) {
    if (Status loaded = loadLibrary(); !loaded) return loaded.failure();
    TableReader reader(std::move(columns), fieldLimit);
    Table table;
    const RowSink keep = [&](Row&& row) {
        table.rows.push_back(std::move(row));
        return true;
    };
    reader.read(text, keep);
    reader.finish(keep);
    table.header = reader.header();
    table.problems = reader.problems();
    return table;
}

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

}  // namespace korvanel::csv
