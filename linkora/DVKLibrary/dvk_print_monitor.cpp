// Registration with the print monitor, address files and the printer-info
// folder.

#include "DVKLibrary/dvk_print_monitor.h"
#include "DVKLibrary/dvk_guard.h"

#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_printer_list.h"
#include "DVKLibrary/dvk_text.h"
#include "archive/keyed_archive.h"
#include "bytes/by_bytes.h"
#include "fsutil/fs_file.h"
#include "plist/pl_codec.h"
#include "printmonitor/print_monitor_prefs.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace dvk;
using orv::pl::Array;
using orv::pl::Dictionary;

namespace {

// Moves printer addresses between the library and the outside: into the print monitor's
// preferences, to and from property list files, and out as archive bytes. listFor and iomNameFor
// translate a connection type, and a null from either also serves to reject types they do not
// know. Printer-info bytes go from addressFromPrinterInfoFile to addressFromPrinterInfo, which
// rebuilds the address, and DVK_PrinterListCreateFromPreference gathers the results into a list
// that owns them. The exported functions run their bodies inside guardedCall and report int32_t
// codes; an address handed out carries a reference the caller must release.
constexpr size_t kRegistrationNameBuffer = 256; // 255 bytes of UTF-8 and a NUL
constexpr const char kFileScheme[] = "file://";

// Keys of a printer-info file.
constexpr const char kInfoAddressKey[] = "com.apple.print.PrinterInfo.PMPrinterAddress";
constexpr const char kInfoItemArrayKey[] = "com.apple.print.ticket.itemArray";

// Keeps the preferences key and the number stored in that list's entries together, so one switch
// decides both and they cannot drift apart.
struct ListChoice {
    const char* key;
    int32_t networkType;
};

// The preferences list and NetworkType of a connection type; null key outside 0 to 3.
ListChoice listFor(int64_t connectionType) {
    switch (connectionType) {
    case kConnectionUSB:
        return {printmonitor::kUSBList, printmonitor::kNetworkUSB};
    case kConnectionLPR:
        return {printmonitor::kLPRList, printmonitor::kNetworkLPR};
    case kConnectionLPRv6:
        return {printmonitor::kLPRv6List, printmonitor::kNetworkLPRv6};
    case kConnectionBonjour:
        return {printmonitor::kBonjourList, printmonitor::kNetworkBonjour};
    default:
        return {nullptr, printmonitor::kNetworkNone};
    }
}

// Callers also use the null result as a range check on types read from files, so a new connection
// type has to be added here as well as in listFor before it can be both read and registered.
const char* iomNameFor(int64_t connectionType) {
    switch (connectionType) {
    case kConnectionUSB:
        return kIOMUSB;
    case kConnectionLPR:
        return kIOMLPR;
    case kConnectionLPRv6:
        return kIOMLPRv6;
    case kConnectionBonjour:
        return kIOMBonjour;
    default:
        return nullptr;
    }
}

// The local path of a "file://" URL (empty or "localhost" host), percent-decoded;
// empty when the URL is not one, or decodes to a NUL or a relative path.
std::string pathOfFileURL(const char* url) {
    std::string_view u(url);
    if (u.rfind(kFileScheme, 0) != 0) {
        return {};
    }
    u.remove_prefix(std::strlen(kFileScheme));
    if (u.rfind("localhost/", 0) == 0) {
        u.remove_prefix(std::strlen("localhost"));
    }
    if (u.empty() || u[0] != '/') {
        return {};
    }
    std::string path;
    for (size_t i = 0; i < u.size(); ++i) {
        if (u[i] != '%') {
            path += u[i];
            continue;
        }
        // An escape needs two characters after the percent sign. The bounds test comes first, so a
        // URL ending in "%" or "%4" gives -1 instead of reading past the end.
        int hi = i + 2 < u.size() ? orv::bytes::hexValue(u[i + 1]) : -1;
        int lo = i + 2 < u.size() ? orv::bytes::hexValue(u[i + 2]) : -1;
        // One malformed escape rejects the whole URL. "%00" is refused as well, since a NUL would
        // cut the path short once it is passed on as a C string.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
            return {};
        }
        // For "%20", hi is 2 and lo is 0, so 2 * 16 + 0 = 32, a space. The step of 2 below, plus
        // the loop's own increment, passes over the whole escape.
        path += char(hi * 16 + lo);
        i += 2;
    }
    return path;
}

// Reads one printer-info file.
CLibPrinterAddress* addressFromPrinterInfoFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!orv::fsutil::readFile(path, &bytes, kMaxAddressFileBytes)) {
        return nullptr;
    }
    return addressFromPrinterInfo(bytes.data(), bytes.size());
}

