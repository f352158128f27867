/*
 * Finds out by trying: a probe file is created and removed, because permission bits alone would
 * not reveal, for example, a read-only file system.
 */
#include "run_output_folder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace orv::wizmora {

bool canWriteInFolderOf(const QString& path) {
    if (path.isEmpty() || QFileInfo(path).isRelative()) {
        return false;
    }
    const QString folder = QFileInfo(path).path();
    // A fresh name made exclusively: an existing file is never opened,
    // replaced or removed.
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString probe = folder + QString::asprintf("/.wizmora-write-test-%08x", rd());
        const QByteArray native = QFile::encodeName(probe);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(native.constData());
            return true;
        }
        // Only a name already taken is worth another random one; a missing folder or a refused
        // permission would fail again.
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

} // namespace orv::wizmora
