// Printer support queries: which job attributes, printer attributes,
// file-box attributes and job operations the printer supports, asked once
// per session and kept as bit sets.

#include "DVKCore/lib_hrmpGlue.h"

#include <vector>

namespace {

// Asks the printer which attributes, methods and operations it supports and turns the answers into
// bits that can be tested cheaply. readSupportList fetches one list and keeps the numbers flagged
// as supported; supports maps them through one of the tables below into a bit set in the session,
// where later tests find them. The session's supportFlags record which sets have been filled. The
// functions that hand out plain number lists bypass those sets and fetch again on each call. The
// monitor query combines cached job-operation tests with a direct look at the printer's object
// classes.
struct NumberBit {
    uint16_t number;
    uint64_t bit;
};

// Listed numbers without a row in the table are dropped, so testing for another attribute needs a
// new row with a bit of its own.
constexpr NumberBit kJobAttributeBits[] = {{2018, 0x2}, {2027, 0x4},  {2007, 0x40}, {12, 0x80},
                                           {7, 0x100},  {277, 0x200}, {279, 0x400}};
// 341, 342 and 343 share bit 0x100, so a printer that lists just one of them passes the test for
// that bit.
constexpr NumberBit kPrinterAttributeBits[] = {
    {2150, 0x1},  {2152, 0x2},  {2216, 0x4},  {2153, 0x8},  {2154, 0x10}, {2321, 0x20},
    {2356, 0x40}, {2396, 0x80}, {341, 0x100}, {342, 0x100}, {343, 0x100}, {2436, 0x200}};
constexpr NumberBit kFileBoxAttributeBits[] = {{10911, 0x1}};
constexpr NumberBit kJobOperationBits[] = {{11, 0x01}, {32, 0x02}, {33, 0x04}, {34, 0x08},
                                           {35, 0x10}, {68, 0x20}, {3, 0x80}};

constexpr uint32_t kObjectJobs = 501;
constexpr uint32_t kObjectFileBoxes = 2002;
constexpr uint16_t kAttrJobAttributesSupported = 63;
constexpr uint16_t kAttrPrinterAttributesSupported = 111;
constexpr uint16_t kAttrFileBoxAttributesSupported = 169;
constexpr uint16_t kAttrJobOperationsSupported = 212;
constexpr uint16_t kAttrMethodsSupported = 116;
constexpr uint16_t kAttrObjectClasses = 1002;
constexpr uint16_t kClassFileBox = 1002;
constexpr uint8_t kListKindFileBoxes = 23;
constexpr uint32_t kFileBoxListArgument = 4033;

// The supported numbers of one support list (entries with flag 1), read
// from the value: bytes 2-3 the count, then 3-byte entries from byte 4,
// bounded by the value's length.
int32_t readSupportList(GlueSession* s, uint32_t object, uint16_t attribute,
                        std::vector<uint16_t>* numbers) {
    // The session must not be null here, because its codec gives the reply size; the callers check
    // it first.
    Pwl_Mem_Handle out = Pwl_Mem_NewHandle(RecievePacketSize(s->codec));
    if (!out) {
        return kGlueErrMemory;
    }
    uint32_t size = 0;
    int32_t rc = glue_hrmpListAttributesOpen(s, object, 1, &attribute, out, &size, nullptr);
    if (rc == kGlueOK) {
        // The compact form starts with the attribute id.
        const uint8_t* value = out->block + 2;
        // Takes the two id bytes off the length. A size below 2 gives 0 instead of wrapping round
        // to a huge unsigned number.
        size_t length = size >= 2 ? size - 2 : 0;
        size_t count = length >= 4 ? hrmp::getU16(value + 2) : 0;
        // Both the declared count and the received length end the loop. With size 12 the value has
        // 10 bytes, so a declared count of 3 still yields two entries: the second ends at byte 10,
        // a third would end at 13.
        for (size_t i = 0; i < count && 4 + 3 * i + 3 <= length; ++i) {
            const uint8_t* entry = value + 4 + 3 * i;
            if (entry[2] == 1) {
                numbers->push_back(hrmp::getU16(entry));
            }
        }
    }
    Pwl_Mem_DisposeHandle(out);
    return rc;
}

// Answers a support test from the cache, reading the list on first use. A
// failed read is not cached: the next test asks again rather than taking
// the printer for one that supports nothing for the rest of the session.
template <size_t N>
uint8_t supports(GlueSession* s, uint64_t bits, uint8_t flag, uint64_t* cached, uint32_t object,
                 uint16_t attribute, const NumberBit (&table)[N]) {
    if (!s) {
        return 0;
    }
    if (!(s->supportFlags & flag)) {
        std::vector<uint16_t> numbers;
        if (readSupportList(s, object, attribute, &numbers) == kGlueOK) {
            for (uint16_t n : numbers) {
                for (const auto& row : table) {
                    if (row.number == n) {
                        *cached |= row.bit;
                    }
                }
            }
            s->supportFlags |= flag;
        }
    }
    // One matching bit is enough, and an empty mask passes even when the read failed. A caller
    // that needs several bits together has to test them one at a time.
    return (bits == 0 || (*cached & bits)) ? 1 : 0;
}

// A support list as u32 numbers in `out`.
int32_t listAsWords(GlueSession* s, uint16_t attribute, Pwl_Mem_Handle out, int32_t* count) {
    if (!s || !out || !count) {
        return kGlueErrParam;
    }
    std::vector<uint16_t> numbers;
    // The object is 501 whichever attribute is passed, so the method list is asked of the same
    // object as the job attributes.
    int32_t rc = readSupportList(s, kObjectJobs, attribute, &numbers);
    if (rc != kGlueOK) {
        return rc;
    }
    // Four bytes per number, so 5 numbers need 20 bytes. *count is written only after this
    // succeeds.
    if (Pwl_Mem_SetHandleSize(out, numbers.size() * 4) != 0) {
        return kGlueErrMemory;
    }
    // The block pointer is taken after the resize, so that it belongs to the resized handle. The
    // numbers are stored in host byte order.
    auto* words = reinterpret_cast<uint32_t*>(out->block);
    for (size_t i = 0; i < numbers.size(); ++i) {
        words[i] = numbers[i];
    }
    *count = int32_t(numbers.size());
    return kGlueOK;
}

} // namespace

