// The library's exported calls, reading the media data image in place.

#include "mivoapi2.h"

#include "mivo_image.h"
#include "plist/pl_codec.h"

#include "fsutil/fs_file.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace orv::mivo2 {
namespace {

// The image built by the last size query of this thread, handed out by the
// fill call that follows it. Building it once means the fill can never write
// more than the size the caller was told, even if the file changes between
// the two calls.
struct Pending {
    // Compared by content with the path of the fill call, so an image built for one file is not
    // handed out for another.
    std::string path;
    std::vector<uint8_t> image;
};
// One slot per thread: a fill on another thread than its size query finds nothing here and fails.
thread_local Pending t_pending;

// Bounds-checked access to an image in the caller's buffer.
class View {
public:
    // A null pointer or a wrong magic leaves size_ at 0. Every bounds check below then fails, so
    // words read as 0 and writes are dropped, even if a caller reads before testing ok().
    explicit View(void* data) : p_(static_cast<uint8_t*>(data)) {
        if (!p_) {
            return;
        }
        uint32_t magic = 0;
        std::memcpy(&magic, p_, 4);
        if (magic != kMagic) {
            return;
        }
        std::memcpy(&size_, p_ + 4 * kHdrTotalSize, 4);
        // The header is 9 words, so a stated size below 36 bytes is not usable.
        ok_ = size_ >= kHdrWords * 4;
    }
    bool ok() const { return ok_; }

    uint32_t word(uint32_t at) const {
        uint32_t w = 0;
        // The sum is taken in 64 bits because in 32 bits an offset such as 0xFFFFFFFE plus 4 would
        // wrap to 2 and pass the check.
        if (uint64_t(at) + 4 <= size_) {
            std::memcpy(&w, p_ + at, 4);
        }
        return w;
    }
    void setWord(uint32_t at, uint32_t w) {
        if (uint64_t(at) + 4 <= size_) {
            std::memcpy(p_ + at, &w, 4);
        }
    }
    uint32_t hdr(HeaderWord h) const { return word(4 * h); }
    void setHdr(HeaderWord h, uint32_t v) { setWord(4 * h, v); }

    // Bytes [at, at+len) when they lie inside the image.
    const char* bytes(uint32_t at, uint32_t len) const {
        // A zero length at the very end of the image still gives a non-null pointer, which lets an
        // empty name count as found.
        return uint64_t(at) + len <= size_ ? reinterpret_cast<const char*>(p_ + at) : nullptr;
    }

    // Offset of the first of `count` records of `words` words from `at` whose
    // word `key` equals `value`; 0 when there is none.
    uint32_t find(uint32_t at, uint32_t count, uint32_t words, uint32_t key, uint32_t value) const {
        // The first match wins when a value occurs twice. A medium record is 8 + 2 * 9 = 26 words,
        // so each step there is 104 bytes. 0 can stand for "none" because offset 0 holds the
        // header's magic.
        for (uint32_t i = 0; i < count; ++i, at += words * 4) {
            if (word(at + 4 * key) == value) {
                return at;
            }
        }
        return 0;
    }
    // Offset of the medium record with `id`, 0 when there is none.
    uint32_t medium(uint16_t id) const {
        return find(hdr(kHdrMediaOffset), hdr(kHdrMediaCount), kMediumWords, kMedId, id);
    }
    // Offset of the mode record `mode` of a medium, 0 when there is none.
    uint32_t mode(uint32_t med, uint32_t mode) const {
        return find(word(med + 4 * kMedModesOffset), word(med + 4 * kMedModesCount), kModWords,
                    kModMode, mode);
    }
    // Offset of the method record `method` of a mode, 0 when there is none.
    uint32_t method(uint32_t mod, uint32_t method) const {
        return find(word(mod + 4 * kModMethodsOffset), word(mod + 4 * kModMethodsCount), kMetWords,
                    kMetMethod, method);
    }
    // The selected mode's record when `id` is the selected medium, else 0.
    uint32_t selectedMode(uint16_t id) const {
        // The cleared selection kNone is wider than 16 bits, so it can never equal an id.
        if (hdr(kHdrSelMedium) != id) {
            return 0;
        }
        uint32_t med = medium(id);
        // The test for 0 matters: a medium offset of 0 would make mode() read header words as a
        // medium record, taking the set hint as the mode table's offset.
        return med ? mode(med, hdr(kHdrSelMode)) : 0;
    }
    // The failure-switch variant that applies to `fn` for medium `id`, or -1.
    int failure(Function fn, uint32_t id = kNone) const {
        uint32_t n = hdr(kHdrFailCount), at = hdr(kHdrFailOffset);
        for (uint32_t i = 0; i < n; ++i, at += kFailWords * 4) {
            uint32_t m = word(at + 4 * kFailMedium);
            // A switch with medium kNone applies to every medium. A caller that passes no id
            // matches only those, so switches for a single medium need a second check once the id
            // is known.
            if (word(at + 4 * kFailFunction) == uint32_t(fn) && (m == kNone || m == id)) {
                return int(word(at + 4 * kFailVariant));
            }
        }
        return -1;
    }

private:
    uint8_t* p_;
    uint32_t size_ = 0;
    bool ok_ = false;
};

// A view that is usable and not switched to fail `fn` for medium `id`.
bool usable(const View& v, Function fn, uint32_t id = kNone) {
    return v.ok() && v.failure(fn, id) < 0;
}

// The selected mode's method record for `method` at `resolution`, else 0.
uint32_t methodAt(const View& v, uint16_t id, uint16_t method, uint16_t resolution) {
    // Returns 0 unless mivo3FilterOptimizeMode has selected this medium. The resolution is
    // compared with that of the first record for the method.
    uint32_t mod = v.ok() ? v.selectedMode(id) : 0;
    uint32_t met = mod ? v.method(mod, method) : 0;
    return met && v.word(met + 4 * kMetResolution) == resolution ? met : 0;
}

// Name slot of a two-letter language code, -1 when unknown.
int languageSlot(const char* lang) {
    // strcmp must not be given a null pointer, so a missing language is treated as an unknown one.
    if (!lang) {
        return -1;
    }
    for (size_t i = 0; i < kLanguageCount; ++i) {
        // The match is exact, including upper and lower case.
        if (std::strcmp(lang, kLanguageCodes[i]) == 0) {
            return int(i);
        }
    }
    return -1;
}

} // namespace
} // namespace orv::mivo2

