// The run work folders below the store's work folder say whose they are, so
// that the folder of a program that was killed (and so never deleted its own)
// is removed when a program starts later, and never the folder of a program
// still running.
//
// The owner file (kWorkFolderOwnerFile) holds three lines: "pid <n>",
// "start <n>" (the process's start time in clock ticks after boot, field 22
// of /proc/<pid>/stat) and "boot <id>" (/proc/sys/kernel/random/boot_id).
// The start time tells a recycled process number from the owner, the boot
// id a process of an earlier boot.
#pragma once

#include <string>

namespace orv::taskstore {

inline constexpr const char* kWorkFolderOwnerFile = ".owner";

// Whether the owner a work folder names still runs.
enum class WorkFolderOwner {
    Running, // the same process of this boot is alive
    Gone,    // ended: no such process, another one under its number, or an earlier boot
    Unknown, // no readable owner file, or nothing to compare it with: kept
};

// Writes the owner file of this process into the work folder `folder`,
// which it has just claimed; false when it could not be written.
bool writeWorkFolderOwner(const std::string& folder);

// What the owner file text `owner` says about its owner now.
WorkFolderOwner workFolderOwner(const std::string& owner);

// Removes the work folders directly below `base` whose owner is Gone, with
// everything in them. Only folders named as work folders are looked at; a
// folder without a readable owner file (one being claimed this instant, one
// of an older version) is left. Nothing is reached through a link, nor on
// another file system. The number of folders removed.
int removeAbandonedWorkFolders(const std::string& base);

} // namespace orv::taskstore
