// Addresses, tickets, arrays and printer lists of the device-service wrapper.

#include "DVKController.h"
#include "bytes/by_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace pontrel {

// True when `s` is well-formed UTF-8 (lead and continuation bytes only).
bool isUtf8(const std::string& s) {
    // The lead byte tells how many continuation bytes must follow, and the index then jumps over
    // the whole sequence. An empty string passes.
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c >> 5) == 0x6) {
            extra = 1;
        } else if ((c >> 4) == 0xE) {
            extra = 2;
        } else if ((c >> 3) == 0x1E) {
            extra = 3;
        } else {
            return false;
        }
        // The sequence must fit in what is left: a two-byte lead as the last byte has extra = 1
        // and one byte remaining, so 1 >= 1 rejects it. This also keeps the loop below inside the
        // string.
        if (extra >= s.size() - i) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

namespace {

// Only has to differ from success: createArrayFromTicket stores it for a null ticket or key, and
// its callers test for non-zero.
constexpr int32_t kNullArgument = -50;
// Excludes the terminator, so each non-null name buffer passed in must hold 1024 bytes.
constexpr size_t kObjectNameMax = 1023;
constexpr const char* kBonjourService = "_printer._tcp.";
constexpr const char* kBonjourDomain = "local.";

// One round of percent-decoding; nothing when an escape is malformed or the
// result is not UTF-8.
std::optional<std::string> percentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // An escape needs three characters, the percent sign and two digits; "%4" at the end has
        // only two left and is malformed.
        if (s.size() - i < 3) {
            return std::nullopt;
        }
        int hi = orv::bytes::hexValue(s[i + 1]);
        int lo = orv::bytes::hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        // For "%2F" this gives 2 * 16 + 15 = 47, the slash. The index then moves by two here and
        // by one in the loop header.
        out += char(hi * 16 + lo);
        i += 2;
    }
    // Checked on the complete result, since one character may be spread over several escapes:
    // "%C3%A9" is valid only as a pair, while "%FF" makes the whole decode fail.
    if (!isUtf8(out)) {
        return std::nullopt;
    }
    return out;
}

// Copies at most `max` bytes of `s` and a NUL.
void copyName(const std::string& s, char* out, size_t max) {
    // A null target means the caller does not want this name, which is how the optional outputs of
    // createPrinterAddressWithURI work.
    if (!out) {
        return;
    }
    // The limit counts bytes, and `out` must have room for max + 1 because the terminator goes
    // after the last copied byte.
    size_t n = std::min(s.size(), max);
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

} // namespace

// Keeps only the core reset apart, as a lost connection; the other library errors all become the
// general failure code.
int32_t mapAdminResult(int32_t dvkResult) {
    if (dvkResult == kDVKSuccess) {
        return kPrinterResultSuccess;
    }
    return dvkResult == kDVKCoreReset ? kPrinterResultNoConnection : kPrinterResultFailed;
}

std::string DVKController::protocolType(const char* uri) {
    if (!uri) {
        return {};
    }
    const char* colon = std::strchr(uri, ':');
    return colon ? std::string(uri, size_t(colon - uri)) : std::string();
}

// Turns an escaped URI part into the plain name the library is given: "My%2520Printer" becomes
// "My%20Printer" and then "My Printer". Text that cannot be decoded at all is kept as it stands
// and still goes through the bracket trimming.
void DVKController::objectStringForDVK(const std::string& part, char* out) {
    std::string text = part;
    if (auto first = percentDecode(text)) {
        text = *first;
        // Decode until nothing changes, so doubly escaped names come out plain.
        for (;;) {
            auto next = percentDecode(text);
            // A failed round ends the loop with the last good text: "100%25" decodes to "100%",
            // whose lone percent sign is malformed, so "100%" is kept. The loop must end because
            // each round that changes the text makes it shorter.
            if (!next || *next == text) {
                break;
            }
            text = *next;
        }
    }
    auto trim = [&text](char c) {
        size_t b = text.find_first_not_of(c);
        // Text made up solely of the trimmed character has no first or last position to keep, so
        // it becomes empty.
        if (b == std::string::npos) {
            text.clear();
            return;
        }
        size_t e = text.find_last_not_of(c);
        text = text.substr(b, e - b + 1);
    };
    // Each call strips its character from both ends, so a bracketed IPv6 literal loses its
    // brackets while brackets inside a name stay.
    trim('[');
    trim(']');
    copyName(text, out, kObjectNameMax);
}

