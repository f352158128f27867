// A printer controller plug-in for the loader's and the device operator's
// tests: every export records its call and answers what the test set in the
// control record. Built twice: with all 55 exports, and without
// launch_print_monitor for the loader's all-or-nothing binding.
#include "stub_control.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

namespace {

// There is one record per loaded copy of the plug-in, shared by all handles. It starts zeroed, so
// answers and counters are 0 until a test sets them. No export resets it as a whole.
StubControl control{};

// A handle the tests can recognise; the stub keeps no per-handle state.
PrinterObjectHandle const kHandle = reinterpret_cast<PrinterObjectHandle>(0x5eed);

// Notes a call of `name`.
void record(const char* name) {
    // Copying one byte less than the size leaves the final zero of the zeroed record in place, so
    // lastCall stays terminated. strncpy also fills the rest with zeros, which wipes a longer
    // earlier name.
    std::strncpy(control.lastCall, name, sizeof control.lastCall - 1);
    ++control.calls;
}

// Notes a call of a forwarding export with what it was passed; its answer.
PrinterResultCode forwarded(const char* name, PrinterObjectHandle handle,
                            std::initializer_list<const void*> pointers,
                            std::initializer_list<int64_t> numbers, int openflag) {
    // The call is noted before anything can go wrong, so a test sees it even when the export then
    // throws.
    record(name);
    control.lastHandle = handle;
    // Leftovers from an earlier call with more arguments would otherwise look like arguments of
    // this one.
    std::fill(std::begin(control.lastPointers), std::end(control.lastPointers), nullptr);
    std::fill(std::begin(control.lastNumbers), std::end(control.lastNumbers), 0);
    // The copies are not bounded, so both arrays must hold the longest list passed in: three
    // pointers for get_component_info and five numbers for set_cchk_schedule_info. A new export
    // with more needs larger arrays.
    std::copy(pointers.begin(), pointers.end(), control.lastPointers);
    std::copy(numbers.begin(), numbers.end(), control.lastNumbers);
    // Exports that have no such parameter pass -1, which sets them apart from a real flag of 0.
    control.lastOpenFlag = openflag;
    // The comparison runs through the terminator, so the whole name has to match: "check_all" does
    // not trigger check_all_state. An empty throwIn matches no export.
    if (std::strncmp(control.throwIn, name, sizeof control.throwIn) == 0) {
        throw std::runtime_error(name);
    }
    return control.answer;
}

} // namespace

