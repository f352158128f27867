/*
 * Keeps each settings domain in a property-list file of its own under the user's configuration
 * folder. Reads take no lock and rely on files being replaced as a whole. set, remove and replace
 * all go through update, which takes the domain's lock, reads the file afresh, lets a callback
 * edit the dictionary and writes it back. removeDomain bypasses update and deletes the file
 * itself. Paths are worked out again on each call, so a changed environment variable takes effect
 * at once.
 */
#include "defaults/df_defaults.h"

#include "fsutil/fs_file.h"
#include "lockfile/lk_lockfile.h"
#include "plist/pl_codec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#ifndef ORVANE_VENDOR_PREFIX
#define ORVANE_VENDOR_PREFIX "com.orvane"
#endif
#ifndef ORVANE_MAKER_ROOT
#define ORVANE_MAKER_ROOT "/usr/local/share/Printers/Orvane"
#endif

namespace orv::defaults {
namespace {

// A settings file larger than this is not ours.
constexpr size_t kMaxDomainBytes = 16u * 1024u * 1024u;
// A writer holds a domain's lock for one read-modify-write; a lock held
// longer than this belongs to a stuck program and the change is refused.
constexpr std::chrono::milliseconds kLockTimeout(10000);

// An unset, empty or relative HOME is passed over for the password entry of the effective user,
// and /tmp is the last resort, so callers always get a folder name.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home == '/') {
        return home;
    }
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return "/tmp";
}

// An XDG base folder: the variable when it holds an absolute path, else the
// documented fallback under the home folder.
std::string xdgFolder(const char* var, const char* fallbackUnderHome) {
    const char* v = std::getenv(var);
    // The XDG rules call relative paths invalid and tell programs to ignore them. The test also
    // covers an empty variable, whose first character is the terminator.
    if (v && *v == '/') {
        return v;
    }
    return homeFolder() + "/" + fallbackUnderHome;
}

// The lock is a separate file because the domain file is replaced on every write, and a lock on
// the old file would not hold off programs opening the new one. The leading dot cannot clash with
// a domain file, as no valid domain starts with one: "com.orvane.Wizmora" is locked through
// ".com.orvane.Wizmora.lock".
std::string lockPath(const std::string& domain) {
    return configFolder() + "/." + domain + ".lock";
}

void setError(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
}

// Reads the domain file as it is now; an absent or broken file is an empty
// domain (a broken file is replaced by the next write).
pl::Ref<pl::Dictionary> readUnlocked(const std::string& path) {
    pl::DecodeLimits limits;
    limits.maxBytes = kMaxDomainBytes;
    pl::Ref<pl::Object> root = pl::readFile(path, nullptr, limits);
    // A failed read gives null, which fails this test just like a root of another kind, so callers
    // always receive a dictionary they can edit.
    if (pl::as<pl::Dictionary>(root.get())) {
        return pl::Ref<pl::Dictionary>(root);
    }
    return pl::make<pl::Dictionary>();
}

} // namespace

const std::string& vendorPrefix() {
    static const std::string prefix = ORVANE_VENDOR_PREFIX;
    return prefix;
}

std::string configFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config") + "/" + vendorPrefix();
}

std::string applicationSupportFolder() {
    return xdgFolder("XDG_DATA_HOME", ".local/share") + "/" + vendorPrefix();
}

std::string cachesFolder() {
    return xdgFolder("XDG_CACHE_HOME", ".cache") + "/" + vendorPrefix();
}

std::string makerRoot() {
    // Read on every call and used only when absolute; otherwise the path fixed at build time
    // applies.
    const char* v = std::getenv("ORVANE_MAKER_ROOT");
    if (v && *v == '/') {
        return v;
    }
    return ORVANE_MAKER_ROOT;
}

