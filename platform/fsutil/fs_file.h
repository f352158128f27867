// Whole-file reading and atomic whole-file writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orv::fsutil {

// What a user keeps (the settings, the task store, the printer list, the run
// work folders) is theirs alone: nobody else may read it.
inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateFolderMode = 0700;
// What is written to be handed on (exports, outputs) others may read.
inline constexpr mode_t kSharedFileMode = 0644;
inline constexpr mode_t kSharedFolderMode = 0755;

// Reads the whole regular file at `path`; false when it cannot be read or is
// larger than `maxBytes`.
bool readFile(const std::string& path, std::vector<uint8_t>* out, size_t maxBytes,
              std::string* error = nullptr);

// Writes `bytes` to `path` so that readers see either the old or the new file,
// never a half-written one: a temporary file beside it (created exclusively),
// fsync, rename, then fsync of the folder.
bool writeFileAtomic(const std::string& path, const void* bytes, size_t length,
                     mode_t mode = kSharedFileMode, std::string* error = nullptr);

// Writes all `length` bytes to `fd`, going on after interrupted and short
// writes; false (errno set) when the descriptor takes no more.
bool writeAll(int fd, const void* bytes, size_t length);

// Creates `path` and its missing parents with `mode`; true when it exists.
bool makeDirs(const std::string& path, mode_t mode = kSharedFolderMode);

} // namespace orv::fsutil
