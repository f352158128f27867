/*
 * Stores tickets as files named from an operation's identifier and turns such files back into
 * tickets. A name is joined to a folder with a slash by the write, read, remove and exists
 * functions, which share no state and touch no file when the folder is empty. Reading collects the
 * whole file in memory before parsing it, so an unreadable file and unparsable bytes end in
 * different result codes.
 */
#include "DVKLibrary/dvk_ticket_files.h"

#include "DVKLibrary/CLibSharedInfo.h"
#include "fsutil/fs_file.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dvk {

// For example, prefix "InputTicket" with 12.5 gives "InputTicket_12.5000000000.ticket".
std::string ticketFileName(const char* prefix, double identifier) {
    // Fixed notation with ten decimals, independent of the locale.
    char digits[64];
    auto r =
        std::to_chars(digits, digits + sizeof digits, identifier, std::chars_format::fixed, 10);
    // to_chars fails when the digits do not fit the 64 characters; the number part is then "0".
    std::string number = r.ec == std::errc() ? std::string(digits, r.ptr) : std::string("0");
    return std::string(prefix) + "_" + number + ".ticket";
}

int32_t writeTicketFile(const std::string& folder, const std::string& name, TktLibTicket* ticket) {
    if (folder.empty() || !ticket) {
        return kDeviceFileNotWritten;
    }
    TktLibData* data = nullptr;
    int32_t rc = TktLibCreateSerializedDataWithTicket(ticket, &data);
    if (rc != kTktLibNoErr) {
        return errorForTicketError(rc);
    }
    // Takes over the reference made by the serialisation, so it is released on return.
    auto held = orv::pl::Ref<TktLibData>::adopt(data);
    // The temporary is created exclusively and renamed over the name, so a
    // link planted under the name is replaced, never followed.
    bool ok = orv::fsutil::writeFileAtomic(folder + "/" + name, held->bytes(), held->size(), 0600);
    return ok ? kDeviceOK : kDeviceFileNotWritten;
}

int32_t ticketFromFileBytes(const uint8_t* bytes, size_t length, orv::pl::Ref<TktLibTicket>* out) {
    *out = nullptr;
    if (!bytes || length == 0) {
        return kDeviceNotParsed;
    }
    auto data = orv::pl::make<TktLibData>(bytes, length);
    TktLibTicket* ticket = nullptr;
    int32_t rc = TktLibCreateTicketWithSerializedData(data.get(), &ticket);
    if (rc != kTktLibNoErr || !ticket) {
        return kDeviceNotParsed;
    }
    *out = orv::pl::Ref<TktLibTicket>::adopt(ticket);
    return kDeviceOK;
}

int32_t readTicketFile(const std::string& folder, const std::string& name,
                       orv::pl::Ref<TktLibTicket>* out) {
    *out = nullptr;
    if (folder.empty()) {
        return kDeviceFileNotWritten;
    }
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, which S_ISREG then
    // refuses.
    int fd = open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return kDeviceFileNotWritten;
    }
    struct stat st {};
    std::vector<uint8_t> bytes;
    // Checking the open descriptor, not the path, ties the result to the very file that is read. A
    // negative size would turn huge in the cast and fail the limit.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              size_t(st.st_size) <= kTicketFileMax;
    if (ok) {
        bytes.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // End of file before the size seen by fstat leaves `got` short, so a file that shrank
            // is refused.
            if (n <= 0) {
                break;
            }
            got += size_t(n);
        }
        ok = got == bytes.size();
    }
    close(fd);
    if (!ok) {
        return kDeviceFileNotWritten;
    }
    // An empty file gets this far and is reported as not parsed.
    return ticketFromFileBytes(bytes.data(), bytes.size(), out);
}

void removeTicketFile(const std::string& folder, const std::string& name) {
    if (!folder.empty()) {
        unlink((folder + "/" + name).c_str());
    }
}

// lstat does not follow links, so a dangling link counts as existing.
bool ticketFileExists(const std::string& folder, const std::string& name) {
    struct stat st {};
    return !folder.empty() && lstat((folder + "/" + name).c_str(), &st) == 0;
}

} // namespace dvk
