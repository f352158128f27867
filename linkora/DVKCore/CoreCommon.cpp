// Device URI to transport URI.

#include "DVKCore/CoreCommon.h"

#include "tavowrapper/tavowrapper.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

struct SchemeRow {
    const char* prefix;
    int32_t schemeClass;
};

// Tested in this order against the first characters of the whole URI.
constexpr SchemeRow kSchemes[] = {
    {"usb", kSchemeUsb},
    {"lpd", kSchemeNetwork},
    {"socket", kSchemeNetwork},
    {"ipp", kSchemeNetwork},
    {"dnssd", kSchemeBonjour},
    {"mdns", kSchemeBonjour},
    {"zrfile", kSchemeDriverUsb},
    {"zrip", kSchemeNetwork},
    {"zrusb", kSchemeDriverUsb},
    {"multi_usb_rvex", kSchemeMultiUsb},
    {"sock_usb_rvex", kSchemeSockUsb},
    {"websrv_rvex", kSchemeWebService},
    {"websrv_wq_rvex", kSchemeWebServiceQueue},
};

// The zone given to a link-local address that names none.
constexpr const char* kDefaultZone = "en0";

// A zone written the URI way ("%25en0", RFC 6874) means the zone "en0".
std::string decodeZoneEscape(const std::string& address) {
    size_t p = address.find("%25");
    if (p == std::string::npos) {
        return address;
    }
    return address.substr(0, p + 1) + address.substr(p + 3);
}

// The IPv6 literal of a bracketed network URI rest, with its zone rules.
std::string ipv6Address(const std::string& rest) {
    size_t close = rest.find(']');
    std::string address =
        rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (address.rfind("v1.", 0) == 0) {
        std::string body = address.substr(3);
        size_t plus = body.find('+');
        if (plus == std::string::npos) {
            return body;
        }
        return body.substr(0, plus) + "%" + body.substr(plus + 1);
    }
    if (!address.empty() && address[0] == '[') {
        address.erase(0, 1);
    }
    if (strncasecmp(address.c_str(), "fe80:", 5) != 0) {
        return address;
    }
    address = decodeZoneEscape(address);
    std::string work = address;
    char* percent = z_get_ipv6_interfaceId_top_pointer(work.data(), '%');
    if (percent) {
        size_t at = size_t(percent - work.data());
        return at + 1 < address.size() ? address : address.substr(0, at) + "%" + kDefaultZone;
    }
    char* plus = z_get_ipv6_interfaceId_top_pointer(work.data(), '+');
    if (plus) {
        size_t at = size_t(plus - work.data());
        std::string zone = address.substr(at + 1);
        return address.substr(0, at) + "%" + (zone.empty() ? kDefaultZone : zone);
    }
    return address + "%" + kDefaultZone;
}

} // namespace

// The class of the device URI's scheme.
int32_t GetSchemeType(const char* deviceUri) {
    if (!deviceUri) {
        return kSchemeUnknown;
    }
    for (const auto& row : kSchemes) {
        if (std::strncmp(deviceUri, row.prefix, std::strlen(row.prefix)) == 0) {
            return row.schemeClass;
        }
    }
    return kSchemeUnknown;
}

// The last occurrence of `character`, not looking at the first character.
char* z_get_ipv6_interfaceId_top_pointer(char* text, int32_t character) {
    if (!text || !*text) {
        return nullptr;
    }
    for (size_t i = std::strlen(text) - 1; i >= 1; --i) {
        if (text[i] == char(character)) {
            return text + i;
        }
    }
    return nullptr;
}

// The transport URI of a device URI.
int32_t createUriForVbrd(const char* deviceUri, char** out) {
    if (!deviceUri || !out) {
        return -1;
    }
    // A longer URI would be cut and might then name another host.
    std::string uri(deviceUri);
    if (uri.size() > kCoreTransportUriMax) {
        return -1;
    }
    size_t marker = uri.find("://");
    if (marker == std::string::npos) {
        return -1;
    }
    std::string rest = uri.substr(marker + 3);
    std::string result;
    switch (GetSchemeType(deviceUri)) {
    case kSchemeDriverUsb:
    case kSchemeUsb:
    case kSchemeMultiUsb:
    case kSchemeSockUsb:
        result = kTavoPrefixUsb + rest;
        break;
    case kSchemeBonjour:
    case kSchemeWebServiceQueue:
        result = rest;
        break;
    case kSchemeNetwork:
    case kSchemeWebService:
        if (!rest.empty() && rest[0] == '[') {
            result = kTavoPrefixNet6 + ipv6Address(rest);
        } else {
            result = kTavoPrefixNet + rest.substr(0, rest.find_first_of("/:"));
        }
        break;
    default:
        result = kTavoPrefixNotUse + rest;
        break;
    }
    if (result.size() > kCoreTransportUriMax) {
        return -1;
    }
    char* block = static_cast<char*>(std::calloc(1, kCoreTransportUriMax + 1));
    if (!block) {
        return -1;
    }
    std::memcpy(block, result.c_str(), result.size());
    *out = block;
    return 0;
}
