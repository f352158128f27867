// Printer attribute getters: the input trays and their media.

#include "DVKCore/lib_hrmpGlueGetsShared.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace glue_gets;

namespace {

// The tray list handle: a u64 count, then the records.
GlueTrayRecord* trayRecords(Pwl_Mem_Handle list) {
    return reinterpret_cast<GlueTrayRecord*>(list->block + sizeof(uint64_t));
}

// Applies the entries of a tray state value (one leading byte, then
// fixed-size entries that begin with the tray number) to the records with
// that number, in order; an entry that matches no tray stops the walk.
template <class Apply>
void applyTrayEntries(const std::vector<uint8_t>& v, size_t entrySize, GlueTrayRecord* trays,
                      size_t count, Apply apply) {
    size_t entries = v.empty() ? 0 : (v.size() - 1) / entrySize;
    size_t current = 0;
    for (size_t pass = 0; pass < count && current < entries; ++pass) {
        const uint8_t* e = v.data() + 1 + current * entrySize;
        for (size_t t = 0; t < count; ++t) {
            if (trays[t].trayNumber == e[0]) {
                apply(trays[t], e);
                ++current;
                break;
            }
        }
    }
}

} // namespace

// The input trays: their information (601/2150) and, as the printer
// supports them, media state (2152), extended media state (2216) and
// extended medium (2436), into the tray list handle.
int32_t glue_hrmpGetInputTrayList(GlueSession* s, Pwl_Mem_Handle list, uint64_t* count) {
    if (!s || !list || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    if (!glue_hrmpSupportPrinterAttribute(s, kSupportTrayInfo)) {
        return kGlueOK;
    }
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectPrinter, kAttrTrayInfo, &v);
    if (rc != kGlueOK) {
        return rc;
    }
    // Walk the entries first, so that a value that ends early is refused
    // before the list is touched.
    size_t n = v.empty() ? 0 : v[0];
    std::vector<GlueTrayRecord> trays(n);
    size_t at = 1;
    for (size_t i = 0; i < n; ++i) {
        GlueTrayRecord& t = trays[i];
        // u8 number, u16, Pascal name, u8 type, u8 m, m aliases, u8
        // orientation, u32 capacity
        if (at + 4 > v.size() || at + 4 + v[at + 3] + 2 > v.size()) {
            return kHrmpStatusBadData;
        }
        t.trayNumber = v[at];
        at = ReadPascal(v.data(), v.size(), at + 3, t.trayName, 32);
        t.trayType = v[at];
        size_t aliases = v[at + 1];
        at += 2;
        if (at + aliases + 5 > v.size()) {
            return kHrmpStatusBadData;
        }
        // Only the first ten aliases have room; the rest are stepped over.
        std::memcpy(t.trayAlias, v.data() + at, std::min(aliases, sizeof t.trayAlias));
        at += aliases;
        t.trayOrientation = v[at];
        t.trayMaxCountCapacity = hrmp::getU32(v.data() + at + 1);
        at += 5;
    }
    if (Pwl_Mem_SetHandleSize(list, sizeof(uint64_t) + n * sizeof(GlueTrayRecord)) != 0) {
        return kGlueErrHandle;
    }
    uint64_t stored = n;
    std::memcpy(list->block, &stored, sizeof stored);
    GlueTrayRecord* records = trayRecords(list);
    for (size_t i = 0; i < n; ++i) {
        records[i] = trays[i];
    }
    *count = n;
    if (n == 0) {
        return kGlueOK;
    }
    rc = kGlueOK;
    if (glue_hrmpSupportPrinterAttribute(s, kSupportMediaState)) {
        rc = readAttribute(s, kObjectPrinter, kAttrMediaState, &v);
        if (rc == kGlueOK) {
            applyTrayEntries(v, kMediaStateEntry, records, n,
                             [](GlueTrayRecord& t, const uint8_t* e) {
                                 t.mediumType = e[2];
                                 t.mediumColor = e[3];
                                 t.mediumSizeID = hrmp::getU16(e + 4);
                                 t.mediumSizeWidth = hrmp::getU32(e + 6);
                                 t.mediumSizeHeight = hrmp::getU32(e + 10);
                                 t.mediumOrientation = e[15];
                                 t.mediumLinger = e[16];
                             });
        }
    }
    if (glue_hrmpSupportPrinterAttribute(s, kSupportMediaStateEx)) {
        rc = readAttribute(s, kObjectPrinter, kAttrMediaStateEx, &v);
        if (rc == kGlueOK) {
            applyTrayEntries(v, kMediaStateExEntry, records, n,
                             [](GlueTrayRecord& t, const uint8_t* e) {
                                 t.isMediumEx = e[1];
                                 t.mediumCodeType = e[2];
                                 t.mediumTypeEx = hrmp::getU16(e + 3);
                             });
        }
    }
    if (glue_hrmpSupportPrinterAttribute(s, kSupportExtendedMedium)) {
        rc = readAttribute(s, kObjectPrinter, kAttrExtendedMedium, &v);
        if (rc == kGlueOK) {
            applyTrayEntries(v, kExtendedMediumEntry, records, n,
                             [](GlueTrayRecord& t, const uint8_t* e) {
                                 t.extendedMediumTrayNumber = e[0];
                                 t.extendedMediumDetectFlag = e[1];
                                 uint32_t first = hrmp::getU32(e + 2);
                                 uint16_t second = hrmp::getU16(e + 6);
                                 uint16_t third = hrmp::getU16(e + 8);
                                 std::memcpy(t.extendedMediumId, &first, 4);
                                 std::memcpy(t.extendedMediumId + 4, &second, 2);
                                 std::memcpy(t.extendedMediumId + 6, &third, 2);
                                 std::memcpy(t.extendedMediumId + 8, e + 10, 8);
                             });
        }
    }
    return rc;
}

// Copies record `index` of a tray list.
int32_t glue_hrmpGetInputTrayInfo(GlueSession* s, Pwl_Mem_Handle list, uint64_t index,
                                  GlueTrayRecord* out) {
    if (!s || !list || !out || out->recordSize != sizeof(GlueTrayRecord)) {
        return kGlueErrParam;
    }
    uint64_t count = 0;
    if (list->size < sizeof count) {
        return kGlueErrParam;
    }
    std::memcpy(&count, list->block, sizeof count);
    if (index >= count || list->size < sizeof count + (index + 1) * sizeof(GlueTrayRecord)) {
        return kGlueErrParam;
    }
    *out = trayRecords(list)[index];
    return kGlueOK;
}