extern "C" {

// Tests fetch this by name from the loaded library and then read and write the record directly.
// The pointer is good only while that library stays loaded.
PONTREL_EXPORT StubControl* pontrel_stub_control(void) {
    return &control;
}

// Every call returns the same made-up handle. It points to nothing and must never be dereferenced.
PrinterObjectHandle createObjectHandle(void) {
    record("createObjectHandle");
    return kHandle;
}

void disposeObjectHandle(PrinterObjectHandle) {
    record("disposeObjectHandle");
    ++control.disposeHandleCalls;
}

// The connection data is not kept; a test can see only that the call happened and how often.
uint64_t setConnectionInfo(PrinterObjectHandle, const s_prnConnectionInfo*) {
    record("setConnectionInfo");
    ++control.setConnectionCalls;
    return 0;
}

// The address is a single flag for the whole stub. Creating sets it, disposing clears it and
// isAddressCreated reports it, whichever handle is passed.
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

// Like most forwarding exports, this notes the address of the output argument but does not write
// through it, so the caller's variable keeps its earlier value.
PrinterResultCode check_all_state(PrinterObjectHandle h, s_printerState* a0, uint8_t openflag) {
    return forwarded("check_all_state", h, {a0}, {}, openflag);
}

PrinterResultCode check_idle_state(PrinterObjectHandle h, int32_t* a0, uint8_t openflag) {
    return forwarded("check_idle_state", h, {a0}, {}, openflag);
}

PrinterResultCode check_printer_status(PrinterObjectHandle h, int32_t* a0, uint8_t openflag) {
    return forwarded("check_printer_status", h, {a0}, {}, openflag);
}

// Neither the list nor the count is filled in, so a caller that reads them sees what it put there
// itself.
PrinterResultCode printer_detail_code_list(PrinterObjectHandle h, int32_t** a0, int32_t* a1,
                                           uint8_t openflag) {
    return forwarded("printer_detail_code_list", h, {a0, a1}, {}, openflag);
}

// There is no way to return the answer here, but the call is still noted and throwIn still
// applies.
void delete_detail_code_list(PrinterObjectHandle h) {
    forwarded("delete_detail_code_list", h, {}, {}, -1);
}

PrinterResultCode check_online_state(PrinterObjectHandle h, uint8_t* a0, uint8_t openflag) {
    return forwarded("check_online_state", h, {a0}, {}, openflag);
}

PrinterResultCode check_mode_state(PrinterObjectHandle h, int32_t* a0, uint8_t openflag) {
    return forwarded("check_mode_state", h, {a0}, {}, openflag);
}

PrinterResultCode check_unit_state(PrinterObjectHandle h, int32_t* a0, uint8_t openflag) {
    return forwarded("check_unit_state", h, {a0}, {}, openflag);
}

PrinterResultCode check_unit_available(PrinterObjectHandle h, uint8_t* a0, uint8_t openflag) {
    return forwarded("check_unit_available", h, {a0}, {}, openflag);
}

PrinterResultCode check_ink_linger(PrinterObjectHandle h, int32_t* a0, uint8_t openflag) {
    return forwarded("check_ink_linger", h, {a0}, {}, openflag);
}

PrinterResultCode get_component_info(PrinterObjectHandle h, int32_t* a0, int32_t* a1, int32_t* a2,
                                     uint8_t openflag) {
    return forwarded("get_component_info", h, {a0, a1, a2}, {}, openflag);
}

PrinterResultCode change_mode_on(PrinterObjectHandle h, int32_t* a0, uint8_t openflag) {
    return forwarded("change_mode_on", h, {a0}, {}, openflag);
}

PrinterResultCode change_mode_off(PrinterObjectHandle h, int32_t* a0, uint8_t openflag) {
    return forwarded("change_mode_off", h, {a0}, {}, openflag);
}

PrinterResultCode jobsend(PrinterObjectHandle, const void* data, uint32_t* size, uint32_t flag) {
    // Only the name is noted. This export does not go through forwarded, so lastHandle and
    // lastPointers keep their earlier contents and throwIn has no effect.
    record("jobsend");
    // A rejected call counts in calls but not in jobCallCount.
    if (data == nullptr || size == nullptr) {
        return kPrinterResultBadArgument;
    }
    // Details are kept for as many calls as the array can hold. Later calls are still counted, so
    // jobCallCount may exceed the number of stored entries.
    if (control.jobCallCount < static_cast<int>(std::size(control.jobCalls))) {
        // The offered size has to be stored here, before the switch below overwrites it. With a
        // size of 0 the data is not read and the first byte is noted as 0.
        control.jobCalls[control.jobCallCount] = {
            *size, flag, *size ? *static_cast<const uint8_t*>(data) : uint8_t{0}};
    }
    ++control.jobCallCount;
    // An abort succeeds whatever the test configured and leaves the size alone.
    if (flag == kJobSendFlagAbort) {
        return 0;
    }
    // The size works both ways: on entry it is the number of bytes offered, on return the number
    // taken. The caller is expected to send the rest again.
    switch (control.take) {
    case StubControl::kTakeAll:
        break;
    case StubControl::kTakeNone:
        *size = 0;
        break;
    // Halving rounds down, so 10 becomes 5 and 5 becomes 2. A single byte is taken whole, because
    // 1 / 2 = 0 would leave a resending caller without progress.
    case StubControl::kTakeHalf:
        *size = *size > 1 ? *size / 2 : *size;
        break;
    }
    // The configured result is returned along with any partial take, so a test can combine the
    // two.
    return control.jobsendResult;
}

PrinterResultCode jobcancel(PrinterObjectHandle h, int32_t a0, uint8_t openflag) {
    return forwarded("jobcancel", h, {}, {a0}, openflag);
}

PrinterResultCode get_job_info(PrinterObjectHandle h, s_jobInfo** list, int32_t* count,
                               uint8_t openflag) {
    const PrinterResultCode rc = forwarded("get_job_info", h, {list, count}, {}, openflag);
    // The call has already been noted at this point, with the null pointer among its arguments.
    if (list == nullptr || count == nullptr) {
        return kPrinterResultBadArgument;
    }
    *list = control.jobCount > 0 ? control.jobs : nullptr;
    *count = control.jobCount;
    return rc;
}

// The job list handed out belongs to the control record, so nothing is freed. The counter lets a
// test compare deletions with fetches.
void delete_job_info(PrinterObjectHandle) {
    record("delete_job_info");
    ++control.deleteJobInfoCalls;
}

PrinterResultCode get_job_remain_time(PrinterObjectHandle h, int32_t* a0, uint8_t openflag) {
    return forwarded("get_job_remain_time", h, {a0}, {}, openflag);
}

PrinterResultCode get_jobsend_complete_info(PrinterObjectHandle h, s_jobCompleteInfo* a0,
                                            uint8_t openflag) {
    return forwarded("get_jobsend_complete_info", h, {a0}, {}, openflag);
}

// Size and result come from fields of their own, so a test can make this step fail without
// touching the common answer.
PrinterResultCode get_colorimetry_data_size(PrinterObjectHandle, int32_t* size, uint8_t) {
    record("get_colorimetry_data_size");
    if (size != nullptr) {
        *size = control.colorimetrySize;
    }
    return control.colorimetrySizeResult;
}

// The caller receives a pointer into the control record, not a copy, and delete_colorimetry_data
// leaves those bytes alone.
PrinterResultCode get_colorimetry_data(PrinterObjectHandle, const void** data, uint8_t) {
    record("get_colorimetry_data");
    if (data != nullptr) {
        *data = control.colorimetry;
    }
    return 0;
}

void delete_colorimetry_data(PrinterObjectHandle h) {
    forwarded("delete_colorimetry_data", h, {}, {}, -1);
}

PrinterResultCode get_printer_basic_info(PrinterObjectHandle h, s_prnBasicInfo* a0,
                                         uint8_t openflag) {
    return forwarded("get_printer_basic_info", h, {a0}, {}, openflag);
}

PrinterResultCode get_sensor_info(PrinterObjectHandle h, s_sensorInfo* a0, uint8_t openflag) {
    return forwarded("get_sensor_info", h, {a0}, {}, openflag);
}

void delete_sensor_info(PrinterObjectHandle h) {
    forwarded("delete_sensor_info", h, {}, {}, -1);
}

PrinterResultCode get_load_media_info(PrinterObjectHandle h, s_media* a0, uint8_t openflag) {
    return forwarded("get_load_media_info", h, {a0}, {}, openflag);
}

// An interface type of 0 counts as not set and is reported as IPv4.
int32_t get_printer_interface_type(PrinterObjectHandle) {
    record("get_printer_interface_type");
    return control.interfaceType ? control.interfaceType : kPrinterInterfaceIPv4;
}

// An empty name counts as not set and yields the loopback address.
const char* get_printer_connect_name(PrinterObjectHandle) {
    record("get_printer_connect_name");
    return control.connectName[0] ? control.connectName : "127.0.0.1";
}

const char* get_printer_object_name(PrinterObjectHandle) {
    record("get_printer_object_name");
    return nullptr;
}

PrinterResultCode get_mit_media_info(PrinterObjectHandle h, s_mit_media_info** a0, int32_t* a1,
                                     uint8_t openflag) {
    const PrinterResultCode rc = forwarded("get_mit_media_info", h, {a0, a1}, {}, openflag);
    // The outputs are written only when entries are configured. With none they stay as the caller
    // left them, whereas get_job_info sets its list to null and its count to 0.
    if (control.mitMediaCount > 0 && a0 && a1) {
        *a0 = control.mitMedia;
        *a1 = control.mitMediaCount;
    }
    return rc;
}

void delete_mit_media_info(PrinterObjectHandle h) {
    forwarded("delete_mit_media_info", h, {}, {}, -1);
}

PrinterResultCode get_calibration_adjust(PrinterObjectHandle h, uint8_t* a0, uint8_t openflag) {
    return forwarded("get_calibration_adjust", h, {a0}, {}, openflag);
}

PrinterResultCode calibration(PrinterObjectHandle h, int32_t a0, uint8_t openflag) {
    return forwarded("calibration", h, {}, {a0}, openflag);
}

PrinterResultCode abort_calibration(PrinterObjectHandle h, int32_t a0, uint8_t openflag) {
    return forwarded("abort_calibration", h, {}, {a0}, openflag);
}

PrinterResultCode get_calibration_status(PrinterObjectHandle h, int32_t* a0, int32_t* a1,
                                         uint8_t openflag) {
    return forwarded("get_calibration_status", h, {a0, a1}, {}, openflag);
}

PrinterResultCode get_calibration_info(PrinterObjectHandle h, int32_t a0, int32_t a1, int32_t a2,
                                       s_calibration* a3, uint8_t openflag) {
    const PrinterResultCode rc = forwarded("get_calibration_info", h, {a3}, {a0, a1, a2}, openflag);
    // Counting comes after forwarded, so a call that throws is not included.
    ++control.calibrationCalls;
    // This makes a series of reads fail partway. With calibrationFailFrom at 3, calls 1 and 2
    // return the common answer, and the third and all later ones return calibrationLateAnswer. At
    // 0 the switch is off.
    if (control.calibrationFailFrom > 0 &&
        control.calibrationCalls >= control.calibrationFailFrom) {
        return control.calibrationLateAnswer;
    }
    return rc;
}

PrinterResultCode set_cchk_deltae_info(PrinterObjectHandle h, s_cchk_deltae a0, uint8_t openflag) {
    // The struct arrives by value, so its fields are noted as numbers: the type first, then the
    // threshold.
    return forwarded("set_cchk_deltae_info", h, {}, {a0.deltaEType, a0.threshold}, openflag);
}

PrinterResultCode get_cchk_deltae_info(PrinterObjectHandle h, s_cchk_deltae* a0, uint8_t openflag) {
    return forwarded("get_cchk_deltae_info", h, {a0}, {}, openflag);
}

PrinterResultCode set_cchk_schedule_info(PrinterObjectHandle h, s_cchk_schedule a0,
                                         uint8_t openflag) {
    // Tests read these back by position in lastNumbers, so the order of the fields here must not
    // change.
    return forwarded("set_cchk_schedule_info", h, {},
                     {a0.execTiming, a0.date, a0.time, a0.execMode, a0.autoCalibration}, openflag);
}

PrinterResultCode get_cchk_schedule_info(PrinterObjectHandle h, s_cchk_schedule* a0,
                                         uint8_t openflag) {
    return forwarded("get_cchk_schedule_info", h, {a0}, {}, openflag);
}

PrinterResultCode admin_open(PrinterObjectHandle h) {
    return forwarded("admin_open", h, {}, {}, -1);
}

PrinterResultCode admin_close(PrinterObjectHandle h) {
    return forwarded("admin_close", h, {}, {}, -1);
}

uint8_t exist_check_use_IPAddress(PrinterObjectHandle h, int16_t v4, int16_t v6) {
    // The common answer is dropped and the export always reports 1.
    forwarded("exist_check_use_IPAddress", h, {}, {v4, v6}, -1);
    return 1;
}

void bonjour_printer_info(PrinterObjectHandle h, s_bonjour* out) {
    forwarded("bonjour_printer_info", h, {out}, {}, -1);
    // Without a configured record the output is left as the caller passed it.
    if (control.hasBonjour && out) {
        *out = control.bonjour;
    }
}

uint8_t exist_check_bonjour_WithIP(PrinterObjectHandle, const char* address, int16_t v4,
                                   int16_t v6) {
    record("exist_check_bonjour_WithIP");
    ++control.pingCalls;
    // The text is copied because the caller's string may be gone when the test looks. A null
    // address is stored as an empty string, and the last byte is never written, so the copy stays
    // terminated.
    std::strncpy(control.pingAddress, address ? address : "", sizeof control.pingAddress - 1);
    control.pingV4 = v4;
    control.pingV6 = v6;
    return 1;
}

const void* create_searchPrinter_info(PrinterObjectHandle h, const s_searchInfo* request,
                                      uint32_t* size, uint8_t* isSkipUSB) {
    // The request and both outputs are noted by address only. The null result stands for no search
    // data, and the outputs are not written.
    forwarded("create_searchPrinter_info", h, {request, size, isSkipUSB}, {}, -1);
    return nullptr;
}

void delete_searchPrinter_info(PrinterObjectHandle h) {
    forwarded("delete_searchPrinter_info", h, {}, {}, -1);
}

uint8_t canUSBSearch(PrinterObjectHandle h) {
    forwarded("canUSBSearch", h, {}, {}, -1);
    return 1;
}

#ifndef STUB_WITHOUT_PRINT_MONITOR
// Defining STUB_WITHOUT_PRINT_MONITOR leaves this one export out, so a loader that needs every
// symbol must reject that build.
void launch_print_monitor(PrinterObjectHandle, const char*) {
    record("launch_print_monitor");
}
#endif

} // extern "C"
