// The plug-in's 55 exported functions. Each one hands its work to the
// handle's controller for printer 0; no exception leaves this file, and no
// device-service code reaches the caller. A null handle is a bad argument
// to every call that answers a result code (never a success that did
// nothing); the other calls answer zero, NO or null for it.

#include "Controller.h"
#include "PrinterSearch.h"
#include "pontrel/Pontrel.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using pontrel::Controller;
using pontrel::PrinterManager;

namespace {

// Turns each C call into work on the controller behind the handle, mostly on its printer 0. The
// handle is the Controller pointer itself, made by createObjectHandle and ended by
// disposeObjectHandle; the cast checks nothing, so no other pointer may be passed. Calls that talk
// to the printer wrap their work in a lambda and hand it to withSession or withLock, deletions of
// kept results mostly use quietly, and simple queries take the printer from printerZero. Result
// lists handed out as pointers belong to the plug-in, so a caller reads them before the matching
// delete call and never frees them.
Controller* controllerOf(PrinterObjectHandle h) {
    return static_cast<Controller*>(h);
}

// A status call with openflag: the common pattern.
template <class Work>
PrinterResultCode withSession(PrinterObjectHandle h, uint8_t openflag, Work&& work) {
    // The lambdas passed in capture the caller's arguments by reference, so the controller must
    // run them before it returns and must not store them. The cast gives the null branch the
    // result type of the function.
    return h ? controllerOf(h)->withSession(openflag, std::forward<Work>(work))
             : PrinterResultCode(kPrinterResultBadArgument);
}

// A status call under the lock without session handling.
template <class Work>
PrinterResultCode withLock(PrinterObjectHandle h, Work&& work) {
    // Used by calls without an openflag: jobsend, admin_open and admin_close. Opening or closing
    // the session is the work itself in the last two, so session handling around it would get in
    // the way.
    return h ? controllerOf(h)->withLock(std::forward<Work>(work))
             : PrinterResultCode(kPrinterResultBadArgument);
}

// A call that answers nothing; exceptions are dropped.
template <class Work>
void quietly(PrinterObjectHandle h, Work&& work) {
    // A null handle is silently ignored, which lets clients call the delete functions without
    // checking first.
    if (h) {
        controllerOf(h)->quietly(std::forward<Work>(work));
    }
}

// Printer 0 for a call without the lock; null for a null handle, no printer
// or an exception.
PrinterManager* printerZero(PrinterObjectHandle h) {
    if (!h) {
        return nullptr;
    }
    try {
        // The printer belongs to the controller; callers here only borrow the pointer. A lookup
        // that throws looks the same to them as a handle without a printer.
        return controllerOf(h)->printer(0);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

extern "C" {

PONTREL_EXPORT PrinterObjectHandle createObjectHandle(void) {
    try {
        // release passes ownership to the client, which must give the handle back through
        // disposeObjectHandle. Null means that the controller could not be made, whether create
        // returned nothing or threw.
        return Controller::create().release();
    } catch (...) {
        return nullptr;
    }
}

PONTREL_EXPORT void disposeObjectHandle(PrinterObjectHandle h) {
    try {
        // Deleting a null pointer does nothing, so a null handle needs no check. After this call
        // the handle and all plug-in pointers obtained through it are dead.
        delete controllerOf(h);
    } catch (...) {
        // the destructors catch nothing themselves; nothing may leave here
    }
}

PONTREL_EXPORT uint64_t setConnectionInfo(PrinterObjectHandle h, const s_prnConnectionInfo* info) {
    if (!h) {
        // Zero stands for the null handle, while the highest 64-bit value stands for an exception,
        // so a client can tell the two apart.
        return 0;
    }
    try {
        return controllerOf(h)->newPrinter(info);
    } catch (...) {
        return UINT64_MAX; // nothing was appended
    }
}

PONTREL_EXPORT PrinterResultCode createPrinterAddress(PrinterObjectHandle h) {
    if (!h) {
        return kPrinterResultBadArgument;
    }
    try {
        PrinterManager* p = printerZero(h);
        // With no printer set, the answer is kPrinterResultNoPrinter rather than a bad argument:
        // the handle is fine, but setConnectionInfo has to come first.
        return p ? p->createPrinterAddress() : kPrinterResultNoPrinter;
    } catch (...) {
        return kPrinterResultException;
    }
}

PONTREL_EXPORT uint8_t isAddressCreated(PrinterObjectHandle h) {
    PrinterManager* p = printerZero(h);
    // Zero covers a null handle and a missing printer as well as an address that has not been
    // created.
    return p && p->isAddressCreated() ? 1 : 0;
}

PONTREL_EXPORT void disposePrinterAddress(PrinterObjectHandle h) {
    if (PrinterManager* p = printerZero(h)) {
        p->disposePrinterAddress();
    }
}

PONTREL_EXPORT PrinterResultCode check_all_state(PrinterObjectHandle h, s_printerState* out,
                                                 uint8_t openflag) {
    // This is the shape of most status calls below: the lambda receives printer 0, passes its
    // status part and the client's pointer to a helper, and the helper's result becomes the result
    // code.
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return checkAllStatus(p.status(), out); });
}

PONTREL_EXPORT PrinterResultCode check_idle_state(PrinterObjectHandle h, int32_t* state,
                                                  uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return printerState(p.status(), state); });
}

