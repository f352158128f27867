// Printer attribute getters: firmware versions, account resources, duplex
// support, the spectrophotometer and the optional units.

#include "DVKCore/lib_hrmpGlueGetsShared.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace glue_gets;

// The main firmware version (101/1050): the first kind-4 entry gives the
// word, name and version words; any kind-7 entry sets the flag.
int32_t glue_hrmpGetFirmMainVersion(GlueSession* s, uint16_t* word, uint8_t name[33], uint16_t* b,
                                    uint16_t* c, uint16_t* d, uint8_t* flag) {
    if (!s) {
        return kGlueErrParam;
    }
    uint16_t mainWord = 3, vb = 0, vc = 0, vd = 0;
    uint8_t mainName[33] = {};
    uint8_t kind7 = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectDevice, kAttrFirmware, &v);
    if (rc == kGlueOK) {
        size_t n = v.size() >= 2 ? hrmp::getU16(v.data()) : 0;
        bool haveMain = false;
        size_t at = 2;
        for (size_t i = 0; i < n; ++i) {
            // u8 kind, u16 a, Pascal name, u16 b, u16 c, u16 d
            if (at + 4 > v.size() || at + 4 + v[at + 3] + 6 > v.size()) {
                rc = kHrmpStatusBadData;
                break;
            }
            uint8_t kind = v[at];
            size_t after = ReadPascal(v.data(), v.size(), at + 3, nullptr, 0);
            if (kind == kFirmwareMainKind && !haveMain) {
                haveMain = true;
                mainWord = hrmp::getU16(v.data() + at + 1);
                ReadPascal(v.data(), v.size(), at + 3, mainName, 32);
                vb = hrmp::getU16(v.data() + after);
                vc = hrmp::getU16(v.data() + after + 2);
                vd = hrmp::getU16(v.data() + after + 4);
            }
            if (kind == kFirmwareFlagKind) {
                kind7 = 1;
            }
            at = after + 6;
        }
        if (rc != kGlueOK) { // a list that ends early gives nothing of it
            mainWord = 3;
            vb = vc = vd = 0;
            mainName[0] = 0;
            kind7 = 0;
        }
    }
    if (word) {
        *word = mainWord;
    }
    if (name) {
        std::memcpy(name, mainName, size_t(mainName[0]) + 1);
    }
    for (auto [out, value] : {std::pair{b, vb}, std::pair{c, vc}, std::pair{d, vd}}) {
        if (out) {
            *out = value;
        }
    }
    if (flag) {
        *flag = kind7;
    }
    return rc;
}

// Account resources (101/132): u8 count, then that many u32.
int32_t glue_hrmpGetAccountResourceCount(GlueSession* s, Pwl_Mem_Handle out, int32_t* count) {
    if (!s || !out || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectDevice, kAttrAccountResources, &v);
    if (rc != kGlueOK) {
        return rc;
    }
    size_t n = v.empty() ? 0 : v[0];
    if (v.size() < 1 + 4 * n) {
        return kHrmpStatusBadData;
    }
    std::vector<uint32_t> words;
    for (size_t i = 0; i < n; ++i) {
        words.push_back(hrmp::getU32(v.data() + 1 + 4 * i));
    }
    if (!fillWords(out, words)) {
        return kGlueErrHandle;
    }
    *count = int32_t(n);
    return kGlueOK;
}

// Two-sided printing (501/2058): pairs (kind, value); a = pair (1, 1),
// b = pair (2, 1) or (4, 1).
int32_t glue_hrmpGetPlexSupport(GlueSession* s, uint8_t* a, uint8_t* b) {
    if (!s) {
        return kGlueErrParam;
    }
    uint8_t va = 0, vb = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectJobs, kAttrPlex, &v);
    if (rc == kGlueOK) {
        size_t n = v.empty() ? 0 : v[0];
        for (size_t i = 0; i < n && 1 + 2 * i + 2 <= v.size(); ++i) {
            uint8_t kind = v[1 + 2 * i], value = v[2 + 2 * i];
            va |= kind == 1 && value == 1;
            vb |= (kind == 2 || kind == 4) && value == 1;
        }
    }
    if (a) {
        *a = va;
    }
    if (b) {
        *b = vb;
    }
    return rc;
}

