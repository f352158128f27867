// Label job built from a captured print job and a label bitmap.
#include "libcrteljob.h"

#include "cgComp.h"
#include "hrmpproto/hrmpHeader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds a print job from a captured one used as template, with new settings and a raster made
// from a bitmap. CreateLJob opens four temporary parts and runs three steps in fixed order.
// DestructPJob sorts the template's packets into header, raster and trailer parts, then copies the
// raster set-up and reads its resolutions. DumpImageBandingOutput needs those resolutions and
// appends compressed blocks to the composed part. CompositionLJob cuts the composed part into
// packets between header and trailer and patches the job size. LJobContext carries the parts and
// the values read from one step to the next.
constexpr uint16_t kOpSetJobAttribute = 18;
constexpr uint16_t kOpSetDocumentAttribute = 24;
constexpr uint16_t kOpJobEndFirst = 25;
constexpr uint16_t kOpData = 26;
constexpr uint16_t kOpExecuteMethod = 29;
constexpr uint16_t kOpJobStart = 107;

constexpr uint16_t kAttrJobName = 4;
constexpr uint16_t kAttrSecondJobName = 279;
constexpr uint16_t kAttrMedium = 2029;
constexpr uint16_t kAttrPanelMessage = 2140;
constexpr uint16_t kAttrCut = 2217;
constexpr uint16_t kAttrJobSize = 2006;
constexpr uint16_t kMethodJobLog = 16436;
constexpr uint16_t kMethodColorimetry = 16437;

constexpr size_t kMaxCommand = 64;   // an escape command's bytes up to its letter
constexpr size_t kMaxPjlLine = 4096; // one PJL line with its line feed
// Nine digits stay below 2^30, so a parsed value also fits int32_t and std::stoll cannot go out of
// range.
constexpr size_t kMaxDigits = 9;     // decimal numbers read from the template
// Rows read and scanned at a time; a raster block never spans two bands.
constexpr int32_t kBandRows = 256;
// Raster bytes in one data packet, not counting the lead byte that CompositionLJob puts in front
// of them.
constexpr size_t kStreamPerPacket = 4075;
// Job-end part: packets 25 and 22 (20 bytes each), job attribute 275
// (26 bytes), then job attribute 2006 whose value sits at bytes 88-91.
constexpr size_t kTrailerSizePacket = 66;
constexpr size_t kTrailerSizeValue = 88;
// With 256 rows to a band this allows rows of up to 4 MiB.
constexpr uint64_t kMaxBandBytes = uint64_t{1} << 30;

// Writes all bytes; false on a short write.
bool put(FILE* f, const void* bytes, size_t length) {
    return length == 0 || fwrite(bytes, 1, length, f) == length;
}

bool putText(FILE* f, const std::string& text) {
    return put(f, text.data(), text.size());
}

// Decimal digits at text[at..]; -1 without digits or with too many.
int64_t digitsAt(const std::string& text, size_t at) {
    // Stops at the first character that is no digit, so "*t600R" read from position 2 gives 600.
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == at || end - at > kMaxDigits)
        return -1;
    return std::stoll(text.substr(at, end - at));
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// A fresh part file in `folder`, unlinked at once so it never outlives us.
FILE* createPart(const std::string& folder, const char* tag, long seconds) {
    // The folder has to end with its slash, as nothing is added between it and the name. mkstemp
    // fills in the X characters in place and so needs a writable buffer.
    std::string pattern = folder + ".ljob-" + tag + "-" + std::to_string(seconds) + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return nullptr;
    unlink(pattern.c_str());
    FILE* f = fdopen(fd, "w+b");
    // fdopen takes over the descriptor only when it succeeds; otherwise it still has to be closed
    // here.
    if (f == nullptr)
        close(fd);
    return f;
}

// Rebuilds the text of an attribute whose value is charset (u16), length
// (u8) and text; false when the value is too short to hold that lead.
bool rebuildText(const uint8_t* value, size_t valueLength, const uint8_t* text, uint8_t count,
                 std::vector<uint8_t>* out) {
    // A null text is acceptable only together with a count of 0, which writes an empty text.
    if (valueLength < 3 || (count > 0 && text == nullptr))
        return false;
    // The charset is kept from the template and the old text is dropped whatever its length, so
    // the result has 3 + count bytes.
    out->insert(out->end(), value, value + 2);
    out->push_back(count);
    if (count > 0)
        out->insert(out->end(), text, text + count);
    return true;
}

