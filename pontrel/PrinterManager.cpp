// A printer's address, sessions and job connection, and the questions it
// hands to its ticket objects.

#include "PrinterManager.h"

#include "PrintMonitor.h"
#include "Reachability.h"

#include <cstring>

namespace pontrel {

namespace {

// The four texts are compared whole and case-sensitively in the constructor, so "ipv4" would match
// none of them.
constexpr const char kTypeIPv4[] = "IPv4";
constexpr const char kTypeIPv6[] = "IPv6";
constexpr const char kTypeUSB[] = "USB";
constexpr const char kTypeBonjour[] = "Bonjour";
constexpr int32_t kSearchKindUSBList = 5;

// Copies at most `size - 1` bytes of a text (null taken as empty) and a NUL.
void copyText(const char* text, char* out, size_t size) {
    // `size` counts the NUL and must be at least 1, since `size - 1` would wrap for 0. With size
    // 65, a 70-byte text is cut to 64 bytes, and the NUL goes to index 64. The cut counts bytes,
    // not characters.
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) {
        std::memcpy(out, text, n);
    }
    out[n] = '\0';
}

// Copies a text into a fixed record field, NUL-padded.
template <size_t N>
void copyField(const char* text, char (&field)[N]) {
    // Clearing all N bytes first is what pads the field, because copyText writes nothing after its
    // NUL.
    std::memset(field, 0, N);
    copyText(text, field, N);
}

} // namespace

// Picks one of two ways to reach the printer. A system-installed one keeps just its URI, and its
// names stay empty until createPrinterAddress fills them; any other is identified by interface,
// object name and serial. A null info or an unmatched type leaves the interface unknown and the
// names empty. No call to the device service is made here.
PrinterManager::PrinterManager(const s_prnConnectionInfo* info, DVKController* dvk) : dvk_(dvk) {
    link_.dvk = dvk;
    const char* type = info ? info->type : nullptr;
    if (!type) {
        return;
    }
    if (std::strcmp(type, kTypeSystemInstalled) == 0) {
        createWithURI_ = true;
        // A missing URI or one that is not UTF-8 leaves hasURI_ false, and createPrinterAddress
        // then answers no connection without asking the device service.
        if (info->deviceURI && isUtf8(info->deviceURI)) {
            uri_ = info->deviceURI;
            hasURI_ = true;
        }
        return;
    }
    struct Kind {
        const char* type;
        PrinterInterfaceType iface;
        const char* connectionName; // null: the object name
    };
    static const Kind kinds[] = {{kTypeIPv4, kPrinterInterfaceIPv4, nullptr},
                                 {kTypeIPv6, kPrinterInterfaceIPv6, nullptr},
                                 {kTypeUSB, kPrinterInterfaceUSB, "USB"},
                                 {kTypeBonjour, kPrinterInterfaceBonjour, "Bonjour"}};
    for (const Kind& kind : kinds) {
        if (std::strcmp(type, kind.type) == 0) {
            interface_ = kind.iface;
            copyText(info->objectName, objectName_, sizeof objectName_);
            // objectName_ has to be filled before this line, because the IP kinds take their
            // connection name from it, already cut to the buffer size.
            copyText(kind.connectionName ? kind.connectionName : objectName_, connectionName_,
                     sizeof connectionName_);
            copyText(info->serial, serialName_, sizeof serialName_);
            return;
        }
    }
}

PrinterManager::~PrinterManager() {
    // A session or job left open would keep the printer held for every
    // other program until this process ends.
    if (jobContext_) {
        // The 1 is also what jobsend passes for an abort; a job that ends through its last block
        // or an error is closed with 0.
        dvk_->executeJobClose(jobContext_, 1);
        jobContext_ = nullptr;
    }
    // The session was opened on address_, so it is closed before the address is disposed.
    closeAdminPort();
    disposePrinterAddress();
}

int32_t PrinterManager::createPrinterAddress() {
    if (address_) {
        return kPrinterResultSuccess; // callers build only while none exists
    }
    if (createWithURI_) {
        if (hasURI_) {
            // The type goes into a local first, so a failed call leaves interface_ as it was.
            PrinterInterfaceType iface = kPrinterInterfaceUnknown;
            address_ = dvk_->createPrinterAddressWithURI(uri_.c_str(), &iface, connectionName_,
                                                         objectName_);
            if (address_) {
                interface_ = iface;
            }
        }
    } else {
        address_ = dvk_->createPrinterAddressWithIOM(interface_, objectName_);
        if (!address_ && interface_ == kPrinterInterfaceUSB) {
            // A USB model text names no unit the device service can reach:
            // find the unit with the stored serial among the attached ones.
            return createPrinterAddressUseListCreate();
        }
    }
    if (!address_) {
        return kPrinterResultNoConnection;
    }
    // The constructor stores no serial for a URI printer, so there is nothing to compare, even
    // when the URI turned out to be a USB one.
    if (createWithURI_ || interface_ != kPrinterInterfaceUSB) {
        return kPrinterResultSuccess;
    }
    // A USB address names a model, not a unit: make sure it is the printer
    // with the stored serial, else look for that one among the attached ones.
    const int32_t same = compareSerialOfAddress();
    if (same == 0) {
        return kPrinterResultSuccess;
    }
    if (same == kPrinterResultNoConnection) {
        return kPrinterResultNoConnection; // the address is kept
    }
    disposePrinterAddress();
    return same == 1 ? createPrinterAddressUseListCreate() : kPrinterResultNoConnection;
}

