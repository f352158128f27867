// The calibration runner's 388-byte record, byte by byte: every field at its offset, the
// media-information entry matched by the history's media type, and the
// blank record.
#include "ac_calib_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace orv::app;

namespace {

// Builds a calibration history whose fields carry recognisable numbers, then checks where
// calibInfoToData puts each of them in the record. The history is combined with a table of media
// entries and the loaded media type, and the entry is chosen by the history's own media type.
// Further tests cover a table with no match, a null table, and the blank record, which carries
// nothing but a state number.
s_calibration sampleCalibration() {
    s_calibration c;
    std::memset(&c, 0xEE, sizeof c); // padding the plug-in never cleared
    c.commonCalibrationMedia = 0x01020304;
    c.dotCountNotification = 0x05;
    c.mode = 0x08090A0B;
    std::memset(c.mediaLcdName, 0, sizeof c.mediaLcdName);
    std::strcpy(c.mediaLcdName, "Photo Glossy");
    // This value selects the table entry. The first test passes 0x14 as the loaded type, so using
    // the wrong one of the two would show.
    c.mediaTypeEx = 0x13;
    const int32_t six[] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
    c.calibrationType = six[0];
    c.calibrationDate = six[1];
    c.calibrationTime = six[2];
    c.calibrationTemperature = six[3];
    c.calibrationHumidity = six[4];
    c.calibrationBacking = six[5];
    c.colorCheckType = 0x21;
    c.colorCheckDate = 0x22;
    c.colorCheckTime = 0x23;
    c.colorCheckTemperature = 0x24;
    c.colorCheckHumidity = 0x25;
    c.colorCheckBacking = 0x26;
    c.colorCheckExecGuidance = 1;
    c.colorCheckResult = 0x31;
    c.deltaEType = 0x32;
    // Values above 255 reveal a field cut down to one byte.
    c.deltaEValue = 0x0120;
    c.deltaEThreshold = 0x0300;
    c.dotCountState = 0x35;
    return c;
}

// The seed makes entries distinguishable: 0x80 gives guid bytes 0x80 to 0x90 and date bytes 0xC0
// to 0xCB.
s_mit_media_info entry(int32_t type, uint8_t seed) {
    s_mit_media_info e{};
    e.mediaType = type;
    for (int i = 0; i < 17; ++i) {
        e.guid[i] = char(seed + i);
    }
    for (int i = 0; i < 12; ++i) {
        e.targetDate[i] = char(0x40 + seed + i);
    }
    e.flag1 = 1;
    e.flag2 = 0;
    e.flag3 = 1;
    // The odd value 7 would show up at record byte 376 if this flag were copied; that byte must
    // hold flag5, which is 1.
    e.flag4 = 7; // byte 56 is not part of the record
    e.flag5 = 1;
    return e;
}

int32_t i32(const QByteArray& r, size_t at) {
    return calibRecordInt(r, at);
}

} // namespace

TEST(CalibRecord, EveryFieldSitsAtItsOffset) {
    const s_calibration c = sampleCalibration();
    // The 0x12 entry in front catches taking the first row blindly, and the two 0x13 entries catch
    // taking the last match.
    const s_mit_media_info table[] = {entry(0x12, 0x60), entry(0x13, 0x80), entry(0x13, 0xA0)};
    const QByteArray r = calibInfoToData(c, table, 3, 0x14);
    ASSERT_EQ(r.size(), 388);

    const struct {
        size_t offset;
        int32_t value;
    } ints[] = {{0, 0x01020304}, {8, 0x08090A0B}, {268, 0x13},   {272, 0x11},  {276, 0x12},
                {280, 0x13},     {284, 0x14},     {288, 0x15},   {292, 0x16},  {296, 0x21},
                {300, 0x22},     {304, 0x23},     {308, 0x24},   {312, 0x25},  {316, 0x26},
                {324, 0x31},     {328, 0x32},     {332, 0x0120}, {336, 0x300}, {340, 0x35},
                {380, 0x14},     {384, 0}};
    for (const auto& f : ints) {
        EXPECT_EQ(i32(r, f.offset), f.value) << "offset " << f.offset;
    }
    const struct {
        size_t offset;
        uint8_t value;
    } bytes[] = {{4, 0x05}, {5, 0},   {6, 0},   {7, 0},   {320, 1}, {321, 0}, {322, 0}, {323, 0},
                 {373, 1},  {374, 0}, {375, 1}, {376, 1}, {377, 0}, {378, 0}, {379, 0}};
    // Bytes 5 to 7, 321 to 323 and 377 to 379 are gaps after one-byte fields. They must be zero,
    // so copying the 0xEE padding along with the struct would fail.
    for (const auto& b : bytes) {
        EXPECT_EQ(uint8_t(r[int(b.offset)]), b.value) << "offset " << b.offset;
    }
    EXPECT_STREQ(r.constData() + 12, "Photo Glossy");
    // The first entry of the history's media type, not the loaded one's.
    EXPECT_EQ(std::memcmp(r.constData() + 344, table[1].guid, 17), 0);
    // The guid fills 344 to 360 and the date 361 to 372, so the flags follow at 373.
    EXPECT_EQ(std::memcmp(r.constData() + 361, table[1].targetDate, 12), 0);
}

TEST(CalibRecord, NoMatchingEntryLeavesTheEntryBytesZero) {
    const s_calibration c = sampleCalibration();
    const s_mit_media_info other[] = {entry(0x12, 0x60)};
    // The cast gives both list elements one pointer type; a bare nullptr beside an array would not
    // deduce.
    for (const s_mit_media_info* table : {static_cast<const s_mit_media_info*>(nullptr), other}) {
        // The null table comes with a count of 5, so the pointer has to be checked before the
        // count is believed.
        const QByteArray r = calibInfoToData(c, table, table ? 1 : 5, 0x13);
        ASSERT_EQ(r.size(), 388);
        // The 36 bytes run from 344 to 379; the loaded type at 380 is written even without a
        // match.
        EXPECT_EQ(r.mid(344, 380 - 344), QByteArray(36, '\0'));
        EXPECT_EQ(i32(r, 380), 0x13);
    }
}

TEST(CalibRecord, BlankRecordIsZeroButTheListState) {
    for (int32_t state : {0, 1, 4}) {
        const QByteArray r = blankCalibInfo(state);
        ASSERT_EQ(r.size(), 388);
        // The 384 zero bytes and the four-byte state make up the 388.
        EXPECT_EQ(r.left(384), QByteArray(384, '\0'));
        EXPECT_EQ(i32(r, 384), state);
    }
}
