/* The printer controller plug-in's function interface: the records it takes,
 * the 55 functions it exports, one pointer type per function and the list of
 * their names in the loader's fixed slot order. Both the plug-in and the
 * applications' loader build from this one header, so the two can never
 * disagree on an argument.
 *
 * Conventions: the handle comes first; `openflag` is one byte (non-zero: the
 * plug-in opens and closes an administration session around the call; zero:
 * the caller holds one opened with admin_open); integer outputs are int32_t,
 * BOOL outputs uint8_t; status results are PrinterResultCode values. */
#pragma once

#include "PontrelTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Marks the plug-in's exported functions; everything else stays hidden. */
#if defined(PONTREL_BUILDING_PLUGIN)
#define PONTREL_EXPORT __attribute__((visibility("default")))
#else
#define PONTREL_EXPORT
#endif

/* How to reach a printer; four NUL-terminated UTF-8 texts (a null object
 * name or serial is taken as empty). */
typedef struct s_prnConnectionInfo {
    /* This text decides how the other members are read: objectName changes meaning with it, and
       deviceURI counts for one value alone. Because it is text and not an enum value, a
       misspelling still compiles. "System_Installed" has no counterpart in PrinterInterfaceType,
       so these five texts do not map one to one onto that type's numbers. */
    const char* type;       /* "System_Installed", "IPv4", "IPv6", "USB" or "Bonjour" */
    /* Has to fit the type beside it: an IPv4 literal goes with "IPv4", an IPv6 literal with
       "IPv6". The record holds a pointer and not the characters, so the caller's buffer must stay
       valid at least until setConnectionInfo returns. */
    const char* objectName; /* IP address, USB name text or Bonjour instance name */
    /* A null pointer and an empty text mean the same here, so a caller without a serial may leave
       the member null. The reverse also holds: nothing in the record can tell "serial not known"
       from "serial is blank". */
    const char* serial;     /* the printer's serial number text */
    /* The allowance for null covers objectName and serial, not this member, so a
       "System_Installed" record needs a real text here. For the other four types, zero-initialise
       the record so that the unused pointer has a definite value. */
    const char* deviceURI;  /* "System_Installed" only: the print queue's device URI */
} s_prnConnectionInfo;

/* The Bonjour service record of bonjour_printer_info, NUL-padded texts. */
typedef struct s_bonjour {
    /* Room for 1024 bytes and a NUL. The limit counts bytes, not characters: Bonjour names are
       UTF-8, so a name made of three-byte characters fits up to 341 of them (1023 bytes). The text
       sits inside the record, so the caller owns it and there is no delete function to call after
       bonjour_printer_info. */
    char serviceName[1025];
    /* Starts at offset 1025, directly after the name, since char arrays need no alignment. The
       text has 14 characters, which leaves six NUL bytes. The final dot belongs to it, so
       comparing it with the same type written without that dot fails. */
    char serviceType[20];   /* "_printer._tcp." */
    /* Starts at offset 1045. The text has six characters, its final dot included, and the other 14
       bytes are NUL. As in DNS names generally, the closing dot marks the domain as complete. */
    char serviceDomain[20]; /* "local." */
} s_bonjour;

/* A printer search request. */
typedef struct s_searchInfo {
    /* A selector, not a bit mask: kinds cannot be added together, and 0 is the one value that
       covers several. The field is a plain int32_t, so the compiler accepts numbers that no kind
       has, such as 3. Use the kSearch constants below. */
    int32_t range;                /* 0: kinds 1, 2 and 5; otherwise that kind alone */
    /* For a.b.c.d, element 0 holds a and element 3 holds d. Being bytes, they read the same on any
       host; copying in a host-order 32-bit integer on a little-endian machine would reverse them.
       The default range includes kind 2, so set this for range 0 too. A request cleared to zeros
       therefore means the default kinds with a broadcast. */
    uint8_t ipv4Address[4];       /* kind 2: first component first; 0.0.0.0 broadcasts */
    /* archiveSupportList builds bytes of this form and unarchiveSupportList reads them back,
       giving up on the whole list if one element is not a string. The request borrows the bytes,
       so they must outlive the call that takes it. For a std::vector, take data() only after the
       last change, because growth can move the buffer. */
    const void* supportedList;    /* keyed archive of an array of model-name texts */
    /* Needed because an archive is binary: it can contain zero bytes, so its end cannot be found
       by looking for a NUL. A vector's size() is a size_t, wider than this field on a 64-bit host,
       so the value must fit in 32 bits or the cast drops its upper half. */
    uint32_t supportedListLength; /* its byte length */
    /* One byte, zero or non-zero, at offset 20. The compiler adds three padding bytes after it so
       that the size becomes 24, a multiple of the pointer's alignment. It concerns the printers
       found through print queues, so it goes with kind 1, which the default range also includes. */
    uint8_t connect;              /* read serial and unit state of print queues' printers */
} s_searchInfo;

