// TCP/IP transport: name resolution, non-blocking connect with a time-out,
// the LPD job start, and reads and writes on the one open channel.
//
// Linux error numbers differ from the fixed transport causes (a receive
// time-out is EAGAIN here, ENOTCONN is 107), so every error number goes
// through tavolibErrnoToTransportError before it leaves this file.

#include "tavo_tcpip/tavolib.h"

#include "tavowrapper/tavoTypes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// LPD job start values.
constexpr const char* kLpdDefaultQueue = "Orvane";
constexpr const char* kLpdUser = "MacUser";
constexpr const char* kLpdJobName = "untitled";
constexpr const char* kLpdDataFileLength = "125899906843000";
constexpr size_t kLpdHostMax = 31;
constexpr size_t kLpdCommandBufferSize = 10240;

struct TcpContext {
    std::string address;
    bool isOpen = false; // separate from the mode: mode 0 is also the job channel
    int32_t mode = 0;
    int fd = -1;
    sockaddr_storage peer{};
    socklen_t peerLen = 0;
    std::vector<uint8_t> datagram; // exists while the datagram channel is open
    size_t datagramOffset = 0;     // first byte not yet handed out
    size_t datagramFill = 0;       // bytes of the current datagram not yet handed out
    bool datagramUsedUp = false;   // the current datagram is used up but not released
    int64_t sendTimeoutCs = -1;
    int64_t receiveTimeoutCs = -1;
};

// The host part: the address up to the first "%" or "/".
std::string hostPart(const std::string& address) {
    return address.substr(0, address.find_first_of("%/"));
}

// The zone: the text after "%" up to the next "/"; empty when absent.
std::string zonePart(const std::string& address) {
    size_t pct = address.find('%');
    size_t slash = address.find('/');
    if (pct == std::string::npos || (slash != std::string::npos && slash < pct)) {
        return {};
    }
    size_t end = address.find('/', pct + 1);
    return address.substr(pct + 1, end == std::string::npos ? std::string::npos : end - pct - 1);
}

// The LPD queue: the text after the first "/", or the default queue.
std::string queuePart(const std::string& address) {
    size_t slash = address.find('/');
    if (slash == std::string::npos || slash + 1 == address.size()) {
        return kLpdDefaultQueue;
    }
    return address.substr(slash + 1);
}

// A queue name is sent inside LPD commands, so only printable ASCII without
// spaces may pass (RFC 1179); anything else could inject commands.
bool queueNameIsSafe(const std::string& queue) {
    if (queue.empty()) {
        return false;
    }
    for (unsigned char c : queue) {
        if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// The index of the only interface carrying an IPv6 link-local address, or 0.
// Link-local zones named after another system's interfaces ("en0") do not
// exist here; with a single candidate the choice is unambiguous.
unsigned onlyLinkLocalInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return 0;
    }
    unsigned found = 0;
    bool ambiguous = false;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET6) {
            continue;
        }
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(it->ifa_addr);
        if (!IN6_IS_ADDR_LINKLOCAL(&sin6->sin6_addr)) {
            continue;
        }
        unsigned index = if_nametoindex(it->ifa_name);
        if (found && index != found) {
            ambiguous = true;
        }
        found = index;
    }
    freeifaddrs(list);
    return ambiguous ? 0 : found;
}

// Centiseconds as a timeval.
timeval toTimeval(int64_t cs) {
    if (cs < 0) {
        cs = 0;
    }
    timeval tv{};
    tv.tv_sec = cs / 100;
    tv.tv_usec = (cs % 100) * 10000;
    return tv;
}

// Sets the socket's send or receive time-out when it differs from the last.
void setSocketTimeout(int fd, int option, int64_t cs, int64_t* remembered) {
    if (*remembered == cs) {
        return;
    }
    timeval tv = toTimeval(cs);
    if (setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0) {
        *remembered = cs;
    }
}

