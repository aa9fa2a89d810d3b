/*
 * Saving the catalogue (see save.h).
 *
 * The save, step by step: videos.dat must still be the file the last load
 * read (else another program changed it, and saving would lose that); the
 * new catalogue goes to "videos.dat.tmp" (a stale one, left by a save cut
 * off, is removed first: the single-instance lock means no other program is
 * writing it), which gets the old file's permissions and is flushed and
 * closed; videos.dat is compared with the last load again, after that flush
 * and just before anything is renamed; the old "videos.dat" is also named
 * "viddat.bak" (a hard link, or a rename where the file system has no
 * links); the temporary file is renamed to "videos.dat", its stamp taken
 * from the file itself for the next save's comparison, and the directory
 * flushed; then "viddat.bak" is removed.
 * Until that rename "videos.dat" is the old file; from it on, the new one. A
 * step that fails undoes the earlier ones, so "videos.dat" is as it was, and
 * the user is told; where the undoing itself fails, the user is told what is
 * on disk instead. When videos.dat is a symbolic link, all of this happens
 * beside the file it leads to, so the link stays. Only regular files under
 * the temporary and backup names are ever removed; anything else there is
 * named as being in the way. Program ends requested meanwhile wait until the
 * save is over. Once the new file is in place, the old one is kept in the
 * history (see history.h) before its backup name is removed. A catalogue
 * whose owner may not write it (mode 0444) is read-only: every save of it
 * is refused before anything is written.
 */
#include "catalogue/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "catalogue/fileops.h"
#include "catalogue/history.h"
#include "console/console.h"
#include "console/textrules.h"

