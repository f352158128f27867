// The packet sequences that open and close a job, and the job-start block.
#include "hrmp_builders.h"
#include "hrmpproto/hrmpHeader.h"

#include <cstring>
#include <vector>

namespace {

using namespace hrmplib;

// Marks a 16-bit handle field as absent.
constexpr uint16_t kAbsent = 0xFFFF;
// Size of the job-start block buffer.
constexpr uint32_t kBlockCapacity = 65534;

// Job-start block attribute ids.
constexpr uint16_t kStartAttr240 = 240;
constexpr uint16_t kStartContainer = 304;
constexpr uint16_t kStartJobName = 4;
constexpr uint16_t kStartAttr23 = 23;
constexpr uint16_t kStartClientName = 6;
constexpr uint16_t kStartAttr13 = 13;
constexpr uint16_t kStartAttr280 = 280;
constexpr uint16_t kStartDate = 9;

// Job, binder and document attribute ids of the sequences.
constexpr uint16_t kAttr2007 = 2007;
constexpr uint16_t kAttrPanel = 2140;
constexpr uint16_t kAttrDocFormat = 46;
constexpr uint16_t kAttr2042 = 2042;
constexpr uint16_t kAttr2217 = 2217;
constexpr uint16_t kAttr2218 = 2218;
constexpr uint16_t kAttr2219 = 2219;
constexpr uint16_t kAttr2158 = 2158;
constexpr uint16_t kAttrMedium = 2029;
constexpr uint16_t kAttr2214 = 2214;
constexpr uint16_t kAttr2435 = 2435;
constexpr uint16_t kAttr2343 = 2343;
constexpr uint16_t kAttr2355 = 2355;
constexpr uint16_t kAttr2409 = 2409;
constexpr uint16_t kAttr2410 = 2410;
constexpr uint16_t kAttr2015 = 2015;
constexpr uint16_t kAttr2303 = 2303;
constexpr uint16_t kAttrJobName = 4;
constexpr uint16_t kAttrClientName = 6;
constexpr uint16_t kAttrClientId = 8;
constexpr uint16_t kAttrDate = 9;
constexpr uint16_t kAttr2004 = 2004;
constexpr uint16_t kAttr275 = 275;
constexpr uint16_t kAttr2006 = 2006;

// Generic method selectors, in the order the sequences send them.
constexpr uint8_t kSelectorsM2[] = {1, 2, 3, 7, 9, 4};
// The M1 list has its own order and two more selectors, 13 and 6, so an index into one list does
// not carry over to the other.
constexpr uint8_t kSelectorsM1[] = {1, 2, 3, 13, 6, 7, 9, 4};

// Fixed control packet bytes.
constexpr uint8_t kControlZero[4] = {0, 0, 0, 0};
constexpr uint8_t kControl17M1[13] = {0x00, 0x01, 0x11, 0x71, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kControl20M1[4] = {0x00, 0x01, 0x15, 0x59};
constexpr uint8_t kControl23M1[4] = {0x00, 0x01, 0x19, 0x41};
constexpr uint8_t kOne16[2] = {0x00, 0x01};
constexpr uint8_t kJobEndByte[1] = {0x00};

// Builds packets in a scratch buffer and appends them to the caller's
// buffer: a short caller buffer is counted, any other failure stops.
class Sequence {
public:
    Sequence(uint8_t* buffer, uint32_t capacity, uint32_t scratchSize)
        : buffer_(buffer), capacity_(capacity), scratch_(scratchSize) {}

    // Appends the packet in the scratch buffer.
    int32_t append(uint32_t length) {
        // The result is kept aside and success is returned, so that the sequence runs on to its
        // end and the full size gets counted even when the caller's buffer is already too short.
        last_ = addPacket(capacity_, scratch_.data(), length, &used_, buffer_);
        return HRMPLIB_OK;
    }

    // Builds one packet with `build(scratch, &length)` and appends it.
    template <typename Build>
    int32_t packet(Build build) {
        // The length goes in as the scratch capacity and comes back as the packet length, so it
        // has to be set anew for each packet.
        uint32_t length = static_cast<uint32_t>(scratch_.size());
        int32_t rc = build(scratch_.data(), &length);
        // A builder failure returns before the append, so neither the caller's buffer nor the
        // count has changed for this packet.
        if (rc != 0)
            return rc;
        return append(length);
    }

    int32_t control(uint16_t op, const uint8_t* data, uint32_t dataLength) {
        // The lambda may capture by reference because packet() runs it before it returns. This
        // builder takes an end pointer instead of a capacity in the length, hence the sum of
        // scratch start and size.
        return packet([&](uint8_t* scratch, uint32_t* length) {
            return sendControlPacket(op, data, dataLength, scratch, length,
                                     scratch + scratch_.size());
        });
    }

    int32_t headerOnly(uint16_t op) {
        return packet([&](uint8_t* scratch, uint32_t* length) {
            return sendPacketHeader(op, 0, scratch, length, scratch + scratch_.size());
        });
    }

    int32_t job(uint16_t attribute, const uint8_t* value, uint32_t valueLength) {
        return packet([&](uint8_t* scratch, uint32_t* length) {
            return sendSetJob(attribute, value, valueLength, scratch, length);
        });
    }

    int32_t binder(uint16_t attribute, const uint8_t* value, uint32_t valueLength) {
        return packet([&](uint8_t* scratch, uint32_t* length) {
            return sendSetBinder(attribute, value, valueLength, scratch, length);
        });
    }

    int32_t document(uint16_t attribute, const uint8_t* value, uint32_t valueLength) {
        return packet([&](uint8_t* scratch, uint32_t* length) {
            return sendSetDocument(attribute, value, valueLength, scratch, length);
        });
    }

    // A document attribute of the low byte of a field.
    int32_t documentByte(uint16_t attribute, uint16_t field) {
        // Only the low byte is sent, which leaves 0xFFFF free to mean absent in the 16-bit field:
        // 0x0005 is sent as 05. Callers must test for the absent mark first, since it would go out
        // as FF.
        const uint8_t value = static_cast<uint8_t>(field);
        return document(attribute, &value, 1);
    }

    // Like documentByte, this sends the low byte of the field and leaves the test for the absent
    // mark to the caller.
    int32_t generic(uint8_t selector, uint16_t field) {
        const uint8_t value = static_cast<uint8_t>(field);
        return packet([&](uint8_t* scratch, uint32_t* length) {
            return sendMethod(selector, &value, 1, scratch, length);
        });
    }

    // The caller's size on completion and the last append's result.
    int32_t finish(uint32_t* size) {
        *size = used_;
        // The last result speaks for the whole sequence, since the count only grows. With a
        // capacity of 100 and packets of 60, 50 and 10 bytes, the first is copied, the count then
        // reaches 110 and 120, and both later appends report a short buffer. The caller gets 120
        // as the size needed.
        return last_;
    }

private:
    // The buffer belongs to the caller and may be null when the capacity is zero.
    uint8_t* buffer_;
    uint32_t capacity_;
    std::vector<uint8_t> scratch_;
    // Counts the bytes of the packets appended so far, including those that did not fit, so it can
    // exceed the capacity.
    uint32_t used_ = 0;
    int32_t last_ = HRMPLIB_OK;
};

// Stops a sequence at the first failure other than a short caller buffer.
#define STEP(expression)                                                                           \
    do {                                                                                           \
        int32_t step_rc = (expression);                                                            \
        if (step_rc != 0)                                                                          \
            return step_rc;                                                                        \
    } while (0)

// Appends one attribute (id, u16 length, value) to the job-start block.
int32_t blockAttribute(uint8_t* block, uint32_t* at, uint16_t* count, uint16_t id,
                       const uint8_t* value, uint32_t valueLength) {
    // The offset must not be above the block capacity, or the unsigned subtraction would wrap. The
    // sum is taken in 64 bits so that a huge length cannot overflow it; the 4 stands for the id
    // and length fields.
    if (valueLength > 0xFFFF || kBlockCapacity - *at < 4 + uint64_t{valueLength})
        return HRMPLIB_COPY_FAILED;
    hrmp::putU16(block + *at, id);
    hrmp::putU16(block + *at + 2, static_cast<uint16_t>(valueLength));
    // An empty value still takes 4 bytes and counts as an attribute. The test keeps memcpy away
    // from a pointer that may be null when there is nothing to copy.
    if (valueLength > 0)
        memcpy(block + *at + 4, value, valueLength);
    *at += 4 + valueLength;
    *count += 1;
    return HRMPLIB_OK;
}

// True when a handle text holds nothing.
bool textEmpty(uint16_t charset, const char* text) {
    // A UTF-16 text ends with a whole zero unit, so both bytes are needed: 00 41 starts with a
    // zero byte but is not empty.
    if (charset == HRMPLIB_CHARSET_UCS2)
        return text[0] == 0 && text[1] == 0;
    return text[0] == 0;
}

// A text attribute of the block: character set, length byte, text.
int32_t blockText(uint8_t* block, uint32_t* at, uint16_t* count, uint16_t id, uint16_t charset,
                  const char* text, uint32_t maxBytes) {
    int32_t length = textLength(charset, text, maxBytes);
    // A negative length means no NUL was found within the field, and such a text is refused
    // instead of being cut.
    if (length < 0)
        return HRMPLIB_COPY_FAILED;
    // Three bytes for the character set and the length, then room for 140 bytes of text. The text
    // must already be within that limit; on the way through HRMPLib_CreateHeaderM2 the validation
    // holds it to 128 bytes for attr23Text and 32 for the names.
    uint8_t value[3 + 140];
    hrmp::putU16(value, charset);
    value[2] = static_cast<uint8_t>(length);
    memcpy(value + 3, text, static_cast<size_t>(length));
    return blockAttribute(block, at, count, id, value, static_cast<uint32_t>(length) + 3);
}

// A u16 field as two big-endian bytes.
struct U16Value {
    // Keeps the converted bytes in an object that outlives the call they are passed to, so the
    // pointer stays valid while the packet is built.
    explicit U16Value(uint16_t v) { hrmp::putU16(bytes, v); }
    uint8_t bytes[2];
};

// A u32 field as four big-endian bytes.
struct U32Value {
    explicit U32Value(uint32_t v) { hrmp::putU32(bytes, v); }
    uint8_t bytes[4];
};

} // namespace

extern "C" {

// The job-start block of control packet 107.
int32_t HRMP_SetJobStart2(const HRMPLib_HandleM2_t* h, uint8_t* block, uint32_t* length) {
    // The whole capacity is cleared, not just the part used, so the block must really have 65534
    // bytes.
    memset(block, 0, kBlockCapacity);
    // Writing starts behind the first two bytes, which are reserved for the attribute count; that
    // is known only once the last attribute is in.
    uint32_t at = 2;
    uint16_t count = 0;
    if (h->attr240 != kAbsent) {
        const uint8_t value = static_cast<uint8_t>(h->attr240);
        STEP(blockAttribute(block, &at, &count, kStartAttr240, &value, 1));
    }
    if (h->containerType != kAbsent) {
        // Sized for 3 bytes plus 10 for each container, so two containers need 23. The
        // multiplication is done in size_t to keep it from overflowing a narrower type.
        std::vector<uint8_t> list(3 + size_t{10} * h->containerCount);
        uint32_t listLength = 0;
        STEP(HRMP_SetContainerObjectList(h, list.data(), static_cast<uint32_t>(list.size()),
                                         &listLength));
        STEP(blockAttribute(block, &at, &count, kStartContainer, list.data(), listLength));
    }
    // The job name is written even when it is empty, then with a length byte of 0. The two texts
    // that follow are left out when empty.
    STEP(blockText(block, &at, &count, kStartJobName, h->textCharset, h->jobName,
                   sizeof h->jobName));
    if (!textEmpty(h->textCharset, h->attr23Text))
        STEP(blockText(block, &at, &count, kStartAttr23, h->textCharset, h->attr23Text,
                       sizeof h->attr23Text));
    if (!textEmpty(h->textCharset, h->clientName))
        STEP(blockText(block, &at, &count, kStartClientName, h->textCharset, h->clientName,
                       sizeof h->clientName));
    if (h->attr13 != kAbsent) {
        const uint8_t value = static_cast<uint8_t>(h->attr13);
        STEP(blockAttribute(block, &at, &count, kStartAttr13, &value, 1));
    }
    // Only the value 1 turns this attribute on, so the default 0xFFFF and 0 both leave it out.
    if (h->attr280Switch == 1)
        STEP(blockAttribute(block, &at, &count, kStartAttr280, h->attr280Value,
                            sizeof h->attr280Value));
    if (h->dateMode != -1) {
        uint8_t date[8];
        // Modes 2 and 3 take the date from the handle, and mode 1 goes to HRMP_SetTime instead.
        // STEP can stand before the else without braces because its do-while form makes it a
        // single statement.
        if (h->dateMode == 2 || h->dateMode == 3)
            STEP(HRMP_SetAnyTime2(h, date));
        else
            HRMP_SetTime(date);
        STEP(blockAttribute(block, &at, &count, kStartDate, date, sizeof date));
    }
    // For a freshly opened handle only the empty job name (4 + 3 bytes) and the date (4 + 8 bytes)
    // are present, so the count is 2 and the block is 2 + 7 + 12 = 21 bytes long.
    hrmp::putU16(block, count);
    *length = at;
    return HRMPLIB_OK;
}

// The M2 job-start sequence.
int32_t HRMP_SendJobStart2WithJobAttributes(const HRMPLib_HandleM2_t* h, uint8_t* buffer,
                                            uint32_t* size) {
    // The capacity is read from the size before anything is sent. The size is written again only
    // by finish(), so an early return through STEP leaves it alone.
    Sequence seq(buffer, *size, kHeaderScratchM2);
    {
        // The inner scope frees the large block as soon as its packet has been appended. Although
        // the block can hold 65534 bytes, its packet is built in the 512-byte scratch, and that is
        // the limit that counts for long container lists.
        std::vector<uint8_t> block(kBlockCapacity);
        uint32_t blockLength = 0;
        STEP(HRMP_SetJobStart2(h, block.data(), &blockLength));
        STEP(seq.control(kOpControl107, block.data(), blockLength));
    }
    // The mark for an absent field differs from field to field: zero here and for the machine and
    // group ids, -1 for the creator id and 0xFFFF for the rest of this group. A new field needs a
    // default in HRMPLib_OpenM2 that matches its test.
    if (h->jobAttr2007 != 0) {
        U16Value v(h->jobAttr2007);
        STEP(seq.job(kAttr2007, v.bytes, 2));
    }
    if (h->creatorId != -1)
        STEP(seq.packet([&](uint8_t* s, uint32_t* n) {
            return sendMethodJobCreatorID(static_cast<uint32_t>(h->creatorId), s, n);
        }));
    if (h->outputMachineId != 0)
        STEP(seq.packet([&](uint8_t* s, uint32_t* n) {
            return sendMethodJobOutputMachineID(h->outputMachineId, s, n);
        }));
    if (h->groupId != 0)
        STEP(seq.packet(
            [&](uint8_t* s, uint32_t* n) { return sendMethodJobGroupID(h->groupId, s, n); }));
    if (h->lutId != kAbsent)
        STEP(seq.packet([&](uint8_t* s, uint32_t* n) {
            return sendMethodLUTID(static_cast<uint8_t>(h->lutId), s, n);
        }));
    if (h->jobLog != kAbsent)
        STEP(seq.packet([&](uint8_t* s, uint32_t* n) {
            return sendMethodSetRecordJoblog(static_cast<uint8_t>(h->jobLog), s, n);
        }));
    if (h->colorimetryJobType != kAbsent)
        STEP(seq.packet([&](uint8_t* s, uint32_t* n) {
            return sendMethodJobtypeForColorimetry(static_cast<uint8_t>(h->colorimetryJobType), s,
                                                   n);
        }));
    // The job settings end here. The binder attribute goes between control packets 20 and 23, and
    // the document attributes follow after 23, so a new packet has to be placed in the stretch it
    // belongs to.
    STEP(seq.control(kOpControl20, kControlZero, sizeof kControlZero));
    STEP(seq.binder(kAttr2007, kOne16, sizeof kOne16));
    STEP(seq.control(kOpControl23, kControlZero, sizeof kControlZero));
    {
        // One buffer serves both values in turn. That works because each is copied into its packet
        // before the next one overwrites it.
        uint8_t value[256];
        uint32_t length = 0;
        STEP(HRMP_SetPanelMsg(h->panelCharset, h->panelMessage, value, sizeof value, &length));
        STEP(seq.document(kAttrPanel, value, length));
        STEP(HRMP_SetDocFormat(h->documentFormat, value, &length));
        STEP(seq.document(kAttrDocFormat, value, length));
    }
    STEP(seq.document(kAttr2007, kOne16, sizeof kOne16));
    if (h->doc2042 != kAbsent)
        STEP(seq.documentByte(kAttr2042, h->doc2042));
    if (h->doc2217 != kAbsent)
        STEP(seq.documentByte(kAttr2217, h->doc2217));
    if (h->doc2158 != kAbsent) {
        uint8_t tray[4];
        HRMP_SetTrayByAlias(static_cast<uint8_t>(h->doc2158), tray);
        STEP(seq.document(kAttr2158, tray, sizeof tray));
    }
    // One attribute is sent for either field, and medium wins when both are set. The type is used
    // only when medium is absent.
    if (h->medium != kAbsent || h->mediumType != kAbsent) {
        uint8_t medium[13];
        if (h->medium != kAbsent)
            HRMP_SetMedium(static_cast<uint8_t>(h->medium), static_cast<uint8_t>(h->mediumByte),
                           h->mediumWord, h->mediumValueA, h->mediumValueB,
                           static_cast<uint8_t>(h->mediumLastByte), medium);
        else
            HRMP_SetMediumType(medium, h);
        STEP(seq.document(kAttrMedium, medium, sizeof medium));
    }
    // An all-zero array counts as not set. Attributes 2435 and 2214 exclude each other: a single
    // nonzero byte sends 2435, otherwise 2214 goes out, even with its default value.
    bool any2435 = false;
    for (uint8_t byte : h->doc2435)
        any2435 = any2435 || byte != 0;
    if (any2435) {
        STEP(seq.document(kAttr2435, h->doc2435, sizeof h->doc2435));
    } else {
        uint8_t subType[3];
        HRMP_SetMediumSubType(h->doc2214, subType);
        STEP(seq.document(kAttr2214, subType, sizeof subType));
    }
    if (h->doc2343 != kAbsent)
        STEP(seq.documentByte(kAttr2343, h->doc2343));
    if (h->doc2355 != kAbsent)
        STEP(seq.documentByte(kAttr2355, h->doc2355));
    if (h->doc2409 != kAbsent)
        STEP(seq.documentByte(kAttr2409, h->doc2409));
    // This field uses -1 as its absent mark, so zero is sent like any other width.
    if (h->doc2410 != -1) {
        uint8_t width[2];
        HRMP_SetRollWidth(static_cast<uint16_t>(h->doc2410), width);
        STEP(seq.document(kAttr2410, width, sizeof width));
    }
    // The order must match kSelectorsM2 entry by entry. For example, selector7 is at index 3,
    // where the list holds 7, so a value of 5 there is sent as selector 7 with the byte 05.
    const uint16_t selectors[] = {h->selector1, h->selector2, h->selector3,
                                  h->selector7, h->selector9, h->selector4};
    for (size_t i = 0; i < std::size(kSelectorsM2); ++i)
        if (selectors[i] != kAbsent)
            STEP(seq.generic(kSelectorsM2[i], selectors[i]));
    if (h->calibration != kAbsent)
        STEP(seq.packet([&](uint8_t* s, uint32_t* n) {
            return sendMethodCalibration(static_cast<uint8_t>(h->calibration), s, n);
        }));
    if (h->pathMode != kAbsent)
        STEP(seq.packet([&](uint8_t* s, uint32_t* n) {
            return sendMethodSetPathMode(static_cast<uint8_t>(h->pathMode), s, n);
        }));
    if (h->doc2015 != kAbsent)
        STEP(seq.documentByte(kAttr2015, h->doc2015));
    if (h->doc2303 != kAbsent)
        STEP(seq.documentByte(kAttr2303, h->doc2303));
    return seq.finish(size);
}

// The M1 job-start sequence.
int32_t HRMP_SendJobStartWithJobAttributes(const HRMPLib_HandleM_t* h, uint8_t* buffer,
                                           uint32_t* size) {
    Sequence seq(buffer, *size, kHeaderScratchM1);
    // Shared by the text and format values below; each is appended as a packet before the next
    // call refills it.
    uint8_t value[256];
    uint32_t length = 0;
    // Unlike the M2 sequence, which packs name, client and date into one block, this one opens
    // with fixed bytes and then sends each job attribute as its own packet. All three texts are
    // sent, even when empty.
    STEP(seq.control(kOpControl17, kControl17M1, sizeof kControl17M1));
    STEP(HRMP_SetJobName(h->charset, h->jobName, value, sizeof value, &length));
    STEP(seq.job(kAttrJobName, value, length));
    STEP(HRMP_SetJobClientName(h->charset, h->clientName, value, sizeof value, &length));
    STEP(seq.job(kAttrClientName, value, length));
    STEP(HRMP_SetJobClientID(h->clientId, value, sizeof value, &length));
    STEP(seq.job(kAttrClientId, value, length));
    // As in the M2 block, mode -1 sends no date, modes 2 and 3 use the handle's fields, and mode 1
    // uses HRMP_SetTime.
    if (h->dateMode != -1) {
        uint8_t date[8];
        if (h->dateMode == 2 || h->dateMode == 3)
            STEP(HRMP_SetAnyTime(h, date));
        else
            HRMP_SetTime(date);
        STEP(seq.job(kAttrDate, date, sizeof date));
    }
    // Attribute 2004 is sent once at most: here for end mode 1, in the trailer for end mode 2, and
    // not at all for -1. The end mode must therefore stay the same between the two calls.
    if (h->endMode == 1) {
        U16Value v(h->jobAttr2004);
        STEP(seq.job(kAttr2004, v.bytes, 2));
    }
    STEP(seq.control(kOpControl20, kControl20M1, sizeof kControl20M1));
    STEP(seq.control(kOpControl23, kControl23M1, sizeof kControl23M1));
    // The panel message goes out as ASCII whatever the handle's charset field says; that field
    // applies to the job and client names.
    STEP(HRMP_SetPanelMsg(HRMPLIB_CHARSET_ASCII, h->panelMessage, value, sizeof value, &length));
    STEP(seq.document(kAttrPanel, value, length));
    STEP(HRMP_SetDocFormat(123, value, &length));
    STEP(seq.document(kAttrDocFormat, value, length));
    if (h->doc2158 != kAbsent) {
        uint8_t tray[4];
        HRMP_SetTrayByAlias(static_cast<uint8_t>(h->doc2158), tray);
        STEP(seq.document(kAttr2158, tray, sizeof tray));
    }
    if (h->medium != kAbsent) {
        // Only the first byte varies. The others carry the values that HRMPLib_OpenM2 sets as
        // medium defaults: FE is the low byte of 0xFFFE, FF FE is the full word, and the last byte
        // is 1.
        const uint8_t medium[13] = {
            static_cast<uint8_t>(h->medium), 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
        STEP(seq.document(kAttrMedium, medium, sizeof medium));
    }
    {
        // Sent without a test for an absent mark, so the default 0xFFFE also reaches
        // HRMP_SetMediumSubType.
        uint8_t subType[3];
        HRMP_SetMediumSubType(h->doc2214, subType);
        STEP(seq.document(kAttr2214, subType, sizeof subType));
    }
    if (h->doc2042 != kAbsent)
        STEP(seq.documentByte(kAttr2042, h->doc2042));
    if (h->doc2217 != kAbsent)
        STEP(seq.documentByte(kAttr2217, h->doc2217));
    if (h->doc2218 != kAbsent)
        STEP(seq.documentByte(kAttr2218, h->doc2218));
    // The value for 2219 matters only with doc2218 at 6; otherwise it is ignored. It follows the
    // 2218 packet and takes four bytes.
    if (h->doc2218 == 6) {
        U32Value v(h->value2219);
        STEP(seq.document(kAttr2219, v.bytes, 4));
    }
    // Matches kSelectorsM1 entry by entry; selector13 sits at index 3 here, where the M2 array has
    // selector7.
    const uint16_t selectors[] = {h->selector1, h->selector2, h->selector3, h->selector13,
                                  h->selector6, h->selector7, h->selector9, h->selector4};
    for (size_t i = 0; i < std::size(kSelectorsM1); ++i)
        if (selectors[i] != kAbsent)
            STEP(seq.generic(kSelectorsM1[i], selectors[i]));
    if (h->doc2015 != kAbsent)
        STEP(seq.documentByte(kAttr2015, h->doc2015));
    if (h->doc2303 != kAbsent)
        STEP(seq.documentByte(kAttr2303, h->doc2303));
    return seq.finish(size);
}

// The M2 job-end sequence.
int32_t HRMP_SendJobEnd2(int32_t end275, int16_t endMode, int32_t end2006, uint8_t* buffer,
                         uint32_t* size) {
    Sequence seq(buffer, *size, kTrailerScratch);
    // These two packets consist of the header alone and add 20 bytes each, so every trailer starts
    // with 40 bytes that do not depend on the handle.
    STEP(seq.headerOnly(kOpHeaderOnly25));
    STEP(seq.headerOnly(kOpHeaderOnly22));
    // End modes -1 and 1 give the same trailer; only mode 2 adds attribute 275. A value of 1 is
    // sent as 00 00 00 01.
    if (endMode == 2) {
        U32Value v(static_cast<uint32_t>(end275));
        STEP(seq.job(kAttr275, v.bytes, 4));
    }
    // Zero means not set and sends nothing, whatever the end mode is.
    if (end2006 != 0) {
        U32Value v(static_cast<uint32_t>(end2006));
        STEP(seq.job(kAttr2006, v.bytes, 4));
    }
    STEP(seq.control(kOpControl19, kJobEndByte, sizeof kJobEndByte));
    return seq.finish(size);
}

// The M1 job-end sequence.
int32_t HRMP_SendJobEnd(uint16_t jobAttr2004, int16_t endMode, uint8_t* buffer, uint32_t* size) {
    Sequence seq(buffer, *size, kTrailerScratch);
    STEP(seq.headerOnly(kOpHeaderOnly25));
    STEP(seq.headerOnly(kOpHeaderOnly22));
    // The counterpart of the end mode 1 case in the M1 job start: the same attribute with the same
    // two-byte value, sent at the end instead.
    if (endMode == 2) {
        U16Value v(jobAttr2004);
        STEP(seq.job(kAttr2004, v.bytes, 2));
    }
    // This packet closes the sequence, so attributes have to be added before it. Its append also
    // supplies the result that finish() returns.
    STEP(seq.control(kOpControl19, kJobEndByte, sizeof kJobEndByte));
    return seq.finish(size);
}

} // extern "C"