// Releases the channel: socket, resolved address, datagram buffer, counters.
void closeChannel(TcpContext* c) {
    if (c->fd >= 0) {
        ::close(c->fd);
    }
    c->fd = -1;
    c->peer = {};
    c->peerLen = 0;
    std::vector<uint8_t>().swap(c->datagram);
    c->datagramOffset = 0;
    c->datagramFill = 0;
    c->datagramUsedUp = false;
    c->sendTimeoutCs = -1;
    c->receiveTimeoutCs = -1;
    c->mode = 0;
    c->isOpen = false;
}

// Resolves the host and makes the socket for the first entry; a transport
// error code.
int32_t zDoSocket(TcpContext* c, int socketType, uint16_t port) {
    std::string host = hostPart(c->address);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socketType;
    std::string service = port ? std::to_string(port) : std::string();
    addrinfo* result = nullptr;
    int rc = getaddrinfo(host.c_str(), port ? service.c_str() : nullptr, &hints, &result);
    if (rc != 0) {
        // Resolver codes are not error numbers; only a system error has one.
        return rc == EAI_SYSTEM && errno ? tavolibErrnoToTransportError(errno, false)
                                         : kTavoErrNoCause;
    }
    if (!result || result->ai_addrlen > sizeof c->peer) {
        freeaddrinfo(result);
        return kTavoErrNoCause;
    }
    std::memcpy(&c->peer, result->ai_addr, result->ai_addrlen);
    c->peerLen = result->ai_addrlen;
    int family = result->ai_family;
    int protocol = result->ai_protocol;
    freeaddrinfo(result);

    if (family == AF_INET6) {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&c->peer);
        sin6->sin6_scope_id = 0;
        if (IN6_IS_ADDR_LINKLOCAL(&sin6->sin6_addr) && c->address.find('%') != std::string::npos) {
            unsigned index = if_nametoindex(zonePart(c->address).c_str());
            sin6->sin6_scope_id = index ? index : onlyLinkLocalInterface();
        }
    }
    c->fd = ::socket(family, socketType | SOCK_CLOEXEC, protocol);
    if (c->fd < 0) {
        return tavolibErrnoToTransportError(errno, false);
    }
    return kTavoOK;
}

// Connects with a time-out in centiseconds; a transport error code.
int32_t zConnect(TcpContext* c, int64_t timeoutCs) {
    int flags = fcntl(c->fd, F_GETFL);
    if (flags < 0 || fcntl(c->fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        return tavolibErrnoToTransportError(errno, false);
    }
    int32_t result = kTavoOK;
    if (::connect(c->fd, reinterpret_cast<sockaddr*>(&c->peer), c->peerLen) != 0) {
        int err = errno;
        if (err == ECONNREFUSED) {
            result = kTavoErrRefusedAtOnce;
        } else if (err == ECONNRESET) {
            result = kTavoErrReset;
        } else {
            // Linux reports every TCP connect as in progress, even when the
            // refusal is already there (loopback, a host that answers at
            // once); a look without waiting tells "refused at once" apart
            // from a refusal that came while waiting.
            pollfd p{c->fd, POLLOUT, 0};
            int n = ::poll(&p, 1, 0);
            bool atOnce = n > 0;
            if (n == 0) {
                int ms = int(timeoutCs < 0 ? 0 : timeoutCs * 10);
                do {
                    n = ::poll(&p, 1, ms);
                } while (n < 0 && errno == EINTR);
            }
            if (n == 0) {
                result = kTavoErrTimeout;
            } else if (n < 0) {
                result = kTavoErrNoCause;
            } else {
                int pending = 0;
                socklen_t len = sizeof pending;
                getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &pending, &len);
                if (pending == ECONNREFUSED) {
                    result = atOnce ? kTavoErrRefusedAtOnce : kTavoErrRefused;
                } else {
                    result = tavolibErrnoToTransportError(pending, false);
                }
            }
        }
    }
    fcntl(c->fd, F_SETFL, flags);
    return result;
}

