// The print monitor's preferences domain: the printer lists by connection
// and the current printer. The device-service library and the printer
// controller plug-in both write it and the print monitor reads it, so the
// domain name and the key names live here once.
#pragma once

#include "defaults/df_defaults.h"

#include <cstdint>
#include <string>

namespace printmonitor {

inline constexpr const char kDomainSuffix[] = ".CUPSLmx.Valkore";
inline constexpr const char kUSBList[] = "USBPrinterList";
inline constexpr const char kBonjourList[] = "BonjourPrinterList";
inline constexpr const char kLPRList[] = "LPRPrinterList";
inline constexpr const char kLPRv6List[] = "LPRv6PrinterList";
inline constexpr const char kCurrentPrinter[] = "CurrentPrinter";

// Keys of one printer entry.
inline constexpr const char kPrinterName[] = "PrinterName";
inline constexpr const char kQueueName[] = "QueueName";
inline constexpr const char kNetworkType[] = "NetworkType";
inline constexpr const char kAddress[] = "Address";

// NetworkType values.
enum : int32_t {
    kNetworkNone = 0,
    kNetworkLPR = 1,
    kNetworkUSB = 2,
    kNetworkBonjour = 3,
    kNetworkLPRv6 = 6
};

// The domain name: the vendor prefix followed by ".CUPSLmx.Valkore" (also the
// print monitor's bundle identifier).
inline std::string domain() {
    return orv::defaults::vendorPrefix() + kDomainSuffix;
}

// Where the printer driver installs the print monitor: the plug-in starts it
// from there, and the console offers it only when it is there.
inline constexpr const char kExecutableBelowMakerRoot[] =
    "/VOLQ/Utilities/VOLQ Valkore.app/Contents/MacOS/VOLQ Valkore";
inline std::string executablePath() {
    return orv::defaults::makerRoot() + kExecutableBelowMakerRoot;
}

} // namespace printmonitor
