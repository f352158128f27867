/*
 * Turns an I/O module name, together with a printer name or a discovery record, into a connection
 * type and device URI, and converts the resulting address to and from a keyed archive. A Bonjour
 * address may exist without a URI; deviceURI() then resolves it by name on first use and stores
 * the result. Both printerIdentifier() and printerAddress() go through that call and can therefore
 * block on the network, whereas archiving reads only what is stored. One mutex guards the name,
 * URI and identifier text, and is never held during resolution.
 */
#include "DVKLibrary/dvk_address.h"

#include "DVKLibrary/bonjour_search.h"
#include "DVKLibrary/dvk_text.h"
#include "archive/keyed_archive.h"

#include <cstring>

using orv::pl::Dictionary;

namespace dvk {
namespace {

// The address of a function does not carry its default arguments, so this wrapper supplies the
// default search environment.
orv::pl::Ref<Dictionary> defaultResolver(const char* serviceName) {
    return bonjourPrinterAddress(serviceName);
}

// Read by deviceURI() without a lock, so it should be replaced only while no address is being
// resolved.
BonjourResolver g_resolver = &defaultResolver;

} // namespace

void setBonjourResolverForTesting(BonjourResolver resolver) {
    // Null restores the real network search.
    g_resolver = resolver ? resolver : &defaultResolver;
}

} // namespace dvk

using namespace dvk;

// Matching is exact and case-sensitive. Null or an unknown name gives kConnectionInvalid, for
// which no URI can be built, so both initWithIOMName forms then return null.
int64_t CLibPrinterAddress::localPrinterConnectionTypeWithIOMName(const char* iomName) {
    if (!iomName) {
        return kConnectionInvalid;
    }
    if (std::strcmp(iomName, kIOMUSB) == 0) {
        return kConnectionUSB;
    }
    if (std::strcmp(iomName, kIOMLPR) == 0) {
        return kConnectionLPR;
    }
    if (std::strcmp(iomName, kIOMLPRv6) == 0) {
        return kConnectionLPRv6;
    }
    if (std::strcmp(iomName, kIOMBonjour) == 0) {
        return kConnectionBonjour;
    }
    return kConnectionInvalid;
}

std::optional<std::string> CLibPrinterAddress::deviceURIWithIPv4PrinterName(const char* name) {
    if (!name || !isUTF8(name)) {
        return std::nullopt;
    }
    return std::string("lpd://") + name + "/";
}

std::optional<std::string> CLibPrinterAddress::deviceURIWithIPv6PrinterName(const char* name) {
    if (!name || !isUTF8(name)) {
        return std::nullopt;
    }
    // The brackets keep the colons of an IPv6 address from being read as a port separator.
    return std::string("lpd://[") + name + "]/";
}

// A bare name is enough only for the two LPR types. USB has to come from a discovery record, and
// Bonjour gets its URI later through deviceURI().
std::optional<std::string> CLibPrinterAddress::deviceURIWithConnectionType(int64_t type,
                                                                           const char* name) {
    switch (type) {
    case kConnectionLPR:
        return deviceURIWithIPv4PrinterName(name);
    case kConnectionLPRv6:
        return deviceURIWithIPv6PrinterName(name);
    default:
        return std::nullopt;
    }
}

// Builds the URI from the record's "PrinterAddress", which must be a string except for LPR, where
// an integer is accepted too. Null, a missing entry or another kind gives no URI.
std::optional<std::string>
CLibPrinterAddress::deviceURIWithConnectionType(int64_t type, const Dictionary* record) {
    if (!record) {
        return std::nullopt;
    }
    orv::pl::Object* address = record->get("PrinterAddress");
    if (!address) {
        return std::nullopt;
    }
    const auto* text = orv::pl::as<orv::pl::String>(address);
    switch (type) {
    case kConnectionUSB:
        return text ? std::optional(std::string("usb://") + text->value()) : std::nullopt;
    case kConnectionLPR: {
        if (text) {
            return std::string("lpd://") + text->value() + "/";
        }
        const auto* n = orv::pl::as<orv::pl::Integer>(address);
        if (!n) {
            return std::nullopt;
        }
        // The low 32 bits are read as an IPv4 address with the highest byte first: 0x01020304
        // gives the octets 1, 2, 3 and 4.
        auto v = uint32_t(n->value());
        return "lpd://" + std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
               std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF) + "/";
    }
    case kConnectionLPRv6:
        return text ? std::optional(std::string("lpd://[") + text->value() + "]/") : std::nullopt;
    case kConnectionBonjour:
        // Discovery text already carries its "net:" or "net6:" prefix, which stays in the URI, as
        // it does in deviceURI().
        return text ? std::optional(std::string("dnssd://") + text->value()) : std::nullopt;
    default:
        return std::nullopt;
    }
}

// The last two arguments are ignored. The caller owns the returned object.
CLibPrinterAddress* CLibPrinterAddress::initWithIOMName(const char* iomName,
                                                        const char* printerName, const char*,
                                                        const char*) {
    if (!printerName || !isUTF8(printerName)) {
        return nullptr;
    }
    int64_t type = localPrinterConnectionTypeWithIOMName(iomName);
    auto uri = deviceURIWithConnectionType(type, printerName);
    // Bonjour may go on without a URI because the name alone can be resolved later.
    if (!uri && type != kConnectionBonjour) {
        return nullptr;
    }
    auto* a = new CLibPrinterAddress;
    a->connectionType_ = type;
    a->printerName_ = printerName;
    a->deviceURI_ = uri;
    return a;
}

