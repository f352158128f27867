/*
 * Builds the per-user folder paths and the shared-memory name that keep one group's processes
 * together and separate users or storage roots apart. Both start from the same root, so changing
 * the environment between calls moves the folders and the table name together. Folders are made
 * and checked from the root downwards, and the timeouts are one process-wide object that callers
 * may change.
 */
#include "DVKLibrary/dvk_storage.h"

#include "defaults/df_defaults.h"
#include "fsutil/fs_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace dvk {
namespace {

// A variable that is set but empty counts as unset, so the search moves on to the next choice.
std::string storageRoot() {
    if (const char* s = std::getenv("ORVANE_DVK_STORAGE"); s && *s) {
        return s;
    }
    const std::string prefix = orv::defaults::vendorPrefix();
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        return std::string(run) + "/" + prefix + "/VOLQ";
    }
    return "/tmp/" + prefix + "-" + std::to_string(geteuid()) + "/VOLQ";
}

// Makes `path` and its parents; true when it is a folder of this user that
// nobody else can enter.
bool privateFolder(const std::string& path) {
    if (!orv::fsutil::makeDirs(path, 0700)) {
        return false;
    }
    // lstat does not follow links, so a symbolic link at this path fails the folder test even when
    // it points to a folder.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        return false;
    }
    // A folder that already existed may be wider: 0755 & 077 leaves 055, so it is narrowed to
    // 0700.
    if ((st.st_mode & 077) != 0) {
        return chmod(path.c_str(), 0700) == 0;
    }
    return true;
}

} // namespace

std::string storageGroupFolder(const std::string& groupName) {
    return storageRoot() + "/" + groupName;
}

std::string storageSubfolder(const std::string& groupName, const char* name) {
    std::string root = storageRoot();
    std::string group = root + "/" + groupName;
    std::string sub = group + "/" + name;
    if (!privateFolder(root) || !privateFolder(group) || !privateFolder(sub)) {
        return {};
    }
    return sub;
}

std::string sharedMemoryName(const std::string& groupName) {
    // FNV-1a of the group folder keeps parallel test runs (each with its
    // own storage root) on separate tables.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : storageGroupFolder(groupName)) {
        h = (h ^ c) * 1099511628211ull;
    }
    // Sixteen hex digits for 64 bits, plus the terminating null.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h));
    std::string name = "/" + orv::defaults::vendorPrefix() + "." + groupName + "." +
                       std::to_string(geteuid()) + "." + hash;
    // Starting at 1 keeps the leading slash; a slash from the prefix or group name becomes an
    // underscore.
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] == '/') {
            name[i] = '_';
        }
    }
    return name;
}

DVKTimeouts& dvkTimeouts() {
    static DVKTimeouts t;
    return t;
}

} // namespace dvk