// Rewrites the job-start packet's attributes 4 and 279.
int16_t rebuildJobStart(const LJobSetting& s, const LJobPacket& p, std::vector<uint8_t>* out) {
    const uint8_t* data = p.buffer + hrmp::kHeaderSize;
    const size_t length = p.dataLength;
    if (length < 2)
        return LJOB_IO_FAILED;
    // The data opens with a 16-bit attribute count. It is copied as it stands because attributes
    // are replaced but never added or removed.
    std::vector<uint8_t> body(data, data + 2);
    const uint16_t count = get16bitValue(data);
    size_t at = 2;
    for (uint16_t i = 0; i < count; ++i) {
        // at never passes length, so the subtraction cannot wrap. Comparing with what is left
        // keeps a wrong length field from leading reads past the packet.
        if (length - at < 4)
            return LJOB_IO_FAILED;
        const uint16_t id = get16bitValue(data + at);
        const uint16_t valueLength = get16bitValue(data + at + 2);
        if (length - at - 4 < valueLength)
            return LJOB_IO_FAILED;
        const uint8_t* value = data + at + 4;
        std::vector<uint8_t> rebuilt;
        bool replaced = false;
        if (id == kAttrJobName || id == kAttrSecondJobName) {
            const bool first = id == kAttrJobName;
            if (!rebuildText(value, valueLength, first ? s.jobName : s.secondJobName,
                             first ? s.jobNameLength : s.secondJobNameLength, &rebuilt))
                return LJOB_IO_FAILED;
            replaced = true;
        }
        const uint8_t* v = replaced ? rebuilt.data() : value;
        const size_t n = replaced ? rebuilt.size() : valueLength;
        uint8_t lead[4];
        hrmp::putU16(lead, id);
        // The length follows the new value: a name of 10 bytes gives 13, with charset and count
        // included.
        hrmp::putU16(lead + 2, static_cast<uint16_t>(n));
        body.insert(body.end(), lead, lead + 4);
        body.insert(body.end(), v, v + n);
        at += 4 + valueLength;
    }
    body.insert(body.end(), data + at, data + length); // anything after the list
    // New names may be longer than the old ones, so the total is checked before it goes into the
    // 16-bit length field.
    if (body.size() > hrmp::kMaxDataLength)
        return LJOB_IO_FAILED;
    out->assign(p.buffer, p.buffer + hrmp::kHeaderSize);
    hrmp::putU16(out->data() + hrmp::kOffDataLength, static_cast<uint16_t>(body.size()));
    out->insert(out->end(), body.begin(), body.end());
    return LJOB_OK;
}

// Part 1: packets into the header, raster and trailer parts.
int16_t splitPackets(LJobContext* c, FILE* in) {
    // A packet goes to the part chosen by the latest switch: the header part at first, the raster
    // part from a data packet on, the trailer part from opcode 25 on.
    FILE* current = c->headerPart;
    LJobPacket p{};
    while (true) {
        // Peeks one byte to tell the regular end of the job from a packet cut short, which
        // ReadPacket reports as a failure.
        const int next = fgetc(in);
        if (next == EOF)
            break;
        ungetc(next, in);
        int16_t rc = ReadPacket(in, &p);
        if (rc != 0)
            return rc;
        uint8_t* data = p.buffer + hrmp::kHeaderSize;
        std::vector<uint8_t> rebuilt;
        // By default the packet goes out whole. The cases below either patch it in its own buffer
        // or point these two at other bytes.
        const uint8_t* outBytes = p.buffer;
        size_t outLength = p.totalSize;
        switch (p.op) {
        case kOpSetDocumentAttribute: {
            if (p.dataLength < 2)
                rc = LJOB_IO_FAILED;
            const uint16_t id = rc == 0 ? get16bitValue(data) : 0;
            if (id == kAttrMedium) {
                if (p.dataLength < 14)
                    rc = LJOB_IO_FAILED;
            } else if (id == kAttrPanelMessage) {
                if (p.dataLength < 5 ||
                    (c->setting.panelMessageLength > 0 && c->setting.panelMessage == nullptr)) {
                    rc = LJOB_IO_FAILED;
                } else {
                    // Keeps the packet header and the first five data bytes, the fifth being the
                    // text length. A message of 10 bytes makes the data 15 bytes long.
                    rebuilt.assign(p.buffer, p.buffer + hrmp::kHeaderSize + 5);
                    rebuilt.back() = c->setting.panelMessageLength;
                    rebuilt.insert(rebuilt.end(), c->setting.panelMessage,
                                   c->setting.panelMessage + c->setting.panelMessageLength);
                    hrmp::putU16(rebuilt.data() + hrmp::kOffDataLength,
                                 static_cast<uint16_t>(c->setting.panelMessageLength + 5));
                    outBytes = rebuilt.data();
                    outLength = rebuilt.size();
                }
            } else if (id == kAttrCut) {
                if (p.dataLength < 3)
                    rc = LJOB_IO_FAILED;
                else
                    data[2] = c->setting.cutCode;
            }
            break;
        }
        case kOpExecuteMethod: {
            // The method number sits in data bytes 4 and 5. Shorter packets pass unchanged, while
            // the two methods handled here also need the value byte at 6.
            if (p.dataLength < 6)
                break;
            const uint16_t method = get16bitValue(data + 4);
            if (method == kMethodJobLog || method == kMethodColorimetry) {
                if (p.dataLength < 7)
                    rc = LJOB_IO_FAILED;
                else
                    data[6] =
                        method == kMethodJobLog ? c->setting.jobLog : c->setting.colorimetryJobType;
            }
            break;
        }
        case kOpJobStart:
            // When this fails, rebuilt stays empty and rc keeps it from being written.
            rc = rebuildJobStart(c->setting, p, &rebuilt);
            outBytes = rebuilt.data();
            outLength = rebuilt.size();
            break;
        case kOpJobEndFirst:
            current = c->trailerPart;
            break;
        case kOpData:
            current = c->rasterPart;
            if (p.dataLength < 1)
                rc = LJOB_IO_FAILED;
            // Leaves out the packet header and the lead byte. The raster part thus becomes one
            // continuous stream, and copySetup can read commands that crossed a packet border.
            outBytes = data + 1;
            outLength = p.dataLength > 0 ? p.dataLength - 1u : 0;
            break;
        default:
            break;
        }
        if (rc == 0 && !put(current, outBytes, outLength))
            rc = LJOB_IO_FAILED;
        // Comes after the write, since outBytes may point into this buffer, and before the error
        // return, so a failing packet is released too.
        DestroyPacketInfo(&p);
        if (rc != 0)
            return rc;
    }
    // fgetc returns EOF for a read error as well as for the end of the file.
    return ferror(in) ? LJOB_IO_FAILED : LJOB_OK;
}

