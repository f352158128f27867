// The band writer and its row encoders, and round trips of random images
// through the simulated printer's stream decoder.
#include "volqStream.h"
#include "volq_capture.h"
#include "volqlib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using orv::test::bytes;
using orv::test::esc;
using orv::test::VolqCapture;
using Context = orv::test::VolqContext;
namespace sim = orv::sim::jobs;

// Tests row encoding in two ways. Small hand-worked rows are compared with the exact command bytes
// expected, while random images go through the page-level calls, are decoded again and must match
// their source. The low-level band tests build a context over a capture, set planes, colour space,
// depth, working memory and width in that order, then send a band from a linked list of plane
// nodes. The random test lets StartPage configure the planes from a colour mode, and BandReader
// feeds SendImageData with slices of an Image. Expected output is read from the joined writes, so
// buffer boundaries do not matter.
std::vector<uint8_t> pack(const std::vector<uint8_t>& row) {
    // PackBits needs at most one header byte per 128 literal bytes, so twice the row length is
    // ample. The extra 2 gives an empty row a real buffer too.
    std::vector<uint8_t> out(row.size() * 2 + 2);
    int32_t n = packRowData(row.data(), static_cast<int32_t>(row.size()), out.data(),
                            static_cast<int32_t>(out.size()));
    // The fatal ASSERT macros need a function returning void, so this check lets execution
    // continue. The clamp below then turns a negative result into 0, which would otherwise become
    // an enormous size_t in resize.
    EXPECT_GE(n, 0);
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

TEST(VolqBand, PackBitsExamples) {
    struct Case {
        std::vector<uint8_t> row;
        std::vector<uint8_t> expected;
    };
    // A PackBits header h above 0x80 means 257 - h copies, so 0x81 gives the longest run, 128. The
    // two bytes left over are too short for a run and go out as a literal: 0x01 for two bytes,
    // then 0x05 0x05.
    std::vector<uint8_t> run130(130, 0x05);
    std::vector<uint8_t> packed130 = {0x81, 0x05, 0x01, 0x05, 0x05};
    // The values 0 to 128 never repeat, so everything is literal. Header 0x7F covers the maximum
    // of 128 bytes and header 0x00 covers the last one, value 128, giving 1 + 128 + 1 + 1 = 131
    // bytes.
    std::vector<uint8_t> literal129(129);
    for (size_t i = 0; i < literal129.size(); ++i)
        literal129[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> packed129(131);
    packed129[0] = 0x7F;
    std::copy(literal129.begin(), literal129.begin() + 128, packed129.begin() + 1);
    packed129[129] = 0x00;
    packed129[130] = 128;
    // Three equal bytes are the shortest run here: 3, 3, 3 becomes 0xFE 3 (257 - 254 = 3), whereas
    // the pair 5, 5 stays literal. An empty row produces no bytes at all.
    const Case cases[] = {
        {{0x05, 0x05, 0x05, 0x05}, {0xFD, 0x05}},
        {{0x05, 0x05}, {0x01, 0x05, 0x05}},
        {run130, packed130},
        {{}, {}},
        {{1, 2, 3, 3, 3, 4}, {0x01, 1, 2, 0xFE, 3, 0x00, 4}},
        {literal129, packed129},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pack(c.row), c.expected);
        std::vector<uint8_t> back;
        // The decoder gets the hand-written bytes rather than the encoder's output, so a mistake
        // shared by encoder and decoder cannot cancel out.
        ASSERT_TRUE(sim::unpackBits(c.expected.data(), c.expected.size(), &back, 1 << 20));
        EXPECT_EQ(back, c.row);
    }
    // Three different bytes need a header plus three literals, 4 bytes in all. With room for only
    // 2 the encoder must return -1, not a shortened row.
    uint8_t out[2];
    const uint8_t row[3] = {1, 2, 3};
    EXPECT_EQ(packRowData(row, 3, out, sizeof out), -1);
}

// Delta-encodes `row` against `seed` through a band of two rows.
std::string deltaOfSecondRow(const std::vector<uint8_t>& seed, const std::vector<uint8_t>& row) {
    VolqCapture capture;
    Context context(&capture);
    VOLQLib_Low_SetNumOfPlanes(context.handle, 1);
    VOLQLib_Low_SetColorSpace(context.handle, 103);
    VOLQLib_Low_SetPixelDepth(context.handle, 8, 0);
    EXPECT_EQ(VOLQLib_Low_KeepWorkingMemory(context.handle, 3, static_cast<int32_t>(row.size())),
              0);
    VOLQLib_Low_SetPrintableWidthInPixel(context.handle, static_cast<int32_t>(row.size()));
    // The rows lie back to back and the record uses one row length as its stride, so `seed` and
    // `row` must have the same length.
    std::vector<uint8_t> image = seed;
    image.insert(image.end(), row.begin(), row.end());
    VOLQLib_PlaneRecord_t record{image.data(), static_cast<int32_t>(row.size()), 2};
    VOLQLib_PlaneNode_t node{&record, 8, nullptr};
    EXPECT_EQ(VOLQLib_Low_SendBand(context.handle, &node, 2, 3, 0), 0);
    std::string all = capture.all();
    // The first row has nothing to be coded against, so it goes out in another mode. The switch to
    // mode 3 therefore marks where the second row's command begins, and everything after it
    // belongs to that row.
    std::string marker = esc("*b3M");
    size_t at = all.find(marker);
    EXPECT_NE(at, std::string::npos);
    // Without the npos case the addition would wrap around: npos + 5 is 4, and the caller would
    // get the tail of unrelated output instead of an empty string.
    return at == std::string::npos ? std::string() : all.substr(at + marker.size());
}

TEST(VolqBand, DeltaRowCommands) {
    std::vector<uint8_t> seed(400, 0x11);
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> changes;
        std::string expected;
    };
    // In a delta command byte the top three bits hold the count minus 1 and the low five bits the
    // offset from the current position. Offset 31 means further offset bytes are added until one
    // is below 255: byte 300 is 31 + 255 + 14. A command replaces at most 8 bytes, so ten changes
    // take 0xE0 (8 bytes, offset 0) and 0x20 (2 bytes, offset 0). In the two-stretch case, 0x22
    // ends at position 4 and 0x06 skips on to 10.
    const Case cases[] = {
        {"byte 40", {{40, 0x77}}, esc("*b3W") + bytes({0x1F, 0x09, 0x77})},
        {"byte 300", {{300, 0x66}}, esc("*b4W") + bytes({0x1F, 0xFF, 0x0E, 0x66})},
        {"byte 286 (offset 31 + 255, final 0)",
         {{286, 0x66}},
         esc("*b4W") + bytes({0x1F, 0xFF, 0x00, 0x66})},
        {"ten bytes from the start",
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}},
         esc("*b12W") + bytes({0xE0, 1, 2, 3, 4, 5, 6, 7, 8, 0x20, 9, 10})},
        {"two stretches", {{2, 9}, {3, 9}, {10, 8}}, esc("*b5W") + bytes({0x22, 9, 9, 0x06, 8})},
        {"equal rows", {}, esc("*b0W")},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> row = seed;
        for (auto [index, value] : c.changes)
            row[index] = value;
        std::string encoded = deltaOfSecondRow(seed, row);
        EXPECT_EQ(encoded, c.expected) << c.name;
        // A delta holds only the changed bytes, so decoding must start from the seed row, which is
        // patched in place.
        std::vector<uint8_t> back = seed;
        // The first W ends the command itself, since only ESC, "*b" and digits come before it. A
        // later 0x57 in the binary data cannot be mistaken for it.
        std::string payload = encoded.substr(encoded.find('W') + 1);
        ASSERT_TRUE(sim::applyDeltaRow(reinterpret_cast<const uint8_t*>(payload.data()),
                                       payload.size(), &back, 1 << 20));
        EXPECT_EQ(back, row) << c.name;
    }
}