// Splits the URI by scheme into a printer name, a connection name and an interface type, then
// creates the library address from them. The caller owns the returned address and gives it back
// through disposePrinterAddress. A URI refused during parsing leaves the three outputs untouched,
// but they are already filled when the final library call fails, so judge success by the returned
// pointer alone.
CLibPrinterAddress* DVKController::createPrinterAddressWithURI(const char* uri,
                                                               PrinterInterfaceType* ifType,
                                                               char* connectName,
                                                               char* objectName) {
    std::string scheme = protocolType(uri);
    if (scheme.empty()) {
        return nullptr;
    }
    // The extra one skips the colon; the two slashes after it are optional.
    std::string rest = std::string(uri).substr(scheme.size() + 1);
    if (rest.rfind("//", 0) == 0) {
        rest.erase(0, 2);
    }

    std::string name;
    const char* iom = nullptr;
    const char* connection = nullptr;
    PrinterInterfaceType type = kPrinterInterfaceUnknown;
    bool bonjour = false;
    char decoded[kObjectNameMax + 1] = {};

    // Two layouts are accepted here: "name/?ip" or "name/?ipv6" with the kind in second place, and
    // "name/other/kind" with it in third place.
    if (scheme == "volqbe") {
        size_t slash1 = rest.find('/');
        // Without a slash this takes the whole text, and the test below then rejects it because a
        // kind must follow the name.
        std::string first = rest.substr(0, slash1);
        if (first.empty() || slash1 == std::string::npos) {
            return nullptr;
        }
        size_t slash2 = rest.find('/', slash1 + 1);
        std::string second = rest.substr(
            slash1 + 1, slash2 == std::string::npos ? std::string::npos : slash2 - slash1 - 1);
        if (second.empty()) {
            return nullptr;
        }
        std::string kind = second;
        // Only the two IP kinds may stand in second place. "Office/?usb" has no third part and is
        // refused, while "Office/queue/?usb" yields the kind "?usb"; the middle part is checked
        // for presence and otherwise ignored.
        if (second != "?ip" && second != "?ipv6") {
            if (slash2 == std::string::npos) {
                return nullptr;
            }
            size_t slash3 = rest.find('/', slash2 + 1);
            // Stops at a third slash if there is one, so text after the kind does not disturb the
            // exact comparisons below.
            kind = rest.substr(slash2 + 1, slash3 == std::string::npos ? std::string::npos
                                                                       : slash3 - slash2 - 1);
            if (kind.empty()) {
                return nullptr;
            }
        }
        objectStringForDVK(first, decoded);
        name = decoded;
        if (kind == "?ip") {
            // For the IP kinds the connection name is the decoded host itself, whereas the others
            // use a fixed word. `connection` then points into the local buffer, so it must be
            // copied out before this method returns.
            iom = "PWL_LPR", connection = decoded, type = kPrinterInterfaceIPv4;
        } else if (kind == "?ipv6") {
            iom = "PWL_LPRV6", connection = decoded, type = kPrinterInterfaceIPv6;
        } else if (kind == "?usb") {
            iom = "USB", connection = "USB", type = kPrinterInterfaceUSB;
        } else if (kind == "?firewire") {
            iom = "FireWire", connection = "FIREWIRE", type = kPrinterInterfaceFireWire;
        } else if (kind == "?bon") {
            iom = "Rendezvous", connection = "Bonjour", type = kPrinterInterfaceBonjour;
            bonjour = true;
        } else {
            return nullptr;
        }
    } else if (scheme == "mdns" || scheme == "dnssd" || scheme == "usb" || scheme == "firewire" ||
               scheme == "lpd") {
        std::string raw;
        if (scheme == "mdns" || scheme == "dnssd") {
            // Cuts at the first dot while the text is still escaped, leaving the instance name
            // without service and domain. A dot written as "%2E" inside the name survives, which
            // it would not if decoding came first.
            raw = rest.substr(0, rest.find('.'));
        } else if (scheme == "usb" || scheme == "firewire") {
            // Expects "maker/model?query" with a non-empty maker: "Maker/Model?serial=1" gives the
            // slash at 5, the model "Model?serial=1" and finally "Model".
            size_t slash = rest.find('/');
            if (slash == 0 || slash == std::string::npos) {
                return nullptr;
            }
            std::string model = rest.substr(slash + 1);
            raw = model.substr(0, model.find('?'));
        } else {
            raw = rest.substr(0, rest.find('/'));
        }
        // Covers the empty results of all the branches above, such as a model part that starts
        // with its query.
        if (raw.empty()) {
            return nullptr;
        }
        objectStringForDVK(raw, decoded);
        name = decoded;
        if (scheme == "lpd") {
            // Tested on the decoded name, so a colon that was escaped in the URI also selects
            // IPv6.
            bool v6 = name.find(':') != std::string::npos;
            iom = v6 ? "PWL_LPRV6" : "PWL_LPR";
            type = v6 ? kPrinterInterfaceIPv6 : kPrinterInterfaceIPv4;
            connection = decoded;
        } else if (scheme == "usb") {
            iom = "USB", connection = "USB", type = kPrinterInterfaceUSB;
        } else if (scheme == "firewire") {
            iom = "FireWire", connection = "FIREWIRE", type = kPrinterInterfaceFireWire;
        } else {
            iom = "Rendezvous", connection = "Bonjour", type = kPrinterInterfaceBonjour;
            bonjour = true;
        }
    } else {
        return nullptr;
    }

    if (ifType) {
        *ifType = type;
    }
    // Both names are copied before the address is created, and either target may be null.
    copyName(connection, connectName, kObjectNameMax);
    copyName(name, objectName, kObjectNameMax);
    CLibPrinterAddress* address = nullptr;
    // Service and domain are passed for Bonjour alone; the other interfaces are addressed by name.
    int32_t rc = DVK_PrinterAddressCreate(iom, name.c_str(), bonjour ? kBonjourService : nullptr,
                                          bonjour ? kBonjourDomain : nullptr, &address);
    if (rc != kDVKSuccess) {
        DVK_PrinterAddressDispose(address);
        return nullptr;
    }
    return address;
}

