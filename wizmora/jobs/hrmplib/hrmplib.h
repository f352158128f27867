// Job-packet library: wraps a printer job in HRMP packets (a header part
// that opens the job and sets its attributes, data packets carrying the
// page-description stream, a trailer part that closes the job). It keeps no
// connection and sends nothing: every call writes packets into a buffer the
// caller supplies. All numbers in packets are big-endian.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of every entry point.
enum {
    HRMPLIB_OK = 0,
    HRMPLIB_NOT_OPEN = 101,
    HRMPLIB_NO_MEMORY = 102,
    HRMPLIB_BUFFER_TOO_SMALL = 103, // also the answer of a size query
    HRMPLIB_NULL_ARGUMENT = 104,
    HRMPLIB_WRONG_KIND = 105,
    HRMPLIB_COPY_FAILED = 106,
    HRMPLIB_JOB_NAME_TOO_LONG = 1001,
    HRMPLIB_CLIENT_NAME_TOO_LONG = 1002,
    HRMPLIB_CLIENT_ID_TOO_LONG = 1003,
    HRMPLIB_PANEL_MESSAGE_TOO_LONG = 1004,
    HRMPLIB_BAD_END_MODE = 1005,
    HRMPLIB_ATTR23_TOO_LONG = 1006,
    HRMPLIB_BAD_DATE_MODE = 1011,
    HRMPLIB_BAD_DAY = 1012,
    HRMPLIB_BAD_MONTH = 1013,
    HRMPLIB_BAD_YEAR = 1014,
    HRMPLIB_BAD_HOUR = 1015,
    HRMPLIB_BAD_MINUTE = 1016,
    HRMPLIB_BAD_SECOND = 1017,
    HRMPLIB_CONVERT_SAME_BUFFER = 2001,
    HRMPLIB_CONVERT_MALFORMED = 2002,
    HRMPLIB_CONVERT_FAILED = 2003,
    HRMPLIB_MORE_DATA = 9001,
};

// Character sets of the handle's texts (IANA numbers).
enum {
    HRMPLIB_CHARSET_ASCII = 3,
    HRMPLIB_CHARSET_UCS2 = 1000,
};

// Largest data packet: header, the 0x01 byte and 65534 data bytes.
#define HRMPLIB_MAX_DATA_PACKET 65555

// M2 job handle: filled by the caller between Open and the header call.
// Texts are NUL-terminated bytes in character set 3 or UTF-16BE units ended
// by a 0x0000 unit in character set 1000.
typedef struct HRMPLib_HandleM2 {
    int32_t creatorId;        // -1 absent; method 16401
    uint16_t outputMachineId; // 0 absent; method 16407
    uint16_t groupId;         // 0 absent; method 16408
    uint16_t attr240;         // 0xFFFF absent; job-start attribute 240
    uint16_t containerType;   // 0xFFFF absent; job-start attribute 304
    uint16_t containerCount;  // entries repeated in attribute 304
    uint32_t containerEntryA; // the single container entry
    uint16_t containerEntryB;
    uint32_t containerEntryC;
    uint16_t textCharset;   // job name, attribute-23 text, client name
    uint16_t panelCharset;  // panel message
    char jobName[40];       // job-start attribute 4
    char attr23Text[140];   // job-start attribute 23
    char clientName[40];    // job-start attribute 6
    uint16_t attr280Switch; // 1 = send attribute 280
    uint8_t attr280Value[64];
    uint16_t attr13;       // 0xFFFF absent; job-start attribute 13
    uint16_t jobAttr2007;  // 0 absent
    char panelMessage[40]; // document attribute 2140
    uint16_t doc2158;
    uint16_t medium; // 2029, first byte; 0xFFFF absent
    uint16_t doc2214;
    uint16_t doc2042;
    uint16_t doc2343;
    uint16_t doc2217;
    uint16_t doc2355;
    uint16_t doc2409;
    int32_t doc2410; // -1 absent
    int16_t endMode; // -1, 1 nothing; 2 attribute 275 in the trailer
    int32_t end275;
    int32_t end2006;  // 0 absent
    int16_t dateMode; // -1 none, 1 now, 2 local time, 3 local time as UTC
    uint16_t day, month, year, hour, minute, second;
    uint16_t selector1, selector2, selector3, selector7, selector9, selector4; // method 16390
    uint16_t calibration;                                                      // method 16395
    uint16_t pathMode;                                                         // method 16404
    uint16_t doc2015;
    uint16_t doc2303;
    uint16_t documentFormat; // document attribute 46
    uint16_t lutId;          // method 16413
    uint16_t mediumType;     // 2029 first byte when the medium is absent
    uint16_t mediumByte;
    uint16_t mediumWord;
    uint32_t mediumValueA;
    uint32_t mediumValueB;
    uint16_t mediumLastByte;
    uint16_t jobLog;             // method 16436
    uint16_t colorimetryJobType; // method 16437
    uint8_t doc2435[16];         // sent instead of 2214 when not all zero
    char tag[4];                 // "  M2" while open
    int32_t reserved;
} HRMPLib_HandleM2_t;