// Part 2: the raster part's set-up into the composed part, up to the "*v".
int16_t copySetup(LJobContext* c) {
    // Rewinding also allows the switch from writing to reading, which C permits on one stream only
    // after a flush or a repositioning.
    if (fseek(c->rasterPart, 0, SEEK_SET) != 0)
        return LJOB_IO_FAILED;
    uint32_t total = 0;
    if (!GetDataFileSize(c->rasterPart, &total))
        return LJOB_IO_FAILED;
    bool copying = true;
    FILE* in = c->rasterPart;
    while (true) {
        const int first = fgetc(in);
        // Ending without a "*v" is no error. The depth then keeps the 0 it got from CreateLJob's
        // cleared context, and writeBlock uses 8 bits.
        if (first == EOF)
            return LJOB_OK;
        std::string item(1, static_cast<char>(first));
        if (first == 0x1B) {
            // The command runs to the first upper-case letter after the ESC.
            while (true) {
                const int ch = fgetc(in);
                if (ch == EOF || item.size() >= kMaxCommand)
                    return LJOB_IO_FAILED;
                item.push_back(static_cast<char>(ch));
                if (ch >= 'A' && ch <= 'Z')
                    break;
            }
            const std::string body = item.substr(1);
            // The template's own image starts here, so nothing from this point on is copied.
            // Parsing continues because the resolution and the component depth may still follow.
            if (startsWith(body, "*p"))
                copying = false;
            // Read whether or not the command is copied: writeBlock repeats this resolution for
            // each block and scales positions by it.
            if (startsWith(body, "*t")) {
                const int64_t dpi = digitsAt(body, 2);
                if (dpi < 0)
                    return LJOB_IO_FAILED;
                c->rasterResolution = static_cast<int32_t>(dpi);
            }
            std::vector<uint8_t> payload;
            const char letter = body.back();
            // V and W commands are followed by as many raw bytes as their number says, 6 for
            // "*v6W". They must be consumed here, or the loop would take them for commands.
            if (body.size() >= 3 && (letter == 'V' || letter == 'W')) {
                const int64_t count = digitsAt(body, 2);
                const long position = ftell(in);
                // Compared with the rest of the part before the resize, so an oversized count
                // fails without a huge allocation.
                if (count < 0 || position < 0 ||
                    static_cast<uint64_t>(count) > total - static_cast<uint64_t>(position))
                    return LJOB_IO_FAILED;
                payload.resize(static_cast<size_t>(count));
                if (count > 0 && fread(payload.data(), 1, payload.size(), in) != payload.size())
                    return LJOB_IO_FAILED;
            }
            if (copying && !(startsWith(body, "*p"))) {
                if (!putText(c->composedPart, item) ||
                    !put(c->composedPart, payload.data(), payload.size()))
                    return LJOB_IO_FAILED;
            }
            // The set-up ends here. The fourth payload byte is the first component's depth, in the
            // same place where writeBlock puts its own; 12 selects packed 12-bit planes, any other
            // value 8-bit ones.
            if (startsWith(body, "*v") && (letter == 'V' || letter == 'W')) {
                if (payload.size() >= 4)
                    c->bitsPerComponent = payload[3];
                return LJOB_OK;
            }
        } else if (first == '@') {
            while (true) {
                const int ch = fgetc(in);
                if (ch == EOF || item.size() >= kMaxPjlLine)
                    return LJOB_IO_FAILED;
                item.push_back(static_cast<char>(ch));
                if (ch == '\n')
                    break;
            }
            // The text up to the equals sign takes 21 characters, so the digits start at 21. An
            // unreadable value becomes 0, which DumpImageBandingOutput refuses later.
            if (item.size() >= 22 && startsWith(item, "@PJL SET HRESOLUTION=")) {
                c->hResolution = static_cast<int32_t>(std::max<int64_t>(digitsAt(item, 21), 0));
            } else if (item.size() >= 22 && startsWith(item, "@PJL SET VRESOLUTION=")) {
                c->vResolution = static_cast<int32_t>(std::max<int64_t>(digitsAt(item, 21), 0));
            } else if (item.size() >= 21 && startsWith(item, "@PJL SET PAPERWIDTH=")) {
                // The line is built anew, so anything that followed the value in the template is
                // dropped with it.
                item = "@PJL SET PAPERWIDTH=" + std::to_string(c->setting.width) + "\n";
            } else if (item.size() >= 21 && startsWith(item, "@PJL SET PAPERLENGTH=")) {
                item = "@PJL SET PAPERLENGTH=" + std::to_string(c->setting.height) + "\n";
            } else if (item.size() >= 21 && startsWith(item, "@PJL SET SAVE_PAPER=")) {
                item = std::string("@PJL SET SAVE_PAPER=") + (c->setting.savePaper ? "ON" : "OFF") +
                       "\n";
            }
            if (copying && !putText(c->composedPart, item))
                return LJOB_IO_FAILED;
        } else {
            // Outside of payloads only escape commands and lines starting with '@' are understood;
            // any other byte means the stream cannot be followed further.
            return LJOB_IO_FAILED;
        }
    }
}

