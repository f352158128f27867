// Building the media data image from a media-information file.
//
// The file is an XML property list: FormatVersion, NameEncoding ("UTF-8", or
// "Legacy" for names handed out in each language's code page), Media (one
// dictionary per medium with its modes and methods) and an optional Fail
// dictionary that makes chosen calls fail so callers' error paths can be
// exercised.

#include "mivo_image.h"

#include "mivoapi2.h"
#include "plist/pl_codec.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace orv::mivo2 {

// The position in this list is the language slot that also indexes kLegacyCodePages and
// Medium::names, so the lists must keep the same order.
const char* const kLanguageCodes[kLanguageCount] = {"EN", "JA", "FR", "IT", "DE",
                                                    "ES", "SC", "KO", "RU"};

namespace {

// Code page of each language slot for legacy-encoded names.
const char* const kLegacyCodePages[kLanguageCount] = {"ISO-8859-1", "SHIFT_JIS",  "ISO-8859-1",
                                                      "ISO-8859-1", "ISO-8859-1", "ISO-8859-1",
                                                      "EUC-CN",     "EUC-KR",     "ISO-8859-5"};

// Indexed by Function: readFails stores the matching position as the function number, so the order
// has to follow that enum.
const char* const kFunctionNames[size_t(Function::Count)] = {"mivo3GetMediaData",
                                                             "mivo3FilterMediumHint",
                                                             "mivo3MediumID",
                                                             "mivo3HrmpID",
                                                             "mivo3MediumString",
                                                             "mivo3OptimizeMode",
                                                             "mivo3FilterOptimizeMode",
                                                             "mivo3OptimizeModeHint",
                                                             "mivo3OptimizeModeDefParam",
                                                             "mivo3SupportedPrintMethod",
                                                             "mivo3SupportedResolution",
                                                             "mivo3SupportedHalfTone",
                                                             "mivo3SupportedResoParam",
                                                             "mivo3ResolutionHint",
                                                             "mivo3OutputICC",
                                                             "mivo3PaperSource"};

// Here and in the records below, w holds the words as they go into the image, while strings and
// vectors are kept apart until layOut turns them into offsets and lengths.
struct Method {
    uint32_t w[kMetWords] = {};
    std::string iccName;
};
struct Mode {
    uint32_t w[kModWords] = {};
    std::vector<Method> methods;
};
struct Medium {
    uint32_t w[kMediumWords] = {};
    std::string names[kLanguageCount];
    std::vector<Mode> modes;
};
struct Fail {
    uint32_t w[kFailWords] = {};
};

// Thrown inside the builder only; buildImage turns it into false.
struct BadFile {
    std::string why;
};

[[noreturn]] void bad(const std::string& why) {
    throw BadFile{why};
}

// Integer under `key`, within [lo, hi]; `fallback` when absent and optional.
uint32_t intAt(const pl::Dictionary& d, const char* key, int64_t lo, int64_t hi, bool required,
               uint32_t fallback = 0) {
    // Bounds are 64-bit so that a limit of 0xFFFFFFFF can be checked before the value is narrowed
    // to 32 bits. A key that is present with the wrong type or range fails even when optional; the
    // fallback applies only to absence.
    const pl::Object* o = d.get(key);
    if (!o) {
        if (required) {
            bad(std::string("missing ") + key);
        }
        return fallback;
    }
    const auto* n = pl::as<pl::Integer>(o);
    if (!n || n->value() < lo || n->value() > hi) {
        bad(std::string("bad ") + key);
    }
    return uint32_t(n->value());
}

// maxItems is only an upper limit: an empty array passes. The result refers into the parsed tree
// and is valid only while that tree lives.
const pl::Array& arrayAt(const pl::Dictionary& d, const char* key, size_t maxItems) {
    const auto* a = pl::as<pl::Array>(d.get(key));
    if (!a) {
        bad(std::string("missing array ") + key);
    }
    if (a->size() > maxItems) {
        bad(std::string("too many items in ") + key);
    }
    return *a;
}

const pl::Dictionary& dictOf(const pl::Object* o, const char* what) {
    const auto* d = pl::as<pl::Dictionary>(o);
    if (!d) {
        bad(std::string("not a dictionary: ") + what);
    }
    return *d;
}

// Converts UTF-8 text into a legacy code page; every character must be
// representable there.
std::string toCodePage(const std::string& utf8, const char* codePage) {
    iconv_t cd = iconv_open(codePage, "UTF-8");
    if (cd == iconv_t(-1)) {
        bad(std::string("no converter for ") + codePage);
    }
    // Room for four output bytes per input byte plus 8, so a 3-byte name gets 20; the single iconv
    // call below has to convert the whole name.
    std::string out(utf8.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    // Closed before the result is judged, since bad() throws and would otherwise leak the
    // converter.
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0) {
        bad("name not representable in " + std::string(codePage));
    }
    // outLeft counts the unused tail, so this cuts the buffer to the bytes actually written.
    out.resize(out.size() - outLeft);
    return out;
}

std::string nameBytes(const pl::Object* o, bool legacy, size_t slot) {
    if (const auto* d = pl::as<pl::Data>(o)) {
        // Raw bytes are taken as they stand, already in the slot's encoding.
        if (d->size() > kMaxNameBytes) {
            bad("name too long");
        }
        return std::string(reinterpret_cast<const char*>(d->bytes()), d->size());
    }
    const auto* s = pl::as<pl::String>(o);
    if (!s) {
        bad("a name is neither text nor data");
    }
    // The limit applies to the UTF-8 length, before any conversion to the code page.
    if (s->value().size() > kMaxNameBytes) {
        bad("name too long");
    }
    return legacy ? toCodePage(s->value(), kLegacyCodePages[slot]) : s->value();
}

Method readMethod(const pl::Object* o) {
    const auto& d = dictOf(o, "method");
    Method m;
    // The lower bound of 1 keeps zero from being a method number; Resolution and HalfTone may be
    // zero.
    m.w[kMetMethod] = intAt(d, "Method", 1, 0xFFFF, true);
    m.w[kMetResolution] = intAt(d, "Resolution", 0, 0xFFFF, true);
    m.w[kMetHalfTone] = intAt(d, "HalfTone", 0, 0xFFFF, true);
    const auto& rp = arrayAt(d, "ResoParam", 4);
    // arrayAt has already refused more than four words, so this catches fewer.
    if (rp.size() != 4) {
        bad("ResoParam needs four words");
    }
    for (size_t i = 0; i < 4; ++i) {
        const auto* n = pl::as<pl::Integer>(rp.at(i));
        if (!n || n->value() < 0 || n->value() > 0xFFFF) {
            bad("bad ResoParam word");
        }
        m.w[kMetResoParam + i] = uint32_t(n->value());
    }
    m.w[kMetResolutionHint] = intAt(d, "ResolutionHint", 0, 0xFFFF, false);
    // Without an ICC entry the present flag and the name length stay 0. With one, Result defaults
    // to 1 and Info to 0.
    if (const pl::Object* icc = d.get("ICC")) {
        const auto& id = dictOf(icc, "ICC");
        const auto* name = pl::as<pl::String>(id.get("Name"));
        // The name must be shorter than MIVO_ICC_NAME_SIZE, which leaves a byte for a terminator.
        if (!name || name->value().size() >= MIVO_ICC_NAME_SIZE) {
            bad("bad ICC Name");
        }
        m.iccName = name->value();
        m.w[kMetIccPresent] = 1;
        m.w[kMetIccResult] = intAt(id, "Result", 0, 0xFFFFFFFFll, false, 1);
        m.w[kMetIccInfo] = intAt(id, "Info", 0, 0xFFFFFFFFll, false);
    }
    return m;
}

Mode readMode(const pl::Object* o) {
    const auto& d = dictOf(o, "mode");
    Mode m;
    m.w[kModMode] = intAt(d, "Mode", 1, 0xFFFF, true);
    m.w[kModHint] = intAt(d, "Hint", 0, 0xFFFFFFFFll, false);
    const auto& dp = arrayAt(d, "DefParam", 3);
    if (dp.size() != 3) {
        bad("DefParam needs three words");
    }
    for (size_t i = 0; i < 3; ++i) {
        const auto* n = pl::as<pl::Integer>(dp.at(i));
        if (!n || n->value() < 0 || n->value() > 0xFFFF) {
            bad("bad DefParam word");
        }
        m.w[kModDefParam + i] = uint32_t(n->value());
    }
    // The key is required, though its array may be empty; the file's order is kept.
    for (const auto& item : arrayAt(d, "Methods", kMaxMethods).items()) {
        m.methods.push_back(readMethod(item.get()));
    }
    return m;
}

Medium readMedium(const pl::Object* o, bool legacy) {
    const auto& d = dictOf(o, "medium");
    Medium m;
    m.w[kMedId] = intAt(d, "ID", 0, 0xFFFF, true);
    m.w[kMedHrmp] = intAt(d, "HrmpID", 0, 0xFFFFFFFFll, true);
    // A medium without Hints gets MIVO_HINT_LISTED; the other optional words of a medium default
    // to 0.
    m.w[kMedHints] = intAt(d, "Hints", 0, 0xFFFFFFFFll, false, MIVO_HINT_LISTED);
    m.w[kMedPaperSources] = intAt(d, "PaperSources", 0, 0xFFFF, false);
    m.w[kMedDefaultPaperSource] = intAt(d, "DefaultPaperSource", 0, 0xFFFF, false);
    m.w[kMedDefaultModes] = intAt(d, "DefaultModes", 0, 0xFFFF, false);
    if (const pl::Object* names = d.get("Names")) {
        const auto& nd = dictOf(names, "Names");
        // A language without an entry keeps an empty name, later written with length 0; keys other
        // than the listed codes are ignored.
        for (size_t i = 0; i < kLanguageCount; ++i) {
            if (const pl::Object* n = nd.get(kLanguageCodes[i])) {
                m.names[i] = nameBytes(n, legacy, i);
            }
        }
    }
    for (const auto& item : arrayAt(d, "Modes", kMaxModes).items()) {
        m.modes.push_back(readMode(item.get()));
    }
    return m;
}

std::vector<Fail> readFails(const pl::Object* o) {
    std::vector<Fail> fails;
    if (!o) {
        return fails;
    }
    const auto& d = dictOf(o, "Fail");
    // Each entry maps a function name to a failure: true gives a record with medium kNone, false
    // gives no record, and an integer names one medium id. So mivo3HrmpID set to 5 gives a single
    // record with medium 5.
    for (const auto& [key, value] : d.items()) {
        Fail f;
        size_t fn = 0;
        // Running off the end of the name table leaves fn at Count, which marks an unknown name.
        while (fn < size_t(Function::Count) && key != kFunctionNames[fn]) {
            ++fn;
        }
        if (fn == size_t(Function::Count)) {
            bad("Fail names an unknown function: " + key);
        }
        f.w[kFailFunction] = uint32_t(fn);
        f.w[kFailMedium] = kNone;
        f.w[kFailVariant] = kFailPlain;
        if (const auto* b = pl::as<pl::Boolean>(value.get())) {
            if (!b->value()) {
                continue;
            }
        } else if (const auto* n = pl::as<pl::Integer>(value.get())) {
            if (n->value() < 0 || n->value() > 0xFFFF) {
                bad("Fail medium id out of range");
            }
            f.w[kFailMedium] = uint32_t(n->value());
        } else if (const auto* s = pl::as<pl::String>(value.get());
                   s && s->value() == "Oversize" && fn == size_t(Function::GetMediaData)) {
            // Accepted for mivo3GetMediaData only; on another function the same text ends in the
            // error below.
            f.w[kFailVariant] = kFailOversize;
        } else {
            bad("bad Fail value for " + key);
        }
        fails.push_back(f);
    }
    return fails;
}

// Lays the parsed file out as the flat image.
class Writer {
public:
    std::vector<uint8_t> bytes;

