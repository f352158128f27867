// Printer attribute getters: colorants, markers, supply counters and custom
// media.

#include "DVKCore/lib_hrmpGlueGetsShared.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace glue_gets;

namespace {

// Where a colorant kind goes: a single level (index 0-9), or one of the
// five lists (index 0-4), and its presence bit.
struct ColorantRoute {
    uint8_t kind;
    // Each row has exactly one of level and list set. The lookup falls back to the list index
    // whenever level is negative, so a row with -1 in both would index outside the lists.
    int level; // -1: none
    int list;  // -1: none
    // Rows use presence bytes 0 to 2; byte 3 is left to kAnyColorantPresence.
    uint8_t presenceByte;
    uint8_t presenceBit;
};

// Kinds are unique in this table. As an example, kind 8 with level 40 follows {8, 3, -1, 0, 4}:
// level[3] becomes 40 and bit 4 is set in presence[0].
constexpr ColorantRoute kColorantRoutes[] = {
    {1, 0, -1, 0, 1},   {7, 2, -1, 0, 2},   {8, 3, -1, 0, 4},   {9, 4, -1, 0, 8},
    {12, 5, -1, 0, 16}, {13, 6, -1, 0, 32}, {21, 1, -1, 0, 64}, {2, 7, -1, 1, 64},
    {3, 8, -1, 1, 128}, {22, 9, -1, 2, 1},  {15, -1, 0, 1, 1},  {16, -1, 1, 1, 2},
    {17, -1, 2, 1, 4},  {18, -1, 3, 1, 8},  {19, -1, 4, 1, 16},
};
// Set in presence[3] by every entry, including kinds that have no row above.
constexpr uint8_t kAnyColorantPresence = 128;

} // namespace

// Ink colorants (601/2157): (kind, level) entries into the levels, the
// five lists and the pair list, with the presence bits.
int32_t glue_hrmpGetMarkerColorantInfo(GlueSession* s, GlueColorantInfo* info) {
    if (!s || !info) {
        return kGlueErrParam;
    }
    // Everything is cleared before the read, because an unavailable attribute is reported as
    // success and the caller then relies on these zeros.
    std::memset(info->level, 0, sizeof info->level);
    std::memset(info->listCount, 0, sizeof info->listCount);
    std::memset(info->presence, 0, sizeof info->presence);
    info->pairCount = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectPrinter, kAttrColorants, &v);
    if (rc != kGlueOK) {
        return statusFree(rc);
    }
    size_t n = v.empty() ? 0 : v[0];
    // Too high a count is cut down here, not refused: 10 declared entries in a 22-byte value
    // become 21 / 3 = 7. The inner min keeps the subtraction from wrapping below zero on an empty
    // value.
    n = std::min(n, (v.size() - std::min<size_t>(v.size(), 1)) / 3); // whole entries only
    std::vector<uint32_t> lists[5], pairs;
    for (size_t i = 0; i < n; ++i) {
        uint8_t kind = v[1 + 3 * i], level = v[2 + 3 * i];
        // If a reply repeats a kind, a single level keeps the last one, whereas a list collects
        // them all.
        for (const auto& r : kColorantRoutes) {
            if (r.kind != kind) {
                continue;
            }
            if (r.level >= 0) {
                info->level[r.level] = level;
            } else {
                lists[r.list].push_back(level);
            }
            info->presence[r.presenceByte] |= r.presenceBit;
        }
        // The pair list takes unrouted kinds too, so it is the complete record of what the printer
        // sent.
        pairs.push_back(kind);
        pairs.push_back(level);
        info->presence[3] |= kAnyColorantPresence;
    }
    // A list's count is set only once its handle is filled. If list 2 fails, lists 0 and 1 keep
    // their counts while the later ones and the pair count stay 0.
    for (int i = 0; i < 5; ++i) {
        if (!fillWords(info->lists[i], lists[i])) {
            return kGlueOK; // quiet: the levels stay, the list is left out
        }
        info->listCount[i] = uint32_t(lists[i].size());
    }
    if (fillWords(info->pairs, pairs)) {
        // Counts words and not entries: 7 colorants give 14.
        info->pairCount = uint32_t(pairs.size());
    }
    return kGlueOK;
}