namespace korvanel {

namespace {

constexpr int kMessageRow = 12;

// What a save refused because the catalogue changed on disk shows.
std::string catalogueChangedMessage() {
    return catalogueFile() +
           " was changed by another program. Nothing was saved; reading it again.";
}

// How a save that did not finish left things.
struct SaveFailure {
    int error = 0;
    // The new catalogue has the name videos.dat but is not known to be on
    // disk, and the old one could not be given the name back.
    bool newInPlace = false;
    bool oldInBackup = false;
    // The old catalogue was moved aside and could not be given its name back.
    bool onlyInBackup = false;
    // What stands under one of the save's own names, when that stopped it.
    std::string inTheWay;
    // videos.dat is no longer the file the last load read.
    bool changedOnDisk = false;
};

// A failure of one step, with its errno.
SaveFailure failedWith(int error) {
    SaveFailure failure;
    failure.error = error;
    return failure;
}

// link() gives these where the file system has no hard links.
bool linksUnsupported(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
           error == EMLINK;
}

// Why the save must not go on when videos.dat is no longer the file the last
// load read (or the last save wrote), or cannot be looked at; nullopt when it
// is, or when there was no load to compare with.
std::optional<SaveFailure> changeSinceLoad(const std::optional<FileStamp>& loaded) {
    if (!loaded) return std::nullopt;
    const Result<FileStamp> now = stampAt(catalogueFile().c_str());
    if (!now) return failedWith(now.error());
    if (*now == *loaded) return std::nullopt;
    SaveFailure failure;
    failure.changedOnDisk = true;
    return failure;
}

// The stamp of the file open at fd, which has just been given the name
// videos.dat: taken from the file itself, so that whatever changes the name
// leads to from now on shows at the next save. beforeRename is the file's
// stamp as the save left it: when the content changed since (an append in
// the moment between the rename and this look), that older stamp is given,
// so that the next save sees the change instead of taking it for its own.
FileStamp stampOfWritten(const UniqueFd& fd, const std::optional<FileStamp>& beforeRename) {
    struct stat st;
    if (fileOps().statFile(fd.get(), &st) != 0) {
        const Result<FileStamp> named = stampAt(catalogueFile().c_str());
        return named ? *named : FileStamp{};
    }
    const FileStamp now = stampOf(st);
    if (beforeRename && (now.size != beforeRename->size || now.seconds != beforeRename->seconds ||
                         now.nanoseconds != beforeRename->nanoseconds))
        return *beforeRename;
    return now;
}

// A backup found beside the catalogue was left by a save cut off after its
// rename, before it kept the file it replaced: that file goes into the
// history now, unless it is the catalogue itself (a save cut off between
// the backup's link and the rename).
void keepLeftBackup(const CataloguePaths& p) {
    FileOps& ops = fileOps();
    struct stat backup;
    struct stat catalogue;
    if (ops.linkStatPath(p.backup.c_str(), &backup) != 0 || !S_ISREG(backup.st_mode)) return;
    if (ops.statPath(p.file.c_str(), &catalogue) == 0 && backup.st_dev == catalogue.st_dev &&
        backup.st_ino == catalogue.st_ino)
        return;
    keepVersion(p, p.backup);
}

// The steps from a flushed new file (open at kept under the temporary name)
// to the catalogue in place, the old one kept in the history when it is a
// regular file (oldIsFile); see replaceCatalogue.
std::optional<SaveFailure> putInPlace(const CataloguePaths& p, const UniqueFd& kept, bool keepOld,
                                      bool oldIsFile, const std::optional<FileStamp>& loaded,
                                      FileStamp* written) {
    FileOps& ops = fileOps();
    if (std::optional<SaveFailure> changed = changeSinceLoad(loaded)) {
        ops.removeFile(p.temporary.c_str());
        return changed;
    }
    // While the new file takes the name, the old one is kept as the backup.
    bool linked = false;
    bool movedAside = false;
    if (keepOld) {
        keepLeftBackup(p);
        if (ops.removeFile(p.backup.c_str()) != 0 && errno != ENOENT) {
            const int error = errno;
            ops.removeFile(p.temporary.c_str());
            return failedWith(error);
        }
        if (ops.linkFile(p.file.c_str(), p.backup.c_str()) == 0) {
            linked = true;
        } else if (linksUnsupported(errno) &&
                   ops.renameFile(p.file.c_str(), p.backup.c_str()) == 0) {
            movedAside = true;
        } else {
            const int error = errno;
            ops.removeFile(p.temporary.c_str());
            return failedWith(error);
        }
    }

    std::optional<FileStamp> beforeRename;
    if (struct stat st; ops.statFile(kept.get(), &st) == 0) beforeRename = stampOf(st);
    if (ops.renameFile(p.temporary.c_str(), p.file.c_str()) != 0) {
        SaveFailure failure = failedWith(errno);
        ops.removeFile(p.temporary.c_str());
        if (movedAside && ops.renameFile(p.backup.c_str(), p.file.c_str()) != 0) {
            failure.onlyInBackup = true;
        }
        if (linked) ops.removeFile(p.backup.c_str());
        return failure;
    }
    *written = stampOfWritten(kept, beforeRename);
    if (ops.syncDirectory(p.directory.c_str()) != 0) {
        // Not known to be on disk: go back to the old file.
        SaveFailure failure = failedWith(errno);
        const int undone = keepOld ? ops.renameFile(p.backup.c_str(), p.file.c_str())
                                   : ops.removeFile(p.file.c_str());
        if (undone != 0) {
            failure.newInPlace = true;
            failure.oldInBackup = keepOld;
        }
        ops.syncDirectory(p.directory.c_str());
        return failure;
    }
    // The new catalogue is in place: the old one goes into the history before
    // its backup name goes. A backup that will not go is only a stale copy,
    // removed by the next save.
    if (oldIsFile) keepVersion(p, p.backup);
    ops.removeFile(p.backup.c_str());
    return std::nullopt;
}

// Puts the catalogue in place; nullopt and the new file's stamp in written,
// or how it failed with "videos.dat" left as it was (unless the failure says
// otherwise). videos.dat is compared with the last load (loaded) once more after the
// new file is flushed, just before it is put in place: a change made while
// the new file was written and flushed (which can take seconds) is kept.
std::optional<SaveFailure> replaceCatalogue(const CataloguePaths& p, const std::string& bytes,
                                            const std::optional<FileStamp>& loaded,
                                            FileStamp* written) {
    FileOps& ops = fileOps();
    for (const std::string* own : {&p.temporary, &p.backup}) {
        if (const std::optional<std::string> kind = notAFile(*own)) {
            SaveFailure failure;
            failure.inTheWay = splitPath(*own).second + " is in the way (" + *kind + ")";
            return failure;
        }
    }
    struct stat old;
    const bool hasOld = ops.linkStatPath(p.file.c_str(), &old) == 0;
    // Without knowing what the old file is, its permissions cannot be kept.
    if (!hasOld && errno != ENOENT) return failedWith(errno);
    std::optional<mode_t> mode;
    if (hasOld && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    // A directory of that name is not a catalogue to keep; the rename refuses it.
    const bool keepOld = hasOld && !S_ISDIR(old.st_mode);

    ops.removeFile(p.temporary.c_str());
    // Only a copy for the stamp, closed unchecked: the file's own close was checked.
    UniqueFd kept;
    if (const Status made = writeNewFile(p.temporary.c_str(), bytes, mode, &kept); !made) {
        return failedWith(made.error());
    }
    return putInPlace(p, kept, keepOld, mode.has_value(), loaded, written);
}

// Why a new file cannot be made in the folder, when it is the folder's fault.
bool folderNotWritable(const CataloguePaths& p, int error) {
    return error == EACCES && !folderWritable(p.directory);
}

std::string failureMessage(const CataloguePaths& p, const SaveFailure& f) {
    if (!f.inTheWay.empty()) {
        return "Could not save " + catalogueFile() + ": " + f.inTheWay +
               "; move or rename it. Nothing was changed.";
    }
    if (f.onlyInBackup) {
        return "Could not save " + catalogueFile() + ": " + std::strerror(f.error) +
               ". The catalogue is in " + splitPath(p.backup).second +
               ", from where the next start puts it back.";
    }
    if (f.newInPlace) {
        std::string message =
            "Could not finish saving " + catalogueFile() + ": " + std::strerror(f.error) + ".";
        if (f.oldInBackup)
            message += " The previous catalogue is in " + splitPath(p.backup).second + ".";
        return message;
    }
    if (folderNotWritable(p, f.error)) {
        return "Could not save " + catalogueFile() +
               ": this folder is not writable, and Korvanel saves through a new file beside "
               "it. Nothing was changed.";
    }
    return "Could not save " + catalogueFile() + ": " + std::strerror(f.error) +
           ". Nothing was changed.";
}

// The message on a cleared screen for 3 seconds, cut between words into
// lines of the screen's width, each centred, from row 12.
void showFailure(const std::string& message) {
    clearScreen();
    writeCentredLines(kMessageRow, message);
    timedPause(3);
}

// The save of saveCatalogue; a refusal because the file changed on disk is
// shown only when showChanged says so.
Status saveShowing(Table& table, bool showChanged) {
    present();  // the flushes to disk can take a while: the user sees why
    const Status saved = writeCatalogue(table, catalogueBytes(table));
    if (saved) {
        if (const std::optional<std::string> problem = takeHistoryProblem()) showFailure(*problem);
        return saved;
    }
    if (showChanged || !changedOnDisk(saved)) showFailure(saved.message());
    return saved;
}

// Whether the catalogue at file is read-only: a regular file whose owner
// may not write it. Read from the mode bits, not asked of the system, since
// root may write anything and a save replaces the file rather than writing
// it: both would let a save put a new file over one made read-only.
bool readOnly(const std::string& file) {
    struct stat st;
    return fileOps().statPath(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & S_IWUSR) == 0;
}

}  // namespace

Status writeCatalogue(Table& table, const std::string& bytes) {
    const Result<CataloguePaths> paths = cataloguePaths();
    if (!paths) {
        return Failure{paths.error(), "Could not save " + catalogueFile() + ": " + paths.message() +
                                          ". Nothing was changed."};
    }
    if (readOnly(paths->file)) {
        return Failure{EACCES, "Could not save " + catalogueFile() +
                                   ": it is read-only (its owner may not write it). Nothing "
                                   "was changed."};
    }
    EndHold hold;
    // Looked at first too, so that nothing is written for a save that cannot be.
    std::optional<SaveFailure> failure = changeSinceLoad(table.loadedFile);
    FileStamp written;
    if (!failure) failure = replaceCatalogue(*paths, bytes, table.loadedFile, &written);
    Status result;
    if (!failure) {
        // The next save, in the same run of additions, compares with this file.
        table.loadedFile = written;
    } else if (failure->changedOnDisk) {
        result = Failure{kChangedOnDisk, catalogueChangedMessage()};
    } else {
        result = Failure{failure->error, failureMessage(*paths, *failure)};
    }
    hold.release();
    return result;
}

bool changedOnDisk(const Status& saved) {
    return !saved && saved.error() == kChangedOnDisk;
}

Status saveCatalogue(Table& table) {
    return saveShowing(table, true);
}

Status saveCatalogueUnlessChanged(Table& table) {
    return saveShowing(table, false);
}

}  // namespace korvanel