// Counterpart of the URI variant for a type and name that are already known. The name is passed on
// as it is, without decoding or bracket trimming, so it must be in plain form. The caller owns the
// result.
CLibPrinterAddress* DVKController::createPrinterAddressWithIOM(PrinterInterfaceType ifType,
                                                               const char* objectName) {
    if (!objectName) {
        return nullptr;
    }
    const char* iom = nullptr;
    bool bonjour = false;
    switch (ifType) {
    case kPrinterInterfaceUSB:
        iom = "USB";
        break;
    case kPrinterInterfaceBonjour:
        iom = "Rendezvous";
        bonjour = true;
        break;
    case kPrinterInterfaceIPv4:
        iom = "PWL_LPR";
        break;
    case kPrinterInterfaceIPv6:
        iom = "PWL_LPRV6";
        break;
    // FireWire ends up here too: this method creates no address for it, although the URI variant
    // does.
    default:
        return nullptr;
    }
    CLibPrinterAddress* address = nullptr;
    if (DVK_PrinterAddressCreate(iom, objectName, bonjour ? kBonjourService : nullptr,
                                 bonjour ? kBonjourDomain : nullptr, &address) != kDVKSuccess) {
        DVK_PrinterAddressDispose(address);
        return nullptr;
    }
    return address;
}

// Accepts null, so the result of a failed create call can be passed without a check.
void DVKController::disposePrinterAddress(CLibPrinterAddress* address) {
    if (address) {
        DVK_PrinterAddressDispose(address);
    }
}

int32_t DVKController::ticketCreate(Ticket** ticket) {
    if (!ticket) {
        return kPrinterResultBadArgument;
    }
    *ticket = nullptr;
    return DVK_TicketCreate(ticket) == kDVKSuccess ? kPrinterResultSuccess : kPrinterResultFailed;
}

