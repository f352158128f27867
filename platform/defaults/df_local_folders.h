// The machine-wide folders the suite shares with the printer maker's
// software, the same for every user and program.
#pragma once

#include <string>

namespace orv::defaults {

// Where the printer driver keeps captured print jobs, below the caches
// folder.
inline constexpr char kCaptureSubfolder[] = "Orvane/VOLQ";

// The machine's caches folder (the local domain's, not a user's): /var/cache.
std::string localCachesFolder();

// The driver's capture folder in it: the wizard names its chart print jobs'
// captures there, the driver writes only there, and the console clears what
// wizards that have gone left there.
std::string captureFolder();

} // namespace orv::defaults
