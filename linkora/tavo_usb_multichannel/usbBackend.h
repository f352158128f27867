// The small USB interface the printer transport and discovery work through:
// enumerate the interfaces present, send control requests, claim an
// interface and move bulk data. The real backend is libusb-1.0; tests put a
// scripted backend in its place (setUsbBackend).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace usbio {

// Backend status codes: 0 or a negative code with libusb's numbering, so the
// libusb backend passes its errors through unchanged.
constexpr int kUsbOK = 0;
constexpr int kUsbErrIO = -1;
constexpr int kUsbErrAccess = -3;
constexpr int kUsbErrNoDevice = -4;
constexpr int kUsbErrNotFound = -5;
constexpr int kUsbErrBusy = -6;
constexpr int kUsbErrTimeout = -7;
constexpr int kUsbErrPipe = -9;
constexpr int kUsbErrNoMem = -11;
constexpr int kUsbErrOther = -99;

// USB printer class and the requests made of printers.
constexpr uint8_t kUsbClassPrinter = 7;
constexpr uint8_t kUsbSubClassPrinter = 1;
constexpr uint8_t kUsbRequestTypeClassIn = 0xA1;    // class request, interface, device-to-host
constexpr uint8_t kUsbRequestTypeStandardIn = 0x80; // standard request, device, device-to-host
constexpr uint8_t kUsbRequestGetDeviceId = 0;
constexpr uint8_t kUsbRequestGetDescriptor = 6;
constexpr uint16_t kUsbDescriptorDevice = 0x0100;
constexpr uint16_t kUsbDescriptorString = 0x0300;
constexpr uint16_t kUsbLanguageEnglishUS = 0x0409;
// Offsets in the 18-byte device descriptor of the string indexes.
constexpr size_t kUsbDeviceDescManufacturer = 14;
constexpr size_t kUsbDeviceDescProduct = 15;
constexpr size_t kUsbDeviceDescSerial = 16;
constexpr size_t kUsbDeviceDescLength = 18;

// One interface (alternate setting) of a device present on the bus.
struct UsbInterfaceInfo {
    uint64_t id = 0; // the backend's own name for the interface
    uint8_t interfaceClass = 0;
    uint8_t interfaceSubClass = 0;
    uint8_t interfaceProtocol = 0;
    uint8_t configurationValue = 0;
    uint8_t interfaceNumber = 0;
    uint8_t alternateSetting = 0;
};

// One endpoint of a claimed interface.
struct UsbEndpointInfo {
    uint8_t address = 0; // with the direction bit 0x80 for IN
    bool in = false;
    bool bulk = false;
};

// An interface held exclusively; released when destroyed.
class UsbClaimedInterface {
public:
    virtual ~UsbClaimedInterface() = default;
    // The interface's endpoints; a status other than 0 when they cannot be read.
    virtual int endpoints(std::vector<UsbEndpointInfo>* out) = 0;
    // One bulk transfer; *transferred is set even on a time-out.
    virtual int bulkTransfer(uint8_t endpoint, uint8_t* data, size_t length, size_t* transferred,
                             unsigned timeoutMs) = 0;
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;
    // Every interface of every device present now, in enumeration order.
    virtual int enumerate(std::vector<UsbInterfaceInfo>* out) = 0;
    // A control request on the device's default pipe; *length in: buffer size,
    // out: bytes transferred (written only on success).
    virtual int controlRequest(const UsbInterfaceInfo& intf, uint8_t requestType, uint8_t request,
                               uint16_t value, uint16_t index, uint8_t* data, uint16_t* length,
                               unsigned timeoutMs) = 0;
    // Claims the interface for bulk transfers; kUsbErrBusy when another client holds it.
    virtual int claim(const UsbInterfaceInfo& intf, std::unique_ptr<UsbClaimedInterface>* out) = 0;
};

// The backend in use: libusb unless a test has set another.
UsbBackend& usbBackend();
// Puts `backend` in place of libusb (null: back to libusb). For tests.
void setUsbBackend(UsbBackend* backend);
// The libusb-1.0 backend.
UsbBackend& libusbBackend();

} // namespace usbio