// Method 256 picks a mode row by row. Four equal bytes pack into 0xFD 5, and the identical second
// row becomes a delta of zero bytes, each announced by its own mode command.
TEST(VolqBand, Method256SecondEqualRowIsEmptyDelta) {
    VolqCapture capture;
    Context context(&capture);
    VOLQLib_Low_SetNumOfPlanes(context.handle, 1);
    VOLQLib_Low_SetColorSpace(context.handle, 103);
    VOLQLib_Low_SetPixelDepth(context.handle, 8, 0);
    ASSERT_EQ(VOLQLib_Low_KeepWorkingMemory(context.handle, 256, 4), 0);
    VOLQLib_Low_SetPrintableWidthInPixel(context.handle, 4);
    const uint8_t rows[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    VOLQLib_PlaneRecord_t record{rows, 4, 2};
    VOLQLib_PlaneNode_t node{&record, 8, nullptr};
    ASSERT_EQ(VOLQLib_Low_SendBand(context.handle, &node, 2, 256, 0), 0);
    EXPECT_EQ(capture.all(),
              esc("*b2M") + esc("*b2W") + bytes({0xFD, 5}) + esc("*b3M") + esc("*b0W"));

    // A band of one row has no seed inside the call: PackBits again.
    capture.writes.clear();
    // The record still describes two rows, but the row count argument limits the band to the
    // first. The previous call ended in mode 3, which is why mode 2 has to be selected again.
    ASSERT_EQ(VOLQLib_Low_SendBand(context.handle, &node, 1, 256, 0), 0);
    EXPECT_EQ(capture.all(), esc("*b2M") + esc("*b2W") + bytes({0xFD, 5}));
}

// The first three rows are blank in both planes and merge into a single move of 3 rows. The fourth
// row is then sent raw in mode 0 instead of as a delta. Its first plane ends in V and its last
// plane in W.
TEST(VolqBand, SkippedBlankRowsCollapseAndResetTheSeed) {
    VolqCapture capture;
    Context context(&capture);
    VOLQLib_Low_SetNumOfPlanes(context.handle, 2);
    VOLQLib_Low_SetColorSpace(context.handle, 103);
    VOLQLib_Low_SetPixelDepth(context.handle, 8, 0);
    VOLQLib_Low_SetPixelDepth(context.handle, 8, 1);
    ASSERT_EQ(VOLQLib_Low_KeepWorkingMemory(context.handle, 3, 3), 0);
    VOLQLib_Low_SetPrintableWidthInPixel(context.handle, 3);
    // Four rows of 3 bytes each, so the only printed row starts at index 9. Blank is 0 in colour
    // space 103.
    const uint8_t first[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7};
    const uint8_t second[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    VOLQLib_PlaneRecord_t records[2] = {{first, 3, 4}, {second, 3, 4}};
    VOLQLib_PlaneNode_t last{&records[1], 8, nullptr};
    // The list is built from the tail so that `next` can point to an existing node. Its order sets
    // the order of planes in the stream: 7, 7, 7 first, then 1, 2, 3.
    VOLQLib_PlaneNode_t node{&records[0], 8, &last};
    ASSERT_EQ(VOLQLib_Low_SendBand(context.handle, &node, 4, 3, 1), 0);
    EXPECT_EQ(capture.all(), esc("*b3Y") + esc("*b0M") + esc("*b3V") + bytes({7, 7, 7}) +
                                 esc("*b3W") + bytes({1, 2, 3}));
}

TEST(VolqBand, RawAndPackBitsCutTrailingBlankBytes) {
    struct Case {
        uint8_t space;
        int32_t method;
        std::vector<uint8_t> row;
        std::string expected;
    };
    // The blank byte depends on the colour space: 0 for 103 and 0xFF for 102. The cut happens
    // before packing, so 9, 9, 9, 0 becomes a run of three. With skipping off, a wholly blank row
    // still sends a zero-length command. Unlike methods 3 and 256, these fixed methods put no mode
    // command in the band output.
    const Case cases[] = {
        {103, 0, {1, 2, 0, 0}, esc("*b2W") + bytes({1, 2})},
        {103, 0, {0, 0, 0, 0}, esc("*b0W")},
        {102, 0, {1, 0xFF, 0xFF, 0xFF}, esc("*b1W") + bytes({1})},
        {102, 2, {0xFF, 0xFF, 0xFF, 0xFF}, esc("*b0W")},
        {103, 2, {9, 9, 9, 0}, esc("*b2W") + bytes({0xFE, 9})},
    };
    for (const Case& c : cases) {
        VolqCapture capture;
        Context context(&capture);
        VOLQLib_Low_SetNumOfPlanes(context.handle, 1);
        VOLQLib_Low_SetColorSpace(context.handle, c.space);
        VOLQLib_Low_SetPixelDepth(context.handle, 8, 0);
        ASSERT_EQ(VOLQLib_Low_KeepWorkingMemory(context.handle, c.method, 4), 0);
        VOLQLib_Low_SetPrintableWidthInPixel(context.handle, 4);
        VOLQLib_PlaneRecord_t record{c.row.data(), 4, 1};
        VOLQLib_PlaneNode_t node{&record, 8, nullptr};
        ASSERT_EQ(VOLQLib_Low_SendBand(context.handle, &node, 1, c.method, 0), 0);
        EXPECT_EQ(capture.all(), c.expected);
    }
}

TEST(VolqBand, GenerationModesAndWorkingMemory) {
    struct Case {
        uint8_t planes;
        uint8_t space;
        int32_t method;
        int32_t mode;
    };
    // The mode is a thousands digit plus the method, as in 4000 + 256. One plane gives 1000 in
    // space 103 but 2000 in 102; three planes in 102 give 3000, four planes in 103 give 4000, and
    // three or six planes in 103 give 5000.
    const Case cases[] = {
        {4, 103, 256, 4256}, {3, 102, 0, 3000}, {1, 103, 2, 1002},
        {1, 102, 3, 2003},   {3, 103, 0, 5000}, {6, 103, 256, 5256},
    };
    for (const Case& c : cases) {
        VolqCapture capture;
        Context context(&capture);
        VOLQLib_Low_SetNumOfPlanes(context.handle, c.planes);
        VOLQLib_Low_SetColorSpace(context.handle, c.space);
        EXPECT_EQ(VOLQLibToHRMPGenMode(context.handle, c.method), c.mode);
    }
    VolqCapture capture;
    Context context(&capture);
    EXPECT_EQ(VOLQLib_Low_SendBand(context.handle, nullptr, 1, 1, 0), VOLQLIB_BAD_ARGUMENT);
}

TEST(VolqBand, PlaneList) {
    VOLQLib_PlaneNode_t* list = addPlane(nullptr);
    // The fields of the new node are read next, so a failed allocation has to stop the test here.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->depth, 0xFF);
    EXPECT_EQ(list->record, nullptr);
    VOLQLib_PlaneNode_t* second = addPlane(list);
    // The head is passed again, not `second`, yet the new node must land at the end of the chain,
    // leaving head, second, third.
    VOLQLib_PlaneNode_t* third = addPlane(list);
    EXPECT_EQ(list->next, second);
    EXPECT_EQ(getLastPlane(list), third);
    deletePlane(list);
}

// ---- Round trips through the simulated printer's decoder ----

// A random image of `planes` planes, `height` rows of `rowBytes` bytes, with
// blank rows, repeated rows and runs.
struct Image {
    int rowBytes;
    int height;
    std::vector<std::vector<uint8_t>> planes; // one buffer per plane
};

Image makeImage(std::mt19937& random, int planes, int height, int rowBytes, uint8_t blank) {
    Image image{rowBytes, height, std::vector<std::vector<uint8_t>>(planes)};
    for (auto& plane : image.planes)
        plane.assign(static_cast<size_t>(height * rowBytes), blank);
    for (int r = 0; r < height; ++r) {
        // Drawn once per row and shared by all planes, so a blank row is blank in every plane and
        // can be skipped. Kinds 0 to 2 are blank, 3 to 5 repeat the row above, and 6 to 9 are
        // runs.
        int kind = static_cast<int>(random() % 10);
        for (auto& plane : image.planes) {
            uint8_t* row = plane.data() + r * rowBytes;
            if (kind < 3)
                continue; // blank row
            // Row 0 has no row above to copy, so there these kinds fall through to the run filler.
            if (kind < 6 && r > 0) {
                memcpy(row, row - rowBytes, static_cast<size_t>(rowBytes));
                // Up to four bytes are overwritten. With none, the row equals its predecessor and
                // its delta is empty; with a few, the delta is short.
                for (int n = static_cast<int>(random() % 5); n > 0; --n)
                    row[random() % rowBytes] = static_cast<uint8_t>(random());
                continue;
            }
            // Stretches of 1 to 40 bytes, cut off at the row end, are either one repeated value or
            // all random. About a third of the repeated values are the blank byte, which also
            // creates blank tails for the encoder to trim.
            for (int i = 0; i < rowBytes;) {
                int run = 1 + static_cast<int>(random() % 40);
                uint8_t value = random() % 3 == 0 ? blank : static_cast<uint8_t>(random());
                bool literal = random() % 2 == 0;
                for (int k = 0; k < run && i < rowBytes; ++k, ++i)
                    row[i] = literal ? static_cast<uint8_t>(random()) : value;
            }
        }
    }
    return image;
}

// Hands the image to the library in bands of random height.
struct BandReader {
    const Image* image;
    // Entry p names the library's plane slot that receives image plane p, so the slots need not be
    // consecutive.
    std::vector<int> slots;
    int width;
    std::mt19937* random;
    int next = 0;

    static int32_t read(void* user, VOLQLib_ImagePlane_t planes[VOLQLIB_PLANE_SLOTS]) {
        auto* self = static_cast<BandReader*>(user);
        // Returning 0 with the plane entries untouched signals the end of the image. The return
        // value only reports success, so it is 0 here as well.
        if (self->next >= self->image->height)
            return 0;
        // Between 1 and 9 rows, never more than remain. Each band boundary moves the place where
        // the encoder has to work without a seed from its own call.
        int rows =
            std::min(1 + static_cast<int>((*self->random)() % 9), self->image->height - self->next);
        for (size_t p = 0; p < self->slots.size(); ++p) {
            VOLQLib_ImagePlane_t& entry = planes[self->slots[p]];
            // The library gets a pointer into the image itself, so the image must outlive the
            // SendImageData call.
            entry.firstRow = self->image->planes[p].data() + self->next * self->image->rowBytes;
            entry.stride = self->image->rowBytes;
            entry.rows = rows;
            // Width counts pixels while stride counts bytes: at 1 bit per pixel, a width of 160
            // goes with a stride of 20.
            entry.width = self->width;
        }
        self->next += rows;
        return 0;
    }
};

TEST(VolqBand, RandomImagesRoundTripThroughTheDecoder) {
    struct Layout {
        uint8_t colorMode;
        std::vector<int> slots;
        int bitsPerPixel;
        uint8_t blank;
    };
    const Layout layouts[] = {
        {1, {0}, 8, 0xFF},
        {3, {8, 9, 10}, 8, 0xFF},
        {5, {0, 1, 3, 5}, 8, 0x00},
        {8, {0, 1, 2, 3, 4, 5}, 1, 0x00},
    };
    // The fixed seed makes failures repeatable. Image sizes, contents and band heights all draw
    // from this one generator, so adding or reordering a draw changes every later case.
    std::mt19937 random(1234);
    for (const Layout& layout : layouts) {
        for (int32_t method : {0, 2, 3, 256}) {
            for (int32_t skip : {0, 1}) {
                // A multiple of 8 from 160 to 2552, so rows of 1-bit pixels end on a whole byte
                // and have no padding bits to compare.
                const int width = 8 * (20 + static_cast<int>(random() % 300));
                const int rowBytes = (width * layout.bitsPerPixel + 7) / 8;
                Image image = makeImage(random, static_cast<int>(layout.slots.size()), 60, rowBytes,
                                        layout.blank);
                VolqCapture capture;
                Context context(&capture, 4096);
                VOLQLib_PrintSetting_t setting;
                VOLQLib_InitPrintSetting(&setting);
                setting.colorMode = layout.colorMode;
                ASSERT_EQ(VOLQLib_StartPage(context.handle, &setting), 0);
                BandReader reader{&image, layout.slots, width, &random};
                ASSERT_EQ(VOLQLib_SendImageData(context.handle, 0, 0, method, skip, &reader,
                                                &BandReader::read),
                          0);
                ASSERT_EQ(VOLQLib_EndPage(context.handle, 1), 0);
                ASSERT_EQ(VOLQLib_EndVOLQData(context.handle), 0);

                // Read only after EndPage and EndVOLQData, because the checks below expect both
                // the image and the document to be properly ended.
                const std::string stream = capture.all();
                sim::VolqDocument document;
                std::string error;
                ASSERT_TRUE(sim::decodeVolq(reinterpret_cast<const uint8_t*>(stream.data()),
                                            stream.size(), &document, &error))
                    << error;
                ASSERT_EQ(document.images.size(), 1u);
                const sim::RasterImage& decoded = document.images[0];
                SCOPED_TRACE(testing::Message() << "mode " << int(layout.colorMode) << " method "
                                                << method << " skip " << skip);
                EXPECT_TRUE(decoded.ended);
                EXPECT_TRUE(document.ended);
                // With skipping on, blank rows at the bottom are dropped and the decoded image may
                // be shorter than the source.
                if (skip == 0) {
                    EXPECT_EQ(decoded.height, image.height);
                }
                // Every row: decoded bytes padded with the blank byte equal the
                // source; rows never sent are blank.
                std::vector<const sim::RasterRow*> byY(static_cast<size_t>(image.height), nullptr);
                // Skipped rows leave gaps in y, so rows are looked up by position rather than
                // order. An entry that stays null stands for a row that was not sent.
                for (const sim::RasterRow& row : decoded.rows) {
                    ASSERT_LT(row.y, image.height);
                    byY[static_cast<size_t>(row.y)] = &row;
                }
                for (int r = 0; r < image.height; ++r) {
                    for (size_t p = 0; p < layout.slots.size(); ++p) {
                        std::vector<uint8_t> expected(image.planes[p].begin() + r * rowBytes,
                                                      image.planes[p].begin() + (r + 1) * rowBytes);
                        std::vector<uint8_t> got(static_cast<size_t>(rowBytes), layout.blank);
                        if (byY[static_cast<size_t>(r)] != nullptr) {
                            const auto& planeRow = byY[static_cast<size_t>(r)]->planes.at(p);
                            // Trimmed rows may be shorter than the source but must not be longer,
                            // or the copy below would run past the end of `got`.
                            ASSERT_LE(planeRow.size(), static_cast<size_t>(rowBytes));
                            std::copy(planeRow.begin(), planeRow.end(), got.begin());
                        }
                        ASSERT_EQ(got, expected) << "row " << r << " plane " << p;
                    }
                }
            }
        }
    }
}

} // namespace
