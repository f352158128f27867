// The shared device table: one shared-memory object per user that every
// process of the device service maps, with one record per open printer.
#pragma once

#include "DVKLibrary/CLibLock.h"
#include "DVKTicketLibrary/TktLib.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct CLibPrinterAddress;

namespace dvk {

// ---- the byte layout every process uses (native order, 64-bit alignment)

struct OperationSlot {
    double identifier; // seconds since 2001-01-01 when enqueued; 0 = free
    int32_t type;      // 1 get, 2 set, 3 control, 4 stop
    char inputName[256];
    char outputName[256];
    char padding[4];
};

struct CompletionSlot {
    OperationSlot operation;
    int32_t error; // the operation's DVK result code
    char padding[4];
};

constexpr int kSlotCount = 16;
constexpr int kRecordCount = 16;
constexpr size_t kIdentifierMax = 255;

struct DeviceRecord {
    char identifier[256];
    int32_t storedType; // connection type + 1
    uint32_t attachCount;
    char bodyLockName[256];
    int32_t bodyLockOwner;
    char shouldUseQueue;
    char padding1[3];
    int32_t queueOwner;
    char padding2[4];
    OperationSlot operations[kSlotCount];
    char queueLockName[256];
    int32_t queueLockOwner;
    char padding3[4];
    CompletionSlot completions[kSlotCount];
    char completionLockName[256];
    int32_t completionLockOwner;
    char padding4[4];
};

struct SharedTable {
    uint32_t processCount;
    int32_t tableLockOwner;
    DeviceRecord records[kRecordCount];
};

static_assert(sizeof(OperationSlot) == 528);
static_assert(offsetof(OperationSlot, type) == 8);
static_assert(offsetof(OperationSlot, inputName) == 12);
static_assert(offsetof(OperationSlot, outputName) == 268);
static_assert(sizeof(CompletionSlot) == 536);
static_assert(offsetof(CompletionSlot, error) == 528);
static_assert(offsetof(DeviceRecord, storedType) == 256);
static_assert(offsetof(DeviceRecord, attachCount) == 260);
static_assert(offsetof(DeviceRecord, bodyLockName) == 264);
static_assert(offsetof(DeviceRecord, bodyLockOwner) == 520);
static_assert(offsetof(DeviceRecord, shouldUseQueue) == 524);
static_assert(offsetof(DeviceRecord, queueOwner) == 528);
static_assert(offsetof(DeviceRecord, operations) == 536);
static_assert(offsetof(DeviceRecord, queueLockName) == 8984);
static_assert(offsetof(DeviceRecord, queueLockOwner) == 9240);
static_assert(offsetof(DeviceRecord, completions) == 9248);
static_assert(offsetof(DeviceRecord, completionLockName) == 17824);
static_assert(offsetof(DeviceRecord, completionLockOwner) == 18080);
static_assert(sizeof(DeviceRecord) == 18088);
static_assert(offsetof(SharedTable, records) == 8);
static_assert(sizeof(SharedTable) == 289416);

// Shared-table results.
enum : int32_t {
    kSharedOK = 0,
    kSharedLockMisuse = 2,
    kSharedLockTimeout = 3,
    kSharedOther = 4,
};

// Device-record results.
enum : int32_t {
    kDeviceOK = 0,
    kDeviceBadArgument = 1,
    kDeviceNoMemory = 2,
    kDeviceLockMisuse = 3,
    kDeviceLockTimeout = 4,
    kDeviceFileNotWritten = 5,
    kDeviceNotSerialised = 6,
    kDeviceNotParsed = 7,
    kDeviceQueueFull = 8,
    kDeviceQueueEmpty = 9,
    kDeviceCompletionsFull = 10,
    kDeviceWaitTimedOut = 11,
    kDeviceOther = 12,
};

// Operation types of the queue.
enum : int32_t {
    kOperationGet = 1,
    kOperationSet = 2,
    kOperationControl = 3,
    kOperationStop = 4,
};

// One dequeued operation; owns its tickets.
struct CLibOperationTask {
    double identifier = 0;
    int32_t type = 0;
    orv::pl::Ref<TktLibTicket> inputTicket;
    orv::pl::Ref<TktLibTicket> outputTicket;
};

// A finished operation and its DVK result code.
struct CLibCompleteTask {
    CLibOperationTask operation;
    int32_t error = 0;
};

class CLibDeviceInfo;

// This process's attachment to the table.
class CLibSharedInfo {
public:
    // Attaches (maps the table, counts this process); null on failure.
    static std::unique_ptr<CLibSharedInfo> initWithGroupName(const std::string& groupName);
    // Detaches; the last process removes the table's name and the ticket folders.
    ~CLibSharedInfo();

