// The applications' object for one printer: it owns one handle of the
// printer controller plug-in and turns every printer question and command
// into a call through the plug-in loader's wrappers. Most methods forward
// their arguments and the open flag unchanged and return the plug-in's
// PrinterResultCode; the operator adds the chunked job send, a one-job
// summary of the job list, the tray tests, the printer's language code, the
// time-outs from the settings and a bound check of the colorimetry block.
//
// Data the plug-in returns by pointer (detail codes, jobs, sensor texts,
// colorimetry, media table, search result) stays the plug-in's until the
// matching delete call, the next call of the same kind or the operator's
// end: copy it out before another call on the same operator.
//
// The operator takes no lock; the plug-in serialises calls on one handle.
#pragma once

#include "pontrel/Pontrel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orv::app {

// How a job file is handed to the printer.
struct JobSendTuning {
    uint32_t oneTimeSize = 65535;       // bytes offered per call
    uint32_t retryCount = 100;          // calls in a row that may take nothing
    uint32_t sleepMicroseconds = 20000; // pause after every call that succeeded

    // The values of the settings manager of the running program.
    static JobSendTuning fromSettings();
};

class DVKOperator {
public:
    // Codes the operator adds to the plug-in's PrinterResultCode values.
    static constexpr PrinterResultCode kJobSendAborted =
        20; // the printer took nothing for too long
    // An unreadable, empty or over-long job file (the plug-in is not called).
    static constexpr PrinterResultCode kJobFileUnusable = kPrinterResultBadArgument;
    // A colorimetry block whose records run past its size.
    static constexpr PrinterResultCode kColorimetryMalformed = kPrinterResultFailed;

    // The pause between job blocks; tests pass one that does not sleep.
    using Pause = std::function<void(uint32_t microseconds)>;

    // A device operator with a new plug-in handle; nothing when the plug-in is
    // not loaded or cannot make a handle.
    static std::unique_ptr<DVKOperator> create();
    // Disposes the printer address and the plug-in handle.
    ~DVKOperator();
    DVKOperator(const DVKOperator&) = delete;
    DVKOperator& operator=(const DVKOperator&) = delete;

    // ---- printer address
    // 0 at once when an address exists; otherwise hands `info` to the plug-in
    // and returns the address creation's code.
    PrinterResultCode createPrinterAddress(const s_prnConnectionInfo* info);
    bool isAddressCreated() const;
    // Disposes the address when there is one.
    void printerAddressDispose();

    // ---- media, identity and sensor
    PrinterResultCode loadedMediaInfo(s_media* out, bool openflag);
    PrinterResultCode basicInformation(s_prnBasicInfo* out, bool openflag);
    PrinterResultCode sensorInfomation(s_sensorInfo* out, bool openflag);
    void deleteSensorInfomation();
    // True when `media` is a roll tray (201, 202, 203, 211) with load status 1.
    static bool isLoadedRollTray(const s_media& media);
    // True when `media` is a manual tray (7, 18, 19, 20) with load status 1.
    static bool isLoadedManualTray(const s_media& media);
    int32_t printerInterfaceType() const;
    // The connection name ("USB", "Bonjour", "FIREWIRE" or the IP address);
    // nothing when the plug-in gives none.
    std::optional<std::string> printerConnectionName() const;
    // The address object name; nothing when the plug-in gives none.
    std::optional<std::string> printerObjectName() const;

    // ---- state
    // 4 for a null record, otherwise the plug-in's answer.
    PrinterResultCode PrinterAllStatus(s_printerState* out, bool openflag);
    PrinterResultCode CheckPrinterIdleState(int32_t* state, bool openflag);
    PrinterResultCode CheckPrinerStatus(int32_t* detailCode, bool openflag);
    // The list stays the plug-in's until DeletePrinterDetailCode.
    PrinterResultCode PrinterDetailCodeList(int32_t** list, int32_t* count, bool openflag);
    void DeletePrinterDetailCode();
    PrinterResultCode CheckPrinterOnline(uint8_t* online, bool openflag);
    PrinterResultCode CheckPrinterMode(int32_t* mode, bool openflag);
    PrinterResultCode CheckUnitState(int32_t* state, bool openflag);
    PrinterResultCode CheckUnitAvailable(uint8_t* available, bool openflag);
    PrinterResultCode CheckInkLinger(int32_t* inkState, bool openflag);
    PrinterResultCode ComponentInfo(int32_t* detailCode, int32_t* state, int32_t* reason,
                                    bool openflag);
    // Measurement mode on (`on`) or off; `result` 1 when done.
    PrinterResultCode ChangeMode(bool on, int32_t* result, bool openflag);

