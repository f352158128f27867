// HRMP job-channel packets, read from the job-channel tables.
#include "jobPackets.h"
#include "decodeUtil.h"

namespace orv::sim::jobs {

namespace {

using detail::fail;
using detail::u16;
using detail::u32;

// Header layout.
constexpr size_t kOffMagic = 0;
constexpr size_t kOffVersion = 2;
constexpr size_t kOffFlags = 3;
constexpr size_t kOffOp = 4;
constexpr size_t kOffSequence = 6;
constexpr size_t kOffLength = 8;
constexpr size_t kOffCaller1 = 10;
constexpr size_t kOffCaller2 = 14;
// The two status bytes end the header at 20, which is kPacketHeaderSize.
constexpr size_t kOffStatus = 18;
constexpr uint8_t kMagic0 = 0xCD;
constexpr uint8_t kMagic1 = 0xCA;
constexpr uint8_t kVersion = 0x10;
// First byte of every data packet's data.
constexpr uint8_t kDataMarker = 0x01;
// Character sets of text values.
constexpr uint16_t kCharsetAscii = 3;
constexpr uint16_t kCharsetUcs2 = 1000;
constexpr uint16_t kAttrJobName = 4;

// Appends one code point as UTF-8.
void appendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // Three bytes for the rest of the 16-bit range: 0x20AC becomes E2 82 AC.
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // Reached for joined surrogate pairs, since a single UCS-2 unit ends at 0xFFFF.
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads the job-start block: u16 count, then id, u16 length and value each.
bool decodeStartBlock(const std::vector<uint8_t>& data, std::vector<JobAttribute>* out,
                      std::string* error) {
    if (data.size() < 2)
        return fail(error, "job-start block shorter than its count");
    const uint16_t count = u16(data.data());
    size_t at = 2;
    for (uint16_t i = 0; i < count; ++i) {
        // The offset never passes the size, so the subtraction cannot wrap; the same holds for the
        // value check below.
        if (data.size() - at < 4)
            return fail(error, "job-start attribute header runs past the block");
        JobAttribute attribute;
        attribute.id = u16(data.data() + at);
        const uint16_t length = u16(data.data() + at + 2);
        at += 4;
        if (data.size() - at < length)
            return fail(error, "job-start attribute value runs past the block");
        attribute.value.assign(data.begin() + static_cast<ptrdiff_t>(at),
                               data.begin() + static_cast<ptrdiff_t>(at + length));
        at += length;
        // Repeated ids are kept in order; JobStream::find answers with the first.
        out->push_back(std::move(attribute));
    }
    // The count and the lengths must use up the block exactly. One attribute with a 5-byte value
    // takes 2 + 4 + 5 = 11 bytes.
    if (at != data.size())
        return fail(error, "bytes after the last job-start attribute");
    return true;
}

// Reads an attribute packet's id and value.
bool decodeAttribute(const JobPacket& packet, std::vector<JobAttribute>* out, std::string* error) {
    // Unlike in the start block there is no length field: the value is the rest of the packet, and
    // two bytes of data mean an empty value.
    if (packet.data.size() < 2)
        return fail(error, "attribute packet without an attribute id");
    JobAttribute attribute;
    attribute.id = u16(packet.data.data());
    attribute.value.assign(packet.data.begin() + 2, packet.data.end());
    out->push_back(std::move(attribute));
    return true;
}

} // namespace

const JobAttribute* JobStream::find(const std::vector<JobAttribute>& list, uint16_t id) {
    // The result points into the given list, so it is valid only as long as that vector is not
    // changed.
    for (const JobAttribute& attribute : list)
        if (attribute.id == id)
            return &attribute;
    return nullptr;
}

std::optional<JobText> JobStream::jobName() const {
    const JobAttribute* attribute = find(startBlock, kAttrJobName);
    // The fallback depends on presence alone: a start-block name that does not decode gives null,
    // without a look at the job attribute.
    if (attribute == nullptr)
        attribute = find(jobAttributes, kAttrJobName);
    if (attribute == nullptr)
        return std::nullopt;
    return decodeJobText(attribute->value);
}

std::optional<JobText> decodeJobText(const std::vector<uint8_t>& value) {
    // Two bytes of character set and one of length are the least a text can have; the text itself
    // may be empty.
    if (value.size() < 3)
        return std::nullopt;
    JobText text;
    text.charset = u16(value.data());
    const size_t length = value[2];
    // The length byte must match exactly, so neither a cut text nor trailing bytes are accepted.
    if (value.size() - 3 != length)
        return std::nullopt;
    text.raw.assign(value.begin() + 3, value.end());
    if (text.charset == kCharsetUcs2) {
        if (length % 2 != 0)
            return std::nullopt;
        for (size_t i = 0; i < length; i += 2) {
            uint32_t unit = u16(text.raw.data() + i);
            // Text ends at the first zero unit, while raw keeps all the bytes as sent.
            if (unit == 0)
                break;
            // A high surrogate is joined with the next unit only if both bytes of that unit lie
            // inside the text, hence i + 3.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < length) {
                uint32_t low = u16(text.raw.data() + i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Each half gives ten bits: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    appendUtf8(&text.utf8, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    // Skips the low half; the loop's own step skips the high one.
                    i += 2;
                    continue;
                }
            }
            appendUtf8(&text.utf8, unit);
        }
    } else if (text.charset == kCharsetAscii) {
        for (uint8_t byte : text.raw) {
            if (byte == 0)
                break;
            text.utf8.push_back(static_cast<char>(byte));
        }
    } else {
        return std::nullopt;
    }
    return text;
}

bool decodeJobPackets(const uint8_t* bytes, size_t length, JobStream* out, std::string* error,
                      size_t maxBytes) {
    if (bytes == nullptr && length > 0)
        return fail(error, "no bytes");
    // Both refusals up to here leave the caller's result untouched. After the reset below, a
    // failure leaves what was decoded before it.
    if (length > maxBytes)
        return fail(error, "job larger than the printer accepts");
    *out = JobStream{};
    size_t at = 0;
    while (at < length) {
        if (length - at < kPacketHeaderSize)
            return fail(error, "truncated packet header");
        const uint8_t* h = bytes + at;
        if (h[kOffMagic] != kMagic0 || h[kOffMagic + 1] != kMagic1)
            return fail(error, "bad packet magic");
        if (h[kOffVersion] != kVersion)
            return fail(error, "unknown packet version");
        JobPacket packet;
        packet.version = h[kOffVersion];
        packet.flags = h[kOffFlags];
        packet.op = u16(h + kOffOp);
        packet.sequence = u16(h + kOffSequence);
        const uint16_t dataLength = u16(h + kOffLength);
        packet.callerWord1 = u32(h + kOffCaller1);
        packet.callerWord2 = u32(h + kOffCaller2);
        packet.status = u16(h + kOffStatus);
        // Kept apart from the data because the bytes of data packets are moved out below, and this
        // still tells their size, marker included.
        packet.dataLength = dataLength;
        at += kPacketHeaderSize;
        // The length comes from the packet itself, so it is checked against the bytes left before
        // anything is copied.
        if (length - at < dataLength)
            return fail(error, "packet data runs past the end of the job");
        packet.data.assign(bytes + at, bytes + at + dataLength);
        at += dataLength;
        // Tested before the switch sets the flag, so the job-end packet itself passes and a packet
        // of any kind after it fails.
        if (out->ended)
            return fail(error, "packet after the job end");

        switch (packet.op) {
        case kOpJobStart:
            if (out->started)
                return fail(error, "second job start");
            out->started = true;
            if (!decodeStartBlock(packet.data, &out->startBlock, error))
                return false;
            break;
        case kOpControl17:
            // Shares the flag with the job start, so a job start after this packet is refused as a
            // second one.
            out->started = true;
            break;
        case kOpControl20:
        case kOpControl23:
            break;
        case kOpJobEnd:
            out->ended = true;
            break;
        case kOpHeaderOnly22:
        case kOpHeaderOnly25:
            if (!packet.data.empty())
                return fail(error, "header-only packet with data");
            break;
        case kOpSetJob:
            if (!decodeAttribute(packet, &out->jobAttributes, error))
                return false;
            break;
        case kOpSetBinder:
            if (!decodeAttribute(packet, &out->binderAttributes, error))
                return false;
            break;
        case kOpSetDocument:
            if (!decodeAttribute(packet, &out->documentAttributes, error))
                return false;
            break;
        case kOpMethod: {
            // Four bytes of object and two of method id; whatever follows is the parameters,
            // possibly nothing.
            if (packet.data.size() < 6)
                return fail(error, "method packet shorter than object and method id");
            JobMethod method;
            method.object = u32(packet.data.data());
            method.method = u16(packet.data.data() + 4);
            method.parameters.assign(packet.data.begin() + 6, packet.data.end());
            out->methods.push_back(std::move(method));
            break;
        }
        case kOpData:
            if (packet.data.empty() || packet.data[0] != kDataMarker)
                return fail(error, "data packet without its marker byte");
            if (out->dataComplete)
                return fail(error, "data after the last data packet");
            // The marker byte is left out, so the payloads join into one unbroken stream even
            // where a command is split between packets.
            out->data.insert(out->data.end(), packet.data.begin() + 1, packet.data.end());
            out->dataPackets += 1;
            // The first packet without the more-data flag completes the data, and the check above
            // then refuses further data packets.
            out->dataComplete = (packet.flags & kFlagMoreData) == 0;
            // The payload now lives in the joined stream; freeing this copy avoids holding a large
            // job twice.
            packet.data.clear();
            packet.data.shrink_to_fit();
            break;
        default:
            return fail(error, "unknown job-channel operation " + std::to_string(packet.op));
        }
        // Reached only when the packet passed its checks, so a refused packet is not in the list.
        out->packets.push_back(std::move(packet));
    }
    // Running out of packets without a job end or a last data packet is no failure here; ended and
    // dataComplete tell the caller.
    return true;
}

} // namespace orv::sim::jobs