// Sends all of `text` on the job connection.
bool sendAll(TcpContext* c, const char* text, size_t length, int64_t timeoutCs) {
    setSocketTimeout(c->fd, SO_SNDTIMEO, timeoutCs, &c->sendTimeoutCs);
    while (length > 0) {
        ssize_t n = ::send(c->fd, text, length, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        text += n;
        length -= size_t(n);
    }
    return true;
}

// Sends one LPD command and reads its one-byte acknowledgement.
bool zCommand(TcpContext* c, const char* text, size_t length, int64_t timeoutCs) {
    if (!sendAll(c, text, length, timeoutCs)) {
        return false;
    }
    setSocketTimeout(c->fd, SO_RCVTIMEO, timeoutCs, &c->receiveTimeoutCs);
    uint8_t ack = 0xFF;
    ssize_t n;
    do {
        n = ::recv(c->fd, &ack, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 1 && ack == 0;
}

// The LPD job start (RFC 1179): receive job, control file, data file.
int32_t zJobOpen(TcpContext* c, int64_t timeoutCs) {
    std::string queue = queuePart(c->address);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    host[kLpdHostMax] = '\0';
    int job = int(getpid() % 1000);

    std::vector<char> buffer(kLpdCommandBufferSize);
    int n = std::snprintf(buffer.data(), buffer.size(), "\002%s\n", queue.c_str());
    if (n < 0 || size_t(n) >= buffer.size() || !zCommand(c, buffer.data(), size_t(n), timeoutCs)) {
        return kTavoErrRefusedAtOnce;
    }
    std::vector<char> control(kLpdCommandBufferSize);
    int controlLength = std::snprintf(control.data(), control.size(),
                                      "H%s\nP%s\nJ%s\nldfA%03d%s\nUdfA%03d%s\nN%s\n", host,
                                      kLpdUser, kLpdJobName, job, host, job, host, kLpdJobName);
    if (controlLength < 0 || size_t(controlLength) >= control.size()) {
        return kTavoErrNoCause;
    }
    n = std::snprintf(buffer.data(), buffer.size(), "\002%d cfA%.3d%s\n", controlLength, job, host);
    if (n < 0 || size_t(n) >= buffer.size() || !zCommand(c, buffer.data(), size_t(n), timeoutCs)) {
        return kTavoErrRefusedAtOnce;
    }
    // The control file goes out with its terminating NUL byte.
    if (!zCommand(c, control.data(), size_t(controlLength) + 1, timeoutCs)) {
        return kTavoErrRefusedAtOnce;
    }
    n = std::snprintf(buffer.data(), buffer.size(), "\003%s dfA%.3d%s\n", kLpdDataFileLength, job,
                      host);
    if (n < 0 || size_t(n) >= buffer.size() || !zCommand(c, buffer.data(), size_t(n), timeoutCs)) {
        return kTavoErrRefusedAtOnce;
    }
    return kTavoOK;
}

// True when the sender is the printer the channel was opened to (family,
// port and address; an IPv6 scope is not compared).
bool fromPrinter(const TcpContext* c, const sockaddr_storage& from) {
    if (from.ss_family != c->peer.ss_family) {
        return false;
    }
    if (from.ss_family == AF_INET) {
        auto* a = reinterpret_cast<const sockaddr_in*>(&from);
        auto* b = reinterpret_cast<const sockaddr_in*>(&c->peer);
        return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
    }
    if (from.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<const sockaddr_in6*>(&from);
        auto* b = reinterpret_cast<const sockaddr_in6*>(&c->peer);
        return a->sin6_port == b->sin6_port &&
               std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0;
    }
    return false;
}

// Hands out what is left of the current datagram.
void handOutDatagram(TcpContext* c, uint8_t* buffer, uint64_t* length) {
    size_t n = size_t(std::min<uint64_t>(*length, c->datagramFill));
    std::memcpy(buffer, c->datagram.data() + c->datagramOffset, n);
    c->datagramOffset += n;
    c->datagramFill -= n;
    c->datagramUsedUp = c->datagramFill == 0;
    *length = n;
}

// Reads on the datagram channel; one deadline for the whole read, so
// datagrams from others cannot keep it waiting past its time-out.
int32_t readDatagram(TcpContext* c, uint8_t* buffer, uint64_t* length, int64_t timeoutCs) {
    if (*length == 0) {
        c->datagramFill = 0;
        c->datagramOffset = 0;
        c->datagramUsedUp = false;
        return kTavoOK;
    }
    if (c->datagramFill > 0 || c->datagramUsedUp) {
        handOutDatagram(c, buffer, length);
        return kTavoOK;
    }
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutCs < 0 ? 0 : timeoutCs * 10);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{c->fd, POLLIN, 0};
        int n = ::poll(&p, 1, int(std::max<int64_t>(0, left.count())));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return kTavoErrTimeout;
        }
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        ssize_t got =
            ::recvfrom(c->fd, c->datagram.data(), c->datagram.size(), MSG_DONTWAIT | MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return kTavoErrTimeout;
        }
        if (!fromPrinter(c, from)) {
            continue;
        }
        if (size_t(got) >= kTavoDatagramBufferSize) {
            return kTavoErrNoCause;
        }
        if (got == 0) {
            return kTavoErrTimeout;
        }
        c->datagramOffset = 0;
        c->datagramFill = size_t(got);
        handOutDatagram(c, buffer, length);
        return kTavoOK;
    }
}

