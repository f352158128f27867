/*
 * Writes a printer into the monitor's preferences domain, then looks through the running processes
 * and starts the monitor when none matches. launchValkore drives the whole path: record first,
 * search second, start last. The interface type picks both the list key and the NetworkType
 * number, and a type without them is not recorded. Writes go through a callback given to
 * orv::defaults::update, which edits the domain's dictionary in place. The process-wide settings
 * steer only the search and the start; the preferences are always addressed by
 * printmonitor::domain().
 */
#include "PrintMonitor.h"

#include "DVKController.h"
#include "bundle/bd_bundle.h"
#include "defaults/df_defaults.h"
#include "printmonitor/print_monitor_prefs.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pontrel {
namespace {

using orv::pl::Array;
using orv::pl::Dictionary;

// The archived form of an address; empty when it cannot be made.
std::vector<uint8_t> archiveOf(CLibPrinterAddress* address) {
    // The archive is fetched in two calls: a null buffer asks for the size, then the second call
    // fills a buffer of that size. The vector finally takes the length the second call left,
    // because recorded entries are matched on exact bytes.
    uint32_t length = 0;
    if (!address || DVK_PrinterAddressCopyArchive(address, nullptr, &length) != kDVKSuccess ||
        length == 0) {
        return {};
    }
    std::vector<uint8_t> bytes(length);
    if (DVK_PrinterAddressCopyArchive(address, bytes.data(), &length) != kDVKSuccess) {
        return {};
    }
    bytes.resize(length);
    return bytes;
}

} // namespace

// Returns a mutable reference, so a change made by a caller holds for later searches and starts.
// The initialiser runs once, even with several threads arriving together; applicationName keeps
// the default from the struct.
PrintMonitorSettings& printMonitorSettings() {
    static PrintMonitorSettings settings = [] {
        PrintMonitorSettings s;
        s.bundleIdentifier = printmonitor::domain();
        s.executablePath = printmonitor::executablePath();
        return s;
    }();
    return settings;
}

// Keep the cases in step with printMonitorListKey: recording needs both a number and a key, so a
// type added to just one of them is still refused.
int32_t netWorkId(PrinterInterfaceType type) {
    switch (type) {
    case kPrinterInterfaceUSB:
        return printmonitor::kNetworkUSB;
    case kPrinterInterfaceBonjour:
        return printmonitor::kNetworkBonjour;
    case kPrinterInterfaceIPv4:
        return printmonitor::kNetworkLPR;
    case kPrinterInterfaceIPv6:
        return printmonitor::kNetworkLPRv6;
    default:
        return printmonitor::kNetworkNone;
    }
}

const char* printMonitorListKey(PrinterInterfaceType type) {
    switch (type) {
    case kPrinterInterfaceUSB:
        return printmonitor::kUSBList;
    case kPrinterInterfaceBonjour:
        return printmonitor::kBonjourList;
    case kPrinterInterfaceIPv4:
        return printmonitor::kLPRList;
    case kPrinterInterfaceIPv6:
        return printmonitor::kLPRv6List;
    default:
        return nullptr;
    }
}

// A stored value that is not an array gives a null result, just like an unmapped type.
orv::pl::Ref<Array> printerListOfValkorePlist(PrinterInterfaceType type) {
    const char* key = printMonitorListKey(type);
    if (!key) {
        return {};
    }
    auto value = orv::defaults::get(printmonitor::domain(), key);
    return orv::pl::Ref<Array>(orv::pl::as<Array>(value.get()));
}

// Replaces the whole list of the type, unlike recordPrinterForPrintMonitor, which looks for an
// entry and appends. With a null list or an unmapped type only the current printer changes.
bool updateValkorePlist(PrinterInterfaceType type, const Array* list,
                        const std::string& queueName) {
    const char* key = printMonitorListKey(type);
    return orv::defaults::update(printmonitor::domain(), [&](Dictionary& prefs) {
        if (list && key) {
            // A deep copy keeps the preferences tree from sharing nodes with the caller's list.
            prefs.set(key, orv::pl::deepCopy(*list));
        }
        prefs.set(printmonitor::kCurrentPrinter, orv::pl::str(queueName));
        return true;
    });
}

