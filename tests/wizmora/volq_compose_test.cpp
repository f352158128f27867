// Whole VOLQ streams: the measurement job and raster pages.
#include "volqStream.h"
#include "volq_capture.h"
#include "volqlib.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using orv::test::bytes;
using orv::test::esc;
using orv::test::VolqCapture;
using Context = orv::test::VolqContext;
namespace sim = orv::sim::jobs;

// The measurement job's print setting as the job writer prepares it.
VOLQLib_PrintSetting_t measurementSetting() {
    VOLQLib_PrintSetting_t setting;
    // The defaults have to come first, because the assignments below override single fields of an
    // initialised setting.
    VOLQLib_InitPrintSetting(&setting);
    strcpy(setting.paperName, "CUSTOM");
    setting.paperWidth = 6100;
    setting.paperLength = 2970;
    setting.topMargin = 30;
    // 0x10000 + 50 is 65586, and the golden stream prints it as BOTTOMMARGIN=50.
    setting.bottomMargin = 0x10000 + 50; // only the low 16 bits count
    setting.leftMargin = 30;
    // A negative margin keeps its sign and appears in the header as RIGHTMARGIN=-30.
    setting.rightMargin = -30;
    return setting;
}

// Three charts with every field distinct.
std::vector<VOLQLib_MChart_t> threeCharts() {
    std::vector<VOLQLib_MChart_t> charts(3);
    for (uint8_t i = 0; i < 3; ++i) {
        VOLQLib_MChart_t& c = charts[i];
        c.chartNumber = static_cast<uint8_t>(i + 1);
        // 16909060 is 0x01020304, so the first chart's x must show up as the bytes 1, 2, 3, 4. The
        // golden test looks for exactly these at offset 44 + 4.
        c.chartX = i == 0 ? 16909060u : 1000u * i;
        c.chartY = 0x0A0B0C0Du + i;
        c.patchCount = 100u + i;
        c.columns = static_cast<uint16_t>(10 + i);
        c.rows = static_cast<uint16_t>(20 + i);
        // High and low byte differ, so swapping them would show up in the comparison.
        c.patchWidth = static_cast<uint16_t>(0x0102 + i);
        c.patchHeight = static_cast<uint16_t>(0x0304 + i);
        c.uvCut = 1;
        c.patchType = static_cast<uint8_t>(i);
        c.barX = 0x11223344u + i;
        c.barY = 0x55667788u + i;
        c.byteA = 2;
        c.lightSource = static_cast<uint8_t>(1 + i);
        c.observer = i == 1 ? 1 : 0;
        c.byteB = 0;
    }
    return charts;
}

// The block as the stream tables lay it out, built by hand.
std::string expectedBlock(const VOLQLib_SJob_t& job) {
    // A header of 44 bytes is followed by 56 bytes per chart, 212 bytes for three charts. Filling
    // with zeros first means that every offset not written below is expected to be zero in the
    // stream.
    std::string b(44 + 56 * job.chartCount, '\0');
    // Stores the high byte first: 300 is 0x012C and becomes 0x01 0x2C.
    auto u16 = [&](size_t at, uint16_t v) {
        b[at] = static_cast<char>(v >> 8);
        b[at + 1] = static_cast<char>(v);
    };
    // Writes the upper half before the lower, so the whole value is big-endian as well.
    auto u32 = [&](size_t at, uint32_t v) {
        u16(at, static_cast<uint16_t>(v >> 16));
        u16(at + 2, static_cast<uint16_t>(v));
    };
    b[0] = static_cast<char>(job.format);
    b[1] = static_cast<char>(job.model);
    // Bytes 2 to 7 stay zero, as do the later gaps at 21 to 23, 28 to 39 and 41 to 43.
    b[8] = static_cast<char>(job.drying.fanMode);
    b[9] = static_cast<char>(job.drying.fanDuty);
    u16(10, job.drying.fanTime);
    u32(12, job.drying.totalDryTime);
    u32(16, job.drying.naturalDryTime);
    b[20] = static_cast<char>(job.drying.dryPosition);
    u32(24, job.labelOffset);
    b[40] = static_cast<char>(job.chartCount);
    // With a count of 0 the loop never touches `job.charts`, so the helper also works for a job
    // whose chart pointer is null.
    for (size_t i = 0; i < job.chartCount; ++i) {
        const VOLQLib_MChart_t& c = job.charts[i];
        size_t o = 44 + 56 * i;
        b[o] = static_cast<char>(c.chartNumber);
        u32(o + 4, c.chartX);
        u32(o + 8, c.chartY);
        u32(o + 12, c.patchCount);
        u16(o + 16, c.columns);
        u16(o + 18, c.rows);
        u16(o + 20, c.patchWidth);
        u16(o + 22, c.patchHeight);
        // Stream order differs from the order in which threeCharts fills the record: the bar
        // position comes before the single-byte fields and uvCut comes last. Bytes 38 to 55 of
        // each chart remain zero.
        u32(o + 24, c.barX);
        u32(o + 28, c.barY);
        b[o + 32] = static_cast<char>(c.patchType);
        b[o + 33] = static_cast<char>(c.byteA);
        b[o + 34] = static_cast<char>(c.lightSource);
        b[o + 35] = static_cast<char>(c.observer);
        b[o + 36] = static_cast<char>(c.byteB);
        b[o + 37] = static_cast<char>(c.uvCut);
    }
    return b;
}

