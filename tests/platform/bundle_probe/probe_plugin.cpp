// A plug-in for the bundle tests, loaded by symbol name.
#include "probekit.h"

#include "bundle/bd_bundle.h"

#include <string>

extern "C" {

// Proves the right function was found and called.
PROBE_EXPORT int probe_answer(int x) {
    return 2 * x + 1;
}

// The plug-in's own bundle identifier, found from inside the plug-in.
PROBE_EXPORT const char* probe_identifier(void) {
    static std::string id;
    auto b = orv::bundle::bundleOfAddress(reinterpret_cast<const void*>(&probe_answer));
    id = b ? b->identifier() : "none";
    return id.c_str();
}

// What the framework the plug-in links reports about itself.
PROBE_EXPORT const char* probe_framework(void) {
    return probekit_whoami();
}
}

// Hidden: must not be found by name.
int probe_hidden(void) {
    return 7;
}