bool recordPrinterForPrintMonitor(const PrintMonitorPrinter& printer, const char* queueName) {
    const int32_t networkType = netWorkId(printer.interfaceType);
    const char* key = printMonitorListKey(printer.interfaceType);
    if (networkType == printmonitor::kNetworkNone || !key || !queueName || !printer.address) {
        return false;
    }
    const std::vector<uint8_t> archive = archiveOf(printer.address);
    if (archive.empty()) {
        return false;
    }
    // A printer described by URI is named after its queue; otherwise the object name is used,
    // though queueName must still be non-null to get this far.
    const std::string name = printer.describedByURI ? std::string(queueName) : printer.objectName;
    bool recorded = false;
    // Find-or-append and the current printer in one read-modify-write under
    // the domain's lock, so a concurrent writer's entries are never lost.
    bool written = orv::defaults::update(printmonitor::domain(), [&](Dictionary& prefs) {
        const auto* stored = orv::pl::as<Array>(prefs.get(key));
        if (stored) {
            for (const auto& item : stored->items()) {
                const auto* entry = orv::pl::as<Dictionary>(item.get());
                const auto* data =
                    entry ? orv::pl::as<orv::pl::Data>(entry->get(printmonitor::kAddress))
                          : nullptr;
                const auto* type =
                    entry ? orv::pl::as<orv::pl::Integer>(entry->get(printmonitor::kNetworkType))
                          : nullptr;
                // Both the bytes and the number must agree. For an IPv4 printer (number 1), an
                // entry with the same bytes but NetworkType 6 is passed over, as is one missing
                // either field.
                if (!data || !type || data->vector() != archive || type->value() != networkType) {
                    continue;
                }
                const auto* queue =
                    orv::pl::as<orv::pl::String>(entry->get(printmonitor::kQueueName));
                // A matching entry without a queue name ends the attempt, so no second entry is
                // appended for the same address.
                if (!queue) {
                    return false;
                }
                // The stored queue name becomes current, not the one passed in, so recording a
                // known printer under a new name does not rename it.
                prefs.set(printmonitor::kCurrentPrinter, orv::pl::str(queue->value()));
                recorded = true;
                return true;
            }
        }
        // The name is checked only here because a matched entry does not use it.
        if (name.empty() || !isUtf8(name)) {
            return false;
        }
        // The stored array is reachable only as const, so the entry is appended to a copy, which
        // then replaces it under the same key.
        orv::pl::Ref<orv::pl::Object> list =
            stored ? orv::pl::deepCopy(*stored)
                   : orv::pl::Ref<orv::pl::Object>(orv::pl::make<Array>());
        auto entry = orv::pl::make<Dictionary>();
        entry->set(printmonitor::kPrinterName, orv::pl::str(name));
        entry->set(printmonitor::kQueueName, orv::pl::str(name));
        entry->set(printmonitor::kNetworkType, orv::pl::num(networkType));
        entry->set(printmonitor::kAddress, orv::pl::data(archive.data(), archive.size()));
        orv::pl::as<Array>(list.get())->append(entry);
        prefs.set(key, list);
        prefs.set(printmonitor::kCurrentPrinter, orv::pl::str(name));
        recorded = true;
        return true;
    });
    return written && recorded;
}

bool isExistsValkore(const char* name, const char* bundleIdentifier) {
    if (!name || !bundleIdentifier) {
        return false;
    }
    DIR* proc = opendir("/proc");
    if (!proc) {
        return false;
    }
    bool found = false;
    while (dirent* e = readdir(proc)) {
        // Process directories are named by number without a leading zero, so the first character
        // is enough to skip the other entries of /proc.
        if (e->d_name[0] < '1' || e->d_name[0] > '9') {
            continue;
        }
        const std::string exe = std::string("/proc/") + e->d_name + "/exe";
        char target[4096];
        // readlink does not terminate its result; one byte is held back for the terminator added
        // below.
        ssize_t n = readlink(exe.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            continue; // gone, or another user's process
        }
        target[n] = '\0';
        // Only programs inside an application bundle can be the monitor.
        if (!std::strstr(target, ".app/Contents/")) {
            continue;
        }
        auto bundle = orv::bundle::bundleContaining(target);
        // Identifier and bundle name must both match, so another program sharing just one of them
        // does not keep the monitor from being started.
        if (bundle && bundle->identifier() == bundleIdentifier && bundle->name() == name) {
            found = true; // a running monitor shows the current printer by itself
            break;
        }
    }
    closedir(proc);
    return found;
}

// Forks twice and waits only for the short-lived first child. True therefore means that the second
// fork succeeded; the outcome of the exec is not seen here.
bool startPrintMonitor() {
    const std::string path = printMonitorSettings().executablePath;
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        access(path.c_str(), X_OK) != 0) {
        return false;
    }
    // Everything the children need is made before forking: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<char> file(path.begin(), path.end());
    file.push_back('\0');
    char* argv[] = {file.data(), nullptr};
    pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // The intermediate child: a new session, then the monitor as its
        // child, then away, so the monitor is nobody's child to reap.
        setsid();
        pid_t grandchild = fork();
        if (grandchild == 0) {
            // The standard streams are pointed at /dev/null before the other descriptors are
            // closed, so the monitor neither uses the caller's streams nor inherits its open
            // files.
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            close_range(3, ~0U, 0);
            execve(argv[0], argv, environ);
            // _exit skips the exit handlers and stdio buffers copied from the parent, which must
            // not run or be flushed a second time.
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // A signal can interrupt the wait; retrying keeps the first child from being left as a zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void launchValkore(const PrintMonitorPrinter& printer, const char* queueName) {
    // The result is ignored, so the monitor is brought up even when nothing was recorded.
    // Recording comes first so that a newly started monitor finds the entry already written.
    recordPrinterForPrintMonitor(printer, queueName);
    const PrintMonitorSettings& s = printMonitorSettings();
    if (!isExistsValkore(s.applicationName.c_str(), s.bundleIdentifier.c_str())) {
        startPrintMonitor();
    }
}

} // namespace pontrel
