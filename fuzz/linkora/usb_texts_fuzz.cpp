// What a USB printer answers to control requests is outside input: its IEEE
// 1284 device ID and its string descriptors name it in discovery, and the
// transport compares them with an address text it percent-decodes. Any
// answers must give a record, a refusal or no match, never a crash.
//
// Input: every control request takes the next reply, a big-endian u16
// length and then the bytes; a length of 0xFFFF fails the request instead.
// Two printer interfaces are present.

#include "tavo_usb_multichannel/tavoUSBPrivate.h"
#include "tavo_usb_multichannel/usbBackend.h"
#include "tavo_usb_multichannel/usbStrings.h"
#include "tavo_usb_multichannel/usbThread.h"
#include "DVKLibrary/usb_search.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace usbio;

namespace {

class ScriptedPrinters final : public UsbBackend {
public:
    ScriptedPrinters(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    void rewind() { at_ = 0; }
    int enumerate(std::vector<UsbInterfaceInfo>* out) override {
        out->clear();
        for (uint64_t id = 1; id <= 2; ++id) {
            UsbInterfaceInfo i;
            i.id = id;
            i.interfaceClass = kUsbClassPrinter;
            i.interfaceSubClass = kUsbSubClassPrinter;
            i.configurationValue = 1;
            out->push_back(i);
        }
        return kUsbOK;
    }
    int controlRequest(const UsbInterfaceInfo&, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t* data,
                       uint16_t* length, unsigned) override {
        if (at_ + 2 > size_) {
            return kUsbErrTimeout;
        }
        size_t declared = size_t(data_[at_]) << 8 | data_[at_ + 1];
        at_ += 2;
        if (declared == 0xFFFF) {
            return kUsbErrPipe;
        }
        size_t n = std::min({declared, size_ - at_, size_t(*length)});
        std::memcpy(data, data_ + at_, n);
        at_ += n;
        *length = uint16_t(n);
        return kUsbOK;
    }
    int claim(const UsbInterfaceInfo&, std::unique_ptr<UsbClaimedInterface>*) override {
        return kUsbErrBusy;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    ScriptedPrinters printers(bytes, size);
    setUsbBackend(&printers);

    // Discovery: device IDs, then descriptors for what they lack.
    auto records = orv::pl::make<orv::pl::Array>();
    dvk::SearchUSBPrinterAddressList(records.get());

    // The transport: the same answers completed and compared with each
    // record's address, as opening the printer does.
    for (size_t i = 0; i < records->size(); ++i) {
        const auto* record = orv::pl::as<orv::pl::Dictionary>(records->at(i));
        const auto* address =
            record ? orv::pl::as<orv::pl::String>(record->get(dvk::kUSBRecordAddress)) : nullptr;
        if (!address) {
            continue;
        }
        std::string decoded = LocalDecodeUsbAddress(address->value().c_str());
        printers.rewind();
        UsbInterfaceInfo intf;
        intf.id = 1;
        if (auto id = readDeviceId(intf, 0, 1022)) {
            bool failed = false;
            std::string complete = zCompleteDeviceId(intf, *id, &failed);
            zDeviceIdMatchesAddress(complete, decoded);
        }
    }

    // The whole input as an address text and as a device ID.
    std::string text(reinterpret_cast<const char*>(bytes), size);
    std::string decoded = LocalDecodeUsbAddress(text.c_str());
    zDeviceIdMatchesAddress(text, decoded);
    dvk::LocalGetStringForKey(text, "MDL");

    setUsbBackend(nullptr);
    return 0;
}
