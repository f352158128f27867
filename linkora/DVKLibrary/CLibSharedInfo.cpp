// The shared device table and the handles on its records.
//
// Each of the following closes a way to lose or corrupt the table: the object is private to the
// user (0600, a name qualified by user and storage root) and its size is checked before it is
// mapped, so a stale or foreign object is refused instead of faulting on
// access; every attached process holds a shared lock on an "Attached" lock
// file, so the first process to attach after all others have died (and so
// never detached) finds itself alone and starts from an empty table instead
// of inheriting their records forever.

#include "DVKLibrary/CLibSharedInfo.h"

#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_storage.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dvk {
namespace {

constexpr char kTableLockName[] = "SharedInfo.lock";
constexpr char kAttachedLockName[] = "Attached.lock";

// Guards g_attached: the state of one process may be set up on one thread
// while an older one is left on another.
std::mutex g_attachedMutex;

// Per-process: the shared "Attached" lock, held while any attachment of
// this process lives. A child made by fork() starts without one.
struct AttachedLock {
    int fd = -1;
    pid_t pid = 0;
    int count = 0;
    bool mine() const { return fd >= 0 && pid == getpid(); }
} g_attached;

void copyName(char (&field)[256], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), kIdentifierMax));
}

std::string cut(const std::string& identifier) {
    return identifier.substr(0, std::min(identifier.size(), kIdentifierMax));
}

} // namespace

int32_t sharedCodeForLockResult(int32_t lockResult) {
    switch (lockResult) {
    case kLockTaken:
        return kSharedOK;
    case kLockTimedOut:
        return kSharedLockTimeout;
    case kLockAlreadyHeld:
    case kLockNotHeld:
        return kSharedLockMisuse;
    default:
        return kSharedOther;
    }
}

int32_t deviceCodeForLockResult(int32_t lockResult) {
    switch (lockResult) {
    case kLockTaken:
        return kDeviceOK;
    case kLockTimedOut:
        return kDeviceLockTimeout;
    case kLockAlreadyHeld:
    case kLockNotHeld:
        return kDeviceLockMisuse;
    default:
        return kDeviceOther;
    }
}

int32_t errorForTicketError(int32_t tktResult) {
    switch (tktResult) {
    case kTktLibNoErr:
        return kDeviceOK;
    case kTktLibMemErr:
        return kDeviceNoMemory;
    case kTktLibSerializeErr:
        return kDeviceNotSerialised;
    case kTktLibParseErr:
        return kDeviceNotParsed;
    default:
        return kDeviceOther;
    }
}

// ---------------------------------------------------------------- table

std::unique_ptr<CLibSharedInfo> CLibSharedInfo::initWithGroupName(const std::string& groupName) {
    if (groupName.empty()) {
        return nullptr;
    }
    std::unique_ptr<CLibSharedInfo> info(new CLibSharedInfo);
    info->groupName_ = groupName;
    info->memoryName_ = sharedMemoryName(groupName);
    info->lock_ = CLibLock::initWithName(kTableLockName, groupName, dvkTimeouts().tableLock);
    if (!info->lock_) {
        return nullptr;
    }
    int32_t taken = info->lock_->lock();
    if (taken != kLockTaken) {
        // A dead holder's lock is already free, so a time-out means a live
        // holder: nothing to recover.
        return nullptr;
    }
    bool ok = info->openSharedMemory();
    if (ok) {
        info->table_->tableLockOwner = int32_t(getpid());
        ++info->table_->processCount;
    }
    info->lock_->unlock();
    if (!ok) {
        return nullptr; // the destructor of a failed attach does not detach
    }
    return info;
}

