#include "ac_string_utils.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>

using namespace orv::app;

TEST(StringUtils, FormattingTable) {
    const QDateTime start(QDate(2024, 5, 6), QTime(10, 0, 0));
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
    EXPECT_EQ(QString(3, 'a'), truncateUtf16(text, 4));
    EXPECT_EQ(QString(3, 'a') + emoji, truncateUtf16(text, 5));
    EXPECT_EQ(text, truncateUtf16(text, 6));
    EXPECT_EQ(QString(), truncateUtf16(emoji, 1));
}

TEST(StringUtils, DatesInTheUsersLocale) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime t(QDate(2024, 5, 6), QTime(9, 7, 59));
    const QString day = QLocale().toString(QDate(2024, 5, 6), QLocale::ShortFormat);
    EXPECT_EQ(day, HistoryDateString(t));
    EXPECT_EQ(day + " 09:07", ResultDateString(t));
    QLocale::setDefault(QLocale::c());
}

// A comma-decimal locale must never reach these texts.
TEST(StringUtils, NumbersIgnoreTheLocale) {
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ("2.35", stringWithHRMPDeltaEValue(0x0235));
    EXPECT_EQ("12345C/22253F", temperatureString(12345, "C"));
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
}
