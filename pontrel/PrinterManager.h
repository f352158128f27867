// One printer as the plug-in sees it: how to reach it, its device-service
// address, the open administration session and job connection, and the
// ticket objects that ask it questions.
#pragma once

#include "Calibtation.h"
#include "ColorimetryData.h"
#include "JobManager.h"
#include "PrinterMode.h"
#include "PrinterStatus.h"
#include "pontrel/Pontrel.h"

#include <cstdint>
#include <string>

namespace pontrel {

// Size of the serial buffer (64 bytes and a NUL).
constexpr size_t kSerialBufferSize = 65;

// The connection types of a connection description.
constexpr const char kTypeSystemInstalled[] = "System_Installed";

class PrinterManager {
public:
    // Keeps `dvk` (not owned); a null info describes an unknown printer.
    PrinterManager(const s_prnConnectionInfo* info, DVKController* dvk);
    // Aborts an open job connection, closes an open session, disposes the address.
    ~PrinterManager();

    PrinterManager(const PrinterManager&) = delete;
    PrinterManager& operator=(const PrinterManager&) = delete;

    // ---- address
    // Builds the device-service address: 0, 8 (none, or a USB printer with
    // the stored serial not found) or 28 (a USB search is not possible now).
    int32_t createPrinterAddress();
    bool isAddressCreated() const { return address_ != nullptr; }
    void disposePrinterAddress();

    // ---- sessions
    // 8 without an address or after the wrapper's tries; an open session is
    // kept and reused rather than replaced.
    int32_t openAdminPort();
    // Closes the session when one is open; always 0.
    int32_t closeAdminPort();
    bool isAdminOpen() const { return link_.context != nullptr; }

    // ---- job connection
    // One block of a job; `size` in: bytes offered, out: bytes taken. Flags:
    // 1 more follows, 16 last block, 256 abort the open job.
    int32_t jobsend(const void* data, uint32_t* size, uint32_t flag);
    bool isJobOpen() const { return jobContext_ != nullptr; }

    // ---- questions (a session must be open)
    int32_t changeMode(int32_t which, int32_t* result);
    int32_t jobCancel(int32_t jobHandle);
    int32_t jobInfo(s_jobInfo** list, int32_t* count);
    void deleteJobInfo() { jobs_.deleteJobInfo(); }
    int32_t jobRemainTime(int32_t* remain);
    int32_t jobCompleateInfo(s_jobCompleteInfo* out);
    int32_t mitMediaInfo(s_mit_media_info** list, int32_t* count);
    int32_t calibrationInfo(int32_t mediaTypeEx, int32_t lcdLanguage, int32_t mode,
                            s_calibration* out);

    PrinterStatus& status() { return status_; }
    PrinterMode& mode() { return mode_; }
    JobManager& jobs() { return jobs_; }
    ColorimetryData& colorimetry() { return colorimetry_; }
    Calibtation& calibration() { return calibration_; }

    // ---- names and reachability
    uint16_t interfaceType() const { return interface_; }
    const char* connectionName() const { return connectionName_; }
    const char* printerObjectName() const { return objectName_; }
    const char* serialName() const { return serialName_; }
    CLibPrinterAddress* printerAddress() const { return address_; }
    // Zeroes the record, then the object name, "_printer._tcp." and "local.".
    void bonjourInfo(s_bonjour* out) const;
    // Pings the object name: IPv4 within v4TimeOut seconds, IPv6 within
    // v6TimeOut; NO for any other interface.
    bool checkWithIP(int16_t v4TimeOut, int16_t v6TimeOut) const;
    // Pings `address`: IPv4 (v4TimeOut) when it contains ".", else IPv6 (v6TimeOut).
    static bool checkBonjourWithIP(const char* address, int16_t v4TimeOut, int16_t v6TimeOut);
    // Records this printer in the print monitor's preferences under
    // `queueName` and brings the monitor up.
    void launchValkore(const char* queueName) const;

private:
    // Looks for the USB printer with the stored serial among the printers
    // matching the object name: 0 with the address kept, 8 or 28.
    int32_t createPrinterAddressUseListCreate();
    // Reads the serial of the printer at `address_` through a session of its
    // own and compares it with the stored one: 0 equal, 1 different, 8 when
    // no session opens or nothing can be read, -1 when not comparable.
    int32_t compareSerialOfAddress();

    DVKController* dvk_;
    PrinterLink link_;
    CLibContext* jobContext_ = nullptr;
    bool createWithURI_ = false;
    std::string uri_;
    bool hasURI_ = false;
    CLibPrinterAddress* address_ = nullptr;
    char connectionName_[kPrinterNameBufferSize] = {};
    char objectName_[kPrinterNameBufferSize] = {};
    char serialName_[kSerialBufferSize] = {};
    uint16_t interface_ = kPrinterInterfaceUnknown;
    PrinterStatus status_{link_};
    PrinterMode mode_{link_};
    JobManager jobs_{link_};
    ColorimetryData colorimetry_{link_};
    Calibtation calibration_{link_};
};

} // namespace pontrel
