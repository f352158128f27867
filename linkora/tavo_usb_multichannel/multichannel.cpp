// IEEE 1284.4 channel layer.
//
// Packets are sorted by channel: a data packet of another open channel that
// arrives while this side waits is kept for that channel, anything else that
// is not what is awaited is dropped, so no reader ever receives another
// channel's bytes as its own. A packet too long for its buffer is read to its
// end before the failure is reported, so the byte stream stays in step. Every
// wait for the printer, including the wait for credit, ends at the
// operation's time-out.

#include "tavo_usb_multichannel/multichannel.h"

#include "bytes/by_bytes.h"
#include "tavo_usb_multichannel/usbThread.h"

#include <algorithm>
#include <cstring>

namespace {

// The least time CloseChannel and Exit wait for their replies (1 s).
constexpr int64_t kMcCloseReplyTimeoutCs = 100;

// What this side asks for on a channel.
struct ChannelChoice {
    uint16_t sendPacketSize;
    uint16_t receivePacketSize;
    uint16_t maxOutstandingCredit;
    uint16_t creditGrant;
};

// The sizes and credits this system asks for on channel `c`.
ChannelChoice zChoiceFor(uint8_t c) {
    switch (c) {
    case kMcChannelManagement:
        return {512, 4096, 16, 16};
    case kMcChannelResources:
        return {512, 65535, 1, 500};
    default: // the job channel and any channel a caller names: written only
        return {65535, 0, 65535, 0};
    }
}

// Writes a packet header.
void zPutHeader(uint8_t* p, uint8_t psid, uint8_t ssid, uint16_t length, uint8_t credit) {
    p[kMcOffPsid] = psid;
    p[kMcOffSsid] = ssid;
    orv::bytes::putBe16(p + kMcOffLength, length);
    p[kMcOffCredit] = credit;
    p[kMcOffControl] = 0;
}

// Adds credit without wrapping the 16-bit counter.
uint16_t zAddCredit(uint16_t have, uint32_t add) {
    return uint16_t(std::min<uint32_t>(0xFFFF, have + add));
}

// Reads exactly `n` bytes through the read hand-over.
int32_t zReadExactly(UsbDeviceContext* ctx, uint8_t* buf, size_t n, UsbClock::time_point start) {
    size_t got = 0;
    while (got < n) {
        uint64_t len = n - got;
        int32_t r =
            USBThreadRead(ctx, buf + got, &len,
                          uint32_t(std::clamp<int64_t>(ctx->operationTimeout, 0, INT32_MAX)));
        if (r != kUsbResultOK) {
            return r;
        }
        got += size_t(len);
        if (got < n && zCheckTimeOut(start, ctx->operationTimeout) != kUsbResultOK) {
            return kUsbResultTimeout;
        }
    }
    return kUsbResultOK;
}

// The open channel under `number` (never the transaction channel), or null.
MultichannelRecord* zOpenChannel(UsbDeviceContext* ctx, uint8_t number) {
    return number == 0 ? nullptr : ctx->channels[number].get();
}

// The largest packet any open channel may receive (at least the transaction size).
size_t zLargestReceive(UsbDeviceContext* ctx) {
    size_t most = kMcTransactionBufferSize;
    for (const auto& rec : ctx->channels) {
        if (rec) {
            most = std::max<size_t>(most, rec->receivePacketSize);
        }
    }
    return most;
}

// Keeps a data packet for its own open channel, as a read on it would.
void zKeepForChannel(MultichannelRecord* rec, const uint8_t* packet, size_t length) {
    rec->sendCredit = zAddCredit(rec->sendCredit, packet[kMcOffCredit]);
    rec->held.insert(rec->held.end(), packet + kMcHeaderSize, packet + length);
    if (rec->creditOutstanding > 0) {
        --rec->creditOutstanding;
    }
}

// Receives the next packet into `buf`; data packets of channels other than
// `wanted` (0: a transaction reply is wanted) are kept for them or dropped.
int32_t zReceiveFor(UsbDeviceContext* ctx, uint8_t wanted, std::vector<uint8_t>* buf,
                    uint16_t* length, UsbClock::time_point start) {
    for (;;) {
        buf->resize(std::max(buf->size(), zLargestReceive(ctx)));
        uint16_t len = uint16_t(std::min<size_t>(buf->size(), 0xFFFF));
        int32_t r = LocalReceivePacket(ctx, buf->data(), &len);
        if (r != kUsbResultOK) {
            return r;
        }
        const uint8_t* p = buf->data();
        bool transaction = p[kMcOffPsid] == 0 && p[kMcOffSsid] == 0;
        if (wanted == 0 && transaction) {
            *length = len;
            return kUsbResultOK;
        }
        if (!transaction && p[kMcOffPsid] == p[kMcOffSsid]) {
            // The packet was read whole, so one too long for its channel is
            // refused without leaving the stream out of step.
            MultichannelRecord* owner = zOpenChannel(ctx, p[kMcOffPsid]);
            bool fits = owner && len <= owner->receivePacketSize;
            if (p[kMcOffPsid] == wanted) {
                if (!fits) {
                    return kUsbResultNoCause;
                }
                *length = len;
                return kUsbResultOK;
            }
            if (fits) {
                zKeepForChannel(owner, p, len);
            }
        }
        if (zCheckTimeOut(start, ctx->operationTimeout) != kUsbResultOK) {
            return kUsbResultTimeout;
        }
    }
}

// Judges a reply: 0, 107 (refused) or -1. `minLength` covers the fields used;
// `channel` (when not 0) must be the one named at bytes 8 and 9.
int32_t zJudgeReply(const uint8_t* p, uint16_t length, uint8_t command, uint16_t minLength,
                    uint8_t channel) {
    if (length < kMcOffResult + 1 || p[kMcOffCommand] != (command | kMcReplyBit)) {
        return kUsbResultNoCause;
    }
    uint8_t result = p[kMcOffResult];
    if (result == 3 || result == 4) {
        return kUsbResultRefused;
    }
    if (result != 0 || length < minLength) {
        return kUsbResultNoCause;
    }
    if (channel != 0 && (p[8] != channel || p[9] != channel)) {
        return kUsbResultNoCause;
    }
    return kUsbResultOK;
}

// Sends a transaction command and receives its judged reply into `reply`.
int32_t zTransact(UsbDeviceContext* ctx, const uint8_t* command, uint16_t length, uint16_t minReply,
                  uint8_t channel, std::vector<uint8_t>* reply) {
    auto start = UsbClock::now();
    int32_t r = LocalSendPacket(ctx, command, length);
    if (r != kUsbResultOK) {
        return r;
    }
    uint16_t got = 0;
    r = zReceiveFor(ctx, 0, reply, &got, start);
    if (r != kUsbResultOK) {
        return r;
    }
    return zJudgeReply(reply->data(), got, command[kMcOffCommand], minReply, channel);
}

// Builds and sends a command with `fields` after the command byte.
int32_t zCommand(UsbDeviceContext* ctx, uint8_t command, std::initializer_list<uint8_t> fields,
                 uint16_t minReply, uint8_t channel, std::vector<uint8_t>* reply) {
    uint8_t packet[32];
    uint16_t length = uint16_t(kMcHeaderSize + 1 + fields.size());
    zPutHeader(packet, 0, 0, length, 1);
    packet[kMcOffCommand] = command;
    std::copy(fields.begin(), fields.end(), packet + kMcOffCommand + 1);
    return zTransact(ctx, packet, length, minReply, channel, reply);
}

// Ends the session of a printer whose last channel is gone.
void zEndSession(UsbDeviceContext* ctx) {
    LocalExitCommand(ctx);
    ctx->sessionCount = 0;
    USBThreadClose(ctx);
}

} // namespace