/* Search kinds of s_searchInfo.range. */
enum {
    /* Zero on purpose useful as the cleared value: a zero-initialised request selects kinds 1, 2
       and 5 in one search. Kind 4 is not among them, so finding Bonjour printers takes a separate
       request. */
    kSearchRangeDefault = 0,
    /* These numbers are not PrinterInterfaceType values, although the ranges overlap. Here 1 is a
       print queue, there it is USB; 2 is IPv4 here and Bonjour there; 4 is Bonjour here and IPv6
       there. Never assign one to the other without a conversion. */
    kSearchKindSystemInstalled = 1,
    /* The one kind that reads ipv4Address. The request has no field for an IPv6 address, so a
       printer known by such an address is given through s_prnConnectionInfo with type "IPv6"
       instead. */
    kSearchKindIPv4 = 2,
    /* Follows 2 directly because the kinds have no 3. Keep the values as they are when adding a
       kind: callers built earlier store the number itself in range, so renumbering would make them
       ask for something else. */
    kSearchKindBonjour = 4,
    /* Part of the default range, so a caller that wants no USB search must name another kind
       instead of leaving range at 0. The same number in PrinterInterfaceType is FireWire, while
       USB is 1 there. */
    kSearchKindUSB = 5
};

/* JobSendFlag value of a block that more blocks follow. */
enum { kJobSendFlagMore = 1 };

/* The status a loader answers for a status function while the plug-in is not
 * loaded. It shares its value with kPrinterResultNoMemory: both are failures
 * that a caller handles alike, and the value is the one the applications
 * already test for. */
enum { kPrinterResultNotLoaded = 5 };

/* ---- the 55 functions, in slot order ---- */

/* 1 */ PONTREL_EXPORT PrinterObjectHandle createObjectHandle(void);
/* 2 */ PONTREL_EXPORT void disposeObjectHandle(PrinterObjectHandle h);
/* 3 */ PONTREL_EXPORT uint64_t setConnectionInfo(PrinterObjectHandle h,
                                                  const s_prnConnectionInfo* info);
/* 4 */ PONTREL_EXPORT PrinterResultCode createPrinterAddress(PrinterObjectHandle h);
/* 5 */ PONTREL_EXPORT uint8_t isAddressCreated(PrinterObjectHandle h);
/* 6 */ PONTREL_EXPORT void disposePrinterAddress(PrinterObjectHandle h);
/* 7 */ PONTREL_EXPORT PrinterResultCode check_all_state(PrinterObjectHandle h, s_printerState* out,
                                                         uint8_t openflag);
/* 8 */ PONTREL_EXPORT PrinterResultCode check_idle_state(PrinterObjectHandle h, int32_t* state,
                                                          uint8_t openflag);
/* 9 */ PONTREL_EXPORT PrinterResultCode check_printer_status(PrinterObjectHandle h,
                                                              int32_t* detailCode,
                                                              uint8_t openflag);
/* 10 */ PONTREL_EXPORT PrinterResultCode printer_detail_code_list(PrinterObjectHandle h,
                                                                   int32_t** list, int32_t* count,
                                                                   uint8_t openflag);
