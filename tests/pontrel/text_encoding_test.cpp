// Printer texts in each charset become bounded, NUL-terminated UTF-8.

#include "text_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace pontrel;

TEST(PrinterText, ConversionTable) {
    // The byte 0xB1 appears under two charsets and must give different characters, which shows
    // that the charset argument decides. The reverse holds for the hiragana rows: 30 42 in UCS-2
    // and 82 A0 in Shift_JIS end as the same UTF-8.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t charset;
        std::string utf8;
    } cases[] = {
        {"UCS-2 big-endian", {0x00, 0x4C, 0x00, 0x61, 0x00, 0x62}, kCharsetUCS2, "Lab"},
        {"UCS-2 odd length drops the last byte",
         {0x00, 0x4C, 0x00, 0x61, 0x00},
         kCharsetUCS2,
         "La"},
        {"UCS-2 non-Latin", {0x30, 0x42}, kCharsetUCS2, "\xE3\x81\x82"},
        {"ISO-8859-1", {0xE9}, kCharsetISO8859_1, "\xC3\xA9"},
        {"ISO-8859-2", {0xB1}, kCharsetISO8859_2, "\xC4\x85"},
        {"US-ASCII", {'A', 'b', 0, 'x'}, kCharsetUSASCII, "Ab"},
        {"US-ASCII refuses 8-bit bytes", {'A', 0xE9}, kCharsetUSASCII, ""},
        {"Shift_JIS hiragana", {0x82, 0xA0}, kCharsetShiftJIS, "\xE3\x81\x82"},
        {"Shift_JIS half-width katakana", {0xB1}, kCharsetShiftJIS, "\xEF\xBD\xB1"},
        {"unknown charset reads UTF-8", {0xC3, 0xA9}, 2026, "\xC3\xA9"},
        {"invalid UTF-8 becomes empty", {0xC3, 0x28}, 106, ""},
        {"text stops at the first NUL", {'a', 0, 'b'}, 106, "a"},
    };
    // The length is passed with the pointer because most of these byte lists have no NUL to end
    // them.
    for (const auto& c : cases) {
        EXPECT_EQ(decodePrinterText(reinterpret_cast<const char*>(c.bytes.data()),
                                    int32_t(c.bytes.size()), c.charset),
                  c.utf8)
            << c.what;
    }
}

TEST(PrinterText, InPlaceConversionIsBoundedAndTerminated) {
    // A full buffer without a NUL: nothing past it is read, the result fits.
    std::vector<char> guard(16 + 8, 'Z');
    // In UTF-8 each 0xE9 grows to two bytes, so the result cannot fit in the space of its source.
    // The last byte is reserved for the NUL.
    std::memset(guard.data(), 0xE9, 16);
    changeEncoding(guard.data(), 16, 16, kCharsetISO8859_1);
    // 16 two-byte characters do not fit in 15 bytes: 7 whole ones are kept.
    EXPECT_EQ(std::strlen(guard.data()), 14u);
    EXPECT_EQ(guard[15], '\0');
    EXPECT_EQ(guard[16], 'Z') << "bytes after the buffer stay untouched";

    // Six bytes of text in a buffer of eight: three two-byte characters shrink to "OK!" in the
    // same memory.
    char ucs2[8] = {0x00, 'O', 0x00, 'K', 0x00, '!', 0x00, 0x00};
    changeEncoding(ucs2, 6, sizeof ucs2, kCharsetUCS2);
    EXPECT_STREQ(ucs2, "OK!");

    // 0xFF cannot occur in UTF-8, and the valid 'x' after it is dropped too: the text is converted
    // whole or not at all.
    char bad[6] = {char(0xFF), 'x', 0, 0, 0, 0};
    changeEncoding(bad, 2, sizeof bad, 106);
    EXPECT_STREQ(bad, "");
}

TEST(PrinterText, ByteSwaps) {
    uint8_t b[6] = {1, 2, 3, 4, 5, 6};
    // With length 5 only two pairs are swapped; the fifth byte has no partner and stays.
    byteSwap16(b, 5);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{2, 1, 4, 3, 5, 6}));
    // Works on the result of the previous call: the group 2 1 4 3 is reversed to 3 4 1 2, and the
    // two bytes left over are not a full group.
    byteSwap32(b, 6);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{3, 4, 1, 2, 5, 6}));
    // Three bytes are less than one group, so nothing moves.
    byteSwap32(b, 3);
    EXPECT_EQ(b[0], 3);
}
