// Label job from a captured chart job (the stand-in driver's own writer) and
// small bitmaps: rewritten packets, raster decoded back to the bitmap by the
// simulated printer, and refusals of bad bitmaps and templates.
#include "capture_job.h"
#include "fsutil/fs_file.h"
#include "jobDecode.h"
#include "libcrteljob.h"
#include "test_support.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
namespace sim = orv::sim::jobs;

namespace {

using Bytes = std::vector<uint8_t>;

// The result of `readFile` is not checked here, so a file that could not be read shows up in the
// caller's assertions on the bytes. The last argument is 64 << 20 = 67108864.
Bytes readBytes(const std::string& path) {
    Bytes bytes;
    orv::fsutil::readFile(path, &bytes, size_t{64} << 20);
    return bytes;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement. Callers rely
// on that, because `CreateLJob` opens the same path straight afterwards. An existing file is
// replaced, which lets one `LabelRun` serve many cases.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A captured chart job at 150 dpi made by the stand-in driver's writer.
std::string makeTemplate(const std::string& dir) {
    // The page is 72 by 36 points, 1 by 0.5 inch, or 150 by 75 pixels at 150 dpi.
    const std::string pdf = dir + "/chart.pdf";
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 72, 36);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Finishing the surface completes the PDF on disk, so it has to come before `writeCapture`
    // reads that path.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    orv::standin::CaptureSettings settings;
    settings.dpi = 150;
    // This is EXPECT rather than ASSERT because googletest's fatal assertions can only be used in
    // functions returning void. An empty string means success.
    EXPECT_EQ(orv::standin::writeCapture(pdf, dir, "QVCA1PJob0_sendData.dat", settings), "");
    return dir + "/QVCA1PJob0_sendData.dat";
}

struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;       // rows; stored top-down
    std::vector<uint8_t> rgb; // 3 bytes per pixel, red first
    // Indexes row by row without a bounds check: with width 40, `at(5, 10, 1)` is byte (10 * 40 +
    // 5) * 3 + 1 = 1216, the green of that pixel. The cast makes the product a `size_t` before it
    // can exceed 32 bits.
    uint8_t& at(int32_t x, int32_t y, int c) {
        return rgb[(static_cast<size_t>(y) * width + x) * 3 + c];
    }
};

Bitmap whiteBitmap(int32_t width, int32_t height) {
    return Bitmap{width, height,
                  std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 0xFF)};
}

// A BMP file; `heightField` and `bpp` may be set to what a test needs.
Bytes bmpFile(const Bitmap& b, int bpp = 24, bool bottomUp = false) {
    const int bytesPerPixel = bpp / 8;
    // BMP rows are padded to a multiple of four bytes: 5 pixels at 24 bpp take 15 bytes, and (15 +
    // 3) & ~3 gives 16. The padding stays zero from the vector's initial fill.
    const size_t rowSize = (static_cast<size_t>(b.width) * bytesPerPixel + 3) & ~size_t{3};
    Bytes out(54 + rowSize * b.height, 0);
    auto le32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    le32(2, static_cast<uint32_t>(out.size()));
    // The pixel data starts at 54, after the 14-byte file header and the 40-byte info header whose
    // size goes in at offset 14.
    le32(10, 54);
    le32(14, 40);
    le32(18, static_cast<uint32_t>(b.width));
    // A negative height marks a top-down BMP. `bottomUp` changes only this sign; the rows below
    // are written in the same order either way.
    le32(22, static_cast<uint32_t>(bottomUp ? b.height : -b.height));
    out[26] = 1;
    out[28] = static_cast<uint8_t>(bpp);
    // At 8 and 16 bpp the condition on `bytesPerPixel` skips the copy and the pixels stay zero,
    // which is enough for files that are to be refused by their header. At 32 bpp the fourth byte
    // of each pixel stays zero.
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width && bytesPerPixel >= 3; ++x) {
            uint8_t* px = out.data() + 54 + rowSize * y + static_cast<size_t>(x) * bytesPerPixel;
            const size_t s = (static_cast<size_t>(y) * b.width + x) * 3;
            // BMP stores blue first, while `Bitmap` holds red first.
            px[0] = b.rgb[s + 2];
            px[1] = b.rgb[s + 1];
            px[2] = b.rgb[s];
        }
    return out;
}