bool isValidDomain(const std::string& domain) {
    // The name becomes part of a file name. At 200 characters the domain file and the lock file
    // both come to 206, below the usual limit of 255. Refusing a leading dot also rules out "."
    // and "..".
    if (domain.empty() || domain.size() > 200 || domain[0] == '.') {
        return false;
    }
    for (char c : domain) {
        // A slash is not in the set, so a domain cannot reach outside the configuration folder.
        // The ranges are spelled out so that the locale has no say, as it would with isalnum.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string domainPath(const std::string& domain) {
    if (!isValidDomain(domain)) {
        return {};
    }
    return configFolder() + "/" + domain + ".plist";
}

pl::Ref<pl::Dictionary> read(const std::string& domain) {
    std::string path = domainPath(domain);
    if (path.empty()) {
        return nullptr;
    }
    return readUnlocked(path);
}

pl::Ref<pl::Object> get(const std::string& domain, const std::string& key) {
    pl::Ref<pl::Dictionary> d = read(domain);
    if (!d) {
        return nullptr;
    }
    // The dictionary is released on return, so the value is handed out under its own reference. An
    // absent key gives null, the same answer as an invalid domain name.
    return pl::Ref<pl::Object>(d->get(key));
}

bool update(const std::string& domain, const std::function<bool(pl::Dictionary&)>& change,
            std::string* error) {
    std::string path = domainPath(domain);
    if (path.empty()) {
        setError(error, "invalid defaults domain name: " + domain);
        return false;
    }
    // Must come before the lock, because the lock file lives in this folder and could not be
    // created on a user's first write otherwise.
    if (!fsutil::makeDirs(configFolder(), fsutil::kPrivateFolderMode)) {
        setError(error, configFolder() + ": " + std::strerror(errno));
        return false;
    }
    lockfile::LockFile lock(lockPath(domain));
    std::string lockError;
    lockfile::ScopedLock held(lock, kLockTimeout, &lockError);
    if (!held.acquired()) {
        setError(error, held.result() == lockfile::Result::Busy
                            ? "defaults domain " + domain + " is locked by another program"
                            : lockError);
        return false;
    }
    // Read only once the lock is held. A copy taken earlier could miss another program's change,
    // and writing it back would undo that change.
    pl::Ref<pl::Dictionary> content = readUnlocked(path);
    // Declining to change anything counts as success, and no file is created or rewritten.
    if (!change(*content)) {
        return true;
    }
    std::vector<uint8_t> bytes;
    // The whole content is encoded in memory first, so a value that cannot be encoded leaves the
    // stored file as it was.
    if (!pl::encode(*content, pl::Format::Binary, &bytes, error)) {
        return false;
    }
    return fsutil::writeFileAtomic(path, bytes.data(), bytes.size(), fsutil::kPrivateFileMode,
                                   error);
}

bool set(const std::string& domain, const std::string& key, const pl::Object& value,
         std::string* error) {
    // Copied before update is called, so the lock is not held during the copying.
    pl::Ref<pl::Object> copy = pl::deepCopy(value);
    return update(
        domain,
        [&](pl::Dictionary& d) {
            d.set(key, copy);
            return true;
        },
        error);
}

bool remove(const std::string& domain, const std::string& key, std::string* error) {
    // The callback passes on the result of the dictionary's remove. When that is false the file is
    // not rewritten, yet update still returns true.
    return update(
        domain, [&](pl::Dictionary& d) { return d.remove(key); }, error);
}

bool replace(const std::string& domain, const pl::Dictionary& content, std::string* error) {
    pl::Ref<pl::Object> copy = pl::deepCopy(content);
    return update(
        domain,
        [&](pl::Dictionary& d) {
            // The dictionary is emptied and refilled in place, because update encodes this very
            // object afterwards.
            d.clear();
            for (const auto& [k, v] : pl::as<pl::Dictionary>(copy.get())->items()) {
                d.set(k, v);
            }
            return true;
        },
        error);
}

bool removeDomain(const std::string& domain, std::string* error) {
    std::string path = domainPath(domain);
    if (path.empty()) {
        setError(error, "invalid defaults domain name: " + domain);
        return false;
    }
    lockfile::LockFile lock(lockPath(domain));
    lockfile::ScopedLock held(lock, kLockTimeout);
    // A file that was not there is the wanted end state, so ENOENT is not an error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        setError(error, path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace orv::defaults