TEST(VolqCompose, MeasurementJobStreamGolden) {
    VOLQLib_PrintSetting_t setting = measurementSetting();
    std::vector<VOLQLib_MChart_t> charts = threeCharts();
    VOLQLib_SJob_t job;
    ASSERT_EQ(VOLQLib_InitSJobData(&job), 0);
    EXPECT_EQ(job.format, 10);
    job.model = 7;
    // Filled by position: fan mode, fan duty, fan time, total dry time, natural dry time and dry
    // position. Reordering the struct would silently move these values.
    job.drying = {1, 80, 300, 0x01020304, 0x0A0B0C0D, 2};
    job.labelOffset = 0xCAFE;
    job.chartCount = 3;
    // The job only points at the vector's storage, so `charts` must stay alive and must not be
    // resized until the block has been sent and rebuilt.
    job.charts = charts.data();

    VolqCapture capture;
    Context context(&capture, 65535);
    ASSERT_EQ(VOLQLib_StartVOLQData(context.handle), 0);
    ASSERT_EQ(VOLQLib_SendSJobData(context.handle, &setting, &job), 0);
    ASSERT_EQ(VOLQLib_EndVOLQData(context.handle), 0);

    const std::string block = expectedBlock(job);
    // These three checks pin the hand-built block to constants before it serves as the reference,
    // so a slip in expectedBlock is not mistaken for a fault in the stream.
    ASSERT_EQ(block.size(), 212u);
    EXPECT_EQ(block.substr(44 + 4, 4), bytes({1, 2, 3, 4}));
    EXPECT_EQ(block.substr(10, 2), bytes({0x01, 0x2C}));
    // The paper settings come as PJL text, then a reset, resolution, plane setup and start of
    // raster, followed by the block. The closing `*rC` and reset belong to SendSJobData, while the
    // last `%-12345X` is added by EndVOLQData.
    const std::string expected = esc("%-12345X") +
                                 "@PJL\n@PJL RESET\n@PJL SET HRESOLUTION=600\n"
                                 "@PJL SET VRESOLUTION=600\n@PJL SET PAPER=CUSTOM\n"
                                 "@PJL SET PAPERLENGTH=2970\n@PJL SET PAPERWIDTH=6100\n"
                                 "@PJL SET TOPMARGIN=30\n@PJL SET BOTTOMMARGIN=50\n"
                                 "@PJL SET LEFTMARGIN=30\n@PJL SET RIGHTMARGIN=-30\n" +
                                 esc("%0A") + esc("E") + esc("*t600R") + esc("*v6W") +
                                 bytes({2, 3, 0, 8, 8, 8}) + esc("*r1A") + esc("$b212W") + block +
                                 esc("*rC") + esc("E") + esc("%-12345X");
    EXPECT_EQ(capture.all(), expected);
    // Fatal because `finals[0]` is read next. As there is just one write, it is also the last and
    // must carry the final flag.
    ASSERT_EQ(capture.writes.size(), 1u) << "the whole job fits one buffer";
    EXPECT_EQ(capture.finals[0], 1);

    // The simulated printer reads every field back.
    sim::VolqDocument document;
    std::string error;
    const std::string stream = capture.all();
    ASSERT_TRUE(sim::decodeVolq(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(),
                                &document, &error))
        << error;
    // Stops the test before the optional is dereferenced when no measurement block was decoded.
    ASSERT_TRUE(document.measurement.has_value());
    const sim::MeasurementBlock& m = *document.measurement;
    EXPECT_EQ(m.format, 10);
    EXPECT_EQ(m.model, 7);
    EXPECT_EQ(m.fanMode, 1);
    EXPECT_EQ(m.fanDuty, 80);
    EXPECT_EQ(m.fanTime, 300);
    EXPECT_EQ(m.totalDryTime, 0x01020304u);
    EXPECT_EQ(m.naturalDryTime, 0x0A0B0C0Du);
    EXPECT_EQ(m.dryPosition, 2);
    EXPECT_EQ(m.labelOffset, 0xCAFEu);
    // The loop indexes the decoded charts by position, so a wrong count must end the test here.
    ASSERT_EQ(m.charts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const VOLQLib_MChart_t& c = charts[i];
        const sim::MeasurementChart& d = m.charts[i];
        EXPECT_EQ(d.number, c.chartNumber);
        EXPECT_EQ(d.x, c.chartX);
        EXPECT_EQ(d.y, c.chartY);
        EXPECT_EQ(d.patchCount, c.patchCount);
        EXPECT_EQ(d.columns, c.columns);
        EXPECT_EQ(d.rows, c.rows);
        EXPECT_EQ(d.patchWidth, c.patchWidth);
        EXPECT_EQ(d.patchHeight, c.patchHeight);
        EXPECT_EQ(d.barX, c.barX);
        EXPECT_EQ(d.barY, c.barY);
        EXPECT_EQ(d.patchType, c.patchType);
        EXPECT_EQ(d.byteA, c.byteA);
        EXPECT_EQ(d.lightSource, c.lightSource);
        EXPECT_EQ(d.observer, c.observer);
        EXPECT_EQ(d.byteB, c.byteB);
        EXPECT_EQ(d.uvCut, c.uvCut);
    }
    EXPECT_EQ(*document.pjl("PAPER"), "CUSTOM");
    EXPECT_EQ(*document.pjl("PAPERLENGTH"), "2970");
    // The 2 matches the two ESC E commands in the stream, one before the resolution and one after
    // the block.
    EXPECT_EQ(document.formFeeds, 2);
    EXPECT_TRUE(document.ended);
}

