// The transport dispatch and the TCP/IP transport over real loopback
// sockets. Peers here are plain sockets bound to this executable's own
// loopback addresses.

#include "tavo_tcpip/tavolib.h"
#include "tavowrapper/tavowrapperPrivate.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A socket of `type` bound to address:port (listening for streams).
int boundSocket(int type, const std::string& address, uint16_t port, int backlog = 8) {
    int fd = ::socket(AF_INET, type, 0);
    int on = 1;
    // Lets a test bind the port again while connections of an earlier run still linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    // An EXPECT, because ASSERT needs a function returning void; after a failed bind the
    // descriptor is still returned.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << std::strerror(errno);
    if (type == SOCK_STREAM) {
        ::listen(fd, backlog);
    }
    return fd;
}

// Closes its socket at the end of the scope, also when a failed ASSERT leaves the test early.
struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

// Receives one datagram; the sender's address in *from.
std::vector<uint8_t> receiveFrom(int fd, sockaddr_in* from) {
    // Larger than the biggest UDP payload, so a datagram is never cut here.
    std::vector<uint8_t> buf(65536);
    socklen_t len = sizeof *from;
    ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(from), &len);
    // A receive error and an empty datagram both come back as an empty vector.
    buf.resize(n > 0 ? size_t(n) : 0);
    return buf;
}

// Sends `bytes` from `fd` to `to`.
void sendTo(int fd, const std::vector<uint8_t>& bytes, const sockaddr_in& to) {
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

} // namespace

TEST(TavoDispatch, PrefixesAreExactAndCaseSensitive) {
    struct Row {
        const char* uri;
        TavoSignature signature;
        const char* address;
    } rows[] = {
        {"net:10.0.0.5", TavoSignature::TcpIp, "10.0.0.5"},
        {"net6:fe80::1%en0", TavoSignature::TcpIp, "fe80::1%en0"},
        {"mdns:printer.local", TavoSignature::TcpIp, "printer.local"},
        {"usb://MFG/MDL?serial=1", TavoSignature::Usb, "MFG/MDL?serial=1"},
        {"notuse:host/", TavoSignature::NotUse, "host/"},
        {"USB://MFG/MDL", TavoSignature::None, ""},
        {"NET:10.0.0.5", TavoSignature::None, ""},
        {"net6", TavoSignature::None, ""},
        {"", TavoSignature::None, ""},
    };
    // Both lookups must agree: a URI without a known prefix has the signature None and also an
    // empty address. "net6" shows that the colon belongs to the prefix.
    for (const auto& r : rows) {
        EXPECT_EQ(LocalGetIOSignatureFromVbrdUri(r.uri), r.signature) << r.uri;
        EXPECT_EQ(LocalVbrdUriToPrinterAddress(r.uri), r.address) << r.uri;
    }
    EXPECT_EQ(LocalGetIOSignatureFromVbrdUri(nullptr), TavoSignature::None);
    // This prefix is recognised by the lookup above, yet no transport object is made for it.
    EXPECT_EQ(tavoCreate("notuse:host/"), nullptr);
    EXPECT_EQ(tavoCreate("USB://x"), nullptr);
    EXPECT_EQ(tavoCreate(nullptr), nullptr);
    TavoObject* usb = tavoCreate("usb://x"); // made without looking for the printer
    EXPECT_NE(usb, nullptr);
    tavoDestroy(usb);
    TavoObject* net = tavoCreate("net:127.0.0.1");
    ASSERT_NE(net, nullptr);
    tavoDestroy(net);
    tavoDestroy(nullptr);
}

namespace {
// Shared by all the fakes. Its address also serves as the non-null context that fakeCreate
// returns.
int g_calls = 0;
// Fake transport operations that only count their calls.
void* fakeCreate(const char*) {
    return &g_calls;
}
// Returning the running count lets a test see both the order of the calls and that the dispatcher
// hands the transport's result back unchanged.
int32_t fakeOpen(void*, int32_t, uint32_t, uint8_t, void*, char**, int64_t) {
    return ++g_calls;
}
int32_t fakeRead(void*, uint32_t, uint8_t*, uint64_t*, int64_t) {
    return ++g_calls;
}
int32_t fakeWrite(void*, uint32_t, const uint8_t*, uint64_t*, int64_t) {
    return ++g_calls;
}
int32_t fakeClose(void*, uint32_t) {
    return ++g_calls;
}
void fakeDestroy(void*) {
    ++g_calls;
}
} // namespace

