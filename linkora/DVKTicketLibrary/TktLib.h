// The ticket library: a mutable map of named, typed attributes that carries
// every printer question and answer, with its binary property-list form.
//
// A ticket is a property-list dictionary. Value kinds and their stored forms:
//   C string        data holding the characters without the terminating NUL
//   SInt32          integer
//   Boolean         string "true", "false", "UNKNOWN" or "FAILURE"
//   Data, Array     the object as given (the ticket takes a reference)
//   Nested ticket   a dictionary under a class key (one level is used)
//
// Every function that returns a status returns one of the TktLib result
// codes below. Getters of data, arrays and nested tickets hand out the stored
// object without a new reference; it stays valid while the ticket holds it.
// Setters never take over the caller's reference. A ticket is not locked: one
// thread at a time.
#pragma once

#include "plist/pl_value.h"

#include <cstdint>

using TktLibTicket = orv::pl::Dictionary;
using TktLibData = orv::pl::Data;
using TktLibArray = orv::pl::Array;
using TktLibString = orv::pl::String;

// Result codes.
constexpr int32_t kTktLibNoErr = 0;
constexpr int32_t kTktLibParamErr = 1;     // null argument, unknown type, zero length, bad kind
constexpr int32_t kTktLibMemErr = 2;       // out of memory, or a key that is not ASCII
constexpr int32_t kTktLibNotFoundErr = 3;  // key absent, or a number wider than 32 bits
constexpr int32_t kTktLibSerializeErr = 4; // the ticket could not be serialised
constexpr int32_t kTktLibParseErr = 5;     // the bytes are not a property list

// Placeholder type codes of TktLibSetAttribute.
constexpr int32_t kTktLibTypeCString = 1;
constexpr int32_t kTktLibTypeSInt32 = 2;
constexpr int32_t kTktLibTypeBoolean = 3;
constexpr int32_t kTktLibTypeData = 4;
constexpr int32_t kTktLibTypeCStringArray = 5;
constexpr int32_t kTktLibTypeSInt32Array = 6;
constexpr int32_t kTktLibTypeBooleanArray = 7;
constexpr int32_t kTktLibTypeDataArray = 8;

// Boolean numbers and the strings they are stored as.
constexpr uint32_t kTktLibBoolFalse = 0;
constexpr uint32_t kTktLibBoolTrue = 1;
constexpr uint32_t kTktLibBoolUnknown = 0x80000000u;
constexpr uint32_t kTktLibBoolFailure = 0x80000001u;
constexpr const char* kTktLibBoolStringTrue = "true";
constexpr const char* kTktLibBoolStringFalse = "false";
constexpr const char* kTktLibBoolStringUnknown = "UNKNOWN";
constexpr const char* kTktLibBoolStringFailure = "FAILURE";

// Placeholder values that a request stores for a wanted attribute.
constexpr const char* kTktLibCStringPlaceholder = "UNKNOWN";
constexpr int32_t kTktLibSInt32Placeholder = INT32_MIN; // 0x80000000

// --- creation, release, serialisation

// Makes a new empty ticket in *out; the caller disposes of it.
int32_t TktLibCreateTicket(TktLibTicket** out);
// Releases the caller's reference to a ticket.
int32_t TktLibDisposeTicket(TktLibTicket* ticket);
// Makes a new binary property list of the ticket in *out (null first).
int32_t TktLibCreateSerializedDataWithTicket(TktLibTicket* ticket, TktLibData** out);
// Parses binary or XML property-list bytes into a new ticket in *out (null first).
int32_t TktLibCreateTicketWithSerializedData(TktLibData* data, TktLibTicket** out);
// Stores every key and value of `source` into `destination`, sharing the values.
int32_t TktLibMergeTicket(TktLibTicket* destination, TktLibTicket* source);

// --- setting values

// Stores the placeholder of type code `type` under `key`.
int32_t TktLibSetAttribute(TktLibTicket* ticket, const char* key, int32_t type);
// Stores the characters of a NUL-terminated string as data.
int32_t TktLibSetCString(TktLibTicket* ticket, const char* key, const char* value);
// Stores a signed 32-bit number.
int32_t TktLibSetSInt32(TktLibTicket* ticket, const char* key, int32_t value);
// Stores the Boolean string of a Boolean number; no number is rejected.
int32_t TktLibSetBoolean(TktLibTicket* ticket, const char* key, uint32_t value);
// Stores a data object (the ticket takes a reference).
int32_t TktLibSetCFData(TktLibTicket* ticket, const char* key, TktLibData* value);
// Stores an array object (the ticket takes a reference).
int32_t TktLibSetCFArray(TktLibTicket* ticket, const char* key, TktLibArray* value);
// Stores a nested ticket (the ticket takes a reference).
int32_t TktLibSetTicket(TktLibTicket* ticket, const char* key, TktLibTicket* value);
// Stores the placeholder of `type` under `key` inside the nested ticket under `classKey`.
int32_t TktLibSet2ClassAttribute(TktLibTicket* ticket, const char* classKey, const char* key,
                                 int32_t type);

// --- getting values

// Copies a C-string value into `buffer`, NUL-terminated and cut to length - 1.
int32_t TktLibGetCString(TktLibTicket* ticket, const char* key, char* buffer, uint32_t length);
// Reads a number that fits signed 32 bits.
int32_t TktLibGetSInt32(TktLibTicket* ticket, const char* key, int32_t* out);
// Reads the Boolean number of a Boolean string.
int32_t TktLibGetBoolean(TktLibTicket* ticket, const char* key, uint32_t* out);
// Hands out the stored data object, without a new reference.
int32_t TktLibGetCFData(TktLibTicket* ticket, const char* key, TktLibData** out);
// Hands out the stored array object, without a new reference.
int32_t TktLibGetCFArray(TktLibTicket* ticket, const char* key, TktLibArray** out);
// Hands out the nested ticket stored under `key`, without a new reference.
int32_t TktLibGetTicket(TktLibTicket* ticket, const char* key, TktLibTicket** out);

// Two-class getters: read `key` from the nested ticket under `classKey`.
int32_t TktLibGet2ClassCString(TktLibTicket* ticket, const char* classKey, const char* key,
                               char* buffer, uint32_t length);
int32_t TktLibGet2ClassSInt32(TktLibTicket* ticket, const char* classKey, const char* key,
                              int32_t* out);
int32_t TktLibGet2ClassBoolean(TktLibTicket* ticket, const char* classKey, const char* key,
                               uint32_t* out);
int32_t TktLibGet2ClassCFData(TktLibTicket* ticket, const char* classKey, const char* key,
                              TktLibData** out);
int32_t TktLibGet2ClassCFArray(TktLibTicket* ticket, const char* classKey, const char* key,
                               TktLibArray** out);

// --- conversions

// New data of a string's characters without the NUL (caller releases); null on failure.
TktLibData* TktLibCreateCFDataWithCString(const char* value);
// Copies data into `buffer` as TktLibGetCString does.
int32_t TktLibConvertCFDataToCString(TktLibData* data, char* buffer, int32_t length);
// The shared constant Boolean string of a Boolean number (never released).
TktLibString* TktLibConvertBooleanNumToCFString(int32_t value);
// The Boolean number of a string.
int32_t TktLibConvertCFStringToBooleanNum(TktLibString* value, uint32_t* out);