// M1 job handle, the smaller variant.
typedef struct HRMPLib_HandleM {
    uint16_t charset;
    char jobName[40];
    char clientName[40];
    char clientId[48];
    char panelMessage[40];
    uint16_t doc2158;
    uint16_t medium;
    uint16_t doc2214;
    uint16_t doc2042;
    uint16_t doc2217;
    uint16_t doc2218;
    uint32_t value2219; // sent when the 2218 value is 6
    int16_t endMode;    // 1 attribute 2004 in the header, 2 in the trailer
    uint16_t jobAttr2004;
    int16_t dateMode;
    uint16_t day, month, year, hour, minute, second;
    uint16_t selector1, selector2, selector3, selector13, selector6, selector7, selector9,
        selector4;
    uint16_t doc2015;
    uint16_t doc2303;
    char tag[4]; // "  M1" while open
    int32_t reserved;
} HRMPLib_HandleM_t;

// ---- Framing (M2) ----

int32_t HRMPLib_OpenM2(HRMPLib_HandleM2_t* handle);
// `size` holds the capacity on entry and the header length on return.
int32_t HRMPLib_CreateHeaderM2(HRMPLib_HandleM2_t* handle, uint8_t* buffer, uint32_t* size);
int32_t HRMPLib_CreateTrailerM2(HRMPLib_HandleM2_t* handle, uint8_t* buffer, uint32_t* size);
// Writes one data packet from *cursor, advancing it and *remaining.
int32_t HRMPLib_GetDataM2(HRMPLib_HandleM2_t* handle, const uint8_t** cursor, uint32_t* remaining,
                          uint8_t* buffer, uint32_t* size, uint8_t final);
int32_t HRMPLib_CloseM2(HRMPLib_HandleM2_t* handle);
// Where HRMPLib_WriteDataM2 hands each finished packet; non-zero when the
// packet was written whole.
typedef int (*HRMPLib_PacketSink_t)(void* user, const uint8_t* packet, uint32_t size);
// Wraps `length` stream bytes into data packets, each built in `packet`
// (`capacity` bytes) and handed to `sink`: 0 when every byte went out, the
// framing code when a packet could not be made, -1 when the sink failed.
int32_t HRMPLib_WriteDataM2(HRMPLib_HandleM2_t* handle, const uint8_t* data, uint32_t length,
                            uint8_t final, uint8_t* packet, uint32_t capacity,
                            HRMPLib_PacketSink_t sink, void* user);

// ---- Framing (M1) ----

int32_t HRMPLib_OpenM(HRMPLib_HandleM_t* handle);
int32_t HRMPLib_CreateHeaderM(HRMPLib_HandleM_t* handle, uint8_t* buffer, uint32_t* size);
int32_t HRMPLib_CreateTrailerM(HRMPLib_HandleM_t* handle, uint8_t* buffer, uint32_t* size);
int32_t HRMPLib_GetDataM(HRMPLib_HandleM_t* handle, const uint8_t** cursor, uint32_t* remaining,
                         uint8_t* buffer, uint32_t* size, uint8_t final);
