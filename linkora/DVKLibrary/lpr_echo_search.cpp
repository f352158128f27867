// UDP echo discovery.
//
// A broadcast collection waits only for the time left until its deadline,
// so a wait that begins just before it does not run for another whole
// time-out; a printer that answers the broadcast twice is confirmed and
// listed once.

#include "DVKLibrary/lpr_echo_search.h"
#include "bytes/by_bytes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace dvk {
namespace {

using Clock = std::chrono::steady_clock;

// Echo request: the 20-byte packet header with no data.
constexpr uint8_t kEchoRequest[20] = {
    0xCD, 0xCA,                   // magic
    0x10,                         // protocol version
    0x04,                         // flags: request
    0x00, 0x01,                   // opcode 1, Echo
    0x00, 0x01,                   // sequence number 1
    0x00, 0x00,                   // data length
    0,    0,    0, 0, 0, 0, 0, 0, // two caller words
    0x00, 0x00,                   // status
};
constexpr size_t kReplyMinBytes = 20;
// A longer datagram is cut to this size and its rest dropped, which still leaves enough for the
// length and header checks.
constexpr size_t kReplyReadBytes = 32;
constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFFu;

bool setBlocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

bool isBroadcast(uint32_t address) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (((address >> shift) & 0xFF) == 0xFF) {
            return true;
        }
    }
    return false;
}

// Expects address and port in host order and converts both. The socket is made blocking first, so
// that a full send buffer makes sendto wait instead of failing.
int32_t LocalSendUDP(const UDPEndpoint& ep, uint32_t address, uint16_t port, const void* bytes,
                     size_t length) {
    if (!setBlocking(ep.fd, true)) {
        return errno == EAGAIN ? kSearchWouldBlock : kSearchSendFailed;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    ssize_t sent;
    do {
        sent = sendto(ep.fd, bytes, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return errno == EAGAIN ? kSearchWouldBlock : kSearchSendFailed;
    }
    return kSearchOK;
}

int32_t LocalSendLPRHRMPEcho(const UDPEndpoint& ep, uint32_t address, uint16_t port) {
    return LocalSendUDP(ep, address, port, kEchoRequest, sizeof kEchoRequest);
}

// Waits up to `waitMs` for one datagram that is taken (right source port and,
// for a unicast wait, right source address). True with its verdict in
// *isAnswer and source in *from; false when nothing was taken.
bool waitForDatagram(const UDPEndpoint& ep, uint32_t expectFrom, bool unicast, uint16_t port,
                     int64_t waitMs, bool* isAnswer, uint32_t* from) {
    // Non-blocking, because a datagram reported by poll may be gone by the time it is read, and
    // recvfrom would then wait past the deadline. EAGAIN simply leads back to poll.
    if (!setBlocking(ep.fd, false)) {
        return false;
    }
    bool taken = false;
    // Fixed once before the loop, so signals and datagrams from other senders use up the wait
    // instead of restarting it.
    auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // The cast drops fractions, so less than one millisecond left counts as expired.
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{ep.fd, POLLIN, 0};
        int pr = poll(&pfd, 1, int(left.count()));
        if (pr < 0 && errno == EINTR) {
            continue;
        }
        if (pr <= 0) {
            break;
        }
        uint8_t buf[kReplyReadBytes];
        sockaddr_in src{};
        socklen_t srcLen = sizeof src;
        ssize_t n = recvfrom(ep.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&src), &srcLen);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            break;
        }
        uint32_t source = ntohl(src.sin_addr.s_addr);
        // A broadcast wait accepts any source address but still requires the source port that the
        // request was sent to.
        if (ntohs(src.sin_port) != port || (unicast && source != expectFrom)) {
            continue; // not taken: someone else's datagram
        }
        *from = source;
        *isAnswer = size_t(n) >= kReplyMinBytes && buf[0] == 0xCD && buf[1] == 0xCA &&
                    buf[6] == 0x00 && buf[7] == 0x01;
        // A datagram from the right source ends the wait even when its header is not an echo
        // answer; the caller learns that from *isAnswer.
        taken = true;
        break;
    }
    // Gives the socket back in blocking mode. If that fails, even a datagram already taken is
    // reported as none.
    if (!setBlocking(ep.fd, true)) {
        return false;
    }
    return taken;
}