PONTREL_EXPORT PrinterResultCode check_printer_status(PrinterObjectHandle h, int32_t* detailCode,
                                                      uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return printerStatus(p.status(), detailCode); });
}

PONTREL_EXPORT PrinterResultCode printer_detail_code_list(PrinterObjectHandle h, int32_t** list,
                                                          int32_t* count, uint8_t openflag) {
    return withSession(h, openflag, [&](PrinterManager& p) {
        // Checked before the query because the pointer is written after it in any case, also when
        // the query fails.
        if (!list) {
            // A lambda without a stated return type needs the same type in each return, so the
            // constant is cast to match rc.
            return int32_t(kPrinterResultBadArgument);
        }
        // Starts as null, so a query that stops before setting it gives the client a null list and
        // not a stray pointer.
        const int32_t* codes = nullptr;
        const int32_t rc = printerStatusList(p.status(), &codes, count);
        // The array stays the plug-in's; the interface hands it out writable.
        *list = const_cast<int32_t*>(codes);
        return rc;
    });
}

PONTREL_EXPORT void delete_detail_code_list(PrinterObjectHandle h) {
    // printer_detail_code_list hands out the plug-in's own array, so the client's pointer must not
    // be used once this has run.
    quietly(h, [](PrinterManager& p) { p.status().deleteDetailCodeList(); });
}

PONTREL_EXPORT PrinterResultCode check_online_state(PrinterObjectHandle h, uint8_t* online,
                                                    uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return printerOnline(p.status(), online); });
}

PONTREL_EXPORT PrinterResultCode check_mode_state(PrinterObjectHandle h, int32_t* mode,
                                                  uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return printerMode(p.status(), mode); });
}

PONTREL_EXPORT PrinterResultCode check_unit_state(PrinterObjectHandle h, int32_t* state,
                                                  uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return printerUnitState(p.status(), state); });
}

PONTREL_EXPORT PrinterResultCode check_unit_available(PrinterObjectHandle h, uint8_t* available,
                                                      uint8_t openflag) {
    return withSession(h, openflag, [&](PrinterManager& p) {
        return printerUnitAvailable(p.status(), available);
    });
}

PONTREL_EXPORT PrinterResultCode check_ink_linger(PrinterObjectHandle h, int32_t* state,
                                                  uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return printerInkLinger(p.status(), state); });
}

PONTREL_EXPORT PrinterResultCode get_component_info(PrinterObjectHandle h, int32_t* detailCode,
                                                    int32_t* state, int32_t* reason,
                                                    uint8_t openflag) {
    return withSession(h, openflag, [&](PrinterManager& p) {
        return getComponentInfo(p.status(), detailCode, state, reason);
    });
}

PONTREL_EXPORT PrinterResultCode change_mode_on(PrinterObjectHandle h, int32_t* result,
                                                uint8_t openflag) {
    // 1 asks for the mode to be switched on; change_mode_off runs the same function with 2. The
    // two numbers are the only difference between the calls.
    return withSession(h, openflag, [&](PrinterManager& p) { return p.changeMode(1, result); });
}