using namespace orv::mivo2;

extern "C" {

// Works in two steps: a call without a buffer builds the image, parks it in t_pending and returns
// its size; the next call with a buffer copies it out.
int mivo3GetMediaData(const char* path, void* buffer) {
    if (!path) {
        return 0;
    }
    // Exceptions, such as a failed allocation, must not cross the C interface, so they become a 0
    // result.
    try {
        if (buffer) {
            // A mismatched path leaves the parked image in place, so a later fill with the right
            // path still works.
            if (t_pending.image.empty() || t_pending.path != path) {
                return 0;
            }
            // Copies the whole image without knowing the buffer's size; the caller must provide at
            // least the number of bytes the query returned.
            std::memcpy(buffer, t_pending.image.data(), t_pending.image.size());
            // Frees the image, so each fill needs its own size query.
            t_pending = Pending{};
            return 1;
        }
        // Dropped before anything can fail, so a failed query never leaves an older image for the
        // next fill.
        t_pending = Pending{};
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> image;
        if (!orv::fsutil::readFile(path, &bytes, kMaxFileBytes) ||
            !buildImageFromBytes(bytes.data(), bytes.size(), &image, nullptr)) {
            return 0;
        }
        // The failure switches are stored in the image itself, so it has to be built before they
        // can be looked up.
        View v(image.data());
        int variant = v.failure(Function::GetMediaData);
        if (variant == int(kFailOversize)) {
            // Nothing is parked here, so a fill after this answer returns 0.
            return INT_MAX;
        }
        if (variant >= 0) {
            return 0;
        }
        // Taken before the move below, after which the vector's size can't be relied on.
        int size = int(image.size());
        t_pending.path = path;
        t_pending.image = std::move(image);
        return size;
    } catch (...) {
        return 0;
    }
}

int mivo3FilterMediumHint(void* data, uint32_t hint, uint16_t mode) {
    View v(data);
    // A rejected call leaves the previous set selected.
    if (!usable(v, Function::FilterMediumHint) || hint == 0 || mode == 0) {
        return 0;
    }
    // Kept in the caller's buffer, where mivo3MediumID reads it back. It is stored even when no
    // medium matches.
    v.setHdr(kHdrSetHint, hint);
    int count = 0;
    uint32_t n = v.hdr(kHdrMediaCount), at = v.hdr(kHdrMediaOffset);
    for (uint32_t i = 0; i < n; ++i, at += kMediumWords * 4) {
        // One shared bit is enough. With hint 0x10, media with hints 0x10, 0x400000 and 0x400010
        // give a count of 2.
        if (v.word(at + 4 * kMedHints) & hint) {
            ++count;
        }
    }
    return count;
}

uint16_t mivo3MediumID(void* data, int n, uint16_t* id) {
    View v(data);
    uint32_t hint = v.hdr(kHdrSetHint);
    // A stored hint of 0 means that no set has been chosen yet with mivo3FilterMediumHint.
    if (!usable(v, Function::MediumID) || !id || hint == 0 || n < 1) {
        return 0;
    }
    int seen = 0;
    uint32_t count = v.hdr(kHdrMediaCount), at = v.hdr(kHdrMediaOffset);
    for (uint32_t i = 0; i < count; ++i, at += kMediumWords * 4) {
        // seen grows only for matching media, using the same test as the count in
        // mivo3FilterMediumHint, so valid numbers run from 1 to that count.
        if ((v.word(at + 4 * kMedHints) & hint) && ++seen == n) {
            uint16_t found = uint16_t(v.word(at + 4 * kMedId));
            // The check above had no id to test; a switch for this one medium can only be found
            // now. The output is still unwritten at this point.
            if (v.failure(Function::MediumID, found) >= 0) {
                return 0;
            }
            *id = found;
            return 1;
        }
    }
    return 0;
}

uint16_t mivo3HrmpID(void* data, uint16_t id, uint32_t* hrmpId) {
    View v(data);
    uint32_t med = v.ok() ? v.medium(id) : 0;
    // The output is written only after every check has passed, so a failure leaves the caller's
    // value alone.
    if (!usable(v, Function::HrmpID, id) || !hrmpId || !med) {
        return 0;
    }
    *hrmpId = v.word(med + 4 * kMedHrmp);
    return 1;
}

int mivo3MediumString(void* data, uint16_t id, const char* lang, char name[MIVO_NAME_SIZE]) {
    View v(data);
    uint32_t med = v.ok() ? v.medium(id) : 0;
    int slot = languageSlot(lang);
    if (!usable(v, Function::MediumString, id) || !name || !med || slot < 0) {
        return 0;
    }
    // Each language takes two words after the 8 fixed ones: slot 2 has its offset in word 12 and
    // its length in word 13.
    uint32_t off = v.word(med + 4 * (kMedNames + 2 * slot));
    uint32_t len = v.word(med + 4 * (kMedNames + 2 * slot + 1));
    const char* text = v.bytes(off, len);
    if (!text) {
        return 0;
    }
    // Longer names are cut to 63 bytes to leave room for the terminator.
    size_t n = len < MIVO_NAME_SIZE - 1 ? len : MIVO_NAME_SIZE - 1;
    std::memcpy(name, text, n);
    name[n] = '\0';
    // Counts the terminator, so an empty name returns 1 and stays distinct from failure.
    return int(n) + 1;
}

uint16_t mivo3OptimizeMode(void* data, uint16_t id, uint16_t which, uint32_t* mask) {
    View v(data);
    uint32_t med = v.ok() ? v.medium(id) : 0;
    if (!usable(v, Function::OptimizeMode, id) || !mask || !med) {
        return 0;
    }
    // Any other value of which gives the full mask. A medium without modes then yields mask 0 but
    // still succeeds.
    if (which == 0) {
        *mask = v.word(med + 4 * kMedDefaultModes);
        return 1;
    }
    uint32_t all = 0;
    uint32_t n = v.word(med + 4 * kMedModesCount), at = v.word(med + 4 * kMedModesOffset);
    for (uint32_t i = 0; i < n; ++i, at += kModWords * 4) {
        all |= v.word(at + 4 * kModMode);
    }
    *mask = all;
    return 1;
}

uint16_t mivo3FilterOptimizeMode(void* data, uint16_t id, uint16_t mode) {
    View v(data);
    if (!v.ok()) {
        return 0;
    }
    // Cleared before the checks, so that an unknown medium, an unknown mode or a failure switch
    // can't leave the old selection active.
    v.setHdr(kHdrSelMedium, kNone);
    v.setHdr(kHdrSelMode, 0);
    uint32_t med = v.medium(id);
    // The mode must equal one record's value; a mask from mivo3OptimizeMode that combines several
    // modes is not split up here.
    if (v.failure(Function::FilterOptimizeMode, id) >= 0 || !med || !v.mode(med, mode)) {
        return 0;
    }
    v.setHdr(kHdrSelMedium, id);
    v.setHdr(kHdrSelMode, mode);
    return 1;
}

uint16_t mivo3OptimizeModeHint(void* data, uint16_t id, uint32_t* hint) {
    View v(data);
    // Succeeds only for the medium last selected with mivo3FilterOptimizeMode.
    uint32_t mod = v.ok() ? v.selectedMode(id) : 0;
    if (!usable(v, Function::OptimizeModeHint, id) || !hint || !mod) {
        return 0;
    }
    *hint = v.word(mod + 4 * kModHint);
    return 1;
}

uint16_t mivo3OptimizeModeDefParam(void* data, uint16_t id, uint16_t mode, uint16_t param[3]) {
    View v(data);
    uint32_t med = v.ok() ? v.medium(id) : 0;
    // The mode comes from the argument, so this call needs no selection and doesn't change it.
    uint32_t mod = med ? v.mode(med, mode) : 0;
    if (!usable(v, Function::OptimizeModeDefParam, id) || !param || !mod) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        param[i] = uint16_t(v.word(mod + 4 * (kModDefParam + i)));
    }
    return 1;
}

