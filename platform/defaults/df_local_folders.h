// The machine-wide folders the suite shares with the printer maker's
// software, the same for every user and program.
#pragma once

#include <cstdint>
#include <optional>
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

// The name of the capture of chart print job `job` of the wizard with
// process id `pid`: "QVCA<pid>PJob<job>_sendData.dat". The console clears
// the captures of wizards that have gone by the process id in the name, and
// the driver writes and deletes only files of such names.
std::string captureFileName(int64_t pid, uint32_t job);

struct CaptureFileName {
    int64_t pid;
    int64_t job;
};

// The process id and job of a capture file's name; nothing for any other
// name, for numbers of no digits or more than ten, and for process id 0,
// which no wizard has.
std::optional<CaptureFileName> parseCaptureFileName(const std::string& name);

} // namespace orv::defaults