    // Returns an offset rather than a pointer, because later growth may move the buffer. The new
    // words are zero.
    uint32_t reserve(size_t words) {
        size_t at = bytes.size();
        bytes.resize(at + words * 4);
        return uint32_t(at);
    }
    // The range must have been reserved before, as nothing here grows the buffer.
    void put(uint32_t at, const uint32_t* w, size_t n) { std::memcpy(&bytes[at], w, n * 4); }
    void putWord(uint32_t at, uint32_t w) { std::memcpy(&bytes[at], &w, 4); }
    // No terminator is stored, so the length has to be recorded beside the offset. Empty text
    // returns the current end.
    uint32_t text(const std::string& s) {
        uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        return at;
    }
};

void layOut(std::vector<Medium>& media, std::vector<Fail>& fails, std::vector<uint8_t>* image) {
    Writer w;
    // The image is the header, the media table and the failure table, then for each medium its
    // mode table, and for each mode its method table followed by the ICC names; the medium's
    // language names come after its modes. All offsets count bytes from the image's start, so the
    // image can be moved as a block.
    uint32_t hdr = w.reserve(kHdrWords);
    uint32_t mediaAt = w.reserve(media.size() * kMediumWords);
    uint32_t failAt = w.reserve(fails.size() * kFailWords);
    for (size_t i = 0; i < fails.size(); ++i) {
        w.put(failAt + uint32_t(i * kFailWords * 4), fails[i].w, kFailWords);
    }
    for (size_t i = 0; i < media.size(); ++i) {
        Medium& m = media[i];
        // The whole table is reserved before any child is appended, which keeps its records
        // adjacent: record j sits at this offset + j * kModWords * 4.
        m.w[kMedModesOffset] = w.reserve(m.modes.size() * kModWords);
        m.w[kMedModesCount] = uint32_t(m.modes.size());
        for (size_t j = 0; j < m.modes.size(); ++j) {
            Mode& mo = m.modes[j];
            mo.w[kModMethodsOffset] = w.reserve(mo.methods.size() * kMetWords);
            mo.w[kModMethodsCount] = uint32_t(mo.methods.size());
            for (size_t k = 0; k < mo.methods.size(); ++k) {
                Method& me = mo.methods[k];
                me.w[kMetIccNameOffset] = w.text(me.iccName);
                me.w[kMetIccNameLength] = uint32_t(me.iccName.size());
                // Text may leave the next record unaligned; records are read
                // with memcpy, so alignment does not matter.
                w.put(mo.w[kModMethodsOffset] + uint32_t(k * kMetWords * 4), me.w, kMetWords);
            }
            // Written only now, as the method offset and count were filled in above.
            w.put(m.w[kMedModesOffset] + uint32_t(j * kModWords * 4), mo.w, kModWords);
        }
        for (size_t l = 0; l < kLanguageCount; ++l) {
            // Each slot takes two words, offset then length: slot 2 (FR) uses kMedNames + 4 and
            // kMedNames + 5.
            m.w[kMedNames + 2 * l] = w.text(m.names[l]);
            m.w[kMedNames + 2 * l + 1] = uint32_t(m.names[l].size());
        }
        w.put(mediaAt + uint32_t(i * kMediumWords * 4), m.w, kMediumWords);
    }
    uint32_t h[kHdrWords] = {};
    h[kHdrMagic] = kMagic;
    // The total is known only once everything is appended, so the header reserved at offset 0 is
    // filled last.
    h[kHdrTotalSize] = uint32_t(w.bytes.size());
    h[kHdrMediaCount] = uint32_t(media.size());
    h[kHdrMediaOffset] = mediaAt;
    h[kHdrFailCount] = uint32_t(fails.size());
    h[kHdrFailOffset] = failAt;
    h[kHdrSetHint] = 0;
    h[kHdrSelMedium] = kNone;
    h[kHdrSelMode] = 0;
    w.put(hdr, h, kHdrWords);
    *image = std::move(w.bytes);
}

} // namespace