// Works on whatever address_ holds, so a candidate has to be stored there first. An already open
// session would be reused by openAdminPort and closed here too, so none is open afterwards.
int32_t PrinterManager::compareSerialOfAddress() {
    if (openAdminPort() != kPrinterResultSuccess) {
        // Does nothing when the failed open left no context, and otherwise clears it, so the next
        // open does not mistake it for a live session.
        closeAdminPort();
        return kPrinterResultNoConnection;
    }
    s_searchPrnterInfo model{};
    const int32_t rc = printerModelAndNumber(status_, &model);
    closeAdminPort();
    if (rc != kPrinterResultSuccess) {
        return kPrinterResultNoConnection;
    }
    return DVKController::isTargetPrinter(serialName_, model.serial);
}

int32_t PrinterManager::createPrinterAddressUseListCreate() {
    if (!dvk_->canUSBSearch()) {
        return kPrinterResultUSBInUse;
    }
    const uint8_t noAddress[4] = {0, 0, 0, 0};
    DVKPrinterList* list = dvk_->createDVKPrinterList(kSearchKindUSBList, noAddress, {objectName_});
    const uint32_t count = list ? dvk_->printerListGetCount(list) : 0;
    // Storing a match in address_ ends the loop. With three units attached and the second one
    // matching, the first is disposed, the second is kept and the third is not asked. A null list
    // counts as empty.
    for (uint32_t i = 0; i < count && !address_; ++i) {
        CLibPrinterAddress* candidate = nullptr;
        dvk_->printerNameAndAddressFromPrinterList(list, i, &candidate);
        if (!candidate) {
            continue;
        }
        address_ = candidate;
        // Anything but an equal serial rejects the candidate, including a unit that cannot be
        // read. Disposing also sets address_ back to null, which lets the loop go on.
        if (compareSerialOfAddress() != 0) {
            disposePrinterAddress();
        }
    }
    if (list) {
        // Only the list goes here; a matching address stays in address_ and is used after the list
        // is gone.
        dvk_->disposePrinterList(list);
    }
    return address_ ? kPrinterResultSuccess : kPrinterResultNoConnection;
}

void PrinterManager::disposePrinterAddress() {
    if (address_) {
        dvk_->disposePrinterAddress(address_);
        // The null makes a second call harmless and lets createPrinterAddress build a new address.
        address_ = nullptr;
    }
}

int32_t PrinterManager::openAdminPort() {
    if (!address_) {
        return kPrinterResultNoConnection;
    }
    if (link_.context) {
        // Opening again would lose the open session (and its hold on the
        // printer); the caller keeps working on the one it has.
        return kPrinterResultSuccess;
    }
    return dvk_->executeAdminOpen(address_, &link_.context);
}

int32_t PrinterManager::closeAdminPort() {
    if (link_.context) {
        CLibContext* context = link_.context;
        // Cleared before the close call, so link_ does not name a session that is already ending.
        link_.context = nullptr;
        dvk_->executeAdminClose(context);
    }
    return kPrinterResultSuccess;
}

// Opens the job connection on the first block and keeps it in jobContext_ for the following ones,
// until the last block is fully taken, a call fails or the caller aborts. After an error the next
// block therefore starts a new job.
int32_t PrinterManager::jobsend(const void* data, uint32_t* size, uint32_t flag) {
    if (flag == kJobSendFlagAbort) {
        // Abort ends an open job; with none open there is nothing to end and
        // nothing may be sent.
        if (jobContext_) {
            CLibContext* job = jobContext_;
            jobContext_ = nullptr;
            dvk_->executeJobClose(job, 1);
        }
        return kPrinterResultSuccess;
    }
    // Checked after the abort branch, because an abort needs neither data nor size.
    if (!data || !size) {
        return kPrinterResultBadArgument;
    }
    // The send overwrites *size with the bytes taken, so the offered count is saved for the
    // comparison below.
    const uint32_t offered = *size;
    int32_t rc = kPrinterResultSuccess;
    if (!jobContext_) {
        // Port and channel are read only when the job opens. They are 0 unless a mode change
        // stored others, so changeMode has to come before the first block of a measurement job.
        rc = dvk_->executeJobOpen2(address_, &jobContext_, mode_.port(), mode_.channel());
    }
    if (rc == kPrinterResultSuccess) {
        rc = jobs_.executeJobSend(jobContext_, static_cast<const char*>(data), size, int32_t(flag));
    }
    // A last block taken only in part keeps the job open. If 4096 bytes are offered and 1000
    // taken, the caller can send the other 3096 with the same flag, and the job closes once they
    // are all taken.
    const bool last = flag == kJobSendFlagLast && *size == offered;
    if ((last || rc != kPrinterResultSuccess) && jobContext_) {
        CLibContext* job = jobContext_;
        jobContext_ = nullptr;
        dvk_->executeJobClose(job, 0);
    }
    return rc;
}