TEST(TavoDispatch, MissingArgumentsAreRefusedBeforeTheTransport) {
    TavoTable table{nullptr, fakeCreate, fakeOpen, fakeRead, fakeWrite, fakeClose, fakeDestroy};
    TavoObject* o = tavoCreateWithTable(table, "x");
    ASSERT_NE(o, nullptr);
    uint8_t buf[4];
    uint64_t len = 4;
    // The seven refused calls must leave the count at 0. The accepted ones then return 1 for open,
    // 2 for read, 3 for write and 4 for close, and destroy brings the count to 5.
    g_calls = 0;
    EXPECT_EQ(tavoRead(o, 1, buf, nullptr, 10), -1);
    EXPECT_EQ(tavoRead(o, 1, nullptr, &len, 10), -1);
    EXPECT_EQ(tavoWrite(o, 1, nullptr, &len, 10), -1);
    EXPECT_EQ(tavoWrite(o, 1, buf, nullptr, 10), -1);
    EXPECT_EQ(tavoOpen(nullptr, 1, 0, 0, nullptr, nullptr, 10), -1);
    EXPECT_EQ(tavoRead(nullptr, 1, buf, &len, 10), -1);
    EXPECT_EQ(tavoClose(nullptr, 1), -1);
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(tavoOpen(o, 1, 0, 0, nullptr, nullptr, 10), 1);
    EXPECT_EQ(tavoRead(o, 1, buf, &len, 10), 2);
    EXPECT_EQ(tavoWrite(o, 1, buf, &len, 10), 3);
    EXPECT_EQ(tavoClose(o, 1), 4);
    tavoDestroy(o);
    EXPECT_EQ(g_calls, 5);
}