uint16_t mivo3SupportedPrintMethod(void* data, uint16_t id) {
    View v(data);
    uint32_t mod = v.ok() ? v.selectedMode(id) : 0;
    if (!usable(v, Function::SupportedPrintMethod, id) || !mod) {
        return 0;
    }
    uint32_t all = 0;
    uint32_t n = v.word(mod + 4 * kModMethodsCount), at = v.word(mod + 4 * kModMethodsOffset);
    for (uint32_t i = 0; i < n; ++i, at += kMetWords * 4) {
        // Each record adds its method bits: methods 1 and 4 give mask 5.
        all |= v.word(at + 4 * kMetMethod);
    }
    return uint16_t(all);
}

uint16_t mivo3SupportedResolution(void* data, uint16_t id, uint16_t method) {
    View v(data);
    uint32_t mod = v.ok() ? v.selectedMode(id) : 0;
    // Looked up by method alone. The value returned is the one that the calls taking a resolution
    // must be given for this method.
    uint32_t met = mod ? v.method(mod, method) : 0;
    if (!usable(v, Function::SupportedResolution, id) || !met) {
        return 0;
    }
    return uint16_t(v.word(met + 4 * kMetResolution));
}

uint16_t mivo3SupportedHalfTone(void* data, uint16_t id, uint16_t method, uint16_t resolution) {
    View v(data);
    // methodAt tests the view itself, so it can run before usable().
    uint32_t met = methodAt(v, id, method, resolution);
    if (!usable(v, Function::SupportedHalfTone, id) || !met) {
        return 0;
    }
    return uint16_t(v.word(met + 4 * kMetHalfTone));
}

