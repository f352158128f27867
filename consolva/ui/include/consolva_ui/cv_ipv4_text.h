// A typed IPv4 address: one to four parts separated by dots, each decimal,
// octal (leading 0) or hexadecimal (leading 0x), the last part filling the
// bytes left (10.1 is 10.0.0.1). Blanks around the address are allowed;
// anything else after it is not.
#pragma once

#include <QString>

#include <optional>

namespace orv::consolva {

// The dotted-decimal form of `typed`; nothing when it is not an address.
std::optional<QString> dottedIPv4(const QString& typed);

} // namespace orv::consolva
