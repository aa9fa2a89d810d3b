/*
 * The loans journal (see loans.h). Its file calls go through the file
 * operations, so tests can make any of them fail.
 */
#include "catalogue/loans.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "catalogue/fileops.h"

namespace korvanel::loans {

namespace {

// gmtime_r keeps the moment in universal time, so the text doesn't depend on the machine's time
// zone and moment() reads it back to the same second.
std::string utcMoment(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The whole text must be digits, with at most a minus in front: from_chars takes no blanks and no
// plus, and the end check refuses "12a". A value too large for an int comes back as an error, not
// a wrapped number.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The date YYYY-MM-DD as a broken-down time at noon; nullopt for any other
// text or a date that does not exist (2027-02-30).
std::optional<std::tm> calendarDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const std::optional<int> year = number(text.substr(0, 4));
    const std::optional<int> month = number(text.substr(5, 2));
    const std::optional<int> day = number(text.substr(8, 2));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_hour = 12;
    std::tm normal = tm;
    // timegm rolls a day that doesn't exist into the next month, so a changed day or month gives
    // it away: 2027-02-30 becomes March 2. Noon never falls on the second before the epoch, so -1
    // here can only mean failure.
    if (::timegm(&normal) == -1 || normal.tm_mday != *day || normal.tm_mon != *month - 1)
        return std::nullopt;
    return tm;
}

// The moment of a journal line, YYYY-MM-DDTHH:MM:SSZ.
std::optional<std::int64_t> moment(std::string_view text) {
    if (text.size() != 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[19] != 'Z')
        return std::nullopt;
    std::optional<std::tm> tm = calendarDate(text.substr(0, 10));
    const std::optional<int> h = number(text.substr(11, 2));
    const std::optional<int> m = number(text.substr(14, 2));
    const std::optional<int> s = number(text.substr(17, 2));
    // Second 60 is let through for leap seconds; timegm then carries it over, so 23:59:60 becomes
    // 00:00:00 of the next day.
    if (!tm || !h || !m || !s || *h > 23 || *m > 59 || *s > 60) return std::nullopt;
    tm->tm_hour = *h;
    tm->tm_min = *m;
    tm->tm_sec = *s;
    return static_cast<std::int64_t>(::timegm(&*tm));
}

// Empty fields are kept, so the count is always one more than the number of tabs, and eventOf can
// tell the forms apart by it. The views point into line and must not outlive it.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

// One journal line as an event; why it does not read otherwise.
Result<Event> eventOf(std::string_view line) {
    const std::vector<std::string_view> f = fields(line);
    // Four fields are the least either form has; the reads of f[0] to f[3] below rely on this
    // check.
    if (f.size() < 4) return Failure::because("not a loan or a return");
    Event e;
    const std::optional<std::int64_t> at = moment(f[0]);
    if (!at) return Failure::because("the time is not of the form 2027-01-31T12:00:00Z");
    e.at = *at;
    const std::optional<int> volume = number(f[2]);
    if (!volume || *volume <= 0 || *volume > 999)
        return Failure::because("the volume is not a number");
    e.volume = *volume;
    e.name = std::string(f[3]);
    if (Status name = checkName(e.name); !name) return name.failure();
    // A loan has exactly five fields, its due date or "-" being the fifth, and a return exactly
    // four; any other count or word falls through to the failure at the end.
    if (f[1] == "lend" && f.size() == 5) {
        e.kind = EventKind::Lend;
        if (f[4] != "-") {
            if (!calendarDate(f[4])) return Failure::because("the due date is not a date");
            e.due = std::string(f[4]);
        }
        return e;
    }
    if (f[1] == "return" && f.size() == 4) {
        e.kind = EventKind::Return;
        return e;
    }
    return Failure::because("not a loan or a return");
}

}  // namespace

// The name goes in as it stands, so it must have passed checkName first: a tab in it would shift
// the fields, and a line end would split the event in two.
std::string lineOf(const Event& event) {
    std::string line = utcMoment(event.at);
    line += event.kind == EventKind::Lend ? "\tlend\t" : "\treturn\t";
    line += std::to_string(event.volume);
    line += '\t';
    line += event.name;
    if (event.kind == EventKind::Lend) {
        line += '\t';
        line += event.due.empty() ? "-" : event.due;
    }
    line += '\n';
    return line;
}

Journal readJournal(std::string_view bytes) {
    Journal journal;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // Blank lines are counted too, though they are skipped below, so the number in a problem
        // matches what an editor shows.
        ++lineNumber;
        const std::size_t end = bytes.find('\n', start);
        const bool whole = end != std::string_view::npos;
        std::string_view line = bytes.substr(start, whole ? end - start : std::string_view::npos);
        start = whole ? end + 1 : bytes.size();
        // A journal saved by an editor with CR LF line ends still reads; without this the CR would
        // stick to the last field and spoil the date or name.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // A last line without its line end is refused even if it would parse, since its end may be
        // lost: "Ann" could be the start of "Anna".
        Result<Event> event = whole ? eventOf(line) : Result<Event>(Failure::because("cut off"));
        if (event) {
            journal.events.push_back(std::move(*event));
        } else {
            journal.problems.push_back(
                Failure::because("line " + std::to_string(lineNumber) + ": " + event.message()));
        }
    }
    return journal;
}