int32_t HRMPLib_CloseM(HRMPLib_HandleM_t* handle);

// ---- Text conversion to UTF-16 big-endian ----

// Code pages 936, 949, 1251, 65001 (UTF-8); `size` holds the capacity in
// bytes on entry and the converted length on return.
int32_t HRMPLib_ToUnicode(int32_t codePage, const char* text, uint8_t* output, int32_t* size);
// As HRMPLib_ToUnicode for a text that must end within bound + 1 bytes.
int32_t HRMPLib_ToUnicode_s(int32_t codePage, const char* text, uint32_t bound, uint8_t* output,
                            int32_t* size);

// ---- Job start and end sequences ----

int32_t HRMP_SendJobStart2WithJobAttributes(const HRMPLib_HandleM2_t* handle, uint8_t* buffer,
                                            uint32_t* size);
int32_t HRMP_SendJobStartWithJobAttributes(const HRMPLib_HandleM_t* handle, uint8_t* buffer,
                                           uint32_t* size);
int32_t HRMP_SendJobEnd2(int32_t end275, int16_t endMode, int32_t end2006, uint8_t* buffer,
                         uint32_t* size);
int32_t HRMP_SendJobEnd(uint16_t jobAttr2004, int16_t endMode, uint8_t* buffer, uint32_t* size);
// Builds the job-start block into `block` (65534 bytes); 0, 106 or 1014.
int32_t HRMP_SetJobStart2(const HRMPLib_HandleM2_t* handle, uint8_t* block, uint32_t* length);

// ---- Attribute value encoders (each zero-fills its buffer first) ----

int32_t HRMP_SetJobName(uint16_t charset, const char* text, uint8_t* buffer, uint32_t capacity,
                        uint32_t* length);
int32_t HRMP_SetJobClientName(uint16_t charset, const char* text, uint8_t* buffer,
                              uint32_t capacity, uint32_t* length);
int32_t HRMP_SetPanelMsg(uint16_t charset, const char* text, uint8_t* buffer, uint32_t capacity,
                         uint32_t* length);
int32_t HRMP_SetJobClientID(const char* text, uint8_t* buffer, uint32_t capacity, uint32_t* length);
int32_t HRMP_SetDocFormat(uint16_t format, uint8_t* buffer, uint32_t* length);
void HRMP_SetTime(uint8_t buffer[8]);
int32_t HRMP_SetAnyTime2(const HRMPLib_HandleM2_t* handle, uint8_t buffer[8]);
int32_t HRMP_SetAnyTime(const HRMPLib_HandleM_t* handle, uint8_t buffer[8]);
int32_t HRMP_SetContainerObjectList(const HRMPLib_HandleM2_t* handle, uint8_t* buffer,
                                    uint32_t capacity, uint32_t* length);
void HRMP_SetMedium(uint8_t medium, uint8_t byte, uint16_t word, uint32_t valueA, uint32_t valueB,
                    uint8_t lastByte, uint8_t buffer[13]);
void HRMP_SetMediumType(uint8_t buffer[13], const HRMPLib_HandleM2_t* handle);
void HRMP_SetTrayByAlias(uint8_t alias, uint8_t buffer[4]);
void HRMP_SetMediumSubType(uint16_t value, uint8_t buffer[3]);
void HRMP_SetJobImpressions(uint16_t value, uint8_t buffer[2]);
void HRMP_SetJobImpressions2(uint32_t value, uint8_t buffer[4]);
void HRMP_SetJobOctets(uint32_t value, uint8_t buffer[4]);
void HRMP_SetInkDryTime(uint32_t value, uint8_t buffer[4]);
void HRMP_SetRollWidth(uint16_t value, uint8_t buffer[2]);

#ifdef __cplusplus
}
#endif