/* 11 */ PONTREL_EXPORT void delete_detail_code_list(PrinterObjectHandle h);
/* 12 */ PONTREL_EXPORT PrinterResultCode check_online_state(PrinterObjectHandle h, uint8_t* online,
                                                             uint8_t openflag);
/* 13 */ PONTREL_EXPORT PrinterResultCode check_mode_state(PrinterObjectHandle h, int32_t* mode,
                                                           uint8_t openflag);
/* 14 */ PONTREL_EXPORT PrinterResultCode check_unit_state(PrinterObjectHandle h, int32_t* state,
                                                           uint8_t openflag);
/* 15 */ PONTREL_EXPORT PrinterResultCode check_unit_available(PrinterObjectHandle h,
                                                               uint8_t* available,
                                                               uint8_t openflag);
/* 16 */ PONTREL_EXPORT PrinterResultCode check_ink_linger(PrinterObjectHandle h, int32_t* state,
                                                           uint8_t openflag);
/* 17 */ PONTREL_EXPORT PrinterResultCode get_component_info(PrinterObjectHandle h,
                                                             int32_t* detailCode, int32_t* state,
                                                             int32_t* reason, uint8_t openflag);
/* 18 */ PONTREL_EXPORT PrinterResultCode change_mode_on(PrinterObjectHandle h, int32_t* result,
                                                         uint8_t openflag);
/* 19 */ PONTREL_EXPORT PrinterResultCode change_mode_off(PrinterObjectHandle h, int32_t* result,
                                                          uint8_t openflag);
/* 20 */ PONTREL_EXPORT PrinterResultCode jobsend(PrinterObjectHandle h, const void* data,
                                                  uint32_t* size, uint32_t flag);
/* 21 */ PONTREL_EXPORT PrinterResultCode jobcancel(PrinterObjectHandle h, int32_t jobHandle,
                                                    uint8_t openflag);
/* 22 */ PONTREL_EXPORT PrinterResultCode get_job_info(PrinterObjectHandle h, s_jobInfo** list,
                                                       int32_t* count, uint8_t openflag);
/* 23 */ PONTREL_EXPORT void delete_job_info(PrinterObjectHandle h);
/* 24 */ PONTREL_EXPORT PrinterResultCode get_job_remain_time(PrinterObjectHandle h,
                                                              int32_t* remain, uint8_t openflag);
/* 25 */ PONTREL_EXPORT PrinterResultCode get_jobsend_complete_info(PrinterObjectHandle h,
                                                                    s_jobCompleteInfo* out,
                                                                    uint8_t openflag);
/* 26 */ PONTREL_EXPORT PrinterResultCode get_colorimetry_data_size(PrinterObjectHandle h,
                                                                    int32_t* size,
                                                                    uint8_t openflag);
/* 27 */ PONTREL_EXPORT PrinterResultCode get_colorimetry_data(PrinterObjectHandle h,
                                                               const void** data, uint8_t openflag);
/* 28 */ PONTREL_EXPORT void delete_colorimetry_data(PrinterObjectHandle h);
/* 29 */ PONTREL_EXPORT PrinterResultCode get_printer_basic_info(PrinterObjectHandle h,
                                                                 s_prnBasicInfo* out,
                                                                 uint8_t openflag);
/* 30 */ PONTREL_EXPORT PrinterResultCode get_sensor_info(PrinterObjectHandle h, s_sensorInfo* out,
                                                          uint8_t openflag);
/* 31 */ PONTREL_EXPORT void delete_sensor_info(PrinterObjectHandle h);
/* 32 */ PONTREL_EXPORT PrinterResultCode get_load_media_info(PrinterObjectHandle h, s_media* out,
                                                              uint8_t openflag);
/* 33 */ PONTREL_EXPORT int32_t get_printer_interface_type(PrinterObjectHandle h);
/* 34 */ PONTREL_EXPORT const char* get_printer_connect_name(PrinterObjectHandle h);
/* 35 */ PONTREL_EXPORT const char* get_printer_object_name(PrinterObjectHandle h);
/* 36 */ PONTREL_EXPORT PrinterResultCode get_mit_media_info(PrinterObjectHandle h,
                                                             s_mit_media_info** list,
                                                             int32_t* count, uint8_t openflag);
