/*
 * Drives one printer by passing a single plug-in handle, obtained in create() and given up in the
 * destructor, to the BDLWRAP_ calls. The printer address is a second resource kept under that
 * handle: createPrinterAddress() makes it and printerAddressDispose() drops it, while the handle
 * lives on. Most methods only pass the call on. The real logic sits in the job send, which reads a
 * whole file into memory and feeds it out block by block, and in the checks that keep bad
 * settings, address texts and measured data from going further.
 */
#include "ac_dvk_operator.h"

#include "ac_bdl_loader.h"
#include "ac_param_manager.h"
#include "refblock.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <new>
#include <thread>
#include <vector>

namespace orv::app {

namespace {

// JobSendFlag values of the plug-in's jobsend.
constexpr uint32_t kFlagMore = kJobSendFlagMore;
constexpr uint32_t kFlagLast = kJobSendFlagLast;
// Sent once by jobSend() when it gives up on a printer that takes no bytes; the answer to that
// call is not looked at.
constexpr uint32_t kFlagAbort = kJobSendFlagAbort;

// Load status of a loaded tray.
constexpr int32_t kTrayLoaded = 1;

// Language code when the localisation is not in the table (English).
constexpr int32_t kDefaultLangCode = 2;

// A settings value as an unsigned count; negative values give `fallback`.
uint32_t countSetting(int32_t value, uint32_t fallback) {
    // Zero passes as a real value and only negatives are replaced: with a fallback of 100, a
    // setting of -1 gives 100 and a setting of 0 gives 0.
    return value < 0 ? fallback : static_cast<uint32_t>(value);
}

// A time-out in seconds as the plug-in takes it (16 bits), kept in range.
int16_t timeOutSetting(int32_t seconds) {
    // Clamping comes before the cast, as a plain cast could turn a large value negative: 40000
    // becomes 32767 here, and -5 becomes 0.
    return static_cast<int16_t>(std::clamp<int32_t>(seconds, 0, INT16_MAX));
}

// The whole job file, or nothing when it cannot be read, is empty or is too
// long for the 32-bit remaining length.
std::optional<std::vector<unsigned char>> readJobFile(const std::string& path) {
    // Opening at the end lets tellg() give the file's length at once; binary mode keeps the bytes,
    // and so the length, as they are on disk.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    const std::streamoff length = in.tellg();
    // tellg() reports a failure as -1, so this test catches it along with the empty file. It runs
    // before the cast to an unsigned type, which would make -1 a huge length.
    if (length <= 0 || static_cast<uint64_t>(length) > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    std::vector<unsigned char> data;
    // A file can pass the length test and still be too big for the memory at hand; that counts as
    // an unreadable file instead of an exception out of jobSend().
    try {
        data.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    in.seekg(0);
    // The read starts from the beginning again and must deliver the full length. A file that
    // shrank since its length was taken fails here, so no half-filled buffer is sent.
    if (!in.read(reinterpret_cast<char*>(data.data()), length)) {
        return std::nullopt;
    }
    return data;
}

// True when every character of an IPv6 zone is one a zone name may hold.
bool isZoneName(const std::string& zone) {
    // The ranges are spelled out so that the answer does not depend on the locale, as isalnum()
    // would. An empty zone is refused, so "fe80::1%" is no literal while "fe80::1%eth0" is.
    return !zone.empty() && std::all_of(zone.begin(), zone.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '-';
    });
}

} // namespace

JobSendTuning JobSendTuning::fromSettings() {
    const ExternalParamManager settings;
    // Starts from the struct's defaults, which then serve as the fallbacks: a negative block size
    // in the settings leaves 65535 in place.
    JobSendTuning t;
    t.oneTimeSize = countSetting(settings.jobSendOneTimeSize(), t.oneTimeSize);
    t.retryCount = countSetting(settings.jobSendRetryCount(), t.retryCount);
    t.sleepMicroseconds = countSetting(settings.jobSendSleepTime(), t.sleepMicroseconds);
    return t;
}

bool isIPAddressLiteral(const std::string& text) {
    // inet_pton() reads a C string and would stop at an embedded NUL, accepting the text before it
    // and ignoring the rest, so such a text is refused first.
    if (text.empty() || text.find('\0') != std::string::npos) {
        return false;
    }
    // Sized for the longer IPv6 form, so it holds an IPv4 result too. Only the return codes
    // matter; the bytes are thrown away.
    unsigned char buffer[sizeof(in6_addr)];
    if (inet_pton(AF_INET, text.c_str(), buffer) == 1) {
        return true;
    }
    const auto percent = text.find('%');
    const std::string address = text.substr(0, percent);
    if (percent != std::string::npos && !isZoneName(text.substr(percent + 1))) {
        return false;
    }
    return inet_pton(AF_INET6, address.c_str(), buffer) == 1;
}

std::unique_ptr<DVKOperator> DVKOperator::create() {
    PrinterObjectHandle handle = BDLWRAP_createObjectHandle();
    if (handle == nullptr) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it; from here on the operator
    // owns the handle.
    return std::unique_ptr<DVKOperator>(new DVKOperator(handle));
}

DVKOperator::~DVKOperator() {
    // The address goes first because disposing it still needs the handle.
    BDLWRAP_disposePrinterAddress(handle_);
    BDLWRAP_disposeObjectHandle(handle_);
    handle_ = nullptr;
}

PrinterResultCode DVKOperator::createPrinterAddress(const s_prnConnectionInfo* info) {
    // An existing address wins and `info` is then ignored, even if it names another connection. To
    // change the connection, call printerAddressDispose() first.
    if (BDLWRAP_isAddressCreated(handle_)) {
        return kPrinterResultSuccess;
    }
    // The connection info must be set before the next call, which gets nothing but the handle to
    // build the address from.
    BDLWRAP_setConnectionInfo(handle_, info);
    return BDLWRAP_createPrinterAddress(handle_);
}

bool DVKOperator::isAddressCreated() const {
    return BDLWRAP_isAddressCreated(handle_) != 0;
}

void DVKOperator::printerAddressDispose() {
    if (BDLWRAP_isAddressCreated(handle_)) {
        BDLWRAP_disposePrinterAddress(handle_);
    }
}

PrinterResultCode DVKOperator::loadedMediaInfo(s_media* out, bool openflag) {
    return BDLWRAP_get_load_media_info(handle_, out, openflag);
}

PrinterResultCode DVKOperator::basicInformation(s_prnBasicInfo* out, bool openflag) {
    return BDLWRAP_get_printer_basic_info(handle_, out, openflag);
}

PrinterResultCode DVKOperator::sensorInfomation(s_sensorInfo* out, bool openflag) {
    return BDLWRAP_get_sensor_info(handle_, out, openflag);
}

void DVKOperator::deleteSensorInfomation() {
    BDLWRAP_delete_sensor_info(handle_);
}

bool DVKOperator::isLoadedRollTray(const s_media& media) {
    constexpr int32_t kRollTrays[] = {201, 202, 203, 211};
    // Both conditions must hold: tray 201 with load status 0 is a roll tray but not a loaded one,
    // and gives false.
    return std::ranges::find(kRollTrays, media.trayAlias) != std::end(kRollTrays) &&
           media.loadStatus == kTrayLoaded;
}

bool DVKOperator::isLoadedManualTray(const s_media& media) {
    constexpr int32_t kManualTrays[] = {7, 18, 19, 20};
    return std::ranges::find(kManualTrays, media.trayAlias) != std::end(kManualTrays) &&
           media.loadStatus == kTrayLoaded;
}

int32_t DVKOperator::printerInterfaceType() const {
    return BDLWRAP_get_printer_interface_type(handle_);
}

std::optional<std::string> DVKOperator::printerConnectionName() const {
    const char* text = BDLWRAP_get_printer_connect_name(handle_);
    // The text is copied, so the result does not depend on how long the plug-in keeps its own.
    // Null is tested first because a std::string cannot be built from it.
    return text ? std::optional<std::string>(text) : std::nullopt;
}

std::optional<std::string> DVKOperator::printerObjectName() const {
    const char* text = BDLWRAP_get_printer_object_name(handle_);
    return text ? std::optional<std::string>(text) : std::nullopt;
}

PrinterResultCode DVKOperator::PrinterAllStatus(s_printerState* out, bool openflag) {
    if (out == nullptr) {
        return kPrinterResultBadArgument;
    }
    return BDLWRAP_check_all_state(handle_, out, openflag);
}

PrinterResultCode DVKOperator::CheckPrinterIdleState(int32_t* state, bool openflag) {
    return BDLWRAP_check_idle_state(handle_, state, openflag);
}

PrinterResultCode DVKOperator::CheckPrinerStatus(int32_t* detailCode, bool openflag) {
    return BDLWRAP_check_printer_status(handle_, detailCode, openflag);
}

PrinterResultCode DVKOperator::PrinterDetailCodeList(int32_t** list, int32_t* count,
                                                     bool openflag) {
    return BDLWRAP_printer_detail_code_list(handle_, list, count, openflag);
}

void DVKOperator::DeletePrinterDetailCode() {
    BDLWRAP_delete_detail_code_list(handle_);
}

PrinterResultCode DVKOperator::CheckPrinterOnline(uint8_t* online, bool openflag) {
    return BDLWRAP_check_online_state(handle_, online, openflag);
}

PrinterResultCode DVKOperator::CheckPrinterMode(int32_t* mode, bool openflag) {
    return BDLWRAP_check_mode_state(handle_, mode, openflag);
}

PrinterResultCode DVKOperator::CheckUnitState(int32_t* state, bool openflag) {
    return BDLWRAP_check_unit_state(handle_, state, openflag);
}

PrinterResultCode DVKOperator::CheckUnitAvailable(uint8_t* available, bool openflag) {
    return BDLWRAP_check_unit_available(handle_, available, openflag);
}

PrinterResultCode DVKOperator::CheckInkLinger(int32_t* inkState, bool openflag) {
    return BDLWRAP_check_ink_linger(handle_, inkState, openflag);
}

PrinterResultCode DVKOperator::ComponentInfo(int32_t* detailCode, int32_t* state, int32_t* reason,
                                             bool openflag) {
    return BDLWRAP_get_component_info(handle_, detailCode, state, reason, openflag);
}

PrinterResultCode DVKOperator::ChangeMode(bool on, int32_t* result, bool openflag) {
    return on ? BDLWRAP_change_mode_on(handle_, result, openflag)
              : BDLWRAP_change_mode_off(handle_, result, openflag);
}

PrinterResultCode DVKOperator::jobSend(const std::string& path) {
    // Blocks the calling thread until the job is handed over or given up, sleeping between blocks.
    return jobSend(path, JobSendTuning::fromSettings(), [](uint32_t microseconds) {
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    });
}

PrinterResultCode DVKOperator::jobSend(const std::string& path, const JobSendTuning& tuning,
                                       const Pause& pause) {
    // A job that cannot be read is a failed send, never a sent one.
    const auto job = readJobFile(path);
    if (!job) {
        return kJobFileUnusable;
    }
    // A block of no bytes could never make progress.
    const uint32_t oneTime = std::max<uint32_t>(tuning.oneTimeSize, 1);
    const unsigned char* position = job->data();
    // The cast loses nothing, since readJobFile() refuses anything longer than 32 bits can count.
    // It also refuses an empty file, so the loop starts with at least one byte.
    uint32_t remaining = static_cast<uint32_t>(job->size());
    // Wide enough for any retry count the settings may hold.
    uint64_t emptyCalls = 0;
    for (;;) {
        // With blocks of 65535, a job of 150000 bytes goes out as 65535 and 65535 with the "more"
        // flag, then 18930 with the "last" flag. The comparison is strict, so a job of exactly
        // 65535 bytes is a single "last" block.
        const bool more = oneTime < remaining;
        const uint32_t offered = more ? oneTime : remaining;
        const uint32_t flag = more ? kFlagMore : kFlagLast;
        // Goes in as the bytes offered and comes back as the bytes taken, so it must be set anew
        // in each round.
        uint32_t size = offered;
        const PrinterResultCode rc = BDLWRAP_jobsend(handle_, position, &size, flag);
        // Never step past the block, whatever the plug-in wrote back.
        const uint32_t taken = std::min(size, offered);
        // Only empty calls in a row count; one byte taken starts the count again. With the
        // defaults, 100 empty calls are tolerated and the 101st gives up, after pauses of 100
        // times 20 ms, or 2 seconds.
        if (taken > 0) {
            emptyCalls = 0;
        } else if (++emptyCalls > tuning.retryCount) {
            // This comes before the look at `rc`, so when the limit is passed the caller gets
            // kJobSendAborted even if that last call also returned an error.
            BDLWRAP_jobsend(handle_, position, &size, kFlagAbort);
            return kJobSendAborted;
        }
        // An error code ends the send at once and reaches the caller unchanged, without the abort
        // call.
        if (rc != kPrinterResultSuccess) {
            return rc;
        }
        // Moves on by what was taken, not by what was offered: if 10000 of 18930 bytes were taken,
        // the other 8930 are offered next, again as the last block.
        position += taken;
        // An empty std::function means no pause, as calling one would throw. The pause also
        // follows empty calls, giving the printer time, and the final block.
        if (pause) {
            pause(tuning.sleepMicroseconds);
        }
        remaining -= taken;
        if (remaining == 0) {
            return kPrinterResultSuccess;
        }
    }
}

PrinterResultCode DVKOperator::jobCancelWithHandle(int32_t jobHandle, bool openflag) {
    return BDLWRAP_jobcancel(handle_, jobHandle, openflag);
}

PrinterResultCode DVKOperator::jobInfo(s_jobInfo** list, int32_t* count, bool openflag) {
    return BDLWRAP_get_job_info(handle_, list, count, openflag);
}

void DVKOperator::deleteJobInfo() {
    BDLWRAP_delete_job_info(handle_);
}

PrinterResultCode DVKOperator::jobInfo(int32_t* jobHandle, int32_t* reason, int32_t* state,
                                       int32_t* jobCount, bool openflag) {
    if (jobHandle == nullptr || reason == nullptr || state == nullptr) {
        return kPrinterResultBadArgument;
    }
    *jobHandle = 0;
    *reason = 0;
    *state = 0;
    // The three results are already zero at this point, so after an error or with an empty list
    // the caller reads zeros and no stale values.
    s_jobInfo* list = nullptr;
    const PrinterResultCode rc = BDLWRAP_get_job_info(handle_, &list, jobCount, openflag);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    if (jobCount != nullptr && *jobCount > 0 && list != nullptr) {
        *jobHandle = list[0].jobHandle;
        *reason = list[0].jobReason;
        *state = list[0].jobStatus;
    }
    // Must follow the copying above, as the list belongs to the plug-in. A list the caller still
    // holds from the other jobInfo() is no longer valid after this method.
    BDLWRAP_delete_job_info(handle_);
    return kPrinterResultSuccess;
}

PrinterResultCode DVKOperator::jobRemainTime(int32_t* remain, bool openflag) {
    return BDLWRAP_get_job_remain_time(handle_, remain, openflag);
}

PrinterResultCode DVKOperator::JobCompleatedInfo(s_jobCompleteInfo* out, bool openflag) {
    return BDLWRAP_get_jobsend_complete_info(handle_, out, openflag);
}

PrinterResultCode DVKOperator::ColorVerifyData(const void** data, int32_t* size, bool openflag) {
    // The size is fetched before the data because the check below needs both. When either call
    // fails, its code is returned and the outputs are not reset here, so look at the code before
    // using them.
    PrinterResultCode rc = BDLWRAP_get_colorimetry_data_size(handle_, size, openflag);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    rc = BDLWRAP_get_colorimetry_data(handle_, data, openflag);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    // The block carries no length of its own and its readers walk it by its
    // record lengths: hand it out only when every record ends inside the
    // size the printer reported.
    if (*data == nullptr || *size < 0 ||
        cdl::refdata::check_block_size(static_cast<const uint8_t*>(*data),
                                       static_cast<uint64_t>(*size)) != cdl::refdata::kOk) {
        *data = nullptr;
        *size = 0;
        // Has the same value as kPrinterResultFailed, so a caller cannot tell a malformed block
        // from a failed call by the code alone.
        return kColorimetryMalformed;
    }
    return kPrinterResultSuccess;
}

void DVKOperator::disposeVerifyDataOfPrinter() {
    BDLWRAP_delete_colorimetry_data(handle_);
}

PrinterResultCode DVKOperator::mitMediaInfo(s_mit_media_info** list, int32_t* count,
                                            bool openflag) {
    return BDLWRAP_get_mit_media_info(handle_, list, count, openflag);
}

void DVKOperator::disposeMitMediaInfo() {
    BDLWRAP_delete_mit_media_info(handle_);
}

PrinterResultCode DVKOperator::calibrationInfo(int32_t mediaType, int32_t lang, int32_t mode,
                                               bool openflag, s_calibration* out) {
    return BDLWRAP_get_calibration_info(handle_, mediaType, lang, mode, out, openflag);
}

PrinterResultCode DVKOperator::executeAdminOpen() {
    return BDLWRAP_admin_open(handle_);
}

PrinterResultCode DVKOperator::executeAdminClose() {
    return BDLWRAP_admin_close(handle_);
}

PrinterResultCode DVKOperator::calibrationSchedule(s_cchk_schedule* out, bool openflag) {
    return BDLWRAP_get_cchk_schedule_info(handle_, out, openflag);
}

PrinterResultCode DVKOperator::setCalibrationSchedule(s_cchk_schedule schedule, bool openflag) {
    return BDLWRAP_set_cchk_schedule_info(handle_, schedule, openflag);
}

PrinterResultCode DVKOperator::calibrationAdjust(uint8_t* adjust, bool openflag) {
    return BDLWRAP_get_calibration_adjust(handle_, adjust, openflag);
}

PrinterResultCode DVKOperator::executeCalibration(int32_t kind, bool openflag) {
    return BDLWRAP_calibration(handle_, kind, openflag);
}

PrinterResultCode DVKOperator::abortCalibration(int32_t kind, bool openflag) {
    return BDLWRAP_abort_calibration(handle_, kind, openflag);
}

PrinterResultCode DVKOperator::calibrationStatus(int32_t* status, int32_t* progress,
                                                 bool openflag) {
    return BDLWRAP_get_calibration_status(handle_, status, progress, openflag);
}

PrinterResultCode DVKOperator::deltaESetting(s_cchk_deltae* out, bool openflag) {
    return BDLWRAP_get_cchk_deltae_info(handle_, out, openflag);
}

PrinterResultCode DVKOperator::setDeltaESetting(s_cchk_deltae setting, bool openflag) {
    return BDLWRAP_set_cchk_deltae_info(handle_, setting, openflag);
}

bool DVKOperator::checkExistPrinterForIPAddress() {
    const ExternalParamManager settings;
    return BDLWRAP_exist_check_use_IPAddress(handle_, timeOutSetting(settings.pingTimeOutForIPv4()),
                                             timeOutSetting(settings.pingTimeOutForIPv6())) != 0;
}

void DVKOperator::bonjourPrinterInfomation(s_bonjour* out) {
    BDLWRAP_bonjour_printer_info(handle_, out);
}

bool DVKOperator::checkExistPrinterWithAddressStr(const std::string& address) {
    // The address comes from the user or from the network and ends up in
    // the echo tool's arguments: only an address literal goes on.
    if (!isIPAddressLiteral(address)) {
        // False stands for "not a literal" as well as for "no answer", so callers cannot tell the
        // two apart.
        return false;
    }
    const ExternalParamManager settings;
    return BDLWRAP_exist_check_bonjour_WithIP(handle_, address.c_str(),
                                              timeOutSetting(settings.pingTimeOutForIPv4()),
                                              timeOutSetting(settings.pingTimeOutForIPv6())) != 0;
}

bool DVKOperator::canUSBSearch() {
    return BDLWRAP_canUSBSearch(handle_) != 0;
}

const void* DVKOperator::searchPrinter(const s_searchInfo* request, uint32_t* size,
                                       uint8_t* isSkipUSB) {
    return BDLWRAP_create_searchPrinter_info(handle_, request, size, isSkipUSB);
}

void DVKOperator::deleteSearchPrinterData() {
    BDLWRAP_delete_searchPrinter_info(handle_);
}

void DVKOperator::launchValkore(const std::string& queueName) {
    BDLWRAP_launch_print_monitor(handle_, queueName.c_str());
}

const std::map<std::string, int32_t>& DVKOperator::DVKLang() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. Names match exactly, including case: "french" is not found.
    static const std::map<std::string, int32_t> kLang = {
        {"English", 2}, {"Japanese", 1}, {"French", 3}, {"Italian", 5},
        {"German", 4},  {"Spanish", 6},  {"zh_CN", 7},  {"Korean", 9},
    };
    return kLang;
}

int32_t DVKOperator::langCodeFor(const std::string& localisation) {
    const auto& table = DVKLang();
    const auto it = table.find(localisation);
    return it == table.end() ? kDefaultLangCode : it->second;
}

int32_t DVKOperator::langCode() {
    const auto localisations = ExternalParamManager().localizations();
    // Only the first preference counts: with "Dutch" before "French" the result is 2, not 3,
    // because an unlisted first name falls back at once.
    return localisations.empty() ? kDefaultLangCode : langCodeFor(localisations.front());
}

} // namespace orv::app
