// The records shared by the USB transport's three layers: the device context
// of one printer (its I/O worker and timed hand-over, its IEEE 1284.4
// session) and the channel records of that session.
#pragma once

#include "tavo_usb_multichannel/usbBackend.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Results of the USB layers: 0, -1 (no cause) or a cause number. Platform
// statuses of the backend are reported as their positive value.
constexpr int32_t kUsbResultOK = 0;
constexpr int32_t kUsbResultNoCause = -1;
constexpr int32_t kUsbResultBusy = 16;     // interface held elsewhere, or pipes unreadable
constexpr int32_t kUsbResultNoDevice = 54; // no attached printer matches
constexpr int32_t kUsbResultTimeout = 60;
constexpr int32_t kUsbResultRefused = 107; // the printer refused an IEEE 1284.4 command

constexpr size_t kUsbReadBufferSize = 10240;
constexpr size_t kUsbWriteBufferSize = 8192;
constexpr size_t kUsbDeviceIdBufferSize = 1024;
constexpr size_t kUsbDeviceIdMaxText = 1021;
constexpr size_t kUsbStringBufferSize = 1024;
constexpr unsigned kUsbControlTimeoutMs = 60000;

// One IEEE 1284.4 channel of an open session (channel 0: the transaction channel).
struct MultichannelRecord {
    uint8_t psid = 0;
    uint8_t ssid = 0;
    std::vector<uint8_t> sendBuffer;
    uint16_t sendPacketSize = 0;
    uint16_t maxOutstandingCredit = 0;
    uint16_t sendCredit = 0;
    std::vector<uint8_t> receiveBuffer;
    uint16_t receivePacketSize = 0;
    uint16_t creditGrant = 0;
    uint16_t creditOutstanding = 0;
    // Payload received for this channel that no read has taken yet.
    std::vector<uint8_t> held;
};

// The I/O worker of an open printer and the state it shares with callers;
// everything here is guarded by `lock`.
struct UsbIOBlock {
    std::thread worker;
    std::mutex lock;
    std::condition_variable signal;
    std::unique_ptr<usbio::UsbClaimedInterface> interface;
    uint8_t bulkOut = 0;
    uint8_t bulkIn = 0;
    bool stop = false;
    // A transfer failure other than a time-out: the device is gone, every
    // later request fails with it until close.
    int32_t broken = 0;

    bool readRequested = false;
    std::vector<uint8_t> readBuffer;
    uint32_t readCount = 0;  // requested, then received and not yet delivered
    uint32_t readOffset = 0; // where the undelivered bytes start
    uint32_t readTimeoutMs = 0;
    int32_t readResult = 0;

    bool writeRequested = false;
    std::vector<uint8_t> writeBuffer;
    uint32_t writeLength = 0;
    uint32_t writeDone = 0;
    uint32_t writeTimeoutMs = 0;
    int32_t writeResult = 0;
};

// One printer, shared by every transport handle made for its address text.
struct UsbDeviceContext {
    std::string text; // the decoded address text
    bool readPending = false;
    bool writePending = false;
    bool running = false;
    std::unique_ptr<UsbIOBlock> io;
    uint32_t refCount = 0;
    std::timed_mutex operationLock;
    std::array<std::unique_ptr<MultichannelRecord>, 256> channels;
    uint8_t sessionCount = 0;
    int64_t operationTimeout = 0; // hundredths of a second
};

// A transport handle: the printer's context and the channel it opened.
struct UsbTransportHandle {
    UsbDeviceContext* context = nullptr;
    uint8_t channel = 0;
};

// The address text with its percent escapes decoded (malformed ones kept as text).
std::string LocalDecodeUsbAddress(const char* text);
// How many printers the transport's context cache holds now.
size_t LocalUsbContextsInUse();
