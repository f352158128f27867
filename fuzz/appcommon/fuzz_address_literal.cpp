// Feeds arbitrary text to the address check that guards the echo tool's
// arguments: whatever it accepts must be an address literal's characters
// only, never an option, a separator or a shell character.
#include "ac_dvk_operator.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!orv::app::isIPAddressLiteral(text)) {
        return 0;
    }
    if (text.empty() || text.front() == '-') {
        std::abort();
    }
    bool zone = false;
    for (const unsigned char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        const bool zoneChar =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' || hex;
        if (c == '%' && !zone) {
            zone = true;
        } else if (!(zone ? zoneChar || c == '.' : hex || c == '.' || c == ':')) {
            std::abort();
        }
    }
    return 0;
}
