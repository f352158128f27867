// Reading the values of an administration request ticket for the set and
// control dispatchers: a key counts as present when it holds a value of the
// wanted kind; an absent key, or one of another kind, is skipped. Each
// reader returns a core error code (0, 2 out of memory, 15 ticket error).
#pragma once

#include "DVKCore/AdminKeys.h"
#include "DVKTicketLibrary/TktLib.h"

#include <cstdint>
#include <vector>

// The response key of the control results (spelled so; peers read it).
#define ADMIN_KEY_CONTROL_RESULTS ADMIN_KEY("ReultListOfControl")

// The number element that stands for a missing or non-number element.
constexpr int32_t kAdminMissingElement = INT32_MIN;

// A signed 32-bit number.
int32_t AdminReadSInt32(TktLibTicket* request, const char* key, bool* present, int32_t* value);
// A C string as a Pascal string (cut to 255 characters).
int32_t AdminReadCString(TktLibTicket* request, const char* key, bool* present, uint8_t text[256]);
// Data as a Pascal string of its first 255 bytes.
int32_t AdminReadByData(TktLibTicket* request, const char* key, bool* present, uint8_t text[256]);
// An array of numbers; an element that is no 32-bit number reads as
// kAdminMissingElement.
int32_t AdminReadNumberArray(TktLibTicket* request, const char* key, bool* present,
                             std::vector<int32_t>* values);
// The first number of an array, or `fallback` when the key is absent, the
// array empty or its first element no number.
int32_t AdminReadFirstNumber(TktLibTicket* request, const char* key, int32_t fallback,
                             int32_t* value);
// Stores the one-element control result list; a core error code.
int32_t AdminStoreControlResult(TktLibTicket* response, int32_t result);