// Events count in journal order, not by their times. A second loan of a volume replaces the first,
// and a return clears the volume whoever it names; a return of a volume that isn't out changes
// nothing.
std::map<int, Loan> currentLoans(const std::vector<Event>& events) {
    std::map<int, Loan> out;
    for (const Event& e : events) {
        if (e.kind == EventKind::Lend) {
            out[e.volume] = Loan{e.volume, e.name, e.at, e.due};
        } else {
            out.erase(e.volume);
        }
    }
    return out;
}

Status checkName(std::string_view name) {
    if (name.empty()) return Failure::because("the name is empty");
    for (const char c : name) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
        // characters without this cast.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return Failure::because("the name holds a tab, a line end or a control character");
    }
    return Status();
}

std::string localDate(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

Result<std::string> dueDate(std::string_view text, std::int64_t now) {
    if (!text.empty() && text[0] == '+') {
        const std::optional<int> days = number(text.substr(1));
        if (!days || *days < 0 || *days > 36500)
            return Failure::because("\"" + std::string(text) +
                                    "\" is not a number of days (+0 to +36500)");
        // Days are counted on the local calendar, from today's noon, so that
        // a change of daylight saving time cannot move the date.
        std::optional<std::tm> today = calendarDate(localDate(now));
        // The day may run past the month's end; timegm carries it over: 2027-01-31 with +1 becomes
        // January 32, which is 2027-02-01.
        today->tm_mday += *days;
        const std::time_t due = ::timegm(&*today);
        std::tm tm{};
        ::gmtime_r(&due, &tm);
        char out[16];
        std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
        return std::string(out);
    }
    if (!calendarDate(text))
        return Failure::because("\"" + std::string(text) +
                                "\" is not a date: give it as YYYY-MM-DD or +N days");
    return std::string(text);
}

// The size is taken before the write, so that a failed write or flush can be undone by cutting the
// file back to it. The failure returned is the first one; whether the cut itself worked is not
// reported.
Status append(const std::string& path, const Event& event) {
    FileOps& ops = fileOps();
    const std::string line = lineOf(event);
    Result<UniqueFd> opened =
        openFileRetrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (!opened) return opened.status();
    UniqueFd& fd = *opened;
    struct stat st;
    if (ops.statFile(fd.get(), &st) != 0) return Failure::ofErrno(errno);
    if (!S_ISREG(st.st_mode)) return Failure::because("not a regular file");
    Status written = writeAll(fd.get(), line);
    // The errno is turned into a Failure at once, before the truncate and second sync below can
    // overwrite it.
    if (written && ops.syncFile(fd.get()) != 0) written = Failure::ofErrno(errno);
    if (!written) {
        // Nothing of a line that did not go whole stays behind.
        if (ops.truncateFile(fd.get(), st.st_size) == 0) ops.syncFile(fd.get());
        return written;
    }
    return fd.close();
}

}  // namespace korvanel::loans