// Marker information (601/2132): byte 0, a name at 3, then a byte, a data
// length and the data.
int32_t glue_hrmpGetMarkerInfo(GlueSession* s, uint32_t* a, uint8_t name[33], uint32_t* b,
                               int32_t* dataLength, uint8_t data[255]) {
    if (!s) {
        return kGlueErrParam;
    }
    if (a) {
        *a = 0;
    }
    if (b) {
        *b = 0;
    }
    if (dataLength) {
        *dataLength = 0;
    }
    if (name) {
        name[0] = 0;
    }
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectPrinter, kAttrMarkerInfo, &v);
    if (rc != kGlueOK) {
        return rc;
    }
    // The name's length byte at index 3 must be there before the name can be read.
    if (v.size() < 4) {
        return kHrmpStatusBadData;
    }
    if (a) {
        *a = v[0];
    }
    // Limited to 32 characters so that the length byte also fits in the 33-byte buffer.
    size_t after = ReadPascal(v.data(), v.size(), 3, name, 32);
    // The first test makes sure the length byte exists before the second uses it. A 6-character
    // name ends at 3 + 1 + 6 = 10, and 4 data bytes then need 16 in all. On failure the first
    // value and the name have already been written.
    if (after + 2 > v.size() || after + 2 + v[after + 1] > v.size()) {
        return kHrmpStatusBadData;
    }
    if (b) {
        *b = v[after];
    }
    if (dataLength) {
        *dataLength = v[after + 1];
    }
    if (data) {
        // The length is a single byte, so it cannot exceed the 255 bytes of the caller's buffer.
        std::memcpy(data, v.data() + after + 2, v[after + 1]);
    }
    return kGlueOK;
}

// Supply counters (601/2205): the waste ink level (kind 3).
int32_t glue_hrmpGetMarkerSupplyCounterInfo(GlueSession* s, uint8_t* waste, uint8_t presence[2]) {
    if (!s || !waste || !presence) {
        return kGlueErrParam;
    }
    *waste = 0;
    presence[0] = presence[1] = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectPrinter, kAttrSupplyCounters, &v);
    if (rc != kGlueOK) {
        return statusFree(rc);
    }
    size_t n = v.empty() ? 0 : v[0];
    // Reading stops quietly at the first entry that is cut off: with 3 declared in 8 bytes, those
    // at 1 and 4 are read and the one at 7 is not.
    for (size_t i = 0; i < n && 1 + 3 * i + 3 <= v.size(); ++i) {
        if (v[1 + 3 * i] == kWasteInkKind) {
            *waste = v[2 + 3 * i];
            // The bit tells a reported level of 0 from no report at all.
            presence[1] |= kWasteInkPresence;
        }
    }
    return kGlueOK;
}

// Custom medium settings (method 16421): (item, automatic, value) entries.
int32_t glue_hrmpGetWQDCustomMediaInfo(GlueSession* s, uint16_t medium, Pwl_Mem_Handle items,
                                       Pwl_Mem_Handle automatic, Pwl_Mem_Handle values,
                                       int32_t* count) {
    if (!s || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    std::vector<uint8_t> reply;
    // The medium code is sent high byte first: 515 goes out as 2 and 3.
    int32_t rc =
        callMethod(s, kMethodCustomMedia, {uint8_t(medium >> 8), uint8_t(medium), 0}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    // The count is at byte 2 and entries of 3 bytes follow. A reply under 3 bytes gives n = 0 and
    // is refused by the next check, which always asks for the 3 leading bytes.
    size_t n = reply.size() >= 3 ? reply[2] : 0;
    if (reply.size() < 3 + 3 * n) {
        return kHrmpStatusBadData;
    }
    std::vector<uint32_t> a, b, c;
    for (size_t i = 0; i < n; ++i) {
        a.push_back(reply[3 + 3 * i]);
        b.push_back(reply[4 + 3 * i]);
        c.push_back(reply[5 + 3 * i]);
    }
    // Null handles are skipped. If a later one cannot grow, the earlier ones are already filled
    // but the count remains 0.
    if (!fillWords(items, a) || !fillWords(automatic, b) || !fillWords(values, c)) {
        return kGlueErrMemory;
    }
    *count = int32_t(n);
    return kGlueOK;
}
