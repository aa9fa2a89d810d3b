/*
 * The history of versions (see history.h).
 *
 * The folder is made by the first save that keeps a version, group-writable
 * when the catalogue is (so that every member of a group sharing it keeps
 * versions). A version's sequence number is one more than the highest
 * trusted one in the folder, so the order does not depend on the clock.
 * Names that are not versions' are never listed; of them, only the
 * program's own temporary copies (a kill can leave one) are removed, by the
 * next keep. Only trusted versions are ever removed.
 *
 * Process-wide: the problem the last keep met (gProblem), until the caller
 * takes it to tell, and the one said last (gProblemSaid), so that the same
 * problem is not told at every save; both outlive restarts, which happen
 * after every save. And the catalogue an undo or a restore kept under a
 * temporary name (gPending), until its save names the version or it fails.
 */
#include "catalogue/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "settings.h"

namespace korvanel {

namespace {

constexpr std::size_t kSequenceDigits = 6;
constexpr long long kLastSequence = 999999;
constexpr std::size_t kMomentSize = 16;  // 20261224T140509Z
constexpr std::size_t kMostMadeBy = 32;
constexpr const char* kTemporaryPrefix = ".korvanel-tmp-";
// What older saves named their temporary copies: this and a version's name.
constexpr const char* kOldTemporaryPrefix = ".new-";

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kEveryVersionFor = 7 * kDay;
constexpr std::size_t kMostRecentVersions = 1000;
constexpr std::int64_t kEachDayFor = 90 * kDay;

std::optional<std::string> gProblem;
// The problem said last; a keep that works forgets it.
std::optional<std::string> gProblemSaid;
// The catalogue an undo or a restore has kept before its save: the file
// (device and inode), under a temporary name of the program's own until the
// save that replaces it gives it its version's name.
struct Pending {
    std::pair<dev_t, ino_t> file;
    std::string path;
    std::string name;
};
std::optional<Pending> gPending;

struct Entry {
    long long sequence = 0;
    std::int64_t replacedAt = 0;
    std::string name;
    std::string madeBy;  // as people write it
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What made a save as a version's name holds it ("import --replace" gives
// "import-replace", "restore 3" "restore-3"); "" for anything else than
// small letters, digits and blanks.
std::string madeByInName(std::string_view madeBy) {
    std::string token;
    for (const char c : madeBy) {
        if (c == ' ') {
            if (!token.empty() && token.back() != '-') token += '-';
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            token += c;
        } else if (c != '-') {
            return {};
        }
    }
    while (!token.empty() && token.back() == '-') token.pop_back();
    return token.size() <= kMostMadeBy ? token : std::string();
}

// The last part of a name as people write it.
std::string madeByShown(std::string_view token) {
    if (token == "import-replace") return "import --replace";
    std::string shown(token);
    std::replace(shown.begin(), shown.end(), '-', ' ');
    return shown;
}

bool validMadeBy(std::string_view token) {
    if (token.empty() || token.size() > kMostMadeBy || token.front() == '-' ||
        token.back() == '-' || token.find("--") != std::string_view::npos)
        return false;
    return std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The sequence number, moment and maker a version's name holds; nullopt for
// any other name.
std::optional<Entry> parseName(std::string_view name) {
    if (name.size() < kSequenceDigits + 1 + kMomentSize) return std::nullopt;
    const std::string_view sequence = name.substr(0, kSequenceDigits);
    const std::string_view moment = name.substr(kSequenceDigits + 1, kMomentSize);
    const std::string_view rest = name.substr(kSequenceDigits + 1 + kMomentSize);
    if (!allDigits(sequence) || name[kSequenceDigits] != '-' || moment[8] != 'T' ||
        moment[15] != 'Z' || !allDigits(moment.substr(0, 8)) || !allDigits(moment.substr(9, 6)))
        return std::nullopt;
    if (!rest.empty() && (rest[0] != '-' || !validMadeBy(rest.substr(1)))) return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t n) {
        return std::stoi(std::string(moment.substr(at, n)));
    };
    std::tm t{};
    t.tm_year = number(0, 4) - 1900;
    t.tm_mon = number(4, 2) - 1;
    t.tm_mday = number(6, 2);
    t.tm_hour = number(9, 2);
    t.tm_min = number(11, 2);
    t.tm_sec = number(13, 2);
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 ||
        t.tm_min > 59 || t.tm_sec > 60)
        return std::nullopt;
    Entry e;
    e.sequence = std::stoll(std::string(sequence));
    e.replacedAt = static_cast<std::int64_t>(::timegm(&t));
    e.name = std::string(name);
    if (!rest.empty()) e.madeBy = madeByShown(rest.substr(1));
    return e;
}

std::string versionName(long long sequence, std::time_t now, std::string_view madeBy) {
    std::tm t{};
    ::gmtime_r(&now, &t);
    char moment[32];
    std::strftime(moment, sizeof moment, "%Y%m%dT%H%M%SZ", &t);
    char name[64];
    std::snprintf(name, sizeof name, "%0*lld-%s", static_cast<int>(kSequenceDigits), sequence,
                  moment);
    const std::string token = madeByInName(madeBy);
    return token.empty() ? std::string(name) : std::string(name) + "-" + token;
}

// Whether name is one of the program's own temporary copies: the prefix,
// the process's number and a version's name (or an older save's prefix and
// a version's name).
bool isOwnTemporary(std::string_view name) {
    const std::string_view prefix = kTemporaryPrefix;
    if (name.substr(0, prefix.size()) == prefix) {
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        return dash != std::string_view::npos && allDigits(rest.substr(0, dash)) &&
               parseName(rest.substr(dash + 1)).has_value();
    }
    const std::string_view old = kOldTemporaryPrefix;
    return name.substr(0, old.size()) == old && parseName(name.substr(old.size())).has_value();
}

// Who may have made a file the history trusts: this user, root, the
// catalogue's owner and, where the catalogue is group-writable, its group;
// and the catalogue's own names, which a version may share its file with.
struct Trust {
    uid_t self = 0;
    std::optional<struct stat> catalogue;
    std::optional<struct stat> backup;
};

Trust trustFor(const CataloguePaths& paths) {
    Trust trust;
    trust.self = ::geteuid();
    struct stat st;
    if (fileOps().linkStatPath(paths.file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        trust.catalogue = st;
    if (fileOps().linkStatPath(paths.backup.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        trust.backup = st;
    return trust;
}

// Why a file the history holds is not to be trusted, given how many of the
// history's own names it has; nullopt when it is.
std::optional<std::string> distrust(const struct stat& st, const Trust& trust,
                                    nlink_t namesInHistory) {
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const bool byOwner = st.st_uid == trust.self || st.st_uid == 0 ||
                         (trust.catalogue && st.st_uid == trust.catalogue->st_uid) ||
                         (trust.catalogue && (trust.catalogue->st_mode & S_IWGRP) != 0 &&
                          st.st_gid == trust.catalogue->st_gid);
    if (!byOwner)
        return "made by a user who may not write the catalogue (user " + std::to_string(st.st_uid) +
               ")";
    nlink_t ownNames = namesInHistory;
    if (trust.catalogue && sameFile(st, *trust.catalogue)) ++ownNames;
    if (trust.backup && sameFile(st, *trust.backup)) ++ownNames;
    if (st.st_nlink > ownNames) return "a hard link to a file outside the history";
    return std::nullopt;
}

// The history folder as it stands: true when it is a folder, false when
// there is none, or why it cannot be one.
Result<bool> folderThere(const std::string& folder) {
    struct stat st;
    if (fileOps().linkStatPath(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        return Failure::ofErrno(errno);
    }
    if (S_ISDIR(st.st_mode)) return true;
    if (S_ISLNK(st.st_mode)) return Failure{ELOOP, "it is a symbolic link, not a folder"};
    const std::optional<std::string> kind = notAFile(folder);
    return Failure{EEXIST, "something else is in its place (" + kind.value_or("a file") + ")"};
}

// Makes the folder when it is not there (group-writable when the catalogue
// is), unless it cannot be used.
Status readyFolder(const CataloguePaths& paths) {
    const Result<bool> there = folderThere(paths.history);
    if (!there) return there.status();
    if (*there) return Status::done();
    FileOps& ops = fileOps();
    if (ops.makeDirectory(paths.history.c_str(), 0777) != 0) {
        if (errno != EEXIST) return Failure::ofErrno(errno);
        return folderThere(paths.history).status();
    }
    struct stat catalogue;
    if (ops.linkStatPath(paths.file.c_str(), &catalogue) != 0 || (catalogue.st_mode & S_IWGRP) == 0)
        return Status::done();
    const Result<UniqueFd> fd =
        openFileRetrying(paths.history.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd) return fd.status();
    struct stat st;
    if (ops.statFile(fd->get(), &st) != 0) return Failure::ofErrno(errno);
    if ((st.st_mode & S_IRWXG) != S_IRWXG &&
        ops.changeMode(fd->get(), (st.st_mode & 07777) | S_IRWXG) != 0)
        return Failure::ofErrno(errno);
    return Status::done();
}

// What the folder holds: the trusted versions, oldest first, the program's
// own temporary copies a kill left, and every other name with why it was
// passed over.
struct Folder {
    std::vector<Entry> entries;
    std::vector<std::string> leftovers;
    std::vector<std::string> skipped;
    // How many of the folder's versions' and own temporary names each file has.
    std::map<std::pair<dev_t, ino_t>, nlink_t> namesOf;

    nlink_t namesIn(const struct stat& st) const {
        const auto found = namesOf.find({st.st_dev, st.st_ino});
        return found == namesOf.end() ? 0 : found->second;
    }
};

Result<Folder> readFolder(const CataloguePaths& paths, const Trust& trust) {
    const std::string& folder = paths.history;
    Folder out;
    const Result<bool> there = folderThere(folder);
    if (!there) return there.failure();
    if (!*there) return out;
    FileOps& ops = fileOps();
    std::vector<std::string> names;
    if (ops.listDirectory(folder.c_str(), &names) != 0)
        return Failure{errno, std::string("its names cannot be read: ") + std::strerror(errno)};
    struct Named {
        Entry entry;
        struct stat st;
    };
    std::vector<Named> versions;
    std::map<std::pair<dev_t, ino_t>, nlink_t>& namesOf = out.namesOf;
    for (const std::string& name : names) {
        if (std::optional<Entry> e = parseName(name)) {
            struct stat st;
            if (ops.linkStatPath((folder + "/" + name).c_str(), &st) != 0) {
                out.skipped.push_back(name + ": " + std::strerror(errno));
                continue;
            }
            ++namesOf[{st.st_dev, st.st_ino}];
            versions.push_back(Named{std::move(*e), st});
        } else if (isOwnTemporary(name)) {
            out.leftovers.push_back(name);
            if (struct stat st; ops.linkStatPath((folder + "/" + name).c_str(), &st) == 0)
                ++namesOf[{st.st_dev, st.st_ino}];
        } else {
            out.skipped.push_back(name + ": not a version's name");
        }
    }
    for (Named& v : versions) {
        if (const std::optional<std::string> why =
                distrust(v.st, trust, namesOf[{v.st.st_dev, v.st.st_ino}])) {
            out.skipped.push_back(v.entry.name + ": " + *why);
            continue;
        }
        v.entry.device = static_cast<std::uint64_t>(v.st.st_dev);
        v.entry.inode = static_cast<std::uint64_t>(v.st.st_ino);
        out.entries.push_back(std::move(v.entry));
    }
    std::sort(out.entries.begin(), out.entries.end(), [](const Entry& a, const Entry& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.name < b.name;
    });
    std::sort(out.skipped.begin(), out.skipped.end());
    return out;
}

// The regular file at path, read whole without following links.
Result<WholeFile> fileAt(const std::string& path) {
    const Result<UniqueFd> fd =
        openFileRetrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!fd) return fd.failure();
    return readRegularFile(*fd);
}

// Whether a backup a cut-off save left is filed already: linked as a
// version, or (where the save copied it) the newest version holds its bytes.
bool backupFiled(const CataloguePaths& paths, const struct stat& backup,
                 const std::vector<Entry>& oldestFirst) {
    for (const Entry& e : oldestFirst) {
        if (e.device == static_cast<std::uint64_t>(backup.st_dev) &&
            e.inode == static_cast<std::uint64_t>(backup.st_ino))
            return true;
    }
    if (oldestFirst.empty()) return false;
    const Result<WholeFile> newest = fileAt(paths.history + "/" + oldestFirst.back().name);
    if (!newest || newest->bytes.size() != static_cast<std::size_t>(backup.st_size)) return false;
    const Result<WholeFile> left = fileAt(paths.backup);
    return left && left->bytes == newest->bytes;
}

// Copies from to the new file at to.
Status copyAt(const std::string& from, const std::string& to) {
    const Result<WholeFile> file = fileAt(from);
    if (!file) return file.failure();
    return writeNewFile(to.c_str(), file->bytes, file->mode);
}

// Copies from to the new file at to, through a temporary name of the
// program's own in folder; never over a file already there.
Status copyInto(const std::string& folder, const std::string& from, const std::string& to,
                const std::string& name) {
    FileOps& ops = fileOps();
    const std::string temporary =
        folder + "/" + kTemporaryPrefix + std::to_string(::getpid()) + "-" + name;
    ops.removeFile(temporary.c_str());
    if (const Status made = copyAt(from, temporary); !made) return made;
    int error = 0;
    struct stat there;
    if (ops.linkStatPath(to.c_str(), &there) == 0) {
        error = EEXIST;
    } else if (ops.renameFile(temporary.c_str(), to.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ops.removeFile(temporary.c_str());
        return Failure::ofErrno(error);
    }
    return Status::done();
}

// Removes the versions the thinning by age and the cap do not keep.
void thin(const std::string& folder, const std::vector<Entry>& oldestFirst, std::int64_t now) {
    std::vector<std::int64_t> times;
    for (auto e = oldestFirst.rbegin(); e != oldestFirst.rend(); ++e)
        times.push_back(e->replacedAt);
    const std::vector<bool> keep = versionsToKeep(times, now, settings().historyVersions);
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i])
            fileOps().removeFile(
                (folder + "/" + oldestFirst[oldestFirst.size() - 1 - i].name).c_str());
    }
}

// The version filed: its path, and whether this keep made it (false when
// the file was filed already).
struct Filed {
    std::string path;
    bool made = false;
};

// Files the regular file at replaced as the newest version, unless it is
// one already, and thins the rest.
Result<Filed> fileVersion(const CataloguePaths& paths, const std::string& replaced,
                          std::string_view madeBy, bool pending = false) {
    if (const Status ready = readyFolder(paths); !ready) return ready.failure();
    const Result<Folder> read = readFolder(paths, trustFor(paths));
    if (!read) return read.failure();
    Folder folder = *read;
    FileOps& ops = fileOps();
    for (const std::string& name : folder.leftovers) {
        if (gPending && gPending->path == paths.history + "/" + name) continue;
        ops.removeFile((paths.history + "/" + name).c_str());
    }

    struct stat old;
    if (ops.linkStatPath(replaced.c_str(), &old) != 0) return Failure::ofErrno(errno);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (const Entry& e : folder.entries) {
        if (e.device == static_cast<std::uint64_t>(old.st_dev) &&
            e.inode == static_cast<std::uint64_t>(old.st_ino)) {
            thin(paths.history, folder.entries, now);
            return Filed{paths.history + "/" + e.name, false};
        }
    }
    const long long sequence = folder.entries.empty() ? 1 : folder.entries.back().sequence + 1;
    if (sequence > kLastSequence) {
        return Failure::because("it holds version " + std::to_string(kLastSequence) +
                                ", the last number a version can have; move it aside to start "
                                "a new history");
    }
    const std::string name = versionName(sequence, static_cast<std::time_t>(now), madeBy);
    const std::string target =
        paths.history + "/" +
        (pending ? kTemporaryPrefix + std::to_string(::getpid()) + "-" + name : name);
    if (pending) ops.removeFile(target.c_str());
    if (ops.linkFile(replaced.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return Failure::ofErrno(EEXIST);
        // A copy under the temporary name is written in place: until it
        // takes its own name it is never a version.
        const Status copied =
            pending ? copyAt(replaced, target) : copyInto(paths.history, replaced, target, name);
        if (!copied) return copied.failure();
    }
    ops.syncDirectory(paths.history.c_str());
    if (pending) {
        gPending = Pending{{old.st_dev, old.st_ino}, target, paths.history + "/" + name};
        return Filed{target, true};
    }
    folder.entries.push_back(Entry{sequence, now, name, std::string(madeBy), 0, 0});
    thin(paths.history, folder.entries, now);
    return Filed{target, true};
}

void noteProblem(const CataloguePaths& paths, const std::string& reason) {
    gProblem = "Saved, but the version it replaced could not be kept in " + paths.history + ": " +
               reason + ".";
}

bool historyOff() {
    const std::optional<int> cap = settings().historyVersions;
    return cap && *cap <= 0;
}

}  // namespace

void keepVersion(const CataloguePaths& paths, const std::string& replaced,
                 std::string_view madeBy) {
    if (historyOff()) return;
    struct stat st;
    if (gPending && fileOps().linkStatPath(replaced.c_str(), &st) == 0 &&
        std::pair(st.st_dev, st.st_ino) == gPending->file) {
        // Kept already, before the save: now it takes its version's name.
        const Pending kept = *gPending;
        gPending.reset();
        if (fileOps().renameFile(kept.path.c_str(), kept.name.c_str()) != 0)
            return noteProblem(paths, Failure::ofErrno(errno).message);
        fileOps().syncDirectory(paths.history.c_str());
        if (const Result<Folder> folder = readFolder(paths, trustFor(paths)))
            thin(paths.history, folder->entries, static_cast<std::int64_t>(std::time(nullptr)));
        gProblemSaid.reset();
        return;
    }
    const Result<Filed> filed = fileVersion(paths, replaced, madeBy);
    if (!filed) return noteProblem(paths, filed.message());
    gProblemSaid.reset();
}

void keepStaleBackup(const CataloguePaths& paths) {
    if (historyOff()) return;
    const Trust trust = trustFor(paths);
    // Without a catalogue the backup is the catalogue, which the next start
    // puts back.
    if (!trust.backup || !trust.catalogue) return;
    if (sameFile(*trust.backup, *trust.catalogue)) return;
    const Result<Folder> folder = readFolder(paths, trust);
    if (distrust(*trust.backup, trust, folder ? folder->namesIn(*trust.backup) : 0)) return;
    if (!folder || !backupFiled(paths, *trust.backup, folder->entries)) {
        const Result<Filed> filed = fileVersion(paths, paths.backup, {});
        if (!filed) return noteProblem(paths, filed.message());
        gProblemSaid.reset();
    }
    // Filed, it is a stale copy: beside a catalogue it goes, so that no later
    // keep takes it for a version not yet filed.
    fileOps().removeFile(paths.backup.c_str());
}

Status keepCatalogueNow(const CataloguePaths& paths, std::string_view madeBy) {
    const auto cannot = [&](const Failure& why) {
        return Failure{why.error, "the catalogue now could not be kept in " + paths.history + ": " +
                                      why.message};
    };
    if (historyOff())
        return Failure::because(
            "KORVANEL_HISTORY is 0, so the catalogue now could not be kept as a version");
    keepStaleBackup(paths);
    struct stat st;
    if (fileOps().linkStatPath(paths.file.c_str(), &st) != 0) {
        if (errno == ENOENT) return Status::done();
        return cannot(Failure::ofErrno(errno));
    }
    const Result<Filed> filed = fileVersion(paths, paths.file, madeBy, true);
    if (!filed) return cannot(filed.failure());
    gProblemSaid.reset();
    return Status::done();
}

void forgetKeptCatalogue() {
    if (!gPending) return;
    fileOps().removeFile(gPending->path.c_str());
    gPending.reset();
}

std::optional<std::string> takeHistoryProblem() {
    std::optional<std::string> problem = std::move(gProblem);
    gProblem.reset();
    if (!problem || problem == gProblemSaid) return std::nullopt;
    gProblemSaid = problem;
    return problem;
}

Result<KeptHistory> keptVersions(const CataloguePaths& paths) {
    const Trust trust = trustFor(paths);
    const Result<Folder> folder = readFolder(paths, trust);
    if (!folder) return folder.failure();
    KeptHistory history;
    history.skipped = folder->skipped;
    // A backup a cut-off save left beside the catalogue it put in place is
    // the newest state but the catalogue.
    if (trust.backup && trust.catalogue && !sameFile(*trust.backup, *trust.catalogue) &&
        !distrust(*trust.backup, trust, folder->namesIn(*trust.backup))) {
        const struct stat& b = *trust.backup;
        if (!backupFiled(paths, b, folder->entries)) {
            KeptVersion v;
            v.path = paths.backup;
            v.replacedAt = static_cast<std::int64_t>(b.st_ctim.tv_sec);
            v.staleBackup = true;
            v.device = static_cast<std::uint64_t>(b.st_dev);
            v.inode = static_cast<std::uint64_t>(b.st_ino);
            history.versions.push_back(std::move(v));
        }
    }
    for (auto e = folder->entries.rbegin(); e != folder->entries.rend(); ++e) {
        KeptVersion v;
        v.path = paths.history + "/" + e->name;
        v.replacedAt = e->replacedAt;
        v.madeBy = e->madeBy;
        v.device = e->device;
        v.inode = e->inode;
        history.versions.push_back(std::move(v));
    }
    for (std::size_t i = 0; i < history.versions.size(); ++i)
        history.versions[i].number = static_cast<int>(i) + 1;
    return history;
}

Result<std::string> readVersion(const KeptVersion& version) {
    Result<WholeFile> file = fileAt(version.path);
    if (!file) return file.failure();
    if (file->stamp.device != version.device || file->stamp.inode != version.inode)
        return Failure::because("it is no longer the file the history listed");
    return std::move(file->bytes);
}

std::vector<bool> versionsToKeep(const std::vector<std::int64_t>& replacedAt, std::int64_t now,
                                 std::optional<int> cap) {
    std::vector<bool> keep(replacedAt.size(), false);
    std::set<long> days;
    std::set<long> months;
    std::size_t recent = 0;
    for (std::size_t i = 0; i < replacedAt.size(); ++i) {
        const std::time_t t = static_cast<std::time_t>(replacedAt[i]);
        std::tm local{};
        ::localtime_r(&t, &local);
        const long month = (local.tm_year + 1900L) * 12 + local.tm_mon;
        const bool newestOfDay = days.insert(month * 32 + local.tm_mday).second;
        const bool newestOfMonth = months.insert(month).second;
        const std::int64_t age = now - replacedAt[i];
        if (age < kEveryVersionFor && recent < kMostRecentVersions) {
            keep[i] = true;
            ++recent;
        } else if (age < kEachDayFor) {
            keep[i] = newestOfDay;
        } else {
            keep[i] = newestOfMonth;
        }
    }
    if (cap) {
        int kept = 0;
        for (std::size_t i = 0; i < keep.size(); ++i) {
            if (keep[i] && ++kept > *cap) keep[i] = false;
        }
    }
    return keep;
}

EntryChange compareEntries(const std::vector<std::string>& before,
                           const std::vector<std::string>& after) {
    EntryChange change;
    if (before == after) return change;
    // Each line as often as it stands on the other side is kept; the rest,
    // in their own order, went or came.
    const auto unmatched = [](const std::vector<std::string>& from,
                              const std::vector<std::string>& other) {
        std::map<std::string_view, std::size_t> left;
        for (const std::string& line : other) ++left[line];
        std::vector<std::string> out;
        for (const std::string& line : from) {
            std::size_t& n = left[line];
            if (n > 0) {
                --n;
            } else {
                out.push_back(line);
            }
        }
        return out;
    };
    std::vector<std::string> gone = unmatched(before, after);
    std::vector<std::string> come = unmatched(after, before);
    if (gone.empty() && come.empty()) {
        change.sorted = true;
        return change;
    }
    const std::size_t paired = std::min(gone.size(), come.size());
    for (std::size_t i = 0; i < paired; ++i) change.changed.emplace_back(gone[i], come[i]);
    change.deleted.assign(gone.begin() + static_cast<std::ptrdiff_t>(paired), gone.end());
    change.added.assign(come.begin() + static_cast<std::ptrdiff_t>(paired), come.end());
    return change;
}

std::string changeSummary(const EntryChange& change) {
    if (change.sorted) return "sorted";
    std::string text;
    const auto add = [&](std::size_t n, const char* what) {
        if (n == 0) return;
        if (!text.empty()) text += ", ";
        text += std::to_string(n) + " " + what;
    };
    add(change.added.size(), "added");
    add(change.deleted.size(), "deleted");
    add(change.changed.size(), "changed");
    return text.empty() ? "no change" : text;
}

std::string localTimeText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace korvanel