bool isFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as a folder. When stat fails the
    // answer is false, and the caller then treats the entry as a file.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of a folder in the order the file system lists them.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> out;
    // A folder that cannot be opened gives the same empty result as an empty one, so a missing
    // printer-info folder simply means no printers.
    DIR* d = opendir(folder.c_str());
    if (!d) {
        return out;
    }
    while (dirent* e = readdir(d)) {
        // The two dot entries must be left out, or a scan would go back into the folder itself and
        // its parent.
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            out.push_back(folder + "/" + e->d_name);
        }
    }
    closedir(d);
    return out;
}

// Looks for an entry with the same network type and printer name. If there is one, only the
// current printer is switched to its queue; otherwise a new entry is appended and made current.
// Registering the same printer again therefore adds no duplicate.
int32_t registerWithPrintMonitor(CLibPrinterAddress* address) {
    const ListChoice choice = listFor(address->connectionType());
    if (!choice.key) {
        return kDVKBadParameter;
    }
    const std::string wantedName = address->printerName();
    int32_t result = kDVKSuccess;
    std::string error;
    // One read-modify-write under the domain's lock: a registration made by
    // another process at the same moment is kept, not overwritten.
    bool written = orv::defaults::update(
        printmonitor::domain(),
        [&](Dictionary& prefs) {
            // A missing key and a value that is not an array both give null here, and both lead to
            // a new list further down.
            const auto* stored = orv::pl::as<Array>(prefs.get(choice.key));
            if (stored) {
                for (const auto& item : stored->items()) {
                    const auto* entry = orv::pl::as<Dictionary>(item.get());
                    const auto* type =
                        entry
                            ? orv::pl::as<orv::pl::Integer>(entry->get(printmonitor::kNetworkType))
                            : nullptr;
                    const auto* name =
                        entry ? orv::pl::as<orv::pl::String>(entry->get(printmonitor::kPrinterName))
                              : nullptr;
                    // Entries of an unexpected shape are passed over, not treated as errors, and
                    // they stay in the list because it is copied whole when a new entry is added.
                    if (!type || !name || int32_t(type->value()) != choice.networkType ||
                        name->value() != wantedName) {
                        continue;
                    }
                    const auto* queue =
                        orv::pl::as<orv::pl::String>(entry->get(printmonitor::kQueueName));
                    if (!queue) {
                        return false; // a known printer without a queue name: nothing to change
                    }
                    prefs.set(printmonitor::kCurrentPrinter, orv::pl::str(queue->value()));
                    return true;
                }
            }
            char buffer[kRegistrationNameBuffer];
            // The name must fit in 255 bytes plus the NUL; a name of 256 bytes makes this return
            // kDVKBufferTooSmall. The callback then returns false, and the code leaves through the
            // captured result.
            result = DVK_GetPrinterName(address, buffer, sizeof buffer);
            if (result != kDVKSuccess) {
                return false;
            }
            std::vector<uint8_t> archive;
            if (!address->encodeWithCoder(&archive)) {
                result = kDVKInternal;
                return false;
            }
            // The stored list is reached through a const pointer, so the entry is appended to a
            // deep copy that then replaces the old list under the same key. Existing registrations
            // are carried over this way.
            orv::pl::Ref<orv::pl::Object> list =
                stored ? orv::pl::deepCopy(*stored)
                       : orv::pl::Ref<orv::pl::Object>(orv::pl::make<Array>());
            auto entry = orv::pl::make<Dictionary>();
            // A new entry uses the same text for queue and printer name. Later lookups compare
            // kPrinterName and then take kQueueName as the current printer, so both must be
            // present.
            entry->set(printmonitor::kQueueName, orv::pl::str(buffer));
            entry->set(printmonitor::kPrinterName, orv::pl::str(buffer));
            entry->set(printmonitor::kAddress, orv::pl::data(archive.data(), archive.size()));
            entry->set(printmonitor::kNetworkType, orv::pl::num(choice.networkType));
            orv::pl::as<Array>(list.get())->append(entry);
            prefs.set(choice.key, list);
            prefs.set(printmonitor::kCurrentPrinter, orv::pl::str(buffer));
            return true;
        },
        &error);
    // A code set inside the callback is more precise and must not be overwritten, so the general
    // failure is used only while result still says success.
    if (!written && result == kDVKSuccess) {
        result = kDVKInternal; // the preferences could not be read or written
    }
    return result;
}

} // namespace

