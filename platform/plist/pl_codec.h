// Reading and writing property lists in the binary (bplist00) and XML forms.
// All encoding and decoding goes through libplist.
#pragma once

#include "plist/pl_value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::pl {

enum class Format { Binary, Xml };

// Limits applied to everything decoded, so that hostile input cannot make the
// decoder recurse or allocate without bound.
struct DecodeLimits {
    size_t maxBytes = 64u * 1024u * 1024u;
    int maxDepth = 64;
};

// Encodes `root`; false (with a reason in *error) when a value cannot be
// represented (a date outside the format's range, an oversized result).
bool encode(const Object& root, Format format, std::vector<uint8_t>* out,
            std::string* error = nullptr);

// Decodes binary or XML property-list bytes. Null (with a reason) when the
// bytes are not a property list or break the limits.
Ref<Object> decode(const void* bytes, size_t length, std::string* error = nullptr,
                   const DecodeLimits& limits = {});

// Reads and decodes a whole file; null when it is missing or not a property list.
Ref<Object> readFile(const std::string& path, std::string* error = nullptr,
                     const DecodeLimits& limits = {});

// Encodes and writes `root` to `path` atomically (temporary file, fsync, rename).
bool writeFile(const std::string& path, const Object& root, Format format,
               std::string* error = nullptr);

} // namespace orv::pl
