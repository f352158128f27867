// The simulated printer's wire side: sockets, one event-loop thread, the
// reply cache, faults and the event log.

#include "simPrinter.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace printersim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxDatagram = 65536;
constexpr int kIdlePollMs = 100;

// The sockaddr bytes of a peer, for comparison and later sends.
std::vector<uint8_t> peerBytes(const void* peer, unsigned length) {
    auto* p = static_cast<const uint8_t*>(peer);
    return std::vector<uint8_t>(p, p + length);
}

// Binds a socket of `type` to address:port; -1 with a reason on failure.
// A shared socket (the broadcast address, which every simulated printer
// listens on) also allows other sockets on the same port.
int bindSocket(int type, const std::string& address, uint16_t port, std::string* error,
               bool shared = false) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (shared) {
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        *error = "not an IPv4 address: " + address;
        ::close(fd);
        return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 16) != 0)) {
        *error = "bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes all bytes to a stream socket.
void writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) {
            return;
        }
        sent += size_t(n);
    }
}

// A copy of a framed reply with another sequence number.
std::vector<uint8_t> withForeignSequence(std::vector<uint8_t> packet) {
    if (packet.size() >= kWireHeaderSize) {
        uint16_t sequence = readU16(packet.data() + 6) ^ 0x8000;
        packet[6] = uint8_t(sequence >> 8);
        packet[7] = uint8_t(sequence & 0xFF);
    }
    return packet;
}

// Whether a request is a call of `method` (any request when 0): an
// ExecuteMethod whose payload names the object (u32), then the method (u16).
bool callsMethod(const WireRequest& request, uint16_t method) {
    if (method == 0) {
        return true;
    }
    return request.opcode == kOpExecuteMethod && request.payload.size() >= 6 &&
           uint16_t(request.payload[4] << 8 | request.payload[5]) == method;
}

} // namespace

SimPrinter::SimPrinter(PrinterConfig config) : config_(std::move(config)), model_(config_.model) {
    // The model asks for the job port while it answers a request, under
    // the printer's lock, on the event-loop thread.
    model_.setJobPortControl([this](bool open) {
        if (!open) {
            closeJobPort();
            return 0;
        }
        return openJobPort();
    });
}

SimPrinter::~SimPrinter() {
    stop();
}

// Binds the sockets and starts answering.
bool SimPrinter::start(std::string* error) {
    std::string reason;
    if (running_) {
        return true;
    }
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        reason = "pipe failed";
    } else {
        udp_ = bindSocket(SOCK_DGRAM, config_.address, config_.udpPort, &reason);
        if (udp_ >= 0) {
            listener_ = bindSocket(SOCK_STREAM, config_.address, config_.tcpPort, &reason);
        }
        if (listener_ >= 0 && !config_.broadcastAddress.empty()) {
            broadcast_ =
                bindSocket(SOCK_DGRAM, config_.broadcastAddress, config_.udpPort, &reason, true);
        }
    }
    if (udp_ < 0 || listener_ < 0 || (!config_.broadcastAddress.empty() && broadcast_ < 0)) {
        stop();
        if (error) {
            *error = reason;
        }
        return false;
    }
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Stops answering and closes every socket.
void SimPrinter::stop() {
    if (running_.exchange(false)) {
        char c = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
        thread_.join();
    }
    for (int* fd : {&udp_, &broadcast_, &listener_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    for (auto& c : clients_) {
        ::close(c.fd);
    }
    clients_.clear();
    closeJobPort();
    for (int fd : jobClients_) {
        ::close(fd);
    }
    jobClients_.clear();
    jobConnectionBytes_.clear();
    pending_.clear();
}

// The event loop: datagrams, connections, stream requests, delayed sends.
void SimPrinter::run() {
    while (running_) {
        int timeoutMs = kIdlePollMs;
        auto now = Clock::now();
        for (const auto& o : pending_) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(o.due - now).count();
            timeoutMs = std::min<int>(timeoutMs, int(std::max<long>(0, ms)));
        }
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0},
                                   {udp_, POLLIN, 0},
                                   {listener_, POLLIN, 0},
                                   {broadcast_, POLLIN, 0}};
        for (const auto& c : clients_) {
            fds.push_back({c.fd, POLLIN, 0});
        }
        size_t jobBase = fds.size();
        fds.push_back({jobListener_, POLLIN, 0});
        for (int fd : jobClients_) {
            fds.push_back({fd, POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), timeoutMs);
        if (!running_) {
            break;
        }
        if (fds[1].revents & POLLIN) {
            onDatagram(udp_);
        }
        if (fds[2].revents & POLLIN) {
            onAccept();
        }
        if (fds[3].revents & POLLIN) {
            onDatagram(broadcast_);
        }
        for (size_t i = jobBase + 1; i < fds.size(); ++i) {
            if (fds[i].revents && !onJobReadable(fds[i].fd)) {
                ::close(fds[i].fd);
                std::erase(jobClients_, fds[i].fd);
                ++jobEnded_;
            }
        }
        if (fds[jobBase].fd >= 0 && fds[jobBase].fd == jobListener_ &&
            (fds[jobBase].revents & POLLIN)) {
            onJobAccept();
        }
        for (size_t i = 4; i < jobBase; ++i) {
            if (!fds[i].revents) {
                continue;
            }
            auto it = std::find_if(clients_.begin(), clients_.end(),
                                   [&](const StreamClient& c) { return c.fd == fds[i].fd; });
            if (it != clients_.end() && !onStreamReadable(*it)) {
                ::close(it->fd);
                clients_.erase(it);
            }
        }
        now = Clock::now();
        std::vector<Outgoing> due;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& o : due) {
            sendNow(o);
        }
    }
}