/* 37 */ PONTREL_EXPORT void delete_mit_media_info(PrinterObjectHandle h);
/* 38 */ PONTREL_EXPORT PrinterResultCode get_calibration_adjust(PrinterObjectHandle h,
                                                                 uint8_t* adjust, uint8_t openflag);
/* 39 */ PONTREL_EXPORT PrinterResultCode calibration(PrinterObjectHandle h, int32_t kind,
                                                      uint8_t openflag);
/* 40 */ PONTREL_EXPORT PrinterResultCode abort_calibration(PrinterObjectHandle h, int32_t kind,
                                                            uint8_t openflag);
/* 41 */ PONTREL_EXPORT PrinterResultCode get_calibration_status(PrinterObjectHandle h,
                                                                 int32_t* status, int32_t* progress,
                                                                 uint8_t openflag);
/* 42 */ PONTREL_EXPORT PrinterResultCode get_calibration_info(PrinterObjectHandle h,
                                                               int32_t mediaTypeEx,
                                                               int32_t lcdLanguage, int32_t mode,
                                                               s_calibration* out,
                                                               uint8_t openflag);
/* 43 */ PONTREL_EXPORT PrinterResultCode set_cchk_deltae_info(PrinterObjectHandle h,
                                                               s_cchk_deltae info,
                                                               uint8_t openflag);
/* 44 */ PONTREL_EXPORT PrinterResultCode get_cchk_deltae_info(PrinterObjectHandle h,
                                                               s_cchk_deltae* out,
                                                               uint8_t openflag);
/* 45 */ PONTREL_EXPORT PrinterResultCode set_cchk_schedule_info(PrinterObjectHandle h,
                                                                 s_cchk_schedule info,
                                                                 uint8_t openflag);
/* 46 */ PONTREL_EXPORT PrinterResultCode get_cchk_schedule_info(PrinterObjectHandle h,
                                                                 s_cchk_schedule* out,
                                                                 uint8_t openflag);
/* 47 */ PONTREL_EXPORT PrinterResultCode admin_open(PrinterObjectHandle h);
/* 48 */ PONTREL_EXPORT PrinterResultCode admin_close(PrinterObjectHandle h);
/* 49 */ PONTREL_EXPORT uint8_t exist_check_use_IPAddress(PrinterObjectHandle h, int16_t v4TimeOut,
                                                          int16_t v6TimeOut);
/* 50 */ PONTREL_EXPORT void bonjour_printer_info(PrinterObjectHandle h, s_bonjour* out);
/* 51 */ PONTREL_EXPORT uint8_t exist_check_bonjour_WithIP(PrinterObjectHandle h,
                                                           const char* address, int16_t v4TimeOut,
                                                           int16_t v6TimeOut);
/* 52 */ PONTREL_EXPORT const void* create_searchPrinter_info(PrinterObjectHandle h,
                                                              const s_searchInfo* request,
                                                              uint32_t* size, uint8_t* isSkipUSB);
/* 53 */ PONTREL_EXPORT void delete_searchPrinter_info(PrinterObjectHandle h);
/* 54 */ PONTREL_EXPORT uint8_t canUSBSearch(PrinterObjectHandle h);
/* 55 */ PONTREL_EXPORT void launch_print_monitor(PrinterObjectHandle h, const char* queueName);

/* One pointer type per function, named after it with the suffix _fn. */
#ifdef __cplusplus
#define PONTREL_FN_TYPE(name) typedef decltype(&name) name##_fn;
#else
/* The C form, since C has no decltype before C23. __typeof__ is a GCC and Clang extension; applied
   to a function name it gives the function type, so the star is needed, whereas the C++ form
   already takes an address. Both make admin_open_fn a PrinterResultCode (*)(PrinterObjectHandle).
   The semicolon is inside the macro because the list puts no separator between its entries. */
#define PONTREL_FN_TYPE(name) typedef __typeof__(name)* name##_fn;
#endif

/* The 55 names in slot order: PONTREL_FUNCTION_LIST(X) expands X(name) once
 * per function, slot 1 first. */
