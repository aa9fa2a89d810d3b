/*
 * Saving the catalogue and restarting the program (see save.h).
 *
 * The save, step by step: the new catalogue goes to "videos.dat.tmp" (a
 * stale one is removed first), which gets the old file's permissions and is
 * flushed and closed; the old "videos.dat" is also named "viddat.bak" (a hard
 * link, or a rename where the file system has no links); the temporary file
 * is renamed to "videos.dat" and the directory flushed; then "viddat.bak" is
 * removed. Until that rename "videos.dat" is the old file; from it on, the
 * new one. A step that fails undoes the earlier ones, so "videos.dat" is as
 * it was, and the user is told. Program ends requested meanwhile wait until
 * the save is over.
 */
#include "catalogue/save.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "catalogue/fileops.h"
#include "console/console.h"
#include "state.h"

namespace korvanel {

namespace {

constexpr int kMessageRow = 12;

// link() gives these where the file system has no hard links.
bool linksUnsupported(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
           error == EMLINK;
}

// Puts the catalogue in place; gives 0 or the errno of the step that failed,
// with "videos.dat" left as it was.
int replaceCatalogue(const std::string& bytes) {
    FileOps& ops = fileOps();
    struct stat old;
    const bool hasOld = ::lstat(kCatalogueFile, &old) == 0;
    std::optional<mode_t> mode;
    if (hasOld && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    // A directory of that name is not a catalogue to keep; the rename refuses it.
    const bool keepOld = hasOld && !S_ISDIR(old.st_mode);

    ops.removeFile(kTemporaryFile);
    if (const int error = writeNewFile(kTemporaryFile, bytes, mode); error != 0) return error;

    // While the new file takes the name, the old one is kept as the backup.
    bool linked = false;
    bool movedAside = false;
    if (keepOld) {
        if (ops.removeFile(kBackupFile) != 0 && errno != ENOENT) {
            const int error = errno;
            ops.removeFile(kTemporaryFile);
            return error;
        }
        if (ops.linkFile(kCatalogueFile, kBackupFile) == 0) {
            linked = true;
        } else if (linksUnsupported(errno) && ops.renameFile(kCatalogueFile, kBackupFile) == 0) {
            movedAside = true;
        } else {
            const int error = errno;
            ops.removeFile(kTemporaryFile);
            return error;
        }
    }

    int error = 0;
    if (ops.renameFile(kTemporaryFile, kCatalogueFile) != 0) {
        error = errno;
        ops.removeFile(kTemporaryFile);
        if (movedAside) ops.renameFile(kBackupFile, kCatalogueFile);
        if (linked) ops.removeFile(kBackupFile);
        return error;
    }
    if (ops.syncDirectory(".") != 0) {
        // Not known to be on disk: go back to the old file.
        error = errno;
        if (keepOld) {
            ops.renameFile(kBackupFile, kCatalogueFile);
        } else {
            ops.removeFile(kCatalogueFile);
        }
        ops.syncDirectory(".");
        return error;
    }
    // The new catalogue is in place; a backup that will not go is only a
    // stale copy, removed by the next save.
    ops.removeFile(kBackupFile);
    return 0;
}

void showFailure(const std::string& message) {
    const int col = std::max(1, (80 - static_cast<int>(message.size())) / 2 + 1);
    clearScreen();
    moveCursor(kMessageRow, col);
    writeLine(message);
    timedPause(3);
}

}  // namespace

std::string catalogueBytes() {
    const ProgramState& st = state();
    const int last = std::min(st.lineCount + 1, kLastSlot);
    std::string bytes;
    for (int i = 0; i <= last; ++i) {
        std::string_view line = st.Catalogue[static_cast<std::size_t>(i)].line;
        // A line can only end in LF when it was the file's last line; written
        // before CR LF, that LF would make the CR part of the line and join the
        // next line to it. The line end takes the place of those LFs, and a
        // line of nothing but LFs is no line at all.
        while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (line.empty()) continue;
        bytes += line;
        bytes += "\r\n";
    }
    bytes += st.tailBytes;
    return bytes;
}

std::optional<std::string> writeCatalogue(const std::string& bytes) {
    holdEnd(true);
    const int error = replaceCatalogue(bytes);
    holdEnd(false);
    if (error == 0) return std::nullopt;
    return std::string("Could not save videos.dat: ") + std::strerror(error) +
           ". Nothing was changed.";
}

bool saveCatalogue() {
    const std::optional<std::string> failure = writeCatalogue(catalogueBytes());
    if (!failure) return true;
    showFailure(*failure);
    return false;
}

void restartProgram(std::optional<Notice> notice) {
    throw RestartRequest{std::move(notice)};
}

}  // namespace korvanel