TEST(TavoTcpip, LinuxErrorNumbersNeverPassAsFixedCauses) {
    // With the usual Linux numbers, EDEADLK is 35, and 0x1000 | 35 is 4131, the code wanted for
    // EAGAIN. ENOSTR (60), ENODATA (61) and EXFULL (54) would likewise land on 4156, 4157 and
    // 4150. They must give -1 instead, while EHOSTUNREACH (113) meets no fixed code and passes
    // through as 4209.
    struct Row {
        int err;
        bool timedOut;
        int32_t want;
    } rows[] = {
        {EAGAIN, true, 4156},
        {EAGAIN, false, 4131},
        {ETIMEDOUT, false, 4156},
        {ECONNREFUSED, false, 4157},
        {ECONNRESET, false, 4150},
        {ENOTCONN, false, 4150},
        {EPIPE, false, 4128},
        {EBUSY, false, 4112},
        {EDEADLK, false, -1},
        {ENOSTR, false, -1},
        {ENODATA, false, -1},
        {EXFULL, false, -1},
        {EHOSTUNREACH, false, 0x1000 | EHOSTUNREACH},
        {0, false, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(tavolibErrnoToTransportError(r.err, r.timedOut), r.want) << r.err;
    }
}

TEST(TavoTcpip, DatagramIsHandedOutInPiecesAndForeignSendersAreIgnored) {
    std::string printer = orv::test::loopbackAddress(2);
    std::string stranger = orv::test::loopbackAddress(3);
    int peer = boundSocket(SOCK_DGRAM, printer, kTavoPortDatagram);
    int other = boundSocket(SOCK_DGRAM, stranger, kTavoPortDatagram);
    Closer c1{peer}, c2{other};

    TavoObject* o = tavoCreate(("net:" + printer).c_str());
    ASSERT_EQ(tavoOpen(o, 1, 0xFFFFFFFF, 0, nullptr, nullptr, 100), 0);
    uint8_t hello[3] = {1, 2, 3};
    uint64_t len = sizeof hello;
    ASSERT_EQ(tavoWrite(o, 1, hello, &len, 30), 0);
    EXPECT_EQ(len, 3u);
    // The client's port is learned from the datagram it sent, so the write has to come before the
    // peers can send anything to it.
    sockaddr_in client{};
    EXPECT_EQ(receiveFrom(peer, &client), std::vector<uint8_t>(hello, hello + 3));

    // Sent ahead of the real reply, so that a client which failed to check the sender would hand
    // out 0xEE bytes in the first read.
    sendTo(other, std::vector<uint8_t>(50, 0xEE), client); // not the printer
    std::vector<uint8_t> reply(300);
    // The pattern wraps at 256, so byte 256 is 0 and byte 299 is 43. Lost or repeated bytes at the
    // seam between the two reads would break the comparison.
    for (size_t i = 0; i < reply.size(); ++i) {
        reply[i] = uint8_t(i);
    }
    sendTo(peer, reply, client);

    std::vector<uint8_t> got(300);
    len = 20;
    ASSERT_EQ(tavoRead(o, 1, got.data(), &len, 100), 0);
    EXPECT_EQ(len, 20u);
    // The remaining 300 - 20 = 280 bytes come from the same datagram, as the peer sent only one.
    len = 280;
    ASSERT_EQ(tavoRead(o, 1, got.data() + 20, &len, 100), 0);
    EXPECT_EQ(len, 280u);
    EXPECT_EQ(got, reply);
    // The datagram is used up: reads report 0 bytes until it is released.
    len = 10;
    ASSERT_EQ(tavoRead(o, 1, got.data(), &len, 5), 0);
    EXPECT_EQ(len, 0u);
    // A read of length zero releases the used-up datagram. Only after it does the next read wait
    // for a new one, and so time out with 4156 instead of reporting 0 bytes.
    len = 0;
    ASSERT_EQ(tavoRead(o, 1, got.data(), &len, 5), 0);
    len = 10;
    EXPECT_EQ(tavoRead(o, 1, got.data(), &len, 5), 4156); // nothing more from the printer

    // A second open fails and closes the first channel.
    EXPECT_EQ(tavoOpen(o, 1, 0xFFFFFFFF, 0, nullptr, nullptr, 100), -1);
    len = 10;
    EXPECT_EQ(tavoRead(o, 1, got.data(), &len, 5), -1);
    tavoDestroy(o);
}

TEST(TavoTcpip, StreamConnectOutcomes) {
    std::string closed = orv::test::loopbackAddress(4);
    TavoObject* o = tavoCreate(("net:" + closed).c_str());
    EXPECT_EQ(tavoOpen(o, 2, 0, 0, nullptr, nullptr, 100), 4203); // nobody listens
    tavoDestroy(o);

    // A listener whose queue is full drops further connection attempts.
    std::string full = orv::test::loopbackAddress(5);
    // Nothing ever accepts from this listener, so each completed connection keeps its place in the
    // queue.
    int l = boundSocket(SOCK_STREAM, full, kTavoPortStream, 0);
    Closer cl{l};
    std::vector<TavoObject*> filling;
    int32_t last = 0;
    // Even with a backlog of 0 Linux queues a connection or so, hence up to four attempts until
    // one times out. The clients stay open in `filling`, since destroying them early could make
    // room.
    for (int i = 0; i < 4 && last != 4156; ++i) {
        filling.push_back(tavoCreate(("net:" + full).c_str()));
        last = tavoOpen(filling.back(), 2, 0, 0, nullptr, nullptr, 10);
    }
    EXPECT_EQ(last, 4156);
    for (auto* f : filling) {
        tavoDestroy(f);
    }
}

TEST(TavoTcpip, StreamReadReportsTimeoutAndClosedPeer) {
    std::string addr = orv::test::loopbackAddress(6);
    int l = boundSocket(SOCK_STREAM, addr, kTavoPortStream);
    Closer cl{l};
    TavoObject* o = tavoCreate(("net:" + addr).c_str());
    ASSERT_EQ(tavoOpen(o, 2, 0, 0, nullptr, nullptr, 100), 0);
    // The kernel completes the handshake from the listen queue, so the open above succeeds before
    // this accept and one thread can play both sides.
    int server = ::accept(l, nullptr, nullptr);
    uint8_t buf[8];
    uint64_t len = sizeof buf;
    // A timeout must also set the length to 0, so the caller doesn't take the 8 it passed in for
    // received bytes.
    EXPECT_EQ(tavoRead(o, 2, buf, &len, 5), 4156);
    EXPECT_EQ(len, 0u);
    ::send(server, "abc", 3, 0);
    len = sizeof buf;
    ASSERT_EQ(tavoRead(o, 2, buf, &len, 50), 0);
    // A short read is a success: 3 of the 8 bytes asked for are returned without waiting for the
    // rest.
    EXPECT_EQ(len, 3u);
    ::close(server);
    len = sizeof buf;
    // The data was drained before the peer closed, so this is an orderly end of stream; it gives
    // the same 4150 as ECONNRESET in the error table.
    EXPECT_EQ(tavoRead(o, 2, buf, &len, 50), 4150);
    EXPECT_EQ(len, 0u);
    tavoDestroy(o);
}

TEST(TavoTcpip, RawJobChannelSendsNothingBeforeTheData) {
    std::string addr = orv::test::loopbackAddress(7);
    int l = boundSocket(SOCK_STREAM, addr, 9100);
    Closer cl{l};
    TavoObject* o = tavoCreate(("net:" + addr).c_str());
    // The 1 after the port selects the raw channel. LpdJobStartDialogue passes the same 9100 with
    // a 0 there and talks to the LPD port instead.
    ASSERT_EQ(tavoOpen(o, 0, 9100, 1, nullptr, nullptr, 500), 0);
    uint64_t len = 4;
    ASSERT_EQ(tavoWrite(o, 0, reinterpret_cast<const uint8_t*>("JOB!"), &len, 500), 0);
    EXPECT_EQ(len, 4u);
    uint8_t buf[8];
    len = sizeof buf;
    EXPECT_EQ(tavoRead(o, 0, buf, &len, 5), -1); // the job channel is write-only
    // Must come before the recv below: MSG_WAITALL waits for all 16 bytes or the end of the
    // stream, and only this close supplies that end after 4 bytes.
    EXPECT_EQ(tavoClose(o, 0), 0);
    int server = ::accept(l, nullptr, nullptr);
    char got[16] = {};
    EXPECT_EQ(::recv(server, got, sizeof got, MSG_WAITALL), 4);
    EXPECT_STREQ(got, "JOB!");
    ::close(server);
    tavoDestroy(o);
}

namespace {

// An LPD peer on port 515: answers each command with `ack` and records what
// it received until the client closes.
struct LpdPeer {
    int listener;
    // Written by the peer's thread without a lock, so it may be read only after that thread was
    // joined.
    std::string received;
    std::thread thread;
    LpdPeer(const std::string& addr, uint8_t firstAck)
        : listener(boundSocket(SOCK_STREAM, addr, kTavoPortLpd)) {
        thread = std::thread([this, firstAck] {
            int fd = ::accept(listener, nullptr, nullptr);
            // Reached when the destructor shuts the listener down before a client has come.
            if (fd < 0) {
                return;
            }
            char buf[4096];
            uint8_t ack = firstAck;
            for (;;) {
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    break;
                }
                received.append(buf, size_t(n));
                // Acknowledge each command line or the control file's NUL.
                if (buf[n - 1] == '\n' || buf[n - 1] == '\0') {
                    ::send(fd, &ack, 1, MSG_NOSIGNAL);
                    // Only the first answer carries `firstAck`; later commands are accepted with
                    // 0.
                    ack = 0;
                }
            }
            ::close(fd);
        });
    }
    // Shutting the listener down wakes a blocked accept, so the join can't hang if no client
    // connected. The descriptor is closed last, when the thread no longer uses it.
    ~LpdPeer() {
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }
};

} // namespace

