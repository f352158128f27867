// USB printer discovery.
//
// Two things differ from a plain walk, each so that one odd device cannot
// hide the others: an interface that cannot be examined is skipped and the
// search still reports what it found, and string index 0 (the language
// table) is never read as a text. A printer whose ID names itself with the
// long keys MANUFACTURER and MODEL (and not MFG and MDL) is named from them,
// as the transport compares them, so a printer found can also be opened.

#include "DVKLibrary/usb_search.h"

#include "tavo_usb_multichannel/usbStrings.h"

#include <cstring>

using namespace orv::pl;
using namespace usbio;

namespace dvk {
namespace {

constexpr unsigned kControlTimeoutMs = 5000;
constexpr uint16_t kStringBufferSize = 256;
constexpr size_t kDeviceIdMaxText = 1022; // a 1024-byte reply less its length prefix

// Adds the text of string descriptor `index` when `text` is still missing.
void zFillFromDescriptor(const UsbInterfaceInfo& intf, const uint8_t* descriptor, size_t offset,
                         std::optional<std::string>* text) {
    if (!*text) {
        *text = LocalGetValueFromDiscriptor(intf, descriptor[offset]);
    }
}

} // namespace

std::optional<std::string> LocalGetStringForKey(const std::string& deviceId, const char* key) {
    if (!key) {
        return std::nullopt;
    }
    std::string k = std::string(key) + ":";
    size_t at = deviceId.find(k);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    size_t start = at + k.size();
    size_t end = deviceId.find(';', start);
    if (end == std::string::npos) {
        return std::nullopt;
    }
    return deviceId.substr(start, end - start);
}

std::optional<std::string> LocalGetValueFromDiscriptor(const UsbInterfaceInfo& intf,
                                                       uint8_t index) {
    return readStringDescriptor(intf, index, kStringBufferSize, kControlTimeoutMs);
}

std::string LocalUSBAddressText(const std::string& manufacturer, const std::string& model,
                                const std::string& serial) {
    auto escaped = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            out += c == '%' ? std::string("%25") : std::string(1, c);
        }
        return out;
    };
    return escaped(manufacturer) + "/" + escaped(model) + "?serial=" + escaped(serial);
}

int32_t SearchUSBPrinterAddressList(Array* records) {
    if (!records) {
        return 1;
    }
    std::vector<UsbInterfaceInfo> all;
    int st = usbBackend().enumerate(&all);
    if (st != kUsbOK) {
        return st < 0 ? -st : st;
    }
    for (const auto& intf : all) {
        if (intf.interfaceClass != kUsbClassPrinter ||
            intf.interfaceSubClass != kUsbSubClassPrinter) {
            continue;
        }
        std::optional<std::string> mfg, mdl, sern;
        if (auto id = readDeviceId(intf, kControlTimeoutMs, kDeviceIdMaxText)) {
            mfg = LocalGetStringForKey(*id, "MFG");
            if (!mfg) {
                mfg = LocalGetStringForKey(*id, "MANUFACTURER");
            }
            mdl = LocalGetStringForKey(*id, "MDL");
            if (!mdl) {
                mdl = LocalGetStringForKey(*id, "MODEL");
            }
            sern = LocalGetStringForKey(*id, "SERN");
        }
        if (!mfg || !mdl || !sern) {
            uint8_t desc[kUsbDeviceDescLength] = {};
            if (readDeviceDescriptor(intf, kControlTimeoutMs, desc)) {
                zFillFromDescriptor(intf, desc, kUsbDeviceDescManufacturer, &mfg);
                zFillFromDescriptor(intf, desc, kUsbDeviceDescProduct, &mdl);
                zFillFromDescriptor(intf, desc, kUsbDeviceDescSerial, &sern);
            }
        }
        if (!mfg || !mdl || !sern) {
            continue; // not a complete printer name: left out, the others stay
        }
        auto record = make<Dictionary>();
        record->set(kUSBRecordManufacturer, str(*mfg));
        record->set(kUSBRecordModel, str(*mdl));
        record->set(kUSBRecordSerial, str(*sern));
        record->set(kUSBRecordAddress, str(LocalUSBAddressText(*mfg, *mdl, *sern)));
        records->append(record);
    }
    return 0;
}

} // namespace dvk