// One plane of a block row: 8-bit bytes or 12-bit values packed in pairs.
void planeBytes(const uint8_t* row, int bytesPerPixel, int channel, int32_t left, int32_t right,
                bool twelveBits, std::vector<uint8_t>* out) {
    out->clear();
    if (!twelveBits) {
        for (int32_t x = left; x <= right; ++x)
            out->push_back(row[static_cast<size_t>(x) * bytesPerPixel + channel]);
        return;
    }
    // Stretches 8 bits to 12 by repeating the upper four, so both ends of the range are met: 0x00
    // stays 0x000, 0x80 becomes 0x808 and 0xFF becomes 0xFFF.
    auto wide = [](uint8_t v) { return static_cast<uint16_t>(v * 16 + v / 16); };
    for (int32_t x = left; x <= right; x += 2) {
        const uint16_t a = wide(row[static_cast<size_t>(x) * bytesPerPixel + channel]);
        if (x + 1 <= right) {
            const uint16_t b = wide(row[static_cast<size_t>(x + 1) * bytesPerPixel + channel]);
            // Two 12-bit values fill three bytes: 0x808 and 0xFFF are stored as 80 8F FF.
            out->push_back(static_cast<uint8_t>(a >> 4));
            out->push_back(static_cast<uint8_t>(((a & 0xF) << 4) | (b >> 8)));
            out->push_back(static_cast<uint8_t>(b));
        } else {
            // A last pixel without a partner takes two bytes, with the spare half byte filled with
            // ones.
            out->push_back(static_cast<uint8_t>(a >> 4));
            out->push_back(static_cast<uint8_t>(((a & 0xF) << 4) | 0xF));
        }
    }
}

