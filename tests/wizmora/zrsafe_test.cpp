// Bounded string helpers: whole or nothing, never past the size.
#include "zrsafe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Fills a buffer with a marker so untouched bytes can be seen.
template <size_t N>
void mark(char (&buffer)[N]) {
    // Taking the array by reference lets N be deduced, so the whole buffer is filled. A plain
    // pointer would not compile here.
    memset(buffer, 'x', N);
}

TEST(ZrSafe, StrcpyFitsOrEmpties) {
    struct Case {
        const char* source;
        size_t size;
        int result;
        std::string expected;
    };
    // The size includes the terminator: nine characters fit a size of 10 but not of 9, and an
    // empty text needs 1.
    const Case cases[] = {
        {"123456789", 10, ZR_OK, "123456789"},
        {"123456789", 9, ZR_ERANGE, ""},
        {"", 1, ZR_OK, ""},
        {"a", 1, ZR_ERANGE, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        mark(buffer);
        EXPECT_EQ(zr_strcpy(buffer, c.size, c.source), c.result) << c.source << " " << c.size;
        EXPECT_EQ(std::string(buffer), c.expected);
        // The row sizes stay below 16, so this index is inside the buffer. The marker must survive
        // both success and refusal.
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past the size";
    }
    char buffer[4];
    mark(buffer);
    EXPECT_EQ(zr_strcpy(buffer, sizeof buffer, nullptr), ZR_EINVAL);
    // A missing source still empties a valid destination, so no old text can be taken for the
    // result.
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(zr_strcpy(nullptr, 4, "a"), ZR_EINVAL);
}

TEST(ZrSafe, SprintfExactFitAndOneOver) {
    char buffer[8];
    mark(buffer);
    // "abc12" has five characters and fills 6 with its terminator. The value 123 below needs 7.
    EXPECT_EQ(zr_sprintf(buffer, 6, "%s%d", "abc", 12), 0);
    EXPECT_STREQ(buffer, "abc12");

    mark(buffer);
    // This helper returns -1 and leaves the reason in errno, unlike the copy helpers, which return
    // the code itself.
    errno = 0;
    EXPECT_EQ(zr_sprintf(buffer, 6, "%s%d", "abc", 123), -1);
    EXPECT_EQ(errno, ZR_ERANGE);
    EXPECT_EQ(buffer[0], '\0') << "never a truncated text";
    EXPECT_EQ(buffer[6], 'x');

    errno = 0;
    EXPECT_EQ(zr_sprintf(buffer, sizeof buffer, nullptr), -1);
    EXPECT_EQ(errno, ZR_EINVAL);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(ZrSafe, StrcatJoinsWholeOrEmpties) {
    char buffer[8];
    strcpy(buffer, "abc");
    // 3 + 4 characters and the terminator fill the 8 bytes exactly. One character more empties the
    // destination, including its old text.
    EXPECT_EQ(zr_strcat(buffer, sizeof buffer, "defg"), ZR_OK);
    EXPECT_STREQ(buffer, "abcdefg");

    strcpy(buffer, "abc");
    EXPECT_EQ(zr_strcat(buffer, sizeof buffer, "defgh"), ZR_ERANGE);
    EXPECT_EQ(buffer[0], '\0');

    // A destination with no end inside its size is left as it is.
    memset(buffer, 'y', sizeof buffer);
    EXPECT_EQ(zr_strcat(buffer, sizeof buffer, "a"), ZR_EINVAL);
    EXPECT_EQ(buffer[0], 'y');
}

TEST(ZrSafe, MemcpyCountAgainstSize) {
    // The ninth byte is the terminator, so the call with a count of 9 still names a range that
    // exists in the source.
    char source[9] = "ABCDEFGH";
    char buffer[8];
    mark(buffer);
    EXPECT_EQ(zr_memcpy(buffer, sizeof buffer, source, 8), ZR_OK);
    EXPECT_EQ(memcmp(buffer, source, 8), 0);

    mark(buffer);
    EXPECT_EQ(zr_memcpy(buffer, sizeof buffer, source, 9), ZR_ERANGE);
    // A refused copy clears the whole destination and not just its first byte.
    for (char c : buffer)
        EXPECT_EQ(c, '\0');

    mark(buffer);
    EXPECT_EQ(zr_memcpy(buffer, sizeof buffer, nullptr, 1), ZR_EINVAL);
    EXPECT_EQ(buffer[7], '\0');
    EXPECT_EQ(zr_memcpy(nullptr, 8, source, 1), ZR_EINVAL);
}

TEST(ZrSafe, StrncpyAlwaysEndsAtCount) {
    char buffer[8];
    mark(buffer);
    // A count of 0 still writes the terminator, so it needs a size of at least 1.
    EXPECT_EQ(zr_strncpy(buffer, 1, "abc", 0), ZR_OK);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');

    mark(buffer);
    // The two characters are followed by zeros up to index 5, and index 6 stays untouched.
    EXPECT_EQ(zr_strncpy(buffer, sizeof buffer, "ab", 5), ZR_OK);
    EXPECT_EQ(memcmp(buffer, "ab\0\0\0\0", 6), 0) << "padded with NULs up to the count";
    EXPECT_EQ(buffer[6], 'x');

    mark(buffer);
    EXPECT_EQ(zr_strncpy(buffer, 4, "abcdef", 4), ZR_ERANGE);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(zr_strncpy(buffer, 0, "a", 0), ZR_EINVAL);
    EXPECT_EQ(zr_strncpy(buffer, 4, nullptr, 1), ZR_EINVAL);
}

TEST(ZrSafe, StrnlenBound) {
    // Without an end inside the bound, the bound itself is returned.
    EXPECT_EQ(zr_strnlen("abcdef", 4), 4u);
    EXPECT_EQ(zr_strnlen("abcdef", 10), 6u);
    EXPECT_EQ(zr_strnlen("", 10), 0u);
}

TEST(ZrSafe, TimeHelpers) {
    struct tm record {};
    time_t when = 994'000'000; // 2001-07-01 15:06:40 UTC
    ASSERT_EQ(zr_gmtime(&record, &when), ZR_OK);
    // Years count from 1900 and months from 0, so 101 and 6 mean July 2001.
    EXPECT_EQ(record.tm_year, 101);
    EXPECT_EQ(record.tm_mon, 6);
    EXPECT_EQ(record.tm_mday, 1);
    EXPECT_EQ(record.tm_hour, 15);

    char text[26];
    ASSERT_EQ(zr_asctime(text, sizeof text, &record), ZR_OK);
    // This text has 25 characters and needs 26 bytes, which is why the 25-byte buffer below is
    // refused.
    EXPECT_STREQ(text, "Sun Jul  1 15:06:40 2001\n");

    char shortText[25];
    mark(shortText);
    EXPECT_EQ(zr_asctime(shortText, sizeof shortText, &record), ZR_EINVAL);
    EXPECT_EQ(shortText[0], '\0');

    struct tm leap = record;
    // struct tm allows a second of 60, but this helper refuses it and empties the text.
    leap.tm_sec = 60;
    EXPECT_EQ(zr_asctime(text, sizeof text, &leap), ZR_EINVAL);
    EXPECT_EQ(text[0], '\0');

    time_t negative = -1;
    EXPECT_EQ(zr_gmtime(&record, &negative), ZR_EINVAL);
    // A refused time fills the record with -1, so the earlier date cannot be read by mistake.
    EXPECT_EQ(record.tm_year, -1);
    EXPECT_EQ(record.tm_mday, -1);
    EXPECT_EQ(zr_gmtime(nullptr, &when), ZR_EINVAL);
}

TEST(ZrSafe, StrtokSplitsAndRefusesNullDelimiters) {
    // Splitting writes into the text, so it has to be an array and not a literal. The empty field
    // between the two commas is skipped.
    char text[] = "a,b,,c";
    int error = 0;
    EXPECT_STREQ(zr_strtok(text, ",", nullptr, &error), "a");
    EXPECT_STREQ(zr_strtok(nullptr, ",", nullptr, &error), "b");
    EXPECT_STREQ(zr_strtok(nullptr, ",", nullptr, &error), "c");
    EXPECT_EQ(zr_strtok(nullptr, ",", nullptr, &error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(zr_strtok(text, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, ZR_EINVAL);
}

} // namespace
