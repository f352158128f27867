// What a USB printer sends over its IEEE 1284.4 channels is outside input:
// any bytes must give packets or a result code, never a crash or a hang.

#include "tavo_usb_multichannel/multichannel.h"
#include "tavo_usb_multichannel/usbThread.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace usbio;

namespace {

// A printer whose every bulk IN byte comes from the fuzz input.
class InputPipe final : public UsbClaimedInterface {
public:
    InputPipe(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int endpoints(std::vector<UsbEndpointInfo>* out) override {
        *out = {{0x81, true, true}, {0x02, false, true}};
        return kUsbOK;
    }
    int bulkTransfer(uint8_t endpoint, uint8_t* data, size_t length, size_t* transferred,
                     unsigned) override {
        if (!(endpoint & 0x80)) {
            *transferred = length;
            return kUsbOK;
        }
        // Hand the input out in small pieces, as a printer might.
        size_t n = std::min({length, size_ - pos_, size_t(97)});
        std::memcpy(data, data_ + pos_, n);
        pos_ += n;
        *transferred = n;
        return n ? kUsbOK : kUsbErrTimeout;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

class InputBackend final : public UsbBackend {
public:
    InputBackend(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int enumerate(std::vector<UsbInterfaceInfo>* out) override {
        UsbInterfaceInfo i;
        i.id = 1;
        i.interfaceClass = kUsbClassPrinter;
        i.interfaceSubClass = kUsbSubClassPrinter;
        i.configurationValue = 1;
        *out = {i};
        return kUsbOK;
    }
    int controlRequest(const UsbInterfaceInfo&, uint8_t, uint8_t request, uint16_t, uint16_t,
                       uint8_t* data, uint16_t* length, unsigned) override {
        static const char id[] = "\0\0MFG:M;MDL:P;SERN:1;";
        if (request != kUsbRequestGetDeviceId) {
            return kUsbErrPipe;
        }
        size_t n = std::min<size_t>(*length, sizeof id);
        std::memcpy(data, id, n);
        *length = uint16_t(n);
        return kUsbOK;
    }
    int claim(const UsbInterfaceInfo&, std::unique_ptr<UsbClaimedInterface>* out) override {
        out->reset(new InputPipe(data_, size_));
        return kUsbOK;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

} // namespace

// Opens the management channel, reads from it and closes, all on the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    InputBackend backend(bytes, size);
    setUsbBackend(&backend);
    UsbDeviceContext ctx;
    ctx.text = "M/P?serial=1";
    UsbTransportHandle h{&ctx, 0};
    if (MultichannelOpen(&h, kMcChannelManagement, 1) == kUsbResultOK) {
        uint8_t buf[256];
        int64_t len = sizeof buf;
        MultichannelRead(&h, buf, &len, 1);
        MultichannelClose(&h);
    }
    USBThreadClose(&ctx);
    setUsbBackend(nullptr);
    return 0;
}
