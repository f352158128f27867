// What the printer attribute getter files share: the method numbers and
// reply size of the printer object, a method call, one attribute's value,
// the status that means "not available" and word lists.
#pragma once

#include "DVKCore/lib_hrmpGlue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glue_gets {

inline constexpr uint16_t kAttrDeviceNumber = 1071;
inline constexpr uint16_t kMethodChangeMode = 16418;
inline constexpr uint16_t kMethodInktankMax = 16402;
inline constexpr uint16_t kMethodPaperAmount = 16391;
inline constexpr uint16_t kMethodLoadedMedia = 16410;
inline constexpr uint16_t kMethodLoadedMedia2 = 16424;
inline constexpr uint16_t kMethodRemainTime = 16412;
inline constexpr uint16_t kMethodAdminPasswordState = 16445;
inline constexpr uint16_t kMethodAdminAuthentication = 16446;
inline constexpr uint16_t kMethodJobLogSetting = 16447;
inline constexpr uint16_t kMethodUpdateState = 16448;
inline constexpr uint16_t kMethodSupplementalInfo = 16451;
inline constexpr uint16_t kMethodJobComplete = 16435;
inline constexpr size_t kMethodReply = 512;
inline constexpr size_t kPasswordBytes = 16;

inline constexpr uint16_t kAttrAccountResources = 132;
inline constexpr uint16_t kAttrFirmware = 1050;
inline constexpr uint16_t kAttrComponents = 1016;
inline constexpr uint32_t kObjectJobs = 501;
inline constexpr uint16_t kAttrPlex = 2058;
inline constexpr uint16_t kAttrColorants = 2157;
inline constexpr uint16_t kAttrMarkerInfo = 2132;
inline constexpr uint16_t kAttrSupplyCounters = 2205;
inline constexpr uint16_t kAttrTrayInfo = 2150;
inline constexpr uint16_t kAttrMediaState = 2152;
inline constexpr uint16_t kAttrMediaStateEx = 2216;
inline constexpr uint16_t kAttrExtendedMedium = 2436;
inline constexpr uint16_t kMethodCustomMedia = 16421;

inline constexpr uint8_t kFirmwareMainKind = 4;
inline constexpr uint8_t kFirmwareFlagKind = 7;
inline constexpr uint8_t kComponentFont = 1;
inline constexpr uint8_t kComponentMemory = 2;
inline constexpr uint8_t kComponentDisk = 3;
inline constexpr uint8_t kComponentCard = 4;
inline constexpr uint8_t kComponentSpectrophotometer = 11;
inline constexpr uint8_t kDiskPresentState = 4;
inline constexpr uint64_t kSpectrophotometerAbsent = 2;
inline constexpr uint8_t kWasteInkKind = 3;
inline constexpr uint8_t kWasteInkPresence = 32;
inline constexpr const char kFontPrefix[] = "QUSM:";
inline constexpr size_t kFontPrefixLength = 5;
inline constexpr uint8_t kUnitNameLimit = 32;

// Printer-attribute support bits of the tray attributes.
inline constexpr uint64_t kSupportTrayInfo = 0x1;
inline constexpr uint64_t kSupportMediaState = 0x2;
inline constexpr uint64_t kSupportMediaStateEx = 0x4;
inline constexpr uint64_t kSupportExtendedMedium = 0x200;

// Entry sizes of the tray state attributes (after their leading byte).
inline constexpr size_t kMediaStateEntry = 18;
inline constexpr size_t kMediaStateExEntry = 5;
inline constexpr size_t kExtendedMediumEntry = 18;

// A method call on the printer object into a reply of `capacity` bytes.
int32_t callMethod(GlueSession* s, uint16_t method, const std::vector<uint8_t>& input,
                   std::vector<uint8_t>* reply, size_t capacity = kMethodReply);

// One attribute's value (the compact form without its id).
int32_t readAttribute(GlueSession* s, uint32_t object, uint16_t attribute,
                      std::vector<uint8_t>* value);

// A protocol status read as "not available": 0, the defaults stay.
int32_t statusFree(int32_t rc);

// Resizes a handle to `count` u32 and fills it from `values`.
bool fillWords(Pwl_Mem_Handle h, const std::vector<uint32_t>& values);

// A method whose answer is one byte of the reply.
int32_t methodByte(GlueSession* s, uint16_t method, const std::vector<uint8_t>& input,
                   size_t offset, int32_t* out);

} // namespace glue_gets
