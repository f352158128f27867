// The packet header's byte layout, checked against hand-written bytes.

#include "hrmpproto/hrmpHeader.h"

#include <gtest/gtest.h>

#include <vector>

TEST(HrmpHeader, RequestBytesAreBigEndianWithMagicVersionAndFlags) {
    uint8_t out[hrmp::kHeaderSize];
    // The sequence number comes out as 12 34, high byte first, and the operation 102 as 00 66. The
    // length 24 gives 00 18, and the two status bytes at the end stay zero in a request.
    hrmp::writeHeader(out, hrmp::requestHeader(102, 0x1234, 24, 0xA1B2C3D4, 7));
    const std::vector<uint8_t> want = {0xCD, 0xCA, 0x10, 0x04, 0x00, 0x66, 0x12, 0x34, 0x00, 0x18,
                                       0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof out), want);
}

TEST(HrmpHeader, ReadRefusesShortBuffersAndForeignMagic) {
    uint8_t in[hrmp::kHeaderSize] = {0xCD, 0xCA, 0x10, 0x05, 0x00, 0x01, 0xFF, 0xFF, 0x01, 0x00,
                                     0,    0,    0,    0,    0,    0,    0,    0,    0x00, 0x1D};
    hrmp::Header h;
    ASSERT_TRUE(hrmp::readHeader(in, sizeof in, &h));
    EXPECT_EQ(h.flags, 0x05);
    EXPECT_EQ(h.sequence, 0xFFFF);
    EXPECT_EQ(h.dataLength, 256);
    EXPECT_EQ(h.status, 29);
    // One byte short of the full header.
    EXPECT_FALSE(hrmp::readHeader(in, 19, &h));
    // Just the second magic byte differs now, so the length cannot be the reason for the refusal.
    in[1] = 0xCB;
    EXPECT_FALSE(hrmp::readHeader(in, sizeof in, &h));
}
