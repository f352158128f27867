// Helpers of the device-service tests that talk to simulated printers
// through the DVK_ interface: tickets, measurement mode, job data, and a
// USB backend with a simulated printer behind its pipes.
#pragma once

#include "linkora/DVKLibrary.h"
#include "linkora_test_support.h"
#include "usb_sim_bridge.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dvktest {

// A full ticket key: the vendor prefix, ".pwl." and the attribute name.
inline std::string key(const char* name) {
    return std::string(LINKORA_KEY_PREFIX) + name;
}

// A request and a response ticket, disposed together.
struct Tickets : linkora::test::Tickets {
    // A number of the response; INT32_MIN when it is not there.
    int32_t number(const char* name) { return responseNumber(key(name).c_str(), INT32_MIN); }
    // A string of the response; empty when it is not there.
    std::string text(const char* name) {
        char buffer[256] = {};
        DVK_TicketGetCString(response, key(name).c_str(), buffer, sizeof buffer);
        return buffer;
    }
};

// The model read through an administration context; empty when the get fails.
inline std::string readModel(CLibContext* admin) {
    Tickets t;
    DVK_TicketSetAttribute(t.request, key("ComponentModel").c_str(), kDVKTypeCString);
    return DVK_AdminGetInfo(admin, t.request, t.response) == 0 ? t.text("ComponentModel") : "";
}

// What measurement mode on or off answered: the get's result, the
// printer's result byte, and the port and channel it named.
struct ModeAnswer {
    int32_t rc = -1;
    int32_t result = -1;
    int32_t port = -1;
    int32_t channel = -1;
};

// Switches measurement mode on (true) or off through an administration context.
inline ModeAnswer changeMode(CLibContext* admin, bool on) {
    Tickets t;
    DVK_TicketSetAttribute(t.request, key(on ? "WQDChangeModeOn" : "WQDChangeModeOff").c_str(),
                           kDVKTypeSInt32);
    ModeAnswer a;
    a.rc = DVK_AdminGetInfo(admin, t.request, t.response);
    a.result = t.number("WQDChangeModeResult");
    a.port = t.number("WQDChangeModePortNumber");
    a.channel = t.number("WQDChangeModeChannelNumber");
    return a;
}

// Bytes with a pattern that shows a lost or reordered block.
inline std::vector<uint8_t> jobData(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) {
        data[i] = uint8_t(i * 131 + i / 251);
    }
    return data;
}

// Sends all of `data` in blocks of `block`; the first failure is returned.
inline int32_t sendAll(CLibContext* job, const std::vector<uint8_t>& data, size_t block) {
    for (size_t at = 0; at < data.size();) {
        uint32_t length = uint32_t(std::min(block, data.size() - at));
        uint32_t sub = 0;
        int32_t rc = DVK_JobSend(job, data.data() + at, &length, 0, &sub);
        if (rc != 0) {
            return rc;
        }
        at += length;
    }
    return 0;
}

// The USB printer of these tests: its device ID and the device URI naming it.
constexpr char kUsbDeviceId[] = "MFG:Maker;MDL:Model A;SERN:X1;";
constexpr char kUsbDeviceUri[] = "usb://Maker/Model%20A?serial=X1";

// A USB backend with the simulated printer behind its bulk pipes.
struct UsbPrinter {
    usbfake::Backend backend;
    std::shared_ptr<usbfake::Peer1284> peer = std::make_shared<usbfake::Peer1284>();
    std::unique_ptr<usbfake::SimBridge> bridge;
    explicit UsbPrinter(const std::string& simAddress) {
        backend.addPrinter(kUsbDeviceId, peer);
        bridge = std::make_unique<usbfake::SimBridge>(*peer, simAddress);
    }
};

} // namespace dvktest