int32_t LocalSendPacket(UsbDeviceContext* ctx, const uint8_t* packet, uint16_t length) {
    if (!ctx || !packet) {
        return kUsbResultNoCause;
    }
    size_t sent = 0;
    while (sent < length) {
        uint32_t n = uint32_t(length - sent);
        int32_t r = USBThreadWrite(ctx, packet + sent, &n, ctx->operationTimeout);
        if (r != kUsbResultOK) {
            return r;
        }
        if (n == 0) {
            return kUsbResultTimeout;
        }
        sent += n;
    }
    return kUsbResultOK;
}

int32_t LocalReceivePacket(UsbDeviceContext* ctx, uint8_t* buffer, uint16_t* length) {
    if (!ctx || !buffer || !length) {
        return kUsbResultNoCause;
    }
    uint16_t capacity = *length;
    if (capacity < kMcHeaderSize) {
        return kUsbResultNoCause;
    }
    auto start = UsbClock::now();
    for (;;) {
        int32_t r = zReadExactly(ctx, buffer, kMcHeaderSize, start);
        if (r != kUsbResultOK) {
            return r;
        }
        uint16_t len = orv::bytes::be16(buffer + kMcOffLength);
        if (len < kMcHeaderSize) {
            return kUsbResultNoCause; // no packet is shorter than its header
        }
        if (len > capacity) {
            // Read the rest away so the next packet starts where it should.
            std::vector<uint8_t> rest(len - kMcHeaderSize);
            zReadExactly(ctx, rest.data(), rest.size(), start);
            return kUsbResultNoCause;
        }
        r = zReadExactly(ctx, buffer + kMcHeaderSize, len - kMcHeaderSize, start);
        if (r != kUsbResultOK) {
            return r;
        }
        bool transaction = buffer[kMcOffPsid] == 0 && buffer[kMcOffSsid] == 0;
        uint8_t command = len > kMcOffCommand ? buffer[kMcOffCommand] : 0xFF;
        if (transaction && (command == kMcCredit || command == kMcCreditRequest)) {
            // The printer grants or asks for credit: bytes 7-8 name the
            // channel, 9-10 the credit; a CreditRequest also carries 11-12.
            uint16_t need = command == kMcCredit ? 11 : 13;
            MultichannelRecord* rec = len >= need ? zOpenChannel(ctx, buffer[8]) : nullptr;
            if (!ctx->channels[0] || !rec) {
                return kUsbResultNoCause;
            }
            rec->sendCredit = zAddCredit(rec->sendCredit, orv::bytes::be16(buffer + 9));
            uint8_t answer[12];
            uint16_t answerLength = command == kMcCredit ? 10 : 12;
            zPutHeader(answer, 0, 0, answerLength, 1);
            answer[6] = uint8_t(command | kMcReplyBit);
            answer[7] = 0;
            answer[8] = buffer[7];
            answer[9] = buffer[8];
            answer[10] = buffer[9];
            answer[11] = buffer[10];
            r = LocalSendPacket(ctx, answer, answerLength);
            if (r != kUsbResultOK) {
                return r;
            }
            if (zCheckTimeOut(start, ctx->operationTimeout) != kUsbResultOK) {
                return kUsbResultTimeout;
            }
            continue;
        }
        if (transaction && command == kMcError) {
            return kUsbResultNoCause;
        }
        *length = len;
        return kUsbResultOK;
    }
}

