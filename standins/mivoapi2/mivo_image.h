// The media data image: a flat, offset-based copy of one media-information
// file, built once by mivo3GetMediaData and read in place by every other call.
// All offsets are from the start of the image and all words are 32-bit in the
// host's order; the image never leaves the process.
#pragma once

#include "plist/pl_value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::mivo2 {

// Header words.
enum HeaderWord : uint32_t {
    kHdrMagic,
    kHdrTotalSize,
    kHdrMediaCount,
    kHdrMediaOffset,
    kHdrFailCount,
    kHdrFailOffset,
    kHdrSetHint,   // current medium set (0 = none)
    kHdrSelMedium, // selected medium id, kNone when none
    kHdrSelMode,   // selected optimize mode
    kHdrWords
};

// Words of one medium record.
enum MediumWord : uint32_t {
    kMedId,
    kMedHrmp,
    kMedHints,
    kMedPaperSources,
    kMedDefaultPaperSource,
    kMedDefaultModes,
    kMedModesOffset,
    kMedModesCount,
    kMedNames, // kLanguageCount pairs {offset, length} of name bytes
};

// Words of one optimize-mode record.
enum ModeWord : uint32_t {
    kModMode,
    kModHint,
    kModDefParam, // three words
    kModMethodsOffset = kModDefParam + 3,
    kModMethodsCount,
    kModWords
};

// Words of one print-method record.
enum MethodWord : uint32_t {
    kMetMethod,
    kMetResolution,
    kMetHalfTone,
    kMetResoParam, // four words
    kMetResolutionHint = kMetResoParam + 4,
    kMetIccPresent,
    kMetIccResult,
    kMetIccInfo,
    kMetIccNameOffset,
    kMetIccNameLength,
    kMetWords
};

// Words of one failure-switch record.
enum FailWord : uint32_t { kFailFunction, kFailMedium, kFailVariant, kFailWords };

constexpr uint32_t kMagic = 0x3256494Du; // "MIV2"
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr size_t kLanguageCount = 9;
constexpr uint32_t kMediumWords = kMedNames + 2 * kLanguageCount;
// Bounds that keep a hostile file from making a huge image.
constexpr size_t kMaxMedia = 4096;
constexpr size_t kMaxModes = 16;
constexpr size_t kMaxMethods = 16;
constexpr size_t kMaxNameBytes = 1024;
constexpr size_t kMaxFileBytes = 16u * 1024u * 1024u;

// The library's functions, numbered for the failure switch.
enum class Function : uint32_t {
    GetMediaData,
    FilterMediumHint,
    MediumID,
    HrmpID,
    MediumString,
    OptimizeMode,
    FilterOptimizeMode,
    OptimizeModeHint,
    OptimizeModeDefParam,
    SupportedPrintMethod,
    SupportedResolution,
    SupportedHalfTone,
    SupportedResoParam,
    ResolutionHint,
    OutputICC,
    PaperSource,
    Count
};

// Failure variants: plain failure, or (mivo3GetMediaData only) a size too
// large for any caller to allocate.
constexpr uint32_t kFailPlain = 0;
constexpr uint32_t kFailOversize = 1;

// Language codes in name-slot order.
extern const char* const kLanguageCodes[kLanguageCount];

// Builds the image of a decoded media-information file. False (with a reason)
// when the file does not have the expected shape.
bool buildImage(const pl::Object& root, std::vector<uint8_t>* image, std::string* error);

// Decodes property-list bytes and builds their image.
bool buildImageFromBytes(const void* bytes, size_t length, std::vector<uint8_t>* image,
                         std::string* error);

} // namespace orv::mivo2
