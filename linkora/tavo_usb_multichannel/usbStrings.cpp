// Texts read from USB printers.

#include "tavo_usb_multichannel/usbStrings.h"

#include <vector>

namespace usbio {

// The device-ID request asks for this many bytes (a 2-byte length, then the text).
constexpr size_t kDeviceIdBufferSize = 1024;

// Appends one code point as UTF-8.
static void zAppendUtf8(std::string* out, uint32_t cp) {
    // The ranges decide the length, from one to four bytes. For example, 0x20AC falls in the
    // three-byte range and becomes E2 82 AC.
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

std::string utf16leToUtf8(const uint8_t* bytes, size_t units) {
    std::string out;
    // Counts 16-bit units, not bytes, so the caller must supply at least 2 * units bytes.
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = uint32_t(bytes[2 * i]) | (uint32_t(bytes[2 * i + 1]) << 8);
        // The check on i + 1 keeps a high surrogate in the last unit from reading past the input.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            uint32_t low = uint32_t(bytes[2 * i + 2]) | (uint32_t(bytes[2 * i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600.
                zAppendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low half just used. Without a valid low half nothing is skipped, and
                // the next unit is decoded on its own.
                ++i;
                continue;
            }
        }
        if (u == 0 || (u >= 0xD800 && u < 0xE000)) {
            out.push_back('?'); // a C string cannot carry it, nor can UTF-8 a lone surrogate
        } else {
            zAppendUtf8(&out, u);
        }
    }
    return out;
}

std::optional<std::string> readStringDescriptor(const UsbInterfaceInfo& intf, uint8_t index,
                                                uint16_t bufferSize, unsigned timeoutMs) {
    // Index 0 asks for the language table, not for a text.
    if (index == 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> buf(bufferSize, 0);
    uint16_t length = bufferSize;
    // The value holds the descriptor type in its high byte and the index in its low byte, so
    // string 2 is asked for as 0x0302.
    if (usbBackend().controlRequest(intf, kUsbRequestTypeStandardIn, kUsbRequestGetDescriptor,
                                    uint16_t(kUsbDescriptorString + index), kUsbLanguageEnglishUS,
                                    buf.data(), &length, timeoutMs) != kUsbOK) {
        return std::nullopt;
    }
    // At least the two header bytes must have arrived before the length byte is used.
    if (length < 2 || length > bufferSize) {
        return std::nullopt;
    }
    // The descriptor's own length byte, but never beyond what arrived.
    size_t declared = buf[0];
    if (declared < 2) {
        return std::nullopt;
    }
    // With 10 declared but 8 received, 8 count: less the 2-byte header that leaves 3 units. The
    // division drops an odd last byte.
    size_t usable = std::min<size_t>(declared, length);
    return utf16leToUtf8(buf.data() + 2, (usable - 2) / 2);
}

std::optional<std::string> readDeviceId(const UsbInterfaceInfo& intf, unsigned timeoutMs,
                                        size_t maxText) {
    std::vector<uint8_t> buf(kDeviceIdBufferSize, 0);
    uint16_t length = uint16_t(buf.size());
    // The request takes a configuration index counted from 0, so configuration value 1 is sent as
    // 0. The interface goes in the high byte of the last field and the setting in the low one:
    // interface 1, setting 0 gives 0x0100.
    if (usbBackend().controlRequest(
            intf, kUsbRequestTypeClassIn, kUsbRequestGetDeviceId,
            uint16_t(intf.configurationValue > 0 ? intf.configurationValue - 1 : 0),
            uint16_t((intf.interfaceNumber << 8) | intf.alternateSetting), buf.data(), &length,
            timeoutMs) != kUsbOK) {
        return std::nullopt;
    }
    size_t end = std::min<size_t>(length, buf.size());
    std::string id;
    // Starts after the length prefix, whose value is not used; what arrived, a zero byte or
    // maxText ends the text. A reply of two bytes or fewer gives an empty string, not nullopt.
    for (size_t i = 2; i < end && buf[i] != 0 && id.size() < maxText; ++i) {
        id.push_back(char(buf[i]));
    }
    return id;
}

bool readDeviceDescriptor(const UsbInterfaceInfo& intf, unsigned timeoutMs,
                          uint8_t (&descriptor)[kUsbDeviceDescLength]) {
    uint16_t length = kUsbDeviceDescLength;
    // A shorter reply counts as failure, so after true all 18 bytes, including the string indexes
    // near the end, come from the device.
    return usbBackend().controlRequest(intf, kUsbRequestTypeStandardIn, kUsbRequestGetDescriptor,
                                       kUsbDescriptorDevice, 0, descriptor, &length,
                                       timeoutMs) == kUsbOK &&
           length == kUsbDeviceDescLength;
}

} // namespace usbio
