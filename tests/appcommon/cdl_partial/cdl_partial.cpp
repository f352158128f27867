// A colour data plug-in that lacks all but one export, for the loader's
// all-or-nothing binding.
#include "lmxcdl.h"

LMXCDL_API LMXCDL_CGATS LMXCDL_CreateCGATSInstance(void) {
    return reinterpret_cast<LMXCDL_CGATS>(1);
}
