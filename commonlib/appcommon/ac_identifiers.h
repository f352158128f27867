// Names the three programs share: bundle identifiers, defaults domains,
// notification names and their dictionary keys. All begin with the vendor
// prefix chosen at build time.
#pragma once

#include <string>

#ifndef ORVANE_VENDOR_PREFIX
#define ORVANE_VENDOR_PREFIX "com.orvane"
#endif

namespace orv::app {

inline const std::string kVendorPrefix = ORVANE_VENDOR_PREFIX;

// Bundle identifiers of the console, the wizard and the calibration runner.
inline const std::string MainUIAppIdentifier = kVendorPrefix + ".Consolva";
inline const std::string ColorVerifyIdentifier = kVendorPrefix + ".Wizmora";
inline const std::string ColCalibAppIdentifier = kVendorPrefix + ".Tamsel";

// The persistent defaults domain all three programs share.
inline const std::string QVCACommonIdentifier = kVendorPrefix + ".qvcacommon";

// Base names of the definition property lists in the wizard's resources.
inline const std::string CommonDataFileName = "dqraqvca";
inline const std::string PrinterDataFileName = "dqraqvcp";

// System-wide notifications between the programs.
inline const std::string StartTargetApplicationNotification = kVendorPrefix + ".qvca_common.start";
inline const std::string FinishTargetApplicationNotification =
    kVendorPrefix + ".qvca_common.finish";
// The spelling of this name is what running peers listen for; keep it.
inline const std::string CreateHistoryTargetApplicationNotification =
    kVendorPrefix + ".qvca_common.createhistory.notificatiton";
inline const std::string QuitTargetApplicationsNotification = kVendorPrefix + ".qvca_commonui.quit";

// Keys of the notifications' dictionaries.
inline constexpr const char* AppsProcessId = "processid";
inline constexpr const char* AppsProcessType = "processtype";
inline constexpr const char* AppsProcessPrinterId = "processprinterid";
inline constexpr const char* AppsProcessCalibInfo = "processcalibinfo";

// Values of "processtype".
inline constexpr int kProcessTypeWizard = 0;
inline constexpr int kProcessTypeCalibration = 1;

// Size of the calibration runner's result record carried in "processcalibinfo".
inline constexpr int kCalibInfoDataSize = 388;

} // namespace orv::app
