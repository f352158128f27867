// Which entries of the printer's media information table the wizard offers.
#include "run_measurable_media.h"

#include <gtest/gtest.h>

using orv::wizmora::measurableMediaTypes;

namespace {

s_mit_media_info entry(int32_t mediaType, uint8_t flag3, uint8_t flag4) {
    s_mit_media_info e{};
    e.mediaType = mediaType;
    e.flag1 = 1; // the other flags say nothing about measuring
    e.flag2 = 1;
    e.flag3 = flag3;
    e.flag4 = flag4;
    e.flag5 = 1;
    return e;
}

// The start-up read and the loaded-media read both offer what this takes.
TEST(MeasurableMedia, ThirdOrFourthFlagInTableOrder) {
    const s_mit_media_info table[] = {
        entry(0x13, 1, 0), entry(0x11, 0, 0),       entry(0x12, 0, 1),
        entry(0x14, 2, 7), entry(0x7FFF0021, 1, 1), // the list names media by the low 16 bits
        entry(-1, 0, 1),
    };
    EXPECT_EQ((std::vector<uint16_t>{0x13, 0x12, 0x14, 0x21, 0xFFFF}),
              measurableMediaTypes(table, 6));
    EXPECT_EQ((std::vector<uint16_t>{0x13}), measurableMediaTypes(table, 2)) << "count bounds it";
    EXPECT_TRUE(measurableMediaTypes(table, 0).empty());
    EXPECT_TRUE(measurableMediaTypes(table, -3).empty());
    EXPECT_TRUE(measurableMediaTypes(nullptr, 6).empty()) << "no table read";
}

} // namespace
