// The protocol core behind the bridge in the shipped library.
//
// The core's context functions (create/delete context, administration
// initialise/start/operate/end/terminate, job initialise/start/write/end/
// terminate) are filled in here. Until they are linked in, the table stays
// empty and every session or job open answers 10554 (no core context).

#include "dvk_core_bridge.h"

namespace dvk {

CoreInterface& coreInterface() {
    static CoreInterface core;
    return core;
}

} // namespace dvk
