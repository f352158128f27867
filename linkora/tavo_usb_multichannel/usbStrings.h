// Reading texts from USB printers: string descriptors and the printer-class
// device ID, shared by the transport and by discovery.
#pragma once

#include "tavo_usb_multichannel/usbBackend.h"

#include <optional>
#include <string>

namespace usbio {

// The text of string descriptor `index` (language 0x0409) as UTF-8, asking for
// `bufferSize` bytes; none for index 0, a failed request or a malformed reply.
std::optional<std::string> readStringDescriptor(const UsbInterfaceInfo& intf, uint8_t index,
                                                uint16_t bufferSize, unsigned timeoutMs);

// The IEEE 1284 device ID of a printer interface: the text after the 2-byte
// length up to the first zero byte, at most `maxText` characters; none when
// the request fails.
std::optional<std::string> readDeviceId(const UsbInterfaceInfo& intf, unsigned timeoutMs,
                                        size_t maxText);

// Reads the standard device descriptor; false when the request fails or is short.
bool readDeviceDescriptor(const UsbInterfaceInfo& intf, unsigned timeoutMs,
                          uint8_t (&descriptor)[kUsbDeviceDescLength]);

// UTF-16LE code units as UTF-8; unpaired surrogates and U+0000 become '?'.
std::string utf16leToUtf8(const uint8_t* bytes, size_t units);

} // namespace usbio