// Job attributes (501/63).
uint8_t glue_hrmpSupportJobAttribute(GlueSession* s, uint64_t bits) {
    // With a null session the cache pointer is null too; supports returns 0 before it would use
    // it.
    return supports(s, bits, kSupportJobAttributesAsked, s ? &s->jobAttributeBits : nullptr,
                    kObjectJobs, kAttrJobAttributesSupported, kJobAttributeBits);
}

// Printer attributes (601/111).
uint8_t glue_hrmpSupportPrinterAttribute(GlueSession* s, uint64_t bits) {
    return supports(s, bits, kSupportPrinterAttributesAsked, s ? &s->printerAttributeBits : nullptr,
                    kObjectPrinter, kAttrPrinterAttributesSupported, kPrinterAttributeBits);
}

// File-box attributes (2002/169).
uint8_t glue_hrmpSupportFileBoxAttribute(GlueSession* s, uint64_t bits) {
    return supports(s, bits, kSupportFileBoxAttributesAsked, s ? &s->fileBoxAttributeBits : nullptr,
                    kObjectFileBoxes, kAttrFileBoxAttributesSupported, kFileBoxAttributeBits);
}

// Job operations (501/212).
uint8_t glue_hrmpSupportExecJobOperation(GlueSession* s, uint64_t bits) {
    return supports(s, bits, kSupportJobOperationsAsked, s ? &s->jobOperationBits : nullptr,
                    kObjectJobs, kAttrJobOperationsSupported, kJobOperationBits);
}

