// The C boundary of the colour data library: no exception may leave an
// export, and a memory failure without a code of its own maps to the
// family's memory code.
#pragma once

#include "lmxcdl.h"

#include <new>

namespace cdl {

// Runs `body` and turns an escaping exception into a result code:
// `memoryCode` for memory exhaustion, `otherCode` for anything else.
template <class Body>
LMXCDL_RESULT guarded(LMXCDL_RESULT memoryCode, LMXCDL_RESULT otherCode, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return memoryCode;
    } catch (...) {
        return otherCode;
    }
}

} // namespace cdl
