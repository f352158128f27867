// Prints where the running program looks for its two plug-ins, one per line:
// the printer controller plug-in, then the colour data plug-in.
#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"

#include <cstdio>

int main() {
    std::printf("%s\n%s\n", BDLWRAP_defaultPluginPath().c_str(),
                LMXCDLWRAP_defaultPluginPath().c_str());
    return 0;
}
