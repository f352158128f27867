// The request a client polls the simulated printer's state with.
#pragma once

#include "simModel.h"

namespace printersim::test {

// A Get2 of the printer's state attribute (object 601, attribute 282).
inline WireRequest stateReadRequest() {
    WireRequest r;
    r.opcode = kOpGet2;
    appendU16(r.payload, 1024);
    r.payload.insert(r.payload.end(), {0, 0});
    appendU16(r.payload, 1);
    appendU32(r.payload, 601);
    appendU16(r.payload, 1);
    appendU16(r.payload, 282);
    return r;
}

} // namespace printersim::test