#define PONTREL_FUNCTION_LIST(X)                                                                   \
    X(createObjectHandle)                                                                          \
    X(disposeObjectHandle)                                                                         \
    X(setConnectionInfo)                                                                           \
    X(createPrinterAddress)                                                                        \
    X(isAddressCreated)                                                                            \
    X(disposePrinterAddress)                                                                       \
    X(check_all_state)                                                                             \
    X(check_idle_state)                                                                            \
    X(check_printer_status)                                                                        \
    X(printer_detail_code_list)                                                                    \
    X(delete_detail_code_list)                                                                     \
    X(check_online_state)                                                                          \
    X(check_mode_state)                                                                            \
    X(check_unit_state)                                                                            \
    X(check_unit_available)                                                                        \
    X(check_ink_linger)                                                                            \
    X(get_component_info)                                                                          \
    X(change_mode_on)                                                                              \
    X(change_mode_off)                                                                             \
    X(jobsend)                                                                                     \
    X(jobcancel)                                                                                   \
    X(get_job_info)                                                                                \
    X(delete_job_info)                                                                             \
    X(get_job_remain_time)                                                                         \
    X(get_jobsend_complete_info)                                                                   \
    X(get_colorimetry_data_size)                                                                   \
    X(get_colorimetry_data)                                                                        \
    X(delete_colorimetry_data)                                                                     \
    X(get_printer_basic_info)                                                                      \
    X(get_sensor_info)                                                                             \
    X(delete_sensor_info)                                                                          \
    X(get_load_media_info)                                                                         \
    X(get_printer_interface_type)                                                                  \
    X(get_printer_connect_name)                                                                    \
    X(get_printer_object_name)                                                                     \
    X(get_mit_media_info)                                                                          \
    X(delete_mit_media_info)                                                                       \
    X(get_calibration_adjust)                                                                      \
    X(calibration)                                                                                 \
    X(abort_calibration)                                                                           \
    X(get_calibration_status)                                                                      \
    X(get_calibration_info)                                                                        \
    X(set_cchk_deltae_info)                                                                        \
    X(get_cchk_deltae_info)                                                                        \
    X(set_cchk_schedule_info)                                                                      \
    X(get_cchk_schedule_info)                                                                      \
    X(admin_open)                                                                                  \
    X(admin_close)                                                                                 \
    X(exist_check_use_IPAddress)                                                                   \
    X(bonjour_printer_info)                                                                        \
    X(exist_check_bonjour_WithIP)                                                                  \
    X(create_searchPrinter_info)                                                                   \
    X(delete_searchPrinter_info)                                                                   \
    X(canUSBSearch)                                                                                \
    X(launch_print_monitor)

/* Declares the types createObjectHandle_fn to launch_print_monitor_fn. A name in the list without
   a prototype above stops the build here, but a prototype left out of the list, or two names
   swapped, does not. Position is the slot: a name inserted after slot 10 would move
   delete_detail_code_list from 11 to 12 and shift the rest. The count below is a literal, so
   change it together with the list. */
PONTREL_FUNCTION_LIST(PONTREL_FN_TYPE)

/* Number of exported functions. */
enum { kPontrelFunctionCount = 55 };

#ifdef __cplusplus
}

/* 1025 + 20 + 20 = 1065: with char members alone there is no padding. These checks are in the C++
   branch, so a C build skips them and relies on a C++ build of the same header to catch a changed
   layout. */
static_assert(sizeof(s_bonjour) == 1065);
/* Written in pointer sizes, so it holds for any pointer width: 32 bytes with 8-byte pointers. A
   fifth member would break it. */
static_assert(sizeof(s_prnConnectionInfo) == 4 * sizeof(const char*));
/* range and ipv4Address take four bytes each, which puts the pointer at 8 without a gap. With
   8-byte pointers the length is at 16, connect at 20 and the end at 24. With 4-byte pointers the
   size would be 20, so this line also limits the header to 64-bit C++ builds. */
static_assert(offsetof(s_searchInfo, supportedList) == 8 && sizeof(s_searchInfo) == 24);
#endif