// Writes one raster block of consecutive non-blank rows.
int16_t writeBlock(LJobContext* c, const uint8_t* band, size_t rowSize, int bytesPerPixel,
                   int32_t width, int64_t bandTop, int32_t first, int32_t last) {
    // Finds the smallest white margins shared by the block's rows. In a width of 100, margins of
    // 10 and 40 in one row and 30 and 5 in another give left 10 and right 94. The caller passes
    // rows that each hold a non-white pixel, which keeps left from passing right.
    int32_t leading = width, trailing = width;
    for (int32_t r = first; r <= last; ++r) {
        const uint8_t* row = band + static_cast<size_t>(r) * rowSize;
        auto white = [&](int32_t x) {
            const uint8_t* px = row + static_cast<size_t>(x) * bytesPerPixel;
            // Compares three bytes only; the fourth byte of a 32-bit pixel has no say in what
            // counts as white.
            return px[0] == 0xFF && px[1] == 0xFF && px[2] == 0xFF;
        };
        int32_t l = 0;
        while (l < width && white(l))
            ++l;
        int32_t t = 0;
        while (t < width && white(width - 1 - t))
            ++t;
        leading = std::min(leading, l);
        trailing = std::min(trailing, t);
    }
    const int32_t left = leading, right = width - 1 - trailing;
    const bool twelve = c->bitsPerComponent == 12;
    const int bits = twelve ? 12 : 8;
    // Converts bitmap pixels, counted at the raster resolution, to the units of the template's PJL
    // resolutions. Column 100 with 1200 against 600 becomes 200.
    const int64_t x = static_cast<int64_t>(left) * c->hResolution / c->rasterResolution;
    // first counts from the top of the band, so bandTop is added to get the row in the whole
    // bitmap.
    const int64_t y = (bandTop + first) * c->vResolution / c->rasterResolution;
    std::string head = "\x1B*p" + std::to_string(x) + "x" + std::to_string(y) + "Y" + "\x1B*t" +
                       std::to_string(c->rasterResolution) + "R" + "\x1B*v6W";
    // Six bytes have to follow, as "*v6W" announces: three fixed ones and one depth for each of
    // the three planes.
    head.push_back(2);
    head.push_back(3);
    head.push_back(0);
    for (int i = 0; i < 3; ++i)
        head.push_back(static_cast<char>(bits));
    // Mode 2 announces PackBits, the coding CgCompSeedrow uses for the first row of a fresh state.
    head += "\x1B*r1A\x1B*b2M";
    if (!putText(c->composedPart, head))
        return LJOB_IO_FAILED;
    const int32_t pixels = right - left + 1;
    // Must equal the number of bytes planeBytes produces: five 12-bit pixels take 2 * 3 + 2 = 8.
    // It also sets the seed capacity, and CgCompSeedrow refuses longer rows.
    const int32_t planeLength = twelve ? (pixels / 2) * 3 + (pixels % 2) * 2 : pixels;
    CgCompState state;
    // Each block gets a fresh state, so its first row never refers to rows of an earlier block.
    if (!CgCompInitialize(&state, planeLength, CGCOMP_METHOD_SEEDROW, 3))
        return LJOB_NO_MEMORY;
    std::vector<uint8_t> encoded(static_cast<size_t>(CgCompGetCompressMaxSize(&state)) + 1);
    std::vector<uint8_t> plane;
    int16_t rc = LJOB_OK;
    static const int kChannels[3] = {2, 1, 0}; // red, green, blue of BGR pixels
    for (int32_t r = first; r <= last && rc == 0; ++r) {
        // CgCompSeedrow changes to seed-row coding after the third plane of the first row, so mode
        // 3 has to be announced right before the second row. A block of one row never sends it.
        if (r == first + 1 && !putText(c->composedPart, "\x1B*b3M"))
            rc = LJOB_IO_FAILED;
        const uint8_t* row = band + static_cast<size_t>(r) * rowSize;
        for (int p = 0; p < 3 && rc == 0; ++p) {
            planeBytes(row, bytesPerPixel, kChannels[p], left, right, twelve, &plane);
            const int32_t n = CgCompSeedrow(&state, encoded.data(), plane.data(), p, 3,
                                            static_cast<int32_t>(plane.size()));
            if (n < 0) {
                rc = LJOB_BAD_ARGUMENT;
                break;
            }
            // V carries the first two planes and W the last, which completes the row. An unchanged
            // plane gives n = 0, and its command must still go out so that the planes stay in
            // step.
            const std::string command = "\x1B*b" + std::to_string(n) + (p == 2 ? "W" : "V");
            if (!putText(c->composedPart, command) ||
                !put(c->composedPart, encoded.data(), static_cast<size_t>(n)))
                rc = LJOB_IO_FAILED;
        }
    }
    CgCompTerminate(&state);
    if (rc == 0 && !putText(c->composedPart, "\x1B*rC"))
        rc = LJOB_IO_FAILED;
    return rc;
}

// Put together byte by byte in unsigned arithmetic, so the result does not depend on the host's
// byte order.
int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}

// Copies `length` bytes from `in` (at its position) to `out`.
bool copyBytes(FILE* in, FILE* out, uint64_t length, std::vector<uint8_t>& buffer) {
    // The buffer must not be empty, or n would be 0 and the loop would never end. CompositionLJob
    // gives it at least 4096 bytes.
    while (length > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, buffer.size()));
        if (fread(buffer.data(), 1, n, in) != n || !put(out, buffer.data(), n))
            return false;
        length -= n;
    }
    return true;
}

} // namespace

uint16_t get16bitValue(const uint8_t* p) {
    return hrmp::getU16(p);
}

uint32_t get32bitValue(const uint8_t* p) {
    return hrmp::getU32(p);
}