// Reads on the stream channel: bytes received, 4156 when none arrive in
// time, 4150 when the printer has closed the connection.
int32_t readStream(TcpContext* c, uint8_t* buffer, uint64_t* length, int64_t timeoutCs) {
    if (*length == 0) {
        return kTavoOK;
    }
    setSocketTimeout(c->fd, SO_RCVTIMEO, timeoutCs, &c->receiveTimeoutCs);
    for (;;) {
        ssize_t n = ::recv(c->fd, buffer, size_t(*length), 0);
        if (n > 0) {
            *length = uint64_t(n);
            return kTavoOK;
        }
        *length = 0;
        if (n == 0) {
            return kTavoErrReset;
        }
        if (errno != EINTR) {
            return tavolibErrnoToTransportError(errno, true);
        }
    }
}

} // namespace

// Translates a Linux error number into a transport error code.
int32_t tavolibErrnoToTransportError(int err, bool timedOut) {
    switch (err) {
    case 0:
        return kTavoOK;
    case EAGAIN:
        return timedOut ? kTavoErrTimeout : kTavoErrTryAgain;
    case ETIMEDOUT:
        return kTavoErrTimeout;
    case ECONNREFUSED:
        return kTavoErrRefused;
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
        return kTavoErrReset;
    case EPIPE:
        return kTavoErrBrokenPipe;
    case EBUSY:
        return kTavoErrBusy;
    default:
        break;
    }
    // Linux numbers that equal a fixed cause but mean something else.
    if (err == kTavoCauseTryAgain || err == kTavoCauseReset || err == kTavoCauseTimeout ||
        err == kTavoCauseRefused || err == kTavoCauseRefusedAtOnce) {
        return kTavoErrNoCause;
    }
    return kTavoErrBase | err;
}

// A context for the address; null without memory.
void* tavolibCreate(const char* address) {
    if (!address) {
        return nullptr;
    }
    auto* c = new (std::nothrow) TcpContext;
    if (c) {
        c->address = address;
    }
    return c;
}

// Releases everything the context holds; null accepted.
void tavolibDestroy(void* context) {
    auto* c = static_cast<TcpContext*>(context);
    if (!c) {
        return;
    }
    closeChannel(c);
    delete c;
}