TEST(VolqCompose, EmptyMeasurementBlockAndNullArguments) {
    VOLQLib_PrintSetting_t setting = measurementSetting();
    VOLQLib_SJob_t job;
    VOLQLib_InitSJobData(&job);
    VolqCapture capture;
    Context context(&capture);
    // Called without StartVOLQData or EndVOLQData, so the output ends with the reset and has no
    // closing `%-12345X`.
    ASSERT_EQ(VOLQLib_SendSJobData(context.handle, &setting, &job), 0);
    std::string all = capture.all();
    size_t at = all.find(esc("$b44W"));
    ASSERT_NE(at, std::string::npos);
    // The command ESC $b44W is 6 characters long, so the block starts at `at + 6`. Without charts
    // it is just the 44-byte header.
    EXPECT_EQ(all.substr(at + 6, 44), expectedBlock(job));
    EXPECT_EQ(all.substr(at + 6 + 44), esc("*rC") + esc("E"));

    // A null context has its own return value, 1, distinct from the code for bad arguments.
    EXPECT_EQ(VOLQLib_SendSJobData(nullptr, &setting, &job), 1);
    EXPECT_EQ(VOLQLib_SendSJobData(context.handle, nullptr, &job), VOLQLIB_BAD_ARGUMENT);
    // The chart pointer is still null from the initialisation, so a nonzero count must be refused
    // rather than followed.
    job.chartCount = 2; // with no chart records
    EXPECT_EQ(VOLQLib_SendSJobData(context.handle, &setting, &job), VOLQLIB_BAD_ARGUMENT);
}