PONTREL_EXPORT PrinterResultCode change_mode_off(PrinterObjectHandle h, int32_t* result,
                                                 uint8_t openflag) {
    return withSession(h, openflag, [&](PrinterManager& p) { return p.changeMode(2, result); });
}

PONTREL_EXPORT PrinterResultCode jobsend(PrinterObjectHandle h, const void* data, uint32_t* size,
                                         uint32_t flag) {
    // There is no openflag because blocks travel on a job connection and not in an administration
    // session. size goes through as a pointer so that the number of bytes taken can come back to
    // the client.
    return withLock(h, [&](PrinterManager& p) { return p.jobsend(data, size, flag); });
}

PONTREL_EXPORT PrinterResultCode jobcancel(PrinterObjectHandle h, int32_t jobHandle,
                                           uint8_t openflag) {
    return withSession(h, openflag, [&](PrinterManager& p) { return p.jobCancel(jobHandle); });
}

PONTREL_EXPORT PrinterResultCode get_job_info(PrinterObjectHandle h, s_jobInfo** list,
                                              int32_t* count, uint8_t openflag) {
    // The client receives the address of the kept list, not a copy. Asking for the list again
    // replaces it, so entries from an earlier call must be copied before the next one.
    return withSession(h, openflag, [&](PrinterManager& p) { return p.jobInfo(list, count); });
}

PONTREL_EXPORT void delete_job_info(PrinterObjectHandle h) {
    // Ends the list given out by get_job_info; the client's pointer to it must not be followed
    // afterwards.
    quietly(h, [](PrinterManager& p) { p.deleteJobInfo(); });
}

PONTREL_EXPORT PrinterResultCode get_job_remain_time(PrinterObjectHandle h, int32_t* remain,
                                                     uint8_t openflag) {
    return withSession(h, openflag, [&](PrinterManager& p) { return p.jobRemainTime(remain); });
}

PONTREL_EXPORT PrinterResultCode get_jobsend_complete_info(PrinterObjectHandle h,
                                                           s_jobCompleteInfo* out,
                                                           uint8_t openflag) {
    return withSession(h, openflag, [&](PrinterManager& p) { return p.jobCompleateInfo(out); });
}

PONTREL_EXPORT PrinterResultCode get_colorimetry_data_size(PrinterObjectHandle h, int32_t* size,
                                                           uint8_t openflag) {
    // Size and data are separate calls: get_colorimetry_data hands out only a pointer, so the
    // client takes the length from here.
    return withSession(
        h, openflag, [&](PrinterManager& p) { return colorimetryDataSize(p.colorimetry(), size); });
}

PONTREL_EXPORT PrinterResultCode get_colorimetry_data(PrinterObjectHandle h, const void** data,
                                                      uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return colorimetryData(p.colorimetry(), data); });
}

PONTREL_EXPORT void delete_colorimetry_data(PrinterObjectHandle h) {
    quietly(h, [](PrinterManager& p) { p.colorimetry().deleteColorimetryData(); });
}

PONTREL_EXPORT PrinterResultCode get_printer_basic_info(PrinterObjectHandle h, s_prnBasicInfo* out,
                                                        uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return printerBasicInfo(p.status(), out); });
}

PONTREL_EXPORT PrinterResultCode get_sensor_info(PrinterObjectHandle h, s_sensorInfo* out,
                                                 uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return printerSensorInfo(p.status(), out); });
}

PONTREL_EXPORT void delete_sensor_info(PrinterObjectHandle h) {
    quietly(h, [](PrinterManager& p) { p.status().deleteSensorInfomation(); });
}

PONTREL_EXPORT PrinterResultCode get_load_media_info(PrinterObjectHandle h, s_media* out,
                                                     uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return printerLoadMediaInfo(p.status(), out); });
}

PONTREL_EXPORT int32_t get_printer_interface_type(PrinterObjectHandle h) {
    PrinterManager* p = printerZero(h);
    // Without a printer the answer is 0, a type for which createPrinterAddressWithIOM makes no
    // address either, so it cannot be mistaken for a usable connection.
    return p ? int32_t(p->interfaceType()) : 0;
}

