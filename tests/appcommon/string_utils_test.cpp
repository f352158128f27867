/*
 * Checks the helpers that turn values into display text and that pack and unpack the printer's
 * date, time and delta E words. Most tests walk a table of inputs and expected results, and the
 * packed formats are checked in both directions. The default QLocale is shared by the whole
 * process, so the tests that change it set it back to the C locale at their end.
 */
#include "ac_string_utils.h"
#include "comma_locale.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cmath>
#include <optional>

using namespace orv::app;

TEST(StringUtils, FormattingTable) {
    const QDateTime start(QDate(2024, 5, 6), QTime(10, 0, 0));
    // Fractions are dropped, not rounded: -1C is -1.8 before the offset, cut to -1, which gives
    // 31F, and 3725900 ms is 1 h 2 min 5.9 s, shown as 01:02:05. Hours run past 99 instead of
    // turning into days, and an end before the start gets a minus sign. Delta E words hold one
    // decimal digit per four bits, so 0x1005 reads 10.05. Escaping works on UTF-8 bytes, so é
    // becomes two escapes.
    const struct {
        QString got;
        const char* expected;
    } cases[] = {
        {temperatureString(23, "C"), "23C/73F"},
        {temperatureString(-1, "C"), "-1C/31F"},
        {temperatureString(0, "C"), "0C/32F"},
        {himidityString(45), "45%"},
        {stringWithHRMPDeltaEValue(0x0235), "2.35"},
        {stringWithHRMPDeltaEValue(0x1005), "10.05"},
        {stringWithHRMPDeltaEValue(0x0009), "0.09"},
        {IntervalDateString(start, start.addMSecs(3725900)), "01:02:05"},
        {IntervalDateString(start, start.addSecs(100 * 3600)), "100:00:00"},
        {IntervalDateString(start, start), "00:00:00"},
        {IntervalDateString(start.addSecs(65), start), "-00:01:05"},
        {encodeURIComponect("a b/c?d#e!*'();:@&=+$,%[]~-._"),
         "a%20b%2Fc%3Fd%23e%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%25%5B%5D~-._"},
        {encodeURIComponect(QString::fromUtf8("é")), "%C3%A9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QString::fromUtf8(c.expected), c.got);
    }
}

TEST(StringUtils, HalfWidthTest) {
    // An accented Latin letter already fails the test, not just East Asian characters; the empty
    // string passes.
    const struct {
        QString text;
        bool half;
    } cases[] = {
        {"abc!", true},
        {"", true},
        {"A name with spaces %/?", true},
        {QString::fromUtf8("caf\u00e9"), false},
        {QString::fromUtf8("\u65e5\u672c"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.half, isHalfString(c.text)) << c.text.toStdString();
    }
}

TEST(StringUtils, TruncationNeverSplitsASurrogatePair) {
    const QString emoji = QString::fromUtf8("\U0001F600"); // two UTF-16 units
    const QString text = QString(3, 'a') + emoji + "b";    // units: a a a H L b
    // A limit of 4 would cut between H and L, so the whole pair goes and three units remain. The
    // limit is an upper bound, not an exact length.
    EXPECT_EQ(QString(3, 'a'), truncateUtf16(text, 4));
    EXPECT_EQ(QString(3, 'a') + emoji, truncateUtf16(text, 5));
    EXPECT_EQ(text, truncateUtf16(text, 6));
    // When the pair alone exceeds the limit, nothing is left.
    EXPECT_EQ(QString(), truncateUtf16(emoji, 1));
}

TEST(StringUtils, DatesInTheUsersLocale) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime t(QDate(2024, 5, 6), QTime(9, 7, 59));
    // The expected day comes from Qt, since its short date format may differ between Qt releases.
    const QString day = QLocale().toString(QDate(2024, 5, 6), QLocale::ShortFormat);
    EXPECT_EQ(day, HistoryDateString(t));
    // Seconds are cut off, not rounded: 09:07:59 shows as 09:07.
    EXPECT_EQ(day + " 09:07", ResultDateString(t));
    QLocale::setDefault(QLocale::c());
}

// A comma-decimal locale must never reach these texts.
TEST(StringUtils, NumbersIgnoreTheLocale) {
    ORV_ENTER_COMMA_LOCALE(comma, LC_ALL);
    // Qt's default locale is separate from the C library's, so both must be switched to cover code
    // that formats through either.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Proves the comma locale is in force; without it the checks below would pass for no reason.
    ASSERT_EQ(QLocale().toString(2.5), "2,5");
    EXPECT_EQ("2.35", stringWithHRMPDeltaEValue(0x0235));
    // Five digits are enough for German grouping to show up as an extra separator if the locale
    // leaked in.
    EXPECT_EQ("12345C/22253F", temperatureString(12345, "C"));
    QLocale::setDefault(QLocale::c());
}

// The printer's packed words: each case names a word and the parts it holds;
// decoding the word gives the parts and encoding the parts gives the word.
TEST(StringUtils, PrinterDateAndTimeWords) {
    // The year starts at bit 20, the month at bit 16, the day at bit 11 and the weekday at bit 8.
    // The year is the signed top part, so 0xFFF there decodes to -1 and must encode back to the
    // same word.
    const struct {
        int32_t word;
        HrmpDate date;
    } dates[] = {
        {int32_t((2026u << 20) | (12u << 16) | (17u << 11)), {2026, 12, 17, 0}},
        {int32_t((2024u << 20) | (2u << 16) | (29u << 11)), {2024, 2, 29, 0}},
        {int32_t((2026u << 20) | (1u << 16) | (31u << 11) | (7u << 8)), {2026, 1, 31, 7}},
        {int32_t((3u << 8) | (15u << 11)), {0, 0, 15, 3}}, // a schedule's weekday and day
        {int32_t(0xFFF00000u | (1u << 16) | (1u << 11)), {-1, 1, 1, 0}}, // the sign is kept
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.word);
        const HrmpDate d = decodeHrmpDateWord(c.word);
        EXPECT_EQ(d.year, c.date.year);
        EXPECT_EQ(d.month, c.date.month);
        EXPECT_EQ(d.day, c.date.day);
        EXPECT_EQ(d.weekday, c.date.weekday);
        EXPECT_EQ(encodeHrmpDateWord(c.date), c.word);
    }
    // The hour starts at bit 24 and the minute at bit 16; the lower 16 bits are zero when
    // encoding.
    const struct {
        int32_t word;
        HrmpTime time;
    } times[] = {
        {int32_t((9u << 24) | (30u << 16)), {9, 30}},
        {int32_t((23u << 24) | (59u << 16)), {23, 59}},
        {0, {0, 0}},
    };
    for (const auto& c : times) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(decodeHrmpTimeWord(c.word).hour, c.time.hour);
        EXPECT_EQ(decodeHrmpTimeWord(c.word).minute, c.time.minute);
        EXPECT_EQ(encodeHrmpTimeWord(c.time), c.word);
    }
    // Low bits outside the fields do not leak into the parts.
    EXPECT_EQ(decodeHrmpTimeWord(int32_t((8u << 24) | (5u << 16) | 0xFFFFu)).minute, 5);
    // 0xFF fills only the bits below the weekday, so the day stays 0.
    EXPECT_EQ(decodeHrmpDateWord(int32_t((2026u << 20) | (3u << 16) | 0xFFu)).day, 0);

    const QDateTime when =
        dateWithHrmpDate(encodeHrmpDateWord({2026, 12, 17, 0}), encodeHrmpTimeWord({9, 30}));
    ASSERT_TRUE(when.isValid());
    EXPECT_EQ(when.date(), QDate(2026, 12, 17));
    EXPECT_EQ(when.time(), QTime(9, 30, 0));
    EXPECT_EQ(when.timeSpec(), Qt::LocalTime);
    // Words that name no day or no time make no date.
    EXPECT_FALSE(dateWithHrmpDate(encodeHrmpDateWord({2026, 2, 30, 0}), 0).isValid());
    // Month 13 fits its four bits and packs without loss, so it is the conversion to a date that
    // has to refuse it. The same holds for 30 February and hour 24.
    EXPECT_FALSE(dateWithHrmpDate(encodeHrmpDateWord({2026, 13, 1, 0}), 0).isValid());
    EXPECT_FALSE(dateWithHrmpDate(encodeHrmpDateWord({2026, 1, 1, 0}), encodeHrmpTimeWord({24, 0}))
                     .isValid());
}

