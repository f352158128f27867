/*
 * Passes its own function's address to the bundle lookup and returns text that the next call
 * overwrites.
 */
#include "probekit.h"

#include "bundle/bd_bundle.h"

#include <string>

const char* probekit_whoami(void) {
    static std::string answer;
    auto b = orv::bundle::bundleOfAddress(reinterpret_cast<const void*>(&probekit_whoami));
    answer = b ? b->identifier() + "|" + b->resourcePath("Settings.plist") : "none";
    return answer.c_str();
}