// Reads every waiting datagram of `fd`; one request per datagram. Answers
// always leave from the printer's own address.
void SimPrinter::onDatagram(int fd) {
    std::vector<uint8_t> buffer(kMaxDatagram);
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (n < 0) {
            return;
        }
        std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + n);
        auto request = parseRequest(bytes.data(), bytes.size());
        if (!request) {
            log({SimEvent::Kind::Request, 0, 0, false, bytes});
            continue;
        }
        handle(bytes, *request, udp_, &peer, peerLength, false);
    }
}

// Accepts a data-channel connection.
void SimPrinter::onAccept() {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
        clients_.push_back({fd, {}});
        log({SimEvent::Kind::Connected, 0, 0, true, {}});
    }
}

// Reads from a data-channel connection and answers each whole packet;
// false once the peer has closed.
bool SimPrinter::onStreamReadable(StreamClient& client) {
    uint8_t chunk[4096];
    ssize_t n = ::recv(client.fd, chunk, sizeof chunk, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        return false;
    }
    if (n > 0) {
        client.buffer.insert(client.buffer.end(), chunk, chunk + n);
    }
    for (;;) {
        size_t length = streamPacketLength(client.buffer);
        if (length == 0 || client.buffer.size() < length) {
            return true;
        }
        std::vector<uint8_t> bytes(client.buffer.begin(), client.buffer.begin() + long(length));
        client.buffer.erase(client.buffer.begin(), client.buffer.begin() + long(length));
        auto request = parseRequest(bytes.data(), bytes.size());
        if (!request) {
            return false; // a stream out of step cannot be resynchronised
        }
        handle(bytes, *request, client.fd, nullptr, 0, true);
    }
}

// Answers one request: from the cache when it is a resend, else from the
// model; then faults, then the send (now or later).
void SimPrinter::handle(const std::vector<uint8_t>& bytes, const WireRequest& request, int fd,
                        const void* peer, unsigned peerLength, bool stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    log({SimEvent::Kind::Request, request.opcode, request.sequence, stream, bytes});
    auto now = Clock::now();
    std::vector<uint8_t> peerKey = stream ? std::vector<uint8_t>() : peerBytes(peer, peerLength);
    std::erase_if(cache_, [&](const CacheEntry& e) { return e.expires <= now; });

    std::vector<std::vector<uint8_t>> replies;
    auto hit = std::find_if(cache_.begin(), cache_.end(), [&](const CacheEntry& e) {
        return e.sequence == request.sequence && e.peer == peerKey && e.request == bytes;
    });
    if (!stream && hit != cache_.end()) {
        replies = hit->replies;
        log({SimEvent::Kind::Replayed, request.opcode, request.sequence, stream, bytes});
    } else {
        DataEndpoint endpoint;
        inet_pton(AF_INET, config_.address.c_str(), endpoint.ipv4.data());
        endpoint.port = config_.tcpPort;
        for (const auto& p : model_.answer(request, endpoint)) {
            replies.push_back(frameReply(request, p));
        }
        log({SimEvent::Kind::Executed, request.opcode, request.sequence, stream, bytes});
        if (!stream) {
            cache_.push_back({now + std::chrono::milliseconds(config_.replyCacheMs), peerKey,
                              request.sequence, bytes, replies});
        }
    }
    std::vector<Timed> timed = applyFaults(request, std::move(replies));
    if (timed.empty()) {
        log({SimEvent::Kind::Dropped, request.opcode, request.sequence, stream, {}});
    }
    for (auto& t : timed) {
        pending_.push_back({now + std::chrono::milliseconds(t.delayMs), fd, peerKey,
                            std::move(t.bytes), request.opcode, request.sequence});
    }
}