const uint8_t kName[] = "Label 7";
const uint8_t kSecond[] = "Run B";
const uint8_t kPanel[] = "Panel";

// The lengths leave out the terminating zero: "Label 7" is 7 bytes. The texts are namespace-scope
// arrays, so the pointers in the returned copy stay valid. The raster test looks for several of
// these numbers in the decoded job, such as 3 in attribute 2217 and 2540 in PAPERWIDTH.
LJobSetting labelSetting() {
    LJobSetting s{};
    s.jobName = kName;
    s.jobNameLength = 7;
    s.secondJobName = kSecond;
    s.secondJobNameLength = 5;
    s.panelMessage = kPanel;
    s.panelMessageLength = 5;
    s.cutCode = 3;
    s.colorimetryJobType = 2;
    s.jobLog = 1;
    s.savePaper = 1;
    s.width = 2540;
    s.height = 500;
    return s;
}

// Default member initialisers run in declaration order, so `dir` must stay first: `makeTemplate`
// and the paths below it use its value. Each object has its own folder and template, and a test
// may overwrite the template between runs.
struct LabelRun {
    std::string dir = orv::test::makeTempDir("label");
    std::string pjob = makeTemplate(dir);
    std::string bmp = dir + "/labeljob.bmp";
    std::string ljob = dir + "/ljob.prn";
    int16_t run(const Bytes& bitmap, const LJobSetting& s = labelSetting()) {
        writeBytes(bmp, bitmap);
        return CreateLJob(pjob.c_str(), bmp.c_str(), ljob.c_str(), &s);
    }
    // Decoding problems are reported with EXPECT, so the caller still gets the job, possibly only
    // partly filled.
    sim::DecodedJob decode() {
        const Bytes bytes = readBytes(ljob);
        sim::DecodedJob job;
        std::string error;
        EXPECT_TRUE(sim::decodeJob(bytes.data(), bytes.size(), &job, &error)) << error;
        return job;
    }
};

// Returns the first parameter byte of the first matching method that has parameters. 0xEE stands
// for "not found"; it differs from the values the test expects, so a missing method fails the
// comparison.
uint8_t methodValue(const sim::DecodedJob& job, uint16_t method) {
    for (const auto& m : job.packets.methods)
        if (m.method == method && !m.parameters.empty())
            return m.parameters[0];
    return 0xEE;
}

// Draws two coloured areas on white, runs the job and compares attributes, PJL values and each
// decoded plane byte with the source bitmap. Red reaches at most 39 * 6 = 234, so no pixel in rows
// 250 to 259 is white, even in row 255 where blue is 0xFF. From row 256 blue wraps to 0.
TEST(LabelJob, RasterDecodesBackToTheBitmapAcrossBands) {
    LabelRun r;
    Bitmap b = whiteBitmap(40, 300);
    // Rows 250..259 cross the 256-row band edge; rows 10..12 form a block
    // with a left margin of 5 pixels.
    for (int32_t y = 250; y < 260; ++y)
        for (int32_t x = 0; x < 40; ++x)
            b.at(x, y, 0) = static_cast<uint8_t>(x * 6), b.at(x, y, 2) = static_cast<uint8_t>(y);
    for (int32_t y = 10; y < 13; ++y)
        for (int32_t x = 5; x < 20; ++x)
            b.at(x, y, 1) = 0x10;
    ASSERT_EQ(r.run(bmpFile(b)), 0);
    const sim::DecodedJob job = r.decode();
    const Bytes file = readBytes(r.ljob);

    const auto name = job.packets.jobName();
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->utf8, "Label 7");
    EXPECT_EQ(methodValue(job, 16436), 1);
    EXPECT_EQ(methodValue(job, 16437), 2);
    const auto* cut = sim::JobStream::find(job.packets.documentAttributes, 2217);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->value.back(), 3);
    const auto* total = sim::JobStream::find(job.packets.jobAttributes, 2006);
    ASSERT_NE(total, nullptr);
    ASSERT_EQ(total->value.size(), 4u);
    // Attribute 2006 holds the length of the whole label job file as four big-endian bytes, so it
    // has to be rewritten for each job.
    EXPECT_EQ((uint32_t{total->value[0]} << 24) | (total->value[1] << 16) | (total->value[2] << 8) |
                  total->value[3],
              file.size());
    EXPECT_EQ(*job.volq.pjl("PAPERWIDTH"), "2540");
    EXPECT_EQ(*job.volq.pjl("PAPERLENGTH"), "500");
    EXPECT_EQ(*job.volq.pjl("SAVE_PAPER"), "ON");
    EXPECT_TRUE(job.volq.ended);

    // Three blocks: rows 10-12, 250-255 (first band), 256-259 (second band).
    ASSERT_EQ(job.volq.images.size(), 3u);
    struct Block {
        int64_t x, y, rows;
        int32_t left;
    };
    // The lower area is split where row 256 starts a new band: rows 250 to 255 make 6, rows 256 to
    // 259 make 4. `left` is the bitmap column that the first byte of a plane stands for.
    const Block blocks[] = {{5, 10, 3, 5}, {0, 250, 6, 0}, {0, 256, 4, 0}};
    for (size_t i = 0; i < 3; ++i) {
        const sim::RasterImage& image = job.volq.images[i];
        EXPECT_EQ(image.capX, blocks[i].x) << i;
        EXPECT_EQ(image.capY, blocks[i].y) << i;
        ASSERT_EQ(image.rows.size(), static_cast<size_t>(blocks[i].rows)) << i;
        for (const sim::RasterRow& row : image.rows) {
            // Row numbers are taken relative to the block's first decoded row, so the check does
            // not depend on where the decoder starts counting. In the second block a row two below
            // the first is bitmap row 252.
            const int32_t y = static_cast<int32_t>(blocks[i].y + row.y - image.rows[0].y);
            ASSERT_EQ(row.planes.size(), 3u);
            for (int c = 0; c < 3; ++c)
                for (size_t x = 0; x < row.planes[c].size(); ++x)
                    ASSERT_EQ(row.planes[c][x],
                              b.at(blocks[i].left + static_cast<int32_t>(x), y, c))
                        << "block " << i << " row " << y << " x " << x << " plane " << c;
        }
    }
}