// The readers report a bad file by throwing BadFile, which is turned here into false with a
// reason. The image is assigned only in layOut's last statement, so a file that is refused leaves
// the caller's vector as it was.
bool buildImage(const pl::Object& root, std::vector<uint8_t>* image, std::string* error) {
    try {
        const auto& d = dictOf(&root, "root");
        // Version 1 is the only one accepted.
        uint32_t version = intAt(d, "FormatVersion", 1, 1, true);
        (void)version;
        const auto* enc = pl::as<pl::String>(d.get("NameEncoding"));
        if (!enc || (enc->value() != "UTF-8" && enc->value() != "Legacy")) {
            bad("NameEncoding must be UTF-8 or Legacy");
        }
        bool legacy = enc->value() == "Legacy";
        std::vector<Medium> media;
        for (const auto& item : arrayAt(d, "Media", kMaxMedia).items()) {
            media.push_back(readMedium(item.get(), legacy));
        }
        std::vector<Fail> fails = readFails(d.get("Fail"));
        layOut(media, fails, image);
        return true;
    } catch (const BadFile& e) {
        if (error) {
            *error = e.why;
        }
    } catch (const std::bad_alloc&) {
        if (error) {
            *error = "out of memory";
        }
    }
    return false;
}

bool buildImageFromBytes(const void* bytes, size_t length, std::vector<uint8_t>* image,
                         std::string* error) {
    pl::DecodeLimits limits;
    limits.maxBytes = kMaxFileBytes;
    limits.maxDepth = 16;
    pl::Ref<pl::Object> root = pl::decode(bytes, length, error, limits);
    // A failed decode skips buildImage. The image holds copies only, so the parsed tree can be
    // released on return.
    return root && buildImage(*root, image, error);
}

} // namespace orv::mivo2
