// Printer addresses: the display name, device URI and connection type by
// which the library names a printer, and their archived form.
#pragma once

#include "linkora/DVKLibrary.h"
#include "plist/pl_value.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dvk {

// Connection types.
enum : int64_t {
    kConnectionUSB = 0,
    kConnectionLPR = 1,
    kConnectionLPRv6 = 2,
    kConnectionBonjour = 3,
    kConnectionInvalid = 4,
};

// IOM names.
inline constexpr const char kIOMUSB[] = "USB";
inline constexpr const char kIOMLPR[] = "PWL_LPR";
inline constexpr const char kIOMLPRv6[] = "PWL_LPRV6";
inline constexpr const char kIOMBonjour[] = "Rendezvous";

inline constexpr const char kArchiveClass[] = "CLibPrinterAddress";

// Resolves a Bonjour service name into a discovery record; replaceable so
// tests need no multicast.
using BonjourResolver = orv::pl::Ref<orv::pl::Dictionary> (*)(const char* serviceName);
void setBonjourResolverForTesting(BonjourResolver resolver);

} // namespace dvk

struct CLibPrinterAddress {
public:
    // Address from a name (an address text for the LPR kinds, the service
    // name for Bonjour); null when no name or, except for Bonjour, no URI.
    static CLibPrinterAddress* initWithIOMName(const char* iomName, const char* printerName,
                                               const char* serviceType, const char* domain);
    // Address from a discovery record; null unless name and URI are present.
    static CLibPrinterAddress* initWithIOMName(const char* iomName,
                                               const orv::pl::Dictionary& record);
    // Takes the values as given; null without a name, or without a URI unless type 3.
    static CLibPrinterAddress* initWithConnectionType(int64_t type, const std::string& printerName,
                                                      const std::optional<std::string>& deviceURI);
    // Reads the archived form; null when it is not a valid archive of an address.
    static CLibPrinterAddress* initWithArchive(const uint8_t* bytes, size_t length);

    void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }

    static int64_t localPrinterConnectionTypeWithIOMName(const char* iomName);
    static std::optional<std::string> deviceURIWithConnectionType(int64_t type,
                                                                  const char* printerName);
    static std::optional<std::string> deviceURIWithIPv4PrinterName(const char* name);
    static std::optional<std::string> deviceURIWithIPv6PrinterName(const char* name);
    static std::optional<std::string>
    deviceURIWithConnectionType(int64_t type, const orv::pl::Dictionary* record);

    // The device URI; a Bonjour address without one is resolved first.
    std::optional<std::string> deviceURI();
    // The stored URI as it is, without resolving.
    std::optional<std::string> storedDeviceURI() const;
    void setDeviceURI(std::optional<std::string> uri);
    // The device URI as a C string owned by the address; null when none.
    const char* printerIdentifier();
    std::string printerName() const;
    void setPrinterName(std::string name);
    int64_t connectionType() const { return connectionType_; }
    void setConnectionType(int64_t type) { connectionType_ = type; }
    // {"MODEL:", "printer URI", "connectionType"}, ending at the first missing value.
    orv::pl::Ref<orv::pl::Dictionary> printerAddress();
    // The archived form (keys "_printerName", "_deviceURI", "_connectionType").
    bool encodeWithCoder(std::vector<uint8_t>* out) const;

private:
    CLibPrinterAddress() = default;
    ~CLibPrinterAddress() = default;

    std::atomic<int> refs_{1};
    mutable std::mutex lock_;
    std::string printerName_;
    std::optional<std::string> deviceURI_;
    std::string identifier_; // backing store of printerIdentifier()
    int64_t connectionType_ = dvk::kConnectionInvalid;
};
