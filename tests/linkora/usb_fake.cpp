/*
 * Stands in for USB hardware in tests: a backend answers enumeration, control requests and claims
 * from a list of devices, and a claimed interface passes bulk transfers to that device's pipe. One
 * pipe replays queued bytes and records writes; the other acts as an IEEE 1284.4 printer that cuts
 * host bytes into packets, answers commands and queues its replies for bulk IN. Each pipe guards
 * its state with one mutex, and a condition variable wakes a waiting reader when bytes arrive.
 * Channel data leaves the printer only against credit granted by the host, and otherwise stays
 * queued until a later packet brings some.
 */
#include "usb_fake.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using namespace usbio;

namespace usbfake {
namespace {

uint16_t be16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

void put16(std::vector<uint8_t>* v, uint16_t x) {
    v->push_back(uint8_t(x >> 8));
    v->push_back(uint8_t(x));
}

// Holds a share of the device's pipe, so test and interface work on the same object, but a copy of
// the endpoint list: changes to the Device after the claim don't reach it.
class Claimed : public UsbClaimedInterface {
public:
    Claimed(std::shared_ptr<Pipe> pipe, std::vector<UsbEndpointInfo> eps, bool epFail)
        : pipe_(std::move(pipe)), eps_(std::move(eps)), epFail_(epFail) {}
    int endpoints(std::vector<UsbEndpointInfo>* out) override {
        if (epFail_) {
            return kUsbErrIO;
        }
        *out = eps_;
        return kUsbOK;
    }
    int bulkTransfer(uint8_t endpoint, uint8_t* data, size_t length, size_t* transferred,
                     unsigned timeoutMs) override {
        *transferred = 0;
        if (!pipe_) {
            return kUsbErrPipe;
        }
        // Bit 7 of an endpoint address gives the direction: 0x81 reads from the pipe, 0x02 writes
        // to it.
        return (endpoint & 0x80) ? pipe_->in(data, length, transferred, timeoutMs)
                                 : pipe_->out(data, length, transferred, timeoutMs);
    }

private:
    std::shared_ptr<Pipe> pipe_;
    std::vector<UsbEndpointInfo> eps_;
    bool epFail_;
};

} // namespace

void ScriptedPipe::push(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lk(m_);
    queued_.insert(queued_.end(), bytes.begin(), bytes.end());
    cv_.notify_all();
}

std::vector<std::vector<uint8_t>> ScriptedPipe::writes() {
    std::lock_guard<std::mutex> lk(m_);
    return writes_;
}

void ScriptedPipe::stallWrites(bool stall) {
    std::lock_guard<std::mutex> lk(m_);
    stall_ = stall;
    cv_.notify_all();
}

int ScriptedPipe::readTransfers() {
    std::lock_guard<std::mutex> lk(m_);
    return readTransfers_;
}

void ScriptedPipe::setReadDelay(unsigned ms) {
    std::lock_guard<std::mutex> lk(m_);
    readDelayMs_ = ms;
}

int ScriptedPipe::in(uint8_t* data, size_t length, size_t* got, unsigned timeoutMs) {
    std::unique_lock<std::mutex> lk(m_);
    // Counted before any waiting, so reads that time out are included.
    ++readTransfers_;
    if (readDelayMs_ > 0) {
        // The delay is copied and the lock released for the sleep, so the test can still push
        // bytes or change settings meanwhile.
        unsigned delay = readDelayMs_;
        lk.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        lk.lock();
        // The sleep stands in for the caller's time-out: only bytes queued by now are returned,
        // with no further wait.
        timeoutMs = 0;
    }
    if (!cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !queued_.empty(); })) {
        *got = 0;
        return kUsbErrTimeout;
    }
    // Push boundaries are not kept. With 10 bytes queued and a length of 4, this read returns 4
    // and leaves 6 for the next.
    size_t n = std::min(length, queued_.size());
    std::copy(queued_.begin(), queued_.begin() + std::ptrdiff_t(n), data);
    queued_.erase(queued_.begin(), queued_.begin() + std::ptrdiff_t(n));
    *got = n;
    return kUsbOK;
}

void ScriptedPipe::setWriteDelay(unsigned ms) {
    std::lock_guard<std::mutex> lk(m_);
    writeDelayMs_ = ms;
}