// Uses 32 bpp with the fourth byte at zero, so it also shows that this byte does not count as ink.
// With nothing to print, the stream must hold no image and no ESC *p command and must end with the
// closing sequences.
TEST(LabelJob, WhiteLabelKeepsOnlyTheSetUp) {
    LabelRun r;
    ASSERT_EQ(r.run(bmpFile(whiteBitmap(16, 8), 32)), 0);
    const sim::DecodedJob job = r.decode();
    EXPECT_TRUE(job.volq.images.empty());
    const std::string stream(job.packets.data.begin(), job.packets.data.end());
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x escape.
    const std::string tail = "\x1B"
                             "E\x1B%-12345X";
    ASSERT_GE(stream.size(), tail.size());
    EXPECT_EQ(stream.substr(stream.size() - tail.size()), tail);
    EXPECT_EQ(stream.find("\x1B*p"), std::string::npos);
}

// Bad bitmaps are run against a good template, then bad templates against a good bitmap, so each
// refusal has one cause. One pixel is made non-white so that the good bitmap has something to
// print.
TEST(LabelJob, RefusesBadBitmapsAndTemplates) {
    LabelRun r;
    Bitmap b = whiteBitmap(4, 4);
    b.at(1, 1, 0) = 0;
    struct Case {
        const char* name;
        Bytes bitmap;
        int16_t expected;
    };
    Bytes shortRead = bmpFile(b);
    // The file is 54 + 4 * 12 = 102 bytes, so the last row loses 5 of its 12 bytes.
    shortRead.resize(shortRead.size() - 5);
    Bytes hugeWidth = bmpFile(b);
    // The width becomes 0x7FFFFFFF; three bytes for each pixel is 6442450941, more than 32 bits
    // can hold.
    hugeWidth[18] = 0xFF, hugeWidth[19] = 0xFF, hugeWidth[20] = 0xFF, hugeWidth[21] = 0x7F;
    Bytes minHeight = bmpFile(b);
    // The height becomes 0x80000000, the one negative 32-bit value whose negation does not fit in
    // 32 bits.
    minHeight[22] = 0, minHeight[23] = 0, minHeight[24] = 0, minHeight[25] = 0x80;
    Bytes farOffset = bmpFile(b);
    // Byte 13 is the top byte of the pixel offset, which becomes 0x7F000036 in a 102-byte file.
    farOffset[13] = 0x7F;
    const Case cases[] = {
        {"bottom-up", bmpFile(b, 24, true), LJOB_OPEN_FAILED},
        {"16 bpp", bmpFile(b, 16), LJOB_OPEN_FAILED},
        {"8 bpp", bmpFile(b, 8), LJOB_OPEN_FAILED},
        {"short rows", shortRead, LJOB_OPEN_FAILED},
        {"row size overflow", hugeWidth, LJOB_OPEN_FAILED},
        {"height INT_MIN", minHeight, LJOB_OPEN_FAILED},
        {"offset past end", farOffset, LJOB_OPEN_FAILED},
        {"not a bitmap", Bytes{'X', 'Y'}, LJOB_OPEN_FAILED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.run(c.bitmap), c.expected) << c.name;
        EXPECT_FALSE(fs::exists(r.ljob)) << c.name;
    }

    const Bytes good = bmpFile(b);
    const Bytes pjob = readBytes(r.pjob);
    // `pjob` keeps the original bytes, so each case damages a fresh copy and damage does not add
    // up.
    auto withTemplate = [&](const Bytes& t) {
        writeBytes(r.pjob, t);
        return r.run(good);
    };
    // Truncated mid-packet, a trailer cut below the job-size value, a stray
    // byte where a raster command is expected, and no template at all.
    EXPECT_EQ(withTemplate(Bytes(pjob.begin(), pjob.end() - 3)), LJOB_IO_FAILED);
    // In the trailer layout that `templateWithSetup` builds, the four value bytes and the empty
    // 20-byte packet after them take 24 bytes, so cutting 27 reaches beyond the value.
    EXPECT_EQ(withTemplate(Bytes(pjob.begin(), pjob.end() - 27)), LJOB_IO_FAILED);
    // A job-end part without the job-size attribute where its value is
    // patched must not give a silently corrupt label job.
    Bytes noSize = pjob;
    ASSERT_GE(noSize.size(), 40u);
    // Searches backwards for 07 D6, which is 2006 in big-endian order. Changing it to 07 D7 (2007)
    // leaves all lengths intact, so only the attribute number can cause the refusal.
    size_t sizeAttr = noSize.size() - 2;
    while (sizeAttr > noSize.size() - 200 &&
           !(noSize[sizeAttr] == 0x07 && noSize[sizeAttr + 1] == 0xD6))
        --sizeAttr;
    ASSERT_EQ(noSize[sizeAttr + 1], 0xD6);
    noSize[sizeAttr + 1] = 0xD7;
    EXPECT_EQ(withTemplate(noSize), LJOB_IO_FAILED);
    Bytes stray = pjob;
    const std::string text(stray.begin(), stray.end());
    const size_t setup = text.find("\x1B*v");
    ASSERT_NE(setup, std::string::npos);
    const size_t exitAt = text.rfind("\x1B%-12345X", setup);
    ASSERT_NE(exitAt, std::string::npos);
    // `text` has the same bytes as the template, so its offsets apply to `stray`. The exit
    // sequence is 9 bytes long; the first ESC after it opens the first raster command, and that
    // byte is replaced.
    stray[text.find("\x1B", exitAt + 9)] = 'Q';
    EXPECT_EQ(withTemplate(stray), LJOB_IO_FAILED);
    Bytes noT = pjob;
    const size_t t = text.find("\x1B*t");
    ASSERT_NE(t, std::string::npos);
    // Turns ESC *t into ESC *u, so the set-up no longer has the command that was found. This is
    // expected to give the argument error, not the I/O error of the other templates.
    noT[t + 2] = 'u';
    EXPECT_EQ(withTemplate(noT), LJOB_BAD_ARGUMENT);
    EXPECT_FALSE(fs::exists(r.ljob));
    fs::remove(r.pjob);
    EXPECT_EQ(r.run(good), LJOB_OPEN_FAILED);
    const LJobSetting s = labelSetting();
    // The output path has a folder here, so the null template is what is refused; in the next call
    // it is the output name without a folder.
    EXPECT_EQ(CreateLJob(nullptr, "b", "/x/l", &s), LJOB_BAD_ARGUMENT);
    EXPECT_EQ(CreateLJob("p", "b", "ljob.prn", &s), LJOB_BAD_ARGUMENT);
}