// Sends one echo to `address` and collects answers: one wait for a unicast
// address, waits until the deadline for a broadcast.
int32_t LocalGetLPRIPAddressList(const UDPEndpoint& ep, uint32_t address, uint64_t timeoutMs,
                                 uint16_t port, std::vector<uint32_t>* out) {
    int32_t rc = LocalSendLPRHRMPEcho(ep, address, port);
    if (rc != kSearchOK) {
        return rc;
    }
    const bool broadcast = isBroadcast(address);
    // Counted from after the send. With a time-out of 10000 ms and an answer at 4000 ms, the next
    // broadcast wait gets about 6000 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int64_t waitMs = int64_t(timeoutMs);
        if (broadcast) {
            waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                         .count();
            if (waitMs <= 0) {
                return kSearchOK;
            }
        }
        bool isAnswer = false;
        uint32_t from = 0;
        bool taken = waitForDatagram(ep, address, !broadcast, port, waitMs, &isAnswer, &from);
        // Duplicates are kept here; SearchLPRPrinterAddressList filters them.
        if (taken && isAnswer) {
            out->push_back(from);
        }
        // Silence from a unicast address is not an error: the result is still kSearchOK and `out`
        // just stays unchanged.
        if (!broadcast) {
            return kSearchOK;
        }
    }
}

} // namespace

// Each failed bind moves on to the next of the 256 ports, so several searches can run side by
// side. On failure the endpoint is left closed with fd -1, and the caller need not terminate it.
int32_t LocalInitializeUDP(UDPEndpoint* ep) {
    ep->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (ep->fd < 0) {
        return kSearchSocket;
    }
    for (uint32_t port = kEchoLocalPortFirst; port <= kEchoLocalPortLast; ++port) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(uint16_t(port));
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(ep->fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
            ep->port = uint16_t(port);
            int on = 1;
            // Without this option the system refuses to send to a broadcast address.
            if (setsockopt(ep->fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
                LocalTerminateUDP(ep);
                return kSearchSocket;
            }
            return kSearchOK;
        }
    }
    LocalTerminateUDP(ep);
    return kSearchSocket;
}

// Resetting fd makes a second call harmless.
void LocalTerminateUDP(UDPEndpoint* ep) {
    if (ep->fd >= 0) {
        close(ep->fd);
    }
    ep->fd = -1;
    ep->port = 0;
}

// Works in two passes over one socket: a broadcast gathers candidates, then each distinct
// candidate must answer an echo of its own. Records are appended only after both passes succeed,
// so a failure leaves `records` untouched.
int32_t SearchLPRPrinterAddressList(const DVKLPRSearchParameters* params, orv::pl::Array* records,
                                    const EchoSearchTiming& timing) {
    if (!params || !records) {
        return kSearchBadParameter;
    }
    const uint32_t address = orv::bytes::be32(params->address);
    // Zero selects the default of 10000 ms. This time-out governs the broadcast pass only;
    // confirmations use timing.confirmTimeoutMs.
    const uint64_t timeoutMs = params->timeout ? params->timeout : kEchoDefaultTimeoutMs;

    UDPEndpoint ep;
    int32_t rc = LocalInitializeUDP(&ep);
    if (rc != kSearchOK) {
        return rc;
    }

    std::vector<uint32_t> candidates;
    // An unset address, the limited broadcast address and a cleared useAddress all lead to the
    // same search of the local network.
    if (address == 0 || address == kLimitedBroadcast || params->useAddress == 0) {
        rc = LocalGetLPRIPAddressList(ep, kLimitedBroadcast, timeoutMs, timing.remotePort,
                                      &candidates);
    } else if (isBroadcast(address)) {
        rc = LocalGetLPRIPAddressList(ep, address, timeoutMs, timing.remotePort, &candidates);
    } else {
        // A single address skips the broadcast and is put to the confirmation pass directly.
        candidates.push_back(address);
    }

    std::vector<uint32_t> confirmed;
    // A failed broadcast skips this loop, and a failed send ends it. Each candidate is compared
    // with those before it, so for A, B, A the third is not asked again. Silent candidates cost
    // one confirmation time-out each, one after another.
    for (size_t i = 0; rc == kSearchOK && i < candidates.size(); ++i) {
        bool seen = false;
        for (size_t j = 0; j < i; ++j) {
            seen = seen || candidates[j] == candidates[i];
        }
        if (!seen) {
            rc = LocalGetLPRIPAddressList(ep, candidates[i], timing.confirmTimeoutMs,
                                          timing.remotePort, &confirmed);
        }
    }
    // Comes before the result check so that the socket is closed on failure too.
    LocalTerminateUDP(&ep);
    if (rc != kSearchOK) {
        return rc;
    }
    for (uint32_t found : confirmed) {
        auto record = orv::pl::make<orv::pl::Dictionary>();
        // Stored as a signed 32-bit number object, as the list code reads it.
        record->set("PrinterAddress", orv::pl::num(int32_t(found)));
        records->append(record);
    }
    return kSearchOK;
}

// Of `timing` only the remote port matters here. The socket closes right after the send, so
// answers to this request are not received.
int32_t sendLPRHRMPEchoBroadCast(const EchoSearchTiming& timing) {
    UDPEndpoint ep;
    int32_t rc = LocalInitializeUDP(&ep);
    if (rc != kSearchOK) {
        return rc;
    }
    rc = LocalSendLPRHRMPEcho(ep, kLimitedBroadcast, timing.remotePort);
    LocalTerminateUDP(&ep);
    return rc;
}

} // namespace dvk