TEST(StringUtils, PackedDeltaE) {
    // The value is rounded to hundredths and each decimal digit gets four bits: 2.999 becomes 300,
    // hence 0x0300, and 1.234 becomes 0x0123. Four digits end at 99.99, so 100 has no packed form,
    // nor do negative values and NaN.
    const struct {
        double value;
        std::optional<int32_t> packed;
    } packs[] = {
        {2.50, 0x0250},        {0.0, 0x0000},
        {0.09, 0x0009},        {10.05, 0x1005},
        {99.99, 0x9999},       {1.234, 0x0123},
        {2.999, 0x0300},       {-0.01, std::nullopt},
        {100.0, std::nullopt}, {std::nan(""), std::nullopt},
    };
    for (const auto& c : packs) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(packHRMPDeltaEValue(c.value), c.packed);
        if (c.packed) {
            // Packing and showing meet: the text is the value to two decimals.
            EXPECT_EQ(stringWithHRMPDeltaEValue(*c.packed),
                      QString::asprintf("%.2f", double(std::lround(c.value * 100)) / 100));
        }
    }
    // Text needs one dot with a number on each side; otherwise the result is 0, the same as for a
    // real zero. The digits after the dot are read as a whole number, so "0.9" gives 0x0009 and
    // not 0x0090.
    const struct {
        const char* text;
        int32_t packed;
    } texts[] = {
        {"2.50", 0x0250}, {"10.05", 0x1005}, {"0.9", 0x0009}, {"2.150", 0x0250},
        {"2", 0},         {"2.5.0", 0},      {"x.50", 0},     {"", 0},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HRMPDeltaEThresholdWithString(QString::fromUtf8(c.text)), c.packed);
    }
}
