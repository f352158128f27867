// Registration with the print monitor, address files and the printer-info
// folder: the device-service exports that connect a printer address with
// files outside the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CLibPrinterAddress;

namespace dvk {

// The printer-info folder: the system caches folder ($ORVANE_SYSTEM_CACHES
// when it names an absolute folder, else /var/cache) followed by
// "Orvane/VOLQ/PrinterInfo".
std::string printerInfoFolder();

// The address a printer-info file holds: a property list whose fixed nesting
// ends in the archive of an address. Strict: only that one class, typed
// fields and connection types 0 to 3; null for anything else. A Bonjour
// address is resolved.
CLibPrinterAddress* addressFromPrinterInfo(const uint8_t* data, size_t length);

// Largest printer-info or address file read; anything bigger is not one.
inline constexpr size_t kMaxAddressFileBytes = 1u << 20;

} // namespace dvk
