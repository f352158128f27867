// Finding the printers attached by USB: every printer-class interface is
// asked for its IEEE 1284 device ID, and its manufacturer, model and serial
// number (from its string descriptors where the ID lacks them) make one
// discovery record.
#pragma once

#include "plist/pl_value.h"
#include "tavo_usb_multichannel/usbBackend.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dvk {

// Keys of a USB discovery record.
inline constexpr const char kUSBRecordManufacturer[] = "MANUFACTURER:";
inline constexpr const char kUSBRecordModel[] = "MODEL:";
inline constexpr const char kUSBRecordSerial[] = "SERN:";
inline constexpr const char kUSBRecordAddress[] = "PrinterAddress";

// Appends one record per attached USB printer: 0, 1 for a null array, or the
// platform status of a failed enumeration.
int32_t SearchUSBPrinterAddressList(orv::pl::Array* records);

// The value of device-ID field `key` (without its ":"), up to the next ";";
// none when the key or the ";" is missing.
std::optional<std::string> LocalGetStringForKey(const std::string& deviceId, const char* key);

// The text of string descriptor `index`, or none (index 0 included).
std::optional<std::string> LocalGetValueFromDiscriptor(const usbio::UsbInterfaceInfo& intf,
                                                       uint8_t index);

// The address text of a printer: "maker/model?serial=serial", with "%" in the
// texts written as "%25" because the transport decodes percent escapes.
std::string LocalUSBAddressText(const std::string& manufacturer, const std::string& model,
                                const std::string& serial);

} // namespace dvk
