// A printer controller plug-in for the loader's and the device operator's
// tests: every export records its call and answers what the test set in the
// control record. Built twice: with all 55 exports, and without
// launch_print_monitor for the loader's all-or-nothing binding.
#include "stub_control.h"

#include <cstring>
#include <iterator>

namespace {

StubControl control{};

// A handle the tests can recognise; the stub keeps no per-handle state.
PrinterObjectHandle const kHandle = reinterpret_cast<PrinterObjectHandle>(0x5eed);

// Notes a call of `name`.
void record(const char* name) {
    std::strncpy(control.lastCall, name, sizeof control.lastCall - 1);
    ++control.calls;
}

} // namespace

extern "C" {

PONTREL_EXPORT StubControl* pontrel_stub_control(void) {
    return &control;
}

PrinterObjectHandle createObjectHandle(void) {
    record("createObjectHandle");
    return kHandle;
}

void disposeObjectHandle(PrinterObjectHandle) {
    record("disposeObjectHandle");
    ++control.disposeHandleCalls;
}

uint64_t setConnectionInfo(PrinterObjectHandle, const s_prnConnectionInfo*) {
    record("setConnectionInfo");
    ++control.setConnectionCalls;
    return 0;
}

PrinterResultCode createPrinterAddress(PrinterObjectHandle) {
    record("createPrinterAddress");
    control.hasAddress = 1;
    return 0;
}

uint8_t isAddressCreated(PrinterObjectHandle) {
    record("isAddressCreated");
    return control.hasAddress;
}

void disposePrinterAddress(PrinterObjectHandle) {
    record("disposePrinterAddress");
    ++control.disposeAddressCalls;
    control.hasAddress = 0;
}

PrinterResultCode check_all_state(PrinterObjectHandle, s_printerState*, uint8_t) {
    record("check_all_state");
    return 0;
}

PrinterResultCode check_idle_state(PrinterObjectHandle, int32_t*, uint8_t) {
    record("check_idle_state");
    return 0;
}

PrinterResultCode check_printer_status(PrinterObjectHandle, int32_t*, uint8_t) {
    record("check_printer_status");
    return 0;
}

PrinterResultCode printer_detail_code_list(PrinterObjectHandle, int32_t**, int32_t*, uint8_t) {
    record("printer_detail_code_list");
    return 0;
}

void delete_detail_code_list(PrinterObjectHandle) {
    record("delete_detail_code_list");
}

PrinterResultCode check_online_state(PrinterObjectHandle, uint8_t*, uint8_t) {
    record("check_online_state");
    return 0;
}

PrinterResultCode check_mode_state(PrinterObjectHandle, int32_t*, uint8_t) {
    record("check_mode_state");
    return 0;
}

PrinterResultCode check_unit_state(PrinterObjectHandle, int32_t*, uint8_t) {
    record("check_unit_state");
    return 0;
}

PrinterResultCode check_unit_available(PrinterObjectHandle, uint8_t*, uint8_t) {
    record("check_unit_available");
    return 0;
}

PrinterResultCode check_ink_linger(PrinterObjectHandle, int32_t*, uint8_t) {
    record("check_ink_linger");
    return 0;
}

PrinterResultCode get_component_info(PrinterObjectHandle, int32_t*, int32_t*, int32_t*, uint8_t) {
    record("get_component_info");
    return 0;
}

PrinterResultCode change_mode_on(PrinterObjectHandle, int32_t*, uint8_t) {
    record("change_mode_on");
    return 0;
}

PrinterResultCode change_mode_off(PrinterObjectHandle, int32_t*, uint8_t) {
    record("change_mode_off");
    return 0;
}

PrinterResultCode jobsend(PrinterObjectHandle, const void* data, uint32_t* size, uint32_t flag) {
    record("jobsend");
    if (data == nullptr || size == nullptr) {
        return kPrinterResultBadArgument;
    }
    if (control.jobCallCount < static_cast<int>(std::size(control.jobCalls))) {
        control.jobCalls[control.jobCallCount] = {
            *size, flag, *size ? *static_cast<const uint8_t*>(data) : uint8_t{0}};
    }
    ++control.jobCallCount;
    if (flag == kJobSendFlagAbort) {
        return 0;
    }
    switch (control.take) {
    case StubControl::kTakeAll:
        break;
    case StubControl::kTakeNone:
        *size = 0;
        break;
    case StubControl::kTakeHalf:
        *size = *size > 1 ? *size / 2 : *size;
        break;
    }
    return control.jobsendResult;
}

PrinterResultCode jobcancel(PrinterObjectHandle, int32_t, uint8_t) {
    record("jobcancel");
    return 0;
}

PrinterResultCode get_job_info(PrinterObjectHandle, s_jobInfo** list, int32_t* count, uint8_t) {
    record("get_job_info");
    if (list == nullptr || count == nullptr) {
        return kPrinterResultBadArgument;
    }
    *list = control.jobCount > 0 ? control.jobs : nullptr;
    *count = control.jobCount;
    return 0;
}

void delete_job_info(PrinterObjectHandle) {
    record("delete_job_info");
    ++control.deleteJobInfoCalls;
}

PrinterResultCode get_job_remain_time(PrinterObjectHandle, int32_t*, uint8_t) {
    record("get_job_remain_time");
    return 0;
}

PrinterResultCode get_jobsend_complete_info(PrinterObjectHandle, s_jobCompleteInfo*, uint8_t) {
    record("get_jobsend_complete_info");
    return 0;
}

PrinterResultCode get_colorimetry_data_size(PrinterObjectHandle, int32_t* size, uint8_t) {
    record("get_colorimetry_data_size");
    if (size != nullptr) {
        *size = control.colorimetrySize;
    }
    return control.colorimetrySizeResult;
}

PrinterResultCode get_colorimetry_data(PrinterObjectHandle, const void** data, uint8_t) {
    record("get_colorimetry_data");
    if (data != nullptr) {
        *data = control.colorimetry;
    }
    return 0;
}

void delete_colorimetry_data(PrinterObjectHandle) {
    record("delete_colorimetry_data");
}

PrinterResultCode get_printer_basic_info(PrinterObjectHandle, s_prnBasicInfo*, uint8_t) {
    record("get_printer_basic_info");
    return 0;
}

PrinterResultCode get_sensor_info(PrinterObjectHandle, s_sensorInfo*, uint8_t) {
    record("get_sensor_info");
    return 0;
}

void delete_sensor_info(PrinterObjectHandle) {
    record("delete_sensor_info");
}

PrinterResultCode get_load_media_info(PrinterObjectHandle, s_media*, uint8_t) {
    record("get_load_media_info");
    return 0;
}

int32_t get_printer_interface_type(PrinterObjectHandle) {
    record("get_printer_interface_type");
    return kPrinterInterfaceIPv4;
}

const char* get_printer_connect_name(PrinterObjectHandle) {
    record("get_printer_connect_name");
    return "127.0.0.1";
}

const char* get_printer_object_name(PrinterObjectHandle) {
    record("get_printer_object_name");
    return nullptr;
}

PrinterResultCode get_mit_media_info(PrinterObjectHandle, s_mit_media_info**, int32_t*, uint8_t) {
    record("get_mit_media_info");
    return 0;
}

void delete_mit_media_info(PrinterObjectHandle) {
    record("delete_mit_media_info");
}

PrinterResultCode get_calibration_adjust(PrinterObjectHandle, uint8_t*, uint8_t) {
    record("get_calibration_adjust");
    return 0;
}

PrinterResultCode calibration(PrinterObjectHandle, int32_t, uint8_t) {
    record("calibration");
    return 0;
}

PrinterResultCode abort_calibration(PrinterObjectHandle, int32_t, uint8_t) {
    record("abort_calibration");
    return 0;
}

PrinterResultCode get_calibration_status(PrinterObjectHandle, int32_t*, int32_t*, uint8_t) {
    record("get_calibration_status");
    return 0;
}

PrinterResultCode get_calibration_info(PrinterObjectHandle, int32_t, int32_t, int32_t,
                                       s_calibration*, uint8_t) {
    record("get_calibration_info");
    return 0;
}

PrinterResultCode set_cchk_deltae_info(PrinterObjectHandle, s_cchk_deltae, uint8_t) {
    record("set_cchk_deltae_info");
    return 0;
}

PrinterResultCode get_cchk_deltae_info(PrinterObjectHandle, s_cchk_deltae*, uint8_t) {
    record("get_cchk_deltae_info");
    return 0;
}

PrinterResultCode set_cchk_schedule_info(PrinterObjectHandle, s_cchk_schedule, uint8_t) {
    record("set_cchk_schedule_info");
    return 0;
}

PrinterResultCode get_cchk_schedule_info(PrinterObjectHandle, s_cchk_schedule*, uint8_t) {
    record("get_cchk_schedule_info");
    return 0;
}

PrinterResultCode admin_open(PrinterObjectHandle) {
    record("admin_open");
    return 0;
}

PrinterResultCode admin_close(PrinterObjectHandle) {
    record("admin_close");
    return 0;
}

uint8_t exist_check_use_IPAddress(PrinterObjectHandle, int16_t, int16_t) {
    record("exist_check_use_IPAddress");
    return 1;
}

void bonjour_printer_info(PrinterObjectHandle, s_bonjour*) {
    record("bonjour_printer_info");
}

uint8_t exist_check_bonjour_WithIP(PrinterObjectHandle, const char* address, int16_t v4,
                                   int16_t v6) {
    record("exist_check_bonjour_WithIP");
    ++control.pingCalls;
    std::strncpy(control.pingAddress, address ? address : "", sizeof control.pingAddress - 1);
    control.pingV4 = v4;
    control.pingV6 = v6;
    return 1;
}

const void* create_searchPrinter_info(PrinterObjectHandle, const s_searchInfo*, uint32_t*,
                                      uint8_t*) {
    record("create_searchPrinter_info");
    return nullptr;
}

void delete_searchPrinter_info(PrinterObjectHandle) {
    record("delete_searchPrinter_info");
}

uint8_t canUSBSearch(PrinterObjectHandle) {
    record("canUSBSearch");
    return 1;
}

#ifndef STUB_WITHOUT_PRINT_MONITOR
void launch_print_monitor(PrinterObjectHandle, const char*) {
    record("launch_print_monitor");
}
#endif

} // extern "C"
