// Core error codes, the maps of every lower layer's codes into them, and
// the small conversions the administration dispatchers use to turn
// protocol text fields and number lists into ticket values.
#pragma once

#include "DVKCore/lib_hrmpGlue.h"
#include "DVKTicketLibrary/TktLib.h"

#include <cstdint>

// Core error codes.
constexpr int32_t kCoreNoErr = 0;
constexpr int32_t kCoreErrParam = 1;
constexpr int32_t kCoreErrMemory = 2;
constexpr int32_t kCoreErrVersion = 3; // version not 16, or no protocol session
constexpr int32_t kCoreErrNoV2 = 4;
constexpr int32_t kCoreErrReset = 5;
constexpr int32_t kCoreErrRefused = 6;
constexpr int32_t kCoreErrBusy = 7;
constexpr int32_t kCoreErrTimeout = 8;
constexpr int32_t kCoreErrTryAgain = 9;
constexpr int32_t kCoreErrMismatch = 10;
constexpr int32_t kCoreErrProtocolParam = 11;
constexpr int32_t kCoreErrOther = 12;
constexpr int32_t kCoreErrPrinterRefused = 13;
constexpr int32_t kCoreErrFileListRefused = 14;
constexpr int32_t kCoreErrTicket = 15;

// Glue (protocol session) codes.
constexpr int32_t kGlueErrVersion = 15831;
constexpr int32_t kGlueErrNoV2 = 15832;
constexpr int32_t kGlueErrMismatch = 15834;
// kGlueErrParam (15850) and kGlueErrMemory (15851) come with the glue.

// Control results that differ from the glue codes.
constexpr int32_t kControlErrRefused = 16001;
constexpr int32_t kControlErrOther = 23998;

// Maps of the lower layers' codes.
int32_t ConvertTktLibErrToCoreErr(int32_t value);
int32_t ConvertGlueErrToCoreErr(int32_t value);
int32_t LocalConvertTavoErrToCoreErr(int32_t value);
int32_t ConvertGlueErrToControlErr(int32_t value);
// A glue result as the dispatchers take it: protocol statuses other than 12
// become 0 (the attribute stays unanswered), 12 becomes the mismatch code.
int32_t CheckHRMPErr(int32_t value);

// A new NUL-terminated copy of a Pascal string's characters (free()); null
// for null or no memory.
char* CreateCStringFromPascalString(const uint8_t* pascal);
// Writes `text` as a Pascal string into `buffer`; false when it has 256
// characters or more or does not fit in size - 1 bytes.
bool ConvertCStringToPascalString(const char* text, uint8_t* buffer, uint64_t size);
// A new NUL-terminated string of the characters after the first three (the
// UTF-8 marker the caller has checked); null for length 2 or less.
char* CreateCStringFromUTF8PascalString(const uint8_t* pascal);
// A new array of SInt32 numbers (the caller releases it); empty for count
// below 1; null for null values.
TktLibArray* CreateNumberArray(const int32_t* values, int32_t count);
// A new array of Boolean strings; empty for count below 1; null for null.
TktLibArray* CreateBooleanArray(const uint32_t* values, int32_t count);
