/*
 * Turns dates, spans, temperatures and the printer's packed words into text or parts and back, and
 * measures and cuts text by its UTF-16 units. The functions keep no state; failure shows as an
 * empty optional, 0 or an invalid date time, depending on the function. The packed forms are
 * handled with shifts and masks, in pairs that must agree on the bit positions.
 */
#include "ac_string_utils.h"

#include <QLocale>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace orv::app {

QString encodeURIComponect(const QString& text) {
    // QUrl leaves exactly the unreserved characters alone: what a URL
    // fragment allows, minus "!*'();:@&=+$,/?%#[]".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

bool isHalfString(const QString& text) {
    for (QChar c : text) {
        if (c.isSurrogate()) {
            continue; // cannot be encoded alone, so it yields nothing and passes
        }
        // An ASCII character encodes to one character or to three ("%20"); anything else takes at
        // least two UTF-8 bytes, so six or more ("%C3%A9").
        if (encodeURIComponect(QString(c)).size() >= 4) {
            return false;
        }
    }
    return true;
}

QString HistoryDateString(const QDateTime& date) {
    return QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat);
}

QString ResultDateString(const QDateTime& date) {
    const QTime t = date.toLocalTime().time();
    return HistoryDateString(date) + QString::asprintf(" %02d:%02d", t.hour(), t.minute());
}

QString IntervalDateString(const QDateTime& start, const QDateTime& end) {
    // A span of -500 ms becomes 0 here and so gets no sign.
    qint64 secs = start.msecsTo(end) / 1000; // truncated toward zero
    const char* sign = secs < 0 ? "-" : "";
    if (secs < 0) {
        secs = -secs;
    }
    return QString::asprintf("%s%02lld:%02lld:%02lld", sign, secs / 3600, (secs / 60) % 60,
                             secs % 60);
}

QString temperatureString(int32_t celsius, const QString& unit) {
    // 23 gives 207 / 5 = 41, plus 32 is 73. The 64-bit product cannot overflow for any int32_t.
    const int64_t fahrenheit = int64_t(celsius) * 9 / 5 + 32;
    return QString::number(celsius) + unit + QLatin1Char('/') + QString::number(fahrenheit) +
           QLatin1Char('F');
}

QString himidityString(int32_t percent) {
    return QString::number(percent) + QLatin1Char('%');
}

QString stringWithHRMPDeltaEValue(int32_t packed) {
    return QString::asprintf("%x.%02x", unsigned(packed >> 8), unsigned(packed & 0xFF));
}

std::optional<int32_t> packHRMPDeltaEValue(double deltaE) {
    // Written as a negated comparison because every comparison with NaN is false.
    if (!(deltaE >= 0.0) || deltaE > 99.995) {
        return std::nullopt; // also NaN
    }
    const auto hundredths = static_cast<int32_t>(std::lround(deltaE * 100.0));
    const int32_t whole = hundredths / 100;
    const int32_t cents = hundredths % 100;
    // 12.34 becomes 1234 hundredths, then 12 and 34, then 0x1234.
    return ((whole / 10) << 12) | ((whole % 10) << 8) | ((cents / 10) << 4) | (cents % 10);
}

int32_t HRMPDeltaEThresholdWithString(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 2) {
        return 0;
    }
    bool wholeOk = false;
    bool centsOk = false;
    const uint32_t whole = parts[0].toUInt(&wholeOk, 16);
    const uint32_t cents = parts[1].toUInt(&centsOk, 16);
    if (!wholeOk || !centsOk) {
        return 0;
    }
    // The second part counts as a number, not as decimal places: "2.5" gives 0x0205, "2.50" gives
    // 0x0250.
    return static_cast<int32_t>(whole * 256u + (cents & 0xFFu));
}

HrmpDate decodeHrmpDateWord(int32_t word) {
    const auto bits = static_cast<uint32_t>(word);
    return HrmpDate{word >> 20, int32_t((bits >> 16) & 0xF), int32_t((bits >> 11) & 0x1F),
                    int32_t((bits >> 8) & 0x7)};
}

// 15 March 2024 with weekday 5 packs as 0x7E837D00: 0x7E8 is the year, 3 the month, and 0x7D00
// holds 15 << 11 plus 5 << 8.
int32_t encodeHrmpDateWord(const HrmpDate& date) {
    // Unsigned shifts: a year of 2048 or more sets the sign bit instead of
    // overflowing.
    const uint32_t word = (static_cast<uint32_t>(date.year) << 20) |
                          ((static_cast<uint32_t>(date.month) & 0xF) << 16) |
                          ((static_cast<uint32_t>(date.day) & 0x1F) << 11) |
                          ((static_cast<uint32_t>(date.weekday) & 0x7) << 8);
    return static_cast<int32_t>(word);
}

HrmpTime decodeHrmpTimeWord(int32_t word) {
    return HrmpTime{word >> 24, int32_t((static_cast<uint32_t>(word) >> 16) & 0xFF)};
}

int32_t encodeHrmpTimeWord(const HrmpTime& time) {
    const uint32_t word = (static_cast<uint32_t>(time.hour) << 24) |
                          ((static_cast<uint32_t>(time.minute) & 0xFF) << 16);
    return static_cast<int32_t>(word);
}

QDateTime dateWithHrmpDate(int32_t dateWord, int32_t timeWord) {
    const HrmpDate d = decodeHrmpDateWord(dateWord);
    const HrmpTime t = decodeHrmpTimeWord(timeWord);
    const QDate date(d.year, d.month, d.day);
    const QTime time(t.hour, t.minute, 0);
    // The weekday bits are not compared with the date.
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    return QDateTime(date, time, Qt::LocalTime);
}

QString truncateUtf16(const QString& text, qsizetype limit) {
    if (limit < 0 || text.size() <= limit) {
        return text;
    }
    qsizetype cut = limit;
    // text.at(cut) exists because the text is longer than the limit. Only a complete pair moves
    // the cut back; a lone surrogate is left as it is.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate()) {
        --cut;
    }
    return text.left(cut);
}

} // namespace orv::app
