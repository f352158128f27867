// Text helpers the programs share: dates, time spans, temperatures and the
// printer's packed delta E values as shown to the user, URI encoding and the
// half-width test the text fields use. Numbers are always written with "."
// and no grouping, whatever the user's locale.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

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

// `text` cut to at most `limit` UTF-16 units without splitting a surrogate pair.
QString truncateUtf16(const QString& text, qsizetype limit);

} // namespace orv::app