void DVKController::disposeTicket(Ticket* ticket) {
    if (ticket) {
        DVK_TicketDispose(ticket);
    }
}

// In this method and the getters below, a null `classKey` addresses the key directly and a
// non-null one looks it up under that class. Library errors are folded into one failure code, so
// callers cannot tell a missing key from another error.
int32_t DVKController::ticketSetAttribute(Ticket* ticket, const char* key, const char* classKey,
                                          uint32_t type) {
    if (!ticket || !key) {
        return kPrinterResultBadArgument;
    }
    int32_t rc = classKey ? DVK_TicketSet2ClassAttribute(ticket, classKey, key, type)
                          : DVK_TicketSetAttribute(ticket, key, type);
    return rc == kDVKSuccess ? kPrinterResultSuccess : kPrinterResultFailed;
}

int32_t DVKController::setSint32Value(Ticket* ticket, const char* key, int32_t value) {
    if (!ticket || !key) {
        return kPrinterResultBadArgument;
    }
    return DVK_TicketSetSInt32(ticket, key, value) == kDVKSuccess ? kPrinterResultSuccess
                                                                  : kPrinterResultFailed;
}

int32_t DVKController::sint32Value(Ticket* ticket, const char* key, const char* classKey,
                                   int32_t* out) {
    if (!ticket || !key || !out) {
        return kPrinterResultBadArgument;
    }
    int32_t rc = classKey ? DVK_TicketGet2ClassSInt32(ticket, classKey, key, out)
                          : DVK_TicketGetSInt32(ticket, key, out);
    return rc == kDVKSuccess ? kPrinterResultSuccess : kPrinterResultFailed;
}

int32_t DVKController::booleanValue(Ticket* ticket, const char* key, const char* classKey,
                                    uint8_t* out) {
    if (!ticket || !key || !out) {
        return kPrinterResultBadArgument;
    }
    int32_t rc = classKey ? DVK_TicketGet2ClassBoolean(ticket, classKey, key, out)
                          : DVK_TicketGetBoolean(ticket, key, out);
    return rc == kDVKSuccess ? kPrinterResultSuccess : kPrinterResultFailed;
}

// Either `buffer` or `size` may be null, but not both. ColorimetryData::ticketValues uses this for
// a size query with a null buffer before it reads the bytes.
int32_t DVKController::dataValue(Ticket* ticket, const char* key, const char* classKey,
                                 uint8_t* buffer, int32_t* size) {
    if (!ticket || !key || (!buffer && !size)) {
        return kPrinterResultBadArgument;
    }
    int32_t rc = classKey ? DVK_TicketGet2ClassData(ticket, classKey, key, buffer, size)
                          : DVK_TicketGetData(ticket, key, buffer, size);
    return rc == kDVKSuccess ? kPrinterResultSuccess : kPrinterResultFailed;
}

int32_t DVKController::stringValue(Ticket* ticket, const char* key, const char* classKey,
                                   char* buffer, uint32_t length) {
    // A null buffer is accepted only together with length 0, so a non-zero length always comes
    // with somewhere to write.
    if (!ticket || !key || (!buffer && length != 0)) {
        return kPrinterResultBadArgument;
    }
    int32_t rc = classKey ? DVK_TicketGet2ClassCString(ticket, classKey, key, buffer, length)
                          : DVK_TicketGetCString(ticket, key, buffer, length);
    return rc == kDVKSuccess ? kPrinterResultSuccess : kPrinterResultFailed;
}

// `error` is read as well as written: it must be 0 on entry, and a non-zero value makes the call
// return null and leave the earlier error in place. On failure it holds a raw library code or the
// null-argument value, not one of the printer result codes, so callers translate it. A returned
// array must be given to disposeTicketArray.
DVKArray* DVKController::createArrayFromTicket(Ticket* ticket, const char* key,
                                               const char* classKey, int32_t* error) {
    if (!error || *error != 0) {
        return nullptr;
    }
    if (!ticket || !key) {
        *error = kNullArgument;
        return nullptr;
    }
    DVKArray* array = nullptr;
    *error = classKey ? DVK_TicketGet2ClassArray(ticket, classKey, key, &array)
                      : DVK_TicketGetArray(ticket, key, &array);
    if (*error != kDVKSuccess) {
        DVK_ArrayDispose(array);
        return nullptr;
    }
    return array;
}

