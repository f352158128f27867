/*
 * Joins the fake printer's channels to two sockets and a job buffer. Services registered on the
 * peer take the bytes the host sends: they cut management data into whole packets for UDP, pass
 * resource data straight to TCP and append job data under a lock. Answers take the other way,
 * through one thread that polls both sockets and delivers what arrives to the matching channel.
 */
#include "usb_sim_bridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace usbfake {
namespace {

constexpr uint8_t kJobChannel = 0x10;
constexpr uint8_t kManagementChannel = 0x20;
constexpr uint8_t kResourceChannel = 0x30;
constexpr size_t kPacketHeader = 20;
constexpr size_t kDataLengthOffset = 8;

// A socket of `type` connected to address:port, or -1.
int connectTo(int type, const std::string& address, uint16_t port) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SimBridge::SimBridge(Peer1284& peer, const std::string& address, uint16_t udpPort, uint16_t tcpPort)
    : peer_(peer) {
    udp_ = connectTo(SOCK_DGRAM, address, udpPort);
    tcp_ = connectTo(SOCK_STREAM, address, tcpPort);
    peer_.setService(kManagementChannel, [this](const std::vector<uint8_t>& bytes) {
        management_.insert(management_.end(), bytes.begin(), bytes.end());
        while (management_.size() >= kPacketHeader) {
            // The length field is big-endian and leaves out the 20-byte header: bytes 0x01 0x02 at
            // offset 8 mean 258 data bytes and a packet of 278. A shorter buffer waits for the
            // next call, and several packets in one call go out as separate datagrams.
            size_t length = kPacketHeader + ((management_[kDataLengthOffset] << 8) |
                                             management_[kDataLengthOffset + 1]);
            if (management_.size() < length) {
                break;
            }
            send(udp_, management_.data(), length, MSG_NOSIGNAL);
            management_.erase(management_.begin(), management_.begin() + std::ptrdiff_t(length));
        }
        // The empty reply means nothing is answered at once; the simulator's answer comes later
        // through run().
        return std::vector<uint8_t>();
    });
    peer_.setService(kResourceChannel, [this](const std::vector<uint8_t>& bytes) {
        send(tcp_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return std::vector<uint8_t>();
    });
    peer_.setService(kJobChannel, [this](const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> lk(jobLock_);
        job_.insert(job_.end(), bytes.begin(), bytes.end());
        return std::vector<uint8_t>();
    });
    // Started last, because run() uses the sockets opened above.
    thread_ = std::thread([this] { run(); });
}

std::vector<uint8_t> SimBridge::jobBytes() {
    std::lock_guard<std::mutex> lk(jobLock_);
    return job_;
}

SimBridge::~SimBridge() {
    // The thread must have ended before the sockets close, since it polls and reads them. It sees
    // the flag after at most one 20 ms poll wait plus any delivery under way.
    stop_ = true;
    thread_.join();
    for (int fd : {udp_, tcp_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void SimBridge::run() {
    // Larger than the biggest UDP payload, so one recv takes a whole datagram without cutting it.
    std::vector<uint8_t> buf(70000);
    while (!stop_) {
        // A socket that failed to connect is -1 here, and poll ignores negative descriptors, so
        // the other one still works.
        pollfd fds[2] = {{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
        if (poll(fds, 2, 20) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) {
                continue;
            }
            ssize_t n = recv(fds[i].fd, buf.data(), buf.size(), 0);
            if (n > 0) {
                peer_.deliver(i == 0 ? kManagementChannel : kResourceChannel,
                              std::vector<uint8_t>(buf.begin(), buf.begin() + n));
            }
        }
    }
}

} // namespace usbfake