void LocalExitCommand(UsbDeviceContext* ctx) {
    if (!ctx || !ctx->channels[0]) {
        return;
    }
    std::vector<uint8_t> reply;
    zCommand(ctx, kMcExit, {}, 8, 0, &reply); // the printer's answer changes nothing
    ctx->channels[0].reset();
}

int32_t MultichannelOpen(UsbTransportHandle* handle, uint32_t channel, int64_t timeoutCs) {
    if (!handle || !handle->context) {
        return kUsbResultNoCause;
    }
    UsbDeviceContext* ctx = handle->context;
    ctx->operationTimeout = timeoutCs;
    std::vector<uint8_t> reply;
    if (ctx->sessionCount == 0) {
        int32_t r = USBThreadOpen(ctx, timeoutCs);
        if (r != kUsbResultOK) {
            return r;
        }
        auto tx = std::make_unique<MultichannelRecord>();
        tx->sendBuffer.assign(kMcTransactionBufferSize, 0);
        tx->receiveBuffer.assign(kMcTransactionBufferSize, 0);
        tx->sendPacketSize = tx->receivePacketSize = kMcTransactionBufferSize;
        ctx->channels[0] = std::move(tx);
        r = zCommand(ctx, kMcInit, {kMcRevision}, 8, 0, &reply);
        if (r != kUsbResultOK) {
            ctx->channels[0].reset();
            USBThreadClose(ctx);
            return r;
        }
        ctx->sessionCount = 1;
    }
    if (channel < 1 || channel > 255 || ctx->channels[channel]) {
        return kUsbResultNoCause;
    }
    uint8_t c = uint8_t(channel);
    ChannelChoice choice = zChoiceFor(c);
    auto rec = std::make_unique<MultichannelRecord>();
    rec->psid = rec->ssid = c;
    rec->maxOutstandingCredit = choice.maxOutstandingCredit;
    rec->creditGrant = choice.creditGrant;
    uint8_t send[2], receive[2], credit[2] = {0, 0}, most[2];
    orv::bytes::putBe16(send, choice.sendPacketSize);
    orv::bytes::putBe16(receive, choice.receivePacketSize);
    orv::bytes::putBe16(most, choice.maxOutstandingCredit);
    int32_t r = zCommand(
        ctx, kMcOpenChannel,
        {c, c, send[0], send[1], receive[0], receive[1], credit[0], credit[1], most[0], most[1]},
        16, c, &reply);
    if (r == kUsbResultOK) {
        rec->sendPacketSize = orv::bytes::be16(reply.data() + 10);
        rec->receivePacketSize = orv::bytes::be16(reply.data() + 12);
        rec->sendCredit = orv::bytes::be16(reply.data() + 14);
        // A packet must hold more than its header, or a write could never end.
        if (rec->sendPacketSize <= kMcHeaderSize) {
            r = kUsbResultNoCause;
        }
    }
    if (r != kUsbResultOK) {
        if (ctx->sessionCount == 1) {
            zEndSession(ctx);
        }
        return r;
    }
    rec->sendBuffer.assign(rec->sendPacketSize, 0);
    rec->receiveBuffer.assign(rec->receivePacketSize, 0);
    ctx->channels[c] = std::move(rec);
    ++ctx->sessionCount;
    handle->channel = c;
    return kUsbResultOK;
}

