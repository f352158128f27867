// Text helpers the programs share: dates, time spans, temperatures and the
// printer's packed delta E values as shown to the user, URI encoding and the
// half-width test the text fields use. Numbers are always written with "."
// and no grouping, whatever the user's locale.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace orv::app {

// `text` percent-encoded as UTF-8, leaving only letters, digits and "-._~".
QString encodeURIComponect(const QString& text);

// True when `text` is empty or every UTF-16 unit of it is an ASCII character
// (a lone surrogate half, which cannot be encoded alone, passes).
bool isHalfString(const QString& text);

// The date in the locale's short style, then " HH:mm" local time.
QString ResultDateString(const QDateTime& date);

// "HH:MM:SS" of the whole seconds from `start` to `end`; hours are not
// bounded ("100:00:00"); a negative span gets a leading "-".
QString IntervalDateString(const QDateTime& start, const QDateTime& end);

// The date in the locale's short style, without time.
QString HistoryDateString(const QDateTime& date);

// "23C/73F": Celsius, the unit text, and Fahrenheit in integer arithmetic.
QString temperatureString(int32_t celsius, const QString& unit);

// "45%".
QString himidityString(int32_t percent);

// The printer's packed delta E: the high part and the low byte as hex digits
// ("%x.%02x"), so 0x0235 reads "2.35".
QString stringWithHRMPDeltaEValue(int32_t packed);

// The printer's packed delta E of a number: the integer part's two decimal
// digits in bits 8 to 15 and the two decimals in bits 0 to 7, each digit a
// hexadecimal digit, so 2.50 packs as 0x0250 and reads back "2.50" through
// stringWithHRMPDeltaEValue. Rounded to hundredths; nothing for a value below
// 0, above 99.99 or not a number.
std::optional<int32_t> packHRMPDeltaEValue(double deltaE);

// The packed delta E of a text of two parts split at ".", each read as a
// hexadecimal number: first × 256 + (second & 0xFF), so "2.50" gives 0x0250.
// 0 for anything but exactly two readable parts.
int32_t HRMPDeltaEThresholdWithString(const QString& text);

// The printer's date word: the year from bit 20 up (sign kept), the month in
// bits 16 to 19, the day of the month in bits 11 to 15 and, in schedules, the
// weekday (1 to 7) in bits 8 to 10.
struct HrmpDate {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t weekday = 0;
};
HrmpDate decodeHrmpDateWord(int32_t word);
// The word of those parts; each part is cut to its bits.
int32_t encodeHrmpDateWord(const HrmpDate& date);

// The printer's time word: the hour from bit 24 up (sign kept), the minute in
// bits 16 to 23.
struct HrmpTime {
    int32_t hour = 0;
    int32_t minute = 0;
};
HrmpTime decodeHrmpTimeWord(int32_t word);
int32_t encodeHrmpTimeWord(const HrmpTime& time);

// The date and time words as a local time (Gregorian calendar, seconds 0);
// an invalid date time when the words do not name a real day and time.
QDateTime dateWithHrmpDate(int32_t dateWord, int32_t timeWord);

// `text` cut to at most `limit` UTF-16 units without splitting a surrogate pair.
QString truncateUtf16(const QString& text, qsizetype limit);

} // namespace orv::app