TEST(TavoTcpip, LpdJobStartDialogue) {
    if (!orv::test::runningAsRoot()) {
        GTEST_SKIP() << "port 515 needs root";
    }
    std::string addr = orv::test::loopbackAddress(8);
    std::string received;
    {
        LpdPeer peer(addr, 0);
        TavoObject* o = tavoCreate(("net:" + addr).c_str());
        ASSERT_EQ(tavoOpen(o, 0, 9100, 0, nullptr, nullptr, 200), 0);
        uint64_t len = 4;
        ASSERT_EQ(tavoWrite(o, 0, reinterpret_cast<const uint8_t*>("DATA"), &len, 200), 0);
        // Closes the connection, which ends the peer's receive loop; without it the join below
        // would wait forever.
        tavoDestroy(o);
        peer.thread.join();
        // The destructor joins once more, and joining a thread that isn't joinable throws, so an
        // empty thread takes its place.
        peer.thread = std::thread([] {});
        received = peer.received;
    }
    // The address names no queue, so the command that starts the job carries the queue name
    // Orvane.
    EXPECT_EQ(received.rfind("\002Orvane\n", 0), 0u) << received;
    EXPECT_NE(received.find("PMacUser\nJuntitled\n"), std::string::npos);
    // The data file is announced with this fixed count, not with the 4 bytes that are really
    // written.
    EXPECT_NE(received.find("\003125899906843000 dfA"), std::string::npos);
    EXPECT_EQ(received.substr(received.size() - 4), "DATA");

    // The first peer's listener was closed with its scope, so the port is free again. A refusal of
    // the first command gives 4203, as does a port where nobody listens.
    LpdPeer refusing(addr, 1);
    TavoObject* o = tavoCreate(("net:" + addr).c_str());
    EXPECT_EQ(tavoOpen(o, 0, 0, 0, nullptr, nullptr, 200), 4203);
    tavoDestroy(o);
}

TEST(TavoTcpip, LpdQueueNamesThatCouldInjectCommandsAreRefused) {
    // The queue is checked before anything is sent, so no peer is needed.
    for (const char* address : {"127.0.0.1/q\n\002evil", "127.0.0.1/a b", "127.0.0.1/\x7f"}) {
        void* c = tavolibCreate(address);
        // In the LPD protocol a newline ends a command line and a space separates its operands, so
        // neither can be part of a queue name; the last address covers the DEL control character.
        EXPECT_EQ(tavolibOpen(c, 0, 0, 0, nullptr, nullptr, 10), -1) << address;
        tavolibDestroy(c);
    }
}