int32_t PrinterManager::changeMode(int32_t which, int32_t* result) {
    // The namespace must be written out, since the plain name would find this member instead of
    // the free function.
    return pontrel::changeMode(mode_, which, result);
}

int32_t PrinterManager::jobCancel(int32_t jobHandle) {
    return jobs_.executeJobCancel(jobHandle);
}

int32_t PrinterManager::jobInfo(s_jobInfo** list, int32_t* count) {
    if (!list || !count) {
        return kPrinterResultBadArgument;
    }
    *list = nullptr;
    *count = 0;
    // The outputs are cleared beforehand, so a failed request leaves a null list and a count of 0.
    // The answer is first gathered inside jobs_ and then fetched from there, not written through
    // this call's null value.
    const int32_t rc = jobs_.valuesFromPrinter(kItemJobList, nullptr);
    if (rc == kPrinterResultSuccess) {
        *list = jobs_.jobInfoAndCount(count);
    }
    return rc;
}

int32_t PrinterManager::jobRemainTime(int32_t* remain) {
    if (!remain) {
        return kPrinterResultBadArgument;
    }
    *remain = 0;
    return jobs_.valuesFromPrinter(kItemRemainTime, remain);
}

int32_t PrinterManager::jobCompleateInfo(s_jobCompleteInfo* out) {
    if (!out) {
        return kPrinterResultBadArgument;
    }
    // Cleared before asking, so a failed request does not leave the caller's old contents in
    // place.
    std::memset(out, 0, sizeof *out);
    return jobs_.valuesFromPrinter(kItemJobCompleteInfo, out);
}

int32_t PrinterManager::mitMediaInfo(s_mit_media_info** list, int32_t* count) {
    if (!list) {
        return kPrinterResultBadArgument;
    }
    const s_mit_media_info* entries = nullptr;
    // *list is set whatever the result is; as `entries` starts null, the caller gets null if the
    // call provides no table.
    const int32_t rc = pontrel::mitMediaInfo(calibration_, &entries, count);
    // The table stays the plug-in's; the interface hands it out writable.
    *list = const_cast<s_mit_media_info*>(entries);
    return rc;
}

int32_t PrinterManager::calibrationInfo(int32_t mediaTypeEx, int32_t lcdLanguage, int32_t mode,
                                        s_calibration* out) {
    return pontrel::calibrationInfo(calibration_, mediaTypeEx, lcdLanguage, mode, out);
}

// Uses the object name whatever the interface is, so it is for the caller to ask only for a
// Bonjour printer.
void PrinterManager::bonjourInfo(s_bonjour* out) const {
    if (!out) {
        return;
    }
    std::memset(out, 0, sizeof *out);
    copyField(objectName_, out->serviceName);
    copyField("_printer._tcp.", out->serviceType);
    copyField("local.", out->serviceDomain);
}

// Needs neither an address nor a session, just the stored object name. A URI printer gets its
// interface and name from createPrinterAddress, so before that call the answer is false.
bool PrinterManager::checkWithIP(int16_t v4TimeOut, int16_t v6TimeOut) const {
    switch (interface_) {
    case kPrinterInterfaceIPv4:
        return prnExistanceWithIPv4Address(objectName_, v4TimeOut);
    case kPrinterInterfaceIPv6:
        return prnExistanceWithIPv6Address(objectName_, v6TimeOut);
    default:
        return false;
    }
}

bool PrinterManager::checkBonjourWithIP(const char* address, int16_t v4TimeOut, int16_t v6TimeOut) {
    if (!address) {
        return false;
    }
    return std::strchr(address, '.') ? prnExistanceWithIPv4Address(address, v4TimeOut)
                                     : prnExistanceWithIPv6Address(address, v6TimeOut);
}

void PrinterManager::launchValkore(const char* queueName) const {
    PrintMonitorPrinter printer;
    printer.interfaceType = interface_;
    printer.describedByURI = createWithURI_;
    printer.objectName = objectName_;
    // Passed as it stands, so it is null when no address has been built.
    printer.address = address_;
    pontrel::launchValkore(printer, queueName);
}

} // namespace pontrel