PONTREL_EXPORT const char* get_printer_connect_name(PrinterObjectHandle h) {
    PrinterManager* p = printerZero(h);
    // The text is handed on without a copy, so the client must not free it. Null means that there
    // is no printer to ask.
    return p ? p->connectionName() : nullptr;
}

PONTREL_EXPORT const char* get_printer_object_name(PrinterObjectHandle h) {
    PrinterManager* p = printerZero(h);
    return p ? p->printerObjectName() : nullptr;
}

PONTREL_EXPORT PrinterResultCode get_mit_media_info(PrinterObjectHandle h, s_mit_media_info** list,
                                                    int32_t* count, uint8_t openflag) {
    return withSession(h, openflag, [&](PrinterManager& p) { return p.mitMediaInfo(list, count); });
}

PONTREL_EXPORT void delete_mit_media_info(PrinterObjectHandle h) {
    quietly(h, [](PrinterManager& p) { p.calibration().deleteMitInfo(); });
}

PONTREL_EXPORT PrinterResultCode get_calibration_adjust(PrinterObjectHandle h, uint8_t* adjust,
                                                        uint8_t openflag) {
    return withSession(h, openflag, [&](PrinterManager& p) {
        return isCalibrationAdjust(p.calibration(), adjust);
    });
}

PONTREL_EXPORT PrinterResultCode calibration(PrinterObjectHandle h, int32_t kind,
                                             uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return p.calibration().executeCalibration(kind); });
}

PONTREL_EXPORT PrinterResultCode abort_calibration(PrinterObjectHandle h, int32_t kind,
                                                   uint8_t openflag) {
    // Works through the same session pattern as calibration, and kind is passed on unchanged, so
    // the client names the kind of calibration to stop.
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return p.calibration().cancelCalibration(kind); });
}

PONTREL_EXPORT PrinterResultCode get_calibration_status(PrinterObjectHandle h, int32_t* status,
                                                        int32_t* progress, uint8_t openflag) {
    return withSession(h, openflag, [&](PrinterManager& p) {
        return calibrationStatus(p.calibration(), status, progress);
    });
}

PONTREL_EXPORT PrinterResultCode get_calibration_info(PrinterObjectHandle h, int32_t mediaTypeEx,
                                                      int32_t lcdLanguage, int32_t mode,
                                                      s_calibration* out, uint8_t openflag) {
    return withSession(h, openflag, [&](PrinterManager& p) {
        return p.calibrationInfo(mediaTypeEx, lcdLanguage, mode, out);
    });
}

PONTREL_EXPORT PrinterResultCode set_cchk_deltae_info(PrinterObjectHandle h, s_cchk_deltae info,
                                                      uint8_t openflag) {
    // The structure arrives by value, so the lambda refers to this call's own copy; changes the
    // client makes to its original meanwhile have no effect.
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return setDeltaEInfo(p.calibration(), info); });
}

PONTREL_EXPORT PrinterResultCode get_cchk_deltae_info(PrinterObjectHandle h, s_cchk_deltae* out,
                                                      uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return deltaEInfo(p.calibration(), out); });
}

PONTREL_EXPORT PrinterResultCode set_cchk_schedule_info(PrinterObjectHandle h, s_cchk_schedule info,
                                                        uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return setScheduleInfo(p.calibration(), info); });
}

PONTREL_EXPORT PrinterResultCode get_cchk_schedule_info(PrinterObjectHandle h, s_cchk_schedule* out,
                                                        uint8_t openflag) {
    return withSession(h, openflag,
                       [&](PrinterManager& p) { return scheduleInfo(p.calibration(), out); });
}

PONTREL_EXPORT PrinterResultCode admin_open(PrinterObjectHandle h) {
    // Lets a client open the administration session itself. It takes the same lock as the status
    // calls, so a session does not change in the middle of one of them.
    return withLock(h, [](PrinterManager& p) { return p.openAdminPort(); });
}

PONTREL_EXPORT PrinterResultCode admin_close(PrinterObjectHandle h) {
    // Counterpart of admin_open, for a client that opened the session itself.
    return withLock(h, [](PrinterManager& p) { return p.closeAdminPort(); });
}