TEST(VolqCompose, ColourModesConfigureThePlanes) {
    struct Case {
        uint8_t mode;
        uint8_t subMode;
        std::string expected;
    };
    // Byte 1 is the number of planes and equals the count of nonzero depth bytes, which start at
    // byte 3. The command has 6, 10 or 14 bytes, with room for 3, 7 or 11 depths. Mode 6 shows the
    // effect of the sub mode: 0 gives the 10-byte form, 12 gives the 14-byte form with the same
    // single plane. Mode 7 needs 11 planes with sub mode 12 but 7 with sub mode 8.
    const Case cases[] = {
        {1, 0, esc("*v10W") + bytes({2, 1, 0, 0, 0, 0, 8, 0, 0, 0})},
        {2, 0, esc("*v10W") + bytes({2, 1, 0, 0, 0, 0, 10, 0, 0, 0})},
        {4, 0, esc("*v6W") + bytes({2, 3, 0, 10, 10, 10})},
        {5, 0, esc("*v10W") + bytes({3, 4, 0, 0, 0, 0, 8, 8, 8, 8})},
        {6, 0, esc("*v10W") + bytes({5, 1, 0, 0, 0, 0, 1, 0, 0, 0})},
        {6, 12, esc("*v14W") + bytes({5, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
        {7, 12, esc("*v14W") + bytes({5, 11, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
        {7, 8, esc("*v14W") + bytes({5, 7, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0})},
        {10, 0, esc("*v14W") + bytes({5, 8, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1})},
        {12, 0, esc("*v14W") + bytes({5, 7, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        VolqCapture capture;
        // A fresh context for each case keeps plane depths from an earlier mode out of the next
        // result.
        Context context(&capture);
        VOLQLib_PrintSetting_t setting;
        VOLQLib_InitPrintSetting(&setting);
        setting.colorMode = c.mode;
        setting.colorSubMode = c.subMode;
        // Transfers the colour mode into the context; the top-of-page call gets no setting and can
        // only report what is stored there.
        SetVOLQLibMember(context.handle, &setting);
        ASSERT_EQ(VOLQLib_Low_SendTopOfPage(context.handle, 0, 1, 1), 0);
        EXPECT_EQ(capture.all(), c.expected) << int(c.mode) << "/" << int(c.subMode);
    }
}

TEST(VolqCompose, StartPage) {
    VolqCapture capture;
    Context context(&capture);
    // Without a setting there is no PJL header and no reset, only the page command.
    ASSERT_EQ(VOLQLib_StartPage(context.handle, nullptr), 0);
    EXPECT_EQ(capture.all(), esc("&a1N"));

    capture.writes.clear();
    VOLQLib_PrintSetting_t setting;
    VOLQLib_InitPrintSetting(&setting);
    strcpy(setting.paperName, "A4");
    setting.orientation = 2;
    const uint8_t tableBytes[3] = {9, 8, 7};
    VOLQLib_Table_t table{tableBytes, 3};
    // The setting stores a pointer to a local table, which in turn points to `tableBytes`; both
    // must live until StartPage returns.
    setting.tables[4] = &table;
    ASSERT_EQ(VOLQLib_StartPage(context.handle, &setting), 0);
    std::string all = capture.all();
    EXPECT_NE(all.find("@PJL SET PAPER=A4\n@PJL SET PAPERORIENT=LONGEDGE\n"), std::string::npos);
    // The table must follow the reset and precede the page command, with its length of 3 in the
    // command. Only the tail is compared, so the remaining PJL defaults are not fixed by this
    // test.
    const std::string tail = esc("%0A") + esc("E") + esc("$b3W") + bytes({9, 8, 7}) + esc("&a1N");
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
}

// A read function serving one band of fixed rows, then the end.
struct OneBand {
    std::vector<uint8_t> rows;
    int32_t count;
    int32_t width;
    int slot;
    bool served = false;

    static int32_t read(void* user, VOLQLib_ImagePlane_t planes[VOLQLIB_PLANE_SLOTS]) {
        auto* self = static_cast<OneBand*>(user);
        // The second call leaves the plane entries untouched and returns 0, which the library
        // takes as the end of the image.
        if (self->served)
            return 0;
        self->served = true;
        planes[self->slot].firstRow = self->rows.data();
        // At 8 bits per pixel a row has as many bytes as pixels, so width doubles as the stride.
        planes[self->slot].stride = self->width;
        planes[self->slot].rows = self->count;
        planes[self->slot].width = self->width;
        return 0;
    }
};

// A context set up for colour mode 1 (one additive plane of 8 bits).
void applyModeOne(VOLQLib_t* context, VOLQLib_PrintSetting_t* setting) {
    // The initialisation must come before the colour mode is set, or it would overwrite the mode;
    // the context is updated last so that it sees the finished setting.
    VOLQLib_InitPrintSetting(setting);
    setting->colorMode = 1;
    SetVOLQLibMember(context, setting);
}

TEST(VolqCompose, ImageDataMethodsAndEnds) {
    // Resolution and the plane setup of mode 1, expected at the start of every image here whose
    // output is checked.
    const std::string head = esc("*t600R") + esc("*v10W") + bytes({2, 1, 0, 0, 0, 0, 8, 0, 0, 0});
    {
        // Method 3 starts raster like 256 and the image ends its state.
        VolqCapture capture;
        Context context(&capture);
        VOLQLib_PrintSetting_t setting;
        applyModeOne(context.handle, &setting);
        OneBand band{{1, 2, 3, 4}, 1, 4, 0};
        // A start of x 5 and y 0 puts a position command in front; the images at 0, 0 below have
        // none. The single row has no seed, so method 3 sends it in mode 2: header 3 plus four
        // literals make 5 bytes.
        ASSERT_EQ(VOLQLib_SendImageData(context.handle, 5, 0, 3, 0, &band, &OneBand::read), 0);
        EXPECT_EQ(capture.all(), esc("*p5x0Y") + head + esc("*r1A") + esc("*b2M") + esc("*b5W") +
                                     bytes({3, 1, 2, 3, 4}) + esc("*rC"));
    }
    {
        // Blank rows at the end of an image are dropped with the image.
        VolqCapture capture;
        Context context(&capture);
        VOLQLib_PrintSetting_t setting;
        applyModeOne(context.handle, &setting);
        // Three rows of two pixels with blank value 0xFF. The first is trimmed to the single byte
        // 1, and the two blank rows leave no trace, not even a move command.
        OneBand band{{1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 3, 2, 0};
        ASSERT_EQ(VOLQLib_SendImageData(context.handle, 0, 0, 0, 1, &band, &OneBand::read), 0);
        EXPECT_EQ(capture.all(),
                  head + esc("*r1A") + esc("*b0M") + esc("*b1W") + bytes({1}) + esc("*rC"));
    }
    {
        // Width 0 ends the image with 201 after the start of raster.
        VolqCapture capture;
        Context context(&capture);
        VOLQLib_PrintSetting_t setting;
        applyModeOne(context.handle, &setting);
        OneBand band{{1, 2}, 1, 0, 0};
        EXPECT_EQ(VOLQLib_SendImageData(context.handle, 0, 0, 2, 0, &band, &OneBand::read),
                  VOLQLIB_BAD_ARGUMENT);
        // The start of the image has already been written when the band is refused, and no `*rC`
        // follows it.
        EXPECT_EQ(capture.all(), head + esc("*r1A") + esc("*b2M"));
    }
    {
        // A read function's failure ends the image with its code.
        VolqCapture capture;
        Context context(&capture);
        auto failing = [](void*, VOLQLib_ImagePlane_t*) -> int32_t { return 55; };
        // The reader's own code, 55, must come back unchanged so that a caller can tell its
        // failure from the library's.
        EXPECT_EQ(VOLQLib_SendImageData(context.handle, 0, 0, 0, 0, nullptr, failing), 55);
        // Method 1 and, below, a skip value of 2 are refused as bad arguments. The result is not
        // 55, so the reader's failure must not hide the invalid argument.
        EXPECT_EQ(VOLQLib_SendImageData(context.handle, 0, 0, 1, 0, nullptr, failing),
                  VOLQLIB_BAD_ARGUMENT);
        EXPECT_EQ(VOLQLib_SendImageData(context.handle, 0, 0, 0, 2, nullptr, failing),
                  VOLQLIB_BAD_ARGUMENT);
    }
}

} // namespace