// One job packet: header (magic, version, flags, op, length) and data.
Bytes packet(uint16_t op, const Bytes& data) {
    Bytes p = {0xCD,
               0xCA,
               0x10,
               0x00,
               uint8_t(op >> 8),
               uint8_t(op),
               0,
               0,
               uint8_t(data.size() >> 8),
               uint8_t(data.size())};
    p.resize(20, 0);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// A template whose raster set-up is exactly `setupBytes` long.
Bytes templateWithSetup(size_t setupBytes) {
    const std::string head = "@PJL SET HRESOLUTION=150\n@PJL SET VRESOLUTION=150\n";
    const std::string tail = "\x1B*t150R\x1B*v6W";
    std::string setup = head;
    // The fixed parts are 50 + 12 + 6 = 68 bytes, so a set-up of 4064 needs a 3996-byte filler:
    // "@", 3994 times "x" and a newline.
    const size_t fill = setupBytes - head.size() - tail.size() - 6;
    setup += "@" + std::string(fill - 2, 'x') + "\n";
    setup += tail;
    Bytes stream(setup.begin(), setup.end());
    stream.insert(stream.end(), {2, 3, 0, 8, 8, 8});
    Bytes job = packet(107, {0, 0});
    // The data packet: a flag byte, then the stream, sized once.
    Bytes data(1 + stream.size());
    data[0] = 0x01;
    std::copy(stream.begin(), stream.end(), data.begin() + 1);
    const Bytes dataPacket = packet(26, data);
    job.insert(job.end(), dataPacket.begin(), dataPacket.end());
    // The size attribute (07 D6) starts at 0 and must stay directly before the empty last packet,
    // because the packet test reads the patched value 24 bytes from the end of the job.
    for (const Bytes& p : {packet(25, {}), packet(22, {}), packet(18, {0x01, 0x13, 0, 0, 0, 1}),
                           packet(18, {0x07, 0xD6, 0, 0, 0, 0}), packet(19, {})})
        job.insert(job.end(), p.begin(), p.end());
    return job;
}

TEST(LabelJob, StreamIsPacketisedIn4075ByteDataPackets) {
    // A white label adds ESC E and ESC %-12345X (11 bytes) to the set-up.
    struct Case {
        size_t composed;
        std::vector<size_t> packets; // data lengths of the op-26 packets
    };
    // Each data packet starts with a flag byte, so 4075 stream bytes make a packet of 4076. A
    // packet with the flag byte alone closes the stream. One byte more, 4076, needs a packet of 2
    // in between.
    for (const Case& c : {Case{4075, {4076, 1}}, Case{4076, {4076, 2, 1}}}) {
        LabelRun r;
        writeBytes(r.pjob, templateWithSetup(c.composed - 11));
        ASSERT_EQ(r.run(bmpFile(whiteBitmap(4, 2))), 0) << c.composed;
        const Bytes out = readBytes(r.ljob);
        std::vector<size_t> lengths;
        size_t at = 0;
        // Steps from header to header using each packet's own length. Ending exactly at the file
        // size, as checked after the loop, shows that the lengths are consistent.
        while (at + 20 <= out.size()) {
            const size_t length = (size_t{out[at + 8]} << 8) | out[at + 9];
            if (((out[at + 4] << 8) | out[at + 5]) == 26) {
                lengths.push_back(length);
                // Header flag 0x02 is expected on each data packet that has another after it, and
                // 0x00 on the closing one.
                EXPECT_EQ(out[at + 3], length == 1 ? 0x00 : 0x02);
                EXPECT_EQ(out[at + 6] | out[at + 7], 0);
            }
            at += 20 + length;
        }
        EXPECT_EQ(at, out.size());
        EXPECT_EQ(lengths, c.packets) << c.composed;
        EXPECT_EQ(get32bitValue(out.data() + out.size() - 20 - 4), out.size());
    }
}

// The file position is moved to 3 first, to show that `GetDataFileSize` reports all 8 bytes and
// puts the position back. `ReadPacket` then finds only 5 bytes, fewer than a 20-byte header.
TEST(LabelJob, ReadersAndSizes) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(get16bitValue(bytes), 0x1234);
    EXPECT_EQ(get32bitValue(bytes), 0x12345678u);
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    fwrite("abcdefgh", 1, 8, f);
    fseek(f, 3, SEEK_SET);
    uint32_t size = 0;
    EXPECT_TRUE(GetDataFileSize(f, &size));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(ftell(f), 3);
    LJobPacket p{};
    EXPECT_EQ(ReadPacket(f, &p), LJOB_IO_FAILED);
    fclose(f);
}

} // namespace