bool CLibSharedInfo::openSharedMemory() {
    std::lock_guard<std::mutex> g(g_attachedMutex);
    std::string folder = storageSubfolder(groupName_, kLockFolder);
    if (folder.empty()) {
        return false;
    }
    // Alone among the living? Then whatever the table holds is left over.
    int attached = open((folder + "/" + kAttachedLockName).c_str(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (attached < 0) {
        return false;
    }
    bool alone = !g_attached.mine() && flock(attached, LOCK_EX | LOCK_NB) == 0;

    int fd = shm_open(memoryName_.c_str(), O_RDWR | O_CREAT, 0600);
    struct stat st {};
    bool ok = fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid();
    bool fresh = ok && st.st_size == 0;
    if (ok && fresh) {
        ok = ftruncate(fd, off_t(sizeof(SharedTable))) == 0;
    } else if (ok && st.st_size != off_t(sizeof(SharedTable))) {
        ok = false; // not a table of this layout: never map it
    }
    void* p = ok ? mmap(nullptr, sizeof(SharedTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                 : MAP_FAILED;
    if (fd >= 0) {
        close(fd);
    }
    if (p == MAP_FAILED) {
        close(attached);
        return false;
    }
    table_ = static_cast<SharedTable*>(p);
    if (fresh || alone) {
        std::memset(table_, 0, sizeof(SharedTable));
    }
    if (!g_attached.mine()) {
        flock(attached, LOCK_SH); // converts an exclusive lock, or waits for none
        g_attached = {attached, getpid(), 0};
    } else {
        close(attached);
    }
    ++g_attached.count;
    return true;
}

CLibSharedInfo::~CLibSharedInfo() {
    if (!table_) {
        return;
    }
    if (lock_ && lock_->lock() == kLockTaken) {
        if (table_->processCount > 0) {
            --table_->processCount;
        }
        if (table_->processCount == 0) {
            shm_unlink(memoryName_.c_str());
            CLibDeviceInfo::clearTicketFilesWithGroupName(groupName_);
        }
        lock_->unlock();
    }
    munmap(table_, sizeof(SharedTable));
    table_ = nullptr;
    std::lock_guard<std::mutex> g(g_attachedMutex);
    if (g_attached.mine() && --g_attached.count == 0) {
        close(g_attached.fd);
        g_attached = {};
    }
}

int32_t CLibSharedInfo::lock() {
    int32_t r = lock_->lock();
    if (r == kLockTimedOut && lock_->recoverWithOwnerReference(&table_->tableLockOwner)) {
        return kSharedOK;
    }
    if (r == kLockTaken) {
        table_->tableLockOwner = int32_t(getpid());
    }
    return sharedCodeForLockResult(r);
}

int32_t CLibSharedInfo::unlock() {
    return sharedCodeForLockResult(lock_->unlock());
}

std::unique_ptr<CLibDeviceInfo>
CLibSharedInfo::deviceInfoForPrinterAddress(CLibPrinterAddress* address) {
    const char* uri = address ? address->printerIdentifier() : nullptr;
    if (!uri) {
        return nullptr;
    }
    // Identifiers are kept to 255 bytes; compare what is kept, so a longer
    // URI still finds its own record.
    const std::string id = cut(uri);
    DeviceRecord* record = nullptr;
    for (auto& r : table_->records) {
        if (r.identifier[0] != '\0' &&
            id == std::string(r.identifier, strnlen(r.identifier, 256))) {
            record = &r;
            break;
        }
    }
    if (!record) {
        for (auto& r : table_->records) {
            if (r.identifier[0] == '\0') {
                record = &r;
                break;
            }
        }
        if (!record) {
            return nullptr;
        }
        std::memset(record, 0, sizeof *record);
        copyName(record->identifier, id);
        record->storedType = connectionTypeForPrinterConnectionType(address->connectionType());
        record->attachCount = 0;
        copyName(record->bodyLockName, uuidCString());
        record->bodyLockOwner = -1;
        record->shouldUseQueue = record->storedType == 1 ? 1 : 0;
        record->queueOwner = -1;
        copyName(record->queueLockName, uuidCString());
        copyName(record->completionLockName, uuidCString());
    }
    return CLibDeviceInfo::initWithContents(record, groupName_);
}

int32_t CLibSharedInfo::unregisterDevice(CLibDeviceInfo* device) {
    if (!device) {
        return 1;
    }
    const std::string id = cut(device->identifier());
    for (auto& r : table_->records) {
        if (r.identifier[0] != '\0' &&
            id == std::string(r.identifier, strnlen(r.identifier, 256))) {
            std::memset(&r, 0, sizeof r);
            return kSharedOK;
        }
    }
    return kSharedOther;
}

uint32_t CLibSharedInfo::deviceCountForConnectionType(int32_t storedType) const {
    uint32_t n = 0;
    for (const auto& r : table_->records) {
        n += (r.identifier[0] != '\0' && r.storedType == storedType) ? 1 : 0;
    }
    return n;
}

int32_t CLibSharedInfo::connectionTypeForPrinterConnectionType(int64_t type) {
    return (type >= 0 && type <= 3) ? int32_t(type + 1) : 0;
}

std::string CLibSharedInfo::uuidCString() {
    std::ifstream in("/proc/sys/kernel/random/uuid");
    std::string uuid;
    if (std::getline(in, uuid) && uuid.size() == 36) {
        return uuid;
    }
    // No procfs: a random version-4 UUID of our own.
    std::random_device rd;
    std::mt19937_64 gen((uint64_t(rd()) << 32) ^ rd());
    uint64_t a = gen(), b = gen();
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%012llx", uint32_t(a >> 32),
                  uint32_t(a >> 16) & 0xFFFF, uint32_t(a) & 0xFFF,
                  (uint32_t(b >> 48) & 0x3FFF) | 0x8000,
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return buf;
}

// --------------------------------------------------------------- record

std::unique_ptr<CLibDeviceInfo> CLibDeviceInfo::initWithContents(DeviceRecord* record,
                                                                 const std::string& groupName) {
    if (!record || groupName.empty()) {
        return nullptr;
    }
    std::unique_ptr<CLibDeviceInfo> d(new CLibDeviceInfo);
    d->record_ = record;
    d->groupName_ = groupName;
    const auto& t = dvkTimeouts();
    d->bodyLock_ = CLibLock::initWithName(record->bodyLockName, groupName, t.bodyLock);
    d->queueLock_ = CLibLock::initWithName(record->queueLockName, groupName, t.queueLock);
    d->completeListLock_ =
        CLibLock::initWithName(record->completionLockName, groupName, t.completionLock);
    if (!d->bodyLock_ || !d->queueLock_ || !d->completeListLock_) {
        return nullptr;
    }
    return d;
}

std::unique_ptr<CLibDeviceInfo> CLibDeviceInfo::clone() const {
    return initWithContents(record_, groupName_);
}

std::string CLibDeviceInfo::identifier() const {
    return std::string(record_->identifier, strnlen(record_->identifier, 256));
}

int32_t CLibDeviceInfo::lockRecordLock(CLibLock& lock, int32_t* owner) {
    int32_t r = lock.lock();
    if (r == kLockTimedOut && lock.recoverWithOwnerReference(owner)) {
        return kDeviceOK;
    }
    if (r == kLockTaken) {
        *owner = int32_t(getpid());
    }
    return deviceCodeForLockResult(r);
}

int32_t CLibDeviceInfo::lock() {
    return lockRecordLock(*bodyLock_, &record_->bodyLockOwner);
}

int32_t CLibDeviceInfo::unlock() {
    return deviceCodeForLockResult(bodyLock_->unlock());
}

uint32_t CLibDeviceInfo::attach() {
    if (record_->attachCount != 0xFFFFFFFFu) {
        ++record_->attachCount;
    }
    return record_->attachCount;
}

uint32_t CLibDeviceInfo::detach() {
    if (record_->attachCount != 0) {
        --record_->attachCount;
    }
    return record_->attachCount;
}

bool CLibDeviceInfo::queueOwnerExists() const {
    int32_t owner = record_->queueOwner;
    return owner != -1 && CLibSettings::isProcessRunningByPID(owner);
}

void CLibDeviceInfo::setQueueOwner() {
    record_->queueOwner = int32_t(getpid());
}

void CLibDeviceInfo::clearQueueOwner() {
    record_->queueOwner = -1;
}

std::string CLibDeviceInfo::ticketDirectoryForRequest() const {
    return storageSubfolder(groupName_, kRequestFolder);
}

std::string CLibDeviceInfo::ticketDirectoryForResponse() const {
    return storageSubfolder(groupName_, kResponseFolder);
}

void CLibDeviceInfo::clearTicketFilesWithGroupName(const std::string& groupName) {
    std::error_code ec;
    std::string group = storageGroupFolder(groupName);
    std::filesystem::remove_all(group + "/" + kRequestFolder, ec);
    std::filesystem::remove_all(group + "/" + kResponseFolder, ec);
}

} // namespace dvk