// Applies the faults that match this request to its framed replies.
std::vector<SimPrinter::Timed> SimPrinter::applyFaults(const WireRequest& request,
                                                       std::vector<std::vector<uint8_t>> packets) {
    using Kind = FaultRule::Kind;
    int delayMs = 0;
    int repeat = 1;
    int everyMs = 0;
    for (auto& f : config_.faults) {
        if (f.count == 0 || (f.opcode != 0 && f.opcode != request.opcode) || packets.empty() ||
            !callsMethod(request, f.method)) {
            continue;
        }
        if (f.after > 0) {
            --f.after;
            continue;
        }
        if (f.count > 0) {
            --f.count;
        }
        switch (f.kind) {
        case Kind::DropReply:
            packets.clear();
            break;
        case Kind::Delay:
            delayMs = std::max(delayMs, f.delayMs);
            break;
        case Kind::ForeignFirst:
            packets.insert(packets.begin(), withForeignSequence(packets.front()));
            break;
        case Kind::BadMagicFirst: {
            auto bad = packets.front();
            bad[1] = 0x00;
            packets.insert(packets.begin(), std::move(bad));
            break;
        }
        case Kind::ForeignOnly:
            for (auto& p : packets) {
                p = withForeignSequence(std::move(p));
            }
            repeat = std::max(1, f.repeat);
            everyMs = f.everyMs;
            break;
        case Kind::NoStatusFlag:
            for (auto& p : packets) {
                p[3] = uint8_t(p[3] & ~kWireFlagStatus);
            }
            break;
        case Kind::Pad:
            // The padding looks like another header, the worst case for a
            // reader that does not keep to datagram boundaries.
            for (auto& p : packets) {
                std::vector<uint8_t> copy = p;
                for (size_t i = 0; i < f.bytes; ++i) {
                    p.push_back(copy[i % copy.size()]);
                }
            }
            break;
        case Kind::Truncate:
            for (auto& p : packets) {
                p.resize(p.size() > f.bytes ? p.size() - f.bytes : 0);
            }
            break;
        case Kind::Duplicate: {
            std::vector<std::vector<uint8_t>> twice;
            for (auto& p : packets) {
                twice.push_back(p);
                twice.push_back(std::move(p));
            }
            packets = std::move(twice);
            break;
        }
        }
    }
    std::vector<Timed> out;
    for (int i = 0; i < repeat; ++i) {
        for (const auto& p : packets) {
            out.push_back({delayMs + i * everyMs, p});
        }
    }
    return out;
}

// Opens the raw job port (called under the lock): the port, or -1.
int SimPrinter::openJobPort() {
    if (jobListener_ >= 0) {
        return jobListenPort_;
    }
    std::string reason;
    jobListener_ = bindSocket(SOCK_STREAM, config_.address, config_.jobPort, &reason);
    if (jobListener_ < 0) {
        return -1;
    }
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    ::getsockname(jobListener_, reinterpret_cast<sockaddr*>(&sa), &length);
    jobListenPort_ = ntohs(sa.sin_port);
    return jobListenPort_;
}

// Stops listening on the job port. Connections already made (also those
// still waiting to be accepted) go on until their sender closes them.
void SimPrinter::closeJobPort() {
    if (jobListener_ >= 0) {
        onJobAccept();
        ::close(jobListener_);
        jobListener_ = -1;
        jobListenPort_ = 0;
    }
}

