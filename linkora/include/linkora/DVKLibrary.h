/* The device-service library's interface: tickets, printer addresses and
 * printer lists, administration and job sessions. Every function that
 * reports an outcome returns a DVK result code (DVKResultCodes.h). */
#pragma once

#include "linkora/DVKResultCodes.h"
#include "linkora/linkora_export.h"

#include <stdint.h>

/* ---------------------------------------------------------------- tickets */

/* A request or response ticket: named, typed attributes. */
typedef struct DVKTicketOpaque Ticket;
/* The array value of one ticket key; it outlives the ticket. */
typedef struct DVKArrayOpaque DVKArray;

/* Attribute type codes; an array type is its element type plus 256. */
enum {
    kDVKTypeCString = 1,
    kDVKTypeSInt32 = 2,
    kDVKTypeBoolean = 4,
    kDVKTypeData = 8,
    kDVKTypeArray = 256
};

LINKORA_API int32_t DVK_TicketCreate(Ticket** out);
LINKORA_API void DVK_TicketDispose(Ticket* ticket);

LINKORA_API int32_t DVK_TicketSetAttribute(Ticket* ticket, const char* key, uint32_t type);
LINKORA_API int32_t DVK_TicketSet2ClassAttribute(Ticket* ticket, const char* classKey,
                                                 const char* key, uint32_t type);

LINKORA_API int32_t DVK_TicketSetCString(Ticket* ticket, const char* key, const char* value);
LINKORA_API int32_t DVK_TicketSetData(Ticket* ticket, const char* key, const uint8_t* bytes,
                                      int32_t length);
LINKORA_API int32_t DVK_TicketSetSInt32(Ticket* ticket, const char* key, int32_t value);
LINKORA_API int32_t DVK_TicketSetBoolean(Ticket* ticket, const char* key, uint8_t value);
LINKORA_API int32_t DVK_TicketSetSInt32Array(Ticket* ticket, const char* key, const int32_t* values,
                                             int32_t count);

LINKORA_API int32_t DVK_TicketGetCString(Ticket* ticket, const char* key, char* buffer,
                                         uint32_t length);
LINKORA_API int32_t DVK_TicketGetSInt32(Ticket* ticket, const char* key, int32_t* out);
LINKORA_API int32_t DVK_TicketGetBoolean(Ticket* ticket, const char* key, uint8_t* out);
LINKORA_API int32_t DVK_TicketGetData(Ticket* ticket, const char* key, uint8_t* buffer,
                                      int32_t* length);
LINKORA_API int32_t DVK_TicketGetArray(Ticket* ticket, const char* key, DVKArray** out);

LINKORA_API int32_t DVK_TicketGet2ClassCString(Ticket* ticket, const char* classKey,
                                               const char* key, char* buffer, uint32_t length);
LINKORA_API int32_t DVK_TicketGet2ClassSInt32(Ticket* ticket, const char* classKey, const char* key,
                                              int32_t* out);
LINKORA_API int32_t DVK_TicketGet2ClassBoolean(Ticket* ticket, const char* classKey,
                                               const char* key, uint8_t* out);
LINKORA_API int32_t DVK_TicketGet2ClassData(Ticket* ticket, const char* classKey, const char* key,
                                            uint8_t* buffer, int32_t* length);
LINKORA_API int32_t DVK_TicketGet2ClassArray(Ticket* ticket, const char* classKey, const char* key,
                                             DVKArray** out);

LINKORA_API uint32_t DVK_ArrayGetCount(DVKArray* array);
LINKORA_API int32_t DVK_ArrayGetCString(DVKArray* array, int32_t index, char* buffer,
                                        uint32_t length);
LINKORA_API int32_t DVK_ArrayGetSInt32(DVKArray* array, int32_t index, int32_t* out);
LINKORA_API int32_t DVK_ArrayGetBoolean(DVKArray* array, int32_t index, uint8_t* out);
LINKORA_API int32_t DVK_ArrayGetData(DVKArray* array, int32_t index, uint8_t* buffer,
                                     int32_t* length);
LINKORA_API void DVK_ArrayDispose(DVKArray* array);

/* ------------------------------------------- printer addresses and lists */

/* The name of one printer: display name, device URI, connection type. */
typedef struct CLibPrinterAddress CLibPrinterAddress;
typedef struct DVKSearchKeyListOpaque DVKSearchKeyList;
typedef struct DVKPrinterListOpaque DVKPrinterList;
typedef struct DVKIOMListOpaque DVKIOMList;

/* Search parameters of the "PWL_LPR" printer list, fields in this order. */
typedef struct DVKLPRSearchParameters {
    uint64_t timeout;   /* ms to collect broadcast answers; 0 means 10000 */
    uint8_t useAddress; /* 0: broadcast whatever `address` says */
    uint8_t address[4]; /* IPv4 address, first component first */
} DVKLPRSearchParameters;

LINKORA_API int32_t DVK_SearchKeyListCreate(DVKSearchKeyList** out);
LINKORA_API int32_t DVK_SearchKeyListAppend(DVKSearchKeyList* list, const char* key);
LINKORA_API void DVK_SearchKeyListDispose(DVKSearchKeyList* list);

LINKORA_API int32_t DVK_PrinterListCreate(const char* iomName,
                                          const DVKLPRSearchParameters* parameters,
                                          DVKSearchKeyList* keys, DVKPrinterList** out);
LINKORA_API uint32_t DVK_PrinterListGetCount(DVKPrinterList* list);
/* Copies the printer name (at most 255 bytes and a NUL) into `name`, which
 * must hold 256 bytes, and/or gives the address with one more reference. */
