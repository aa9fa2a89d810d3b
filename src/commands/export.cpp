/*
 * The export (see export.h).
 *
 * It writes the header row "entry,volume,code,rating,title" and one row per
 * entry, from the entries as the next save writes them and the next start
 * reads them (no row for a line a save drops), by the columns the load
 * derives: the volume without its surrounding blanks, the type code, the
 * rating label without its blanks (empty for no rating; a rating column of
 * 6 to 9, which has no label, as its digit), the title. Texts go from code
 * page 437 to UTF-8 by the glyphs the screen draws, so every byte comes back
 * on import. When an import would refuse any row, nothing is written and
 * each such entry is named with the import's reason. A file is written
 * beside its name and renamed into place. For a spreadsheet (--spreadsheet),
 * every cell a spreadsheet would take for a number, a date or a formula is
 * written as the formula of its text (="007"), which the import reads back. Export only reads the
 * catalogue: a missing file is an error, not a catalogue to create.
 */
#include "commands/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/record_line.h"
#include "catalogue/save.h"
#include "catalogue/table.h"
#include "commands/csv.h"
#include "commands/import.h"
#include "commands/messages.h"
#include "commands/spreadsheet.h"
#include "console/cp437.h"
#include "console/textrules.h"
#include "console/visible.h"

namespace korvanel {

namespace {

constexpr std::string_view kHeaderRow = "entry,volume,code,rating,title\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The rating as exported: the label without its blanks, empty for none, and
// the rating column itself when it is a digit with no label.
std::string exportedRating(const Slot& s) {
    if (!s.ratingLabel.empty()) {
        const std::string_view label = trimBlanks(s.ratingLabel);
        return label == "--" ? std::string() : std::string(label);
    }
    return std::string(record_line::rating(s.line));
}

// The CSV of the entries, or the problems of every entry whose row an
// import could not take back.
struct ExportCsv {
    std::string text;
    std::vector<std::string> problems;
};

ExportCsv catalogueCsv(const Table& st, bool byteOrderMark, bool spreadsheet) {
    ExportCsv out;
    if (byteOrderMark) out.text = kByteOrderMark;
    out.text += kHeaderRow;
    for (int i = 1; i < st.lineCount; ++i) {
        const Slot& s = st.Catalogue[static_cast<std::size_t>(i)];
        const std::vector<std::string> fields = {cp437::glyphText(trimBlanks(s.volume)),
                                                 cp437::glyphText(s.typeCode), exportedRating(s),
                                                 cp437::glyphText(s.title.view())};
        for (const Failure& p : importing::checkFields(fields).problems)
            out.problems.push_back("entry " + std::to_string(i) + ": " + p.message);
        out.text += std::to_string(i);
        for (const std::string& field : fields) {
            out.text += ',';
            // For a spreadsheet, a cell it would change is written as the
            // formula of its text; so is, always, a text the import would
            // itself take for such a formula (a title ="Heat"), so that it
            // comes back as it is.
            const bool readAsFormula = spreadsheet::formulaText(field).has_value();
            csv::appendField(
                out.text, spreadsheet || readAsFormula ? spreadsheet::protectedCell(field) : field);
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

Failure cannotExport(const std::string& path, int error) {
    return Failure{error, "Cannot export to " + path + ": " + Failure::ofErrno(error).message};
}

Failure couldNotWrite(const std::string& path, int error) {
    return Failure{error, "Could not write " + path + ": " + Failure::ofErrno(error).message};
}

// Writes the CSV to path or standard output. A file (or a name not yet
// taken) gets the whole CSV at once: it is written to a new file beside it,
// flushed, and renamed into place, so a reader finds the old file or the
// new one, never part of one. Through a link, the file at its end is
// replaced and the link kept. Anything else (a device, a FIFO) is written as
// a stream.
Status writeOutput(const std::string& path, const std::string& csv) {
    if (path == "-") {
        if (const Status written = writeAll(STDOUT_FILENO, csv); !written) {
            return Failure{written.error(),
                           "Could not write the export to standard output: " + written.message()};
        }
        return Status::done();
    }
    if (isCatalogueFile(path))
        return Failure::because("Cannot export to " + path + ": it is the catalogue's own file");
    FileOps& ops = fileOps();
    const std::string target = namesAlongLinks(path).back();
    const auto [folder, name] = splitPath(target);
    struct stat st;
    if (ops.statPath(folder.c_str(), &st) != 0) return cannotExport(path, errno);
    const bool exists = ops.statPath(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return cannotExport(path, EISDIR);
        Result<UniqueFd> fd = openFileRetrying(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (!fd) return cannotExport(path, fd.error());
        Status written = writeAll(fd->get(), csv);
        if (Status closed = fd->close(); written && !closed) written = closed;
        if (!written) return couldNotWrite(path, written.error());
        return Status::done();
    }
    const std::string beside = folder == "." ? "" : folder == "/" ? "/" : folder + "/";
    const std::string temporary = beside + "." + name + "." + std::to_string(::getpid()) + ".tmp";
    // A file replaced keeps its permissions; a new one gets the usual ones.
    const std::optional<mode_t> mode =
        exists ? std::optional<mode_t>(st.st_mode & 07777) : std::nullopt;
    if (const Status written = replaceFileAtomically(target, temporary, folder, csv, mode);
        !written)
        return couldNotWrite(path, written.error());
    return Status::done();
}

// The catalogue's bytes: a regular file, read whole.
Result<std::string> catalogueFileBytes() {
    Result<WholeFile> file = readRegularFile(catalogueFile());
    if (!file)
        return Failure{file.error(), "Could not read " + catalogueFile() + ": " + file.message()};
    return std::move(file->bytes);
}

}  // namespace

int exportCommand(const cli::ExportOptions& options) {
    // No lock: every save replaces the file whole, so the read finds the
    // old catalogue or the new one, and the export runs beside an open
    // program and leaves no lock file.
    Result<std::string> bytes = catalogueFileBytes();
    if (!bytes) return failed(bytes.failure());
    ExportCsv csv;
    {
        const auto read = std::make_unique<Table>();
        loadFromBytes(*read, std::move(*bytes));
        // The entries as the next save writes them and the next start reads
        // them: no row for a line a save drops.
        const auto saved = std::make_unique<Table>();
        loadFromBytes(*saved, catalogueBytes(*read));
        csv = catalogueCsv(*saved, options.byteOrderMark, options.spreadsheet);
    }
    if (!csv.problems.empty()) {
        std::string lines;
        for (const std::string& p : csv.problems) lines += visibleText(p) + "\n";
        complainLines(lines);
        return failed(
            Failure::because("nothing was exported: an import could not take these entries back."));
    }
    if (Status written = writeOutput(options.file, csv.text); !written)
        return failed(written.failure());
    return 0;
}

}  // namespace korvanel