int ScriptedPipe::out(const uint8_t* data, size_t length, size_t* done, unsigned timeoutMs) {
    std::unique_lock<std::mutex> lk(m_);
    if (writeDelayMs_ > 0) {
        unsigned delay = writeDelayMs_;
        lk.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        lk.lock();
    }
    // Without a stall this passes at once. During one it waits until stallWrites(false) notifies
    // or the time runs out, and a timed-out transfer is not recorded in writes_.
    if (cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !stall_; })) {
        writes_.emplace_back(data, data + length);
        *done = length;
        return kUsbOK;
    }
    *done = 0;
    return kUsbErrTimeout;
}

Peer1284::Peer1284() = default;

void Peer1284::setService(uint8_t channel, Service s) {
    std::lock_guard<std::mutex> lk(m_);
    services_[channel] = std::move(s);
}

void Peer1284::setOpenResult(uint8_t channel, uint8_t result) {
    std::lock_guard<std::mutex> lk(m_);
    openResult_[channel] = result;
}

// Read when the host next opens the channel; a channel already open keeps the values it was opened
// with.
void Peer1284::setChannelAnswer(uint8_t channel, uint16_t sendSize, uint16_t receiveSize,
                                uint16_t credit) {
    std::lock_guard<std::mutex> lk(m_);
    Channel c;
    c.sendSize = sendSize;
    c.receiveSize = receiveSize;
    c.hostCredit = credit; // reused here as the first credit granted to the host
    answers_[channel] = c;
}

void Peer1284::setCreditGrant(uint16_t grant) {
    std::lock_guard<std::mutex> lk(m_);
    creditGrant_ = grant;
}

// The bytes go straight into the host queue, with no packet header and no credit spent, so a test
// can send malformed or unexpected data.
void Peer1284::inject(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lk(m_);
    toHost_.insert(toHost_.end(), bytes.begin(), bytes.end());
    cv_.notify_all();
}

// Data for a channel that isn't open is dropped. On an open one it joins the outgoing queue, and
// whatever the credit doesn't cover stays there.
void Peer1284::deliver(uint8_t channel, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lk(m_);
    auto it = open_.find(channel);
    if (it == open_.end()) {
        return;
    }
    it->second.outgoing.insert(it->second.outgoing.end(), bytes.begin(), bytes.end());
    flushChannel(channel);
}

std::vector<std::vector<uint8_t>> Peer1284::received() {
    std::lock_guard<std::mutex> lk(m_);
    return received_;
}

// The caller must hold m_. The length field counts the 6 header bytes too, so a 5-byte payload
// gives 00 0B.
void Peer1284::sendPacket(uint8_t psid, uint8_t ssid, const std::vector<uint8_t>& payload,
                          uint8_t credit) {
    uint16_t len = uint16_t(payload.size() + 6);
    uint8_t h[6] = {psid, ssid, uint8_t(len >> 8), uint8_t(len), credit, 0};
    toHost_.insert(toHost_.end(), h, h + 6);
    toHost_.insert(toHost_.end(), payload.begin(), payload.end());
    cv_.notify_all();
}

// The caller must hold m_. One credit pays for one packet: with receiveSize 512 there is room for
// 506 payload bytes, so 1000 queued bytes and a single credit send 506 and leave 494 for the next
// grant.
void Peer1284::flushChannel(uint8_t c) {
    auto it = open_.find(c);
    if (it == open_.end()) {
        return;
    }
    Channel& ch = it->second;
    size_t room = ch.receiveSize > 6 ? ch.receiveSize - 6u : 0u;
    // Without the room check, a size of 6 or less would spend the credit on packets with no
    // payload.
    while (!ch.outgoing.empty() && ch.hostCredit > 0 && room > 0) {
        size_t n = std::min(room, ch.outgoing.size());
        std::vector<uint8_t> chunk(ch.outgoing.begin(), ch.outgoing.begin() + std::ptrdiff_t(n));
        ch.outgoing.erase(ch.outgoing.begin(), ch.outgoing.begin() + std::ptrdiff_t(n));
        sendPacket(c, c, chunk, 0);
        --ch.hostCredit;
    }
}