PONTREL_EXPORT uint8_t exist_check_use_IPAddress(PrinterObjectHandle h, int16_t v4TimeOut,
                                                 int16_t v6TimeOut) {
    try {
        PrinterManager* p = printerZero(h);
        // The printer is tested first, so checkWithIP runs only on an existing one. A zero may
        // mean no answer in time, no printer or an exception.
        return p && p->checkWithIP(v4TimeOut, v6TimeOut) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

PONTREL_EXPORT void bonjour_printer_info(PrinterObjectHandle h, s_bonjour* out) {
    if (PrinterManager* p = printerZero(h)) {
        // out stays untouched when there is no printer, and the call returns nothing to say so; a
        // client that needs to notice this should clear the structure beforehand.
        p->bonjourInfo(out);
    }
}

PONTREL_EXPORT uint8_t exist_check_bonjour_WithIP(PrinterObjectHandle h, const char* address,
                                                  int16_t v4TimeOut, int16_t v6TimeOut) {
    try {
        // The address to test comes from the argument, and the check is a static function that
        // uses nothing of the printer. Printer 0 still has to exist, or the answer is 0 without
        // any check.
        return printerZero(h) && PrinterManager::checkBonjourWithIP(address, v4TimeOut, v6TimeOut)
                   ? 1
                   : 0;
    } catch (...) {
        return 0;
    }
}

PONTREL_EXPORT const void* create_searchPrinter_info(PrinterObjectHandle h,
                                                     const s_searchInfo* request, uint32_t* size,
                                                     uint8_t* isSkipUSB) {
    if (!h) {
        return nullptr;
    }
    Controller* controller = controllerOf(h);
    // The previous result is dropped before anything else, so a search that finds nothing or fails
    // returns null and not old data. Pointers from an earlier search end here.
    controller->deleteSearchData();
    // Stays 0 until the data is stored with the controller, so the size reported at the end always
    // agrees with the pointer returned.
    uint32_t found = 0;
    try {
        uint8_t skipped = 0;
        std::vector<uint8_t> result;
        // A null request skips the search but not the rest: the client gets a null result, size 0
        // and a skip mark of 0.
        if (request) {
            // Held for the search only; the guard ends with this block, before the result is
            // copied and stored.
            std::lock_guard<std::recursive_mutex> hold(controller->lock());
            pontrel::PrinterSearch search;
            result = search.search(*request, controller->dvk(), &skipped);
        }
        if (isSkipUSB) {
            *isSkipUSB = skipped;
        }
        if (!result.empty()) {
            // The vector ends with the try block, so its bytes move to memory that outlives the
            // call. If this allocation fails, the search ends like an empty one, with null and
            // size 0.
            void* buffer = std::malloc(result.size());
            if (buffer) {
                std::memcpy(buffer, result.data(), result.size());
                // From here the controller owns the buffer. The client may read it until the next
                // search, delete_searchPrinter_info or the disposal of the handle.
                controller->setSearchData(buffer);
                found = uint32_t(result.size());
            }
        }
    } catch (...) {
        // Removes a buffer that may already have been stored, so that the null pointer and the
        // zero size go together after an exception.
        controller->deleteSearchData();
        found = 0;
    }
    if (size) {
        *size = found;
    }
    return controller->searchData();
}

PONTREL_EXPORT void delete_searchPrinter_info(PrinterObjectHandle h) {
    if (h) {
        // Ends the buffer returned by create_searchPrinter_info. It goes straight to the
        // controller and needs no printer, as the search does not either.
        controllerOf(h)->deleteSearchData();
    }
}

PONTREL_EXPORT uint8_t canUSBSearch(PrinterObjectHandle h) {
    if (!h) {
        return 0;
    }
    try {
        // Asks the controller's device service directly, so it works before setConnectionInfo. No
        // registered USB connection gives 1 and one or more give 0, the same answer as for a null
        // handle or an exception.
        return controllerOf(h)->dvk().canUSBSearch() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

PONTREL_EXPORT void launch_print_monitor(PrinterObjectHandle h, const char* queueName) {
    try {
        // Nothing is started when there is no printer, and the client is not told; the queue name
        // goes on unchanged.
        if (PrinterManager* p = printerZero(h)) {
            p->launchValkore(queueName);
        }
    } catch (...) {
        // the print monitor is an outside program; its failures stay silent
    }
}

} // extern "C"