void DVKController::disposeTicketArray(DVKArray* array) {
    if (array) {
        DVK_ArrayDispose(array);
    }
}

namespace {

// Runs `readElement(array, i)` over every element; 7 on the first failure.
template <typename Read>
int32_t eachElement(DVKController& dvk, Ticket* ticket, const char* key, const char* classKey,
                    Read readElement) {
    // Must start at 0, otherwise createArrayFromTicket would refuse to run.
    int32_t error = 0;
    DVKArray* array = dvk.createArrayFromTicket(ticket, key, classKey, &error);
    if (error != 0) {
        return kPrinterResultFailed;
    }
    // No error and no array counts as an empty list: the call succeeds and the caller's output
    // keeps its previous contents.
    if (!array) {
        return kPrinterResultSuccess;
    }
    int32_t rc = kPrinterResultSuccess;
    uint32_t count = DVK_ArrayGetCount(array);
    // Stops at the first failing element. Values stored before it stay in the caller's output, so
    // that output is only meaningful on success.
    for (uint32_t i = 0; i < count && rc == kPrinterResultSuccess; ++i) {
        rc = readElement(array, i);
    }
    // Reached after a failed element as well, because the loop leaves through its condition and
    // not through a return.
    dvk.disposeTicketArray(array);
    return rc;
}

} // namespace

// Elements beyond `capacity` are still read but not stored, so an unreadable one there fails the
// call too. With three elements and a capacity of 5, out[3] and out[4] keep their old values;
// arrayCountFromTicket tells how many are real.
int32_t DVKController::sint32Values(Ticket* ticket, const char* key, const char* classKey,
                                    int32_t* out, size_t capacity) {
    if (!ticket || !key || (!out && capacity > 0)) {
        return kPrinterResultBadArgument;
    }
    return eachElement(*this, ticket, key, classKey, [&](DVKArray* a, uint32_t i) {
        int32_t v = 0;
        if (DVK_ArrayGetSInt32(a, int32_t(i), &v) != kDVKSuccess) {
            return kPrinterResultFailed;
        }
        if (i < capacity) {
            out[i] = v;
        }
        return kPrinterResultSuccess;
    });
}

// Follows the same capacity rule as sint32Values, with one byte per element.
int32_t DVKController::booleanValues(Ticket* ticket, const char* key, const char* classKey,
                                     uint8_t* out, size_t capacity) {
    if (!ticket || !key || (!out && capacity > 0)) {
        return kPrinterResultBadArgument;
    }
    return eachElement(*this, ticket, key, classKey, [&](DVKArray* a, uint32_t i) {
        uint8_t v = 0;
        if (DVK_ArrayGetBoolean(a, int32_t(i), &v) != kDVKSuccess) {
            return kPrinterResultFailed;
        }
        if (i < capacity) {
            out[i] = v;
        }
        return kPrinterResultSuccess;
    });
}

// `out` is one block of capacity * slotLength bytes, divided into fixed slots: with a slotLength
// of 64, element 2 starts at byte 128.
int32_t DVKController::stringValues(Ticket* ticket, const char* key, const char* classKey,
                                    char* out, uint32_t slotLength, size_t capacity) {
    if (!ticket || !key || slotLength == 0 || (!out && capacity > 0)) {
        return kPrinterResultBadArgument;
    }
    return eachElement(*this, ticket, key, classKey, [&](DVKArray* a, uint32_t i) {
        std::vector<char> scratch(slotLength, 0);
        if (DVK_ArrayGetCString(a, int32_t(i), scratch.data(), slotLength) != kDVKSuccess) {
            return kPrinterResultFailed;
        }
        if (i < capacity) {
            // Forces a terminator into the last byte of the slot, so a string that fills it is cut
            // and still ends inside its own slot.
            scratch[slotLength - 1] = '\0';
            std::memcpy(out + size_t(i) * slotLength, scratch.data(), slotLength);
        }
        return kPrinterResultSuccess;
    });
}

