// The protocol core behind the bridge in the shipped library.

#include "dvk_core_bridge.h"

namespace dvk {

CoreInterface& coreInterface() {
    static CoreInterface core;
    return core;
}

} // namespace dvk