// Accepts every waiting job connection.
void SimPrinter::onJobAccept() {
    for (;;) {
        int fd = ::accept4(jobListener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        jobClients_.push_back(fd);
        ++jobAccepted_;
    }
}

// Keeps what a job connection sent; false once the sender has closed, when
// the job it carried has been taken in: decoded without the lock, then
// given to the model under it.
bool SimPrinter::onJobReadable(int fd) {
    uint8_t chunk[16384];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        std::vector<uint8_t> bytes;
        auto it = jobConnectionBytes_.find(fd);
        if (it != jobConnectionBytes_.end()) {
            bytes = std::move(it->second);
            jobConnectionBytes_.erase(it);
        }
        if (!bytes.empty()) {
            JobArrival arrival = decodeArrival(bytes);
            std::lock_guard<std::mutex> lock(mutex_);
            ReceivedJob job = acceptJob(model_, arrival);
            SimEvent event;
            event.kind = SimEvent::Kind::JobReceived;
            event.name = job.name;
            log(std::move(event));
        }
        return false;
    }
    if (n > 0) {
        auto& mine = jobConnectionBytes_[fd];
        mine.insert(mine.end(), chunk, chunk + n);
        std::lock_guard<std::mutex> lock(mutex_);
        jobBytes_.insert(jobBytes_.end(), chunk, chunk + n);
    }
    return true;
}

// The jobs received so far.
std::vector<ReceivedJob> SimPrinter::receivedJobs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_.config().measure.received;
}

// Whether the job port listens now.
bool SimPrinter::jobPortListening() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobListener_ >= 0;
}

// Every byte the job port has received.
std::vector<uint8_t> SimPrinter::jobBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobBytes_;
}

// Job connections accepted so far.
size_t SimPrinter::jobConnectionsAccepted() const {
    return jobAccepted_;
}

// Job connections that have ended.
size_t SimPrinter::jobConnectionsEnded() const {
    return jobEnded_;
}

// Waits until `count` job connections have ended, at most `timeoutMs`.
bool SimPrinter::waitJobConnectionsEnded(size_t count, int timeoutMs) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (jobEnded_ < count) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Sends one datagram or stream write. Logged before it leaves: a client
// that has its answer then finds the reply in the log, and a test that
// empties the log after an exchange never sees that exchange's reply.
void SimPrinter::sendNow(const Outgoing& out) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        log({SimEvent::Kind::Reply, out.opcode, out.sequence, out.peer.empty(), out.bytes});
    }
    if (out.peer.empty()) {
        writeAll(out.fd, out.bytes);
    } else {
        ::sendto(out.fd, out.bytes.data(), out.bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(out.peer.data()), socklen_t(out.peer.size()));
    }
}

// Appends to the event log (the caller holds the lock).
void SimPrinter::log(SimEvent event) {
    event.at = std::chrono::steady_clock::now();
    events_.push_back(std::move(event));
}

// The event log.
std::vector<SimEvent> SimPrinter::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// Empties the event log.
void SimPrinter::clearEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

// The request bytes received with `opcode`.
std::vector<std::vector<uint8_t>> SimPrinter::requests(uint16_t opcode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<uint8_t>> out;
    for (const auto& e : events_) {
        if (e.kind == SimEvent::Kind::Request && e.opcode == opcode) {
            out.push_back(e.bytes);
        }
    }
    return out;
}

// How many requests with `opcode` the model has answered.
size_t SimPrinter::executed(uint16_t opcode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_t(std::count_if(events_.begin(), events_.end(), [&](const SimEvent& e) {
        return e.kind == SimEvent::Kind::Executed && e.opcode == opcode;
    }));
}

// How many requests with `opcode` arrived, fresh or resent.
size_t SimPrinter::received(uint16_t opcode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_t(std::count_if(events_.begin(), events_.end(), [&](const SimEvent& e) {
        return e.kind == SimEvent::Kind::Request && e.opcode == opcode;
    }));
}

// Adds a fault rule.
void SimPrinter::addFault(const FaultRule& fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.faults.push_back(fault);
}

// Removes every fault rule.
void SimPrinter::clearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.faults.clear();
}

// Adds a canned answer ahead of the others.
void SimPrinter::setScriptedReply(const ScriptedReply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& replies = model_.config().replies;
    replies.insert(replies.begin(), reply);
}

// Adds or replaces a resource.
void SimPrinter::setResource(const Resource& resource) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& resources = model_.config().resources;
    std::erase_if(resources, [&](const Resource& r) { return r.id == resource.id; });
    resources.push_back(resource);
}

} // namespace printersim