namespace dvk {

CLibPrinterAddress* addressFromPrinterInfo(const uint8_t* data, size_t length) {
    orv::pl::DecodeLimits limits;
    limits.maxBytes = kMaxAddressFileBytes;
    // Input size is limited before anything is decoded. The steps below pass null along when a
    // level is missing or has the wrong type, so the single test on bytes covers the whole chain.
    auto root = orv::pl::decode(data, length, nullptr, limits);
    const auto* top = orv::pl::as<Dictionary>(root.get());
    const auto* info = top ? orv::pl::as<Dictionary>(top->get(kInfoAddressKey)) : nullptr;
    const auto* items = info ? orv::pl::as<Array>(info->get(kInfoItemArrayKey)) : nullptr;
    // The address key occurs twice on the way down: at the top it names a dictionary, and inside
    // the first item of that dictionary's array it names the archive data.
    const auto* first = items ? orv::pl::as<Dictionary>(items->at(0)) : nullptr;
    const auto* bytes = first ? orv::pl::as<orv::pl::Data>(first->get(kInfoAddressKey)) : nullptr;
    if (!bytes) {
        return nullptr;
    }
    // The archived object serves only as a source of type, name and URI. The result is a fresh
    // address built from these through initWithConnectionType, as in
    // DVK_ReadPrinterAddressFromFile.
    CLibPrinterAddress* archived =
        CLibPrinterAddress::initWithArchive(bytes->bytes(), bytes->size());
    if (!archived) {
        return nullptr;
    }
    const int64_t type = archived->connectionType();
    CLibPrinterAddress* made = nullptr;
    // The type comes from file content, so it is checked before use. If it is unknown, made stays
    // null, and the archived address is still released below.
    if (iomNameFor(type)) {
        made = CLibPrinterAddress::initWithConnectionType(type, archived->printerName(),
                                                          archived->deviceURI());
    }
    archived->release();
    return made;
}

std::string printerInfoFolder() {
    std::string root = "/var/cache";
    // An unset, empty or relative value is ignored and the default root stays in use, so the
    // result is an absolute path in either case.
    if (const char* v = std::getenv("ORVANE_SYSTEM_CACHES"); v && *v == '/') {
        root = v;
    }
    return root + "/Orvane/VOLQ/PrinterInfo";
}

} // namespace dvk

// The size counts the terminating NUL. On an error nothing is written to out, so callers must
// check the code before reading the buffer.
int32_t DVK_GetPrinterName(CLibPrinterAddress* address, char* out, uint32_t size) {
    return guardedCall([&]() -> int32_t {
        if (!address || !out) {
            return kDVKBadParameter;
        }
        try {
            const std::string name = address->printerName();
            if (!isUTF8(name)) {
                return kDVKBadParameter;
            }
            // With a size of 256, a name of 255 bytes passes and one of 256 does not. Using >=
            // keeps a byte free for the NUL; a size of 0 fails even for an empty name.
            if (name.size() >= size) {
                return kDVKBufferTooSmall;
            }
            std::memcpy(out, name.c_str(), name.size() + 1);
            return kDVKSuccess;
        } catch (...) {
            return kDVKNoMemory;
        }
    });
}

// Null is rejected before the try block; an exception during registration is turned into
// kDVKNoMemory here, while ordinary failures keep the code chosen by registerWithPrintMonitor.
int32_t DVK_PrinterAddressSetDefaultOfValkoreForVOLQCUPS(CLibPrinterAddress* address) {
    return guardedCall([&]() -> int32_t {
        if (!address) {
            return kDVKBadParameter;
        }
        try {
            return registerWithPrintMonitor(address);
        } catch (...) {
            return kDVKNoMemory;
        }
    });
}

int32_t DVK_WritePrinterAddressToFile(CLibPrinterAddress* address, const char* fileURL) {
    return guardedCall([&]() -> int32_t {
        if (!address || !fileURL) {
            return kDVKBadParameter;
        }
        try {
            const std::string path = pathOfFileURL(fileURL);
            // An unusable URL gives kDVKInternal, the same code as a failed write;
            // kDVKBadParameter is kept for null arguments.
            if (path.empty()) {
                return kDVKInternal;
            }
            auto content = address->printerAddress(); // resolves a Bonjour address first
            return orv::pl::writeFile(path, *content, orv::pl::Format::Xml) ? kDVKSuccess
                                                                            : kDVKInternal;
        } catch (...) {
            return kDVKInternal;
        }
    });
}