// Measures by seeking to the end and back, so on success the stream's position is as before. On
// failure, which includes lengths above 32 bits, *size is left alone.
int GetDataFileSize(FILE* stream, uint32_t* size) {
    if (stream == nullptr || size == nullptr)
        return 0;
    const long position = ftell(stream);
    if (position < 0 || fseek(stream, 0, SEEK_END) != 0)
        return 0;
    const long end = ftell(stream);
    const bool restored = fseek(stream, position, SEEK_SET) == 0;
    if (end < 0 || !restored || static_cast<unsigned long>(end) > UINT32_MAX)
        return 0;
    *size = static_cast<uint32_t>(end);
    return 1;
}

// On success the packet owns a malloc buffer with header and data, which the caller releases
// through DestroyPacketInfo. On failure the packet is not touched. A buffer it already held is not
// freed here, so release it before reading again.
int16_t ReadPacket(FILE* stream, LJobPacket* packet) {
    if (stream == nullptr || packet == nullptr)
        return LJOB_IO_FAILED;
    uint8_t header[hrmp::kHeaderSize];
    if (fread(header, 1, sizeof header, stream) != sizeof header)
        return LJOB_IO_FAILED;
    const uint16_t length = get16bitValue(header + hrmp::kOffDataLength);
    uint8_t* buffer = static_cast<uint8_t*>(malloc(sizeof header + length));
    if (buffer == nullptr)
        return LJOB_NO_MEMORY;
    memcpy(buffer, header, sizeof header);
    if (length > 0 && fread(buffer + sizeof header, 1, length, stream) != length) {
        free(buffer);
        return LJOB_IO_FAILED;
    }
    packet->buffer = buffer;
    packet->totalSize = sizeof header + length;
    packet->op = get16bitValue(header + hrmp::kOffOpcode);
    packet->dataLength = length;
    return LJOB_OK;
}

void DestroyPacketInfo(LJobPacket* packet) {
    if (packet == nullptr)
        return;
    // The struct is reset after this, so a second call only frees a null pointer.
    free(packet->buffer);
    *packet = LJobPacket{};
}

int16_t DestructPJob(LJobContext* c) {
    if (c == nullptr)
        return LJOB_BAD_ARGUMENT;
    FILE* in = fopen(c->pjobPath, "rb");
    if (in == nullptr)
        return LJOB_OPEN_FAILED;
    int16_t rc = LJOB_NO_MEMORY;
    // The helpers' strings and vectors may run out of memory. Catching that here turns it into a
    // result code and lets the input file be closed below.
    try {
        rc = splitPackets(c, in);
        if (rc == 0)
            rc = copySetup(c);
    } catch (const std::bad_alloc&) {
        rc = LJOB_NO_MEMORY;
    }
    fclose(in);
    return rc;
}