// The job-attribute support list as numbers.
int32_t z_GetSupportJobAttr(GlueSession* s, uint16_t* count, uint16_t* numbers, uint16_t capacity) {
    if (!s || !count || !numbers) {
        return kGlueErrParam;
    }
    std::vector<uint16_t> list;
    int32_t rc = readSupportList(s, kObjectJobs, kAttrJobAttributesSupported, &list);
    if (rc != kGlueOK) {
        return rc;
    }
    *count = uint16_t(std::min<size_t>(list.size(), capacity));
    // A list longer than the caller's array is cut: 20 numbers with a capacity of 12 store the
    // first 12 and report 12.
    for (uint16_t i = 0; i < *count; ++i) {
        numbers[i] = list[i];
    }
    return kGlueOK;
}

// The supported job attribute numbers.
int32_t glue_hrmpSupportJobAttributeList(GlueSession* s, Pwl_Mem_Handle out, int32_t* count) {
    return listAsWords(s, kAttrJobAttributesSupported, out, count);
}

// The supported method numbers.
int32_t glue_hrmpSupportMethodList(GlueSession* s, Pwl_Mem_Handle out, int32_t* count) {
    return listAsWords(s, kAttrMethodsSupported, out, count);
}

// The monitor function set.
int32_t glue_hrmpGetfunc_forMonitor(GlueSession* s, uint8_t flags[4]) {
    if (!s || !flags) {
        return kGlueErrParam;
    }
    // Cleared before any request, so the flags are defined even when a later step returns an
    // error.
    flags[0] = flags[1] = flags[2] = flags[3] = 0;
    // In kJobOperationBits 0x10 is operation 35 and 0x08 is operation 34.
    if (glue_hrmpSupportExecJobOperation(s, 0x10)) {
        flags[0] |= 2;
    }
    if (glue_hrmpSupportExecJobOperation(s, 0x08)) {
        flags[0] |= 4;
    }
    // Operations 32 and 33 are both required. One call with 0x06 would accept either of them,
    // hence the two calls.
    if (glue_hrmpSupportExecJobOperation(s, 0x02) && glue_hrmpSupportExecJobOperation(s, 0x04)) {
        flags[0] |= 8;
    }
    Pwl_Mem_Handle classes = Pwl_Mem_NewHandle(RecievePacketSize(s->codec));
    Pwl_Mem_Handle boxes = Pwl_Mem_NewHandle(RecievePacketSize(s->codec));
    if (!classes || !boxes) {
        Pwl_Mem_DisposeHandle(classes);
        Pwl_Mem_DisposeHandle(boxes);
        return kGlueErrMemory;
    }
    uint32_t size = 0;
    uint16_t attribute = kAttrObjectClasses;
    int32_t rc =
        glue_hrmpListAttributesOpen(s, kObjectDevice, 1, &attribute, classes, &size, nullptr);
    // Two id bytes and the two count bytes must have arrived before the count can be read.
    if (rc == kGlueOK && size >= 4) {
        const uint8_t* value = classes->block + 2;
        size_t length = size - 2;
        size_t count = hrmp::getU16(value);
        // Here the count stands at byte 0 and the entries start at byte 2, unlike the support
        // lists, which have them at bytes 2 and 4.
        for (size_t i = 0; i < count && 2 + 3 * i + 3 <= length; ++i) {
            const uint8_t* entry = value + 2 + 3 * i;
            if (hrmp::getU16(entry) == kClassFileBox && entry[2] == 1) {
                uint64_t listed = 0;
                uint16_t n = 0;
                // A supported class is not enough: the flag also needs at least one object in the
                // list. The result of this request replaces rc and so decides what the function
                // returns.
                rc = glue_hrmpListObjects2(s, kClassFileBox, kListKindFileBoxes,
                                           kFileBoxListArgument, 0, boxes, &listed, &n);
                if (rc == kGlueOK && n != 0) {
                    flags[1] |= 2;
                }
                break;
            }
        }
    }
    Pwl_Mem_DisposeHandle(classes);
    Pwl_Mem_DisposeHandle(boxes);
    // A code that checkHRMPError accepts is reported as kGlueOK, with whatever flags were gathered
    // up to then.
    return checkHRMPError(rc) ? kGlueOK : rc;
}
