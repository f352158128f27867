#include "ts_work_folders.h"

#include "fsutil/fs_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::taskstore {
namespace {

// Far deeper than any run's files go; a deeper tree is left as it is rather
// than holding a descriptor per level without end.
constexpr int kMaxDepth = 64;
// Larger than any owner file; a larger one is not ours.
constexpr size_t kMaxOwnerBytes = 256;
constexpr size_t kBootIdLength = 36;

// The whole regular file `name` below `dir` when it holds at most `limit`
// bytes, never read through a link; nothing (errno set where opening
// failed) otherwise.
std::optional<std::string> readSmallFile(int dir, const char* name, size_t limit) {
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        text.emplace();
        char buf[512];
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 || text->size() + size_t(std::max<ssize_t>(n, 0)) > limit) {
                text.reset();
                break;
            }
            if (n == 0) {
                break;
            }
            text->append(buf, size_t(n));
        }
    }
    close(fd);
    errno = 0;
    return text;
}

std::string bootId() {
    auto id = readSmallFile(AT_FDCWD, "/proc/sys/kernel/random/boot_id", kMaxOwnerBytes);
    if (!id) {
        return {};
    }
    while (!id->empty() && id->back() == '\n') {
        id->pop_back();
    }
    return id->size() == kBootIdLength ? *id : std::string();
}

bool isDecimal(const std::string& s, size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The state letter and start time of a /proc/<pid>/stat line: after the
// command name in parentheses (which may hold spaces and parentheses itself)
// come the state (field 3) and, 19 fields on, the start time (field 22).
bool parseProcStat(const std::string& line, char* state, unsigned long long* start) {
    const size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::vector<std::string> fields;
    size_t at = close + 1;
    while (fields.size() < 20) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos) {
            return false;
        }
        const size_t end = line.find(' ', at);
        fields.push_back(line.substr(at, end == std::string::npos ? end : end - at));
        at = end;
    }
    if (fields[0].size() != 1 || !isDecimal(fields[19], 20)) {
        return false;
    }
    *state = fields[0][0];
    *start = std::strtoull(fields[19].c_str(), nullptr, 10);
    return true;
}

struct Owner {
    long pid = 0;
    unsigned long long start = 0;
    std::string boot;
};

// "pid <n>\nstart <n>\nboot <id>\n" exactly; nothing else is an owner.
std::optional<Owner> parseOwner(const std::string& text) {
    const char* const keys[] = {"pid ", "start ", "boot "};
    std::string values[3];
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos || text.compare(at, std::strlen(keys[i]), keys[i]) != 0) {
            return std::nullopt;
        }
        at += std::strlen(keys[i]);
        values[i] = text.substr(at, end - at);
        at = end + 1;
    }
    if (at != text.size() || !isDecimal(values[0], 9) || !isDecimal(values[1], 20) ||
        values[2].size() != kBootIdLength ||
        values[2].find_first_not_of("0123456789abcdef-") != std::string::npos) {
        return std::nullopt;
    }
    Owner o;
    o.pid = std::strtol(values[0].c_str(), nullptr, 10);
    o.start = std::strtoull(values[1].c_str(), nullptr, 10);
    o.boot = values[2];
    return o.pid > 0 ? std::optional<Owner>(o) : std::nullopt;
}

// Empties the folder open as `dir` (on device `dev`), then closes it:
// links are removed as links, never followed, and a folder on another file
// system is not entered. `last`, when set, is the entry removed after all
// others (the owner file, so that an interrupted removal is taken up again
// at a later start). False when something stays.
bool emptyFolder(int dir, dev_t dev, int depth, const char* last) {
    DIR* d = fdopendir(dir);
    if (!d) {
        close(dir);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && !(last && n == last)) {
            names.push_back(n);
        }
    }
    bool ok = true;
    const int fd = dirfd(d);
    for (const std::string& n : names) {
        struct stat st {};
        if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            ok = (unlinkat(fd, n.c_str(), 0) == 0 || errno == ENOENT) && ok;
            continue;
        }
        const int sub = depth < kMaxDepth && st.st_dev == dev
                            ? openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                            : -1;
        ok = sub >= 0 && emptyFolder(sub, dev, depth + 1, nullptr) &&
             unlinkat(fd, n.c_str(), AT_REMOVEDIR) == 0 && ok;
    }
    if (ok && last) {
        ok = unlinkat(fd, last, 0) == 0 || errno == ENOENT;
    }
    closedir(d);
    return ok;
}

bool isWorkFolderName(const char* name) {
    size_t n = 0;
    for (; name[n]; ++n) {
        const char c = name[n];
        if (n == 8 || !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return n == 8;
}

} // namespace

bool writeWorkFolderOwner(const std::string& folder) {
    auto stat = readSmallFile(AT_FDCWD, "/proc/self/stat", 4096);
    char state = 0;
    unsigned long long start = 0;
    const std::string boot = bootId();
    if (!stat || !parseProcStat(*stat, &state, &start) || boot.empty()) {
        return false;
    }
    const std::string text = "pid " + std::to_string(getpid()) + "\nstart " +
                             std::to_string(start) + "\nboot " + boot + "\n";
    return fsutil::writeFileAtomic(folder + "/" + kWorkFolderOwnerFile, text.data(), text.size(),
                                   fsutil::kPrivateFileMode);
}

WorkFolderOwner workFolderOwner(const std::string& ownerText) {
    const std::optional<Owner> owner = parseOwner(ownerText);
    const std::string boot = bootId();
    if (!owner || boot.empty()) {
        return WorkFolderOwner::Unknown;
    }
    if (owner->boot != boot) {
        return WorkFolderOwner::Gone; // every process of an earlier boot has ended
    }
    const std::string procStat = "/proc/" + std::to_string(owner->pid) + "/stat";
    const auto line = readSmallFile(AT_FDCWD, procStat.c_str(), 4096);
    if (!line) {
        return errno == ENOENT || errno == ESRCH ? WorkFolderOwner::Gone : WorkFolderOwner::Unknown;
    }
    char state = 0;
    unsigned long long start = 0;
    if (!parseProcStat(*line, &state, &start)) {
        return WorkFolderOwner::Unknown;
    }
    if (start != owner->start || state == 'Z' || state == 'X') {
        return WorkFolderOwner::Gone; // its number now names another process, or a dead one
    }
    return WorkFolderOwner::Running;
}

int removeAbandonedWorkFolders(const std::string& base) {
    const int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (baseFd < 0) {
        return 0;
    }
    struct stat baseSt {};
    const int listFd = fstat(baseFd, &baseSt) == 0 ? dup(baseFd) : -1;
    DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) {
            close(listFd);
        }
        close(baseFd);
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        if (isWorkFolderName(e->d_name)) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    int removed = 0;
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(baseFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_dev != baseSt.st_dev || st.st_uid != geteuid()) {
            continue;
        }
        const int dir =
            openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) {
            continue;
        }
        const auto owner = readSmallFile(dir, kWorkFolderOwnerFile, kMaxOwnerBytes);
        if (!owner || workFolderOwner(*owner) != WorkFolderOwner::Gone) {
            close(dir);
            continue;
        }
        if (emptyFolder(dir, baseSt.st_dev, 1, kWorkFolderOwnerFile) &&
            unlinkat(baseFd, name.c_str(), AT_REMOVEDIR) == 0) {
            ++removed;
        }
    }
    close(baseFd);
    return removed;
}

} // namespace orv::taskstore