// Once the arguments pass, the result is set to null before any file access, so a caller sees
// either a new address it must release or null with an error code.
int32_t DVK_ReadPrinterAddressFromFile(CLibPrinterAddress** out, const char* fileURL) {
    return guardedCall([&]() -> int32_t {
        if (!out || !fileURL) {
            return kDVKBadParameter;
        }
        *out = nullptr;
        try {
            const std::string path = pathOfFileURL(fileURL);
            if (path.empty()) {
                return kDVKInternal;
            }
            orv::pl::DecodeLimits limits;
            limits.maxBytes = kMaxAddressFileBytes;
            auto root = orv::pl::readFile(path, nullptr, limits);
            const auto* d = orv::pl::as<Dictionary>(root.get());
            if (!d) {
                return kDVKInternal;
            }
            // These casts give null for a value of the wrong type, so it counts as missing: fatal
            // for the name, allowed for the URI, and replaced by the default for the type.
            const auto* name = orv::pl::as<orv::pl::String>(d->get("MODEL:"));
            const auto* uri = orv::pl::as<orv::pl::String>(d->get("printer URI"));
            const auto* type = orv::pl::as<orv::pl::Integer>(d->get("connectionType"));
            // A file without a type reads as type 0 (USB), which needs a URI.
            const int64_t connectionType = type ? type->value() : kConnectionUSB;
            if (!name || !isUTF8(name->value()) || (uri && !isUTF8(uri->value())) ||
                !iomNameFor(connectionType)) {
                return kDVKInternal;
            }
            // A missing URI is passed on as an empty optional, which keeps it distinct from a URI
            // that is present but has no text.
            std::optional<std::string> deviceURI;
            if (uri) {
                deviceURI = uri->value();
            }
            *out = CLibPrinterAddress::initWithConnectionType(connectionType, name->value(),
                                                              deviceURI);
            return *out ? kDVKSuccess : kDVKInternal;
        } catch (...) {
            return kDVKInternal;
        }
    });
}

// There is no size argument, so the caller must supply a buffer with room for the IOM name and its
// NUL.
int32_t DVK_PrinterAddressGetIomName(CLibPrinterAddress* address, char* out) {
    return guardedCall([&]() -> int32_t {
        if (!address || !out) {
            return kDVKBadParameter;
        }
        const char* name = iomNameFor(address->connectionType());
        if (!name) {
            return kDVKBadParameter;
        }
        std::memcpy(out, name, std::strlen(name) + 1);
        return kDVKSuccess;
    });
}

int32_t DVK_PrinterAddressGetPrinterInfo(void) {
    return guardedCall([&]() -> int32_t { return kDVKSuccess; });
}

// Files that hold no valid address are skipped, and an unusable kind or missing folder yields an
// empty list with success. Callers must check the count, not just the code.
int32_t DVK_PrinterListCreateFromPreference(const char* iomName, DVKPrinterList** out) {
    return guardedCall([&]() -> int32_t {
        if (!iomName || !out) {
            return kDVKBadParameter;
        }
        *out = nullptr;
        try {
            // Bonjour is the one kind whose folder differs from its IOM name; the other names are
            // used as they stand.
            const std::string kind = std::strcmp(iomName, kIOMBonjour) == 0 ? std::string("DNSSD")
                                                                            : std::string(iomName);
            std::vector<CLibPrinterAddress*> found;
            // An IOM name is one folder name, never a path of its own.
            if (!kind.empty() && kind != "." && kind != ".." &&
                kind.find('/') == std::string::npos) {
                for (const auto& entry : folderEntries(printerInfoFolder() + "/" + kind)) {
                    // An entry may be a printer-info file or a folder of them. The scan goes one
                    // level down and does not descend further.
                    std::vector<std::string> files =
                        isFolder(entry) ? folderEntries(entry) : std::vector<std::string>{entry};
                    for (const auto& file : files) {
                        if (CLibPrinterAddress* a = addressFromPrinterInfoFile(file)) {
                            found.push_back(a);
                        }
                    }
                }
            }
            *out = makePrinterList(std::move(found));
            return *out ? kDVKSuccess : kDVKNoMemory;
        } catch (...) {
            return kDVKNoMemory;
        }
    });
}

// Meant to be called twice: first with a null buffer to learn the length, then with a buffer of
// that size. The archive is encoded anew each time, so the second call must still handle
// kDVKBufferTooSmall.
int32_t DVK_PrinterAddressCopyArchive(CLibPrinterAddress* address, uint8_t* buffer,
                                      uint32_t* length) {
    return guardedCall([&]() -> int32_t {
        if (!address || !length) {
            return kDVKBadParameter;
        }
        try {
            std::vector<uint8_t> archive;
            if (!address->encodeWithCoder(&archive)) {
                return kDVKInternal;
            }
            // The capacity has to be saved first, because length is both input and output. With a
            // capacity of 100 and an archive of 180 bytes, length becomes 180, nothing is copied
            // and kDVKBufferTooSmall is returned.
            const uint32_t capacity = *length;
            *length = uint32_t(archive.size());
            if (!buffer) {
                return kDVKSuccess;
            }
            if (archive.size() > capacity) {
                return kDVKBufferTooSmall;
            }
            std::memcpy(buffer, archive.data(), archive.size());
            return kDVKSuccess;
        } catch (...) {
            return kDVKNoMemory;
        }
    });
}