// Reads the bitmap band by band, cuts each band into blocks of neighbouring non-blank rows and
// hands them to writeBlock. DestructPJob has to run before it, since it fills in the resolutions
// and writes the set-up that the blocks follow.
int16_t DumpImageBandingOutput(LJobContext* c) {
    if (c == nullptr)
        return LJOB_BAD_ARGUMENT;
    FILE* in = fopen(c->bitmapPath, "rb");
    if (in == nullptr)
        return LJOB_OPEN_FAILED;
    int16_t rc = LJOB_OK;
    try {
        // Room for the 14-byte BMP file header and the 40-byte info header after it.
        uint8_t headers[54];
        uint32_t fileSize = 0;
        if (!GetDataFileSize(in, &fileSize) ||
            fread(headers, 1, sizeof headers, in) != sizeof headers)
            rc = LJOB_OPEN_FAILED;
        const int32_t width = rc == 0 ? le32(headers + 18) : 0;
        const int32_t height = rc == 0 ? le32(headers + 22) : 0;
        const int bpp = rc == 0 ? headers[28] | (headers[29] << 8) : 0;
        const uint32_t offset = rc == 0 ? static_cast<uint32_t>(le32(headers + 10)) : 0;
        // A negative height marks a BMP stored with its top row first. Only that order is
        // accepted, because rows are placed on the page in the order they are read.
        if (rc == 0 &&
            (headers[0] != 'B' || headers[1] != 'M' || height >= 0 || height == INT32_MIN ||
             width <= 0 || (bpp != 24 && bpp != 32) || offset > fileSize))
            rc = LJOB_OPEN_FAILED;
        const int bytesPerPixel = bpp / 8;
        // BMP rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and
        // are stored in 16.
        const uint64_t rowSize = (static_cast<uint64_t>(width) * bytesPerPixel + 3) & ~uint64_t{3};
        if (rc == 0 && rowSize * kBandRows > kMaxBandBytes)
            rc = LJOB_OPEN_FAILED;
        if (rc == 0 && fseek(in, offset, SEEK_SET) != 0)
            rc = LJOB_OPEN_FAILED;
        const int64_t rows = rc == 0 ? -static_cast<int64_t>(height) : 0;
        std::vector<uint8_t> band;
        for (int64_t top = 0; rc == 0 && top < rows; top += kBandRows) {
            const int32_t bandRows = static_cast<int32_t>(std::min<int64_t>(kBandRows, rows - top));
            band.resize(static_cast<size_t>(rowSize) * bandRows);
            if (fread(band.data(), 1, band.size(), in) != band.size()) {
                rc = LJOB_OPEN_FAILED;
                break;
            }
            // writeBlock divides by the raster resolution. A value is 0 here when the template did
            // not supply it or it could not be read.
            if (c->hResolution <= 0 || c->vResolution <= 0 || c->rasterResolution <= 0) {
                rc = LJOB_BAD_ARGUMENT;
                break;
            }
            int32_t blockStart = -1;
            // Runs one step past the band, and that step counts as blank, which closes a block
            // still open at the band's end. With rows 3 to 5 coloured, row 6 triggers the call for
            // 3 to 5. A coloured area that goes on in the next band starts a new block there.
            for (int32_t r = 0; r <= bandRows && rc == 0; ++r) {
                bool blank = true;
                if (r < bandRows) {
                    const uint8_t* row = band.data() + static_cast<size_t>(r) * rowSize;
                    for (int32_t x = 0; x < width && blank; ++x) {
                        const uint8_t* px = row + static_cast<size_t>(x) * bytesPerPixel;
                        blank = px[0] == 0xFF && px[1] == 0xFF && px[2] == 0xFF;
                    }
                }
                if (!blank && blockStart < 0)
                    blockStart = r;
                if (blank && blockStart >= 0) {
                    rc = writeBlock(c, band.data(), static_cast<size_t>(rowSize), bytesPerPixel,
                                    width, top, blockStart, r - 1);
                    blockStart = -1;
                }
            }
        }
        // The literal is split because E is a hex digit and would otherwise be read as part of the
        // \x1B escape. The bytes are a printer reset followed by the PJL exit sequence.
        if (rc == 0 && !putText(c->composedPart, "\x1B"
                                                 "E\x1B%-12345X"))
            rc = LJOB_IO_FAILED;
    } catch (const std::bad_alloc&) {
        rc = LJOB_NO_MEMORY;
    }
    fclose(in);
    return rc;
}