// `counts` works in both directions: on entry counts[0] holds the slot size in bytes, on return
// counts[i] holds the bytes stored for element i. It therefore needs at least one entry even when
// `capacity` is 0, and the slot size must be set again before each call.
int32_t DVKController::dataValues(Ticket* ticket, const char* key, const char* classKey,
                                  uint8_t* out, uint32_t* counts, size_t capacity) {
    if (!ticket || !key || !counts || (!out && capacity > 0)) {
        return kPrinterResultBadArgument;
    }
    // Saved before the loop because storing element 0 overwrites counts[0].
    const uint32_t slot = counts[0];
    return eachElement(*this, ticket, key, classKey, [&](DVKArray* a, uint32_t i) -> int32_t {
        int32_t size = 0;
        // A null buffer asks for the size only; the bytes are read by the second call below.
        if (DVK_ArrayGetData(a, int32_t(i), nullptr, &size) != kDVKSuccess || size < 0) {
            return kPrinterResultFailed;
        }
        std::vector<uint8_t> scratch;
        if (size > 0) {
            // The size comes from the ticket, so a failed allocation is turned into a result code.
            // eachElement then stops and still disposes the array.
            try {
                scratch.resize(size_t(size));
            } catch (const std::bad_alloc&) {
                return kPrinterResultNoMemory;
            }
            int32_t got = size;
            if (DVK_ArrayGetData(a, int32_t(i), scratch.data(), &got) != kDVKSuccess) {
                return kPrinterResultFailed;
            }
        }
        if (i < capacity) {
            uint8_t* dest = out + size_t(i) * slot;
            // Clearing the whole slot removes leftovers behind a short element. With a slot of 16,
            // a 5-byte element is followed by 11 zero bytes and counts 5, while a 20-byte element
            // is cut and counts 16.
            std::memset(dest, 0, slot);
            size_t n = std::min<size_t>(scratch.size(), slot);
            if (n > 0) {
                std::memcpy(dest, scratch.data(), n);
            }
            counts[i] = uint32_t(n);
        }
        return kPrinterResultSuccess;
    });
}

// Returns 0 both for an empty list and for a failure, so a caller that must tell them apart has to
// pass `error`. Its value on entry does not matter, as a local variable is handed to
// createArrayFromTicket.
uint32_t DVKController::arrayCountFromTicket(Ticket* ticket, const char* key, const char* classKey,
                                             int32_t* error) {
    int32_t e = 0;
    DVKArray* array = createArrayFromTicket(ticket, key, classKey, &e);
    uint32_t count = array ? DVK_ArrayGetCount(array) : 0;
    disposeTicketArray(array);
    if (error) {
        *error = e != 0 ? kPrinterResultFailed : kPrinterResultSuccess;
    }
    return count;
}

std::vector<int32_t> DVKController::arrayFromTicket(Ticket* ticket, const char* key,
                                                    const char* classKey, int32_t* error) {
    std::vector<int32_t> values;
    int32_t e = 0;
    DVKArray* array = createArrayFromTicket(ticket, key, classKey, &e);
    // Stricter than eachElement: a missing array is reported as a failure here even when the
    // library gave no error.
    if (e != 0 || !array) {
        if (error) {
            *error = kPrinterResultFailed;
        }
        disposeTicketArray(array);
        return values;
    }
    uint32_t count = DVK_ArrayGetCount(array);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t v = 0;
        if (DVK_ArrayGetSInt32(array, int32_t(i), &v) != kDVKSuccess) {
            e = kPrinterResultFailed;
            // Discards the values read so far, so the caller gets the complete list or an empty
            // one.
            values.clear();
            break;
        }
        values.push_back(v);
    }
    disposeTicketArray(array);
    if (error) {
        *error = e;
    }
    return values;
}

