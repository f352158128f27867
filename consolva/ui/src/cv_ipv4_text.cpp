#include "consolva_ui/cv_ipv4_text.h"

#include <QStringList>

#include <array>
#include <cstdint>

namespace orv::consolva {
namespace {

// One part as a number of at most `limit`; nothing for an empty part, a
// digit outside its base or a value over the limit.
std::optional<uint64_t> partValue(const QString& part, uint64_t limit) {
    if (part.isEmpty()) {
        return std::nullopt;
    }
    int base = 10;
    qsizetype at = 0;
    if (part.size() > 1 && part[0] == QLatin1Char('0') &&
        (part[1] == QLatin1Char('x') || part[1] == QLatin1Char('X'))) {
        base = 16;
        at = 2;
        if (part.size() == 2) {
            return std::nullopt; // "0x" without digits
        }
    } else if (part.size() > 1 && part[0] == QLatin1Char('0')) {
        base = 8;
        at = 1;
    }
    uint64_t value = 0;
    for (; at < part.size(); ++at) {
        const char16_t c = part[at].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        }
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        value = value * uint64_t(base) + uint64_t(digit);
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

} // namespace

std::optional<QString> dottedIPv4(const QString& typed) {
    const QString text = typed.trimmed();
    const QStringList parts = text.split(QLatin1Char('.'));
    if (text.isEmpty() || parts.size() > 4) {
        return std::nullopt;
    }
    // Every part but the last is one byte; the last fills the rest.
    uint32_t address = 0;
    const qsizetype last = parts.size() - 1;
    for (qsizetype i = 0; i < last; ++i) {
        const auto v = partValue(parts[i], 0xFF);
        if (!v) {
            return std::nullopt;
        }
        address |= uint32_t(*v) << (24 - 8 * i);
    }
    const int restBits = 32 - 8 * int(last);
    const uint64_t restLimit = (uint64_t(1) << restBits) - 1;
    const auto rest = partValue(parts[last], restLimit);
    if (!rest) {
        return std::nullopt;
    }
    address |= uint32_t(*rest);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

} // namespace orv::consolva