LINKORA_API int32_t DVK_PrinterListGetAddress(DVKPrinterList* list, uint32_t index, char* name,
                                              CLibPrinterAddress** address);
LINKORA_API void DVK_PrinterListDispose(DVKPrinterList* list);

LINKORA_API int32_t DVK_PrinterAddressCreate(const char* iomName, const char* printerName,
                                             const char* serviceType, const char* domain,
                                             CLibPrinterAddress** out);
LINKORA_API void DVK_PrinterAddressDispose(CLibPrinterAddress* address);

/* ------------------------------------ print monitor and address files */

/* Copies the printer name as UTF-8 with its NUL into `out`, which holds
 * `size` bytes; -1 when it does not fit, 10553 for a null argument or a name
 * that is not UTF-8. */
LINKORA_API int32_t DVK_GetPrinterName(CLibPrinterAddress* address, char* out, uint32_t size);
/* Registers the printer in the print monitor's preferences and makes it the
 * current printer; a failure to store is reported, never taken as success. */
LINKORA_API int32_t DVK_PrinterAddressSetDefaultOfValkoreForVOLQCUPS(CLibPrinterAddress* address);
/* Writes / reads an address file ({"MODEL:", "printer URI", "connectionType"})
 * at the path of a "file://" URL; 22998 when it cannot be written or read. */
LINKORA_API int32_t DVK_WritePrinterAddressToFile(CLibPrinterAddress* address, const char* fileURL);
LINKORA_API int32_t DVK_ReadPrinterAddressFromFile(CLibPrinterAddress** out, const char* fileURL);
/* The IOM name of the address's connection type with its NUL (at most 11 bytes). */
LINKORA_API int32_t DVK_PrinterAddressGetIomName(CLibPrinterAddress* address, char* out);
/* Does nothing. */
LINKORA_API int32_t DVK_PrinterAddressGetPrinterInfo(void);
/* The addresses of the printer-info files of one IOM kind. */
LINKORA_API int32_t DVK_PrinterListCreateFromPreference(const char* iomName, DVKPrinterList** out);
/* The address's archived form, which the print monitor's preferences keep:
 * `*length` in: capacity of `buffer`, out: size of the archive (a null
 * buffer asks the size only); -1 when it does not fit. */
LINKORA_API int32_t DVK_PrinterAddressCopyArchive(CLibPrinterAddress* address, uint8_t* buffer,
                                                  uint32_t* length);

LINKORA_API int32_t DVK_IOMListCreate(DVKIOMList** out);
LINKORA_API uint32_t DVK_IOMListGetCount(DVKIOMList* list);
LINKORA_API int32_t DVK_IOMListGetName(DVKIOMList* list, uint32_t index, char* out);
LINKORA_API void DVK_IOMListDispose(DVKIOMList* list);

/* ------------------------------------------ set-up and administration */

/* An administration or job session on one printer. */
typedef struct CLibContext CLibContext;

LINKORA_API int32_t DVK_Initialize(void);
LINKORA_API void DVK_Terminate(void);
/* The library version: major version in the high byte, minor in the low. */
LINKORA_API int32_t DVK_GetVersion(void);
/* For "USB": the USB printers registered by all processes; 0x7fffffff otherwise. */
LINKORA_API uint32_t DVK_GetConnectionCount(const char* iomName);
LINKORA_API uint32_t DVK_GetConnectionCountOnSandbox(const char* iomName);

LINKORA_API int32_t DVK_AdminOpen(CLibContext** out, CLibPrinterAddress* address);
LINKORA_API int32_t DVK_AdminOpenOnSandbox(CLibContext** out, CLibPrinterAddress* address);
LINKORA_API int32_t DVK_AdminGetInfo(CLibContext* context, Ticket* request, Ticket* response);
LINKORA_API int32_t DVK_AdminSetInfo(CLibContext* context, Ticket* request, Ticket* response);
LINKORA_API int32_t DVK_AdminControlInfo(CLibContext* context, Ticket* request, Ticket* response);
LINKORA_API int32_t DVK_AdminClose(CLibContext* context);

/* ------------------------------------------------------------------ jobs */

/* Status sub-codes of the job functions. */
enum { kDVKSubCodeOffLine = 1001, kDVKSubCodePrinterError = 1011 };

LINKORA_API int32_t DVK_JobOpen(CLibContext** out, CLibPrinterAddress* address, Ticket* options,
                                uint32_t* subCode);
LINKORA_API int32_t DVK_JobOpenOnSandbox(CLibContext** out, CLibPrinterAddress* address,
                                         Ticket* options, uint32_t* subCode);
LINKORA_API int32_t DVK_JobOpen2(CLibContext** out, CLibPrinterAddress* address, Ticket* options,
                                 uint32_t* subCode, int32_t networkPort, int32_t usbChannel);
LINKORA_API int32_t DVK_JobOpen2OnSandbox(CLibContext** out, CLibPrinterAddress* address,
                                          Ticket* options, uint32_t* subCode, int32_t networkPort,
                                          int32_t usbChannel);
/* *length: bytes offered in, bytes taken out. */
LINKORA_API int32_t DVK_JobSend(CLibContext* context, const uint8_t* data, uint32_t* length,
                                uint32_t flag, uint32_t* subCode);
LINKORA_API int32_t DVK_JobCancel(CLibContext** context);
LINKORA_API int32_t DVK_JobClose(CLibContext* context, uint8_t abort, uint32_t* subCode);
