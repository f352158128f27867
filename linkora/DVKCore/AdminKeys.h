// Ticket key names of the administration dispatchers, and the reads of
// request values that several dispatchers share.
#pragma once

#include "DVKTicketLibrary/TktLib.h"

#include <cstdint>

// Every key is the vendor prefix, ".pwl." and the attribute name; the build
// sets the prefix from the project's vendor prefix.
#ifndef LINKORA_KEY_PREFIX
#define LINKORA_KEY_PREFIX "com.orvane.pwl."
#endif

// A full ticket key from an attribute name literal: ADMIN_KEY("JobHandle").
#define ADMIN_KEY(name) LINKORA_KEY_PREFIX name

// The first element of the array under `key`, as a number: 0 with *out
// set; 3 when the key is absent; 1 when the value is not an array, the
// array is empty or its first element is not a number that fits 32 bits.
inline int32_t AdminGetArrayFirstSInt32(TktLibTicket* ticket, const char* key, int32_t* out) {
    TktLibArray* array = nullptr;
    int32_t rc = TktLibGetCFArray(ticket, key, &array);
    if (rc != kTktLibNoErr) {
        return rc;
    }
    if (!array || array->size() == 0 || !out) {
        return kTktLibParamErr;
    }
    const auto* number = orv::pl::as<orv::pl::Integer>(array->at(0));
    if (!number || number->value() < INT32_MIN || number->value() > INT32_MAX) {
        return kTktLibParamErr;
    }
    *out = int32_t(number->value());
    return kTktLibNoErr;
}