int32_t MultichannelRead(UsbTransportHandle* handle, uint8_t* buffer, int64_t* length,
                         int64_t timeoutCs) {
    if (!handle || !handle->context || !buffer || !length || *length < 0) {
        return kUsbResultNoCause;
    }
    UsbDeviceContext* ctx = handle->context;
    MultichannelRecord* rec = zOpenChannel(ctx, handle->channel);
    if (!rec) {
        return kUsbResultNoCause;
    }
    ctx->operationTimeout = timeoutCs;
    auto start = UsbClock::now();
    size_t wanted = size_t(*length);
    std::vector<uint8_t> collected;
    collected.swap(rec->held);
    std::vector<uint8_t> reply;
    while (collected.size() < wanted) {
        if (rec->creditOutstanding == 0) {
            // A channel that grants nothing is written only; a read would wait for ever.
            if (rec->creditGrant == 0) {
                return kUsbResultNoCause;
            }
            uint8_t grant[2];
            orv::bytes::putBe16(grant, uint16_t(rec->creditGrant - rec->creditOutstanding));
            int32_t r = zCommand(ctx, kMcCredit, {rec->psid, rec->ssid, grant[0], grant[1]}, 10,
                                 rec->psid, &reply);
            if (r != kUsbResultOK) {
                return r;
            }
            rec->creditOutstanding = rec->creditGrant;
        }
        rec->receiveBuffer.resize(std::max<size_t>(rec->receiveBuffer.size(), kMcHeaderSize));
        uint16_t got = 0;
        int32_t r = zReceiveFor(ctx, rec->psid, &rec->receiveBuffer, &got, start);
        if (r != kUsbResultOK) {
            return r;
        }
        const uint8_t* p = rec->receiveBuffer.data();
        rec->sendCredit = zAddCredit(rec->sendCredit, p[kMcOffCredit]);
        collected.insert(collected.end(), p + kMcHeaderSize, p + got);
        --rec->creditOutstanding;
        if (collected.size() < wanted && zCheckTimeOut(start, timeoutCs) != kUsbResultOK) {
            return kUsbResultTimeout;
        }
    }
    if (wanted > 0) { // an empty read has nothing to copy (and may have no buffer)
        std::memcpy(buffer, collected.data(), wanted);
    }
    rec->held.assign(collected.begin() + std::ptrdiff_t(wanted), collected.end());
    return kUsbResultOK;
}