// Searches one interface per call: kind 5 is USB, 4 is Bonjour and 2 is LPR with the four address
// bytes; another kind gives null. The caller disposes the returned list with disposePrinterList.
DVKPrinterList* DVKController::createDVKPrinterList(int32_t kind, const uint8_t address[4],
                                                    const std::vector<std::string>& supportList) {
    DVKSearchKeyList* keys = nullptr;
    if (DVK_SearchKeyListCreate(&keys) != kDVKSuccess) {
        return nullptr;
    }
    for (const auto& key : supportList) {
        // A key that is not UTF-8 is merely left out of the search, whereas a failed append
        // abandons it and releases the key list.
        if (!isUtf8(key)) {
            continue;
        }
        if (DVK_SearchKeyListAppend(keys, key.c_str()) != kDVKSuccess) {
            DVK_SearchKeyListDispose(keys);
            return nullptr;
        }
    }
    // Kept as a lambda so that both rounds search with the same kind, address and keys.
    auto attempt = [&]() -> DVKPrinterList* {
        DVKPrinterList* list = nullptr;
        int32_t rc = kDVKBadParameter;
        if (kind == 5) {
            rc = DVK_PrinterListCreate("USB", nullptr, keys, &list);
        } else if (kind == 4) {
            rc = DVK_PrinterListCreate("Rendezvous", nullptr, keys, &list);
        } else if (kind == 2) {
            DVKLPRSearchParameters p{};
            p.timeout = 0;
            p.useAddress = 1;
            if (address) {
                std::memcpy(p.address, address, 4);
            }
            rc = DVK_PrinterListCreate("PWL_LPR", &p, keys, &list);
        } else {
            return nullptr;
        }
        if (rc != kDVKSuccess) {
            DVK_PrinterListDispose(list);
            return nullptr;
        }
        return list;
    };
    DVKPrinterList* list = attempt();
    // A failed search and an empty one are both repeated, and the empty list is disposed first
    // because `list` is about to be overwritten. The second result is returned as it comes, so the
    // caller may receive null or a list with a count of 0.
    if (!list || DVK_PrinterListGetCount(list) == 0) {
        if (list) {
            DVK_PrinterListDispose(list);
        }
        // A search can miss a printer that is just waking; ask once more.
        list = (kind == 2 || kind == 4 || kind == 5) ? attempt() : nullptr;
    }
    // Has to wait until here, since the second round still uses the keys.
    DVK_SearchKeyListDispose(keys);
    return list;
}

void DVKController::disposePrinterList(DVKPrinterList* list) {
    if (list) {
        DVK_PrinterListDispose(list);
    }
}

uint32_t DVKController::printerListGetCount(DVKPrinterList* list) {
    return list ? DVK_PrinterListGetCount(list) : 0;
}

// Returns the name and, when `address` is given, hands over the entry's address, which the caller
// must dispose. On failure the string is empty and `*address` is null.
std::string DVKController::printerNameAndAddressFromPrinterList(DVKPrinterList* list,
                                                                uint32_t index,
                                                                CLibPrinterAddress** address) {
    if (address) {
        *address = nullptr;
    }
    if (!list) {
        return {};
    }
    // The library bounds the copy to 255 bytes and a NUL.
    char name[256] = {};
    CLibPrinterAddress* found = nullptr;
    if (DVK_PrinterListGetAddress(list, index, name, &found) != kDVKSuccess) {
        DVK_PrinterAddressDispose(found);
        return {};
    }
    name[255] = '\0';
    std::string text(name);
    // An entry with an unreadable name is refused as a whole, so its address is disposed here and
    // not handed out.
    if (!isUtf8(text)) {
        DVK_PrinterAddressDispose(found);
        return {};
    }
    if (address) {
        *address = found;
    } else {
        // The caller asked for the name only, so nobody else would release the address.
        DVK_PrinterAddressDispose(found);
    }
    return text;
}

// Works like strcmp, not like a boolean: 0 means the serials match, 1 that they differ and -1 that
// they cannot be compared. The match is byte for byte, so upper and lower case count as different.
int32_t DVKController::isTargetPrinter(const char* storedSerial, const char* deviceSerial) {
    if (!storedSerial || !deviceSerial || !isUtf8(storedSerial) || !isUtf8(deviceSerial)) {
        return -1;
    }
    return std::strcmp(storedSerial, deviceSerial) == 0 ? 0 : 1;
}

} // namespace pontrel
