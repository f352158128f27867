// Printer lists made by discovery for one connection kind, filtered by the
// caller's search keys.

#include "DVKLibrary/dvk_printer_list.h"
#include "DVKLibrary/dvk_guard.h"

#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_result_map.h"
#include "DVKLibrary/dvk_text.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace dvk;
using orv::pl::Array;
using orv::pl::Dictionary;

// Finds printers of one connection kind, keeps those whose model or name contains a search key,
// and returns them as a list that owns a reference to each address. DVK_PrinterListCreate passes
// the shared environment to createPrinterList, which picks usbList, bonjourList or lprList by IOM
// name. The search functions sit in that environment, so these procedures work with whatever
// searches it holds. Callers create and fill a key list first, read the printer list by index, and
// dispose of both; addresses taken from a list have their own reference and outlive it.
struct DVKSearchKeyListOpaque {
    std::vector<std::string> keys;
};

// Holds one reference to each address.
struct DVKPrinterListOpaque {
    std::vector<CLibPrinterAddress*> addresses;
    ~DVKPrinterListOpaque() {
        for (auto* a : addresses) {
            a->release();
        }
    }
};

struct DVKIOMListOpaque {
    std::vector<std::string> names;
};

namespace dvk {
namespace {

constexpr size_t kKeyMax = 255;
constexpr size_t kNameBufferSize = 256;

// True when `text` contains a usable key (1 to 255 characters).
bool matchesAKey(const std::string& text, const DVKSearchKeyList* keys) {
    // No key list, or one without a usable key, matches nothing; it does not mean "accept
    // everything".
    if (!keys) {
        return false;
    }
    for (const auto& k : keys->keys) {
        // The match is a case-sensitive substring test: "X10" finds "Model X100", but "x10" does
        // not. Lengths are counted in bytes. The empty key must be excluded because find would
        // report it in any text.
        if (!k.empty() && k.size() <= kKeyMax && text.find(k) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A missing or non-string value becomes empty text, which matchesAKey cannot match, so such
// records drop out without a separate test.
std::string stringOf(const Dictionary& record, const char* key) {
    const auto* s = orv::pl::as<orv::pl::String>(record.get(key));
    return s ? s->value() : std::string();
}

// Takes over the caller's reference. A null from a failed init is dropped here, so lists hold no
// null entries and later code can use them unchecked.
void addAddress(std::vector<CLibPrinterAddress*>* result, CLibPrinterAddress* a) {
    if (a) {
        result->push_back(a);
    }
}

// Repeats the search while it succeeds without a matching printer, up to usbTries times with a
// pause between. A failed search ends the loop with its translated code. Running out of tries is a
// success with an empty result, which DVK_PrinterAddressCreate reports as kDVKNoUSBPrinter.
int32_t usbList(DVKSearchKeyList* keys, const PrinterListEnvironment& env,
                std::vector<CLibPrinterAddress*>* result) {
    if (!keys) {
        return kDVKSuccess;
    }
    for (int attempt = 0; attempt < env.usbTries; ++attempt) {
        // A new array for each attempt keeps records of an earlier one from being seen again.
        auto found = orv::pl::make<Array>();
        // A search function that is not set counts as a success with no records; the Bonjour and
        // LPR procedures follow the same rule.
        int32_t rc = env.usbSearch ? env.usbSearch(found.get()) : 0;
        if (rc == 0) {
            for (const auto& r : found->items()) {
                const auto* record = orv::pl::as<Dictionary>(r.get());
                if (!record) {
                    continue;
                }
                CLibPrinterAddress* a = CLibPrinterAddress::initWithIOMName(kIOMUSB, *record);
                // The filter needs the name of the finished address, so the object is made first
                // and must be released when it does not match.
                if (a && matchesAKey(a->printerName(), keys)) {
                    addAddress(result, a);
                } else if (a) {
                    a->release();
                }
            }
            // Another attempt starts only while result is empty, so the same printer cannot be
            // added by two attempts.
            if (!result->empty()) {
                return kDVKSuccess;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(env.usbPauseMs));
        if (rc != 0) {
            return LocalSearchErrorCodeToLibErrorCode(rc);
        }
    }
    return kDVKSuccess;
}

int32_t bonjourList(DVKSearchKeyList* keys, const PrinterListEnvironment& env,
                    std::vector<CLibPrinterAddress*>* result) {
    if (!keys) {
        return kDVKSuccess;
    }
    auto found = orv::pl::make<Array>();
    int32_t rc = env.bonjourSearch ? env.bonjourSearch(found.get()) : 0;
    if (rc != 0) {
        return LocalSearchErrorCodeToLibErrorCode(rc);
    }
    for (const auto& r : found->items()) {
        const auto* record = orv::pl::as<Dictionary>(r.get());
        // Here the filter reads the record itself, before an address is made, so rejected records
        // leave nothing to release.
        if (!record || !record->get("MODEL:") || !matchesAKey(stringOf(*record, "MODEL:"), keys)) {
            continue;
        }
        addAddress(result, CLibPrinterAddress::initWithIOMName(kIOMBonjour, *record));
    }
    return kDVKSuccess;
}

// The search delivers bare IPv4 numbers, so each one is turned into a device URI and asked for its
// model before the keys can be applied. The query runs once per record, which makes this the step
// whose cost grows with the number of devices found.
int32_t lprList(const DVKLPRSearchParameters* parameters, DVKSearchKeyList* keys,
                const PrinterListEnvironment& env, std::vector<CLibPrinterAddress*>* result) {
    auto found = orv::pl::make<Array>();
    int32_t rc = env.lprSearch ? env.lprSearch(parameters, found.get()) : 0;
    if (rc != 0) {
        return LocalSearchErrorCodeToLibErrorCode(rc);
    }
    for (const auto& r : found->items()) {
        const auto* record = orv::pl::as<Dictionary>(r.get());
        const auto* number =
            record ? orv::pl::as<orv::pl::Integer>(record->get("PrinterAddress")) : nullptr;
        if (!number) {
            continue;
        }
        auto v = uint32_t(number->value());
        std::string dotted = std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) +
                             "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
        // The probe exists only to derive the device URI for the query. It is released right
        // after, and the address for the list is built separately from a record that includes the
        // model.
        CLibPrinterAddress* probe =
            CLibPrinterAddress::initWithIOMName(kIOMLPR, dotted.c_str(), nullptr, nullptr);
        if (!probe) {
            continue;
        }
        std::string model;
        bool ok = env.modelQuery && env.modelQuery(*probe->storedDeviceURI(), &model);
        probe->release();
        // A device that does not answer, or answers with text that is too long or not ASCII, is
        // skipped without failing the whole search. Keys are compared with the bare model, before
        // the dotted address is added to it.
        if (!ok || model.size() > 255 || !isASCII(model) || !matchesAKey(model, keys)) {
            continue;
        }
        auto entry = orv::pl::make<Dictionary>();
        // Values from 0x80000000 up become negative here but keep the same 32 bits, the form that
        // the cast at the top of the loop also accepts.
        entry->set("PrinterAddress", orv::pl::num(int32_t(v)));
        entry->set("MODEL:", orv::pl::str(model + " (" + dotted + ")"));
        addAddress(result, CLibPrinterAddress::initWithIOMName(kIOMLPR, *entry));
    }
    return kDVKSuccess;
}

} // namespace

// Stores a list in out only on success and leaves it untouched on an error. An empty list is a
// success, and null keys lead to one when the search itself does not fail.
int32_t createPrinterList(const char* iomName, const DVKLPRSearchParameters* parameters,
                          DVKSearchKeyList* keys, DVKPrinterList** out,
                          const PrinterListEnvironment& env) {
    if (!iomName || !out) {
        return kDVKBadParameter;
    }
    const int64_t type = CLibPrinterAddress::localPrinterConnectionTypeWithIOMName(iomName);
    // LPR discovery needs its search parameters, so this is refused before any search starts; the
    // other kinds ignore them.
    if (type == kConnectionLPR && !parameters) {
        return kDVKBadParameter;
    }
    std::vector<CLibPrinterAddress*> result;
    int32_t rc;
    switch (type) {
    case kConnectionUSB:
        rc = usbList(keys, env, &result);
        break;
    case kConnectionBonjour:
        rc = bonjourList(keys, env, &result);
        break;
    case kConnectionLPR:
        rc = lprList(parameters, keys, env, &result);
        break;
    // LPRv6 has no discovery branch and ends here; DVK_PrinterAddressCreate can still make such an
    // address from a name.
    default:
        return kDVKIOMNotSupported;
    }
    auto* list = new DVKPrinterListOpaque;
    list->addresses = std::move(result);
    // The list already owns whatever was collected, so deleting it is enough to release those
    // addresses on the error path.
    if (rc != kDVKSuccess) {
        delete list;
        return rc;
    }
    *out = list;
    return kDVKSuccess;
}

} // namespace dvk

// Takes over one reference per address, so the caller must not release them afterwards. The
// destructor does not test for null, so the entries must not be null.
DVKPrinterList* dvk::makePrinterList(std::vector<CLibPrinterAddress*> addresses) {
    auto* list = new DVKPrinterListOpaque;
    list->addresses = std::move(addresses);
    return list;
}

int32_t DVK_SearchKeyListCreate(DVKSearchKeyList** out) {
    return guardedCall([&]() -> int32_t {
        if (!out) {
            return kDVKBadParameter;
        }
        *out = new DVKSearchKeyListOpaque;
        return kDVKSuccess;
    });
}

// The key is copied, so the caller may free its string at once. Empty or overlong keys are
// accepted here but ignored later by matchesAKey.
int32_t DVK_SearchKeyListAppend(DVKSearchKeyList* list, const char* key) {
    return guardedCall([&]() -> int32_t {
        if (!list || !key) {
            return kDVKBadParameter;
        }
        std::string k(key);
        if (!isUTF8(k)) {
            return kDVKNoMemory;
        }
        list->keys.push_back(std::move(k));
        return kDVKSuccess;
    });
}

void DVK_SearchKeyListDispose(DVKSearchKeyList* list) {
    guardedVoid([&] { delete list; });
}

int32_t DVK_PrinterListCreate(const char* iomName, const DVKLPRSearchParameters* parameters,
                              DVKSearchKeyList* keys, DVKPrinterList** out) {
    return guardedCall([&]() -> int32_t {
        return createPrinterList(iomName, parameters, keys, out, printerListEnvironment());
    });
}

uint32_t DVK_PrinterListGetCount(DVKPrinterList* list) {
    return guardedValue<uint32_t>(
        0u, [&]() -> uint32_t { return list ? uint32_t(list->addresses.size()) : 0; });
}

// Both outputs are optional. A name buffer must hold 256 bytes, since no size is passed. An
// address handed out has its own reference, which the caller gives back with
// DVK_PrinterAddressDispose.
int32_t DVK_PrinterListGetAddress(DVKPrinterList* list, uint32_t index, char* name,
                                  CLibPrinterAddress** address) {
    return guardedCall([&]() -> int32_t {
        if (!list || index >= list->addresses.size()) {
            return kDVKBadParameter;
        }
        CLibPrinterAddress* a = list->addresses[index];
        int32_t rc = kDVKSuccess;
        if (name) {
            // Names from discovery can be far longer than the caller's buffer
            // (USB model texts reach 1 KB): copy at most 255 bytes, cut at a
            // character boundary.
            std::string n = a->printerName();
            if (!isUTF8(n)) {
                rc = kDVKNoMemory;
            } else {
                size_t len = std::min(n.size(), kNameBufferSize - 1);
                // Steps back while the first byte left out is a UTF-8 continuation byte. If a
                // two-byte character starts at byte 254 of a 300-byte name, len goes from 255 to
                // 254 and the character is dropped whole. Names of up to 255 bytes skip the loop.
                while (len > 0 && len < n.size() &&
                       (static_cast<unsigned char>(n[len]) & 0xC0) == 0x80) {
                    --len;
                }
                std::memcpy(name, n.data(), len);
                name[len] = '\0';
            }
        }
        if (address) {
            a->retain();
            *address = a;
        }
        return rc;
    });
}

void DVK_PrinterListDispose(DVKPrinterList* list) {
    guardedVoid([&] { delete list; });
}

// Network kinds are built directly from the given text. A USB address cannot be made from a name
// alone, so the name becomes a search key and the first match is returned.
int32_t DVK_PrinterAddressCreate(const char* iomName, const char* printerName,
                                 const char* serviceType, const char* domain,
                                 CLibPrinterAddress** out) {
    return guardedCall([&]() -> int32_t {
        if (!iomName || !printerName || !out) {
            return kDVKBadParameter;
        }
        const int64_t type = CLibPrinterAddress::localPrinterConnectionTypeWithIOMName(iomName);
        // A Bonjour name identifies a printer only together with its service type and domain; the
        // other kinds may leave these null.
        if (type == kConnectionBonjour && (!serviceType || !domain)) {
            return kDVKBadParameter;
        }
        if (type == kConnectionBonjour || type == kConnectionLPR || type == kConnectionLPRv6) {
            CLibPrinterAddress* a =
                CLibPrinterAddress::initWithIOMName(iomName, printerName, serviceType, domain);
            if (!a) {
                return kDVKNoMemory;
            }
            *out = a;
            return kDVKSuccess;
        }
        if (type != kConnectionUSB) {
            return kDVKIOMNotSupported;
        }
        // This key list lives on the stack and is only borrowed by the search, so it needs no
        // dispose call. The name works as a substring, so a partial name can match too.
        DVKSearchKeyListOpaque keys;
        keys.keys.push_back(printerName);
        DVKPrinterList* list = nullptr;
        int32_t rc = DVK_PrinterListCreate(kIOMUSB, nullptr, &keys, &list);
        if (rc != kDVKSuccess) {
            return rc;
        }
        if (list->addresses.empty()) {
            delete list;
            return kDVKNoUSBPrinter;
        }
        CLibPrinterAddress* first = list->addresses.front();
        // Retain must come before the delete: the list's destructor drops its reference, and
        // without this one the address could be destroyed before it is returned.
        first->retain();
        delete list;
        *out = first;
        return kDVKSuccess;
    });
}

void DVK_PrinterAddressDispose(CLibPrinterAddress* address) {
    guardedVoid([&] {
        if (address) {
            address->release();
        }
    });
}

int32_t DVK_IOMListCreate(DVKIOMList** out) {
    return guardedCall([&]() -> int32_t {
        if (!out) {
            return kDVKBadParameter;
        }
        *out = new DVKIOMListOpaque{{kIOMUSB, kIOMBonjour, kIOMLPR, kIOMLPRv6}};
        return kDVKSuccess;
    });
}

uint32_t DVK_IOMListGetCount(DVKIOMList* list) {
    return guardedValue<uint32_t>(
        0u, [&]() -> uint32_t { return list ? uint32_t(list->names.size()) : 0; });
}

// The name is copied with its NUL and no size is passed, so the caller's buffer must have room for
// the longest IOM name in the list.
int32_t DVK_IOMListGetName(DVKIOMList* list, uint32_t index, char* out) {
    return guardedCall([&]() -> int32_t {
        if (!list || !out || index >= list->names.size()) {
            return kDVKBadParameter;
        }
        const std::string& n = list->names[index];
        std::memcpy(out, n.c_str(), n.size() + 1);
        return kDVKSuccess;
    });
}

void DVK_IOMListDispose(DVKIOMList* list) {
    guardedVoid([&] { delete list; });
}
