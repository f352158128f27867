#include "ac_string_utils.h"

#include <QLocale>
#include <QUrl>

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
    qint64 secs = start.msecsTo(end) / 1000; // truncated toward zero
    const char* sign = secs < 0 ? "-" : "";
    if (secs < 0) {
        secs = -secs;
    }
    return QString::asprintf("%s%02lld:%02lld:%02lld", sign, secs / 3600, (secs / 60) % 60,
                             secs % 60);
}

QString temperatureString(int32_t celsius, const QString& unit) {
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

QString truncateUtf16(const QString& text, qsizetype limit) {
    if (limit < 0 || text.size() <= limit) {
        return text;
    }
    qsizetype cut = limit;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate()) {
        --cut;
    }
    return text.left(cut);
}

} // namespace orv::app
