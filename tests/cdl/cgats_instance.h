// A CGATS instance owned by one test scope.
#pragma once

#include "lmxcdl.h"

struct Instance {
    Instance() : h(LMXCDL_CreateCGATSInstance()) {}
    ~Instance() { LMXCDL_DeleteCGATSInstance(h); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    LMXCDL_CGATS h;
};
