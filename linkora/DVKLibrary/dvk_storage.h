// Where the device service keeps what its processes share: lock files,
// ticket files and the shared device table, and the waits around them.
//
// Everything lives in a private folder of the user (mode 0700): the files
// carry requests and answers that may hold passwords, and the locks decide
// who talks to a printer, so no other user may read or forge them. One USB
// printer is therefore no longer shared between two users.
#pragma once

#include <string>

namespace dvk {

// The group folder of the device table: the storage root followed by the
// group name ("VuxZULLib"). The root is $ORVANE_DVK_STORAGE when set, else
// $XDG_RUNTIME_DIR/<vendor prefix>/VOLQ, else /tmp/<vendor prefix>-<uid>/VOLQ.
std::string storageGroupFolder(const std::string& groupName);
// A folder below the group folder, made (0700) when missing; empty when it
// cannot be made or is not a private folder of this user.
std::string storageSubfolder(const std::string& groupName, const char* name);
// The shared-memory name of the group's device table: one leading "/" and
// no other, qualified by user and storage root so tests never share one.
std::string sharedMemoryName(const std::string& groupName);

inline constexpr const char kDefaultGroupName[] = "VuxZULLib";
inline constexpr const char kLockFolder[] = "DistributedLock";
inline constexpr const char kRequestFolder[] = "RequestTicket";
inline constexpr const char kResponseFolder[] = "ResponseTicket";

// The waits of the cross-process machinery, in seconds. Tests shorten them.
struct DVKTimeouts {
    double tableLock = 60;
    double bodyLock = 60;
    double queueLock = 60;
    double completionLock = 10;
    double completionWait = 60;
    double workerHandover = 60; // start, pause, resume, abort of a worker
};
DVKTimeouts& dvkTimeouts();

} // namespace dvk
