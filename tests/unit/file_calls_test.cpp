// Every call on the file system goes through the table of file operations,
// so that a test can make any of them fail: the source under src/ is read
// for direct calls, and one outside the file operations' own module fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace korvanel {
namespace {

namespace fs = std::filesystem;

// The calls that name or act on files and folders. The terminal's own
// descriptors (its reads, writes and polls, the wake pipe, the copies
// ncurses writes through) are not files in the file system.
constexpr std::array<std::string_view, 48> kFileCalls = {
    "open",    "openat",   "creat",     "fopen",      "freopen",  "opendir",    "fdopendir",
    "readdir", "closedir", "scandir",   "mkdir",      "mkdirat",  "rmdir",      "stat",
    "fstat",   "lstat",    "fstatat",   "statx",      "readlink", "readlinkat", "fcntl",
    "close",   "access",   "faccessat", "euidaccess", "unlink",   "unlinkat",   "remove",
    "rename",  "renameat", "link",      "linkat",     "symlink",  "chmod",      "fchmod",
    "chown",   "fchown",   "truncate",  "ftruncate",  "fsync",    "fdatasync",  "flock",
    "lockf",   "mkstemp",  "mkfifo",    "realpath",   "ifstream", "ofstream",
};

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The source with its comments and the contents of its string and character
// literals blanked out, line breaks kept.
std::string codeOnly(std::string_view source) {
    std::string out(source);
    std::size_t i = 0;
    const auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < out.size(); ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    while (i < out.size()) {
        if (out.compare(i, 2, "//") == 0) {
            const std::size_t end = out.find('\n', i);
            blank(i, end == std::string::npos ? out.size() : end);
            i = end == std::string::npos ? out.size() : end;
        } else if (out.compare(i, 2, "/*") == 0) {
            const std::size_t end = out.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (out[i] == '"' || out[i] == '\'') {
            const char quote = out[i];
            std::size_t k = i + 1;
            while (k < out.size() && out[k] != quote && out[k] != '\n') k += out[k] == '\\' ? 2 : 1;
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The word before position at in code (after blanks), or empty.
std::string_view wordBefore(std::string_view code, std::size_t at) {
    std::size_t end = at;
    while (end > 0 && (code[end - 1] == ' ' || code[end - 1] == '\t' || code[end - 1] == '\n'))
        --end;
    std::size_t begin = end;
    while (begin > 0 && isWordChar(code[begin - 1])) --begin;
    return code.substr(begin, end - begin);
}

// The direct file calls in source, as "line N: name": the name called bare,
// as ::name or as std::name (a member, another namespace's function of that
// name, or a function declared with that name is not one), or a file stream
// made.
std::vector<std::string> directFileCalls(std::string_view source) {
    const std::string code = codeOnly(source);
    std::vector<std::string> found;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (!isWordChar(code[i]) || (i > 0 && isWordChar(code[i - 1]))) continue;
        std::size_t end = i;
        while (end < code.size() && isWordChar(code[end])) ++end;
        const std::string_view name = std::string_view(code).substr(i, end - i);
        if (std::find(kFileCalls.begin(), kFileCalls.end(), name) == kFileCalls.end()) continue;
        const bool stream = name.find("stream") != std::string_view::npos;
        std::size_t next = end;
        while (next < code.size() && code[next] == ' ') ++next;
        if (!stream && (next >= code.size() || code[next] != '(')) continue;
        // What stands in front of the name.
        std::size_t before = i;
        if (before >= 2 && code.compare(before - 2, 2, "::") == 0) {
            std::size_t scope = before - 2;
            while (scope > 0 && isWordChar(code[scope - 1])) --scope;
            const std::string_view qualifier =
                std::string_view(code).substr(scope, before - 2 - scope);
            if (!qualifier.empty() && qualifier != "std") continue;
        } else if (before >= 1 && code[before - 1] == '.') {
            continue;
        } else if (before >= 2 && code.compare(before - 2, 2, "->") == 0) {
            continue;
        } else if (!stream) {
            // A declaration: a type's name or a template's end in front.
            const std::string_view word = wordBefore(code, before);
            static constexpr std::array<std::string_view, 6> kKeywords = {
                "return", "else", "do", "case", "throw", "co_return"};
            if (!word.empty() &&
                std::find(kKeywords.begin(), kKeywords.end(), word) == kKeywords.end())
                continue;
            std::size_t k = before;
            while (k > 0 && code[k - 1] == ' ') --k;
            if (word.empty() && k > 0 && code[k - 1] == '>' && !(k > 1 && code[k - 2] == '-'))
                continue;
        }
        const auto line = 1 + std::count(code.begin(), code.begin() + static_cast<long>(i), '\n');
        found.push_back("line " + std::to_string(line) + ": " + std::string(name));
    }
    return found;
}

TEST(FileCalls, TheSourceScanFindsCallsAndOnlyCalls) {
    struct Case {
        const char* source;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"if (::stat(p, &st) != 0) return;", {"line 1: stat"}},
        {"FILE* f = std::fopen(path, \"wb\");", {"line 1: fopen"}},
        {"if (mkdir(dir, 0777) == 0) {}", {"line 1: mkdir"}},
        {"int a;\nreturn ::close(fd);", {"line 2: close"}},
        {"x = fcntl(fd, F_DUPFD_CLOEXEC, 0) && unlink(p);", {"line 1: fcntl", "line 1: unlink"}},
        {"std::ifstream locks(\"/proc/locks\");", {"line 1: ifstream"}},
        {"fileOps().statFile(fd, &st); ops.renameFile(a, b);", {}},
        {"channel::open(name); gCups.close(http); p->close();", {}},
        {"struct stat st; int n = st.st_size;", {}},
        {"std::optional<std::string> open(std::string_view name);", {}},
        {"Status close();", {}},
        {"// ::unlink(path)\n/* rename(a, b) */ const char* s = \"stat(\";", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(directFileCalls(c.source), c.found) << c.source;
    }
}

TEST(FileCalls, NoFileSystemCallIsMadeOutsideTheFileOperations) {
    const fs::path root = fs::path(KORVANEL_SOURCE_DIR) / "src";
    const fs::path own = root / "catalogue" / "fileops.cpp";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    int files = 0;
    std::vector<std::string> outside;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
            continue;
        ++files;
        if (path == own) continue;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& call : directFileCalls(text.str()))
            outside.push_back(fs::relative(path, root).string() + ", " + call);
    }
    EXPECT_GT(files, 1) << "no source found under " << root;
    EXPECT_EQ(outside, std::vector<std::string>())
        << "these go through fileOps() (src/catalogue/fileops.h) instead";
}

}  // namespace
}  // namespace korvanel