namespace {

// One entry of the component list (101/1016) as the walk finds it.
struct ComponentEntry {
    uint8_t kind = 0;
    size_t at = 0;         // offset of the entry in the value
    size_t nameLength = 0; // the name's length byte
};

// Walks the component list with the given stride (fixed bytes plus the
// name's length), stopping where an entry would leave the value.
std::vector<ComponentEntry> componentEntries(const std::vector<uint8_t>& v, size_t fixedStride,
                                             size_t minimum) {
    std::vector<ComponentEntry> entries;
    size_t n = v.size() >= 2 ? hrmp::getU16(v.data()) : 0;
    size_t at = 2;
    for (size_t i = 0; i < n && at + 4 <= v.size(); ++i) {
        ComponentEntry e{v[at], at, v[at + 3]};
        if (at + minimum + e.nameLength > v.size()) {
            break;
        }
        entries.push_back(e);
        at += fixedStride + e.nameLength;
    }
    return entries;
}

} // namespace

// The spectrophotometer's state: the byte after the name of the first
// kind-11 entry of 101/1016; 2 when there is none.
int32_t glue_hrmpGetSpectrophotometer(GlueSession* s, uint64_t* state) {
    if (!s || !state) {
        return kGlueErrParam;
    }
    *state = kSpectrophotometerAbsent;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectDevice, kAttrComponents, &v);
    if (rc != kGlueOK) {
        return statusFree(rc);
    }
    for (const auto& e : componentEntries(v, 20, 11)) {
        if (e.kind == kComponentSpectrophotometer) {
            *state = v[e.at + 10 + e.nameLength];
            break;
        }
    }
    return kGlueOK;
}

// Optional units of 101/1016: font, memory, disk and card.
int32_t glue_hrmpGetOptionalUnitsSupport(GlueSession* s, uint8_t* diskPresent, uint64_t* diskState,
                                         uint8_t* memoryPresent, uint64_t* memorySize,
                                         uint8_t* fontPresent, uint8_t fontName[33],
                                         uint8_t* cardPresent, uint8_t cardName[33]) {
    if (!s) {
        return kGlueErrParam;
    }
    uint8_t disk = 0, memory = 0, font = 0, card = 0;
    uint64_t dState = 0, mSize = 0;
    uint8_t fName[33] = {}, cName[33] = {};
    uint32_t lastMemory = 0;
    std::vector<uint8_t> v;
    int32_t rc = statusFree(readAttribute(s, kObjectDevice, kAttrComponents, &v));
    if (rc == kGlueOK) {
        for (const auto& e : componentEntries(v, 16, 11)) {
            const uint8_t* name = v.data() + e.at + 4;
            size_t after = e.at + 4 + e.nameLength; // first byte after the name
            switch (e.kind) {
            case kComponentFont: {
                size_t skip = e.nameLength >= kFontPrefixLength &&
                                      std::memcmp(name, kFontPrefix, kFontPrefixLength) == 0
                                  ? kFontPrefixLength
                                  : 0;
                fName[0] = uint8_t(std::min<size_t>(e.nameLength - skip, kUnitNameLimit));
                std::memcpy(fName + 1, name + skip, fName[0]);
                font = 1;
                break;
            }
            case kComponentMemory:
                if (after + 12 <= v.size()) {
                    lastMemory = hrmp::getU32(v.data() + after + 8);
                }
                break;
            case kComponentDisk:
                dState = v[after + 6];
                disk = dState == kDiskPresentState ? 1 : 0;
                break;
            case kComponentCard:
                cName[0] = uint8_t(std::min<size_t>(e.nameLength, kUnitNameLimit));
                std::memcpy(cName + 1, name, cName[0]);
                card = 1;
                break;
            default:
                break;
            }
        }
        if (lastMemory != 0) {
            memory = 1;
            mSize = lastMemory;
        }
    }
    for (auto [out, value] : {std::pair{diskPresent, disk}, std::pair{memoryPresent, memory},
                              std::pair{fontPresent, font}, std::pair{cardPresent, card}}) {
        if (out) {
            *out = value;
        }
    }
    if (diskState) {
        *diskState = dState;
    }
    if (memorySize) {
        *memorySize = mSize;
    }
    if (fontName) {
        std::memcpy(fontName, fName, size_t(fName[0]) + 1);
    }
    if (cardName) {
        std::memcpy(cardName, cName, size_t(cName[0]) + 1);
    }
    return rc;
}
