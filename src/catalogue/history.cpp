/*
 * The history of versions (see history.h).
 *
 * The folder is made by the first save that keeps a version. A version's
 * sequence number is one more than the highest in the folder, so the order
 * does not depend on the clock. Names that are not versions' (a temporary
 * copy a kill left, anything the user put there) are never listed; the
 * leftover temporary copies, whose names begin with a dot, are removed by
 * the next keep. Only versions are ever removed.
 *
 * Process-wide: the problem the last keep met (gProblem), until the caller
 * takes it to tell, and the one said last (gProblemSaid), so that the same
 * problem is not told at every save; both outlive restarts, which happen
 * after every save.
 */
#include "catalogue/history.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "settings.h"

namespace korvanel {

namespace {

constexpr std::size_t kSequenceDigits = 6;
constexpr const char* kTemporaryPrefix = ".new-";

// Process-wide, so that a problem is said once across the restarts of the
// menu: the problem of the last keep, and the one said last (a keep that
// works forgets it).
std::optional<std::string> gProblem;
std::optional<std::string> gProblemSaid;

struct Entry {
    long long sequence = 0;
    std::int64_t replacedAt = 0;
    std::string name;
};

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The sequence number and moment a version's name holds; nullopt for any
// other name.
std::optional<Entry> parseName(const std::string& name) {
    const std::size_t dash = name.find('-');
    if (dash == std::string::npos || dash < kSequenceDigits || dash > 18) return std::nullopt;
    const std::string_view moment = std::string_view(name).substr(dash + 1);
    if (!allDigits(std::string_view(name).substr(0, dash)) || moment.size() != 16 ||
        moment[8] != 'T' || moment[15] != 'Z' || !allDigits(moment.substr(0, 8)) ||
        !allDigits(moment.substr(9, 6)))
        return std::nullopt;
    std::tm t{};
    const auto number = [&](std::size_t at, std::size_t n) {
        return std::stoi(std::string(moment.substr(at, n)));
    };
    t.tm_year = number(0, 4) - 1900;
    t.tm_mon = number(4, 2) - 1;
    t.tm_mday = number(6, 2);
    t.tm_hour = number(9, 2);
    t.tm_min = number(11, 2);
    t.tm_sec = number(13, 2);
    Entry e;
    e.sequence = std::stoll(name.substr(0, dash));
    e.replacedAt = static_cast<std::int64_t>(::timegm(&t));
    e.name = name;
    return e;
}

// The versions in folder, oldest first, and the names of leftover copies;
// none when there is no folder, the failure when it cannot be listed.
Result<std::vector<Entry>> readFolder(const std::string& folder,
                                      std::vector<std::string>* leftovers) {
    std::vector<Entry> entries;
    std::vector<std::string> names;
    if (fileOps().listDirectory(folder.c_str(), &names) != 0) {
        if (errno == ENOENT) return entries;
        return Failure::ofErrno(errno);
    }
    for (const std::string& name : names) {
        if (std::optional<Entry> e = parseName(name)) {
            entries.push_back(std::move(*e));
        } else if (leftovers != nullptr && name.rfind(kTemporaryPrefix, 0) == 0) {
            leftovers->push_back(name);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.sequence < b.sequence; });
    return entries;
}

std::string versionName(long long sequence, std::time_t now) {
    std::tm t{};
    ::gmtime_r(&now, &t);
    char moment[32];
    std::strftime(moment, sizeof moment, "%Y%m%dT%H%M%SZ", &t);
    char name[64];
    std::snprintf(name, sizeof name, "%0*lld-%s", static_cast<int>(kSequenceDigits), sequence,
                  moment);
    return name;
}

// Makes the folder when it is not there, unless it cannot be used.
Status readyFolder(const std::string& folder) {
    FileOps& ops = fileOps();
    if (ops.makeDirectory(folder.c_str(), 0777) == 0) return Status::done();
    if (errno != EEXIST) return Failure::ofErrno(errno);
    struct stat st;
    if (ops.statPath(folder.c_str(), &st) != 0) return Failure::ofErrno(errno);
    if (S_ISDIR(st.st_mode)) return Status::done();
    const std::optional<std::string> kind = notAFile(folder);
    return Failure{EEXIST, "something else is in its place (" + kind.value_or("a file") + ")"};
}

// Copies from to the new file at to, through a temporary name in folder.
Status copyInto(const std::string& folder, const std::string& from, const std::string& to,
                const std::string& name) {
    const Result<WholeFile> file = readRegularFile(from);
    if (!file) return file.status();
    return replaceFileAtomically(to, folder + "/" + kTemporaryPrefix + name, folder, file->bytes,
                                 file->mode);
}

void noteProblem(const CataloguePaths& paths, const std::string& reason) {
    gProblem = "Saved, but the version it replaced could not be kept in " + paths.history + ": " +
               reason + ".";
}

}  // namespace

void keepVersion(const CataloguePaths& paths, const std::string& replaced) {
    const int limit = settings().historyVersions;
    if (limit <= 0) return;
    const std::string& folder = paths.history;
    if (const Status ready = readyFolder(folder); !ready) {
        return noteProblem(paths, ready.message());
    }
    FileOps& ops = fileOps();
    std::vector<std::string> leftovers;
    Result<std::vector<Entry>> listed = readFolder(folder, &leftovers);
    // A folder that cannot be listed gives no number to go on from.
    if (!listed) return noteProblem(paths, "it cannot be listed: " + listed.message());
    std::vector<Entry>& entries = *listed;
    for (const std::string& name : leftovers) ops.removeFile((folder + "/" + name).c_str());

    const long long sequence = entries.empty() ? 1 : entries.back().sequence + 1;
    const std::string name = versionName(sequence, std::time(nullptr));
    const std::string target = folder + "/" + name;
    if (ops.linkFile(replaced.c_str(), target.c_str()) != 0) {
        if (const Status copied = copyInto(folder, replaced, target, name); !copied) {
            return noteProblem(paths, copied.message());
        }
    }
    gProblemSaid.reset();
    entries.push_back(Entry{sequence, 0, name});
    const std::size_t keep = static_cast<std::size_t>(limit);
    for (std::size_t i = 0; i + keep < entries.size(); ++i)
        ops.removeFile((folder + "/" + entries[i].name).c_str());
}

std::optional<std::string> takeHistoryProblem() {
    std::optional<std::string> problem = std::move(gProblem);
    gProblem.reset();
    if (!problem || problem == gProblemSaid) return std::nullopt;
    gProblemSaid = problem;
    return problem;
}

Result<std::vector<KeptVersion>> keptVersions(const CataloguePaths& paths) {
    Result<std::vector<Entry>> listed = readFolder(paths.history, nullptr);
    if (!listed) return listed.failure();
    const std::vector<Entry>& entries = *listed;
    std::vector<KeptVersion> versions;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        versions.push_back(KeptVersion{static_cast<int>(versions.size()) + 1,
                                       paths.history + "/" + e->name, e->replacedAt});
    }
    return versions;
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
