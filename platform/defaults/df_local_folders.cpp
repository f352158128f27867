/*
 * Builds the capture folder's path and converts between a capture file's name and the process id
 * and job number inside it. Writing and parsing use the same three constant pieces, which keeps
 * the two directions in step. Parsing moves one offset through the name, each piece starting where
 * the last one ended.
 */
#include "defaults/df_local_folders.h"

namespace orv::defaults {

std::string localCachesFolder() {
    return "/var/cache";
}

std::string captureFolder() {
    return localCachesFolder() + "/" + kCaptureSubfolder;
}

namespace {

constexpr char kCapturePrefix[] = "QVCA";
constexpr char kCaptureJob[] = "PJob";
constexpr char kCaptureSuffix[] = "_sendData.dat";
// A process id and a job number have at most ten digits.
constexpr size_t kMaxDigits = 10;

// Reads the digits at `*at` into `value` and moves past them; false for
// none or too many.
bool readNumber(const std::string& text, size_t* at, int64_t* value) {
    size_t end = *at;
    int64_t v = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        // Tested before an eleventh digit is added, so the value is at most 9999999999, which
        // int64_t holds.
        if (end - *at == kMaxDigits) {
            return false;
        }
        v = v * 10 + (text[end] - '0');
        ++end;
    }
    if (end == *at) {
        return false;
    }
    *at = end;
    *value = v;
    return true;
}

bool readWord(const std::string& text, size_t* at, const std::string& word) {
    if (text.compare(*at, word.size(), word) != 0) {
        return false;
    }
    *at += word.size();
    return true;
}

} // namespace

std::string captureFileName(int64_t pid, uint32_t job) {
    return kCapturePrefix + std::to_string(pid) + kCaptureJob + std::to_string(job) +
           kCaptureSuffix;
}

std::optional<CaptureFileName> parseCaptureFileName(const std::string& name) {
    CaptureFileName parsed{};
    size_t at = 0;
    // For "QVCA12PJob3_sendData.dat" the offset goes 4, 6, 10, 11; the suffix must then match all
    // that is left.
    if (!readWord(name, &at, kCapturePrefix) || !readNumber(name, &at, &parsed.pid) ||
        !readWord(name, &at, kCaptureJob) || !readNumber(name, &at, &parsed.job) ||
        name.compare(at, std::string::npos, kCaptureSuffix) != 0 || parsed.pid <= 0) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace orv::defaults