    int32_t lock();
    int32_t unlock();

    // The handle of the address's record, registering it when new; null when
    // the table is full or the address has no device URI.
    std::unique_ptr<CLibDeviceInfo> deviceInfoForPrinterAddress(CLibPrinterAddress* address);
    // Frees the handle's record: 0, 1 no handle, 4 no such record.
    int32_t unregisterDevice(CLibDeviceInfo* device);
    // Used records whose stored type equals `storedType`.
    uint32_t deviceCountForConnectionType(int32_t storedType) const;

    const std::string& memoryName() const { return memoryName_; }
    static constexpr size_t memorySize() { return sizeof(SharedTable); }
    // Address connection type 0..3 -> stored value 1..4, else 0.
    static int32_t connectionTypeForPrinterConnectionType(int64_t type);
    static std::string uuidCString();

    SharedTable* table() const { return table_; }
    const std::string& groupName() const { return groupName_; }

private:
    CLibSharedInfo() = default;
    bool openSharedMemory();

    std::string groupName_;
    std::string memoryName_;
    std::unique_ptr<CLibLock> lock_;
    SharedTable* table_ = nullptr;
};

// A handle on one device record; each has lock objects of its own.
class CLibDeviceInfo {
public:
    static std::unique_ptr<CLibDeviceInfo> initWithContents(DeviceRecord* record,
                                                            const std::string& groupName);
    std::unique_ptr<CLibDeviceInfo> clone() const;

    std::string identifier() const;
    bool shouldUseQueue() const { return record_->shouldUseQueue != 0; }
    DeviceRecord* record() const { return record_; }
    const std::string& groupName() const { return groupName_; }

    int32_t lock();
    int32_t unlock();
    uint32_t attach();
    uint32_t detach();
    bool queueOwnerExists() const;
    void setQueueOwner();
    void clearQueueOwner();

    std::string ticketDirectoryForRequest() const;
    std::string ticketDirectoryForResponse() const;
    static void clearTicketFilesWithGroupName(const std::string& groupName);

    // Queue operations (device-record results).
    int32_t enqueueOperation(int32_t type, TktLibTicket* inputTicket, TktLibTicket* outputTicket,
                             double* identifier);
    int32_t dequeueOperation(std::unique_ptr<CLibOperationTask>* out);
    int32_t addCompleteTask(const CLibCompleteTask* task);
    int32_t waitForCompleteTask(double identifier, std::unique_ptr<CLibCompleteTask>* out);

private:
    CLibDeviceInfo() = default;
    // Takes one of the record's locks, with recovery; device-record result.
    int32_t lockRecordLock(CLibLock& lock, int32_t* owner);

    DeviceRecord* record_ = nullptr;
    std::string groupName_;
    std::unique_ptr<CLibLock> bodyLock_, queueLock_, completeListLock_;
};

// Lock result -> shared-table and device-record results.
int32_t sharedCodeForLockResult(int32_t lockResult);
int32_t deviceCodeForLockResult(int32_t lockResult);
// Ticket-library result -> device-record result.
int32_t errorForTicketError(int32_t tktResult);

} // namespace dvk
