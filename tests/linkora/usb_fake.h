// A scripted USB backend for tests, and an in-process IEEE 1284.4 printer
// written from the channel layer's wire tables, to sit behind its bulk pipes.
#pragma once

#include "tavo_usb_multichannel/usbBackend.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace usbfake {

// What sits behind a device's bulk pipes.
class Pipe {
public:
    virtual ~Pipe() = default;
    // Bulk IN: waits up to timeoutMs for bytes.
    virtual int in(uint8_t* data, size_t length, size_t* got, unsigned timeoutMs) = 0;
    // Bulk OUT.
    virtual int out(const uint8_t* data, size_t length, size_t* done, unsigned timeoutMs) = 0;
};

// A byte pipe driven by the test: queued reads, recorded writes, stalls.
class ScriptedPipe : public Pipe {
public:
    // Makes `bytes` available to the next bulk IN.
    void push(const std::vector<uint8_t>& bytes);
    // Bulk OUT transfers made so far.
    std::vector<std::vector<uint8_t>> writes();
    // While set, bulk OUT waits out its time-out without taking anything.
    void stallWrites(bool stall);
    // Number of bulk IN transfers made.
    int readTransfers();
    // Each bulk IN first waits this long, whatever its time-out (a slow printer).
    void setReadDelay(unsigned ms);
    // Each bulk OUT first waits this long, whatever its time-out, then goes through.
    void setWriteDelay(unsigned ms);

    int in(uint8_t* data, size_t length, size_t* got, unsigned timeoutMs) override;
    int out(const uint8_t* data, size_t length, size_t* done, unsigned timeoutMs) override;

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<uint8_t> queued_;
    std::vector<std::vector<uint8_t>> writes_;
    bool stall_ = false;
    int readTransfers_ = 0;
    unsigned readDelayMs_ = 0;
    unsigned writeDelayMs_ = 0;
};

// The printer side of IEEE 1284.4: answers the transaction channel and hands
// each channel's data to a service that may answer with data of its own.
class Peer1284 : public Pipe {
public:
    using Service = std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>;

    Peer1284();
    // The answer given to channel data (default: none).
    void setService(uint8_t channel, Service s);
    // The OpenChannel result for a channel (default 0).
    void setOpenResult(uint8_t channel, uint8_t result);
    // Packet sizes and first credit this printer answers OpenChannel with.
    void setChannelAnswer(uint8_t channel, uint16_t sendSize, uint16_t receiveSize,
                          uint16_t credit);
    // Credit granted per CreditRequest (default 1).
    void setCreditGrant(uint16_t grant);
    // Puts raw bytes before everything this printer sends next.
    void inject(const std::vector<uint8_t>& bytes);
    // Sends data on an open channel, as credit allows (from any thread).
    void deliver(uint8_t channel, const std::vector<uint8_t>& bytes);
    // Every packet received, whole.
    std::vector<std::vector<uint8_t>> received();

    int in(uint8_t* data, size_t length, size_t* got, unsigned timeoutMs) override;
    int out(const uint8_t* data, size_t length, size_t* done, unsigned timeoutMs) override;

private:
    struct Channel {
        uint16_t sendSize = 0; // what the host may send
        uint16_t receiveSize = 0;
        uint16_t hostCredit = 0; // packets this printer may send
        std::deque<uint8_t> outgoing;
    };
    void handlePacket(const std::vector<uint8_t>& p);
    void sendPacket(uint8_t psid, uint8_t ssid, const std::vector<uint8_t>& payload,
                    uint8_t credit);
    void flushChannel(uint8_t c);

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<uint8_t> inbound_;
    std::deque<uint8_t> toHost_;
    std::vector<std::vector<uint8_t>> received_;
    std::map<uint8_t, Service> services_;
    std::map<uint8_t, uint8_t> openResult_;
    std::map<uint8_t, Channel> answers_;
    std::map<uint8_t, Channel> open_;
    uint16_t creditGrant_ = 1;
};

// One fake interface and the device behind it.
struct Device {
    usbio::UsbInterfaceInfo info;
    std::optional<std::string> deviceId; // none: the request fails
    bool descriptorFails = false;
    uint8_t stringIndex[3] = {1, 2, 3};              // manufacturer, product, serial
    std::map<uint8_t, std::vector<uint8_t>> strings; // whole string descriptors
    int busyClaims = 0;                              // claims refused as busy; -1: always
    bool endpointsFail = false;
    std::vector<usbio::UsbEndpointInfo> endpoints = {{0x81, true, true}, {0x02, false, true}};
    std::shared_ptr<Pipe> pipe;
};

// A string descriptor of `text` (ASCII), with its length byte.
std::vector<uint8_t> stringDescriptor(const std::string& text);

class Backend : public usbio::UsbBackend {
public:
    std::vector<Device> devices;
    int enumerateStatus = 0;
    int claims = 0;
    std::vector<uint16_t> controlValues; // wValue of every control request

    int enumerate(std::vector<usbio::UsbInterfaceInfo>* out) override;
    int controlRequest(const usbio::UsbInterfaceInfo& intf, uint8_t requestType, uint8_t request,
                       uint16_t value, uint16_t index, uint8_t* data, uint16_t* length,
                       unsigned timeoutMs) override;
    int claim(const usbio::UsbInterfaceInfo& intf,
              std::unique_ptr<usbio::UsbClaimedInterface>* out) override;

    // Adds a printer-class interface with a device ID and a pipe.
    Device& addPrinter(const std::optional<std::string>& deviceId,
                       std::shared_ptr<Pipe> pipe = nullptr);

private:
    Device* find(uint64_t id);
    std::mutex m_;
};

// Installs a backend for the life of the object.
class BackendScope {
public:
    explicit BackendScope(usbio::UsbBackend* b) { usbio::setUsbBackend(b); }
    ~BackendScope() { usbio::setUsbBackend(nullptr); }
};

} // namespace usbfake
