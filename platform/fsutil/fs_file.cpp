/*
 * Reads and writes whole files through POSIX calls, describing a failure as the path and the errno
 * text if the caller passed a string. Reading holds to the caller's size limit both before and
 * during the read. Writing fills a temporary file, which a rename then puts in place. The folder
 * sync after that and the creation of missing folders find the parent by the same rule.
 */
#include "fsutil/fs_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::fsutil {
namespace {

void setError(std::string* error, const std::string& what, int err) {
    if (error) {
        *error = what + ": " + std::strerror(err);
    }
}

// Works on the text alone: "a/b" gives "a", "/x" gives "/", and "x" gives ".".
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool readFile(const std::string& path, std::vector<uint8_t>* out, size_t maxBytes,
              std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, path, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, path, S_ISREG(st.st_mode) ? errno : EINVAL);
        ::close(fd);
        return false;
    }
    if (size_t(st.st_size) > maxBytes) {
        setError(error, path, EFBIG);
        ::close(fd);
        return false;
    }
    // Earlier failures leave `out` untouched; later ones may leave part of the file in it.
    out->clear();
    out->reserve(size_t(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            setError(error, path, errno);
            ::close(fd);
            return false;
        }
        if (r == 0) {
            break;
        }
        // The file may have grown since fstat. With a limit of 100000, a first read of 65536 bytes
        // fits, but 40000 more are refused.
        if (out->size() + size_t(r) > maxBytes) {
            setError(error, path, EFBIG);
            ::close(fd);
            return false;
        }
        out->insert(out->end(), buf, buf + r);
    }
    ::close(fd);
    return true;
}

bool writeFileAtomic(const std::string& path, const void* bytes, size_t length, mode_t mode,
                     std::string* error) {
    // Beside the target, since a rename cannot cross file systems.
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, tmp, errno);
        return false;
    }
    // fchmod sets the mode exactly, whatever the umask. The data is synced before the rename, so
    // that a crash cannot leave the new name on unwritten content.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, static_cast<const uint8_t*>(bytes), length) &&
              ::fsync(fd) == 0;
    // Saved before close() can overwrite it.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        if (ok) {
            err = errno;
        }
        ::unlink(tmp.c_str());
        setError(error, path, err);
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool makeDirs(const std::string& path, mode_t mode) {
    if (path.empty()) {
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    std::string parent = parentOf(path);
    // The comparison ends the recursion at "/", which is its own parent.
    if (parent != path && !makeDirs(parent, mode)) {
        return false;
    }
    // Another process may have made the folder since the stat.
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const void* bytes, size_t n) {
    auto p = static_cast<const uint8_t*>(bytes);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (w == 0) {
            // A write of nothing sets no errno, so the caller is given one.
            errno = EIO;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

} // namespace orv::fsutil