    // ---- jobs
    // Sends the job file at `path` in blocks, with the settings' tuning.
    PrinterResultCode jobSend(const std::string& path);
    // The same with the given tuning and pause between blocks.
    PrinterResultCode jobSend(const std::string& path, const JobSendTuning& tuning,
                              const Pause& pause);
    PrinterResultCode jobCancelWithHandle(int32_t jobHandle, bool openflag);
    // The list stays the plug-in's until deleteJobInfo.
    PrinterResultCode jobInfo(s_jobInfo** list, int32_t* count, bool openflag);
    void deleteJobInfo();
    // The first job's handle, reason and state (0 when there is none) and the
    // job count; 4 when one of the first three is null.
    PrinterResultCode jobInfo(int32_t* jobHandle, int32_t* reason, int32_t* state,
                              int32_t* jobCount, bool openflag);
    PrinterResultCode jobRemainTime(int32_t* remain, bool openflag);
    PrinterResultCode JobCompleatedInfo(s_jobCompleteInfo* out, bool openflag);

    // ---- measured data
    // The printer's colorimetry block and its size, checked: a block whose
    // chart records run past the size is refused (7; `data` null, `size` 0).
    PrinterResultCode ColorVerifyData(const void** data, int32_t* size, bool openflag);
    void disposeVerifyDataOfPrinter();
    // The table stays the plug-in's until disposeMitMediaInfo.
    PrinterResultCode mitMediaInfo(s_mit_media_info** list, int32_t* count, bool openflag);
    void disposeMitMediaInfo();

    // ---- calibration and colour check
    PrinterResultCode calibrationInfo(int32_t mediaType, int32_t lang, int32_t mode, bool openflag,
                                      s_calibration* out);
    PrinterResultCode executeAdminOpen();
    PrinterResultCode executeAdminClose();
    PrinterResultCode calibrationSchedule(s_cchk_schedule* out, bool openflag);
    PrinterResultCode setCalibrationSchedule(s_cchk_schedule schedule, bool openflag);
    PrinterResultCode calibrationAdjust(uint8_t* adjust, bool openflag);
    PrinterResultCode executeCalibration(int32_t kind, bool openflag);
    PrinterResultCode abortCalibration(int32_t kind, bool openflag);
    PrinterResultCode calibrationStatus(int32_t* status, int32_t* progress, bool openflag);
    PrinterResultCode deltaESetting(s_cchk_deltae* out, bool openflag);
    PrinterResultCode setDeltaESetting(s_cchk_deltae setting, bool openflag);

    // ---- existence and search
    // Whether the printer's IP address answers an echo request within the
    // settings' time-outs.
    bool checkExistPrinterForIPAddress();
    void bonjourPrinterInfomation(s_bonjour* out);
    // Whether `address` answers an echo request; NO without asking the
    // plug-in when `address` is not an IP address literal.
    bool checkExistPrinterWithAddressStr(const std::string& address);
    bool canUSBSearch();
    // The search result (size bytes), the plug-in's until
    // deleteSearchPrinterData; null on failure.
    const void* searchPrinter(const s_searchInfo* request, uint32_t* size, uint8_t* isSkipUSB);
    void deleteSearchPrinterData();
    // Records the printer for the print monitor and brings the monitor up.
    void launchValkore(const std::string& queueName);

    // ---- language
    // Localisation name to the printer's language code.
    static const std::map<std::string, int32_t>& DVKLang();
    // The printer's language code of `localisation`; 2 (English) when unlisted.
    static int32_t langCodeFor(const std::string& localisation);
    // The language code of the program's first preferred localisation.
    static int32_t langCode();

private:
    explicit DVKOperator(PrinterObjectHandle handle) : handle_(handle) {}

    PrinterObjectHandle handle_;
};

// True when `text` is an IPv4 or IPv6 address literal; an IPv6 literal may
// carry a zone ("%eth0") of letters, digits, '_', '.' and '-'.
bool isIPAddressLiteral(const std::string& text);

} // namespace orv::app