// Called from out() with m_ held. Packets are recorded before any check, so received() also shows
// those that are then ignored.
void Peer1284::handlePacket(const std::vector<uint8_t>& p) {
    received_.push_back(p);
    if (p.size() < 6) {
        return;
    }
    // Channel 0 to 0 is the transaction channel: byte 6 is the command and, for channel commands,
    // byte 7 the channel.
    if (p[0] == 0 && p[1] == 0) {
        if (p.size() < 7) {
            return;
        }
        uint8_t cmd = p[6];
        uint8_t c = p.size() > 7 ? p[7] : 0;
        // A reply repeats the command with the top bit set, 0x01 becoming 0x81, followed by a
        // result where 0 means success.
        std::vector<uint8_t> reply = {uint8_t(cmd | 0x80), 0};
        switch (cmd) {
        case 0x00: // Init
            break;
        case 0x01: { // OpenChannel
            uint8_t result = openResult_.count(c) ? openResult_[c] : 0;
            reply[1] = result;
            reply.push_back(c);
            reply.push_back(c);
            Channel ch;
            if (answers_.count(c)) {
                ch = answers_[c];
            } else {
                // With no scripted answer the printer accepts the sizes the host proposed and
                // grants it one credit.
                ch.sendSize = be16(&p[9]);
                ch.receiveSize = be16(&p[11]);
                ch.hostCredit = 1;
            }
            put16(&reply, ch.sendSize);
            put16(&reply, ch.receiveSize);
            put16(&reply, ch.hostCredit);
            // A refused channel still gets a full reply but is not entered in open_, so later data
            // for it is dropped.
            if (result == 0) {
                ch.hostCredit = 0; // the host has not granted this printer anything yet
                open_[c] = ch;
            }
            break;
        }
        case 0x02: // CloseChannel
            open_.erase(c);
            reply.push_back(c);
            reply.push_back(c);
            break;
        case 0x03: // Credit from the host
            reply.push_back(c);
            reply.push_back(c);
            if (open_.count(c)) {
                open_[c].hostCredit = uint16_t(open_[c].hostCredit + be16(&p[9]));
            }
            // The reply is queued ahead of any data the new credit releases, and returning here
            // avoids a second reply below.
            sendPacket(0, 0, reply, 1);
            flushChannel(c);
            return;
        case 0x04: // CreditRequest
            reply.push_back(c);
            reply.push_back(c);
            put16(&reply, creditGrant_);
            break;
        case 0x08: // Exit
            open_.clear();
            break;
        default: // answers to this printer's own commands
            return;
        }
        sendPacket(0, 0, reply, 1);
        return;
    }
    auto it = open_.find(p[0]);
    // Data is accepted only on an open channel whose two socket bytes are equal.
    if (it == open_.end() || p[0] != p[1]) {
        return;
    }
    // Data packets can carry credit in header byte 4, so it is added before flushing and can pay
    // for the answer to this same packet.
    it->second.hostCredit = uint16_t(it->second.hostCredit + p[4]);
    std::vector<uint8_t> payload(p.begin() + 6, p.end());
    if (services_.count(p[0])) {
        // The service runs with m_ held, so it must not call this peer's public methods, which
        // would lock the mutex again. A packet with only a header reaches it as an empty vector.
        auto answer = services_[p[0]](payload);
        it->second.outgoing.insert(it->second.outgoing.end(), answer.begin(), answer.end());
    }
    flushChannel(p[0]);
}

int Peer1284::in(uint8_t* data, size_t length, size_t* got, unsigned timeoutMs) {
    std::unique_lock<std::mutex> lk(m_);
    if (!cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !toHost_.empty(); })) {
        *got = 0;
        return kUsbErrTimeout;
    }
    size_t n = std::min(length, toHost_.size());
    std::copy(toHost_.begin(), toHost_.begin() + std::ptrdiff_t(n), data);
    toHost_.erase(toHost_.begin(), toHost_.begin() + std::ptrdiff_t(n));
    *got = n;
    return kUsbOK;
}

int Peer1284::out(const uint8_t* data, size_t length, size_t* done, unsigned) {
    std::lock_guard<std::mutex> lk(m_);
    // Transfers need not match packets: a partial packet waits here for the rest, and several
    // packets in one transfer are handled in turn by the loop.
    inbound_.insert(inbound_.end(), data, data + length);
    *done = length;
    while (inbound_.size() >= 6) {
        size_t len = be16(&inbound_[2]);
        if (len < 6) {
            inbound_.clear(); // out of step: nothing sensible follows
            break;
        }
        if (inbound_.size() < len) {
            break;
        }
        std::vector<uint8_t> packet(inbound_.begin(), inbound_.begin() + std::ptrdiff_t(len));
        inbound_.erase(inbound_.begin(), inbound_.begin() + std::ptrdiff_t(len));
        handlePacket(packet);
    }
    return kUsbOK;
}

