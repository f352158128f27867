// Carries the simulated printer's protocol over the in-process IEEE 1284.4
// printer: management packets on channel 0x20 go to its UDP port one packet
// per datagram, channel 0x30 is its binary-resource TCP stream, and what it
// answers comes back on the same channel. Job data on channel 0x10 is kept
// for the test to read.
#pragma once

#include "usb_fake.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace usbfake {

class SimBridge {
public:
    SimBridge(Peer1284& peer, const std::string& address, uint16_t udpPort = 47545,
              uint16_t tcpPort = 9007);
    ~SimBridge();
    // The job data received on channel 0x10 so far.
    std::vector<uint8_t> jobBytes();
    SimBridge(const SimBridge&) = delete;
    SimBridge& operator=(const SimBridge&) = delete;

private:
    void run();

    Peer1284& peer_;
    int udp_ = -1;
    int tcp_ = -1;
    std::vector<uint8_t> management_; // bytes of a management packet not yet whole
    std::mutex jobLock_;
    std::vector<uint8_t> job_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace usbfake