int16_t CompositionLJob(LJobContext* c) {
    if (c == nullptr)
        return LJOB_BAD_ARGUMENT;
    uint32_t headerSize = 0, rasterSize = 0, trailerSize = 0;
    // These sizes also steer the copying below, so the parts must not change after this point. An
    // empty part would give an incomplete job and is refused.
    if (!GetDataFileSize(c->headerPart, &headerSize) ||
        !GetDataFileSize(c->composedPart, &rasterSize) ||
        !GetDataFileSize(c->trailerPart, &trailerSize) || headerSize == 0 || rasterSize == 0 ||
        trailerSize == 0)
        return LJOB_PART_FAILED;
    std::vector<uint8_t> trailer;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(std::max<size_t>({size_t{4096}, size_t{headerSize}, size_t{trailerSize}}));
        trailer.resize(trailerSize);
    } catch (const std::bad_alloc&) {
        return LJOB_NO_MEMORY;
    }
    // The job-size value is patched into the job-end part; refuse one that
    // does not carry the job-size attribute where it is patched.
    if (fseek(c->trailerPart, 0, SEEK_SET) != 0 ||
        fread(trailer.data(), 1, trailer.size(), c->trailerPart) != trailer.size())
        return LJOB_IO_FAILED;
    // At least 92 bytes are needed for the patched value at 88 to 91, which also covers the two
    // fields read here.
    if (trailer.size() < kTrailerSizeValue + 4 ||
        get16bitValue(trailer.data() + kTrailerSizePacket + hrmp::kOffOpcode) !=
            kOpSetJobAttribute ||
        get16bitValue(trailer.data() + kTrailerSizePacket + hrmp::kHeaderSize) != kAttrJobSize)
        return LJOB_IO_FAILED;
    // Rounds up: 10000 bytes need 3 packets, of 4075, 4075 and 1850 bytes.
    const uint64_t packets = (rasterSize + kStreamPerPacket - 1) / kStreamPerPacket;
    // The size goes into the trailer and so has to be known before anything is written. The terms
    // follow the output: header part, raster bytes, a packet header and lead byte for each data
    // packet, one closing packet, trailer. A change to what is written below has to change this
    // sum too.
    const uint64_t total = uint64_t{headerSize} + rasterSize + packets * (hrmp::kHeaderSize + 1) +
                           hrmp::kHeaderSize + 1 + trailerSize;
    if (total > UINT32_MAX)
        return LJOB_IO_FAILED;
    hrmp::putU32(trailer.data() + kTrailerSizeValue, static_cast<uint32_t>(total));

    // Written beside the L job and renamed over it once whole.
    std::string temp = std::string(c->ljobPath) + ".XXXXXX";
    // The temporary name extends the target's path, so both lie in the same folder and the rename
    // can replace the old file in one step.
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return LJOB_OPEN_FAILED;
    // mkstemp creates the file for its owner alone, so the usual read permissions are added here.
    fchmod(fd, 0644);
    FILE* out = fdopen(fd, "wb");
    if (out == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return LJOB_OPEN_FAILED;
    }
    bool ok = fseek(c->headerPart, 0, SEEK_SET) == 0 &&
              copyBytes(c->headerPart, out, headerSize, buffer) &&
              fseek(c->composedPart, 0, SEEK_SET) == 0;
    uint32_t left = rasterSize;
    while (ok && left > 0) {
        const size_t n = std::min<size_t>(left, kStreamPerPacket);
        uint8_t head[hrmp::kHeaderSize + 1];
        // The data length counts the lead byte as well, the one splitPackets strips from the
        // template's data packets.
        hrmp::Header h = hrmp::requestHeader(kOpData, 0, static_cast<uint16_t>(n + 1));
        h.flags = 0x02;
        hrmp::writeHeader(head, h);
        head[hrmp::kHeaderSize] = 0x01;
        ok = put(out, head, sizeof head) && copyBytes(c->composedPart, out, n, buffer);
        left -= static_cast<uint32_t>(n);
    }
    if (ok) {
        // One more data packet follows the raster, with no flags set and only the lead byte as
        // data. It is the single extra packet counted in the total.
        uint8_t closing[hrmp::kHeaderSize + 1];
        hrmp::Header h = hrmp::requestHeader(kOpData, 0, 1);
        h.flags = 0x00;
        hrmp::writeHeader(closing, h);
        closing[hrmp::kHeaderSize] = 0x01;
        ok = put(out, closing, sizeof closing) && put(out, trailer.data(), trailer.size());
    }
    // ok stands last in this line and the next, so the stream is closed even after an earlier
    // failure. Syncing before the rename keeps a crash from leaving the final name on data that
    // never reached the disk.
    ok = fflush(out) == 0 && fsync(fileno(out)) == 0 && ok;
    ok = fclose(out) == 0 && ok;
    // Until the rename succeeds, an existing L job keeps its old content; on failure only the
    // temporary file is removed.
    if (!ok || rename(temp.c_str(), c->ljobPath) != 0) {
        unlink(temp.c_str());
        return LJOB_IO_FAILED;
    }
    return LJOB_OK;
}

int16_t CreateLJob(const char* pjobPath, const char* bitmapPath, const char* ljobPath,
                   const LJobSetting* setting) {
    if (pjobPath == nullptr || bitmapPath == nullptr || ljobPath == nullptr || setting == nullptr)
        return LJOB_BAD_ARGUMENT;
    // Zeroed so that parts not yet opened are null in the clean-up loop and values the template
    // lacks stay 0.
    LJobContext c{};
    c.pjobPath = pjobPath;
    c.bitmapPath = bitmapPath;
    c.ljobPath = ljobPath;
    c.setting = *setting;
    const long seconds = static_cast<long>(time(nullptr));
    int16_t rc = LJOB_OK;
    try {
        const std::string path = ljobPath;
        const size_t slash = path.rfind('/');
        // The parts' folder is taken from the path, so "out/a.prn" gives "out/" while a bare
        // "a.prn" is refused. No part is open yet, so returning directly leaves nothing to close.
        if (slash == std::string::npos)
            return LJOB_BAD_ARGUMENT;
        const std::string folder = path.substr(0, slash + 1);
        c.headerPart = createPart(folder, "head", seconds);
        c.rasterPart = createPart(folder, "raster", seconds);
        c.composedPart = createPart(folder, "composed", seconds);
        c.trailerPart = createPart(folder, "tail", seconds);
        if (!c.headerPart || !c.rasterPart || !c.composedPart || !c.trailerPart)
            rc = LJOB_PART_FAILED;
        // Each step runs only if the one before it succeeded, and rc keeps the first failure.
        if (rc == 0)
            rc = DestructPJob(&c);
        if (rc == 0)
            rc = DumpImageBandingOutput(&c);
        if (rc == 0)
            rc = CompositionLJob(&c);
    } catch (const std::bad_alloc&) {
        rc = LJOB_NO_MEMORY;
    }
    // Reached after success and failure alike. The parts are already unlinked, so closing them
    // also frees their disk space.
    for (FILE* part : {c.headerPart, c.rasterPart, c.composedPart, c.trailerPart})
        if (part != nullptr)
            fclose(part);
    return rc;
}