uint16_t mivo3SupportedResoParam(void* data, uint16_t id, uint16_t method, uint16_t resolution,
                                 uint16_t param[4]) {
    View v(data);
    uint32_t met = methodAt(v, id, method, resolution);
    if (!usable(v, Function::SupportedResoParam, id) || !met || !param) {
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        // Words are 32 bits wide in the image; the low 16 bits are handed out.
        param[i] = uint16_t(v.word(met + 4 * (kMetResoParam + i)));
    }
    return 1;
}

uint16_t mivo3ResolutionHint(void* data, uint16_t id, uint16_t method, uint16_t resolution,
                             uint16_t* hint) {
    View v(data);
    uint32_t met = methodAt(v, id, method, resolution);
    if (!usable(v, Function::ResolutionHint, id) || !met || !hint) {
        return 0;
    }
    *hint = uint16_t(v.word(met + 4 * kMetResolutionHint));
    return 1;
}

uint32_t mivo3OutputICC(void* data, uint16_t id, const uint16_t param[3], uint32_t* info,
                        char name[MIVO_ICC_NAME_SIZE]) {
    View v(data);
    // Tested first because param is read for the lookup below.
    if (!param || !info || !name) {
        return 0;
    }
    uint32_t met = methodAt(v, id, param[0], param[1]);
    // The record must match in method, resolution and halftone, and must be marked as having a
    // profile.
    if (!usable(v, Function::OutputICC, id) || !met || v.word(met + 4 * kMetHalfTone) != param[2] ||
        !v.word(met + 4 * kMetIccPresent)) {
        return 0;
    }
    uint32_t len = v.word(met + 4 * kMetIccNameLength);
    const char* text = v.bytes(v.word(met + 4 * kMetIccNameOffset), len);
    // Unlike a medium name, a profile name that doesn't fit is refused, not cut: 64 bytes is the
    // longest accepted.
    if (!text || len >= MIVO_ICC_NAME_SIZE) {
        return 0;
    }
    std::memcpy(name, text, len);
    name[len] = '\0';
    *info = v.word(met + 4 * kMetIccInfo);
    return v.word(met + 4 * kMetIccResult);
}

uint16_t mivo3PaperSource(void* data, uint16_t id, uint16_t which) {
    View v(data);
    uint32_t med = v.ok() ? v.medium(id) : 0;
    if (!usable(v, Function::PaperSource, id) || !med) {
        return 0;
    }
    // Any value of which other than 0 selects the mask. No selected mode is needed.
    return uint16_t(v.word(med + 4 * (which ? kMedPaperSources : kMedDefaultPaperSource)));
}

} // extern "C"