// Each character becomes two bytes, low byte first, after the length and the type 3: "X1" gives 06
// 03 58 00 31 00.
std::vector<uint8_t> stringDescriptor(const std::string& text) {
    std::vector<uint8_t> d = {uint8_t(2 + 2 * text.size()), 3};
    for (char c : text) {
        d.push_back(uint8_t(c));
        d.push_back(0);
    }
    return d;
}

// The caller must hold m_. The pointer refers into devices and is good only until that vector
// changes.
Device* Backend::find(uint64_t id) {
    for (auto& d : devices) {
        if (d.info.id == id) {
            return &d;
        }
    }
    return nullptr;
}

// Ids run from 1 in order of adding. The returned reference lets a test adjust the device, but
// adding another printer may move the vector's storage and invalidate it. No lock is taken, so
// this belongs in set-up.
Device& Backend::addPrinter(const std::optional<std::string>& deviceId,
                            std::shared_ptr<Pipe> pipe) {
    Device d;
    d.info.id = devices.size() + 1;
    d.info.interfaceClass = kUsbClassPrinter;
    d.info.interfaceSubClass = kUsbSubClassPrinter;
    d.info.interfaceProtocol = 2;
    d.info.configurationValue = 1;
    d.deviceId = deviceId;
    d.pipe = std::move(pipe);
    devices.push_back(d);
    return devices.back();
}

int Backend::enumerate(std::vector<UsbInterfaceInfo>* out) {
    std::lock_guard<std::mutex> lk(m_);
    out->clear();
    if (enumerateStatus != 0) {
        return enumerateStatus;
    }
    for (const auto& d : devices) {
        out->push_back(d.info);
    }
    return kUsbOK;
}

int Backend::controlRequest(const UsbInterfaceInfo& intf, uint8_t requestType, uint8_t request,
                            uint16_t value, uint16_t, uint8_t* data, uint16_t* length, unsigned) {
    std::lock_guard<std::mutex> lk(m_);
    // Recorded before the lookup, so requests that fail are listed too.
    controlValues.push_back(value);
    Device* d = find(intf.id);
    if (!d) {
        return kUsbErrNoDevice;
    }
    std::vector<uint8_t> reply;
    if (requestType == kUsbRequestTypeClassIn && request == kUsbRequestGetDeviceId) {
        if (!d->deviceId) {
            return kUsbErrPipe;
        }
        // The two-byte prefix counts itself: a 30-character ID is announced as 32, or 00 20.
        put16(&reply, uint16_t(d->deviceId->size() + 2));
        reply.insert(reply.end(), d->deviceId->begin(), d->deviceId->end());
    } else if (request == kUsbRequestGetDescriptor && value == kUsbDescriptorDevice) {
        if (d->descriptorFails) {
            return kUsbErrPipe;
        }
        reply.assign(kUsbDeviceDescLength, 0);
        reply[0] = uint8_t(kUsbDeviceDescLength);
        reply[1] = 1;
        reply[kUsbDeviceDescManufacturer] = d->stringIndex[0];
        reply[kUsbDeviceDescProduct] = d->stringIndex[1];
        reply[kUsbDeviceDescSerial] = d->stringIndex[2];
    } else if (request == kUsbRequestGetDescriptor && (value >> 8) == 3) {
        // The low byte of the value is the string index, so 0x0302 asks for string 2; an index
        // missing from the map fails like a stalled request.
        auto it = d->strings.find(uint8_t(value & 0xFF));
        if (it == d->strings.end()) {
            return kUsbErrPipe;
        }
        reply = it->second;
    } else {
        return kUsbErrPipe;
    }
    // A short buffer gets the start of the reply and no error, so a caller can ask for 2 bytes to
    // learn the full length first.
    size_t n = std::min<size_t>(*length, reply.size());
    std::memcpy(data, reply.data(), n);
    *length = uint16_t(n);
    return kUsbOK;
}

int Backend::claim(const UsbInterfaceInfo& intf, std::unique_ptr<UsbClaimedInterface>* out) {
    std::lock_guard<std::mutex> lk(m_);
    ++claims;
    Device* d = find(intf.id);
    if (!d) {
        return kUsbErrNoDevice;
    }
    // A count of 2 refuses two claims and lets the third through; a negative count is never
    // reduced, so it refuses each one. Refused attempts still add to claims.
    if (d->busyClaims != 0) {
        if (d->busyClaims > 0) {
            --d->busyClaims;
        }
        return kUsbErrBusy;
    }
    out->reset(new Claimed(d->pipe, d->endpoints, d->endpointsFail));
    return kUsbOK;
}

} // namespace usbfake