CLibPrinterAddress* CLibPrinterAddress::initWithIOMName(const char* iomName,
                                                        const Dictionary& record) {
    int64_t type = localPrinterConnectionTypeWithIOMName(iomName);
    // Bonjour records are named by service, the others by model, so a Bonjour record whose TXT
    // data held no model is still usable.
    const auto* name = orv::pl::as<orv::pl::String>(
        record.get(type == kConnectionBonjour ? "ServiceName" : "MODEL:"));
    auto uri = deviceURIWithConnectionType(type, &record);
    // Here even Bonjour needs a URI, so a discovery record without a reachable address is
    // rejected.
    if (!name || !uri) {
        return nullptr;
    }
    auto* a = new CLibPrinterAddress;
    a->connectionType_ = type;
    a->printerName_ = name->value();
    a->deviceURI_ = uri;
    return a;
}

CLibPrinterAddress*
CLibPrinterAddress::initWithConnectionType(int64_t type, const std::string& printerName,
                                           const std::optional<std::string>& deviceURI) {
    // Only the presence of the URI is checked, not whether it fits the type.
    if (printerName.empty() || (!deviceURI && type != kConnectionBonjour)) {
        return nullptr;
    }
    auto* a = new CLibPrinterAddress;
    a->connectionType_ = type;
    a->printerName_ = printerName;
    a->deviceURI_ = deviceURI;
    return a;
}

CLibPrinterAddress* CLibPrinterAddress::initWithArchive(const uint8_t* bytes, size_t length) {
    auto root = orv::archive::unarchive(bytes, length, {kArchiveClass});
    const auto* object = orv::pl::as<Dictionary>(root.get());
    if (!object || orv::archive::classOf(object) != kArchiveClass) {
        return nullptr;
    }
    const auto* name = orv::archive::stringField(*object, "_printerName");
    // A missing URI is accepted, since an unresolved Bonjour address is archived without one, but
    // a URI of the wrong kind rejects the archive.
    if (!name ||
        (object->contains("_deviceURI") && !orv::archive::stringField(*object, "_deviceURI"))) {
        return nullptr;
    }
    // Stays 0 when the archive has no type entry.
    int64_t type = 0;
    if (object->contains("_connectionType") &&
        !orv::archive::integerField(*object, "_connectionType", &type)) {
        return nullptr;
    }
    std::optional<std::string> uri;
    if (const auto* u = orv::archive::stringField(*object, "_deviceURI")) {
        uri = u->value();
    }
    // Decoding checks kinds; the values are taken as they were archived.
    auto* a = new CLibPrinterAddress;
    a->connectionType_ = type;
    a->printerName_ = name->value();
    a->deviceURI_ = uri;
    return a;
}

// Returns a copy taken under the lock and never starts a resolution.
std::optional<std::string> CLibPrinterAddress::storedDeviceURI() const {
    std::lock_guard<std::mutex> g(lock_);
    return deviceURI_;
}

std::optional<std::string> CLibPrinterAddress::deviceURI() {
    std::optional<std::string> uri = storedDeviceURI();
    if (uri || connectionType_ != kConnectionBonjour) {
        return uri;
    }
    // The lock is free here on purpose: printerName() takes it itself, and the resolver may run
    // for many seconds. Two threads can therefore resolve at the same time, and the later store
    // wins, also over a setDeviceURI() made meanwhile.
    std::string name = printerName();
    orv::pl::Ref<Dictionary> record = g_resolver(name.c_str());
    const auto* text =
        record ? orv::pl::as<orv::pl::String>(record->get("PrinterAddress")) : nullptr;
    if (!text) {
        return std::nullopt; // the next use tries again
    }
    uri = "dnssd://" + text->value();
    std::lock_guard<std::mutex> g(lock_);
    deviceURI_ = uri;
    return uri;
}

void CLibPrinterAddress::setDeviceURI(std::optional<std::string> uri) {
    std::lock_guard<std::mutex> g(lock_);
    deviceURI_ = std::move(uri);
}

const char* CLibPrinterAddress::printerIdentifier() {
    // Fetched before locking, because deviceURI() takes the same non-recursive mutex and would
    // deadlock below.
    auto uri = deviceURI();
    if (!uri) {
        return nullptr;
    }
    std::lock_guard<std::mutex> g(lock_);
    // The returned pointer refers to this member, so it lasts only until the next call on this
    // object or its destruction; callers that need it longer must copy it.
    identifier_ = *uri;
    return identifier_.c_str();
}

std::string CLibPrinterAddress::printerName() const {
    std::lock_guard<std::mutex> g(lock_);
    return printerName_;
}

void CLibPrinterAddress::setPrinterName(std::string name) {
    std::lock_guard<std::mutex> g(lock_);
    printerName_ = std::move(name);
}

orv::pl::Ref<Dictionary> CLibPrinterAddress::printerAddress() {
    auto d = orv::pl::make<Dictionary>();
    d->set("MODEL:", orv::pl::str(printerName()));
    auto uri = deviceURI();
    // The type is written only together with a URI; an unresolved address yields just the model
    // entry.
    if (uri) {
        d->set("printer URI", orv::pl::str(*uri));
        d->set("connectionType", orv::pl::num(connectionType_));
    }
    return d;
}

bool CLibPrinterAddress::encodeWithCoder(std::vector<uint8_t>* out) const {
    auto object = orv::archive::makeObject(kArchiveClass);
    object->set("_printerName", orv::pl::str(printerName()));
    // The stored value is used so that archiving does not start a network search; a Bonjour
    // address restored without a URI resolves on its first use.
    if (auto uri = storedDeviceURI()) {
        object->set("_deviceURI", orv::pl::str(*uri));
    }
    object->set("_connectionType", orv::pl::num(connectionType_));
    return orv::archive::archive(*object, out);
}
