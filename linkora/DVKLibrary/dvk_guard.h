// The one guard at the device-service interface. Its callers are C: no
// exception may cross a DVK_ function. Each export runs its body through
// one of these; an exception ends the call with the memory code when memory
// ran out and the internal code otherwise. The bodies hold their shared
// table and record locks, an open's record attachment, queue use and call
// count through scoped guards, so an exception leaves the table as it was.
#pragma once

#include "linkora/DVKResultCodes.h"

#include <cstdint>
#include <new>

namespace dvk {

// A DVK_ function that answers a DVK code.
template <class Body>
int32_t guardedCall(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kDVKNoMemory;
    } catch (...) {
        return kDVKInternal;
    }
}

// A DVK_ function that answers a count or nothing: `onFailure` (or nothing)
// when the body throws.
template <class Value, class Body>
Value guardedValue(Value onFailure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

template <class Body>
void guardedVoid(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

} // namespace dvk