// Opens the channel of `mode`.
int32_t tavolibOpen(void* context, int32_t mode, uint32_t port, uint8_t flag, void*, char** nameOut,
                    int64_t timeoutCs) {
    auto* c = static_cast<TcpContext*>(context);
    if (!c) {
        return kTavoErrNoCause;
    }
    if (nameOut) {
        *nameOut = nullptr;
    }
    if (c->isOpen) {
        closeChannel(c);
        return kTavoErrNoCause;
    }
    int32_t result;
    switch (mode) {
    case kTavoModeStream:
        result = zDoSocket(c, SOCK_STREAM, kTavoPortStream);
        if (result == kTavoOK) {
            result = zConnect(c, timeoutCs);
        }
        break;
    case kTavoModeDatagram:
        result = zDoSocket(c, SOCK_DGRAM, kTavoPortDatagram);
        if (result == kTavoOK) {
            int on = 1;
            setsockopt(c->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            setsockopt(c->fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
            c->datagram.assign(kTavoDatagramBufferSize, 0);
        }
        break;
    case kTavoModeJob: {
        uint32_t jobPort = flag ? port : kTavoPortLpd;
        if (jobPort == 0 || jobPort > 0xFFFF ||
            (jobPort == kTavoPortLpd && !queueNameIsSafe(queuePart(c->address)))) {
            return kTavoErrNoCause;
        }
        result = zDoSocket(c, SOCK_STREAM, uint16_t(jobPort));
        if (result == kTavoOK) {
            result = zConnect(c, timeoutCs);
        }
        if (result == kTavoOK && jobPort == kTavoPortLpd) {
            result = zJobOpen(c, timeoutCs);
        }
        break;
    }
    default:
        return kTavoErrNoCause;
    }
    if (result != kTavoOK) {
        closeChannel(c);
        return result;
    }
    c->mode = mode;
    c->isOpen = true;
    if (nameOut) {
        *nameOut = strdup(c->address.c_str());
    }
    return kTavoOK;
}

// Reads from the open channel.
int32_t tavolibRead(void* context, uint32_t, uint8_t* buffer, uint64_t* length, int64_t timeoutCs) {
    auto* c = static_cast<TcpContext*>(context);
    if (!c || !buffer || !length || !c->isOpen) {
        return kTavoErrNoCause;
    }
    switch (c->mode) {
    case kTavoModeDatagram:
        return readDatagram(c, buffer, length, timeoutCs);
    case kTavoModeStream:
        return readStream(c, buffer, length, timeoutCs);
    default:
        return kTavoErrNoCause; // the job channel is not read
    }
}

// Writes to the open channel.
int32_t tavolibWrite(void* context, uint32_t, const uint8_t* buffer, uint64_t* length,
                     int64_t timeoutCs) {
    auto* c = static_cast<TcpContext*>(context);
    if (!c || !buffer || !length || !c->isOpen) {
        return kTavoErrNoCause;
    }
    if (c->mode == kTavoModeDatagram) {
        ssize_t n = ::sendto(c->fd, buffer, size_t(*length), MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&c->peer), c->peerLen);
        int err = errno;
        *length = n > 0 ? uint64_t(n) : 0;
        if (n > 0) {
            return kTavoOK;
        }
        return n < 0 && err == EPIPE ? kTavoErrBrokenPipe : kTavoErrTimeout;
    }
    if (c->mode == kTavoModeJob || c->mode == kTavoModeStream) {
        setSocketTimeout(c->fd, SO_SNDTIMEO, timeoutCs, &c->sendTimeoutCs);
        ssize_t n;
        do {
            n = ::send(c->fd, buffer, size_t(*length), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        int err = errno;
        *length = n > 0 ? uint64_t(n) : 0;
        if (n > 0) {
            return kTavoOK;
        }
        // Nothing sent is never success: the caller would spin or lose data.
        return n == 0 ? kTavoErrTimeout : tavolibErrnoToTransportError(err, true);
    }
    return kTavoErrNoCause;
}

// Closes the open channel; -1 for a null context.
int32_t tavolibClose(void* context, uint32_t) {
    auto* c = static_cast<TcpContext*>(context);
    if (!c) {
        return kTavoErrNoCause;
    }
    closeChannel(c);
    return kTavoOK;
}