int32_t MultichannelWrite(UsbTransportHandle* handle, const uint8_t* data, int64_t* length,
                          int64_t timeoutCs) {
    if (!handle || !handle->context || !data || !length) {
        return kUsbResultNoCause;
    }
    UsbDeviceContext* ctx = handle->context;
    MultichannelRecord* rec = zOpenChannel(ctx, handle->channel);
    if (!rec) {
        return kUsbResultNoCause;
    }
    ctx->operationTimeout = timeoutCs;
    if (*length <= 0) {
        *length = 0;
        return kUsbResultOK;
    }
    auto start = UsbClock::now();
    uint64_t total = uint64_t(*length);
    uint64_t sent = 0;
    std::vector<uint8_t> reply;
    while (sent < total) {
        if (rec->sendCredit == 0) {
            // A printer that never grants credit must not hold the write for ever.
            if (zCheckTimeOut(start, timeoutCs) != kUsbResultOK) {
                return kUsbResultTimeout;
            }
            uint8_t asked[2], most[2];
            orv::bytes::putBe16(asked, uint16_t(rec->maxOutstandingCredit - rec->sendCredit));
            orv::bytes::putBe16(most, rec->maxOutstandingCredit);
            int32_t r = zCommand(ctx, kMcCreditRequest,
                                 {rec->psid, rec->ssid, asked[0], asked[1], most[0], most[1]}, 12,
                                 rec->psid, &reply);
            if (r != kUsbResultOK) {
                return r;
            }
            rec->sendCredit = zAddCredit(rec->sendCredit, orv::bytes::be16(reply.data() + 10));
            continue;
        }
        size_t chunk =
            size_t(std::min<uint64_t>(total - sent, rec->sendPacketSize - kMcHeaderSize));
        uint8_t creditByte = uint8_t((rec->creditGrant - rec->creditOutstanding) & 0xFF);
        uint8_t* p = rec->sendBuffer.data();
        zPutHeader(p, rec->psid, rec->ssid, uint16_t(chunk + kMcHeaderSize), creditByte);
        std::memcpy(p + kMcHeaderSize, data + sent, chunk);
        int32_t r = LocalSendPacket(ctx, p, uint16_t(chunk + kMcHeaderSize));
        if (r != kUsbResultOK) {
            return r;
        }
        rec->creditOutstanding = uint16_t(rec->creditOutstanding + creditByte);
        sent += chunk;
        --rec->sendCredit;
    }
    *length = int64_t(sent);
    return kUsbResultOK;
}

int32_t MultichannelClose(UsbTransportHandle* handle) {
    if (!handle || !handle->context) {
        return kUsbResultNoCause;
    }
    UsbDeviceContext* ctx = handle->context;
    // The stored time-out is that of the last read or write, which may have
    // been a poll of 0. CloseChannel and Exit are given time for their
    // replies: a reply left unread would be taken as the answer to the next
    // command, and the next session's Init would fail on it.
    ctx->operationTimeout = std::max<int64_t>(ctx->operationTimeout, kMcCloseReplyTimeoutCs);
    int32_t result = kUsbResultNoCause;
    if (MultichannelRecord* rec = zOpenChannel(ctx, handle->channel)) {
        std::vector<uint8_t> reply;
        result = zCommand(ctx, kMcCloseChannel, {rec->psid, rec->ssid}, 10, rec->psid, &reply);
        ctx->channels[handle->channel].reset();
        if (ctx->sessionCount > 0) {
            --ctx->sessionCount;
        }
    }
    handle->channel = 0;
    if (ctx->sessionCount == 1) {
        zEndSession(ctx);
    }
    return result;
}
