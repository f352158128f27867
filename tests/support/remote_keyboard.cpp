/*
 * Acts as a small remote-framebuffer client: it connects over loopback, retrying while the server
 * starts, goes through the handshake and then writes key events. The socket is the only state, and
 * it must have come through a successful connect before keys are pressed. Replies are checked by
 * length and value, so a server that closes or stays silent ends in false.
 */
#include "remote_keyboard.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::test {

namespace {

// Big-endian word at `at`. A short reply gives 0xffffffff, which fails each check made on it
// below.
uint32_t word(const std::string& b, size_t at) {
    return b.size() < at + 4 ? 0xffffffffu
                             : uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
                                   uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

} // namespace

// Binding to port 0 lets the system choose. The socket is closed before returning, so the port is
// not reserved; 0 means failure.
uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

RemoteKeyboard::~RemoteKeyboard() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool RemoteKeyboard::connect(uint16_t port, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        // Bounds each receive to five seconds, so a server that accepts but never answers cannot
        // hang the test.
        timeval timeout{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            // A refused handshake is final; only failed connections are retried.
            return handshake();
        }
        ::close(fd_);
        fd_ = -1;
        QTest::qWait(100);
    }
    return false;
}

bool RemoteKeyboard::press(uint32_t keysym) {
    for (char down : {1, 0}) {
        // Message type 4, the down flag, two padding bytes, then the key symbol high byte first:
        // Return ends in ff 0d.
        const char event[8] = {
            4, down, 0, 0, char(keysym >> 24), char(keysym >> 16), char(keysym >> 8), char(keysym)};
        if (!write(event, sizeof event)) {
            return false;
        }
    }
    return true;
}

bool RemoteKeyboard::write(const char* bytes, size_t n) {
    return fd_ >= 0 && ::send(fd_, bytes, n, MSG_NOSIGNAL) == ssize_t(n);
}

std::string RemoteKeyboard::read(size_t n) {
    std::string out;
    char buffer[256];
    // Gathers split replies; on close, error or timeout the result is shorter than n.
    while (out.size() < n) {
        const ssize_t got = ::recv(fd_, buffer, std::min(n - out.size(), sizeof buffer), 0);
        if (got <= 0) {
            break;
        }
        out.append(buffer, size_t(got));
    }
    return out;
}

bool RemoteKeyboard::handshake() {
    const std::string version = read(12);
    // Echoing the server's own version settles on the protocol it offered.
    if (version.rfind("RFB 003.", 0) != 0 || !write(version.data(), version.size())) {
        return false;
    }
    if (version.rfind("RFB 003.003", 0) == 0) {
        if (word(read(4), 0) != 1) { // the server's choice: no security
            return false;
        }
    } else {
        const std::string count = read(1);
        // A count of zero reads an empty list and fails here. Otherwise type 1, no security, must
        // be offered and is chosen, and the result word must be 0.
        if (count.empty() || read(uint8_t(count[0])).find('\x01') == std::string::npos ||
            !write("\x01", 1) || word(read(4), 0) != 0) {
            return false;
        }
    }
    if (!write("\x01", 1)) { // shared
        return false;
    }
    // The fixed part is 24 bytes with the name length at offset 20. The name is read too, so that
    // it does not stay in the stream.
    const std::string init = read(24);
    const uint32_t nameLength = word(init, 20);
    return init.size() == 24 && nameLength < 4096 && read(nameLength).size() == nameLength;
}

} // namespace orv::test
